// Layer edits by key: the shortcut table (delete, arrange, curve, borders, text styling),
// the Alt key's alternate rotation, and the arrow keys that move or size the selection or
// the selected layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer_stack_util.h"
#include "offscreen_view.h"
#include "rssettings.h"
#include "rsxlayers_line.h"
#include "rsxlayers_text.h"

namespace rs {
namespace layer_keys_test {

using test::SameStack;
using test::StackRecords;

const TShiftState kNone{};
const TShiftState kShift{TShiftStateItem::ssShift};
const TShiftState kCtrl{TShiftStateItem::ssCtrl};
const TShiftState kAlt{TShiftStateItem::ssAlt};
const TShiftState kCtrlShift{TShiftStateItem::ssCtrl, TShiftStateItem::ssShift};

class LayerKeys : public test::TLayerStackTest {
  protected:
    // A 200 x 160 background shown at 100 % from the client's top left, with two image layers.
    std::unique_ptr<TRastrumView> NewView() {
        auto v = test::ViewOverBackground(300, 240, 200, 160, 0x306090);
        for (int32_t k = 0; k < 2; ++k) {
            auto b = test::SolidBitmap(40, 30, 0x0000FF + 0x00FF00 * static_cast<uint32_t>(k));
            v->LayersAdd(b.get(), 10 + 50 * k, 20, true);
        }
        v->Update();
        return v;
    }
    static void Options(TRastrumView& V, std::initializer_list<TRSLayerOption> On,
                        std::initializer_list<TRSLayerOption> Off = {}) {
        TRSLayerOptions o = V.LayerOptions();
        for (auto x : On)
            o.Include(x);
        for (auto x : Off)
            o.Exclude(x);
        V.SetLayerOptions(o);
    }
    // A key as its shortcut in the table says.
    static TVirtualKey Press(TRastrumView& V, TRSKeyboardShortcut Shortcut, bool AllowTextChanges = true) {
        TVirtualKey key;
        TShiftState shift;
        ShortCutToKey(GetGlobalSettings()->KeyboardShortcuts(Shortcut), key, shift);
        V.LayersProcessKeyDown(key, shift, true, true, AllowTextChanges);
        return key;
    }
};

TEST_F(LayerKeys, DeleteRemovesTheSelectedLayersUnlessProtectedOrAlone) {
    struct TCase {
        const char* Name;
        std::vector<TRSLayerOption> On;
        int32_t Current;
        int32_t CountAfter;
        bool Consumed;
    } cases[] = {
        {"a layer above the background", {}, 2, 2, true},
        {"protected background current", {TRSLayerOption::loProtectBackground}, 0, 3, true},
        {"protected background, another layer current", {TRSLayerOption::loProtectBackground}, 1, 2, true},
        {"deleting prevented", {TRSLayerOption::loPreventLayerDelete}, 2, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto v = NewView();
        TRSLayerOptions o = v->LayerOptions();
        for (auto x : c.On)
            o.Include(x);
        v->SetLayerOptions(o);
        v->SetLayersCurrentEx(c.Current, false, true, true); // it alone selected
        auto& proc = ProcOf(*v);
        proc.ClearAllUndo();
        const auto records = StackRecords(*v);
        const TVirtualKey key = Press(*v, TRSKeyboardShortcut::rssDelete);
        EXPECT_EQ(key == 0, c.Consumed);
        EXPECT_EQ(v->LayersCount(), c.CountAfter);
        if (c.CountAfter < 3) {
            // One entry, and undo brings the removed layer back exactly.
            ASSERT_EQ(proc.UndoCount(), 1);
            proc.Undo(true);
            EXPECT_TRUE(SameStack(StackRecords(*v), records));
        } else {
            EXPECT_EQ(proc.UndoCount(), 0);
        }
    }
    // The window's key handler reaches the shortcuts: the delete key removes the layer.
    auto w = NewView();
    w->SetLayersCurrentEx(2, false, true, true);
    TVirtualKey del = vkDelete;
    w->KeyDown(del, kNone);
    EXPECT_EQ(del, 0);
    EXPECT_EQ(w->LayersCount(), 2);
    // A single layer is never removed.
    auto one = test::TopLeftView(100, 100);
    one->RSBitmap()->Allocate(20, 20, TRSPixelFormat::rs24RGB);
    EXPECT_EQ(Press(*one, TRSKeyboardShortcut::rssDelete), 0);
    EXPECT_EQ(one->LayersCount(), 1);
}

TEST_F(LayerKeys, CurveStepsOfALineLayer) {
    struct TCase {
        double From;
        bool Increase;
        double To;
    } cases[] = {
        {0, true, 8},      {8, true, 7.2},  {7.2, true, 6.48},
        {-8, false, -7.2}, {0, false, -8},  {-7.5, true, 0} /* -8.25 is beyond -8 */,
        {6, false, 6.6},   {7.5, false, 0}, {-4, true, -4.4},
    };
    auto v = NewView();
    const int32_t i = v->LayersAdd(TRSLayerKind::rslkLine, 10, 10, 50, 50);
    v->SetLayersCurrent(i);
    auto* line = static_cast<TRSLineLayer*>(v->GetLayer(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + (c.Increase ? " up" : " down"));
        line->SetCurve(c.From);
        ASSERT_DOUBLE_EQ(line->Curve(), c.From);
        Press(*v, c.Increase ? TRSKeyboardShortcut::rssIncreaseCurve : TRSKeyboardShortcut::rssDecreaseCurve);
        EXPECT_NEAR(line->Curve(), c.To, 1e-9);
    }
    // Another kind of layer ignores the keys.
    v->SetLayersCurrent(1);
    EXPECT_NE(Press(*v, TRSKeyboardShortcut::rssIncreaseCurve), 0);
}

TEST_F(LayerKeys, TextChangesNeedAllowTextChangesWhileBordersDoNot) {
    auto v = NewView();
    const int32_t i = v->LayersAdd(TRSLayerKind::rslkText, 10, 10, 100, 40);
    v->SetLayersCurrent(i);
    auto* text = static_cast<TRSTextLayer*>(v->GetLayer(i));
    auto& proc = ProcOf(*v);
    proc.ClearAllUndo();
    const bool bold = text->RS_Font()->Style().Contains(TFontStyle::fsBold);
    const int32_t border = text->BorderWidth();
    const int32_t size = text->RS_Font()->Size();

    // Ctrl+. is both the larger font and the wider border: the font wins when text changes
    // are allowed, the border otherwise.
    Press(*v, TRSKeyboardShortcut::rssBold, false);
    EXPECT_EQ(text->RS_Font()->Style().Contains(TFontStyle::fsBold), bold);
    Press(*v, TRSKeyboardShortcut::rssIncreaseBorder, false);
    EXPECT_EQ(text->BorderWidth(), border + 1);
    EXPECT_EQ(text->RS_Font()->Size(), size);
    Press(*v, TRSKeyboardShortcut::rssIncreaseFontSize, true);
    EXPECT_GT(text->RS_Font()->Size(), size);
    EXPECT_EQ(text->BorderWidth(), border + 1);
    Press(*v, TRSKeyboardShortcut::rssBold, true);
    EXPECT_NE(text->RS_Font()->Style().Contains(TFontStyle::fsBold), bold);
    EXPECT_EQ(proc.UndoCount(), 3);
    EXPECT_EQ(proc.UndoCaptions(0), "Edit Layer Text");

    // Centre with Shift sets the vertical layout, without Shift the alignment.
    TVirtualKey key;
    TShiftState shift;
    ShortCutToKey(GetGlobalSettings()->KeyboardShortcuts(TRSKeyboardShortcut::rssCenterAlign), key, shift);
    shift.Include(TShiftStateItem::ssShift);
    v->LayersProcessKeyDown(key, shift, true, true, true);
    EXPECT_EQ(text->Layout(), TRSLayout::rslCenter);
    EXPECT_EQ(text->Alignment(), TRSAlignment::rsjLeft);
    Press(*v, TRSKeyboardShortcut::rssCenterAlign);
    EXPECT_EQ(text->Alignment(), TRSAlignment::rsjCenter);

    // A border never goes below 0.
    text->SetBorderWidth(0);
    Press(*v, TRSKeyboardShortcut::rssDecreaseBorder);
    EXPECT_EQ(text->BorderWidth(), 0);

    // Without loKeyboardShortcuts nothing runs.
    Options(*v, {}, {TRSLayerOption::loKeyboardShortcuts});
    const int32_t before = text->BorderWidth();
    Press(*v, TRSKeyboardShortcut::rssIncreaseBorder, false);
    EXPECT_EQ(text->BorderWidth(), before);
}

TEST_F(LayerKeys, ArrangeKeysAndTheProtectedBackground) {
    auto v = NewView();
    Options(*v, {TRSLayerOption::loProtectBackground});
    v->SetLayersCurrent(2);
    const TGUID guid = v->GetLayer(2)->Guid();
    Press(*v, TRSKeyboardShortcut::rssSendBackward);
    EXPECT_TRUE(CompareGUIDs(v->GetLayer(1)->Guid(), guid));
    // Now at 1: sending it further back would pass the protected background.
    Press(*v, TRSKeyboardShortcut::rssSendBackward);
    EXPECT_TRUE(CompareGUIDs(v->GetLayer(1)->Guid(), guid));
    Press(*v, TRSKeyboardShortcut::rssBringForward);
    EXPECT_TRUE(CompareGUIDs(v->GetLayer(2)->Guid(), guid));
    // With the background current nothing is brought forward.
    v->SetLayersCurrent(0);
    const auto records = StackRecords(*v);
    Press(*v, TRSKeyboardShortcut::rssBringForward);
    EXPECT_TRUE(SameStack(StackRecords(*v), records));
}

TEST_F(LayerKeys, ArrowsMoveTheSelectionOrTheLayersByOneOrTenAndCtrlSizes) {
    struct TCase {
        TVirtualKey Key;
        TShiftState Shift;
        TRect Expected; // the selection's or the layer's box after the key
    } cases[] = {
        {vkRight, kNone, {61, 20, 101, 50}}, {vkLeft, kShift, {50, 20, 90, 50}},
        {vkDown, kNone, {60, 21, 100, 51}},  {vkUp, kShift, {60, 10, 100, 40}},
        {vkRight, kCtrl, {60, 20, 101, 50}}, {vkDown, kCtrlShift, {60, 20, 100, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Key) + (c.Shift.Contains(TShiftStateItem::ssShift) ? " shift" : "") +
                     (c.Shift.Contains(TShiftStateItem::ssCtrl) ? " ctrl" : ""));
        // The selected layer 2 (60, 20, 40 x 30).
        auto v = NewView();
        v->SetLayersCurrent(2);
        v->MoveByArrowKey(c.Key, c.Shift);
        TRSLayer& l = *v->GetLayer(2);
        EXPECT_EQ((TRect{l.PosX(), l.PosY(), l.PosX() + l.Width(), l.PosY() + l.Height()}), c.Expected);
        EXPECT_EQ(v->GetLayer(1)->PosX(), 10); // not selected

        // A selection of the same box on the background moves (or sizes) instead.
        auto s = NewView();
        s->SetLayersCurrent(0);
        s->SetSelectionBase(TRSSelectionBase::rssbBitmap);
        s->Select(60, 20, 100, 50);
        s->MoveByArrowKey(c.Key, c.Shift);
        EXPECT_EQ((TRect{s->SelX1(), s->SelY1(), s->SelX2() + 1, s->SelY2() + 1}), c.Expected);
        EXPECT_EQ(s->GetLayer(2)->PosX(), 60);
    }
}

TEST_F(LayerKeys, ModifierKeysSwitchTheSelectionCursorsWhileHeld) {
    struct TCase {
        TVirtualKey Key;
        TShiftState Down;
        int32_t Held;
    } cases[] = {
        {vkShift, kShift, 1791},
        {vkControl, kCtrl, 1792},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Held);
        auto v = NewView();
        v->SetAutoCursors(true);
        v->SetMouseInteractGeneral({TRSMouseInteractItems::miSelect});
        ASSERT_EQ(v->Cursor(), 1785);
        TVirtualKey k = c.Key;
        v->LayersKeyDown(k, c.Down);
        EXPECT_EQ(v->CurrentCursor(), c.Held);
        k = c.Key;
        v->LayersKeyUp(k, kNone);
        EXPECT_EQ(v->CurrentCursor(), 1785);
    }
    // Without a selection mode the cursor stays.
    auto v = NewView();
    v->SetAutoCursors(true);
    TVirtualKey k = vkShift;
    v->LayersKeyDown(k, kShift);
    EXPECT_EQ(v->CurrentCursor(), 1785);
}

TEST_F(LayerKeys, AltSwitchesToTheAlternateRotationOnlyWhileRotatingIsOn) {
    auto v = NewView();
    TVirtualKey alt = vkMenu;
    v->LayersKeyDown(alt, kAlt);
    EXPECT_FALSE(v->RotatingLayerAlternate());
    v->SetMouseInteractLayers({TRSMouseInteractLayerItems::mlRotateLayers});
    // The rule also works without the shortcut table.
    Options(*v, {}, {TRSLayerOption::loKeyboardShortcuts});
    v->LayersKeyDown(alt, kAlt);
    EXPECT_TRUE(v->RotatingLayerAlternate());
    v->LayersKeyUp(alt, kNone);
    EXPECT_FALSE(v->RotatingLayerAlternate());
}

} // namespace layer_keys_test
} // namespace rs
