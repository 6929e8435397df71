// The clone tool: the source press, strokes with the offset, sources outside the layer with
// and without ClipToBounds, Escape, and the layer's last column and row as a source.
#include <gtest/gtest.h>

#include <memory>

#include "bitmap_test_util.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsviewtools_register.h"
#include "rsxbitmaps.h"
#include "rsxclonetool.h"
#include "tool_view.h"

namespace rs {
namespace clone_tool_test {

using E = TRSUserInteractionEvent;
constexpr TColor kViewBackground = ToColor(0x10E020);

// A 160 x 120 picture in which every pixel differs from its neighbours.
TRGB Original(int32_t X, int32_t Y) {
    return TRGB{static_cast<uint8_t>(X), static_cast<uint8_t>(Y * 2),
                static_cast<uint8_t>((X * 7 + Y * 13) % 256)};
}

bool Same(TRGB A, TRGB B) {
    return A.r == B.r && A.g == B.g && A.b == B.b;
}

class CloneTool : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x)
                static_cast<TRGB*>(v->RSBitmap()->GetScanLine(y))[x] = Original(x, y);
        v->SetBackground(kViewBackground);
        v->Update();
        proc = &ProcOf(*v);
        v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miCloneTool});
        // A square brush without the soft edge: every pixel under a dab is copied as it is.
        Tool().SetCursorShape(TRSCursorShape::rscsRectangle);
        Tool().SetCursorSize(10);
        Tool().SetFeathering(0);
    }
    TRSCloneToolInteraction& Tool() { return dynamic_cast<TRSCloneToolInteraction&>(*v->CloneTool()); }
    void Stroke(TPoint From, TPoint To) {
        const TShiftState left{TShiftStateItem::ssLeft};
        v->MouseDown(TMouseButton::mbLeft, left, From.X, From.Y);
        v->MouseMove(left, To.X, To.Y);
        v->MouseUp(TMouseButton::mbLeft, {}, To.X, To.Y);
    }
    TRGB At(int32_t X, int32_t Y) { return v->RSBitmap()->GetPixels(X, Y); }
    // Pixels of the box [L, R) x [T, B) that hold Want(x, y); and pixels outside it that
    // changed.
    template <class F> void ExpectBox(TRect Box, F Want) {
        int wrongIn = 0, changedOut = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                const bool in = x >= Box.Left && x < Box.Right && y >= Box.Top && y < Box.Bottom;
                if (in)
                    wrongIn += !Same(At(x, y), Want(x, y));
                else
                    changedOut += !Same(At(x, y), Original(x, y));
            }
        EXPECT_EQ(wrongIn, 0);
        EXPECT_EQ(changedOut, 0);
    }

    TRastrumProc* proc = nullptr;
};

TEST_F(CloneTool, TheFirstClickPicksTheSourceTheNextStrokeCopiesWithTheOffset) {
    v->MouseDown(TMouseButton::mbLeft, TShiftState{TShiftStateItem::ssLeft}, 30, 30);
    v->MouseUp(TMouseButton::mbLeft, {}, 30, 30);
    EXPECT_TRUE(Tool().SourceSelected());
    EXPECT_EQ(Tool().SourcePoint(), (TPoint{30, 30}));
    EXPECT_EQ(events.Count(E::rsiCloneStart), 1);
    EXPECT_EQ(proc->UndoCount(), 0);
    ExpectBox(TRect{0, 0, 0, 0}, Original);

    // The stroke from (90, 60) to (100, 60) copies from 60 left and 30 up: the dabs cover
    // x 85 .. 104, y 55 .. 64.
    Stroke({90, 60}, {100, 60});
    EXPECT_EQ(Tool().SourceOffset(), (TPoint{-60, -30}));
    ExpectBox(TRect{85, 55, 105, 65}, [](int32_t x, int32_t y) { return Original(x - 60, y - 30); });
    ASSERT_EQ(proc->UndoCount(), 1);
    EXPECT_EQ(proc->UndoCaptions(0), "Clone Brush");
    EXPECT_EQ(events.Count(E::rsiCloneEnd), 1);

    // A later stroke keeps the offset.
    Stroke({120, 100}, {120, 100});
    EXPECT_TRUE(Same(At(120, 100), Original(60, 70)));
    EXPECT_EQ(proc->UndoCount(), 2);
    // Undoing both strokes (each moved to the redo list) brings the picture back.
    proc->Undo(true);
    EXPECT_EQ(proc->UndoCount(), 1);
    proc->Undo(true);
    EXPECT_EQ(proc->UndoCount(), 0);
    ExpectBox(TRect{0, 0, 0, 0}, Original);
}

TEST_F(CloneTool, ASourceOutsideTheLayerPaintsTheBackgroundUnlessClipped) {
    for (bool clip : {false, true}) {
        SCOPED_TRACE(clip);
        Tool().Cancel();
        Tool().SetClipToBounds(clip);
        // Source 3 pixels from the left edge, destination at x 50: the dab's 2 left columns
        // come from outside the layer.
        ASSERT_TRUE(Tool().StartCloning(3, 40));
        ASSERT_TRUE(Tool().StartCloning(50, 40));
        ASSERT_TRUE(Tool().EndCloning(false));
        ExpectBox(TRect{45, 35, 55, 45}, [&](int32_t x, int32_t y) {
            if (x < 47)
                return clip ? Original(x, y) : ColorToTRGB(kViewBackground);
            return Original(x - 47, y);
        });
        proc->Undo(false);
    }
}

TEST_F(CloneTool, TheLastColumnAndRowCanBeCloned) {
    // Dab (15..24, 15..24) from (150..159, 110..119): the layer's last column and row.
    Tool().SetSourcePoint(TPoint{155, 115});
    ASSERT_TRUE(Tool().StartCloning(20, 20));
    EXPECT_EQ(Tool().SourceOffset(), (TPoint{135, 95}));
    ASSERT_TRUE(Tool().EndCloning(true));
    EXPECT_FALSE(Tool().SourceSelected());
    ExpectBox(TRect{15, 15, 25, 25}, [](int32_t x, int32_t y) { return Original(x + 135, y + 95); });
    EXPECT_TRUE(Same(At(24, 24), Original(159, 119)));
}

TEST_F(CloneTool, EscapeForgetsTheSourceAndKeepsWhatWasPainted) {
    // Escape with nothing chosen tells nothing.
    TVirtualKey esc = vkEscape;
    v->KeyDown(esc, {});
    EXPECT_EQ(events.Count(E::rsiCloneCanceled), 0);
    Tool().SetSourceOffset(TPoint{-40, 0});
    const TShiftState left{TShiftStateItem::ssLeft};
    v->MouseDown(TMouseButton::mbLeft, left, 60, 60);
    v->MouseMove(left, 70, 60);
    esc = vkEscape;
    v->KeyDown(esc, {});
    EXPECT_FALSE(Tool().SourceSelected());
    EXPECT_EQ(events.Count(E::rsiCloneCanceled), 1);
    // Moves after Escape paint nothing; the release commits what was painted before.
    v->MouseMove(left, 120, 60);
    v->MouseUp(TMouseButton::mbLeft, {}, 120, 60);
    ExpectBox(TRect{55, 55, 75, 65}, [](int32_t x, int32_t y) { return Original(x - 40, y); });
    EXPECT_EQ(proc->UndoCount(), 1);
    // The next press picks a new source and paints nothing.
    v->MouseDown(TMouseButton::mbLeft, left, 10, 10);
    v->MouseUp(TMouseButton::mbLeft, {}, 10, 10);
    EXPECT_EQ(Tool().SourcePoint(), (TPoint{10, 10}));
    EXPECT_EQ(Tool().CloneState(), TRSCloneToolInteractionState::rsclSourceSelected);
    EXPECT_EQ(proc->UndoCount(), 1);
}

TEST_F(CloneTool, APenPicksTheSourceAndClonesLikeTheMouse) {
    v->SendTablet(TTabletAction::taPress, TPoint{30, 30}, 1.0);
    v->SendTablet(TTabletAction::taRelease, TPoint{30, 30}, 0);
    EXPECT_EQ(Tool().SourcePoint(), (TPoint{30, 30}));
    ExpectBox(TRect{0, 0, 0, 0}, Original);
    v->SendTablet(TTabletAction::taPress, TPoint{90, 60}, 1.0);
    v->SendTablet(TTabletAction::taMove, TPoint{100, 60}, 1.0);
    v->SendTablet(TTabletAction::taRelease, TPoint{100, 60}, 0);
    ExpectBox(TRect{85, 55, 105, 65}, [](int32_t x, int32_t y) { return Original(x - 60, y - 30); });
    EXPECT_EQ(proc->UndoCount(), 1);
}

TEST_F(CloneTool, TheMarkerShowsTheSourceOrThePointerPlusTheOffset) {
    TPoint c;
    EXPECT_FALSE(Tool().SourceMarkerCenter(TPoint{5, 5}, c));
    Tool().SetSourcePoint(TPoint{30, 20});
    ASSERT_TRUE(Tool().SourceMarkerCenter(TPoint{5, 5}, c));
    EXPECT_EQ(c, (TPoint{30, 20}));
    EXPECT_FALSE(Tool().SourceMarkerCenter(TPoint{30, 20}, c));
    Tool().SetSourceOffset(TPoint{-7, 9});
    v->SetZoom(200);
    ASSERT_TRUE(Tool().SourceMarkerCenter(TPoint{50, 50}, c));
    EXPECT_EQ(c, (TPoint{36, 68}));
}

} // namespace clone_tool_test
} // namespace rs
