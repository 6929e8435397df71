// Touch gestures and pen input of the image view.
#include <algorithm>
#include <cmath>

#include "rastrumview.h"
#include "rsgeometry.h"
#include "rsutils_gui.h"
#include "rsxlayers_layer.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Options

void TRSGestureOptions::SetEnabled(bool Value) {
    bool changed = Value != fEnabled;
    fEnabled = Value;
    if (Value)
        for (TRSGestureOptions* o : fExclusions)
            if (o->fEnabled) {
                o->fEnabled = false;
                changed = true;
            }
    if (changed && fOwner && fOwner->OnChange)
        fOwner->OnChange();
}

TRSViewerGestures::TRSViewerGestures() {
    for (TRSGestureOptions* o :
         std::initializer_list<TRSGestureOptions*>{&fPan, &fZoom, &fLayerRotate, &fLayerMove})
        o->fOwner = this;
    fPan.fInertia = true;
    fPan.fSnapValues = false;
    fPan.fSnapDelta = 0;
    fPan.fExclusions = {&fLayerMove};
    fZoom.fInertia = true;
    fLayerMove.fExclusions = {&fPan};
}

bool TRSViewerGestures::Enabled() const {
    return fPan.Enabled() || fZoom.Enabled() || fLayerRotate.Enabled() || fLayerMove.Enabled();
}

// ---------------------------------------------------------------------------------------
// The arithmetic of the steps. The multiplier comes before the limits, so that no result
// leaves them; a zoom without a finger distance at its begin (a begin step missed, fingers
// on one point) gives nothing.

namespace {

double Clamped(double V, double Lo, double Hi) {
    return std::min(std::max(V, Lo), Hi);
}

} // namespace

bool GestureZoom(const TRSGestureZoomOptions& O, const TRSGestureState& S, int64_t Distance, double& Zoom) {
    if (S.GestureStartValue <= 0 || Distance < 0)
        return false;
    double z = static_cast<double>(Distance) / S.GestureStartValue * S.GestureBaseZoom * O.Multiplier();
    if (O.SnapValues() && std::abs(z - 100) <= O.SnapDelta())
        z = 100;
    z = Clamped(z, O.Min, O.Max);
    if (!std::isfinite(z) || z <= 0)
        return false;
    Zoom = z;
    return true;
}

int32_t GesturePanOrigin(const TRSGesturePanOptions& O, int32_t Start, int32_t Now, int32_t BaseView,
                         bool Vertical) {
    const double v = (static_cast<double>(Start) - Now + BaseView) * O.Multiplier();
    const TRect& b = O.BoundingBox;
    return static_cast<int32_t>(
        std::trunc(Clamped(v, Vertical ? b.Top : b.Left, Vertical ? b.Bottom : b.Right)));
}

int32_t GestureLayerPos(const TRSGestureLayerMoveOptions& O, int32_t Start, int32_t Now, int32_t BasePos,
                        double ZoomPercent, bool Vertical) {
    const double scale = ZoomPercent > 0 ? ZoomPercent / 100 : 1.0;
    double p = BasePos - std::trunc((static_cast<double>(Start) - Now) / scale);
    p *= O.Multiplier();
    const TRect& b = O.BoundingBox;
    p = Clamped(p, Vertical ? b.Top : b.Left, Vertical ? b.Bottom : b.Right);
    if (O.SnapValues() && std::abs(p) <= O.SnapDelta())
        p = 0;
    return static_cast<int32_t>(std::trunc(p));
}

double GestureLayerAngle(const TRSGestureLayerRotateOptions& O, double BaseRotate, uint64_t Argument) {
    double a = RadToDeg(RotateAngleFromArgument(Argument)) + BaseRotate;
    a = Clamped(a * O.Multiplier(), O.Min, O.Max);
    if (O.SnapValues())
        for (int32_t i = 0; i <= 8; ++i) {
            const double r = std::fmod(a, 360.0); // keeps the sign of a
            const double s = a >= 0 ? i * 45.0 : -i * 45.0;
            if (std::abs(r - s) <= O.SnapDelta())
                a = s;
        }
    return a;
}

// ---------------------------------------------------------------------------------------
// The view

TRSViewerGestures& TRastrumView::Gestures() {
    if (!fGestures) {
        fGestures = std::make_unique<TRSViewerGestures>();
        fGestures->OnChange = [this] { SetGestureConfig(GestureConfigRecords()); };
    }
    return *fGestures;
}

std::vector<TGestureConfig> TRastrumView::GestureConfigRecords() const {
    std::vector<TGestureConfig> r;
    if (!fGestures || !fGestures->Enabled())
        return r;
    const TRSViewerGestures& g = *fGestures;
    if (g.Pan().Enabled() || g.LayerMove().Enabled())
        r.push_back(PanGestureConfig(g.Pan()));
    if (g.Zoom().Enabled())
        r.push_back({kGestureIdZoom, 1, 0});
    if (g.LayerRotate().Enabled())
        r.push_back({kGestureIdRotate, 1, 0});
    return r;
}

TGestureConfig PanGestureConfig(const TRSGesturePanOptions& O) {
    uint32_t want = 0x11;
    if (O.PanWithSingleFingerVertically)
        want |= 2;
    if (O.PanWithSingleFingerHorizontally)
        want |= 4;
    return {kGestureIdPan, want, 8};
}

void RaiseGestureEvent(const TRSRastrumGestureEvent& Event, TObject* Sender, const TGestureInfo& Info,
                       bool& Handled) {
    if (!Event)
        return;
    TRSGestureFlags flags;
    if (Info.Flags & kGestureFlagBegin)
        flags.Include(TRSGestureFlag::rsgfBegin);
    if (Info.Flags & kGestureFlagInertia)
        flags.Include(TRSGestureFlag::rsgfInertia);
    if (Info.Flags & kGestureFlagEnd)
        flags.Include(TRSGestureFlag::rsgfEnd);
    const uint64_t a = Info.Arguments;
    Event(Sender, flags, static_cast<TRSGestureID>(Info.ID - 1), Info.Location,
          static_cast<int32_t>(a & 0xFFFFFFFF), static_cast<int32_t>((a >> 32) & 0xFFFF),
          static_cast<int32_t>((a >> 48) & 0xFFFF), static_cast<int32_t>(a >> 32), Handled);
}

void TRastrumView::DoGestureEvent(const TGestureInfo& Info, bool& Handled) {
    RaiseGestureEvent(OnRastrumGesture, this, Info, Handled);
}

bool TRastrumView::GestureMessage(const TGestureInfo& Info) {
    if (!fGestures || !fGestures->Enabled())
        return false;
    bool handled = false;
    DoGestureEvent(Info, handled);
    if (handled)
        return true;
    const bool begin = Info.Flags & kGestureFlagBegin;
    const bool inertia = Info.Flags & kGestureFlagInertia;
    auto applies = [inertia](const TRSGestureOptions& O) { return O.Enabled() && (!inertia || O.Inertia()); };
    TRSViewerGestures& g = *fGestures;
    TRSGestureState& s = fGestureState;
    TRSLayer* layer = CurrentLayer();
    switch (Info.ID) {
    case kGestureIdZoom: {
        const auto distance = static_cast<int64_t>(Info.Arguments & 0xFFFFFFFF);
        if (begin) {
            s.GestureStartValue = static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX));
            s.GestureBaseZoom = ZoomX();
            return false;
        }
        double z = 0;
        if (!applies(g.Zoom()) || !GestureZoom(g.Zoom(), s, distance, z))
            return false;
        const TPoint c = ScreenToClient(Info.Location);
        ZoomAt(c.X, c.Y, z, false);
        return true;
    }
    case kGestureIdPan: {
        if (begin) {
            s.GestureStartX = Info.Location.X;
            s.GestureStartY = Info.Location.Y;
            s.GestureBaseViewX = ViewX();
            s.GestureBaseViewY = ViewY();
            s.GestureBasePosX = layer ? layer->PosX() : 0;
            s.GestureBasePosY = layer ? layer->PosY() : 0;
            return false;
        }
        if (applies(g.Pan())) {
            SetViewXY(GesturePanOrigin(g.Pan(), s.GestureStartX, Info.Location.X, s.GestureBaseViewX, false),
                      GesturePanOrigin(g.Pan(), s.GestureStartY, Info.Location.Y, s.GestureBaseViewY, true));
            return true;
        }
        if (applies(g.LayerMove()) && layer) {
            layer->SetPosX(GestureLayerPos(g.LayerMove(), s.GestureStartX, Info.Location.X, s.GestureBasePosX,
                                           ZoomX(), false));
            layer->SetPosY(GestureLayerPos(g.LayerMove(), s.GestureStartY, Info.Location.Y, s.GestureBasePosY,
                                           ZoomY(), true));
            Update();
            return true;
        }
        return false;
    }
    case kGestureIdRotate:
        if (begin) {
            s.GestureBaseRotate = layer ? layer->Rotate() : 0;
            return false;
        }
        if (!applies(g.LayerRotate()) || !layer)
            return false;
        layer->SetRotate(GestureLayerAngle(g.LayerRotate(), s.GestureBaseRotate, Info.Arguments));
        Update();
        return true;
    default:
        return false;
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
