// The image view's update, its locks and the image's state (rsviewupdate.h).
#include "rsviewupdate.h"

#include "actions.h"
#include "rsviewcontext.h"
#include "rsviewhelpers_p.h"
#include "rsviewport.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "syscolors.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Locks

void TRSViewUpdate::UnlockUpdateEx() {
    if (fUpdateLocked > 0)
        --fUpdateLocked;
}

void TRSViewUpdate::UnlockUpdate() {
    UnlockUpdateEx();
    if (fUpdateLocked == 0)
        fHost.UpdUpdate();
}

int32_t TRSViewUpdate::UnlockPaint() {
    if (fLockPaint > 0)
        --fLockPaint;
    if (fLockPaint == 0)
        fHost.UpdUpdate();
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
    fHost.UpdUpdate();
}

void TRSViewUpdate::UpdateAs(TRSUpdateReason Reason) {
    fHost.UpdSetReason(Reason);
    fHost.UpdUpdate();
}

void TRSViewUpdate::Update() {
    if (fUpdateLocked > 0 || !fHost.UpdInitialized())
        return;
    if (PendingLayersChange) {
        PendingLayersChange = false;
        fHost.UpdImageChange(3);
    }
    fHost.UpdWaitForImage();
    IsUpdating = true;
    struct TEndSteps {
        IRSViewUpdateHost& Host;
        TRSViewUpdate& Part;
        ~TEndSteps() {
            Host.UpdSetReason(TRSUpdateReason::rsurDefault);
            Part.IsUpdating = false;
        }
    } end{fHost, *this};
    TRSViewport& vp = fCtx.Viewport();
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    // Only the drag's own update keeps the composition below the dragged layer.
    fHost.UpdPaintingBeforeUpdate(MaskCacheLayer == -1 || MaskCacheLayer != fHost.UpdDraggedItem());
    for (size_t i = 0; i < layers.size(); ++i) {
        if (MaskCacheLayer == -1 || MaskCacheLayer == static_cast<int32_t>(i))
            layers[i]->RS_CachedLayerMask.reset();
        layers[i]->Update();
    }
    MaskCacheLayer = -1;
    fHost.UpdRefreshLayersRect();
    if ((vp.AutoStretch || vp.AutoShrink) && !vp.TempDisableAutoFit && vp.LayersRect().width != 0 &&
        vp.LayersRect().height != 0) {
        double z = vp.ZoomX();
        fHost.UpdViewChanging(2, z);
        z = vp.AutoFitZoom();
        if (z < 0.01)
            z = 0.01;
        fHost.UpdPlaceImage();
        vp.ZoomKeepCentre(z, TScrollStyle::ssBoth);
        fHost.UpdPlaceImage();
        vp.BuildTables();
        fHost.UpdViewChange(0);
        if (fHost.UpdReason() == TRSUpdateReason::rsurIO && vp.FitCropping != 0 &&
            vp.HorizAlignment == TRSHAlign::rshCenter && vp.VertAlignment == TRSVAlign::rsvCenter)
            fHost.UpdCenterImage();
        ViewStable = 0;
        fCtx.Selection().SelStable = 0;
    }
    fHost.UpdFollowImageSize();
    if (fHost.UpdCanPaint() || vp.DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen)) {
        const int32_t cw = fHost.UpdClientWidth(), ch = fHost.UpdClientHeight();
        fHost.UpdPlaceImage();
        vp.BuildTables();
        int32_t mx, my;
        vp.MaxOrigin(mx, my);
        bool moved = false;
        if (vp.ViewX() > mx) {
            fHost.UpdViewChanging(0, mx);
            vp.SetOrigin(mx, vp.ViewY());
            moved = true;
        }
        if (vp.ViewY() > my) {
            fHost.UpdViewChanging(1, my);
            vp.SetOrigin(vp.ViewX(), my);
            moved = true;
        }
        if (moved)
            fHost.UpdViewChange(0);
        try {
            fHost.UpdScrollBars();
        } catch (...) {
        }
        if ((cw != fHost.UpdClientWidth() || ch != fHost.UpdClientHeight()) && !fUpdateInsideUpdate) {
            TRestore<bool> guard{fUpdateInsideUpdate, false};
            fUpdateInsideUpdate = true;
            const TRSUpdateReason reason = fHost.UpdReason();
            fHost.UpdUpdate();
            fHost.UpdSetReason(reason);
        }
    }
    fHost.UpdPlaceImage();
    vp.BuildTables();
    fHost.UpdRulers();
    fHost.UpdBackDirty(true);
    if (fHost.UpdCanPaint() && !BlockPaint && Invalidate)
        fHost.UpdRepaint();
    // The navigator shows this picture too: it places it again (another size, another
    // zoom to fit) before its frame is set, or it keeps the old picture's placement.
    if (fHost.UpdReason() == TRSUpdateReason::rsurDefault || fHost.UpdReason() == TRSUpdateReason::rsurIO)
        fHost.UpdNavigator();
    fHost.UpdNavigatorFrame();
    fHost.UpdToolbarRefresh();
}

void TRSViewUpdate::UpdateRect(const TRect& Rect, bool UpdateNow) {
    fHost.UpdBackDirty(false);
    fHost.UpdRepaintRect(Rect);
    if (UpdateNow)
        fHost.UpdRepaintNow();
}

void TRSViewUpdate::UpdateImageRect(const TRect& Rect) {
    const TRSViewport& vp = fCtx.Viewport();
    const TRect r{vp.ToClient(Rect.Left, false, false), vp.ToClient(Rect.Top, true, false),
                  vp.ToClient(Rect.Right, false, false) + 1, vp.ToClient(Rect.Bottom, true, false) + 1};
    UpdateRect(r, false);
}

void TRSViewUpdate::RestartViewStable(bool Now) {
    TRSViewport& vp = fCtx.Viewport();
    if (!Now) {
        if (vp.DelayZoomFilter && vp.ZoomFilter != TResampleFilter::rfNone &&
            (vp.ZoomX() != 100 || vp.ZoomY() != 100))
            ViewStable = vp.DelayZoomTicks;
        fCtx.Selection().SelStable = vp.DelayAniSelTicks;
        return;
    }
    fCtx.Selection().SelStable = 0;
    if (ViewStable > 0) {
        ViewStable = 0;
        fHost.UpdUpdate();
    }
}

void TRSViewUpdate::SetEnableAlphaChannel(bool Value) {
    if (Value == EnableAlphaChannel)
        return;
    EnableAlphaChannel = Value;
    fHost.UpdUpdate();
}

// ---------------------------------------------------------------------------------------
// The image's state

void TRSViewUpdate::ImageChange(int32_t ChangeSource) {
    fHost.UpdModified() = true;
    // A layer being dragged out or having its points edited tells of itself when it is done.
    if (ChangeSource == 3 && fHost.UpdToolsHoldLayerChanges())
        return;
    if (ChangeSource == 0 && !fHost.UpdPlaying())
        fCtx.Viewport().TempDisableAutoFit = false;
    fHost.UpdFireImageChange(ChangeSource);
    fHost.UpdToolsImageChanged();
    fHost.UpdLiveStale();
    // A new frame keeps the rhythm of its own delay.
    if (fHost.UpdPlaying())
        fHost.UpdRearmPlayback();
    // A change while the component is being loaded or read from a form stream (no form streams
    // here yet), or while it shows the blank design view, is not content of its own.
    bool& content = fHost.UpdHasContent();
    if (!content && fHost.UpdReason() != TRSUpdateReason::rsurComponentStuffChanged &&
        fCtx.Layers().CurrentIndex() == 0 && !fHost.UpdLoadingOrDesign())
        content = true;
    fHost.UpdBitmapChanged();
}

void TRSViewUpdate::Clear() {
    if (fHost.UpdImageValid()) {
        TRSBitmap& b = *fHost.UpdImage();
        b.Fill(static_cast<double>(static_cast<uint32_t>(ColorToRGB(fHost.UpdBackground())) & 0xFFFFFF));
        if (b.HasAlphaChannel())
            b.RemoveAlphaChannel(false, fHost.UpdBackground());
    }
    fHost.UpdUpdate();
    fHost.UpdImageChange(2);
}

void TRSViewUpdate::Blank() {
    // Playback first: the image change below would otherwise restart its timer and the next
    // frame would load over the blank view.
    fHost.UpdStopPlaying();
    fHost.UpdStopTransition();
    if (fHost.UpdImageValid())
        fHost.UpdImage()->Allocate(1, 1, fHost.UpdImage()->PixelFormat());
    Clear();
    fHost.UpdHasContent() = false;
}

void TRSViewUpdate::ClearAll() {
    LockUpdate();
    fHost.UpdClearLayers();
    // The layers' change is told now, not at the unlock, where it would mark the blank
    // image as content.
    if (PendingLayersChange) {
        PendingLayersChange = false;
        fHost.UpdImageChange(3);
    }
    fHost.UpdBlank();
    UnlockUpdate();
}

bool TRSViewUpdate::IsEmpty(bool QuickCheck) {
    if (!fHost.UpdImageValid())
        return true;
    const TRSBitmap& b = *fHost.UpdImage();
    if (QuickCheck)
        return b.Width() < 2 && b.Height() < 2;
    if (fHost.UpdHasContent() && fCtx.Layers().CurrentIndex() == 0)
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
