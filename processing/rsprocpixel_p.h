#pragma once
// Small numeric and rectangle helpers shared by the pixel kernels of the processing library.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rsxbitmaps.h"

namespace rs::procpixel {

inline uint8_t ClampByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}
// Round to nearest, halves to even (the default rounding mode).
inline int64_t RoundEven(double v) {
    return static_cast<int64_t>(std::nearbyint(v));
}
inline int64_t TruncD(double v) {
    return static_cast<int64_t>(std::trunc(v));
}

// The rectangle clipped to the bitmap; false when nothing is left.
inline bool ClipRect(const TRSBitmap& B, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, B.Width());
    y2 = std::min(y2, B.Height());
    return x1 < x2 && y1 < y2;
}

// 8-bit RGB pixels (24 or 32 bits).
inline bool IsRGB8(const TRSBitmap& B) {
    return !B.IsEmpty() &&
           (B.PixelFormat() == TRSPixelFormat::rs24RGB || B.PixelFormat() == TRSPixelFormat::rs32RGB);
}

} // namespace rs::procpixel
