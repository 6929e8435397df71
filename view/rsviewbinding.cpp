// The binding of the image view's picture (rsviewbinding.h): the navigator link between two
// views, lent and legacy bitmaps, moving the content to another view, the resolution and its
// change, the measurement scale.
#include <algorithm>
#include <cmath>

#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsvectorizedselection.h"
#include "rsviewbinding.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Navigator

void TRSViewBinding::ReleaseNavigator() {
    if (fNavigator) {
        TRastrumView* nav = fNavigator;
        TRSViewBinding& other = fHost.BindingOf(*nav);
        fNavigator = nullptr;
        other.fNavigatorSource = nullptr;
        nav->OnMouseWheel = nullptr;
        nav->OnSelectionChanging = nullptr;
        // The navigator gets an own bitmap back unless it kept its own all along.
        if (other.fExternalBitmap && other.fExternalBitmap == V.RSBitmap())
            nav->SetExternalBitmap(nullptr);
        other.fIsNavigator = false;
        // The frame was ours, not a selection the navigator's user made.
        nav->Deselect();
        V.RemoveFreeNotification(nav);
    }
    if (fNavigatorSource) {
        TRastrumView* src = fNavigatorSource;
        fNavigatorSource = nullptr;
        fHost.BindingOf(*src).fNavigator = nullptr;
        V.RemoveFreeNotification(src);
    }
}

void TRSViewBinding::SetNavigator(TRastrumView* Nav, const TRSNavigatorOptions& Options) {
    if (Nav == &V)
        return;
    if (Nav && (!V.CurrentLayerOrNull() || !V.CurrentLayer()->IsImage()))
        V.SetLayersCurrent(0);
    ReleaseNavigator();
    if (!Nav)
        return;
    // A view serves one source at a time.
    TRSViewBinding& other = fHost.BindingOf(*Nav);
    other.ReleaseNavigator();
    fNavigator = Nav;
    other.fNavigatorSource = &V;
    other.fIsNavigator = true;
    Nav->SetEnableAlphaChannel(V.EnableAlphaChannel());
    Nav->SetAutoShrink(true);
    Nav->SetAutoStretch(true);
    // The frame is the navigator's selection, in its bitmap's pixels; it can be dragged.
    Nav->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    Nav->SetSelectionOptions(
        TRSSelectionOptions{TRSSelectionOption::rssoMoveable, TRSSelectionOption::rssoCanScroll});
    if (!Options.Contains(TRSNavigatorOptionsItem::rsnoDontAssignNavBitmap))
        Nav->SetExternalBitmap(V.RSBitmap());
    other.fNavigatorOptions = Options;
    if (Options.Contains(TRSNavigatorOptionsItem::rsnoMouseWheelZoom))
        Nav->OnMouseWheel = [this](TObject*, const TShiftState&, int32_t Delta, const TPoint& Pos,
                                   bool& Handled) { NavigatorMouseWheel(Delta, Pos, Handled); };
    Nav->OnSelectionChanging = [this](TObject*) { NavigatorSelectionChanging(); };
    V.FreeNotification(Nav);
    UpdateNavigatorSelection();
}

void TRSViewBinding::Forget(const void* Component) {
    if (Component == fNavigator)
        fNavigator = nullptr;
    if (Component == fNavigatorSource) {
        fNavigatorSource = nullptr;
        fIsNavigator = false;
    }
}

TRect TRSViewBinding::NavigatorFrame() const {
    if (!fIsNavigator || !V.Selected() || V.PolySelCount() < 2)
        return TRect{0, 0, 0, 0};
    const TRSVectorizedSelection& v = V.VectorizedSelection();
    return TRect{v.RX1, v.RY1, v.RX2, v.RY2};
}

void TRSViewBinding::UpdateNavigatorSelection() {
    if (!fNavigator || fNavigatorInside || V.LockPaintCount() > 0 || V.LockUpdateCount() > 0)
        return;
    TRestore<bool> inside{fNavigatorInside, false};
    fNavigatorInside = true;
    if (!fHost.BindingOf(*fNavigator)
             .fNavigatorOptions.Contains(TRSNavigatorOptionsItem::rsnoDontPaintSrcBitmap) &&
        V.CanPaint())
        V.RepaintNow();
    const int32_t srcWidth = V.RSBitmap_Width(), navWidth = fNavigator->RSBitmap_Width();
    if (srcWidth <= 0 || navWidth <= 0)
        return;
    const double ratio = static_cast<double>(navWidth) / srcWidth;
    const int32_t x1 = RoundToInt32(V.XScr2Bmp(V.OffsetX()) * ratio),
                  y1 = RoundToInt32(V.YScr2Bmp(V.OffsetY()) * ratio);
    const int32_t x2 = RoundToInt32(V.XScr2Bmp(V.OffsetX() + V.ExtentX()) * ratio),
                  y2 = RoundToInt32(V.YScr2Bmp(V.OffsetY() + V.ExtentY()) * ratio);
    TRastrumView& nav = *fNavigator;
    nav.SetSelectionAbsWidth(x2 - x1);
    nav.SetSelectionAbsHeight(y2 - y1);
    nav.SetSelectionAspectRatio(0);
    nav.Select(x1, y1, x2, y2);
}

void TRSViewBinding::MoveNavigatorFrame(int32_t X1, int32_t Y1) {
    const TRect f = NavigatorFrame();
    if (f.Right <= f.Left)
        return;
    V.MoveSelection(X1 - f.Left, Y1 - f.Top);
    if (V.OnSelectionChanging)
        V.OnSelectionChanging(&V);
}

void TRSViewBinding::NavigatorSelectionChanging() {
    if (!fNavigator || fNavigatorInside)
        return;
    if (fHost.BindingOf(*fNavigator)
            .fNavigatorOptions.Contains(TRSNavigatorOptionsItem::rsnoDontRefreshSrcIfNavNotFocused) &&
        !fNavigator->Focused())
        return;
    TRestore<bool> inside{fNavigatorInside, false};
    fNavigatorInside = true;
    const int32_t srcWidth = V.RSBitmap_Width(), navWidth = fNavigator->RSBitmap_Width();
    if (srcWidth <= 0 || navWidth <= 0)
        return;
    const double ratio = static_cast<double>(srcWidth) / navWidth;
    V.SetViewXY(RoundToInt32(fNavigator->SelX1() * ratio * V.ZoomX() / 100),
                RoundToInt32(fNavigator->SelY1() * ratio * V.ZoomY() / 100));
}

void TRSViewBinding::NavigatorMouseWheel(int32_t WheelDelta, const TPoint& MousePos, bool& Handled) {
    if (!fNavigator)
        return;
    const TRSMouseWheelParams& wp = fNavigator->MouseWheelParams();
    int32_t direction = WheelDelta < 1 ? 1 : -1;
    if (wp.InvertDirection)
        direction = -direction;
    const double zoom = V.ZoomX();
    double z = zoom;
    if (wp.Variation == TRSMouseWheelParamsVariation::rsmwAbsolute)
        z = zoom + direction * wp.Value;
    else
        z = zoom + direction * std::max<double>(Round(wp.Value * zoom / 100), 1);
    if (z > zoom && V.OnZoomIn)
        V.OnZoomIn(&V, z);
    else if (z < zoom && V.OnZoomOut)
        V.OnZoomOut(&V, z);
    if (wp.ZoomPosition == TRSMouseWheelParamsZoomPosition::rsmwMouse) {
        // The navigator's client point, through its bitmap, to this view's client.
        const int32_t srcWidth = V.RSBitmap_Width(), navWidth = fNavigator->RSBitmap_Width();
        const double ratio = navWidth > 0 ? static_cast<double>(srcWidth) / navWidth : 1.0;
        const int32_t bx = RoundToInt32(fNavigator->XScr2Bmp(MousePos.X) * ratio);
        const int32_t by = RoundToInt32(fNavigator->YScr2Bmp(MousePos.Y) * ratio);
        V.ZoomAt(V.XBmp2Scr(bx), V.YBmp2Scr(by), z, false);
    } else {
        V.SetZoom(z);
    }
    Handled = true;
}

// ---------------------------------------------------------------------------------------
// External bitmap

void TRSViewBinding::SetExternalBitmap(TRSBitmap* Bmp) {
    V.WaitForImageReady();
    if (!V.CurrentLayerOrNull())
        return;
    if (!V.CurrentLayer()->IsImage())
        V.SetLayersCurrent(0);
    TRSLayer* layer = V.CurrentLayerOrNull();
    if (!layer || !layer->IsImage())
        return;
    TRSBitmap* old = layer->ImageBitmap();
    const bool ownedOld = layer->OwnsImageBitmap();
    if (old && old->RS_Owner() == &V)
        old->RS_SetOwner(nullptr);
    if (Bmp == old) {
        if (Bmp && !ownedOld)
            Bmp->RS_SetOwner(&V);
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
        Bmp->RS_SetOwner(&V);
    if (V.RSBitmap() == old)
        fHost.SetImageBitmap(now);
    fExternalBitmap = Bmp;
    // The components follow the new bitmap before the old one can go.
    V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    if (ownedOld)
        delete old;
    if (Bmp)
        V.Update();
}

void TRSViewBinding::DropExternalBitmap() {
    if (fExternalBitmap && fExternalBitmap->RS_Owner() == &V)
        fExternalBitmap->RS_SetOwner(nullptr);
    fExternalBitmap = nullptr;
}

void TRSViewBinding::BitmapDestroyed(TRSBitmap* Bitmap) {
    if (!Bitmap || Bitmap != fExternalBitmap)
        return;
    // The caller freed the bitmap it lent: back to an own, empty one, shown at once.
    Bitmap->RS_SetOwner(nullptr);
    TRSItemStack<TRSLayer>& layers = fHost.Stack();
    const int32_t current = layers.CurrentIndex();
    for (int32_t i = 0; i < V.LayersCount(); ++i)
        if (V.LayerBitmap(i) == Bitmap) {
            layers.SetCurrentIndex(i);
            SetExternalBitmap(nullptr);
        }
    layers.SetCurrentIndex(std::min(current, V.LayersCount() - 1));
    fExternalBitmap = nullptr;
    V.Update();
}

// ---------------------------------------------------------------------------------------
// Legacy bitmap

bool TRSViewBinding::LegacyBitmap() const {
    return V.RSBitmap() != nullptr && V.RSBitmap()->Location() == TRSLocation::rsTBitmap;
}

void TRSViewBinding::SetLegacyBitmap(bool Value) {
    if (Value == V.LegacyBitmap())
        return;
    if (V.LayersCount() > 0)
        V.SetLayersCurrent(0);
    if (V.RSBitmap() == nullptr)
        return;
    // The pixels move between the view's own storage and a class-library bitmap.
    V.RSBitmap()->SetLocation(Value ? TRSLocation::rsTBitmap : TRSLocation::rsFile);
    V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    V.Update();
}

TBitmap* TRSViewBinding::Bitmap() {
    V.SetLegacyBitmap(true);
    return V.RSBitmap() != nullptr ? V.RSBitmap()->VclBitmap() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Moving the content to another view

void TRSViewBinding::MoveContentTo(TRastrumView* Destination) {
    if (Destination == nullptr || Destination == &V)
        return;
    V.WaitForImageReady();
    Destination->WaitForImageReady();
    if (V.LayersCount() > 0)
        V.SetLayersCurrent(0);
    TRSViewBinding& dest = fHost.BindingOf(*Destination);
    // Both navigator links are let go of and made again at the end.
    struct TLink {
        TRastrumView* View;
        TRastrumView* Nav;
        TRSNavigatorOptions Options;
    };
    const auto optionsOf = [this](TRastrumView* Nav) {
        return Nav ? fHost.BindingOf(*Nav).fNavigatorOptions : TRSNavigatorOptions{};
    };
    TLink links[2] = {{&V, fNavigator, optionsOf(fNavigator)},
                      {Destination, dest.fNavigator, optionsOf(dest.fNavigator)}};
    for (TLink& l : links)
        if (l.Nav)
            l.View->SetNavigator(nullptr, {});
    // A selection belongs to the image it was made on.
    V.Deselect();
    Destination->Deselect();
    const bool legacy = V.LegacyBitmap();
    Destination->IO().Params().Assign(V.IO().Params());

    // Destination's layers go; it takes ours, with their identities, the image and a lent
    // bitmap's link.
    TRSItemStack<TRSLayer>& own = fHost.Stack();
    TRSItemStack<TRSLayer>& theirs = dest.fHost.Stack();
    theirs.Clear();
    theirs = std::move(own);
    for (auto& layer : theirs)
        layer->RS_SetOwner(Destination);
    dest.fHost.SetImageBitmap(V.RSBitmap());
    theirs.SetCurrentIndex(own.CurrentIndex());
    dest.DropExternalBitmap();
    dest.fExternalBitmap = fExternalBitmap;
    if (fExternalBitmap)
        fExternalBitmap->RS_SetOwner(Destination);
    fExternalBitmap = nullptr;

    // This view starts again with an empty layer 0 over a new bitmap.
    own.Clear();
    auto bmp = std::make_unique<TRSBitmap>();
    bmp->SetLocation(legacy ? TRSLocation::rsTBitmap : TRSLocation::rsFile);
    bmp->Allocate(1, 1, TRSPixelFormat::rs24RGB);
    auto layer0 = std::make_unique<TRSImageLayer>(&V, bmp.release(), true);
    layer0->SetVisibleBox(false);
    layer0->SetLocked(true);
    fHost.SetImageBitmap(layer0->Bitmap());
    own.Add(std::move(layer0));
    own.SetCurrentIndex(0);

    Destination->CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    Destination->Update();
    V.Update();
    for (TLink& l : links)
        if (l.Nav)
            l.View->SetNavigator(l.Nav, l.Options);
}

// ---------------------------------------------------------------------------------------
// Resolution

bool TRSViewBinding::ChangeResolution(int32_t NewDPI, TResampleFilter ResampleFilter) {
    V.WaitForImageReady();
    if (NewDPI <= 0)
        return false;
    TIOParams& p = V.IO().Params();
    if (p.DpiX() <= 0 || p.DpiY() <= 0)
        return false;
    const double oldDPI = p.DpiY();
    auto scaled = [&](double Value) { return RoundToInt32(Value / oldDPI * NewDPI); };
    TRSItemStack<TRSLayer>& layers = fHost.Stack();
    V.LockUpdate();
    const int32_t current = layers.CurrentIndex();
    {
        struct TEnd {
            TRastrumView& View;
            TRSItemStack<TRSLayer>& Layers;
            int32_t Current;
            ~TEnd() {
                Layers.SetCurrentIndex(Current);
                View.UnlockUpdate();
            }
        } end{V, layers, current};
        for (int32_t i = 0; i < V.LayersCount(); ++i) {
            layers.SetCurrentIndex(i);
            TRSLayer* layer = layers[static_cast<size_t>(i)].get();
            if (layer->IsImage()) {
                TRSBitmap* bmp = layer->ImageBitmap();
                if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0)
                    continue;
                const int32_t h = std::max(1, scaled(bmp->Height()));
                const int32_t w =
                    std::max(1, RoundToInt32(static_cast<double>(bmp->Width()) * h / bmp->Height()));
                const TRSTask task = V.ProgressTask();
                V.SetProgressTask(TRSTask::rstProcessing);
                ResampleBitmapInPlace(*bmp, ResampleFilter, w, h, &V, V.OnProgress);
                V.SetProgressTask(task);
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
    if (V.OnFinishWork)
        V.OnFinishWork(&V);
    V.CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    V.Update();
    return true;
}

// ---------------------------------------------------------------------------------------
// Resolution and measurement scale

void TRSViewBinding::SetDPI(int32_t X, int32_t Y) {
    V.SetDpiX(X);
    V.SetDpiY(Y);
}

void TRSViewBinding::SetScaleX(double Value) {
    SetScaleOf(fScaleX, Value);
}

void TRSViewBinding::SetScaleY(double Value) {
    SetScaleOf(fScaleY, Value);
}

void TRSViewBinding::SetScaleOf(double& Scale, double Value) {
    if (Value == Scale)
        return;
    Scale = Value;
    V.InvalidateClient();
}

void TRSViewBinding::SetScale(int32_t PixelsX, double ValueX, int32_t PixelsY, double ValueY,
                              TRSUnits Units) {
    double f = 0;
    switch (Units) {
    case TRSUnits::rsuInches:
        f = 1;
        break;
    case TRSUnits::rsuKM:
        f = 0.0000254;
        break;
    case TRSUnits::rsuMeters:
        f = 0.0254;
        break;
    case TRSUnits::rsuCentimeters:
        f = 2.54;
        break;
    case TRSUnits::rsuMillimeters:
        f = 25.4;
        break;
    case TRSUnits::rsuMicrons:
        f = 25400;
        break;
    case TRSUnits::rsuNanometers:
        f = 25400000;
        break;
    case TRSUnits::rsuFeet:
        f = 1.0 / 12;
        break;
    case TRSUnits::rsuYards:
        f = 1.0 / 36;
        break;
    case TRSUnits::rsuMiles:
        f = 1.0 / 63360;
        break;
    default:
        throw ERSException(SInvalidUnit());
    }
    const int32_t dx = V.DpiX(), dy = V.DpiY();
    if (dx <= 0 || dy <= 0)
        throw ERSException(SViewDPINotSet());
    if (ValueX == 0 || ValueY == 0 || !std::isfinite(ValueX) || !std::isfinite(ValueY))
        throw ERSException(SInvalidScaleValue());
    SetScaleX(PixelsX / (dx * ValueX / f));
    SetScaleY(PixelsY / (dy * ValueY / f));
    V.Update();
}

} // namespace rs
