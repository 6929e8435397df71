// The overlays part alone, over a fake host: the zone cursor's client rectangle and size
// code, which rectangles a moving zone cursor repaints, the grid kind that rsdgAuto comes to,
// and the application's say on an interaction hint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rssettings.h"
#include "rsviewoverlays.h"

namespace rs {
namespace overlays_part_test {

struct TFakeHost final : IRSViewOverlaysHost {
    double Zoom = 100;
    bool RulersShown = false;
    std::vector<TRect> Repainted;
    int32_t Updates = 0, FullRepaints = 0;
    double OverlaysZoom(bool) const override { return Zoom; }
    TSize OverlaysClient() const override { return TSize{300, 200}; }
    TRect OverlaysImage() const override { return TRect{0, 0, 300, 200}; }
    TRect OverlaysRulerArea() const override { return TRect{0, 0, 0, 0}; }
    bool OverlaysRulersShown() const override { return RulersShown; }
    std::vector<int32_t> OverlaysRulerGuides(TRulerDir) const override { return {}; }
    int32_t OverlaysLayerCount() const override { return 0; }
    int32_t OverlaysCurrentIndex() const override { return -1; }
    TRSLayer* OverlaysLayer(int32_t) const override { return nullptr; }
    TRSLayer* OverlaysCurrentLayer() const override { return nullptr; }
    bool OverlaysHasExtent() const override { return true; }
    int32_t OverlaysSnapDistance() const override { return 0; }
    void OverlaysSetSnapDistance(int32_t) override {}
    bool OverlaysIsNavigator() const override { return false; }
    bool OverlaysMarkOuter() const override { return false; }
    TRect OverlaysNavigatorFrame() const override { return TRect{0, 0, 0, 0}; }
    TColor OverlaysFrameColor() const override { return clRed; }
    bool OverlaysHasCanvasEvent() const override { return false; }
    void OverlaysCanvasEvent(TCanvas&) override {}
    void OverlaysToolsPaint(TCanvas&, const TRect&) override {}
    void OverlaysPaintHint(TCanvas&, const std::string&, const TPoint&, const std::string&, bool) override {}
    // The application's answer to a hint: none, or this text moved by (5, 5).
    std::string Answer;
    void OverlaysHintAsked(int32_t, TPoint& Pos, std::string& Text) override {
        if (Answer.empty())
            return;
        Text = Answer;
        Pos = TPoint{Pos.X + 5, Pos.Y + 5};
    }
    void OverlaysUpdate() override { ++Updates; }
    void OverlaysUpdateFor(TRSUpdateReason) override { ++Updates; }
    void OverlaysRepaint() override { ++FullRepaints; }
    void OverlaysRepaintRect(const TRect& Rect) override { Repainted.push_back(Rect); }
};

TEST(OverlaysPart, ZoneCursorRectAndSizeCode) {
    struct TCase {
        const char* Name;
        int32_t SizeCode;
        double Zoom;
        TSize Size;
        TRect Rect; // about the client point (100, 100)
    };
    const TCase cases[] = {
        // The cross's half-length 13 is the least.
        {"small square", 10, 100, {10, 10}, {87, 87, 114, 114}},
        {"square, zoomed", 20, 300, {20, 20}, {40, 40, 161, 161}},
        // Height + width x 10000: 40 wide, 8 high.
        {"wide", 400008, 100, {40, 8}, {60, 87, 141, 114}},
        {"wide, zoomed out", 400008, 50, {40, 8}, {80, 87, 121, 114}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeHost host;
        host.Zoom = c.Zoom;
        TRSViewOverlays o(host);
        o.SetZoneCursor(TRSCursorShape::rscsCircle);
        o.SetZoneCursorSizeCode(c.SizeCode);
        EXPECT_EQ(o.ZoneCursorSizeCode(), c.SizeCode);
        EXPECT_EQ(o.CurrentZoneCursorSize(), c.Size);
        EXPECT_EQ(o.ZoneCursorClientRect(TPoint{100, 100}), c.Rect);
    }
}

TEST(OverlaysPart, MovingZoneCursorRepaintsOnlyItsPlaces) {
    TFakeHost host;
    TRSViewOverlays o(host);
    // No cursor: moving asks for nothing.
    o.SetZoneCursorPos(TPoint{50, 50});
    EXPECT_TRUE(host.Repainted.empty());
    o.SetZoneCursor(TRSCursorShape::rscsRectangle);
    o.SetZoneCursorSizeCode(30);
    o.SetZoneCursorPos(TPoint{50, 50});
    ASSERT_EQ(host.Repainted.size(), 1u);
    EXPECT_EQ(host.Repainted[0], o.ZoneCursorClientRect(TPoint{50, 50}));
    // A tool's cursor for now, then back to the set one when it gives no width.
    o.SetCurrentZoneCursor(TRSCursorShape::rscsCircle, 8, 0);
    EXPECT_EQ(o.CurrentZoneCursor(), TRSCursorShape::rscsCircle);
    EXPECT_EQ(o.CurrentZoneCursorSize(), (TSize{8, 8}));
    o.SetCurrentZoneCursor(TRSCursorShape::rscsCircle, 0, 0);
    EXPECT_EQ(o.CurrentZoneCursor(), TRSCursorShape::rscsRectangle);
    // Leaving the window: only a rectangle drawn before is repainted (none was drawn here).
    host.Repainted.clear();
    o.HideZoneCursor();
    EXPECT_TRUE(host.Repainted.empty());
    EXPECT_EQ(o.ZoneCursorPos(), (TPoint{-1, -1}));
}

TEST(OverlaysPart, AutomaticGridKind) {
    const double minZoom = GetGlobalSettings()->MinZoomDisplayGrid();
    struct TCase {
        const char* Name;
        double Zoom;
        bool Rulers;
        TRSGridKind Want;
    };
    const TCase cases[] = {
        {"from the threshold: pixel grid", minZoom, false, TRSGridKind::rsdgPixelGrid},
        {"below, no rulers: guide lines", minZoom / 2, false, TRSGridKind::rsdgGuideLines},
        {"below, rulers: ruler guides", minZoom / 2, true, TRSGridKind::rsdgRulerGuides},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeHost host;
        host.Zoom = c.Zoom;
        host.RulersShown = c.Rulers;
        TRSViewOverlays o(host);
        o.SetGridKind(TRSGridKind::rsdgAuto);
        EXPECT_EQ(o.GridKindInEffect(), c.Want);
        EXPECT_TRUE(o.HasWindowOverlays() || c.Want == TRSGridKind::rsdgPixelGrid);
    }
    // A kind set is the kind in effect; setting the same kind again updates nothing.
    TFakeHost host;
    TRSViewOverlays o(host);
    o.SetGridKind(TRSGridKind::rsdgSnapPoints);
    o.SetGridKind(TRSGridKind::rsdgSnapPoints);
    EXPECT_EQ(o.GridKindInEffect(), TRSGridKind::rsdgSnapPoints);
    EXPECT_EQ(host.Updates, 1);
}

TEST(OverlaysPart, HintTheApplicationChanges) {
    struct TCase {
        const char* Name;
        std::string Answer, MinText;
        std::string WantText, WantMin;
        TPoint WantPos;
    };
    const TCase cases[] = {
        {"left alone", "", "000 x 000", "12 x 30", "000 x 000", {10, 20}},
        // A longer text than the width kept: the box keeps the new text's width.
        {"changed, longer",
         "12 x 30 mm (0.47 in)",
         "000 x 000",
         "12 x 30 mm (0.47 in)",
         "12 x 30 mm (0.47 in)",
         {15, 25}},
        {"changed, shorter", "12", "000 x 000", "12", "000 x 000", {15, 25}},
        {"changed, no width kept", "12 x 30 mm", "", "12 x 30 mm", "", {15, 25}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFakeHost host;
        host.Answer = c.Answer;
        TRSViewOverlays o(host);
        o.AskHint(1, "12 x 30", TPoint{10, 20}, c.MinText, true);
        EXPECT_EQ(o.Hint(), c.WantText);
        EXPECT_EQ(o.HintMinText(), c.WantMin);
        EXPECT_EQ(o.HintPos(), c.WantPos);
        EXPECT_TRUE(o.HintShown());
        o.HintsEnabled = false;
        EXPECT_FALSE(o.HintShown());
    }
}

} // namespace overlays_part_test
} // namespace rs
