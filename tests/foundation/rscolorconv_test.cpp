/*
 * Checks the colour conversions in two ways: fixed cases with worked values and round trips over a
 * coarse RGB grid, then a comparison with a table written by a Python script. The reference
 * fixture runs that script once for its suite and parses the table into a static map keyed by
 * routine name. Its tests take their routine's cases from the map, turn the text into numbers and
 * compare channel by channel. A setup problem is kept as text and fails the tests one by one, so a
 * missing tool cannot pass as an empty run.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "required_tool.h"
#include "rscolorconv.h"
#include "tool_runner.h"

using namespace rs;

namespace rscolorconv_test {

// Fields are set by name because TRGB lies in memory as b, g, r; a braced list in r, g, b order
// would swap red and blue.
TRGB MakeRGB(uint8_t r, uint8_t g, uint8_t b) {
    TRGB c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

std::array<int, 3> A(TRGB c) {
    return {c.r, c.g, c.b};
}
// Widening to int keeps the sign of a* and b*, so a stored -128 compares as -128.
std::array<int, 3> A(TCIELab c) {
    return {c.l, c.a, c.b};
}

// ---------------------------------------------------------------------------
// Fixed cases

TEST(ColorConvEdge, LabOfBlackAndWhite) {
    // The ones are overwritten if the call does its work; starting from zeros would let a call
    // that writes nothing pass.
    TCIELab lab{1, 1, 1};
    RGBToCIELab(lab, MakeRGB(0, 0, 0));
    EXPECT_EQ(A(lab), (std::array<int, 3>{0, 0, 0}));
    RGBToCIELab(lab, MakeRGB(255, 255, 255));
    // L* 0..100 is stored as 0..255 and truncated, so white computed a hair under 100 would come
    // out as 254.
    EXPECT_EQ(lab.l, 255) << "white must reach L* 100";
    EXPECT_EQ(lab.a, 0);
    EXPECT_EQ(lab.b, 0);

    TRGB rgb;
    CIELabToRGB(rgb, TCIELab{255, 0, 0});
    EXPECT_EQ(A(rgb), (std::array<int, 3>{255, 255, 255}));
    CIELabToRGB(rgb, TCIELab{0, 0, 0});
    EXPECT_EQ(A(rgb), (std::array<int, 3>{0, 0, 0}));
    // Far outside the gamut: every channel clamps instead of wrapping.
    CIELabToRGB(rgb, TCIELab{255, 127, -128});
    // Red and blue overshoot the byte range here, so wrapping instead of clamping would show in
    // them.
    EXPECT_EQ(rgb.r, 255);
    EXPECT_EQ(rgb.b, 255);
}

TEST(ColorConvEdge, LabRoundTripStaysClose) {
    // The stored channels are truncated to whole units, so a round trip moves a colour by
    // about one step on average; near zero, where the sRGB curve is steepest, one unit of
    // a* or b* is worth up to 37 steps of a channel. A wrong constant or branch shows up
    // as far more.
    int worst = 0;
    // n counts channels, not colours, so sum / n is the mean error of one channel.
    long sum = 0, n = 0;
    // Steps of 5 reach both 0 and 255: 52 values an axis, 140608 colours.
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                const TRGB in = MakeRGB(uint8_t(r), uint8_t(g), uint8_t(b));
                TCIELab lab;
                RGBToCIELab(lab, in);
                TRGB out;
                CIELabToRGB(out, lab);
                worst = std::max({worst, std::abs(out.r - r), std::abs(out.g - g), std::abs(out.b - b)});
                sum += std::abs(out.r - r) + std::abs(out.g - g) + std::abs(out.b - b);
                n += 3;
            }
    EXPECT_LE(worst, 40);
    // The mean catches a small shift spread over all colours, which the generous worst-case limit
    // would let through.
    EXPECT_LT(static_cast<double>(sum) / n, 1.5);
}

TEST(ColorConvEdge, RGB48) {
    TRGB48 w;
    RGBToRGB48(w, MakeRGB(1, 128, 255));
    // A byte is widened by x 257, so 255 reaches 65535 exactly; a shift by 8 would stop at 65280.
    EXPECT_EQ(w.r, 257);
    EXPECT_EQ(w.g, 32896);
    EXPECT_EQ(w.b, 65535);
}

TEST(ColorConvEdge, HSL) {
    double H = -1, S = -1, L = -1;
    RGBToHSL(H, S, L, MakeRGB(255, 0, 0));
    EXPECT_DOUBLE_EQ(H, 0.0);
    EXPECT_DOUBLE_EQ(S, 1.0);
    EXPECT_DOUBLE_EQ(L, 0.5);
    // In a grey the largest and smallest channels are equal, and the hue formula would divide by
    // their difference; hue and saturation are expected as exact zeros instead.
    RGBToHSL(H, S, L, MakeRGB(128, 128, 128));
    EXPECT_EQ(H, 0.0);
    EXPECT_EQ(S, 0.0);
    EXPECT_DOUBLE_EQ(L, 128.0 / 255.0);

    TRGB a, b;
    HSLToRGB(a, 1.2, 0.8, 0.4);
    HSLToRGB(b, 0.2, 0.8, 0.4);
    EXPECT_EQ(A(a), A(b)) << "H = 1.2 is taken as 0.2";
    HSLToRGB(a, 0.7, 0.0, 0.3);
    EXPECT_EQ(A(a), (std::array<int, 3>{76, 76, 76})); // Round(76.5): the tie goes to the even 76
    HSLToRGB(a, 0.0, 1.0, 0.5);
    EXPECT_EQ(A(a), (std::array<int, 3>{255, 0, 0}));
    // Saturation and lightness beyond 0..1 are limited; a NaN does not poison the result.
    HSLToRGB(a, 0.0, 7.0, 2.0);
    EXPECT_EQ(A(a), (std::array<int, 3>{255, 255, 255}));
    // The NaN saturation ends up as grey, as 0 would: 0.5 x 255 = 127.5, and the tie goes to the
    // even 128.
    HSLToRGB(a, 0.3, std::nan(""), 0.5);
    EXPECT_EQ(A(a), (std::array<int, 3>{128, 128, 128}));
}

// H, S and L stay doubles, so the only rounding is the last step back to bytes and the result must
// match exactly, unlike the Lab trip through whole units.
TEST(ColorConvEdge, HSLRoundTripIsExact) {
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                const TRGB in = MakeRGB(uint8_t(r), uint8_t(g), uint8_t(b));
                double H, S, L;
                RGBToHSL(H, S, L, in);
                ASSERT_GE(H, 0.0);
                // Hue is a fraction of a turn: 1.0 would be the same red as 0.0 and has to be
                // reported as 0.0.
                ASSERT_LT(H, 1.0);
                TRGB out;
                HSLToRGB(out, H, S, L);
                ASSERT_EQ(A(out), A(in)) << "H " << H << " S " << S << " L " << L;
            }
}

// Inputs are hue in degrees and S and V on a 0..99 scale; they may lie outside those ranges on
// purpose.
struct HSVCase {
    int h, s, v;
    std::array<int, 3> rgb;
};

TEST(ColorConvEdge, HSV) {
    int32_t H, S, V;
    RGBToHSV(H, S, V, MakeRGB(0, 0, 255));
    EXPECT_EQ((std::array<int, 3>{H, S, V}), (std::array<int, 3>{240, 99, 99}));
    RGBToHSV(H, S, V, MakeRGB(90, 90, 90));
    EXPECT_EQ(H, 0);
    EXPECT_EQ(S, 0);

    // 1120 is 40 + 3 x 360 and -1040 is 40 - 3 x 360, so adding or taking off a single turn is not
    // enough. The blue of hue 330 is 129, the byte for 50 on the 0..99 scale (50 / 99 x 255 =
    // 128.8), not half of 255.
    const HSVCase cases[] = {
        {240, 99, 99, {0, 0, 255}},     // pure blue
        {-30, 99, 99, {255, 0, 129}},   // -30 is 330
        {330, 99, 99, {255, 0, 129}},   //
        {0, 150, 99, {255, 0, 0}},      // S above 99 is 99
        {120, 99, -5, {0, 0, 0}},       // V below 0 is 0
        {400, 99, 99, {255, 170, 0}},   // 400 is 40
        {1120, 99, 99, {255, 170, 0}},  // far outside: a whole number of turns off 40
        {-1040, 99, 99, {255, 170, 0}}, //
        {77, 0, 50, {129, 129, 129}},   // no saturation: grey Round(50 / 99 x 255)
    };
    for (const auto& c : cases) {
        TRGB rgb;
        HSVToRGB(rgb, c.h, c.s, c.v);
        EXPECT_EQ(A(rgb), c.rgb) << "H " << c.h << " S " << c.s << " V " << c.v;
    }
}

TEST(ColorConvEdge, HSV255) {
    uint16_t H, S, V;
    // This pair takes separate channels and uses degrees for hue but 0..255 for S and V, so its
    // results are not interchangeable with RGBToHSV.
    RGBToHSV255(0, 255, 0, H, S, V);
    EXPECT_EQ((std::array<int, 3>{H, S, V}), (std::array<int, 3>{120, 255, 255}));
    RGBToHSV255(255, 0, 1, H, S, V);
    EXPECT_EQ(H, 0); // (0 - 1) x 60 div 255 truncates to 0
    RGBToHSV255(255, 0, 5, H, S, V);
    EXPECT_EQ(H, 359); // -300 div 255 = -1, and a negative hue wraps
    uint8_t r, g, b;
    HSV255ToRGB(360, 255, 255, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{255, 0, 0})) << "360 counts as 0";
    // V is not clamped on the grey path: 300 - 256 = 44.
    HSV255ToRGB(0, 0, 300, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{44, 44, 44})) << "grey is V's low byte";
    // Hues above 360 wrap instead of leaving the outputs unwritten.
    uint8_t r2 = 7, g2 = 7, b2 = 7;
    // 840 is two full turns past 120; the 7s set beforehand would survive an early return and fail
    // the comparison.
    HSV255ToRGB(120 + 720, 200, 180, r2, g2, b2);
    HSV255ToRGB(120, 200, 180, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r2, g2, b2}), (std::array<int, 3>{r, g, b}));
    // Word-sized inputs do not overflow the products.
    HSV255ToRGB(359, 65535, 65535, r, g, b);
    // The call above is made for its arithmetic alone: 65535 x 65535 = 4294836225 does not fit a
    // signed 32-bit int, which an overflow-checking build would report.
    SUCCEED();
}

TEST(ColorConvEdge, StudioYCbCr) {
    TRGB rgb;
    // Studio range puts black at Y 16 and white at Y 235, with 128 as neutral chroma; treating Y
    // as full range would give dark grey here.
    StudioYCbCrToRGB(16, 128, 128, rgb);
    EXPECT_EQ(A(rgb), (std::array<int, 3>{0, 0, 0}));
    StudioYCbCrToRGB(235, 128, 128, rgb);
    EXPECT_EQ(A(rgb), (std::array<int, 3>{255, 255, 255}));
    StudioYCbCrToRGB(-100000, 100000, -100000, rgb); // nonsense input clamps
    EXPECT_EQ(A(rgb), (std::array<int, 3>{0, 0, 255}));
}

TEST(ColorConvEdge, HexAndMinMax) {
    EXPECT_EQ(ColorToHex(clRed), "#FF0000");
    // TColor holds red in its low byte, so the hex digits come out in the reverse byte order of
    // the number.
    EXPECT_EQ(ColorToHex(0x00563412), "#123456");
    EXPECT_EQ(ColorToHex(static_cast<TColor>(0xFF000005)), "#050000"); // system colour, unresolved

    // The minimum and the maximum each turn up in first, middle and last place, and ties are
    // covered as well.
    const int32_t triples[][5] = {
        // a, b, c, min, max
        {1, 2, 3, 1, 3}, {3, 2, 1, 1, 3},    {2, 3, 1, 1, 3}, {2, 1, 3, 1, 3},
        {5, 5, 5, 5, 5}, {-4, 9, -4, -4, 9}, {7, 7, 2, 2, 7},
    };
    for (const auto& t : triples) {
        int32_t mn = 0, mx = 0;
        MinMax3(t[0], t[1], t[2], mn, mx);
        EXPECT_EQ(mn, t[3]) << t[0] << " " << t[1] << " " << t[2];
        EXPECT_EQ(mx, t[4]) << t[0] << " " << t[1] << " " << t[2];
    }
    // The two outputs have different types, and reference parameters bind only to variables of
    // exactly those types.
    int32_t mn;
    uint16_t mx;
    MinMax3Byte(200, 0, 255, mn, mx);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 255);
}

// ---------------------------------------------------------------------------
// Agreement with the independent reference (tests/tools/colorconv_reference.py)

struct RefCase {
    std::string name;
    // Kept as text: in holds the arguments, out the expected results, raw the values before
    // rounding. raw[k] belongs to out[k], and tests that call Agrees index it directly.
    std::vector<std::string> in, out, raw;
};

// Splits at whitespace; runs of blanks give no empty words, and an empty string gives an empty
// list.
std::vector<std::string> Words(const std::string& s) {
    std::istringstream is(s);
    std::vector<std::string> w;
    for (std::string t; is >> t;)
        w.push_back(t);
    return w;
}

class ColorConvReference : public ::testing::Test {
  protected:
    // Problems met before the script runs go into setupFailure for SetUp to report; a failing
    // script is asserted at the end.
    static void SetUpTestSuite() {
        const std::string py = test::FindPython("numpy");
        if (py.empty()) {
            setupFailure = test::NotInstalled("python3 with numpy", "python3-numpy");
            return;
        }
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char tmpl[] = "/tmp/rscolorconv_ref_XXXXXX";
        if (!mkdtemp(tmpl)) {
            setupFailure = "no temporary folder";
            return;
        }
        const std::filesystem::path dir(tmpl);
        const std::string table = (dir / "table.txt").string();
        const std::string script = std::string(RS_TEST_DATA) + "/../tools/colorconv_reference.py";
        // The exit code is only checked after the folder is removed, because ASSERT_EQ leaves the
        // function at once and would strand it. If no table was written, the read loop simply sees
        // no lines.
        const int rc = test::RunTool({py, script, table});
        std::ifstream f(table);
        for (std::string line; std::getline(f, line);) {
            RefCase c;
            // A line reads "name inputs ; outputs ; raw". For "X 1 2 ; 3 ; 4", p1 is 5 and p2 is
            // 9, so out starts at 8 with length 1 and raw starts at 12. Lines without both
            // separators are skipped.
            const auto p1 = line.find(" ; "), p2 = line.find(" ; ", p1 + 3);
            if (p1 == std::string::npos || p2 == std::string::npos)
                continue;
            const auto head = Words(line.substr(0, p1));
            c.name = head.at(0);
            c.in.assign(head.begin() + 1, head.end());
            c.out = Words(line.substr(p1 + 3, p2 - p1 - 3));
            c.raw = Words(line.substr(p2 + 3));
            // The map copies the key before push_back moves c, so c.name is still intact when it
            // is used.
            cases[c.name].push_back(std::move(c));
        }
        std::filesystem::remove_all(dir);
        ASSERT_EQ(rc, 0) << "reference script failed";
    }

    // A fatal failure here keeps gtest from running the test body.
    void SetUp() override { ASSERT_TRUE(setupFailure.empty()) << setupFailure; }

    // Cases of one routine; the suite fails when the reference produced none.
    static const std::vector<RefCase>& Of(const std::string& name) {
        // An unknown name creates an empty entry, so the returned reference is valid; the check
        // then fails the test, which would otherwise loop over nothing and pass.
        const auto& v = cases[name];
        EXPECT_FALSE(v.empty()) << "no reference cases for " << name;
        return v;
    }

    // Integer result `got` against the reference `want`, whose pre-rounding value is raw.
    // A difference of one is accepted only where raw lies within 1e-9 of the boundary the
    // rounding step decides at (an integer for truncation, a half for rounding); byte
    // results compare modulo 256 there (they keep the low byte).
    static bool Agrees(long got, long want, const std::string& raw, bool truncation) {
        if (got == want)
            return true;
        if (raw.empty())
            return false;
        const long double r = std::strtold(raw.c_str(), nullptr);
        // floor goes downwards for negatives too, so frac lies in 0..1: -2.3 gives 0.7.
        const long double frac = r - std::floor(r);
        // With truncation, raw 52.9999999999 is 1e-10 from 53, so both 52 and 53 pass. With
        // rounding, raw 76.5 accepts 76 and 77, while 76.4 is 0.1 from the half and must match
        // exactly.
        const long double dist = truncation ? std::fmin(frac, 1 - frac) : std::fabs(frac - 0.5L);
        const long diff = std::labs(got - want);
        // A difference of 255 is one step across the byte edge, 255 against 0.
        return dist < 1e-9L && (diff == 1 || diff == 255);
    }

    static inline std::string setupFailure;
    // Static because gtest builds a new fixture object for each test.
    static inline std::map<std::string, std::vector<RefCase>> cases;
};

int I(const std::string& s) {
    return std::stoi(s);
}

// Lab channels are stored by truncation, hence the true passed to Agrees; the conversions back to
// RGB round and pass false.
TEST_F(ColorConvReference, RGBToCIELab) {
    for (const auto& c : Of("RGBToCIELab")) {
        TCIELab lab;
        RGBToCIELab(lab, MakeRGB(uint8_t(I(c.in[0])), uint8_t(I(c.in[1])), uint8_t(I(c.in[2]))));
        const int got[3] = {lab.l, lab.a, lab.b};
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(Agrees(got[k], I(c.out[k]), c.raw[k], true))
                << "RGB " << c.in[0] << " " << c.in[1] << " " << c.in[2] << " channel " << k << ": " << got[k]
                << " vs " << c.out[k] << " (raw " << c.raw[k] << ")";
    }
}

TEST_F(ColorConvReference, CIELabToRGB) {
    for (const auto& c : Of("CIELabToRGB")) {
        TCIELab lab{uint8_t(I(c.in[0])), int8_t(I(c.in[1])), int8_t(I(c.in[2]))};
        TRGB rgb;
        CIELabToRGB(rgb, lab);
        const int got[3] = {rgb.r, rgb.g, rgb.b};
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(Agrees(got[k], I(c.out[k]), c.raw[k], false))
                << "Lab " << c.in[0] << " " << c.in[1] << " " << c.in[2] << " channel " << k << ": " << got[k]
                << " vs " << c.out[k];
    }
}

TEST_F(ColorConvReference, HSL) {
    for (const auto& c : Of("RGBToHSL")) {
        double H, S, L;
        RGBToHSL(H, S, L, MakeRGB(uint8_t(I(c.in[0])), uint8_t(I(c.in[1])), uint8_t(I(c.in[2]))));
        // Hue is compared as a plain difference, so 0 against a value just under 1 fails although
        // the colours are neighbours.
        ASSERT_NEAR(H, std::stod(c.out[0]), 1e-12) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        ASSERT_NEAR(S, std::stod(c.out[1]), 1e-12);
        ASSERT_NEAR(L, std::stod(c.out[2]), 1e-12);
    }
    for (const auto& c : Of("HSLToRGB")) {
        TRGB rgb;
        HSLToRGB(rgb, std::stod(c.in[0]), std::stod(c.in[1]), std::stod(c.in[2]));
        const int got[3] = {rgb.r, rgb.g, rgb.b};
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(Agrees(got[k], I(c.out[k]), c.raw[k], false))
                << "HSL " << c.in[0] << " " << c.in[1] << " " << c.in[2] << " channel " << k;
    }
}

TEST_F(ColorConvReference, HSVBothScales) {
    for (const auto& c : Of("RGBToHSV")) {
        int32_t H, S, V;
        RGBToHSV(H, S, V, MakeRGB(uint8_t(I(c.in[0])), uint8_t(I(c.in[1])), uint8_t(I(c.in[2]))));
        ASSERT_EQ((std::array<int, 3>{H, S, V}), (std::array<int, 3>{I(c.out[0]), I(c.out[1]), I(c.out[2])}))
            << "RGB " << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
    for (const auto& c : Of("HSVToRGB")) {
        TRGB rgb;
        HSVToRGB(rgb, I(c.in[0]), I(c.in[1]), I(c.in[2]));
        const int got[3] = {rgb.r, rgb.g, rgb.b};
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(Agrees(got[k], I(c.out[k]), c.raw[k], false))
                << "HSV " << c.in[0] << " " << c.in[1] << " " << c.in[2] << " channel " << k;
    }
    // The 0..255 pair is compared exactly in both directions, with no allowance for a rounding
    // boundary.
    for (const auto& c : Of("RGBToHSV255")) {
        uint16_t H, S, V;
        RGBToHSV255(uint8_t(I(c.in[0])), uint8_t(I(c.in[1])), uint8_t(I(c.in[2])), H, S, V);
        ASSERT_EQ((std::array<int, 3>{H, S, V}), (std::array<int, 3>{I(c.out[0]), I(c.out[1]), I(c.out[2])}))
            << "RGB " << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
    for (const auto& c : Of("HSV255ToRGB")) {
        uint8_t r, g, b;
        HSV255ToRGB(uint16_t(I(c.in[0])), uint16_t(I(c.in[1])), uint16_t(I(c.in[2])), r, g, b);
        ASSERT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{I(c.out[0]), I(c.out[1]), I(c.out[2])}))
            << "HSV " << c.in[0] << " " << c.in[1] << " " << c.in[2];
    }
}

TEST_F(ColorConvReference, YCbCrRGB48AndHex) {
    for (const auto& c : Of("StudioYCbCrToRGB")) {
        TRGB rgb;
        StudioYCbCrToRGB(I(c.in[0]), I(c.in[1]), I(c.in[2]), rgb);
        const int got[3] = {rgb.r, rgb.g, rgb.b};
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(Agrees(got[k], I(c.out[k]), c.raw[k], false))
                << "YCbCr " << c.in[0] << " " << c.in[1] << " " << c.in[2] << " channel " << k;
    }
    for (const auto& c : Of("RGBToRGB48")) {
        TRGB48 w;
        RGBToRGB48(w, MakeRGB(uint8_t(I(c.in[0])), uint8_t(I(c.in[1])), uint8_t(I(c.in[2]))));
        ASSERT_EQ((std::array<int, 3>{w.r, w.g, w.b}),
                  (std::array<int, 3>{I(c.out[0]), I(c.out[1]), I(c.out[2])}));
    }
    // stoll, because a system colour written unsigned, such as 4278190085 for 0xFF000005, is out
    // of range for stoi, which would throw.
    for (const auto& c : Of("ColorToHex"))
        ASSERT_EQ(ColorToHex(static_cast<TColor>(std::stoll(c.in[0]))), c.out[0]) << c.in[0];
}

} // namespace rscolorconv_test
