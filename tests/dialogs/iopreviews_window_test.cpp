// The save-parameters dialog as a window (offscreen): opened by the I/O component, driven
// through its widgets like a user, OK and Cancel, the document left as it was, and how the
// two page sets look.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "golden_png.h"
#include "graphics.h"
#include "iopreviews_test_util.h"
#include "rastrumio.h"
#include "rssettings.h"

namespace rs::iopreviews_window_test {

using enum TIOPreviewPage;
using PI = TPreviewParamsItem;

// Opens the dialog either through the I/O component or directly from PrepareDialog, and plays the
// user in an automation callback that runs while the window is up. SetUp installs the dialog and
// creates the component on the test image. Tests of DoPreviews call Drive first, which arms the
// callback, and then read the outcome from the component's parameters. The others use parameters
// of their own and install their callback themselves, so the counter of shown windows does not
// move for them.
class IOPreviewsWindow : public test::FormatsStarted {
  protected:
    void SetUp() override {
        test::FormatsStarted::SetUp();
        RegisterDialogsUnit();
        image = test::PreviewTestImage();
        io = TRastrumIO::CreateFromBitmap(image.get());
    }
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        SetIOPreviewsDialog(nullptr);
        // The component was created on the image that the fixture owns, so it goes first, while
        // the image still exists.
        io.reset();
        test::FormatsStarted::TearDown();
    }
    // Runs Steps as the user of the next window, then presses Button.
    void Drive(std::function<void(TFormHost&)> Steps, const char* Button) {
        // Steps is captured by value because Drive returns before the window opens. Button is
        // copied only as a pointer, so its text must live until then, as a string literal does.
        TFormHost::SetAutomation([Steps, Button, this](TFormHost& h) {
            ++shown;
            Steps(h);
            h.UserClick(Button);
        });
    }

    std::unique_ptr<TRSBitmap> image;
    std::unique_ptr<TRastrumIO> io;
    int shown = 0;
};

TEST_F(IOPreviewsWindow, WithoutAnInstalledDialogNothingIsConfirmed) {
    // Takes back what SetUp installed. DoPreviews must then answer false and leave the file type
    // alone.
    SetIOPreviewsDialog(nullptr);
    io->Params().SetFileType(8);
    EXPECT_FALSE(io->DoPreviews(TPreviewParams{PI::ppAUTO}));
    EXPECT_EQ(io->Params().FileType(), 8);
}

TEST_F(IOPreviewsWindow, OkWritesThePageAndTheDocumentKeepsItsPixels) {
    // A palette document: the preview works on a true-colour copy, the document stays.
    io->Params().SetFileType(8);
    // Changes the bitmap the component was created on, in place; replacing the object would leave
    // the component with the old one.
    ASSERT_TRUE(image->Allocate(16, 8, TRSPixelFormat::rs8p));
    for (int32_t i = 0; i < 256; ++i)
        image->SetPalette(i, TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7});
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            static_cast<uint8_t*>(image->GetScanLine(y))[x] = static_cast<uint8_t>(y * 16 + x);
    // The pixels use the indices 0 to 7 * 16 + 15 = 127, and each palette entry differs, so this
    // set holds 128 colours. A document reduced to the chosen PNG colours could not keep them.
    const auto before = test::DistinctColors(*image);
    Drive(
        [](TFormHost& h) {
            EXPECT_TRUE(h.UserSees("cbPNGColors"));
            EXPECT_FALSE(h.UserSees("cbGIFColors")) << "ppAUTO with PNG shows the PNG page alone";
            h.UserSetItemIndex("cbPNGColors", 0);
            h.UserSetChecked("chkPNGInterlaced", true);
        },
        "btnOK");
    EXPECT_TRUE(io->DoPreviews(TPreviewParams{PI::ppAUTO}));
    EXPECT_EQ(shown, 1);
    // The first entry of the colour list stands for one sample of one bit.
    EXPECT_EQ(io->Params().BitsPerSample(), 1);
    EXPECT_EQ(io->Params().SamplesPerPixel(), 1);
    EXPECT_TRUE(io->Params().PNG_Interlaced());
    EXPECT_EQ(image->PixelFormat(), TRSPixelFormat::rs8p);
    // Compares which colours occur, not where they are.
    EXPECT_EQ(test::DistinctColors(*image), before);
}

TEST_F(IOPreviewsWindow, CancelLeavesTheParameters) {
    io->Params().SetFileType(3);
    io->Params().SetJPEG_Quality(80);
    // The text is really changed before Cancel, so the 80 expected below shows that the edit was
    // dropped.
    Drive([](TFormHost& h) { h.UserSetText("edJPEGQuality", "20"); }, "btnCancel");
    EXPECT_FALSE(io->DoPreviews(TPreviewParams{PI::ppALL}));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(io->Params().JPEG_Quality(), 80);
    EXPECT_EQ(io->Params().FileType(), 3);
}

TEST_F(IOPreviewsWindow, TypedQualityThatIsNoNumberCountsAs50) {
    io->Params().SetFileType(3);
    io->Params().SetJPEG_Quality(80);
    Drive([](TFormHost& h) { h.UserSetText("edJPEGQuality", "abc"); }, "btnOK");
    EXPECT_TRUE(io->DoPreviews(TPreviewParams{PI::ppJPEG}));
    // 50 differs from the 80 set before, so the old value was not simply kept.
    EXPECT_EQ(io->Params().JPEG_Quality(), 50);
}

TEST_F(IOPreviewsWindow, EightGifColoursThroughTheWidgets) {
    TIOParams params;
    params.SetFileType(2);
    // Not activated here, so the page is the one the dialog itself opens with: every page is
    // allowed, and the file type selects GIF.
    auto p = test::PrepareDialog(params, *image, TPreviewParams{PI::ppALL}, false, false);
    TfIOPreviews& d = *p.Dialog;
    std::vector<TRGB> offered;
    TFormHost::SetAutomation([&](TFormHost& h) {
        EXPECT_EQ(h.ActiveTab, static_cast<int32_t>(pgGIF));
        for (const char* page : {"cbJPEGDCT", "cbTIFFColors", "cbBMPColors", "cbPCXColors", "cbPNGColors",
                                 "cbTGAColors", "edJ2000Rate"})
            EXPECT_FALSE(h.UserSees(page)) << page << " is on a page behind";
        // The third entry means 3 bits per sample, thus 2 to the power of 3 = 8 colours. The
        // palette size, the result's colours and the parameters are all checked against that.
        h.UserSetItemIndex("cbGIFColors", 2);
        h.UserClick("btnPreview");
        TRGB* pal = nullptr;
        int32_t n = 0;
        d.GIFTranspColorButton().OnGetPalette(&d.GIFTranspColorButton(), pal, n);
        // Copied at once, since the handler returns a pointer to memory that the test does not own
        // and reads again only after the dialog has closed.
        offered.assign(pal, pal + n);
        // Every page of the full set is there to choose.
        for (int i = 0; i < TIOPreviewPageCount; ++i)
            EXPECT_EQ(h.Tabs[static_cast<size_t>(i)].Visible,
                      i == 0 || i == 2 || i == 4 || i == 6 || i == 7 || i == 8 || i == 9 || i == 10);
        h.UserClick("btnOK");
    });
    EXPECT_EQ(d.ShowModal(), TModalResult::mrOk);
    // At most 8, because the picture need not use every palette entry, while the palette offered
    // must have exactly 8.
    EXPECT_LE(test::DistinctColors(d.ResultImage()).size(), 8u);
    EXPECT_EQ(offered.size(), 8u);
    EXPECT_EQ(params.BitsPerSample(), 3);
}

TEST_F(IOPreviewsWindow, TheUsersSizeOpensTheNextDialogAndTheMinimumHolds) {
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    TIOParams params;
    params.SetFileType(8);
    {
        auto p = test::PrepareDialog(params, *image, TPreviewParams{PI::ppAUTO}, false, false);
        TFormHost::SetAutomation([](TFormHost& h) {
            // Larger than the minimum of 580 x 470 in both directions, so the size is taken as it
            // is.
            h.UserResize(700, 520);
            h.UserClick("btnCancel");
        });
        p.Dialog->ShowModal();
    }
    EXPECT_EQ(g.IOPreviewsDialogWidth(), 700);
    EXPECT_EQ(g.IOPreviewsDialogHeight(), 520);
    // Both modes share one stored size. It is already applied when the dialog is prepared, so
    // nothing has to be shown here.
    for (bool simplified : {false, true}) {
        SCOPED_TRACE(simplified ? "simplified" : "full");
        auto p = test::PrepareDialog(params, *image, TPreviewParams{PI::ppAUTO}, simplified, false);
        EXPECT_EQ(p.Dialog->Host().ClientWidth, 700);
        EXPECT_EQ(p.Dialog->Host().ClientHeight, 520);
    }
    // Below the minimum of the mode is not possible.
    g.SetIOPreviewsDialogWidth(0);
    // With zeros stored, the 700 x 520 from above no longer has a part in the size of the next
    // dialog.
    g.SetIOPreviewsDialogHeight(0);
    auto p = test::PrepareDialog(params, *image, TPreviewParams{PI::ppAUTO}, false, false);
    TFormHost::SetAutomation([](TFormHost& h) {
        h.UserResize(200, 100);
        h.UserClick("btnCancel");
    });
    p.Dialog->ShowModal();
    // The 200 x 100 asked for is raised to the minimum of the full set in both directions.
    EXPECT_EQ(p.Dialog->Host().ClientWidth, 580);
    EXPECT_EQ(p.Dialog->Host().ClientHeight, 470);
    // The size is a global setting that TearDown does not reset. If it stayed, later dialogs could
    // open in another size than the tests of their look expect.
    g.SetIOPreviewsDialogWidth(0);
    g.SetIOPreviewsDialogHeight(0);
}

// One picture to compare: the page set, the file type whose page is in front, and the golden
// image. Simplified also decides the expected height.
struct LookCase {
    const char* Name;
    bool Simplified;
    int32_t FileType;
    const char* Golden;
};

TEST_F(IOPreviewsWindow, ThePageSetsLookAsDesigned) {
    const LookCase cases[] = {
        {"full set, GIF page", false, 2, "dialogs/iopreviews_full_gif.png"},
        {"simplified set, TIFF page", true, 1, "dialogs/iopreviews_simple_tiff.png"},
        // The rate with its unit beside it.
        {"full set, JPEG 2000 page", false, 13, "dialogs/iopreviews_full_j2000.png"},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TIOParams params;
        params.SetFileType(c.FileType);
        auto p = test::PrepareDialog(params, *image, TPreviewParams{PI::ppALL}, c.Simplified, false);
        TBitmap shot;
        bool grabbed = false;
        TFormHost::SetAutomation([&](TFormHost& h) {
            // Grabbed while the window is up, but checked only after ShowModal, so that a failed
            // grab still reaches the Cancel click and the window closes.
            grabbed = h.Grab(shot);
            h.UserClick("btnCancel");
        });
        EXPECT_EQ(p.Dialog->ShowModal(), TModalResult::mrCancel);
        ASSERT_TRUE(grabbed);
        EXPECT_EQ(shot.Width(), 580);
        // The simplified set has a lower minimum height, 390 against 470, at the same width.
        // Checking the size first tells a wrong window size apart from a difference in the
        // drawing.
        EXPECT_EQ(shot.Height(), c.Simplified ? 390 : 470);
        test::ExpectMatchesGolden(shot, c.Golden);
    }
}

} // namespace rs::iopreviews_window_test
