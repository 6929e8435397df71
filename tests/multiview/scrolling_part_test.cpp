// The thumbnail view's scrolling as a part of its own, over a fake view: the position each
// scroll bar message asks for, the bars shown, hidden or disabled for the scrolled area, and
// the wheel's step or zoom with the notices around it, and the drag scrolling's axes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rsmscrolling.h"

namespace rs {
namespace {

// Checks the scrolling part against a fake view whose numbers are plain fields, so expected
// positions can be worked out by hand. A test sets up the view, builds the part over it and calls
// Target, Message, UpdateBars, DragAxes or Wheel; the part reads sizes, limits and settings back
// through the host interface. Scrolls, zooms, bar states and change notices land in Log in the
// order they happen. ScrollTo and SetZoom also update the view but clamp nothing, so the raw
// results stay visible.
struct TScrollView final : public IRSMScrollHost {
    // Limit is the furthest position to scroll to: 1000 down plus the client's 300 makes the 1300
    // of Extent. The fields are independent, so a test that changes one has to set the other
    // itself where both count.
    TPoint Origin{0, 300}, Client{400, 300}, Limit{200, 1000};
    TRSScrollBarParams HBar, VBar;
    TScrollStyle Wanted = TScrollStyle::ssBoth;
    bool AlwaysVisible = false, Animation = false, Ctrl = false, Single = false, Columns = false;
    TPoint Extent{400, 1300};
    // Indexed by the Vertical flag: 0 is the horizontal bar, 1 the vertical one.
    bool Shown[2] = {false, false};
    int32_t Count = 40;
    TRSMouseWheelParams Wheel{TRSMouseWheelParamsAction::rsmwVScroll};
    TRSMouseWheelParams CtrlWheel{TRSMouseWheelParamsAction::rsmwZoom};
    // A negative ZoomAnswer means that the zoom notice leaves the proposed value alone.
    double ZoomNow = 100, ZoomAnswer = -1;
    bool User = false;
    std::vector<std::string> Log;

    bool UserActionBegin() override { return std::exchange(User, true); }
    void UserActionEnd(bool Was, int32_t) override { User = Was; }
    TPoint ScrollOrigin() override { return Origin; }
    TPoint ClientExtent() override { return Client; }
    TPoint ScrollLimit() override { return Limit; }
    // Cells of 100 x 120 with a gap of 10; borders of 4 at the sides and 6 at the top.
    TPoint CellSize() override { return TPoint{100, 120}; }
    // The cell plus the gap of 10 each way. A line down moves by this size, a line up by the cell
    // and the border instead.
    TPoint OuterSize() override { return TPoint{110, 130}; }
    TPoint GridBorders() override { return TPoint{4, 6}; }
    bool SingleRow() override { return Single; }
    bool ColumnsSet() override { return Columns; }
    TPoint ScrolledExtent() override { return Extent; }
    int32_t BarThickness() override { return 17; }
    int32_t EntryCount() override { return Count; }
    const TRSScrollBarParams& BarParams(bool Vertical) override { return Vertical ? VBar : HBar; }
    TScrollStyle BarsWanted() override { return Wanted; }
    bool BarsAlwaysVisible() override { return AlwaysVisible; }
    bool ScrollsItself() override { return Animation; }
    bool BarShown(bool Vertical) override { return Shown[Vertical]; }
    void ShowBar(bool Vertical, bool Show) override { Shown[Vertical] = Show; }
    void SetBarState(bool Vertical, bool Enabled, double Position, double Page) override {
        // The casts cut fractions off: a position of 15135.1 is logged as 15135, the form the
        // expected lines use.
        Log.push_back(std::string(Vertical ? "v" : "h") + (Enabled ? " on " : " off ") +
                      std::to_string(static_cast<int>(Position)) + " " +
                      std::to_string(static_cast<int>(Page)));
    }
    void ScrollTo(bool Vertical, int32_t Pos) override {
        (Vertical ? Origin.Y : Origin.X) = Pos;
        // The mark shows that the user-action flag was up at the moment of the scroll itself.
        Log.push_back(std::string(Vertical ? "y " : "x ") + std::to_string(Pos) + (User ? " user" : ""));
    }
    void ViewChanged(int32_t Change) override { Log.push_back("changed " + std::to_string(Change)); }
    bool ControlDown() override { return Ctrl; }
    const TRSMouseWheelParams& WheelParams(bool Alt) override { return Alt ? CtrlWheel : Wheel; }
    double Zoom() override { return ZoomNow; }
    void Zooming(double& NewZoom, bool In) override {
        // Logs the proposal before an answer may replace it, so "in 130" followed by "zoom 250"
        // shows both values.
        Log.push_back(std::string(In ? "in " : "out ") + std::to_string(static_cast<int>(NewZoom)));
        if (ZoomAnswer >= 0)
            NewZoom = ZoomAnswer;
    }
    void SetZoom(double Value) override {
        ZoomNow = Value;
        Log.push_back("zoom " + std::to_string(static_cast<int>(Value)));
    }
};

// Line down from 300 adds 130 and line up takes off 126, so a step down and a step up go 300, 430,
// 304. The position asked for is not held to the scroll range: line left from 0 gives -104.
TEST(MViewScrollingPart, EachBarMessageAsksForItsPosition) {
    using enum TScrollCode;
    // A LineStep or PageStep of -1 leaves the step to the cells or the client, while 7 is taken as
    // pixels, 300 to 307. Position counts for the thumb codes; the other rows pass 0. An empty
    // Want means no scrolling at all, which is not the same as position 0.
    struct TCase {
        const char* Name;
        TScrollBarKind Kind;
        TScrollCode Code;
        int32_t Position, LineStep, PageStep;
        bool Tracking;
        std::optional<int32_t> Want;
    };
    // The thumb rows map 0..65535 onto 1000 + 300 - 1 = 1299 pixels: 32768 * 1299 / 65535 is
    // 649.5, cut to 649. The thumb itself covers 300 of the 1299, or 15135 units, so it gets no
    // further than 50400. The scale would give 999 there, and the limit could never be reached by
    // dragging, so the part must answer 1000. One unit less is back on the scale, at 998.
    const TScrollBarKind v = TScrollBarKind::sbVertical, h = TScrollBarKind::sbHorizontal;
    // From the origin (0, 300), a client of 400 x 300 and limits of (200, 1000).
    const TCase cases[] = {
        {"line up: a cell and the top border", v, scLineUp, 0, -1, -1, true, 300 - 120 - 6},
        {"line left: a cell and the side border", h, scLineUp, 0, -1, -1, true, 0 - 100 - 4},
        {"line down: a cell with its gap", v, scLineDown, 0, -1, -1, true, 300 + 130},
        {"line right: a cell with its gap", h, scLineDown, 0, -1, -1, true, 110},
        {"the bar's own line step", v, scLineDown, 0, 7, -1, true, 307},
        {"page up: the client height", v, scPageUp, 0, -1, -1, true, 0},
        {"page down: the bar's own page step", v, scPageDown, 0, -1, 50, true, 350},
        {"the top", v, scTop, 0, -1, -1, true, 0},
        {"the bottom: the limit", v, scBottom, 0, -1, -1, true, 1000},
        {"the thumb in the middle: on the scale", v, scPosition, 32768, -1, -1, true, 649},
        {"the thumb at the bar's end: the limit itself", v, scPosition, 65535 - 15135, -1, -1, true, 1000},
        {"the thumb a unit short of it: on the scale", v, scPosition, 65535 - 15136, -1, -1, true, 998},
        {"a track follows the thumb", v, scTrack, 32768, -1, -1, true, 649},
        {"a track while tracking is off: nothing", v, scTrack, 32768, -1, -1, false, std::nullopt},
        {"the end of a drag: nothing", v, scEndScroll, 0, -1, -1, true, std::nullopt},
    };
    for (const TCase& c : cases) {
        TScrollView view;
        TRSMScrolling part(view);
        // The steps go to the bar the case is about; the other bar keeps its defaults.
        TRSScrollBarParams& bar = c.Kind == v ? view.VBar : view.HBar;
        bar.LineStep = c.LineStep;
        bar.PageStep = c.PageStep;
        bar.Tracking = c.Tracking;
        EXPECT_EQ(part.Target(c.Kind, c.Code, c.Position), c.Want) << c.Name;
    }
}

TEST(MViewScrollingPart, AMessageScrollsAsAUserActionAndTellsTheView) {
    TScrollView view;
    TRSMScrolling part(view);
    // One line down takes Origin.Y from 300 to 430. The notice has to follow the scroll, when the
    // view already holds the new origin.
    part.Message(TScrollBarKind::sbVertical, TScrollCode::scLineDown, 0);
    EXPECT_EQ(view.Log, (std::vector<std::string>{"y 430 user", "changed 0"}));
    EXPECT_FALSE(view.User) << "the flag is put back";
    view.Log.clear();
    part.Message(TScrollBarKind::sbVertical, TScrollCode::scEndScroll, 0);
    EXPECT_TRUE(view.Log.empty()) << "a message that does not scroll changes nothing";
}

// Changed is what UpdateBars returns, whether a bar was shown or hidden; the view starts with both
// hidden, so a case that wants a bar expects true. Position 300 and page 300 both become 300 *
// 65535 / 1299 = 15135, and across, the page is 400 * 65535 / 599 = 43762, where 599 is 200 + 400
// - 1. A bar that stays hidden gets no state, so it leaves no line.
TEST(MViewScrollingPart, BarsFollowTheScrolledArea) {
    struct TCase {
        const char* Name;
        TPoint Limit;
        int32_t Count;
        bool AlwaysVisible, Animation;
        TScrollStyle Wanted;
        bool WantH, WantV, Changed;
        std::vector<std::string> Log;
    };
    // The thumbs: a client of 300 in 1299 pixels (400 in 599) on 0..65535.
    const TCase cases[] = {
        {"room to scroll down only",
         {0, 1000},
         40,
         false,
         false,
         TScrollStyle::ssBoth,
         false,
         true,
         true,
         {"v on 15135 15135"}},
        {"nothing to scroll", {0, 0}, 40, false, false, TScrollStyle::ssBoth, false, false, false, {}},
        {"nothing to scroll, bars kept: shown disabled",
         {0, 0},
         40,
         true,
         false,
         TScrollStyle::ssBoth,
         true,
         true,
         true,
         {"h off 0 0", "v off 0 0"}},
        {"no entries", {200, 1000}, 0, false, false, TScrollStyle::ssBoth, false, false, false, {}},
        {"only the horizontal bar wanted",
         {200, 1000},
         40,
         false,
         false,
         TScrollStyle::ssHorizontal,
         true,
         false,
         true,
         {"h on 0 43762"}},
        {"an animation has no bars",
         {200, 1000},
         40,
         false,
         true,
         TScrollStyle::ssBoth,
         false,
         false,
         false,
         {}},
    };
    for (const TCase& c : cases) {
        TScrollView view;
        view.Limit = c.Limit;
        view.Count = c.Count;
        view.AlwaysVisible = c.AlwaysVisible;
        view.Animation = c.Animation;
        view.Wanted = c.Wanted;
        TRSMScrolling part(view);
        EXPECT_EQ(part.UpdateBars(), c.Changed) << c.Name;
        EXPECT_EQ(view.Shown[0], c.WantH) << c.Name;
        EXPECT_EQ(view.Shown[1], c.WantV) << c.Name;
        EXPECT_EQ(view.Log, c.Log) << c.Name;
    }
    // The table starts with hidden bars and cannot show one going away, so here both are up before
    // the update.
    TScrollView view;
    view.Shown[0] = view.Shown[1] = true;
    view.Animation = true;
    TRSMScrolling part(view);
    EXPECT_TRUE(part.UpdateBars()) << "an animation starting hides the bars: the client area grows";
}

// An area exactly as large as the client does not exceed it: 300 in 300 takes no vertical axis.
// The steps, 120 - 6 = 114 and 100 - 4 = 96, are given even for an axis not taken. BottomBar is
// the bar's thickness of 17 when the area is wider than the client and a horizontal bar is wanted,
// even if fitted columns rule out sideways scrolling.
TEST(MViewScrollingPart, DragScrollingTakesTheAxesTheAreaExceedsTheClientOn) {
    // Want lists Vertical, Horizontal, StepY, StepX and BottomBar, and VLine comes before HLine;
    // swapping a pair would still compile.
    struct TCase {
        const char* Name;
        TPoint Extent;
        bool Single, Columns;
        int32_t VLine, HLine;
        TScrollStyle Wanted;
        TRSMDragScrollAxes Want;
    };
    using enum TScrollStyle;
    // A client of 400 x 300, cells of 100 x 120, borders of 4 at the sides and 6 at the top: a
    // step is a cell less the border.
    const TCase cases[] = {
        {"taller than the client: down only",
         {400, 1300},
         false,
         false,
         -1,
         -1,
         ssBoth,
         {true, false, 114, 96, 0}},
        {"one row scrolls no way down", {400, 1300}, true, false, -1, -1, ssBoth, {false, false, 114, 96, 0}},
        {"wider, but columns fitted to the client",
         {900, 300},
         false,
         false,
         -1,
         -1,
         ssBoth,
         {false, false, 114, 96, 17}},
        {"wider with set columns: sideways, over the bar",
         {900, 300},
         false,
         true,
         -1,
         -1,
         ssBoth,
         {false, true, 114, 96, 17}},
        {"no horizontal bar wanted: no room kept",
         {900, 300},
         false,
         true,
         -1,
         -1,
         ssVertical,
         {false, true, 114, 96, 0}},
        {"the bars' own line steps", {900, 1300}, false, true, 25, 30, ssBoth, {true, true, 25, 30, 17}},
    };
    for (const TCase& c : cases) {
        TScrollView view;
        view.Extent = c.Extent;
        view.Single = c.Single;
        view.Columns = c.Columns;
        view.VBar.LineStep = c.VLine;
        view.HBar.LineStep = c.HLine;
        view.Wanted = c.Wanted;
        const TRSMDragScrollAxes a = TRSMScrolling(view).DragAxes();
        EXPECT_EQ(a.Vertical, c.Want.Vertical) << c.Name;
        EXPECT_EQ(a.Horizontal, c.Want.Horizontal) << c.Name;
        EXPECT_EQ(a.StepY, c.Want.StepY) << c.Name;
        EXPECT_EQ(a.StepX, c.Want.StepX) << c.Name;
        EXPECT_EQ(a.BottomBar, c.Want.BottomBar) << c.Name;
    }
}

// With rsmwPercentage a Value of 8 moves eight eighths of the 130 from one cell to the next: 300
// to 430, or to 170 when inverted. rsmwAbsolute takes Value as pixels, so 25 in direction -1 from
// 0 asks for -25. A single row makes the wheel move X instead of Y.
TEST(MViewScrollingPart, WheelStepsAlongTheGridOrZooms) {
    // For a zoom the percentage is taken of the present zoom, 100 + 8 = 108, and an absolute value
    // is added or taken off, 100 - 30 = 70. ViewChanged gets 1 after a zoom and 0 after a scroll.
    // An Answer of -1 keeps the proposed zoom.
    struct TCase {
        const char* Name;
        bool Ctrl, Single, Invert;
        TRSMouseWheelParamsVariation Variation;
        int32_t Value, Direction;
        double Answer;
        std::vector<std::string> Log;
    };
    using enum TRSMouseWheelParamsVariation;
    const TCase cases[] = {
        {"down by an eighth of a cell per unit",
         false,
         false,
         false,
         rsmwPercentage,
         8,
         1,
         -1,
         {"y 430 user", "changed 0"}},
        {"inverted", false, false, true, rsmwPercentage, 8, 1, -1, {"y 170 user", "changed 0"}},
        {"sideways along one row", false, true, false, rsmwAbsolute, 25, -1, -1, {"x -25 user", "changed 0"}},
        {"Ctrl zooms in by a share of the zoom",
         true,
         false,
         false,
         rsmwPercentage,
         8,
         1,
         -1,
         {"in 108", "zoom 108", "changed 1"}},
        {"Ctrl zooms out", true, false, false, rsmwAbsolute, 30, -1, -1, {"out 70", "zoom 70", "changed 1"}},
        {"the notice may change the zoom",
         true,
         false,
         false,
         rsmwAbsolute,
         30,
         1,
         250,
         {"in 130", "zoom 250", "changed 1"}},
    };
    for (const TCase& c : cases) {
        TScrollView view;
        view.Ctrl = c.Ctrl;
        view.Single = c.Single;
        // The case's values go into the set that its Ctrl state selects; the other set stays as
        // constructed.
        TRSMouseWheelParams& p = c.Ctrl ? view.CtrlWheel : view.Wheel;
        p.InvertDirection = c.Invert;
        p.Variation = c.Variation;
        p.Value = c.Value;
        view.ZoomAnswer = c.Answer;
        TRSMScrolling part(view);
        part.Wheel(c.Direction);
        EXPECT_EQ(view.Log, c.Log) << c.Name;
        // Checked for the zoom cases too, whose log lines carry no user mark.
        EXPECT_FALSE(view.User) << c.Name;
    }
    // Ctrl with no action of its own: the plain wheel.
    TScrollView view;
    view.Ctrl = true;
    // With rsmwNone the part falls back to Wheel, whose values are left as constructed here. They
    // give the same 430 as the first case, so different defaults would change the expected line.
    view.CtrlWheel.SetAction(TRSMouseWheelParamsAction::rsmwNone);
    TRSMScrolling part(view);
    part.Wheel(1);
    EXPECT_EQ(view.Log, (std::vector<std::string>{"y 430 user", "changed 0"}));
}

} // namespace
} // namespace rs
