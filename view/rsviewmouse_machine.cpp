// The mouse part's machine: press, move, release, double click and the auto-scroll timer.
#include <algorithm>
#include <cmath>

#include "rsmath.h"
#include "rsselectionmodel.h"
#include "rssettings.h"
#include "rsstackeditor.h"
#include "rsvectorizedselection.h"
#include "rsview.h"
#include "rsviewmouse.h"
#include "rsviewport.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"
#include "rsxuserinteractions.h"

namespace rs {

namespace {

// The selection base is the client area while the machine runs an event (put back after).
class TClientBase {
  public:
    // The initialiser list stores the present base before the body changes it, so nested instances
    // unwind in reverse order, and the outermost one brings back what the caller had set.
    explicit TClientBase(TRSViewSelection& Sel) : fSel(Sel), fOld(Sel.SelectionBase) {
        fSel.SelectionBase = TRSSelectionBase::rssbClientArea;
    }
    // Runs on early returns and on exceptions too, which is why the event handlers need no
    // restoring code at their exits.
    ~TClientBase() { fSel.SelectionBase = fOld; }
    // A copy would restore the base a second time, at the end of its own life.
    TClientBase(const TClientBase&) = delete;
    TClientBase& operator=(const TClientBase&) = delete;

  private:
    // Held by reference, so the selection has to outlive the guard.
    TRSViewSelection& fSel;
    TRSSelectionBase fOld;
};

using enum TRSMouseInteractItems;
using enum TRSMouseInteractLayerItems;
using enum TShiftStateItem;

// Used in two ways: subtracting it from the active layer modes tests that nothing but transforms
// is on, and intersecting with it tests that at least one transform is on.
const TRSMouseInteractLayers kLayerTransform{mlMoveLayers, mlResizeLayers, mlRotateLayers};

// The end of a line from (x0, y0) to (x, y) put on the nearest horizontal, vertical or
// 45-degree direction.
TPoint ConstrainedLineEnd(int32_t x0, int32_t y0, int32_t x, int32_t y) {
    // The direction is judged by the ratio of the two distances. From (0, 0), the pointer at (10,
    // 4) gives 10 > 8 and so (10, 0), while (10, 6) passes neither test and becomes the diagonal
    // (10, 10). A ratio of exactly 2 also counts as diagonal.
    const int32_t dx = x - x0, dy = y - y0;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    if (ax > 2 * ay)
        return TPoint{x, y0};
    if (ay > 2 * ax)
        return TPoint{x0, y};
    // The longer distance sets the length of the diagonal, and the signs keep the quadrant: (10,
    // -6) gives (10, -10). With no movement d is 0 and the start point comes back.
    const int32_t d = std::max(ax, ay);
    return TPoint{x0 + (dx < 0 ? -d : d), y0 + (dy < 0 ? -d : d)};
}

} // namespace

// ---------------------------------------------------------------------------------------
// Helpers

bool TRSViewMouse::MouseAdding(const TShiftState& Shift) const {
    // A lock in ShiftKeyLock works like a held key. Callers also require EnableShiftKey before
    // they treat this as adding.
    return Shift.Contains(ssShift) || ShiftKeyLock.Contains(TRSShiftLockItem::rsssShift_AddToSel);
}

// Unlike adding, this does not depend on EnableShiftKey. Where both keys are down, callers test
// adding first, so adding wins as long as EnableShiftKey is set.
bool TRSViewMouse::MouseSubtracting(const TShiftState& Shift) const {
    return Shift.Contains(ssCtrl) || ShiftKeyLock.Contains(TRSShiftLockItem::rsssCtrl_SubFromSel);
}

// Puts polygon lines on fixed directions, makes both radii of a free ellipse equal, and is handed
// on to the rectangle and grip code.
bool TRSViewMouse::MouseConstraining(const TShiftState& Shift) const {
    return Shift.Contains(ssAlt) || ShiftKeyLock.Contains(TRSShiftLockItem::rsssAlt_MaintainAR);
}

// Limits a client position to the box of the current layer, or to the visible image area when
// there is no current layer. Shapes are drawn from the result, while scrolling, zoom clicks and
// layer hits use the raw position.
TPoint TRSViewMouse::ClampToLayerBox(int32_t X, int32_t Y) {
    TRSViewport& vp = fHost.MouseViewport();
    TRect box{vp.OffsetX(), vp.OffsetY(), vp.OffsetX() + vp.ExtentX(), vp.OffsetY() + vp.ExtentY()};
    if (TRSLayer* cur = fHost.CurrentLayer())
        box = cur->ClientAreaBox();
    // std::clamp needs a lower bound not above the upper one. For an inverted box, say Left 10 and
    // Right 5, the max turns the upper bound into 10 and the result is 10.
    return TPoint{std::clamp(X, box.Left, std::max(box.Left, box.Right)),
                  std::clamp(Y, box.Top, std::max(box.Top, box.Bottom))};
}

// Shifts the remembered pointer positions against the given offset: dx = 5 lowers the stored x
// values by 5. The anchors fHSX0 to fHSY1 are not included; the auto-scroll step moves those
// itself.
void TRSViewMouse::OffsetMousePositions(int32_t dx, int32_t dy) {
    fMMoveX -= dx;
    fMMoveY -= dy;
    fPredX -= dx;
    fPredY -= dy;
    fPredLX -= dx;
    fPredLY -= dy;
}

// Takes client pixels, which holds because the press and move handlers that lead here keep a
// TClientBase alive. Without a mask bitmap the point is dropped.
void TRSViewMouse::AddMouseSelPoint(int32_t x, int32_t y) {
    TRSViewSelection& sel = fHost.MouseSelection();
    // The polygon was begun with its value (0 for subtracting): the point only joins it.
    if (sel.SelectionBitmap() == nullptr)
        return;
    const TPoint p = sel.SelToBmp(x, y, true);
    sel.AddSelPointBmp(p.X, p.Y);
    sel.SelectionRepaint();
}

// Ends a shape or a grip drag on the outline. A plain replace empties the mask before EndSelect,
// so that earlier mask content does not stay beside the new shape.
void TRSViewMouse::FinishPolygonShape(TShiftState Shift) {
    TRSViewSelection& sel = fHost.MouseSelection();
    // Adding and subtracting keep what the mask holds: a value-0 polygon carves out of it,
    // also where the selection exists in the mask alone (a magic wand, a colour selection).
    if (!((MouseAdding(Shift) && EnableShiftKey) || MouseSubtracting(Shift)))
        sel.Model().Mask().Empty();
    fHost.EndSelect();
}

// Closes the polygon built click by click. RemoveLast drops the newest point before the shape is
// finished, so it does not become a corner; a double click asks for that, the other ways of
// closing do not.
void TRSViewMouse::EndPolySelection(TShiftState Shift, bool RemoveLast) {
    TRSViewSelection& sel = fHost.MouseSelection();
    if (RemoveLast)
        sel.Model().Outline().RemoveLastPoint();
    FinishPolygonShape(Shift);
    fHost.Update(true);
    // From here on the next press begins a new polygon instead of adding a point to this one.
    sel.PolySelecting = false;
    fHost.PolygonRubberBand(false, TPoint{0, 0}, TPoint{0, 0});
    sel.SelectionRepaint();
    fHost.SelectionChange();
}

// Zooms so that the selected rectangle fills the client area, then centres it. Relies on the
// rectangle dragged in the zoom selection mode still being the selection when it is called.
void TRSViewMouse::ZoomSelection(bool AspectRatio) {
    TRSViewport& vp = fHost.MouseViewport();
    TRSViewSelection& sel = fHost.MouseSelection();
    if (!sel.Model().Selected() && !sel.OutlineBeingEdited())
        return;
    // The bounds must be read before Deselect below. Both ends are inclusive, so columns 10 to 109
    // give a width of 100.
    const int32_t x1 = sel.SelX1(), y1 = sel.SelY1();
    const int32_t w = sel.SelX2() - x1 + 1, h = sel.SelY2() - y1 + 1;
    // A plain click or a sliver under two pixels leaves the zoom as it is.
    if (x1 < 0 || y1 < 0 || w < 2 || h < 2)
        return;
    const double cw = fHost.ClientWidth(), ch = fHost.ClientHeight();
    sel.RectSelecting = sel.CircSelecting = false;
    fHost.Deselect();
    // Zoom is in percent: a client width of 800 over 200 selected columns gives 800 / 2 = 400. The
    // smaller of the two factors lets the whole rectangle fit.
    double zx = cw / (w / 100.0), zy = ch / (h / 100.0);
    double z = std::min(zx, zy);
    fHost.ZoomTo(z, zx, zy, AspectRatio);
    // The zoom is read back from the viewport, because ZoomTo decides what is really set. With x1
    // = 100, w = 200, a zoom of 400 and an image area 1000 wide, the origin is 400 - (1000 - 800)
    // / 2 = 300, leaving 100 pixels on both sides.
    fHost.SetViewXY(TruncToInt32(x1 * vp.ZoomX() / 100) -
                        (fHost.ImageAreaWidth() - TruncToInt32(w * vp.ZoomX() / 100)) / 2,
                    TruncToInt32(y1 * vp.ZoomY() / 100) -
                        (fHost.ImageAreaHeight() - TruncToInt32(h * vp.ZoomY() / 100)) / 2);
}

// ---------------------------------------------------------------------------------------
// Press

void TRSViewMouse::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSViewSelection& sel = fHost.MouseSelection();
    TRSViewport& vp = fHost.MouseViewport();
    fHost.FocusOnPress();
    // The ruler comes before the press is marked as pending, so a press it takes starts no drag in
    // this machine.
    if (fHost.RulerMouseDown(Button, Shift, X, Y))
        return;
    // A right press while the left button is held is no gesture.
    if (Button == TMouseButton::mbRight && Shift.Contains(ssLeft))
        return;
    // While this is set, moves count as a drag. The button is kept because only its own release
    // ends the press.
    fMousePressPending = true;
    fMousePressButton = Button;
    sel.SelChangedByMouse = false;
    sel.SelGripDragged = false;
    const bool left = Button == TMouseButton::mbLeft;

    // 3. Picking another layer in a selection mode with pure layer transforms.
    bool picked = false;
    // Picking by press applies only if the active layer modes are a subset of kLayerTransform; one
    // further layer mode switches it off.
    if (left && SelectionModeSet() && !fMsInteractLayers.Empty() &&
        (fMsInteractLayers - kLayerTransform).Empty()) {
        int32_t idx =
            fHost.FindLayerAt(X, Y, true, sel.Options().Contains(TRSSelectionOption::rssoSelectTranspLayers));
        // A press on a grip of the current layer is meant for that grip, even when another layer
        // lies under the pointer.
        if (idx >= 0 && idx != fHost.CurrentLayerIndex() && fHost.FindLayerGrip(X, Y) == TRSGrip::rsNone) {
            fHost.PickLayer(idx);
            picked = true;
        }
    }
    // 4.
    fHost.LayerPressStarts();
    // With this option an existing selection can still be moved or resized, but no new shape may
    // replace it.
    const bool noNewSelection =
        sel.Options().Contains(TRSSelectionOption::rssoDisableNewSelection) && sel.Model().Selected();
    bool allowed = true;
    if (sel.Options().Contains(TRSSelectionOption::rssoSelectOnlyImageLayers)) {
        TRSLayer* cur = fHost.CurrentLayer();
        allowed = cur && cur->IsImage();
    }
    // The grip is looked up again after the pick, because the current layer may now be a different
    // one. A press that lands on a grip then starts no selection.
    if (picked)
        allowed = allowed && fHost.FindLayerGrip(X, Y) == TRSGrip::rsNone;
    // 5.
    if (vp.DelayZoomFilter)
        vp.ActualZoomFilter = TResampleFilter::rfNone;
    // Placed after the early returns; it covers the modes and the tools up to the end of the
    // press.
    const TClientBase base{sel};
    // 6.
    fHSX0 = std::clamp(X, vp.OffsetX(), vp.OffsetX() + vp.ExtentX());
    // This pair is limited to the image area, not to the box of the current layer as p is.
    fHSY0 = std::clamp(Y, vp.OffsetY(), vp.OffsetY() + vp.ExtentY());
    const TPoint p = ClampToLayerBox(X, Y);
    // The raw press position serves for distances: scrolling, level changes and the test for a
    // zoom click compare against it.
    fMouseDownX = fPredLX = fLastMouseMoveX = X;
    fMouseDownY = fPredLY = fLastMouseMoveY = Y;
    // The limited position is the anchor of rectangles and ellipses, and MouseUpModes compares the
    // release with it to recognise a click without movement.
    fPredX = fHSX1 = fMMoveX = p.X;
    fPredY = fHSY1 = fMMoveY = p.Y;
    // Scrolling works from the view at the press and not from the previous move, so rounding does
    // not add up during a long drag.
    fHSVX1 = vp.ViewX();
    fHSVY1 = vp.ViewY();
    // Despite its name this holds a number of points. Tracking compares against it to tell whether
    // the present gesture has already added a polygon.
    sel.StartingPolyCount = sel.Model().Outline().PointsCount();
    // 7.
    if (const TRSBitmap* image = fHost.ValidImage()) {
        fBaseBlackValue = image->BlackValue();
        fBaseWhiteValue = image->WhiteValue();
        // Two zeros count as no range set. The full range of the pixel format stands in, so that a
        // level drag starts from a usable width.
        if (fBaseBlackValue == 0 && fBaseWhiteValue == 0)
            fBaseWhiteValue = image->PixelFormat() == TRSPixelFormat::rs16g   ? 65535
                              : image->PixelFormat() == TRSPixelFormat::rs32f ? 1
                                                                              : 255;
    }
    // 8.
    if (left && fHost.LayersEditingLayer() >= 0)
        fHost.LayersCancelEditor(true);
    // 9. The tools that may claim the press.
    bool claimed = false;
    ForEachEnabledTool(
        [&](TRSUserInteraction& t) { return claimed = t.MouseDownExclusive(Button, Shift, X, Y); });
    // A claim only shuts out the built-in modes; the plain MouseDown of the tools below still
    // follows.
    if (!claimed) {
        MouseDownModes(Button, Shift, X, Y, p.X, p.Y, allowed, noNewSelection);
        // 11.
        if (left && fMsInteractGeneral.Contains(miScroll) && fHost.HasScrollableExtent() &&
            fHost.FindLayerLinkAt(X, Y, true) < 0)
            SetTempCursor(1782, true);
    }
    // 12.
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.MouseDown(Button, Shift, X, Y);
        return false;
    });
}

// The branches form one chain and the first match wins. If SelectionAllowed is false, the
// selection branches are passed over, and the press can still reach the layer branch at the end.
void TRSViewMouse::MouseDownModes(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, int32_t px,
                                  int32_t py, bool SelectionAllowed, bool NoNewSelection) {
    TRSViewSelection& sel = fHost.MouseSelection();
    const bool left = Button == TMouseButton::mbLeft;
    const TRSMouseInteract& G = fMsInteractGeneral;
    // The preparation shared by the selection branches; true when a new shape may begin.
    auto prepare = [&]() {
        if (fHost.LayerOptions().Contains(TRSLayerOption::loAutoFixRotation))
            fHost.LayersFixRotations();
        // Announced before a grip drag or a move is set up, so the host hears of it while the
        // selection is still unchanged.
        fHost.BeforeSelectionChange();
        // A grip outranks moving, and moving outranks a new shape. A grip lies on the edge of the
        // selection and would be hard to reach in the other order.
        const TRSGrip grip = sel.SelectionGripAt(X, Y, Shift);
        if (grip != TRSGrip::rsNone) {
            sel.BeginSelectionGripDrag(grip);
            return false;
        }
        // A negative value means nothing is being moved; the release sets it back to -1.
        sel.SelectMoving = sel.CanMoveSelectionAt(px, py, Shift);
        return sel.SelectMoving < 0 && !NoNewSelection;
    };
    const bool pdfRgn = G.Contains(miPdfSelectRgn) && EnabledPdfViewer() != nullptr;
    if (left && (G.Contains(miSelectPolygon) || G.Contains(miSelectLasso)) && SelectionAllowed) {
        if (prepare()) {
            TRSVectorizedSelection& v = sel.Model().Outline();
            // A line can be constrained only if the open polygon has a previous point. After a
            // separator there is none, and the press is taken as it is.
            if (MouseConstraining(Shift) && !v.IsEmpty() &&
                !TRSVectorizedSelection::IsSeparator(v.Point(v.PointsCount() - 1))) {
                const TPoint last = v.Point(v.PointsCount() - 1);
                // The last point is held in bitmap pixels and is converted to the screen, so that
                // the 45 degrees are those the user sees, even when the two zoom factors differ.
                const TPoint c = ConstrainedLineEnd(fHost.XBmp2Scr(last.X), fHost.YBmp2Scr(last.Y), px, py);
                px = c.X;
                py = c.Y;
            }
            // Only the first press begins a polygon. Later presses find PolySelecting set and
            // merely add a point.
            if (!sel.PolySelecting) {
                if (MouseAdding(Shift) && EnableShiftKey) {
                    v.BeginNewPolygon(sel.Model().Intensity());
                } else if (MouseSubtracting(Shift)) {
                    v.BeginNewPolygon(0);
                } else if (!sel.Options().Contains(TRSSelectionOption::rssoDisableOneClickDeselect)) {
                    // A plain press replaces: the old selection goes first, and the new polygon is
                    // begun on the outline left after that.
                    fHost.Deselect();
                    sel.Model().Outline().BeginNewPolygon(sel.Model().Intensity());
                } else if (v.IsEmpty()) {
                    v.BeginNewPolygon(sel.Model().Intensity());
                }
            }
            AddMouseSelPoint(px, py);
            sel.PolySelecting = true;
            // Separates the two kinds of polygon later on: a lasso ends with the release of the
            // button, a clicked polygon stays open between presses.
            sel.LassoSelecting = G.Contains(miSelectLasso);
            fHost.SelectionChanging();
        }
    } else if (left && (G.Contains(miSelect) || pdfRgn || G.Contains(miSelectCircle)) && SelectionAllowed) {
        if (prepare()) {
            sel.CircSelecting = G.Contains(miSelectCircle);
            sel.RectSelecting = !sel.CircSelecting;
            // A ratio of 0 stands for a fixed size, so the shape can be placed at once by the
            // press. With other ratios it needs a drag to get its size.
            if (sel.SelectionAspectRatio == 0) {
                if (sel.CircSelecting)
                    TrackEllipse(Shift, px, py);
                else
                    TrackRectangle(Shift, px, py);
            }
            fHost.SelectionChanging();
        }
    } else if (left && G.Contains(miSelectZoom)) {
        // The zoom rectangle borrows the selection. SaveSelection here is paired with
        // RestoreSelection in MouseUpModes, after the zoom is done.
        sel.RectSelecting = true;
        fHost.SelectionChanging();
        fHost.SaveSelection();
    } else if (left && (G.Contains(miSelectMagicWand) || G.Contains(miSelectChromaKey)) && SelectionAllowed) {
        // The result is not needed: the press only sets up a grip drag or a move, and the colour
        // based selection itself is made on release.
        prepare();
    } else if ((left || (Button == TMouseButton::mbRight &&
                         sel.Options().Contains(TRSSelectionOption::rssoRightButtonSelectLayers))) &&
               !(fMsInteractLayers * kLayerTransform).Empty()) {
        fHost.LayerMouseDown(Button, Shift, X, Y);
    }
}

// ---------------------------------------------------------------------------------------
// Tracking shapes

void TRSViewMouse::TrackRectangle(TShiftState Shift, int32_t x, int32_t y) {
    TRSViewport& vp = fHost.MouseViewport();
    TRSViewSelection& sel = fHost.MouseSelection();
    if (sel.SelectionBitmap() == nullptr)
        return;
    // Must come before the anchor is read, because a scroll step moves fHSX1 and fHSY1 along with
    // the image.
    MouseAutoScroll();
    int32_t ax = fHSX1, ay = fHSY1, ex = x, ey = y;
    if (sel.SelectionAspectRatio == 0) {
        // A fixed size is centred on the pointer. A width of 100 at 200 percent gives w2 = 100 and
        // runs from x - 100 to x + 99, which is 200 pixels. The division by 2 is a whole-number
        // one, so an odd size loses a pixel.
        const int32_t w2 = RoundToInt32(sel.SelectionAbsWidth * vp.ZoomX() / 100) / 2;
        const int32_t h2 = RoundToInt32(sel.SelectionAbsHeight * vp.ZoomY() / 100) / 2;
        ax = x - w2;
        ay = y - h2;
        ex = x + w2 - 1;
        ey = y + h2 - 1;
    }
    TRSSelOp op = TRSSelOp::rsspReplace;
    if ((MouseAdding(Shift) && EnableShiftKey) || MouseSubtracting(Shift)) {
        // The shape is rebuilt on each move, so the polygon of the previous move has to go first.
        // On the first call the count still equals the starting one, and the polygons from earlier
        // gestures stay.
        if (sel.Model().Outline().PointsCount() > sel.StartingPolyCount)
            sel.Model().Outline().RemoveLastPolygon();
        op = MouseAdding(Shift) && EnableShiftKey ? TRSSelOp::rsspAdd : TRSSelOp::rsspSubtract;
    }
    sel.SelectRectCore(ax, ay, ex, ey, op, MouseConstraining(Shift),
                       !sel.Options().Contains(TRSSelectionOption::rssoSizeable));
    fHost.SelectionChanging();
}

// The anchor is the centre of the ellipse and the pointer sets its radii. Like the rectangle, it
// is built anew on each call.
void TRSViewMouse::TrackEllipse(TShiftState Shift, int32_t x, int32_t y) {
    TRSViewport& vp = fHost.MouseViewport();
    TRSViewSelection& sel = fHost.MouseSelection();
    if (sel.SelectionBitmap() == nullptr)
        return;
    MouseAutoScroll();
    int32_t ax = fHSX1, ay = fHSY1;
    // For a fixed size the pointer becomes the centre, and x and y are pushed out by half the
    // size, so the distances below come out as the two radii.
    if (sel.SelectionAspectRatio == 0) {
        ax = x;
        ay = y;
        x += RoundToInt32(sel.SelectionAbsWidth * vp.ZoomX() / 100) / 2;
        y += RoundToInt32(sel.SelectionAbsHeight * vp.ZoomY() / 100) / 2;
    }
    TRSVectorizedSelection& v = sel.Model().Outline();
    int32_t value = sel.Model().Intensity();
    if ((MouseAdding(Shift) && EnableShiftKey) || MouseSubtracting(Shift)) {
        // Same rule as for the rectangle: only a polygon added by this gesture is taken away.
        if (sel.Model().Outline().PointsCount() > sel.StartingPolyCount)
            v.RemoveLastPolygon();
        if (!(MouseAdding(Shift) && EnableShiftKey))
            value = 0;
    } else {
        v.Clear();
    }
    v.BeginNewPolygon(value);
    const int32_t dx = std::abs(x - ax), dy = std::abs(y - ay);
    int32_t rx = dx, ry = dy;
    // A ratio of -1 is the free form, where constraining gives a circle. A positive ratio is
    // height to width: rx = 100 with a ratio of 0.5 gives ry = 50.
    if (MouseConstraining(Shift) && sel.SelectionAspectRatio == -1) {
        rx = ry = std::max(dx, dy);
    } else if (sel.SelectionAspectRatio > 0) {
        rx = std::max(dx, dy);
        ry = RoundToInt32(rx * sel.SelectionAspectRatio);
    }
    // From screen to bitmap pixels: a radius of 100 at 200 percent becomes 50.
    rx = TruncToInt32(rx * 100.0 / vp.ZoomX());
    ry = TruncToInt32(ry * 100.0 / vp.ZoomY());
    sel.Model().SetSelected(true);
    // The call takes the centre in bitmap pixels and full diameters, hence the doubled radii.
    sel.AddEllipseSelPoints(fHost.XScr2Bmp(ax), fHost.YScr2Bmp(ay), 0, 2 * ry, 2 * rx);
    v.Layout = RS_SEL_LAYOUT_ELLIPSE;
    sel.ShowSelectionOutline();
    sel.SelectionRepaint();
    fHost.SelectionChanging();
}

// ---------------------------------------------------------------------------------------
// Move

void TRSViewMouse::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TRSViewSelection& sel = fHost.MouseSelection();
    // Has to be worked out before the last position is overwritten in the next lines.
    const bool moved = X != fLastMouseMoveX || Y != fLastMouseMoveY;
    fLastMouseMoveX = X;
    fLastMouseMoveY = Y;
    // Kept for the auto-scroll step, which repeats the move without an event that could supply the
    // keys.
    fLastMouseMoveShift = Shift;
    // The ruler hears of the move in both cases, but can end it only while no press is pending; a
    // running drag goes on.
    if (fHost.RulerMouseMove(Shift, X, Y, fMousePressPending) && !fMousePressPending)
        return;
    const TClientBase base{sel};
    const TPoint c = ClampToLayerBox(X, Y);
    // Taken once, so that the modes and the tools see the same state throughout this move, even if
    // a handler ends the press.
    const bool captured = fMousePressPending;
    bool claimed = false;
    ForEachEnabledTool(
        [&](TRSUserInteraction& t) { return claimed = t.MouseMoveExclusive(Shift, X, Y, captured); });
    bool handled = false;
    if (!claimed) {
        if (!captured)
            MouseMoveHover(Shift, X, Y, c.X, c.Y);
        else
            handled = MouseMoveCaptured(Shift, X, Y, c.X, c.Y);
    }
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.MouseMove(Shift, X, Y, captured);
        return false;
    });
    // 6., 7. The zone cursor follows the pointer while nothing else repaints.
    if (fHost.CurrentZoneCursor() != TRSCursorShape::rscsDefault && moved && !handled &&
        !fHost.LayerRubberBand())
        fHost.MoveZoneCursor(TPoint{X, Y});
    // 8. Hovering scroll: the origin follows the pointer's place in the client area.
    if (!claimed && !captured && moved && fMsInteractGeneral.Contains(miMovingScroll)) {
        // At least 1, as both are divisors below.
        const int32_t cw = std::max(1, fHost.ClientWidth()), ch = std::max(1, fHost.ClientHeight());
        int32_t mx = 0, my = 0;
        fHost.MaxViewXY(mx, my);
        const double fx = std::clamp(X, 0, cw - 1), fy = std::clamp(Y, 0, ch - 1);
        // The slight stretch reaches both ends before the rim of the window. With a client width
        // of 1000 the origin is 0 at X = 20 and arrives at mx near X = 972.
        fHost.SetViewXY(TruncToInt32((fx / cw - 0.02) * 1.05 * mx),
                        TruncToInt32((fy / ch - 0.02) * 1.05 * my));
    }
    // 10.
    if (!claimed)
        MouseMoveHints(X, Y);
    // 11.
    if (sel.Model().Selected() && fHost.ValidImage() != nullptr) {
        const int32_t bx = fHost.XScr2Bmp(c.X), by = fHost.YScr2Bmp(c.Y);
        // The bounds are tested before GetPixel, since the position may lie outside the mask.
        if (bx >= 0 && by >= 0 && bx < sel.Model().Mask().Width() && by < sel.Model().Mask().Height() &&
            sel.Model().Mask().GetPixel(bx, by) != 0)
            fHost.MouseInSelection();
    }
    // 12.
    if (!sel.PolySelecting || sel.LassoSelecting || captured) {
        fMMoveX = c.X;
        fMMoveY = c.Y;
    }
    // Updated last, because moving a selection takes its step from the difference to the previous
    // position. Set any earlier, that difference would be 0.
    fPredX = c.X;
    fPredY = c.Y;
    fPredLX = X;
    fPredLY = Y;
}

void TRSViewMouse::MouseMoveHints(int32_t X, int32_t Y) {
    // A layer's hint, else a live link's hint or address with the hand-point cursor. A hover
    // hint goes again when the pointer leaves its layer.
    std::string hint = fHost.FindLayerHintAt(X, Y);
    // Stays -1 when the layer has a hint of its own; the link is then not looked up and the
    // hand-point cursor does not appear.
    int32_t link = -1;
    if (hint.empty()) {
        link = fHost.FindLayerLinkAt(X, Y, true);
        if (link >= 0) {
            const TRSLayer* l = fHost.Layer(link);
            hint = l->Hint().empty() ? l->URL() : l->Hint();
        }
    }
    if (link >= 0)
        SetTempCursor(kHandPointCursor, false);
    else if (fCursor == kHandPointCursor)
        RestoreCursor();
    // Called with an empty text as well, which is how the previous hint gets removed.
    fHost.HoverHint(hint, X, Y);
}

void TRSViewMouse::MouseMoveHover(TShiftState Shift, int32_t X, int32_t Y, int32_t cx, int32_t cy) {
    TRSViewSelection& sel = fHost.MouseSelection();
    // Between the presses of a clicked polygon no button is down, so its rubber band belongs to
    // hovering and not to the drag code.
    if (sel.PolySelecting && !sel.LassoSelecting) {
        // The rubber band from the last point to the pointer.
        const TRSVectorizedSelection& v = sel.Model().Outline();
        if (!v.IsEmpty() && !TRSVectorizedSelection::IsSeparator(v.Point(v.PointsCount() - 1))) {
            const TPoint last = v.Point(v.PointsCount() - 1);
            if (MouseConstraining(Shift)) {
                const TPoint k = ConstrainedLineEnd(fHost.XBmp2Scr(last.X), fHost.YBmp2Scr(last.Y), cx, cy);
                cx = k.X;
                cy = k.Y;
            }
            // The constrained end is stored in place of the pointer position, and MouseMove leaves
            // it alone in this state.
            fMMoveX = cx;
            fMMoveY = cy;
            fHost.PolygonRubberBand(true, last, TPoint{cx, cy});
        }
        fHost.SelectionChanging();
        return;
    }
    const bool pureTransform = !fMsInteractLayers.Empty() && (fMsInteractLayers - kLayerTransform).Empty();
    // A layer grip under the pointer outranks the selection cursors, but only if pure transforms
    // are active; control then goes on to the layer part below. The press uses the same condition
    // for picking layers.
    if (SelectionModeSet() && !(pureTransform && fHost.FindLayerGrip(X, Y) != TRSGrip::rsNone)) {
        const TRSGrip grip = sel.SelectionGripAt(X, Y, Shift);
        fHost.MouseInResizingGrip(grip);
        // Opposite grips share a cursor because they resize along the same axis.
        switch (grip) {
        case TRSGrip::rsTopLeft:
        case TRSGrip::rsBottomRight:
            SetTempCursor(1786, false);
            return;
        case TRSGrip::rsTopRight:
        case TRSGrip::rsBottomLeft:
            SetTempCursor(1788, false);
            return;
        case TRSGrip::rsLeftSide:
        case TRSGrip::rsRightSide:
            SetTempCursor(1789, false);
            return;
        case TRSGrip::rsTopSide:
        case TRSGrip::rsBottomSide:
            SetTempCursor(1787, false);
            return;
        default:
            break;
        }
        // Moving outranks adding, and adding outranks subtracting. The special cursors apply only
        // if fLCursor is 1785, or also 1793 for adding; otherwise the mode's normal cursor
        // returns.
        if (sel.CanMoveSelectionAt(cx, cy, Shift) == 0)
            SetTempCursor(1790, false);
        else if (MouseAdding(Shift) && EnableShiftKey && (fLCursor == 1785 || fLCursor == 1793))
            SetTempCursor(fLCursor == 1785 ? 1791 : 1794, false);
        else if (MouseSubtracting(Shift) && fLCursor == 1785)
            SetTempCursor(1792, false);
        else
            RestoreCursor();
        return;
    }
    if (!(fMsInteractLayers * kLayerTransform).Empty()) {
        int32_t gripLayer = fHost.CurrentLayerIndex();
        // gripLayer may come back as another layer than the current one when several can be
        // selected, so the rotation centre is taken from that layer.
        const TRSGrip grip = HoverLayerGrip(X, Y, gripLayer);
        if (grip == TRSGrip::rsRotate) {
            const TPoint c = TRSStackEditor::RotationCentreScr(*fHost.Layer(gripLayer));
            // The cursor depends on the quadrant around the rotation centre: a pointer to the left
            // of it and above it gets 1814.
            const bool left = X < c.X, above = Y < c.Y;
            SetTempCursor(left ? (above ? 1814 : 1811) : (above ? 1812 : 1813), false);
        } else if (grip != TRSGrip::rsNone && grip != TRSGrip::rsRotationCenter) {
            const bool diag1 = grip == TRSGrip::rsTopLeft || grip == TRSGrip::rsBottomRight;
            const bool diag2 = grip == TRSGrip::rsTopRight || grip == TRSGrip::rsBottomLeft;
            const bool horz = grip == TRSGrip::rsLeftSide || grip == TRSGrip::rsRightSide;
            SetTempCursor(diag1 ? 1786 : diag2 ? 1788 : horz ? 1789 : 1787, false);
        } else {
            const int32_t idx = fHost.FindLayerAt(
                X, Y, true, sel.Options().Contains(TRSSelectionOption::rssoSelectTranspLayers));
            TRSLayer* l = idx >= 0 ? fHost.Layer(idx) : nullptr;
            if (grip == TRSGrip::rsNone && l && !l->Locked() && fMsInteractLayers.Contains(mlMoveLayers))
                SetTempCursor(1790, false);
            else
                RestoreCursor();
        }
        // This lookup is separate from the one for the cursor and passes other flags. With fewer
        // than two layers there is no notification.
        if (fHost.LayerNotifyWanted() && fHost.LayersCount() >= 2) {
            const int32_t idx = fHost.FindLayerAt(X, Y, false, true);
            if (idx >= 0)
                fHost.DoLayerNotify(idx, TRSLayerEvent::rslMouseOver);
        }
    }
}

// Decides which grip the hover cursor stands for, narrowing the hit by the active layer modes.
// GripLayer starts as the current layer and is changed only by the search over several selected
// layers.
TRSGrip TRSViewMouse::HoverLayerGrip(int32_t X, int32_t Y, int32_t& GripLayer) {
    GripLayer = fHost.CurrentLayerIndex();
    const TRSMouseInteractLayers& L = fMsInteractLayers;
    TRSLayer* cur = fHost.CurrentLayer();
    // Near the grips of the current layer but off it: turning.
    if (L.Contains(mlRotateLayers) && !fHost.LayerOptions().Contains(TRSLayerOption::loShowRotationGrip) &&
        fHost.InRotationZone(X, Y))
        return TRSGrip::rsRotate;
    if (!L.Contains(mlResizeLayers) && !L.Contains(mlRotateLayers))
        return TRSGrip::rsNone;
    TRSGrip grip = TRSGrip::rsNone;
    if (fHost.LayerOptions().Contains(TRSLayerOption::loAllowMultiSelect))
        grip = fHost.FindGripOfAnySelLayer(X, Y, GripLayer, !L.Contains(mlEditLayerPoints));
    else if (cur && !cur->Locked() &&
             (!L.Contains(mlEditLayerPoints) || !cur->SupportsFeature(TRSLayerFeatures::rslfPointEditing)))
        grip = fHost.FindLayerGrip(X, Y);
    // Without the resize mode only the rotation grip counts. A negative layer index also drops the
    // grip, as the caller would use that index to fetch the layer.
    if (GripLayer < 0 || (grip != TRSGrip::rsRotate && !L.Contains(mlResizeLayers)))
        return TRSGrip::rsNone;
    return grip;
}

// Continues the gesture the press has set up; the first matching state takes the move. The result
// is true if the zone cursor must not follow this move.
bool TRSViewMouse::MouseMoveCaptured(TShiftState Shift, int32_t X, int32_t Y, int32_t cx, int32_t cy) {
    TRSViewSelection& sel = fHost.MouseSelection();
    const TRSMouseInteract& G = fMsInteractGeneral;
    if (G.Contains(miScroll) && fMousePressButton == TMouseButton::mbLeft) {
        // At a rate of 1, dragging from x = 100 to x = 130 lowers the view origin by 30, so the
        // image follows the pointer.
        fHost.SetViewXY(fHSVX1 - TruncToInt32((X - fMouseDownX) * MouseScrollRate),
                        fHSVY1 - TruncToInt32((Y - fMouseDownY) * MouseScrollRate));
        return false;
    }
    if (TRSBitmap* image = G.Contains(miAdjustBlackWhite) ? fHost.ValidImage() : nullptr) {
        SetTempCursor(1817, false);
        const TRSPixelFormat pf = image->PixelFormat();
        // Turns black and white into a width and a centre. A base of 0 to 255 gives a width of 256
        // and a centre of 128, and without movement the formulas below return exactly 0 and 255.
        double range = fBaseWhiteValue - fBaseBlackValue + 1;
        double centre = fBaseBlackValue + 0.5 + (range - 1) / 2;
        // Horizontal movement scales the width by powers of two: at a scroll rate of 1, an eighth
        // of the client width to the right doubles it. Working from the values at the press keeps
        // the drag reversible.
        const double t =
            (X - fMouseDownX) / static_cast<double>(std::max(1, fHost.ClientWidth())) * 8 / MouseScrollRate;
        range = std::max(0.01, range * std::pow(2.0, t));
        const double s = pf == TRSPixelFormat::rs16g   ? 2730.625
                         : pf == TRSPixelFormat::rs32f ? 1.0 / 24
                                                       : 255;
        // Dragging down lowers the centre and dragging up raises it; the full client height
        // corresponds to s at a rate of 1.
        centre -=
            (Y - fMouseDownY) / static_cast<double>(std::max(1, fHost.ClientHeight())) * s * MouseScrollRate;
        const double black = centre - 0.5 - (range - 1) / 2;
        double white = centre - 0.5 + (range - 1) / 2;
        // The white value stays at least one step above black for the whole-number formats. Float
        // images may have a narrower range, down to the limit of 0.01 set above.
        if (pf != TRSPixelFormat::rs32f && white < black + 1)
            white = black + 1;
        image->SetBlackValue(black);
        image->SetWhiteValue(white);
        fHost.LevelsChanged();
        return true;
    }
    if (sel.SelectResizing != TRSGrip::rsNone) {
        MouseAutoScroll();
        // The grip returned replaces the held one, and the next move goes on with it. A positive
        // aspect ratio forces the proportions even without the key.
        sel.SelectResizing = sel.SelectionGripResize(
            sel.SelectResizing, cx, cy, false, MouseConstraining(Shift) || sel.SelectionAspectRatio > 0);
        // Keeps the release from passing as a click when the pointer has come back to where it was
        // pressed.
        sel.SelGripDragged = true;
        fHost.SelectionChanging();
        return false;
    }
    if (sel.SelectMoving >= 0) {
        if (sel.Options().Contains(TRSSelectionOption::rssoCanScroll))
            MouseAutoScroll();
        // Both positions are converted first and then subtracted. At 400 percent a step of one
        // screen pixel is a quarter of a bitmap pixel and would be lost on its own; this way the
        // steps add up to the full distance.
        sel.MoveSelectionBy(fHost.XScr2Bmp(cx) - fHost.XScr2Bmp(fPredX),
                            fHost.YScr2Bmp(cy) - fHost.YScr2Bmp(fPredY));
        sel.SelGripDragged = true;
        fHost.SelectionChanging();
        return false;
    }
    if (sel.RectSelecting) {
        TrackRectangle(Shift, cx, cy);
        return false;
    }
    // Adds a point for each move of a lasso, and also for a clicked polygon while the button is
    // held down.
    if (sel.PolySelecting) {
        MouseAutoScroll();
        AddMouseSelPoint(cx, cy);
        fHost.SelectionChanging();
        return false;
    }
    if (sel.CircSelecting) {
        TrackEllipse(Shift, cx, cy);
        return false;
    }
    // No selection gesture is running, so the move goes to the layers, with the raw position.
    return fHost.LayerMouseMove(Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Release

void TRSViewMouse::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSViewSelection& sel = fHost.MouseSelection();
    if (fHost.RulerMouseUp(Button, Shift, X, Y))
        return;
    if (!fMousePressPending || Button != fMousePressButton) {
        // A release without a press of the machine (the right button pressed while the left
        // was held, or the press of a double click completed already) is only the tools'.
        ForEachEnabledTool([&](TRSUserInteraction& t) {
            t.MouseUp(Button, Shift, X, Y);
            return false;
        });
        return;
    }
    // Cleared before the handlers run, so a move arriving from now on counts as hovering, and
    // auto-scroll cannot start again.
    fMousePressPending = false;
    if (fMouseMoveScrolling) {
        fHost.SetAutoScrollTimer(false, 0);
        fMouseMoveScrolling = false;
    }
    const TClientBase base{sel};
    bool claimed = false;
    ForEachEnabledTool(
        [&](TRSUserInteraction& t) { return claimed = t.MouseUpExclusive(Button, Shift, X, Y); });
    // The flag is only noted here. MouseUpEnd reports the change once the drag states have been
    // reset.
    if (!claimed && MouseUpModes(Button, Shift, X, Y))
        sel.SelChangedByMouse = true;
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.MouseUp(Button, Shift, X, Y);
        return false;
    });
    // Runs after a claimed release too, so drag states do not stay set when a tool has taken the
    // event.
    MouseUpEnd(Button, Shift, X, Y);
}

// Ends the gesture according to the active mode. True means that the selection changed and must be
// reported; false also covers releases that were handled without touching it.
bool TRSViewMouse::MouseUpModes(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSViewport& vp = fHost.MouseViewport();
    TRSViewSelection& sel = fHost.MouseSelection();
    const TRSMouseInteract& G = fMsInteractGeneral;
    const bool left = Button == TMouseButton::mbLeft;
    const TPoint h = ClampToLayerBox(X, Y);
    // A click without movement: the release falls on the anchor and no grip or selection was
    // dragged meanwhile.
    const bool still = h.X == fHSX1 && h.Y == fHSY1 && !sel.SelGripDragged;
    const bool oneClickDeselect = !sel.Options().Contains(TRSSelectionOption::rssoDisableOneClickDeselect);
    const bool adding = MouseAdding(Shift) && EnableShiftKey;
    auto selectionChanged = [&] { fHost.Update(true); };
    if (fHost.LayerNotifyWanted()) {
        const int32_t idx = fHost.FindLayerAt(X, Y, false, true);
        if (idx >= 0 && (left || Button == TMouseButton::mbRight))
            fHost.DoLayerNotify(idx, left ? TRSLayerEvent::rslLeftClicked : TRSLayerEvent::rslRightClicked);
    }
    if (left) {
        // A click on a live link is the link handler's alone (nothing else without one).
        const int32_t link = fHost.FindLayerLinkAt(X, Y, true);
        if (link >= 0 && fHost.ClickLink(link))
            return false;
    }
    // Zooming needs the exact press position, so a drag in a combined scroll and zoom mode passes
    // on to the scrolling below.
    if ((G.Contains(miZoom) || G.Contains(miSmoothZoom)) && X == fMouseDownX && Y == fMouseDownY) {
        if (left) {
            if (G.Contains(miScroll))
                RestoreCursor();
            fHost.ZoomStep(true, X, Y);
        } else if (Button == TMouseButton::mbRight && !fHost.HasPopupMenu()) {
            // With a popup menu present the right button belongs to the menu, and zooming out is
            // skipped.
            fHost.ZoomStep(false, X, Y);
        }
        sel.PolySelecting = false;
        return false;
    }
    if (!left)
        return false;
    if (G.Contains(miScroll) && fHost.HasScrollableExtent()) {
        fHost.SetViewXY(fHSVX1 - TruncToInt32((X - fMouseDownX) * MouseScrollRate),
                        fHSVY1 - TruncToInt32((Y - fMouseDownY) * MouseScrollRate));
        RestoreCursor();
        return false;
    }
    if (G.Contains(miSelectZoom)) {
        // The zoom reads the dragged rectangle from the selection, so the saved selection may come
        // back only afterwards.
        ZoomSelection(vp.DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoMaintainAROnZoomSelect));
        sel.RectSelecting = false;
        fHost.RestoreSelection();
        return false;
    }
    const bool rectLike = G.Contains(miSelect) || (G.Contains(miPdfSelectRgn) && sel.RectSelecting);
    if (rectLike || G.Contains(miSelectCircle)) {
        const bool circle = !rectLike;
        // A resize or a move that was begun is finished here even if the pointer did not travel.
        if (!still || sel.SelectResizing != TRSGrip::rsNone || sel.SelectMoving >= 0) {
            // A new or resized shape replaces the mask. A mere move does not empty it, because it
            // is still the selection being moved.
            if ((sel.RectSelecting || sel.CircSelecting || sel.SelectResizing != TRSGrip::rsNone) &&
                !(adding || MouseSubtracting(Shift)))
                sel.Model().Mask().Empty();
            if (sel.SelectResizing != TRSGrip::rsNone)
                sel.SelectResizing = TRSGrip::rsNone;
            fHost.EndSelect();
            sel.RectSelecting = sel.CircSelecting = false;
            sel.SelectMoving = -1;
            selectionChanged();
            return true;
        }
        // A circle of fixed size was already placed by the press, so a click without movement must
        // not deselect it.
        if (circle && sel.SelectionAspectRatio == 0)
            return false;
        sel.RectSelecting = sel.CircSelecting = false;
        if (oneClickDeselect) {
            fHost.Deselect();
            return !circle;
        }
        return false;
    }
    if (G.Contains(miSelectLasso)) {
        if (still && sel.SelectMoving < 0 && sel.SelectResizing == TRSGrip::rsNone) {
            sel.PolySelecting = false;
            if (oneClickDeselect) {
                fHost.Deselect();
                return true;
            }
            return false;
        }
        // A drawn or resized outline goes through FinishPolygonShape with its rule for the mask;
        // after a mere move EndSelect alone is enough.
        if (sel.PolySelecting || sel.SelectResizing != TRSGrip::rsNone) {
            sel.SelectResizing = TRSGrip::rsNone;
            FinishPolygonShape(Shift);
        } else {
            fHost.EndSelect();
        }
        sel.PolySelecting = false;
        sel.SelectMoving = -1;
        selectionChanged();
        return true;
    }
    // The release of a clicked polygon only finishes a grip drag or a move. The polygon stays
    // open, and MouseUpEnd decides whether this click closes it.
    if (G.Contains(miSelectPolygon)) {
        bool changed = false;
        if (sel.SelectResizing != TRSGrip::rsNone) {
            sel.SelectResizing = TRSGrip::rsNone;
            FinishPolygonShape(Shift);
            changed = true;
        }
        if (sel.SelectMoving >= 0) {
            fHost.EndSelect();
            sel.SelectMoving = -1;
            changed = true;
        }
        selectionChanged();
        return changed;
    }
    if (G.Contains(miSelectMagicWand) || G.Contains(miSelectChromaKey)) {
        if (sel.SelectMoving >= 0 || sel.SelectResizing != TRSGrip::rsNone) {
            if (sel.SelectResizing != TRSGrip::rsNone) {
                sel.SelectResizing = TRSGrip::rsNone;
                FinishPolygonShape(Shift);
            } else {
                fHost.EndSelect();
            }
            sel.SelectMoving = -1;
            selectionChanged();
            return true;
        }
        // The press could not hold back the colour based selection, since it is made only now, so
        // the option is tested again.
        if (sel.Options().Contains(TRSSelectionOption::rssoDisableNewSelection) && sel.Model().Selected())
            return false;
        const TRSSelOp op = adding                    ? TRSSelOp::rsspAdd
                            : MouseSubtracting(Shift) ? TRSSelOp::rsspSubtract
                                                      : TRSSelOp::rsspReplace;
        SetTempCursor(-11, false);
        try {
            if (G.Contains(miSelectChromaKey))
                fHost.SelectChromaKey(X, Y, op);
            else
                fHost.SelectMagicWand(X, Y, op);
        } catch (const ERSException&) {
            // A point outside the image selects nothing.
        }
        // Reached after an ERSException as well, so the cursor set before the call does not stay
        // behind.
        RestoreCursor();
        selectionChanged();
        return true;
    }
    return false;
}

void TRSViewMouse::MouseUpEnd(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRSViewport& vp = fHost.MouseViewport();
    TRSViewSelection& sel = fHost.MouseSelection();
    if (Button == TMouseButton::mbLeft) {
        // Handled ahead of the layers and the leftover states, with an emptied mask as for a
        // replacing shape.
        if (sel.RectMoving) {
            sel.RectMoving = false;
            sel.Model().Mask().Empty();
            fHost.EndSelect();
        }
        fHost.LayerMouseUp(Button, Shift, X, Y);
        // Catches a grip drag that MouseUpModes did not finish, for example because a tool claimed
        // the release.
        if (sel.SelectResizing != TRSGrip::rsNone) {
            sel.SelectResizing = TRSGrip::rsNone;
            FinishPolygonShape(Shift);
        }
        sel.RectSelecting = sel.CircSelecting = false;
        if (sel.LassoSelecting)
            sel.PolySelecting = false;
        sel.SelectMoving = -1;
        // Reset before the host is told, so one release reports the change once.
        if (sel.SelChangedByMouse) {
            sel.SelChangedByMouse = false;
            fHost.SelectionChange();
        }
    }
    if (sel.PolySelecting && !sel.LassoSelecting) {
        const bool rightEnds = Button == TMouseButton::mbRight &&
                               sel.Options().Contains(TRSSelectionOption::rssoRightButtonTerminatePolySelect);
        bool nearFirst = false;
        if (Button == TMouseButton::mbLeft &&
            sel.Options().Contains(TRSSelectionOption::rssoAutoTerminatePolySelect) &&
            sel.Model().Outline().PointsCount() > 1) {
            // The first point of the polygon being drawn (after its last separator).
            const TRSVectorizedSelection& v = sel.Model().Outline();
            int32_t first = v.PointsCount() - 1;
            // Walks back to the start of the open polygon. With three points, a separator and
            // three more, the count is 7 and the search goes from index 6 to 4.
            while (first > 0 && !TRSVectorizedSelection::IsSeparator(v.Point(first - 1)))
                --first;
            // A single point is near itself, so the first click would close the polygon at once
            // without this test.
            if (v.PointsCount() - first > 1) {
                const TPoint f = v.Point(first);
                const int32_t PolygonAutoCloseDistance = GetGlobalSettings()->PolygonAutoCloseDistance();
                // Compared in screen pixels, separately for both axes, so the catching area is the
                // same at any zoom. With a distance of 5, a click 4 pixels off closes and one 5
                // pixels off does not.
                nearFirst = std::abs(fHost.XBmp2Scr(f.X) - X) < PolygonAutoCloseDistance &&
                            std::abs(fHost.YBmp2Scr(f.Y) - Y) < PolygonAutoCloseDistance;
            }
        }
        if (rightEnds || nearFirst)
            EndPolySelection(Shift, false);
    }
    // Undoes the filter that the press switched off when DelayZoomFilter was set, and repaints
    // with the real one.
    if (vp.ActualZoomFilter != vp.ZoomFilter) {
        vp.ActualZoomFilter = vp.ZoomFilter;
        fHost.Update(false);
    }
    if (fHost.LayerRubberBand()) {
        fHost.EndLayerRubberBand();
        // The press position is carried along with scrolling since then: pressed at x = 100 with
        // the view at 50 and now at 80, the corner lies at 70.
        const int32_t sx = fMouseDownX + fHSVX1 - vp.ViewX(), sy = fMouseDownY + fHSVY1 - vp.ViewY();
        fHost.LayersSelectRange(TRect{std::min(sx, fLastMouseMoveX), std::min(sy, fLastMouseMoveY),
                                      std::max(sx, fLastMouseMoveX), std::max(sy, fLastMouseMoveY)});
    }
}

// ---------------------------------------------------------------------------------------
// Double click

void TRSViewMouse::DoubleClick(int32_t X, int32_t Y, bool ShiftHeld) {
    TRSViewSelection& sel = fHost.MouseSelection();
    TShiftState shift;
    if (ShiftHeld)
        shift.Include(ssShift);
    // An open clicked polygon comes before the tools and layers, and the double click only closes
    // it.
    if (sel.PolySelecting && !sel.LassoSelecting) {
        EndPolySelection(shift, true);
        return;
    }
    bool claimed = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) { return claimed = t.DoubleClickExclusive(X, Y); });
    if (claimed)
        return;
    if (fHost.LayersCount() <= 1 && !fHost.LayerNotifyWanted())
        return;
    // Finishes a press that is still pending before a dialog or text editor can open. Its later
    // release then finds no press and goes to the tools only.
    if (fMousePressPending)
        fHost.CompletePress(fMouseDownX, fMouseDownY);
    // The layer is looked up at the press position, not at X and Y, which only the tools receive.
    const int32_t idx = fHost.FindLayerAt(fMouseDownX, fMouseDownY, false,
                                          sel.Options().Contains(TRSSelectionOption::rssoSelectTranspLayers));
    if (idx < 0)
        return;
    TRSLayer* l = fHost.Layer(idx);
    bool pointBlocks = false;
    if (fMsInteractLayers.Contains(mlClickCreatePolylineLayers) ||
        fMsInteractLayers.Contains(mlDrawCreatePolylineLayers))
        pointBlocks = fHost.LayerPointAt(fMouseDownX, fMouseDownY, idx);
    const TRSLayerOptions o = fHost.LayerOptions();
    // Editing text in place outranks the properties dialog. The dialog is not offered for layer 0,
    // nor where the double click hits a point of a polyline layer. The notification below follows
    // in either case.
    if (l->EditsTextInPlace() && !o.Contains(TRSLayerOption::loDisableTextEditOnDblClick))
        fHost.LayersActivateTextEditor(idx);
    else if (idx > 0 && o.Contains(TRSLayerOption::loPropsOnDblClick) && !pointBlocks)
        fHost.LayersShowPropertiesDialog(idx);
    fHost.DoLayerNotify(idx, TRSLayerEvent::rslDblClicked);
}

// ---------------------------------------------------------------------------------------
// Auto-scroll

void TRSViewMouse::MouseAutoScroll() {
    TRSViewport& vp = fHost.MouseViewport();
    // Tracking calls this on each move. Once the timer runs, or when no button is held, there is
    // nothing to start.
    if (fMouseMoveScrolling || !fMousePressPending)
        return;
    const int32_t x = fLastMouseMoveX, y = fLastMouseMoveY;
    if (x >= vp.OffsetX() && x < vp.OffsetX() + vp.ExtentX() && y >= vp.OffsetY() &&
        y < vp.OffsetY() + vp.ExtentY())
        return;
    // Set before the first step, because the step repeats the mouse move and its tracking comes
    // back to this method.
    fMouseMoveScrolling = true;
    fHost.SetAutoScrollTimer(true, kAutoScrollInterval);
    MouseAutoScrollStep();
}

// Scrolls by the distance of the pointer from the image area, shifts the anchors by what the view
// really moved, and repeats the last move so that the shape grows.
void TRSViewMouse::MouseAutoScrollStep() {
    TRSViewport& vp = fHost.MouseViewport();
    // The timer stops once the button that drags is up (its release ends the press) or the
    // pointer is back over the image.
    auto stop = [this] {
        fHost.SetAutoScrollTimer(false, 0);
        fMouseMoveScrolling = false;
    };
    if (!fMousePressPending || fMousePressButton != TMouseButton::mbLeft) {
        stop();
        return;
    }
    const int32_t x = fLastMouseMoveX, y = fLastMouseMoveY;
    const int32_t right = vp.OffsetX() + vp.ExtentX() - 1, bottom = vp.OffsetY() + vp.ExtentY() - 1;
    // The further out the pointer, the faster the scroll. With an area from 0 to 799, x = 810
    // gives 11 and x = -5 gives -5.
    const int32_t dx = x < vp.OffsetX() ? x - vp.OffsetX() : x > right ? x - right : 0;
    const int32_t dy = y < vp.OffsetY() ? y - vp.OffsetY() : y > bottom ? y - bottom : 0;
    if (dx == 0 && dy == 0) {
        stop();
        return;
    }
    const int32_t ox = vp.ViewX(), oy = vp.ViewY();
    fHost.SetViewXY(ox + dx, oy + dy);
    fHost.BuildLuts();
    // Measured from the view itself, since it may not move by the full step. At the end of the
    // image both values are 0 and the timer stops.
    const int32_t chx = ox - vp.ViewX(), chy = oy - vp.ViewY();
    if (chx == 0 && chy == 0) {
        stop();
        return;
    }
    // Keeps the anchors on the same image point. If the view goes from 100 to 105, chx is -5 and
    // the anchor moves 5 pixels to the left with the image.
    fHSX0 += chx;
    fHSY0 += chy;
    fHSX1 += chx;
    fHSY1 += chy;
    fHost.OffsetMousePositions(-chx, -chy);
    // The drag goes on at the pointer over the moved image.
    const bool scrolling = fMouseMoveScrolling;
    fHost.RepeatMouseMove(fLastMouseMoveShift, x, y);
    // The repeated move may change the flag, so the value from before it is put back.
    fMouseMoveScrolling = scrolling;
}

} // namespace rs
