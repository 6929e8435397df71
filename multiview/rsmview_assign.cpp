// The thumbnail view: clearing, and taking its entries from another container, the layers
// of an image view or the pages of a PDF viewer (the entry content part, rsmentrycontent.h),
// and that part's host.
#include "rsmaccess.h"
#include "rsmdisplaycaches.h"
#include "rsmview.h"
#include "rsmview_p.h"

#include <string>

#include "rastrumview.h"
#include "rsdefs.h"
#include "rspdfviewer.h"
#include "rsvirtualimagelist.h"

namespace rs {

// What the entry content part asks of the view.
class TRSCustomMView::TContentHost final : public IRSMEntryContentHost {
  public:
    explicit TContentHost(TRSCustomMView& View) : V(View) {}
    // The container in use is reached through fMBitmap, whether the view owns it or it belongs to
    // somebody else. fOwnMBitmap is set only in the first case.
    TRSMultiBitmap& Container() override { return *V.fMBitmap; }
    // Switches the view to another container. A non-null Value is borrowed: the view's own
    // container is destroyed and fMBitmap merely points at the caller's object, which must live as
    // long as it is in use here and must not be the view's own container. Null gives the view a
    // fresh container of its own, so fMBitmap is valid after either branch.
    void AdoptContainer(TRSMultiBitmap* Value) override {
        // The old container loses its link to this view first, while it surely still exists: the
        // reset or the assignment below may destroy it. An external one lives on and would
        // otherwise keep naming this view as its owner.
        V.fMBitmap->SetRS_Owner(nullptr);
        if (Value) {
            V.fOwnMBitmap.reset();
            V.fMBitmap = Value;
        } else {
            // The new container is built before the assignment deletes the previous own one. From
            // then on fMBitmap may hold a dead address, so it is set again in the very next step.
            V.fOwnMBitmap = std::make_unique<TRSMultiBitmap>(true);
            V.fMBitmap = V.fOwnMBitmap.get();
        }
        V.fMBitmap->SetRS_Owner(&V);
    }
    int32_t ShownCount() override { return V.fFilteredCount; }
    void SetShownCount(int32_t Value) override { V.fFilteredCount = Value; }
    void ForgetCheckedCount() override { V.fParts->Controls->ForgetCheckedCount(); }
    void DropMIO() override { V.fParts->Access->DropMIO(); }
    void FreeOnDemandIOs() override { V.FreeOnDemandIOs(); }
    void AbortLoads() override { V.AbortAllLoads(); }
    void ShiftLoads(int32_t From, int32_t Delta) override { V.ShiftLoadIndexes(From, Delta); }
    void DropDisplayCopy(int32_t idx) override { V.ClearImageCache(idx); }
    void DropDisplayCopies() override { V.ClearAllImageCaches(); }
    void RenewDisplayCache(bool UseDisk, int32_t MaxInMemory) override {
        V.fParts->Attached->ForgetShown();
        V.fParts->Caches->Renew(UseDisk, MaxInMemory);
    }
    void* HeldImage() override { return V.fParts->HeldImage; }
    void ReleaseHeldImage() override { V.ReleaseHeldBitmap(true); }
    TPoint StoredThumbnailArea() override { return V.LoaderSize(false); }
    TPoint ImageArea() override { return V.ThumbSizeInfo(TRSThumbSizeType::itsImage, true); }
    void RemoveEntry(int32_t idx) override { V.RemoveImage(idx, true); }
    int32_t AppendBlank() override { return V.AppendImage(); }
    int32_t AppendEntry(TRSBitmap* Bitmap) override { return V.AppendImageEx(Bitmap); }
    // Top and info have cases of their own; any other position, including one added to the
    // enumeration later, ends up as the bottom text.
    void SetEntryText(int32_t idx, TRSMTextPos Position, const std::string& Text) override {
        switch (Position) {
        case TRSMTextPos::rsmtpTop:
            V.SetImageTopText(idx, Text);
            break;
        case TRSMTextPos::rsmtpInfo:
            V.SetImageInfoText(idx, Text);
            break;
        default:
            V.SetImageBottomText(idx, Text);
            break;
        }
    }
    void Deselect() override { V.Deselect(); }
    void DeselectQuiet() override { V.DeselectNoUpdate(false); }
    void AddToSelection(int32_t idx) override { V.AddToSelection(idx, false); }
    void BeginSelect() override { V.BeginSelectImages(); }
    void SelectEntry(int32_t idx) override { V.SelectImage(idx); }
    void EndSelect() override { V.EndSelectImages(); }
    void MakeCurrent(int32_t idx) override { V.SetSelectedImage(idx); }
    // Hold selects the lock or the unlock, so a call with true needs a matching call with false,
    // on error paths too.
    void HoldUpdates(bool Hold) override {
        if (Hold)
            V.LockUpdate();
        else
            V.UnlockUpdate();
    }
    // Separate from HoldUpdates: this pair holds the painting only, and its release is
    // NPUnlockPaint.
    void HoldPaint(bool Hold) override {
        if (Hold)
            V.LockPaint();
        else
            V.NPUnlockPaint();
    }
    void Refresh(bool RebuildCache) override { V.UpdateEx(RebuildCache, false); }
    void Repaint() override { V.InvalidateClient(); }
    void Changed() override { V.DoChanged(); }
    // Reaches just the application's handler, where Changed above goes through the view's
    // DoChanged.
    void ChangedEvent() override {
        if (V.OnChanged)
            V.OnChanged(&V);
    }
    void SelectionChanged() override { V.DoSelectionChanged(); }
    void CurrentBitmapChanged() override { V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral); }
    void ImageLoaded(int32_t idx) override {
        if (V.OnImageLoaded)
            V.OnImageLoaded(&V, idx);
    }

  private:
    // A plain reference, so the host must not outlive its view.
    TRSCustomMView& V;
};

// TContentHost is defined in this source file alone, so other sources can't construct it. They get
// it here through its interface, and the caller owns the result.
std::unique_ptr<IRSMEntryContentHost> TRSCustomMView::NewContentHost(TRSCustomMView& View) {
    return std::make_unique<TContentHost>(View);
}

void TRSCustomMView::ClearEx(bool ClearContainer, bool RebuildCaches) {
    fParts->Content->Clear(ClearContainer, RebuildCaches);
}

void TRSCustomMView::SetExternalMBitmap(TRSMultiBitmap* Value) {
    fParts->Content->SetExternal(Value);
}

void TRSCustomMView::AssignEx(TObject* Source, bool CopyParams) {
    fParts->Content->Assign(Source, CopyParams);
}

void TRSCustomMView::AssignLayers(TRastrumView* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos,
                                  bool Reversed) {
    fParts->Content->AssignLayers(Source, HighlightSel, DoClear, TextPos, Reversed);
}

void TRSCustomMView::AssignPDFDocument(TObject* Source, bool HighlightSel, bool DoClear, TRSMTextPos TextPos,
                                       bool OnDemand) {
    fParts->Content->AssignPdf(Source, HighlightSel, DoClear, TextPos, OnDemand);
}

void TRSCustomMView::Restyled(bool Changed, bool ClearCaches) {
    fParts->Content->Restyled(Changed, ClearCaches);
}

// Gives null in three cases: no view is attached, the attached view has no enabled PDF viewer, or
// that viewer is of another type. The cast passes a null pointer through as null, so one test by
// the caller covers them all, as TRSMAttachedView's Changed and Update do.
TRSPdfViewerInteraction* TRSCustomMView::AttachedPdfViewer() const {
    return fParts->Attached->View()
               ? dynamic_cast<TRSPdfViewerInteraction*>(fParts->Attached->View()->EnabledPdfViewer())
               : nullptr;
}

void TRSCustomMView::TakeAttachedPdfDocument() {
    fParts->EntryLoad->TakeAttachedPdfDocument();
}

bool TRSCustomMView::LoadPdfPageImage(int32_t idx, int32_t Page) {
    return fParts->EntryLoad->LoadPdfPage(idx, Page);
}

// The marker counts wherever it stands in the name, not just at the start, so a name with
// something before it is still taken as a page entry.
bool TRSCustomMView::IsPdfPageEntry(const std::string& FileName) {
    return FileName.find(TRSMEntryContent::PdfPagePrefix) != std::string::npos;
}

} // namespace rs
