// The effects dialog with one page as a real window under a virtual X display, driven by
// xdotool (tests/dialogs/effects_e2e.sh drives the effects mode of
// tests/dialogs/probe/dialog_probe.cpp): the contrast typed into the page's edit is stored and
// applied on OK, the picture equals the page's operation called directly with the same value
// (the two pictures the probe wrote, compared by ImageMagick), and the screenshot of the open
// dialog matches its golden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_png.h"
#include "probe_under_x.h"

namespace rs {
namespace effects_xdotool_test {

class EffectsDialogUnderX : public test::TProbeUnderX {
  protected:
    void SetUp() override {
        RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import", "compare");
        RunScript("effects_e2e.sh", "effects.log");
    }
};

TEST_F(EffectsDialogUnderX, TheTypedContrastIsTheDirectOperationsPicture) {
    // The dialog of one page takes the page's caption; OK was pressed once and the value
    // typed is what the component remembers.
    EXPECT_EQ(Lines("window "), (std::vector<std::string>{"Effects probe", "Contrast"})) << log;
    EXPECT_EQ(Lines("result "), std::vector<std::string>{"1"}) << log;
    EXPECT_EQ(Lines("contrast "), std::vector<std::string>{"40 brightness 0"}) << log;
    // The pictures, read by another program: no pixel differs, and the contrast changed the
    // pattern.
    ExpectNoPixelDiffers("files/effects_user.png", "files/effects_code.png");
    std::string out;
    ASSERT_EQ(
        test::RunToolCapture(
            {"convert", File("files/effects_user.png"), "-format", "%[pixel:p{150,100}]", "info:"}, out),
        0);
    EXPECT_NE(out, "srgb(127,128,112)") << "the pattern's middle before the contrast";

    // The open dialog as the X server showed it, the preview shown.
    test::ExpectFileMatchesGolden(File("shots/effects-dialog.png"), "dialogs/effects_contrast_x.png");
}

} // namespace effects_xdotool_test
} // namespace rs
