#pragma once
// Private to the platform layer (platform/graphics*.cpp): the storage of TBitmap in plain
// memory and the pixel helpers that both the plain part and the GUI part use. No Qt here:
// the bitmap's rows, colour table and format changes work in programs that draw nothing.
// Colours inside are packed 0xAARRGGBB values (the layout Qt calls QRgb), so the GUI part
// hands them to Qt unchanged.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "graphics.h"

namespace rs {

// 0xAARRGGBB.
using TArgb = uint32_t;

constexpr TArgb ArgbOf(uint32_t R, uint32_t G, uint32_t B, uint32_t A = 0xFF) {
    return ((A & 0xFFu) << 24) | ((R & 0xFFu) << 16) | ((G & 0xFFu) << 8) | (B & 0xFFu);
}
constexpr uint32_t ArgbRed(TArgb C) {
    return (C >> 16) & 0xFFu;
}
constexpr uint32_t ArgbGreen(TArgb C) {
    return (C >> 8) & 0xFFu;
}
constexpr uint32_t ArgbBlue(TArgb C) {
    return C & 0xFFu;
}
constexpr uint32_t ArgbAlpha(TArgb C) {
    return C >> 24;
}

int32_t BitsOf(TPixelFormat f);
bool IsIndexed(TPixelFormat f);
int32_t TableSizeOf(TPixelFormat f);
// The table a format starts with: black and white, the 16 standard colours, the 256-colour
// halftone table; empty for the direct formats.
std::vector<TArgb> DefaultTable(TPixelFormat f);
// Index of the entry nearest to c (exact match first).
int NearestIn(const std::vector<TArgb>& table, TArgb c);

// Maps colours to table indices, remembering the answers.
class NearestCache {
  public:
    explicit NearestCache(const std::vector<TArgb>& t) : fTable(t) {}
    int operator()(TArgb c) {
        c |= 0xFF000000u;
        if (c == fLast)
            return fLastIndex;
        auto it = fMap.find(c);
        const int idx = it != fMap.end() ? it->second : (fMap[c] = NearestIn(fTable, c));
        fLast = c;
        fLastIndex = idx;
        return idx;
    }

  private:
    const std::vector<TArgb>& fTable;
    std::unordered_map<TArgb, int> fMap;
    TArgb fLast = 0;
    int fLastIndex = -1;
};

inline int GetIndex(const uint8_t* row, int x, int bits) {
    switch (bits) {
    case 1:
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4:
        return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    default:
        return row[x];
    }
}

inline void SetIndex(uint8_t* row, int x, int bits, int v) {
    switch (bits) {
    case 1: {
        const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
        if (v & 1)
            row[x >> 3] |= m;
        else
            row[x >> 3] &= static_cast<uint8_t>(~m);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0xF0) | (v & 0x0F));
        else
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & 0x0F) | ((v & 0x0F) << 4));
        break;
    default:
        row[x] = static_cast<uint8_t>(v);
    }
}

// What the GUI part keeps beside a bitmap's rows (its Qt image over them). The storage
// drops it whenever the rows, the format or the table change.
struct TBitmapGuiData {
    virtual ~TBitmapGuiData() = default;
};

// 32-bit pixels of an area: 0xAARRGGBB, alpha meaningful only when Alpha is set (else the
// fourth byte is whatever the rows held, as an RGB32 image has it).
struct TArgbPixels {
    int32_t Width = 0;
    int32_t Height = 0;
    bool Alpha = false;
    std::vector<TArgb> Px; // rows top-down, Width each
};

// A bitmap's rows: a block of its own, or one a caller lends (TBitmap::OverRows), which stays
// the caller's. Giving it a block of its own (a new size or format) ends the loan.
class TBitmapBits {
  public:
    TBitmapBits& operator=(std::vector<uint8_t>&& Own) {
        fOwn = std::move(Own);
        fLent = nullptr;
        fLentSize = 0;
        return *this;
    }
    void Lend(uint8_t* Rows, size_t Size) {
        fOwn = {};
        fLent = Rows;
        fLentSize = Size;
    }
    uint8_t* data() { return fLent ? fLent : fOwn.data(); }
    const uint8_t* data() const { return fLent ? fLent : fOwn.data(); }
    size_t size() const { return fLent ? fLentSize : fOwn.size(); }
    bool empty() const { return size() == 0; }

  private:
    std::vector<uint8_t> fOwn;
    uint8_t* fLent = nullptr;
    size_t fLentSize = 0;
};

struct TBitmapData {
    TPixelFormat format = TPixelFormat::pf24bit;
    TAlphaFormat alpha = TAlphaFormat::afIgnored;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowLen = 0;
    TBitmapBits bits;                    // rows top-down, rowLen bytes each
    std::vector<TArgb> table;            // colour table of the indexed formats (opaque entries)
    std::unique_ptr<TBitmapGuiData> gui; // the GUI part's wrapper over bits, made on demand

    // New uninitialised rows of the given size and format (EOutOfMemory when too big).
    void Allocate(int32_t w, int32_t h, TPixelFormat f);
    // The rows, format or table changed: the GUI part's wrapper is stale.
    void Rewrap() { gui.reset(); }
    void FillWhite();
    TArgb PixelRgb(int x, int y) const;
    // The area (inside the bitmap) as 32-bit pixels: straight alpha when the bitmap is
    // pf32bit with alpha, else opaque pixels (pf32bit without alpha keeps its fourth byte).
    TArgbPixels ToArgb(int x, int y, int w, int h) const;
    // Writes Src at (x, y) in the bitmap's format (nearest table entry for indexed formats;
    // a source with alpha is premultiplied on its way into a format without alpha). Only
    // pixels inside the bitmap change.
    void WriteArgb(const TArgbPixels& Src, int x, int y);
};

} // namespace rs
