// Touch gestures of the thumbnail view: a pan moves the view origin, a pinch zooms the
// thumbnails (limited, then multiplied, then snapped). The touch handler
// (rsgesturehandler.h) reads the steps; here is what it asks of the view.
#include "rsmlayoutsettings.h"
#include "rsmview.h"
#include "rsmview_hosts_p.h"
#include "rsmview_p.h"

namespace rs {

void TRSCustomMView::DoRastrumGesture(const TGestureInfo& Info, bool& Handled) {
    RaiseGestureEvent(OnRastrumGesture, this, Info, Handled);
}

void TRSCustomMView::TTouchHost::GestureOffer(const TGestureInfo& Info, bool& Handled) {
    V.DoRastrumGesture(Info, Handled);
}

void TRSCustomMView::TTouchHost::GestureConfigure(const std::vector<TGestureConfig>& Records) {
    V.SetGestureConfig(Records);
}

double TRSCustomMView::TTouchHost::GestureZoomNow(bool) {
    return V.fParts->Layout->Zoom;
}

void TRSCustomMView::TTouchHost::GestureZoomTo(double Zoom, const TPoint&) {
    V.SetZoom(Zoom);
    V.DoViewChange(1);
}

TPoint TRSCustomMView::TTouchHost::GestureOrigin() {
    return {V.fViewX, V.fViewY};
}

void TRSCustomMView::TTouchHost::GesturePanTo(int32_t X, int32_t Y) {
    V.SetViewXY(X, Y);
}

void TRSCustomMView::TTouchHost::GesturePanStepDone() {
    V.DoViewChange(0);
}

} // namespace rs
