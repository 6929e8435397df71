// Percentage and mask merges of two bitmaps.
#include "rsmerge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rsmath.h"
#include "rsresample.h"
#include "rsxbitmaps.h"

namespace rs {

bool MergeBitmapPercent(TRSBitmap& Bitmap, TRSBitmap& Src, int32_t pcf, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const TRSMergeRowDone& RowDone) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB || Src.IsEmpty())
        return false;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap.Width());
    y2 = std::min(y2, Bitmap.Height());
    if (x2 <= x1 || y2 <= y1)
        return false;
    // The source as rs24RGB, stretched to the rectangle.
    TRSBitmap conv;
    TRSBitmap* s = &Src;
    if (Src.PixelFormat() != TRSPixelFormat::rs24RGB) {
        conv.Assign(&Src);
        if (!conv.CheckFormat(TRSPixelFormatSet{TRSPixelFormat::rs24RGB}, true))
            return false;
        s = &conv;
    }
    TRSBitmap stretched;
    if (!stretched.Allocate(x2 - x1, y2 - y1, TRSPixelFormat::rs24RGB))
        return false;
    StretchNearest(s, &stretched);
    // One table of every (image, source) pair: 64 KB, the same rounding as the formula.
    std::vector<uint8_t> table(256 * 256);
    for (int32_t i = 0; i < 256; ++i)
        for (int32_t j = 0; j < 256; ++j) {
            const double v =
                static_cast<double>(i) * pcf / 100.0 + static_cast<double>(j) * (100 - pcf) / 100.0;
            table[i * 256 + j] = RoundToByte(v);
        }
    const int32_t n = (x2 - x1) * 3;
    for (int32_t y = y1; y < y2; ++y) {
        uint8_t* d = static_cast<uint8_t*>(Bitmap.GetScanLine(y)) + static_cast<size_t>(x1) * 3;
        const auto* sr = static_cast<const uint8_t*>(stretched.GetScanLine(y - y1));
        for (int32_t i = 0; i < n; ++i)
            d[i] = table[d[i] * 256 + sr[i]];
        if (RowDone && !RowDone(y))
            return false;
    }
    return true;
}

bool MergeBitmapMask(TRSBitmap& Bitmap, TRSBitmap& Src, TRSBitmap& Mask, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, int32_t SrcX, int32_t SrcY, const TRSMergeRowDone& RowDone) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB || Src.PixelFormat() != TRSPixelFormat::rs24RGB ||
        Mask.PixelFormat() != TRSPixelFormat::rs8g)
        return false;
    // Rows and columns where the image, the source and the mask all exist.
    const int32_t sw = std::min(Src.Width(), Mask.Width()), sh = std::min(Src.Height(), Mask.Height());
    x1 = std::max({x1, 0, -SrcX});
    y1 = std::max({y1, 0, -SrcY});
    x2 = std::min({x2, Bitmap.Width(), sw - SrcX});
    y2 = std::min({y2, Bitmap.Height(), sh - SrcY});
    for (int32_t y = y1; y < y2; ++y) {
        uint8_t* d = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
        const auto* s = static_cast<const uint8_t*>(Src.GetScanLine(y + SrcY));
        const auto* m = static_cast<const uint8_t*>(Mask.GetScanLine(y + SrcY));
        for (int32_t x = x1; x < x2; ++x) {
            const int32_t mv = m[x + SrcX];
            if (mv == 0)
                continue;
            uint8_t* p = d + static_cast<size_t>(x) * 3;
            const uint8_t* q = s + static_cast<size_t>(x + SrcX) * 3;
            if (mv == 255) {
                p[0] = q[0];
                p[1] = q[1];
                p[2] = q[2];
                continue;
            }
            const double a = mv / 255.0;
            // The tiny bias keeps equal inputs equal (100 x (1 - a) + a x 100 may land just
            // below 100 in binary arithmetic).
            for (int c = 0; c < 3; ++c)
                p[c] = ClampByte(static_cast<int32_t>(p[c] * (1.0 - a) + a * q[c] + 1e-9));
        }
        if (RowDone && !RowDone(y))
            return false;
    }
    return true;
}

} // namespace rs
