// Transitions in a shown view with a fake clock: prepare, change the image, run a
// cross-dissolve; the steps, the order and count of the events, the paint lock, what the
// window shows during and after the run; stopping by abort, resize and blanking; pan and
// zoom ending on its end rectangle.
#include <gtest/gtest.h>

#include "graphics.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxtransitions.h"
#include "x_window_shot.h"

namespace rs {
namespace view_transition_test {

constexpr int kW = 48, kH = 36;

struct Clock {
    uint32_t Now = 1000;
    bool On = false;
    std::function<void()> Tick;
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

class ViewTransition : public ::testing::Test {
  protected:
    void SetUp() override {
        started = std::make_unique<TRSStaticUnitsScope>();
        v = TRastrumView::Create();
        v->SetBorderStyle(TBorderStyle::bsNone);
        v->SetScrollBars(TScrollStyle::ssNone);
        v->SetBackgroundStyle(TRSBackgroundStyle::rsbsSolid);
        v->SetBackground(static_cast<TColor>(0x00404040));
        v->SetBounds(0, 0, kW, kH);
        v->SetTransitionScheduler(std::make_unique<FakeScheduler>(clock));
        v->Show();
        ProcessGuiEvents(50);
        Fill(0x000000FF); // red
        v->OnTransitionStep = [this](TObject* s, int32_t step) {
            EXPECT_EQ(s, v.get());
            steps.push_back(step);
            events.push_back("step");
        };
        v->OnTransitionPaint = [this](TObject*, const TBitmap*, TRSTransitionEffects*, int32_t step) {
            events.push_back(step == 1024 ? "paint-end" : "paint");
            EXPECT_GT(v->LockPaintCount(), 0);
        };
        v->OnTransitionStop = [this](TObject* s) {
            EXPECT_EQ(s, v.get());
            events.push_back("stop");
        };
    }
    void TearDown() override { v.reset(); }
    void Fill(TColor c) {
        v->RSBitmap()->Allocate(kW, kH, c, 255);
        v->Update();
    }
    void Fire(uint32_t ms = 20) {
        clock.Now += ms;
        ASSERT_TRUE(clock.On);
        clock.Tick();
    }
    // What the window shows now.
    std::unique_ptr<TBitmap> Shot() {
        ProcessGuiEvents(20);
        auto b = std::make_unique<TBitmap>();
        v->GrabClient(*b);
        b->SetPixelFormat(TPixelFormat::pf24bit);
        return b;
    }
    static TRGB At(const TBitmap& b, int x, int y) { return reinterpret_cast<const TRGB*>(b.ScanLine(y))[x]; }

    std::unique_ptr<TRSStaticUnitsScope> started;
    Clock clock;
    std::unique_ptr<TRastrumView> v;
    std::vector<int32_t> steps;
    std::vector<std::string> events;
};

TEST_F(ViewTransition, CrossDissolveRunsStepByStepAndEndsOnTheViewsOwnPicture) {
    EXPECT_EQ(At(*Shot(), 5, 5), (TRGB{0, 0, 255})) << "before";
    v->PrepareTransition();
    // The start picture is the view as composed by itself.
    EXPECT_EQ(At(*v->TransitionEngine().SourceShot(), 5, 5), (TRGB{0, 0, 255}));
    Fill(0x00FF0000); // blue
    const int32_t locks = v->LockPaintCount();
    v->RunTransition(static_cast<int32_t>(TRSTransitionType::rsttCrossDissolve), 1000);
    ASSERT_TRUE(v->TransitionRunning());
    EXPECT_EQ(v->LockPaintCount(), locks + 1);
    Fire(); // step 0: the old picture
    EXPECT_EQ(At(*Shot(), 5, 5), (TRGB{0, 0, 255}));
    for (int i = 0; i < 24; ++i)
        Fire();
    // Step of 480 ms on screen: half-way between red and blue.
    const TRGB mid = At(*Shot(), 5, 5);
    EXPECT_NEAR(mid.r, 255 * (1024 - 491) / 1024, 2);
    EXPECT_NEAR(mid.b, 255 * 491 / 1024, 2);
    while (v->TransitionRunning())
        Fire();
    EXPECT_EQ(v->LockPaintCount(), locks);
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[0], 0);
    EXPECT_EQ(steps[1], 20);
    EXPECT_EQ(steps.size(), 50u);
    EXPECT_EQ(events.back(), "stop");
    EXPECT_EQ(events[events.size() - 2], "paint-end");
    EXPECT_EQ(std::count(events.begin(), events.end(), "step"), 50);
    // The window now shows the view's own composition of the new picture.
    const auto after = Shot();
    EXPECT_EQ(At(*after, 5, 5), (TRGB{255, 0, 0}));
    test::ExpectXShotEquals(v->WindowId(), *after);
}

TEST_F(ViewTransition, AbortResizeAndBlankStopARunWithOneStopEvent) {
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"abort", [this] { v->AbortTransition(); }},
        {"resize",
         [this] {
             v->SetBounds(0, 0, kW + 10, kH);
             ProcessGuiEvents(20);
         }},
        {"blank", [this] { v->Blank(); }},
    };
    for (const auto& [name, stop] : stops) {
        SCOPED_TRACE(name);
        events.clear();
        v->SetBounds(0, 0, kW, kH);
        ProcessGuiEvents(20);
        Fill(0x000000FF);
        v->PrepareTransition();
        Fill(0x00FF0000);
        const int32_t locks = v->LockPaintCount();
        v->RunTransition(static_cast<int32_t>(TRSTransitionType::rsttLeftRight1), 1000);
        ASSERT_TRUE(v->TransitionRunning());
        Fire();
        Fire();
        stop();
        EXPECT_FALSE(v->TransitionRunning());
        EXPECT_FALSE(clock.On);
        EXPECT_EQ(v->LockPaintCount(), locks);
        EXPECT_EQ(std::count(events.begin(), events.end(), "stop"), 1);
    }
}

TEST_F(ViewTransition, DurationZeroRunsOneMillisecond) {
    v->PrepareTransition();
    Fill(0x00FF0000);
    v->RunTransition(static_cast<int32_t>(TRSTransitionType::rsttCrossDissolve), 0);
    EXPECT_EQ(v->TransitionEngine().Duration(), 1);
    Fire(1);
    EXPECT_FALSE(v->TransitionRunning());
}

// Every run makes the background layer current first; without a prepared start picture it
// then does nothing (no exception, no engine run, no event).
TEST_F(ViewTransition, RunMakesLayerZeroCurrentAndNeedsAPreparedPicture) {
    v->LayersAdd(TRSShape::rssRectangle, TRect(4, 4, 20, 20), clBlue, 1, clNone);
    ASSERT_EQ(v->LayersCurrent(), 1);
    EXPECT_NO_THROW(v->RunTransition(static_cast<int32_t>(TRSTransitionType::rsttCrossDissolve), 100));
    EXPECT_EQ(v->LayersCurrent(), 0);
    EXPECT_FALSE(v->TransitionRunning());
    EXPECT_FALSE(clock.On);
    EXPECT_TRUE(events.empty());

    // Prepared, with a layer current again: the run starts from layer 0 all the same.
    v->PrepareTransition();
    v->SetLayersCurrent(1);
    Fill(0x00FF0000);
    v->RunTransition(static_cast<int32_t>(TRSTransitionType::rsttCrossDissolve), 100);
    EXPECT_EQ(v->LayersCurrent(), 0);
    EXPECT_TRUE(v->TransitionRunning());
    while (v->TransitionRunning())
        Fire(50);

    // Without a client area nothing happens.
    v->SetBounds(0, 0, 0, 0);
    ProcessGuiEvents(20);
    EXPECT_NO_THROW(v->PrepareTransition());
    EXPECT_NO_THROW(v->RunTransition(1, 0));
    EXPECT_FALSE(v->TransitionRunning());
}

// A camera window that reaches past a wide image is clipped to it and letterboxed: the bands
// above and below the picture show the view's own background (here a chessboard), as the
// view paints it, not a flat colour.
TEST_F(ViewTransition, PanAndZoomLetterboxShowsTheViewsBackground) {
    v->SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    v->RSBitmap()->Allocate(192, 72, static_cast<TColor>(0x0000FF00), 255);
    v->Update();
    TBitmap background;
    background.SetPixelFormat(TPixelFormat::pf24bit);
    background.SetSize(kW, kH);
    v->DrawBackgroundToCanvas(*background.Canvas(), -1, -1);
    int32_t differ = 0; // the chessboard is no flat colour: its band has pixels unlike the first
    for (int x = 0; x < kW; ++x)
        differ += At(background, x, 1) != At(background, 0, 1);
    ASSERT_GT(differ, 0);
    std::unique_ptr<TBitmap> first;
    v->OnTransitionPaint = [&](TObject*, const TBitmap* Frame, TRSTransitionEffects*, int32_t) {
        if (!first && Frame) {
            first = std::make_unique<TBitmap>();
            first->Assign(*Frame);
        }
    };
    // 192 x 144 about the image's 192 x 72: clipped to the image, fitted as 48 x 18 in the
    // middle of the 48 x 36 client, 9 rows of letterbox above and below.
    v->RunTransition(static_cast<int32_t>(TRSTransitionType::rsttPanZoom), 200, TRect(0, -36, 192, 108),
                     TRect(0, -36, 192, 108), false, 0);
    ASSERT_TRUE(v->TransitionRunning());
    Fire(50);
    ASSERT_TRUE(first);
    first->SetPixelFormat(TPixelFormat::pf24bit);
    for (const int y : {0, 5, 8, kH - 8, kH - 1})
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(At(*first, x, y), At(background, x, y)) << x << "," << y;
    EXPECT_EQ(At(*first, kW / 2, kH / 2), (TRGB{0, 0xFF, 0})) << "the picture between the bands";
    v->AbortTransition();
}

TEST_F(ViewTransition, PanAndZoomEndsShowingTheEndRectangle) {
    v->RSBitmap()->Allocate(192, 144, static_cast<TColor>(0x0000FF00), 255);
    v->Update();
    v->RunTransition(static_cast<int32_t>(TRSTransitionType::rsttPanZoom), 200, TRect(0, 0, 192, 144),
                     TRect(48, 36, 144, 108), true, 0);
    ASSERT_TRUE(v->TransitionRunning());
    while (v->TransitionRunning())
        Fire(50);
    EXPECT_EQ(std::count(events.begin(), events.end(), "paint-end"), 0);
    const TRect shown = v->VisibleBitmapRect();
    EXPECT_NEAR(shown.Left, 48, 1);
    EXPECT_NEAR(shown.Top, 36, 1);
    EXPECT_NEAR(shown.Right, 143, 1); // inclusive
    EXPECT_NEAR(shown.Bottom, 107, 1);
}

} // namespace view_transition_test
} // namespace rs
