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

void TRastrumView::PointerUpdateMessage(const TPenPointerInfo& Info) {
    if (!OnPointer && !OnPointerEx && !IsAnyCursorToolEnabled())
        return;
    const uint32_t f = Info.PointerFlags;
    TMouseButton button = TMouseButton::mbMiddle;
    if (f & kPointerFlagFirstButton)
        button = TMouseButton::mbLeft;
    if (f & kPointerFlagSecondButton)
        button = TMouseButton::mbRight;
    static constexpr struct {
        uint32_t Bit;
        TRSPointerFlag Flag;
    } kFlags[] = {
        {kPointerFlagNew, TRSPointerFlag::ptrNew},
        {kPointerFlagInRange, TRSPointerFlag::ptrInRange},
        {kPointerFlagInContact, TRSPointerFlag::ptrContact},
        {kPointerFlagFirstButton, TRSPointerFlag::ptrPrimaryAction},
        {kPointerFlagSecondButton, TRSPointerFlag::ptrSecondaryAction},
        {kPointerFlagThirdButton, TRSPointerFlag::ptrThirdButton},
        {kPointerFlagFourthButton, TRSPointerFlag::ptrFourthButton},
        {kPointerFlagFifthButton, TRSPointerFlag::ptrFifthButton},
        {kPointerFlagPrimary, TRSPointerFlag::ptrPrimaryPointer},
        {kPointerFlagConfidence, TRSPointerFlag::ptrConfident},
        {kPointerFlagCanceled, TRSPointerFlag::ptrCanceled},
    };
    TRSPointerFlags flags;
    for (const auto& k : kFlags)
        if (f & k.Bit)
            flags.Include(k.Flag);

    TRSPointerEventType event;
    if (f & kPointerFlagInContact) {
        event = fPenState.PointerDown ? TRSPointerEventType::rspeMove : TRSPointerEventType::rspeDown;
        fPenState.PointerDown = true;
    } else {
        event = fPenState.PointerDown       ? TRSPointerEventType::rspeUp
                : (f & kPointerFlagInRange) ? TRSPointerEventType::rspeHover
                                            : TRSPointerEventType::rspeOther;
        fPenState.PointerDown = false;
    }
    TShiftState shift = GetShiftState();
    for (TShiftStateItem k : {TShiftStateItem::ssShift, TShiftStateItem::ssCtrl, TShiftStateItem::ssAlt})
        if (Info.Shift.Contains(k))
            shift.Include(k);
    const TPoint p = ScreenToClient(Info.ScreenPos);
    const auto pressure = static_cast<int32_t>(std::min<uint32_t>(Info.Pressure, kPenPressureMax));

    bool changed = true;
    if (event == TRSPointerEventType::rspeMove || event == TRSPointerEventType::rspeHover) {
        changed = !(p == fPenState.LastPenPos &&
                    fPenState.LastPenPres / 10 == static_cast<uint32_t>(pressure) / 10);
        fPenState.LastPenPos = p;
        fPenState.LastPenPres = static_cast<uint32_t>(pressure);
    } else {
        fPenState.LastPenPres = kNoPenPressure;
    }
    if (changed && OnPointer)
        OnPointer(this, event, button, shift, p.X, p.Y, pressure);
    if (OnPointerEx)
        OnPointerEx(this, event, button, shift, p.X, p.Y, pressure, flags, Info);
    if (!changed || event >= TRSPointerEventType::rspeHover)
        return;
    for (const auto& t : UserInteractions())
        if (t->Enabled() && t->IsCursorTool()) {
            t->PointerEvent(event, button, shift, p.X, p.Y, pressure);
            break;
        }
}

} // namespace rs
