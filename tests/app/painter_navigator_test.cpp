// The painter's preview page: a navigator linked to the canvas, whose frame shows the part of
// the picture the canvas shows, whatever the zoom buttons did.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "painter_window.h"
#include "rsmath.h"

namespace rs {
namespace painter_navigator_test {

using test::PainterWindow;

// The window shown and laid out, as a person first sees it.
void ShowLaidOut(TFrmMain& W) {
    W.Show();
    ProcessGuiEvents(100);
}

TEST_F(PainterWindow, TheNavigatorFrameFollowsTheZoomButtons) {
    TFrmMain& w = Start();
    ShowLaidOut(w);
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

// What the navigator shows of the canvas, as a person sees it: its picture placed to fit it
// and the frame over the part of the picture the canvas shows, in navigator pixels.
struct TNavState {
    int32_t PictureWidth, PictureHeight; // the picture the navigator holds
    double Zoom, FitZoom;                // its zoom, and the zoom that fits its picture
    int32_t FrameScreenWidth, FrameScreenHeight, ShownWidth, ShownHeight; // frame and picture on screen
};

TNavState NavState(TRastrumView& Nav) {
    TNavState s{};
    s.PictureWidth = Nav.RSBitmap()->Width();
    s.PictureHeight = Nav.RSBitmap()->Height();
    s.Zoom = Nav.Zoom();
    s.FitZoom = Nav.GetIdealZoom(0);
    const TRect f = Nav.NavigatorFrame();
    s.FrameScreenWidth = static_cast<int32_t>(Round((f.Right - f.Left) * s.Zoom / 100));
    s.FrameScreenHeight = static_cast<int32_t>(Round((f.Bottom - f.Top) * s.Zoom / 100));
    s.ShownWidth = Nav.ExtentX();
    s.ShownHeight = Nav.ExtentY();
    return s;
}

// The navigator holds the canvas's picture at its own fitting zoom, and with the canvas fitted
// its frame covers the whole picture it shows.
void ExpectWholePictureFramed(TRastrumView& Canvas, TRastrumView& Nav) {
    const TNavState s = NavState(Nav);
    EXPECT_EQ(s.PictureWidth, Canvas.RSBitmap()->Width());
    EXPECT_EQ(s.PictureHeight, Canvas.RSBitmap()->Height());
    EXPECT_NEAR(s.Zoom, s.FitZoom, 0.01);
    EXPECT_NEAR(s.ShownWidth, s.PictureWidth * s.FitZoom / 100, 1.0);
    EXPECT_NEAR(s.ShownHeight, s.PictureHeight * s.FitZoom / 100, 1.0);
    // The frame is the part the canvas shows (right and bottom exclusive), which is all of the
    // picture: a zoom that does not divide the canvas's extent evenly may leave its last
    // column or row out, less than a navigator pixel.
    const TRect shown = Canvas.VisibleBitmapRect();
    const TRect f = Nav.NavigatorFrame();
    EXPECT_EQ(f, (TRect{shown.Left, shown.Top, shown.Right + 1, shown.Bottom + 1}));
    EXPECT_EQ(f.Left, 0);
    EXPECT_EQ(f.Top, 0);
    EXPECT_NEAR(f.Right, s.PictureWidth, 1.0);
    EXPECT_NEAR(f.Bottom, s.PictureHeight, 1.0);
    EXPECT_NEAR(s.FrameScreenWidth, s.ShownWidth, 1.0);
    EXPECT_NEAR(s.FrameScreenHeight, s.ShownHeight, 1.0);
}

// Opened through the Open command (as a person opens a file), cropped, the crop undone and
// redone: the navigator shows the picture the canvas holds, fitted, with the frame on what the
// canvas shows, and the status bar names the zoom the canvas has.
TEST_F(PainterWindow, TheNavigatorAndTheZoomPanelFollowOpenCropAndRedo) {
    const std::string photo = fFiles.File("photo.png");
    {
        auto bmp = std::make_unique<TRSBitmap>();
        bmp->Allocate(320, 240, TRSPixelFormat::rs24RGB);
        bmp->Fill(static_cast<double>(clBlue));
        bmp->FillRect(60, 40, 259, 199, static_cast<double>(clYellow));
        TRastrumIO io;
        io.SetAttachedRSBitmap(bmp.get());
        io.SaveToFile(photo, 0);
    }
    TFrmMain& w = Start();
    ShowLaidOut(w);
    TRastrumView& canvas = w.View();
    TRastrumView* nav = canvas.Navigator();
    ASSERT_NE(nav, nullptr);
    auto zoomPanel = [&] {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Zoom: %.1f%%", canvas.Zoom());
        return std::string(buf);
    };

    Dlg().AcceptFile(photo);
    w.Open1Click();
    ProcessGuiEvents(50);
    ASSERT_EQ(canvas.RSBitmap()->Width(), 320);
    if (!w.Fit1->Down())
        w.Fit1->Click();
    ProcessGuiEvents(50);
    {
        SCOPED_TRACE("opened and fitted");
        ExpectWholePictureFramed(canvas, *nav);
        EXPECT_EQ(w.StatusBar1->PanelText(5), zoomPanel());
    }

    // 100 %, then a crop of 200 x 160: the navigator holds the crop, fitted anew.
    w.N100->Click();
    ProcessGuiEvents(50);
    ASSERT_NEAR(canvas.Zoom(), 100, 0.01);
    const TRSSelectionBase base = canvas.SelectionBase();
    canvas.SetSelectionBase(TRSSelectionBase::rssbBitmap);
    canvas.Select(60, 40, 260, 200);
    canvas.SetSelectionBase(base);
    w.Crop1Click();
    ProcessGuiEvents(50);
    ASSERT_EQ(canvas.RSBitmap()->Width(), 200);
    {
        SCOPED_TRACE("cropped at 100 %");
        const TNavState s = NavState(*nav);
        EXPECT_EQ(s.PictureWidth, 200);
        EXPECT_EQ(s.PictureHeight, 160);
        EXPECT_NEAR(s.Zoom, s.FitZoom, 0.01);
        EXPECT_NEAR(s.ShownWidth, 200 * s.FitZoom / 100, 1.0);
        EXPECT_EQ(w.StatusBar1->PanelText(5), "Zoom: 100.0%");
    }

    // Undone and redone: the redo fits the crop, and the status bar says so.
    w.Undo1Click();
    ProcessGuiEvents(50);
    ASSERT_EQ(canvas.RSBitmap()->Width(), 320);
    w.Redo1Click();
    ProcessGuiEvents(50);
    ASSERT_EQ(canvas.RSBitmap()->Width(), 200);
    {
        SCOPED_TRACE("crop redone");
        EXPECT_NEAR(canvas.Zoom(), canvas.GetIdealZoom(0), 0.01);
        EXPECT_GT(canvas.Zoom(), 100);
        EXPECT_EQ(w.StatusBar1->PanelText(5), zoomPanel());
        ExpectWholePictureFramed(canvas, *nav);
    }
}

} // namespace painter_navigator_test
} // namespace rs
