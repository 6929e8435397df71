#pragma once
// Placing an image view over the benchmarks' 24-megapixel picture.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench_common.h"
#include "rastrumview.h"

namespace rs::bench {

// V at Zoom (0 = fit) with the picture's point (Cx, Cy) at the middle of a ClientW x ClientH
// client as far as the picture reaches; then Update.
inline void PlaceView(TRastrumView& V, int32_t Zoom, int32_t Cx, int32_t Cy, int32_t ClientW,
                      int32_t ClientH) {
    if (Zoom == 0)
        V.Fit(false);
    else
        V.SetZoom(Zoom);
    const int32_t zoom = static_cast<int32_t>(V.ZoomX());
    const int32_t zw = static_cast<int32_t>(static_cast<int64_t>(kW) * zoom / 100);
    const int32_t zh = static_cast<int32_t>(static_cast<int64_t>(kH) * zoom / 100);
    const int32_t x = static_cast<int32_t>(static_cast<int64_t>(Cx) * zoom / 100) - ClientW / 2;
    const int32_t y = static_cast<int32_t>(static_cast<int64_t>(Cy) * zoom / 100) - ClientH / 2;
    V.SetViewXY(std::clamp(x, 0, std::max(0, zw - ClientW)), std::clamp(y, 0, std::max(0, zh - ClientH)));
    V.Update();
}

// A view of ClientW x ClientH (no border, no bars, painted although never shown) showing the
// benchmarks' photo, kept in memory; T: the view class (an image view or one derived from it).
template <class T = TRastrumView> std::unique_ptr<T> PhotoView(int32_t ClientW, int32_t ClientH) {
    std::unique_ptr<T> v = TRastrumView::Create<T>();
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBounds(0, 0, ClientW, ClientH);
    KeepInMemory(*v->RSBitmap());
    v->RSBitmap()->Assign(&Source());
    return v;
}

// A W x H picture with an alpha channel for layers: a colour of its own (Seed) and alpha
// bands of every level.
inline std::unique_ptr<TRSBitmap> RgbaLayerPicture(int32_t W, int32_t H, int32_t Seed) {
    auto b = std::make_unique<TRSBitmap>();
    KeepInMemory(*b);
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(b->GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * Seed);
            row[3 * x + 1] = static_cast<uint8_t>(y + 40 * Seed);
            row[3 * x + 2] = static_cast<uint8_t>((x ^ y) + Seed);
        }
    }
    TRSBitmap* a = b->AlphaChannel();
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < W; ++x)
            row[x] = static_cast<uint8_t>((x + 2 * y) / 3);
    }
    a->SetFull(false);
    return b;
}

} // namespace rs::bench
