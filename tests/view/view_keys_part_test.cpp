// The image view's keys on their own over a host that records what it is asked: the order in
// which a key passes the tools, the control and the layers (a key cleared on the way stops
// there), a character a tool takes going no further, which arrow keys the view wants, and
// what an arrow moves by how much for each state of the selection, the layers and the locks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsviewkeys.h"

namespace rs::test::view_keys_part_test {

// Each test sets the plain fields of a fake host, which are the answers it will give, then builds
// a TRSViewKeys over it and sends a key. The overrides that act append a line to the shared Log,
// while most yes-or-no questions just return their field. The expected result is therefore a list
// of calls in order, and comparing the whole list also catches a call too many. The fields have to
// be set before the key is sent, and a fresh host for each case keeps the lines of one case out of
// the next.
struct FakeKeysHost : IRSViewKeysHost {
    std::vector<std::string> Log;
    // The control clears a key down or up to this value (0: keeps it).
    bool ControlClears = false;
    bool ToolTakesChars = false;
    bool ControlWants = false;
    bool SpecialHandled = false;
    // True by default, so an arrow counts as held unless a case says otherwise.
    bool Down = true;
    bool RulerTakes = false;
    TRSShiftLock Lock;
    bool ByKeyboard = false, Selection = false, LayersTake = false;

    // The key comes by value, so the tools see it but cannot clear it; the control and the layers
    // get a reference.
    void KeysToTools(TVirtualKey Key, bool D) override {
        Log.push_back((D ? "tools down " : "tools up ") + std::to_string(Key));
    }
    bool KeysCharToTools(uint32_t C) override {
        Log.push_back("tools char " + std::to_string(C));
        return ToolTakesChars;
    }
    // Writing 0 through the reference is how the control keeps a key from the layers.
    void KeysControlDown(TVirtualKey& Key, const TShiftState&) override {
        Log.push_back("control down");
        if (ControlClears)
            Key = 0;
    }
    void KeysControlUp(TVirtualKey& Key, const TShiftState&) override {
        Log.push_back("control up");
        if (ControlClears)
            Key = 0;
    }
    // A cleared character is logged as '0', since appending it as it is would put an invisible
    // zero byte into the line.
    void KeysControlPress(char& Key) override {
        Log.push_back(std::string("control press ") + (Key ? Key : '0'));
    }
    bool KeysControlWantsSpecial(TVirtualKey, const TShiftState&) override { return ControlWants; }
    // The layers come last and leave the key as it is, so their line only proves that the key got
    // this far.
    void KeysLayersDown(TVirtualKey&, const TShiftState&) override { Log.push_back("layers down"); }
    void KeysLayersUp(TVirtualKey&, const TShiftState&) override { Log.push_back("layers up"); }
    bool KeysSpecialEvent(TVirtualKey, const TShiftState&) override { return SpecialHandled; }
    bool KeysIsDown(TVirtualKey) override { return Down; }
    // Logs only when it takes the key, so cases without a ruler guide can expect a log free of it
    // even when the question was asked.
    bool KeysRulerTakes(TVirtualKey, const TShiftState&) override {
        if (RulerTakes)
            Log.push_back("ruler");
        return RulerTakes;
    }
    TRSShiftLock KeysShiftLock() override { return Lock; }
    bool KeysMoveByKeyboard() override { return ByKeyboard; }
    bool KeysSelected() override { return Selection; }
    bool KeysLayersTakeArrows() override { return LayersTake; }
    void KeysMoveSelection(int32_t dx, int32_t dy, bool Sizing) override {
        Moved("selection", dx, dy, Sizing);
    }
    void KeysMoveLayers(int32_t dx, int32_t dy, bool Sizing) override { Moved("layers", dx, dy, Sizing); }
    // Scrolling has no sizing form, so its line never ends in " size".
    void KeysScrollBy(int32_t dx, int32_t dy) override { Moved("scroll", dx, dy, false); }

    // One format for the three targets: "selection", 1, 0 and true give "selection 1,0 size".
    void Moved(const char* What, int32_t dx, int32_t dy, bool Sizing) {
        Log.push_back(std::string(What) + " " + std::to_string(dx) + "," + std::to_string(dy) +
                      (Sizing ? " size" : ""));
    }
};

TEST(ViewKeysPart, KeyPassesToolsControlThenLayersUnlessCleared) {
    for (const bool clears : {false, true}) {
        SCOPED_TRACE(clears);
        FakeKeysHost host;
        host.ControlClears = clears;
        TRSViewKeys keys(host);
        TVirtualKey key = vkDelete;
        keys.KeyDown(key, {});
        // Set again because KeyDown works on the variable itself and may have left 0 in it; the
        // key up must start as a real key.
        key = vkDelete;
        keys.KeyUp(key, {});
        const std::string d = std::to_string(vkDelete);
        // Clearing removes the layers' line from both halves, yet the tools still get the key up,
        // as they are asked before the control.
        if (clears)
            EXPECT_EQ(host.Log, (std::vector<std::string>{"tools down " + d, "control down", "tools up " + d,
                                                          "control up"}));
        else
            EXPECT_EQ(host.Log, (std::vector<std::string>{"tools down " + d, "control down", "layers down",
                                                          "tools up " + d, "control up", "layers up"}));
    }
}

TEST(ViewKeysPart, CharacterTakenByAToolReachesTheControlCleared) {
    for (const bool takes : {false, true}) {
        FakeKeysHost host;
        host.ToolTakesChars = takes;
        TRSViewKeys keys(host);
        char c = 'a';
        keys.KeyPress(c);
        // The character is cleared in the caller's variable too, not just in what the control is
        // handed.
        EXPECT_EQ(c, takes ? '\0' : 'a');
        // Just the last line is compared; what the tools were asked before it is not checked here.
        EXPECT_EQ(host.Log.back(), takes ? "control press 0" : "control press a");
    }
    // No character: the tools are not asked.
    FakeKeysHost host;
    TRSViewKeys keys(host);
    char c = '\0';
    keys.KeyPress(c);
    EXPECT_EQ(host.Log, (std::vector<std::string>{"control press 0"}));
}

// Asking whether a key is wanted can already act on it: the held left arrow is answered with true
// and has scrolled the view by -1 on the way.
TEST(ViewKeysPart, WhichSpecialKeysAreWanted) {
    struct Case {
        const char* Name;
        TVirtualKey Key;
        // Down is the answer to KeysIsDown. With it false the same left arrow is neither wanted
        // nor moves anything.
        bool ControlWants, Handled, Down, Ruler;
        bool Wanted;
        std::vector<std::string> Log;
    };
    const Case cases[] = {
        {"plain tab", vkTab, false, false, true, false, false, {}},
        {"control wants tab", vkTab, true, false, true, false, true, {}},
        {"event handled", vkLeft, false, true, true, false, true, {}},
        {"arrow held scrolls", vkLeft, false, false, true, false, true, {"scroll -1,0"}},
        {"arrow not held", vkLeft, false, false, false, false, false, {}},
        {"ruler guide takes arrow", vkRight, false, false, true, true, true, {"ruler"}},
        {"page key", vkNext, false, false, true, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeKeysHost host;
        host.ControlWants = c.ControlWants;
        host.SpecialHandled = c.Handled;
        host.Down = c.Down;
        host.RulerTakes = c.Ruler;
        // With keyboard moves on and neither a selection nor layers to take the arrow, scrolling
        // is what is left for it to do.
        host.ByKeyboard = true;
        TRSViewKeys keys(host);
        EXPECT_EQ(keys.WantSpecialKey(c.Key, {}), c.Wanted);
        EXPECT_EQ(host.Log, c.Log);
    }
}

// The rows fix an order of preference: a selection that may be moved by keyboard, then layers that
// take arrows, then the view if keyboard moves are on. With keyboard moves off and no layers
// taking arrows, a selection stays put and the view does not scroll in its place.
TEST(ViewKeysPart, WhatAnArrowMovesAndByHowMuch) {
    using enum TShiftStateItem;
    using enum TRSShiftLockItem;
    struct Case {
        const char* Name;
        TVirtualKey Key;
        TShiftState Shift;
        TRSShiftLock Lock;
        bool ByKeyboard, Selection, LayersTake;
        const char* Expected; // "" nothing moves
    };
    // Shift or the fast-move lock turns the step of 1 into 10, and Ctrl or the sizing lock asks
    // for sizing. Up with Shift gives 0,-10; left with the sizing lock gives -1,0 with " size".
    const Case cases[] = {
        {"selection left", vkLeft, {}, {}, true, true, true, "selection -1,0"},
        {"selection fast up", vkUp, TShiftState{ssShift}, {}, true, true, false, "selection 0,-10"},
        {"selection sized right", vkRight, TShiftState{ssCtrl}, {}, true, true, false, "selection 1,0 size"},
        {"selection not movable: layers", vkDown, {}, {}, false, true, true, "layers 0,1"},
        {"layers fast by lock",
         vkDown,
         {},
         TRSShiftLock{rsssShift_FastMove},
         false,
         false,
         true,
         "layers 0,10"},
        {"layers sized by lock",
         vkLeft,
         {},
         TRSShiftLock{rsssCtrl_KeySizing},
         true,
         false,
         true,
         "layers -1,0 size"},
        {"view scrolls", vkUp, {}, {}, true, false, false, "scroll 0,-1"},
        {"view fast", vkRight, TShiftState{ssShift}, {}, true, false, false, "scroll 10,0"},
        {"nothing movable", vkLeft, {}, {}, false, true, false, ""},
        {"no arrow", vkHome, {}, {}, true, true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeKeysHost host;
        host.Lock = c.Lock;
        host.ByKeyboard = c.ByKeyboard;
        host.Selection = c.Selection;
        host.LayersTake = c.LayersTake;
        TRSViewKeys keys(host);
        keys.MoveByArrowKey(c.Key, c.Shift);
        if (*c.Expected)
            EXPECT_EQ(host.Log, (std::vector<std::string>{c.Expected}));
        else
            EXPECT_TRUE(host.Log.empty());
    }
}

} // namespace rs::test::view_keys_part_test
