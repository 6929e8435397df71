#pragma once
// The transitions of a view (TRSTransitionPlayer): an animated change from a start picture of
// the view to its look after a change, or a pan and zoom over its image, drawn by the
// transition engine (rsxtransitions.h). The player owns the engine (made on first use, the
// player its owner), the clock handed to it before that (tests step a fake one), the frame the
// view shows while its painting is locked, and what a run is (effect, duration, timing). The
// holder (IRSTransitionPlayerHost) composes its pictures, locks, updates and repaints; the
// player repaints nothing itself.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rstransitiontypes.h"

namespace rs {

class TBitmap;
class TCanvas;
class TObject;
class TRSBitmap;
class IRSTransitionScheduler;

// What the transition player asks of the view that holds it.
class IRSTransitionPlayerHost {
  public:
    virtual ~IRSTransitionPlayerHost() = default;
    // The holder's own painting locked, and one lock released without a repaint.
    virtual void TransitionLockPaint() = 0;
    virtual void TransitionUnlockPaint() = 0;
    // Recomposes and repaints the holder's picture (a run that ends).
    virtual void TransitionUpdate() = 0;
    // A new frame is to be shown (TRSTransitionPlayer::Frame): the client is repainted.
    virtual void TransitionRepaint() = 0;
    // The Sender of the engine's events.
    virtual TObject* TransitionSender() = 0;
    // Paints the holder's background onto Canvas (Width x Height; -1 for the control's size);
    // false when it has none of its own (the engine fills with the background colour).
    virtual bool TransitionDrawBackground(TCanvas& Canvas, int32_t Width, int32_t Height) {
        (void)Canvas;
        (void)Width;
        (void)Height;
        return false;
    }
    // The client area's size (pictures are of this size; nothing runs for an empty one).
    virtual TSize TransitionClientSize() = 0;
    // The holder as it looks now, composed into Shot at the client's size in 24 bits.
    virtual void TransitionCompose(TBitmap& Shot) = 0;
    // A run is about to compose its target: the holder's picture is made ready.
    virtual void TransitionBeforeRun() {}
    // The image a pan and zoom moves over (nullptr: none), and whether it has content (the
    // rectangles are then fitted to the client's shape).
    virtual TRSBitmap* TransitionImage() = 0;
    virtual bool TransitionImageHasContent() = 0;
    // The colour behind a pan and zoom's letterbox.
    virtual TColor TransitionBackground() = 0;
    // The engine's events: a step, a frame drawn (before it is shown), and the run's end
    // (PanZoomEnd: the end rectangle of a pan and zoom, which the holder shows; else nullptr).
    virtual void TransitionStepped(TObject* Sender, int32_t Step) {
        (void)Sender;
        (void)Step;
    }
    virtual void TransitionPainted(TObject* Sender, const TBitmap* Bitmap, TRSTransitionEffects* Engine,
                                   int32_t Step) {
        (void)Sender;
        (void)Bitmap;
        (void)Engine;
        (void)Step;
    }
    virtual void TransitionStopped(TObject* Sender, const TRect* PanZoomEnd) {
        (void)Sender;
        (void)PanZoomEnd;
    }
};

class TRSTransitionPlayer {
  public:
    explicit TRSTransitionPlayer(IRSTransitionPlayerHost& Host);
    // A running transition is stopped first (its paint lock given back).
    ~TRSTransitionPlayer();
    TRSTransitionPlayer(const TRSTransitionPlayer&) = delete;
    TRSTransitionPlayer& operator=(const TRSTransitionPlayer&) = delete;

    // The timing curve of the next run.
    TRSTransitionTiming Timing = TRSTransitionTiming::rsttLinear;

    // The engine, made on first use with the clock given by SetScheduler (the platform's
    // without one).
    TRSTransitionEffects& Engine();
    // The clock of the engine made next (taken by the first Engine call).
    void SetScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler);
    bool Running() const;
    // The effect and duration of the run that runs or ran last (rsttNone once it ended).
    TRSTransitionType Effect() const { return fEffect; }
    int32_t Duration() const { return fDuration; }

    // Records the holder's look now as the start picture (nothing for an empty client).
    void Prepare();
    // Runs Effect (a TRSTransitionType ordinal; another raises "Unknown Transition!") over
    // Duration milliseconds (1 for 0 or less) from the start picture to the holder's look
    // after TransitionBeforeRun. Nothing runs for an empty client or without a start picture
    // of the client's size (pan and zoom needs none).
    void Run(int32_t Effect, int32_t Duration);
    // Pan and zoom by a camera move: the rectangles for this client and image.
    void RunPanZoom(int32_t Effect, int32_t Duration, TRSPanZoomType PanZoom, int32_t ZoomLevel,
                    int32_t Smoothing);
    // Pan and zoom between two rectangles of the image, with MaintainAspectRatio fitted to
    // the client's shape (an image with content only).
    void RunBetween(int32_t Effect, int32_t Duration, const TRect& StartRect, const TRect& EndRect,
                    bool MaintainAspectRatio, int32_t Smoothing);
    // Stops a running transition (its end updates the holder and tells it).
    void Stop();
    // Frees the engine (a holder going away while it is still whole).
    void Release();
    // The frame to show while a transition runs, nullptr otherwise.
    const TBitmap* Frame() const;

  private:
    class TOwner;
    IRSTransitionPlayerHost& fHost;
    std::unique_ptr<TOwner> fOwner;
    std::unique_ptr<IRSTransitionScheduler> fScheduler;
    std::unique_ptr<TRSTransitionEffects> fEngine;
    std::unique_ptr<TBitmap> fFrame;
    bool fFrameShown = false;
    TRSTransitionType fEffect = TRSTransitionType::rsttNone;
    int32_t fDuration = 1000;
};

} // namespace rs
