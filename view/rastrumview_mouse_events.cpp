// The mouse state machine: press, move, release, double click and the auto-scroll timer.
#include <algorithm>
#include <cmath>

#include "controls.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rssettings.h"
#include "rsxlayers.h"
#include "rsxuserinteractions.h"

namespace rs {

namespace {

using enum TRSMouseInteractItems;
using enum TRSMouseInteractLayerItems;
using enum TShiftStateItem;

// Drives the mouse gestures of the view: selection shapes, moving and resizing a selection, layer
// drags, scrolling, zooming and level changes. A press records anchors and base values, and
// MouseDownModes sets the flags on fSel that say which gesture runs. Moves act on those flags in
// MouseMoveCaptured, or only show cursors and hints when no press is pending; the release commits
// in MouseUpModes and is tidied up by MouseUpEnd. Enabled tools can claim an event before these
// steps and still hear of it afterwards. Outside the image, a timer scrolls and replays the last
// move.
const TRSMouseInteractLayers kLayerTransform{mlMoveLayers, mlResizeLayers, mlRotateLayers};

// The end of a line from (x0, y0) to (x, y) put on the nearest horizontal, vertical or
// 45-degree direction.
TPoint ConstrainLineEnd(int32_t x0, int32_t y0, int32_t x, int32_t y) {
    // The direction is chosen by comparing twice the shorter distance with the longer. From (0,
    // 0), a pointer at (10, 4) gives (10, 0) because 10 > 8, while (10, 6) gives (10, 10). A ratio
    // of exactly two, as at (10, 5), counts as diagonal, and a line of no length returns its
    // start.
    const int32_t dx = x - x0, dy = y - y0;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    if (ax > 2 * ay)
        return TPoint{x, y0};
    if (ay > 2 * ax)
        return TPoint{x0, y};
    const int32_t d = std::max(ax, ay);
    return TPoint{x0 + (dx < 0 ? -d : d), y0 + (dy < 0 ? -d : d)};
}

} // namespace

// ---------------------------------------------------------------------------------------
// Helpers

bool TRSViewMouse::MouseAdding(const TShiftState& Shift) const {
    // Tells only whether Shift is held or locked. The callers combine it with fEnableShiftKey
    // themselves, so a new caller has to do the same or Shift would add even when it is disabled.
    return Shift.Contains(ssShift) || fShiftKeyLock.Contains(TRSShiftLockItem::rsssShift_AddToSel);
}

// When adding and subtracting both apply, adding wins, because callers test it first. With
// fEnableShiftKey off, Shift and Ctrl together therefore subtract.
bool TRSViewMouse::MouseSubtracting(const TShiftState& Shift) const {
    return Shift.Contains(ssCtrl) || fShiftKeyLock.Contains(TRSShiftLockItem::rsssCtrl_SubFromSel);
}

bool TRSViewMouse::MouseConstraining(const TShiftState& Shift) const {
    return Shift.Contains(ssAlt) || fShiftKeyLock.Contains(TRSShiftLockItem::rsssAlt_MaintainAR);
}

// Limits a point to the current layer's box, or to the shown image when there is no current layer.
// The right and bottom limits are included: offset 10 and extent 100 turn X = 150 into 110.
// std::max keeps the limits in order, which std::clamp requires, so an inverted box gives its left
// or top edge.
TPoint TRSViewMouse::ClampToLayerBox(int32_t X, int32_t Y) {
    TRastrumView& V = View();
    TRect box{V.OffsetX(), V.OffsetY(), V.OffsetX() + V.ExtentX(), V.OffsetY() + V.ExtentY()};
    if (TRSLayer* cur = V.CurrentLayerOrNull())
        box = cur->ClientAreaBox();
    return TPoint{std::clamp(X, box.Left, std::max(box.Left, box.Right)),
                  std::clamp(Y, box.Top, std::max(box.Top, box.Bottom))};
}

// The arguments are the distance the view scrolled, so the stored positions move the opposite way
// to stay on the same image content. The press anchors are not among them; MouseAutoScrollStep
// moves fHSX0 to fHSY1 itself, and fMouseDownX and fMouseDownY stay put until MouseUpEnd corrects
// for them.
void TRSViewMouse::OffsetMousePositions(int32_t dx, int32_t dy) {
    fMMoveX -= dx;
    fMMoveY -= dy;
    fPredX -= dx;
    fPredY -= dy;
    fPredLX -= dx;
    fPredLY -= dy;
}

// Takes client coordinates and stores the point in bitmap coordinates, so it keeps its place on
// the image when the view scrolls or zooms. Without a selection bitmap nothing is added.
void TRSViewMouse::AddMouseSelPoint(int32_t x, int32_t y) {
    TRastrumView& V = View();
    // The polygon was begun with its value (0 for subtracting): the point only joins it.
    if (V.fSel->SelectionBitmap() == nullptr)
        return;
    const TPoint p = V.fSel->SelToBmp(x, y, true);
    V.fSel->AddSelPointBmp(p.X, p.Y);
    V.fSel->SelectionRepaint();
}

void TRSViewMouse::FinishPolygonShape(TShiftState Shift) {
    TRastrumView& V = View();
    // Adding and subtracting keep what the mask holds: a value-0 polygon carves out of it,
    // also where the selection exists in the mask alone (a magic wand, a colour selection).
    if (!((MouseAdding(Shift) && fEnableShiftKey) || MouseSubtracting(Shift)))
        V.fSel->Model().Mask().Empty();
    // Runs after the mask has been emptied, so a replacing shape is not joined to what the mask
    // held before.
    V.EndSelect();
}

// RemoveLast is true for a double click, which drops the last outline point, and false when a
// right click or a click near the first point ends the polygon. OnSelectionChange comes last,
// after PolySelecting and the rubber band are cleared, so a handler sees a finished selection.
void TRSViewMouse::EndPolySelection(TShiftState Shift, bool RemoveLast) {
    TRastrumView& V = View();
    if (RemoveLast)
        V.fSel->Model().Outline().RemoveLastPoint();
    FinishPolygonShape(Shift);
    V.fUpdateReason = TRSUpdateReason::rsurSelectionChanged;
    V.Update();
    V.fSel->PolySelecting = false;
    V.SetPolygonRubberBand(false, TPoint{0, 0}, TPoint{0, 0});
    V.fSel->SelectionRepaint();
    if (V.OnSelectionChange)
        V.OnSelectionChange(&V);
}

void TRSViewMouse::ZoomSelection(bool AspectRatio) {
    TRastrumView& V = View();
    if (!V.fSel->Model().Selected() && !V.fSel->OutlineBeingEdited())
        return;
    // The bounds are copied before Deselect below discards the selection they come from. SelX2 and
    // SelY2 are included in the selection, hence the + 1, and anything smaller than 2 by 2 pixels
    // is not zoomed to.
    const int32_t x1 = V.SelX1(), y1 = V.SelY1();
    const int32_t w = V.SelX2() - x1 + 1, h = V.SelY2() - y1 + 1;
    if (x1 < 0 || y1 < 0 || w < 2 || h < 2)
        return;
    const double cw = V.ClientWidth(), ch = V.ClientHeight();
    V.fSel->RectSelecting = V.fSel->CircSelecting = false;
    V.Deselect();
    // Percentages at which the selection fills the client area. A selection of 200 by 100 in a
    // client area of 800 by 600 gives zx = 400 and zy = 600; the smaller one, 400, keeps all of it
    // in sight when the aspect ratio is kept.
    double zx = cw / (w / 100.0), zy = ch / (h / 100.0);
    double z = std::min(zx, zy);
    if (V.OnZoomIn)
        V.OnZoomIn(&V, z);
    if (AspectRatio) {
        V.SetZoom(z);
    } else {
        V.SetZoomX(zx);
        V.SetZoomY(zy);
    }
    // Centres the selection using the zoom that is now in force. With y1 = 50, h = 100, a zoom of
    // 400 and an image area 600 high, the top lies at 200 and the free space is 600 - 400, so the
    // origin becomes 200 - 100 = 100.
    V.SetViewXY(
        TruncToInt32(x1 * V.ZoomX() / 100) - (V.ImageAreaWidth() - TruncToInt32(w * V.ZoomX() / 100)) / 2,
        TruncToInt32(y1 * V.ZoomY() / 100) - (V.ImageAreaHeight() - TruncToInt32(h * V.ZoomY() / 100)) / 2);
}

// ---------------------------------------------------------------------------------------
// Press

void TRastrumView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TCustomViewControl::MouseDown(Button, Shift, X, Y);
    if (Visible() && HasParentWindow())
        SetFocus();
    if (fRulerParams && fRulerParams->HandleMouseDown(Button, Shift, X, Y))
        return;
    // A right press while the left button is held is no gesture.
    if (Button == TMouseButton::mbRight && Shift.Contains(ssLeft))
        return;
    // From here until the matching release, moves count as a drag. The button is kept because only
    // its own release may end the press; MouseUp passes other releases to the tools alone.
    fMousePressPending = true;
    fMousePressButton = Button;
    fSel->SelChangedByMouse = false;
    fSel->SelGripDragged = false;
    const bool left = Button == TMouseButton::mbLeft;

    // 3. Picking another layer in a selection mode with pure layer transforms.
    bool picked = false;
    // The difference of the sets is empty only if nothing beyond moving, resizing and rotating is
    // enabled for layers. An interaction that edits or creates layers thus prevents the pick.
    if (left && SelectionModeSet() && !fMsInteractLayers.Empty() &&
        (fMsInteractLayers - kLayerTransform).Empty()) {
        int32_t idx =
            FindLayerAt(X, Y, true, fSel->Options().Contains(TRSSelectionOption::rssoSelectTranspLayers));
        // A grip of the current layer goes before a layer lying under it; otherwise reaching for
        // that grip could select the neighbour instead.
        if (idx >= 0 && idx != fLayers.CurrentIndex() && FindLayerGrip(X, Y) == TRSGrip::rsNone) {
            LayersSelectEx(idx, false);
            picked = true;
        }
    }
    // 4.
    fStackEditor->ClearMoved();
    const bool noNewSelection =
        fSel->Options().Contains(TRSSelectionOption::rssoDisableNewSelection) && fSel->Model().Selected();
    bool allowed = true;
    if (fSel->Options().Contains(TRSSelectionOption::rssoSelectOnlyImageLayers)) {
        TRSLayer* cur = CurrentLayerOrNull();
        allowed = cur && cur->IsImage();
    }
    // The pick changed the current layer, so the grips are looked up anew. A press on a grip of
    // the new layer must not start a selection; with allowed false it can fall through to
    // LayerMouseDown in MouseDownModes.
    if (picked)
        allowed = allowed && FindLayerGrip(X, Y) == TRSGrip::rsNone;
    // 5.
    if (fViewport->DelayZoomFilter)
        fViewport->ActualZoomFilter = TResampleFilter::rfNone;
    TRestore<TRSSelectionBase> base{fSel->SelectionBase, fSel->SelectionBase};
    // Holds for the whole call, including the tools, because the positions handled here are client
    // coordinates. The move and release handlers set the same base.
    fSel->SelectionBase = TRSSelectionBase::rssbClientArea;
    // 6.
    fHSX0 = std::clamp(X, OffsetX(), OffsetX() + ExtentX());
    fHSY0 = std::clamp(Y, OffsetY(), OffsetY() + ExtentY());
    const TPoint p = ClampToLayerBox(X, Y);
    // The raw pointer position goes into these fields and the clamped one into the next group.
    // Scrolling, clicks and layer drags measure with raw values, while selection shapes start from
    // fHSX1 and fHSY1, which lie within the layer's box.
    fMouseDownX = fPredLX = fLastMouseMoveX = X;
    fMouseDownY = fPredLY = fLastMouseMoveY = Y;
    fPredX = fHSX1 = fMMoveX = p.X;
    fPredY = fHSY1 = fMMoveY = p.Y;
    // The origin at the press. Scrolling drags are computed from it, and MouseUpEnd uses it to
    // find out how far the view moved during a rubber band.
    fHSVX1 = ViewX();
    fHSVY1 = ViewY();
    // Lets TrackRectangle and TrackEllipse tell the polygon drawn by this drag from those that
    // existed before it.
    fSel->StartingPolyCount = PolySelCount();
    // 7.
    if (fRSBitmapValid) {
        fBaseBlackValue = fRSBitmap->BlackValue();
        fBaseWhiteValue = fRSBitmap->WhiteValue();
        // Two zeros are taken as "no levels set" and replaced by the full range of the format, 0
        // to 255 for an 8-bit image. Without this the drag would start from a range of one single
        // value.
        if (fBaseBlackValue == 0 && fBaseWhiteValue == 0)
            fBaseWhiteValue = fRSBitmap->PixelFormat() == TRSPixelFormat::rs16g   ? 65535
                              : fRSBitmap->PixelFormat() == TRSPixelFormat::rs32f ? 1
                                                                                  : 255;
    }
    // 8.
    if (left && LayersEditingLayer() >= 0)
        LayersCancelEditor(true);
    // 9. The tools that may claim the press.
    bool claimed = false;
    // The lambda returns the tool's answer as well as storing it, so that the walk can end at the
    // first tool that claims the press and claimed is not overwritten by a later one.
    ForEachEnabledTool(
        [&](TRSUserInteraction& t) { return claimed = t.MouseDownExclusive(Button, Shift, X, Y); });
    if (!claimed) {
        MouseDownModes(Button, Shift, X, Y, p.X, p.Y, allowed, noNewSelection);
        // 11.
        if (left && fMsInteractGeneral.Contains(miScroll) && HasScrollableExtent() &&
            FindLayerLinkAt(X, Y, true) < 0)
            SetTempCursor(1782, true);
    }
    // 12.
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        // Enabled tools also get the press here when one of them claimed it; a claim only keeps
        // the built-in modes out.
        t.MouseDown(Button, Shift, X, Y);
        return false;
    });
}

// The first matching branch wins: polygon or lasso, then rectangle or circle, then zoom, then
// magic wand or colour, and layers last. X and Y are the raw position, needed for grips and
// layers; px and py are the clamped one, from which shapes are built.
void TRSViewMouse::MouseDownModes(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y, int32_t px,
                                  int32_t py, bool SelectionAllowed, bool NoNewSelection) {
    TRastrumView& V = View();
    const bool left = Button == TMouseButton::mbLeft;
    const TRSMouseInteract& G = fMsInteractGeneral;
    // The preparation shared by the selection branches; true when a new shape may begin.
    auto prepare = [&]() {
        if (V.fLayerOptions.Contains(TRSLayerOption::loAutoFixRotation))
            V.LayersFixRotations(-3);
        if (V.OnBeforeSelectionChange)
            V.OnBeforeSelectionChange(&V);
        // Grips are asked before moving, since a point on a grip may lie in the selection as well.
        // Either gesture makes prepare answer false; so does NoNewSelection, which thereby still
        // lets an existing selection be moved or resized.
        const TRSGrip grip = V.SelectionGripAt(X, Y, Shift);
        if (grip != TRSGrip::rsNone) {
            V.BeginSelectionGripDrag(grip);
            return false;
        }
        V.fSel->SelectMoving = V.CanMoveSelectionAt(px, py, Shift);
        return V.fSel->SelectMoving < 0 && !NoNewSelection;
    };
    const bool pdfRgn = G.Contains(miPdfSelectRgn) && IsPdfViewerEnabled();
    if (left && (G.Contains(miSelectPolygon) || G.Contains(miSelectLasso)) && SelectionAllowed) {
        if (prepare()) {
            TRSVectorizedSelection& v = V.fSel->Model().Outline();
            if (MouseConstraining(Shift) && !v.IsEmpty() &&
                !TRSVectorizedSelection::IsSeparator(v.Point(v.PointsCount() - 1))) {
                // The outline holds bitmap points, so the last one is converted to the screen
                // before the angle is constrained. A separator at the end means that the current
                // polygon has no point yet and there is nothing to constrain against.
                const TPoint last = v.Point(v.PointsCount() - 1);
                const TPoint c = ConstrainLineEnd(V.XBmp2Scr(last.X), V.YBmp2Scr(last.Y), px, py);
                px = c.X;
                py = c.Y;
            }
            // Only the first press of a shape begins a polygon; later presses find PolySelecting
            // set and just add their point. The value given at the start decides the effect: the
            // model's intensity selects, 0 carves out.
            if (!V.fSel->PolySelecting) {
                if (MouseAdding(Shift) && fEnableShiftKey) {
                    v.BeginNewPolygon(V.fSel->Model().Intensity());
                } else if (MouseSubtracting(Shift)) {
                    v.BeginNewPolygon(0);
                } else if (!V.fSel->Options().Contains(TRSSelectionOption::rssoDisableOneClickDeselect)) {
                    V.Deselect();
                    V.fSel->Model().Outline().BeginNewPolygon(V.fSel->Model().Intensity());
                } else if (v.IsEmpty()) {
                    v.BeginNewPolygon(V.fSel->Model().Intensity());
                }
            }
            AddMouseSelPoint(px, py);
            V.fSel->PolySelecting = true;
            // PolySelecting is set for a lasso too, so code that means the click-by-click polygon
            // has to test that LassoSelecting is false.
            V.fSel->LassoSelecting = G.Contains(miSelectLasso);
            if (V.OnSelectionChanging)
                V.OnSelectionChanging(&V);
        }
    } else if (left && (G.Contains(miSelect) || pdfRgn || G.Contains(miSelectCircle)) && SelectionAllowed) {
        if (prepare()) {
            V.fSel->CircSelecting = G.Contains(miSelectCircle);
            V.fSel->RectSelecting = !V.fSel->CircSelecting;
            // An aspect ratio of 0 stands for a shape of fixed size. It can be shown at once,
            // without a drag, whereas other shapes have no size until the pointer moves.
            if (V.fSel->SelectionAspectRatio == 0) {
                if (V.fSel->CircSelecting)
                    TrackEllipse(Shift, px, py);
                else
                    TrackRectangle(Shift, px, py);
            }
            if (V.OnSelectionChanging)
                V.OnSelectionChanging(&V);
        }
    } else if (left && G.Contains(miSelectZoom)) {
        V.fSel->RectSelecting = true;
        if (V.OnSelectionChanging)
            V.OnSelectionChanging(&V);
        // The zoom rectangle is drawn as a selection and replaces the user's. MouseUpModes brings
        // the saved one back once the zoom is done.
        V.SaveSelection();
    } else if (left && (G.Contains(miSelectMagicWand) || G.Contains(miSelectChromaKey)) && SelectionAllowed) {
        // The result is not needed: the press can only start a move or a grip drag here, and the
        // area itself is selected on release, in MouseUpModes.
        prepare();
    } else if ((left || (Button == TMouseButton::mbRight &&
                         V.fSel->Options().Contains(TRSSelectionOption::rssoRightButtonSelectLayers))) &&
               !(fMsInteractLayers * kLayerTransform).Empty()) {
        V.LayerMouseDown(Button, Shift, X, Y);
    }
}

// ---------------------------------------------------------------------------------------
// Tracking shapes

void TRSViewMouse::TrackRectangle(TShiftState Shift, int32_t x, int32_t y) {
    TRastrumView& V = View();
    if (V.fSel->SelectionBitmap() == nullptr)
        return;
    MouseAutoScroll();
    // The anchor must be read after MouseAutoScroll, because that call can scroll at once and
    // shift fHSX1 and fHSY1 with the image.
    int32_t ax = V.fHSX1, ay = V.fHSY1, ex = x, ey = y;
    if (V.fSel->SelectionAspectRatio == 0) {
        // The fixed size is in image pixels and is scaled to the screen, with the pointer at the
        // centre. A width of 100 at 200 percent gives w2 = 100, so the shape runs from x - 100 to
        // x + 99, which is 200 screen pixels with both ends counted.
        const int32_t w2 = RoundToInt32(V.fSel->SelectionAbsWidth * V.ZoomX() / 100) / 2;
        const int32_t h2 = RoundToInt32(V.fSel->SelectionAbsHeight * V.ZoomY() / 100) / 2;
        ax = x - w2;
        ay = y - h2;
        ex = x + w2 - 1;
        ey = y + h2 - 1;
    }
    TRSSelOp op = TRSSelOp::rsspReplace;
    if ((MouseAdding(Shift) && fEnableShiftKey) || MouseSubtracting(Shift)) {
        // While adding or subtracting, each move draws the shape again, so the one from the
        // previous move is taken out first. The comparison protects polygons from before the
        // press: on the first move there is nothing of this drag to remove.
        if (V.PolySelCount() > V.fSel->StartingPolyCount)
            V.fSel->Model().Outline().RemoveLastPolygon();
        op = MouseAdding(Shift) && fEnableShiftKey ? TRSSelOp::rsspAdd : TRSSelOp::rsspSubtract;
    }
    V.fSel->SelectRectCore(ax, ay, ex, ey, op, MouseConstraining(Shift),
                           !V.fSel->Options().Contains(TRSSelectionOption::rssoSizeable));
    if (V.OnSelectionChanging)
        V.OnSelectionChanging(&V);
}

void TRSViewMouse::TrackEllipse(TShiftState Shift, int32_t x, int32_t y) {
    TRastrumView& V = View();
    if (V.fSel->SelectionBitmap() == nullptr)
        return;
    MouseAutoScroll();
    // The press point is the centre of the ellipse and the pointer sets its radii. A fixed size is
    // turned into the same form by putting the centre at the pointer and moving x and y outwards
    // by half the scaled size.
    int32_t ax = V.fHSX1, ay = V.fHSY1;
    if (V.fSel->SelectionAspectRatio == 0) {
        ax = x;
        ay = y;
        x += RoundToInt32(V.fSel->SelectionAbsWidth * V.ZoomX() / 100) / 2;
        y += RoundToInt32(V.fSel->SelectionAbsHeight * V.ZoomY() / 100) / 2;
    }
    TRSVectorizedSelection& v = V.fSel->Model().Outline();
    int32_t value = V.fSel->Model().Intensity();
    if ((MouseAdding(Shift) && fEnableShiftKey) || MouseSubtracting(Shift)) {
        if (V.PolySelCount() > V.fSel->StartingPolyCount)
            v.RemoveLastPolygon();
        if (!(MouseAdding(Shift) && fEnableShiftKey))
            value = 0;
    } else {
        v.Clear();
    }
    v.BeginNewPolygon(value);
    const int32_t dx = std::abs(x - ax), dy = std::abs(y - ay);
    int32_t rx = dx, ry = dy;
    if (MouseConstraining(Shift) && V.fSel->SelectionAspectRatio == -1) {
        // A ratio above 0 takes the larger distance as horizontal radius and derives the other:
        // ratio 0.5 with dx = 40 and dy = 10 gives 40 and 20. Constraining at a ratio of -1 gives
        // a circle. This is done in screen pixels, before the conversion below; at 200 percent a
        // radius of 40 becomes 20 image pixels.
        rx = ry = std::max(dx, dy);
    } else if (V.fSel->SelectionAspectRatio > 0) {
        rx = std::max(dx, dy);
        ry = RoundToInt32(rx * V.fSel->SelectionAspectRatio);
    }
    rx = TruncToInt32(rx * 100.0 / V.ZoomX());
    ry = TruncToInt32(ry * 100.0 / V.ZoomY());
    V.fSel->Model().SetSelected(true);
    // The radii are doubled into full height and width, with the height first. The centre is
    // converted on its own, so only it depends on the scroll position.
    V.fSel->AddEllipseSelPoints(V.XScr2Bmp(ax), V.YScr2Bmp(ay), 0, 2 * ry, 2 * rx);
    v.Layout = RS_SEL_LAYOUT_ELLIPSE;
    V.fSel->ShowSelectionOutline();
    V.fSel->SelectionRepaint();
    if (V.OnSelectionChanging)
        V.OnSelectionChanging(&V);
}

// ---------------------------------------------------------------------------------------
// Move

void TRastrumView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TCustomViewControl::MouseMove(Shift, X, Y);
    // Compared before the stored position is overwritten. A move message that repeats the old
    // position must not trigger the hovering scroll or shift the zone cursor.
    const bool moved = X != fLastMouseMoveX || Y != fLastMouseMoveY;
    fLastMouseMoveX = X;
    fLastMouseMoveY = Y;
    fLastMouseMoveShift = Shift;
    // A move that the rulers handled ends here only when no press is pending. During a drag it
    // carries on, so a gesture that crosses a ruler does not stall.
    if (fRulerParams && fRulerParams->HandleMouseMove(Shift, X, Y, fMousePressPending) && !fMousePressPending)
        return;
    TRestore<TRSSelectionBase> base{fSel->SelectionBase, fSel->SelectionBase};
    fSel->SelectionBase = TRSSelectionBase::rssbClientArea;
    const TPoint c = ClampToLayerBox(X, Y);
    // Copied once, so the tools, the modes and the steps after them agree on whether this is a
    // drag even if a handler ends the press in between.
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
    if (fCurrZoneCursor != TRSCursorShape::rscsDefault && moved && !handled && !fStackEditor->RubberBand())
        SetZoneCursorPos(TPoint{X, Y});
    // 8. Hovering scroll: the origin follows the pointer's place in the client area.
    if (!claimed && !captured && moved && fMsInteractGeneral.Contains(miMovingScroll)) {
        // At least 1, so the divisions below are defined and the clamp limits stay in order when
        // the client area is empty.
        const int32_t cw = std::max(1, ClientWidth()), ch = std::max(1, ClientHeight());
        int32_t mx = 0, my = 0;
        GetMaxViewXY(mx, my);
        const double fx = std::clamp(X, 0, cw - 1), fy = std::clamp(Y, 0, ch - 1);
        // The margin lets both ends be reached before the pointer is at the rim. With cw = 1000
        // and mx = 2000, X = 20 gives 0, X = 500 gives 1008 and X = 999 gives 2055. Results can
        // thus lie outside 0 to mx, so limiting them is left to SetViewXY.
        SetViewXY(TruncToInt32((fx / cw - 0.02) * 1.05 * mx), TruncToInt32((fy / ch - 0.02) * 1.05 * my));
    }
    // 10.
    if (!claimed)
        MouseMoveHints(X, Y);
    // 11.
    if (OnMouseInSel && fSel->Model().Selected() && fRSBitmapValid) {
        // The clamped point can still convert to a pixel outside the mask, as its right and bottom
        // limits are included, so the bounds are tested before the mask is read.
        const int32_t bx = XScr2Bmp(c.X), by = YScr2Bmp(c.Y);
        if (bx >= 0 && by >= 0 && bx < fSel->Model().Mask().Width() && by < fSel->Model().Mask().Height() &&
            fSel->Model().Mask().GetPixel(bx, by) != 0)
            OnMouseInSel(this);
    }
    // 12.
    if (!fSel->PolySelecting || fSel->LassoSelecting || captured) {
        // Skipped for a polygon between clicks: there MouseMoveHover stores the end of the rubber
        // band, which may have been constrained to an angle and would be lost here.
        fMMoveX = c.X;
        fMMoveY = c.Y;
    }
    // Updated after the modes have run, because moving a selection measures its step from the
    // previous position.
    fPredX = c.X;
    fPredY = c.Y;
    fPredLX = X;
    fPredLY = Y;
}

void TRSViewMouse::MouseMoveHints(int32_t X, int32_t Y) {
    TRastrumView& V = View();
    // A layer's hint, else a live link's hint or address with the hand-point cursor. A hover
    // hint goes again when the pointer leaves its layer.
    std::string hint = V.FindLayerHintAt(X, Y);
    int32_t link = -1;
    if (hint.empty()) {
        link = V.FindLayerLinkAt(X, Y, true);
        if (link >= 0) {
            const TRSLayer* l = V.GetLayer(link);
            // A link without a hint of its own shows its address.
            hint = l->Hint().empty() ? l->URL() : l->Hint();
        }
    }
    // The cursor is restored only if it is the hand, so cursors chosen by MouseMoveHover for grips
    // or layers are left alone.
    if (link >= 0)
        SetTempCursor(kHandPointCursor, false);
    else if (fCursor == kHandPointCursor)
        RestoreCursor();
    if (!hint.empty()) {
        V.SetInteractionHintEx(kHoverHintOp, hint, X, Y, "", false);
        V.fHoverHintShown = true;
        V.InvalidateClient();
    } else if (V.fHoverHintShown) {
        // The flag makes the clearing happen once, on the first move off the layer, and limits it
        // to hints shown by hovering; a hint set by some other gesture is not wiped.
        V.fHoverHintShown = false;
        V.SetInteractionHint("", 0, 0, "", false);
        V.InvalidateClient();
    }
}

void TRSViewMouse::MouseMoveHover(TShiftState Shift, int32_t X, int32_t Y, int32_t cx, int32_t cy) {
    TRastrumView& V = View();
    if (V.fSel->PolySelecting && !V.fSel->LassoSelecting) {
        // The rubber band from the last point to the pointer.
        const TRSVectorizedSelection& v = V.fSel->Model().Outline();
        if (!v.IsEmpty() && !TRSVectorizedSelection::IsSeparator(v.Point(v.PointsCount() - 1))) {
            const TPoint last = v.Point(v.PointsCount() - 1);
            if (MouseConstraining(Shift)) {
                const TPoint k = ConstrainLineEnd(V.XBmp2Scr(last.X), V.YBmp2Scr(last.Y), cx, cy);
                cx = k.X;
                cy = k.Y;
            }
            // The constrained end is stored as the current position as well as drawn. The last
            // outline point stays in bitmap coordinates for the rubber band, while the pointer end
            // is in client coordinates.
            fMMoveX = cx;
            fMMoveY = cy;
            V.SetPolygonRubberBand(true, last, TPoint{cx, cy});
        }
        if (V.OnSelectionChanging)
            V.OnSelectionChanging(&V);
        return;
    }
    // When layers can only be transformed, a layer grip under the pointer takes precedence over
    // the selection's cursors, which matches the choice made in MouseDown.
    const bool pureTransform = !fMsInteractLayers.Empty() && (fMsInteractLayers - kLayerTransform).Empty();
    if (SelectionModeSet() && !(pureTransform && V.FindLayerGrip(X, Y) != TRSGrip::rsNone)) {
        const TRSGrip grip = V.SelectionGripAt(X, Y, Shift);
        // Raised on each such hover, also with rsNone, so a handler can notice that the pointer
        // has left a grip.
        if (V.OnMouseInResizingGrip)
            V.OnMouseInResizingGrip(&V, grip);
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
        if (V.CanMoveSelectionAt(cx, cy, Shift) == 0)
            SetTempCursor(1790, false);
        else if (MouseAdding(Shift) && fEnableShiftKey && (fLCursor == 1785 || fLCursor == 1793))
            SetTempCursor(fLCursor == 1785 ? 1791 : 1794, false);
        else if (MouseSubtracting(Shift) && fLCursor == 1785)
            SetTempCursor(1792, false);
        else
            RestoreCursor();
        return;
    }
    if (!(fMsInteractLayers * kLayerTransform).Empty()) {
        int32_t gripLayer = V.fLayers.CurrentIndex();
        const TRSGrip grip = HoverLayerGrip(X, Y, gripLayer);
        if (grip == TRSGrip::rsRotate) {
            const TPoint c = TRSStackEditor::RotationCentreScr(*V.GetLayer(gripLayer));
            // The rotation cursor depends on the quadrant around the layer's centre. Screen Y
            // grows downwards, so a smaller Y means above; a pointer to the left and above gets
            // 1814.
            const bool left = X < c.X, above = Y < c.Y;
            SetTempCursor(left ? (above ? 1814 : 1811) : (above ? 1812 : 1813), false);
        } else if (grip != TRSGrip::rsNone && grip != TRSGrip::rsRotationCenter) {
            const bool diag1 = grip == TRSGrip::rsTopLeft || grip == TRSGrip::rsBottomRight;
            const bool diag2 = grip == TRSGrip::rsTopRight || grip == TRSGrip::rsBottomLeft;
            const bool horz = grip == TRSGrip::rsLeftSide || grip == TRSGrip::rsRightSide;
            SetTempCursor(diag1 ? 1786 : diag2 ? 1788 : horz ? 1789 : 1787, false);
        } else {
            const int32_t idx = V.FindLayerAt(
                X, Y, true, V.fSel->Options().Contains(TRSSelectionOption::rssoSelectTranspLayers));
            TRSLayer* l = idx >= 0 ? V.GetLayer(idx) : nullptr;
            if (grip == TRSGrip::rsNone && l && !l->Locked() && fMsInteractLayers.Contains(mlMoveLayers))
                SetTempCursor(1790, false);
            else
                RestoreCursor();
        }
        // With a single layer there is nothing to tell apart, so no notice is sent. This search
        // differs from the one for the cursor: it is not limited to selectable layers.
        if ((V.OnLayerNotify || V.OnLayerNotifyEx) && V.LayersCount() >= 2) {
            const int32_t idx = V.FindLayerAt(X, Y, false, true);
            if (idx >= 0)
                V.DoLayerNotify(idx, TRSLayerEvent::rslMouseOver);
        }
    }
}

// Finds the grip a press would take and the layer it belongs to. GripLayer starts as the current
// layer and changes only when several layers can be selected, where the grip may belong to another
// one. The rotation zone comes first, and only while no rotation grip is shown.
TRSGrip TRSViewMouse::HoverLayerGrip(int32_t X, int32_t Y, int32_t& GripLayer) {
    TRastrumView& V = View();
    GripLayer = V.fLayers.CurrentIndex();
    const TRSMouseInteractLayers& L = fMsInteractLayers;
    TRSLayer* cur = V.CurrentLayerOrNull();
    // Near the grips of the current layer but off it: turning.
    if (L.Contains(mlRotateLayers) && !V.fLayerOptions.Contains(TRSLayerOption::loShowRotationGrip) &&
        V.fStackEditor->InRotationZone(X, Y))
        return TRSGrip::rsRotate;
    if (!L.Contains(mlResizeLayers) && !L.Contains(mlRotateLayers))
        return TRSGrip::rsNone;
    TRSGrip grip = TRSGrip::rsNone;
    if (V.fLayerOptions.Contains(TRSLayerOption::loAllowMultiSelect))
        grip = V.FindGripOfAnySelLayer(X, Y, GripLayer, !L.Contains(mlEditLayerPoints));
    else if (cur && !cur->Locked() &&
             (!L.Contains(mlEditLayerPoints) || !cur->SupportsFeature(TRSLayerFeatures::rslfPointEditing)))
        grip = V.FindLayerGrip(X, Y);
    // Drops results that cannot be used: a grip without a layer, or a sizing grip while resizing
    // is not enabled. The caller can then index the layer without another test.
    if (GripLayer < 0 || (grip != TRSGrip::rsRotate && !L.Contains(mlResizeLayers)))
        return TRSGrip::rsNone;
    return grip;
}

// Carries on the gesture that the press started; the first condition that holds takes the move.
// The result is true when the move was used for the levels, or when LayerMouseMove says so, and
// MouseMove then leaves the zone cursor where it is.
bool TRSViewMouse::MouseMoveCaptured(TShiftState Shift, int32_t X, int32_t Y, int32_t cx, int32_t cy) {
    TRastrumView& V = View();
    const TRSMouseInteract& G = fMsInteractGeneral;
    if (G.Contains(miScroll) && fMousePressButton == TMouseButton::mbLeft) {
        // Measured from the press and not from the last move, so rounding does not add up. With
        // origin 100, a press at 300, a pointer at 250 and a rate of 1, the new origin is 100 + 50
        // = 150: the image follows the pointer.
        V.SetViewXY(V.fHSVX1 - TruncToInt32((X - fMouseDownX) * V.fMouseScrollRate),
                    V.fHSVY1 - TruncToInt32((Y - fMouseDownY) * V.fMouseScrollRate));
        return false;
    }
    if (G.Contains(miAdjustBlackWhite) && V.fRSBitmapValid) {
        SetTempCursor(1817, false);
        const TRSPixelFormat pf = V.fRSBitmap->PixelFormat();
        // Range and centre are always taken from the values at the press, so going back to the
        // start restores them. Levels 0 and 255 give a range of 256 and a centre of 128, from
        // which the formulas below return 0 and 255 again.
        double range = V.fBaseWhiteValue - V.fBaseBlackValue + 1;
        double centre = V.fBaseBlackValue + 0.5 + (range - 1) / 2;
        const double t =
            (X - fMouseDownX) / static_cast<double>(std::max(1, V.ClientWidth())) * 8 / V.fMouseScrollRate;
        // Horizontal movement scales the range by powers of two: at rate 1, an eighth of the
        // client width to the right doubles it. From 256 that gives 512, with black at -128 and
        // white at 383. The lower limit keeps the range above zero.
        range = std::max(0.01, range * std::pow(2.0, t));
        const double s = pf == TRSPixelFormat::rs16g   ? 2730.625
                         : pf == TRSPixelFormat::rs32f ? 1.0 / 24
                                                       : 255;
        centre -=
            (Y - fMouseDownY) / static_cast<double>(std::max(1, V.ClientHeight())) * s * V.fMouseScrollRate;
        const double black = centre - 0.5 - (range - 1) / 2;
        double white = centre - 0.5 + (range - 1) / 2;
        // A range below 1 would put white under black. For the integer formats white is therefore
        // held at least one step above it.
        if (pf != TRSPixelFormat::rs32f && white < black + 1)
            white = black + 1;
        V.fRSBitmap->SetBlackValue(black);
        V.fRSBitmap->SetWhiteValue(white);
        V.fUpdateBackBuffer = true;
        V.InvalidateClient();
        V.DoViewChange(3);
        return true;
    }
    if (V.fSel->SelectResizing != TRSGrip::rsNone) {
        MouseAutoScroll();
        // The grip is taken from the result because a resize may hand back a different one to go
        // on with.
        V.fSel->SelectResizing =
            V.SelectionGripResize(V.fSel->SelectResizing, cx, cy, false,
                                  MouseConstraining(Shift) || V.fSel->SelectionAspectRatio > 0);
        // Marks the press as a drag even if the pointer returns to its starting point, where
        // MouseUpModes would otherwise take the release for a plain click.
        V.fSel->SelGripDragged = true;
        if (V.OnSelectionChanging)
            V.OnSelectionChanging(&V);
        return false;
    }
    if (V.fSel->SelectMoving >= 0) {
        if (V.fSel->Options().Contains(TRSSelectionOption::rssoCanScroll))
            MouseAutoScroll();
        // Both ends are converted before subtracting. At 300 percent, pointer steps of one pixel
        // convert to 0, 0, 1, so the selection keeps up; converting each one-pixel difference
        // alone would give 0 every time.
        V.fSel->MoveSelectionBy(V.XScr2Bmp(cx) - V.XScr2Bmp(fPredX), V.YScr2Bmp(cy) - V.YScr2Bmp(fPredY));
        V.fSel->SelGripDragged = true;
        if (V.OnSelectionChanging)
            V.OnSelectionChanging(&V);
        return false;
    }
    if (V.fSel->RectSelecting) {
        TrackRectangle(Shift, cx, cy);
        return false;
    }
    if (V.fSel->PolySelecting) {
        MouseAutoScroll();
        // A lasso gets its line from these points, one per move. A click-by-click polygon also
        // gains points this way while the button is held down.
        AddMouseSelPoint(cx, cy);
        if (V.OnSelectionChanging)
            V.OnSelectionChanging(&V);
        return false;
    }
    if (V.fSel->CircSelecting) {
        TrackEllipse(Shift, cx, cy);
        return false;
    }
    return V.LayerMouseMove(Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Release

void TRastrumView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TCustomViewControl::MouseUp(Button, Shift, X, Y);
    if (!fInteractionHint.empty()) {
        SetInteractionHint("", 0, 0, "", false);
        fHoverHintShown = false;
        InvalidateClient();
    }
    if (fRulerParams && fRulerParams->HandleMouseUp(Button, Shift, X, Y))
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
    // Cleared before the modes run, so that a MouseAutoScroll reached from one of them cannot
    // start the timer again after the button is up.
    fMousePressPending = false;
    if (fMouseMoveScrolling) {
        KillWindowTimer(kAutoScrollTimerId);
        fMouseMoveScrolling = false;
    }
    TRestore<TRSSelectionBase> base{fSel->SelectionBase, fSel->SelectionBase};
    fSel->SelectionBase = TRSSelectionBase::rssbClientArea;
    bool claimed = false;
    ForEachEnabledTool(
        [&](TRSUserInteraction& t) { return claimed = t.MouseUpExclusive(Button, Shift, X, Y); });
    // Only remembered here. MouseUpEnd raises OnSelectionChange from it, after the tools have seen
    // the release.
    if (!claimed && MouseUpModes(Button, Shift, X, Y))
        fSel->SelChangedByMouse = true;
    ForEachEnabledTool([&](TRSUserInteraction& t) {
        t.MouseUp(Button, Shift, X, Y);
        return false;
    });
    // Runs for a claimed release too, since the flags set by the press have to be cleared in that
    // case as well.
    MouseUpEnd(Button, Shift, X, Y);
}

// Commits the gesture and returns true if the selection changed. Notices and links come first,
// then zooming and scrolling, then the selection modes in order. An early return may leave flags
// set; MouseUpEnd clears them.
bool TRSViewMouse::MouseUpModes(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRastrumView& V = View();
    const TRSMouseInteract& G = fMsInteractGeneral;
    const bool left = Button == TMouseButton::mbLeft;
    // Clamped like the press was, so a click outside the box compares equal to its own start and
    // counts as still.
    const TPoint h = ClampToLayerBox(X, Y);
    const bool still = h.X == V.fHSX1 && h.Y == V.fHSY1 && !V.fSel->SelGripDragged;
    const bool oneClickDeselect =
        !V.fSel->Options().Contains(TRSSelectionOption::rssoDisableOneClickDeselect);
    const bool adding = MouseAdding(Shift) && fEnableShiftKey;
    auto selectionChanged = [&] {
        V.fUpdateReason = TRSUpdateReason::rsurSelectionChanged;
        V.Update();
    };
    if (V.OnLayerNotify || V.OnLayerNotifyEx) {
        const int32_t idx = V.FindLayerAt(X, Y, false, true);
        if (idx >= 0 && (left || Button == TMouseButton::mbRight))
            V.DoLayerNotify(idx, left ? TRSLayerEvent::rslLeftClicked : TRSLayerEvent::rslRightClicked);
    }
    if (left && V.OnClickLink) {
        const int32_t link = V.FindLayerLinkAt(X, Y, true);
        if (link >= 0) {
            V.OnClickLink(&V, V.GetLayer(link)->URL(), link);
            return false;
        }
    }
    // Zooming asks for a click on exactly the pressed pixel, in raw coordinates, so a drag in a
    // combined scroll and zoom mode ends as a scroll. The right button zooms out only when there
    // is no popup menu that needs it.
    if ((G.Contains(miZoom) || G.Contains(miSmoothZoom)) && X == fMouseDownX && Y == fMouseDownY) {
        if (left) {
            if (G.Contains(miScroll))
                RestoreCursor();
            V.ZoomIn(false, X, Y);
        } else if (Button == TMouseButton::mbRight && V.PopupMenu() == nullptr) {
            V.ZoomOut(false, X, Y);
        }
        V.fSel->PolySelecting = false;
        return false;
    }
    if (!left)
        return false;
    if (G.Contains(miScroll) && V.HasScrollableExtent()) {
        V.SetViewXY(V.fHSVX1 - TruncToInt32((X - fMouseDownX) * V.fMouseScrollRate),
                    V.fHSVY1 - TruncToInt32((Y - fMouseDownY) * V.fMouseScrollRate));
        RestoreCursor();
        return false;
    }
    if (G.Contains(miSelectZoom)) {
        // ZoomSelection needs the drawn rectangle and removes it, so the saved selection may be
        // restored only afterwards.
        ZoomSelection(
            V.fViewport->DisplayOptions.Contains(TRSDisplayOptionsItem::rsdoMaintainAROnZoomSelect));
        V.fSel->RectSelecting = false;
        V.RestoreSelection(true, TRSRSOptions::rsrsMoveToAdapt);
        return false;
    }
    const bool rectLike = G.Contains(miSelect) || (G.Contains(miPdfSelectRgn) && V.fSel->RectSelecting);
    if (rectLike || G.Contains(miSelectCircle)) {
        const bool circle = !rectLike;
        if (!still || V.fSel->SelectResizing != TRSGrip::rsNone || V.fSel->SelectMoving >= 0) {
            // A new or resized shape replaces the mask unless it adds or subtracts. A pure move is
            // not in this list and keeps the mask for EndSelect.
            if ((V.fSel->RectSelecting || V.fSel->CircSelecting ||
                 V.fSel->SelectResizing != TRSGrip::rsNone) &&
                !(adding || MouseSubtracting(Shift)))
                V.fSel->Model().Mask().Empty();
            if (V.fSel->SelectResizing != TRSGrip::rsNone)
                V.fSel->SelectResizing = TRSGrip::rsNone;
            V.EndSelect();
            V.fSel->RectSelecting = V.fSel->CircSelecting = false;
            V.fSel->SelectMoving = -1;
            selectionChanged();
            return true;
        }
        if (circle && V.fSel->SelectionAspectRatio == 0)
            return false;
        V.fSel->RectSelecting = V.fSel->CircSelecting = false;
        if (oneClickDeselect) {
            V.Deselect();
            return !circle;
        }
        return false;
    }
    if (G.Contains(miSelectLasso)) {
        // A lasso click without movement encloses nothing, so it is dropped and serves as a click
        // to deselect where the options allow that.
        if (still && V.fSel->SelectMoving < 0 && V.fSel->SelectResizing == TRSGrip::rsNone) {
            V.fSel->PolySelecting = false;
            if (oneClickDeselect) {
                V.Deselect();
                return true;
            }
            return false;
        }
        if (V.fSel->PolySelecting || V.fSel->SelectResizing != TRSGrip::rsNone) {
            V.fSel->SelectResizing = TRSGrip::rsNone;
            FinishPolygonShape(Shift);
        } else {
            V.EndSelect();
        }
        V.fSel->PolySelecting = false;
        V.fSel->SelectMoving = -1;
        selectionChanged();
        return true;
    }
    if (G.Contains(miSelectPolygon)) {
        // Releasing the button does not finish a polygon, whose points are added by presses. Only
        // a grip drag or a move is completed here; the ends of the shape itself are handled in
        // MouseUpEnd and ViewDblClick.
        bool changed = false;
        if (V.fSel->SelectResizing != TRSGrip::rsNone) {
            V.fSel->SelectResizing = TRSGrip::rsNone;
            FinishPolygonShape(Shift);
            changed = true;
        }
        if (V.fSel->SelectMoving >= 0) {
            V.EndSelect();
            V.fSel->SelectMoving = -1;
            changed = true;
        }
        selectionChanged();
        return changed;
    }
    if (G.Contains(miSelectMagicWand) || G.Contains(miSelectChromaKey)) {
        if (V.fSel->SelectMoving >= 0 || V.fSel->SelectResizing != TRSGrip::rsNone) {
            if (V.fSel->SelectResizing != TRSGrip::rsNone) {
                V.fSel->SelectResizing = TRSGrip::rsNone;
                FinishPolygonShape(Shift);
            } else {
                V.EndSelect();
            }
            V.fSel->SelectMoving = -1;
            selectionChanged();
            return true;
        }
        // The press ignored the answer of prepare, so the ban on new selections has to be applied
        // again here.
        if (V.fSel->Options().Contains(TRSSelectionOption::rssoDisableNewSelection) &&
            V.fSel->Model().Selected())
            return false;
        const TRSSelOp op = adding                    ? TRSSelOp::rsspAdd
                            : MouseSubtracting(Shift) ? TRSSelOp::rsspSubtract
                                                      : TRSSelOp::rsspReplace;
        SetTempCursor(-11, false);
        try {
            if (G.Contains(miSelectChromaKey))
                V.SelectChromaKey(X, Y, op);
            else
                V.SelectMagicWand(X, Y, op);
        } catch (const ERSException&) {
            // A point outside the image selects nothing.
        }
        // Placed after the catch, so the cursor is also put back when the point selected nothing.
        RestoreCursor();
        selectionChanged();
        return true;
    }
    return false;
}

void TRSViewMouse::MouseUpEnd(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRastrumView& V = View();
    if (Button == TMouseButton::mbLeft) {
        if (V.fSel->RectMoving) {
            V.fSel->RectMoving = false;
            V.fSel->Model().Mask().Empty();
            V.EndSelect();
        }
        V.LayerMouseUp(Button, Shift, X, Y);
        // Reached with a grip still set when no mode finished the resize, for example because a
        // tool claimed the release. The shape is committed here so that it is not left half done.
        if (V.fSel->SelectResizing != TRSGrip::rsNone) {
            V.fSel->SelectResizing = TRSGrip::rsNone;
            FinishPolygonShape(Shift);
        }
        V.fSel->RectSelecting = V.fSel->CircSelecting = false;
        // A polygon has to stay open between clicks, so only a lasso ends with the button.
        if (V.fSel->LassoSelecting)
            V.fSel->PolySelecting = false;
        V.fSel->SelectMoving = -1;
        if (V.fSel->SelChangedByMouse) {
            V.fSel->SelChangedByMouse = false;
            if (V.OnSelectionChange)
                V.OnSelectionChange(&V);
        }
    }
    if (V.fSel->PolySelecting && !V.fSel->LassoSelecting) {
        const bool rightEnds =
            Button == TMouseButton::mbRight &&
            V.fSel->Options().Contains(TRSSelectionOption::rssoRightButtonTerminatePolySelect);
        bool nearFirst = false;
        if (Button == TMouseButton::mbLeft &&
            V.fSel->Options().Contains(TRSSelectionOption::rssoAutoTerminatePolySelect) &&
            V.PolySelCount() > 1) {
            // The first point of the polygon being drawn (after its last separator).
            const TRSVectorizedSelection& v = V.fSel->Model().Outline();
            // Walks back to the separator before the current polygon. For points A, B, separator,
            // C, D, E the index goes from 5 to 3, which is C. An empty outline gives -1, and the
            // count below then comes to 1, so nothing is read.
            int32_t first = v.PointsCount() - 1;
            while (first > 0 && !TRSVectorizedSelection::IsSeparator(v.Point(first - 1)))
                --first;
            // At least two points are needed, or the first click would lie near itself and close
            // the polygon at once.
            if (v.PointsCount() - first > 1) {
                const TPoint f = v.Point(first);
                const int32_t PolygonAutoCloseDistance = GetGlobalSettings()->PolygonAutoCloseDistance();
                // Measured in screen pixels, so the catching distance feels the same at each zoom;
                // a distance equal to the setting is already too far.
                nearFirst = std::abs(V.XBmp2Scr(f.X) - X) < PolygonAutoCloseDistance &&
                            std::abs(V.YBmp2Scr(f.Y) - Y) < PolygonAutoCloseDistance;
            }
        }
        if (rightEnds || nearFirst)
            EndPolySelection(Shift, false);
    }
    // Puts back the filter that MouseDown may have switched off for the drag, and updates only if
    // there is a difference.
    if (V.fViewport->ActualZoomFilter != V.fViewport->ZoomFilter) {
        V.fViewport->ActualZoomFilter = V.fViewport->ZoomFilter;
        V.Update();
    }
    if (V.fStackEditor->RubberBand()) {
        V.fStackEditor->EndRubberBand();
        // Moves the press point along with any scrolling since. A press at 100 with origin 0 then
        // and 40 now gives 60. The rectangle below is sorted with min and max, so the band may be
        // drawn in any direction.
        const int32_t sx = fMouseDownX + V.fHSVX1 - V.ViewX(), sy = fMouseDownY + V.fHSVY1 - V.ViewY();
        V.LayersSelectRange(TRect{std::min(sx, fLastMouseMoveX), std::min(sy, fLastMouseMoveY),
                                  std::max(sx, fLastMouseMoveX), std::max(sy, fLastMouseMoveY)});
    }
}

// ---------------------------------------------------------------------------------------
// Double click

void TRastrumView::ViewDblClick(int32_t X, int32_t Y, bool ShiftHeld) {
    TShiftState shift;
    if (ShiftHeld)
        shift.Include(ssShift);
    if (fSel->PolySelecting && !fSel->LassoSelecting) {
        EndPolySelection(shift, true);
        return;
    }
    bool claimed = false;
    ForEachEnabledTool([&](TRSUserInteraction& t) { return claimed = t.DoubleClickExclusive(X, Y); });
    if (claimed)
        return;
    if (LayersCount() <= 1 && !OnLayerNotify && !OnLayerNotifyEx)
        return;
    // The open press is completed first, so that no drag is still running when an editor or a
    // dialog opens.
    if (fMousePressPending)
        MouseUp(TMouseButton::mbLeft, TShiftState{}, fMouseDownX, fMouseDownY);
    // Uses the place of the press and not X and Y, so the layer found is the one the press acted
    // on.
    const int32_t idx = FindLayerAt(fMouseDownX, fMouseDownY, false,
                                    fSel->Options().Contains(TRSSelectionOption::rssoSelectTranspLayers));
    if (idx < 0)
        return;
    TRSLayer* l = GetLayer(idx);
    bool pointBlocks = false;
    if (fMsInteractLayers.Contains(mlClickCreatePolylineLayers) ||
        fMsInteractLayers.Contains(mlDrawCreatePolylineLayers)) {
        int32_t found = -1, point = -1, before = -1;
        // Where clicks can create polylines, a double click on a point of the layer does not open
        // the properties dialog. It does not hold back the text editor or the notice.
        FindLayerPointAt(fMouseDownX, fMouseDownY, idx, found, point, false, before, false);
        pointBlocks = point >= 0;
    }
    if (l->EditsTextInPlace() && !fLayerOptions.Contains(TRSLayerOption::loDisableTextEditOnDblClick))
        LayersActivateTextEditor(idx);
    else if (idx > 0 && fLayerOptions.Contains(TRSLayerOption::loPropsOnDblClick) && !pointBlocks)
        LayersShowPropertiesDialog(idx);
    // Sent whether or not an editor or a dialog was opened, and after it.
    DoLayerNotify(idx, TRSLayerEvent::rslDblClicked);
}

// ---------------------------------------------------------------------------------------
// Auto-scroll

void TRSViewMouse::MouseAutoScroll() {
    TRastrumView& V = View();
    if (V.fMouseMoveScrolling || !fMousePressPending)
        return;
    const int32_t x = fLastMouseMoveX, y = fLastMouseMoveY;
    // Uses the raw pointer position, since a clamped one would hardly ever count as outside.
    // Inside the image no timer is needed.
    if (x >= V.OffsetX() && x < V.OffsetX() + V.ExtentX() && y >= V.OffsetY() &&
        y < V.OffsetY() + V.ExtentY())
        return;
    // Set before the first step: the step replays MouseMove, which can lead back here through the
    // tracking methods, and the flag stops that second entry.
    V.fMouseMoveScrolling = true;
    V.SetWindowTimer(kAutoScrollTimerId, kAutoScrollInterval);
    MouseAutoScrollStep();
}

void TRSViewMouse::MouseAutoScrollStep() {
    TRastrumView& V = View();
    // The timer stops once the button that drags is up (its release ends the press) or the
    // pointer is back over the image.
    auto stop = [this, &V] {
        V.KillWindowTimer(kAutoScrollTimerId);
        V.fMouseMoveScrolling = false;
    };
    if (!fMousePressPending || fMousePressButton != TMouseButton::mbLeft) {
        stop();
        return;
    }
    const int32_t x = fLastMouseMoveX, y = fLastMouseMoveY;
    const int32_t right = V.OffsetX() + V.ExtentX() - 1, bottom = V.OffsetY() + V.ExtentY() - 1;
    // The distance past the edge is the scroll step, so the view moves faster the farther out the
    // pointer is. With offset 0 and extent 400 the last pixel is 399, and x = 415 gives 16.
    const int32_t dx = x < V.OffsetX() ? x - V.OffsetX() : x > right ? x - right : 0;
    const int32_t dy = y < V.OffsetY() ? y - V.OffsetY() : y > bottom ? y - bottom : 0;
    if (dx == 0 && dy == 0) {
        stop();
        return;
    }
    const int32_t ox = V.ViewX(), oy = V.ViewY();
    V.SetViewXY(ox + dx, oy + dy);
    V.BuildLuts();
    // The change is read back because the view may have moved less than asked. Going from 100 to
    // 116 gives -16, the way the content moved on the screen; no change in either direction means
    // the end is reached and the timer can stop.
    const int32_t chx = ox - V.ViewX(), chy = oy - V.ViewY();
    if (chx == 0 && chy == 0) {
        stop();
        return;
    }
    // The anchors go with the content, so a shape keeps its starting point on the image while the
    // view scrolls under the pointer.
    V.fHSX0 += chx;
    V.fHSY0 += chy;
    V.fHSX1 += chx;
    V.fHSY1 += chy;
    // The signs are turned because OffsetMousePositions subtracts: the stored positions move by
    // chx and chy like the anchors.
    OffsetMousePositions(-chx, -chy);
    // The drag goes on at the pointer over the moved image.
    const bool scrolling = V.fMouseMoveScrolling;
    V.MouseMove(fLastMouseMoveShift, x, y);
    V.fMouseMoveScrolling = scrolling;
}

} // namespace rs
