// Magic wand, flood fill and the outline trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "forked_child.h"
#include "proc_test_util.h"
#include "rastrumproc.h"
#include "rsmagicwand.h"
#include "rsmask.h"

namespace rs {
namespace magicwand_test {

using test::Px;
using test::TTestView;

int64_t MaskCount(TRSMask& M) {
    int64_t n = 0;
    for (int32_t y = 0; y < M.Height(); ++y)
        for (int32_t x = 0; x < M.Width(); ++x)
            n += M.GetPixel(x, y) != 0;
    return n;
}

// A white diagonal from corner to corner on black: the black halves touch only across the
// diagonal's corners.
std::unique_ptr<TRSBitmap> Diagonal(int32_t N) {
    auto b = std::make_unique<TRSBitmap>(N, N, TRSPixelFormat::rs24RGB);
    for (int32_t i = 0; i < N; ++i)
        b->SetPixels_rs24RGB(i, i, TRGB{255, 255, 255});
    return b;
}

TEST(MagicWand, FourConnectivityOnADiagonalChain) {
    struct Case {
        int32_t X, Y;
        bool MaxFilter;
        int64_t Expect;
    };
    const Case cases[] = {
        {0, 0, false, 1},  // a diagonal step is not a neighbour
        {5, 5, false, 1},  //
        {5, 0, false, 28}, // the black half above the diagonal
        {0, 5, false, 28}, // and the one below: not joined through the corners
        {0, 0, true, 4},   // grown by one pixel all round (clipped to the image)
        {4, 4, true, 9},   // 3 x 3, diagonal neighbours included
        {5, 0, true, 43},  // the upper half (28) grown over the diagonal (8) and one step beyond (7)
    };
    for (const Case& c : cases) {
        auto img = Diagonal(8);
        TRSMask m;
        m.AllocateBits(8, 8, 8, true);
        MagicWandFillMask(*img, c.X, c.Y, c.MaxFilter, 0, m, 255, 1);
        EXPECT_EQ(MaskCount(m), c.Expect) << c.X << "," << c.Y << " max " << c.MaxFilter;
    }
    // The flood fill paints the same region.
    auto img = Diagonal(8);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    proc->CastColor(0, 0, TRGB{0, 0, 255}, 0, 1, false);
    EXPECT_EQ(Px(*img, 0, 0), (TRGB{0, 0, 255}));
    EXPECT_EQ(Px(*img, 1, 1), (TRGB{255, 255, 255}));
    proc->CastColor(1, 1, TRGB{0, 255, 0}, 0, 1, true);
    EXPECT_EQ(Px(*img, 2, 2), (TRGB{0, 255, 0})); // grown diagonally
    EXPECT_EQ(Px(*img, 0, 2), (TRGB{0, 255, 0}));
    EXPECT_EQ(Px(*img, 3, 3), (TRGB{255, 255, 255}));
}

TEST(MagicWand, ToleranceIsPerChannelAgainstTheReference) {
    // A row whose pixels move away from the seed's colour step by step.
    const TRGB row[] = {{100, 100, 100}, {100, 100, 101}, {100, 105, 100},
                        {110, 100, 100}, {100, 100, 111}, {60, 100, 100}};
    TRSBitmap img(6, 1, TRSPixelFormat::rs24RGB);
    for (int32_t x = 0; x < 6; ++x)
        img.SetPixels_rs24RGB(x, 0, row[x]);
    const std::pair<int32_t, int64_t> cases[] = {{0, 1},  {1, 2},  {4, 2},  {5, 3},
                                                 {10, 4}, {11, 5}, {39, 5}, {40, 6}};
    for (auto [tol, expect] : cases) {
        const TRSRegion r = FloodFillRegion(img, 0, 0, tol, 1);
        EXPECT_EQ(r.Count(), expect) << "tolerance " << tol;
    }
}

TEST(MagicWand, SeedsOutsideDoNothing) {
    auto img = Diagonal(8);
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {8, 0}, {0, 8}, {100000, 3}}) {
        TRSMask m;
        m.AllocateBits(8, 8, 1, true);
        MagicWandFillMask(*img, x, y, true, 255, m, 1, 5);
        MagicWandGlobalMask(*img, x, y, 255, m, 1, 1);
        EXPECT_TRUE(m.IsEmpty()) << x << "," << y;
        EXPECT_EQ(MaskCount(m), 0);
        EXPECT_TRUE(MagicWandTrace(*img, x, y, false, 0, 1).empty());
        EXPECT_TRUE(FloodFillRegion(*img, x, y, 0, 1).Empty());
    }
}

TEST(MagicWand, GlobalMaskSelectsSeparateAreas) {
    auto img = Diagonal(8);
    TRSMask m;
    m.AllocateBits(8, 8, 1, true);
    MagicWandGlobalMask(*img, 5, 0, 0, m, 1, 1);
    EXPECT_EQ(MaskCount(m), 56); // both black halves
    EXPECT_EQ(m.X1(), 0);
    EXPECT_EQ(m.Y2(), 7);
}

// SampleSize 5: the reference is the disc average, so an odd seed pixel does not decide.
TEST(MagicWand, SampledReferenceColour) {
    TRSBitmap img(9, 9, TRSPixelFormat::rs24RGB);
    img.Fill(static_cast<double>(0x646464)); // grey 100
    img.SetPixels_rs24RGB(4, 4, TRGB{200, 200, 200});
    // 21 pixels within radius 2.5: (20 x 100 + 200) div 21 = 104.
    EXPECT_EQ(SeedReferenceColor(img, 4, 4, 5), (TRGB{104, 104, 104}));
    EXPECT_EQ(FloodFillRegion(img, 4, 4, 5, 5).Count(), 80);
    EXPECT_EQ(FloodFillRegion(img, 4, 4, 5, 1).Count(), 1);
    // At the corner only the part of the disc inside the image counts.
    img.SetPixels_rs24RGB(0, 0, TRGB{10, 10, 10});
    // Inside the image: (0,0) (1,0) (2,0) (0,1) (1,1) (2,1) (0,2) (1,2): 8 pixels.
    EXPECT_EQ(SeedReferenceColor(img, 0, 0, 5), (TRGB{88, 88, 88}));
}

// Pixel-corner outlines: filled back as a polygon they give the region with its holes.
TEST(MagicWand, TraceOutlinesTheRegion) {
    // A single isolated pixel: its four corners.
    TRSBitmap dot(5, 4, TRSPixelFormat::rs24RGB);
    dot.SetPixels_rs24RGB(2, 1, TRGB{9, 9, 9});
    const std::vector<TPoint> sq = MagicWandTrace(dot, 2, 1, false, 0, 1);
    const std::vector<TPoint> want{{2, 1}, {3, 1}, {3, 2}, {2, 2}};
    EXPECT_EQ(sq, want);

    // A ring and a U: the polygon covers ring plus hole, the U exactly.
    TRSBitmap img(24, 24, TRSPixelFormat::rs24RGB);
    auto ring = [](int32_t x, int32_t y) {
        const double d = std::hypot(x - 10, y - 10);
        return d >= 3 && d <= 6;
    };
    auto u = [](int32_t x, int32_t y) {
        return y >= 18 && y <= 22 && x >= 2 && x <= 12 && !(x >= 5 && x <= 9 && y <= 20);
    };
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 24; ++x)
            if (ring(x, y) || u(x, y))
                img.SetPixels_rs24RGB(x, y, TRGB{255, 255, 255});
    struct Case {
        int32_t X, Y;
        std::function<bool(int32_t, int32_t)> Covered;
    };
    const Case cases[] = {{10, 4, [](int32_t x, int32_t y) { return std::hypot(x - 10, y - 10) <= 6; }},
                          {2, 18, u}};
    for (const Case& c : cases) {
        const std::vector<TPoint> poly = MagicWandTrace(img, c.X, c.Y, false, 0, 1);
        ASSERT_GE(poly.size(), 4u);
        TRSMask m;
        m.AllocateBits(24, 24, 1, true);
        m.DrawPolygon(1, poly.data(), static_cast<int32_t>(poly.size()));
        for (int32_t y = 0; y < 24; ++y)
            for (int32_t x = 0; x < 24; ++x)
                EXPECT_EQ(m.GetPixel(x, y) != 0, c.Covered(x, y))
                    << c.X << "," << c.Y << " at " << x << "," << y;
    }
    // The fill mask leaves the hole of the ring unselected.
    TRSMask fm;
    fm.AllocateBits(24, 24, 1, true);
    MagicWandFillMask(img, 10, 4, false, 0, fm, 1, 1);
    EXPECT_EQ(fm.GetPixel(10, 10), 0);
    EXPECT_NE(fm.GetPixel(10, 4), 0);
}

TEST(FloodFill, FormatsAndAlpha) {
    // rs32RGB: painted pixels get alpha byte 255.
    TRSBitmap img(4, 4, TRSPixelFormat::rs32RGB);
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    proc->CastColor(0, 0, static_cast<TColor>(0x0000FF), 0, 1, false);
    const TRGBA p = img.GetPixels_rs32RGB(3, 3);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.a, 255);

    // CastAlpha: clNone keeps the colours; a colour paints them too.
    TRSBitmap rgb(6, 2, TRSPixelFormat::rs24RGB);
    rgb.FillRect(3, 0, 5, 1, static_cast<double>(0xFFFFFF));
    auto p2 = TRastrumProc::CreateFromBitmap(&rgb);
    p2->CastAlpha(0, 0, 40, 0, 1, false, clNone);
    EXPECT_EQ(rgb.GetAlpha(0, 1), 40);
    EXPECT_EQ(rgb.GetAlpha(3, 1), 255);
    EXPECT_EQ(Px(rgb, 0, 0), (TRGB{0, 0, 0}));
    EXPECT_FALSE(rgb.AlphaChannel()->Full());
    p2->CastAlpha(4, 0, 7, 0, 1, false, static_cast<TColor>(0x00FF00));
    EXPECT_EQ(rgb.GetAlpha(5, 0), 7);
    EXPECT_EQ(Px(rgb, 5, 0), (TRGB{0, 255, 0}));
}

// With a selection the operation works on a copy of the selection's box; the seed, given in
// image coordinates, is moved into that copy.
TEST(FloodFill, SeedInsideASelectionIsTakenInImageCoordinates) {
    TTestView view(40, 40);
    TRSBitmap& img = *view.GetRSBitmap();
    img.FillRect(0, 0, 19, 39, static_cast<double>(0x202020));
    img.FillRect(20, 0, 39, 39, static_cast<double>(0x808080));
    view.Mask().SetRectangle(10, 10, 29, 29, 1);
    view.Select(true);
    TRastrumProc proc;
    proc.SetAttachedRastrum(&view);
    proc.CastColor(12, 15, TRGB{0, 0, 255}, 0, 1, false);
    EXPECT_EQ(Px(img, 12, 15), (TRGB{0, 0, 255}));
    EXPECT_EQ(Px(img, 10, 10), (TRGB{0, 0, 255}));
    EXPECT_EQ(Px(img, 19, 29), (TRGB{0, 0, 255}));
    EXPECT_EQ(Px(img, 9, 15), (TRGB{0x20, 0x20, 0x20}));  // outside the selection
    EXPECT_EQ(Px(img, 22, 25), (TRGB{0x80, 0x80, 0x80})); // the other colour
    // A seed outside the selection's box changes nothing.
    const auto before = test::Bytes(img);
    proc.CastColor(35, 35, TRGB{1, 1, 1}, 255, 1, false);
    EXPECT_EQ(test::Bytes(img), before);
}

// A region of 100 megapixels: one visited bit per pixel, no grid per region pixel.
TEST(FloodFill, HundredMegapixelRegionPeakMemory) {
    const test::ChildOutcome out = test::RunInChild(
        [] {
            TRSBitmap img;
            img.SetLocation(TRSLocation::rsMemory);
            if (!img.Allocate(10000, 10000, TRSPixelFormat::rs8g))
                return 3;
            img.Fill(77.0);
            const TRSRegion r = FloodFillRegion(img, 5000, 5000, 0, 1);
            if (r.Count() != int64_t{100000000})
                return 4;
            TRSMask m;
            m.AllocateBits(10000, 10000, 1, true);
            MagicWandFillMask(img, 0, 0, false, 0, m, 1, 1);
            return m.X2() == 9999 && m.Y2() == 9999 ? 0 : 5;
        },
        int64_t{1} << 30);
    ASSERT_TRUE(out.Exited) << "signal " << out.Signal;
    ASSERT_EQ(out.ExitCode, 0);
    // Image 100 MB, visited bits 12.5 MB (twice), 1-bit mask 12.5 MB.
    EXPECT_LT(out.PeakGrowth, int64_t{400} << 20);
    std::printf("100-megapixel flood fill: peak resident growth %.1f MiB\n", out.PeakGrowth / 1048576.0);
    ::testing::Test::RecordProperty("PeakGrowthMiB", static_cast<int>(out.PeakGrowth >> 20));
}

} // namespace magicwand_test
} // namespace rs
