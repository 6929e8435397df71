/*
 * Judges declared image sizes before memory is committed, and holds stream data whose length is
 * not known in advance. CheckImageHeader tests the sides, the pixel budget, the stored size and
 * then the data left, in that order; a budget failure is also recorded in process-wide state, from
 * which the text functions can build a message. That state is an atomic budget, plus a refusal
 * record and a failure reason that share one mutex. TRSStagedBytes stands apart from it: Append
 * fills a chain of chunks, and Take or Skip drains them from the front.
 */
#include "rsimagecheck.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>

#include "rsdefs.h"
#include "rsmessages.h"
#include "rsutils_mem.h"

namespace rs {

namespace {

std::atomic<int64_t> gPixelBudget{RSDefaultImagePixelBudget};
// Guards gRefusal and gReadFailureReason; their getters return copies made under the lock.
std::mutex gRefusalLock;
TRSBoundRefusal gRefusal;
std::string gReadFailureReason;

constexpr int64_t kMaxSide = std::numeric_limits<int32_t>::max();
constexpr int64_t kFirstChunk = int64_t{64} << 10;
constexpr int64_t kLargestChunk = int64_t{16} << 20;

// Builds accepting results too: irOK comes through here with an empty Reason. Reason is kept as a
// bare pointer, so it must outlive the result, as string literals do.
TRSImageCheck Refuse(TRSReadResult Result, const char* Reason, int64_t DataBytes = 0) {
    TRSImageCheck c;
    c.Result = Result;
    c.Reason = Reason;
    c.DataBytes = DataBytes;
    return c;
}

} // namespace

int64_t ImagePixelBudget() {
    return gPixelBudget.load(std::memory_order_relaxed);
}

void SetImagePixelBudget(int64_t Pixels) {
    gPixelBudget.store(Pixels > 0 ? Pixels : RSDefaultImagePixelBudget, std::memory_order_relaxed);
}

TRSBoundRefusal LastBoundRefusal() {
    std::lock_guard lock(gRefusalLock);
    return gRefusal;
}

void SetBoundRefusal(const TRSBoundRefusal& Refusal) {
    std::lock_guard lock(gRefusalLock);
    gRefusal = Refusal;
}

std::string BoundRefusalText(const TRSBoundRefusal& Refusal) {
    switch (Refusal.Bound) {
    case TRSReadBound::rbNone:
        break;
    case TRSReadBound::rbPixelBudget:
        if (Refusal.Width > 0 && Refusal.Height > 0)
            return PixelBudgetRefusalText({Refusal.Width, Refusal.Height});
        return SDrawnImageOverPixelBudget(ImagePixelBudget());
    case TRSReadBound::rbWork:
        return SDrawingOverWorkBound(Refusal.Width, Refusal.Height, static_cast<int64_t>(Refusal.Figure));
    case TRSReadBound::rbTime:
        return SDrawingOverTimeBound(Refusal.Width, Refusal.Height, Refusal.Figure);
    }
    return {};
}

TRSBudgetRefusal LastPixelBudgetRefusal() {
    std::lock_guard lock(gRefusalLock);
    // Work and time refusals carry sides as well, but those describe a drawn picture, so they are
    // withheld here.
    if (gRefusal.Bound != TRSReadBound::rbPixelBudget)
        return {};
    return {gRefusal.Width, gRefusal.Height};
}

void ClearPixelBudgetRefusal() {
    std::lock_guard lock(gRefusalLock);
    gRefusal = {};
}

std::string LastReadFailureReason() {
    std::lock_guard lock(gRefusalLock);
    return gReadFailureReason;
}

void SetReadFailureReason(const std::string& Reason) {
    std::lock_guard lock(gRefusalLock);
    gReadFailureReason = Reason;
}

void ClearReadFailureReason() {
    std::lock_guard lock(gRefusalLock);
    gReadFailureReason.clear();
}

// A product that does not fit is shown as INT64_MAX. The budget quoted is the one in force at this
// call.
std::string PixelBudgetRefusalText(const TRSBudgetRefusal& Refusal) {
    int64_t pixels = 0;
    if (!CheckedMulSize(Refusal.Width, Refusal.Height, pixels))
        pixels = INT64_MAX;
    return SImageOverPixelBudget(Refusal.Width, Refusal.Height, pixels, ImagePixelBudget());
}

// The two terms meet at 64 KiB of input, since 65,536 x 1024 is 64 MiB; smaller inputs get the
// fixed floor. Dividing in the comparison lets a huge input give INT64_MAX without overflowing.
int64_t InputMemoryBound(int64_t InputBytes) {
    constexpr int64_t kFree = int64_t{64} << 20;
    constexpr int64_t kPerByte = 1024;
    const int64_t n = std::max<int64_t>(InputBytes, 0);
    return n > (INT64_MAX - kFree) / kPerByte ? INT64_MAX : std::max(kFree, kPerByte * n);
}

// For LZW, 4096 bytes from 12 bits (1.5 stored bytes) is 2730.67, rounded up. Callers must test
// for 0 before using the ratio as a limit; a value outside the enum gives 0 too.
int64_t MaxCompressionRatio(TRSCompressionKind Kind) {
    switch (Kind) {
    case TRSCompressionKind::ckNone:
        return 1;
    case TRSCompressionKind::ckRLE:
        return 256;
    case TRSCompressionKind::ckLZW:
        return 2731;
    case TRSCompressionKind::ckDeflate:
        return 1032;
    case TRSCompressionKind::ckJPEG:
        return 2048;
    case TRSCompressionKind::ckUnbounded:
        return 0;
    }
    return 0;
}

TRSImageCheck CheckImageHeader(const TRSImageHeader& Header, int64_t BytesLeft) {
    // Limiting the sides to 2^31 - 1 here is what makes the int32_t casts of Width below lossless.
    if (Header.Width <= 0 || Header.Height <= 0 || Header.Width > kMaxSide || Header.Height > kMaxSide ||
        Header.BitsPerPixel <= 0)
        return Refuse(TRSReadResult::irFailed, "Invalid image size");
    int64_t pixels = 0;
    if (!CheckedMulSize(Header.Width, Header.Height, pixels) || pixels > ImagePixelBudget()) {
        // The other failures leave this record alone, so it can still describe an earlier image
        // unless it was cleared.
        SetBoundRefusal({TRSReadBound::rbPixelBudget, Header.Width, Header.Height});
        return Refuse(TRSReadResult::irFailed, "Image exceeds the pixel budget");
    }

    int64_t bytes = Header.StoredBytes;
    if (bytes < 0) {
        const int64_t rowLen =
            CalcRowLength(static_cast<int32_t>(Header.Width), Header.BitsPerPixel, Header.RowAlignBits);
        if (!CheckedMulSize(rowLen, Header.Height, bytes))
            return Refuse(TRSReadResult::irFailed, "Invalid image size");
    }
    // Must come before the comparisons with BytesLeft: a negative count would make any stored
    // image look truncated.
    if (BytesLeft < 0) // the source cannot tell: the reader grows with the data
        return Refuse(TRSReadResult::irOK, "", bytes);

    if (Header.Compression == TRSCompressionKind::ckNone) {
        if (bytes > BytesLeft)
            return Refuse(TRSReadResult::irIncomplete, "Image data truncated", bytes);
        return Refuse(TRSReadResult::irOK, "", bytes);
    }
    const int64_t ratio = MaxCompressionRatio(Header.Compression);
    int64_t output = bytes;
    if (Header.OutputBitsPerPixel > 0 &&
        !CheckedMulSize(CalcRowLength(static_cast<int32_t>(Header.Width), Header.OutputBitsPerPixel, 8),
                        Header.Height, output))
        return Refuse(TRSReadResult::irFailed, "Invalid image size");
    // With 1,000 bytes of deflate data left, most is 1,032,000, so 20,000,000 stored bytes are
    // refused. The expanded size only helps decide whether the test runs; bytes is what is held
    // against most. If the product overflows, no int64_t size could exceed it and the image
    // passes.
    if (ratio > 0 && std::max(bytes, output) > RSRatioFreeBytes) {
        int64_t most = 0;
        if (CheckedMulSize(BytesLeft, ratio, most) && bytes > most)
            return Refuse(TRSReadResult::irFailed, "Implausible compression ratio", bytes);
    }
    return Refuse(TRSReadResult::irOK, "", bytes);
}

// ---------------------------------------------------------------- TRSStagedBytes

bool TRSStagedBytes::Append(TStream& Stream, int64_t Count) {
    while (Count > 0) {
        if (fChunks.empty() || fChunks.back().Used == fChunks.back().Capacity) {
            // The next chunk doubles the last one, but never exceeds what is still wanted.
            const int64_t last = fChunks.empty() ? 0 : fChunks.back().Capacity;
            // On an empty store, 200 KiB delivered in full goes into chunks of 64, 128 and 8 KiB.
            // The next chunk after that is 64 KiB again if enough is wanted, as twice 8 is clamped
            // up.
            const int64_t cap = std::min(std::clamp(last * 2, kFirstChunk, kLargestChunk), Count);
            Chunk c;
            c.Data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(cap)]);
            if (!c.Data)
                return false;
            c.Capacity = cap;
            try {
                fChunks.push_back(std::move(c));
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        Chunk& c = fChunks.back();
        const int64_t want = std::min(Count, c.Capacity - c.Used);
        int64_t got = 0;
        try {
            got = Stream.Read(c.Data.get() + c.Used, want);
        } catch (const std::exception&) {
            return false;
        }
        // Bytes that arrived before a failure stay counted and can still be taken; a later Append
        // continues the partly filled chunk.
        if (got <= 0)
            return false;
        // Keeps Used within Capacity even if Read reports more than it was asked for.
        got = std::min(got, want);
        c.Used += got;
        fSize += got;
        Count -= got;
    }
    return true;
}

bool TRSStagedBytes::Move(void* Dest, int64_t Count) {
    if (Count < 0 || Count > Size())
        return false;
    auto* d = static_cast<uint8_t*>(Dest);
    while (Count > 0) {
        Chunk& c = fChunks[fFirst];
        const int64_t n = std::min(Count, c.Used - fFirstPos);
        if (d) {
            std::memcpy(d, c.Data.get() + fFirstPos, static_cast<size_t>(n));
            d += n;
        }
        fFirstPos += n;
        fTaken += n;
        Count -= n;
        // A chunk drained but not full stays, because Append may still write to its tail. Released
        // chunks keep their slot in fChunks, so fFirst remains a valid position.
        if (fFirstPos == c.Used && c.Used == c.Capacity) {
            c.Data.reset(); // read to its end: its memory goes back at once
            ++fFirst;
            fFirstPos = 0;
        }
    }
    return true;
}

// Move treats a null Dest as a request to discard, so null is accepted here only for a Count of 0.
bool TRSStagedBytes::Take(void* Dest, int64_t Count) {
    return Dest ? Move(Dest, Count) : Count == 0;
}

bool TRSStagedBytes::Skip(int64_t Count) {
    return Move(nullptr, Count);
}

void TRSStagedBytes::Clear() {
    fChunks.clear();
    fFirst = 0;
    fFirstPos = 0;
    fSize = 0;
    fTaken = 0;
}

} // namespace rs
