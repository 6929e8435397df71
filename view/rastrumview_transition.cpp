// The view's animated transitions: the engine with the view as its owner, the start and
// target pictures composed by the view itself, pan and zoom over the view's image.
#include <algorithm>
#include <cstring>

#include "rastrumview.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxtransitions.h"

namespace rs {

// What the engine asks of the view: its paint lock, its update, showing a frame.
class TRSViewTransitionOwner : public IRSTransitionOwner {
  public:
    TRSViewTransitionOwner(TRastrumView& View, TRSViewPlayback& Part) : V(View), P(Part) {}
    void LockPaint() override { V.LockPaint(); }
    void NPUnlockPaint() override { V.NPUnlockPaint(); }
    void Update() override { V.Update(); }
    void ShowTransitionFrame(const TBitmap& Frame) override {
        if (!P.fTransitionFrame)
            P.fTransitionFrame = std::make_unique<TBitmap>();
        P.fTransitionFrame->Assign(Frame);
        P.fTransitionFrameShown = true;
        V.InvalidateClient();
    }
    TObject* TransitionSender() override { return &V; }
    // The letterbox of pan and zoom shows the view's own background, painted at its size.
    bool DrawTransitionBackground(TCanvas& Canvas, int32_t, int32_t) override {
        V.DrawBackgroundToCanvas(Canvas, -1, -1);
        return true;
    }

  private:
    TRastrumView& V;
    TRSViewPlayback& P;
};

TRSViewPlayback::TRSViewPlayback() = default;
TRSViewPlayback::~TRSViewPlayback() = default;

void TRSViewPlayback::SetTransitionScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler) {
    fTransitionScheduler = std::move(Scheduler);
}

TRSTransitionEffects& TRSViewPlayback::TransitionEngine() {
    if (fTransitionEngine)
        return *fTransitionEngine;
    // The shape catalogue lives beside the engine's floor; the view, above both, gives it.
    SetTransitionShapeRegionHook([](TRSShape Shape, const TRect& Rect, int32_t Angle) {
        return CreateShapeRegionInRect(Shape, Rect, 2, Angle, false);
    });
    TRastrumView& V = View();
    fTransitionOwner = std::make_unique<TRSViewTransitionOwner>(V, *this);
    fTransitionEngine =
        std::make_unique<TRSTransitionEffects>(fTransitionOwner.get(), std::move(fTransitionScheduler));
    TRSTransitionEffects& e = *fTransitionEngine;
    e.OnTransitionStep = [this](TObject* Sender, int32_t Step) {
        if (OnTransitionStep)
            OnTransitionStep(Sender, Step);
    };
    e.OnTransitionPaint = [this](TObject* Sender, const TBitmap* Bitmap, TRSTransitionEffects* T,
                                 int32_t Step) {
        if (OnTransitionPaint)
            OnTransitionPaint(Sender, Bitmap, T, Step);
    };
    e.OnTransitionStop = [this](TObject* Sender) {
        fTransitionFrameShown = false;
        // Pan and zoom leaves the view showing the end rectangle of the image.
        if (fTransitionEffect == TRSTransitionType::rsttPanZoom)
            View().SetVisibleBitmapRect(fTransitionEngine->EndRect());
        fTransitionEffect = TRSTransitionType::rsttNone;
        if (OnTransitionStop)
            OnTransitionStop(Sender);
    };
    return e;
}

bool TRSViewPlayback::TransitionRunning() const {
    return fTransitionEngine && fTransitionEngine->Running();
}

void TRSViewPlayback::StopTransition() {
    if (fTransitionEngine)
        fTransitionEngine->Stop();
    fTransitionFrameShown = false;
}

void TRSViewPlayback::ReleaseTransition() {
    fTransitionEngine.reset();
    fTransitionOwner.reset();
    fTransitionFrameShown = false;
}

void TRSViewPlayback::AbortTransition() {
    StopTransition();
}

namespace {

// The view as it looks now, composed by the view itself, into a shot of the engine.
void ComposeInto(TRastrumView& V, TBitmap& Shot) {
    const int32_t cw = V.ClientWidth(), ch = V.ClientHeight();
    TRSBitmap composed(cw, ch, TRSPixelFormat::rs24RGB);
    const TRect all{0, 0, cw, ch};
    V.PaintToEx(composed, &all, true, true);
    Shot.SetPixelFormat(TPixelFormat::pf24bit);
    Shot.SetSize(cw, ch);
    for (int32_t y = 0; y < ch; ++y)
        std::memcpy(Shot.ScanLine(y), composed.GetScanLine(y), static_cast<size_t>(cw) * 3);
}

} // namespace

void TRSViewPlayback::PrepareTransition() {
    TRastrumView& V = View();
    if (V.ClientWidth() <= 0 || V.ClientHeight() <= 0)
        return;
    TRSTransitionEffects& e = TransitionEngine();
    e.SetSizes(V.ClientWidth(), V.ClientHeight());
    ComposeInto(V, *e.SourceShot());
}

void TRSViewPlayback::RunTransition(int32_t Effect, int32_t Duration) {
    TRastrumView& V = View();
    const int32_t cw = V.ClientWidth(), ch = V.ClientHeight();
    if (cw <= 0 || ch <= 0)
        return;
    if (Effect < 0 || Effect >= TRSTransitionTypeCount)
        throw ERSException(SUnknownTransition());
    V.WaitForImageReady();
    V.SetLayersCurrent(0);
    TRSTransitionEffects& e = TransitionEngine();
    const auto type = static_cast<TRSTransitionType>(Effect);
    const bool panZoom = type == TRSTransitionType::rsttPanZoom;
    // A start picture of this client is needed, except by pan and zoom, which draws from
    // the image alone.
    if (panZoom && (e.SourceShot()->Width() != cw || e.SourceShot()->Height() != ch))
        e.SetSizes(cw, ch);
    if (e.SourceShot()->Width() != cw || e.SourceShot()->Height() != ch)
        return; // no start picture of this client: nothing to run from
    fTransitionEffect = type;
    fTransitionDuration = Duration <= 0 ? 1 : Duration;
    e.SetTransition(type);
    e.SetDuration(fTransitionDuration);
    e.SetTiming(fTransitionTiming);
    e.SetBackground(V.Background());
    ComposeInto(V, *e.TargetShot());
    e.SetFullImage(V.GetRSBitmap());
    e.Run(true);
    if (!e.Running())
        fTransitionEffect = TRSTransitionType::rsttNone;
}

void TRSViewPlayback::RunTransition(int32_t Effect, int32_t Duration, TRSPanZoomType PanZoomEffect,
                                    int32_t iZoomLevel, int32_t Smoothing) {
    TRastrumView& V = View();
    const TRSBitmap* img = V.GetRSBitmap();
    TRect start, end;
    CalcPanZoomRects(V.ClientWidth(), V.ClientHeight(), img ? img->Width() : 0, img ? img->Height() : 0,
                     PanZoomEffect, iZoomLevel, start, end);
    RunTransition(Effect, Duration, start, end, true, Smoothing);
}

void TRSViewPlayback::RunTransition(int32_t Effect, int32_t Duration, const TRect& StartRect,
                                    const TRect& EndRect, bool MaintainAspectRatio, int32_t Smoothing) {
    TRastrumView& V = View();
    if (V.ClientWidth() <= 0 || V.ClientHeight() <= 0)
        return;
    TRSTransitionEffects& e = TransitionEngine();
    TRect s = StartRect, t = EndRect;
    if (MaintainAspectRatio && !V.IsEmpty(true) && V.GetRSBitmap()) {
        const int32_t iw = V.GetRSBitmap()->Width(), ih = V.GetRSBitmap()->Height();
        s = FitRectToAspect(s, V.ClientWidth(), V.ClientHeight(), iw, ih);
        t = FitRectToAspect(t, V.ClientWidth(), V.ClientHeight(), iw, ih);
    }
    e.SetStartRect(s);
    e.SetEndRect(t);
    e.SetSmoothing(Smoothing);
    RunTransition(Effect, Duration);
}

} // namespace rs
