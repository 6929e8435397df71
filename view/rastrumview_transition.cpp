// The view's animated transitions: what the transition player (rstransitionplayer.h) asks of
// the view (its paint lock, its update, the pictures composed by the view itself, pan and zoom
// over its image) and the view's names of the player.
#include <cstring>

#include "rastrumview.h"
#include "rastrumview_hosts_p.h"
#include "rastrumview_parts_p.h"
#include "rsxbitmaps.h"
#include "rsxtransitions.h"

namespace rs {

namespace {

class TRSViewTransitionHost final : public IRSTransitionPlayerHost {
  public:
    explicit TRSViewTransitionHost(TRastrumView& View) : V(View) {}
    void TransitionLockPaint() override { V.LockPaint(); }
    void TransitionUnlockPaint() override { V.NPUnlockPaint(); }
    void TransitionUpdate() override { V.Update(); }
    void TransitionRepaint() override { V.InvalidateClient(); }
    TObject* TransitionSender() override { return &V; }
    // The letterbox of pan and zoom shows the view's own background, painted at its size.
    bool TransitionDrawBackground(TCanvas& Canvas, int32_t, int32_t) override {
        V.DrawBackgroundToCanvas(Canvas, -1, -1);
        return true;
    }
    TSize TransitionClientSize() override { return TSize{V.ClientWidth(), V.ClientHeight()}; }
    // The view as it looks now, composed by the view itself.
    void TransitionCompose(TBitmap& Shot) override {
        const int32_t cw = V.ClientWidth(), ch = V.ClientHeight();
        TRSBitmap composed(cw, ch, TRSPixelFormat::rs24RGB);
        const TRect all{0, 0, cw, ch};
        V.PaintToEx(composed, &all, true, true);
        Shot.SetPixelFormat(TPixelFormat::pf24bit);
        Shot.SetSize(cw, ch);
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(Shot.ScanLine(y), composed.GetScanLine(y), static_cast<size_t>(cw) * 3);
    }
    void TransitionBeforeRun() override {
        V.WaitForImageReady();
        V.SetLayersCurrent(0);
    }
    TRSBitmap* TransitionImage() override { return V.GetRSBitmap(); }
    bool TransitionImageHasContent() override { return !V.IsEmpty(true); }
    TColor TransitionBackground() override { return V.Background(); }
    void TransitionStepped(TObject* Sender, int32_t Step) override {
        if (V.OnTransitionStep)
            V.OnTransitionStep(Sender, Step);
    }
    void TransitionPainted(TObject* Sender, const TBitmap* Bitmap, TRSTransitionEffects* Engine,
                           int32_t Step) override {
        if (V.OnTransitionPaint)
            V.OnTransitionPaint(Sender, Bitmap, Engine, Step);
    }
    void TransitionStopped(TObject* Sender, const TRect* PanZoomEnd) override {
        // Pan and zoom leaves the view showing the end rectangle of the image.
        if (PanZoomEnd)
            V.SetVisibleBitmapRect(*PanZoomEnd);
        if (V.OnTransitionStop)
            V.OnTransitionStop(Sender);
    }

  private:
    TRastrumView& V;
};

} // namespace

std::unique_ptr<IRSTransitionPlayerHost> NewTransitionHost(TRastrumView& View) {
    return std::make_unique<TRSViewTransitionHost>(View);
}

// ---------------------------------------------------------------------------------------
// The player under the view's names

void TRastrumView::SetTransitionScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler) {
    fParts->Transitions->SetScheduler(std::move(Scheduler));
}

TRSTransitionEffects& TRastrumView::TransitionEngine() {
    return fParts->Transitions->Engine();
}

bool TRastrumView::TransitionRunning() const {
    return fParts->Transitions->Running();
}

TRSTransitionTiming TRastrumView::TransitionTiming() const {
    return fParts->Transitions->Timing;
}

void TRastrumView::SetTransitionTiming(TRSTransitionTiming Value) {
    fParts->Transitions->Timing = Value;
}

void TRastrumView::AbortTransition() {
    fParts->Transitions->Stop();
}

void TRastrumView::PrepareTransition() {
    fParts->Transitions->Prepare();
}

void TRastrumView::RunTransition(int32_t Effect, int32_t Duration) {
    fParts->Transitions->Run(Effect, Duration);
}

void TRastrumView::RunTransition(int32_t Effect, int32_t Duration, TRSPanZoomType PanZoomEffect,
                                 int32_t iZoomLevel, int32_t Smoothing) {
    fParts->Transitions->RunPanZoom(Effect, Duration, PanZoomEffect, iZoomLevel, Smoothing);
}

void TRastrumView::RunTransition(int32_t Effect, int32_t Duration, const TRect& StartRect,
                                 const TRect& EndRect, bool MaintainAspectRatio, int32_t Smoothing) {
    fParts->Transitions->RunBetween(Effect, Duration, StartRect, EndRect, MaintainAspectRatio, Smoothing);
}

} // namespace rs
