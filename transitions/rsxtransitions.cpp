// The transition engine: life cycle, step clock, frame routine and dispatch.
#include "rsxtransitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "rsmath.h"
#include "rsmessages.h"
#include "rsxtransitions_p.h"
#include "sysinfo.h"
#include "timers.h"

namespace rs {

namespace {

// Adapts one TTimer to the scheduler interface. It holds a single callback, so a second StartTimer
// takes the place of the first instead of adding to it.
class TPlatformScheduler : public IRSTransitionScheduler {
  public:
    // The timer is switched off before its handler is set, so no tick can come before StartTimer.
    // The handler looks up fTick on each tick instead of capturing a callback, which lets
    // StartTimer change the callback without touching the timer's event.
    TPlatformScheduler() {
        fTimer.SetEnabled(false);
        fTimer.OnTimer = [this](TObject*) {
            if (fTick)
                fTick();
        };
    }
    uint32_t TickCount() override { return GetTickCount(); }
    // The callback and the interval are in place before the timer is enabled, so the first tick
    // already runs the new callback at the new pace.
    void StartTimer(int32_t Interval, std::function<void()> Tick) override {
        fTick = std::move(Tick);
        fTimer.SetInterval(Interval);
        fTimer.SetEnabled(true);
    }
    // Only disables the timer and leaves fTick as it is. The engine calls this from inside the
    // tick when a run ends, and clearing fTick there would destroy the function object that is
    // still executing.
    void StopTimer() override { fTimer.SetEnabled(false); }

  private:
    TTimer fTimer;
    std::function<void()> fTick;
};

} // namespace

// The class is local to this source, so other code gets the platform's scheduler through this
// function and knows it by its interface alone.
std::unique_ptr<IRSTransitionScheduler> CreatePlatformTransitionScheduler() {
    return std::make_unique<TPlatformScheduler>();
}

namespace {

using F = TRSEffectFamily;
using enum TRSTransitionType;

// Every type by name, in the order of the type's stored number: its family and the family's
// arguments (see TRSEffectFamily). The region effects name their routine in their own table.
constexpr TRSEffectRow kEffectRows[] = {
    {rsttNone, F::None},
    {rsttCrossDissolve, F::Blend, 0},
    {rsttFadeOut, F::Blend, 1},
    {rsttFadeIn, F::Blend, 2},
    {rsttFadeOutIn, F::Blend, 3},
    {rsttLeftRight1, F::Wipe, 0, 0},
    {rsttLeftRight2, F::Wipe, 0, 1},
    {rsttRightLeft1, F::Wipe, 1, 0},
    {rsttRightLeft2, F::Wipe, 1, 1},
    {rsttUpDown1, F::Wipe, 2, 0},
    {rsttUpDown2, F::Wipe, 2, 1},
    {rsttDownUp1, F::Wipe, 3, 0},
    {rsttDownUp2, F::Wipe, 3, 1},
    {rsttFromUpLeft, F::CornerSlide, -1, -1},
    {rsttFromUpRight, F::CornerSlide, 1, -1},
    {rsttFromBottomLeft, F::CornerSlide, -1, 1},
    {rsttFromBottomRight, F::CornerSlide, 1, 1},
    {rsttMoveLeftRight1, F::Move, 0},
    {rsttMoveLeftRight2, F::Move, 1},
    {rsttMoveRightLeft1, F::Move, 2},
    {rsttMoveRightLeft2, F::Move, 3},
    {rsttMoveUpDown1, F::Move, 4},
    {rsttMoveUpDown2, F::Move, 5},
    {rsttMoveDownUp1, F::Move, 6},
    {rsttMoveDownUp2, F::Move, 7},
    {rsttRandomPoints, F::RandomPoints},
    {rsttRandomBoxes, F::RandomBoxes},
    {rsttCenter1, F::Centre, 0},
    {rsttCenter2, F::Centre, 1},
    {rsttCenterZoom1, F::Centre, 2},
    {rsttCenterZoom2, F::Centre, 3},
    {rsttExpandFromLeft, F::Region},
    {rsttExpandFromRight, F::Region},
    {rsttExpandFromTop, F::Region},
    {rsttExpandFromBottom, F::Region},
    {rsttExpandFromTopLeft, F::Region},
    {rsttExpandFromTopRight, F::Region},
    {rsttExpandFromBottomLeft, F::Region},
    {rsttExpandFromBottomRight, F::Region},
    {rsttExpandInFromLeft, F::Region},
    {rsttExpandInFromRight, F::Region},
    {rsttExpandInFromTop, F::Region},
    {rsttExpandInFromBottom, F::Region},
    {rsttExpandInToVerticalCenter, F::Region},
    {rsttExpandInToHorizon, F::Region},
    {rsttExpandInFromSides, F::Region},
    {rsttExpandInFromTopAndBottom, F::Region},
    {rsttExpandOutFromHorizon, F::Region},
    {rsttExpandOutFromVerticalCenter, F::Region},
    {rsttWipeFromTopLeft, F::Region},
    {rsttWipeFromTopRight, F::Region},
    {rsttWipeFromBottomLeft, F::Region},
    {rsttWipeFromBottomRight, F::Region},
    {rsttWipeInFromTopAndBottom, F::Region},
    {rsttWipeFromHorizon, F::Region},
    {rsttWipeInFromSides, F::Region},
    {rsttWipeOutFromVerticalCenter, F::Region},
    {rsttBuildUpFromLeft, F::Region},
    {rsttBuildUpFromRight, F::Region},
    {rsttBuildUpFromTop, F::Region},
    {rsttBuildUpFromBottom, F::Region},
    {rsttUnrollFromLeft, F::Region},
    {rsttUnrollFromRight, F::Region},
    {rsttUnrollFromTop, F::Region},
    {rsttUnrollFromBottom, F::Region},
    {rsttSlideInFromLeft, F::Region},
    {rsttSlideInFromRight, F::Region},
    {rsttSlideInFromTop, F::Region},
    {rsttSlideInFromBottom, F::Region},
    {rsttShrinkToTopLeft, F::Region},
    {rsttShrinkToTopRight, F::Region},
    {rsttShrinkToBottomLeft, F::Region},
    {rsttShrinkToBottomRight, F::Region},
    {rsttShrinkToCenter, F::Region},
    {rsttQuartersWipeInToCenter, F::Region},
    {rsttQuartersExpandToCenter, F::Region},
    {rsttQuartersSlideInToCenter, F::Region},
    {rsttCurvedWipeFromLeft, F::Region},
    {rsttCurvedWipeFromRight, F::Region},
    {rsttCurvedWipeFromTop, F::Region},
    {rsttCurvedWipeFromBottom, F::Region},
    {rsttCurvedWipeFromTopLeft, F::Region},
    {rsttCurvedWipeFromTopRight, F::Region},
    {rsttCurvedWipeFromBottomLeft, F::Region},
    {rsttCurvedWipeFromBottomRight, F::Region},
    {rsttBarsInFromLeft, F::Region},
    {rsttBarsInFromRight, F::Region},
    {rsttBarsFromTop, F::Region},
    {rsttBarsFromBottom, F::Region},
    {rsttBarsLeftThenRight, F::Region},
    {rsttBarsRightThenLeft, F::Region},
    {rsttBarsTopThenBottom, F::Region},
    {rsttBarsBottomThenTop, F::Region},
    {rsttBarsFromBothSides, F::Region},
    {rsttBarsFromTopAndBottom, F::Region},
    {rsttShreddedFromLeft, F::Region},
    {rsttShreddedFromRight, F::Region},
    {rsttShreddedFromTop, F::Region},
    {rsttShreddedFromBottom, F::Region},
    {rsttShreddedFromTopAndLeft, F::Region},
    {rsttShreddedFromTopAndRight, F::Region},
    {rsttShreddedFromBottomAndLeft, F::Region},
    {rsttShreddedFromBottomAndRight, F::Region},
    {rsttShreddedFromHorizonAndLeft, F::Region},
    {rsttShreddedFromHorizonAndRight, F::Region},
    {rsttShreddedFromTopAndVerticalCenter, F::Region},
    {rsttShreddedFromBottomAndVerticalCenter, F::Region},
    {rsttShreddedFromCenter, F::Region},
    {rsttShreddedToCenter, F::Region},
    {rsttShreddedInToHorizon, F::Region},
    {rsttShreddedInToVerticalCenter, F::Region},
    {rsttShreddedOutFromHorizon, F::Region},
    {rsttShreddedOutFromVerticalCenter, F::Region},
    {rsttExpandingRectangles, F::Region},
    {rsttExpandingTriangles, F::Region},
    {rsttExpandingCircles, F::Region},
    {rsttExpandingDiamonds, F::Region},
    {rsttCircularWipeFromCenter, F::Region},
    {rsttCircularWipeToCenter, F::Region},
    {rsttCrisscrossWipeFromTopLeft, F::Region},
    {rsttCrisscrossWipeFromTopRight, F::Region},
    {rsttCrisscrossWipeFromBottomLeft, F::Region},
    {rsttCrisscrossWipeFromBottomRight, F::Region},
    {rsttCrisscrossWipeBounceFromTopLeft, F::Region},
    {rsttCrisscrossWipeBounceFromTopRight, F::Region},
    {rsttCrisscrossWipeBounceFromBottomLeft, F::Region},
    {rsttCrisscrossWipeBounceFromBottomRight, F::Region},
    {rsttCrisscrossWipeFromLeftRightAndTop, F::Region},
    {rsttCrisscrossWipeFromLeftRightAndBottom, F::Region},
    {rsttCrisscrossWipeFromLeftTopAndBottom, F::Region},
    {rsttCrisscrossWipeFromTopLeftRightAndBottom, F::Region},
    {rsttCrisscrossWipeFromRightTopAndBottom, F::Region},
    {rsttCrisscrossWipeFromBottomLeftTopRight, F::Region},
    {rsttWipeDiagonalFromTopLeft, F::Region},
    {rsttWipeDiagonalFromTopRight, F::Region},
    {rsttWipeDiagonalFromBottomLeft, F::Region},
    {rsttWipeDiagonalFromBottomRight, F::Region},
    {rsttDiagonalSweepClockwise, F::Region},
    {rsttDiagonalSweepCounterClockwise, F::Region},
    {rsttSweepClockwise, F::Region},
    {rsttSweepCounterClockwise, F::Region},
    {rsttStarburstClockwiseFromCenter, F::Region},
    {rsttStarburstCounterClockwiseFromCenter, F::Region},
    {rsttRotationalRectangle, F::Region},
    {rsttRotationalRectangleCounterClockwise, F::Region},
    {rsttRotationalStar, F::Region},
    {rsttRotationalStarCounterClockwise, F::Region},
    {rsttSpeckledWipeFromLeft, F::Region},
    {rsttSpeckledWipeFromRight, F::Region},
    {rsttSpeckledWipeFromTop, F::Region},
    {rsttSpeckledWipeFromBottom, F::Region},
    {rsttPushLeftAndSlideOut, F::Region},
    {rsttPushRightAndSlideOut, F::Region},
    {rsttPushUpAndSlideOut, F::Region},
    {rsttPushDownAndSlideOut, F::Region},
    {rsttPushAndSqueezeLeft, F::Region},
    {rsttPushAndSqueezeRight, F::Region},
    {rsttPushAndSqueezeUp, F::Region},
    {rsttPushAndSqueezeDown, F::Region},
    {rsttHorizontalBlinds, F::Region},
    {rsttVerticalBlinds, F::Region},
    {rsttUnevenBlindsFromLeft, F::Region},
    {rsttUnevenBlindsFromRight, F::Region},
    {rsttUnevenBlindsFromTop, F::Region},
    {rsttUnevenBlindsFromBottom, F::Region},
    {rsttRectanglesFromTheLeft, F::Region},
    {rsttRectanglesFromTheRight, F::Region},
    {rsttRectanglesFromTheTop, F::Region},
    {rsttRectanglesFromTheBottom, F::Region},
    {rsttSpirallingRectangleClockwise, F::Region},
    {rsttSpirallingRectangleCounterClockwise, F::Region},
    {rsttArrowWipeFromLeft, F::Region},
    {rsttArrowWipeFromRight, F::Region},
    {rsttArrowWipeFromTop, F::Region},
    {rsttArrowWipeFromBottom, F::Region},
    {rsttHorizontalBowTieWipe, F::Region},
    {rsttVerticalBowTieWipe, F::Region},
    {rsttDiagonalCrossFromCenter, F::Region},
    {rsttDiagonalCrossToCenter, F::Region},
    {rsttZigzagWipeFromHorizon, F::Region},
    {rsttZigzagWipeFromVerticalCenter, F::Region},
    {rsttDiamondWipeFromCenter, F::Region},
    {rsttDiamondWipeToCenter, F::Region},
    {rsttDiagonalBoxWipe, F::Region},
    {rsttTriangularWipe, F::Region},
    {rsttRandomBigBoxes, F::Region},
    {rsttPageFlip, F::PageFlip, 1, 0},
    {rsttPageFlip2, F::PageFlip, 1, 1},
    {rsttReversePageFlip, F::PageFlip, 0, 0},
    {rsttReversePageFlip2, F::PageFlip, 0, 1},
    {rsttZigzagWipeToHorizon, F::Region},
    {rsttZigzagWipeToVerticalCenter, F::Region},
    {rsttRandomHearts, F::Region},
    {rsttRandomStar5s, F::Region},
    {rsttRandomStar6s, F::Region},
    {rsttRandomExplosions, F::Region},
    {rsttExpandingHearts, F::Region},
    {rsttExpandingStar5, F::Region},
    {rsttExpandingStar6, F::Region},
    {rsttExpandingExplosions, F::Region},
    {rsttExpandingLightningBolts, F::Region},
    {rsttHeartWipeOut, F::Region},
    {rsttHeartWipeIn, F::Region},
    {rsttStar5WipeOut, F::Region},
    {rsttStar5WipeIn, F::Region},
    {rsttStar6WipeOut, F::Region},
    {rsttStar6WipeIn, F::Region},
    {rsttExplosionWipeOut, F::Region},
    {rsttExplosionWipeIn, F::Region},
    {rsttCrossWipeOut, F::Region},
    {rsttCrossWipeIn, F::Region},
    {rsttHeartWipeInAndOut, F::Region},
    {rsttStar5WipeInAndOut, F::Region},
    {rsttStar6WipeInAndOut, F::Region},
    {rsttExplosionWipeInAndOut, F::Region},
    {rsttCubeRotateFromLeft, F::Cube, 0, 0},
    {rsttCubeRotateFromRight, F::Cube, 1, 0},
    {rsttCubeRotateFromTop, F::Cube, 2, 0},
    {rsttCubeRotateFromBottom, F::Cube, 3, 0},
    {rsttSoftWipeFromLeft, F::SoftWipe, 0},
    {rsttSoftWipeFromRight, F::SoftWipe, 1},
    {rsttSoftWipeFromTop, F::SoftWipe, 2},
    {rsttSoftWipeFromBottom, F::SoftWipe, 3},
    {rsttAngledTwistIn, F::Region},
    {rsttAngledTwistOut, F::Region},
    {rsttMultipleAngledTwistIn, F::Region},
    {rsttMultipleAngledTwistOut, F::Region},
    {rsttRandomPuzzlePieces, F::Region},
    {rsttPacmanFromLeft, F::Region},
    {rsttPacmanFromRight, F::Region},
    {rsttPacman3Row, F::Region},
    {rsttPacman4Row, F::Region},
    {rsttPacman2SimRow, F::Region},
    {rsttPacman4SimRow, F::Region},
    {rsttPacman6SimRow, F::Region},
    {rsttFullSweepClockwise, F::Region},
    {rsttExpandingSweepClockwise, F::Region},
    {rsttCubeRotateFromLeft2, F::Cube, 0, 1},
    {rsttCubeRotateFromRight2, F::Cube, 1, 1},
    {rsttCubeRotateFromTop2, F::Cube, 2, 1},
    {rsttCubeRotateFromBottom2, F::Cube, 3, 1},
    {rsttRandomBoxesWithWord, F::Region},
    {rsttRandomWord, F::Region},
    {rsttExpandingWord, F::Region},
    {rsttWordWipeOut, F::Region},
    {rsttWordWipeIn, F::Region},
    {rsttWordWipeInAndOut, F::Region},
    {rsttWordHalfSweep, F::Region},
    {rsttWordFullSweep, F::Region},
    {rsttWordFullExpandingSweep, F::Region},
    {rsttPanZoom, F::PanZoom},
};

// Runs at compile time. The loop catches a row that is swapped, doubled or left out in the middle,
// because each row after a gap sits one index too low. A row missing at the very end leaves all
// the others matching, so only the final count shows it.
constexpr bool EffectRowsInOrder() {
    for (size_t i = 0; i < std::size(kEffectRows); ++i)
        if (static_cast<size_t>(kEffectRows[i].Type) != i)
            return false;
    return std::size(kEffectRows) == TRSTransitionTypeCount;
}
// TransitionEffectRow indexes the table by the type's number without searching. A new type
// therefore needs its row at the same position, or the build stops here.
static_assert(EffectRowsInOrder(), "one row a type, in the order of the types");

} // namespace

// A direct lookup by number. A value beyond the table gives a row that carries the value passed in
// with the family None, so the caller never reads past the end; DrawFrame rejects such values
// itself before it asks.
TRSEffectRow TransitionEffectRow(TRSTransitionType Type) {
    const auto t = static_cast<size_t>(Type);
    return t < std::size(kEffectRows) ? kEffectRows[t] : TRSEffectRow{Type, F::None};
}

// Maps time to a step by one of three curves. Halfway through a 1000 ms run the linear curve gives
// 512, the exponential one 82 (slow start, fast finish) and the logarithmic one 886 (fast start,
// slow finish).
int32_t TransitionTimingStep(TRSTransitionTiming Timing, uint32_t Elapsed, int32_t Duration) {
    // A duration of zero or less counts as already finished. The test also keeps the division
    // below from having a zero divisor.
    if (Duration <= 0)
        return 1024;
    // The division is done in floating point: in integers the fraction would stay 0 until the
    // whole duration had passed.
    const double t = static_cast<double>(Elapsed) / Duration;
    // Kept in 64 bits until the clamp at the end. The exponential curve passes the 32-bit range
    // soon after the duration is over: at five times the duration it is already about 4.9e11.
    int64_t step = 0;
    switch (Timing) {
    case TRSTransitionTiming::rsttLinear:
        step = Trunc(t * 1024);
        break;
    case TRSTransitionTiming::rsttExponential:
        // Runs from 6 at t = 0 to 1003 at t = 1, so this curve does not reach 1024 by the end of
        // the duration. TimerTick closes a run by elapsed time, not by waiting for step 1024.
        step = Trunc(std::exp(5 * t - 2.718) / 10 * 1024);
        break;
    case TRSTransitionTiming::rsttLogarithmic:
        // ln(10t) has no value at 0 and is very negative early: such steps count as 0.
        step = t <= 0 ? 0 : Trunc((std::log(10 * t) + 2.718) / 5 * 1024);
        break;
    }
    // Both limits are used by the logarithmic curve: at t = 0.001 it gives about -386, which
    // becomes 0, and at t = 1 it gives 1028, which becomes 1024.
    return static_cast<int32_t>(std::clamp<int64_t>(step, 0, 1024));
}

TRSTransitionEffects::TRSTransitionEffects(IRSTransitionOwner* Owner,
                                           std::unique_ptr<IRSTransitionScheduler> Scheduler)
    : fSourceShot(std::make_unique<TBitmap>(1, 1, TPixelFormat::pf24bit)),
      fTargetShot(std::make_unique<TBitmap>(1, 1, TPixelFormat::pf24bit)),
      fCurrentView(std::make_unique<TBitmap>(1, 1, TPixelFormat::pf24bit)), fOwner(Owner),
      fScheduler(std::move(Scheduler)) {
    // An engine without an owner gets no platform timer, since Run returns at once for it. With an
    // owner fScheduler is set from here on, which is why Run and TimerTick use it unchecked.
    if (!fScheduler && fOwner)
        fScheduler = CreatePlatformTransitionScheduler();
    // Reads the engine's own scheduler when there is one, so a fake clock also fixes the random
    // effects.
    fRandom.Seed = fScheduler ? fScheduler->TickCount() : GetTickCount();
}

// Calls StopRun and not Stop, because Stop returns early under rsttNone, while a lock that was
// taken must be given back whatever the type is by now.
TRSTransitionEffects::~TRSTransitionEffects() {
    // A view going away while its transition runs gets its paint lock back and no events.
    if (fRunning)
        StopRun(false);
}

// Stop comes first because ending a run shrinks the bitmaps to 1 x 1, which would undo the new
// sizes. The row tables are not refreshed here: Run and PrepareBitmap do that once the pictures
// are in place.
void TRSTransitionEffects::SetSizes(int32_t Width, int32_t Height) {
    Stop();
    // Negative sizes count as 0, and DrawFrame draws nothing for an empty size.
    fWidth = std::max(0, Width);
    fHeight = std::max(0, Height);
    fCurrentView->SetSize(fWidth, fHeight);
    fSourceShot->SetSize(fWidth, fHeight);
    fTargetShot->SetSize(fWidth, fHeight);
    fMinLeft = 0;
    fMaxRight = 0;
}

// Caches the address of every row of the three bitmaps, so the effects can reach a pixel by row
// and offset. The addresses hold only until a bitmap is resized or reassigned, so this must run
// after the last such change and before the first frame. Each bitmap must have at least fHeight
// rows.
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
    // Stays set until one frame has been drawn, whatever its step. An off-line caller may ask for
    // 50 percent first, and DrawFrame then still lays down the source picture before the effect.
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
    // A restart gives back the old run's lock before it takes its own, so at most one lock is
    // held. It does not go through Stop, which would shrink the shots to 1 x 1 and lose the
    // pictures this run is to show.
    if (fRunning && fLocked) {
        fOwner->NPUnlockPaint();
        fLocked = false;
    }
    fUpdateOnStop = UpdateOnStop;
    fRunning = true;
    StartFrames();
    // A stopped run leaves the shots at 1 x 1 while fWidth and fHeight keep their values. A new
    // Run without fresh pictures thus fails the height test, for example 1 against 300. The format
    // test matters because the drawing code counts three bytes to a pixel.
    if ((fWidth > 1 || fHeight > 1) && fSourceShot->Height() == fHeight && fTargetShot->Height() == fHeight &&
        fSourceShot->PixelFormat() == TPixelFormat::pf24bit &&
        fTargetShot->PixelFormat() == TPixelFormat::pf24bit) {
        // The owner's painting is locked before the first tick, so its own repaints do not compete
        // with the frames. fLocked records the lock for StopRun to release.
        fOwner->LockPaint();
        fLocked = true;
        RebuildRowTables();
        // Read after the row tables are built, so that preparation does not use up part of the
        // duration.
        fStartTick = fScheduler->TickCount();
        // The callback captures the engine itself. That holds because the engine owns the
        // scheduler and the destructor stops a running timer.
        fScheduler->StartTimer(20, [this] { TimerTick(); });
    } else {
        // Nothing was locked on this path, so the run is simply dropped: no stop event is fired
        // and no unlock is due.
        fRunning = false;
    }
}

// Does nothing when no run is active, so SetSizes, PrepareBitmap and event handlers can call it
// without asking first, and the stop event fires once for a run.
void TRSTransitionEffects::Stop() {
    if (!fRunning || fTransition == TRSTransitionType::rsttNone)
        return;
    StopRun(true);
}

// The order matters: the timer and fRunning go off before the owner is called, so a nested Stop or
// a late tick returns at once. The bitmaps are cut to 1 x 1, which leaves the row tables pointing
// at old pixels; the size test in DrawFrame keeps them from being used.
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
        // Cleared before the call, so if the owner comes back into the engine from it the same
        // lock is not released twice.
        fLocked = false;
        fOwner->NPUnlockPaint();
    }
    if (!FireEvents)
        return;
    // Comes after the unlock, since the owner goes on repainting from its copy of the last frame
    // until it is both unlocked and updated.
    if (fUpdateOnStop)
        fOwner->Update();
    // Fired last, when the state is settled: the handler finds Running false, the owner unlocked
    // and the picture already updated.
    if (OnTransitionStop)
        OnTransitionStop(fOwner->TransitionSender());
}

// Draws the step worked out on the previous tick, then works out the next. With a linear 100 ms
// run and ticks every 20 ms, the frames are steps 0, 204, 409, 614 and 819; the tick at 100 ms
// draws 819 and then ends the run with the target itself. Late ticks skip steps but do not
// lengthen the run.
void TRSTransitionEffects::TimerTick() {
    if (!fRunning || !fOwner)
        return;
    TObject* sender = fOwner->TransitionSender();
    if (OnTransitionStep)
        OnTransitionStep(sender, fStep);
    ++fFrames;
    // No destination is passed: the frame stays in fCurrentView, which is shown to the owner
    // directly.
    DrawFrame(nullptr);
    fOwner->ShowTransitionFrame(*fCurrentView);
    if (OnTransitionPaint)
        OnTransitionPaint(sender, fCurrentView.get(), this, fStep);
    if (!fRunning) // an event handler stopped it
        return;
    // Unsigned subtraction stays right when the clock wraps: a start at 4294967290 and a reading
    // of 10 give 16 ms.
    const uint32_t elapsed = fScheduler->TickCount() - fStartTick;
    // A negative duration is raised to 0 first, because cast to unsigned it would become a huge
    // number and the run would go on for weeks. At 0 the run ends on its first tick.
    if (elapsed >= static_cast<uint32_t>(std::max(fDuration, 0))) {
        // The last drawn step is usually short of 1024, so the finished picture is shown whole. A
        // pan and zoom moves over one image and has no target shot to end on, so it keeps its last
        // frame.
        if (fUpdateOnStop && fTransition != TRSTransitionType::rsttPanZoom) {
            fOwner->ShowTransitionFrame(*fTargetShot);
            if (OnTransitionPaint)
                OnTransitionPaint(sender, fTargetShot.get(), this, 1024);
        }
        // Must follow the final frame, because it shrinks the target shot that was just shown.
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
    // The source is copied before it is converted to 24 bits, so the caller's bitmap keeps its own
    // format. The current view starts as the same picture.
    fSourceShot->Assign(OriginalBitmap);
    fSourceShot->SetPixelFormat(TPixelFormat::pf24bit);
    fCurrentView->Assign(*fSourceShot);
    // The target is used at the source's size (callers resample both to one size first).
    TBitmap target;
    // Converted in a local copy, because the caller's bitmap is const and the row copy below needs
    // three bytes to a pixel on both sides.
    target.Assign(TargetBitmap);
    target.SetPixelFormat(TPixelFormat::pf24bit);
    fTargetShot->SetSize(fWidth, fHeight);
    // Copies just the area both pictures share, from the top left. For an 800 x 600 source and a
    // 640 x 480 target that is 480 rows of 1920 bytes; a larger target is cut at the right and
    // bottom.
    for (int32_t y = 0; y < std::min(fHeight, target.Height()); ++y)
        std::memcpy(fTargetShot->ScanLine(y), target.ScanLine(y),
                    static_cast<size_t>(std::min(fWidth, target.Width())) * 3);
    if ((fWidth > 1 || fHeight > 1) && fSourceShot->Height() == fHeight)
        RebuildRowTables();
    else
        fSourceShotLines.clear();
}

// Sets the format and size of DestBitmap itself, so the caller can pass any bitmap. Frames share
// the engine's state: a region effect past its first frame starts from what the previous frame
// left in the current view.
void TRSTransitionEffects::CreateBitmap(double TransitionProgress, TBitmap& DestBitmap) {
    DestBitmap.SetPixelFormat(TPixelFormat::pf24bit);
    DestBitmap.SetSize(fWidth, fHeight);
    // NaN counts as 0 percent, since it has no integer value to round to.
    const double p = std::isnan(TransitionProgress) ? 0.0 : TransitionProgress;
    // 25 percent gives step 256. Values outside the range are held at the ends: 150 gives 1536 and
    // becomes 1024, and -10 becomes 0.
    fStep = static_cast<int32_t>(std::clamp<int64_t>(Round(p * 1024 / 100), 0, 1024));
    ++fFrames;
    DrawFrame(&DestBitmap);
    fFirstStep = false;
}

// Composes one frame in fCurrentView and, for off-line use, copies it to Dest. A type number past
// the table throws before anything is drawn.
void TRSTransitionEffects::DrawFrame(TBitmap* Dest) {
    if (static_cast<int>(fTransition) >= TRSTransitionTypeCount)
        throw ERSException(SUnknownTransition());
    // Guards the cached row addresses: the table must match the height, and the current view must
    // still have the size it was built for. After a stop the view is 1 x 1, so the test fails and
    // Dest is left unwritten.
    const bool ready = fWidth > 0 && fHeight > 0 &&
                       static_cast<int32_t>(fCurrentViewLines.size()) == fHeight &&
                       fCurrentView->Height() == fHeight && fCurrentView->Width() == fWidth;
    if (ready && fTransition != TRSTransitionType::rsttNone) {
        TRSTransitionDraw draw(*this);
        // The family picks one of three routes: camera move, scan-line effect or region effect.
        // The first two get just the step; the region route also needs the source laid down
        // beforehand.
        const TRSEffectRow row = TransitionEffectRow(fTransition);
        if (row.Family == TRSEffectFamily::PanZoom)
            draw.PanZoom(fStep);
        else if (row.Family != TRSEffectFamily::Region)
            draw.ScanLineEffect(row, fStep);
        else {
            // Step 0 shows the source alone. An off-line run that opens at step 512 passes here
            // through fFirstStep, gets the source copied in, and then has the effect drawn over it
            // in the same call.
            if (fStep == 0 || fFirstStep) {
                draw.CopyAll(fSourceShotLines);
                fRunFlag = false;
            }
            if (fStep >= 1)
                draw.RegionEffect(fTransition, fStep);
        }
    }
    // Under rsttNone nothing was drawn above, so Dest receives the current view as it stands.
    if (Dest && ready) {
        for (int32_t y = 0; y < fHeight; ++y)
            std::memcpy(Dest->ScanLine(y), fCurrentViewLines[y], static_cast<size_t>(fWidth) * 3);
        // The rows were written straight into memory, so the bitmap is told of the change once
        // they are all in place.
        Dest->Modified();
    }
}

} // namespace rs
