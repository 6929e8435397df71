// The playback clock.
#include "rsplaybackclock.h"

#include <algorithm>

#include "rsmath.h"

namespace rs {

void TRSPlaybackClock::SetPlaying(bool Value) {
    if (Value == fPlaying)
        return;
    // The host is called before the flag changes, so Playing() is still false inside PlayStarting.
    if (Value)
        fHost.PlayStarting();
    fPlaying = Value;
    if (!Value) {
        Disarm();
        fHost.PlayStopped();
    } else if (fStart == TStart::Step) {
        Step();
    } else {
        Rearm();
    }
}

void TRSPlaybackClock::Step() {
    if (fStepping)
        return;
    fStepping = true;
    // The destructor clears fStepping on each way out, including an exception from the host; a
    // mark left set would block all later ticks.
    struct TStepMark {
        bool& Mark;
        ~TStepMark() { Mark = false; }
    } mark{fStepping};
    Disarm();
    if (!fPlaying)
        return;
    const TRSPlayStep step = fHost.PlayStep(fLoop);
    switch (step.Kind) {
    case TRSPlayStep::TKind::Next:
        Arm(IntervalFor(step.DelayMs, step.FallbackMs));
        break;
    case TRSPlayStep::TKind::Stop:
        // The timer is already stopped; the holder is not told (the last frame stays shown).
        fPlaying = false;
        break;
    case TRSPlayStep::TKind::Hold:
        break;
    }
}

void TRSPlaybackClock::Rearm() {
    Disarm();
    if (!fPlaying)
        return;
    const double delay = fHost.PlayFrameDelay();
    if (delay >= 0)
        Arm(IntervalFor(delay, 0));
}

void TRSPlaybackClock::Halt() {
    Disarm();
}

int32_t TRSPlaybackClock::IntervalFor(double DelayMs, int32_t FallbackMs) {
    if (fSpeed == 0)
        fSpeed = 1;
    // A negative speed gives a negative interval: the least interval then applies.
    int64_t ms = Round(DelayMs / fSpeed);
    // At speed 2 a delay of 100 gives 50. A delay of 0 takes the fallback if there is one, else
    // the least interval. The result is at least 1, since 0 would tell PlayArmTimer to kill the
    // timer.
    if (ms < 1 && FallbackMs > 0)
        ms = FallbackMs;
    return static_cast<int32_t>(std::clamp<int64_t>(ms, std::max(fMinInterval, 1), INT32_MAX));
}

void TRSPlaybackClock::Arm(int32_t IntervalMs) {
    Disarm();
    // When the host can't set the timer, fInterval stays 0, and Disarm then has nothing to kill.
    if (fHost.PlayArmTimer(IntervalMs))
        fInterval = IntervalMs;
}

void TRSPlaybackClock::Disarm() {
    if (fInterval == 0)
        return;
    fInterval = 0;
    fHost.PlayArmTimer(0);
}

} // namespace rs
