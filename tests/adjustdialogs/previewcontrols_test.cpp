// The effects dialog's page controls by worked numbers: typed values into their bars, the
// levels grips, the resize edits, the crop margins (with the margins that meet refused),
// the rotate bar's whole degrees, the auto-enhance gamma up-down and the gamma curve.
#include <gtest/gtest.h>

#include "rspreviewcontrols.h"

namespace rs::previewcontrols_test {

// Text that is not a number yields the default, while a number outside the range goes to the
// nearer bound. Where default and minimum are both 1, the rows cannot tell the fallback from the
// clamp.
TEST(PreviewControls, TypedValuesLandClampedInTheirBars) {
    struct Case {
        const char* Text;
        int32_t Default, Min, Max, Want;
    };
    const Case cases[] = {
        {"abc", 0, -100, 100, 0},                                                             // contrast
        {"", 0, -100, 100, 0},        {"-40", 0, -100, 100, -40}, {"500", 0, -180, 180, 180}, // hue
        {"-500", 0, -180, 180, -180}, {"x", 1, 1, 30, 1}, // smoothing radius
        {"0", 1, 1, 30, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewsBarValue(c.Text, c.Default, c.Min, c.Max), c.Want) << c.Text;
}

TEST(PreviewControls, LevelsGripsKeepTheirOrder) {
    struct Case {
        TPreviewsLevelsIn In;
        int Grip;
        TPreviewsLevelsIn Want;
    };
    // Centring takes half the sum of low and high and drops the fraction: (200 + 255) / 2 = 227.5
    // gives 227 in the first row. Grip 0 is low, 1 is mid and 2 is high.
    const Case cases[] = {
        {{200, 128, 255}, 0, {200, 227, 255}}, // low past mid: mid follows, then centred
        {{50, 10, 255}, 1, {10, 10, 255}},     // mid below low drags low
        {{0, 250, 100}, 1, {0, 250, 250}},     // mid past high drags high
        {{0, 128, 100}, 2, {0, 50, 100}},      // high below mid: mid held, then centred
        {{0, 128, 255}, 2, {0, 127, 255}},
        {{0, 30, 255}, 1, {0, 30, 255}}, // the mid grip itself is not centred
    };
    for (const Case& c : cases) {
        const TPreviewsLevelsIn r = SyncInputLevels(c.In, c.Grip);
        // A byte-sized level would stream as a character, so the casts make a failure print
        // numbers.
        EXPECT_EQ(r.Low, c.Want.Low) << int(c.In.Low) << " " << int(c.In.Mid) << " " << int(c.In.High);
        EXPECT_EQ(r.Mid, c.Want.Mid) << int(c.In.Low) << " " << int(c.In.Mid) << " " << int(c.In.High);
        EXPECT_EQ(r.High, c.Want.High) << int(c.In.Low) << " " << int(c.In.Mid) << " " << int(c.In.High);
    }
    // The grip that moved keeps its value and drags the other one along when the two would cross.
    const TPreviewsLevelsOut o0 = SyncOutputLevels({200, 100}, 0);
    EXPECT_EQ(o0.Low, 200);
    EXPECT_EQ(o0.High, 200);
    const TPreviewsLevelsOut o1 = SyncOutputLevels({200, 100}, 1);
    EXPECT_EQ(o1.Low, 100);
    EXPECT_EQ(o1.High, 100);

    // A typed level wraps where a bar would clamp: 300 - 256 = 44, and -1 becomes 255 instead of
    // 0.
    EXPECT_EQ(PreviewsLevelByte("300", 0), 44) << "a typed level keeps its low 8 bits";
    EXPECT_EQ(PreviewsLevelByte("-1", 0), 255);
    EXPECT_EQ(PreviewsLevelByte("mid", 128), 128);
}

TEST(PreviewControls, ResizeEditsFollowEachOther) {
    using K = TPreviewsResizeEdit;
    struct Case {
        TPreviewsResizeEdits In;
        K Changed;
        bool AR;
        TPreviewsResizeEdits Want;
    };
    // Each row starts from an original of 400 x 300. Width 200 is 50 %, so with the aspect ratio
    // kept the height becomes 150; without it the other side stays as typed. Unreadable or
    // negative input puts the edited side back to its original size and 100 %. In the last row the
    // height comes from the unrounded ratio, 300 * 1.125 = 337.5, hence 338; the rounded 112 %
    // would give 336.
    const Case cases[] = {
        {{"200", "300", "100", "100"}, K::Width, true, {"200", "150", "50", "50"}},
        {{"400", "300", "33", "100"}, K::WidthPercent, true, {"132", "99", "33", "33"}},
        {{"400", "150", "100", "100"}, K::Height, true, {"200", "150", "50", "50"}},
        {{"400", "150", "100", "100"}, K::Height, false, {"400", "150", "100", "50"}},
        {{"x", "300", "50", "50"}, K::Width, true, {"400", "300", "100", "100"}},
        {{"-8", "300", "50", "50"}, K::Width, false, {"400", "300", "100", "50"}},
        {{"400", "300", "?", "50"}, K::WidthPercent, true, {"400", "300", "100", "100"}},
        {{"400", "300", "100", "-3"}, K::HeightPercent, false, {"400", "300", "100", "100"}},
        {{"401", "300", "100", "100"}, K::Width, false, {"401", "300", "100", "100"}}, // 100.25 %
        {{"450", "300", "100", "100"}, K::Width, true, {"450", "338", "112", "112"}},  // 112.5 % to even
    };
    for (const Case& c : cases) {
        const TPreviewsResizeEdits r = PreviewsResizeChange(c.In, c.Changed, 400, 300, c.AR);
        SCOPED_TRACE(c.In.Width + "," + c.In.Height + "," + c.In.WidthPercent + "," + c.In.HeightPercent);
        EXPECT_EQ(r.Width, c.Want.Width);
        EXPECT_EQ(r.Height, c.Want.Height);
        EXPECT_EQ(r.WidthPercent, c.Want.WidthPercent);
        EXPECT_EQ(r.HeightPercent, c.Want.HeightPercent);
    }
}

TEST(PreviewControls, CropMarginsAndTheirRefusal) {
    struct Case {
        int32_t W, H, L, T, R, B;
        std::optional<TPreviewsCrop> Want;
    };
    // The first four results are inclusive corners, so right is 100 - 1 - 10 = 89 and bottom 80 -
    // 1 - 10 = 69. A negative margin leaves its corner at the image edge and returns its amount in
    // the last four, ordered left, top, right, bottom. Margins of 60 and 40 would put right at 59,
    // before left at 60.
    const Case cases[] = {
        {100, 80, 10, 10, 10, 10, TPreviewsCrop{10, 10, 89, 69, 0, 0, 0, 0}},
        {100, 80, 0, 0, 0, 0, TPreviewsCrop{0, 0, 99, 79, 0, 0, 0, 0}},
        {100, 80, -10, 0, 0, 0, TPreviewsCrop{0, 0, 99, 79, 10, 0, 0, 0}},
        {100, 80, -5, 3, 7, -2, TPreviewsCrop{0, 3, 92, 79, 5, 0, 0, 2}},
        {100, 80, 99, 0, 0, 0, TPreviewsCrop{99, 0, 99, 79, 0, 0, 0, 0}}, // one column left
        // Margins that meet or cross leave nothing: refused, where the corners would cross.
        {100, 80, 60, 0, 40, 0, std::nullopt},
        {100, 80, 99, 0, 99, 0, std::nullopt},
        {100, 80, 0, 79, 0, 1, std::nullopt},
        {100, 80, -10, 50, -10, 40, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto r = PreviewsCropBox(c.W, c.H, c.L, c.T, c.R, c.B);
        EXPECT_EQ(r, c.Want) << c.L << "," << c.T << "," << c.R << "," << c.B;
    }
}

TEST(PreviewControls, RotateBarAndBackground) {
    struct Case {
        int32_t Bar, Degrees;
    };
    // The bar counts hundredths of a degree and halves round to even: 45.5 gives 46, 44.5 gives 44
    // and 0.5 gives 0.
    const Case cases[] = {{4550, 46},   {4450, 44}, {4549, 45}, {-4550, -46},
                          {18000, 180}, {0, 0},     {50, 0},    {150, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(PreviewsRotateDegrees(c.Bar), c.Degrees) << c.Bar;

    // Quarter turns leave no uncovered corners, so the background choice is hidden for them;
    // either flag hides it at other angles too.
    EXPECT_TRUE(PreviewsRotateShowsBackground(46, false, false));
    EXPECT_FALSE(PreviewsRotateShowsBackground(90, false, false));
    EXPECT_FALSE(PreviewsRotateShowsBackground(-180, false, false));
    EXPECT_FALSE(PreviewsRotateShowsBackground(46, true, false));
    EXPECT_FALSE(PreviewsRotateShowsBackground(46, false, true));
}

TEST(PreviewControls, AutoEnhanceGammaUpDownStaysInItsBounds) {
    struct Case {
        const char* Text;
        bool Up;
        const char* Want;
    };
    // A step is 0.01 within 0.01 to 1. Unreadable text counts as 0.01, so one step up gives 0.02.
    // The bound is applied after the step: 7 goes to 6.99 and then to 1, where clamping first
    // would have given 0.99.
    const Case cases[] = {
        {"1", true, "1"},        {"0.01", false, "0.01"}, {"0.35", true, "0.36"},
        {"0.35", false, "0.34"}, {"bad", true, "0.02"},   {"7", false, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PreviewsAutoEnhanceGammaStep(c.Text, c.Up), c.Want) << c.Text << (c.Up ? " up" : " down");
}

TEST(PreviewControls, GammaCurvePoints) {
    // The 256 points span columns 0 to 360 and rows 89 down to 0, since y grows downwards. Point
    // 128 lies at 128 * 360 / 255 = 180.7, rounded to 181.
    const auto one = PreviewsGammaCurve(1.0, 361, 90); // the identity: a diagonal
    EXPECT_EQ(one[0], TPoint(0, 89));
    EXPECT_EQ(one[255], TPoint(360, 0));
    EXPECT_EQ(one[128].X, 181);
    EXPECT_EQ(one[128].Y, 44);

    // Gamma 0.1 hugs the bottom until the very end, gamma 2.5 rises early.
    const auto low = PreviewsGammaCurve(0.1, 361, 90);
    // With an exponent of 1 / 0.1 = 10, (100 / 255)^10 is below 0.0001, far less than one row of
    // 89.
    EXPECT_EQ(low[100].Y, 89);
    EXPECT_EQ(low[255].Y, 0);
    const auto high = PreviewsGammaCurve(2.5, 361, 90);
    EXPECT_LT(high[64].Y, 45);
    // Neighbours may share a row, because 256 points fall on only 90 rows; the curve just must not
    // turn back.
    for (int i = 1; i < 256; ++i) {
        EXPECT_GE(high[i].X, high[i - 1].X);
        EXPECT_LE(high[i].Y, high[i - 1].Y);
    }
}

} // namespace rs::previewcontrols_test
