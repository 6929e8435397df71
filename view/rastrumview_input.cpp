// The view's side of its pointer input at the window (rsviewinput.h) and the view's window
// handlers for it.
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsutils_gui.h"
#include "rsviewinput.h"
#include "viewinput.h"

namespace rs {

namespace {

// Input goes round in a circle: the window handlers at the end hand it to the input part, which
// calls back here for the control's own handling, the mouse machine, the hints and the tools. The
// view, the mouse and the overlays are held by reference and must outlive the host.
class TInputHost final : public IRSViewInputHost {
  public:
    explicit TInputHost(TRastrumView& View, TRSViewMouse& Mouse, TRSViewOverlays& Overlays)
        : V(View), fMouse(Mouse), fOverlays(Overlays) {}

    void InputControlDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        // The base class is named on purpose. A plain V.MouseDown would be the view's own handler,
        // which hands the press to the input part again and could so end up here without end. The
        // same holds for the move, the release and the enter or leave below.
        V.TCustomViewControl::MouseDown(Button, Shift, X, Y);
    }
    void InputControlMove(TShiftState Shift, int32_t X, int32_t Y) override {
        V.TCustomViewControl::MouseMove(Shift, X, Y);
    }
    void InputControlUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        V.TCustomViewControl::MouseUp(Button, Shift, X, Y);
    }
    void InputControlEnterLeave(bool Entered) override { V.TRSView::MouseEnterLeave(Entered); }
    void InputMachineDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        fMouse.MouseDown(Button, Shift, X, Y);
    }
    void InputMachineMove(TShiftState Shift, int32_t X, int32_t Y) override { fMouse.MouseMove(Shift, X, Y); }
    void InputMachineUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override {
        fMouse.MouseUp(Button, Shift, X, Y);
    }
    void InputToolsLeave() override {
        fMouse.ForEachEnabledTool([](TRSUserInteraction& t) {
            t.MouseLeave();
            return false;
        });
    }
    void InputHideZoneCursor() override { fOverlays.HideZoneCursor(); }
    bool InputHintShown() override { return !V.InteractionHint().empty(); }
    void InputShowHoverHint(const std::string& Text, int32_t X, int32_t Y) override {
        // The interaction-hint operation of hover hints.
        constexpr int32_t kHoverHintOp = 801;
        // The hint is set first and the client repainted after it, so that the repaint already
        // finds the new text.
        V.SetInteractionHintEx(kHoverHintOp, Text, X, Y, "", false);
        V.InvalidateClient();
    }
    void InputClearHint() override {
        // An empty text stands for no hint, which is what InputHintShown tests.
        V.SetInteractionHint("", 0, 0, "", false);
        V.InvalidateClient();
    }
    // One listener is enough: either event or an enabled cursor tool makes pen input wanted.
    bool InputPenWanted() override { return V.OnPointer || V.OnPointerEx || V.IsAnyCursorToolEnabled(); }
    TShiftState InputShiftState() override { return GetShiftState(); }
    TPoint InputScreenToClient(const TPoint& Pos) override { return V.ScreenToClient(Pos); }
    // OnPointer is raised only for a changed update, OnPointerEx for unchanged ones too, with the
    // flags and the pen record added. When both are set, OnPointer runs first.
    void InputPenEvents(TRSPenUpdate& U, bool Changed, const TPenPointerInfo& Info) override {
        if (Changed && V.OnPointer)
            V.OnPointer(&V, U.Event, U.Button, U.Shift, U.Pos.X, U.Pos.Y, U.Pressure);
        if (V.OnPointerEx)
            V.OnPointerEx(&V, U.Event, U.Button, U.Shift, U.Pos.X, U.Pos.Y, U.Pressure, U.Flags, Info);
    }
    void InputPenToTool(const TRSPenUpdate& U) override {
        // Only the first enabled cursor tool in list order gets the update. With a disabled one,
        // then two enabled ones, the second in the list receives it and the third does not.
        for (const auto& t : V.UserInteractions())
            if (t->Enabled() && t->IsCursorTool()) {
                t->PointerEvent(U.Event, U.Button, U.Shift, U.Pos.X, U.Pos.Y, U.Pressure);
                break;
            }
    }

  private:
    TRastrumView& V;
    TRSViewMouse& fMouse;
    TRSViewOverlays& fOverlays;
};

} // namespace

// Callers see only the interface, as the class is local to this file. The caller owns the host.
std::unique_ptr<IRSViewInputHost> NewInputHost(TRastrumView& View, TRSViewMouse& Mouse,
                                               TRSViewOverlays& Overlays) {
    return std::make_unique<TInputHost>(View, Mouse, Overlays);
}

// The inherited handler is not called here; it runs when the input part calls InputControlDown.
// Calling it here as well could handle one press twice.
void TRastrumView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fParts->Input->MouseDown(Button, Shift, X, Y);
}

void TRastrumView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    fParts->Input->MouseMove(Shift, X, Y);
}

void TRastrumView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fParts->Input->MouseUp(Button, Shift, X, Y);
}

void TRastrumView::MouseEnterLeave(bool Entered) {
    fParts->Input->MouseEnterLeave(Entered);
}

void TRastrumView::PointerUpdateMessage(const TPenPointerInfo& Info) {
    fParts->Input->PointerUpdate(Info);
}

// A reference to the live state, which later pen messages may change; copy it to compare two
// moments.
const TRSPenState& TRastrumView::PenState() const {
    return fParts->Input->PenState();
}

} // namespace rs
