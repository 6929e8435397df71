// The layer-properties dialog as a real window under a virtual X display, driven by xdotool
// (tests/dialogs/layers_e2e.sh drives the layers mode of tests/dialogs/probe/dialog_probe.cpp):
// a double click on a shape layer opens it, the fill colour and the opacity set through its
// widgets reach the layer, the merged picture equals the same change made in code (the two
// pictures the probe wrote, compared by ImageMagick), and the screenshot of the open dialog
// matches its golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "golden_png.h"
#include "probe_under_x.h"

namespace rs {
namespace layers_xdotool_test {

class LayerPropertiesUnderX : public test::TProbeUnderX {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import", "compare");
        RunScript("layers_e2e.sh", "layers.log");
    }
};

TEST_F(LayerPropertiesUnderX, ADoubleClickedShapeTakesWhatTheUserSetAsCodeWouldSetIt) {
    // The dialog opened once, from the double click; the layer holds the typed colour
    // ($00BBGGRR) and the opacity of the bar, as the same change made in code.
    EXPECT_EQ(Lines("window Layer Properties").size(), 1u) << log;
    EXPECT_EQ(Lines("props "), std::vector<std::string>{"fill C8901E opacity 0.75"}) << log;
    EXPECT_EQ(Lines("code "), Lines("props "));
    // The merged pictures, read by another program: no pixel differs.
    ExpectNoPixelDiffers("files/layers_user.png", "files/layers_code.png");
    std::string out;
    // The colour reached the picture: the layer's middle is the colour at 75 % over white.
    ASSERT_EQ(test::RunToolCapture(
                  {"convert", File("files/layers_user.png"), "-format", "%[pixel:p{130,85}]", "info:"}, out),
              0);
    EXPECT_EQ(out, "srgb(86,172,214)");

    // The open dialog as the X server showed it.
    test::ExpectFileMatchesGolden(File("shots/layer-properties.png"), "dialogs/layer_properties_x.png");
}

} // namespace layers_xdotool_test
} // namespace rs
