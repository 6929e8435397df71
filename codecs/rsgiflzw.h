#pragma once
// The GIF variant of LZW: codes written least significant bit first, 3 to 12 bits wide,
// a Clear code of 2^m and an end code of 2^m + 1 for a minimum code size m, the data
// packed into length-prefixed sub-blocks. The decoder also serves the old-style TIFF LZW
// strips (least significant bit first, no sub-blocks) in its raw mode.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "classes.h"

namespace rs {

// Decodes the image data of one GIF frame into Width x Height bytes (one index per
// pixel, rows top-down) at FData, de-interlacing when Interlaced.
//
// The stream is positioned at the minimum code size byte; the sub-blocks are read up to
// the zero-length terminator (or the end of the stream) and the stream is left after
// them. With rawDecompress the whole rest of the stream is 8-bit code data without
// sub-blocks. Truncated data ends decoding with the pixels decoded so far; pixels that
// were never decoded keep what FData held.
//
// On failure (a minimum code size outside 2..9, a code beyond the next free code, an end
// code right after a Clear code while more codes follow) the stream is put back where it
// was at the call: that is how callers detect it. Rows already decoded stay in FData.
void GIFLZWDecompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* FData,
                      bool rawDecompress);

// Encodes Width x Height pixel indices (one per byte, rows top-down) at FData as the
// image data of a GIF frame at the stream's position: the minimum code size byte
// (BitsPerPixel, at least 2, at most 8), sub-blocks of at most 254 bytes and the zero
// terminator. Rows go out interlaced when Interlaced. Indices are taken modulo
// 2^(minimum code size), so that no pixel can turn into a control code. Stream errors
// pass to the caller.
void GIFLZWCompress(TStream& Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* FData,
                    int32_t BitsPerPixel);

// How the decoding of a code buffer ended.
enum class TGIFLZWDecodeResult : uint8_t {
    Done = 0,          // end code, end of the data, or every pixel written
    BadCodeSize = 1,   // minimum code size outside 1..9
    BadCode = 2,       // a code beyond the next free code
    EndAfterClear = 3, // an end code right after Clear while more codes follow
};

// Decodes the code data (without sub-block lengths) of Len bytes at Data, with minimum
// code size MinCodeSize, into FData as GIFLZWDecompress does. Bytes beyond Len are never
// read: a code that does not fit in the data ends decoding.
TGIFLZWDecodeResult GIFLZWDecodeCodes(const uint8_t* Data, size_t Len, int32_t MinCodeSize, int32_t Height,
                                      int32_t Width, bool Interlaced, uint8_t* FData);

// Decodes as GIFLZWDecodeCodes does, but through one row of Width bytes instead of a whole
// frame: each row goes to Row(Y, Indices) once it is whole, in the order it is coded (pass
// by pass when Interlaced). When the codes end (or fail) early, the rest of the row under
// way and every row not reached go to Row as index 0, so that every row 0 .. Height - 1 is
// handed over exactly once and the rows equal what GIFLZWDecodeCodes leaves in a zeroed
// frame. Nothing is handed over for a code size the decoder refuses.
using TGIFLZWRowSink = std::function<void(int32_t Y, const uint8_t* Indices)>;
TGIFLZWDecodeResult GIFLZWDecodeRows(const uint8_t* Data, size_t Len, int32_t MinCodeSize, int32_t Height,
                                     int32_t Width, bool Interlaced, const TGIFLZWRowSink& Row);

// How many pixels GIFLZWDecodeCodes would place from the same codes, at most Limit: the
// codes are walked and the string lengths added up, nothing is written (0 for a code size
// the decoder refuses). Result, when given, gets what the decoding would answer for a frame
// of Limit pixels.
int64_t GIFLZWDecodedPixels(const uint8_t* Data, size_t Len, int32_t MinCodeSize, int64_t Limit,
                            TGIFLZWDecodeResult* Result = nullptr);

// The string table of both LZW decoders (GIF and TIFF): for each code its prefix code,
// length, last byte and first byte, side by side so that a lookup touches one place.
class TLZWStringTable {
  public:
    static constexpr int32_t kCodes = 4096;

    // Codes 0 .. Literals - 1 become their own byte; codes up to FirstFree - 1 (the
    // control codes) get a harmless one-byte string.
    void Init(int32_t Literals, int32_t FirstFree) {
        for (int32_t i = 0; i < FirstFree; ++i)
            fE[i] = {0, 1, static_cast<uint8_t>(i < Literals ? i : 0),
                     static_cast<uint8_t>(i < Literals ? i : 0)};
    }
    // Defines Code as the string of PrefixCode (a defined code below Code) plus Byte.
    void Set(int32_t Code, int32_t PrefixCode, uint8_t Byte) {
        const TEntry& p = fE[PrefixCode];
        fE[Code] = {static_cast<uint16_t>(PrefixCode), static_cast<uint16_t>(p.Length + 1), Byte, p.First};
    }
    int32_t Length(int32_t Code) const { return fE[Code].Length; }
    uint8_t First(int32_t Code) const { return fE[Code].First; }
    // Writes the string of Code at Dst (Length(Code) bytes).
    void Write(int32_t Code, uint8_t* Dst) const {
        const TEntry* e = &fE[Code];
        uint8_t* p = Dst + e->Length;
        for (;;) {
            *--p = e->Suffix;
            if (p == Dst)
                break;
            e = &fE[e->Prefix];
        }
    }

  private:
    struct TEntry {
        uint16_t Prefix;
        uint16_t Length;
        uint8_t Suffix;
        uint8_t First;
    };
    TEntry fE[kCodes];
};

// The hashed string table of both LZW encoders (GIF and TIFF): open addressing over 5003
// slots, keyed by (byte shl 12) + prefix code, 12-bit codes at most.
class TLZWCodeHash {
  public:
    static constexpr int32_t kSize = 5003; // a prime a little above 4096 / 0.8

    TLZWCodeHash() { Clear(); }
    void Clear() {
        for (auto& k : fKey)
            k = -1;
    }

    // Looks up the string Prefix + Byte. Found: true with its code in Code. Not found:
    // false, with Slot the free slot where Insert stores it.
    bool Find(int32_t Prefix, uint8_t Byte, int32_t& Code, int32_t& Slot) const {
        const int32_t key = (int32_t(Byte) << 12) + Prefix;
        int32_t slot = (int32_t(Byte) << 4) ^ Prefix; // hash shift 4: 5003 doubled 4 times passes 65535
        if (fKey[slot] >= 0 && fKey[slot] != key) {
            // Secondary probe; an empty slot ends the chain.
            const int32_t disp = slot == 0 ? 1 : kSize - slot;
            do {
                slot -= disp;
                if (slot < 0)
                    slot += kSize;
            } while (fKey[slot] >= 0 && fKey[slot] != key);
        }
        Slot = slot;
        if (fKey[slot] != key)
            return false;
        Code = fCode[slot];
        return true;
    }

    void Insert(int32_t Slot, int32_t Prefix, uint8_t Byte, int32_t Code) {
        fKey[Slot] = (int32_t(Byte) << 12) + Prefix;
        fCode[Slot] = static_cast<uint16_t>(Code);
    }

  private:
    int32_t fKey[kSize];
    uint16_t fCode[kSize] = {};
};

} // namespace rs
