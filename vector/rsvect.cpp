/*
 * Ties a store of vector objects to a raster view: painting, hit testing, measuring, selection,
 * mouse strokes and file storage meet here. The store, the drawer and the measuring work on the
 * same objects, while the mode's tool and the stack editor carry out the strokes. A press records
 * the start and the layer in fStroke and takes an undo point, moves pass clamped points to the
 * tool, and the release lets the tool finish, clears the stroke and drops an undo point that
 * recorded no change. Objects lie in bitmap coordinates, so ToBitmap and ToWindow stand between
 * them and the mouse or the window.
 */
#include "rsvect.h"

#include "rsformats.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsstackeditor.h"
#include "rsutils_text.h"
#include "rsvect_tools_p.h"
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

TRastrumVect::TRastrumVect(TComponent* AOwner)
    : TRastrumView(AOwner), fStore(this), fDrawer(fStore), fMeasure(fStore) {
    fDrawer.Sender = this;
    fDrawer.ZoomObjectsWidth = true;
    fDrawer.ObjAnchorToLayers = true;
    // The drawer asks back through this callback whenever it needs a length, so a later change of
    // scale, unit or dpi in fMeasure shows at the next drawing. Both callbacks capture this and
    // must not outlive the view.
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
    // pmNot inverts the pixels already there, so the pen's colour has no effect on the result.
    fInsertingPen.SetMode(TPenMode::pmNot);
    fMeasureHintFont.SetName("DejaVu Sans");
    fMeasureHintFont.SetHeight(-12);
    fMeasureHintFont.SetColor(clBlack);
    fMeasureHintFont.SetStyle(TFontStyles{TFontStyle::fsBold});
    fMeasureHintBrush.SetStyle(TBrushStyle::bsSolid);
    fMeasureHintBrush.SetColor(GetGlobalSettings()->HintStyle()->FillColor());
    fMouseStableTimer = std::make_unique<TTimer>(nullptr);
    // The timer stays off until a paint during a left-button drag starts it; see PaintToEx and
    // MouseStableTick.
    fMouseStableTimer->SetEnabled(false);
    fMouseStableTimer->SetInterval(50);
    fMouseStableTimer->OnTimer = [this](TObject*) { MouseStableTick(); };
    RegisterVectorTools(); // the tools of the modes, when no start step registered them
    fEditHost = NewEditHost(*this);
    fEditor = std::make_unique<TRSStackEditor>(*fEditHost);
    fEditor->KeepSelectionWhole = true;
    fEditor->GripRules.HalfOpen = true;
    fEditor->GripRules.DiagonalYields = true;
    fEditor->DragsByGripUnder = true;
}

// The unstable state lasts until the next MouseUp of whichever button, which clears both flags and
// repaints the window.
void TRastrumVect::SetViewUnstable() {
    fVStable = 1;
    fDrawer.ViewUnstable = true;
}

void TRastrumVect::MouseStableTick() {
    // The timer is left running while the button is held, so it asks again every 50 ms. The first
    // tick after the release stops it, turns fast drawing off and repaints at full quality.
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

// Puts the global flag back to what it was before the creation, so a view made this way does not
// count as use of the component, whereas Init sets the flag to true.
std::unique_ptr<TRastrumVect> TRastrumVect::CreateInternal(TComponent* AOwner) {
    const bool Was = GetGlobalSettings()->RSVectBeingUsed();
    auto V = TRastrumView::Create<TRastrumVect>(AOwner);
    GetGlobalSettings()->SetRSVectBeingUsed(Was);
    return V;
}

// ---------------------------------------------------------------------------
// Interactions

void TRastrumVect::CancelInteracts() {
    // Drops whatever is in progress and returns the stroke to idle: -1 stands for no object,
    // rskNONE and rsgrNone for no insertion and no grip. The tool hears of it first, while the
    // stroke fields still describe what it was entering.
    fMouseOver = -1;
    if (fModeTool)
        fModeTool->CancelEntry();
    fStroke.Inserting = TRSVObjectKind::rskNONE;
    fStroke.PolylineObject = -1;
    fStroke.AngleObject = -1;
    fStroke.Gripping = rsgrNone;
    // The editor is made near the end of the constructor, so a call before that finds it null.
    if (fEditor)
        fEditor->CancelDrag();
    fStroke.RangeSelecting = false;
    // fTextEditing holds the handle of the object whose text is being edited, or -1. EndTextEdit
    // must run before the handle is dropped.
    if (fTextEditing >= 0) {
        EndTextEdit();
        fTextEditing = -1;
        Update();
    }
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
    // Starts from the current factor and reaches fMeasure only after a successful load, so a
    // failed one leaves the scale as it was.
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
    // The file name and type are recorded only once the load has succeeded; a failed load keeps
    // the earlier ones.
    if (TIOParams* P = IOParams()) {
        P->SetFileName(FileName);
        P->SetFileType(ft::RSV);
    }
    return true;
}

// Writes from the start of the stream: a 4-byte offset, the layers, then the vector block. If the
// layers take 1000 bytes, At is 1004, and that number replaces the 0 written first. The offset can
// only be filled in afterwards because the size of the layers is not known until they are written.
void TRastrumVect::SaveToStreamAll(TStream& Stream, int32_t ImageCompression) {
    Stream.SetPosition(0);
    WriteInt32LE(Stream, 0);
    LayersSaveToStream(Stream, ImageCompression);
    const int64_t At = Stream.Position();
    Stream.SetPosition(0);
    WriteInt32LE(Stream, static_cast<int32_t>(At));
    // Back behind the layers; without this the vector block would overwrite them right after the
    // offset.
    Stream.SetPosition(At);
    SaveToStreamRSV(Stream, RSV_ALL);
}

bool TRastrumVect::LoadFromStreamAll(TStream& Stream) {
    Stream.SetPosition(0);
    if (Stream.Size() < 4)
        return false;
    const int32_t At = ReadInt32LE(Stream);
    // The vector block cannot begin inside the 4-byte offset itself, nor at or past the end of the
    // stream.
    if (At < 4 || At >= Stream.Size())
        return false;
    Stream.SetPosition(At);
    // The vector block is parsed before the layers are touched, though it lies behind them: a bad
    // block then returns with the present layers still in place. The parsed objects are committed
    // only after the layers have loaded too.
    auto Block = ParseObjectsRSV(fStore, Stream);
    if (!Block)
        return false;
    // Reading the layers moves the position back to the front of the stream, so the end of the
    // vector block is kept and restored at the end. A caller can go on reading from there.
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

// Adds up the outlines of all selection polygons, each closed back to its first point. With both
// coefficients at 1, the points (0,0), (3,0), (3,4) give 3 + 4 and a closing 5, so 12. A selection
// of just two points counts its segment once, and fewer points give 0.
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
    // Index of the first point of the polygon being walked; its closing segment runs back to here.
    int32_t s = 0;
    for (int32_t i = 0; i <= n - 2; ++i) {
        // A point whose X is RSV_POLYGON_BREAK separates two polygons and is no vertex. With the
        // break at index 3, i = 2 closes P[2] to P[0], s becomes 4, and the extra step of i makes
        // the loop go on at 4.
        if (P[i + 1].X == RSV_POLYGON_BREAK) {
            L += Seg(P[i], P[s]);
            s = i + 2;
            ++i;
        } else {
            L += Seg(P[i], P[i + 1]);
        }
    }
    // A polygon being drawn is not closed yet; the segment to the pointer counts instead.
    const bool Drawing = PolySelectionDrawing();
    // The last polygon has no break behind it, so it is closed here. If the list ends with a
    // break, s equals n and there is nothing left to close.
    if (!Drawing && n > 2 && s < n)
        L += Seg(P[n - 1], P[s]);
    // The pointer is kept in window coordinates; layer -1 converts it with the view's own mapping,
    // not a layer's.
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
    // The earlier unit and factor go back before SetScaleFromPixels runs, so it starts from the
    // settings in force and not from the temporary ones. The length is handed over in whole
    // pixels: 99.6 goes in as 100.
    fMeasure.SetMUnit(Unit);
    fMeasure.SetScaleFactor(Scale);
    fMeasure.SetScaleFromPixels(RoundToInt32(Length), mm);
    Update();
}

// Gives the value for the hint and, when Text is passed, its wording as well. The two events fire
// only in that case, OnPresentMeasure last, so its change to the text is the one that stays.
double TRastrumVect::MeasureHintValue(std::string* Text) {
    TRSVValType T = TRSVValType::rsvtLength;
    double V = fModeTool ? fModeTool->Measured(T) : 0;
    // A zero from the tool, or no tool, means there is nothing to measure right now, and the last
    // non-zero value is shown again.
    if (V == 0)
        V = fLastHintValue;
    fLastHintValue = V;
    if (Text) {
        // The unit names are indexed by the value of the TRSUnits enumerator, so the list in the
        // settings has to keep that order. An area gets a superscript two after the unit, written
        // as its two UTF-8 bytes.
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
    // Null means that the view's own coordinates apply: anchoring is off, or L is no existing
    // layer. ToBitmap, ToWindow and LayerArea all rely on this, which is why -1 can be passed to
    // them.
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
    // Where no layer is found, the point counts as belonging to layer 0, so a stroke has a layer
    // index even beside the picture.
    return std::max(FindLayerAt(X, Y, false, true), 0);
}

// Right and Bottom lie just outside the area: for 10 to 110, an X of 200 becomes 109. The inner
// max keeps the upper limit from falling below the lower one when the area is empty, since
// std::clamp is undefined then.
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
        // If pixel 10 begins at window position 20 at zoom 200, a picture with x2 = 9 gets its far
        // corner at 19, the last window pixel that pixel 9 covers.
        B = ToWindow(O.Layer, O.x2 + 1, O.y2 + 1);
        B.X -= 1, B.Y -= 1;
    } else {
        B = ToWindow(O.Layer, O.x2, O.y2);
    }
}

// The two functions convert at the moment they are called, while Zoom is a copy taken now. Paint
// calls therefore build a fresh mapping each time, and one must not be kept beyond the view's
// life.
TRSVWindowMapping TRastrumVect::Mapping() {
    TRSVWindowMapping M;
    M.ToWindow = [this](int32_t L, int32_t x, int32_t y) { return ToWindow(L, x, y); };
    M.WindowArea = [this](int32_t L) { return LayerArea(L); };
    M.Zoom = ZoomX();
    return M;
}

void TRastrumVect::PaintToEx(TRSBitmap& ABitmap, const TRect* UpdRect, bool drawBackground,
                             bool drawGadgets) {
    // These go to the drawer ahead of the base painting, because anchored objects are drawn during
    // it, through DoAfterPaintLayer.
    fDrawer.FloatDigits = FloatDigits;
    fDrawer.EditingObject = fTextEditing;
    // The first paint of a left-button drag switches the drawer to fast drawing and starts the
    // timer that will end it. While the timer runs, later paints skip this.
    if (fLeftDown && !fMouseStableTimer->Enabled() &&
        !(fDrawer.FastDrawing && fDrawer.ObjEnableFastDrawing)) {
        fDrawer.FastDrawing = true;
        fMouseStableTimer->SetEnabled(true);
    }
    TRastrumView::PaintToEx(ABitmap, UpdRect, drawBackground, drawGadgets);
    // A positive lock leaves just the base view's picture: no objects, grips, tool drawing or
    // measure hint.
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

// Draws the objects of one layer onto the destination just after that layer, so layers painted
// later can cover them. Passing LayerIndex confines the drawing to them; PaintToEx passes -1 when
// objects are not anchored.
void TRastrumVect::DoAfterPaintLayer(int32_t LayerIndex, TRSBitmap& Dest, const TRect* UpdRect) {
    TRastrumView::DoAfterPaintLayer(LayerIndex, Dest, UpdRect);
    if (!fDrawer.ObjAnchorToLayers || fStore.ObjectsCount() == 0 || fObjLockPaint > 0)
        return;
    const TRSVWindowMapping M = Mapping();
    fDrawer.DrawObjects(Dest, false, LayerIndex, RSV_ALL, fDrawer.ObjAntialias, &M);
}

// Draws objects into the pixels of the picture. They also stay in the store, so they go on being
// shown and can still be edited.
void TRastrumVect::CopyObjectToBack(int32_t hobj, bool Antialias, bool AdaptBitmapPixelFormat) {
    const std::vector<int32_t> Handles =
        hobj == RSV_ALLSELECTED ? fStore.SelObjects() : std::vector<int32_t>{hobj};
    for (const int32_t h : Handles) {
        // With anchoring, each layer with a picture is offered the object together with its own
        // index, which the drawer needs to match object and layer. Without it, the view's single
        // bitmap receives everything.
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

// The stroke keeps its points in window coordinates, which a new size can make meaningless, so a
// stroke or text edit in progress ends here.
void TRastrumVect::Resized() {
    TRastrumView::Resized();
    CancelInteracts();
    Update();
}

void TRastrumVect::PaintGadgets(TRSBitmap& ABitmap) {
    const bool ToolDraws = fModeTool && fModeTool->HasGadgets();
    if (fStore.SelObjectsCount() == 0 && !ToolDraws)
        return;
    std::unique_ptr<TRSCanvas> C = ABitmap.CreateROICanvas(true, true, false);
    if (!C)
        return;
    // The grips of the selected objects, then what the mode draws.
    SetGripLook(*C);
    // Stays empty unless a grip picture is set, which is why PaintGripImages can use fGripImage
    // without testing it.
    std::vector<TPoint> GripImagePoints;
    for (const int32_t h : fStore.SelObjects())
        DrawGripsOf(*C, h, GripImagePoints);
    if (ToolDraws)
        fModeTool->PaintGadgets(*C);
    if (!GripImagePoints.empty()) { // straight onto the pixels, once the canvas has drawn
        // The canvas has to be gone before the pixel rows are written directly; drawing it still
        // held back could otherwise land over the grip pictures.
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

// Copies the view's grip settings into the editor at each call, so changing ObjGripSize,
// ObjGripShape or UseCentralGrip needs no notification. Code that depends on grip sizes or places
// should have gone through here first, not straight to fEditor.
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

// Draws the grips of one object, or, when a grip picture is set, only appends their places to
// ImagePoints for the caller to paint. The central diamond is drawn in both cases, and also for
// objects that cannot be selected.
void TRastrumVect::DrawGripsOf(TRSCanvas& C, int32_t hobj, std::vector<TPoint>& ImagePoints) {
    using enum TRSVObjectKind;
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    if (O.Style.Contains(TRSVStyleItem::rsvsHideGrips))
        return;
    TPoint A, B;
    VectGripCorners(O, A, B);
    const TRect Area = LayerArea(O.Layer);
    // An object may be drawn from right to left or upwards, so A is not necessarily the upper left
    // corner; hence min and max. Grips are left out when the whole box lies outside the layer's
    // area.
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
    // Only grips placed on the object's box are reordered; items with point grips of their own
    // keep their order. The order shows where grips overlap on a small object, since later ones
    // cover earlier ones.
    if (Grips.size() > 2 && fStore.Stack().Item(Index)->ItemPointGripCount() == 0)
        std::swap(Grips[1], Grips[2]);
    if (fGripImage) {
        ImagePoints.insert(ImagePoints.end(), Grips.begin(), Grips.end());
        return;
    }
    // g is half the side: with size 4, a grip at (100, 50) spans (96, 46) to (104, 54).
    for (const TPoint& P : Grips)
        if (E.GripStyle.Shape == TRSGripShape::rsgsBox)
            C.Rectangle(P.X - g, P.Y - g, P.X + g, P.Y + g);
        else
            C.Ellipse(P.X - g, P.Y - g, P.X + g, P.Y + g);
}

void TRastrumVect::DrawObjectGrips(TRSCanvas& Canvas, int32_t hobj) {
    const TRSVObject* O = fStore.FindObjRecord(hobj);
    // Unlike DrawGripsOf, this accepts a handle that is negative, unknown or dead and draws
    // nothing for it.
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

// Keeps its own copy of the picture, so the caller's bitmap is not needed afterwards. Null or an
// empty picture returns to drawn grips, with ObjGripSize staying at its last value.
void TRastrumVect::SetObjGripImage(const TRSBitmap* Picture) {
    if (!Picture || Picture->Width() <= 0 || Picture->Height() <= 0) {
        fGripImage.reset();
    } else {
        auto P = std::make_unique<TRSBitmap>();
        P->Assign(const_cast<TRSBitmap*>(Picture)); // (Assign only reads its source)
        // PaintGripImages reads the rows as TRGB triples, so another pixel format would be
        // misread.
        if (P->PixelFormat() != TRSPixelFormat::rs24RGB)
            P->SetPixelFormat(TRSPixelFormat::rs24RGB);
        fGripImage = std::move(P);
        // The grip size is a half extent: a picture of 16 by 12 gives 8.
        ObjGripSize = std::max(fGripImage->Width(), fGripImage->Height()) / 2;
    }
    Update();
}

// Blends the grip picture centred on each point, clipped to the destination. It writes the rows as
// TRGB, so Dest must hold 24-bit pixels, and fGripImage must be set.
void TRastrumVect::PaintGripImages(TRSBitmap& Dest, const std::vector<TPoint>& Points) {
    TRSBitmap& G = *fGripImage;
    TRSBitmap* A = G.HasAlphaChannel() ? G.AlphaChannel() : nullptr;
    const int32_t W = G.Width(), H = G.Height();
    for (const TPoint& P : Points) {
        // A picture 15 wide at X = 100 starts at 93 and ends at 107, with its middle column on the
        // point.
        const int32_t x0 = P.X - W / 2, y0 = P.Y - H / 2;
        // Starts at the first row that falls inside the destination: with y0 = -3, rows 0 to 2 are
        // skipped. The columns are clipped likewise.
        for (int32_t y = std::max(0, -y0); y < H && y0 + y < Dest.Height(); ++y) {
            const auto* Src = static_cast<const TRGB*>(G.GetScanLine(y));
            const auto* Al = A ? static_cast<const uint8_t*>(A->GetScanLine(y)) : nullptr;
            auto* Row = static_cast<TRGB*>(Dest.GetScanLine(y0 + y));
            for (int32_t x = std::max(0, -x0); x < W && x0 + x < Dest.Width(); ++x) {
                const int32_t a = Al ? Al[x] : 255;
                TRGB& D = Row[x0 + x];
                // The 127 rounds the division to the nearest value. Alpha 255 gives exactly the
                // source and 0 exactly the destination; 128 with source 200 over 100 gives 38427 /
                // 255, so 150.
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
    // From here on everything is compared in bitmap coordinates, so the distances are in bitmap
    // pixels whatever the zoom.
    const TPoint B = ToBitmap(L, X, Y);
    TRect Shown = LayerArea(L);
    Shown.Left = std::max(Shown.Left, 0), Shown.Top = std::max(Shown.Top, 0);
    Shown.Right = std::min(Shown.Right, Width()), Shown.Bottom = std::min(Shown.Bottom, Height());
    // The visible part of the layer as bitmap coordinates, both corners inclusive, hence the -1.
    // Objects wholly outside it cannot be hit.
    const TPoint V1 = ToBitmap(L, Shown.Left, Shown.Top), V2 = ToBitmap(L, Shown.Right - 1, Shown.Bottom - 1);
    const bool Anchored = fDrawer.ObjAnchorToLayers;
    double Best = 2147483647.0;
    int32_t Result = RSV_ALL;
    const std::vector<int32_t> Order = fStore.Objects();
    // Goes from the end of the list and replaces the best only for a strictly smaller distance, so
    // among objects equally near, the one latest in the list wins.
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
            // A box 30 away in x and 40 in y is 50 away; with a pen of 3 the object cannot be
            // nearer than 46, so it is skipped once the best is 46 or less. This spares the exact
            // test for far objects.
            if (std::hypot(dx, dy) - O.PenWidth - 1 >= Best)
                continue;
        }
        const double d =
            ObjectHitDistance(fStore, *It, B.X, B.Y, ObjBoxInnerSelectable, ObjBitmapHandleTransparencyOnSel);
        if (d < Best)
            Best = d, Result = *It;
    }
    // Distance is set even when the limit below rejects the object, so callers must look at the
    // returned handle first.
    Distance = Best;
    // The limit is given in window pixels: 10 at zoom 200 allows 5 bitmap pixels. A negative limit
    // accepts the nearest object however far away it is.
    if (MaxSelectionDistance < 0 || MaxSelectionDistance * 100 / ZoomX() >= Best)
        return Result;
    return RSV_ALL;
}

int32_t TRastrumVect::FindObjectAt(int32_t X, int32_t Y, double& Distance) {
    return FindObjectAtEx(X, Y, false, Distance);
}

// ---------------------------------------------------------------------------
// Events the store raises

void TRastrumVect::VectChanged() {
    // MouseUp reads this flag to decide whether the undo point of the press is kept.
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

// Ctrl has no say here, unlike in Constrained, and an object with its own AspectRatio set keeps
// its proportions without a key.
bool TRastrumVect::KeepAspect(TShiftState Shift, const TRSVObject& O) const {
    return Shift.Contains(TShiftStateItem::ssAlt) ||
           ShiftKeyLock().Contains(TRSShiftLockItem::rsssAlt_MaintainAR) || O.AspectRatio;
}

void TRastrumVect::SelectAtPoint(TShiftState Shift, int32_t X, int32_t Y, bool OnMouseDown) {
    double d = 0;
    const int32_t h = FindObjectAtEx(X, Y, true, d);
    const bool Add = Shift.Contains(TShiftStateItem::ssShift);
    // Except only spares that object the deselect event; the store is emptied completely, so the
    // caller has to select it again. The loop walks a copy because event handlers may change the
    // selection.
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
    // Pressing on an object that is already selected changes nothing yet, so a group of selected
    // objects stays whole during the press. The flag records that the choice was put off.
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
        // The event comes before the removal, so a handler still finds the object selected. On
        // selecting, the order is the reverse: the store first, then the event.
        DoUserDeselectObject(h);
        fStore.UnSelObject(h);
    } else {
        // With 1, 2 and 3 selected and a click on 2, objects 1 and 3 get their deselect events,
        // the store is emptied, and 2 is selected again.
        DeselectAll(h);
        fStore.SelectObjectWithEvent(h);
    }
    Update();
}

void TRastrumVect::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRastrumView::MouseDown(Button, Shift, X, Y);
    fStroke.DoubleClick = Shift.Contains(TShiftStateItem::ssDouble);
    fSavedUndo = false;
    if (Button != TMouseButton::mbLeft)
        return;
    fLeftDown = true;
    // Each press that does not go on with the object being entered takes an undo point; the
    // release drops it when nothing changed.
    if (!(fModeTool && fModeTool->Continues())) {
        // Cleared before the undo point is taken, so that a change seen at the release belongs to
        // this press.
        fVectorialChanged = false;
        ObjAutoSaveUndo();
    }
    fStroke.StartX = X, fStroke.StartY = Y;
    fStroke.RangeSelecting = false;
    // The layer is fixed at the press. Later moves are clamped to it even when the pointer passes
    // over another layer.
    fStroke.Layer = LayerUnder(X, Y);
    if (fTextEditing >= 0) {
        EndTextEdit();
        fTextEditing = -1;
        Update();
    }
    if (fStroke.Inserting == TRSVObjectKind::rskNONE) {
        fVectorialChanged = false;
        fVectorialChanging = false;
    }
    if (fModeTool)
        fModeTool->Press(Button, Shift, X, Y);
    fStroke.EndX = X, fStroke.EndY = Y;
}

void TRastrumVect::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    // The first move after a double click is swallowed, base view included, so the double click
    // does not start a drag.
    if (fStroke.DoubleClick) {
        fStroke.DoubleClick = false;
        return;
    }
    TRastrumView::MouseMove(Shift, X, Y);
    // Kept before clamping: the hint and the open selection polygon follow the real pointer, while
    // the tool gets the clamped point along with the raw one.
    fMovX = X, fMovY = Y;
    const int32_t RawX = X, RawY = Y;
    const TPoint Clamped = ClampToLayer(fStroke.Layer, X, Y);
    X = Clamped.X, Y = Clamped.Y;
    if (Shift.Contains(TShiftStateItem::ssLeft)) {
        if (fModeTool)
            fModeTool->Drag(Shift, X, Y, RawX, RawY);
    } else if (!(fModeTool && fModeTool->Track(Shift, X, Y))) {
        // Reached only with the left button up and when the tool did not take the move for itself
        // in Track.
        if (OnObjectOver) {
            double d = 0;
            const int32_t h = FindObjectAtEx(X, Y, false, d);
            if (h >= 0)
                DoObjectOver(h);
        }
        if (fModeTool)
            fModeTool->Hover(Shift, X, Y);
    }
    if (fShowHint) {
        fHintX = std::max(fMovX, 0), fHintY = std::max(fMovY, 0);
        Update();
    }
    if (fStroke.Inserting == TRSVObjectKind::rskNONE)
        ExtendedMouseOver(Shift, X, Y);
}

TRect TRastrumVect::SelectionBounds() {
    TRSBitmap* Bmp = RSBitmap();
    // Starts inside out, so the first object sets the edges: in a bitmap of 200 by 100, an object
    // from 20 to 50 gives Left = min(200, 20) and Right = max(0, 50). With nothing selected the
    // rectangle stays inverted.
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
        // Nearness is judged in window pixels, so it depends on the zoom. Both axes must be below
        // the limit: with 10, a gap of 9 by 9 closes the line and one of 10 by 0 does not.
        const TPoint WA = ToWindow(L, A.X, A.Y), WB = ToWindow(L, B.X, B.Y);
        const int32_t d = GetGlobalSettings()->PolygonAutoCloseDistance();
        if (std::abs(WA.X - WB.X) < d && std::abs(WA.Y - WB.Y) < d)
            fStore.SetObjPolylineClosed(hobj, true);
    }
}

void TRastrumVect::EndEnteringPolyline() {
    const int32_t h = fStroke.PolylineObject;
    // The entry state is cleared before the handle is checked, so entering ends even if the object
    // has meanwhile been deleted.
    fStroke.Inserting = TRSVObjectKind::rskNONE;
    fStroke.PolylineObject = -1;
    if (h < 0 || h >= fStore.HeapCount() || fStore.IsDeadObject(h))
        return;
    TRSVObject& T = fStore.Template();
    const TRSVObject& O = fStore.GetObjRecord(h);
    T.x1 = O.x1, T.y1 = O.y1, T.x2 = O.x2, T.y2 = O.y2;
    // Closing comes before the selection and the events, so handlers see the polyline in its final
    // form.
    FinishPolyline(h);
    fStore.UnSelAllObjects();
    fStore.AddToSelection(h, false);
    VectSelectObject();
    DoVectorialChanged();
    fVectorialChanged = false;
    DoNewObject(h);
}

void TRastrumVect::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRastrumView::MouseUp(Button, Shift, X, Y);
    if (Button == TMouseButton::mbLeft)
        fLeftDown = false;
    // Ends the state that SetViewUnstable began, for whichever button was released.
    if (fVStable > 0) { // the whole window again, pictures resampled
        fVStable = 0;
        fDrawer.ViewUnstable = false;
        Update();
    }
    fStroke.DoubleClick = Shift.Contains(TShiftStateItem::ssDouble);
    const bool NoMove = X == fStroke.StartX && Y == fStroke.StartY;
    // A tool still entering an object over several clicks keeps its stroke; the release then
    // finishes nothing.
    if (Button == TMouseButton::mbLeft && !(fModeTool && fModeTool->Entering())) {
        if (fTextEditing >= 0)
            return; // a text went into editing at this press
        // With miUnStampMode a click places nothing; selecting and measuring take clicks.
        const bool UnStamp = NoMove && fMouseInteractVt.Contains(miUnStampMode) &&
                             !(fModeTool && fModeTool->TakesStillClicks());
        // A still click in this mode skips only the tool's Release; the clearing below runs all
        // the same.
        if (!UnStamp) {
            if (fModeTool)
                fModeTool->Release(Shift, X, Y, NoMove);
            Update();
        }
        if (fEditor->DragActive())
            fEditor->Release(Button, Shift, X, Y);
        // Cleared between Release and Released, so the tool's last call already finds no
        // insertion, grip or range selection under way.
        fStroke.Inserting = TRSVObjectKind::rskNONE;
        fStroke.Gripping = rsgrNone;
        fStroke.RangeSelecting = false;
        if (fModeTool)
            fModeTool->Released(X, Y);
    }
    if (TRSExtendedObject* E = ExtendedAt(X, Y))
        E->MouseUp(Button, Shift, X, Y);
    // A press that only selected something, for instance, changed no object, and its undo point
    // would be an empty step.
    if (!fVectorialChanged && fSavedUndo && ObjAutoUndo)
        DropAutoUndo();
    fSavedUndo = false;
}

TRSExtendedObject* TRastrumVect::ExtendedAt(int32_t X, int32_t Y) {
    double d = 0;
    const int32_t h = FindObjectAt(X, Y, d);
    // FindObjectAt also returns objects merely near the point; only a distance of exactly 0 counts
    // as being on an extended object.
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
        // fMouseOver can name an object deleted since the last move, so the handle is checked
        // again before MouseLeave is sent to it.
        if (k < 0 || k >= fStore.HeapCount() || fStore.IsDeadObject(k) ||
            fStore.GetObjKind(k) != TRSVObjectKind::rskEXTENDED)
            return nullptr;
        return fStore.GetObjExtendedObject(k);
    };
    // fMouseOver follows objects of every kind, but only extended ones receive calls: the old one
    // leaves, the new one is entered, then MouseMove goes to the current one.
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
