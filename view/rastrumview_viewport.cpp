// The image view's side of its viewport (rsviewport.h): the sizes the viewport asks for, and
// the view's names of the viewport's values.
#include "rastrumview.h"
#include "rastrumview_p.h"

namespace rs {

namespace {

class TRSViewportHost final : public IRSViewportHost {
  public:
    explicit TRSViewportHost(TRastrumView& View) : fView(View) {}
    TSize ViewportArea() const override { return TSize{fView.ImageAreaWidth(), fView.ImageAreaHeight()}; }
    TSize ViewportControl() const override { return TSize{fView.Width(), fView.Height()}; }
    TRect ViewportRulers() const override {
        return TRect{fView.RulerAreaLeft(), fView.RulerAreaTop(), fView.RulerAreaRight(),
                     fView.RulerAreaBottom()};
    }
    bool ViewportScrollBars() const override { return fView.ScrollBars() != TScrollStyle::ssNone; }

  private:
    TRastrumView& fView;
};

} // namespace

std::unique_ptr<IRSViewportHost> NewViewportHost(TRastrumView& View) {
    return std::make_unique<TRSViewportHost>(View);
}

TRSDisplayOptions TRastrumView::DisplayOptions() const {
    return fParts->Viewport->DisplayOptions;
}

void TRastrumView::SetDisplayOptions(const TRSDisplayOptions& V) {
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
    return fParts->Viewport->LayersRect().width;
}

int32_t TRastrumView::MaxLayerHeight() const {
    return fParts->Viewport->LayersRect().height;
}

} // namespace rs
