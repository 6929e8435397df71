#pragma once
// The vector view's modes as interaction tools (inside vector/ only). Each bit of
// TRSMouseInteractVt has a tool kind (rsvect_tools.cpp holds the one table of them); the view
// makes the tool of each bit it holds through the tool registry and switches it on with its
// bit. MouseDown, MouseMove and MouseUp do what every mode shares (the undo point of a press,
// the drag's start, the end of a text edit, the fast drawing of a drag, the extended objects
// and the hint) and hand the rest to the tool of the one mode set.
#include "rsvect.h"
#include "rsxuserinteractions.h"

namespace rs {

// The tool of one vector mode: the view (its public members) and what else it asks of the view
// (H), the mouse action's record (Stroke) and the objects (Store).
class TRSVectModeTool : public TRSUserInteraction {
  public:
    TRSVectModeTool(TRastrumVect& View, IRSVectToolHost& Host, TRSMouseInteractVtItem Item)
        : TRSUserInteraction(&View), V(View), H(Host), Stroke(Host.Stroke()), Store(View.Objects()),
          fItem(Item) {}
    TRSMouseInteractVtItem Item() const { return fItem; }
    // The left press after the view's own part; X and Y may come back changed (kept inside the
    // layer, constrained), and the view takes them as the drag's end.
    virtual void Press(TMouseButton Button, TShiftState Shift, int32_t& X, int32_t& Y) {
        (void)Button, (void)Shift, (void)X, (void)Y;
    }
    // A move with the left button held: X and Y kept inside the layer under the press, Raw as
    // the pointer is.
    virtual void Drag(TShiftState Shift, int32_t X, int32_t Y, int32_t RawX, int32_t RawY) {
        (void)Shift, (void)X, (void)Y, (void)RawX, (void)RawY;
    }
    // A move without a button while an object is entered point by point: true when the mode
    // took it (the view then reports no object under the pointer and sets no cursor).
    virtual bool Track(TShiftState Shift, int32_t X, int32_t Y) {
        (void)Shift, (void)X, (void)Y;
        return false;
    }
    // Any other move without a button: the mode's cursor.
    virtual void Hover(TShiftState Shift, int32_t X, int32_t Y) { (void)Shift, (void)X, (void)Y; }
    // The press goes on with the object being entered (it takes no undo point of its own).
    virtual bool Continues() const { return false; }
    // The left release goes on entering an object (it is the mode's alone).
    virtual bool Entering() const { return false; }
    // A left release that is no unstamped click (Still: at the place of the press).
    virtual void Release(TShiftState Shift, int32_t X, int32_t Y, bool Still) {
        (void)Shift, (void)X, (void)Y, (void)Still;
    }
    // After every left release that entered nothing, once the view ended the drag.
    virtual void Released(int32_t X, int32_t Y) { (void)X, (void)Y; }
    // What the view's interactions are cancelled with: the object being entered is left
    // whole as it is.
    virtual void CancelEntry() {}
    // A measuring mode, whose value the measure hint shows, and that value (0: nothing); Type:
    // a length unless it says otherwise.
    virtual bool Measures() const { return false; }
    virtual double Measured(TRSVValType& Type) {
        (void)Type;
        return 0;
    }
    // A click without a move is the mode's own even with the unstamping modifier (selecting,
    // measuring the selection).
    virtual bool TakesStillClicks() const { return false; }
    // What the stack editor may do in this mode (move and resize objects, edit their points).
    virtual void EditModes(TRSStackEditModes& Modes) const { (void)Modes; }
    // Whether the mode draws over the image now (a rubber band, the points of the polyline
    // edited), and that drawing, on a canvas over the window, after the selection's grips.
    virtual bool HasGadgets() const { return false; }
    virtual void PaintGadgets(TRSCanvas& C) { (void)C; }

  protected:
    TRastrumVect& V;
    IRSVectToolHost& H;
    TRSVectStroke& Stroke;
    TRSVObjectStore& Store;
    // A point kept inside the layer under the press unless AllowOutOfBitmapPolylines.
    void ClampPolylinePoint(int32_t& X, int32_t& Y) const;
    // The rubber band's look (InsertingPen, no fill), and the box between the drag's start and
    // end drawn with it as a rectangle or an ellipse.
    void SetRubberLook(TRSCanvas& C) const;
    void DrawRubberBox(TRSCanvas& C, bool Ellipse) const;

  private:
    TRSMouseInteractVtItem fItem;
};

} // namespace rs
