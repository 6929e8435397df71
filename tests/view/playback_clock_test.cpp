// The playback clock on its own, over a host that records what the clock asks of it: the
// start modes, each kind of step, the interval of a delay and a tick during a step.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "rsplaybackclock.h"

namespace rs::test::playback_clock_test {

struct FakePlayHost : IRSPlaybackHost {
    std::vector<std::string> Log;
    std::deque<TRSPlayStep> Steps;    // what the next steps come to (Hold when empty)
    double Delay = -1;                // PlayFrameDelay
    bool TimerWorks = true;           // PlayArmTimer's answer for an interval
    std::function<void()> DuringStep; // runs inside PlayStep

    bool PlayArmTimer(int32_t IntervalMs) override {
        Log.push_back(IntervalMs > 0 ? "arm " + std::to_string(IntervalMs) : "kill");
        return IntervalMs <= 0 || TimerWorks;
    }
    double PlayFrameDelay() override { return Delay; }
    TRSPlayStep PlayStep(bool Loop) override {
        Log.push_back(Loop ? "step loop" : "step");
        if (DuringStep)
            DuringStep();
        if (Steps.empty())
            return TRSPlayStep::Hold();
        const TRSPlayStep s = Steps.front();
        Steps.pop_front();
        return s;
    }
    void PlayStarting() override { Log.push_back("starting"); }
    void PlayStopped() override { Log.push_back("stopped"); }
};

using Log = std::vector<std::string>;

TEST(PlaybackClock, IntervalOfADelay) {
    struct Case {
        double Delay, Speed;
        int32_t Fallback, Least, Interval;
    } cases[] = {
        {100, 1, 0, 1, 100},        {80, 2, 0, 10, 40},               // the speed divides the delay
        {90, 0, 0, 10, 90},                                           // speed 0 counts as 1
        {5, 1, 0, 10, 10},          {0, 1, 0, 1, 1},                  // never below the least interval
        {0, 1, 100, 10, 100},       {0.4, 1, 100, 10, 100},           // rounds below 1: the fallback
        {3, 1, 100, 10, 10},                                          // a fallback only below 1 ms
        {25, 10, 0, 1, 2},          {35, 10, 0, 1, 4},                // halves to even
        {100, -1, 0, 1, 1},                                           // a negative speed: at once
        {1e12, 1, 0, 1, INT32_MAX}, {1e300, 1e-300, 0, 1, INT32_MAX}, // kept within 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Delay) + " / " + std::to_string(c.Speed));
        FakePlayHost host;
        TRSPlaybackClock clock(host, TRSPlaybackClock::TStart::ArmTimer, c.Least);
        clock.SetSpeed(c.Speed);
        EXPECT_EQ(clock.IntervalFor(c.Delay, c.Fallback), c.Interval);
        EXPECT_EQ(clock.Speed(), c.Speed == 0 ? 1 : c.Speed);
    }
}

TEST(PlaybackClock, StartingAndStopping) {
    struct Case {
        const char* Name;
        TRSPlaybackClock::TStart Start;
        double Delay;
        std::deque<TRSPlayStep> Steps;
        Log Expected;
        int32_t Interval;
        bool Playing;
    } cases[] = {
        {"arm for the shown frame",
         TRSPlaybackClock::TStart::ArmTimer,
         250,
         {},
         {"starting", "arm 250"},
         250,
         true},
        {"nothing plays: no timer", TRSPlaybackClock::TStart::ArmTimer, -1, {}, {"starting"}, 0, true},
        {"a step at once",
         TRSPlaybackClock::TStart::Step,
         -1,
         {TRSPlayStep::Next(40)},
         {"starting", "step loop", "arm 40"},
         40,
         true},
        {"a step that ends it",
         TRSPlaybackClock::TStart::Step,
         -1,
         {TRSPlayStep::Stop()},
         {"starting", "step loop"},
         0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakePlayHost host;
        host.Delay = c.Delay;
        host.Steps = c.Steps;
        TRSPlaybackClock clock(host, c.Start, 1);
        clock.SetPlaying(true);
        EXPECT_EQ(host.Log, c.Expected);
        EXPECT_EQ(clock.Interval(), c.Interval);
        EXPECT_EQ(clock.Playing(), c.Playing);
        // Turning it off kills a running timer and gives back what playing changed, once.
        host.Log.clear();
        clock.SetPlaying(false);
        clock.SetPlaying(false);
        Log off = c.Playing ? Log{"stopped"} : Log{};
        if (c.Playing && c.Interval > 0)
            off.insert(off.begin(), "kill");
        EXPECT_EQ(host.Log, off);
        EXPECT_EQ(clock.Interval(), 0);
    }
}

TEST(PlaybackClock, EachKindOfStep) {
    FakePlayHost host;
    TRSPlaybackClock clock(host, TRSPlaybackClock::TStart::ArmTimer, 10);
    host.Delay = 100;
    clock.SetPlaying(true);
    clock.SetLoop(false);
    host.Log.clear();
    // A frame with its delay and a fallback, a frame the holder steps on itself, the end.
    host.Steps = {TRSPlayStep::Next(0, 100), TRSPlayStep::Hold(), TRSPlayStep::Stop()};
    clock.Step();
    EXPECT_EQ(host.Log, (Log{"kill", "step", "arm 100"}));
    host.Log.clear();
    clock.Step();
    EXPECT_EQ(host.Log, (Log{"kill", "step"}));
    EXPECT_TRUE(clock.Playing());
    EXPECT_EQ(clock.Interval(), 0);
    host.Log.clear();
    clock.Step();
    EXPECT_EQ(host.Log, Log{"step"}); // the end is not PlayStopped: the last frame stays
    EXPECT_FALSE(clock.Playing());
    // Not playing: a tick asks nothing.
    host.Log.clear();
    clock.Step();
    clock.Rearm();
    EXPECT_TRUE(host.Log.empty());
}

TEST(PlaybackClock, ATickDuringAStepAndATimerThatFails) {
    FakePlayHost host;
    TRSPlaybackClock clock(host, TRSPlaybackClock::TStart::Step, 1);
    int32_t nested = 0;
    // The holder's step shows a frame, which may tick the clock again: that tick does nothing.
    host.DuringStep = [&] {
        ++nested;
        clock.Step();
    };
    host.Steps = {TRSPlayStep::Next(30)};
    clock.SetPlaying(true);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(host.Log, (Log{"starting", "step loop", "arm 30"}));
    // The frame changed under the clock: it times the new frame, killing the old timer first.
    host.DuringStep = nullptr;
    host.Delay = 70;
    host.Log.clear();
    clock.Rearm();
    EXPECT_EQ(host.Log, (Log{"kill", "arm 70"}));
    EXPECT_EQ(clock.Interval(), 70);
    // A timer the window refuses leaves no interval, and nothing to kill later.
    host.TimerWorks = false;
    host.Log.clear();
    clock.Rearm();
    EXPECT_EQ(clock.Interval(), 0);
    clock.Halt();
    EXPECT_EQ(host.Log, (Log{"kill", "arm 70"}));
    EXPECT_TRUE(clock.Playing()); // Halt keeps Playing
}

} // namespace rs::test::playback_clock_test
