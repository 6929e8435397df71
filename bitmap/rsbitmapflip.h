#pragma once
// Mirroring a pixel container in place, and the row kernels behind it.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// Mirrors Bitmap in place, for every pixel format:
// - fdHorizontal reverses every row (pixel X goes to Width - 1 - X); rs1g rows are mirrored
//   bit-exactly, the unused bits of a partial last byte end up clear;
// - fdVertical reverses the order of the rows (image row Y goes to Height - 1 - Y), the
//   whole row (padding included) moving with it;
// - fdNone does nothing.
// The alpha channel, when present, is flipped the same way. The palette and the origin are
// kept. Works on every storage (memory block, fragments, temporary file). An empty or
// virtual bitmap is left alone. Fires the bitmap's Changed once when something was flipped.
void FlipBitmap(TRSBitmap& Bitmap, TFlipDir Dir);
// The same; a nil bitmap does nothing.
void FlipBitmap(TRSBitmap* Bitmap, TFlipDir Dir);

// Reverses the storage order of Bitmap's rows (row Y goes to Height - 1 - Y, padding
// included). The rows are read and written whatever Access says; Access is put back on
// every path. Only this image: its alpha channel is not touched and Changed is not fired.
// An empty or virtual bitmap is left alone.
void ReverseRowOrder(TRSBitmap& Bitmap);

// Row kernels. Row holds Width pixels of the given size; only those bytes are touched.
// Reverses the order of Width pixels of BytesPerPixel bytes each (1, 2, 3, 4, 6 or any
// other size).
void FlipRowPixels(uint8_t* Row, int32_t Width, int32_t BytesPerPixel);
// Reverses the order of Width 1-bit pixels (first pixel in the most significant bit).
// The unused low bits of a partial last byte are cleared.
void FlipRowBits(uint8_t* Row, int32_t Width);

} // namespace rs
