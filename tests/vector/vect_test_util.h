#pragma once
// What several vector tests make: a view with a white image at the client's top left, and a
// picture of a fixed pattern.
#include <cstdint>
#include <memory>

#include "offscreen_view.h"
#include "rsvect.h"
#include "rsxbitmaps.h"

namespace rs::test {

inline std::unique_ptr<TRastrumVect> WhiteVectView(int32_t W = 300, int32_t H = 200) {
    auto v = TopLeftView<TRastrumVect>(W, H);
    v->RSBitmap()->Allocate(W, H, TRSPixelFormat::rs24RGB);
    v->RSBitmap()->Fill(255.0);
    return v;
}

// Byte x of row y is x * XStep + y * YStep (modulo 256).
inline TRSBitmap PatternPicture(int32_t w, int32_t h, int32_t XStep = 7, int32_t YStep = 13) {
    TRSBitmap B;
    B.Allocate(w, h, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < h; ++y) {
        auto* p = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < w * 3; ++x)
            p[x] = static_cast<uint8_t>(x * XStep + y * YStep);
    }
    return B;
}

} // namespace rs::test
