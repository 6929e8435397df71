// The print dialog of one image: its fields from and to the print settings record, the unit
// switch, the aspect ratio kept while typing, the poster's pages and their navigation, the
// floors of the up-down arrows, Cancel, and printing to the PDF printer from the dialog and
// through the I/O component's DoPrintPreviewDialog with the window shown offscreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "formhost.h"
#include "golden_png.h"
#include "graphics.h"
#include "print_fields.h"
#include "printers.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rsprnform.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::prnform_test {

// Serialises the record into a byte vector, so that two states can be compared as a whole with one
// ==, without naming the fields. The bytes are copied out because the stream and its memory end
// with this function.
std::vector<uint8_t> Stored(const TIOPrintPreviewParams& P) {
    TMemoryStream m;
    P.SaveToStream(m);
    const auto* b = static_cast<const uint8_t*>(m.Memory());
    return {b, b + m.Size()};
}

// The image is 600 x 300 pixels at 300 DPI, so it measures 2 x 1 inches; the widths, heights and
// ratios expected below follow from that. Most tests drive the form without showing a window, by
// setting a control's record and then calling the handler that a user's action would reach.
class PrnForm : public ::testing::Test {
  protected:
    // The printer object is shared by the whole process, so the paper, orientation, resolution and
    // output file are set anew for every test. The print bitmap is prepared after the image has
    // its size and DPI, and before any form opens on the component.
    void SetUp() override {
        ASSERT_TRUE(io.RSBitmap()->Allocate(600, 300, TRSPixelFormat::rs24RGB));
        io.RSBitmap()->Fill(40.0);
        io.Params().SetDpi(300);
        ASSERT_TRUE(io.PreparePrintBitmap(false, false));
        Printer().SetOutputFileName(dir.File("out.pdf"));
        Printer().SetResolution(600);
        Printer().SetPaperName("Letter");
        Printer().SetOrientation(TPrinterOrientation::poPortrait);
    }
    // The automation and the printer's output file outlive a test. The handlers capture the test's
    // locals by reference, so one left installed would reach dead variables when a later window
    // shows.
    void TearDown() override {
        TFormHost::SetAutomation(nullptr);
        Printer().SetOutputFileName("");
    }
    // Opens the form without a window. FormActivate comes last because it fills the controls and
    // draws the page from the pointers and settings assigned before it. The record is used in
    // place, so what the form stores lands directly in io.
    void Open(TfrsPrnForm& F, TRSDialogsMeasureUnit Unit = TRSDialogsMeasureUnit::rsduSelectableDefInches) {
        F.io = &io;
        F.fDialogsMeasureUnit = Unit;
        F.fPrintPreviewParams = &io.PrintPreviewParams();
        F.fMaintainAR = true;
        F.FormActivate();
    }
    // Sets the item and then calls the handler by hand. The print size and the unit have handlers
    // of their own, since they change other controls as well; any other combo goes to PrintPreview
    // under its own name.
    void Choose(TfrsPrnForm& F, const char* Combo, int32_t Index) {
        F.Control(Combo).ItemIndex = Index;
        if (std::string(Combo) == "cmbPrintSize")
            F.cmbPrintSizeChange();
        else if (std::string(Combo) == "cmbMeasurement")
            F.cmbMeasurementChange();
        else
            F.PrintPreview(Combo);
    }
    // The edit's name goes along with the call because it tells the form which value was typed:
    // with the aspect ratio kept, the typed edit leads and the other one is computed from it.
    void Type(TfrsPrnForm& F, const char* Edit, const std::string& Text) {
        F.Control(Edit).Text = Text;
        F.PrintPreview(Edit);
    }
    test::TempDir dir;
    TRastrumIO io;
};

// Fields set here must show in both layouts, and the left margin, which is not set, must show its
// default of 1. The items follow the enumerations: ppBottomRight is item 8 and psSpecifiedSize
// item 4.
TEST_F(PrnForm, LoadsTheRecordAndDrawsThePage) {
    io.PrintPreviewParams().MarginTop = 0.5;
    io.PrintPreviewParams().Position = TIOPrintPreviewPosition::ppBottomRight;
    io.PrintPreviewParams().Size = TIOPrintPreviewSize::psSpecifiedSize;
    io.PrintPreviewParams().Width = 3;
    // A length of -1 means none is stored, so the form has to fall back to the image's own height.
    io.PrintPreviewParams().Height = -1;
    for (TRSPrnFormLayout layout : {TRSPrnFormLayout::plDialog, TRSPrnFormLayout::plMaxi}) {
        TfrsPrnForm f(layout);
        Open(f);
        EXPECT_EQ(f.Control("Edit1").Text, "0.5");
        EXPECT_EQ(f.Control("Edit2").Text, "1");
        EXPECT_EQ(f.Control("cmbPosition").ItemIndex, 8);
        EXPECT_EQ(f.Control("cmbPrintSize").ItemIndex, 4);
        EXPECT_EQ(f.Control("edtWidth").Text, "3");
        EXPECT_EQ(f.Control("edtHeight").Text, "1"); // the image's own height: 300 px at 300 DPI
        EXPECT_TRUE(f.Control("edtWidth").Enabled);
        EXPECT_FALSE(f.Control("edtPagesWide").Visible);
        // The page preview fits the preview box less 5 pixels, Letter's proportions.
        const TFormControl& v = f.Control("rsnPreview");
        EXPECT_LE(f.PreviewBitmap().Width(), v.Bounds.Right - v.Bounds.Left - 5);
        EXPECT_LE(f.PreviewBitmap().Height(), v.Bounds.Bottom - v.Bounds.Top - 5);
        // Letter is 8.5 x 11 inches, a ratio of about 0.773. The tolerance covers the rounding of
        // both sides to whole pixels.
        EXPECT_NEAR(double(f.PreviewBitmap().Width()) / f.PreviewBitmap().Height(), 8.5 / 11, 0.01);
    }
}

// Every field the dialog edits, in both layouts: shown by its control, stored unchanged when
// the user changes nothing, and stored from what the user typed or chose (texts that are no
// number fall back as before).
TEST_F(PrnForm, EveryFieldLoadsAndStoresThroughItsControl) {
    using C = test::TPrintFieldCase;
    // Each row gives the record's fields before opening, the control, the text it shows, the text
    // entered, and the field and value then stored. Width and Height are lengths under Size 4 but
    // page counts under Size 5, so their rows set Size too. A comma is read as a decimal point
    // ("0,75" stores 0.75), and "x" stores 1 for a margin but leaves the 4 pages that were loaded.
    const std::vector<C> cases = {
        {{{"MarginTop", "0.25"}}, "Edit1", "0.25", "1.5", "MarginTop", "1.5"},
        {{{"MarginLeft", "2"}}, "Edit2", "2", "0,75", "MarginLeft", "0.75"},
        {{{"MarginRight", "0.1"}}, "Edit3", "0.1", "x", "MarginRight", "1"},
        {{{"MarginBottom", "3.125"}}, "Edit4", "3.125", "0", "MarginBottom", "0"},
        {{{"Position", "2"}}, "cmbPosition", "2", "7", "Position", "7"},
        {{{"Size", "3"}}, "cmbPrintSize", "3", "0", "Size", "0"},
        {{{"Gamma", "1.8"}}, "edtGamma", "1.8", "2.2", "Gamma", "2.2"},
        {{{"Size", "4"}, {"Width", "3"}, {"Height", "1.5"}}, "edtWidth", "3", "5", "Width", "5"},
        {{{"Size", "4"}, {"Width", "3"}, {"Height", "1.5"}}, "edtHeight", "1.5", "1", "Height", "1"},
        {{{"Size", "5"}, {"Width", "2"}, {"Height", "4"}}, "edtPagesWide", "2", "3", "Width", "3"},
        {{{"Size", "5"}, {"Width", "2"}, {"Height", "4"}}, "edtPagesHigh", "4", "x", "Height", "4"},
        // A length the record does not hold: the image's own (600 x 300 pixels at 300 DPI).
        {{{"Size", "4"}}, "edtHeight", "1", "2", "Height", "2", false},
    };
    for (TRSPrnFormLayout layout : {TRSPrnFormLayout::plDialog, TRSPrnFormLayout::plMaxi}) {
        SCOPED_TRACE(layout == TRSPrnFormLayout::plMaxi ? "large window" : "dialog");
        std::unique_ptr<TfrsPrnForm> f;
        // The form lives outside the callbacks, so that Shown, Set and Store all work on the one
        // that the latest Open made. A new Open replaces it, and its controls are then loaded from
        // the record again.
        test::TPrintDialogAccess d;
        d.Open = [&] {
            f = std::make_unique<TfrsPrnForm>(layout);
            Open(*f);
        };
        d.Shown = [&](const char* Name) { return test::ShownValue(f->Control(Name)); };
        d.Set = [&](const char* Name, const std::string& V) { test::SetShownValue(f->Control(Name), V); };
        // Stores through SaveParameters directly, so these cases do not depend on how the dialog
        // is closed.
        d.Store = [&] { f->SaveParameters(); };
        test::CheckPrintFields(io.PrintPreviewParams(), cases, d);
    }
}

// The default margins of 1 inch become 2.54 when centimetres (item 1) are chosen, and switching
// back must give exactly "1" again, with no rounding left in the text. The unit labels have to
// change along with the numbers.
TEST_F(PrnForm, InchesToCentimetres) {
    TfrsPrnForm f(TRSPrnFormLayout::plDialog);
    Open(f);
    EXPECT_TRUE(f.Control("cmbMeasurement").Enabled);
    Choose(f, "cmbMeasurement", 1);
    for (const char* e : {"Edit1", "Edit2", "Edit3", "Edit4"})
        EXPECT_EQ(f.Control(e).Text, "2.54") << e;
    EXPECT_EQ(f.Control("lblWidthUnit").Caption, "cm");
    EXPECT_NE(f.Control("grpMargins").Caption.find("(cm)"), std::string::npos);
    Choose(f, "cmbMeasurement", 0);
    EXPECT_EQ(f.Control("Edit1").Text, "1");
    // A fixed unit offers no choice.
    TfrsPrnForm g(TRSPrnFormLayout::plDialog);
    Open(g, TRSDialogsMeasureUnit::rsduCm);
    EXPECT_FALSE(g.Control("cmbMeasurement").Enabled);
    EXPECT_EQ(g.Control("Edit1").Text, "1"); // the record's margins are in the dialog's unit
}

// The image is twice as wide as high: a typed width of 4 makes the height 2, and a typed height of
// 0.5 makes the width 1. Either edit can lead.
TEST_F(PrnForm, SpecifiedSizeKeepsTheAspectRatio) {
    TfrsPrnForm f(TRSPrnFormLayout::plDialog);
    Open(f);
    Choose(f, "cmbPrintSize", 4);
    Type(f, "edtWidth", "4");
    EXPECT_EQ(f.Control("edtHeight").Text, "2");
    Type(f, "edtHeight", "0.5");
    EXPECT_EQ(f.Control("edtWidth").Text, "1");
    // Without the setting the other edit stays.
    f.fMaintainAR = false;
    // With the ratio kept this would make the height 2.5; it has to stay at the 0.5 typed before.
    Type(f, "edtWidth", "5");
    EXPECT_EQ(f.Control("edtHeight").Text, "0.5");
}

TEST_F(PrnForm, PosterPagesAndNavigation) {
    TfrsPrnForm f(TRSPrnFormLayout::plDialog);
    Open(f);
    // Item 5 prints over several pages and swaps the length edits for the page counts, which is
    // why it is chosen before the counts are typed.
    Choose(f, "cmbPrintSize", 5);
    EXPECT_TRUE(f.Control("edtPagesWide").Visible);
    EXPECT_FALSE(f.Control("edtWidth").Visible);
    Type(f, "edtPagesWide", "2");
    Type(f, "edtPagesHigh", "2");
    // 2 pages wide by 2 high. The first page is showing, so there is a next button and no previous
    // one.
    EXPECT_EQ(f.PageCount(), 4);
    EXPECT_FALSE(f.Control("btnPrevPage").Visible);
    EXPECT_TRUE(f.Control("btnNextPage").Visible);
    EXPECT_NE(f.Host().Caption.find("(Page 1 of 4)"), std::string::npos) << f.Host().Caption;
    for (int i = 0; i < 3; ++i)
        f.rsnPreviewButtonClick(true);
    // The page index counts from 0 while the caption counts from 1: three steps forward from index
    // 0 end at index 3, "Page 4 of 4", where the next button goes away.
    EXPECT_EQ(f.fPosterPage, 3);
    EXPECT_TRUE(f.Control("btnPrevPage").Visible);
    EXPECT_FALSE(f.Control("btnNextPage").Visible);
    EXPECT_NE(f.Host().Caption.find("(Page 4 of 4)"), std::string::npos);
    // Counts of 0 or no number: one page, nothing divides by zero.
    Type(f, "edtPagesWide", "0");
    Type(f, "edtPagesHigh", "x");
    EXPECT_EQ(f.PageCount(), 1);
    // Index 3 would lie past the single page that is left, so shrinking the poster must also bring
    // the shown page back to the first.
    EXPECT_EQ(f.fPosterPage, 0);
}

// The shown window's own title, not only the form's record, follows the preview: the dialog's
// caption, the poster page shown and the printer (here the PDF file), in both layouts.
TEST_F(PrnForm, TheShownWindowIsTitledByThePreview) {
    io.PrintPreviewParams().Size = TIOPrintPreviewSize::psMultiplePages;
    io.PrintPreviewParams().Width = 2;
    io.PrintPreviewParams().Height = 2;
    for (TRSPrnFormLayout layout : {TRSPrnFormLayout::plDialog, TRSPrnFormLayout::plMaxi}) {
        TfrsPrnForm f(layout);
        f.io = &io;
        f.fPrintPreviewParams = &io.PrintPreviewParams();
        f.SetDialogCaption("Print");
        std::vector<std::string> titles;
        // The handler runs while ShowModal has the window open, and it must close it for ShowModal
        // to return. The title is read before and after one step forward, from the window itself.
        TFormHost::SetAutomation([&](TFormHost& h) {
            titles.push_back(h.ShownCaption());
            f.rsnPreviewButtonClick(true);
            titles.push_back(h.ShownCaption());
            // Cancel stores nothing, so the second layout starts from the same 2 x 2 record.
            h.Close(TModalResult::mrCancel);
        });
        EXPECT_EQ(f.ShowModal(), TModalResult::mrCancel);
        // The handler refers to this pass's form and titles, which end with the loop body.
        TFormHost::SetAutomation(nullptr);
        EXPECT_EQ(titles,
                  (std::vector<std::string>{"Print (Page 1 of 4) - PDF", "Print (Page 2 of 4) - PDF"}))
            << "layout " << static_cast<int>(layout);
    }
}

// Each kind of field has its own floor. Gamma goes down by 0.1 and stops at 0.1, so the second
// click from 0.2 changes nothing; page counts stop at 1. A margin moves by 0.01 and stops at 0, so
// 0.005 becomes 0 and not -0.005.
TEST_F(PrnForm, UpDownFloors) {
    TfrsPrnForm f(TRSPrnFormLayout::plDialog);
    Open(f);
    f.Control("edtGamma").Text = "0.2";
    f.UpDownClick("edtGamma", false);
    f.UpDownClick("edtGamma", false);
    EXPECT_EQ(f.Control("edtGamma").Text, "0.1");
    f.Control("edtPagesWide").Text = "1";
    f.UpDownClick("edtPagesWide", false);
    EXPECT_EQ(f.Control("edtPagesWide").Text, "1");
    f.UpDownClick("edtPagesWide", true);
    EXPECT_EQ(f.Control("edtPagesWide").Text, "2");
    f.Control("Edit1").Text = "0.005";
    f.UpDownClick("Edit1", false);
    EXPECT_EQ(f.Control("Edit1").Text, "0");
    f.UpDownClick("Edit1", true);
    EXPECT_EQ(f.Control("Edit1").Text, "0.01");
}

// FormClose is called directly with the result a button would give. After Cancel the record's
// bytes are compared, so a change to any stored field would show; after OK the same edits must
// arrive in it.
TEST_F(PrnForm, CancelLeavesTheRecordOtherCloseStoresIt) {
    const std::vector<uint8_t> before = Stored(io.PrintPreviewParams());
    {
        TfrsPrnForm f(TRSPrnFormLayout::plDialog);
        Open(f);
        Type(f, "Edit1", "2");
        Choose(f, "cmbPrintSize", 0);
        f.FormClose(TModalResult::mrCancel);
    }
    EXPECT_EQ(Stored(io.PrintPreviewParams()), before);
    TfrsPrnForm f(TRSPrnFormLayout::plDialog);
    Open(f);
    Type(f, "Edit1", "2");
    Choose(f, "cmbPrintSize", 0);
    f.FormClose(TModalResult::mrOk);
    EXPECT_EQ(io.PrintPreviewParams().MarginTop, 2);
    EXPECT_EQ(io.PrintPreviewParams().Size, TIOPrintPreviewSize::psNormal);
    // The normal size uses no lengths, so the width is stored as -1, the mark for none, rather
    // than as the number in the disabled edit.
    EXPECT_EQ(io.PrintPreviewParams().Width, -1);
    EXPECT_EQ(io.PrintPreviewParams().DlgWidth, -1); // not resized
}

TEST_F(PrnForm, PrintWritesThePage) {
    TfrsPrnForm f(TRSPrnFormLayout::plDialog);
    Open(f);
    Choose(f, "cmbPosition", 0);
    Choose(f, "cmbPrintSize", 0);
    // Prints from the form without a window; the output goes to the PDF file that SetUp named.
    f.btnOKClick();
    EXPECT_TRUE(f.Printed());
    std::string info;
    ASSERT_EQ(test::RunToolCapture({"pdfinfo", dir.File("out.pdf")}, info), 0);
    // Letter in points, at 72 to the inch: 8.5 x 72 = 612 and 11 x 72 = 792.
    EXPECT_NE(info.find("612 x 792 pts"), std::string::npos) << info;
    // Margins that leave no room: told, not printed.
    Type(f, "Edit2", "5");
    // Left and right margins of 5 inches take 10 of the 8.5 inches of paper, so no width remains
    // for the image.
    Type(f, "Edit3", "5");
    TFormHost::SetAutomation(nullptr);
    f.btnOKClick();
    // Printed() was true after the first print, so it has to tell the outcome of the latest
    // attempt.
    EXPECT_FALSE(f.Printed());
}

TEST_F(PrnForm, DoPrintPreviewDialogShowsAndPrints) {
    // The component opens the dialog itself here, instead of the test building a form, so the
    // print dialogs are registered with it first.
    RegisterPrintDialogs();
    int shown = 0;
    std::string caption;
    TFormHost::SetAutomation([&](TFormHost& h) {
        ++shown;
        caption = h.Caption;
        h.UserClick("btnOK");
    });
    EXPECT_TRUE(io.DoPrintPreviewDialog(TRSDialogType::rsdtDialog, "job"));
    EXPECT_EQ(shown, 1);
    // rfind from position 0 tests a prefix. A single page puts no page count between "Print" and
    // the printer's name.
    EXPECT_EQ(caption.rfind("Print - ", 0), 0u) << caption;
    EXPECT_TRUE(std::filesystem::exists(dir.File("out.pdf")));
    // Cancel: not printed, the record unchanged.
    const std::vector<uint8_t> before = Stored(io.PrintPreviewParams());
    // The typed margin of 3 must be dropped by Cancel. This call opens the large window, so both
    // layouts pass through the component.
    TFormHost::SetAutomation([](TFormHost& h) {
        h.UserSetText("Edit1", "3");
        h.UserClick("btnCancel");
    });
    EXPECT_FALSE(io.DoPrintPreviewDialog(TRSDialogType::rsdtMaxi));
    EXPECT_EQ(Stored(io.PrintPreviewParams()), before);
    // A 1 x 1 image shows no dialog.
    shown = 0;
    // No window is expected, but the handler would still cancel one, so that a failure is reported
    // by the count instead of leaving the test waiting.
    TFormHost::SetAutomation([&](TFormHost& h) {
        ++shown;
        h.UserClick("btnCancel");
    });
    ASSERT_TRUE(io.RSBitmap()->Allocate(1, 1, TRSPixelFormat::rs24RGB));
    EXPECT_FALSE(io.DoPrintPreviewDialog());
    EXPECT_EQ(shown, 0);
}

TEST_F(PrnForm, BothLayoutsLookAsDesigned) {
    struct LookCase {
        TRSPrnFormLayout Layout;
        const char* Golden;
        int32_t Width, Height;
    };
    // The expected size of each window in pixels stands beside its golden image.
    const LookCase cases[] = {
        {TRSPrnFormLayout::plDialog, "dialogs/prnform_dialog.png", 603, 381},
        {TRSPrnFormLayout::plMaxi, "dialogs/prnform_maxi.png", 864, 661},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.Golden);
        TfrsPrnForm f(c.Layout);
        f.io = &io;
        f.fDialogsMeasureUnit = TRSDialogsMeasureUnit::rsduSelectableDefInches;
        f.fPrintPreviewParams = &io.PrintPreviewParams();
        io.PrintPreviewParams().MaxiDlgMaximized = false; // the designed size, not the screen's
        TBitmap shot;
        bool grabbed = false;
        TFormHost::SetAutomation([&](TFormHost& h) {
            // The picture has to be taken before Close, while the window is still shown.
            grabbed = h.Grab(shot);
            h.Close(TModalResult::mrCancel);
        });
        EXPECT_EQ(f.ShowModal(), TModalResult::mrCancel);
        ASSERT_TRUE(grabbed);
        EXPECT_EQ(shot.Width(), c.Width);
        EXPECT_EQ(shot.Height(), c.Height);
        test::ExpectMatchesGolden(shot, c.Golden);
    }
}

// Print (or OK), Cancel and Printer Setup show their pictures only when the settings ask for
// them: in the records and on the window, where only the three buttons change; the dialog
// layout with its pictures is kept as a golden.
TEST_F(PrnForm, ButtonsShowTheirPicturesOnlyWhenTheSettingsAsk) {
    TRSRastrumGlobalSettings& g = *GetGlobalSettings();
    // The settings object is shared by the whole process, so the value found here is put back at
    // the end.
    const bool before = g.UseButtonGlyphsInDialogs();
    for (const TRSPrnFormLayout layout : {TRSPrnFormLayout::plDialog, TRSPrnFormLayout::plMaxi}) {
        const bool maxi = layout == TRSPrnFormLayout::plMaxi;
        SCOPED_TRACE(maxi ? "large window" : "dialog");
        // The confirming button differs by layout in both name and picture: btnPrint in the large
        // window, btnOK in the dialog.
        const std::pair<const char*, TFormGlyph> buttons[] = {
            {maxi ? "btnPrint" : "btnOK", maxi ? TFormGlyph::fgPrint : TFormGlyph::fgOK},
            {"btnCancel", TFormGlyph::fgCancel},
            {"btnSetup", TFormGlyph::fgPrinterSetup}};
        // Indexed by the setting itself: shown[0] is the window without pictures, shown[1] the one
        // with them.
        TBitmap shown[2];
        std::vector<TRect> places;
        for (const bool on : {false, true}) {
            SCOPED_TRACE(on);
            g.SetUseButtonGlyphsInDialogs(on);
            TfrsPrnForm f(layout);
            f.io = &io;
            f.fDialogsMeasureUnit = TRSDialogsMeasureUnit::rsduSelectableDefInches;
            f.fPrintPreviewParams = &io.PrintPreviewParams();
            // Filled anew in each pass, so that the list holds three rectangles and its indexes
            // match those of buttons.
            places.clear();
            for (const auto& [name, glyph] : buttons) {
                EXPECT_EQ(f.Control(name).Glyph, on ? glyph : TFormGlyph::fgNone) << name;
                places.push_back(f.Control(name).Bounds);
            }
            TFormHost::SetAutomation([&](TFormHost& h) {
                h.Grab(shown[on]);
                h.Close(TModalResult::mrCancel);
            });
            EXPECT_EQ(f.ShowModal(), TModalResult::mrCancel);
            ASSERT_FALSE(shown[on].Empty());
        }
        // Both pictures are read at the same coordinates below, so their sizes must agree first.
        ASSERT_EQ(shown[0].Width(), shown[1].Width());
        ASSERT_EQ(shown[0].Height(), shown[1].Height());
        std::vector<int32_t> inButton(places.size(), 0);
        int32_t elsewhere = 0;
        for (int32_t y = 0; y < shown[0].Height(); ++y)
            for (int32_t x = 0; x < shown[0].Width(); ++x) {
                if (shown[0].Canvas()->Pixels(x, y) == shown[1].Canvas()->Pixels(x, y))
                    continue;
                // The right and bottom edges of a rectangle lie outside it, so a pixel on the
                // border between two neighbours would count for one of them.
                const auto at = std::find_if(places.begin(), places.end(), [&](const TRect& r) {
                    return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                });
                // The conditional yields the counter itself, not a copy, so the increment reaches
                // either elsewhere or the button's own count. The index is computed just when a
                // button was found.
                ++(at == places.end() ? elsewhere : inButton[static_cast<size_t>(at - places.begin())]);
            }
        for (size_t i = 0; i < places.size(); ++i)
            EXPECT_GT(inButton[i], 30) << buttons[i].first << ": no picture drawn";
        // A single differing pixel outside the buttons fails, which also catches a control that
        // moved because the pictures were turned on.
        EXPECT_EQ(elsewhere, 0);
        if (!maxi)
            test::ExpectMatchesGolden(shown[1], "dialogs/prnform_dialog_glyphs.png");
    }
    g.SetUseButtonGlyphsInDialogs(before);
}

// Before the window shows, the component (OnIOPreview, with the print dialog) and then the
// attached view (OnShowDialog, the dialog's kind) hear of it. The window opens maximised as the
// record says and the record keeps how it was left: maximised, or at the size it was given.
TEST_F(PrnForm, TheComponentAndTheViewHearOfItAndItsMaximisedStateIsKept) {
    RegisterPrintDialogs();
    auto view = TRastrumView::Create();
    ASSERT_TRUE(view->RSBitmap()->Allocate(600, 300, TRSPixelFormat::rs24RGB));
    view->RSBitmap()->Fill(40.0);
    // The view's own component is used rather than the fixture's io, since the second event goes
    // to the view the component is attached to.
    TRastrumIO& vio = view->IO();
    TIOPrintPreviewParams& p = vio.PrintPreviewParams();
    std::vector<std::string> order;
    vio.OnIOPreview = [&](TObject* Sender, TRSDialogForm& Form) {
        EXPECT_EQ(Sender, &vio);
        // The cast is to a reference, so it throws if the component is handed any form other than
        // the print dialog.
        auto& f = dynamic_cast<TfrsPrnForm&>(Form);
        order.push_back(f.Layout() == TRSPrnFormLayout::plMaxi ? "io maxi" : "io dialog");
        EXPECT_FALSE(Form.Host().Showing());
    };
    view->OnShowDialog = [&](TObject* Sender, TRSDlgType Kind, TFormHost& Form) {
        EXPECT_EQ(Sender, view.get());
        EXPECT_FALSE(Form.Showing());
        order.push_back(Kind == TRSDlgType::rsfMaxiPrintPreview ? "view maxi"
                        : Kind == TRSDlgType::rsfPrintPreview   ? "view dialog"
                                                                : "view other");
    };
    struct TCase {
        TRSDialogType Type;
        const char* Confirm;
        bool StoredBefore;  // the record's maximised state when the window opens
        bool LeftMaximised; // how the person leaves it
        const char* Kind;
    };
    // The state left is the opposite of the state stored in every row, so a record that is simply
    // never written cannot pass.
    const TCase cases[] = {
        {TRSDialogType::rsdtMaxi, "btnPrint", true, false, "maxi"},
        {TRSDialogType::rsdtMaxi, "btnPrint", false, true, "maxi"},
        {TRSDialogType::rsdtDialog, "btnOK", true, false, "dialog"},
        {TRSDialogType::rsdtDialog, "btnOK", false, true, "dialog"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + (c.StoredBefore ? " opened maximised" : " opened normal"));
        const bool maxi = c.Type == TRSDialogType::rsdtMaxi;
        (maxi ? p.MaxiDlgMaximized : p.DlgMaximized) = c.StoredBefore;
        // Starts as the opposite of what is expected, so the check below fails if the handler
        // never runs.
        bool openedMaximised = !c.StoredBefore;
        TFormHost::SetAutomation([&](TFormHost& h) {
            order.push_back("shown");
            // Read before UserMaximize, which changes the state the window opened with.
            openedMaximised = h.IsMaximized();
            h.UserMaximize(c.LeftMaximised);
            h.UserClick(c.Confirm);
        });
        // Both events and the handler append to the one list, so it is emptied before each showing
        // and its final order proves who was told first.
        order.clear();
        EXPECT_TRUE(vio.DoPrintPreviewDialog(c.Type, "job"));
        EXPECT_EQ(order, (std::vector<std::string>{std::string("io ") + c.Kind, std::string("view ") + c.Kind,
                                                   "shown"}));
        EXPECT_EQ(openedMaximised, c.StoredBefore);
        // The two layouts keep separate states in the record, so the field checked is the one for
        // the layout that was shown.
        EXPECT_EQ(maxi ? p.MaxiDlgMaximized : p.DlgMaximized, c.LeftMaximised);
        // A maximised window keeps no size of its own; one given back its size has none new.
        EXPECT_EQ(maxi ? p.MaxiDlgWidth : p.DlgWidth, -1);
        EXPECT_EQ(maxi ? p.MaxiDlgHeight : p.DlgHeight, -1);
    }
}

} // namespace rs::prnform_test
