// The image view's side of its viewport (rsviewport.h): the sizes the viewport asks for, and
// the view's names of the viewport's values.
#include "controls.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsviewmessages.h"
#include "rsxlayers.h"

namespace rs {

// The view's side of the viewport: its sizes, its scroll bars and what the view does after
// a zoom or a scroll (notices, update, repaint).
class TRastrumView::TViewportHost final : public IRSViewportHost {
  public:
    // Many methods here are const although they call the view freely: V is a reference, so the
    // host's constness does not extend to the view.
    explicit TViewportHost(TRastrumView& View) : V(View) {}
    TSize ViewportArea() const override { return TSize{V.ImageAreaWidth(), V.ImageAreaHeight()}; }
    TSize ViewportControl() const override { return TSize{V.Width(), V.Height()}; }
    TRect ViewportRulers() const override {
        return TRect{V.RulerAreaLeft(), V.RulerAreaTop(), V.RulerAreaRight(), V.RulerAreaBottom()};
    }
    bool ViewportScrollBars() const override { return V.ScrollBars() != TScrollStyle::ssNone; }
    TFrame ViewportFrame() const override {
        // The values are matched to the members of TFrame by position, so their order here has to
        // follow that type. Two of them are bools and a swap would compile.
        return TFrame{V.BackgroundStyle(),
                      V.BorderStyle() != TBorderStyle::bsNone,
                      V.BorderWidth(),
                      V.ScrollBars(),
                      V.ScrollBarsAlwaysVisible(),
                      V.ScrollBarThickness()};
    }
    TSize ViewportClientArea() const override { return TSize{V.ClientAreaWidth(), V.ClientAreaHeight()}; }
    bool ViewportCanPaint() const override { return V.CanPaint(); }
    TSize ViewportClient() const override { return TSize{V.ClientWidth(), V.ClientHeight()}; }
    TSize ViewportBitmap() const override {
        const TRSBitmap* b = V.fRSBitmap;
        // A missing bitmap and an empty one both give 0 x 0, so the viewport needs no null test of
        // its own. A 640 x 480 bitmap gives 640 x 480.
        return b && !b->IsEmpty() ? TSize{b->Width(), b->Height()} : TSize{0, 0};
    }

    const TRSScrollBarParams& ViewportBarParams(bool Vertical) const override {
        return Vertical ? V.VScrollBarParams() : V.HScrollBarParams();
    }
    // The view names a bar by TScrollStyle for its state and by TScrollBarKind for its position,
    // so Vertical is translated differently here and in ViewportBarPosition.
    void ViewportSetBar(bool Vertical, bool Enabled, double Position, double Page) override {
        V.SetScrollBarState(Vertical ? TScrollStyle::ssVertical : TScrollStyle::ssHorizontal, Enabled,
                            Position, Page);
    }
    void ViewportHideBar(TScrollStyle Which) override { V.SetScrollBarVisibility(Which, false); }
    void ViewportBarPosition(bool Vertical, int32_t Position) override {
        V.SetScrollBarPosition(Vertical ? TScrollBarKind::sbVertical : TScrollBarKind::sbHorizontal,
                               Position);
    }

    void ViewportChanging(int32_t Change, double& Value) override {
        V.fParts->Messages->ViewChanging(Change, Value);
    }
    void ViewportChanged(int32_t Change) override { V.fParts->Messages->ViewChange(Change); }
    void ViewportRestartStable() override { V.fParts->Update->RestartViewStable(false); }
    void ViewportLockPaint() override { V.LockPaint(); }
    // Either branch releases a lock taken by ViewportLockPaint; Repaint only chooses the variant.
    // Calling neither would leave the view's painting locked.
    void ViewportUnlockPaint(bool Repaint) override {
        if (Repaint)
            V.UnlockPaint();
        else
            V.NPUnlockPaint();
    }
    void ViewportUpdate() override { V.Update(); }
    void ViewportUpdateFor(TRSUpdateReason Reason) override {
        // The reason has to be in place before Update runs, because the update part asks the view
        // for it through its host.
        V.fUpdateReason = Reason;
        V.Update();
    }
    void ViewportRepaint() override { V.InvalidateClient(); }
    // More than ViewportRepaint: the picture prepared for the old origin no longer fits, so it is
    // marked dirty and a full one is requested before the client area is invalidated. Invalidating
    // alone would leave both flags as they were.
    void ViewportOriginMoved() override {
        V.fParts->Paint->BackDirty = true;
        V.fParts->Paint->FullRequest = true;
        V.InvalidateClient();
    }
    void ViewportScrolledRows(bool Down) override { V.fParts->Mouse->ToolsViewScrolled(Down); }

    void ViewportZoomStepping(bool In, double& Zoom) override {
        // Bound by reference to the event that matches the direction, so the handler is not
        // copied. It gets Zoom by reference and can replace the proposed step; without a handler
        // the value stays as it came.
        const auto& event = In ? V.OnZoomIn : V.OnZoomOut;
        if (event)
            event(&V, Zoom);
    }
    bool ViewportSmoothZoom() const override {
        return V.fParts->Mouse->General().Contains(TRSMouseInteractItems::miSmoothZoom);
    }
    void ViewportZoomSmooth(double Zoom, int32_t X, int32_t Y) override {
        V.fParts->Smooth->ZoomTo(Zoom, X, Y);
    }
    const TRSMouseWheelParams& ViewportWheel(bool Alternative) const override {
        return Alternative ? V.MouseWheelParamsAlt() : V.MouseWheelParams();
    }
    bool ViewportKeyDown(TVirtualKey Key) const override { return KeyIsDown(Key); }
    void ViewportNavigate(bool Next) override {
        V.fParts->Seek->Seek(Next ? TRSIOSeekDestination::rsioSeekNext : TRSIOSeekDestination::rsioSeekPrior,
                             true);
    }
    // The result says whether R holds a mapped coordinate; the caller must not use R after false.
    // ToClient maps from the layer's bitmap to the screen, otherwise back. For example, Vertical
    // true with ToClient false and a current layer calls ConvYScr2Bmp.
    bool ViewportMapCoord(bool Vertical, bool ToClient, bool CurrentLayer, int32_t Value,
                          int32_t& R) const override {
        if (CurrentLayer) {
            TRSLayer* l = V.CurrentLayerOrNull();
            // Having no current layer still counts as answered: R becomes 0 and the result is
            // true, so the caller can't tell this from a real coordinate of 0.
            if (!l)
                R = 0;
            else if (ToClient)
                R = Vertical ? l->ConvYBmp2Scr(Value) : l->ConvXBmp2Scr(Value);
            else
                R = Vertical ? l->ConvYScr2Bmp(Value) : l->ConvXScr2Bmp(Value);
            return true;
        }
        TRSUserInteraction* mapper = V.fParts->Mouse->LayerMapper;
        // Without a mapper the result is false and R is left untouched. With one, the tool itself
        // decides whether it answers.
        return mapper && mapper->MapLayerCoord(Vertical, ToClient, Value, R);
    }

  private:
    TRastrumView& V;
};

// The viewport's host refers back to View, so it must be dropped no later than the view.
std::unique_ptr<IRSViewportHost> TRastrumView::NewViewportHost(TRastrumView& View) {
    return std::make_unique<TViewportHost>(View);
}

TRSDisplayOptions TRastrumView::DisplayOptions() const {
    return fParts->Viewport->DisplayOptions;
}

void TRastrumView::SetDisplayOptions(const TRSDisplayOptions& V) {
    // V is the new value here, not the view as in the host above. The options are only stored: no
    // update or repaint follows, so a caller who wants to see the change at once must ask for one.
    // SetFitCropping and SetDelayZoomFilter behave alike.
    fParts->Viewport->DisplayOptions = V;
}

double TRastrumView::ZoomX() const {
    return fParts->Viewport->ZoomX();
}

double TRastrumView::ZoomY() const {
    return fParts->Viewport->ZoomY();
}

bool TRastrumView::AutoShrink() const {
    return fParts->Viewport->AutoShrink;
}

bool TRastrumView::AutoStretch() const {
    return fParts->Viewport->AutoStretch;
}

double TRastrumView::FitCropping() const {
    return fParts->Viewport->FitCropping;
}

void TRastrumView::SetFitCropping(double V) {
    fParts->Viewport->FitCropping = V;
}

TResampleFilter TRastrumView::ZoomFilter() const {
    return fParts->Viewport->ZoomFilter;
}

bool TRastrumView::DelayZoomFilter() const {
    return fParts->Viewport->DelayZoomFilter;
}

void TRastrumView::SetDelayZoomFilter(bool V) {
    fParts->Viewport->DelayZoomFilter = V;
}

int32_t TRastrumView::DelayZoomTime() const {
    return fParts->Viewport->DelayZoomTicks;
}

TRSHAlign TRastrumView::ImageHorizAlignment() const {
    return fParts->Viewport->HorizAlignment;
}

TRSVAlign TRastrumView::ImageVertAlignment() const {
    return fParts->Viewport->VertAlignment;
}

int32_t TRastrumView::OffsetX() const {
    return fParts->Viewport->OffsetX();
}

int32_t TRastrumView::OffsetY() const {
    return fParts->Viewport->OffsetY();
}

int32_t TRastrumView::ExtentX() const {
    return fParts->Viewport->ExtentX();
}

int32_t TRastrumView::ExtentY() const {
    return fParts->Viewport->ExtentY();
}

int32_t TRastrumView::ViewX() const {
    return fParts->Viewport->ViewX();
}

int32_t TRastrumView::ViewY() const {
    return fParts->Viewport->ViewY();
}

int32_t TRastrumView::MaxLayerWidth() const {
    // Taken from the same rectangle as MaxLayerHeight, and asked for anew at each call, so the
    // value follows the viewport's LayersRect instead of a copy kept in the view.
    return fParts->Viewport->LayersRect().width;
}

int32_t TRastrumView::MaxLayerHeight() const {
    return fParts->Viewport->LayersRect().height;
}

} // namespace rs
