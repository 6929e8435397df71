// Touch gestures of the thumbnail view: a pan moves the view origin, a pinch zooms the
// thumbnails. The steps arrive as the platform's gesture records (platform/viewinput.h).
#include <algorithm>
#include <cmath>

#include "rsmview.h"

namespace rs {

TRSViewerGestures& TRSCustomMView::Gestures() {
    if (!fGestures) {
        fGestures = std::make_unique<TRSViewerGestures>();
        // The thumbnail view's defaults: both follow inertia, only the zoom snaps.
        fGestures->Pan().SetInertia(true);
        fGestures->Pan().SetSnapValues(false);
        fGestures->Pan().SetSnapDelta(0);
        fGestures->Zoom().SetInertia(true);
        fGestures->Zoom().SetSnapValues(true);
        fGestures->Zoom().SetSnapDelta(5.0);
        fGestures->OnChange = [this] { SetGestureConfig(GestureConfigRecords()); };
    }
    return *fGestures;
}

std::vector<TGestureConfig> TRSCustomMView::GestureConfigRecords() const {
    std::vector<TGestureConfig> r;
    if (!fGestures)
        return r;
    const TRSViewerGestures& g = *fGestures;
    // Pan with inertia always (Inertia decides whether its steps are followed).
    if (g.Pan().Enabled())
        r.push_back(PanGestureConfig(g.Pan()));
    if (g.Zoom().Enabled())
        r.push_back({kGestureIdZoom, 1, 0});
    return r;
}

void TRSCustomMView::DoRastrumGesture(const TGestureInfo& Info, bool& Handled) {
    RaiseGestureEvent(OnRastrumGesture, this, Info, Handled);
}

bool TRSCustomMView::GestureMessage(const TGestureInfo& Info) {
    if (!fGestures || !(fGestures->Pan().Enabled() || fGestures->Zoom().Enabled()))
        return false;
    bool handled = false;
    DoRastrumGesture(Info, handled);
    if (handled)
        return true;
    const bool begin = Info.Flags & kGestureFlagBegin;
    const bool inertia = Info.Flags & kGestureFlagInertia;
    TRSGestureState& s = fGestureState;
    if (Info.ID == kGestureIdZoom) {
        const TRSGestureZoomOptions& o = fGestures->Zoom();
        const auto distance = static_cast<int64_t>(Info.Arguments & 0xFFFFFFFF);
        if (begin) {
            s.GestureStartValue = static_cast<int32_t>(std::min<int64_t>(distance, INT32_MAX));
            s.GestureBaseZoom = fZoom;
            return false;
        }
        if (!o.Enabled() || (inertia && !o.Inertia()) || s.GestureStartValue <= 0)
            return false;
        // Limited first, then multiplied, then snapped.
        double z =
            std::clamp(static_cast<double>(distance) / s.GestureStartValue * s.GestureBaseZoom, o.Min, o.Max);
        z *= o.Multiplier();
        if (o.SnapValues() && std::abs(z - 100) <= o.SnapDelta())
            z = 100;
        if (!std::isfinite(z) || z <= 0)
            return false;
        SetZoom(z);
        DoViewChange(1);
        return true;
    }
    if (Info.ID == kGestureIdPan) {
        const TRSGesturePanOptions& o = fGestures->Pan();
        bool done = false;
        if (begin) {
            s.GestureStartX = Info.Location.X;
            s.GestureStartY = Info.Location.Y;
            s.GestureBaseViewX = fViewX;
            s.GestureBaseViewY = fViewY;
        } else if (o.Enabled() && (!inertia || o.Inertia())) {
            const auto axis = [&o](int32_t Start, int32_t Now, int32_t Base, int32_t Lo, int32_t Hi) {
                const double v = std::clamp(static_cast<double>(Start) + Base - Now, static_cast<double>(Lo),
                                            static_cast<double>(Hi));
                return static_cast<int32_t>(std::trunc(v * o.Multiplier()));
            };
            const TRect& b = o.BoundingBox;
            SetViewXY(axis(s.GestureStartX, Info.Location.X, s.GestureBaseViewX, b.Left, b.Right),
                      axis(s.GestureStartY, Info.Location.Y, s.GestureBaseViewY, b.Top, b.Bottom));
            done = true;
        }
        DoViewChange(0);
        return done;
    }
    return false;
}

} // namespace rs
