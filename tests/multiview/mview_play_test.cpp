// Playing the thumbnail view's entries as frames on a clock the test drives, the paint and
// update locks, the shown frame kept apart from the selection, centring, and borrowing and
// copying the entries' images.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mview_test_util.h"
#include "qtapp.h"
#include "rsdefs.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"

namespace rs::test::mview_play_test {

// A millisecond clock standing for the window's timer 1: the view arms it, the test moves
// time on and the timer fires when due.
struct FakeClock {
    int64_t Now = 0, Due = -1;
    std::vector<int32_t> Intervals;
    void Attach(TRSCustomMView& V) {
        View = &V;
        V.SetPlayTimerHook([this](int32_t Ms) {
            Due = Ms > 0 ? Now + Ms : -1;
            if (Ms > 0)
                Intervals.push_back(Ms);
        });
    }
    void Advance(int64_t Ms) {
        const int64_t end = Now + Ms;
        while (Due >= 0 && Due <= end) {
            Now = Due;
            Due = -1;
            View->TimerMessage(1);
        }
        Now = end;
    }
    TRSCustomMView* View = nullptr;
};

// N frames of 8 x 8 pixels named Name::0, Name::1, ... with the delay DTime.
std::unique_ptr<TRastrumMView> Frames(int32_t N, const std::string& Name, double DTime) {
    auto v = ShownGrid({});
    for (int32_t i = 0; i < N; ++i) {
        TRSBitmap b(8, 8, TRSPixelFormat::rs24RGB);
        const int32_t idx = v->AppendImage(&b);
        v->SetImageFileName(idx, Name + "::" + std::to_string(i));
        v->ImageInfo(idx)->DTime = DTime;
    }
    v->Deselect();
    return v;
}

TEST(MViewPlay, DelaysSpeedAndLoop) {
    struct Case {
        const char* Name;
        double DTime, Speed;
        int32_t Interval;
    } cases[] = {
        {"anim.gif", 0, 1, 100},                          // a GIF frame without delay: 100 ms
        {"clip.png", 0, 1, 10},                           // any other frame: at least 10 ms
        {"anim.gif", 80, 2, 40},                          // PlaySpeed divides the delay
        {"anim.gif", 5, 1, 10},  {"anim.gif", 90, 0, 90}, // PlaySpeed 0 counts as 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(c.DTime));
        auto v = Frames(5, c.Name, c.DTime);
        FakeClock clock;
        clock.Attach(*v);
        v->SetPlaySpeed(c.Speed);
        std::vector<int32_t> shown;
        v->OnPlayFrame = [&](TObject*, int32_t i, bool&) { shown.push_back(i); };
        v->SetPlaying(true);
        EXPECT_EQ(v->DisplayMode(), TRSMDisplayMode::mdSingle);
        ASSERT_EQ(shown, std::vector<int32_t>{0});
        clock.Advance(c.Interval - 1);
        EXPECT_EQ(shown.size(), 1u);
        clock.Advance(1);
        EXPECT_EQ(shown, (std::vector<int32_t>{0, 1}));
        // Looping: after the last frame comes the first again.
        clock.Advance(4 * static_cast<int64_t>(c.Interval));
        EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 2, 3, 4, 0}));
        EXPECT_EQ(clock.Intervals.back(), c.Interval);
        v->SetPlaying(false);
        EXPECT_EQ(clock.Due, -1);
    }
}

TEST(MViewPlay, WithoutLoopEndsOnFrameZeroInSingleMode) {
    auto v = Frames(5, "anim.gif", 0);
    v->SetSelectedImage(3);
    FakeClock clock;
    clock.Attach(*v);
    v->SetPlayLoop(false);
    v->SetPlaying(true);
    // Selections wait while playing.
    EXPECT_EQ(v->SelectedImage(), -1);
    v->SetSelectedImage(2);
    EXPECT_EQ(v->SelectedImage(), -1);
    clock.Advance(1000);
    EXPECT_FALSE(v->Playing());
    EXPECT_EQ(v->VisibleFrame(), 0);
    EXPECT_EQ(v->DisplayMode(), TRSMDisplayMode::mdSingle);
    EXPECT_EQ(clock.Due, -1);

    // A stop by the program restores the mode and the selection of the start; a mode set
    // while playing is the one restored.
    v->SetDisplayMode(TRSMDisplayMode::mdGrid);
    v->SetSelectedImage(3);
    v->SetPlayLoop(true);
    v->SetPlaying(true);
    v->SetDisplayMode(TRSMDisplayMode::mdGrid);
    EXPECT_EQ(v->DisplayMode(), TRSMDisplayMode::mdSingle);
    clock.Advance(250);
    v->SetPlaying(false);
    EXPECT_EQ(v->DisplayMode(), TRSMDisplayMode::mdGrid);
    EXPECT_EQ(v->SelectedImage(), 3);
}

TEST(MViewPlay, SkippedFramesAndAnEmptyView) {
    auto v = Frames(4, "anim.gif", 50);
    FakeClock clock;
    clock.Attach(*v);
    std::vector<int32_t> asked;
    // Frame 1 is skipped: the next step comes at once, not after a delay.
    v->OnPlayFrame = [&](TObject*, int32_t i, bool& Show) {
        asked.push_back(i);
        Show = i != 1;
    };
    v->SetPlaying(true);
    clock.Advance(50);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1}));
    ProcessGuiEvents(20);
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2}));
    v->SetPlaying(false);

    auto empty = Frames(0, "none.gif", 0);
    FakeClock clock2;
    clock2.Attach(*empty);
    empty->SetPlaying(true);
    EXPECT_EQ(clock2.Due, -1);
    empty->SetPlaying(false);
    TRSBitmap b(8, 8, TRSPixelFormat::rs24RGB);
    empty->AppendImage(&b);
    empty->AppendImage(&b);
    empty->SetPlaying(true);
    EXPECT_GT(clock2.Due, 0);
    clock2.Advance(10);
    EXPECT_EQ(empty->VisibleFrame(), 0); // wrapped after frame 1
}

TEST(MViewPlay, WindowTimerDrivesPlayback) {
    auto v = Frames(3, "anim.gif", 20);
    std::vector<int32_t> shown;
    v->OnPlayFrame = [&](TObject*, int32_t i, bool&) { shown.push_back(i); };
    v->SetPlaying(true);
    EXPECT_TRUE(v->WindowTimerActive(1));
    for (int i = 0; i < 1000 && shown.size() < 3; ++i) // 10 s at most
        ProcessGuiEvents(10);
    EXPECT_GE(shown.size(), 3u);
    v->SetPlaying(false);
    EXPECT_FALSE(v->WindowTimerActive(1));
}

TEST(MViewLocks, OnlyTheOutermostUnlockRefreshes) {
    auto v = Frames(6, "a.png", 0);
    v->LockPaint();
    v->LockPaint();
    v->SetThumbWidth(50); // no layout while locked
    const int32_t x1 = v->GetImageX(1);
    EXPECT_EQ(v->UnlockPaint(), 1);
    EXPECT_EQ(v->GetImageX(1), x1);
    EXPECT_EQ(v->UnlockPaint(), 0);
    EXPECT_NE(v->GetImageX(1), x1);
    EXPECT_EQ(v->UnlockPaint(), 0);
    v->LockUpdate();
    v->LockUpdate();
    v->SetThumbWidth(100);
    const int32_t x2 = v->GetImageX(1);
    EXPECT_EQ(v->UnlockUpdateEx(), 1);
    EXPECT_EQ(v->GetImageX(1), x2);
    EXPECT_EQ(v->UnlockUpdate(), 0);
    const int32_t x3 = v->GetImageX(1);
    EXPECT_NE(x3, x2);
    // NPUnlockPaint unlocks without a refresh.
    v->LockPaint();
    v->SetThumbWidth(50);
    EXPECT_EQ(v->NPUnlockPaint(), 0);
    EXPECT_EQ(v->GetImageX(1), x3);
}

TEST(MViewAccess, ShownFrameCentringAndBorrowing) {
    auto v = Frames(30, "a.png", 0);
    v->SetSelectedImage(2);
    v->SetDisplayMode(TRSMDisplayMode::mdSingle);
    v->SetVisibleFrame(7);
    EXPECT_EQ(v->VisibleFrame(), 7);
    v->SetVisibleFrame(30); // out of range: ignored
    EXPECT_EQ(v->VisibleFrame(), 7);
    EXPECT_EQ(v->SelectedFilename(), "a.png::7");
    EXPECT_EQ(v->ImageAtPos(5, 5), 7);
    v->SetDisplayMode(TRSMDisplayMode::mdGrid);
    EXPECT_EQ(v->SelectedFilename(), "a.png::2");

    v->SetSelectedImage(25);
    v->CenterSelected();
    const TPoint cell = v->ThumbSizeInfo(TRSThumbSizeType::itsCell);
    const int32_t wantY = std::min(v->GetImageY(25) - (v->ClientHeight() - cell.Y) / 2, v->MaximumViewY());
    EXPECT_EQ(v->ViewY(), wantY);
    EXPECT_EQ(v->MaximumViewY(), v->VirtualHeight() - v->ClientHeight());
    EXPECT_EQ(v->MaximumViewX(), 0);

    TRSBitmap copy;
    EXPECT_THROW(v->CopyToRSBitmap(-1, &copy), ERSException);
    EXPECT_THROW(v->CopyToRSBitmap(30, &copy), ERSException);
    EXPECT_EQ(v->GetTRSBitmap(30), nullptr);
    EXPECT_EQ(v->GetBitmap(-1), nullptr);
    v->CopyToRSBitmap(4, &copy);
    EXPECT_EQ(copy.Width(), 8);
    // A borrowed image changed and given back with its changes shows them.
    TRSBitmap* b = v->GetTRSBitmap(4);
    ASSERT_NE(b, nullptr);
    b->Allocate(12, 9, TRSPixelFormat::rs24RGB);
    v->ReleaseBitmap(4, true);
    v->CopyToRSBitmap(4, &copy);
    EXPECT_EQ(copy.Width(), 12);
    EXPECT_EQ(v->GetImageWidth(4), 12);
    v->UpdateImage(4);
}

} // namespace rs::test::mview_play_test

namespace rs::test::mview_play_test {

// The transitions' clock and timer, moved by the test.
struct TransitionClock : IRSTransitionScheduler {
    uint32_t& Now;
    std::function<void()>& Tick;
    TransitionClock(uint32_t& N, std::function<void()>& T) : Now(N), Tick(T) {}
    uint32_t TickCount() override { return Now; }
    void StartTimer(int32_t, std::function<void()> T) override { Tick = std::move(T); }
    void StopTimer() override { Tick = nullptr; }
};

TEST(MViewPlay, VisibleFrameGoesOverWithTheTransition) {
    auto v = OffscreenMView(200, 150);
    v->SetBackground(clWhite);
    v->SetShowText(false);
    for (uint32_t c : {0x0000FFu, 0xFF0000u}) {
        TRSBitmap b(40, 30, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(c));
        v->AppendImage(&b);
    }
    uint32_t now = 5000;
    std::function<void()> tick;
    v->SetTransitionScheduler(std::make_unique<TransitionClock>(now, tick));
    v->SetDisplayMode(TRSMDisplayMode::mdSingle);
    v->Show();
    ProcessGuiEvents(10);
    const auto centre = [&] {
        TBitmap out(200, 150);
        v->PaintTo(out);
        return InkPixel(out, 100, 75);
    };
    EXPECT_GT(centre().r, 200); // frame 0: red

    // Without an effect the frame changes at once.
    v->SetVisibleFrame(1);
    EXPECT_FALSE(v->TransitionRunning());
    EXPECT_GT(centre().b, 200);

    v->SetTransitionEffect(TRSTransitionType::rsttCrossDissolve);
    v->SetTransitionDuration(400);
    v->SetVisibleFrame(0);
    EXPECT_EQ(v->VisibleFrame(), 0);
    ASSERT_TRUE(v->TransitionRunning());
    ASSERT_TRUE(tick);
    EXPECT_GT(v->LockPaintCount(), 0);
    now += 200;
    tick();
    EXPECT_TRUE(v->TransitionRunning());
    now += 400;
    tick();
    EXPECT_FALSE(v->TransitionRunning());
    EXPECT_EQ(v->LockPaintCount(), 0);
    EXPECT_GT(centre().r, 200);
    // Out of range: nothing.
    v->SetVisibleFrame(5);
    EXPECT_FALSE(v->TransitionRunning());
    EXPECT_EQ(v->VisibleFrame(), 0);
}

} // namespace rs::test::mview_play_test
