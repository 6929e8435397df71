// The I/O component's screen capture: the desktop, a monitor and a window of known colour
// read into the working bitmap, the arrow pointer at the pointer's place, missing windows
// and monitors refused. Offscreen first, then once more on a virtual X display against
// ImageMagick's reading of the same screen.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>

#include "forms.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsxbitmaps.h"
#include "sane_test_util.h"
#include "screencapture.h"
#include "xvfb_rerun.h"

namespace rs::screencapture_test {

using namespace rs::test;
using enum TRSCSSource;

constexpr int kX = 100, kY = 80, kW = 60, kH = 40;

// A top-level window of one colour at a known place.
class ScreenCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        EnsureGuiApplication();
        fWindow = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        fWindow->setAutoFillBackground(true);
        QPalette pal = fWindow->palette();
        pal.setColor(QPalette::Window, QColor(200, 40, 90));
        fWindow->setPalette(pal);
        fWindow->setGeometry(kX, kY, kW, kH);
        fWindow->show();
        ProcessGuiEvents(300);
        fIO.SetAttachedRSBitmap(&fBitmap);
    }
    // Whether (X, Y) of the capture holds the window's colour (blue first).
    bool WindowColourAt(int32_t X, int32_t Y) {
        const auto* p = static_cast<const uint8_t*>(fBitmap.GetScanLine(Y)) + X * 3;
        return p[0] == 90 && p[1] == 40 && p[2] == 200;
    }
    std::unique_ptr<QWidget> fWindow;
    TRSBitmap fBitmap;
    TRastrumIO fIO;
};

TEST_F(ScreenCapture, ScreenMonitorsAndWindowsIntoTheWorkingBitmap) {
    const TRect desk = Screen().DesktopRect();
    const TRect primary = Screen().Monitors(0).BoundsRect;
    struct {
        TRSCSSource Source;
        uintptr_t Window;
        TRect Area;
    } const cases[] = {
        {rscsScreen, 0, desk},
        {rscsPrimary, 0, primary},
        {rscsSpecifiedMonitor, 0, primary},
        {rscsSpecifiedWindow, static_cast<uintptr_t>(fWindow->winId()), {kX, kY, kX + kW, kY + kH}},
        {rscsSpecifiedWindowClient, static_cast<uintptr_t>(fWindow->winId()), {kX, kY, kX + kW, kY + kH}},
        {rscsSpecifiedWindow2, static_cast<uintptr_t>(fWindow->winId()), {kX, kY, kX + kW, kY + kH}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Source));
        ASSERT_TRUE(fIO.CaptureFromScreen(c.Source, crNone, c.Window));
        ASSERT_EQ(fBitmap.Width(), c.Area.Width());
        ASSERT_EQ(fBitmap.Height(), c.Area.Height());
        EXPECT_EQ(fBitmap.PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_GT(fIO.Params().DpiX(), 0);
        // The window's corners and middle, where the area holds them.
        for (const auto& [x, y] : {std::pair{kX, kY}, {kX + kW - 1, kY + kH - 1}, {kX + kW / 2, kY + kH / 2}})
            EXPECT_TRUE(WindowColourAt(x - c.Area.Left, y - c.Area.Top)) << x << "," << y;
    }
}

TEST_F(ScreenCapture, MissingWindowsAndMonitorsLeaveTheBitmapAsItWas) {
    fBitmap.Allocate(3, 2, TRSPixelFormat::rs24RGB);
    for (const auto& [source, window] : {std::pair{rscsSpecifiedWindow, uintptr_t{0}},
                                         {rscsSpecifiedWindowClient, uintptr_t{0}},
                                         {rscsSpecifiedMonitor, uintptr_t{99}}}) {
        EXPECT_FALSE(fIO.CaptureFromScreen(source, crNone, window));
        EXPECT_EQ(fBitmap.Width(), 3);
        EXPECT_EQ(fBitmap.Height(), 2);
    }
}

TEST_F(ScreenCapture, TheArrowsHotSpotSitsOnThePointer) {
    const QPoint at(kX + 20, kY + 10);
    QCursor::setPos(at);
    ProcessGuiEvents(100);
    const TPoint p = PointerPosition();
    ASSERT_EQ(p, TPoint(at.x(), at.y()));
    ASSERT_TRUE(fIO.CaptureFromScreen(rscsSpecifiedWindow, 0, static_cast<uintptr_t>(fWindow->winId())));
    const auto px = [&](int32_t X, int32_t Y) {
        const auto* q = static_cast<const uint8_t*>(fBitmap.GetScanLine(Y)) + X * 3;
        return (q[0] << 16) | (q[1] << 8) | q[2];
    };
    // The tip (black outline) on the pointer, the white body inside it, the window around.
    EXPECT_EQ(px(20, 10), 0);
    EXPECT_EQ(px(21, 12), 0xFFFFFF);
    EXPECT_TRUE(WindowColourAt(19, 10));
    EXPECT_TRUE(WindowColourAt(20 + ArrowPointerWidth, 10));
    // Without the pointer the window is whole.
    ASSERT_TRUE(fIO.CaptureFromScreen(rscsSpecifiedWindow, crNone, static_cast<uintptr_t>(fWindow->winId())));
    EXPECT_TRUE(WindowColourAt(20, 10));
}

// On a real X display: the desktop and the window equal ImageMagick's reading of them, and
// the arrow sits where xdotool put the pointer.
RS_XVFB_CHILD_TEST_F(ScreenCapture, EqualsImportOfTheRootAndTheWindow, "RS_CAPTURE_X_CHILD") {
    RS_REQUIRE_TOOLS("import", "xdotool");
    TempDir dir;
    Xdo({"mousemove", "600", "460"}, 100); // away from the window
    ASSERT_TRUE(fIO.CaptureFromScreen(rscsScreen, crNone, 0));
    ASSERT_EQ(RunTool({"import", "-window", "root", dir.File("root.ppm")}), 0);
    TPnm root;
    ASSERT_TRUE(ReadPnm(dir.File("root.ppm"), root));
    ExpectSamePixels(fBitmap, root);
    ASSERT_TRUE(fIO.CaptureFromScreen(rscsPrimary, crNone, 0));
    ExpectSamePixels(fBitmap, root);
    const auto id = static_cast<uintptr_t>(fWindow->winId());
    ASSERT_TRUE(fIO.CaptureFromScreen(rscsSpecifiedWindow, crNone, id));
    ASSERT_EQ(RunTool({"import", "-window", std::to_string(id), dir.File("win.ppm")}), 0);
    TPnm win;
    ASSERT_TRUE(ReadPnm(dir.File("win.ppm"), win));
    ExpectSamePixels(fBitmap, win);
    EXPECT_FALSE(fIO.CaptureFromScreen(rscsSpecifiedWindow, crNone, 0));
    // A window of another program, found by its handle alone: the root window's child that
    // xvfb-run's display has none of, so a made-up handle names nothing.
    EXPECT_FALSE(fIO.CaptureFromScreen(rscsSpecifiedWindow, crNone, 0x7FFFFF0));
    Xdo({"mousemove", std::to_string(kX + 20), std::to_string(kY + 10)}, 100);
    ASSERT_TRUE(fIO.CaptureFromScreen(rscsScreen, 0, 0));
    const auto* tip = static_cast<const uint8_t*>(fBitmap.GetScanLine(kY + 10)) + (kX + 20) * 3;
    EXPECT_EQ(tip[0] | tip[1] | tip[2], 0);
    EXPECT_TRUE(WindowColourAt(kX + 19, kY + 10));
}

TEST(CaptureOnXvfb, TheCaptureTestsOnAVirtualXDisplay) {
    RS_REQUIRE_TOOLS("xvfb-run", "xdotool", "import");
    test::RerunUnderXvfb("ScreenCaptureXChild.*", "RS_CAPTURE_X_CHILD", {"-s", "-screen 0 640x480x24"});
}

} // namespace rs::screencapture_test
