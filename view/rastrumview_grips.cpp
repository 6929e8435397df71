// The grips of layers in the image view: which point handle is under the mouse, how boxes,
// grips and point handles are drawn, and when layers draw in fast quality. Where the grips
// lie and which one is under the mouse is the stack editor's (layers/rsstackeditor.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsgeometry.h"
#include "rssettings.h"
#include "rsstackeditor.h"
#include "rsutils_sys.h"
#include "rsviewlayerediting.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

TRSViewLayerEditing::TRSViewLayerEditing(TRastrumView& View, IRSViewLayerEditingHost& Host)
    : V(View), fHost(Host), fLayers(Host.Stack()) {}
TRSViewLayerEditing::~TRSViewLayerEditing() = default;

void PaintGripShape(TCanvas& Canvas, const TRSGripStyle& Style, const TRect& Rect) {
    Canvas.Pen().SetColor(Style.Color);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Pen().SetMode(TPenMode::pmCopy);
    Canvas.Brush().SetStyle(Style.BrushStyle);
    Canvas.Brush().SetColor(Style.FillColor);
    if (Style.Shape == TRSGripShape::rsgsBox)
        Canvas.Rectangle(Rect);
    else
        Canvas.Ellipse(Rect);
}

namespace {

// The rotation handle's direction: the displayed rotation less 90 degrees.
double GripHandleAngle(TRSLayer& L) {
    return L.GetUIRotateValue(false) - 90;
}

} // namespace

void TRSViewLayerEditing::FindLayerPointAt(int32_t X, int32_t Y, int32_t LayerIndex, int32_t& FoundIndex,
                                           int32_t& LayerPoint, bool CheckIntraLines,
                                           int32_t& LayerPointBeforeLine, bool CheckInsideLayer) {
    FoundIndex = LayerPoint = LayerPointBeforeLine = -1;
    if (LayerIndex == -2)
        LayerIndex = fLayers.CurrentIndex();
    if (LayerIndex == -3) {
        for (int32_t i = V.LayersCount() - 1; i >= 0 && FoundIndex < 0; --i)
            FindLayerPointAt(X, Y, i, FoundIndex, LayerPoint, CheckIntraLines, LayerPointBeforeLine,
                             CheckInsideLayer);
        return;
    }
    if (LayerIndex < 0 || LayerIndex >= V.LayersCount())
        return;
    TRSLayer* l = fLayers[static_cast<size_t>(LayerIndex)].get();
    if (l->Locked() || !l->EditsByPoints() || l->DrawnPointCount() < 1 || !l->Visible())
        return;
    const int32_t g = MulDiv(V.StackEditor().GripStyle.Size, 3, 4);
    const TRect b = l->ClientAreaBox();
    if (!PointInRectXY(X, Y, b.Left - g, b.Top - g, b.Right + g, b.Bottom + g))
        return;
    l->BakeRotation();
    const bool closed = l->DrawnPointsClosed();
    const int32_t n = l->DrawnPointCount();
    for (int32_t i = 0; i < n; ++i) {
        const TPoint p = l->GetDrawnPoints(i);
        if (PointInRectXY(X, Y, p.X - g, p.Y - g, p.X + g, p.Y + g)) {
            FoundIndex = LayerIndex;
            LayerPoint = i;
            return;
        }
    }
    if (CheckIntraLines) {
        const double reach = l->BorderWidth() + 1.5;
        auto near = [&](int32_t i, int32_t j) {
            const TPoint a = l->GetDrawnPoints(i), c = l->GetDrawnPoints(j);
            return PointToSegmentDistance(X, Y, a.X, a.Y, c.X, c.Y) < reach;
        };
        for (int32_t i = 0; i + 1 < n; ++i) {
            if (near(i, i + 1)) {
                FoundIndex = LayerIndex;
                LayerPointBeforeLine = i;
                return;
            }
        }
        if (closed && n > 1 && near(n - 1, 0)) {
            FoundIndex = LayerIndex;
            LayerPointBeforeLine = n - 1;
            return;
        }
    }
    if (CheckInsideLayer && V.IsPointOverLayer(X, Y, 0, LayerIndex))
        FoundIndex = LayerIndex;
}

// ---------------------------------------------------------------------------------------
// Drawing

void TRSViewLayerEditing::DrawLayerGrips(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    V.GetLayerGripRects(Index, r);
    if (V.OnDrawLayerGrip) {
        for (int32_t k = 0; k < 9; ++k)
            V.OnDrawLayerGrip(&V, Bitmap, Index, k, r[static_cast<size_t>(k)]);
        return;
    }
    TCanvas& c = *Bitmap.Canvas();
    for (size_t i = 0; i < 8; ++i)
        PaintGripShape(c, V.StackEditor().GripStyle, r[i]);
}

void TRSViewLayerEditing::DrawLayerRotateGrip(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    V.GetLayerGripRects(Index, r);
    const TRect& handle = r[9];
    if (StackGripRectEmpty(handle))
        return;
    if (V.OnDrawLayerGrip) {
        V.OnDrawLayerGrip(&V, Bitmap, Index, 9, handle);
        return;
    }
    const int32_t s = V.StackEditor().GripStyle.Size;
    const TPoint h = StackGripMidpoint(TPoint{handle.Left, handle.Top}, TPoint{handle.Right, handle.Bottom});
    TPoint e;
    OffsetPointByAngle(h, e, 6.0 * s, GripHandleAngle(*fLayers[static_cast<size_t>(Index)]) - 180);
    TCanvas& c = *Bitmap.Canvas();
    c.Pen().SetStyle(fLayersBoxPen.Style);
    c.Pen().SetMode(fLayersBoxPen.Mode);
    c.Pen().SetWidth(fLayersBoxPen.Width);
    c.Pen().SetColor(fLayersBoxPen.Color);
    c.MoveTo(h.X, h.Y);
    c.LineTo(e.X, e.Y);
    PaintGripShape(c, V.StackEditor().GripStyle, handle);
}

void TRSViewLayerEditing::DrawLayerRotationCenter(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    V.GetLayerGripRects(Index, r);
    PaintGripShape(*Bitmap.Canvas(), V.StackEditor().GripStyle, r[8]);
}

void TRSViewLayerEditing::DrawLayerBox(TCanvas& Canvas, int32_t Index) {
    if (V.OnDrawLayerBox) {
        V.OnDrawLayerBox(&V, Canvas, Index);
        return;
    }
    TRSLayer& l = *V.GetLayer(Index);
    Canvas.Pen().SetStyle(fLayersBoxPen.Style);
    Canvas.Pen().SetMode(fLayersBoxPen.Mode);
    Canvas.Pen().SetWidth(fLayersBoxPen.Width);
    Canvas.Pen().SetColor(fLayersBoxPen.Color);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    std::array<TPoint, 4> p;
    if (l.ItemTurnedCorners(p)) {
        Canvas.Polygon(p.data(), 4);
        return;
    }
    const TRect b = l.ClientAreaBox();
    // A mask over a selected owner of the same box: the owner's box stands for both.
    if (l.IsMask() && Index > 0) {
        TRSLayer& owner = *fLayers[static_cast<size_t>(Index - 1)];
        if (owner.Selected() && owner.ClientAreaBox() == b)
            return;
    }
    Canvas.Rectangle(b);
}

void TRSViewLayerEditing::DrawLayerOuter(TRSBitmap& Bitmap, int32_t Index) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    const TRect b = V.GetLayer(Index)->ClientAreaBox();
    for (int32_t y = 0; y < Bitmap.Height(); ++y) {
        uint8_t* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        const bool rowInside = y >= b.Top && y < b.Bottom;
        for (int32_t x = y & 1; x < Bitmap.Width(); x += 2) {
            if (rowInside && x >= b.Left && x < b.Right)
                continue;
            std::fill_n(row + 3 * static_cast<size_t>(x), 3, uint8_t{97});
        }
    }
}

void TRSViewLayerEditing::DrawLayerPoints(TCanvas& ACanvas, int32_t idx) {
    TRSLayer& l = *V.GetLayer(idx);
    if (l.Locked() || !l.EditsByPoints())
        return;
    const int32_t g = MulDiv(V.StackEditor().GripStyle.Size, 3, 4);
    for (int32_t i = 0; i < l.DrawnPointCount(); ++i)
        PaintGripShape(ACanvas, V.StackEditor().GripStyle, StackGripSquare(l.GetDrawnPoints(i), g));
}

void TRSViewLayerEditing::SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth,
                                            TColor PenColor) {
    fLayersBoxPen = TLayersBoxPen{PenStyle, PenMode, PenWidth, PenColor};
}

void TRSViewLayerEditing::SetLayersGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                                             int32_t GripSize, TRSGripShape Shape) {
    V.StackEditor().GripStyle = TRSGripStyle{.Size = GripSize,
                                             .Color = GripColor1,
                                             .FillColor = GripColor2,
                                             .BrushStyle = GripBrushStyle,
                                             .Shape = Shape};
}

void TRSViewLayerEditing::SetDrawBox(bool Value) {
    if (Value == fDrawBox)
        return;
    fDrawBox = Value;
    V.SetUpdateReason(TRSUpdateReason::rsurComponentStuffChanged);
    V.Update();
}

void TRSViewLayerEditing::SetCaching(int32_t Value) {
    if (Value == fCaching)
        return;
    fCaching = Value;
    if (Value != -1)
        V.LayersSetPropertiesEx(-3, nullptr, "RSLP_LAYER_CACHE_CLEAR", "True", false, "");
}

void TRSViewLayerEditing::SetRotationUseFilterOnPreview(bool Value) {
    if (Value == fRotationUseFilterOnPreview)
        return;
    fRotationUseFilterOnPreview = Value;
    V.Update();
}

void TRSViewLayerEditing::PaintLayerGadgets(TRSBitmap& ABitmap) {
    using enum TRSMouseInteractLayerItems;
    const bool move = V.MouseInteractLayers().Contains(mlMoveLayers),
               resize = V.MouseInteractLayers().Contains(mlResizeLayers),
               rotate = V.MouseInteractLayers().Contains(mlRotateLayers);
    TRSLayer* cur = V.CurrentLayerOrNull();
    const bool editingPoints = V.MouseInteractLayers().Contains(mlEditLayerPoints) && cur &&
                               cur->SupportsFeature(TRSLayerFeatures::rslfPointEditing);
    TCanvas& canvas = *ABitmap.Canvas();
    for (int32_t i = 0; i < V.LayersCount(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!l->VisibleBox())
            continue;
        if (!l->Selected()) {
            if (fDrawBox)
                DrawLayerBox(canvas, i);
            continue;
        }
        if (move || resize || rotate || fDrawBox)
            DrawLayerBox(canvas, i);
        const bool grips = !l->Locked() && !editingPoints;
        if (rotate && grips)
            DrawLayerRotateGrip(ABitmap, i);
        if (resize && grips)
            DrawLayerGrips(ABitmap, i);
        if (rotate && !move && cur && cur->SupportsFeature(TRSLayerFeatures::rslfMoveRotationCenter))
            DrawLayerRotationCenter(ABitmap, i);
    }
}

// ---------------------------------------------------------------------------------------
// Drawing quality

bool TRastrumView::LayersFastDrawingActive() {
    return fParts->LayerEdit->FastDrawingActive();
}

bool TRSViewLayerEditing::FastDrawingActive() {
    switch (FastDrawing) {
    case TRSFastDrawing::rsfFast:
        return true;
    case TRSFastDrawing::rsfNormal:
        return false;
    case TRSFastDrawing::rsfDelayed:
        break;
    }
    // While the delayed full-quality repaint is pending, or a layer is being moved or resized
    // with the button held. (The layer-points tool's trigger comes with that tool.)
    bool active = V.ViewStable() >= 1;
    if (!active && GetGlobalSettings()->LayerFastDrawingEffects().Contains(
                       TRSLayerFastDrawingEffect::rsleNoUpdateWhileSizing))
        active = fHost.PressPending() &&
                 (V.StackEditor().MovingItem() >= 0 || V.StackEditor().Resizing() != TRSGrip::rsNone);
    using enum TRSMouseInteractItems;
    const TRSMouseInteract measuring{miMeasureLength, miMeasureRect, miMeasureEllipse, miMeasurePath,
                                     miMeasureAngle};
    if (active && !(V.MouseInteractGeneral() * measuring).Empty())
        active = false;
    return active;
}

// ---------------------------------------------------------------------------------------
// The stack editor's values under the view's names

TRSStackEditor& TRastrumView::StackEditor() {
    return *fParts->StackEditor;
}

int32_t TRastrumView::MovingLayer() const {
    return fParts->StackEditor->MovingItem();
}

int32_t TRastrumView::RotatingLayer() const {
    return fParts->StackEditor->RotatingItem();
}

TRSGrip TRastrumView::LayerResizing() const {
    return fParts->StackEditor->Resizing();
}

void TRastrumView::RS_SetMovingLayer(int32_t idx) {
    fParts->StackEditor->SetMovingItem(idx);
}

TRSLayersResizeAspectRatio TRastrumView::LayersResizeAspectRatio() const {
    return fParts->StackEditor->ResizeAspectRatio;
}

void TRastrumView::SetLayersResizeAspectRatio(TRSLayersResizeAspectRatio V) {
    fParts->StackEditor->ResizeAspectRatio = V;
}

bool TRastrumView::RotatingLayerAlternate() const {
    return fParts->StackEditor->RotatingAlternate();
}

int32_t TRastrumView::LayerEditHintOp() const {
    return fParts->StackEditor->HintOp();
}

const std::string& TRastrumView::LayerEditHintText() const {
    return fParts->StackEditor->HintText();
}

const std::string& TRastrumView::LayerEditHintMinText() const {
    return fParts->StackEditor->HintMinText();
}

void TRastrumView::GetLayerGripRects(int32_t Index, std::array<TRect, 10>& Rects) {
    fParts->StackEditor->GripRects(Index, Rects);
}

TRSGrip TRastrumView::FindLayerGrip(int32_t X, int32_t Y) {
    return fParts->StackEditor->CurrentGripAt(X, Y);
}

TRSGrip TRastrumView::FindGripOfAnySelLayer(int32_t x, int32_t y, int32_t& LayerIndex, bool InclPointLayers) {
    return fParts->StackEditor->GripOfAnySelected(x, y, LayerIndex, InclPointLayers);
}

double TRastrumView::NearestLayerGrip(int32_t Index, int32_t X, int32_t Y, TRSGrip& Grip) {
    return fParts->StackEditor->NearestGrip(Index, X, Y, Grip);
}

bool TRastrumView::IsPointOverLayer(int32_t X, int32_t Y, int32_t Tolerance, int32_t Index) {
    return fParts->StackEditor->PointOverItem(X, Y, Tolerance, Index);
}

void TRastrumView::SetLayersGripStyle(const TRSGripStyle& Style) {
    fParts->StackEditor->GripStyle = Style;
}

const TRSGripStyle& TRastrumView::GetLayersGripStyle() const {
    return fParts->StackEditor->GripStyle;
}

int32_t TRastrumView::LayerSnapPos(double Pos) {
    return fParts->StackEditor->SnapPos(Pos);
}

void TRastrumView::LayerSnapPointer(int32_t& X, int32_t& Y) {
    fParts->StackEditor->SnapPointer(X, Y);
}

int32_t TRastrumView::LayersRotateStep() const {
    return fParts->StackEditor->RotateStep;
}

void TRastrumView::SetLayersRotateStep(int32_t Value) {
    fParts->StackEditor->RotateStep = Value;
}

int32_t TRastrumView::LayersSnapDist() const {
    return fParts->StackEditor->SnapDistance;
}

} // namespace rs
