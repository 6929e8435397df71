// Fitting the layers to the client's width or height, the ideal sizes of the control and the
// image, the first selected layer and the selection's grip style.
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsxlayers.h"

namespace rs {

namespace {

bool HasHorizontalBar(TScrollStyle S) {
    return S == TScrollStyle::ssHorizontal || S == TScrollStyle::ssBoth;
}

bool HasVerticalBar(TScrollStyle S) {
    return S == TScrollStyle::ssVertical || S == TScrollStyle::ssBoth;
}

} // namespace

namespace {

// The width (height) of the layers filling the client.
void FitToSide(TRastrumView& V, bool Vertical) {
    int32_t le, te, re, be;
    V.CalcEdges(le, te, re, be, Vertical, !Vertical);
    const int32_t w = V.MaxLayerWidth(), h = V.MaxLayerHeight();
    if (w < 2 || h < 2)
        return;
    const double side = (Vertical ? h : w) / 100.0;
    TPaintLockGuard lock(V);
    V.SetZoomEx((Vertical ? V.Height() - te - be : V.Width() - le - re) / side, TScrollStyle::ssBoth, false);
    // The first zoom may have brought up the other scroll bar: the image area is measured
    // again.
    V.SetZoomEx((Vertical ? V.ImageAreaHeight() : V.ImageAreaWidth()) / side, TScrollStyle::ssBoth, true);
    lock.Unlock();
}

} // namespace

void TRastrumView::FitToWidth() {
    FitToSide(*this, false);
}

void TRastrumView::FitToHeight() {
    FitToSide(*this, true);
}

int32_t TRastrumView::IdealComponentWidth() const {
    int32_t r = static_cast<int32_t>(Trunc(MaxLayerWidth() * ZoomX() / 100)) + 1;
    if (HasHorizontalBar(ScrollBars()) || RulerAreaLeft() + RulerAreaRight() > 0)
        r += Width() - ImageAreaWidth();
    return r;
}

int32_t TRastrumView::IdealComponentHeight() const {
    int32_t r = static_cast<int32_t>(Trunc(MaxLayerHeight() * ZoomY() / 100)) + 1;
    if (HasVerticalBar(ScrollBars()) || RulerAreaTop() + RulerAreaBottom() > 0)
        r += Height() - ImageAreaHeight();
    return r;
}

int32_t TRastrumView::IdealImageWidth() const {
    int32_t le, te, re, be;
    CalcEdges(le, te, re, be, true, true);
    return Width() - le - re;
}

int32_t TRastrumView::IdealImageHeight() const {
    int32_t le, te, re, be;
    CalcEdges(le, te, re, be, true, true);
    return Height() - te - be;
}

TRSLayer* TRastrumView::FirstSelectedLayer() {
    if (LayersCount() == 0)
        return nullptr;
    TRSLayer* cur = CurrentLayerOrNull();
    if (cur && cur->Selected())
        return cur;
    for (int32_t i = 0; i < LayersCount(); ++i)
        if (fLayers[static_cast<size_t>(i)]->Selected())
            return fLayers[static_cast<size_t>(i)].get();
    return cur;
}

} // namespace rs
