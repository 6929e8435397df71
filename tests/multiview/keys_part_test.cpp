// The thumbnail view's keys as a part of their own, over a fake view: which move, selection or
// editor each key asks for with the keys held, the selecting modes put back after a move, the
// anchor of a Shift run, letters, and what playback, a read-only view and KeyInteract hold back.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "quiet_selection_host.h"
#include "rsmkeys.h"
#include "rsmselection.h"

namespace rs {
namespace {

// Rename is F2 with no key held and select-all is Ctrl+A; the fake gives 0 for other shortcuts.
const TShortCut kRenameKey = ShortCut(vkF2, {}), kSelectAllKey = ShortCut('A', {TShiftStateItem::ssCtrl});

// Answers the key handling's questions from plain fields and logs what it is asked to do. Nothing
// moves here: a seek leaves the current image where it was, so a test that needs another one sets
// it by hand.
struct TKeysView final : public TQuietSelectionHost, public IRSMKeysHost {
    bool IsPlaying = false, IsReadOnly = false, Allow = true, LetterFound = true, User = false;
    // The selecting modes the selection had when the move was asked for.
    bool MultiAtSeek = false, InclusiveAtSeek = false;
    // Not owned, and null until KeysFixture sets it; Seek uses it unchecked, so the view cannot
    // take a move without it.
    TRSMSelection* Sel = nullptr;
    std::vector<std::string> Log;

    int32_t EntryCount() override { return 20; }
    // Hands back the flag as it was, for UserActionEnd to restore, so an action begun inside
    // another would not clear the outer one's mark.
    bool UserActionBegin() override { return std::exchange(User, true); }
    void UserActionEnd(bool Was, int32_t After) override {
        User = Was;
        Log.push_back("after " + std::to_string(After));
    }
    void BaseKeyDown(TVirtualKey&, const TShiftState&) override { Log.push_back("base down"); }
    void BaseKeyUp(TVirtualKey&, const TShiftState&) override { Log.push_back("base up"); }
    void KeyReleased() override { Log.push_back("released"); }
    bool Playing() override { return IsPlaying; }
    bool ReadOnly() override { return IsReadOnly; }
    TShortCut Shortcut(TRSKeyboardShortcut Which) override {
        return Which == TRSKeyboardShortcut::rssRename      ? kRenameKey
               : Which == TRSKeyboardShortcut::rssSelectAll ? kSelectAllKey
                                                            : 0;
    }
    void Rename() override { Log.push_back("rename"); }
    // The modes are copied during the call because they are put back before KeyDown returns. The "
    // user" ending shows that the move ran between UserActionBegin and UserActionEnd.
    bool Seek(TRSSeek Step, int32_t RangeStart) override {
        MultiAtSeek = Sel->MultiSelecting;
        InclusiveAtSeek = Sel->Inclusive;
        Log.push_back("seek " + std::to_string(static_cast<int>(Step)) + " from " +
                      std::to_string(RangeStart) + (User ? " user" : ""));
        return true;
    }
    bool SeekLetter(char C) override {
        Log.push_back(std::string("letter ") + C);
        return LetterFound;
    }
    // Logged before the answer, so a refusal still shows that the question was asked.
    bool AllowSelectAll() override {
        Log.push_back("allow all?");
        return Allow;
    }
    void SelectAll() override { Log.push_back("all"); }
    void Moved() override { Log.push_back("moved"); }
    void Beep() override { Log.push_back("beep"); }
};

// The members are built in the order declared: the selection needs the view, and the keys need
// both. The view's pointer back to the selection can therefore only be set in the constructor's
// body.
struct KeysFixture {
    TKeysView View;
    TRSMSelection Sel{View};
    TRSMKeys Keys{View, Sel};
    KeysFixture() {
        View.Sel = &Sel;
        Sel.EnableMultiSelect = true;
    }
    // The log of one key, without the base view's handling and the after-event around it.
    std::vector<std::string> Press(TVirtualKey& Key, TShiftState Shift = {}) {
        // Drops what an earlier press or the set-up logged, so the result is this key's alone. Key
        // is passed on by reference, which lets the caller see whether the handling set it to 0.
        // Only an exact "after 2" is filtered out below, so an after-event with another number
        // would stay in the result.
        View.Log.clear();
        Keys.KeyDown(Key, Shift);
        std::vector<std::string> out;
        for (const std::string& s : View.Log)
            if (s != "base down" && s != "after 2")
                out.push_back(s);
        return out;
    }
};

using V = std::vector<std::string>;
const TShiftState kNone{}, kShift{TShiftStateItem::ssShift}, kCtrl{TShiftStateItem::ssCtrl},
    kAlt{TShiftStateItem::ssAlt};

TEST(MViewKeysPart, EachKeyAsksForItsAction) {
    // TRSSeek ordinals: left 0, right 1, up 2, down 3, page down 4, page up 5, first 6, last 7.
    struct TCase {
        const char* Name;
        TVirtualKey Key;
        TShiftState Shift;
        V Want;
        TVirtualKey KeyAfter;
    };
    // KeyAfter is the key once handled: 0 for a letter or digit that was taken as a jump,
    // unchanged for the rest. In the Shift+Down case the anchor is -1 and the current image 5, so
    // the run starts from 5, while a plain arrow passes -1.
    const TCase cases[] = {
        {"left arrow", vkLeft, kNone, {"seek 0 from -1 user", "moved"}, vkLeft},
        {"right arrow", vkRight, kNone, {"seek 1 from -1 user", "moved"}, vkRight},
        {"up arrow", vkUp, kNone, {"seek 2 from -1 user", "moved"}, vkUp},
        {"down arrow", vkDown, kNone, {"seek 3 from -1 user", "moved"}, vkDown},
        {"Page Down", vkNext, kNone, {"seek 4 from -1 user", "moved"}, vkNext},
        {"Page Up", vkPrior, kNone, {"seek 5 from -1 user", "moved"}, vkPrior},
        {"Home", vkHome, kNone, {"seek 6 from -1 user", "moved"}, vkHome},
        {"End", vkEnd, kNone, {"seek 7 from -1 user", "moved"}, vkEnd},
        {"Shift+Down: the run from the current image",
         vkDown,
         kShift,
         {"seek 3 from 5 user", "moved"},
         vkDown},
        {"the rename shortcut", vkF2, kNone, {"rename"}, vkF2},
        {"the select-all shortcut", 'A', kCtrl, {"allow all?", "all"}, 'A'},
        {"a letter jumps and is taken", 'K', kNone, {"letter K"}, 0},
        {"a digit too", '7', kNone, {"letter 7"}, 0},
        {"Alt+letter is not a jump", 'K', kAlt, {}, 'K'},
        {"another key does nothing", vkSpace, kNone, {}, vkSpace},
    };
    for (const TCase& c : cases) {
        KeysFixture f;
        // Added to the starting set rather than replacing it: the arrow cases also count on moves
        // being allowed there.
        f.Keys.Interact.Include(TRSMKeyInteractItem::mkiLetterNavigation);
        f.Sel.SetCurrentQuiet(5);
        f.Sel.Anchor = -1;
        TVirtualKey key = c.Key;
        EXPECT_EQ(f.Press(key, c.Shift), c.Want) << c.Name;
        EXPECT_EQ(key, c.KeyAfter) << c.Name;
        // The user mark must be gone after the key, whether it led to an action or not.
        EXPECT_FALSE(f.View.User) << c.Name;
    }
}

TEST(MViewKeysPart, WhatHoldsTheKeysBack) {
    struct TCase {
        const char* Name;
        bool Playing, ReadOnly, Allow, LetterFound;
        TRSMKeyInteract Interact;
        TVirtualKey Key;
        TShiftState Shift;
        V Want;
    };
    using enum TRSMKeyInteractItem;
    const TRSMKeyInteract both{mkiMoveSelected, mkiLetterNavigation};
    // Each case departs in one point from a set-up in which its key would act, so the shortened
    // list in Want is that point's doing. An empty list means that nothing came between the base
    // view's handling and the after-event.
    const TCase cases[] = {
        {"playback holds every key", true, false, true, true, both, vkDown, kNone, {}},
        {"a read-only view renames nothing", false, true, true, true, both, vkF2, kNone, {}},
        {"the application refuses select-all", false, false, false, true, both, 'A', kCtrl, {"allow all?"}},
        {"no moves: arrows do nothing", false, false, true, true, {mkiLetterNavigation}, vkDown, kNone, {}},
        {"no moves: no select-all", false, false, true, true, {mkiLetterNavigation}, 'A', kCtrl, {}},
        {"no letter navigation", false, false, true, true, {mkiMoveSelected}, 'K', kNone, {}},
        {"no file with that letter: a beep",
         false,
         false,
         true,
         false,
         both,
         'K',
         kNone,
         {"letter K", "beep"}},
    };
    for (const TCase& c : cases) {
        KeysFixture f;
        f.View.IsPlaying = c.Playing;
        f.View.IsReadOnly = c.ReadOnly;
        f.View.Allow = c.Allow;
        f.View.LetterFound = c.LetterFound;
        // Replaces the whole set, so a case that lists one item really lacks the other.
        f.Keys.Interact = c.Interact;
        TVirtualKey key = c.Key;
        EXPECT_EQ(f.Press(key, c.Shift), c.Want) << c.Name;
    }
}

TEST(MViewKeysPart, AMoveSelectsWhileHeldAndPutsTheModesBack) {
    KeysFixture f;
    f.Sel.SetCurrentQuiet(3);
    // No run is under way, so the first Shift move has to take its start from the current image,
    // 3.
    f.Sel.Anchor = -1;
    TVirtualKey key = vkDown;
    f.Press(key, kShift);
    EXPECT_TRUE(f.View.MultiAtSeek && f.View.InclusiveAtSeek) << "Shift selects while the move runs";
    EXPECT_FALSE(f.Sel.MultiSelecting || f.Sel.Inclusive) << "and the modes are put back";
    EXPECT_EQ(f.Sel.Anchor, 3) << "the run's start stays the anchor";
    // The next Shift move runs from the anchor, not from the image the last move reached.
    f.Sel.SetCurrentQuiet(7);
    // Set anew before the press, since KeyDown may change the variable it is given.
    key = vkDown;
    // The current image is 7 by now, yet the move is asked for from 3: a Shift run keeps its fixed
    // end while the other end travels.
    EXPECT_EQ(f.Press(key, kShift), (V{"seek 3 from 3 user", "moved"}));
    // A plain move drops the anchor.
    key = vkDown;
    f.Press(key, kNone);
    EXPECT_EQ(f.Sel.Anchor, -1);
    EXPECT_FALSE(f.View.MultiAtSeek);
    // Without multi-select, Ctrl does not select.
    f.Sel.EnableMultiSelect = false;
    key = vkDown;
    f.Press(key, kCtrl);
    EXPECT_FALSE(f.View.MultiAtSeek);
}

TEST(MViewKeysPart, KeysGoToTheBaseViewFirstAndRaiseTheirAfterEvents) {
    KeysFixture f;
    TVirtualKey key = vkDown;
    f.Keys.KeyDown(key, kNone);
    EXPECT_EQ(f.View.Log.front(), "base down");
    EXPECT_EQ(f.View.Log.back(), "after 2") << "the key-down after-event, once the handling ends";
    f.View.Log.clear();
    f.Keys.KeyUp(key, kNone);
    // The whole log is compared, so a key released raises no after-event through UserActionEnd.
    EXPECT_EQ(f.View.Log, (V{"base up", "released"}));
    // Even playback, which holds the key, raises the after-event.
    f.View.IsPlaying = true;
    f.View.Log.clear();
    // The base view still gets the key during playback; only the view's own action is held back.
    f.Keys.KeyDown(key, kNone);
    EXPECT_EQ(f.View.Log, (V{"base down", "after 2"}));
}

TEST(MViewKeysPart, NavigationKeysAreThePageUpToDownArrowRange) {
    // These eight have consecutive virtual key codes, 33 (Page Up) to 40 (Down), so a range check
    // can cover them.
    for (TVirtualKey k : {vkPrior, vkNext, vkEnd, vkHome, vkLeft, vkUp, vkRight, vkDown})
        EXPECT_TRUE(TRSMKeys::IsNavigation(k)) << k;
    // Space is 32, right below Page Up, and so tests the lower edge of the range.
    for (TVirtualKey k : {vkSpace, vkEscape, TVirtualKey('A'), vkF2})
        EXPECT_FALSE(TRSMKeys::IsNavigation(k)) << k;
}

} // namespace
} // namespace rs
