// Pen input and touch gestures of the image view, sent as the window system's events (tablet
// updates, pinch and pan gestures) to the view's window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsviewgestures.h"
#include "rsviewtools_register.h"
#include "rsxbitmaps.h"
#include "rsxcursortool.h"
#include "rsxlayers_layer.h"
#include "tool_view.h"

namespace rs {
namespace pen_gesture_test {

using P = TRSPointerEventType;

// One pointer event as OnPointer reported it. The defaulted equality compares all five fields, so
// a test can check a whole sequence with one vector comparison.
struct TPen {
    P Event;
    TMouseButton Button;
    TPoint Pt;
    int32_t Pressure;
    bool Ctrl;
    friend bool operator==(const TPen&, const TPen&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the same namespace as TPen; otherwise a failure would print raw bytes.
void PrintTo(const TPen& p, std::ostream* os) {
    *os << "{" << static_cast<int>(p.Event) << " b" << static_cast<int>(p.Button) << " (" << p.Pt.X << ","
        << p.Pt.Y << ") " << p.Pressure << (p.Ctrl ? " ctrl" : "") << "}";
}

// Collects in pens what the view tells through OnPointer, and offers short senders for tablet,
// pinch and pan input. Everything goes in through SendTablet or SendGesture, so the tests cover
// the view's own translation of the events and not just its handlers.
class PenAndTouch : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        // The painting tests read a red value below 255 as painted and 255 as untouched, which
        // holds only on a picture that starts white.
        v->RSBitmap()->Fill(clWhite);
        v->Update();
        v->OnPointer = [this](TObject*, P E, TMouseButton B, TShiftState S, int32_t X, int32_t Y,
                              int32_t Pr) {
            pens.push_back({E, B, {X, Y}, Pr, S.Contains(TShiftStateItem::ssCtrl)});
        };
    }
    // Pressure is given on the scale of 0 to 1024 that OnPointer reports, and sent as a fraction.
    // 1024 is a power of two, so the division is exact: 600 goes out as 0.5859375 and comes back
    // as 600.
    void Pen(TTabletAction A, int32_t X, int32_t Y, int32_t Pressure, TShiftState S = {}) {
        v->SendTablet(A, TPoint{X, Y}, Pressure / 1024.0, S);
    }
    // Scale and Angle are the gesture's total values at this phase. The tests send a start with
    // scale 1 first, which gives the later updates something to be measured against.
    void Pinch(TTouchGesturePhase Phase, double Scale, double Angle = 0) {
        TTouchGesture g;
        g.Kind = TTouchGestureKind::tgPinch;
        g.Phase = Phase;
        g.Point = TPoint{50, 40};
        g.ScaleFactor = Scale;
        g.RotationAngle = Angle;
        v->SendGesture(g);
    }
    void Pan(TTouchGesturePhase Phase, int32_t Dx, int32_t Dy) {
        TTouchGesture g;
        g.Kind = TTouchGestureKind::tgPan;
        g.Phase = Phase;
        g.Point = TPoint{60, 60};
        g.Offset = TPoint{Dx, Dy};
        v->SendGesture(g);
    }

    // Grows over the whole test; a test that counts events from some point on clears it first.
    std::vector<TPen> pens;
};

TEST_F(PenAndTouch, APenGivesDownMovesUpAndHover) {
    Pen(TTabletAction::taHover, 5, 6, 0);
    Pen(TTabletAction::taPress, 10, 10, 512);
    Pen(TTabletAction::taMove, 20, 10, 600);
    Pen(TTabletAction::taMove, 30, 12, 700);
    Pen(TTabletAction::taRelease, 30, 12, 0);
    Pen(TTabletAction::taHover, 40, 40, 0, TShiftState{TShiftStateItem::ssCtrl});
    // Only contact carries the left button. Hovering and also the release report the middle button
    // with pressure 0, so a handler can't recognise the end of a stroke by the left button.
    const auto L = TMouseButton::mbLeft, M = TMouseButton::mbMiddle;
    const std::vector<TPen> want = {
        {P::rspeHover, M, {5, 6}, 0, false},    {P::rspeDown, L, {10, 10}, 512, false},
        {P::rspeMove, L, {20, 10}, 600, false}, {P::rspeMove, L, {30, 12}, 700, false},
        {P::rspeUp, M, {30, 12}, 0, false},     {P::rspeHover, M, {40, 40}, 0, true},
    };
    EXPECT_EQ(pens, want);
    EXPECT_FALSE(v->PenState().PointerDown);
    // The barrel button is the right button.
    pens.clear();
    Pen(TTabletAction::taPress, 10, 10, 300, TShiftState{TShiftStateItem::ssRight});
    ASSERT_EQ(pens.size(), 1u);
    EXPECT_EQ(pens[0].Button, TMouseButton::mbRight);
}

// The pen's client point is the mouse's: inside the view's one-pixel border, not the
// control's outer corner.
TEST_F(PenAndTouch, ThePenLandsWhereTheMouseDoesWithAndWithoutABorder) {
    for (TBorderStyle border : {TBorderStyle::bsNone, TBorderStyle::bsSingle}) {
        SCOPED_TRACE(static_cast<int>(border));
        v->SetBorderStyle(border);
        // No tested point is negative, so a press that never reached OnMouseDown can't pass as a
        // match.
        TPoint mouse{-1, -1};
        v->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int32_t X, int32_t Y) { mouse = {X, Y}; };
        for (const TPoint at : {TPoint{0, 0}, TPoint{17, 9}, TPoint{120, 90}}) {
            // Cleared before the mouse press and not after it, so the count of one below also
            // shows that the mouse click itself raises no OnPointer.
            pens.clear();
            v->SendMouseDown(TMouseButton::mbLeft, at);
            v->SendMouseUp(TMouseButton::mbLeft, at);
            EXPECT_EQ(mouse, at);
            Pen(TTabletAction::taHover, at.X, at.Y, 0);
            ASSERT_EQ(pens.size(), 1u);
            EXPECT_EQ(pens[0].Pt, at);
        }
    }
}

// What counts is the ten a pressure falls in, not its distance from the last one. After 120 the
// values 129 and 125 stay silent because they share the ten 12, while 130 fires though it is only
// 5 above 125, and 140 fires one step after 139.
TEST_F(PenAndTouch, PressuresInOneTenAtOnePlaceFireOnce) {
    // Pressures as (value, fires) at one position after the press.
    const std::pair<int32_t, bool> steps[] = {{120, true},  {129, false}, {125, false}, {130, true},
                                              {139, false}, {140, true},  {140, false}};
    Pen(TTabletAction::taPress, 10, 10, 100);
    ASSERT_EQ(pens.size(), 1u);
    // Starts at 1 for the press, which has already been heard.
    size_t want = 1;
    for (const auto& [pressure, fires] : steps) {
        SCOPED_TRACE(pressure);
        Pen(TTabletAction::taMove, 10, 10, pressure);
        want += fires;
        ASSERT_EQ(pens.size(), want);
        if (fires) {
            EXPECT_EQ(pens.back().Pressure, pressure);
        }
    }
    // Another place fires whatever the pressure.
    Pen(TTabletAction::taMove, 11, 10, 140);
    EXPECT_EQ(pens.size(), want + 1);
    // OnPointerEx hears every update and may change what follows.
    int ex = 0;
    // The moves to 141 and 142 stay at the same place and in the same ten as the 140 before them.
    // OnPointer therefore keeps silent, and the two calls counted here show that this handler runs
    // ahead of that filter.
    v->OnPointerEx = [&](TObject*, P&, TMouseButton&, TShiftState&, int32_t, int32_t, int32_t,
                         TRSPointerFlags Flags, const TPenPointerInfo&) {
        ++ex;
        EXPECT_TRUE(Flags.Contains(TRSPointerFlag::ptrContact));
        EXPECT_TRUE(Flags.Contains(TRSPointerFlag::ptrInRange));
    };
    Pen(TTabletAction::taMove, 11, 10, 141);
    Pen(TTabletAction::taMove, 11, 10, 142);
    EXPECT_EQ(ex, 2);
    EXPECT_EQ(pens.size(), want + 1);
}

TEST_F(PenAndTouch, OpacityFollowsPressureWhenAskedOrWithCtrl) {
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miBrushTool});
    auto& brush = dynamic_cast<TRSCursorToolInteraction&>(*v->BrushTool());
    brush.SetBrushSize(6);
    // 384 of 1024 with the default strength 0.9: 1 - (1024 - 1.33 x 384) / 1024 x 0.9.
    const double low = 1 - (1024 - 1.33 * 384) / 1024 * 0.9;
    struct Case {
        TRSEnabled Enabled;
        bool Ctrl;
        double Opacity;
    };
    // enTrue applies the pressure without Ctrl, enAuto only with it, and enFalse ignores it even
    // with Ctrl. The value low works out as 1.33 x 384 = 510.72, then 513.28 / 1024 x 0.9 = 0.451,
    // which leaves about 0.549.
    const Case cases[] = {
        {TRSEnabled::enTrue, false, low},
        {TRSEnabled::enAuto, false, 1.0},
        {TRSEnabled::enAuto, true, low},
        {TRSEnabled::enFalse, true, 1.0},
    };
    for (const Case& c : cases) {
        // Packs both settings into one number for the failure message: the tens are the option's
        // value, the units are 1 with Ctrl.
        SCOPED_TRACE(static_cast<int>(c.Enabled) * 10 + c.Ctrl);
        brush.PenEffects().SetOpacityEnabled(c.Enabled);
        TShiftState s;
        if (c.Ctrl)
            s.Include(TShiftStateItem::ssCtrl);
        Pen(TTabletAction::taPress, 20, 20, 384, s);
        Pen(TTabletAction::taMove, 30, 20, 384, s);
        // Read before the release, while the stroke still has the pressure of 384.
        EXPECT_NEAR(brush.CurrentOpacity(), c.Opacity, 1e-9);
        Pen(TTabletAction::taRelease, 30, 20, 0, s);
    }
    // The pen painted: the stroke's pixels are no longer white.
    const TRGB px = v->RSBitmap()->GetPixels(25, 20);
    EXPECT_LT(px.r, 255);
}

TEST_F(PenAndTouch, AMousePressSoonAfterThePenIsIgnored) {
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miBrushTool});
    dynamic_cast<TRSCursorToolInteraction&>(*v->BrushTool()).SetBrushSize(6);
    Pen(TTabletAction::taPress, 20, 20, 1024);
    Pen(TTabletAction::taMove, 40, 20, 1024);
    Pen(TTabletAction::taRelease, 40, 20, 0);
    ASSERT_LT(v->RSBitmap()->GetPixels(30, 20).r, 255);
    // The press the window system makes of the pen, at once: nothing is painted by it.
    const TShiftState left{TShiftStateItem::ssLeft};
    // This stroke runs at y = 80, well away from the pen's at y = 20, so the pixel at (40, 80) can
    // be coloured by the mouse alone.
    v->MouseDown(TMouseButton::mbLeft, left, 20, 80);
    v->MouseMove(left, 60, 80);
    v->MouseUp(TMouseButton::mbLeft, {}, 60, 80);
    EXPECT_EQ(v->RSBitmap()->GetPixels(40, 80).r, 255);
    // Later than 333 ms the mouse paints again.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The same stroke as before, so the elapsed time is the only difference between being ignored
    // and painting.
    v->MouseDown(TMouseButton::mbLeft, left, 20, 80);
    v->MouseMove(left, 60, 80);
    v->MouseUp(TMouseButton::mbLeft, {}, 60, 80);
    EXPECT_LT(v->RSBitmap()->GetPixels(40, 80).r, 255);
}

// Pan and LayerMove both answer to a drag, so enabling either one disables the other, in both
// directions; Zoom and LayerRotate are left alone. The configuration lists only what is enabled.
TEST_F(PenAndTouch, PanAndLayerMoveExcludeEachOtherAndTheViewAsksForWhatIsOn) {
    TRSViewerGestures& g = v->Gestures();
    EXPECT_FALSE(g.Enabled());
    EXPECT_TRUE(v->GestureConfigRecords().empty());
    EXPECT_FALSE(v->GestureMessage(TGestureInfo{0, kGestureIdZoom, {0, 0}, 1000}));
    g.Pan().SetEnabled(true);
    g.Zoom().SetEnabled(true);
    EXPECT_EQ(v->GestureConfig(),
              (std::vector<TGestureConfig>{{kGestureIdPan, 0x17, 8}, {kGestureIdZoom, 1, 0}}));
    g.LayerMove().SetEnabled(true);
    EXPECT_FALSE(g.Pan().Enabled());
    EXPECT_TRUE(g.Zoom().Enabled());
    // Set while Pan is off, and still in force once it is enabled again: the pan record below has
    // 0x15 in place of 0x17, one bit (0x02) less.
    g.Pan().PanWithSingleFingerVertically = false;
    g.Pan().SetEnabled(true);
    EXPECT_FALSE(g.LayerMove().Enabled());
    g.LayerRotate().SetEnabled(true);
    EXPECT_EQ(v->GestureConfig(),
              (std::vector<TGestureConfig>{
                  {kGestureIdPan, 0x15, 8}, {kGestureIdZoom, 1, 0}, {kGestureIdRotate, 1, 0}}));
    for (TRSGestureOptions* o :
         std::initializer_list<TRSGestureOptions*>{&g.Pan(), &g.Zoom(), &g.LayerRotate(), &g.LayerMove()})
        o->SetEnabled(false);
    EXPECT_TRUE(v->GestureConfig().empty());
}

TEST_F(PenAndTouch, APinchSnapsTo100AndStaysWithinItsLimits) {
    v->Gestures().Zoom().SetEnabled(true);
    struct Case {
        double Multiplier;
        double Scale;
        double Zoom;
    };
    // The expected zoom is 100 x scale x multiplier, then limited to 1 through 8000. With 0.0001
    // and 0.5 that is 0.005, raised to 1; with 2 and 0.5 it is exactly 100. Results of 104 and 96
    // snap to 100, while 120 is too far away to do so.
    const Case cases[] = {
        {1, 1.04, 100},
        {1, 0.96, 100},
        {1, 1.2, 120},
        {1, 0.5, 50},
        {1, 0.001, 1},
        {1, 1000, 8000},
        // The multiplier comes before the limits: a large one still ends at 8000, a small
        // one at 1.
        {3, 5000, 8000},
        {0.0001, 0.5, 1},
        {2, 0.5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Multiplier << " x " << c.Scale);
        v->SetZoom(100);
        v->Gestures().Zoom().SetMultiplier(c.Multiplier);
        Pinch(TTouchGesturePhase::tpStarted, 1);
        Pinch(TTouchGesturePhase::tpUpdated, c.Scale);
        EXPECT_DOUBLE_EQ(v->ZoomX(), c.Zoom);
        // The finish repeats the last scale and must not apply it a second time, or 120 would
        // become 144.
        Pinch(TTouchGesturePhase::tpFinished, c.Scale);
        EXPECT_DOUBLE_EQ(v->ZoomX(), c.Zoom);
    }
}

TEST_F(PenAndTouch, AZoomWithoutADistanceAtItsBeginChangesNothing) {
    v->Gestures().Zoom().SetEnabled(true);
    // Neither 100 nor a value close to it, so snapping can't hide a change; a pinch of 2 that took
    // effect would give 300.
    v->SetZoom(150);
    // No begin seen yet.
    Pinch(TTouchGesturePhase::tpUpdated, 2);
    EXPECT_DOUBLE_EQ(v->ZoomX(), 150);
    // Fingers on one point at the begin.
    Pinch(TTouchGesturePhase::tpStarted, 0);
    Pinch(TTouchGesturePhase::tpUpdated, 2);
    EXPECT_DOUBLE_EQ(v->ZoomX(), 150);
    // A handler that takes the steps stops the view's own handling.
    Pinch(TTouchGesturePhase::tpStarted, 1);
    int seen = 0;
    // Installed after the begin, so seen counts the update alone. The handler gets the pinch as a
    // distance, not a factor: scale 2 arrives as twice kPinchUnitDistance.
    v->OnRastrumGesture = [&](TObject*, TRSGestureFlags, TRSGestureID ID, TPoint, int32_t Value, int32_t,
                              int32_t, int32_t, bool& Handled) {
        if (ID == TRSGestureID::rsgiZoom) {
            EXPECT_EQ(Value, 2 * kPinchUnitDistance);
            ++seen;
        }
        Handled = true;
    };
    Pinch(TTouchGesturePhase::tpUpdated, 2);
    EXPECT_EQ(seen, 1);
    EXPECT_DOUBLE_EQ(v->ZoomX(), 150);
}

TEST_F(PenAndTouch, TurningALayerSnapsTo45DegreeSteps) {
    test::AddLayerBoxes(*v, {TRect{20, 20, 80, 60}});
    v->SetLayersCurrent(1);
    v->Gestures().LayerRotate().SetEnabled(true);
    struct Case {
        double Base, Turn, Want;
    };
    // Base plus turn is brought into one full circle and then drawn to a multiple of 45 if one is
    // near. 300 + 61 = 361 becomes 1 and so 0, 10 - 13 = -3 becomes 0, and 200 + 156 = 356 ends at
    // 0, not 360. The turn to 20 is far from both 0 and 45 and stays.
    const Case cases[] = {
        {0, 43, 45}, {300, 61, 0}, {0, 20, 20}, {90, -2, 90}, {10, -13, 0}, {0, 131, 135}, {200, 156, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Base << " + " << c.Turn);
        // Set before the gesture starts, because the turn is added to the angle the layer has at
        // that moment.
        v->CurrentLayer()->SetRotate(c.Base);
        Pinch(TTouchGesturePhase::tpStarted, 1, 0);
        Pinch(TTouchGesturePhase::tpUpdated, 1, c.Turn);
        EXPECT_NEAR(v->CurrentLayer()->Rotate(), c.Want, 0.02);
    }
}

TEST_F(PenAndTouch, PanningMovesTheViewOrTheLayerWhichLandsOnZero) {
    // The view is made much smaller than the 400 x 300 picture, since otherwise there would be
    // nothing to scroll.
    v->SetBounds(0, 0, 100, 80);
    v->RSBitmap()->Allocate(400, 300, TRSPixelFormat::rs24RGB);
    v->Update();
    v->SetViewXY(50, 50);
    v->Gestures().Pan().SetEnabled(true);
    Pan(TTouchGesturePhase::tpStarted, 0, 0);
    Pan(TTouchGesturePhase::tpUpdated, -20, 10);
    // The picture follows the finger, so the view's origin moves against the drag: 50 - (-20) = 70
    // and 50 - 10 = 40.
    EXPECT_EQ(v->ViewX(), 70);
    EXPECT_EQ(v->ViewY(), 40);
    // The layer: from position 13 a drag of 10 left lands at 3, within 5 of 0: at 0.
    test::AddLayerBoxes(*v, {TRect{13, 30, 43, 60}});
    v->SetLayersCurrent(1);
    v->Gestures().LayerMove().SetEnabled(true);
    EXPECT_FALSE(v->Gestures().Pan().Enabled());
    // Kept to show that a drag which moves the layer doesn't scroll the view as well.
    const int32_t vx = v->ViewX(), vy = v->ViewY();
    Pan(TTouchGesturePhase::tpStarted, 0, 0);
    Pan(TTouchGesturePhase::tpUpdated, -10, 7);
    EXPECT_EQ(v->CurrentLayer()->PosX(), 0);
    // Each axis snaps by itself: 30 + 7 = 37 is too far from 0 and stays, although the horizontal
    // position was drawn to 0.
    EXPECT_EQ(v->CurrentLayer()->PosY(), 37);
    EXPECT_EQ(v->ViewX(), vx);
    EXPECT_EQ(v->ViewY(), vy);
}

} // namespace pen_gesture_test
} // namespace rs
