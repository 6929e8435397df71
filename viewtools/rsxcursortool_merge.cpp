// The commit of a stroke into the layer, the smudge dabs and the smart eraser: the parts of
// the cursor tools that read or write the layer itself.
//
// A stroke is merged in the layer's own pixel format. Only the stroke's rectangle of the
// layer is copied and converted to rs24RGB for the blend, and only the pixels the stroke
// touched (overlay alpha above 0) are converted back and written: a paletted layer keeps its
// palette (each stroked pixel takes the nearest entry), and a 16-bit, float or CMYK layer
// keeps its full precision everywhere outside the stroke.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "rastrumview.h"
#include "rsbrushtips.h"
#include "rschromakey.h"
#include "rsmath.h"
#include "rsvectorizedselection.h"
#include "rsxcursortool.h"
#include "syscolors.h"

namespace rs {

namespace {

// The palette entry nearest to C (squared distance; the first of equals).
uint8_t NearestPaletteIndex(TRSBitmap& B, TRGB C) {
    // At least one entry is looked at, so a palette that reports no length still yields index 0,
    // and no more than 256, so the result fits the returned byte.
    const int32_t n = std::min(256, std::max(1, B.PaletteLength()));
    int32_t best = 0;
    int64_t bestD = INT64_MAX;
    for (int32_t i = 0; i < n; ++i) {
        const TRGB p = B.GetPalette(i);
        const int64_t d = (p.r - C.r) * (p.r - C.r) + (p.g - C.g) * (p.g - C.g) + (p.b - C.b) * (p.b - C.b);
        if (d < bestD) {
            bestD = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace

// R is in layer coordinates and must lie inside both the layer and the overlay: nothing here clips
// it, and the rows are indexed directly. The stroke is blended into a private copy of R first,
// then the touched pixels are carried back one by one.
void TRSCursorToolInteraction::MergeOverlayIntoLayer(TRSBitmap& Layer, const TRect& R) {
    TRSBitmap& ov = *fCurrentOverlay;
    const int32_t w = R.Right - R.Left, h = R.Bottom - R.Top;
    // Where R's corner lies within the overlay. With the overlay at X 100 and R.Left at 130, ox is
    // 30, so column x of the copy pairs with overlay column x + 30.
    const int32_t ox = R.Left - fCurrentOverlayPos.X, oy = R.Top - fCurrentOverlayPos.Y;
    const TRSPixelFormat layerFormat = Layer.PixelFormat();
    const bool layerAlpha = Layer.HasAlphaChannel();

    // The stroke's rectangle of the layer, as rs24RGB with the layer's alpha (opaque without).
    TRSBitmap work(&Layer, R);
    if (work.PixelFormat() != TRSPixelFormat::rs24RGB)
        work.SetPixelFormat(TRSPixelFormat::rs24RGB);
    // Called for its effect, not its result: the code below reads and writes alpha rows of the
    // copy even when the layer has no alpha of its own.
    work.AlphaChannel();
    ov.AlphaChannel()->SetFull(false);

    const bool eraser = fKind == TRSCursorToolKind::rsctBrush && EffectiveFill() == TRSBrushFill::rsbfEraser;
    bool alphaChanged = false;
    if (eraser) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* sa = BrushAlphaRow(ov, y + oy) + ox;
            uint8_t* da = BrushAlphaRow(work, y);
            // Erasing subtracts from the alpha and stops at 0. With an eraser opacity of 0.5 and
            // an overlay alpha of 200, a pixel at 255 drops to 155 and one at 60 ends at 0 instead
            // of wrapping round.
            for (int32_t x = 0; x < w; ++x)
                da[x] = static_cast<uint8_t>(std::max<int64_t>(0, da[x] - Round(fEraserOpacity * sa[x])));
        }
        // With an eraser colour set, the stroke also paints its colour at the same opacity; with
        // clNone the pixels keep their colour and only lose alpha.
        if (fEraserColor != clNone)
            ov.RenderToTRSBitmapEx(&work, 0, 0, w, h, ox, oy, w, h, true, RoundToByte(fEraserOpacity * 255),
                                   TResampleFilter::rfNone, fOperation, 1.0);
        alphaChanged = true;
    } else if (fTransparencyMode == TRSTransparencyMode::rstmReplace) {
        // Replace mode sets the alpha instead of accumulating it: at transparency 128 an overlay
        // alpha of 100 writes 50, whatever was there before. The colour is then rendered at full
        // strength, because the transparency is already spent on the alpha.
        const double pct = std::clamp(fTransparency, 0, 255) / 255.0;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* sa = BrushAlphaRow(ov, y + oy) + ox;
            uint8_t* da = BrushAlphaRow(work, y);
            for (int32_t x = 0; x < w; ++x)
                if (sa[x] != 0)
                    da[x] = RoundToByte(pct * sa[x]);
        }
        ov.RenderToTRSBitmapEx(&work, 0, 0, w, h, ox, oy, w, h, true, 255, TResampleFilter::rfNone,
                               fOperation, 1.0);
        alphaChanged = true;
    } else {
        work.MergeWithAlpha(&ov, 0, 0, w, h, fTransparency, TResampleFilter::rfNone, fOperation, false, ox,
                            oy, 1.0);
        // An ordinary stroke must not give an opaque layer an alpha channel. The other two
        // branches report a change regardless, since their result lies in the alpha.
        alphaChanged = layerAlpha;
    }

    // Back into the layer: only the stroked pixels, in the layer's format.
    std::unique_ptr<TRSBitmap> converted;
    // The alpha is removed from this second copy only; the first still holds it for the
    // write-back. Paletted layers are left out because they look up each pixel's entry in their
    // own palette.
    if (layerFormat != TRSPixelFormat::rs24RGB && layerFormat != TRSPixelFormat::rs8p) {
        converted = std::make_unique<TRSBitmap>(&work);
        converted->RemoveAlphaChannel(false, clWhite);
        converted->SetPixelFormat(layerFormat);
    }
    const int32_t bits = Layer.BitCount();
    // This is 0 for a 1-bit layer, which takes the bit branch below and doesn't use it.
    const int32_t bytesPerPixel = bits / 8;
    TRSBitmap* layerA = alphaChanged ? Layer.AlphaChannel() : nullptr;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* sa = BrushAlphaRow(ov, y + oy) + ox;
        const TRGB* wrow = BrushRow(work, y);
        const uint8_t* wa = BrushAlphaRow(work, y);
        uint8_t* lrow = static_cast<uint8_t*>(Layer.GetScanLine(R.Top + y));
        uint8_t* la = layerA ? static_cast<uint8_t*>(layerA->GetScanLine(R.Top + y)) : nullptr;
        // Rows of the copies count from R's top, rows of the layer from the layer's top.
        const uint8_t* crow = converted ? static_cast<const uint8_t*>(converted->GetScanLine(y)) : nullptr;
        for (int32_t x = 0; x < w; ++x) {
            if (sa[x] == 0)
                continue;
            const int32_t lx = R.Left + x;
            if (layerFormat == TRSPixelFormat::rs24RGB) {
                reinterpret_cast<TRGB*>(lrow)[lx] = wrow[x];
            } else if (layerFormat == TRSPixelFormat::rs8p) {
                lrow[lx] = NearestPaletteIndex(Layer, wrow[x]);
            } else if (bits == 1) {
                // The leftmost pixel is the highest bit, and the two positions differ because R
                // need not start on a byte boundary. With R.Left 10 and x 3, the source is byte 0,
                // mask 0x10, and the target is pixel 13: byte 1, mask 0x04.
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (lx & 7));
                const bool set = (crow[x >> 3] & (0x80 >> (x & 7))) != 0;
                lrow[lx >> 3] = static_cast<uint8_t>(set ? lrow[lx >> 3] | bit : lrow[lx >> 3] & ~bit);
            } else {
                std::memcpy(lrow + static_cast<size_t>(lx) * bytesPerPixel,
                            crow + static_cast<size_t>(x) * bytesPerPixel,
                            static_cast<size_t>(bytesPerPixel));
            }
            if (la)
                la[lx] = wa[x];
        }
    }
    // The alpha was written through raw row pointers, so the channel is synchronised once, after
    // the last row.
    if (layerA)
        layerA->SyncFull();
    Layer.Changed();
}

// ---------------------------------------------------------------------------------------
// Smudge

void TRSCursorToolInteraction::SmudgeDab(int32_t X, int32_t Y, int32_t W, int32_t H) {
    // The tip bitmap lives on between dabs and carries the smeared paint. Each dab mixes in some
    // of the layer at the previous place, then stamps the tip into the overlay at the present one;
    // the layer itself is only read.
    TRSBitmap* layer = LayerBitmap();
    if (!layer)
        return;
    const TPoint here{fCurrentOverlayPos.X + X, fCurrentOverlayPos.Y + Y};
    // The share of fresh layer colour, out of 255. Opacity 1 with pressure 10 gives 20; once their
    // product reaches 20 the share is 0 and the carried colour stops changing.
    int32_t t =
        std::max<int32_t>(0, 40 - static_cast<int32_t>(Round(CurrentOpacity() * 2 * fSmudgePressure)));
    // The (-999, -999) mark means no dab has been made yet. The full share of 255 then loads the
    // tip with the layer's own pixels at this place.
    if (fSmudgePreviousPt.X == -999 && fSmudgePreviousPt.Y == -999) {
        fSmudgePreviousPt = here;
        t = 255;
    }
    // A tip of another size can't be reused, so the carried paint is dropped with it.
    if (!fBrushTempSrc || fBrushTempSrc->Width() != W || fBrushTempSrc->Height() != H)
        fBrushTempSrc = NewBrushLayerBitmap(W, H, clWhite, 0);
    TRSBitmap& tip = *fBrushTempSrc;
    // The layer's pixels and alpha at the previous place, as rs24RGB.
    const TRect src{fSmudgePreviousPt.X, fSmudgePreviousPt.Y, fSmudgePreviousPt.X + W,
                    fSmudgePreviousPt.Y + H};
    const bool layerAlpha = layer->HasAlphaChannel();
    for (int32_t y = 0; y < H; ++y) {
        const int32_t ly = src.Top + y;
        TRGB* row = BrushRow(tip, y);
        uint8_t* arow = BrushAlphaRow(tip, y);
        for (int32_t x = 0; x < W; ++x) {
            const int32_t lx = src.Left + x;
            // Beyond the layer's edge the tip keeps what it already carried.
            if (lx < 0 || ly < 0 || lx >= layer->Width() || ly >= layer->Height())
                continue;
            const uint8_t la = layerAlpha ? layer->GetAlpha(lx, ly) : 255;
            // The tip's alpha only grows: after passing a pixel of alpha 200 it stays at 200 over
            // transparent ones.
            arow[x] = std::max(arow[x], la);
            const TRGB p = layer->GetPixels(lx, ly);
            // With 100 carried, 200 in the layer and t 20, the result is 107. The division
            // truncates, so at that t a difference of 12 or less changes nothing.
            row[x].r = static_cast<uint8_t>(row[x].r + (p.r - row[x].r) * t / 255);
            row[x].g = static_cast<uint8_t>(row[x].g + (p.g - row[x].g) * t / 255);
            row[x].b = static_cast<uint8_t>(row[x].b + (p.b - row[x].b) * t / 255);
        }
    }
    // The ellipse is cut from a copy, because the next dab needs the whole rectangle of the tip.
    std::unique_ptr<TRSBitmap> cut;
    const TRSBitmap* put = &tip;
    if (EffectiveShape() == TRSCursorShape::rscsCircle) {
        cut = std::make_unique<TRSBitmap>(&tip);
        CutToInscribedEllipse(*cut);
        put = cut.get();
    }
    AddTipToOverlay(*put, X, Y);
    fSmudgePreviousPt = here;
}

// ---------------------------------------------------------------------------------------
// Smart eraser

void TRSCursorToolInteraction::SampleEraserKeyColor(int32_t X, int32_t Y) {
    // The key colour is the plain average of the layer around the point, reaching 0.8 of the brush
    // size to each side. For X 50 and a width of 10, columns 42 to 57 are read.
    TRSBitmap* layer = LayerBitmap();
    if (!layer || layer->Width() == 0)
        return;
    const int32_t x0 = static_cast<int32_t>(Trunc(X - 0.8 * fBrushSize.X));
    const int32_t y0 = static_cast<int32_t>(Trunc(Y - 0.8 * fBrushSize.Y));
    const int32_t x1 = static_cast<int32_t>(std::ceil(X + 0.8 * fBrushSize.X));
    const int32_t y1 = static_cast<int32_t>(std::ceil(Y + 0.8 * fBrushSize.Y));
    const bool circle = EffectiveShape() == TRSCursorShape::rscsCircle;
    int64_t sr = 0, sg = 0, sb = 0, n = 0;
    for (int32_t y = std::max(0, y0); y < std::min(layer->Height(), y1); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(layer->Width(), x1); ++x) {
            // The ellipse is measured in the unclipped box, so it keeps its shape when the brush
            // hangs over the layer's edge.
            if (circle && !InsideInscribedEllipse(x - x0, y - y0, x1 - x0, y1 - y0))
                continue;
            const TRGB p = layer->GetPixels(x, y);
            sr += p.r;
            sg += p.g;
            sb += p.b;
            ++n;
        }
    // No pixel was sampled, as when the brush lies wholly outside the layer: the layer pixel
    // nearest to the point is taken, which also avoids dividing by zero.
    if (n == 0)
        fEraserKeyColor =
            layer->GetPixels(std::clamp(X, 0, layer->Width() - 1), std::clamp(Y, 0, layer->Height() - 1));
    else
        fEraserKeyColor =
            TRGB{static_cast<uint8_t>(sb / n), static_cast<uint8_t>(sg / n), static_cast<uint8_t>(sr / n)};
}

// Unlike the smudge, this changes the layer directly, without the overlay, so X and Y are layer
// coordinates. The key colour must have been sampled beforehand.
void TRSCursorToolInteraction::SmartEraseDab(int32_t X, int32_t Y, int32_t W, int32_t H) {
    TRSBitmap* layer = LayerBitmap();
    if (!layer || !fParent)
        return;
    // The chroma-key test with the view's saturation and twice its tolerance: key-coloured
    // pixels lose alpha down to 255 - opacity.
    const TRSChromaKeyOptions& o = fParent->ChromaKeyOptions();
    // The alpha floor for erased pixels: opacities of 0.8 and 0.5 give 255 - 102 = 153.
    const uint8_t keep = RoundToByte(255 - CurrentOpacity() * fEraserOpacity * 255);
    ColorKeyErase(*layer, TRect{X, Y, X + W + 1, Y + H + 1}, EffectiveShape() == TRSCursorShape::rscsCircle,
                  fEraserKeyColor, o.Tolerance() * 2, o.Saturation(), keep);
    layer->Changed();
}

} // namespace rs
