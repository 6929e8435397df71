#include "rsjpegmarkers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rsexif.h"
#include "rsioparams.h"
#include "rsmarkers.h"
#include "rsmath.h"

namespace rs {

namespace {

constexpr size_t kBufferSize = 65536;
// The most data bytes one marker segment can carry (the length counts its own 2 bytes).
constexpr size_t kMaxSegmentData = 65533;
// How many FF fill bytes the look-ahead after a segment passes over.
constexpr size_t kMaxPeekFill = 64;

// Buffered forward reader over a stream (also one that cannot seek or tell its size).
class TByteReader {
  public:
    explicit TByteReader(TStream& S) : fStream(S), fBuf(kBufferSize) {}

    // The next byte, or -1 at the end of the data.
    int Next() {
        if (fPos == fValid && !Fill(1))
            return -1;
        ++fConsumed;
        return fBuf[fPos++];
    }
    // The next N bytes without consuming them (N at most kMaxPeekFill + 8); false when
    // fewer are left.
    bool Peek(uint8_t* Out, size_t N) {
        if (fValid - fPos < N && !Fill(N))
            return false;
        std::memcpy(Out, fBuf.data() + fPos, N);
        return true;
    }
    // Consumes up to N bytes, handing each run to Sink (may be null); the count consumed.
    template <class F> int64_t Take(int64_t N, F&& Sink) {
        int64_t done = 0;
        while (done < N) {
            if (fPos == fValid && !Fill(1))
                break;
            const size_t n =
                static_cast<size_t>(std::min<int64_t>(N - done, static_cast<int64_t>(fValid - fPos)));
            Sink(fBuf.data() + fPos, n);
            fPos += n;
            done += static_cast<int64_t>(n);
        }
        fConsumed += done;
        return done;
    }
    // Consumes the bytes before the next FF (or to the end), handing each run to Sink.
    template <class F> void TakeUntilFF(F&& Sink) {
        for (;;) {
            if (fPos == fValid && !Fill(1))
                return;
            const uint8_t* from = fBuf.data() + fPos;
            const void* ff = std::memchr(from, 0xFF, fValid - fPos);
            const size_t n = ff ? static_cast<size_t>(static_cast<const uint8_t*>(ff) - from) : fValid - fPos;
            if (n > 0)
                Sink(from, n);
            fPos += n;
            fConsumed += static_cast<int64_t>(n);
            if (ff)
                return;
        }
    }
    // Bytes consumed since construction.
    int64_t Consumed() const { return fConsumed; }

  private:
    // Makes at least Need bytes available from fPos (fewer at the end of the data).
    bool Fill(size_t Need) {
        if (fPos > 0) {
            std::memmove(fBuf.data(), fBuf.data() + fPos, fValid - fPos);
            fValid -= fPos;
            fPos = 0;
        }
        while (fValid < Need && !fEnd) {
            const int64_t got =
                fStream.Read(fBuf.data() + fValid, static_cast<int64_t>(fBuf.size() - fValid));
            if (got <= 0)
                fEnd = true;
            else
                fValid += static_cast<size_t>(got);
        }
        return fValid >= Need;
    }

    TStream& fStream;
    std::vector<uint8_t> fBuf;
    size_t fPos = 0;
    size_t fValid = 0;
    int64_t fConsumed = 0;
    bool fEnd = false;
};

// Buffered writer; a short write raises the stream's write error.
class TByteWriter {
  public:
    explicit TByteWriter(TStream& S) : fStream(S) { fBuf.reserve(kBufferSize); }
    void Put(uint8_t B) {
        if (fBuf.size() == kBufferSize)
            Flush();
        fBuf.push_back(B);
    }
    void Put(const uint8_t* P, size_t N) {
        if (fBuf.size() + N > kBufferSize)
            Flush();
        if (N >= kBufferSize)
            fStream.WriteBuffer(P, static_cast<int64_t>(N));
        else
            fBuf.insert(fBuf.end(), P, P + N);
    }
    void Flush() {
        if (!fBuf.empty())
            fStream.WriteBuffer(fBuf.data(), static_cast<int64_t>(fBuf.size()));
        fBuf.clear();
    }

  private:
    TStream& fStream;
    std::vector<uint8_t> fBuf;
};

bool StandsAlone(int Code) {
    return Code == 0x00 || Code == 0x01 || (Code >= 0xD0 && Code <= 0xD9);
}

bool IsBrokenCode(int Code) {
    return Code >= 0x02 && Code <= 0xBF;
}

// The segment copy state shared by both injections.
class TInjector {
  public:
    TInjector(TStream& In, TStream& Out, TProgressRec& Progress) : r(In), w(Out), fProgress(Progress) {
        // Percent of one input byte; nothing to report when the size is unknown or nothing
        // is left (a zero count would divide by zero).
        const int64_t size = In.Size();
        const int64_t pos = In.Position();
        if (size > 0 && pos >= 0 && size > pos)
            fStep = 100.0 / static_cast<double>(size - pos);
    }

    // Reads the marker code after an FF, counting the FF fill bytes on the way; -1 at the
    // end. The fill bytes are written with the marker they stand before (PutMarker,
    // CopySegment) and dropped with a segment that is dropped.
    int ReadCode() {
        fFill = 0;
        int code = r.Next();
        while (code == 0xFF) {
            ++fFill;
            code = r.Next();
        }
        return code;
    }

    // Writes the pending fill bytes, then FF and the code.
    void PutMarker(int Code) {
        for (; fFill > 0; --fFill)
            w.Put(0xFF);
        w.Put(0xFF);
        if (Code >= 0)
            w.Put(static_cast<uint8_t>(Code));
    }

    // The two length bytes of the segment after a marker; false when cut short or below 2
    // (a length that counts less than itself cannot be walked).
    bool ReadLength(uint8_t Bytes[2], int64_t& Length) {
        int a = r.Next(), b = r.Next();
        if (a < 0 || b < 0)
            return false;
        Bytes[0] = static_cast<uint8_t>(a);
        Bytes[1] = static_cast<uint8_t>(b);
        Length = (a << 8) | b;
        return Length >= 2;
    }

    // Copies the segment of Code (FF, the code, the length and the data); false when it is
    // cut short or its length is impossible.
    bool CopySegment(int Code) {
        PutMarker(Code);
        uint8_t len[2];
        int64_t length = 0;
        if (!ReadLength(len, length))
            return false;
        w.Put(len, 2);
        const int64_t n = r.Take(length - 2, [this](const uint8_t* p, size_t k) { w.Put(p, k); });
        return n == length - 2;
    }

    // Reads the segment's data (after the code) into Data; false when cut short.
    bool ReadSegment(std::vector<uint8_t>& Data) {
        fFill = 0;
        uint8_t len[2];
        int64_t length = 0;
        if (!ReadLength(len, length))
            return false;
        Data.clear();
        Data.reserve(static_cast<size_t>(length - 2));
        const int64_t n =
            r.Take(length - 2, [&Data](const uint8_t* p, size_t k) { Data.insert(Data.end(), p, p + k); });
        return n == length - 2;
    }

    // Writes one whole segment; false when the data do not fit one segment.
    bool WriteSegment(int Code, const uint8_t* Data, size_t Length) {
        if (Length > kMaxSegmentData)
            return false;
        const size_t total = Length + 2;
        const uint8_t head[4] = {0xFF, static_cast<uint8_t>(Code), static_cast<uint8_t>(total >> 8),
                                 static_cast<uint8_t>(total & 0xFF)};
        w.Put(head, 4);
        w.Put(Data, Length);
        return true;
    }

    // Copies the rest of the input unchanged.
    void CopyRest() {
        r.Take(INT64_MAX, [this](const uint8_t* p, size_t k) { w.Put(p, k); });
    }

    // Reports progress after a marker; false when the caller asked to stop.
    bool Report() {
        const int32_t percent = static_cast<int32_t>(Trunc(static_cast<double>(r.Consumed()) * fStep));
        return DoProgressIfChanged(fProgress, percent, fLastPercent);
    }

    // The code of the next marker when an FF (after any fill bytes) comes next, else 0;
    // nothing is consumed.
    int PeekNextCode() {
        uint8_t b[kMaxPeekFill + 2];
        size_t n = 2;
        while (n <= kMaxPeekFill + 2 && r.Peek(b, n)) {
            if (b[0] != 0xFF)
                return 0;
            if (b[n - 1] != 0xFF)
                return b[n - 1];
            ++n;
        }
        return 0;
    }

    TByteReader r;
    TByteWriter w;

  private:
    TProgressRec& fProgress;
    int64_t fFill = 0;
    double fStep = 0.0;
    int32_t fLastPercent = -1;
};

// Walks the segments from the stream's position; the distance to just after the first EOI
// (or to the end), and whether an EOI was met.
int64_t WalkToEOI(TStream& Stream, bool& FoundEOI) {
    struct TRestore {
        TStream& S;
        int64_t At;
        ~TRestore() {
            if (At >= 0)
                S.SetPosition(At);
        }
    } keep{Stream, Stream.Position()};
    TByteReader r(Stream);
    FoundEOI = false;
    int b = r.Next();
    while (b >= 0) {
        if (b != 0xFF) {
            r.TakeUntilFF([](const uint8_t*, size_t) {});
            b = r.Next();
            continue;
        }
        const int code = r.Next();
        if (code < 0)
            break;
        if (code == 0xFF) { // a fill byte: the next one may start the marker
            b = code;
            continue;
        }
        if (code == 0xD9) {
            FoundEOI = true;
            break;
        }
        if ((code >= 0xC0 && code <= 0xCF) || (code >= 0xDA && code <= 0xFE)) {
            const int hi = r.Next(), lo = r.Next();
            if (hi < 0 || lo < 0)
                break;
            const int64_t length = (hi << 8) | lo;
            if (length > 2)
                r.Take(length - 2, [](const uint8_t*, size_t) {});
        }
        b = r.Next();
    }
    return r.Consumed();
}

// Whole-file form shared by both injections.
template <class F> bool InjectFile(const std::string& FileName, TProgressRec& Progress, F&& Inject) {
    TMemoryStream in;
    try {
        in.LoadFromFile(FileName);
    } catch (const EStreamError&) {
        if (Progress.Aborting)
            *Progress.Aborting = true;
        return false;
    }
    TMemoryStream out;
    out.SetCapacity(in.Size() + 65536);
    in.SetPosition(0);
    if (!Inject(in, out))
        return false;
    out.SetSize(out.Position());
    out.SaveToFile(FileName);
    return true;
}

// Copies the JPEG from the injector's input to its output, marker by marker: entropy data,
// stand-alone markers and everything after EOI as they are; every other segment goes to
// Segment(code), which copies, drops or replaces it (false: broken). False when the data is
// broken or the progress record asked to stop.
template <class TSegmentRule> bool CopyMarkers(TInjector& j, TSegmentRule&& Segment) {
    bool broken = false;
    while (!broken) {
        const int b = j.r.Next();
        if (b < 0)
            break;
        if (b != 0xFF) {
            j.w.Put(static_cast<uint8_t>(b));
            j.r.TakeUntilFF([&j](const uint8_t* p, size_t k) { j.w.Put(p, k); });
            continue;
        }
        const int code = j.ReadCode();
        if (code < 0) {
            j.PutMarker(-1);
            break;
        }
        if (IsBrokenCode(code)) {
            broken = true;
            break;
        }
        if (code == 0xD9) {
            j.PutMarker(0xD9);
            j.CopyRest();
            j.Report();
            break;
        }
        if (StandsAlone(code))
            j.PutMarker(code);
        else if (!Segment(code))
            broken = true;
        if (!broken && !j.Report())
            broken = true;
    }
    j.w.Flush();
    return !broken;
}

} // namespace

int64_t GetJPEGLength(TStream& Stream) {
    bool found = false;
    return WalkToEOI(Stream, found);
}

bool JPEGHasEOI(TStream& Stream) {
    bool found = false;
    WalkToEOI(Stream, found);
    return found;
}

bool InjectJPEGIPTCStream(TStream& InStream, TStream& OutStream, const TRSIPTCInfoList& IPTC,
                          TProgressRec& Progress) {
    TInjector j(InStream, OutStream, Progress);
    bool written = false;
    std::vector<uint8_t> segment;

    // The list's block, at most once. Old: the APP13 block it replaces (its other image
    // resources are kept), or null.
    auto writeBlock = [&](const std::vector<uint8_t>* Old) {
        if (written)
            return true;
        written = true;
        const std::vector<uint8_t> block =
            Old ? IPTC.ReplaceInStandardBuffer(Old->data(), static_cast<int32_t>(Old->size()))
                : IPTC.SaveToStandardBuffer(true);
        return block.empty() || j.WriteSegment(0xED, block.data(), block.size());
    };

    const bool ok = CopyMarkers(j, [&](int code) {
        if (code >= 0xE0 && code <= 0xEC) {
            if (!j.CopySegment(code))
                return false;
            const int next = j.PeekNextCode();
            return (next >= 0xE0 && next <= 0xED) || writeBlock(nullptr);
        }
        if (code == 0xED)
            return j.ReadSegment(segment) && writeBlock(written ? nullptr : &segment);
        if (code == 0xDB && !writeBlock(nullptr))
            return false;
        return j.CopySegment(code);
    });
    return ok && written;
}

bool InjectJPEGEXIFStream(TStream& InStream, TStream& OutStream, TIOParams& IOParams,
                          TProgressRec& Progress) {
    TInjector j(InStream, OutStream, Progress);
    bool written = false;

    auto writeBlock = [&]() {
        if (written)
            return true;
        written = true;
        if (!IOParams.EXIF_HasEXIFData())
            return true;
        TRSArrayOfByte block;
        SaveEXIFToBuffer(IOParams, block, true);
        return block.empty() || j.WriteSegment(0xE1, block.data(), block.size());
    };

    const bool ok = CopyMarkers(j, [&](int code) {
        if (code == 0xE0)
            return j.CopySegment(code) && writeBlock();
        if (code == 0xE1) {
            uint8_t head[6];
            bool copied = false;
            if (j.r.Peek(head, 6) && ((head[0] << 8) | head[1]) >= 6 &&
                std::memcmp(head + 2, "Exif", 4) == 0) {
                std::vector<uint8_t> dropped;
                copied = j.ReadSegment(dropped);
            } else {
                copied = j.CopySegment(code);
            }
            return copied && writeBlock();
        }
        return j.CopySegment(code);
    });
    return ok && written;
}

bool InjectJpegIPTCFile(const std::string& FileName, const TRSIPTCInfoList& IPTC, TProgressRec& Progress) {
    return InjectFile(FileName, Progress, [&](TStream& In, TStream& Out) {
        return InjectJPEGIPTCStream(In, Out, IPTC, Progress);
    });
}

bool InjectJpegEXIFFile(const std::string& FileName, TIOParams& IOParams, TProgressRec& Progress) {
    return InjectFile(FileName, Progress, [&](TStream& In, TStream& Out) {
        return InjectJPEGEXIFStream(In, Out, IOParams, Progress);
    });
}

} // namespace rs
