#pragma once
// The image view's pointer input at the window (TRSViewInput behind IRSViewInputHost): a
// press, move or release passes the window control's own events first, then the mouse
// machine (rsviewmouse.h), a release taking a tool's interaction hint away; the pointer
// leaving the window is told to the tools, wipes the zone cursor and takes a layer's hover
// hint away; and a pen's updates become the view's pointer events (down, move, up, hover)
// with their flags, pressure and buttons, passed to the application and to the first enabled
// cursor tool. The view owns it and keeps its window handlers as one-line forwards
// (rastrumview_input.cpp).
//
// The part keeps the pen's state between updates and whether a hover hint shows; everything
// else it asks its host.
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "rsinteractevents.h"
#include "rspenevent.h"
#include "uitypes.h"

namespace rs {

struct TPenPointerInfo;

// One pen update as the view passes it on; the application's handler may change the event,
// the button and the keys for the tool that follows.
struct TRSPenUpdate {
    TRSPointerEventType Event = TRSPointerEventType::rspeOther;
    TMouseButton Button = TMouseButton::mbMiddle;
    TShiftState Shift;
    TPoint Pos{0, 0};
    int32_t Pressure = 0;
    TRSPointerFlags Flags;
};

// What the pointer input asks of the view that holds it.
class IRSViewInputHost {
  public:
    virtual ~IRSViewInputHost() = default;
    // The window control's own events (OnMouseDown, OnMouseMove, OnMouseUp, OnMouseEnter,
    // OnMouseLeave).
    virtual void InputControlDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual void InputControlMove(TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual void InputControlUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual void InputControlEnterLeave(bool Entered) = 0;
    // The mouse machine.
    virtual void InputMachineDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual void InputMachineMove(TShiftState Shift, int32_t X, int32_t Y) = 0;
    virtual void InputMachineUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) = 0;
    // The pointer left the window: the enabled tools hear of it, the zone cursor is wiped.
    virtual void InputToolsLeave() = 0;
    virtual void InputHideZoneCursor() = 0;
    // The interaction hint: whether one shows, shown at a client point with the hover hint's
    // operation, taken away; each repaints the client.
    virtual bool InputHintShown() = 0;
    virtual void InputShowHoverHint(const std::string& Text, int32_t X, int32_t Y) = 0;
    virtual void InputClearHint() = 0;
    // ---- the pen ----
    // Anyone listens: a pointer event handler or an enabled cursor tool.
    virtual bool InputPenWanted() = 0;
    // The keys held now, and a screen point in client coordinates.
    virtual TShiftState InputShiftState() = 0;
    virtual TPoint InputScreenToClient(const TPoint& Pos) = 0;
    // The application's handlers: the plain one only when the update changed something.
    virtual void InputPenEvents(TRSPenUpdate& Update, bool Changed, const TPenPointerInfo& Info) = 0;
    // The first enabled cursor tool.
    virtual void InputPenToTool(const TRSPenUpdate& Update) = 0;
};

class TRSViewInput {
  public:
    explicit TRSViewInput(IRSViewInputHost& Host) : fHost(Host) {}
    TRSViewInput(const TRSViewInput&) = delete;
    TRSViewInput& operator=(const TRSViewInput&) = delete;

    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void MouseEnterLeave(bool Entered);
    // A layer's hint under the hovering pointer (an empty text takes a shown one away).
    void HoverHint(const std::string& Text, int32_t X, int32_t Y);
    bool HoverHintShown() const { return fHoverHintShown; }
    // A pen update: the pointer event it makes (a contact after none is a down, after one a
    // move; the end of a contact an up; in range a hover), passed on. A move or hover at the
    // same place whose pressure stays in the same tenth is no change: only the extended
    // handler hears of it. Nothing happens while nobody listens.
    void PointerUpdate(const TPenPointerInfo& Info);
    const TRSPenState& PenState() const { return fPen; }

  private:
    IRSViewInputHost& fHost;
    TRSPenState fPen;
    bool fHoverHintShown = false;
};

} // namespace rs
