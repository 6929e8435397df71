// The image view's keys (see rsviewkeys.h).
#include "rsviewkeys.h"

namespace rs {

namespace {

// Decides who receives a key and what an arrow key moves, asking the host at each step. Arrow
// movement starts in WantSpecialKey, not in KeyDown, and goes through MoveByArrowKey, which takes
// its distance from ArrowKeyStep. The range test relies on the arrow codes running consecutively
// from vkLeft to vkDown.
bool IsArrowKey(TVirtualKey Key) {
    return Key >= vkLeft && Key <= vkDown;
}

} // namespace

TPoint ArrowKeyStep(TVirtualKey Key, int32_t Size) {
    switch (Key) {
    case vkLeft:
        return {-Size, 0};
    case vkUp:
        return {0, -Size};
    case vkRight:
        return {Size, 0};
    case vkDown:
        return {0, Size};
    default:
        return {0, 0};
    }
}

void TRSViewKeys::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    fHost.KeysToTools(Key, true);
    fHost.KeysControlDown(Key, Shift);
    // The control gets Key by reference, and zero means it used the key up; the tools have already
    // heard of it by then.
    if (Key != 0)
        fHost.KeysLayersDown(Key, Shift);
}

void TRSViewKeys::KeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    fHost.KeysToTools(Key, false);
    fHost.KeysControlUp(Key, Shift);
    if (Key != 0)
        fHost.KeysLayersUp(Key, Shift);
}

void TRSViewKeys::KeyPress(char& Key) {
    // The cast keeps a character above 127 from being sign-extended. A taken character still
    // reaches the control's handler, but as zero.
    if (Key != '\0' && fHost.KeysCharToTools(static_cast<unsigned char>(Key)))
        Key = '\0';
    fHost.KeysControlPress(Key);
}

bool TRSViewKeys::WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) {
    bool wanted = fHost.KeysControlWantsSpecial(Key, Shift);
    if (fHost.KeysSpecialEvent(Key, Shift))
        return true;
    // Without the held-down test, a query made before the press would already move something.
    if (IsArrowKey(Key) && fHost.KeysIsDown(Key)) {
        wanted = true;
        // A guide picked on a ruler takes the arrows before the layers.
        if (!fHost.KeysRulerTakes(Key, Shift))
            MoveByArrowKey(Key, Shift);
    }
    return wanted;
}

void TRSViewKeys::MoveByArrowKey(TVirtualKey Key, const TShiftState& Shift) {
    if (!IsArrowKey(Key))
        return;
    const TRSShiftLock lock = fHost.KeysShiftLock();
    const bool fast =
        Shift.Contains(TShiftStateItem::ssShift) || lock.Contains(TRSShiftLockItem::rsssShift_FastMove);
    const bool sizing =
        Shift.Contains(TShiftStateItem::ssCtrl) || lock.Contains(TRSShiftLockItem::rsssCtrl_KeySizing);
    // Left with Shift gives (-10, 0); adding Ctrl keeps that step but makes it a size change.
    const TPoint d = ArrowKeyStep(Key, fast ? 10 : 1);
    const bool byKeyboard = fHost.KeysMoveByKeyboard();
    if (byKeyboard && fHost.KeysSelected())
        fHost.KeysMoveSelection(d.X, d.Y, sizing);
    else if (fHost.KeysLayersTakeArrows())
        fHost.KeysMoveLayers(d.X, d.Y, sizing);
    else if (byKeyboard)
        fHost.KeysScrollBy(d.X, d.Y);
}

} // namespace rs
