// The open, save and print dialogs as real windows under a virtual X display, driven by
// xdotool (tests/dialogs/dialogs_e2e.sh drives tests/dialogs/probe/dialog_probe.cpp): what the
// probe logged each window showing, what the dialogs answered, and the printed PDF through
// poppler. The script's screenshots stay in the work folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "required_tool.h"
#include "rsopensavedlg.h"
#include "rsutils_text.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_display.h"

namespace rs {
namespace dialogs_xdotool_test {

// One run of the script (about a minute) and the checks of what it left, in groups. One test
// runs them all, so that no shard of the suite starts the script a second time.
class DialogsUnderX : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        work = std::make_unique<test::TempDir>();
        test::ScopedEnv noAsanLeaks("ASAN_OPTIONS", "detect_leaks=0");
        std::string out;
        // No reset of the server when its last client leaves: the scripts start one program right
        // after another, and a start that meets a slow server's reset cannot connect.
        test::TXvfbDisplay display(std::string(test::kXvfbDefaultScreen) + " -noreset");
        if (!display.Started()) {
            log = "no virtual display: " + display.Log();
            return;
        }
        rc = test::RunToolCapture({"timeout", "600", "bash",
                                   std::string(RS_SOURCE_DIR) + "/tests/dialogs/dialogs_e2e.sh",
                                   RS_DIALOG_PROBE, work->File("run")},
                                  out);
        log = out + test::ReadAll(work->File("run/probe.out"));
    }
    static void TearDownTestSuite() { work.reset(); }
    void SetUp() override {
        RS_REQUIRE_TOOLS("Xvfb", "xdotool", "import", "convert", "pdfinfo", "pdftoppm", "qpdf");
        ASSERT_EQ(rc, 0) << log;
    }
    static std::string File(const std::string& Name) { return work->File("run/" + Name); }
    // The lines of a log that begin with Prefix, without it.
    static std::vector<std::string> Lines(const std::string& Log, const std::string& Prefix) {
        std::vector<std::string> r;
        std::istringstream in(test::ReadAll(File(Log)));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(Prefix, 0) == 0)
                r.push_back(line.substr(Prefix.size()));
        return r;
    }
    void CheckOpen();
    void CheckSave();
    void CheckPrint();
    static std::unique_ptr<test::TempDir> work;
    static int rc;
    static std::string log;
};
std::unique_ptr<test::TempDir> DialogsUnderX::work;
int DialogsUnderX::rc = -1;
std::string DialogsUnderX::log;

// The JPEG clicked stays reduced at Fit until "100%" reloads it whole; the PNG chosen by typing
// shows its type, size and the file and memory sizes; the GIF counts its frames; Enter opens it.
void DialogsUnderX::CheckOpen() {
    const std::vector<std::string> states = Lines("open.log", "state ");
    const std::string jpegFit =
        "JPEG Image (JPEG YCbCr) | 640 x 480 pixels, 16M Colors | " +
        FormatFileSize(static_cast<int64_t>(std::filesystem::file_size(File("files/big.jpg")))) +
        " (File), " + FormatFileSize(PreviewMemorySize(640, 480, 3, 8)) + " (Memory) | width ";
    std::vector<std::string> expected = {
        jpegFit + "320 | full 0 | zoom items 11",
        jpegFit + "640 | full 1 | zoom items 11",
        "Portable Network Graphics (PNG) | 640 x 480 pixels, 16M Colors | " +
            FormatFileSize(static_cast<int64_t>(std::filesystem::file_size(File("files/shot.png")))) +
            " (File), " + FormatFileSize(PreviewMemorySize(640, 480, 3, 8)) +
            " (Memory) | width 640 | full 1 | zoom items 11",
    };
    for (const std::string& e : expected)
        EXPECT_NE(std::find(states.begin(), states.end(), e), states.end()) << e << "\nin:\n" << log;
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().rfind("GIF Image (GIF) | 20 x 10 pixels, 2 Colors, 2 Frames | ", 0), 0u)
        << states.back();
    EXPECT_EQ(Lines("open.log", "result "), std::vector<std::string>{"1 " + File("files/two.gif")});
}

// "photo" with the JPEG entry (the default type 3) takes the entry's first extension;
// "Advanced..." set quality 50: the cancelled showing leaves 80, the accepted one keeps 50. The
// zoom list holds its eleven items in both showings.
void DialogsUnderX::CheckSave() {
    EXPECT_EQ(
        Lines("save.log", "result "),
        (std::vector<std::string>{"0  | quality 80", "1 " + File("files/photo.jpeg") + " | quality 50"}));
    const std::vector<std::string> windows = Lines("save.log", "window ");
    EXPECT_EQ(std::count(windows.begin(), windows.end(), ""), 2) << log;            // the save dialog
    EXPECT_EQ(std::count(windows.begin(), windows.end(), "Parameters preview"), 2); // Advanced...
    const std::vector<std::string> states = Lines("save.log", "state ");
    ASSERT_EQ(states.size(), 2u) << log;
    for (const std::string& s : states)
        EXPECT_NE(s.find("| zoom items 11"), std::string::npos) << s;
}

// Centimetres turn the 1-inch margins into 2.54; Cancel leaves the settings record as it was;
// the second showing prints: a 600 x 300 picture at 300 DPI fitted and centred on Letter with
// 1-inch margins is 6.5 x 3.25 inches at (1, 3.875) inches from the top left.
void DialogsUnderX::CheckPrint() {
    const std::vector<std::string> states = Lines("print.log", "state ");
    EXPECT_NE(std::find(states.begin(), states.end(),
                        "Edit1=2.54 Edit2=2.54 Edit3=2.54 Edit4=2.54 cmbMeasurement=1 "),
              states.end())
        << log;
    EXPECT_EQ(Lines("print.log", "result "),
              (std::vector<std::string>{"0 | record unchanged", "1 | record changed"}));
    const std::string pdf = File("files/printed.pdf");
    std::string out;
    ASSERT_EQ(test::RunToolCapture({"pdfinfo", pdf}, out), 0) << out;
    EXPECT_NE(out.find("Pages:           1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("612 x 792 pts"), std::string::npos) << out;
    EXPECT_EQ(test::RunToolCapture({"qpdf", "--check", pdf}, out), 0) << out;
    ASSERT_EQ(test::RunTool({"pdftoppm", "-r", "72", "-singlefile", pdf, File("printed")}), 0);
    // The box of what is not white (W x H + X + Y, points), within one pixel.
    ASSERT_EQ(
        test::RunToolCapture({"convert", File("printed.ppm"), "-fuzz", "10%", "-format", "%@", "info:"}, out),
        0);
    int w = 0, h = 0, x = 0, y = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y), 4) << out;
    EXPECT_NEAR(w, 468, 1) << out;
    EXPECT_NEAR(h, 234, 1) << out;
    EXPECT_NEAR(x, 72, 1) << out;
    EXPECT_NEAR(y, 279, 1) << out;
}

TEST_F(DialogsUnderX, OpenSaveAndPrintAsAUserMeetsThem) {
    {
        SCOPED_TRACE("open");
        CheckOpen();
    }
    {
        SCOPED_TRACE("save");
        CheckSave();
    }
    {
        SCOPED_TRACE("print");
        CheckPrint();
    }
}

} // namespace dialogs_xdotool_test
} // namespace rs
