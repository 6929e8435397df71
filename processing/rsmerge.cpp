// Percentage and mask merges of two bitmaps.
#include "rsmerge.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "rsmath.h"
#include "rsprocpixel_p.h"
#include "rsresample.h"
#include "rsxbitmaps.h"

namespace rs {

using namespace procpixel;

bool MergeBitmapPercent(TRSBitmap& Bitmap, TRSBitmap& Src, int32_t pcf, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const TRSRowProgress& Progress) {
    const TRSPixelFormatSet& formats = OpFormats(TRSProcOperation::Merge);
    TRSPixelWalk walk(Bitmap, formats, x1, y1, x2, y2);
    if (Src.IsEmpty() || !walk.Takes())
        return false;
    // The source in the image's format, stretched to the rectangle.
    TRSBitmap conv;
    TRSBitmap* s = &Src;
    if (!InFormats(Src, formats)) {
        conv.Assign(&Src);
        if (!ConvertInto(conv, formats))
            return false;
        s = &conv;
    }
    TRSBitmap stretched;
    if (!stretched.Allocate(walk.X2() - walk.X1(), walk.Y2() - walk.Y1(), Bitmap.PixelFormat()))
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
    const int32_t top = walk.Y1();
    if (Progress)
        walk.Progress(Progress);
    return walk.Reads(&stretched).Rows([&](const TRSPixelRun& R) {
        const uint8_t* t = table.data();
        uint8_t* d = R.Data;
        const auto* sr = static_cast<const uint8_t*>(stretched.GetScanLine(R.Row - top));
        const int32_t n = R.Count * R.Step;
        for (int32_t i = 0; i < n; ++i)
            d[i] = t[d[i] * 256 + sr[i]];
    });
}

namespace {

// One row of the mask merge over pixels of Step bytes, every byte a sample (the step is a
// constant here: the per-pixel loops are this merge's whole cost).
template <int32_t Step>
void MergeMaskRow(uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t x1, int32_t x2, int32_t SrcX) {
    for (int32_t x = x1; x < x2; ++x) {
        const int32_t mv = m[x + SrcX];
        if (mv == 0)
            continue;
        uint8_t* p = d + static_cast<size_t>(x) * Step;
        const uint8_t* q = s + static_cast<size_t>(x + SrcX) * Step;
        if (mv == 255) {
            for (int c = 0; c < Step; ++c)
                p[c] = q[c];
            continue;
        }
        const double a = mv / 255.0;
        // The tiny bias keeps equal inputs equal (100 x (1 - a) + a x 100 may land just
        // below 100 in binary arithmetic).
        for (int c = 0; c < Step; ++c)
            p[c] = ClampByte(static_cast<int32_t>(p[c] * (1.0 - a) + a * q[c] + 1e-9));
    }
}

} // namespace

bool MergeBitmapMask(TRSBitmap& Bitmap, TRSBitmap& Src, TRSBitmap& Mask, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, int32_t SrcX, int32_t SrcY, const TRSRowProgress& Progress) {
    const TRSPixelFormatSet& formats = OpFormats(TRSProcOperation::MergeWithMask);
    if (!InFormats(Bitmap, formats) || !InFormats(Src, formats) || !InFormats(Mask, Grey8Formats()))
        return false;
    const TRSPixelLayout& L = LayoutOf(Bitmap);
    const auto row = L.BytesPerPixel == 4 ? &MergeMaskRow<4> : &MergeMaskRow<3>;
    if (L.BytesPerPixel != L.BytesPerSample * L.Channels || (L.BytesPerPixel != 3 && L.BytesPerPixel != 4))
        return false; // byte samples, 3 or 4 to a pixel, are all this merge knows
    // Rows and columns where the image, the source and the mask all exist.
    const int32_t sw = std::min(Src.Width(), Mask.Width()), sh = std::min(Src.Height(), Mask.Height());
    x1 = std::max({x1, 0, -SrcX});
    y1 = std::max({y1, 0, -SrcY});
    x2 = std::min({x2, Bitmap.Width(), sw - SrcX});
    y2 = std::min({y2, Bitmap.Height(), sh - SrcY});
    for (int32_t y = y1; y < y2; ++y) {
        row(static_cast<uint8_t*>(Bitmap.GetScanLine(y)),
            static_cast<const uint8_t*>(Src.GetScanLine(y + SrcY)),
            static_cast<const uint8_t*>(Mask.GetScanLine(y + SrcY)), x1, x2, SrcX);
        if (Progress && !Progress(y - y1 + 1))
            return false;
    }
    return true;
}

} // namespace rs
