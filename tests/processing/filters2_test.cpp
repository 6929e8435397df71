// Edge detection (the exponential-filter detector), the Wallis filter, edge-guided
// sharpening, frequency-zone clearing and skew detection through the edge map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "proc_test_util.h"
#include "rastrumproc.h"
#include "rsedges.h"
#include "rssettings.h"

namespace rs {
namespace filters2_test {

using test::Bytes;
using test::MakeImage;
using test::Px;

const test::TConversionInstalled kConv;

struct TProc {
    TComponent owner;
    TRastrumProc proc{&owner};
    explicit TProc(TRSBitmap& B) {
        proc.SetAttachedRSBitmap(&B);
        proc.SetUndoLocation(TRSLocation::rsMemory);
    }
    TRastrumProc* operator->() { return &proc; }
};

using test::TBands;

std::unique_ptr<TRSBitmap> Uniform(int32_t W, int32_t H, TRGB C) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b->SetPixels(x, y, C);
    return b;
}

// A bright square on a dark ground: its outline is the only edge.
std::unique_ptr<TRSBitmap> Square(int32_t W, int32_t H, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    auto b = Uniform(W, H, TRGB{30, 40, 50});
    for (int32_t y = y1; y < y2; ++y)
        for (int32_t x = x1; x < x2; ++x)
            b->SetPixels(x, y, TRGB{220, 210, 200});
    return b;
}

bool Bit(TRSBitmap& B, int32_t x, int32_t y) {
    return (static_cast<const uint8_t*>(B.GetScanLine(y))[x >> 3] & (0x80 >> (x & 7))) != 0;
}

// Black (edge) pixels of an rs1g map.
std::set<std::pair<int32_t, int32_t>> EdgePixels(TRSBitmap& B) {
    std::set<std::pair<int32_t, int32_t>> s;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            if (!Bit(B, x, y))
                s.emplace(x, y);
    return s;
}

// ---- edge detection ----

TEST(ShenCastan, UniformImagesGiveNoEdges) {
    // Sizes below the 27-pixel embedding too: the periodic continuation wraps as often as
    // needed.
    const struct { int32_t w, h; } sizes[] = {{64, 48}, {10, 5}, {1, 1}, {30, 2}};
    for (const auto& s : sizes) {
        auto b = Uniform(s.w, s.h, TRGB{90, 120, 200});
        TProc p(*b);
        p->EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true);
        ASSERT_EQ(b->PixelFormat(), TRSPixelFormat::rs1g) << s.w << "x" << s.h;
        EXPECT_EQ(b->Width(), s.w);
        EXPECT_EQ(b->Height(), s.h);
        EXPECT_TRUE(EdgePixels(*b).empty()) << s.w << "x" << s.h;
        if (s.w < 2 || s.h < 2)
            continue; // the undo list keeps no snapshot of a single row or column
        EXPECT_EQ(p->UndoCount(), 1) << s.w << "x" << s.h;
        EXPECT_EQ(p->UndoCaptions(0), "Edge Detection") << s.w << "x" << s.h;
    }
}

TEST(ShenCastan, OutlinesASquareAndKeepsTheFrameWhite) {
    auto b = Square(80, 70, 20, 20, 60, 50);
    TProc p(*b);
    // The selection is ignored: the whole image becomes the map.
    p->SetSelected(true);
    p->SetSelectedRect(TRect{0, 0, 10, 10});
    p->EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true);
    ASSERT_EQ(b->PixelFormat(), TRSPixelFormat::rs1g);
    const auto e = EdgePixels(*b);
    ASSERT_FALSE(e.empty());
    for (const auto& [x, y] : e) {
        // Every edge lies near the square's outline, none in its middle or far outside.
        const bool nearX = std::abs(x - 20) <= 3 || std::abs(x - 60) <= 3;
        const bool nearY = std::abs(y - 20) <= 3 || std::abs(y - 50) <= 3;
        EXPECT_TRUE(nearX || nearY) << x << "," << y;
        EXPECT_NE(x, 0);
        EXPECT_NE(y, 69);
    }
    // All four sides are found.
    int sides[4] = {0, 0, 0, 0};
    for (const auto& [x, y] : e) {
        sides[0] += std::abs(x - 20) <= 3;
        sides[1] += std::abs(x - 60) <= 3;
        sides[2] += std::abs(y - 20) <= 3;
        sides[3] += std::abs(y - 50) <= 3;
    }
    for (int s : sides)
        EXPECT_GT(s, 10);
}

TEST(ShenCastan, HysteresisAndThinningOnlyAddOrRemoveMarks) {
    // The traces are the same with and without hysteresis (only the marks differ), so the
    // single threshold keeps a subset; thinning removes marks from the same traces.
    auto src = MakeImage(70, 60, TRSPixelFormat::rs24RGB, 7);
    const auto run = [&](bool Hyst, int32_t Thin) {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->EdgeDetect_ShenCastan(0.9, 0.8, 7, Thin, Hyst);
        return EdgePixels(b);
    };
    const auto both = run(true, 0), single = run(false, 0), thin = run(true, 2);
    ASSERT_FALSE(both.empty());
    for (const auto& e : single)
        EXPECT_TRUE(both.count(e)) << e.first << "," << e.second;
    for (const auto& e : thin)
        EXPECT_TRUE(both.count(e)) << e.first << "," << e.second;
    EXPECT_LT(thin.size(), both.size());
    // Window sizes above 50 act as 50.
    TRSBitmap a, c;
    a.Assign(src.get());
    c.Assign(src.get());
    TProc pa(a), pc(c);
    pa->EdgeDetect_ShenCastan(0.9, 0.8, 50, 0, true);
    pc->EdgeDetect_ShenCastan(0.9, 0.8, 400, 0, true);
    EXPECT_EQ(Bytes(a), Bytes(c));
}

TEST(ShenCastan, BandsAgreeAndBadSmoothingIsRefused) {
    auto src = MakeImage(90, 75, TRSPixelFormat::rs24RGB, 11);
    std::vector<uint8_t> ref;
    for (int32_t bands : {1, 8}) {
        TBands t(bands);
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->EdgeDetect_ShenCastan(0.95, 0.9, 7, 0, true);
        if (ref.empty())
            ref = Bytes(b);
        else
            EXPECT_EQ(Bytes(b), ref);
    }
    for (double s : {0.0, 1.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->EdgeDetect_ShenCastan(0.99, s, 7, 0, true);
        EXPECT_EQ(b.PixelFormat(), TRSPixelFormat::rs24RGB) << s;
        EXPECT_EQ(Bytes(b), Bytes(*src)) << s;
        EXPECT_EQ(p->UndoCount(), 0) << s;
    }
}

TEST(ShenCastan, LongChainsNeedNoDeepStack) {
    // A wide image of fine stripes gives edge chains of thousands of pixels.
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(3000, 60, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 3000; ++x) {
            const uint8_t v = (y / 6) % 2 ? 230 : 20;
            b->SetPixels(x, y, TRGB{v, v, v});
        }
    TProc p(*b);
    p->EdgeDetect_ShenCastan(0.99, 0.9, 7, 0, true);
    ASSERT_EQ(b->PixelFormat(), TRSPixelFormat::rs1g);
    EXPECT_GT(EdgePixels(*b).size(), 3000u);
}

// ---- Wallis ----

TEST(Wallis, ThresholdingGivesBlackAndWhite) {
    auto b = MakeImage(60, 50, TRSPixelFormat::rs24RGB, 3);
    TProc p(*b);
    p->WallisFilter(10, 10, 50, 50, 1.0, 50, 50, true);
    for (int32_t y = 0; y < 50; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const TRGB c = Px(*b, x, y);
            EXPECT_TRUE((c.r == 0 && c.g == 0 && c.b == 0) || (c.r == 255 && c.g == 255 && c.b == 255))
                << x << "," << y;
        }
    EXPECT_EQ(p->UndoCaptions(0), "Wallis Filter");
}

TEST(Wallis, UniformImageMovesToTheTargetMeanByTheEdgeWeight) {
    // On a uniform image m = L, so the new L is (1 - B) L + B Md.
    const struct {
        int32_t edge, mean;
        double expect; // lightness 0..1
    } cases[] = {{0, 50, 0.4}, {100, 50, 0.5}, {100, 80, 0.8}, {50, 80, 0.6}};
    for (const auto& c : cases) {
        auto b = Uniform(40, 40, TRGB{102, 102, 102}); // L = 0.4
        TProc p(*b);
        p->WallisFilter(10, 10, c.mean, 50, 1.0, c.edge, 50, false);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{20, 20}, std::pair{39, 39}}) {
            const TRGB px = Px(*b, x, y);
            EXPECT_NEAR(px.g, c.expect * 255, 1.5) << c.edge << " " << c.mean << " at " << x << "," << y;
        }
    }
}

TEST(Wallis, PixelsNoWindowReachesKeepTheirColour) {
    // A window of the whole framed image reaches only the centre rows and columns.
    auto src = MakeImage(50, 40, TRSPixelFormat::rs24RGB, 9);
    TRSBitmap b;
    b.Assign(src.get());
    TProc p(b);
    p->WallisFilter(100, 100, 50, 50, 1.0, 50, 50, false);
    EXPECT_EQ(Px(b, 0, 0).r, Px(*src, 0, 0).r);
    EXPECT_EQ(Px(b, 49, 39).g, Px(*src, 49, 39).g);
    EXPECT_NE(Bytes(b), Bytes(*src));
}

// ---- auto sharpening ----

TEST(AutoSharp, SharpensAlongEdgesOnly) {
    auto src = Square(60, 60, 20, 20, 40, 40);
    for (int32_t i = 0; i < 60; ++i) // a soft step so there is something to sharpen
        for (int32_t y = 18; y < 22; ++y)
            src->SetPixels(i, y, TRGB{120, 120, 120});
    {
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->AutoSharp(0, 0.99);
        EXPECT_EQ(Bytes(b), Bytes(*src));
        EXPECT_EQ(p->UndoCaptions(0), "Auto Sharpen");
    }
    TRSBitmap b;
    b.Assign(src.get());
    TProc p(b);
    p->AutoSharp(30, 0.99);
    EXPECT_NE(Bytes(b), Bytes(*src));
    // Flat areas far from every edge stay as they were.
    EXPECT_EQ(Px(b, 30, 30).r, Px(*src, 30, 30).r);
    EXPECT_EQ(Px(b, 5, 50).r, Px(*src, 5, 50).r);
    auto u = Uniform(30, 30, TRGB{10, 200, 100});
    TRSBitmap ub;
    ub.Assign(u.get());
    TProc pu(ub);
    pu->AutoSharp(50, 0.99);
    EXPECT_EQ(Bytes(ub), Bytes(*u));
}

// ---- frequency zones ----

TEST(FTClearZone, ZonesOnTheDisplayedSpectrum) {
    auto src = MakeImage(64, 64, TRSPixelFormat::rs24RGB, 5);
    {
        // A zone outside the spectrum clears nothing: the image comes back within a level.
        TRSBitmap b;
        b.Assign(src.get());
        TProc p(b);
        p->FTClearZone(5000, 5000, 6000, 6000, false);
        ASSERT_EQ(b.Width(), 64);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const TRGB a = Px(b, x, y), c = Px(*src, x, y);
                ASSERT_LE(std::abs(a.r - c.r), 1);
                ASSERT_LE(std::abs(a.b - c.b), 1);
            }
        EXPECT_EQ(p->UndoCaptions(0), "FFT Clear Zone");
    }
    // A uniform grey image holds only the centre coefficient (at 32 of 64, shown at 64 of
    // the 128-wide displayed spectrum: a third of the size, at least 128): clearing other
    // zones keeps it, clearing the centre or everything leaves black.
    const struct {
        int32_t x1, y1, x2, y2;
        bool gray;
        int32_t expect; // -1: unchanged
    } cases[] = {{0, 0, 60, 60, true, -1},   {70, 0, 127, 127, false, -1}, {64, 64, 65, 65, true, 0},
                 {64, 64, 65, 65, false, 0}, {0, 0, 127, 127, false, 0},   {-50, -50, 900, 900, true, 0}};
    for (const auto& c : cases) {
        auto g = Uniform(64, 64, TRGB{140, 140, 140});
        TProc p(*g);
        p->FTClearZone(c.x1, c.y1, c.x2, c.y2, c.gray);
        const int32_t want = c.expect < 0 ? 140 : c.expect;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const TRGB px = Px(*g, x, y);
                ASSERT_LE(std::abs(px.g - want), 1) << c.x1 << "," << c.y1 << " at " << x << "," << y;
                ASSERT_LE(std::abs(px.r - want), 1);
            }
    }
}

// ---- skew through the edge map ----

// A white page with black text-like bars at Slope (rise per column).
std::unique_ptr<TRSBitmap> BarPage(double Slope, TRSPixelFormat F) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(600, 300, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 300; ++y)
        for (int32_t x = 0; x < 600; ++x)
            b->SetPixels(x, y, TRGB{255, 255, 255});
    for (int32_t line = 40; line < 270; line += 40)
        for (int32_t x = 40; x < 560; ++x)
            for (int32_t t = 0; t < 6; ++t) {
                const int32_t y = line + t + static_cast<int32_t>(std::lround((x - 300) * Slope));
                if (y >= 0 && y < 300)
                    b->SetPixels(x, y, TRGB{0, 0, 0});
            }
    if (F != TRSPixelFormat::rs24RGB) {
        auto p = TRastrumProc::CreateFromBitmap(b.get());
        p->ConvertTo(F, false);
    }
    return b;
}

TEST(Skew, EdgeDetectionFindsTheAngleOfAnyPage) {
    const double slope = std::tan(2.0 * 3.14159265358979 / 180.0);
    const struct {
        TRSPixelFormat f;
        bool edge;
        int32_t resample;
        double tol;
    } cases[] = {{TRSPixelFormat::rs24RGB, false, 0, 0.3},
                 {TRSPixelFormat::rs24RGB, true, 0, 0.3},
                 {TRSPixelFormat::rs24RGB, true, 300, 0.6},
                 {TRSPixelFormat::rs1g, true, 0, 0.3},
                 {TRSPixelFormat::rs1g, true, 300, 0.6}};
    for (const auto& c : cases) {
        auto flat = BarPage(0, c.f);
        auto turned = BarPage(slope, c.f);
        ASSERT_EQ(turned->PixelFormat(), c.f);
        const auto before = Bytes(*turned);
        auto p0 = TRastrumProc::CreateFromBitmap(flat.get());
        auto p1 = TRastrumProc::CreateFromBitmap(turned.get());
        EXPECT_NEAR(p0->SkewDetection(c.resample, 20, 0.1, c.edge), 0.0, c.tol)
            << c.edge << " " << c.resample;
        EXPECT_NEAR(std::fabs(p1->SkewDetection(c.resample, 20, 0.1, c.edge)), 2.0, c.tol)
            << c.edge << " " << c.resample;
        EXPECT_EQ(Bytes(*turned), before); // the page itself is never changed
    }
    // Resampled without the edge map, a colour page has no rs1g map to vote on.
    auto colour = BarPage(slope, TRSPixelFormat::rs24RGB);
    auto pc = TRastrumProc::CreateFromBitmap(colour.get());
    EXPECT_EQ(pc->SkewDetection(300, 20, 0.1, false), 0.0);
}

} // namespace filters2_test
} // namespace rs
