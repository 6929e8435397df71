// A thumbnail view's turn or mirror written back to the file: a JPEG file transformed without
// loss (as jpegtran does it, orientation reset to 1), any other file read again at full
// resolution and written in its own format; what cannot take the change (a read-only file, a
// file of several pages or frames, a format without a writer) is refused with a message and
// left byte for byte as it was; frames, layer files and entries without a file are skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "mview_test_util.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rscommands.h"
#include "rsformats.h"
#include "rsmview.h"
#include "rsmviewautosave.h"
#include "rsmviewcommands.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::mview_autosave_test {

std::string Bytes(const std::string& Name) {
    std::ifstream in(Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The decoded pixels of a JPEG file as djpeg gives them (the EXIF orientation not applied).
std::string DecodedJpeg(const std::string& Name) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"djpeg", "-ppm", Name}, out), 0) << Name;
    return out;
}

std::string ExifOrientation(const std::string& Name) {
    std::string out;
    EXPECT_EQ(RunToolCapture({"exiftool", "-s3", "-n", "-Orientation", Name}, out), 0);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// A 640 x 480 picture with no symmetry (a turn or a mirror of it is another picture).
void MakePicture(const std::string& Name) {
    ASSERT_EQ(RunTool({"convert", "-size", "640x480", "gradient:red-blue", "(", "-size", "200x100",
                       "xc:yellow", ")", "-geometry", "+30+40", "-composite", Name}),
              0);
}

class MViewAutoSave : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RS_REQUIRE_TOOLS("convert", "jpegtran", "djpeg", "exiftool");
        RegisterRastrumIOForBitmaps();
        RegisterMViewCommands();
    }
    void TearDown() override {
        UnregisterMViewCommands();
        CodecsStarted::TearDown();
    }
    // A view of Names with entry 0 current; with Thumbs it keeps reduced copies only.
    std::unique_ptr<TRastrumMView> ViewOf(const std::vector<std::string>& Names, bool Thumbs = false) {
        auto v = OffscreenMView(400, 300);
        if (Thumbs)
            v->SetStoreType(TRSStoreType::rstThumb);
        for (const std::string& n : Names)
            v->AppendImage(n, true, false);
        v->SetSelectedImage(0);
        return v;
    }
    // Runs the view's edit row on its current entry, then writes the change as auto-save does.
    std::string EditAndSave(TRSCustomMView& View, const char* Row, TRSMImageEdit Edit) {
        EXPECT_TRUE(RunCommand(Row, TRSCommandContext{&View}));
        return AutoSaveImage(View, View.SelectedImage(), &Edit, -1);
    }
    TempDir fDir;
};

struct TEditCase {
    const char* Row;
    TRSMImageEdit Edit;
    std::vector<std::string> Jpegtran; // jpegtran's options for the same change
};

TEST_F(MViewAutoSave, JpegTurnedAndMirroredWithoutLossAsJpegtranDoes) {
    const std::vector<TEditCase> cases{
        {"mview.RotateRight", TRSMImageEdit::rsieRotateRight, {"-rotate", "90"}},
        {"mview.RotateLeft", TRSMImageEdit::rsieRotateLeft, {"-rotate", "270"}},
        {"mview.FlipHorizontal", TRSMImageEdit::rsieFlipHorizontal, {"-flip", "horizontal"}},
        {"mview.FlipVertical", TRSMImageEdit::rsieFlipVertical, {"-flip", "vertical"}},
    };
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.Row);
        const std::string name = fDir.File("photo.jpg"), original = fDir.File("original.jpg"),
                          expected = fDir.File("expected.jpg");
        MakePicture(name);
        // The original says it is upside down: the transform must reset that.
        ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-n", "-Orientation=3", name}), 0);
        std::filesystem::copy_file(name, original, std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> jt{"jpegtran", "-copy", "all"};
        jt.insert(jt.end(), c.Jpegtran.begin(), c.Jpegtran.end());
        jt.insert(jt.end(), {"-outfile", expected, original});
        ASSERT_EQ(RunTool(jt), 0);

        auto v = ViewOf({name});
        EXPECT_EQ(EditAndSave(*v, c.Row, c.Edit), "");
        EXPECT_EQ(DecodedJpeg(name), DecodedJpeg(expected));
        EXPECT_NE(DecodedJpeg(name), DecodedJpeg(original));
        EXPECT_EQ(ExifOrientation(name), "1");
    }
}

TEST_F(MViewAutoSave, PngRewrittenAtFullResolutionFromAThumbnailView) {
    std::string py;
    ASSERT_TRUE(FoundPython("PIL.Image", py));
    const std::string name = fDir.File("picture.png"), original = fDir.File("original.png");
    MakePicture(name);
    std::filesystem::copy_file(name, original);
    auto v = ViewOf({name}, true);
    EXPECT_EQ(EditAndSave(*v, "mview.RotateRight", TRSMImageEdit::rsieRotateRight), "");
    // The file is the original turned a quarter clockwise, every pixel of it.
    std::string out;
    ASSERT_EQ(
        RunToolCapture({py, "-c",
                        "import sys\n"
                        "from PIL import Image\n"
                        "a = Image.open(sys.argv[1]).convert('RGB')\n"
                        "b = Image.open(sys.argv[2]).convert('RGB').transpose(Image.Transpose.ROTATE_270)\n"
                        "print(a.size, a.tobytes() == b.tobytes())\n",
                        name, original},
                       out),
        0);
    EXPECT_EQ(out, "(480, 640) True\n");
}

// An edit that cannot be done again (an effects dialog's) writes the view's copy, a JPEG at
// the quality asked.
TEST_F(MViewAutoSave, ViewCopyWrittenAtTheAskedJpegQuality) {
    const std::string name = fDir.File("photo.jpg");
    ASSERT_EQ(
        RunTool({"convert", "-size", "640x480", "plasma:fractal", "-seed", "3", "-quality", "60", name}), 0);
    auto v = ViewOf({name});
    EXPECT_EQ(AutoSaveImage(*v, 0, nullptr, 90), "");
    std::string q;
    ASSERT_EQ(RunToolCapture({"identify", "-format", "%Q", name}, q), 0);
    EXPECT_EQ(q, "90");
}

// What the file cannot take is refused with a message naming the reason; the file stays.
TEST_F(MViewAutoSave, RefusedFilesStayByteForByte) {
    const std::string photo = fDir.File("readonly.jpg"), png = fDir.File("readonly.png"),
                      tiff = fDir.File("pages.tif"), gif = fDir.File("frames.gif"), a = fDir.File("a.png"),
                      b = fDir.File("b.png");
    MakePicture(photo);
    MakePicture(png);
    MakePicture(a);
    ASSERT_EQ(RunTool({"convert", a, "-rotate", "90", b}), 0);
    ASSERT_EQ(RunTool({"convert", a, b, tiff}), 0);
    ASSERT_EQ(RunTool({"convert", "-delay", "10", a, b, gif}), 0);
    ::chmod(photo.c_str(), 0444);
    ::chmod(png.c_str(), 0444);
    struct TCase {
        std::string Name, Message;
    };
    const std::vector<TCase> cases{
        {photo, "Unexpected error while performing lossless transformation"},
        {png, "read-only"},
        {tiff, "more than one page or frame"},
        {gif, "more than one page or frame"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = Bytes(c.Name);
        auto v = ViewOf({c.Name});
        const std::string error = EditAndSave(*v, "mview.RotateRight", TRSMImageEdit::rsieRotateRight);
        EXPECT_NE(error.find(c.Message), std::string::npos) << error;
        EXPECT_EQ(Bytes(c.Name), before);
    }
}

TEST_F(MViewAutoSave, FormatWithoutWriterRefused) {
    const TRSFormatDescriptor* readOnly = nullptr;
    for (const TRSFormatDescriptor* f : FormatRecords())
        if (f->CanRead && !f->CanWrite && !f->ComputedExtensions && !f->Extensions.empty()) {
            readOnly = f;
            break;
        }
    ASSERT_NE(readOnly, nullptr);
    const std::string ext = readOnly->Extensions.substr(0, readOnly->Extensions.find(';'));
    const std::string name = fDir.File("picture." + ext);
    { std::ofstream(name) << "not really"; }
    auto v = ViewOf({name});
    std::string refusal;
    EXPECT_FALSE(CanAutoSaveImage(*v, 0, &refusal));
    EXPECT_NE(refusal.find("cannot be written"), std::string::npos) << refusal;
    EXPECT_EQ(Bytes(name), "not really");
}

// Frames of a multi-frame entry, layer files, entries without a file and a disabled view are
// passed over without a word.
TEST_F(MViewAutoSave, SkippedWithoutMessage) {
    const std::string photo = fDir.File("photo.jpg"), layers = fDir.File("layers.rsn");
    MakePicture(photo);
    { std::ofstream(layers) << "layers"; }
    auto v = ViewOf({photo + "::1", layers, photo});
    v->SetImageFileName(2, "");
    for (int32_t i = 0; i < 3; ++i) {
        std::string refusal = "x";
        EXPECT_FALSE(CanAutoSaveImage(*v, i, &refusal)) << i;
        EXPECT_EQ(refusal, "") << i;
    }
    auto w = ViewOf({photo});
    w->SetEnabled(false);
    EXPECT_FALSE(CanAutoSaveImage(*w, 0));
    const std::string before = Bytes(photo);
    const TRSMImageEdit edit = TRSMImageEdit::rsieRotateRight;
    EXPECT_EQ(AutoSaveImage(*w, 0, &edit, -1), "");
    EXPECT_EQ(Bytes(photo), before);
}

} // namespace rs::test::mview_autosave_test
