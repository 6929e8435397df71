// Whole zlib streams through libdeflate: one call for a buffer that is a stream of its own
// (a TIFF strip, a tile). Each thread keeps its own compressors and decompressor, so bands
// on the row engine's workers never share one and never set one up per strip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs::codec_detail {

// Inflates the zlib stream Src[0 .. SrcLen) into Dest, at most Limit bytes: true with the
// bytes produced when the stream is whole, sound and fits; false otherwise (the caller
// inflates again with zlib when it wants the bytes before a fault).
bool InflateWholeStream(const uint8_t* Src, size_t SrcLen, uint8_t* Dest, size_t Limit, size_t& Produced);

// Deflates Size bytes at Data into one zlib stream (window bits 15) at Level (clamped to
// 1 .. 12) appended to Out; false when no compressor could be made.
bool DeflateWholeStream(const uint8_t* Data, size_t Size, int Level, std::vector<uint8_t>& Out);

} // namespace rs::codec_detail
