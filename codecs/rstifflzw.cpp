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
constexpr int32_t kTiffLzwMaxBits = 12;
constexpr int32_t kTiffLzwTableSize = 1 << kTiffLzwMaxBits; // 4096 codes
// Output is gathered and written in blocks of this size (not a few hundred bytes at a
// time: on a file stream every write is a system call).
constexpr size_t kOutBlock = 16 * 1024;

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
                const int64_t want = static_cast<int64_t>(fLines * fLineSize);
                TGIFLZWDecodeResult walk = TGIFLZWDecodeResult::Done;
                fShort = GIFLZWDecodeCodes(Buf, len, 8, static_cast<int32_t>(fLines), LineSize, false,
                                           fRows.data()) != TGIFLZWDecodeResult::Done ||
                         GIFLZWDecodedPixels(Buf, len, 8, want, &walk) < want;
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
            fRows.assign(fLineSize + kTiffLzwTableSize, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        fTable.Init(256, kFirstFree);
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

    bool Short() const { return fShort; }

  private:
    // Fills the row up to LineSize bytes; false when decoding failed.
    //
    // The hot state lives in locals while the row is decoded: the string bytes are
    // written through a byte pointer, which would otherwise make the compiler reload every
    // member after each store.
    bool DecodeRow() {
        const uint8_t* const data = fData;
        const size_t len = fLen;
        const uint64_t endBits = 8 * static_cast<uint64_t>(len);
        uint8_t* const row = fRows.data();
        const size_t lineSize = fLineSize;
        uint64_t bitPos = fBitPos;
        int32_t codeSize = fCodeSize;
        int32_t nextFree = fNextFree;
        int32_t prev = fPrev;
        size_t filled = fFilled;
        bool ended = fEnded;
        bool ok = true;

        // Reads the next code, most significant bit first; false when it does not fit in
        // the data (the end of the data acts as an end code). Bytes past the end read as 0.
        auto read = [&](int32_t& Code) {
            if (bitPos + static_cast<uint64_t>(codeSize) > endBits)
                return false;
            const size_t b = static_cast<size_t>(bitPos >> 3);
            uint32_t v;
            if (b + 4 <= len) {
                v = (uint32_t(data[b]) << 24) | (uint32_t(data[b + 1]) << 16) | (uint32_t(data[b + 2]) << 8) |
                    uint32_t(data[b + 3]);
            } else {
                v = 0;
                for (size_t i = 0; i < 4; ++i)
                    v = (v << 8) | (b + i < len ? data[b + i] : 0u);
            }
            v <<= (bitPos & 7);
            Code = static_cast<int32_t>(v >> (32 - codeSize));
            bitPos += static_cast<uint64_t>(codeSize);
            return true;
        };
        // Adds the string of PrefixCode plus Byte; false when the table is full.
        auto add = [&](int32_t PrefixCode, uint8_t Byte) {
            if (nextFree >= kTiffLzwTableSize)
                return false;
            fTable.Set(nextFree, PrefixCode, Byte);
            ++nextFree;
            // Early change: the width grows one code before it is needed.
            if (nextFree >= (1 << codeSize) - 1 && codeSize < kTiffLzwMaxBits)
                ++codeSize;
            return true;
        };
        auto output = [&](int32_t Code) {
            fTable.Write(Code, row + filled);
            filled += static_cast<size_t>(fTable.Length(Code));
        };

        while (filled < lineSize) {
            int32_t code = 0;
            if (ended || !read(code) || code == kEnd) {
                ended = true;
                fShort = true;
                std::memset(row + filled, 0, lineSize - filled);
                filled = lineSize;
                break;
            }
            if (code < nextFree && code != kClear && prev >= 0) {
                output(code);
                if (!add(prev, fTable.First(code))) {
                    ok = false;
                    break;
                }
                prev = code;
            } else if (code == kClear || prev < 0) {
                // A stream that does not begin with Clear reads as if it did.
                nextFree = kFirstFree;
                codeSize = kMinBits;
                if (code == kClear) {
                    do {
                        if (!read(code)) {
                            code = kEnd;
                            break;
                        }
                    } while (code == kClear);
                    if (code == kEnd) {
                        ended = true;
                        continue;
                    }
                }
                if (code >= nextFree) {
                    ok = false;
                    break;
                }
                output(code);
                prev = code;
            } else if (code == nextFree) {
                if (!add(prev, fTable.First(prev))) {
                    ok = false;
                    break;
                }
                output(code);
                prev = code;
            } else {
                // Not yet defined: the row stops here and so does the strip.
                ended = true;
            }
        }

        fBitPos = bitPos;
        fCodeSize = codeSize;
        fNextFree = nextFree;
        fPrev = prev;
        fFilled = filled;
        fEnded = ended;
        return ok;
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
    // A row was cut short: an undefined code or the end of the codes came before its last byte.
    bool fShort = false;

    TLZWStringTable fTable;

    std::vector<uint8_t> fRows; // the row (and what runs past it), or the whole old-style strip
    size_t fLineSize = 0;
    size_t fFilled = 0;
    size_t fHanded = 0; // rows handed out
};

// ---------------------------------------------------------------------------
// Encoder.

// The strings of the code table, looked up by prefix code and next byte: open addressing
// over a power-of-two table at most half full, each entry stamped with the table's
// generation, so that starting a new table after a Clear code costs no clearing (only once
// in 4095 generations is the array wiped). The codes given out do not depend on the hash.
class TIFFLZWStringHash {
  public:
    TIFFLZWStringHash() { std::memset(fEntry, 0, sizeof fEntry); }

    void Clear() {
        if (++fGen >= kGenerations) {
            std::memset(fEntry, 0, sizeof fEntry);
            fGen = 1;
        }
    }

    // Looks up the string Prefix + Byte. Found: true with its code in Code. Not found:
    // false, with Slot the free slot where Insert stores it.
    bool Find(int32_t Prefix, uint8_t Byte, int32_t& Code, int32_t& Slot) const {
        const uint32_t key = (uint32_t(Byte) << 12) | uint32_t(Prefix);
        const uint32_t want = (fGen << 20) | key;
        uint32_t slot = (key * 2654435761u) >> (32 - kBits);
        for (;;) {
            const uint32_t e = fEntry[slot];
            if (e == want) {
                Code = fCode[slot];
                return true;
            }
            if ((e >> 20) != fGen) {
                Slot = static_cast<int32_t>(slot);
                return false;
            }
            slot = (slot + 1) & (kSize - 1);
        }
    }

    void Insert(int32_t Slot, int32_t Prefix, uint8_t Byte, int32_t Code) {
        fEntry[Slot] = (fGen << 20) | (uint32_t(Byte) << 12) | uint32_t(Prefix);
        fCode[Slot] = static_cast<uint16_t>(Code);
    }

  private:
    static constexpr int32_t kBits = 13;
    static constexpr uint32_t kSize = 1u << kBits; // at most 3838 strings: under half full
    static constexpr uint32_t kGenerations = 1u << 12;
    uint32_t fGen = 1;
    uint32_t fEntry[kSize]; // (generation << 20) | (Byte << 12) | Prefix
    uint16_t fCode[kSize] = {};
};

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
            if (fFree >= kTiffLzwTableSize - 2) {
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
        } else if (fFree >= fMaxCode && fCodeSize < kTiffLzwMaxBits) {
            ++fCodeSize;
            fMaxCode = (1 << fCodeSize) - 1;
        }
    }

    void PutByte(TStream& Out, uint8_t B) {
        fBlock[fBlockLen++] = B;
        if (fBlockLen == kOutBlock)
            Flush(Out);
    }

    // Writes the gathered bytes; the block is empty afterwards even when the stream
    // raises, so that the state stays sound for the end call that frees it.
    void Flush(TStream& Out) {
        const size_t n = fBlockLen;
        fBlockLen = 0;
        if (n > 0)
            Out.WriteBuffer(fBlock.data(), static_cast<int64_t>(n));
    }

    uint32_t fAcc = 0;
    int32_t fBits = 0;
    int32_t fCodeSize = kMinBits;
    int32_t fMaxCode = (1 << kMinBits) - 1;
    int32_t fFree = kFirstFree;
    bool fClearPending = false;
    int32_t fEnt = -1; // the string matched so far, -1 before the first byte
    TIFFLZWStringHash fHash;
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

bool TIFFLZWRowsWhole(const void* Id) {
    const auto* state = static_cast<const TIFFLZWDecoderState*>(Id);
    return state && !state->Short();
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
