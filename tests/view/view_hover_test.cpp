// What a pointer moving over the view without a button shows: the cursor over a layer's
// grips (the sizing cursors, the turning cursors by the quarter around the turning centre),
// the hints and links of layers in the viewing modes, and the parts of the window a moving
// zone cursor has painted again.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics.h"
#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "required_tool.h"
#include "xvfb_rerun.h"

namespace rs {
namespace view_hover_test {

using enum TRSMouseInteractLayerItems;
using enum TRSMouseInteractItems;

class Hover : public test::TLayerStackTest {
  protected:
    // A 300 x 240 client whose points are the pixels of a 200 x 160 background, with a
    // 60 x 40 green image layer at (70, 60) made current (its centre is (100, 80)).
    std::unique_ptr<TRastrumView> NewView(const TRSMouseInteractLayers& Modes) {
        auto v = test::ViewOverBackground(300, 240, 200, 160, 0x306090);
        v->SetAutoCursors(true);
        v->SetMouseInteractLayers(Modes);
        TRSLayerOptions o = v->LayerOptions();
        o.Exclude(TRSLayerOption::loShowRotationGrip);
        v->SetLayerOptions(o);
        auto bmp = test::SolidBitmap(60, 40, 0x00FF00);
        const int32_t i = v->LayersAdd(bmp.get(), 70, 60, true);
        v->SetLayersCurrent(i);
        v->Update();
        test::ComposeView(*v, 300, 240);
        return v;
    }
    static void HoverAt(TRastrumView& V, TPoint P) { V.MouseMove(TShiftState{}, P.X, P.Y); }
};

TEST_F(Hover, CursorOverTheGripsAndAroundTheLayer) {
    struct TCase {
        const char* Name;
        TPoint At;
        int32_t Cursor;
    } cases[] = {
        // Off the layer but near its grips: turning, by the quarter around (100, 80).
        {"left above", {50, 45}, 1814},
        {"left below", {50, 115}, 1811},
        {"right above", {150, 45}, 1812},
        {"right below", {150, 115}, 1813},
        {"right of the centre line, below", {170, 81}, 1813},
        // On the grips: sizing.
        {"top-left grip", {70, 60}, 1786},
        {"bottom-right grip", {130, 100}, 1786},
        {"top-right grip", {130, 60}, 1788},
        {"bottom-left grip", {70, 100}, 1788},
        {"right side grip", {130, 80}, 1789},
        {"top side grip", {100, 60}, 1787},
        // Over the layer: moving; far from everything: the base cursor.
        {"inside", {95, 85}, 1790},
        {"far away", {290, 230}, 1785},
    };
    auto v = NewView({mlMoveLayers, mlResizeLayers, mlRotateLayers});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        HoverAt(*v, c.At);
        EXPECT_EQ(v->CurrentCursor(), c.Cursor);
    }
}

TEST_F(Hover, TurningCursorNeedsTheRotateModeAndAnUnlockedLayer) {
    {
        SCOPED_TRACE("without turning, a size grip is only a size grip and near it nothing");
        auto v = NewView({mlMoveLayers, mlResizeLayers});
        HoverAt(*v, TPoint{150, 115});
        EXPECT_EQ(v->CurrentCursor(), 1785);
        HoverAt(*v, TPoint{130, 100});
        EXPECT_EQ(v->CurrentCursor(), 1786);
    }
    {
        SCOPED_TRACE("a locked layer turns nowhere");
        auto v = NewView({mlMoveLayers, mlResizeLayers, mlRotateLayers});
        v->CurrentLayer()->SetLocked(true);
        HoverAt(*v, TPoint{150, 115});
        EXPECT_EQ(v->CurrentCursor(), 1785);
    }
    {
        SCOPED_TRACE("the rotation grip shown: the turning cursor on it by its quarter");
        auto v = NewView({mlMoveLayers, mlResizeLayers, mlRotateLayers});
        TRSLayerOptions o = v->LayerOptions();
        o.Include(TRSLayerOption::loShowRotationGrip);
        v->SetLayerOptions(o);
        std::array<TRect, 10> r;
        v->GetLayerGripRects(v->LayersCurrent(), r);
        const TRect g = r[static_cast<size_t>(TRSGrip::rsRotate) - 1];
        ASSERT_GT(g.Right, g.Left);
        const TPoint at{(g.Left + g.Right) / 2, (g.Top + g.Bottom) / 2};
        HoverAt(*v, at);
        const bool left = at.X < 100, above = at.Y < 80;
        EXPECT_EQ(v->CurrentCursor(), left ? (above ? 1814 : 1811) : (above ? 1812 : 1813));
        // Away from the layer, the grip zone no longer turns it.
        HoverAt(*v, TPoint{150, 115});
        EXPECT_EQ(v->CurrentCursor(), 1785);
    }
}

TEST_F(Hover, HintsAndLinksOfLayersInTheViewingModes) {
    auto v = test::ViewOverBackground(300, 240, 200, 160, 0x306090);
    v->SetAutoCursors(true);
    auto bmp = test::SolidBitmap(40, 40, 0x00FF00);
    const int32_t hinted = v->LayersAdd(bmp.get(), 10, 10, true);
    v->GetLayer(hinted)->SetHint("Harbour");
    const int32_t linked = v->LayersAdd(bmp.get(), 100, 10, true);
    v->GetLayer(linked)->SetURL("https://example.org/boat");
    const int32_t both = v->LayersAdd(bmp.get(), 100, 100, true);
    v->GetLayer(both)->SetURL("https://example.org/pier");
    v->GetLayer(both)->SetHint("Pier");
    v->Update();
    std::vector<int32_t> ops;
    v->OnInteractionHint = [&](TObject*, int32_t Op, int32_t&, int32_t&, std::string&) { ops.push_back(Op); };
    v->OnClickLink = [](TObject*, const std::string&, int32_t) {};

    struct TCase {
        const char* Name;
        TPoint At;
        std::string Hint;
        int32_t Cursor;
    } cases[] = {
        {"a layer's hint", {20, 20}, "Harbour", 1785},
        {"off every layer: gone", {70, 80}, "", 1785},
        {"a link without hint shows its address", {110, 20}, "https://example.org/boat", -21},
        {"a link's hint wins over its address", {110, 110}, "Pier", 1785},
        {"off again: hint and hand gone", {70, 80}, "", 1785},
        {"from a link onto a hinted layer: the hand goes", {20, 20}, "Harbour", 1785},
        {"a link again", {110, 20}, "https://example.org/boat", -21},
        {"from a link to nothing", {250, 200}, "", 1785},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        v->MouseMove(TShiftState{}, c.At.X, c.At.Y);
        EXPECT_EQ(v->InteractionHint(), c.Hint);
        if (!c.Hint.empty()) {
            EXPECT_EQ(v->InteractionHintPos(), c.At);
        }
        // A hinted layer that is also a link: the hint is shown and the hand is not.
        if (c.Hint != "Pier") {
            EXPECT_EQ(v->CurrentCursor(), c.Cursor);
        }
    }
    for (int32_t op : ops)
        EXPECT_EQ(op, 801);
    EXPECT_FALSE(ops.empty());

    // A release clears a hint; an editing mode shows none.
    v->MouseMove(TShiftState{}, 20, 20);
    v->MouseDown(TMouseButton::mbLeft, TShiftState{TShiftStateItem::ssLeft}, 20, 20);
    v->MouseUp(TMouseButton::mbLeft, TShiftState{}, 20, 20);
    EXPECT_EQ(v->InteractionHint(), "");
    v->SetMouseInteractGeneral({miSelect});
    v->MouseMove(TShiftState{}, 21, 20);
    EXPECT_EQ(v->InteractionHint(), "");
    // Without a link handler a link is no link: no hand, no address.
    v->SetMouseInteractGeneral({});
    v->OnClickLink = nullptr;
    v->MouseMove(TShiftState{}, 110, 20);
    EXPECT_EQ(v->InteractionHint(), "");
    EXPECT_EQ(v->CurrentCursor(), 1785);
}

TEST_F(Hover, LeavingTheWindowTakesTheHoverHintAway) {
    auto v = NewView({});
    v->CurrentLayer()->SetHint("Green");
    HoverAt(*v, TPoint{90, 70});
    ASSERT_EQ(v->InteractionHint(), "Green");
    v->MouseEnterLeave(false);
    EXPECT_EQ(v->InteractionHint(), "");
}

// The hints of a layer drag are interaction hints too: beside the pointer while dragging
// (their operation to OnInteractionHint), gone at the release.
TEST_F(Hover, DragHintsShowAtThePointerUntilTheRelease) {
    struct TCase {
        const char* Name;
        TRSMouseInteractLayers Modes;
        TPoint From, To;
        int32_t Op;
        std::string Hint;
    } cases[] = {
        {"move", {mlMoveLayers}, {100, 80}, {120, 90}, 119, "X:90  Y:70"},
        {"resize", {mlMoveLayers, mlResizeLayers}, {130, 100}, {150, 110}, 120, "80 x 50"},
        {"rotate", {mlRotateLayers}, {170, 80}, {140, 40}, 121, "45\u00B0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = NewView(c.Modes);
        std::vector<int32_t> ops;
        v->OnInteractionHint = [&](TObject*, int32_t Op, int32_t&, int32_t&, std::string&) {
            ops.push_back(Op);
        };
        const TShiftState left{TShiftStateItem::ssLeft};
        v->MouseDown(TMouseButton::mbLeft, left, c.From.X, c.From.Y);
        v->MouseMove(left, c.To.X, c.To.Y);
        EXPECT_EQ(v->InteractionHint(), c.Hint);
        EXPECT_EQ(v->InteractionHintPos(), c.To);
        EXPECT_EQ(ops, std::vector<int32_t>{c.Op});
        v->MouseUp(TMouseButton::mbLeft, TShiftState{}, c.To.X, c.To.Y);
        EXPECT_EQ(v->InteractionHint(), "");
    }
}

// A shown view W x H without border and bars over a white background.
std::unique_ptr<TRastrumView> Shown(int32_t W, int32_t H) {
    auto v = test::TopLeftView(W, H);
    v->Show();
    ProcessGuiEvents(30);
    return v;
}

TEST_F(Hover, TheHintIsDrawnInTheWindow) {
    auto v = Shown(300, 240);
    v->RSBitmap()->Allocate(200, 160, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(0x306090);
    auto bmp = test::SolidBitmap(80, 60, 0x00FF00);
    const int32_t i = v->LayersAdd(bmp.get(), 10, 10, true);
    v->GetLayer(i)->SetHint("Harbour");
    v->Update();
    ProcessGuiEvents(30);
    TBitmap before, after;
    v->GrabClient(before);
    v->MouseMove(TShiftState{}, 20, 20);
    ProcessGuiEvents(30);
    v->GrabClient(after);
    // The box lies right of and below the pointer; the rest of the window is as it was.
    auto differs = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        for (int32_t y = y0; y < y1; ++y)
            if (std::memcmp(before.ScanLine(y) + 3 * x0, after.ScanLine(y) + 3 * x0, 3 * size_t(x1 - x0)) !=
                0)
                return true;
        return false;
    };
    EXPECT_TRUE(differs(26, 26, 60, 36));
    EXPECT_FALSE(differs(0, 0, 300, 20));
    EXPECT_FALSE(differs(150, 0, 300, 240));
    // Turned off, the hint is not drawn.
    v->SetEnableInteractionHints(false);
    v->InvalidateClient();
    ProcessGuiEvents(30);
    v->GrabClient(after);
    EXPECT_FALSE(differs(0, 0, 300, 240));
}

TEST_F(Hover, AMovingZoneCursorRepaintsWhereItWasAndWhereItGoes) {
    auto v = Shown(300, 240);
    v->RSBitmap()->Allocate(300, 240, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(0x306090);
    v->Update();
    v->SetZoneCursorSize(20);
    v->SetZoneCursor(TRSCursorShape::rscsCircle);
    v->MouseMove(TShiftState{}, 50, 50);
    ProcessGuiEvents(30);
    const TRect was = v->LastZoneCursorRect();
    ASSERT_GT(was.Right, was.Left);
    std::vector<TRect> parts;
    int32_t paints = 0;
    v->OnPaint = [&](TObject*) {
        ++paints;
        for (const TRect& r : v->PaintRects())
            parts.push_back(r);
    };
    v->MouseMove(TShiftState{}, 200, 150);
    ProcessGuiEvents(30);
    v->OnPaint = nullptr;
    ASSERT_GE(paints, 1);
    auto covered = [&](int32_t x, int32_t y) {
        for (const TRect& r : parts)
            if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
                return true;
        return false;
    };
    // Both places, cross and circle: the old box's corners and the new one's reach (13 at
    // least, the zoomed size otherwise).
    for (const TPoint& p : {TPoint{was.Left, was.Top}, TPoint{was.Right - 1, was.Bottom - 1}, TPoint{50, 50},
                            TPoint{200 - 20, 150 - 20}, TPoint{200 + 20, 150 + 20}, TPoint{200, 150}})
        EXPECT_TRUE(covered(p.X, p.Y)) << p.X << "," << p.Y;
    // Nothing else.
    for (const TPoint& p :
         {TPoint{0, 0}, TPoint{299, 239}, TPoint{125, 100}, TPoint{50, 150}, TPoint{200, 50}})
        EXPECT_FALSE(covered(p.X, p.Y)) << p.X << "," << p.Y;
    // Drawn there: the circle of 20 and the cross of 13 about (200, 150).
    EXPECT_EQ(v->LastZoneCursorRect(), (TRect{187, 137, 214, 164}));
}

// The real pointer moved by the X server over a shown view: the same cursors and hint.
TEST(HoverX, RealPointerUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    test::RerunUnderXvfb("HoverXChild.*", "RS_HOVER_X_CHILD", "-screen 0 1280x1024x24");
}

RS_XVFB_CHILD_TEST_F(Hover, CursorsAndHintFollowTheRealPointer, "RS_HOVER_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    auto v = NewView({mlMoveLayers, mlResizeLayers, mlRotateLayers});
    v->Show();
    v->Update();
    ProcessGuiEvents(200);
    const std::string win = std::to_string(v->WindowId());
    ASSERT_NE(v->WindowId(), 0u);
    const auto moveTo = [&](int32_t X, int32_t Y) {
        test::Xdo({"mousemove", "--window", win, std::to_string(X), std::to_string(Y)}, 100);
        ProcessGuiEvents(50);
    };
    struct TCase {
        TPoint At;
        int32_t Cursor;
    } cases[] = {
        {{50, 45}, 1814}, {{150, 115}, 1813}, {{130, 80}, 1789}, {{95, 85}, 1790}, {{290, 230}, 1785}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.At.X << "," << c.At.Y);
        moveTo(c.At.X, c.At.Y);
        EXPECT_EQ(v->CurrentCursor(), c.Cursor);
    }
    // In the viewing modes the layer's hint shows at the pointer and goes off the layer.
    v->SetMouseInteractLayers({});
    v->CurrentLayer()->SetHint("Green");
    moveTo(90, 70);
    EXPECT_EQ(v->InteractionHint(), "Green");
    EXPECT_EQ(v->InteractionHintPos(), (TPoint{90, 70}));
    moveTo(250, 200);
    EXPECT_EQ(v->InteractionHint(), "");
}

} // namespace view_hover_test
} // namespace rs
