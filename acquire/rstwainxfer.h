#pragma once
// Buffered transfers of the scanner engine: one strip of rows a source handed over written into
// the bitmap at its offsets, the part of the image received so far, and the crop of the bitmap
// to that part once the page is done.
//
// A strip is trusted for nothing: rows are taken only as far as the bytes written (and the
// memory block) hold them, columns only as far as a row holds them, and offsets past the
// bitmap or beyond the integers (a source's -1) write nothing.
#include <climits>
#include <cstdint>
#include <string>

namespace rs {

class TRSBitmap;
class TIOParams;

struct TW_MEMORY {
    uint32_t Flags = 0;
    uint32_t Length = 0;
    const void* TheMem = nullptr;
};

struct TW_IMAGEMEMXFER {
    uint16_t Compression = 0;
    uint32_t BytesPerRow = 0;
    uint32_t Columns = 0;
    uint32_t Rows = 0;
    uint32_t XOffset = 0;
    uint32_t YOffset = 0;
    uint32_t BytesWritten = 0;
    TW_MEMORY Memory;
};

// The edges of what strips wrote, inclusive; empty until the first.
struct TRSTwainReceivedRect {
    int32_t Left = INT_MAX, Top = INT_MAX, Right = 0, Bottom = 0;
};

// Writes one strip of BitsPerPixel (1, 8, 16, 24 or 48) into Bitmap: natively into an rs1g,
// rs8g, rs16g, rs24RGB or rs48RGB bitmap, else grey and 16-bit samples as their high bytes into
// rs24RGB; 24 and 48 bits arrive red first. Grows Received by what was written. False when
// nothing could be written (a depth not in the list, a bitmap of another format, offsets
// outside the bitmap, no whole row in the bytes written).
bool TwainCopyBuffer(TRSBitmap& Bitmap, int32_t BitsPerPixel, bool NativePixelFormat,
                     const TW_IMAGEMEMXFER& MemXfer, TRSTwainReceivedRect& Received);

// Crops the bitmap to the received part (white fills nothing: the part lies inside it). False
// when nothing was received.
bool TwainFixBitmapSize(TRSBitmap& Bitmap, const TRSTwainReceivedRect& Received);

// A new file for a file transfer, private to this process: a unique name ending ".bmp" in the
// temporary folder, created empty with owner-only access. Empty when none could be made.
std::string TwainTempFileName();
// Loads the file a source wrote into Bitmap, the format found from its content whatever its
// name says (a source may write JPEG where a bitmap file was asked for), and removes the file,
// loaded or not. False when it did not load.
bool TwainLoadTransferFile(const std::string& FileName, TRSBitmap& Bitmap, TIOParams* IOParams);

} // namespace rs
