// The thumbnail view's keys: navigation, select all, rename and the letters.
#include "rsmkeys.h"

#include "rsmselection.h"
#include "rsmviewevents.h"

namespace rs {

namespace {

// The multi-selecting modes as they were before a step changed them.
class TSelectingModes {
  public:
    explicit TSelectingModes(TRSMSelection& Sel)
        : fSel(Sel), fMulti(Sel.MultiSelecting), fInclusive(Sel.Inclusive) {}
    // Runs when KeyDown leaves its navigation block, after Seek and Moved, so modes switched on
    // for one key step do not outlast it.
    ~TSelectingModes() {
        fSel.MultiSelecting = fMulti;
        fSel.Inclusive = fInclusive;
    }
    TSelectingModes(const TSelectingModes&) = delete;
    TSelectingModes& operator=(const TSelectingModes&) = delete;

  private:
    TRSMSelection& fSel;
    bool fMulti, fInclusive;
};

} // namespace

TRSSeek TRSMKeys::SeekOfKey(TVirtualKey Key) {
    switch (Key) {
    case vkPrior:
        return TRSSeek::iskPagUp;
    case vkNext:
        return TRSSeek::iskPagDown;
    case vkEnd:
        return TRSSeek::iskLast;
    case vkHome:
        return TRSSeek::iskFirst;
    case vkLeft:
        return TRSSeek::iskLeft;
    case vkUp:
        return TRSSeek::iskUp;
    case vkRight:
        return TRSSeek::iskRight;
    // vkDown lands here, and so does any unlisted key, which is why KeyDown asks IsNavigation
    // first.
    default:
        return TRSSeek::iskDown;
    }
}

void TRSMKeys::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    // The base view goes first and gets Key by reference, so the tests below work on whatever it
    // left there.
    fHost.BaseKeyDown(Key, Shift);
    TRSMUserStep user(fHost, static_cast<int32_t>(TRSAfterEvent::rsaeKeyDown));
    if (fHost.Playing())
        return;
    const TShortCut sc = ShortCut(Key, Shift);
    const bool shift = Shift.Contains(TShiftStateItem::ssShift);
    const bool ctrl = Shift.Contains(TShiftStateItem::ssCtrl);
    const bool alt = Shift.Contains(TShiftStateItem::ssAlt);
    // Shortcut gives 0 for an action without one, so a zero combination must not count as a match.
    if (!fHost.ReadOnly() && sc != 0 && sc == fHost.Shortcut(TRSKeyboardShortcut::rssRename)) {
        fHost.Rename();
        return;
    }
    const bool moves = Interact.Contains(TRSMKeyInteractItem::mkiMoveSelected);
    if (moves && IsNavigation(Key)) {
        TSelectingModes restore(fSel);
        if (fSel.EnableMultiSelect && (ctrl || shift)) {
            fSel.MultiSelecting = true;
            fSel.Inclusive = true;
        }
        // -1 means no run. With current image 5 and no anchor, Shift+Right seeks from 5 and stores
        // it, so the next Shift step still selects from 5; an arrow without Shift stores -1 and
        // ends the run.
        const int32_t rangeStart = !shift ? -1 : fSel.Anchor >= 0 ? fSel.Anchor : fSel.Current();
        fHost.Seek(SeekOfKey(Key), rangeStart);
        fSel.Anchor = rangeStart;
        fHost.Moved();
        return;
    }
    if (moves && sc != 0 && sc == fHost.Shortcut(TRSKeyboardShortcut::rssSelectAll)) {
        // A refused select-all still ends here, so the key does not go on to the letter search.
        if (fHost.AllowSelectAll())
            fHost.SelectAll();
        return;
    }
    if (!shift && !ctrl && !alt && Interact.Contains(TRSMKeyInteractItem::mkiLetterNavigation) &&
        ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))) {
        if (!fHost.SeekLetter(static_cast<char>(Key)))
            fHost.Beep();
        // Cleared after a failed search too, so the caller sees the letter as handled either way.
        Key = 0;
    }
}

void TRSMKeys::KeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    fHost.BaseKeyUp(Key, Shift);
    fHost.KeyReleased();
}

} // namespace rs
