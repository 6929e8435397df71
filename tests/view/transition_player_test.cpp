// The transition player on its own, over a host that records what the player asks of it and
// a clock stepped by hand: the order of a run, the paint lock given back however a run ends,
// the frame to show, the end rectangle of pan and zoom, and the runs that must not start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics.h"
#include "rsdefs.h"
#include "rstransitionplayer.h"
#include "rsxbitmaps.h"
#include "rsxtransitions.h"
#include "sysutils.h"

namespace rs::test::transition_player_test {

using Log = std::vector<std::string>;

struct Clock {
    uint32_t Now = 1000;
    bool On = false;
    std::function<void()> Tick;
    void Fire(uint32_t Ms = 20) {
        Now += Ms;
        ASSERT_TRUE(On);
        Tick();
    }
};

struct FakeScheduler : IRSTransitionScheduler {
    Clock& C;
    explicit FakeScheduler(Clock& c) : C(c) {}
    uint32_t TickCount() override { return C.Now; }
    void StartTimer(int32_t, std::function<void()> Tick) override {
        C.Tick = std::move(Tick);
        C.On = true;
    }
    void StopTimer() override { C.On = false; }
};

struct FakeHost : IRSTransitionPlayerHost {
    Log L;
    int32_t Locks = 0;
    TSize Client{32, 24};
    uint8_t Grey = 0x20; // the grey the next composed picture has
    TRSBitmap Image{64, 48, TRSPixelFormat::rs24RGB};
    bool HasContent = true;
    TObject Sender;
    TRect StoppedEnd{-1, -1, -1, -1};

    void TransitionLockPaint() override {
        ++Locks;
        L.push_back("lock");
    }
    void TransitionUnlockPaint() override {
        --Locks;
        L.push_back("unlock");
    }
    void TransitionUpdate() override { L.push_back("update"); }
    void TransitionRepaint() override {
        if (L.empty() || L.back() != "repaint")
            L.push_back("repaint");
    }
    TObject* TransitionSender() override { return &Sender; }
    TSize TransitionClientSize() override { return Client; }
    void TransitionCompose(TBitmap& Shot) override {
        L.push_back("compose " + std::to_string(Grey));
        Shot.SetPixelFormat(TPixelFormat::pf24bit);
        Shot.SetSize(Client.cx, Client.cy);
        for (int32_t y = 0; y < Client.cy; ++y)
            std::memset(Shot.ScanLine(y), Grey, static_cast<size_t>(Client.cx) * 3);
    }
    void TransitionBeforeRun() override { L.push_back("before run"); }
    TRSBitmap* TransitionImage() override { return &Image; }
    bool TransitionImageHasContent() override { return HasContent; }
    TColor TransitionBackground() override { return clBlack; }
    void TransitionStopped(TObject* S, const TRect* PanZoomEnd) override {
        EXPECT_EQ(S, &Sender);
        L.push_back(PanZoomEnd ? "stopped pan zoom" : "stopped");
        if (PanZoomEnd)
            StoppedEnd = *PanZoomEnd;
    }
};

constexpr int32_t kDissolve = static_cast<int32_t>(TRSTransitionType::rsttCrossDissolve);
constexpr int32_t kPanZoom = static_cast<int32_t>(TRSTransitionType::rsttPanZoom);

class TransitionPlayer : public ::testing::Test {
  protected:
    void SetUp() override { player.SetScheduler(std::make_unique<FakeScheduler>(clock)); }
    // Prepared on one grey, run to the view's look on another.
    void PrepareAndRun(int32_t Duration = 100) {
        host.Grey = 0x20;
        player.Prepare();
        host.Grey = 0xE0;
        player.Run(kDissolve, Duration);
    }

    Clock clock;
    FakeHost host;
    TRSTransitionPlayer player{host};
};

TEST_F(TransitionPlayer, ARunComposesTheTargetAfterTheHolderIsReadyAndEndsWithTheLockGivenBack) {
    PrepareAndRun();
    ASSERT_TRUE(player.Running());
    EXPECT_EQ(host.L, (Log{"compose 32", "before run", "compose 224", "lock"}));
    EXPECT_EQ(player.Effect(), TRSTransitionType::rsttCrossDissolve);
    EXPECT_EQ(player.Frame(), nullptr) << "no frame before the first tick";

    host.L.clear();
    clock.Fire();
    ASSERT_NE(player.Frame(), nullptr);
    EXPECT_EQ(player.Frame()->Width(), 32);
    EXPECT_EQ(player.Frame()->ScanLine(3)[0], 0x20) << "step 0 shows the start picture";
    EXPECT_EQ(host.L, Log{"repaint"});
    while (player.Running())
        clock.Fire(50);
    // The last frame is the target, then the engine's end: unlocked, updated, told.
    EXPECT_EQ(host.L, (Log{"repaint", "unlock", "update", "stopped"}));
    EXPECT_EQ(host.Locks, 0);
    EXPECT_EQ(player.Frame(), nullptr);
    EXPECT_EQ(player.Effect(), TRSTransitionType::rsttNone);
    EXPECT_FALSE(clock.On);
}

TEST_F(TransitionPlayer, EveryWayOfEndingARunGivesTheLockBackOnce) {
    const std::vector<std::pair<const char*, std::function<void()>>> ends = {
        {"stop", [this] { player.Stop(); }},
        {"run again", [this] { PrepareAndRun(); }},
        {"release", [this] { player.Release(); }}, // last: the clock went with the engine
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        PrepareAndRun();
        clock.Fire();
        ASSERT_EQ(host.Locks, 1);
        end();
        player.Stop();
        EXPECT_EQ(host.Locks, 0);
        EXPECT_FALSE(player.Running());
        EXPECT_EQ(player.Frame(), nullptr);
        EXPECT_FALSE(clock.On);
    }
    // A player that goes while running gives the lock back too.
    {
        FakeHost other;
        Clock otherClock;
        {
            TRSTransitionPlayer p(other);
            p.SetScheduler(std::make_unique<FakeScheduler>(otherClock));
            p.Prepare();
            p.Run(kDissolve, 100);
            ASSERT_EQ(other.Locks, 1);
        }
        EXPECT_EQ(other.Locks, 0);
    }
}

TEST_F(TransitionPlayer, RunsThatMustNotStart) {
    // An unknown effect raises before the holder is touched.
    EXPECT_THROW(player.Run(-1, 100), ERSException);
    EXPECT_THROW(player.Run(TRSTransitionTypeCount, 100), ERSException);
    EXPECT_TRUE(host.L.empty());
    // Without a start picture, or with one of another client size, nothing runs.
    player.Run(kDissolve, 100);
    EXPECT_FALSE(player.Running());
    player.Prepare();
    host.Client = TSize{40, 24};
    host.L.clear();
    player.Run(kDissolve, 100);
    EXPECT_FALSE(player.Running());
    EXPECT_EQ(host.L, Log{"before run"});
    // An empty client: neither a start picture nor a run.
    host.Client = TSize{0, 24};
    host.L.clear();
    player.Prepare();
    player.Run(kDissolve, 100);
    player.RunPanZoom(kPanZoom, 100, TRSPanZoomType::rspzPanTopLeftToBottomRight, 150, 0);
    EXPECT_TRUE(host.L.empty());
    EXPECT_EQ(host.Locks, 0);
    // Duration 0 or less runs for 1 ms.
    host.Client = TSize{32, 24};
    PrepareAndRun(0);
    EXPECT_EQ(player.Duration(), 1);
    EXPECT_EQ(player.Engine().Duration(), 1);
    clock.Fire(1);
    EXPECT_FALSE(player.Running());
}

TEST_F(TransitionPlayer, PanAndZoomNeedsNoStartPictureAndHandsItsEndRectangleToTheHolder) {
    // The rectangles kept to the client's shape (32 x 24) within the 64 x 48 image.
    player.RunBetween(kPanZoom, 100, TRect{0, 0, 16, 16}, TRect{0, 0, 64, 24}, true, 0);
    ASSERT_TRUE(player.Running());
    const TRect start = player.Engine().StartRect(), end = player.Engine().EndRect();
    EXPECT_NEAR(start.Width(), start.Height() * 32 / 24.0, 1);
    EXPECT_NEAR(end.Width(), end.Height() * 32 / 24.0, 1);
    while (player.Running())
        clock.Fire(50);
    EXPECT_EQ(host.L.back(), "stopped pan zoom");
    EXPECT_EQ(host.StoppedEnd, end);
    EXPECT_EQ(host.Locks, 0);

    // Without content the rectangles stay as given.
    host.HasContent = false;
    player.RunBetween(kPanZoom, 100, TRect{0, 0, 16, 16}, TRect{0, 0, 64, 24}, true, 0);
    EXPECT_EQ(player.Engine().StartRect(), (TRect{0, 0, 16, 16}));
    player.Stop();
    EXPECT_EQ(host.StoppedEnd, (TRect{0, 0, 64, 24}));
    EXPECT_EQ(host.Locks, 0);
}

} // namespace rs::test::transition_player_test
