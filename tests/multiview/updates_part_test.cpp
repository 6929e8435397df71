// The thumbnail view's updates as a part of their own, over a fake view: nothing while a lock is
// held, during an update or when the view cannot paint; the last unlock updates (the release
// without an update does not); the order of an update's steps; the bars arranged again until
// the client settles, at most 9 rounds; the scroll position clamped; the current image
// scrolled into view and moved off a hidden entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsmupdates.h"

namespace rs {

namespace {

// Entries in one column of 50-pixel cells; the client 100 x 100.
struct TUpdateView final : public IRSMUpdatesHost {
    // Stays null unless a test lets Arrange call back into the updater, so Arrange checks it
    // first.
    TRSMUpdates* Self = nullptr;
    bool Paintable = true, UpdateAgain = false;
    int32_t BarRounds = 0; // the scroll bars change the client this many times
    // Independent of the entries: ten cells end at y 500, yet the limit is 1000, so only an origin
    // beyond 1000 needs clamping.
    TPoint Origin{0, 0}, Limit{0, 1000};
    int32_t Current = -1;
    // Its size is also the entry count, so these ten flags make ten entries.
    std::vector<bool> Hidden = std::vector<bool>(10, false);
    // Only the steps that act are logged; the queries stay silent, so an expected list holds
    // nothing but steps, in order.
    std::vector<std::string> Log;

    bool CanUpdate() override { return Paintable; }
    bool KeepCurrentVisible() override { return true; }
    void ClearDisplayCopies() override { Log.push_back("clear"); }
    void Arrange() override {
        // Logged before the nested call, so a nested update that did run would show as a second
        // "arrange". UpdateAgain is never reset, so it would also recurse without end.
        Log.push_back("arrange");
        if (UpdateAgain && Self)
            Self->Update(false, false); // an update inside an update does nothing
    }
    // The width grows as the bar rounds are used up: with 2 rounds it reads 98, then 99, then 100.
    TPoint ClientExtent() override { return TPoint{100 - BarRounds, 100}; }
    TPoint ViewOrigin() override { return Origin; }
    TPoint ViewLimit() override { return Limit; }
    // Stores what it is given without limiting it, so the position in the log is the one the
    // updater worked out.
    void ClampView(const TPoint& O) override {
        Origin = O;
        Log.push_back("clamp " + std::to_string(O.Y));
    }
    void SetView(const TPoint& O) override {
        Origin = O;
        Log.push_back("view " + std::to_string(O.Y));
    }
    // True tells the updater that the client changed and the arrangement is out of date; each true
    // uses up one round.
    bool UpdateScrollBars() override {
        Log.push_back("bars");
        if (BarRounds > 0) {
            --BarRounds;
            return true;
        }
        return false;
    }
    void Changed() override { Log.push_back("changed"); }
    void UpdateEnded() override { Log.push_back("ended"); }
    int32_t EntryCount() override { return static_cast<int32_t>(Hidden.size()); }
    int32_t CurrentEntry() override { return Current; }
    // Hidden entries keep their cell too: entry 4 is at y 200 whatever the flags say.
    bool EntryPlace(int32_t idx, TPoint& P) override {
        P = TPoint{0, idx * 50};
        return true;
    }
    TPoint CellSize() override { return TPoint{50, 50}; }
    // The index is not checked, so it must lie within Hidden; -1, no current entry, must not get
    // here.
    bool EntryFiltered(int32_t idx) override { return Hidden[static_cast<size_t>(idx)]; }
    // Only logged: Current keeps its old value.
    void SelectInstead(int32_t idx) override { Log.push_back("select " + std::to_string(idx)); }
    void Invalidate() override { Log.push_back("invalidate"); }
};

using V = std::vector<std::string>;

TEST(MViewUpdatesPart, LocksAndTheLastUnlock) {
    TUpdateView view;
    TRSMUpdates u(view);
    u.LockPaint();
    u.LockPaint();
    u.LockUpdate();
    u.Update(false, false);
    EXPECT_TRUE(view.Log.empty()) << "locked";
    // The unlock calls return the locks of their own kind still held, so one of the two paint
    // locks is left here.
    EXPECT_EQ(u.UnlockPaint(), 1);
    EXPECT_EQ(u.NPUnlockPaint(), 0) << "released without an update";
    EXPECT_EQ(u.NPUnlockPaint(), 0) << "never below 0";
    EXPECT_TRUE(view.Log.empty()) << "the update lock still held";
    EXPECT_EQ(u.UnlockUpdate(), 0);
    EXPECT_EQ(view.Log, (V{"clear", "arrange", "bars", "changed", "ended", "invalidate"}))
        << "the last unlock updates with the display copies made anew";
    view.Log.clear();
    EXPECT_EQ(u.UnlockUpdate(), 0);
    EXPECT_EQ(u.UnlockPaint(), 0);
    EXPECT_TRUE(view.Log.empty()) << "unlocking an unlocked view does nothing";
    // No lock is held any more, so only Paintable can stop this update.
    view.Paintable = false;
    u.Update(true, true);
    EXPECT_TRUE(view.Log.empty()) << "a view that cannot paint";
}

TEST(MViewUpdatesPart, AnUpdatesSteps) {
    struct TCase {
        const char* Name;
        int32_t BarRounds;
        TPoint Origin;
        int32_t Current;
        bool Reposition, UpdateAgain;
        V Want;
    };
    // Two bar changes take three rounds, as the third "bars" reports no change. When they never
    // settle, nine pairs are followed by one last "arrange", so the final client is still arranged
    // for. Entry 4 spans 200 to 250, and 250 less the client height of 100 gives "view 150"; entry
    // 2 starts at 100, above the origin of 300, so its top becomes the origin.
    const TCase cases[] = {
        {"the bars change the client twice: arranged again until it settles",
         2,
         {0, 0},
         -1,
         false,
         false,
         {"arrange", "bars", "arrange", "bars", "arrange", "bars", "changed", "ended", "invalidate"}},
        {"the bars never settle: 9 rounds",
         20,
         {0, 0},
         -1,
         false,
         false,
         {"arrange", "bars", "arrange", "bars",    "arrange", "bars",      "arrange", "bars",
          "arrange", "bars", "arrange", "bars",    "arrange", "bars",      "arrange", "bars",
          "arrange", "bars", "arrange", "changed", "ended",   "invalidate"}},
        {"a position beyond the limit is clamped",
         0,
         {0, 1500},
         -1,
         false,
         false,
         {"arrange", "clamp 1000", "bars", "changed", "ended", "invalidate"}},
        {"an update inside an update does nothing",
         0,
         {0, 0},
         -1,
         false,
         true,
         {"arrange", "bars", "changed", "ended", "invalidate"}},
        {"the current image below the client scrolled into view",
         0,
         {0, 0},
         4,
         true,
         false,
         {"arrange", "bars", "changed", "ended", "view 150", "invalidate"}},
        {"the current image above the client",
         0,
         {0, 300},
         2,
         true,
         false,
         {"arrange", "bars", "changed", "ended", "view 100", "invalidate"}},
    };
    for (const TCase& c : cases) {
        TUpdateView view;
        TRSMUpdates u(view);
        view.Self = &u;
        view.BarRounds = c.BarRounds;
        view.Origin = c.Origin;
        view.Current = c.Current;
        view.UpdateAgain = c.UpdateAgain;
        // The first argument is false, so no expected list starts with "clear".
        u.Update(false, c.Reposition);
        EXPECT_EQ(view.Log, c.Want) << c.Name;
    }
}

TEST(MViewUpdatesPart, AHiddenCurrentImageGivesWayToTheNextShownOne) {
    struct TCase {
        const char* Name;
        std::vector<int32_t> Hidden;
        int32_t Current;
        const char* Want; // the last step before the repaint
    };
    // With 3 and 4 hidden the search forward from 3 passes 4 and stops at 5. From 8 nothing is
    // shown after it, so it goes back past 7 to 6.
    const TCase cases[] = {
        {"the next one after it", {3, 4}, 3, "select 5"},
        {"else the one before it", {7, 8, 9}, 8, "select 6"},
        {"none shown: no selection", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 5, "select -1"},
        {"a shown current image stays", {2}, 3, "ended"},
    };
    for (const TCase& c : cases) {
        TUpdateView view;
        TRSMUpdates u(view);
        for (const int32_t h : c.Hidden)
            view.Hidden[static_cast<size_t>(h)] = true;
        view.Current = c.Current;
        u.Update(false, false);
        // Guards the index below: size() is unsigned, so with fewer than two entries the
        // subtraction would wrap around.
        ASSERT_GE(view.Log.size(), 2u) << c.Name;
        EXPECT_EQ(view.Log[view.Log.size() - 2], c.Want) << c.Name;
        EXPECT_EQ(view.Log.back(), "invalidate") << c.Name;
    }
}

} // namespace
} // namespace rs
