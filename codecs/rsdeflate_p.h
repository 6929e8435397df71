// Whole zlib streams in one call (a TIFF strip, a tile: a buffer that is a stream of its own),
// through the one-call deflate library, whose entries are bound at the first deflated strip
// read or written (systemlib.h): a program that meets none does not map the library at start.
// Each thread keeps its own compressors and decompressor, so bands on the row engine's workers
// never share one and never set one up per strip. Without the library, writing goes through
// zlib (the same image; the compressed bytes may differ) and reading reports "not whole" so
// that the caller's zlib path inflates.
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
// 1 .. 12; zlib's nearest without the library) appended to Out; false when it could not.
bool DeflateWholeStream(const uint8_t* Data, size_t Size, int Level, std::vector<uint8_t>& Out);

} // namespace rs::codec_detail
