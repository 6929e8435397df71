// Rendering a rectangle of a bitmap into an rs24RGB bitmap: plain copies, nearest-neighbour
// scaling, clipping against both bitmaps, update rectangles, caller tables, transparency,
// opacity and alpha weights, row bands, failures, and StretchRectTo.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "bitmap_test_util.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsresample.h"
#include "rsresamplefast.h"
#include "rssettings.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::test;

namespace {

// Pixel (x, y) of a coordinate image: red = x, green = y, blue = (x * 7 + y * 13) & 255.
TRGB Coord(int32_t x, int32_t y) {
    // The initializer runs blue, green, red, so Coord(19, 9) is {250, 9, 19}: 19 * 7 + 9 * 13 =
    // 250. Red and green name the source column and row without ambiguity as long as both stay
    // below 256; a larger test image would wrap and could hide a wrong position.
    return TRGB{static_cast<uint8_t>((x * 7 + y * 13) & 255), static_cast<uint8_t>(y & 255),
                static_cast<uint8_t>(x & 255)};
}

// ASSERT_TRUE returns from the function it stands in, so the helper must return void, and a failed
// allocation is recorded while the calling test runs on.
void MakeCoordImage(TRSBitmap& b, int32_t w, int32_t h) {
    ASSERT_TRUE(b.Allocate(w, h, TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            b.SetPixels_rs24RGB(x, y, Coord(x, y));
}

// The generator is started afresh from the seed. Tests that draw more than once rely on this: the
// same size and seed must give the same background again, or their pictures could not be compared.
void MakeRandom24(TRSBitmap& b, int32_t w, int32_t h, uint32_t seed) {
    ASSERT_TRUE(b.Allocate(w, h, TRSPixelFormat::rs24RGB));
    std::mt19937 rng(seed);
    FillRandom(b, rng);
}

// Pixels are listed row by row, so (x, y) sits at index y * Width + x. Tests that index a saved
// list must use the width of the bitmap it was taken from, such as before[y * 80 + x] for an 80
// column one.
std::vector<TRGB> Pixels(TRSBitmap& b) {
    std::vector<TRGB> v;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            v.push_back(b.GetPixels_rs24RGB(x, y));
    return v;
}

// Sets the band settings for a scope.
struct BandScope {
    int32_t oldMax, oldMin;
    // The old values are read before the new ones are set. The settings object is global, so the
    // change reaches whatever reads it while the scope lives, not just the bitmap under test.
    BandScope(int32_t MaxThreads, int64_t MinSize) {
        auto* s = GetGlobalSettings();
        oldMax = s->ImageProcMaxThreads();
        oldMin = static_cast<int32_t>(s->ImageProcThreadsMinSize());
        s->SetImageProcMaxThreads(MaxThreads);
        s->SetImageProcThreadsMinSize(MinSize);
    }
    // Restoring in the destructor also covers an early return from a failed ASSERT and an
    // exception, so later tests don't inherit the band settings.
    ~BandScope() {
        auto* s = GetGlobalSettings();
        s->SetImageProcMaxThreads(oldMax);
        s->SetImageProcThreadsMinSize(oldMin);
    }
};

// Takes the destination rectangle first, then the source rectangle. The order of the weights
// differs from the call below: here T and Op come before alpha, there alpha precedes T and Op is
// last. The filter is fixed to rfNone, so tests of filtered scaling call the renderer directly.
void Render(TRSBitmap& src, TRSBitmap& dst, int32_t xd, int32_t yd, int32_t dxd, int32_t dyd, int32_t xs,
            int32_t ys, int32_t dxs, int32_t dys, int32_t T = 255, double Op = 1.0, bool alpha = true,
            TRSRenderOperation op = TRSRenderOperation::rslNormal) {
    src.RenderToTRSBitmapEx(&dst, xd, yd, dxd, dyd, xs, ys, dxs, dys, alpha, T, TResampleFilter::rfNone, op,
                            Op);
}

} // namespace

// ---- plain copy ----

TEST(RenderCopy, Unscaled24IsByteEqualToCopy) {
    TRSBitmap src, dst;
    MakeRandom24(src, 97, 61, 1);
    MakeRandom24(dst, 80, 70, 2);
    const auto before = Pixels(dst);
    Render(src, dst, 5, 7, 40, 30, 9, 11, 40, 30);
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            // The destination box covers columns 5 to 44 and rows 7 to 36. Its corners (5, 7) and
            // (44, 36) come from source (9, 11) and (48, 40), inside the 97 x 61 source, so
            // nothing is clipped here.
            const bool in = x >= 5 && x < 45 && y >= 7 && y < 37;
            const TRGB want = in ? src.GetPixels_rs24RGB(x - 5 + 9, y - 7 + 11) : before[y * 80 + x];
            ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), want) << x << "," << y;
        }
}

TEST(RenderCopy, FileStoredSourceAndDestinationCopyAlike) {
    TRSBitmap src, dst, ref;
    MakeBitmap(src, 50, 40, TRSPixelFormat::rs24RGB, true);
    std::mt19937 rng(3);
    FillRandom(src, rng);
    MakeBitmap(dst, 50, 40, TRSPixelFormat::rs24RGB, true);
    // The reference is made by MakeDest instead, so the same source is copied into two differently
    // made destinations and both must read back as the source.
    MakeDest(ref, 50, 40, TRGB{});
    Render(src, dst, 0, 0, 50, 40, 0, 0, 50, 40);
    Render(src, ref, 0, 0, 50, 40, 0, 0, 50, 40);
    EXPECT_EQ(Pixels(dst), Pixels(src));
    EXPECT_EQ(Pixels(ref), Pixels(src));
    // A render that narrowed the source's access and did not put it back would fail here.
    EXPECT_EQ(src.Access(), (TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite}));
}

TEST(RenderCopy, DrawingOntoItselfReadsTheOriginal) {
    TRSBitmap b;
    MakeCoordImage(b, 40, 40);
    // The original must be copied before the draw. Source and destination overlap, shifted by (3,
    // 2): a plain top-down copy would write row 2 from row 0 and then read that changed row 2 when
    // it fills row 4.
    TRSBitmap orig(&b);
    Render(b, b, 3, 2, 30, 30, 0, 0, 30, 30);
    for (int32_t y = 2; y < 32; ++y)
        for (int32_t x = 3; x < 33; ++x)
            ASSERT_EQ(b.GetPixels_rs24RGB(x, y), orig.GetPixels_rs24RGB(x - 3, y - 2));
}

// ---- nearest-neighbour scaling ----

struct ScaleCase {
    // Source size, then the destination rectangle, then the source rectangle, in the argument
    // order of Render.
    int32_t sw, sh, xd, yd, dxd, dyd, xs, ys, dxs, dys;
};

class RenderScale : public ::testing::TestWithParam<ScaleCase> {};

// Each destination pixel of the rectangle is the source pixel
// (Trunc ((x - xDst) * dxSrc / dxDst + xSrc), Trunc ((y - yDst) * dySrc / dyDst + ySrc)).
TEST_P(RenderScale, NearestEqualsFormula) {
    const ScaleCase c = GetParam();
    TRSBitmap src, dst;
    MakeCoordImage(src, c.sw, c.sh);
    // The destination is made three columns and two rows larger than the far corner of the
    // rectangle, so an overrun lands on background pixels that are checked. The third case gives 1
    // + 17 + 3 = 21 columns and 3 + 29 + 2 = 34 rows.
    MakeDest(dst, c.xd + c.dxd + 3, c.yd + c.dyd + 2);
    Render(src, dst, c.xd, c.yd, c.dxd, c.dyd, c.xs, c.ys, c.dxs, c.dys);
    // The ratio is source over destination. 20 columns drawn into 50 give 0.4, so the last one, 49
    // columns in, reads Trunc(19.6) = 19; 99 into 33 give 3, and the last reads 96.
    const double rx = static_cast<double>(c.dxs) / c.dxd, ry = static_cast<double>(c.dys) / c.dyd;
    for (int32_t y = 0; y < dst.Height(); ++y)
        for (int32_t x = 0; x < dst.Width(); ++x) {
            TRGB want = kBack;
            if (x >= c.xd && x < c.xd + c.dxd && y >= c.yd && y < c.yd + c.dyd)
                want = Coord(static_cast<int32_t>(Trunc((x - c.xd) * rx + c.xs)),
                             static_cast<int32_t>(Trunc((y - c.yd) * ry + c.ys)));
            ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), want) << x << "," << y;
        }
}

// The last case asks for 150 source rows from row 1 of a 150 row image, one more than exist. The
// formula still stays inside: the last of the 149 drawn rows reads 148 * 150 / 149 + 1 = 149.99,
// cut to 149.
INSTANTIATE_TEST_SUITE_P(Cases, RenderScale,
                         ::testing::Values(ScaleCase{99, 60, 0, 0, 33, 20, 0, 0, 99, 60}, // x 0.33
                                           ScaleCase{20, 10, 2, 1, 50, 25, 0, 0, 20, 10}, // x 2.5
                                           ScaleCase{40, 40, 1, 3, 17, 29, 5, 2, 31, 13}, // odd ratios
                                           ScaleCase{64, 8, 0, 0, 64, 1, 0, 0, 64, 8},    // rows only
                                           ScaleCase{1, 1, 4, 4, 9, 7, 0, 0, 1, 1},       // one pixel
                                           ScaleCase{200, 150, 3, 3, 200, 149, 0, 1, 200, 150}));

// ---- clipping ----

TEST(RenderClip, NegativeDestinationWithHalfScaleMovesTheSource) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 100, 100);
    MakeDest(dst, 40, 40);
    // 1:2 (ratio 2): xDst = -10 starts at column 0 with the source moved by Round (10 * 2).
    Render(src, dst, -10, -3, 30, 30, 1, 0, 60, 60);
    // Rows move in the same way as columns: yDst = -3 at ratio 2 moves the source down by 6. From
    // there on each destination step is two source pixels, so column 19 reads 21 + 38 = 59.
    EXPECT_EQ(dst.GetPixels_rs24RGB(0, 0), Coord(1 + 20, 0 + 6));
    EXPECT_EQ(dst.GetPixels_rs24RGB(5, 4), Coord(21 + 10, 6 + 8));
    EXPECT_EQ(dst.GetPixels_rs24RGB(19, 26), Coord(21 + 38, 6 + 52));
    // Cutting off the negative part must not move the far edges: they stay at -10 + 30 = 20
    // columns and -3 + 30 = 27 rows.
    EXPECT_EQ(dst.GetPixels_rs24RGB(20, 0), kBack);
    EXPECT_EQ(dst.GetPixels_rs24RGB(0, 27), kBack);
}

TEST(RenderClip, NegativeDestinationRoundsHalvesToEven) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 100, 10);
    MakeDest(dst, 20, 10);
    // ratio 1.5: d = 1 -> Round (1.5) = 2; d = 5 -> Round (7.5) = 8.
    Render(src, dst, -1, 0, 10, 10, 0, 0, 15, 10);
    // Red holds the source column, so it shows the moved start directly. Cutting 1.5 to an integer
    // would give 1.
    EXPECT_EQ(dst.GetPixels_rs24RGB(0, 0).r, 2);
    TRSBitmap dst2;
    MakeDest(dst2, 20, 10);
    Render(src, dst2, -5, 0, 10, 10, 0, 0, 15, 10);
    EXPECT_EQ(dst2.GetPixels_rs24RGB(0, 0).r, 8);
}

TEST(RenderClip, DestinationPastTheEdgeKeepsTheRatio) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 100, 10);
    MakeDest(dst, 60, 10);
    Render(src, dst, 30, 0, 50, 10, 0, 0, 100, 10); // 20 columns past the edge, ratio 2
    // The clipped part must shorten the source too. If just the destination were cut to 30
    // columns, the ratio would become 100 / 30 and column 31 would read 3 instead of 2.
    for (int32_t x = 30; x < 60; ++x)
        ASSERT_EQ(dst.GetPixels_rs24RGB(x, 0).r, 2 * (x - 30)) << x;
}

TEST(RenderClip, NegativeSourceMovesTheDestinationRight) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 30, 30);
    MakeDest(dst, 40, 40);
    // ratio 0.5 (x2 enlargement): xSrc = -4 -> xDst moves by Round (4 / 0.5) = 8.
    Render(src, dst, 2, 0, 20, 20, -4, 0, 10, 10);
    // The rectangle was to begin at column 2, but columns 2 to 9 have no source pixels and keep
    // the background, like columns 0 and 1 before it.
    for (int32_t x = 0; x < 10; ++x)
        ASSERT_EQ(dst.GetPixels_rs24RGB(x, 0), kBack) << x;
    EXPECT_EQ(dst.GetPixels_rs24RGB(10, 0), Coord(0, 0));
    EXPECT_EQ(dst.GetPixels_rs24RGB(12, 0), Coord(1, 0));
    // The right edge stays at 2 + 20 = 22 although the left one moved to 10. Column 21 reads (21 -
    // 10) * 0.5 = 5.5, cut to 5.
    EXPECT_EQ(dst.GetPixels_rs24RGB(21, 0), Coord(5, 0));
    EXPECT_EQ(dst.GetPixels_rs24RGB(22, 0), kBack);
}

TEST(RenderClip, RectanglesOutsideEitherBitmapDrawNothing) {
    struct C {
        int32_t xd, yd, dxd, dyd, xs, ys, dxs, dys;
    } cases[] = {
        {40, 0, 10, 10, 0, 0, 10, 10},    // right of the destination
        {0, 0, 10, 10, 30, 0, 10, 10},    // right of the source
        {-20, 0, 10, 10, 0, 0, 10, 10},   // left of the destination
        {0, 0, 10, 10, -50, -50, 10, 10}, // above-left of the source
        {0, 0, -5, 10, 0, 0, 10, 10},     // negative size
        {0, 0, 10, 10, 0, 0, 0, 10},      // zero size
        {0, 0, 2147483647, 2147483647, 2147483000, 0, 2147483647, 5},
    };
    // In the last case xs + dxs is 4294966647, which does not fit in 32 signed bits. The clipping
    // must still see that the rectangle starts right of the 30 source columns.
    for (const C& c : cases) {
        TRSBitmap src, dst;
        MakeCoordImage(src, 30, 30);
        MakeDest(dst, 40, 40);
        int changed = 0;
        // A draw that writes nothing must not announce a change either, so the handler counts its
        // calls.
        dst.OnChanged = [&](TObject*) { ++changed; };
        Render(src, dst, c.xd, c.yd, c.dxd, c.dyd, c.xs, c.ys, c.dxs, c.dys);
        for (const TRGB& p : Pixels(dst))
            ASSERT_EQ(p, kBack) << c.xd << " " << c.xs;
        EXPECT_EQ(changed, 0);
    }
}

TEST(RenderClip, HugeRectanglesStayInsideBothBitmaps) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 30, 20);
    // In the first draw the ratio is 1000 / 2000000 = 0.0005, so xDst = -1000000 moves the source
    // by 500, from -500 to exactly 0. The visible 25 x 15 pixels then read source pixel (0, 0),
    // since 24 * 0.0005 is still far below 1.
    MakeDest(dst, 25, 15);
    Render(src, dst, -1000000, -1000000, 2000000, 2000000, -500, -500, 1000, 1000);
    Render(src, dst, 0, 0, 2147483647, 2147483647, 0, 0, 2147483647, 2147483647);
    SUCCEED(); // the sanitizers watch for writes and reads outside
}

TEST(RenderClip, DestinationMustBe24Bit) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 4, 4);
    ASSERT_TRUE(dst.Allocate(4, 4, TRSPixelFormat::rs8g));
    try {
        Render(src, dst, 0, 0, 4, 4, 0, 0, 4, 4);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        // The text is compared, not just the type, so rewording the message in the renderer breaks
        // this test.
        EXPECT_STREQ(e.what(), "Dest bitmap must be rs24RGB");
    }
    EXPECT_THROW(src.StretchRectTo(&dst, 0, 0, 4, 4, 0, 0, 4, 4, TResampleFilter::rfNone, 255, 1.0),
                 ERSException);
}

// ---- update rectangle and tables ----

TEST(RenderUpdate, OnlyTheUpdateRectangleIsWritten) {
    struct C {
        TRect upd;
        int32_t l, t, r, b; // expected written box, inclusive; l > r: nothing
    } cases[] = {
        {TRect{5, 6, 12, 9}, 5, 6, 12, 9},    {TRect{-10, -10, 3, 100}, 2, 2, 3, 21},
        {TRect{100, 0, 200, 30}, 1, 0, 0, 0}, // right of the destination rectangle
        {TRect{0, 30, 40, 40}, 1, 0, 0, 0},   // below the destination
        {TRect{10, 10, 5, 5}, 1, 0, 0, 0},    // inverted
    };
    // The destination rectangle covers columns 2 to 31 and rows 2 to 21 of a 25 x 25 bitmap. The
    // second update rectangle, columns -10 to 3 and rows -10 to 100, leaves columns 2 to 3 and
    // rows 2 to 21 of it.
    for (const C& c : cases) {
        TRSBitmap src, dst;
        MakeCoordImage(src, 40, 40);
        MakeDest(dst, 25, 25);
        src.RenderToTRSBitmap(&dst, nullptr, nullptr, &c.upd, 2, 2, 30, 20, 0, 0, 15, 40, false, false, 255,
                              TResampleFilter::rfNone, true, TRSRenderOperation::rslNormal, 1.0);
        for (int32_t y = 0; y < 25; ++y)
            for (int32_t x = 0; x < 25; ++x) {
                // For the empty boxes l is 1 and r is 0, so this is false for every pixel and the
                // whole bitmap must be background. Inside a box the mapping still counts from the
                // destination rectangle, not from the update rectangle: pixel (5, 6) reads column
                // Trunc(3 * 0.5) = 1 and row 4 * 2 = 8.
                const bool in = x >= c.l && x <= c.r && y >= c.t && y <= c.b;
                if (!in)
                    ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), kBack) << x << "," << y;
                else
                    ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), Coord(static_cast<int32_t>(Trunc((x - 2) * 0.5)),
                                                                 static_cast<int32_t>((y - 2) * 2)));
            }
    }
}

TEST(RenderTables, BuiltTablesAreHandedBackAndReusable) {
    TRSBitmap src, dst, dst2;
    MakeCoordImage(src, 50, 50);
    MakeDest(dst, 30, 30);
    MakeDest(dst2, 30, 30);
    TRSBitmap::TRSRenderTable xt, yt;
    src.RenderToTRSBitmap(&dst, &xt, &yt, nullptr, 3, 4, 20, 10, 1, 2, 40, 30, false, false, 255,
                          TResampleFilter::rfNone, false, TRSRenderOperation::rslNormal, 1.0);
    // There is one entry per destination column or row, and it holds an absolute source position.
    // The ratios are 40 / 20 = 2 from column 1 and 30 / 10 = 3 from row 2, so the last entries are
    // 39 and 29.
    ASSERT_EQ(xt.size(), 20u);
    ASSERT_EQ(yt.size(), 10u);
    for (int32_t i = 0; i < 20; ++i)
        EXPECT_EQ(xt[i], 1 + 2 * i);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(yt[i], 2 + 3 * i);
    // The same tables passed in give the same picture.
    src.RenderToTRSBitmap(&dst2, &xt, &yt, nullptr, 3, 4, 20, 10, 1, 2, 40, 30, false, false, 255,
                          TResampleFilter::rfNone, false, TRSRenderOperation::rslNormal, 1.0);
    // dst2 was still plain background before the second call, so the equality shows that the
    // filled tables were enough to draw the picture again.
    EXPECT_EQ(Pixels(dst), Pixels(dst2));
    // FreeTables: nothing handed back.
    TRSBitmap::TRSRenderTable xt2, yt2;
    src.RenderToTRSBitmap(&dst2, &xt2, &yt2, nullptr, 3, 4, 20, 10, 1, 2, 40, 30, false, false, 255,
                          TResampleFilter::rfNone, true, TRSRenderOperation::rslNormal, 1.0);
    EXPECT_TRUE(xt2.empty());
    EXPECT_TRUE(yt2.empty());
}

TEST(RenderTables, CallerTablesEndTheBoxAndAreKeptInsideTheSource) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 10, 10);
    MakeDest(dst, 20, 20);
    // Columns: a short table, one negative entry (read as 0). Rows: entries past the source
    // at the end move the bottom up.
    TRSBitmap::TRSRenderTable xt{3, -7, 9, 1}, yt{0, 2, 4, 9, 10, 12};
    src.RenderToTRSBitmap(&dst, &xt, &yt, nullptr, 5, 5, 10, 10, 0, 0, 10, 10, false, false, 255,
                          TResampleFilter::rfNone, true, TRSRenderOperation::rslNormal, 1.0);
    // Table entries replace the computed ratio. The box asked for is 10 x 10, but four column
    // entries end it after column 8, and row entries 10 and 12 lie past the ten source rows, which
    // ends it after row 8. Pixel (8, 8) takes entry 3 of both tables: column 1, row 9.
    EXPECT_EQ(dst.GetPixels_rs24RGB(5, 5), Coord(3, 0));
    EXPECT_EQ(dst.GetPixels_rs24RGB(6, 6), Coord(0, 2));
    EXPECT_EQ(dst.GetPixels_rs24RGB(8, 8), Coord(1, 9));
    EXPECT_EQ(dst.GetPixels_rs24RGB(9, 5), kBack); // beyond the column table
    EXPECT_EQ(dst.GetPixels_rs24RGB(5, 9), kBack); // row entry 10 is past the source
    EXPECT_EQ(xt.size(), 4u);                      // the caller's table is not touched
}

TEST(RenderTables, SolidBackgroundRowsRepeatTheRowAbove) {
    TRSBitmap src, a, b;
    MakeCoordImage(src, 8, 8);
    MakeDest(a, 40, 40);
    MakeDest(b, 40, 40);
    src.RenderToTRSBitmap(&a, nullptr, nullptr, nullptr, 0, 0, 40, 40, 0, 0, 8, 8, false, true, 255,
                          TResampleFilter::rfNone, true, TRSRenderOperation::rslNormal, 1.0);
    // Eight source rows fill 40, so each one is drawn five times and four of the five can repeat
    // the row above. The shortcut must give the same picture as drawing each row in full.
    Render(src, b, 0, 0, 40, 40, 0, 0, 8, 8);
    EXPECT_EQ(Pixels(a), Pixels(b));
    // A repeated row copies only the box: what lies beside the update rectangle stays.
    TRSBitmap c;
    // With random pixels as the background, neighbouring rows differ, so a repeat that copied the
    // whole row would show beside the box. A plain background would hide it.
    MakeRandom24(c, 40, 40, 13);
    const auto before = Pixels(c);
    const TRect upd(10, 0, 19, 39);
    src.RenderToTRSBitmap(&c, nullptr, nullptr, &upd, 0, 0, 40, 40, 0, 0, 8, 8, false, true, 200,
                          TResampleFilter::rfNone, true, TRSRenderOperation::rslNormal, 1.0);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (x < 10 || x > 19) {
                ASSERT_EQ(c.GetPixels_rs24RGB(x, y), before[y * 40 + x]) << x << "," << y;
            }
}

// ---- weights ----

TEST(RenderWeight, TransparencyAndOpacityWithoutAlphaChannel) {
    // w is the weight expected out of 256: T times Op, cut to an integer. 255 * 0.999 = 254.745
    // gives 254, 255 * 0.5 = 127.5 gives 127, and a negative T counts as 0.
    struct C {
        int32_t T;
        double Op;
        int32_t w;
    } cases[] = {
        {128, 1.0, 128}, {255, 0.5, 127}, {0, 1.0, 0}, {255, 0.999, 254},
        {200, 0.5, 100}, {300, 1.0, 256}, // not below 255 and opacity 1: the plain copy (w = 256 is exact)
        {-5, 1.0, 0}};
    for (const C& c : cases) {
        TRSBitmap src, dst;
        MakeRandom24(src, 16, 16, 5);
        MakeRandom24(dst, 16, 16, 6);
        const auto before = Pixels(dst);
        Render(src, dst, 0, 0, 16, 16, 0, 0, 16, 16, c.T, c.Op);
        const auto after = Pixels(dst);
        for (size_t i = 0; i < after.size(); ++i) {
            // Undoes the row by row order of Pixels for a 16 column bitmap.
            const TRGB s = src.GetPixels_rs24RGB(static_cast<int32_t>(i % 16), static_cast<int32_t>(i / 16));
            // The mix must divide rounding down, also for negative differences. Source 10 over 13
            // at weight 128 is -384 / 256 = -1.5, taken as -2, so the result is 11; rounding
            // toward zero would give 12. Weight 0 leaves the old value, and weight 256 gives the
            // source value exactly.
            const TRGB d = before[i];
            auto mix = [&](int sv, int dv) {
                return static_cast<uint8_t>(dv + FloorDiv((sv - dv) * c.w, 256));
            };
            const TRGB want{mix(s.b, d.b), mix(s.g, d.g), mix(s.r, d.r)};
            ASSERT_EQ(after[i], want) << c.T << " " << c.Op << " " << i;
        }
    }
}

TEST(RenderWeight, AlphaChannelWeightIsMinOfTransparencyAndAlphaTimesOpacity) {
    TRSBitmap src, dst;
    MakeRandom24(src, 256, 4, 7);
    // The alpha equals the column number, so a single row runs through all 256 alpha values.
    for (int32_t x = 0; x < 256; ++x)
        for (int32_t y = 0; y < 4; ++y)
            src.SetAlpha(x, y, static_cast<uint8_t>(x));
    for (const auto& [T, Op] :
         std::vector<std::pair<int32_t, double>>{{255, 1.0}, {100, 1.0}, {255, 0.3}, {180, 0.7}}) {
        // The previous pair has blended into dst, so it must be filled again before the next one.
        MakeRandom24(dst, 256, 4, 8);
        const auto before = Pixels(dst);
        Render(src, dst, 0, 0, 256, 4, 0, 0, 256, 4, T, Op);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 256; ++x) {
                // T caps the alpha before the opacity scales it: with T 255 and Op 0.3, alpha 101
                // gives 30.3, cut to 30. Alpha 255 at T 255 and Op 1 weighs 255 and not 256, so
                // even there a source value of 200 over 0 comes out as 199.
                const int32_t w = static_cast<int32_t>(Trunc(std::min(T, x) * Op));
                const TRGB s = src.GetPixels_rs24RGB(x, y), d = before[y * 256 + x];
                auto mix = [&](int sv, int dv) {
                    return static_cast<uint8_t>(dv + FloorDiv((sv - dv) * w, 256));
                };
                ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), (TRGB{mix(s.b, d.b), mix(s.g, d.g), mix(s.r, d.r)}))
                    << T << " " << Op << " " << x;
            }
    }
}

TEST(RenderWeight, FullAlphaChannelOrDisabledAlphaDrawsOpaque) {
    TRSBitmap src, a, b;
    MakeRandom24(src, 20, 20, 9);
    src.AlphaChannel()->Fill(40.0);
    src.AlphaChannel()->SetFull(true); // declared full: drawn as if there were none
    MakeDest(a, 20, 20);
    Render(src, a, 0, 0, 20, 20, 0, 0, 20, 20);
    EXPECT_EQ(Pixels(a), Pixels(src));
    // The flag must be cleared first. While it is set the alpha of 40 is ignored anyway, and the
    // draw below would pass without showing that the alpha argument works.
    src.AlphaChannel()->SetFull(false);
    MakeDest(b, 20, 20);
    Render(src, b, 0, 0, 20, 20, 0, 0, 20, 20, 255, 1.0, /*alpha*/ false);
    EXPECT_EQ(Pixels(b), Pixels(src));
}

TEST(RenderWeight, RenderingNeverChangesTheSource) {
    TRSBitmap src, dst;
    MakeRandom24(src, 30, 30, 10);
    for (int32_t x = 0; x < 30; ++x)
        src.SetAlpha(x, x, 10);
    src.SetContrast(5);
    src.SetChannelOffset(1, 20);
    // The hashes are taken once alpha, contrast and channel offset are set and before the first
    // draw. The two draws then cover a weighted multiply and a scaled draw clipped at both sides,
    // columns -3 to 46 of 30.
    const std::string h = src.GetHash(0x8004), ha = src.AlphaChannel()->GetHash(0x8004);
    MakeDest(dst, 30, 30);
    Render(src, dst, 0, 0, 30, 30, 0, 0, 30, 30, 200, 0.8, true, TRSRenderOperation::rslMul);
    Render(src, dst, -3, 2, 50, 12, 1, 1, 20, 20, 255, 1.0);
    EXPECT_EQ(src.GetHash(0x8004), h);
    EXPECT_EQ(src.AlphaChannel()->GetHash(0x8004), ha);
}

// ---- bands ----

TEST(RenderBands, OneBandAndManyBandsGiveTheSamePicture) {
    struct C {
        TRSPixelFormat pf;
        bool alpha, solid;
        int32_t T;
    } cases[] = {{TRSPixelFormat::rs24RGB, false, false, 255},
                 {TRSPixelFormat::rs24RGB, true, true, 200},
                 {TRSPixelFormat::rs8g, false, true, 255},
                 {TRSPixelFormat::rs32RGB, true, false, 255},
                 {TRSPixelFormat::rs1g, false, true, 128}};
    for (const C& c : cases) {
        TRSBitmap src;
        ASSERT_TRUE(src.Allocate(123, 77, c.pf));
        std::mt19937 rng(11);
        FillRandom(src, rng);
        if (c.alpha)
            for (int32_t y = 0; y < 77; ++y)
                for (int32_t x = 0; x < 123; ++x)
                    src.SetAlpha(x, y, static_cast<uint8_t>(rng()));
        std::vector<TRGB> pics[2];
        for (int i = 0; i < 2; ++i) {
            // The first pass allows one thread and the second seven, both with a size threshold of
            // 0. The destination is 390 rows high from 70 source rows, so source rows repeat; with
            // solid set, a band that starts inside such a run must not depend on a row that
            // another band draws.
            BandScope bands(i == 0 ? 1 : 7, 0);
            TRSBitmap dst;
            // Refilled with the same seed in both passes: where a weight is below full the
            // background shows through and has to be equal.
            MakeRandom24(dst, 300, 400, 12);
            src.RenderToTRSBitmap(&dst, nullptr, nullptr, nullptr, -7, 3, 310, 390, 2, 1, 110, 70, true,
                                  c.solid, c.T, TResampleFilter::rfNone, true, TRSRenderOperation::rslNormal,
                                  1.0);
            pics[i] = Pixels(dst);
        }
        EXPECT_EQ(pics[0], pics[1]) << FormatName(c.pf);
    }
}

// ---- failures ----

TEST(RenderFailure, AFailingPixelSourceIsReportedAndDestChanges) {
    TRSBitmap src, dst;
    src.SetWidth(0);
    // A virtual rs24RGB bitmap whose pixel source fails on row 5.
    src.OnRenderVirtualPixel = [](TObject*, int32_t x, int32_t y, void* p) {
        if (y == 5)
            throw std::runtime_error("pixel source failed");
        *static_cast<TRGB*>(p) = Coord(x, y);
    };
    // Format and size are set once the callback is in place. The two asserts below make sure that
    // the bitmap really is virtual and ten columns wide, as otherwise the callback might not be
    // reached and the failure not tested.
    src.SetPixelFormat(TRSPixelFormat::rs24RGB);
    src.SetBitCount(24);
    src.SetWidth(10);
    src.SetHeight(10);
    ASSERT_TRUE(src.IsVirtual());
    ASSERT_EQ(src.Width(), 10);
    MakeDest(dst, 10, 10);
    int changed = 0;
    dst.OnChanged = [&](TObject*) { ++changed; };
    // The callback's own exception has to come out of the render, not be swallowed on the way.
    EXPECT_THROW(Render(src, dst, 0, 0, 10, 10, 0, 0, 10, 10), std::runtime_error);
    // Rows 0 to 4 were already written when the source failed, so the destination has changed and
    // must say so, exactly once.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(dst.GetPixels_rs24RGB(3, 4), Coord(3, 4)); // rows drawn before the failure stay
    EXPECT_EQ(dst.GetPixels_rs24RGB(3, 5), kBack);
    // The source's access must also be right when the render is left by an exception.
    EXPECT_EQ(src.Access(), (TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite}));
}

// ---- convenience forms ----

TEST(RenderDraw, DrawFormsLimitTheSourceRectangle) {
    TRSBitmap src;
    MakeCoordImage(src, 20, 10);
    {
        TRSBitmap d;
        MakeDest(d, 30, 30);
        // Without a source rectangle the whole 20 x 10 image is drawn, so its last pixel lands on
        // (4 + 19, 5 + 9) = (23, 14).
        src.DrawToTRSBitmap(&d, 4, 5);
        EXPECT_EQ(d.GetPixels_rs24RGB(4, 5), Coord(0, 0));
        EXPECT_EQ(d.GetPixels_rs24RGB(23, 14), Coord(19, 9));
        EXPECT_EQ(d.GetPixels_rs24RGB(24, 14), kBack);
    }
    {
        TRSBitmap d;
        MakeDest(d, 30, 30);
        src.DrawToTRSBitmap(&d, 0, 0, TRSRectangle{15, 2, 100, 100}); // limited to 20 x 10, then clipped
        // From column 15 and row 2 there remain 5 columns and 8 rows, so the last pixel drawn is
        // (4, 7).
        EXPECT_EQ(d.GetPixels_rs24RGB(0, 0), Coord(15, 2));
        EXPECT_EQ(d.GetPixels_rs24RGB(4, 7), Coord(19, 9));
        EXPECT_EQ(d.GetPixels_rs24RGB(5, 0), kBack);
        EXPECT_EQ(d.GetPixels_rs24RGB(0, 8), kBack);
        // A source rectangle of zero width draws nothing. Pixel (9, 9) lies outside the 5 x 8
        // pixels of the draw before, so it can show this.
        src.DrawToTRSBitmap(&d, 9, 9, TRSRectangle{0, 0, 0, 5});
        EXPECT_EQ(d.GetPixels_rs24RGB(9, 9), kBack);
    }
    {
        TRSBitmap d;
        MakeDest(d, 30, 30);
        // Source width limited to Width - x = 10, drawn into 20 columns.
        src.DrawToTRSBitmap(&d, TRSRectangle{0, 0, 20, 5}, TRSRectangle{10, 0, 50, 5},
                            TResampleFilter::rfNone);
        // The limit has to apply before the ratio is worked out: 10 / 20 = 0.5 makes column 19
        // read 10 + 9.5, cut to 19. With the width of 50 the ratio would be 2.5.
        EXPECT_EQ(d.GetPixels_rs24RGB(0, 0), Coord(10, 0));
        EXPECT_EQ(d.GetPixels_rs24RGB(19, 4), Coord(19, 4));
    }
}

// ---- StretchRectTo ----

TEST(RenderStretchRect, CopiesColourAndWritesTheWeightAsAlpha) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 20, 20);
    MakeDest(dst, 20, 20);
    src.StretchRectTo(&dst, 2, 2, 10, 10, 0, 0, 20, 20, TResampleFilter::rfNone, 200, 0.5);
    // The weight does not blend the colours here: at T 200 and opacity 0.5 the pixel is still the
    // exact source colour, and 200 * 0.5 = 100 goes into the alpha channel. Outside the box the
    // alpha must read 255, and since the channel now holds both values it may not count as full.
    EXPECT_EQ(dst.GetPixels_rs24RGB(2, 2), Coord(0, 0));
    EXPECT_EQ(dst.GetPixels_rs24RGB(11, 11), Coord(18, 18));
    EXPECT_EQ(dst.GetPixels_rs24RGB(12, 12), kBack);
    ASSERT_TRUE(dst.HasAlphaChannel());
    EXPECT_EQ(dst.AlphaChannel()->GetPixels_rs8(5, 5), 100);
    EXPECT_EQ(dst.AlphaChannel()->GetPixels_rs8(0, 0), 255);
    EXPECT_FALSE(dst.AlphaChannel()->Full());
}

TEST(RenderStretchRect, SourceAlphaBecomesTheWeight) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 16, 1);
    for (int32_t x = 0; x < 16; ++x)
        src.SetAlpha(x, 0, static_cast<uint8_t>(x * 16));
    MakeDest(dst, 16, 1);
    src.StretchRectTo(&dst, 0, 0, 16, 1, 0, 0, 16, 1, TResampleFilter::rfNone, 100, 0.5);
    // Column 7 has alpha 112, which T caps at 100, giving 50; column 6 has alpha 96, below the
    // cap, giving 48.
    for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(dst.AlphaChannel()->GetPixels_rs8(x, 0),
                  static_cast<int32_t>(Trunc(std::min(100, x * 16) * 0.5)));
}

TEST(RenderStretchRect, OtherFormatsWriteOnlyAlphaAndOneBitWritesBlackAndWhite) {
    TRSBitmap g, dst;
    ASSERT_TRUE(g.Allocate(8, 8, TRSPixelFormat::rs8g));
    g.Fill(90.0);
    MakeDest(dst, 8, 8);
    // The grey value 90 must not reach the colours, which stay background, while the weight 77 is
    // still written as alpha.
    g.StretchRectTo(&dst, 0, 0, 8, 8, 0, 0, 8, 8, TResampleFilter::rfNone, 77, 1.0);
    for (const TRGB& p : Pixels(dst))
        ASSERT_EQ(p, kBack);
    EXPECT_EQ(dst.AlphaChannel()->GetPixels_rs8(3, 3), 77);

    TRSBitmap bw, d2;
    ASSERT_TRUE(bw.Allocate(8, 1, TRSPixelFormat::rs1g));
    bw.SetPixels_rs1g(2, 0, true);
    MakeDest(d2, 16, 1);
    bw.StretchRectTo(&d2, 0, 0, 16, 1, 0, 0, 8, 1, TResampleFilter::rfNone, 255, 1.0);
    // Eight columns drawn into 16 give a ratio of 0.5, so the set source pixel 2 covers columns 4
    // and 5. Column 6 reads the clear pixel 3 and must be written as black.
    EXPECT_EQ(d2.GetPixels_rs24RGB(4, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(d2.GetPixels_rs24RGB(5, 0), (TRGB{255, 255, 255}));
    EXPECT_EQ(d2.GetPixels_rs24RGB(6, 0), (TRGB{0, 0, 0}));
}

TEST(RenderStretchRect, SourceRectangleOutsideTheSourceIsKeptInside) {
    TRSBitmap src, dst;
    MakeCoordImage(src, 10, 10);
    MakeDest(dst, 20, 20);
    src.StretchRectTo(&dst, -5, -5, 30, 30, 5, 5, 60, 60, TResampleFilter::rfNone, 255, 1.0);
    // By the ratio 60 / 30 = 2, column 19 would read 5 + 24 * 2 = 53, far past the ten source
    // columns. The last source pixel must be used instead.
    EXPECT_EQ(dst.GetPixels_rs24RGB(19, 19), Coord(9, 9));
}

// ---- filtered scaling ----

TEST(RenderFiltered, ResampledRectangleIsDrawnOneToOne) {
    TRSBitmap src;
    MakeRandom24(src, 90, 60, 31);
    // The oracle: the source rectangle copied out and resampled to the destination size.
    TRSBitmap part(&src, TRect(6, 3, 6 + 75 - 1, 3 + 50 - 1)), want;
    // The right and bottom of a TRect belong to it, hence the - 1 above: 75 x 50 pixels are
    // columns 6 to 80 and rows 3 to 52.
    ASSERT_TRUE(want.Allocate(30, 20, TRSPixelFormat::rs24RGB));
    ResampleFiltered(&part, &want, nullptr, nullptr, nullptr, nullptr, TResampleFilter::rfTriangle);
    TRSBitmap dst;
    MakeDest(dst, 40, 30);
    src.RenderToTRSBitmapEx(&dst, 4, 5, 30, 20, 6, 3, 75, 50, true, 255, TResampleFilter::rfTriangle,
                            TRSRenderOperation::rslNormal, 1.0);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool in = x >= 4 && x < 34 && y >= 5 && y < 25;
            ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), in ? want.GetPixels_rs24RGB(x - 4, y - 5) : kBack)
                << x << "," << y;
        }
    // With an update rectangle only its pixels change, and they are the same.
    TRSBitmap part2;
    MakeDest(part2, 40, 30);
    const TRect upd(10, 8, 20, 15);
    src.RenderToTRSBitmap(&part2, nullptr, nullptr, &upd, 4, 5, 30, 20, 6, 3, 75, 50, true, false, 255,
                          TResampleFilter::rfTriangle, true, TRSRenderOperation::rslNormal, 1.0);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool in = x >= 10 && x <= 20 && y >= 8 && y <= 15;
            ASSERT_EQ(part2.GetPixels_rs24RGB(x, y), in ? dst.GetPixels_rs24RGB(x, y) : kBack)
                << x << "," << y;
        }
}

// The fast linear filter reads the source rectangle where it lies: the same pixels as the
// rectangle and its alpha copied out, resampled and drawn 1:1 with the alpha, shrinking and
// enlarging.
TEST(RenderFiltered, FastLinearPartWithAlphaIsTheCopiedPartResampled) {
    TRSBitmap src;
    MakeRandom24(src, 90, 60, 41);
    TRSBitmap* a = src.AlphaChannel();
    std::mt19937 rng(42);
    FillRandom(*a, rng);
    // A channel marked full would be ignored when drawing, and the test would then compare colours
    // alone.
    a->SetFull(false);
    struct TCase {
        int32_t DW, DH;
    };
    // One size shrinks the 75 x 50 rectangle, one enlarges it and one keeps it. The destination of
    // 110 x 80 holds the largest, which ends at column 104 and row 75.
    for (const TCase c : {TCase{30, 20}, TCase{100, 70}, TCase{75, 50}}) {
        SCOPED_TRACE(testing::Message() << c.DW << "x" << c.DH);
        TRSBitmap part(&src, TRect(6, 3, 6 + 75 - 1, 3 + 50 - 1)), want;
        ASSERT_TRUE(want.Allocate(c.DW, c.DH, TRSPixelFormat::rs24RGB));
        ResampleFastLinear24(part, want);
        ResampleFastLinear8(*part.AlphaChannelOpt(), *want.AlphaChannel());
        // The resampled alpha must not count as full either, or the reference would be drawn
        // opaque.
        want.AlphaChannelOpt()->SetFull(false);
        TRSBitmap expected, dst;
        MakeDest(expected, 110, 80);
        MakeDest(dst, 110, 80);
        want.RenderToTRSBitmapEx(&expected, 4, 5, c.DW, c.DH, 0, 0, c.DW, c.DH, true, 255,
                                 TResampleFilter::rfNone, TRSRenderOperation::rslNormal, 1.0);
        src.RenderToTRSBitmapEx(&dst, 4, 5, c.DW, c.DH, 6, 3, 75, 50, true, 255,
                                TResampleFilter::rfFastLinear, TRSRenderOperation::rslNormal, 1.0);
        EXPECT_EQ(Pixels(dst), Pixels(expected));
    }
}

// Filtered renders one after another at the same size: nothing of the one before (its alpha,
// its display adjustments, its pixels outside the update rectangle) reaches the next.
TEST(RenderFiltered, ConsecutiveRendersOfOneSizeAreIndependent) {
    TRSBitmap withAlpha, plain;
    MakeRandom24(withAlpha, 90, 60, 51);
    std::mt19937 rng(52);
    FillRandom(*withAlpha.AlphaChannel(), rng);
    withAlpha.AlphaChannelOpt()->SetFull(false);
    withAlpha.SetContrast(40);
    MakeRandom24(plain, 90, 60, 53);
    // The oracle for the plain source: its rectangle copied out, resampled, drawn 1:1.
    TRSBitmap part(&plain, TRect(6, 3, 6 + 75 - 1, 3 + 50 - 1)), want;
    ASSERT_TRUE(want.Allocate(30, 20, TRSPixelFormat::rs24RGB));
    ResampleFastLinear24(part, want);
    TRSBitmap expected;
    MakeDest(expected, 40, 30);
    want.DrawToTRSBitmap(&expected, 4, 5);
    // Each call gets a fresh destination but the same rectangles, so anything a render kept for
    // reuse would fit the next one. That is the situation in which left-over data could show.
    auto render = [](TRSBitmap& Src, const TRect* Upd) {
        TRSBitmap d;
        MakeDest(d, 40, 30);
        Src.RenderToTRSBitmap(&d, nullptr, nullptr, Upd, 4, 5, 30, 20, 6, 3, 75, 50, true, false, 255,
                              TResampleFilter::rfFastLinear, true, TRSRenderOperation::rslNormal, 1.0);
        return d;
    };
    // The picture is thrown away; the call is there for the alpha and contrast it might leave
    // behind. It is repeated before the render with an update rectangle for the same reason.
    render(withAlpha, nullptr);
    TRSBitmap d = render(plain, nullptr);
    EXPECT_EQ(Pixels(d), Pixels(expected));
    render(withAlpha, nullptr);
    const TRect upd(10, 8, 20, 15);
    TRSBitmap p = render(plain, &upd);
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool in = x >= 10 && x <= 20 && y >= 8 && y <= 15;
            ASSERT_EQ(p.GetPixels_rs24RGB(x, y), in ? expected.GetPixels_rs24RGB(x, y) : kBack)
                << x << "," << y;
        }
}

TEST(RenderFiltered, OneBitShrinksToGreyOrProjectsToBlackAndWhite) {
    TRSBitmap bw;
    ASSERT_TRUE(bw.Allocate(40, 40, TRSPixelFormat::rs1g));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            bw.SetPixels_rs1g(x, y, ((x / 3) + (y / 2)) % 3 == 0);
    TRSBitmap grey;
    ASSERT_TRUE(grey.Allocate(10, 10, TRSPixelFormat::rs24RGB));
    // The source rectangle is given by its last column and row, 39, not by its size. 40 pixels
    // into 10 means that each result pixel stands for a 4 x 4 block.
    ShrinkBWToGray(bw, 0, 0, 39, 39, grey);
    TRSBitmap d1;
    MakeDest(d1, 10, 10);
    bw.RenderToTRSBitmapEx(&d1, 0, 0, 10, 10, 0, 0, 40, 40, true, 255, TResampleFilter::rfTriangle,
                           TRSRenderOperation::rslNormal, 1.0);
    EXPECT_EQ(Pixels(d1), Pixels(grey));
    // Guards the comparison above: two pictures of pure black and white could be equal without any
    // shrinking to grey. Looking at red is enough for a grey pixel.
    bool someGrey = false;
    for (const TRGB& p : Pixels(d1))
        someGrey = someGrey || (p.r != 0 && p.r != 255);
    EXPECT_TRUE(someGrey);

    TRSBitmap d2;
    MakeDest(d2, 10, 10);
    bw.RenderToTRSBitmapEx(&d2, 0, 0, 10, 10, 0, 0, 40, 40, true, 255, TResampleFilter::rfProjectBW,
                           TRSRenderOperation::rslNormal, 1.0);
    for (const TRGB& p : Pixels(d2))
        ASSERT_TRUE(p == (TRGB{0, 0, 0}) || p == (TRGB{255, 255, 255}));
}

TEST(RenderFiltered, AlphaAndAdjustmentsTravelWithThePixels) {
    TRSBitmap src;
    // With a uniform colour the filter has nothing to change, so a difference in the result comes
    // from the alpha or the adjustments.
    ASSERT_TRUE(src.Allocate(40, 40, TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            src.SetPixels_rs24RGB(x, y, TRGB{100, 100, 100});
    src.AlphaChannel()->Fill(0.0); // fully transparent
    src.AlphaChannel()->SetFull(false);
    TRSBitmap d;
    MakeDest(d, 20, 20);
    src.RenderToTRSBitmapEx(&d, 0, 0, 20, 20, 0, 0, 40, 40, true, 255, TResampleFilter::rfTriangle,
                            TRSRenderOperation::rslNormal, 1.0);
    for (const TRGB& p : Pixels(d))
        ASSERT_EQ(p, kBack);
    // Opaque again, contrast 10 on the left half only: 100 -> 72 there.
    src.AlphaChannel()->Fill(255.0);
    src.SetContrast(10);
    src.AdjustmentsMask()->AllocateBits(40, 40, 8, true);
    src.AdjustmentsMask()->SetRectangle(0, 0, 19, 39, 255);
    src.RenderToTRSBitmapEx(&d, 0, 0, 20, 20, 0, 0, 40, 40, true, 255, TResampleFilter::rfTriangle,
                            TRSRenderOperation::rslNormal, 1.0);
    // The mask covers source columns 0 to 19, which is columns 0 to 9 at half size. Columns 2 and
    // 17 are well away from that border, where the filter may mix both sides.
    EXPECT_EQ(d.GetPixels_rs24RGB(2, 10), (TRGB{72, 72, 72}));
    EXPECT_EQ(d.GetPixels_rs24RGB(17, 10), (TRGB{100, 100, 100}));
}

TEST(RenderFiltered, StretchRectFilteredWritesColourAndAlpha) {
    TRSBitmap src, dst;
    MakeRandom24(src, 30, 30, 33);
    MakeDest(dst, 20, 20);
    src.StretchRectTo(&dst, 0, 0, 15, 15, 0, 0, 30, 30, TResampleFilter::rfTriangle, 255, 0.5);
    // The source rectangle is the whole 30 x 30 image, so the oracle needs no copied part. The
    // colours must match it unblended, while the weight 255 * 0.5 = 127.5 is stored as alpha 127.
    TRSBitmap want;
    ASSERT_TRUE(want.Allocate(15, 15, TRSPixelFormat::rs24RGB));
    ResampleFiltered(&src, &want, nullptr, nullptr, nullptr, nullptr, TResampleFilter::rfTriangle);
    EXPECT_EQ(dst.GetPixels_rs24RGB(7, 7), want.GetPixels_rs24RGB(7, 7));
    EXPECT_EQ(dst.AlphaChannel()->GetPixels_rs8(7, 7), 127);
    EXPECT_EQ(dst.GetPixels_rs24RGB(16, 16), kBack);
}

TEST(RenderFiltered, VirtualSourceIsResampledFromItsPixels) {
    TRSBitmap v, stored;
    v.OnRenderVirtualPixel = [](TObject*, int32_t x, int32_t y, void* p) {
        *static_cast<TRGB*>(p) = Coord(x, y);
    };
    // The callback must already be set here, since the bitmap is given a size without pixels being
    // stored by the test. The stored image holds the same Coord values, so both renders should
    // agree.
    v.SetPixelFormat(TRSPixelFormat::rs24RGB);
    v.SetBitCount(24);
    v.SetWidth(40);
    v.SetHeight(30);
    MakeCoordImage(stored, 40, 30);
    TRSBitmap a, b;
    MakeDest(a, 25, 25);
    MakeDest(b, 25, 25);
    v.RenderToTRSBitmapEx(&a, 2, 3, 20, 15, 5, 5, 30, 20, true, 255, TResampleFilter::rfTriangle,
                          TRSRenderOperation::rslNormal, 1.0);
    stored.RenderToTRSBitmapEx(&b, 2, 3, 20, 15, 5, 5, 30, 20, true, 255, TResampleFilter::rfTriangle,
                               TRSRenderOperation::rslNormal, 1.0);
    EXPECT_EQ(Pixels(a), Pixels(b));
    // Two untouched destinations would also be equal; this pixel lies inside the box, columns 2 to
    // 21 and rows 3 to 17, and shows that something was drawn.
    EXPECT_NE(a.GetPixels_rs24RGB(10, 10), kBack);
}
