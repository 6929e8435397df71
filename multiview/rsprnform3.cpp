#include "rsprnform3.h"

#include <algorithm>
#include <cmath>

#include "dialogs.h"
#include "forms.h"
#include "graphics.h"
#include "printers.h"
#include "rastrumview.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmio.h"
#include "rsmsgwords.h"
#include "rsmview.h"
#include "rsprintparams.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxfoldermview.h"
#include "sysinfo.h"
#include "sysutils.h"
#include "timers.h"

namespace rs {

namespace {

// "general format, 4 digits" of the edits.
std::string Number4(double V) {
    return FloatToStrFDefault(V, TFloatFormat::ffGeneral, 4, 0);
}

constexpr int32_t kThumbnailsItem = 6;
constexpr TColor kGridBorder = 0x808080;

} // namespace

TfrsPrnForm3::TfrsPrnForm3()
    : TRSMPrnForm(GetMsgWord(TMsgLanguageWords::RSMSG_PRINT)), fHidden(TRastrumView::Create()),
      fPreview(std::make_unique<TBitmap>()) {
    fList->OnImageSelect = [this](TObject*, int32_t) { RastrumMView1MouseUp(); };
    Build();
}

TfrsPrnForm3::~TfrsPrnForm3() = default;

TFormControl& TfrsPrnForm3::AddEdit(const std::string& Name, const std::string& Parent, TRect Bounds,
                                    const std::string& Text) {
    TFormControl& e = Add(Name, TFormControlKind::fckEdit, Parent, Bounds);
    e.Text = Text;
    e.OnChange = [this] { DelayedPrintPreview(); };
    const int32_t half = (Bounds.Bottom - Bounds.Top) / 2;
    for (bool up : {true, false}) {
        TFormControl& b = Add("upd" + Name + (up ? "Up" : "Down"), TFormControlKind::fckButton, Parent,
                              TRect{Bounds.Right, up ? Bounds.Top : Bounds.Top + half, Bounds.Right + 14,
                                    up ? Bounds.Top + half : Bounds.Bottom});
        b.Caption = up ? "\xE2\x96\xB4" : "\xE2\x96\xBE"; // small up and down triangles
        b.OnClick = [this, Name, up] { UpDownClick(Name, up); };
    }
    return e;
}

void TfrsPrnForm3::Build() {
    using K = TFormControlKind;
    Add("grpSize", K::fckGroupBox, "", FormBox(183, 4, 211, 79));
    Add("grpMargins", K::fckGroupBox, "", FormBox(401, 4, 239, 79));
    Add("grpOther", K::fckGroupBox, "", FormBox(648, 4, 204, 79));
    Add("grpThumbnailsOther", K::fckGroupBox, "", FormBox(648, 4, 204, 79)).Visible = false;
    TFormControl& print = Add("btnPrint", K::fckButton, "", FormBox(10, 16, 77, 26));
    print.Default = true;
    print.OnClick = [this] { PrintPreview("btnPrint"); };
    Add("btnCancel", K::fckButton, "", FormBox(93, 16, 77, 26)).OnClick = [this] { btnCancelClick(); };
    Add("btnSetup", K::fckButton, "", FormBox(10, 49, 160, 26)).OnClick = [this] { btnSetupClick(); };

    Add("lblSize", K::fckLabel, "grpSize", FormBox(8, 20, 60, 17));
    TFormControl& size = Add("cmbPrintSize", K::fckComboBox, "grpSize", FormBox(70, 16, 133, 22));
    size.OnChange = [this] { cmbPrintSizeChange(); };
    // Width and height, and in their places the grid's columns and rows or the poster's pages.
    for (const char* l : {"lblDimensions", "lblThumbnailCount", "lblPageCount"})
        Add(l, K::fckLabel, "grpSize", FormBox(8, 50, 74, 17));
    AddEdit("edtWidth", "grpSize", FormBox(82, 46, 36, 22), "6");
    AddEdit("edtHeight", "grpSize", FormBox(146, 46, 36, 22), "4");
    AddEdit("edtThumbnailColumns", "grpSize", FormBox(82, 46, 36, 22), "6");
    AddEdit("edtThumbnailRows", "grpSize", FormBox(146, 46, 36, 22), "4");
    AddEdit("edtPagesWide", "grpSize", FormBox(82, 46, 36, 22), "6");
    AddEdit("edtPagesHigh", "grpSize", FormBox(146, 46, 36, 22), "4");
    for (const char* l : {"lblByX", "lblThumbnailsByX", "lblPagesByX"})
        Add(l, K::fckLabel, "grpSize", FormBox(135, 50, 10, 17), "x");

    const char* marginLabels[] = {"lblTop", "lblLeft", "lblRight", "lblBottom"};
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t x = i % 2 == 0 ? 8 : 122, y = i < 2 ? 16 : 46;
        Add(marginLabels[i], K::fckLabel, "grpMargins", FormBox(x, y + 4, 44, 17));
        AddEdit("Edit" + std::to_string(i + 1), "grpMargins", FormBox(x + 46, y, 48, 22), "1");
    }

    Add("lblPosition", K::fckLabel, "grpOther", FormBox(8, 20, 60, 17));
    Add("cmbPosition", K::fckComboBox, "grpOther", FormBox(70, 16, 126, 22)).OnChange = [this] {
        DelayedPrintPreview();
    };
    Add("lblGamma", K::fckLabel, "grpOther", FormBox(8, 50, 100, 17));
    AddEdit("edtGamma", "grpOther", FormBox(120, 46, 50, 22), "1");
    Add("lblThumbnailStyle", K::fckLabel, "grpThumbnailsOther", FormBox(8, 20, 60, 17));
    Add("cmbThumbnailStyle", K::fckComboBox, "grpThumbnailsOther", FormBox(70, 16, 126, 22)).OnChange =
        [this] { DelayedPrintPreview(); };
    Add("lblThumbnailSpacing", K::fckLabel, "grpThumbnailsOther", FormBox(8, 50, 60, 17));
    AddEdit("edtThumbnailSpacing", "grpThumbnailsOther", FormBox(120, 46, 50, 22), "1");

    AddListAndPreview(89);
    UpdateLanguage();
    FieldStates();
}

void TfrsPrnForm3::UpdateLanguage() {
    using W = TMsgLanguageWords;
    const auto w = [](W Word) { return GetMsgWord(Word); };
    const bool english = GetGlobalSettings()->MsgLanguage() == TMsgLanguage::msEnglish;
    fHost.Caption = fDialogCaption.empty() ? w(W::RSMSG_PRINT) : fDialogCaption;
    Control("btnPrint").Caption = w(W::RSMSG_PRINT);
    Control("btnSetup").Caption = w(W::RSMSG_PRINTSETUP) + "...";
    Control("btnCancel").Caption = w(W::RSMSG_CANCEL);
    const W marginHints[] = {W::RSMSG_TOPMARGIN, W::RSMSG_LEFTMARGIN, W::RSMSG_RIGHTMARGIN,
                             W::RSMSG_BOTTOMMARGIN};
    const W marginLabels[] = {W::RSMSG_TOP, W::RSMSG_LEFT, W::RSMSG_RIGHT, W::RSMSG_BOTTOM};
    const char* labels[] = {"lblTop", "lblLeft", "lblRight", "lblBottom"};
    for (int32_t i = 0; i < 4; ++i) {
        Control("Edit" + std::to_string(i + 1)).Hint = w(marginHints[i]);
        Control(labels[i]).Caption = w(marginLabels[i]) + ":";
    }
    Control("cmbPrintSize").Hint = w(W::RSMSG_LOCATIONSIZE);
    Control("edtGamma").Hint = w(W::RSMSG_GAMMACORRECTION);
    Control("lblGamma").Caption = w(W::RSMSG_GAMMACORRECTION) + ":";
    Control("cmbPrintSelector").Items = {w(W::RSMSG_PRINTALL), w(W::RSMSG_PRINTSELECTED)};
    TFormControl& pos = Control("cmbPosition");
    pos.Items.clear();
    for (int32_t i = 0; i < 9; ++i)
        pos.Items.push_back(w(static_cast<W>(static_cast<int32_t>(W::RSMSG_TOPLEFT) + i)));
    const std::string border = w(W::RSMsg_Border);
    Control("cmbThumbnailStyle").Items = {w(W::RSMsg_Flat), w(W::RSMsg_SoftShadow),
                                          english ? "Image Border" : border + " 1",
                                          english ? "Outer Border" : border + " 2"};
    Control("grpSize").Caption = " " + w(W::RSMSG_SIZE) + " ";
    Control("grpOther").Caption = Control("grpThumbnailsOther").Caption = " " + w(W::RSMSG_OTHER) + " ";
    Control("lblPosition").Caption = w(W::RSMSG_POSITION) + ":";
    Control("edtThumbnailColumns").Hint = w(W::RSMSG_COLUMNS);
    Control("edtThumbnailRows").Hint = w(W::RSMSG_ROWS);
    Control("edtPagesWide").Hint = w(W::RSMsg_PagesAcross);
    Control("edtPagesHigh").Hint = w(W::RSMsg_PagesDown);
    Control("cmbThumbnailStyle").Hint = w(W::RSMSG_STYLE);
    Control("lblThumbnailStyle").Caption = w(W::RSMSG_STYLE) + ":";
    Control("edtThumbnailSpacing").Hint = w(W::RSMSG_SPACING);
    Control("lblThumbnailSpacing").Caption = w(W::RSMSG_SPACING) + ":";
    Control("lblPageCount").Caption = w(W::RSMsg_PageCount) + ":";
    Control("lblThumbnailCount").Caption = w(W::RSMsg_ImageCount) + ":";
    TFormControl& size = Control("cmbPrintSize");
    const int32_t keep = size.ItemIndex;
    if (english)
        size.Items = {"Normal",         "Fit to page", "Stretch to page", "Fill page",
                      "Specified size", "Poster",      "Thumbnails"};
    else
        size.Items = {w(W::RSMSG_NORMAL),    w(W::RSMSG_FITTOPAGE),     w(W::RSMSG_STRETCHTOPAGE),
                      w(W::RSMsg_FillPage),  w(W::RSMSG_SPECIFIEDSIZE), w(W::RSMsg_MultiplePages),
                      w(W::RSMSG_THUMBNAILS)};
    size.ItemIndex = keep;
    Control("lblSize").Caption = english ? "Print Size:" : w(W::RSMSG_SIZE) + ":";
    // The unit captions.
    Control("grpMargins").Caption =
        " " + w(W::RSMSG_MARGINS) + " (" + MeasureUnitName(fDialogsMeasureUnit) + ") ";
    Control("edtWidth").Hint = w(W::RSMSG_WIDTH) + " (" + MeasureUnitName(fDialogsMeasureUnit) + ")";
    Control("edtHeight").Hint = w(W::RSMSG_HEIGHT) + " (" + MeasureUnitName(fDialogsMeasureUnit) + ")";
    Control("lblDimensions").Caption = !english ? "" : UnitFactor() != 1.0 ? "Size (cm):" : "Size (inch):";
    fHost.SyncAll();
}

bool TfrsPrnForm3::Thumbnails() {
    return Control("cmbPrintSize").ItemIndex == kThumbnailsItem;
}

bool TfrsPrnForm3::Poster() {
    return Control("cmbPrintSize").ItemIndex == static_cast<int32_t>(TRSSize::rssMultiplePages);
}

double TfrsPrnForm3::Num(const std::string& Edit, double Default) {
    return ParseFloatDefW(Control(Edit).Text, Default);
}

int32_t TfrsPrnForm3::Int(const std::string& Edit, int32_t Default) {
    return StrToIntDef(Trim(Control(Edit).Text), Default);
}

void TfrsPrnForm3::FieldStates() {
    const bool specified =
        Control("cmbPrintSize").ItemIndex == static_cast<int32_t>(TRSSize::rssSpecifiedSize);
    const bool thumbs = Thumbnails(), poster = Poster();
    const auto show = [this](const std::string& Edit, bool Visible, bool Enabled) {
        for (const std::string& n : {Edit, "upd" + Edit + "Up", "upd" + Edit + "Down"}) {
            Control(n).Visible = Visible;
            Control(n).Enabled = Enabled;
        }
    };
    for (const char* e : {"edtWidth", "edtHeight"})
        show(e, !thumbs && !poster, specified);
    for (const char* e : {"edtThumbnailColumns", "edtThumbnailRows"})
        show(e, thumbs, true);
    for (const char* e : {"edtPagesWide", "edtPagesHigh"})
        show(e, poster, true);
    Control("lblByX").Visible = Control("lblDimensions").Visible = !thumbs && !poster;
    Control("lblByX").Enabled = specified;
    Control("lblThumbnailsByX").Visible = Control("lblThumbnailCount").Visible = thumbs;
    Control("lblPagesByX").Visible = Control("lblPageCount").Visible = poster;
    Control("grpThumbnailsOther").Visible = thumbs;
    Control("grpOther").Visible = !thumbs;
    if (!thumbs)
        Control("btnPrevPage").Visible = Control("btnNextPage").Visible = false;
    fHost.SyncAll();
}

void TfrsPrnForm3::LoadParameters() {
    const TIOPrintPreviewParams& p = *fPrintPreviewParams;
    fView->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    Control("Edit1").Text = Number4(p.MarginTop);
    Control("Edit2").Text = Number4(p.MarginLeft);
    Control("Edit3").Text = Number4(p.MarginRight);
    Control("Edit4").Text = Number4(p.MarginBottom);
    Control("cmbPosition").ItemIndex = static_cast<int32_t>(p.Position);
    Control("cmbPrintSize").ItemIndex = p.PrintThumbnails ? kThumbnailsItem : static_cast<int32_t>(p.Size);
    Control("cmbPrintSelector").ItemIndex = p.PrintSelected ? 1 : 0;
    const bool poster = p.Size == TIOPrintPreviewSize::psMultiplePages && !p.PrintThumbnails;
    if (p.Width > 0 && !poster)
        Control("edtWidth").Text = Number4(p.Width);
    if (p.Height > 0 && !poster)
        Control("edtHeight").Text = Number4(p.Height);
    if (poster && p.Width > 0)
        Control("edtPagesWide").Text = std::to_string(Trunc(p.Width));
    if (poster && p.Height > 0)
        Control("edtPagesHigh").Text = std::to_string(Trunc(p.Height));
    Control("edtGamma").Text = Number4(p.Gamma);
    Control("edtThumbnailColumns").Text = std::to_string(p.ThumbnailColumns);
    Control("edtThumbnailRows").Text = std::to_string(p.ThumbnailRows);
    Control("cmbThumbnailStyle").ItemIndex = static_cast<int32_t>(p.ThumbnailStyle);
    Control("edtThumbnailSpacing").Text = Number4(p.ThumbnailSpacing);
    if (!p.DlgMaximized && p.DlgWidth >= 300 && p.DlgHeight >= 200 && !fHost.Showing()) {
        fHost.ClientWidth = p.DlgWidth;
        fHost.ClientHeight = p.DlgHeight;
    }
    FieldStates();
}

void TfrsPrnForm3::SaveParameters() {
    TIOPrintPreviewParams& p = *fPrintPreviewParams;
    p.MarginTop = Num("Edit1", 1);
    p.MarginLeft = Num("Edit2", 1);
    p.MarginRight = Num("Edit3", 1);
    p.MarginBottom = Num("Edit4", 1);
    p.Position = static_cast<TIOPrintPreviewPosition>(std::clamp(Control("cmbPosition").ItemIndex, 0, 8));
    if (Thumbnails()) {
        p.PrintThumbnails = true;
    } else {
        p.PrintThumbnails = false;
        p.Size = static_cast<TIOPrintPreviewSize>(std::clamp(Control("cmbPrintSize").ItemIndex, 0, 5));
        if (p.Size == TIOPrintPreviewSize::psSpecifiedSize) {
            p.Width = Num("edtWidth", 6);
            p.Height = Num("edtHeight", 4);
        } else if (p.Size == TIOPrintPreviewSize::psMultiplePages) {
            p.Width = Int("edtPagesWide", 6);
            p.Height = Int("edtPagesHigh", 4);
        } else {
            p.Width = p.Height = -1;
        }
    }
    p.PrintSelected = Control("cmbPrintSelector").ItemIndex == 1;
    p.Gamma = Num("edtGamma", 1);
    p.ThumbnailColumns = Int("edtThumbnailColumns", 4);
    p.ThumbnailRows = Int("edtThumbnailRows", 5);
    p.ThumbnailStyle = static_cast<TIOPrintPreviewThumbnailStyle>(
        std::clamp(Control("cmbThumbnailStyle").ItemIndex, 0, kPrintThumbnailStyleCount - 1));
    p.ThumbnailSpacing = Num("edtThumbnailSpacing", 0.1);
}

void TfrsPrnForm3::FormActivate() {
    if (fHaveActivated)
        return;
    fHaveActivated = true;
    const TScreenCursorScope busy(crHourGlass);
    fList->LockUpdate();
    fActivating = true;
    fOriginalDlgWidth = fClientW = fHost.ClientWidth;
    fOriginalDlgHeight = fClientH = fHost.ClientHeight;
    try {
        LoadParameters();
        if (mio)
            CopySourceImages(fPrintPreviewParams->ThumbnailShowText, false);
    } catch (...) {
        fActivating = false;
        fList->UnlockUpdate();
        throw;
    }
    fActivating = false;
    SelectedImageChanged();
    UpdateLanguage();
    fList->UnlockUpdate();
}

void TfrsPrnForm3::FormResize(int32_t W, int32_t H) {
    if (fHaveActivated)
        FieldStates();
    TRSMPrnForm::FormResize(W, H);
}

bool TfrsPrnForm3::LoadImage(int32_t i) {
    IRSMIOTarget* T = mio ? mio->AttachedTarget() : nullptr;
    TRSCustomMultiBitmap* C = mio ? mio->RSMBitmap() : nullptr;
    TRSCustomMView* src = SourceView();
    TRSBitmap& hidden = *fHidden->RSBitmap();
    if (!C || i < 0 || i >= C->Count()) {
        hidden.FreeImage(true);
        fHiddenTag = -1;
        return false;
    }
    const std::string file = C->GetImageFileName(i);
    if (dynamic_cast<TRastrumFolderMView*>(src) && !IsKnownFileFormat(file, false)) {
        hidden.FreeImage(true);
        fHiddenTag = -1;
        return false;
    }
    fHiddenTag = i;
    if (src && src->StoreType() == TRSStoreType::rstThumb && !file.empty() && FileExists(file)) {
        fHidden->IO().LoadFromFile(file, true);
        if (!fHidden->IO().Aborting())
            return true;
    }
    // The stored image (a failed load of the file leaves it too).
    TRSBitmap* b = T ? T->GetTargetBitmap(i, true) : C->GetTRSBitmap(i);
    hidden.Assign(b);
    if (T)
        T->ReleaseTargetBitmap(i, false);
    else
        C->ReleaseBitmap(i, false);
    fHidden->Update();
    return !hidden.IsEmpty();
}

void TfrsPrnForm3::SelectedImageChanged() {
    if (!(Thumbnails() && Control("cmbPrintSelector").ItemIndex == 0))
        LoadImage(fList->SelectedImage());
    DelayedPrintPreview();
}

void TfrsPrnForm3::RastrumMView1MouseUp() {
    if (!fActivating)
        SelectedImageChanged();
}

void TfrsPrnForm3::PrintPreview(const std::string& Sender) {
    if (fActivating || !mio || fList->ImageCount() == 0 || fClientW < 100 || fClientH < 100)
        return;
    fTimer->SetEnabled(false);
    const double factor = UnitFactor();
    TRSVerticalPos v;
    TRSHorizontalPos h;
    PrintPositionOf(Control("cmbPosition").ItemIndex, v, h);
    const int32_t item = Control("cmbPrintSize").ItemIndex;
    const bool thumbs = Thumbnails();
    const TRSSize mode = item < 0 || item > 5 ? TRSSize::rssFitToPage : static_cast<TRSSize>(item);
    const double left = Num("Edit2", 0) / factor, top = Num("Edit1", 0) / factor;
    const double right = Num("Edit3", 0) / factor, bottom = Num("Edit4", 0) / factor;
    double specW = 0, specH = 0;
    if (mode == TRSSize::rssMultiplePages && !thumbs) {
        specW = Num("edtPagesWide", 1);
        specH = Num("edtPagesHigh", 1);
    } else {
        specW = Num("edtWidth", 1) / factor;
        specH = Num("edtHeight", 1) / factor;
    }
    const double gamma = Num("edtGamma", 1);
    const int32_t cols = Int("edtThumbnailColumns", 4), rows = Int("edtThumbnailRows", 5);
    const double spacing = Num("edtThumbnailSpacing", 1) / factor;
    const int32_t style = Control("cmbThumbnailStyle").ItemIndex;
    const bool cellBorder = style == 3, imageBorder = style == 2, dropShadow = style == 1;
    const bool showText = fSourceHasText && fPrintPreviewParams->ThumbnailShowText;
    const bool all = Control("cmbPrintSelector").ItemIndex == 0;
    TPrinter& prn = PrinterObj ? *PrinterObj : Printer();
    TRSCustomMView* src = SourceView();
    const TScreenCursorScope busy(crHourGlass);

    // One image through a single-image component over the hidden view's image.
    const auto imageIO = [&](TRastrumIO& IO, int32_t Index, int32_t PrintIndex) {
        IO.SetAttachedRSBitmap(fHidden->RSBitmap());
        if (TIOParams* p = mio->RSMBitmap()->GetParams(Index)) {
            IO.Params().SetDpiX(p->DpiX());
            IO.Params().SetDpiY(p->DpiY());
        }
        IO.OnPrintPage = mio->OnPrintPage;
        IO.SetPrintIndex(PrintIndex);
        IO.SetPrintingFilterOnSubsampling(mio->PrintingFilterOnSubsampling());
        IO.SetPrintingMaintainAR(mio->PrintingMaintainAR());
    };

    if (Sender == "btnPrint") {
        fPrinted = false;
        prn.SetTitle(fTaskName);
        try {
            TRSPrinterDocument doc(true);
            if (thumbs) {
                const bool multi = src && src->EnableMultiSelect();
                if (!all && src) {
                    src->SetEnableMultiSelect(true);
                    CopyMViewSelection(*fList, *src);
                }
                mio->PrintImages(nullptr, cols, rows, spacing, spacing, !all, left, top, right, bottom,
                                 cellBorder, showText, dropShadow, kGridBorder, "", 5, clBlack, imageBorder);
                if (src)
                    src->SetEnableMultiSelect(multi);
            } else {
                std::vector<int32_t> images;
                if (all)
                    for (int32_t i = 0; i < mio->RSMBitmap()->Count(); ++i)
                        images.push_back(i);
                else
                    images = fList->MultiSelectedImagesList();
                bool first = true;
                for (size_t k = 0; k < images.size(); ++k) {
                    if (!LoadImage(images[k]))
                        continue;
                    if (!first)
                        Printer().NewPage();
                    first = false;
                    TRastrumIO io(nullptr);
                    imageIO(io, images[k], all ? images[k] : static_cast<int32_t>(k));
                    io.PrintImage(nullptr, left, top, right, bottom, v, h, mode, specW, specH, gamma, false,
                                  false, "", 5, clBlack);
                }
            }
            doc.End();
            fPrinted = true;
        } catch (const EPrinterNotPrinting&) {
            // The job was dropped under us (the user cancelled it): nothing more to do.
        }
        SelectedImageChanged();
        if (fHost.Showing())
            fHost.Close(TModalResult::mrOk);
        return;
    }

    const int32_t n = all ? mio->RSMBitmap()->Count() : fList->MultiSelectedImagesCount();
    std::string caption =
        fDialogCaption.empty() ? GetMsgWord(TMsgLanguageWords::RSMSG_PRINT) : fDialogCaption;
    const TFormControl& view = Control("rsnPreview");
    const int32_t maxW = view.Bounds.Right - view.Bounds.Left, maxH = view.Bounds.Bottom - view.Bounds.Top;
    if (thumbs) {
        const int32_t per = std::max(1, cols) * std::max(1, rows);
        fPageCount = (n + per - 1) / per;
        fPreviewPageIndex = std::clamp(fPreviewPageIndex, 0, std::max(0, fPageCount - 1));
        caption +=
            " (" +
            Format(GetMsgWord(TMsgLanguageWords::RSMSG_Page_X_of_X), {fPreviewPageIndex + 1, fPageCount}) +
            ")";
        TRastrumMIO& lm = fList->MIO();
        lm.OnPrintPage = mio->OnPrintPage;
        lm.PreviewPrintImages(fPreview.get(), maxW, maxH, &prn, cols, rows, spacing, spacing, !all, left, top,
                              right, bottom, cellBorder, showText, dropShadow, kGridBorder, "", 5, clBlack,
                              fPreviewPageIndex, imageBorder);
    } else {
        if (fHidden->RSBitmap()->IsEmpty() && fList->SelectedImage() >= 0)
            LoadImage(fList->SelectedImage());
        if (fHidden->RSBitmap()->IsEmpty()) {
            fPreview->SetSize(0, 0);
            fPageCount = 1;
        } else {
            caption += " (" + Format(GetMsgWord(TMsgLanguageWords::RSMSG_X_Pages), {n}) + ")";
            fPageCount = mode == TRSSize::rssMultiplePages ? std::max(1, RoundToInt32(specW * specH)) : 1;
            fPreviewPageIndex = std::clamp(fPreviewPageIndex, 0, fPageCount - 1);
            TRastrumIO io(nullptr);
            imageIO(io, fHiddenTag, fHiddenTag);
            io.PreviewPrintImageEx(fHidden->RSBitmap(), fPreview.get(), maxW, maxH, &prn, left, top, right,
                                   bottom, v, h, mode, specW, specH, gamma, "", 5, clBlack,
                                   fPreviewPageIndex);
        }
        caption += " - " + (prn.OutputFileName().empty() ? prn.PrinterName() : std::string("PDF"));
    }
    fHost.Caption = caption;
    ShowPageButtons(fPreviewPageIndex, fPageCount);
    const TRSBitmap page(fPreview.get());
    fView->RSBitmap()->Assign(const_cast<TRSBitmap*>(&page));
    ShowPreviewPage();
}

void TfrsPrnForm3::cmbPrintSizeChange() {
    fPreviewPageIndex = 0;
    FieldStates();
    DelayedPrintPreview();
}

void TfrsPrnForm3::UpDownClick(const std::string& Edit, bool Up) {
    TFormControl& c = Control(Edit);
    if (Edit == "edtPagesWide" || Edit == "edtPagesHigh" || Edit == "edtThumbnailColumns" ||
        Edit == "edtThumbnailRows") {
        c.Text = std::to_string(std::max(1, StrToIntDef(Trim(c.Text), 0) + (Up ? 1 : -1)));
    } else if (Edit == "edtGamma") {
        c.Text = Number4(std::max(0.0, ParseFloatDefW(c.Text, 0) + (Up ? 0.1 : -0.1)));
    } else {
        const TRSRastrumGlobalSettings* g = GetGlobalSettings();
        const double step = g->PrintDialogMarginsIncrement();
        c.Text = Number4(
            std::max(g->PrintDialogMarginsMinValue(), ParseFloatDefW(c.Text, 0) + (Up ? step : -step)));
    }
    fHost.Sync(c);
    DelayedPrintPreview();
}

void TfrsPrnForm3::btnSetupClick() {
    PrinterSetupDialog(PrinterObj ? *PrinterObj : Printer());
    DelayedPrintPreview();
}

bool TRastrumMIO::DoPrintPreviewDialog(const std::string& TaskName, bool PrintAnnotations,
                                       const std::string& Caption, bool ThumbnailPrinting) {
    const char* noPrinter = "The Print Preview could not be displayed because a printer has not been "
                            "configured on this computer.";
    // No printer and no file to print to: nothing the dialog could print on.
    if (!Printer().HasOutput()) {
        MessageDlg(noPrinter, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        return false;
    }
    if (fResetPrinter) {
        try {
            Printer().ResetDeviceMode();
        } catch (const std::exception&) {
            MessageDlg(noPrinter, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
            return false;
        }
    }
    TfrsPrnForm3 f;
    f.mio = this;
    f.fTaskName = TaskName.empty() ? ChangeFileExt(ExtractFileName(GetProgramFileName()), "") : TaskName;
    f.fDialogsMeasureUnit = fDialogsMeasureUnit;
    f.fPrintPreviewParams = fPrintPreviewParams.get();
    if (ThumbnailPrinting)
        fPrintPreviewParams->PrintThumbnails = true;
    f.PrintAnnotations = PrintAnnotations;
    f.SetDialogCaption(Caption.empty() ? GetMsgWord(TMsgLanguageWords::RSMSG_PRINT) : Caption);
    f.UpdateLanguage();
    f.Announce(TRSDlgType::rsfMultiPrintPreview);
    return f.ShowModal() == TModalResult::mrOk && f.Printed();
}

} // namespace rs
