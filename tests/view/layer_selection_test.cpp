// Layer selection in the image view: stepping to the previous or next layer with wrap-around,
// deselecting a layer with its group and mask, selection by rectangle (touching is not
// overlapping), counting, the layer under a point with its hint and link; aligning and sizing
// the selected layers (every alignment against worked figures), grouping, and undo entries
// recorded only when something changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "offscreen_view.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxlayers.h"

namespace rs {
namespace layer_selection_test {

using enum TRSAlignLayers;

std::unique_ptr<TRastrumView> ViewWithBoxes(const std::vector<TRect>& Boxes, int32_t W = 100,
                                            int32_t H = 80) {
    return test::ViewWithLayerBoxes(Boxes, W, H);
}

std::vector<int32_t> SelectedFlags(TRastrumView& V) {
    std::vector<int32_t> s;
    for (int32_t i = 0; i < V.LayersCount(); ++i)
        if (V.GetLayer(i)->Selected())
            s.push_back(i);
    return s;
}

const std::vector<TRect> kFour{{10, 10, 30, 30}, {40, 10, 60, 30}, {10, 40, 30, 60}};

TEST(LayerSelection, PreviousAndNextWrapOverVisibleSelectableLayers) {
    struct TCase {
        const char* Name;
        int32_t Current, Ask;
        int32_t Hidden, Unselectable; // -1: none
        int32_t Expect;
    } cases[] = {
        {"next on the top layer wraps to layer 0", 3, -9998, -1, -1, 0},
        {"previous on layer 0 wraps to the top", 0, -9997, -1, -1, 3},
        {"next skips a hidden layer", 1, -9998, 2, -1, 3},
        {"previous skips an unselectable layer", 3, -9997, -1, 2, 1},
        {"next from the top skips a hidden layer 0", 3, -9998, 0, -1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = ViewWithBoxes(kFour);
        v->SetLayersCurrent(c.Current);
        if (c.Hidden >= 0)
            v->GetLayer(c.Hidden)->SetVisible(false);
        if (c.Unselectable >= 0)
            v->GetLayer(c.Unselectable)->SetSelectable(false);
        int32_t idx = c.Ask;
        v->LayersSelectEx(idx, false);
        EXPECT_EQ(idx, c.Expect);
        EXPECT_EQ(v->LayersCurrent(), c.Expect);
        EXPECT_EQ(SelectedFlags(*v), std::vector<int32_t>{c.Expect});
    }
    // No visible selectable layer at all: nothing is acted on.
    auto v = ViewWithBoxes({});
    v->GetLayer(0)->SetVisible(false);
    int32_t idx = -9998;
    v->LayersSelectEx(idx, false);
    EXPECT_EQ(idx, -1);
}

TEST(LayerSelection, SelectExRaisesForAnIndexOutsideTheList) {
    auto v = ViewWithBoxes(kFour);
    int32_t idx = 9;
    try {
        v->LayersSelectEx(idx, false);
        FAIL() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Invalid layer index: 9");
    }
    idx = -5; // other negative values do nothing
    v->LayersSelectEx(idx, false);
    EXPECT_EQ(idx, -5);
}

TEST(LayerSelection, AddingAndDeselectingWithGroupsAndMasks) {
    auto v = ViewWithBoxes({{10, 10, 30, 30}, {10, 10, 30, 30}, {40, 10, 60, 30}, {10, 40, 30, 60}});
    TRSLayerOptions o = v->LayerOptions();
    o.Include(TRSLayerOption::loAutoSelectMask);
    v->SetLayerOptions(o);
    v->GetLayer(2)->SetIsMask(true); // masks layer 1
    v->GetLayer(3)->SetRS_GroupIndexEx(5);
    v->GetLayer(4)->SetRS_GroupIndexEx(5);
    std::vector<std::pair<int32_t, TRSLayerEvent>> notes;
    v->OnLayerNotify = [&](TObject*, int32_t L, TRSLayerEvent E) { notes.emplace_back(L, E); };
    int changes = 0;
    v->OnLayerSelectionChange = [&](TObject*) { ++changes; };

    int32_t idx = 3;
    v->LayersSelectEx(idx, false); // the group comes along
    EXPECT_EQ(idx, 3);
    EXPECT_EQ(SelectedFlags(*v), (std::vector<int32_t>{3, 4}));
    idx = 1;
    v->LayersSelectEx(idx, true); // added: the others stay
    EXPECT_EQ(SelectedFlags(*v), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(v->LayersCurrent(), 1);
    // Clicking an already selected layer without adding keeps the others selected.
    idx = 4;
    v->LayersSelectEx(idx, false);
    EXPECT_EQ(SelectedFlags(*v), (std::vector<int32_t>{1, 3, 4}));
    EXPECT_EQ(v->LayersCurrent(), 4);

    // Adding a selected layer deselects it and its group; Idx comes back -1.
    notes.clear();
    changes = 0;
    idx = 4;
    v->LayersSelectEx(idx, true);
    EXPECT_EQ(idx, -1);
    EXPECT_EQ(SelectedFlags(*v), (std::vector<int32_t>{1}));
    EXPECT_NE(std::find(notes.begin(), notes.end(), std::make_pair(3, TRSLayerEvent::rslDeselected)),
              notes.end());
    EXPECT_GE(changes, 1);

    // The mask follows its owner both ways.
    v->GetLayer(2)->SetRS_SelectedEx(true);
    idx = 1;
    v->LayersSelectEx(idx, true);
    EXPECT_EQ(idx, -1);
    EXPECT_TRUE(SelectedFlags(*v).empty());

    // Shift held logically: a plain select adds.
    v->SetShiftKeyLock(TRSShiftLock{TRSShiftLockItem::rsssShift_AddLyrSel});
    idx = 1;
    v->LayersSelectEx(idx, false);
    idx = 3;
    v->LayersSelectEx(idx, false);
    EXPECT_EQ(SelectedFlags(*v), (std::vector<int32_t>{1, 3, 4}));
}

TEST(LayerSelection, SelectAllDeselectAllAndCount) {
    auto v = ViewWithBoxes(kFour);
    v->GetLayer(2)->SetLocked(true);
    v->GetLayer(0)->SetRS_SelectedEx(true);
    int changes = 0;
    v->OnLayerSelectionChange = [&](TObject*) { ++changes; };
    v->LayersSelectAll(false);
    EXPECT_EQ(SelectedFlags(*v), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(v->LayersSelCount(false), 2);
    v->LayersSelectAll(true);
    EXPECT_EQ(SelectedFlags(*v), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(v->LayersCurrent(), 0); // the current layer does not change
    v->GetLayer(0)->SetRS_SelectedEx(true);
    EXPECT_EQ(v->LayersSelCount(true), 4);
    EXPECT_EQ(v->LayersSelCount(false), 3);
    v->LayersDeselectAll();
    EXPECT_TRUE(SelectedFlags(*v).empty());
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(v->LockUpdateCount(), 0);

    // Without multi-selection the count follows the current layer, and select-all does nothing.
    TRSLayerOptions o = v->LayerOptions();
    o.Exclude(TRSLayerOption::loAllowMultiSelect);
    v->SetLayerOptions(o);
    struct TCase {
        int32_t Current;
        bool Background;
        int32_t Count;
    } cases[] = {{0, false, 0}, {0, true, 1}, {2, false, 1}, {2, true, 1}};
    for (const auto& c : cases) {
        v->SetLayersCurrent(c.Current);
        EXPECT_EQ(v->LayersSelCount(c.Background), c.Count) << c.Current << " " << c.Background;
    }
    v->LayersSelectAll(true);
    EXPECT_EQ(v->GetLayer(1)->RS_SelectedEx(), false);
}

TEST(LayerSelection, RangeSelectsOverlappingBoxesOnly) {
    struct TCase {
        const char* Name;
        TRect Range;
        std::vector<int32_t> Selected;
        int32_t Current;
    } cases[] = {
        // Layer 1 is (10, 10)-(30, 30): right and bottom exclusive.
        {"touches the right edge", {30, 0, 38, 35}, {}, 0},
        {"touches the bottom edge", {0, 30, 35, 38}, {}, 0},
        {"overlaps by one pixel", {29, 29, 35, 35}, {1}, 1},
        {"reversed corners", {65, 35, 29, 5}, {1, 2}, 2},
        {"covers everything", {0, 0, 200, 160}, {1, 2, 3}, 3},
    };
    // Layer 0 lies under every range: it is kept out by making it unselectable.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = ViewWithBoxes(kFour);
        v->GetLayer(0)->SetSelectable(false);
        v->LayersSelectRange(c.Range);
        EXPECT_EQ(SelectedFlags(*v), c.Selected);
        EXPECT_EQ(v->LayersCurrent(), c.Current);
    }
    // An unselectable layer counts only without the constraint.
    auto v = ViewWithBoxes(kFour);
    v->GetLayer(0)->SetSelectable(false);
    v->GetLayer(1)->SetSelectable(false);
    v->LayersSelectRange(TRect{12, 12, 20, 20});
    EXPECT_TRUE(SelectedFlags(*v).empty());
    v->SetLayersSelectConstrains(false);
    v->LayersSelectRange(TRect{12, 12, 20, 20});
    EXPECT_EQ(SelectedFlags(*v), (std::vector<int32_t>{0, 1}));
}

TEST(LayerSelection, LayerUnderAPointWithHintAndLink) {
    auto v = ViewWithBoxes({{10, 10, 50, 50}, {30, 30, 70, 70}});
    v->GetLayer(1)->SetHint("lower");
    v->GetLayer(2)->SetHint("upper");
    v->GetLayer(1)->SetURL("https://example.org/lower");
    struct TCase {
        int32_t X, Y;
        int32_t Layer;
    } cases[] = {
        {40, 40, 2}, {20, 20, 1}, {8, 8, 1}, // two pixels of tolerance
        {7, 20, 0},  {90, 75, 0}, {150, 150, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v->FindLayerAt(c.X, c.Y, true, true), c.Layer) << c.X << "," << c.Y;
    v->GetLayer(2)->SetSelectable(false);
    EXPECT_EQ(v->FindLayerAt(40, 40, true, true), 1);
    EXPECT_EQ(v->FindLayerAt(40, 40, false, true), 2);
    v->SetLayersSelectConstrains(false);
    EXPECT_EQ(v->FindLayerAt(40, 40, true, true), 2);

    EXPECT_EQ(v->FindLayerHintAt(40, 40), "upper");
    EXPECT_EQ(v->FindLayerHintAt(150, 150), "");
    EXPECT_EQ(v->FindLayerLinkAt(20, 20, false), 1);
    EXPECT_EQ(v->FindLayerLinkAt(40, 40, false), -1); // the upper layer has no URL
    EXPECT_EQ(v->FindLayerLinkAt(150, 150, false), -1);
    EXPECT_EQ(v->FindLayerLinkAt(20, 20, true), -2); // not clickable without OnClickLink
    v->OnClickLink = [](TObject*, const std::string&, int32_t) {};
    EXPECT_EQ(v->FindLayerLinkAt(20, 20, true), 1);
    v->SetMouseInteractGeneral(
        TRSMouseInteract{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    EXPECT_EQ(v->FindLayerLinkAt(20, 20, true), 1);
    // Any editing mode ends the viewing mode: no hint, no live link.
    v->SetMouseInteractLayers(TRSMouseInteractLayers{TRSMouseInteractLayerItems::mlMoveLayers});
    EXPECT_EQ(v->FindLayerLinkAt(20, 20, true), -2);
    EXPECT_EQ(v->FindLayerHintAt(40, 40), "");
    v->SetMouseInteractLayers({});
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miSelect});
    EXPECT_EQ(v->FindLayerHintAt(40, 40), "");
}

// Layer 0 is 100 x 80 at (0, 0); layer 1 (10, 20) 30 x 40, layer 2 (50, 5) 21 x 11.
TEST(LayerAlignment, EveryAlignmentOfTwoSelectedLayers) {
    struct TCase {
        TRSAlignLayers A;
        TRect L1, L2; // expected boxes afterwards
    } cases[] = {
        {ilaAlignToLeft, {0, 20, 30, 60}, {0, 5, 21, 16}},
        {ilaAlignToRight, {70, 20, 100, 60}, {79, 5, 100, 16}},
        {ilaAlignToTop, {10, 0, 40, 40}, {50, 0, 71, 11}},
        {ilaAlignToBottom, {10, 40, 40, 80}, {50, 69, 71, 80}},
        // Horizontal centre lines on 40: PosY = 40 - Height div 2.
        {ilaAlignToHorizontalCenter, {10, 20, 40, 60}, {50, 35, 71, 46}},
        // Vertical centre lines on 50: PosX = 50 - Width div 2.
        {ilaAlignToVerticalCenter, {35, 20, 65, 60}, {40, 5, 61, 16}},
        {ilaAlignLeftEdges, {10, 20, 40, 60}, {10, 5, 31, 16}},
        {ilaAlignRightEdges, {41, 20, 71, 60}, {50, 5, 71, 16}},
        {ilaAlignTopEdges, {10, 5, 40, 45}, {50, 5, 71, 16}},
        {ilaAlignBottomEdges, {10, 20, 40, 60}, {50, 49, 71, 60}},
        // The lowest-indexed target sets the line: layer 1's centre row 40, column 25.
        {ilaAlignHorizontalCenters, {10, 20, 40, 60}, {50, 35, 71, 46}},
        {ilaAlignVerticalCenters, {10, 20, 40, 60}, {15, 5, 36, 16}},
        {ilaMatchWidth, {10, 20, 40, 60}, {50, 5, 80, 16}},
        {ilaMatchHeight, {10, 20, 40, 60}, {50, 5, 71, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.A));
        auto v = ViewWithBoxes({{10, 20, 40, 60}, {50, 5, 71, 16}});
        v->GetLayer(1)->SetRS_SelectedEx(true);
        v->GetLayer(2)->SetRS_SelectedEx(true);
        v->LayersAlign(c.A, -2);
        EXPECT_EQ(v->GetLayer(1)->LayerRect(), c.L1);
        EXPECT_EQ(v->GetLayer(2)->LayerRect(), c.L2);
        EXPECT_EQ(v->GetLayer(0)->LayerRect(), (TRect{0, 0, 100, 80})); // layer 0 never moves
    }
}

TEST(LayerAlignment, TargetsCountsAndEmptyBackground) {
    // Only layer 2 among the selected: alignments among targets need two.
    {
        auto v = ViewWithBoxes({{10, 20, 40, 60}, {50, 5, 71, 16}});
        v->GetLayer(2)->SetRS_SelectedEx(true);
        v->LayersAlign(ilaAlignLeftEdges, -2);
        EXPECT_EQ(v->GetLayer(2)->PosX(), 50);
        // A selected layer 0 counts: the alignment runs and leaves the only target in place.
        v->GetLayer(0)->SetRS_SelectedEx(true);
        v->LayersAlign(ilaAlignLeftEdges, -2);
        EXPECT_EQ(v->GetLayer(2)->PosX(), 50);
        v->LayersAlign(ilaAlignToRight, -2);
        EXPECT_EQ(v->GetLayer(2)->PosX(), 79);
        EXPECT_EQ(v->GetLayer(1)->PosX(), 10);
    }
    // A single index, all layers, and indexes that name nothing.
    {
        auto v = ViewWithBoxes({{10, 20, 40, 60}, {50, 5, 71, 16}});
        v->LayersAlign(ilaAlignToTop, 2);
        EXPECT_EQ(v->GetLayer(2)->PosY(), 0);
        EXPECT_EQ(v->GetLayer(1)->PosY(), 20);
        v->LayersAlign(ilaAlignLeftEdges, 2); // one target is not enough to line up
        EXPECT_EQ(v->GetLayer(2)->PosX(), 50);
        for (int32_t bad : {0, 3, -1, -4, 99}) {
            v->LayersAlign(ilaAlignToLeft, bad);
            EXPECT_EQ(v->GetLayer(1)->PosX(), 10) << bad;
            EXPECT_EQ(v->GetLayer(2)->PosX(), 50) << bad;
        }
        v->LayersAlign(ilaAlignToBottom, -3);
        EXPECT_EQ(v->GetLayer(1)->PosY(), 40);
        EXPECT_EQ(v->GetLayer(2)->PosY(), 69);
    }
    // Without a real background (1 x 1) alignments to it line up on the targets.
    {
        auto v = ViewWithBoxes({{10, 20, 40, 60}, {50, 5, 71, 16}}, 1, 1);
        v->LayersAlign(ilaAlignToLeft, -3);
        EXPECT_EQ(v->GetLayer(1)->PosX(), 10);
        EXPECT_EQ(v->GetLayer(2)->PosX(), 10);
        v->LayersAlign(ilaAlignToBottom, -3);
        EXPECT_EQ(v->GetLayer(1)->PosY(), 20);
        EXPECT_EQ(v->GetLayer(2)->PosY(), 49);
    }
}

TEST(LayerGrouping, GroupNumbersAndUngroup) {
    struct TCase {
        std::vector<int32_t> Existing; // groups of layers 1 and 2 before
        int32_t Group;
    } cases[] = {
        {{0, 7}, 1000},
        {{1204, 0}, 1205},
        {{1000, 3}, 1001},
        {{999, 0}, 1000},
    };
    for (const auto& c : cases) {
        auto v = ViewWithBoxes({{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}});
        v->GetLayer(1)->SetRS_GroupIndexEx(c.Existing[0]);
        v->GetLayer(2)->SetRS_GroupIndexEx(c.Existing[1]);
        v->GetLayer(3)->SetRS_SelectedEx(true);
        v->LayersGroup(true);
        EXPECT_EQ(v->GetLayer(3)->GroupIndex(), c.Group);
        EXPECT_EQ(v->GetLayer(1)->GroupIndex(), c.Existing[0]); // unselected layers keep theirs
    }
    auto v = ViewWithBoxes({{0, 0, 10, 10}, {0, 0, 10, 10}});
    v->LayersGroup(false);
    for (int32_t i = 0; i < v->LayersCount(); ++i)
        EXPECT_EQ(v->GetLayer(i)->GroupIndex(), 1000);
    v->GetLayer(1)->SetRS_SelectedEx(true);
    v->LayersUngroup(true);
    EXPECT_EQ(v->GetLayer(1)->GroupIndex(), 0);
    EXPECT_EQ(v->GetLayer(2)->GroupIndex(), 1000);
    v->LayersUngroup(false);
    EXPECT_EQ(v->GetLayer(2)->GroupIndex(), 0);
}

// An entry that changes nothing would push the user's last real step out of a small undo
// store: entries are recorded only when the edit happens, and undo puts the layers back.
class LayerUndo : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

TEST_F(LayerUndo, EntriesOnlyForRealChangesAndUndoRestores) {
    auto v = ViewWithBoxes({{10, 20, 40, 60}, {50, 5, 71, 16}});
    auto& proc = dynamic_cast<TRastrumProc&>(v->Proc());
    proc.SetAutoUndo(true);
    proc.SetUndoLimit(20);
    TRSLayerOptions o = v->LayerOptions();
    o.Include(TRSLayerOption::loAutoUndoChangesByCode);
    v->SetLayerOptions(o);
    v->LayersDeselectAll();
    struct TStep {
        const char* Name;
        std::function<void()> Do;
        const char* Caption; // nullptr: no entry
        int32_t Operation;
    } steps[] = {
        {"too few targets", [&] { v->LayersAlign(ilaAlignLeftEdges, 2); }, nullptr, 0},
        {"no such layer", [&] { v->LayersAlign(ilaAlignToLeft, 7); }, nullptr, 0},
        {"nothing selected", [&] { v->LayersAlign(ilaAlignToLeft, -2); }, nullptr, 0},
        {"layer 1 moves up", [&] { v->LayersAlign(ilaAlignTopEdges, -3); }, "Move Layers", 119},
        {"everything in place", [&] { v->LayersAlign(ilaAlignTopEdges, -3); }, nullptr, 0},
        {"a resize", [&] { v->LayersAlign(ilaMatchWidth, -3); }, "Resize Layers", 120},
        {"no groups", [&] { v->LayersUngroup(false); }, nullptr, 0},
        {"nothing selected to group", [&] { v->LayersGroup(true); }, nullptr, 0},
        {"group", [&] { v->LayersGroup(false); }, "Group Layers", 125},
        {"ungroup", [&] { v->LayersUngroup(false); }, "Ungroup Layers", 125},
    };
    for (const auto& st : steps) {
        SCOPED_TRACE(st.Name);
        const int32_t before = proc.UndoCount();
        st.Do();
        ASSERT_EQ(proc.UndoCount(), before + (st.Caption ? 1 : 0));
        if (!st.Caption)
            continue;
        TRSUndoSource source;
        int32_t op = 0, index = 0;
        std::string caption;
        proc.GetUndoInfo(0, source, op, caption, index);
        EXPECT_EQ(source, TRSUndoSource::rsuLayer);
        EXPECT_EQ(op, st.Operation);
        EXPECT_EQ(caption, st.Caption);
    }
    // With room for one entry, an alignment that changes nothing keeps the last real step,
    // which still undoes.
    proc.ClearAllUndo();
    proc.SetUndoLimit(1);
    v->LayersAlign(ilaAlignToRight, 2);
    ASSERT_EQ(v->GetLayer(2)->PosX(), 70);
    v->LayersAlign(ilaAlignToRight, 2);
    v->LayersAlign(ilaAlignLeftEdges, 1);
    ASSERT_EQ(proc.UndoCount(), 1);
    proc.Undo(false);
    EXPECT_EQ(v->GetLayer(2)->PosX(), 50);
    EXPECT_EQ(v->GetLayer(1)->PosX(), 10);
    // Without the option nothing is recorded.
    proc.ClearAllUndo();
    o.Exclude(TRSLayerOption::loAutoUndoChangesByCode);
    v->SetLayerOptions(o);
    v->LayersAlign(ilaAlignToRight, -3);
    EXPECT_EQ(v->GetLayer(1)->PosX(), 70);
    EXPECT_EQ(proc.UndoCount(), 0);
}

} // namespace layer_selection_test
} // namespace rs
