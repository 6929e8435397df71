// Line, polyline and angle layers made by clicks and freehand, their points deleted, the
// closing of a polyline, and the measuring line and angle worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "classes.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rssettings.h"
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
    Tool().SetAutoClosePolylines(TRSClosePolylines::rscmOnNearFinish);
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

// A 300-pixel measuring line at 150 DPI is 2 inches; it goes at the release and leaves the
// undo stack as it was.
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
    v->MouseUp(TMouseButton::mbLeft, {}, 320, 100);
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

} // namespace layer_points_test
} // namespace rs
