// Worked numbers of the effect families: where the geometry puts the edges, which cells the
// random effects fill and that they keep them, the word spelled out, two engines at once,
// and the camera moves of pan and zoom.
#include <gtest/gtest.h>

#include "rsmath.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxtransitions.h"
#include "transitions_test_util.h"

namespace transition_effects_test {
using namespace rs;
using namespace rs::test;
using enum TRSTransitionType;

constexpr int32_t kW = 96, kH = 64;

struct EffectRun {
    TBitmap S, T;
    TRSTransitionEffects E{nullptr};
    explicit EffectRun(TRSTransitionType Type, uint32_t Seed = 7, int32_t W = kW, int32_t H = kH) {
        InstallShapeHook();
        FillPattern(S, W, H, 0);
        FillPattern(T, W, H, 1);
        E.SetTransition(Type);
        E.SetRandomSeed(Seed);
        E.PrepareBitmap(S, T);
    }
    std::unique_ptr<TBitmap> At(double Percent) {
        auto b = std::make_unique<TBitmap>();
        E.CreateBitmap(Percent, *b);
        return b;
    }
    // The frames 0, 1, ..., Percent in turn; the last one.
    std::unique_ptr<TBitmap> Upto(int Percent) {
        std::unique_ptr<TBitmap> b;
        for (int p = 0; p <= Percent; ++p)
            b = At(p);
        return b;
    }
    bool IsT(const TBitmap& f, int32_t x, int32_t y) const { return SameAs(f, x, y, T); }
    bool IsS(const TBitmap& f, int32_t x, int32_t y) const { return SameAs(f, x, y, S); }
};

struct AltDrawing {
    explicit AltDrawing(bool On) { GetGlobalSettings()->SetTransitionsDrawAlternative(On); }
    ~AltDrawing() { GetGlobalSettings()->SetTransitionsDrawAlternative(false); }
};

TEST(TransitionEffects, PicturesDifferEverywhere) {
    EffectRun r(rsttNone);
    EXPECT_EQ(DiffCount(r.S, r.T), int64_t{kW} * kH);
}

// Random boxes land on multiples of 8: every aligned 8 x 8 cell is all target or all
// source; with the alternative drawing the boxes are 16 wide, so changed cells come in
// whole 2 x 2 groups.
TEST(TransitionEffects, RandomBoxesAreAlignedToEightPixelCells) {
    for (bool alt : {false, true}) {
        SCOPED_TRACE(alt);
        AltDrawing a(alt);
        EffectRun r(rsttRandomBoxes);
        const auto f = r.At(40);
        const int32_t cw = kW / 8, ch = kH / 8;
        std::vector<int> cell(cw * ch, 0);
        for (int32_t j = 0; j < ch; ++j)
            for (int32_t i = 0; i < cw; ++i) {
                int t = 0;
                for (int32_t y = 0; y < 8; ++y)
                    for (int32_t x = 0; x < 8; ++x)
                        t += r.IsT(*f, i * 8 + x, j * 8 + y);
                ASSERT_TRUE(t == 0 || t == 64) << i << "," << j << ": " << t;
                cell[j * cw + i] = t == 64;
            }
        int changed = 0;
        for (int v : cell)
            changed += v;
        EXPECT_GT(changed, 0);
        if (alt) {
            // Each changed cell lies in a changed 2 x 2 group (boxes at the right and bottom
            // border are cut by the picture).
            for (int32_t j = 0; j < ch; ++j)
                for (int32_t i = 0; i < cw; ++i) {
                    if (!cell[j * cw + i])
                        continue;
                    bool inGroup = false;
                    for (int32_t dj = -1; dj <= 0 && !inGroup; ++dj)
                        for (int32_t di = -1; di <= 0 && !inGroup; ++di) {
                            bool all = true;
                            for (int32_t q = 0; q < 4; ++q) {
                                const int32_t ci = i + di + q % 2, cj = j + dj + q / 2;
                                if (ci < 0 || cj < 0)
                                    all = false;
                                else if (ci < cw && cj < ch)
                                    all = all && cell[cj * cw + ci];
                            }
                            inGroup = all;
                        }
                    EXPECT_TRUE(inGroup) << i << "," << j;
                }
        }
    }
}

// The flat page flip at half way: the turning page has no width, its edge line stands on
// the spine, the left half is still the source and the right half is the target.
TEST(TransitionEffects, PageFlipAtHalfWayHasItsEdgeAtTheSpine) {
    EffectRun r(rsttPageFlip);
    const auto f = r.At(50);
    ASSERT_EQ(r.E.Step(), 512);
    const int32_t hw = kW / 2;
    for (int32_t y = 0; y < kH; y += 7) {
        EXPECT_EQ(PixelAt(*f, hw, y), (TRGB{0, 0, 0})) << y;
        EXPECT_TRUE(r.IsS(*f, hw - 1, y)) << y;
        EXPECT_TRUE(r.IsT(*f, hw + 1, y)) << y;
    }
}

// Twelve bands in an order drawn once per run, each growing over 8 %: all full at 97 %.
TEST(TransitionEffects, RandomOrderBandsAreFullFromNinetySevenPercent) {
    EffectRun r(rsttRectanglesFromTheLeft);
    const auto f90 = r.Upto(90);
    EXPECT_GT(DiffCount(*f90, r.T), 0);
    // Band rows are whole stripes: a row's target part starts at the left edge.
    for (int32_t y = 0; y < kH; ++y) {
        bool seenS = false;
        for (int32_t x = 0; x < kW; ++x) {
            if (r.IsS(*f90, x, y))
                seenS = true;
            else
                EXPECT_FALSE(seenS) << x << "," << y;
        }
    }
    const auto f97 = r.Upto(97);
    EXPECT_EQ(DiffCount(*f97, r.T), 0);
}

// The boxes of a run come from a seed fixed for the run: asking for 30 % directly gives the
// boxes of the frames 0 to 30, and every box of 30 % is there at 31 %.
TEST(TransitionEffects, RandomBigBoxesKeepTheirPatternThroughTheRun) {
    EffectRun a(rsttRandomBigBoxes, 99), b(rsttRandomBigBoxes, 99), c(rsttRandomBigBoxes, 99);
    const auto direct = a.At(30);
    const auto stepped = b.Upto(30);
    EXPECT_EQ(DiffCount(*direct, *stepped), 0);
    const auto later = c.At(31);
    int64_t lost = 0, boxes = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (a.IsT(*direct, x, y)) {
                ++boxes;
                lost += !c.IsT(*later, x, y);
            }
    EXPECT_GT(boxes, 0);
    EXPECT_EQ(lost, 0);
}

// Pac-man in three rows at 40 %: the first row is eaten, the second (running from the right)
// up to MulDiv (W, 7, 33) from its start, the third still shows the source.
TEST(TransitionEffects, PacmanThreeRowsAtFortyPercent) {
    EffectRun r(rsttPacman3Row);
    const auto f = r.At(40);
    const int32_t rh = kH / 3 + 1, eaten = MulDiv(kW, 7, 33);
    ASSERT_EQ(eaten, 20);
    for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_TRUE(r.IsT(*f, x, y)) << x << "," << y;
    // Second row, away from its middle (mouth and pellets): eaten from the right.
    const int32_t y1 = rh + 2;
    EXPECT_TRUE(r.IsT(*f, kW - 1, y1));
    EXPECT_TRUE(r.IsT(*f, kW - eaten + 1, y1));
    EXPECT_TRUE(r.IsS(*f, kW - eaten - rh / 2 - 2, y1));
    EXPECT_TRUE(r.IsS(*f, 5, y1));
    for (int32_t y = 2 * rh; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            ASSERT_TRUE(r.IsS(*f, x, y)) << x << "," << y;
}

// The word is spelled out letter by letter; quoted, it is one unit.
TEST(TransitionEffects, WordRegionSpellsTheWord) {
    TRSWordTransitionParams* wp = GetGlobalSettings()->WordTransitionParams();
    wp->SetFontName("DejaVu Sans");
    const TRect box(0, 0, 200, 100);
    auto regionOf = [&](const std::string& word, int32_t percent, bool whole) {
        wp->SetWord(word);
        return CreateWordRegion(box, percent, 0, 60, whole, true);
    };
    auto same = [](const HRGN& a, const HRGN& b) {
        return a && b && a->Rects().size() == b->Rects().size() &&
               CombineRgn(*a, *b, TRegionCombineMode::RGN_XOR)->IsEmpty();
    };
    const HRGN A = regionOf("A", 0, true), B = regionOf("B", 0, true), C = regionOf("C", 0, true);
    ASSERT_TRUE(A && !A->IsEmpty());
    struct Case {
        int32_t Percent;
        const HRGN* Want;
    };
    for (const Case& c : {Case{0, &A}, Case{10, &A}, Case{19, &A}, Case{20, &B}, Case{39, &B}, Case{40, &C},
                          Case{59, &C}, Case{60, &C}, Case{100, &C}}) {
        SCOPED_TRACE(c.Percent);
        EXPECT_TRUE(same(regionOf("ABC", c.Percent, false), *c.Want));
    }
    EXPECT_TRUE(same(regionOf("\"ABC\"", 10, false), regionOf("ABC", 10, true)));
    EXPECT_FALSE(same(regionOf("ABC", 10, true), A));
    // An empty word becomes "A" in the settings.
    wp->SetWord("");
    EXPECT_TRUE(same(CreateWordRegion(box, 0, 0, 60, true, true), A));
    EXPECT_EQ(wp->Word(), "A");
    wp->SetWord("A");
    wp->SetFontName("Arial");
}

// Engines keep their random and clocked state to themselves: frames drawn by two engines in
// turn are those each draws alone.
TEST(TransitionEffects, TwoEnginesAtOnceDrawWhatEachDrawsAlone) {
    for (TRSTransitionType t :
         {rsttRectanglesFromTheLeft, rsttShreddedFromLeft, rsttRandomPoints, rsttRandomBigBoxes}) {
        SCOPED_TRACE(static_cast<int>(t));
        EffectRun alone1(t, 1), alone2(rsttRectanglesFromTheTop, 2);
        EffectRun both1(t, 1), both2(rsttRectanglesFromTheTop, 2);
        for (int p = 0; p <= 100; p += 5) {
            const auto a1 = alone1.At(p);
            const auto a2 = alone2.At(p);
            const auto b2 = both2.At(p);
            const auto b1 = both1.At(p);
            ASSERT_EQ(DiffCount(*a1, *b1), 0) << p;
            ASSERT_EQ(DiffCount(*a2, *b2), 0) << p;
        }
    }
}

// Small pictures: a random-shape grid still advances, a soft wipe without room for a ramp
// has a hard edge.
TEST(TransitionEffects, SmallPicturesDoNotHangOrDivideByZero) {
    for (TRSTransitionType t : {rsttRandomHearts, rsttRandomStar5s, rsttRandomWord, rsttRandomExplosions}) {
        EffectRun r(t, 3, 20, 12);
        r.Upto(100);
    }
    EffectRun w(rsttSoftWipeFromLeft, 3, 6, 4);
    const auto f = w.At(50);
    const int32_t pos = MulDiv(6, 512, 1024);
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_TRUE(x < pos ? w.IsT(*f, x, 1) : w.IsS(*f, x, 1)) << x;
}

// Pan and zoom: the same window at every step, and a window beyond the image letterboxed on
// the background.
TEST(TransitionEffects, PanZoomStillWindowAndLetterbox) {
    TRSBitmap full(80, 60, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            uint8_t* p = static_cast<uint8_t*>(full.GetScanLine(y)) + x * 3;
            p[0] = static_cast<uint8_t>(100 + x);
            p[1] = static_cast<uint8_t>(50 + y);
            p[2] = 200;
        }
    TBitmap frameSize(100, 50, TPixelFormat::pf24bit);
    TRSTransitionEffects e(nullptr);
    e.SetTransition(rsttPanZoom);
    e.SetBackground(TColor(0x00FF00)); // green
    e.SetFullImage(&full);
    e.SetStartRect(TRect(10, 10, 50, 30));
    e.SetEndRect(TRect(10, 10, 50, 30));
    e.PrepareBitmap(frameSize, frameSize);
    TBitmap f0, f50, f100;
    e.CreateBitmap(0, f0);
    e.CreateBitmap(50, f50);
    e.CreateBitmap(100, f100);
    EXPECT_EQ(DiffCount(f0, f50), 0);
    EXPECT_EQ(DiffCount(f0, f100), 0);
    // The window (10, 10)-(50, 30) scaled 2.5 times: the frame's middle shows image pixel
    // (30, 20).
    EXPECT_EQ(PixelAt(f0, 50, 25), (TRGB{130, 70, 200}));

    e.SetStartRect(TRect(-10, -10, 90, 70));
    e.SetEndRect(TRect(-10, -10, 90, 70));
    e.PrepareBitmap(frameSize, frameSize);
    TBitmap box;
    e.CreateBitmap(50, box);
    // 80 x 60 fitted into 100 x 50: 67 x 50 centred, the sides green.
    EXPECT_EQ(PixelAt(box, 2, 25), (TRGB{0, 0xFF, 0}));
    EXPECT_EQ(PixelAt(box, 97, 25), (TRGB{0, 0xFF, 0}));
    EXPECT_EQ(PixelAt(box, 50, 25).r, 200);
}

// CalcPanZoomRects, worked by hand for a sample, and the relations of the whole table.
TEST(PanZoomRects, HandWorkedSamples) {
    using enum TRSPanZoomType;
    struct Case {
        int32_t CW, CH, IW, IH;
        TRSPanZoomType Type;
        int32_t Zoom;
        TRect Start, End;
    };
    const Case cases[] = {
        // 406 x 306: usable 400 x 300 from (2, 2); a 2:1 window fits 400 x 200; zoom 320 x 160.
        {200, 100, 406, 306, rspzPanTopLeftToBottomRight, 20, {2, 2, 322, 162}, {82, 142, 402, 302}},
        {200, 100, 406, 306, rspzZoomInToCenter, 20, {2, 52, 402, 252}, {42, 72, 362, 232}},
        {200, 100, 406, 306, rspzZoomInToCenter, 0, {2, 52, 402, 252}, {42, 72, 362, 232}}, // 0 counts as 20
        {200, 100, 406, 306, rspzPanLeftToRightOrTopToBottom, 20, {2, 2, 402, 202}, {2, 102, 402, 302}},
        {200, 100, 406, 306, rspzFullZoomInToCenter, 20, {2, 2, 402, 302}, {42, 32, 362, 272}},
        {200, 100, 406, 306, rspzFullZoomOutFromCenter, 20, {42, 32, 362, 272}, {2, 2, 402, 302}},
        // A portrait of the window's shape pans the zoom box from top to bottom.
        {300, 400, 306, 406, rspzPanLeftToRightOrTopToBottom, 20, {32, 2, 272, 322}, {32, 82, 272, 402}},
        // A landscape in a window of another shape pans the fitted box from left to right.
        {100, 100, 406, 306, rspzPanLeftToRightOrTopToBottom, 20, {2, 2, 302, 302}, {102, 2, 402, 302}},
        // Nothing usable: the whole image, still.
        {200, 100, 6, 6, rspzZoomInToCenter, 20, {0, 0, 6, 6}, {0, 0, 6, 6}},
        {0, 100, 406, 306, rspzZoomInToCenter, 20, {0, 0, 406, 306}, {0, 0, 406, 306}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.Type) << " " << c.IW << "x" << c.IH);
        TRect s, e;
        CalcPanZoomRects(c.CW, c.CH, c.IW, c.IH, c.Type, c.Zoom, s, e);
        EXPECT_EQ(s, c.Start);
        EXPECT_EQ(e, c.End);
    }
}

TEST(PanZoomRects, TableRelations) {
    struct Shape {
        int32_t CW, CH, IW, IH;
    };
    const Shape shapes[] = {
        {200, 100, 406, 306}, {100, 150, 406, 306}, {200, 100, 306, 406}, {300, 400, 306, 406}};
    auto rects = [](const Shape& sh, int t) {
        std::pair<TRect, TRect> r;
        CalcPanZoomRects(sh.CW, sh.CH, sh.IW, sh.IH, static_cast<TRSPanZoomType>(t), 20, r.first, r.second);
        return r;
    };
    for (const Shape& sh : shapes) {
        SCOPED_TRACE(::testing::Message() << sh.CW << "x" << sh.CH << " " << sh.IW << "x" << sh.IH);
        const std::pair<int, int> swapped[] = {{3, 0},   {2, 1},   {8, 4},   {9, 5},   {10, 6},
                                               {11, 7},  {15, 12}, {16, 13}, {17, 14}, {23, 18},
                                               {24, 19}, {25, 20}, {26, 21}, {27, 22}};
        for (auto [a, b] : swapped) {
            const auto ra = rects(sh, a), rb = rects(sh, b);
            EXPECT_EQ(ra.first, rb.second) << a;
            EXPECT_EQ(ra.second, rb.first) << a;
        }
        for (int t = 28; t <= 36; ++t) {
            const auto in = rects(sh, t), out = rects(sh, t + 9);
            EXPECT_EQ(in.first, out.second);
            EXPECT_EQ(in.second, out.first);
        }
        for (int t = 0; t < TRSPanZoomTypeCount; ++t) {
            const auto r = rects(sh, t);
            for (const TRect& q : {r.first, r.second}) {
                EXPECT_GE(q.Left, 2) << t;
                EXPECT_GE(q.Top, 2) << t;
                EXPECT_LE(q.Right, sh.IW - 4) << t;
                EXPECT_LE(q.Bottom, sh.IH - 4) << t;
                EXPECT_GT(q.Width(), 0) << t;
            }
        }
    }
}

// Region effects at half way, on a fresh run (one frame): probe points placed by the
// geometry (96 x 64 gives PW = 48, PH = 32 at 50 %), one pixel either side of the edges.
TEST(TransitionEffects, RegionEffectsAtHalfWayPutTheirEdgesWhereTheGeometrySays) {
    enum Want { kT, kS, kNotS };
    struct Probe {
        int32_t X, Y;
        Want W;
    };
    struct Case {
        TRSTransitionType Type;
        std::vector<Probe> Probes;
    };
    const std::vector<Case> cases = {
        // Block (0, 0, 48, 32) of the target.
        {rsttWipeFromTopLeft, {{0, 0, kT}, {47, 31, kT}, {48, 31, kS}, {47, 32, kS}}},
        // Block (24, 0, 48, 64): (W - PW) div 2 = 24.
        {rsttWipeOutFromVerticalCenter, {{23, 10, kS}, {24, 10, kT}, {71, 10, kT}, {72, 10, kS}}},
        // The whole target squeezed into (0, 0, 48, 64).
        {rsttExpandFromLeft, {{47, 10, kNotS}, {48, 10, kS}, {95, 63, kS}}},
        // The target shifted left by 48: C(x) = T(x + 48).
        {rsttSlideInFromLeft, {{48, 10, kS}, {95, 10, kS}}},
        // Bars 2 rows thick (min (W, H) div 50 + 1) from the left, 96 wide: rows 0-1, 4-5 ...
        {rsttBarsInFromLeft, {{50, 0, kT}, {50, 1, kT}, {50, 2, kS}, {50, 3, kS}, {50, 4, kT}}},
        // Blinds: n = 2, a = 1: rows y - 1 .. y for y = 2, 6, 10 ...
        {rsttHorizontalBlinds,
         {{10, 0, kS}, {10, 1, kT}, {10, 2, kT}, {10, 3, kS}, {10, 4, kS}, {10, 5, kT}}},
        // Diamond (0, 32), (48, 0), (96, 32), (48, 64): at row 1 (centre 1.5) it spans 45.75 .. 50.25
        // (pixel centres inside: 46 .. 49; the region rasteriser may differ by a pixel at edges).
        {rsttDiamondWipeFromCenter,
         {{48, 32, kT}, {1, 1, kS}, {48, 1, kT}, {44, 1, kS}, {47, 1, kT}, {48, 1, kT}, {51, 1, kS}}},
        // Rounded rectangle (0, 0, 96, 64) with corner ellipses 86 x 57: corners stay.
        {rsttCircularWipeFromCenter, {{48, 32, kT}, {0, 0, kS}, {95, 63, kS}, {48, 1, kT}}},
        // Triangle (0, 0), (96, 0), (0, 64).
        {rsttWipeDiagonalFromTopLeft, {{1, 1, kT}, {94, 0, kT}, {0, 62, kT}, {60, 40, kS}, {95, 63, kS}}},
        // Both bar patterns of 2PW, 2PH from opposite corners, where both cover: at 50 % both
        // are the full rows 0-1, 4-5 ... and the full columns 0-1, 4-5 ...
        {rsttCrisscrossWipeFromBottomLeftTopRight,
         {{0, 0, kT}, {0, 2, kT}, {2, 0, kT}, {2, 2, kS}, {3, 6, kS}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Type));
        EffectRun r(c.Type);
        const auto f = r.At(50);
        for (const Probe& p : c.Probes) {
            if (p.W == kT)
                EXPECT_TRUE(r.IsT(*f, p.X, p.Y)) << p.X << "," << p.Y;
            else if (p.W == kS)
                EXPECT_TRUE(r.IsS(*f, p.X, p.Y)) << p.X << "," << p.Y;
            else
                EXPECT_FALSE(r.IsS(*f, p.X, p.Y)) << p.X << "," << p.Y;
        }
        if (c.Type == rsttSlideInFromLeft) {
            for (int32_t y = 0; y < kH; y += 9)
                for (int32_t x = 0; x < 48; x += 7)
                    EXPECT_EQ(PixelAt(*f, x, y), PixelAt(r.T, x + 48, y)) << x << "," << y;
        }
    }
}

} // namespace transition_effects_test
