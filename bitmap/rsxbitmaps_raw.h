#pragma once
// The raw bitmap stream: the library's own lossless record of one TRSBitmap ("TRSBITMAPRAW").
//
// Layout, all integers little-endian, no padding:
//   "TRSBITMAPRAW" (12 ASCII bytes), version Int32 (0), palette count P Int32,
//   P palette entries (b, g, r), width Int32, height Int32, pixel format Byte (ordinal),
//   Full Byte, PaletteUsed Int32, BlackValue Double, WhiteValue Double,
//   four channel offsets Int32, EnableChannelOffset Byte, Contrast Int32,
//   BitAlignment Int32, height rows of RowLen bytes (top row first, padding included),
//   hasAlpha Byte, and with hasAlpha = 1: height alpha rows of CalcRowLength (width, 8, 32)
//   bytes (top first) and the alpha channel's Full Byte.
// Not recorded: origin, location, allocator, colour profiles, display colour map, file name.
//
// Loading a bitmap from a module resource is not part of this unit: the library's resources
// are data compiled into it and are opened as memory streams by the unit that reads images.
#include <cstdint>

#include "classes.h"
#include "rsxbitmaps.h"

namespace rs {

// The 12 bytes that start every record.
inline constexpr char RSBitmapRawMagic[12] = {'T', 'R', 'S', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};

// Bytes SaveRAWToBufferOrStream writes for Bitmap: 76 + 3 x palette length + RowLen x Height,
// plus Height x CalcRowLength (Width, 8, 32) + 1 when the bitmap has an alpha channel.
// Computed in 64 bits.
int64_t CalcRAWSize(TRSBitmap& Bitmap);

// Writes the record of Bitmap. With Buffer not nullptr the bytes go to the buffer's start and
// Stream is ignored; BufferSize must be at least CalcRAWSize (Bitmap), else nothing is written
// and the result is false. Otherwise, with Stream, they go to the stream from its position
// (a failed write raises the stream's write error). With StreamHasSize the stream is grown
// to hold the rows before they are written (errors of this step are ignored). Returns true
// when the record was written; with neither target, false.
// An alpha channel whose size or format differs from the image is written in the image's
// geometry: its pixels inside the image as they are, the rest opaque (255).
bool SaveRAWToBufferOrStream(TRSBitmap& Bitmap, void* Buffer, int64_t BufferSize, TStream* Stream,
                             bool StreamHasSize);

// Reads a record from the buffer's start (BufferSize bytes available) or, with Buffer
// nullptr, from Stream's position, into Bitmap. Returns false, leaving the bitmap as it
// was, when the magic differs, the version is negative (then only Modified is cleared), or
// the record is impossible or short: format ordinal outside 0..10, negative width or height,
// rsNull with pixels, palette count outside 0..256, alignment not a positive multiple of 8,
// a Boolean byte other than 0 or 1, more pixels than the pixel budget (ImagePixelBudget),
// or fewer bytes left than the record declares (checked before anything is allocated). A
// stream whose size cannot be known (a pipe) is read into memory that grows with the data,
// and the bitmap is allocated only once the whole record is there: a short stream returns
// false with the bitmap as it was. An allocation failure returns false and leaves the
// bitmap empty. On success the bitmap takes the record's size, format, alignment,
// palette (the first P entries of an rs8p image; the others stay black), display values and
// alpha channel (a record without alpha frees the bitmap's alpha channel); its origin,
// location and allocator are kept; Modified ends false.
bool LoadRAWFromBufferOrStream(TRSBitmap& Bitmap, const void* Buffer, int64_t BufferSize, TStream* Stream);

} // namespace rs
