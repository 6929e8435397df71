// What the view tools draw on the shown view: the clone source marker and the brush outline
// over the image, in the window's pixels, and the marker's old place painted again on a move
// (checked against the X server's own picture under Xvfb).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "golden_png.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsxclonetool.h"
#include "tbitmap_pixels.h"
#include "tool_view.h"
#include "x_window_shot.h"
#include "xvfb_rerun.h"

namespace rs {
namespace tool_marks_test {

// The image is black: the outlines (drawn so that they turn any colour light) are white on it.
bool White(const TBitmap& B, int32_t X, int32_t Y) {
    const test::InkRgb p = test::InkPixel(B, X, Y);
    return p.r == 255 && p.g == 255 && p.b == 255;
}

class ToolMarks : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        v->SetAutoCursors(true);
        v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miCloneTool});
        // A 20-pixel square: its outline runs 9 pixels left and above the centre, 9 right and
        // below.
        Tool().SetCursorShape(TRSCursorShape::rscsRectangle);
        Tool().SetCursorSize(20);
        v->Show();
        v->Update();
        ProcessGuiEvents(30);
    }
    TRSCloneToolInteraction& Tool() { return dynamic_cast<TRSCloneToolInteraction&>(*v->CloneTool()); }
    // The window's picture after its pending paints (on an X display also the server's own,
    // which must agree).
    void Grab(TBitmap& Shot) {
        ProcessGuiEvents(30);
        v->GrabClient(Shot);
        test::ExpectXShotEquals(v->WindowId(), Shot);
    }
    // A square outline of the 20-pixel brush centred on C, without the cross hair.
    static void ExpectSquareAt(const TBitmap& B, TPoint C, bool CrossHair) {
        for (int32_t d = -9; d <= 9; ++d) {
            // Where the cross hair meets a line the pixel is drawn twice (and turns back).
            if (CrossHair && d == 0)
                continue;
            EXPECT_TRUE(White(B, C.X - 9, C.Y + d)) << d;
            EXPECT_TRUE(White(B, C.X + 9, C.Y + d)) << d;
            EXPECT_TRUE(White(B, C.X + d, C.Y - 9)) << d;
            EXPECT_TRUE(White(B, C.X + d, C.Y + 9)) << d;
        }
        EXPECT_EQ(White(B, C.X + 3, C.Y), CrossHair);
        EXPECT_FALSE(White(B, C.X - 8, C.Y - 8));
    }
    static void ExpectNothingAt(const TBitmap& B, TPoint C) {
        for (int32_t d = -9; d <= 9; ++d) {
            EXPECT_FALSE(White(B, C.X - 9, C.Y + d)) << d;
            EXPECT_FALSE(White(B, C.X + d, C.Y - 9)) << d;
        }
    }
};

TEST_F(ToolMarks, TheSourceMarkerAndTheBrushOutlineAreDrawnOverTheImage) {
    const TPoint pointer{100, 80};
    struct TCase {
        const char* Name;
        bool Source, Offset;
        TPoint Point;        // the source point (and with Offset, source minus destination)
        bool AutoCursors;    // the view draws the tools' cursors
        bool ViewZoneCursor; // the view's own zone cursor is set: it replaces the marker
        bool Marker;
        TPoint Centre;
    } cases[] = {
        {"no source", false, false, {}, true, false, false, {}},
        {"source chosen", true, false, {30, 20}, true, false, true, {30, 20}},
        {"offset fixed", true, true, {-50, -40}, true, false, true, {50, 40}},
        {"pointer on the source", true, false, pointer, true, false, false, {}},
        {"cursors not automatic", true, false, {30, 20}, false, false, false, {}},
        {"view's own zone cursor", true, false, {30, 20}, true, true, false, {}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        Tool().Cancel();
        if (k.Source && k.Offset) {
            Tool().SetSourcePoint(TPoint{0, 0});
            Tool().SetSourceOffset(k.Point);
        } else if (k.Source) {
            Tool().SetSourcePoint(k.Point);
        }
        // (Setting the view's own zone cursor replaces the tool's outline: the last case.)
        if (k.ViewZoneCursor)
            v->SetZoneCursor(TRSCursorShape::rscsCircle);
        v->SetAutoCursors(k.AutoCursors);
        v->MouseMove({}, pointer.X + 1, pointer.Y);
        v->MouseMove({}, pointer.X, pointer.Y);
        v->InvalidateClient();
        TBitmap shot;
        Grab(shot);
        if (k.Marker) {
            ExpectSquareAt(shot, k.Centre, false);
            EXPECT_EQ(Tool().LastSourceRect(),
                      (TRect{k.Centre.X - 9, k.Centre.Y - 9, k.Centre.X + 10, k.Centre.Y + 10}));
        } else {
            ExpectNothingAt(shot, TPoint{30, 20});
            ExpectNothingAt(shot, TPoint{50, 40});
        }
        // The brush outline at the pointer, with its cross hair (the tool's outline is the
        // view's current zone cursor).
        if (!k.ViewZoneCursor)
            ExpectSquareAt(shot, pointer, true);
    }
}

// A real pointer moving over the window: the marker follows it and its old place is painted
// again, so the X server's picture is the widget's own after every move.
TEST(ToolMarksX, TheMarkerFollowsARealPointerUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool", "import");
    test::RerunUnderXvfb("ToolMarksXChild.*", "RS_TOOL_MARKS_X_CHILD", "-screen 0 1280x1024x24");
}

RS_XVFB_CHILD_TEST_F(ToolMarks, TheMarkerFollowsTheRealPointer, "RS_TOOL_MARKS_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool", "import");
    Tool().SetSourcePoint(TPoint{0, 0});
    Tool().SetSourceOffset(TPoint{-50, -40});
    const std::string win = std::to_string(v->WindowId());
    ASSERT_NE(v->WindowId(), 0u);
    test::Xdo({"mousemove", "--window", win, "100", "80"}, 200);
    TBitmap first;
    Grab(first);
    ExpectSquareAt(first, TPoint{50, 40}, false);
    ExpectSquareAt(first, TPoint{100, 80}, true);
    test::Xdo({"mousemove", "--window", win, "130", "100"}, 200);
    TBitmap second;
    Grab(second);
    ExpectSquareAt(second, TPoint{80, 60}, false);
    ExpectNothingAt(second, TPoint{50, 40});
    test::ExpectMatchesGolden(second, "viewtools/clone_marker_moved.png", 0, 0.0);
}

} // namespace tool_marks_test
} // namespace rs
