// What the view draws over the image: the pixel grid and its highlighted pixel (into the
// composed image), and in the window, through the front buffer, guide lines, snap points,
// the zone cursor, the rubber band of a polygon and a navigator's frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsdrawhelpers.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

namespace {

// The pen mode of a major grid line: the inverse of copying for a copying grid pen, else
// copying.
TPenMode MajorMode(TPenMode GridMode) {
    return GridMode == TPenMode::pmCopy ? TPenMode::pmNotCopy : TPenMode::pmCopy;
}

// The canvas pen takes the grid pen; ModeFor(i) gives line i's pen mode.
struct TGridPen {
    TCanvas& Canvas;
    TPenMode Mode = TPenMode::pmNot;
    int32_t MajorStep = 0;
    explicit TGridPen(TCanvas& C) : Canvas(C) {
        const TRSRastrumGlobalSettings& g = *GetGlobalSettings();
        if (const TPen* pen = g.GridPen())
            Canvas.Pen().Assign(*pen);
        else
            Canvas.Pen().SetMode(TPenMode::pmNot);
        Mode = Canvas.Pen().Mode();
        MajorStep = g.GridMajorStep();
    }
    void Line(int32_t Index, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
        Canvas.Pen().SetMode(MajorStep > 1 && Index % MajorStep == 0 ? MajorMode(Mode) : Mode);
        Canvas.MoveTo(X1, Y1);
        Canvas.LineTo(X2, Y2);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------
// Settings

void TRastrumView::SetDisplayGridKind(TRSGridKind Value) {
    if (Value == fDisplayGridKind)
        return;
    fDisplayGridKind = Value;
    Update();
}

TRSGridKind TRastrumView::DisplayGridKindInEffect() const {
    if (fDisplayGridKind != TRSGridKind::rsdgAuto)
        return fDisplayGridKind;
    const double minZoom = GetGlobalSettings()->MinZoomDisplayGrid();
    if (ZoomX() >= minZoom || ZoomY() >= minZoom)
        return TRSGridKind::rsdgPixelGrid;
    return fRulerParams && !fShowRulers.Empty() ? TRSGridKind::rsdgRulerGuides : TRSGridKind::rsdgGuideLines;
}

void TRastrumView::SetDisplayGridLyr(int32_t Value) {
    fDisplayGridLyr = Value;
    Update();
}

void TRastrumView::SetHighlightedPixel(const TPoint& Value) {
    fHighlightedPixel = Value;
    Update();
}

void TRastrumView::SetHighlightedPixelColor(TColor Value) {
    fHighlightedPixelColor = Value;
    Update();
}

void TRastrumView::SetLayersSnapDist(int32_t Value) {
    fParts->StackEditor->SnapDistance = Value;
    InvalidateClient();
}

void TRastrumView::SetZoneCursor(TRSCursorShape Value) {
    fZoneCursor = Value;
    SetCurrentZoneCursor(TRSCursorShape::rscsDefault, 0, 0);
}

int32_t TRastrumView::ZoneCursorSize() const {
    if (fZoneCursorSize.cx == fZoneCursorSize.cy)
        return fZoneCursorSize.cx;
    return fZoneCursorSize.cy + fZoneCursorSize.cx * 10000;
}

void TRastrumView::SetZoneCursorSize(int32_t Value) {
    if (Value > 9999)
        fZoneCursorSize = TSize{Value / 10000, Value % 10000};
    else
        fZoneCursorSize = TSize{Value, Value};
    SetCurrentZoneCursor(TRSCursorShape::rscsDefault, 0, 0);
}

void TRastrumView::SetCurrentZoneCursor(TRSCursorShape Value, int32_t Width, int32_t Height) {
    if (Width > 0 && Value != TRSCursorShape::rscsDefault) {
        fCurrZoneCursor = Value;
        fCurrZoneCursorSize = TSize{Width, Height > 0 ? Height : Width};
    } else {
        fCurrZoneCursor = fZoneCursor;
        fCurrZoneCursorSize = fZoneCursorSize;
    }
    InvalidateClient();
}

TRect TRastrumView::ZoneCursorClientRect(const TPoint& ClientPos) const {
    // Wide enough for the outline at this zoom and for the cross of half-length 13.
    const int32_t hx =
        static_cast<int32_t>(std::ceil(std::max(fCurrZoneCursorSize.cx * ZoomX() / 100, 13.0)));
    const int32_t hy =
        static_cast<int32_t>(std::ceil(std::max(fCurrZoneCursorSize.cy * ZoomY() / 100, 13.0)));
    return TRect{ClientPos.X - hx, ClientPos.Y - hy, ClientPos.X + hx + 1, ClientPos.Y + hy + 1};
}

void TRastrumView::SetZoneCursorPos(const TPoint& ClientPos) {
    // Only where the zone cursor was drawn and where it goes are painted again.
    const TRect old = fLastZoneCursorRect;
    fLastZoneCursorRect = TRect{0, 0, 0, 0};
    fZoneCursorPos = ClientPos;
    if (old.Right > old.Left && old.Bottom > old.Top)
        InvalidateClientRect(old);
    if (fCurrZoneCursor != TRSCursorShape::rscsDefault)
        InvalidateClientRect(ZoneCursorClientRect(ClientPos));
}

void TRastrumView::SetPolygonRubberBand(bool Active, const TPoint& LastPoint, const TPoint& MousePos) {
    fRubberBand = Active;
    fRubberBandPoint = LastPoint;
    fRubberBandMouse = MousePos;
    InvalidateClient();
}

// ---------------------------------------------------------------------------------------
// Into the composed image

void TRastrumView::PaintPixelGrid(TRSBitmap& ABitmap) {
    int32_t index =
        fDisplayGridLyr >= 0 ? std::min(fDisplayGridLyr, LayersCount() - 1) : fLayers.CurrentIndex();
    if (index < 0 || index >= LayersCount())
        return;
    TRSLayer* layer = fLayers[static_cast<size_t>(index)].get();
    const double minZoom = GetGlobalSettings()->MinZoomDisplayGrid();
    if (DisplayGridKindInEffect() != TRSGridKind::rsdgPixelGrid || !layer->Visible() ||
        (ZoomX() < minZoom && ZoomY() < minZoom) ||
        (fParts->Viewport->LayersRect().width <= 1 && fParts->Viewport->LayersRect().height <= 1))
        return;
    const TRSDrawingInfo& d = layer->DrawingInfo();
    if (d.WidthSrc <= 0 || d.HeightSrc <= 0)
        return;
    TCanvas& canvas = *ABitmap.Canvas();
    TGridPen pen(canvas);
    for (int32_t i = 0; i <= d.WidthSrc; ++i) {
        const int32_t x = RoundToInt32(d.XDst + static_cast<double>(i) * d.WidthDst / d.WidthSrc);
        pen.Line(i, x, d.YDst, x, d.YDst + d.HeightDst);
    }
    for (int32_t i = 0; i <= d.HeightSrc; ++i) {
        const int32_t y = RoundToInt32(d.YDst + static_cast<double>(i) * d.HeightDst / d.HeightSrc);
        pen.Line(i, d.XDst, y, d.XDst + d.WidthDst, y);
    }
    if (fHighlightedPixel.X >= 0 && fHighlightedPixel.Y >= 0) {
        const TRect r{layer->ConvXBmp2Scr(fHighlightedPixel.X), layer->ConvYBmp2Scr(fHighlightedPixel.Y),
                      layer->ConvXBmp2Scr(fHighlightedPixel.X + 1),
                      layer->ConvYBmp2Scr(fHighlightedPixel.Y + 1)};
        canvas.Pen().SetMode(TPenMode::pmCopy);
        canvas.Pen().SetStyle(TPenStyle::psSolid);
        canvas.Pen().SetColor(fHighlightedPixelColor);
        canvas.Pen().SetWidth(2);
        canvas.Brush().SetStyle(TBrushStyle::bsClear);
        canvas.RoundRect(r, 5, 5);
    }
}

// ---------------------------------------------------------------------------------------
// In the window

bool TRastrumView::HasWindowOverlays() const {
    const TRSGridKind k = DisplayGridKindInEffect();
    return k == TRSGridKind::rsdgGuideLines || k == TRSGridKind::rsdgRulerGuides ||
           k == TRSGridKind::rsdgSnapPoints || fCurrZoneCursor != TRSCursorShape::rscsDefault ||
           fRubberBand || IsNavigator() || OnDrawCanvas ||
           (fEnableInteractionHints && !fInteractionHint.empty()) || (fRulerParams && !fShowRulers.Empty());
}

TRect TRastrumView::PaintZoneCursor(TCanvas& Canvas, TRSCursorShape Shape, const TPoint& CenterPt,
                                    int32_t SizeX, int32_t SizeY, bool DrawCrossHair) {
    const int32_t cw = ClientWidth(), ch = ClientHeight();
    if (Shape == TRSCursorShape::rscsDefault || CenterPt.X < 0 || CenterPt.Y < 0 || CenterPt.X >= cw ||
        CenterPt.Y >= ch)
        return TRect{0, 0, 0, 0};
    const TPenMode mode = Canvas.Pen().Mode();
    const TBrushStyle brush = Canvas.Brush().Style();
    Canvas.Pen().SetMode(TPenMode::pmMergePenNot);
    Canvas.Pen().SetColor(clBlack);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const int32_t cx = CenterPt.X, cy = CenterPt.Y;
    const int32_t hx = SizeX / 2, hy = SizeY / 2;
    TRect box{cx - hx + 1, cy - hy + 1, cx + hx, cy + hy};
    if (SizeX > 5 && SizeY > 5) {
        switch (Shape) {
        case TRSCursorShape::rscsCircle:
            Canvas.Ellipse(box);
            break;
        case TRSCursorShape::rscsRectangle:
            Canvas.Rectangle(box);
            break;
        case TRSCursorShape::rscsRoundRect: {
            const int32_t c = std::min(box.Right - box.Left, box.Bottom - box.Top) / 3;
            Canvas.RoundRect(box, c, c);
            break;
        }
        default:
            break;
        }
    }
    if (DrawCrossHair) {
        int32_t v = 13;
        if (std::min(SizeX, SizeY) >= 24)
            v = std::min(13, std::min(hx, hy) - 4);
        Canvas.MoveTo(cx - v, cy);
        Canvas.LineTo(cx + v + 1, cy);
        Canvas.MoveTo(cx, cy - v);
        Canvas.LineTo(cx, cy + v + 1);
        box = TRect{std::min(box.Left, cx - v), std::min(box.Top, cy - v), std::max(box.Right, cx + v + 1),
                    std::max(box.Bottom, cy + v + 1)};
    }
    Canvas.Pen().SetMode(mode);
    Canvas.Brush().SetStyle(brush);
    return box;
}

namespace {

// On a navigator with rsnoMarkOuter: the current layer's drawn part outside the frame
// darkened (black at 150 of 255).
void MarkNavigatorOuter(TRastrumView& V, TBitmap& Front, const TRect& Rect) {
    const TRect f = V.NavigatorFrame();
    TRSLayer* layer = V.CurrentLayerOrNull();
    if (!layer || f.Right <= f.Left || f.Bottom <= f.Top)
        return;
    const TRect frame{V.OffsetX() + RoundToInt32(f.Left * V.ZoomX() / 100),
                      V.OffsetY() + RoundToInt32(f.Top * V.ZoomY() / 100),
                      V.OffsetX() + RoundToInt32(f.Right * V.ZoomX() / 100) - 1,
                      V.OffsetY() + RoundToInt32(f.Bottom * V.ZoomY() / 100) - 1};
    const TRSDrawingInfo& d = layer->DrawingInfo();
    const int32_t x0 = std::max({d.XDst, Rect.Left, 0}),
                  x1 = std::min({d.XDst + d.WidthDst, Rect.Right, Front.Width()});
    const int32_t y0 = std::max({d.YDst, Rect.Top, 0}),
                  y1 = std::min({d.YDst + d.HeightDst, Rect.Bottom, Front.Height()});
    // Black over the pixel at 150 of 255: what is left is 105 / 255 of it.
    constexpr int32_t kKeep = 255 - 150;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* row = Front.ScanLine(y);
        const bool inRows = y >= frame.Top && y <= frame.Bottom;
        for (int32_t x = x0; x < x1; ++x) {
            if (inRows && x >= frame.Left && x <= frame.Right)
                continue;
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<uint8_t>((row[3 * x + c] * kKeep + 127) / 255);
        }
    }
}

} // namespace

void TRastrumView::PaintWindowOverlays(TBitmap& Front, const TRect& Rect) {
    if (IsNavigator() && NavigatorOptions().Contains(TRSNavigatorOptionsItem::rsnoMarkOuter))
        MarkNavigatorOuter(*this, Front, Rect);
    TCanvas& Canvas = *Front.Canvas();
    Canvas.SelectClipRect(&Rect);
    struct TUnclip {
        TCanvas& C;
        ~TUnclip() { C.SelectClipRect(nullptr); }
    } unclip{Canvas};
    const TRSGridKind kind = DisplayGridKindInEffect();
    if (kind == TRSGridKind::rsdgGuideLines && ExtentX() > 0 && ExtentY() > 0) {
        TGridPen pen(Canvas);
        const int32_t cw = std::max(1, ClientWidth()), ch = std::max(1, ClientHeight());
        const int32_t n = GetGlobalSettings()->GuidelineCount();
        const int32_t nx = RoundToInt32(static_cast<double>(n) * ExtentX() / cw);
        const int32_t ny = RoundToInt32(static_cast<double>(n) * ExtentY() / ch);
        int32_t vcount = std::max(std::max(nx, ny), 1);
        if (cw >= ch)
            vcount = std::max(1, RoundToInt32(static_cast<double>(vcount) * ExtentX() / ExtentY()));
        const int32_t hcount = std::max(ny, 1);
        for (int32_t i = 1; i <= vcount; ++i) {
            const int32_t x = OffsetX() + RoundToInt32(static_cast<double>(i) * ExtentX() / (vcount + 1));
            pen.Line(i, x, OffsetY(), x, OffsetY() + ExtentY());
        }
        for (int32_t j = 1; j <= hcount; ++j) {
            const int32_t y = OffsetY() + RoundToInt32(static_cast<double>(j) * ExtentY() / (hcount + 1));
            pen.Line(j, OffsetX(), y, OffsetX() + ExtentX(), y);
        }
    } else if (kind == TRSGridKind::rsdgRulerGuides && fRulerParams) {
        // A line at every label of each shown ruler, across the image area.
        TGridPen pen(Canvas);
        const int32_t l = RulerAreaLeft(), t = RulerAreaTop();
        const int32_t r = ClientWidth() - RulerAreaRight(), b = ClientHeight() - RulerAreaBottom();
        int32_t i = 0;
        for (const int32_t x : fRulerParams->GuideLines(TRulerDir::rdHorizontal))
            pen.Line(++i, x, t, x, b);
        i = 0;
        for (const int32_t y : fRulerParams->GuideLines(TRulerDir::rdVertical))
            pen.Line(++i, l, y, r, y);
    } else if (kind == TRSGridKind::rsdgSnapPoints && fParts->StackEditor->SnapDistance >= 5 &&
               LayersCount() > 0) {
        TGridPen pen(Canvas);
        const int32_t d = fParts->StackEditor->SnapDistance;
        const int32_t b = fLayers[0]->BorderWidth();
        for (int32_t a = (b + OffsetX()) / d + 1; a <= (OffsetX() + ExtentX()) / d; ++a)
            for (int32_t i = (b + OffsetY()) / d + 1; i <= (OffsetY() + ExtentY()) / d; ++i)
                pen.Line(1, a * d, i * d, a * d + 1, i * d);
    }
    if (fCurrZoneCursor != TRSCursorShape::rscsDefault) {
        const int32_t sx = static_cast<int32_t>(Trunc(fCurrZoneCursorSize.cx * ZoomX() / 100));
        const int32_t sy = static_cast<int32_t>(Trunc(fCurrZoneCursorSize.cy * ZoomY() / 100));
        fLastZoneCursorRect = PaintZoneCursor(Canvas, fCurrZoneCursor, fZoneCursorPos, sx, sy, true);
    }
    if (OnDrawCanvas)
        OnDrawCanvas(this, Canvas, TRect{0, 0, ClientWidth(), ClientHeight()});
    if (fRubberBand) {
        TRSLayer* layer = CurrentLayerOrNull();
        if (layer) {
            Canvas.Pen().SetMode(TPenMode::pmNot);
            Canvas.Pen().SetStyle(TPenStyle::psSolid);
            Canvas.Pen().SetWidth(1);
            Canvas.MoveTo(fRubberBandMouse.X, fRubberBandMouse.Y);
            Canvas.LineTo(layer->ConvXBmp2Scr(fRubberBandPoint.X), layer->ConvYBmp2Scr(fRubberBandPoint.Y));
        }
    }
    // A navigator's frame: its selection's box in the first selection colour (the selection
    // outline is drawn over it).
    if (const TRect f = NavigatorFrame(); f.Right > f.Left) {
        Canvas.Pen().SetMode(TPenMode::pmCopy);
        Canvas.Pen().SetStyle(TPenStyle::psSolid);
        Canvas.Pen().SetWidth(1);
        Canvas.Pen().SetColor(SelColor1());
        Canvas.Brush().SetStyle(TBrushStyle::bsClear);
        Canvas.Rectangle(OffsetX() + RoundToInt32(f.Left * ZoomX() / 100),
                         OffsetY() + RoundToInt32(f.Top * ZoomY() / 100),
                         OffsetX() + RoundToInt32(f.Right * ZoomX() / 100),
                         OffsetY() + RoundToInt32(f.Bottom * ZoomY() / 100));
    }
    // The enabled tools draw their marks (the clone source, for one) over the image and
    // under the hint.
    {
        fToolPaintCanvas = &Canvas;
        struct TDrop {
            TCanvas*& C;
            ~TDrop() { C = nullptr; }
        } drop{fToolPaintCanvas};
        ToolsPaintRect(Rect);
    }
    // The interaction hint last, over everything else.
    if (fEnableInteractionHints && !fInteractionHint.empty())
        DrawHintBox(this, Canvas, fInteractionHintX, fInteractionHintY, fInteractionHint,
                    fInteractionHintMinText, fInteractionHintCentered);
}

} // namespace rs
