// The contact-sheet dialog driven through its handlers: sheets counted for the preview with
// its page caption and navigation, the heading controls, the selection, the files written
// (checked with identify) and the settings record kept or written back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "formhost.h"
#include "golden_png.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "print_fields.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "rscolorbutton.h"
#include "rsmio.h"
#include "rsprintparams.h"
#include "rsprnform4.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "syscolors.h"
#include "sysutils.h"
#include "temp_dir.h"
#include "timers.h"
#include "tool_runner.h"

namespace rs::test::sheetform_test {

// Drives the dialog against an offscreen view, in most tests without opening a window. Open fills
// the view, points the form at the view's MIO component and preview record, and activates it; the
// test then sets controls by name and calls the handlers itself. PrintPreview is told who sent it:
// an empty name or the timer's refreshes the preview, while btnSave writes the sheets. The form
// works on the view's own record, so a test can read stored values straight from there. The last
// two tests do show the window, scripted through TFormHost::SetAutomation.
class SheetForm : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        view = OffscreenMView(400, 300);
        view->SetEnableMultiSelect(true);
    }
    void TearDown() override {
        // The form goes first because its mio and fPrintPreviewParams point into the view.
        form.reset();
        view.reset();
        CodecsStarted::TearDown();
    }
    // Count images in the source view, and the dialog over its component at 4 x 6.
    TfrsPrnForm4& Open(int32_t Count) {
        for (int32_t i = 0; i < Count; ++i)
            view->AppendImage(20 + i, 15, TRSPixelFormat::rs24RGB);
        // Nothing is selected at the start, so a selection found later was made through the
        // dialog.
        view->Deselect();
        TIOPrintPreviewParams& p = view->MIO().PrintPreviewParams();
        // 4 x 6 gives 24 images a sheet, the number behind every page count in the tests that use
        // Open. The record is filled before FormActivate, which loads the controls from it.
        p.ThumbnailColumns = 4;
        p.ThumbnailRows = 6;
        p.ContactSheetWidth = 800;
        p.ContactSheetHeight = 1200;
        form = std::make_unique<TfrsPrnForm4>();
        form->mio = &view->MIO();
        form->fPrintPreviewParams = &p;
        // No window is shown here, so the activation is called by hand; it also leaves the first
        // preview, the page count and the caption ready to check.
        form->FormActivate();
        return *form;
    }
    bool Shows(const std::string& Name) { return form->Control(Name).Visible; }
    std::unique_ptr<TRastrumMView> view;
    std::unique_ptr<TfrsPrnForm4> form;
    TempDir dir;
};

// 25 images at 24 a sheet leave one over, so there are two sheets, with page indexes 0 and 1.
TEST_F(SheetForm, PagesCaptionAndNavigation) {
    TfrsPrnForm4& f = Open(25);
    EXPECT_EQ(f.List().ImageCount(), 25);
    EXPECT_EQ(f.PageCount(), 2);
    EXPECT_EQ(f.fThumbnailPageIndex, 0);
    EXPECT_NE(f.Host().Caption.find("(Page 1 of 2)"), std::string::npos) << f.Host().Caption;
    EXPECT_FALSE(Shows("btnPrevPage"));
    EXPECT_TRUE(Shows("btnNextPage"));
    // The preview is the whole sheet.
    EXPECT_EQ(f.Preview().RSBitmap()->Width(), 800);
    EXPECT_EQ(f.Preview().RSBitmap()->Height(), 1200);
    f.rsnPreviewButtonClick(true);
    EXPECT_TRUE(f.Timer().Enabled()); // one preview for a burst of changes
    // The test plays the timer's tick instead of waiting for it; the same call must also stop the
    // timer.
    f.PrintPreview("tmrUpdatePreview");
    EXPECT_FALSE(f.Timer().Enabled());
    EXPECT_EQ(f.fThumbnailPageIndex, 1);
    EXPECT_NE(f.Host().Caption.find("(Page 2 of 2)"), std::string::npos);
    EXPECT_TRUE(Shows("btnPrevPage"));
    EXPECT_FALSE(Shows("btnNextPage"));
    // Past the last sheet: kept on it.
    f.rsnPreviewButtonClick(true);
    f.PrintPreview("");
    // With two sheets the highest index is 1; a third step forward must not reach 2.
    EXPECT_EQ(f.fThumbnailPageIndex, 1);
}

// The boundary case: 24 images fill the 4 x 6 sheet exactly and must not open an empty second one.
TEST_F(SheetForm, OneFullSheetHasNoNavigation) {
    TfrsPrnForm4& f = Open(24);
    EXPECT_EQ(f.PageCount(), 1);
    EXPECT_FALSE(Shows("btnPrevPage"));
    EXPECT_FALSE(Shows("btnNextPage"));
}

TEST_F(SheetForm, HeadingControlsFollowTheText) {
    TfrsPrnForm4& f = Open(3);
    // The colour button is missing from this list because it is reached through HeadingColor() and
    // not by a control name.
    const char* dependent[] = {"chkHeadingAppend", "lblHeadingSize", "updHeadingSize", "lblHeadingColor"};
    for (const char* n : dependent)
        EXPECT_FALSE(f.Control(n).Enabled) << n;
    EXPECT_FALSE(f.HeadingColor().Enabled());
    f.Control("edtHeading").Text = "C";
    // The test calls the change handler itself after setting the text, as a keystroke in the edit
    // would.
    f.edtHeadingChange();
    for (const char* n : dependent)
        EXPECT_TRUE(f.Control(n).Enabled) << n;
    EXPECT_TRUE(f.HeadingColor().Enabled());
}

TEST_F(SheetForm, SavesEverySheetWithTheGlobalQuality) {
    RS_REQUIRE_TOOLS("identify");
    TfrsPrnForm4& f = Open(25);
    EXPECT_FALSE(f.Control("btnSave").Enabled);
    // Without a name nothing is written.
    f.PrintPreview("btnSave");
    EXPECT_FALSE(f.Saved());
    // The quality lives in the global settings, not in the form, and 70 differs from the 80 set at
    // the end, so the files show that the setting was really read.
    GetGlobalSettings()->IOParamDefaults()->SetJPEG_Quality(70);
    f.SetBaseFilename(dir.File("sheet.jpg"));
    EXPECT_TRUE(f.Control("btnSave").Enabled);
    f.PrintPreview("btnSave");
    EXPECT_TRUE(f.Saved());
    // The first sheet takes the name as given and the second gets _2 before the extension. 25
    // images make two sheets, so sheet_3.jpg must not exist.
    for (const char* n : {"sheet.jpg", "sheet_2.jpg"}) {
        std::string out;
        ASSERT_EQ(RunToolCapture({"identify", "-format", "%w %h %Q", dir.File(n)}, out), 0) << n;
        EXPECT_EQ(out, "800 1200 70") << n;
    }
    EXPECT_FALSE(FileExists(dir.File("sheet_3.jpg")));
    // The settings outlive the test, so the following ones must not inherit 70.
    GetGlobalSettings()->IOParamDefaults()->SetJPEG_Quality(80);
}

TEST_F(SheetForm, SelectedImagesReachTheSource) {
    TfrsPrnForm4& f = Open(10);
    // Three of ten chosen in the dialog's list.
    f.List().Deselect();
    // While multi-selecting is on, each index adds to the list instead of replacing the one
    // before.
    f.List().SetMultiSelecting(true);
    for (int32_t i : {1, 4, 7})
        f.List().AddToSelection(i);
    f.List().SetMultiSelecting(false);
    // Item 1 limits the sheets to the selection. The page count cannot prove it, since 3 and 10
    // images both fit on one sheet; the list read from the view at the end does.
    f.Control("cmbPrintSelector").ItemIndex = 1;
    f.PrintPreview("");
    EXPECT_EQ(f.PageCount(), 1);
    f.SetBaseFilename(dir.File("sel.png"));
    // Multi-select is switched off in the view on purpose: saving has to carry three indexes into
    // it all the same and then put the setting back.
    view->SetEnableMultiSelect(false);
    f.PrintPreview("btnSave");
    EXPECT_TRUE(f.Saved());
    EXPECT_TRUE(FileExists(dir.File("sel.png")));
    EXPECT_FALSE(view->EnableMultiSelect()); // its setting restored, the selection kept
    // Switched on again before reading, because without multi-select only the current image counts
    // as selected.
    view->SetEnableMultiSelect(true);
    EXPECT_EQ(view->MultiSelectedImagesList(), (std::vector<int32_t>{1, 4, 7}));
}

// Every field the dialog edits: shown by its control (spin edits within their ranges), stored
// unchanged when the user changes nothing, and stored from what the user set.
TEST_F(SheetForm, EveryFieldLoadsAndStoresThroughItsControl) {
    using C = TPrintFieldCase;
    // Each row gives the record's preset, the control, what it shows, what the user sets, and the
    // field with its stored value. The rows ending in false start outside the control's range: 200
    // columns show as 100 and heading size 0 as 1, so an untouched dialog cannot give the preset
    // back.
    const std::vector<C> cases = {
        {{{"ThumbnailColumns", "7"}}, "updColumns", "7", "2", "ThumbnailColumns", "2"},
        {{{"ThumbnailColumns", "200"}}, "updColumns", "100", "100", "ThumbnailColumns", "100", false},
        {{{"ThumbnailRows", "3"}}, "updRows", "3", "9", "ThumbnailRows", "9"},
        {{{"ThumbnailStyle", "1"}}, "cmbThumbnailStyle", "1", "3", "ThumbnailStyle", "3"},
        {{{"ContactSheetWidth", "640"}}, "updWidth", "640", "2000", "ContactSheetWidth", "2000"},
        {{{"ContactSheetHeight", "480"}}, "updHeight", "480", "300", "ContactSheetHeight", "300"},
        {{{"ContactSheetMargins", "0"}}, "updMargins", "0", "20", "ContactSheetMargins", "20"},
        {{{"ContactSheetSpacing", "10"}}, "updSpacing", "10", "0", "ContactSheetSpacing", "0"},
        {{{"HeadingSize", "12"}}, "updHeadingSize", "12", "72", "HeadingSize", "72"},
        {{{"HeadingSize", "0"}}, "updHeadingSize", "1", "5", "HeadingSize", "5", false},
        {{{"HeadingColor", "clRed"}}, "btnHeadingColor", "clRed", "clBlue", "HeadingColor", "clBlue"},
        {{{"PrintSelected", "1"}}, "cmbPrintSelector", "1", "0", "PrintSelected", "0"},
    };
    for (int32_t i = 0; i < 3; ++i)
        view->AppendImage(20, 15, TRSPixelFormat::rs24RGB);
    // These four callbacks are all CheckPrintFields gets to work the dialog with. They reach it
    // through the form member, so they follow whichever form was opened last.
    TPrintDialogAccess d;
    d.Open = [&] {
        // A new form for each opening, so its controls are loaded from the record as it stands and
        // keep nothing from an earlier case.
        form = std::make_unique<TfrsPrnForm4>();
        form->mio = &view->MIO();
        form->fPrintPreviewParams = &view->MIO().PrintPreviewParams();
        form->FormActivate();
    };
    // The heading's colour is a colour button's: by its colour's name.
    d.Shown = [&](const char* Name) {
        return std::string(Name) == "btnHeadingColor" ? ColorToString(form->HeadingColor().SelectedColor())
                                                      : ShownValue(form->Control(Name));
    };
    d.Set = [&](const char* Name, const std::string& V) {
        if (std::string(Name) == "btnHeadingColor")
            form->HeadingColor().SetSelectedColor(StringToColor(V));
        else
            SetShownValue(form->Control(Name), V);
    };
    d.Store = [&] { form->SaveParameters(); };
    // The record passed here is the one the form points to, so presets reach the dialog and stored
    // values can be read back.
    CheckPrintFields(view->MIO().PrintPreviewParams(), cases, d);
}

TEST_F(SheetForm, CancelKeepsTheRecordButTheSize) {
    TfrsPrnForm4& f = Open(3);
    TIOPrintPreviewParams& p = view->MIO().PrintPreviewParams();
    f.Control("updColumns").Position = 2;
    f.Control("updWidth").Position = 1000;
    // FormClose is called directly and the form stays alive, so the edits 2 and 1000 are still in
    // the controls when the second close, with mrOk, stores them.
    f.FormClose(TModalResult::mrCancel);
    EXPECT_EQ(p.ThumbnailColumns, 4);
    EXPECT_EQ(p.ContactSheetWidth, 800);
    EXPECT_EQ(p.DlgWidth, -1);
    f.FormClose(TModalResult::mrOk);
    EXPECT_EQ(p.ThumbnailColumns, 2);
    EXPECT_EQ(p.ContactSheetWidth, 1000);
}

} // namespace rs::test::sheetform_test

namespace rs::test::sheetform_test {

TEST_F(SheetForm, LooksAsLaidOut) {
    for (int32_t i = 0; i < 25; ++i)
        view->AppendImage(40 + i, 30, TRSPixelFormat::rs24RGB);
    // The record is left at its defaults here, so a change to those defaults can alter the golden
    // picture.
    TIOPrintPreviewParams& p = view->MIO().PrintPreviewParams();
    form = std::make_unique<TfrsPrnForm4>();
    form->mio = &view->MIO();
    form->fPrintPreviewParams = &p;
    form->Control("edtHeading").Text = "Contacts";
    form->edtHeadingChange();
    TBitmap shot;
    bool grabbed = false;
    // ShowModal returns only once the dialog closes, so the script is installed beforehand and
    // must end with Close. It refreshes the preview itself, so the grab does not depend on the
    // timer.
    TFormHost::SetAutomation([&](TFormHost& h) {
        form->PrintPreview("");
        grabbed = h.Grab(shot);
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_EQ(form->ShowModal(), TModalResult::mrCancel);
    // The script captures locals of this test by reference and must not stay installed after it.
    TFormHost::SetAutomation(nullptr);
    ASSERT_TRUE(grabbed);
    ExpectMatchesGolden(shot, "multiview/sheetform4.png");
}

} // namespace rs::test::sheetform_test

namespace rs::test::sheetform_test {

// The shown window's own title, not only the form's record, follows the sheet the preview shows.
TEST_F(SheetForm, TheShownWindowIsTitledByThePreview) {
    for (int32_t i = 0; i < 25; ++i)
        view->AppendImage(20, 15, TRSPixelFormat::rs24RGB);
    TIOPrintPreviewParams& p = view->MIO().PrintPreviewParams();
    p.ThumbnailColumns = 4;
    p.ThumbnailRows = 6;
    form = std::make_unique<TfrsPrnForm4>();
    form->mio = &view->MIO();
    form->fPrintPreviewParams = &p;
    std::vector<std::string> titles;
    // Both titles are collected while the window is open and compared after it has closed.
    // ShownCaption asks the window, where the earlier navigation test reads the form's Caption
    // record.
    TFormHost::SetAutomation([&](TFormHost& h) {
        form->PrintPreview("");
        titles.push_back(h.ShownCaption());
        form->rsnPreviewButtonClick(true);
        form->PrintPreview("tmrUpdatePreview");
        titles.push_back(h.ShownCaption());
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_EQ(form->ShowModal(), TModalResult::mrCancel);
    TFormHost::SetAutomation(nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Contact Sheets (Page 1 of 2)",
                                                "Save Contact Sheets (Page 2 of 2)"}));
}

} // namespace rs::test::sheetform_test
