// Grips of layers in the image view: where the size grips, the rotation centre and the
// rotation handle lie (unturned and turned layers), which grip a click finds under each set
// of layer modes, grips of other selected layers, point handles and segments of line and
// polyline layers, snapping to the position grid, when layers draw fast, the painters, and
// the window with boxes and grips against goldens.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "golden_png.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxlayers.h"
#include "tool_standin.h"
#include "xvfb_rerun.h"

namespace rs {
namespace layer_grips_test {

using enum TRSGrip;
using enum TRSMouseInteractLayerItems;

TPoint GripCentre(const TRect& R) {
    return TPoint{(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
}

std::unique_ptr<TRastrumView> GripView(const std::vector<TRect>& Boxes) {
    return test::ViewWithLayerBoxes(Boxes);
}

TEST(LayerGrips, RectanglesOfAnUnturnedLayer) {
    auto v = GripView({{20, 10, 60, 40}});
    std::array<TRect, 10> r;
    v->GetLayerGripRects(1, r);
    // Corners, sides and the rotation centre (the middle of the layer), half-width 5.
    const std::array<TPoint, 9> centres{TPoint{20, 10}, {60, 10}, {60, 40}, {20, 40}, {20, 25},
                                        {60, 25},       {40, 10}, {40, 40}, {40, 25}};
    for (size_t i = 0; i < centres.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const TPoint& c = centres[i];
        EXPECT_EQ(r[i], (TRect{c.X - 5, c.Y - 5, c.X + 5, c.Y + 5}));
    }
    // The handle: 6 x 5 below the middle of the bottom edge, half-width 10.
    EXPECT_EQ(r[9], (TRect{30, 60, 50, 80}));

    // The rotation centre follows RotateCenterX/Y in the layer's pixels; the grip size is the
    // layer grip style's, not the selection's.
    v->GetLayer(1)->SetRotateCenterX(0.25);
    v->GetLayer(1)->SetRotateCenterY(1.0);
    TRSGripStyle st = v->GetLayersGripStyle();
    st.Size = 3;
    v->SetLayersGripStyle(st);
    v->GetLayerGripRects(1, r);
    EXPECT_EQ(r[8], (TRect{27, 37, 33, 43}));
    EXPECT_EQ(r[0], (TRect{17, 7, 23, 13}));
    EXPECT_EQ(r[9], (TRect{34, 52, 46, 64})); // 18 below (40, 40), half-width 6
    EXPECT_EQ(v->GripStyle().Size, 5);
}

// Grips, hit tests and range selection work in client pixels: at zoom 200 the layer's box
// (20, 10)-(60, 40) is (40, 20)-(120, 80) in the client.
TEST(LayerGrips, ClientCoordinatesFollowTheZoom) {
    auto v = GripView({{20, 10, 60, 40}});
    v->SetZoom(200);
    ASSERT_EQ(v->XBmp2Scr(20), 40);
    ASSERT_EQ(v->YBmp2Scr(10), 20);
    std::array<TRect, 10> r;
    v->GetLayerGripRects(1, r);
    EXPECT_EQ(GripCentre(r[0]), (TPoint{40, 20}));
    EXPECT_EQ(GripCentre(r[2]), (TPoint{120, 80}));
    EXPECT_EQ(GripCentre(r[8]), (TPoint{80, 50}));
    EXPECT_EQ(GripCentre(r[9]), (TPoint{80, 110}));
    EXPECT_EQ(v->FindLayerAt(118, 78, true, true), 1);
    EXPECT_EQ(v->FindLayerAt(30, 15, true, true), 0);
    v->GetLayer(0)->SetSelectable(false);
    v->LayersSelectRange(TRect{121, 81, 130, 90}); // only past the box's corner
    EXPECT_FALSE(v->GetLayer(1)->Selected());
    v->LayersSelectRange(TRect{119, 79, 130, 90});
    EXPECT_TRUE(v->GetLayer(1)->Selected());
}

TEST(LayerGrips, NoRotationHandleOnNarrowLayersOrWithoutTheOption) {
    struct TCase {
        TRect Box;
        bool Option;
        bool Handle;
    } cases[] = {
        {{20, 10, 29, 40}, true, false}, // 9 wide
        {{20, 10, 60, 19}, true, false}, // 9 high
        {{20, 10, 30, 20}, true, true},  // 10 x 10
        {{20, 10, 60, 40}, false, false},
    };
    for (const auto& c : cases) {
        auto v = GripView({c.Box});
        TRSLayerOptions o = v->LayerOptions();
        if (!c.Option)
            o.Exclude(TRSLayerOption::loShowRotationGrip);
        v->SetLayerOptions(o);
        std::array<TRect, 10> r;
        v->GetLayerGripRects(1, r);
        EXPECT_EQ(r[9].Left != -1, c.Handle) << c.Box.Right - c.Box.Left << " x " << c.Box.Bottom - c.Box.Top;
        if (!c.Handle) {
            EXPECT_EQ(r[9].Right, -1);
        }
    }
}

TEST(LayerGrips, TurnedImageLayerUsesItsCorners) {
    auto v = GripView({{20, 10, 60, 40}});
    TRSLayer* l = v->GetLayer(1);
    l->Bitmap()->Fill(static_cast<double>(0x0000FF));
    l->SetRotate(90);
    test::ComposeView(*v, 200, 160); // the turned corners are placed by painting
    ASSERT_TRUE(l->ImageDrawingIsRotated());
    const auto& p = static_cast<TRSImageLayer*>(l)->RotatedClientAreaPts;
    std::array<TRect, 10> r;
    v->GetLayerGripRects(1, r);
    auto mid = [](const TPoint& a, const TPoint& b) { return TPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2}; };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(GripCentre(r[i]), p[i]) << i;
    EXPECT_EQ(GripCentre(r[4]), mid(p[0], p[3]));
    EXPECT_EQ(GripCentre(r[5]), mid(p[1], p[2]));
    EXPECT_EQ(GripCentre(r[6]), mid(p[0], p[1]));
    EXPECT_EQ(GripCentre(r[7]), mid(p[2], p[3]));
    // Turned by 90 the handle points along 0 degrees: 30 pixels to the right of the middle of
    // the third and fourth corners.
    const TPoint s = mid(p[2], p[3]);
    EXPECT_EQ(GripCentre(r[9]), (TPoint{s.X + 30, s.Y}));
    EXPECT_EQ(r[9].Right - r[9].Left, 20);
}

TEST(LayerGrips, WhichGripAClickFinds) {
    struct TCase {
        const char* Name;
        TPoint At;
        TRSMouseInteractLayers Modes;
        TRSGrip Grip;
    } cases[] = {
        {"corner", {20, 10}, {}, rsTopLeft},
        {"corner, edge of its square", {25, 15}, {}, rsTopLeft},
        {"outside every square", {26, 16}, {}, rsNone},
        {"side", {61, 29}, {}, rsRightSide},
        {"bottom side", {40, 44}, {mlMoveLayers}, rsBottomSide},
        {"centre while rotating only", {40, 25}, {mlRotateLayers}, rsRotationCenter},
        {"centre while moving and rotating", {40, 25}, {mlMoveLayers, mlRotateLayers}, rsNone},
        {"centre without rotating", {40, 25}, {mlResizeLayers}, rsNone},
        {"handle while rotating", {40, 70}, {mlMoveLayers, mlRotateLayers}, rsRotate},
        {"handle without rotating", {40, 70}, {mlMoveLayers, mlResizeLayers}, rsNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = GripView({{20, 10, 60, 40}});
        v->SetLayersCurrent(1);
        v->SetMouseInteractLayers(c.Modes);
        EXPECT_EQ(v->FindLayerGrip(c.At.X, c.At.Y), c.Grip);
    }
}

TEST(LayerGrips, GripsOfOtherSelectedLayers) {
    auto v = GripView({{20, 10, 60, 40}, {70, 45, 90, 65}});
    int32_t idx = 2;
    v->LayersSelectEx(idx, false);
    idx = 1;
    v->LayersSelectEx(idx, true);
    ASSERT_EQ(v->LayersCurrent(), 1);
    int32_t layer = 99;
    EXPECT_EQ(v->FindGripOfAnySelLayer(90, 65, layer, false), rsBottomRight);
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(v->FindGripOfAnySelLayer(20, 10, layer, false), rsTopLeft);
    EXPECT_EQ(layer, 1);
    EXPECT_EQ(v->FindGripOfAnySelLayer(150, 150, layer, false), rsNone);
    EXPECT_EQ(layer, -1);
    // A locked layer shows no grips.
    v->GetLayer(2)->SetLocked(true);
    EXPECT_EQ(v->FindGripOfAnySelLayer(90, 65, layer, false), rsNone);
    EXPECT_EQ(layer, -1);
    // An unselected layer's grips are not searched.
    v->GetLayer(2)->SetLocked(false);
    v->GetLayer(2)->SetRS_SelectedEx(false);
    EXPECT_EQ(v->FindGripOfAnySelLayer(90, 65, layer, false), rsNone);
    // Without multi-selection the current layer is reported even when nothing was hit.
    TRSLayerOptions o = v->LayerOptions();
    o.Exclude(TRSLayerOption::loAllowMultiSelect);
    v->SetLayerOptions(o);
    EXPECT_EQ(v->FindGripOfAnySelLayer(150, 150, layer, false), rsNone);
    EXPECT_EQ(layer, 1);
}

TEST(LayerGrips, NearestSizeGrip) {
    auto v = GripView({{20, 10, 60, 40}});
    TRSGrip g = rsTopLeft;
    EXPECT_DOUBLE_EQ(v->NearestLayerGrip(1, 22, 26, g), std::sqrt(5.0));
    EXPECT_EQ(g, rsLeftSide);
    EXPECT_DOUBLE_EQ(v->NearestLayerGrip(1, 40, 25, g), 15.0); // the centre grip is no size grip
    EXPECT_EQ(g, rsTopSide);                                   // the first of the two at 15
    EXPECT_DOUBLE_EQ(v->NearestLayerGrip(-1, 0, 0, g), 2147483647.0);
    EXPECT_EQ(g, rsNone);
}

TEST(LayerGrips, PointHandlesAndSegments) {
    auto v = GripView({});
    const int32_t a = v->LayersAddKind(TRSLayerKind::rslkLine);
    const int32_t b = v->LayersAddKind(TRSLayerKind::rslkLine);
    static_cast<TRSLineLayer*>(v->GetLayer(a))
        ->SetPoints(10, 10, 60, 60, TRSPointBase::rspbBitmap, false, false);
    static_cast<TRSLineLayer*>(v->GetLayer(b))
        ->SetPoints(10, 60, 60, 10, TRSPointBase::rspbBitmap, false, false);
    const int32_t c = v->LayersAddKind(TRSLayerKind::rslkPolyline);
    const std::vector<TPoint> square{{70, 10}, {95, 10}, {95, 35}, {70, 35}};
    static_cast<TRSPolylineLayer*>(v->GetLayer(c))->SetPoints(square, true, TRSPointBase::rspbBitmap);
    v->Update();
    test::ComposeView(*v, 200, 160); // points are placed by drawing
    ASSERT_EQ(v->GetLayer(a)->DrawnPointCount(), 2);
    ASSERT_EQ(v->GetLayer(c)->DrawnPointCount(), 4);
    const TPoint a0 = v->GetLayer(a)->GetDrawnPoints(0);
    const int32_t g = MulDiv(v->GetLayersGripStyle().Size, 3, 4);

    struct TFound {
        int32_t Found, Point, Before;
    };
    auto find = [&](int32_t X, int32_t Y, int32_t Index, bool Lines, bool Inside) {
        TFound f{};
        v->FindLayerPointAt(X, Y, Index, f.Found, f.Point, Lines, f.Before, Inside);
        return std::array<int32_t, 3>{f.Found, f.Point, f.Before};
    };
    // The point's square, edges inclusive.
    EXPECT_EQ(find(a0.X + g, a0.Y - g, a, false, false), (std::array<int32_t, 3>{a, 0, -1}));
    EXPECT_EQ(find(a0.X + g + 1, a0.Y - g - 1, a, false, false), (std::array<int32_t, 3>{-1, -1, -1}));
    // Where the two lines cross the upper one is reported.
    const TPoint a1 = v->GetLayer(a)->GetDrawnPoints(1);
    const TPoint cross{(a0.X + a1.X) / 2, (a0.Y + a1.Y) / 2};
    EXPECT_EQ(find(cross.X, cross.Y, -3, true, false), (std::array<int32_t, 3>{b, -1, 0}));
    EXPECT_EQ(find(cross.X, cross.Y, -3, false, true), (std::array<int32_t, 3>{b, -1, -1}));
    EXPECT_EQ(find(cross.X, cross.Y, -3, false, false), (std::array<int32_t, 3>{-1, -1, -1}));
    EXPECT_EQ(find(cross.X, cross.Y, a, true, false), (std::array<int32_t, 3>{a, -1, 0}));
    // The closing segment of a closed polyline reports its last point.
    const TPoint c0 = v->GetLayer(c)->GetDrawnPoints(0), c3 = v->GetLayer(c)->GetDrawnPoints(3);
    const TPoint left{(c0.X + c3.X) / 2, (c0.Y + c3.Y) / 2};
    EXPECT_EQ(find(left.X, left.Y, c, true, false), (std::array<int32_t, 3>{c, -1, 3}));
    static_cast<TRSPolylineLayer*>(v->GetLayer(c))->SetPolylineClosed(false);
    test::ComposeView(*v, 200, 160);
    EXPECT_EQ(find(left.X, left.Y, c, true, false)[2], -1);
    // -2 is the current layer; locked and hidden layers have no handles.
    v->SetLayersCurrent(a);
    EXPECT_EQ(find(a0.X, a0.Y, -2, false, false)[0], a);
    v->GetLayer(a)->SetLocked(true);
    EXPECT_EQ(find(a0.X, a0.Y, a, false, false)[0], -1);
    v->GetLayer(a)->SetLocked(false);
    v->GetLayer(a)->SetVisible(false);
    EXPECT_EQ(find(a0.X, a0.Y, a, false, false)[0], -1);
    // Image layers have no points.
    EXPECT_EQ(find(5, 5, 0, true, true)[0], -1);
}

TEST(LayerGrips, SnapToThePositionGrid) {
    struct TCase {
        int32_t Dist;
        bool Option;
        int32_t Border;
        double Pos;
        int32_t Expect;
    } cases[] = {
        {10, true, 0, 23.4, 20},   {10, true, 0, 25.0, 30},  {5, true, 0, 23.4, 23},
        {6, true, 0, 23.4, 24},    {10, false, 0, 23.4, 23}, {10, true, 1, 23.4, 21},
        {10, true, 0, -23.4, -20}, {10, true, 0, 24.5, 20},  {10, true, 0, 25.5, 30},
    };
    for (const auto& c : cases) {
        auto v = GripView({});
        v->SetLayersSnapDist(c.Dist);
        TRSLayerOptions o = v->LayerOptions();
        if (c.Option)
            o.Include(TRSLayerOption::loSnapToPos);
        v->SetLayerOptions(o);
        v->GetLayer(0)->SetBorderWidth(c.Border);
        EXPECT_EQ(v->LayerSnapPos(c.Pos), c.Expect) << c.Pos << " step " << c.Dist << " border " << c.Border;
    }
}

TEST(LayerGrips, WhenLayersDrawFast) {
    using enum TRSFastDrawing;
    struct TCase {
        TRSFastDrawing Mode;
        bool Settling;
        bool Measuring;
        bool Fast;
    } cases[] = {
        {rsfFast, false, false, true},     {rsfFast, true, true, true},     {rsfNormal, true, false, false},
        {rsfDelayed, false, false, false}, {rsfDelayed, true, false, true}, {rsfDelayed, true, true, false},
    };
    for (const auto& c : cases) {
        auto v = GripView({});
        v->SetZoomFilter(TResampleFilter::rfFastLinear);
        v->SetDelayZoomFilter(true);
        v->SetZoom(200);
        if (c.Settling)
            v->RestartViewStable(false);
        ASSERT_EQ(v->ViewStable() > 0, c.Settling);
        // Measuring takes the layer points tool, which lives above the view.
        test::ScopedToolStandIn points(rsitLayerPoints);
        if (c.Measuring)
            v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miMeasureLength});
        v->SetLayersFastDrawing(c.Mode);
        EXPECT_EQ(v->LayersFastDrawingActive(), c.Fast)
            << static_cast<int>(c.Mode) << " " << c.Settling << " " << c.Measuring;
    }
}

// ---------------------------------------------------------------------------------------
// Painters

TRSBitmap WhiteBitmap(int32_t W, int32_t H) {
    TRSBitmap b;
    b.Allocate(W, H, TRSPixelFormat::rs24RGB);
    b.SetLocation(TRSLocation::rsTBitmap);
    b.Fill(static_cast<double>(0xFFFFFF));
    return b;
}

TRGB PixelAt(TRSBitmap& B, int32_t x, int32_t y) {
    const uint8_t* p = static_cast<const uint8_t*>(B.GetScanLine(y)) + 3 * x;
    return TRGB{p[0], p[1], p[2]};
}

TEST(LayerGripPainters, OuterCheckerDimsOnlyOutsideTheLayer) {
    auto v = GripView({{20, 10, 60, 40}});
    TRSBitmap b = WhiteBitmap(80, 50);
    v->DrawLayerOuter(b, 1);
    const TRGB grey{97, 97, 97}, white{255, 255, 255};
    struct TCase {
        int32_t X, Y;
        TRGB Expect;
    } cases[] = {
        {0, 0, grey},    {1, 0, white},  {1, 1, grey},    {19, 9, grey},   {20, 10, white},
        {59, 39, white}, {60, 40, grey}, {61, 40, white}, {21, 11, white}, {79, 49, grey},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PixelAt(b, c.X, c.Y), c.Expect) << c.X << "," << c.Y;
}

TEST(LayerGripPainters, EventsReplaceTheViewsOwnDrawing) {
    auto v = GripView({{20, 10, 60, 40}});
    std::array<TRect, 10> r;
    v->GetLayerGripRects(1, r);
    std::vector<std::pair<int32_t, TRect>> calls;
    v->OnDrawLayerGrip = [&](TObject*, TRSBitmap&, int32_t Layer, int32_t Grip, const TRect& R) {
        EXPECT_EQ(Layer, 1);
        calls.emplace_back(Grip, R);
    };
    TRSBitmap b = WhiteBitmap(100, 100);
    v->DrawLayerGrips(b, 1);
    v->DrawLayerRotateGrip(b, 1);
    ASSERT_EQ(calls.size(), 10u);
    for (int32_t k = 0; k < 10; ++k) {
        EXPECT_EQ(calls[static_cast<size_t>(k)].first, k);
        EXPECT_EQ(calls[static_cast<size_t>(k)].second, r[static_cast<size_t>(k)]);
    }
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            ASSERT_EQ(PixelAt(b, x, y), (TRGB{255, 255, 255})) << x << "," << y;
    int boxes = 0;
    v->OnDrawLayerBox = [&](TObject*, TCanvas&, int32_t Layer) { boxes += Layer == 1; };
    v->DrawLayerBox(*b.Canvas(), 1);
    EXPECT_EQ(boxes, 1);
}

TEST(LayerGripPainters, MaskBoxDrawnOnceForItsSelectedOwner) {
    auto v = GripView({{20, 10, 60, 40}, {20, 10, 60, 40}});
    v->GetLayer(2)->SetIsMask(true);
    v->SetLayersBoxStyle(TPenStyle::psSolid, TPenMode::pmCopy, 1, clRed);
    const TRGB red{.b = 0, .g = 0, .r = 255}, white{255, 255, 255};
    struct TCase {
        bool OwnerSelected;
        TRGB Edge;
    } cases[] = {{true, white}, {false, red}};
    for (const auto& c : cases) {
        v->GetLayer(1)->SetRS_SelectedEx(c.OwnerSelected);
        TRSBitmap b = WhiteBitmap(100, 80);
        v->DrawLayerBox(*b.Canvas(), 2);
        EXPECT_EQ(PixelAt(b, 30, 10), c.Edge) << c.OwnerSelected;
        EXPECT_EQ(PixelAt(b, 20, 30), c.Edge) << c.OwnerSelected;
    }
    TRSBitmap b = WhiteBitmap(100, 80);
    v->DrawLayerBox(*b.Canvas(), 1); // the owner's own box
    EXPECT_EQ(PixelAt(b, 30, 10), red);
    EXPECT_EQ(PixelAt(b, 30, 20), white);
}

TEST(LayerGripPainters, PointHandlesOfALineLayer) {
    auto v = GripView({});
    const int32_t a = v->LayersAddKind(TRSLayerKind::rslkLine);
    static_cast<TRSLineLayer*>(v->GetLayer(a))
        ->SetPoints(10, 10, 60, 60, TRSPointBase::rspbBitmap, false, false);
    v->Update();
    test::ComposeView(*v, 200, 160);
    TRSGripStyle st = v->GetLayersGripStyle();
    st.Shape = TRSGripShape::rsgsBox;
    st.FillColor = clBlue;
    v->SetLayersGripStyle(st);
    TRSBitmap b = WhiteBitmap(100, 80);
    v->DrawLayerPoints(*b.Canvas(), a);
    const TRGB blue{.b = 255, .g = 0, .r = 0};
    for (int32_t i = 0; i < 2; ++i) {
        const TPoint p = v->GetLayer(a)->GetDrawnPoints(i);
        EXPECT_EQ(PixelAt(b, p.X, p.Y), blue) << i;
    }
    v->GetLayer(a)->SetLocked(true);
    TRSBitmap none = WhiteBitmap(100, 80);
    v->DrawLayerPoints(*none.Canvas(), a);
    const TPoint p = v->GetLayer(a)->GetDrawnPoints(0);
    EXPECT_EQ(PixelAt(none, p.X, p.Y), (TRGB{255, 255, 255}));
}

// ---------------------------------------------------------------------------------------
// The window

class LayerGripsShown : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    // A shown 160 x 120 view over a light grey 100 x 80 image at zoom 100 (the inverting box
    // pen shows on it), with a red layer (20, 10) 40 x 30 and a green layer (66, 40) 28 x 24
    // turned by 30 degrees, both selected.
    std::unique_ptr<TRastrumView> Shown() {
        auto v = test::TopLeftView(160, 120);
        v->RSBitmap()->Allocate(100, 80, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xD0D0D0));
        test::AddLayerBoxes(*v, {{20, 10, 60, 40}, {66, 40, 94, 64}});
        v->GetLayer(1)->Bitmap()->Fill(static_cast<double>(0x0000FF));
        v->GetLayer(2)->Bitmap()->Fill(static_cast<double>(0x00FF00));
        v->GetLayer(2)->SetRotate(30);
        int32_t idx = 2;
        v->LayersSelectEx(idx, false);
        idx = 1;
        v->LayersSelectEx(idx, true);
        v->Show();
        ProcessGuiEvents(30);
        v->Update();
        ProcessGuiEvents(30);
        return v;
    }
    static void Grab(TRastrumView& V, TBitmap& G) {
        V.Update();
        ProcessGuiEvents(30);
        V.GrabClient(G);
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

TEST_F(LayerGripsShown, BoxesGripsAndHandlesMatchGoldens) {
    {
        // Moving, sizing and turning: dotted inverting boxes, size grips, rotation handles.
        auto v = Shown();
        v->SetMouseInteractLayers(TRSMouseInteractLayers{mlMoveLayers, mlResizeLayers, mlRotateLayers});
        TBitmap g;
        Grab(*v, g);
        test::ExpectMatchesGolden(g, "view/layer_grips_all.png", 2, 0);
    }
    {
        // Turning only, square grips in the application's colours, a solid blue box: the
        // rotation centre is drawn and no size grips.
        auto v = Shown();
        v->SetLayersGripStyle(clBlack, clYellow, TBrushStyle::bsSolid, 4, TRSGripShape::rsgsBox);
        v->SetLayersBoxStyle(TPenStyle::psSolid, TPenMode::pmCopy, 1, clBlue);
        v->SetMouseInteractLayers(TRSMouseInteractLayers{mlRotateLayers});
        TBitmap g;
        Grab(*v, g);
        test::ExpectMatchesGolden(g, "view/layer_grips_rotate.png", 2, 0);
    }
    {
        // Without layer modes only LayersDrawBox shows boxes, of every layer; the current
        // layer's DrawOuter dims what lies outside it.
        auto v = Shown();
        v->SetLayersBoxStyle(TPenStyle::psSolid, TPenMode::pmCopy, 1, clBlack);
        TBitmap plain;
        Grab(*v, plain);
        v->SetLayersDrawBox(true);
        v->GetLayer(1)->SetDrawOuter(true);
        TBitmap g;
        Grab(*v, g);
        test::ExpectMatchesGolden(g, "view/layer_grips_drawbox.png", 2, 0);
        // Before: nothing but the layers.
        const uint8_t* p = plain.ScanLine(10) + 3 * 30;
        EXPECT_EQ((TRGB{p[0], p[1], p[2]}), (TRGB{.b = 0, .g = 0, .r = 255}));
    }
}

// The same once more as a real X client on a virtual display.
TEST(LayerGripsOnX, UnderAVirtualDisplay) {
    test::RerunUnderXvfb("LayerGripsShown.*", "RS_LAYER_GRIPS_CHILD_RUN", "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

} // namespace layer_grips_test
} // namespace rs
