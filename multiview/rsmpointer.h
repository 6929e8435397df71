#pragma once
// The thumbnail view's mouse handlers (TRSMPointer), a part of it: the order of the steps a
// press, a move and a release take between the base view, the text columns' borders, an
// animation shown in place of the grid, the hover and the hints, and the mouse part's
// selecting (rsmmouse.h), each handler a user action (the press and the release raise their
// after-events); and a drag run again where the pointer rests (the view scrolled past an
// edge).
//
// It drives the mouse part directly and asks its holder (IRSMPointerHost: the thumbnail view)
// for the other steps.
#include <cstdint>

#include "graphics_types.h"
#include "rsmuseraction.h"
#include "uitypes.h"

namespace rs {

class TRSMMouse;

class IRSMPointerHost : public IRSMUserActionHost {
  public:
    // What the base view does with the mouse first.
    virtual void BaseMouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) = 0;
    virtual void BaseMouseMove(const TShiftState& Shift, int32_t X, int32_t Y) = 0;
    virtual void BaseMouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) = 0;
    // The text columns' borders: a press on one grabs it (true), a move resizes or lets go,
    // one is held, a release ends the resizing (true when one was held), a move over the
    // header row grabs the border under it, a click on the header row clicks its caption.
    virtual bool ColumnPress(int32_t X) = 0;
    virtual void ColumnMoved() = 0;
    virtual bool ColumnHeld() = 0;
    virtual bool ColumnRelease() = 0;
    virtual void ColumnTrack(int32_t X, int32_t Y) = 0;
    virtual void ColumnHeaderClick(int32_t X, int32_t Y) = 0;
    // After a move: the column cursor goes once no border is held.
    virtual void MoveDone() = 0;
    // A press begins: the in-place editor closes and the view takes the focus; the rubber
    // band of the last press is wiped.
    virtual void PressBegins() = 0;
    virtual void WipeBand() = 0;
    // An animation shown in place of the grid takes the mouse: its slider, its bar or its
    // images; each answers false when there is no animation.
    virtual bool AnimationPress(TMouseButton Button, int32_t X, int32_t Y) = 0;
    virtual bool AnimationDrag(bool ButtonDown, int32_t X) = 0;
    virtual bool AnimationRelease() = 0;
    // The pointer over the cells: the hover and the hint (Dragging: during a drag).
    virtual void Hovering(int32_t X, int32_t Y) = 0;
    virtual void PointerHint(int32_t X, int32_t Y, bool Dragging) = 0;
    // Playback holds the release.
    virtual bool Playing() = 0;
    // The mouse is captured by the view; the move handled again (the view's own handler).
    virtual bool Captured() = 0;
    virtual void MoveAgain(const TShiftState& Shift, int32_t X, int32_t Y) = 0;
};

class TRSMPointer {
  public:
    TRSMPointer(IRSMPointerHost& Host, TRSMMouse& Mouse) : fHost(Host), fMouse(Mouse) {}
    TRSMPointer(const TRSMPointer&) = delete;
    TRSMPointer& operator=(const TRSMPointer&) = delete;

    void Down(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    void Move(TShiftState Shift, int32_t X, int32_t Y);
    void Up(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // The drag runs again at the last point while the button is held and the mouse captured.
    void ContinueDrag();

  private:
    IRSMPointerHost& fHost;
    TRSMMouse& fMouse;
};

} // namespace rs
