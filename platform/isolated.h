#pragma once
// Work in a child process: for libraries that stop the process (a failed assertion, an
// abort) or run away on data they do not expect. The child is a fork of the caller, so the
// work sees the caller's memory as it was; what it hands back is bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rs {

// Runs Work in a forked child and returns the bytes it put into its argument when it
// returned true. False when the child failed, ended abnormally (a signal, an abort), gave
// more than MaxBytes or took more than TimeoutMs; the child is gone then. Whatever the work
// allocates dies with the child.
bool RunIsolated(const std::function<bool(std::vector<uint8_t>& Out)>& Work, int64_t MaxBytes,
                 int32_t TimeoutMs, std::vector<uint8_t>& Result);

// Memory a forked child writes and its parent reads after the child ended: an anonymous
// shared mapping made before the fork, so large results (decoded rows) need no pipe and no
// copy. Zero-filled; unmapped when the object goes. Valid() is false when the mapping could not
// be made (Size 0 gives no mapping and is never valid).
class TRSSharedBlock {
  public:
    explicit TRSSharedBlock(size_t Size);
    ~TRSSharedBlock();
    TRSSharedBlock(const TRSSharedBlock&) = delete;
    TRSSharedBlock& operator=(const TRSSharedBlock&) = delete;

    bool Valid() const { return fData != nullptr; }
    uint8_t* Data() const { return fData; }
    size_t Size() const { return fSize; }

  private:
    uint8_t* fData = nullptr;
    size_t fSize = 0;
};

} // namespace rs
