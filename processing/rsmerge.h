#pragma once
// Blending a second bitmap into an image: by a percentage (the second bitmap stretched over
// the rectangle) or pixel by pixel through a grey mask.
#include <cstdint>
#include <functional>

#include "rsrowengine.h"

#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// Progress (TRSRowProgress) counts the rows done; false stops the work.

// Each channel of the rs24RGB Bitmap inside the half-open rectangle becomes
// Round(image x pcf / 100 + source x (100 - pcf) / 100) (halves to even), limited to 0..255,
// with Src (any format, not changed) stretched nearest-neighbour over the rectangle.
// false when nothing was done (a wrong format, an empty rectangle) or Progress stopped it.
bool MergeBitmapPercent(TRSBitmap& Bitmap, TRSBitmap& Src, int32_t pcf, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, const TRSRowProgress& Progress = nullptr);

// Each channel of the rs24RGB Bitmap inside the rectangle becomes
// Trunc(image x (1 - a) + a x source) with a = mask / 255. Src (rs24RGB) and Mask (rs8g) are
// read at the pixel's position shifted by (SrcX, SrcY), so that a box cut out of a larger
// image can be merged with full-size sources; positions outside them are left alone.
// false when the formats are wrong or Progress stopped the work.
bool MergeBitmapMask(TRSBitmap& Bitmap, TRSBitmap& Src, TRSBitmap& Mask, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, int32_t SrcX = 0, int32_t SrcY = 0,
                     const TRSRowProgress& Progress = nullptr);

} // namespace rs
