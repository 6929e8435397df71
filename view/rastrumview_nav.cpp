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
        nav->OnSelectionChanging = nullptr;
        // The navigator gets an own bitmap back unless it kept its own all along.
        if (nav->fExternalBitmap && nav->fExternalBitmap == fRSBitmap)
            nav->SetExternalBitmap(nullptr);
        nav->fIsNavigator = false;
        // The frame was ours, not a selection the navigator's user made.
        nav->Deselect();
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
    if (Nav && (!CurrentLayerOrNull() || !CurrentLayer()->IsImage()))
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
    // The frame is the navigator's selection, in its bitmap's pixels; it can be dragged.
    Nav->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    Nav->SetSelectionOptions(
        TRSSelectionOptions{TRSSelectionOption::rssoMoveable, TRSSelectionOption::rssoCanScroll});
    if (!Options.Contains(TRSNavigatorOptionsItem::rsnoDontAssignNavBitmap))
        Nav->SetExternalBitmap(fRSBitmap);
    Nav->fNavigatorOptions = Options;
    if (Options.Contains(TRSNavigatorOptionsItem::rsnoMouseWheelZoom))
        Nav->OnMouseWheel = [this](TObject*, const TShiftState&, int32_t Delta, const TPoint& Pos,
                                   bool& Handled) { NavigatorMouseWheel(Delta, Pos, Handled); };
    Nav->OnSelectionChanging = [this](TObject*) { NavigatorSelectionChanging(); };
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

TRect TRastrumView::NavigatorFrame() const {
    const TRSVectorizedSelection& v = fParts->Sel->Model().Outline();
    if (!fIsNavigator || !fParts->Sel->Model().Selected() || v.PointsCount() < 2)
        return TRect{0, 0, 0, 0};
    return TRect{v.RX1, v.RY1, v.RX2, v.RY2};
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
    const int32_t x1 = RoundToInt32(XScr2Bmp(OffsetX()) * ratio),
                  y1 = RoundToInt32(YScr2Bmp(OffsetY()) * ratio);
    const int32_t x2 = RoundToInt32(XScr2Bmp(OffsetX() + ExtentX()) * ratio),
                  y2 = RoundToInt32(YScr2Bmp(OffsetY() + ExtentY()) * ratio);
    TRastrumView& nav = *fNavigator;
    nav.SetSelectionAbsWidth(x2 - x1);
    nav.SetSelectionAbsHeight(y2 - y1);
    nav.SetSelectionAspectRatio(0);
    nav.Select(x1, y1, x2, y2);
}

void TRastrumView::MoveNavigatorFrame(int32_t X1, int32_t Y1) {
    const TRect f = NavigatorFrame();
    if (f.Right <= f.Left)
        return;
    MoveSelection(X1 - f.Left, Y1 - f.Top);
    if (OnSelectionChanging)
        OnSelectionChanging(this);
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
    SetViewXY(RoundToInt32(fNavigator->SelX1() * ratio * ZoomX() / 100),
              RoundToInt32(fNavigator->SelY1() * ratio * ZoomY() / 100));
}

void TRastrumView::NavigatorMouseWheel(int32_t WheelDelta, const TPoint& MousePos, bool& Handled) {
    if (!fNavigator)
        return;
    const TRSMouseWheelParams& wp = fNavigator->MouseWheelParams();
    int32_t direction = WheelDelta < 1 ? 1 : -1;
    if (wp.InvertDirection)
        direction = -direction;
    double z = ZoomX();
    if (wp.Variation == TRSMouseWheelParamsVariation::rsmwAbsolute)
        z = ZoomX() + direction * wp.Value;
    else
        z = ZoomX() + direction * std::max<double>(Round(wp.Value * ZoomX() / 100), 1);
    if (z > ZoomX() && OnZoomIn)
        OnZoomIn(this, z);
    else if (z < ZoomX() && OnZoomOut)
        OnZoomOut(this, z);
    if (wp.ZoomPosition == TRSMouseWheelParamsZoomPosition::rsmwMouse) {
        // The navigator's client point, through its bitmap, to this view's client.
        const int32_t srcWidth = RSBitmap_Width(), navWidth = fNavigator->RSBitmap_Width();
        const double ratio = navWidth > 0 ? static_cast<double>(srcWidth) / navWidth : 1.0;
        const int32_t bx = RoundToInt32(fNavigator->XScr2Bmp(MousePos.X) * ratio);
        const int32_t by = RoundToInt32(fNavigator->YScr2Bmp(MousePos.Y) * ratio);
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
    if (!CurrentLayer()->IsImage())
        SetLayersCurrent(0);
    TRSLayer* layer = CurrentLayerOrNull();
    if (!layer || !layer->IsImage())
        return;
    TRSBitmap* old = layer->ImageBitmap();
    const bool ownedOld = layer->OwnsImageBitmap();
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
    layer->ReplaceImageBitmap(now, Bmp == nullptr);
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
    const int32_t current = fLayers.CurrentIndex();
    for (int32_t i = 0; i < LayersCount(); ++i)
        if (LayerBitmap(i) == Bitmap) {
            fLayers.SetCurrentIndex(i);
            SetExternalBitmap(nullptr);
        }
    fLayers.SetCurrentIndex(std::min(current, LayersCount() - 1));
    fExternalBitmap = nullptr;
    Update();
}

// ---------------------------------------------------------------------------------------
// Legacy bitmap

bool TRastrumView::LegacyBitmap() const {
    return fRSBitmap != nullptr && fRSBitmap->Location() == TRSLocation::rsTBitmap;
}

void TRastrumView::SetLegacyBitmap(bool Value) {
    if (Value == LegacyBitmap())
        return;
    if (LayersCount() > 0)
        SetLayersCurrent(0);
    if (fRSBitmap == nullptr)
        return;
    // The pixels move between the view's own storage and a class-library bitmap.
    fRSBitmap->SetLocation(Value ? TRSLocation::rsTBitmap : TRSLocation::rsFile);
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    Update();
}

TBitmap* TRastrumView::Bitmap() {
    SetLegacyBitmap(true);
    return fRSBitmap != nullptr ? fRSBitmap->VclBitmap() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Moving the content to another view

void TRastrumView::MoveContentTo(TRastrumView* Destination) {
    if (Destination == nullptr || Destination == this)
        return;
    WaitForImageReady();
    Destination->WaitForImageReady();
    if (LayersCount() > 0)
        SetLayersCurrent(0);
    // Both navigator links are let go of and made again at the end.
    struct TLink {
        TRastrumView* View;
        TRastrumView* Nav;
        TRSNavigatorOptions Options;
    };
    TLink links[2] = {
        {this, fNavigator, fNavigator ? fNavigator->fNavigatorOptions : TRSNavigatorOptions{}},
        {Destination, Destination->fNavigator,
         Destination->fNavigator ? Destination->fNavigator->fNavigatorOptions : TRSNavigatorOptions{}}};
    for (TLink& l : links)
        if (l.Nav)
            l.View->SetNavigator(nullptr, {});
    // A selection belongs to the image it was made on.
    Deselect();
    Destination->Deselect();
    const bool legacy = LegacyBitmap();
    Destination->IO().Params().Assign(IO().Params());

    // Destination's layers go; it takes ours, with their identities, the image and a lent
    // bitmap's link.
    Destination->fLayers.Clear();
    Destination->fLayers = std::move(fLayers);
    for (auto& layer : Destination->fLayers)
        layer->RS_SetOwner(Destination);
    Destination->fRSBitmap = fRSBitmap;
    Destination->fLayers.SetCurrentIndex(fLayers.CurrentIndex());
    if (Destination->fExternalBitmap && Destination->fExternalBitmap->RS_Owner() == Destination)
        Destination->fExternalBitmap->RS_SetOwner(nullptr);
    Destination->fExternalBitmap = fExternalBitmap;
    if (fExternalBitmap)
        fExternalBitmap->RS_SetOwner(Destination);
    fExternalBitmap = nullptr;

    // This view starts again with an empty layer 0 over a new bitmap.
    fLayers.Clear();
    auto bmp = std::make_unique<TRSBitmap>();
    bmp->SetLocation(legacy ? TRSLocation::rsTBitmap : TRSLocation::rsFile);
    bmp->Allocate(1, 1, TRSPixelFormat::rs24RGB);
    auto layer0 = std::make_unique<TRSImageLayer>(this, bmp.release(), true);
    layer0->SetVisibleBox(false);
    layer0->SetLocked(true);
    fRSBitmap = layer0->Bitmap();
    fLayers.Add(std::move(layer0));
    fLayers.SetCurrentIndex(0);

    Destination->CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    Destination->Update();
    Update();
    for (TLink& l : links)
        if (l.Nav)
            l.View->SetNavigator(l.Nav, l.Options);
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
    auto scaled = [&](double V) { return RoundToInt32(V / oldDPI * NewDPI); };
    LockUpdate();
    const int32_t current = fLayers.CurrentIndex();
    {
        struct TEnd {
            TRastrumView* V;
            int32_t Current;
            ~TEnd() {
                V->fLayers.SetCurrentIndex(Current);
                V->UnlockUpdate();
            }
        } end{this, current};
        for (int32_t i = 0; i < LayersCount(); ++i) {
            fLayers.SetCurrentIndex(i);
            TRSLayer* layer = fLayers[static_cast<size_t>(i)].get();
            if (layer->IsImage()) {
                TRSBitmap* bmp = layer->ImageBitmap();
                if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0)
                    continue;
                const int32_t h = std::max(1, scaled(bmp->Height()));
                const int32_t w =
                    std::max(1, RoundToInt32(static_cast<double>(bmp->Width()) * h / bmp->Height()));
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
