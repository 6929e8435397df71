// Moving, resizing and rotating layers by dragging them in the view (presses, captured moves
// and releases synthesised in client coordinates), the undo entry each drag records, and the
// programmatic moves, sizes and rotations of many layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <cstdlib>

#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rsxlayers_line.h"
#include "tool_runner.h"
#include "xvfb_rerun.h"

namespace rs {
namespace layer_drag_test {

using test::MergedPixels;
using test::SameStack;
using test::StackRecords;
using enum TRSMouseInteractLayerItems;

const TShiftState kNone{};
const TShiftState kShift{TShiftStateItem::ssShift};
const TShiftState kCtrl{TShiftStateItem::ssCtrl};
const TShiftState kAlt{TShiftStateItem::ssAlt};

class LayerDrag : public test::TLayerStackTest {
  protected:
    // A 300 x 240 client whose points are the pixels of a 200 x 160 background (zoom 100,
    // image at the top left), and the layer modes given.
    std::unique_ptr<TRastrumView> NewView(const TRSMouseInteractLayers& Modes) {
        auto v = test::ViewOverBackground(300, 240, 200, 160, 0x306090);
        v->SetMouseInteractLayers(Modes);
        v->Update();
        EXPECT_EQ(v->XScr2Bmp(57), 57);
        EXPECT_EQ(v->YScr2Bmp(43), 43);
        return v;
    }
    // An image layer of one colour at (X, Y), made current; its index.
    static int32_t AddImage(TRastrumView& V, int32_t X, int32_t Y, int32_t W, int32_t H, uint32_t Color) {
        auto bmp = test::SolidBitmap(W, H, Color);
        const int32_t i = V.LayersAdd(bmp.get(), X, Y, true);
        V.SetLayersCurrent(i);
        V.Update();
        return i;
    }
    // The left button pressed, moved and released through the view's mouse handling.
    static void Press(TRastrumView& V, TPoint P, const TShiftState& Shift = kNone) {
        V.MouseDown(TMouseButton::mbLeft, Shift, P.X, P.Y);
    }
    static void Move(TRastrumView& V, TPoint P, const TShiftState& Shift = kNone) {
        TShiftState s = Shift;
        s.Include(TShiftStateItem::ssLeft);
        V.MouseMove(s, P.X, P.Y);
    }
    static void Release(TRastrumView& V, TPoint P, const TShiftState& Shift = kNone) {
        V.MouseUp(TMouseButton::mbLeft, Shift, P.X, P.Y);
    }
    // A press at From, moves to To in Steps equal steps, a release at To.
    static void Drag(TRastrumView& V, TPoint From, TPoint To, const TShiftState& Shift = kNone,
                     int32_t Steps = 4) {
        Press(V, From, Shift);
        for (int32_t k = 1; k <= Steps; ++k)
            Move(V, TPoint{From.X + (To.X - From.X) * k / Steps, From.Y + (To.Y - From.Y) * k / Steps},
                 Shift);
        Release(V, To, Shift);
    }
    static TRect Bounds(TRSLayer& L) {
        return TRect{L.PosX(), L.PosY(), L.PosX() + L.Width(), L.PosY() + L.Height()};
    }
};

TEST_F(LayerDrag, MoveStopsAtTheBackgroundsEdgesOnlyOnTheSideItMovesTowards) {
    struct TCase {
        const char* Name;
        bool Inside;
        TPoint Start;
        TPoint By;
        TPoint Expected;
    } cases[] = {
        {"left, stops at 0", true, {10, 10}, {-50, 0}, {0, 10}},
        {"right, stops at the right edge", true, {150, 10}, {50, 0}, {160, 10}},
        {"up, stops at 0", true, {10, 10}, {0, -50}, {10, 0}},
        {"down, stops at the bottom", true, {10, 100}, {0, 80}, {10, 130}},
        {"outside left, moving right is not pulled in", true, {-20, 10}, {5, 0}, {-15, 10}},
        {"outside right, moving left is not pulled in", true, {180, 10}, {-5, 0}, {175, 10}},
        {"outside below, moving up is not pulled in", true, {10, 150}, {0, -5}, {10, 145}},
        {"diagonal, each axis stops by itself", true, {150, 120}, {40, 30}, {160, 130}},
        {"without the option it leaves the background", false, {10, 10}, {-50, -50}, {-40, -40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = NewView({mlMoveLayers});
        TRSLayerOptions o = v->LayerOptions();
        if (c.Inside)
            o.Include(TRSLayerOption::loPreventOutOfBounds);
        v->SetLayerOptions(o);
        const int32_t i = AddImage(*v, c.Start.X, c.Start.Y, 40, 30, 0x0000FF);
        // Pressed on the layer's part that lies over the background.
        const TPoint press{std::clamp(c.Start.X + 20, 5, 195), std::clamp(c.Start.Y + 15, 5, 155)};
        Drag(*v, press, TPoint{press.X + c.By.X, press.Y + c.By.Y});
        EXPECT_EQ(v->GetLayer(i)->PosX(), c.Expected.X);
        EXPECT_EQ(v->GetLayer(i)->PosY(), c.Expected.Y);
        EXPECT_EQ(v->MovingLayer(), -1);
    }
}

TEST_F(LayerDrag, EachDragRecordsOneUndoEntryThatRestoresTheStackAndAClickRecordsNone) {
    struct TCase {
        const char* Name;
        TRSMouseInteractLayers Modes;
        TPoint From, To;
        const char* Caption;
        TPoint Click; // a rotation click selects the layer under it: clicked on the current one
    } cases[] = {
        {"move", {mlMoveLayers}, {100, 80}, {140, 110}, "Move Layers", {100, 80}},
        {"resize by the bottom-right grip",
         {mlMoveLayers, mlResizeLayers},
         {130, 100},
         {160, 130},
         "Resize Layers",
         {130, 100}},
        {"resize by the left side",
         {mlMoveLayers, mlResizeLayers},
         {70, 80},
         {40, 80},
         "Resize Layers",
         {70, 80}},
        {"rotate", {mlRotateLayers}, {170, 80}, {100, 10}, "Rotate Layers", {100, 80}},
        {"move there and back", {mlMoveLayers}, {100, 80}, {100, 80}, "Move Layers", {100, 80}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = NewView(c.Modes);
        TRSLayerOptions o = v->LayerOptions();
        o.Exclude(TRSLayerOption::loShowRotationGrip);
        v->SetLayerOptions(o);
        AddImage(*v, 70, 60, 60, 40, 0x00FF00);
        AddImage(*v, 10, 10, 20, 20, 0xFF0000);
        v->SetLayersCurrent(1);
        v->Update();
        auto& proc = ProcOf(*v);
        proc.ClearAllUndo();
        const auto records = StackRecords(*v);
        const std::string merged = MergedPixels(*v);

        // A click (press and release without a move) records nothing and changes nothing.
        Drag(*v, c.Click, c.Click, kNone, 0);
        EXPECT_EQ(proc.UndoCount(), 0);
        EXPECT_TRUE(SameStack(StackRecords(*v), records));

        if (c.From.X == c.To.X && c.From.Y == c.To.Y) {
            // Away and back within one drag: one entry.
            Press(*v, c.From);
            Move(*v, TPoint{c.From.X + 30, c.From.Y + 10});
            Move(*v, c.From);
            Release(*v, c.From);
        } else {
            Drag(*v, c.From, c.To, kNone, 6);
            EXPECT_FALSE(SameStack(StackRecords(*v), records));
        }
        ASSERT_EQ(proc.UndoCount(), 1);
        EXPECT_EQ(proc.UndoCaptions(0), c.Caption);
        proc.Undo(true);
        EXPECT_TRUE(SameStack(StackRecords(*v), records));
        EXPECT_EQ(MergedPixels(*v), merged);
    }
}

TEST_F(LayerDrag, CtrlDragMovesACopyAndLeavesTheSource) {
    auto v = NewView({mlMoveLayers});
    ASSERT_TRUE(v->LayerOptions().Contains(TRSLayerOption::loCtrlClickToCopy));
    const int32_t i = AddImage(*v, 70, 60, 60, 40, 0x00FF00);
    auto& proc = ProcOf(*v);
    proc.ClearAllUndo();
    const auto records = StackRecords(*v);
    const std::string merged = MergedPixels(*v);

    Drag(*v, TPoint{100, 80}, TPoint{130, 90}, kCtrl);
    ASSERT_EQ(v->LayersCount(), 3);
    EXPECT_EQ(Bounds(*v->GetLayer(i)), (TRect{70, 60, 130, 100}));
    TRSLayer& copy = *v->GetLayer(i + 1);
    EXPECT_EQ(Bounds(copy), (TRect{100, 70, 160, 110}));
    EXPECT_EQ(copy.Kind(), TRSLayerKind::rslkImage);
    EXPECT_EQ(v->LayersCurrent(), i + 1);
    EXPECT_FALSE(CompareGUIDs(copy.Guid(), v->GetLayer(i)->Guid()));
    // The copy's pixels are the source's.
    EXPECT_EQ(std::memcmp(copy.Bitmap()->GetScanLine(0), v->GetLayer(i)->Bitmap()->GetScanLine(0), 3 * 60),
              0);

    // One entry for the whole gesture; undoing it gives the stack before the copy.
    ASSERT_EQ(proc.UndoCount(), 1);
    proc.Undo(true);
    EXPECT_TRUE(SameStack(StackRecords(*v), records));
    EXPECT_EQ(MergedPixels(*v), merged);

    // Without Ctrl, or without the option, the layer itself moves.
    Drag(*v, TPoint{100, 80}, TPoint{110, 80});
    EXPECT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(v->GetLayer(i)->PosX(), 80);
    TRSLayerOptions o = v->LayerOptions();
    o.Exclude(TRSLayerOption::loCtrlClickToCopy);
    v->SetLayerOptions(o);
    Drag(*v, TPoint{100, 80}, TPoint{110, 80}, kCtrl);
    EXPECT_EQ(v->LayersCount(), 2);
    EXPECT_EQ(v->GetLayer(i)->PosX(), 90);
}

TEST_F(LayerDrag, ShiftRotationSnapsToTheStepAndTheTargetIsKeptWithinAFullTurn) {
    // Pressed right of the centre (100, 80) of a 60 x 40 layer, beyond it but near its
    // right-side grip: the pointer's angle there is 0.
    struct TCase {
        double Start; // the layer's rotation before the drag
        TPoint To;    // where the pointer goes (exact angles about the centre)
        bool Shift;
        double Rotation; // the layer's rotation after it
        const char* Hint;
    } cases[] = {
        {0, {140, 40}, false, 45, "45\u00B0"},
        {0, {160, 50}, true, 0, "0\u00B0"},   // about 27 degrees: stays at 0
        {0, {160, 30}, true, 45, "45\u00B0"}, // about 40 degrees forward: 45
        {0, {100, 20}, true, 90, "90\u00B0"},
        {0, {40, 80}, true, 180, "180\u00B0"},
        {0, {160, 79}, true, 0, "0\u00B0"}, // within 2 degrees: the nearest step
        // 325 + 45 is 370, which reads 10.
        {325, {140, 40}, false, 10, "10\u00B0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hint);
        auto v = NewView({mlRotateLayers});
        TRSLayerOptions o = v->LayerOptions();
        o.Exclude(TRSLayerOption::loShowRotationGrip);
        v->SetLayerOptions(o);
        const int32_t i = AddImage(*v, 70, 60, 60, 40, 0x00FF00);
        v->GetLayer(i)->SetRotate(c.Start);
        v->Update();
        test::ComposeView(*v, 300, 240); // a turned layer's grips come from its painted corners
        Press(*v, TPoint{170, 80});
        ASSERT_TRUE(v->LayerDragActive());
        EXPECT_EQ(v->RotatingLayer(), i);
        const TShiftState s = c.Shift ? kShift : kNone;
        Move(*v, c.To, s);
        EXPECT_EQ(v->LayerEditHintText(), c.Hint);
        EXPECT_EQ(v->LayerEditHintOp(), 121);
        Release(*v, c.To, s);
        EXPECT_NEAR(v->GetLayer(i)->Rotate(), c.Rotation, 1e-9);
        EXPECT_EQ(v->RotatingLayer(), -1);
    }
}

TEST_F(LayerDrag, ResizeNeverGoesBelowTheMinimumAndKeepsTheOppositeEdge) {
    // A 60 x 40 layer at (70, 60): its grips are on its box (70, 60) - (130, 100).
    struct TCase {
        const char* Name;
        TPoint Grip, To;
        TRSLayersResizeAspectRatio Ratio;
        TRect Expected;
    } cases[] = {
        {"bottom-right outwards",
         {130, 100},
         {190, 120},
         TRSLayersResizeAspectRatio::rsarDisabled,
         {70, 60, 190, 120}},
        {"bottom-right past the top-left",
         {130, 100},
         {10, 5},
         TRSLayersResizeAspectRatio::rsarDisabled,
         {70, 60, 72, 62}},
        {"top-left past the bottom-right",
         {70, 60},
         {180, 150},
         TRSLayersResizeAspectRatio::rsarDisabled,
         {128, 98, 130, 100}},
        {"left side past the right",
         {70, 80},
         {190, 80},
         TRSLayersResizeAspectRatio::rsarDisabled,
         {128, 60, 130, 100}},
        {"bottom side past the top",
         {100, 100},
         {100, 0},
         TRSLayersResizeAspectRatio::rsarDisabled,
         {70, 60, 130, 62}},
        {"bottom-right keeping the ratio",
         {130, 100},
         {190, 100},
         TRSLayersResizeAspectRatio::rsarAlways,
         {70, 60, 190, 140}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = NewView({mlMoveLayers, mlResizeLayers});
        v->SetLayersResizeAspectRatio(c.Ratio);
        const int32_t i = AddImage(*v, 70, 60, 60, 40, 0x00FF00);
        Press(*v, c.Grip);
        EXPECT_NE(v->LayerResizing(), TRSGrip::rsNone);
        for (int32_t k = 1; k <= 5; ++k)
            Move(*v, TPoint{c.Grip.X + (c.To.X - c.Grip.X) * k / 5, c.Grip.Y + (c.To.Y - c.Grip.Y) * k / 5});
        Release(*v, c.To);
        TRSLayer& l = *v->GetLayer(i);
        EXPECT_EQ(Bounds(l), c.Expected);
        EXPECT_GE(l.Width(), l.MinWidth());
        EXPECT_GE(l.Height(), l.MinHeight());
        EXPECT_EQ(v->LayerEditHintText(), std::to_string(l.Width()) + " x " + std::to_string(l.Height()));
    }
}

TEST_F(LayerDrag, AltKeepsTheRatioOnlyWhileHeldAndNeverForALine) {
    auto v = NewView({mlMoveLayers, mlResizeLayers});
    ASSERT_EQ(v->LayersResizeAspectRatio(), TRSLayersResizeAspectRatio::rsarALTKey);
    const int32_t i = AddImage(*v, 70, 60, 60, 40, 0x00FF00);
    Drag(*v, TPoint{130, 100}, TPoint{190, 100}, kAlt);
    EXPECT_EQ(Bounds(*v->GetLayer(i)), (TRect{70, 60, 190, 140}));
    Drag(*v, TPoint{190, 140}, TPoint{160, 150}, kNone);
    EXPECT_EQ(Bounds(*v->GetLayer(i)), (TRect{70, 60, 160, 150}));
}

TEST_F(LayerDrag, PressesThatStartNothing) {
    auto v = NewView({mlMoveLayers});
    const int32_t i = AddImage(*v, 70, 60, 60, 40, 0x00FF00);
    // Off every layer: nothing starts and the layer is deselected.
    Press(*v, TPoint{250, 200});
    EXPECT_FALSE(v->LayerDragActive());
    Release(*v, TPoint{250, 200});
    EXPECT_FALSE(v->GetLayer(i)->Selected());
    // On the locked background: it becomes current and nothing moves.
    v->SetLayersCurrent(i);
    Drag(*v, TPoint{20, 20}, TPoint{40, 40});
    EXPECT_EQ(v->LayersCurrent(), 0);
    EXPECT_EQ(v->GetLayer(0)->PosX(), 0);
    EXPECT_EQ(v->GetLayer(i)->PosX(), 70);
    // A locked layer is chosen but does not move.
    v->GetLayer(i)->SetLocked(true);
    Drag(*v, TPoint{100, 80}, TPoint{120, 90});
    EXPECT_EQ(Bounds(*v->GetLayer(i)), (TRect{70, 60, 130, 100}));
    // The right button without rssoRightButtonSelectLayers, and no layer mode at all.
    v->GetLayer(i)->SetLocked(false);
    v->MouseDown(TMouseButton::mbRight, kNone, 100, 80);
    EXPECT_FALSE(v->LayerDragActive());
    v->MouseUp(TMouseButton::mbRight, kNone, 100, 80);
    // With rssoRightButtonSelectLayers the right button selects the layer, and still starts
    // no drag (only a left release would end it).
    TRSSelectionOptions so = v->SelectionOptions();
    so.Include(TRSSelectionOption::rssoRightButtonSelectLayers);
    v->SetSelectionOptions(so);
    v->SetLayersCurrent(0);
    v->MouseDown(TMouseButton::mbRight, kNone, 100, 80);
    EXPECT_FALSE(v->LayerDragActive());
    EXPECT_EQ(v->LayersCurrent(), i);
    v->MouseUp(TMouseButton::mbRight, kNone, 100, 80);
    v->SetMouseInteractLayers({});
    Press(*v, TPoint{100, 80});
    EXPECT_FALSE(v->LayerDragActive());
    Release(*v, TPoint{100, 80});
}

TEST_F(LayerDrag, MoveSizeEventMayChangeEveryNewBound) {
    auto v = NewView({mlMoveLayers});
    const int32_t i = AddImage(*v, 70, 60, 60, 40, 0x00FF00);
    std::vector<TRSLayerEvent> events;
    v->OnLayerMoveSize = [&](TObject*, int32_t Layer, TRSLayerEvent E, int32_t& X, int32_t& Y, int32_t&,
                             int32_t&) {
        EXPECT_EQ(Layer, i);
        events.push_back(E);
        X = X / 10 * 10;
        Y = Y / 10 * 10;
    };
    std::vector<TRSLayerEvent> notices;
    v->OnLayerNotifyEx = [&](TObject*, int32_t, TRSLayerEvent E) { notices.push_back(E); };
    Drag(*v, TPoint{100, 80}, TPoint{127, 93}, kNone, 1);
    EXPECT_EQ(Bounds(*v->GetLayer(i)), (TRect{90, 70, 150, 110}));
    EXPECT_EQ(events, std::vector<TRSLayerEvent>{TRSLayerEvent::rslMoving});
    EXPECT_NE(std::find(notices.begin(), notices.end(), TRSLayerEvent::rslBeginMoving), notices.end());
    EXPECT_EQ(notices.back(), TRSLayerEvent::rslMoved);
}

TEST_F(LayerDrag, RepositionSizeAndRotateAll) {
    auto v = NewView({});
    AddImage(*v, 10, 10, 20, 20, 0x0000FF);
    AddImage(*v, 50, 40, 40, 20, 0x00FF00);
    v->LayersSelectAll(false);
    // As a group the layers' box (10, 10) - (90, 60) is centred on the 200-wide background.
    v->LayersRepositionAll(0x7FFFFFF5, 0, true, false, true);
    EXPECT_EQ(v->GetLayer(1)->PosX(), 10 + (100 - 40 - 10));
    EXPECT_EQ(v->GetLayer(2)->PosX(), 50 + (100 - 40 - 10));
    // Each by itself.
    v->LayersRepositionAll(0x7FFFFFF5, 0x7FFFFFF6, true, false, false);
    EXPECT_EQ(v->GetLayer(1)->PosX(), 90);
    EXPECT_EQ(v->GetLayer(2)->PosX(), 80);
    EXPECT_EQ(v->GetLayer(1)->PosY(), 140);
    EXPECT_EQ(v->GetLayer(2)->PosY(), 140);
    // Sizing never below 1 pixel; the special values count as 0 there.
    v->LayersRepositionAll(-100, 0x7FFFFFF5, true, true, false);
    EXPECT_EQ(v->GetLayer(1)->Width(), 1);
    EXPECT_EQ(v->GetLayer(2)->Height(), 20);

    auto s = NewView({});
    AddImage(*s, 10, 10, 40, 20, 0x0000FF);
    s->LayersSelectAll(false);
    s->LayersSizeAll(0.5, 0.5, true, false, false); // centre kept
    EXPECT_EQ(Bounds(*s->GetLayer(1)), (TRect{20, 15, 40, 25}));
    s->LayersSizeAll(2, 2, true, false, true); // positions scaled
    EXPECT_EQ(Bounds(*s->GetLayer(1)), (TRect{40, 30, 80, 50}));
    s->LayersSizeAll(0, 3, true, false, false); // 0 gives 1 pixel
    EXPECT_EQ(s->GetLayer(1)->Width(), 1);
    EXPECT_EQ(s->GetLayer(1)->Height(), 60);

    auto r = NewView({});
    AddImage(*r, 10, 10, 40, 20, 0x0000FF);
    TRSLayerOptions o = r->LayerOptions();
    o.Include(TRSLayerOption::loAutoUndoChangesByCode);
    r->SetLayerOptions(o);
    auto& proc = ProcOf(*r);
    proc.ClearAllUndo();
    const auto records = StackRecords(*r);
    r->LayersRotateAll(30, false, false);
    EXPECT_DOUBLE_EQ(r->GetLayer(1)->Rotate(), 30);
    EXPECT_DOUBLE_EQ(r->GetLayer(0)->Rotate(), 0); // the locked background stays
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Rotate Layers");
    proc.Undo(true);
    EXPECT_TRUE(SameStack(StackRecords(*r), records));
    r->LayersRotateAll(0, false, false); // nothing to do: no entry
    EXPECT_EQ(proc.UndoCount(), 0);
}

// Real X input: the child runs under a virtual X display and xdotool drags the layer.
TEST(LayerDragX, RealInputUnderXvfb) {
    RS_REQUIRE_TOOLS("xdotool");
    test::RerunUnderXvfb("LayerDragXChild.*", "RS_LAYER_DRAG_X_CHILD", "-screen 0 1280x1024x24");
}

RS_XVFB_CHILD_TEST_F(LayerDrag, MoveByTheMouseWithOneUndoEntry, "RS_LAYER_DRAG_X_CHILD") {
    RS_REQUIRE_TOOLS("xdotool");
    auto v = NewView({mlMoveLayers});
    const int32_t i = AddImage(*v, 70, 60, 60, 40, 0x00FF00);
    v->Show();
    v->Update();
    ProcessGuiEvents(200);
    auto& proc = ProcOf(*v);
    proc.ClearAllUndo();
    const auto records = StackRecords(*v);
    const std::string win = std::to_string(v->WindowId());
    ASSERT_NE(v->WindowId(), 0u);
    const auto xdo = [](std::vector<std::string> Args) { test::Xdo(std::move(Args), 100); };
    xdo({"windowfocus", "--sync", win});
    // A click on the layer moves nothing and records nothing.
    xdo({"mousemove", "--window", win, "100", "80"});
    xdo({"click", "1"});
    ProcessGuiEvents(800); // the next press is no double click
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_EQ(Bounds(*v->GetLayer(i)), (TRect{70, 60, 130, 100}));
    // Pressed on the layer, moved in steps, released 40 right and 25 down.
    xdo({"mousedown", "1"});
    for (const auto& p : {std::pair{110, 85}, std::pair{125, 95}, std::pair{140, 105}})
        xdo({"mousemove", "--window", win, std::to_string(p.first), std::to_string(p.second)});
    xdo({"mouseup", "1"});
    EXPECT_EQ(Bounds(*v->GetLayer(i)), (TRect{110, 85, 170, 125}));
    EXPECT_FALSE(v->LayerDragActive());
    ASSERT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Move Layers");
    proc.Undo(true);
    EXPECT_TRUE(SameStack(StackRecords(*v), records));
}

// A layer picture with its own colours and alpha bands of many levels, so every layer's mix
// with what lies below shows in the result.
std::unique_ptr<TRSBitmap> BandedPicture(int32_t W, int32_t H, int32_t Seed) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    TRSBitmap* a = b->AlphaChannel();
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
        auto* alpha = static_cast<uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * Seed);
            row[3 * x + 1] = static_cast<uint8_t>(y + 40 * Seed);
            row[3 * x + 2] = static_cast<uint8_t>((x ^ y) + Seed);
            alpha[x] = static_cast<uint8_t>((3 * x + 5 * y + 30 * Seed) % 256);
        }
    }
    a->SetFull(false);
    return b;
}

// The first row and column where the view's back buffer differs from A, as text ("" if none).
std::string FirstDifference(TRastrumView& V, TRSBitmap& A) {
    TRSBitmap& b = V.BackBufferRS();
    if (b.Width() != A.Width() || b.Height() != A.Height())
        return "sizes differ";
    for (int32_t y = 0; y < A.Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(b.GetScanLine(y));
        const auto* q = static_cast<const uint8_t*>(A.GetScanLine(y));
        for (int32_t x = 0; x < 3 * A.Width(); ++x)
            if (p[x] != q[x])
                return "x " + std::to_string(x / 3) + " y " + std::to_string(y);
    }
    return "";
}

TEST_F(LayerDrag, DragPaintsTheSamePixelsAsAFullRecomposition) {
    // Two banded layers below the dragged one and one above it, overlapping it; every move's
    // paint must equal a recomposition of the whole stack into a fresh bitmap, including after
    // a layer below changes in the middle of the drag.
    struct TCase {
        const char* Name;
        TRSMouseInteractLayers Modes;
        double Zoom;
        double Start;
        TPoint Press;
        std::vector<TPoint> Moves;
    };
    const std::vector<TCase> cases = {
        {"move at 100", {mlMoveLayers}, 100, 0, {95, 75}, {{101, 79}, {140, 120}, {60, 30}, {96, 77}}},
        {"move turned at 150", {mlMoveLayers}, 150, 30, {100, 80}, {{150, 118}, {90, 60}, {200, 170}}},
        {"rotate at 100",
         {mlRotateLayers},
         100,
         0,
         {135, 105},
         {{150, 100}, {100, 140}, {60, 60}, {140, 30}}},
        {"rotate at 75", {mlRotateLayers}, 75, 45, {}, {{150, 100}, {70, 140}, {20, 40}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = NewView(c.Modes);
        TRSLayerOptions o = v->LayerOptions();
        o.Exclude(TRSLayerOption::loShowRotationGrip);
        v->SetLayerOptions(o);
        for (int32_t i = 0; i < 2; ++i)
            v->LayersAdd(BandedPicture(90, 70, i + 1).get(), 20 + 60 * i, 30 + 40 * i, true);
        const int32_t dragged = v->LayersAdd(BandedPicture(60, 50, 5).get(), 70, 55, true);
        v->LayersAdd(BandedPicture(40, 90, 7).get(), 110, 20, true);
        v->GetLayer(dragged)->SetRotate(c.Start);
        v->SetLayersCurrent(dragged);
        v->SetZoom(c.Zoom);
        v->Update();
        const TRect client{0, 0, 300, 240};
        v->PaintWindow(client);
        TPoint press = c.Press;
        if (c.Modes.Contains(mlRotateLayers)) {
            // Just outside a corner: the bottom-right one of the unturned layer, the right one
            // (the box's right middle) of the layer turned by 45 degrees.
            const TRect box = v->GetLayer(dragged)->ClientAreaBox();
            press = c.Start == 0 ? TPoint{box.Right + 15, box.Bottom + 15}
                                 : TPoint{box.Right + 15, (box.Top + box.Bottom) / 2};
        } else {
            press = TPoint{v->XBmp2Scr(c.Press.X), v->YBmp2Scr(c.Press.Y)};
        }
        Press(*v, press);
        ASSERT_TRUE(v->LayerDragActive());
        for (size_t m = 0; m < c.Moves.size(); ++m) {
            SCOPED_TRACE(m);
            if (m == 2) {
                // A layer below moves: the composition below the dragged layer is made again.
                v->GetLayer(1)->SetPosX(v->GetLayer(1)->PosX() + 7);
                v->Update();
            }
            Move(*v, c.Moves[m]);
            v->PaintWindow(client);
            EXPECT_TRUE(v->DragBelowCached());
            TRSBitmap full;
            full.Allocate(300, 240, TRSPixelFormat::rs24RGB);
            full.SetLocation(TRSLocation::rsTBitmap);
            v->PaintToEx(full, nullptr, true, true);
            EXPECT_EQ(FirstDifference(*v, full), "");
        }
        Release(*v, c.Moves.back());
        v->PaintWindow(client);
        EXPECT_FALSE(v->DragBelowCached());
    }
}

} // namespace layer_drag_test
} // namespace rs
