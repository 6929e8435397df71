// The tip primitives: random alpha steps and their empty ranges, bounded spray dots, texture
// fills and shape tips.
#include <gtest/gtest.h>

#include <cmath>

#include "random.h"
#include "rsbrushtips.h"
#include "rsmath.h"

namespace brush_tips_test {

using namespace rs;

// Runs the tip functions over tables of small cases and checks the numbers or pixels they give.
// The random ones draw from the shared RandSeed, so a test sets it before drawing and repeats
// exactly from run to run. Spray and texture tests start from a layer with zero alpha, where a
// nonzero alpha marks a painted pixel, and the same ellipse test decides what counts as inside.
// RandomAlpha is first checked alone, then serves as the reference for the row-wise texture fill.
// Shape tips use no seed and are judged by size, two sample pixels and their edges.
TEST(BrushTips, RandomAlphaStaysInItsRangeAndAnEmptyRangeAddsNothing) {
    struct Case {
        int32_t Current, Lo, Hi, Mode;
        int Min, Max; // bounds of the result over many draws
    };
    const Case cases[] = {
        {0, 10, 10, 1, 10, 11},  // empty range in mode 1: the base (plus Random(1) = 0)
        {0, 10, 10, 2, 10, 10},  // empty range in mode 2
        {0, 10, 10, 3, 10, 10},  // empty range in the other mode
        {50, 80, 20, 2, 80, 80}, // a reversed range adds nothing
        {200, 12, 84, 3, 200, 255},
        {250, 12, 200, 3, 250, 255}, // never above 255
        {0, 12, 84, 2, 12, 83},
        {100, 12, 84, 1, 101, 255}, // mode 1 always moves a positive current value
    };
    // Seeded once for the whole table, so adding or moving a case changes the draws of the cases
    // after it.
    RandSeed = 42;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Current << " " << c.Lo << ".." << c.Hi << " mode " << c.Mode);
        // Both start outside 0..255, so the first draw replaces them.
        int lo = 256, hi = -1;
        for (int i = 0; i < 2000; ++i) {
            const int v = RandomAlpha(c.Current, c.Lo, c.Hi, c.Mode);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        // Min and Max are limits, not values that must be reached. For 12..84 from 0 in mode 2 the
        // highest allowed result is 83, as the upper end is exclusive.
        EXPECT_GE(lo, c.Min);
        EXPECT_LE(hi, c.Max);
    }
}

// Each case is seeded afresh, so its dots don't depend on its place in the table.
TEST(BrushTips, SprayDotsEndAndFallInsideTheirShape) {
    struct Case {
        int32_t W, H;
        TRSCursorShape Shape;
        double Density;
    };
    const Case cases[] = {
        {40, 30, TRSCursorShape::rscsCircle, 1.8},
        {2, 2, TRSCursorShape::rscsCircle, 500}, // a tiny ellipse and far more dots than room
        {3, 1, TRSCursorShape::rscsCircle, 5},   // one pixel high: no ellipse rule
        {30, 30, TRSCursorShape::rscsRoundRect, 3},
        {30, 10, TRSCursorShape::rscsRectangle, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << "x" << c.H);
        // The layer is 4 pixels larger each way and the shape starts at (2, 2), which leaves a 2
        // pixel margin all round. A dot that strays just outside the box lands there and is seen,
        // instead of being lost at the bitmap's edge.
        auto b = NewBrushLayerBitmap(c.W + 4, c.H + 4, clWhite, 0);
        RandSeed = 7;
        SprayDots(*b, 2, 2, c.W, c.H, clBlack, c.Shape, c.Density, 1.0, false, 12, 84);
        int dots = 0;
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) {
                if (b->GetAlpha(x, y) == 0)
                    continue;
                ++dots;
                // With these arguments a dot has full alpha; the range 12..84 must not show in it.
                EXPECT_EQ(b->GetAlpha(x, y), 255);
                ASSERT_TRUE(x >= 2 && y >= 2 && x < c.W + 2 && y < c.H + 2) << x << "," << y;
                // The ellipse test takes coordinates relative to the shape's box, hence the 2
                // taken off. A box one pixel wide or high is held only to its bounds.
                if (c.Shape == TRSCursorShape::rscsCircle && c.W > 1 && c.H > 1) {
                    EXPECT_TRUE(InsideInscribedEllipse(x - 2, y - 2, c.W, c.H)) << x << "," << y;
                }
            }
        // Without this, a spray that painted nothing would pass all the checks in the loop.
        EXPECT_GT(dots, 0);
    }
}

TEST(BrushTips, TextureFillNeedsTwentyFourBitsAndKeepsToItsEllipse) {
    TRSBitmap grey(10, 10, TRSPixelFormat::rs8g);
    EXPECT_THROW(TextureFill(grey, 0, 0, 10, 10, clBlack, 12, 84, false, false), ERSException);
    auto b = NewBrushLayerBitmap(30, 20, clWhite, 0);
    RandSeed = 3;
    // The box runs from x -5 to 25, so the layer's left edge cuts it. The ellipse must still be
    // that of the whole 30 x 16 box, which is why the check below uses x + 5 and y - 2.
    TextureFill(*b, -5, 2, 25, 18, ToColor(0x0000FF), 40, 90, true, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool inside = x < 25 && y >= 2 && y < 18 && InsideInscribedEllipse(x + 5, y - 2, 30, 16);
            const int a = b->GetAlpha(x, y);
            if (inside) {
                EXPECT_GE(a, 40);
                EXPECT_LT(a, 90);
                // The low byte of the colour value is expected in the third member of TRGB.
                EXPECT_EQ(b->GetPixels(x, y), (TRGB{0, 0, 255}));
            } else {
                EXPECT_EQ(a, 0) << x << "," << y;
            }
        }
}

// The texture fill draws a row's random steps at once; pixel for pixel it must give what one
// RandomAlpha step in mode 2 per pixel gives, in row order, from any alpha already there, and
// leave the generator where those steps leave it.
TEST(BrushTips, TextureFillMatchesOneRandomAlphaStepPerPixel) {
    struct Case {
        const char* Name;
        int32_t X0, Y0, X1, Y1, Lo, Hi;
        bool Elliptical, Centred;
    };
    const Case cases[] = {
        {"plain", 0, 0, 61, 40, 12, 84, false, false},
        {"ellipse clipped", -9, -3, 50, 45, 12, 84, true, false},
        {"centred", 3, 2, 60, 39, 12, 84, false, true},
        {"centred ellipse", -4, 0, 57, 40, 30, 255, true, true},
        {"empty range", 0, 0, 61, 40, 50, 50, false, false},
        {"reversed range", 0, 0, 61, 40, 90, 20, true, false},
        {"full range", 5, 5, 40, 30, 0, 255, false, false},
        {"one pixel", 7, 7, 8, 8, 12, 84, true, false},
    };
    const int32_t w = 61, h = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto got = NewBrushLayerBitmap(w, h, clWhite, 0);
        auto want = NewBrushLayerBitmap(w, h, clWhite, 0);
        // Every alpha value occurs below the fill, so every divisor is met.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const auto a = static_cast<uint8_t>((x * 37 + y * 101) % 256);
                BrushAlphaRow(*got, y)[x] = a;
                BrushAlphaRow(*want, y)[x] = a;
            }
        const TRGB colour = ColorToTRGB(ToColor(0x1EC80A));
        // The loop visits only the part of the box on the layer, while size and centre come from
        // the whole box. "ellipse clipped" visits x 0..49 and y 0..39, but its ellipse is 59 x 48.
        const int32_t cx0 = std::max(c.X0, 0), cy0 = std::max(c.Y0, 0);
        const int32_t cx1 = std::min(c.X1, w), cy1 = std::min(c.Y1, h);
        const int32_t bw = c.X1 - c.X0, bh = c.Y1 - c.Y0;
        const double mx = c.X0 + bw / 2.0, my = c.Y0 + bh / 2.0;
        RandSeed = 1234;
        for (int32_t y = cy0; y < cy1; ++y)
            for (int32_t x = cx0; x < cx1; ++x) {
                // A pixel outside the ellipse takes no random step, so the fill may not draw for
                // it either, or the later pixels would differ.
                if (c.Elliptical && !InsideInscribedEllipse(x - c.X0, y - c.Y0, bw, bh))
                    continue;
                double f = 1;
                // The range fades with the distance from the centre, x and y parts added. In
                // "centred" the centre is (31.5, 20.5) and pixel (31, 8) is 12 away: f = 1 - 12 /
                // 96 * 2 = 0.75, which turns 12..84 into 9..63. The 2 in the divisor keeps f just
                // above zero in the box's corner pixels.
                if (c.Centred)
                    f = std::max(0.0,
                                 1 - (std::abs(x + 0.5 - mx) + std::abs(y + 0.5 - my)) / (bw + bh + 2) * 2);
                // A reference, because the step starts from the alpha already there and its result
                // replaces it.
                uint8_t& a = BrushAlphaRow(*want, y)[x];
                a = RandomAlpha(a, static_cast<int32_t>(Round(c.Lo * f)),
                                static_cast<int32_t>(Round(c.Hi * f)), 2);
                BrushRow(*want, y)[x] = colour;
            }
        // Read before the seed is set back, since the fill must start from the same seed and end
        // at this value.
        const uint32_t seedAfter = RandSeed;
        RandSeed = 1234;
        TextureFill(*got, c.X0, c.Y0, c.X1, c.Y1, ToColor(0x1EC80A), c.Lo, c.Hi, c.Elliptical, c.Centred);
        // Catches a surplus or missing draw after the last painted pixel, which the pixel
        // comparison can't show.
        EXPECT_EQ(RandSeed, seedAfter);
        int32_t wrong = 0;
        // The whole layer is compared, so pixels outside the box or ellipse must also keep their
        // starting alpha and colour.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (got->GetAlpha(x, y) != want->GetAlpha(x, y) ||
                    !(got->GetPixels(x, y) == want->GetPixels(x, y))) {
                    // Only the first five differences are printed; all of them are counted.
                    if (++wrong <= 5)
                        ADD_FAILURE() << x << "," << y << ": alpha " << int(got->GetAlpha(x, y)) << ", want "
                                      << int(want->GetAlpha(x, y));
                }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BrushTips, ShapeTipsCoverTheirShape) {
    struct Case {
        const char* Name;
        TRSShapeTipSpec Spec;
        int Width, Height;
        // Expected alpha at (0, 0) and at the middle; -1 stands for a tip with no pixels to read.
        int CornerAlpha, CentreAlpha;
    };
    auto spec = [](int W, int H, TRSCursorShape S, bool AA, double O, double R) {
        TRSShapeTipSpec s;
        s.Width = W;
        s.Height = H;
        s.Shape = S;
        s.AntiAlias = AA;
        s.Opacity = O;
        s.Rotate = R;
        return s;
    };
    // Half opacity gives 0.5 * 255 = 127.5, rounded to 128. A 20 pixel square turned by 45 degrees
    // has a diagonal of about 28.3, so its tip is 28 x 28 and the bitmap's corners stay empty.
    const Case cases[] = {
        {"circle", spec(20, 20, TRSCursorShape::rscsCircle, true, 1, 0), 20, 20, 0, 255},
        {"rectangle", spec(20, 10, TRSCursorShape::rscsRectangle, false, 1, 0), 20, 10, 255, 255},
        {"half opacity", spec(20, 10, TRSCursorShape::rscsRectangle, false, 0.5, 0), 20, 10, 128, 128},
        {"turned square", spec(20, 20, TRSCursorShape::rscsRectangle, true, 1, 45), 28, 28, 0, 255},
        {"rounded", spec(30, 30, TRSCursorShape::rscsRoundRect, true, 1, 0), 30, 30, 0, 255},
        {"empty", spec(0, 10, TRSCursorShape::rscsCircle, true, 1, 0), 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto tip = MakeShapeTip(c.Spec);
        // The size checks end the test on failure, because the reads below rely on these
        // dimensions.
        ASSERT_EQ(tip->Width(), c.Width);
        ASSERT_EQ(tip->Height(), c.Height);
        // An empty shape still gives a bitmap object, of size 0 x 0, so there is no pixel to
        // sample.
        if (c.Width == 0)
            continue;
        EXPECT_EQ(tip->GetAlpha(0, 0), c.CornerAlpha);
        EXPECT_EQ(tip->GetAlpha(c.Width / 2, c.Height / 2), c.CentreAlpha);
    }
    // An antialiased circle has partial edge pixels, an aliased one none.
    for (bool aa : {true, false}) {
        auto tip = MakeShapeTip(spec(25, 25, TRSCursorShape::rscsCircle, aa, 1, 0));
        int partial = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 25; ++x)
                partial += tip->GetAlpha(x, y) != 0 && tip->GetAlpha(x, y) != 255;
        // Checks both ways: at least one partial pixel with antialiasing, and exactly none without
        // it.
        EXPECT_EQ(partial > 0, aa);
    }
}

} // namespace brush_tips_test
