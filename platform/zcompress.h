#pragma once
// zlib streams (RFC 1950) in memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "classes.h"

namespace rs {

// Compresses Size bytes at Data into a zlib stream (Level 0..9, -1 = zlib's default).
std::vector<uint8_t> ZCompress(const void* Data, size_t Size, int Level = -1);

// Inflates the zlib stream of SrcSize bytes at Src into Dest, which must come out exactly
// ExpectedSize bytes long. False (Dest emptied) for a damaged or truncated stream, or one
// that inflates to another size; never allocates more than ExpectedSize bytes.
bool ZDecompress(const void* Src, size_t SrcSize, size_t ExpectedSize, std::vector<uint8_t>& Dest);

// A read-only stream that inflates the zlib stream of SrcSize bytes at Src (not copied:
// it must outlive the stream) as it is read. Its length is not known ahead: Seek answers -1
// except for asking the position, Size -1, so readers take it as a pipe and keep only what
// has been inflated. Read returns fewer bytes than asked at the end of the data and 0
// for a damaged stream; Damaged tells the two apart. Writing is refused.
class TZDecompressionStream : public TStream {
  public:
    TZDecompressionStream(const void* Src, size_t SrcSize);
    ~TZDecompressionStream() override;
    TZDecompressionStream(const TZDecompressionStream&) = delete;
    TZDecompressionStream& operator=(const TZDecompressionStream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return -1; }
    bool Damaged() const { return fDamaged; }

  private:
    struct TState;
    std::unique_ptr<TState> fState;
    int64_t fPosition = 0;
    bool fEnded = false;
    bool fDamaged = false;
};

} // namespace rs
