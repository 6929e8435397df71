// The rotate tool: keys, flips, Esc, drags with their snapping, the undo entry of a series
// and the final image against the processing component's own rotation of the same picture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "bitmap_test_util.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxrotatetool.h"
#include "tool_view.h"

namespace rs {
namespace rotate_tool_test {

using E = TRSUserInteractionEvent;
// The tool and the reference rotation are both given this colour for the corners a turn uncovers.
// If the two differed, every comparison at an angle such as 25 or 30 would fail on the corners
// alone.
constexpr TColor kCorner = ToColor(0x2060A0);

// The picture the tests turn: 41 x 29 (odd, not square), no symmetry.
void Paint(TRSBitmap& B) {
    B.Allocate(41, 29, TRSPixelFormat::rs24RGB);
    // All channels stay within a byte: x * 6 reaches 240 and y * 8 reaches 224, while the product
    // is reduced modulo 251. A larger picture would wrap the first two and could repeat colours.
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            static_cast<TRGB*>(B.GetScanLine(y))[x] = TRGB{
                static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 8), static_cast<uint8_t>(x * y % 251)};
}

// The original turned by the processing component itself (flipped vertically first).
TRSBitmap Expected(int32_t Angle, bool Flipped, TRSAntialiasMode Mode) {
    // Each call paints its own copy, so the result never depends on what the view or an earlier
    // call did.
    TRSBitmap b;
    Paint(b);
    auto proc = TRastrumProc::CreateFromBitmap(&b);
    if (Flipped)
        proc->Flip(TFlipDir::fdVertical);
    // After a vertical flip the same visible turn runs the other way, so 30 becomes 330. A flipped
    // angle of 0 becomes a full 360, which must leave the flipped picture as it is.
    proc->Rotate(Flipped ? 360 - Angle : Angle, Mode, kCorner);
    return b;
}

::testing::AssertionResult SameImage(TRSBitmap& A, TRSBitmap& B) {
    // Sizes are compared first because a quarter turn swaps them, 41 x 29 to 29 x 41, and the
    // message then names both sizes.
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return ::testing::AssertionFailure()
               << A.Width() << "x" << A.Height() << " against " << B.Width() << "x" << B.Height();
    if (test::Snapshot(A) != test::Snapshot(B))
        return ::testing::AssertionFailure() << "pixels differ";
    return ::testing::AssertionSuccess();
}

class RotateTool : public test::TToolViewTest {
  protected:
    void SetUp() override {
        TToolViewTest::SetUp();
        Paint(*v->RSBitmap());
        v->Update();
        proc = &ProcOf(*v);
        v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miRotateTool});
        Tool().SetBackgroundColor(kCorner);
    }
    TRSRotateToolInteraction& Tool() { return dynamic_cast<TRSRotateToolInteraction&>(*v->RotateTool()); }
    void Key(TVirtualKey K) {
        v->KeyDown(K, {});
        v->KeyUp(K, {});
    }
    // Picks the angles out of the shared event log in the order they were sent. Tests that need
    // only their own events must clear the log first.
    std::vector<int32_t> Rotatings() const {
        std::vector<int32_t> r;
        for (const auto& e : events.Log)
            if (e.first == E::rsiRotating)
                r.push_back(e.second);
        return r;
    }

    TRastrumProc* proc = nullptr;
};

TEST_F(RotateTool, RightFourTimesTurnsTheSavedCopyAndMakesOneUndoEntry) {
    // The angle is reported wrapped: the third quarter turn reads -90, not 270, and the fourth
    // reads 0, not 360.
    const int32_t want[] = {90, 180, -90, 0};
    for (int32_t angle : want) {
        SCOPED_TRACE(angle);
        Key(vkRight);
        EXPECT_EQ(Tool().Rotation(), angle);
        // The reference is one turn by the total angle, not a chain of quarter turns.
        TRSBitmap e = Expected(angle, false, TRSAntialiasMode::rsrNone);
        EXPECT_TRUE(SameImage(*v->RSBitmap(), e));
    }
    EXPECT_EQ(Rotatings(), (std::vector<int32_t>{90, 180, -90, 0}));
    // Each key press is a complete start and end of its own, yet the four presses share one undo
    // entry.
    EXPECT_EQ(events.Count(E::rsiRotateStart), 4);
    EXPECT_EQ(events.Count(E::rsiRotateEnd), 4);
    // An assertion that stops the test, because the caption on the next line needs entry 0 to
    // exist.
    ASSERT_EQ(proc->UndoCount(), 1);
    EXPECT_EQ(proc->UndoCaptions(0), "Rotate");
    // Left goes back the other way from the same copy.
    Key(vkLeft);
    EXPECT_EQ(Tool().Rotation(), -90);
    TRSBitmap e = Expected(-90, false, TRSAntialiasMode::rsrNone);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), e));
    // The one entry brings back the picture as it was before the series.
    proc->Undo(false);
    TRSBitmap original = Expected(0, false, TRSAntialiasMode::rsrNone);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), original));
}

TEST_F(RotateTool, UpFlipsAndAFlippedTurnIsTheFlipThenTheOppositeAngle) {
    Key(vkUp);
    EXPECT_TRUE(Tool().Flipped());
    EXPECT_EQ(events.Count(E::rsiFlipped), 1);
    TRSBitmap flipped = Expected(0, true, TRSAntialiasMode::rsrNone);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), flipped));
    Tool().SetAntialiasMode(TRSAntialiasMode::rsrBilinear);
    Tool().SetRotation(30);
    TRSBitmap turned = Expected(30, true, TRSAntialiasMode::rsrBilinear);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), turned));
    Key(vkDown);
    EXPECT_FALSE(Tool().Flipped());
    // Taking the flip back keeps the 30 degrees and the bilinear mode, so the plain turn is
    // expected here and not the original picture.
    TRSBitmap back = Expected(30, false, TRSAntialiasMode::rsrBilinear);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), back));
    EXPECT_EQ(proc->UndoCount(), 1);
}

TEST_F(RotateTool, EscRestoresTheSavedCopyAndTellsOnlyWhenSomethingChanged) {
    Key(vkEscape);
    EXPECT_EQ(events.Count(E::rsiRotateCanceled), 0);
    EXPECT_EQ(proc->UndoCount(), 0);
    // Both the angle and the flip are changed, so that a single Esc has to reset the two together
    // and still send just one event.
    Tool().SetRotation(37);
    Key(vkUp);
    Key(vkEscape);
    EXPECT_EQ(events.Count(E::rsiRotateCanceled), 1);
    EXPECT_EQ(Tool().Rotation(), 0);
    EXPECT_FALSE(Tool().Flipped());
    TRSBitmap original = Expected(0, false, TRSAntialiasMode::rsrNone);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), original));
    // Without keyboard shortcuts the keys do nothing.
    v->SetKeyboardShortcuts(false);
    Key(vkRight);
    EXPECT_EQ(Tool().Rotation(), 0);
}

TEST_F(RotateTool, ANewSeriesStartsFromTheImageAsItIsWithANewEntry) {
    Key(vkRight);
    // Leaving for another tool and coming back ends the series: the angle reads 0 again while the
    // picture stays turned.
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miZoom});
    v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miRotateTool});
    EXPECT_EQ(Tool().Rotation(), 0);
    TRSBitmap once = Expected(90, false, TRSAntialiasMode::rsrNone);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), once));
    Key(vkRight);
    EXPECT_EQ(proc->UndoCount(), 2);
    TRSBitmap twice = Expected(180, false, TRSAntialiasMode::rsrNone);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), twice));
    // Esc goes back to the start of this series only.
    Key(vkEscape);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), once));
}

// Drags below the middle of the client and left of it: each step to the right turns by its
// length in degrees (MouseSensitivity 1); the angle is the sum, snapped.
TEST_F(RotateTool, DragsSnapToWholeDegreesAndWithShiftTo15) {
    struct Case {
        bool Shift;
        std::vector<int32_t> Moves; // x steps from the press, below the middle
        std::vector<int32_t> Angles;
    };
    // Snapping applies to the running sum, not to each step. With Shift, 3 gives 0 and 8 gives 15;
    // had the first 3 been lost, the next step of 5 would give 0. Likewise 22 is nearer to 15 and
    // 37 nearer to 30.
    const Case cases[] = {
        {false, {3, 7, 7, 20}, {3, 7, 20}},
        {true, {3, 8, 20, 22, 37}, {0, 15, 15, 15, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shift);
        // Switching tools resets the angle and the repaint replaces the turned picture, so the
        // Shift case does not build on the 20 degrees left by the first.
        v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miZoom});
        v->SetMouseInteractGeneral(TRSMouseInteract{TRSMouseInteractItems::miRotateTool});
        Paint(*v->RSBitmap());
        v->Update();
        // Without this the second case would also count the first one's events, and the single
        // rotate end expected below would be two.
        events.Log.clear();
        TShiftState mods;
        if (c.Shift)
            mods.Include(TShiftStateItem::ssShift);
        // The button belongs to the press and the moves only; the release passes the modifiers
        // alone.
        TShiftState held = mods;
        held.Include(TShiftStateItem::ssLeft);
        const int32_t y = 150, x0 = 10;
        v->MouseDown(TMouseButton::mbLeft, held, x0, y);
        for (int32_t dx : c.Moves)
            v->MouseMove(held, x0 + dx, y);
        std::vector<int32_t> seen = Rotatings();
        // Shift's first step rounds 3 to 0, which is no change.
        std::vector<int32_t> want;
        // An event is expected only when the angle changes, so the Shift list shrinks to 15, 30
        // and the repeated 7 counts once. Every 0 is dropped, so a case that turns back to 0 would
        // need another rule here.
        for (int32_t a : c.Angles)
            if (a != 0 && (want.empty() || want.back() != a))
                want.push_back(a);
        EXPECT_EQ(seen, want);
        // The angle and its events run ahead of the picture during a drag; the release must bring
        // the picture up to date.
        EXPECT_TRUE(Tool().PreviewPending());
        v->MouseUp(TMouseButton::mbLeft, mods, x0 + c.Moves.back(), y);
        EXPECT_EQ(events.Count(E::rsiRotateEnd), 1);
        EXPECT_EQ(Tool().Rotation(), want.back());
        TRSBitmap e = Expected(want.back(), false, TRSAntialiasMode::rsrNone);
        EXPECT_TRUE(SameImage(*v->RSBitmap(), e));
    }
}

TEST_F(RotateTool, PreviewsAreUnfilteredAndTheReleaseAppliesTheChosenQuality) {
    Tool().SetAntialiasMode(TRSAntialiasMode::rsrBicubic);
    v->MouseDown(TMouseButton::mbLeft, TShiftState{TShiftStateItem::ssLeft}, 10, 150);
    v->MouseMove(TShiftState{TShiftStateItem::ssLeft}, 35, 150);
    ASSERT_EQ(Tool().Rotation(), 25);
    // Draws the waiting preview at once, so the test need not wait for it.
    Tool().ApplyPendingPreview();
    TRSBitmap preview = Expected(25, false, TRSAntialiasMode::rsrNone);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), preview));
    v->MouseUp(TMouseButton::mbLeft, {}, 35, 150);
    // The release must filter the saved copy, not the preview: turning an already turned picture
    // would give other pixels.
    TRSBitmap final = Expected(25, false, TRSAntialiasMode::rsrBicubic);
    EXPECT_TRUE(SameImage(*v->RSBitmap(), final));
    EXPECT_EQ(proc->UndoCount(), 1);
}

TEST_F(RotateTool, ADragOnALayerWithoutAnImageIsRefused) {
    v->LayersAdd(TRSShape::rssRectangle, TRect{5, 5, 30, 20}, clBlue, 1, clYellow);
    v->SetLayersCurrent(1);
    // Confirms the precondition: the current layer is a shape and offers no bitmap to turn.
    ASSERT_FALSE(v->IsRSBitmapValid());
    try {
        Tool().MouseDownExclusive(TMouseButton::mbLeft, TShiftState{TShiftStateItem::ssLeft}, 10, 10);
        ADD_FAILURE() << "no exception";
    } catch (const ERSException& e) {
        EXPECT_STREQ(e.what(), "Rotate only supported for image layers");
    }
    // The refusal has to come before the start is announced, or listeners would wait for an end
    // that never follows.
    EXPECT_EQ(events.Count(E::rsiRotateStart), 0);
    // Other buttons are not the tool's.
    EXPECT_FALSE(
        Tool().MouseDownExclusive(TMouseButton::mbRight, TShiftState{TShiftStateItem::ssRight}, 10, 10));
}

} // namespace rotate_tool_test
} // namespace rs
