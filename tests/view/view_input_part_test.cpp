// The image view's pointer input at the window on its own over a host that records what it
// is asked: the control's events before the machine, a release or the pointer leaving taking
// the hint away (leaving only a layer's hover hint), and a pen's updates turned into pointer
// events (down, move, up, hover), with unchanged moves heard only by the extended handler and
// only changed contacts reaching the cursor tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsviewinput.h"
#include "viewinput.h"

namespace rs::test::view_input_part_test {

using enum TRSPointerEventType;

// Plays the view behind TRSViewInput and keeps what the input object asks of it. Control, machine,
// leave and hint calls share one Log, because their order relative to each other is what the tests
// check. Pen updates go to Events and ToTool as values, so that their fields can be compared.
// HintShown works in both directions: showing and clearing a hint change it, and InputHintShown
// reports it back.
struct FakeInputHost : IRSViewInputHost {
    std::vector<std::string> Log;
    // A test may set this directly to stand for a hint that did not come through HoverHint.
    bool HintShown = false;
    bool PenWanted = true;
    std::vector<std::pair<TRSPointerEventType, bool>> Events; // event, changed
    // Holds copies, so the updates can still be examined after PointerUpdate has returned.
    std::vector<TRSPenUpdate> ToTool;

    void InputControlDown(TMouseButton, TShiftState, int32_t, int32_t) override {
        Log.push_back("control down");
    }
    void InputControlMove(TShiftState, int32_t, int32_t) override { Log.push_back("control move"); }
    void InputControlUp(TMouseButton, TShiftState, int32_t, int32_t) override { Log.push_back("control up"); }
    void InputControlEnterLeave(bool Entered) override { Log.push_back(Entered ? "enter" : "leave"); }
    void InputMachineDown(TMouseButton, TShiftState, int32_t, int32_t) override {
        Log.push_back("machine down");
    }
    void InputMachineMove(TShiftState, int32_t, int32_t) override { Log.push_back("machine move"); }
    void InputMachineUp(TMouseButton, TShiftState, int32_t, int32_t) override { Log.push_back("machine up"); }
    void InputToolsLeave() override { Log.push_back("tools leave"); }
    void InputHideZoneCursor() override { Log.push_back("zone cursor"); }
    bool InputHintShown() override { return HintShown; }
    void InputShowHoverHint(const std::string& Text, int32_t, int32_t) override {
        Log.push_back("hint " + Text);
        HintShown = true;
    }
    void InputClearHint() override {
        Log.push_back("clear hint");
        HintShown = false;
    }
    bool InputPenWanted() override { return PenWanted; }
    TShiftState InputShiftState() override { return {}; }
    // Puts the client origin at screen (100, 50), so screen (110, 60) becomes client (10, 10). An
    // offset that differs in X and Y shows up a missing or swapped conversion.
    TPoint InputScreenToClient(const TPoint& Pos) override { return TPoint{Pos.X - 100, Pos.Y - 50}; }
    // Called for unchanged updates too, with Changed false; InputPenToTool is the filtered path.
    void InputPenEvents(TRSPenUpdate& U, bool Changed, const TPenPointerInfo&) override {
        Events.emplace_back(U.Event, Changed);
    }
    void InputPenToTool(const TRSPenUpdate& U) override { ToTool.push_back(U); }
};

TEST(ViewInputPart, ControlEventsComeBeforeTheMachine) {
    FakeInputHost host;
    TRSViewInput in(host);
    in.MouseDown(TMouseButton::mbLeft, {}, 1, 2);
    in.MouseMove({}, 3, 4);
    in.MouseUp(TMouseButton::mbLeft, {}, 3, 4);
    EXPECT_EQ(host.Log, (std::vector<std::string>{"control down", "machine down", "control move",
                                                  "machine move", "control up", "machine up"}));
}

TEST(ViewInputPart, HintsTakenAwayOnReleaseAndLeave) {
    {
        // A tool's hint goes at the release, before the machine's release.
        FakeInputHost host;
        host.HintShown = true;
        TRSViewInput in(host);
        in.MouseUp(TMouseButton::mbLeft, {}, 0, 0);
        EXPECT_EQ(host.Log, (std::vector<std::string>{"control up", "clear hint", "machine up"}));
    }
    {
        // Leaving takes a layer's hover hint away, once; a tool's hint stays.
        FakeInputHost host;
        TRSViewInput in(host);
        // Shown through HoverHint, not by setting HintShown, so that the input object knows the
        // hint as its own and takes it away on leaving.
        in.HoverHint("layer", 5, 5);
        EXPECT_TRUE(in.HoverHintShown());
        in.MouseEnterLeave(false);
        // The second leave repeats the three leave calls but has no hint left to clear, so "clear
        // hint" stands in the log once.
        in.MouseEnterLeave(false);
        EXPECT_FALSE(in.HoverHintShown());
        EXPECT_EQ(host.Log, (std::vector<std::string>{"hint layer", "leave", "tools leave", "zone cursor",
                                                      "clear hint", "leave", "tools leave", "zone cursor"}));
    }
    {
        FakeInputHost host;
        TRSViewInput in(host);
        // Entering is passed to the control only; tools, zone cursor and hint are left alone.
        in.MouseEnterLeave(true);
        EXPECT_EQ(host.Log, (std::vector<std::string>{"enter"}));
    }
}

// The steps form one sequence over a single input object, and each is judged against the state
// left by those before it. Reordering them or adding one in the middle changes what the later ones
// should expect.
TEST(ViewInputPart, PenUpdatesBecomePointerEvents) {
    struct Step {
        const char* Name;
        uint32_t Flags;
        TPoint Screen;
        uint32_t Pressure;
        TRSPointerEventType Event;
        bool Changed, ToTool;
    };
    const uint32_t contact = kPointerFlagInContact | kPointerFlagInRange | kPointerFlagFirstButton;
    // Contact after hovering is a down, further contact a move, and losing contact while in range
    // an up. At an unmoved point pressure decides: going from 500 to 509 counts as unchanged,
    // while 512 counts as a change. Hovering and going out of range never reach the tool, even
    // when changed.
    const Step steps[] = {
        {"hover", kPointerFlagInRange, {110, 60}, 0, rspeHover, true, false},
        {"hover, same place", kPointerFlagInRange, {110, 60}, 0, rspeHover, false, false},
        {"touch", contact, {110, 60}, 500, rspeDown, true, true},
        {"move", contact, {112, 60}, 500, rspeMove, true, true},
        {"same place, pressure in the same tenth", contact, {112, 60}, 509, rspeMove, false, false},
        {"same place, pressure of another tenth", contact, {112, 60}, 512, rspeMove, true, true},
        {"lift", kPointerFlagInRange, {112, 60}, 0, rspeUp, true, true},
        {"out of range", 0, {112, 60}, 0, rspeOther, true, false},
    };
    FakeInputHost host;
    TRSViewInput in(host);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Name);
        // Only the records are cleared; the input object keeps its pen state from step to step.
        host.Events.clear();
        host.ToTool.clear();
        TPenPointerInfo info;
        info.PointerFlags = s.Flags;
        info.ScreenPos = s.Screen;
        info.Pressure = s.Pressure;
        in.PointerUpdate(info);
        // One event per update, changed or not; the check also guards the indexing below.
        ASSERT_EQ(host.Events.size(), 1u);
        EXPECT_EQ(host.Events[0].first, s.Event);
        EXPECT_EQ(host.Events[0].second, s.Changed);
        ASSERT_EQ(host.ToTool.size(), s.ToTool ? 1u : 0u);
        if (s.ToTool) {
            // For the move to screen (112, 60) the tool must get client (12, 10).
            EXPECT_EQ(host.ToTool[0].Pos, (TPoint{s.Screen.X - 100, s.Screen.Y - 50}));
            // The lift no longer carries the first button flag, so its update arrives with
            // mbMiddle although the touch came with mbLeft.
            EXPECT_EQ(host.ToTool[0].Button,
                      (s.Flags & kPointerFlagFirstButton) ? TMouseButton::mbLeft : TMouseButton::mbMiddle);
        }
    }
    // Nobody listening: nothing is asked and nothing kept.
    host.PenWanted = false;
    host.Events.clear();
    TPenPointerInfo info;
    // The last step left the pen out of range, so this contact would be a new touch if anyone
    // wanted pen input.
    info.PointerFlags = contact;
    in.PointerUpdate(info);
    EXPECT_TRUE(host.Events.empty());
    // PointerDown still false shows that the update was dropped before it reached the stored
    // state, not merely left unreported.
    EXPECT_FALSE(in.PenState().PointerDown);
}

} // namespace rs::test::view_input_part_test
