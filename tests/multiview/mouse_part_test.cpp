// The thumbnail view's mouse as a part of its own, over a fake view of 100 x 100 cells in four
// columns: a press, a drag and a release selecting by rubber band or over a run (scrolling
// past the bottom edge), the press on a selection kept for dragging, the renaming armed by a
// second click and the double click.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "quiet_selection_host.h"
#include "rsmmouse.h"
#include "rsmselection.h"

namespace rs {
namespace {

constexpr int32_t kCellSide = 100, kGridColumns = 4;

struct TFakeView final : public TQuietSelectionHost, public IRSMMouseHost {
    int32_t Count = 40;
    TPoint Origin{0, 0}, Client{400, 300};
    std::vector<std::string> Log;
    std::vector<int32_t> Timers;
    TRSMDragScrollAxes Axes;

    // ---- IRSMSelectionHost ----
    int32_t EntryCount() override { return Count; }
    int32_t EntryRow(int32_t idx) override { return idx / kGridColumns; }
    int32_t EntryCol(int32_t idx) override { return idx % kGridColumns; }
    int32_t EntryAtGridPos(int32_t Row, int32_t Col) override { return Row * kGridColumns + Col; }
    bool SelectionShown() override { return true; }

    // ---- IRSMMouseHost ----
    TPoint ScrollOrigin() override { return Origin; }
    void ScrollTo(int32_t X, int32_t Y) override { Origin = TPoint{X, Y}; }
    TPoint ClientExtent() override { return Client; }
    TPoint ScrolledExtent() override {
        return TPoint{kGridColumns * kCellSide, (Count + kGridColumns - 1) / kGridColumns * kCellSide};
    }
    int32_t ImageAt(int32_t X, int32_t Y, bool ViewRelative, bool) override {
        const int32_t x = X + (ViewRelative ? Origin.X : 0), y = Y + (ViewRelative ? Origin.Y : 0);
        if (x < 0 || y < 0 || x >= kGridColumns * kCellSide)
            return -1;
        const int32_t idx = y / kCellSide * kGridColumns + x / kCellSide;
        return idx < Count ? idx : -1;
    }
    int32_t ImageAtNotify(int32_t X, int32_t Y, bool CheckBounds) override {
        return ImageAt(X, Y, true, CheckBounds);
    }
    TPoint CellSize() override { return TPoint{kCellSide, kCellSide}; }
    bool CellPlace(int32_t idx, TPoint& Pos) override {
        Pos = TPoint{idx % kGridColumns * kCellSide, idx / kGridColumns * kCellSide};
        return true;
    }
    bool AllowSelect(int32_t) override { return true; }
    bool ControlAt(int32_t, int32_t) override { return false; }
    bool ClickControl(int32_t, int32_t) override { return false; }
    bool ReadOnly() override { return false; }
    void Scrolled() override { Log.push_back("scrolled"); }
    void ContinueLater() override { Log.push_back("continue"); }
    void RepaintClient() override {}
    void RepaintRect(const TRect&) override { Log.push_back("band"); }
    void ClickSelected() override {}
    void BandSelected() override { Log.push_back("band selected"); }
    void ArmRename(int32_t idx, int32_t, int32_t) override { Log.push_back("rename " + std::to_string(idx)); }
    void DisarmRename() override { Log.push_back("no rename"); }
    void SetDragScrollTimer(int32_t IntervalMs) override { Timers.push_back(IntervalMs); }
    TRSMDragScrollAxes DragScrollAxes() override { return Axes; }
};

struct MouseFixture {
    TFakeView View;
    TRSMSelection Sel{View};
    TRSMMouse Mouse{View, Sel};
    MouseFixture() { Sel.EnableMultiSelect = true; }

    // The view's handlers, as the thumbnail view calls the part.
    void Down(TPoint P, TShiftState Keys = {}) {
        TMouseButton button = TMouseButton::mbLeft;
        if (!Mouse.Begin(Keys))
            return;
        Mouse.Record(button, Keys, P.X, P.Y);
        Mouse.SelectOnPress(button, Keys, P.X, P.Y);
    }
    void Move(TPoint P) {
        const TShiftState held{TShiftStateItem::ssLeft};
        Mouse.Moved(held, P.X, P.Y);
        if (Mouse.Dragging(held))
            Mouse.Drag(held, P.X, P.Y);
    }
    void Up(TPoint P) {
        const TShiftState held{TShiftStateItem::ssLeft};
        Mouse.End(held);
        if (Mouse.Release())
            Mouse.Click(TMouseButton::mbLeft, held, P.X, P.Y);
    }
};

bool Logged(const TFakeView& V, const std::string& What) {
    return std::find(V.Log.begin(), V.Log.end(), What) != V.Log.end();
}

TEST(MViewMousePart, PressDragReleaseSelectsByRubberBand) {
    MouseFixture f;
    f.Sel.Options.Include(TRSMultiSelectionOption::rsmoRegion);
    f.Down({50, 50});
    EXPECT_EQ(f.Sel.List(), (std::vector<int32_t>{0})) << "the press selects the image under it";
    f.Move({250, 150});
    // Every cell the band from (50, 50) to (250, 150) meets: columns 0-2 of rows 0-1.
    EXPECT_EQ(f.Sel.List(), (std::vector<int32_t>{0, 1, 2, 4, 5, 6}));
    EXPECT_TRUE(f.Mouse.Press.DrawMouseSelection);
    EXPECT_EQ(f.Mouse.Press.DrawMouseSelectionRect, (TRect{50, 50, 250, 150}));
    EXPECT_TRUE(Logged(f.View, "band selected"));
    // Back over fewer cells: the band selects anew.
    f.Move({120, 60});
    EXPECT_EQ(f.Sel.List(), (std::vector<int32_t>{0, 1}));
    f.View.Log.clear();
    f.Up({120, 60});
    EXPECT_FALSE(f.Mouse.Press.DrawMouseSelection);
    EXPECT_TRUE(Logged(f.View, "band")) << "the band's place is repainted without it";
    EXPECT_EQ(f.Sel.List(), (std::vector<int32_t>{0, 1})) << "the release keeps what the drag selected";
    EXPECT_FALSE(f.Mouse.Release()) << "no press left";
}

TEST(MViewMousePart, ADragOverARunScrollsPastTheBottomEdge) {
    MouseFixture f;
    f.Down({150, 50}); // image 1
    f.Move({150, 310});
    // From the pressed image to the one under the pointer (image 13 before scrolling).
    EXPECT_EQ(f.Sel.Count(), 13);
    EXPECT_EQ(f.Sel.Item(0), 1);
    EXPECT_EQ(f.Sel.Current(), 13);
    EXPECT_EQ(f.View.Origin, (TPoint{0, 10})) << "10 pixels at least past the edge";
    EXPECT_TRUE(Logged(f.View, "continue")) << "the drag runs again while the pointer rests";
    // Without an edge to pass nothing scrolls.
    f.View.Log.clear();
    f.Move({150, 150});
    EXPECT_FALSE(Logged(f.View, "continue"));
    // mmiScroll instead: the view follows the pointer and the band is not drawn.
    MouseFixture s;
    s.Mouse.MouseInteract = TRSMMouseInteract{TRSMMouseInteractItem::mmiScroll};
    s.Down({150, 150});
    s.Move({120, 100});
    EXPECT_EQ(s.View.Origin, (TPoint{30, 50}));
    EXPECT_FALSE(s.Mouse.Press.DrawMouseSelection);
    EXPECT_EQ(s.Sel.Count(), 0);
}

TEST(MViewMousePart, APressOnTheSelectionKeepsItForDraggingUntilTheRelease) {
    MouseFixture f;
    f.Sel.Options.Include(TRSMultiSelectionOption::rsmoOptimizeForDragging);
    f.Sel.MultiSelecting = true;
    f.Sel.Step(2, false);
    f.Sel.Step(5, false);
    f.Sel.MultiSelecting = false;
    f.Down({250, 50}); // image 2, selected
    EXPECT_EQ(f.Sel.List(), (std::vector<int32_t>{2, 5}));
    f.Up({250, 50});
    EXPECT_EQ(f.Sel.List(), (std::vector<int32_t>{2})) << "a click without a drag selects it alone";
    EXPECT_FALSE(Logged(f.View, "rename 2"));
    // The second click on the only current image arms its renaming; a double click disarms it
    // and its second press is no press.
    f.Down({250, 50});
    f.Up({250, 50});
    EXPECT_TRUE(Logged(f.View, "rename 2"));
    f.Mouse.DoubleClick();
    EXPECT_TRUE(Logged(f.View, "no rename"));
    f.Down({50, 50});
    EXPECT_EQ(f.Sel.Current(), 2) << "the double click's second press selects nothing";
    f.Up({50, 50});
    f.Down({50, 50});
    EXPECT_EQ(f.Sel.Current(), 0);
}

TEST(MViewMousePart, AnEntriesDragScrollsNearAnEdgeFasterTheLongerItRests) {
    MouseFixture f;
    f.View.Axes = TRSMDragScrollAxes{.Vertical = true, .StepY = 100};
    f.Mouse.BeginEntriesDrag();
    ASSERT_FALSE(f.View.Timers.empty());
    EXPECT_EQ(f.View.Timers.back(), 250);
    for (int32_t i = 0; i < 4; ++i)
        f.Mouse.DragScrollTick({200, 290}); // within 30 pixels of the bottom
    EXPECT_EQ(f.View.Origin, (TPoint{0, 400}));
    EXPECT_EQ(f.Mouse.DragScrollInterval(), 250);
    f.Mouse.DragScrollTick({200, 290});
    EXPECT_EQ(f.Mouse.DragScrollInterval(), 188) << "three quarters after the fifth (187.5 rounded)";
    EXPECT_EQ(f.View.Timers.back(), 188);
    f.Mouse.DragScrollTick({200, 150}); // away from the edges: the slow pace again
    EXPECT_EQ(f.Mouse.DragScrollInterval(), 250);
    EXPECT_EQ(f.View.Timers.back(), 250);
    f.Mouse.DragScrollTick({200, 5});
    EXPECT_EQ(f.View.Origin.Y, 400);
    f.Mouse.DragScrollTick({200, 400}); // outside the client area: nothing
    EXPECT_EQ(f.View.Origin.Y, 400);
    f.Mouse.EndEntriesDrag();
    EXPECT_EQ(f.View.Timers.back(), 0);
    f.Mouse.DragScrollTick({200, 5});
    EXPECT_EQ(f.View.Origin.Y, 400) << "no drag, no scrolling";
}

} // namespace
} // namespace rs
