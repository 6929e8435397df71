// The view's rulers part alone, over fake rulers: the events reach rulers made after they were
// set, a new text event redraws the labels, and showing other rulers lays the view out again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsviewrulerset.h"

namespace rs {
namespace ruler_set_test {

struct TFakeRulers final : IRSViewRulers {
    std::vector<std::string>& Log;
    TRSRulerEvents Events;
    explicit TFakeRulers(std::vector<std::string>& L) : Log(L) {}
    void Update(bool DoInvalidate) override { Log.push_back(DoInvalidate ? "update+invalidate" : "update"); }
    void Paint(TCanvas&) override {}
    bool HandleMouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { return false; }
    bool HandleMouseMove(TShiftState, int32_t, int32_t, bool) override { return false; }
    bool HandleMouseUp(TMouseButton, TShiftState, int32_t, int32_t) override { return false; }
    bool HandleSpecialKey(TVirtualKey, TShiftState) override { return false; }
    std::vector<int32_t> GuideLines(TRulerDir) override { return {}; }
    void SetRulerEvents(const TRSRulerEvents& E) override {
        Events = E;
        Log.push_back("events");
    }
    int32_t RulerAreaLeft() const override { return 20; }
    int32_t RulerAreaTop() const override { return 18; }
    int32_t RulerAreaRight() const override { return 0; }
    int32_t RulerAreaBottom() const override { return 0; }
};

struct TFakeHost final : IRSRulerSetHost {
    bool HasMaker = true;
    TFakeRulers* Made = nullptr;
    std::vector<std::string> Log;
    std::unique_ptr<IRSViewRulers> MakeRulers() override {
        if (!HasMaker)
            return nullptr;
        Log.push_back("made");
        auto r = std::make_unique<TFakeRulers>(Log);
        Made = r.get();
        return r;
    }
    void RulersLayout() override { Log.push_back("layout"); }
    void RulersRepaint() override { Log.push_back("repaint"); }
};

TEST(RulerSet, EventsReachRulersMadeLater) {
    TFakeHost host;
    TRSViewRulerSet rulers(host);
    std::string text;
    rulers.SetOnGetText([](TObject*, TRulerDir, double Value, std::string& Text) {
        Text = std::to_string(static_cast<int>(Value)) + " mm";
    });
    // The first update made the rulers and gave them the text event set before.
    ASSERT_NE(host.Made, nullptr);
    EXPECT_EQ(host.Log, (std::vector<std::string>{"made", "events", "update+invalidate"}));
    ASSERT_TRUE(host.Made->Events.OnRulerGetText);
    host.Made->Events.OnRulerGetText(nullptr, TRulerDir::rdHorizontal, 25, text);
    EXPECT_EQ(text, "25 mm");
    // Made once; a later event is passed on at once, and only a text event redraws.
    host.Log.clear();
    rulers.SetOnClick([](TObject*, TRulerDir, double) {});
    rulers.SetOnGetText(nullptr);
    EXPECT_EQ(host.Log, (std::vector<std::string>{"events", "events", "update+invalidate"}));
    EXPECT_TRUE(host.Made->Events.OnRulerClick);
    EXPECT_FALSE(host.Made->Events.OnRulerGetText);
    EXPECT_EQ(rulers.AreaLeft(), 20);
    EXPECT_EQ(rulers.AreaTop(), 18);
}

TEST(RulerSet, ShowingLaysOutAgain) {
    TFakeHost host;
    TRSViewRulerSet rulers(host);
    EXPECT_FALSE(rulers.Showing());
    rulers.SetShown(TRulerDirs{TRulerDir::rdHorizontal});
    EXPECT_EQ(host.Log,
              (std::vector<std::string>{"layout", "made", "events", "update+invalidate", "repaint"}));
    EXPECT_TRUE(rulers.Showing());
    // The same rulers again change nothing.
    host.Log.clear();
    rulers.SetShown(TRulerDirs{TRulerDir::rdHorizontal});
    EXPECT_TRUE(host.Log.empty());
    rulers.SetShown(TRulerDirs{});
    EXPECT_FALSE(rulers.Showing());
}

TEST(RulerSet, WithoutAMakerNoRulers) {
    TFakeHost host;
    host.HasMaker = false;
    TRSViewRulerSet rulers(host);
    rulers.SetShown(TRulerDirs{TRulerDir::rdHorizontal, TRulerDir::rdVertical});
    rulers.Update(false);
    EXPECT_EQ(rulers.Rulers(), nullptr);
    EXPECT_FALSE(rulers.Showing());
    EXPECT_EQ(rulers.AreaLeft() + rulers.AreaTop() + rulers.AreaRight() + rulers.AreaBottom(), 0);
}

} // namespace ruler_set_test
} // namespace rs
