// Fitting the layers to the client's width or height, the ideal sizes of the control and the
// image, the first selected layer and the selection's grip style.
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsxlayers.h"

namespace rs {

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
    return fParts->Viewport->IdealComponentWidth();
}

int32_t TRastrumView::IdealComponentHeight() const {
    return fParts->Viewport->IdealComponentHeight();
}

int32_t TRastrumView::IdealImageWidth() const {
    return fParts->Viewport->IdealImageWidth();
}

int32_t TRastrumView::IdealImageHeight() const {
    return fParts->Viewport->IdealImageHeight();
}

} // namespace rs
