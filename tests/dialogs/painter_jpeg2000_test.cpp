// The painter saves JPEG 2000 through the save-parameters dialog's JPEG 2000 page: a file
// (.jp2) stays a file and a code stream (.j2k) a code stream, and at the full rate both are
// lossless, as the reference decoder and ImageMagick read them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../formats/formats_started.h"
#include "dialogs.h"
#include "formhost.h"
#include "frmmain.h"
#include "qtapp.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsiopreviews.h"
#include "rsproc_register.h"
#include "rsviewtools_register.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::painter_jpeg2000_test {

std::string RunTool(const std::vector<std::string>& Args) {
    std::string out;
    EXPECT_EQ(test::RunToolCapture(Args, out), 0) << Args[0] << ": " << out;
    return out;
}

std::string Head(const std::string& Path, size_t N) {
    std::ifstream f(Path, std::ios::binary);
    std::string s(N, '\0');
    f.read(s.data(), static_cast<std::streamsize>(N));
    s.resize(static_cast<size_t>(f.gcount()));
    return s;
}

class PainterJpeg2000 : public test::FormatsStarted {
  protected:
    void SetUp() override {
        RegisterProcessingUnit();
        test::FormatsStarted::SetUp();
        RegisterDialogsUnit();
        RegisterViewTools();
        EnsureGuiApplication();
        dialogs = std::make_unique<TScopedDialogs>();
    }
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        window.reset();
        dialogs.reset();
        SetIOPreviewsDialog(nullptr);
        test::FormatsStarted::TearDown();
    }
    TFrmMain& Start() {
        TPainterOptions o;
        o.SettingsFolder = settings.Folder();
        o.BusyPauseMs = 0;
        window = std::make_unique<TFrmMain>(o);
        return *window;
    }

    test::TempDir settings;
    test::TempDir files;
    std::unique_ptr<TScopedDialogs> dialogs;
    std::unique_ptr<TFrmMain> window;
};

TEST_F(PainterJpeg2000, SavedThroughTheJpeg2000PageLosslessAtTheFullRate) {
    RS_REQUIRE_TOOLS("convert", "compare", "opj_decompress");
    // A true-colour source with many colours and no white (the painter makes nothing of it
    // transparent).
    const std::string source = files.File("source.png");
    RunTool({"convert", "-size", "48x32", "gradient:#ff2010-#1030e0", "(", "-size", "48x32",
             "pattern:checkerboard", "-fill", "#40c040", "-opaque", "white", ")", "-compose", "multiply",
             "-composite", "-type", "TrueColor", "PNG24:" + source});
    TFrmMain& w = Start();
    (*dialogs)->AcceptFile(source);
    w.Open1Click();
    ASSERT_EQ(w.View().RSBitmap()->Width(), 48);

    struct TCase {
        const char* Name;
        int32_t FileType;   // what the dialog leaves in the parameters
        std::string Header; // the file's first bytes
    };
    const std::vector<TCase> cases = {
        {"saved.jp2", 13, std::string("\0\0\0\x0cjP  ", 8)},
        {"saved.j2k", 14, std::string("\xff\x4f\xff\x51", 4)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int shown = 0;
        TFormHost::SetAutomation([&](TFormHost& h) {
            ++shown;
            EXPECT_TRUE(h.UserSees("edJ2000Rate")) << "the JPEG 2000 page is the one shown";
            EXPECT_FALSE(h.UserSees("cbPNGColors"));
            h.UserSetText("edJ2000Rate", "1000");
            h.UserClick("btnOK");
        });
        const std::string path = files.File(c.Name);
        (*dialogs)->AcceptFile(path);
        w.SaveAsClick();
        TFormHost::SetAutomation(nullptr);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(w.IO().Params().FileType(), c.FileType);
        EXPECT_DOUBLE_EQ(w.IO().Params().J2000_Rate(), 1.0);
        EXPECT_EQ(Head(path, c.Header.size()), c.Header);
        // The reference decoder and ImageMagick both give back the source's pixels exactly.
        const std::string decoded = files.File(std::string(c.Name) + ".ppm");
        RunTool({"opj_decompress", "-quiet", "-i", path, "-o", decoded});
        for (const std::string& read : {decoded, path}) {
            // compare writes the count of differing pixels on its error stream.
            const std::string err = RunTool(
                {"sh", "-c", "compare -metric AE -alpha off \"$0\" \"$1\" null: 2>&1; true", source, read});
            EXPECT_EQ(err, "0") << read;
        }
    }
}

} // namespace rs::painter_jpeg2000_test
