// The thumbnail view's mouse handlers as a part of their own, over a fake view of 100 x 100
// cells in four columns with the real mouse and selection parts: the order of the steps a
// press, a move and a release take, what a column border, an animation, playback and an
// application's drag of the entries take over, and a drag run again where the pointer rests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "quiet_selection_host.h"
#include "rsmmouse.h"
#include "rsmpointer.h"
#include "rsmselection.h"

namespace rs {
namespace {

// Drives the real pointer part through presses, moves and releases and checks which callbacks it
// makes and in what order. One fake view stands behind all three host interfaces; the callbacks
// that matter append a line to Log, and its flags decide whether a column border, an animation or
// playback claims the mouse. A test sets the flags, calls Down, Move or Up, compares Log with the
// expected lines and clears it before the next step. The selection, mouse and pointer parts share
// this view, so a press that reaches the grid also changes the real selection.
struct TPointerView final : public TQuietSelectionHost, public IRSMMouseHost, public IRSMPointerHost {
    // Capture starts on because a drag is run again only while the mouse is captured; the flags
    // that start off describe a plain grid. User is the running user-action flag, not a setting.
    bool OnBorder = false, Held = false, Animation = false, IsPlaying = false, Capture = true, User = false;
    std::vector<std::string> Log;

    // ---- IRSMSelectionHost ----
    int32_t EntryCount() override { return 40; }
    int32_t EntryRow(int32_t idx) override { return idx / 4; }
    int32_t EntryCol(int32_t idx) override { return idx % 4; }
    // The inverse of EntryRow and EntryCol: entry 9 is row 2, column 1, and 2 * 4 + 1 gives 9
    // again. ImageAt and CellPlace assume the same four columns, so they must change together.
    int32_t EntryAtGridPos(int32_t Row, int32_t Col) override { return Row * 4 + Col; }
    bool SelectionShown() override { return true; }
    // ---- IRSMMouseHost ----
    TPoint ScrollOrigin() override { return TPoint{0, 0}; }
    void ScrollTo(int32_t, int32_t) override {}
    TPoint ClientExtent() override { return TPoint{400, 300}; }
    TPoint ScrolledExtent() override { return TPoint{400, 1000}; }
    int32_t ImageAt(int32_t X, int32_t Y, bool, bool) override {
        // Whole-number division picks the cell: (350, 250) gives 2 * 4 + 3 = 11. Negative
        // coordinates and anything right of the fourth column give -1; Y has no upper bound here,
        // so a test keeps it below 1000 to hit one of the 40 entries.
        return X >= 0 && Y >= 0 && X < 400 ? Y / 100 * 4 + X / 100 : -1;
    }
    int32_t ImageAtNotify(int32_t X, int32_t Y, bool B) override { return ImageAt(X, Y, true, B); }
    TPoint CellSize() override { return TPoint{100, 100}; }
    bool CellPlace(int32_t idx, TPoint& Pos) override {
        // The cell's top left corner, the counterpart of ImageAt: entry 5 lies at (100, 100).
        Pos = TPoint{idx % 4 * 100, idx / 4 * 100};
        return true;
    }
    bool AllowSelect(int32_t) override { return true; }
    bool ControlAt(int32_t, int32_t) override { return false; }
    bool ClickControl(int32_t, int32_t) override { return false; }
    bool ReadOnly() override { return false; }
    void Scrolled() override {}
    void ContinueLater() override {}
    void RepaintClient() override {}
    void RepaintRect(const TRect&) override {}
    void ClickSelected() override { Log.push_back("click selected"); }
    void BandSelected() override {}
    void ArmRename(int32_t, int32_t, int32_t) override {}
    void DisarmRename() override {}
    void SetDragScrollTimer(int32_t) override {}
    TRSMDragScrollAxes DragScrollAxes() override { return {}; }
    // ---- IRSMPointerHost ----
    bool UserActionBegin() override { return std::exchange(User, true); }
    void UserActionEnd(bool Was, int32_t After) override {
        User = Was;
        // A negative After leaves no line, so a move's log without "after" does not tell whether a
        // user action ended there.
        if (After >= 0)
            Log.push_back("after " + std::to_string(After));
    }
    void BaseMouseDown(TMouseButton, const TShiftState&, int32_t, int32_t) override {
        Log.push_back("base down");
    }
    void BaseMouseMove(const TShiftState&, int32_t, int32_t) override { Log.push_back("base move"); }
    void BaseMouseUp(TMouseButton, const TShiftState&, int32_t, int32_t) override {
        Log.push_back("base up");
    }
    // Logs the question whatever the answer, so the line also stands in a plain press. Answering
    // true ends the press: no "press begins" follows.
    bool ColumnPress(int32_t) override {
        Log.push_back("column press");
        return OnBorder;
    }
    void ColumnMoved() override { Log.push_back("column moved"); }
    // Leaves no line, unlike ColumnRelease, so a test sees this query only through the path the
    // part takes afterwards.
    bool ColumnHeld() override { return Held; }
    bool ColumnRelease() override {
        Log.push_back("column release");
        return Held;
    }
    void ColumnTrack(int32_t, int32_t) override { Log.push_back("column track"); }
    void ColumnHeaderClick(int32_t X, int32_t Y) override {
        Log.push_back("header click " + std::to_string(X) + "," + std::to_string(Y));
    }
    void MoveDone() override { Log.push_back("move done"); }
    // The " user" mark shows that the press starts after UserActionBegin and before UserActionEnd.
    void PressBegins() override { Log.push_back(std::string("press begins") + (User ? " user" : "")); }
    void WipeBand() override { Log.push_back("wipe band"); }
    // The three animation callbacks log just when they claim the mouse, so the expected logs of a
    // plain grid need no lines for a refusal.
    bool AnimationPress(TMouseButton, int32_t, int32_t) override {
        if (Animation)
            Log.push_back("animation press");
        return Animation;
    }
    bool AnimationDrag(bool Down, int32_t) override {
        if (Animation)
            Log.push_back(std::string("animation drag") + (Down ? " down" : ""));
        return Animation;
    }
    bool AnimationRelease() override {
        if (Animation)
            Log.push_back("animation release");
        return Animation;
    }
    void Hovering(int32_t, int32_t) override { Log.push_back("hover"); }
    void PointerHint(int32_t, int32_t, bool Dragging) override {
        Log.push_back(Dragging ? "drag hint" : "hint");
    }
    bool Playing() override { return IsPlaying; }
    bool Captured() override { return Capture; }
    // Records the move instead of passing it back to the pointer part, so ContinueDrag can be
    // checked by itself.
    void MoveAgain(const TShiftState& Shift, int32_t X, int32_t Y) override {
        Log.push_back("move again " + std::to_string(X) + "," + std::to_string(Y) +
                      (Shift.Contains(TShiftStateItem::ssLeft) ? " left" : ""));
    }
};

// Declaration order matters: each part is constructed from members above it, and destruction runs
// in reverse, so the view outlives the parts.
struct PointerFixture {
    TPointerView View;
    TRSMSelection Sel{View};
    TRSMMouse Mouse{View, Sel};
    TRSMPointer Pointer{View, Mouse};
};

using V = std::vector<std::string>;
const TShiftState kLeft{TShiftStateItem::ssLeft};

// (150, 50) lies in row 0, column 1, so the press must make entry 1 current. Down ends its user
// action with 0 and Up with 1, which is where "after 0" and "after 1" come from.
TEST(MViewPointerPart, APressMoveAndReleaseTakeTheirSteps) {
    PointerFixture f;
    f.Pointer.Down(TMouseButton::mbLeft, kLeft, 150, 50);
    EXPECT_EQ(f.View.Log, (V{"base down", "column press", "press begins user", "click selected", "after 0"}));
    EXPECT_EQ(f.Sel.Current(), 1) << "the press selects through the mouse part";
    f.View.Log.clear();
    // Still over entry 1, but with the left button in the shift state: neither the hover nor the
    // column tracking may run.
    f.Pointer.Move(kLeft, 160, 60);
    EXPECT_EQ(f.View.Log, (V{"base move", "column moved", "drag hint", "move done"})) << "a drag";
    f.View.Log.clear();
    f.Pointer.Up(TMouseButton::mbLeft, kLeft, 160, 60);
    EXPECT_EQ(f.View.Log, (V{"base up", "column release", "header click 160,60", "after 1"}))
        << "a click: the header row may take it";
    f.View.Log.clear();
    f.Pointer.Move({}, 250, 50);
    EXPECT_EQ(f.View.Log, (V{"base move", "column moved", "hover", "column track", "hint", "move done"}))
        << "no button: the hover, the column borders and the hint";
    EXPECT_FALSE(f.View.User);
}

TEST(MViewPointerPart, WhatTakesTheMouseOverFromTheGrid) {
    struct TCase {
        const char* Name;
        bool OnBorder, Held, Animation, Playing;
        V Down, Move, Up;
    };
    // On a border the held column sends even a move with the left button down the hover and
    // tracking path. An animation is asked after "press begins" and then replaces the click, the
    // drag hint and the header click. Playback leaves the press and the drag as on a plain grid
    // and drops just the header click.
    const TCase cases[] = {
        {"a press on a column border resizes it",
         true,
         true,
         false,
         false,
         {"base down", "column press", "after 0"},
         {"base move", "column moved", "hover", "column track", "hint", "move done"},
         {"base up", "column release", "after 1"}},
        {"an animation takes the press, the drag and the release",
         false,
         false,
         true,
         false,
         {"base down", "column press", "press begins user", "animation press", "after 0"},
         {"base move", "column moved", "animation drag down", "move done"},
         {"base up", "column release", "animation release", "after 1"}},
        {"playback holds the release",
         false,
         false,
         false,
         true,
         {"base down", "column press", "press begins user", "click selected", "after 0"},
         {"base move", "column moved", "drag hint", "move done"},
         {"base up", "column release", "after 1"}},
    };
    for (const TCase& c : cases) {
        // A new fixture for each case, since the selection and the remembered button would
        // otherwise carry over.
        PointerFixture f;
        f.View.OnBorder = c.OnBorder;
        f.View.Held = c.Held;
        f.View.Animation = c.Animation;
        f.View.IsPlaying = c.Playing;
        f.Pointer.Down(TMouseButton::mbLeft, kLeft, 150, 50);
        EXPECT_EQ(f.View.Log, c.Down) << c.Name;
        f.View.Log.clear();
        f.Pointer.Move(kLeft, 170, 70);
        EXPECT_EQ(f.View.Log, c.Move) << c.Name;
        f.View.Log.clear();
        f.Pointer.Up(TMouseButton::mbLeft, kLeft, 170, 70);
        EXPECT_EQ(f.View.Log, c.Up) << c.Name;
    }
}

TEST(MViewPointerPart, AnEntriesDragHoldsTheSelectionStill) {
    PointerFixture f;
    f.Pointer.Down(TMouseButton::mbLeft, kLeft, 50, 50);
    // Comes after the press, because the press is what selects entry 0, the selection that must
    // then hold still.
    f.Mouse.BeginEntriesDrag();
    f.View.Log.clear();
    // (350, 250) lies over entry 11, so a drag that still selected would have other entries to
    // pick up.
    f.Pointer.Move(kLeft, 350, 250);
    EXPECT_EQ(f.View.Log, (V{"base move", "column moved", "move done"}));
    EXPECT_EQ(f.Sel.List(), (std::vector<int32_t>{0}));
    f.View.Log.clear();
    f.Pointer.Up(TMouseButton::mbLeft, kLeft, 350, 250);
    EXPECT_EQ(f.View.Log, (V{"base up", "column release", "after 1"})) << "no click at the release";
}

TEST(MViewPointerPart, ADragRunsAgainWhereThePointerRests) {
    PointerFixture f;
    f.Pointer.ContinueDrag();
    EXPECT_TRUE(f.View.Log.empty()) << "no button down";
    f.Pointer.Down(TMouseButton::mbLeft, kLeft, 50, 50);
    // The shift state is empty here, so the part has to remember the button from Down. The point
    // comes from this latest move, (120, 80), not from the press at (50, 50).
    f.Pointer.Move(TShiftState{}, 120, 80);
    f.View.Log.clear();
    f.Pointer.ContinueDrag();
    EXPECT_EQ(f.View.Log, (V{"move again 120,80 left"})) << "the left button held, whatever the keys said";
    // No release has come, so the button still counts as down; losing the capture alone must stop
    // the repeat.
    f.View.Capture = false;
    f.View.Log.clear();
    f.Pointer.ContinueDrag();
    EXPECT_TRUE(f.View.Log.empty()) << "the mouse no longer captured";
}

} // namespace
} // namespace rs
