// The installed painter as its own process under a virtual X display, driven by xdotool:
// open a photo through the real file dialog, zoom to 100 % and fit, save through the real
// save dialog, exit; the files it wrote are read by Pillow and Python's configparser, the
// X screenshots after each step are compared with golden pictures.
#include <gtest/gtest.h>

#include <filesystem>

#include "file_util.h"
#include "golden_png.h"
#include "required_tool.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace painter_e2e_test {

// Where the controls the script clicks are, on the 800 x 600 window at (0, 0) (Fusion style,
// DejaVu fonts).
const std::vector<std::pair<const char*, const char*>> kPainterPlaces = {
    {"Y_QUICK", "12"},     {"X_OPEN", "64"},   {"X_SAVEAS", "114"},  {"X_EXIT", "139"},    {"Y_TABS", "37"},
    {"X_TAB_VIEW", "361"}, {"Y_RIBBON", "80"}, {"X_RIBBON_1", "29"}, {"X_RIBBON_2", "75"},
};

TEST(PainterEndToEnd, OpenZoomFitSaveAndExitWithRealInput) {
    RS_REQUIRE_TOOLS("xvfb-run", "xdotool", "import", "convert", "cmake");
    std::string python;
    ASSERT_TRUE(test::FoundPython("PIL.Image, numpy, configparser", python));
    test::TempDir work;
    std::string out;
    ASSERT_EQ(
        test::RunToolCapture({"cmake", "--install", RS_BINARY_DIR, "--prefix", work.File("prefix")}, out), 0)
        << out;
    std::vector<std::unique_ptr<test::ScopedEnv>> places;
    for (const auto& [name, value] : kPainterPlaces)
        places.push_back(std::make_unique<test::ScopedEnv>(name, value));
    test::ScopedEnv noAsanLeaks("ASAN_OPTIONS", "detect_leaks=0");
    const int rc = test::RunToolCapture({"timeout", "240", "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
                                         "bash", std::string(RS_SOURCE_DIR) + "/tests/app/painter_e2e.sh",
                                         work.File("prefix/bin/rastrum-painter"), work.File("run")},
                                        out);
    ASSERT_EQ(rc, 0) << out << test::ReadAll(work.File("run/painter.log"));

    // The saved picture: the photo's size and colours.
    ASSERT_EQ(test::RunToolCapture(
                  {python, "-c",
                   "import sys\nfrom PIL import Image\n"
                   "a=Image.open(sys.argv[1]).convert('RGB'); b=Image.open(sys.argv[2]).convert('RGB')\n"
                   "print(a.size, a.getpixel((50,40)), a.getpixel((160,120)), list(a.getdata()) == "
                   "list(b.getdata()))\n",
                   work.File("run/files/saved.ppm"), work.File("run/files/photo.png")},
                  out),
              0)
        << out;
    EXPECT_EQ(out, "(320, 240) (255, 255, 255) (192, 48, 32) True\n");
    // The settings of the first start, written at exit.
    ASSERT_EQ(
        test::RunToolCapture({python, "-c",
                              "import configparser,sys\nc=configparser.ConfigParser()\nc.optionxform=str\n"
                              "c.read(sys.argv[1])\nprint(len(c['Settings']), c['Settings']['Width'],"
                              " c['Settings']['Height'], c['Settings']['AutoFitOnLoad'])\n",
                              work.File("run/config/RastrumPainter/RastrumPainter.ini")},
                             out),
        0)
        << out;
    EXPECT_EQ(out, "12 800 600 1\n");
    EXPECT_EQ(test::ReadAll(work.File("run/config/RastrumPainter/RastrumPainterMRU.txt")),
              work.File("run/files/photo.png") + "\r\n");
    for (const char* step : {"01-started", "02-opened", "03-zoom100", "04-fit", "05-saved"})
        test::ExpectFileMatchesGolden(work.File(std::string("run/shots/") + step + ".png"),
                                      std::string("app/") + step + ".png", 24, 0.01);
}

} // namespace painter_e2e_test
} // namespace rs
