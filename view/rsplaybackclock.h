#pragma once
// The playback clock (TRSPlaybackClock): the frames of a view played one after the other on a
// timer. It owns what playing is (on or off, looping, speed, the running timer's interval),
// turns a frame's delay into the timer's interval and runs each tick; what a frame is, how
// the next one shows and how a timer is set are its holder's (IRSPlaybackHost: the image
// view plays the frames of its file, the thumbnail view its entries).
#include <cstdint>

namespace rs {

// What one step of playback came to (IRSPlaybackHost::PlayStep).
struct TRSPlayStep {
    enum class TKind : uint8_t {
        // A frame showed: the timer runs again for DelayMs divided by the speed.
        Next,
        // Nothing to time now: playing stays on with no timer (the holder steps again itself).
        Hold,
        // Playback ends (the last frame without looping, a frame that failed): Playing turns
        // off, the holder is not called.
        Stop,
    };
    TKind Kind = TKind::Hold;
    // Next: the delay of the frame in milliseconds, before the speed divides it.
    double DelayMs = 0;
    // Next: the interval when the divided delay rounds below 1 ms (0: none; the clock's least
    // interval applies).
    int32_t FallbackMs = 0;

    static TRSPlayStep Next(double DelayMs, int32_t FallbackMs = 0) {
        return {TKind::Next, DelayMs, FallbackMs};
    }
    static TRSPlayStep Hold() { return {TKind::Hold, 0, 0}; }
    static TRSPlayStep Stop() { return {TKind::Stop, 0, 0}; }
};

// What the playback clock asks of the view that holds it.
class IRSPlaybackHost {
  public:
    virtual ~IRSPlaybackHost() = default;
    // Sets the clock's timer to fire every IntervalMs (> 0) or kills it (0); false when the
    // timer could not be set.
    virtual bool PlayArmTimer(int32_t IntervalMs) = 0;
    // The delay in milliseconds of the frame shown when playing starts or the frame changes
    // (TRSPlaybackClock::Rearm); below 0 when nothing plays (no timer).
    virtual double PlayFrameDelay() = 0;
    // One tick: shows the next frame (wrapping to the first when Loop) and says what follows.
    virtual TRSPlayStep PlayStep(bool Loop) = 0;
    // Playing is about to turn on or has just turned off through SetPlaying (the holder keeps
    // and gives back what playback changes).
    virtual void PlayStarting() {}
    virtual void PlayStopped() {}
};

class TRSPlaybackClock {
  public:
    // What turning playing on does first: arm the timer for the shown frame's delay, or take
    // a step at once (the shown frame plays before the timer runs).
    enum class TStart : uint8_t { ArmTimer, Step };

    TRSPlaybackClock(IRSPlaybackHost& Host, TStart Start, int32_t MinIntervalMs)
        : fHost(Host), fStart(Start), fMinInterval(MinIntervalMs) {}
    TRSPlaybackClock(const TRSPlaybackClock&) = delete;
    TRSPlaybackClock& operator=(const TRSPlaybackClock&) = delete;

    bool Playing() const { return fPlaying; }
    void SetPlaying(bool Value);
    bool Loop() const { return fLoop; }
    void SetLoop(bool Value) { fLoop = Value; }
    // Divides every delay; 0 counts as 1 (and is set to 1 when a delay is divided).
    double Speed() const { return fSpeed; }
    void SetSpeed(double Value) { fSpeed = Value; }
    // The running timer's interval in milliseconds, 0 when none is set.
    int32_t Interval() const { return fInterval; }

    // One tick of the timer: the timer stops, the holder steps, and the timer runs again for
    // the step's delay. A tick while a step runs does nothing.
    void Step();
    // The shown frame changed: the timer runs again for its delay (while playing).
    void Rearm();
    // Kills the timer and leaves Playing as it is (a view going away).
    void Halt();
    // The timer's interval for a delay: DelayMs / Speed rounded half to even, FallbackMs when
    // that is below 1 and a fallback is given, then kept within [least interval, INT32_MAX].
    int32_t IntervalFor(double DelayMs, int32_t FallbackMs);

  private:
    void Arm(int32_t IntervalMs);
    void Disarm();

    IRSPlaybackHost& fHost;
    const TStart fStart;
    const int32_t fMinInterval;
    bool fPlaying = false, fLoop = true, fStepping = false;
    double fSpeed = 1.0;
    int32_t fInterval = 0;
};

} // namespace rs
