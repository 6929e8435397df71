// The per-format render workers: how each source pixel format turns into 24-bit colour, and
// how the display adjustments (channel offsets, contrast, black and white points, the
// adjustments mask and the colour map) and the render operation act on it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bitmap_test_util.h"
#include "rsblend.h"
#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::test;

namespace {

// Draws the whole of src 1:1 at (0, 0) of a fresh destination filled with kBack and returns
// it.
TRSBitmap Draw(TRSBitmap& src, int32_t T = 255, double Op = 1.0,
               TRSRenderOperation op = TRSRenderOperation::rslNormal, TRGB back = kBack) {
    TRSBitmap d;
    MakeDest(d, src.Width(), src.Height(), back);
    // Source and destination rectangles have the same size and rfNone is used, so pixel (x, y) of
    // the result comes from pixel (x, y) of src and the tests can compare by coordinate. T and Op
    // together give the blend weight, Trunc (min (T, 255) * Op); the defaults give 255.
    src.RenderToTRSBitmapEx(&d, 0, 0, src.Width(), src.Height(), 0, 0, src.Width(), src.Height(), true, T,
                            TResampleFilter::rfNone, op, Op);
    return d;
}

// The casts wrap instead of clamping, so v has to be within 0 .. 255 already.
TRGB Grey(int v) {
    return TRGB{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
}

// The 8-bit contrast and offset formula: ClampByte (((v + off - 128) * A) div 65536 + 128).
uint8_t Adj8(int v, int off, int contrast) {
    // Both branches give 1 at contrast 0. Contrast 10 gives 2, 3 gives 1.3, -4 gives 1 - 2 / 10 =
    // 0.8 and -100 gives 0, which turns every level into 128.
    const double k = contrast >= 0 ? contrast / 10.0 + 1 : 1 - std::sqrt(-static_cast<double>(contrast)) / 10;
    // The factor becomes a 16.16 fixed-point number with its fraction cut off: 0.8 * 65536 =
    // 52428.8 is used as 52428. Expected values have to go through the same cut to match exactly.
    const int64_t A = Trunc(k * 65536);
    // The offset is added before the scaling, so contrast multiplies it too. Integer division
    // rounds towards zero, not down: level 127 at contrast -4 gives -52428 / 65536 = 0 and so 128,
    // where a floor would give 127. The clamp comes last, so an intermediate value may leave 0 ..
    // 255.
    return ClampByte(static_cast<int32_t>((static_cast<int64_t>(v) + off - 128) * A / 65536 + 128));
}

} // namespace

// ---- accessors ----

TEST(RenderAdjust, ChannelOffsetAccessors) {
    TRSBitmap b;
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };
    EXPECT_FALSE(b.EnableChannelOffset());
    b.SetChannelOffset(5, 10); // stores nothing
    EXPECT_FALSE(b.EnableChannelOffset());
    // Valid channels are 0 .. 3; reading just outside either end gives 0 instead of failing.
    EXPECT_EQ(b.GetChannelOffset(-1), 0);
    EXPECT_EQ(b.GetChannelOffset(4), 0);
    b.SetChannelOffset(3, 7); // stored, not drawn, but counts for the flag
    EXPECT_TRUE(b.EnableChannelOffset());
    EXPECT_EQ(b.GetChannelOffset(3), 7);
    b.SetChannelOffset(3, 0);
    // The flag follows the stored offsets: with the last non-zero one back at 0 it is false again.
    EXPECT_FALSE(b.EnableChannelOffset());
    // Three setter calls, three notifications: the call with channel 5 is expected to notify as
    // well, although it stores nothing.
    EXPECT_EQ(changed, 3);
}

TEST(RenderAdjust, AdjustmentsMaskIsMadeOnceAndOwned) {
    TRSBitmap b;
    // The Opt accessor only looks: it returns null until AdjustmentsMask has been called, so
    // asking whether there is a mask does not create one.
    EXPECT_EQ(b.AdjustmentsMaskOpt(), nullptr);
    TRSMask* m = b.AdjustmentsMask();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->IsEmpty());
    // Repeated calls must return the same object, since callers keep the pointer while they edit
    // the mask. The bitmap owns it, so the test does not delete it.
    EXPECT_EQ(b.AdjustmentsMask(), m);
    EXPECT_EQ(b.AdjustmentsMaskOpt(), m);
}

// ---- rs24RGB adjustments ----

TEST(RenderAdjust, ContrastAndOffsetsFollowTheFixedPointFormula) {
    // The cases are identity, contrast alone in both directions, offsets alone, both together, and
    // the flat extreme. Offset 300 pushes every blue level past 255, so that channel tests the
    // upper clamp.
    struct C {
        int contrast, offR, offG, offB;
    } cases[] = {{0, 0, 0, 0},      {10, 0, 0, 0},  {-4, 0, 0, 0},
                 {0, 30, -40, 300}, {3, -10, 5, 0}, {-100, 0, 0, 0}};
    for (const C& c : cases) {
        TRSBitmap src;
        // One pixel per level: x, 255 - x and x ^ 0x55 each run through all 256 values, so every
        // channel sees every level, while the differing orders expose swapped channels.
        ASSERT_TRUE(src.Allocate(256, 1, TRSPixelFormat::rs24RGB));
        for (int32_t x = 0; x < 256; ++x)
            src.SetPixels_rs24RGB(
                x, 0,
                TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x), static_cast<uint8_t>(x ^ 0x55)});
        src.SetContrast(c.contrast);
        // Offset channels count red, green, blue as 0, 1, 2, whereas TRGB initialisers list blue
        // first; the expected value below therefore starts with offB.
        src.SetChannelOffset(0, c.offR);
        src.SetChannelOffset(1, c.offG);
        src.SetChannelOffset(2, c.offB);
        TRSBitmap d = Draw(src);
        for (int32_t x = 0; x < 256; ++x) {
            const TRGB s = src.GetPixels_rs24RGB(x, 0);
            const TRGB want{Adj8(s.b, c.offB, c.contrast), Adj8(s.g, c.offG, c.contrast),
                            Adj8(s.r, c.offR, c.contrast)};
            ASSERT_EQ(d.GetPixels_rs24RGB(x, 0), want) << c.contrast << " " << x;
        }
    }
    // Contrast 10 doubles the distance from 128.
    EXPECT_EQ(Adj8(100, 0, 10), 72);
    EXPECT_EQ(Adj8(150, 0, 10), 172);
}

TEST(RenderAdjust, BlackAndWhitePointsOn24Bit) {
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(4, 1, TRSPixelFormat::rs24RGB));
    const uint8_t vals[] = {40, 50, 100, 200};
    for (int32_t x = 0; x < 4; ++x)
        src.SetPixels_rs24RGB(x, 0, Grey(vals[x]));
    // The cut matters for level 100: (100 - 50) * 255 / 100 = 127.5 gives 127, whereas a black
    // point kept at 50.7 would give about 126.6 and so 126.
    src.SetBlackValue(50.7); // truncated to 50
    src.SetWhiteValue(150);
    TRSBitmap d = Draw(src);
    EXPECT_EQ(d.GetPixels_rs24RGB(0, 0), Grey(0));
    EXPECT_EQ(d.GetPixels_rs24RGB(1, 0), Grey(0));
    EXPECT_EQ(d.GetPixels_rs24RGB(2, 0), Grey(127));
    EXPECT_EQ(d.GetPixels_rs24RGB(3, 0), Grey(255));
}

TEST(RenderAdjust, BlackAboveWhiteSplitsAtTheBlackPoint) {
    // The clamp's lower bound wins: levels up to the black point render black, the rest white.
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(4, 1, TRSPixelFormat::rs8g));
    // 150 and 151 lie on either side of the split, so an off-by-one in the comparison shows up.
    const uint8_t vals[] = {20, 150, 151, 250};
    for (int32_t x = 0; x < 4; ++x)
        src.SetPixels_rs8(x, 0, vals[x]);
    src.SetBlackValue(150);
    src.SetWhiteValue(50);
    TRSBitmap d = Draw(src);
    EXPECT_EQ(d.GetPixels_rs24RGB(0, 0), Grey(0));
    EXPECT_EQ(d.GetPixels_rs24RGB(1, 0), Grey(0));
    EXPECT_EQ(d.GetPixels_rs24RGB(2, 0), Grey(255));
    EXPECT_EQ(d.GetPixels_rs24RGB(3, 0), Grey(255));
}

TEST(RenderAdjust, RenderOperationCombinesLikeBlendPixel) {
    // A fixed seed keeps the pixels the same from run to run, so a reported mismatch can be
    // reproduced.
    std::mt19937 rng(21);
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(64, 4, TRSPixelFormat::rs24RGB));
    FillRandom(src, rng);
    TRSBitmap back;
    ASSERT_TRUE(back.Allocate(64, 4, TRSPixelFormat::rs24RGB));
    FillRandom(back, rng);
    // Every fifth operation is taken as a sample, which means a newly added operation is not
    // necessarily covered here.
    for (int op = 0; op < TRSRenderOperationCount; op += 5) {
        const auto operation = static_cast<TRSRenderOperation>(op);
        for (const auto& [T, Op] : std::vector<std::pair<int32_t, double>>{{255, 1.0}, {150, 0.9}}) {
            // Each run starts from a new bitmap built from back, so no result leaks into the next
            // operation, and back stays available as the reference for the old destination pixels.
            TRSBitmap d(&back);
            src.RenderToTRSBitmapEx(&d, 0, 0, 64, 4, 0, 0, 64, 4, true, T, TResampleFilter::rfNone, operation,
                                    Op);
            // The two settings give weights 255 and Trunc (150 * 0.9) = 135, one for each branch
            // of the expected value below.
            const uint32_t w = static_cast<uint32_t>(Trunc(std::min(T, 255) * Op));
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 64; ++x) {
                    const TRGB s = src.GetPixels_rs24RGB(x, y), b0 = back.GetPixels_rs24RGB(x, y);
                    TRGB t = b0;
                    // BlendPixel reads the old destination from t and leaves the combined colour
                    // there, so t must start as b0. The weight is applied afterwards, between b0
                    // and that result.
                    BlendPixel(s, t, operation, y);
                    // Weight 255 has to bypass MixByWeight: the mix divides by 256 and can stop
                    // one step short, for example 250 over 0 gives 249.
                    const TRGB want = w == 255 ? t
                                               : TRGB{MixByWeight(b0.b, t.b, w), MixByWeight(b0.g, t.g, w),
                                                      MixByWeight(b0.r, t.r, w)};
                    ASSERT_EQ(d.GetPixels_rs24RGB(x, y), want) << op << " " << T << " " << x << "," << y;
                }
        }
    }
}

TEST(RenderAdjust, MaskLimitsTheAdjustmentsToSelectedSourcePixels) {
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(10, 10, TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            src.SetPixels_rs24RGB(x, y, Grey(100));
    src.SetContrast(10);
    TRSMask* m = src.AdjustmentsMask();
    m->AllocateBits(10, 10, 8, true);
    // The corners are inclusive: source columns and rows 2, 3 and 4 are selected.
    m->SetRectangle(2, 2, 4, 4, 255);
    // Drawn shifted and enlarged x2: the mask is looked up at the source pixel.
    TRSBitmap d;
    MakeDest(d, 20, 20);
    src.RenderToTRSBitmapEx(&d, 0, 0, 20, 20, 0, 0, 10, 10, true, 255, TResampleFilter::rfNone,
                            TRSRenderOperation::rslNormal, 1.0);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x) {
            // Halving maps a destination pixel back to its source pixel, so the selected area is 4
            // .. 9 in both directions. Inside it contrast 10 turns 100 into 72; outside it the
            // pixel is still drawn, just unadjusted.
            const bool in = x / 2 >= 2 && x / 2 <= 4 && y / 2 >= 2 && y / 2 <= 4;
            ASSERT_EQ(d.GetPixels_rs24RGB(x, y), Grey(in ? 72 : 100)) << x << "," << y;
        }
}

TEST(RenderAdjust, ColourMapReplacesFinishedPixelsByGreyLevel) {
    TRSArrayOfTRGB map(256);
    // Blue holds the index and red its complement, so all entries differ and a wrong lookup cannot
    // pass by chance.
    for (int i = 0; i < 256; ++i)
        map[i] = TRGB{static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i)};
    auto* st = GetGlobalSettings();
    const int32_t rc = st->RedToGrayCoef(), gc = st->GreenToGrayCoef(), bc = st->BlueToGrayCoef();
    // The coefficients are percentages and the division drops the fraction. Reading them from the
    // settings keeps the test independent of the configured weights; a grey level v maps to itself
    // when they add up to 100.
    auto grey = [&](TRGB p) { return (p.r * rc + p.g * gc + p.b * bc) / 100; };
    { // rs8g with both points 0: entry of RGBToGray (v, v, v).
        TRSBitmap g;
        ASSERT_TRUE(g.Allocate(256, 1, TRSPixelFormat::rs8g));
        for (int32_t x = 0; x < 256; ++x)
            g.SetPixels_rs8(x, 0, static_cast<uint8_t>(x));
        g.AssignColorMap(map);
        TRSBitmap d = Draw(g);
        for (int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(d.GetPixels_rs24RGB(x, 0), map[grey(Grey(x))]) << x;
    }
    { // rs24RGB blended with weight 128: map of the blended pixel; weight 0 leaves the pixel.
        TRSBitmap c;
        ASSERT_TRUE(c.Allocate(2, 1, TRSPixelFormat::rs24RGB));
        c.SetPixels_rs24RGB(0, 0, TRGB{200, 100, 50});
        c.SetPixels_rs24RGB(1, 0, TRGB{200, 100, 50});
        // Only pixel 1 gets alpha 0; pixel 0 still has to blend with the full 128 passed to Draw.
        c.SetAlpha(1, 0, 0);
        c.AssignColorMap(map);
        TRSBitmap d = Draw(c, 128);
        const TRGB mixed{MixByWeight(kBack.b, 200, 128), MixByWeight(kBack.g, 100, 128),
                         MixByWeight(kBack.r, 50, 128)};
        // The map is applied after blending: its index is the grey level of the mixed colour, not
        // that of the source pixel.
        EXPECT_EQ(d.GetPixels_rs24RGB(0, 0), map[grey(mixed)]);
        // A pixel of weight 0 must skip the map as well, otherwise the untouched background would
        // be recoloured.
        EXPECT_EQ(d.GetPixels_rs24RGB(1, 0), kBack);
    }
}

// ---- per-format colour ----

TEST(RenderFormats, GreyFormatsAndBlackWhitePoints) {
    { // rs8g with points 50 .. 150
        TRSBitmap g;
        ASSERT_TRUE(g.Allocate(5, 1, TRSPixelFormat::rs8g));
        const uint8_t v[] = {0, 50, 100, 150, 220};
        for (int32_t x = 0; x < 5; ++x)
            g.SetPixels_rs8(x, 0, v[x]);
        TRSBitmap plain = Draw(g);
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(plain.GetPixels_rs24RGB(x, 0), Grey(v[x]));
        g.SetBlackValue(50);
        g.SetWhiteValue(150);
        TRSBitmap d = Draw(g);
        // Levels at or beyond a point saturate, and the middle one is cut: (100 - 50) * 255 / 100
        // = 127.5 gives 127.
        const int want[] = {0, 0, 127, 255, 255};
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(d.GetPixels_rs24RGB(x, 0), Grey(want[x])) << x;
    }
    { // rs16g: the high byte; with points in 16-bit units the stretch
        TRSBitmap g;
        ASSERT_TRUE(g.Allocate(3, 1, TRSPixelFormat::rs16g));
        g.SetPixels_rs16g(0, 0, 0x1234);
        g.SetPixels_rs16g(1, 0, 1000);
        g.SetPixels_rs16g(2, 0, 3000);
        TRSBitmap d = Draw(g);
        EXPECT_EQ(d.GetPixels_rs24RGB(0, 0), Grey(0x12));
        g.SetBlackValue(1000);
        g.SetWhiteValue(5000);
        TRSBitmap e = Draw(g);
        EXPECT_EQ(e.GetPixels_rs24RGB(1, 0), Grey(0));
        // (3000 - 1000) * 255 / 4000 = 127.5, cut to 127. The points are in the source's own
        // units, and the reduction to 8 bits comes with the stretch.
        EXPECT_EQ(e.GetPixels_rs24RGB(2, 0), Grey(127));
    }
    { // rs32f
        TRSBitmap f;
        ASSERT_TRUE(f.Allocate(5, 1, TRSPixelFormat::rs32f));
        // The values cover above range, below range, the middle, NaN and the exact upper end. NaN
        // needs its own entry because it compares false with both limits; it has to come out as 0.
        const float v[] = {1.5f, -0.2f, 0.5f, std::nanf(""), 1.0f};
        for (int32_t x = 0; x < 5; ++x)
            f.SetPixels_rs32f(x, 0, v[x]);
        TRSBitmap d = Draw(f);
        const int want[] = {255, 0, 127, 0, 255};
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(d.GetPixels_rs24RGB(x, 0), Grey(want[x])) << x;
        f.SetBlackValue(0.25);
        f.SetWhiteValue(0.75);
        TRSBitmap e = Draw(f);
        EXPECT_EQ(e.GetPixels_rs24RGB(2, 0), Grey(127)); // (0.5 - 0.25) / 0.5 * 255
        EXPECT_EQ(e.GetPixels_rs24RGB(1, 0), Grey(0));
        EXPECT_EQ(e.GetPixels_rs24RGB(0, 0), Grey(255));
    }
}

TEST(RenderFormats, ColourFormats) {
    { // rs32RGB: the fourth byte is not alpha
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(1, 1, TRSPixelFormat::rs32RGB));
        // With the fourth byte at 0, treating it as alpha would leave the background showing.
        b.SetPixels_rs32RGB(0, 0, TRGBA{10, 20, 30, 0});
        EXPECT_EQ(Draw(b).GetPixels_rs24RGB(0, 0), (TRGB{10, 20, 30}));
    }
    { // rs48RGB: high bytes; contrast on 16 bits
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(1, 1, TRSPixelFormat::rs48RGB));
        TRGB48 p;
        p.r = 0xABCD;
        p.g = 0x0102;
        p.b = 0x8000 + 1000;
        b.SetPixels_rs48RGB(0, 0, p);
        EXPECT_EQ(Draw(b).GetPixels_rs24RGB(0, 0), (TRGB{0x83, 0x01, 0xAB}));
        b.SetContrast(10); // k = 2: floor ((Trunc ((v - 32768) * 2) + 32768) / 256)
        // The blue sample 33768 becomes 2000 + 32768 = 34768, and 34768 / 256 gives 135. Reducing
        // to 8 bits first would give (131 - 128) * 2 + 128 = 134, so this line proves the contrast
        // works on the full sample.
        EXPECT_EQ(Draw(b).GetPixels_rs24RGB(0, 0).b, static_cast<uint8_t>((2000 + 32768) / 256));
        // Green is 258: (258 - 32768) * 2 + 32768 is negative and must clamp to 0 rather than
        // wrap.
        EXPECT_EQ(Draw(b).GetPixels_rs24RGB(0, 0).g, 0);
    }
    { // rs1g: most significant bit first
        TRSBitmap b;
        // Nine pixels need a second byte, so pixel 8 tests the step to the next byte as well as
        // the bit order. Pixel 1 is never set; the test counts on it reading as 0 after Allocate.
        ASSERT_TRUE(b.Allocate(9, 1, TRSPixelFormat::rs1g));
        b.SetPixels_rs1g(0, 0, true);
        b.SetPixels_rs1g(8, 0, true);
        TRSBitmap d = Draw(b);
        EXPECT_EQ(d.GetPixels_rs24RGB(0, 0), Grey(255));
        EXPECT_EQ(d.GetPixels_rs24RGB(1, 0), Grey(0));
        EXPECT_EQ(d.GetPixels_rs24RGB(8, 0), Grey(255));
    }
    { // rs8p: the palette entry of the index
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(2, 1, TRSPixelFormat::rs8p));
        b.SetPalette(3, TRGB{1, 2, 3});
        b.SetPixels_rs8(1, 0, 3);
        EXPECT_EQ(Draw(b).GetPixels_rs24RGB(1, 0), (TRGB{1, 2, 3}));
    }
    { // rsCIELab through CIELabToRGB
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(1, 1, TRSPixelFormat::rsCIELab));
        TCIELab lab{};
        lab.l = 60;
        lab.a = 20;
        lab.b = -30;
        b.SetPixels_rsCIELab(0, 0, lab);
        TRGB want;
        // The expected colour comes from the library's own converter, so this checks that the
        // worker passes the pixel through it, not that the conversion itself is accurate.
        CIELabToRGB(want, lab);
        EXPECT_EQ(Draw(b).GetPixels_rs24RGB(0, 0), want);
    }
}

TEST(RenderFormats, CmykConvertsRowsAndBlendsByWeight) {
    auto* st = GetGlobalSettings();
    const bool old = st->ApplyColorProfileOnRendering();
    // The settings object is global. Profiles are switched off so that plain CMYKToRGB gives the
    // expected colour, and the old value is put back at the end for the tests that run later.
    st->SetApplyColorProfileOnRendering(false);
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(3, 1, TRSPixelFormat::rsCMYK));
    const uint32_t px[] = {0xFF102030u, 0x80FFFFFFu, 0x00000000u};
    for (int32_t x = 0; x < 3; ++x)
        std::memcpy(static_cast<uint8_t*>(b.GetScanLine(0)) + 4 * x, &px[x], 4);
    TRSBitmap d = Draw(b);
    TRSBitmap e = Draw(b, 128);
    for (int32_t x = 0; x < 3; ++x) {
        TRGB want;
        // px was copied into the row byte for byte, so passing the same 32-bit value here uses the
        // same channel order as the renderer reads.
        CMYKToRGB(px[x], want);
        EXPECT_EQ(d.GetPixels_rs24RGB(x, 0), want) << x;
        const TRGB mixed{MixByWeight(kBack.b, want.b, 128), MixByWeight(kBack.g, want.g, 128),
                         MixByWeight(kBack.r, want.r, 128)};
        EXPECT_EQ(e.GetPixels_rs24RGB(x, 0), mixed) << x;
    }
    st->SetApplyColorProfileOnRendering(old);
}

TEST(RenderFormats, WeightZeroAndFullWeight) {
    TRSBitmap g;
    ASSERT_TRUE(g.Allocate(2, 1, TRSPixelFormat::rs8g));
    g.SetPixels_rs8(0, 0, 250);
    g.SetPixels_rs8(1, 0, 0);
    // Weight 0 must leave the destination exactly as it was.
    EXPECT_EQ(Draw(g, 0).GetPixels_rs24RGB(0, 0), kBack);
    // Weight 255 moves each channel to within one step of the source.
    TRSBitmap d = Draw(g, 254, 1.0, TRSRenderOperation::rslNormal, Grey(0));
    EXPECT_EQ(d.GetPixels_rs24RGB(0, 0), Grey(0 + (250 * 254) / 256));
    // 255 * 0.9999 = 254.97 is cut to 254, so an opacity just below 1 already leaves the
    // full-weight case. The result is 250 * 254 / 256 = 248.04, hence 248.
    TRSBitmap f = Draw(g, 255, 0.9999, TRSRenderOperation::rslNormal, Grey(0)); // weight 254
    EXPECT_EQ(f.GetPixels_rs24RGB(0, 0), Grey(248));
    g.SetAlpha(0, 0, 255);
    g.SetAlpha(1, 0, 255);
    // Clearing the full flag makes the renderer use the alpha values even though both are 255. The
    // pixel then goes through the mix, 250 * 255 / 256 = 249.02, hence 249, where a draw without
    // alpha copies 250.
    g.AlphaChannel()->SetFull(false);
    TRSBitmap h = Draw(g, 255, 1.0, TRSRenderOperation::rslNormal, Grey(0)); // alpha used, weight 255
    EXPECT_EQ(h.GetPixels_rs24RGB(0, 0), Grey(249));
    TRSBitmap k = Draw(g, 255, 1.0, TRSRenderOperation::rslNormal, Grey(255));
    // From 255 to 0 the change is -255 * 255 / 256 = -254.004, floored to -255, so the result is
    // exactly 0.
    EXPECT_EQ(k.GetPixels_rs24RGB(1, 0), Grey(0)); // downwards the floor reaches the source
}

// Every alpha weight against source and destination levels from 0 to 255 in both
// directions, on rs24RGB drawn 1:1 and stretched: each channel is MixByWeight of the two.
TEST(RenderFormats, AlphaWeightsMixEveryLevelPair) {
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(256, 64, TRSPixelFormat::rs24RGB));
    TRSBitmap* a = src.AlphaChannel();
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 256; ++x) {
            // The column is the alpha weight and the row sets the level. Blue rises in steps of 4
            // while green falls, so each weight meets changes in both directions; red mixes the
            // two coordinates to vary further.
            src.SetPixels_rs24RGB(x, y,
                                  TRGB{static_cast<uint8_t>(y * 4), static_cast<uint8_t>(255 - y * 4),
                                       static_cast<uint8_t>((x * 7 + y) & 255)});
            a->SetPixels_rs8(x, y, static_cast<uint8_t>(x));
        }
    a->SetFull(false);
    // Backgrounds 0 and 255 make the mix run only upwards or only downwards, while the other two
    // give each channel a different starting level.
    for (const TRGB back : {kBack, Grey(0), Grey(255), TRGB{17, 200, 99}}) {
        SCOPED_TRACE(testing::Message() << int(back.r) << "," << int(back.g) << "," << int(back.b));
        TRSBitmap d = Draw(src, 255, 1.0, TRSRenderOperation::rslNormal, back);
        TRSBitmap e; // stretched to twice the width: columns through the table
        MakeDest(e, 512, 64, back);
        src.RenderToTRSBitmapEx(&e, 0, 0, 512, 64, 0, 0, 256, 64, true, 255, TResampleFilter::rfNone,
                                TRSRenderOperation::rslNormal, 1.0);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 256; ++x) {
                const TRGB t = src.GetPixels_rs24RGB(x, y);
                // Column 255 also goes through MixByWeight, because an alpha channel in use rules
                // out the plain copy.
                const TRGB want{MixByWeight(back.b, t.b, x), MixByWeight(back.g, t.g, x),
                                MixByWeight(back.r, t.r, x)};
                ASSERT_EQ(d.GetPixels_rs24RGB(x, y), want) << x << "," << y;
                // Source column x fills destination columns 2x and 2x + 1; checking the right-hand
                // one shows that the repeated column gets the same colour and the same alpha.
                ASSERT_EQ(e.GetPixels_rs24RGB(2 * x + 1, y), want) << x << "," << y;
            }
    }
}

TEST(RenderAdjust, MaskOnGreyAndDeepFormats) {
    // Black/white points 0 .. 128 (doubling) or contrast 10, selected only in the left half.
    struct C {
        TRSPixelFormat pf;
        int inside, outside; // expected grey (or red) level left and right
    } cases[] = {{TRSPixelFormat::rs8g, 200, 100},
                 {TRSPixelFormat::rs16g, 200, 100},
                 {TRSPixelFormat::rs48RGB, 72, 100}};
    for (const C& c : cases) {
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(4, 1, c.pf));
        for (int32_t x = 0; x < 4; ++x) {
            if (c.pf == TRSPixelFormat::rs8g)
                b.SetPixels_rs8(x, 0, 100);
            if (c.pf == TRSPixelFormat::rs16g)
                b.SetPixels_rs16g(x, 0, 100 * 256);
            if (c.pf == TRSPixelFormat::rs48RGB) {
                TRGB48 p;
                p.r = p.g = p.b = 100 * 256;
                b.SetPixels_rs48RGB(x, 0, p);
            }
        }
        // White point 127.5 takes 100 to 100 * 255 / 127.5 = 200, and in 16-bit units 25600 * 255
        // / 32640 is 200 too. For rs48RGB contrast 10 gives (25600 - 32768) * 2 + 32768 = 18432,
        // whose high byte is 72.
        if (c.pf == TRSPixelFormat::rs48RGB)
            b.SetContrast(10);
        else
            b.SetWhiteValue(c.pf == TRSPixelFormat::rs8g ? 127.5 : 127.5 * 256);
        b.AdjustmentsMask()->AllocateBits(4, 1, 1, true);
        // Inclusive corners select columns 0 and 1; pixels 0 and 3 are checked, one on each side
        // of the edge.
        b.AdjustmentsMask()->SetRectangle(0, 0, 1, 0, 255);
        TRSBitmap d = Draw(b);
        EXPECT_EQ(d.GetPixels_rs24RGB(0, 0).r, c.inside) << FormatName(c.pf);
        EXPECT_EQ(d.GetPixels_rs24RGB(3, 0).r, c.outside) << FormatName(c.pf);
    }
}

TEST(RenderAdjust, VirtualPixelSourceIsAdjustedAndCombined) {
    TRSBitmap v;
    // The callback supplies each pixel through p, which has to be written as a TRGB because the
    // format set below is rs24RGB. Blue follows x and red follows y, so swapped coordinates would
    // be noticed.
    v.OnRenderVirtualPixel = [](TObject*, int32_t x, int32_t y, void* p) {
        *static_cast<TRGB*>(p) = TRGB{static_cast<uint8_t>(100 + x), 100, static_cast<uint8_t>(100 + y)};
    };
    // Format, bit count and size are set one by one in place of Allocate, since the pixels come
    // from the callback and not from stored rows.
    v.SetPixelFormat(TRSPixelFormat::rs24RGB);
    v.SetBitCount(24);
    v.SetWidth(6);
    v.SetHeight(3);
    v.SetContrast(10);
    v.SetChannelOffset(1, 4);
    TRSBitmap d = Draw(v, 255, 1.0, TRSRenderOperation::rslNormal);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(d.GetPixels_rs24RGB(x, y),
                      (TRGB{Adj8(100 + x, 0, 10), Adj8(100, 4, 10), Adj8(100 + y, 0, 10)}))
                << x << "," << y;
    // Blended with a weight: the adjusted pixel mixed into the background.
    TRSBitmap e = Draw(v, 100, 1.0, TRSRenderOperation::rslNormal);
    // At (0, 0) blue and red become 72, and green, with its offset of 4, becomes (104 - 128) * 2 +
    // 128 = 80. Adjustment comes before the mix, so these are the values blended at weight 100.
    const TRGB t{Adj8(100, 0, 10), Adj8(100, 4, 10), Adj8(100, 0, 10)};
    EXPECT_EQ(e.GetPixels_rs24RGB(0, 0), (TRGB{MixByWeight(kBack.b, t.b, 100), MixByWeight(kBack.g, t.g, 100),
                                               MixByWeight(kBack.r, t.r, 100)}));
}
