/*
 * Keeps the settings of what is drawn over an image view and paints it in two places.
 * PaintPixelGrid draws into the composed bitmap, PaintWindowOverlays later draws the rest into the
 * window's front buffer, and GridKindInEffect decides for both which grid applies. The setters
 * store a value and, except for the hint, ask the host for an update or a repaint. The zone cursor
 * works in a loop: painting records the rectangle it covered, and the next move or hide has that
 * rectangle painted again to remove it.
 */
#include "rsviewoverlays.h"

#include <algorithm>
#include <cmath>

#include "graphics.h"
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
        // Without a grid pen only the mode is set, so the lines invert what is under them and the
        // canvas pen keeps its other attributes.
        if (const TPen* pen = g.GridPen())
            Canvas.Pen().Assign(*pen);
        else
            Canvas.Pen().SetMode(TPenMode::pmNot);
        // Read once here, because Line changes the canvas pen's mode and a later read could return
        // the major mode.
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

void TRSViewOverlays::SetGridKind(TRSGridKind Value) {
    if (Value == fGridKind)
        return;
    fGridKind = Value;
    fHost.OverlaysUpdate();
}

void TRSViewOverlays::SetGridShown(bool Value) {
    // Switching off forgets the kind, so snap points switched off and on again come back as the
    // pixel grid.
    if (!Value)
        SetGridKind(TRSGridKind::rsdgNone);
    else if (fGridKind == TRSGridKind::rsdgNone)
        SetGridKind(TRSGridKind::rsdgPixelGrid);
}

TRSGridKind TRSViewOverlays::GridKindInEffect() const {
    if (fGridKind != TRSGridKind::rsdgAuto)
        return fGridKind;
    const double minZoom = GetGlobalSettings()->MinZoomDisplayGrid();
    // One axis at the threshold is enough: with a threshold of 400, zooms of 500 and 300 give the
    // pixel grid.
    if (fHost.OverlaysZoom(false) >= minZoom || fHost.OverlaysZoom(true) >= minZoom)
        return TRSGridKind::rsdgPixelGrid;
    return fHost.OverlaysRulersShown() ? TRSGridKind::rsdgRulerGuides : TRSGridKind::rsdgGuideLines;
}

void TRSViewOverlays::SetGridLayer(int32_t Value) {
    // A negative value makes PaintPixelGrid follow the current layer.
    fGridLayer = Value;
    fHost.OverlaysUpdate();
}

void TRSViewOverlays::SetHighlightedPixel(const TPoint& Value) {
    fHighlightedPixel = Value;
    fHost.OverlaysUpdate();
}

void TRSViewOverlays::SetHighlightedPixelColor(TColor Value) {
    fHighlightedPixelColor = Value;
    fHost.OverlaysUpdate();
}

void TRSViewOverlays::SetSnapDistance(int32_t Value) {
    // The host holds the distance; no copy is kept here that could differ from it.
    fHost.OverlaysSetSnapDistance(Value);
    fHost.OverlaysRepaint();
}

void TRSViewOverlays::SetZoneCursor(TRSCursorShape Value) {
    fZoneCursor = Value;
    // rscsDefault makes the call copy the cursor stored just above, so the field must be set
    // first. It also ends a cursor that a tool had set for the moment.
    SetCurrentZoneCursor(TRSCursorShape::rscsDefault, 0, 0);
}

int32_t TRSViewOverlays::ZoneCursorSizeCode() const {
    // 30 wide and 20 high gives 20 + 30 x 10000 = 300020, which SetZoneCursorSizeCode splits again
    // by division and remainder. A size survives the round trip only with sides from 1 to 9999.
    if (fZoneCursorSize.cx == fZoneCursorSize.cy)
        return fZoneCursorSize.cx;
    return fZoneCursorSize.cy + fZoneCursorSize.cx * 10000;
}

void TRSViewOverlays::SetZoneCursorSizeCode(int32_t Value) {
    if (Value > 9999)
        fZoneCursorSize = TSize{Value / 10000, Value % 10000};
    else
        fZoneCursorSize = TSize{Value, Value};
    SetCurrentZoneCursor(TRSCursorShape::rscsDefault, 0, 0);
}

void TRSViewOverlays::SetCurrentZoneCursor(TRSCursorShape Value, int32_t Width, int32_t Height) {
    // The width decides whether the temporary cursor counts at all; a height of 0 or less only
    // means as high as wide.
    if (Width > 0 && Value != TRSCursorShape::rscsDefault) {
        fCurrZoneCursor = Value;
        fCurrZoneCursorSize = TSize{Width, Height > 0 ? Height : Width};
    } else {
        fCurrZoneCursor = fZoneCursor;
        fCurrZoneCursorSize = fZoneCursorSize;
    }
    fHost.OverlaysRepaint();
}

// The half extents use the whole scaled size, not half of it: a size of 50 at zoom 200 reaches 100
// pixels to each side, while the outline reaches about 50.
TRect TRSViewOverlays::ZoneCursorClientRect(const TPoint& ClientPos) const {
    // Wide enough for the outline at this zoom and for the cross of half-length 13.
    const int32_t hx = static_cast<int32_t>(
        std::ceil(std::max(fCurrZoneCursorSize.cx * fHost.OverlaysZoom(false) / 100, 13.0)));
    const int32_t hy = static_cast<int32_t>(
        std::ceil(std::max(fCurrZoneCursorSize.cy * fHost.OverlaysZoom(true) / 100, 13.0)));
    // Right and bottom are exclusive, so the extra pixel takes in the cross's last one at centre +
    // 13.
    return TRect{ClientPos.X - hx, ClientPos.Y - hy, ClientPos.X + hx + 1, ClientPos.Y + hy + 1};
}

void TRSViewOverlays::SetZoneCursorPos(const TPoint& ClientPos) {
    // Only where the zone cursor was drawn and where it goes are painted again.
    const TRect old = fLastZoneCursorRect;
    // Emptied until PaintWindowOverlays records a new one, so a second move before the next paint
    // does not ask for the old place again. The position is set before the repaint requests, so a
    // paint they cause already uses it.
    fLastZoneCursorRect = TRect{0, 0, 0, 0};
    fZoneCursorPos = ClientPos;
    if (old.Right > old.Left && old.Bottom > old.Top)
        fHost.OverlaysRepaintRect(old);
    if (fCurrZoneCursor != TRSCursorShape::rscsDefault)
        fHost.OverlaysRepaintRect(ZoneCursorClientRect(ClientPos));
}

void TRSViewOverlays::HideZoneCursor() {
    const TRect old = fLastZoneCursorRect;
    fLastZoneCursorRect = TRect{0, 0, 0, 0};
    // A negative centre makes PaintZoneCursor draw nothing, so the cursor's shape can stay set
    // while the pointer is away.
    fZoneCursorPos = TPoint{-1, -1};
    if (old.Right > old.Left && old.Bottom > old.Top)
        fHost.OverlaysRepaintRect(old);
}

void TRSViewOverlays::SetPolygonRubberBand(bool Active, const TPoint& LastPoint, const TPoint& MousePos) {
    fRubberBand = Active;
    // This point is in bitmap pixels and follows zoom and scrolling, since painting converts it
    // through the layer; the mouse position is used as window pixels.
    fRubberBandPoint = LastPoint;
    fRubberBandMouse = MousePos;
    fHost.OverlaysRepaint();
}

void TRSViewOverlays::SetHint(const std::string& Text, const TPoint& Pos, const std::string& MinText,
                              bool Centered) {
    // No repaint is asked for here, so the new hint shows with the next paint. An empty text hides
    // it.
    fHint = Text;
    fHintPos = Pos;
    fHintMinText = MinText;
    fHintCentered = Centered;
}

void TRSViewOverlays::AskHint(int32_t Op, const std::string& Text, const TPoint& Pos, std::string MinText,
                              bool Centered) {
    std::string t = Text;
    TPoint pos = Pos;
    fHost.OverlaysHintAsked(Op, pos, t);
    // Lengths are compared in bytes, not drawn widths. If "W: 10" became "Width: 10" and MinText
    // is "W: 0000", 9 is more than 7 and the new text becomes the minimum. An empty MinText stays
    // empty.
    if (t != Text && !MinText.empty() && MinText.size() < t.size())
        MinText = t;
    SetHint(t, pos, MinText, Centered);
}

void TRSViewOverlays::SetSoftCrop(TRSSoftCropMode Value) {
    fSoftCrop = Value;
    fHost.OverlaysUpdateFor(TRSUpdateReason::rsurComponentStuffChanged);
}

void TRSViewOverlays::SetSoftCropValue(int32_t Value) {
    fSoftCropValue = Value;
    fHost.OverlaysUpdateFor(TRSUpdateReason::rsurComponentStuffChanged);
}

// ---------------------------------------------------------------------------------------
// Into the composed image

void TRSViewOverlays::PaintPixelGrid(TRSBitmap& Bitmap) {
    const int32_t count = fHost.OverlaysLayerCount();
    // A grid layer past the end falls back to the last one: 7 with three layers gives 2. With no
    // layers this gives -1, which the next test catches.
    const int32_t index = fGridLayer >= 0 ? std::min(fGridLayer, count - 1) : fHost.OverlaysCurrentIndex();
    if (index < 0 || index >= count)
        return;
    TRSLayer* layer = fHost.OverlaysLayer(index);
    const double minZoom = GetGlobalSettings()->MinZoomDisplayGrid();
    // The zoom is tested again because a pixel grid set explicitly passes through GridKindInEffect
    // without any threshold.
    if (GridKindInEffect() != TRSGridKind::rsdgPixelGrid || !layer->Visible() ||
        (fHost.OverlaysZoom(false) < minZoom && fHost.OverlaysZoom(true) < minZoom) ||
        !fHost.OverlaysHasExtent())
        return;
    const TRSDrawingInfo& d = layer->DrawingInfo();
    // Both sizes are divisors below.
    if (d.WidthSrc <= 0 || d.HeightSrc <= 0)
        return;
    TCanvas& canvas = *Bitmap.Canvas();
    TGridPen pen(canvas);
    // Runs up to and including WidthSrc, so the last pixel gets its closing edge too.
    for (int32_t i = 0; i <= d.WidthSrc; ++i) {
        // Worked out from i each time, so rounding errors do not add up: 3 source pixels over 100
        // give offsets 0, 33, 67 and 100.
        const int32_t x = RoundToInt32(d.XDst + static_cast<double>(i) * d.WidthDst / d.WidthSrc);
        pen.Line(i, x, d.YDst, x, d.YDst + d.HeightDst);
    }
    for (int32_t i = 0; i <= d.HeightSrc; ++i) {
        const int32_t y = RoundToInt32(d.YDst + static_cast<double>(i) * d.HeightDst / d.HeightSrc);
        pen.Line(i, d.XDst, y, d.XDst + d.WidthDst, y);
    }
    if (fHighlightedPixel.X >= 0 && fHighlightedPixel.Y >= 0) {
        // The far edges are the near edges of the next pixel, so the box meets the grid lines at
        // any zoom.
        const TRect r{layer->ConvXBmp2Scr(fHighlightedPixel.X), layer->ConvYBmp2Scr(fHighlightedPixel.Y),
                      layer->ConvXBmp2Scr(fHighlightedPixel.X + 1),
                      layer->ConvYBmp2Scr(fHighlightedPixel.Y + 1)};
        // The grid lines leave their own mode in the pen, which could invert the highlight instead
        // of showing its colour.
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

bool TRSViewOverlays::HasWindowOverlays() const {
    const TRSGridKind k = GridKindInEffect();
    // The pixel grid is not among the kinds because it is already part of the composed image.
    return k == TRSGridKind::rsdgGuideLines || k == TRSGridKind::rsdgRulerGuides ||
           k == TRSGridKind::rsdgSnapPoints || fCurrZoneCursor != TRSCursorShape::rscsDefault ||
           fRubberBand || fHost.OverlaysIsNavigator() || fHost.OverlaysHasCanvasEvent() || HintShown() ||
           fHost.OverlaysRulersShown();
}

TRect TRSViewOverlays::PaintZoneCursor(TCanvas& Canvas, TRSCursorShape Shape, const TPoint& CenterPt,
                                       int32_t SizeX, int32_t SizeY, bool DrawCrossHair) const {
    const TSize client = fHost.OverlaysClient();
    if (Shape == TRSCursorShape::rscsDefault || CenterPt.X < 0 || CenterPt.Y < 0 || CenterPt.X >= client.cx ||
        CenterPt.Y >= client.cy)
        return TRect{0, 0, 0, 0};
    // Only the pen's mode and the brush's style are put back at the end; the pen's colour, style
    // and width stay changed for the caller.
    const TPenMode mode = Canvas.Pen().Mode();
    const TBrushStyle brush = Canvas.Brush().Style();
    // Merging a black pen with the inverted pixel leaves just the inverse, so the outline shows on
    // light and dark images alike.
    Canvas.Pen().SetMode(TPenMode::pmMergePenNot);
    Canvas.Pen().SetColor(clBlack);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Brush().SetStyle(TBrushStyle::bsClear);
    const int32_t cx = CenterPt.X, cy = CenterPt.Y;
    const int32_t hx = SizeX / 2, hy = SizeY / 2;
    // Even sizes lose a pixel to stay centred: size 20 at centre 100 gives 91 to 110 exclusive,
    // nine pixels on either side.
    TRect box{cx - hx + 1, cy - hy + 1, cx + hx, cy + hy};
    // At 5 pixels or less on either side no outline is drawn, and the cross alone marks the place.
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
        // From 24 pixels on, the arms end 4 short of the outline: size 24 gives 12 - 4 = 8, and
        // from 34 on the full 13 fits. Smaller cursors keep 13, so the cross sticks out of them.
        if (std::min(SizeX, SizeY) >= 24)
            v = std::min(13, std::min(hx, hy) - 4);
        Canvas.MoveTo(cx - v, cy);
        // LineTo leaves out its end point, so one more pixel makes both arms equally long.
        Canvas.LineTo(cx + v + 1, cy);
        Canvas.MoveTo(cx, cy - v);
        Canvas.LineTo(cx, cy + v + 1);
        // The result must cover the cross as well, or moving a small cursor would leave parts of
        // its arms behind.
        box = TRect{std::min(box.Left, cx - v), std::min(box.Top, cy - v), std::max(box.Right, cx + v + 1),
                    std::max(box.Bottom, cy + v + 1)};
    }
    Canvas.Pen().SetMode(mode);
    Canvas.Brush().SetStyle(brush);
    return box;
}

// On a navigator with rsnoMarkOuter: the current layer's drawn part outside the frame
// darkened (black at 150 of 255).
void TRSViewOverlays::MarkNavigatorOuter(TBitmap& Front, const TRect& Rect) const {
    const TRect f = fHost.OverlaysNavigatorFrame();
    TRSLayer* layer = fHost.OverlaysCurrentLayer();
    if (!layer || f.Right <= f.Left || f.Bottom <= f.Top)
        return;
    const TRect image = fHost.OverlaysImage();
    const double zx = fHost.OverlaysZoom(false), zy = fHost.OverlaysZoom(true);
    // Bitmap pixels become client pixels with inclusive far edges: 10 to 20 at zoom 50 in an image
    // starting at 100 gives 105 to 109.
    const TRect frame{
        image.Left + RoundToInt32(f.Left * zx / 100), image.Top + RoundToInt32(f.Top * zy / 100),
        image.Left + RoundToInt32(f.Right * zx / 100) - 1, image.Top + RoundToInt32(f.Bottom * zy / 100) - 1};
    const TRSDrawingInfo& d = layer->DrawingInfo();
    // Pixels are written directly, where no canvas clip applies, so the bounds are cut to Rect and
    // to the buffer here. An empty overlap leaves the loops without a pass.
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
            // Three bytes per pixel are scaled, with 127 added to round to nearest: 200 becomes
            // 21127 / 255 = 82. A second pass over the same pixels would darken them further, so
            // the buffer must hold a fresh image within Rect.
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<uint8_t>((row[3 * x + c] * kKeep + 127) / 255);
        }
    }
}

void TRSViewOverlays::PaintWindowOverlays(TBitmap& Front, const TRect& Rect) {
    // Done before anything else is drawn, so that the cursor, the frame and the marks are not
    // darkened with the image.
    if (fHost.OverlaysIsNavigator() && fHost.OverlaysMarkOuter())
        MarkNavigatorOuter(Front, Rect);
    TCanvas& Canvas = *Front.Canvas();
    Canvas.SelectClipRect(&Rect);
    // The destructor lifts the clip on every way out, also when a host call throws.
    struct TUnclip {
        TCanvas& C;
        ~TUnclip() { C.SelectClipRect(nullptr); }
    } unclip{Canvas};
    const TRect image = fHost.OverlaysImage();
    const int32_t offX = image.Left, offY = image.Top;
    const int32_t extX = image.Right - image.Left, extY = image.Bottom - image.Top;
    const TSize client = fHost.OverlaysClient();
    const double zx = fHost.OverlaysZoom(false), zy = fHost.OverlaysZoom(true);
    const TRSGridKind kind = GridKindInEffect();
    if (kind == TRSGridKind::rsdgGuideLines && extX > 0 && extY > 0) {
        TGridPen pen(Canvas);
        // At least 1, since both are divisors and the client can be empty.
        const int32_t cw = std::max(1, client.cx), ch = std::max(1, client.cy);
        const int32_t n = GetGlobalSettings()->GuidelineCount();
        // The setting counts lines per client extent and is scaled to the image: 4 lines, a client
        // of 800 x 600 and an image of 1600 x 600 give nx 8 and ny 4. The wide client then raises
        // vcount to 8 x 1600 / 600, rounded to 21, while hcount stays 4.
        const int32_t nx = RoundToInt32(static_cast<double>(n) * extX / cw);
        const int32_t ny = RoundToInt32(static_cast<double>(n) * extY / ch);
        int32_t vcount = std::max(std::max(nx, ny), 1);
        if (cw >= ch)
            vcount = std::max(1, RoundToInt32(static_cast<double>(vcount) * extX / extY));
        const int32_t hcount = std::max(ny, 1);
        for (int32_t i = 1; i <= vcount; ++i) {
            // Dividing by vcount + 1 keeps lines off the image's edges: three lines over 100
            // pixels fall at 25, 50 and 75.
            const int32_t x = offX + RoundToInt32(static_cast<double>(i) * extX / (vcount + 1));
            pen.Line(i, x, offY, x, offY + extY);
        }
        for (int32_t j = 1; j <= hcount; ++j) {
            const int32_t y = offY + RoundToInt32(static_cast<double>(j) * extY / (hcount + 1));
            pen.Line(j, offX, y, offX + extX, y);
        }
    } else if (kind == TRSGridKind::rsdgRulerGuides) {
        // A line at every label of each shown ruler, across the image area.
        TGridPen pen(Canvas);
        // This rectangle holds the thickness taken at each side, not coordinates, so right and
        // bottom are subtracted from the client size.
        const TRect rulers = fHost.OverlaysRulerArea();
        const int32_t l = rulers.Left, t = rulers.Top;
        const int32_t r = client.cx - rulers.Right, b = client.cy - rulers.Bottom;
        int32_t i = 0;
        for (const int32_t x : fHost.OverlaysRulerGuides(TRulerDir::rdHorizontal))
            pen.Line(++i, x, t, x, b);
        // Numbering restarts at 1 for each ruler, so major lines are counted per direction.
        i = 0;
        for (const int32_t y : fHost.OverlaysRulerGuides(TRulerDir::rdVertical))
            pen.Line(++i, l, y, r, y);
    } else if (kind == TRSGridKind::rsdgSnapPoints && fHost.OverlaysSnapDistance() >= 5 &&
               fHost.OverlaysLayerCount() > 0) {
        TGridPen pen(Canvas);
        const int32_t d = fHost.OverlaysSnapDistance();
        const int32_t b = fHost.OverlaysLayer(0)->BorderWidth();
        // Points sit on multiples of the distance in client pixels, strictly after the start: with
        // distance 10, no border and an image from 25 to 125, they run from 30 to 120. The index
        // passed is 1, so no point becomes major.
        for (int32_t a = (b + offX) / d + 1; a <= (offX + extX) / d; ++a)
            for (int32_t i = (b + offY) / d + 1; i <= (offY + extY) / d; ++i)
                pen.Line(1, a * d, i * d, a * d + 1, i * d);
    }
    if (fCurrZoneCursor != TRSCursorShape::rscsDefault) {
        // The size is in bitmap pixels and scales with the zoom, cut to whole pixels: 50 at zoom
        // 33 gives 16.
        const int32_t sx = static_cast<int32_t>(Trunc(fCurrZoneCursorSize.cx * zx / 100));
        const int32_t sy = static_cast<int32_t>(Trunc(fCurrZoneCursorSize.cy * zy / 100));
        fLastZoneCursorRect = PaintZoneCursor(Canvas, fCurrZoneCursor, fZoneCursorPos, sx, sy, true);
    }
    if (fHost.OverlaysHasCanvasEvent())
        fHost.OverlaysCanvasEvent(Canvas);
    if (fRubberBand) {
        if (TRSLayer* layer = fHost.OverlaysCurrentLayer()) {
            // The canvas event may leave the pen in any state, so mode, style and width are set
            // again.
            Canvas.Pen().SetMode(TPenMode::pmNot);
            Canvas.Pen().SetStyle(TPenStyle::psSolid);
            Canvas.Pen().SetWidth(1);
            Canvas.MoveTo(fRubberBandMouse.X, fRubberBandMouse.Y);
            Canvas.LineTo(layer->ConvXBmp2Scr(fRubberBandPoint.X), layer->ConvYBmp2Scr(fRubberBandPoint.Y));
        }
    }
    // A navigator's frame: its selection's box in the first selection colour (the selection
    // outline is drawn over it).
    if (const TRect f = fHost.OverlaysNavigatorFrame(); f.Right > f.Left) {
        Canvas.Pen().SetMode(TPenMode::pmCopy);
        Canvas.Pen().SetStyle(TPenStyle::psSolid);
        Canvas.Pen().SetWidth(1);
        Canvas.Pen().SetColor(fHost.OverlaysFrameColor());
        Canvas.Brush().SetStyle(TBrushStyle::bsClear);
        // The exclusive right and bottom put the frame's last column and row on the inclusive
        // edges that MarkNavigatorOuter leaves bright.
        Canvas.Rectangle(offX + RoundToInt32(f.Left * zx / 100), offY + RoundToInt32(f.Top * zy / 100),
                         offX + RoundToInt32(f.Right * zx / 100), offY + RoundToInt32(f.Bottom * zy / 100));
    }
    // The enabled tools draw their marks (the clone source, for one) over the image and
    // under the hint.
    fHost.OverlaysToolsPaint(Canvas, Rect);
    // The interaction hint last, over everything else.
    if (HintShown())
        fHost.OverlaysPaintHint(Canvas, fHint, fHintPos, fHintMinText, fHintCentered);
}

} // namespace rs
