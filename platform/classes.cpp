/*
 * Implements the streams: a base class that builds whole-buffer transfers, copying and sizing on
 * the virtual Read, Write and Seek, and descriptor, file and memory streams below it. Read and
 * Write may move fewer bytes than asked and report failure as 0; ReadBuffer and WriteBuffer turn a
 * shortfall into an exception. A file opened with fmCreate is written through a pending save that
 * Commit finishes and Discard abandons. Memory streams keep pointer, size and capacity apart, and
 * descendants replace Realloc to hold the bytes in a vector or string. The field helpers at the
 * end read and write fixed-width values through any stream.
 */
#include "classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <type_traits>

#include "handleio.h"
#include "rtlconsts.h"

namespace rs {

namespace {
// Largest single read or write handed to the system at once.
constexpr int64_t kMaxIo = 1 << 30;
} // namespace

// ---------------------------------------------------------------- TStream

int64_t TStream::Size() {
    // Measures by seeking to the end and then back to the remembered position. When Seek fails
    // with -1, the size is -1 too, which LoadFromStream takes as a size that can't be told.
    int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

// Does nothing by default; streams that can be resized override it.
void TStream::SetSize(int64_t) {}

// All or nothing for the caller, but bytes read before the shortfall are already in Buffer and
// consumed from the stream.
void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    if (Count < 0 || ReadFully(Buffer, Count) != Count)
        throw EReadError(SReadError());
}

// Repeats Read because one call may return less than asked without being at the end. Returns the
// bytes obtained, fewer than Count when a Read gives 0 or less.
int64_t TStream::ReadFully(void* Buffer, int64_t Count) {
    auto* p = static_cast<uint8_t*>(Buffer);
    int64_t got = 0;
    while (got < Count) {
        const int64_t n = Read(p + got, Count - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

// Continues after partial writes; a Write that makes no progress raises, since looping on it would
// never end. Bytes written before the exception stay written.
void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    if (Count < 0)
        throw EWriteError(SWriteError());
    const auto* p = static_cast<const uint8_t*>(Buffer);
    while (Count > 0) {
        int64_t n = Write(p, Count);
        if (n <= 0)
            throw EWriteError(SWriteError());
        p += n;
        Count -= n;
    }
}

// A Count of zero or less copies the whole source from its start; a positive one copies from the
// source's current position. Both streams advance, and a source with too few bytes raises
// EReadError after the earlier blocks were copied.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
    if (Count <= 0) {
        Source.SetPosition(0);
        Count = Source.Size();
        if (Count <= 0)
            return 0;
    }
    // At most 64 KiB is held at a time: 100000 bytes go as 65536 and then 34464.
    const int64_t bufSize = std::min<int64_t>(Count, 1 << 16);
    std::unique_ptr<uint8_t[]> buf(new uint8_t[static_cast<size_t>(bufSize)]);
    int64_t left = Count;
    while (left > 0) {
        int64_t n = std::min(left, bufSize);
        Source.ReadBuffer(buf.get(), n);
        WriteBuffer(buf.get(), n);
        left -= n;
    }
    return Count;
}

// ---------------------------------------------------------------- descriptors

namespace {

// One system read (into a buffer) or write (from a const one) of at most kMaxIo bytes, EINTR
// retried.
template <typename TBuffer> int64_t SystemIo(int Handle, TBuffer Buffer, int64_t Count, int64_t Offset) {
    // Count must not be negative, as the cast would make it huge. The cap means a large request
    // can come back short, so callers must accept a partial result.
    const auto n = static_cast<size_t>(std::min(Count, kMaxIo));
    for (;;) {
        ssize_t r;
        // The constness of the buffer pointer picks the direction at compile time. A negative
        // Offset uses and moves the descriptor's own position; otherwise pread and pwrite leave
        // that position alone.
        if constexpr (std::is_const_v<std::remove_pointer_t<TBuffer>>)
            r = Offset < 0 ? ::write(Handle, Buffer, n)
                           : ::pwrite(Handle, Buffer, n, static_cast<off_t>(Offset));
        else
            r = Offset < 0 ? ::read(Handle, Buffer, n)
                           : ::pread(Handle, Buffer, n, static_cast<off_t>(Offset));
        // Any error except EINTR is returned as -1, with errno still set for the caller.
        if (r >= 0 || errno != EINTR)
            return r;
    }
}

// The calling thread's staging buffer: the same few pages for every large read and write.
uint8_t* StagingBuffer() {
    // One buffer per thread needs no lock; it is allocated on first use and freed when the thread
    // ends. Its contents last just until the thread's next large transfer.
    thread_local std::unique_ptr<uint8_t[]> buffer;
    if (!buffer)
        buffer = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kStagedIoBytes));
    return buffer.get();
}

} // namespace

// Returns -1 for an invalid descriptor, a failed fstat or anything that isn't a regular file, so 0
// means a regular file that is really empty.
int64_t HandleRegularFileSize(int Handle) {
    struct stat st {};
    return Handle >= 0 && ::fstat(Handle, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size)
                                                                           : -1;
}

int64_t HandleRead(int Handle, void* Buffer, int64_t Count, int64_t Offset) {
    // Small reads go straight to the caller's buffer. So do pipes and devices of any size: after
    // one full block, the loop below could block waiting for more data instead of returning what
    // had arrived.
    if (Count <= kStagedIoAbove || HandleRegularFileSize(Handle) < 0)
        return SystemIo(Handle, Buffer, Count, Offset);
    uint8_t* staging = StagingBuffer();
    auto* out = static_cast<uint8_t*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const int64_t want = std::min(Count - done, kStagedIoBytes);
        // A negative Offset stays -1 so that the descriptor's position advances by itself; an
        // explicit one must be moved on by the bytes already done.
        const int64_t r = SystemIo(Handle, staging, want, Offset < 0 ? -1 : Offset + done);
        // Bytes already delivered take precedence over an error; -1 is returned only when nothing
        // was read.
        if (r < 0)
            return done > 0 ? done : -1;
        std::memcpy(out + done, staging, static_cast<size_t>(r));
        done += r;
        // A short block ends the loop, as it normally means the end of the file.
        if (r < want)
            break;
    }
    return done;
}

// Works like HandleRead in reverse, copying each block to the staging buffer before it is written.
// The result may be less than Count, which WriteBuffer makes up by calling again.
int64_t HandleWrite(int Handle, const void* Buffer, int64_t Count, int64_t Offset) {
    const auto* in = static_cast<const uint8_t*>(Buffer);
    if (Count <= kStagedIoAbove)
        return SystemIo(Handle, in, Count, Offset);
    uint8_t* staging = StagingBuffer();
    int64_t done = 0;
    while (done < Count) {
        const int64_t want = std::min(Count - done, kStagedIoBytes);
        std::memcpy(staging, in + done, static_cast<size_t>(want));
        // The cast to a const pointer is what makes SystemIo write; with the plain pointer it
        // would read into the staging buffer.
        const int64_t r =
            SystemIo(Handle, static_cast<const uint8_t*>(staging), want, Offset < 0 ? -1 : Offset + done);
        if (r < 0)
            return done > 0 ? done : -1;
        done += r;
        if (r < want)
            break;
    }
    return done;
}

// ---------------------------------------------------------------- THandleStream

THandleStream::~THandleStream() {
    if (fOwnsHandle && fHandle >= 0)
        ::close(fHandle);
}

// An error is reported as 0, the same as the end of the data, so callers can't tell the two apart
// by the result.
int64_t THandleStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0 || fHandle < 0)
        return 0;
    return std::max<int64_t>(HandleRead(fHandle, Buffer, Count), 0);
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0 || fHandle < 0)
        return 0;
    return std::max<int64_t>(HandleWrite(fHandle, Buffer, Count), 0);
}

// Returns the new absolute position, or -1 when the descriptor can't seek, such as a pipe.
int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int whence = Origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : Origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    off_t r = ::lseek(fHandle, static_cast<off_t>(Offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

// Asks the file system for a regular file, which leaves the position untouched; other descriptors
// fall back to seeking.
int64_t THandleStream::Size() {
    const int64_t size = HandleRegularFileSize(fHandle);
    return size >= 0 ? size : TStream::Size();
}

void THandleStream::SetSize(int64_t NewSize) {
    // A negative size never reaches ftruncate, so errno isn't set for it and EINVAL is supplied
    // instead.
    if (NewSize < 0 || ::ftruncate(fHandle, static_cast<off_t>(NewSize)) != 0) {
        int err = NewSize < 0 ? EINVAL : errno;
        throw EStreamError(SStreamSetSizeError(SysErrorMessage(err)));
    }
    // ftruncate doesn't move the position. Left beyond the new end, the next write would leave a
    // gap of zeros before its data.
    if (Position() > NewSize)
        Seek(0, TSeekOrigin::soEnd);
}

// ---------------------------------------------------------------- TFileStream

TFileStream::TFileStream(const std::string& AFileName, uint16_t Mode) : fFileName(AFileName) {
    int fd;
    // All bits of fmCreate must be present, since a mode can share some of them without asking for
    // a new file.
    if ((Mode & fmCreate) == fmCreate) {
        if (BeginSafeSave(AFileName, fSave, false, (Mode & fmWriteSpecial) != 0)) {
            fSave.NewFileMode = 0644;
            fPending = true;
            // Remembers how many exceptions are already in flight, so that the destructor reacts
            // only to a newer one. A stream created during unwinding with a count of 1 and
            // destroyed at 1 still commits.
            fUncaught = std::uncaught_exceptions();
            SetHandle(fSave.Handle, true);
            return;
        }
        // A file in a folder that takes no new file is staged and rewritten by the save
        // itself; what fails here cannot be saved at all.
        throw EFCreateError(SFCreateErrorEx(ExpandFileName(AFileName), SysErrorMessage(errno)));
    }
    {
        // The low two bits hold the access: 0 reads, 1 writes, 2 does both. The value 3, or a
        // share mode above fmShareDenyNone, is refused with EINVAL.
        int access = Mode & 3;
        int share = Mode & 0xF0;
        int err = 0;
        fd = -1;
        if (access > 2 || share > fmShareDenyNone) {
            err = EINVAL;
        } else if (access == 0 && (Mode & fmReadSpecial) == 0) {
            // An ordinary read-only open takes this route; fmReadSpecial selects the direct open
            // below.
            fd = OpenRegularFile(AFileName, err);
        } else {
            // O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
            int flags = (access == 0 ? O_RDONLY : access == 1 ? O_WRONLY : O_RDWR) | O_CLOEXEC;
            do {
                fd = ::open(AFileName.c_str(), flags);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                err = errno;
            } else {
                // Opening a directory read-only succeeds on POSIX systems, so it has to be
                // recognised afterwards and turned into an error.
                struct stat st {};
                if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                    ::close(fd);
                    fd = -1;
                    err = EISDIR;
                }
            }
        }
        if (fd < 0)
            throw EFOpenError(SFOpenErrorEx(ExpandFileName(AFileName), OpenErrorMessage(err)));
    }
    SetHandle(fd, true);
}

// Finishes a pending save unless an exception is unwinding past the stream. A failure to commit is
// swallowed here, so code that must know about it calls Commit itself.
TFileStream::~TFileStream() {
    if (!fPending)
        return;
    if (std::uncaught_exceptions() > fUncaught) {
        Discard(); // the save is failing: keep the old file
        return;
    }
    try {
        Commit();
    } catch (...) {
        // A destructor must not throw; the temporary file is gone and the old file kept.
    }
}

void TFileStream::Commit() {
    if (!fPending)
        return;
    // Cleared before the save is finished, so if that fails and throws, the destructor doesn't try
    // again.
    fPending = false;
    if (const int err = FinishSafeSave(fSave))
        throw EFCreateError(SFCreateErrorEx(ExpandFileName(fFileName), SysErrorMessage(err)));
}

// Harmless after Commit or an earlier Discard, since fPending is then false.
void TFileStream::Discard() {
    if (!fPending)
        return;
    fPending = false;
    AbandonSafeSave(fSave);
}

// ---------------------------------------------------------------- TCustomMemoryStream

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
    // Seek may leave the position outside the data, before the start or past the end; reading
    // there gives 0 bytes.
    if (Count <= 0 || fPosition < 0 || fPosition >= fSize)
        return 0;
    int64_t n = std::min(Count, fSize - fPosition);
    std::memcpy(Buffer, fMemory + fPosition, static_cast<size_t>(n));
    fPosition += n;
    return n;
}

// The position isn't limited to the data. With 10 bytes, Seek(-4, soEnd) gives 6 and Seek(5,
// soEnd) gives 15, where a TMemoryStream write first fills the gap.
int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                   : Origin == TSeekOrigin::soCurrent ? fPosition
                                                      : fSize;
    // Saturate rather than overflow on absurd offsets.
    if (Offset > 0 && base > std::numeric_limits<int64_t>::max() - Offset)
        fPosition = std::numeric_limits<int64_t>::max();
    else if (Offset < 0 && base < std::numeric_limits<int64_t>::min() - Offset)
        fPosition = std::numeric_limits<int64_t>::min();
    else
        fPosition = base + Offset;
    return fPosition;
}

// Writes the whole contents from the first byte, whatever the position, and leaves the position as
// it was.
void TCustomMemoryStream::SaveToStream(TStream& Stream) {
    if (fSize > 0)
        Stream.WriteBuffer(fMemory, fSize);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
    // Committing explicitly lets a failed save reach the caller as an exception.
    f.Commit();
}

// ---------------------------------------------------------------- TMemoryStream

TMemoryStream::~TMemoryStream() {
    // Frees with malloc's counterpart, so a descendant that keeps its bytes elsewhere must call
    // ForgetStorage in its own destructor first.
    std::free(Memory());
}

// Returns the new block without touching the stream's fields; SetCapacity stores it. On failure it
// throws and the old block stays valid. Zero is handled apart because realloc with size 0 has no
// dependable result.
void* TMemoryStream::Realloc(int64_t NewCapacity) {
    if (NewCapacity == 0) {
        std::free(Memory());
        return nullptr;
    }
    if (static_cast<uint64_t>(NewCapacity) > std::numeric_limits<size_t>::max())
        throw EStreamError(SMemoryStreamError());
    void* p = std::realloc(Memory(), static_cast<size_t>(NewCapacity));
    if (!p)
        throw EStreamError(SMemoryStreamError());
    return p;
}

// Drops the pointer without freeing it, for descendants whose vector or string owns the bytes.
void TMemoryStream::ForgetStorage() {
    SetPointer(nullptr, 0);
    fCapacity = 0;
}

void TMemoryStream::SetCapacity(int64_t NewCapacity) {
    // Capacity never falls below the size, so a request that is too small trims to the data
    // instead of cutting it.
    NewCapacity = std::max(NewCapacity, Size());
    if (NewCapacity == fCapacity)
        return;
    void* p = Realloc(NewCapacity);
    // The fields change only after Realloc has succeeded, so an exception leaves the stream as it
    // was.
    fCapacity = NewCapacity;
    SetPointer(p, Size());
}

void TMemoryStream::Grow(int64_t Needed) {
    if (Needed <= fCapacity)
        return;
    // Doubling keeps many small writes from reallocating each time: from empty, a need of 1000
    // goes 256, 512, 1024. Near the top of the range it uses the exact need, so the doubling can't
    // overflow.
    int64_t cap = fCapacity < 256 ? 256 : fCapacity;
    while (cap < Needed)
        cap = cap > std::numeric_limits<int64_t>::max() / 2 ? Needed : cap * 2;
    try {
        SetCapacity(cap);
    } catch (const EStreamError&) {
        if (cap == Needed)
            throw;
        SetCapacity(Needed); // doubling overshot what memory allows; try the exact need
    }
}

void TMemoryStream::SetSize(int64_t NewSize) {
    if (NewSize < 0)
        NewSize = 0;
    int64_t old = Size();
    if (NewSize > old) {
        Grow(NewSize);
        // The added bytes are cleared because they may be uninitialised, or left over from before
        // the stream was shrunk. Memory() is read after Grow, which may have moved the block.
        std::memset(static_cast<uint8_t*>(Memory()) + old, 0, static_cast<size_t>(NewSize - old));
    }
    // Shrinking changes only the size; the capacity is kept for later growth.
    SetPointer(Memory(), NewSize);
    if (fPosition > NewSize)
        fPosition = NewSize;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0 || fPosition < 0)
        return 0;
    // An end beyond the int64_t range is refused with 0, which WriteBuffer reports as an
    // EWriteError.
    if (fPosition > std::numeric_limits<int64_t>::max() - Count)
        return 0;
    int64_t end = fPosition + Count;
    int64_t size = DataSize();
    if (end > size) {
        Grow(end);
        // Zero-fill a gap left by seeking past the end.
        if (fPosition > size)
            std::memset(static_cast<uint8_t*>(Memory()) + size, 0, static_cast<size_t>(fPosition - size));
        // The size is set only when the write passes the old end; overwriting in the middle keeps
        // the bytes after it.
        SetPointer(Memory(), end);
    }
    std::memcpy(static_cast<uint8_t*>(Memory()) + fPosition, Buffer, static_cast<size_t>(Count));
    fPosition = end;
    return Count;
}

void TMemoryStream::Clear() {
    // The size must become 0 first, or SetCapacity would keep enough room for the old data.
    SetPointer(Memory(), 0);
    fPosition = 0;
    SetCapacity(0);
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
    Stream.SetPosition(0);
    int64_t n = Stream.Size();
    if (n < 0) {
        // A stream that cannot tell its size (a pipe): read to its end, the memory growing
        // with the data.
        SetSize(0);
        fPosition = 0;
        constexpr int64_t kStep = 1 << 16;
        for (;;) {
            // Each pass makes at least 64 KiB of room and reads straight into the spare capacity,
            // avoiding a second buffer.
            const int64_t size = DataSize();
            if (fCapacity - size < kStep)
                Grow(size + kStep);
            const int64_t got = Stream.Read(static_cast<uint8_t*>(Memory()) + size, fCapacity - size);
            if (got <= 0)
                break;
            // The size advances after each read, since the next pass takes it as the place for its
            // data.
            SetPointer(Memory(), size + got);
        }
        return;
    }
    // Replaces the old contents: the memory is sized in one step, then filled with exactly n
    // bytes. The position ends at 0, ready for reading.
    SetSize(n);
    fPosition = 0;
    if (n > 0)
        Stream.ReadBuffer(Memory(), n);
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

// ---------------------------------------------------------------- TBytesStream, TStringStream

TBytesStream::TBytesStream(std::vector<uint8_t> ABytes) : fBytes(std::move(ABytes)) {
    // Adopt the vector as storage directly.
    int64_t n = static_cast<int64_t>(fBytes.size());
    // The size is 0 for now while the capacity is still 0; SetCapacity then records n, and
    // resizing the vector to its present length changes nothing.
    SetPointer(fBytes.empty() ? nullptr : fBytes.data(), 0);
    SetCapacity(n); // Realloc below keeps the vector as it is
    SetPointer(Memory(), n);
}

// Must run before the base destructor, which would otherwise pass the vector's memory to free.
TBytesStream::~TBytesStream() {
    ForgetStorage();
}

void* TBytesStream::Realloc(int64_t NewCapacity) {
    try {
        // The vector's length is the capacity, not the stream's size, so it can hold spare bytes
        // after the data. Both allocation failures become EStreamError, the type Grow catches to
        // retry with the exact need.
        fBytes.resize(static_cast<size_t>(NewCapacity));
        if (NewCapacity == 0)
            fBytes.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        throw EStreamError(SMemoryStreamError());
    } catch (const std::length_error&) {
        throw EStreamError(SMemoryStreamError());
    }
    return fBytes.empty() ? nullptr : fBytes.data();
}

std::vector<uint8_t> TBytesStream::TakeBytes() {
    // Cuts off the spare capacity: 300 bytes written one by one to an empty stream leave a vector
    // of 512, and the caller gets 300.
    fBytes.resize(static_cast<size_t>(Size()));
    std::vector<uint8_t> out = std::move(fBytes);
    fBytes.clear();
    // The old pointer now refers to memory owned by the result, so it is dropped; the stream is
    // empty and can be written again.
    ForgetStorage();
    fPosition = 0;
    return out;
}

TStringStream::TStringStream(const std::string& AString) {
    // Writes through the normal path, which stores the text in fData by way of this class's
    // Realloc, then rewinds so that reading starts at the first byte.
    WriteBuffer(AString.data(), static_cast<int64_t>(AString.size()));
    fPosition = 0;
}

TStringStream::~TStringStream() {
    ForgetStorage();
}

// As in TBytesStream, the string's length is the capacity, so fData by itself isn't the stream's
// text.
void* TStringStream::Realloc(int64_t NewCapacity) {
    try {
        fData.resize(static_cast<size_t>(NewCapacity));
        if (NewCapacity == 0)
            fData.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        throw EStreamError(SMemoryStreamError());
    } catch (const std::length_error&) {
        throw EStreamError(SMemoryStreamError());
    }
    return fData.empty() ? nullptr : fData.data();
}

std::string TStringStream::DataString() const {
    // Takes just DataSize bytes, leaving out the spare ones; the explicit length also keeps
    // embedded zero bytes.
    return std::string(static_cast<const char*>(Memory()), static_cast<size_t>(DataSize()));
}

// ---------------------------------------------------------------- field helpers

namespace {
// The array length is deduced from the argument, so the count read always matches the buffer.
template <size_t N> void Get(TStream& S, uint8_t (&b)[N]) {
    S.ReadBuffer(b, N);
}
} // namespace

// Each reader fills a local array and decodes it. n must be the width the getter reads; when the
// stream ends early, ReadBuffer throws before anything is decoded.
#define RS_READ(name, type, n, getter)                                                                       \
    type name(TStream& S) {                                                                                  \
        uint8_t b[n];                                                                                        \
        Get(S, b);                                                                                           \
        return getter(b);                                                                                    \
    }
// The bytes are encoded in full before the stream is touched, so the host's byte order never
// reaches the output.
#define RS_WRITE(name, type, n, putter)                                                                      \
    void name(TStream& S, type V) {                                                                          \
        uint8_t b[n];                                                                                        \
        putter(b, V);                                                                                        \
        S.WriteBuffer(b, n);                                                                                 \
    }

uint8_t ReadByte(TStream& S) {
    uint8_t b[1];
    Get(S, b);
    return b[0];
}
int8_t ReadInt8(TStream& S) {
    return static_cast<int8_t>(ReadByte(S));
}
// ReadWordLE, for example, takes the bytes 34 12 (hex) and returns 0x1234, leaving the stream two
// bytes further on.
RS_READ(ReadWordLE, uint16_t, 2, GetWordLE)
RS_READ(ReadWordBE, uint16_t, 2, GetWordBE)
RS_READ(ReadInt16LE, int16_t, 2, GetInt16LE)
RS_READ(ReadInt16BE, int16_t, 2, GetInt16BE)
RS_READ(ReadCardinalLE, uint32_t, 4, GetCardinalLE)
RS_READ(ReadCardinalBE, uint32_t, 4, GetCardinalBE)
RS_READ(ReadInt32LE, int32_t, 4, GetInt32LE)
RS_READ(ReadInt32BE, int32_t, 4, GetInt32BE)
RS_READ(ReadUInt64LE, uint64_t, 8, GetUInt64LE)
RS_READ(ReadUInt64BE, uint64_t, 8, GetUInt64BE)
RS_READ(ReadInt64LE, int64_t, 8, GetInt64LE)
RS_READ(ReadInt64BE, int64_t, 8, GetInt64BE)
RS_READ(ReadSingleLE, float, 4, GetSingleLE)
RS_READ(ReadSingleBE, float, 4, GetSingleBE)
RS_READ(ReadDoubleLE, double, 8, GetDoubleLE)
RS_READ(ReadDoubleBE, double, 8, GetDoubleBE)
RS_READ(ReadExtendedLE, double, 10, GetExtendedLE)

void WriteByte(TStream& S, uint8_t V) {
    S.WriteBuffer(&V, 1);
}
void WriteInt8(TStream& S, int8_t V) {
    WriteByte(S, static_cast<uint8_t>(V));
}
// Each writer mirrors the reader of the same suffix, so a value written by one is read back by the
// other; extended values take 10 bytes.
RS_WRITE(WriteWordLE, uint16_t, 2, PutWordLE)
RS_WRITE(WriteWordBE, uint16_t, 2, PutWordBE)
RS_WRITE(WriteInt16LE, int16_t, 2, PutInt16LE)
RS_WRITE(WriteInt16BE, int16_t, 2, PutInt16BE)
RS_WRITE(WriteCardinalLE, uint32_t, 4, PutCardinalLE)
RS_WRITE(WriteCardinalBE, uint32_t, 4, PutCardinalBE)
RS_WRITE(WriteInt32LE, int32_t, 4, PutInt32LE)
RS_WRITE(WriteInt32BE, int32_t, 4, PutInt32BE)
RS_WRITE(WriteUInt64LE, uint64_t, 8, PutUInt64LE)
RS_WRITE(WriteUInt64BE, uint64_t, 8, PutUInt64BE)
RS_WRITE(WriteInt64LE, int64_t, 8, PutInt64LE)
RS_WRITE(WriteInt64BE, int64_t, 8, PutInt64BE)
RS_WRITE(WriteSingleLE, float, 4, PutSingleLE)
RS_WRITE(WriteSingleBE, float, 4, PutSingleBE)
RS_WRITE(WriteDoubleLE, double, 8, PutDoubleLE)
RS_WRITE(WriteDoubleBE, double, 8, PutDoubleBE)
RS_WRITE(WriteExtendedLE, double, 10, PutExtendedLE)

#undef RS_READ
#undef RS_WRITE

} // namespace rs
