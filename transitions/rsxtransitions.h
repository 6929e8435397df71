#pragma once
// The transition engine: draws the change from one picture (the source shot) to another (the
// target shot) in one of the effects of TRSTransitionType, or a pan and zoom over one image.
//
// Two modes. On-line, an owner view runs it: Run locks the owner's painting, a 20 ms
// main-thread timer advances a step from 0 to 1024 by the elapsed time, and every tick the
// engine composes the frame in its current-view bitmap and hands it to the owner to show
// (the owner paints it inside its own paint event). Off-line, without an owner, the caller
// prepares two pictures and asks for single frames by percentage.
//
// The clock and the timer come through IRSTransitionScheduler (the platform's by default),
// so tests step a fake clock and fire ticks by hand. The random effects draw from one
// generator per engine; nothing is shared between engines.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics.h"
#include "regions.h"
#include "rsdefs.h"
#include "rstransitiontypes.h"

namespace rs {

class TRSBitmap;
class TCanvas;

// What an engine needs of the view that owns it. The image view implements it, and so does
// any other view that animates its pictures (the thumbnail view); the engine knows nothing
// else of them.
class IRSTransitionOwner {
  public:
    virtual ~IRSTransitionOwner() = default;
    // Locks the owner's own painting; NPUnlockPaint releases one lock without repainting.
    virtual void LockPaint() = 0;
    virtual void NPUnlockPaint() = 0;
    // Recomposes and repaints the owner's picture.
    virtual void Update() = 0;
    // Shows Frame (fWidth x fHeight, pf24bit) at the owner's client origin: the owner keeps a
    // copy and repaints from it until its painting is unlocked and updated.
    virtual void ShowTransitionFrame(const TBitmap& Frame) = 0;
    // The Sender of the engine's events.
    virtual TObject* TransitionSender() = 0;
    // Paints the owner's background onto Canvas (Width x Height); false when the owner has
    // none of its own (the engine then fills with its Background colour).
    virtual bool DrawTransitionBackground(TCanvas& Canvas, int32_t Width, int32_t Height) {
        (void)Canvas;
        (void)Width;
        (void)Height;
        return false;
    }
};

// The millisecond clock and the 20 ms timer of the main thread.
class IRSTransitionScheduler {
  public:
    virtual ~IRSTransitionScheduler() = default;
    // Milliseconds of a monotonic clock, wrapping at 2^32.
    virtual uint32_t TickCount() = 0;
    // Starts calling Tick every Interval milliseconds on the main thread (replacing an
    // earlier one); StopTimer stops it. Both may be called from inside Tick.
    virtual void StartTimer(int32_t Interval, std::function<void()> Tick) = 0;
    virtual void StopTimer() = 0;
};
// The platform's clock and window timer.
std::unique_ptr<IRSTransitionScheduler> CreatePlatformTransitionScheduler();

// The engine's own pseudo-random generator (a 32-bit linear congruential generator).
struct TRSTransitionRandom {
    uint32_t Seed = 0;
    int32_t Random(int32_t Range) {
        Seed = Seed * 134775813u + 1u;
        if (Range <= 0)
            return 0;
        return static_cast<int32_t>((static_cast<uint64_t>(Seed) * static_cast<uint32_t>(Range)) >> 32);
    }
};

// Hooks the engine reaches higher libraries through, filled at start-up by the library that
// has them (the shape catalogue and the projective mapping live above this floor). Unset
// hooks give empty regions and leave the quadrilateral effects to an affine fallback.
using TRSTransitionShapeRegionHook = std::function<HRGN(TRSShape Shape, const TRect& Rect, int32_t Angle)>;
void SetTransitionShapeRegionHook(TRSTransitionShapeRegionHook Hook);

// The region of the settings' word (WordTransitionParams) rendered without antialiasing and
// fitted into Rect: whole, or spelled letter by letter as Percent runs from Low to High; a
// word in double quotes counts as one unit. None for an empty rectangle.
HRGN CreateWordRegion(const TRect& Rect, int32_t Percent, int32_t Low, int32_t High, bool WholeWord,
                      bool PositiveHeight);

// Steps of the timing curves: the step for elapsed milliseconds of Duration, within 0..1024.
int32_t TransitionTimingStep(TRSTransitionTiming Timing, uint32_t Elapsed, int32_t Duration);

// The start and end source rectangles of a camera move for an image in a window.
void CalcPanZoomRects(int32_t ClientWidth, int32_t ClientHeight, int32_t ImageWidth, int32_t ImageHeight,
                      TRSPanZoomType PanZoomType, int32_t ZoomPercent, TRect& StartRect, TRect& EndRect);

// R grown on its short side about its centre to the Width : Height shape, then moved (and
// if need be cut) to lie inside an ImageW x ImageH image; R unchanged for empty sizes.
TRect FitRectToAspect(TRect R, int32_t Width, int32_t Height, int32_t ImageW, int32_t ImageH);

class TRSTransitionEffects {
  public:
    // Owner nil makes an off-line engine (frames through PrepareBitmap and CreateBitmap).
    // Scheduler nil takes the platform's.
    explicit TRSTransitionEffects(IRSTransitionOwner* Owner,
                                  std::unique_ptr<IRSTransitionScheduler> Scheduler = nullptr);
    // Stops a running transition first (unlocking the owner).
    ~TRSTransitionEffects();
    TRSTransitionEffects(const TRSTransitionEffects&) = delete;
    TRSTransitionEffects& operator=(const TRSTransitionEffects&) = delete;

    TBitmap* SourceShot() { return fSourceShot.get(); }
    TBitmap* TargetShot() { return fTargetShot.get(); }
    const TBitmap* CurrentView() const { return fCurrentView.get(); }
    bool Running() const { return fRunning; }
    TRSTransitionType Transition() const { return fTransition; }
    void SetTransition(TRSTransitionType Value) { fTransition = Value; }
    int32_t Duration() const { return fDuration; }
    void SetDuration(int32_t Value) { fDuration = Value; }
    TRSBitmap* FullImage() const { return fFullImage; }
    void SetFullImage(TRSBitmap* Value) { fFullImage = Value; }
    TRect StartRect() const { return fStartRect; }
    void SetStartRect(const TRect& Value) { fStartRect = Value; }
    TRect EndRect() const { return fEndRect; }
    void SetEndRect(const TRect& Value) { fEndRect = Value; }
    TRSTransitionTiming Timing() const { return fTiming; }
    void SetTiming(TRSTransitionTiming Value) { fTiming = Value; }
    TColor Background() const { return fBackground; }
    void SetBackground(TColor Value) { fBackground = Value; }
    int32_t Smoothing() const { return fSmoothing; }
    void SetSmoothing(int32_t Value) { fSmoothing = Value; }
    int32_t Step() const { return fStep; }
    int32_t Frames() const { return fFrames; }
    // Seeds the engine's generator (tests; the engine seeds itself from the clock otherwise).
    void SetRandomSeed(uint32_t Seed) { fRandom.Seed = Seed; }

    std::function<void(TObject* Sender)> OnTransitionStop;
    TRSTransitionStepEvent OnTransitionStep;
    TRSOnTransitionPaint OnTransitionPaint;

    // Stops a running transition, then sizes the three bitmaps; the caller paints the
    // pictures into SourceShot and TargetShot.
    void SetSizes(int32_t Width, int32_t Height);
    // Starts the on-line transition. Does nothing without an owner, for rsttNone, for a
    // 1 x 1 size or for shots of another height.
    void Run(bool UpdateOnStop);
    // Ends a running transition: timer off, bitmaps 1 x 1, the owner unlocked, updated when
    // the run asked for it, OnTransitionStop.
    void Stop();
    // Off-line: takes copies of the two pictures (the target is used at the source's size).
    void PrepareBitmap(const TBitmap& OriginalBitmap, const TBitmap& TargetBitmap);
    // Off-line: the frame at TransitionProgress percent (limited to 0..100) into DestBitmap.
    void CreateBitmap(double TransitionProgress, TBitmap& DestBitmap);

    // The timer's tick (public for schedulers that drive it).
    void TimerTick();

  private:
    friend struct TRSTransitionDraw;
    friend struct TRSRegionDraw;
    void RebuildRowTables();
    // Resets the step, the first-frame state and the per-run state of the random effects.
    void StartFrames();
    void DrawFrame(TBitmap* Dest);
    void DrawScanLine(int32_t s);
    void DrawRegionEffect(int32_t s);
    void DrawPanZoom(int32_t s);
    void StopRun(bool FireEvents);

    std::unique_ptr<TBitmap> fSourceShot, fTargetShot, fCurrentView;
    TRSBitmap* fFullImage = nullptr;
    std::vector<uint8_t*> fSourceShotLines, fTargetShotLines, fCurrentViewLines;
    int32_t fWidth = 0, fHeight = 0;
    bool fRunning = false;
    IRSTransitionOwner* fOwner = nullptr;
    std::unique_ptr<IRSTransitionScheduler> fScheduler;
    bool fLocked = false; // the owner's paint lock is held by this engine
    int32_t fStep = 0;
    bool fFirstStep = false;
    int32_t fAccum1 = 0;
    TRSTransitionType fTransition = TRSTransitionType::rsttNone;
    int32_t fDuration = 1000;
    uint32_t fStartTick = 0;
    bool fUpdateOnStop = false;
    TRect fStartRect{0, 0, 0, 0}, fEndRect{0, 0, 0, 0};
    TRSTransitionTiming fTiming = TRSTransitionTiming::rsttLinear;
    TColor fBackground = clBlack;
    int32_t fSmoothing = 0;
    int32_t fMinLeft = 0, fMaxLeft = 0, fMinTop = 0, fMaxTop = 0, fMinBottom = 0, fMaxBottom = 0,
            fMinRight = 0, fMaxRight = 0;
    int32_t fFrames = 0;
    // Per-engine state of the random and clocked effects.
    TRSTransitionRandom fRandom;
    uint32_t fTargetSeed = 0; // fixed per run: the seed of the effects seeded by the target
    bool fRunFlag = false;    // set by the first frame of the random-order and pac-man effects
    int32_t fOrder[30] = {};  // the band order of a run
    int32_t fPacmanPhase = 0;
    uint32_t fPacmanTick = 0;
    uint32_t fRunCount = 0;
};

} // namespace rs
