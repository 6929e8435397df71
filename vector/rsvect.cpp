#include "rsvect.h"

#include "rsformats.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsstackeditor.h"
#include "rsutils_text.h"
#include "rsvectfile.h"
#include "rsvecthit.h"
#include "rsviewselection.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rs {

using enum TRSMouseInteractVtItem;
using enum TRSVGripping;

namespace {
// The view's grips of the editor's corner and side grips.
constexpr std::pair<TRSVGripping, TRSGrip> kBoxGrips[] = {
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
    for (const auto& [Vect, Stack] : kBoxGrips)
        if (Stack == H.Grip)
            return Vect;
    return rsgrNone;
}
} // namespace

TRastrumVect::TRastrumVect(TComponent* AOwner)
    : TRastrumView(AOwner), fStore(this), fDrawer(fStore), fMeasure(fStore) {
    fDrawer.Sender = this;
    fDrawer.ZoomObjectsWidth = true;
    fDrawer.ObjAnchorToLayers = true;
    fDrawer.MeasureLength = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSUnits Unit) {
        return fMeasure.MeasureObjLength(x1, y1, x2, y2, Unit);
    };
    fDrawer.PresentMeasure = [this](std::string& Text, double Value) {
        if (OnPresentMeasure)
            OnPresentMeasure(this, Text, Value, TRSVValType::rsvtLength);
    };
    fObjGripPen.SetColor(clBlack);
    fObjGripPen.SetWidth(1);
    fObjGripPen.SetStyle(TPenStyle::psSolid);
    fObjGripBrush.SetColor(0x9DF5FF);
    fObjGripBrush.SetStyle(TBrushStyle::bsSolid);
    fInsertingPen.SetColor(clBlack);
    fInsertingPen.SetWidth(1);
    fInsertingPen.SetStyle(TPenStyle::psSolid);
    fInsertingPen.SetMode(TPenMode::pmNot);
    fMeasureHintFont.SetName("DejaVu Sans");
    fMeasureHintFont.SetHeight(-12);
    fMeasureHintFont.SetColor(clBlack);
    fMeasureHintFont.SetStyle(TFontStyles{TFontStyle::fsBold});
    fMeasureHintBrush.SetStyle(TBrushStyle::bsSolid);
    fMeasureHintBrush.SetColor(GetGlobalSettings()->HintStyle()->FillColor());
    fMouseStableTimer = std::make_unique<TTimer>(nullptr);
    fMouseStableTimer->SetEnabled(false);
    fMouseStableTimer->SetInterval(50);
    fMouseStableTimer->OnTimer = [this](TObject*) { MouseStableTick(); };
    fEditHost = NewEditHost(*this);
    fEditor = std::make_unique<TRSStackEditor>(*fEditHost);
    fEditor->KeepSelectionWhole = true;
    fEditor->GripRules.HalfOpen = true;
    fEditor->GripRules.DiagonalYields = true;
    fEditor->DragsByGripUnder = true;
}

void TRastrumVect::SetViewUnstable() {
    fVStable = 1;
    fDrawer.ViewUnstable = true;
}

void TRastrumVect::MouseStableTick() {
    if (fLeftDown)
        return;
    fMouseStableTimer->SetEnabled(false);
    fDrawer.FastDrawing = false;
    Update();
}

TRastrumVect::~TRastrumVect() {
    // The edit ends keeping its text, without resizing, events or focus.
    fDestroying = true;
    if (fTextEditing >= 0)
        EndTextEdit();
    fTextEditing = -1;
}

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
    if (fInserting == TRSVObjectKind::rskANGLE)
        SettleUnfinishedAngle();
    fInserting = TRSVObjectKind::rskNONE;
    fInsertingPolylineObject = -1;
    fInsertingAngleObject = -1;
    fGripping = rsgrNone;
    if (fEditor)
        fEditor->CancelDrag();
    fRangeSelecting = false;
    if (fTextEditing >= 0) {
        EndTextEdit();
        fTextEditing = -1;
        Update();
    }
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
        P->SetFileType(ft::RSV);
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
        P->SetFileType(ft::ALL);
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
    // A polygon being drawn is not closed yet; the segment to the pointer counts instead.
    const bool Drawing = fSel->PolySelecting && !fSel->LassoSelecting;
    if (!Drawing && n > 2 && s < n)
        L += Seg(P[n - 1], P[s]);
    if (Drawing && MeasureTrack)
        L += Seg(P[n - 1], ToBitmap(-1, fMovX, fMovY));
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
        *Text = FloatToStrFDefault(V, TFloatFormat::ffFixed, FloatPrecision, FloatDigits) + " " +
                Units[static_cast<size_t>(MUnit())] + (T == TRSVValType::rsvtArea ? "\xC2\xB2" : "");
        if (OnMeasureHint)
            OnMeasureHint(this, *Text, V);
        if (OnPresentMeasure)
            OnPresentMeasure(this, *Text, V, T);
    }
    return V;
}

// ---------------------------------------------------------------------------
// Coordinates and painting

TRSLayer* TRastrumVect::AnchorLayer(int32_t L) {
    return fDrawer.ObjAnchorToLayers && L >= 0 && L < LayersCount() ? GetLayer(L) : nullptr;
}

TPoint TRastrumVect::ToBitmap(int32_t L, int32_t X, int32_t Y) {
    if (TRSLayer* Ly = AnchorLayer(L))
        return {Ly->ConvXScr2Bmp(X), Ly->ConvYScr2Bmp(Y)};
    return {XScr2Bmp(X), YScr2Bmp(Y)};
}

TPoint TRastrumVect::ToWindow(int32_t L, int32_t x, int32_t y) {
    if (TRSLayer* Ly = AnchorLayer(L))
        return {Ly->ConvXBmp2Scr(x), Ly->ConvYBmp2Scr(y)};
    return {XBmp2Scr(x), YBmp2Scr(y)};
}

TRect TRastrumVect::LayerArea(int32_t L) {
    if (TRSLayer* Ly = AnchorLayer(L))
        return Ly->ClientAreaBox();
    return TRect(OffsetX(), OffsetY(), OffsetX() + ExtentX(), OffsetY() + ExtentY());
}

int32_t TRastrumVect::LayerUnder(int32_t X, int32_t Y) {
    return std::max(FindLayerAt(X, Y, false, true), 0);
}

TPoint TRastrumVect::ClampToLayer(int32_t L, int32_t X, int32_t Y) {
    const TRect A = LayerArea(L);
    return {std::clamp(X, A.Left, std::max(A.Left, A.Right - 1)),
            std::clamp(Y, A.Top, std::max(A.Top, A.Bottom - 1))};
}

void TRastrumVect::VectGripCorners(const TRSVObject& O, TPoint& A, TPoint& B) {
    A = ToWindow(O.Layer, O.x1, O.y1);
    // A picture drawn at another zoom covers its last pixel whole: its far corner is the
    // pixel before the window place of the pixel after it.
    if (O.Kind == TRSVObjectKind::rskBITMAP && ZoomX() != 100) {
        B = ToWindow(O.Layer, O.x2 + 1, O.y2 + 1);
        B.X -= 1, B.Y -= 1;
    } else {
        B = ToWindow(O.Layer, O.x2, O.y2);
    }
}

TRSVWindowMapping TRastrumVect::Mapping() {
    TRSVWindowMapping M;
    M.ToWindow = [this](int32_t L, int32_t x, int32_t y) { return ToWindow(L, x, y); };
    M.WindowArea = [this](int32_t L) { return LayerArea(L); };
    M.Zoom = ZoomX();
    return M;
}

void TRastrumVect::PaintToEx(TRSBitmap& ABitmap, const TRect* UpdRect, bool drawBackground,
                             bool drawGadgets) {
    fDrawer.FloatDigits = FloatDigits;
    fDrawer.EditingObject = fTextEditing;
    if (fLeftDown && !fMouseStableTimer->Enabled() &&
        !(fDrawer.FastDrawing && fDrawer.ObjEnableFastDrawing)) {
        fDrawer.FastDrawing = true;
        fMouseStableTimer->SetEnabled(true);
    }
    TRastrumView::PaintToEx(ABitmap, UpdRect, drawBackground, drawGadgets);
    if (fObjLockPaint > 0)
        return;
    // Objects anchored to layers were drawn as each layer was composed.
    if (fStore.ObjectsCount() > 0 && !fDrawer.ObjAnchorToLayers) {
        const TRSVWindowMapping M = Mapping();
        fDrawer.DrawObjects(ABitmap, false, -1, RSV_ALL, fDrawer.ObjAntialias, &M);
    }
    // The rubber band of the first object shows over an empty store too.
    PaintGadgets(ABitmap);
    PaintMeasureHint(ABitmap);
}

void TRastrumVect::DoAfterPaintLayer(int32_t LayerIndex, TRSBitmap& Dest, const TRect* UpdRect) {
    TRastrumView::DoAfterPaintLayer(LayerIndex, Dest, UpdRect);
    if (!fDrawer.ObjAnchorToLayers || fStore.ObjectsCount() == 0 || fObjLockPaint > 0)
        return;
    const TRSVWindowMapping M = Mapping();
    fDrawer.DrawObjects(Dest, false, LayerIndex, RSV_ALL, fDrawer.ObjAntialias, &M);
}

void TRastrumVect::CopyObjectToBack(int32_t hobj, bool Antialias, bool AdaptBitmapPixelFormat) {
    const std::vector<int32_t> Handles =
        hobj == RSV_ALLSELECTED ? fStore.SelObjects() : std::vector<int32_t>{hobj};
    for (const int32_t h : Handles) {
        if (fDrawer.ObjAnchorToLayers) {
            for (int32_t L = 0; L < LayersCount(); ++L)
                if (TRSBitmap* B = GetLayer(L)->ImageBitmap(); B && !B->IsEmpty())
                    fDrawer.DrawToBitmap(*B, Antialias, AdaptBitmapPixelFormat, L, h);
        } else if (TRSBitmap* B = RSBitmap(); B && !B->IsEmpty()) {
            fDrawer.DrawToBitmap(*B, Antialias, AdaptBitmapPixelFormat, -1, h);
        }
    }
    Update();
    ImageChange(2);
}

void TRastrumVect::Resized() {
    TRastrumView::Resized();
    CancelInteracts();
    Update();
}

void TRastrumVect::PaintGadgets(TRSBitmap& ABitmap) {
    using enum TRSVObjectKind;
    const bool Rubber = fInserting != rskNONE || fRangeSelecting;
    const bool PolyMarks = fMouseInteractVt.Contains(miEditPolyline) && fStore.SelObjectsCount() == 1 &&
                           fStore.GetObjKind(fStore.GetSelObjects(0)) == rskPOLYLINE;
    if (fStore.SelObjectsCount() == 0 && !Rubber)
        return;
    std::unique_ptr<TRSCanvas> C = ABitmap.CreateROICanvas(true, true, false);
    if (!C)
        return;
    // The grips of the selected objects.
    SetGripLook(*C);
    std::vector<TPoint> GripImagePoints;
    for (const int32_t h : fStore.SelObjects())
        DrawGripsOf(*C, h, GripImagePoints);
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
        C->Pen().SetColor(fInsertingPen.Color());
        C->Pen().SetWidth(static_cast<float>(fInsertingPen.Width()));
        C->Pen().SetStyle(fInsertingPen.Style());
        C->Pen().SetTransparency(255);
        C->Brush().SetStyle(TBrushStyle::bsClear);
        const int32_t l = std::min(fStartX, fVMoveX), t = std::min(fStartY, fVMoveY);
        const int32_t r = std::max(fStartX, fVMoveX), b = std::max(fStartY, fVMoveY);
        if (fInserting == rskRULER && !fMouseInteractVt.Contains(miDragLen)) {
            // The template's ruler with its length between the two points.
            const TRSVObject& Tm = fStore.Template();
            TRSVObject T;
            T.Kind = rskRULER;
            T.Layer = Tm.Layer, T.PenColor = Tm.PenColor, T.PenWidth = Tm.PenWidth, T.LogFont = Tm.LogFont;
            T.RulerType = Tm.RulerType, T.RulerUnit = Tm.RulerUnit;
            const TPoint A = ToBitmap(T.Layer, fStartX, fStartY), B = ToBitmap(T.Layer, fVMoveX, fVMoveY);
            T.x1 = A.X, T.y1 = A.Y, T.x2 = B.X, T.y2 = B.Y;
            fDrawer.DrawRulerBetween(*C, T, {fStartX, fStartY}, {fVMoveX, fVMoveY}, ZoomX() / 100);
        } else if (fInserting == rskLINE || fInserting == rskLINELABEL || fInserting == rskRULER ||
                   fInserting == rskPOLYLINE) {
            C->MoveTo(fStartX, fStartY);
            C->LineTo(fVMoveX, fVMoveY);
        } else if (fInserting == rskANGLE) {
            // The arms given so far, the pointer standing for the point still missing.
            if (fInsertingAngleObject >= 0 && fInsertingAngleObject < fStore.HeapCount()) {
                const TRSVObject& O = fStore.GetObjRecord(fInsertingAngleObject);
                std::vector<TPoint> Arms;
                for (const TPoint& P : O.AnglePoints) {
                    if (P.X == -1000000) {
                        Arms.emplace_back(fVMoveX, fVMoveY);
                        break;
                    }
                    Arms.push_back(ToWindow(O.Layer, P.X, P.Y));
                }
                C->Polyline(Arms);
            }
        } else if (fInserting == rskELLIPSE) {
            C->Ellipse(l, t, r + 1, b + 1);
        } else {
            C->Rectangle(l, t, r + 1, b + 1);
        }
    }
    if (!GripImagePoints.empty()) { // straight onto the pixels, once the canvas has drawn
        C.reset();
        PaintGripImages(ABitmap, GripImagePoints);
    }
}

void TRastrumVect::SetGripLook(TRSCanvas& C) {
    const TRSGripStyle& S = GripEditor().GripStyle;
    C.Pen().SetColor(S.Color);
    C.Pen().SetWidth(static_cast<float>(fObjGripPen.Width()));
    C.Pen().SetStyle(fObjGripPen.Style());
    C.Pen().SetTransparency(180);
    C.Brush().SetColor(S.FillColor);
    C.Brush().SetStyle(S.BrushStyle);
    C.Brush().SetTransparency(180);
}

TRSStackEditor& TRastrumVect::GripEditor() {
    TRSGripStyle& S = fEditor->GripStyle;
    S.Size = ObjGripSize;
    S.Shape = ObjGripShape;
    S.Color = fObjGripPen.Color();
    S.FillColor = fObjGripBrush.Color();
    S.BrushStyle = fObjGripBrush.Style();
    fEditor->CentralGrip = UseCentralGrip;
    return *fEditor;
}

void TRastrumVect::DrawGripsOf(TRSCanvas& C, int32_t hobj, std::vector<TPoint>& ImagePoints) {
    using enum TRSVObjectKind;
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    if (O.Style.Contains(TRSVStyleItem::rsvsHideGrips))
        return;
    TPoint A, B;
    VectGripCorners(O, A, B);
    const TRect Area = LayerArea(O.Layer);
    if (std::max(A.X, B.X) < Area.Left || std::min(A.X, B.X) >= Area.Right || std::max(A.Y, B.Y) < Area.Top ||
        std::min(A.Y, B.Y) >= Area.Bottom)
        return;
    // The editor's grip look and places: the central diamond, a segment's two ends, an angle's
    // three points, the eight grips of any other object drawn with the two corners of its
    // diagonal first.
    const TRSStackEditor& E = GripEditor();
    const int32_t g = E.GripStyle.Size;
    const int32_t Index = fStore.GetIndexFromObj(hobj);
    if (E.CentralGrip) {
        const TPoint M = fEditor->CentralGripPlace(Index);
        C.Polygon({{M.X, M.Y - g}, {M.X + g, M.Y}, {M.X, M.Y + g}, {M.X - g, M.Y}});
    }
    if (!O.Style.Contains(TRSVStyleItem::rsvsSelectable))
        return;
    std::vector<TPoint> Grips = fEditor->GripPlaces(Index);
    if (Grips.size() > 2 && fStore.Stack().Item(Index)->ItemPointGripCount() == 0)
        std::swap(Grips[1], Grips[2]);
    if (fGripImage) {
        ImagePoints.insert(ImagePoints.end(), Grips.begin(), Grips.end());
        return;
    }
    for (const TPoint& P : Grips)
        if (E.GripStyle.Shape == TRSGripShape::rsgsBox)
            C.Rectangle(P.X - g, P.Y - g, P.X + g, P.Y + g);
        else
            C.Ellipse(P.X - g, P.Y - g, P.X + g, P.Y + g);
}

void TRastrumVect::DrawObjectGrips(TRSCanvas& Canvas, int32_t hobj) {
    const TRSVObject* O = fStore.FindObjRecord(hobj);
    if (!O || hobj < 0 || fStore.IsDeadObject(hobj))
        return;
    SetGripLook(Canvas);
    std::vector<TPoint> ImagePoints;
    DrawGripsOf(Canvas, hobj, ImagePoints);
    // The grip picture through the canvas's own (class-library) canvas, blended by its alpha.
    if (fGripImage && Canvas.GDICanvas())
        for (const TPoint& P : ImagePoints)
            fGripImage->DrawToCanvasWithAlpha(Canvas.GDICanvas(), P.X - fGripImage->Width() / 2,
                                              P.Y - fGripImage->Height() / 2, 255, 1.0);
}

void TRastrumVect::DrawSelectionGrips(TRSCanvas& Canvas) {
    for (const int32_t h : std::vector<int32_t>(fStore.SelObjects()))
        DrawObjectGrips(Canvas, h);
}

void TRastrumVect::SetObjGripImage(const TRSBitmap* Picture) {
    if (!Picture || Picture->Width() <= 0 || Picture->Height() <= 0) {
        fGripImage.reset();
    } else {
        auto P = std::make_unique<TRSBitmap>();
        P->Assign(const_cast<TRSBitmap*>(Picture)); // (Assign only reads its source)
        if (P->PixelFormat() != TRSPixelFormat::rs24RGB)
            P->SetPixelFormat(TRSPixelFormat::rs24RGB);
        fGripImage = std::move(P);
        ObjGripSize = std::max(fGripImage->Width(), fGripImage->Height()) / 2;
    }
    Update();
}

void TRastrumVect::PaintGripImages(TRSBitmap& Dest, const std::vector<TPoint>& Points) {
    TRSBitmap& G = *fGripImage;
    TRSBitmap* A = G.HasAlphaChannel() ? G.AlphaChannel() : nullptr;
    const int32_t W = G.Width(), H = G.Height();
    for (const TPoint& P : Points) {
        const int32_t x0 = P.X - W / 2, y0 = P.Y - H / 2;
        for (int32_t y = std::max(0, -y0); y < H && y0 + y < Dest.Height(); ++y) {
            const auto* Src = static_cast<const TRGB*>(G.GetScanLine(y));
            const auto* Al = A ? static_cast<const uint8_t*>(A->GetScanLine(y)) : nullptr;
            auto* Row = static_cast<TRGB*>(Dest.GetScanLine(y0 + y));
            for (int32_t x = std::max(0, -x0); x < W && x0 + x < Dest.Width(); ++x) {
                const int32_t a = Al ? Al[x] : 255;
                TRGB& D = Row[x0 + x];
                D.r = static_cast<uint8_t>((Src[x].r * a + D.r * (255 - a) + 127) / 255);
                D.g = static_cast<uint8_t>((Src[x].g * a + D.g * (255 - a) + 127) / 255);
                D.b = static_cast<uint8_t>((Src[x].b * a + D.b * (255 - a) + 127) / 255);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Hit testing

int32_t TRastrumVect::FindObjectAtEx(int32_t X, int32_t Y, bool SelectableOnly, double& Distance) {
    // Objects of the layer under the point (with anchoring) that show in the window.
    const int32_t L = LayerUnder(X, Y);
    const TPoint B = ToBitmap(L, X, Y);
    TRect Shown = LayerArea(L);
    Shown.Left = std::max(Shown.Left, 0), Shown.Top = std::max(Shown.Top, 0);
    Shown.Right = std::min(Shown.Right, Width()), Shown.Bottom = std::min(Shown.Bottom, Height());
    const TPoint V1 = ToBitmap(L, Shown.Left, Shown.Top), V2 = ToBitmap(L, Shown.Right - 1, Shown.Bottom - 1);
    const bool Anchored = fDrawer.ObjAnchorToLayers;
    double Best = 2147483647.0;
    int32_t Result = RSV_ALL;
    const std::vector<int32_t> Order = fStore.Objects();
    for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
        const TRSVObject& O = fStore.GetObjRecord(*It);
        if ((Anchored && O.Layer != L) || !O.Style.Contains(TRSVStyleItem::rsvsVisible) ||
            (SelectableOnly && !O.Style.Contains(TRSVStyleItem::rsvsSelectable)))
            continue;
        if (std::max(O.x1, O.x2) < V1.X || std::min(O.x1, O.x2) > V2.X || std::max(O.y1, O.y2) < V1.Y ||
            std::min(O.y1, O.y2) > V2.Y)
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

TRSVGripping TRastrumVect::GrippingAt(int32_t X, int32_t Y) {
    return VectGrip(GripEditor().GripUnder(X, Y));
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
            if (s != Except)
                DoUserDeselectObject(s);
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
        DoUserSelectObject(h);
    } else if (Add) {
        DoUserDeselectObject(h);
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
    fLeftDown = true;
    const TRSMouseInteractVt& V = fMouseInteractVt;
    // Each press that does not continue a polyline takes an undo point; the release drops
    // it when nothing changed.
    if (!(fInserting == rskPOLYLINE && fInsertingPolylineObject >= 0)) {
        fVectorialChanged = false;
        ObjAutoSaveUndo();
    }
    fStartX = X, fStartY = Y;
    fRangeSelecting = false;
    fMouseDownLayer = LayerUnder(X, Y);
    if (fTextEditing >= 0) {
        EndTextEdit();
        fTextEditing = -1;
        Update();
    }
    fCurPolylineIntraGrip = -1;
    if (fInserting == rskNONE) {
        fVectorialChanged = false;
        fVectorialChanging = false;
    }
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
    if (!Placed && V.Contains(miPutAngle)) {
        if (!fDoubleClicking)
            PutAnglePoint(Shift, X, Y);
    } else if (!Placed && V.Contains(miPutPolyLine)) {
        PressPolyline(Shift, X, Y);
    } else if (!Placed && V.Contains(miEditPolyline)) {
        PressEditPolyline(X, Y);
    } else if (!Placed && V.Contains(miObjectSelect)) {
        PressSelect(Button, Shift, X, Y);
    }
    fVMoveX = X, fVMoveY = Y;
}

void TRastrumVect::ClampPolylinePoint(int32_t& X, int32_t& Y) {
    if (!AllowOutOfBitmapPolylines) {
        const TPoint C = ClampToLayer(fMouseDownLayer, X, Y);
        X = C.X, Y = C.Y;
    }
}

void TRastrumVect::PressPolyline(TShiftState Shift, int32_t& X, int32_t& Y) {
    using enum TRSVObjectKind;
    ClampPolylinePoint(X, Y);
    if (fInserting == rskPOLYLINE && fInsertingPolylineObject >= 0) {
        const int32_t h = fInsertingPolylineObject;
        const int32_t L = fStore.GetObjRecord(h).Layer;
        if (Constrained(Shift)) {
            const TPoint Last = fStore.GetObjPolylinePoints(h, fStore.GetObjPolylinePointsCount(h) - 1);
            const TPoint W = ToWindow(L, Last.X, Last.Y);
            ConstrainLineEnd(W.X, W.Y, X, Y);
            fStartX = X, fStartY = Y;
        }
        const TPoint B = ToBitmap(L, X, Y);
        fStore.AddPolyLinePoint(h, B.X, B.Y);
        if (fDoubleClicking && PolylineEndingMode == TRSPolylineEndingMode::rsemDoubleClick)
            EndEnteringPolyline();
    } else {
        fInserting = rskPOLYLINE;
        TRSVObject& T = fStore.Template();
        T.PolyPoints.clear();
        T.Kind = rskPOLYLINE;
        T.x1 = T.y1 = 1000000;
        T.x2 = T.y2 = -1000000;
        fVectorialChanged = true;
        fInsertingPolylineObject = fStore.AddObjectFromRecord(T, true);
        const TPoint B = ToBitmap(T.Layer, X, Y);
        fStore.AddPolyLinePoint(fInsertingPolylineObject, B.X, B.Y);
        fStore.UnSelAllObjects();
    }
    Update();
}

void TRastrumVect::PressEditPolyline(int32_t& X, int32_t& Y) {
    ClampPolylinePoint(X, Y);
    fCurPolylineGrip = PolylinePointAt(X, Y);
    if (fCurPolylineGrip >= 0) {
        int32_t h = -1;
        PolylineSelected(h);
        fPointDragStart = fStore.GetObjPolylinePoints(h, fCurPolylineGrip);
    } else {
        fCurPolylineIntraGrip = PolylineSegmentAt(X, Y);
    }
}

void TRastrumVect::PressSelect(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    using enum TRSVObjectKind;
    double d = 0;
    if (fDoubleClicking) {
        const int32_t h = FindObjectAtEx(X, Y, true, d);
        if (h >= 0)
            DoObjectDblClick(h);
        if (h >= 0 && d == 0 && (fStore.GetObjKind(h) == rskTEXT || fStore.GetObjKind(h) == rskMEMO)) {
            // The text goes into in-place editing, selected alone with its group.
            for (const int32_t s : std::vector<int32_t>(fStore.SelObjects()))
                if (s != h)
                    DoUserDeselectObject(s);
            const bool Was = fStore.IsSelObject(h);
            fStore.UnSelAllObjects();
            fStore.SelectObjectWithEvent(h);
            if (!Was)
                DoUserSelectObject(h);
            fTextEditing = h;
            BeginTextEdit();
            Update();
        }
    } else {
        // The press selects first (not on the move zone of the central grip) and then
        // drags what the editor finds under the pointer.
        const TRSVGripping G = GrippingAt(X, Y);
        if ((G == rsgrNone || (G == rsgrTranslation && !UseCentralGrip)) && SelectOnMouseDown)
            SelectAtPoint(Shift, X, Y, true);
        fEditor->CancelDrag();
        fGripping = GripEditor().Press(Button, Shift, X, Y) ? VectGrip(fEditor->GripDrag()) : rsgrNone;
        if (fGripping == rsgrNone)
            fRangeSelecting = EnableRangeObjectsSelection;
    }
    if (TRSExtendedObject* E = ExtendedAt(X, Y))
        E->MouseDown(Button, Shift, X, Y);
}

void TRastrumVect::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    using enum TRSVObjectKind;
    if (fDoubleClicking) {
        fDoubleClicking = false;
        return;
    }
    TRastrumView::MouseMove(Shift, X, Y);
    fMovX = X, fMovY = Y;
    const int32_t RawX = X, RawY = Y;
    const TPoint Clamped = ClampToLayer(fMouseDownLayer, X, Y);
    X = Clamped.X, Y = Clamped.Y;
    const bool Captured = Shift.Contains(TShiftStateItem::ssLeft);
    if (Captured && fInserting == rskPOLYLINE && fInsertingPolylineObject >= 0) {
        // Points follow the dragged pointer.
        const int32_t L = fStore.GetObjRecord(fInsertingPolylineObject).Layer;
        const TPoint B = AllowOutOfBitmapPolylines ? ToBitmap(L, RawX, RawY) : ToBitmap(L, X, Y);
        fStore.AddPolyLinePoint(fInsertingPolylineObject, B.X, B.Y);
        Update();
    } else if (Captured && fInserting == rskANGLE) {
        MouseAutoScroll();
        fVMoveX = X, fVMoveY = Y;
        Update();
    } else if (Captured && fInserting != rskNONE) {
        DragPlacing(Shift, X, Y, RawX, RawY);
    } else if (Captured && fGripping != rsgrNone) {
        DoBeforeVectorialChanged();
        fEditor->Step(Shift, X, Y);
    } else if (Captured && fMouseInteractVt.Contains(miEditPolyline) && fCurPolylineGrip >= 0) {
        DragPolylinePoint(X, Y);
    } else if (Captured && fRangeSelecting) {
        DragRange(Shift, X, Y);
    } else if (!Captured && fInserting == rskPOLYLINE && fInsertingPolylineObject >= 0) {
        TrackNextSegment(Shift, X, Y);
    } else if (!Captured && fInserting == rskANGLE) {
        fVMoveX = X, fVMoveY = Y;
        if (Constrained(Shift))
            ConstrainLineEnd(fStartX, fStartY, fVMoveX, fVMoveY);
        Update();
    } else if (!Captured) {
        if (OnObjectOver) {
            double d = 0;
            const int32_t h = FindObjectAtEx(X, Y, false, d);
            if (h >= 0)
                DoObjectOver(h);
        }
        UpdateEditCursor(Shift, X, Y);
    }
    if (fShowHint) {
        fHintX = std::max(fMovX, 0), fHintY = std::max(fMovY, 0);
        Update();
    }
    if (fInserting == rskNONE)
        ExtendedMouseOver(Shift, X, Y);
}

void TRastrumVect::DragPlacing(TShiftState Shift, int32_t X, int32_t Y, int32_t RawX, int32_t RawY) {
    using enum TRSVObjectKind;
    const bool Measuring = fMouseInteractVt.Contains(miDragLen);
    SetViewUnstable();
    MouseAutoScroll();
    if (!fStore.Template().Style.Contains(TRSVStyleItem::rsvsSizeable)) {
        fStartX = fVMoveX = X, fStartY = fVMoveY = Y; // stamped at its size on release
    } else if (fInserting == rskLINE || fInserting == rskLINELABEL || fInserting == rskRULER) {
        fVMoveX = Measuring ? RawX : X, fVMoveY = Measuring ? RawY : Y;
        if (Constrained(Shift))
            ConstrainLineEnd(fStartX, fStartY, fVMoveX, fVMoveY);
        if (Measuring)
            fShowHint = true;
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
}

void TRastrumVect::DragPolylinePoint(int32_t X, int32_t Y) {
    int32_t h = -1;
    if (PolylineSelected(h)) {
        MouseAutoScroll();
        const int32_t tx = TruncToInt32((X - fStartX) * 100 / ZoomX()),
                      ty = TruncToInt32((Y - fStartY) * 100 / ZoomY());
        DoBeforeVectorialChanged();
        MovePolylinePointTo(h, fCurPolylineGrip, {fPointDragStart.X + tx, fPointDragStart.Y + ty});
        fPolylinePointMoved = true;
        Update();
    }
}

void TRastrumVect::DragRange(TShiftState Shift, int32_t X, int32_t Y) {
    MouseAutoScroll();
    fVMoveX = X, fVMoveY = Y;
    if (!Shift.Contains(TShiftStateItem::ssShift))
        fStore.UnSelAllObjects();
    const TPoint A = ToBitmap(fMouseDownLayer, fStartX, fStartY), B = ToBitmap(fMouseDownLayer, X, Y);
    fStore.SelectObjectsInRect(RSV_ALL, std::min(A.X, B.X), std::min(A.Y, B.Y), std::max(A.X, B.X),
                               std::max(A.Y, B.Y));
    VectSelectObject();
    Update();
}

void TRastrumVect::TrackNextSegment(TShiftState Shift, int32_t X, int32_t Y) {
    // The rubber line of the next segment.
    const int32_t h = fInsertingPolylineObject;
    const TPoint Last = fStore.GetObjPolylinePoints(h, fStore.GetObjPolylinePointsCount(h) - 1);
    const TPoint W = ToWindow(fStore.GetObjRecord(h).Layer, Last.X, Last.Y);
    fStartX = W.X, fStartY = W.Y;
    fVMoveX = X, fVMoveY = Y;
    if (Constrained(Shift))
        ConstrainLineEnd(fStartX, fStartY, fVMoveX, fVMoveY);
    if (fMouseInteractVt.Contains(miDragLen))
        fShowHint = true;
    Update();
}

TRect TRastrumVect::SelectionBounds() {
    TRSBitmap* Bmp = RSBitmap();
    TRect B(Bmp ? Bmp->Width() : 0, Bmp ? Bmp->Height() : 0, 0, 0);
    for (const int32_t h : fStore.SelObjects()) {
        const TRSVObject& O = fStore.GetObjRecord(h);
        B.Left = std::min({B.Left, O.x1, O.x2}), B.Top = std::min({B.Top, O.y1, O.y2});
        B.Right = std::max({B.Right, O.x1, O.x2}), B.Bottom = std::max({B.Bottom, O.y1, O.y2});
    }
    return B;
}

void TRastrumVect::MoveObjectBy(int32_t hobj, int32_t dx, int32_t dy) {
    fStore.MoveObjectBy(hobj, dx, dy);
}

void TRastrumVect::FinishPolyline(int32_t hobj) {
    if (PolylineClosingMode == TRSPolylineClosingMode::rscmAlways) {
        fStore.SetObjPolylineClosed(hobj, true);
    } else if (PolylineClosingMode == TRSPolylineClosingMode::rscmOnNearFinish &&
               fStore.GetObjPolylinePointsCount(hobj) >= 2) {
        const TPoint A = fStore.GetObjPolylinePoints(hobj, 0);
        const TPoint B = fStore.GetObjPolylinePoints(hobj, fStore.GetObjPolylinePointsCount(hobj) - 1);
        const int32_t L = fStore.GetObjRecord(hobj).Layer;
        const TPoint WA = ToWindow(L, A.X, A.Y), WB = ToWindow(L, B.X, B.Y);
        const int32_t d = GetGlobalSettings()->PolygonAutoCloseDistance();
        if (std::abs(WA.X - WB.X) < d && std::abs(WA.Y - WB.Y) < d)
            fStore.SetObjPolylineClosed(hobj, true);
    }
}

void TRastrumVect::EndEnteringPolyline() {
    const int32_t h = fInsertingPolylineObject;
    fInserting = TRSVObjectKind::rskNONE;
    fInsertingPolylineObject = -1;
    if (h < 0 || h >= fStore.HeapCount() || fStore.IsDeadObject(h))
        return;
    TRSVObject& T = fStore.Template();
    const TRSVObject& O = fStore.GetObjRecord(h);
    T.x1 = O.x1, T.y1 = O.y1, T.x2 = O.x2, T.y2 = O.y2;
    FinishPolyline(h);
    fStore.UnSelAllObjects();
    fStore.AddToSelection(h, false);
    VectSelectObject();
    DoVectorialChanged();
    fVectorialChanged = false;
    DoNewObject(h);
}

void TRastrumVect::PlaceObject() {
    using enum TRSVObjectKind;
    TRSVObject& T = fStore.Template();
    const bool Click = fVMoveX == fStartX && fVMoveY == fStartY;
    const TPoint S = ToBitmap(T.Layer, fStartX, fStartY);
    if (Click) {
        const int32_t w = T.x2 - T.x1, h = T.y2 - T.y1;
        T.x1 = CenterNewObjects ? S.X - w / 2 : S.X;
        T.y1 = CenterNewObjects ? S.Y - h / 2 : S.Y;
        T.x2 = T.x1 + w, T.y2 = T.y1 + h;
    } else {
        const TPoint E = ToBitmap(T.Layer, fVMoveX, fVMoveY);
        T.x1 = S.X, T.y1 = S.Y, T.x2 = E.X, T.y2 = E.Y;
    }
    T.Kind = fInserting;
    if (fMouseInteractVt.Contains(miDragLen)) { // measuring only
        const double Value = MeasureHintValue();
        fShowHint = false;
        if (OnDragLenEnd)
            OnDragLenEnd(this, Value);
        return;
    }
    DoBeforeVectorialChanged();
    const int32_t h = fStore.AddObjectFromRecord(T, true);
    if (!KeepsDirection(fInserting))
        TRSVObjectStore::OrderCorners(fStore.GetObjRecord(h));
    fStore.UnSelAllObjects();
    DoNewObject(h);
    fStore.AddToSelection(RSV_LAST, false);
    VectSelectObject();
    fVectorialChanged = true;
    if (ObjEditOnNewText && (fInserting == rskTEXT || fInserting == rskMEMO)) {
        fTextEditing = h; // ending the edit raises the change event
        BeginTextEdit();
    } else
        DoVectorialChanged();
}

void TRastrumVect::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    using enum TRSVObjectKind;
    TRastrumView::MouseUp(Button, Shift, X, Y);
    if (Button == TMouseButton::mbLeft)
        fLeftDown = false;
    if (fVStable > 0) { // the whole window again, pictures resampled
        fVStable = 0;
        fDrawer.ViewUnstable = false;
        Update();
    }
    fDoubleClicking = Shift.Contains(TShiftStateItem::ssDouble);
    const bool NoMove = X == fStartX && Y == fStartY;
    const bool Entering =
        fInserting == rskANGLE ||
        (fInserting == rskPOLYLINE && PolylineEndingMode != TRSPolylineEndingMode::rsemMouseUp);
    if (Button == TMouseButton::mbLeft && !Entering) {
        if (fTextEditing >= 0)
            return; // a text went into editing at this press
        const bool UnStamp = NoMove && fMouseInteractVt.Contains(miUnStampMode) &&
                             !fMouseInteractVt.Contains(miObjectSelect) &&
                             !fMouseInteractVt.Contains(miLineLen) && !fMouseInteractVt.Contains(miArea);
        if (!UnStamp) {
            if (fInserting == rskPOLYLINE) {
                EndEnteringPolyline();
            } else if (fInserting != rskNONE) {
                PlaceObject();
            } else if (fGripping != rsgrNone && !(fGripping == rsgrTranslation && NoMove)) {
                for (const int32_t h : fStore.SelObjects())
                    if (!KeepsDirection(fStore.GetObjKind(h)))
                        TRSVObjectStore::OrderCorners(fStore.GetObjRecord(h));
                DoVectorialChanged();
            } else if ((fMouseInteractVt.Contains(miObjectSelect) ||
                        fMouseInteractVt.Contains(miEditPolyline)) &&
                       NoMove && (!SelectOnMouseDown || fSelectOnMouseDown_WasSelected) && !fRangeSelecting) {
                SelectAtPoint(Shift, X, Y, false);
            }
            EditPolylineOnRelease(Shift, X, Y);
            Update();
        }
        if (fEditor->DragActive())
            fEditor->Release(Button, Shift, X, Y);
        fInserting = rskNONE;
        fGripping = rsgrNone;
        fRangeSelecting = false;
        fCurPolylineGrip = -1;
        fCurPolylineIntraGrip = -1;
        fPolylinePointMoved = false;
        if (fMouseInteractVt.Contains(miObjectSelect)) {
            double d = 0;
            const int32_t h = FindObjectAt(X, Y, d);
            if (h >= 0)
                DoObjectClick(h);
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
