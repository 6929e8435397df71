// Layered documents in the I/O component: the load and save cores without an image view.
#include <algorithm>
#include <cstring>

#include "classes.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsmath.h"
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

// Without an image view to merge them, the visible layers are laid over each other by their
// opacity and transparency ("over"), on a transparent picture of W x H.
bool PSDComposeLayers(TRSPSDLayers& Layers, int32_t W, int32_t H, TRSBitmap& Out) {
    if (!Out.Allocate(W, H, TRSPixelFormat::rs24RGB))
        return false;
    TRSBitmap* outA = Out.AlphaChannel();
    outA->Fill(0.0);
    for (TRSPSDLayer& l : Layers) {
        if (l.IsMask || !l.Visible || !l.Bitmap || l.Bitmap->IsEmpty())
            continue;
        TRSBitmap& b = *l.Bitmap;
        if (b.PixelFormat() != TRSPixelFormat::rs24RGB)
            b.SetPixelFormat(TRSPixelFormat::rs24RGB);
        TRSBitmap* a = b.HasAlphaChannel() ? b.AlphaChannel() : nullptr;
        const int64_t x0 = std::max<int64_t>(0, l.PosX),
                      x1 = std::min<int64_t>(W, int64_t{l.PosX} + b.Width());
        const int64_t y0 = std::max<int64_t>(0, l.PosY),
                      y1 = std::min<int64_t>(H, int64_t{l.PosY} + b.Height());
        for (int64_t y = y0; y < y1; ++y) {
            const auto* s = static_cast<const uint8_t*>(b.GetScanLine(static_cast<int32_t>(y - l.PosY)));
            const auto* sa =
                a ? static_cast<const uint8_t*>(a->GetScanLine(static_cast<int32_t>(y - l.PosY))) : nullptr;
            auto* d = static_cast<uint8_t*>(Out.GetScanLine(static_cast<int32_t>(y)));
            auto* da = static_cast<uint8_t*>(outA->GetScanLine(static_cast<int32_t>(y)));
            for (int64_t x = x0; x < x1; ++x) {
                const int64_t sx = x - l.PosX;
                const double fa = (sa ? sa[sx] : 255) / 255.0 * std::clamp(l.Opacity, 0.0, 1.0);
                const double ba = da[x] / 255.0;
                const double oa = fa + ba * (1 - fa);
                for (int c = 0; c < 3; ++c) {
                    const double v = oa > 0 ? (s[3 * sx + c] * fa + d[3 * x + c] * ba * (1 - fa)) / oa : 0;
                    d[3 * x + c] = RoundToByte(v);
                }
                da[x] = RoundToByte(oa * 255);
            }
        }
    }
    outA->SetFull(false);
    return true;
}

// A view's layers and their composite, as a save writes them.
struct TPSDViewCopy {
    TRSPSDLayers Layers;
    TRSBitmap Merged;
};

TRSPSDViewRoute& ViewRoute() {
    static TRSPSDViewRoute r;
    return r;
}

// The image view attached to the component whose parameters these are, when the route
// knows it as one that takes layers.
TObject* LayerView(TIOParams& IOParams) {
    const TRSPSDViewRoute& r = ViewRoute();
    IRSIOParamsOwner* io = IOParams.RastrumIO();
    TObject* v = io ? io->IOParamsView() : nullptr;
    return v && r.TakesLayers && r.TakesLayers(v) ? v : nullptr;
}

} // namespace

void SetPSDViewRoute(TRSPSDViewRoute Route) {
    ViewRoute() = std::move(Route);
}

void LoadPSDMerged(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, std::unique_ptr<TRSMask>& Alpha) {
    TRSPSDLayers layers;
    ReadPSDStream(Stream, Bitmap, IOParams, &layers, IOParams.PSD_LoadLayers(), Progress, Preview);
    if (Preview || Aborted(Progress))
        return;
    // Layers asked for and a view to take them: they arrive as the view's layers. Nothing of
    // Bitmap is touched afterwards (replacing the layers may have freed the one read into).
    if (IOParams.PSD_LoadLayers() && !layers.empty())
        if (TObject* view = LayerView(IOParams)) {
            ViewRoute().AddLayers(view, layers, IOParams.Width(), IOParams.Height(),
                                  IOParams.PSD_ReplaceLayers());
            return;
        }
    if (Bitmap.IsEmpty()) {
        // No merged picture: the layers make it.
        if (layers.empty() || IOParams.GetThumbnail() ||
            !PSDComposeLayers(layers, IOParams.Width(), IOParams.Height(), Bitmap))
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
    // With an image view attached its layers are written, over their composite: copied on
    // the thread that asks for the save (the view's), so that a save on a worker writes what
    // the view held at the call and never reads the view beside the main thread.
    c.Snapshot = [](TIOParams& P) -> std::shared_ptr<void> {
        TObject* view = LayerView(P);
        if (!view || !ViewRoute().CollectLayers)
            return nullptr;
        auto s = std::make_shared<TPSDViewCopy>();
        if (!ViewRoute().CollectLayers(view, s->Layers, s->Merged))
            return nullptr;
        return s;
    };
    c.Write = [](TStream& S, TRSBitmap& B, TIOParams& P, TProgressRec& Prog, TRSCodecWriteArgs& Args) {
        if (auto* copy = static_cast<TPSDViewCopy*>(Args.Snapshot.get())) {
            WritePSDStream(S, P, Prog, copy->Layers, &copy->Merged);
            return;
        }
        TRSPSDLayers none;
        WritePSDStream(S, P, Prog, none, &B);
    };
    RegisterIOCodec(ft::PSD, c);
}

void UnregisterPSDCodec() {
    UnregisterIOCodec(ft::PSD);
}

} // namespace rs
