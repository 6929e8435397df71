// The installed painter as its own process under a virtual X display, driven by xdotool
// (tests/app/painter_e2e.sh): open a photo through the real file dialog, zoom, select, crop,
// undo, redo, draw, paint, resample, save through the real save and parameters dialogs,
// cancel, copy to and paste from another program, exit; then with a file on the command line,
// the questions before Open, New, the close button and Exit; then an open and save that change
// nothing, a PDF after a GIF, New after a camera's JPEG and a brush stroke's one undo step. The files it
// wrote are read by Pillow, ImageMagick and Python's configparser; the X screenshots after each step are
// compared with golden pictures. Then Ctrl+S on files of three pages and of three frames, on a
// 16-bit PNG (the question first), a selection before the next file opens, a photo with an
// orientation tag, and undo back to the opened picture. The script's four parts (editing, the
// document's questions, what opening does, what a file holds) run as four suites, each on a
// display of its own, side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "file_util.h"
#include "golden_png.h"
#include "required_tool.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "tool_runner.h"
#include "xvfb_display.h"

namespace rs {
namespace painter_e2e_test {

// One run of a part of the script (it takes a minute or more) and the checks of what it left,
// in groups. One test per part runs them all, so that no shard of the suite starts the program
// a second time.
class PainterEndToEnd : public ::testing::Test {
  protected:
    static void Run(const char* Part) {
        rc = -1;
        log.clear();
        work = std::make_unique<test::TempDir>();
        std::string out;
        if (test::RunToolCapture({"cmake", "--install", RS_BINARY_DIR, "--prefix", work->File("prefix")},
                                 out) != 0) {
            log = "install failed: " + out;
            return;
        }
        test::ScopedEnv noAsanLeaks("ASAN_OPTIONS", "detect_leaks=0");
        // The server keeps its frame buffer in a file, which the script's waits for a still
        // screen read instead of taking a screenshot each time. It does not reset when its last
        // client leaves: the script starts the painter again right after it exits, and a start
        // that met the reset of a slow, loaded server could not connect.
        const std::string fbDir = work->File("framebuffer");
        std::filesystem::create_directories(fbDir);
        test::ScopedEnv framebuffer("RS_XVFB_FRAMEBUFFER", (fbDir + "/Xvfb_screen0").c_str());
        test::TXvfbDisplay display(std::string(test::kXvfbDefaultScreen) + " -noreset -fbdir " + fbDir);
        if (!display.Started()) {
            log = "no virtual display: " + display.Log();
            return;
        }
        rc = test::RunToolCapture({"timeout", "900", "bash",
                                   std::string(RS_SOURCE_DIR) + "/tests/app/painter_e2e.sh",
                                   work->File("prefix/bin/rastrum-painter"), work->File("run"), Part},
                                  out);
        log = out + test::ReadAll(work->File("run/painter.log"));
    }
    static void TearDownTestSuite() { work.reset(); }

    void SetUp() override {
        RS_REQUIRE_TOOLS("Xvfb", "xdotool", "xclip", "import", "convert", "identify", "cmake", "exiftool");
        ASSERT_TRUE(test::FoundPython("PIL.Image, numpy, configparser", python));
        ASSERT_EQ(rc, 0) << log;
    }

    static std::string File(const std::string& Name) { return work->File("run/files/" + Name); }

    // Runs a Python script with Pillow and numpy on the arguments; its output.
    std::string Python(const std::string& Script, const std::vector<std::string>& Args) {
        std::vector<std::string> cmd = {
            python, "-c",
            "import sys, numpy as np\nfrom PIL import Image\n"
            "def rgb(p): return np.asarray(Image.open(p).convert('RGB'), dtype=int)\n" +
                Script};
        cmd.insert(cmd.end(), Args.begin(), Args.end());
        std::string out;
        EXPECT_EQ(test::RunToolCapture(cmd, out), 0) << out;
        return out;
    }

    // The recent-files file the part left: the files opened, in turn.
    void RecentFilesAre(const std::vector<std::string>& Names) {
        std::string expected;
        for (const std::string& n : Names)
            expected += File(n) + "\r\n";
        EXPECT_EQ(test::ReadAll(work->File("run/config/RastrumPainter/RastrumPainterMRU.txt")), expected);
    }
    void ScreenshotsMatchTheGoldens(std::initializer_list<const char*> Steps) {
        for (const char* step : Steps)
            test::ExpectFileMatchesGolden(work->File(std::string("run/shots/") + step + ".png"),
                                          std::string("app/") + step + ".png", 24, 0.01);
    }

    static inline std::unique_ptr<test::TempDir> work;
    static inline int rc = -1;
    static inline std::string log;
    std::string python;
};

// Editing: the photo through the ribbon's pages, the dialogs, the clipboard and the keys.
class PainterEndToEndEditing : public PainterEndToEnd {
  protected:
    static void SetUpTestSuite() { Run("editing"); }
    void OpenedPhotoSavedAsPixmapAndTheSettingsOfTheFirstStart();
    void CropEqualsImageMagicksCropOfThePhoto();
    void DrawnPixelsAndAlphaSurviveTheResampleToHalf();
    void JpegAtQualityFiftyAndTheCancelledSaveLeavesTheFile();
    void ClipboardWithAnotherProgram();
};

// The document's questions before a file is replaced or closed.
class PainterEndToEndDocument : public PainterEndToEnd {
  protected:
    static void SetUpTestSuite() { Run("document"); }
    void NoFileWasOverwrittenAndSaveWroteTheChange();
};

// What opening does; New; a brush stroke's one step.
class PainterEndToEndOpening : public PainterEndToEnd {
  protected:
    static void SetUpTestSuite() { Run("opening"); }
    void OpeningChangesNothingAndNewStartsClean();
};

// What a file holds: its pages, its depth; the selection of the file before; undo back to it.
class PainterEndToEndFiles : public PainterEndToEnd {
  protected:
    static void SetUpTestSuite() { Run("files"); }
    void CtrlSKeepsEveryPageAndFrame();
    void TheCancelledQuestionAndTheUndoneLineLeaveTheFiles();
};

void PainterEndToEndEditing::OpenedPhotoSavedAsPixmapAndTheSettingsOfTheFirstStart() {
    EXPECT_EQ(Python("a=Image.open(sys.argv[1]).convert('RGB')\n"
                     "print(a.size, a.getpixel((50,40)), a.getpixel((160,120)), "
                     "(rgb(sys.argv[1])==rgb(sys.argv[2])).all())\n",
                     {File("saved.ppm"), File("photo.png")}),
              "(320, 240) (255, 255, 255) (192, 48, 32) True\n");
    EXPECT_EQ(Python("import configparser\nc=configparser.ConfigParser()\nc.optionxform=str\n"
                     "c.read(sys.argv[1])\nprint(len(c['Settings']), c['Settings']['Width'],"
                     " c['Settings']['Height'], c['Settings']['AutoFitOnLoad'])\n",
                     {work->File("run/config/RastrumPainter/RastrumPainter.ini")}),
              "12 800 600 1\n");
    // Save As, the clipboard and a cancelled Open leave the recent files alone.
    RecentFilesAre({"photo.png"});
}

// The rectangle dragged from (60, 40) to (260, 200) of the photo crops to 200 x 160 there.
void PainterEndToEndEditing::CropEqualsImageMagicksCropOfThePhoto() {
    ASSERT_EQ(test::RunTool(
                  {"convert", File("photo.png"), "-crop", "200x160+60+40", "+repage", File("im-crop.ppm")}),
              0);
    EXPECT_EQ(Python("a=rgb(sys.argv[1]); b=rgb(sys.argv[2]); print(a.shape, int(abs(a-b).max()))\n",
                     {File("cropped.ppm"), File("im-crop.ppm")}),
              "(160, 200, 3) 0\n");
}

// After redo the crop was drawn on (a filled ellipse at opacity 50 with its opaque border, a
// pen line at opacity 50, two round red stamps, the third undone) and resampled to half size
// with the filter None (every second pixel). Positions are in the saved 100 x 80 picture.
void PainterEndToEndEditing::DrawnPixelsAndAlphaSurviveTheResampleToHalf() {
    ASSERT_EQ(test::RunTool(
                  {"convert", File("photo.png"), "-crop", "200x160+60+40", "+repage", File("im-crop.ppm")}),
              0);
    struct TPixel {
        const char* What;
        int X, Y;
        const char* Rgba;
        int Tolerance; // in every channel
    };
    // The stamps' red may come out one level low: the 8-bit mix of a render divides by 256, so
    // an opaque stamp over a darker pixel keeps 1/256 of it.
    const TPixel kPixels[] = {
        {"ellipse inside: fill colour, alpha of opacity 50", 20, 60, "51,153,255,127", 0},
        {"ellipse border on the left: pen colour, opaque", 5, 60, "0,0,0,255", 0},
        {"pen line start", 50, 72, "0,0,0,127", 0},
        {"pen line middle", 70, 72, "0,0,0,127", 0},
        {"pen line end", 90, 72, "0,0,0,127", 0},
        {"first stamp's centre", 60, 7, "255,0,0,255", 1},
        {"second stamp's centre", 75, 7, "255,0,0,255", 1},
    };
    for (const auto& p : kPixels) {
        EXPECT_EQ(
            Python("a=Image.open(sys.argv[1]).convert('RGBA').getpixel((int(sys.argv[2]),int(sys.argv[3])))\n"
                   "e=[int(v) for v in sys.argv[4].split(',')]\n"
                   "print(max(abs(x-y) for x,y in zip(a,e)) <= int(sys.argv[5]) or a)\n",
                   {File("result.png"), std::to_string(p.X), std::to_string(p.Y), p.Rgba,
                    std::to_string(p.Tolerance)}),
            "True\n")
            << p.What;
    }
    // Everything not drawn on, the undone stamp's place included, is every second pixel of
    // ImageMagick's crop, opaque.
    EXPECT_EQ(
        Python(
            "a=np.asarray(Image.open(sys.argv[1]).convert('RGBA'), dtype=int); b=rgb(sys.argv[2])[::2, ::2]\n"
            "keep=np.ones(b.shape[:2], bool)\n"
            "keep[44:77, 4:37]=False; keep[71:74, 48:93]=False; keep[1:14, 54:87]=False\n"
            "print(a.shape, int(abs(a[...,:3]-b)[keep].max()), int(a[...,3][keep].min()))\n",
            {File("result.png"), File("im-crop.ppm")}),
        "(80, 100, 4) 0 255\n");
}

void PainterEndToEndEditing::JpegAtQualityFiftyAndTheCancelledSaveLeavesTheFile() {
    std::string out;
    ASSERT_EQ(test::RunToolCapture({"identify", "-format", "%m %wx%h %Q", File("result.jpg")}, out), 0)
        << out;
    EXPECT_EQ(out, "JPEG 100x80 50");
    // The same picture as the PNG, within what quality 50 loses.
    EXPECT_EQ(Python("d=abs(rgb(sys.argv[1])-rgb(sys.argv[2])).mean(); print(d < 20)\n",
                     {File("result.jpg"), File("result.png")}),
              "True\n");
    // Save with quality 90 typed in, then Cancel: not a byte changed, and the file was not
    // written again (the copy made before kept its time).
    EXPECT_EQ(test::ReadAll(File("result.jpg")), test::ReadAll(File("result-before-cancel.jpg")));
    EXPECT_EQ(std::filesystem::last_write_time(File("result.jpg")),
              std::filesystem::last_write_time(File("result-before-cancel.jpg")));
}

void PainterEndToEndEditing::ClipboardWithAnotherProgram() {
    // What xclip read from our Copy is the picture as saved.
    EXPECT_EQ(Python("a=rgb(sys.argv[1]); b=rgb(sys.argv[2]); print(a.shape, int(abs(a-b).max()))\n",
                     {File("copied.png"), File("result.png")}),
              "(80, 100, 3) 0\n");
    // What xclip offered pasted in at 1 : 1 (it became the picture).
    EXPECT_EQ(Python("a=rgb(sys.argv[1]); b=rgb(sys.argv[2]); print(a.shape, int(abs(a-b).max()))\n",
                     {File("pasted.ppm"), File("patch.png")}),
              "(30, 40, 3) 0\n");
}

// The document's checks: the picture opened after a discarded change was saved with its own
// pixels (nothing of the first file came back through Undo); after New, Save asked for a name
// and the JPEG opened before is untouched (the script compares bytes and times); Discard at
// the close button left target.png alone (the script), and Save at Exit wrote the pen line.
void PainterEndToEndDocument::NoFileWasOverwrittenAndSaveWroteTheChange() {
    EXPECT_EQ(Python("a=rgb(sys.argv[1]); b=rgb(sys.argv[2]); print(a.shape, int(abs(a-b).max()))\n",
                     {File("victim.png"), File("victim-before.png")}),
              "(120, 160, 3) 0\n");
    EXPECT_EQ(test::ReadAll(File("big.jpg")), test::ReadAll(File("big-before.jpg")));
    // The question answered with Cancel: the canvas shows the drawn picture as before the
    // question, not the background where the question's box was.
    EXPECT_EQ(
        Python("a=rgb(sys.argv[1])[130:540, 230:780]; b=rgb(sys.argv[2])[130:540, 230:780]\n"
               "print(int(abs(a-b).max()))\n",
               {work->File("run/shots/27-before-close.png"), work->File("run/shots/28-close-cancelled.png")}),
        "0\n");
    // The line from (20, 100) to (120, 100) is black in the saved file; the rest is the photo.
    EXPECT_EQ(Python("a=rgb(sys.argv[1]); b=rgb(sys.argv[2]); keep=np.ones(a.shape[:2], bool)\n"
                     "keep[99:102, 19:122]=False\n"
                     "print(a.shape, a[100, 20:121].max(), int(abs(a-b)[keep].max()))\n",
                     {File("target.png"), File("photo.png")}),
              "(240, 320, 3) 0 0\n");
}

// An opaque RGBA PNG opened and saved as PNG without an edit holds every sample it had (its
// bottom-left colour, white, most of the picture, stays opaque); a PDF page of 300 x 200
// points opens at the default 72 dpi and in 24-bit colour after a GIF of 50 x 40 as when it is
// the first file; the TIFF saved after New over a camera's JPEG has none of the camera's tags.
// (The script checked that a brush stroke is one undo step.)
void PainterEndToEndOpening::OpeningChangesNothingAndNewStartsClean() {
    EXPECT_EQ(Python("a=np.asarray(Image.open(sys.argv[1]).convert('RGBA'));"
                     " b=np.asarray(Image.open(sys.argv[2]).convert('RGBA'))\n"
                     "print(Image.open(sys.argv[2]).mode, a.shape, (a==b).all(), int(b[...,3].min()))\n",
                     {File("opaque.png"), File("opaque-again.png")}),
              "RGBA (240, 320, 4) True 255\n");
    EXPECT_EQ(Python("for f in sys.argv[1:]: print(Image.open(f).size, Image.open(f).mode)\n",
                     {File("doc-after-gif.png"), File("doc-first.png")}),
              "(300, 200) RGB\n(300, 200) RGB\n");
    std::string out;
    ASSERT_EQ(test::RunToolCapture({"exiftool", "-s", "-s", "-Make", "-Model", "-DateTimeOriginal",
                                    "-GPSLatitude", File("camera.jpg")},
                                   out),
              0);
    EXPECT_NE(out.find("Make: TestCam"), std::string::npos) << out;
    ASSERT_EQ(test::RunToolCapture({"exiftool", "-s", "-s", "-Make", "-Model", "-DateTimeOriginal",
                                    "-GPSLatitude", File("new.tif")},
                                   out),
              0);
    EXPECT_EQ(out, "");
}

// Ctrl+S without an edit wrote the TIFF and the GIF again (the script waited for that) with
// three pages each, as libtiff's tiffinfo and ImageMagick count them, each page with the
// pixels it had.
void PainterEndToEndFiles::CtrlSKeepsEveryPageAndFrame() {
    RS_REQUIRE_TOOLS("tiffinfo");
    std::string out;
    ASSERT_EQ(test::RunToolCapture({"tiffinfo", File("pages.tif")}, out), 0) << out;
    size_t directories = 0;
    for (size_t at = 0; (at = out.find("TIFF Directory at offset", at)) != std::string::npos; ++at)
        ++directories;
    EXPECT_EQ(directories, 3u) << out;
    ASSERT_EQ(test::RunToolCapture({"identify", "-format", "%m %wx%h\n", File("anim.gif")}, out), 0) << out;
    EXPECT_EQ(out, "GIF 96x64\nGIF 96x64\nGIF 96x64\n");
    for (const auto& [name, before] :
         {std::pair{"pages.tif", "pages-before.tif"}, {"anim.gif", "anim-before.gif"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Python("from PIL import ImageSequence\n"
                         "def pages(p): return [np.asarray(f.convert('RGB'), dtype=int)"
                         " for f in ImageSequence.Iterator(Image.open(p))]\n"
                         "a=pages(sys.argv[1]); b=pages(sys.argv[2])\n"
                         "print(len(a), [int(abs(x-y).max()) for x, y in zip(a, b)])\n",
                         {File(name), File(before)}),
                  "3 [0, 0, 0]\n");
    }
}

// The 16-bit PNG is as it was after the question's Cancel; the photo with the orientation tag
// is as it was after a line and its Undo (the script saw the caption without "*" and Close
// end the painter without a question), its tag still there.
void PainterEndToEndFiles::TheCancelledQuestionAndTheUndoneLineLeaveTheFiles() {
    EXPECT_EQ(test::ReadAll(File("deep.png")), test::ReadAll(File("deep-before.png")));
    std::string out;
    ASSERT_EQ(test::RunToolCapture({"identify", "-format", "%z", File("deep.png")}, out), 0) << out;
    EXPECT_EQ(out, "16");
    EXPECT_EQ(test::ReadAll(File("o6.jpg")), test::ReadAll(File("o6-before.jpg")));
    ASSERT_EQ(test::RunToolCapture({"exiftool", "-s", "-s", "-s", "-n", "-Orientation", File("o6.jpg")}, out),
              0);
    EXPECT_EQ(out, "6\n");
}

TEST_F(PainterEndToEndEditing, ThePhotoEditedWithRealInputInTheInstalledProgram) {
    {
        SCOPED_TRACE("OpenedPhotoSavedAsPixmapAndTheSettingsOfTheFirstStart");
        OpenedPhotoSavedAsPixmapAndTheSettingsOfTheFirstStart();
    }
    {
        SCOPED_TRACE("CropEqualsImageMagicksCropOfThePhoto");
        CropEqualsImageMagicksCropOfThePhoto();
    }
    {
        SCOPED_TRACE("DrawnPixelsAndAlphaSurviveTheResampleToHalf");
        DrawnPixelsAndAlphaSurviveTheResampleToHalf();
    }
    {
        SCOPED_TRACE("JpegAtQualityFiftyAndTheCancelledSaveLeavesTheFile");
        JpegAtQualityFiftyAndTheCancelledSaveLeavesTheFile();
    }
    {
        SCOPED_TRACE("ClipboardWithAnotherProgram");
        ClipboardWithAnotherProgram();
    }
    {
        SCOPED_TRACE("ScreenshotsMatchTheGoldens");
        ScreenshotsMatchTheGoldens(
            {"01-started",     "02-opened",         "03-zoom100",         "04-fit",
             "05-saved",       "06-selected",       "07-cropped",         "08-crop-saved",
             "09-crop-undone", "10-crop-redone",    "11-ellipse",         "12-pen-line",
             "13-stamps",      "14-stamp-undone",   "15-resample-dialog", "16-resampled",
             "16-flip-dialog", "17-png-parameters", "18-png-saved",       "19-jpeg-parameters",
             "20-jpeg-saved",  "21-save-cancelled", "22-paste-dialog",    "23-pasted"});
    }
}

TEST_F(PainterEndToEndDocument, TheQuestionsBeforeAChangedFileIsReplacedOrClosed) {
    {
        SCOPED_TRACE("NoFileWasOverwrittenAndSaveWroteTheChange");
        NoFileWasOverwrittenAndSaveWroteTheChange();
    }
    {
        SCOPED_TRACE("RecentFiles");
        // The command line's file and the dialog's are added in turn, each start's.
        RecentFilesAre({"cmdline.png", "victim.png", "big.jpg", "target.png", "target.png"});
    }
    {
        SCOPED_TRACE("ScreenshotsMatchTheGoldens");
        ScreenshotsMatchTheGoldens({"24-command-line", "26-victim-undo", "27-new-save-asks-a-name"});
    }
}

TEST_F(PainterEndToEndOpening, OpeningChangesNothingAndNewStartsClean) {
    OpeningChangesNothingAndNewStartsClean();
    RecentFilesAre({"opaque.png", "small.gif", "doc.pdf", "camera.jpg", "doc.pdf"});
}

// The painter shows the photo with Orientation 6 as its pixels are stored (the library's
// default, which the painter keeps): 320 x 240 fitted, the red block top left.
TEST_F(PainterEndToEndFiles, SavesKeepWhatTheFileHoldsAndOpeningStartsClean) {
    {
        SCOPED_TRACE("CtrlSKeepsEveryPageAndFrame");
        CtrlSKeepsEveryPageAndFrame();
    }
    {
        SCOPED_TRACE("TheCancelledQuestionAndTheUndoneLineLeaveTheFiles");
        TheCancelledQuestionAndTheUndoneLineLeaveTheFiles();
    }
    RecentFilesAre({"pages.tif", "anim.gif", "deep.png", "o6.jpg"});
    {
        SCOPED_TRACE("ScreenshotsMatchTheGoldens");
        ScreenshotsMatchTheGoldens({"31-less-depth", "32-orientation-6"});
    }
}

} // namespace painter_e2e_test
} // namespace rs
