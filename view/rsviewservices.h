#pragma once
// Services of the image view (TRSViewServices): smooth scrolling and zooming, the view's
// background drawn elsewhere, frames posted to other views, the interaction hint, the
// visible part of the image, and reading an older form's interaction set. A public base of
// TRastrumView, so the view keeps each name (View->SetZoomSmooth, View->BeginPostFrames)
// while this header holds them; the definitions live in rastrumview_smooth.cpp and reach
// the view through View().
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rastrumview_records.h"
#include "rsviewpart.h"
#include "rsviewtypes.h"

namespace rs {

class TCanvas;
class TObject;
class TRastrumView;
class IRSSmoothHost;
class TRSSmoothMotion;
class TTimer;

class TRSViewServices : public TRSViewPart<TRSViewServices>, protected TRSViewScrollRecord {
  public:
    // --- smooth scrolling and zooming, frame posting, view services (rastrumview_smooth.cpp) ---
    // Each step of a smooth scroll or zoom (30 ms timer) covers 1/value of what is left; 0
    // jumps at once. A step that changes nothing, or the primary button held down, ends it
    // (OnFinishSmoothTask). A call while one runs only changes the target.
    int32_t SmoothScrollValue() const;
    void SetSmoothScrollValue(int32_t V);
    int32_t SmoothZoomValue() const;
    void SetSmoothZoomValue(int32_t V);
    void SetViewXYSmooth(int32_t x, int32_t y);
    // ZoomX, ZoomY: the client point to zoom about, (-1, -1) the view's centre.
    void SetZoomSmooth(double Zoom, int32_t ZoomX, int32_t ZoomY);
    bool SmoothScrolling() const;
    bool SmoothZooming() const;
    // One step, as the timers run them.
    void SmoothScrollStep();
    void SmoothZoomStep();
    void StopSmoothScroll();
    void StopSmoothZoom();
    std::function<void(TObject* Sender, TRSSmoothTask Task)> OnFinishSmoothTask;
    // The view's background as it paints it (style, colours, chessboard, gradient,
    // wallpaper) on ACanvas over (0, 0, iWidth, iHeight); (-1, -1) is the control's size.
    void DrawBackgroundToCanvas(TCanvas& ACanvas, int32_t iWidth, int32_t iHeight);

    // Target shows this view's image about Delay ms late, copied every Interval ms. Raises
    // "Invalid frame interval" for Interval <= 0 and ignores a null target or this view; a
    // negative Delay counts as 0. The posting ends with EndPostFrames or when either view
    // goes away.
    void BeginPostFrames(TRastrumView* Target, int32_t Delay, int32_t Interval);
    void EndPostFrames(TRastrumView* Target);
    int32_t PostFramesCount() const { return static_cast<int32_t>(fPostFrames.size()); }
    TRSPostFramesTarget* PostFrames(int32_t Index) const {
        return fPostFrames.at(static_cast<size_t>(Index)).get();
    }

    // The hint a tool asks the view to show (painted with the overlays).
    void SetInteractionHint(const std::string& Text, int32_t x, int32_t y, const std::string& MinText,
                            bool Center);
    void SetInteractionHintEx(int32_t Op, const std::string& Text, int32_t x, int32_t y, std::string MinText,
                              bool Center);
    std::function<void(TObject* Sender, int32_t Op, int32_t& X, int32_t& Y, std::string& Text)>
        OnInteractionHint;

    // The part of the image shown, in bitmap pixels (inclusive); setting it zooms and
    // scrolls to show that rectangle (its aspect made the display area's first).
    TRect VisibleBitmapRect();
    void SetVisibleBitmapRect(const TRect& Value);
    // The part of the display area the image may cover (client pixels, inclusive).
    void VisibleClientRect(TRect& Rect);
    static std::string RastrumVersion() { return "10.3.0"; }
    // A form of an older version stored MouseInteract with these element names: a result
    // that is not empty replaces the two interaction sets through their setters.
    void LoadOldMouseInteract(const std::vector<std::string>& Names);

    // --- work handed over by other threads (rastrumview_handoff.cpp) ---
    // The view belongs to the main thread: a load running on a worker of the I/O component
    // hands what it has for the view (a layered document's layers) to the main thread here
    // instead of touching the view. From any thread; on the main thread Work runs at once.
    // Handed work runs on the main thread in the order handed, only once none of the view's
    // I/O calls runs any more (the call that handed it may still write the image): in
    // WaitForImageReady, which waits for those calls, or, for a view in a window, when the
    // main thread's event loop finds the calls ended (the view polls every 10 ms meanwhile).
    void HandToMainThread(std::function<void()> Work);
    // Work handed and not yet run.
    bool HasHandedWork() const;
    // On the main thread, when no I/O call of the view runs: runs the handed work and
    // returns true when none is left. False (nothing run) on any other thread, while a call
    // runs, or when called again from inside handed work (which then finishes first).
    bool RunHandedWork();

  protected:
    TRSViewServices();
    ~TRSViewServices();

    // Private notice and window timer of the hand-over.
    static constexpr int32_t WM_VIEWHANDEDWORK = 8091;
    static constexpr int32_t kHandedWorkTimerId = 33;
    // Runs the handed work, or polls again while an I/O call still runs.
    void HandedWorkNotice();

    // Smooth scrolling and zooming (rssmoothmotion.h) and the view's side of it.
    std::unique_ptr<IRSSmoothHost> fSmoothHost;
    std::unique_ptr<TRSSmoothMotion> fSmooth;
    std::vector<std::unique_ptr<TRSPostFramesTarget>> fPostFrames;
    // Posts of other views that copy into this one (ended when this view goes).
    std::vector<TRastrumView*> fPostFrameSources;
    void ReleasePostFrames();

  private:
    mutable std::mutex fHandedLock;
    std::vector<std::function<void()>> fHanded; // guarded by fHandedLock
    bool fRunningHandedWork = false;            // main thread only
};

} // namespace rs
