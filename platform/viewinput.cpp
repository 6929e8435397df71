/*
 * Carries pen and touch input between Qt and a view control in both directions. An event filter on
 * the control's widget turns tablet events into PointerUpdateMessage calls and pinch or pan
 * gestures into GestureMessage calls. SendTablet and SendGesture build Qt events of their own and
 * send them to the same widget, so made input takes the same path through the filter as real
 * input. SetGestureConfig keeps the list of wanted gestures, which decides both what the widget
 * grabs from Qt and which gestures the filter accepts.
 */
#include "viewinput.h"

#include <QCoreApplication>
#include <QGestureEvent>
#include <QPanGesture>
#include <QPinchGesture>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls_p.h"
#include "rsmath.h"
#include "viewcontrol.h"

namespace rs {

namespace {

constexpr double kRotateArgumentMax = 65535.0;
// The phase of a gesture this side made (SendGesture): Qt keeps the state's setter to its
// recognisers.
constexpr const char* kPhaseProperty = "rsGesturePhase";

TPenPointerInfo PenInfo(const QTabletEvent& E) {
    uint32_t f = kPointerFlagInRange | kPointerFlagPrimary | kPointerFlagConfidence;
    // The pen's tip is Qt's left button. A release event counts as no contact, and neither does a
    // hover, so both report the pen in range with pressure 0.
    const bool contact = E.type() != QEvent::TabletRelease && (E.buttons() & Qt::LeftButton);
    if (contact)
        f |= kPointerFlagInContact | kPointerFlagFirstButton;
    if (E.buttons() & Qt::RightButton)
        f |= kPointerFlagSecondButton;
    if (E.buttons() & Qt::MiddleButton)
        f |= kPointerFlagThirdButton;
    TPenPointerInfo info;
    info.PointerFlags = f;
    const QPoint g = E.globalPosition().toPoint();
    info.ScreenPos = TPoint{g.x(), g.y()};
    const double p = contact ? E.pressure() : 0.0;
    info.Pressure = static_cast<uint32_t>(
        std::clamp<int32_t>(RoundHalfAwayToInt32(p * kPenPressureMax), 0, kPenPressureMax));
    // The remainder keeps the sign of the angle, so a negative one is lifted into 0..359: -90
    // stays -90 and becomes 270, while 360 becomes 0.
    info.Rotation = RoundHalfAwayToInt32(E.rotation()) % 360;
    if (info.Rotation < 0)
        info.Rotation += 360;
    info.TiltX = RoundHalfAwayToInt32(E.xTilt());
    info.TiltY = RoundHalfAwayToInt32(E.yTilt());
    info.Shift = QtModifiersToShiftState(E.modifiers());
    return info;
}

// Fills T from a pinch or pan and returns false for another kind of gesture or a state without a
// phase; T may then be partly filled and must not be used.
bool GestureFromQt(QGesture& G, TTouchGesture& T) {
    const QVariant phase = G.property(kPhaseProperty);
    // Looked up first because a gesture made by SendGesture still has Qt's initial state, which
    // the switch below would refuse.
    if (phase.isValid()) {
        T.Phase = static_cast<TTouchGesturePhase>(phase.toInt());
    } else {
        switch (G.state()) {
        case Qt::GestureStarted:
            T.Phase = TTouchGesturePhase::tpStarted;
            break;
        case Qt::GestureUpdated:
            T.Phase = TTouchGesturePhase::tpUpdated;
            break;
        case Qt::GestureFinished:
        // A cancelled gesture also ends as finished, so a handler that saw the start gets an end
        // step to close it.
        case Qt::GestureCanceled:
            T.Phase = TTouchGesturePhase::tpFinished;
            break;
        default:
            return false;
        }
    }
    if (auto* pinch = qobject_cast<QPinchGesture*>(&G)) {
        T.Kind = TTouchGestureKind::tgPinch;
        const QPoint c = pinch->centerPoint().toPoint();
        T.Point = TPoint{c.x(), c.y()};
        T.ScaleFactor = pinch->totalScaleFactor();
        T.RotationAngle = pinch->totalRotationAngle();
        return true;
    }
    if (auto* pan = qobject_cast<QPanGesture*>(&G)) {
        T.Kind = TTouchGestureKind::tgPan;
        const QPoint h = pan->hotSpot().toPoint(), o = pan->offset().toPoint();
        T.Point = TPoint{h.x(), h.y()};
        T.Offset = TPoint{o.x(), o.y()};
        return true;
    }
    return false;
}

// True when at least one of Ids is in Config; only the ID of an entry counts, and an empty Config
// asks for nothing.
bool Asked(const std::vector<TGestureConfig>& Config, std::initializer_list<uint32_t> Ids) {
    return std::any_of(Config.begin(), Config.end(), [&](const TGestureConfig& c) {
        return std::find(Ids.begin(), Ids.end(), c.ID) != Ids.end();
    });
}

// Tablet updates and gesture events of a view control's widget, turned into the control's
// pen and gesture messages.
class TPenGestureFilter : public QObject {
  public:
    TPenGestureFilter(TCustomViewControl* Control, QObject* Parent) : QObject(Parent), fControl(Control) {}

    bool eventFilter(QObject*, QEvent* E) override {
        switch (E->type()) {
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease: {
            const TPenPointerInfo info = PenInfo(*static_cast<QTabletEvent*>(E));
            Guarded([&] { fControl->PointerUpdateMessage(info); });
            // Not consumed: the mouse events the window system makes of the pen follow, as
            // they follow pointer messages; the cursor tools tell the two apart.
            return false;
        }
        case QEvent::Gesture:
            return Gestures(*static_cast<QGestureEvent*>(E));
        default:
            return false;
        }
    }

  private:
    bool Gestures(QGestureEvent& E) {
        bool taken = false;
        for (QGesture* g : E.gestures()) {
            TTouchGesture t;
            if (!GestureFromQt(*g, t))
                continue;
            // A pinch gives two steps, each in its own guarded call, so an exception in the
            // handler of the first does not keep the second from arriving.
            for (const TGestureInfo& step : GestureSteps(t))
                Guarded([&] { fControl->GestureMessage(step); });
            // A gesture the control asked for stays with it (an ignored start would send the
            // rest of the gesture elsewhere).
            const bool asked = t.Kind == TTouchGestureKind::tgPinch
                                   ? Asked(fControl->GestureConfig(), {kGestureIdZoom, kGestureIdRotate})
                                   : Asked(fControl->GestureConfig(), {kGestureIdPan});
            if (asked) {
                E.accept(g);
                taken = true;
            }
        }
        return taken;
    }

    TCustomViewControl* fControl;
};

// One pen device, made at the first call and kept for the rest of the program, since the tablet
// events refer to it by pointer.
const QPointingDevice* Stylus() {
    static const QPointingDevice* d = new QPointingDevice(
        "synthesised pen", 0x7253, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure |
            QInputDevice::Capability::XTilt | QInputDevice::Capability::YTilt |
            QInputDevice::Capability::Rotation,
        1, 3);
    return d;
}

} // namespace

// Maps -2π..2π linearly onto 0..65535 and clamps what lies outside. No turn gives 32767.5, rounded
// to 32768; a quarter turn of π/2 gives 0.625 * 65535, rounded to 40959.
uint64_t RotateArgumentFromAngle(double Radians) {
    const double v = (Radians + 2 * std::numbers::pi) / (4 * std::numbers::pi) * kRotateArgumentMax;
    // Written as a negation so that a NaN also ends here and gives 0.
    if (!(v > 0))
        return 0;
    return static_cast<uint64_t>(RoundHalfAwayToInt32(std::min(v, kRotateArgumentMax)));
}

double RotateAngleFromArgument(uint64_t Argument) {
    return static_cast<double>(Argument & 0xFFFF) / kRotateArgumentMax * 4 * std::numbers::pi -
           2 * std::numbers::pi;
}

// Splits one gesture into the control's messages: a pan gives one step, a pinch a zoom step
// followed by a rotate step with the same flags and point. An update carries no flag.
std::vector<TGestureInfo> GestureSteps(const TTouchGesture& G) {
    const uint32_t flags = G.Phase == TTouchGesturePhase::tpStarted    ? kGestureFlagBegin
                           : G.Phase == TTouchGesturePhase::tpFinished ? kGestureFlagEnd
                                                                       : 0;
    if (G.Kind == TTouchGestureKind::tgPan)
        return {
            // The pan's position is its point moved by the offset: point (100, 50) with offset (0,
            // -20) reports (100, 30).
            TGestureInfo{flags, kGestureIdPan, TPoint{G.Point.X + G.Offset.X, G.Point.Y + G.Offset.Y}, 0}};
    const double d = std::isfinite(G.ScaleFactor) ? G.ScaleFactor * kPinchUnitDistance : 0.0;
    // A scale of 1 gives kPinchUnitDistance, so the ratio of two distances is the change of scale.
    // The clamp keeps the value within what the 32-bit rounding can return; a scale that is not
    // finite gives 0.
    const auto distance = static_cast<uint64_t>(RoundHalfAwayToInt32(std::clamp(d, 0.0, 2147483647.0)));
    const double turn = std::isfinite(G.RotationAngle) ? G.RotationAngle * std::numbers::pi / 180 : 0.0;
    return {TGestureInfo{flags, kGestureIdZoom, G.Point, distance},
            TGestureInfo{flags, kGestureIdRotate, G.Point, RotateArgumentFromAngle(turn)}};
}

// Call once per widget, after it exists: a second filter would deliver each message twice. The
// widget owns the filter, which keeps a plain pointer to Control, so Control must stay alive as
// long as events can reach the widget.
void InstallPenAndGestureInput(TCustomViewControl& Control) {
    if (QWidget* w = Control.Impl().Widget.data()) {
        // Without tracking, Qt sends tablet moves only while the pen touches, and hovering would
        // go unreported.
        w->setAttribute(Qt::WA_TabletTracking);
        w->installEventFilter(new TPenGestureFilter(&Control, w));
    }
}

void TCustomViewControl::SendTablet(TTabletAction Action, const TPoint& ClientPt, double Pressure,
                                    const TShiftState& Shift) {
    QWidget* w = Impl().Widget.data();
    if (!w)
        return;
    // Inside the border, where the mouse events put ClientPt: a pen over the same pixel.
    const QPointF local(ClientPt.X + BorderWidth(), ClientPt.Y + BorderWidth());
    const QPointF global = w->mapToGlobal(local);
    // Only the barrel and middle buttons come from Shift; whether the tip is down follows from
    // Action, so ssLeft has no effect.
    Qt::MouseButtons held;
    if (Shift.Contains(TShiftStateItem::ssRight))
        held |= Qt::RightButton;
    if (Shift.Contains(TShiftStateItem::ssMiddle))
        held |= Qt::MiddleButton;
    QEvent::Type type = QEvent::TabletMove;
    Qt::MouseButton button = Qt::NoButton;
    switch (Action) {
    case TTabletAction::taPress:
        type = QEvent::TabletPress;
        button = Qt::LeftButton;
        held |= Qt::LeftButton;
        break;
    case TTabletAction::taMove:
        held |= Qt::LeftButton;
        break;
    // The released tip is named as the button that changed but is no longer among those held, as
    // Qt reports a real release.
    case TTabletAction::taRelease:
        type = QEvent::TabletRelease;
        button = Qt::LeftButton;
        break;
    case TTabletAction::taHover:
        Pressure = 0;
        break;
    }
    // The zeros are both tilts, tangential pressure, rotation and height. The event is handled
    // before sendEvent returns, so it can live on the stack.
    QTabletEvent e(type, Stylus(), local, global, Pressure, 0, 0, 0, 0, 0, ShiftStateToQtModifiers(Shift),
                   button, held);
    QCoreApplication::sendEvent(w, &e);
}

void TCustomViewControl::SendGesture(const TTouchGesture& Gesture) {
    QWidget* w = Impl().Widget.data();
    if (!w)
        return;
    // Qt gives a pinch's centre and a hot spot in screen pixels, so the client point is converted;
    // the pan's offset is a distance and stays as it is.
    const TPoint s = ClientToScreen(Gesture.Point);
    QGesture* g = nullptr;
    if (Gesture.Kind == TTouchGestureKind::tgPinch) {
        auto* p = new QPinchGesture();
        p->setCenterPoint(QPointF(s.X, s.Y));
        p->setTotalScaleFactor(Gesture.ScaleFactor);
        p->setTotalRotationAngle(Gesture.RotationAngle);
        g = p;
    } else {
        auto* p = new QPanGesture();
        p->setHotSpot(QPointF(s.X, s.Y));
        p->setOffset(QPointF(Gesture.Offset.X, Gesture.Offset.Y));
        g = p;
    }
    g->setProperty(kPhaseProperty, static_cast<int>(Gesture.Phase));
    {
        // The event does not own the gesture. The inner block ends the event first, so it never
        // holds a deleted gesture.
        QGestureEvent e(QList<QGesture*>{g});
        QCoreApplication::sendEvent(w, &e);
    }
    delete g;
}

void TCustomViewControl::SetGestureConfig(const std::vector<TGestureConfig>& Config) {
    // Stored even without a widget; the filter reads this list anew at each gesture.
    fGestureConfig = Config;
    QWidget* w = Impl().Widget.data();
    if (!w)
        return;
    // Qt has a single pinch gesture for both, so asking for either zoom or rotate grabs it, and
    // both steps then arrive. A kind missing from the new list is released again.
    if (Asked(Config, {kGestureIdZoom, kGestureIdRotate}))
        w->grabGesture(Qt::PinchGesture);
    else
        w->ungrabGesture(Qt::PinchGesture);
    if (Asked(Config, {kGestureIdPan}))
        w->grabGesture(Qt::PanGesture);
    else
        w->ungrabGesture(Qt::PanGesture);
}

} // namespace rs
