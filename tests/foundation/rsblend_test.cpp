/*
 * Checks the blend operations and the YCbCr conversions in two ways: against golden data made by
 * an independent Python reference, and against small tables of edge cases with expected pixels.
 * The golden hashes cover fixed input domains, so the loops that build those inputs must keep the
 * same order and byte layout as the script. BlendPixel is verified first in this manner and then
 * serves as the model for the row kernels, plain, weighted and constant-weight. Golden files are
 * loaded once and exhaustive tables are cached per operation, so tests share them without
 * depending on each other's order.
 */
#include "rsblend.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "hash.h"
#include "required_tool.h"
#include "rsdefs.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace rsblend_test {

using enum TRSRenderOperation;

// Serves both as the loop bound and as the number of names the golden file must supply, so the
// operations have to be numbered from 0 without gaps.
constexpr int32_t kOps = TRSRenderOperationCount;

// There is no range check, which lets a test build values that belong to no operation, such as
// 200.
TRSRenderOperation Op(int32_t i) {
    return static_cast<TRSRenderOperation>(i);
}

// Takes the channels as r, g, b, whereas brace initialisation of TRGB goes b, g, r: Px(1, 2, 3)
// equals TRGB{3, 2, 1}.
TRGB Px(int r, int g, int b) {
    return CreateRGB(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

std::string Show(const TRGB& p) {
    return "(r " + std::to_string(p.r) + ", g " + std::to_string(p.g) + ", b " + std::to_string(p.b) + ")";
}

// The grey weights of the settings, restored when the scope ends.
class GreyWeights {
  public:
    // The old weights must be read before Set overwrites them, because the settings object is
    // global and holds the only copy.
    GreyWeights(int32_t r, int32_t g, int32_t b) {
        auto* s = GetGlobalSettings();
        saved_ = {s->RedToGrayCoef(), s->GreenToGrayCoef(), s->BlueToGrayCoef()};
        Set(r, g, b);
    }
    // Runs on any exit from the scope, including the early return of a failed ASSERT, so later
    // tests see the weights they expect.
    ~GreyWeights() { Set(saved_[0], saved_[1], saved_[2]); }

  private:
    static void Set(int32_t r, int32_t g, int32_t b) {
        auto* s = GetGlobalSettings();
        s->SetRedToGrayCoef(r);
        s->SetGreenToGrayCoef(g);
        s->SetBlueToGrayCoef(b);
    }
    std::array<int32_t, 3> saved_{};
};

// ---------------------------------------------------------------------------
// The exhaustive table of an operation, laid out as tests/tools/blend_ref.py lays it out:
// for s, d in 0..255 (s outer) the source (b, g, r) = (s, d, s + d), the destination
// (d, s, s + 2d), row s + d; the 65536 destinations after the blend, b, g, r each.

std::vector<uint8_t> ComputeExhaustiveTable(TRSRenderOperation op) {
    // Each pixel adds three bytes, so the table holds 196608. The entry for s and d starts at byte
    // 3 * (256 * s + d).
    std::vector<uint8_t> out;
    out.reserve(65536 * 3);
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) {
            // The third channel wraps instead of being limited: s = 200 and d = 100 give 300,
            // stored as 44. The row passed below is the unwrapped sum, from 0 to 510, so the
            // stereo operations meet both even and odd rows.
            const TRGB src{uint8_t(s), uint8_t(d), uint8_t((s + d) & 255)};
            TRGB dst{uint8_t(d), uint8_t(s), uint8_t((s + 2 * d) & 255)};
            BlendPixel(&src, &dst, op, s + d);
            out.insert(out.end(), {dst.b, dst.g, dst.r});
        }
    return out;
}

// Computed once per operation and shared by the tests (the colour-model ones are slow
// under the sanitizers).
const std::vector<uint8_t>& ExhaustiveTable(TRSRenderOperation op) {
    // References handed out earlier stay valid when other operations are added, because std::map
    // does not move its elements.
    static std::map<int, std::vector<uint8_t>> cache;
    auto& t = cache[static_cast<int>(op)];
    // A fresh entry is empty, while a computed table never is, so emptiness alone tells whether
    // the work has been done.
    if (t.empty())
        t = ComputeExhaustiveTable(op);
    return t;
}

// The sampled domain of the conversions (blend_ref.py conversion_inputs): first component
// f outer, then every v, then (15 j + f) mod 256 for j = 0..17.
template <class F> std::string ConversionHash(F convert) {
    // The hash is fed once per f, with 256 * 18 results of three bytes, or 13824 bytes. Splitting
    // the input differently would not change the digest, but changing the loop order would.
    THash h(THashAlgorithm::haSHA256);
    std::vector<uint8_t> buf;
    for (int f = 0; f < 256; ++f) {
        buf.clear();
        for (int v = 0; v < 256; ++v)
            for (int j = 0; j < 18; ++j) {
                // Steps of 15 spread the third component over the whole range, and the mask wraps
                // it: f = 10 and j = 17 give 265, which becomes 9.
                const auto out = convert(f, v, (15 * j + f) & 255);
                buf.insert(buf.end(), out.begin(), out.end());
            }
        h.Update(buf.data(), buf.size());
    }
    return DigestToHex(h.Final());
}

std::array<uint8_t, 3> YCbCrOf(int r, int g, int b) {
    int32_t y, cb, cr;
    // Red goes into bits 16 to 23 and blue into the lowest byte, the reverse of the byte order of
    // TRGB in memory.
    RGBToYCbCr(y, cb, cr, (r << 16) | (g << 8) | b);
    return {uint8_t(y), uint8_t(cb), uint8_t(cr)};
}
std::array<uint8_t, 3> RGBOf(int y, int cb, int cr) {
    TRGB p;
    YCbCrToRGB(p, y, cb, cr);
    return {p.r, p.g, p.b};
}

// Golden data: name -> SHA-256 (tables.txt), and the sampled pixels (pixels.txt).
struct Golden {
    std::map<std::string, std::string> hashes;
    // Filled in file order, so the order of the operation lines in tables.txt has to follow the
    // enum values.
    std::vector<std::string> names; // operation names by ordinal
    struct Sample {
        std::string op;
        int32_t row;
        // The source, the destination before the blend, and the destination expected after it.
        TRGB src, dst, want;
    };
    std::vector<Sample> samples;

    // Returns false if a file cannot be opened, a sample is malformed or the data is incomplete.
    // Whatever was read up to then stays in the object, so a false result does not mean that it is
    // empty.
    bool Load(const std::string& folder) {
        std::ifstream t(folder + "/tables.txt"), p(folder + "/pixels.txt");
        if (!t || !p)
            return false;
        for (std::string line; std::getline(t, line);) {
            std::istringstream is(line);
            std::vector<std::string> w;
            for (std::string x; is >> x;)
                w.push_back(x);
            // Three words describe an operation, with its name second and its hash third; two
            // words give a conversion's name and hash. Only the first kind enters names, which
            // keeps the conversions out of the ordinals. Lines of other lengths are skipped.
            if (w.size() == 3) {
                names.push_back(w[1]);
                hashes[w[1]] = w[2];
            } else if (w.size() == 2) {
                hashes[w[0]] = w[1];
            }
        }
        for (std::string line; std::getline(p, line);) {
            std::istringstream is(line);
            Sample c;
            int v[10];
            // A blank line has no first word and is passed over, unlike a line with too few
            // numbers, which makes the load fail.
            if (!(is >> c.op))
                continue;
            // Once an extraction fails, the stream stays failed, so the single check after the
            // loop covers all ten numbers: the row, then r, g, b of source, destination and
            // result.
            for (int& x : v)
                is >> x;
            if (!is)
                return false;
            c.row = v[0];
            c.src = Px(v[1], v[2], v[3]);
            c.dst = Px(v[4], v[5], v[6]);
            c.want = Px(v[7], v[8], v[9]);
            samples.push_back(c);
        }
        return names.size() == size_t(kOps) && !samples.empty();
    }
    // Gives the enum value for a name by its place in names, or -1 for an unknown name, which
    // callers must check before casting.
    int32_t Ordinal(const std::string& name) const {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return int32_t(i);
        return -1;
    }
};

const Golden& CheckedInGolden() {
    // The lambda runs on the first call only. The result of Load is dropped here, so each test
    // that uses the data first asserts that the part it needs is present.
    static const Golden g = [] {
        Golden x;
        x.Load(std::string(RS_TEST_DATA) + "/blend");
        return x;
    }();
    return g;
}

// ---------------------------------------------------------------------------
// Against the independent reference.

TEST(BlendReference, ExhaustiveTablesOfAllOperations) {
    const Golden& g = CheckedInGolden();
    ASSERT_EQ(g.names.size(), size_t(kOps)) << "tests/data/blend/tables.txt missing or short";
    for (int32_t i = 0; i < kOps; ++i) {
        const auto& t = ExhaustiveTable(Op(i));
        // Load stores a name and its hash together, so at() finds an entry for each name in the
        // list.
        EXPECT_EQ(HashToHex(THashAlgorithm::haSHA256, t.data(), t.size()), g.hashes.at(g.names[i]))
            << g.names[i] << ": run tests/tools/blend_ref.py DIR --raw to see the differing entries";
    }
}

TEST(BlendReference, SampledWholePixels) {
    const Golden& g = CheckedInGolden();
    ASSERT_FALSE(g.samples.empty());
    // Counts the differing samples per operation. A single wrong formula could spoil many of them,
    // so only the first is printed in full and the rest end up in a total.
    std::map<std::string, int> failures;
    for (const auto& c : g.samples) {
        const int32_t op = g.Ordinal(c.op);
        ASSERT_GE(op, 0) << c.op;
        // Blending overwrites its destination, so it works on a copy and the shared golden sample
        // stays intact for the message and for other tests.
        TRGB d = c.dst;
        BlendPixel(&c.src, &d, Op(op), c.row);
        // The order of the two conditions matters: the map entry is created only after a mismatch,
        // so the closing loop reports no operation that passed.
        if (d != c.want && failures[c.op]++ == 0)
            ADD_FAILURE() << c.op << " row " << c.row << " src " << Show(c.src) << " dst " << Show(c.dst)
                          << ": got " << Show(d) << ", want " << Show(c.want);
    }
    for (const auto& [op, n] : failures)
        ADD_FAILURE() << op << ": " << n << " sampled pixels differ";
}

TEST(BlendReference, YCbCrConversions) {
    const Golden& g = CheckedInGolden();
    ASSERT_TRUE(g.hashes.count("RGBToYCbCr") && g.hashes.count("YCbCrToRGB"));
    EXPECT_EQ(ConversionHash(YCbCrOf), g.hashes.at("RGBToYCbCr"));
    EXPECT_EQ(ConversionHash(RGBOf), g.hashes.at("YCbCrToRGB"));
}

// Runs the reference script itself: its output must equal the checked-in golden files,
// and each raw table must equal ours; a difference names the first differing entry.
TEST(BlendReference, ScriptRegeneratesTheGoldenData) {
    RS_REQUIRE_PYTHON("numpy");
    const std::string py = test::FindPython("numpy");
    test::TempDir dir;
    // Starts as a failure code, so the check below cannot pass unless the call sets it to 0.
    int32_t code = -1;
    const std::string log = ExecuteCommandCapture(
        {py, std::string(RS_TEST_DATA) + "/../tools/blend_ref.py", dir.Path(), "--raw"}, "", &code);
    ASSERT_EQ(code, 0) << log;
    const std::string golden = std::string(RS_TEST_DATA) + "/blend/";
    // Both text files are compared whole, so a changed line order or line ending counts as a
    // difference too.
    EXPECT_EQ(test::ReadAll(dir.File("tables.txt")), test::ReadAll(golden + "tables.txt"));
    EXPECT_EQ(test::ReadAll(dir.File("pixels.txt")), test::ReadAll(golden + "pixels.txt"));
    const Golden& g = CheckedInGolden();
    ASSERT_EQ(g.names.size(), size_t(kOps));
    for (int32_t i = 0; i < kOps; ++i) {
        const std::string want = test::ReadAll(dir.File(g.names[i] + ".bin"));
        const auto& got = ExhaustiveTable(Op(i));
        // Equal sizes are required before the loop, which indexes both tables with the same k.
        ASSERT_EQ(want.size(), got.size()) << g.names[i];
        for (size_t k = 0; k < got.size(); ++k)
            if (got[k] != uint8_t(want[k])) {
                // Undoes the table layout: k = 1000 gives pixel 333, so s = 1 and d = 77, and 1000
                // % 3 = 1 selects green. The source and destination are then rebuilt with the
                // formulas of ComputeExhaustiveTable.
                const int px = int(k / 3), s = px / 256, d = px % 256;
                const TRGB src{uint8_t(s), uint8_t(d), uint8_t((s + d) & 255)};
                const TRGB dst{uint8_t(d), uint8_t(s), uint8_t((s + 2 * d) & 255)};
                ADD_FAILURE() << g.names[i] << ": source " << Show(src) << ", destination " << Show(dst)
                              << ", row " << s + d << ", byte "
                              << "bgr"[k % 3] << ": got " << int(got[k]) << ", want "
                              << int(uint8_t(want[k]));
                break;
            }
    }
}

// ---------------------------------------------------------------------------
// Named cases.

struct ChannelCase {
    // One value per operand is enough because the test puts it in all three channels and expects
    // three equal results.
    TRSRenderOperation op;
    int s, d, want;
};

TEST(BlendPixel, ChannelEdgeCases) {
    // Neighbouring rows pin down where a formula switches branch. For rslOverlay with s = 200, d =
    // 127 gives 25400 >> 7 = 198, while d = 128 gives 255 - (6985 >> 7) = 201. The rslHardLight
    // rows use the same numbers with the operands swapped, so mixing up source and destination
    // shows.
    const ChannelCase cases[] = {
        {rslDiv, 0, 77, 77}, // a source of 0 divides by 1
        {rslDiv, 1, 77, 77},
        {rslDiv, 10, 77, 7},
        {rslColorEdge, 255, 0, 255}, // s = 255: 255 whatever d is
        {rslColorEdge, 255, 200, 255},
        {rslColorEdge, 127, 100, 200},
        {rslColorBurn, 0, 255, 0}, // s = 0: 0
        {rslColorBurn, 0, 17, 0},
        {rslInverseColorDodge, 200, 255, 255},
        {rslInverseColorBurn, 255, 0, 0},
        {rslSoftDodge, 255, 0, 255}, // sum 255: first branch, s = 255
        {rslSoftDodge, 255, 1, 255}, // sum 256: 255 - 0 div 1
        {rslSoftBurn, 0, 255, 255},
        {rslSoftBurn, 1, 255, 255},
        {rslInterpolation, 255, 255, 255}, // 128 + 128 limited
        {rslInterpolation, 0, 0, 0},
        {rslInterpolation, 128, 128, 128},
        {rslInterpolation, 9, 9, 0}, // the ramp is 0 up to 9
        {rslExclusion, 255, 255, 2},
        {rslXFader, 255, 255, 254},
        {rslOverlay, 200, 127, (200 * 127) >> 7},        // multiply: d < 128
        {rslOverlay, 200, 128, 255 - ((55 * 127) >> 7)}, // screen: d >= 128
        {rslHardLight, 127, 200, (127 * 200) >> 7},      // decided by s
        {rslHardLight, 128, 200, 255 - ((127 * 55) >> 7)},
        {rslScreen, 0, 0, 0},
        {rslScreen, 255, 0, 255},
        {rslScreen, 128, 128, 191},
        {rslSoftLight, 0, 255, 255},
        {rslSoftLight, 255, 0, 0},
        {rslSoftLight, 0, 128, 64},
        {rslAdd, 200, 100, 255},
        {rslSub, 10, 3, 7},
        {rslMul, 255, 255, 254},
        {rslNegation, 255, 255, 0},
        {rslNegation, 100, 100, 200},
        {rslSubtractive, 100, 100, 0},
        {rslSubtractive, 200, 100, 44},
        {rslStamp, 100, 100, 44},
        {rslStamp, 255, 255, 255},
        {rslReflect, 255, 3, 255},
        {rslGlow, 3, 255, 255},
        {rslFreeze, 0, 200, 0},
        {rslEat, 200, 0, 0},
        {rslFreeze, 255, 0, 0},
    };
    for (const auto& c : cases) {
        const TRGB src = Px(c.s, c.s, c.s);
        TRGB dst = Px(c.d, c.d, c.d);
        BlendPixel(src, dst, c.op, 0);
        EXPECT_EQ(dst, Px(c.want, c.want, c.want)) << "op " << int(c.op) << " s " << c.s << " d " << c.d;
    }
}

// For operations whose result depends on the row or on several channels together, which equal
// channels could not show.
struct PixelCase {
    TRSRenderOperation op;
    TRGB src, dst;
    int32_t row;
    TRGB want;
};

TEST(BlendPixel, WholePixelEdgeCases) {
    // The colours a and b differ in each channel, so a channel taken from the wrong pixel or the
    // wrong place changes the result.
    const TRGB white = Px(255, 255, 255), black = Px(0, 0, 0), a = Px(10, 20, 30), b = Px(200, 150, 100);
    // The negative rows check parity below zero: -2 counts as even and -1 as odd. In C++ -1 % 2 is
    // -1, so a comparison of the remainder with 1 would miss it.
    const PixelCase cases[] = {
        {rslNormal, a, b, 0, a},
        {rslStereoColor, a, b, 7, a},
        {rslStereoEven, a, b, 0, a},
        {rslStereoEven, a, b, 1, b},
        {rslStereoEven, a, b, -2, a},
        {rslStereoOdd, a, b, 0, b},
        {rslStereoOdd, a, b, 1, a},
        {rslStereoOdd, a, b, -1, a},
        {rslStereoBW, white, black, 0, Px(0, 255, 255)}, // red from the destination's grey
        {rslStereoBW, black, white, 0, Px(255, 0, 0)},
        {rslRed, a, b, 0, Px(10, 150, 100)},
        {rslGreen, a, b, 0, Px(200, 20, 100)},
        {rslBlue, a, b, 0, Px(200, 150, 30)},
        {rslStereoColorDubois, black, black, 0, black},
        {rslLuminosity2, black, black, 0, black},
        {rslLuminosity2, white, black, 0, white},
        {rslLuminosity2, black, white, 0, black},
        {rslHue, Px(255, 0, 0), Px(128, 128, 128), 0, Px(128, 128, 128)}, // grey keeps no hue
        {rslColor, Px(255, 0, 0), Px(128, 128, 128), 0, Px(255, 1, 1)},
        {rslLuminosity, black, Px(255, 0, 0), 0, black},
    };
    for (const auto& c : cases) {
        TRGB d = c.dst;
        BlendPixel(c.src, d, c.op, c.row);
        EXPECT_EQ(d, c.want) << "op " << int(c.op) << " row " << c.row << ": got " << Show(d);
    }
}

TEST(BlendPixel, RedIsTheThirdByte) {
    // Built with braces instead of Px so that the values follow memory order. Only the last byte
    // may change, from 9 to 3.
    const TRGB src{1, 2, 3};
    TRGB dst{7, 8, 9};
    BlendPixel(src, dst, rslRed, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&dst);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(bytes[1], 8);
    EXPECT_EQ(bytes[2], 3);
}

TEST(BlendPixel, UnknownOperationLeavesTheDestination) {
    const TRGB src = Px(1, 2, 3), before = Px(200, 100, 50);
    // Neither weight is zero, so a blend that did take place would show in both pixels.
    uint8_t weights[2] = {255, 128};
    for (int v : {44, 45, 200, 255}) {
        TRGB d = before;
        BlendPixel(src, d, Op(v), 0);
        EXPECT_EQ(d, before) << v;
        // One row goes through all three kernels in turn, and the checks at the end catch a change
        // made by any of them.
        TRGB row[2] = {before, before};
        const TRGB srow[2] = {src, src};
        BlendRow(srow, row, 2, Op(v), 0);
        BlendRowWeighted(srow, row, weights, 2, Op(v), 0);
        BlendRowConstWeight(srow, row, 255, 2, Op(v), 0);
        EXPECT_EQ(row[0], before) << v;
        EXPECT_EQ(row[1], before) << v;
    }
}

// The source may be the destination pixel itself; the source is never written.
TEST(BlendPixel, SourceIsTheDestination) {
    for (int32_t i = 0; i < kOps; ++i) {
        const TRGB p = Px(90, 160, 230);
        TRGB same = p;
        // With both pointers equal, an operation that stored one channel before reading all it
        // needs would blend from its own output and differ from the run with separate pixels.
        BlendPixel(&same, &same, Op(i), 0);
        const TRGB src = p;
        TRGB dst = p;
        BlendPixel(&src, &dst, Op(i), 0);
        EXPECT_EQ(same, dst) << "op " << i;
        EXPECT_EQ(src, p) << "op " << i;
    }
}

TEST(BlendPixel, StereoBWReadsTheGreyWeightsAtEveryCall) {
    const TRGB src = Px(10, 20, 30), dst = Px(40, 50, 60);
    {
        // The weights act as percentages: 100 for red alone makes each grey the red value, so the
        // destination's 40 goes to red and the source's 10 to green and blue.
        GreyWeights w(100, 0, 0);
        TRGB d = dst;
        BlendPixel(src, d, rslStereoBW, 0);
        EXPECT_EQ(d, Px(40, 10, 10));
    }
    {
        GreyWeights w(0, 0, 100);
        TRGB d = dst;
        BlendPixel(src, d, rslStereoBW, 0);
        EXPECT_EQ(d, Px(60, 30, 30));
        // The row kernel has to pick up the changed weights as well, so a table of greys kept from
        // an earlier call would fail here.
        TRGB row[1] = {dst};
        BlendRow(&src, row, 1, rslStereoBW, 0);
        EXPECT_EQ(row[0], Px(60, 30, 30));
    }
    {
        // The destination's grey is (40 + 50 + 60) * 3 = 450, limited to 255, and the source's is
        // (10 + 20 + 30) * 3 = 180.
        GreyWeights w(300, 300, 300); // nonsense weights: limited, not wrapped
        TRGB d = dst;
        BlendPixel(src, d, rslStereoBW, 0);
        EXPECT_EQ(d, Px(255, 180, 180));
    }
}

TEST(YCbCr, NamedValues) {
    int32_t y, cb, cr;
    RGBToYCbCr(y, cb, cr, 0);
    EXPECT_EQ((std::array{y, cb, cr}), (std::array{0, 128, 128}));
    RGBToYCbCr(y, cb, cr, 0xFFFFFF);
    EXPECT_EQ((std::array{y, cb, cr}), (std::array{255, 128, 128}));
    // Only the green byte is left once the top byte is dropped, and 0.587 * 255 = 149.685 is cut
    // to 149, not rounded.
    RGBToYCbCr(y, cb, cr, static_cast<int32_t>(0xFF00FF00u)); // bits above 23 are ignored
    EXPECT_EQ(y, 149);
    TRGB p;
    YCbCrToRGB(p, 0, 128, 128);
    EXPECT_EQ(p, Px(0, 0, 0));
    YCbCrToRGB(p, 255, 0, 0); // 75.544, 390.46 limited, 28.184
    EXPECT_EQ(p, Px(75, 255, 28));
    // Red comes to about 4.8 thousand million, beyond 32 bits, so the sum must be limited before
    // it is narrowed. Green also ends far above 255 and blue far below 0.
    YCbCrToRGB(p, 2000000000, -2000000000, 2000000000); // any integers
    EXPECT_EQ(p, Px(255, 255, 0));
}

// ---------------------------------------------------------------------------
// Row kernels: each pixel as BlendPixel gives it.

std::vector<TRGB> RandomRow(std::mt19937& rng, int32_t n) {
    std::vector<TRGB> v(static_cast<size_t>(n));
    // C++ leaves the order in which the three arguments are evaluated open, so the colours may
    // differ between compilers. The tests stay valid because both sides of a comparison use the
    // same row.
    for (auto& p : v)
        p = Px(int(rng() & 255), int(rng() & 255), int(rng() & 255));
    return v;
}

TEST(BlendRow, EqualsBlendPixelForEveryOperation) {
    std::mt19937 rng(5);
    // Short and odd counts reach the leftover pixels of a kernel that works in blocks, and 1000
    // gives a long run.
    for (int32_t n : {1, 2, 7, 33, 1000}) {
        const auto src = RandomRow(rng, n), dst = RandomRow(rng, n);
        for (int32_t i = 0; i < kOps; ++i)
            for (int32_t row : {0, 1, 6}) {
                auto want = dst;
                for (int32_t x = 0; x < n; ++x)
                    BlendPixel(&src[size_t(x)], &want[size_t(x)], Op(i), row);
                auto got = dst;
                // Called through the procedure pointer here and through BlendRow for the in-place
                // case, so both ways in are covered.
                GetBlendRowProc(Op(i))(src.data(), got.data(), n, row);
                ASSERT_EQ(got, want) << "op " << i << " count " << n << " row " << row;
                // In place: the source row is the destination row.
                auto self = src, selfWant = src;
                for (auto& p : selfWant) {
                    // The model copies the source pixel first, so its expected value does not
                    // itself rely on blending in place.
                    const TRGB s = p;
                    BlendPixel(&s, &p, Op(i), row);
                }
                BlendRow(self.data(), self.data(), n, Op(i), row);
                ASSERT_EQ(self, selfWant) << "op " << i << " in place, count " << n;
            }
    }
}

TEST(BlendRow, WeightedMixesTheBlendedPixel) {
    std::mt19937 rng(9);
    const int32_t n = 300;
    const auto src = RandomRow(rng, n), dst = RandomRow(rng, n);
    std::vector<uint8_t> w(static_cast<size_t>(n));
    for (auto& x : w)
        x = uint8_t(rng() & 255);
    // Fixed by hand because random weights might miss the two ends of the range and the smallest
    // nonzero weight.
    w[0] = 0;
    w[1] = 255;
    w[2] = 1;
    for (int32_t i = 0; i < kOps; ++i) {
        auto want = dst, wantConst = dst;
        for (int32_t x = 0; x < n; ++x) {
            TRGB t = dst[size_t(x)];
            BlendPixel(&src[size_t(x)], &t, Op(i), 3);
            const TRGB d = dst[size_t(x)];
            // With dv = 10, tv = 7 and m = 77 the change is -231 / 256, about -0.9. The floor
            // makes it -1 and the result 9, where an integer division would give 0 and leave 10.
            const auto mix = [](uint8_t dv, uint8_t tv, int m) {
                return uint8_t(dv + int(std::floor((tv - dv) * m / 256.0))); // floor, not toward zero
            };
            want[size_t(x)] =
                TRGB{mix(d.b, t.b, w[size_t(x)]), mix(d.g, t.g, w[size_t(x)]), mix(d.r, t.r, w[size_t(x)])};
            wantConst[size_t(x)] = TRGB{mix(d.b, t.b, 77), mix(d.g, t.g, 77), mix(d.r, t.r, 77)};
        }
        auto got = dst;
        BlendRowWeighted(src.data(), got.data(), w.data(), n, Op(i), 3);
        ASSERT_EQ(got, want) << "op " << i;
        got = dst;
        BlendRowConstWeight(src.data(), got.data(), 77, n, Op(i), 3);
        ASSERT_EQ(got, wantConst) << "op " << i;
        got = dst;
        // At weight 0 the destination must come back exactly, whatever the operation yields.
        BlendRowConstWeight(src.data(), got.data(), 0, n, Op(i), 3);
        ASSERT_EQ(got, dst) << "op " << i << " weight 0";
    }
}

TEST(BlendRow, MixByWeight) {
    // The floor makes the two directions unequal at weight 255: going up, 65025 / 256 is cut to
    // 254, one short of the target, while going down reaches 0.
    EXPECT_EQ(MixByWeight(0, 255, 255), 254);   // 255 does not quite reach the target
    EXPECT_EQ(MixByWeight(255, 0, 255), 0);     // floor(-255 * 255 / 256) = -255
    EXPECT_EQ(MixByWeight(100, 101, 128), 100); // floor(0.5)
    EXPECT_EQ(MixByWeight(101, 100, 128), 100); // floor(-0.5) = -1
    EXPECT_EQ(MixByWeight(50, 200, 0), 50);
}

TEST(BlendRow, EmptyRowsTouchNothing) {
    TRGB d = Px(1, 2, 3);
    const TRGB s = Px(9, 9, 9);
    for (int32_t i = 0; i < kOps; ++i) {
        BlendRow(&s, &d, 0, Op(i), 0);
        BlendRow(&s, &d, -5, Op(i), 0);
        // The weights pointer is null, so the kernel has to look at the count before it reads a
        // weight. Negative counts are treated like zero.
        BlendRowWeighted(&s, &d, nullptr, 0, Op(i), 0);
        BlendRowConstWeight(&s, &d, 255, -1, Op(i), 0);
    }
    EXPECT_EQ(d, Px(1, 2, 3));
}

} // namespace rsblend_test
} // namespace rs
