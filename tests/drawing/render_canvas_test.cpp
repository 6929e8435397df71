// Rendering a TRSBitmap onto class-library bitmaps and canvases.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics.h"
#include "rsmath.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

namespace rs {
namespace render_canvas_test {

// Reads three bytes per pixel, so it is meant for 24-bit bitmaps only. The bytes lie in the order
// b, g, r, which is also the member order of TRGB, as FillBitmap's writes show.
TRGB At(TBitmap& b, int32_t x, int32_t y) {
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return TRGB{p[0], p[1], p[2]};
}

void FillBitmap(TBitmap& b, TRGB c) {
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) {
            uint8_t* p = b.ScanLine(y) + 3 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
}

void Random24(TRSBitmap& b, int32_t w, int32_t h, uint32_t seed) {
    ASSERT_TRUE(b.Allocate(w, h, TRSPixelFormat::rs24RGB));
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_rs24RGB(
                x, y,
                TRGB{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())});
}

// The same area as an rs24RGB bitmap.
void CopyOut(TBitmap& b, TRSBitmap& r) {
    // Copies pixel by pixel, so the row strides of the two classes need not agree.
    ASSERT_TRUE(r.Allocate(b.Width(), b.Height(), TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            r.SetPixels_rs24RGB(x, y, At(b, x, y));
}

// Three different channel values, so that an exchanged channel cannot go unnoticed.
const TRGB kBack{200, 150, 100};

TEST(RenderCanvas, TBitmapRenderEqualsRenderingIntoRs24RGB) {
    TRSBitmap src;
    Random24(src, 40, 30, 1);
    // Gives one pixel in each column an alpha from 0 to 39 * 6 = 234; after column 29 the row
    // starts again at 0.
    for (int32_t x = 0; x < 40; ++x)
        src.SetAlpha(x, x % 30, static_cast<uint8_t>(x * 6));
    TBitmap dst(50, 35);
    FillBitmap(dst, kBack);
    TRSBitmap ref;
    // The reference has to be taken before anything is rendered, so that both renderings blend
    // over the same background.
    CopyOut(dst, ref);
    // Stretches 40 columns to 60 and shrinks 30 rows to 25. The target starts at -3 and ends at
    // column 57 of a 50-pixel bitmap, so it is cut on both sides.
    src.RenderToTBitmap(&dst, nullptr, nullptr, nullptr, -3, 2, 60, 25, 0, 0, 40, 30, true, false, 200,
                        TResampleFilter::rfNone, true, TRSRenderOperation::rslNormal, 0.8);
    src.RenderToTRSBitmap(&ref, nullptr, nullptr, nullptr, -3, 2, 60, 25, 0, 0, 40, 30, true, false, 200,
                          TResampleFilter::rfNone, true, TRSRenderOperation::rslNormal, 0.8);
    for (int32_t y = 0; y < 35; ++y)
        for (int32_t x = 0; x < 50; ++x)
            ASSERT_EQ(At(dst, x, y), ref.GetPixels_rs24RGB(x, y)) << x << "," << y;

    // A 32-bit destination is refused with an exception, not converted.
    TBitmap wide(5, 5, TPixelFormat::pf32bit);
    EXPECT_THROW(src.RenderToTBitmapEx(&wide, 0, 0, 5, 5, 0, 0, 5, 5, 255, TResampleFilter::rfNone,
                                       TRSRenderOperation::rslNormal, 1.0),
                 ERSException);
}

TEST(RenderCanvas, WithAlphaBlendsOverTheCanvasArea) {
    TRSBitmap src;
    Random24(src, 20, 20, 2);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            src.SetAlpha(x, y, static_cast<uint8_t>(x * 12));
    // Larger than the 20 x 20 image on every side of its place at (7, 9). The comparison below
    // runs over all of it, so writes outside the image's area are caught too.
    TBitmap target(40, 40);
    FillBitmap(target, kBack);
    TRSBitmap ref;
    CopyOut(target, ref);
    src.DrawToCanvasWithAlpha(target.Canvas(), 7, 9, 255, 1.0);
    src.DrawToTRSBitmap(&ref, 7, 9);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            ASSERT_EQ(At(target, x, y), ref.GetPixels_rs24RGB(x, y)) << x << "," << y;
}

TEST(RenderCanvas, UnscaledPaintIsTheImage) {
    TRSBitmap src;
    Random24(src, 33, 17, 3);
    TBitmap target(40, 20);
    FillBitmap(target, kBack);
    src.DrawToCanvas(target.Canvas(), 2, 1);
    for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 33; ++x)
            ASSERT_EQ(At(target, x + 2, y + 1), src.GetPixels_rs24RGB(x, y)) << x << "," << y;
    EXPECT_EQ(At(target, 0, 0), kBack);
    // The image covers columns 2 to 34 and rows 1 to 17, so (35, 18) is the first pixel past its
    // far corner.
    EXPECT_EQ(At(target, 35, 18), kBack);
}

TEST(RenderCanvas, MaintainAspectRatioCentresTheImage) {
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(200, 100, TRSPixelFormat::rs24RGB));
    src.Fill(static_cast<double>(0x0000FF)); // red
    TBitmap target(100, 100);
    FillBitmap(target, kBack);
    // The 200 x 100 image fits at half size, 100 x 50, which leaves (100 - 50) / 2 = 25 rows above
    // and below: red covers rows 25 to 74.
    src.RenderToCanvas(target.Canvas(), TRect(0, 0, 100, 100), TResampleFilter::rfNone, 0, 0xFFFFFF, true);
    EXPECT_EQ(At(target, 50, 10), kBack);
    EXPECT_EQ(At(target, 50, 24), kBack);
    EXPECT_EQ(At(target, 50, 25), (TRGB{0, 0, 255}));
    EXPECT_EQ(At(target, 50, 74), (TRGB{0, 0, 255}));
    EXPECT_EQ(At(target, 50, 75), kBack);
}

TEST(RenderCanvas, PartialAlphaIsMergedOverTheBackgroundOnACopy) {
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(4, 4, TRSPixelFormat::rs24RGB));
    src.Fill(static_cast<double>(0x204060));
    src.AlphaChannel()->Fill(100.0);
    src.AlphaChannel()->SetFull(false);
    // The hash is compared after rendering, since the merging with the background must not touch
    // the source.
    const std::string before = src.GetHash(CALG_SHA1);
    TBitmap target(4, 4);
    FillBitmap(target, kBack);
    src.RenderToCanvas(target.Canvas(), 0, 0, 4, 4, TResampleFilter::rfNone, 0, 0x000000, false);
    EXPECT_EQ(src.GetHash(CALG_SHA1), before); // the image keeps its pixels
    EXPECT_TRUE(src.HasAlphaChannel());
    // With background 0, alpha 100 turns 0x20 = 32 into floor(3200 / 256) = 12, 64 into 25 and 96
    // into 37. The divisor is 256, not 255, and the target's old colour kBack plays no part.
    auto mix = [](int c, int bg) { return static_cast<uint8_t>(bg + FloorDiv((c - bg) * 100, 256)); };
    EXPECT_EQ(At(target, 1, 1), (TRGB{mix(0x20, 0), mix(0x40, 0), mix(0x60, 0)}));
}

TEST(RenderCanvas, FilteredPaintWithGammaAndBands) {
    TRSBitmap src;
    ASSERT_TRUE(src.Allocate(30, 30, TRSPixelFormat::rs24RGB));
    src.Fill(static_cast<double>(0x808080)); // grey 128
    TBitmap target(20, 20);
    FillBitmap(target, kBack);
    // The source is one even grey, so the filter cannot change it and the difference from 128 to
    // 181 comes from the gamma of 2 alone.
    src.RenderToCanvas(target.Canvas(), 0, 0, 15, 15, TResampleFilter::rfTriangle, 2.0, 0xFFFFFF, false);
    EXPECT_EQ(At(target, 7, 7), (TRGB{181, 181, 181})); // Round (sqrt (128 / 255) * 255)
    EXPECT_EQ(At(target, 16, 16), kBack);

    // One row per band gives the same picture.
    TRSBitmap ramp;
    // Random pixels, because on an even picture a seam between two bands could not be seen.
    Random24(ramp, 50, 40, 4);
    TBitmap a(30, 30), b(30, 30);
    FillBitmap(a, kBack);
    FillBitmap(b, kBack);
    ramp.RenderToCanvas(a.Canvas(), 1, 1, 25, 20, TResampleFilter::rfTriangle, 0, 0xFFFFFF, false);
    // Changed between two otherwise equal renderings of one source, so a difference can only come
    // from the division into bands.
    ramp.SetMinFileSize(1);
    ramp.RenderToCanvas(b.Canvas(), 1, 1, 25, 20, TResampleFilter::rfTriangle, 0, 0xFFFFFF, false);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 30; ++x)
            ASSERT_EQ(At(a, x, y), At(b, x, y)) << x << "," << y;
}

} // namespace render_canvas_test
} // namespace rs
