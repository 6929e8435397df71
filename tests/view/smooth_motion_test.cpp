// The smooth scroll and zoom part alone, through a host that keeps an origin and a zoom with
// limits of its own; the steps are run by hand instead of by the timer.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rssmoothmotion.h"

namespace rs {
namespace smooth_motion_test {

struct TFakeHost final : IRSSmoothHost {
    TPoint Origin{0, 0};
    int32_t MaxX = 1000;
    double Zoom = 100, MaxZoom = 10000;
    TPoint ZoomedAbout{-9, -9};
    bool ButtonDown = false;
    std::vector<TRSSmoothTask> Finished;
    int32_t Moves = 0;

    TPoint SmoothOrigin() const override { return Origin; }
    void SmoothSetOrigin(int32_t X, int32_t Y) override {
        ++Moves;
        Origin = TPoint{std::clamp(X, 0, MaxX), std::max(Y, 0)};
    }
    double SmoothZoom() const override { return Zoom; }
    void SmoothSetZoom(double Z, const TPoint& About) override {
        Zoom = std::min(Z, MaxZoom);
        ZoomedAbout = About;
    }
    bool SmoothButtonDown() const override { return ButtonDown; }
    void SmoothFinished(TRSSmoothTask Task) override { Finished.push_back(Task); }
};

TEST(SmoothMotion, ValueZeroJumpsAtOnce) {
    TFakeHost host;
    TRSSmoothMotion m(host);
    m.SetScrollValue(-3);
    EXPECT_EQ(m.ScrollValue(), 0);
    m.ScrollTo(120, 30);
    EXPECT_EQ(host.Origin, TPoint(120, 30));
    EXPECT_FALSE(m.Scrolling());
    m.SetZoomValue(0);
    m.ZoomTo(250, 10, 20);
    EXPECT_EQ(host.Zoom, 250);
    EXPECT_EQ(host.ZoomedAbout, TPoint(10, 20));
    EXPECT_FALSE(m.Zooming());
    EXPECT_TRUE(host.Finished.empty());
}

TEST(SmoothMotion, ScrollStepsUntilNothingChanges) {
    TFakeHost host;
    host.MaxX = 50; // the holder's limit stops the motion short of its target
    TRSSmoothMotion m(host);
    m.SetScrollValue(4);
    m.ScrollTo(100, 40);
    // The first step runs at once: a quarter of the way.
    EXPECT_EQ(host.Origin, TPoint(25, 10));
    EXPECT_TRUE(m.Scrolling());
    // A second call while it runs only changes the target.
    m.ScrollTo(100, 10);
    EXPECT_EQ(host.Moves, 1);
    for (int32_t i = 0; i < 100 && m.Scrolling(); ++i)
        m.ScrollStep();
    EXPECT_FALSE(m.Scrolling());
    EXPECT_EQ(host.Origin.X, 50);
    EXPECT_EQ(host.Origin.Y, 10);
    EXPECT_EQ(host.Finished, std::vector<TRSSmoothTask>{TRSSmoothTask::rsstScroll});
    // Steps after the end do nothing.
    m.ScrollStep();
    EXPECT_EQ(host.Finished.size(), 1u);
}

TEST(SmoothMotion, ButtonDownEndsIt) {
    TFakeHost host;
    host.ButtonDown = true;
    TRSSmoothMotion m(host);
    m.ScrollTo(400, 0);
    EXPECT_FALSE(m.Scrolling());
    EXPECT_EQ(host.Moves, 1);
    m.ZoomTo(400, -1, -1);
    EXPECT_FALSE(m.Zooming());
    EXPECT_EQ(host.Finished,
              (std::vector<TRSSmoothTask>{TRSSmoothTask::rsstScroll, TRSSmoothTask::rsstZoom}));
}

TEST(SmoothMotion, ZoomReachesItsTargetOrTheHoldersLimit) {
    TFakeHost host;
    TRSSmoothMotion m(host);
    m.SetZoomValue(2);
    m.ZoomTo(300, -1, -1);
    EXPECT_EQ(host.Zoom, 200); // half of the way
    EXPECT_EQ(host.ZoomedAbout, TPoint(-1, -1));
    for (int32_t i = 0; i < 100 && m.Zooming(); ++i)
        m.ZoomStep();
    EXPECT_FALSE(m.Zooming());
    EXPECT_EQ(host.Zoom, 300);
    // A zoom the holder limits would never come closer: that ends it too.
    host.MaxZoom = 350;
    m.ZoomTo(1000, 5, 6);
    for (int32_t i = 0; i < 100 && m.Zooming(); ++i)
        m.ZoomStep();
    EXPECT_FALSE(m.Zooming());
    EXPECT_EQ(host.Zoom, 350);
    EXPECT_EQ(host.ZoomedAbout, TPoint(5, 6));
    EXPECT_EQ(host.Finished, (std::vector<TRSSmoothTask>{TRSSmoothTask::rsstZoom, TRSSmoothTask::rsstZoom}));
}

} // namespace smooth_motion_test
} // namespace rs
