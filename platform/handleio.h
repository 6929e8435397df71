#pragma once
// Reads and writes of a file descriptor, staged through a small buffer when large.

#include <cstdint>

namespace rs {

// One read or write of a descriptor, at Offset (pread/pwrite; the file position stays) or,
// for an Offset of -1, at the file position: the bytes moved (fewer than Count at the end of
// a file, on a full disk or a pipe with fewer bytes waiting), or -1 with errno set (EINTR is
// retried). More than kStagedIoBytes go through a small buffer of the calling thread, a
// piece at a time, and stop at the first piece that moves less than asked: the system's copy
// between its pages and a process's costs on these machines a fault for each page of the
// process it reaches the first time (about 10 us), so a block of fresh pages handed over at
// once cost 5 to 9 ms a 1.5 MB file where the same pages through one staging buffer cost
// under 1 ms. A read stages only from a regular file (a pipe or a socket is read once, as
// it is).
inline constexpr int64_t kStagedIoBytes = int64_t{32} << 10;
int64_t HandleRead(int Handle, void* Buffer, int64_t Count, int64_t Offset = -1);
int64_t HandleWrite(int Handle, const void* Buffer, int64_t Count, int64_t Offset = -1);

} // namespace rs
