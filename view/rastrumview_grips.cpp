// The grips of layers in the image view: where the size grips, the rotation centre and the
// rotation handle lie, which grip or point handle is under the mouse, how boxes, grips and
// point handles are drawn, snapping of positions, and when layers draw in fast quality.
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
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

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

// The square of half-width S about C (saturating: a grip size is the application's to set).
TRect GripSquare(const TPoint& C, int64_t S) {
    auto sat = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return TRect{sat(C.X - S), sat(C.Y - S), sat(C.X + S), sat(C.Y + S)};
}

// Midpoints are halved sums rounded toward zero.
TPoint GripMidpoint(const TPoint& A, const TPoint& B) {
    return TPoint{static_cast<int32_t>((int64_t{A.X} + B.X) / 2),
                  static_cast<int32_t>((int64_t{A.Y} + B.Y) / 2)};
}

bool GripRectEmpty(const TRect& R) {
    return R.Left == -1 && R.Right == -1;
}

// The rotation handle's direction: the displayed rotation less 90 degrees.
double GripHandleAngle(TRSLayer& L) {
    return L.GetUIRotateValue(false) - 90;
}

// The rotated corners of a turned image layer, in the order the layer keeps them.
bool GripRotatedCorners(TRSLayer& L, std::array<TPoint, 4>& P) {
    if (!L.IsImage() || !L.ImageDrawingIsRotated())
        return false;
    P = static_cast<TRSImageLayer&>(L).RotatedClientAreaPts;
    return true;
}

} // namespace

void TRastrumView::GetLayerGripRects(int32_t Index, std::array<TRect, 10>& Rects) {
    TRSLayer& l = *GetLayer(Index);
    const int32_t s = fLyrGripStyle.Size;
    const double a = GripHandleAngle(l);
    TPoint start;
    std::array<TPoint, 4> p;
    if (GripRotatedCorners(l, p)) {
        for (size_t i = 0; i < 4; ++i)
            Rects[i] = GripSquare(p[i], s);
        Rects[4] = GripSquare(GripMidpoint(p[0], p[3]), s);
        Rects[5] = GripSquare(GripMidpoint(p[1], p[2]), s);
        Rects[6] = GripSquare(GripMidpoint(p[0], p[1]), s);
        Rects[7] = GripSquare(GripMidpoint(p[2], p[3]), s);
        start = GripMidpoint(p[2], p[3]);
    } else {
        const TRect b = l.ClientAreaBox();
        const TPoint tl{b.Left, b.Top}, br{b.Right, b.Bottom};
        const TPoint m = GripMidpoint(tl, br);
        Rects[0] = GripSquare(tl, s);
        Rects[1] = GripSquare(TPoint{b.Right, b.Top}, s);
        Rects[2] = GripSquare(br, s);
        Rects[3] = GripSquare(TPoint{b.Left, b.Bottom}, s);
        Rects[4] = GripSquare(TPoint{b.Left, m.Y}, s);
        Rects[5] = GripSquare(TPoint{b.Right, m.Y}, s);
        Rects[6] = GripSquare(TPoint{m.X, b.Top}, s);
        Rects[7] = GripSquare(TPoint{m.X, b.Bottom}, s);
        RectBorderPointAtAngle(b, start, a);
    }
    const TPoint centre{l.ConvXBmp2Scr(RoundToInt32(l.OriginalWidth() * l.RotateCenterX())),
                        l.ConvYBmp2Scr(RoundToInt32(l.OriginalHeight() * l.RotateCenterY()))};
    Rects[8] = GripSquare(centre, s);
    if (l.Width() > 9 && l.Height() > 9 && fLayerOptions.Contains(TRSLayerOption::loShowRotationGrip)) {
        TPoint h;
        OffsetPointByAngle(start, h, 6.0 * s, a);
        Rects[9] = GripSquare(h, 2 * int64_t{s});
    } else {
        Rects[9] = TRect{-1, -1, -1, -1};
    }
}

TRSGrip TRastrumView::LayerGripAt(int32_t Index, int32_t X, int32_t Y, bool& Hit) {
    std::array<TRect, 10> r;
    GetLayerGripRects(Index, r);
    Hit = false;
    for (size_t i = 0; i < r.size(); ++i) {
        if (!PointInRect(X, Y, r[i]))
            continue;
        Hit = true;
        const auto g = static_cast<TRSGrip>(i + 1);
        const bool rotate = fMsInteractLayers.Contains(TRSMouseInteractLayerItems::mlRotateLayers);
        if (g == TRSGrip::rsRotationCenter)
            return rotate && !fMsInteractLayers.Contains(TRSMouseInteractLayerItems::mlMoveLayers)
                       ? g
                       : TRSGrip::rsNone;
        if (g == TRSGrip::rsRotate)
            return rotate && !GripRectEmpty(r[i]) ? g : TRSGrip::rsNone;
        return g;
    }
    return TRSGrip::rsNone;
}

TRSGrip TRastrumView::FindLayerGrip(int32_t X, int32_t Y) {
    if (!CurrentLayerOrNull())
        return TRSGrip::rsNone;
    bool hit;
    return LayerGripAt(fLayers.CurrentIndex(), X, Y, hit);
}

TRSGrip TRastrumView::FindGripOfAnySelLayer(int32_t x, int32_t y, int32_t& LayerIndex, bool InclPointLayers) {
    LayerIndex = -1;
    auto gripsShown = [&](TRSLayer* l) {
        return !l->Locked() && (InclPointLayers || !l->SupportsFeature(TRSLayerFeatures::rslfPointEditing));
    };
    TRSGrip g = TRSGrip::rsNone;
    if (TRSLayer* cur = CurrentLayerOrNull(); cur && gripsShown(cur))
        g = FindLayerGrip(x, y);
    if (g != TRSGrip::rsNone || !fLayerOptions.Contains(TRSLayerOption::loAllowMultiSelect)) {
        LayerIndex = fLayers.CurrentIndex();
        return g;
    }
    for (int32_t i = 1; i < LayersCount(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!l->Selected() || !gripsShown(l))
            continue;
        bool hit;
        g = LayerGripAt(i, x, y, hit);
        if (!hit)
            continue;
        if (g != TRSGrip::rsNone)
            LayerIndex = i;
        return g;
    }
    return TRSGrip::rsNone;
}

double TRastrumView::NearestLayerGrip(int32_t Index, int32_t X, int32_t Y, TRSGrip& Grip) {
    Grip = TRSGrip::rsNone;
    double best = 2147483647;
    if (Index < 0)
        return best;
    std::array<TRect, 10> r;
    GetLayerGripRects(Index, r);
    for (size_t i = 0; i < 8; ++i) {
        const double cx = (static_cast<double>(r[i].Left) + r[i].Right) / 2;
        const double cy = (static_cast<double>(r[i].Top) + r[i].Bottom) / 2;
        const double d = std::hypot(X - cx, Y - cy);
        if (d < best) {
            best = d;
            Grip = static_cast<TRSGrip>(i + 1);
        }
    }
    return best;
}

void TRastrumView::FindLayerPointAt(int32_t X, int32_t Y, int32_t LayerIndex, int32_t& FoundIndex,
                                    int32_t& LayerPoint, bool CheckIntraLines, int32_t& LayerPointBeforeLine,
                                    bool CheckInsideLayer) {
    FoundIndex = LayerPoint = LayerPointBeforeLine = -1;
    if (LayerIndex == -2)
        LayerIndex = fLayers.CurrentIndex();
    if (LayerIndex == -3) {
        for (int32_t i = LayersCount() - 1; i >= 0 && FoundIndex < 0; --i)
            FindLayerPointAt(X, Y, i, FoundIndex, LayerPoint, CheckIntraLines, LayerPointBeforeLine,
                             CheckInsideLayer);
        return;
    }
    if (LayerIndex < 0 || LayerIndex >= LayersCount())
        return;
    TRSLayer* l = fLayers[static_cast<size_t>(LayerIndex)].get();
    if (l->Locked() || !l->EditsByPoints() || l->DrawnPointCount() < 1 || !l->Visible())
        return;
    const int32_t g = MulDiv(fLyrGripStyle.Size, 3, 4);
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
    if (CheckInsideLayer && IsPointOverLayer(X, Y, 0, LayerIndex))
        FoundIndex = LayerIndex;
}

bool TRastrumView::IsPointOverLayer(int32_t X, int32_t Y, int32_t Tolerance, int32_t Index) {
    if (Index < 0 || Index >= LayersCount())
        return false;
    TRSLayer* l = fLayers[static_cast<size_t>(Index)].get();
    if (!l->Visible())
        return false;
    l->CalcClientAreaBox(true);
    return l->PointOverLayer(X, Y, true, Tolerance);
}

// ---------------------------------------------------------------------------------------
// Drawing

void TRastrumView::DrawLayerGrips(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    GetLayerGripRects(Index, r);
    if (OnDrawLayerGrip) {
        for (int32_t k = 0; k < 9; ++k)
            OnDrawLayerGrip(this, Bitmap, Index, k, r[static_cast<size_t>(k)]);
        return;
    }
    TCanvas& c = *Bitmap.Canvas();
    for (size_t i = 0; i < 8; ++i)
        PaintGripShape(c, fLyrGripStyle, r[i]);
}

void TRastrumView::DrawLayerRotateGrip(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    GetLayerGripRects(Index, r);
    const TRect& handle = r[9];
    if (GripRectEmpty(handle))
        return;
    if (OnDrawLayerGrip) {
        OnDrawLayerGrip(this, Bitmap, Index, 9, handle);
        return;
    }
    const int32_t s = fLyrGripStyle.Size;
    const TPoint h = GripMidpoint(TPoint{handle.Left, handle.Top}, TPoint{handle.Right, handle.Bottom});
    TPoint e;
    OffsetPointByAngle(h, e, 6.0 * s, GripHandleAngle(*fLayers[static_cast<size_t>(Index)]) - 180);
    TCanvas& c = *Bitmap.Canvas();
    c.Pen().SetStyle(fLayersBoxPen.Style);
    c.Pen().SetMode(fLayersBoxPen.Mode);
    c.Pen().SetWidth(fLayersBoxPen.Width);
    c.Pen().SetColor(fLayersBoxPen.Color);
    c.MoveTo(h.X, h.Y);
    c.LineTo(e.X, e.Y);
    PaintGripShape(c, fLyrGripStyle, handle);
}

void TRastrumView::DrawLayerRotationCenter(TRSBitmap& Bitmap, int32_t Index) {
    std::array<TRect, 10> r;
    GetLayerGripRects(Index, r);
    PaintGripShape(*Bitmap.Canvas(), fLyrGripStyle, r[8]);
}

void TRastrumView::DrawLayerBox(TCanvas& Canvas, int32_t Index) {
    if (OnDrawLayerBox) {
        OnDrawLayerBox(this, Canvas, Index);
        return;
    }
    TRSLayer& l = *GetLayer(Index);
    Canvas.Pen().SetStyle(fLayersBoxPen.Style);
    Canvas.Pen().SetMode(fLayersBoxPen.Mode);
    Canvas.Pen().SetWidth(fLayersBoxPen.Width);
    Canvas.Pen().SetColor(fLayersBoxPen.Color);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    std::array<TPoint, 4> p;
    if (GripRotatedCorners(l, p)) {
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

void TRastrumView::DrawLayerOuter(TRSBitmap& Bitmap, int32_t Index) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    const TRect b = GetLayer(Index)->ClientAreaBox();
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

void TRastrumView::DrawLayerPoints(TCanvas& ACanvas, int32_t idx) {
    TRSLayer& l = *GetLayer(idx);
    if (l.Locked() || !l.EditsByPoints())
        return;
    const int32_t g = MulDiv(fLyrGripStyle.Size, 3, 4);
    for (int32_t i = 0; i < l.DrawnPointCount(); ++i)
        PaintGripShape(ACanvas, fLyrGripStyle, GripSquare(l.GetDrawnPoints(i), g));
}

void TRastrumView::SetLayersBoxStyle(TPenStyle PenStyle, TPenMode PenMode, int32_t PenWidth,
                                     TColor PenColor) {
    fLayersBoxPen = TLayersBoxPen{PenStyle, PenMode, PenWidth, PenColor};
}

void TRastrumView::SetLayersGripStyle(TColor GripColor1, TColor GripColor2, TBrushStyle GripBrushStyle,
                                      int32_t GripSize, TRSGripShape Shape) {
    fLyrGripStyle = TRSGripStyle{GripSize, GripColor1, GripColor2, GripBrushStyle, Shape};
}

void TRastrumView::SetLayersDrawBox(bool Value) {
    if (Value == fLayersDrawBox)
        return;
    fLayersDrawBox = Value;
    fUpdateReason = TRSUpdateReason::rsurComponentStuffChanged;
    Update();
}

void TRastrumView::PaintLayerGadgets(TRSBitmap& ABitmap) {
    using enum TRSMouseInteractLayerItems;
    const bool move = fMsInteractLayers.Contains(mlMoveLayers),
               resize = fMsInteractLayers.Contains(mlResizeLayers),
               rotate = fMsInteractLayers.Contains(mlRotateLayers);
    TRSLayer* cur = CurrentLayerOrNull();
    const bool editingPoints = fMsInteractLayers.Contains(mlEditLayerPoints) && cur &&
                               cur->SupportsFeature(TRSLayerFeatures::rslfPointEditing);
    TCanvas& canvas = *ABitmap.Canvas();
    for (int32_t i = 0; i < LayersCount(); ++i) {
        TRSLayer* l = fLayers[static_cast<size_t>(i)].get();
        if (!l->VisibleBox())
            continue;
        if (!l->Selected()) {
            if (fLayersDrawBox)
                DrawLayerBox(canvas, i);
            continue;
        }
        if (move || resize || rotate || fLayersDrawBox)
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
// Snapping and drawing quality

int32_t TRastrumView::LayerSnapPos(double Pos) {
    const int32_t r = RoundToInt32(Pos);
    if (fLayersSnapDist <= 5 || !fLayerOptions.Contains(TRSLayerOption::loSnapToPos) || LayersCount() == 0)
        return r;
    return SnapToGrid(0, fLayers[0]->BorderWidth(), r, fLayersSnapDist);
}

bool TRastrumView::LayersFastDrawingActive() {
    switch (fLayersFastDrawing) {
    case TRSFastDrawing::rsfFast:
        return true;
    case TRSFastDrawing::rsfNormal:
        return false;
    case TRSFastDrawing::rsfDelayed:
        break;
    }
    // While the delayed full-quality repaint is pending, or a layer is being moved or resized
    // with the button held. (The layer-points tool's trigger comes with that tool.)
    bool active = fViewStable >= 1;
    if (!active && GetGlobalSettings()->LayerFastDrawingEffects().Contains(
                       TRSLayerFastDrawingEffect::rsleNoUpdateWhileSizing))
        active = fMousePressPending && (fMovingLayer >= 0 || fLayerResizing != TRSGrip::rsNone);
    using enum TRSMouseInteractItems;
    const TRSMouseInteract measuring{miMeasureLength, miMeasureRect, miMeasureEllipse, miMeasurePath,
                                     miMeasureAngle};
    if (active && !(fMsInteractGeneral * measuring).Empty())
        active = false;
    return active;
}

} // namespace rs
