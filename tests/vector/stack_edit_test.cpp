// Vector objects edited by the stack editor that edits layers: the store's records on its item
// stack, a holder that gives the editor the store (client pixels are bitmap pixels here), and
// drags that move, resize and select objects by the editor's own grips.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rsstackeditor.h"
#include "rsvectobjects.h"

namespace rs::test::stack_edit_test {

using enum TRSVObjectKind;

// The holder of a store of objects, as a vector view holds one.
class TObjectsHost final : public IRSStackEditorHost {
  public:
    TRSVObjectStore S;
    TRSLayerOptions Options;
    TRSStackEditModes Modes;
    int32_t Current = -1;
    std::vector<TRSLayerEvent> Events;
    int32_t Undos = 0;

    int32_t EditItemCount() const override { return S.ObjectsCount(); }
    IRSEditItem* EditItem(int32_t Index) override { return S.Stack().Item(Index); }
    int32_t EditCurrentIndex() const override { return Current; }
    int32_t EditXScr2Bmp(int32_t X) override { return X; }
    int32_t EditYScr2Bmp(int32_t Y) override { return Y; }
    int32_t EditXBmp2Scr(int32_t X) override { return X; }
    int32_t EditYBmp2Scr(int32_t Y) override { return Y; }
    double EditZoom() const override { return 100; }
    TRSLayerOptions EditOptions() const override { return Options; }
    // The objects lie on an image of 400 x 300: no object is the frame.
    int32_t EditFrameItem() const override { return -1; }
    TRect EditFrameBox() override { return {0, 0, 400, 300}; }
    TRSStackEditModes EditModes() const override { return Modes; }
    int32_t EditFindItemAt(int32_t X, int32_t Y) override {
        for (int32_t i = S.ObjectsCount() - 1; i >= 0; --i)
            if (EditItem(i)->ItemVisible() && EditItem(i)->ItemHitAt(X, Y, 0))
                return i;
        return -1;
    }
    void EditSelect(int32_t& Index, bool Add) override {
        if (!Add)
            S.UnSelAllObjects();
        S.AddSelObject(S.GetObjFromIndex(Index));
        Current = Index;
    }
    void EditDeselectAll() override { S.UnSelAllObjects(); }
    void EditSetCurrent(int32_t Index, bool) override { Current = Index; }
    void EditFixRotations() override {}
    int32_t EditCopyAbove(int32_t Index) override { return Index; }
    void EditSaveUndo(TMsgLanguageWords, TRSUndoSource, int32_t) override { ++Undos; }
    void EditNotify(int32_t, TRSLayerEvent Event) override { Events.push_back(Event); }
    void EditMoveSize(int32_t, TRSLayerEvent, int32_t&, int32_t&, int32_t&, int32_t&) override {}
    void EditShowHint(int32_t, const std::string&, const std::string&) override {}
    void EditMovingCursor() override {}
    void EditRestoreCursor() override {}
    void EditAutoScroll() override {}
    void EditSettle() override {}
    void EditResizeStep() override {}
    void EditStepDone(int32_t) override {}
    void EditDragDone(TRSStackDrag) override {}
    void EditRepaint() override {}
};

// A box, a line drawn right to left and an angle.
struct VectStackEdit : ::testing::Test {
    TObjectsHost H;
    TRSStackEditor E{H};
    int32_t Box = 0, Line = 0, Angle = 0;
    void SetUp() override {
        Box = H.S.AddNewObject(rskBOX, TRect(50, 40, 149, 119), 0x0000FF, false);
        Line = H.S.AddNewObject(rskLINE, TRect(300, 200, 200, 150), 0x00FF00, false);
        Angle = H.S.AddNewObject(rskANGLE, TRect(0, 0, 10, 10), 0, false);
        H.S.SetObjAnglePoints(Angle, {{460, 300}, {400, 300}, {400, 360}});
    }
    TRSVObject& Rec(int32_t h) { return H.S.GetObjRecord(h); }
    void Drag(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
        E.Press(TMouseButton::mbLeft, {}, X0, Y0);
        E.Step({}, (X0 + X1) / 2, (Y0 + Y1) / 2);
        E.Step({}, X1, Y1);
        E.Release(TMouseButton::mbLeft, {}, X1, Y1);
    }
};

TEST_F(VectStackEdit, AMoveDragSelectsAndMovesTheObjectUnderThePress) {
    H.Modes.Move = true;
    Drag(60, 50, 90, 20);
    EXPECT_EQ(TRect(Rec(Box).x1, Rec(Box).y1, Rec(Box).x2, Rec(Box).y2), TRect(80, 10, 179, 89));
    EXPECT_EQ(H.S.SelObjects(), std::vector<int32_t>{Box});
    EXPECT_TRUE(H.S.Stack().Item(0)->StackSelected());
    EXPECT_EQ(H.Undos, 1);
    ASSERT_FALSE(H.Events.empty());
    EXPECT_EQ(H.Events.back(), TRSLayerEvent::rslMoved);
    // An angle moves with its three points.
    Drag(430, 330, 440, 320);
    EXPECT_EQ(Rec(Angle).AnglePoints[1], TPoint(410, 290));
    EXPECT_EQ(Rec(Angle).AnglePoints[0], TPoint(470, 290));
    EXPECT_EQ(Rec(Box).x1, 80); // no longer selected
    // An object that is not moveable stays.
    H.S.SetObjStyle(Box, TRSVStyle{TRSVStyleItem::rsvsSelectable, TRSVStyleItem::rsvsVisible});
    Drag(100, 50, 140, 50);
    EXPECT_EQ(Rec(Box).x1, 80);
}

TEST_F(VectStackEdit, GripsResizeAndASegmentKeepsItsDirection) {
    H.Modes.Resize = true;
    int32_t idx = H.S.GetIndexFromObj(Box);
    H.EditSelect(idx, false);
    std::array<TRect, 10> r;
    E.GripRects(idx, r);
    // The bottom-right grip sits on the box's last pixel (149, 119), as the view draws it.
    bool hit = false;
    EXPECT_EQ(E.GripAt(idx, 150, 120, hit), TRSGrip::rsBottomRight);
    Drag(150, 120, 170, 130);
    EXPECT_EQ(TRect(Rec(Box).x1, Rec(Box).y1, Rec(Box).x2, Rec(Box).y2), TRect(50, 40, 169, 129));

    idx = H.S.GetIndexFromObj(Line);
    H.EditSelect(idx, false);
    EXPECT_TRUE(H.S.Stack().Item(idx)->ItemResizesAsSegment());
    // Its grips stay with its ends: the one of (x1, y1) is its first grip though it lies at
    // the bottom right, and dragging it moves that end.
    EXPECT_EQ(E.GripAt(idx, 300, 200, hit), TRSGrip::rsTopLeft);
    EXPECT_EQ(E.GripAt(idx, 200, 150, hit), TRSGrip::rsBottomRight);
    Drag(301, 201, 321, 221);
    // Still drawn from the right to the left, the far end where it was.
    EXPECT_GT(Rec(Line).x1, Rec(Line).x2);
    EXPECT_GT(Rec(Line).y1, Rec(Line).y2);
    EXPECT_EQ(Rec(Line).x2, 200);
    EXPECT_EQ(Rec(Line).y2, 150);
    EXPECT_EQ(Rec(Line).x1, 320);
    EXPECT_EQ(Rec(Line).y1, 220);
}

// Kept inside, objects stop at the image's edges, the bottom object as much as any other
// (the frame is the image, not the bottom item as with layers); resizing stops there too.
TEST_F(VectStackEdit, KeptInsideObjectsStopAtTheImageNotAtTheBottomObject) {
    H.Modes.Move = true;
    H.Modes.Resize = true;
    H.Options.Include(TRSLayerOption::loPreventOutOfBounds);
    Drag(60, 50, -40, 50);
    EXPECT_EQ(Rec(Box).x1, 0);
    EXPECT_EQ(Rec(Box).x2, 99);
    Drag(60, 50, 500, 50);
    EXPECT_EQ(Rec(Box).x2, 399);
    int32_t idx = H.S.GetIndexFromObj(Box);
    H.EditSelect(idx, false);
    Drag(Rec(Box).x1, 120, Rec(Box).x1, 400); // the bottom-left grip, far below the image
    EXPECT_EQ(Rec(Box).y2, 299);
}

// Kept whole (the vector view's rule), a move that would take any selected object out of the
// image moves none of them, a selected object that is not moveable counting too; otherwise
// each object stops at the edge it moves towards.
TEST_F(VectStackEdit, AMoveKeptWholeMovesEverySelectedObjectOrNone) {
    H.Options.Include(TRSLayerOption::loPreventOutOfBounds);
    H.S.AddSelObject(Box);
    H.S.AddSelObject(Line);
    E.KeepSelectionWhole = true;
    const auto Lefts = [&] { return std::array<int32_t, 2>{Rec(Box).x1, Rec(Line).x2}; };
    E.MoveSelected(-51, 0); // the box would start at -1
    EXPECT_EQ(Lefts(), (std::array<int32_t, 2>{50, 200}));
    E.MoveSelected(-50, 0);
    EXPECT_EQ(Lefts(), (std::array<int32_t, 2>{0, 150}));
    E.MoveSelected(0, 100); // the line would end at 300, below the image
    EXPECT_EQ(Rec(Line).y1, 200);
    E.MoveSelected(0, 99);
    EXPECT_EQ(Rec(Line).y1, 299);
    EXPECT_EQ(Rec(Box).y1, 139);
    // The line is not moveable: it stays, yet it still keeps the box from moving down.
    H.S.SetObjStyle(Line, TRSVStyle{TRSVStyleItem::rsvsSelectable, TRSVStyleItem::rsvsVisible});
    E.MoveSelected(0, 1);
    EXPECT_EQ(Rec(Box).y1, 139);
    E.MoveSelected(10, -10);
    EXPECT_EQ(Rec(Box).x1, 10);
    EXPECT_EQ(Rec(Line).x2, 150);
    // Not kept whole, the box stops at the left edge and the rest goes on.
    E.KeepSelectionWhole = false;
    H.S.SetObjStyle(Line, TRSVStyle{TRSVStyleItem::rsvsSelectable, TRSVStyleItem::rsvsMoveable,
                                    TRSVStyleItem::rsvsVisible});
    E.MoveSelected(-20, 0);
    EXPECT_EQ(Lefts(), (std::array<int32_t, 2>{0, 130}));
}

// The grips under the pointer by the rules a vector view gives the editor: half-open squares,
// the corners of the box's diagonal yielding to its other grips, a segment's two ends and an
// angle's three points as point grips, and the object itself where the holder says a press
// moves it (here: anywhere on its box).
TEST_F(VectStackEdit, GripsUnderThePointerByTheRulesOfTheHolder) {
    using enum TRSGrip;
    const int32_t Small = H.S.AddNewObject(rskBOX, TRect(200, 40, 206, 46), 0, false);
    for (const int32_t h : {Box, Line, Angle, Small})
        H.S.AddSelObject(h);
    struct Case {
        TPoint At;
        bool HalfOpen, Yields;
        int32_t Handle;
        TRSGrip Grip;
        int32_t Point;
        bool Move;
    };
    const Case Cases[] = {
        // The box's top-left grip is the square [45, 55) x [35, 45) about (50, 40).
        {{45, 35}, true, true, Box, rsTopLeft, -1, false},
        {{55, 40}, true, true, Box, rsNone, -1, true},
        {{55, 40}, false, true, Box, rsTopLeft, -1, false},
        // The grips of a small box overlap: the diagonal's corners yield, or come first.
        {{203, 40}, true, true, Small, rsTopRight, -1, false},
        {{203, 40}, true, false, Small, rsTopLeft, -1, false},
        {{200, 40}, true, true, Small, rsLeftSide, -1, false},
        // A line drawn right to left: its ends are its grips, (x1, y1) first, standing for
        // the corners of its grip box; where a box grip would be the line is taken whole.
        {{300, 200}, true, true, Line, rsTopLeft, 0, false},
        {{202, 152}, true, true, Line, rsBottomRight, 1, false},
        {{250, 200}, true, true, Line, rsNone, -1, true},
        // An angle's points.
        {{460, 300}, true, true, Angle, rsNone, 0, false},
        {{401, 362}, true, true, Angle, rsNone, 2, false},
        {{10, 10}, true, true, -1, rsNone, -1, false},
    };
    for (const Case& c : Cases) {
        E.GripRules = TRSGripRules{c.HalfOpen, c.Yields};
        const TRSGripHit h = E.GripUnder(c.At.X, c.At.Y);
        const std::string At = std::to_string(c.At.X) + "," + std::to_string(c.At.Y);
        EXPECT_EQ(h.Index, c.Handle < 0 ? -1 : H.S.GetIndexFromObj(c.Handle)) << At;
        EXPECT_EQ(h.Grip, c.Grip) << At;
        EXPECT_EQ(h.Point, c.Point) << At;
        EXPECT_EQ(h.Move, c.Move) << At;
    }
    // The grips of an object that does not resize take it whole; one that does not move either
    // has nothing to take, and the next selected object under the point is found.
    E.GripRules = TRSGripRules{true, true};
    H.S.SetObjStyle(Small, TRSVStyle{TRSVStyleItem::rsvsSelectable, TRSVStyleItem::rsvsMoveable,
                                     TRSVStyleItem::rsvsVisible});
    TRSGripHit h = E.GripUnder(203, 40);
    EXPECT_TRUE(h.Move);
    EXPECT_EQ(h.Grip, rsNone);
    H.S.SetObjStyle(Small, TRSVStyle{TRSVStyleItem::rsvsSelectable, TRSVStyleItem::rsvsVisible});
    EXPECT_FALSE(E.GripUnder(203, 40).Found());
    const int32_t Over = H.S.AddNewObject(rskBOX, TRect(190, 30, 260, 90), 0, false);
    H.S.AddSelObject(Over);
    h = E.GripUnder(203, 40);
    EXPECT_EQ(h.Index, H.S.GetIndexFromObj(Over));
    EXPECT_TRUE(h.Move);
    // With the central grip an object is taken whole on the square about its centre alone, but
    // an angle, whose points are its own, where the holder says.
    E.CentralGrip = true;
    EXPECT_FALSE(E.GripUnder(55, 40).Found());
    h = E.GripUnder(96, 77); // the box's centre is (100, 80)
    EXPECT_EQ(h.Index, H.S.GetIndexFromObj(Box));
    EXPECT_TRUE(h.Move);
    EXPECT_EQ(E.CentralGripPlace(H.S.GetIndexFromObj(Line)), TPoint(250, 175));
    h = E.GripUnder(430, 330);
    EXPECT_EQ(h.Index, H.S.GetIndexFromObj(Angle));
    EXPECT_TRUE(h.Move);
    E.CentralGrip = false;
    // The places of the grips: a segment's two ends, a box's eight centres in grip order.
    EXPECT_EQ(E.GripPlaces(H.S.GetIndexFromObj(Line)), (std::vector<TPoint>{{300, 200}, {200, 150}}));
    const std::vector<TPoint> BoxPlaces = E.GripPlaces(H.S.GetIndexFromObj(Box));
    ASSERT_EQ(BoxPlaces.size(), 8u);
    EXPECT_EQ(BoxPlaces[0], TPoint(50, 40));
    EXPECT_EQ(BoxPlaces[2], TPoint(149, 119));
}

// A drag by GripUnder moves by the pointer's offset from the press, truncated at the zoom: an
// angle's point alone (a box selected with it keeps its corners), the same size grip of every
// selected object, one undo entry per drag; a drag that was cancelled leaves the next press free.
TEST_F(VectStackEdit, DragsByTheGripUnderThePointer) {
    E.DragsByGripUnder = true;
    E.GripRules = TRSGripRules{true, true};
    H.Modes.Move = H.Modes.Resize = true;
    H.S.AddSelObject(Box);
    H.S.AddSelObject(Angle);
    Drag(400, 360, 410, 350); // the angle's third point
    EXPECT_EQ(Rec(Angle).AnglePoints[2], TPoint(410, 350));
    EXPECT_EQ(Rec(Angle).AnglePoints[1], TPoint(400, 300));
    EXPECT_EQ(TRect(Rec(Box).x1, Rec(Box).y1, Rec(Box).x2, Rec(Box).y2), TRect(50, 40, 149, 119));
    EXPECT_EQ(H.Undos, 1);
    ASSERT_FALSE(H.Events.empty());
    EXPECT_EQ(H.Events.front(), TRSLayerEvent::rslBeginResizing);
    EXPECT_EQ(H.Events.back(), TRSLayerEvent::rslResized);
    EXPECT_FALSE(E.DragActive());
    // The box's right side with the line selected too: every selected object's right side
    // moves; the line's right side is its second end's x.
    H.S.UnSelAllObjects();
    H.S.AddSelObject(Box);
    H.S.AddSelObject(Line);
    Drag(149, 79, 160, 79);
    EXPECT_EQ(Rec(Box).x2, 160);
    EXPECT_EQ(Rec(Line).x2, 211);
    // A press on nothing starts nothing; a cancelled drag leaves the next press free.
    EXPECT_FALSE(E.Press(TMouseButton::mbLeft, {}, 10, 290));
    ASSERT_TRUE(E.Press(TMouseButton::mbLeft, {}, 60, 50));
    EXPECT_TRUE(E.GripDrag().Move);
    E.CancelDrag();
    EXPECT_FALSE(E.DragActive());
    EXPECT_TRUE(E.Press(TMouseButton::mbLeft, {}, 60, 50));
    E.Step({}, 65, 52);
    E.Release(TMouseButton::mbLeft, {}, 65, 52);
    EXPECT_EQ(Rec(Box).x1, 55);
    EXPECT_EQ(Rec(Line).y2, 152);
}

} // namespace rs::test::stack_edit_test
