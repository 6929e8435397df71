#pragma once
// Scrolling the thumbnail view (TRSMScrolling), a part of it: a scroll bar's message (a line,
// a page, the thumb, the ends) turned into the new scroll position, the bars shown, hidden
// or disabled after the scrolled area changed, the mouse wheel (a step along the grid's
// scrolling axis, or a zoom of the thumbnails) and the axes and steps the mouse part's drag
// scrolling may take.
//
// It asks its holder (IRSMScrollHost: the thumbnail view) for the scroll origin and limits,
// the grid's cell sizes and borders, the bars' settings and the wheel's; it tells it to
// scroll, to set the bars and the zoom, and that the view changed. The bars' positions are
// on a 0..65535 scale whatever the scrolled extent.
#include <cstdint>
#include <optional>

#include "graphics_types.h"
#include "rsmuseraction.h"
#include "rsview.h"
#include "viewcontrol.h"

namespace rs {

// How a tick of the drag scrolling may scroll: along which axis, by what step, and the room
// the horizontal scroll bar takes at the bottom of the client area.
struct TRSMDragScrollAxes {
    bool Vertical = false, Horizontal = false;
    int32_t StepY = 0, StepX = 0, BottomBar = 0;
};

class IRSMScrollHost : public IRSMUserActionHost {
  public:
    // The scroll origin, the client area's extent and the largest origin on each axis.
    virtual TPoint ScrollOrigin() = 0;
    virtual TPoint ClientExtent() = 0;
    virtual TPoint ScrollLimit() = 0;
    // A cell; a cell with its gaps; the grid's borders (X: left and right, Y: top).
    virtual TPoint CellSize() = 0;
    virtual TPoint OuterSize() = 0;
    virtual TPoint GridBorders() = 0;
    // The grid is one row, scrolled sideways; the grid's column count is set (it may be wider
    // than the client) rather than fitted to the client.
    virtual bool SingleRow() = 0;
    virtual bool ColumnsSet() = 0;
    // The scrolled area's extent; the thickness of a scroll bar.
    virtual TPoint ScrolledExtent() = 0;
    virtual int32_t BarThickness() = 0;
    virtual int32_t EntryCount() = 0;
    // The bars: their steps, which the view has, whether they stay when there is nothing
    // to scroll, whether the view scrolls by itself (an animation: no bars), which are shown.
    virtual const TRSScrollBarParams& BarParams(bool Vertical) = 0;
    virtual TScrollStyle BarsWanted() = 0;
    virtual bool BarsAlwaysVisible() = 0;
    virtual bool ScrollsItself() = 0;
    virtual bool BarShown(bool Vertical) = 0;
    virtual void ShowBar(bool Vertical, bool Show) = 0;
    virtual void SetBarState(bool Vertical, bool Enabled, double Position, double Page) = 0;
    // Scrolls one axis (the view clamps).
    virtual void ScrollTo(bool Vertical, int32_t Pos) = 0;
    // The view's change notice (0: scrolled, 1: zoomed).
    virtual void ViewChanged(int32_t Change) = 0;
    // The wheel: Ctrl held, the plain and the Ctrl wheel's settings, the thumbnails' zoom,
    // the notice of a zoom in or out before it happens (it may change the zoom), and the
    // zoom itself.
    virtual bool ControlDown() = 0;
    virtual const TRSMouseWheelParams& WheelParams(bool Alt) = 0;
    virtual double Zoom() = 0;
    virtual void Zooming(double& NewZoom, bool In) = 0;
    virtual void SetZoom(double Value) = 0;
};

class TRSMScrolling {
  public:
    explicit TRSMScrolling(IRSMScrollHost& Host) : fHost(Host) {}
    TRSMScrolling(const TRSMScrolling&) = delete;
    TRSMScrolling& operator=(const TRSMScrolling&) = delete;

    // The scroll position a bar's message asks for on its axis: a line (the bar's line step,
    // else a cell with its border back and a cell with its gap forward), a page (the page
    // step, else the client extent), the thumb (at the bar's end, the limit itself), the
    // ends. Nothing for a message that does not scroll (the end of a drag, a track while
    // tracking is off). Not clamped.
    std::optional<int32_t> Target(TScrollBarKind Kind, TScrollCode Code, int32_t Position);
    // A bar's message: scrolls to the target and tells the view.
    void Message(TScrollBarKind Kind, TScrollCode Code, int32_t Position);
    // Shows, hides or disables the bars for the scrolled area and places their thumbs;
    // whether a bar came or went (the client area changed).
    bool UpdateBars();
    // How a tick of the drag scrolling (an application dragging the entries) may scroll: along
    // an axis the scrolled area exceeds the client on (vertically only for a grid of rows,
    // sideways only for a set column count), by the bar's line step or else a cell less the
    // grid's border; the horizontal bar's room at the bottom while it is shown.
    TRSMDragScrollAxes DragAxes();
    // A wheel turn (Direction +1 or -1, already signed as the view wants): scrolls along the
    // grid or zooms, by the settings of the wheel (those of the Ctrl wheel while Ctrl is held
    // and it has an action).
    void Wheel(int32_t Direction);

  private:
    IRSMScrollHost& fHost;
};

} // namespace rs
