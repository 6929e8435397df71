// The layer base's painting into the view's back buffer, hit testing and the conversions
// between view, bitmap, layer and range coordinates.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "rsgeometry.h"
#include "rsioparams.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsstreamrecords.h"
#include "rsutils_fit.h"
#include "rsxlayers_layer.h"

namespace rs {

namespace {

// Red goes into the lowest byte, then green, then blue: r 255, g 128, b 0 gives 0x000080FF.
TColor ShadowTColor(const TRGB& c) {
    return static_cast<TColor>(uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16);
}

bool FastEffect(TRSLayerFastDrawingEffect E) {
    return GetGlobalSettings()->LayerFastDrawingEffects().Contains(E);
}

} // namespace

// Forced caching wins even without an owner. Otherwise the owner's LayersCaching decides: -1
// caches every layer, and a count c caches the indexes below it, so 3 covers layers 0, 1 and 2.
bool TRSLayer::UseCacheAt(int32_t LyrIdx) const {
    if (fForceLayerCaching)
        return true;
    if (!fOwner)
        return false;
    const int32_t c = fOwner->LayersCaching();
    return c == -1 || c > LyrIdx;
}

// ---------------------------------------------------------------------------
// Boxes and rectangles

void TRSLayer::CalcClientAreaBox(bool Force) {
    if (!fOwner)
        return;
    // Without Force the box is recomputed just for a layer that counts as not painted, since
    // PaintTo refreshes the box itself. An image smaller than the owner's MinBitmapSize in either
    // direction counts as not painted. The size check goes through GetBitmap, so it may draw the
    // layer.
    if (!Force) {
        bool Painted = fVisible;
        if (Painted && fKind == TRSLayerKind::rslkImage) {
            TRSBitmap* B = GetBitmap();
            const int32_t m = fOwner->MinBitmapSize();
            Painted = B && B->Width() >= m && B->Height() >= m;
        }
        if (Painted)
            return;
    }
    // The view x of a bitmap x, moved by one pixel when it maps back to another column.
    auto ViewX = [this](int32_t bx) {
        // If bitmap column 10 lands on view column 3 and that maps back to 9, the result is 4. The
        // correction is a single step and is not checked again.
        int32_t v = fOwner->XBmp2Scr(bx, false);
        const int32_t back = fOwner->XScr2Bmp(v, false);
        if (back < bx)
            ++v;
        else if (back > bx)
            --v;
        return v;
    };
    auto ViewY = [this](int32_t by) {
        int32_t v = fOwner->YBmp2Scr(by, false);
        const int32_t back = fOwner->YScr2Bmp(v, false);
        if (back < by)
            ++v;
        else if (back > by)
            --v;
        return v;
    };
    // Sums of positions and sizes saturate: a box read from a record may lie anywhere.
    auto Sum = [](int64_t A, int64_t B) {
        // The sum is formed in 64 bits and then clamped, so 2147483000 + 1000 gives 2147483647
        // instead of wrapping to a negative edge.
        return static_cast<int32_t>(std::clamp<int64_t>(A + B, std::numeric_limits<int32_t>::min(),
                                                        std::numeric_limits<int32_t>::max()));
    };
    const int32_t Left = ViewX(PosX()), Top = ViewY(PosY());
    int32_t w = Width(), h = Height();
    // A scaled layer has its far edge mapped as a position and the size taken as the difference,
    // so two layers that meet in the bitmap also meet in the view. An unscaled layer keeps its
    // size as view pixels. Left and Top are widened before the minus sign because the smallest
    // int32 has no positive counterpart.
    if (fScaled) {
        w = Sum(ViewX(Sum(PosX(), Width())), -int64_t{Left});
        h = Sum(ViewY(Sum(PosY(), Height())), -int64_t{Top});
    }
    fClientAreaBox = TRect{Left, Top, Sum(Left, w), Sum(Top, h)};
}

TRect TRSLayer::ClientAreaBox() {
    CalcClientAreaBox(true);
    return fClientAreaBox;
}

// The way back from a view rectangle to position and size. The position is stored first because
// each size is the converted far edge minus it. fClientAreaBox is not touched here and stays old
// until CalcClientAreaBox runs.
void TRSLayer::SetClientAreaBox(const TRect& Value) {
    if (!fOwner)
        return;
    fPosX = fOwner->XScr2Bmp(Value.Left, false);
    fPosY = fOwner->YScr2Bmp(Value.Top, false);
    fResizedWidth = fOwner->XScr2Bmp(Value.Right, false) - fPosX;
    fResizedHeight = fOwner->YScr2Bmp(Value.Bottom, false) - fPosY;
}

// Works out which part of a W by H picture of the layer goes to which view rectangle. It reads
// fClientAreaBox as it stands, so CalcClientAreaBox must have run before. Without an owner the
// caller's eight values stay as passed.
void TRSLayer::CalcDrawingInfo(int32_t W, int32_t H, int32_t& xDst, int32_t& yDst, int32_t& dxDst,
                               int32_t& dyDst, int32_t& xSrc, int32_t& ySrc, int32_t& dxSrc, int32_t& dySrc) {
    if (!fOwner)
        return;
    const TRect& Box = fClientAreaBox;
    xDst = Box.Left;
    yDst = Box.Top;
    dxDst = Box.Right - Box.Left;
    dyDst = Box.Bottom - Box.Top;
    xSrc = ySrc = 0;
    dxSrc = W;
    dySrc = H;
    // Cropping limits the picture to the box of layer 0. Left and top are cut first; the right and
    // bottom tests then use the destination those cuts left behind.
    if ((fCropped || fOwner->LayersCropped()) && fOwner->LayersCount() > 0) {
        TRSLayer* L0 = fOwner->GetLayer(0);
        const int32_t L0x = L0->PosX(), L0y = L0->PosY(), L0w = L0->Width(), L0h = L0->Height();
        if (fOwner->XScr2Bmp(xDst, false) < L0x) {
            // d is negative here, as the layer starts left of layer 0. With PosX -20, L0x 0, W 200
            // and Width 100 it is -40, so the first 40 source columns are skipped and 160 remain.
            const int32_t d = TruncToInt32(static_cast<double>(PosX() - L0x) * W / Width());
            xSrc = -d;
            dxSrc = W - xSrc;
            xDst = fOwner->XBmp2Scr(L0x, false);
            dxDst = fOwner->XBmp2Scr(PosX() + Width(), false) - xDst;
        }
        if (fOwner->YScr2Bmp(yDst, false) < L0y) {
            const int32_t d = TruncToInt32(static_cast<double>(PosY() - L0y) * H / Height());
            ySrc = -d;
            dySrc = H - ySrc;
            yDst = fOwner->YBmp2Scr(L0y, false);
            dyDst = fOwner->YBmp2Scr(PosY() + Height(), false) - yDst;
        }
        // The right and bottom cuts need the scale of the whole box, not of the part left after
        // the first cuts. With W 200, BoxW 100 and dxDst cut to 60, dxSrc becomes 120, counted
        // from the xSrc set above and replacing the earlier dxSrc.
        const int32_t BoxW = Box.Right - Box.Left, BoxH = Box.Bottom - Box.Top;
        if (L0x + L0w < fOwner->XScr2Bmp(xDst + dxDst, false)) {
            dxDst = fOwner->XBmp2Scr(L0x + L0w, false) - xDst;
            dxSrc = BoxW > 0 ? TruncToInt32(static_cast<double>(W) / BoxW * dxDst) : 0;
        }
        if (L0y + L0h < fOwner->YScr2Bmp(yDst + dyDst, false)) {
            dyDst = fOwner->YBmp2Scr(L0y + L0h, false) - yDst;
            dySrc = BoxH > 0 ? TruncToInt32(static_cast<double>(H) / BoxH * dyDst) : 0;
        }
    }
    // The final mapping is also kept in the layer, so later code can read how it was last placed.
    fDrawingInfo = TRSDrawingInfo{xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc};
}

// ---------------------------------------------------------------------------
// Painting

void TRSLayer::PaintTo(TRSBitmap* DstBitmap, int32_t LyrIdx, TRSBitmap::TRSRenderTable* XLUT,
                       TRSBitmap::TRSRenderTable* YLUT, const TRect* UpdRect, int32_t xDst, int32_t yDst,
                       int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                       bool EnableAlpha, bool SolidBackground, TResampleFilter Filter,
                       TRSAntialiasMode RotationFilter, bool ResizingLayer) {
    (void)XLUT, (void)YLUT, (void)RotationFilter, (void)ResizingLayer;
    // A ratio of 0 means none has been recorded yet, so the first paint does it.
    if (fOriginalAspectRatio == 0)
        RecordAspectRatio();
    // The box must be fresh before the size adjustment and CalcDrawingInfo below, which both read
    // it. With an owner, CalcDrawingInfo overwrites the xDst to dySrc passed in; without one the
    // caller's values are used.
    CalcClientAreaBox(true);
    const bool FastActive = fOwner && fOwner->LayersFastDrawingActive();
    const bool Fast =
        FastEffect(TRSLayerFastDrawingEffect::rsleNoAntiAlias) && (FastActive || fForceLayerCaching);
    const bool UseCache = UseCacheAt(LyrIdx);
    int32_t W = Width(), H = Height();
    const bool PointKind = fKind == TRSLayerKind::rslkLine || fKind == TRSLayerKind::rslkPolyline ||
                           fKind == TRSLayerKind::rslkAngle;
    // Here the layer is drawn at its size in the view, so that composing needs no stretching.
    // Forced caching, or fast drawing of an uncached layer that is not a line, polyline or angle,
    // keeps the layer's own size and leaves the scaling to the composite.
    if (fOwner && !fForceLayerCaching && (PointKind || UseCache || !Fast)) {
        if (fScaled) {
            W = RoundToInt32(W * fOwner->ZoomX() / 100);
            H = RoundToInt32(H * fOwner->ZoomY() / 100);
        }
        // Rounding the zoomed size and mapping the edges can differ by one pixel. A W of 50
        // against a box of 51 becomes 51, which avoids resampling the whole picture for one
        // column.
        const int32_t BoxW = fClientAreaBox.Right - fClientAreaBox.Left;
        const int32_t BoxH = fClientAreaBox.Bottom - fClientAreaBox.Top;
        if (std::abs(W - BoxW) == 1)
            W = BoxW;
        if (std::abs(H - BoxH) == 1)
            H = BoxH;
    }
    CalcDrawingInfo(W, H, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc);
    // Smoothed shapes draw at twice the size; drawing fast, only a full-quality cache of that
    // size is used so. The drawing is reduced by the mean of each 2 x 2 cell before it is
    // composed: a resampling filter whose cells overlap (the fast linear one reads three
    // columns per pixel) would shift the picture and thin the border on two sides.
    bool Super = false;
    // The product is taken in 64 bits, as 50000 by 50000 would overflow an int32_t. The limit
    // keeps the doubled drawing below 4 million pixels; a shape of exactly 1000 by 1000 is already
    // drawn at single size.
    if (fKind == TRSLayerKind::rslkShape && fAntiAlias && static_cast<int64_t>(W) * H < 1000000) {
        Super = !Fast || (UseCache && fCachedLayerBitmap && fLayerCacheValid && !fLayerCacheFastDrawn &&
                          fCachedLayerBitmap->Width() == 2 * W && fCachedLayerBitmap->Height() == 2 * H);
    }
    if (Super && Filter == TResampleFilter::rfNone)
        Filter = TResampleFilter::rfFastLinear; // what stretching remains is smoothed too
    const int32_t DrawW = Super ? 2 * W : W, DrawH = Super ? 2 * H : H;
    auto Compose = [&](TRSBitmap& Drawn, bool WorkCopy) {
        if (!Super) {
            CompositeTo(DstBitmap, LyrIdx, &Drawn, WorkCopy, nullptr, nullptr, UpdRect, xDst, yDst, dxDst,
                        dyDst, xSrc, ySrc, dxSrc, dySrc, EnableAlpha, SolidBackground, Filter);
            return;
        }
        // Half is a bitmap of its own, so it goes on as a work copy that effects may change, while
        // Drawn, possibly the cache, stays intact.
        TRSBitmap Half;
        HalveSupersampled(Drawn, Half);
        CompositeTo(DstBitmap, LyrIdx, &Half, true, nullptr, nullptr, UpdRect, xDst, yDst, dxDst, dyDst, xSrc,
                    ySrc, dxSrc, dySrc, EnableAlpha, SolidBackground, Filter);
    };
    if (UseCache) {
        // A cache drawn fast is dropped as soon as full quality is wanted. The reverse does not
        // hold: a full-quality cache of the right size also serves fast drawing.
        if (!Fast && fLayerCacheFastDrawn)
            fLayerCacheValid = false;
        if (!fCachedLayerBitmap)
            fCachedLayerBitmap = std::make_unique<TRSBitmap>();
        if (!fLayerCacheValid || fCachedLayerBitmap->Width() != DrawW ||
            fCachedLayerBitmap->Height() != DrawH) {
            DrawLayer(*fCachedLayerBitmap, DrawW, DrawH, Fast, EnableAlpha, false, 0, false);
            fLayerCacheFastDrawn = Fast;
        }
        Compose(*fCachedLayerBitmap, false);
        // Set after composing, so an exception on the way leaves an invalid cache invalid and the
        // next paint draws it again.
        fLayerCacheValid = true;
    } else {
        // The scratch bitmap is drawn anew for each paint and nothing relies on its old content,
        // so the composite may apply its effects directly in it.
        TRSBitmap& Scratch = LayerScratchBitmap();
        DrawLayer(Scratch, DrawW, DrawH, Fast, EnableAlpha, false, 0, false);
        Compose(Scratch, true);
    }
}

// Applies flip, feathering, inner glow and soft shadow or edge smoothing to Image, in that order,
// and renders the result into DstBitmap. WorkCopy tells whether Image may be changed.
void TRSLayer::CompositeTo(TRSBitmap* DstBitmap, int32_t LyrIdx, TRSBitmap* Image, bool WorkCopy,
                           TRSBitmap::TRSRenderTable* XLUT, TRSBitmap::TRSRenderTable* YLUT,
                           const TRect* UpdRect, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                           int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, bool EnableAlpha,
                           bool SolidBackground, TResampleFilter Filter) {
    bool Feather = fAlphaEdgeFeathering > 0;
    // Layer 0, the background, gets no soft shadow.
    bool Shadow = fSoftShadow->Enabled && LyrIdx > 0;
    bool Glow = fInnerGlow->Enabled;
    // Glow and smoothing use the same hook, so an enabled glow rules smoothing out, even when fast
    // drawing then turns the glow off.
    bool Smooth = !Glow && GetEdgeSmoothingColor() != clNone;
    if (fOwner && fOwner->LayersFastDrawingActive()) {
        if (FastEffect(TRSLayerFastDrawingEffect::rsleNoFeathering))
            Feather = false;
        if (FastEffect(TRSLayerFastDrawingEffect::rsleNoSoftShadows))
            Shadow = Glow = Smooth = false;
    }
    // The effect hooks are optional: an effect whose hook is not set is left out and the layer is
    // painted without it.
    const TRSLayerEffectHooks& Hooks = LayerEffectHooks();
    if (!Hooks.SoftShadow)
        Shadow = false;
    if (!Hooks.InnerShadow)
        Glow = Smooth = false;
    // The effects change pixels in place and would pile up in a cached bitmap with every paint.
    // The method therefore calls itself once with a copy and WorkCopy true. An image without
    // effects is rendered directly and not copied.
    if ((Feather || Shadow || Glow || Smooth || fFlip != TFlipDir::fdNone) && !WorkCopy) {
        TRSBitmap Copy;
        Copy.Assign(Image);
        CompositeTo(DstBitmap, LyrIdx, &Copy, true, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc,
                    dxSrc, dySrc, EnableAlpha, SolidBackground, Filter);
        return;
    }
    // Flipping comes before the shadow; done afterwards it would mirror the shadow's offset too.
    if (fFlip != TFlipDir::fdNone)
        Image->Flip(fFlip);
    if (Feather)
        Image->FeatherAlphaEdges(fAlphaEdgeFeathering, false);
    // Effect offsets and radii are in layer units and are scaled by the mean zoom: ZoomX 50 and
    // ZoomY 100 give 0.75, so an offset of 8 becomes 6.
    double s = 1.0;
    if (fScaled && fOwner)
        s = (fOwner->ZoomX() + fOwner->ZoomY()) / 200;
    if (Glow)
        Hooks.InnerShadow(*Image, TruncToInt32(fInnerGlow->OffsetX() * s),
                          TruncToInt32(fInnerGlow->OffsetY() * s), ShadowTColor(fInnerGlow->ShadowColor),
                          static_cast<double>(Trunc(fInnerGlow->Radius * s)));
    if (Shadow) {
        const int32_t w0 = Image->Width(), h0 = Image->Height();
        Hooks.SoftShadow(
            *Image, TruncToInt32(fSoftShadow->OffsetX() * s), TruncToInt32(fSoftShadow->OffsetY() * s),
            GetGlobalSettings()->LayerShadowAlphaThreshold(), ShadowTColor(fSoftShadow->ShadowColor), true,
            fSoftShadow->Intensity, static_cast<double>(Trunc(fSoftShadow->Radius * s)));
        // The hook may enlarge the image, and the destination grows in proportion, half on each
        // side, so that the layer stays in place. With Width 100, w0 200, dW 20 and s 2, xDst
        // moves left by 10 and dxDst grows by 20. An empty image skips this, as w0 and h0 are
        // divisors.
        const int32_t dW = Image->Width() - w0, dH = Image->Height() - h0;
        if (w0 > 0 && h0 > 0) {
            xDst -= RoundToInt32(Width() * (dW / 2.0) / w0 * s);
            yDst -= RoundToInt32(Height() * (dH / 2.0) / h0 * s);
            dxDst += RoundToInt32(static_cast<double>(dW) * Width() / w0 * s);
            dyDst += RoundToInt32(static_cast<double>(dH) * Height() / h0 * s);
        }
        xSrc = std::max(0, xSrc - dW / 2);
        ySrc = std::max(0, ySrc - dH / 2);
        dxSrc += dW;
        dySrc += dH;
    } else if (Smooth) {
        // The radius is the truncated scale: 2 at 250 percent zoom, 0 below 100 percent. A layer
        // with a soft shadow does not come here.
        Hooks.InnerShadow(*Image, 0, 0, GetEdgeSmoothingColor(), static_cast<double>(Trunc(1 * s)));
    }
    // Transparency, operation and opacity are applied to the finished image, so they cover its
    // shadow and glow as well.
    Image->RenderToTRSBitmap(DstBitmap, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc,
                             dySrc, EnableAlpha, SolidBackground, fTransparency, Filter, true, fOperation,
                             fOpacity);
}

TColor TRSLayer::GetEdgeSmoothingColor() {
    // Image layers are never smoothed; the drawn kinds give their edge colour.
    return clNone;
}

// Returns the layer's pixels at its own size, unzoomed. The pointer belongs to the layer's cache
// or to the scratch bitmap, so callers must not free it or keep it across another draw. PaintTo
// uses the same cache at view size, so whichever finds a different size redraws it.
TRSBitmap* TRSLayer::GetBitmap() {
    const int32_t W = Width(), H = Height();
    const bool Fast = fOwner && fOwner->LayersFastDrawingActive();
    const bool Alpha = fOwner ? fOwner->EnableAlphaChannel() : true;
    auto MaskForm = [this](TRSBitmap& B) {
        // Inversion comes before the reduction to 8-bit grey. On the cached path this must run
        // just once per drawing, directly after DrawLayer: a second Negative would undo the first.
        if (!fIsMask)
            return;
        if (fMaskInverted)
            B.Negative();
        B.SetPixelFormat(TRSPixelFormat::rs8g);
    };
    if (UseCacheAt(LayerIndex())) {
        // Unlike in PaintTo, a forced cache is kept here even when it was drawn fast.
        if (!Fast && !fForceLayerCaching && fLayerCacheFastDrawn)
            fLayerCacheValid = false;
        if (!fCachedLayerBitmap)
            fCachedLayerBitmap = std::make_unique<TRSBitmap>();
        if (!fLayerCacheValid || fCachedLayerBitmap->Width() != W || fCachedLayerBitmap->Height() != H) {
            DrawLayer(*fCachedLayerBitmap, W, H, Fast, Alpha, false, 0, false);
            MaskForm(*fCachedLayerBitmap);
            fLayerCacheFastDrawn = Fast;
        }
        fLayerCacheValid = true;
        return fCachedLayerBitmap.get();
    }
    TRSBitmap& Scratch = LayerScratchBitmap();
    CopyToBitmap(Scratch, W, H, Alpha, false);
    MaskForm(Scratch);
    return &Scratch;
}

void TRSLayer::DoBeforeDrawLayer(TRSBitmap* Bitmap) {
    if (fOwner && fOwner->HasBeforeDrawLayer())
        fOwner->DoBeforeDrawLayer(Bitmap, LayerIndex());
}

// Draws into a bitmap of its own, so neither the cache nor the scratch bitmap is disturbed, and
// keeps alpha so the canvas shows through.
void TRSLayer::DrawToCanvas(TCanvas& Dest, int32_t DrawWidth, int32_t DrawHeight, bool UseDisplayAR) {
    TRSBitmap B;
    CopyToBitmap(B, DrawWidth, DrawHeight, true, UseDisplayAR);
    B.DrawToCanvasWithAlpha(&Dest, 0, 0, 255, 1.0);
}

// Runs a drawing into the scratch bitmap and returns no pixels. It overwrites a scratch bitmap
// handed out earlier by GetBitmap.
void TRSLayer::MeasureLayout() {
    DrawLayer(LayerScratchBitmap(), Width(), Height(), true, false, true, 3, false);
}

// ---------------------------------------------------------------------------
// Hit testing

bool TRSLayer::PointOverLayer(int32_t ScrX, int32_t ScrY, bool CanSelectAlpha, int32_t PtTolerance) {
    // Tests the outline first and, if transparent pixels must not count, the alpha channel after
    // it. The box is the one last calculated, not refreshed here. A rotated image is tested
    // against its turned corners, where PtTolerance does not widen the outline.
    bool Inside;
    if (ImageDrawingIsRotated()) {
        std::array<TPoint, 4> Pts;
        GetRotatedClientPoints(Pts);
        Inside = PointInPolygon(ScrX, ScrY, Pts);
    } else {
        const TRect& B = fClientAreaBox;
        Inside = ScrX >= B.Left - PtTolerance && ScrX <= B.Right + PtTolerance &&
                 ScrY >= B.Top - PtTolerance && ScrY <= B.Bottom + PtTolerance;
    }
    if (!Inside || CanSelectAlpha)
        return Inside;
    // Pixels are looked at for images and for layers whose caching setting allows it. For the
    // others, and for a bitmap that is empty or has no alpha channel, being inside the outline is
    // a hit.
    TRSBitmap* Probe = nullptr;
    if (fKind == TRSLayerKind::rslkImage)
        Probe = GetBitmap();
    else if (fForceLayerCaching ||
             (fOwner && (fOwner->LayersCaching() == -1 || fOwner->LayersCount() < fOwner->LayersCaching())))
        Probe = GetBitmap();
    if (!Probe || Probe->Width() == 0)
        return true;
    TRSBitmap* A = Probe->HasAlphaChannel() ? Probe->AlphaChannelOpt() : nullptr;
    if (!A)
        return true;
    auto Opaque = [&](int32_t sx, int32_t sy) {
        // The tolerance lets points lie outside the layer; clamping makes them read the nearest
        // edge pixel.
        const int32_t bx = std::clamp(ConvXScr2Bmp(sx), 0, A->Width() - 1);
        const int32_t by = std::clamp(ConvYScr2Bmp(sy), 0, A->Height() - 1);
        return A->GetPixels_rs8(bx, by) > 0;
    };
    if (Opaque(ScrX, ScrY))
        return true;
    // The search runs outwards along the two axes and does not look at diagonals. A tolerance of 3
    // costs at most 12 more reads.
    for (int32_t d = 1; d <= PtTolerance; ++d)
        if (Opaque(ScrX + d, ScrY) || Opaque(ScrX - d, ScrY) || Opaque(ScrX, ScrY + d) ||
            Opaque(ScrX, ScrY - d))
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Conversions

int32_t TRSLayer::ConvXScr2Bmp(int32_t x) {
    if (!fOwner || Width() == 0)
        return 0;
    // The layer's position is taken off in view pixels before the owner converts, then the result
    // is scaled to the original size. With PosX 10, zoom 200, Width 100 and OriginalWidth 400,
    // view x 60 leaves 40; if the owner maps that to 20, the result is 80.
    const int32_t v = fOwner->XScr2Bmp(x - TruncToInt32(PosX() * fOwner->ZoomX() / 100), false);
    return TruncToInt32(static_cast<double>(v) * OriginalWidth() / Width());
}

int32_t TRSLayer::ConvYScr2Bmp(int32_t y) {
    if (!fOwner || Height() == 0)
        return 0;
    const int32_t v = fOwner->YScr2Bmp(y - TruncToInt32(PosY() * fOwner->ZoomY() / 100), false);
    return TruncToInt32(static_cast<double>(v) * OriginalHeight() / Height());
}

// Reverses ConvXScr2Bmp in the opposite order: original to layer size, then to the view, then the
// position added. Both directions truncate, so a round trip may be off by a pixel.
int32_t TRSLayer::ConvXBmp2Scr(int32_t x) {
    if (!fOwner || OriginalWidth() <= 0)
        return 0;
    return fOwner->XBmp2Scr(TruncToInt32(static_cast<double>(Width()) * x / OriginalWidth()), false) +
           TruncToInt32(PosX() * fOwner->ZoomX() / 100);
}

int32_t TRSLayer::ConvYBmp2Scr(int32_t y) {
    if (!fOwner || OriginalHeight() <= 0)
        return 0;
    return fOwner->YBmp2Scr(TruncToInt32(static_cast<double>(Height()) * y / OriginalHeight()), false) +
           TruncToInt32(PosY() * fOwner->ZoomY() / 100);
}

// Moves a point along the chain client area, bitmap, range, and back. Range runs from 0 to 1000
// across the layer: PosX 50, Width 200 and X 150 give 500. Mind the parameter order, with Height
// before Width and PosY before PosX.
void TRSLayer::ConvertPointBase(double& X, double& Y, double Height, double Width, double PosY, double PosX,
                                TRSPointBase FromBase, TRSPointBase ToBase) {
    using enum TRSPointBase;
    // Sizes below 1 count as 1, which keeps the divisions below defined for an empty layer.
    const double w = std::max(Width, 1.0), h = std::max(Height, 1.0);
    TRSPointBase b = FromBase;
    if (b == rspbClientArea && ToBase != rspbClientArea) {
        if (fOwner) {
            X = fOwner->XScr2Bmp(RoundToInt32(X), false);
            Y = fOwner->YScr2Bmp(RoundToInt32(Y), false);
        }
        b = rspbBitmap;
    }
    // From bitmap to client area the point also passes here, is turned into range, and is turned
    // back by the next step before the last one converts it. The order of the four steps is what
    // makes each pair work.
    if (b == rspbBitmap && ToBase != rspbBitmap) {
        X = (X - PosX) / w * 1000;
        Y = (Y - PosY) / h * 1000;
        b = rspbRange;
    }
    if (b == rspbRange && ToBase != rspbRange) {
        X = PosX + X / 1000 * w;
        Y = PosY + Y / 1000 * h;
        b = rspbBitmap;
    }
    if (b == rspbBitmap && ToBase != rspbBitmap) {
        if (fOwner) {
            X = fOwner->XBmp2Scr(RoundToInt32(X), false);
            Y = fOwner->YBmp2Scr(RoundToInt32(Y), false);
        }
        b = rspbClientArea;
    }
    // Reached with a base the steps cannot link. X and Y may have been changed by then; the
    // integer overload works on copies, so its arguments keep their values.
    if (b != ToBase)
        throw ERSException(SBaseConversinError());
}

void TRSLayer::ConvertPointBase(int32_t& X, int32_t& Y, double Height, double Width, double PosY, double PosX,
                                TRSPointBase FromBase, TRSPointBase ToBase) {
    double x = X, y = Y;
    ConvertPointBase(x, y, Height, Width, PosY, PosX, FromBase, ToBase);
    X = RoundToInt32(x);
    Y = RoundToInt32(y);
}

// Turns the point around Anchor to the nearest multiple of the owner's rotate step and keeps its
// distance. With a step of 45 and the anchor at 0,0, the point 10,9 lies at about 42 degrees and
// moves to about 9.51,9.51. A step of 0 or less turns snapping off.
void TRSLayer::SnapPointAngle(double& X, double& Y, const TDPoint& Anchor) {
    if (!fOwner || fOwner->LayersRotateStep() <= 0)
        return;
    const double dx = X - Anchor.X, dy = Y - Anchor.Y;
    const double Dist = std::hypot(dx, dy);
    const double Step = fOwner->LayersRotateStep();
    const double a = std::atan2(dy, dx) * 180 / std::numbers::pi;
    const double Snapped = static_cast<double>(Round(a / Step)) * Step * std::numbers::pi / 180;
    X = Anchor.X + Dist * std::cos(Snapped);
    Y = Anchor.Y + Dist * std::sin(Snapped);
}

// Takes and returns range coordinates but snaps in pixels, since angles are distorted in range
// units when the box is not square: in a box of 200 by 100, 45 degrees from the origin runs
// through range 250,500, which is pixel 50,50. A side of 0 gives 0.
void TRSLayer::SnapPointAngle(int32_t& X, int32_t& Y, int32_t BoxWidth, int32_t BoxHeight,
                              const TPoint& Anchor) {
    if (!fOwner)
        return;
    const double w = BoxWidth, h = BoxHeight;
    const TDPoint A{static_cast<double>(Round(Anchor.X / 1000.0 * w)),
                    static_cast<double>(Round(Anchor.Y / 1000.0 * h))};
    double x = static_cast<double>(Round(X / 1000.0 * w)), y = static_cast<double>(Round(Y / 1000.0 * h));
    SnapPointAngle(x, y, A);
    x = static_cast<double>(Trunc(x));
    y = static_cast<double>(Trunc(y));
    X = w > 0 ? RoundToInt32(x / w * 1000) : 0;
    Y = h > 0 ? RoundToInt32(y / h * 1000) : 0;
}

// ---------------------------------------------------------------------------
// Corners and placement

void TRSLayer::GetCornerPoints(std::array<TPoint, 4>& Points) {
    int32_t x = PosX(), y = PosY(), w = Width(), h = Height();
    const int32_t bx = x, by = y, bw = w, bh = h;
    double r = 0;
    // For these kinds r stays 0 unless the ratio is locked and recorded, and the plain box corners
    // are then returned without rotation.
    const bool RatioKinds = fKind == TRSLayerKind::rslkShape || fKind == TRSLayerKind::rslkPolyline ||
                            fKind == TRSLayerKind::rslkText;
    if (RatioKinds && fAspectRatioLocked) {
        r = fOriginalAspectRatio;
        if (r != 0) {
            // The ratio is handed over as a whole-number size, so 1.5 becomes 1500 by 1000.
            const TRect f =
                CalcFitImageRect(RoundToInt32(r * 1000), 1000, w, h, x, y, true, true, true, true, 0, false);
            x = f.Left;
            y = f.Top;
            w = f.Right - f.Left;
            h = f.Bottom - f.Top;
        }
    }
    const double Angle = GetCornerAngle();
    // The order is top left, top right, bottom right, bottom left; CalcUnrotatedSize relies on it.
    Points = {TPoint{x, y}, TPoint{x + w, y}, TPoint{x + w, y + h}, TPoint{x, y + h}};
    if (Angle == 0 || !(fKind == TRSLayerKind::rslkImage || (RatioKinds && r != 0)))
        return;
    RotatePoints(Points, 4, Angle, x + w / 2, y + h / 2);
    // An image keeps its turned corners even where they leave the layer box.
    if (fKind == TRSLayerKind::rslkImage)
        return;
    // Fitted into the layer box, keeping the aspect of the turned corners.
    int32_t minx = Points[0].X, maxx = minx, miny = Points[0].Y, maxy = miny;
    for (const TPoint& p : Points) {
        minx = std::min(minx, p.X);
        maxx = std::max(maxx, p.X);
        miny = std::min(miny, p.Y);
        maxy = std::max(maxy, p.Y);
    }
    // A flat outline would make the scale divisions below divide by zero.
    if (maxx == minx || maxy == miny)
        return;
    const TRect f =
        CalcFitImageRect(maxx - minx, maxy - miny, bw, bh, bx, by, true, true, true, true, 0, false);
    // Each point is moved so the outline starts at 0, scaled, and put at the fitted rectangle. An
    // outline from -20 to 120 fitted to 0 to 100 has sx of about 0.714, so x 50 becomes 70 *
    // 0.714, again 50.
    const double sx = static_cast<double>(f.Right - f.Left) / (maxx - minx);
    const double sy = static_cast<double>(f.Bottom - f.Top) / (maxy - miny);
    for (TPoint& p : Points)
        p = TPoint{f.Left + RoundToInt32((p.X - minx) * sx), f.Top + RoundToInt32((p.Y - miny) * sy)};
}

// Turns the corners from GetCornerPoints back by the same angle and measures the top and left
// edges. This gives the size of the drawing inside the box, which is smaller than the box when it
// was fitted. Other kinds, or an unlocked ratio, use the layer size.
TSize TRSLayer::CalcUnrotatedSize() {
    const bool RatioKinds = fKind == TRSLayerKind::rslkShape || fKind == TRSLayerKind::rslkPolyline ||
                            fKind == TRSLayerKind::rslkText;
    if (!RatioKinds || !fAspectRatioLocked)
        return TSize{Width(), Height()};
    std::array<TPoint, 4> P;
    GetCornerPoints(P);
    RotatePoints(P, 4, -GetCornerAngle(), PosX() + Width() / 2, PosY() + Height() / 2);
    return TSize{P[1].X - P[0].X, P[3].Y - P[0].Y};
}

void TRSLayer::GetPDFPlacement(double& Scale, int32_t& Margin, int32_t& OffsetX, int32_t& OffsetY) {
    Scale = 1;
    Margin = 0;
    OffsetX = OffsetY = 0;
    if (!fOwner)
        return;
    const TRSRectangle R = fOwner->LayersRect(false, false);
    TIOParams* P = fOwner->IOParams();
    Margin = P ? P->PDF_PageMargin() : 0;
    // The offsets bring the top-left corner of the layers' rectangle to the origin.
    OffsetX = -R.x;
    OffsetY = -R.y;
    // An empty layers rectangle has no scale to fit: it stays 1.
    if (R.width <= 0 || R.height <= 0)
        return;
    int32_t PageW = P ? P->PDF_PaperWidth() : 0, PageH = P ? P->PDF_PaperHeight() : 0;
    // Without a usable paper size the page follows the content: a width of 1100 with a margin of
    // 20 gives 720 + 40 = 760.
    if (PageW <= 0 || PageH <= 0) {
        PageW = RoundToInt32(R.width / 110.0 * 72) + 2 * Margin;
        PageH = RoundToInt32(R.height / 110.0 * 72) + 2 * Margin;
    }
    // The smaller ratio is taken so that both directions fit between the margins. For the page of
    // 760 above, the width gives 720 / 1100, about 0.65.
    Scale = std::min(static_cast<double>(PageH - 2 * Margin) / R.height,
                     static_cast<double>(PageW - 2 * Margin) / R.width);
}

} // namespace rs
