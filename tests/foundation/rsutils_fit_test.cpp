#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "rsutils.h"

using namespace rs;

namespace rsutils_fit_test {

// Rectangles compared as arrays, so that a failure prints the four values.
std::array<int32_t, 4> A(const TRect& r) {
    return {r.Left, r.Top, r.Right, r.Bottom};
}

struct FitCase {
    const char* name;
    int32_t srcW, srcH, dstW, dstH, dstX, dstY;
    bool enlarge, shrink, centerH, centerV;
    int32_t crop;
    bool fill;
    TRect expected;
};

const FitCase kFitCases[] = {
    // Shrinking a wide image into a square box, centred both ways.
    {"ShrinkCentred", 400, 200, 100, 100, 10, 20, false, true, true, true, 0, false, {10, 45, 110, 95}},
    // Shrinking not allowed: kept, centring may go negative.
    {"NoShrinkKeeps", 400, 200, 100, 100, 10, 20, true, false, true, true, 0, false, {-140, -30, 260, 170}},
    {"SmallNoEnlarge", 50, 25, 100, 100, 0, 0, false, true, false, false, 0, false, {0, 0, 50, 25}},
    {"SmallEnlarge", 50, 25, 100, 100, 0, 0, true, true, false, false, 0, false, {0, 0, 100, 50}},
    {"SmallEnlargeCentred", 50, 25, 100, 100, 5, 5, true, true, true, true, 0, false, {5, 30, 105, 80}},
    // Fill covers the box: the height fills it, the width overflows.
    {"FillWide", 400, 200, 100, 100, 0, 0, false, true, false, false, 0, true, {0, 0, 200, 100}},
    {"FillWideCentred", 400, 200, 100, 100, 0, 0, false, true, true, true, 0, true, {-50, 0, 150, 100}},
    {"FillTall", 100, 400, 100, 100, 0, 0, false, true, false, false, 0, true, {0, 0, 100, 400}},
    {"FillTallShrinks", 200, 800, 100, 100, 0, 0, false, true, false, false, 0, true, {0, 0, 100, 400}},
    // Tall image binds on the height; centring truncates 37.5 to 37.
    {"TallCentred", 100, 400, 100, 100, 0, 0, false, true, true, true, 0, false, {37, 0, 62, 100}},
    // Equal ratios bind on the height.
    {"SameRatio", 200, 100, 100, 50, 0, 0, false, true, false, false, 0, false, {0, 0, 100, 50}},
    // 62.5 rounds to the even 62; centring Trunc(100 - 31) = 69.
    {"RoundHalfEven", 400, 125, 200, 200, 0, 0, false, true, true, true, 0, false, {0, 69, 200, 131}},
    // Enlarging by 4/3: the height 2.67 rounds to 3.
    {"EnlargeRounds", 3, 2, 4, 4, 0, 0, true, true, false, false, 0, false, {0, 0, 4, 3}},
    // Centring a kept image one pixel wider than twice the box: Trunc(-50.5) = -50.
    {"CentreTruncTowardZero",
     201,
     100,
     100,
     100,
     0,
     0,
     false,
     false,
     true,
     true,
     0,
     false,
     {-50, 0, 151, 100}},
    // Crop allowance: s = 100 / 320, 125 x 62.
    {"Crop20", 400, 200, 100, 100, 0, 0, false, true, false, false, 20, false, {0, 0, 125, 62}},
    // Crop 50 of a 4:1 image: s = 0.5, the height stays inside.
    {"Crop50", 400, 100, 100, 100, 0, 0, false, true, false, false, 50, false, {0, 0, 200, 50}},
    // Crop 90 would overflow the height: limited to the height.
    {"Crop90LimitedByOtherAxis",
     400,
     200,
     100,
     100,
     0,
     0,
     false,
     true,
     false,
     false,
     90,
     false,
     {0, 0, 200, 100}},
    // Crop 100 scales until the other axis fills the box; above 100 counts as 100.
    {"Crop100", 400, 200, 100, 100, 0, 0, false, true, false, false, 100, false, {0, 0, 200, 100}},
    {"Crop150", 400, 200, 100, 100, 0, 0, false, true, false, false, 150, false, {0, 0, 200, 100}},
    {"CropNegativeIgnored", 400, 200, 100, 100, 0, 0, false, true, false, false, -5, false, {0, 0, 100, 50}},
    // Crop on the height axis.
    {"CropTall", 200, 400, 100, 100, 0, 0, false, true, false, false, 20, false, {0, 0, 62, 125}},
    // Crop with enlargement of a small image.
    {"CropEnlarge", 40, 20, 100, 100, 0, 0, true, false, false, false, 20, false, {0, 0, 125, 62}},
    // Zero and negative sizes give an empty rectangle at the box origin.
    {"ZeroSrcW", 0, 200, 100, 100, 7, 9, true, true, true, true, 0, false, {7, 9, 7, 9}},
    {"ZeroSrcH", 400, 0, 100, 100, 7, 9, true, true, true, true, 0, false, {7, 9, 7, 9}},
    {"ZeroDstW", 400, 200, 0, 100, 7, 9, true, true, true, true, 0, false, {7, 9, 7, 9}},
    {"ZeroDstH", 400, 200, 100, 0, 7, 9, true, true, true, true, 0, true, {7, 9, 7, 9}},
    {"NegativeDstX", 0, 0, 0, 0, -7, -9, true, true, true, true, 0, false, {-7, -9, -7, -9}},
    {"NegativeSrc", -4, 200, 100, 100, 1, 2, true, true, true, true, 0, false, {1, 2, 1, 2}},
};

class CalcFitImageRectTest : public testing::TestWithParam<FitCase> {};

TEST_P(CalcFitImageRectTest, GivesExpectedRect) {
    const FitCase& c = GetParam();
    EXPECT_EQ(A(CalcFitImageRect(c.srcW, c.srcH, c.dstW, c.dstH, c.dstX, c.dstY, c.enlarge, c.shrink,
                                 c.centerH, c.centerV, c.crop, c.fill)),
              A(c.expected));
    // The rectangle form gives the same for the same box.
    const TRect dest(c.dstX, c.dstY, c.dstX + c.dstW, c.dstY + c.dstH);
    EXPECT_EQ(A(CalcFitImageRectInRect(c.srcW, c.srcH, dest, c.enlarge, c.shrink, c.centerH, c.centerV,
                                       c.crop, c.fill)),
              A(c.expected));
    // And the bounds form replaces the box by it.
    int32_t l = c.dstX, t = c.dstY, w = c.dstW, h = c.dstH;
    FitImageBounds(c.srcW, c.srcH, l, t, w, h, c.enlarge, c.shrink, c.centerH, c.centerV, c.crop, c.fill);
    EXPECT_EQ(A(TRect(l, t, l + w, t + h)), A(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcFitImageRectTest, testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CalcFitImageRectLimits, ExtremeSizesSaturateInsteadOfOverflowing) {
    // A 1-pixel-high image with crop 100 stays at scale 1000 and would overflow 32 bits.
    const TRect r = CalcFitImageRect(INT32_MAX / 2, 1, 1000, 2000, INT32_MAX - 10, 0, true, true, false,
                                     false, 100, false);
    EXPECT_EQ(r.Left, INT32_MAX - 10);
    EXPECT_EQ(r.Right, INT32_MAX);
    EXPECT_GE(r.Bottom, r.Top);
}

TEST(CalcFitImageRectLimits, ResultKeepsAspectWithinRounding) {
    // Fitting (shrink and enlarge, no fill) yields the largest box of the image's ratio inside
    // the destination: one side equals the box, the other fits.
    for (int32_t sw = 1; sw <= 60; sw += 7)
        for (int32_t sh = 1; sh <= 60; sh += 5)
            for (int32_t dw : {1, 17, 64})
                for (int32_t dh : {1, 23, 64}) {
                    const TRect r =
                        CalcFitImageRect(sw, sh, dw, dh, 0, 0, true, true, false, false, 0, false);
                    SCOPED_TRACE(testing::Message() << sw << "x" << sh << " in " << dw << "x" << dh);
                    EXPECT_LE(r.Width(), dw);
                    EXPECT_LE(r.Height(), dh);
                    EXPECT_TRUE(r.Width() == dw || r.Height() == dh);
                    EXPECT_NEAR(r.Width() * static_cast<double>(sh), r.Height() * static_cast<double>(sw),
                                (sw + sh) * 1.0);
                }
}

TEST(CalcFitImageSize, ShrinksAlwaysEnlargesOnRequest) {
    struct Case {
        int32_t sw, sh, dw, dh;
        bool enlarge, fill;
        int32_t cx, cy;
    };
    const Case cases[] = {
        {400, 200, 100, 100, false, false, 100, 50}, {400, 200, 100, 100, true, false, 100, 50},
        {50, 25, 100, 100, false, false, 50, 25},    {50, 25, 100, 100, true, false, 100, 50},
        {400, 200, 100, 100, false, true, 200, 100}, {50, 25, 100, 100, true, true, 200, 100},
        {50, 25, 100, 100, false, true, 50, 25},     {0, 25, 100, 100, true, false, 0, 0},
        {50, 25, 100, 0, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        TSize s{-1, -1};
        CalcFitImageSize(c.sw, c.sh, c.dw, c.dh, c.enlarge, c.fill, s);
        EXPECT_EQ(s.cx, c.cx) << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh;
        EXPECT_EQ(s.cy, c.cy) << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh;
    }
}

struct AspectCase {
    const char* name;
    TRect rect;
    int32_t maxW, maxH, targetW, targetH;
    uint8_t mode;
    TRect expected;
};

const AspectCase kAspectCases[] = {
    // Cover: the width grows about the centre, unclamped.
    {"CoverWidthGrows", {0, 0, 100, 100}, 200, 100, 2, 1, 0, {-50, 0, 150, 100}},
    {"CoverHeightGrows", {0, 0, 100, 10}, 100, 100, 1, 1, 0, {0, -45, 100, 55}},
    // (100 - 11) div 2 = 44, rounding toward zero.
    {"CoverOddDifference", {0, 0, 100, 11}, 100, 100, 1, 1, 0, {0, -44, 100, 56}},
    {"CoverOtherModeSameAsZero", {0, 0, 100, 100}, 200, 100, 2, 1, 7, {-50, 0, 150, 100}},
    // Fit: the height shrinks about the centre.
    {"FitHeightShrinks", {0, 0, 100, 100}, 200, 100, 2, 1, 1, {0, 25, 100, 75}},
    {"FitWidthShrinks", {0, 0, 200, 100}, 400, 400, 1, 1, 1, {50, 0, 150, 100}},
    // Negative left is taken as 0 first.
    {"FitNegativeLeft", {-20, 0, 80, 100}, 200, 100, 1, 2, 1, {25, 0, 75, 100}},
    // A rectangle reaching beyond the image is pulled back inside.
    {"FitPulledInside", {150, 0, 250, 50}, 200, 100, 1, 1, 1, {150, 0, 200, 50}},
    // (100 - 101) div 2 = 0.
    {"FitOddDifference", {0, 0, 100, 101}, 200, 200, 1, 1, 1, {0, 0, 100, 100}},
    {"AlreadyInRatio", {10, 10, 50, 30}, 100, 100, 2, 1, 1, {10, 10, 50, 30}},
    {"AlreadyInRatioCover", {10, 10, 50, 30}, 100, 100, 2, 1, 0, {10, 10, 50, 30}},
    // A zero target leaves the rectangle as it is.
    {"ZeroTargetW", {1, 2, 3, 4}, 100, 100, 0, 1, 0, {1, 2, 3, 4}},
    {"NegativeTargetH", {1, 2, 3, 4}, 100, 100, 1, -1, 1, {1, 2, 3, 4}},
};

class AdjustRectToAspectRatioTest : public testing::TestWithParam<AspectCase> {};

TEST_P(AdjustRectToAspectRatioTest, GivesExpectedRect) {
    const AspectCase& c = GetParam();
    EXPECT_EQ(A(AdjustRectToAspectRatio(c.rect, c.maxW, c.maxH, c.targetW, c.targetH, c.mode)),
              A(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, AdjustRectToAspectRatioTest, testing::ValuesIn(kAspectCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdjustRectToAspectRatio, FitModeStaysInsideImage) {
    for (int32_t l = -30; l <= 180; l += 23)
        for (int32_t w = 1; w <= 220; w += 31)
            for (auto [tw, th] : {std::pair{4, 3}, std::pair{1, 5}, std::pair{16, 9}}) {
                const TRect r = AdjustRectToAspectRatio(TRect(l, 10, l + w, 70), 200, 100, tw, th, 1);
                SCOPED_TRACE(testing::Message() << "l=" << l << " w=" << w << " " << tw << ":" << th);
                EXPECT_GE(r.Left, 0);
                EXPECT_GE(r.Top, 0);
                EXPECT_LE(r.Right, 200);
                EXPECT_LE(r.Bottom, 100);
            }
}

struct ZoomCase {
    bool in;
    double current, limit, expected;
};

TEST(NextZoomValue, StepsThroughTableAndMultiples) {
    const ZoomCase cases[] = {
        // Zooming in.
        {true, 100, 0, 150},
        {true, 140, 0, 150},
        {true, 150, 0, 200},
        {true, 499, 0, 500},
        {true, 500, 0, 750},
        {true, 0.5, 0, 1},
        {true, 0, 0, 1},
        {true, -3, 0, 1},
        {true, 1, 0, 5},
        {true, 32.5, 0, 33},
        {true, 33, 0, 50},
        {true, 75, 0, 100},
        {true, 149.9, 0, 150},
        {true, 199.5, 0, 200},
        {true, 260, 0, 300},
        {true, 749.9, 0, 750},
        {true, 750, 0, 1000},
        {true, 1000, 0, 1250},
        // Zooming out.
        {false, 150, 0, 100},
        {false, 200, 0, 150},
        {false, 300, 0, 200},
        {false, 1000, 0, 750},
        {false, 1, 0, 1},
        {false, 0.5, 0, 1},
        {false, 5, 0, 1},
        {false, 33.5, 0, 33},
        {false, 201, 0, 200},
        {false, 500, 0, 400},
        {false, 501, 0, 500},
        {false, 750, 0, 500},
        {false, 751, 0, 750},
        // Fractional zooms step to the multiple strictly below.
        {false, 300.5, 0, 300},
        {false, 200.5, 0, 200},
        {false, 1000.5, 0, 1000},
        // A limit strictly between the whole parts stops the step.
        {true, 100, 120, 120},
        {true, 100, 150, 150},
        {true, 100, 100.5, 150},
        {true, 100, 300, 150},
        {true, 100, 100, 150},
        {true, 100, -120, 150},
        {false, 300, 250, 250},
        {false, 300, 200, 200},
        {false, 300, 299.5, 299.5},
        {false, 300, 300.7, 200},
        {true, 0.5, 0.9, 1},
        {true, 500, 600.25, 600.25},
        {false, 150, 120.5, 120.5},
    };
    for (const ZoomCase& c : cases)
        EXPECT_DOUBLE_EQ(NextZoomValue(c.in, c.current, c.limit), c.expected)
            << (c.in ? "in" : "out") << " from " << c.current << " limit " << c.limit;
}

TEST(NextZoomValue, NonFiniteCurrentIsReturned) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(NextZoomValue(true, inf, 0), inf);
    EXPECT_TRUE(std::isnan(NextZoomValue(false, std::nan(""), 100)));
    EXPECT_EQ(NextZoomValue(true, 1e300, 0), 1e300);
}

TEST(NextZoomValue, InAndOutAreInversesOnTheSteps) {
    // Every step reached by zooming in is left again by zooming out.
    double z = 1;
    for (int i = 0; i < 20; ++i) {
        const double up = NextZoomValue(true, z, 0);
        ASSERT_GT(up, z);
        EXPECT_DOUBLE_EQ(NextZoomValue(false, up, 0), z) << "from " << up;
        z = up;
    }
}

} // namespace rsutils_fit_test
