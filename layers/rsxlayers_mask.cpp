// Painting a layer through the mask layer directly above it.
#include <algorithm>
#include <vector>

#include "rsmath.h"
#include "rssettings.h"
#include "rsxlayers_layer.h"

namespace rs {

namespace {

// For each of Count cells of a drawing laid over Size display pixels from Pos: the cell of
// a mask drawing MaskCount wide laid over MaskSize display pixels from MaskPos, -1 where it
// falls outside the mask drawing.
std::vector<int32_t> MaskCells(int32_t Count, double Pos, double Size, int32_t MaskCount, double MaskPos,
                               double MaskSize) {
    std::vector<int32_t> r(static_cast<size_t>(std::max(Count, 0)), -1);
    for (int32_t i = 0; i < Count; ++i) {
        const double v = (Pos + i * Size / Count - MaskPos) * MaskCount / MaskSize;
        const int64_t c = Round(v);
        if (c >= 0 && c < MaskCount)
            r[static_cast<size_t>(i)] = static_cast<int32_t>(c);
    }
    return r;
}

// The mask's drawing as 8-bit grey, without an alpha channel.
TRSBitmap GreyMask(TRSBitmap& MaskDrawing) {
    TRSBitmap g;
    g.Assign(&MaskDrawing);
    g.RemoveAlphaChannel(false, 0);
    if (g.PixelFormat() != TRSPixelFormat::rs8g)
        g.SetPixelFormat(TRSPixelFormat::rs8g);
    return g;
}

// The lesser of the drawing's own alpha (255 where it has none) and the mask value.
std::unique_ptr<TRSBitmap> AppliedAlpha(TRSLayer& Layer, TRSBitmap& Drawing, TRSBitmap* OwnAlpha,
                                        TRSLayer& Mask, TRSBitmap& MaskDrawing) {
    TRSBitmap g = GreyMask(MaskDrawing);
    const int32_t w = Drawing.Width(), h = Drawing.Height();
    const std::vector<int32_t> cols =
        MaskCells(w, Layer.PosX(), Layer.Width(), g.Width(), Mask.PosX(), Mask.Width());
    const std::vector<int32_t> rows =
        MaskCells(h, Layer.PosY(), Layer.Height(), g.Height(), Mask.PosY(), Mask.Height());
    auto a = TRSBitmap::CreateAsAlphaChannel(w, h, TRSLocation::rsMemory);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t my = rows[static_cast<size_t>(y)];
        const auto* own = OwnAlpha ? static_cast<const uint8_t*>(OwnAlpha->GetScanLine(y)) : nullptr;
        const auto* m = my >= 0 ? static_cast<const uint8_t*>(g.GetScanLine(my)) : nullptr;
        auto* out = static_cast<uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const int32_t mx = cols[static_cast<size_t>(x)];
            const uint8_t v = m && mx >= 0 ? m[mx] : 0;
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
    if (!m || m->Width() <= 0 || m->Height() <= 0)
        return nullptr;
    TRSBitmap* b = m->GetBitmap();
    if (!b || b->Width() <= 0 || b->Height() <= 0)
        return nullptr;
    return m;
}

TRSLayerMaskPass::TRSLayerMaskPass(TRSLayer& Layer, TRSLayer* Mask) : fLayer(Layer) {
    if (!Mask)
        return;
    fForceCaching = Layer.ForceLayerCaching();
    Layer.SetForceLayerCaching(true);
    TRSBitmap* drawing = Layer.GetBitmap();
    TRSBitmap* maskDrawing = Mask->GetBitmap();
    std::unique_ptr<TRSBitmap> applied;
    try {
        if (!drawing || drawing->IsEmpty() || !maskDrawing || maskDrawing->IsEmpty() ||
            drawing == maskDrawing) {
            Layer.SetForceLayerCaching(fForceCaching);
            return;
        }
        std::unique_ptr<TRSBitmap>& cache = Layer.RS_CachedLayerMask;
        if (cache && cache->Width() == drawing->Width() && cache->Height() == drawing->Height())
            applied = std::move(cache);
        else
            applied = AppliedAlpha(Layer, *drawing, drawing->AlphaChannelOpt(), *Mask, *maskDrawing);
    } catch (...) {
        Layer.SetForceLayerCaching(fForceCaching);
        throw;
    }
    // From here on the destructor puts everything back.
    fDrawing = drawing;
    fModified = drawing->Modified();
    fOnChanged = std::move(drawing->OnChanged);
    drawing->OnChanged = nullptr;
    fOwnAlpha = drawing->DetachAlphaChannel(false);
    drawing->ReplaceAlphaChannel(std::move(applied));
}

TRSLayerMaskPass::~TRSLayerMaskPass() {
    if (!fDrawing)
        return;
    fLayer.RS_CachedLayerMask = fDrawing->DetachAlphaChannel(false);
    fDrawing->ReplaceAlphaChannel(std::move(fOwnAlpha));
    fDrawing->SetModified(fModified);
    fDrawing->OnChanged = std::move(fOnChanged);
    fLayer.SetForceLayerCaching(fForceCaching);
}

} // namespace rs
