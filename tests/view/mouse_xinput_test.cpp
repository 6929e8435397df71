// Real input: under a virtual X display a small program shows a view and xdotool sends it
// real X pointer and key events. The masks the program writes are compared with rectangles
// ImageMagick draws, the polygon points with the points sent, the zoom with the rectangle
// dragged, and X screenshots after the gestures with golden pictures. The machine's tests
// with Qt's events run once more on the display as well.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bitmap_test_util.h"
#include "file_util.h"
#include "golden_png.h"
#include "magick_mask.h"
#include "mouse_probe_process.h"
#include "required_tool.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs {
namespace mouse_xinput_test {

constexpr const char* kChildVar = "RS_MOUSE_X_CHILD";

bool InChild() {
    return std::getenv(kChildVar) != nullptr;
}

// The probe program with the mask as PNG and screenshots of its window.
class TProbe : public test::TMouseProbe {
  public:
    using TMouseProbe::TMouseProbe;
    // The S key: the program writes its mask and state (number N); the mask goes to PNG.
    std::string Save(int N) {
        TMouseProbe::Save(N);
        const std::string png = File("mask", N, ".png");
        EXPECT_EQ(test::RunTool({"convert", File("mask", N, ".pgm"), png}), 0);
        return png;
    }
    // The X server's picture of the program's window (the screen's top-left 320 x 240).
    std::string Shot(const std::string& Name) const {
        const std::string ppm = Dir() + "/" + Name + ".ppm";
        EXPECT_EQ(
            test::RunTool({"import", "-window", "root", "-crop", "320x240+0+0", "-depth", "8", "PPM:" + ppm}),
            0);
        return ppm;
    }
};

// The number of pixels in which the mask PNG differs from ImageMagick's drawing.
int64_t DiffersFromMagick(const std::string& MaskPng, const std::vector<std::string>& Draw,
                          test::TempDir& Tmp) {
    std::vector<std::string> args{"-fill", "white"};
    for (const std::string& d : Draw)
        args.insert(args.end(), {"-draw", d});
    const std::vector<uint8_t> want = test::MagickMask(Tmp.File("want.ppm"), 320, 240, args, false);
    const std::string ppm = Tmp.File("got.ppm");
    EXPECT_EQ(test::RunTool({"convert", MaskPng, "-depth", "8", "PPM:" + ppm}), 0);
    TRSBitmap b;
    EXPECT_TRUE(test::ReadPPM(ppm, b));
    std::vector<uint8_t> got;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            got.push_back(b.GetPixels(x, y).g);
    int64_t n = 0;
    for (size_t i = 0; i < want.size() && i < got.size(); ++i)
        n += (want[i] > 127) != (got[i] > 127);
    return n + static_cast<int64_t>(want.size() != got.size()) * 1000000;
}

std::string Line(const std::string& State, const std::string& Key) {
    return test::TMouseProbe::Line(State, Key);
}

TEST(MouseXInput, RectanglesShiftRightButtonAndClick) {
    if (!InChild())
        return; // runs as a real X client only (MouseOnX below)
    test::TempDir tmp;
    TProbe p(tmp.Path(), "select");
    ASSERT_TRUE(p.Ready);
    TProbe::Send({"mousemove", "40", "50", "mousedown", "1"});
    TProbe::Send({"mousemove", "120", "100"});
    TProbe::Send({"mousemove", "200", "150", "mouseup", "1"});
    EXPECT_EQ(DiffersFromMagick(p.Save(1), {"rectangle 40,50 199,149"}, tmp), 0);
    test::ExpectFileMatchesGolden(p.Shot("drag"), "view/mouse_x_drag.png");

    // Shift adds a second rectangle and keeps the first.
    TProbe::Send({"keydown", "shift", "mousemove", "220", "30", "mousedown", "1"});
    TProbe::Send({"mousemove", "300", "100", "mouseup", "1", "keyup", "shift"});
    EXPECT_EQ(DiffersFromMagick(p.Save(2), {"rectangle 40,50 199,149", "rectangle 220,30 299,99"}, tmp), 0);
    test::ExpectFileMatchesGolden(p.Shot("shift"), "view/mouse_x_shift.png");

    // A right press while the left is held changes nothing of the drag.
    TProbe::Send({"mousemove", "60", "180", "mousedown", "1"});
    TProbe::Send({"mousemove", "100", "200", "mousedown", "3"});
    TProbe::Send({"mouseup", "3"});
    TProbe::Send({"mousemove", "140", "220", "mouseup", "1"});
    EXPECT_EQ(DiffersFromMagick(p.Save(3), {"rectangle 60,180 139,219"}, tmp), 0);
    EXPECT_EQ(Line(p.State(3), "zoom"), "100");

    // A click without movement deselects.
    TProbe::Send({"mousemove", "10", "10", "click", "1"});
    p.Save(4);
    EXPECT_EQ(Line(p.State(4), "selected"), "0");
    test::ExpectFileMatchesGolden(p.Shot("click"), "view/mouse_x_click.png");
}

TEST(MouseXInput, LassoAndPolygonTakeThePointsSent) {
    if (!InChild())
        return;
    const std::string want = " 40,40 260,60 220,200 60,170";
    {
        test::TempDir tmp;
        TProbe p(tmp.Path(), "lasso");
        ASSERT_TRUE(p.Ready);
        TProbe::Send({"mousemove", "40", "40", "mousedown", "1"});
        TProbe::Send({"mousemove", "260", "60"});
        TProbe::Send({"mousemove", "220", "200"});
        TProbe::Send({"mousemove", "60", "170", "mouseup", "1"});
        p.Save(1);
        EXPECT_EQ(Line(p.State(1), "points"), want.substr(1));
        EXPECT_EQ(Line(p.State(1), "selected"), "1");
        test::ExpectFileMatchesGolden(p.Shot("lasso"), "view/mouse_x_lasso.png");
    }
    {
        test::TempDir tmp;
        TProbe p(tmp.Path(), "polygon");
        ASSERT_TRUE(p.Ready);
        TProbe::Send({"mousemove", "40", "40", "click", "1"});
        TProbe::Send({"mousemove", "260", "60", "click", "1"});
        TProbe::Send({"mousemove", "220", "200", "click", "1"});
        TProbe::Send({"mousemove", "60", "170", "click", "--repeat", "2", "--delay", "60", "1"});
        p.Save(1);
        EXPECT_EQ(Line(p.State(1), "points"), want.substr(1));
        EXPECT_EQ(Line(p.State(1), "selected"), "1");
    }
}

TEST(MouseXInput, ZoomRectangleZoomsToIt) {
    if (!InChild())
        return;
    test::TempDir tmp;
    TProbe p(tmp.Path(), "zoomselect");
    ASSERT_TRUE(p.Ready);
    TProbe::Send({"mousemove", "40", "40", "mousedown", "1"});
    TProbe::Send({"mousemove", "200", "160", "mouseup", "1"});
    p.Save(1);
    // 160 x 120 pixels into 320 x 240: zoom 200, the rectangle's corner at the origin.
    EXPECT_EQ(Line(p.State(1), "zoom"), "200");
    EXPECT_EQ(Line(p.State(1), "view"), "80 80");
    EXPECT_EQ(Line(p.State(1), "selected"), "0");
}

TEST(MouseOnX, UnderAVirtualDisplay) {
    RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import", "convert");
    test::RerunUnderXvfb("MouseXInput.*:Mouse.QtEventsReachTheMachine", kChildVar, "-screen 0 1280x1024x24",
                         {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

} // namespace mouse_xinput_test
} // namespace rs
