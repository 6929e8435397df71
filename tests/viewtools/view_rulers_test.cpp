// The rulers of an image view: their rectangles and areas, a change of unit that keeps the
// guides in place, snapping, and guides held within the layers by value and by arrow keys.
#include <gtest/gtest.h>

#include "rastrumview.h"
#include "rsxviewrulers.h"
#include "tool_view.h"

namespace rs {
namespace view_rulers_test {

class ViewRulers : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        v = test::ViewOverBackground(400, 300, 300, 200, 0);
        rulers = std::make_unique<TRSViewRulerParams>(v.get());
        rulers->SetShowRulers({TRulerDir::rdHorizontal, TRulerDir::rdVertical});
    }
    void TearDown() override {
        rulers.reset();
        TToolViewTest::TearDown();
    }
    std::unique_ptr<TRSViewRulerParams> rulers;
};

TEST_F(ViewRulers, RectanglesAndAreas) {
    EXPECT_EQ(rulers->RulerAreaLeft(), 40);
    EXPECT_EQ(rulers->RulerAreaTop(), 40);
    EXPECT_EQ(rulers->RulerAreaRight(), 0);
    EXPECT_EQ(rulers->HorzRulerRect(), (TRect{40, 0, 400, 40}));
    EXPECT_EQ(rulers->VertRulerRect(), (TRect{0, 40, 40, 300}));
    rulers->SetVertPos(TGripsDir::gdDown);
    rulers->SetHorzPos(TGripsDir::gdDown);
    EXPECT_EQ(rulers->RulerAreaRight(), 40);
    EXPECT_EQ(rulers->RulerAreaBottom(), 40);
    EXPECT_EQ(rulers->HorzRulerRect(), (TRect{0, 260, 360, 300}));
    rulers->SetShowRulers({TRulerDir::rdVertical});
    EXPECT_EQ(rulers->RulerAreaBottom(), 0);
    EXPECT_EQ(rulers->HorzRulerRect(), (TRect{0, 0, -1, -1}));
}

// Pixels to centimetres at 254 DPI (100 pixels a centimetre): a guide stays on its client
// pixel and the spacing becomes 0.05 / 0.25.
TEST_F(ViewRulers, ANewUnitKeepsTheGuidesInPlace) {
    v->SetDPI(254, 254);
    rulers->SetHorzGripsCount(1);
    rulers->SetHorzGripsPos(0, 150);
    const int32_t at = rulers->ClientOfValue(false, rulers->HorzRuler().GetGripsPos(1));
    rulers->SetUnits(TRSUnits::rsuCentimeters);
    EXPECT_EQ(rulers->HorzRuler().Frequency(), 0.05);
    EXPECT_EQ(rulers->HorzRuler().LabelFrequency(), 0.25);
    EXPECT_NEAR(rulers->HorzRuler().GetGripsPos(1), 1.5, 1e-9);
    EXPECT_EQ(rulers->ClientOfValue(false, rulers->HorzRuler().GetGripsPos(1)), at);
    EXPECT_NEAR(rulers->HorzGripsPos(0), 150, 1e-9);
}

TEST_F(ViewRulers, SnappingAndConstraints) {
    rulers->SetGripsPosBase(TRSRulerPosBase::rsrbRuler);
    rulers->SetHorzGripsCount(1);
    struct Case {
        TRSRulerSnapping Snap;
        bool Constrain;
        double Set, Want;
    };
    const Case cases[] = {
        {TRSRulerSnapping::rssnNone, true, 12.6, 12.6},
        {TRSRulerSnapping::rssnSnapToWholeNumber, true, 12.6, 13},
        {TRSRulerSnapping::rssnSnapToTick, true, 26, 30},
        {TRSRulerSnapping::rssnSnapToLabel, true, 170, 160}, // labels every 40 by default
        {TRSRulerSnapping::rssnNone, true, -20, 0},
        {TRSRulerSnapping::rssnNone, true, 500, 300},
        {TRSRulerSnapping::rssnNone, false, 500, 500},
    };
    for (const Case& c : cases) {
        rulers->SetSnapGrips(c.Snap);
        rulers->SetConstrainGrips(c.Constrain);
        rulers->SetHorzGripsPos(0, c.Set);
        EXPECT_NEAR(rulers->HorzGripsPos(0), c.Want, 1e-9) << c.Set;
    }
}

// The arrows move the selected guide by a tick (a label with Shift) and stop at the layers.
TEST_F(ViewRulers, ArrowsStopAtTheLayers) {
    rulers->SetGripsPosBase(TRSRulerPosBase::rsrbRuler);
    rulers->SetSnapGrips(TRSRulerSnapping::rssnNone);
    rulers->SetHorzGripsCount(1);
    rulers->SetHorzGripsPos(0, 295);
    rulers->HorzRuler().SetSelectedGrip(1);
    rulers->HandleSpecialKey(vkRight, {});
    EXPECT_EQ(rulers->HorzGripsPos(0), 300);
    rulers->HandleSpecialKey(vkLeft, {TShiftStateItem::ssShift});
    EXPECT_EQ(rulers->HorzGripsPos(0), 260);
    rulers->SetHorzGripsPos(0, 5);
    rulers->HandleSpecialKey(vkLeft, {});
    EXPECT_EQ(rulers->HorzGripsPos(0), 0);
    // Grip 0 follows the pointer over the image and is no guide.
    EXPECT_FALSE(rulers->HandleMouseMove({}, 200, 150));
    EXPECT_EQ(rulers->HorzRuler().GetGripsPos(0), rulers->ValueOfClient(false, 200));
    EXPECT_EQ(rulers->HorzGripsCount(), 1);
}

} // namespace view_rulers_test
} // namespace rs
