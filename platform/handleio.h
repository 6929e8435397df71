#pragma once
// Reads and writes of a file descriptor, staged through a small buffer when large.

#include <cstdint>

namespace rs {

// One read or write of a descriptor, at Offset (pread/pwrite; the file position stays) or,
// for an Offset of -1, at the file position: the bytes moved (fewer than Count at the end of
// a file, on a full disk or a pipe with fewer bytes waiting), or -1 with errno set (EINTR is
// retried).
//
// A block of more than kStagedIoAbove bytes goes through a small buffer of the calling
// thread, kStagedIoBytes at a time, and stops at the first piece that moves less than asked.
// On these machines the system's copy between its pages and a process's pays a fault of
// about 10 us for each page of the process it reaches the first time: a 1.5 MB block handed
// over at once cost 5 to 9 ms, the same bytes through one staging buffer under 1 ms. A
// smaller block is most often a buffer used again and again (a writer's rows, a copy's
// chunk), whose pages the system already reaches cheaply: it goes as it is, since staging
// it costs a copy and more calls (a 288 KB buffer written 250 times: 25 ms as it is, 34 ms
// staged). A read stages only from a regular file (a pipe or a socket is read once, as it
// is).
inline constexpr int64_t kStagedIoBytes = int64_t{32} << 10;
inline constexpr int64_t kStagedIoAbove = int64_t{1} << 20;
int64_t HandleRead(int Handle, void* Buffer, int64_t Count, int64_t Offset = -1);
int64_t HandleWrite(int Handle, const void* Buffer, int64_t Count, int64_t Offset = -1);

// The size of the file the descriptor names when it is a regular file, else -1 (a pipe, a
// device, a socket, a descriptor that is not open).
int64_t HandleRegularFileSize(int Handle);

} // namespace rs
