// Keyboard editing of layers in the image view: the configurable shortcuts (delete, arrange,
// select, clipboard, text styling, borders, line curve, angle inversion) and the selection
// cursors while modifier keys are held; the Alt key's alternate rotation value is the stack
// editor's.
#include <cstdint>
#include <string>

#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rsdrawhelpers.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsstackeditor.h"
#include "rsviewcontent.h"
#include "rsviewlayerediting.h"
#include "rsxlayers.h"

namespace rs {

namespace {

// Goes with each undo step that the undo helper below records, thus for font, alignment and border
// width changes alike.
constexpr int32_t kEditLayerTextOp = 125;
// The selection cursors: plain, adding, subtracting, and the polygon's plain and adding ones.
constexpr int32_t kDefaultCursor = 1785;
constexpr int32_t kAddCursor = 1791;
constexpr int32_t kSubtractCursor = 1792;
constexpr int32_t kPolygonCursor = 1793;
constexpr int32_t kPolygonAddCursor = 1794;

} // namespace

// Tries the commands in a fixed order, and the first that takes the key returns. If two commands
// share a shortcut, the earlier test wins. A command whose extra condition fails mostly lets the
// key run on to the later tests.
void TRSViewLayerEditing::LayersProcessKeyDown(TVirtualKey& Key, const TShiftState& Shift, bool AllowDelete,
                                               bool AllowArrange, bool AllowTextChanges) {
    using enum TRSKeyboardShortcut;
    using enum TRSLayerOption;
    // May be null, which ends the method at the test below; from there on cur is used without a
    // check.
    TRSLayer* cur = V.CurrentLayerOrNull();
    // The PDF viewer, while switched on, takes the keys itself (its Ctrl+C copies the selected
    // text, which the image copy must not replace).
    if (V.IsPdfViewerEnabled() || !V.LayerOptions().Contains(loKeyboardShortcuts) || !cur)
        return;
    const auto& settings = *GetGlobalSettings();
    TShiftState noShift = Shift;
    noShift.Exclude(TShiftStateItem::ssShift);
    const TShortCut s = ShortCut(Key, Shift);
    // The same key with Shift taken out. For Ctrl+Shift+L, s is Ctrl+Shift+L and s2 is Ctrl+L, so
    // a command stored as Ctrl+L can still be found while Shift selects its variant.
    const TShortCut s2 = ShortCut(Key, noShift);
    const bool shift = Shift.Contains(TShiftStateItem::ssShift);
    // Zero stands for a command with no shortcut and must not match, even if the pressed
    // combination also came out as 0.
    auto is = [&](TRSKeyboardShortcut K) {
        const TShortCut v = settings.KeyboardShortcuts(K);
        return v != 0 && v == s;
    };
    auto isEither = [&](TRSKeyboardShortcut K) {
        const TShortCut v = settings.KeyboardShortcuts(K);
        return v != 0 && (v == s || v == s2);
    };
    // Has to run before the layer is changed, or the undo step would hold the new state.
    auto undo = [&] {
        V.LayersSaveUndo(V.UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_EditLayerText),
                         TRSUndoSource::rsuLayer, kEditLayerTextOp);
    };
    auto edited = [&] {
        V.DoLayerNotify(fLayers.CurrentIndex(), TRSLayerEvent::rslEdited);
        V.Update();
    };
    const bool protect = V.LayerOptions().Contains(loProtectBackground);
    const bool hasFont = cur->SupportsFeature(TRSLayerFeatures::rslfFont);
    const bool textEditing = cur->SupportsFeature(TRSLayerFeatures::rslfTextEditing);
    const bool hasBorder = cur->SupportsFeature(TRSLayerFeatures::rslfBorder);
    // The parameter V hides the view inside this lambda and is the adjustment's number there. The
    // view is still reached through undo and edited, which captured it outside.
    auto textChange = [&](TRSTextAdjustment A, int32_t V) {
        undo();
        cur->SetTextProperties(A, V);
        edited();
    };

    if (is(rssDelete) && AllowDelete && !V.LayerOptions().Contains(loPreventLayerDelete)) {
        // Cleared before the tests below, so the key is used up even when the background is
        // protected or only one layer is left. Layer 0 is tested both as selected and as current,
        // since either may hold without the other.
        Key = 0;
        if (protect && (fLayers[0]->Selected() || fLayers.CurrentIndex() == 0))
            return;
        // The points tool took the key for the point it is busy with.
        if (V.LayersCount() > 1 && !V.ToolsBusyWithPoint())
            V.LayersRemoveEx(-2, V.UndoByUser(), true, V.LayerOptions().Contains(loSwapBackgroundProps),
                             true);
        return;
    }
    if (is(rssEditText) && textEditing) {
        V.LayersActivateTextEditor(fLayers.CurrentIndex());
        return;
    }
    // For a protected background the test fails as a whole, so the key goes on to the later
    // commands instead of being swallowed.
    if (is(rssProperties) && !(protect && fLayers.CurrentIndex() == 0)) {
        V.LayersShowPropertiesDialog(fLayers.CurrentIndex());
        return;
    }
    // KeyCommand runs only after its shortcut matched. If the layer answers false, nothing is
    // repainted and the key stays open for the commands below.
    if ((is(rssInvertAngle) && cur->KeyCommand(TRSLayerKeyCommand::InvertAngle)) ||
        (is(rssIncreaseCurve) && cur->KeyCommand(TRSLayerKeyCommand::IncreaseCurve)) ||
        (is(rssDecreaseCurve) && cur->KeyCommand(TRSLayerKeyCommand::DecreaseCurve))) {
        V.Update();
        return;
    }
    if (is(rssSelectAll)) {
        V.LayersSelectAll(true);
        return;
    }
    if (is(rssCopy) || is(rssCut) || is(rssPaste)) {
        // Copy is 0, cut 1 and paste 2. The clipboard work is a function plugged in from
        // elsewhere, so its presence is tested before the call.
        const int32_t cmd = is(rssCopy) ? 0 : is(rssCut) ? 1 : 2;
        if (!ViewContentKernels().ClipboardCommand)
            throw ERSException(SProcessingNotAvailable());
        ViewContentKernels().ClipboardCommand(V, cmd);
        return;
    }
    if (Shift.Contains(TShiftStateItem::ssCtrl) && Key == vkTab) {
        // A named variable is needed because LayersSelectEx takes the index by reference and may
        // write to it; the result is not used here. This key pair is fixed, not read from the
        // settings.
        int32_t idx = shift ? -9997 : -9998;
        V.LayersSelectEx(idx, false);
        return;
    }
    if (AllowTextChanges && hasFont) {
        struct TFontKey {
            TRSKeyboardShortcut Key;
            TRSTextAdjustment Action;
            int32_t Value;
        };
        // Value is read according to Action: a step of +1 or -1 for the font size, and 0, 1 or 2
        // for bold, italic or underline.
        static constexpr TFontKey fontKeys[] = {
            {rssFontSelect, TRSTextAdjustment::rstaPromptForFont, 0},
            {rssIncreaseFontSize, TRSTextAdjustment::rstaAdjustFontSize, 1},
            {rssDecreaseFontSize, TRSTextAdjustment::rstaAdjustFontSize, -1},
            {rssBold, TRSTextAdjustment::rstaToggleStyle, 0},
            {rssItalic, TRSTextAdjustment::rstaToggleStyle, 1},
            {rssUnderline, TRSTextAdjustment::rstaToggleStyle, 2},
            {rssClearFormatting, TRSTextAdjustment::rstaRemoveFormatting, 0},
        };
        for (const TFontKey& k : fontKeys)
            if (is(k.Key)) {
                textChange(k.Action, k.Value);
                return;
            }
    }
    if ((is(rssIncreaseBorder) || is(rssDecreaseBorder)) && hasBorder) {
        // A width of 0 with the decrease key gives -1, which is refused before any undo step is
        // recorded; 1 gives 0 and is accepted. The key ends here in both cases.
        const int32_t w = cur->BorderWidth() + (is(rssIncreaseBorder) ? 1 : -1);
        if (w >= 0) {
            undo();
            cur->SetBorderWidth(w);
            edited();
        }
        return;
    }
    if (AllowTextChanges && textEditing) {
        struct TAlignKey {
            TRSKeyboardShortcut Key;
            int32_t Value;
            bool ShiftLayout;
        };
        // Justified has no layout variant, so it needs an exact match. The other three accept an
        // added Shift, which sends the same number to rstaSetLayout: with left align on Ctrl+L,
        // Ctrl+Shift+L sets layout 0.
        static constexpr TAlignKey alignKeys[] = {
            {rssLeftAlign, 0, true},
            {rssCenterAlign, 2, true},
            {rssRightAlign, 1, true},
            {rssJustified, 3, false},
        };
        for (const TAlignKey& k : alignKeys)
            if (k.ShiftLayout ? isEither(k.Key) : is(k.Key)) {
                const bool layout = k.ShiftLayout && shift;
                textChange(layout ? TRSTextAdjustment::rstaSetLayout : TRSTextAdjustment::rstaSetAlignment,
                           k.Value);
                return;
            }
    }
    if (isEither(rssSendBackward) && AllowArrange) {
        // With a protected background, layer 1 may not move down either, because that would put it
        // below layer 0. So the current index must be at least 2, and layers 0 and 1 must both be
        // unselected.
        bool allowed = true;
        if (protect)
            allowed = V.LayersCount() >= 2 && !fLayers[0]->Selected() &&
                      !(V.LayersCount() > 1 && fLayers[1]->Selected()) && fLayers.CurrentIndex() > 1;
        if (allowed)
            V.LayersArrangeEx(-2, shift ? -9 : -8, V.UndoByUser(), true,
                              V.LayerOptions().Contains(loSwapBackgroundProps));
        return;
    }
    if (isEither(rssBringForward) && AllowArrange) {
        // Moving up cannot push another layer under the background, so only layer 0 itself is held
        // back here.
        if (!(protect && (fLayers[0]->Selected() || fLayers.CurrentIndex() == 0)))
            V.LayersArrangeEx(-2, shift ? -6 : -7, V.UndoByUser(), true,
                              V.LayerOptions().Contains(loSwapBackgroundProps));
        return;
    }
    if (is(rssBackColorSelect) && cur->SupportsFeature(TRSLayerFeatures::rslfFill)) {
        // The dialog starts from the present fill and edits this copy; the layer is changed only
        // if the dialog returns true.
        TColor c = cur->FillColor();
        if (ExecuteColorDialog(c)) {
            cur->SetFillColor(c);
            V.Update();
        }
    }
}

// The stack editor gets the key before the shortcuts do, because a delete sets Key to 0.
void TRSViewLayerEditing::LayersKeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    // The held key's cursor over the plain (or polygon) selection cursor, as a pointer move
    // with the key held would show it.
    if (fHost.SelectionModeSet()) {
        // Only the two plain selection cursors are replaced, so a cursor set for another purpose
        // stays. The polygon cursor has an adding form but no subtracting one.
        if (fHost.MouseAdding(Shift) && V.EnableShiftKey() &&
            (V.Cursor() == kDefaultCursor || V.Cursor() == kPolygonCursor))
            V.SetTempCursor(V.Cursor() == kDefaultCursor ? kAddCursor : kPolygonAddCursor, false);
        else if (fHost.MouseSubtracting(Shift) && V.Cursor() == kDefaultCursor)
            V.SetTempCursor(kSubtractCursor, false);
    }
    V.StackEditor().AltKey(Key, Shift);
    LayersProcessKeyDown(Key, Shift, true, true, true);
}

// Restores the cursor only if it is one that LayersKeyDown sets and its modifier no longer holds.
// Releasing some other key while the adding modifier is still down therefore changes nothing.
void TRSViewLayerEditing::LayersKeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    const int32_t c = V.CurrentCursor();
    if ((!fHost.MouseAdding(Shift) && (c == kAddCursor || c == kPolygonAddCursor)) ||
        (!fHost.MouseSubtracting(Shift) && c == kSubtractCursor))
        V.RestoreCursor();
    V.StackEditor().AltKey(Key, Shift);
}

} // namespace rs
