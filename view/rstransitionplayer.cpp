// The transitions of a view: the engine with the player as its owner, a run from the start
// picture to the holder's look, pan and zoom over the holder's image.
#include "rstransitionplayer.h"

#include "graphics.h"
#include "rsdefs.h"
#include "rsmessages.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxtransitions.h"

namespace rs {

// What the engine asks of its owner, passed to the holder; the frame to show stays here.
class TRSTransitionPlayer::TOwner final : public IRSTransitionOwner {
  public:
    explicit TOwner(TRSTransitionPlayer& Player) : P(Player) {}
    void LockPaint() override { P.fHost.TransitionLockPaint(); }
    void NPUnlockPaint() override { P.fHost.TransitionUnlockPaint(); }
    void Update() override { P.fHost.TransitionUpdate(); }
    // The frame is copied, so the view can paint it after the engine has moved on. The bitmap is
    // kept between runs, and fFrameShown tells whether it counts.
    void ShowTransitionFrame(const TBitmap& Frame) override {
        if (!P.fFrame)
            P.fFrame = std::make_unique<TBitmap>();
        P.fFrame->Assign(Frame);
        P.fFrameShown = true;
        P.fHost.TransitionRepaint();
    }
    TObject* TransitionSender() override { return P.fHost.TransitionSender(); }
    bool DrawTransitionBackground(TCanvas& Canvas, int32_t Width, int32_t Height) override {
        return P.fHost.TransitionDrawBackground(Canvas, Width, Height);
    }

  private:
    TRSTransitionPlayer& P;
};

TRSTransitionPlayer::TRSTransitionPlayer(IRSTransitionPlayerHost& Host) : fHost(Host) {}

// Done here rather than left to member destruction, so the owner and the frame still exist while
// the engine goes.
TRSTransitionPlayer::~TRSTransitionPlayer() {
    Release();
}

// An engine already made keeps its clock; this one then waits until Release and the next Engine
// call.
void TRSTransitionPlayer::SetScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler) {
    fScheduler = std::move(Scheduler);
}

TRSTransitionEffects& TRSTransitionPlayer::Engine() {
    if (fEngine)
        return *fEngine;
    // The shape catalogue lives beside the engine's floor; the views, above both, give it.
    SetTransitionShapeRegionHook([](TRSShape Shape, const TRect& Rect, int32_t Angle) {
        return CreateShapeRegionInRect(Shape, Rect, 2, Angle, false);
    });
    // The owner is made first because the engine is given a bare pointer to it, which must stay
    // valid for the engine's life.
    fOwner = std::make_unique<TOwner>(*this);
    // The clock moves into the engine. After a Release the next engine gets an empty pointer
    // unless SetScheduler is called again.
    fEngine = std::make_unique<TRSTransitionEffects>(fOwner.get(), std::move(fScheduler));
    TRSTransitionEffects& e = *fEngine;
    e.OnTransitionStep = [this](TObject* Sender, int32_t Step) { fHost.TransitionStepped(Sender, Step); };
    e.OnTransitionPaint = [this](TObject* Sender, const TBitmap* Bitmap, TRSTransitionEffects* T,
                                 int32_t Step) { fHost.TransitionPainted(Sender, Bitmap, T, Step); };
    // Resets the player before the holder is told, so TransitionStopped already finds no frame and
    // no effect. Whether the run was a pan and zoom must therefore be read before fEffect is
    // cleared. The rectangle passed on is a local copy, valid only during the call.
    e.OnTransitionStop = [this](TObject* Sender) {
        fFrameShown = false;
        const bool panZoom = fEffect == TRSTransitionType::rsttPanZoom;
        fEffect = TRSTransitionType::rsttNone;
        const TRect end = fEngine->EndRect();
        fHost.TransitionStopped(Sender, panZoom ? &end : nullptr);
    };
    return e;
}

bool TRSTransitionPlayer::Running() const {
    return fEngine && fEngine->Running();
}

// The bitmap outlives a run, so the flag, not the pointer, decides whether there is a frame to
// show.
const TBitmap* TRSTransitionPlayer::Frame() const {
    return fFrameShown ? fFrame.get() : nullptr;
}

void TRSTransitionPlayer::Stop() {
    if (fEngine)
        fEngine->Stop();
    // Covers the case where no engine exists or its stop event did not clear the flag.
    fFrameShown = false;
}

void TRSTransitionPlayer::Release() {
    // The engine goes before the owner it points to.
    fEngine.reset();
    fOwner.reset();
    fFrameShown = false;
    fEffect = TRSTransitionType::rsttNone;
}

void TRSTransitionPlayer::Prepare() {
    const TSize client = fHost.TransitionClientSize();
    if (client.cx <= 0 || client.cy <= 0)
        return;
    TRSTransitionEffects& e = Engine();
    // The sizes are set before the holder composes into the source shot, which Run later compares
    // with the client's size.
    e.SetSizes(client.cx, client.cy);
    fHost.TransitionCompose(*e.SourceShot());
}

// An empty client returns before the effect is checked, so an unknown ordinal raises only when
// there is an area to draw on. The holder is made ready before its new look is composed as the
// target.
void TRSTransitionPlayer::Run(int32_t Effect, int32_t Duration) {
    const TSize client = fHost.TransitionClientSize();
    const int32_t cw = client.cx, ch = client.cy;
    if (cw <= 0 || ch <= 0)
        return;
    if (Effect < 0 || Effect >= TRSTransitionTypeCount)
        throw ERSException(SUnknownTransition());
    fHost.TransitionBeforeRun();
    TRSTransitionEffects& e = Engine();
    // Valid only after the range check above.
    const auto type = static_cast<TRSTransitionType>(Effect);
    // A start picture of this client is needed, except by pan and zoom, which draws from the
    // image alone.
    if (type == TRSTransitionType::rsttPanZoom &&
        (e.SourceShot()->Width() != cw || e.SourceShot()->Height() != ch))
        e.SetSizes(cw, ch);
    if (e.SourceShot()->Width() != cw || e.SourceShot()->Height() != ch)
        return; // no start picture of this client: nothing to run from
    // Set before the engine runs, because the stop handler reads it to tell a pan and zoom from
    // other effects.
    fEffect = type;
    fDuration = Duration <= 0 ? 1 : Duration;
    e.SetTransition(type);
    e.SetDuration(fDuration);
    e.SetTiming(Timing);
    e.SetBackground(fHost.TransitionBackground());
    fHost.TransitionCompose(*e.TargetShot());
    e.SetFullImage(fHost.TransitionImage());
    e.Run(true);
    // A run that did not start, or ended at once, must not leave its effect behind.
    if (!e.Running())
        fEffect = TRSTransitionType::rsttNone;
}

void TRSTransitionPlayer::RunPanZoom(int32_t Effect, int32_t Duration, TRSPanZoomType PanZoom,
                                     int32_t ZoomLevel, int32_t Smoothing) {
    const TSize client = fHost.TransitionClientSize();
    const TRSBitmap* img = fHost.TransitionImage();
    TRect start, end;
    // Without an image the rectangles are worked out for a size of 0 x 0. RunBetween then fits
    // them to the client's shape if the image has content.
    CalcPanZoomRects(client.cx, client.cy, img ? img->Width() : 0, img ? img->Height() : 0, PanZoom,
                     ZoomLevel, start, end);
    RunBetween(Effect, Duration, start, end, true, Smoothing);
}

void TRSTransitionPlayer::RunBetween(int32_t Effect, int32_t Duration, const TRect& StartRect,
                                     const TRect& EndRect, bool MaintainAspectRatio, int32_t Smoothing) {
    const TSize client = fHost.TransitionClientSize();
    // Run makes the same check, but here it also keeps an engine from being made for an empty
    // client.
    if (client.cx <= 0 || client.cy <= 0)
        return;
    TRSTransitionEffects& e = Engine();
    // Copies, so the caller's rectangles stay as given; without fitting they go to the engine
    // unchanged.
    TRect s = StartRect, t = EndRect;
    if (MaintainAspectRatio && fHost.TransitionImageHasContent()) {
        if (const TRSBitmap* img = fHost.TransitionImage()) {
            s = FitRectToAspect(s, client.cx, client.cy, img->Width(), img->Height());
            t = FitRectToAspect(t, client.cx, client.cy, img->Width(), img->Height());
        }
    }
    // Both rectangles and the smoothing must be in the engine before Run starts it. The end
    // rectangle is read back by the stop handler and handed to the holder after a pan and zoom.
    e.SetStartRect(s);
    e.SetEndRect(t);
    e.SetSmoothing(Smoothing);
    Run(Effect, Duration);
}

} // namespace rs
