// The image view's update, its locks and the image's state (rsviewupdate.h): the view's side
// of the part, the view's names of it and the part's definitions.
#include "actions.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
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
    explicit TUpdateHost(TRastrumView& View) : V(View) {}
    TRSItemStack<TRSLayer>& UpdLayers() override { return V.fLayers; }
    TRSViewport& UpdViewport() override { return *V.fParts->Viewport; }
    TRSViewPainting& UpdPainting() override { return *V.fParts->Paint; }
    void UpdSelectionSettle(int32_t Ticks) override { V.fParts->Sel->SelStable = Ticks; }
    void UpdRulers() override { V.UpdateRulers(false); }
    void UpdScrollBars() override { V.ApplyScrollBars(); }
    bool UpdToolsHoldLayerChanges() override {
        bool held = false;
        V.fParts->Mouse->ForEachEnabledTool(
            [&](TRSUserInteraction& t) { return held = t.HoldsLayerChanges(); });
        return held;
    }
    void UpdRearmPlayback() override { V.fParts->PlayClock->Rearm(); }
    void UpdStopTransition() override { V.fParts->Transitions->Stop(); }
    TRSBitmap* UpdImage() override { return V.fRSBitmap; }
    bool UpdImageValid() override { return V.fRSBitmapValid; }
    void UpdFollowImageSize() override {
        if (V.fRSBitmapValid &&
            (V.fRSBitmap->Width() != V.fBitmapWidth || V.fRSBitmap->Height() != V.fBitmapHeight)) {
            V.fBitmapWidth = V.fRSBitmap->Width();
            V.fBitmapHeight = V.fRSBitmap->Height();
            V.fParts->Sel->SyncSelectionMaskSize();
        }
    }
    TRSViewMessages& UpdMessages() override { return *V.fParts->Messages; }
    bool UpdInitialized() override { return V.fInitialized; }
    bool& UpdHasContent() override { return V.fImageHasContent; }
    bool& UpdModified() override { return V.fModified; }

  private:
    TRastrumView& V;
};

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

// ---------------------------------------------------------------------------------------
// Locks

void TRSViewUpdate::UnlockUpdateEx() {
    if (fUpdateLocked > 0)
        --fUpdateLocked;
}

void TRSViewUpdate::UnlockUpdate() {
    UnlockUpdateEx();
    if (fUpdateLocked == 0)
        V.Update();
}

int32_t TRSViewUpdate::UnlockPaint() {
    if (fLockPaint > 0)
        --fLockPaint;
    if (fLockPaint == 0)
        V.Update();
    return fLockPaint;
}

int32_t TRSViewUpdate::NPUnlockPaint() {
    if (fLockPaint > 0)
        --fLockPaint;
    return fLockPaint;
}

// ---------------------------------------------------------------------------------------
// The update

void TRSViewUpdate::UpdateNoPaint() {
    TRestore<bool> restore{BlockPaint, BlockPaint};
    BlockPaint = true;
    V.Update();
}

void TRSViewUpdate::UpdateAs(TRSUpdateReason Reason) {
    V.SetUpdateReason(Reason);
    V.Update();
}

void TRSViewUpdate::Update() {
    if (fUpdateLocked > 0 || !fHost.UpdInitialized())
        return;
    if (PendingLayersChange) {
        PendingLayersChange = false;
        V.ImageChange(3);
    }
    V.WaitForImageReady();
    IsUpdating = true;
    struct TEndSteps {
        TRastrumView& View;
        TRSViewUpdate& Part;
        ~TEndSteps() {
            View.SetUpdateReason(TRSUpdateReason::rsurDefault);
            Part.IsUpdating = false;
        }
    } end{V, *this};
    TRSViewPainting& paint = fHost.UpdPainting();
    TRSViewport& vp = fHost.UpdViewport();
    TRSItemStack<TRSLayer>& layers = fHost.UpdLayers();
    paint.UpkeepLive();
    // Only the drag's own update keeps the composition below the dragged layer.
    if (MaskCacheLayer == -1 || MaskCacheLayer != V.StackEditor().DraggedItem())
        paint.DropDrag();
    for (size_t i = 0; i < layers.size(); ++i) {
        if (MaskCacheLayer == -1 || MaskCacheLayer == static_cast<int32_t>(i))
            layers[i]->RS_CachedLayerMask.reset();
        layers[i]->Update();
    }
    MaskCacheLayer = -1;
    V.RefreshLayersRect();
    if ((vp.AutoStretch || vp.AutoShrink) && !vp.TempDisableAutoFit && V.MaxLayerWidth() != 0 &&
        V.MaxLayerHeight() != 0) {
        double z = V.ZoomX();
        fHost.UpdMessages().ViewChanging(2, z);
        z = V.AutoFitZoom();
        if (z < 0.01)
            z = 0.01;
        V.PlaceImage();
        vp.ZoomKeepCentre(z, TScrollStyle::ssBoth);
        V.PlaceImage();
        V.BuildLuts();
        fHost.UpdMessages().ViewChange(0);
        if (V.UpdateReason() == TRSUpdateReason::rsurIO && vp.FitCropping != 0 && V.Center())
            V.CenterImage();
        ViewStable = 0;
        fHost.UpdSelectionSettle(0);
    }
    fHost.UpdFollowImageSize();
    if (V.CanPaint() || vp.DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen)) {
        const int32_t cw = V.ClientWidth(), ch = V.ClientHeight();
        V.PlaceImage();
        V.BuildLuts();
        int32_t mx, my;
        V.GetMaxViewXY(mx, my);
        bool moved = false;
        if (V.ViewX() > mx) {
            fHost.UpdMessages().ViewChanging(0, mx);
            vp.SetOrigin(mx, V.ViewY());
            moved = true;
        }
        if (V.ViewY() > my) {
            fHost.UpdMessages().ViewChanging(1, my);
            vp.SetOrigin(V.ViewX(), my);
            moved = true;
        }
        if (moved)
            fHost.UpdMessages().ViewChange(0);
        try {
            fHost.UpdScrollBars();
        } catch (...) {
        }
        if ((cw != V.ClientWidth() || ch != V.ClientHeight()) && !fUpdateInsideUpdate) {
            TRestore<bool> guard{fUpdateInsideUpdate, false};
            fUpdateInsideUpdate = true;
            const TRSUpdateReason reason = V.UpdateReason();
            V.Update();
            V.SetUpdateReason(reason);
        }
    }
    V.PlaceImage();
    V.BuildLuts();
    fHost.UpdRulers();
    paint.BackDirty = true;
    paint.FullRequest = true;
    if (V.CanPaint() && !BlockPaint && Invalidate)
        V.InvalidateClient();
    // The navigator shows this picture too: it places it again (another size, another
    // zoom to fit) before its frame is set, or it keeps the old picture's placement.
    if (TRastrumView* nav = V.Navigator();
        nav && nav->LockPaintCount() == 0 &&
        (V.UpdateReason() == TRSUpdateReason::rsurDefault || V.UpdateReason() == TRSUpdateReason::rsurIO))
        nav->Update();
    V.UpdateNavigatorSelection();
    V.RequestToolbarRefresh();
}

void TRSViewUpdate::UpdateRect(const TRect& Rect, bool UpdateNow) {
    fHost.UpdPainting().BackDirty = true;
    V.InvalidateClientRect(Rect);
    if (UpdateNow)
        V.RepaintNow();
}

void TRSViewUpdate::UpdateImageRect(const TRect& Rect) {
    const TRect r{V.XBmp2Scr(Rect.Left), V.YBmp2Scr(Rect.Top), V.XBmp2Scr(Rect.Right) + 1,
                  V.YBmp2Scr(Rect.Bottom) + 1};
    V.UpdateRect(r, false);
}

void TRSViewUpdate::RestartViewStable(bool Now) {
    TRSViewport& vp = fHost.UpdViewport();
    if (!Now) {
        if (vp.DelayZoomFilter && vp.ZoomFilter != TResampleFilter::rfNone &&
            (V.ZoomX() != 100 || V.ZoomY() != 100))
            ViewStable = vp.DelayZoomTicks;
        fHost.UpdSelectionSettle(vp.DelayAniSelTicks);
        return;
    }
    fHost.UpdSelectionSettle(0);
    if (ViewStable > 0) {
        ViewStable = 0;
        V.Update();
    }
}

void TRSViewUpdate::SetEnableAlphaChannel(bool Value) {
    if (Value == EnableAlphaChannel)
        return;
    EnableAlphaChannel = Value;
    V.Update();
}

// ---------------------------------------------------------------------------------------
// The image's state

void TRSViewUpdate::ImageChange(int32_t ChangeSource) {
    fHost.UpdModified() = true;
    // A layer being dragged out or having its points edited tells of itself when it is done.
    if (ChangeSource == 3 && fHost.UpdToolsHoldLayerChanges())
        return;
    if (ChangeSource == 0 && !V.Playing())
        fHost.UpdViewport().TempDisableAutoFit = false;
    if (V.OnImageChange)
        V.OnImageChange(&V);
    if (V.OnImageChangeEx)
        V.OnImageChangeEx(&V, ChangeSource);
    V.ToolsImageChanged();
    fHost.UpdPainting().LiveStale = true;
    // A new frame keeps the rhythm of its own delay.
    if (V.Playing())
        fHost.UpdRearmPlayback();
    // A change while the component is being loaded or read from a form stream (no form streams
    // here yet), or while it shows the blank design view, is not content of its own.
    const TComponentState& state = V.ComponentState();
    bool& content = fHost.UpdHasContent();
    if (!content && V.UpdateReason() != TRSUpdateReason::rsurComponentStuffChanged &&
        V.LayersCurrent() == 0 && !state.Contains(TComponentStateItem::csLoading) &&
        !state.Contains(TComponentStateItem::csReading) && !V.IsBlankDesignView())
        content = true;
    V.CallBitmapChangeEvents(TRSChangeType::rsctImageChange);
}

void TRSViewUpdate::Clear() {
    if (fHost.UpdImageValid()) {
        TRSBitmap& b = *fHost.UpdImage();
        b.Fill(static_cast<double>(static_cast<uint32_t>(ColorToRGB(V.Background())) & 0xFFFFFF));
        if (b.HasAlphaChannel())
            b.RemoveAlphaChannel(false, V.Background());
    }
    V.Update();
    V.ImageChange(2);
}

void TRSViewUpdate::Blank() {
    // Playback first: the image change below would otherwise restart its timer and the next
    // frame would load over the blank view.
    V.SetPlaying(false);
    fHost.UpdStopTransition();
    if (fHost.UpdImageValid())
        fHost.UpdImage()->Allocate(1, 1, fHost.UpdImage()->PixelFormat());
    V.Clear();
    fHost.UpdHasContent() = false;
}

void TRSViewUpdate::ClearAll() {
    V.LockUpdate();
    V.LayersClear(true);
    // The layers' change is told now, not at the unlock, where it would mark the blank
    // image as content.
    if (PendingLayersChange) {
        PendingLayersChange = false;
        V.ImageChange(3);
    }
    V.Blank();
    V.UnlockUpdate();
}

bool TRSViewUpdate::IsEmpty(bool QuickCheck) {
    if (!fHost.UpdImageValid())
        return true;
    const TRSBitmap& b = *fHost.UpdImage();
    if (QuickCheck)
        return b.Width() < 2 && b.Height() < 2;
    if (fHost.UpdHasContent() && V.LayersCurrent() == 0)
        return false;
    if (b.Width() > 1 && b.Height() > 1 && b.Modified())
        return false;
    // A 1 x 1 image is the blanked view's, whatever its colour.
    if (b.Width() <= 1 && b.Height() <= 1)
        return true;
    return BitmapIsBlank();
}

bool TRSViewUpdate::BitmapIsBlank() {
    TRSBitmap& b = *fHost.UpdImage();
    const ActionDispatcher& d = ActionDispatcher::Instance();
    TBlankAnswer& a = fBlankAnswer;
    const auto format = static_cast<int32_t>(b.PixelFormat());
    if (d.InPass() && a.Pass == d.UpdatePasses() && a.Bitmap == &b && a.Width == b.Width() &&
        a.Height == b.Height() && a.Format == format)
        return a.Blank;
    a = {&b, d.InPass() ? d.UpdatePasses() : -1, b.Width(), b.Height(), format, b.IsBlank()};
    return a.Blank;
}

bool TRSViewUpdate::Modified() {
    const TRSBitmap* b = fHost.UpdImage();
    if (b && b->Modified())
        return true;
    return fHost.UpdModified();
}

void TRSViewUpdate::SetModified(bool Value) {
    fHost.UpdModified() = Value;
    if (!Value && fHost.UpdImage())
        fHost.UpdImage()->SetModified(false);
}

} // namespace rs
