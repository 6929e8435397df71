// The frame of a view window (TRSViewFrame) alone, over a fake host that writes down what it
// is asked: which setters repaint, which update and with what reason, in which order; the
// bars shown and hidden only when their visibility changes and set before they show; the
// wheel offered to the application before the view's own action.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsviewframe.h"

namespace rs {
namespace view_frame_test {

// Each test hands a fresh host to a TRSViewFrame, drives the frame and compares what came back
// through IRSViewFrameHost. Commands to the host are appended to Calls as text, so comparing the
// vector checks order and arguments at once. Questions are answered from plain fields: Window for
// FrameHasWindow, TakeWheel for the wheel offer. Where a test needs a prepared frame or a second
// round, it clears Calls in between, so the expected list holds only the step under test.
class TFakeHost final : public IRSViewFrameHost {
  public:
    // Enums and colours are logged as decimal numbers; expected strings must be built with the
    // same casts and spacing.
    std::vector<std::string> Calls;
    // With false, a new scroll bar setting is stored by the frame but no bar is touched.
    bool Window = true;
    bool TakeWheel = false;

    void FrameInvalidate() override { Calls.push_back("invalidate"); }
    void FrameUpdate(TRSUpdateReason Reason) override {
        Calls.push_back("update " + std::to_string(static_cast<int>(Reason)));
    }
    // The unsigned cast keeps a minus sign out of the text; the chessboard case builds its
    // expected string the same way.
    void FrameSetBackground(TColor Value) override {
        Calls.push_back("background " + std::to_string(static_cast<uint32_t>(Value)));
    }
    void FrameDesignTimeViewChanged() override { Calls.push_back("design"); }
    void FrameBorderSingle(bool Single) override {
        Calls.push_back(Single ? "border single" : "border none");
    }
    // Not logged, so the frame may ask as often as it likes without disturbing the expected lists.
    bool FrameHasWindow() override { return Window; }
    void FrameShowBar(TScrollBarKind Kind, bool Visible) override {
        Calls.push_back(std::string(Kind == TScrollBarKind::sbVertical ? "v" : "h") +
                        (Visible ? " show" : " hide"));
    }
    // Logged as Max, Page, Position, which is not the order in which SetScrollBarState takes its
    // values: there the position comes before the page.
    void FrameBarState(TScrollBarKind Kind, bool Enabled, int32_t Max, int32_t Page,
                       int32_t Position) override {
        Calls.push_back(std::string(Kind == TScrollBarKind::sbVertical ? "v" : "h") + " state " +
                        (Enabled ? "on " : "off ") + std::to_string(Max) + " " + std::to_string(Page) + " " +
                        std::to_string(Position));
    }
    // Handled is written in both cases, so the frame's next step depends on TakeWheel alone.
    void FrameWheelOffer(const TShiftState&, int32_t Delta, const TPoint&, bool& Handled) override {
        Calls.push_back("offer " + std::to_string(Delta));
        Handled = TakeWheel;
    }
    void FrameWheelAction(int32_t Direction, int32_t X, int32_t Y) override {
        Calls.push_back("wheel " + std::to_string(Direction) + " at " + std::to_string(X) + "," +
                        std::to_string(Y));
    }
    void FramePointer(bool Entered) override { Calls.push_back(Entered ? "enter" : "leave"); }
};

// Built like the text in FrameUpdate, so the expected lists follow the enum if its numbers change.
const std::string kUpdate =
    "update " + std::to_string(static_cast<int>(TRSUpdateReason::rsurComponentStuffChanged));

TEST(ViewFrame, SettersRepaintAndUpdateOnlyOnAChange) {
    struct TCase {
        const char* Name;
        // A std::function because the wallpaper case captures the bitmap, which a plain function
        // pointer could not hold.
        std::function<void(TRSViewFrame&)> Set;
        std::vector<std::string> Calls; // the first call
        bool SameAgainQuiet;            // the same value a second time asks nothing
    };
    // Declared outside the loop so that it outlives each frame that is given it.
    TBitmap wall(4, 4, TPixelFormat::pf24bit);
    // A case marked quiet needs a value that differs from a new frame's default, or its first call
    // would log nothing. The chessboard without colours is the exception: it expects silence both
    // times.
    const TCase cases[] = {
        {"style",
         [](TRSViewFrame& F) { F.SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard); },
         {"invalidate", kUpdate},
         true},
        {"second colour",
         [](TRSViewFrame& F) { F.SetBackgroundColor2(clRed); },
         {"invalidate", kUpdate},
         true},
        {"gradient end", [](TRSViewFrame& F) { F.SetGradientEndColor(clRed); }, {kUpdate}, true},
        {"wallpaper style",
         [](TRSViewFrame& F) { F.SetWallpaperStyle(TRSWallpaperStyle::rswoTile); },
         {kUpdate},
         true},
        {"wallpaper", [&](TRSViewFrame& F) { F.SetWallpaper(&wall); }, {kUpdate}, false},
        {"draw version", [](TRSViewFrame& F) { F.SetDrawVersion(true); }, {"invalidate"}, false},
        {"design view",
         [](TRSViewFrame& F) { F.SetDesignTimeView(TRSDesignTimeView::dvLivePreview); },
         {"design"},
         true},
        {"border", [](TRSViewFrame& F) { F.SetBorderStyle(TBorderStyle::bsNone); }, {"border none"}, true},
        {"always visible", [](TRSViewFrame& F) { F.SetScrollBarsAlwaysVisible(true); }, {kUpdate}, false},
        // Colours through the view's setter; nothing repaints.
        {"chessboard",
         [](TRSViewFrame& F) { F.SetChessboardStyle(8, TBrushStyle::bsCross, clRed, clBlue); },
         {"background " + std::to_string(static_cast<uint32_t>(clRed))},
         false},
        {"chessboard without colours",
         [](TRSViewFrame& F) { F.SetChessboardStyle(8, TBrushStyle::bsCross, clNone, clNone); },
         {},
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeHost host;
        // A new frame for each case, so no setting carries over from the case before.
        TRSViewFrame frame(host);
        c.Set(frame);
        EXPECT_EQ(host.Calls, c.Calls);
        // Without this the second round would be compared together with the calls of the first.
        host.Calls.clear();
        c.Set(frame);
        // False asks for more than some call: the whole list must come again. SetDrawVersion(true)
        // twice, for instance, gives "invalidate" each time.
        if (c.SameAgainQuiet)
            EXPECT_TRUE(host.Calls.empty());
        else
            EXPECT_EQ(host.Calls, c.Calls);
    }
}

TEST(ViewFrame, ChessboardKeepsWhatClNoneLeavesAndParamsCarryTheSettings) {
    TFakeHost host;
    TRSViewFrame frame(host);
    frame.SetBackgroundColor2(clGreen);
    // clNone for both colours leaves the stored ones alone, while size and brush style are taken.
    // The green set just before must therefore come back as B.
    frame.SetChessboardStyle(12, TBrushStyle::bsDiagCross, clNone, clNone);
    TRSViewBackgroundParams p = frame.BackgroundParams(true);
    EXPECT_EQ(p.B, clGreen);
    EXPECT_EQ(p.ChessboardSize, 12);
    EXPECT_EQ(p.ChessboardBrushStyle, TBrushStyle::bsDiagCross);
    EXPECT_TRUE(p.BlankDesign);
    // The wallpaper is never missing: none given is an empty one.
    ASSERT_NE(p.Wallpaper, nullptr);
    // A null wallpaper must still give a usable bitmap of width 0, so code that reads the params
    // needs no null check. The params are fetched anew because p was filled before this call.
    frame.SetWallpaper(nullptr);
    ASSERT_NE(frame.BackgroundParams(false).Wallpaper, nullptr);
    EXPECT_EQ(frame.BackgroundParams(false).Wallpaper->Width(), 0);
}

TEST(ViewFrame, ScrollBarsShowAndHideOnlyWhatChanges) {
    struct TCase {
        const char* Name;
        bool Window;
        TScrollStyle Bars;
        std::vector<std::string> Calls; // with both bars shown before
        // Kept apart from Bars because the setting and the bars on show can differ: without a
        // window the frame stores ssNone but still reports ssBoth as shown.
        TScrollStyle ShownAfter;
    };
    // The vertical bar is handled before the horizontal one and a single update closes the list.
    // With ssBoth no bar changes, yet the update is still asked for.
    const TCase cases[] = {
        {"no window: stored only", false, TScrollStyle::ssNone, {}, TScrollStyle::ssBoth},
        {"none", true, TScrollStyle::ssNone, {"v hide", "h hide", kUpdate}, TScrollStyle::ssNone},
        {"horizontal", true, TScrollStyle::ssHorizontal, {"v hide", kUpdate}, TScrollStyle::ssHorizontal},
        {"vertical", true, TScrollStyle::ssVertical, {"h hide", kUpdate}, TScrollStyle::ssVertical},
        {"both", true, TScrollStyle::ssBoth, {kUpdate}, TScrollStyle::ssBoth},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeHost host;
        TRSViewFrame frame(host);
        // Brings both bars up first, so a hide in the expected list is a real change; the window
        // flag of the case is applied only afterwards.
        frame.SetScrollBarVisibility(TScrollStyle::ssBoth, true);
        host.Calls.clear();
        host.Window = c.Window;
        frame.SetScrollBars(c.Bars);
        EXPECT_EQ(frame.Bars().Bars, c.Bars);
        EXPECT_EQ(host.Calls, c.Calls);
        EXPECT_EQ(frame.CurrentScrollBars(), c.ShownAfter);
    }
}

TEST(ViewFrame, ABarsStateIsSetBeforeItShowsAndTruncated) {
    TFakeHost host;
    TRSViewFrame frame(host);
    // Position 100.9 and page 2000.7 lose their fractions, giving 100 and 2000, and the maximum is
    // 65535. The state comes before the show, so the bar never appears with old values.
    frame.SetScrollBarState(TScrollStyle::ssVertical, true, 100.9, 2000.7);
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"v state on 65535 2000 100", "v show"}));
    host.Calls.clear();
    // Shown already: only the state.
    frame.SetScrollBarState(TScrollStyle::ssBoth, false, 0, 0);
    // The vertical bar is visible from the first call and gets its state only; the horizontal one
    // gets its state and is then shown. Disabling a bar does not hide it.
    EXPECT_EQ(host.Calls,
              (std::vector<std::string>{"v state off 65535 0 0", "h state off 65535 0 0", "h show"}));
    EXPECT_EQ(frame.CurrentScrollBars(), TScrollStyle::ssBoth);
}

TEST(ViewFrame, TheWheelIsOfferedFirstAndStepsTowardsTheUserForANegativeDelta) {
    struct TCase {
        int32_t Delta;
        bool Taken;
        std::vector<std::string> Calls;
    };
    // The sign turns round: +120 becomes step -1 and -120 becomes step 1. When the application
    // takes the wheel, the offer is the only call.
    const TCase cases[] = {
        {120, false, {"offer 120", "wheel -1 at 5,7"}},
        {-120, false, {"offer -120", "wheel 1 at 5,7"}},
        {120, true, {"offer 120"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Delta);
        TFakeHost host;
        host.TakeWheel = c.Taken;
        TRSViewFrame frame(host);
        // The point reaches the wheel action unchanged, as "at 5,7" in the expected text.
        frame.WheelMessage(c.Delta, TPoint{5, 7}, TShiftState{});
        EXPECT_EQ(host.Calls, c.Calls);
    }
}

} // namespace view_frame_test
} // namespace rs
