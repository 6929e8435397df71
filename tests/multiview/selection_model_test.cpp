// The thumbnail view's entry selection as a part of its own, over a fake view: the step
// (replace, add, take off, keep one), ranges by index and by grid block, the batch, and how
// the indexes follow a removal or a move.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "rsmselection.h"

namespace rs {
namespace {

// Entries in a grid of Columns; Hidden ones are filtered out. Every notice is logged.
class TFakeSelHost final : public IRSMSelectionHost {
  public:
    int32_t Count = 12, Columns = 4;
    std::set<int32_t> Hidden;
    bool Frozen = false, Shown = true;
    std::vector<std::string> Log;
    int32_t Refreshes = 0, Changes = 0, EditorCloses = 0;

    int32_t EntryCount() override { return Count; }
    bool EntryHidden(int32_t idx) override { return Hidden.contains(idx); }
    int32_t EntryRow(int32_t idx) override { return idx / Columns; }
    int32_t EntryCol(int32_t idx) override { return idx % Columns; }
    int32_t EntryAtGridPos(int32_t Row, int32_t Col) override {
        return Col < Columns ? Row * Columns + Col : -1;
    }
    bool SelectionFrozen() override { return Frozen; }
    void BeforeSelectionStep() override { ++EditorCloses; }
    bool SelectionShown() override { return Shown; }
    void RepaintEntry(int32_t idx) override { Log.push_back("paint " + std::to_string(idx)); }
    void EntrySelected(int32_t idx) override { Log.push_back("select " + std::to_string(idx)); }
    void EntryDeselected(int32_t idx) override { Log.push_back("deselect " + std::to_string(idx)); }
    void CurrentLeaving(bool Deselecting) override { Log.push_back(Deselecting ? "release all" : "release"); }
    void CurrentUnselected(int32_t idx) override { Log.push_back("drop " + std::to_string(idx)); }
    void CurrentChanged() override { Log.push_back("current"); }
    void SelectionRefresh(bool) override { ++Refreshes; }
    void SelectionChanged() override { ++Changes; }
};

struct SelectionModel : ::testing::Test {
    TFakeSelHost Host;
    TRSMSelection Sel{Host};
    void SetUp() override { Sel.EnableMultiSelect = true; }
    // A sequence of steps, MultiSelecting as given.
    void Steps(std::initializer_list<int32_t> Indexes, bool Multi) {
        Sel.MultiSelecting = Multi;
        for (const int32_t i : Indexes)
            Sel.Step(i, false);
        Sel.MultiSelecting = false;
    }
};

TEST_F(SelectionModel, AStepReplacesAddsOrTakesOff) {
    struct Case {
        const char* Name;
        std::vector<int32_t> Multi; // steps while MultiSelecting, after a plain step on 2
        bool Inclusive, LeaveOne;
        std::vector<int32_t> List; // sorted
        int32_t Current;
    };
    const Case cases[] = {
        {"replace", {}, false, false, {2}, 2},
        {"extend", {5, 7}, false, false, {2, 5, 7}, 7},
        {"toggle off the current", {5, 5}, false, false, {2}, -1},
        {"toggle off another", {5, 2}, false, false, {5}, -1},
        {"inclusive keeps it, current again", {5, 2}, true, false, {2, 5}, 2},
        {"the last one stays", {2}, false, true, {2}, 2},
        {"hidden and outside are ignored", {3, 40, -1}, false, false, {2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeSelHost host;
        host.Hidden = {3};
        TRSMSelection sel{host};
        sel.EnableMultiSelect = true;
        sel.Inclusive = c.Inclusive;
        if (c.LeaveOne)
            sel.Options.Include(TRSMultiSelectionOption::rsmoLeaveOneSelected);
        sel.Step(9, false);
        sel.Step(2, false); // replaces 9
        sel.MultiSelecting = true;
        for (const int32_t i : c.Multi)
            sel.Step(i, false);
        EXPECT_EQ(sel.List(), c.List);
        EXPECT_EQ(sel.Current(), c.Current);
        EXPECT_FALSE(sel.IsSelected(9));
    }
}

TEST_F(SelectionModel, TheStepTellsTheViewInOrder) {
    Sel.Step(1, true);
    Host.Log.clear();
    Sel.Step(4, true); // replaces: the old one deselected and repainted, the new one selected
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"deselect 1", "paint 1", "paint 4", "release", "current",
                                                  "select 4"}));
    Host.Log.clear();
    Host.Shown = false; // cells without a visible selection are not repainted
    Sel.MultiSelecting = true;
    Sel.Step(4, true);
    EXPECT_EQ(Host.Log, (std::vector<std::string>{"deselect 4"}));
    EXPECT_TRUE(Sel.Changed());
    // Frozen (playback): nothing happens, not even the editor closing.
    Host.Frozen = true;
    const int32_t closes = Host.EditorCloses;
    Sel.Step(6, true);
    EXPECT_FALSE(Sel.Changed());
    EXPECT_EQ(Sel.Count(), 0);
    EXPECT_EQ(Host.EditorCloses, closes);
}

TEST_F(SelectionModel, SelectUnselectAndToggleRefreshAndTell) {
    Sel.Select(3);
    Sel.Select(8);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{3, 8}));
    EXPECT_EQ(Sel.Current(), 8);
    Sel.Toggle(8);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{3}));
    EXPECT_EQ(Sel.Current(), -1);
    EXPECT_EQ(Host.Log.back(), "deselect 8");
    EXPECT_NE(std::find(Host.Log.begin(), Host.Log.end(), "drop 8"), Host.Log.end());
    Sel.Toggle(5);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{3, 5}));
    EXPECT_GE(Host.Changes, 4);
    EXPECT_GE(Host.Refreshes, 4);
    // Without multi-select the current image alone counts.
    Sel.EnableMultiSelect = false;
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{5}));
    EXPECT_EQ(Sel.Item(1), -1);
}

TEST_F(SelectionModel, ARangeByIndexOrByGridBlockSkipsHiddenEntries) {
    Host.Hidden = {6};
    Sel.Step(5, false); // row 1, col 1
    Sel.MultiSelecting = true;
    Sel.AddRangeTo(10); // row 2, col 2
    Sel.Step(10, false);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{5, 7, 8, 9, 10}));
    Sel.Deselect();
    Sel.Options.Include(TRSMultiSelectionOption::rsmoRegionOnShift);
    Sel.MultiSelecting = false;
    Sel.Step(5, false);
    Sel.MultiSelecting = true;
    Sel.AddRangeTo(10);
    Sel.Step(10, false);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{5, 9, 10})) << "the block of rows 1-2 and columns 1-2";
    // The keys' run: the list anew, each image of the run made current in turn; the anchor
    // follows.
    Sel.SelectRun(4, 2);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_EQ(Sel.Current(), 4);
    EXPECT_EQ(Sel.Anchor, 4);
}

TEST_F(SelectionModel, ABatchListsAndMakesTheLastCurrentAtItsEnd) {
    Sel.Step(0, false);
    Sel.BeginBatch();
    EXPECT_EQ(Sel.Count(), 0);
    Sel.Select(7);
    Sel.Select(2);
    EXPECT_EQ(Sel.Current(), -1) << "nothing current within a batch";
    Sel.EndBatch();
    EXPECT_EQ(Sel.Current(), 2);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{2, 7}));
    EXPECT_FALSE(Sel.MultiSelecting);
    // The list is kept in selection order until read sorted, unless the option says so.
    Sel.Options.Include(TRSMultiSelectionOption::rsmoDontSortMultiSelection);
    Steps({9, 1}, true);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{2, 7, 9, 1}));
    // Select-all: every shown image, the last one current.
    Host.Hidden = {11, 4};
    Sel.SelectAll();
    EXPECT_EQ(Sel.Count(), 10);
    EXPECT_EQ(Sel.Current(), 10);
    EXPECT_FALSE(Sel.IsSelected(4));
}

TEST_F(SelectionModel, IndexesFollowARemovalOrAMove) {
    Steps({2, 5, 9}, true);
    Sel.Anchor = 9;
    Sel.Removed(5); // a selected entry goes: it leaves, the later ones move down
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{2, 8}));
    EXPECT_EQ(Sel.Current(), 8);
    EXPECT_EQ(Sel.Anchor, 8);
    Sel.Removed(0);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{1, 7}));
    Sel.Removed(7); // the current one goes
    EXPECT_EQ(Sel.Current(), -1);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{1}));
    // MoveImage(1, 4) over 12 entries: entry 1 lands on 4, the entries between move up.
    Sel.Deselect();
    Steps({1, 3, 6}, true);
    EXPECT_EQ(Sel.MovedList(1, 4, 12), (std::vector<int32_t>{4, 2, 6}));
    Sel.DropFrom(3);
    EXPECT_EQ(Sel.List(), (std::vector<int32_t>{1}));
    Sel.EnableMultiSelect = false;
    EXPECT_TRUE(Sel.MovedList(1, 4, 12).empty());
}

} // namespace
} // namespace rs
