#pragma once
// Touch gestures and pen input of the image view: the options of the four gesture kinds
// (pan, pinch zoom, turning and moving the current layer), the gesture and pen events the
// view offers the application, and what the view keeps between the steps of a gesture and
// between pen updates.
#include <cfloat>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics_types.h"
#include "rsgestureevent.h"
#include "rspenevent.h"
#include "sysutils.h"
#include "tset.h"
#include "uitypes.h"
#include "viewinput.h"

namespace rs {

// The flags of a gesture step and its kind (the window system's ids less one).
enum class TRSGestureFlag : uint8_t { rsgfBegin, rsgfInertia, rsgfEnd };
enum class TRSGestureID : uint8_t {
    rsgiBegin,
    rsgiEnd,
    rsgiZoom,
    rsgiPan,
    rsgiRotate,
    rsgiTwoFingerTap,
    rsgiPressAndTap,
};

class TRSViewerGestures;

// What every gesture kind has.
class TRSGestureOptions : public TObject {
  public:
    bool Enabled() const { return fEnabled; }
    // Enabling a kind disables the kinds it excludes.
    void SetEnabled(bool Value);
    // The kind is also followed while the gesture runs on by inertia.
    bool Inertia() const { return fInertia; }
    void SetInertia(bool V) { fInertia = V; }
    // The factor applied to the result (before it is clamped to the kind's limits).
    double Multiplier() const { return fMultiplier; }
    void SetMultiplier(double V) { fMultiplier = V; }
    // Results within SnapDelta of a snap value are pulled to it.
    bool SnapValues() const { return fSnapValues; }
    void SetSnapValues(bool V) { fSnapValues = V; }
    double SnapDelta() const { return fSnapDelta; }
    void SetSnapDelta(double V) { fSnapDelta = V; }

  protected:
    friend class TRSViewerGestures;
    std::vector<TRSGestureOptions*> fExclusions;
    TRSViewerGestures* fOwner = nullptr;
    bool fEnabled = false;
    bool fInertia = false;
    double fMultiplier = 1.0;
    bool fSnapValues = true;
    double fSnapDelta = 5.0;
};

inline constexpr TRect kGestureUnbounded{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};

class TRSGesturePanOptions : public TRSGestureOptions {
  public:
    // Limits of the view origin: Left..Right for ViewX, Top..Bottom for ViewY.
    TRect BoundingBox = kGestureUnbounded;
    bool PanWithSingleFingerVertically = true;
    bool PanWithSingleFingerHorizontally = true;
};

class TRSGestureZoomOptions : public TRSGestureOptions {
  public:
    double Min = 1.0; // zoom percent
    double Max = 8000.0;
};

class TRSGestureLayerMoveOptions : public TRSGestureOptions {
  public:
    // Limits of the current layer's PosX (Left..Right) and PosY (Top..Bottom).
    TRect BoundingBox = kGestureUnbounded;
};

class TRSGestureLayerRotateOptions : public TRSGestureOptions {
  public:
    double Min = -DBL_MAX; // degrees
    double Max = DBL_MAX;
};

// The view's gesture options: every kind starts disabled; pan and layer move exclude each
// other.
class TRSViewerGestures : public TObject {
  public:
    TRSViewerGestures();
    TRSGesturePanOptions& Pan() { return fPan; }
    TRSGestureZoomOptions& Zoom() { return fZoom; }
    TRSGestureLayerRotateOptions& LayerRotate() { return fLayerRotate; }
    TRSGestureLayerMoveOptions& LayerMove() { return fLayerMove; }
    const TRSGesturePanOptions& Pan() const { return fPan; }
    const TRSGestureZoomOptions& Zoom() const { return fZoom; }
    const TRSGestureLayerRotateOptions& LayerRotate() const { return fLayerRotate; }
    const TRSGestureLayerMoveOptions& LayerMove() const { return fLayerMove; }
    // Any kind enabled.
    bool Enabled() const;
    // Called after a kind was switched on or off (the view asks the window system anew).
    std::function<void()> OnChange;

  private:
    TRSGesturePanOptions fPan;
    TRSGestureZoomOptions fZoom;
    TRSGestureLayerRotateOptions fLayerRotate;
    TRSGestureLayerMoveOptions fLayerMove;
};

// What the view keeps from a gesture's begin step to its later steps.
struct TRSGestureState {
    int32_t GestureStartValue = 0; // finger distance at the start of a zoom
    int32_t GestureStartX = 0, GestureStartY = 0;
    double GestureBaseZoom = 100;
    int32_t GestureBaseViewX = 0, GestureBaseViewY = 0;
    double GestureBaseRotate = 0;
    int32_t GestureBasePosX = 0, GestureBasePosY = 0;
};

// The pan entry of a window's gesture configuration: pan with inertia, the single-finger
// pans as the options say, the gutter blocked.
TGestureConfig PanGestureConfig(const TRSGesturePanOptions& O);
// Raises Event (when set) for a gesture step, its argument split as the event gives it.
void RaiseGestureEvent(const TRSRastrumGestureEvent& Event, TObject* Sender, const TGestureInfo& Info,
                       bool& Handled);

// The zoom a pinch step asks for, the view origin or layer position of a pan step and the
// layer angle of a rotate step (each from the values at the gesture's begin); false when the
// step cannot give one (no distance at the begin).
bool GestureZoom(const TRSGestureZoomOptions& O, const TRSGestureState& S, int64_t Distance, double& Zoom);
int32_t GesturePanOrigin(const TRSGesturePanOptions& O, int32_t Start, int32_t Now, int32_t BaseView,
                         bool Vertical);
int32_t GestureLayerPos(const TRSGestureLayerMoveOptions& O, int32_t Start, int32_t Now, int32_t BasePos,
                        double ZoomPercent, bool Vertical);
double GestureLayerAngle(const TRSGestureLayerRotateOptions& O, double BaseRotate, uint64_t Argument);

} // namespace rs
