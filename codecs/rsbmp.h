#pragma once
// The BMP codec: Windows and OS/2 bitmap files (file type 5, extensions BMP, DIB, RLE) and
// bare DIBs without a file header (resources, icon entries, scanner images).
//
// Reading takes every header size (the 12-byte core header, 16..64-byte OS/2 2.x headers,
// 40, 52, 56, 108, 124 and larger), 1, 2, 4, 8, 16, 24 and 32 bits per pixel, RLE4 and
// RLE8 (also top-down), bit fields (any mask widths, alpha masks) and top-down rows. The
// pixels are decoded by the shared DIB decoder of the bitmap library (rsdibhelpers.h).
// Files whose compression is not decoded here (JPEG or PNG inside, OS/2 Huffman and RLE24,
// unknown codes), impossible headers and truncated pixel data fail with the abort flag;
// nothing is allocated before the header has been checked against the bytes the stream
// holds (CheckImageHeader). A pixel offset inside the colour table ends a short table
// (the rows start there) unless the bytes after the whole table are exactly the stored
// rows; then, and for an offset inside the headers, the rows start after the table.
//
// Writing gives 1, 4, 8, 24 or 32 bits per pixel, uncompressed or RLE4/RLE8, after a 12-,
// 40- or 64-byte header. The caller's bitmap is never changed.
#include <cstdint>
#include <memory>
#include <vector>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;
class TRSMask;
class TIOParams;

// Reads one image from the stream's position into Bitmap and fills IOParams (size,
// resolution, bits per sample, samples per pixel, ColorMap, ImageCount, BMP_Version,
// BMP_Compression). BlockSize: the bytes that belong to the image from the position (0 or
// less: up to the end of the stream or as the file header says). Preview fills only the
// parameters. NoFileHeader (or IOParams.IsResource) means the stream starts with the info
// header. AlphaMask receives the alpha of images that carry one (32-bit pixels, alpha
// masks) unless IgnoreAlpha: reused when given, reset to nullptr when the image has no
// alpha or its alpha is all 0 or all 255. IOParams.NativePixelFormat keeps indexed images
// as rs8p and 16-bit grey as rs16g; otherwise rs1g for black-and-white images and rs24RGB
// for the rest. Failure sets *Progress.Aborting; an abort asked by the progress event
// stops the rows and keeps those already read.
void ReadBMPStream(TStream& Stream, TRSBitmap& Bitmap, int64_t BlockSize, TIOParams& IOParams,
                   TProgressRec& Progress, bool Preview, bool NoFileHeader,
                   std::unique_ptr<TRSMask>& AlphaMask, bool IgnoreAlpha);

// Writes Bitmap as a BMP file at the stream's position with the options of IOParams
// (BitsPerSample and SamplesPerPixel choose the bit count, BMP_Version the header,
// BMP_Compression RLE for 4 and 8 bits, DpiX and DpiY). SaveAlpha writes 32-bit pixels
// with the alpha channel; without it an alpha channel is merged over white. A short write
// sets *Progress.Aborting.
void WriteBMPStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, bool SaveAlpha,
                    TProgressRec& Progress);

// One row of indices (one byte each, Width of them) as RLE8 or RLE4 pairs appended to Out,
// ending with the end-of-line pair. Returns the number of bytes appended.
int32_t EncodeBMPRLE8Row(const uint8_t* Indices, int32_t Width, std::vector<uint8_t>& Out);
int32_t EncodeBMPRLE4Row(const uint8_t* Indices, int32_t Width, std::vector<uint8_t>& Out);

// Registers the codec with the I/O component (file type 5); the bitmap unit's start calls
// it.
void RegisterBMPCodec();
void UnregisterBMPCodec();

} // namespace rs
