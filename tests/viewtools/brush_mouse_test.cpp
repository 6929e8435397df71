// The brush tool driven through the view's mouse machine: paint modes and their undo entries,
// Shift snapping, the right-button eraser, Escape, and pen input against mouse presses.
#include <gtest/gtest.h>

#include <set>

#include "brush_fixture.h"
#include "qtapp.h"

namespace brush_mouse_test {

using namespace rs;
using namespace rs::test;

class BrushMouse : public TBrushViewTest {
  protected:
    void OpenWhite(int W, int H) {
        RS_REQUIRE_TOOLS("convert");
        const std::string f = tmp.File("w" + std::to_string(fMade++) + ".png");
        Magick({"-size", std::to_string(W) + "x" + std::to_string(H), "xc:white", "-type", "TrueColor",
                "PNG24:" + f});
        OpenView(f);
    }
    // A drag through the view's mouse handling: press at the first point, moves, release at
    // the last.
    void Drag(const std::vector<TPoint>& Points, TShiftState Extra = {},
              TMouseButton Button = TMouseButton::mbLeft) {
        TShiftState held = Extra;
        held.Include(Button == TMouseButton::mbLeft ? TShiftStateItem::ssLeft : TShiftStateItem::ssRight);
        fView->MouseDown(Button, held, Points.front().X, Points.front().Y);
        for (size_t i = 1; i < Points.size(); ++i)
            fView->MouseMove(held, Points[i].X, Points[i].Y);
        fView->MouseUp(Button, Extra, Points.back().X, Points.back().Y);
    }
    bool Painted(int X, int Y) { return !(fView->GetRSBitmap()->GetPixels(X, Y) == TRGB{255, 255, 255}); }
    int fMade = 0;
};

TEST_F(BrushMouse, PaintModesAndTheirUndoEntries) {
    struct Case {
        const char* Name;
        TRSPaintMode Mode;
        int UndoEntries;
        bool PaintsAtTheEnd;
    };
    const Case cases[] = {
        {"continuous: one entry per stroke", TRSPaintMode::rspmContinuous, 1, true},
        {"discrete: one entry for the press", TRSPaintMode::rspmDiscrete, 1, true},
        {"stamp: the press only", TRSPaintMode::rspmStamp, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        OpenWhite(120, 60);
        fBrush->SetPaintMode(c.Mode);
        std::vector<TRSUserInteractionEvent> events;
        fView->OnUserInteraction = [&](TObject*, TRSUserInteractionEvent e, int32_t) { events.push_back(e); };
        Drag({{20, 30}, {40, 30}, {60, 30}, {100, 30}});
        EXPECT_EQ(ProcOf(*fView).UndoCount(), c.UndoEntries);
        EXPECT_TRUE(Painted(20, 30));
        EXPECT_EQ(Painted(100, 30), c.PaintsAtTheEnd);
        EXPECT_EQ(fBrush->CurrentOverlay(), nullptr);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front(), TRSUserInteractionEvent::rsiPaintStart);
        if (c.Mode == TRSPaintMode::rspmContinuous) {
            EXPECT_EQ(events.back(), TRSUserInteractionEvent::rsiPaintEnd);
        }
        ProcOf(*fView).Undo(false);
        EXPECT_FALSE(Painted(20, 30));
    }
}

TEST_F(BrushMouse, ShiftSnapsTheStrokeToStepsFromItsStart) {
    OpenWhite(200, 60);
    // An aliased 4-pixel square brush in discrete mode leaves one mark per snapped point.
    fBrush->SetBrushSize(4);
    fBrush->SetBrushShape(TRSCursorShape::rscsRectangle);
    fBrush->SetAntiAlias(false);
    fBrush->SetPaintMode(TRSPaintMode::rspmDiscrete);
    std::vector<TPoint> path;
    for (int x = 23; x <= 90; ++x)
        path.push_back({x, 30});
    Drag(path, TShiftState{TShiftStateItem::ssShift});
    std::set<int> marks;
    for (int x = 0; x < 200; ++x)
        if (Painted(x, 30) && !Painted(x - 1, 30))
            marks.insert(x + 2); // the mark's centre
    ASSERT_GE(marks.size(), 3u);
    for (int m : marks)
        EXPECT_EQ((m - 23) % 10, 0) << m; // the grid of 10 runs through the start point
}

TEST_F(BrushMouse, RightButtonErasesOnlyWhenAskedFor) {
    for (TRSEnabled e : {TRSEnabled::enTrue, TRSEnabled::enAuto}) {
        SCOPED_TRACE(static_cast<int>(e));
        OpenWhite(60, 40);
        fBrush->SetRightButtonEraser(e);
        fView->GetRSBitmap()->AlphaChannel();
        Drag({{10, 20}, {50, 20}}, {}, TMouseButton::mbRight);
        const bool erased = fView->GetRSBitmap()->GetAlpha(30, 20) == 0;
        EXPECT_EQ(erased, e == TRSEnabled::enTrue);
        ASSERT_EQ(ProcOf(*fView).UndoCount(), e == TRSEnabled::enTrue ? 1 : 0)
            << ProcOf(*fView).UndoCaptions(0);
        if (e == TRSEnabled::enTrue) {
            EXPECT_EQ(ProcOf(*fView).UndoCaptions(0), "Eraser");
        }
    }
}

TEST_F(BrushMouse, EscapeDropsTheRunningStroke) {
    OpenWhite(60, 40);
    const TShiftState left{TShiftStateItem::ssLeft};
    fView->MouseDown(TMouseButton::mbLeft, left, 10, 20);
    fView->MouseMove(left, 40, 20);
    ASSERT_NE(fBrush->CurrentOverlay(), nullptr);
    fBrush->VirtualKey(vkEscape, 0, true);
    EXPECT_EQ(fBrush->CurrentOverlay(), nullptr);
    fView->MouseUp(TMouseButton::mbLeft, {}, 40, 20);
    EXPECT_FALSE(Painted(20, 20));
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 0);
}

// With the view's delayed display a feathered stroke shows its soft edge only once the
// pointer rests: every painted move restarts the view's selection-stable countdown, and its
// timer steps bring the feathered preview back. Without the delay it shows at once.
TEST_F(BrushMouse, TheFeatheredPreviewWaitsUntilThePointerRests) {
    for (const bool delay : {true, false}) {
        SCOPED_TRACE(delay);
        OpenWhite(60, 40);
        TRSDisplayOptions o = fView->DisplayOptions();
        o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
        fView->SetDisplayOptions(o);
        fView->SetDelayDisplaySelection(delay);
        fView->SetDelayTimer(1000000); // the countdown's steps come from the test alone
        fView->Show();                 // the countdown runs only in a shown view
        ProcessGuiEvents(30);
        fBrush->SetAntiAlias(false);
        fBrush->SetBrushShape(TRSCursorShape::rscsRectangle);
        fBrush->SetFeathering(4);
        fBrush->SetBrushSize(16);
        // Grey levels across the band's upper edge on screen: a hard step or a ramp.
        auto edgeLevels = [&] {
            fView->PaintWindow(TRect{0, 0, 200, 200});
            std::set<int> levels;
            for (int y = 8; y <= 20; ++y)
                levels.insert(fView->BackBufferRS().GetPixels(30, y).r);
            return levels.size();
        };
        EXPECT_TRUE(fView->RS_SelIsStable());
        const TShiftState left{TShiftStateItem::ssLeft};
        fView->MouseDown(TMouseButton::mbLeft, left, 10, 20);
        fView->MouseMove(left, 40, 20);
        EXPECT_EQ(fView->RS_SelIsStable(), !delay);
        EXPECT_EQ(edgeLevels() > 2, !delay);
        // A move that paints nothing (the same point) leaves the countdown alone.
        for (int i = 0; i < 10 && !fView->RS_SelIsStable(); ++i)
            fView->SelectionTimerTick();
        EXPECT_TRUE(fView->RS_SelIsStable());
        fView->MouseMove(left, 40, 20);
        EXPECT_TRUE(fView->RS_SelIsStable());
        EXPECT_GT(edgeLevels(), 2u);
        // The next painted move hides the soft edge again while the delay holds.
        fView->MouseMove(left, 45, 20);
        EXPECT_EQ(fView->RS_SelIsStable(), !delay);
        EXPECT_EQ(edgeLevels() > 2, !delay);
        fView->MouseUp(TMouseButton::mbLeft, {}, 45, 20);
    }
    // The setter restarts the countdown whatever its value.
    fView->SetRS_SelIsStable(true);
    EXPECT_FALSE(fView->RS_SelIsStable());
}

TEST_F(BrushMouse, PenStrokesAndPressure) {
    OpenWhite(80, 40);
    fBrush->SetBrushSize(10);
    // Opacity follows the pressure always with enTrue, and with enAuto only while Ctrl is held.
    struct Case {
        TRSEnabled Opacity;
        TShiftState Shift;
        bool Follows;
    };
    const Case cases[] = {
        {TRSEnabled::enTrue, {}, true},
        {TRSEnabled::enAuto, {}, false},
        {TRSEnabled::enAuto, TShiftState{TShiftStateItem::ssCtrl}, true},
        {TRSEnabled::enFalse, TShiftState{TShiftStateItem::ssCtrl}, false},
    };
    for (const Case& c : cases) {
        fBrush->PenEffects().SetOpacityEnabled(c.Opacity);
        fBrush->PointerEvent(TRSPointerEventType::rspeHover, TMouseButton::mbLeft, c.Shift, 5, 5, 300);
        EXPECT_EQ(fBrush->CurrentOpacity() < 1.0, c.Follows) << static_cast<int>(c.Opacity);
    }
    // A pen stroke paints; a mouse press right after it is the pen's own and is ignored.
    fBrush->PenEffects().SetOpacityEnabled(TRSEnabled::enFalse);
    fBrush->PointerEvent(TRSPointerEventType::rspeDown, TMouseButton::mbLeft, {}, 10, 20, 1024);
    fBrush->PointerEvent(TRSPointerEventType::rspeMove, TMouseButton::mbLeft, {}, 30, 20, 1024);
    fBrush->PointerEvent(TRSPointerEventType::rspeUp, TMouseButton::mbLeft, {}, 30, 20, 1024);
    EXPECT_TRUE(Painted(20, 20));
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 1);
    EXPECT_TRUE(fBrush->MouseDownExclusive(TMouseButton::mbLeft, {}, 60, 20));
    EXPECT_TRUE(fBrush->MouseUpExclusive(TMouseButton::mbLeft, {}, 60, 20));
    EXPECT_FALSE(Painted(60, 20));
    EXPECT_EQ(ProcOf(*fView).UndoCount(), 1);
}

} // namespace brush_mouse_test
