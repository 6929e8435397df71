// Black-and-white conversions: thresholds, ordered dither, error diffusion, histogram.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "bitmap_test_util.h"
#include "rsbwconvert.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {
namespace rsbwconvert_test {

using enum TRSPixelFormat;

int32_t CountWhite(TRSBitmap& b) {
    int32_t n = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            n += b.GetPixels_rs1g(x, y);
    return n;
}

TRSBitmap Grey(int32_t w, int32_t h, uint8_t v) {
    TRSBitmap b(w, h, rs8g);
    b.Fill(static_cast<double>(v));
    return b;
}

TEST(BWThreshold, FixedAndAutomaticThresholds) {
    // A ramp 0..99 in 8-bit grey; the grey weights leave grey values unchanged.
    TRSBitmap ramp(100, 3, rs8g);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ramp.SetPixels_rs8(x, y, static_cast<uint8_t>(x));
    struct Case {
        int32_t threshold, white;
    } cases[] = {{0, 300}, {256, 0}, {50, 150}, {99, 3}, {kBWThresholdAverage, 153}}; // average 49
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        TRSBitmap d(100, 3, rs1g);
        TProgressRec p;
        ConvertToBWThreshold(ramp, d, c.threshold, p);
        EXPECT_EQ(CountWhite(d), c.white);
    }
}

// Fills b with level a, except every k-th pixel (row by row), which gets level c; colour
// formats get the grey colour of the level, rs8p (with a grey ramp) its index.
void FillLevels(TRSBitmap& b, uint8_t a, uint8_t c, int32_t k) {
    int32_t i = 0;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x, ++i) {
            const uint8_t v = (k > 0 && i % k == 0) ? c : a;
            if (b.PixelFormat() == rs8p)
                b.SetPixels_rs8(x, y, v); // the index of the grey ramp's entry
            else
                b.SetPixels(x, y, TRGB{v, v, v});
        }
}

TEST(BWThreshold, FlatAndNearlyFlatImagesKeepTheirLevel) {
    // An automatic threshold that separates nothing leaves a flat image black when it is
    // dark and white when it is light; where the threshold does split the levels, the
    // pixels follow it as before.
    struct Case {
        const char* name;
        uint8_t level, other;
        int32_t every; // every k-th pixel has the other level (0: none)
        int32_t whiteAverage, whiteEntropy;
    } cases[] = {
        {"black", 0, 0, 0, 0, 0},
        {"dark", 20, 0, 0, 0, 0},
        {"below middle", 127, 0, 0, 0, 0},
        {"middle", 128, 0, 0, 65, 65},
        {"light", 200, 0, 0, 65, 65},
        {"white", 255, 0, 0, 65, 65},
        // Two close dark levels: the truncated average is the lower one, so nothing splits
        // under it; the entropy threshold does split them.
        {"dark 20/21 halves", 20, 21, 2, 0, 33},
        {"dark with a few 21", 20, 21, 13, 0, 5},
        {"light 200/201 halves", 200, 201, 2, 65, 33},
        // Levels the average separates: its rule stands (the bright few are white).
        {"dark with a few bright", 20, 250, 13, 5, 5},
        {"light with a few dark", 230, 10, 13, 60, 60},
    };
    for (const TRSPixelFormat pf : {rs8g, rs24RGB, rs16g, rs48RGB, rs32RGB, rs8p}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(test::FormatName(pf)) + ", " + c.name);
            TRSBitmap s(13, 5, pf);
            if (pf == rs8p)
                for (int32_t i = 0; i < 256; ++i)
                    s.SetPalette(i, TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
            FillLevels(s, c.level, c.other, c.every);
            for (const int32_t t : {kBWThresholdAverage, kBWThresholdMaxEntropy}) {
                TRSBitmap d(13, 5, rs1g);
                TProgressRec p;
                ConvertToBWThreshold(s, d, t, p);
                EXPECT_EQ(CountWhite(d), t == kBWThresholdAverage ? c.whiteAverage : c.whiteEntropy)
                    << "threshold " << t;
            }
            // Fixed thresholds are taken as they are, also on a flat image.
            TRSBitmap d(13, 5, rs1g);
            TProgressRec p;
            ConvertToBWThreshold(s, d, 0, p);
            EXPECT_EQ(CountWhite(d), 65);
        }
    }
}

TEST(BWThreshold, FlatDarkImageSavedAsOneBitStaysBlack) {
    // The way a writer makes a 1-bit image of a colour bitmap: the format conversion with
    // the threshold method.
    InstallPixelFormatConversion();
    for (const uint8_t v : {uint8_t(30), uint8_t(220)}) {
        TRSBitmap b(40, 9, rs24RGB);
        b.Fill(static_cast<double>(TColor(v | (v << 8) | (v << 16))));
        ASSERT_EQ(b.DefaultDitherMethod(), TRSDitherMethod::rsThreshold);
        b.SetPixelFormat(rs1g);
        ASSERT_EQ(b.PixelFormat(), rs1g);
        EXPECT_EQ(CountWhite(b), v < 128 ? 0 : 40 * 9) << int(v);
    }
}

TEST(BWThreshold, OneBitSourceIsCopiedWhateverTheThreshold) {
    TRSBitmap s(11, 2, rs1g);
    s.SetPixels_rs1g(3, 0, true);
    s.SetPixels_rs1g(10, 1, true);
    for (int32_t t : {0, 128, 256, kBWThresholdAverage, kBWThresholdMaxEntropy}) {
        TRSBitmap d(11, 2, rs1g);
        TProgressRec p;
        ConvertToBWThreshold(s, d, t, p);
        EXPECT_EQ(CountWhite(d), 2);
        EXPECT_TRUE(d.GetPixels_rs1g(3, 0) && d.GetPixels_rs1g(10, 1));
    }
}

TEST(BWThreshold, MaximumEntropySplitsTwoClusters) {
    // Two populations at 40 and 200: the threshold falls between them.
    TRSBitmap b(64, 4, rs8g);
    std::mt19937 rng(3);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 64; ++x)
            b.SetPixels_rs8(x, y,
                            static_cast<uint8_t>((x < 32 ? 40 : 200) + static_cast<int>(rng() % 9) - 4));
    const int32_t t = ResolveBWThreshold(b, kBWThresholdMaxEntropy);
    EXPECT_GT(t, 44);
    EXPECT_LE(t, 196);
    TRSBitmap d(64, 4, rs1g);
    TProgressRec p;
    ConvertToBWThreshold(b, d, kBWThresholdMaxEntropy, p);
    EXPECT_EQ(CountWhite(d), 128);
    EXPECT_TRUE(d.GetPixels_rs1g(63, 0));
    EXPECT_FALSE(d.GetPixels_rs1g(0, 0));
    // A flat image has no level that qualifies: the code stays (the conversion then keeps
    // the image's level, see FlatAndNearlyFlatImagesKeepTheirLevel).
    TRSBitmap flat = Grey(8, 8, 77);
    EXPECT_EQ(ResolveBWThreshold(flat, kBWThresholdMaxEntropy), kBWThresholdMaxEntropy);
}

TEST(BWThreshold, WrongDestinationIsRefused) {
    TRSBitmap s = Grey(4, 4, 1);
    TRSBitmap wrongFormat(4, 4, rs8g), wrongSize(4, 5, rs1g);
    TProgressRec p;
    EXPECT_THROW(ConvertToBWThreshold(s, wrongFormat, 0, p), ERSException);
    EXPECT_THROW(ConvertToBWThreshold(s, wrongSize, 0, p), ERSException);
    EXPECT_THROW(ConvertToBWFloydSteinberg(s, wrongSize, p), ERSException);
}

TEST(BWThreshold, ProgressAndAbort) {
    TRSBitmap s = Grey(5, 10, 200);
    std::vector<int32_t> seen;
    bool abort = false;
    TProgressRec p;
    p.OnProgress = [&](TObject*, int32_t pc) {
        seen.push_back(pc);
        if (seen.size() == 3)
            abort = true;
    };
    p.Aborting = &abort;
    TRSBitmap d(5, 10, rs1g);
    ConvertToBWThreshold(s, d, 100, p);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], 9); // Trunc (1 * 100 / 10.5)
    EXPECT_EQ(seen[2], 28);
    EXPECT_TRUE(d.GetPixels_rs1g(0, 2));
    EXPECT_FALSE(d.GetPixels_rs1g(0, 3)); // stopped after the third row
}

TEST(BWThreshold, InPlaceReplacesTheImage) {
    TRSBitmap b(9, 3, rs24RGB);
    b.SetPixels_rs24RGB(8, 2, TRGB{255, 255, 255});
    b.SetAlpha(1, 1, 10);
    TProgressRec p;
    ConvertToBWThresholdInPlace(b, 128, p);
    EXPECT_EQ(b.PixelFormat(), rs1g);
    EXPECT_EQ(CountWhite(b), 1);
    EXPECT_TRUE(b.GetPixels_rs1g(8, 2));
    EXPECT_EQ(b.GetAlpha(1, 1), 10); // the alpha channel stays
}

TEST(BWOrdered, WhiteRuleAndMatrix) {
    TRSBitmap b(16, 8, rs24RGB);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            b.SetPixels_rs24RGB(x, y, x < 8 ? TRGB{128, 128, 128} : TRGB{255, 255, 250});
    TProgressRec p;
    ConvertToBWOrderedInPlace(b, p);
    ASSERT_EQ(b.PixelFormat(), rs1g);
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(b.GetPixels_rs1g(x, y), 32 > kBayer8[x][y]) << x << "," << y;
        // (r 250, g 255, b 255): not all at least 251, so its grey 253 div 4 = 63 counts;
        // only the cell holding 63 stays black.
        for (int32_t x = 8; x < 16; ++x)
            EXPECT_EQ(b.GetPixels_rs1g(x, y), kBayer8[x & 7][y] != 63);
    }
    TRSBitmap w(8, 8, rs24RGB);
    w.Fill(static_cast<double>(clWhite));
    ConvertToBWOrderedInPlace(w, p);
    EXPECT_EQ(CountWhite(w), 64); // v = 64 beats every cell

    TRSBitmap other = Grey(4, 4, 9);
    ConvertToBWOrderedInPlace(other, p);
    EXPECT_EQ(other.PixelFormat(), rs8g); // only rs24RGB is dithered here
}

TEST(BWFloydSteinberg, DensityFollowsTheGrey) {
    struct Case {
        uint8_t v;
        int32_t minWhite, maxWhite;
    } cases[] = {{0, 0, 0}, {255, 1024, 1024}, {128, 480, 544}, {64, 224, 288}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        TRSBitmap s = Grey(32, 32, c.v);
        TRSBitmap d(32, 32, rs1g);
        TProgressRec p;
        ConvertToBWFloydSteinberg(s, d, p);
        const int32_t n = CountWhite(d);
        EXPECT_GE(n, c.minWhite);
        EXPECT_LE(n, c.maxWhite);
    }
}

TEST(BWHistogram, PerFormatLevels) {
    std::array<int32_t, 256> h;
    TRSBitmap bw(10, 1, rs1g);
    bw.SetPixels_rs1g(2, 0, true);
    CalcGrayHistogram(bw, h);
    EXPECT_EQ(h[0], 9);
    EXPECT_EQ(h[1], 1);

    TRSBitmap g16(3, 1, rs16g);
    g16.SetPixels_rs16g(0, 0, 0x12FF);
    CalcGrayHistogram(g16, h);
    EXPECT_EQ(h[0x12], 1);
    EXPECT_EQ(h[0], 2);

    TRSBitmap f(3, 1, rs32f);
    f.SetPixels_rs32f(0, 0, 2.0f);
    f.SetPixels_rs32f(1, 0, -1.0f);
    f.SetPixels_rs32f(2, 0, 0.5f);
    CalcGrayHistogram(f, h);
    EXPECT_EQ(h[255], 1);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[127], 1);

    TRSBitmap empty;
    CalcGrayHistogram(empty, h);
    EXPECT_EQ(h[0], 0);
}

} // namespace rsbwconvert_test
} // namespace rs
