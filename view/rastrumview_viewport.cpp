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
    return fViewport->DisplayOptions;
}

void TRastrumView::SetDisplayOptions(const TRSDisplayOptions& V) {
    fViewport->DisplayOptions = V;
}

double TRastrumView::ZoomX() const {
    return fViewport->ZoomX();
}

double TRastrumView::ZoomY() const {
    return fViewport->ZoomY();
}

bool TRastrumView::AutoShrink() const {
    return fViewport->AutoShrink;
}

bool TRastrumView::AutoStretch() const {
    return fViewport->AutoStretch;
}

double TRastrumView::FitCropping() const {
    return fViewport->FitCropping;
}

void TRastrumView::SetFitCropping(double V) {
    fViewport->FitCropping = V;
}

TResampleFilter TRastrumView::ZoomFilter() const {
    return fViewport->ZoomFilter;
}

bool TRastrumView::DelayZoomFilter() const {
    return fViewport->DelayZoomFilter;
}

void TRastrumView::SetDelayZoomFilter(bool V) {
    fViewport->DelayZoomFilter = V;
}

int32_t TRastrumView::DelayZoomTime() const {
    return fViewport->DelayZoomTicks;
}

TRSHAlign TRastrumView::ImageHorizAlignment() const {
    return fViewport->HorizAlignment;
}

TRSVAlign TRastrumView::ImageVertAlignment() const {
    return fViewport->VertAlignment;
}

int32_t TRastrumView::OffsetX() const {
    return fViewport->OffsetX();
}

int32_t TRastrumView::OffsetY() const {
    return fViewport->OffsetY();
}

int32_t TRastrumView::ExtentX() const {
    return fViewport->ExtentX();
}

int32_t TRastrumView::ExtentY() const {
    return fViewport->ExtentY();
}

int32_t TRastrumView::ViewX() const {
    return fViewport->ViewX();
}

int32_t TRastrumView::ViewY() const {
    return fViewport->ViewY();
}

int32_t TRastrumView::MaxLayerWidth() const {
    return fViewport->LayersRect().width;
}

int32_t TRastrumView::MaxLayerHeight() const {
    return fViewport->LayersRect().height;
}

} // namespace rs
