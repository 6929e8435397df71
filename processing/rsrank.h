#pragma once
// Rank and local-mean kernels of the processing component: the morphological rank filters
// (maximum, minimum, opening, closing) and the local-mean sharpening.
#include <cstdint>

#include "rsconvolve.h"

namespace rs {

class TRSBitmap;

// Rank filter of the rectangle x1..x2 - 1, y1..y2 - 1 of an rs24RGB or rs1g bitmap (other
// formats are left alone). Code 0 maximum, 1 minimum, 2 opening (minimum then maximum),
// 3 closing (maximum then minimum); other codes do nothing. Each pixel takes the whole
// pixel at the brightest (darkest) grey position of the square window of radius
// WindowSize, positions clamped to the rectangle; ties go to the first position met row by
// row, and a window with nothing above 0 (below 255) keeps the centre. Grey is the
// settings' weighted grey; rs1g reads a set bit as 255. Progress counts rows of all passes.
bool MorphologyFilter(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t WindowSize,
                      int32_t Code, const TRSKernelProgress& Progress = {});

// Local-mean sharpening of the rectangle x1..x2 - 1, y1..y2 - 1 of an rs24RGB or rs32RGB
// bitmap: each channel c becomes ClampByte(Trunc(c + (c - mean) x Intensity / 10)), the
// mean taken over the window of half size Neighbourhood div 2 clipped to the bitmap,
// leaving out the pixel's own row and own column (0 when nothing is left). A fourth byte
// is kept as it was.
bool SharpenBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Neighbourhood,
                   double Intensity, const TRSKernelProgress& Progress = {});

} // namespace rs
