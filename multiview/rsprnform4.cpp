/*
 * Gathers the settings of contact sheets and has the multi-image I/O component draw them, one
 * sheet at a time for the preview or all of them into files. The constructor builds the controls,
 * FormActivate then loads the record and copies the source images, and from there PrintPreview
 * does the work, its sender's name choosing between saving and redrawing. Both branches read the
 * same controls, so the saved sheets follow the settings previewed. The preview draws from the
 * dialog's own list, while saving goes through the caller's component after the list's selection
 * is copied to the source view. DoSavePreviewDialog therefore sets the component and its record
 * before it shows the form.
 */
#include "rsprnform4.h"

#include <algorithm>

#include "dialogs.h"
#include "forms.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rscolorbutton.h"
#include "rsformbinder.h"
#include "rsmio.h"
#include "rsmsgwords.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsopensavedlg.h"
#include "rsprintparams.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

// Passed to both the preview and the file call, so that the two draw the same border colour.
constexpr TColor kSheetBorder = 0x808080;

} // namespace

// Plain pointers to controls that the form and its page hold; nothing here is owned. They are null
// from make_unique until Build fills them, so no handler that reads them may run earlier.
struct TfrsPrnForm4::TControls {
    TFormControl *Size, *Style, *Heading; // the group boxes
    TFormControl *BaseFilenameLabel, *BaseFilename, *SelectFilename, *Save, *Cancel;
    TFormControl *SizeLabel, *Width, *Height, *Margins, *Spacing, *ThumbnailStyle, *Columns, *Rows;
    TFormControl *HeadingText, *HeadingAppend, *HeadingSizeLabel, *HeadingSize, *HeadingColorLabel;
};

TfrsPrnForm4::TfrsPrnForm4()
    : TRSMPrnForm(GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets)), fC(std::make_unique<TControls>()) {
    // Connected before Build. RastrumMView1ImageSelect reads only the selector, not the controls
    // in fC.
    fList->OnImageSelect = [this](TObject*, int32_t) { RastrumMView1ImageSelect(); };
    Build();
}

// Defined here because TControls is complete only in this source; the unique_ptr in the header
// could not delete it there.
TfrsPrnForm4::~TfrsPrnForm4() = default;

namespace {

using IK = TRSFormItemKind;
using W = TMsgLanguageWords;

// A spin edit of a field without limits: its own range and step; its hint a word.
TRSFormItem SpinItem(const char* Field, const char* Name, const char* Parent, TRect Bounds, int32_t Min,
                     int32_t Max, int32_t Step, W Hint, W Word = W(-1), TRect LabelAt = {}) {
    // A Word of -1 gives the spin edit no label of its own, as for the sheet's width and height,
    // which share "lblSize".
    TRSFormItem i =
        PlacedItem(IK::fikSpinEdit, Field, Name, Bounds, static_cast<int32_t>(Word), LabelAt, Parent);
    i.Min = Min;
    i.Max = Max;
    i.LineSize = Step;
    i.HintWord = static_cast<int32_t>(Hint);
    return i;
}

// The contact sheet's page: the sheet's size, margins and spacing in pixels, the cells' style
// and grid, the heading's size and colour (its text and the background are no fields).
std::vector<TRSFormItem> SheetItems() {
    // Makes the items that are not spin edits. Mind the order of the two words: here the label or
    // caption comes before the hint, while SpinItem takes the hint first.
    const auto item = [](IK Kind, const char* Field, const char* Name, const char* Parent, TRect Bounds,
                         W Word, TRect LabelAt, W Hint) {
        TRSFormItem i = PlacedItem(Kind, Field, Name, Bounds, static_cast<int32_t>(Word), LabelAt, Parent);
        i.HintWord = static_cast<int32_t>(Hint);
        return i;
    };
    // Converts back to -1 when stored in an item, the number used for "no word".
    const W none = W(-1);
    std::vector<TRSFormItem> r;
    r.push_back(LabelItem("lblSize", FormBox(8, 22, 60, 17), "grpSize"));
    r.push_back(SpinItem("ContactSheetWidth", "updWidth", "grpSize", FormBox(70, 18, 80, 22), 100, 10000, 100,
                         W::RSMSG_WIDTH));
    // The text is fixed, so it takes -1 for its word and needs no translation.
    r.push_back(LabelItem("lblX", FormBox(152, 22, 12, 17), "grpSize", -1, " x "));
    r.push_back(SpinItem("ContactSheetHeight", "updHeight", "grpSize", FormBox(166, 18, 80, 22), 100, 10000,
                         100, W::RSMSG_HEIGHT));
    r.push_back(SpinItem("ContactSheetMargins", "updMargins", "grpSize", FormBox(70, 46, 55, 22), 0, 100, 1,
                         none, W::RSMSG_MARGINS, FormBox(8, 50, 60, 17)));
    r.push_back(SpinItem("ContactSheetSpacing", "updSpacing", "grpSize", FormBox(190, 46, 55, 22), 0, 100, 1,
                         none, W::RSMSG_SPACING, FormBox(130, 50, 55, 17)));
    // The empty field name leaves this item out of the record; Build finds its button by the
    // item's name instead. The heading's text and check box are done the same way.
    r.push_back(item(IK::fikColor, "", "btnBGColor", "grpStyle", FormBox(50, 18, 40, 22), W::RSMSG_COLOR,
                     FormBox(8, 22, 40, 17), W::RSMSG_BACKGROUND));
    r.push_back(item(IK::fikComboBox, "ThumbnailStyle", "cmbThumbnailStyle", "grpStyle",
                     FormBox(142, 18, 130, 22), W::RSMSG_STYLE, FormBox(100, 22, 40, 17), none));
    // The lower limit of 1 for columns and rows matters: PrintPreview divides by their product.
    r.push_back(SpinItem("ThumbnailColumns", "updColumns", "grpStyle", FormBox(65, 46, 60, 22), 1, 100, 1,
                         none, W::RSMSG_COLUMNS, FormBox(8, 50, 55, 17)));
    r.push_back(SpinItem("ThumbnailRows", "updRows", "grpStyle", FormBox(182, 46, 60, 22), 1, 100, 1, none,
                         W::RSMSG_ROWS, FormBox(140, 50, 40, 17)));
    r.push_back(item(IK::fikEdit, "", "edtHeading", "grpHeading", FormBox(8, 18, 254, 22), none, {},
                     W::RSMsg_Heading));
    r.push_back(item(IK::fikCheckBox, "", "chkHeadingAppend", "grpHeading", FormBox(6, 48, 128, 20),
                     W::RSMsg_AddPageNumber, {}, none));
    r.push_back(LabelItem("lblHeadingSize", FormBox(136, 50, 28, 17), "grpHeading"));
    r.push_back(SpinItem("HeadingSize", "updHeadingSize", "grpHeading", FormBox(164, 46, 40, 22), 1, 72, 1,
                         W::RSMsg_SpecifyTheFontSize));
    r.push_back(item(IK::fikColor, "HeadingColor", "btnHeadingColor", "grpHeading", FormBox(242, 46, 22, 22),
                     W::RSMSG_COLOR, FormBox(207, 50, 34, 17), W::RSMsg_FontColor));
    return r;
}

} // namespace

// Builds in a fixed order: the group boxes first, because the page's items name them as parents,
// then the page, and last the steps that read the pointers stored in fC.
void TfrsPrnForm4::Build() {
    using K = TFormControlKind;
    TControls& c = *fC;
    c.Size = &Add("grpSize", K::fckGroupBox, "", FormBox(11, 45, 263, 80));
    c.Style = &Add("grpStyle", K::fckGroupBox, "", FormBox(284, 45, 281, 79));
    c.Heading = &Add("grpHeading", K::fckGroupBox, "", FormBox(575, 45, 270, 79));
    c.BaseFilenameLabel = &Add("lblBaseFilename", K::fckLabel, "", FormBox(11, 18, 100, 17));
    // A label in spite of its name: the chosen file name is kept in its Caption, and
    // SetBaseFilename is what changes it.
    c.BaseFilename = &Add("edtBaseFilename", K::fckLabel, "", FormBox(115, 15, 352, 22));
    c.SelectFilename = &Add("btnSelectFilename", K::fckButton, "", FormBox(479, 13, 86, 26));
    c.SelectFilename->OnClick = [this] { btnSelectFilenameClick(); };
    c.Save = &Add("btnSave", K::fckButton, "", FormBox(686, 13, 77, 26));
    // Stays off until SetBaseFilename receives a name that is not empty.
    c.Save->Enabled = false;
    c.Save->Glyph = TFormGlyph::fgSave;
    c.Save->OnClick = [this] { PrintPreview("btnSave"); };
    c.Cancel = &Add("btnCancel", K::fckButton, "", FormBox(769, 13, 77, 26));
    c.Cancel->Glyph = TFormGlyph::fgCancel;
    c.Cancel->OnClick = [this] { btnCancelClick(); };

    // The heading's text also enables its companions.
    std::vector<TRSFormItem> items = SheetItems();
    // The handler has to be put into the item before the list is moved into BuildPage.
    for (TRSFormItem& i : items)
        if (i.Name == "edtHeading")
            i.OnChange = [this] { edtHeadingChange(); };
    TRSFormPage& page = BuildPage(std::move(items));
    c.SizeLabel = page.Find("lblSize");
    c.Width = &page.ControlOf("ContactSheetWidth");
    c.Height = &page.ControlOf("ContactSheetHeight");
    c.Margins = &page.ControlOf("ContactSheetMargins");
    c.Spacing = &page.ControlOf("ContactSheetSpacing");
    c.ThumbnailStyle = &page.ControlOf("ThumbnailStyle");
    c.Columns = &page.ControlOf("ThumbnailColumns");
    c.Rows = &page.ControlOf("ThumbnailRows");
    c.HeadingText = page.Find("edtHeading");
    c.HeadingAppend = page.Find("chkHeadingAppend");
    // Not a field of the record, so this start value holds each time the dialog is made.
    c.HeadingAppend->Checked = true;
    c.HeadingSizeLabel = page.Find("lblHeadingSize");
    c.HeadingSize = &page.ControlOf("HeadingSize");
    c.HeadingColorLabel = &page.LabelOf("HeadingColor");
    fBGColor = page.ColorButton("btnBGColor");
    fHeadingColor = page.ColorButton("btnHeadingColor");
    fHeadingColor->SetSelectedColor(clBlack);

    AddListAndPreview(134);
    UpdateLanguage();
    edtHeadingChange();
    // edtHeadingChange has just asked for a delayed preview. The timer is stopped again, since
    // there are no images to draw before FormActivate.
    fTimer->SetEnabled(false);
}

void TfrsPrnForm4::UpdateLanguage() {
    const bool english = GetGlobalSettings()->MsgLanguage() == TMsgLanguage::msEnglish;
    const TControls& c = *fC;
    // The page translates its own items first; the captions below are those put together from
    // several words or worded differently in English.
    Page().UpdateLanguage();
    fHost.Caption = fDialogCaption.empty() ? GetMsgWord(W::RSMsg_SaveContactSheets) : fDialogCaption;
    c.BaseFilenameLabel->Caption = GetMsgWord(W::RSMSG_BaseFilename) + ":";
    c.SelectFilename->Caption = GetMsgWord(W::RSMsg_Specify) + "...";
    c.Save->Caption = GetMsgWord(W::RSMSG_SAVE);
    c.Cancel->Caption = GetMsgWord(W::RSMSG_CANCEL);
    c.Size->Caption = " " + GetMsgWord(W::RSMSG_SIZE) + " (" + GetMsgWord(W::RSMSG_PIXELS) + ") ";
    c.SizeLabel->Caption = english ? "Image Size:" : GetMsgWord(W::RSMSG_SIZE) + ":";
    c.Style->Caption = " " + GetMsgWord(W::RSMSG_STYLE) + " ";
    const std::string border = GetMsgWord(W::RSMsg_Border);
    // The order is part of the meaning: PrintPreview tests index 1 for the soft shadow, 2 for the
    // image border and 3 for the outer border.
    c.ThumbnailStyle->Items = {GetMsgWord(W::RSMsg_Flat), GetMsgWord(W::RSMsg_SoftShadow),
                               english ? "Image Border" : border + " 1",
                               english ? "Outer Border" : border + " 2"};
    c.Heading->Caption = " " + GetMsgWord(W::RSMsg_Heading) + " ";
    c.HeadingSizeLabel->Caption = english ? "Heading Size:" : GetMsgWord(W::RSMSG_SIZE) + ":";
    // Index 0 prints all images; PrintPreview takes any other index as the selected ones.
    fSelector->Items = {GetMsgWord(W::RSMSG_PRINTALL), GetMsgWord(W::RSMSG_PRINTSELECTED)};
    fHost.SyncAll();
}

void TfrsPrnForm4::LoadParameters() {
    const TIOPrintPreviewParams& p = *fPrintPreviewParams;
    fView->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    LoadPages();
    // A stored size is used only if it was not a maximized one, is at least 300 by 200 and the
    // window is not on screen yet. A stored 250 by 400 is ignored and the built size stays.
    if (!p.DlgMaximized && p.DlgWidth >= 300 && p.DlgHeight >= 200 && !fHost.Showing()) {
        fHost.ClientWidth = p.DlgWidth;
        fHost.ClientHeight = p.DlgHeight;
    }
    fHost.SyncAll();
}

void TfrsPrnForm4::SaveParameters() {
    StorePages();
}

void TfrsPrnForm4::FormActivate() {
    // Loading and copying happen on the first activation only; later ones would overwrite what the
    // user has set.
    if (fHaveActivated)
        return;
    fHaveActivated = true;
    // While set, PrintPreview returns at once, so the controls changing during the load draw
    // nothing. It must be cleared before the call at the end.
    fActivating = true;
    fList->LockUpdate();
    fOriginalDlgWidth = fClientW = fHost.ClientWidth;
    fOriginalDlgHeight = fClientH = fHost.ClientHeight;
    try {
        LoadParameters();
        if (mio)
            CopySourceImages(fPrintPreviewParams->ThumbnailShowText, true);
    } catch (...) {
        // Undoes the flag and the list's lock before passing the error on, as the normal path
        // below does.
        fActivating = false;
        fList->UnlockUpdate();
        throw;
    }
    fActivating = false;
    fList->UnlockUpdate();
    PrintPreview("");
}

void TfrsPrnForm4::edtHeadingChange() {
    const TControls& c = *fC;
    const bool on = !c.HeadingText->Text.empty();
    // Without a heading its size, colour and page number have no effect, so they are greyed. The
    // colour button is not a TFormControl and is switched separately below.
    for (TFormControl* n : {c.HeadingAppend, c.HeadingSizeLabel, c.HeadingSize, c.HeadingColorLabel}) {
        n->Enabled = on;
        fHost.Sync(*n);
    }
    fHeadingColor->SetEnabled(on);
    DelayedPrintPreview();
}

void TfrsPrnForm4::SetHeading(const std::string& Text) {
    fC->HeadingText->Text = Text;
    fHost.Sync(*fC->HeadingText);
    // Called directly, so that the companions follow a text set by code as they follow a typed
    // one.
    edtHeadingChange();
}

void TfrsPrnForm4::PrintPreview(const std::string& Sender) {
    // These conditions hold for saving too: without a component, without images or in a client
    // area under 100 in either direction, nothing is drawn or written.
    if (fActivating || !mio || fList->ImageCount() == 0 || fClientW < 100 || fClientH < 100)
        return;
    // This call does the work a pending delayed redraw was waiting to do.
    fTimer->SetEnabled(false);
    const TControls& c = *fC;
    const int32_t s = c.ThumbnailStyle->ItemIndex;
    const bool showText = fSourceHasText && fPrintPreviewParams->ThumbnailShowText;
    std::string heading = c.HeadingText->Text;
    // The marker is added only to a heading that has text: "Trip" becomes "Trip ###", while an
    // empty heading stays empty.
    if (!heading.empty() && c.HeadingAppend->Checked)
        heading += " ###";
    const bool selected = fSelector->ItemIndex != 0;
    const int32_t w = c.Width->Position, h = c.Height->Position, cols = c.Columns->Position,
                  rows = c.Rows->Position;
    const int32_t spacing = c.Spacing->Position, margins = c.Margins->Position,
                  headingSize = c.HeadingSize->Position;
    const TColor bg = fBGColor->SelectedColor(), hc = fHeadingColor->SelectedColor();
    const TScreenCursorScope busy(crHourGlass);

    if (Sender == "btnSave") {
        const std::string base = c.BaseFilename->Caption;
        if (base.empty())
            return;
        TRSCustomMView* src = SourceView();
        // Remembered because saving selected images switches multi-selection on in the source
        // view, so that it can take over the list's selection; the old setting is put back after
        // the call.
        const bool multi = src && src->EnableMultiSelect();
        if (selected && src) {
            src->SetEnableMultiSelect(true);
            CopyMViewSelection(*fList, *src);
        }
        try {
            // The arguments match those of PrintImagesToBitmap below and must be changed together
            // with them. Spacing and margins are passed twice because the form has one value for
            // each pair; -1 stands where the preview passes its sheet index.
            mio->PrintImagesToFile(base, GetGlobalSettings()->IOParamDefaults()->JPEG_Quality(), w, h, cols,
                                   rows, spacing, spacing, selected, margins, margins, s == 3, showText,
                                   s == 1, bg, kSheetBorder, heading, headingSize, hc, -1, s == 2);
            // After an abort this stays false, and the dialog remains open for another try.
            fSaved = !mio->Aborting();
        } catch (const ERSException& e) {
            // The sheets written so far stay; the user is told and may choose another name.
            MessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        }
        if (src)
            src->SetEnableMultiSelect(multi);
        if (fSaved && fHost.Showing())
            fHost.Close(TModalResult::mrOk);
        return;
    }

    const int32_t n = selected ? fList->MultiSelectedImagesCount() : fList->ImageCount();
    const int32_t per = cols * rows;
    // Rounds up: 25 images on sheets of 4 by 5 give 25 / 20 = 1 and a remainder, so 2 sheets.
    fPageCount = n / per + (n % per ? 1 : 0);
    // Fewer images or larger grids can leave the index past the end: index 5 with 2 sheets becomes
    // 1.
    fThumbnailPageIndex = std::min(std::max(fThumbnailPageIndex, 0), fPageCount - 1);
    ShowPageButtons(fThumbnailPageIndex, fPageCount);
    fHost.Caption =
        (fDialogCaption.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets) : fDialogCaption) +
        " (" +
        Format(GetMsgWord(TMsgLanguageWords::RSMSG_Page_X_of_X), {fThumbnailPageIndex + 1, fPageCount}) + ")";
    fHost.SyncCaption();
    TRastrumMIO& lm = fList->MIO();
    // The list has a component of its own; it borrows the caller's page event so that the preview
    // raises it as well.
    lm.OnPrintPage = mio->OnPrintPage;
    lm.PrintImagesToBitmap(fView->RSBitmap(), w, h, cols, rows, spacing, spacing, selected, margins, margins,
                           s == 3, showText, s == 1, bg, kSheetBorder, heading, headingSize, hc,
                           fThumbnailPageIndex, s == 2);
    ShowPreviewPage();
}

void TfrsPrnForm4::SetBaseFilename(const std::string& FileName) {
    fC->BaseFilename->Caption = FileName;
    fC->Save->Enabled = !FileName.empty();
    fHost.Sync(*fC->BaseFilename);
    fHost.Sync(*fC->Save);
}

void TfrsPrnForm4::btnSelectFilenameClick() {
    TSaveRastrumDialog d;
    d.SetFileName(fC->BaseFilename->Caption);
    d.Title = GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets);
    // Cancelling, or an empty answer, keeps the name chosen before.
    if (d.Execute() && !d.FileName().empty())
        SetBaseFilename(d.FileName());
}

void TfrsPrnForm4::RastrumMView1ImageSelect() {
    // With all images printed, a change of selection does not alter the sheets, so no redraw is
    // asked for.
    if (fSelector->ItemIndex == 1)
        DelayedPrintPreview();
}

bool TRastrumMIO::DoSavePreviewDialog(const std::string& Caption, const std::string& Heading) {
    TfrsPrnForm4 f;
    f.mio = this;
    f.fPrintPreviewParams = fPrintPreviewParams.get();
    f.UpdateLanguage();
    f.SetDialogCaption(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets) : Caption);
    f.Announce(TRSDlgType::rsfMultiSavePreview);
    f.SetHeading(Heading);
    // Needs both: the form closed with OK and the files written without an abort.
    return f.ShowModal() == TModalResult::mrOk && f.Saved();
}

} // namespace rs
