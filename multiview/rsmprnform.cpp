/*
 * Builds a dialog with a list of copied thumbnails on the left, a preview on the right and pages
 * of print settings, and keeps the preview in step with them. Changes to a setting, a page step or
 * a resize only restart a timer, whose tick calls PrintPreview. The settings pages are built
 * without a record; LoadPages and StorePages bind them to fPrintPreviewParams just before values
 * move either way. AddListAndPreview has to run before the first resize or page-button update,
 * because those use the controls it creates. ShowModal finishes by writing the outcome and the
 * window size back into the settings.
 */
#include "rsmprnform.h"

#include <algorithm>

#include "graphics.h"
#include "rastrumview.h"
#include "rsfieldrecord.h"
#include "rsformbinder.h"
#include "rsmessages.h"
#include "rsmio.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsprintparams.h"
#include "rssettings.h"
#include "rsutils_gui.h"
#include "rsxbitmaps.h"
#include "timers.h"

namespace rs {

namespace {

// The print settings' type without a record: the pages are bound when the dialog opens.
TRSFieldRecord UnboundRecord() {
    return TRSFieldRecord(RecordTypeOf<TIOPrintPreviewParams>(), nullptr);
}

} // namespace

// Entries are matched by index alone, so both views should hold the same images in the same order.
// Indexes beyond To are skipped: with 1, 4 and 9 selected and five images in To, 1 and 4 are
// added. Multi-selection is switched on just for the copying and then put back as it was.
void CopyMViewSelection(TRSCustomMView& From, TRSCustomMView& To) {
    To.Deselect();
    const bool was = To.MultiSelecting();
    To.SetMultiSelecting(true);
    for (int32_t i : From.MultiSelectedImagesList())
        if (i >= 0 && i < To.ImageCount())
            To.AddToSelection(i);
    To.SetMultiSelecting(was);
}

TRSMPrnForm::TRSMPrnForm(const std::string& Caption)
    : fFont(std::make_unique<TFont>()), fList(TRastrumMView::Create()), fView(TRastrumView::Create()),
      fTimer(std::make_unique<TTimer>()) {
    fHost.Caption = Caption;
    // The host gets a bare pointer, so fFont stays the same object for the form's life; Announce
    // changes the font by assigning into it.
    fHost.Font = fFont.get();
    fHost.ClientWidth = 856;
    fHost.ClientHeight = 581;
    fFont->Assign(GetDialogFont(nullptr));
    fTimer->SetEnabled(false);
    fTimer->SetInterval(750);
    fTimer->OnTimer = [this](TObject*) { PrintPreview("tmrUpdatePreview"); };
    // The list: thumbnails stored small, several selectable, only the texts given to it.
    fList->SetThumbnailSize(150, 150);
    fList->SetStoreType(TRSStoreType::rstThumb);
    fList->SetEnableMultiSelect(true);
    fList->SetDefaultTopText(TRSRastrumMViewDefaultText::rsdtCustom);
    fList->SetDefaultBottomText(TRSRastrumMViewDefaultText::rsdtCustom);
    fList->SetDefaultInfoText(TRSRastrumMViewDefaultText::rsdtCustom);
    fView->SetBackground(clBtnFace);
    fView->SetBackgroundStyle(GetGlobalSettings()->PreviewImageBackgroundStyle());
    fView->SetMouseInteract(TRSMouseInteract{TRSMouseInteractItems::miZoom, TRSMouseInteractItems::miScroll});
    fView->SetCenter(true);
    fView->SetZoomFilter(GetGlobalSettings()->DefaultPreviewsZoomFilter());
    fHost.OnShow = [this] { FormActivate(); };
    fHost.OnResize = [this](int32_t W, int32_t H, bool) { FormResize(W, H); };
}

TRSMPrnForm::~TRSMPrnForm() = default;

TFormControl& TRSMPrnForm::Add(const std::string& Name, TFormControlKind Kind, const std::string& Parent,
                               TRect Bounds, const std::string& Caption) {
    return AddFormControl(fHost, fControls, Name, Kind, Parent, Bounds, Caption);
}

// Throws on an unknown name, so callers can use the reference without a check.
TFormControl& TRSMPrnForm::Control(const std::string& Name) {
    for (TFormControl* c : fHost.Controls)
        if (c->Name == Name)
            return *c;
    throw ERSException(SNoControlNamed(Name));
}

void TRSMPrnForm::AddListAndPreview(int32_t TopHeight) {
    using K = TFormControlKind;
    // Kept because FormResize places the list and the preview below the same height again.
    fTopHeight = TopHeight;
    // All images (0) or the selected ones (1): the record's PrintSelected.
    TRSFormItem selector = PlacedItem(TRSFormItemKind::fikComboBox, "PrintSelected", "cmbPrintSelector",
                                      FormBox(0, TopHeight, 185, 22));
    selector.OnChange = [this] { DelayedPrintPreview(); };
    std::vector<TRSFormItem> items;
    items.push_back(std::move(selector));
    fSelectorPage = std::make_unique<TRSFormPage>(fHost, "", UnboundRecord(), std::move(items));
    fSelector = &fSelectorPage->ControlOf("PrintSelected");
    fListBox = &Add("RastrumMView1", K::fckWinControl, "", TRect{0, TopHeight + 24, 185, 581});
    // The box only points at the view; fList remains its owner, and likewise fView for the preview
    // box.
    fListBox->WinControl = fList.get();
    fPreviewBox = &Add("rsnPreview", K::fckWinControl, "", TRect{189, TopHeight, 856, 581});
    fPreviewBox->WinControl = fView.get();
    fPrevPage = &Add("btnPrevPage", K::fckButton, "", FormBox(197, 549, 24, 22), "<");
    fNextPage = &Add("btnNextPage", K::fckButton, "", FormBox(824, 549, 24, 22), ">");
    fPrevPage->Visible = fNextPage->Visible = false;
    fPrevPage->OnClick = [this] { rsnPreviewButtonClick(false); };
    fNextPage->OnClick = [this] { rsnPreviewButtonClick(true); };
}

// An item that brings its own OnChange keeps it, so that handler must call DelayedPrintPreview
// itself if the preview is to follow. The page belongs to the form, and another call replaces it,
// which ends the returned reference.
TRSFormPage& TRSMPrnForm::BuildPage(std::vector<TRSFormItem> Items) {
    for (TRSFormItem& i : Items)
        if (!i.OnChange && i.Kind != TRSFormItemKind::fikLabel && i.Kind != TRSFormItemKind::fikGroupBox)
            i.OnChange = [this] { DelayedPrintPreview(); };
    fPage = std::make_unique<TRSFormPage>(fHost, "", UnboundRecord(), std::move(Items));
    return *fPage;
}

// Either page may not exist yet and is then skipped, but fPrintPreviewParams must be set whenever
// one does.
void TRSMPrnForm::LoadPages() {
    for (TRSFormPage* p : {fSelectorPage.get(), fPage.get()})
        if (p) {
            p->SetRecord(TRSFieldRecord(*fPrintPreviewParams));
            p->Load();
        }
}

void TRSMPrnForm::StorePages() {
    for (TRSFormPage* p : {fSelectorPage.get(), fPage.get()})
        if (p) {
            p->SetRecord(TRSFieldRecord(*fPrintPreviewParams));
            p->Store();
        }
}

// Only the index moves at once; quick clicks add up in it and share one preview when the timer
// fires.
void TRSMPrnForm::rsnPreviewButtonClick(bool Next) {
    fPageIndex += Next ? 1 : -1;
    DelayedPrintPreview();
}

// Gives nullptr as soon as one link of the chain is absent, so callers check the result.
TRSCustomMView* TRSMPrnForm::SourceView() {
    IRSMIOTarget* T = mio ? mio->AttachedTarget() : nullptr;
    IRSMIOPrintView* v = T ? T->TargetView() : nullptr;
    return v ? v->SourceView() : nullptr;
}

// Bitmaps come from the attached target if there is one, otherwise from the multi-bitmap, while
// the count and the file names come from the multi-bitmap in both cases. Texts follow the print
// view when it exists.
void TRSMPrnForm::CopySourceImages(bool ShowText, bool FileNames) {
    fSourceHasText = false;
    IRSMIOTarget* T = mio->AttachedTarget();
    TRSCustomMultiBitmap* C = mio->RSMBitmap();
    IRSMIOPrintView* v = T ? T->TargetView() : nullptr;
    if (v) {
        fList->TopTextFont().Assign(v->PrintTextFont(0));
        fList->BottomTextFont().Assign(v->PrintTextFont(1));
        fList->InfoTextFont().Assign(v->PrintTextFont(2));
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
        const int32_t e = fList->AppendImage(b);
        // The bitmap goes back to whichever side lent it, once the list has taken it in.
        if (T)
            T->ReleaseTargetBitmap(i, false);
        else
            C->ReleaseBitmap(i, false);
        fList->SetImageBottomText(e, text(i, 1));
        if (FileNames)
            fList->SetImageFileName(e, C->GetImageFileName(i));
        if (ShowText) {
            fList->SetImageTopText(e, text(i, 0));
            fList->SetImageInfoText(e, text(i, 2));
        }
        // One entry with text is enough to set fSourceHasText. An entry with none gets a numbered
        // title, "Image 1" for i = 0, which does not count as source text.
        if (!fList->GetImageTopText(e).empty() || !fList->GetImageBottomText(e).empty() ||
            !fList->GetImageInfoText(e).empty())
            fSourceHasText = true;
        else
            fList->SetImageTopText(e, "Image " + std::to_string(i + 1));
    }
    if (fList->ImageCount() > 0)
        fList->SelectImage(0);
    // Replaces the default selection of the first image, since the copy deselects everything
    // first.
    if (v && v->PrintSelectedCount() > 0)
        CopyMViewSelection(*v->SourceView(), *fList);
}

void TRSMPrnForm::Announce(TRSDlgType Type) {
    // The font is set before the event, so a handler sees the dialog with it and can still change
    // it.
    if (mio->PreviewFontEnabled())
        fFont->Assign(mio->PreviewFont());
    if (TRSCustomMView* view = SourceView(); view && view->OnShowDialog)
        view->OnShowDialog(view, Type, fHost);
}

void TRSMPrnForm::SetDialogCaption(const std::string& Value) {
    fDialogCaption = Value;
    fHost.Caption = Value;
}

// Switching off and on starts the interval afresh: changes at 0 and 500 ms give one preview, at
// 1250 ms.
void TRSMPrnForm::DelayedPrintPreview() {
    fTimer->SetEnabled(false);
    fTimer->SetEnabled(true);
}

void TRSMPrnForm::FormResize(int32_t W, int32_t H) {
    fClientW = W;
    fClientH = H;
    // The lower limits keep each box at least one pixel wide and high: a client width of 100 still
    // gives a right edge of 190.
    fPreviewBox->Bounds = TRect{189, fTopHeight, std::max(190, W), std::max(fTopHeight + 1, H)};
    fListBox->Bounds = TRect{0, fTopHeight + 24, 185, std::max(fTopHeight + 25, H)};
    fPrevPage->Bounds = FormBox(197, H - 32, 24, 22);
    fNextPage->Bounds = FormBox(W - 32, H - 32, 24, 22);
    // Resizes that arrive before the form is activated only move the controls.
    if (fHaveActivated)
        DelayedPrintPreview();
}

// Index counts from 0: at 2 of 3 pages only the back button shows, and with no pages neither does.
void TRSMPrnForm::ShowPageButtons(int32_t Index, int32_t Count) {
    fPrevPage->Visible = Index > 0;
    fNextPage->Visible = Index < Count - 1;
    fHost.Sync(*fPrevPage);
    fHost.Sync(*fNextPage);
}

void TRSMPrnForm::ShowPreviewPage() {
    fView->Update();
    fView->Fit();
    fHost.Sync(*fPreviewBox);
}

void TRSMPrnForm::btnCancelClick() {
    if (fHost.Showing())
        fHost.Close(TModalResult::mrCancel);
}

void TRSMPrnForm::Add1Click() {
    fList->SetThumbnailSize(fList->ThumbWidth() + 20, fList->ThumbHeight() + 20);
}

// Stops at 20 a side, so 30 goes to 20, not 10.
void TRSMPrnForm::Delete1Click() {
    fList->SetThumbnailSize(std::max(20, fList->ThumbWidth() - 20), std::max(20, fList->ThumbHeight() - 20));
}

void TRSMPrnForm::FormClose(TModalResult Result) {
    // Stopped first so that a pending preview does not fire once the dialog has closed.
    fTimer->SetEnabled(false);
    if (Result != TModalResult::mrCancel)
        SaveParameters();
    TIOPrintPreviewParams& p = *fPrintPreviewParams;
    // -1 stands for no size of its own; a real size is stored, after a cancel too, only when the
    // window is not maximized and differs from its original size.
    p.DlgWidth = p.DlgHeight = -1;
    if (!p.DlgMaximized && (fClientW != fOriginalDlgWidth || fClientH != fOriginalDlgHeight)) {
        p.DlgWidth = fClientW;
        p.DlgHeight = fClientH;
    }
}

TModalResult TRSMPrnForm::ShowModal() {
    const TModalResult r = fHost.ShowModal();
    FormClose(r);
    return r;
}

} // namespace rs
