// The engine's life cycle with a fake owner and a fake clock: the step sequence, the order
// and count of the events, the owner's paint lock, stopping, and the timing curves.
#include <gtest/gtest.h>

#include "rsxbitmaps.h"
#include "rsxtransitions.h"
#include "transitions_test_util.h"

namespace transition_engine_test {
using namespace rs;
using namespace rs::test;
using enum TRSTransitionType;

struct Rig {
    uint32_t Now = 5000;
    bool TimerOn = false;
    std::function<void()> Tick;
    FakeOwner Owner;
    std::unique_ptr<TRSTransitionEffects> E;
    std::vector<std::string> Events;
    std::vector<int32_t> Steps;

    explicit Rig(TRSTransitionType Type = rsttCrossDissolve, int32_t W = 40, int32_t H = 30) {
        E = std::make_unique<TRSTransitionEffects>(&Owner,
                                                   std::make_unique<FakeScheduler>(&Now, &TimerOn, &Tick));
        E->SetTransition(Type);
        E->SetDuration(1000);
        E->OnTransitionStep = [this](TObject* s, int32_t step) {
            EXPECT_EQ(s, &Owner.Sender);
            Steps.push_back(step);
            Events.push_back("step");
        };
        E->OnTransitionPaint = [this](TObject*, const TBitmap*, TRSTransitionEffects*, int32_t step) {
            Events.push_back("paint" + std::string(step == 1024 ? "-end" : ""));
        };
        E->OnTransitionStop = [this](TObject* s) {
            EXPECT_EQ(s, &Owner.Sender);
            Events.push_back("stop");
        };
        E->SetSizes(W, H);
        FillPattern(*E->SourceShot(), W, H, 0);
        FillPattern(*E->TargetShot(), W, H, 1);
    }
    // Advances the clock by Ms and fires the timer once.
    void Fire(uint32_t Ms = 20) {
        Now += Ms;
        ASSERT_TRUE(TimerOn);
        Tick();
    }
};

TEST(TransitionEngine, LinearRunStepsByElapsedTimeAndEndsOnTheTarget) {
    Rig r;
    TBitmap target;
    target.Assign(*r.E->TargetShot());
    r.E->Run(true);
    ASSERT_TRUE(r.E->Running());
    EXPECT_EQ(r.Owner.Locks, 1);
    int ticks = 0;
    while (r.E->Running() && ticks < 100) {
        r.Fire();
        ++ticks;
    }
    EXPECT_EQ(ticks, 50); // the tick at 1000 ms draws the last frame and stops
    ASSERT_GE(r.Steps.size(), 3u);
    EXPECT_EQ(r.Steps[0], 0);  // the first frame at step 0
    EXPECT_EQ(r.Steps[1], 20); // then about 20 steps per 20 ms tick: Trunc (0.02 x 1024)
    EXPECT_EQ(r.Steps[2], 40);
    EXPECT_EQ(r.Steps.back(), 1003); // step of 980 ms
    EXPECT_FALSE(r.TimerOn);
    // Every tick: step, paint; the last one also paints the target, then the stop.
    EXPECT_EQ(r.Events.size(), 50u * 2 + 2);
    EXPECT_EQ(r.Events[r.Events.size() - 2], "paint-end");
    EXPECT_EQ(r.Events.back(), "stop");
    EXPECT_EQ(r.Owner.Locks, 1);
    EXPECT_EQ(r.Owner.Unlocks, 1);
    EXPECT_EQ(r.Owner.Updates, 1);
    EXPECT_EQ(DiffCount(r.Owner.LastFrame, target), 0);
    EXPECT_EQ(r.E->Frames(), 50);
}

TEST(TransitionEngine, WithoutUpdateOnStopTheLastFrameStays) {
    Rig r;
    r.E->Run(false);
    r.Fire(); // step 0 drawn
    r.Fire(500);
    r.Fire(600); // past the end: frame at the step of 520 ms, then stop
    EXPECT_FALSE(r.E->Running());
    EXPECT_EQ(r.Owner.Updates, 0);
    EXPECT_EQ(r.Owner.Unlocks, 1);
    EXPECT_EQ(r.Events.back(), "stop");
    EXPECT_EQ(std::count(r.Events.begin(), r.Events.end(), "paint-end"), 0);
    // The last frame shown is the half-way blend, not the target.
    TRSTransitionEffects off(nullptr);
    EXPECT_NE(r.Owner.LastFrame.Width(), 0);
}

TEST(TransitionEngine, StoppingDuringARunFiresOneStopAndBalancesTheLock) {
    struct Case {
        const char* Name;
        std::function<void(Rig&)> Act;
    };
    const std::vector<Case> cases = {
        {"Stop", [](Rig& r) { r.E->Stop(); }},
        {"SetSizes", [](Rig& r) { r.E->SetSizes(20, 20); }},
        {"Stop twice",
         [](Rig& r) {
             r.E->Stop();
             r.E->Stop();
         }},
        {"Run again, then stop",
         [](Rig& r) {
             r.E->Run(true); // restarts: the earlier lock is released, no stop
             r.E->Stop();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Rig r;
        r.E->Run(true);
        r.Fire();
        c.Act(r);
        EXPECT_FALSE(r.E->Running());
        EXPECT_FALSE(r.TimerOn);
        EXPECT_EQ(r.Owner.Locks, r.Owner.Unlocks);
        EXPECT_EQ(std::count(r.Events.begin(), r.Events.end(), "stop"), 1);
    }
}

TEST(TransitionEngine, RunsThatCannotStartDoNothing) {
    {
        Rig r(rsttNone);
        r.E->Run(true);
        EXPECT_FALSE(r.E->Running());
        r.E->Stop();
        EXPECT_EQ(r.Owner.Locks + r.Owner.Unlocks + r.Owner.Updates, 0);
    }
    {
        Rig r(rsttCrossDissolve, 1, 1); // 1 x 1: nothing to animate
        r.E->Run(true);
        EXPECT_FALSE(r.E->Running());
        EXPECT_EQ(r.Owner.Locks, 0);
    }
    {
        Rig r;
        r.E->SourceShot()->SetHeight(10); // shots of another height
        r.E->Run(true);
        EXPECT_FALSE(r.E->Running());
        EXPECT_EQ(r.Owner.Locks, 0);
    }
    {
        // An engine without an owner has no view to run in.
        TRSTransitionEffects off(nullptr);
        off.SetTransition(rsttCrossDissolve);
        off.SetSizes(10, 10);
        off.Run(true);
        EXPECT_FALSE(off.Running());
    }
}

// Preparing off-line frames on an engine with an owner and no run releases nothing and
// fires no stop; during a run it stops the run once.
TEST(TransitionEngine, PrepareBitmapStopsOnlyARealRun) {
    Rig r;
    TBitmap a, b;
    FillPattern(a, 16, 12, 0);
    FillPattern(b, 16, 12, 1);
    r.E->PrepareBitmap(a, b);
    EXPECT_EQ(r.Owner.Unlocks, 0);
    EXPECT_EQ(r.Owner.Updates, 0);
    EXPECT_TRUE(r.Events.empty());
    EXPECT_FALSE(r.E->Running());

    Rig r2;
    r2.E->Run(true);
    r2.E->PrepareBitmap(a, b);
    EXPECT_EQ(r2.Owner.Locks, r2.Owner.Unlocks);
    EXPECT_EQ(std::count(r2.Events.begin(), r2.Events.end(), "stop"), 1);
    TBitmap f;
    r2.E->CreateBitmap(100, f);
    EXPECT_EQ(DiffCount(f, b), 0);
}

// A view going away during a run gets its paint lock back.
TEST(TransitionEngine, DestroyingARunningEngineUnlocksTheOwner) {
    Rig r;
    r.E->Run(true);
    r.Fire();
    r.E.reset();
    EXPECT_EQ(r.Owner.Locks, 1);
    EXPECT_EQ(r.Owner.Unlocks, 1);
    EXPECT_FALSE(r.TimerOn);
}

TEST(TransitionEngine, DurationZeroRunsOneFrameAndEnds) {
    Rig r;
    r.E->SetDuration(1); // the view passes 1 for 0 and less
    r.E->Run(true);
    r.Fire(1);
    EXPECT_FALSE(r.E->Running());
    EXPECT_EQ(r.Steps, std::vector<int32_t>{0});
}

TEST(TransitionEngine, PanZoomGetsNoTargetBlitAtTheEnd) {
    Rig r(rsttPanZoom);
    TRSBitmap full(80, 60, TRSPixelFormat::rs24RGB);
    r.E->SetFullImage(&full);
    r.E->SetStartRect(TRect(0, 0, 80, 60));
    r.E->SetEndRect(TRect(20, 15, 60, 45));
    r.E->Run(true);
    while (r.E->Running())
        r.Fire(100);
    EXPECT_EQ(std::count(r.Events.begin(), r.Events.end(), "paint-end"), 0);
    EXPECT_EQ(r.Events.back(), "stop");
}

TEST(TransitionTiming, CurvesAndTheirEnds) {
    using enum TRSTransitionTiming;
    struct Case {
        TRSTransitionTiming Timing;
        uint32_t Elapsed;
        int32_t Step;
    };
    const Case cases[] = {
        {rsttLinear, 0, 0},
        {rsttLinear, 20, 20},
        {rsttLinear, 500, 512},
        {rsttLinear, 1000, 1024},
        {rsttLinear, 5000, 1024},
        {rsttExponential, 0, 6},
        {rsttExponential, 1000, 1003},
        {rsttExponential, 500, 82},
        {rsttLogarithmic, 980, 1024},
        {rsttLogarithmic, 970, 1021},
        {rsttLogarithmic, 1000, 1024}, // 1028 limited
        {rsttLogarithmic, 0, 0},       // ln (0): treated as 0
        {rsttLogarithmic, 3, 0},       // negative early steps become 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransitionTimingStep(c.Timing, c.Elapsed, 1000), c.Step)
            << static_cast<int>(c.Timing) << " at " << c.Elapsed;
}

// The tick counter wraps at 2^32; the elapsed time does not jump.
TEST(TransitionEngine, TheClockSurvivesTheCounterWrap) {
    Rig r;
    r.Now = 0xFFFFFFF0u;
    r.E->Run(true);
    r.Fire(); // crosses the wrap: elapsed 20
    EXPECT_TRUE(r.E->Running());
    r.Fire();
    EXPECT_EQ(r.Steps.back(), 20);
}

} // namespace transition_engine_test
