/*
 * Reads are served by copying out of a memory window that FillBuffer loads from the wrapped
 * stream, and writes collect in a block that TryFlush empties into it. The reader's methods share
 * one invariant: fMemory[fPositionBuf] is the byte at absolute position fPosition, and fValid
 * marks where the window ends. Read and Seek move both positions together, or empty the window so
 * that the next Read reloads it. The writer needs only fBufferPos, the count of pending bytes,
 * which start at the front of its block.
 */
#include "rsbufstreams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "rsmessages.h"

namespace rs {

namespace {
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Addition overflows only when both operands have the same sign, so the sign of b tells which
// limit to return. Seek relies on this to turn a huge Offset into a far target that its range
// checks then pull back.
int64_t SaturatedAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? kMax : kMin;
    return r;
}

} // namespace

// ---------------------------------------------------------------- TRSBufferedReadStream

TRSBufferedReadStream::TRSBufferedReadStream(TStream& InputStream, int32_t BufferSize,
                                             bool UseRelativePosition)
    : fStream(&InputStream) {
    if (BufferSize < 0)
        throw ERSException(SInvalidBufferSize());
    if (BufferSize == 0)
        return; // pass-through: nothing to remember
    const int64_t pos = InputStream.Position();
    const int64_t size = InputStream.Size();
    if (pos < 0 || size < 0)
        return; // a stream that cannot tell its position or size is read straight through
    fSize = size;
    // A wrapped stream may stand past its own end; limiting the start keeps fSize - fPosition from
    // going negative, which Read and FillBuffer count on.
    fPosition = std::min(pos, size);
    fRelativePosition = UseRelativePosition ? fPosition : 0;
    fBufferSize = BufferSize;
    fMemory.resize(static_cast<size_t>(BufferSize));
    FillBuffer();
}

TRSBufferedReadStream::~TRSBufferedReadStream() {
    if (fBufferSize == 0)
        return; // the wrapped stream already stands after the last byte read
    try {
        // Refills read ahead, so the wrapped stream usually stands beyond what the caller has
        // consumed; this takes it back to the next undelivered byte.
        fStream->Seek(fPosition, TSeekOrigin::soBeginning);
    } catch (...) {
        // A destructor must not throw; the wrapped stream's position stays undefined.
    }
}

// Reloads the window from fPosition. The window is emptied first, so a failed seek or an empty
// read leaves fValid at 0, which Read takes as the end of the data.
void TRSBufferedReadStream::FillBuffer() {
    fPositionBuf = 0;
    fValid = 0;
    const int64_t want = std::min<int64_t>(fBufferSize, fSize - fPosition);
    if (want <= 0)
        return;
    if (fStream->Seek(fPosition, TSeekOrigin::soBeginning) != fPosition)
        return;
    fValid = static_cast<int32_t>(fStream->ReadFully(fMemory.data(), want));
}

int64_t TRSBufferedReadStream::Read(void* Buffer, int64_t Count) {
    if (fBufferSize == 0)
        return fStream->Read(Buffer, Count);
    fOverPosition = false;
    // Only a request for more than remains sets the flag: with 10 bytes left, Read of 20 returns
    // 10 and sets it, while Read of 10 returns 10 and leaves it clear.
    if (fSize - fPosition < Count) {
        Count = fSize - fPosition;
        fOverPosition = true;
    }
    if (Count <= 0)
        return 0;
    auto* out = static_cast<uint8_t*>(Buffer);
    // Single bytes skip the copy loop, but keep the same rule of advancing fPositionBuf and
    // fPosition together.
    if (Count == 1) {
        if (fPositionBuf >= fValid) {
            FillBuffer();
            if (fValid == 0) {
                fOverPosition = true; // the data ended before the size promised
                return 0;
            }
        }
        *out = fMemory[static_cast<size_t>(fPositionBuf++)];
        ++fPosition;
        return 1;
    }
    int64_t total = 0;
    while (Count > 0) {
        // What is left in the window is delivered first; the choice between a direct read and a
        // refill comes only once it is used up.
        int64_t avail = fValid - fPositionBuf;
        if (avail <= 0) {
            if (Count >= fBufferSize) {
                // A long read past the buffer goes straight into the caller's memory.
                fPositionBuf = fValid = 0;
                int64_t n = 0;
                if (fStream->Seek(fPosition, TSeekOrigin::soBeginning) == fPosition)
                    n = fStream->ReadFully(out + total, Count);
                fPosition += n;
                total += n;
                if (n < Count)
                    fOverPosition = true;
                break;
            }
            FillBuffer();
            avail = fValid;
            if (avail == 0) {
                fOverPosition = true;
                break;
            }
        }
        const int64_t n = std::min(Count, avail);
        std::memcpy(out + total, fMemory.data() + fPositionBuf, static_cast<size_t>(n));
        fPositionBuf += static_cast<int32_t>(n);
        fPosition += n;
        total += n;
        Count -= n;
    }
    return total;
}

int64_t TRSBufferedReadStream::Write(const void*, int64_t) {
    throw ERSException(SBufferedReadStreamCannotWrite());
}

int64_t TRSBufferedReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (fBufferSize == 0)
        return fStream->Seek(Offset, Origin);
    fOverPosition = false;
    int64_t p;
    switch (Origin) {
    case TSeekOrigin::soBeginning:
        p = SaturatedAdd(fRelativePosition, Offset);
        break;
    case TSeekOrigin::soCurrent:
        p = SaturatedAdd(fPosition, Offset);
        break;
    case TSeekOrigin::soEnd:
        // The lowest int64_t has no positive counterpart, so it is replaced by the highest value
        // instead of being negated. As fSize is not negative, the subtraction cannot overflow.
        p = fSize - (Offset == kMin ? kMax : (Offset < 0 ? -Offset : Offset));
        break;
    default:
        p = fPosition;
        break;
    }
    // Nothing lies before the origin of the reported positions.
    if (p < fRelativePosition)
        p = fRelativePosition;
    if (p >= fSize) {
        p = fSize;
        fOverPosition = true;
    }
    // d is the target's index in the current window. With fPosition 1000, fPositionBuf 200 and
    // fValid 512, a seek to 900 gives 100 and keeps the data. An index equal to fValid is also
    // accepted, since the next Read finds nothing available there and refills.
    const int64_t d = p - fPosition + fPositionBuf;
    if (d >= 0 && d <= fValid) {
        fPositionBuf = static_cast<int32_t>(d);
    } else {
        // Outside the window: the next read refills from the new place.
        fPositionBuf = 0;
        fValid = 0;
    }
    fPosition = p;
    return fPosition - fRelativePosition;
}

int64_t TRSBufferedReadStream::Size() {
    if (fBufferSize == 0)
        return fStream->Size();
    return fSize - fRelativePosition;
}

// ---------------------------------------------------------------- TRSBufferedWriteStream

TRSBufferedWriteStream::TRSBufferedWriteStream(TStream& InputStream, int32_t BufferSize)
    : fStream(&InputStream) {
    if (BufferSize < 0)
        throw ERSException(SInvalidBufferSize());
    fBufferSize = BufferSize;
    fMemory.resize(static_cast<size_t>(BufferSize));
}

TRSBufferedWriteStream::~TRSBufferedWriteStream() {
    try {
        TryFlush();
    } catch (...) {
        // A destructor must not throw: call FlushBuffer first to learn of a failure.
    }
}

int64_t TRSBufferedWriteStream::Read(void*, int64_t) {
    throw ERSException(SBufferedWriteStreamCannotRead());
}

// Repeats Write because the wrapped stream may take only part of a block; a result of 0 or less
// ends the attempt. Returns true only when nothing is pending, so an empty buffer counts as
// success.
bool TRSBufferedWriteStream::TryFlush() {
    int32_t done = 0;
    while (done < fBufferPos) {
        int64_t n = fStream->Write(fMemory.data() + done, fBufferPos - done);
        if (n <= 0)
            break;
        done += static_cast<int32_t>(n);
    }
    // Refused bytes move to the front so that they go out first next time: if 6 of 10 are taken,
    // bytes 6 to 9 move to 0 to 3 and fBufferPos becomes 4.
    if (done > 0 && done < fBufferPos)
        std::memmove(fMemory.data(), fMemory.data() + done, static_cast<size_t>(fBufferPos - done));
    fBufferPos -= done;
    return fBufferPos == 0;
}

void TRSBufferedWriteStream::FlushBuffer() {
    if (!TryFlush())
        throw EWriteError(SWriteError());
}

int64_t TRSBufferedWriteStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    if (fBufferSize == 0)
        return fStream->Write(Buffer, Count);
    const auto* in = static_cast<const uint8_t*>(Buffer);
    int64_t total = 0;
    while (total < Count) {
        if (fBufferPos == fBufferSize && !TryFlush())
            break; // the wrapped stream refuses: what is pending stays pending
        const int64_t n = std::min<int64_t>(fBufferSize - fBufferPos, Count - total);
        std::memcpy(fMemory.data() + fBufferPos, in + total, static_cast<size_t>(n));
        fBufferPos += static_cast<int32_t>(n);
        total += n;
        // The result can be ignored here: the bytes are already counted as taken, and a buffer
        // that is still full is tried again at the top of the loop or by the next Write.
        if (fBufferPos == fBufferSize)
            TryFlush();
    }
    return total;
}

int64_t TRSBufferedWriteStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    // Pending bytes belong at the old position, so they must go out before the wrapped stream
    // moves. If they are refused, the exception leaves before the seek.
    FlushBuffer();
    return fStream->Seek(Offset, Origin);
}

} // namespace rs
