// The image view's pointer input at the window (see rsviewinput.h).
#include "rsviewinput.h"

#include <algorithm>

#include "viewinput.h"

namespace rs {

// Passes the window's pointer messages on through the host and turns pen updates into pointer
// events. Presses, moves and releases reach the control's events before the mouse machine. The
// only state kept between calls is fPen, which PointerUpdate reads and writes, and
// fHoverHintShown, which HoverHint sets and a release or the pointer's leaving can clear.
void TRSViewInput::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fHost.InputControlDown(Button, Shift, X, Y);
    fHost.InputMachineDown(Button, Shift, X, Y);
}

void TRSViewInput::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    fHost.InputControlMove(Shift, X, Y);
    fHost.InputMachineMove(Shift, X, Y);
}

void TRSViewInput::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fHost.InputControlUp(Button, Shift, X, Y);
    // This clears whichever hint shows, so the hover flag falls with it; left set, a later empty
    // HoverHint would clear a hint it had not shown.
    if (fHost.InputHintShown()) {
        fHost.InputClearHint();
        fHoverHintShown = false;
    }
    fHost.InputMachineUp(Button, Shift, X, Y);
}

void TRSViewInput::MouseEnterLeave(bool Entered) {
    fHost.InputControlEnterLeave(Entered);
    if (Entered)
        return;
    fHost.InputToolsLeave();
    fHost.InputHideZoneCursor();
    // A layer's hover hint does not stay behind when the pointer leaves the window.
    HoverHint("", 0, 0);
}

// Empty text clears the hint only if the flag says a hover hint was shown, so an interaction hint
// put up by other means stays.
void TRSViewInput::HoverHint(const std::string& Text, int32_t X, int32_t Y) {
    if (!Text.empty()) {
        fHost.InputShowHoverHint(Text, X, Y);
        fHoverHintShown = true;
    } else if (fHoverHintShown) {
        fHoverHintShown = false;
        fHost.InputClearHint();
    }
}

void TRSViewInput::PointerUpdate(const TPenPointerInfo& Info) {
    if (!fHost.InputPenWanted())
        return;
    const uint32_t f = Info.PointerFlags;
    TRSPenUpdate u;
    if (f & kPointerFlagFirstButton)
        u.Button = TMouseButton::mbLeft;
    // With both buttons held the second one wins; with neither, Button keeps its default mbMiddle.
    if (f & kPointerFlagSecondButton)
        u.Button = TMouseButton::mbRight;
    static constexpr struct {
        uint32_t Bit;
        TRSPointerFlag Flag;
    } kFlags[] = {
        {kPointerFlagNew, TRSPointerFlag::ptrNew},
        {kPointerFlagInRange, TRSPointerFlag::ptrInRange},
        {kPointerFlagInContact, TRSPointerFlag::ptrContact},
        {kPointerFlagFirstButton, TRSPointerFlag::ptrPrimaryAction},
        {kPointerFlagSecondButton, TRSPointerFlag::ptrSecondaryAction},
        {kPointerFlagThirdButton, TRSPointerFlag::ptrThirdButton},
        {kPointerFlagFourthButton, TRSPointerFlag::ptrFourthButton},
        {kPointerFlagFifthButton, TRSPointerFlag::ptrFifthButton},
        {kPointerFlagPrimary, TRSPointerFlag::ptrPrimaryPointer},
        {kPointerFlagConfidence, TRSPointerFlag::ptrConfident},
        {kPointerFlagCanceled, TRSPointerFlag::ptrCanceled},
    };
    for (const auto& k : kFlags)
        if (f & k.Bit)
            u.Flags.Include(k.Flag);

    if (f & kPointerFlagInContact) {
        u.Event = fPen.PointerDown ? TRSPointerEventType::rspeMove : TRSPointerEventType::rspeDown;
        fPen.PointerDown = true;
    } else {
        // Losing contact gives one up even while still in range; the next in-range update without
        // contact is then a hover.
        u.Event = fPen.PointerDown            ? TRSPointerEventType::rspeUp
                  : (f & kPointerFlagInRange) ? TRSPointerEventType::rspeHover
                                              : TRSPointerEventType::rspeOther;
        fPen.PointerDown = false;
    }
    u.Shift = fHost.InputShiftState();
    // Keys reported with the pen update are added to those the host sees held; none is removed.
    for (TShiftStateItem k : {TShiftStateItem::ssShift, TShiftStateItem::ssCtrl, TShiftStateItem::ssAlt})
        if (Info.Shift.Contains(k))
            u.Shift.Include(k);
    u.Pos = fHost.InputScreenToClient(Info.ScreenPos);
    // Clamped while still unsigned, so a huge value cannot turn negative in the cast.
    u.Pressure = static_cast<int32_t>(std::min<uint32_t>(Info.Pressure, kPenPressureMax));

    bool changed = true;
    if (u.Event == TRSPointerEventType::rspeMove || u.Event == TRSPointerEventType::rspeHover) {
        // Integer division compares steps of ten: at the same point 500 to 509 is no change, 509
        // to 510 is one.
        changed =
            !(u.Pos == fPen.LastPenPos && fPen.LastPenPres / 10 == static_cast<uint32_t>(u.Pressure) / 10);
        fPen.LastPenPos = u.Pos;
        fPen.LastPenPres = static_cast<uint32_t>(u.Pressure);
    } else {
        fPen.LastPenPres = kNoPenPressure;
    }
    // The update goes by reference and handlers may alter it, so the test below sees their Event,
    // while changed keeps its earlier value.
    fHost.InputPenEvents(u, changed, Info);
    if (changed && u.Event < TRSPointerEventType::rspeHover)
        fHost.InputPenToTool(u);
}

} // namespace rs
