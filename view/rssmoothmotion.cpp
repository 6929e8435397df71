/*
 * Moves a view's origin and zoom towards a target in timer steps, each covering a fraction of the
 * distance left. ScrollTo and ZoomTo store the target, start a timer if none runs and take the
 * first step at once. The step methods read the current value back from the host, so limits the
 * host applies are taken into account. Scroll and zoom have separate timers and targets and can
 * run side by side. An enabled timer is the only mark of a running motion.
 */
#include "rssmoothmotion.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "rsmath.h"
#include "timers.h"

namespace rs {

namespace {

constexpr int32_t kSmoothStepInterval = 30;

// Starts the 30 ms main-thread timer of a smooth scroll or zoom (made on first use). An
// ended one is only stopped, never freed inside its own tick; the part frees it.
void StartSmoothTimer(std::unique_ptr<TTimer>& Timer, std::function<void()> Step) {
    if (!Timer) {
        Timer = std::make_unique<TTimer>(nullptr);
        Timer->SetEnabled(false);
        Timer->SetInterval(kSmoothStepInterval);
        // Step is stored only when the timer is made; on later starts the one passed in is
        // dropped. That works because the callers' lambdas capture nothing but the motion object.
        Timer->OnTimer = [Step = std::move(Step)](TObject*) { Step(); };
    }
    Timer->SetEnabled(true);
}

} // namespace

TRSSmoothMotion::TRSSmoothMotion(IRSSmoothHost& Host) : fHost(Host) {}

TRSSmoothMotion::~TRSSmoothMotion() = default;

void TRSSmoothMotion::SetScrollValue(int32_t Value) {
    fScrollValue = std::max(0, Value);
}

void TRSSmoothMotion::SetZoomValue(int32_t Value) {
    fZoomValue = std::max(0, Value);
}

bool TRSSmoothMotion::Scrolling() const {
    return fScrollTimer && fScrollTimer->Enabled();
}

bool TRSSmoothMotion::Zooming() const {
    return fZoomTimer && fZoomTimer->Enabled();
}

void TRSSmoothMotion::ScrollTo(int32_t X, int32_t Y) {
    if (fScrollValue == 0) {
        fHost.SmoothSetOrigin(X, Y);
        return;
    }
    fScrollDestX = X;
    fScrollDestY = Y;
    if (Scrolling())
        return;
    StartSmoothTimer(fScrollTimer, [this] { ScrollStep(); });
    // The timer must be enabled before this call, as ScrollStep does nothing while Scrolling is
    // false.
    ScrollStep();
}

void TRSSmoothMotion::ScrollStep() {
    if (!Scrolling())
        return;
    const TPoint o = fHost.SmoothOrigin();
    // The divisor may be set to 0 during a motion; taken as 1, it makes the next step cover the
    // whole distance.
    const double d = std::max(1, fScrollValue);
    // From 0 to 80 with divisor 8, the first step gives 10 and the second 10 + 70 / 8 = 18.75,
    // rounded to 19.
    fHost.SmoothSetOrigin(RoundToInt32(o.X - (o.X - fScrollDestX) / d),
                          RoundToInt32(o.Y - (o.Y - fScrollDestY) / d));
    if (fHost.SmoothOrigin() == o || fHost.SmoothButtonDown())
        StopScroll();
}

void TRSSmoothMotion::StopScroll() {
    if (!Scrolling())
        return;
    // Disabled before the host is told, so Scrolling is already false inside SmoothFinished and a
    // second stop is not reported.
    fScrollTimer->SetEnabled(false);
    fHost.SmoothFinished(TRSSmoothTask::rsstScroll);
}

void TRSSmoothMotion::ZoomTo(double Zoom, int32_t X, int32_t Y) {
    // Stored even while a zoom runs, so the steps still to come use the new point.
    fZoomPos = TPoint{X, Y};
    if (fZoomValue == 0) {
        fHost.SmoothSetZoom(Zoom, fZoomPos);
        return;
    }
    fZoomDest = Zoom;
    if (Zooming())
        return;
    StartSmoothTimer(fZoomTimer, [this] { ZoomStep(); });
    ZoomStep();
}

void TRSSmoothMotion::ZoomStep() {
    if (!Zooming())
        return;
    const double v = std::max(1, fZoomValue);
    const double old = fHost.SmoothZoom();
    const double d = (old - fZoomDest) / v;
    // True once the zoom is within 1 of its target: |old - dest| / v <= 1 / v. The target is then
    // set exactly instead of being approached in ever smaller steps.
    const bool last = std::fabs(d) <= 1.0 / v;
    fHost.SmoothSetZoom(last ? fZoomDest : old - d, fZoomPos);
    // A zoom the view refuses or limits would never come closer: that ends it too.
    if (last || fHost.SmoothZoom() == old || fHost.SmoothButtonDown())
        StopZoom();
}

void TRSSmoothMotion::StopZoom() {
    if (!Zooming())
        return;
    fZoomTimer->SetEnabled(false);
    fHost.SmoothFinished(TRSSmoothTask::rsstZoom);
}

} // namespace rs
