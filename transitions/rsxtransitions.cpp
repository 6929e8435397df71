// The transition engine: life cycle, step clock, frame routine and dispatch.
#include "rsxtransitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rsmath.h"
#include "rsxtransitions_p.h"
#include "sysinfo.h"
#include "timers.h"

namespace rs {

namespace {

class TPlatformScheduler : public IRSTransitionScheduler {
  public:
    TPlatformScheduler() {
        fTimer.SetEnabled(false);
        fTimer.OnTimer = [this](TObject*) {
            if (fTick)
                fTick();
        };
    }
    uint32_t TickCount() override { return GetTickCount(); }
    void StartTimer(int32_t Interval, std::function<void()> Tick) override {
        fTick = std::move(Tick);
        fTimer.SetInterval(Interval);
        fTimer.SetEnabled(true);
    }
    void StopTimer() override { fTimer.SetEnabled(false); }

  private:
    TTimer fTimer;
    std::function<void()> fTick;
};

} // namespace

std::unique_ptr<IRSTransitionScheduler> CreatePlatformTransitionScheduler() {
    return std::make_unique<TPlatformScheduler>();
}

TRSEffectRow TransitionEffectRow(TRSTransitionType Type) {
    using F = TRSEffectFamily;
    const int t = static_cast<int>(Type);
    auto row = [](F f, int a = 0, int b = 0) {
        return TRSEffectRow{f, static_cast<int8_t>(a), static_cast<int8_t>(b)};
    };
    if (t == 0)
        return row(F::None);
    if (t <= 4)
        return row(F::Blend, t - 1);
    if (t <= 12)
        return row(F::Wipe, (t - 5) / 2, (t - 5) % 2);
    if (t <= 16) {
        static constexpr int8_t sx[4] = {-1, 1, -1, 1}, sy[4] = {-1, -1, 1, 1};
        return row(F::CornerSlide, sx[t - 13], sy[t - 13]);
    }
    if (t <= 24)
        return row(F::Move, t - 17);
    if (t == 25)
        return row(F::RandomPoints);
    if (t == 26)
        return row(F::RandomBoxes);
    if (t <= 30)
        return row(F::Centre, t - 27);
    if (t >= 186 && t <= 189)
        return row(F::PageFlip, t <= 187 ? 1 : 0, (t - 186) % 2);
    if (t >= 215 && t <= 218)
        return row(F::Cube, t - 215, 0);
    if (t >= 237 && t <= 240)
        return row(F::Cube, t - 237, 1);
    if (t >= 219 && t <= 222)
        return row(F::SoftWipe, t - 219);
    if (t == 250)
        return row(F::PanZoom);
    return row(F::Region);
}

int32_t TransitionTimingStep(TRSTransitionTiming Timing, uint32_t Elapsed, int32_t Duration) {
    if (Duration <= 0)
        return 1024;
    const double t = static_cast<double>(Elapsed) / Duration;
    int64_t step = 0;
    switch (Timing) {
    case TRSTransitionTiming::rsttLinear:
        step = Trunc(t * 1024);
        break;
    case TRSTransitionTiming::rsttExponential:
        step = Trunc(std::exp(5 * t - 2.718) / 10 * 1024);
        break;
    case TRSTransitionTiming::rsttLogarithmic:
        // ln(10t) has no value at 0 and is very negative early: such steps count as 0.
        step = t <= 0 ? 0 : Trunc((std::log(10 * t) + 2.718) / 5 * 1024);
        break;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(step, 0, 1024));
}

TRSTransitionEffects::TRSTransitionEffects(IRSTransitionOwner* Owner,
                                           std::unique_ptr<IRSTransitionScheduler> Scheduler)
    : fSourceShot(std::make_unique<TBitmap>(1, 1, TPixelFormat::pf24bit)),
      fTargetShot(std::make_unique<TBitmap>(1, 1, TPixelFormat::pf24bit)),
      fCurrentView(std::make_unique<TBitmap>(1, 1, TPixelFormat::pf24bit)), fOwner(Owner),
      fScheduler(std::move(Scheduler)) {
    if (!fScheduler && fOwner)
        fScheduler = CreatePlatformTransitionScheduler();
    fRandom.Seed = fScheduler ? fScheduler->TickCount() : GetTickCount();
}

TRSTransitionEffects::~TRSTransitionEffects() {
    // A view going away while its transition runs gets its paint lock back and no events.
    if (fRunning)
        StopRun(false);
}

void TRSTransitionEffects::SetSizes(int32_t Width, int32_t Height) {
    Stop();
    fWidth = std::max(0, Width);
    fHeight = std::max(0, Height);
    fCurrentView->SetSize(fWidth, fHeight);
    fSourceShot->SetSize(fWidth, fHeight);
    fTargetShot->SetSize(fWidth, fHeight);
    fMinLeft = 0;
    fMaxRight = 0;
}

void TRSTransitionEffects::RebuildRowTables() {
    fSourceShotLines.assign(fHeight, nullptr);
    fTargetShotLines.assign(fHeight, nullptr);
    fCurrentViewLines.assign(fHeight, nullptr);
    for (int32_t i = 0; i < fHeight; ++i) {
        fSourceShotLines[i] = fSourceShot->ScanLine(i);
        fTargetShotLines[i] = fTargetShot->ScanLine(i);
        fCurrentViewLines[i] = fCurrentView->ScanLine(i);
    }
}

void TRSTransitionEffects::StartFrames() {
    fStep = 0;
    fFirstStep = true;
    fAccum1 = 0;
    fFrames = 0;
    fRunFlag = false;
    // The seed of the effects seeded by the target: fixed for this run, new for the next.
    fTargetSeed = fRandom.Seed ^ (++fRunCount * 2654435761u);
}

void TRSTransitionEffects::Run(bool UpdateOnStop) {
    // An engine without an owner has nowhere to show frames: off-line frames go through
    // PrepareBitmap and CreateBitmap.
    if (fTransition == TRSTransitionType::rsttNone || !fOwner)
        return;
    if (fRunning && fLocked) {
        fOwner->NPUnlockPaint();
        fLocked = false;
    }
    fUpdateOnStop = UpdateOnStop;
    fRunning = true;
    StartFrames();
    if ((fWidth > 1 || fHeight > 1) && fSourceShot->Height() == fHeight && fTargetShot->Height() == fHeight &&
        fSourceShot->PixelFormat() == TPixelFormat::pf24bit &&
        fTargetShot->PixelFormat() == TPixelFormat::pf24bit) {
        fOwner->LockPaint();
        fLocked = true;
        RebuildRowTables();
        fStartTick = fScheduler->TickCount();
        fScheduler->StartTimer(20, [this] { TimerTick(); });
    } else {
        fRunning = false;
    }
}

void TRSTransitionEffects::Stop() {
    if (!fRunning || fTransition == TRSTransitionType::rsttNone)
        return;
    StopRun(true);
}

void TRSTransitionEffects::StopRun(bool FireEvents) {
    if (fScheduler)
        fScheduler->StopTimer();
    fRunning = false;
    fCurrentView->SetSize(1, 1);
    fSourceShot->SetSize(1, 1);
    fTargetShot->SetSize(1, 1);
    if (!fOwner)
        return;
    if (fLocked) {
        fLocked = false;
        fOwner->NPUnlockPaint();
    }
    if (!FireEvents)
        return;
    if (fUpdateOnStop)
        fOwner->Update();
    if (OnTransitionStop)
        OnTransitionStop(fOwner->TransitionSender());
}

void TRSTransitionEffects::TimerTick() {
    if (!fRunning || !fOwner)
        return;
    TObject* sender = fOwner->TransitionSender();
    if (OnTransitionStep)
        OnTransitionStep(sender, fStep);
    ++fFrames;
    DrawFrame(nullptr);
    fOwner->ShowTransitionFrame(*fCurrentView);
    if (OnTransitionPaint)
        OnTransitionPaint(sender, fCurrentView.get(), this, fStep);
    if (!fRunning) // an event handler stopped it
        return;
    const uint32_t elapsed = fScheduler->TickCount() - fStartTick;
    if (elapsed >= static_cast<uint32_t>(std::max(fDuration, 0))) {
        if (fUpdateOnStop && fTransition != TRSTransitionType::rsttPanZoom) {
            fOwner->ShowTransitionFrame(*fTargetShot);
            if (OnTransitionPaint)
                OnTransitionPaint(sender, fTargetShot.get(), this, 1024);
        }
        Stop();
        return;
    }
    fStep = TransitionTimingStep(fTiming, elapsed, fDuration);
    fFirstStep = false;
}

void TRSTransitionEffects::PrepareBitmap(const TBitmap& OriginalBitmap, const TBitmap& TargetBitmap) {
    if (fTransition == TRSTransitionType::rsttNone)
        return;
    // A run in progress is stopped as a run (its lock released, its events fired) before
    // the engine turns to off-line frames; nothing is released that was not taken.
    Stop();
    SetSizes(OriginalBitmap.Width(), OriginalBitmap.Height());
    StartFrames();
    fSourceShot->Assign(OriginalBitmap);
    fSourceShot->SetPixelFormat(TPixelFormat::pf24bit);
    fCurrentView->Assign(*fSourceShot);
    // The target is used at the source's size (callers resample both to one size first).
    TBitmap target;
    target.Assign(TargetBitmap);
    target.SetPixelFormat(TPixelFormat::pf24bit);
    fTargetShot->SetSize(fWidth, fHeight);
    for (int32_t y = 0; y < std::min(fHeight, target.Height()); ++y)
        std::memcpy(fTargetShot->ScanLine(y), target.ScanLine(y),
                    static_cast<size_t>(std::min(fWidth, target.Width())) * 3);
    if ((fWidth > 1 || fHeight > 1) && fSourceShot->Height() == fHeight)
        RebuildRowTables();
    else
        fSourceShotLines.clear();
}

void TRSTransitionEffects::CreateBitmap(double TransitionProgress, TBitmap& DestBitmap) {
    DestBitmap.SetPixelFormat(TPixelFormat::pf24bit);
    DestBitmap.SetSize(fWidth, fHeight);
    const double p = std::isnan(TransitionProgress) ? 0.0 : TransitionProgress;
    fStep = static_cast<int32_t>(std::clamp<int64_t>(Round(p * 1024 / 100), 0, 1024));
    ++fFrames;
    DrawFrame(&DestBitmap);
    fFirstStep = false;
}

void TRSTransitionEffects::DrawFrame(TBitmap* Dest) {
    if (static_cast<int>(fTransition) >= TRSTransitionTypeCount)
        throw ERSException("Unknown Transition!");
    const bool ready = fWidth > 0 && fHeight > 0 &&
                       static_cast<int32_t>(fCurrentViewLines.size()) == fHeight &&
                       fCurrentView->Height() == fHeight && fCurrentView->Width() == fWidth;
    if (ready && fTransition != TRSTransitionType::rsttNone) {
        TRSTransitionDraw draw(*this);
        const TRSEffectRow row = TransitionEffectRow(fTransition);
        if (row.Family == TRSEffectFamily::PanZoom)
            draw.PanZoom(fStep);
        else if (row.Family != TRSEffectFamily::Region)
            draw.ScanLineEffect(row, fStep);
        else {
            if (fStep == 0 || fFirstStep) {
                draw.CopyAll(fSourceShotLines);
                fRunFlag = false;
            }
            if (fStep >= 1)
                draw.RegionEffect(fTransition, fStep);
        }
    }
    if (Dest && ready) {
        for (int32_t y = 0; y < fHeight; ++y)
            std::memcpy(Dest->ScanLine(y), fCurrentViewLines[y], static_cast<size_t>(fWidth) * 3);
        Dest->Modified();
    }
}

} // namespace rs
