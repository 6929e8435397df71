// The touch handler on its own, over a host that records what the handler asks of it: the
// gestures asked of the window for each style, pinch and pan arithmetic in both orders of
// limits and multiplier, layer moves and turns, inertia, and the application taking a step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsgesturehandler.h"

namespace rs::test::gesture_handler_test {

struct FakeGestureHost : IRSGestureHost {
    std::vector<std::string> Log;
    std::vector<std::vector<TGestureConfig>> Configs;
    bool TakeOver = false;
    double Zoom = 100, ZoomY = 100;
    TPoint Origin{0, 0};
    bool HasItem = false;
    TPoint ItemPos{0, 0};
    double ItemAngle = 0;

    void GestureOffer(const TGestureInfo&, bool& Handled) override {
        Log.push_back("offer");
        Handled = TakeOver;
    }
    void GestureConfigure(const std::vector<TGestureConfig>& Records) override { Configs.push_back(Records); }
    double GestureZoomNow(bool Vertical) override { return Vertical ? ZoomY : Zoom; }
    void GestureZoomTo(double Z, const TPoint& At) override {
        Zoom = Z;
        Log.push_back("zoom at " + std::to_string(At.X));
    }
    TPoint GestureOrigin() override { return Origin; }
    void GesturePanTo(int32_t X, int32_t Y) override {
        Origin = {X, Y};
        Log.push_back("pan");
    }
    void GesturePanStepDone() override { Log.push_back("pan done"); }
    bool GestureItem(TPoint& Pos, double& Angle) override {
        Pos = ItemPos;
        Angle = ItemAngle;
        return HasItem;
    }
    void GestureMoveItem(const TPoint& Pos) override {
        ItemPos = Pos;
        Log.push_back("move");
    }
    void GestureTurnItem(double Angle) override {
        ItemAngle = Angle;
        Log.push_back("turn");
    }
};

TGestureInfo Step(uint32_t Id, uint32_t Flags, uint64_t Argument, TPoint At = {}) {
    TGestureInfo g;
    g.ID = Id;
    g.Flags = Flags;
    g.Arguments = Argument;
    g.Location = At;
    return g;
}

constexpr TRSGestureHandler::TStyle kImage{};
constexpr TRSGestureHandler::TStyle kThumbs{.ItemGestures = false, .LimitsBeforeMultiplier = true};

TEST(GestureHandler, WhatTheWindowIsAskedFor) {
    const TGestureConfig pan{kGestureIdPan, 0x17, 8}, zoom{kGestureIdZoom, 1, 0},
        turn{kGestureIdRotate, 1, 0};
    struct Case {
        const char* Name;
        TRSGestureHandler::TStyle Style;
        bool Pan, Zoom, Move, Turn;
        std::vector<TGestureConfig> Expected;
    } cases[] = {
        {"nothing on", kImage, false, false, false, false, {}},
        {"every kind, with items", kImage, false, true, true, true, {pan, zoom, turn}},
        {"a layer move rides on pan", kImage, false, false, true, false, {pan}},
        {"without items: pan and zoom only", kThumbs, true, true, false, true, {pan, zoom}},
        {"without items, only item kinds on", kThumbs, false, false, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeGestureHost host;
        TRSGestureHandler h(host, c.Style);
        EXPECT_TRUE(h.ConfigRecords().empty()); // no options made yet
        TRSViewerGestures& g = h.Gestures();
        g.Pan().SetEnabled(c.Pan);
        g.Zoom().SetEnabled(c.Zoom);
        g.LayerMove().SetEnabled(c.Move);
        g.LayerRotate().SetEnabled(c.Turn);
        EXPECT_EQ(h.ConfigRecords(), c.Expected);
        // Each switch configured the window with what the options asked for then.
        if (!c.Expected.empty()) {
            ASSERT_FALSE(host.Configs.empty());
            EXPECT_EQ(host.Configs.back(), c.Expected);
        }
        // Steps of a handler whose followed kinds are all off are not even offered.
        if (c.Expected.empty()) {
            EXPECT_FALSE(h.Message(Step(kGestureIdZoom, kGestureFlagBegin, 100)));
            EXPECT_TRUE(host.Log.empty());
        }
    }
}

TEST(GestureHandler, PinchInBothOrders) {
    struct Case {
        TRSGestureHandler::TStyle Style;
        double Min, Max, Multiplier;
        uint64_t Distance;
        bool Taken;
        double Zoom;
    } cases[] = {
        {kImage, 1, 8000, 1, 98, true, 100},   // within 5 % of 100: snapped
        {kImage, 1, 8000, 1, 150, true, 150},  //
        {kImage, 50, 8000, 2, 20, true, 50},   // multiplied, then limited
        {kThumbs, 50, 8000, 2, 20, true, 100}, // limited, then multiplied
        {kImage, 1, 120, 1, 300, true, 120},   // Max
        {kThumbs, 1, 120, 2, 300, true, 240},  // the multiplier may leave the limits
        {kThumbs, 1, 8000, 1, 98, true, 100},  // snapped after the multiplier
        {kImage, 1, 8000, 1, 0, true, 1},      // a zoom of 0 limited to Min
        {kThumbs, 0, 8000, 1, 0, false, 100},  // no zoom of 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Distance) + (c.Style.LimitsBeforeMultiplier ? " limits first" : ""));
        FakeGestureHost host;
        TRSGestureHandler h(host, c.Style);
        TRSGestureZoomOptions& o = h.Gestures().Zoom();
        o.SetEnabled(true);
        o.Min = c.Min;
        o.Max = c.Max;
        o.SetMultiplier(c.Multiplier);
        EXPECT_FALSE(h.Message(Step(kGestureIdZoom, kGestureFlagBegin, 100)));
        EXPECT_EQ(h.State().GestureStartValue, 100);
        EXPECT_EQ(h.Message(Step(kGestureIdZoom, 0, c.Distance, {7, 9})), c.Taken);
        EXPECT_DOUBLE_EQ(host.Zoom, c.Zoom);
        if (c.Taken) {
            EXPECT_EQ(host.Log.back(), "zoom at 7");
        }
    }
    // A step without a begin (no finger distance) gives nothing; inertia only with Inertia.
    FakeGestureHost host;
    TRSGestureHandler h(host, kImage);
    h.Gestures().Zoom().SetEnabled(true);
    EXPECT_FALSE(h.Message(Step(kGestureIdZoom, 0, 200)));
    h.Message(Step(kGestureIdZoom, kGestureFlagBegin, 100));
    h.Gestures().Zoom().SetInertia(false);
    EXPECT_FALSE(h.Message(Step(kGestureIdZoom, kGestureFlagInertia, 200)));
    EXPECT_EQ(host.Zoom, 100);
}

TEST(GestureHandler, PanInBothOrders) {
    struct Case {
        TRSGestureHandler::TStyle Style;
        int32_t Bottom;
        double Multiplier;
        int32_t Y;
    } cases[] = {
        {kImage, INT32_MAX, 1, 120}, {kThumbs, INT32_MAX, 1, 120}, // the fingers' way, from the base
        {kImage, 50, 1, 50},         {kThumbs, 50, 1, 50},         // the bounding box
        {kImage, 150, 2, 150},                                     // multiplied, then limited
        {kThumbs, 150, 2, 240},                                    // limited, then multiplied
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Bottom) + (c.Style.LimitsBeforeMultiplier ? " limits first" : ""));
        FakeGestureHost host;
        host.Origin = {5, 20};
        TRSGestureHandler h(host, c.Style);
        TRSGesturePanOptions& o = h.Gestures().Pan();
        o.SetEnabled(true);
        o.BoundingBox.Bottom = c.Bottom;
        o.SetMultiplier(c.Multiplier);
        EXPECT_FALSE(h.Message(Step(kGestureIdPan, kGestureFlagBegin, 0, {300, 300})));
        EXPECT_TRUE(h.Message(Step(kGestureIdPan, 0, 0, {300, 200})));
        EXPECT_EQ(host.Origin.Y, c.Y);
        EXPECT_EQ(host.Log, (std::vector<std::string>{"offer", "pan done", "offer", "pan", "pan done"}));
    }
}

TEST(GestureHandler, LayerMovesAndTurnsActOnTheItem) {
    FakeGestureHost host;
    TRSGestureHandler h(host, kImage);
    h.Gestures().LayerMove().SetEnabled(true);
    h.Gestures().LayerRotate().SetEnabled(true);
    // Without an item nothing moves or turns.
    EXPECT_FALSE(h.Message(Step(kGestureIdPan, kGestureFlagBegin, 0, {100, 100})));
    EXPECT_FALSE(h.Message(Step(kGestureIdPan, 0, 0, {80, 100})));
    // With one: its position from the begin, the fingers' way at the zoom (200 %: half).
    host.HasItem = true;
    host.ItemPos = {40, 10};
    host.Zoom = host.ZoomY = 200;
    h.Gestures().LayerMove().SetSnapValues(false);
    EXPECT_FALSE(h.Message(Step(kGestureIdPan, kGestureFlagBegin, 0, {100, 100})));
    EXPECT_TRUE(h.Message(Step(kGestureIdPan, 0, 0, {160, 80})));
    EXPECT_EQ(host.ItemPos, (TPoint{70, 0}));
    // A turn from the item's angle at the begin, snapped to 45 degrees: about +90 on 3.
    host.ItemAngle = 3;
    EXPECT_FALSE(h.Message(Step(kGestureIdRotate, kGestureFlagBegin, 0)));
    EXPECT_EQ(h.State().GestureBaseRotate, 3);
    EXPECT_TRUE(h.Message(Step(kGestureIdRotate, 0, 40960)));
    EXPECT_DOUBLE_EQ(host.ItemAngle, 90);
    // A host without items never hears of a turn.
    FakeGestureHost thumbs;
    TRSGestureHandler t(thumbs, kThumbs);
    t.Gestures().Zoom().SetEnabled(true);
    t.Gestures().LayerRotate().SetEnabled(true);
    EXPECT_FALSE(t.Message(Step(kGestureIdRotate, kGestureFlagBegin, 0)));
    EXPECT_FALSE(t.Message(Step(kGestureIdRotate, 0, 40960)));
    EXPECT_EQ(thumbs.Log, (std::vector<std::string>{"offer", "offer"}));
}

TEST(GestureHandler, TheApplicationMayTakeAStep) {
    FakeGestureHost host;
    TRSGestureHandler h(host, kImage);
    h.Gestures().Pan().SetEnabled(true);
    host.TakeOver = true;
    EXPECT_TRUE(h.Message(Step(kGestureIdPan, kGestureFlagBegin, 0, {300, 300})));
    EXPECT_TRUE(h.Message(Step(kGestureIdPan, 0, 0, {300, 100})));
    EXPECT_EQ(host.Origin, (TPoint{0, 0}));
    EXPECT_EQ(host.Log, (std::vector<std::string>{"offer", "offer"}));
}

} // namespace rs::test::gesture_handler_test
