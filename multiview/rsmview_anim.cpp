// The thumbnail view's moving pictures: an animated presentation in place of its grid (given
// the view's images, kept in step with the view, painted over the background and asked for
// hit tests), and the transition engine that takes the single-frame display from one frame
// to the next.
#include <algorithm>
#include <string>

#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxbitmaps.h"

namespace rs {

// What the engine asks of the view: its paint lock, its refresh, showing a frame.
class TRSMViewTransitionOwner : public IRSTransitionOwner {
  public:
    explicit TRSMViewTransitionOwner(TRSCustomMView& View) : V(View) {}
    void LockPaint() override { V.LockPaint(); }
    void NPUnlockPaint() override { V.NPUnlockPaint(); }
    void Update() override { V.UpdateEx(false, false); }
    void ShowTransitionFrame(const TBitmap& Frame) override {
        if (!V.fParts->TransitionFrame)
            V.fParts->TransitionFrame = std::make_unique<TBitmap>();
        V.fParts->TransitionFrame->Assign(Frame);
        V.InvalidateClient();
    }
    TObject* TransitionSender() override { return &V; }

  private:
    TRSCustomMView& V;
};

TRSTransitionEffects& TRSCustomMView::TransitionEngine() {
    if (!fParts->TransitionEngine) {
        fParts->TransitionOwner = std::make_unique<TRSMViewTransitionOwner>(*this);
        fParts->TransitionEngine = std::make_unique<TRSTransitionEffects>(
            fParts->TransitionOwner.get(), std::move(fParts->TransitionScheduler));
        fParts->TransitionEngine->OnTransitionStop = [this](TObject*) { fParts->TransitionFrame.reset(); };
    }
    return *fParts->TransitionEngine;
}

void TRSCustomMView::SetAnimation(std::unique_ptr<TRSAnimation> Value) {
    KillWindowTimer(kAnimationTimerId);
    fParts->Animation = std::move(Value);
    if (fParts->Animation) {
        UpdateScrollBars();
        UpdateEx(false, false);
        const auto caption = [this](int32_t idx) {
            std::string text = DisplayFileName(GetImageFileName(idx));
            if (OnAnimationText)
                OnAnimationText(this, idx, text);
            return text;
        };
        fParts->Animation->SetupEvents(
            [this, caption](TObject*, int32_t idx, TRSBitmap*& image, std::string& text) {
                image = GetTRSBitmap(idx);
                text = caption(idx);
            },
            [this](TObject*, int32_t idx, TRSBitmap*& image) {
                if (image)
                    ReleaseBitmap(idx, false);
                image = nullptr;
            },
            [this, caption](TObject*, int32_t idx, bool isVisible, int32_t& w, int32_t& h,
                            std::string& text) {
                const TRSImageInfo* info = ImageInfo(idx);
                w = h = 0;
                if (info && (isVisible || info->image)) {
                    w = GetImageWidth(idx);
                    h = GetImageHeight(idx);
                }
                if (w == 0 || h == 0) {
                    const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
                    w = cell.X;
                    h = cell.Y;
                }
                text = caption(idx);
            });
        fParts->Animation->SetViewWidth(ClientWidth());
        fParts->Animation->SetViewHeight(ClientHeight());
        fParts->Animation->SetImageCount(ImageCount());
        SetWindowTimer(kAnimationTimerId, 10);
    }
    UpdateEx(true, false);
}

void TRSCustomMView::SyncAnimation() {
    if (!fParts->Animation)
        return;
    // Writing the count starts every image anew: only a changed count is written.
    if (fParts->Animation->ImageCount() != ImageCount())
        fParts->Animation->SetImageCount(ImageCount());
    fParts->Animation->SetViewWidth(ClientWidth());
    fParts->Animation->SetViewHeight(ClientHeight());
    if (fParts->Sel->Current() >= 0)
        fParts->Animation->SetCurrentImage(fParts->Sel->Current());
}

void TRSCustomMView::PaintAnimation(TBitmap& Dest, const TRect& PaintRect) {
    PaintViewArea(Dest, true, PaintRect);
    TRSBitmap scene(&Dest);
    fParts->Animation->Display(scene);
    scene.CopyToTBitmap(&Dest);
}

} // namespace rs
