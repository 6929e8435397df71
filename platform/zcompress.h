#pragma once
// zlib streams (RFC 1950) in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rs {

// Compresses Size bytes at Data into a zlib stream (Level 0..9, -1 = zlib's default).
std::vector<uint8_t> ZCompress(const void* Data, size_t Size, int Level = -1);

// Inflates the zlib stream of SrcSize bytes at Src into Dest, which must come out exactly
// ExpectedSize bytes long. False (Dest emptied) for a damaged or truncated stream, or one
// that inflates to another size; never allocates more than ExpectedSize bytes.
bool ZDecompress(const void* Src, size_t SrcSize, size_t ExpectedSize, std::vector<uint8_t>& Dest);

} // namespace rs
