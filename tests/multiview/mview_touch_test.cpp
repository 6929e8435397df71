// Touch gestures on the thumbnail view, sent as the platform's gesture records: a pinch
// zooms (limited, multiplied, snapped to 100 %), a pan moves the view origin, inertia steps
// only when asked for, and the application may take a gesture over.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mview_test_util.h"
#include "rsmview.h"

namespace rs::test::mview_touch_test {

TEST(MViewGestures, PinchZoomsWithinLimitsAndSnaps) {
    std::vector<std::string> names;
    for (int i = 0; i < 30; ++i)
        names.push_back("/p/" + std::to_string(i) + ".png");
    auto v = ShownGrid(names);
    // Disabled: nothing is asked for and nothing handled.
    EXPECT_TRUE(v->GestureConfigRecords().empty());
    EXPECT_FALSE(v->GestureMessage(GestureStep(kGestureIdZoom, kGestureFlagBegin, 100)));
    v->Gestures().Zoom().SetEnabled(true);
    v->Gestures().Pan().SetEnabled(true);
    EXPECT_EQ(v->GestureConfigRecords(),
              (std::vector<TGestureConfig>{{kGestureIdPan, 0x17, 8}, {kGestureIdZoom, 1, 0}}));
    EXPECT_EQ(v->GestureConfig(), v->GestureConfigRecords());

    struct Case {
        double Min, Multiplier;
        uint64_t Distance;
        double Zoom;
    } cases[] = {
        {1, 1, 98, 100},  // within 5 % of 100: snapped
        {1, 1, 150, 150}, // a real step
        {50, 1, 20, 50},  // limited by Min
        {50, 2, 20, 100}, // the limit comes before the multiplier
        {1, 1, 8, 8},
    };
    for (const Case& c : cases) {
        v->SetZoom(100);
        v->Gestures().Zoom().Min = c.Min;
        v->Gestures().Zoom().SetMultiplier(c.Multiplier);
        EXPECT_FALSE(v->GestureMessage(GestureStep(kGestureIdZoom, kGestureFlagBegin, 100)));
        EXPECT_TRUE(v->GestureMessage(GestureStep(kGestureIdZoom, 0, c.Distance)));
        EXPECT_DOUBLE_EQ(v->Zoom(), c.Zoom) << c.Distance;
    }
    // Inertia steps are followed only with Inertia.
    v->SetZoom(100);
    v->Gestures().Zoom().Min = 1;
    v->Gestures().Zoom().SetMultiplier(1);
    v->GestureMessage(GestureStep(kGestureIdZoom, kGestureFlagBegin, 100));
    v->Gestures().Zoom().SetInertia(false);
    EXPECT_FALSE(v->GestureMessage(GestureStep(kGestureIdZoom, kGestureFlagInertia, 200)));
    EXPECT_EQ(v->Zoom(), 100);
}

TEST(MViewGestures, PanMovesTheOriginAndTheApplicationMayTakeOver) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("/p/" + std::to_string(i) + ".png");
    auto v = ShownGrid(names);
    v->Gestures().Pan().SetEnabled(true);
    EXPECT_FALSE(v->GestureMessage(GestureStep(kGestureIdPan, kGestureFlagBegin, 0, {300, 300})));
    EXPECT_TRUE(v->GestureMessage(GestureStep(kGestureIdPan, 0, 0, {300, 180})));
    EXPECT_EQ(v->ViewY(), 120);
    v->Gestures().Pan().BoundingBox.Bottom = 50;
    EXPECT_TRUE(v->GestureMessage(GestureStep(kGestureIdPan, 0, 0, {300, 100})));
    EXPECT_EQ(v->ViewY(), 50);
    v->Gestures().Pan().SetInertia(false);
    EXPECT_FALSE(v->GestureMessage(GestureStep(kGestureIdPan, kGestureFlagInertia, 0, {300, 290})));
    EXPECT_EQ(v->ViewY(), 50);

    std::vector<TRSGestureID> seen;
    v->OnRastrumGesture = [&](TObject*, TRSGestureFlags, TRSGestureID ID, TPoint, int32_t, int32_t, int32_t,
                              int32_t, bool& Handled) {
        seen.push_back(ID);
        Handled = true;
    };
    EXPECT_TRUE(v->GestureMessage(GestureStep(kGestureIdPan, 0, 0, {300, 0})));
    EXPECT_EQ(v->ViewY(), 50);
    EXPECT_EQ(seen, std::vector<TRSGestureID>{TRSGestureID::rsgiPan});
}

} // namespace rs::test::mview_touch_test
