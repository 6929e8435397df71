#pragma once
// Whole zlib streams in one call (a TIFF strip, a tile, an object section: a buffer that is a
// stream of its own), through the one-call deflate library, whose entries are bound at the
// first use (systemlib.h): a program that meets no such buffer does not map the library at
// start. Each thread keeps its own compressors and decompressor, so bands on the row engine's
// workers never share one and never set one up per buffer. Without the library, writing goes
// through zlib (the same data; the compressed bytes may differ) and reading answers
// `zwUnavailable`, so that the caller's zlib path inflates.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs {

enum class TZWholeResult : uint8_t {
    zwOk,          // the stream was whole and sound and fitted
    zwNoRoom,      // sound so far, but it inflates to more than the room given
    zwDamaged,     // damaged or cut short
    zwUnavailable, // no one-call library on this system
};

// Inflates the zlib stream Src[0 .. SrcLen) into Dest, at most Limit bytes; Produced is the
// bytes made when the answer is zwOk (0 otherwise). Bytes after the stream's end are ignored.
// On any other answer the caller inflates again with zlib when it wants the bytes before a
// fault.
TZWholeResult ZInflateWhole(const uint8_t* Src, size_t SrcLen, uint8_t* Dest, size_t Limit, size_t& Produced);

// Deflates Size bytes at Data into one zlib stream (window bits 15) at Level (clamped to
// 1 .. 12; zlib's nearest without the library) appended to Out; false when it could not.
bool ZDeflateWhole(const uint8_t* Data, size_t Size, int Level, std::vector<uint8_t>& Out);

} // namespace rs
