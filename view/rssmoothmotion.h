#pragma once
// Smooth scrolling and zooming of the image view (TRSSmoothMotion): each step of a 30 ms timer
// covers 1/value of what is left to the target; a value of 0 jumps at once. A step that
// changes nothing, or the primary button held down, ends the motion and tells the holder. A
// call while a motion runs only changes its target.
//
// It asks its holder (IRSSmoothHost: the image view) for the origin and the zoom and to set
// them; the holder clamps, repaints and notifies as for any scroll or zoom.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rsinteracttypes.h"

namespace rs {

class TTimer;

// What a smooth motion asks of the view that holds it.
class IRSSmoothHost {
  public:
    virtual ~IRSSmoothHost() = default;
    virtual TPoint SmoothOrigin() const = 0;
    virtual void SmoothSetOrigin(int32_t X, int32_t Y) = 0;
    virtual double SmoothZoom() const = 0;
    // Zooms about the client point (-1, -1: the view's centre).
    virtual void SmoothSetZoom(double Zoom, const TPoint& About) = 0;
    // The primary mouse button is down (a motion ends then).
    virtual bool SmoothButtonDown() const = 0;
    // A motion ended.
    virtual void SmoothFinished(TRSSmoothTask Task) = 0;
};

class TRSSmoothMotion {
  public:
    explicit TRSSmoothMotion(IRSSmoothHost& Host);
    ~TRSSmoothMotion();
    TRSSmoothMotion(const TRSSmoothMotion&) = delete;
    TRSSmoothMotion& operator=(const TRSSmoothMotion&) = delete;

    // The divisors of a step (0 jumps at once; never below 0).
    int32_t ScrollValue() const { return fScrollValue; }
    void SetScrollValue(int32_t Value);
    int32_t ZoomValue() const { return fZoomValue; }
    void SetZoomValue(int32_t Value);

    void ScrollTo(int32_t X, int32_t Y);
    // About the client point (-1, -1: the view's centre).
    void ZoomTo(double Zoom, int32_t X, int32_t Y);
    bool Scrolling() const;
    bool Zooming() const;
    // One step, as the timers run them.
    void ScrollStep();
    void ZoomStep();
    void StopScroll();
    void StopZoom();

  private:
    IRSSmoothHost& fHost;
    int32_t fScrollValue = 8, fZoomValue = 8;
    int32_t fScrollDestX = 0, fScrollDestY = 0;
    double fZoomDest = 0;
    TPoint fZoomPos{-1, -1};
    std::unique_ptr<TTimer> fScrollTimer, fZoomTimer;
};

} // namespace rs
