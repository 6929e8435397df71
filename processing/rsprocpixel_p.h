#pragma once
// Small numeric and rectangle helpers shared by the pixel kernels of the processing library.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rastrumprocops.h"
#include "rsmath.h"
#include "rsrowengine_walk.h"
#include "rsxbitmaps.h"

namespace rs::procpixel {

inline uint8_t ClampByte(int64_t v) {
    return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255));
}
// Clips the half-open rectangle (columns x1..x2-1, rows y1..y2-1) to the bitmap: x1 and y1
// raised to 0, x2 and y2 lowered to the width and height. False when nothing is left. The
// inclusive counterpart of bitmap/ is pixdetail::ClipInclusiveRect.
inline bool ClipHalfOpenRect(const TRSBitmap& B, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, B.Width());
    y2 = std::min(y2, B.Height());
    return x1 < x2 && y1 < y2;
}

// The colour formats of 8-bit samples (rs24RGB, rs32RGB), found by their layouts.
inline const TRSPixelFormatSet& RGB8Formats() {
    static const TRSPixelFormatSet s = PixelFormatsOf(TRSPixelKind::rspkColour, TRSSampleType::rsstByte);
    return s;
}

// The grey formats of 8-bit samples (rs8g), found by their layouts: masks and alpha planes.
inline const TRSPixelFormatSet& Grey8Formats() {
    static const TRSPixelFormatSet s = PixelFormatsOf(TRSPixelKind::rspkGrey, TRSSampleType::rsstByte);
    return s;
}

// The layout record of B's format: what kernels ask instead of testing format names.
inline const TRSPixelLayout& LayoutOf(const TRSBitmap& B) {
    return PixelLayout(B.PixelFormat());
}

// Whether B's format is among Formats (an empty set names none): the one question a kernel
// asks of a format before it works. Kernels of an operation take their set from its row.
inline bool InFormats(const TRSBitmap& B, const TRSPixelFormatSet& Formats) {
    return Formats.Contains(B.PixelFormat());
}

// Converts B into one of Formats unless it is in one already; true when it then is (the
// bitmap's CheckFormat answers true also for a conversion its storage could not make).
inline bool ConvertInto(TRSBitmap& B, const TRSPixelFormatSet& Formats) {
    return B.CheckFormat(Formats, true) && InFormats(B, Formats);
}

// The formats the operation's row takes as they are.
inline const TRSPixelFormatSet& OpFormats(TRSProcOperation Operation) {
    return ProcOp(Operation).Formats;
}

// 8-bit RGB pixels (24 or 32 bits).
inline bool IsRGB8(const TRSBitmap& B) {
    return !B.IsEmpty() && RGB8Formats().Contains(B.PixelFormat());
}

} // namespace rs::procpixel
