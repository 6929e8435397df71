#include "rstifflzw.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "rsdefs.h"
#include "rsgiflzw.h"
#include "rssettings.h"

namespace rs {

namespace {

constexpr int32_t kClear = 256;
constexpr int32_t kEnd = 257;
constexpr int32_t kFirstFree = 258;
constexpr int32_t kMinBits = 9;
constexpr int32_t kMaxBits = 12;
constexpr int32_t kTableSize = 1 << kMaxBits; // 4096 codes
constexpr size_t kOutBlock = 254;

// ---------------------------------------------------------------------------
// Decoder.

class TIFFLZWDecoderState {
  public:
    // Makes the state; false when memory for the rows cannot be had.
    bool Init(const uint8_t* Buf, int32_t BufLen, int32_t LinesCount, int32_t LineSize, int32_t FillOrder) {
        fLineSize = static_cast<size_t>(LineSize);
        const size_t len = BufLen > 0 ? static_cast<size_t>(BufLen) : 0;
        try {
            if (len >= 2 && Buf[0] == 0 && (Buf[1] & 1) != 0) {
                // Old style: lowest bit first, decoded whole.
                fOldStyle = true;
                fLines = LinesCount > 0 ? static_cast<size_t>(LinesCount) : 0;
                fRows.assign(fLines * fLineSize, 0);
                GIFLZWDecodeCodes(Buf, len, 8, static_cast<int32_t>(fLines), LineSize, false, fRows.data());
                return true;
            }
            if (FillOrder == 2) {
                fReversed.resize(len);
                for (size_t i = 0; i < len; ++i)
                    fReversed[i] = ReverseBitsTable[Buf[i]];
                fData = fReversed.data();
            } else {
                fData = Buf;
            }
            fLen = len;
            // A row plus the longest string that can run past its end.
            fRows.assign(fLineSize + kTableSize, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int32_t i = 0; i < 256; ++i) {
            fPrefix[i] = 0;
            fSuffix[i] = static_cast<uint8_t>(i);
            fLength[i] = 1;
            fFirst[i] = static_cast<uint8_t>(i);
        }
        for (int32_t i = 256; i < kFirstFree; ++i) {
            fPrefix[i] = 0;
            fSuffix[i] = 0;
            fLength[i] = 1;
            fFirst[i] = 0;
        }
        Reset();
        return true;
    }

    uint8_t* NextRow() {
        if (fFailed)
            return nullptr;
        if (fOldStyle) {
            if (fHanded >= fLines)
                return nullptr;
            return fRows.data() + fLineSize * fHanded++;
        }
        // Bytes of the last string beyond the previous row come first.
        if (fHanded > 0) {
            if (fFilled > fLineSize)
                std::memmove(fRows.data(), fRows.data() + fLineSize, fFilled - fLineSize);
            fFilled = fFilled > fLineSize ? fFilled - fLineSize : 0;
        }
        ++fHanded;
        if (!DecodeRow()) {
            fFailed = true;
            return nullptr;
        }
        return fRows.data();
    }

  private:
    void Reset() {
        fNextFree = kFirstFree;
        fCodeSize = kMinBits;
    }

    // Reads the next code, most significant bit first; false when it does not fit in the
    // data (the end of the data acts as an end code).
    bool Read(int32_t& Code) {
        if (fBitPos + static_cast<uint64_t>(fCodeSize) > 8 * static_cast<uint64_t>(fLen))
            return false;
        const size_t b = static_cast<size_t>(fBitPos >> 3);
        uint32_t v;
        if (b + 4 <= fLen) {
            v = (uint32_t(fData[b]) << 24) | (uint32_t(fData[b + 1]) << 16) | (uint32_t(fData[b + 2]) << 8) |
                uint32_t(fData[b + 3]);
        } else {
            v = 0;
            for (size_t i = 0; i < 4; ++i)
                v = (v << 8) | (b + i < fLen ? fData[b + i] : 0u);
        }
        v <<= (fBitPos & 7);
        Code = static_cast<int32_t>(v >> (32 - fCodeSize));
        fBitPos += static_cast<uint64_t>(fCodeSize);
        return true;
    }

    // Adds the string of PrefixCode plus Byte; false when the table is full.
    bool Add(int32_t PrefixCode, uint8_t Byte) {
        if (fNextFree >= kTableSize)
            return false;
        fPrefix[fNextFree] = static_cast<uint16_t>(PrefixCode);
        fSuffix[fNextFree] = Byte;
        fLength[fNextFree] = static_cast<uint16_t>(fLength[PrefixCode] + 1);
        fFirst[fNextFree] = fFirst[PrefixCode];
        ++fNextFree;
        // Early change: the width grows one code before it is needed.
        if (fNextFree >= (1 << fCodeSize) - 1 && fCodeSize < kMaxBits)
            ++fCodeSize;
        return true;
    }

    // Appends the string of Code at the fill point.
    void Output(int32_t Code) {
        const int32_t n = fLength[Code];
        uint8_t* p = fRows.data() + fFilled + n;
        if (n == 1) {
            p[-1] = fSuffix[Code];
        } else {
            int32_t c = Code;
            for (int32_t i = 0; i < n; ++i) {
                *--p = fSuffix[c];
                c = fPrefix[c];
            }
        }
        fFilled += static_cast<size_t>(n);
    }

    // Fills the row up to LineSize bytes; false when decoding failed.
    bool DecodeRow() {
        while (fFilled < fLineSize) {
            int32_t code = 0;
            if (fEnded || !Read(code) || code == kEnd) {
                fEnded = true;
                std::memset(fRows.data() + fFilled, 0, fLineSize - fFilled);
                fFilled = fLineSize;
                break;
            }
            if (code == kClear || fPrev < 0) {
                // A stream that does not begin with Clear reads as if it did.
                Reset();
                if (code == kClear) {
                    do {
                        if (!Read(code)) {
                            code = kEnd;
                            break;
                        }
                    } while (code == kClear);
                    if (code == kEnd) {
                        fEnded = true;
                        continue;
                    }
                }
                if (code >= fNextFree)
                    return false;
                Output(code);
                fPrev = code;
            } else if (code < fNextFree) {
                Output(code);
                if (!Add(fPrev, fFirst[code]))
                    return false;
                fPrev = code;
            } else if (code == fNextFree) {
                if (!Add(fPrev, fFirst[fPrev]))
                    return false;
                Output(code);
                fPrev = code;
            } else {
                // Not yet defined: the row stops here and so does the strip.
                fEnded = true;
            }
        }
        return true;
    }

    // Old style: the whole strip decoded, handed out row by row.
    bool fOldStyle = false;
    size_t fLines = 0;

    const uint8_t* fData = nullptr;
    size_t fLen = 0;
    std::vector<uint8_t> fReversed; // the data with its bits reversed (FillOrder 2)
    uint64_t fBitPos = 0;
    int32_t fCodeSize = kMinBits;
    int32_t fNextFree = kFirstFree;
    int32_t fPrev = -1;
    bool fEnded = false;
    bool fFailed = false;

    std::array<uint16_t, kTableSize> fPrefix{};
    std::array<uint8_t, kTableSize> fSuffix{};
    std::array<uint16_t, kTableSize> fLength{};
    std::array<uint8_t, kTableSize> fFirst{};

    std::vector<uint8_t> fRows; // the row (and what runs past it), or the whole old-style strip
    size_t fLineSize = 0;
    size_t fFilled = 0;
    size_t fHanded = 0; // rows handed out
};

// ---------------------------------------------------------------------------
// Encoder.

class TIFFLZWEncoderState {
  public:
    TIFFLZWEncoderState() = default;

    void Start(TStream& Out) { Output(Out, kClear); }

    void Encode(TStream& Out, const uint8_t* In, size_t N) {
        if (N == 0)
            return;
        size_t i = 0;
        int32_t ent = fEnt;
        if (ent < 0)
            ent = In[i++];
        for (; i < N; ++i) {
            const uint8_t c = In[i];
            int32_t code = 0, slot = 0;
            if (fHash.Find(ent, c, code, slot)) {
                ent = code;
                continue;
            }
            Output(Out, ent);
            if (fFree >= kTableSize - 2) {
                // Table full: start afresh, back to 9-bit codes after the Clear.
                fHash.Clear();
                fFree = kFirstFree;
                fClearPending = true;
                Output(Out, kClear);
            } else {
                fHash.Insert(slot, ent, c, fFree++);
            }
            ent = c;
        }
        fEnt = ent;
    }

    void Finish(TStream& Out) {
        if (fEnt >= 0)
            Output(Out, fEnt);
        Output(Out, kEnd);
        if (fBits > 0) {
            PutByte(Out, static_cast<uint8_t>((fAcc << (8 - fBits)) & 0xFF));
            fBits = 0;
            fAcc = 0;
        }
        Flush(Out);
    }

  private:
    void Output(TStream& Out, int32_t Code) {
        fAcc = (fAcc << fCodeSize) | static_cast<uint32_t>(Code);
        fBits += fCodeSize;
        while (fBits >= 8) {
            fBits -= 8;
            PutByte(Out, static_cast<uint8_t>((fAcc >> fBits) & 0xFF));
        }
        fAcc &= (1u << fBits) - 1;
        if (fClearPending) {
            fClearPending = false;
            fCodeSize = kMinBits;
            fMaxCode = (1 << kMinBits) - 1;
        } else if (fFree >= fMaxCode && fCodeSize < kMaxBits) {
            ++fCodeSize;
            fMaxCode = (1 << fCodeSize) - 1;
        }
    }

    void PutByte(TStream& Out, uint8_t B) {
        fBlock[fBlockLen++] = B;
        if (fBlockLen == kOutBlock)
            Flush(Out);
    }

    void Flush(TStream& Out) {
        if (fBlockLen > 0)
            Out.WriteBuffer(fBlock.data(), static_cast<int64_t>(fBlockLen));
        fBlockLen = 0;
    }

    uint32_t fAcc = 0;
    int32_t fBits = 0;
    int32_t fCodeSize = kMinBits;
    int32_t fMaxCode = (1 << kMinBits) - 1;
    int32_t fFree = kFirstFree;
    bool fClearPending = false;
    int32_t fEnt = -1; // the string matched so far, -1 before the first byte
    TLZWCodeHash fHash;
    std::array<uint8_t, kOutBlock> fBlock{};
    size_t fBlockLen = 0;
};

} // namespace

uint8_t* TIFFLZWDecompress(const uint8_t* CompBuf, int32_t CompBufLen, int32_t linesCount, int32_t LineSize,
                           void*& Id, int32_t FillOrder) {
    if (CompBuf == nullptr) {
        delete static_cast<TIFFLZWDecoderState*>(Id);
        Id = nullptr;
        return nullptr;
    }
    if (Id == nullptr) {
        if (LineSize <= 0)
            return nullptr;
        auto state = std::unique_ptr<TIFFLZWDecoderState>(new (std::nothrow) TIFFLZWDecoderState());
        if (!state || !state->Init(CompBuf, CompBufLen, linesCount, LineSize, FillOrder))
            return nullptr;
        Id = state.release();
    }
    return static_cast<TIFFLZWDecoderState*>(Id)->NextRow();
}

void TIFFLZWCompress(const uint8_t* indata, int32_t inputlen, TStream& outstream, void*& id) {
    if (indata == nullptr) {
        std::unique_ptr<TIFFLZWEncoderState> state(static_cast<TIFFLZWEncoderState*>(id));
        id = nullptr;
        if (state)
            state->Finish(outstream);
        return;
    }
    auto* state = static_cast<TIFFLZWEncoderState*>(id);
    if (state == nullptr) {
        auto fresh = std::make_unique<TIFFLZWEncoderState>();
        fresh->Start(outstream);
        id = state = fresh.release();
    }
    if (inputlen > 0)
        state->Encode(outstream, indata, static_cast<size_t>(inputlen));
}

void InstallLZWCoders(TRSRastrumGlobalSettings& Settings) {
    Settings.SetDefGIF_LZWDECOMPFUNC(GIFLZWDecompress);
    Settings.SetDefGIF_LZWCOMPFUNC(GIFLZWCompress);
    Settings.SetDefTIFF_LZWDECOMPFUNC(TIFFLZWDecompress);
    Settings.SetDefTIFF_LZWCOMPFUNC(TIFFLZWCompress);
}

} // namespace rs
