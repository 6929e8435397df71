// The cell under the pointer as a part of the thumbnail view, over a fake view of 100-pixel
// cells in a row: the 10-pixel rest before hovering starts, the repaints of the cell left and
// the cell entered, leaving the window, a reset, and a view that shows no hover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsmhover.h"

namespace rs {
namespace {

struct THoverView final : public IRSMHoverHost {
    bool Shown = true;
    std::vector<std::string> Log;
    bool HoverShown() override { return Shown; }
    int32_t HoverImageAt(int32_t X, int32_t) override { return X >= 0 && X < 500 ? X / 100 : -1; }
    void HoverRepaint(int32_t idx) override { Log.push_back("repaint " + std::to_string(idx)); }
    void BaseEnterLeave(bool Entered) override { Log.push_back(Entered ? "entered" : "left"); }
};

using V = std::vector<std::string>;

TEST(MViewHoverPart, FollowsThePointerOnceItMovedMoreThanTenPixels) {
    THoverView view;
    TRSMHover hover(view);
    hover.Track(50, 50);
    hover.Track(60, 40);
    EXPECT_TRUE(view.Log.empty()) << "within 10 pixels of where hovering started";
    EXPECT_EQ(hover.Index(), -1);
    hover.Track(61, 50);
    EXPECT_EQ(view.Log, (V{"repaint 0"}));
    EXPECT_EQ(hover.Index(), 0);
    hover.Track(90, 50);
    EXPECT_EQ(view.Log, (V{"repaint 0"})) << "the same cell: nothing";
    hover.Track(150, 50);
    EXPECT_EQ(view.Log, (V{"repaint 0", "repaint 0", "repaint 1"})) << "the cell left and the cell entered";
    hover.Track(700, 50);
    EXPECT_EQ(view.Log.back(), "repaint 1") << "off the cells: the last one repainted";
    EXPECT_EQ(hover.Index(), -1);
    // Back near where hovering started: the rest counts from there, not from the last move.
    view.Log.clear();
    hover.Track(55, 45);
    EXPECT_TRUE(view.Log.empty());
}

TEST(MViewHoverPart, LeavingTheWindowRepaintsTheLastCell) {
    THoverView view;
    TRSMHover hover(view);
    hover.EnterLeave(true);
    EXPECT_EQ(view.Log, (V{"entered"}));
    hover.Track(0, 0);
    hover.Track(250, 0);
    view.Log.clear();
    hover.EnterLeave(false);
    EXPECT_EQ(view.Log, (V{"left", "repaint 2"}));
    EXPECT_EQ(hover.Index(), -1);
    view.Log.clear();
    hover.EnterLeave(false);
    EXPECT_EQ(view.Log, (V{"left"})) << "no cell: only the base view hears of it";
}

TEST(MViewHoverPart, AResetStartsAfreshAndAViewWithoutHoverRepaintsNothing) {
    THoverView view;
    TRSMHover hover(view);
    hover.Track(0, 0);
    hover.Track(150, 0);
    hover.Reset();
    EXPECT_EQ(hover.Index(), -1);
    view.Log.clear();
    hover.Track(450, 0);
    hover.Track(455, 0);
    EXPECT_TRUE(view.Log.empty()) << "hovering starts again where the pointer is after the reset";
    view.Shown = false;
    hover.Track(0, 0);
    EXPECT_TRUE(view.Log.empty());
    EXPECT_EQ(hover.Index(), -1);
}

} // namespace
} // namespace rs
