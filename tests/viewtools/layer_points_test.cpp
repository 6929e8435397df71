// Line, polyline and angle layers made by clicks and freehand, their points deleted, the
// closing of a polyline, and the measuring line and angle worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classes.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsviewtools_keys.h"
#include "rsxlayerpoints.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "tool_view.h"

namespace rs {
namespace layer_points_test {

using E = TRSUserInteractionEvent;
using enum TRSMouseInteractLayerItems;

class LayerPoints : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        v = test::ViewOverBackground(400, 300, 360, 240, 0);
        events.Attach(*v);
        proc = &ProcOf(*v);
        TRSLayerOptions o = v->LayerOptions();
        o.Include(TRSLayerOption::loAutoUndoChangesByUser);
        v->SetLayerOptions(o);
    }
    void Use(const TRSMouseInteractLayers& Items) { v->SetMouseInteractLayers(Items); }
    TRSLayerPointsInteraction& Tool() {
        return dynamic_cast<TRSLayerPointsInteraction&>(*v->FindUserInteraction(rsitLayerPoints));
    }
    void Hover(int32_t X, int32_t Y) { v->MouseMove({}, X, Y); }
    // Clicks through the mouse machine, each after a hovering move to the point.
    void Clicks(const std::vector<TPoint>& Pts, TShiftState Mods = {}) {
        for (const TPoint& p : Pts) {
            Hover(p.X - 1, p.Y);
            Hover(p.X, p.Y);
            test::ClickAt(*v, p.X, p.Y, Mods);
        }
    }
    void DoubleClick(TPoint P) {
        v->MouseDown(TMouseButton::mbLeft, {TShiftStateItem::ssLeft, TShiftStateItem::ssDouble}, P.X, P.Y);
        v->ViewDblClick(P.X, P.Y, false);
        v->MouseUp(TMouseButton::mbLeft, {}, P.X, P.Y);
    }
    TRSPolylineLayer* Poly(int32_t I) { return dynamic_cast<TRSPolylineLayer*>(v->GetLayer(I)); }
    TRastrumProc* proc = nullptr;
};

TEST_F(LayerPoints, TwoClicksMakeALine) {
    Use({mlClickCreateLineLayers});
    Clicks({{40, 50}, {200, 90}});
    ASSERT_EQ(v->LayersCount(), 2);
    auto* l = dynamic_cast<TRSLineLayer*>(v->GetLayer(1));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->LinePoint1(), (TPoint{40, 50}));
    EXPECT_EQ(l->LinePoint2(), (TPoint{200, 90}));
    EXPECT_EQ(events.Count(E::rsiLayerPointsCreated), 1);
    EXPECT_EQ(proc->UndoCount(), 1);
}

// While a polyline is being clicked out nothing is told of it; the double click that ends
// it tells once.
TEST_F(LayerPoints, TheImageChangeNoticeWaitsForTheLastPoint) {
    int32_t notices = 0;
    v->OnImageChange = [&](TObject*) { ++notices; };
    Use({mlClickCreatePolylineLayers});
    const std::vector<TPoint> pts = {{30, 30}, {150, 40}, {170, 150}};
    Clicks(pts);
    ASSERT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(notices, 0);
    DoubleClick(pts[2]);
    EXPECT_EQ(notices, 1);
}

TEST_F(LayerPoints, ClicksAndADoubleClickKeepExactlyTheClickedPoints) {
    Use({mlClickCreatePolylineLayers});
    const std::vector<TPoint> pts = {{30, 30}, {150, 40}, {170, 150}, {60, 120}};
    Clicks({pts[0], pts[1], pts[2], pts[3]});
    DoubleClick(pts[3]);
    ASSERT_EQ(v->LayersCount(), 2);
    TRSPolylineLayer* p = Poly(1);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PointCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(p->GetPoint(i, TRSPointBase::rspbClientArea), pts[size_t(i)]) << i;
    EXPECT_FALSE(p->PolylineClosed());
}

// What the tools made is an ordinary stack: saved and loaded again it is the same.
TEST_F(LayerPoints, MadeLayersReloadEqual) {
    Use({mlClickCreateLineLayers});
    Clicks({{40, 50}, {200, 90}});
    Use({mlClickCreatePolylineLayers});
    Clicks({{30, 30}, {150, 40}, {170, 150}});
    DoubleClick({170, 150});
    Use({mlClickCreateAngleLayers});
    Clicks({{200, 150}, {100, 150}, {100, 50}});
    ASSERT_EQ(v->LayersCount(), 4);
    // The tools' layers, unselected (a record holds its selection; layer 0's the view's).
    v->LayersDeselectAll();
    std::vector<std::string> before = test::StackRecords(*v);
    before.erase(before.begin());
    TMemoryStream s;
    v->LayersSaveToStream(s);
    s.SetPosition(0);
    auto w = test::ViewOverBackground(400, 300, 360, 240, 0);
    ASSERT_TRUE(w->LayersLoadFromStream(s));
    w->LayersDeselectAll();
    std::vector<std::string> after = test::StackRecords(*w);
    after.erase(after.begin());
    EXPECT_TRUE(test::SameStack(after, before));
}

TEST_F(LayerPoints, NearTheStartAPolylineClosesWithoutADuplicateEnd) {
    Use({mlClickCreatePolylineLayers});
    v->SetLayersAutoClosePolylines(TRSPolylineClosingMode::rscmOnNearFinish);
    Clicks({{30, 30}, {150, 40}, {170, 150}, {33, 32}});
    ASSERT_EQ(v->LayersCount(), 2);
    TRSPolylineLayer* p = Poly(1);
    EXPECT_TRUE(p->PolylineClosed());
    EXPECT_EQ(p->PointCount(), 3);
}

// Freehand, a point stays only after the pointer went 3 pixels on both axes.
TEST_F(LayerPoints, FreehandAddsAPointEveryThreePixels) {
    Use({mlDrawCreatePolylineLayers});
    const TShiftState held{TShiftStateItem::ssLeft};
    v->MouseDown(TMouseButton::mbLeft, held, 20, 20);
    for (int32_t k = 1; k <= 30; ++k)
        v->MouseMove(held, 20 + 2 * k, 20 + 2 * k); // 2 pixels a step
    v->MouseUp(TMouseButton::mbLeft, {}, 80, 80);
    ASSERT_EQ(v->LayersCount(), 2);
    // Points at 20 and then every second step (4 pixels): 20, 24 ... 80.
    ASSERT_EQ(Poly(1)->PointCount(), 16);
    EXPECT_EQ(Poly(1)->GetPoint(1, TRSPointBase::rspbClientArea), (TPoint{24, 24}));
    EXPECT_EQ(Poly(1)->GetPoint(15, TRSPointBase::rspbClientArea), (TPoint{80, 80}));
}

TEST_F(LayerPoints, CtrlClickDeletesAPointButTwoPointsOnlyBeep) {
    Use({mlClickCreatePolylineLayers});
    Clicks({{30, 30}, {150, 40}, {170, 150}});
    DoubleClick({170, 150});
    ASSERT_EQ(Poly(1)->PointCount(), 3);
    v->SetLayersCurrent(1);
    Use({mlEditLayerPoints});
    int beeps = 0;
    Tool().OnBeep = [&] { ++beeps; };
    const int32_t undo = proc->UndoCount();
    // The points a person clicks are those the last paint drew.
    test::ComposeView(*v, 400, 300);
    const TShiftState ctrl{TShiftStateItem::ssCtrl};
    Clicks({{150, 40}}, ctrl);
    EXPECT_EQ(Poly(1)->PointCount(), 2);
    EXPECT_EQ(proc->UndoCount(), undo + 1);
    Clicks({{170, 150}}, ctrl);
    EXPECT_EQ(Poly(1)->PointCount(), 2);
    EXPECT_EQ(beeps, 1);
}

// The bend of a line from (0, 0) to (100, 0): |AB| / (2 |MP|), negative above the line on
// the screen; the circular option gives a half circle up to 4.
TEST(LineCurve, ValueAndSide) {
    struct Case {
        TPoint A, B, P;
        bool Circular;
        double Want;
    };
    const Case cases[] = {
        {{0, 0}, {100, 0}, {50, -25}, false, -2},   {{0, 0}, {100, 0}, {50, 25}, false, 2},
        {{100, 0}, {0, 0}, {50, 25}, false, -2},    {{0, 0}, {100, 0}, {50, 0}, false, 0},
        {{0, 0}, {100, 0}, {50, -25}, true, -1},    {{0, 0}, {100, 0}, {50, 5}, true, 0},
        {{0, 0}, {0, 100}, {40, 50}, false, -1.25}, {{0, 0}, {0, 100}, {-40, 50}, false, 1.25},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LineCurveValue(c.A, c.B, c.P, c.Circular), c.Want, 1e-9)
            << c.A.X << "," << c.A.Y << " " << c.B.X << "," << c.B.Y << " " << c.P.X << "," << c.P.Y;
}

// Alt over a line layer bends it after the pointer; Alt on a dragged polyline point bends it
// into an arc of the view's LayersCurvePoints points, and without Alt it is one point again.
// The move-size handler sees each moved point.
TEST_F(LayerPoints, AltBendsLinesAndArcsPolylinePoints) {
    Use({mlClickCreateLineLayers});
    Clicks({{40, 100}, {240, 100}});
    ASSERT_EQ(v->LayersCount(), 2);
    auto* line = dynamic_cast<TRSLineLayer*>(v->GetLayer(1));
    Use({mlEditLayerPoints});
    test::ComposeView(*v, 400, 300);
    const TShiftState alt{TShiftStateItem::ssAlt};
    const TShiftState altHeld{TShiftStateItem::ssAlt, TShiftStateItem::ssLeft};
    v->MouseDown(TMouseButton::mbLeft, altHeld, 140, 100);
    EXPECT_EQ(Tool().CurvingLayerIndex(), 1);
    v->MouseMove(altHeld, 140, 60);
    EXPECT_NEAR(line->Curve(), -2.5, 1e-9);
    v->MouseUp(TMouseButton::mbLeft, alt, 140, 60);
    EXPECT_EQ(Tool().CurvingLayerIndex(), -1);

    Use({mlClickCreatePolylineLayers});
    Clicks({{30, 160}, {150, 170}, {170, 280}});
    DoubleClick({170, 280});
    ASSERT_EQ(v->LayersCount(), 3);
    TRSPolylineLayer* p = Poly(2);
    ASSERT_EQ(p->PointCount(), 3);
    v->SetLayersCurrent(2);
    Use({mlEditLayerPoints});
    v->SetLayersCurvePoints(12);
    int32_t told = 0;
    v->OnLayerMoveSize = [&](TObject* S, int32_t Layer, TRSLayerEvent E, int32_t&, int32_t&, int32_t&,
                             int32_t&) {
        EXPECT_EQ(S, &Tool());
        EXPECT_EQ(Layer, -1);
        EXPECT_EQ(E, TRSLayerEvent::rslMovedPoint);
        ++told;
    };
    test::ComposeView(*v, 400, 300);
    const int32_t undo = proc->UndoCount();
    const TShiftState held{TShiftStateItem::ssLeft};
    v->MouseDown(TMouseButton::mbLeft, held, 150, 170);
    v->MouseMove(altHeld, 130, 200);
    EXPECT_EQ(p->PointCount(), 2 + 12);
    v->MouseMove(altHeld, 120, 210);
    EXPECT_EQ(p->PointCount(), 2 + 12);
    v->MouseMove(held, 125, 205);
    ASSERT_EQ(p->PointCount(), 3);
    EXPECT_EQ(p->GetPoint(1, TRSPointBase::rspbClientArea), (TPoint{125, 205}));
    v->MouseUp(TMouseButton::mbLeft, {}, 125, 205);
    EXPECT_EQ(told, 3);
    EXPECT_EQ(proc->UndoCount(), undo + 1);
    EXPECT_FALSE(Tool().Active());
}

// While points are placed the hint gives the line's length and angle, the polyline's
// pointer in bitmap pixels, or the angle's label; hovering a layer's points, the cursor tells
// what a press would do.
TEST_F(LayerPoints, HintsWhilePlacingAndCursorsWhileHovering) {
    int32_t op = 0;
    std::string text;
    v->OnInteractionHint = [&](TObject*, int32_t Op, int32_t&, int32_t&, std::string& Text) {
        op = Op;
        text = Text;
    };
    Use({mlClickCreateLineLayers});
    Clicks({{40, 100}});
    Hover(200, 100);
    EXPECT_EQ(op, 116);
    EXPECT_EQ(text.rfind("160px ", 0), 0u) << text;
    Clicks({{200, 100}});
    Use({mlClickCreatePolylineLayers});
    Clicks({{30, 30}, {150, 40}});
    Hover(170, 150);
    EXPECT_EQ(op, 117);
    EXPECT_EQ(text, std::to_string(v->XScr2Bmp(170)) + "," + std::to_string(v->YScr2Bmp(150)));
    Clicks({{170, 150}});
    DoubleClick({170, 150});
    ASSERT_EQ(v->LayersCount(), 3);
    Use({mlClickCreateAngleLayers});
    Clicks({{300, 150}, {250, 150}});
    Hover(250, 100);
    EXPECT_EQ(op, 132);
    EXPECT_EQ(text, "90\xC2\xB0");
    {
        TVirtualKey k = vkEscape;
        v->KeyDown(k, {});
    }

    v->SetLayersCurrent(2);
    Use({mlEditLayerPoints, mlMoveLayers});
    v->SetAutoCursors(true);
    test::ComposeView(*v, 400, 300);
    const struct {
        TPoint At;
        TShiftState Shift;
        int32_t Cursor;
    } hovers[] = {
        {{150, 40}, {}, 1790},
        {{150, 40}, {TShiftStateItem::ssCtrl}, 1792},
        {{90, 35}, {}, 1791},
        {{120, 100}, {}, 1790}, // the line layer's body, with mlMoveLayers
    };
    for (const auto& h : hovers) {
        v->MouseMove(h.Shift, h.At.X, h.At.Y);
        EXPECT_EQ(v->CurrentCursor(), h.Cursor) << h.At.X << "," << h.At.Y;
    }
    v->MouseMove({}, 390, 290);
    EXPECT_NE(v->CurrentCursor(), 1790);
    EXPECT_NE(v->CurrentCursor(), 1791);
}

// A 300-pixel measuring line at 150 DPI is 2 inches, and its label and hint read so; it goes at
// the release and leaves the undo stack as it was.
TEST_F(LayerPoints, MeasuringLineAndAngleByHand) {
    v->SetDpiX(150);
    v->SetDpiY(150);
    GetGlobalSettings()->SetDefaultMeasureUnit(TRSUnits::rsuInches);
    proc->SaveUndo("mine", TRSUndoSource::rsuImage, true, 1);
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miMeasureLength});
    double value = 0;
    TRSMeasureType type{};
    Tool().OnMeasure = [&](TObject*, TRSMeasureType M, TRSLayer*, double V, TRSUnits&) {
        type = M;
        value = V;
    };
    const TShiftState held{TShiftStateItem::ssLeft};
    v->MouseDown(TMouseButton::mbLeft, held, 20, 100);
    v->MouseMove(held, 170, 100);
    v->MouseMove(held, 320, 100);
    EXPECT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(type, TRSMeasureType::rsmLength);
    EXPECT_NEAR(value, 2.0, 1e-9);
    // What the user reads: the label drawn on the measuring line and the hint by the pointer.
    v->PaintWindow(TRect{0, 0, 400, 300});
    auto* ruler = dynamic_cast<TRSLineLayer*>(v->GetLayer(1));
    ASSERT_NE(ruler, nullptr);
    // Two decimals with the trailing zeros trimmed, and the settings' name of the unit.
    EXPECT_EQ(ruler->ShownLabelText(), "2 inches");
    EXPECT_EQ(v->InteractionHint(), "2 inches");
    v->MouseMove(held, 330, 100); // 310 pixels
    v->PaintWindow(TRect{0, 0, 400, 300});
    EXPECT_EQ(ruler->ShownLabelText(), "2.07 inches");
    EXPECT_EQ(v->InteractionHint(), "2.07 inches");
    v->MouseUp(TMouseButton::mbLeft, {}, 330, 100);
    EXPECT_EQ(v->LayersCount(), 1);
    EXPECT_EQ(proc->UndoCount(), 1);
    GetGlobalSettings()->SetDefaultMeasureUnit(TRSUnits::rsuPixels);

    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miMeasureAngle});
    Tool().OnMeasure = [&](TObject*, TRSMeasureType M, TRSLayer*, double V, TRSUnits&) {
        type = M;
        value = V;
    };
    // The vertex is the second point.
    Clicks({{200, 150}});
    Hover(100, 150);
    Clicks({{100, 150}});
    Hover(100, 50);
    EXPECT_EQ(type, TRSMeasureType::rsmAngle);
    EXPECT_NEAR(std::abs(value), 90.0, 1e-6);
    Clicks({{100, 50}});
    EXPECT_EQ(v->LayersCount(), 1);
    EXPECT_EQ(proc->UndoCount(), 1);
}

// The measuring line is set up as a ruler: red, with bars at both ends, its label above the
// line and shrunk to fit, every size from the scale a (the DPI factor s x 100 / zoom for a
// layer scaled with the zoom, else 1 / s): line width max(1, Round(2a)), bar size
// max(1, Round(20a)), font height max(5, Trunc(18a)). The measuring angle is red too.
TEST_F(LayerPoints, TheMeasuringLineIsSetUpAsARuler) {
    const TShiftState held{TShiftStateItem::ssLeft};
    for (const double zoom : {100.0, 200.0, 50.0}) {
        SCOPED_TRACE(zoom);
        v->SetZoom(zoom);
        v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miMeasureLength});
        v->MouseDown(TMouseButton::mbLeft, held, 20, 100);
        v->MouseMove(held, 170, 120);
        ASSERT_EQ(v->LayersCount(), 2);
        auto* ruler = dynamic_cast<TRSLineLayer*>(v->GetLayer(1));
        ASSERT_NE(ruler, nullptr);
        const double s = GetDPIScale(v.get()), a = ruler->Scaled() ? s * 100 / v->ZoomX() : 1 / s;
        EXPECT_EQ(ruler->LineColor(), static_cast<TColor>(0x0000FF));
        EXPECT_EQ(ruler->LineWidth(), std::max(1, RoundToInt32(2 * a)));
        EXPECT_EQ(ruler->StartShape(), TRSLineEndShape::rsesBar);
        EXPECT_EQ(ruler->EndShape(), TRSLineEndShape::rsesBar);
        EXPECT_EQ(ruler->ShapeSize(), std::max(1, RoundToInt32(20 * a)));
        EXPECT_EQ(ruler->LabelPosition(), TRSLineLabelPos::rslpAutoAbove);
        EXPECT_EQ(ruler->TextOverflow(), TRSTextOverflow::rsoShrink);
        EXPECT_EQ(ruler->RulerMode(), TRSRulerMode::rsrmLabel);
        ASSERT_NE(ruler->RS_Font(), nullptr);
        EXPECT_EQ(ruler->RS_Font()->Color(), static_cast<TColor>(0x0000FF));
        EXPECT_EQ(ruler->RS_Font()->Height(), std::max(5, TruncToInt32(18 * a)));
        v->MouseUp(TMouseButton::mbLeft, {}, 170, 120);
        ASSERT_EQ(v->LayersCount(), 1);
    }
    v->SetZoom(100);
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miMeasureAngle});
    Clicks({{200, 150}});
    Hover(100, 150);
    ASSERT_EQ(v->LayersCount(), 2);
    TRSLayer* angle = v->GetLayer(1);
    EXPECT_EQ(angle->BorderColor(), static_cast<TColor>(0x0000FF));
    const double s = GetDPIScale(v.get()), a = angle->Scaled() ? s : 1 / s;
    EXPECT_EQ(angle->BorderWidth(), std::max(1, RoundToInt32(2 * a)));
}

} // namespace layer_points_test
} // namespace rs
