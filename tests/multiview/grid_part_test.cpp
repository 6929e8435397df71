// Where the thumbnail view's entries lie and how the current image moves over them, as a part
// of its own over a fake view of 100-pixel cells with 4-pixel spacing in four columns: the
// nearest-and-counted search over hidden entries, what a refused or single-mode seek does, a
// scroll that goes nowhere, the application's and the animation's say in a hit test, the empty
// cells after the entries, the letter seek, the paint's candidate range and the scroll to the
// current image.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quiet_selection_host.h"
#include "rsmgrid.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmultibitmap.h"
#include "stringlist.h"

namespace rs {
namespace {

class TGridView final : public TQuietSelectionHost, public IRSMGridHost {
  public:
    TRSMLayoutSettings Settings;
    std::vector<std::unique_ptr<TRSImageInfo>> Entries;
    TPoint View{0, 0}, Limit{1000, 1000}, Client{420, 210};
    bool Locked = false, Window = true, Refuse = false, Animated = false;
    int32_t Frame = 0, AnimationAnswer = -1;
    // Set: the application's answer to every hit test.
    int32_t AppAnswer = -2;
    std::vector<std::string> Log;

    // Count entries named by Names (cycled), those in Hidden filtered out, the rest placed in
    // rows of four from (4, 4).
    TGridView(int32_t Count, const std::set<int32_t>& Hidden = {}, std::vector<std::string> Names = {"a"}) {
        Settings.GridWidth = Settings.CurrentGridWidth = 4;
        Settings.ThumbnailOptionsEx = {};
        int32_t shown = 0;
        for (int32_t i = 0; i < Count; ++i) {
            auto& info = *Entries.emplace_back(std::make_unique<TRSImageInfo>(nullptr));
            info.Filename = Names[static_cast<size_t>(i) % Names.size()];
            info.ID = 100 + i;
            info.Filtered = Hidden.count(i) > 0;
            info.row = info.Filtered ? -1 : shown / 4;
            info.col = info.Filtered ? -1 : shown % 4;
            info.X = info.Filtered ? 0 : 4 + info.col * 104;
            info.Y = info.Filtered ? 0 : 4 + info.row * 104;
            shown += info.Filtered ? 0 : 1;
        }
    }

    // IRSMSelectionHost and IRSMGridHost
    int32_t EntryCount() override { return static_cast<int32_t>(Entries.size()); }
    bool EntryHidden(int32_t idx) override { return Entry(idx) && Entry(idx)->Filtered; }
    void CurrentChanged() override { Log.push_back("current"); }

    // IRSMGridHost
    const TRSImageInfo* Entry(int32_t idx) override {
        return idx >= 0 && idx < EntryCount() ? Entries[static_cast<size_t>(idx)].get() : nullptr;
    }
    TRSMLayout GridLayout() override {
        TRSMLayout L;
        Settings.FillLayout(L, [](const TFont&) { return 0; });
        L.ShowText = false;
        L.FilteredCount = 0;
        for (const auto& e : Entries)
            L.FilteredCount += e->Filtered ? 0 : 1;
        L.HasParent = true;
        L.ClientWidth = L.ControlWidth = Client.X;
        L.ClientHeight = L.ControlHeight = Client.Y;
        return L;
    }
    TPoint ClientSize() override { return Client; }
    TPoint Origin() override { return View; }
    TPoint OriginLimit() override { return Limit; }
    void MoveOrigin(int32_t X, int32_t Y) override {
        View = {X, Y};
        Log.push_back("origin " + std::to_string(X) + "," + std::to_string(Y));
    }
    bool ScrollLocked() override { return Locked; }
    bool InWindow() override { return Window; }
    bool AnimationImageAt(int32_t, int32_t, int32_t& idx) override {
        idx = AnimationAnswer;
        return Animated;
    }
    int32_t ShownFrame() override { return Frame; }
    void ShowFrame(int32_t idx) override { Log.push_back("frame " + std::to_string(idx)); }
    void HitNotice(int32_t& idx, int32_t, int32_t) override {
        if (AppAnswer != -2)
            idx = AppAnswer;
    }
    bool SelectionChanging(int32_t NewIndex) override {
        Log.push_back("changing " + std::to_string(NewIndex));
        return !Refuse;
    }
    void SeekBegins() override { Log.push_back("seek"); }
    void LetterSought() override { Log.push_back("refresh"); }
};

struct TGridFixture {
    TGridView View;
    TRSMSelection Sel{View};
    TRSMGrid Grid{View, View.Settings, Sel};
    explicit TGridFixture(int32_t Count, const std::set<int32_t>& Hidden = {},
                          std::vector<std::string> Names = {"a"})
        : View(Count, Hidden, std::move(Names)) {}
};

using V = std::vector<std::string>;

TEST(MViewGridPart, FindVisibleImageCountsShownEntriesAndTurnsOnlyForTheNearest) {
    struct TCase {
        int32_t Count;
        std::set<int32_t> Hidden;
        int32_t idx, Dir, Steps, Want;
    };
    const TCase cases[] = {
        {0, {}, 3, 1, 1, -1},                // no entries
        {6, {}, 9, -1, 0, 5},                // the start clamped to the last entry
        {6, {2, 3}, 1, 1, 1, 4},             // hidden entries are not counted
        {6, {2, 3}, 1, 1, 2, 5},             //
        {6, {2, 3}, 1, 1, 3, 1},             // not that many: the start
        {6, {4, 5}, 4, 1, 0, 3},             // the nearest turns at the end and goes back
        {6, {0, 1}, 1, -1, 0, 2},            // the same at the beginning
        {6, {0, 1, 2, 3, 4, 5}, 2, 1, 0, 2}, // none shown: the start
        {6, {4, 5}, 3, 1, 1, 3},             // a counted search does not turn
        {1, {}, 0, 1, 1, 0},                 // one entry: no step
        {6, {}, -1, 1, 1, 0},                // nothing current: forward from before the first
    };
    for (const TCase& c : cases) {
        TGridFixture f(c.Count, c.Hidden);
        EXPECT_EQ(f.Grid.FindVisibleImage(c.idx, c.Dir, c.Steps), c.Want)
            << c.Count << " entries from " << c.idx << " dir " << c.Dir << " count " << c.Steps;
    }
}

TEST(MViewGridPart, ASeekAsksFirstAndARefusalChangesNothing) {
    TGridFixture f(12);
    f.Sel.SetCurrent(5, false);
    f.View.Log.clear();
    f.View.Refuse = true;
    EXPECT_EQ(f.Grid.Seek(TRSIOSeekDestination::rsioSeekNext), -1);
    EXPECT_FALSE(f.Grid.SelectSeekEx(TRSSeek::iskDown, -1));
    EXPECT_EQ(f.Sel.Current(), 5);
    EXPECT_EQ(f.View.Log, (V{"changing 6", "seek", "changing 9"}));

    // Allowed: the step selects, then scrolls the cell into the client area (two rows fit).
    f.View.Refuse = false;
    f.View.Log.clear();
    EXPECT_EQ(f.Grid.Seek(TRSIOSeekDestination::rsioSeekLast), 11);
    EXPECT_EQ(f.View.Log, (V{"changing 11", "current", "origin 0,102"}));

    // The single mode shows the frame after the shown one and leaves the selection.
    f.View.Settings.DisplayMode = TRSMDisplayMode::mdSingle;
    f.View.Frame = 2;
    f.View.Log.clear();
    EXPECT_EQ(f.Grid.Seek(TRSIOSeekDestination::rsioSeekPrior), 1);
    EXPECT_EQ(f.View.Log, (V{"changing 1", "frame 1"}));
    EXPECT_EQ(f.Sel.Current(), 11);
}

TEST(MViewGridPart, TheScrollPositionMovesOnlyWhenItChangesAndStaysWithinItsLimits) {
    TGridFixture f(12);
    f.View.View = {10, 20};
    f.Grid.SetViewXY(10, 20);
    EXPECT_TRUE(f.View.Log.empty()) << "where it is already: no repaint, no bars";
    f.Grid.SetViewXY(-5, 5000);
    EXPECT_EQ(f.View.Log, (V{"origin 0,1000"}));
    f.Grid.DisplayImageAt(5, 1, 2);
    EXPECT_EQ(f.View.Log.back(), "origin 109,110") << "entry 5 lies at (108, 108)";
    f.View.Log.clear();
    f.View.Entries[6]->Filtered = true;
    f.Grid.DisplayImageAt(6, 0, 0);
    f.Grid.DisplayImageAt(40, 0, 0);
    EXPECT_TRUE(f.View.Log.empty()) << "a hidden entry or none: nowhere to go";
}

TEST(MViewGridPart, TheAnimationTheSingleModeAndTheApplicationHaveTheirSayInAHitTest) {
    TGridFixture f(6);
    EXPECT_EQ(f.Grid.ImageAtPointNotify(110, 10, true, true), 1);
    f.View.AppAnswer = 4;
    EXPECT_EQ(f.Grid.ImageAtPointNotify(110, 10, true, true), 4) << "the application changed it";
    EXPECT_EQ(f.Grid.ImageAtPoint(110, 10, true, true), 1) << "the plain hit test asks nobody";
    f.View.Settings.DisplayMode = TRSMDisplayMode::mdSingle;
    f.View.Frame = 9;
    EXPECT_EQ(f.Grid.ImageAtPoint(110, 10, true, true), 5) << "the shown frame, within the entries";
    f.View.Animated = true;
    f.View.AnimationAnswer = 3;
    EXPECT_EQ(f.Grid.ImageAtPoint(110, 10, true, true), 3) << "an animation answers before the single mode";
}

// Entries 1 and 2 of seven hidden: the five shown ones fill row 0 and the first cell of row 1.
// The grid place of row 1's second cell (5) is a valid index, entry 5 shown at the end of row 0;
// a point in that empty cell named it.
TEST(MViewGridPart, AnEmptyCellAfterTheEntriesNamesNoEntryWhateverIsHiddenBeforeIt) {
    struct TCase {
        bool Region;
        int32_t Want;
    };
    for (const TCase& c : {TCase{false, -1}, TCase{true, 6}}) {
        TGridFixture f(7, {1, 2});
        f.Sel.SetOption(TRSMultiSelectionOption::rsmoRegion, c.Region);
        EXPECT_EQ(f.Grid.ImageAtPoint(110, 110, true, false), c.Want) << "region " << c.Region;
        EXPECT_EQ(f.Grid.ImageAtPoint(320, 10, true, false), 5) << "the fourth cell shows entry 5";
        EXPECT_EQ(f.Grid.ImageAtPoint(10, 110, true, false), 6) << "the fifth cell shows entry 6";
        EXPECT_EQ(f.Grid.ImageAtGridPos(1, 1), 5) << "the grid place itself when fewer are shown";
    }
}

TEST(MViewGridPart, ALetterSeekSkipsTheCurrentHiddenAndNamelessEntriesAndWraps) {
    TGridFixture f(6, {4}, {"/p/Bear.png", "/p/cat.png", "", "/p/bee.png", "/p/bat.png", "/p/ant.png"});
    f.Sel.SetCurrent(3, false);
    f.View.Log.clear();
    EXPECT_TRUE(f.Grid.SelectSeek('b'));
    EXPECT_EQ(f.Sel.Current(), 0) << "entry 4 is hidden: the search wraps to the first";
    EXPECT_EQ(f.View.Log, (V{"seek", "current", "refresh"}));
    f.View.Log.clear();
    EXPECT_FALSE(f.Grid.SelectSeek('d'));
    EXPECT_EQ(f.View.Log, (V{"seek"}));
    f.Sel.SetCurrent(1, false);
    EXPECT_FALSE(f.Grid.SelectSeek('C')) << "the current image itself is never a match";
}

TEST(MViewGridPart, APaintLooksAtTheRowsOnScreenOnlyWhileTheEntriesAreInTheOrderLeft) {
    TGridFixture f(40);
    f.View.View = {0, 208};
    const TPoint cell{100, 100};
    const TRect client{0, 0, 419, 209};
    const std::pair<int32_t, int32_t> all{0, 40};
    EXPECT_EQ(f.Grid.CandidateRange(40, cell, client), all) << "nothing arranged yet";
    f.Grid.Arranged(true);
    // Scrolled down to 208, the client area shows 208..417: rows 2 and 3 (from 212 and 316); row 1
    // ends at 207 and row 4 starts at 420.
    EXPECT_EQ(f.Grid.CandidateRange(40, cell, client), (std::pair<int32_t, int32_t>{8, 16}));
    EXPECT_EQ(f.Grid.CandidateRange(39, cell, client), (std::pair<int32_t, int32_t>{0, 39}))
        << "another count than the arrangement left";
    f.View.Entries[9]->Filtered = true;
    EXPECT_EQ(f.Grid.CandidateRange(40, cell, client), all) << "a hidden entry among the rows looked at";
    f.View.Entries[9]->Filtered = false;
    f.View.Settings.DisplayMode = TRSMDisplayMode::mdSingle;
    EXPECT_EQ(f.Grid.CandidateRange(40, cell, client), all);
    f.View.Settings.DisplayMode = TRSMDisplayMode::mdGrid;
    // The first record replaced since (an entry put in front, say): every entry.
    auto front = std::make_unique<TRSImageInfo>(nullptr);
    front->X = front->Y = 4;
    std::swap(f.View.Entries[0], front);
    EXPECT_EQ(f.Grid.CandidateRange(40, cell, client), all);
    std::swap(f.View.Entries[0], front);
    EXPECT_EQ(f.Grid.CandidateRange(40, cell, client), (std::pair<int32_t, int32_t>{8, 16}));
    f.Grid.Arranged(false);
    EXPECT_EQ(f.Grid.CandidateRange(40, cell, client), all) << "an arrangement out of grid order";
}

TEST(MViewGridPart, ScrollingToTheCurrentImageWaitsForLocksAndAMultipleSelection) {
    TGridFixture f(12, {10, 11});
    f.Sel.SetCurrentQuiet(11);
    f.View.Locked = true;
    f.Grid.ScrollToSelectedImage();
    EXPECT_EQ(f.Sel.Current(), 11) << "locked: not even the current image is checked";
    f.View.Locked = false;
    f.Sel.SetCurrentQuiet(30);
    f.Grid.ScrollToSelectedImage();
    EXPECT_EQ(f.Sel.Current(), 9) << "past the entries: the last shown one, quietly";
    EXPECT_EQ(f.View.Log, (V{"origin 0,102"})) << "its row's bottom at the client area's";
    f.View.Log.clear();
    f.Sel.EnableMultiSelect = f.Sel.MultiSelecting = true;
    f.View.View = {0, 0};
    f.Grid.ScrollToSelectedImage();
    EXPECT_TRUE(f.View.Log.empty()) << "while a multiple selection is being made";
}

TEST(MViewGridPart, FileNamesFollowTheShownFrameAndUnknownNamesGiveNoID) {
    TGridFixture f(4, {}, {"/p/a.png", "/p/b.png", "/p/c.png", "/p/d.png"});
    f.Sel.SetCurrent(1, false);
    f.View.Settings.DisplayMode = TRSMDisplayMode::mdSingle;
    f.View.Frame = 2;
    TStringList names;
    names.Add("stale");
    EXPECT_EQ(f.Grid.SelectedFilenames(names), 1);
    EXPECT_EQ(names[0], "/p/c.png") << "the single mode names the shown frame";
    TStringList ids;
    ids.Add("/P/D.PNG");
    ids.Add("/p/none.png");
    f.Grid.FilenamesToImageIDs(ids);
    EXPECT_EQ(ids[0], "103");
    EXPECT_EQ(ids[1], "-1");
}

} // namespace
} // namespace rs
