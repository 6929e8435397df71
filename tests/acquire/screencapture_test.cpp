// The I/O component's screen capture: the desktop, a monitor and a window of known colour
// read into the working bitmap, the arrow pointer at the pointer's place, missing windows
// and monitors refused. Offscreen first, then once more on a virtual X display against
// ImageMagick's reading of the same screen.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "forms.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rsxbitmaps.h"
#include "running_program.h"
#include "sane_test_util.h"
#include "screencapture.h"
#include "xvfb_rerun.h"

namespace rs::screencapture_test {

using test::TRunningProgram;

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
    // the virtual display has none of, so a made-up handle names nothing.
    EXPECT_FALSE(fIO.CaptureFromScreen(rscsSpecifiedWindow, crNone, 0x7FFFFF0));
    Xdo({"mousemove", std::to_string(kX + 20), std::to_string(kY + 10)}, 100);
    ASSERT_TRUE(fIO.CaptureFromScreen(rscsScreen, 0, 0));
    const auto* tip = static_cast<const uint8_t*>(fBitmap.GetScanLine(kY + 10)) + (kX + 20) * 3;
    EXPECT_EQ(tip[0] | tip[1] | tip[2], 0);
    EXPECT_TRUE(WindowColourAt(kX + 19, kY + 10));
}

TEST(CaptureOnXvfb, TheCaptureTestsOnAVirtualXDisplay) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import");
    test::RerunUnderXvfb("ScreenCaptureXChild.*", "RS_CAPTURE_X_CHILD", "-screen 0 640x480x24");
}

// What a tool prints, with its exit status checked.
std::string ToolOutput(const std::vector<std::string>& Args) {
    std::string out;
    EXPECT_EQ(RunToolCapture(Args, out), 0) << Args[0];
    return out;
}

// The number after Label in Text ("Absolute upper-left X:  12"), -1 when absent; hexadecimal
// after "0x".
int64_t NumberAfter(const std::string& Text, const std::string& Label) {
    const size_t at = Text.find(Label);
    if (at == std::string::npos)
        return -1;
    return std::strtoll(Text.c_str() + at + Label.size(), nullptr, 0);
}

// A window's own rectangle on the desktop as xwininfo tells it.
TRect XwininfoRect(uint64_t Window) {
    const std::string info = ToolOutput({"xwininfo", "-id", std::to_string(Window)});
    const int64_t x = NumberAfter(info, "Absolute upper-left X:"),
                  y = NumberAfter(info, "Absolute upper-left Y:");
    return TRect(static_cast<int32_t>(x), static_cast<int32_t>(y),
                 static_cast<int32_t>(x + NumberAfter(info, "Width:")),
                 static_cast<int32_t>(y + NumberAfter(info, "Height:")));
}

// The window manager's frame of a client window: its ancestor that is a child of the root.
uint64_t TopLevelFrame(uint64_t Window) {
    for (int depth = 0; depth < 8; ++depth) {
        const std::string tree = ToolOutput({"xwininfo", "-tree", "-id", std::to_string(Window)});
        const int64_t root = NumberAfter(tree, "Root window id: "),
                      parent = NumberAfter(tree, "Parent window id: ");
        if (parent <= 0 || parent == root)
            return Window;
        Window = static_cast<uint64_t>(parent);
    }
    return Window;
}

class OtherProgramCapture : public ::testing::Test {};

// Another program's window (xmessage) in openbox's frame, made the active window by xdotool:
// the foreground sources read it, not a window of this program; the whole window equals
// ImageMagick's picture of openbox's frame window, the client area its picture of xmessage's
// window, and the frameless form the frame less the side and bottom widths xprop reports.
RS_XVFB_CHILD_TEST_F(OtherProgramCapture, ForegroundWindowOfAnotherProgram, "RS_CAPTURE_WM_CHILD") {
    RS_REQUIRE_TOOLS("openbox", "xmessage", "xprop", "xwininfo", "xdotool", "import");
    EnsureGuiApplication();
    TRunningProgram wm({"openbox", "--sm-disable"});
    ASSERT_TRUE(wm.Started());
    // The window appears only once the window manager runs: a window mapped while it starts
    // may be left unmanaged (no frame), as happened on a loaded machine.
    std::string check;
    for (int i = 0; i < 600 && check.find("window id #") == std::string::npos; ++i) {
        ProcessGuiEvents(50);
        check = ToolOutput({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    }
    ASSERT_NE(check.find("window id #"), std::string::npos) << check;
    TRunningProgram message(
        {"xmessage", "-name", "rscapture", "-geometry", "+120+90", "Captured by its frame"});
    ASSERT_TRUE(message.Started());
    std::string found;
    ASSERT_EQ(RunToolCapture({"xdotool", "search", "--sync", "--classname", "rscapture"}, found), 0);
    const uint64_t id = std::strtoull(found.c_str(), nullptr, 10);
    ASSERT_NE(id, 0u) << found;
    // The frame is drawn once the window manager reports its widths (a loaded machine may take
    // a while to start it). A map request that reaches openbox while it is still starting may
    // be dropped: the window then stays unmapped and unframed with openbox running (about one
    // start in sixteen on a loaded machine). The request is made again every two seconds until
    // the window is framed.
    std::string extents;
    for (int i = 0; i < 600 && extents.find(" = ") == std::string::npos; ++i) {
        if (i > 0 && i % 40 == 0) {
            EXPECT_EQ(RunTool({"xdotool", "windowmap", std::to_string(id)}), 0);
        }
        ProcessGuiEvents(50);
        extents = ToolOutput({"xprop", "-id", std::to_string(id), "_NET_FRAME_EXTENTS"});
    }
    ASSERT_NE(extents.find(" = "), std::string::npos) << extents;
    Xdo({"windowactivate", "--sync", std::to_string(id)}, 200);
    Xdo({"mousemove", "630", "470"}, 300); // the pointer away from the window
    EXPECT_EQ(ActiveWindowHandle(), id);

    // left, right, top, bottom, as xprop prints them.
    int32_t ext[4] = {};
    {
        std::string list = extents.substr(extents.find(" = ") + 3);
        for (int32_t& e : ext) {
            e = static_cast<int32_t>(std::strtol(list.c_str(), nullptr, 10));
            list = list.substr(std::min(
                list.size(), list.find(',') == std::string::npos ? list.size() : list.find(',') + 1));
        }
    }
    EXPECT_GT(ext[2], ext[3]) << "openbox's title bar is above the window";
    const TRect client = XwininfoRect(id);
    const uint64_t frameId = TopLevelFrame(id);
    ASSERT_NE(frameId, id) << "xmessage was not reparented into a frame";
    const TRect frame = XwininfoRect(frameId);
    EXPECT_EQ(frame, TRect(client.Left - ext[0], client.Top - ext[2], client.Right + ext[1],
                           client.Bottom + ext[3]));

    TempDir dir;
    TRSBitmap bitmap;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&bitmap);
    const auto shotOf = [&](uint64_t Window, const std::string& Name) {
        TPnm p;
        EXPECT_EQ(RunTool({"import", "-window", std::to_string(Window), dir.File(Name)}), 0);
        EXPECT_TRUE(ReadPnm(dir.File(Name), p));
        return p;
    };
    // The whole window, as the frame window's picture.
    ASSERT_TRUE(io.CaptureFromScreen(rscsForegroundWindow, crNone, 0));
    EXPECT_EQ(bitmap.Width(), frame.Width());
    EXPECT_EQ(bitmap.Height(), frame.Height());
    ExpectSamePixels(bitmap, shotOf(frameId, "frame.ppm"));
    // The client area, as xmessage's own window's picture.
    const TPnm clientShot = shotOf(id, "client.ppm");
    ASSERT_TRUE(io.CaptureFromScreen(rscsForegroundWindowClient, crNone, 0));
    EXPECT_EQ(bitmap.Width(), client.Width());
    EXPECT_EQ(bitmap.Height(), client.Height());
    ExpectSamePixels(bitmap, clientShot);
    // The same window by its handle.
    ASSERT_TRUE(io.CaptureFromScreen(rscsSpecifiedWindowClient, crNone, static_cast<uintptr_t>(id)));
    ExpectSamePixels(bitmap, clientShot);
    // Without the side and bottom borders: the frame's picture cut to that area.
    const TRect frameless(frame.Left + ext[0], frame.Top, frame.Right - ext[1], frame.Bottom - ext[3]);
    ASSERT_TRUE(io.CaptureFromScreen(rscsForegroundWindow2, crNone, 0));
    ASSERT_EQ(RunTool({"convert", dir.File("frame.ppm"), "-crop",
                       std::to_string(frameless.Width()) + "x" + std::to_string(frameless.Height()) + "+" +
                           std::to_string(ext[0]) + "+0",
                       "+repage", dir.File("frameless.ppm")}),
              0);
    TPnm framelessShot;
    ASSERT_TRUE(ReadPnm(dir.File("frameless.ppm"), framelessShot));
    ExpectSamePixels(bitmap, framelessShot);
    // Three distinct areas.
    EXPECT_NE(frame, client);
    EXPECT_NE(frameless, client);
    EXPECT_NE(frameless, frame);
}

TEST(CaptureOnXvfb, AnotherProgramsWindowUnderAWindowManager) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import", "openbox", "xmessage");
    test::RerunUnderXvfb("OtherProgramCaptureXChild.*", "RS_CAPTURE_WM_CHILD", "-screen 0 640x480x24");
}

} // namespace rs::screencapture_test
