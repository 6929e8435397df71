// The vector-object view offscreen: the vector interaction set and the view's own, the
// measure coefficients and the measured value, the in-use mark of internal views, and mouse
// editing through the view's handlers: stamping and dragging new objects, squares, resizing
// with the aspect kept, moves kept inside the bitmap, polylines ended and closed, points
// removed, picking by distance, range selection, the upper object, transparent picture
// pixels, and extended objects told of the pointer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "offscreen_view.h"
#include "rsgdiplus.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsvect.h"
#include "rsxbitmaps.h"
#include "vect_test_view.h"

namespace rs::test::view_test {

using enum TRSMouseInteractVtItem;
using enum TRSVObjectKind;
using enum TShiftStateItem;
using VT = TRSMouseInteractVt;

using vect::Click;
using vect::DoubleClick;
using vect::Drag;

std::unique_ptr<TRastrumVect> MakeView() {
    auto v = vect::MakeView();
    EXPECT_EQ(v->XBmp2Scr(10), 10);
    return v;
}

TRect Corners(TRastrumVect& v, int32_t h) {
    TRect R;
    v.Objects().GetObjRect(h, R);
    return R;
}

class VectView : public ::testing::Test {
  protected:
    TRSStaticUnitsScope Started;
};

// The range of the selection over the selected objects' corners (an empty selection gives
// the bitmap's size and 0, 0), and moving an object by a step (an angle's points with it).
TEST_F(VectView, SelectionBoundsAndMovingAnObject) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    EXPECT_EQ(v->SelectionBounds(), TRect(300, 200, 0, 0));
    const int32_t a = S.AddNewObject(TRSVObjectKind::rskLINE, {40, 90, 10, 20}, 0, false);
    const int32_t b = S.AddNewObject(TRSVObjectKind::rskBOX, {50, 30, 70, 60}, 0, false);
    S.AddNewObject(TRSVObjectKind::rskBOX, {0, 0, 5, 5}, 0, false); // not selected
    S.AddSelObject(a);
    S.AddSelObject(b);
    EXPECT_EQ(v->SelectionBounds(), TRect(10, 20, 70, 90));
    const int32_t g = S.AddNewObject(TRSVObjectKind::rskANGLE, {0, 0, 60, 60}, 0, false);
    S.GetObjRecord(g).AnglePoints[0] = {10, 10};
    const TRSVObject Before = S.GetObjRecord(g);
    v->MoveObjectBy(g, 5, -3);
    EXPECT_EQ(S.GetObjRecord(g).AnglePoints[0], TPoint(15, 7));
    EXPECT_EQ(S.GetObjRecord(g).x1, Before.x1 + 5);
    EXPECT_EQ(S.GetObjRecord(g).y2, Before.y2 - 3);
    v->MoveObjectBy(b, INT32_MAX, 0); // saturates
    EXPECT_EQ(S.GetObjRecord(b).x2, INT32_MAX);
    v->MoveObjectBy(RSV_NONE, 1, 1); // no object: nothing
}

// Grips drawn on a canvas: the eight of a selected box, none for an object that hides them
// or lies beyond the image's window area, a line's two ends only.
TEST_F(VectView, SelectionGripsOnACanvas) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t box = S.AddNewObject(TRSVObjectKind::rskBOX, {50, 30, 70, 60}, 0, false);
    const int32_t hidden = S.AddNewObject(TRSVObjectKind::rskBOX, {150, 30, 170, 60}, 0, false);
    S.SetObjStyle(hidden, TRSVStyle{TRSVStyleItem::rsvsVisible, TRSVStyleItem::rsvsHideGrips,
                                    TRSVStyleItem::rsvsSelectable});
    const int32_t away = S.AddNewObject(TRSVObjectKind::rskBOX, {400, 30, 420, 60}, 0, false);
    const int32_t line = S.AddNewObject(TRSVObjectKind::rskLINE, {100, 150, 140, 190}, 0, false);
    for (const int32_t h : {box, hidden, away, line})
        S.AddSelObject(h);
    TRSBitmap B;
    B.Allocate(300, 200, TRSPixelFormat::rs24RGB);
    B.Fill(static_cast<double>(0xFFFFFF));
    {
        std::unique_ptr<TRSCanvas> C = B.CreateROICanvas(true, true, false);
        ASSERT_NE(C, nullptr);
        v->DrawSelectionGrips(*C);
    }
    const auto Inked = [&](int32_t x, int32_t y) {
        const auto* Row = static_cast<const uint8_t*>(B.GetScanLine(y));
        return Row[3 * x] != 255 || Row[3 * x + 1] != 255 || Row[3 * x + 2] != 255;
    };
    for (const TPoint P :
         {TPoint{50, 30}, TPoint{70, 60}, TPoint{60, 30}, TPoint{50, 45}, TPoint{100, 150}, TPoint{140, 190}})
        EXPECT_TRUE(Inked(P.X, P.Y)) << P.X << "," << P.Y;
    EXPECT_FALSE(Inked(150, 30));
    EXPECT_FALSE(Inked(120, 150)); // a line has no middle grips
    EXPECT_FALSE(Inked(60, 45));   // nor a box's centre without UseCentralGrip
    v->UseCentralGrip = true;
    v->DrawObjectGrips(*B.CreateROICanvas(true, true, false), box);
    EXPECT_TRUE(Inked(60, 45));
}

TEST_F(VectView, InteractionSetTable) {
    auto v = MakeView();
    struct Case {
        VT From, Request, Result;
    };
    const Case Cases[] = {
        {VT{miPutLine}, VT{miPutBox}, VT{miPutBox}},
        {VT{}, VT{miPutLine, miPutBox}, VT{miPutLine}},
        {VT{miPutBox}, VT{}, VT{}},
        {VT{}, VT{miPutBox, miUnStampMode}, VT{miPutBox, miUnStampMode}},
        {VT{miPutBox}, VT{miPutBox, miObjectSelect}, VT{miObjectSelect}},
    };
    for (const Case& c : Cases) {
        v->SetMouseInteractVt(c.From);
        v->SetMouseInteractVt(c.Request);
        EXPECT_EQ(v->MouseInteractVt(), c.Result);
    }
    // Measuring keeps the view's own interactions; another vector one turns them off, and
    // turning them on again leaves only the measuring items.
    v->SetMouseInteractVt(VT{});
    const TRSMouseInteract Zoom{TRSMouseInteractItems::miZoom};
    v->SetMouseInteractGeneral(Zoom);
    v->SetMouseInteractVt(VT{miLineLen});
    EXPECT_EQ(v->MouseInteractGeneral(), Zoom);
    v->SetMouseInteractVt(VT{miObjectSelect});
    EXPECT_EQ(v->MouseInteractGeneral(), TRSMouseInteract{});
    v->SetMouseInteractGeneral(Zoom);
    EXPECT_EQ(v->MouseInteractVt(), VT{});
    v->SetMouseInteractVt(VT{miArea});
    v->SetMouseInteractGeneral(Zoom);
    EXPECT_EQ(v->MouseInteractVt(), VT{miArea});
}

TEST_F(VectView, MeasuringAndInternalViews) {
    auto v = MakeView();
    v->SetScaleFactor(2);
    EXPECT_DOUBLE_EQ(v->MeasureCoefX(), 2);
    EXPECT_DOUBLE_EQ(v->MeasureCoefY(), 2);
    v->SetScaleFactor(1);
    v->Select(10, 10, 20, 20);
    ASSERT_GE(v->PolySelCount(), 4);
    EXPECT_DOUBLE_EQ(v->GetSelectionLen(), 40);
    EXPECT_DOUBLE_EQ(v->GetSelectionArea(), 100);
    // 40 pixels of selection measure 10 units: a quarter per pixel.
    v->SetScaleFromSelectionLen(10);
    EXPECT_DOUBLE_EQ(v->ScaleFactor(), 0.25);
    EXPECT_DOUBLE_EQ(v->GetSelectionLen(), 10);
    v->SetScaleFactor(1);
    // The hint: a value of 0 after 12.5 shows 12.5.
    v->SetMouseInteractVt(VT{miLineLen});
    v->SetScaleFactor(12.5 / 40);
    std::string Text;
    EXPECT_DOUBLE_EQ(v->MeasureHintValue(&Text), 12.5);
    EXPECT_EQ(Text, "12.50 " + GetGlobalSettings()->MeasureUnits()[0]);
    v->Deselect();
    EXPECT_DOUBLE_EQ(v->MeasureHintValue(), 12.5);
    // Internal views leave the in-use mark as it was.
    GetGlobalSettings()->SetRSVectBeingUsed(false);
    auto Internal = TRastrumVect::CreateInternal();
    EXPECT_FALSE(GetGlobalSettings()->RSVectBeingUsed());
    auto Public = TRastrumView::Create<TRastrumVect>();
    EXPECT_TRUE(GetGlobalSettings()->RSVectBeingUsed());
}

TEST_F(VectView, StampingAndDraggingNewObjects) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    std::vector<int32_t> New;
    v->OnNewObject = [&](TObject*, int32_t h) { New.push_back(h); };
    v->SetMouseInteractVt(VT{miPutBox});
    v->CenterNewObjects = true;
    Click(*v, {100, 100});
    ASSERT_EQ(S.ObjectsCount(), 1);
    EXPECT_EQ(Corners(*v, 0), TRect(69, 69, 132, 132)); // 64 x 64 around the click
    EXPECT_EQ(S.GetObjWidth(0), 64);
    EXPECT_EQ(S.GetObjKind(0), rskBOX);
    EXPECT_EQ(New, (std::vector<int32_t>{0}));
    EXPECT_TRUE(S.IsSelObject(0));
    v->SetMouseInteractVt(VT{miPutBox, miUnStampMode});
    Click(*v, {50, 50});
    EXPECT_EQ(S.ObjectsCount(), 1); // no stamp
    // A Ctrl-drag makes a square, a plain one follows the mouse.
    Drag(*v, {10, 10}, {50, 30}, TShiftState{ssCtrl});
    ASSERT_EQ(S.ObjectsCount(), 2);
    EXPECT_EQ(Corners(*v, 1), TRect(10, 10, 50, 50));
    v->SetMouseInteractVt(VT{miPutEllipse});
    Drag(*v, {60, 20}, {20, 40});
    EXPECT_EQ(Corners(*v, 2), TRect(20, 20, 60, 40)); // ordered
    v->SetMouseInteractVt(VT{miPutLine});
    Drag(*v, {60, 20}, {20, 40});
    EXPECT_EQ(Corners(*v, 3), TRect(60, 20, 20, 40)); // a line keeps its direction
    // A template that cannot be sized: a drag stamps the template's size where the pointer
    // was last.
    S.SetObjStyle(RSV_TEMPLATE, TRSVStyle{TRSVStyleItem::rsvsSelectable, TRSVStyleItem::rsvsMoveable,
                                          TRSVStyleItem::rsvsVisible});
    S.SetObjRect(RSV_TEMPLATE, {0, 0, 63, 63}, false); // each placing left its own size
    v->CenterNewObjects = false;
    v->SetMouseInteractVt(VT{miPutBox});
    S.UnSelAllObjects();
    vect::Press(*v, {150, 40});
    v->MouseMove(TShiftState{ssLeft}, 200, 100);
    vect::Release(*v, {200, 100});
    ASSERT_EQ(S.ObjectsCount(), 5);
    EXPECT_EQ(Corners(*v, 4), TRect(200, 100, 263, 163));
}

TEST_F(VectView, GripsResizeKeepAspectAndMovesStayInside) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t h = S.AddNewObject(rskBOX, {0, 0, 100, 50}, 0, false);
    v->SetMouseInteractVt(VT{miObjectSelect});
    S.AddSelObject(h);
    // Alt-drag of the right grip by 20: the height follows the width.
    Drag(*v, {100, 25}, {120, 25}, TShiftState{ssAlt});
    EXPECT_EQ(Corners(*v, h), TRect(0, 0, 120, 60));
    // The same with the program holding Alt for the user.
    TRSShiftLock Lock;
    Lock.Include(TRSShiftLockItem::rsssAlt_MaintainAR);
    v->SetShiftKeyLock(Lock);
    Drag(*v, {120, 30}, {60, 30});
    EXPECT_EQ(Corners(*v, h), TRect(0, 0, 60, 30));
    v->SetShiftKeyLock({});
    // A move that would leave the bitmap is refused when moving out is off.
    v->AllowOutOfBitmapMoving = false;
    Drag(*v, {45, 0}, {35, 0}); // on the top edge away from grips: a translation
    EXPECT_EQ(Corners(*v, h), TRect(0, 0, 60, 30));
    Drag(*v, {45, 0}, {55, 5});
    EXPECT_EQ(Corners(*v, h), TRect(10, 5, 70, 35));
}

// A grip drag moves the same corner of every selected object, each object offered to the move
// handler at each step; an angle's arm grip moves only the angle's point (a box selected with
// it keeps its corners).
TEST_F(VectView, AGripDragMovesThatGripOfEverySelectedObject) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t a = S.AddNewObject(rskBOX, {20, 20, 60, 60}, 0, false);
    const int32_t b = S.AddNewObject(rskBOX, {100, 20, 140, 60}, 0, false);
    const int32_t g = S.AddNewObject(rskANGLE, {0, 0, 10, 10}, 0, false);
    S.SetObjAnglePoints(g, {{250, 150}, {200, 150}, {200, 100}});
    std::vector<int32_t> Asked;
    v->OnObjectMoveResize = [&](TObject*, int32_t h, int32_t, int32_t&, int32_t&) { Asked.push_back(h); };
    v->SetMouseInteractVt(VT{miObjectSelect});
    S.AddSelObject(a);
    S.AddSelObject(b);
    Drag(*v, {60, 60}, {70, 80}); // a's bottom-right grip
    EXPECT_EQ(Corners(*v, a), TRect(20, 20, 70, 80));
    EXPECT_EQ(Corners(*v, b), TRect(100, 20, 150, 80));
    EXPECT_EQ(Asked, (std::vector<int32_t>{a, b, a, b}));
    S.UnSelAllObjects();
    S.AddSelObject(a);
    S.AddSelObject(g);
    Drag(*v, {250, 150}, {260, 140}); // the angle's first arm
    EXPECT_EQ(S.GetObjAnglePoints(g, 0), TPoint(260, 140));
    EXPECT_EQ(S.GetObjAnglePoints(g, 1), TPoint(200, 150));
    EXPECT_EQ(Corners(*v, a), TRect(20, 20, 70, 80));
}

TEST_F(VectView, PolylinesEndCloseAndLosePoints) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    v->SetMouseInteractVt(VT{miPutPolyLine});
    v->PolylineClosingMode = TRSPolylineClosingMode::rscmOnNearFinish;
    const int32_t d = GetGlobalSettings()->PolygonAutoCloseDistance();
    // Ends on the double click; the last point 9 px from the first closes it.
    Click(*v, {20, 20});
    Click(*v, {80, 20});
    DoubleClick(*v, {20 + d - 1, 20});
    ASSERT_EQ(S.ObjectsCount(), 1);
    EXPECT_EQ(v->Inserting(), rskNONE);
    EXPECT_TRUE(S.GetObjPolylineClosed(0));
    // 10 px away it stays open.
    Click(*v, {20, 100});
    Click(*v, {80, 100});
    DoubleClick(*v, {20 + d, 100});
    ASSERT_EQ(S.ObjectsCount(), 2);
    EXPECT_FALSE(S.GetObjPolylineClosed(1));
    // Ctrl-click on a point of the selected polyline removes it while more than 2 remain.
    TRSBitmap Shot;
    Shot.Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v->SetMouseInteractVt(VT{miEditPolyline});
    S.UnSelAllObjects();
    S.AddSelObject(1);
    ASSERT_EQ(S.GetObjPolylinePointsCount(1), 3);
    v->PaintToEx(Shot, nullptr, true, true); // the drawn points
    Click(*v, {80, 100}, TShiftState{ssCtrl});
    EXPECT_EQ(S.GetObjPolylinePointsCount(1), 2);
    v->PaintToEx(Shot, nullptr, true, true);
    Click(*v, {20, 100}, TShiftState{ssCtrl});
    EXPECT_EQ(S.GetObjPolylinePointsCount(1), 2);
}

TEST_F(VectView, PickingAndRangeSelection) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t a = S.AddNewObject(rskBOX, {10, 10, 60, 60}, 0, false);
    const int32_t b = S.AddNewObject(rskBOX, {30, 30, 80, 80}, 0, false);
    for (const int32_t h : {a, b})
        S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
    v->SetMouseInteractVt(VT{miObjectSelect});
    double Dist = 0;
    EXPECT_EQ(v->FindObjectAt(40, 40, Dist), b); // the upper of two filled boxes
    EXPECT_EQ(Dist, 0);
    // 6 px from everything with a limit of 5 selects nothing.
    v->MaxSelectionDistance = 5;
    Click(*v, {86, 50});
    EXPECT_EQ(S.SelObjectsCount(), 0);
    Click(*v, {84, 50});
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{b}));
    // A dragged rectangle takes the objects wholly inside it.
    const int32_t c = S.AddNewObject(rskBOX, {200, 100, 220, 120}, 0, false);
    Drag(*v, {150, 90}, {250, 150});
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{c}));
    // A transparent pixel of a picture is not a hit.
    TRSBitmap Pic;
    Pic.Allocate(10, 10, TRSPixelFormat::rs24RGB);
    Pic.AlphaChannel()->Fill(255.0);
    Pic.AlphaChannel()->FillRect(0, 0, 9, 4, 0.0); // the upper half transparent
    Pic.AlphaChannel()->SetFull(false);
    const int32_t p = S.AddNewObject(rskBITMAP, {150, 150, 160, 160}, 0, false);
    S.SetObjBitmap(p, &Pic);
    v->MaxSelectionDistance = -1;
    EXPECT_NE(v->FindObjectAt(155, 151, Dist), p);
    EXPECT_EQ(v->FindObjectAt(155, 158, Dist), p);
}

TEST_F(VectView, GripsAndRubberBandsAreDrawnOverTheImage) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t h = S.AddNewObject(rskBOX, {40, 40, 120, 100}, 0x0000FF, false);
    TRSBitmap Shot;
    Shot.Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(120, 70), (TRGB{0, 0, 255})); // the red right edge
    S.AddSelObject(h);
    v->PaintToEx(Shot, nullptr, true, true);
    const TRGB Grip = Shot.GetPixels_rs24RGB(119, 69); // inside the right grip
    EXPECT_GT(Grip.g, 150);                            // the grip's yellow over the edge
    EXPECT_GT(Grip.r, 150);
    // While a box is dragged into place, its rubber band shows; not after the release.
    v->SetMouseInteractVt(VT{miPutBox});
    v->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft}, 150, 120);
    v->MouseMove(TShiftState{ssLeft}, 200, 160);
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_LT(Shot.GetPixels_rs24RGB(150, 140).g, 100);
    // The band in the inserting pen's colour, the grips in the grip pen's and brush's.
    v->InsertingPen().SetColor(0x00C000);
    v->ObjGripBrush().SetColor(0xFF0000);
    v->PaintToEx(Shot, nullptr, true, true);
    const TRGB Band = Shot.GetPixels_rs24RGB(150, 140);
    EXPECT_GT(Band.g, 150);
    EXPECT_LT(Band.r, 80);
    const TRGB BlueGrip = Shot.GetPixels_rs24RGB(119, 69);
    EXPECT_GT(BlueGrip.b, 150);
    EXPECT_LT(BlueGrip.g, 150);
    v->MouseUp(TMouseButton::mbLeft, {}, 200, 160);
    v->SetMouseInteractVt(VT{miObjectSelect});
    S.UnSelAllObjects();
    S.SetObjPenColor(1, 0xFFFFFF); // the new box drawn white: nothing but the band was dark
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(150, 140), (TRGB{255, 255, 255}));
}

// Anchored to layers, an object on layer 2 is drawn only while layer 2 is composed, so a
// hidden layer 2 hides it, and the layer above covers it.
TEST_F(VectView, AnchoredObjectsAreDrawnWithTheirLayer) {
    auto v = MakeView();
    AddLayerBoxes(*v, {{0, 0, 300, 200}, {0, 0, 300, 200}});
    TRSVObjectStore& S = v->Objects();
    const int32_t h = S.AddNewObject(rskBOX, {20, 20, 80, 80}, 0x0000FF, false);
    S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
    S.SetObjBrushColor(h, 0x0000FF);
    S.SetObjLayer(h, 2);
    std::vector<int32_t> Passes;
    v->Drawer().OnBeforeDrawObject = [&](TObject*, int32_t, TRSBitmap&, TRSCanvas*, const TRect&, bool,
                                         bool&) { Passes.push_back(1); };
    TRSBitmap Shot;
    Shot.Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_EQ(Passes.size(), 1u);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(50, 50), (TRGB{0, 0, 255}));
    v->GetLayer(2)->SetVisible(false);
    v->Update();
    Passes.clear();
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_TRUE(Passes.empty());
    EXPECT_NE(Shot.GetPixels_rs24RGB(50, 50), (TRGB{0, 0, 255}));
    // On layer 1 it lies under layer 2's opaque picture.
    v->GetLayer(2)->SetVisible(true);
    S.SetObjLayer(h, 1);
    v->Update();
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_NE(Shot.GetPixels_rs24RGB(50, 50), (TRGB{0, 0, 255}));
    // Without anchoring it is drawn over everything.
    v->Drawer().ObjAnchorToLayers = false;
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(50, 50), (TRGB{0, 0, 255}));
}

// Objects drawn for good go into the picture of their own layer (into the current image
// without anchoring; -9 the selected ones) and stay objects; a locked paint leaves them out;
// a new size ends a placing; long measured values follow FloatPrecision.
TEST_F(VectView, DrawnForGoodLockedPaintsAndResize) {
    auto v = MakeView();
    AddLayerBoxes(*v, {{100, 50, 200, 130}});
    v->SetLayersCurrent(0);
    TRSVObjectStore& S = v->Objects();
    const auto Filled = [&](TRect R, TColor C, int32_t Layer) {
        const int32_t h = S.AddNewObject(rskBOX, R, C, false);
        S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
        S.SetObjBrushColor(h, C);
        S.SetObjLayer(h, Layer);
        return h;
    };
    const int32_t Red = Filled({10, 10, 40, 40}, 0x0000FF, 0);
    Filled({5, 5, 20, 20}, 0xFF0000, 1); // in layer 1's own pixels
    TRSBitmap* Back = v->GetLayer(0)->ImageBitmap();
    TRSBitmap* Upper = v->GetLayer(1)->ImageBitmap();
    const TRGB UpperBefore = Upper->GetPixels_rs24RGB(10, 10);
    std::vector<int32_t> Changes;
    v->OnImageChangeEx = [&](TObject*, int32_t Source) { Changes.push_back(Source); };
    v->CopyObjectToBack(Red, false, false);
    EXPECT_EQ(Back->GetPixels_rs24RGB(25, 25), (TRGB{0, 0, 255}));
    EXPECT_EQ(Upper->GetPixels_rs24RGB(10, 10), UpperBefore) << "only the one object";
    EXPECT_EQ(Changes, (std::vector<int32_t>{2}));
    v->CopyObjectsToBack(false, false);
    EXPECT_EQ(Upper->GetPixels_rs24RGB(10, 10), (TRGB{255, 0, 0}));
    EXPECT_EQ(Back->GetPixels_rs24RGB(7, 7), (TRGB{255, 255, 255})) << "layer 1's box stays in layer 1";
    EXPECT_EQ(S.ObjectsCount(), 2);
    // Without anchoring into the current image, the selection alone with -9.
    v->Drawer().ObjAnchorToLayers = false;
    const int32_t Green = Filled({50, 50, 60, 60}, 0x00FF00, 0);
    S.AddSelObject(Green);
    v->CopyObjectToBack(RSV_ALLSELECTED, false, false);
    EXPECT_EQ(Back->GetPixels_rs24RGB(55, 55), (TRGB{0, 255, 0}));
    EXPECT_EQ(Back->GetPixels_rs24RGB(7, 7), (TRGB{255, 255, 255}));

    // A locked paint shows the image without the objects until the last unlock.
    S.RemoveAllObjects();
    Filled({200, 150, 260, 190}, 0x0000FF, 0);
    TRSBitmap Shot;
    Shot.Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v->ObjLockPaint();
    v->ObjLockPaint();
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(230, 170), (TRGB{255, 255, 255}));
    v->ObjUnLockPaint();
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(230, 170), (TRGB{255, 255, 255}));
    v->ObjUnLockPaint();
    v->ObjUnLockPaint(); // never below 0
    EXPECT_EQ(v->ObjLockPaintCount(), 0);
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(230, 170), (TRGB{0, 0, 255}));

    // A new size while a box is being dragged into place ends the placing.
    v->SetMouseInteractVt(VT{miPutBox});
    vect::Press(*v, {20, 20});
    v->MouseMove(TShiftState{TShiftStateItem::ssLeft}, 60, 60);
    EXPECT_EQ(v->Inserting(), rskBOX);
    v->Resized(); // what the window's resize event calls
    EXPECT_EQ(v->Inserting(), rskNONE);
    vect::Release(*v, {60, 60});
    EXPECT_EQ(S.ObjectsCount(), 1) << "the interrupted drag makes no object";

    // The hint writes FloatDigits decimals, or the general form past FloatPrecision digits:
    // a selection 40 pixels round at scales that make it 12.5 and 12345.678 units.
    v->Select(10, 10, 20, 20);
    v->SetMouseInteractVt(VT{miLineLen});
    struct HintCase {
        int32_t Precision;
        double Value;
        std::string Shown;
    } Hints[] = {{15, 12.5, "12.50"}, {15, 12345.678, "12345.68"}, {3, 12345.678, "1.23E4"}};
    for (const HintCase& H : Hints) {
        v->FloatPrecision = H.Precision;
        v->SetScaleFactor(H.Value / 40);
        std::string Text;
        EXPECT_NEAR(v->MeasureHintValue(&Text), H.Value, 1e-9);
        EXPECT_EQ(Text, H.Shown + " " + GetGlobalSettings()->MeasureUnits()[0]);
    }
}

// A view that hears its object events through the virtual points a derived view extends.
struct HearingView : TRastrumVect {
    std::vector<std::string>* Heard = nullptr;
    void DoObjectClick(int32_t hobj) override {
        Heard->push_back("click " + std::to_string(hobj));
        TRastrumVect::DoObjectClick(hobj);
    }
};

// The object events: selecting and deselecting by the mouse, clicks and double clicks, and a
// move handler that takes the horizontal offset away from every selected object.
TEST_F(VectView, ObjectEventsReachHandlersAndDerivedViews) {
    auto v = vect::MakeView<HearingView>();
    std::vector<std::string> Heard;
    v->Heard = &Heard;
    const auto Note = [&](const char* What) {
        return [&Heard, What](TObject*, int32_t h) {
            Heard.push_back(std::string(What) + " " + std::to_string(h));
        };
    };
    v->OnObjectClick = Note("event-click");
    v->OnObjectDblClick = Note("double");
    v->OnUserSelectObject = Note("select");
    v->OnUserDeselectObject = Note("deselect");
    v->OnObjectMoveResize = [](TObject*, int32_t, int32_t, int32_t& OffsetX, int32_t&) { OffsetX = 0; };
    TRSVObjectStore& S = v->Objects();
    const int32_t a = S.AddNewObject(rskBOX, {20, 20, 60, 60}, 0, false);
    const int32_t b = S.AddNewObject(rskBOX, {100, 20, 140, 60}, 0, false);
    for (const int32_t h : {a, b})
        S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
    v->SetMouseInteractVt(VT{miObjectSelect});
    Click(*v, {40, 40});
    Click(*v, {120, 40}, TShiftState{ssShift});
    EXPECT_EQ(Heard, (std::vector<std::string>{"select 0", "click 0", "event-click 0", "select 1", "click 1",
                                               "event-click 1"}));
    // Both dragged by 30 right and 30 down: the handler keeps them where they were across.
    Drag(*v, {40, 40}, {70, 70});
    TRect R;
    S.GetObjRect(a, R);
    EXPECT_EQ(R, TRect(20, 50, 60, 90));
    S.GetObjRect(b, R);
    EXPECT_EQ(R, TRect(100, 50, 140, 90));
    Heard.clear();
    Click(*v, {40, 70}); // a alone: b deselected
    EXPECT_EQ(Heard[0], "deselect 1");
    Heard.clear();
    DoubleClick(*v, {120, 70});
    ASSERT_FALSE(Heard.empty());
    EXPECT_EQ(Heard[0], "double 1");
}

// An extended kind that writes down what it is told.
struct Recorder : TRSExtendedObject {
    static inline std::vector<std::string>* Log = nullptr;
    void MouseEnter() override {
        TRSExtendedObject::MouseEnter();
        Log->push_back("enter");
    }
    void MouseLeave() override {
        TRSExtendedObject::MouseLeave();
        Log->push_back("leave");
    }
    void MouseMove(TShiftState, int32_t, int32_t) override { Log->push_back("move"); }
    void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { Log->push_back("down"); }
    void MouseUp(TMouseButton, TShiftState, int32_t, int32_t) override { Log->push_back("up"); }
    void Draw(TRSBitmap& B, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool, double, double) override {
        for (int32_t y = std::max(y1, 0); y <= y2 && y < B.Height(); ++y)
            for (int32_t x = std::max(x1, 0); x <= x2 && x < B.Width(); ++x)
                B.SetPixels_rs24RGB(x, y, TRGB{0, 0, 255});
    }
};

TEST_F(VectView, ExtendedObjectsDrawAndHearThePointer) {
    std::vector<std::string> Log;
    Recorder::Log = &Log;
    RegisterExtendedObjectClass("TRecorder", [] { return std::make_unique<Recorder>(); });
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    S.SetObjKind(RSV_TEMPLATE, rskEXTENDED);
    S.SetExtendedObjectToPut("TRecorder");
    const int32_t h = S.AddNewObject(rskEXTENDED, {50, 50, 100, 100}, 0, false);
    ASSERT_NE(S.GetObjExtendedObject(h), nullptr);
    EXPECT_EQ(S.GetObjExtendedObject(h)->Parent(), v.get());
    TRSBitmap Shot;
    Shot.Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v->PaintToEx(Shot, nullptr, true, true);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(75, 75), (TRGB{0, 0, 255}));
    v->SetMouseInteractVt(VT{miObjectSelect});
    v->MouseMove({}, 10, 10);
    v->MouseMove({}, 70, 70);
    v->MouseMove({}, 72, 72);
    v->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft}, 72, 72);
    v->MouseUp(TMouseButton::mbLeft, {}, 72, 72);
    v->MouseMove({}, 150, 150);
    EXPECT_EQ(Log, (std::vector<std::string>{"enter", "move", "move", "down", "up", "leave"}));
    Recorder::Log = nullptr;
}

} // namespace rs::test::view_test
