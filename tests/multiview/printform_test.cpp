// The multi-image print dialog driven through its handlers, printing to a PDF file: thumbnail
// pages counted for the preview with their caption and navigation, a poster's pages, the
// selected images one per page (pages counted by pdfinfo), the settings record kept on cancel
// and written on print.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "dialogs.h"
#include "formhost.h"
#include "golden_png.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "print_fields.h"
#include "printers.h"
#include "required_tool.h"
#include "rsmio.h"
#include "rsprintparams.h"
#include "rsprnform3.h"
#include "temp_dir.h"
#include "timers.h"
#include "tool_runner.h"

namespace rs::test::printform_test {

// Runs the print dialog by calling its handlers directly and checks its controls, captions, stored
// settings and the PDF it prints. SetUp sends the printer's output to a file in a temporary
// directory and makes an offscreen thumbnail view; the form works on that view's component and
// settings record through plain pointers. Open() fills the view and sets the record before it
// activates the form, because activation loads the controls from the record. Edits return to the
// record when the dialog closes with OK. Tests that need the shown window act from an automation
// callback while ShowModal runs.
class PrintForm : public CodecsStarted {
  protected:
    void SetUp() override {
        CodecsStarted::SetUp();
        // Pages() counts through pdfinfo, so the tool is asked for before any printer setting is
        // changed.
        RS_REQUIRE_TOOLS("pdfinfo");
        // These settings are not tied to one form or view: the file name turns printing into
        // writing a PDF, and TearDown clears it and the resolution so that they do not reach later
        // tests.
        Printer().SetOutputFileName(pdf);
        Printer().SetResolution(150);
        Printer().SetPaperName("Letter");
        Printer().SetOrientation(TPrinterOrientation::poPortrait);
        view = OffscreenMView(400, 300);
        view->SetEnableMultiSelect(true);
    }
    void TearDown() override {
        // The form holds pointers into the view's component, so it has to go first.
        form.reset();
        view.reset();
        Printer().SetOutputFileName("");
        Printer().SetResolution(0);
        CodecsStarted::TearDown();
    }
    // Count images in the source view and the dialog over its component; Thumbnails starts it
    // on thumbnail pages of 4 x 5.
    TfrsPrnForm3& Open(int32_t Count, bool Thumbnails) {
        // Widths run upwards from 30, so no two of the images have the same size.
        for (int32_t i = 0; i < Count; ++i)
            view->AppendImage(30 + i, 20, TRSPixelFormat::rs24RGB);
        view->Deselect();
        // A reference to the component's own record, not a copy: what the dialog stores can be
        // read back through view->MIO().
        TIOPrintPreviewParams& p = view->MIO().PrintPreviewParams();
        p.PrintThumbnails = Thumbnails;
        p.ThumbnailColumns = 4;
        p.ThumbnailRows = 5;
        form = std::make_unique<TfrsPrnForm3>();
        form->mio = &view->MIO();
        form->fPrintPreviewParams = &p;
        form->fTaskName = "printform";
        // Activation reads the record set above into the controls, and the preview after it works
        // from the controls. Setting the record later would not change what the form shows.
        form->FormActivate();
        form->PrintPreview("");
        return *form;
    }
    int32_t Pages() {
        std::string out;
        EXPECT_EQ(RunToolCapture({"pdfinfo", pdf}, out), 0);
        // pdfinfo prints a line such as "Pages:   2"; stepping over the six characters of "Pages:"
        // leaves the number, and stoi skips the blanks before it. With no such line the answer is
        // -1, which matches no expected count.
        const size_t p = out.find("Pages:");
        return p == std::string::npos ? -1 : std::stoi(out.substr(p + 6));
    }
    bool Shows(const std::string& Name) { return form->Control(Name).Visible; }
    TempDir dir;
    // Made from dir, so it must stay declared after it.
    std::string pdf = dir.File("out.pdf");
    std::unique_ptr<TRastrumMView> view;
    std::unique_ptr<TfrsPrnForm3> form;
};

// A page holds 4 x 5 = 20 thumbnails, so 23 images take two pages, the second with three.
TEST_F(PrintForm, ThumbnailPagesAndNavigation) {
    TfrsPrnForm3& f = Open(23, true);
    EXPECT_EQ(f.PageCount(), 2);
    EXPECT_NE(f.Host().Caption.find("(Page 1 of 2)"), std::string::npos) << f.Host().Caption;
    EXPECT_FALSE(Shows("btnPrevPage"));
    EXPECT_TRUE(Shows("btnNextPage"));
    EXPECT_TRUE(Shows("edtThumbnailColumns"));
    EXPECT_FALSE(Shows("edtWidth"));
    EXPECT_TRUE(Shows("grpThumbnailsOther"));
    EXPECT_GT(f.PreviewBitmap().Width(), 0);
    // The click starts the update timer and leaves the new preview to it. The test then calls the
    // timer's handler itself instead of waiting, and the handler must switch the timer off.
    f.rsnPreviewButtonClick(true);
    EXPECT_TRUE(f.Timer().Enabled());
    f.PrintPreview("tmrUpdatePreview");
    EXPECT_FALSE(f.Timer().Enabled());
    EXPECT_NE(f.Host().Caption.find("(Page 2 of 2)"), std::string::npos);
    EXPECT_TRUE(Shows("btnPrevPage"));
    EXPECT_FALSE(Shows("btnNextPage"));
    // Printing the grid: both pages in one document, the dialog's settings kept.
    f.PrintPreview("btnPrint");
    EXPECT_TRUE(f.Printed());
    EXPECT_EQ(Pages(), 2);
    f.Control("edtThumbnailColumns").Text = "3";
    // Closing with OK moves the typed 3 into the record; the printing above still ran with 4
    // columns.
    f.FormClose(TModalResult::mrOk);
    EXPECT_EQ(view->MIO().PrintPreviewParams().ThumbnailColumns, 3);
    EXPECT_TRUE(view->MIO().PrintPreviewParams().PrintThumbnails);
}

// Every field the dialog edits: shown by its control (numbers in four digits), stored unchanged
// when the user changes nothing, and stored from what the user typed or chose; the size list's
// last entry is PrintThumbnails, its others Size.
TEST_F(PrintForm, EveryFieldLoadsAndStoresThroughItsControl) {
    using C = TPrintFieldCase;
    // A row gives the record's starting fields, the control, what it shows, what the user enters,
    // and the field read back with its expected value. Text that is no number stores a default,
    // not the former value: "x" over 7 columns gives 4. Entry 6 of the size list sets
    // PrintThumbnails and leaves Size at 3, while choosing 5 clears the thumbnails and sets Size.
    // Width and Height serve two sizes: Size 4 edits Width in edtWidth, Size 5 edits Height in
    // edtPagesHigh. Leaving Size 4 for 2 turns Width into -1.
    const std::vector<C> cases = {
        {{{"MarginTop", "0.5"}}, "Edit1", "0.5", "1.25", "MarginTop", "1.25"},
        {{{"MarginLeft", "0.123456"}}, "Edit2", "0.1235", "2", "MarginLeft", "2", false},
        {{}, "Edit3", "1", "x", "MarginRight", "1"},
        {{}, "Edit4", "1", "0.3", "MarginBottom", "0.3"},
        {{{"Position", "0"}}, "cmbPosition", "0", "4", "Position", "4"},
        {{{"Size", "4"}, {"Width", "2"}, {"Height", "3"}}, "cmbPrintSize", "4", "2", "Width", "-1"},
        {{{"Size", "2"}, {"PrintThumbnails", "1"}}, "cmbPrintSize", "6", "1", "PrintThumbnails", "0"},
        {{{"Size", "2"}, {"PrintThumbnails", "1"}}, "cmbPrintSize", "6", "5", "Size", "5"},
        {{{"Size", "1"}}, "cmbPrintSize", "1", "6", "PrintThumbnails", "1"},
        {{{"Size", "3"}}, "cmbPrintSize", "3", "6", "Size", "3"},
        {{{"Gamma", "2.5"}}, "edtGamma", "2.5", "0.8", "Gamma", "0.8"},
        {{{"ThumbnailColumns", "7"}}, "edtThumbnailColumns", "7", "3", "ThumbnailColumns", "3"},
        {{{"ThumbnailColumns", "7"}}, "edtThumbnailColumns", "7", "x", "ThumbnailColumns", "4"},
        {{{"ThumbnailRows", "9"}}, "edtThumbnailRows", "9", "x", "ThumbnailRows", "5"},
        {{{"ThumbnailStyle", "2"}}, "cmbThumbnailStyle", "2", "3", "ThumbnailStyle", "3"},
        {{{"ThumbnailSpacing", "0.25"}}, "edtThumbnailSpacing", "0.25", "x", "ThumbnailSpacing", "0.1"},
        {{{"PrintSelected", "1"}}, "cmbPrintSelector", "1", "0", "PrintSelected", "0"},
        {{{"Size", "4"}, {"Width", "2"}, {"Height", "3"}}, "edtWidth", "2", "4.5", "Width", "4.5"},
        {{{"Size", "5"}, {"Width", "2"}, {"Height", "3"}}, "edtPagesHigh", "3", "6", "Height", "6"},
    };
    for (int32_t i = 0; i < 2; ++i)
        view->AppendImage(30, 20, TRSPixelFormat::rs24RGB);
    TPrintDialogAccess d;
    // Each opening builds a new form that loads the record as it then stands, so nothing typed
    // earlier remains in the controls. No preview is asked for, since just the fields are
    // compared.
    d.Open = [&] {
        form = std::make_unique<TfrsPrnForm3>();
        form->mio = &view->MIO();
        form->fPrintPreviewParams = &view->MIO().PrintPreviewParams();
        form->FormActivate();
    };
    d.Shown = [&](const char* Name) { return ShownValue(form->Control(Name)); };
    d.Set = [&](const char* Name, const std::string& V) { SetShownValue(form->Control(Name), V); };
    d.Store = [&] { form->SaveParameters(); };
    CheckPrintFields(view->MIO().PrintPreviewParams(), cases, d);
}

TEST_F(PrintForm, PosterPreviewsItsPages) {
    TfrsPrnForm3& f = Open(2, false);
    f.Control("cmbPrintSize").ItemIndex = static_cast<int32_t>(TRSSize::rssMultiplePages);
    // The change handler is called by hand after the index is set; the poster's page fields must
    // be visible once it has run.
    f.cmbPrintSizeChange();
    EXPECT_TRUE(Shows("edtPagesWide"));
    f.Control("edtPagesWide").Text = "2";
    f.Control("edtPagesHigh").Text = "3";
    f.PrintPreview("");
    // Two pages wide by three high make the 6 reported here. The caption carries a count of its
    // own, 2 in this test, so the two numbers must not be taken for each other.
    EXPECT_EQ(f.PageCount(), 6);
    EXPECT_TRUE(Shows("btnNextPage"));
    EXPECT_NE(f.Host().Caption.find("(2 pages)"), std::string::npos) << f.Host().Caption;
}

TEST_F(PrintForm, SelectedImagesOnePerPage) {
    TfrsPrnForm3& f = Open(10, false);
    // The selection is made on the list the form returns, starting from none, so entries 2, 5 and
    // 8 are the three that get printed.
    f.List().Deselect();
    f.List().SetMultiSelecting(true);
    for (int32_t i : {2, 5, 8})
        f.List().AddToSelection(i);
    f.List().SetMultiSelecting(false);
    f.Control("cmbPrintSelector").ItemIndex = 1;
    f.PrintPreview("btnPrint");
    EXPECT_TRUE(f.Printed());
    EXPECT_EQ(Pages(), 3);
    // All images: ten pages.
    f.Control("cmbPrintSelector").ItemIndex = 0;
    // Prints to the same file name again: 10 pages, not 13, shows that the new document replaces
    // the earlier one.
    f.PrintPreview("btnPrint");
    EXPECT_EQ(Pages(), 10);
}

TEST_F(PrintForm, CancelKeepsTheSettings) {
    TfrsPrnForm3& f = Open(3, false);
    TIOPrintPreviewParams& p = view->MIO().PrintPreviewParams();
    const double top = p.MarginTop;
    f.Control("Edit1").Text = "2.5";
    // false steps down, taking the column count in the control from 4 to 3.
    f.UpDownClick("edtThumbnailColumns", false);
    // Cancel leaves the record alone and the controls as edited, so the later OK on the same form
    // still stores 2.5 and 3.
    f.FormClose(TModalResult::mrCancel);
    EXPECT_EQ(p.MarginTop, top);
    EXPECT_EQ(p.ThumbnailColumns, 4);
    f.FormClose(TModalResult::mrOk);
    EXPECT_EQ(p.MarginTop, 2.5);
    EXPECT_EQ(p.ThumbnailColumns, 3);
    EXPECT_FALSE(p.PrintThumbnails);
}

} // namespace rs::test::printform_test

namespace rs::test::printform_test {

// The golden picture depends on the image count, the image sizes and the 4 x 5 grid set here, so
// changing any of them calls for a new picture.
TEST_F(PrintForm, LooksAsLaidOut) {
    for (int32_t i = 0; i < 23; ++i)
        view->AppendImage(40 + i, 30, TRSPixelFormat::rs24RGB);
    TIOPrintPreviewParams& p = view->MIO().PrintPreviewParams();
    p.PrintThumbnails = true;
    p.ThumbnailColumns = 4;
    p.ThumbnailRows = 5;
    form = std::make_unique<TfrsPrnForm3>();
    form->mio = &view->MIO();
    form->fPrintPreviewParams = &p;
    TBitmap shot;
    bool grabbed = false;
    // ShowModal returns only once the dialog closes, so the callback is set beforehand and does
    // its work while the window is up. The grab comes before Close, which ends the dialog.
    TFormHost::SetAutomation([&](TFormHost& h) {
        form->PrintPreview("");
        grabbed = h.Grab(shot);
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_EQ(form->ShowModal(), TModalResult::mrCancel);
    // The callback is static state and captures this test's locals by reference, so it is cleared
    // before they go out of scope.
    TFormHost::SetAutomation(nullptr);
    // Stays false also when the callback never ran; stopping here keeps an unfilled bitmap from
    // being compared.
    ASSERT_TRUE(grabbed);
    ExpectMatchesGolden(shot, "multiview/printform3.png");
}

} // namespace rs::test::printform_test

namespace rs::test::printform_test {

TEST_F(PrintForm, TheComponentOpensIt) {
    for (int32_t i = 0; i < 3; ++i)
        view->AppendImage(40, 30, TRSPixelFormat::rs24RGB);
    TRastrumMIO& m = view->MIO();
    // Shown and cancelled (no user here answers): false; thumbnail printing asked for stays
    // in the record; the view hears of the dialog first.
    int32_t shown = 0;
    view->OnShowDialog = [&](TObject*, TRSDlgType Type, TFormHost&) {
        // The comparison adds 1 for the print preview's dialog type and 0 for another dialog.
        shown += Type == TRSDlgType::rsfMultiPrintPreview;
    };
    EXPECT_FALSE(m.DoPrintPreviewDialog("", false, "", true));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(m.PrintPreviewParams().PrintThumbnails);
    // Nothing to print on: the user is told, no dialog.
    Printer().SetOutputFileName("");
    // Clearing the file name may still leave output on a machine with a printer of its own; the
    // checks inside are then passed over.
    if (!Printer().HasOutput()) {
        TScopedDialogs dlg;
        EXPECT_FALSE(m.DoPrintPreviewDialog());
        // Stops the test on a wrong count, since the next check reads the first request.
        ASSERT_EQ(dlg->Requests().size(), 1u);
        EXPECT_EQ(dlg->Requests()[0].Message,
                  "The Print Preview could not be displayed because a printer has "
                  "not been configured on this computer.");
        EXPECT_EQ(shown, 1);
    }
}

} // namespace rs::test::printform_test

namespace rs::test::printform_test {

// The shown window's own title, not only the form's record, follows the thumbnail page the
// preview shows.
TEST_F(PrintForm, TheShownWindowIsTitledByThePreview) {
    for (int32_t i = 0; i < 23; ++i)
        view->AppendImage(40, 30, TRSPixelFormat::rs24RGB);
    TIOPrintPreviewParams& p = view->MIO().PrintPreviewParams();
    p.PrintThumbnails = true;
    p.ThumbnailColumns = 4;
    p.ThumbnailRows = 5;
    form = std::make_unique<TfrsPrnForm3>();
    form->mio = &view->MIO();
    form->fPrintPreviewParams = &p;
    // Filled by the callback while the window exists and compared after ShowModal has returned, so
    // it has to be declared outside the callback.
    std::vector<std::string> titles;
    TFormHost::SetAutomation([&](TFormHost& h) {
        form->PrintPreview("");
        titles.push_back(h.ShownCaption());
        // Turning the page takes two steps, the click and then the timer's handler, called here
        // without waiting for the timer.
        form->rsnPreviewButtonClick(true);
        form->PrintPreview("tmrUpdatePreview");
        titles.push_back(h.ShownCaption());
        h.Close(TModalResult::mrCancel);
    });
    EXPECT_EQ(form->ShowModal(), TModalResult::mrCancel);
    TFormHost::SetAutomation(nullptr);
    EXPECT_EQ(titles, (std::vector<std::string>{"Print (Page 1 of 2)", "Print (Page 2 of 2)"}));
}

} // namespace rs::test::printform_test
