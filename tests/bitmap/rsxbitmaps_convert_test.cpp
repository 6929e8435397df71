// Pixel-format conversion: the whole source-by-target table against a second
// implementation (tests/tools/convert_ref.py), the worked values of each rule, the
// in-place worker and its failure paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "file_util.h"
#include "required_tool.h"
#include "rsbwconvert.h"
#include "rsconvertcolor.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace rsxbitmaps_convert_test {

using enum TRSPixelFormat;
using test::FormatName;
using test::kAllFormats;

// Grey weights for the duration of a test; the defaults come back afterwards.
class GreyWeights {
  public:
    // The settings object is global to the process, so the old weights are read before the new
    // ones go in. Restoring them in the destructor also covers a test that leaves early through a
    // failed ASSERT.
    GreyWeights(int32_t r, int32_t g, int32_t b) {
        auto* s = GetGlobalSettings();
        saved_[0] = s->RedToGrayCoef();
        saved_[1] = s->GreenToGrayCoef();
        saved_[2] = s->BlueToGrayCoef();
        s->SetRedToGrayCoef(r);
        s->SetGreenToGrayCoef(g);
        s->SetBlueToGrayCoef(b);
    }
    ~GreyWeights() {
        auto* s = GetGlobalSettings();
        s->SetRedToGrayCoef(saved_[0]);
        s->SetGreenToGrayCoef(saved_[1]);
        s->SetBlueToGrayCoef(saved_[2]);
    }

  private:
    int32_t saved_[3];
};

// CMYK by the formulas (the built-in profile off) unless a test says otherwise.
class Convert : public ::testing::Test {
  protected:
    // The profile flag is saved before it is switched off. TearDown puts it back even after a
    // fatal assertion, so a test may change the flag itself and need not restore it.
    void SetUp() override {
        InstallPixelFormatConversion();
        savedUseProfile_ = GetGlobalSettings()->UseCMYKProfile();
        GetGlobalSettings()->SetUseCMYKProfile(false);
    }
    void TearDown() override { GetGlobalSettings()->SetUseCMYKProfile(savedUseProfile_); }

  private:
    bool savedUseProfile_ = true;
};

// Fills a bitmap from tightly packed rows. Each row takes its width in bits rounded up to whole
// bytes: 37 pixels of 1 bit give (37 + 7) / 8 = 5 bytes. Rows go through GetScanLine one at a
// time, so nothing is assumed about the bitmap's own row stride. The raw vector must hold Height
// such rows; this is not checked here.
void SetRawRows(TRSBitmap& b, const std::vector<uint8_t>& raw) {
    const size_t n = static_cast<size_t>((static_cast<int64_t>(b.Width()) * b.BitCount() + 7) / 8);
    for (int32_t y = 0; y < b.Height(); ++y)
        std::memcpy(b.GetScanLine(y), raw.data() + n * static_cast<size_t>(y), n);
}

// Random pixels of a format: every byte random, except rs32f (values in -0.25..1.25 and a
// few NaNs and infinities) and rs1g padding.
std::vector<uint8_t> RandomRaw(TRSPixelFormat pf, int32_t w, int32_t h, std::mt19937& rng) {
    // Must stay the same row size as in SetRawRows, which later cuts this buffer into rows. The
    // 64-bit product keeps width times bits from overflowing.
    const size_t rowBytes =
        static_cast<size_t>((static_cast<int64_t>(w) * PixelFormatToBitsPerPixel(pf) + 7) / 8);
    std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(h));
    if (pf == rs32f) {
        std::uniform_real_distribution<float> d(-0.25f, 1.25f);
        for (size_t i = 0; i < raw.size() / 4; ++i) {
            float v = d(rng);
            // Fixed positions make sure the special values occur whatever the generator yields:
            // with 703 pixels, NaN lands on 5, 102, 199 and so on (8 times) and infinity on 7,
            // 108, 209 and so on (7 times).
            if (i % 97 == 5)
                v = std::numeric_limits<float>::quiet_NaN();
            if (i % 101 == 7)
                v = std::numeric_limits<float>::infinity();
            std::memcpy(&raw[i * 4], &v, 4);
        }
        return raw;
    }
    for (auto& b : raw)
        b = static_cast<uint8_t>(rng());
    return raw;
}

// First differing byte, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // The size check comes first because the loop below indexes both vectors with the length of
    // the first one.
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " vs " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(got[i]) + " vs reference " +
                   std::to_string(want[i]);
    return "";
}

// The words are part of the output file names that the reference script writes, so they have to
// match its spelling. A name that finds no data is skipped by the table test and then shows up in
// its final count.
const char* DitherName(TRSDitherMethod m) {
    switch (m) {
    case TRSDitherMethod::rsOrdered:
        return "ordered";
    case TRSDitherMethod::rsThreshold:
        return "threshold";
    case TRSDitherMethod::rsDithering:
        return "dither";
    }
    return "";
}

// ---------------------------------------------------------------------------
// The whole table against the second implementation, through both entry points
// (CopyAndConvertFormat into an allocated target, and the PixelFormat write in memory and
// in file storage), with grey weights other than the defaults.

TEST_F(Convert, WholeTableAgreesWithReference) {
    constexpr int32_t W = 37, H = 19; // odd sizes: partial 1-bit bytes, both dither phases
    // The weights sum to 100 and are written again as text into meta.txt below. Both places must
    // change together, or the two implementations compute different greys.
    GreyWeights weights(30, 59, 11);
    test::TempDir dir;
    // A fixed seed repeats the same input on each run, so a reported byte position can be looked
    // up again.
    std::mt19937 rng(20261212);
    // Runs parallel to kAllFormats: src[i] holds the packed pixels of kAllFormats[i], and
    // makeSource relies on that index.
    std::vector<std::vector<uint8_t>> src(std::size(kAllFormats));
    std::vector<uint8_t> palette(768);
    for (auto& b : palette)
        b = static_cast<uint8_t>(rng());
    for (size_t i = 0; i < std::size(kAllFormats); ++i) {
        src[i] = RandomRaw(kAllFormats[i], W, H, rng);
        test::WriteAll(dir.File("src_" + FormatName(kAllFormats[i]) + ".raw"), src[i]);
    }
    test::WriteAll(dir.File("src_rs8p.pal"), palette);
    {
        // The inner block closes the stream, and so flushes the text, before the script starts and
        // reads it.
        std::ofstream meta(dir.File("meta.txt"));
        meta << W << " " << H << " 30 59 11\n";
    }
    const std::string script = std::string(RS_TEST_DATA) + "/../tools/convert_ref.py";
    int rc = -1;
    // Tries the interpreter found on the path first and then the system one, stopping at the first
    // success. After two failures rc is the result of the second attempt.
    for (const char* py : {"python3", "/usr/bin/python3"}) {
        rc = test::RunTool({py, script, dir.Path()}, "/dev/null", dir.File("stderr.txt"));
        if (rc == 0)
            break;
    }
    // The codes -1 and 77 are reported as a missing tool. Any other non-zero code means that the
    // script ran and failed, so its error output becomes the test message.
    ASSERT_FALSE(rc == -1 || rc == 77) << test::NotInstalled("python3 with numpy", "python3-numpy");
    if (rc != 0) {
        const auto err = test::ReadBytes(dir.File("stderr.txt"));
        FAIL() << "reference script failed: " << std::string(err.begin(), err.end());
    }

    // A fatal assertion in here leaves the lambda and not the whole test. The minimum file size
    // has to be set before Allocate, since that call creates the storage.
    auto makeSource = [&](TRSBitmap& b, size_t i, bool file) {
        if (file)
            b.SetMinFileSize(1);
        ASSERT_TRUE(b.Allocate(W, H, kAllFormats[i]));
        SetRawRows(b, src[i]);
        if (kAllFormats[i] == rs8p)
            std::memcpy(b.PaletteBuffer(), palette.data(), 768);
    };

    // Guards against comparisons that drop out unnoticed, because missing reference data is
    // skipped and not reported. The expected total is 90 + 18 - 5 = 103 outputs, times three ways,
    // which makes 309.
    int compared = 0;
    for (size_t si = 0; si < std::size(kAllFormats); ++si) {
        for (const TRSPixelFormat df : kAllFormats) {
            const TRSPixelFormat sf = kAllFormats[si];
            if (sf == df)
                continue;
            for (const TRSDitherMethod m :
                 {TRSDitherMethod::rsOrdered, TRSDitherMethod::rsThreshold, TRSDitherMethod::rsDithering}) {
                // The dither method matters for 1-bit targets alone, so the other targets run
                // once, under rsOrdered.
                if (df != rs1g && m != TRSDitherMethod::rsOrdered)
                    continue;
                std::string name = "out_" + FormatName(sf) + "_" + FormatName(df);
                if (df == rs1g)
                    name += std::string("_") + DitherName(m);
                const auto want = test::ReadBytes(dir.File(name + ".raw"));
                if (want.empty())
                    continue; // palette from the quantiser: checked elsewhere
                const auto wantPal = test::ReadBytes(dir.File("out_" + FormatName(sf) + "_rs8p.pal"));
                for (int way = 0; way < 3; ++way) {
                    SCOPED_TRACE(name + (way == 0   ? " CopyAndConvertFormat"
                                         : way == 1 ? " SetPixelFormat memory"
                                                    : " SetPixelFormat file"));
                    // Both bitmaps are new for each way, because a conversion may leave its source
                    // in another format.
                    TRSBitmap s, d;
                    makeSource(s, si, way == 2);
                    TRSBitmap* result = &d;
                    // With two bitmaps the dither method is taken from the target, so it is set on
                    // d. In the in-place branch the same bitmap is source and target, and s
                    // carries it.
                    if (way == 0) {
                        d.SetDefaultDitherMethod(m);
                        ASSERT_TRUE(d.Allocate(W, H, df));
                        CopyAndConvertFormat(d, s);
                    } else {
                        s.SetDefaultDitherMethod(m);
                        s.SetPixelFormat(df);
                        ASSERT_EQ(s.PixelFormat(), df);
                        result = &s;
                    }
                    const auto got = test::UsedRowBytes(*result);
                    EXPECT_EQ(got, want) << FirstDifference(got, want);
                    if (df == rs8p) {
                        ASSERT_EQ(wantPal.size(), 768u);
                        EXPECT_EQ(0, std::memcmp(result->PaletteBuffer(), wantPal.data(), 768)) << "palette";
                    }
                    ++compared;
                }
            }
        }
    }
    // 10 x 9 pairs, two more dither methods per 1-bit target, minus the 5 quantiser pairs.
    EXPECT_EQ(compared, 3 * (10 * 9 + 2 * 9 - 5));
}

// ---------------------------------------------------------------------------
// Worked values

TEST_F(Convert, GreyOfOneColour) {
    // GreyWeights is not used here, so the expected 117 depends on the settings still holding 21,
    // 71 and 8.
    TRSBitmap s(1, 1, rs24RGB);
    s.SetPixels_rs24RGB(0, 0, TRGB{50, 100, 200}); // b, g, r
    TRSBitmap g8(1, 1, rs8g), g16(1, 1, rs16g), f(1, 1, rs32f);
    CopyAndConvertFormat(g8, s);
    CopyAndConvertFormat(g16, s);
    CopyAndConvertFormat(f, s);
    EXPECT_EQ(g8.GetPixels_rs8(0, 0), 117); // (200 * 21 + 100 * 71 + 50 * 8) div 100
    EXPECT_EQ(g16.GetPixels_rs16g(0, 0), 30184);
    // The float result uses fractional weights that add up to 1: 42.52 + 71.52 + 3.61 = 117.65,
    // and divided by 255 about 0.4614. The 8-bit result above uses whole percentages and comes to
    // 117.
    EXPECT_FLOAT_EQ(f.GetPixels_rs32f(0, 0),
                    static_cast<float>((200 * 0.2126 + 100 * 0.7152 + 50 * 0.0722) / 255));
}

TEST_F(Convert, OrderedDitherOfMidGrey) {
    TRSBitmap b(16, 8, rs8g);
    b.Fill(128.0);
    b.SetDefaultDitherMethod(TRSDitherMethod::rsOrdered);
    b.SetPixelFormat(rs1g);
    ASSERT_EQ(b.PixelFormat(), rs1g);
    EXPECT_TRUE(b.GetPixels_rs1g(0, 0));  // M = 0 < 32
    EXPECT_FALSE(b.GetPixels_rs1g(1, 0)); // M = 48
    // The matrix is indexed by column first. x needs the mask because the image is two tiles wide;
    // y does not, as the height is exactly one tile. Grey 128 is half of 256, hence the limit of
    // 32 out of 64 matrix levels.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(b.GetPixels_rs1g(x, y), kBayer8[x & 7][y] < 32) << x << "," << y;
}

TEST_F(Convert, OrderedDitherKeepsWhiteAndBlack) {
    for (const TRSPixelFormat pf : kAllFormats) {
        if (pf == rs1g)
            continue;
        for (const TRGB c : {TRGB{255, 255, 255}, TRGB{0, 0, 0}}) {
            SCOPED_TRACE(FormatName(pf) + (c.r ? " white" : " black"));
            TRSBitmap b(16, 16, pf);
            // An rs8p pixel can show nothing but a palette colour, so the test colour has to be in
            // the palette before the pixels are written.
            if (pf == rs8p)
                b.SetPalette(0, c);
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    b.SetPixels(x, y, c);
            b.SetDefaultDitherMethod(TRSDitherMethod::rsOrdered);
            b.SetPixelFormat(rs1g);
            // The image spans four 8 x 8 tiles, so each matrix position is met. A single wrong
            // threshold at either end of the range would move the count away from 256 or 0.
            int32_t white = 0;
            for (int32_t y = 0; y < 16; ++y)
                for (int32_t x = 0; x < 16; ++x)
                    white += b.GetPixels_rs1g(x, y);
            EXPECT_EQ(white, c.r ? 256 : 0);
        }
    }
}

// Pins a side effect that callers must know: for some pairs CopyAndConvertFormat first turns the
// source itself into rs24RGB and leaves it so. The table lists pairs with and without that detour.
// Pixel contents play no part, so the bitmaps stay as allocated.
TEST_F(Convert, ViaRGB24ChangesTheCallersSource) {
    struct Case {
        TRSPixelFormat from, to;
        bool via24;
    } cases[] = {{rs32RGB, rs8g, true},   {rs1g, rsCIELab, true},  {rsCMYK, rs16g, true},
                 {rs48RGB, rs8p, true},   {rs8g, rsCMYK, true},    {rs32RGB, rs24RGB, false},
                 {rs48RGB, rs16g, false}, {rsCMYK, rs32RGB, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.from) + " -> " + FormatName(c.to));
        TRSBitmap s(4, 3, c.from), d(4, 3, c.to);
        CopyAndConvertFormat(d, s);
        EXPECT_EQ(s.PixelFormat(), c.via24 ? rs24RGB : c.from);
    }
}

TEST_F(Convert, OneBitToLabGoesThroughRGB) {
    // Nine pixels need a second byte: pixel 8 is the first bit of that byte, while pixel 1 stays
    // black between the two white ones.
    TRSBitmap s(9, 1, rs1g);
    s.SetPixels_rs1g(0, 0, true);
    s.SetPixels_rs1g(8, 0, true);
    TRSBitmap d(9, 1, rsCIELab);
    CopyAndConvertFormat(d, s);
    EXPECT_EQ(s.PixelFormat(), rs24RGB);
    EXPECT_EQ(d.GetPixels_rsCIELab(0, 0), (TCIELab{255, 0, 0}));
    EXPECT_EQ(d.GetPixels_rsCIELab(1, 0), (TCIELab{0, 0, 0}));
    EXPECT_EQ(d.GetPixels_rsCIELab(8, 0), (TCIELab{255, 0, 0}));
}

TEST_F(Convert, GreyStretchIsBakedAndReset) {
    // The stretch maps black..white to 0..255 and drops the fraction: (100 - 50) * 255 / (150 -
    // 50) = 127.5 gives 127, and for 16 bits (2000 - 1000) * 255 / 2000 gives 127 too. Values
    // outside the range are clamped. Without a stretch a 16-bit grey keeps its high byte, so
    // 0x1234 becomes 0x12.
    struct Case {
        TRSPixelFormat pf;
        double black, white, v;
        uint8_t want;
    } cases[] = {{rs8g, 50, 150, 100, 127},
                 {rs8g, 50, 150, 20, 0},
                 {rs8g, 50, 150, 200, 255},
                 {rs16g, 1000, 3000, 2000, 127},
                 {rs8g, 50.9, 50.2, 77, 77}, // truncated equal: no stretch
                 {rs16g, 0, 0, 0x1234, 0x12},
                 // Black above white: the lower bound wins the clamp, so up to 150 is black
                 // and above it white (not every pixel white).
                 {rs8g, 150, 50, 20, 0},
                 {rs8g, 150, 50, 150, 0},
                 {rs8g, 150, 50, 151, 255},
                 {rs16g, 3000, 1000, 2000, 0},
                 {rs16g, 3000, 1000, 3001, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.pf) + " " + std::to_string(c.v));
        TRSBitmap b(3, 2, c.pf);
        b.Fill(c.v);
        b.SetBlackValue(c.black);
        b.SetWhiteValue(c.white);
        b.SetPixelFormat(rs24RGB);
        EXPECT_EQ(b.GetPixels_rs24RGB(2, 1), (TRGB{c.want, c.want, c.want}));
        // Once the stretch is in the pixels, both bounds must return to 0, since keeping them
        // would let a later conversion stretch again. Cases whose bounds truncate to the same
        // number have no stretch, and their bounds are not checked.
        if (std::trunc(c.black) != std::trunc(c.white)) {
            EXPECT_EQ(b.BlackValue(), 0);
            EXPECT_EQ(b.WhiteValue(), 0);
        }
    }
}

TEST_F(Convert, PaletteTargetFromColourUsesTheQuantiser) {
    // 40 colours on a 64 x 4 image: PaletteUsed 16 reduces them, 256 keeps them exactly.
    TRSBitmap src(64, 4, rs24RGB);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // The 256 pixels run through k = 0..39, so each colour occurs six or seven times. The
            // first component, k * 6, differs for each k and reaches 234 at most, which keeps the
            // 40 colours distinct and inside a byte.
            const int32_t k = (x + 64 * y) % 40;
            src.SetPixels_rs24RGB(x, y,
                                  TRGB{static_cast<uint8_t>(k * 6), static_cast<uint8_t>(255 - k * 5),
                                       static_cast<uint8_t>((k * 37) & 255)});
        }
    for (int32_t used : {16, 256}) {
        SCOPED_TRACE(used);
        TRSBitmap d(64, 4, rs8p);
        // The marker's middle component is 2, while that of the source colours is never below 60.
        // An entry that still equals the marker was therefore not overwritten.
        const TRGB marker{1, 2, 3};
        for (int32_t i = 0; i < 256; ++i)
            d.SetPalette(i, marker);
        d.SetPaletteUsed(used);
        CopyAndConvertFormat(d, src);
        int32_t maxIndex = 0;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint8_t idx = d.GetPixels_rs8(x, y);
                maxIndex = std::max<int32_t>(maxIndex, idx);
                // With 256 entries allowed, the index limit below holds for any byte, so the exact
                // colour match is the real check. With 16 the colours are merged, and the limit of
                // 15 is what counts.
                if (used == 256) {
                    EXPECT_EQ(d.GetPalette(idx), src.GetPixels_rs24RGB(x, y));
                }
            }
        EXPECT_LT(maxIndex, used);
        // Every one of the 256 map entries became the palette (none kept the marker).
        for (int32_t i = 0; i < 256; ++i)
            EXPECT_NE(d.GetPalette(i), marker) << i;
    }
}

TEST_F(Convert, DifferentSizesChangeNothing) {
    // The sizes differ by a single row. The white fill and the alpha channel would make even a
    // partial copy visible in the target, which has to stay at 0 and without alpha.
    TRSBitmap s(10, 11, rs24RGB);
    s.Fill(static_cast<double>(clWhite));
    s.AlphaChannel()->Fill(7.0);
    TRSBitmap d(10, 10, rs8g);
    CopyAndConvertFormat(d, s);
    EXPECT_EQ(d.GetPixels_rs8(3, 3), 0);
    EXPECT_FALSE(d.HasAlphaChannel());
    EXPECT_EQ(s.PixelFormat(), rs24RGB);
}

TEST_F(Convert, AlphaChannelFollowsTheImage) {
    TRSBitmap s(5, 4, rs24RGB);
    // Writing one alpha value gives the bitmap a channel in which the other pixels read 255. The
    // copy has to carry both kinds.
    s.SetAlpha(2, 3, 99);
    TRSBitmap d(5, 4, rs8g);
    CopyAndConvertFormat(d, s);
    ASSERT_TRUE(d.HasAlphaChannel());
    EXPECT_EQ(d.GetAlpha(2, 3), 99);
    EXPECT_EQ(d.GetAlpha(0, 0), 255);

    s.SetPixelFormat(rs48RGB); // in place: the channel stays with the bitmap
    ASSERT_TRUE(s.HasAlphaChannel());
    EXPECT_EQ(s.GetAlpha(2, 3), 99);
}

TEST_F(Convert, FloatValuesOutsideZeroToOneAreClamped) {
    TRSBitmap f(4, 1, rs32f);
    // NaN compares false with everything, so a clamp written with plain comparisons can let it
    // through, and converting it to an integer is undefined behaviour. That is why it has its own
    // expected result.
    const float v[4] = {-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f};
    for (int32_t x = 0; x < 4; ++x)
        f.SetPixels_rs32f(x, 0, v[x]);
    for (const TRSPixelFormat to : {rs8g, rs16g, rs24RGB, rs48RGB}) {
        SCOPED_TRACE(FormatName(to));
        TRSBitmap s(4, 1, rs32f);
        // SetPixelFormat converts in place, so each target starts from a new copy and f keeps its
        // float values.
        s.Assign(&f);
        s.SetPixelFormat(to);
        EXPECT_EQ(s.GetPixels(0, 0), TRGB{});                // below 0: black
        EXPECT_EQ(s.GetPixels(1, 0), (TRGB{255, 255, 255})); // above 1: white, not wrapped
        EXPECT_EQ(s.GetPixels(2, 0), TRGB{});                // NaN: black
        // Half of 255 is 127.5 and is truncated to 127. For 16 bits, half of 65535 truncates to
        // 32767, whose high byte is also 127.
        EXPECT_EQ(s.GetPixels(3, 0).r, 127);
    }
}

TEST_F(Convert, DitheringTargetIsDiffusedNotLeftAsAllocated) {
    TRSBitmap b(64, 64, rs8g);
    b.Fill(128.0);
    b.SetDefaultDitherMethod(TRSDitherMethod::rsDithering);
    b.SetPixelFormat(rs1g);
    // A grey of 128 should give about 4096 * 128 / 255 = 2056 white pixels. The tolerance of 64
    // around 2048 leaves room for error lost at the borders, while an untouched black target would
    // count 0.
    int32_t white = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            white += b.GetPixels_rs1g(x, y);
    EXPECT_NEAR(white, 64 * 64 / 2, 64);
}

TEST_F(Convert, InPlaceKeepsPropertiesOfTheBitmap) {
    TRSBitmap b(7, 5, rs24RGB);
    b.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT);
    // The last column of the last row is used, so a wrong row order or a row cut short would show.
    b.SetPixels_rs24RGB(6, 4, TRGB{10, 20, 30});
    b.SetPixelFormat(rs32RGB);
    EXPECT_EQ(b.PixelFormat(), rs32RGB);
    EXPECT_EQ(b.BitCount(), 32);
    EXPECT_EQ(b.Origin(), TRSBitmapOrigin::rsboTOPLEFT);
    EXPECT_EQ(b.GetPixels_rs32RGB(6, 4), (TRGBA{10, 20, 30, 255}));

    // An alpha bitmap stays one.
    auto a = TRSBitmap::CreateAsAlphaChannel(3, 3, TRSLocation::rsMemory);
    // The pixels of a new alpha bitmap are 255, which as grey turns into white.
    a->SetPixelFormat(rs24RGB);
    EXPECT_TRUE(a->IsAlpha());
    EXPECT_EQ(a->GetPixels_rs24RGB(1, 1), (TRGB{255, 255, 255}));
}

TEST_F(Convert, NoRoomForTheNewFormatKeepsTheImage) {
    TRSBitmap b(8, 8, rs8g);
    // The pixels and the alpha channel must exist before the limits below are lowered, or their
    // own allocation could fail instead of the one under test.
    b.SetPixels_rs8(7, 7, 99);
    b.SetAlpha(1, 1, 5);
    auto* s = GetGlobalSettings();
    const std::string savedTemp = s->DefTempPath();
    SetMaxMemoryBlockSize(1);                  // no memory block, no fragment
    s->SetDefTempPath("/nonexistent/rastrum"); // no temporary file either
    // Calls the worker directly because its return value is needed to see the failure. Both global
    // limits are restored right after it and before the checks, so that reading the bitmap and
    // later tests run under normal conditions.
    const bool ok = ConvertPixelFormat(b, rs48RGB);
    SetMaxMemoryBlockSize(-1);
    s->SetDefTempPath(savedTemp);
    EXPECT_FALSE(ok);
    EXPECT_EQ(b.PixelFormat(), rs8g);
    EXPECT_EQ(b.Width(), 8);
    EXPECT_EQ(b.GetPixels_rs8(7, 7), 99);
    EXPECT_EQ(b.GetAlpha(1, 1), 5);
}

TEST_F(Convert, EmptyAndVirtualBitmapsOnlyRecordTheFormat) {
    // With no pixels to convert there is nothing that can fail, so the call has to report success
    // and take over the new format.
    TRSBitmap e;
    EXPECT_TRUE(ConvertPixelFormat(e, rs8g));
    EXPECT_EQ(e.PixelFormat(), rs8g);
}

TEST_F(Convert, BigImageInBandsEqualsOneBand) {
    // Large enough for several row bands; the file-backed copy runs in one band.
    TRSBitmap mem(613, 701, rs24RGB), file;
    std::mt19937 rng(5);
    auto raw = RandomRaw(rs24RGB, 613, 701, rng);
    SetRawRows(mem, raw);
    file.SetMinFileSize(1);
    ASSERT_TRUE(file.Allocate(613, 701, rs24RGB));
    SetRawRows(file, raw);
    for (const TRSPixelFormat to : {rs8g, rs32RGB, rs48RGB, rs1g}) {
        SCOPED_TRACE(FormatName(to));
        // Converting copies leaves mem and file in rs24RGB for the next target.
        TRSBitmap a(&mem), b(&file);
        // Threshold decides each pixel by itself, so splitting the image into bands cannot alter
        // the rs1g result. Error diffusion carries values from row to row and would not suit this
        // comparison.
        a.SetDefaultDitherMethod(TRSDitherMethod::rsThreshold);
        b.SetDefaultDitherMethod(TRSDitherMethod::rsThreshold);
        a.SetPixelFormat(to);
        b.SetPixelFormat(to);
        EXPECT_EQ(test::UsedRowBytes(a), test::UsedRowBytes(b));
    }
}

TEST_F(Convert, CMYKRowsFollowTheProfileSetting) {
    // With the profile on, rows agree with the CMYK row routines whichever path they take;
    // with it off, with the formulas.
    std::mt19937 rng(11);
    const auto raw = RandomRaw(rs24RGB, 29, 3, rng);
    for (const bool useProfile : {true, false}) {
        SCOPED_TRACE(useProfile);
        // The loop leaves the flag changed; the fixture's TearDown restores it.
        GetGlobalSettings()->SetUseCMYKProfile(useProfile);
        TRSBitmap b(29, 3, rs24RGB);
        SetRawRows(b, raw);
        b.SetPixelFormat(rsCMYK);
        std::vector<uint8_t> want(29 * 4), back(29 * 3);
        for (int32_t y = 0; y < 3; ++y) {
            // The packed input makes row y start at 29 * 3 * y. The expected bytes come from the
            // row routine under the same profile setting, so they follow the setting just as the
            // bitmap does.
            RGBRowToCMYK(raw.data() + 29 * 3 * y, want.data(), 29);
            ASSERT_EQ(0, std::memcmp(b.GetScanLine(y), want.data(), want.size())) << "row " << y;
            CMYKRowToRGB(want.data(), back.data(), 29, nullptr);
            // A copy is converted back so that b stays in CMYK for the rows still to be checked.
            TRSBitmap c(&b);
            c.SetPixelFormat(rs24RGB);
            EXPECT_EQ(0, std::memcmp(c.GetScanLine(y), back.data(), back.size())) << "row " << y;
        }
        // The closed formula applies only with the profile off. k is the largest of the three
        // components, and c is red scaled by it: red 100 with a maximum of 200 gives 100 * 255 /
        // 200 = 127. A black pixel has K = 0 and is left out to avoid dividing by zero.
        if (!useProfile) {
            const TRGB px{raw[0], raw[1], raw[2]}; // b, g, r
            const TCMYK k = b.GetPixels_rsCMYK(0, 0);
            const uint8_t K = std::max({px.r, px.g, px.b});
            EXPECT_EQ(k.k, K);
            if (K > 0) {
                EXPECT_EQ(k.c, px.r * 255 / K);
            }
        }
    }
}

} // namespace rsxbitmaps_convert_test
} // namespace rs
