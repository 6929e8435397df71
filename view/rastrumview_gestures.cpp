// Touch gestures and pen input of the image view: the event of a gesture step, what the
// touch handler (rsgesturehandler.h) asks of the view, and the pen.
#include <algorithm>
#include <cmath>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsgeometry.h"
#include "rsutils_gui.h"
#include "rsxlayers_layer.h"
#include "rsxuserinteractions.h"

namespace rs {

TRSViewerGestures& TRastrumView::Gestures() {
    return fParts->Touch->Gestures();
}
std::vector<TGestureConfig> TRastrumView::GestureConfigRecords() const {
    return fParts->Touch->ConfigRecords();
}
const TRSGestureState& TRastrumView::GestureState() const {
    return fParts->Touch->State();
}
bool TRastrumView::GestureMessage(const TGestureInfo& Info) {
    return fParts->Touch->Message(Info);
}

void TRastrumView::DoGestureEvent(const TGestureInfo& Info, bool& Handled) {
    RaiseGestureEvent(OnRastrumGesture, this, Info, Handled);
}

// What the touch handler asks of the image view: the layer gestures act on the current layer.
void TRastrumView::TTouchHost::GestureOffer(const TGestureInfo& Info, bool& Handled) {
    V.DoGestureEvent(Info, Handled);
}

void TRastrumView::TTouchHost::GestureConfigure(const std::vector<TGestureConfig>& Records) {
    V.SetGestureConfig(Records);
}

double TRastrumView::TTouchHost::GestureZoomNow(bool Vertical) {
    return Vertical ? V.ZoomY() : V.ZoomX();
}

void TRastrumView::TTouchHost::GestureZoomTo(double Zoom, const TPoint& ScreenPos) {
    const TPoint c = V.ScreenToClient(ScreenPos);
    V.ZoomAt(c.X, c.Y, Zoom, false);
}

TPoint TRastrumView::TTouchHost::GestureOrigin() {
    return {V.ViewX(), V.ViewY()};
}

void TRastrumView::TTouchHost::GesturePanTo(int32_t X, int32_t Y) {
    V.SetViewXY(X, Y);
}

bool TRastrumView::TTouchHost::GestureItem(TPoint& Pos, double& Angle) {
    const TRSLayer* layer = V.CurrentLayer();
    if (!layer)
        return false;
    Pos = {layer->PosX(), layer->PosY()};
    Angle = layer->Rotate();
    return true;
}

void TRastrumView::TTouchHost::GestureMoveItem(const TPoint& Pos) {
    if (TRSLayer* layer = V.CurrentLayer()) {
        layer->SetPosX(Pos.X);
        layer->SetPosY(Pos.Y);
        V.Update();
    }
}

void TRastrumView::TTouchHost::GestureTurnItem(double Angle) {
    if (TRSLayer* layer = V.CurrentLayer()) {
        layer->SetRotate(Angle);
        V.Update();
    }
}

} // namespace rs
