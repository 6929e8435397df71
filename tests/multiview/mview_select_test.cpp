// Selecting in the thumbnail view with the mouse and the keys, through the window's own
// events: clicks with and without Ctrl and Shift under every selection option, the order of
// the selection events, drags over runs and rubber bands, scrolling past an edge, check
// boxes, and the arrow, Page, Home/End, letter and select-all keys.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "golden_png.h"
#include "mview_test_util.h"
#include "qtapp.h"
#include "richedit.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "shellfiles.h"
#include "tbitmap_pixels.h"

namespace rs::test::mview_select_test {

using enum TShiftStateItem;
using enum TRSMultiSelectionOption;
using List = std::vector<int32_t>;

// A shown 4-column grid of N entries named img0.png, img1.png, ...
std::unique_ptr<TRastrumMView> Grid(int32_t N = 16, bool Multi = true) {
    // The paths name no real files, so the tests rest on entry names, positions and the selection,
    // not on picture content. N = 0 gives an empty grid, which the tests further down fill
    // themselves.
    std::vector<std::string> names;
    for (int32_t i = 0; i < N; ++i)
        names.push_back("/nonexistent/img" + std::to_string(i) + ".png");
    return ShownGrid(names, Multi);
}

// The client point inside the image cell of idx.
TPoint At(TRSCustomMView& V, int32_t idx) {
    // Image positions are in view coordinates, so subtracting the scroll offset gives the client
    // point, and 40 pixels more land inside the picture rather than on the border. The result goes
    // stale once the view scrolls, so take it again after a step that may scroll.
    return TPoint{V.GetImageX(idx) - V.ViewX() + 40, V.GetImageY(idx) - V.ViewY() + 40};
}

// The press carries just Mods, while the release also reports the left button. The point is taken
// once, before the press, so both events land on the same client pixel even if the press itself
// moves the view.
void Click(TRSCustomMView& V, int32_t idx, TShiftState Mods = {}) {
    const TPoint p = At(V, idx);
    TShiftState held = Mods;
    held.Include(ssLeft);
    V.SendMouseDown(TMouseButton::mbLeft, p, Mods);
    V.SendMouseUp(TMouseButton::mbLeft, p, held);
}

TEST(MViewSelect, GridHasFourColumns) {
    auto v = Grid();
    EXPECT_EQ(v->CalcGridWidth(), 4);
    // Rows and columns count from 0: 9 = 2 * 4 + 1, so image 9 sits in row 2, column 1. The block,
    // rubber band and arrow key tests below depend on this four-column layout.
    EXPECT_EQ(v->GetImageRow(9), 2);
    EXPECT_EQ(v->GetImageCol(9), 1);
}

// Click sequences under each option: the sorted selection list and the current image.
TEST(MViewSelect, ClickTable) {
    struct Step {
        int32_t idx;
        TShiftState mods;
    };
    struct Case {
        const char* name;
        TRSMultiSelectionOptions opts;
        std::vector<Step> steps;
        List want;
        // -1 means that no image is current, which can happen while the list is not empty.
        int32_t current;
    };
    const TShiftState none{}, ctrl{ssCtrl}, shift{ssShift};
    // The block case shows the grid arithmetic: image 2 is row 0, column 2 and image 9 is row 2,
    // column 1, so rows 0 to 2 and columns 1 to 2 give 1, 2, 5, 6, 9, 10. Without that option a
    // Shift click takes the plain index run from the anchor. Taking image 1 away with Ctrl leaves
    // 3 in the list but nothing current.
    const std::vector<Case> cases = {
        {"plain click", {}, {{5, none}}, {5}, 5},
        {"second plain click replaces", {}, {{5, none}, {2, none}}, {2}, 2},
        {"ctrl adds", {}, {{1, none}, {3, ctrl}}, {1, 3}, 3},
        {"ctrl on selected removes at release", {}, {{1, none}, {3, ctrl}, {1, ctrl}}, {3}, -1},
        {"shift before any click runs from 0", {}, {{6, shift}}, {0, 1, 2, 3, 4, 5, 6}, 6},
        {"shift run from the anchor", {}, {{2, none}, {5, shift}}, {2, 3, 4, 5}, 5},
        {"shift run backwards", {}, {{5, none}, {2, shift}}, {2, 3, 4, 5}, 2},
        {"shift block", {rsmoRegionOnShift}, {{2, none}, {9, shift}}, {1, 2, 5, 6, 9, 10}, 9},
        {"last one stays", {rsmoLeaveOneSelected}, {{3, none}, {3, ctrl}}, {3}, 3},
        {"forced ctrl", {rsmoForceCTRLKey}, {{1, none}, {3, none}, {6, none}}, {1, 3, 6}, 6},
        {"plain click on one of several", {}, {{1, none}, {3, ctrl}, {1, none}}, {1}, 1},
        {"optimized plain click on one of several",
         {rsmoOptimizeForDragging},
         {{1, none}, {3, ctrl}, {1, none}},
         {1},
         1},
        {"optimized ctrl on the only one", {rsmoOptimizeForDragging}, {{3, none}, {3, ctrl}}, {3}, 3},
        {"select on release", {rsmoSelectOnMouseUp}, {{4, none}, {7, ctrl}}, {4, 7}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new grid for each case keeps the anchor, the selection and the options of one case
        // from leaking into the next.
        auto v = Grid();
        v->SetMultiSelectionOptions(c.opts);
        for (const Step& s : c.steps)
            Click(*v, s.idx, s.mods);
        EXPECT_EQ(v->MultiSelectedImagesList(), c.want);
        EXPECT_EQ(v->SelectedImage(), c.current);
    }
}

TEST(MViewSelect, EventOrderOfAPlainClick) {
    auto v = Grid();
    // These two clicks build the set {2, 5} before the handlers are attached, so the log below
    // holds just the events of the click on 7.
    Click(*v, 2);
    Click(*v, 5, {ssCtrl});
    std::vector<std::string> seen;
    v->OnSelectionChanging = [&](TObject*, int32_t i, bool&) {
        seen.push_back("changing " + std::to_string(i));
    };
    v->OnImageDeselect = [&](TObject*, int32_t i) { seen.push_back("deselect " + std::to_string(i)); };
    v->OnImageSelect = [&](TObject*, int32_t i) { seen.push_back("select " + std::to_string(i)); };
    v->OnSelectionChanged = [&](TObject*) { seen.push_back("changed"); };
    v->OnAfterEvent = [&](TObject*, TRSAfterEvent e) {
        // The event is logged by its numeric value, so reordering TRSAfterEvent would change the
        // strings expected below.
        seen.push_back("after " + std::to_string(static_cast<int>(e)));
    };
    Click(*v, 7);
    // The question comes first and names the image about to be selected. Then each image leaving
    // the set is reported in index order, then the new one, and the general change notice follows
    // once the set is complete. The two after-events close the sequence.
    EXPECT_EQ(seen, (std::vector<std::string>{"changing 7", "deselect 2", "deselect 5", "select 7", "changed",
                                              "after 0", "after 1"}));
    // Code selects without the image events.
    seen.clear();
    v->SetSelectedImage(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"changed"}));
}

TEST(MViewSelect, RefusedChangeAndEmptySlotsKeepTheSelection) {
    // Six images fill row 0 and the first two columns of row 1. The column of image 2 combined
    // with the row of image 5 therefore hits the first free slot; At() cannot be asked for index 6
    // because no such image exists.
    auto v = Grid(6);
    Click(*v, 1);
    // Slot 6 of the grid holds no image.
    const TPoint empty{At(*v, 2).X, At(*v, 5).Y};
    v->SendMouseDown(TMouseButton::mbLeft, empty);
    v->SendMouseUp(TMouseButton::mbLeft, empty, {ssLeft});
    EXPECT_EQ(v->MultiSelectedImagesList(), List{1});
    // Refusing through Allow must leave both the list and the current image as they were, which is
    // why both are checked after the click on 4.
    v->OnSelectionChanging = [](TObject*, int32_t, bool& Allow) { Allow = false; };
    Click(*v, 4);
    EXPECT_EQ(v->MultiSelectedImagesList(), List{1});
    EXPECT_EQ(v->SelectedImage(), 1);
}

TEST(MViewSelect, OptimizedPressKeepsTheSetUntilRelease) {
    auto v = Grid();
    // With this option a plain press on an image that is already selected may be the start of a
    // drag of the whole set, so reducing the set to that image has to wait for the release.
    v->SetMultiSelectionOptions({rsmoOptimizeForDragging});
    Click(*v, 1);
    Click(*v, 2, {ssCtrl});
    Click(*v, 3, {ssCtrl});
    v->SendMouseDown(TMouseButton::mbLeft, At(*v, 2));
    // Checked between press and release: all three are still selected. The release without a move
    // then reduces the set to image 2.
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{1, 2, 3}));
    v->SendMouseUp(TMouseButton::mbLeft, At(*v, 2), {ssLeft});
    EXPECT_EQ(v->MultiSelectedImagesList(), List{2});
    // A Ctrl press on one of several takes it away at once.
    Click(*v, 5, {ssCtrl});
    // The set is {2, 5} here. The list is read before the release to pin down the timing, in
    // contrast to the click table, where without this option the Ctrl click takes the image away
    // at release.
    v->SendMouseDown(TMouseButton::mbLeft, At(*v, 2), {ssCtrl});
    EXPECT_EQ(v->MultiSelectedImagesList(), List{5});
    v->SendMouseUp(TMouseButton::mbLeft, At(*v, 2), {ssCtrl, ssLeft});
}

// The window system's order of a double click: press, release, the second press (as a
// double click), release. The click after it is a click of its own, not a part of it.
TEST(MViewSelect, ClickAfterADoubleClickSelects) {
    auto v = Grid();
    Click(*v, 1);
    // This call stands for the second press, so the release belonging to it has to be sent
    // separately on the next line. Leaving it out would let the click on 6 start with the button
    // still held.
    v->SendDoubleClick(At(*v, 1));
    v->SendMouseUp(TMouseButton::mbLeft, At(*v, 1), {ssLeft});
    Click(*v, 6);
    EXPECT_EQ(v->SelectedImage(), 6);
    EXPECT_EQ(v->MultiSelectedImagesList(), List{6});
}

TEST(MViewSelect, RightClickSelectsOnlyWithTheOption) {
    auto v = Grid();
    Click(*v, 1);
    auto right = [&](int32_t idx) {
        v->SendMouseDown(TMouseButton::mbRight, At(*v, idx));
        v->SendMouseUp(TMouseButton::mbRight, At(*v, idx), {ssRight});
    };
    right(4);
    EXPECT_EQ(v->MultiSelectedImagesList(), List{1});
    v->SetMultiSelectionOptions({rsmoSelectOnRightClick});
    right(4);
    EXPECT_EQ(v->MultiSelectedImagesList(), List{4});
    Click(*v, 6, {ssCtrl});
    // A right click on an image that is already in the set leaves the set alone, so {4, 6}
    // survives; the right click on 4 above replaced the selection because 4 was not in it.
    right(6);
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{4, 6}));
}

TEST(MViewSelect, DragSelectsARunOrARubberBand) {
    {
        // Without an option the drag selects a run in index order from the pressed image to the
        // one under the pointer. From 1 to 6 that is six images, whereas the rectangle between the
        // same two cells would hold only 1, 2, 5 and 6.
        auto v = Grid();
        v->SendMouseDown(TMouseButton::mbLeft, At(*v, 1));
        v->SendMouseMove(At(*v, 3), {ssLeft});
        v->SendMouseMove(At(*v, 6), {ssLeft});
        v->SendMouseUp(TMouseButton::mbLeft, At(*v, 6), {ssLeft});
        EXPECT_EQ(v->MultiSelectedImagesList(), (List{1, 2, 3, 4, 5, 6}));
    }
    {
        // The band from (5, 5) to (230, 120) meets the first three columns of two rows.
        auto v = Grid();
        // This option turns the same gesture into a rubber band. The band may start at (5, 5),
        // close to the corner of the view, and picks the cells it meets instead of a run between
        // two images.
        v->SetMultiSelectionOptions({rsmoRegion});
        v->SendMouseDown(TMouseButton::mbLeft, {5, 5});
        v->SendMouseMove({100, 60}, {ssLeft});
        v->SendMouseMove({230, 120}, {ssLeft});
        v->SendMouseUp(TMouseButton::mbLeft, {230, 120}, {ssLeft});
        EXPECT_EQ(v->MultiSelectedImagesList(), (List{0, 1, 2, 4, 5, 6}));
        // Without Shift the band replaces what was selected; with Ctrl and Shift it adds.
        Click(*v, 15);
        v->SendMouseDown(TMouseButton::mbLeft, {5, 5}, {ssCtrl, ssShift});
        v->SendMouseMove({100, 20}, {ssLeft, ssCtrl, ssShift});
        v->SendMouseUp(TMouseButton::mbLeft, {100, 20}, {ssLeft, ssCtrl, ssShift});
        // Membership is tested rather than the whole list: 15 must have survived and 0 must have
        // been added, whatever other cells of the first row the narrow band meets.
        const List got = v->MultiSelectedImagesList();
        EXPECT_TRUE(std::find(got.begin(), got.end(), 15) != got.end());
        EXPECT_TRUE(std::find(got.begin(), got.end(), 0) != got.end());
    }
    {
        auto v = Grid();
        // The press still selects image 1, but the moves after it extend nothing, so the list
        // stays at one entry.
        v->SetMultiSelectionOptions({rsmoPreventRectSelection});
        v->SendMouseDown(TMouseButton::mbLeft, At(*v, 1));
        v->SendMouseMove(At(*v, 6), {ssLeft});
        v->SendMouseUp(TMouseButton::mbLeft, At(*v, 6), {ssLeft});
        EXPECT_EQ(v->MultiSelectedImagesList(), List{1});
    }
}

TEST(MViewSelect, DragPastTheBottomKeepsScrolling) {
    // Sixty images make 15 rows, enough to leave room for scrolling beyond the visible part.
    auto v = Grid(60);
    int32_t views = 0;
    // The comparison adds 1 for a view change of kind 0 and nothing for other kinds, so unrelated
    // notices do not inflate the count.
    v->OnViewChange = [&](TObject*, int32_t c) { views += c == 0; };
    v->SendMouseDown(TMouseButton::mbLeft, At(*v, 1));
    // Within 10 pixels of the press point nothing scrolls.
    v->SendMouseMove(TPoint{At(*v, 1).X, At(*v, 1).Y + 5}, {ssLeft});
    EXPECT_EQ(v->ViewY(), 0);
    // The pointer is now 30 pixels below the client area, which scrolls the view at once, before
    // events are processed. The offset reached here is the baseline for the automatic steps that
    // follow.
    v->SendMouseMove({50, v->ClientHeight() + 30}, {ssLeft});
    const int32_t first = v->ViewY();
    EXPECT_GE(first, 15);
    // The pointer rests there: posted steps go on scrolling.
    ProcessGuiEvents(50);
    EXPECT_GT(v->ViewY(), first);
    v->SendMouseUp(TMouseButton::mbLeft, {50, v->ClientHeight() + 30}, {ssLeft});
    // The position is read after the release, so steps that ran before it do not matter.
    // Processing more events must then leave the view where it is, which shows that the release
    // ended the repeated scrolling.
    const int32_t stopped = v->ViewY();
    ProcessGuiEvents(30);
    EXPECT_EQ(v->ViewY(), stopped);
    EXPECT_GE(views, 2);
}

// An application's drag of the entries: the selection stands still, and the view scrolls by
// itself near an edge, faster after every fifth scrolling tick, slow again after a still one.
TEST(MViewSelect, DragOfEntriesScrollsNearTheEdges) {
    auto v = Grid(60);
    Click(*v, 1);
    v->RSBeginDrag(false, 5);
    EXPECT_TRUE(v->RSDragging());
    // RSBeginDrag starts the timer and RSEndDrag stops it. The ticks below are made by direct
    // calls with a chosen pointer position, so the test can count exact steps without waiting for
    // the interval.
    EXPECT_TRUE(v->WindowTimerActive(TRSCustomMView::kDragScrollTimerId));
    // The mouse does not select meanwhile.
    v->SendMouseDown(TMouseButton::mbLeft, At(*v, 1));
    v->SendMouseMove(At(*v, 6), {ssLeft});
    v->SendMouseUp(TMouseButton::mbLeft, At(*v, 6), {ssLeft});
    EXPECT_EQ(v->MultiSelectedImagesList(), List{1});

    // The first point lies 10 pixels above the lower edge, inside the zone that scrolls; the
    // second is far enough from both edges to count as a still tick.
    const TPoint bottom{100, v->ClientHeight() - 10}, middle{100, v->ClientHeight() / 2};
    // One tick moves the view by the cell height less the vertical border, so after k ticks the
    // offset is y + k * step.
    const int32_t step = v->ThumbSizeInfo(TRSThumbSizeType::itsCell).Y - v->VertBorder();
    int32_t y = v->ViewY();
    for (int32_t k = 1; k <= 4; ++k) {
        v->DragScrollTick(bottom);
        EXPECT_EQ(v->ViewY(), y + k * step);
    }
    // Four scrolling ticks leave the interval at its starting value; the fifth is the first to
    // shorten it.
    EXPECT_EQ(v->DragScrollInterval(), 250);
    v->DragScrollTick(bottom);
    EXPECT_EQ(v->DragScrollInterval(), 188); // three quarters after the fifth (187.5 rounded)
    // The tick in the middle does not scroll and puts the interval back to 250. The new y is read
    // afterwards, as the baseline for the upward step.
    v->DragScrollTick(middle);
    EXPECT_EQ(v->DragScrollInterval(), 250);
    y = v->ViewY();
    v->DragScrollTick({100, 10});
    EXPECT_EQ(v->ViewY(), y - step);
    v->DragScrollTick({100, v->ClientHeight() + 40}); // outside: nothing
    EXPECT_EQ(v->ViewY(), y - step);

    v->RSEndDrag();
    EXPECT_FALSE(v->RSDragging());
    EXPECT_FALSE(v->WindowTimerActive(TRSCustomMView::kDragScrollTimerId));
    // Even with the pointer in the scrolling zone, a tick after the drag has ended must not move
    // the view.
    v->DragScrollTick(bottom);
    EXPECT_EQ(v->ViewY(), y - step);
}

TEST(MViewSelect, ProgrammaticSelection) {
    auto v = Grid(8);
    // SelectImage adds to the set and makes the added image current. The list comes back sorted as
    // {2, 5}, although 5 was selected first and 2 is the current one.
    v->SelectImage(5);
    v->SelectImage(2);
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{2, 5}));
    EXPECT_EQ(v->SelectedImage(), 2);
    v->ToggleSelectImage(5);
    EXPECT_EQ(v->MultiSelectedImagesList(), List{2});
    v->SelectAll();
    EXPECT_EQ(v->MultiSelectedImagesCount(), 8);
    EXPECT_EQ(v->SelectedImage(), 7);
    // Beginning a batch drops the eight images that SelectAll left, as the list {6, 1} further
    // down shows. Nothing is current until EndSelectImages, which then makes the last one
    // selected, image 1, current.
    v->BeginSelectImages();
    v->SelectImage(6);
    v->SelectImage(1);
    EXPECT_EQ(v->SelectedImage(), -1);
    v->EndSelectImages();
    EXPECT_EQ(v->SelectedImage(), 1);
    // Unsorted on request: the list keeps the order of selecting.
    v->SetMultiSelectionOptions({rsmoDontSortMultiSelection});
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{6, 1}));
    // The lookup ignores case, so the upper-case path still finds img3.png. An empty name finds
    // nothing and gives -1.
    EXPECT_EQ(v->FilenameToIndex("/NONEXISTENT/IMG3.PNG"), 3);
    EXPECT_EQ(v->FilenameToIndex(""), -1);
    // Without multi-select only the current image counts.
    v->SetEnableMultiSelect(false);
    // The list is now made from the current image alone, so it has one entry, and asking for
    // position 1 is past its end and gives -1.
    EXPECT_EQ(v->MultiSelectedImagesList(), List{1});
    EXPECT_EQ(v->MultiSelectedImages(1), -1);
}

// A removal in bulk keeps the selection on the images it held: the indexes after the removed
// entry move down with their images, and a removed selected entry leaves the selection.
TEST(MViewSelect, BulkRemovalKeepsTheSelectedImages) {
    auto v = Grid(8);
    v->SelectImage(3);
    v->SelectImage(6);
    v->SelectImage(1);
    // Removing entry 0 shifts {1, 3, 6} to {0, 2, 5}, and the current image moves from 1 to 0 with
    // its picture. These removals are asserted because the expected indexes after them make no
    // sense if one fails.
    ASSERT_TRUE(v->RemoveImage(0, true));
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{0, 2, 5}));
    EXPECT_EQ(v->SelectedImage(), 0);
    ASSERT_TRUE(v->RemoveImage(2, true)); // a selected one (img3.png)
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{0, 4}));
    for (const int32_t i : v->MultiSelectedImagesList())
        EXPECT_NE(v->GetImageFileName(i), "/nonexistent/img3.png");
    // The name proves that the selection followed the picture: img6.png began at 6, and two
    // entries before it were removed, which puts it at 4.
    EXPECT_EQ(v->GetImageFileName(4), "/nonexistent/img6.png");
}

TEST(MViewSelect, CheckBoxesSkipFilteredImages) {
    auto v = Grid(6);
    v->OnFilter = [](TObject*, int32_t idx, const std::string&, bool& Show) { Show = idx != 2; };
    // Update has to run after the filter is assigned, so that image 2 is hidden before CheckAll.
    // Six entries less the hidden one give a count of 5.
    v->Update();
    v->CheckAll();
    EXPECT_EQ(v->CheckedCount(), 5);
    EXPECT_FALSE(v->GetChecked(2));
    // An index past the end reads as unchecked instead of failing.
    EXPECT_FALSE(v->GetChecked(9));
    v->SetChecked(4, false);
    EXPECT_EQ(v->CheckedCount(), 4);
    // Checking a filtered image by code has no effect: the count stays at the 4 left after image 4
    // was unchecked.
    v->SetChecked(2, true);
    EXPECT_EQ(v->CheckedCount(), 4);
    v->UncheckAll();
    EXPECT_EQ(v->CheckedCount(), 0);
    v->OnFilter = nullptr;
    v->Update();
    EXPECT_FALSE(v->GetChecked(2));
}

// --- keys ---

TEST(MViewKeys, ArrowsPagesAndHome) {
    auto v = Grid(40);
    // With nothing current, the first arrow key goes to image 0 rather than one step onward. Down
    // then adds the column count to reach 4, and Left goes to 3, crossing from the start of row 1
    // to the end of row 0.
    v->SendKey(vkRight);
    EXPECT_EQ(v->SelectedImage(), 0);
    v->SendKey(vkDown);
    EXPECT_EQ(v->SelectedImage(), 4);
    v->SendKey(vkLeft);
    EXPECT_EQ(v->SelectedImage(), 3);
    v->SendKey(vkEnd);
    EXPECT_EQ(v->SelectedImage(), 39);
    EXPECT_EQ(v->GetImageVisibility(39), 2);
    // Page Down near the end stays where it is.
    v->SendKey(vkUp);
    // Up took the current image from 39 to 35, which is in the last row but one. Page Down must
    // neither jump to the last image nor go past the end.
    v->SendKey(vkNext);
    EXPECT_EQ(v->SelectedImage(), 35);
    v->SendKey(vkHome);
    EXPECT_EQ(v->SelectedImage(), 0);
    EXPECT_EQ(v->ViewY(), 0);
    // There is no row above image 0, so Up leaves it current.
    v->SendKey(vkUp);
    EXPECT_EQ(v->SelectedImage(), 0);
}

TEST(MViewKeys, RightSkipsAFilteredFirstImage) {
    auto v = Grid(6);
    v->OnFilter = [](TObject*, int32_t idx, const std::string&, bool& Show) { Show = idx != 0; };
    v->Update();
    v->SendKey(vkRight);
    EXPECT_EQ(v->SelectedImage(), 1);
}

TEST(MViewKeys, ShiftDownKeepsTheAnchor) {
    auto v = Grid(20);
    Click(*v, 1);
    // Each press moves the current image down by four while the run still starts at 1: first 1 to
    // 5, then 1 to 9.
    v->SendKey(vkDown, {ssShift});
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{1, 2, 3, 4, 5}));
    v->SendKey(vkDown, {ssShift});
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(v->SelectedImage(), 9);
    // An arrow without Shift resets the anchor.
    v->SendKey(vkRight);
    EXPECT_EQ(v->MultiSelectedImagesList(), List{10});
    // The anchor is now 10, so stepping left to 9 selects {9, 10}. With the old anchor of 1 the
    // run would have been 1 to 9.
    v->SendKey(vkLeft, {ssShift});
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{9, 10}));
}

TEST(MViewKeys, LettersAndSelectAll) {
    auto v = Grid(0);
    for (const char* n : {"/p/apple.png", "/p/berry.png", "/p/avocado.png", "/p/cherry.png"})
        v->AppendImage(n, true, false);
    // Nothing may be current here, so that the first letter key starts its search at the top of
    // the list.
    v->Deselect();
    v->SetKeyInteract({TRSMKeyInteractItem::mkiMoveSelected, TRSMKeyInteractItem::mkiLetterNavigation});
    int32_t beeps = 0;
    // The hook is installed for the whole program and refers to a local variable, so it must be
    // cleared before this test returns; that happens right after the last letter key.
    SetMessageBeepHook([&](uint32_t) { ++beeps; });
    int32_t keyDowns = 0;
    v->OnKeyDown = [&](TObject*, TVirtualKey&, const TShiftState&) { ++keyDowns; };
    // Repeating a letter walks through the names that begin with it and wraps round: apple (0),
    // avocado (2), then apple again, passing over berry at 1. Z matches no name, so it beeps and
    // leaves the current image alone.
    v->SendKey('A');
    EXPECT_EQ(v->SelectedImage(), 0);
    v->SendKey('A');
    EXPECT_EQ(v->SelectedImage(), 2);
    v->SendKey('A');
    EXPECT_EQ(v->SelectedImage(), 0);
    v->SendKey('Z');
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(v->SelectedImage(), 0);
    SetMessageBeepHook(nullptr);

    // Ctrl+A only with multi-select, and only when OnSelectionChanging accepts -99.
    v->SetEnableMultiSelect(false);
    v->SendKey('A', {ssCtrl});
    EXPECT_EQ(v->MultiSelectedImagesCount(), 1);
    v->SetEnableMultiSelect(true);
    bool allow = false;
    std::vector<int32_t> asked;
    // Allow is taken from a variable captured by reference, so the same handler first refuses and
    // then accepts. It is asked once per key press, with -99 in place of an image index because
    // the whole list is meant.
    v->OnSelectionChanging = [&](TObject*, int32_t i, bool& Allow) {
        asked.push_back(i);
        Allow = allow;
    };
    v->SendKey('A', {ssCtrl});
    EXPECT_EQ(v->MultiSelectedImagesCount(), 1);
    allow = true;
    v->SendKey('A', {ssCtrl});
    EXPECT_EQ(v->MultiSelectedImagesCount(), 4);
    EXPECT_EQ(asked, (std::vector<int32_t>{-99, -99}));
}

// --- sorting and moving ---

namespace order {

// Gives the entries in their present order, by display name without the folder, so tests can
// compare against short names.
std::vector<std::string> Names(TRSCustomMView& V) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < V.ImageCount(); ++i)
        out.push_back(DisplayFileName(V.GetImageFileName(i)));
    return out;
}

std::unique_ptr<TRastrumMView> Named(const std::vector<std::string>& Names) {
    auto v = Grid(0);
    for (const std::string& n : Names)
        v->AppendImage("/nonexistent/" + n, true, false);
    // Dropping the selection here lets each caller start from a known state and build its own.
    v->Deselect();
    return v;
}

// GNU sort's version order of the same names, one a line.
std::vector<std::string> SortV(const std::vector<std::string>& Names) {
    // The process id keeps test processes that run at the same time from writing to the same file.
    const std::string path = "/tmp/rs_mview_sortv_" + std::to_string(::getpid()) + ".txt";
    {
        FILE* f = std::fopen(path.c_str(), "w");
        for (const std::string& n : Names)
            std::fprintf(f, "%s\n", n.c_str());
        // Closing flushes the names to disk; sort, started next, could otherwise read an
        // incomplete file.
        std::fclose(f);
    }
    FILE* p = ::popen(("sort -V " + path).c_str(), "r");
    std::vector<std::string> out;
    // A name has to fit into this buffer together with its newline, because fgets would hand back
    // a longer line in pieces, each of which would count as a name.
    char line[256];
    while (p && std::fgets(line, sizeof line, p)) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        out.push_back(s);
    }
    // A pipe that could not be opened counts as -1, so it fails the check below like a failing
    // sort does. The file is removed before that check. EXPECT is used because gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    const int rc = p ? ::pclose(p) : -1;
    std::remove(path.c_str());
    EXPECT_EQ(rc, 0) << "sort -V must run";
    return out;
}

} // namespace order

TEST(MViewOrder, MoveImageCarriesTheSelection) {
    auto v = order::Named({"A", "B", "C", "D"});
    v->SelectImage(2);
    v->SelectImage(3);
    // The second argument is the index the image ends up at. C goes to 0 and pushes A and B down,
    // while D stays, so the selected C and D are now at 0 and 3.
    v->MoveImage(2, 0);
    EXPECT_EQ(order::Names(*v), (std::vector<std::string>{"C", "A", "B", "D"}));
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{0, 3}));
    // Without a list the selection stays at its position, not with the image.
    v->SetEnableMultiSelect(false);
    v->SetSelectedImage(1);
    // A goes from 1 to 3, and B and D move up. Index 1 stays current, which now means B.
    v->MoveImage(1, 3);
    EXPECT_EQ(order::Names(*v), (std::vector<std::string>{"C", "B", "D", "A"}));
    EXPECT_EQ(v->SelectedImage(), 1);
}

TEST(MViewOrder, MoveSelectedImagesInListOrder) {
    auto v = order::Named({"A", "B", "C", "D", "E"});
    v->SetMultiSelectionOptions({rsmoDontSortMultiSelection});
    v->SelectImage(3);
    v->SelectImage(1);
    // The unsorted list holds 3 then 1, so D is placed before B although B came first in the grid.
    // The rest keep their order behind them, and the selection moves along to {0, 1}.
    v->MoveSelectedImagesTo(0, false);
    EXPECT_EQ(order::Names(*v), (std::vector<std::string>{"D", "B", "A", "C", "E"}));
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{0, 1}));
    EXPECT_EQ(v->SelectedImage(), 0);
    // To the end, in display order.
    v->MoveSelectedImagesTo(5, true);
    EXPECT_EQ(order::Names(*v), (std::vector<std::string>{"A", "C", "E", "D", "B"}));
    EXPECT_EQ(v->MultiSelectedImagesList(), (List{3, 4}));
    // With five entries, 5 is the position after the last one and still valid. 6 is beyond it, so
    // the call changes nothing.
    v->MoveSelectedImagesTo(6, true);
    EXPECT_EQ(order::Names(*v), (std::vector<std::string>{"A", "C", "E", "D", "B"}));
}

TEST(MViewOrder, NaturalNamesAgreeWithVersionSort) {
    const std::vector<std::string> names = {"img10.png", "img2.png",   "img1.png", "img100.png",
                                            "a.png",     "img20b.png", "img3.png"};
    auto v = order::Named(names);
    v->SetSelectedImage(1);
    v->Sort(TRSRastrumMViewSortBy::rssbFilenameWithoutPath,
            TRSMSortOptions{TRSMSortOption::rssNaturalSorting});
    EXPECT_EQ(order::Names(*v), order::SortV(names));
    // The sort keeps the position, not the picture: img2.png was at 1 before and is at 2
    // afterwards, yet index 1 is still current.
    EXPECT_EQ(v->SelectedImage(), 1);
    TRSRastrumMViewSortBy by{};
    // Both flags start out opposite to what is expected, so the checks pass only if ProbeLastSort
    // really writes them.
    bool asc = false, cs = true;
    v->ProbeLastSort(by, asc, cs);
    EXPECT_EQ(by, TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    EXPECT_TRUE(asc);
    EXPECT_FALSE(cs);
    // Without natural order digits compare as text.
    v->Sort(TRSRastrumMViewSortBy::rssbFilenameWithoutPath);
    const auto plain = order::Names(*v);
    EXPECT_LT(std::find(plain.begin(), plain.end(), "img10.png"),
              std::find(plain.begin(), plain.end(), "img2.png"));
}

// The keys prepared once for a sort order every pair as the comparison of the two names does.
TEST(MViewOrder, PreparedNameKeysAgreeWithTheComparison) {
    // The list mixes the cases where orders tend to differ: names equal but for case, leading
    // zeros, an empty name, digits alone, underscores, a non-ASCII letter and digits inside a
    // name.
    const std::vector<std::string> names = {"img10.png", "img2.png", "IMG2.png", "img02.png",  "img1.png",
                                            "",          "a.png",    "A.png",    "img20b.png", "img20a.png",
                                            "_x1",       "x_1",      "007",      "7",          "10",
                                            "é1.png",    "e1.png",   "Z",        "z9z",        "z10z"};
    for (const bool cs : {false, true})
        for (const bool natural : {false, true}) {
            // The keys are built for one setting of both flags, so each of the four combinations
            // needs its own set. Compare takes indexes into the names, and all 20 * 20 pairs are
            // tried, including both directions and each name against itself.
            const TDisplayNameKeys keys(names, cs, natural);
            for (size_t i = 0; i < names.size(); ++i)
                for (size_t j = 0; j < names.size(); ++j)
                    EXPECT_EQ(keys.Compare(i, j), CompareDisplayNames(names[i], names[j], cs, natural))
                        << names[i] << " / " << names[j] << " cs " << cs << " natural " << natural;
        }
}

TEST(MViewOrder, FoldersFirstDrivesLastAndDescendingReversesAll) {
    auto v = Grid(0);
    for (const char* n :
         {"/nonexistent/b.png", "/", "/nonexistent/zdir", "/nonexistent/a.png", "/nonexistent/adir"})
        v->AppendImage(n, true, false);
    // Entries 1, 2 and 4 are "/", zdir and adir. They are marked as folders by hand because the
    // sort groups entries by this field.
    for (int32_t i : {1, 2, 4})
        v->ImageInfo(i)->SourceType = TRSSourceType::rsstFolderIcon;
    v->Sort(TRSRastrumMViewSortBy::rssbFilename);
    std::vector<std::string> got;
    for (int32_t i = 0; i < v->ImageCount(); ++i)
        got.push_back(v->GetImageFileName(i));
    EXPECT_EQ(got, (std::vector<std::string>{"/nonexistent/adir", "/nonexistent/zdir", "/nonexistent/a.png",
                                             "/nonexistent/b.png", "/"}));
    // Descending turns the whole sequence round, groups included, so "/" comes first and the
    // folders come last, and names run backwards within each group.
    v->Sort(TRSRastrumMViewSortBy::rssbFilename, false, false);
    got.clear();
    for (int32_t i = 0; i < v->ImageCount(); ++i)
        got.push_back(v->GetImageFileName(i));
    EXPECT_EQ(got, (std::vector<std::string>{"/", "/nonexistent/b.png", "/nonexistent/a.png",
                                             "/nonexistent/zdir", "/nonexistent/adir"}));
}

} // namespace rs::test::mview_select_test

namespace rs::test::mview_select_test {

TEST(MViewSelect, CheckBoxClicksToggleWithoutSelecting) {
    auto v = Grid(8);
    v->SetCheckboxes(TRSMCheckboxType::rscbAlways);
    // Nothing to hit before the boxes were drawn.
    EXPECT_EQ(v->CheckboxAtPos(At(*v, 1).X, At(*v, 1).Y), -1);
    // Painting is what makes the boxes available for hit tests, so it has to come before the
    // clicks.
    v->RepaintNow();
    ProcessGuiEvents(20);
    const TRect box = v->CheckboxRect(1, true);
    ASSERT_GT(box.Right, box.Left);
    // Flat style: the box sits at the cell's top left, inside the margins.
    EXPECT_EQ(box.Left, v->GetImageX(1) - v->ViewX() + 4);
    EXPECT_EQ(box.Top, v->GetImageY(1) - v->ViewY() + 4);
    const TPoint in{(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2};
    EXPECT_EQ(v->CheckboxAtPos(in.X, in.Y), 1);
    std::vector<std::pair<int32_t, bool>> clicks;
    v->OnCheckboxClick = [&](TObject*, int32_t i, bool& b) { clicks.emplace_back(i, b); };
    // Image 3 is selected first, so that the list read after the box click on image 1 can show
    // that the selection was not touched.
    Click(*v, 3);
    v->SendMouseDown(TMouseButton::mbLeft, in);
    v->SendMouseUp(TMouseButton::mbLeft, in, {ssLeft});
    EXPECT_TRUE(v->GetChecked(1));
    EXPECT_EQ(v->MultiSelectedImagesList(), List{3});
    // The handler may turn the new state round.
    v->OnCheckboxClick = [&](TObject*, int32_t, bool& b) { b = true; };
    v->SendMouseDown(TMouseButton::mbLeft, in);
    v->SendMouseUp(TMouseButton::mbLeft, in, {ssLeft});
    EXPECT_TRUE(v->GetChecked(1));
    EXPECT_EQ(clicks, (std::vector<std::pair<int32_t, bool>>{{1, true}}));
    // Only the wide styles indent the cells for the boxes.
    EXPECT_EQ(v->CheckboxIndent(), 0);
    v->SetStyle(TRSMStyle::rsmsFlatAndWide);
    EXPECT_GT(v->CheckboxIndent(), 8);
    // Boxes that appear on hover reserve no room, even in a wide style.
    v->SetCheckboxes(TRSMCheckboxType::rscbShowOnHover);
    EXPECT_EQ(v->CheckboxIndent(), 0);
}

} // namespace rs::test::mview_select_test

namespace rs::test::mview_select_test {

TEST(MViewSelect, ThumbButtonsOnlyWhenTheyFit) {
    auto v = Grid(8);
    std::vector<std::pair<int32_t, int32_t>> clicked;
    TRSGetButtonEvent draw = [](TObject*, int32_t, int32_t, TRSBitmap* B) { B->SetModified(true); };
    TRSButtonClickEvent click = [&](TObject*, int32_t t, int32_t b) { clicked.emplace_back(t, b); };
    v->AddThumbButtons(2, 16, 16, draw, nullptr);
    // Without a click handler the buttons are not added at all.
    EXPECT_EQ(v->ButtonCount(), 0);
    const int32_t cw = v->ThumbSizeInfo(TRSThumbSizeType::itsCell).X;
    struct Case {
        int32_t count, width;
        bool fits;
    };
    // 75 % of the cell: 2 x (16 + 4) fits, 4 x (16 + 4) = 80 does only in a wide cell.
    for (const Case c : {Case{2, 16, true}, Case{4, 16, 80 * 100 <= cw * 75}, Case{1, cw, false}}) {
        SCOPED_TRACE(c.count * 100 + c.width);
        // Adding buttons again replaces the earlier set, as the position of button 0 shows below,
        // so one view can serve all three cases.
        v->AddThumbButtons(c.count, c.width, 16, draw, click);
        v->RepaintNow(); // draws the buttons that fit
        // Selection and click log are cleared in each round, since the checks at the end depend on
        // both being untouched beforehand.
        v->Deselect();
        clicked.clear();
        const TRect cell{v->GetImageX(5), v->GetImageY(5), v->GetImageX(5) + cw, v->GetImageY(5) + 20};
        // Button 0 is the leftmost of a row at the top right.
        const TRect r = v->ButtonRect(0, cell, true);
        // Each button takes its width plus a 4-pixel gap, counted from the right edge of the cell.
        // With two buttons of 16, button 0 ends 4 + 20 = 24 pixels left of that edge.
        EXPECT_EQ(r.Right, v->GetImageX(5) - v->ViewX() + cw - 4 - (c.count - 1) * (c.width + 4));
        const TPoint in{r.Left + 2, r.Top + 2};
        v->SendMouseDown(TMouseButton::mbLeft, in);
        v->SendMouseUp(TMouseButton::mbLeft, in, {ssLeft});
        if (c.fits) {
            EXPECT_EQ(clicked, (std::vector<std::pair<int32_t, int32_t>>{{5, 0}}));
            EXPECT_EQ(v->SelectedImage(), -1);
        } else {
            // If the row does not fit, it takes no space and the press reaches the image below,
            // which gets selected. Where it fits, the button takes the click and the selection
            // stays empty.
            EXPECT_EQ(v->ButtonsExtent(true), 0);
            EXPECT_TRUE(clicked.empty());
            EXPECT_EQ(v->SelectedImage(), 5);
        }
    }
}

} // namespace rs::test::mview_select_test

namespace rs::test::mview_select_test {

TEST(MViewStyles, ColumnsPresetAndStyleSteps) {
    auto v = Grid(4);
    // A margin other than the default is set first, so that the 6 read below shows the preset
    // writing its own value.
    v->SetTextMargin(2);
    v->SetStyleEx(TRSMStyle::rsmsColumns, TRSRastrumMViewDefaultText::rsdtFilename,
                  TRSRastrumMViewDefaultText::rsdtImageDimAndSize,
                  TRSRastrumMViewDefaultText::rsdtFileCreateDate, 0, true, true, false, true);
    // Zoom -24 asks for thumbnails 24 pixels high: 24 % of the 100-pixel thumbnail.
    EXPECT_EQ(v->Zoom(), 24);
    EXPECT_EQ(v->ThumbnailsBorderWidth(), 0);
    EXPECT_EQ(v->UpperGap(), 2);
    EXPECT_EQ(v->BottomGap(), 2);
    EXPECT_EQ(v->LeftGap(), 2);
    EXPECT_EQ(v->HorizBorder(), 0);
    EXPECT_EQ(v->VertBorder(), 0);
    EXPECT_EQ(v->TextMargin(), 6);
    EXPECT_EQ(v->GridWidth(), -1);
    EXPECT_TRUE(v->ThumbnailOptionsEx().Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons));
    EXPECT_EQ(v->GetViewStyleIndex(), 0);
    // Back to the flat grid through the steps: borders and the border width come back.
    v->SetAutoAdjustStyle(true);
    int32_t styleChanges = 0;
    // Counts just the view changes of kind 2, to show at the end that none was raised by the style
    // steps made in code.
    v->OnViewChange = [&](TObject*, int32_t c) { styleChanges += c == 2; };
    v->SetViewStyleIndex(3);
    EXPECT_EQ(v->Style(), TRSMStyle::rsmsFlat);
    EXPECT_EQ(v->Zoom(), 100);
    EXPECT_EQ(v->HorizBorder(), 8);
    EXPECT_EQ(v->ThumbnailsBorderWidth(), 1);
    EXPECT_EQ(v->UpperGap(), 6);
    EXPECT_FALSE(v->ThumbnailOptionsEx().Contains(TRSMThumbnailOptionEx::rstxOnlyShowIcons));
    EXPECT_EQ(v->DefaultBottomText(), TRSRastrumMViewDefaultText::rsdtFilename);
    v->SetViewStyleIndex(2);
    EXPECT_EQ(v->GridWidth(), 1);
    EXPECT_EQ(v->Zoom(), 50);
    v->SetViewStyleIndex(12);
    EXPECT_EQ(v->Style(), TRSMStyle::rsmsFlatAndWide);
    // Set by code, not by a person: no view-change events.
    EXPECT_EQ(styleChanges, 0);
}

} // namespace rs::test::mview_select_test

namespace rs::test::mview_select_test {

TEST(MViewStyles, ModernStylingDarkAndLight) {
    auto v = Grid(3);
    for (TFont* f : {&v->TopTextFont(), &v->InfoTextFont(), &v->BottomTextFont()}) {
        // The font is fixed because the picture is compared with a stored image, and another face
        // or size would change the drawn text.
        f->SetName("DejaVu Sans");
        f->SetSize(9);
    }
    v->SetDefaultBottomText(TRSRastrumMViewDefaultText::rsdtFilename);
    v->SetSelectedImage(1);
    // Starting from the column style shows that the modern styling sets the flat style itself.
    v->SetStyle(TRSMStyle::rsmsColumns);
    v->SetModernStyling(true, 0, 0, false, true);
    EXPECT_EQ(v->Style(), TRSMStyle::rsmsFlat);
    EXPECT_EQ(v->Background(), ToColor(0x202020));
    EXPECT_EQ(v->SelectionColor(), ToColor(0x3C3C3C));
    EXPECT_EQ(v->ThumbnailsBackgroundSelected(), ToColor(0x777777));
    EXPECT_EQ(v->BottomTextFont().Color(), clWhite);
    EXPECT_EQ(v->UpperGap(), 6);
    EXPECT_EQ(v->HorizBorder(), 8);
    EXPECT_EQ(v->GridWidth(), -1);
    TBitmap dark(v->Width(), v->Height());
    v->PaintTo(dark);
    // A point 2 pixels from the bottom right corner lies outside the cells, so it shows the plain
    // background.
    const InkRgb corner = InkPixel(dark, v->Width() - 2, v->Height() - 2);
    EXPECT_EQ(corner.r, 0x20);
    EXPECT_EQ(corner.g, 0x20);
    EXPECT_EQ(corner.b, 0x20);
    ExpectMatchesGolden(dark, "multiview/mview_modern_dark.png");
    // Light again, with the soft shadow: no gaps.
    v->SetModernStyling(true, 120, 90, true, false);
    // The light variant uses system colours for the background and the text, where the dark one
    // sets fixed values.
    EXPECT_EQ(v->Background(), clWindow);
    EXPECT_EQ(v->SelectionColor(), ToColor(0xCEA27D));
    EXPECT_EQ(v->BottomTextFont().Color(), clWindowText);
    EXPECT_EQ(v->UpperGap(), 0);
    EXPECT_TRUE(v->SoftShadow().Enabled);
    EXPECT_EQ(v->ThumbWidth(), 120);
    EXPECT_EQ(v->ThumbHeight(), 90);
    TBitmap light(v->Width(), v->Height());
    v->PaintTo(light);
    ExpectMatchesGolden(light, "multiview/mview_modern_light.png");
}

} // namespace rs::test::mview_select_test

namespace rs::test::mview_select_test {

TEST(MViewOrder, FolderFillByMaskAppends) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("rs_mview_fill_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "sub");
    for (const char* n : {"a.JPG", "b.jpeg", "c.png", ".hidden.png"})
        std::fclose(std::fopen((dir / n).c_str(), "w"));
    auto v = Grid(0);
    v->FillFromDirectory(dir.string(), TRSFolderFileTypes::rsfCustom, "*.jpg;*.png");
    std::vector<std::string> got = order::Names(*v);
    // The names are sorted before comparing, so the test does not depend on the order in which the
    // folder is read.
    std::sort(got.begin(), got.end());
    // The mask ignores case, so a.JPG matches *.jpg, while b.jpeg matches neither pattern. Hidden
    // files and folders stay out unless asked for.
    EXPECT_EQ(got, (std::vector<std::string>{"a.JPG", "c.png"}));
    EXPECT_EQ(v->SelectedImage(), 1);
    // A fill appends: the same folder again lists its files twice; folders and hidden files
    // when asked, and OnImageAdd may refuse.
    v->OnImageAdd = [](TObject*, int32_t, const std::string& Name, bool, bool, int64_t, TDateTime, TDateTime,
                       bool& Allow) { Allow = Name.find("c.png") == std::string::npos; };
    v->FillFromDirectory(dir.string(), TRSFolderFileTypes::rsfCustom, "*.png", true,
                         TRSRastrumMViewDefaultText::rsdtNone, TRSRastrumMViewDefaultText::rsdtNone,
                         TRSRastrumMViewDefaultText::rsdtNone, true, true);
    // The first fill left a.JPG and c.png. The second finds c.png again, but the handler refuses
    // it, so just .hidden.png and sub are added and c.png appears once.
    got = order::Names(*v);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{".hidden.png", "a.JPG", "c.png", "sub"}));
    std::filesystem::remove_all(dir);
}

} // namespace rs::test::mview_select_test

namespace rs::test::mview_select_test {

TEST(MViewSelect, HoverColourFollowsThePointerPastTenPixels) {
    auto v = Grid(8);
    auto hovered = [&](int32_t idx) {
        // The view is painted into a bitmap and sampled 2 pixels inside the corner of the cell,
        // where the hover colour shows beside the picture.
        TBitmap shot(v->Width(), v->Height());
        v->PaintTo(shot);
        const InkRgb p =
            InkPixel(shot, v->GetImageX(idx) - v->ViewX() + 2, v->GetImageY(idx) - v->ViewY() + 2);
        return p.r == 0xE5 && p.g == 0xF3 && p.b == 0xFF;
    };
    const TPoint a = At(*v, 1);
    // The first move sets the starting point and the second is 5 pixels away, too little to count.
    // The move to image 2 goes well past ten pixels and turns the colour on there.
    v->SendMouseMove(a);
    v->SendMouseMove({a.X + 5, a.Y});
    EXPECT_FALSE(hovered(1));
    v->SendMouseMove(At(*v, 2));
    EXPECT_TRUE(hovered(2));
    EXPECT_FALSE(hovered(1));
    // A key resets the hover state.
    v->SendKey(vkRight);
    EXPECT_FALSE(hovered(2));
}

} // namespace rs::test::mview_select_test
