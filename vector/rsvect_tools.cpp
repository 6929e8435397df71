// The vector view's modes as interaction tools: the one table of the modes (each bit of
// TRSMouseInteractVt with its tool kind, in the order a new item is chosen when several are
// given at once), their registration, the switching of the view's modes, and what each
// mode does with the press, the moves and the release: placing an object by dragging its
// box, entering an angle or a polyline point by point, dragging, inserting and removing the
// points of a polyline, and selecting, moving and resizing objects with the stack editor.
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsstackeditor.h"
#include "rsvect_tools_p.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace rs {

using enum TRSMouseInteractVtItem;
using enum TRSVGripping;
using enum TRSVObjectKind;

namespace {

// What a mode's tool does: measuring the view's polygon selection (its area or its length, with
// no press of its own), nothing (the unstamping modifier), placing an object of a kind,
// entering an angle or a polyline, editing a polyline's points, selecting.
enum class TVectToolShape : uint8_t { Plain, Measure, Place, Angle, Polyline, EditPolyline, Select };

struct TVectModeRow {
    TRSMouseInteractVtItem Item;
    const char* Name;
    TVectToolShape Shape;
    TRSVObjectKind Places; // the kind a placing tool places
    bool Modifier;         // changes the other modes rather than being one
};

// The one table of the modes, in the order SetMouseInteractVt chooses a new item.
constexpr TVectModeRow kVectModes[] = {
    {miArea, "area measure", TVectToolShape::Measure, rskNONE, false},
    {miLineLen, "length measure", TVectToolShape::Measure, rskNONE, false},
    {miPutLine, "line tool", TVectToolShape::Place, rskLINE, false},
    {miPutLineLabel, "line label tool", TVectToolShape::Place, rskLINELABEL, false},
    {miPutBox, "box tool", TVectToolShape::Place, rskBOX, false},
    {miPutEllipse, "ellipse tool", TVectToolShape::Place, rskELLIPSE, false},
    {miPutBitmap, "picture tool", TVectToolShape::Place, rskBITMAP, false},
    {miPutText, "text tool", TVectToolShape::Place, rskTEXT, false},
    {miPutMemo, "memo tool", TVectToolShape::Place, rskMEMO, false},
    {miObjectSelect, "object selection", TVectToolShape::Select, rskNONE, false},
    {miDragLen, "drag length measure", TVectToolShape::Place, rskLINE, false},
    {miPutRuler, "ruler tool", TVectToolShape::Place, rskRULER, false},
    {miPutPolyLine, "polyline tool", TVectToolShape::Polyline, rskNONE, false},
    {miPutAngle, "angle tool", TVectToolShape::Angle, rskNONE, false},
    {miPutExtendedObject, "extended object tool", TVectToolShape::Place, rskEXTENDED, false},
    {miEditPolyline, "polyline point editing", TVectToolShape::EditPolyline, rskNONE, false},
    {miUnStampMode, "unstamping", TVectToolShape::Plain, rskNONE, true},
};

const TVectModeRow& VectModeRow(TRSMouseInteractVtItem Item) {
    for (const TVectModeRow& R : kVectModes)
        if (R.Item == Item)
            return R;
    return kVectModes[0];
}

// The view's grips of the editor's corner and side grips.
constexpr std::pair<TRSVGripping, TRSGrip> kVectBoxGrips[] = {
    {rsgrTopLeft, TRSGrip::rsTopLeft},         {rsgrTopRight, TRSGrip::rsTopRight},
    {rsgrBottomRight, TRSGrip::rsBottomRight}, {rsgrBottomLeft, TRSGrip::rsBottomLeft},
    {rsgrLeft, TRSGrip::rsLeftSide},           {rsgrRight, TRSGrip::rsRightSide},
    {rsgrUpper, TRSGrip::rsTopSide},           {rsgrBottom, TRSGrip::rsBottomSide}};

// The view's grip of what the editor found: a translation, a corner or side (a segment's ends
// are its corners), or an angle's point.
TRSVGripping VectGrip(const TRSGripHit& H) {
    if (!H.Found())
        return rsgrNone;
    if (H.Move)
        return rsgrTranslation;
    if (H.Grip == TRSGrip::rsNone)
        return static_cast<TRSVGripping>(static_cast<int>(rsgrAngle0) + std::clamp(H.Point, 0, 2));
    for (const auto& [Vect, Stack] : kVectBoxGrips)
        if (Stack == H.Grip)
            return Vect;
    return rsgrNone;
}

// An angle point not given yet.
constexpr int32_t kUndefinedAnglePoint = -1000000;

// The corners become the box of the points' places in the bitmap and the base box the box
// of the stored points, so the points stay where they are.
void RefitPolylineBox(TRSVObjectStore& S, int32_t hobj, const std::vector<TPoint>& Placed) {
    TRSVObject& O = S.GetObjRecord(hobj);
    if (Placed.empty())
        return;
    O.x1 = O.x2 = Placed[0].X, O.y1 = O.y2 = Placed[0].Y;
    for (const TPoint& P : Placed) {
        O.x1 = std::min(O.x1, P.X), O.x2 = std::max(O.x2, P.X);
        O.y1 = std::min(O.y1, P.Y), O.y2 = std::max(O.y2, P.Y);
    }
    const TPoint& F = O.PolyPoints.front();
    O.PolyBaseX1 = O.PolyBaseX2 = F.X, O.PolyBaseY1 = O.PolyBaseY2 = F.Y;
    for (const TPoint& P : O.PolyPoints) {
        O.PolyBaseX1 = std::min(O.PolyBaseX1, P.X), O.PolyBaseX2 = std::max(O.PolyBaseX2, P.X);
        O.PolyBaseY1 = std::min(O.PolyBaseY1, P.Y), O.PolyBaseY2 = std::max(O.PolyBaseY2, P.Y);
    }
}

// Bitmap point B in the stored coordinates of a polyline.
TPoint StoredPoint(const TRSVObject& O, TPoint B) {
    const auto Scale = [](int32_t Lo, int32_t Hi, int32_t BaseLo, int32_t BaseHi) {
        return BaseHi == BaseLo || Hi == Lo ? 1.0 : (double(Hi) - Lo) / (double(BaseHi) - BaseLo);
    };
    const double sx = Scale(O.x1, O.x2, O.PolyBaseX1, O.PolyBaseX2);
    const double sy = Scale(O.y1, O.y2, O.PolyBaseY1, O.PolyBaseY2);
    return {RoundToInt32((double(B.X) - O.x1) / sx + O.PolyBaseX1),
            RoundToInt32((double(B.Y) - O.y1) / sy + O.PolyBaseY1)};
}

std::vector<TPoint> PlacedPoints(TRSVObjectStore& S, int32_t hobj) {
    std::vector<TPoint> R;
    for (int32_t i = 0; i < S.GetObjPolylinePointsCount(hobj); ++i)
        R.push_back(S.GetObjPolylinePoints(hobj, i));
    return R;
}

} // namespace

// ---------------------------------------------------------------------------
// The registration and the switching of the modes

TRSInteractionTool VectModeTool(TRSMouseInteractVtItem Item) {
    return TRSInteractionTool{static_cast<uint8_t>(kFirstVectModeTool + static_cast<int>(Item))};
}

void RegisterVectorTools() {
    for (const TVectModeRow& R : kVectModes) {
        const TRSInteractionTool Key = VectModeTool(R.Item);
        if (!FindInteractionToolKind(Key)) {
            TRSInteractionToolKind K;
            K.Tool = Key;
            K.Name = std::string("vector ") + R.Name;
            RegisterInteractionToolKind(std::move(K));
        }
        if (!UserInteractionRegistered(Key))
            RegisterUserInteraction(
                Key, [Item = R.Item](TRastrumView* View) { return TRastrumVect::NewModeTool(Item, View); });
    }
}

void TRastrumVect::SyncModeTools() {
    fModeTool = nullptr;
    for (const TVectModeRow& R : kVectModes) {
        const bool On = fMouseInteractVt.Contains(R.Item);
        TRSUserInteraction* T =
            On ? UserInteraction(VectModeTool(R.Item)) : FindUserInteraction(VectModeTool(R.Item));
        if (T == nullptr)
            continue;
        T->SetEnabled(On);
        if (On && !R.Modifier && fModeTool == nullptr)
            fModeTool = dynamic_cast<TRSVectModeTool*>(T);
    }
}

void TRastrumVect::SetMouseInteractVt(TRSMouseInteractVt V) {
    CancelInteracts();
    if (V == fMouseInteractVt)
        return;
    SetMouseInteractLayers(TRSMouseInteractLayers{});
    bool Repaint = fMouseInteractVt.Contains(miEditPolyline);
    const bool UnStamp = V.Contains(miUnStampMode);
    for (const TVectModeRow& R : kVectModes) {
        const TRSMouseInteractVtItem I = R.Item;
        if (!R.Modifier && V.Contains(I) && !fMouseInteractVt.Contains(I)) {
            V = TRSMouseInteractVt{I};
            if (I != miArea && I != miLineLen)
                TRastrumView::SetMouseInteractGeneral(TRSMouseInteract{});
            Repaint = Repaint || I == miEditPolyline;
            break;
        }
    }
    if (UnStamp)
        V.Include(miUnStampMode);
    fMouseInteractVt = V;
    SyncModeTools();
    fLastHintValue = 0;
    fShowHint = V.Contains(miArea) || V.Contains(miLineLen);
    if (fShowHint)
        fHintX = Width() / 2, fHintY = Height() / 2;
    if (Repaint || fShowHint)
        Update();
}

void TRastrumVect::SetMouseInteractGeneral(const TRSMouseInteract& Value) {
    TRastrumView::SetMouseInteractGeneral(Value);
    if (Value != TRSMouseInteract{})
        fMouseInteractVt = fMouseInteractVt * TRSMouseInteractVt{miArea, miLineLen, miUnStampMode};
    CancelInteracts(); // by the tool of the mode that was set
    SyncModeTools();
}

void TRastrumVect::EditTextOf(int32_t hobj) {
    fTextEditing = hobj;
    BeginTextEdit();
}

void TRSVectModeTool::ClampPolylinePoint(int32_t& X, int32_t& Y) const {
    if (!V.AllowOutOfBitmapPolylines) {
        const TPoint C = H.ClampToLayer(Stroke.Layer, X, Y);
        X = C.X, Y = C.Y;
    }
}

void TRSVectModeTool::SetRubberLook(TRSCanvas& C) const {
    C.Pen().SetColor(V.InsertingPen().Color());
    C.Pen().SetWidth(static_cast<float>(V.InsertingPen().Width()));
    C.Pen().SetStyle(V.InsertingPen().Style());
    C.Pen().SetTransparency(255);
    C.Brush().SetStyle(TBrushStyle::bsClear);
}

void TRSVectModeTool::DrawRubberBox(TRSCanvas& C, bool Ellipse) const {
    SetRubberLook(C);
    const int32_t l = std::min(Stroke.StartX, Stroke.EndX), t = std::min(Stroke.StartY, Stroke.EndY);
    const int32_t r = std::max(Stroke.StartX, Stroke.EndX), b = std::max(Stroke.StartY, Stroke.EndY);
    if (Ellipse)
        C.Ellipse(l, t, r + 1, b + 1);
    else
        C.Rectangle(l, t, r + 1, b + 1);
}

namespace {

// ---------------------------------------------------------------------------
// The area or the length of the view's polygon selection

class TMeasureTool final : public TRSVectModeTool {
  public:
    using TRSVectModeTool::TRSVectModeTool;
    bool Measures() const override { return true; }
    bool TakesStillClicks() const override { return true; }
    double Measured(TRSVValType& Type) override {
        if (Item() != miArea)
            return V.GetSelectionLen();
        Type = TRSVValType::rsvtArea;
        return V.GetSelectionArea();
    }
};

// ---------------------------------------------------------------------------
// Placing an object by its box (or stamping it at its size); measuring a dragged length

class TPlaceTool final : public TRSVectModeTool {
  public:
    TPlaceTool(TRastrumVect& View, IRSVectToolHost& Host, TRSMouseInteractVtItem Item, TRSVObjectKind Kind)
        : TRSVectModeTool(View, Host, Item), fKind(Kind) {}
    void Press(TMouseButton, TShiftState, int32_t&, int32_t&) override { Stroke.Inserting = fKind; }
    void Drag(TShiftState Shift, int32_t X, int32_t Y, int32_t RawX, int32_t RawY) override;
    void Release(TShiftState, int32_t, int32_t, bool) override {
        if (Stroke.Inserting != rskNONE)
            Place();
    }

    bool HasGadgets() const override { return Stroke.Inserting != rskNONE; }
    void PaintGadgets(TRSCanvas& C) override;
    // The drag-length measure places nothing: it measures the line it drags, in the measuring
    // unit.
    bool Measures() const override { return Item() == miDragLen; }
    double Measured(TRSVValType&) override {
        if (!Measures())
            return 0;
        const double dx = double(Stroke.EndX) - Stroke.StartX + 1,
                     dy = double(Stroke.EndY) - Stroke.StartY + 1;
        return std::hypot(dx * V.MeasureCoefX() * 100 / V.ZoomX(), dy * V.MeasureCoefY() * 100 / V.ZoomY());
    }

  private:
    TRSVObjectKind fKind;
    void Place();
};

void TPlaceTool::Drag(TShiftState Shift, int32_t X, int32_t Y, int32_t RawX, int32_t RawY) {
    if (Stroke.Inserting == rskNONE)
        return;
    H.SetViewUnstable();
    V.MouseAutoScroll();
    const int32_t Sx = Stroke.StartX, Sy = Stroke.StartY;
    if (!Store.Template().Style.Contains(TRSVStyleItem::rsvsSizeable)) {
        Stroke.StartX = Stroke.EndX = X,
        Stroke.StartY = Stroke.EndY = Y; // stamped at its size on release
    } else if (Stroke.Inserting == rskLINE || Stroke.Inserting == rskLINELABEL ||
               Stroke.Inserting == rskRULER) {
        Stroke.EndX = Measures() ? RawX : X, Stroke.EndY = Measures() ? RawY : Y;
        if (H.Constrained(Shift))
            ConstrainLineEnd(Sx, Sy, Stroke.EndX, Stroke.EndY);
        if (Measures())
            H.SetHintShown(true);
    } else if (H.Constrained(Shift) && (Stroke.Inserting == rskBOX || Stroke.Inserting == rskELLIPSE ||
                                        Stroke.Inserting == rskEXTENDED)) {
        const int32_t Side = std::max(std::abs(X - Sx), std::abs(Y - Sy));
        Stroke.EndX = Sx + (X >= Sx ? Side : -Side);
        Stroke.EndY = Sy + (Y >= Sy ? Side : -Side);
    } else {
        Stroke.EndX = X, Stroke.EndY = Y;
        TRSBitmap* Pic = Store.GetObjBitmap(RSV_TEMPLATE);
        if (Stroke.Inserting == rskBITMAP && H.KeepAspect(Shift, Store.Template()) && Pic && Pic->Width() > 0)
            Stroke.EndY = TruncToInt32(double(Pic->Height()) / Pic->Width() * (Stroke.EndX - Sx) + Sy);
    }
    V.Update();
}

// The rubber band of the object being placed: a ruler with its length, a line, or the box.
void TPlaceTool::PaintGadgets(TRSCanvas& C) {
    SetRubberLook(C);
    const TPoint S{Stroke.StartX, Stroke.StartY}, E{Stroke.EndX, Stroke.EndY};
    if (Stroke.Inserting == rskRULER) {
        // The template's ruler with its length between the two points.
        const TRSVObject& Tm = Store.Template();
        TRSVObject T;
        T.Kind = rskRULER;
        T.Layer = Tm.Layer, T.PenColor = Tm.PenColor, T.PenWidth = Tm.PenWidth, T.LogFont = Tm.LogFont;
        T.RulerType = Tm.RulerType, T.RulerUnit = Tm.RulerUnit;
        const TPoint A = H.ToBitmap(T.Layer, S.X, S.Y), B = H.ToBitmap(T.Layer, E.X, E.Y);
        T.x1 = A.X, T.y1 = A.Y, T.x2 = B.X, T.y2 = B.Y;
        V.Drawer().DrawRulerBetween(C, T, S, E, V.ZoomX() / 100);
    } else if (Stroke.Inserting == rskLINE || Stroke.Inserting == rskLINELABEL) {
        C.MoveTo(S.X, S.Y);
        C.LineTo(E.X, E.Y);
    } else {
        DrawRubberBox(C, Stroke.Inserting == rskELLIPSE);
    }
}

void TPlaceTool::Place() {
    TRSVObject& T = Store.Template();
    const bool Click = Stroke.EndX == Stroke.StartX && Stroke.EndY == Stroke.StartY;
    const TPoint S = H.ToBitmap(T.Layer, Stroke.StartX, Stroke.StartY);
    if (Click) {
        const int32_t w = T.x2 - T.x1, h = T.y2 - T.y1;
        T.x1 = V.CenterNewObjects ? S.X - w / 2 : S.X;
        T.y1 = V.CenterNewObjects ? S.Y - h / 2 : S.Y;
        T.x2 = T.x1 + w, T.y2 = T.y1 + h;
    } else {
        const TPoint E = H.ToBitmap(T.Layer, Stroke.EndX, Stroke.EndY);
        T.x1 = S.X, T.y1 = S.Y, T.x2 = E.X, T.y2 = E.Y;
    }
    T.Kind = Stroke.Inserting;
    if (Measures()) {
        const double Value = V.MeasureHintValue();
        H.SetHintShown(false);
        if (V.OnDragLenEnd)
            V.OnDragLenEnd(&V, Value);
        return;
    }
    V.DoBeforeVectorialChanged();
    const int32_t h = Store.AddObjectFromRecord(T, true);
    if (!KeepsDirection(Stroke.Inserting))
        TRSVObjectStore::OrderCorners(Store.GetObjRecord(h));
    Store.UnSelAllObjects();
    V.DoNewObject(h);
    Store.AddToSelection(RSV_LAST, false);
    V.VectSelectObject();
    H.MarkChanged();
    if (V.ObjEditOnNewText && (Stroke.Inserting == rskTEXT || Stroke.Inserting == rskMEMO)) {
        H.EditTextOf(h); // ending the edit raises the change event
    } else {
        V.DoVectorialChanged();
    }
}

// ---------------------------------------------------------------------------
// An angle entered by three presses: its vertex's arm start, the vertex, the other arm's end

class TAngleTool final : public TRSVectModeTool {
  public:
    using TRSVectModeTool::TRSVectModeTool;
    void Press(TMouseButton, TShiftState Shift, int32_t& X, int32_t& Y) override {
        if (!Stroke.DoubleClick)
            PutPoint(Shift, X, Y);
    }
    void Drag(TShiftState, int32_t X, int32_t Y, int32_t, int32_t) override {
        if (Stroke.Inserting != rskANGLE)
            return;
        V.MouseAutoScroll();
        Stroke.EndX = X, Stroke.EndY = Y;
        V.Update();
    }
    // The arm to the pointer.
    bool Track(TShiftState Shift, int32_t X, int32_t Y) override {
        if (Stroke.Inserting != rskANGLE)
            return false;
        Stroke.EndX = X, Stroke.EndY = Y;
        if (H.Constrained(Shift))
            ConstrainLineEnd(Stroke.StartX, Stroke.StartY, Stroke.EndX, Stroke.EndY);
        V.Update();
        return true;
    }
    bool Entering() const override { return Stroke.Inserting == rskANGLE; }
    void CancelEntry() override;
    // The arms given so far, the pointer standing for the point still missing.
    bool HasGadgets() const override { return Stroke.Inserting == rskANGLE; }
    void PaintGadgets(TRSCanvas& C) override {
        const int32_t h = Stroke.AngleObject;
        if (h < 0 || h >= Store.HeapCount())
            return;
        SetRubberLook(C);
        const TRSVObject& O = Store.GetObjRecord(h);
        std::vector<TPoint> Arms;
        for (const TPoint& P : O.AnglePoints) {
            if (P.X == kUndefinedAnglePoint) {
                Arms.emplace_back(Stroke.EndX, Stroke.EndY);
                break;
            }
            Arms.push_back(H.ToWindow(O.Layer, P.X, P.Y));
        }
        C.Polyline(Arms);
    }

  private:
    // Starts an angle, or puts its vertex or its last point.
    void PutPoint(TShiftState Shift, int32_t X, int32_t Y);
};

void TAngleTool::PutPoint(TShiftState Shift, int32_t X, int32_t Y) {
    const int32_t h = Stroke.AngleObject;
    if (Stroke.Inserting == rskANGLE && h >= 0 && h < Store.HeapCount() && !Store.IsDeadObject(h)) {
        TRSVObject& O = Store.GetObjRecord(h);
        TPoint P = H.ToBitmap(O.Layer, X, Y);
        if (O.AnglePoints[1].X == kUndefinedAnglePoint) {
            if (H.Constrained(Shift)) {
                ConstrainLineEnd(O.AnglePoints[0].X, O.AnglePoints[0].Y, P.X, P.Y);
                const TPoint W = H.ToWindow(O.Layer, P.X, P.Y);
                Stroke.StartX = W.X, Stroke.StartY = W.Y;
            }
            O.AnglePoints[1] = P;
        } else {
            if (H.Constrained(Shift))
                ConstrainLineEnd(O.AnglePoints[1].X, O.AnglePoints[1].Y, P.X, P.Y);
            O.AnglePoints[2] = P;
            TRSVObjectStore::CalcAngleBounds(O);
            TRSVObject& T = Store.Template();
            T.x1 = O.x1, T.y1 = O.y1, T.x2 = O.x2, T.y2 = O.y2;
            Store.AddToSelection(h, false);
            V.VectSelectObject();
            V.DoVectorialChanged();
            V.DoNewObject(h);
            Stroke.Inserting = rskNONE;
            Stroke.AngleObject = -1;
        }
    } else {
        H.MarkChanged();
        Stroke.Inserting = rskANGLE;
        TRSVObject& T = Store.Template();
        T.Kind = rskANGLE;
        const TPoint P = H.ToBitmap(T.Layer, X, Y);
        T.AnglePoints[0] = P;
        T.AnglePoints[1] = T.AnglePoints[2] = {kUndefinedAnglePoint, kUndefinedAnglePoint};
        T.x1 = T.y1 = 1000000;
        T.x2 = T.y2 = -1000000;
        Stroke.AngleObject = Store.AddObjectFromRecord(T, true);
        Store.UnSelAllObjects();
    }
    V.Update();
}

// An angle cancelled before its third point: the points not given take the last given one,
// so the record holds no placeholder coordinates.
void TAngleTool::CancelEntry() {
    const int32_t h = Stroke.AngleObject;
    if (Stroke.Inserting != rskANGLE || h < 0 || h >= Store.HeapCount() || Store.IsDeadObject(h))
        return;
    TRSVObject& O = Store.GetObjRecord(h);
    for (int k = 1; k < 3; ++k)
        if (O.AnglePoints[k].X == kUndefinedAnglePoint)
            O.AnglePoints[k] = O.AnglePoints[k - 1];
    TRSVObjectStore::CalcAngleBounds(O);
}

// ---------------------------------------------------------------------------
// A polyline entered point by point (or drawn while the button is held)

class TPolylineTool final : public TRSVectModeTool {
  public:
    using TRSVectModeTool::TRSVectModeTool;
    void Press(TMouseButton, TShiftState Shift, int32_t& X, int32_t& Y) override;
    // The points follow the dragged pointer.
    void Drag(TShiftState, int32_t X, int32_t Y, int32_t RawX, int32_t RawY) override {
        if (!Continues())
            return;
        const int32_t L = Store.GetObjRecord(Stroke.PolylineObject).Layer;
        const TPoint B = V.AllowOutOfBitmapPolylines ? H.ToBitmap(L, RawX, RawY) : H.ToBitmap(L, X, Y);
        Store.AddPolyLinePoint(Stroke.PolylineObject, B.X, B.Y);
        V.Update();
    }
    // The rubber line of the next segment.
    bool Track(TShiftState Shift, int32_t X, int32_t Y) override;
    bool Continues() const override { return Stroke.Inserting == rskPOLYLINE && Stroke.PolylineObject >= 0; }
    bool Entering() const override {
        return Stroke.Inserting == rskPOLYLINE && V.PolylineEndingMode != TRSPolylineEndingMode::rsemMouseUp;
    }
    void Release(TShiftState, int32_t, int32_t, bool) override {
        if (Stroke.Inserting == rskPOLYLINE)
            H.EndEnteringPolyline();
    }
    // The rubber line of the next segment.
    bool HasGadgets() const override { return Stroke.Inserting == rskPOLYLINE; }
    void PaintGadgets(TRSCanvas& C) override {
        SetRubberLook(C);
        C.MoveTo(Stroke.StartX, Stroke.StartY);
        C.LineTo(Stroke.EndX, Stroke.EndY);
    }
};

void TPolylineTool::Press(TMouseButton, TShiftState Shift, int32_t& X, int32_t& Y) {
    ClampPolylinePoint(X, Y);
    if (Continues()) {
        const int32_t h = Stroke.PolylineObject;
        const int32_t L = Store.GetObjRecord(h).Layer;
        if (H.Constrained(Shift)) {
            const TPoint Last = Store.GetObjPolylinePoints(h, Store.GetObjPolylinePointsCount(h) - 1);
            const TPoint W = H.ToWindow(L, Last.X, Last.Y);
            ConstrainLineEnd(W.X, W.Y, X, Y);
            Stroke.StartX = X, Stroke.StartY = Y;
        }
        const TPoint B = H.ToBitmap(L, X, Y);
        Store.AddPolyLinePoint(h, B.X, B.Y);
        if (Stroke.DoubleClick && V.PolylineEndingMode == TRSPolylineEndingMode::rsemDoubleClick)
            H.EndEnteringPolyline();
    } else {
        Stroke.Inserting = rskPOLYLINE;
        TRSVObject& T = Store.Template();
        T.PolyPoints.clear();
        T.Kind = rskPOLYLINE;
        T.x1 = T.y1 = 1000000;
        T.x2 = T.y2 = -1000000;
        H.MarkChanged();
        Stroke.PolylineObject = Store.AddObjectFromRecord(T, true);
        const TPoint B = H.ToBitmap(T.Layer, X, Y);
        Store.AddPolyLinePoint(Stroke.PolylineObject, B.X, B.Y);
        Store.UnSelAllObjects();
    }
    V.Update();
}

bool TPolylineTool::Track(TShiftState Shift, int32_t X, int32_t Y) {
    if (!Continues())
        return false;
    const int32_t h = Stroke.PolylineObject;
    const TPoint Last = Store.GetObjPolylinePoints(h, Store.GetObjPolylinePointsCount(h) - 1);
    const TPoint W = H.ToWindow(Store.GetObjRecord(h).Layer, Last.X, Last.Y);
    Stroke.StartX = W.X, Stroke.StartY = W.Y;
    Stroke.EndX = X, Stroke.EndY = Y;
    if (H.Constrained(Shift))
        ConstrainLineEnd(Stroke.StartX, Stroke.StartY, Stroke.EndX, Stroke.EndY);
    V.Update();
    return true;
}

// ---------------------------------------------------------------------------
// The points of the one selected polyline: dragged, inserted on a segment by a click, removed
// by a Ctrl-click

class TEditPolylineTool final : public TRSVectModeTool {
  public:
    using TRSVectModeTool::TRSVectModeTool;
    void Press(TMouseButton, TShiftState, int32_t& X, int32_t& Y) override;
    void Drag(TShiftState, int32_t X, int32_t Y, int32_t, int32_t) override;
    void Hover(TShiftState Shift, int32_t X, int32_t Y) override;
    void Release(TShiftState Shift, int32_t X, int32_t Y, bool Still) override;
    void Released(int32_t, int32_t) override {
        fGrip = -1;
        fSegment = -1;
        fMoved = false;
    }
    void EditModes(TRSStackEditModes& Modes) const override { Modes.EditPoints = true; }
    // The points of the polyline edited.
    bool HasGadgets() const override {
        return Store.SelObjectsCount() == 1 && Store.GetObjKind(Store.GetSelObjects(0)) == rskPOLYLINE;
    }
    void PaintGadgets(TRSCanvas& C) override {
        C.Pen().SetTransparency(255);
        C.Brush().SetTransparency(255);
        C.Brush().SetColor(clRed);
        for (const TPoint& P : Store.GetObjRecord(Store.GetSelObjects(0)).DrawnPoints)
            C.Ellipse(P.X - 3, P.Y - 3, P.X + 3, P.Y + 3);
    }

  private:
    int32_t fGrip = -1;      // the point taken at the press
    int32_t fSegment = -1;   // else the segment clicked
    TPoint fGripStart{0, 0}; // the point taken, at the press, in bitmap pixels
    bool fMoved = false;     // the point was dragged
    // The one selected object when it is a polyline.
    bool PolylineSelected(int32_t& hobj);
    // The point (or else the segment) of that polyline under a window point.
    int32_t PointAt(int32_t X, int32_t Y);
    int32_t SegmentAt(int32_t X, int32_t Y);
    // Moves point Index so that it lies at bitmap point B; a new point at Index at B.
    void MovePointTo(int32_t hobj, int32_t Index, TPoint B);
    void InsertPointAt(int32_t hobj, int32_t Index, TPoint B);
};

bool TEditPolylineTool::PolylineSelected(int32_t& hobj) {
    if (Store.SelObjectsCount() != 1)
        return false;
    hobj = Store.GetSelObjects(0);
    return Store.GetObjKind(hobj) == rskPOLYLINE;
}

int32_t TEditPolylineTool::PointAt(int32_t X, int32_t Y) {
    int32_t h = -1;
    if (!PolylineSelected(h))
        return -1;
    const std::vector<TPoint>& D = Store.GetObjRecord(h).DrawnPoints;
    for (size_t i = 0; i < D.size(); ++i)
        if (std::abs(D[i].X - X) <= 3 && std::abs(D[i].Y - Y) <= 3)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TEditPolylineTool::SegmentAt(int32_t X, int32_t Y) {
    int32_t h = -1;
    if (!PolylineSelected(h))
        return -1;
    const TRSVObject& O = Store.GetObjRecord(h);
    const std::vector<TPoint>& D = O.DrawnPoints;
    const size_t n = D.size();
    for (size_t i = 0; i + 1 < n + (O.PolyClosed && n > 2 ? 1 : 0); ++i) {
        const TPoint A = D[i], B = D[(i + 1) % n];
        if (PointToSegmentDistance(X, Y, A.X, A.Y, B.X, B.Y) < 1.5)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void TEditPolylineTool::MovePointTo(int32_t hobj, int32_t Index, TPoint B) {
    std::vector<TPoint> Placed = PlacedPoints(Store, hobj);
    if (Index < 0 || Index >= static_cast<int32_t>(Placed.size()))
        return;
    TRSVObject& O = Store.GetObjRecord(hobj);
    O.PolyPoints[static_cast<size_t>(Index)] = StoredPoint(O, B);
    Placed[static_cast<size_t>(Index)] = B;
    RefitPolylineBox(Store, hobj, Placed);
}

void TEditPolylineTool::InsertPointAt(int32_t hobj, int32_t Index, TPoint B) {
    std::vector<TPoint> Placed = PlacedPoints(Store, hobj);
    Index = std::clamp<int32_t>(Index, 0, static_cast<int32_t>(Placed.size()));
    TRSVObject& O = Store.GetObjRecord(hobj);
    O.PolyPoints.insert(O.PolyPoints.begin() + Index, StoredPoint(O, B));
    Placed.insert(Placed.begin() + Index, B);
    RefitPolylineBox(Store, hobj, Placed);
}

void TEditPolylineTool::Press(TMouseButton, TShiftState, int32_t& X, int32_t& Y) {
    fSegment = -1;
    ClampPolylinePoint(X, Y);
    fGrip = PointAt(X, Y);
    if (fGrip >= 0) {
        int32_t h = -1;
        PolylineSelected(h);
        fGripStart = Store.GetObjPolylinePoints(h, fGrip);
    } else {
        fSegment = SegmentAt(X, Y);
    }
}

void TEditPolylineTool::Drag(TShiftState, int32_t X, int32_t Y, int32_t, int32_t) {
    int32_t h = -1;
    if (fGrip < 0 || !PolylineSelected(h))
        return;
    V.MouseAutoScroll();
    const int32_t tx = TruncToInt32((X - Stroke.StartX) * 100 / V.ZoomX()),
                  ty = TruncToInt32((Y - Stroke.StartY) * 100 / V.ZoomY());
    V.DoBeforeVectorialChanged();
    MovePointTo(h, fGrip, {fGripStart.X + tx, fGripStart.Y + ty});
    fMoved = true;
    V.Update();
}

void TEditPolylineTool::Hover(TShiftState Shift, int32_t X, int32_t Y) {
    if (PointAt(X, Y) >= 0)
        V.SetTempCursor(Shift.Contains(TShiftStateItem::ssCtrl) ? crVectRemovePoint : crVectMove, false);
    else if (SegmentAt(X, Y) >= 0)
        V.SetTempCursor(crVectInsertPoint, false);
    else
        V.RestoreCursor();
}

void TEditPolylineTool::Release(TShiftState Shift, int32_t X, int32_t Y, bool Still) {
    if (Still && (!V.SelectOnMouseDown || H.SelectedAtPress()) && !Stroke.RangeSelecting)
        H.SelectAtPoint(Shift, X, Y, false);
    int32_t h = -1;
    if (!PolylineSelected(h))
        return;
    if (fGrip >= 0 && Shift.Contains(TShiftStateItem::ssCtrl)) {
        // A Ctrl-click removes the point while more than 2 remain.
        std::vector<TPoint> Placed = PlacedPoints(Store, h);
        if (Placed.size() <= 2 || fGrip >= static_cast<int32_t>(Placed.size()))
            return;
        V.DoBeforeVectorialChanged();
        TRSVObject& O = Store.GetObjRecord(h);
        O.PolyPoints.erase(O.PolyPoints.begin() + fGrip);
        Placed.erase(Placed.begin() + fGrip);
        RefitPolylineBox(Store, h, Placed);
        V.DoVectorialChanged();
    } else if (fSegment >= 0) {
        if (!V.AllowOutOfBitmapPolylines) {
            const TPoint C = H.ClampToLayer(Stroke.Layer, X, Y);
            X = C.X, Y = C.Y;
        }
        V.DoBeforeVectorialChanged();
        InsertPointAt(h, fSegment + 1, H.ToBitmap(Store.GetObjRecord(h).Layer, X, Y));
        fSegment = -1;
        V.DoVectorialChanged();
    } else if (fMoved) {
        V.DoVectorialChanged();
    }
}

// ---------------------------------------------------------------------------
// Selecting objects by a click or a range, and moving and resizing them by their grips with
// the stack editor; a double click on a text or memo edits it in place

class TSelectTool final : public TRSVectModeTool {
  public:
    using TRSVectModeTool::TRSVectModeTool;
    void Press(TMouseButton Button, TShiftState Shift, int32_t& X, int32_t& Y) override;
    void Drag(TShiftState Shift, int32_t X, int32_t Y, int32_t, int32_t) override;
    void Hover(TShiftState Shift, int32_t X, int32_t Y) override;
    void Release(TShiftState Shift, int32_t X, int32_t Y, bool Still) override;
    // The click on an object.
    void Released(int32_t X, int32_t Y) override {
        double d = 0;
        const int32_t h = V.FindObjectAt(X, Y, d);
        if (h >= 0)
            V.DoObjectClick(h);
    }

    bool TakesStillClicks() const override { return true; }
    void EditModes(TRSStackEditModes& Modes) const override { Modes.Move = Modes.Resize = true; }
    // The range being selected.
    bool HasGadgets() const override { return Stroke.RangeSelecting; }
    void PaintGadgets(TRSCanvas& C) override { DrawRubberBox(C, false); }

  private:
    // The grip under a window point among the selected objects, as the editor finds it.
    TRSVGripping GrippingAt(int32_t X, int32_t Y) { return VectGrip(H.GripEditor().GripUnder(X, Y)); }
};

void TSelectTool::Press(TMouseButton Button, TShiftState Shift, int32_t& X, int32_t& Y) {
    double d = 0;
    if (Stroke.DoubleClick) {
        const int32_t h = V.FindObjectAtEx(X, Y, true, d);
        if (h >= 0)
            V.DoObjectDblClick(h);
        if (h >= 0 && d == 0 && (Store.GetObjKind(h) == rskTEXT || Store.GetObjKind(h) == rskMEMO)) {
            // The text goes into in-place editing, selected alone with its group.
            for (const int32_t s : std::vector<int32_t>(Store.SelObjects()))
                if (s != h)
                    V.DoUserDeselectObject(s);
            const bool Was = Store.IsSelObject(h);
            Store.UnSelAllObjects();
            Store.SelectObjectWithEvent(h);
            if (!Was)
                V.DoUserSelectObject(h);
            H.EditTextOf(h);
            V.Update();
        }
    } else {
        // The press selects first (not on the move zone of the central grip) and then
        // drags what the editor finds under the pointer.
        const TRSVGripping G = GrippingAt(X, Y);
        if ((G == rsgrNone || (G == rsgrTranslation && !V.UseCentralGrip)) && V.SelectOnMouseDown)
            H.SelectAtPoint(Shift, X, Y, true);
        V.Editor().CancelDrag();
        Stroke.Gripping =
            H.GripEditor().Press(Button, Shift, X, Y) ? VectGrip(V.Editor().GripDrag()) : rsgrNone;
        if (Stroke.Gripping == rsgrNone)
            Stroke.RangeSelecting = V.EnableRangeObjectsSelection;
    }
    if (TRSExtendedObject* E = H.ExtendedAt(X, Y))
        E->MouseDown(Button, Shift, X, Y);
}

void TSelectTool::Drag(TShiftState Shift, int32_t X, int32_t Y, int32_t, int32_t) {
    if (Stroke.Gripping != rsgrNone) {
        V.DoBeforeVectorialChanged();
        V.Editor().Step(Shift, X, Y);
    } else if (Stroke.RangeSelecting) {
        V.MouseAutoScroll();
        Stroke.EndX = X, Stroke.EndY = Y;
        if (!Shift.Contains(TShiftStateItem::ssShift))
            Store.UnSelAllObjects();
        const TPoint A = H.ToBitmap(Stroke.Layer, Stroke.StartX, Stroke.StartY),
                     B = H.ToBitmap(Stroke.Layer, X, Y);
        Store.SelectObjectsInRect(RSV_ALL, std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X),
                                  std::max(A.Y, B.Y));
        V.VectSelectObject();
        V.Update();
    }
}

void TSelectTool::Hover(TShiftState, int32_t X, int32_t Y) {
    int32_t Cursor = 0;
    switch (GrippingAt(X, Y)) {
    case rsgrNone:
        break;
    case rsgrTopLeft:
    case rsgrBottomRight:
        Cursor = crVectMoveDiagonal;
        break;
    case rsgrTranslation:
        Cursor = crVectMove;
        break;
    case rsgrLeft:
    case rsgrRight:
        Cursor = crVectMoveHorizontal;
        break;
    case rsgrUpper:
    case rsgrBottom:
        Cursor = crVectMoveVertical;
        break;
    default:
        Cursor = crVectMoveOtherDiagonal;
        break;
    }
    if (Cursor != 0)
        V.SetTempCursor(Cursor, false);
    else
        V.RestoreCursor();
}

void TSelectTool::Release(TShiftState Shift, int32_t X, int32_t Y, bool Still) {
    if (Stroke.Gripping != rsgrNone && !(Stroke.Gripping == rsgrTranslation && Still)) {
        for (const int32_t h : Store.SelObjects())
            if (!KeepsDirection(Store.GetObjKind(h)))
                TRSVObjectStore::OrderCorners(Store.GetObjRecord(h));
        V.DoVectorialChanged();
    } else if (Still && (!V.SelectOnMouseDown || H.SelectedAtPress()) && !Stroke.RangeSelecting) {
        H.SelectAtPoint(Shift, X, Y, false);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The tools made

std::unique_ptr<TRSUserInteraction> TRastrumVect::NewModeTool(TRSMouseInteractVtItem Item,
                                                              TRastrumView* View) {
    auto* Vect = dynamic_cast<TRastrumVect*>(View);
    if (Vect == nullptr)
        return nullptr;
    IRSVectToolHost& Host = *Vect;
    const TVectModeRow& R = VectModeRow(Item);
    switch (R.Shape) {
    case TVectToolShape::Measure:
        return std::make_unique<TMeasureTool>(*Vect, Host, Item);
    case TVectToolShape::Place:
        return std::make_unique<TPlaceTool>(*Vect, Host, Item, R.Places);
    case TVectToolShape::Angle:
        return std::make_unique<TAngleTool>(*Vect, Host, Item);
    case TVectToolShape::Polyline:
        return std::make_unique<TPolylineTool>(*Vect, Host, Item);
    case TVectToolShape::EditPolyline:
        return std::make_unique<TEditPolylineTool>(*Vect, Host, Item);
    case TVectToolShape::Select:
        return std::make_unique<TSelectTool>(*Vect, Host, Item);
    case TVectToolShape::Plain:
        break;
    }
    return std::make_unique<TRSVectModeTool>(*Vect, Host, Item);
}

} // namespace rs
