// The brush-properties dialog as a real window under a virtual X display, driven by xdotool
// (tests/dialogs/brush_e2e.sh drives the brush mode of tests/dialogs/probe/dialog_probe.cpp):
// the settings a user makes reach the brush tool, a stroke dragged after OK equals the same
// stroke from a tool set in code (the two pictures the probe wrote, compared by ImageMagick),
// and the screenshot of the open dialog matches its golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "golden_png.h"
#include "probe_under_x.h"

namespace rs {
namespace brush_xdotool_test {

class BrushDialogUnderX : public test::TProbeUnderX {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import", "convert");
        RunScript("brush_e2e.sh", "brush.log");
    }
};

TEST_F(BrushDialogUnderX, WhatAUserSetsReachesTheToolAndItsStrokes) {
    // OK was pressed once; the tool holds what was typed and chosen: the lock made the
    // height follow the width, the rounded rectangle (3), a gradient fill (1) of entry 2 with
    // the two colours ($00BBGGRR), the rest as the tool had it.
    EXPECT_EQ(Lines("result "), std::vector<std::string>{"1"}) << log;
    const std::vector<std::string> props = Lines("props "), code = Lines("code ");
    ASSERT_EQ(props.size(), 1u) << log;
    EXPECT_EQ(props[0], "shape 3 fill 1 gradient 2 size 40x40 colours 1E1EC8 C83C1E feathering 0 rotation 0");
    EXPECT_EQ(code, props) << "the same settings made in code read back alike";

    // The stroke: the view got a press, moves and a release; the tool set in code made the
    // same picture of the same events, and the stroke painted a band of the image.
    const std::vector<std::string> strokes = Lines("strokes ");
    ASSERT_EQ(strokes.size(), 1u) << log;
    int events = 0, differing = -1, painted = 0;
    ASSERT_EQ(std::sscanf(strokes[0].c_str(), "%d %d %d", &events, &differing, &painted), 3) << strokes[0];
    EXPECT_GE(events, 3);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(painted, 5000) << "a 40-pixel tip dragged some 180 pixels";
    // The pictures written, read by another program: the same pixels (the largest channel
    // difference is 0).
    std::string out;
    ASSERT_EQ(test::RunToolCapture({"convert", File("files/stroke_user.png"), File("files/stroke_code.png"),
                                    "-compose", "difference", "-composite", "-format", "%[max]", "info:"},
                                   out),
              0)
        << out;
    EXPECT_EQ(out, "0");

    // The open dialog as the X server showed it.
    test::ExpectFileMatchesGolden(File("shots/brush-dialog.png"), "dialogs/brush_properties_x.png");
}

} // namespace brush_xdotool_test
} // namespace rs
