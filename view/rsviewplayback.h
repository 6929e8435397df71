#pragma once
// The image view's playback (TRSViewPlayback): the frames or pages of the loaded file
// played on a window timer, and the animated transitions of the view. A public base
// of TRastrumView, so the view keeps each name (View->SetPlaying, View->RunTransition) while
// this header holds them; the definitions live in rastrumview_play.cpp and reach the view
// through View().
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics_types.h"
#include "rastrumview_records.h"
#include "rsplaybackclock.h"
#include "rsviewpart.h"
#include "rsviewtypes.h"

namespace rs {

class TBitmap;
class TObject;
class TRastrumView;
class TRSTransitionEffects;
class TRSViewTransitionOwner;
class IRSTransitionScheduler;

class TRSViewPlayback : public TRSViewPart<TRSViewPlayback>, protected TRSViewPlaybackRecord {
  public:
    // --- frame playback (rastrumview_play.cpp) ---
    // Plays the frames or pages of the loaded file on a window timer: each tick seeks the
    // I/O component to the next frame (without progress events), wrapping to the first
    // unless PlayLoop is off, where the last frame stops playback. The frame's own delay
    // (or 1000 ms for TIFF and PDF pages, 100 ms otherwise) is divided by PlaySpeed. A file
    // of one image sets no timer; a failed frame load stops playback.
    bool Playing() const { return fPlayClock.Playing(); }
    void SetPlaying(bool Value) { fPlayClock.SetPlaying(Value); }
    bool PlayLoop() const { return fPlayClock.Loop(); }
    void SetPlayLoop(bool Value) { fPlayClock.SetLoop(Value); }
    double PlaySpeed() const { return fPlayClock.Speed(); }
    void SetPlaySpeed(double Value) { fPlayClock.SetSpeed(Value); }
    // The running playback timer's interval in milliseconds, 0 when none is set.
    int32_t PlayInterval() const { return fPlayClock.Interval(); }
    // One playback step, as the timer runs it.
    void PlayFrame() { fPlayClock.Step(); }
    // --- transitions (rastrumview_play.cpp) ---
    // An animated change from the prepared start picture to the view's current look, drawn
    // by the view's transition engine (made on first use with the view as owner). While it
    // runs the view's own painting is locked and each paint shows the engine's frame.
    bool TransitionRunning() const;
    // Records the current look of the view as the start picture (nothing for an empty
    // client area).
    void PrepareTransition();
    // Runs Effect (a TRSTransitionType ordinal) over Duration milliseconds (1 for 0 or less)
    // from the prepared picture to the view's current look, after making layer 0 current.
    // Nothing runs when no start picture of the client's size was prepared (pan and zoom needs
    // none).
    void RunTransition(int32_t Effect, int32_t Duration);
    // Pan and zoom by a camera move: the rectangles for this client and image, kept to the
    // client's shape.
    void RunTransition(int32_t Effect, int32_t Duration, TRSPanZoomType PanZoomEffect, int32_t iZoomLevel,
                       int32_t Smoothing);
    // Pan and zoom between two rectangles of the image.
    void RunTransition(int32_t Effect, int32_t Duration, const TRect& StartRect, const TRect& EndRect,
                       bool MaintainAspectRatio, int32_t Smoothing);
    void AbortTransition();
    // The engine's events, forwarded with the view as Sender.
    std::function<void(TObject* Sender)> OnTransitionStop;
    TRSTransitionStepEvent OnTransitionStep;
    TRSOnTransitionPaint OnTransitionPaint;
    TRSTransitionTiming TransitionTiming() const { return fTransitionTiming; }
    void SetTransitionTiming(TRSTransitionTiming Value) { fTransitionTiming = Value; }
    // The engine, made on first use (tests give it a clock of their own through
    // SetTransitionScheduler before the first use).
    TRSTransitionEffects& TransitionEngine();
    void SetTransitionScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler);

  protected:
    TRSViewPlayback();
    ~TRSViewPlayback();

    // Playback: the clock (rsplaybackclock.h) on window timer kPlayTimerId, and what it asks
    // of the view (rastrumview_play.cpp).
    static constexpr int32_t kPlayTimerId = 1;
    class TPlayHost final : public IRSPlaybackHost {
      public:
        explicit TPlayHost(TRSViewPlayback& Part) : P(Part) {}
        bool PlayArmTimer(int32_t IntervalMs) override;
        double PlayFrameDelay() override;
        TRSPlayStep PlayStep(bool Loop) override;

      private:
        TRSViewPlayback& P;
    };
    TPlayHost fPlayHost{*this};
    TRSPlaybackClock fPlayClock{fPlayHost, TRSPlaybackClock::TStart::ArmTimer, 1};
    void StartPlayTimer() { fPlayClock.Rearm(); }
    void StopPlayTimer() { fPlayClock.Halt(); }

    // Transitions: the engine and the frame the view shows while its painting is locked.
    friend class TRSViewTransitionOwner;
    std::unique_ptr<TRSViewTransitionOwner> fTransitionOwner;
    std::unique_ptr<IRSTransitionScheduler> fTransitionScheduler;
    std::unique_ptr<TRSTransitionEffects> fTransitionEngine;
    std::unique_ptr<TBitmap> fTransitionFrame;
    bool fTransitionFrameShown = false;
    TRSTransitionType fTransitionEffect = TRSTransitionType::rsttNone;
    int32_t fTransitionDuration = 1000;
    // Stops a running transition (its stop repaints the view); the view's destructor and
    // Blank and a resize call it.
    void StopTransition();
    // Frees the engine while the view is whole (the destructor's first step).
    void ReleaseTransition();
};

} // namespace rs
