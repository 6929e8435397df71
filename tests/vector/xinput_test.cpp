// The vector-object view shown under a virtual X display and driven by xdotool: a click
// stamps a box, a Ctrl-drag makes a square, a polyline ends on a double click and closes
// near its start, a click on an edge selects, a grip drag keeps the aspect, a move out of the
// bitmap is refused, an extended object hears the pointer; the records are checked after
// each step and the window's picture is compared with a golden one; a third run picks and
// selects (open polylines, point removal, the upper box, transparent picture pixels, the
// selection distance, ranges, presses on an extended object).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "golden_png.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rssettings.h"
#include "rsvect.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs::test::xinput_test {

using enum TRSMouseInteractVtItem;
using VT = TRSMouseInteractVt;

// An extended kind that fills its box and writes down what it is told.
struct Recorder : TRSExtendedObject {
    static inline std::vector<std::string>* Log = nullptr;
    void MouseEnter() override {
        TRSExtendedObject::MouseEnter();
        if (Log)
            Log->push_back("enter");
    }
    void MouseLeave() override {
        TRSExtendedObject::MouseLeave();
        if (Log)
            Log->push_back("leave");
    }
    void MouseMove(TShiftState, int32_t, int32_t) override {
        if (Log)
            Log->push_back("move");
    }
    void Draw(TRSBitmap& B, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool, double, double) override {
        for (int32_t y = std::max(y1, 0); y <= y2 && y < B.Height(); ++y)
            for (int32_t x = std::max(x1, 0); x <= x2 && x < B.Width(); ++x)
                B.SetPixels_rs24RGB(x, y, TRGB{40, 160, 40});
    }
};

// A shown 300 x 200 view over a white image, new objects in a 2-pixel dark red pen.
std::unique_ptr<TRastrumVect> ShownView() {
    auto v = TopLeftView<TRastrumVect>(300, 200);
    v->RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
    v->Objects().SetObjPenColor(RSV_TEMPLATE, 0x0000C0);
    v->Objects().SetObjPenWidth(RSV_TEMPLATE, 2);
    v->Show();
    v->Update();
    ProcessGuiEvents(300);
    return v;
}

void xdo(std::vector<std::string> Args) {
    test::Xdo(std::move(Args), 120);
}

void MoveTo(const std::string& Win, int x, int y) {
    xdo({"mousemove", "--window", Win, std::to_string(x), std::to_string(y)});
}

// A left-button drag through the given window points.
void DragThrough(const std::string& Win, std::initializer_list<TPoint> Points) {
    bool First = true;
    for (const TPoint& P : Points) {
        MoveTo(Win, P.X, P.Y);
        if (First)
            xdo({"mousedown", "1"});
        First = false;
    }
    xdo({"mouseup", "1"});
    ProcessGuiEvents(300);
}

// A click at a window point (with Ctrl held when asked), then time enough that the next
// press is no double click.
void ClickAt(const std::string& Win, int x, int y, bool Ctrl = false) {
    MoveTo(Win, x, y);
    if (Ctrl)
        xdo({"keydown", "ctrl"});
    xdo({"click", "1"});
    if (Ctrl)
        xdo({"keyup", "ctrl"});
    ProcessGuiEvents(700);
}

// The window as the X server shows it against a golden picture.
void ExpectWindowMatches(const std::string& Win, const std::string& Golden) {
    TempDir dir;
    const std::string shot = dir.File("window.ppm");
    ASSERT_EQ(RunTool({"import", "-window", Win, "-depth", "8", "PPM:" + shot}), 0);
    ExpectFileMatchesGolden(shot, Golden);
}

class VectX : public ::testing::Test {
  protected:
    TRSStaticUnitsScope Started;
    std::unique_ptr<TRastrumVect> v;
    std::string win; // the window's X id

    // Shows the view and gives its window the keyboard.
    void ShowView() {
        v = ShownView();
        win = std::to_string(v->WindowId());
        ASSERT_NE(v->WindowId(), 0u);
        xdo({"windowfocus", "--sync", win});
    }
    void At(int x, int y) { MoveTo(win, x, y); }
    void ClickAt(int x, int y, bool Ctrl = false) { xinput_test::ClickAt(win, x, y, Ctrl); }
};

TEST(VectXRun, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import");
    test::RerunUnderXvfb("VectXXChild.*", "RS_VECT_X_CHILD", "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

RS_XVFB_CHILD_TEST_F(VectX, PlaceSelectAndEnterPolylines, "RS_VECT_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    ShowView();
    TRSVObjectStore& S = v->Objects();
    const auto Rect = [&](int32_t h) {
        TRect R;
        S.GetObjRect(h, R);
        return R;
    };

    // A click stamps a 64 x 64 box centred on it; with the stamp mode off, nothing.
    v->SetMouseInteractVt(VT{miPutBox});
    v->CenterNewObjects = true;
    At(100, 100);
    xdo({"click", "1"});
    ProcessGuiEvents(700);
    ASSERT_EQ(S.ObjectsCount(), 1);
    EXPECT_EQ(Rect(0), TRect(69, 69, 132, 132));
    v->SetMouseInteractVt(VT{miPutBox, miUnStampMode});
    At(240, 160);
    xdo({"click", "1"});
    ProcessGuiEvents(700);
    EXPECT_EQ(S.ObjectsCount(), 1);

    // A Ctrl-drag makes a square.
    At(10, 10);
    xdo({"keydown", "ctrl"});
    xdo({"mousedown", "1"});
    At(30, 20);
    At(50, 30);
    xdo({"mouseup", "1"});
    xdo({"keyup", "ctrl"});
    ProcessGuiEvents(200);
    ASSERT_EQ(S.ObjectsCount(), 2);
    EXPECT_EQ(Rect(1), TRect(10, 10, 50, 50));

    // A polyline: single clicks, then a double click 9 pixels from the start closes it.
    v->SetMouseInteractVt(VT{miPutPolyLine});
    v->PolylineClosingMode = TRSPolylineClosingMode::rscmOnNearFinish;
    const int d = GetGlobalSettings()->PolygonAutoCloseDistance();
    for (const auto& [x, y] : {std::pair{200, 20}, std::pair{270, 40}, std::pair{250, 110}}) {
        At(x, y);
        xdo({"click", "1"});
        ProcessGuiEvents(700); // the next press is no double click
    }
    At(200 + d - 1, 20);
    xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ProcessGuiEvents(300);
    ASSERT_EQ(S.ObjectsCount(), 3);
    EXPECT_EQ(v->Inserting(), TRSVObjectKind::rskNONE);
    EXPECT_TRUE(S.GetObjPolylineClosed(2));
    EXPECT_EQ(S.GetObjPolylinePointsCount(2), 4);

    // A click on the edge of the first box selects it alone.
    v->SetMouseInteractVt(VT{miObjectSelect});
    At(100, 69);
    xdo({"click", "1"});
    ProcessGuiEvents(400);
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{0}));

    // The right grip of the selected box dragged by 20 with the program holding Alt: the
    // height follows the width (Alt itself is often the window manager's).
    TRSShiftLock Lock;
    Lock.Include(TRSShiftLockItem::rsssAlt_MaintainAR);
    v->SetShiftKeyLock(Lock);
    S.SetObjRect(0, {69, 69, 169, 119}, false);
    ProcessGuiEvents(100);
    At(169, 94);
    xdo({"mousedown", "1"});
    At(179, 94);
    At(189, 94);
    xdo({"mouseup", "1"});
    ProcessGuiEvents(200);
    EXPECT_EQ(Rect(0), TRect(69, 69, 189, 129));
    v->SetShiftKeyLock({});
    // Dragged by its edge out of the bitmap: refused while moving out is off.
    v->AllowOutOfBitmapMoving = false;
    At(150, 69); // on the top edge, away from its grips
    xdo({"mousedown", "1"});
    At(210, 69);
    At(270, 69); // the right side would reach 309 of 300
    xdo({"mouseup", "1"});
    ProcessGuiEvents(700);
    EXPECT_EQ(Rect(0), TRect(129, 69, 249, 129)); // the first step taken, the second refused

    // An extended object hears the pointer come, move and go.
    std::vector<std::string> Log;
    Recorder::Log = &Log;
    RegisterExtendedObjectClass("TRecorder", [] { return std::make_unique<Recorder>(); });
    S.SetObjKind(RSV_TEMPLATE, TRSVObjectKind::rskEXTENDED);
    S.SetExtendedObjectToPut("TRecorder");
    S.AddNewObject(TRSVObjectKind::rskEXTENDED, {220, 140, 280, 190}, 0, false);
    ProcessGuiEvents(100);
    At(200, 170);
    At(240, 160);
    At(250, 165);
    At(200, 170);
    ProcessGuiEvents(200);
    EXPECT_EQ(Log, (std::vector<std::string>{"enter", "move", "move", "leave"}));
    Recorder::Log = nullptr;

    // What the window shows.
    ExpectWindowMatches(win, "vector/vect_xinput.png");
}

// Editing with the real pointer and keys: an angle entered by three clicks (the third with
// Ctrl on the diagonal), a polyline point dragged, a point inserted on a segment and one
// removed with Ctrl, the cursor over a point, and Escape ending a polyline being entered.
RS_XVFB_CHILD_TEST_F(VectX, EditAnglesPointsAndKeys, "RS_VECT_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    ShowView();
    v->SetAutoCursors(true);
    TRSVObjectStore& S = v->Objects();
    S.SetObjFontName(RSV_TEMPLATE, u"DejaVu Sans"); // the angle's value

    // An angle: first point, vertex, and the second arm snapped with Ctrl.
    v->SetMouseInteractVt(VT{miPutAngle});
    ClickAt(20, 180);
    ClickAt(100, 180);
    At(150, 140);
    xdo({"keydown", "ctrl"});
    xdo({"click", "1"});
    xdo({"keyup", "ctrl"});
    ProcessGuiEvents(300);
    ASSERT_EQ(S.ObjectsCount(), 1);
    EXPECT_EQ(v->Inserting(), TRSVObjectKind::rskNONE);
    EXPECT_EQ(S.GetObjAnglePoints(0, 1), TPoint(100, 180));
    EXPECT_EQ(S.GetObjAnglePoints(0, 2), TPoint(150, 130)); // on the diagonal

    // A polyline ended by Escape.
    v->SetMouseInteractVt(VT{miPutPolyLine});
    ClickAt(160, 30);
    ClickAt(280, 30);
    ClickAt(280, 120);
    xdo({"key", "Escape"});
    ProcessGuiEvents(300);
    ASSERT_EQ(S.ObjectsCount(), 2);
    EXPECT_EQ(v->Inserting(), TRSVObjectKind::rskNONE);
    EXPECT_EQ(S.SelObjects(), (std::vector<int32_t>{1}));

    // Its corner point dragged, a point put on its first segment, the first point removed.
    v->SetMouseInteractVt(VT{miEditPolyline});
    ProcessGuiEvents(200);
    At(280, 30);
    ProcessGuiEvents(200);
    EXPECT_EQ(v->CurrentCursor(), crVectMove);
    xdo({"mousedown", "1"});
    At(270, 40);
    At(260, 50);
    xdo({"mouseup", "1"});
    ProcessGuiEvents(300);
    EXPECT_EQ(S.GetObjPolylinePoints(1, 1), TPoint(260, 50));
    ClickAt(210, 40); // half way along the first segment
    ASSERT_EQ(S.GetObjPolylinePointsCount(1), 4);
    EXPECT_EQ(S.GetObjPolylinePoints(1, 1), TPoint(210, 40));
    At(160, 30);
    xdo({"keydown", "ctrl"});
    xdo({"click", "1"});
    xdo({"keyup", "ctrl"});
    ProcessGuiEvents(300);
    EXPECT_EQ(S.GetObjPolylinePointsCount(1), 3);
    EXPECT_EQ(S.GetObjPolylinePoints(1, 0), TPoint(210, 40));

    // A text dragged into place goes into editing in a box over it; typed and ended with
    // Enter, its text is stored and shows.
    v->SetMouseInteractVt(VT{miPutText});
    DragThrough(win, {{20, 20}, {80, 40}, {140, 60}});
    ASSERT_EQ(S.ObjectsCount(), 3);
    EXPECT_EQ(S.GetObjKind(2), TRSVObjectKind::rskTEXT);
    EXPECT_EQ(v->ObjTextEditMode(), 2);
    EXPECT_TRUE(v->TextEditOpen());
    int32_t Changes = 0;
    v->OnVectorialChanged = [&](TObject*) { ++Changes; };
    xdo({"type", "Rastrum"});
    xdo({"key", "Return"});
    ProcessGuiEvents(300);
    EXPECT_EQ(v->ObjTextEditMode(), -1);
    EXPECT_EQ(S.GetObjText(2), u"Rastrum");
    EXPECT_GT(Changes, 0);
    v->OnVectorialChanged = nullptr;
    TRect T;
    S.GetObjRect(2, T);
    EXPECT_EQ(T, TRect(20, 20, 140, 60));

    // A ruler dragged into place shows its length.
    v->SetMouseInteractVt(VT{miPutRuler});
    DragThrough(win, {{170, 160}, {230, 160}, {290, 160}});
    ASSERT_EQ(S.ObjectsCount(), 4);
    EXPECT_EQ(S.GetObjKind(3), TRSVObjectKind::rskRULER);
    S.GetObjRect(3, T);
    EXPECT_EQ(T, TRect(170, 160, 290, 160));

    // What the window shows.
    ExpectWindowMatches(win, "vector/vect_xedit.png");
}

// An extended kind that writes down every pointer notice, presses and releases included.
struct PressRecorder : Recorder {
    void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override {
        if (Log)
            Log->push_back("down");
    }
    void MouseUp(TMouseButton, TShiftState, int32_t, int32_t) override {
        if (Log)
            Log->push_back("up");
    }
};

// Picking and selecting with the real pointer: a polyline left open when it ends at the
// closing distance, Ctrl-clicks that remove a point of a 4-point polyline and none of a
// 2-point one, the upper of two filled boxes picked, a transparent picture pixel missed and an
// opaque one picked, a click just beyond MaxSelectionDistance selecting nothing, a range
// selection, and an extended object told of the pointer and of a press and release on it.
RS_XVFB_CHILD_TEST_F(VectX, PickAndSelectRanges, "RS_VECT_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    ShowView();
    TRSVObjectStore& S = v->Objects();
    const auto Selected = [&] {
        std::vector<int32_t> Sel = S.SelObjects();
        std::sort(Sel.begin(), Sel.end());
        return Sel;
    };

    // A polyline ended by a double click at exactly the closing distance from its start stays
    // open.
    v->SetMouseInteractVt(VT{miPutPolyLine});
    v->PolylineClosingMode = TRSPolylineClosingMode::rscmOnNearFinish;
    const int d = GetGlobalSettings()->PolygonAutoCloseDistance();
    ClickAt(20, 20);
    ClickAt(90, 20);
    ClickAt(90, 80);
    At(20, 20 + d);
    xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ProcessGuiEvents(300);
    ASSERT_EQ(S.ObjectsCount(), 1);
    EXPECT_EQ(v->Inserting(), TRSVObjectKind::rskNONE);
    EXPECT_FALSE(S.GetObjPolylineClosed(0));
    ASSERT_EQ(S.GetObjPolylinePointsCount(0), 4);

    // Ctrl-clicks on points: the 4-point polyline loses one, a 2-point one keeps both.
    const int32_t Two = S.AddNewObject(TRSVObjectKind::rskPOLYLINE, {150, 20, 250, 20}, 0x0000C0, false);
    S.SetObjPolylinePoints(Two, {{150, 20}, {250, 20}});
    v->SetMouseInteractVt(VT{miEditPolyline});
    for (const auto& [h, x, y, Left] : {std::tuple{0, 90, 80, 3}, std::tuple{Two, 150, 20, 2}}) {
        S.UnSelAllObjects();
        S.AddSelObject(h);
        ProcessGuiEvents(200); // drawn, so that its points are where they show
        ClickAt(x, y, true);
        EXPECT_EQ(S.GetObjPolylinePointsCount(h), Left) << h;
    }
    EXPECT_EQ(S.GetObjPolylinePoints(0, 2), TPoint(20, 20 + d));

    // Two filled boxes, the second over the first; a picture transparent on its left half;
    // an extended object.
    const auto Filled = [&](TRect R, TColor C) {
        const int32_t h = S.AddNewObject(TRSVObjectKind::rskBOX, R, C, false);
        S.SetObjBrushStyle(h, TBrushStyle::bsSolid);
        S.SetObjBrushColor(h, C);
        return h;
    };
    const int32_t Lower = Filled({20, 110, 100, 180}, 0x0000C0);
    const int32_t Upper = Filled({60, 120, 140, 190}, 0xC00000);
    TRSBitmap Pic;
    Pic.Allocate(40, 40, TRSPixelFormat::rs24RGB);
    Pic.Fill(static_cast<double>(0x00A000));
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x)
            static_cast<uint8_t*>(Pic.AlphaChannel()->GetScanLine(y))[x] = x < 20 ? 0 : 255;
    Pic.AlphaChannel()->SetFull(false);
    const int32_t Picture = S.AddNewObject(TRSVObjectKind::rskBITMAP, {200, 100, 239, 139}, 0, false);
    S.SetObjBitmap(Picture, &Pic);
    std::vector<std::string> Log;
    Recorder::Log = &Log;
    RegisterExtendedObjectClass("TPressRecorder", [] { return std::make_unique<PressRecorder>(); });
    S.SetObjKind(RSV_TEMPLATE, TRSVObjectKind::rskEXTENDED);
    S.SetExtendedObjectToPut("TPressRecorder");
    const int32_t Ext = S.AddNewObject(TRSVObjectKind::rskEXTENDED, {250, 150, 290, 190}, 0, false);
    S.UnSelAllObjects();
    ProcessGuiEvents(200);
    Log.clear();

    // Picking.
    v->SetMouseInteractVt(VT{miObjectSelect});
    v->MaxSelectionDistance = 5;
    ClickAt(80, 150); // inside both boxes
    EXPECT_EQ(Selected(), (std::vector<int32_t>{Upper}));
    ClickAt(205, 120); // a transparent pixel of the picture
    EXPECT_EQ(Selected(), (std::vector<int32_t>{})) << "the picture is not picked there";
    ClickAt(230, 120); // an opaque one
    EXPECT_EQ(Selected(), (std::vector<int32_t>{Picture}));
    ClickAt(147, 150); // 6 pixels right of the ink of the upper box's 2-pixel right edge
    EXPECT_EQ(Selected(), (std::vector<int32_t>{}));

    // A range: both boxes lie wholly inside it, the picture does not.
    DragThrough(win, {{10, 100}, {80, 150}, {150, 195}});
    EXPECT_EQ(Selected(), (std::vector<int32_t>{Lower, Upper}));

    // The extended object hears the pointer come and move, a press and a release, and the
    // pointer go.
    Log.clear();
    At(240, 170);
    At(270, 170);
    ProcessGuiEvents(200);
    xdo({"click", "1"});
    ProcessGuiEvents(300);
    At(295, 120);
    ProcessGuiEvents(200);
    EXPECT_EQ(Log, (std::vector<std::string>{"enter", "move", "down", "up", "leave"}));
    EXPECT_EQ(Selected(), (std::vector<int32_t>{Ext}));
    Recorder::Log = nullptr;

    // What the window shows.
    ExpectWindowMatches(win, "vector/vect_xpick.png");
}

// The memo editor with the real keyboard and pointer: a double click inside a memo lays its
// editor over it; "ab" typed, Shift+Home and Ctrl+B make both bold, End and Ctrl+B turn bold
// off for what follows, Enter starts a second line, a click puts the caret before "d" and "x" goes in there;
// the editor's picture (bold first line, caret after the "x") against a golden one; Escape gives the text and
// its formats back to the memo.
RS_XVFB_CHILD_TEST_F(VectX, MemoEditorWithRealKeys, "RS_VECT_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    ShowView();
    TRSVObjectStore& S = v->Objects();
    const int32_t m = S.AddNewObject(TRSVObjectKind::rskMEMO, {40, 30, 239, 129}, 0, false);
    S.SetObjFontName(m, u"DejaVu Sans");
    S.SetObjFontHeight(m, -20);
    S.SetObjPenColor(m, 0x000000);
    S.SetObjBrushColor(m, 0xC0FFFF);
    S.SetObjBrushStyle(m, TBrushStyle::bsSolid);
    S.SetObjText(m, u"");
    S.SetObjFontLocked(m, false); // the characters' own formats show
    v->SetMouseInteractVt(VT{miObjectSelect});
    v->Update();
    ProcessGuiEvents(300);
    At(120, 80);
    xdo({"click", "--repeat", "2", "--delay", "60", "1"});
    ProcessGuiEvents(500);
    ASSERT_EQ(v->ObjTextEditMode(), m);
    ASSERT_TRUE(v->TextEditOpen());
    TRSTextControlWindow& E = *v->MemoEdit();
    xdo({"type", "ab"});
    xdo({"key", "shift+Home"});
    xdo({"key", "ctrl+b"});
    xdo({"key", "End"}); // the typing format is that of "b" now: bold, turned off again
    xdo({"key", "ctrl+b"});
    xdo({"key", "Return"});
    xdo({"type", "cd"});
    ProcessGuiEvents(300);
    EXPECT_EQ(E.Model().Text, u"ab\ncd");
    // The click lands on the left half of "d" (window = the view's client, the editor at 40, 30).
    const TRSTextControl& T = E.Model();
    ClickAt(40 + T.PosX()[4] + 2, 30 + T.PosY()[4] + 8);
    EXPECT_EQ(T.InsertPos(), 4);
    xdo({"type", "x"});
    ProcessGuiEvents(300);
    EXPECT_EQ(T.Text, u"ab\ncxd");
    ExpectWindowMatches(win, "vector/vect_xmemo.png");

    xdo({"key", "Escape"});
    ProcessGuiEvents(300);
    EXPECT_EQ(v->ObjTextEditMode(), -1);
    const TRSVObject& O = S.GetObjRecord(m);
    ASSERT_TRUE(O.Text && O.TextFormat && O.TextFormatRef);
    EXPECT_EQ(*O.Text, u"ab\ncxd");
    const auto Bold = [&](size_t i) {
        return (*O.TextFormat)[static_cast<size_t>((*O.TextFormatRef)[i])].style.Contains(TFontStyle::fsBold);
    };
    EXPECT_TRUE(Bold(0));
    EXPECT_TRUE(Bold(1));
    EXPECT_FALSE(Bold(3));
    EXPECT_FALSE(Bold(4));
}

} // namespace rs::test::xinput_test
