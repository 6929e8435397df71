// The painter's preview page: a navigator linked to the canvas, whose frame shows the part of
// the picture the canvas shows, whatever the zoom buttons did.
#include <gtest/gtest.h>

#include "painter_window.h"

namespace rs {
namespace painter_navigator_test {

using test::PainterWindow;

TEST_F(PainterWindow, TheNavigatorFrameFollowsTheZoomButtons) {
    TFrmMain& w = Start();
    w.Show();
    ProcessGuiEvents(100);
    TRastrumView& canvas = w.View();
    TRastrumView* nav = canvas.Navigator();
    ASSERT_NE(nav, nullptr);
    canvas.RSBitmap()->Allocate(1600, 1200, TRSPixelFormat::rs24RGB);
    canvas.RSBitmap()->Fill(static_cast<double>(0x00808080));
    canvas.Update();
    ProcessGuiEvents(50);
    // The navigator shows the whole new picture.
    EXPECT_EQ(nav->VisibleBitmapRect(), (TRect{0, 0, 1599, 1199}));
    auto frameIsShownPart = [&] {
        const TRect shown = canvas.VisibleBitmapRect();
        return nav->NavigatorFrame() == TRect{shown.Left, shown.Top, shown.Right + 1, shown.Bottom + 1};
    };
    struct TStep {
        const char* Name;
        TToolButton* Button;
    } steps[] = {{"100 %", w.N100}, {"fit", w.Fit1}, {"100 % again", w.N100}, {"fit again", w.Fit1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Name);
        if (!s.Button->Down())
            s.Button->Click();
        ProcessGuiEvents(50);
        ASSERT_TRUE(s.Button->Down());
        EXPECT_TRUE(frameIsShownPart()) << nav->NavigatorFrame().Left << "," << nav->NavigatorFrame().Top
                                        << "," << nav->NavigatorFrame().Right << ","
                                        << nav->NavigatorFrame().Bottom << " zoom " << canvas.Zoom();
        EXPECT_EQ(nav->VisibleBitmapRect(), (TRect{0, 0, 1599, 1199}));
    }
}

} // namespace painter_navigator_test
} // namespace rs
