#pragma once
// Internals shared by the format conversion and the black-and-white conversions.
// Not a public header: only bitmap/*.cpp include it.
#include <cstdint>
#include <cstring>

#include "rsdefs.h"
#include "rsxbitmaps.h"

namespace rs::convdetail {

// Grey weights of the settings (per cent), read once per operation.
struct TGreyWeights {
    int32_t r = 21, g = 71, b = 8;
    static TGreyWeights FromSettings();
    // (r * wr + g * wg + b * wb) div 100, kept as its low byte.
    uint8_t Grey(uint8_t R, uint8_t G, uint8_t B) const {
        return static_cast<uint8_t>((R * r + G * g + B * b) / 100);
    }
    uint8_t Grey(TRGB c) const { return Grey(c.r, c.g, c.b); }
};

// v limited to 0..1 (NaN counts as 0), then Trunc (v * 255) or Trunc (v * 65535).
inline uint8_t FloatToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<uint8_t>(static_cast<double>(v) * 255.0);
}
inline uint16_t FloatToWord(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 65535;
    return static_cast<uint16_t>(static_cast<double>(v) * 65535.0);
}

// Unaligned loads and stores of row values (rows with 8-bit alignment need not keep
// 16- or 32-bit values aligned).
template <class T>
inline T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T>
inline void Store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// The source-side state of one row conversion.
struct TRowSource {
    TRSPixelFormat Format = TRSPixelFormat::rsNull;
    const TRGB* Palette = nullptr;  // rs8p: 256 entries (black beyond PaletteLen)
    int32_t PaletteLen = 0;
    TGreyWeights Weights;
};

TRowSource RowSourceOf(TRSBitmap& Bitmap);

// Width pixels of a row of Src.Format as 24-bit colours (rs1g 0 or 255, rs8p palette,
// rs8g and rs16g grey (high byte), rs32f Trunc (v * 255), rsCMYK and rsCIELab by the
// colour conversions, rs48RGB the high bytes, rs32RGB without its fourth byte).
void RowToRGB24(const TRowSource& Src, const uint8_t* Row, TRGB* Dst, int32_t Width);

// Width grey levels of a row for black-and-white decisions: rs1g 0 or 255, rs8p the palette
// colour's grey, rs8g and rs32f (Trunc (v * 255)) through the weights as a grey colour,
// rs16g the value div 256, rs48RGB the grey of the high bytes, the other formats the grey
// of their 24-bit colour.
void RowToGray8(const TRowSource& Src, const uint8_t* Row, uint8_t* Dst, int32_t Width);

// Number of row bands for converting Src into Dst: 1 unless both hold their pixels in
// memory (file rows and virtual rows are mapped one at a time).
int32_t ConversionBands(TRSBitmap& Src, TRSBitmap* Dst);

} // namespace rs::convdetail
