// Editing in the vector-object view offscreen: angles entered point by point, polyline
// points dragged, inserted and removed on a moved polyline, the editing cursors, line ends
// snapped while their grip is dragged at any zoom, the keys, the change events of a mouse
// action, the text-edit mode and the in-place editor of texts, measuring by dragging and the
// measure hint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsgdiplus.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsvect.h"
#include "rsxbitmaps.h"
#include "vect_test_view.h"

namespace rs::test::edit_test {

using enum TRSMouseInteractVtItem;
using enum TRSVObjectKind;
using enum TShiftStateItem;
using VT = TRSMouseInteractVt;

using vect::Click;
using vect::Drag;
using vect::MakeView;
using vect::Press;
using vect::Release;

TRSBitmap Paint(TRastrumVect& v) {
    TRSBitmap Shot;
    Shot.Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v.PaintToEx(Shot, nullptr, true, true);
    return Shot;
}

std::vector<TPoint> Points(TRSVObjectStore& S, int32_t h) {
    std::vector<TPoint> R;
    for (int32_t i = 0; i < S.GetObjPolylinePointsCount(h); ++i)
        R.push_back(S.GetObjPolylinePoints(h, i));
    return R;
}

// An extended kind that writes down its keys.
struct Keys : TRSExtendedObject {
    static inline std::vector<uint16_t>* Log = nullptr;
    void KeyDown(uint16_t Code, TShiftState) override { Log->push_back(Code); }
};

class VectEdit : public ::testing::Test {
  protected:
    TRSStaticUnitsScope Started;
};

TEST_F(VectEdit, AnglesAreEnteredPointByPoint) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    std::vector<int32_t> New;
    int Changes = 0;
    v->OnNewObject = [&](TObject*, int32_t h) { New.push_back(h); };
    v->OnVectorialChanged = [&](TObject*) { ++Changes; };
    v->SetMouseInteractVt(VT{miPutAngle});
    Click(*v, {20, 100});
    ASSERT_EQ(S.ObjectsCount(), 1);
    EXPECT_EQ(v->Inserting(), rskANGLE);
    // The rubber arm follows the pointer before the vertex is given.
    v->MouseMove({}, 100, 60);
    EXPECT_LT(Paint(*v).GetPixels_rs24RGB(60, 80).g, 100);
    Click(*v, {100, 100});
    v->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft, ssDouble}, 150, 150); // does nothing
    v->MouseUp(TMouseButton::mbLeft, TShiftState{ssDouble}, 150, 150);
    EXPECT_EQ(v->Inserting(), rskANGLE);
    EXPECT_TRUE(New.empty());
    // Ctrl puts the second arm on the diagonal through the vertex.
    Click(*v, {140, 70}, TShiftState{ssCtrl});
    EXPECT_EQ(v->Inserting(), rskNONE);
    EXPECT_EQ(S.GetObjAnglePoints(0, 0), TPoint(20, 100));
    EXPECT_EQ(S.GetObjAnglePoints(0, 1), TPoint(100, 100));
    EXPECT_EQ(S.GetObjAnglePoints(0, 2), TPoint(140, 60));
    TRect R;
    S.GetObjRect(0, R);
    EXPECT_EQ(R, TRect(20, 60, 180, 140)); // both arms inside the corners
    EXPECT_EQ(New, (std::vector<int32_t>{0}));
    EXPECT_GE(Changes, 1);
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{0}));
    // An angle cancelled after its first point keeps no placeholder points.
    Click(*v, {200, 50});
    ASSERT_EQ(S.ObjectsCount(), 2);
    v->SetMouseInteractVt(VT{miObjectSelect});
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(S.GetObjAnglePoints(1, k), TPoint(200, 50));
    S.GetObjRect(1, R);
    EXPECT_EQ(R, TRect(200, 50, 200, 50));
}

// A polyline moved away from where its points were entered: dragging, inserting and removing
// points leave the other points where they are shown.
TEST_F(VectEdit, PolylinePointsOfAMovedPolyline) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t h = S.AddNewObject(rskPOLYLINE, {0, 0, 0, 0}, 0, false);
    S.SetObjPolylinePoints(h, {{20, 20}, {100, 20}, {100, 80}});
    S.SetObjLeft(h, 70); // moved by 50 to the right
    S.SetObjTop(h, 40);  // and 20 down
    const std::vector<TPoint> Start = Points(S, h);
    ASSERT_EQ(Start, (std::vector<TPoint>{{70, 40}, {150, 40}, {150, 100}}));
    v->SetMouseInteractVt(VT{miEditPolyline});
    S.AddSelObject(h);
    int Changes = 0;
    v->OnVectorialChanged = [&](TObject*) { ++Changes; };
    Paint(*v);
    // The middle point dragged by (10, 5).
    Drag(*v, {150, 40}, {160, 45});
    EXPECT_EQ(Points(S, h), (std::vector<TPoint>{{70, 40}, {160, 45}, {150, 100}}));
    EXPECT_EQ(Changes, 1);
    // A click on the first segment inserts a point there.
    Paint(*v);
    Click(*v, {115, 42});
    EXPECT_EQ(Points(S, h), (std::vector<TPoint>{{70, 40}, {115, 42}, {160, 45}, {150, 100}}));
    // Ctrl-click removes a point; the others stay.
    Paint(*v);
    Click(*v, {160, 45}, TShiftState{ssCtrl});
    EXPECT_EQ(Points(S, h), (std::vector<TPoint>{{70, 40}, {115, 42}, {150, 100}}));
    Paint(*v);
    Click(*v, {70, 40}, TShiftState{ssCtrl});
    EXPECT_EQ(Points(S, h), (std::vector<TPoint>{{115, 42}, {150, 100}}));
    Paint(*v);
    Click(*v, {115, 42}, TShiftState{ssCtrl}); // two points stay
    EXPECT_EQ(S.GetObjPolylinePointsCount(h), 2);
    TRect R;
    S.GetObjRect(h, R);
    EXPECT_EQ(R, TRect(115, 42, 150, 100));
}

TEST_F(VectEdit, CursorsOverGripsPointsAndSegments) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t b = S.AddNewObject(rskBOX, {40, 40, 120, 100}, 0, false);
    v->SetAutoCursors(true);
    const int32_t Base = v->Cursor();
    v->SetMouseInteractVt(VT{miObjectSelect});
    S.AddSelObject(b);
    struct Case {
        TPoint At;
        int32_t Cursor;
    };
    const Case Grips[] = {
        {{40, 40}, crVectMoveDiagonal},
        {{120, 100}, crVectMoveDiagonal},
        {{80, 40}, crVectMoveVertical},
        {{80, 100}, crVectMoveVertical},
        {{40, 70}, crVectMoveHorizontal},
        {{120, 70}, crVectMoveHorizontal},
        {{120, 40}, crVectMoveOtherDiagonal},
        {{40, 100}, crVectMoveOtherDiagonal},
        {{60, 100}, crVectMove},
        {{200, 150}, Base},
        // A grip's square holds its left and top edges, not its right and bottom ones.
        {{35, 35}, crVectMoveDiagonal},
        {{45, 40}, crVectMove},
    };
    for (const Case& c : Grips) {
        v->MouseMove({}, c.At.X, c.At.Y);
        EXPECT_EQ(v->CurrentCursor(), c.Cursor) << c.At.X << "," << c.At.Y;
    }
    // The grips of a small box overlap: any grip wins over the corners of its diagonal.
    const int32_t s = S.AddNewObject(rskBOX, {200, 40, 206, 46}, 0, false);
    S.UnSelAllObjects();
    S.AddSelObject(s);
    v->MouseMove({}, 203, 40);
    EXPECT_EQ(v->CurrentCursor(), crVectMoveOtherDiagonal);
    v->MouseMove({}, 200, 40);
    EXPECT_EQ(v->CurrentCursor(), crVectMoveHorizontal);
    const int32_t p = S.AddNewObject(rskPOLYLINE, {0, 0, 0, 0}, 0, false);
    S.SetObjPolylinePoints(p, {{150, 150}, {250, 150}});
    v->SetMouseInteractVt(VT{miEditPolyline});
    S.UnSelAllObjects();
    S.AddSelObject(p);
    Paint(*v);
    const std::pair<TShiftState, Case> Poly[] = {
        {{}, {{152, 151}, crVectMove}},
        {TShiftState{ssCtrl}, {{250, 150}, crVectRemovePoint}},
        {{}, {{200, 151}, crVectInsertPoint}},
        {{}, {{200, 160}, Base}},
    };
    for (const auto& [Mods, c] : Poly) {
        v->MouseMove(Mods, c.At.X, c.At.Y);
        EXPECT_EQ(v->CurrentCursor(), c.Cursor) << c.At.X << "," << c.At.Y;
    }
}

// Ctrl while dragging a line's end keeps it on the horizontal, vertical or diagonal through
// the other end, at 100 % and at 200 %.
TEST_F(VectEdit, LineGripSnapsAtEveryZoom) {
    for (const double Zoom : {100.0, 200.0}) {
        auto v = MakeView();
        v->SetZoom(Zoom);
        TRSVObjectStore& S = v->Objects();
        const int32_t h = S.AddNewObject(rskLINE, {20, 20, 60, 50}, 0, false);
        v->SetMouseInteractVt(VT{miObjectSelect});
        S.AddSelObject(h);
        const auto W = [&](int32_t x, int32_t y) { return TPoint{v->XBmp2Scr(x), v->YBmp2Scr(y)}; };
        const TPoint End = W(60, 50);
        // Dragged mostly sideways: the end goes onto the horizontal through (20, 20).
        Drag(*v, End, W(110, 25), TShiftState{ssCtrl});
        TRect R;
        S.GetObjRect(h, R);
        EXPECT_EQ(R.Top, 20) << Zoom;
        EXPECT_EQ(R.Bottom, 20) << Zoom;
        EXPECT_EQ(R.Right, 110) << Zoom;
        // Dragged near the diagonal.
        Drag(*v, W(110, 20), W(80, 75), TShiftState{ssCtrl});
        S.GetObjRect(h, R);
        EXPECT_EQ(R.Right - R.Left, R.Bottom - R.Top) << Zoom;
        EXPECT_EQ(R.Left, 20);
    }
}

TEST_F(VectEdit, KeysEndPolylinesAndReachExtendedObjects) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    std::vector<int32_t> New;
    v->OnNewObject = [&](TObject*, int32_t h) { New.push_back(h); };
    v->SetMouseInteractVt(VT{miPutPolyLine});
    v->PolylineClosingMode = TRSPolylineClosingMode::rscmAlways;
    Click(*v, {20, 20});
    Click(*v, {80, 20});
    Click(*v, {80, 80});
    TVirtualKey Key = vkEscape;
    v->KeyDown(Key, {});
    EXPECT_EQ(v->Inserting(), rskNONE);
    EXPECT_EQ(New, (std::vector<int32_t>{0}));
    EXPECT_TRUE(S.GetObjPolylineClosed(0));
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{0}));
    // With manual ending Escape does not end it.
    v->PolylineEndingMode = TRSPolylineEndingMode::rsemManual;
    Click(*v, {20, 120});
    Click(*v, {80, 120});
    Key = vkEscape;
    v->KeyDown(Key, {});
    EXPECT_EQ(v->Inserting(), rskPOLYLINE);
    v->CancelInteracts();
    // One selected extended object hears the keys.
    std::vector<uint16_t> Log;
    Keys::Log = &Log;
    RegisterExtendedObjectClass("TKeys", [] { return std::make_unique<Keys>(); });
    S.SetObjKind(RSV_TEMPLATE, rskEXTENDED);
    S.SetExtendedObjectToPut("TKeys");
    const int32_t e = S.AddNewObject(rskEXTENDED, {150, 150, 180, 180}, 0, false);
    S.UnSelAllObjects();
    Key = 'A';
    v->KeyDown(Key, {});
    EXPECT_TRUE(Log.empty());
    S.AddSelObject(e);
    Key = 'A';
    v->KeyDown(Key, {});
    EXPECT_EQ(Log, (std::vector<uint16_t>{'A'}));
    Keys::Log = nullptr;
}

TEST_F(VectEdit, ChangeEventsTextEditModeAndHover) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    std::vector<std::string> Log;
    v->OnBeforeVectorialChanged = [&](TObject*) { Log.push_back("before"); };
    v->OnVectorialChanged = [&](TObject*) { Log.push_back("changed"); };
    v->OnObjectOver = [&](TObject*, int32_t h) { Log.push_back("over " + std::to_string(h)); };
    const int32_t b = S.AddNewObject(rskBOX, {40, 40, 120, 100}, 0, false);
    v->SetMouseInteractVt(VT{miObjectSelect});
    S.AddSelObject(b);
    Log.clear();
    // One "before" for a whole grip drag, one "changed" at its end.
    Press(*v, {120, 100});
    for (int i = 1; i <= 3; ++i)
        v->MouseMove(TShiftState{ssLeft}, 120 + 5 * i, 100);
    Release(*v, {135, 100});
    EXPECT_EQ(Log, (std::vector<std::string>{"before", "changed"}));
    Log.clear();
    v->MouseMove({}, 60, 40);
    EXPECT_EQ(Log, (std::vector<std::string>{"over 0"}));
    // A new text goes into edit mode; the next press ends it with a change event.
    v->SetMouseInteractVt(VT{miPutText});
    Log.clear();
    Click(*v, {200, 150});
    const int32_t t = S.ObjectsCount() - 1;
    EXPECT_EQ(S.GetObjKind(t), rskTEXT);
    EXPECT_EQ(v->ObjTextEditMode(), t);
    EXPECT_EQ(Log, (std::vector<std::string>{"before"}));
    Press(*v, {10, 190});
    EXPECT_EQ(v->ObjTextEditMode(), -1);
    EXPECT_EQ(Log, (std::vector<std::string>{"before", "changed"}));
    v->CancelInteracts();
    // A double click inside a text edits it; setting the mode selects the object alone.
    v->SetMouseInteractVt(VT{miObjectSelect});
    S.SetObjBrushStyle(t, TBrushStyle::bsSolid);
    v->MouseDown(TMouseButton::mbLeft, TShiftState{ssLeft, ssDouble}, 210, 160);
    v->MouseUp(TMouseButton::mbLeft, TShiftState{ssDouble}, 210, 160);
    EXPECT_EQ(v->ObjTextEditMode(), t);
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{t}));
    v->SetObjTextEditMode(b);
    EXPECT_EQ(v->ObjTextEditMode(), b);
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{b}));
    v->CancelInteracts();
    EXPECT_EQ(v->ObjTextEditMode(), -1);
}

// The in-place editor of texts: F2 opens a flat box over the selected text with its text
// (nothing for a box or a text that is not editable); Enter stores what the box holds with a
// change event; Escape ends the edit; at 200 % a self-sizing text ends as wide as its typed
// text in bitmap pixels.
TEST_F(VectEdit, InPlaceEditorOfTexts) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    std::vector<std::string> Log;
    v->OnVectorialChanged = [&](TObject*) { Log.push_back("changed"); };
    v->OnActivateTextEdit = [&](TObject*) { Log.push_back("activate"); };
    v->OnDeactivateTextEdit = [&](TObject*) { Log.push_back("deactivate"); };
    v->OnTextEdit = [&](TObject*, int32_t h, TObject* Editor) {
        Log.push_back("edit " + std::to_string(h) + (Editor ? " box" : ""));
    };
    const int32_t b = S.AddNewObject(rskBOX, {10, 10, 30, 30}, 0, false);
    const int32_t t = S.AddNewObject(rskTEXT, {40, 40, 140, 70}, 0, false);
    S.SetObjFontName(t, u"DejaVu Sans");
    S.SetObjFontHeight(t, -16);
    S.SetObjText(t, u"old");
    v->SetMouseInteractVt(VT{miObjectSelect});
    Log.clear();
    TVirtualKey F2 = vkF2;
    S.AddSelObject(b);
    v->KeyDown(F2, {});
    EXPECT_EQ(v->ObjTextEditMode(), -1);
    S.UnSelAllObjects();
    S.AddSelObject(t);
    S.SetObjTextEditable(t, false);
    F2 = vkF2;
    v->KeyDown(F2, {});
    EXPECT_EQ(v->ObjTextEditMode(), -1);
    S.SetObjTextEditable(t, true);
    F2 = vkF2;
    v->KeyDown(F2, {});
    ASSERT_EQ(v->ObjTextEditMode(), t);
    ASSERT_NE(v->TextEdit(), nullptr);
    EXPECT_TRUE(v->TextEditOpen());
    EXPECT_EQ(v->TextEdit()->Text(), "old");
    EXPECT_EQ(v->TextEdit()->Width(), 100);
    EXPECT_EQ(v->TextEdit()->Font().Height(), -16);
    EXPECT_EQ(Log, (std::vector<std::string>{"activate", "edit 1 box"}));
    Log.clear();
    v->TextEdit()->SetText("new");
    TVirtualKey Enter = vkReturn;
    v->TextEdit()->KeyDown(Enter, {});
    EXPECT_EQ(Enter, 0);
    EXPECT_EQ(v->ObjTextEditMode(), -1);
    EXPECT_FALSE(v->TextEditOpen());
    EXPECT_EQ(S.GetObjText(t), u"new");
    EXPECT_EQ(Log, (std::vector<std::string>{"deactivate", "changed", "changed"}));
    // Escape ends the edit too, keeping what the box holds after its undo.
    F2 = vkF2;
    v->KeyDown(F2, {});
    v->TextEdit()->SetText("other");
    TVirtualKey Esc = vkEscape;
    v->TextEdit()->KeyDown(Esc, {});
    EXPECT_EQ(v->ObjTextEditMode(), -1);
    EXPECT_EQ(S.GetObjText(t), u"other");

    // At 200 %: the box takes the zoomed font; a self-sizing text ends as wide as its text
    // measured in that font, halved back into bitmap pixels.
    v->SetZoom(200);
    S.SetObjTextAutoSize(t, true);
    v->SetObjTextEditMode(t);
    ASSERT_EQ(v->ObjTextEditMode(), t);
    EXPECT_EQ(v->TextEdit()->Font().Height(), -32);
    v->TextEdit()->SetText("Hello there");
    TRSEmptyCanvas C;
    C.Font()->SetName("DejaVu Sans");
    C.Font()->SetHeight(-32);
    const int32_t W = C.TextWidth("Hello there");
    Enter = vkReturn;
    v->TextEdit()->KeyDown(Enter, {});
    EXPECT_EQ(S.GetObjRecord(t).x2, 40 + W / 2);
    // The view going away while a text is edited ends the edit cleanly.
    v->SetObjTextEditMode(t);
    v->TextEdit()->SetText("last");
    v.reset();
}

TEST_F(VectEdit, FreehandPolylineEndsOnRelease) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    v->SetMouseInteractVt(VT{miPutPolyLine});
    v->PolylineEndingMode = TRSPolylineEndingMode::rsemMouseUp;
    Press(*v, {20, 20});
    for (const TPoint P : {TPoint{40, 25}, TPoint{60, 40}, TPoint{400, 60}}) // the last one clamped
        v->MouseMove(TShiftState{ssLeft}, P.X, P.Y);
    Release(*v, {400, 60});
    EXPECT_EQ(v->Inserting(), rskNONE);
    ASSERT_EQ(S.ObjectsCount(), 1);
    EXPECT_EQ(Points(S, 0), (std::vector<TPoint>{{20, 20}, {40, 25}, {60, 40}, {299, 60}}));
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{0}));
}

TEST_F(VectEdit, MeasuringByDraggingAndTheHint) {
    auto v = MakeView();
    double Ended = -1;
    v->OnDragLenEnd = [&](TObject*, double Value) { Ended = Value; };
    v->SetMouseInteractVt(VT{miDragLen});
    EXPECT_FALSE(v->MeasureHintShown());
    Drag(*v, {10, 10}, {40, 50});
    EXPECT_DOUBLE_EQ(Ended, std::hypot(31.0, 41.0));
    EXPECT_EQ(v->Objects().ObjectsCount(), 0); // nothing is made
    // Measuring the selection shows the hint at once, and it follows the pointer inside
    // the client area.
    v->SetMouseInteractVt(VT{miLineLen});
    EXPECT_TRUE(v->MeasureHintShown());
    v->OnMeasureHint = [](TObject*, std::string& Text, double) { Text = "WWWWWWWWWW"; };
    v->MouseMove({}, 290, 190);
    TRSBitmap Shot = Paint(*v);
    const TRect R = v->MeasureHintRect();
    EXPECT_GT(R.Right - R.Left, 40);
    EXPECT_LE(R.Right, 299);
    EXPECT_LE(R.Bottom, 199);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(R.Left, R.Top + 3), (TRGB{255, 255, 255})); // left bevel
    EXPECT_EQ(Shot.GetPixels_rs24RGB(R.Right - 1, R.Top + 3), (TRGB{128, 128, 128}));
    // The hint's brush fills the box and its font sizes it.
    v->MeasureHintBrush().SetColor(0x00FF00);
    v->MeasureHintFont().SetHeight(-24);
    Shot = Paint(*v);
    const TRect Big = v->MeasureHintRect();
    EXPECT_GT(Big.Bottom - Big.Top, R.Bottom - R.Top + 6);
    EXPECT_EQ(Shot.GetPixels_rs24RGB(Big.Left + 1, Big.Bottom - 2), (TRGB{0, 255, 0}));
    v->SetMouseInteractVt(VT{miObjectSelect});
    EXPECT_FALSE(v->MeasureHintShown());
    Paint(*v);
    EXPECT_EQ(v->MeasureHintRect(), TRect(0, 0, 0, 0));
}

// While the view's polygon selection is being drawn, its length runs to the pointer.
TEST_F(VectEdit, SelectionLengthTracksThePointer) {
    auto v = MakeView();
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miSelectPolygon});
    v->SetMouseInteractVt(VT{miLineLen});
    Click(*v, {10, 10});
    Click(*v, {50, 10});
    v->MouseMove({}, 50, 40);
    EXPECT_DOUBLE_EQ(v->GetSelectionLen(), 40 + 30);
    v->MeasureTrack = false;
    EXPECT_DOUBLE_EQ(v->GetSelectionLen(), 40);
}

// Objects anchored to a layer placed at (100, 50) are picked, gripped and placed in that
// layer's pixels, and only where that layer lies under the pointer.
TEST_F(VectEdit, ObjectsOfAPlacedLayerAreEditedInItsPixels) {
    auto v = MakeView();
    AddLayerBoxes(*v, {{100, 50, 200, 130}});
    TRSVObjectStore& S = v->Objects();
    const int32_t a = S.AddNewObject(rskBOX, {10, 10, 40, 30}, 0, false);
    S.SetObjLayer(a, 1);
    const int32_t b = S.AddNewObject(rskBOX, {110, 60, 140, 80}, 0, false); // the same window place
    for (const int32_t h : {a, b})
        S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
    v->SetMouseInteractVt(VT{miObjectSelect});
    Click(*v, {120, 70});
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{a}));
    // Its bottom-right grip shows at its corner in the window.
    Drag(*v, {140, 80}, {150, 90});
    TRect R;
    S.GetObjRect(a, R);
    EXPECT_EQ(R, TRect(10, 10, 50, 40));
    // Outside the layer only the objects of the background are found.
    double d = 0;
    EXPECT_EQ(v->FindObjectAt(95, 70, d), b);
    // A box stamped with the template on layer 1 lies in its pixels.
    S.SetObjLayer(RSV_TEMPLATE, 1);
    v->SetMouseInteractVt(VT{miPutBox});
    Click(*v, {150, 100});
    S.GetObjRect(S.ObjectsCount() - 1, R);
    EXPECT_EQ(R, TRect(50, 50, 113, 113));
}

// Square or round grips in the grip colours, and the central grip.
TEST_F(VectEdit, GripShapesAndTheCentralGrip) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t h = S.AddNewObject(rskBOX, {40, 40, 120, 100}, 0xFFFFFF, false);
    S.AddSelObject(h);
    v->ObjGripBrush().SetColor(0xFF0000); // blue
    v->ObjGripSize = 10;
    const auto Blue = [](TRGB c) { return c.b > 150 && c.r < 150; };
    // Inside the grip square around (40, 40) but outside its circle.
    EXPECT_FALSE(Blue(Paint(*v).GetPixels_rs24RGB(32, 32)));
    v->ObjGripShape = TRSGripShape::rsgsBox;
    EXPECT_TRUE(Blue(Paint(*v).GetPixels_rs24RGB(32, 32)));
    EXPECT_FALSE(Blue(Paint(*v).GetPixels_rs24RGB(80, 70)));
    v->UseCentralGrip = true;
    TRSBitmap Shot = Paint(*v);
    EXPECT_TRUE(Blue(Shot.GetPixels_rs24RGB(80, 70)));  // the diamond in the middle
    EXPECT_FALSE(Blue(Shot.GetPixels_rs24RGB(87, 77))); // outside the diamond
}

// A picture object from the selection: the selection's box, its pixels, and outside the
// selection the background or transparency.
// A grip picture is drawn centred on every grip instead of the shapes, half of its larger
// side becomes the grip size, and its transparent pixels leave the image as it is.
TEST_F(VectEdit, GripPictureReplacesTheShapes) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t h = S.AddNewObject(rskBOX, {100, 60, 200, 140}, 0, false);
    S.SetObjPenStyle(h, TPenStyle::psClear);
    S.AddSelObject(h);
    TRSBitmap G;
    G.Allocate(9, 5, TRSPixelFormat::rs24RGB);
    G.Fill(static_cast<double>(RGB(255, 0, 0)));
    TRSBitmap* A = G.AlphaChannel();
    ASSERT_NE(A, nullptr);
    A->Fill(255.0);
    static_cast<uint8_t*>(A->GetScanLine(0))[0] = 0; // one transparent corner
    v->SetObjGripImage(&G);
    EXPECT_EQ(v->ObjGripSize, 4);
    TRSBitmap Shot = Paint(*v);
    const auto At = [&](int32_t x, int32_t y) { return static_cast<TRGB*>(Shot.GetScanLine(y))[x]; };
    // Centred on the top-left grip (100, 60): columns 96 .. 104, rows 58 .. 62.
    for (const TPoint P :
         {TPoint{96, 58 + 1}, TPoint{104, 62}, TPoint{100, 60}, TPoint{200, 140}, TPoint{150, 60}}) {
        EXPECT_EQ(At(P.X, P.Y).r, 255) << P.X << "," << P.Y;
        EXPECT_EQ(At(P.X, P.Y).g, 0) << P.X << "," << P.Y;
    }
    EXPECT_EQ(At(96, 58).g, 255);  // the transparent corner
    EXPECT_EQ(At(105, 60).g, 255); // beside the picture
    // Without the picture the grips are shapes again (the yellowish brush).
    v->SetObjGripImage(nullptr);
    Shot = Paint(*v);
    EXPECT_NE(At(100, 60).g, 0);
}

// A paint while the left button is held draws fast (no scratch path for an object with a
// blend operation) and starts the mouse-stable timer; its ticks wait for the release, then end fast
// drawing. A grip drag makes the view unstable until its release.
TEST_F(VectEdit, FastDrawingWhileTheButtonIsHeld) {
    auto v = MakeView();
    TRSVObjectStore& S = v->Objects();
    const int32_t h = S.AddNewObject(rskBOX, {100, 60, 200, 140}, 0, false);
    S.SetObjBlendOperation(h, TRSRenderOperation::rslAdd);
    v->SetMouseInteractVt(VT{miObjectSelect});
    (void)Paint(*v);
    const int64_t Scratch = v->Drawer().ScratchDraws();
    EXPECT_GT(Scratch, 0);
    EXPECT_FALSE(v->FastDrawing());
    Press(*v, {10, 10});
    (void)Paint(*v);
    EXPECT_TRUE(v->FastDrawing());
    EXPECT_TRUE(v->MouseStableTimer().Enabled());
    EXPECT_EQ(v->Drawer().ScratchDraws(), Scratch);
    v->MouseStableTimer().OnTimer(nullptr); // still held: nothing changes
    EXPECT_TRUE(v->FastDrawing());
    Release(*v, {10, 10});
    v->MouseStableTimer().OnTimer(nullptr);
    EXPECT_FALSE(v->FastDrawing());
    EXPECT_FALSE(v->MouseStableTimer().Enabled());
    (void)Paint(*v);
    EXPECT_GT(v->Drawer().ScratchDraws(), Scratch);
    // A grip drag makes the view unstable until its release.
    S.AddSelObject(h);
    Press(*v, {200, 140});
    EXPECT_TRUE(v->ViewStable());
    v->MouseMove(TShiftState{ssLeft}, 210, 150);
    EXPECT_FALSE(v->ViewStable());
    EXPECT_TRUE(v->Drawer().ViewUnstable);
    Release(*v, {210, 150});
    EXPECT_TRUE(v->ViewStable());
    EXPECT_FALSE(v->Drawer().ViewUnstable);
}

TEST_F(VectEdit, PictureFromTheSelectedArea) {
    auto v = MakeView();
    v->RSBitmap()->FillRect(20, 20, 59, 39, static_cast<double>(0x0000FF)); // red
    v->SetBackground(0x00FF00);
    v->SelectEllipse(40, 30, 20, 10); // the ellipse in the box (20, 20)-(60, 40)
    TRSVObjectStore& S = v->Objects();
    const TRSRectangle Box = v->SelectedRect();
    for (const bool Smooth : {false, true}) {
        const int32_t h = v->CreateImageFromSelectedArea(0, Smooth);
        EXPECT_EQ(S.GetObjKind(h), rskBITMAP);
        TRect R;
        S.GetObjRect(h, R);
        EXPECT_EQ(R, TRect(Box.x, Box.y, Box.x + Box.width - 1, Box.y + Box.height - 1));
        TRSBitmap* Pic = S.GetObjBitmap(h);
        ASSERT_NE(Pic, nullptr);
        EXPECT_EQ(Pic->Width(), Box.width);
        const int32_t cx = Pic->Width() / 2, cy = Pic->Height() / 2;
        EXPECT_EQ(Pic->GetPixels_rs24RGB(cx, cy), (TRGB{0, 0, 255})); // the middle is red
        if (Smooth) {
            ASSERT_TRUE(Pic->HasAlphaChannel());
            EXPECT_EQ(Pic->AlphaChannel()->GetPixels_rs8(0, 0), 0); // a corner lies outside
            EXPECT_EQ(Pic->AlphaChannel()->GetPixels_rs8(cx, cy), 255);
        } else {
            EXPECT_EQ(Pic->GetPixels_rs24RGB(0, 0), (TRGB{0, 255, 0})); // the background
        }
    }
}

// An extended object asks its view to repaint its box, and borrows its record's font for a
// canvas and gives the canvas its own back.
TEST_F(VectEdit, ExtendedObjectsRepaintAndBorrowTheirFont) {
    struct Host : IRSVectHost {
        std::vector<int32_t> Repainted;
        TObject Parent;
        void VectRepaintObject(int32_t hobj) override { Repainted.push_back(hobj); }
        TObject* VectParent() override { return &Parent; }
    } H;
    TRSVObjectStore S(&H);
    RegisterExtendedObjectClass("TKeys", [] { return std::make_unique<Keys>(); });
    S.SetObjKind(RSV_TEMPLATE, rskEXTENDED);
    S.SetExtendedObjectToPut("TKeys");
    S.AddNewObject(rskBOX, {0, 0, 10, 10}, 0, false);
    const int32_t e = S.AddNewObject(rskEXTENDED, {10, 10, 40, 30}, 0, false);
    TRSExtendedObject* E = S.GetObjExtendedObject(e);
    ASSERT_NE(E, nullptr);
    E->Repaint();
    EXPECT_EQ(H.Repainted, (std::vector<int32_t>{e}));
    Keys Loose; // never instanced: nothing
    Loose.Repaint();
    EXPECT_EQ(H.Repainted.size(), 1u);

    S.SetObjFontName(e, u"DejaVu Serif");
    TRSBitmap B;
    B.Allocate(20, 20, TRSPixelFormat::rs24RGB);
    std::unique_ptr<TRSCanvas> C = B.CreateROICanvas(true, true, false);
    C->Font()->SetName("DejaVu Sans");
    C->Font()->SetHeight(-11);
    C->Pen().SetColor(0x0000FF);
    E->CreateFont(*C, -30);
    EXPECT_EQ(C->Font()->Name(), "DejaVu Serif");
    EXPECT_EQ(C->Font()->Height(), -30);
    EXPECT_EQ(C->Font()->Color(), TColor(0x0000FF));
    EXPECT_EQ(S.GetObjRecord(e).LogFont->lfHeight, -13); // the record keeps its height
    E->DestroyFont(*C);
    EXPECT_EQ(C->Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(C->Font()->Height(), -11);
}

// While a ruler is dragged into place it shows as a ruler: bars across its ends and its
// length, not a bare line.
TEST_F(VectEdit, RubberRulerShowsItsLength) {
    auto v = MakeView();
    v->Objects().SetObjFontName(RSV_TEMPLATE, u"DejaVu Sans");
    v->SetMouseInteractVt(VT{miPutRuler});
    std::string Shown;
    v->OnPresentMeasure = [&](TObject*, std::string& Text, double, TRSVValType) { Shown = Text; };
    Press(*v, {50, 100});
    v->MouseMove(TShiftState{ssLeft}, 150, 100);
    TRSBitmap Shot = Paint(*v);
    EXPECT_EQ(Shown.rfind("100.00 ", 0), 0u) << Shown;
    EXPECT_LT(Shot.GetPixels_rs24RGB(50, 94).g, 128); // the bar across the start
    int32_t Text = 0;
    for (int32_t y = 103; y < 130; ++y)
        for (int32_t x = 60; x < 140; ++x)
            Text += Shot.GetPixels_rs24RGB(x, y).g < 128;
    EXPECT_GT(Text, 20);
    Release(*v, {150, 100});
}

// Scrolling during a drag moves its start with the image.
TEST_F(VectEdit, ScrollingMovesTheDragStart) {
    auto v = MakeView();
    v->SetMouseInteractVt(VT{miPutBox});
    Press(*v, {100, 100});
    v->MouseMove(TShiftState{ssLeft}, 150, 150);
    v->OffsetMousePositions(10, 0);
    v->MouseMove(TShiftState{ssLeft}, 140, 150);
    Release(*v, {140, 150});
    TRect R;
    v->Objects().GetObjRect(0, R);
    EXPECT_EQ(R, TRect(90, 100, 140, 150));
    // So does scrolling during the drag of a grip.
    v->SetMouseInteractVt(VT{miObjectSelect});
    v->Objects().UnSelAllObjects();
    v->Objects().AddSelObject(0);
    Press(*v, {140, 150}); // the bottom-right grip
    v->MouseMove(TShiftState{ssLeft}, 150, 160);
    v->OffsetMousePositions(10, 0);
    v->MouseMove(TShiftState{ssLeft}, 150, 160);
    Release(*v, {150, 160});
    v->Objects().GetObjRect(0, R);
    EXPECT_EQ(R, TRect(90, 100, 160, 160));
}

} // namespace rs::test::edit_test
