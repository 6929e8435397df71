/*
 * Builds the print form from a choice and the process's printer, runs it modally and turns the
 * typed texts back into a valid choice. ExecutePdfPrintDialog drives it: the form is filled in its
 * constructor, and only after OK are the printer and copies applied and the range read through
 * Result. Page numbers are brought into range on reading, not while typing.
 */
#include "rspdfprintdialog.h"

#include <algorithm>
#include <charconv>

#include "controls.h"
#include "placecontrol.h"
#include "printers.h"

namespace rs {

namespace {

// A whole number the person typed, or Default.
int32_t NumberOf(const std::string& Text, int32_t Default) {
    int32_t v = 0;
    const char* b = Text.data();
    while (b < Text.data() + Text.size() && *b == ' ')
        ++b;
    // Reads the leading digits and ignores what follows: "12abc" gives 12. An empty text, a
    // leading plus sign or a number too large for 32 bits gives Default.
    const auto [end, ec] = std::from_chars(b, Text.data() + Text.size(), v);
    return ec == std::errc() && end != b ? v : Default;
}

} // namespace

TRSPdfPrintForm::TRSPdfPrintForm(const TRSPdfPrintChoice& Choice) : TForm(nullptr), fChoice(Choice) {
    SetName("PdfPrintDialog");
    SetCaption("Print");
    SetBounds(0, 0, 360, 200);
    PlaceControl<TLabel>(this, this, "PrinterLabel", 8, 12, 70, 18)->SetCaption("Printer:");
    PrinterBox = PlaceControl<TComboBox>(this, this, "PrinterBox", 80, 8, 272, 24);
    // Added in the printer list's own order, because the item index is later used as the printer
    // index.
    for (const std::string& p : Printer().Printers())
        PrinterBox->AddItem(p);
    PrinterBox->SetItemIndex(Printer().PrinterIndex());
    PlaceControl<TLabel>(this, this, "CopiesLabel", 8, 44, 70, 18)->SetCaption("Copies:");
    CopiesEdit = PlaceControl<TEdit>(this, this, "CopiesEdit", 80, 40, 60, 24);
    CopiesEdit->SetText(std::to_string(Printer().Copies()));

    RangeGroup = PlaceControl<TRadioGroup>(this, this, "RangeGroup", 8, 72, 160, 80);
    RangeGroup->SetCaption("Pages");
    RangeGroup->AddItem("All pages");
    RangeGroup->AddItem("Pages");
    // Item 1 is "Pages". A choice of prSelection has no item here and is shown as all pages.
    RangeGroup->SetItemIndex(Choice.AllowRange && Choice.Range == TPrintRange::prPageNums ? 1 : 0);
    RangeGroup->SetEnabled(Choice.AllowRange);
    PlaceControl<TLabel>(this, this, "FromLabel", 176, 100, 40, 18)->SetCaption("from:");
    FromEdit = PlaceControl<TEdit>(this, this, "FromEdit", 216, 96, 50, 24);
    FromEdit->SetText(std::to_string(Choice.FromPage));
    PlaceControl<TLabel>(this, this, "ToLabel", 272, 100, 24, 18)->SetCaption("to:");
    ToEdit = PlaceControl<TEdit>(this, this, "ToEdit", 300, 96, 50, 24);
    ToEdit->SetText(std::to_string(Choice.ToPage));
    FromEdit->SetEnabled(Choice.AllowRange);
    ToEdit->SetEnabled(Choice.AllowRange);

    OkBtn = PlaceControl<TButton>(this, this, "OkBtn", 184, 164, 80, 25);
    OkBtn->SetCaption("Print");
    OkBtn->SetModalResult(static_cast<int32_t>(TModalResult::mrOk));
    CancelBtn = PlaceControl<TButton>(this, this, "CancelBtn", 272, 164, 80, 25);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetModalResult(static_cast<int32_t>(TModalResult::mrCancel));
}

TRSPdfPrintChoice TRSPdfPrintForm::Result() const {
    TRSPdfPrintChoice c = fChoice;
    c.Range =
        c.AllowRange && RangeGroup->ItemIndex() == 1 ? TPrintRange::prPageNums : TPrintRange::prAllPages;
    // std::clamp needs its upper bound not below the lower one, so a MaxPage of 0 with MinPage 1
    // gives 1 to 1.
    const int32_t lo = c.MinPage, hi = std::max(c.MinPage, c.MaxPage);
    c.FromPage = std::clamp(NumberOf(FromEdit->Text(), c.FromPage), lo, hi);
    // Clamped from the first page already settled above, so the order of the two lines matters: in
    // a document of 10 pages, "8" to "3" becomes 8 to 8.
    c.ToPage = std::clamp(NumberOf(ToEdit->Text(), c.ToPage), c.FromPage, hi);
    return c;
}

bool ExecutePdfPrintDialog(TRSPdfPrintChoice& Choice) {
    TRSPdfPrintForm form(Choice);
    if (form.ShowModal() != TModalResult::mrOk)
        return false;
    const int32_t printer = form.PrinterBox->ItemIndex();
    // An index of -1 means no printer is selected, and the current one stays.
    if (printer >= 0 && printer != Printer().PrinterIndex())
        Printer().SetPrinterIndex(printer);
    Printer().SetCopies(NumberOf(form.CopiesEdit->Text(), Printer().Copies()));
    Choice = form.Result();
    return true;
}

} // namespace rs
