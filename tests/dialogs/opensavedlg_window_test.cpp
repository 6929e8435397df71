// The open and save dialogs' windows, driven offscreen like a user: choosing a file shows
// its preview and lines, a JPEG stays reduced until a zoom reloads it, the zoom list over
// two showings, the entry a default type chooses, the typed name following the chosen
// type and taking its extension, "Advanced..." opening the chosen format's page with
// Cancel undoing what it set, and the watch timer ending with the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../formats/formats_started.h"
#include "formhost.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsfilehelpers.h"
#include "rsformats.h"
#include "rsiopreviews.h"
#include "rsopensavedlg.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::opensavedlg_window_test {

class FileDialogWindow : public test::FormatsStarted {
  protected:
    void SetUp() override {
        test::FormatsStarted::SetUp();
        RegisterDialogsUnit();
    }
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        test::FormatsStarted::TearDown();
    }
    // A true-colour picture of W x H written as Name (its type by the extension).
    std::string Picture(const std::string& Name, int32_t W, int32_t H) {
        TRastrumIO io;
        io.RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
        for (int32_t y = 0; y < H; ++y) {
            auto* row = static_cast<TRGB*>(io.RSBitmap()->GetScanLine(y));
            for (int32_t x = 0; x < W; ++x)
                row[x] = TRGB{uint8_t(x), uint8_t(y), uint8_t(x ^ y)};
        }
        const std::string path = dir.File(Name);
        io.SaveToFile(path, -1);
        return path;
    }
    // A GIF of two frames, written by Pillow (an independent writer).
    std::string TwoFrameGif() {
        const std::string py = test::FindPython("PIL.Image");
        EXPECT_FALSE(py.empty()) << "python3 with Pillow is required";
        const std::string path = dir.File("two.gif");
        test::RunTool({py, "-c",
                       "import sys\nfrom PIL import Image\n"
                       "a=Image.new('P',(20,10),1);b=Image.new('P',(20,10),2)\n"
                       "a.putpalette([0,0,0,255,0,0,0,255,0]*1)\n"
                       "b.putpalette([0,0,0,255,0,0,0,255,0]*1)\n"
                       "a.save(sys.argv[1],save_all=True,append_images=[b])\n",
                       path});
        return path;
    }
    static std::string Caption(TOpenRastrumDialog& D, const char* Name) { return D.Control(Name).Caption; }
    // The 1-based entry of a single format whose patterns hold Ext ("*.jpg"), and its patterns.
    // Open filters begin with the two combined entries (Skip 2).
    static int32_t EntryOf(const std::string& Filter, const std::string& Pattern,
                           std::string* Patterns = nullptr, size_t Skip = 0) {
        const auto entries = SplitDialogFilter(Filter);
        for (size_t i = Skip; i < entries.size(); ++i)
            if ((";" + entries[i].second + ";").find(";" + Pattern + ";") != std::string::npos) {
                if (Patterns)
                    *Patterns = entries[i].second;
                return static_cast<int32_t>(i + 1);
            }
        return 0;
    }
    test::TempDir dir;
};

TEST_F(FileDialogWindow, ChoosingAFileShowsItsPreviewAndLines) {
    const std::string png = Picture("shot.png", 640, 480);
    const std::string gif = TwoFrameGif();
    TOpenRastrumDialog d;
    d.SetInitialDir(dir.Path());
    std::string type, size, memory, gifSize;
    int32_t shownWidth = 0;
    bool previewEnabled = false;
    TFormHost::SetAutomation([&](TFormHost& h) {
        h.UserSelectFile(png);
        h.UserWait([&] { return !Caption(d, "PicLabel3").empty(); });
        type = Caption(d, "PicLabel1");
        size = Caption(d, "PicLabel2");
        memory = Caption(d, "PicLabel3");
        shownWidth = d.View().RSBitmap()->Width();
        previewEnabled = d.Control("PreviewButton").Enabled;
        h.UserSelectFile(gif);
        h.UserWait([&] { return Caption(d, "PicLabel2") != size; });
        gifSize = Caption(d, "PicLabel2");
        h.UserAccept();
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(d.FileName(), gif);
    EXPECT_EQ(d.Files().Count(), 1);
    EXPECT_NE(type.find("PNG"), std::string::npos) << type;
    EXPECT_EQ(size.rfind("640 x 480", 0), 0u) << size;
    EXPECT_EQ(memory, FormatFileSize(static_cast<int64_t>(std::filesystem::file_size(png))) + " (File), " +
                          FormatFileSize(PreviewMemorySize(640, 480, 3, 8)) + " (Memory)");
    EXPECT_EQ(shownWidth, 640);
    EXPECT_TRUE(previewEnabled);
    // A file of several frames previews its first one and counts them.
    EXPECT_EQ(gifSize.rfind("20 x 10", 0), 0u) << gifSize;
    EXPECT_NE(gifSize.find(", 2 Frames"), std::string::npos) << gifSize;
    // The window gave the view back, emptied.
    EXPECT_LE(d.View().RSBitmap()->Width(), 1);
}

// The lines count the frames of every format whose record counts them (icons and cursors by
// their directories, as icotool lists them, a DCX by its page table) and none of a format of
// one picture (a portable anymap, which the dialog's own list once took for an icon).
TEST_F(FileDialogWindow, TheLinesCountFramesAsTheFormatRecordsDo) {
    const std::string data = std::string(RS_TEST_DATA) + "/";
    const struct {
        std::string File;
        int32_t Frames;
    } cases[] = {
        {data + "ico/icotool_pal4_pal8_rgba.ico", 3},
        {data + "cur/icotool_multi_16_48.cur", 2},
        {data + "dcx/im_3pages.dcx", 3},
        {data + "pnm/minisblack-1c-8b.pgm", 1},
    };
    TOpenRastrumDialog d;
    d.SetInitialDir(dir.Path());
    std::vector<std::string> types, lines;
    TFormHost::SetAutomation([&](TFormHost& h) {
        for (const auto& c : cases) {
            const std::string before = Caption(d, "PicLabel1");
            h.UserSelectFile(c.File);
            h.UserWait([&] { return Caption(d, "PicLabel1") != before; });
            types.push_back(Caption(d, "PicLabel1"));
            lines.push_back(Caption(d, "PicLabel2"));
        }
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_FALSE(d.Execute());
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].File + ": " + types[i] + " / " + lines[i]);
        const std::string frames = ", " + std::to_string(cases[i].Frames) + " Frames";
        if (cases[i].Frames > 1)
            EXPECT_NE(lines[i].find(frames), std::string::npos);
        else
            EXPECT_EQ(lines[i].find("Frames"), std::string::npos);
    }
}

TEST_F(FileDialogWindow, AJpegStaysReducedUntilAZoomReloadsItAtFullSize) {
    // Smaller than the screen, larger than the preview.
    const std::string jpg = Picture("big.jpg", 640, 480);
    TOpenRastrumDialog d;
    d.SetInitialDir(dir.Path());
    int32_t atFit = 0, at100 = 0;
    bool fullAtFit = true, fullAt100 = false;
    TFormHost::SetAutomation([&](TFormHost& h) {
        h.UserSelectFile(jpg);
        h.UserWait([&] { return !Caption(d, "PicLabel3").empty(); });
        atFit = d.View().RSBitmap()->Width();
        fullAtFit = d.PreviewFullSize();
        d.ChooseZoom(4); // "100%"
        at100 = d.View().RSBitmap()->Width();
        fullAt100 = d.PreviewFullSize();
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_LT(atFit, 640);
    EXPECT_GT(atFit, 0);
    EXPECT_FALSE(fullAtFit);
    EXPECT_EQ(at100, 640);
    EXPECT_TRUE(fullAt100);
}

TEST_F(FileDialogWindow, TheLargePreviewShowsTheWholeFileAndPreviewOffEmptiesTheLines) {
    const std::string png = Picture("wide.png", 300, 150);
    TOpenRastrumDialog d;
    d.SetInitialDir(dir.Path());
    std::string largeCaption;
    int32_t largeW = 0, largeH = 0, largeImageW = 0;
    std::string linesAfterOff = "unset";
    TFormHost::SetAutomation([&](TFormHost& h) {
        if (!h.FileDialog) {
            // The large preview: its window is named after the file and sized to the image.
            largeCaption = h.Caption;
            largeW = h.ClientWidth;
            largeH = h.ClientHeight;
            for (TFormControl* c : h.Controls)
                if (c->WinControl)
                    largeImageW = dynamic_cast<TRastrumView&>(*c->WinControl).RSBitmap()->Width();
            h.Close(TModalResult::mrCancel);
            return;
        }
        h.UserSelectFile(png);
        h.UserWait([&] { return d.Control("PreviewButton").Enabled; });
        h.UserClick("PreviewButton");
        h.UserSetChecked("PreviewCheck", false);
        linesAfterOff = Caption(d, "PicLabel1") + Caption(d, "PicLabel2") + Caption(d, "PicLabel3");
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(largeCaption, png);
    EXPECT_EQ(largeW, 300);
    EXPECT_EQ(largeH, 200) << "a side below 200 pixels gets 200";
    EXPECT_EQ(largeImageW, 300);
    EXPECT_EQ(linesAfterOff, "");
}

TEST_F(FileDialogWindow, ZoomListAndDefaultTypeOverTwoShowings) {
    TOpenRastrumDialog d;
    d.SetInitialDir(dir.Path());
    d.FilterDefault = 3; // JPEG
    std::vector<size_t> zoomItems;
    std::vector<int32_t> chosen;
    TFormHost::SetAutomation([&](TFormHost& h) {
        zoomItems.push_back(d.Control("ZoomCombo").Items.size());
        chosen.push_back(d.FilterIndex());
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(zoomItems, (std::vector<size_t>{11, 11}));
    const int32_t jpeg = FilterIndexForFileType(d.Filter(), 3, false);
    EXPECT_GT(jpeg, 2) << "past the combined entries";
    EXPECT_EQ(chosen, (std::vector<int32_t>{jpeg, jpeg}));
    EXPECT_EQ(jpeg, EntryOf(d.Filter(), "*.jpg", nullptr, 2));
}

TEST_F(FileDialogWindow, TheTypedNameFollowsTheChosenTypeAndTakesItsExtension) {
    TSaveRastrumDialog d;
    d.SetInitialDir(dir.Path());
    // The JPEG entry's first extension is the one a name takes.
    std::string jpegPatterns;
    const int32_t jpeg = EntryOf(d.Filter(), "*.jpg", &jpegPatterns);
    const int32_t png = EntryOf(d.Filter(), "*.png");
    const std::string jpegExt = ExtensionOfPattern(jpegPatterns);
    ASSERT_GT(jpeg, 0);
    ASSERT_GT(png, 0);
    d.SetFilterIndex(png);
    std::vector<std::string> synced;
    TFormHost::SetAutomation([&](TFormHost& h) {
        for (const char* typed : {"a.png", "a.xyz"}) {
            h.UserSelectFilter(png);
            h.UserTypeFileName(typed);
            h.UserSelectFilter(jpeg);
            synced.push_back(h.FileSpec());
        }
        h.UserTypeFileName("photo");
        h.UserAccept();
    });
    ASSERT_TRUE(d.Execute());
    EXPECT_EQ(synced, (std::vector<std::string>{"a" + jpegExt, "a.xyz"}));
    EXPECT_EQ(d.FileName(), dir.File("photo" + jpegExt));
    EXPECT_EQ(d.FilterIndex(), jpeg);
    EXPECT_FALSE(d.WatchTimerRunning()) << "the watch stops with the window";
}

TEST_F(FileDialogWindow, AdvancedOpensTheChosenFormatsPageAndCancelUndoesIt) {
    TRastrumIO io;
    io.RSBitmap()->Allocate(32, 24, TRSPixelFormat::rs24RGB);
    io.RSBitmap()->Fill(120.0);
    io.Params().SetJPEG_Quality(80);
    struct Case {
        const char* FileButton;
        int32_t Quality;
    };
    for (const Case c : {Case{"cancel", 80}, Case{"ok", 50}}) {
        TSaveRastrumDialog d;
        d.SetInitialDir(dir.Path());
        d.SetAttachedRastrumIO(&io);
        bool jpegPage = false, timerWhileShown = false, advancedEnabled = false;
        TFormHost::SetAutomation([&](TFormHost& h) {
            if (!h.FileDialog) {
                // The save-parameters dialog: the JPEG page, quality 50, OK.
                jpegPage = h.ActiveTab >= 0 && h.ActiveTab < static_cast<int32_t>(h.Tabs.size()) &&
                           h.Tabs[static_cast<size_t>(h.ActiveTab)].Name == "JPEGS";
                h.UserSetText("edJPEGQuality", "50");
                h.UserClick("btnOK");
                return;
            }
            timerWhileShown = d.WatchTimerRunning();
            h.UserTypeFileName("out.jpg");
            h.UserWait([&] { return d.Control("AdvancedButton").Enabled; }, 2000);
            advancedEnabled = d.Control("AdvancedButton").Enabled;
            h.UserClick("AdvancedButton");
            if (std::string(c.FileButton) == "ok")
                h.UserAccept();
            else
                h.Close(TModalResult::mrCancel);
        });
        EXPECT_EQ(d.Execute(), std::string(c.FileButton) == "ok") << c.FileButton;
        EXPECT_TRUE(timerWhileShown);
        EXPECT_TRUE(advancedEnabled);
        EXPECT_TRUE(jpegPage) << c.FileButton;
        EXPECT_EQ(io.Params().JPEG_Quality(), c.Quality) << c.FileButton;
        EXPECT_FALSE(d.WatchTimerRunning());
        // The watch does not go on writing the type after the window closed.
        io.Params().SetFileType(0);
        TFormHost h;
        h.UserWait([] { return false; }, 250);
        EXPECT_EQ(io.Params().FileType(), 0);
        io.Params().SetJPEG_Quality(80);
    }
}

// The I/O component's own dialogs: the open one names the chosen file and sets the frame to
// read (none chosen in a strip: frame 0), Cancel names nothing and leaves the parameters; the
// save one's "Advanced..." edits this component's parameters and keeps its frame.
TEST_F(FileDialogWindow, TheIOComponentsDialogsNameTheFileAndEditItsParameters) {
    const std::string png = Picture("pick.png", 16, 12);
    TRastrumIO io;
    io.RSBitmap()->Allocate(8, 8, TRSPixelFormat::rs24RGB);
    io.Params().SetJPEG_Quality(80);
    std::string filter;
    TFormHost::SetAutomation([&](TFormHost& h) {
        ASSERT_TRUE(h.FileDialog);
        filter = h.FileDialog->Filter;
        h.UserSelectFile(png);
        h.UserAccept();
    });
    io.Params().SetImageIndex(4);
    EXPECT_EQ(io.ExecuteOpenDialog(dir.Path(), "", false, 0, "", "Pick one", "PNG|*.png", 0, -1,
                                   TRSShowFormats::rssfImagesOnly),
              png);
    EXPECT_EQ(filter, "PNG|*.png");
    EXPECT_EQ(io.Params().ImageIndex(), 0);
    TFormHost::SetAutomation([&](TFormHost& h) { h.Close(TModalResult::mrCancel); });
    io.Params().SetImageIndex(4);
    EXPECT_EQ(io.ExecuteOpenDialog("Pick"), "");
    EXPECT_EQ(io.Params().ImageIndex(), 4);

    TFormHost::SetAutomation([&](TFormHost& h) {
        if (!h.FileDialog) { // the save-parameters dialog of the component
            h.UserSetText("edJPEGQuality", "50");
            h.UserClick("btnOK");
            return;
        }
        h.UserTypeFileName("out.jpg");
        const auto advanced = std::find_if(h.Controls.begin(), h.Controls.end(),
                                           [](const TFormControl* C) { return C->Name == "AdvancedButton"; });
        ASSERT_NE(advanced, h.Controls.end());
        h.UserWait([&] { return (*advanced)->Enabled; }, 2000);
        h.UserClick("AdvancedButton");
        h.UserAccept();
    });
    EXPECT_EQ(io.ExecuteSaveDialog(dir.Path(), "", false, 0, "", "", "", 0, -1,
                                   TRSShowFormats::rssfImagesAndVideos, true),
              dir.File("out.jpg"));
    EXPECT_EQ(io.Params().JPEG_Quality(), 50);
    EXPECT_EQ(io.Params().ImageIndex(), 4);
    TFormHost::SetAutomation([&](TFormHost& h) { h.Close(TModalResult::mrCancel); });
    EXPECT_EQ(io.ExecuteSaveDialog(), "");
    // Without an installed dialog nothing is shown and nothing named.
    const TIOFileDialog installed = SetIOFileDialog(nullptr);
    EXPECT_EQ(io.ExecuteOpenDialog(), "");
    EXPECT_EQ(io.ExecuteSaveDialog(), "");
    SetIOFileDialog(installed);
}

} // namespace rs::opensavedlg_window_test
