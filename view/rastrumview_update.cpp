// The image view's update, its locks and the image's state (rsviewupdate.h): the view's side
// of the part and the view's names of it.
#include "actions.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsviewbinding.h"
#include "rsviewmessages.h"
#include "rsviewpainting.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "syscolors.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// The view's side

class TRastrumView::TUpdateHost final : public IRSViewUpdateHost {
  public:
    // The part reaches the view's other parts through this host, looking them up in fParts at each
    // call instead of keeping pointers, so a method works only while the part it names exists.
    explicit TUpdateHost(TRastrumView& View) : V(View) {}
    // The upkeep of the live picture runs on each call and comes before the drag is dropped;
    // DropDrag adds the second step and does not replace the first.
    void UpdPaintingBeforeUpdate(bool DropDrag) override {
        V.fParts->Paint->UpkeepLive();
        if (DropDrag)
            V.fParts->Paint->DropDrag();
    }
    // Flags are only raised here, never lowered. A call with true followed by one with false
    // leaves FullRequest set, so a weaker request can't cancel a stronger one that is still
    // waiting.
    void UpdBackDirty(bool FullRequest) override {
        V.fParts->Paint->BackDirty = true;
        if (FullRequest)
            V.fParts->Paint->FullRequest = true;
    }
    void UpdLiveStale() override { V.fParts->Paint->LiveStale = true; }
    void UpdRulers() override { V.fParts->Rulers->Update(false); }
    void UpdScrollBars() override { V.fParts->Viewport->ApplyScrollBars(); }
    bool UpdToolsHoldLayerChanges() override {
        bool held = false;
        // The lambda both stores and returns each tool's answer. As held is overwritten at each
        // call, the result depends on the walk ending at the first true; with no enabled tool it
        // stays false.
        V.fParts->Mouse->ForEachEnabledTool(
            [&](TRSUserInteraction& t) { return held = t.HoldsLayerChanges(); });
        return held;
    }
    void UpdToolsImageChanged() override { V.fParts->Mouse->ToolsImageChanged(); }
    bool UpdPlaying() override { return V.fParts->PlayClock->Playing(); }
    void UpdStopPlaying() override { V.fParts->PlayClock->SetPlaying(false); }
    void UpdRearmPlayback() override { V.fParts->PlayClock->Rearm(); }
    void UpdStopTransition() override { V.fParts->Transitions->Stop(); }
    TRSBitmap* UpdImage() override { return V.fRSBitmap; }
    bool UpdImageValid() override { return V.fRSBitmapValid; }
    void UpdFollowImageSize() override {
        // The valid flag is tested first, so the bitmap pointer is not touched when there is no
        // valid image. One differing side is enough: with 800 x 600 remembered and an image of 800
        // x 700, both sides are stored again and the mask is synchronised. An image with new
        // pixels but the same size changes nothing here.
        if (V.fRSBitmapValid &&
            (V.fRSBitmap->Width() != V.fBitmapWidth || V.fRSBitmap->Height() != V.fBitmapHeight)) {
            V.fBitmapWidth = V.fRSBitmap->Width();
            V.fBitmapHeight = V.fRSBitmap->Height();
            // Comes after the two fields are stored, so that code reading the view's remembered
            // size during the synchronisation finds the new one.
            V.fParts->Sel->SyncSelectionMaskSize();
        }
    }
    // Value is a reference all the way through, so a change made to it during the notice comes
    // back to the part before the new value is applied. The overload below does the same for whole
    // numbers.
    void UpdViewChanging(int32_t Change, double& Value) override {
        V.fParts->Messages->ViewChanging(Change, Value);
    }
    void UpdViewChanging(int32_t Change, int32_t& Value) override {
        V.fParts->Messages->ViewChanging(Change, Value);
    }
    void UpdViewChange(int32_t Change) override { V.fParts->Messages->ViewChange(Change); }
    bool UpdInitialized() override { return V.fInitialized; }
    // Returns the view's field itself, so the part reads and writes the flag in place and the view
    // holds the one copy. UpdModified works in the same way.
    bool& UpdHasContent() override { return V.fImageHasContent; }
    bool& UpdModified() override { return V.fModified; }
    TRSUpdateReason UpdReason() override { return V.UpdateReason(); }
    void UpdSetReason(TRSUpdateReason Reason) override { V.SetUpdateReason(Reason); }
    int32_t UpdDraggedItem() override { return V.fParts->StackEditor->DraggedItem(); }
    void UpdRefreshLayersRect() override { V.fParts->LayerOps->RefreshLayersRect(); }
    void UpdClearLayers() override { V.fParts->LayerOps->LayersClear(true); }
    int32_t UpdClientWidth() override { return V.ClientWidth(); }
    int32_t UpdClientHeight() override { return V.ClientHeight(); }
    bool UpdCanPaint() override { return V.CanPaint(); }
    void UpdRepaint() override { V.InvalidateClient(); }
    void UpdRepaintRect(const TRect& Rect) override { V.InvalidateClientRect(Rect); }
    void UpdRepaintNow() override { V.RepaintNow(); }
    void UpdToolbarRefresh() override { V.fParts->Hover->RequestRefresh(); }
    TColor UpdBackground() override { return V.Background(); }
    void UpdCenterImage() override { V.CenterImage(); }
    void UpdNavigator() override {
        // The navigator is a view of its own with its own locks. It is skipped when there is none
        // or while its painting is locked; otherwise its full Update runs.
        if (TRastrumView* nav = V.fParts->Binding->Navigator(); nav && nav->LockPaintCount() == 0)
            nav->Update();
    }
    void UpdNavigatorFrame() override { V.fParts->Binding->UpdateNavigatorSelection(); }
    // Both events fire when both are assigned, the plain one first; only OnImageChangeEx learns
    // the ChangeSource.
    void UpdFireImageChange(int32_t ChangeSource) override {
        if (V.OnImageChange)
            V.OnImageChange(&V);
        if (V.OnImageChangeEx)
            V.OnImageChangeEx(&V, ChangeSource);
    }
    void UpdBitmapChanged() override { V.CallBitmapChangeEvents(TRSChangeType::rsctImageChange); }
    // True in any of three cases: the component is loading, it is reading, or it is a blank view
    // in the designer. The last is asked only when neither state flag is set.
    bool UpdLoadingOrDesign() override {
        const TComponentState& state = V.ComponentState();
        return state.Contains(TComponentStateItem::csLoading) ||
               state.Contains(TComponentStateItem::csReading) || V.IsBlankDesignView();
    }
    // The view's Update leads straight back into the part's own Update, so the part re-enters
    // itself through this call. The same holds for UpdImageChange and UpdBlank below.
    void UpdUpdate() override { V.Update(); }
    void UpdImageChange(int32_t ChangeSource) override { V.ImageChange(ChangeSource); }
    void UpdBlank() override { V.Blank(); }
    void UpdWaitForImage() override { V.WaitForImageReady(); }
    void UpdPlaceImage() override { V.PlaceImage(); }

  private:
    TRastrumView& V;
};

// The host is owned by the caller and refers to View without owning it.
std::unique_ptr<IRSViewUpdateHost> TRastrumView::NewUpdateHost(TRastrumView& View) {
    return std::make_unique<TUpdateHost>(View);
}

// ---------------------------------------------------------------------------------------
// The view's names

void TRastrumView::Update() {
    fParts->Update->Update();
}

void TRastrumView::UpdateNoPaint() {
    fParts->Update->UpdateNoPaint();
}

void TRastrumView::ImageEdited() {
    // Takes the same route as IOUpdate; the two differ only in the reason they give, which is what
    // tells an edit of the image from a load.
    fParts->Update->UpdateAs(TRSUpdateReason::rsurImageEdited);
}

void TRastrumView::IOUpdate() {
    fParts->Update->UpdateAs(TRSUpdateReason::rsurIO);
}

void TRastrumView::LockUpdate() {
    fParts->Update->LockUpdate();
}

void TRastrumView::UnlockUpdateEx() {
    fParts->Update->UnlockUpdateEx();
}

void TRastrumView::UnlockUpdate() {
    fParts->Update->UnlockUpdate();
}

int32_t TRastrumView::LockUpdateCount() const {
    return fParts->Update->UpdateLocks();
}

void TRastrumView::LockPaint() {
    fParts->Update->LockPaint();
}

int32_t TRastrumView::UnlockPaint() {
    // Returns the part's result, as NPUnlockPaint does; the choice between the two decides whether
    // the release may repaint. A LockPaint has to be matched by one of them, not by both.
    return fParts->Update->UnlockPaint();
}

int32_t TRastrumView::NPUnlockPaint() {
    return fParts->Update->NPUnlockPaint();
}

int32_t TRastrumView::LockPaintCount() const {
    return fParts->Update->PaintLocks();
}

int32_t TRastrumView::ViewStable() const {
    return fParts->Update->ViewStable;
}

void TRastrumView::SetUpdate_MaskCache(int32_t LayerIndex) {
    // Only stores the index for the part to use later; no update starts here.
    // RS_SetLayerChangePending likewise just sets a field.
    fParts->Update->MaskCacheLayer = LayerIndex;
}

void TRastrumView::RS_SetLayerChangePending(bool v) {
    fParts->Update->PendingLayersChange = v;
}

bool TRastrumView::IsUpdating() const {
    return fParts->Update->IsUpdating;
}

bool TRastrumView::EnableAlphaChannel() const {
    return fParts->Update->EnableAlphaChannel;
}

void TRastrumView::SetEnableAlphaChannel(bool Value) {
    // The getter reads the field directly, but writing goes through the part's setter, so don't
    // assign the field from here.
    fParts->Update->SetEnableAlphaChannel(Value);
}

void TRastrumView::UpdateRect(const TRect& Rect, bool UpdateNow) {
    fParts->Update->UpdateRect(Rect, UpdateNow);
}

void TRastrumView::UpdateImageRect(const TRect& Rect) {
    fParts->Update->UpdateImageRect(Rect);
}

void TRastrumView::RestartViewStable(bool Now) {
    fParts->Update->RestartViewStable(Now);
}

void TRastrumView::ImageChange(int32_t ChangeSource) {
    fParts->Update->ImageChange(ChangeSource);
}

void TRastrumView::Clear() {
    fParts->Update->Clear();
}

void TRastrumView::Blank() {
    fParts->Update->Blank();
}

void TRastrumView::ClearAll() {
    fParts->Update->ClearAll();
}

bool TRastrumView::IsEmpty(bool QuickCheck) {
    return fParts->Update->IsEmpty(QuickCheck);
}

bool TRastrumView::Modified() const {
    return fParts->Update->Modified();
}

void TRastrumView::SetModified(bool Value) {
    fParts->Update->SetModified(Value);
}

} // namespace rs
