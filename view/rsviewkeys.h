#pragma once
// The image view's keys (TRSViewKeys behind IRSViewKeysHost): the order in which a key down,
// a key up and a typed character pass the interaction tools, the window control's own
// events and the layers, which navigation keys the view takes for itself, and what an arrow
// key moves: the selection, the selected layers or the view's origin (Shift or the fast-move
// lock: 10 pixels a step; Ctrl or the sizing lock: size instead of move). The view owns it
// and keeps its window handlers as one-line forwards (rastrumview_keys.cpp).
//
// The part holds no state: it decides and asks its host, which knows the view.
#include <cstdint>

#include "graphics_types.h"
#include "rsinteracttypes.h"
#include "uitypes.h"

namespace rs {

// What the keys ask of the view that holds them.
class IRSViewKeysHost {
  public:
    virtual ~IRSViewKeysHost() = default;

    // ---- the key on its way ----
    // The interaction tools and the application's virtual-key event hear of a key going down
    // or up.
    virtual void KeysToTools(TVirtualKey Key, bool Down) = 0;
    // A typed character offered to the tools; true when one took it.
    virtual bool KeysCharToTools(uint32_t CharCode) = 0;
    // The window control's own handling (its key events); it may clear Key.
    virtual void KeysControlDown(TVirtualKey& Key, const TShiftState& Shift) = 0;
    virtual void KeysControlUp(TVirtualKey& Key, const TShiftState& Shift) = 0;
    virtual void KeysControlPress(char& Key) = 0;
    virtual bool KeysControlWantsSpecial(TVirtualKey Key, const TShiftState& Shift) = 0;
    // The layer keys (delete, arrange, the text editor, the rotation rule).
    virtual void KeysLayersDown(TVirtualKey& Key, const TShiftState& Shift) = 0;
    virtual void KeysLayersUp(TVirtualKey& Key, const TShiftState& Shift) = 0;
    // The application's special-key event; true when it handled the key.
    virtual bool KeysSpecialEvent(TVirtualKey Key, const TShiftState& Shift) = 0;
    // The key is held down now (a navigation key is asked about before it goes down too).
    virtual bool KeysIsDown(TVirtualKey Key) = 0;
    // A guide picked on a ruler takes the key first; true when it did.
    virtual bool KeysRulerTakes(TVirtualKey Key, const TShiftState& Shift) = 0;

    // ---- what an arrow moves ----
    virtual TRSShiftLock KeysShiftLock() = 0;
    // The selection options allow moving by the keyboard.
    virtual bool KeysMoveByKeyboard() = 0;
    virtual bool KeysSelected() = 0;
    // A layer above the background is current and the layer shortcuts are on.
    virtual bool KeysLayersTakeArrows() = 0;
    virtual void KeysMoveSelection(int32_t dx, int32_t dy, bool Sizing) = 0;
    virtual void KeysMoveLayers(int32_t dx, int32_t dy, bool Sizing) = 0;
    virtual void KeysScrollBy(int32_t dx, int32_t dy) = 0;
};

class TRSViewKeys {
  public:
    explicit TRSViewKeys(IRSViewKeysHost& Host) : fHost(Host) {}
    TRSViewKeys(const TRSViewKeys&) = delete;
    TRSViewKeys& operator=(const TRSViewKeys&) = delete;

    // Tools and the virtual-key event, then the control's events, then (a key not cleared)
    // the layers.
    void KeyDown(TVirtualKey& Key, const TShiftState& Shift);
    void KeyUp(TVirtualKey& Key, const TShiftState& Shift);
    // A character a tool takes (the PDF viewer's focused form field) goes no further.
    void KeyPress(char& Key);
    // The special-key event first (handled: wanted); an arrow held down is wanted and moves
    // what MoveByArrowKey moves, unless a picked ruler guide takes it.
    bool WantSpecialKey(TVirtualKey Key, const TShiftState& Shift);
    // An arrow moves the selection (when selected and moving by keyboard is allowed), else the
    // selected layers (a layer current and the shortcuts on), else the view (moving by
    // keyboard allowed); any other key does nothing.
    void MoveByArrowKey(TVirtualKey Key, const TShiftState& Shift);

  private:
    IRSViewKeysHost& fHost;
};

// The step of an arrow key (vkLeft .. vkDown) of Size pixels as (dx, dy); (0, 0) for any other
// key.
TPoint ArrowKeyStep(TVirtualKey Key, int32_t Size);

} // namespace rs
