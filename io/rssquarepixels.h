#pragma once
// Square pixels: an image whose horizontal and vertical resolutions differ is resampled so
// that one pixel covers the same distance both ways. The I/O component's DPI adjustment and
// the multi-image loaders call it after a load.
#include "rsxbitmaps.h"

namespace rs {

class TIOParams;

// Nothing happens when DpiX equals DpiY, when either is 0 or less, or when the bitmap's or
// the parameters' width or height is 0 or less. The parameters (not the bitmap) give the
// sizes: a landscape image (Height < Width) gets the height Trunc(Height x DpiX / DpiY)
// and DpiY := DpiX; otherwise the width becomes Trunc(Width x DpiY / DpiX) and DpiX :=
// DpiY; the parameters' Width or Height takes the new value. A new side is at least 1.
// Filtered: the image goes through rs24RGB and the settings' DefaultResampleFilter;
// otherwise a nearest-neighbour stretch in the image's own format. An alpha channel is
// always stretched nearest-neighbour. The bitmap keeps its origin, storage choice and
// colour profile. When the new size cannot be allocated (or exceeds 2^31 - 1 pixels a
// side) neither the bitmap nor the parameters change.
void ResampleToSquarePixels(TRSBitmap& Bitmap, TIOParams& IOParams, bool Filtered);

} // namespace rs
