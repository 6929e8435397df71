// The stack editor over items that are not layers: plain boxes on a stack whose client
// coordinates are its own (zoom 100 %), driven by presses, moves and releases as a view
// forwards them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rsitemstack.h"
#include "rsstackeditor.h"

namespace rs {
namespace stack_editor_test {

// A box with a place, a size and a turn; nothing else.
class TBox final : public IRSEditItem {
  public:
    TBox(uint64_t Id, double X, double Y, double W, double H) : fId(Id), fX(X), fY(Y), fW(W), fH(H) {}
    bool Selected = false, Locked = false;
    int32_t Border = 0;

    uint64_t StackIdentity() const override { return fId; }
    bool StackSelected() const override { return Selected; }
    // Both stream calls do nothing, so a box's place, size and turn are not carried through a
    // stream record.
    void WriteStackRecord(TStream&, bool) override {}
    void ReadStackRecord(TStream&) override {}

    double ItemLeftD() const override { return fX; }
    double ItemTopD() const override { return fY; }
    double ItemWidthD() const override { return fW; }
    double ItemHeightD() const override { return fH; }
    // The whole-number getters cut the fraction off towards zero, so 50.9 reads as 50 and -0.5 as
    // 0; on whole numbers both sets of getters agree.
    int32_t ItemLeft() const override { return static_cast<int32_t>(fX); }
    int32_t ItemTop() const override { return static_cast<int32_t>(fY); }
    int32_t ItemWidth() const override { return static_cast<int32_t>(fW); }
    int32_t ItemHeight() const override { return static_cast<int32_t>(fH); }
    void ItemSetBounds(int32_t X, int32_t Y, int32_t W, int32_t H) override { ItemSetBoundsD(X, Y, W, H); }
    // Stores what it is given without looking at the minimum size or the lock. A limit that a test
    // sees hold is therefore the editor's doing, not the box's.
    void ItemSetBoundsD(double X, double Y, double W, double H) override {
        fX = X;
        fY = Y;
        fW = W;
        fH = H;
    }
    int32_t ItemMinWidth() const override { return 4; }
    int32_t ItemMinHeight() const override { return 4; }
    bool ItemAspectLocked() const override { return false; }
    double ItemPreferredAspect() override { return 0; }
    void ItemRecordAspect() override {}
    bool ItemResizesAsSegment() const override { return false; }
    bool ItemScaled() const override { return true; }
    bool ItemLocked() const override { return Locked; }
    bool ItemVisible() const override { return true; }
    bool ItemEditsPoints() override { return false; }
    bool ItemRotatable() override { return true; }
    double ItemRotation() const override { return fTurn; }
    double ItemUIRotation(bool) override { return fTurn; }
    void ItemChangeUIRotation(double Change, bool) override { fTurn += Change; }
    void ItemKeepUnrotatedSize() override {}
    bool ItemCentreMovable() override { return false; }
    // Fractions of the box: the one at (50, 40) of 100 x 80 has its centre at 50 + 0.5 * 100 = 100
    // and 40 + 0.5 * 80 = 80, the point the rotation test turns about.
    double ItemCentreX() const override { return 0.5; }
    double ItemCentreY() const override { return 0.5; }
    void ItemSetCentre(double, double) override {}
    int32_t ItemOriginalWidth() const override { return ItemWidth(); }
    int32_t ItemOriginalHeight() const override { return ItemHeight(); }
    bool ItemDrawnTurned() override { return false; }
    bool ItemTurnedCorners(std::array<TPoint, 4>&) override { return false; }
    TRect ItemClientBox() override {
        return TRect{ItemLeft(), ItemTop(), ItemLeft() + ItemWidth(), ItemTop() + ItemHeight()};
    }
    // Left and top edges count as inside, right and bottom ones do not: with no tolerance a box
    // from 50 to 150 is hit at 50 and 149 but not at 150. The tolerance widens all four sides, and
    // the turn plays no part.
    bool ItemHitAt(int32_t X, int32_t Y, int32_t Tolerance) override {
        const TRect b = ItemClientBox();
        return X >= b.Left - Tolerance && X < b.Right + Tolerance && Y >= b.Top - Tolerance &&
               Y < b.Bottom + Tolerance;
    }
    int32_t ItemXScr2Bmp(int32_t X) override { return X - ItemLeft(); }
    int32_t ItemYScr2Bmp(int32_t Y) override { return Y - ItemTop(); }
    int32_t ItemXBmp2Scr(int32_t X) override { return X + ItemLeft(); }
    int32_t ItemYBmp2Scr(int32_t Y) override { return Y + ItemTop(); }
    int32_t ItemBorderWidth() const override { return Border; }

  private:
    uint64_t fId;
    double fX, fY, fW, fH, fTurn = 0;
};

// A holder of boxes that keeps what the editor asked of it.
class THost final : public IRSStackEditorHost {
  public:
    TRSItemStack<TBox> Boxes;
    TRSLayerOptions Options;
    TRSStackEditModes Modes;
    std::vector<std::string> UndoEntries;
    std::vector<TRSLayerEvent> Events;
    int32_t Repaints = 0;

    int32_t EditItemCount() const override { return Boxes.Count(); }
    IRSEditItem* EditItem(int32_t Index) override { return Boxes.Item(Index); }
    int32_t EditCurrentIndex() const override { return Boxes.CurrentIndex(); }
    int32_t EditXScr2Bmp(int32_t X) override { return X; }
    int32_t EditYScr2Bmp(int32_t Y) override { return Y; }
    int32_t EditXBmp2Scr(int32_t X) override { return X; }
    int32_t EditYBmp2Scr(int32_t Y) override { return Y; }
    double EditZoom() const override { return 100; }
    TRSLayerOptions EditOptions() const override { return Options; }
    TRSStackEditModes EditModes() const override { return Modes; }
    // Searches from the top down, so of overlapping boxes the upper one wins. The loop ends at 1:
    // the bottom item is not found, and a press over it alone gives -1.
    int32_t EditFindItemAt(int32_t X, int32_t Y) override {
        for (int32_t i = Boxes.Count() - 1; i >= 1; --i)
            if (Boxes.Item(i)->ItemHitAt(X, Y, 0))
                return i;
        return -1;
    }
    // Without Add the other boxes lose their selection first. Index must name an existing item,
    // since the box is used unchecked; it comes by reference, and this host leaves it as it was.
    void EditSelect(int32_t& Index, bool Add) override {
        if (!Add)
            for (auto& b : Boxes)
                b->Selected = false;
        Boxes.Item(Index)->Selected = true;
        Boxes.SetCurrentIndex(Index);
    }
    void EditDeselectAll() override {
        for (auto& b : Boxes)
            b->Selected = false;
    }
    void EditSetCurrent(int32_t Index, bool) override { Boxes.SetCurrentIndex(Index); }
    void EditFixRotations() override {}
    int32_t EditCopyAbove(int32_t Index) override { return Index; }
    void EditSaveUndo(TMsgLanguageWords, TRSUndoSource, int32_t Operation) override {
        UndoEntries.push_back(std::to_string(Operation));
    }
    void EditNotify(int32_t, TRSLayerEvent Event) override { Events.push_back(Event); }
    // The four numbers come by reference and are left alone, so what the editor worked out stands
    // as it is.
    void EditMoveSize(int32_t, TRSLayerEvent, int32_t&, int32_t&, int32_t&, int32_t&) override {}
    void EditShowHint(int32_t, const std::string&, const std::string&) override {}
    void EditMovingCursor() override {}
    void EditRestoreCursor() override {}
    void EditAutoScroll() override {}
    void EditSettle() override {}
    void EditResizeStep() override {}
    void EditStepDone(int32_t) override { ++Repaints; }
    void EditDragDone(TRSStackDrag) override { ++Repaints; }
    void EditRepaint() override { ++Repaints; }
};

// A bottom box of 400 x 300 and two boxes on it.
struct StackEditor : ::testing::Test {
    // H has to stand before E: members are built in this order, and E takes H in its initialiser.
    THost H;
    TRSStackEditor E{H};
    void SetUp() override {
        // Stack positions start at 0 while the identities start at 1, so Box(1) is the box with
        // identity 2.
        H.Boxes.Add(std::make_unique<TBox>(1, 0, 0, 400, 300));
        H.Boxes.Add(std::make_unique<TBox>(2, 50, 40, 100, 80));
        H.Boxes.Add(std::make_unique<TBox>(3, 200, 150, 60, 60));
        H.Boxes.SetCurrentIndex(0);
    }
    TBox& Box(int32_t I) { return *H.Boxes.Item(I); }
    // Sends a press, a step at the halfway point, a step at the end and the release. For (60, 50)
    // to (90, 20) the halfway step is (75, 35). The two steps matter: code that added the distance
    // from the press at each step would move 15 + 30 = 45 to the right instead of 30.
    void Drag(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, TShiftState Shift = {}) {
        E.Press(TMouseButton::mbLeft, Shift, X0, Y0);
        E.Step(Shift, (X0 + X1) / 2, (Y0 + Y1) / 2);
        E.Step(Shift, X1, Y1);
        E.Release(TMouseButton::mbLeft, Shift, X1, Y1);
    }
};

TEST_F(StackEditor, AMoveDragMovesTheBoxUnderThePressWithOneUndoEntry) {
    H.Modes.Move = true;
    // The press lies in box 1 (50 to 150, 40 to 120), which was not selected before. The pointer
    // goes 30 right and 30 up, so 50 becomes 80 and 40 becomes 10.
    Drag(60, 50, 90, 20);
    EXPECT_EQ(Box(1).ItemLeft(), 80);
    EXPECT_EQ(Box(1).ItemTop(), 10);
    EXPECT_EQ(Box(2).ItemLeft(), 200); // not selected, not moved
    EXPECT_EQ(H.UndoEntries, std::vector<std::string>{std::to_string(TRSStackEditor::kMoveOp)});
    ASSERT_FALSE(H.Events.empty());
    EXPECT_EQ(H.Events.front(), TRSLayerEvent::rslBeginMoving);
    EXPECT_EQ(H.Events.back(), TRSLayerEvent::rslMoved);
    EXPECT_FALSE(E.DragActive());
    EXPECT_EQ(E.HintText(), "X:80  Y:10");

    // A click moves nothing and records nothing.
    H.UndoEntries.clear();
    // Box 2 covers 200 to 260 and 150 to 210, so the press does hit it; it is the missing distance
    // that leaves it in place.
    Drag(220, 160, 220, 160);
    EXPECT_EQ(Box(2).ItemLeft(), 200);
    EXPECT_TRUE(H.UndoEntries.empty());
    // A locked box is not moved.
    Box(2).Locked = true;
    Drag(220, 160, 260, 160);
    EXPECT_EQ(Box(2).ItemLeft(), 200);
}

TEST_F(StackEditor, KeepInsideStopsAMovedBoxAtTheBottomItemsEdgeOnItsWayOnly) {
    H.Modes.Move = true;
    H.Options.Include(TRSLayerOption::loPreventOutOfBounds);
    Drag(60, 50, 0, 50); // 60 to the left from x 50: stops at 0
    EXPECT_EQ(Box(1).ItemLeft(), 0);
    // The box now reaches from -30 to 70, so a press at -20 still hits it. Ten to the right leaves
    // it at -20, still outside: the option does not pull it in to 0.
    Box(1).ItemSetBounds(-30, 40, 100, 80); // partly outside already
    Drag(-20, 50, -10, 50);                 // moving right keeps it where it goes
    EXPECT_EQ(Box(1).ItemLeft(), -20);
}

TEST_F(StackEditor, TheBottomRightGripResizesAndTheMinimumSizeHolds) {
    H.Modes.Resize = true;
    int32_t idx = 1;
    H.EditSelect(idx, false);
    std::array<TRect, 10> r;
    // The box's corner is at 50 + 100 = 150 and 40 + 80 = 120, and the grip reaches 5 to each side
    // of that point.
    E.GripRects(1, r);
    // The corner grip lies on the box's bottom-right corner, GripStyle.Size each way.
    EXPECT_EQ(r[2], (TRect{145, 115, 155, 125}));
    bool hit = false;
    EXPECT_EQ(E.GripAt(1, 150, 120, hit), TRSGrip::rsBottomRight);
    EXPECT_TRUE(hit);
    Drag(150, 120, 170, 130);
    EXPECT_EQ(Box(1).ItemWidth(), 120);
    EXPECT_EQ(Box(1).ItemHeight(), 90);
    EXPECT_EQ(Box(1).ItemLeft(), 50); // the opposite corner stays
    EXPECT_EQ(H.UndoEntries.size(), 1u);
    // Dragged past the opposite corner: the box keeps its minimum size.
    Drag(170, 130, 0, 0);
    // The corner lay at (170, 130), where this drag starts. The halfway step to (85, 65) still
    // leaves 35 x 25; the end would give -50 x -40, so the minimum of 4 takes over on both axes.
    EXPECT_EQ(Box(1).ItemWidth(), 4);
    EXPECT_EQ(Box(1).ItemHeight(), 4);
}

TEST_F(StackEditor, WithSnappingAMoveDragLandsOnTheGrid) {
    H.Modes.Move = true;
    H.Options.Include(TRSLayerOption::loSnapToPos);
    E.SnapDistance = 10;
    Drag(60, 50, 77, 50); // the pointer snaps to 80: 20 to the right
    EXPECT_EQ(Box(1).ItemLeft(), 70);
    EXPECT_EQ(Box(1).ItemTop(), 40);
}

TEST_F(StackEditor, ARotationDragTurnsTheSelectedBoxesAndSnapsWithShift) {
    H.Modes.Rotate = true;
    H.Options.Include(TRSLayerOption::loShowRotationGrip);
    int32_t idx = 1;
    H.EditSelect(idx, false);
    std::array<TRect, 10> r;
    E.GripRects(1, r);
    ASSERT_FALSE(StackGripRectEmpty(r[9]));
    const TPoint h = StackGripMidpoint(TPoint{r[9].Left, r[9].Top}, TPoint{r[9].Right, r[9].Bottom});
    // The handle points along the box's turn less a quarter; dragged to the right of the
    // centre (100, 80) the box turns a quarter, and with Shift it snaps to the step.
    ASSERT_TRUE(E.Press(TMouseButton::mbLeft, {}, h.X, h.Y));
    EXPECT_EQ(E.RotatingItem(), 1);
    // The pointer is 100 to the right of the centre and 1 below it, about 0.57 degrees off the
    // horizontal. Hence the tolerance of 1.5 here; with Shift the same point has to give 90 almost
    // exactly.
    E.Step({}, 200, 81);
    EXPECT_NEAR(Box(1).ItemRotation(), 90, 1.5);
    E.Step(TShiftState{TShiftStateItem::ssShift}, 200, 81);
    EXPECT_NEAR(Box(1).ItemRotation(), 90, 1e-9);
    E.Release(TMouseButton::mbLeft, {}, 200, 81);
    EXPECT_EQ(E.RotatingItem(), -1);
    EXPECT_EQ(H.UndoEntries, std::vector<std::string>{std::to_string(TRSStackEditor::kRotateOp)});
    EXPECT_DOUBLE_EQ(Box(2).ItemRotation(), 0);
}

} // namespace stack_editor_test
} // namespace rs
