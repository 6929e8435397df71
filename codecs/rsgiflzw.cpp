#include "rsgiflzw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace rs {

namespace {

constexpr int32_t kMaxBits = 12;
constexpr int32_t kTableSize = 1 << kMaxBits; // 4096 codes
constexpr size_t kSubBlock = 254;             // bytes per data sub-block we write

// ---------------------------------------------------------------------------
// Pixel placement, straight or interlaced (rows 0, 8, 16 ..., 4, 12 ..., 2, 6 ...,
// 1, 3, 5 ...). Pixels for rows past the height are dropped. Into a whole frame at Data,
// or, with a row sink, into one row that goes to the sink each time it is whole.
class TPixelSink {
  public:
    TPixelSink(uint8_t* Data, int32_t Height, int32_t Width, bool Interlaced)
        : fData(Data), fHeight(std::max<int64_t>(Height, 0)), fWidth(std::max<int64_t>(Width, 0)),
          fInterlaced(Interlaced) {
        fFull = fHeight == 0 || fWidth == 0 || fData == nullptr;
        fRowPtr = fFull ? nullptr : fData;
    }
    // Row by row: RowBuf holds Width bytes.
    TPixelSink(uint8_t* RowBuf, int32_t Height, int32_t Width, bool Interlaced, const TGIFLZWRowSink& Rows)
        : TPixelSink(RowBuf, Height, Width, Interlaced) {
        fRows = &Rows;
    }

    bool Full() const { return fFull; }
    // Room left in the current row.
    int64_t RoomInRow() const { return fWidth - fCol; }
    // Pointer to the current column (valid while not full).
    uint8_t* Cursor() const { return fRowPtr + fCol; }
    // Accounts for N bytes written at Cursor() (N <= RoomInRow()).
    void Advance(int64_t N) {
        fCol += N;
        if (fCol == fWidth)
            NextRow();
    }
    // Writes N bytes, wrapping over rows.
    void Put(const uint8_t* Src, int64_t N) {
        while (N > 0 && !fFull) {
            const int64_t k = std::min(N, RoomInRow());
            std::memcpy(Cursor(), Src, static_cast<size_t>(k));
            Src += k;
            N -= k;
            Advance(k);
        }
    }
    // Row by row: hands over the rest of the row under way and every row not reached as
    // index 0.
    void Finish() {
        if (fRows == nullptr || fFull)
            return;
        std::memset(Cursor(), 0, static_cast<size_t>(RoomInRow()));
        Advance(RoomInRow());
        if (!fFull)
            std::memset(fData, 0, static_cast<size_t>(fWidth));
        while (!fFull)
            Advance(fWidth);
    }

  private:
    void NextRow() {
        if (fRows != nullptr)
            (*fRows)(static_cast<int32_t>(fRow), fData);
        fCol = 0;
        if (!fInterlaced) {
            ++fRow;
        } else {
            fRow += fStep;
            while (fRow >= fHeight) {
                if (fPass == 3) {
                    fFull = true;
                    return;
                }
                if (fPass > 0)
                    fStep /= 2;
                ++fPass;
                fRow = fStep / 2;
            }
        }
        if (fRow >= fHeight) {
            fFull = true;
            return;
        }
        fRowPtr = fRows != nullptr ? fData : fData + fRow * fWidth;
    }

    const TGIFLZWRowSink* fRows = nullptr;
    uint8_t* fData;
    int64_t fHeight, fWidth;
    bool fInterlaced;
    bool fFull = false;
    uint8_t* fRowPtr = nullptr;
    int64_t fRow = 0, fCol = 0;
    int32_t fPass = 0, fStep = 8;
};

// What a decode would place, counted up to a limit, without placing anything.
class TPixelCount {
  public:
    explicit TPixelCount(int64_t Limit) : fLimit(std::max<int64_t>(Limit, 0)) {}
    bool Full() const { return fCount >= fLimit; }
    void Add(int64_t N) { fCount = std::min(fLimit, fCount + N); }
    int64_t Count() const { return fCount; }

  private:
    int64_t fLimit;
    int64_t fCount = 0;
};

// ---------------------------------------------------------------------------
// Decoder.

struct TGIFDecoder {
    TLZWStringTable Table;
    std::array<uint8_t, kTableSize> Stack; // strings that cross a row end

    const uint8_t* Data = nullptr;
    size_t Len = 0;
    size_t Pos = 0;        // next byte to load
    uint32_t BitBuf = 0;   // bits loaded but not yet used, lowest first
    int32_t BitCount = 0;  // how many
    int32_t CodeSize = 0;  // current width
    int32_t MinCode = 0;   // minimum code size m
    int32_t ClearCode = 0; // 2^m
    int32_t EndCode = 0;   // 2^m + 1
    int32_t NextFree = 0;
    int32_t Limit = 0; // 2^CodeSize

    void Init(int32_t m) {
        MinCode = m;
        ClearCode = 1 << m;
        EndCode = ClearCode + 1;
        Table.Init(ClearCode, EndCode + 1);
        Reset();
    }

    void Reset() {
        CodeSize = MinCode + 1;
        NextFree = EndCode + 1;
        Limit = 1 << CodeSize;
    }

    // True when a whole code of the current width is still in the data.
    bool HasCode() const {
        return static_cast<uint64_t>(BitCount) + 8 * static_cast<uint64_t>(Len - Pos) >=
               static_cast<uint64_t>(CodeSize);
    }

    // Reads the next code, lowest bit first; false (nothing consumed) when the data ends
    // inside it.
    bool Read(int32_t& Code) {
        if (!HasCode())
            return false;
        while (BitCount < CodeSize) {
            BitBuf |= static_cast<uint32_t>(Data[Pos++]) << BitCount;
            BitCount += 8;
        }
        Code = static_cast<int32_t>(BitBuf & ((1u << CodeSize) - 1));
        BitBuf >>= CodeSize;
        BitCount -= CodeSize;
        return true;
    }

    void Add(int32_t PrefixCode, uint8_t Byte) {
        Table.Set(NextFree, PrefixCode, Byte);
        ++NextFree;
        if (NextFree >= Limit && CodeSize < kMaxBits) {
            ++CodeSize;
            Limit <<= 1;
        }
    }

    // Writes the string of Code to the sink.
    void Output(int32_t Code, TPixelCount& Sink) { Sink.Add(Table.Length(Code)); }
    void Output(int32_t Code, TPixelSink& Sink) {
        const int32_t n = Table.Length(Code);
        if (n <= Sink.RoomInRow()) {
            Table.Write(Code, Sink.Cursor()); // straight into the row
            Sink.Advance(n);
            return;
        }
        Table.Write(Code, Stack.data());
        Sink.Put(Stack.data(), n);
    }

    template <class TSink> TGIFLZWDecodeResult Run(TSink& Sink) {
        using enum TGIFLZWDecodeResult;
        int32_t code = 0;
        if (Len == 0 || Sink.Full() || !Read(code))
            return Done;
        int32_t prev = -1; // no previous code: the data is taken as starting with Clear
        for (;;) {
            if (code == EndCode)
                return Done;
            if (code == ClearCode || prev < 0) {
                Reset();
                if (code == ClearCode) {
                    do {
                        if (!Read(code))
                            return Done;
                    } while (code == ClearCode);
                    if (code == EndCode)
                        return HasCode() ? EndAfterClear : Done;
                }
                if (code >= NextFree)
                    code = 0; // an undefined first code reads as index 0
                Output(code, Sink);
                prev = code;
            } else if (code < NextFree) {
                Output(code, Sink);
                if (NextFree < kTableSize)
                    Add(prev, Table.First(code));
                prev = code;
            } else if (code == NextFree) {
                // The string of the previous code plus its own first byte.
                Add(prev, Table.First(prev));
                Output(code, Sink);
                prev = code;
            } else {
                return BadCode;
            }
            if (Sink.Full() || !Read(code))
                return Done;
        }
    }
};

// ---------------------------------------------------------------------------
// Encoder.

class TGIFEncoder {
  public:
    TGIFEncoder(TStream& Stream, int32_t InitBits) : fStream(Stream), fInitBits(InitBits) {
        fClearCode = 1 << InitBits;
        fEndCode = fClearCode + 1;
        fFree = fClearCode + 2;
        fCodeSize = InitBits + 1;
        fMaxCode = (1 << fCodeSize) - 1;
        fOut.reserve(64 * 1024);
    }

    void Start() { Output(fClearCode); }

    // Encodes N pixels; the first pixel of the frame becomes the initial prefix.
    void Encode(const uint8_t* Pix, size_t N) {
        if (N == 0)
            return;
        size_t i = 0;
        int32_t ent = fEnt;
        if (ent < 0)
            ent = Pix[i++] & fMask();
        for (; i < N; ++i) {
            const uint8_t c = static_cast<uint8_t>(Pix[i] & fMask());
            int32_t code = 0, slot = 0;
            if (fHash.Find(ent, c, code, slot)) {
                ent = code;
                continue;
            }
            Output(ent);
            if (fFree < kTableSize)
                fHash.Insert(slot, ent, c, fFree++);
            else
                ClearBlock();
            ent = c;
        }
        fEnt = ent;
    }

    void Finish() {
        if (fEnt >= 0)
            Output(fEnt);
        Output(fEndCode);
        if (fBits > 0) {
            PutByte(static_cast<uint8_t>(fAcc & 0xFF));
            fAcc = 0;
            fBits = 0;
        }
        EndBlock();
        fOut.push_back(0); // block terminator
        Flush();
    }

  private:
    int32_t fMask() const { return fClearCode - 1; }

    void ClearBlock() {
        fHash.Clear();
        fFree = fClearCode + 2;
        fClearFlag = true;
        Output(fClearCode);
    }

    void Output(int32_t Code) {
        fAcc |= static_cast<uint32_t>(Code) << fBits;
        fBits += fCodeSize;
        while (fBits >= 8) {
            PutByte(static_cast<uint8_t>(fAcc & 0xFF));
            fAcc >>= 8;
            fBits -= 8;
        }
        if (fFree > fMaxCode || fClearFlag) {
            if (fClearFlag) {
                fCodeSize = fInitBits + 1;
                fMaxCode = (1 << fCodeSize) - 1;
                fClearFlag = false;
            } else {
                ++fCodeSize;
                fMaxCode = fCodeSize == kMaxBits ? kTableSize : (1 << fCodeSize) - 1;
            }
        }
    }

    void PutByte(uint8_t B) {
        if (fBlockLen == 0) {
            fBlockStart = fOut.size();
            fOut.push_back(0); // length, filled in when the block closes
        }
        fOut.push_back(B);
        if (++fBlockLen == kSubBlock)
            EndBlock();
    }

    void EndBlock() {
        if (fBlockLen == 0)
            return;
        fOut[fBlockStart] = static_cast<uint8_t>(fBlockLen);
        fBlockLen = 0;
        if (fOut.size() >= 60 * 1024)
            Flush();
    }

    void Flush() {
        if (!fOut.empty())
            fStream.WriteBuffer(fOut.data(), static_cast<int64_t>(fOut.size()));
        fOut.clear();
    }

    TStream& fStream;
    int32_t fInitBits;
    int32_t fClearCode = 0, fEndCode = 0, fFree = 0;
    int32_t fCodeSize = 0, fMaxCode = 0;
    bool fClearFlag = false;
    int32_t fEnt = -1; // current prefix, -1 before the first pixel
    uint32_t fAcc = 0;
    int32_t fBits = 0;
    TLZWCodeHash fHash;
    std::vector<uint8_t> fOut; // whole sub-blocks with their lengths, written in batches
    size_t fBlockStart = 0;
    size_t fBlockLen = 0;
};

} // namespace

TGIFLZWDecodeResult GIFLZWDecodeCodes(const uint8_t* Data, size_t Len, int32_t MinCodeSize, int32_t Height,
                                      int32_t Width, bool Interlaced, uint8_t* FData) {
    // Code size 1 (two literals, Clear 2, End 3) is outside the format's 2..8 but some
    // writers use it for two-colour frames, and the common readers take it.
    if (MinCodeSize < 1 || MinCodeSize > 9)
        return TGIFLZWDecodeResult::BadCodeSize;
    TPixelSink sink(FData, Height, Width, Interlaced);
    auto dec = std::make_unique<TGIFDecoder>();
    dec->Data = Data;
    dec->Len = Data ? Len : 0;
    dec->Init(MinCodeSize);
    return dec->Run(sink);
}

TGIFLZWDecodeResult GIFLZWDecodeRows(const uint8_t* Data, size_t Len, int32_t MinCodeSize, int32_t Height,
                                     int32_t Width, bool Interlaced, const TGIFLZWRowSink& Row) {
    if (MinCodeSize < 1 || MinCodeSize > 9)
        return TGIFLZWDecodeResult::BadCodeSize;
    std::vector<uint8_t> row(static_cast<size_t>(std::max(Width, 0)));
    TPixelSink sink(row.empty() ? nullptr : row.data(), Height, Width, Interlaced, Row);
    auto dec = std::make_unique<TGIFDecoder>();
    dec->Data = Data;
    dec->Len = Data ? Len : 0;
    dec->Init(MinCodeSize);
    const TGIFLZWDecodeResult r = dec->Run(sink);
    sink.Finish();
    return r;
}

int64_t GIFLZWDecodedPixels(const uint8_t* Data, size_t Len, int32_t MinCodeSize, int64_t Limit,
                            TGIFLZWDecodeResult* Result) {
    if (MinCodeSize < 1 || MinCodeSize > 9) {
        if (Result)
            *Result = TGIFLZWDecodeResult::BadCodeSize;
        return 0;
    }
    TPixelCount count(Limit);
    auto dec = std::make_unique<TGIFDecoder>();
    dec->Data = Data;
    dec->Len = Data ? Len : 0;
    dec->Init(MinCodeSize);
    const TGIFLZWDecodeResult r = dec->Run(count);
    if (Result)
        *Result = r;
    return count.Count();
}

void GIFLZWDecompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* FData,
                      bool rawDecompress) {
    const int64_t start = Stream.Position();
    std::vector<uint8_t> data;
    int32_t m = 8;
    if (rawDecompress) {
        const int64_t size = Stream.Size();
        if (size > start) {
            data.resize(static_cast<size_t>(size - start));
            data.resize(
                static_cast<size_t>(Stream.ReadFully(data.data(), static_cast<int64_t>(data.size()))));
        }
    } else {
        uint8_t b = 0;
        if (Stream.Read(&b, 1) != 1) {
            Stream.SetPosition(start);
            return;
        }
        m = b;
        if (m < 2 || m > 9) {
            Stream.SetPosition(start);
            return;
        }
        // The sub-blocks are read in large chunks straight into the data buffer and their
        // length bytes squeezed out in place (one read per sub-block would be one system
        // call per 255 bytes on a file); the stream then goes back to just after the
        // terminator.
        constexpr size_t kChunk = 64 * 1024;
        const int64_t rest = Stream.Size() - start;
        data.reserve(static_cast<size_t>(std::clamp<int64_t>(rest, 0, 64 * 1024 * 1024)) + kChunk);
        int64_t consumed = 1; // the code size byte
        size_t blockLeft = 0; // bytes of the current sub-block still to come
        size_t kept = 0;      // payload bytes in data
        bool terminated = false;
        while (!terminated) {
            data.resize(kept + kChunk);
            uint8_t* const buf = data.data() + kept;
            const int64_t got = Stream.Read(buf, static_cast<int64_t>(kChunk));
            if (got <= 0)
                break; // truncated: keep what is there
            const size_t n = static_cast<size_t>(got);
            size_t i = 0, w = 0; // read and write indices within the chunk (w <= i)
            while (i < n) {
                if (blockLeft == 0) {
                    blockLeft = buf[i++];
                    if (blockLeft == 0) {
                        terminated = true;
                        break;
                    }
                    continue;
                }
                const size_t k = std::min(blockLeft, n - i);
                if (w != i)
                    std::memmove(buf + w, buf + i, k);
                w += k;
                i += k;
                blockLeft -= k;
            }
            kept += w;
            consumed += static_cast<int64_t>(i);
        }
        data.resize(kept);
        Stream.SetPosition(start + consumed);
    }
    const TGIFLZWDecodeResult r =
        GIFLZWDecodeCodes(data.data(), data.size(), m, Height, Width, Interlaced, FData);
    if (r != TGIFLZWDecodeResult::Done)
        Stream.SetPosition(start);
}

void GIFLZWCompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* FData,
                    int32_t BitsPerPixel) {
    const int32_t initBits = std::clamp<int32_t>(BitsPerPixel, 2, 8);
    const uint8_t sizeByte = static_cast<uint8_t>(initBits);
    Stream.WriteBuffer(&sizeByte, 1);

    auto enc = std::make_unique<TGIFEncoder>(Stream, initBits);
    enc->Start();
    if (FData != nullptr && Height > 0 && Width > 0) {
        const size_t w = static_cast<size_t>(Width);
        if (!Interlaced) {
            enc->Encode(FData, w * static_cast<size_t>(Height));
        } else {
            static constexpr int32_t kStart[4] = {0, 4, 2, 1};
            static constexpr int32_t kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int64_t row = kStart[pass]; row < Height; row += kStep[pass])
                    enc->Encode(FData + static_cast<size_t>(row) * w, w);
        }
    }
    enc->Finish();
}

} // namespace rs
