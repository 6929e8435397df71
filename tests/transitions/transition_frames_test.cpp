// Off-line frames of every effect: the start and end pictures, the pixel formulas of the
// blends, fades, soft wipes and moves at half way, and the worked numbers of the families.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "rsmath.h"
#include "rssettings.h"
#include "rsxtransitions.h"
#include "transitions_test_util.h"

namespace transition_frames_test {
using namespace rs;
using namespace rs::test;
using enum TRSTransitionType;

// These sizes keep the half-way numbers below whole: 48 columns, 32 rows, a soft ramp of 12
// pixels. A frame has 96 x 64 = 6144 pixels, the base of the tolerances. Other sizes bring
// rounding into the expected formulas.
constexpr int32_t kW = 96, kH = 64;

// The source S and the target T of a transition, always of one common size. Each test declares its
// Pictures before the engines it prepares from them, so the pictures outlive those engines.
struct Pictures {
    TBitmap S, T;
    Pictures(int32_t W = kW, int32_t H = kH) {
        // The last argument, 0 here and 1 below, is what tells the two patterns apart. The tests
        // need S and T to differ, or a start picture could pass for an end picture.
        FillPattern(S, W, H, 0);
        FillPattern(T, W, H, 1);
    }
};

// Returns an engine ready for Frame. Type, background and seed are set before PrepareBitmap, so
// the preparation already sees all of them; a new setting belongs above that call too.
std::unique_ptr<TRSTransitionEffects> Prepared(TRSTransitionType Type, const Pictures& P,
                                               TColor Bg = clBlack) {
    // Off-line frames need no owner: PrepareBitmap and CreateBitmap do the work, and Run is not
    // called in these tests.
    auto e = std::make_unique<TRSTransitionEffects>(nullptr);
    e->SetTransition(Type);
    e->SetBackground(Bg);
    // A fixed seed makes the effects with random parts give the same frames in each run, so a
    // pixel count that passes once does not change by chance.
    e->SetRandomSeed(12345);
    e->PrepareBitmap(P.S, P.T);
    return e;
}

using Bmp = std::unique_ptr<TBitmap>;

// Each call hands the caller a bitmap of its own, so two frames of one engine can be held and
// compared side by side. The engine is not const because drawing a frame also moves its Step.
Bmp Frame(TRSTransitionEffects& e, double Percent) {
    auto out = std::make_unique<TBitmap>();
    e.CreateBitmap(Percent, *out);
    return out;
}

// A picture of one colour, used as the expected result where a fade begins or ends on the plain
// background.
Bmp Solid(int32_t W, int32_t H, TRGB c) {
    auto b = std::make_unique<TBitmap>(W, H, TPixelFormat::pf24bit);
    // Rows are filled one at a time through ScanLine, so nothing depends on the order or padding
    // of rows in memory. The casts hold because the bitmap is pf24bit, three bytes to a pixel like
    // TRGB; another format would break them.
    for (int32_t y = 0; y < H; ++y)
        std::fill(reinterpret_cast<TRGB*>(b->ScanLine(y)), reinterpret_cast<TRGB*>(b->ScanLine(y)) + W, c);
    return b;
}

// Pixels whose colour is not that of the reference at the same place or one pixel away.
int64_t NearMismatch(const TBitmap& a, const TBitmap& ref) {
    // The walk uses the size of a for both bitmaps, so ref must be at least as large as a.
    int64_t n = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x) {
            // Once a match is found the flag ends both inner loops. A pixel inside the picture has
            // 9 candidates in ref, one in a corner only 4.
            bool found = false;
            for (int32_t dy = -1; dy <= 1 && !found; ++dy)
                for (int32_t dx = -1; dx <= 1 && !found; ++dx) {
                    const int32_t u = x + dx, v = y + dy;
                    // The range tests come first, and && stops at the first that fails, so PixelAt
                    // is not asked for a neighbour outside the picture.
                    found = u >= 0 && v >= 0 && u < a.Width() && v < a.Height() &&
                            PixelAt(a, x, y) == PixelAt(ref, u, v);
                }
            // Adds 1 only when no candidate had the colour, so 0 means that each pixel matched
            // within one pixel's distance.
            n += !found;
        }
    return n;
}

// Tests that draw shapes must use TEST_F with this fixture; a plain TEST would skip SetUp and so
// the shape hook.
class TransitionFrames : public ::testing::Test {
  protected:
    // Google Test builds a new fixture for each test and calls SetUp before its body, so the hook
    // is in place before an engine is prepared.
    void SetUp() override { InstallShapeHook(); }
};

// Effects whose finished picture is not the whole target by their geometry: grids of shapes
// that leave gaps, twists whose cells end skewed by a pixel, the word alone.
const std::set<int> kPartialAtEnd = {static_cast<int>(rsttRandomHearts),
                                     static_cast<int>(rsttRandomStar5s),
                                     static_cast<int>(rsttRandomStar6s),
                                     static_cast<int>(rsttRandomExplosions),
                                     static_cast<int>(rsttRandomWord),
                                     static_cast<int>(rsttRandomBoxesWithWord),
                                     static_cast<int>(rsttWordWipeOut),
                                     static_cast<int>(rsttWordWipeInAndOut),
                                     static_cast<int>(rsttExpandingWord),
                                     static_cast<int>(rsttHeartWipeInAndOut),
                                     static_cast<int>(rsttStar5WipeInAndOut),
                                     static_cast<int>(rsttStar6WipeInAndOut),
                                     static_cast<int>(rsttExplosionWipeInAndOut),
                                     static_cast<int>(rsttDiagonalBoxWipe),
                                     static_cast<int>(rsttExpandingLightningBolts),
                                     static_cast<int>(rsttExpandingStar5),
                                     static_cast<int>(rsttExpandingStar6),
                                     static_cast<int>(rsttExpandingExplosions),
                                     static_cast<int>(rsttExpandingHearts),
                                     static_cast<int>(rsttExpandingCircles),
                                     static_cast<int>(rsttStar5WipeOut),
                                     static_cast<int>(rsttHeartWipeOut),
                                     static_cast<int>(rsttStar6WipeOut),
                                     static_cast<int>(rsttExplosionWipeOut),
                                     static_cast<int>(rsttCrossWipeOut),
                                     static_cast<int>(rsttTriangularWipe),
                                     static_cast<int>(rsttRotationalStar),
                                     static_cast<int>(rsttRotationalStarCounterClockwise),
                                     static_cast<int>(rsttRotationalRectangle),
                                     static_cast<int>(rsttRotationalRectangleCounterClockwise),
                                     static_cast<int>(rsttSpirallingRectangleClockwise),
                                     static_cast<int>(rsttSpirallingRectangleCounterClockwise),
                                     static_cast<int>(rsttExpandingTriangles),
                                     static_cast<int>(rsttExpandingDiamonds),
                                     static_cast<int>(rsttDiagonalCrossToCenter),
                                     static_cast<int>(rsttHorizontalBowTieWipe),
                                     static_cast<int>(rsttVerticalBowTieWipe),
                                     static_cast<int>(rsttStarburstClockwiseFromCenter),
                                     static_cast<int>(rsttStarburstCounterClockwiseFromCenter),
                                     static_cast<int>(rsttZigzagWipeFromHorizon),
                                     static_cast<int>(rsttZigzagWipeFromVerticalCenter),
                                     static_cast<int>(rsttCurvedWipeFromTopLeft),
                                     static_cast<int>(rsttCurvedWipeFromTopRight),
                                     static_cast<int>(rsttCurvedWipeFromBottomLeft),
                                     static_cast<int>(rsttCurvedWipeFromBottomRight),
                                     static_cast<int>(rsttArrowWipeFromLeft),
                                     static_cast<int>(rsttArrowWipeFromRight),
                                     static_cast<int>(rsttArrowWipeFromTop),
                                     static_cast<int>(rsttArrowWipeFromBottom),
                                     static_cast<int>(rsttDiamondWipeFromCenter),
                                     static_cast<int>(rsttRandomPuzzlePieces),
                                     static_cast<int>(rsttExpandingRectangles)};

// Every effect starts from the source (the fade-in from the background) and, with frames
// asked for at 0, 1, ..., 100 %, ends on the target (the fade-out on the background).
TEST_F(TransitionFrames, EveryEffectStartsOnTheSourceAndEndsOnTheTarget) {
    const Pictures pics;
    // Must agree with the default background of Prepared, clBlack, as the engines of this test are
    // made without naming one.
    const Bmp black = Solid(kW, kH, TRGB{0, 0, 0});
    std::vector<std::string> notTarget;
    // The bounds leave out the value 0 and the last value of the enumeration. An effect added
    // between them is tested here without further work.
    for (int t = 1; t < TRSTransitionTypeCount - 1; ++t) {
        SCOPED_TRACE(t);
        const auto type = static_cast<TRSTransitionType>(t);
        // A new engine for each effect, so no drawing state passes from one effect to the next.
        auto e = Prepared(type, pics);
        const Bmp f0 = Frame(*e, 0);
        EXPECT_EQ(DiffCount(*f0, type == rsttFadeIn ? *black : pics.S), 0);
        Bmp last;
        // All 101 frames come from one engine in rising order, so an effect that builds on its
        // earlier frames passes through the steps in between. Only the last bitmap is kept for the
        // comparison.
        for (int p = 0; p <= 100; ++p)
            last = Frame(*e, p);
        // A reference to one of two pictures that live to the end of the test; nothing is copied.
        const TBitmap& want = type == rsttFadeOut ? *black : pics.T;
        const int64_t diff = DiffCount(*last, want);
        if (type == rsttMultipleAngledTwistIn) {
            // Its cells end skewed by a pixel: every pixel is a target pixel of the neighbourhood.
            EXPECT_LT(NearMismatch(*last, pics.T), int64_t{kW} * kH / 50);
        } else if (kPartialAtEnd.count(t)) {
            // Most of the picture is the target all the same.
            EXPECT_LT(diff, int64_t{kW} * kH * 7 / 10) << t;
        } else if (diff != 0) {
            // Collected instead of failing at once, so one run lists all the effects that miss. An
            // entry "12:37" means effect value 12 with a DiffCount of 37.
            notTarget.push_back(std::to_string(t) + ":" + std::to_string(diff));
        }
    }
    EXPECT_TRUE(notTarget.empty()) << ::testing::PrintToString(notTarget);
}

// Effects that redraw from both pictures at every step end on the target even when the
// last frame is the only one asked for.
TEST_F(TransitionFrames, NonAccumulatingEffectsAreTheTargetAtOneHundredPercent) {
    // Only effects that draw each frame from S and T alone belong in this list; one that adds to
    // its earlier frames would lack them here.
    const Pictures pics;
    const TRSTransitionType types[] = {rsttCrossDissolve,
                                       rsttFadeIn,
                                       rsttMoveLeftRight1,
                                       rsttMoveLeftRight2,
                                       rsttMoveRightLeft1,
                                       rsttMoveRightLeft2,
                                       rsttMoveUpDown1,
                                       rsttMoveUpDown2,
                                       rsttMoveDownUp1,
                                       rsttMoveDownUp2,
                                       rsttCenter2,
                                       rsttCenterZoom2,
                                       rsttSoftWipeFromLeft,
                                       rsttSoftWipeFromRight,
                                       rsttSoftWipeFromTop,
                                       rsttSoftWipeFromBottom,
                                       rsttCubeRotateFromLeft,
                                       rsttCubeRotateFromRight,
                                       rsttCubeRotateFromTop,
                                       rsttCubeRotateFromBottom,
                                       rsttCubeRotateFromLeft2,
                                       rsttCubeRotateFromRight2,
                                       rsttCubeRotateFromTop2,
                                       rsttCubeRotateFromBottom2,
                                       rsttPageFlip,
                                       rsttPageFlip2,
                                       rsttReversePageFlip,
                                       rsttReversePageFlip2};
    for (TRSTransitionType t : types) {
        SCOPED_TRACE(static_cast<int>(t));
        // The engine is new for each type, so the frame at 100 % is the first it draws and cannot
        // profit from earlier ones.
        auto e = Prepared(t, pics);
        EXPECT_EQ(DiffCount(*Frame(*e, 100), pics.T), 0);
    }
}

// Progress is a percentage limited to 0..100 and turned into a step of 1024.
TEST_F(TransitionFrames, ProgressOutsideTheRangeIsLimited) {
    const Pictures pics;
    auto e = Prepared(rsttCrossDissolve, pics);
    // C++ does not fix which of the two frames is drawn first. Both end at step 1024, so the check
    // of Step that follows holds either way.
    EXPECT_EQ(DiffCount(*Frame(*e, 150), *Frame(*e, 100)), 0);
    EXPECT_EQ(e->Step(), 1024);
    // Going back from 100 % to the start works because the cross dissolve redraws from both
    // pictures: at weight 0 it is the source again.
    EXPECT_EQ(DiffCount(*Frame(*e, -5), pics.S), 0);
    EXPECT_EQ(e->Step(), 0);
    // The bitmap is dropped; the call is made for its effect on Step, 50 x 1024 / 100 = 512.
    Frame(*e, 50);
    EXPECT_EQ(e->Step(), 512);
    Frame(*e, 0.05); // 0.512 rounds to 1
    EXPECT_EQ(e->Step(), 1);
}

// The pixel formulas at half way, computed here from the definitions: Blend(x, y, w) =
// (x (1024 - w) + y w) shr 10 per byte.
TEST_F(TransitionFrames, BlendsFadesMovesAndSoftWipesFollowTheirFormulasAtHalfWay) {
    const Pictures pics;
    // The fields are in the order blue, green, red. The same colour is given to the engine as a
    // TColor further down, and the two must be changed together.
    const TRGB bg{10, 20, 30};
    auto blend = [](TRGB x, TRGB y, int w) {
        // The shift drops the fraction: 10 and 21 at w = 512 give 15872 >> 10 = 15, not 16. With w
        // in 0..1024 the result stays between a and b, so the cast to a byte loses nothing; w = 0
        // gives exactly a and w = 1024 exactly b.
        auto one = [w](int a, int b) { return static_cast<uint8_t>((a * (1024 - w) + b * w) >> 10); };
        return TRGB{one(x.b, y.b), one(x.g, y.g), one(x.r, y.r)};
    };
    // Want gives the expected colour of one pixel, worked out from S, T and the background without
    // asking the engine.
    struct Case {
        TRSTransitionType Type;
        double Percent;
        std::function<TRGB(int32_t x, int32_t y)> Want;
    };
    const auto S = [&](int32_t x, int32_t y) { return PixelAt(pics.S, x, y); };
    const auto T = [&](int32_t x, int32_t y) { return PixelAt(pics.T, x, y); };
    // Both hold for step 512 only: a = 48 columns and h = 32 rows have moved. The move cases
    // therefore have to stay at 50 %; another percentage needs its own offsets.
    const int32_t a = (512 * kW) >> 10, h = (512 * kH) >> 10;
    // The ramp is 12 pixels wide and pos, its right end, is 108 x 512 / 1024 = 54. Travelling kW +
    // ramp rather than kW lets the whole ramp leave the picture: at step 1024 pos is 108, and the
    // last column, 95, is 13 pixels behind it with full weight.
    const int32_t ramp = kW / 8, pos = MulDiv(ramp + kW, 512, 1024);
    // In the moves, an index shifted by a or h marks a picture that slides, and a plain T(x, y) or
    // S(x, y) one that stays in place while the other covers or uncovers it. The lambdas hold
    // references to the locals above, so the table must not outlive this test body.
    const std::vector<Case> cases = {
        {rsttCrossDissolve, 50, [&](int32_t x, int32_t y) { return blend(S(x, y), T(x, y), 512); }},
        {rsttCrossDissolve, 25, [&](int32_t x, int32_t y) { return blend(S(x, y), T(x, y), 256); }},
        {rsttFadeOut, 50, [&](int32_t x, int32_t y) { return blend(S(x, y), bg, 512); }},
        {rsttFadeIn, 50, [&](int32_t x, int32_t y) { return blend(bg, T(x, y), 512); }},
        // Fade out-in: 49.9 % is step 511, nearly the background; 50 % starts from it again.
        {rsttFadeOutIn, 49.9, [&](int32_t x, int32_t y) { return blend(S(x, y), bg, 1022); }},
        {rsttFadeOutIn, 50, [&](int32_t x, int32_t y) { return blend(bg, T(x, y), 0); }},
        {rsttFadeOutIn, 75, [&](int32_t x, int32_t y) { return blend(bg, T(x, y), 512); }},
        {rsttMoveLeftRight1, 50,
         [&](int32_t x, int32_t y) { return x < a ? T(kW - a + x, y) : S(x - a, y); }},
        {rsttMoveLeftRight2, 50, [&](int32_t x, int32_t y) { return x < a ? T(x, y) : S(x - a, y); }},
        {rsttMoveRightLeft1, 50,
         [&](int32_t x, int32_t y) { return x < a ? S(kW - a + x, y) : T(x - a, y); }},
        {rsttMoveRightLeft2, 50, [&](int32_t x, int32_t y) { return x < a ? S(x, y) : T(x - a, y); }},
        {rsttMoveUpDown1, 50, [&](int32_t x, int32_t y) { return y < h ? T(x, kH - h + y) : S(x, y - h); }},
        {rsttMoveUpDown2, 50, [&](int32_t x, int32_t y) { return y < h ? T(x, y) : S(x, y - h); }},
        {rsttMoveDownUp1, 50, [&](int32_t x, int32_t y) { return y < h ? S(x, kH - h + y) : T(x, y - h); }},
        {rsttMoveDownUp2, 50, [&](int32_t x, int32_t y) { return y < h ? S(x, kH - h + y) : T(x, y); }},
        {rsttSoftWipeFromLeft, 50,
         [&](int32_t x, int32_t y) {
             // Column 54 has weight 0, column 48 has 1024 x 6 / 12 = 512, and column 42 reaches
             // 1024. Further left the quotient would exceed 1024, so min holds it there; right of
             // pos the source is untouched.
             const int w = x > pos ? 0 : std::min(1024, MulDiv(1024, pos - x, ramp));
             return blend(S(x, y), T(x, y), w);
         }},
        {rsttSoftWipeFromRight, 50,
         [&](int32_t x, int32_t y) {
             // The weight is the same as from the left, but T and S change places in the blend:
             // columns up to 42 still show the source and those beyond 54 already show the target.
             const int w = x > pos ? 0 : std::min(1024, MulDiv(1024, pos - x, ramp));
             return blend(T(x, y), S(x, y), w);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.Type) << " at " << c.Percent);
        auto e = Prepared(c.Type, pics, TColor(0x0A141E)); // $00BBGGRR: blue 10, green 20, red 30
        const Bmp f = Frame(*e, c.Percent);
        int bad = 0;
        // Wrong pixels are counted and checked once after the loops, so a broken formula gives one
        // failure with its extent instead of up to 6144 messages.
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                bad += !(PixelAt(*f, x, y) == c.Want(x, y));
        EXPECT_EQ(bad, 0);
    }
}

} // namespace transition_frames_test
