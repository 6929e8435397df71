// The navigator link between two views, external bitmaps and the resolution change.
#include <algorithm>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsmath.h"
#include "rsresample.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Navigator

void TRastrumView::ReleaseNavigator() {
    if (fNavigator) {
        TRastrumView* nav = fNavigator;
        fNavigator = nullptr;
        nav->fNavigatorSource = nullptr;
        nav->OnMouseWheel = nullptr;
        // The navigator gets an own bitmap back unless it kept its own all along.
        if (nav->fExternalBitmap && nav->fExternalBitmap == fRSBitmap)
            nav->SetExternalBitmap(nullptr);
        nav->fIsNavigator = false;
        nav->fNavigatorFrame = TRect{0, 0, 0, 0};
        RemoveFreeNotification(nav);
    }
    if (fNavigatorSource) {
        TRastrumView* src = fNavigatorSource;
        fNavigatorSource = nullptr;
        src->fNavigator = nullptr;
        RemoveFreeNotification(src);
    }
}

void TRastrumView::SetNavigator(TRastrumView* Nav, const TRSNavigatorOptions& Options) {
    if (Nav == this)
        return;
    if (Nav && (!CurrentLayerOrNull() || CurrentLayer()->Kind() != TRSLayerKind::rslkImage))
        SetLayersCurrent(0);
    ReleaseNavigator();
    if (!Nav)
        return;
    // A view serves one source at a time.
    Nav->ReleaseNavigator();
    fNavigator = Nav;
    Nav->fNavigatorSource = this;
    Nav->fIsNavigator = true;
    Nav->SetEnableAlphaChannel(fEnableAlphaChannel);
    Nav->SetAutoShrink(true);
    Nav->SetAutoStretch(true);
    if (!Options.Contains(TRSNavigatorOptionsItem::rsnoDontAssignNavBitmap))
        Nav->SetExternalBitmap(fRSBitmap);
    Nav->fNavigatorOptions = Options;
    if (Options.Contains(TRSNavigatorOptionsItem::rsnoMouseWheelZoom))
        Nav->OnMouseWheel = [this](TObject*, const TShiftState&, int32_t Delta, const TPoint& Pos,
                                   bool& Handled) { NavigatorMouseWheel(Delta, Pos, Handled); };
    FreeNotification(Nav);
    UpdateNavigatorSelection();
}

void TRastrumView::Notification(TComponent* AComponent, TOperation Operation) {
    TRSView::Notification(AComponent, Operation);
    if (Operation != TOperation::opRemove)
        return;
    if (AComponent == fNavigator)
        fNavigator = nullptr;
    if (AComponent == fNavigatorSource) {
        fNavigatorSource = nullptr;
        fIsNavigator = false;
    }
}

void TRastrumView::SetNavigatorFrame(const TRect& Frame) {
    fNavigatorFrame = Frame;
    fUpdateBackBuffer = true;
    InvalidateClient();
}

void TRastrumView::UpdateNavigatorSelection() {
    if (!fNavigator || fNavigatorInside || fLockPaint > 0 || fUpdateLocked > 0)
        return;
    TRestore<bool> inside{fNavigatorInside, false};
    fNavigatorInside = true;
    if (!fNavigator->fNavigatorOptions.Contains(TRSNavigatorOptionsItem::rsnoDontPaintSrcBitmap) &&
        CanPaint())
        RepaintNow();
    const int32_t srcWidth = RSBitmap_Width(), navWidth = fNavigator->RSBitmap_Width();
    if (srcWidth <= 0 || navWidth <= 0)
        return;
    const double ratio = static_cast<double>(navWidth) / srcWidth;
    fNavigator->SetNavigatorFrame(TRect{RoundI(XScr2Bmp(fOffX) * ratio), RoundI(YScr2Bmp(fOffY) * ratio),
                                        RoundI(XScr2Bmp(fOffX + fExtX) * ratio),
                                        RoundI(YScr2Bmp(fOffY + fExtY) * ratio)});
}

void TRastrumView::MoveNavigatorFrame(int32_t X1, int32_t Y1) {
    const TRect f = fNavigatorFrame;
    SetNavigatorFrame(TRect{X1, Y1, X1 + (f.Right - f.Left), Y1 + (f.Bottom - f.Top)});
    if (fNavigatorSource)
        fNavigatorSource->NavigatorSelectionChanging();
}

void TRastrumView::NavigatorSelectionChanging() {
    if (!fNavigator || fNavigatorInside)
        return;
    if (fNavigator->fNavigatorOptions.Contains(TRSNavigatorOptionsItem::rsnoDontRefreshSrcIfNavNotFocused) &&
        !fNavigator->Focused())
        return;
    TRestore<bool> inside{fNavigatorInside, false};
    fNavigatorInside = true;
    const int32_t srcWidth = RSBitmap_Width(), navWidth = fNavigator->RSBitmap_Width();
    if (srcWidth <= 0 || navWidth <= 0)
        return;
    const double ratio = static_cast<double>(srcWidth) / navWidth;
    const TRect f = fNavigator->fNavigatorFrame;
    SetViewXY(RoundI(f.Left * ratio * fZoomX / 100), RoundI(f.Top * ratio * fZoomY / 100));
}

void TRastrumView::NavigatorMouseWheel(int32_t WheelDelta, const TPoint& MousePos, bool& Handled) {
    if (!fNavigator)
        return;
    const TRSMouseWheelParams& wp = fNavigator->MouseWheelParams();
    int32_t direction = WheelDelta < 1 ? 1 : -1;
    if (wp.InvertDirection)
        direction = -direction;
    double z = fZoomX;
    if (wp.Variation == TRSMouseWheelParamsVariation::rsmwAbsolute)
        z = fZoomX + direction * wp.Value;
    else
        z = fZoomX + direction * std::max<double>(Round(wp.Value * fZoomX / 100), 1);
    if (z > fZoomX && OnZoomIn)
        OnZoomIn(this, z);
    else if (z < fZoomX && OnZoomOut)
        OnZoomOut(this, z);
    if (wp.ZoomPosition == TRSMouseWheelParamsZoomPosition::rsmwMouse) {
        // The navigator's client point, through its bitmap, to this view's client.
        const int32_t srcWidth = RSBitmap_Width(), navWidth = fNavigator->RSBitmap_Width();
        const double ratio = navWidth > 0 ? static_cast<double>(srcWidth) / navWidth : 1.0;
        const int32_t bx = RoundI(fNavigator->XScr2Bmp(MousePos.X) * ratio);
        const int32_t by = RoundI(fNavigator->YScr2Bmp(MousePos.Y) * ratio);
        ZoomAt(XBmp2Scr(bx), YBmp2Scr(by), z, false);
    } else {
        SetZoom(z);
    }
    Handled = true;
}

// ---------------------------------------------------------------------------------------
// External bitmap

void TRastrumView::SetExternalBitmap(TRSBitmap* Bmp) {
    WaitForImageReady();
    if (!CurrentLayerOrNull())
        return;
    if (CurrentLayer()->Kind() != TRSLayerKind::rslkImage)
        SetLayersCurrent(0);
    auto* layer = dynamic_cast<TRSImageLayer*>(CurrentLayerOrNull());
    if (!layer)
        return;
    TRSBitmap* old = layer->Bitmap();
    const bool ownedOld = layer->RS_FreeBitmapOnDestroy();
    if (old && old->RS_Owner() == this)
        old->RS_SetOwner(nullptr);
    if (Bmp == old) {
        if (Bmp && !ownedOld)
            Bmp->RS_SetOwner(this);
        return;
    }
    TRSBitmap* now = Bmp;
    if (!Bmp) {
        now = new TRSBitmap();
        now->SetLocation(TRSLocation::rsFile);
        now->Allocate(1, 1, TRSPixelFormat::rs24RGB);
    }
    layer->SetBitmapEx(now, false);
    layer->RS_SetFreeBitmapOnDestroy(Bmp == nullptr);
    if (Bmp)
        Bmp->RS_SetOwner(this);
    if (fRSBitmap == old)
        fRSBitmap = now;
    fExternalBitmap = Bmp;
    // The components follow the new bitmap before the old one can go.
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    if (ownedOld)
        delete old;
    if (Bmp)
        Update();
}

void TRastrumView::RSBitmapDestroyed(TRSBitmap* Bitmap) {
    if (!Bitmap || Bitmap != fExternalBitmap)
        return;
    // The caller freed the bitmap it lent: back to an own, empty one, shown at once.
    Bitmap->RS_SetOwner(nullptr);
    const int32_t current = fLayersCurrent;
    for (int32_t i = 0; i < LayersCount(); ++i)
        if (LayerBitmap(i) == Bitmap) {
            fLayersCurrent = i;
            SetExternalBitmap(nullptr);
        }
    fLayersCurrent = std::min(current, LayersCount() - 1);
    fExternalBitmap = nullptr;
    Update();
}

// ---------------------------------------------------------------------------------------
// Resolution

bool TRastrumView::ChangeResolution(int32_t NewDPI, TResampleFilter ResampleFilter) {
    WaitForImageReady();
    if (NewDPI <= 0)
        return false;
    TIOParams& p = IO().Params();
    if (p.DpiX() <= 0 || p.DpiY() <= 0)
        return false;
    const double oldDPI = p.DpiY();
    auto scaled = [&](double V) { return RoundI(V / oldDPI * NewDPI); };
    LockUpdate();
    const int32_t current = fLayersCurrent;
    {
        struct TEnd {
            TRastrumView* V;
            int32_t Current;
            ~TEnd() {
                V->fLayersCurrent = Current;
                V->UnlockUpdate();
            }
        } end{this, current};
        for (int32_t i = 0; i < LayersCount(); ++i) {
            fLayersCurrent = i;
            TRSLayer* layer = fLayers[static_cast<size_t>(i)].get();
            if (auto* image = dynamic_cast<TRSImageLayer*>(layer)) {
                TRSBitmap* bmp = image->Bitmap();
                if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0)
                    continue;
                const int32_t h = std::max(1, scaled(bmp->Height()));
                const int32_t w = std::max(1, RoundI(static_cast<double>(bmp->Width()) * h / bmp->Height()));
                const TRSTask task = fProgressTask;
                fProgressTask = TRSTask::rstProcessing;
                ResampleBitmapInPlace(*bmp, ResampleFilter, w, h, this, OnProgress);
                fProgressTask = task;
                if (i == 0) {
                    const int32_t oldX = p.DpiX();
                    p.SetDpiY(NewDPI);
                    p.SetDpiX(scaled(oldX));
                }
            } else {
                layer->SetWidth(scaled(layer->Width()));
                layer->SetHeight(scaled(layer->Height()));
            }
            if (i > 0) {
                layer->SetPosX(scaled(layer->PosX()));
                layer->SetPosY(scaled(layer->PosY()));
            }
        }
    }
    if (OnFinishWork)
        OnFinishWork(this);
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    Update();
    return true;
}

} // namespace rs
