#include "rsvect.h"

#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_text.h"
#include "rsvectfile.h"
#include "rsvecthit.h"
#include "rsxbitmaps.h"

#include <algorithm>
#include <cmath>

namespace rs {

using enum TRSMouseInteractVtItem;
using enum TRSVGripping;

namespace {
bool TwoGripKind(TRSVObjectKind K) {
    using enum TRSVObjectKind;
    return K == rskLINE || K == rskRULER || K == rskLINELABEL;
}
} // namespace

TRastrumVect::TRastrumVect(TComponent* AOwner)
    : TRastrumView(AOwner), fStore(this), fDrawer(fStore), fMeasure(fStore) {
    fDrawer.Sender = this;
    fDrawer.ZoomObjectsWidth = true;
    fDrawer.ObjAnchorToLayers = true;
}

TRastrumVect::~TRastrumVect() = default;

void TRastrumVect::Init() {
    TRastrumView::Init();
    GetGlobalSettings()->SetRSVectBeingUsed(true);
}

std::unique_ptr<TRastrumVect> TRastrumVect::CreateInternal(TComponent* AOwner) {
    const bool Was = GetGlobalSettings()->RSVectBeingUsed();
    auto V = TRastrumView::Create<TRastrumVect>(AOwner);
    GetGlobalSettings()->SetRSVectBeingUsed(Was);
    return V;
}

// ---------------------------------------------------------------------------
// Interactions

void TRastrumVect::CancelInteracts() {
    fMouseOver = -1;
    fInserting = TRSVObjectKind::rskNONE;
    fGripping = rsgrNone;
    fRangeSelecting = false;
}

void TRastrumVect::SetMouseInteractVt(TRSMouseInteractVt V) {
    CancelInteracts();
    if (V == fMouseInteractVt)
        return;
    SetMouseInteractLayers(TRSMouseInteractLayers{});
    bool Repaint = fMouseInteractVt.Contains(miEditPolyline);
    const bool UnStamp = V.Contains(miUnStampMode);
    static constexpr TRSMouseInteractVtItem Order[] = {
        miArea,        miLineLen,  miPutLine,           miPutLineLabel, miPutBox,  miPutEllipse,
        miPutBitmap,   miPutText,  miPutMemo,           miObjectSelect, miDragLen, miPutRuler,
        miPutPolyLine, miPutAngle, miPutExtendedObject, miEditPolyline};
    for (const TRSMouseInteractVtItem I : Order) {
        if (V.Contains(I) && !fMouseInteractVt.Contains(I)) {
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
    fLastHintValue = 0;
    if (Repaint)
        Update();
}

void TRastrumVect::SetMouseInteractGeneral(const TRSMouseInteract& Value) {
    TRastrumView::SetMouseInteractGeneral(Value);
    if (Value != TRSMouseInteract{})
        fMouseInteractVt = fMouseInteractVt * TRSMouseInteractVt{miArea, miLineLen, miUnStampMode};
    CancelInteracts();
}

// ---------------------------------------------------------------------------
// Measuring

void TRastrumVect::SetScaleFactor(double Value) {
    fMeasure.SetScaleFactor(Value);
    Update();
}

void TRastrumVect::SaveToStreamRSV(TStream& Stream, int32_t hobj) {
    SaveObjectsRSV(fStore, ScaleFactor(), Stream, hobj);
}

bool TRastrumVect::LoadFromStreamRSV(TStream& Stream, bool AppendObjects) {
    double Scale = ScaleFactor();
    if (!LoadObjectsRSV(fStore, Stream, AppendObjects, Scale))
        return false;
    fMeasure.SetScaleFactor(Scale);
    return true;
}

void TRastrumVect::SaveToFileRSV(const std::string& FileName, int32_t hobj) {
    if (FileName.empty())
        return;
    TFileStream F(FileName, fmCreate);
    SaveToStreamRSV(F, hobj);
    F.Commit();
}

bool TRastrumVect::LoadFromFileRSV(const std::string& FileName, bool AppendObjects) {
    if (FileName.empty())
        return false;
    TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
    if (!LoadFromStreamRSV(F, AppendObjects))
        return false;
    if (TIOParams* P = IOParams()) {
        P->SetFileName(FileName);
        P->SetFileType(25);
    }
    return true;
}

void TRastrumVect::SaveToStreamAll(TStream& Stream, int32_t ImageCompression) {
    Stream.SetPosition(0);
    WriteInt32LE(Stream, 0);
    LayersSaveToStream(Stream, ImageCompression);
    const int64_t At = Stream.Position();
    Stream.SetPosition(0);
    WriteInt32LE(Stream, static_cast<int32_t>(At));
    Stream.SetPosition(At);
    SaveToStreamRSV(Stream, RSV_ALL);
}

bool TRastrumVect::LoadFromStreamAll(TStream& Stream) {
    Stream.SetPosition(0);
    if (Stream.Size() < 4)
        return false;
    const int32_t At = ReadInt32LE(Stream);
    if (At < 4 || At >= Stream.Size())
        return false;
    Stream.SetPosition(At);
    auto Block = ParseObjectsRSV(fStore, Stream);
    if (!Block)
        return false;
    const int64_t End = Stream.Position();
    Stream.SetPosition(4);
    if (!LayersLoadFromStream(Stream))
        return false;
    CommitObjectsRSV(fStore, *Block, false);
    fMeasure.SetScaleFactor(Block->Scale);
    Stream.SetPosition(End);
    return true;
}

void TRastrumVect::SaveToFileAll(const std::string& FileName, int32_t ImageCompression) {
    if (FileName.empty())
        return;
    TFileStream F(FileName, fmCreate);
    SaveToStreamAll(F, ImageCompression);
    F.Commit();
}

bool TRastrumVect::LoadFromFileAll(const std::string& FileName) {
    if (FileName.empty())
        return false;
    TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
    if (!LoadFromStreamAll(F))
        return false;
    if (TIOParams* P = IOParams()) {
        P->SetFileName(FileName);
        P->SetFileType(27);
    }
    return true;
}

void TRastrumVect::UpdateDpi() {
    fMeasure.SetDpi(DpiX(), DpiY());
    Update();
}

double TRastrumVect::GetSelectionLen() {
    const int32_t n = PolySelCount();
    const TPoint* P = PolySelPoints();
    if (n < 2)
        return 0;
    const double cx = MeasureCoefX(), cy = MeasureCoefY();
    const auto Seg = [&](TPoint A, TPoint B) {
        return std::hypot(std::fabs(double(B.X) - A.X) * cx, std::fabs(double(B.Y) - A.Y) * cy);
    };
    double L = 0;
    int32_t s = 0;
    for (int32_t i = 0; i <= n - 2; ++i) {
        if (P[i + 1].X == RSV_POLYGON_BREAK) {
            L += Seg(P[i], P[s]);
            s = i + 2;
            ++i;
        } else {
            L += Seg(P[i], P[i + 1]);
        }
    }
    // A polygon being drawn (and the segment to the mouse it then has) is not told apart
    // here yet: the selection is measured as complete.
    if (n > 2 && s < n)
        L += Seg(P[n - 1], P[s]);
    return L;
}

double TRastrumVect::GetSelectionArea() {
    return fMeasure.GetSelectionArea(std::vector<TPoint>(PolySelPoints(), PolySelPoints() + PolySelCount()));
}

void TRastrumVect::SetScaleFromSelectionLen(double mm) {
    // The length in pixels: the coefficients at 1 for the measuring.
    const TRSUnits Unit = fMeasure.MUnit();
    const double Scale = fMeasure.ScaleFactor();
    fMeasure.SetMUnit(TRSUnits::rsuPixels);
    fMeasure.SetScaleFactor(1);
    const double Length = GetSelectionLen();
    fMeasure.SetMUnit(Unit);
    fMeasure.SetScaleFactor(Scale);
    fMeasure.SetScaleFromPixels(RoundToInt32(Length), mm);
    Update();
}

double TRastrumVect::MeasureHintValue(std::string* Text) {
    double V = 0;
    TRSVValType T = TRSVValType::rsvtLength;
    if (fMouseInteractVt.Contains(miArea)) {
        V = GetSelectionArea();
        T = TRSVValType::rsvtArea;
    } else if (fMouseInteractVt.Contains(miLineLen)) {
        V = GetSelectionLen();
    } else if (fMouseInteractVt.Contains(miDragLen)) {
        const double dx = double(fVMoveX) - fStartX + 1, dy = double(fVMoveY) - fStartY + 1;
        V = std::hypot(dx * MeasureCoefX() * 100 / ZoomX(), dy * MeasureCoefY() * 100 / ZoomY());
    }
    if (V == 0)
        V = fLastHintValue;
    fLastHintValue = V;
    if (Text) {
        const auto& Units = GetGlobalSettings()->MeasureUnits();
        *Text = FormatFloatDecimals(FloatDigits, false, V) + " " + Units[static_cast<size_t>(MUnit())] +
                (T == TRSVValType::rsvtArea ? "\xC2\xB2" : "");
        if (OnPresentMeasure)
            OnPresentMeasure(this, *Text, V, T);
    }
    return V;
}

// ---------------------------------------------------------------------------
// Coordinates and painting

TPoint TRastrumVect::ToBitmap(int32_t X, int32_t Y) {
    return {XScr2Bmp(X), YScr2Bmp(Y)};
}

TPoint TRastrumVect::ToWindow(int32_t x, int32_t y) {
    return {XBmp2Scr(x), YBmp2Scr(y)};
}

TRSVWindowMapping TRastrumVect::Mapping() {
    TRSVWindowMapping M;
    M.ToWindow = [this](int32_t, int32_t x, int32_t y) { return ToWindow(x, y); };
    M.WindowArea = [this](int32_t) {
        return TRect(OffsetX(), OffsetY(), OffsetX() + ExtentX(), OffsetY() + ExtentY());
    };
    M.Zoom = ZoomX();
    return M;
}

void TRastrumVect::PaintToEx(TRSBitmap& ABitmap, const TRect* UpdRect, bool drawBackground,
                             bool drawGadgets) {
    TRastrumView::PaintToEx(ABitmap, UpdRect, drawBackground, drawGadgets);
    if (fStore.ObjectsCount() == 0)
        return;
    // Objects anchored to layers were drawn as each layer was composed.
    if (!fDrawer.ObjAnchorToLayers) {
        const TRSVWindowMapping M = Mapping();
        fDrawer.DrawObjects(ABitmap, false, -1, RSV_ALL, fDrawer.ObjAntialias, &M);
    }
    PaintGadgets(ABitmap);
}

void TRastrumVect::DoAfterPaintLayer(int32_t LayerIndex, TRSBitmap& Dest, const TRect* UpdRect) {
    TRastrumView::DoAfterPaintLayer(LayerIndex, Dest, UpdRect);
    if (!fDrawer.ObjAnchorToLayers || fStore.ObjectsCount() == 0)
        return;
    const TRSVWindowMapping M = Mapping();
    fDrawer.DrawObjects(Dest, false, LayerIndex, RSV_ALL, fDrawer.ObjAntialias, &M);
}

void TRastrumVect::PaintGadgets(TRSBitmap& ABitmap) {
    using enum TRSVObjectKind;
    const bool Rubber =
        (fInserting != rskNONE && fInserting != rskPOLYLINE && fInserting != rskANGLE) || fRangeSelecting;
    const bool PolyMarks = fMouseInteractVt.Contains(miEditPolyline) && fStore.SelObjectsCount() == 1 &&
                           fStore.GetObjKind(fStore.GetSelObjects(0)) == rskPOLYLINE;
    if (fStore.SelObjectsCount() == 0 && !Rubber)
        return;
    std::unique_ptr<TRSCanvas> C = ABitmap.CreateROICanvas(true, true, false);
    if (!C)
        return;
    // The grips of the selected objects.
    C->Pen().SetColor(clBlack);
    C->Pen().SetWidth(1);
    C->Pen().SetStyle(TPenStyle::psSolid);
    C->Pen().SetTransparency(180);
    C->Brush().SetColor(0x9DF5FF);
    C->Brush().SetStyle(TBrushStyle::bsSolid);
    C->Brush().SetTransparency(180);
    const int32_t g = ObjGripSize;
    for (const int32_t h : fStore.SelObjects()) {
        const TRSVObject& O = fStore.GetObjRecord(h);
        if (O.Style.Contains(TRSVStyleItem::rsvsHideGrips) ||
            !O.Style.Contains(TRSVStyleItem::rsvsSelectable))
            continue;
        std::vector<TPoint> Grips;
        const TPoint A = ToWindow(O.x1, O.y1), B = ToWindow(O.x2, O.y2);
        if (O.Kind == rskANGLE) {
            for (const TPoint& P : O.AnglePoints)
                Grips.push_back(ToWindow(P.X, P.Y));
        } else if (O.Kind == rskLINE || O.Kind == rskRULER || O.Kind == rskLINELABEL) {
            Grips = {A, B};
        } else {
            const int32_t mx = (A.X + B.X) / 2, my = (A.Y + B.Y) / 2;
            Grips = {A, B, {B.X, A.Y}, {A.X, B.Y}, {A.X, my}, {B.X, my}, {mx, A.Y}, {mx, B.Y}};
        }
        for (const TPoint& P : Grips)
            C->Ellipse(P.X - g, P.Y - g, P.X + g, P.Y + g);
    }
    // The points of the polyline being edited.
    if (PolyMarks) {
        C->Pen().SetTransparency(255);
        C->Brush().SetTransparency(255);
        C->Brush().SetColor(clRed);
        for (const TPoint& P : fStore.GetObjRecord(fStore.GetSelObjects(0)).DrawnPoints)
            C->Ellipse(P.X - 3, P.Y - 3, P.X + 3, P.Y + 3);
    }
    // The rubber band of an object being placed or of the range being selected.
    if (Rubber) {
        C->Pen().SetTransparency(255);
        C->Brush().SetStyle(TBrushStyle::bsClear);
        const int32_t l = std::min(fStartX, fVMoveX), t = std::min(fStartY, fVMoveY);
        const int32_t r = std::max(fStartX, fVMoveX), b = std::max(fStartY, fVMoveY);
        if (fInserting == rskLINE || fInserting == rskLINELABEL || fInserting == rskRULER) {
            C->MoveTo(fStartX, fStartY);
            C->LineTo(fVMoveX, fVMoveY);
        } else if (fInserting == rskELLIPSE) {
            C->Ellipse(l, t, r + 1, b + 1);
        } else {
            C->Rectangle(l, t, r + 1, b + 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Hit testing

int32_t TRastrumVect::FindObjectAtEx(int32_t X, int32_t Y, bool SelectableOnly, double& Distance) {
    const TPoint B = ToBitmap(X, Y);
    double Best = 2147483647.0;
    int32_t Result = RSV_ALL;
    const std::vector<int32_t>& Order = fStore.Objects();
    for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
        const TRSVObject& O = fStore.GetObjRecord(*It);
        if (!O.Style.Contains(TRSVStyleItem::rsvsVisible) ||
            (SelectableOnly && !O.Style.Contains(TRSVStyleItem::rsvsSelectable)))
            continue;
        // The box of the corners, widened by the pen, is nearer than any point of the object
        // but a line label's text: an object whose box is no nearer than the best so far
        // cannot win.
        if (O.Kind != TRSVObjectKind::rskLINELABEL && O.Kind != TRSVObjectKind::rskNONE) {
            const double dx =
                std::max({double(std::min(O.x1, O.x2)) - B.X, 0.0, double(B.X) - std::max(O.x1, O.x2)});
            const double dy =
                std::max({double(std::min(O.y1, O.y2)) - B.Y, 0.0, double(B.Y) - std::max(O.y1, O.y2)});
            if (std::hypot(dx, dy) - O.PenWidth - 1 >= Best)
                continue;
        }
        const double d =
            ObjectHitDistance(fStore, *It, B.X, B.Y, ObjBoxInnerSelectable, ObjBitmapHandleTransparencyOnSel);
        if (d < Best)
            Best = d, Result = *It;
    }
    Distance = Best;
    if (MaxSelectionDistance < 0 || MaxSelectionDistance * 100 / ZoomX() >= Best)
        return Result;
    return RSV_ALL;
}

int32_t TRastrumVect::FindObjectAt(int32_t X, int32_t Y, double& Distance) {
    return FindObjectAtEx(X, Y, false, Distance);
}

int32_t TRastrumVect::FindGrip(int32_t X, int32_t Y, TRSVGripping& Grip) {
    const auto Hits = [&](TPoint G) {
        return X >= G.X - ObjGripSize && X < G.X + ObjGripSize && Y >= G.Y - ObjGripSize &&
               Y < G.Y + ObjGripSize;
    };
    for (int32_t i = 0; i < fStore.SelObjectsCount(); ++i) {
        const int32_t h = fStore.GetSelObjects(i);
        const TRSVObject& O = fStore.GetObjRecord(h);
        const TPoint A = ToWindow(O.x1, O.y1), B = ToWindow(O.x2, O.y2);
        Grip = rsgrNone;
        if (Hits(A)) {
            Grip = rsgrTopLeft;
        } else if (Hits(B)) {
            Grip = rsgrBottomRight;
        } else if (!UseCentralGrip) {
            const TPoint P = ToBitmap(X, Y);
            if (ObjectHitDistance(fStore, h, P.X, P.Y, ObjBoxInnerSelectable,
                                  ObjBitmapHandleTransparencyOnSel) < MaxMovingDistance)
                Grip = rsgrTranslation;
        } else if (Hits({std::min(A.X, B.X) + (std::abs(B.X - A.X) + 1) / 2,
                         std::min(A.Y, B.Y) + (std::abs(B.Y - A.Y) + 1) / 2})) {
            Grip = rsgrTranslation;
        }
        if (!TwoGripKind(O.Kind) && O.Kind != TRSVObjectKind::rskANGLE) {
            const int32_t mx = (A.X + B.X) / 2, my = (A.Y + B.Y) / 2;
            const std::pair<TPoint, TRSVGripping> Sides[] = {
                {{B.X, A.Y}, rsgrTopRight}, {{A.X, B.Y}, rsgrBottomLeft}, {{A.X, my}, rsgrLeft},
                {{B.X, my}, rsgrRight},     {{mx, A.Y}, rsgrUpper},       {{mx, B.Y}, rsgrBottom}};
            for (const auto& [P, G] : Sides)
                if (Hits(P)) {
                    Grip = G;
                    break;
                }
        }
        if (O.Kind == TRSVObjectKind::rskANGLE) {
            Grip = rsgrTranslation;
            for (int k = 0; k < 3; ++k)
                if (Hits(ToWindow(O.AnglePoints[k].X, O.AnglePoints[k].Y))) {
                    Grip = static_cast<TRSVGripping>(static_cast<int>(rsgrAngle0) + k);
                    break;
                }
            const TPoint P = ToBitmap(X, Y);
            if (Grip == rsgrTranslation &&
                ObjectHitDistance(fStore, h, P.X, P.Y, false, false) >= std::max(MaxMovingDistance, 1))
                Grip = rsgrNone;
        }
        if (Grip != rsgrNone && !O.Style.Contains(TRSVStyleItem::rsvsSizeable))
            Grip = rsgrTranslation;
        if (Grip == rsgrTranslation && !O.Style.Contains(TRSVStyleItem::rsvsMoveable))
            Grip = rsgrNone;
        if (Grip != rsgrNone)
            return i;
    }
    Grip = rsgrNone;
    return RSV_NONE;
}

// ---------------------------------------------------------------------------
// Events the store raises

void TRastrumVect::VectChanged() {
    fVectorialChanged = true;
    if (OnVectorialChanged)
        OnVectorialChanged(this);
}

void TRastrumVect::VectSelectObject() {
    if (OnSelectObject)
        OnSelectObject(this);
}

// ---------------------------------------------------------------------------
// Mouse

bool TRastrumVect::Constrained(TShiftState Shift) const {
    return Shift.Contains(TShiftStateItem::ssCtrl) || Shift.Contains(TShiftStateItem::ssAlt) ||
           ShiftKeyLock().Contains(TRSShiftLockItem::rsssAlt_MaintainAR);
}

bool TRastrumVect::KeepAspect(TShiftState Shift, const TRSVObject& O) const {
    return Shift.Contains(TShiftStateItem::ssAlt) ||
           ShiftKeyLock().Contains(TRSShiftLockItem::rsssAlt_MaintainAR) || O.AspectRatio;
}

void TRastrumVect::SelectAtPoint(TShiftState Shift, int32_t X, int32_t Y, bool OnMouseDown) {
    double d = 0;
    const int32_t h = FindObjectAtEx(X, Y, true, d);
    const bool Add = Shift.Contains(TShiftStateItem::ssShift);
    const auto DeselectAll = [&](int32_t Except) {
        for (const int32_t s : std::vector<int32_t>(fStore.SelObjects()))
            if (s != Except && OnUserDeselectObject)
                OnUserDeselectObject(this, s);
        fStore.UnSelAllObjects();
    };
    if (h < 0) {
        if (!Add)
            DeselectAll(-1);
        return;
    }
    const bool Was = fStore.IsSelObject(h);
    if (Was && SelectOnMouseDown && OnMouseDown) {
        fSelectOnMouseDown_WasSelected = true;
        return;
    }
    fSelectOnMouseDown_WasSelected = false;
    if (!Was) {
        if (!Add)
            DeselectAll(-1);
        fStore.SelectObjectWithEvent(h);
        if (OnUserSelectObject)
            OnUserSelectObject(this, h);
    } else if (Add) {
        if (OnUserDeselectObject)
            OnUserDeselectObject(this, h);
        fStore.UnSelObject(h);
    } else {
        DeselectAll(h);
        fStore.SelectObjectWithEvent(h);
    }
    Update();
}

void TRastrumVect::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    using enum TRSVObjectKind;
    TRastrumView::MouseDown(Button, Shift, X, Y);
    fDoubleClicking = Shift.Contains(TShiftStateItem::ssDouble);
    fSavedUndo = false;
    if (Button != TMouseButton::mbLeft)
        return;
    const TRSMouseInteractVt& V = fMouseInteractVt;
    // Each press that does not continue a polyline takes an undo point; the release drops
    // it when nothing changed.
    if (!(fInserting == rskPOLYLINE && fInsertingPolylineObject >= 0)) {
        fVectorialChanged = false;
        ObjAutoSaveUndo();
    }
    fStartX = X, fStartY = Y;
    fRangeSelecting = false;
    static constexpr std::pair<TRSMouseInteractVtItem, TRSVObjectKind> Placing[] = {
        {miPutLine, rskLINE},       {miPutLineLabel, rskLINELABEL},
        {miPutRuler, rskRULER},     {miPutBox, rskBOX},
        {miPutEllipse, rskELLIPSE}, {miPutBitmap, rskBITMAP},
        {miPutText, rskTEXT},       {miPutMemo, rskMEMO},
        {miDragLen, rskLINE},       {miPutExtendedObject, rskEXTENDED}};
    bool Placed = false;
    for (const auto& [Item, Kind] : Placing)
        if (V.Contains(Item)) {
            fInserting = Kind;
            Placed = true;
            break;
        }
    if (!Placed && V.Contains(miPutPolyLine)) {
        if (!AllowOutOfBitmapPolylines) {
            X = std::clamp(X, OffsetX(), OffsetX() + ExtentX() - 1);
            Y = std::clamp(Y, OffsetY(), OffsetY() + ExtentY() - 1);
        }
        if (fInserting == rskPOLYLINE && fInsertingPolylineObject >= 0) {
            const int32_t h = fInsertingPolylineObject;
            if (Constrained(Shift)) {
                const TPoint Last = fStore.GetObjPolylinePoints(h, fStore.GetObjPolylinePointsCount(h) - 1);
                const TPoint W = ToWindow(Last.X, Last.Y);
                ConstrainLineEnd(W.X, W.Y, X, Y);
            }
            const TPoint B = ToBitmap(X, Y);
            fStore.AddPolyLinePoint(h, B.X, B.Y);
            if (fDoubleClicking && PolylineEndingMode == TRSPolylineEndingMode::rsemDoubleClick) {
                FinishPolyline(h);
                fStore.AddToSelection(RSV_LAST, false);
                VectSelectObject();
                VectChanged();
                if (OnNewObject)
                    OnNewObject(this, h);
                fInserting = rskNONE;
                fInsertingPolylineObject = -1;
            }
        } else {
            fInserting = rskPOLYLINE;
            TRSVObject& T = fStore.Template();
            T.PolyPoints.clear();
            T.Kind = rskPOLYLINE;
            T.x1 = T.y1 = 1000000;
            T.x2 = T.y2 = -1000000;
            fInsertingPolylineObject = fStore.AddObjectFromRecord(T, true);
            fVectorialChanged = true;
            const TPoint B = ToBitmap(X, Y);
            fStore.AddPolyLinePoint(fInsertingPolylineObject, B.X, B.Y);
            fStore.UnSelAllObjects();
        }
        Update();
    } else if (!Placed && V.Contains(miEditPolyline)) {
        fCurPolylineGrip = -1;
        if (fStore.SelObjectsCount() == 1) {
            const TRSVObject& O = fStore.GetObjRecord(fStore.GetSelObjects(0));
            for (size_t i = 0; i < O.DrawnPoints.size(); ++i)
                if (std::abs(O.DrawnPoints[i].X - X) <= 3 && std::abs(O.DrawnPoints[i].Y - Y) <= 3) {
                    fCurPolylineGrip = static_cast<int32_t>(i);
                    break;
                }
        }
    } else if (!Placed && V.Contains(miObjectSelect)) {
        double d = 0;
        if (fDoubleClicking) {
            const int32_t h = FindObjectAtEx(X, Y, true, d);
            if (h >= 0 && OnObjectDblClick)
                OnObjectDblClick(this, h);
        } else {
            FindGrip(X, Y, fGripping);
            if ((fGripping == rsgrNone || (fGripping == rsgrTranslation && !UseCentralGrip)) &&
                SelectOnMouseDown) {
                SelectAtPoint(Shift, X, Y, true);
                FindGrip(X, Y, fGripping);
            }
            if (fGripping != rsgrNone) {
                for (const int32_t h : fStore.SelObjects()) {
                    TRSVObject& O = fStore.GetObjRecord(h);
                    O.lx1 = O.x1, O.ly1 = O.y1, O.lx2 = O.x2, O.ly2 = O.y2;
                }
            } else {
                fRangeSelecting = EnableRangeObjectsSelection;
            }
        }
        if (TRSExtendedObject* E = ExtendedAt(X, Y))
            E->MouseDown(Button, Shift, X, Y);
    }
    fVMoveX = X, fVMoveY = Y;
    flx = fly = 0;
}

void TRastrumVect::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    using enum TRSVObjectKind;
    if (fDoubleClicking) {
        fDoubleClicking = false;
        return;
    }
    TRastrumView::MouseMove(Shift, X, Y);
    const bool Captured = Shift.Contains(TShiftStateItem::ssLeft);
    if (Captured && fInserting != rskNONE && fInserting != rskPOLYLINE) {
        if (!fStore.Template().Style.Contains(TRSVStyleItem::rsvsSizeable)) {
            fStartX = fVMoveX = X, fStartY = fVMoveY = Y; // stamped at its size on release
        } else if (fInserting == rskLINE || fInserting == rskLINELABEL || fInserting == rskRULER) {
            fVMoveX = X, fVMoveY = Y;
            if (Constrained(Shift))
                ConstrainLineEnd(fStartX, fStartY, fVMoveX, fVMoveY);
        } else if (Constrained(Shift) &&
                   (fInserting == rskBOX || fInserting == rskELLIPSE || fInserting == rskEXTENDED)) {
            const int32_t Side = std::max(std::abs(X - fStartX), std::abs(Y - fStartY));
            fVMoveX = fStartX + (X >= fStartX ? Side : -Side);
            fVMoveY = fStartY + (Y >= fStartY ? Side : -Side);
        } else {
            fVMoveX = X, fVMoveY = Y;
            TRSBitmap* Pic = fStore.GetObjBitmap(RSV_TEMPLATE);
            if (fInserting == rskBITMAP && KeepAspect(Shift, fStore.Template()) && Pic && Pic->Width() > 0)
                fVMoveY = TruncToInt32(double(Pic->Height()) / Pic->Width() * (fVMoveX - fStartX) + fStartY);
        }
        Update();
    } else if (Captured && fGripping != rsgrNone) {
        DragGrip(Shift, X, Y);
    } else if (Captured && fMouseInteractVt.Contains(miEditPolyline) && fCurPolylineGrip >= 0 &&
               fStore.SelObjectsCount() == 1) {
        const int32_t h = fStore.GetSelObjects(0);
        TRSVObject& O = fStore.GetObjRecord(h);
        const int32_t tx = TruncToInt32((X - fStartX) * 100 / ZoomX()),
                      ty = TruncToInt32((Y - fStartY) * 100 / ZoomY());
        if (fCurPolylineGrip < O.PolyPointsCount()) {
            O.PolyPoints[static_cast<size_t>(fCurPolylineGrip)].X += tx - flx;
            O.PolyPoints[static_cast<size_t>(fCurPolylineGrip)].Y += ty - fly;
        }
        flx = tx, fly = ty;
        Update();
    } else if (Captured && fRangeSelecting) {
        fVMoveX = X, fVMoveY = Y;
        if (!Shift.Contains(TShiftStateItem::ssShift))
            fStore.UnSelAllObjects();
        const TPoint A = ToBitmap(fStartX, fStartY), B = ToBitmap(X, Y);
        fStore.SelectObjectsInRect(RSV_ALL, std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X),
                                   std::max(A.Y, B.Y));
        VectSelectObject();
        Update();
    }
    if (fInserting == rskNONE)
        ExtendedMouseOver(Shift, X, Y);
}

void TRastrumVect::DragGrip(TShiftState Shift, int32_t X, int32_t Y) {
    const int32_t tx = TruncToInt32((X - fStartX) * 100 / ZoomX()),
                  ty = TruncToInt32((Y - fStartY) * 100 / ZoomY());
    int32_t dx = tx - flx, dy = ty - fly;
    flx = tx, fly = ty;
    // The range of the selection, to keep a translation inside the bitmap.
    TRect B(RSBitmap()->Width(), RSBitmap()->Height(), 0, 0);
    for (const int32_t h : fStore.SelObjects()) {
        const TRSVObject& O = fStore.GetObjRecord(h);
        B.Left = std::min({B.Left, O.x1, O.x2}), B.Top = std::min({B.Top, O.y1, O.y2});
        B.Right = std::max({B.Right, O.x1, O.x2}), B.Bottom = std::max({B.Bottom, O.y1, O.y2});
    }
    for (const int32_t h : std::vector<int32_t>(fStore.SelObjects())) {
        if (OnObjectMoveResize)
            OnObjectMoveResize(this, h, static_cast<int32_t>(fGripping), dx, dy);
        TRSVObject& O = fStore.GetObjRecord(h);
        if (O.Style.Contains(TRSVStyleItem::rsvsSizeable) && fGripping != rsgrTranslation) {
            switch (fGripping) {
            case rsgrTopLeft:
                O.x1 += dx, O.y1 += dy;
                break;
            case rsgrBottomRight:
                O.x2 += dx, O.y2 += dy;
                break;
            case rsgrTopRight:
                O.x2 += dx, O.y1 += dy;
                break;
            case rsgrBottomLeft:
                O.x1 += dx, O.y2 += dy;
                break;
            case rsgrLeft:
                O.x1 += dx;
                break;
            case rsgrRight:
                O.x2 += dx;
                break;
            case rsgrUpper:
                O.y1 += dy;
                break;
            case rsgrBottom:
                O.y2 += dy;
                break;
            case rsgrAngle0:
            case rsgrAngle1:
            case rsgrAngle2: {
                TPoint& P = O.AnglePoints[static_cast<int>(fGripping) - static_cast<int>(rsgrAngle0)];
                P.X += dx, P.Y += dy;
                TRSVObjectStore::CalcAngleBounds(O);
                break;
            }
            default:
                break;
            }
            if (KeepAspect(Shift, O) && fGripping < rsgrAngle0) {
                const int64_t w0 = int64_t{O.lx2} - O.lx1, h0 = int64_t{O.ly2} - O.ly1;
                if (fGripping == rsgrUpper || fGripping == rsgrBottom) {
                    const int64_t m = (int64_t{O.y2} - O.y1) * w0;
                    if (m != 0 && h0 != 0) {
                        if (fGripping == rsgrUpper)
                            O.x1 = RoundToInt32(O.x2 - double(m) / h0);
                        else
                            O.x2 = RoundToInt32(O.x1 + double(m) / h0);
                    }
                } else {
                    const int64_t m = (int64_t{O.x2} - O.x1) * h0;
                    if (m != 0 && w0 != 0) {
                        if (fGripping == rsgrTopLeft || fGripping == rsgrTopRight)
                            O.y1 = RoundToInt32(O.y2 - double(m) / w0);
                        else
                            O.y2 = RoundToInt32(O.y1 + double(m) / w0);
                    }
                }
            }
        } else if (O.Style.Contains(TRSVStyleItem::rsvsMoveable) && fGripping == rsgrTranslation) {
            const int32_t W = RSBitmap()->Width(), H = RSBitmap()->Height();
            const bool Inside = B.Left + dx >= 0 && B.Top + dy >= 0 && B.Right + dx < W && B.Bottom + dy < H;
            if (Inside || AllowOutOfBitmapMoving) {
                O.x1 += dx, O.x2 += dx, O.y1 += dy, O.y2 += dy;
                if (O.Kind == TRSVObjectKind::rskANGLE)
                    for (TPoint& P : O.AnglePoints)
                        P.X += dx, P.Y += dy;
            }
        }
    }
    Update();
}

void TRastrumVect::FinishPolyline(int32_t hobj) {
    if (PolylineClosingMode == TRSPolylineClosingMode::rscmAlways) {
        fStore.SetObjPolylineClosed(hobj, true);
    } else if (PolylineClosingMode == TRSPolylineClosingMode::rscmOnNearFinish &&
               fStore.GetObjPolylinePointsCount(hobj) >= 2) {
        const TPoint A = fStore.GetObjPolylinePoints(hobj, 0);
        const TPoint B = fStore.GetObjPolylinePoints(hobj, fStore.GetObjPolylinePointsCount(hobj) - 1);
        const TPoint WA = ToWindow(A.X, A.Y), WB = ToWindow(B.X, B.Y);
        const int32_t d = GetGlobalSettings()->PolygonAutoCloseDistance();
        if (std::abs(WA.X - WB.X) < d && std::abs(WA.Y - WB.Y) < d)
            fStore.SetObjPolylineClosed(hobj, true);
    }
}

void TRastrumVect::PlaceObject() {
    using enum TRSVObjectKind;
    TRSVObject& T = fStore.Template();
    const bool Click = fVMoveX == fStartX && fVMoveY == fStartY;
    const TPoint S = ToBitmap(fStartX, fStartY);
    if (Click) {
        const int32_t w = T.x2 - T.x1, h = T.y2 - T.y1;
        T.x1 = CenterNewObjects ? S.X - w / 2 : S.X;
        T.y1 = CenterNewObjects ? S.Y - h / 2 : S.Y;
        T.x2 = T.x1 + w, T.y2 = T.y1 + h;
    } else {
        const TPoint E = ToBitmap(fVMoveX, fVMoveY);
        T.x1 = S.X, T.y1 = S.Y, T.x2 = E.X, T.y2 = E.Y;
    }
    T.Kind = fInserting;
    if (fMouseInteractVt.Contains(miDragLen))
        return; // measuring only
    const int32_t h = fStore.AddObjectFromRecord(T, true);
    if (!KeepsDirection(fInserting))
        TRSVObjectStore::OrderCorners(fStore.GetObjRecord(h));
    fStore.UnSelAllObjects();
    if (OnNewObject)
        OnNewObject(this, h);
    fStore.AddToSelection(RSV_LAST, false);
    VectSelectObject();
    VectChanged();
}

void TRastrumVect::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    using enum TRSVObjectKind;
    TRastrumView::MouseUp(Button, Shift, X, Y);
    fDoubleClicking = Shift.Contains(TShiftStateItem::ssDouble);
    const bool NoMove = X == fStartX && Y == fStartY;
    const bool Entering =
        fInserting == rskPOLYLINE && PolylineEndingMode != TRSPolylineEndingMode::rsemMouseUp;
    if (Button == TMouseButton::mbLeft && !Entering) {
        const bool UnStamp = NoMove && fMouseInteractVt.Contains(miUnStampMode) &&
                             !fMouseInteractVt.Contains(miObjectSelect) &&
                             !fMouseInteractVt.Contains(miLineLen) && !fMouseInteractVt.Contains(miArea);
        if (!UnStamp) {
            if (fInserting != rskNONE && fInserting != rskPOLYLINE) {
                PlaceObject();
            } else if (fGripping != rsgrNone && !(fGripping == rsgrTranslation && NoMove)) {
                for (const int32_t h : fStore.SelObjects())
                    if (!KeepsDirection(fStore.GetObjKind(h)))
                        TRSVObjectStore::OrderCorners(fStore.GetObjRecord(h));
                VectChanged();
            } else if ((fMouseInteractVt.Contains(miObjectSelect) ||
                        fMouseInteractVt.Contains(miEditPolyline)) &&
                       NoMove && (!SelectOnMouseDown || fSelectOnMouseDown_WasSelected) && !fRangeSelecting) {
                SelectAtPoint(Shift, X, Y, false);
            }
            // Ctrl-click on a point of the selected polyline removes it (2 points stay).
            if (fCurPolylineGrip >= 0 && Shift.Contains(TShiftStateItem::ssCtrl) &&
                fStore.SelObjectsCount() == 1) {
                const int32_t h = fStore.GetSelObjects(0);
                if (fStore.GetObjKind(h) == rskPOLYLINE && fStore.GetObjPolylinePointsCount(h) > 2) {
                    fStore.RemovePolyLinePoint(h, fCurPolylineGrip);
                    fVectorialChanged = true;
                }
            }
            Update();
        }
        fInserting = Entering ? fInserting : rskNONE;
        fGripping = rsgrNone;
        fRangeSelecting = false;
        fCurPolylineGrip = -1;
        if (fMouseInteractVt.Contains(miObjectSelect)) {
            double d = 0;
            const int32_t h = FindObjectAt(X, Y, d);
            if (h >= 0 && OnObjectClick)
                OnObjectClick(this, h);
        }
    }
    if (TRSExtendedObject* E = ExtendedAt(X, Y))
        E->MouseUp(Button, Shift, X, Y);
    if (!fVectorialChanged && fSavedUndo && ObjAutoUndo)
        DropAutoUndo();
    fSavedUndo = false;
}

TRSExtendedObject* TRastrumVect::ExtendedAt(int32_t X, int32_t Y) {
    double d = 0;
    const int32_t h = FindObjectAt(X, Y, d);
    if (h < 0 || d != 0 || fStore.GetObjKind(h) != TRSVObjectKind::rskEXTENDED)
        return nullptr;
    return fStore.GetObjExtendedObject(h);
}

void TRastrumVect::ExtendedMouseOver(TShiftState Shift, int32_t X, int32_t Y) {
    double d = 0;
    int32_t h = FindObjectAt(X, Y, d);
    if (d != 0)
        h = -1;
    const auto Ext = [&](int32_t k) -> TRSExtendedObject* {
        if (k < 0 || k >= fStore.HeapCount() || fStore.IsDeadObject(k) ||
            fStore.GetObjKind(k) != TRSVObjectKind::rskEXTENDED)
            return nullptr;
        return fStore.GetObjExtendedObject(k);
    };
    if (h != fMouseOver) {
        if (TRSExtendedObject* Old = Ext(fMouseOver))
            Old->MouseLeave();
        if (TRSExtendedObject* New = Ext(h))
            New->MouseEnter();
    }
    fMouseOver = h;
    if (TRSExtendedObject* E = Ext(h))
        E->MouseMove(Shift, X, Y);
}

} // namespace rs
