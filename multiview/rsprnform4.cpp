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

TRect B(int32_t L, int32_t T, int32_t W, int32_t H) {
    return TRect{L, T, L + W, T + H};
}

constexpr TColor kSheetBorder = 0x808080;

} // namespace

void CopyMViewSelection(TRSCustomMView& From, TRSCustomMView& To) {
    To.Deselect();
    const bool was = To.MultiSelecting();
    To.SetMultiSelecting(true);
    for (int32_t i : From.MultiSelectedImagesList())
        if (i >= 0 && i < To.ImageCount())
            To.AddToSelection(i);
    To.SetMultiSelecting(was);
}

void CopySourceImages(TRastrumMIO& MIO, TRastrumMView& List, bool ShowText, bool FileNames, bool& HasText) {
    HasText = false;
    IRSMIOTarget* T = MIO.AttachedTarget();
    TRSCustomMultiBitmap* C = MIO.RSMBitmap();
    IRSMIOPrintView* v = T ? T->TargetView() : nullptr;
    if (v && v->SourceView()) {
        List.TopTextFont().Assign(v->PrintTextFont(0));
        List.BottomTextFont().Assign(v->PrintTextFont(1));
        List.InfoTextFont().Assign(v->PrintTextFont(2));
    }
    const auto text = [&](int32_t i, int32_t Line) {
        if (v)
            return v->PrintText(i, Line);
        return Line == 0   ? C->GetImageTopText(i)
               : Line == 1 ? C->GetImageBottomText(i)
                           : C->GetImageInfoText(i);
    };
    for (int32_t i = 0; C && i < C->Count(); ++i) {
        TRSBitmap* b = T ? T->GetTargetBitmap(i, false) : C->GetTRSBitmap(i);
        const int32_t e = List.AppendImage(b);
        if (T)
            T->ReleaseTargetBitmap(i, false);
        else
            C->ReleaseBitmap(i, false);
        List.SetImageBottomText(e, text(i, 1));
        if (FileNames)
            List.SetImageFileName(e, C->GetImageFileName(i));
        if (ShowText) {
            List.SetImageTopText(e, text(i, 0));
            List.SetImageInfoText(e, text(i, 2));
        }
        if (!List.GetImageTopText(e).empty() || !List.GetImageBottomText(e).empty() ||
            !List.GetImageInfoText(e).empty())
            HasText = true;
        else
            List.SetImageTopText(e, "Image " + std::to_string(i + 1));
    }
    if (List.ImageCount() > 0)
        List.SelectImage(0);
    if (v && v->SourceView() && v->PrintSelectedCount() > 0)
        CopyMViewSelection(*v->SourceView(), List);
}

TfrsPrnForm4::TfrsPrnForm4()
    : fFont(std::make_unique<TFont>()), fList(TRastrumMView::Create()), fView(TRastrumView::Create()),
      fTimer(std::make_unique<TTimer>()), fBGColor(std::make_unique<TRSColorButton>()),
      fHeadingColor(std::make_unique<TRSColorButton>()) {
    fHost.Caption = GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets);
    fHost.Font = fFont.get();
    fHost.ClientWidth = 856;
    fHost.ClientHeight = 581;
    fFont->Assign(GetDialogFont(nullptr));
    fTimer->SetEnabled(false);
    fTimer->SetInterval(750);
    fTimer->OnTimer = [this](TObject*) { PrintPreview("tmrUpdatePreview"); };
    // The list: thumbnails stored small, several selectable, no texts of its own.
    fList->SetThumbnailSize(150, 150);
    fList->SetStoreType(TRSStoreType::rstThumb);
    fList->SetEnableMultiSelect(true);
    fList->SetDefaultTopText(TRSRastrumMViewDefaultText::rsdtCustom);
    fList->SetDefaultBottomText(TRSRastrumMViewDefaultText::rsdtCustom);
    fList->SetDefaultInfoText(TRSRastrumMViewDefaultText::rsdtCustom);
    fList->OnImageSelect = [this](TObject*, int32_t) { RastrumMView1ImageSelect(); };
    fView->SetBackground(clBtnFace);
    fView->SetBackgroundStyle(GetGlobalSettings()->PreviewImageBackgroundStyle());
    fView->SetMouseInteract(TRSMouseInteract{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    fView->SetCenter(true);
    fView->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    Build();
    fHost.OnShow = [this] { FormActivate(); };
    fHost.OnResize = [this](int32_t W, int32_t H, bool) { FormResize(W, H); };
}

TfrsPrnForm4::~TfrsPrnForm4() = default;

TFormControl& TfrsPrnForm4::Add(const std::string& Name, TFormControlKind Kind, const std::string& Parent,
                                TRect Bounds, const std::string& Caption) {
    return AddFormControl(fHost, fControls, Name, Kind, Parent, Bounds, Caption);
}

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

TFormControl& TfrsPrnForm4::Control(const std::string& Name) {
    for (TFormControl* c : fHost.Controls)
        if (c->Name == Name)
            return *c;
    throw ERSException("No control named " + Name);
}

void TfrsPrnForm4::Build() {
    using K = TFormControlKind;
    Add("grpSize", K::fckGroupBox, "", B(11, 45, 263, 80));
    Add("grpStyle", K::fckGroupBox, "", B(284, 45, 281, 79));
    Add("grpHeading", K::fckGroupBox, "", B(575, 45, 270, 79));
    Add("lblBaseFilename", K::fckLabel, "", B(11, 18, 100, 17));
    Add("edtBaseFilename", K::fckLabel, "", B(115, 15, 352, 22));
    Add("btnSelectFilename", K::fckButton, "", B(479, 13, 86, 26)).OnClick = [this] {
        btnSelectFilenameClick();
    };
    TFormControl& save = Add("btnSave", K::fckButton, "", B(686, 13, 77, 26));
    save.Enabled = false;
    save.Glyph = TFormGlyph::fgSave;
    save.OnClick = [this] { PrintPreview("btnSave"); };
    TFormControl& cancel = Add("btnCancel", K::fckButton, "", B(769, 13, 77, 26));
    cancel.Glyph = TFormGlyph::fgCancel;
    cancel.OnClick = [this] { btnCancelClick(); };

    Add("lblSize", K::fckLabel, "grpSize", B(8, 22, 60, 17));
    AddSpin("updWidth", "grpSize", B(70, 18, 80, 22), 100, 10000, 100, 800);
    Add("lblX", K::fckLabel, "grpSize", B(152, 22, 12, 17), " x ");
    AddSpin("updHeight", "grpSize", B(166, 18, 80, 22), 100, 10000, 100, 1200);
    Add("lblMargins", K::fckLabel, "grpSize", B(8, 50, 60, 17));
    AddSpin("updMargins", "grpSize", B(70, 46, 55, 22), 0, 100, 1, 12);
    Add("lblSpacing", K::fckLabel, "grpSize", B(130, 50, 55, 17));
    AddSpin("updSpacing", "grpSize", B(190, 46, 55, 22), 0, 100, 1, 6);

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
    Add("lblBGColor", K::fckLabel, "grpStyle", B(8, 22, 40, 17));
    colorButton(*fBGColor, "btnBGColor", "grpStyle", B(50, 18, 40, 22));
    Add("lblThumbnailStyle", K::fckLabel, "grpStyle", B(100, 22, 40, 17));
    TFormControl& style = Add("cmbThumbnailStyle", K::fckComboBox, "grpStyle", B(142, 18, 130, 22));
    style.ItemIndex = 0;
    style.OnChange = [this] { DelayedPrintPreview(); };
    Add("lblColumns", K::fckLabel, "grpStyle", B(8, 50, 55, 17));
    AddSpin("updColumns", "grpStyle", B(65, 46, 60, 22), 1, 100, 1, 4);
    Add("lblRows", K::fckLabel, "grpStyle", B(140, 50, 40, 17));
    AddSpin("updRows", "grpStyle", B(182, 46, 60, 22), 1, 100, 1, 6);

    TFormControl& heading = Add("edtHeading", K::fckEdit, "grpHeading", B(8, 18, 254, 22));
    heading.OnChange = [this] { edtHeadingChange(); };
    TFormControl& append = Add("chkHeadingAppend", K::fckCheckBox, "grpHeading", B(8, 48, 100, 20));
    append.Checked = true;
    append.OnChange = [this] { DelayedPrintPreview(); };
    Add("lblHeadingSize", K::fckLabel, "grpHeading", B(110, 50, 40, 17));
    AddSpin("updHeadingSize", "grpHeading", B(150, 46, 48, 22), 1, 72, 1, 5);
    Add("lblHeadingColor", K::fckLabel, "grpHeading", B(204, 50, 30, 17));
    fHeadingColor->SetSelectedColor(clBlack);
    colorButton(*fHeadingColor, "btnHeadingColor", "grpHeading", B(234, 46, 28, 22));

    TFormControl& selector = Add("cmbPrintSelector", K::fckComboBox, "", B(0, 134, 185, 22));
    selector.ItemIndex = 0;
    selector.OnChange = [this] { DelayedPrintPreview(); };
    TFormControl& list = Add("RastrumMView1", K::fckWinControl, "", B(0, 158, 185, 423));
    list.WinControl = fList.get();
    TFormControl& prev = Add("rsnPreview", K::fckWinControl, "", B(189, 134, 667, 447));
    prev.WinControl = fView.get();
    TFormControl& back = Add("btnPrevPage", K::fckButton, "", B(197, 549, 24, 22), "<");
    back.OnClick = [this] { rsnPreviewButtonClick(false); };
    TFormControl& next = Add("btnNextPage", K::fckButton, "", B(824, 549, 24, 22), ">");
    next.OnClick = [this] { rsnPreviewButtonClick(true); };
    back.Visible = next.Visible = false;
    UpdateLanguage();
    edtHeadingChange();
    fTimer->SetEnabled(false);
}

void TfrsPrnForm4::SetDialogCaption(const std::string& Value) {
    fDialogCaption = Value;
    fHost.Caption = Value;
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
            CopySourceImages(*mio, *fList, fPrintPreviewParams->ThumbnailShowText, true, fSourceHasText);
    } catch (...) {
        fActivating = false;
        fList->UnlockUpdate();
        throw;
    }
    fActivating = false;
    fList->UnlockUpdate();
    PrintPreview("");
}

void TfrsPrnForm4::FormResize(int32_t W, int32_t H) {
    fClientW = W;
    fClientH = H;
    Control("rsnPreview").Bounds = TRect{189, 134, std::max(190, W), std::max(135, H)};
    Control("RastrumMView1").Bounds = TRect{0, 158, 185, std::max(159, H)};
    Control("btnPrevPage").Bounds = B(197, H - 32, 24, 22);
    Control("btnNextPage").Bounds = B(W - 32, H - 32, 24, 22);
    if (fHaveActivated)
        DelayedPrintPreview();
}

void TfrsPrnForm4::DelayedPrintPreview() {
    fTimer->SetEnabled(false);
    fTimer->SetEnabled(true);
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
        IRSMIOTarget* T = mio->AttachedTarget();
        IRSMIOPrintView* v = T ? T->TargetView() : nullptr;
        TRSCustomMView* src = v ? v->SourceView() : nullptr;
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
    Control("btnPrevPage").Visible = fThumbnailPageIndex > 0;
    Control("btnNextPage").Visible = fThumbnailPageIndex < fPageCount - 1;
    fHost.Sync(Control("btnPrevPage"));
    fHost.Sync(Control("btnNextPage"));
    fHost.Caption =
        (fDialogCaption.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets) : fDialogCaption) +
        " (" +
        Format(GetMsgWord(TMsgLanguageWords::RSMSG_Page_X_of_X), {fThumbnailPageIndex + 1, fPageCount}) + ")";
    TRastrumMIO& lm = fList->MIO();
    lm.OnPrintPage = mio->OnPrintPage;
    lm.PrintImagesToBitmap(fView->RSBitmap(), w, h, cols, rows, spacing, spacing, selected, margins, margins,
                           s == 3, showText, s == 1, bg, kSheetBorder, heading, headingSize, hc,
                           fThumbnailPageIndex, s == 2);
    fView->Update();
    fView->Fit();
    fHost.Sync(Control("rsnPreview"));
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

void TfrsPrnForm4::btnCancelClick() {
    if (fHost.Showing())
        fHost.Close(TModalResult::mrCancel);
}

void TfrsPrnForm4::RastrumMView1ImageSelect() {
    if (Control("cmbPrintSelector").ItemIndex == 1)
        DelayedPrintPreview();
}

void TfrsPrnForm4::rsnPreviewButtonClick(bool Next) {
    fThumbnailPageIndex += Next ? 1 : -1;
    DelayedPrintPreview();
}

void TfrsPrnForm4::Add1Click() {
    fList->SetThumbnailSize(fList->ThumbWidth() + 20, fList->ThumbHeight() + 20);
}

void TfrsPrnForm4::Delete1Click() {
    fList->SetThumbnailSize(std::max(20, fList->ThumbWidth() - 20), std::max(20, fList->ThumbHeight() - 20));
}

void TfrsPrnForm4::FormClose(TModalResult Result) {
    fTimer->SetEnabled(false);
    if (Result != TModalResult::mrCancel)
        SaveParameters();
    TIOPrintPreviewParams& p = *fPrintPreviewParams;
    p.DlgWidth = p.DlgHeight = -1;
    if (!p.DlgMaximized && (fClientW != fOriginalDlgWidth || fClientH != fOriginalDlgHeight)) {
        p.DlgWidth = fClientW;
        p.DlgHeight = fClientH;
    }
}

TModalResult TfrsPrnForm4::ShowModal() {
    const TModalResult r = fHost.ShowModal();
    FormClose(r);
    return r;
}

bool TRastrumMIO::DoSavePreviewDialog(const std::string& Caption, const std::string& Heading) {
    TfrsPrnForm4 f;
    f.mio = this;
    if (fPreviewFontEnabled)
        f.Font().Assign(*fPreviewFont);
    f.fPrintPreviewParams = fPrintPreviewParams.get();
    f.UpdateLanguage();
    f.SetDialogCaption(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMsg_SaveContactSheets) : Caption);
    IRSMIOTarget* T = AttachedTarget();
    if (IRSMIOPrintView* v = T ? T->TargetView() : nullptr)
        if (TRSCustomMView* view = v->SourceView(); view && view->OnShowDialog)
            view->OnShowDialog(view, TRSDlgType::rsfMultiSavePreview, f.Host());
    f.Control("edtHeading").Text = Heading;
    f.edtHeadingChange();
    return f.ShowModal() == TModalResult::mrOk && f.Saved();
}

} // namespace rs
