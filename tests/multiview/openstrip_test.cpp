// The open dialog's thumbnail strip over the multi-image view, driven offscreen like a user: a
// GIF of three frames shows its frames in the strip in the view's place, the play button plays
// them, a frame chosen there fills the lines and becomes the frame the I/O
// component's ExecuteOpenDialog reads; a picture of one frame shows in the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "codecs_started.h"
#include "formhost.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rsioparams.h"
#include "rsiopreviews.h"
#include "rsmview.h"
#include "rsopensavedlg.h"
#include "rsopenstrip.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test::openstrip_test {

// The registrations, the settings switch, the automation callback and the strip maker are reached
// through free or static functions, not held by the fixture, so they outlast a single test. SetUp
// puts them in place before a dialog exists, and TearDown clears the callback and the maker before
// the base class shuts down.
class OpenDialogStrip : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        RegisterRastrumIOForBitmaps();
        RegisterDialogsUnit();
        RegisterOpenDialogStrip();
        GetGlobalSettings()->SetUseWindowsOpenSaveDialogs(false);
    }
    void TearDown() override {
        // The callbacks capture locals of the test body by reference, so one left installed would
        // write to dead variables when a later test opens a form.
        TFormHost::SetAutomation(nullptr);
        SetOpenDialogStripMaker(nullptr);
        CodecsStarted::TearDown();
    }
    // Three frames of 20 x 10, by Pillow (an independent writer).
    std::string ThreeFrameGif() {
        const std::string py = FindPython("PIL.Image");
        // EXPECT, because gtest's ASSERT macros return void and this function returns a string.
        EXPECT_FALSE(py.empty()) << "python3 with Pillow is required";
        const std::string path = dir.File("three.gif");
        // The frames are filled with palette entries 1, 2 and 3 (red, green, blue). They have to
        // differ, since Pillow merges identical successive frames into one.
        EXPECT_EQ(RunTool({py, "-c",
                           "import sys\nfrom PIL import Image\n"
                           "fr=[Image.new('P',(20,10),i) for i in (1,2,3)]\n"
                           "for f in fr: f.putpalette([0,0,0,255,0,0,0,255,0,0,0,255])\n"
                           "fr[0].save(sys.argv[1],save_all=True,append_images=fr[1:],duration=100)\n",
                           path}),
                  0);
        return path;
    }
    static TFormControl* Find(TFormHost& H, const std::string& Name) {
        const auto it = std::find_if(H.Controls.begin(), H.Controls.end(),
                                     [&](const TFormControl* C) { return C->Name == Name; });
        return it == H.Controls.end() ? nullptr : *it;
    }
    TempDir dir;
};

TEST_F(OpenDialogStrip, TheFramesInTheStripAndTheFrameChosen) {
    const std::string gif = ThreeFrameGif();
    const std::string png = dir.File("one.png");
    {
        TRSBitmap b(12, 8, TRSPixelFormat::rs24RGB);
        ASSERT_TRUE(b.Write(png, -1, nullptr));
    }
    // Apart from viewFirst, each flag starts at the value the test rejects, so a callback that
    // never runs or leaves early at an ASSERT cannot pass.
    bool stripFirst = false, viewFirst = false, playable = false, played = false, previewWhilePlaying = true;
    bool stripForOne = true;
    std::string frames;
    TFormHost::SetAutomation([&](TFormHost& h) {
        TFormControl* strip = Find(h, "RastrumMView");
        ASSERT_NE(strip, nullptr);
        h.UserSelectFile(png);
        h.UserWait([&] { return !Find(h, "PicLabel2")->Caption.empty(); });
        stripForOne = h.UserSees("RastrumMView");
        h.UserSelectFile(gif);
        // PicLabel2 was already filled for the PNG, so a non-empty caption would not tell that the
        // GIF has arrived; the strip becoming visible does.
        h.UserWait([&] { return h.UserSees("RastrumMView"); });
        stripFirst = h.UserSees("RastrumMView");
        viewFirst = h.UserSees("RastrumView");
        frames = Find(h, "PicLabel2")->Caption;
        playable = Find(h, "PlayButton")->Enabled;
        h.UserClick("PlayButton");
        played = Find(h, "PlayButton")->Checked;
        previewWhilePlaying = Find(h, "PreviewButton")->Enabled;
        // The button toggles: the first click starts playing, this one stops it before a frame is
        // chosen.
        h.UserClick("PlayButton");
        // The third frame selected in the strip's view.
        auto* view = dynamic_cast<TRSCustomMView*>(strip->WinControl);
        ASSERT_NE(view, nullptr);
        view->SetSelectedImage(2);
        // The condition is never true, so this runs the wait to its limit of 200 and lets the
        // dialog take up the selection before it is accepted.
        h.UserWait([] { return false; }, 200);
        h.UserAccept();
    });
    TRastrumIO io;
    // Starting from 0 means that the 2 expected below can only come from the dialog.
    io.Params().SetImageIndex(0);
    EXPECT_EQ(io.ExecuteOpenDialog(dir.Path(), "", false, 0, "", "", "", 0, -1,
                                   TRSShowFormats::rssfImagesAndVideos),
              gif);
    EXPECT_FALSE(stripForOne) << "a picture of one frame shows in the view";
    EXPECT_TRUE(stripFirst);
    EXPECT_FALSE(viewFirst) << "the strip takes the view's place";
    EXPECT_NE(frames.find(", 3 Frames"), std::string::npos) << frames;
    EXPECT_TRUE(playable);
    EXPECT_TRUE(played);
    EXPECT_FALSE(previewWhilePlaying);
    EXPECT_EQ(io.Params().ImageIndex(), 2) << "the frame chosen in the strip";
    TRSBitmap b;
    io.SetAttachedRSBitmap(&b);
    ASSERT_TRUE(io.LoadFromFile(gif, 0));
    // All three frames are 20 wide, so this shows that the chosen frame decodes; which frame it is
    // was checked through ImageIndex.
    EXPECT_EQ(b.Width(), 20);
}

// With ShowAllFrames off a file of several frames shows its first frame in the view.
TEST_F(OpenDialogStrip, WithoutShowAllFramesTheViewShowsTheFirstFrame) {
    const std::string gif = ThreeFrameGif();
    TOpenRastrumDialog d;
    d.SetInitialDir(dir.Path());
    d.ShowAllFrames = false;
    bool strip = true;
    int32_t width = 0;
    std::string frames;
    TFormHost::SetAutomation([&](TFormHost& h) {
        h.UserSelectFile(gif);
        h.UserWait([&] { return !Find(h, "PicLabel2")->Caption.empty(); });
        strip = h.UserSees("RastrumMView");
        // Read inside the callback, while the dialog is still open and showing the picture.
        width = d.View().RSBitmap()->Width();
        frames = Find(h, "PicLabel2")->Caption;
        // Cancelling is what makes Execute return false below.
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_FALSE(d.Execute());
    EXPECT_FALSE(strip);
    EXPECT_EQ(width, 20);
    EXPECT_NE(frames.find(", 3 Frames"), std::string::npos) << frames;
    EXPECT_EQ(d.SelectedFrame, 0);
}

} // namespace rs::test::openstrip_test
