#pragma once
// Wireless bitmaps (WBMP type 0, file type 16): a bilevel image after a header of
// variable-length integers, rows of packed bits with the leftmost pixel in bit 7 and a set
// bit white, as in an rs1g bitmap.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;

// One variable-length integer from the stream's position: each byte gives its low 7 bits,
// the most significant group first, and bit 7 set means another byte follows. At most four
// bytes are taken; -1 when the stream ends inside the integer or a fourth byte still asks
// for another.
int32_t ReadWBMPInt(TStream& Stream);

// Reads one image into an rs1g bitmap and fills Width, Height, OriginalWidth,
// OriginalHeight, BitsPerSample 1, SamplesPerPixel 1, the default resolution and
// ImageCount 1; with Preview only the parameters. A type or fixed header other than 0, an
// integer that does not read, a width or height of 0 or a size beyond the pixel budget
// set *Progress.Aborting and leave the bitmap as it was; rows cut short are read as far
// as they go (the rest black) and also set the flag.
void ReadWBMPStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Preview);

// Writes Bitmap; a bitmap that is not rs1g is written from a converted copy, so the caller's
// bitmap is never changed. An image wider or taller than 255 pixels is written at a size
// whose longer side is 255 and whose other side is Trunc(other x 255 / longer), at least 1:
// its top-left part of that size. A write the stream does not take sets
// *Progress.Aborting and ends the writing.
void WriteWBMPStream(TStream& Stream, TRSBitmap& Bitmap, TProgressRec& Progress);

// Registers the reader and writer with the I/O component (file type 16).
void RegisterWBMPCodec();
void UnregisterWBMPCodec();

} // namespace rs
