#pragma once
// The touch handler of a view (TRSGestureHandler): it owns the gesture options (made on first
// use), what it keeps from a gesture's begin step to its later steps, and turns each step
// into calls on its holder (IRSGestureHost): zoom to, pan to, move or turn the item the
// gestures act on. The holder offers each step to the application first and sets the
// window's gesture configuration; the image view moves and turns its current layer, the
// thumbnail view has no such item.
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics_types.h"
#include "rsviewgestures.h"
#include "viewinput.h"

namespace rs {

// What the touch handler asks of the view that holds it.
class IRSGestureHost {
  public:
    virtual ~IRSGestureHost() = default;
    // Offers a step to the application first; Handled ends the handler's own work.
    virtual void GestureOffer(const TGestureInfo& Info, bool& Handled) = 0;
    // The gestures the window is to send changed.
    virtual void GestureConfigure(const std::vector<TGestureConfig>& Records) = 0;
    // The zoom in percent (Vertical: of the vertical axis) and a pinch's new zoom, about the
    // screen point of the step.
    virtual double GestureZoomNow(bool Vertical) = 0;
    virtual void GestureZoomTo(double Zoom, const TPoint& ScreenPos) = 0;
    // The view origin and a pan's new one.
    virtual TPoint GestureOrigin() = 0;
    virtual void GesturePanTo(int32_t X, int32_t Y) = 0;
    // A pan step ended, whatever it did.
    virtual void GesturePanStepDone() {}
    // The item that layer moves and turns act on: its position and angle; false when none.
    virtual bool GestureItem(TPoint& Pos, double& Angle) {
        (void)Pos;
        (void)Angle;
        return false;
    }
    virtual void GestureMoveItem(const TPoint& Pos) { (void)Pos; }
    virtual void GestureTurnItem(double Angle) { (void)Angle; }
};

class TRSGestureHandler {
  public:
    // How the handler computes a step's result.
    struct TStyle {
        // Layer move and layer turn are followed (the holder has an item to act on); without,
        // only pan and zoom count, and only they are asked of the window.
        bool ItemGestures = true;
        // The limits apply before the multiplier (a pinch: limited, multiplied, then snapped;
        // a pan: limited, then multiplied); by default the multiplier comes first, so that no
        // result leaves the limits.
        bool LimitsBeforeMultiplier = false;
    };

    TRSGestureHandler(IRSGestureHost& Host, TStyle Style) : fHost(Host), fStyle(Style) {}
    TRSGestureHandler(const TRSGestureHandler&) = delete;
    TRSGestureHandler& operator=(const TRSGestureHandler&) = delete;

    // The options, made on first use; switching a kind on or off configures the window anew.
    TRSViewerGestures& Gestures();
    // The gestures the options ask for (empty while the kinds followed are off).
    std::vector<TGestureConfig> ConfigRecords() const;
    // One gesture step; true when the handler (or the application) took it.
    bool Message(const TGestureInfo& Info);
    const TRSGestureState& State() const { return fState; }

  private:
    bool Enabled() const;
    bool ZoomStep(const TRSGestureZoomOptions& O, int64_t Distance, double& Zoom) const;
    int32_t PanAxis(const TRSGesturePanOptions& O, int32_t Start, int32_t Now, int32_t Base,
                    bool Vertical) const;

    IRSGestureHost& fHost;
    const TStyle fStyle;
    std::unique_ptr<TRSViewerGestures> fGestures;
    TRSGestureState fState;
};

} // namespace rs
