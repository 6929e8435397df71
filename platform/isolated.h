#pragma once
// Work in a child process: for libraries that stop the process (a failed assertion, an
// abort) or run away on data they do not expect. The child is a fork of the caller, so the
// work sees the caller's memory as it was; what it hands back is bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace rs {

// What a child may use. The child keeps no descriptor of the parent but its end of the
// result pipe, standard input, output and error (all three to /dev/null) and KeepFds; it
// writes no core file and gains no privileges.
struct TRSIsolationLimits {
    int32_t TimeoutMs = 0;    // the whole run, wall clock
    int64_t MemoryBytes = 0;  // address space the child may add to what it had at the fork; 0: no cap
    int32_t CpuSeconds = 0;   // processor time of the child; 0: no cap
    std::vector<int> KeepFds; // descriptors the work reads (TRSChildBytes::Handle)
};

// Runs Work in a forked child and returns the bytes it put into its argument when it
// returned true. False when the child failed, ended abnormally (a signal, an abort), gave
// more than MaxBytes or took more than TimeoutMs; the child is gone then. Whatever the work
// allocates dies with the child.
bool RunIsolated(const std::function<bool(std::vector<uint8_t>& Out)>& Work, int64_t MaxBytes,
                 int32_t TimeoutMs, std::vector<uint8_t>& Result);
// The same within Limits (its TimeoutMs; a child over a limit fails).
bool RunIsolated(const std::function<bool(std::vector<uint8_t>& Out)>& Work, int64_t MaxBytes,
                 const TRSIsolationLimits& Limits, std::vector<uint8_t>& Result);

// The child's end of a streamed isolation (RunIsolatedStreamed): bytes to the parent, in order.
class TRSIsolatedWriter {
  public:
    explicit TRSIsolatedWriter(int Fd) : fFd(Fd) {}
    // False when the parent stopped reading.
    bool Write(const void* P, size_t N);

  private:
    int fFd;
};

// The parent's end: what the child wrote, read exactly as asked, within the deadline.
class TRSIsolatedReader {
  public:
    TRSIsolatedReader(int Fd, int64_t DeadlineMs) : fFd(Fd), fDeadlineMs(DeadlineMs) {}
    // Reads exactly N bytes into P; false when the child ended, or the time ran out, first.
    bool Read(void* P, size_t N);
    // True when the child ended its stream here (nothing more to read).
    bool AtEnd();
    // Moves the deadline Ms milliseconds later: for a parent that learns from the child's first
    // bytes (a size it has checked) how much work is still to come.
    void ExtendDeadline(int64_t Ms) { fDeadlineMs += std::max<int64_t>(Ms, 0); }
    int64_t DeadlineMs() const { return fDeadlineMs; }

  private:
    int fFd;
    int64_t fDeadlineMs; // steady clock, milliseconds
};

// Runs Work in a forked child that streams its result to the parent as it makes it; the
// parent takes it as it comes (Take, reading straight into where the bytes belong: no buffer
// of the whole result on either side). True when Take returned true, the child wrote nothing
// after what Take read and returned true itself. Otherwise, or when the child ended abnormally
// or took more than TimeoutMs (all told, with what Take added: ExtendDeadline), false and the
// child is gone. Take must read only
// what it expects: the bytes come from the work, which is not trusted.
bool RunIsolatedStreamed(const std::function<bool(TRSIsolatedWriter& Out)>& Work,
                         const std::function<bool(TRSIsolatedReader& In)>& Take, int32_t TimeoutMs);
bool RunIsolatedStreamed(const std::function<bool(TRSIsolatedWriter& Out)>& Work,
                         const std::function<bool(TRSIsolatedReader& In)>& Take,
                         const TRSIsolationLimits& Limits);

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

// Bytes a forked child reads through the kernel (pread from a memory file made before the
// fork) rather than through the memory it inherited: every inherited page a child first
// touches costs it a fault of its own, a read of a memory file does not (a 5 MB input read
// that way took a decoding child a tenth of the time). Valid() is false when no memory file
// could be made (read the inherited bytes then).
class TRSChildBytes {
  public:
    TRSChildBytes(const uint8_t* Data, size_t Size);
    ~TRSChildBytes();
    TRSChildBytes(const TRSChildBytes&) = delete;
    TRSChildBytes& operator=(const TRSChildBytes&) = delete;

    bool Valid() const { return fFd >= 0; }
    size_t Size() const { return fSize; }
    // The memory file's descriptor (for TRSIsolationLimits::KeepFds); -1 when not Valid.
    int Handle() const { return fFd; }
    // Reads N bytes from Pos on; false past the end or when the read fails.
    bool Read(uint64_t Pos, void* P, size_t N) const;

  private:
    int fFd = -1;
    size_t fSize = 0;
};

} // namespace rs
