// Layered documents in the I/O component: the load and save cores without an image view.
#include <algorithm>
#include <cstring>

#include "classes.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rspsd.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Layer L's transparency (opaque where it has none) placed at its position in a mask of
// W x H, cut to the image.
std::unique_ptr<TRSMask> PSDPlacedAlpha(TRSPSDLayer& L, int32_t W, int32_t H) {
    auto m = std::make_unique<TRSMask>();
    m->AllocateBits(W, H, 8, true);
    TRSBitmap& b = *L.Bitmap;
    TRSBitmap* a = b.HasAlphaChannel() ? b.AlphaChannel() : nullptr;
    const int64_t x0 = std::max<int64_t>(0, L.PosX), x1 = std::min<int64_t>(W, int64_t{L.PosX} + b.Width());
    const int64_t y0 = std::max<int64_t>(0, L.PosY), y1 = std::min<int64_t>(H, int64_t{L.PosY} + b.Height());
    for (int64_t y = y0; y < y1; ++y) {
        auto* d = static_cast<uint8_t*>(m->GetScanLine(static_cast<int32_t>(y)));
        for (int64_t x = x0; x < x1; ++x)
            d[x] =
                a ? static_cast<const uint8_t*>(a->GetScanLine(static_cast<int32_t>(y - L.PosY)))[x - L.PosX]
                  : 255;
    }
    return m;
}

} // namespace

void LoadPSDMerged(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TRSMask>& Alpha) {
    TRSPSDLayers layers;
    ReadPSDStream(Stream, Bitmap, IOParams, &layers, IOParams.PSD_LoadLayers(), Progress, Preview);
    if (Preview || Aborted(Progress))
        return;
    if (Bitmap.IsEmpty()) {
        // Without a merged picture the layers are to be composed, which the image view does.
        SetAbort(Progress);
        return;
    }
    const auto count =
        std::count_if(layers.begin(), layers.end(), [](const TRSPSDLayer& l) { return !l.IsMask; });
    if (count == 1 && !IOParams.GetThumbnail()) {
        for (TRSPSDLayer& l : layers)
            if (!l.IsMask)
                Alpha = PSDPlacedAlpha(l, Bitmap.Width(), Bitmap.Height());
    }
}

void RegisterPSDCodec() {
    TRSIOCodec c;
    c.Read = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, bool Preview,
                TRSCodecReadArgs& Args) { LoadPSDMerged(S, B, P, Prog, Preview, Args.AlphaMask); };
    c.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs&) {
        TRSPSDLayers none;
        WritePSDStream(S, P, Prog, none, &B);
    };
    RegisterIOCodec(ft::PSD, c);
}

void UnregisterPSDCodec() {
    UnregisterIOCodec(ft::PSD);
}

} // namespace rs
