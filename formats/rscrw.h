#pragma once
// The metadata heap of CRW camera files: a 14-byte header ("II" or "MM", the root heap's
// offset, "HEAPCCDR") and nested heaps of 10-byte entries, each entry a value or a further
// heap. Offsets count from the stream's position at the call (the header's start); the
// position is restored afterwards.
//
// The walk is bounded: a heap's table, its entries and their values must lie within the
// stream, at most 256 entries of a table are read, heaps nest at most kCRWMaxHeapDepth deep,
// a heap is walked once however often it is named, and no more than kCRWMaxEntries entries
// are visited in all; anything beyond ends the walk of that heap. Values are read in the
// file's byte order, 32-bit floats too.
#include <cstdint>

namespace rs {

class TStream;
class TIOParams;
class TRSBitmap;

constexpr int32_t kCRWMaxHeapDepth = 8;
constexpr int32_t kCRWMaxEntries = 65536;

// True when the stream (at its position) starts with a CRW heap header.
bool IsCRWHeapStream(TStream& Stream);

// Fills the description (text, ISO, focal length, time, sizes, shutter and aperture) into
// Params, puts the smallest embedded JPEG into EXIF_Bitmap and writes two camera records as
// a maker note (16-bit values, the machine's byte order). Streams that are not CRW heaps are
// left alone.
void ParseCRWHeap(TStream& Stream, TIOParams& Params);

// Decodes the largest embedded JPEG into Bitmap; false when the stream is not a CRW heap,
// holds no JPEG or the JPEG does not decode (Bitmap then keeps what it had).
bool LoadCRWLargestJPEG(TRSBitmap& Bitmap, TStream& Stream);

// Installs ParseCRWHeap as the plug-in reads' CRW metadata reader and LoadCRWLargestJPEG as
// the I/O component's CRW JPEG loader; and removes them.
void RegisterCRWUnit();
void UnregisterCRWUnit();

} // namespace rs
