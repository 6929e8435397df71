// The dab engine of the cursor tools: cutting a stroke segment into dabs, growing the stroke
// overlay around them, drawing each dab by fill, and the brush preview.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rsbrushtips.h"
#include "rsmath.h"
#include "rsxcursortool.h"
#include "syscolors.h"

namespace rs {

namespace {

// Free room the overlay keeps around a dab when it grows.
constexpr int32_t kOverlayGrowMargin = 30;

// A dab coordinate on the BrushStep grid (each dab centred in its cell).
int32_t SnapDab(int32_t V, int32_t Step) {
    // With Step 8, V = 13 falls in cell 1 and gives 8 + 4 = 12, while V = -3 falls in cell -1 and
    // gives -8 + 4 = -4. A snapped value snaps to itself, so PaintTo may snap the points of a
    // segment whose ends are already snapped.
    if (Step < 2)
        return V;
    return static_cast<int32_t>(Step * FloorDiv(V, Step) + Step / 2);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Segments and the overlay

TRect TRSCursorToolInteraction::PaintTo(int32_t X, int32_t Y) {
    // Without a layer image the call ends before it touches the overlay or the last paint point,
    // and reports an empty rectangle.
    TRSBitmap* layer = LayerBitmap();
    if (!layer)
        return TRect{0, 0, 0, 0};
    // Step distance: the target moves only after the pointer went further than |BrushStep|.
    bool unsetStep = false;
    // A step below -1 is a distance, not a grid. (-1, -1) in fLastStepPt means that no anchor is
    // held, so the current point becomes one.
    if (fBrushStep < -1) {
        if (fLastStepPt.X == -1 && fLastStepPt.Y == -1)
            fLastStepPt = TPoint{X, Y};
        const int32_t d = -fBrushStep;
        // The paint lands on the anchor in this call even when the pointer has gone far enough;
        // only the next call takes a new one. With step -10 and the anchor at (100, 50), pointers
        // at (105, 50) and (111, 50) both paint at (100, 50), but the second releases the anchor,
        // and a following (113, 50) becomes the next.
        unsetStep = std::abs(X - fLastStepPt.X) > d || std::abs(Y - fLastStepPt.Y) > d;
        X = fLastStepPt.X;
        Y = fLastStepPt.Y;
    }
    const int32_t m = OverlayMargin();
    int32_t w = CurrentBrushSizeX(), h = CurrentBrushSizeY();
    const TRSBrushFill fill = EffectiveFill();
    // The shape tip grows when it is turned, so the dab is centred and the overlay sized by the
    // turned box. Image tips are left out because PrepareImageTip brings the turned image back to
    // the unturned size.
    if (fBrushRotate != 0 && (fill == TRSBrushFill::rsbfSolid || fill == TRSBrushFill::rsbfGradient)) {
        const TSize b = TurnedBoxSize(w, h, fBrushRotate);
        w = b.cx;
        h = b.cy;
    }
    // The pointer may leave the layer by one brush size, enough for the dab to lie wholly outside,
    // and no further, which keeps a far pointer from growing the overlay without need. With w = 10
    // on a layer 100 wide, X stays within -10..110, and at -10 the dab covers -15 to -5.
    X = std::clamp(X, -w, layer->Width() + w);
    Y = std::clamp(Y, -h, layer->Height() + h);
    // Negative steps were handled above as a distance and must not reach SnapDab as a grid.
    const int32_t step = std::max(fBrushStep, 0);
    const int32_t grid = DabGrid();
    // X and Y are the brush centre; from here on the code works with the dab's top left corner.
    const int32_t dabX = FloorToGrid(SnapDab(X - w / 2, step), grid),
                  dabY = FloorToGrid(SnapDab(Y - h / 2, step), grid);
    const bool smartEraser = fKind == TRSCursorToolKind::rsctBrush && fill == TRSBrushFill::rsbfSmartEraser;
    if (smartEraser) {
        // With the overlay place at zero, the org subtracted below is zero too, so the smart
        // eraser's dabs get layer coordinates.
        fCurrentOverlayPos = TPoint{0, 0};
    } else if (fCurrentOverlay && fCurrentOverlay->Width() > 0) {
        // Room is asked for the end dab only. The previous dab was covered by an earlier call and
        // the overlay is a rectangle, so at an unchanged size the dabs between them fit as well.
        GrowOverlay(dabX, dabY, w, h, m);
    } else {
        // The bitmap stays empty here; the first dab drawn gives it its size and pixels.
        fCurrentOverlay = std::make_unique<TRSBitmap>();
        fCurrentOverlayPos = TPoint{dabX, dabY};
    }
    // The previous point is stored as a centre and goes through the same offset and snapping as
    // the new one, with the current size. Otherwise a resting pointer could seem to have moved.
    const int32_t prevX = FloorToGrid(SnapDab(fLastPaintPt.X - w / 2, step), grid),
                  prevY = FloorToGrid(SnapDab(fLastPaintPt.Y - h / 2, step), grid);
    const int32_t dx = dabX - prevX, dy = dabY - prevY;
    // Read only after GrowOverlay, which moves the overlay's place when it adds room on the left
    // or top.
    const TPoint org = fCurrentOverlayPos;
    // These cases put one dab at the target instead of a line of dabs. The zero-length case must
    // be among them, since the loop below divides by the longer distance.
    const bool single = (dx == 0 && dy == 0) ||
                        (fBrushStep < -1 && fPaintMode == TRSPaintMode::rspmDiscrete) ||
                        (fBrushStep > 1 && fPaintMode == TRSPaintMode::rspmContinuous);
    if (single) {
        DrawDab(dabX - org.X, dabY - org.Y, w + m, h + m);
    } else {
        const int32_t adx = std::abs(dx), ady = std::abs(dy);
        const int32_t longer = std::max(adx, ady), shorter = std::min(adx, ady);
        const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        // One dab per pixel of the longer axis, with the shorter axis in proportion. For dx = 8
        // and dy = -4, i = 4 gives off = 2, so the dab sits at prevX + 4, prevY - 2. Both ends are
        // included, so the previous place is painted again.
        for (int32_t i = 0; i <= longer; ++i) {
            const int32_t off = RoundToInt32(static_cast<double>(i) / longer * shorter);
            int32_t px, py;
            if (adx >= ady) {
                px = prevX + sx * i;
                py = prevY + sy * off;
            } else {
                px = prevX + sx * off;
                py = prevY + sy * i;
            }
            DrawDab(SnapDab(px, step) - org.X, SnapDab(py, step) - org.Y, w, h);
        }
    }
    // This stores the point actually painted, after clamping and the step distance, so that the
    // next segment joins the paint and not the raw pointer position.
    fLastPaintPt = TPoint{X, Y};
    if (unsetStep)
        fLastStepPt = TPoint{-1, -1};
    // The changed area spans the first and last dab of the segment, then is cut to the layer
    // before it is turned into client pixels.
    TRect r{std::min(prevX, dabX), std::min(prevY, dabY), std::max(prevX, dabX) + w + m,
            std::max(prevY, dabY) + h + m};
    r = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, layer->Width()),
              std::min(r.Bottom, layer->Height())};
    return BitmapToClient(r);
}

// Enlarges the overlay so that a dab at (DabX, DabY), in layer pixels, fits with Margin around it.
// The existing strokes keep their place on the layer.
void TRSCursorToolInteraction::GrowOverlay(int32_t DabX, int32_t DabY, int32_t W, int32_t H, int32_t Margin) {
    TRSBitmap& ov = *fCurrentOverlay;
    const TPoint pos = fCurrentOverlayPos;
    // Each side first gets the missing room plus the spare margin, so that a moving stroke does
    // not reallocate at each step. An overlay at 100, 50 wide, with a dab 20 wide at 140 and
    // Margin 0, gets gr = 140 + 20 - 100 - 50 + 30 = 40.
    int32_t gl = std::max(0, pos.X + Margin - DabX + kOverlayGrowMargin);
    int32_t gt = std::max(0, pos.Y + Margin - DabY + kOverlayGrowMargin);
    int32_t gr = std::max(0, DabX + Margin + W - pos.X - ov.Width() + kOverlayGrowMargin);
    int32_t gb = std::max(0, DabY + Margin + H - pos.Y - ov.Height() + kOverlayGrowMargin);
    // Only the sides the dab reaches grow.
    if (DabX - Margin >= pos.X)
        gl = 0;
    // The spare margin alone can make a side positive although the dab is still inside, so such
    // sides go back to zero.
    if (DabY - Margin >= pos.Y)
        gt = 0;
    if (DabX + Margin + W <= pos.X + ov.Width())
        gr = 0;
    if (DabY + Margin + H <= pos.Y + ov.Height())
        gb = 0;
    // Retouch and clone overlays do not grow past the layer's edges; a brush overlay may hang over
    // them.
    if (fKind != TRSCursorToolKind::rsctBrush) {
        if (TRSBitmap* layer = LayerBitmap()) {
            gl = std::min(gl, std::max(0, pos.X));
            gt = std::min(gt, std::max(0, pos.Y));
            gr = std::min(gr, std::max(0, layer->Width() - pos.X - ov.Width()));
            gb = std::min(gb, std::max(0, layer->Height() - pos.Y - ov.Height()));
        }
    }
    if (gl == 0 && gt == 0 && gr == 0 && gb == 0)
        return;
    // The new room is given the brush colour for solid fills because AddTipToOverlay blends a soft
    // tip's colour into what lies there. Starting from the same colour, an edge pixel of alpha 128
    // keeps the pure brush colour instead of picking up the background.
    const TColor fillColor = EffectiveFill() == TRSBrushFill::rsbfSolid ? fBrushColor : ViewBackground();
    // The assignment frees the bitmap that ov refers to, so ov must not be used after it. The new
    // place below is worked out from the copy in pos.
    fCurrentOverlay = PaddedBrushBitmap(ov, gl, gt, gr, gb, fillColor);
    fCurrentOverlayPos = TPoint{pos.X - gl, pos.Y - gt};
}

// Merges a prepared tip into the overlay with its top left at (X, Y) in overlay coordinates. Parts
// outside the overlay are cut off, so the caller has to make the room first.
void TRSCursorToolInteraction::AddTipToOverlay(const TRSBitmap& TipC, int32_t X, int32_t Y) {
    TRSBitmap& tip = const_cast<TRSBitmap&>(TipC);
    // The first dab becomes the overlay. It is a copy, because the tip stays in fBrushTempSrc for
    // the dabs that follow.
    if (!fCurrentOverlay || fCurrentOverlay->Width() == 0) {
        fCurrentOverlay = std::make_unique<TRSBitmap>(&tip);
        fCurrentOverlay->AlphaChannel()->SetFull(false);
        fCurrentOverlayPos = TPoint{fCurrentOverlayPos.X + X, fCurrentOverlayPos.Y + Y};
        return;
    }
    const TRSBrushFill fill = EffectiveFill();
    // In a continuous stroke the dabs of these tips overlap heavily. Taking the larger alpha keeps
    // the overlap at the tip's own opacity and stops a soft edge from thinning paint already laid.
    // In the other cases the later dab replaces the pixels under it.
    const bool maxMerge =
        fPaintMode == TRSPaintMode::rspmContinuous &&
        ((fKind == TRSCursorToolKind::rsctBrush &&
          (fill == TRSBrushFill::rsbfGradient || fill == TRSBrushFill::rsbfSpray ||
           fill == TRSBrushFill::rsbfTexturedSpray || fill == TRSBrushFill::rsbfImage ||
           (fill == TRSBrushFill::rsbfSolid &&
            (fBrushRotate != 0 || fBrushShape == TRSCursorShape::rscsRoundRect || fBrushAntiAlias)))) ||
         SmudgeDabs());
    TRSBitmap& ov = *fCurrentOverlay;
    // The ranges are tip rows and columns that land inside the overlay. With Y = -5, a tip 20 high
    // and an overlay 12 high, tip rows 5 to 16 go to overlay rows 0 to 11.
    const int32_t y0 = std::max(0, -Y), y1 = std::min(tip.Height(), ov.Height() - Y);
    const int32_t x0 = std::max(0, -X), x1 = std::min(tip.Width(), ov.Width() - X);
    for (int32_t ty = y0; ty < y1; ++ty) {
        const TRGB* srow = BrushRow(tip, ty);
        const uint8_t* sa = BrushAlphaRow(tip, ty);
        TRGB* drow = BrushRow(ov, ty + Y) + X;
        uint8_t* da = BrushAlphaRow(ov, ty + Y) + X;
        for (int32_t tx = x0; tx < x1; ++tx) {
            const uint8_t a = sa[tx];
            // Empty tip pixels are skipped in both modes, otherwise the transparent corners of a
            // round tip would wipe out earlier dabs when pixels are replaced.
            if (a == 0)
                continue;
            if (maxMerge) {
                // Alpha 200 under a tip alpha of 80 stays 200, while the colour still moves by
                // 80/255 towards the tip: red 100 towards 200 becomes 131.
                da[tx] = std::max(da[tx], a);
                const TRGB s = srow[tx];
                TRGB& d = drow[tx];
                d.r = static_cast<uint8_t>(d.r + (s.r - d.r) * a / 255);
                d.g = static_cast<uint8_t>(d.g + (s.g - d.g) * a / 255);
                d.b = static_cast<uint8_t>(d.b + (s.b - d.b) * a / 255);
            } else {
                da[tx] = a;
                drow[tx] = srow[tx];
            }
        }
    }
    ov.AlphaChannel()->SetFull(false);
}

// ---------------------------------------------------------------------------------------
// Dabs

void TRSCursorToolInteraction::PrepareShapeTip(int32_t W, int32_t H) {
    TRSShapeTipSpec s;
    // The unturned size is taken here, not W and H, which may already hold the turned box and the
    // margin; the spec carries the angle separately.
    s.Width = CurrentBrushSizeX();
    s.Height = CurrentBrushSizeY();
    s.Shape = EffectiveShape();
    s.Opacity = CurrentOpacity();
    // Round rectangles are smoothed even when anti-aliasing is off.
    s.AntiAlias = fBrushAntiAlias || fBrushShape == TRSCursorShape::rscsRoundRect;
    s.Rotate = fBrushRotate;
    s.Gradient = fBrushGradient;
    s.Color1 = ColorToRGB(fBrushColor);
    s.Color2 = EffectiveFill() == TRSBrushFill::rsbfGradient ? ColorToRGB(fBrushColor2) : clNone;
    // DrawDab builds the tip only when none is held, so a change of size, colour or opacity shows
    // only once this one has been dropped.
    fBrushTempSrc = MakeShapeTip(s);
    (void)W;
    (void)H;
}

void TRSCursorToolInteraction::PrepareImageTip() {
    auto tip = std::make_unique<TRSBitmap>(fBrushImage.get());
    if (tip->PixelFormat() != TRSPixelFormat::rs24RGB)
        tip->SetPixelFormat(TRSPixelFormat::rs24RGB);
    tip->AlphaChannel();
    if (fBrushRotate != 0)
        tip->Rotate(fBrushRotate, TRSAntialiasMode::rsrBicubic, clWhite);
    const int32_t w = CurrentBrushSizeX(), h = CurrentBrushSizeY();
    if (tip->Width() != w || tip->Height() != h) {
        // The canvas to w x h, the image centred (cut where it is larger).
        auto sized = NewBrushLayerBitmap(w, h, clWhite, 0);
        // The offset turns negative when the image is larger: 30 pixels into w = 20 gives ox = -5,
        // and columns 5 to 24 are kept. A smaller image leaves a border of the fresh bitmap's
        // fill.
        const int32_t ox = (w - tip->Width()) / 2, oy = (h - tip->Height()) / 2;
        for (int32_t y = 0; y < tip->Height(); ++y) {
            if (y + oy < 0 || y + oy >= h)
                continue;
            for (int32_t x = 0; x < tip->Width(); ++x) {
                if (x + ox < 0 || x + ox >= w)
                    continue;
                BrushRow(*sized, y + oy)[x + ox] = BrushRow(*tip, y)[x];
                BrushAlphaRow(*sized, y + oy)[x + ox] = BrushAlphaRow(*tip, y)[x];
            }
        }
        tip = std::move(sized);
    }
    const double o = CurrentOpacity();
    if (o < 1) {
        const uint8_t a = RoundToByte(o * 255);
        for (int32_t y = 0; y < tip->Height(); ++y)
            std::fill_n(BrushAlphaRow(*tip, y), tip->Width(), a);
    }
    // The ellipse is cut after the opacity step, which writes the alpha of the whole tip and would
    // bring the cut corners back.
    if (EffectiveShape() == TRSCursorShape::rscsCircle)
        CutToInscribedEllipse(*tip);
    tip->AlphaChannel()->SetFull(false);
    fBrushTempSrc = std::move(tip);
}

// Chooses the way to draw one dab, and the order of the tests matters: the smart eraser and
// smudging must be taken out before the fill is looked at. An empty size draws nothing.
void TRSCursorToolInteraction::DrawDab(int32_t DabX, int32_t DabY, int32_t Width, int32_t Height) {
    if (Width <= 0 || Height <= 0)
        return;
    const TRSBrushFill fill = EffectiveFill();
    const bool brush = fKind == TRSCursorToolKind::rsctBrush;
    if (brush && fill == TRSBrushFill::rsbfSmartEraser) {
        SmartEraseDab(DabX, DabY, Width, Height);
        return;
    }
    if (SmudgeDabs()) {
        SmudgeDab(DabX, DabY, Width, Height);
        return;
    }
    if (fill == TRSBrushFill::rsbfImage) {
        if (!fBrushTempSrc)
            PrepareImageTip();
        AddTipToOverlay(*fBrushTempSrc, DabX, DabY);
        return;
    }
    // A solid brush needs a prepared tip only when it is turned, rounded or smoothed; a hard-edged
    // one is drawn straight into the overlay by DrawPlainDab. Retouch dabs skip the shape tip
    // altogether.
    if (fKind != TRSCursorToolKind::rsctRetouch &&
        (fill == TRSBrushFill::rsbfGradient ||
         (fill == TRSBrushFill::rsbfSolid &&
          (fBrushRotate != 0 || fBrushShape == TRSCursorShape::rscsRoundRect || fBrushAntiAlias)))) {
        if (!fBrushTempSrc)
            PrepareShapeTip(Width, Height);
        AddTipToOverlay(*fBrushTempSrc, DabX, DabY);
        return;
    }
    DrawPlainDab(DabX, DabY, Width, Height);
}

void TRSCursorToolInteraction::DrawPlainDab(int32_t X, int32_t Y, int32_t W, int32_t H) {
    const TRSBrushFill fill = EffectiveFill();
    const double opacity = CurrentOpacity();
    TColor color = ColorToRGB(fBrushColor);
    uint8_t alpha = 255;
    // The eraser lays down a colour, the view's background when none is set, with the opacity as
    // its alpha: 0.2 gives 51.
    if (fill == TRSBrushFill::rsbfEraser) {
        color =
            fEraserColor == clDefault || fEraserColor == clNone ? ViewBackground() : ColorToRGB(fEraserColor);
        alpha = RoundToByte(opacity * 255);
    }
    // The first dab makes an overlay of exactly its own size, so the dab's position moves into
    // fCurrentOverlayPos and drawing starts at (0, 0).
    if (!fCurrentOverlay || fCurrentOverlay->Width() == 0) {
        fCurrentOverlay =
            NewBrushLayerBitmap(W, H, fill == TRSBrushFill::rsbfSolid ? color : ViewBackground(), 0);
        fCurrentOverlayPos = TPoint{fCurrentOverlayPos.X + X, fCurrentOverlayPos.Y + Y};
        X = Y = 0;
    }
    TRSBitmap& ov = *fCurrentOverlay;
    const TRSCursorShape shape = EffectiveShape();
    // A dab one pixel wide or high has no room for a spray or texture pattern and falls through to
    // the plain shape.
    const bool small = std::min(W, H) <= 1;
    if ((fill == TRSBrushFill::rsbfSpray || fill == TRSBrushFill::rsbfTexturedSpray) && !small) {
        const bool textured = fill == TRSBrushFill::rsbfTexturedSpray;
        // A textured spray re-seeds for each dab, while a plain spray goes on with the running
        // random sequence.
        if (textured)
            ReseedRandom();
        SprayDots(ov, X, Y, W, H, color, shape, fBrushSprayDensity, opacity, textured, fBrushTextureAlphaMin,
                  fBrushTextureAlphaMax);
    } else if ((fill == TRSBrushFill::rsbfTextured || fill == TRSBrushFill::rsbfCenteredTexture) && !small) {
        ReseedRandom();
        // Opacity scales both ends of the alpha range: at 0.5 the limits 12 and 84 become 6 and
        // 42.
        TextureFill(ov, X, Y, X + W, Y + H, color, RoundToInt32(opacity * fBrushTextureAlphaMin),
                    RoundToInt32(opacity * fBrushTextureAlphaMax), shape == TRSCursorShape::rscsCircle,
                    fill == TRSBrushFill::rsbfCenteredTexture);
    } else {
        FillPlainShape(ov, X, Y, W, H, shape == TRSCursorShape::rscsRectangle, color, alpha);
    }
}

// ---------------------------------------------------------------------------------------
// Preview

std::unique_ptr<TRSBitmap> TRSCursorToolInteraction::GetBrushPreview(
    int32_t Width, int32_t Height, TRSBrushFill Fill, TRSCursorShape Shape, TColor Color1, TColor Color2,
    TRSGDIPlusGradient Gradient, double Rotate, TRSBitmap* Image, int32_t PreviewFeathering,
    double PreviewSprayDensity, int32_t TextureAlphaMin, int32_t TextureAlphaMax) {
    const int32_t feather = PreviewFeathering == -1 ? fFeathering : PreviewFeathering;
    const double density = PreviewSprayDensity == -1 ? fBrushSprayDensity : PreviewSprayDensity;
    const int32_t amin = TextureAlphaMin == -1 ? fBrushTextureAlphaMin : TextureAlphaMin;
    const int32_t amax = TextureAlphaMax == -1 ? fBrushTextureAlphaMax : TextureAlphaMax;
    const bool brush = fKind == TRSCursorToolKind::rsctBrush;
    const double opacity = CurrentOpacity();
    std::unique_ptr<TRSBitmap> r;
    TRSShapeTipSpec s;
    // Sizes of zero or less become one pixel, so the generated previews have at least one pixel to
    // draw on.
    s.Width = std::max(1, Width);
    s.Height = std::max(1, Height);
    s.Shape = Shape;
    s.AntiAlias = fBrushAntiAlias || Shape == TRSCursorShape::rscsRoundRect;
    s.Rotate = Rotate;
    s.Gradient = Gradient;
    // The preview keeps the image's own size and ignores Width and Height. Without a usable image,
    // this fill ends in the last branch as a plain shape.
    if (brush && Fill == TRSBrushFill::rsbfImage && Image && Image->Width() > 0) {
        r = std::make_unique<TRSBitmap>(Image);
        if (r->PixelFormat() != TRSPixelFormat::rs24RGB)
            r->SetPixelFormat(TRSPixelFormat::rs24RGB);
        r->AlphaChannel();
        if (Rotate != 0)
            r->Rotate(Rotate, TRSAntialiasMode::rsrBicubic, clWhite);
        if (Shape == TRSCursorShape::rscsCircle)
            CutToInscribedEllipse(*r);
    } else if (brush && (Fill == TRSBrushFill::rsbfSolid || Fill == TRSBrushFill::rsbfGradient)) {
        s.Opacity = opacity;
        s.Color1 = ColorToRGB(Color1);
        s.Color2 = Fill == TRSBrushFill::rsbfGradient ? ColorToRGB(Color2) : clNone;
        r = MakeShapeTip(s);
    } else if (brush && (Fill == TRSBrushFill::rsbfTextured || Fill == TRSBrushFill::rsbfCenteredTexture)) {
        r = NewBrushLayerBitmap(s.Width, s.Height, clWhite, 0);
        ReseedRandom();
        TextureFill(*r, 0, 0, s.Width, s.Height, ColorToRGB(Color1), RoundToInt32(opacity * amin),
                    RoundToInt32(opacity * amax), Shape == TRSCursorShape::rscsCircle,
                    Fill == TRSBrushFill::rsbfCenteredTexture);
    } else if (brush && (Fill == TRSBrushFill::rsbfSpray || Fill == TRSBrushFill::rsbfTexturedSpray)) {
        r = NewBrushLayerBitmap(s.Width, s.Height, clWhite, 0);
        ReseedRandom();
        // The division is an integer one: sides 20 and 50 give 6, and density 1.8 makes that 10.8.
        SprayDots(*r, 0, 0, s.Width, s.Height, ColorToRGB(Color1), Shape,
                  (std::min(s.Width, s.Height) / 3) * density, opacity,
                  Fill == TRSBrushFill::rsbfTexturedSpray, amin, amax);
    } else {
        const bool eraser =
            brush && (Fill == TRSBrushFill::rsbfEraser || Fill == TRSBrushFill::rsbfSmartEraser);
        s.Opacity = 1.0;
        s.Color1 = eraser ? clWhite : ToColor(0x6E6E6E);
        r = MakeShapeTip(s);
    }
    // Feathering comes last, so it softens the outline left by turning and cutting, whichever
    // branch made the bitmap.
    if (feather > 0)
        r->FeatherAlphaEdges(feather, false);
    return r;
}

std::unique_ptr<TRSBitmap> TRSCursorToolInteraction::GetBrushPreview() {
    int32_t w = fBrushSize.X, h = fBrushSize.Y;
    if (fBrushFill == TRSBrushFill::rsbfImage && fBrushImageSizeLocked && fBrushImage &&
        fBrushImage->Width() > 0) {
        w = fBrushImage->Width();
        h = fBrushImage->Height();
    }
    return GetBrushPreview(w, h, fBrushFill, EffectiveShape(), fBrushColor, fBrushColor2, fBrushGradient,
                           fBrushRotate, fBrushImage.get(), fFeathering, fBrushSprayDensity,
                           fBrushTextureAlphaMin, fBrushTextureAlphaMax);
}

} // namespace rs
