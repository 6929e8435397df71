// Painting a layer through the mask layer directly above it.
#include <algorithm>
#include <vector>

#include "rsmath.h"
#include "rssettings.h"
#include "rsxlayers_layer.h"

namespace rs {

namespace {

// Where a drawing's cells fall in a mask drawing, along one axis: the drawing has Count
// cells laid over Size display pixels from Pos, the mask MaskCount cells over MaskSize from
// MaskPos.
struct TMaskAxis {
    // Mask cell of each drawing cell, -1 outside the mask drawing.
    std::vector<int32_t> Cell;
    // The cell lies outside the background (soft crop only).
    std::vector<bool> Outside;
};

// Each cell's start is taken to display pixels, then to mask cells, and rounded. With Count 4, Pos
// 10, Size 8 against MaskCount 2, MaskPos 12, MaskSize 4, the cells give -1, 0, 1 and 2, so the
// first and last keep -1.
TMaskAxis MapAxis(int32_t Count, double Pos, double Size, int32_t MaskCount, double MaskPos, double MaskSize,
                  const TRSLayerSoftCrop* SoftCrop, int32_t Extent) {
    TMaskAxis a;
    a.Cell.assign(static_cast<size_t>(std::max(Count, 0)), -1);
    a.Outside.assign(a.Cell.size(), false);
    for (int32_t i = 0; i < Count; ++i) {
        const int64_t c = Round((Pos + i * Size / Count - MaskPos) * MaskCount / MaskSize);
        if (c >= 0 && c < MaskCount)
            a.Cell[static_cast<size_t>(i)] = static_cast<int32_t>(c);
        if (SoftCrop) {
            // Here c is not limited to the mask's cells, so a drawing cell beyond the mask still
            // gets a display position to test: c = 2 above gives 12 + 2 * 4 / 2 = 16.
            const int64_t at =
                static_cast<int64_t>(MaskPos) + Round(static_cast<double>(c) * MaskSize / MaskCount);
            a.Outside[static_cast<size_t>(i)] = at < 0 || at > Extent;
        }
    }
    return a;
}

// The mask's drawing as 8-bit grey, without an alpha channel.
TRSBitmap GreyMask(TRSBitmap& MaskDrawing) {
    // The conversions below run on this copy, so the mask layer's drawing keeps its own format and
    // alpha.
    TRSBitmap g;
    g.Assign(&MaskDrawing);
    g.RemoveAlphaChannel(false, 0);
    if (g.PixelFormat() != TRSPixelFormat::rs8g)
        g.SetPixelFormat(TRSPixelFormat::rs8g);
    return g;
}

// The lesser of the drawing's own alpha (255 where it has none) and the mask value. Without
// a mask layer the mask is opaque, of the drawing's size, over the layer's own box.
std::unique_ptr<TRSBitmap> AppliedAlpha(TRSLayer& Layer, TRSBitmap& Drawing, TRSBitmap* OwnAlpha,
                                        TRSLayer* Mask, TRSBitmap* MaskDrawing,
                                        const TRSLayerSoftCrop* SoftCrop) {
    const int32_t w = Drawing.Width(), h = Drawing.Height();
    TRSBitmap g;
    if (Mask)
        g = GreyMask(*MaskDrawing);
    const int32_t mw = Mask ? g.Width() : w, mh = Mask ? g.Height() : h;
    // Without a mask the layer is mapped onto itself, so each cell finds its own index and counts
    // as covered.
    const TRSLayer& M = Mask ? *Mask : Layer;
    const TMaskAxis cols = MapAxis(w, Layer.PosX(), Layer.Width(), mw, M.PosX(), M.Width(), SoftCrop,
                                   SoftCrop ? SoftCrop->Width : 0);
    const TMaskAxis rows = MapAxis(h, Layer.PosY(), Layer.Height(), mh, M.PosY(), M.Height(), SoftCrop,
                                   SoftCrop ? SoftCrop->Height : 0);
    // Limited before the cast, since a value such as 300 would otherwise wrap to 44.
    const auto crop = static_cast<uint8_t>(SoftCrop ? std::clamp(SoftCrop->Value, 0, 255) : 255);
    auto a = TRSBitmap::CreateAsAlphaChannel(w, h, TRSLocation::rsMemory);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t my = rows.Cell[static_cast<size_t>(y)];
        const bool rowOut = rows.Outside[static_cast<size_t>(y)];
        const auto* own = OwnAlpha ? static_cast<const uint8_t*>(OwnAlpha->GetScanLine(y)) : nullptr;
        const auto* m = Mask && my >= 0 ? static_cast<const uint8_t*>(g.GetScanLine(my)) : nullptr;
        auto* out = static_cast<uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const int32_t mx = cols.Cell[static_cast<size_t>(x)];
            // A cell that no mask cell covers stays 0, fully transparent, unless the soft crop
            // claims it.
            uint8_t v = 0;
            // The soft crop is tested first, so outside the background its value replaces the
            // mask's. The drawing's own alpha still limits the result: own 40 with crop 90 gives
            // 40.
            if (rowOut || cols.Outside[static_cast<size_t>(x)])
                v = crop;
            else if (my >= 0 && mx >= 0)
                v = m ? m[mx] : uint8_t{255};
            out[x] = std::min(own ? own[x] : uint8_t{255}, v);
        }
    }
    a->SyncFull();
    return a;
}

} // namespace

TRSLayer* TRSLayer::PaintingMask() {
    if (fIsMask || Rotate() != 0)
        return nullptr;
    if (fOwner && fOwner->LayersFastDrawingActive() &&
        GetGlobalSettings()->LayerFastDrawingEffects().Contains(TRSLayerFastDrawingEffect::rsleNoMasks))
        return nullptr;
    TRSLayer* m = GetLayerMask();
    // MapAxis divides by the mask layer's size, so an empty or negative one is refused.
    if (!m || m->Width() <= 0 || m->Height() <= 0)
        return nullptr;
    TRSBitmap* b = m->GetBitmap();
    if (!b || b->Width() <= 0 || b->Height() <= 0)
        return nullptr;
    return m;
}

// Swaps the drawing's alpha channel for the applied one as long as this object lives. With neither
// mask nor soft crop fDrawing is not assigned and the layer is left alone.
TRSLayerMaskPass::TRSLayerMaskPass(TRSLayer& Layer, TRSLayer* Mask, const TRSLayerSoftCrop* SoftCrop)
    : fLayer(Layer) {
    if (!Mask && !SoftCrop)
        return;
    // Changed before GetBitmap is called, so each way out has to restore the saved value: the
    // early return, the catch block and the destructor.
    fForceCaching = Layer.ForceLayerCaching();
    Layer.SetForceLayerCaching(true);
    std::unique_ptr<TRSBitmap> applied;
    TRSBitmap* drawing = nullptr;
    try {
        drawing = Layer.GetBitmap();
        TRSBitmap* maskDrawing = Mask ? Mask->GetBitmap() : nullptr;
        // A bitmap shared by layer and mask is refused too, because swapping its alpha would alter
        // the mask as well.
        if (!drawing || drawing->IsEmpty() || (Mask && (!maskDrawing || maskDrawing->IsEmpty())) ||
            drawing == maskDrawing) {
            Layer.SetForceLayerCaching(fForceCaching);
            return;
        }
        std::unique_ptr<TRSBitmap>& cache = Layer.RS_CachedLayerMask;
        // Reuse is decided by size alone. Mask contents, positions and soft crop are not compared,
        // so a change to them shows only once the cached mask is gone or differs in size.
        if (cache && cache->Width() == drawing->Width() && cache->Height() == drawing->Height())
            applied = std::move(cache);
        else
            applied = AppliedAlpha(Layer, *drawing, drawing->AlphaChannelOpt(), Mask, maskDrawing, SoftCrop);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the flag is restored here.
        Layer.SetForceLayerCaching(fForceCaching);
        throw;
    }
    // From here on the destructor puts everything back.
    fDrawing = drawing;
    fModified = drawing->Modified();
    // The handler is taken off before the alpha swap, so that the swap does not reach it.
    fOnChanged = std::move(drawing->OnChanged);
    drawing->OnChanged = nullptr;
    // Detached before the replacement, so the pass owns the original channel and can hand it back.
    fOwnAlpha = drawing->DetachAlphaChannel(false);
    drawing->ReplaceAlphaChannel(std::move(applied));
}

// Undoes the constructor's swap and keeps the applied alpha in the layer for the next pass. The
// modified flag is restored after the channels are exchanged, and the handler only after that, so
// it hears of neither.
TRSLayerMaskPass::~TRSLayerMaskPass() {
    if (!fDrawing)
        return;
    fLayer.RS_CachedLayerMask = fDrawing->DetachAlphaChannel(false);
    fDrawing->ReplaceAlphaChannel(std::move(fOwnAlpha));
    fDrawing->SetModified(fModified);
    fDrawing->OnChanged = std::move(fOnChanged);
    fLayer.SetForceLayerCaching(fForceCaching);
}

namespace {

// Calls Fn (row, x) for every pixel of Dest outside the rectangle Left..Right x Top..Bottom
// (inclusive).
template <class F>
void ForEachOutside(TRSBitmap& Dest, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, F&& Fn) {
    // The step of three bytes per pixel holds only for rs24RGB, which both callers check first.
    for (int32_t y = 0; y < Dest.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(Dest.GetScanLine(y));
        const bool rowIn = y >= Top && y <= Bottom;
        for (int32_t x = 0; x < Dest.Width(); ++x)
            if (!rowIn || x < Left || x > Right)
                Fn(row + 3 * static_cast<size_t>(x), x, y);
    }
}

} // namespace

void SoftCropGrid(TRSBitmap& Dest, const TRect& Inside) {
    if (Dest.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    ForEachOutside(Dest, Inside.Left, Inside.Top, Inside.Right, Inside.Bottom,
                   [](uint8_t* p, int32_t x, int32_t y) {
                       // Every second pixel turns mid grey in a checkerboard: (0, 0) is painted,
                       // (1, 0) keeps its colour.
                       if ((x + y) % 2 == 0)
                           p[0] = p[1] = p[2] = 128;
                   });
}

void SoftCropAdd(TRSBitmap& Dest, const TRect& Inside, int32_t Value) {
    if (Dest.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    // Right and Bottom are exclusive here, unlike in SoftCropGrid: with Left 2 and Right 5,
    // columns 2 to 4 are spared and column 5 is changed.
    ForEachOutside(Dest, Inside.Left, Inside.Top, Inside.Right - 1, Inside.Bottom - 1,
                   [Value](uint8_t* p, int32_t, int32_t) {
                       // The sum is formed as int and limited before it is stored, so 250 + 20
                       // gives 255 and 10 - 20 gives 0 instead of wrapping.
                       for (int c = 0; c < 3; ++c)
                           p[c] = static_cast<uint8_t>(std::clamp(p[c] + Value, 0, 255));
                   });
}

} // namespace rs
