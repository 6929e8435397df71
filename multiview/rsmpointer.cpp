// The thumbnail view's mouse handlers: the order of their steps.
#include "rsmpointer.h"

#include "rsmmouse.h"
#include "rsmviewevents.h"

namespace rs {

namespace {

// Calls the host's MoveDone when the move's handling ends, however it ends.
class TMoveDone {
  public:
    explicit TMoveDone(IRSMPointerHost& Host) : fHost(Host) {}
    ~TMoveDone() { fHost.MoveDone(); }
    TMoveDone(const TMoveDone&) = delete;
    TMoveDone& operator=(const TMoveDone&) = delete;

  private:
    IRSMPointerHost& fHost;
};

} // namespace

void TRSMPointer::Down(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fHost.BaseMouseDown(Button, Shift, X, Y);
    TRSMUserStep user(fHost, static_cast<int32_t>(TRSAfterEvent::rsaeMouseDown));
    if (!fMouse.Begin(Shift))
        return;
    // A press on a column border starts resizing that column.
    if (fHost.ColumnPress(X))
        return;
    if (fMouse.Press.DrawMouseSelection)
        fHost.WipeBand();
    fHost.PressBegins();
    fMouse.Record(Button, Shift, X, Y);
    // An animation takes the press instead of the grid.
    if (fHost.AnimationPress(Button, X, Y))
        return;
    fMouse.SelectOnPress(Button, Shift, X, Y);
}

void TRSMPointer::Move(TShiftState Shift, int32_t X, int32_t Y) {
    fHost.BaseMouseMove(Shift, X, Y);
    TRSMUserStep user(fHost);
    fMouse.Moved(Shift, X, Y);
    fHost.ColumnMoved();
    TMoveDone done(fHost);
    // An application's drag of the entries holds the selection still.
    if (fMouse.EntriesDragged())
        return;
    if (fHost.AnimationDrag(fMouse.Press.MDown, X))
        return;
    if (!fMouse.Dragging(Shift) || fHost.ColumnHeld()) {
        fHost.Hovering(X, Y);
        fHost.ColumnTrack(X, Y);
        fHost.PointerHint(X, Y, false);
        return;
    }
    fHost.PointerHint(X, Y, true);
    fMouse.Drag(Shift, X, Y);
}

void TRSMPointer::Up(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fHost.BaseMouseUp(Button, Shift, X, Y);
    TRSMUserStep user(fHost, static_cast<int32_t>(TRSAfterEvent::rsaeMouseUp));
    fMouse.End(Shift);
    // The column stays grabbed until a move finds no border under the pointer.
    if (fHost.ColumnRelease())
        return;
    if (!fMouse.Release() || fHost.Playing() || fMouse.EntriesDragged())
        return;
    if (fHost.AnimationRelease())
        return;
    if (!fMouse.Click(Button, Shift, X, Y))
        return;
    fHost.ColumnHeaderClick(X, Y);
}

void TRSMPointer::ContinueDrag() {
    const TRSMPress& press = fMouse.Press;
    if (!press.MDown || !fHost.Captured())
        return;
    // The pointer rests where the last move left it.
    TShiftState s = press.EventShift;
    s.Include(TShiftStateItem::ssLeft);
    fHost.MoveAgain(s, press.LastMouseMoveX, press.LastMouseMoveY);
}

} // namespace rs
