// The touch handler: the gesture options, the arithmetic of the steps, and gesture steps
// into calls on the view that holds it.
#include "rsgesturehandler.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "rsutils_sys.h"

namespace rs {

// ---------------------------------------------------------------------------------------
// Options

void TRSGestureOptions::SetEnabled(bool Value) {
    bool changed = Value != fEnabled;
    fEnabled = Value;
    // Turning a kind on switches off the kinds it excludes; turning it off leaves them as they
    // are, so two kinds that exclude each other may both be off.
    if (Value)
        for (TRSGestureOptions* o : fExclusions)
            if (o->fEnabled) {
                // Written directly and not through SetEnabled, so that the whole switch,
                // exclusions included, raises OnChange once, after the flags have their final
                // values.
                o->fEnabled = false;
                changed = true;
            }
    // Setting the value a kind already has raises nothing, unless an excluded kind had to be
    // switched off.
    if (changed && fOwner && fOwner->OnChange)
        fOwner->OnChange();
}

TRSViewerGestures::TRSViewerGestures() {
    // The owner pointers here and the exclusion lists below point into this very object, so they
    // hold only while it stays at its address.
    for (TRSGestureOptions* o :
         std::initializer_list<TRSGestureOptions*>{&fPan, &fZoom, &fLayerRotate, &fLayerMove})
        o->fOwner = this;
    fPan.fInertia = true;
    fPan.fSnapValues = false;
    fPan.fSnapDelta = 0;
    fPan.fExclusions = {&fLayerMove};
    fZoom.fInertia = true;
    // Together with the pan's own list this makes the exclusion mutual: both kinds are fed by the
    // same pan gesture, and a drag can either scroll the view or move the layer.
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

// With Lo above Hi the result is Hi. A NaN passes through unchanged, which is why the zoom
// functions test for a finite number afterwards.
double Clamped(double V, double Lo, double Hi) {
    return std::min(std::max(V, Lo), Hi);
}

} // namespace

bool GestureZoom(const TRSGestureZoomOptions& O, const TRSGestureState& S, int64_t Distance, double& Zoom) {
    if (S.GestureStartValue <= 0 || Distance < 0)
        return false;
    // The zoom follows the ratio of the finger distances: begun at distance 200 with a zoom of 50,
    // a distance of 300 gives 75 at multiplier 1.
    double z = static_cast<double>(Distance) / S.GestureStartValue * S.GestureBaseZoom * O.Multiplier();
    // The snap precedes the limits, so a Max of 80 still holds when the pinch comes near 100.
    if (O.SnapValues() && std::abs(z - 100) <= O.SnapDelta())
        z = 100;
    z = Clamped(z, O.Min, O.Max);
    // Fingers brought together give 0, which is refused unless Min has raised it. On false the
    // caller's Zoom stays untouched.
    if (!std::isfinite(z) || z <= 0)
        return false;
    Zoom = z;
    return true;
}

int32_t GesturePanOrigin(const TRSGesturePanOptions& O, int32_t Start, int32_t Now, int32_t BaseView,
                         bool Vertical) {
    // The origin moves against the finger: Start 300, Now 250 and BaseView 100 give 150 at
    // multiplier 1. The sum is made in double, so that distant coordinates can't overflow int32_t.
    const double v = (static_cast<double>(Start) - Now + BaseView) * O.Multiplier();
    const TRect& b = O.BoundingBox;
    return static_cast<int32_t>(
        std::trunc(Clamped(v, Vertical ? b.Top : b.Left, Vertical ? b.Bottom : b.Right)));
}

int32_t GestureLayerPos(const TRSGestureLayerMoveOptions& O, int32_t Start, int32_t Now, int32_t BasePos,
                        double ZoomPercent, bool Vertical) {
    // Finger travel is in screen pixels and the position in image pixels, so the travel is divided
    // by the zoom; a zoom of zero or less counts as 100 percent.
    const double scale = ZoomPercent > 0 ? ZoomPercent / 100 : 1.0;
    // At 200 percent, a finger going from 100 to 150 moves a layer at 10 to 35: -50 / 2 is -25,
    // and 10 + 25 is 35.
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
    // Snaps to the nearest mark of 45 degrees within SnapDelta. With a delta of 5, 92 becomes 90
    // and -47 becomes -45; 452 becomes 90 too, since the mark replaces the angle and whole turns
    // drop out.
    if (O.SnapValues())
        for (int32_t i = 0; i <= 8; ++i) {
            const double r = std::fmod(a, 360.0); // keeps the sign of a
            // The marks take the sign of the angle to match the remainder. The ninth mark, 360, is
            // needed because 358 is close to it but far from 0.
            const double s = a >= 0 ? i * 45.0 : -i * 45.0;
            if (std::abs(r - s) <= O.SnapDelta())
                a = s;
        }
    return a;
}

// ---------------------------------------------------------------------------------------
// The window's configuration and the application's event

TGestureConfig PanGestureConfig(const TRSGesturePanOptions& O) {
    // Each single-finger option adds its own bit to the base value: both on give 0x17, neither
    // leaves 0x11.
    uint32_t want = 0x11;
    if (O.PanWithSingleFingerVertically)
        want |= 2;
    if (O.PanWithSingleFingerHorizontally)
        want |= 4;
    return {kGestureIdPan, want, 8};
}

void RaiseGestureEvent(const TRSRastrumGestureEvent& Event, TObject* Sender, const TGestureInfo& Info,
                       bool& Handled) {
    // Without an event Handled keeps its value, so the caller's own processing goes on.
    if (!Event)
        return;
    TRSGestureFlags flags;
    if (Info.Flags & kGestureFlagBegin)
        flags.Include(TRSGestureFlag::rsgfBegin);
    if (Info.Flags & kGestureFlagInertia)
        flags.Include(TRSGestureFlag::rsgfInertia);
    if (Info.Flags & kGestureFlagEnd)
        flags.Include(TRSGestureFlag::rsgfEnd);
    // The argument is passed in overlapping pieces: the low half, the two 16-bit words of the high
    // half, and the high half whole. 0x0003000200000001 arrives as 1, 2, 3 and 0x30002.
    const uint64_t a = Info.Arguments;
    Event(Sender, flags, static_cast<TRSGestureID>(Info.ID - 1), Info.Location,
          static_cast<int32_t>(a & 0xFFFFFFFF), static_cast<int32_t>((a >> 32) & 0xFFFF),
          static_cast<int32_t>((a >> 48) & 0xFFFF), static_cast<int32_t>(a >> 32), Handled);
}

// ---------------------------------------------------------------------------------------
// The handler

TRSViewerGestures& TRSGestureHandler::Gestures() {
    if (!fGestures) {
        fGestures = std::make_unique<TRSViewerGestures>();
        // Set after construction, so making the options doesn't configure the window; only a later
        // switch does. The captured pointer stays valid because the handler can't be copied and
        // owns the options.
        fGestures->OnChange = [this] { fHost.GestureConfigure(ConfigRecords()); };
    }
    return *fGestures;
}

bool TRSGestureHandler::Enabled() const {
    // Asks the pointer and not Gestures(), which would create the options just by looking.
    if (!fGestures)
        return false;
    return fStyle.ItemGestures ? fGestures->Enabled()
                               : fGestures->Pan().Enabled() || fGestures->Zoom().Enabled();
}

std::vector<TGestureConfig> TRSGestureHandler::ConfigRecords() const {
    std::vector<TGestureConfig> r;
    if (!Enabled())
        return r;
    const TRSViewerGestures& g = *fGestures;
    // Pan with inertia always (Inertia decides whether its steps are followed); a layer move
    // rides on the pan gesture.
    if (g.Pan().Enabled() || (fStyle.ItemGestures && g.LayerMove().Enabled()))
        r.push_back(PanGestureConfig(g.Pan()));
    if (g.Zoom().Enabled())
        r.push_back({kGestureIdZoom, 1, 0});
    if (fStyle.ItemGestures && g.LayerRotate().Enabled())
        r.push_back({kGestureIdRotate, 1, 0});
    return r;
}

bool TRSGestureHandler::ZoomStep(const TRSGestureZoomOptions& O, int64_t Distance, double& Zoom) const {
    if (!fStyle.LimitsBeforeMultiplier)
        return GestureZoom(O, fState, Distance, Zoom);
    if (fState.GestureStartValue <= 0)
        return false;
    // Limited first, then multiplied, then snapped.
    double z = std::min(
        std::max(static_cast<double>(Distance) / fState.GestureStartValue * fState.GestureBaseZoom, O.Min),
        O.Max);
    // The multiplier may carry the zoom past the limits here: 300 with a Max of 200 and a
    // multiplier of 2 gives 400, where GestureZoom gives 200.
    z *= O.Multiplier();
    if (O.SnapValues() && std::abs(z - 100) <= O.SnapDelta())
        z = 100;
    if (!std::isfinite(z) || z <= 0)
        return false;
    Zoom = z;
    return true;
}

int32_t TRSGestureHandler::PanAxis(const TRSGesturePanOptions& O, int32_t Start, int32_t Now, int32_t Base,
                                   bool Vertical) const {
    if (!fStyle.LimitsBeforeMultiplier)
        return GesturePanOrigin(O, Start, Now, Base, Vertical);
    const TRect& b = O.BoundingBox;
    const double v = std::min(
        std::max(static_cast<double>(Start) + Base - Now, static_cast<double>(Vertical ? b.Top : b.Left)),
        static_cast<double>(Vertical ? b.Bottom : b.Right));
    // In a box of 0 to 100, a value of 150 with a multiplier of 2 ends at 200 here and at 100 in
    // GesturePanOrigin.
    return static_cast<int32_t>(std::trunc(v * O.Multiplier()));
}

// A begin step stores the starting values in fState, and later steps compute from those and not
// from the previous step, so rounding doesn't add up over a gesture.
bool TRSGestureHandler::Message(const TGestureInfo& Info) {
    if (!Enabled())
        return false;
    bool handled = false;
    // A step the application takes skips everything below, including the storing of start values
    // at a begin step.
    fHost.GestureOffer(Info, handled);
    if (handled)
        return true;
    const bool begin = Info.Flags & kGestureFlagBegin;
    const bool inertia = Info.Flags & kGestureFlagInertia;
    // Inertia steps count only for a kind whose Inertia is on; ordinary steps need just the kind
    // enabled.
    auto applies = [inertia](const TRSGestureOptions& O) { return O.Enabled() && (!inertia || O.Inertia()); };
    const TRSViewerGestures& g = *fGestures;
    TRSGestureState& s = fState;
    TPoint pos{0, 0};
    double angle = 0;
    switch (Info.ID) {
    case kGestureIdZoom: {
        const auto distance = static_cast<int64_t>(Info.Arguments & 0xFFFFFFFF);
        if (begin) {
            // The distance is an unsigned 32-bit number; capping it keeps the stored value from
            // turning negative, which the zoom step would refuse.
            s.GestureStartValue = static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX));
            s.GestureBaseZoom = fHost.GestureZoomNow(false);
            return false;
        }
        double z = 0;
        if (!applies(g.Zoom()) || !ZoomStep(g.Zoom(), distance, z))
            return false;
        fHost.GestureZoomTo(z, Info.Location);
        return true;
    }
    case kGestureIdPan: {
        bool done = false;
        if (begin) {
            s.GestureStartX = Info.Location.X;
            s.GestureStartY = Info.Location.Y;
            const TPoint origin = fHost.GestureOrigin();
            s.GestureBaseViewX = origin.X;
            s.GestureBaseViewY = origin.Y;
            if (fStyle.ItemGestures) {
                // Without an item the base position is 0, 0, whatever the host left in pos.
                if (!fHost.GestureItem(pos, angle))
                    pos = {0, 0};
                s.GestureBasePosX = pos.X;
                s.GestureBasePosY = pos.Y;
            }
        } else if (applies(g.Pan())) {
            fHost.GesturePanTo(PanAxis(g.Pan(), s.GestureStartX, Info.Location.X, s.GestureBaseViewX, false),
                               PanAxis(g.Pan(), s.GestureStartY, Info.Location.Y, s.GestureBaseViewY, true));
            done = true;
        } else if (fStyle.ItemGestures && applies(g.LayerMove()) && fHost.GestureItem(pos, angle)) {
            // The item was asked for again only to learn that there still is one; the move starts
            // from the position kept at the begin step.
            const TRSGestureLayerMoveOptions& o = g.LayerMove();
            // Each axis is scaled by its own zoom, as the view may be stretched differently in the
            // two directions.
            fHost.GestureMoveItem({GestureLayerPos(o, s.GestureStartX, Info.Location.X, s.GestureBasePosX,
                                                   fHost.GestureZoomNow(false), false),
                                   GestureLayerPos(o, s.GestureStartY, Info.Location.Y, s.GestureBasePosY,
                                                   fHost.GestureZoomNow(true), true)});
            done = true;
        }
        // Reached by begin steps and by steps nobody followed as well, so the host hears of each
        // pan step that the application left to the handler.
        fHost.GesturePanStepDone();
        return done;
    }
    case kGestureIdRotate:
        if (!fStyle.ItemGestures)
            return false;
        if (begin) {
            // The angle at the begin is the base to which later steps add their turn; without an
            // item it is 0.
            s.GestureBaseRotate = fHost.GestureItem(pos, angle) ? angle : 0;
            return false;
        }
        if (!applies(g.LayerRotate()) || !fHost.GestureItem(pos, angle))
            return false;
        fHost.GestureTurnItem(GestureLayerAngle(g.LayerRotate(), s.GestureBaseRotate, Info.Arguments));
        return true;
    // Other gestures have been offered to the application by now, and the handler itself does
    // nothing with them.
    default:
        return false;
    }
}

} // namespace rs
