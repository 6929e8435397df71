#include "rsprnform4.h"

#include <algorithm>

#include "dialogs.h"
#include "forms.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rscolorbutton.h"
#include "rsmio.h"
#include "rsmsgwords.h"
#include "rsmview.h"
#include "rsopensavedlg.h"
#include "rsprintparams.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

constexpr TColor kSheetBorder = 0x808080;

} // namespace

TfrsPrnForm4::TfrsPrnForm4()
    : TRSMPrnForm(GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets)),
      fBGColor(std::make_unique<TRSColorButton>()), fHeadingColor(std::make_unique<TRSColorButton>()) {
    fList->OnImageSelect = [this](TObject*, int32_t) { RastrumMView1ImageSelect(); };
    Build();
}

TfrsPrnForm4::~TfrsPrnForm4() = default;

TFormControl& TfrsPrnForm4::AddSpin(const std::string& Name, const std::string& Parent, TRect Bounds,
                                    int32_t Min, int32_t Max, int32_t Step, int32_t Value) {
    TFormControl& c = Add(Name, TFormControlKind::fckSpinEdit, Parent, Bounds);
    c.Min = Min;
    c.Max = Max;
    c.LineSize = Step;
    c.Position = Value;
    c.Text = std::to_string(Value);
    c.OnChange = [this] { DelayedPrintPreview(); };
    return c;
}

void TfrsPrnForm4::Build() {
    using K = TFormControlKind;
    Add("grpSize", K::fckGroupBox, "", FormBox(11, 45, 263, 80));
    Add("grpStyle", K::fckGroupBox, "", FormBox(284, 45, 281, 79));
    Add("grpHeading", K::fckGroupBox, "", FormBox(575, 45, 270, 79));
    Add("lblBaseFilename", K::fckLabel, "", FormBox(11, 18, 100, 17));
    Add("edtBaseFilename", K::fckLabel, "", FormBox(115, 15, 352, 22));
    Add("btnSelectFilename", K::fckButton, "", FormBox(479, 13, 86, 26)).OnClick = [this] {
        btnSelectFilenameClick();
    };
    TFormControl& save = Add("btnSave", K::fckButton, "", FormBox(686, 13, 77, 26));
    save.Enabled = false;
    save.Glyph = TFormGlyph::fgSave;
    save.OnClick = [this] { PrintPreview("btnSave"); };
    TFormControl& cancel = Add("btnCancel", K::fckButton, "", FormBox(769, 13, 77, 26));
    cancel.Glyph = TFormGlyph::fgCancel;
    cancel.OnClick = [this] { btnCancelClick(); };

    Add("lblSize", K::fckLabel, "grpSize", FormBox(8, 22, 60, 17));
    AddSpin("updWidth", "grpSize", FormBox(70, 18, 80, 22), 100, 10000, 100, 800);
    Add("lblX", K::fckLabel, "grpSize", FormBox(152, 22, 12, 17), " x ");
    AddSpin("updHeight", "grpSize", FormBox(166, 18, 80, 22), 100, 10000, 100, 1200);
    Add("lblMargins", K::fckLabel, "grpSize", FormBox(8, 50, 60, 17));
    AddSpin("updMargins", "grpSize", FormBox(70, 46, 55, 22), 0, 100, 1, 12);
    Add("lblSpacing", K::fckLabel, "grpSize", FormBox(130, 50, 55, 17));
    AddSpin("updSpacing", "grpSize", FormBox(190, 46, 55, 22), 0, 100, 1, 6);

    // The colour buttons' controls belong to the buttons.
    const auto colorButton = [this](TRSColorButton& Button, const char* Name, const char* Parent,
                                    TRect Bounds) {
        TFormControl& c = Button.Control();
        c.Name = Name;
        c.Parent = Parent;
        c.Bounds = Bounds;
        fHost.Controls.push_back(&c);
        Button.OnChange = [this](TObject*) { DelayedPrintPreview(); };
    };
    Add("lblBGColor", K::fckLabel, "grpStyle", FormBox(8, 22, 40, 17));
    colorButton(*fBGColor, "btnBGColor", "grpStyle", FormBox(50, 18, 40, 22));
    Add("lblThumbnailStyle", K::fckLabel, "grpStyle", FormBox(100, 22, 40, 17));
    TFormControl& style = Add("cmbThumbnailStyle", K::fckComboBox, "grpStyle", FormBox(142, 18, 130, 22));
    style.ItemIndex = 0;
    style.OnChange = [this] { DelayedPrintPreview(); };
    Add("lblColumns", K::fckLabel, "grpStyle", FormBox(8, 50, 55, 17));
    AddSpin("updColumns", "grpStyle", FormBox(65, 46, 60, 22), 1, 100, 1, 4);
    Add("lblRows", K::fckLabel, "grpStyle", FormBox(140, 50, 40, 17));
    AddSpin("updRows", "grpStyle", FormBox(182, 46, 60, 22), 1, 100, 1, 6);

    TFormControl& heading = Add("edtHeading", K::fckEdit, "grpHeading", FormBox(8, 18, 254, 22));
    heading.OnChange = [this] { edtHeadingChange(); };
    TFormControl& append = Add("chkHeadingAppend", K::fckCheckBox, "grpHeading", FormBox(6, 48, 128, 20));
    append.Checked = true;
    append.OnChange = [this] { DelayedPrintPreview(); };
    Add("lblHeadingSize", K::fckLabel, "grpHeading", FormBox(136, 50, 28, 17));
    AddSpin("updHeadingSize", "grpHeading", FormBox(164, 46, 40, 22), 1, 72, 1, 5);
    Add("lblHeadingColor", K::fckLabel, "grpHeading", FormBox(207, 50, 34, 17));
    fHeadingColor->SetSelectedColor(clBlack);
    colorButton(*fHeadingColor, "btnHeadingColor", "grpHeading", FormBox(242, 46, 22, 22));

    AddListAndPreview(134);
    UpdateLanguage();
    edtHeadingChange();
    fTimer->SetEnabled(false);
}

void TfrsPrnForm4::UpdateLanguage() {
    using W = TMsgLanguageWords;
    const bool english = GetGlobalSettings()->MsgLanguage() == TMsgLanguage::msEnglish;
    fHost.Caption = fDialogCaption.empty() ? GetMsgWord(W::RSMsg_SaveContactSheets) : fDialogCaption;
    Control("lblBaseFilename").Caption = GetMsgWord(W::RSMSG_BaseFilename) + ":";
    Control("btnSelectFilename").Caption = GetMsgWord(W::RSMsg_Specify) + "...";
    Control("btnSave").Caption = GetMsgWord(W::RSMSG_SAVE);
    Control("btnCancel").Caption = GetMsgWord(W::RSMSG_CANCEL);
    Control("grpSize").Caption = " " + GetMsgWord(W::RSMSG_SIZE) + " (" + GetMsgWord(W::RSMSG_PIXELS) + ") ";
    Control("lblSize").Caption = english ? "Image Size:" : GetMsgWord(W::RSMSG_SIZE) + ":";
    Control("updWidth").Hint = GetMsgWord(W::RSMSG_WIDTH);
    Control("updHeight").Hint = GetMsgWord(W::RSMSG_HEIGHT);
    Control("lblMargins").Caption = GetMsgWord(W::RSMSG_MARGINS) + ":";
    Control("lblSpacing").Caption = GetMsgWord(W::RSMSG_SPACING) + ":";
    Control("grpStyle").Caption = " " + GetMsgWord(W::RSMSG_STYLE) + " ";
    Control("lblThumbnailStyle").Caption = GetMsgWord(W::RSMSG_STYLE) + ":";
    const std::string border = GetMsgWord(W::RSMsg_Border);
    Control("cmbThumbnailStyle").Items = {GetMsgWord(W::RSMsg_Flat), GetMsgWord(W::RSMsg_SoftShadow),
                                          english ? "Image Border" : border + " 1",
                                          english ? "Outer Border" : border + " 2"};
    Control("lblBGColor").Caption = GetMsgWord(W::RSMSG_COLOR) + ":";
    Control("btnBGColor").Hint = GetMsgWord(W::RSMSG_BACKGROUND);
    Control("lblColumns").Caption = GetMsgWord(W::RSMSG_COLUMNS) + ":";
    Control("lblRows").Caption = GetMsgWord(W::RSMSG_ROWS) + ":";
    Control("grpHeading").Caption = " " + GetMsgWord(W::RSMsg_Heading) + " ";
    Control("edtHeading").Hint = GetMsgWord(W::RSMsg_Heading);
    Control("chkHeadingAppend").Caption = GetMsgWord(W::RSMsg_AddPageNumber);
    Control("lblHeadingSize").Caption = english ? "Heading Size:" : GetMsgWord(W::RSMSG_SIZE) + ":";
    Control("updHeadingSize").Hint = GetMsgWord(W::RSMsg_SpecifyTheFontSize);
    Control("lblHeadingColor").Caption = GetMsgWord(W::RSMSG_COLOR) + ":";
    Control("btnHeadingColor").Hint = GetMsgWord(W::RSMsg_FontColor);
    Control("cmbPrintSelector").Items = {GetMsgWord(W::RSMSG_PRINTALL), GetMsgWord(W::RSMSG_PRINTSELECTED)};
    fHost.SyncAll();
}

void TfrsPrnForm4::LoadParameters() {
    const TIOPrintPreviewParams& p = *fPrintPreviewParams;
    fView->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    Control("cmbPrintSelector").ItemIndex = p.PrintSelected ? 1 : 0;
    Control("cmbThumbnailStyle").ItemIndex = static_cast<int32_t>(p.ThumbnailStyle);
    const auto set = [this](const char* Name, int32_t V) {
        TFormControl& c = Control(Name);
        c.Position = std::clamp(V, c.Min, c.Max);
        c.Text = std::to_string(c.Position);
    };
    set("updColumns", p.ThumbnailColumns);
    set("updRows", p.ThumbnailRows);
    set("updWidth", p.ContactSheetWidth);
    set("updHeight", p.ContactSheetHeight);
    set("updMargins", p.ContactSheetMargins);
    set("updSpacing", p.ContactSheetSpacing);
    set("updHeadingSize", p.HeadingSize);
    fHeadingColor->SetSelectedColor(p.HeadingColor);
    if (!p.DlgMaximized && p.DlgWidth >= 300 && p.DlgHeight >= 200 && !fHost.Showing()) {
        fHost.ClientWidth = p.DlgWidth;
        fHost.ClientHeight = p.DlgHeight;
    }
    fHost.SyncAll();
}

void TfrsPrnForm4::SaveParameters() {
    TIOPrintPreviewParams& p = *fPrintPreviewParams;
    p.PrintSelected = Control("cmbPrintSelector").ItemIndex == 1;
    p.ThumbnailColumns = Spin("updColumns");
    p.ThumbnailRows = Spin("updRows");
    p.ThumbnailStyle = static_cast<TIOPrintPreviewThumbnailStyle>(
        std::clamp(Control("cmbThumbnailStyle").ItemIndex, 0, kPrintThumbnailStyleCount - 1));
    p.ContactSheetWidth = Spin("updWidth");
    p.ContactSheetHeight = Spin("updHeight");
    p.ContactSheetMargins = Spin("updMargins");
    p.ContactSheetSpacing = Spin("updSpacing");
    p.HeadingSize = Spin("updHeadingSize");
    p.HeadingColor = fHeadingColor->SelectedColor();
}

void TfrsPrnForm4::FormActivate() {
    if (fHaveActivated)
        return;
    fHaveActivated = true;
    fActivating = true;
    fList->LockUpdate();
    fOriginalDlgWidth = fClientW = fHost.ClientWidth;
    fOriginalDlgHeight = fClientH = fHost.ClientHeight;
    try {
        LoadParameters();
        if (mio)
            CopySourceImages(fPrintPreviewParams->ThumbnailShowText, true);
    } catch (...) {
        fActivating = false;
        fList->UnlockUpdate();
        throw;
    }
    fActivating = false;
    fList->UnlockUpdate();
    PrintPreview("");
}

void TfrsPrnForm4::edtHeadingChange() {
    const bool on = !Control("edtHeading").Text.empty();
    for (const char* n : {"chkHeadingAppend", "lblHeadingSize", "updHeadingSize", "lblHeadingColor"}) {
        Control(n).Enabled = on;
        fHost.Sync(Control(n));
    }
    fHeadingColor->SetEnabled(on);
    DelayedPrintPreview();
}

void TfrsPrnForm4::PrintPreview(const std::string& Sender) {
    if (fActivating || !mio || fList->ImageCount() == 0 || fClientW < 100 || fClientH < 100)
        return;
    fTimer->SetEnabled(false);
    const int32_t s = Control("cmbThumbnailStyle").ItemIndex;
    const bool showText = fSourceHasText && fPrintPreviewParams->ThumbnailShowText;
    std::string heading = Control("edtHeading").Text;
    if (!heading.empty() && Control("chkHeadingAppend").Checked)
        heading += " ###";
    const bool selected = Control("cmbPrintSelector").ItemIndex != 0;
    const int32_t w = Spin("updWidth"), h = Spin("updHeight"), cols = Spin("updColumns"),
                  rows = Spin("updRows");
    const int32_t spacing = Spin("updSpacing"), margins = Spin("updMargins"),
                  headingSize = Spin("updHeadingSize");
    const TColor bg = fBGColor->SelectedColor(), hc = fHeadingColor->SelectedColor();
    const TScreenCursorScope busy(crHourGlass);

    if (Sender == "btnSave") {
        const std::string base = Control("edtBaseFilename").Caption;
        if (base.empty())
            return;
        TRSCustomMView* src = SourceView();
        const bool multi = src && src->EnableMultiSelect();
        if (selected && src) {
            src->SetEnableMultiSelect(true);
            CopyMViewSelection(*fList, *src);
        }
        try {
            mio->PrintImagesToFile(base, GetGlobalSettings()->IOParamDefaults()->JPEG_Quality(), w, h, cols,
                                   rows, spacing, spacing, selected, margins, margins, s == 3, showText,
                                   s == 1, bg, kSheetBorder, heading, headingSize, hc, -1, s == 2);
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
    fPageCount = n / per + (n % per ? 1 : 0);
    fThumbnailPageIndex = std::min(std::max(fThumbnailPageIndex, 0), fPageCount - 1);
    ShowPageButtons(fThumbnailPageIndex, fPageCount);
    fHost.Caption =
        (fDialogCaption.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets) : fDialogCaption) +
        " (" +
        Format(GetMsgWord(TMsgLanguageWords::RSMSG_Page_X_of_X), {fThumbnailPageIndex + 1, fPageCount}) + ")";
    TRastrumMIO& lm = fList->MIO();
    lm.OnPrintPage = mio->OnPrintPage;
    lm.PrintImagesToBitmap(fView->RSBitmap(), w, h, cols, rows, spacing, spacing, selected, margins, margins,
                           s == 3, showText, s == 1, bg, kSheetBorder, heading, headingSize, hc,
                           fThumbnailPageIndex, s == 2);
    ShowPreviewPage();
}

void TfrsPrnForm4::SetBaseFilename(const std::string& FileName) {
    Control("edtBaseFilename").Caption = FileName;
    Control("btnSave").Enabled = !FileName.empty();
    fHost.Sync(Control("edtBaseFilename"));
    fHost.Sync(Control("btnSave"));
}

void TfrsPrnForm4::btnSelectFilenameClick() {
    TSaveRastrumDialog d;
    d.SetFileName(Control("edtBaseFilename").Caption);
    d.Title = GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets);
    if (d.Execute() && !d.FileName().empty())
        SetBaseFilename(d.FileName());
}

void TfrsPrnForm4::RastrumMView1ImageSelect() {
    if (Control("cmbPrintSelector").ItemIndex == 1)
        DelayedPrintPreview();
}

bool TRastrumMIO::DoSavePreviewDialog(const std::string& Caption, const std::string& Heading) {
    TfrsPrnForm4 f;
    f.mio = this;
    f.fPrintPreviewParams = fPrintPreviewParams.get();
    f.UpdateLanguage();
    f.SetDialogCaption(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets) : Caption);
    f.Announce(TRSDlgType::rsfMultiSavePreview);
    f.Control("edtHeading").Text = Heading;
    f.edtHeadingChange();
    return f.ShowModal() == TModalResult::mrOk && f.Saved();
}

} // namespace rs
