#pragma once
// The mouse over the cells (TRSMMouse), a part of the thumbnail view: the press of a button
// and the drag that follows it (TRSMPress), what they select through the entry selection
// (the image pressed, with Shift the range from the anchor, the images a drag passes, the
// rubber band), scrolling by dragging or while the pointer is past an edge, the click decided
// at the release, the right button taken as the left one, and the double click.
//
// It asks its holder (IRSMMouseHost: the thumbnail view) for the scroll origin and extents,
// the image at a point and whether a cell meets the rubber band, the check boxes and buttons
// of the cells, and whether a selection may change; it tells it to scroll, repaint and
// notify. What the view does with the mouse besides selecting (an animation in place of the
// grid, the text columns' borders, hover and hints, the in-place editor) stays the view's.
#include <cstdint>

#include "graphics_types.h"
#include "rsmscrolling.h"
#include "rsmselection.h"
#include "uitypes.h"

namespace rs {

// The press of a mouse button and the drag that follows it, as the mouse keeps it between
// the view's mouse events; client coordinates.
struct TRSMPress {
    // Where the button went down, and the view's scroll origin then.
    int32_t HSX1 = 0, HSY1 = 0, HSVX1 = 0, HSVY1 = 0;
    // The image the press hit (-1: none), the one to select at the release, the last image
    // the drag passed and the last cell the rubber band reached.
    int32_t HSIdx = -1, SelectIdxOnMouseUp = -1, LHSIdx = -1, LastRegionIdx = -1;
    // The pressed image was selected; the drag selected several; the button is down; the
    // press is the second of a double click.
    bool HSIdxSelected = false, HaveMultiselected = false, MDown = false, DoubleClicking = false;
    // The rubber band is shown, and where.
    bool DrawMouseSelection = false;
    TRect DrawMouseSelectionRect{};
    int32_t LastMouseMoveX = 0, LastMouseMoveY = 0;
    // The keys held at the mouse event being handled.
    TShiftState EventShift;
};

// What the mouse asks of the view that holds it. Points are client coordinates unless said.
class IRSMMouseHost {
  public:
    virtual ~IRSMMouseHost() = default;
    // The scroll origin, its change, the client area and the scrolled area.
    virtual TPoint ScrollOrigin() = 0;
    virtual void ScrollTo(int32_t X, int32_t Y) = 0;
    virtual TPoint ClientExtent() = 0;
    virtual TPoint ScrolledExtent() = 0;
    virtual int32_t EntryCount() = 0;
    // The image at a point (ViewRelative: client coordinates, else document ones), -1 for
    // none; the notifying form lets the application change the answer.
    virtual int32_t ImageAt(int32_t X, int32_t Y, bool ViewRelative, bool CheckBounds) = 0;
    virtual int32_t ImageAtNotify(int32_t X, int32_t Y, bool CheckBounds) = 0;
    // The size of a cell, and where entry idx's cell lies (document coordinates; false when
    // the filter hides it).
    virtual TPoint CellSize() = 0;
    virtual bool CellPlace(int32_t idx, TPoint& Pos) = 0;
    // Whether the selection may change to idx (the application may refuse).
    virtual bool AllowSelect(int32_t idx) = 0;
    // A check box or thumbnail button under the point; clicking it (true when there was one).
    virtual bool ControlAt(int32_t X, int32_t Y) = 0;
    virtual bool ClickControl(int32_t X, int32_t Y) = 0;
    virtual bool ReadOnly() = 0;
    // The view scrolled by the mouse.
    virtual void Scrolled() = 0;
    // The drag should run again soon at the same point (the view scrolled past an edge).
    virtual void ContinueLater() = 0;
    virtual void RepaintClient() = 0;
    virtual void RepaintRect(const TRect& Rect) = 0;
    // The selection changed by a click (current image, then the notice), or by the rubber
    // band.
    virtual void ClickSelected() = 0;
    virtual void BandSelected() = 0;
    // A second click on the only current image idx: its renaming after a pause, unless a
    // double click cancels it.
    virtual void ArmRename(int32_t idx, int32_t X, int32_t Y) = 0;
    virtual void DisarmRename() = 0;
    // The drag scrolling's timer armed at IntervalMs, or stopped (0).
    virtual void SetDragScrollTimer(int32_t IntervalMs) = 0;
    // How a tick may scroll now (rsmscrolling.h).
    virtual TRSMDragScrollAxes DragScrollAxes() = 0;
};

class TRSMMouse {
  public:
    TRSMMouse(IRSMMouseHost& Host, TRSMSelection& Selection) : fHost(Host), fSel(Selection) {}
    TRSMMouse(const TRSMMouse&) = delete;
    TRSMMouse& operator=(const TRSMMouse&) = delete;

    // ---- settings (the view's properties of the same names) ----
    TRSMMouseInteract MouseInteract{TRSMMouseInteractItem::mmiSelect};
    // A press selects only inside an image's bounds, not anywhere in its cell.
    bool CheckThumbBoundsOnSelect = false;

    // ---- state ----
    TRSMPress Press;
    // The only current image when the press began without Ctrl or Shift (-1 otherwise): a
    // release on it again arms the renaming.
    int32_t PrevSelected = -1;
    // The button is down and the left button held: the moves drag.
    bool Dragging(const TShiftState& Shift) const {
        return Press.MDown && Shift.Contains(TShiftStateItem::ssLeft);
    }

    // ---- the press ----
    // The keys of a press; false for the second press of a double click (ignored).
    bool Begin(const TShiftState& Shift);
    // Records where the press is and what it hit (Button may become the left one: see
    // RightClickAsLeft).
    void Record(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y);
    // What a left press selects: nothing with rsmoSelectOnMouseUp or without mmiSelect, on a
    // check box or button (clicked), or when the application refuses; with Shift the range
    // from the anchor; an unselected image alone (or added with Ctrl); a selected image
    // stays (with Ctrl and rsmoOptimizeForDragging it is taken off).
    void SelectOnPress(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y);
    // A right button on an unselected image with rsmoSelectOnRightClick counts as a plain left
    // button: Button and Shift are changed then.
    void RightClickAsLeft(TMouseButton& Button, TShiftState& Shift, int32_t X, int32_t Y);

    // ---- the drag ----
    // The keys and the point of a move (kept for a drag that runs again without moving).
    void Moved(const TShiftState& Shift, int32_t X, int32_t Y);
    // A move with the button down: the images passed (from the pressed one) or the rubber
    // band select, the view scrolls past an edge or follows the pointer (mmiScroll), and the
    // rubber band is shown.
    void Drag(const TShiftState& Shift, int32_t X, int32_t Y);

    // ---- the release ----
    // The keys of a release; a double click ends.
    void End(const TShiftState& Shift);
    // The rubber band goes and the press ends; false when no button was down.
    bool Release();
    // The click decided at the release: with rsmoSelectOnMouseUp the image there; otherwise
    // a plain click on one image of a selection leaves that image alone, unless the press
    // kept the selection for a drag (then the pressed image alone). mmiScroll puts the view
    // where the drag left it; a second click on the only current image arms the renaming.
    // False when the release ends here: not a left click (after RightClickAsLeft), or a
    // check box or button clicked with rsmoSelectOnMouseUp.
    bool Click(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // A double click: the next press is its second half; no renaming.
    void DoubleClick();

    // ---- an application's drag of the entries ----
    // Marks a drag of the entries the application runs: the mouse selects nothing, and while
    // the pointer rests within 30 pixels of an edge the view scrolls by itself (a line every
    // 250 ms, the interval shortened to three quarters after every fifth scrolling tick until
    // 50 ticks have scrolled; a tick that does not scroll starts the slow pace again).
    void BeginEntriesDrag();
    void EndEntriesDrag();
    bool EntriesDragged() const { return fEntriesDrag; }
    // One tick with the pointer at the client point P (nothing outside the client area).
    void DragScrollTick(const TPoint& P);
    int32_t DragScrollInterval() const { return fDragInterval; }

    // ---- selecting at a point ----
    // The image at the client point (with Shift the run or block from the current image), or
    // with rsmoRegion every image the rubber band from the press point meets.
    void SelectAt(int32_t X, int32_t Y, const TShiftState& Shift);

  private:
    // Whether a press on a selected image keeps the selection for a drag.
    bool KeepsForDrag() const {
        return Press.HSIdxSelected && fSel.Options.Contains(TRSMultiSelectionOption::rsmoOptimizeForDragging);
    }
    void ScrollPastEdge(int32_t X, int32_t Y);
    void ShowBand(int32_t X, int32_t Y);
    IRSMMouseHost& fHost;
    TRSMSelection& fSel;
    bool fEntriesDrag = false;
    int32_t fDragInterval = 250, fDragTicks = 0;
};

} // namespace rs
