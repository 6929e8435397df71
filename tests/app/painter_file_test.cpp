// The painter's file commands: New, Open, Save, Save As, checked against Pillow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "file_util.h"
#include "painter_window.h"
#include "painterfiles.h"
#include "required_tool.h"
#include "rsformats.h"
#include "rsopensavedlg.h"
#include "stringlist.h"
#include "syscolors.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace painter_file_test {

using test::PainterWindow;

// Runs a Python script with Pillow; its output.
std::string Pillow(const std::string& Script, const std::vector<std::string>& Args = {}) {
    std::string py;
    EXPECT_TRUE(test::FoundPython("PIL.Image", py));
    std::vector<std::string> cmd = {py, "-c", "from PIL import Image\nimport sys\n" + Script};
    cmd.insert(cmd.end(), Args.begin(), Args.end());
    std::string out;
    EXPECT_EQ(test::RunToolCapture(cmd, out), 0) << out;
    return out;
}

std::string FileBytes(const std::string& Path) {
    std::ifstream f(Path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The recent-files file is outside data: only plain absolute paths come back from it, never an
// address (the component would download it) or a relative name.
TEST(PainterRecentFiles, OnlyPlainAbsolutePathsAreRead) {
    test::TempDir dir;
    const std::string file = dir.File("mru.txt");
    test::WriteAll(file, std::string("/home/a/photo.png\r\nhttp://example.invalid/x.svg\r\n"
                                     "HTTPS://example.invalid/y.mpg\nftp://h/z.png\nrelative/pic.png\n\n"
                                     "/srv/http:/odd but plain.png\r\n"));
    TStringList list;
    ASSERT_TRUE(LoadRecentFiles(file, list));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Strings(0), "/home/a/photo.png");
    EXPECT_EQ(list.Strings(1), "/srv/http:/odd but plain.png");
}

// Opening changes no pixel: an opaque RGBA picture whose bottom-left colour (white) fills most
// of it, and one with alpha of its own, saved again under the same format without an edit
// hold every sample of the file opened (Pillow reads both). The bottom-left colour is only
// offered in the Transparent Color panel; the image is not marked changed and has no step.
TEST_F(PainterWindow, OpenThenSaveWithoutAnEditWritesEverySampleAsOpened) {
    const char* make = "w,h=9,7\n"
                       "im=Image.new('RGBA',(w,h),(255,255,255,255))\n"
                       "for x in range(w): im.putpixel((x,0),(200,30,40,255))\n"
                       "im.putpixel((4,3),(254,255,255,255))\n"
                       "if sys.argv[2]=='alpha':\n"
                       "    for x in range(w): im.putpixel((x,5),(10,200,90,17*x))\n"
                       "im.save(sys.argv[1])\n";
    const char* samples = "im=Image.open(sys.argv[1]).convert('RGBA')\n"
                          "print(im.size, list(im.getdata()))\n";
    TFrmMain& w = Start();
    CountPreviews();
    for (const char* ext : {"png", "tif", "bmp", "tga"})
        for (const char* kind : {"opaque", "alpha"}) {
            SCOPED_TRACE(std::string(ext) + " " + kind);
            const std::string src = fFiles.File(std::string(kind) + "." + ext);
            const std::string out = fFiles.File(std::string(kind) + "-again." + ext);
            Pillow(make, {src, kind});
            Dlg().AcceptFile(src);
            w.Open1Click();
            ASSERT_EQ(Image().Width(), 9);
            EXPECT_EQ(w.TransparentColor->Color(), RGB(255, 255, 255));
            EXPECT_FALSE(w.Modified());
            EXPECT_EQ(w.Proc().UndoCount(), 0);
            EXPECT_EQ(w.Caption(), PathFileName(src) + " - Rastrum Painter");
            Dlg().AcceptFile(out);
            w.SaveAsClick();
            ASSERT_TRUE(std::filesystem::exists(out));
            const std::string opened = Pillow(samples, {src});
            EXPECT_EQ(Pillow(samples, {out}), opened);
            // An opaque picture stays opaque whatever its colours.
            if (std::string(kind) == "opaque") {
                EXPECT_EQ(opened.find(", 0)"), std::string::npos) << opened;
            }
        }
}

// Making a colour transparent is the user's command: a step of its own, named, that marks the
// image changed and is undone like any other.
TEST_F(PainterWindow, TheTransparentColourCommandIsANamedStepThatMarksTheImageChanged) {
    const std::string src = fFiles.File("rgba.png");
    Pillow("im=Image.new('RGBA',(4,3),(255,255,255,255))\n"
           "for x in range(4): im.putpixel((x,0),(255,0,0,255))\n"
           "im.save(sys.argv[1])\n",
           {src});
    TFrmMain& w = Start();
    ASSERT_TRUE(w.LoadImageFile(src));
    ASSERT_EQ(Image().GetAlpha(0, 2), 255);
    Dlg().AcceptColor(clWhite);
    w.TransparentColorClick();
    EXPECT_EQ(Image().GetAlpha(0, 2), 0);
    EXPECT_EQ(Image().GetAlpha(0, 0), 255);
    EXPECT_TRUE(w.Modified());
    EXPECT_EQ(w.Caption(), "*rgba.png - Rastrum Painter");
    EXPECT_EQ(w.Proc().UndoCount(), 1);
    EXPECT_EQ(w.Undo2->Hint(), "Undo Transparent Color 0");
    w.Undo1Click();
    EXPECT_EQ(Image().GetAlpha(0, 2), 255);
}

// New starts clean: nothing of the file opened before (a camera's make and model, the dates,
// the place, the image description) reaches the new picture's saved files, as exiftool reads
// them; the new picture is 24 bits whatever the file before was (a GIF: 8), and its colour
// is not the view's background around it.
TEST_F(PainterWindow, NewStartsCleanOfThePreviousFilesMetadata) {
    RS_REQUIRE_TOOLS("exiftool");
    const std::string photo = fFiles.File("camera.jpg");
    const std::string gif = fFiles.File("small.gif");
    Pillow("Image.new('RGB',(32,24),(90,120,150)).save(sys.argv[1], quality=95)\n"
           "Image.new('P',(5,4),0).save(sys.argv[2])\n",
           {photo, gif});
    std::string out;
    ASSERT_EQ(
        test::RunToolCapture({"exiftool", "-overwrite_original", "-Make=TestCam", "-Model=X1000",
                              "-DateTimeOriginal=2021:02:03 04:05:06", "-CreateDate=2021:02:03 04:05:06",
                              "-GPSLatitude=48.5", "-GPSLatitudeRef=N", "-ImageDescription=holiday",
                              "-Artist=someone", photo},
                             out),
        0)
        << out;
    // The tags exiftool finds among those, "Name: value" a line.
    auto tags = [&](const std::string& File) {
        std::string found;
        EXPECT_EQ(test::RunToolCapture({"exiftool", "-s", "-s", "-Make", "-Model", "-DateTimeOriginal",
                                        "-CreateDate", "-GPSLatitude", "-ImageDescription", "-Artist", File},
                                       found),
                  0)
            << found;
        return found;
    };
    ASSERT_NE(tags(photo).find("Make: TestCam"), std::string::npos) << tags(photo);
    TFrmMain& w = Start();
    CountPreviews();
    for (const std::string& before : {photo, gif}) {
        SCOPED_TRACE(before);
        ASSERT_TRUE(w.LoadImageFile(before));
        w.New1Click();
        EXPECT_EQ(w.StatusBar1->PanelText(3), "24 bit");
        const TRGB c = Image().GetPixels(10, 10);
        EXPECT_NE(RGB(c.r, c.g, c.b), ColorToRGB(w.View().Background()));
        for (const char* name : {"new.tif", "new.jpg", "new.png"}) {
            const std::string saved = fFiles.File(name);
            Dlg().AcceptFile(saved);
            w.SaveAsClick();
            ASSERT_TRUE(std::filesystem::exists(saved)) << name;
            EXPECT_EQ(tags(saved), "") << name;
            std::filesystem::remove(saved);
        }
    }
}

TEST_F(PainterWindow, OpenLeavesAlphaAndTransparencyFlagsOfOtherImagesAlone) {
    const std::string rgb = fFiles.File("rgb.png");
    const std::string gif = fFiles.File("plain.gif");
    Pillow("Image.new('RGB',(5,4),(10,20,30)).save(sys.argv[1])\n"
           "Image.new('P',(5,4),0).save(sys.argv[2])\n",
           {rgb, gif});
    TFrmMain& w = Start();
    Dlg().AcceptFile(rgb);
    w.Open1Click();
    EXPECT_EQ(w.TransparentColor->Color(), RGB(10, 20, 30));
    EXPECT_EQ(w.Proc().UndoCount(), 0);
    for (int32_t y = 0; y < 4; ++y)
        EXPECT_EQ(Image().GetAlpha(4, y), 255);
    const TRGB before = w.IO().Params().GIF_TranspColor();
    Dlg().AcceptFile(gif);
    w.Open1Click();
    EXPECT_FALSE(w.IO().Params().GIF_FlagTranspColor());
    EXPECT_EQ(w.IO().Params().GIF_TranspColor(), before);
}

TEST_F(PainterWindow, TheOpenDialogTakesTheRegistrysFilterAndAFailedLoadKeepsTheDocument) {
    const std::string bad = fFiles.File("broken.png");
    {
        std::ofstream f(bad, std::ios::binary);
        f << "\x89PNG\r\n\x1a\n garbage";
    }
    TFrmMain& w = Start();
    w.NewWidth1->SetText("33");
    w.New1Click();
    Dlg().AcceptFile(bad);
    w.Open1Click();
    ASSERT_GE(Dlg().Requests().size(), 2u);
    const TDialogRequest& open = Dlg().Requests()[0];
    EXPECT_EQ(open.Kind, TDialogKind::dkOpen);
    EXPECT_EQ(open.Filter, BuildFileDialogFilter(false, TRSShowFormats::rssfImagesAndVideos, -1, 0, ""));
    // The filter text is the library open dialog's own.
    EXPECT_EQ(open.Filter, TOpenRastrumDialog().DefaultFilter());
    EXPECT_EQ(open.Filter, w.OpenRastrumDialog1->Filter());
    EXPECT_EQ(open.FilterIndex, 1);
    EXPECT_EQ(open.DefaultExt, "jpg");
    EXPECT_EQ(open.FileName, "");
    EXPECT_EQ(Dlg().Requests()[1].Kind, TDialogKind::dkMessage);
    // The document is the one before, the caption too.
    EXPECT_EQ(Image().Width(), 33);
    EXPECT_EQ(w.Caption(), "Rastrum Painter");
    EXPECT_EQ(w.StatusBar1->PanelText(2), "33 x 480");
    // The path is in the recent files all the same (it was chosen).
    EXPECT_EQ(w.MRUFiles->Count(), 1);
}

// A damaged file's message names the file and the reader's reason: a PNG whose image data's
// check sum is wrong does not open and says so; a JPEG cut in half opens as far as
// its data go and says that it was truncated.
TEST_F(PainterWindow, ADamagedFilesMessageNamesTheReadersReason) {
    const std::string png = fFiles.File("badcrc.png"), jpg = fFiles.File("cut.jpg");
    Pillow("import io\n"
           "b=io.BytesIO(); Image.new('RGB',(64,48),(20,140,60)).save(b,'PNG'); d=bytearray(b.getvalue())\n"
           "i=d.find(b'IDAT'); n=int.from_bytes(d[i-4:i],'big'); d[i+4+n]^=0xFF\n"
           "open(sys.argv[1],'wb').write(d)\n"
           "b=io.BytesIO(); Image.effect_noise((256,192),60).convert('RGB').save(b,'JPEG',quality=90)\n"
           "open(sys.argv[2],'wb').write(b.getvalue()[:len(b.getvalue())//2])\n",
           {png, jpg});
    struct TCase {
        std::string File;
        bool Opens;
        std::vector<std::string> Words;
    };
    const TCase cases[] = {{png, false, {"badcrc.png", "damaged PNG data", "CRC"}},
                           {jpg, true, {"cut.jpg", "truncated"}}};
    TFrmMain& w = Start();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        w.New1Click();
        const size_t asked = Dlg().Requests().size();
        EXPECT_EQ(w.LoadImageFile(c.File), c.Opens);
        EXPECT_EQ(Image().Width(), c.Opens ? 256 : 640);
        ASSERT_EQ(Dlg().Requests().size(), asked + 1);
        const TDialogRequest& r = Dlg().Requests()[asked];
        EXPECT_EQ(r.Kind, TDialogKind::dkMessage);
        for (const std::string& word : c.Words)
            EXPECT_NE(r.Message.find(word), std::string::npos) << word << " in: " << r.Message;
    }
}

TEST_F(PainterWindow, SaveShowsTheParametersDialogOnlyForFormatsWithAPage) {
    struct TCase {
        const char* Name;
        int32_t Previews;
    };
    const std::vector<TCase> cases = {{"a.png", 1}, {"a.pcx", 1}, {"a.jpg", 1}, {"a.ico", 0}, {"a.ppm", 0}};
    TFrmMain& w = Start();
    w.NewWidth1->SetText("16");
    w.NewHeight1->SetText("16");
    w.New1Click();
    CountPreviews();
    int32_t seen = 0;
    for (const auto& c : cases) {
        const std::string path = fFiles.File(c.Name);
        Dlg().AcceptFile(path);
        w.SaveAsClick();
        EXPECT_EQ(Previews() - seen, c.Previews) << c.Name;
        seen = Previews();
        EXPECT_TRUE(std::filesystem::exists(path)) << c.Name;
        EXPECT_EQ(w.Caption(), std::string(c.Name) + " - Rastrum Painter");
        // Save (not Save As) writes the same file again.
        w.Save1Click();
        EXPECT_EQ(w.Caption(), std::string(c.Name) + " - Rastrum Painter");
        seen = Previews();
    }
    const TDialogRequest& save = Dlg().Requests()[0];
    EXPECT_EQ(save.Kind, TDialogKind::dkSave);
    // The filter text is the library save dialog's own.
    EXPECT_EQ(save.Filter, TSaveRastrumDialog().DefaultFilter());
    EXPECT_EQ(save.Filter, w.SaveRastrumDialog1->Filter());
    EXPECT_EQ(save.FilterIndex, 1);
    EXPECT_EQ(save.DefaultExt, "png");
    EXPECT_EQ(Pillow("print(Image.open(sys.argv[1]).size, Image.open(sys.argv[2]).format)\n",
                     {fFiles.File("a.ppm"), fFiles.File("a.pcx")}),
              "(16, 16) PCX\n");
}

TEST_F(PainterWindow, SaveRefusesAnUnknownExtensionAndNamesANeverSavedImageFirst) {
    TFrmMain& w = Start();
    CountPreviews();
    // Never saved: Save asks for a name.
    const std::string path = fFiles.File("first.bmp");
    Dlg().AcceptFile(path);
    w.Save1Click();
    ASSERT_EQ(Dlg().Requests().size(), 1u);
    EXPECT_EQ(Dlg().Requests()[0].Kind, TDialogKind::dkSave);
    EXPECT_TRUE(std::filesystem::exists(path));
    // An extension no format claims is refused, nothing is written.
    const std::string odd = fFiles.File("picture.xyzzy");
    Dlg().AcceptFile(odd);
    w.SaveAsClick();
    EXPECT_FALSE(std::filesystem::exists(odd));
    ASSERT_EQ(Dlg().Requests().size(), 3u);
    EXPECT_EQ(Dlg().Requests()[2].Kind, TDialogKind::dkMessage);
    EXPECT_NE(Dlg().Requests()[2].Message.find("picture.xyzzy"), std::string::npos);
}

TEST_F(PainterWindow, SaveKeepsTheUndoAndRedoListsAndNewClearsBoth) {
    const std::string path = fFiles.File("kept.png");
    TFrmMain& w = Start();
    CountPreviews();
    Dlg().AcceptFile(path);
    w.SaveAsClick();
    TRastrumProc& proc = w.Proc();
    proc.SaveUndo("Fill 0", TRSUndoSource::rsuImage, true, 0);
    proc.SaveUndo("Fill 1", TRSUndoSource::rsuImage, true, 0);
    proc.Undo(true);
    ASSERT_EQ(proc.UndoCount(), 1);
    ASSERT_EQ(proc.RedoCount(), 1);
    w.Save1Click();
    EXPECT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.RedoCount(), 1);
    EXPECT_EQ(w.Redo1->Hint(), "Redo Fill 1");

    w.BackGroundColor->SetColor(RGB(1, 2, 3));
    w.New1Click();
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_EQ(proc.RedoCount(), 0);
    EXPECT_FALSE(w.Undo1->Enabled());
    EXPECT_FALSE(w.Redo2->Enabled());
    const TRGB c = Image().GetPixels(639, 479);
    EXPECT_EQ(RGB(c.r, c.g, c.b), RGB(1, 2, 3));
    // The new image has no file (Save asks for a name rather than writing over kept.png).
    EXPECT_EQ(w.StatusBar1->PanelText(1), "");
    EXPECT_EQ(w.DocumentFile(), "");
}

// The colours panel, once its count arrives after the command, against Pillow's count of the
// same file: true colour with many colours, a palette image and a grey one (counted on a
// true-colour copy). An open followed by New without the event loop running in between is
// counted once, on the new image.
TEST_F(PainterWindow, ColoursPanelMatchesPillowsCountOnceTheCountArrives) {
    const char* noise =
        "import random\n"
        "random.seed(7)\n"
        "im=Image.frombytes('RGB',(300,200),bytes(random.randrange(0,256,3) for _ in range(180000)))\n";
    struct TCase {
        const char* Name;
        std::string Make;
    };
    const TCase cases[] = {
        {"noise.png", std::string(noise) + "im.save(sys.argv[1])\n"},
        {"palette.gif", std::string(noise) + "im.quantize(37).save(sys.argv[1])\n"},
        {"grey.png", std::string(noise) + "im.convert('L').save(sys.argv[1])\n"},
    };
    const std::string count = "im=Image.open(sys.argv[1]).convert('RGB')\n"
                              "print(f'Colors: {len(im.getcolors(2**24)):,}')\n";
    TFrmMain& w = Start();
    for (const TCase& c : cases) {
        const std::string path = fFiles.File(c.Name);
        Pillow(c.Make, {path});
        ASSERT_TRUE(w.LoadImageFile(path)) << c.Name;
        EXPECT_EQ(ColorsPanel() + "\n", Pillow(count, {path})) << c.Name;

        ASSERT_TRUE(w.LoadImageFile(path)) << c.Name;
        w.New1Click();
        EXPECT_EQ(ColorsPanel(), "Colors: 1") << c.Name;
    }
}

} // namespace painter_file_test
} // namespace rs
