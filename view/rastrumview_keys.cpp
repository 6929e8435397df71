// The view's side of its keys (rsviewkeys.h) and the view's window handlers for them.
#include "controls.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsviewkeys.h"
#include "rsviewrulers.h"
#include "rsxlayers.h"

namespace rs {

namespace {

// The view's key handlers at the end pass each key to the keys part, which asks the view for its
// effects through this host. The host keeps only a reference, so the view must outlive it.
class TKeysHost final : public IRSViewKeysHost {
  public:
    explicit TKeysHost(TRastrumView& View) : V(View) {}

    // The tools come first and the event follows, whatever the tools did with the key.
    void KeysToTools(TVirtualKey Key, bool Down) override {
        V.ToolsVirtualKey(Key, 0, Down);
        if (V.OnVirtualKey)
            V.OnVirtualKey(&V, Key, 0, Down);
    }
    bool KeysCharToTools(uint32_t CharCode) override { return V.ToolsCharInput(CharCode); }
    // Naming the base class keeps the call away from the view's own KeyDown, which would hand the
    // key to the keys part again. Key is a reference, so a change made by the base control gets
    // back to the caller.
    void KeysControlDown(TVirtualKey& Key, const TShiftState& Shift) override {
        V.TRSView::KeyDown(Key, Shift);
    }
    void KeysControlUp(TVirtualKey& Key, const TShiftState& Shift) override { V.TRSView::KeyUp(Key, Shift); }
    void KeysControlPress(char& Key) override { V.TRSView::KeyPress(Key); }
    bool KeysControlWantsSpecial(TVirtualKey Key, const TShiftState& Shift) override {
        return V.TRSView::WantSpecialKey(Key, Shift);
    }
    void KeysLayersDown(TVirtualKey& Key, const TShiftState& Shift) override { V.LayersKeyDown(Key, Shift); }
    void KeysLayersUp(TVirtualKey& Key, const TShiftState& Shift) override { V.LayersKeyUp(Key, Shift); }
    // Starts as false, so a key counts as unhandled when no handler is set or the handler leaves
    // the flag alone.
    bool KeysSpecialEvent(TVirtualKey Key, const TShiftState& Shift) override {
        bool handled = false;
        if (V.OnSpecialKey)
            V.OnSpecialKey(&V, Key, Shift, handled);
        return handled;
    }
    bool KeysIsDown(TVirtualKey Key) override { return KeyIsDown(Key); }
    // The ruler parameters may be null; then the ruler takes no key.
    bool KeysRulerTakes(TVirtualKey Key, const TShiftState& Shift) override {
        return V.RulerParams() && V.RulerParams()->HandleSpecialKey(Key, Shift);
    }

    TRSShiftLock KeysShiftLock() override { return V.ShiftKeyLock(); }
    bool KeysMoveByKeyboard() override {
        return V.SelectionOptions().Contains(TRSSelectionOption::rssoAllowMoveByKeyboard);
    }
    bool KeysSelected() override { return V.Selected(); }
    // Both conditions must hold: with LayersCurrent at 0 the layers leave the arrows alone even if
    // the option is set.
    bool KeysLayersTakeArrows() override {
        return V.LayersCurrent() > 0 && V.LayerOptions().Contains(TRSLayerOption::loKeyboardShortcuts);
    }
    void KeysMoveSelection(int32_t dx, int32_t dy, bool Sizing) override { V.MoveSelection(dx, dy, Sizing); }
    // The two fixed flags mean selected layers only and no keeping of relative positions. All of
    // this is one step for the listeners: a single notice goes out, for the current layer, after
    // the change.
    void KeysMoveLayers(int32_t dx, int32_t dy, bool Sizing) override {
        V.LayersRepositionAll(dx, dy, true, Sizing, false);
        V.DoLayerNotify(V.LayersCurrent(), Sizing ? TRSLayerEvent::rslResized : TRSLayerEvent::rslMoved);
    }
    // Both axes go into one call. From a view position of 100, 40, a step of -16, 0 asks for 84,
    // 40; no limit is applied here.
    void KeysScrollBy(int32_t dx, int32_t dy) override { V.SetViewXY(V.ViewX() + dx, V.ViewY() + dy); }

  private:
    TRastrumView& V;
};

} // namespace

std::unique_ptr<IRSViewKeysHost> NewKeysHost(TRastrumView& View) {
    return std::make_unique<TKeysHost>(View);
}

// Key is passed on by reference, so the caller of this handler sees it if the key is changed on
// the way.
void TRastrumView::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    fParts->Keys->KeyDown(Key, Shift);
}

void TRastrumView::KeyPress(char& Key) {
    fParts->Keys->KeyPress(Key);
}

void TRastrumView::KeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    fParts->Keys->KeyUp(Key, Shift);
}

bool TRastrumView::WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) {
    return fParts->Keys->WantSpecialKey(Key, Shift);
}

// Lets code run the arrow key handling without a key message; the keys part decides what the key
// acts on.
void TRastrumView::MoveByArrowKey(TVirtualKey Key, const TShiftState& Shift) {
    fParts->Keys->MoveByArrowKey(Key, Shift);
}

} // namespace rs
