// The binding of the image view's picture (rsviewbinding.h): the navigator link between two
// views, lent and legacy bitmaps, moving the content to another view, the resolution and its
// change, the measurement scale.
#include "rsviewbinding.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "rastrumio.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsvectorizedselection.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewhelpers_p.h"
#include "rsviewlayerops.h"
#include "rsviewport.h"
#include "rsviewselection.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

// False asks for the horizontal side. The navigator methods take this width from both views to get
// the ratio between their bitmaps.
int32_t TRSViewBinding::ImageWidth() {
    return fOps.ImageSide(false);
}

int32_t TRSViewBinding::ToBitmap(int32_t V, bool Vertical) {
    return fCtx.Viewport().ToBitmap(V, Vertical, false);
}

int32_t TRSViewBinding::ToClient(int32_t V, bool Vertical) {
    return fCtx.Viewport().ToClient(V, Vertical, false);
}

// ---------------------------------------------------------------------------------------
// Navigator

void TRSViewBinding::ReleaseNavigator() {
    // The link is cut on both sides before anything else happens, so the bitmap and selection
    // changes made below find no partner and cannot scroll or redraw through it. Both event
    // handlers have to go as well, since they capture this binding.
    if (fNavigator) {
        TRastrumView* nav = fNavigator;
        TRSViewBinding& other = fHost.BindingOf(*nav);
        fNavigator = nullptr;
        other.fNavigatorSource = nullptr;
        other.fHost.BindSetWheelEvent(nullptr);
        other.fHost.BindSetSelectionChangingEvent(nullptr);
        // The navigator gets an own bitmap back unless it kept its own all along.
        if (other.fExternalBitmap && other.fExternalBitmap == fHost.BindImageBitmap())
            other.SetExternalBitmap(nullptr);
        other.fIsNavigator = false;
        // The frame was ours, not a selection the navigator's user made.
        other.fHost.BindDeselect();
        fHost.BindRemoveFreeNotification(*nav);
    }
    // The opposite role: here this view is the navigator of another one. Clearing the source's
    // pointer too makes its handlers return at once when they are next called.
    if (fNavigatorSource) {
        TRastrumView* src = fNavigatorSource;
        fNavigatorSource = nullptr;
        fHost.BindingOf(*src).fNavigator = nullptr;
        fHost.BindRemoveFreeNotification(*src);
    }
}

void TRSViewBinding::SetNavigator(TRastrumView* Nav, const TRSNavigatorOptions& Options) {
    // A view cannot be its own navigator; the call then leaves an existing link as it is.
    if (Nav == &fHost.BindView())
        return;
    if (Nav && (!fCtx.Layers().Current() || !fCtx.Layers().Current()->IsImage()))
        fHost.BindSetLayersCurrent(0);
    // The old link goes even when Nav is null, so passing nullptr is the way to unlink.
    // MoveContentTo relies on that.
    ReleaseNavigator();
    if (!Nav)
        return;
    // A view serves one source at a time.
    TRSViewBinding& other = fHost.BindingOf(*Nav);
    // This drops both roles of Nav: the source it served until now and a navigator of its own.
    // Links therefore do not form chains.
    other.ReleaseNavigator();
    fNavigator = Nav;
    other.fNavigatorSource = &fHost.BindView();
    other.fIsNavigator = true;
    other.fCtx.Update().SetEnableAlphaChannel(fCtx.Update().EnableAlphaChannel);
    TRSViewport& navPort = other.fCtx.Viewport();
    navPort.SetAutoShrink(true);
    navPort.SetAutoStretch(true);
    // The frame is the navigator's selection, in its bitmap's pixels; it can be dragged.
    TRSViewSelection& navSel = other.fCtx.Selection();
    navSel.SelectionBase = TRSSelectionBase::rssbBitmap;
    navSel.SetOptions(
        TRSSelectionOptions{TRSSelectionOption::rssoMoveable, TRSSelectionOption::rssoCanScroll});
    // Without the option both views show one bitmap, which stays this view's property and is lent
    // to the navigator. With it the navigator keeps its own picture, and positions are converted
    // by the ratio of the two widths.
    if (!Options.Contains(TRSNavigatorOptionsItem::rsnoDontAssignNavBitmap))
        other.SetExternalBitmap(fHost.BindImageBitmap());
    // The options live in the navigator's binding, not in the source's. The source reads them
    // there each time, and so does MoveContentTo when it saves a link.
    other.fNavigatorOptions = Options;
    if (Options.Contains(TRSNavigatorOptionsItem::rsnoMouseWheelZoom))
        other.fHost.BindSetWheelEvent([this](TObject*, const TShiftState&, int32_t Delta, const TPoint& Pos,
                                             bool& Handled) { NavigatorMouseWheel(Delta, Pos, Handled); });
    other.fHost.BindSetSelectionChangingEvent([this](TObject*) { NavigatorSelectionChanging(); });
    // The notification leads to Forget, which clears the raw pointer when the navigator is
    // destroyed first. ReleaseNavigator takes it back.
    fHost.BindFreeNotification(*Nav);
    UpdateNavigatorSelection();
}

// Addresses are compared and nothing is dereferenced, because the component may already be partly
// destroyed. Once the source is gone fIsNavigator is cleared too, so NavigatorFrame reports an
// empty rectangle.
void TRSViewBinding::Forget(const void* Component) {
    if (Component == fNavigator)
        fNavigator = nullptr;
    if (Component == fNavigatorSource) {
        fNavigatorSource = nullptr;
        fIsNavigator = false;
    }
}

// Asked of the navigator's binding, not the source's. The all-zero rectangle stands for no frame:
// the view is no navigator, nothing is selected or the outline has fewer than two points.
// MoveNavigatorFrame recognises it by its missing width.
TRect TRSViewBinding::NavigatorFrame() const {
    const TRSSelectionModel& model = fCtx.Selection().Model();
    if (!fIsNavigator || !model.Selected() || model.Outline().PointsCount() < 2)
        return TRect{0, 0, 0, 0};
    const TRSVectorizedSelection& v = model.Outline();
    return TRect{v.RX1, v.RY1, v.RX2, v.RY2};
}

// Carries the source's visible part over to the navigator as its selection;
// NavigatorSelectionChanging goes the other way. Nothing happens while painting or updating is
// locked, so a frame skipped under a lock needs another call afterwards.
void TRSViewBinding::UpdateNavigatorSelection() {
    if (!fNavigator || fNavigatorInside || fCtx.Update().PaintLocks() > 0 || fCtx.Update().UpdateLocks() > 0)
        return;
    // Selecting in the navigator can raise its selection-changing event, which would scroll the
    // source and come back here. The flag breaks that circle in both directions, and the guard
    // resets it on every way out, the early returns included.
    TRestore<bool> inside{fNavigatorInside, false};
    fNavigatorInside = true;
    TRSViewBinding& nav = fHost.BindingOf(*fNavigator);
    if (!nav.fNavigatorOptions.Contains(TRSNavigatorOptionsItem::rsnoDontPaintSrcBitmap) &&
        fHost.BindCanPaint())
        fHost.BindRepaintNow();
    const int32_t srcWidth = ImageWidth(), navWidth = nav.ImageWidth();
    if (srcWidth <= 0 || navWidth <= 0)
        return;
    // The width ratio serves both axes, so the two bitmaps must have the same proportions. With a
    // source 4000 wide and a navigator bitmap 1000 wide it is 0.25: visible source columns 1600 to
    // 2400 become a frame from 400 to 600. A shared bitmap gives 1.
    const double ratio = static_cast<double>(navWidth) / srcWidth;
    const TRSViewport& vp = fCtx.Viewport();
    const int32_t x1 = RoundToInt32(ToBitmap(vp.OffsetX(), false) * ratio),
                  y1 = RoundToInt32(ToBitmap(vp.OffsetY(), true) * ratio);
    const int32_t x2 = RoundToInt32(ToBitmap(vp.OffsetX() + vp.ExtentX(), false) * ratio),
                  y2 = RoundToInt32(ToBitmap(vp.OffsetY() + vp.ExtentY(), true) * ratio);
    TRSViewSelection& navSel = nav.fCtx.Selection();
    navSel.SelectionAbsWidth = x2 - x1;
    navSel.SelectionAbsHeight = y2 - y1;
    navSel.SetSelectionAspectRatio(0);
    nav.fHost.BindSelect(x1, y1, x2, y2);
}

// X1 and Y1 are the wanted top left corner in the navigator's bitmap pixels, while MoveSelection
// takes a distance. A frame at 400 sent to 450 moves by 50. The change is then reported so that
// the source can follow.
void TRSViewBinding::MoveNavigatorFrame(int32_t X1, int32_t Y1) {
    const TRect f = NavigatorFrame();
    if (f.Right <= f.Left)
        return;
    fCtx.Selection().MoveSelection(X1 - f.Left, Y1 - f.Top, false);
    fHost.BindSelectionChanging();
}

// Runs on the source's binding, called from the handler SetNavigator placed in the navigator. It
// returns at once when the frame was set by UpdateNavigatorSelection, since the source is already
// where the frame says.
void TRSViewBinding::NavigatorSelectionChanging() {
    if (!fNavigator || fNavigatorInside)
        return;
    TRSViewBinding& nav = fHost.BindingOf(*fNavigator);
    if (nav.fNavigatorOptions.Contains(TRSNavigatorOptionsItem::rsnoDontRefreshSrcIfNavNotFocused) &&
        !nav.fHost.BindFocused())
        return;
    TRestore<bool> inside{fNavigatorInside, false};
    fNavigatorInside = true;
    const int32_t srcWidth = ImageWidth(), navWidth = nav.ImageWidth();
    if (srcWidth <= 0 || navWidth <= 0)
        return;
    const double ratio = static_cast<double>(srcWidth) / navWidth;
    TRSViewport& vp = fCtx.Viewport();
    TRSViewSelection& navSel = nav.fCtx.Selection();
    // The frame corner goes to source bitmap pixels first and then to zoomed pixels, which is what
    // the scroll position counts. With a ratio of 4 and a zoom of 50 percent, frame column 400 is
    // source column 1600 and scroll position 800.
    vp.ScrollTo(RoundToInt32(navSel.SelX1() * ratio * vp.ZoomX() / 100),
                RoundToInt32(navSel.SelY1() * ratio * vp.ZoomY() / 100));
}

// Turning the wheel over the navigator zooms the source, using the wheel parameters of the
// navigator.
void TRSViewBinding::NavigatorMouseWheel(int32_t WheelDelta, const TPoint& MousePos, bool& Handled) {
    if (!fNavigator)
        return;
    TRSViewBinding& nav = fHost.BindingOf(*fNavigator);
    const TRSMouseWheelParams& wp = nav.fHost.BindMouseWheelParams();
    // A negative or zero delta zooms in and a positive one zooms out, unless InvertDirection swaps
    // them.
    int32_t direction = WheelDelta < 1 ? 1 : -1;
    if (wp.InvertDirection)
        direction = -direction;
    TRSViewport& vp = fCtx.Viewport();
    const double zoom = vp.ZoomX();
    double z = zoom;
    // Absolute adds or takes Value percentage points. Otherwise the step is Value percent of the
    // current zoom, rounded and at least 1: Value 20 at zoom 150 gives 30, so 180 or 120, while
    // Value 10 at zoom 3 rounds to 0 and is raised to 1. Without that minimum a small zoom could
    // never change.
    if (wp.Variation == TRSMouseWheelParamsVariation::rsmwAbsolute)
        z = zoom + direction * wp.Value;
    else
        z = zoom + direction * std::max<double>(Round(wp.Value * zoom / 100), 1);
    // The event comes before the zoom is applied, and the view's zoom events take the value by
    // reference. An unchanged zoom raises neither of them.
    if (z > zoom)
        fHost.BindZoomEvent(true, z);
    else if (z < zoom)
        fHost.BindZoomEvent(false, z);
    if (wp.ZoomPosition == TRSMouseWheelParamsZoomPosition::rsmwMouse) {
        // The navigator's client point, through its bitmap, to this view's client.
        const int32_t srcWidth = ImageWidth(), navWidth = nav.ImageWidth();
        // An empty navigator image gives a ratio of 1 instead of a division by zero.
        const double ratio = navWidth > 0 ? static_cast<double>(srcWidth) / navWidth : 1.0;
        const int32_t bx = RoundToInt32(nav.ToBitmap(MousePos.X, false) * ratio);
        const int32_t by = RoundToInt32(nav.ToBitmap(MousePos.Y, true) * ratio);
        vp.ZoomAt(ToClient(bx, false), ToClient(by, true), z, false);
    } else {
        vp.SetZoomEx(z, TScrollStyle::ssBoth);
    }
    // Set for both ways of zooming, to tell the navigator that the wheel message has been used.
    Handled = true;
}

// ---------------------------------------------------------------------------------------
// External bitmap

void TRSViewBinding::SetExternalBitmap(TRSBitmap* Bmp) {
    // A bitmap that is still being worked on must not be exchanged, so this wait comes before any
    // pointer is read.
    fHost.BindWaitForImageReady();
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    if (!layers.Current())
        return;
    if (!layers.Current()->IsImage())
        fHost.BindSetLayersCurrent(0);
    TRSLayer* layer = layers.Current();
    if (!layer || !layer->IsImage())
        return;
    TComponent* self = &fHost.BindComponent();
    TRSBitmap* old = layer->ImageBitmap();
    // Read before ReplaceImageBitmap, which changes the layer's ownership flag. Deleting the old
    // bitmap at the end depends on this earlier answer.
    const bool ownedOld = layer->OwnsImageBitmap();
    if (old && old->RS_Owner() == self)
        old->RS_SetOwner(nullptr);
    // The same bitmap again: a lent one gets back the owner link removed just above. One the layer
    // owns stays owned and does not become a lent one.
    if (Bmp == old) {
        if (Bmp && !ownedOld)
            Bmp->RS_SetOwner(self);
        return;
    }
    TRSBitmap* now = Bmp;
    // Null means going back to an own bitmap. A 1 by 1 picture is made so that the layer is never
    // left without one.
    if (!Bmp) {
        now = new TRSBitmap();
        now->SetLocation(TRSLocation::rsFile);
        now->Allocate(1, 1, TRSPixelFormat::rs24RGB);
    }
    // The flag says whether the layer owns the bitmap: true for the one made here, false for a
    // lent one, which remains the caller's to free.
    layer->ReplaceImageBitmap(now, Bmp == nullptr);
    if (Bmp)
        Bmp->RS_SetOwner(self);
    if (fHost.BindImageBitmap() == old)
        fHost.BindSetImageBitmap(now);
    fExternalBitmap = Bmp;
    // The components follow the new bitmap before the old one can go.
    fHost.BindBitmapChanged();
    if (ownedOld)
        delete old;
    // Going back to an own bitmap does not update the view here; BitmapDestroyed does that itself
    // after its loop.
    if (Bmp)
        fHost.BindUpdate();
}

// Gives up the link without touching the layer that shows the bitmap. The owner is cleared only if
// it is still this view, because another view may have taken the bitmap over.
void TRSViewBinding::DropExternalBitmap() {
    if (fExternalBitmap && fExternalBitmap->RS_Owner() == &fHost.BindComponent())
        fExternalBitmap->RS_SetOwner(nullptr);
    fExternalBitmap = nullptr;
}

void TRSViewBinding::BitmapDestroyed(TRSBitmap* Bitmap) {
    if (!Bitmap || Bitmap != fExternalBitmap)
        return;
    // The caller freed the bitmap it lent: back to an own, empty one, shown at once.
    Bitmap->RS_SetOwner(nullptr);
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    const int32_t current = layers.CurrentIndex();
    // SetExternalBitmap works on the current layer, so each layer that shows the bitmap is made
    // current in turn. A lent bitmap is not owned by its layer, so it is not deleted a second time
    // there.
    for (int32_t i = 0; i < layers.Count(); ++i)
        if (fOps.LayerBitmap(i) == Bitmap) {
            layers.SetCurrentIndex(i);
            SetExternalBitmap(nullptr);
        }
    layers.SetCurrentIndex(std::min(current, layers.Count() - 1));
    fExternalBitmap = nullptr;
    fHost.BindUpdate();
}

// ---------------------------------------------------------------------------------------
// Legacy bitmap

bool TRSViewBinding::LegacyBitmap() const {
    TRSBitmap* bmp = fHost.BindImageBitmap();
    return bmp != nullptr && bmp->Location() == TRSLocation::rsTBitmap;
}

// Without a bitmap LegacyBitmap answers false, so asking for true gets past the first test and
// ends at the null check.
void TRSViewBinding::SetLegacyBitmap(bool Value) {
    if (Value == LegacyBitmap())
        return;
    if (fCtx.Layers().Count() > 0)
        fHost.BindSetLayersCurrent(0);
    TRSBitmap* bmp = fHost.BindImageBitmap();
    if (bmp == nullptr)
        return;
    // The pixels move between the view's own storage and a class-library bitmap.
    bmp->SetLocation(Value ? TRSLocation::rsTBitmap : TRSLocation::rsFile);
    fHost.BindBitmapChanged();
    fHost.BindUpdate();
}

// More than a getter: it switches the image to class-library storage, which stays in force until
// SetLegacyBitmap(false). The result is null when there is no image.
TBitmap* TRSViewBinding::Bitmap() {
    SetLegacyBitmap(true);
    TRSBitmap* bmp = fHost.BindImageBitmap();
    return bmp != nullptr ? bmp->VclBitmap() : nullptr;
}

// ---------------------------------------------------------------------------------------
// Moving the content to another view

void TRSViewBinding::MoveContentTo(TRastrumView* Destination) {
    if (Destination == nullptr || Destination == &fHost.BindView())
        return;
    TRSViewBinding& dest = fHost.BindingOf(*Destination);
    fHost.BindWaitForImageReady();
    dest.fHost.BindWaitForImageReady();
    if (fCtx.Layers().Count() > 0)
        fHost.BindSetLayersCurrent(0);
    // Both navigator links are let go of and made again at the end.
    struct TLink {
        TRSViewBinding* Binding;
        TRastrumView* Nav;
        TRSNavigatorOptions Options;
    };
    const auto optionsOf = [this](TRastrumView* Nav) {
        return Nav ? fHost.BindingOf(*Nav).fNavigatorOptions : TRSNavigatorOptions{};
    };
    // Saved before the links are cut, because SetNavigator(nullptr) clears the very pointers read
    // here.
    TLink links[2] = {{this, fNavigator, optionsOf(fNavigator)},
                      {&dest, dest.fNavigator, optionsOf(dest.fNavigator)}};
    for (TLink& l : links)
        if (l.Nav)
            l.Binding->SetNavigator(nullptr, {});
    // A selection belongs to the image it was made on.
    fHost.BindDeselect();
    dest.fHost.BindDeselect();
    // Read while this view still has its image; the replacement bitmap below gets the same kind of
    // storage.
    const bool legacy = LegacyBitmap();
    dest.fCtx.Components().IO().Params().Assign(fCtx.Components().IO().Params());

    // Destination's layers go; it takes ours, with their identities, the image and a lent
    // bitmap's link.
    TRSItemStack<TRSLayer>& own = fCtx.Layers();
    TRSItemStack<TRSLayer>& theirs = dest.fCtx.Layers();
    theirs.Clear();
    theirs = std::move(own);
    // The layers came over with this view's layer owner, so each is handed to the destination's.
    for (auto& layer : theirs)
        layer->RS_SetOwner(&dest.fHost.BindLayerOwner());
    dest.fHost.BindSetImageBitmap(fHost.BindImageBitmap());
    theirs.SetCurrentIndex(own.CurrentIndex());
    // The destination's former lent bitmap has to be let go before the pointer is overwritten, or
    // its owner link would stay behind.
    dest.DropExternalBitmap();
    dest.fExternalBitmap = fExternalBitmap;
    if (fExternalBitmap)
        fExternalBitmap->RS_SetOwner(&dest.fHost.BindComponent());
    // From here the destination answers for the lent bitmap. BitmapDestroyed on this view now
    // ignores it.
    fExternalBitmap = nullptr;

    // This view starts again with an empty layer 0 over a new bitmap.
    own.Clear();
    auto bmp = std::make_unique<TRSBitmap>();
    bmp->SetLocation(legacy ? TRSLocation::rsTBitmap : TRSLocation::rsFile);
    bmp->Allocate(1, 1, TRSPixelFormat::rs24RGB);
    auto layer0 = std::make_unique<TRSImageLayer>(&fHost.BindLayerOwner(), bmp.release(), true);
    layer0->SetVisibleBox(false);
    layer0->SetLocked(true);
    // The pointer is taken from the layer, which owns the bitmap since the release above, and
    // before the layer itself is moved into the stack.
    fHost.BindSetImageBitmap(layer0->Bitmap());
    own.Add(std::move(layer0));
    own.SetCurrentIndex(0);

    // The components of both views learn of their new bitmaps before either view is updated.
    dest.fHost.BindBitmapChanged();
    fHost.BindBitmapChanged();
    dest.fHost.BindUpdate();
    fHost.BindUpdate();
    // Linking again lends each navigator the bitmap its source has now, not the one it had before
    // the move.
    for (TLink& l : links)
        if (l.Nav)
            l.Binding->SetNavigator(l.Nav, l.Options);
}

// ---------------------------------------------------------------------------------------
// Resolution

bool TRSViewBinding::ChangeResolution(int32_t NewDPI, TResampleFilter ResampleFilter) {
    fHost.BindWaitForImageReady();
    if (NewDPI <= 0)
        return false;
    TIOParams& p = fCtx.Components().IO().Params();
    if (p.DpiX() <= 0 || p.DpiY() <= 0)
        return false;
    // Kept as a copy because layer 0 changes the stored resolution during the loop, and the later
    // layers must still scale from the old one. Every length uses the vertical resolution: from
    // 300 to 150, 3000 becomes 1500.
    const double oldDPI = p.DpiY();
    auto scaled = [&](double Value) { return RoundToInt32(Value / oldDPI * NewDPI); };
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    TRSViewUpdate& update = fCtx.Update();
    update.LockUpdate();
    const int32_t current = layers.CurrentIndex();
    {
        // The destructor restores the current layer and releases the update lock even if
        // resampling throws. The block ends before the final update, which would otherwise still
        // be locked.
        struct TEnd {
            TRSViewUpdate& Update;
            TRSItemStack<TRSLayer>& Layers;
            int32_t Current;
            ~TEnd() {
                Layers.SetCurrentIndex(Current);
                Update.UnlockUpdate();
            }
        } end{update, layers, current};
        for (int32_t i = 0; i < layers.Count(); ++i) {
            layers.SetCurrentIndex(i);
            TRSLayer* layer = layers[static_cast<size_t>(i)].get();
            if (layer->IsImage()) {
                TRSBitmap* bmp = layer->ImageBitmap();
                // A layer without pixels is skipped whole, its position included.
                if (!bmp || bmp->Width() <= 0 || bmp->Height() <= 0)
                    continue;
                const int32_t h = std::max(1, scaled(bmp->Height()));
                // The width follows the rounded height to keep the proportions: 2000 by 3000 with
                // a new height of 1500 gives 1000. Neither side drops below 1.
                const int32_t w =
                    std::max(1, RoundToInt32(static_cast<double>(bmp->Width()) * h / bmp->Height()));
                const TRSTask task = fHost.BindProgressTask();
                fHost.BindSetProgressTask(TRSTask::rstProcessing);
                ResampleBitmapInPlace(*bmp, ResampleFilter, w, h, &fHost.BindComponent(),
                                      fHost.BindProgressEvent());
                fHost.BindSetProgressTask(task);
                // The resolution belongs to the whole view and is changed once, with layer 0. The
                // horizontal value is scaled by the same factor, so unequal resolutions keep their
                // relation: 200 by 300 set to 150 becomes 100 by 150.
                if (i == 0) {
                    const int32_t oldX = p.DpiX();
                    p.SetDpiY(NewDPI);
                    p.SetDpiX(scaled(oldX));
                }
            } else {
                layer->SetWidth(scaled(layer->Width()));
                layer->SetHeight(scaled(layer->Height()));
            }
            // Layer 0 is the base the others lie on, so its position is not scaled.
            if (i > 0) {
                layer->SetPosX(scaled(layer->PosX()));
                layer->SetPosY(scaled(layer->PosY()));
            }
        }
    }
    fHost.BindFinishWork();
    fHost.BindBitmapChanged();
    fHost.BindUpdate();
    return true;
}

// ---------------------------------------------------------------------------------------
// Resolution and measurement scale

void TRSViewBinding::SetDPI(int32_t X, int32_t Y) {
    fHost.BindSetDpiX(X);
    fHost.BindSetDpiY(Y);
}

void TRSViewBinding::SetScaleX(double Value) {
    SetScaleOf(fScaleX, Value);
}

void TRSViewBinding::SetScaleY(double Value) {
    SetScaleOf(fScaleY, Value);
}

// Shared by both axes. An unchanged value causes no repaint.
void TRSViewBinding::SetScaleOf(double& Scale, double Value) {
    if (Value == Scale)
        return;
    Scale = Value;
    fHost.BindInvalidateClient();
}
void TRSViewBinding::SetScale(int32_t PixelsX, double ValueX, int32_t PixelsY, double ValueY,
                              TRSUnits Units) {
    // How many of the given units make one inch, for example 2.54 centimetres or 1/12 foot.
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
    const int32_t dx = fHost.BindDpiX(), dy = fHost.BindDpiY();
    // All checks come before the first setter, so a failing call leaves both scales as they were.
    if (dx <= 0 || dy <= 0)
        throw ERSException(SViewDPINotSet());
    if (ValueX == 0 || ValueY == 0 || !std::isfinite(ValueX) || !std::isfinite(ValueY))
        throw ERSException(SInvalidScaleValue());
    // The divisor is the number of pixels the length would take at its real size. At 300 DPI, 5.08
    // cm is 300 * 5.08 / 2.54 = 600 pixels; if it covers 300 pixels in the image, the scale is
    // 0.5.
    SetScaleX(PixelsX / (dx * ValueX / f));
    SetScaleY(PixelsY / (dy * ValueY / f));
    fHost.BindUpdate();
}

} // namespace rs
