// The thumbnail view's moving pictures (rsmanimationpart.h): the animated presentation in
// place of its grid, the transition engine of the single-frame display and the view's timers.
#include "rsmanimationpart.h"

#include <utility>

#include "graphics.h"
#include "rsanimation.h"
#include "rsxbitmaps.h"

namespace rs {

// Shows an animated presentation in place of the view's grid and runs the single-frame
// transitions, with the host supplying entries, painting, timers and mouse capture. SetAnimation
// wires the presentation's callbacks to the host; afterwards Sync pushes the view's state into it,
// while presses and drags send the image it settles on back through SelectEntry. Timer ticks only
// ask for a repaint, and Paint, which may be called only while an animation is set, draws the
// scene. Transitions take a separate path: each frame handed over is copied and kept until the
// engine reports its stop.
TRSMAnimationPart::TRSMAnimationPart(IRSMAnimationHost& Host, const TRSMTimerIds& Timers)
    : fHost(Host), fTimers(Timers) {}

TRSMAnimationPart::~TRSMAnimationPart() {
    // Left to member destruction, fFrame would go before fEngine; resetting the engine here means
    // a stop handler that runs during its teardown still finds fFrame alive.
    Stop();
}

void TRSMAnimationPart::Stop() {
    fEngine.reset();
    fAnimation.reset();
}

void TRSMAnimationPart::SetAnimation(std::unique_ptr<TRSAnimation> Value) {
    // Stopped before the old animation is destroyed, and left stopped when Value is null.
    fHost.KillTimer(fTimers.Animation);
    fAnimation = std::move(Value);
    if (fAnimation) {
        fHost.UpdateScrollBars();
        fHost.Update(false);
        fAnimation->SetupEvents(
            [this](TObject*, int32_t idx, TRSBitmap*& image, std::string& text) {
                image = fHost.BorrowImage(idx);
                text = fHost.Caption(idx);
            },
            [this](TObject*, int32_t idx, TRSBitmap*& image) {
                // Only an image that was really lent is given back, so borrows and returns stay
                // paired.
                if (image)
                    fHost.GiveImageBack(idx);
                image = nullptr;
            },
            [this](TObject*, int32_t idx, bool isVisible, int32_t& w, int32_t& h, std::string& text) {
                w = h = 0;
                // A hidden entry without pixels is not asked for its size; it falls through to the
                // cell's size below, as does an image with a zero side.
                if (fHost.EntryExists(idx) && (isVisible || fHost.EntryHasPixels(idx))) {
                    const TPoint size = fHost.EntryImageSize(idx);
                    w = size.X;
                    h = size.Y;
                }
                if (w == 0 || h == 0) {
                    const TPoint cell = fHost.CellSize();
                    w = cell.X;
                    h = cell.Y;
                }
                text = fHost.Caption(idx);
            });
        const TPoint client = fHost.ClientExtent();
        fAnimation->SetViewWidth(client.X);
        fAnimation->SetViewHeight(client.Y);
        fAnimation->SetImageCount(fHost.EntryCount());
        fHost.SetTimer(fTimers.Animation, 10);
    }
    // Runs for a null Value too, so the view is also rebuilt when an animation is cleared.
    fHost.Update(true);
}

void TRSMAnimationPart::Sync() {
    if (!fAnimation)
        return;
    // Writing the count starts every image anew: only a changed count is written.
    const int32_t count = fHost.EntryCount();
    if (fAnimation->ImageCount() != count)
        fAnimation->SetImageCount(count);
    const TPoint client = fHost.ClientExtent();
    fAnimation->SetViewWidth(client.X);
    fAnimation->SetViewHeight(client.Y);
    if (const int32_t current = fHost.CurrentEntry(); current >= 0)
        fAnimation->SetCurrentImage(current);
}

void TRSMAnimationPart::Paint(TBitmap& Dest, const TRect& PaintRect) {
    fHost.PaintBackground(Dest, PaintRect);
    TRSBitmap scene(&Dest);
    fAnimation->Display(scene);
    scene.CopyToTBitmap(&Dest);
}

bool TRSMAnimationPart::Press(TMouseButton Button, int32_t X, int32_t Y) {
    TRSAnimation* a = fAnimation.get();
    if (!a)
        return false;
    // The left button on the slider holds it, on the bar moves it there, on an image makes
    // that image current.
    if (Button != TMouseButton::mbLeft)
        return true;
    // Tested before the bar, so a press that lies in both holds the slider instead of moving it.
    if (a->IsInsideScrollbarSlider(X, Y)) {
        fSliderHeld = true;
    } else if (a->IsInsideScrollbar(X, Y)) {
        a->MoveScrollbarSliderTo(X);
        fHost.SelectEntry(a->CurrentImage());
    } else if (const int32_t idx = a->FindImageAt(X, Y); idx >= 0) {
        a->SetCurrentImage(idx);
        fHost.SelectEntry(idx);
    }
    return true;
}

bool TRSMAnimationPart::Drag(bool ButtonDown, int32_t X) {
    TRSAnimation* a = fAnimation.get();
    if (!a)
        return false;
    // The flag alone is not enough: if a release never arrived, the button state and the capture
    // still keep the slider from following the mouse.
    if (fSliderHeld && ButtonDown && fHost.MouseCaptured()) {
        a->MoveScrollbarSliderTo(X);
        fHost.SelectEntry(a->CurrentImage());
    }
    return true;
}

bool TRSMAnimationPart::Release() {
    if (!fAnimation)
        return false;
    fSliderHeld = false;
    return true;
}

void TRSMAnimationPart::Timer(int32_t Id) {
    fHost.BaseTimer(Id);
    if (Id == fTimers.DragScroll) {
        fHost.DragScrollTick();
    } else if (Id == fTimers.Animation) {
        if (fAnimation && fAnimation->NeedRefresh())
            fHost.Invalidate();
    } else if (Id == fTimers.Play) {
        fHost.PlayTick();
    } else if (Id == fTimers.Edit) {
        fHost.EditTick();
    }
}

TRSTransitionEffects& TRSMAnimationPart::TransitionEngine() {
    if (!fEngine) {
        // The base is private, so the conversion must happen inside this class; make_unique could
        // not do it from a plain this.
        IRSTransitionOwner* owner = this;
        // The scheduler is moved into the engine, so one set later is used only after Stop has
        // dropped this engine and another is made.
        fEngine = std::make_unique<TRSTransitionEffects>(owner, std::move(fScheduler));
        fEngine->OnTransitionStop = [this](TObject*) { fFrame.reset(); };
    }
    return *fEngine;
}

bool TRSMAnimationPart::TransitionRunning() const {
    return fEngine && fEngine->Running();
}

void TRSMAnimationPart::SetTransitionScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler) {
    fScheduler = std::move(Scheduler);
}

const TBitmap* TRSMAnimationPart::TransitionShown() const {
    return fFrame && TransitionRunning() ? fFrame.get() : nullptr;
}

void TRSMAnimationPart::ShowTransitionFrame(const TBitmap& Frame) {
    if (!fFrame)
        fFrame = std::make_unique<TBitmap>();
    fFrame->Assign(Frame);
    fHost.Invalidate();
}

} // namespace rs
