/*
 * Places lines, polylines and angles point by point, edits the points of existing layers, and
 * bends lines into curves, also serving as the length, path and angle measure. A press decides
 * between creating, editing, adding or deleting a point and bending; moves go to CreatingMove,
 * EditingMove or BendLine, and Enact or Cancel ends the work through ResetState. While a path is
 * drawn, fCreatingPtCount is the number of settled points and so the index of the one still
 * following the pointer. ResetState removes whatever layer fCreatingLayerIdx names, so a finished
 * layer must be detached from it first.
 */
#include "rsxlayerpoints.h"

#include <algorithm>
#include <cmath>

#include "graphics.h"
#include "rastrumview.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsundostore.h"
#include "rsutils_gui.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsviewtools_keys.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_line.h"
#include "rsxtoolproc.h"

namespace rs {

namespace {

constexpr int32_t kPointsEditOp = 129;
// Hint operations while creating: a line's length and angle, a polyline's pointer, an angle.
constexpr int32_t kHintOpLine = 116, kHintOpPolyline = 117, kHintOpAngle = 132, kHintOpLayerRuler = 800;
// Hover cursors over points: remove, add (a polyline segment), move.
constexpr int32_t kCursorRemovePoint = 1792, kCursorAddPoint = 1791;
// The low byte holds red, so 0x0000FF is pure red and not blue.
constexpr TColor kMeasureRed = ToColor(0x0000FF);

// Gives the direction from A to B in degrees, turned from the radians of LineAngle.
double Degrees(const TPoint& A, const TPoint& B) {
    return LineAngle(A.X, A.Y, B.X, B.Y) * 180 / M_PI;
}

// What a measurement of a layer placed so reports, and the hint shown while it is placed.
TRSMeasureType PlacingMeasure(TRSPointPlacing P) {
    return P == TRSPointPlacing::rsppArms ? TRSMeasureType::rsmAngle : TRSMeasureType::rsmLength;
}
int32_t PlacingHintOp(TRSPointPlacing P) {
    return P == TRSPointPlacing::rsppSegment ? kHintOpLine
           : P == TRSPointPlacing::rsppPath  ? kHintOpPolyline
                                             : kHintOpAngle;
}

} // namespace

// The bend is half the length of AB divided by the pointer's distance from its midpoint, so it
// falls as the pointer moves away. For A (0, 0), B (100, 0) and P (50, 25) the distance is 25 and
// the value 100 / 50 = 2 before the sign; at (50, 50) it is 1.
double LineCurveValue(const TPoint& A, const TPoint& B, const TPoint& P, bool Circular) {
    const TPoint M{std::min(A.X, B.X) + std::abs(B.X - A.X) / 2,
                   std::min(A.Y, B.Y) + std::abs(B.Y - A.Y) / 2};
    const double d = std::hypot(double(P.X - M.X), double(P.Y - M.Y));
    // A pointer on the midpoint would divide by zero; it gives no bend.
    if (d == 0)
        return 0;
    double c = std::hypot(double(B.X - A.X), double(B.Y - A.Y)) / (2 * d);
    // A circular bend has only two outcomes. With AB 100 long, a pointer at least 12.5 from the
    // midpoint gives 1, and a nearer one gives 0.
    if (Circular)
        c = c <= 4 ? 1 : 0;
    const double v = Degrees(A, B), w = Degrees(A, P);
    // The sign tells on which side of AB the pointer lies: it is negative when the direction to P
    // is less than 180 degrees past that of AB. The second form handles the wrap at 360: with v =
    // 270, both w = 300 and w = 45 are negative.
    const bool negative = v < 180 ? w > v && w < v + 180 : w > v || w < v - 180;
    return negative ? -c : c;
}

TRSLayerPointsInteraction::TRSLayerPointsInteraction(TRastrumView* Parent) : TRSUserInteraction(Parent) {
    fCancelOnModeChange = true;
    fSetup.LayerKind = TRSLayerKind::rslkLine;
}

TRSLayerKind TRSLayerPointsInteraction::LayerKind() const {
    using enum TRSMouseInteractItems;
    // A measure ignores the kind in the setup and takes it from the view's mode, the path going
    // before the angle and a plain line being the fallback.
    if (IsRuler()) {
        const TRSMouseInteract g = fParent->MouseInteractGeneral();
        return g.Contains(miMeasurePath)    ? TRSLayerKind::rslkPolyline
               : g.Contains(miMeasureAngle) ? TRSLayerKind::rslkAngle
                                            : TRSLayerKind::rslkLine;
    }
    // A kind that is not placed by points makes a line.
    const TRSLayerKind k = fSetup.LayerKind;
    return LayerKindPointPlacing(k) != TRSPointPlacing::rsppNone ? k : TRSLayerKind::rslkLine;
}

// Gives nullptr before the first move adds the layer, and also when the index has run past the end
// of the list, so callers must test it after running handlers.
TRSLayer* TRSLayerPointsInteraction::CreatingLayer() {
    return fCreatingLayerIdx >= 0 && fCreatingLayerIdx < fParent->LayersCount()
               ? fParent->GetLayer(fCreatingLayerIdx)
               : nullptr;
}

bool TRSLayerPointsInteraction::LineLock(TShiftState Shift) const {
    return Shift.Contains(TShiftStateItem::ssShift) ||
           fParent->ShiftKeyLock().Contains(TRSShiftLockItem::rsssShift_LineLock);
}

// The point makes a round trip through bitmap pixels, where it is clamped to layer 0 with the far
// edges included. With layer 0 at 0 and 800 wide, a pointer over column 830 comes back as the
// screen position of 800. Without the option the point is returned unchanged.
TDPoint TRSLayerPointsInteraction::LimitToLayer0(const TDPoint& P) {
    TRastrumView& v = *fParent;
    TRSLayer* l0 = v.GetLayer(0);
    if (!v.LayerOptions().Contains(TRSLayerOption::loPreventOutOfBounds) || !l0)
        return P;
    const int32_t bx = std::clamp(v.XScr2Bmp(RoundToInt32(P.X)), l0->PosX(), l0->PosX() + l0->Width());
    const int32_t by = std::clamp(v.YScr2Bmp(RoundToInt32(P.Y)), l0->PosY(), l0->PosY() + l0->Height());
    return {double(v.XBmp2Scr(bx)), double(v.YBmp2Scr(by))};
}

// Must be called before the points change, as the entry is to hold the state to go back to. It
// does nothing unless both the undo kernel and the view's option ask for automatic undo and the
// view has a recorder.
void TRSLayerPointsInteraction::SaveEditUndo() {
    TRastrumView& v = *fParent;
    const TRSToolProcKernels& k = ToolProcKernels();
    if (k.AutoUndo && k.AutoUndo(v) && v.LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser))
        if (IRSUndoRecorder* r = v.UndoRecorder())
            r->SaveUndo(GetMsgWord(TMsgLanguageWords::RSMsg_EditPointsOfLayerLines),
                        TRSUndoSource::rsuObjectsAndLayers, true, kPointsEditOp);
}

// ---------------------------------------------------------------------------------------
// Mouse

bool TRSLayerPointsInteraction::MouseDownExclusive(TMouseButton Button, TShiftState Shift, int32_t X,
                                                   int32_t Y) {
    TRastrumView& v = *fParent;
    fShift = Shift;
    // The right button drops whatever is under way, yet returns false so that the press is not
    // claimed.
    if (Button == TMouseButton::mbRight) {
        Cancel();
        return false;
    }
    if (Button != TMouseButton::mbLeft)
        return false;
    // A press while a layer is being created settles a point instead of starting anew.
    if (fActive && !Editing()) {
        const TRSPointPlacing placing = LayerKindPointPlacing(LayerKind());
        // The second click of a line made by clicking: both ends are placed, so it is finished
        // here.
        if (placing == TRSPointPlacing::rsppSegment && fCreatingPtCount >= 2) {
            Enact();
        } else if (placing == TRSPointPlacing::rsppArms && fCreatingPtCount >= 2) {
            // The third press fixes the end of the angle's second arm, so all three points are
            // counted before Enact.
            fCreatingPtCount = 3;
            fCreatingPtConfirmed = true;
            // For a path the point following the pointer becomes settled, and the next move adds a
            // new one after it. A press within 1 pixel of the previous one is ignored, so a double
            // click does not place the same point twice.
            Enact();
        } else if (std::abs(X - fScreenPtPrev.X) > 1 || std::abs(Y - fScreenPtPrev.Y) > 1) {
            if (fCreatingPtCount > 0) {
                fCreatingPtConfirmed = true;
                ++fCreatingPtCount;
            }
            fScreenPtPrev = {double(X), double(Y)};
        }
        return true;
    }
    fEditingLayerIdx = -1;
    fEditingLayerPt = -1;
    fLastMousePos = {-1, -1};
    int32_t found = -1, point = -1, before = -1;
    if (CanEdit() && Shift.Contains(TShiftStateItem::ssAlt)) {
        // Alt bends a line layer; the view goes on with the press.
        const int32_t idx = v.FindLayerAt(X, Y, true, false);
        TPoint a, b;
        if (idx > 0 && v.GetLayer(idx)->SegmentEnds(a, b)) {
            int32_t sel = idx;
            v.LayersSelectEx(sel, false);
            fCurvingLayerIdx = idx;
            // The bend is applied at the press already, before any move.
            BendLine(Shift, X, Y);
            return false;
        }
    }
    if (CanEdit()) {
        // The hit test reads the layer's client box and drawn points, which a paint leaves;
        // they are brought up to date first.
        if (TRSLayer* cur = v.CurrentLayer())
            cur->CalcClientAreaBox(true);
        // The hit test tells two cases apart: point is the index of a point under the pointer,
        // while a negative point with before set means a segment was hit, before being the point
        // ahead of it.
        v.FindLayerPointAt(X, Y, -2, found, point, true, before, false);
        TRSLayer* l = found > 0 ? v.GetLayer(found) : nullptr;
        if (l && point < 0 && before >= 0) {
            TPoint a, b;
            if (l->SegmentEnds(a, b))
                return false; // the segment's body: the view moves it
            if (IRSPointPath* p = l->PointPath()) {
                // The undo entry is saved before the point goes in, so undoing the drag also
                // removes the inserted point.
                SaveEditUndo();
                p->InsertPoint(before, X, Y, TRSPointBase::rspbClientArea);
                // InsertPoint places the new point after the given index, so it is found at before
                // + 1; from here the press goes on as a drag of that point.
                point = before + 1;
                FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerPointAdded, point);
            }
        }
        if (!l)
            found = -1;
    }
    const bool hit = found > 0 && point >= 0;
    using enum TRSMouseInteractLayerItems;
    const TRSMouseInteractLayers ml = v.MouseInteractLayers();
    const bool layerModes = ml.Contains(mlResizeLayers) || ml.Contains(mlMoveLayers);
    // Without a point under the pointer, the tool must be allowed to create or measure. When
    // layers can be moved or resized, a press on one of them is also left alone, so that it can be
    // dragged.
    if (!(CanCreate() || IsRuler() || hit) || !(hit || !layerModes || v.FindLayerAt(X, Y, true, false) <= 0))
        return false;
    fActive = true;
    if (hit && (Shift.Contains(TShiftStateItem::ssCtrl) ||
                v.ShiftKeyLock().Contains(TRSShiftLockItem::rsssCtrl_DelPoint))) {
        // DeletePoint works on the edited layer and point, so both are set first; ResetState then
        // ends the press with no drag started.
        fEditingLayerIdx = found;
        fEditingLayerPt = point;
        DeletePoint();
        ResetState();
        return true;
    }
    if (!hit) {
        // Only the first point is remembered here. The layer is added by CreatingMove, so a click
        // without a move leaves no layer behind.
        fScreenPt1 = LimitToLayer0({double(X), double(Y)});
        fScreenPtPrev = fScreenPt1;
        fCreatingPtCount = 0;
        fCreatingPtConfirmed = false;
        if (!IsRuler()) {
            v.DoLayerNotify(-1, TRSLayerEvent::rslBeginCreating);
            FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerPointsStart, 0);
        }
        return true;
    }
    fEditingLayerIdx = found;
    fEditingLayerPt = point;
    fScreenPt1 = {double(X), double(Y)};
    if (TPoint a, b; v.GetLayer(found)->SegmentEnds(a, b)) {
        // A line's drag starts from the true position of the grabbed end, converted from bitmap to
        // screen pixels, and not from the press, which may be a little off it.
        const TPoint e = point != 0 ? b : a;
        fScreenPt1 = {double(v.XBmp2Scr(e.X)), double(v.YBmp2Scr(e.Y))};
    }
    fScreenPt2 = {double(X), double(Y)};
    // A point just inserted into a segment has saved its undo entry already; a second one would
    // split a single action in two.
    if (!(before >= 0 && point == before + 1))
        SaveEditUndo();
    return true;
}

// Shift has two meanings: it makes a bend circular here, and it locks the direction of a line in
// LineLock. Each move asks for only one of them, depending on whether it bends.
bool TRSLayerPointsInteraction::CircularCurve(TShiftState Shift) const {
    return Shift.Contains(TShiftStateItem::ssShift) ||
           fParent->ShiftKeyLock().Contains(TRSShiftLockItem::rsssShift_CircularCurve);
}

// The line being bent takes the curve of its ends and the pointer.
bool TRSLayerPointsInteraction::BendLine(TShiftState Shift, int32_t X, int32_t Y) {
    TRastrumView& v = *fParent;
    // The index was taken at the press, so it is checked again before use.
    TRSLayer* line =
        fCurvingLayerIdx > 0 && fCurvingLayerIdx < v.LayersCount() ? v.GetLayer(fCurvingLayerIdx) : nullptr;
    TPoint a, b;
    if (!line || !line->SegmentEnds(a, b))
        return false;
    fOwnChanges = true;
    // The ends are stored in bitmap pixels and the pointer is in screen pixels; the ends are
    // converted so that the distances and angles compare.
    line->SetSegmentBend(LineCurveValue({v.XBmp2Scr(a.X), v.YBmp2Scr(a.Y)},
                                        {v.XBmp2Scr(b.X), v.YBmp2Scr(b.Y)}, {X, Y}, CircularCurve(Shift)));
    fOwnChanges = false;
    Refresh();
    return true;
}

void TRSLayerPointsInteraction::TellMoveSize(int32_t Index, TRSLayerEvent Event, TRect R) {
    // The handler sees the box; what it gives back is not used.
    if (fParent->OnLayerMoveSize) {
        // Only local copies are handed out, unlike in the layer creation tool, where the handler's
        // box is taken over.
        int32_t w = R.Width(), h = R.Height();
        fParent->OnLayerMoveSize(this, Index, Event, R.Left, R.Top, w, h);
    }
}

bool TRSLayerPointsInteraction::MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool) {
    // Bending runs without fActive being set, and the move is passed on to the view.
    if (!fActive && fCurvingLayerIdx >= 0 && Shift.Contains(TShiftStateItem::ssAlt)) {
        BendLine(Shift, X, Y);
        return false;
    }
    // A repeated position is skipped, so that layer handlers and measuring events do not run again
    // for the same point.
    if (!fActive || (X == fLastMousePos.X && Y == fLastMousePos.Y))
        return false;
    fLastMousePos = {X, Y};
    fShift = Shift;
    fScreenPt2 = {double(X), double(Y)};
    fOwnChanges = true;
    // Both branches run handlers and change layers, so they share one fOwnChanges span and one
    // refresh.
    if (Editing())
        EditingMove(Shift);
    else
        CreatingMove(Shift);
    fOwnChanges = false;
    Refresh();
    return true;
}

void TRSLayerPointsInteraction::Measure(TRSLayer& L, TRSMeasureType Type) {
    if (!OnMeasure)
        return;
    // Units make a round trip only for lengths: the handler may change them and the layer takes
    // them over. An angle starts from default units, and whatever the handler sets is dropped.
    TRSUnits u = Type == TRSMeasureType::rsmAngle ? TRSUnits{} : L.RulerUnits();
    const double value =
        Type == TRSMeasureType::rsmAngle ? L.MeasuredAngle() : L.RulerValue(TRSRulerAspect::rsrDefault);
    OnMeasure(fParent, Type, &L, value, u);
    if (Type != TRSMeasureType::rsmAngle)
        L.SetRulerUnits(u);
}

void TRSLayerPointsInteraction::CreatingMove(TShiftState Shift) {
    TRastrumView& v = *fParent;
    // Until the pointer leaves the press position no layer is added.
    if (fCreatingPtCount == 0 && fScreenPt2.X == fScreenPt1.X && fScreenPt2.Y == fScreenPt1.Y)
        return;
    fScreenPt2 = LimitToLayer0(fScreenPt2);
    const TRSLayerKind kind = LayerKind();
    const TRSPointPlacing placing = LayerKindPointPlacing(kind);
    // The first real move adds the layer; later moves find it and skip this block.
    if (!CreatingLayer()) {
        const TRSToolProcKernels& k = ToolProcKernels();
        const bool undo = !IsRuler() && k.AutoUndo && k.AutoUndo(v) &&
                          v.LayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser);
        // Read before the layer is added, since ResetState takes an entry back only when the count
        // has grown: with 7 before and 8 after it clears one, and with 7 after it leaves the stack
        // alone. A measure never saves one.
        fUndoCountBefore = undo && k.UndoCount ? k.UndoCount(v) : -1;
        fCreatingLayerIdx = v.LayersAddEx(kind, -1, -1, 0, 0, nullptr, false, undo, true, true);
        TRSLayer* l = CreatingLayer();
        if (l && IsRuler()) {
            // Converts screen sizes to the layer's units. At a DPI scale of 1 and 200% zoom a
            // scaled layer gets a = 0.5, so the border is 1 and the font height 9; the lower
            // limits keep both usable at higher zooms.
            const double s = GetDPIScale(&v), a = l->Scaled() ? s * 100 / v.ZoomX() : 1 / s;
            const int32_t w = std::max(1, RoundToInt32(2 * a));
            // A path's ruler shows as a hint only (the layer itself turns a label into one).
            l->SetRulerMode(TRSRulerMode::rsrmLabel);
            // An angle is measured in degrees, whatever the units.
            if (placing != TRSPointPlacing::rsppArms)
                l->SetRulerUnits(GetGlobalSettings()->DefaultMeasureUnit());
            l->SetBorderColor(kMeasureRed);
            l->SetBorderWidth(w);
            // A measuring line: bars at both ends, the label above it and shrunk to fit.
            l->SetUpAsMeasuringLine(kMeasureRed, w, std::max(1, RoundToInt32(20 * a)));
            if (TFont* f = l->RS_Font()) {
                f->SetColor(kMeasureRed);
                f->SetHeight(std::max(5, TruncToInt32(18 * a)));
            }
        }
        if (!IsRuler()) {
            v.DoNewLayer(fCreatingLayerIdx, kind);
            v.DoLayerNotify(fCreatingLayerIdx, TRSLayerEvent::rslNewLayer);
        }
    }
    // Fetched only now, because the handlers above may have removed the layer; without one the
    // tool gives up the drag.
    TRSLayer* l = CreatingLayer();
    if (!l) {
        fActive = false;
        return;
    }
    if (!IsRuler()) {
        v.DoLayerNotify(fCreatingLayerIdx, TRSLayerEvent::rslCreating);
        // The handler is given the box around the first point and the pointer in bitmap pixels,
        // sorted so that left and top are the smaller values.
        const int32_t x1 = v.XScr2Bmp(RoundToInt32(fScreenPt1.X)),
                      y1 = v.YScr2Bmp(RoundToInt32(fScreenPt1.Y));
        const int32_t x2 = v.XScr2Bmp(RoundToInt32(fScreenPt2.X)),
                      y2 = v.YScr2Bmp(RoundToInt32(fScreenPt2.Y));
        TellMoveSize(fCreatingLayerIdx, TRSLayerEvent::rslCreating,
                     {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)});
        // A handler may have removed the layer.
        l = CreatingLayer();
        if (!l) {
            fActive = false;
            return;
        }
    }
    const bool lock = LineLock(Shift);
    if (IRSPointPath* p = l->PointPath()) {
        if (fCreatingPtCount == 0) {
            // The path may come with points of its own, so it is emptied before the first point
            // goes in.
            p->ClearAllPoints();
            p->AddPoint(RoundToInt32(fScreenPt1.X), RoundToInt32(fScreenPt1.Y), TRSPointBase::rspbClientArea,
                        false);
            fScreenPtPrev = fScreenPt1;
            fCreatingPtCount = 1;
        }
        const int32_t x = RoundToInt32(fScreenPt2.X), y = RoundToInt32(fScreenPt2.Y);
        // The point after the settled ones follows the pointer. With one settled point, the first
        // move adds a point at index 1 and later moves shift it; after a press settles it the
        // count is 2, and the next move adds index 2.
        if (p->PointCount() > fCreatingPtCount) {
            p->SetPoint(fCreatingPtCount, x, y, TRSPointBase::rspbClientArea, lock);
        } else {
            p->AddPoint(x, y, TRSPointBase::rspbClientArea, lock);
            v.DoLayerNotify(fCreatingLayerIdx, TRSLayerEvent::rslAddedPoint);
            fCreatingPtConfirmed = false;
        }
        if (Continuous() && std::abs(fScreenPt2.X - fScreenPtPrev.X) >= 3 &&
            std::abs(fScreenPt2.Y - fScreenPtPrev.Y) >= 3) {
            ++fCreatingPtCount;
            fScreenPtPrev = fScreenPt2;
            fCreatingPtConfirmed = false;
        }
        if (IsRuler())
            Measure(*l, TRSMeasureType::rsmPath);
    } else {
        // A segment takes both ends at once, an angle one point after the other.
        if (fCreatingPtCount == 0)
            fScreenPtPrev = fScreenPt1;
        // The point count is passed along, as the line and angle steps in the press and release
        // handlers depend on it. A true result is told as an added point.
        if (l->PlacePoints(fScreenPt1, fScreenPt2, fCreatingPtCount, lock))
            v.DoLayerNotify(fCreatingLayerIdx, TRSLayerEvent::rslAddedPoint);
        if (IsRuler())
            Measure(*l, PlacingMeasure(placing));
    }
    PointsHint(*l, PlacingHintOp(placing));
    if (IsRuler())
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiMeasuringLength, 0);
}

void TRSLayerPointsInteraction::EditingMove(TShiftState Shift) {
    TRastrumView& v = *fParent;
    // Holds the point still until the pointer is 2 pixels away in X or Y, so a plain click does
    // not shift it.
    if (std::abs(fScreenPt2.X - fScreenPt1.X) < 2 && std::abs(fScreenPt2.Y - fScreenPt1.Y) < 2)
        return;
    fScreenPt2 = LimitToLayer0(fScreenPt2);
    TRSLayer* l = fEditingLayerIdx < v.LayersCount() ? v.GetLayer(fEditingLayerIdx) : nullptr;
    if (!l)
        return;
    const int32_t x = RoundToInt32(fScreenPt2.X), y = RoundToInt32(fScreenPt2.Y);
    const bool lock = LineLock(Shift);
    if (IRSPointPath* p = l->PointPath())
        MovePolylinePoint(*p, Shift, x, y);
    else
        l->MovePoint(fEditingLayerPt, {x, y}, {v.XScr2Bmp(x), v.YScr2Bmp(y)}, lock);
    PointsHint(*l, kPointsEditOp);
    v.DoLayerNotify(fEditingLayerIdx, TRSLayerEvent::rslMovedPoint);
    TellMoveSize(-1, TRSLayerEvent::rslMovedPoint,
                 {l->PosX(), l->PosY(), l->PosX() + l->Width(), l->PosY() + l->Height()});
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerPointMoving, fEditingLayerPt);
}

void TRSLayerPointsInteraction::PointsHint(TRSLayer& L, int32_t Op) {
    TRastrumView& v = *fParent;
    const int32_t x = RoundToInt32(fScreenPt2.X), y = RoundToInt32(fScreenPt2.Y);
    // A ruler's text comes first, then the layer's own text, and the pointer's bitmap position is
    // used when the layer has none to offer.
    if (IsRuler() || L.RulerMode() != TRSRulerMode::rsrmNone) {
        v.SetInteractionHintEx(kHintOpLayerRuler, L.RulerHint(), x, y, "", false);
    } else if (std::string text, min; L.PointsHint(text, min)) {
        v.SetInteractionHintEx(Op, text, x, y, min, false);
    } else {
        v.SetInteractionHintEx(Op, std::to_string(v.XScr2Bmp(x)) + "," + std::to_string(v.YScr2Bmp(y)), x, y,
                               "0000,0000", false);
    }
}

// Only picks the cursor and changes no layer. It stays out while a new layer is being placed, and
// during an edit it keeps to the grabbed point without searching again.
void TRSLayerPointsInteraction::MouseMove(TShiftState Shift, int32_t X, int32_t Y, bool) {
    TRastrumView& v = *fParent;
    if (!CanEdit() || (fActive && !Editing()))
        return;
    int32_t found = -1, point = -1, before = -1;
    if (Editing()) {
        found = fEditingLayerIdx;
        point = fEditingLayerPt;
    } else {
        v.FindLayerPointAt(X, Y, -2, found, point, true, before, false);
        if (found <= 0)
            found = point = before = -1;
    }
    const bool del = Shift.Contains(TShiftStateItem::ssCtrl) ||
                     v.ShiftKeyLock().Contains(TRSShiftLockItem::rsssCtrl_DelPoint);
    // Points can be added only to layers with a point path, so the body of a plain line does not
    // get the cursor for adding.
    const bool segment = point < 0 && before >= 0 && found > 0 && v.GetLayer(found)->PointPath() != nullptr;
    // The order matters: deleting goes before moving, as both apply to a point under the pointer.
    if (point >= 0 && del)
        SetToolCursor(kCursorRemovePoint);
    else if (segment)
        SetToolCursor(kCursorAddPoint);
    else if (point >= 0)
        SetToolCursor(kToolCursorMove);
    else if (v.MouseInteractLayers().Contains(TRSMouseInteractLayerItems::mlMoveLayers) && [&] {
                 const int32_t i = v.FindLayerAt(X, Y, true, false);
                 return i > 0 && !v.GetLayer(i)->Locked();
             }())
        SetToolCursor(kToolCursorMove);
    else
        RestoreToolCursor();
}

// The edited point follows the pointer, or with Alt is bent into an arc of the view's
// LayersCurvePoints points between its neighbours. The arc of an earlier move goes first, so
// the point is bent afresh from where it was, and letting Alt go mid-drag straightens it.
void TRSLayerPointsInteraction::MovePolylinePoint(IRSPointPath& P, TShiftState Shift, int32_t X, int32_t Y) {
    TRastrumView& v = *fParent;
    // The whole earlier arc is swapped for a single point at its start index, so the path has its
    // former count again and fEditingLayerPt is valid once more.
    if (fCurveStartPoint >= 0) {
        P.RemovePoint(fCurveStartPoint, fCurveEndPoint);
        P.InsertPoint(fCurveStartPoint - 1, X, Y, TRSPointBase::rspbClientArea);
        fCurveStartPoint = fCurveEndPoint = -1;
    }
    const int32_t i = fEditingLayerPt, n = P.PointCount(), arc = v.LayersCurvePoints();
    // The first point is never bent, as i - 1 would fall before the path.
    const bool curve = (Shift.Contains(TShiftStateItem::ssAlt) ||
                        v.ShiftKeyLock().Contains(TRSShiftLockItem::rsssAlt_Curve)) &&
                       arc > 0 && i > 0 && i < n;
    if (!curve) {
        P.SetPoint(i, X, Y, TRSPointBase::rspbClientArea, LineLock(Shift));
        return;
    }
    const TPoint a = P.GetPoint(i - 1, TRSPointBase::rspbClientArea);
    // The last point has no successor, so the first one serves as its other neighbour.
    const TPoint b = P.GetPoint(i == n - 1 ? 0 : i + 1, TRSPointBase::rspbClientArea);
    const double mult = LineCurveValue(a, b, {X, Y}, CircularCurve(Shift));
    P.RemovePoint(i);
    P.InsertCurvePoints(i - 1, mult, arc);
    // The arc may hold another number of points than asked for, so it is counted. From 6 points,
    // removing index 3 leaves 5; if there are 10 afterwards, 5 were added and the arc covers 3 to
    // 7, which the next move removes.
    const int32_t added = P.PointCount() - (n - 1);
    if (added <= 0) {
        // Too flat a bend for an arc: the point stays a point.
        P.InsertPoint(i - 1, X, Y, TRSPointBase::rspbClientArea);
        return;
    }
    fCurveStartPoint = i;
    fCurveEndPoint = i + added - 1;
}

bool TRSLayerPointsInteraction::MouseUpExclusive(TMouseButton, TShiftState, int32_t X, int32_t Y) {
    // Bending ends with the release even when the tool was not active, so this comes before the
    // test of fActive.
    fCurvingLayerIdx = -1;
    if (!fActive)
        return false;
    // Forgetting the range makes the arc permanent: its points are now ordinary ones, and a later
    // drag must not remove them.
    fCurveStartPoint = fCurveEndPoint = -1;
    TRSLayer* l = CreatingLayer();
    const TRSPointPlacing placing = LayerKindPointPlacing(LayerKind());
    if (IsRuler()) {
        // A measured line disappears at the release and an angle once its third point is placed. A
        // measured path stays, so that more points can follow.
        if (placing == TRSPointPlacing::rsppSegment ||
            (placing == TRSPointPlacing::rsppArms && fCreatingPtCount >= 3))
            Cancel();
        return false;
    }
    if (Editing())
        return Enact();
    if (!l)
        return false;
    bool finish = false;
    if (placing == TRSPointPlacing::rsppSegment)
        finish = fCreatingPtCount >= 2 && (std::abs(X - fScreenPt1.X) > 1 || std::abs(Y - fScreenPt1.Y) > 1);
    else if (placing == TRSPointPlacing::rsppArms)
        finish = fCreatingPtCount >= 3;
    else if (Continuous())
        finish = true;
    else if (fParent->LayersAutoClosePolylines() != TRSPolylineClosingMode::rscmNever &&
             fCreatingPtCount > 2) {
        // Releasing close to the first point ends the path. With a distance of 10, an offset of 9
        // in both directions does so and one of 10 does not.
        const int32_t d = GetGlobalSettings()->PolygonAutoCloseDistance();
        finish = std::abs(X - fScreenPt1.X) < d && std::abs(Y - fScreenPt1.Y) < d;
    }
    if (!finish)
        return false;
    // The point under the pointer has to count as settled, or Enact would discard it as
    // unfinished.
    if (!fCreatingPtConfirmed && placing == TRSPointPlacing::rsppPath) {
        fCreatingPtConfirmed = true;
        ++fCreatingPtCount;
    }
    return Enact();
}

bool TRSLayerPointsInteraction::DoubleClickExclusive(int32_t, int32_t) {
    if (!fActive || Editing())
        return false;
    if (TRSLayer* l = CreatingLayer()) {
        IRSPointPath* p = l->PointPath();
        // The double click settles the point still following the pointer, so that it is kept as
        // the last one.
        if (!fCreatingPtConfirmed && p && p->PointCount() > fCreatingPtCount) {
            fCreatingPtConfirmed = true;
            ++fCreatingPtCount;
        }
    }
    return Enact();
}

void TRSLayerPointsInteraction::VirtualKey(uint32_t VKey, uint32_t, bool KeyDown) {
    TRastrumView& v = *fParent;
    if (!KeyDown || !v.LayerOptions().Contains(TRSLayerOption::loKeyboardShortcuts))
        return;
    if (VKey == vkReturn)
        Enact();
    else if (VKey == vkEscape)
        Cancel();
    else if (VKey == vkDelete && fActive) {
        DeletePoint();
        v.SetTempCursor(1785, false);
        v.Update();
    }
}

void TRSLayerPointsInteraction::DeletePoint() {
    TRastrumView& v = *fParent;
    fOwnChanges = true;
    if (!Editing()) {
        TRSLayer* l = CreatingLayer();
        IRSPointPath* p = l ? l->PointPath() : nullptr;
        // At least two points always remain; a shorter path, or a layer without one, only beeps.
        if (p && p->PointCount() > 2) {
            // The point following the pointer goes and the last settled one takes its place. With
            // 3 settled points and one moving, 3 points remain, the count falls to 2, and index 2
            // jumps to the pointer.
            p->RemovePoint(p->PointCount() - 1);
            --fCreatingPtCount;
            if (p->PointCount() > 0)
                p->SetPoint(p->PointCount() - 1, RoundToInt32(fScreenPt2.X), RoundToInt32(fScreenPt2.Y),
                            TRSPointBase::rspbClientArea, false);
            FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerPointRemoved, fCreatingPtCount);
        } else if (OnBeep) {
            OnBeep();
        }
    } else {
        // Expects a valid layer index, which the press has set.
        IRSPointPath* p = v.GetLayer(fEditingLayerIdx)->PointPath();
        if (p && p->PointCount() > 2) {
            SaveEditUndo();
            const int32_t removed = fEditingLayerPt;
            p->RemovePoint(removed);
            // The removed index would now name the next point, so it is dropped to keep later
            // steps from moving the wrong one.
            fEditingLayerPt = -1;
            FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerPointRemoved, removed);
        } else if (OnBeep) {
            OnBeep();
        }
    }
    fOwnChanges = false;
}

void TRSLayerPointsInteraction::ClosePolyline(TRSLayer& L) {
    IRSPointPath* p = L.PointPath();
    if (!p || p->PointCount() <= 2)
        return;
    const int32_t d = GetGlobalSettings()->PolygonAutoCloseDistance();
    const TPoint a = p->GetPoint(0, TRSPointBase::rspbClientArea);
    const TPoint b = p->GetPoint(p->PointCount() - 1, TRSPointBase::rspbClientArea);
    // Compares the two end points in screen pixels, so how near they must be does not depend on
    // the zoom.
    const bool near = std::abs(a.X - b.X) <= d && std::abs(a.Y - b.Y) <= d;
    const TRSPolylineClosingMode mode = fParent->LayersAutoClosePolylines();
    if (mode == TRSPolylineClosingMode::rscmAlways ||
        (mode == TRSPolylineClosingMode::rscmOnNearFinish && near))
        p->SetPolylineClosed(true);
    // A closed path joins its ends by itself, so an end point lying almost on the first is
    // redundant. Points (10, 10), (90, 10), (90, 90) and (12, 11) become a closed triangle of the
    // first three.
    if (p->PolylineClosed() && near)
        p->RemovePoint(p->PointCount() - 1);
}

bool TRSLayerPointsInteraction::NeedLayerBox(int32_t idx) {
    // A label or line that only measures is drawn without a box.
    if (IsRuler() && idx == fCreatingLayerIdx)
        return false;
    if (idx == fCreatingLayerIdx || (Editing() && idx == fEditingLayerIdx))
        return true;
    // With editing allowed, the current layer shows its box even when idle, provided it has line
    // ends or a point path.
    if (CanEdit() && idx == fParent->LayersCurrent())
        if (TRSLayer* l = fParent->GetLayer(idx))
            if (TPoint a, b; l->SegmentEnds(a, b) || l->PointPath())
                return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// Finishing and cancelling

bool TRSLayerPointsInteraction::Enact() {
    TRastrumView& v = *fParent;
    if (!fActive)
        return false;
    // A finished measure is dropped like a cancelled one, so Enter and a double click simply end
    // it.
    if (IsRuler()) {
        Cancel();
        return false;
    }
    if (Editing()) {
        if (TRSLayer* l = fEditingLayerIdx < v.LayersCount() ? v.GetLayer(fEditingLayerIdx) : nullptr) {
            fOwnChanges = true;
            if (IRSPointPath* p = l->PointPath())
                if (fEditingLayerPt == 0 || fEditingLayerPt == p->PointCount() - 1)
                    ClosePolyline(*l);
            l->RecordAspectRatio();
            v.Update();
            fOwnChanges = false;
            v.DoLayerNotify(fEditingLayerIdx, TRSLayerEvent::rslEditedPoints);
        }
        ResetState();
        v.ImageChange(3);
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerPointsEdited, 0);
        return true;
    }
    TRSLayer* l = CreatingLayer();
    // A layer no larger than 4 in both directions is taken for a stray click and removed.
    if (!l || fCreatingPtCount == 0 || (l->Width() <= 4 && l->Height() <= 4)) {
        Cancel();
        return false;
    }
    fOwnChanges = true;
    if (IRSPointPath* p = l->PointPath()) {
        // The last point was only following the pointer and was never settled, so it is not part
        // of the result.
        if (!fCreatingPtConfirmed && p->PointCount() > fCreatingPtCount)
            p->RemovePoint(p->PointCount() - 1);
        // A path needs three points to be kept, counted before closing may remove one. The flag is
        // lowered first because Cancel sets and clears it for itself.
        if (p->PointCount() < 3) {
            fOwnChanges = false;
            Cancel();
            return false;
        }
        ClosePolyline(*l);
    }
    l->RecordAspectRatio();
    v.Update();
    fOwnChanges = false;
    // Must come before ResetState, which would otherwise remove the finished layer and take back
    // its undo entry.
    fCreatingLayerIdx = -1;
    fUndoCountBefore = -1;
    ResetState();
    v.DoLayerNotify(v.LayersCurrent(), TRSLayerEvent::rslCreated);
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerPointsCreated, 0);
    return true;
}

// Ends both successful and abandoned work. A layer index still set here means an unfinished layer,
// which is removed; after an edit or a completed creation only the state, the hint and the cursor
// are cleared.
void TRSLayerPointsInteraction::ResetState() {
    TRastrumView& v = *fParent;
    fActive = false;
    if (fCreatingLayerIdx >= 0) {
        fOwnChanges = true;
        const TRSToolProcKernels& k = ToolProcKernels();
        // Only the entry the layer's addition saved is taken back.
        if (fUndoCountBefore >= 0 && k.UndoCount && k.ClearUndo && k.UndoCount(v) > fUndoCountBefore)
            k.ClearUndo(v);
        if (fCreatingLayerIdx < v.LayersCount())
            v.LayersRemoveEx(fCreatingLayerIdx, false, true, false, true);
        fOwnChanges = false;
    }
    fCreatingLayerIdx = -1;
    fEditingLayerIdx = -1;
    fEditingLayerPt = -1;
    fCurveStartPoint = fCurveEndPoint = -1;
    fCreatingPtCount = 0;
    fUndoCountBefore = -1;
    v.SetInteractionHintEx(0, "", 0, 0, "", false);
    Refresh();
    RestoreToolCursor();
}

void TRSLayerPointsInteraction::Cancel() {
    // Read before ResetState clears fActive, so a cancel with nothing under way, or of a measure,
    // is not reported.
    const bool tell = !IsRuler() && fActive;
    ResetState();
    if (tell)
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiLayerPointsCanceled, 0);
}

void TRSLayerPointsInteraction::Reset() {
    if (fActive)
        Cancel();
}

// Registers a factory that builds a separate tool for the view passed to it.
void RegisterLayerPointsTool() {
    RegisterUserInteraction(rsitLayerPoints, [](TRastrumView* View) {
        return std::unique_ptr<TRSUserInteraction>(new TRSLayerPointsInteraction(View));
    });
}

} // namespace rs
