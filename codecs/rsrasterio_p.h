#pragma once
// Byte-level input and output shared by the codecs of stored (uncompressed) rasters: the
// portable-anymap, wireless-bitmap and headerless raw-pixel units. Private to codecs/.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "classes.h"
#include "rsdrawhelpers.h"
#include "rsimagecheck.h"
#include "rtlconsts.h"

namespace rs::codec_detail {

// A read-only front of a stream for parsers that take one byte at a time.
//
// Over a stream that can tell its position and size it reads ahead in 64 KiB blocks and,
// when destroyed, puts the wrapped stream right after the last byte taken, so a reader
// leaves its stream after what it consumed. A stream that cannot tell its size (a pipe)
// is read without read-ahead; StageRest can then pull the rest of the data into memory,
// growing only with what really arrives, so that the bytes left are known before the
// image is allocated.
//
// It is a TStream too (Read, Position), so the shared header-token reader works on it.
class TCodecInput : public TStream {
  public:
    explicit TCodecInput(TStream& Source) : fSource(&Source) {
        int64_t pos = -1, size = -1;
        try {
            pos = Source.Position();
            size = Source.Size();
        } catch (...) {
            pos = size = -1;
        }
        if (pos >= 0 && size >= 0) {
            fSized = true;
            fStart = fSourceAt = pos;
            fEnd = std::max(pos, size);
            // Never more than the data: a small file does not zero-fill a whole block.
            fBuf.resize(static_cast<size_t>(std::clamp<int64_t>(fEnd - pos, 1, kBlock)));
            FindPlace(Source);
        }
    }
    ~TCodecInput() override {
        if (!fSized || !fSource)
            return;
        try {
            fSource->Seek(fStart + fTaken, TSeekOrigin::soBeginning);
        } catch (...) {
            // A destructor must not throw; the stream's position stays undefined.
        }
    }
    TCodecInput(const TCodecInput&) = delete;
    TCodecInput& operator=(const TCodecInput&) = delete;

    // One byte; false at the end of the data.
    bool Get(uint8_t& C) {
        if (fPos == fValid && !Fill())
            return false;
        C = fBuf[fPos++];
        ++fTaken;
        return true;
    }
    // The next byte without taking it; -1 at the end of the data.
    int Peek() {
        if (fPos == fValid && !Fill())
            return -1;
        return fBuf[fPos];
    }
    // Up to Count bytes into Dest; the number delivered.
    int64_t ReadBytes(void* Dest, int64_t Count) {
        auto* out = static_cast<uint8_t*>(Dest);
        int64_t got = 0;
        while (got < Count) {
            if (fPos < fValid) {
                const int64_t n = std::min<int64_t>(Count - got, fValid - fPos);
                std::memcpy(out + got, fBuf.data() + fPos, static_cast<size_t>(n));
                fPos += n;
                got += n;
                fTaken += n;
                continue;
            }
            if (!fSource)
                break;
            if (Count - got >= kDirect) {
                // A long read goes straight into the caller's memory.
                const int64_t want =
                    fSized ? std::min<int64_t>(Count - got, fEnd - fStart - fTaken) : Count - got;
                if (want <= 0)
                    break;
                const int64_t n = fSized ? SourceReadAt(out + got, want) : SourceRead(out + got, want);
                if (n <= 0)
                    break;
                got += n;
                fTaken += n;
                continue;
            }
            if (!Fill(Count - got))
                break;
        }
        return got;
    }
    // Passes over up to Count bytes; the number passed over.
    int64_t SkipBytes(int64_t Count) {
        int64_t done = 0;
        const int64_t inBuf = std::min<int64_t>(Count, fValid - fPos);
        fPos += inBuf;
        fTaken += inBuf;
        done += inBuf;
        if (done < Count && fSized && fSource) {
            const int64_t n = std::min<int64_t>(Count - done, fEnd - fStart - fTaken);
            fTaken += n;
            done += n;
            fPos = fValid = 0;
            return done;
        }
        uint8_t scratch[4096];
        while (done < Count) {
            const int64_t n = ReadBytes(scratch, std::min<int64_t>(Count - done, sizeof scratch));
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }
    // Bytes still to come, or -1 when the source cannot tell.
    int64_t BytesLeft() const {
        if (fSized)
            return fEnd - fStart - fTaken;
        if (!fSource)
            return fValid - fPos;
        return -1;
    }
    // For a source that cannot tell its size: reads up to Limit more bytes into memory
    // (all of them when the stream ends first), after which BytesLeft is known. Bytes of
    // the stream beyond what was staged stay in it. Nothing for a sized source.
    void StageRest(int64_t Limit) {
        if (fSized || !fSource)
            return;
        std::vector<uint8_t> data(fBuf.begin() + fPos, fBuf.begin() + fValid);
        int64_t want = Limit - static_cast<int64_t>(data.size());
        while (want > 0) {
            const int64_t chunk =
                std::min<int64_t>(want, std::max<int64_t>(kBlock, static_cast<int64_t>(data.size())));
            const size_t old = data.size();
            data.resize(old + static_cast<size_t>(chunk));
            const int64_t n = SourceRead(data.data() + old, chunk);
            data.resize(old + static_cast<size_t>(std::max<int64_t>(n, 0)));
            if (n <= 0)
                break;
            want -= n;
        }
        fBuf = std::move(data);
        fPos = 0;
        fValid = static_cast<int64_t>(fBuf.size());
        fSource = nullptr;
    }

    // Whether the rest of the data may be read in pieces from several threads at once
    // (ReadAt): a sized source over a file descriptor or over memory.
    bool CanReadAt() const { return fSized && fSource && (fFd >= 0 || fMemory != nullptr); }
    // Up to Count bytes from Offset bytes past the next byte to take, into Dest; the number
    // delivered (fewer at the end of the data or when the file ends first). Takes nothing
    // (SkipBytes does), moves no position: safe from several threads at once. Only where
    // CanReadAt.
    int64_t ReadAt(int64_t Offset, void* Dest, int64_t Count) const;

    // TStream: reading only.
    int64_t Read(void* Buffer, int64_t Count) override {
        if (Count == 1)
            return Get(*static_cast<uint8_t*>(Buffer)) ? 1 : 0;
        return Count > 0 ? ReadBytes(Buffer, Count) : 0;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        if (Offset == 0 && Origin == TSeekOrigin::soCurrent)
            return fStart + fTaken;
        throw EStreamError(SSeekError());
    }
    int64_t Size() override { return fSized ? fEnd : -1; }

  private:
    static constexpr int64_t kBlock = 65536;
    static constexpr int64_t kDirect = 16384;

    int64_t SourceRead(uint8_t* Dest, int64_t Count) {
        int64_t got = 0;
        try {
            while (got < Count) {
                const int64_t n = fSource->Read(Dest + got, Count - got);
                if (n <= 0)
                    break;
                got += n;
            }
        } catch (...) {
            // A failing source ends the data.
        }
        return got;
    }
    // Sized sources: reads at the position of the next byte to take.
    int64_t SourceReadAt(uint8_t* Dest, int64_t Count) {
        const int64_t at = fStart + fTaken;
        if (fSourceAt != at) {
            try {
                if (fSource->Seek(at, TSeekOrigin::soBeginning) != at)
                    return 0;
            } catch (...) {
                return 0;
            }
            fSourceAt = at;
        }
        const int64_t n = SourceRead(Dest, Count);
        fSourceAt += n;
        return n;
    }
    // Refills the buffer; Wanted bounds what an unsized source is asked for.
    bool Fill(int64_t Wanted = 1) {
        fPos = fValid = 0;
        if (!fSource)
            return false;
        if (!fSized) {
            // No read-ahead: the bytes after the image stay in the stream.
            const int64_t want = std::clamp<int64_t>(Wanted, 1, kBlock);
            if (static_cast<int64_t>(fBuf.size()) < want)
                fBuf.resize(static_cast<size_t>(want));
            fValid = SourceRead(fBuf.data(), want);
            return fValid > 0;
        }
        const int64_t want = std::min<int64_t>(kBlock, fEnd - fStart - fTaken);
        if (want <= 0)
            return false;
        fValid = SourceReadAt(fBuf.data(), want);
        if (fValid <= 0) {
            fValid = 0;
            fEnd = fStart + fTaken; // the data ended before the size promised
            return false;
        }
        return true;
    }

    // Sized sources: the descriptor or the memory behind the stream, for ReadAt.
    void FindPlace(TStream& Source);

    TStream* fSource;
    int fFd = -1;
    const uint8_t* fMemory = nullptr;
    bool fSized = false;
    int64_t fStart = 0, fEnd = 0; // sized sources: where the data begin and end
    int64_t fTaken = 0;           // bytes taken from fStart
    int64_t fSourceAt = 0;        // sized sources: the wrapped stream's position
    std::vector<uint8_t> fBuf;
    int64_t fPos = 0, fValid = 0;
};

// Whether a stored raster whose header passed CheckImageHeader may be allocated: a
// complete one always; one cut short only while what it declares stays within twice the
// bytes present plus 16 MiB, so that a short file is read as far as it goes but a tiny
// file with a huge size costs nothing.
inline bool MayAllocateStored(const TRSImageCheck& Check, int64_t BytesLeft) {
    if (Check.Result == TRSReadResult::irOK)
        return true;
    if (Check.Result != TRSReadResult::irIncomplete || BytesLeft < 0)
        return false;
    return Check.DataBytes - BytesLeft <= BytesLeft + RSRatioFreeBytes;
}

// Writes Count bytes through SafeStreamWrite in pieces it can take; Failed is set (never
// cleared) when the stream takes fewer bytes or raises. Nothing is written once failed.
inline void WriteAll(TStream& Stream, bool& Failed, const void* Data, int64_t Count) {
    const auto* p = static_cast<const uint8_t*>(Data);
    while (Count > 0 && !Failed) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(Count, int64_t{1} << 30));
        SafeStreamWrite(Stream, Failed, p, n);
        p += n;
        Count -= n;
    }
}

// B, G, R pixels (the rs24RGB rows) as R, G, B (the files' order): Width pixels from Src
// into Out, which does not overlap Src.
void SwapRedBlue24(const uint8_t* Src, uint8_t* Out, int32_t Width);

// The bytes the union of the ranges [first, second) covers: ranges that share bytes count
// them once (blocks or tiles that point at the same data). Sorts Ranges.
inline int64_t CoveredBytes(std::vector<std::pair<int64_t, int64_t>>& Ranges) {
    std::sort(Ranges.begin(), Ranges.end());
    int64_t held = 0, end = 0;
    for (const auto& [a, b] : Ranges) {
        const int64_t from = std::max(a, end);
        if (b > from)
            held += b - from;
        end = std::max(end, b);
    }
    return held;
}

} // namespace rs::codec_detail
