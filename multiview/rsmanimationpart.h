#pragma once
// The thumbnail view's moving pictures (TRSMAnimationPart), a part of it: the animated
// presentation shown in place of the grid (given the view's images, kept in step with the
// view, painted over the background, its scroll bar's slider held by the mouse, repainted by
// its timer), the transition engine that takes the single-frame display from one frame to the
// next with the frame it shows, and the dispatch of the view's timers.
//
// It asks its holder (IRSMAnimationHost: the thumbnail view) for the entries, the timers, the
// view's updates and paint lock, the background and the steps the other timers start.
#include <cstdint>
#include <memory>
#include <string>

#include "graphics_types.h"
#include "rsxtransitions.h"
#include "uitypes.h"

namespace rs {

class TBitmap;
class TObject;
class TRSAnimation;
class TRSBitmap;

class IRSMAnimationHost {
  public:
    virtual ~IRSMAnimationHost() = default;
    // ---- the entries, as the animation asks for them ----
    virtual int32_t EntryCount() = 0;
    virtual int32_t CurrentEntry() = 0;
    virtual void SelectEntry(int32_t idx) = 0;
    // An entry's pixels lent (nullptr without) and given back.
    virtual TRSBitmap* BorrowImage(int32_t idx) = 0;
    virtual void GiveImageBack(int32_t idx) = 0;
    // The caption under an entry (its file's name as shown, as the application changes it).
    virtual std::string Caption(int32_t idx) = 0;
    // Whether the entry exists and holds pixels; its image's size; a cell's size.
    virtual bool EntryExists(int32_t idx) = 0;
    virtual bool EntryHasPixels(int32_t idx) = 0;
    virtual TPoint EntryImageSize(int32_t idx) = 0;
    virtual TPoint CellSize() = 0;
    // ---- the view ----
    virtual TPoint ClientExtent() = 0;
    virtual void SetTimer(int32_t Id, int32_t Milliseconds) = 0;
    virtual void KillTimer(int32_t Id) = 0;
    virtual void UpdateScrollBars() = 0;
    // The view arranged again and repainted (UpdateCache: the display copies made anew).
    virtual void Update(bool UpdateCache) = 0;
    virtual void Invalidate() = 0;
    virtual bool MouseCaptured() = 0;
    // The background over PaintRect (the cells' paint pass's).
    virtual void PaintBackground(TBitmap& Dest, const TRect& PaintRect) = 0;
    // ---- the transition engine's owner ----
    virtual void LockPaint() = 0;
    virtual void NPUnlockPaint() = 0;
    virtual TObject* Sender() = 0;
    // ---- the other timers' steps ----
    virtual void BaseTimer(int32_t Id) = 0;
    virtual void DragScrollTick() = 0;
    virtual void PlayTick() = 0;
    virtual void EditTick() = 0;
};

// The view's timer identifiers.
struct TRSMTimerIds {
    int32_t Play, Edit, Animation, DragScroll;
};

class TRSMAnimationPart final : private IRSTransitionOwner {
  public:
    TRSMAnimationPart(IRSMAnimationHost& Host, const TRSMTimerIds& Timers);
    ~TRSMAnimationPart() override;
    TRSMAnimationPart(const TRSMAnimationPart&) = delete;
    TRSMAnimationPart& operator=(const TRSMAnimationPart&) = delete;

    TRSAnimation* Animation() const { return fAnimation.get(); }
    // Sets (nullptr: clears) the animation: its timer stopped, the new one given the
    // entries, the client's size and its timer; the view updated around it.
    void SetAnimation(std::unique_ptr<TRSAnimation> Value);
    // The animation in step with the view: a changed entry count, the client's size, the
    // current entry.
    void Sync();
    // The background over PaintRect, then the scene.
    void Paint(TBitmap& Dest, const TRect& PaintRect);
    // The mouse on the animation (each false without one): a left press holds the slider,
    // moves it on the bar or makes the image under it current; a drag moves a held slider
    // while the button is down and the mouse captured; a release lets it go.
    bool Press(TMouseButton Button, int32_t X, int32_t Y);
    bool Drag(bool ButtonDown, int32_t X);
    bool Release();
    // The view's timers: the base's first, then the one of Id.
    void Timer(int32_t Id);

    // The transition engine, made on first use (with the scheduler given before).
    TRSTransitionEffects& TransitionEngine();
    bool TransitionRunning() const;
    void SetTransitionScheduler(std::unique_ptr<IRSTransitionScheduler> Scheduler);
    // The frame a running transition shows, or nullptr.
    const TBitmap* TransitionShown() const;
    // The transition stopped, then the animation (a running transition unlocks the view as
    // it stops).
    void Stop();

  private:
    // ---- IRSTransitionOwner ----
    void LockPaint() override { fHost.LockPaint(); }
    void NPUnlockPaint() override { fHost.NPUnlockPaint(); }
    void Update() override { fHost.Update(false); }
    void ShowTransitionFrame(const TBitmap& Frame) override;
    TObject* TransitionSender() override { return fHost.Sender(); }

    IRSMAnimationHost& fHost;
    TRSMTimerIds fTimers;
    std::unique_ptr<TRSAnimation> fAnimation;
    bool fSliderHeld = false; // the animation's scroll-bar slider is held
    std::unique_ptr<IRSTransitionScheduler> fScheduler;
    std::unique_ptr<TRSTransitionEffects> fEngine;
    std::unique_ptr<TBitmap> fFrame;
};

} // namespace rs
