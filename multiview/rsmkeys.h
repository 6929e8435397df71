#pragma once
// The thumbnail view's keys (TRSMKeys), a part of it: the navigation keys (arrows, Page Up and
// Down, Home, End) move the current image, with Shift selecting the run from the anchor and
// Ctrl or Shift keeping the selection while multi-selecting; the select-all shortcut; the
// rename shortcut opening the in-place editor; a typed letter or digit jumping to the next
// file whose shown name starts with it (a beep when there is none).
//
// It works on the entry selection part directly (the anchor, the multi-selecting modes) and
// asks its holder (IRSMKeysHost: the thumbnail view) for the base view's handling, the
// shortcuts, and the moves themselves (the view's seek over its grid).
#include <cstdint>

#include "rsdeftypes.h"
#include "rsmselectoptions.h"
#include "rsmuseraction.h"
#include "uitypes.h"

namespace rs {

class TRSMSelection;

class IRSMKeysHost : public IRSMUserActionHost {
  public:
    // What the base view does with a key before the thumbnails' own handling.
    virtual void BaseKeyDown(TVirtualKey& Key, const TShiftState& Shift) = 0;
    virtual void BaseKeyUp(TVirtualKey& Key, const TShiftState& Shift) = 0;
    // A key was released (the view's after-event).
    virtual void KeyReleased() = 0;
    // Playback holds the keys; a read-only view renames nothing.
    virtual bool Playing() = 0;
    virtual bool ReadOnly() = 0;
    // The shortcut the global settings give for an action (0: none).
    virtual TShortCut Shortcut(TRSKeyboardShortcut Which) = 0;
    // Opens the in-place editor on the current image.
    virtual void Rename() = 0;
    // Moves the current image a step (RangeStart >= 0: selecting the run from there); false
    // when it did not move.
    virtual bool Seek(TRSSeek Step, int32_t RangeStart) = 0;
    // Makes current the next entry whose shown name starts with C; false for none.
    virtual bool SeekLetter(char C) = 0;
    // Whether the application lets the selection change to all; selecting all.
    virtual bool AllowSelectAll() = 0;
    virtual void SelectAll() = 0;
    // The view moved (its change notice).
    virtual void Moved() = 0;
    virtual void Beep() = 0;
};

class TRSMKeys {
  public:
    TRSMKeys(IRSMKeysHost& Host, TRSMSelection& Selection) : fHost(Host), fSel(Selection) {}
    TRSMKeys(const TRSMKeys&) = delete;
    TRSMKeys& operator=(const TRSMKeys&) = delete;

    // What the keys do (the view's KeyInteract).
    TRSMKeyInteract Interact{TRSMKeyInteractItem::mkiMoveSelected};

    // A key pressed; a letter handled is cleared (Key 0).
    void KeyDown(TVirtualKey& Key, const TShiftState& Shift);
    void KeyUp(TVirtualKey& Key, const TShiftState& Shift);
    // A navigation key (Page Up to the Down arrow), and the move it asks for.
    static bool IsNavigation(TVirtualKey Key) { return Key >= vkPrior && Key <= vkDown; }
    static TRSSeek SeekOfKey(TVirtualKey Key);

  private:
    IRSMKeysHost& fHost;
    TRSMSelection& fSel;
};

} // namespace rs
