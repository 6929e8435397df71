#pragma once
// What the reader and the writer of layered documents share.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// The header fields the reader keeps.
struct TPSDHeaderInfo {
    bool Psb = false; // version 2: 8-byte lengths, 4-byte row counts
    int32_t Channels = 0;
    int32_t Rows = 0;
    int32_t Columns = 0;
    int32_t Depth = 0;
    int32_t Mode = 0;
};

// The pixel format a document of Depth and colour Mode is read into; rsNull when none.
TRSPixelFormat PSDPixelFormat(int32_t Depth, int32_t Mode);
// The colour channels of a colour mode (1 for bitmap, grey, indexed and the others).
int32_t PSDColourChannels(int32_t Mode);
// Bits per pixel of a pixel format (0 for rsNull).
int32_t PSDFormatBits(TRSPixelFormat Format);
// The most bytes of pixels a document of DocumentBytes may make the reader allocate.
int64_t PSDMemoryBound(int64_t DocumentBytes);
// BitsPerSample, SamplesPerPixel (and ColorMap) of the pixels delivered.
void PSDDescribeDelivered(TRSBitmap& B, TIOParams& P);

} // namespace rs
