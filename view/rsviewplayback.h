#pragma once
// The image view's playback (TRSViewPlayback): the frames or pages of the loaded file
// played on a window timer, and the transitions, which wait for their engine. A public base
// of TRastrumView, so the view keeps each name (View->SetPlaying, View->RunTransition) while
// this header holds them; the definitions live in rastrumview_play.cpp and reach the view
// through View().
#include <cstdint>
#include <functional>

#include "graphics_types.h"
#include "rastrumview_records.h"
#include "rsviewpart.h"
#include "rsviewtypes.h"

namespace rs {

class TBitmap;
class TObject;
class TRastrumView;

class TRSViewPlayback : public TRSViewPart<TRSViewPlayback>, protected TRSViewPlaybackRecord {
  public:
    // --- frame playback (rastrumview_play.cpp) ---
    // Plays the frames or pages of the loaded file on a window timer: each tick seeks the
    // I/O component to the next frame (without progress events), wrapping to the first
    // unless PlayLoop is off, where the last frame stops playback. The frame's own delay
    // (or 1000 ms for TIFF and PDF pages, 100 ms otherwise) is divided by PlaySpeed. A file
    // of one image sets no timer; a failed frame load stops playback.
    bool Playing() const { return fPlaying; }
    void SetPlaying(bool Value);
    bool PlayLoop() const { return fPlayLoop; }
    void SetPlayLoop(bool Value) { fPlayLoop = Value; }
    double PlaySpeed() const { return fPlaySpeed; }
    void SetPlaySpeed(double Value) { fPlaySpeed = Value; }
    // The running playback timer's interval in milliseconds, 0 when none is set.
    int32_t PlayInterval() const { return fPlayTimer != 0 ? fPlayInterval : 0; }
    // One playback step, as the timer runs it.
    void PlayFrame();
    // --- transitions ---
    // Transitions need the transition engine, which this build does not have: preparing or
    // running one on a view with a client area raises "Transition has not been prepared!";
    // with an empty client area they do nothing. No transition ever runs.
    bool TransitionRunning() const { return false; }
    void PrepareTransition();
    void RunTransition(int32_t Effect, int32_t Duration);
    // The pan-and-zoom form between two rectangles of the image.
    void RunTransition(int32_t Effect, int32_t Duration, const TRect& StartRect, const TRect& EndRect,
                       bool MaintainAspectRatio, int32_t Smoothing);
    void AbortTransition() {}
    // The transition engine's events and timing. They are kept here until an engine exists
    // to take them; writing them needs none.
    std::function<void(TObject* Sender)> OnTransitionStop;
    std::function<void(TObject* Sender, int32_t Step)> OnTransitionStep;
    std::function<void(TObject* Sender, TBitmap* Bitmap, TObject* Transition, int32_t Step)>
        OnTransitionPaint;
    TRSTransitionTiming TransitionTiming() const { return fTransitionTiming; }
    void SetTransitionTiming(TRSTransitionTiming Value) { fTransitionTiming = Value; }

  protected:
    TRSViewPlayback();
    ~TRSViewPlayback();

    // Playback: the timer's identifier (0: none) and interval.
    static constexpr int32_t kPlayTimerId = 1;
    void StartPlayTimer();
    void StopPlayTimer();
};

} // namespace rs
