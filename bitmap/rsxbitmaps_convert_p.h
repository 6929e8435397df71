#pragma once
// Internals shared by the row routines of the pixel formats, the format conversion and the
// black-and-white conversions. Not a public header: only bitmap/*.cpp include it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "rsbwconvert.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rspixelrows.h"
#include "rsxbitmaps.h"

namespace rs::convdetail {

// v limited to 0..1 (NaN counts as 0), then Trunc (v * 255) or Trunc (v * 65535).
inline uint8_t FloatToByte(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<uint8_t>(static_cast<double>(v) * 255.0);
}
inline uint16_t FloatToWord(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 65535;
    return static_cast<uint16_t>(static_cast<double>(v) * 65535.0);
}

// Unaligned loads and stores of row values (rows with 8-bit alignment need not keep
// 16- or 32-bit values aligned).
template <class T> inline T Load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T> inline void Store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// The level 0..255 of sample X of a one-sample row: a byte as it is, the high byte of a
// word, a Single limited to 0..1 (FloatToByte).
template <class T> inline uint8_t SampleLevel(const uint8_t* Row, int32_t X) {
    if constexpr (sizeof(T) == 1)
        return Row[X];
    else if constexpr (std::is_same_v<T, uint16_t>)
        return static_cast<uint8_t>(Load<uint16_t>(Row + 2 * static_cast<size_t>(X)) >> 8);
    else if constexpr (std::is_same_v<T, float>)
        return FloatToByte(Load<float>(Row + 4 * static_cast<size_t>(X)));
    else
        return 0;
}

inline uint8_t BitAt(const uint8_t* s, int32_t x) {
    return (s[x >> 3] >> (7 - (x & 7))) & 1;
}

// Dither levels 0..64 of an 8-bit and a 16-bit grey: the value shr 2 (shr 10), except that
// full white is 64, which beats every matrix cell (63 would leave one pixel in 64 black).
inline int32_t Level8(uint8_t g) {
    return g == 255 ? 64 : g >> 2;
}
inline int32_t Level16(uint16_t v) {
    return v == 65535 ? 64 : v >> 10;
}

// Writes Width 1-bit pixels: bit set when M[x mod 8][y mod 8] < level(x).
template <class Level> inline void OrderedRow(uint8_t* d, int32_t w, int32_t y, Level level) {
    const int32_t my = y & 7;
    for (int32_t x0 = 0; x0 < w; x0 += 8) {
        uint8_t byte = 0;
        const int32_t n = std::min(8, w - x0);
        for (int32_t i = 0; i < n; ++i)
            if (kBayer8[(x0 + i) & 7][my] < level(x0 + i))
                byte |= static_cast<uint8_t>(0x80 >> i);
        d[x0 >> 3] = byte;
    }
}

inline uint16_t Grey16From8(TRGB c) {
    return static_cast<uint16_t>((c.r * 257u * 212u + c.g * 257u * 713u + c.b * 257u * 75u) / 1000u);
}
inline uint16_t Grey16From16(uint16_t r, uint16_t g, uint16_t b) {
    return static_cast<uint16_t>((r * 212u + g * 713u + b * 75u) / 1000u);
}
inline float GreyFFrom8(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<float>((r * 0.2126 + g * 0.7152 + b * 0.0722) / 255.0);
}
inline TRGB PalAt(const TRSRowContext& c, uint8_t i) {
    return i < c.PaletteLen ? c.Palette[i] : TRGB{};
}
inline TRGB Grey3(uint8_t v) {
    return TRGB{v, v, v};
}
inline TRGB Rgb48To24(const uint8_t* p) {
    return TRGB{static_cast<uint8_t>(Load<uint16_t>(p + 4) >> 8),
                static_cast<uint8_t>(Load<uint16_t>(p + 2) >> 8),
                static_cast<uint8_t>(Load<uint16_t>(p) >> 8)};
}
inline void Put48(uint8_t* d, uint16_t r, uint16_t g, uint16_t b) {
    Store<uint16_t>(d, r);
    Store<uint16_t>(d + 2, g);
    Store<uint16_t>(d + 4, b);
}
inline void Put32(uint8_t* d, TRGB c) {
    d[0] = c.b;
    d[1] = c.g;
    d[2] = c.r;
    d[3] = 255;
}
inline uint8_t StretchValue(int32_t v, const TRSRowContext& c) {
    // Limited to Black .. White by the one clamp rule: with Black above White the lower
    // bound wins, so the values up to Black go black and the rest white.
    const int32_t t = ClampInteger(v, c.Black, c.White);
    const double s = Trunc(static_cast<double>(t - c.Black) / static_cast<double>(c.White - c.Black) * 255.0);
    return static_cast<uint8_t>(std::clamp<double>(s, 0.0, 255.0));
}

} // namespace rs::convdetail

// Defines a row routine of the form "each pixel of s (SB bytes) becomes d (DB bytes)"; the
// body sees s, d, y and c.
#define RS_PIXEL_KERNEL(SB, DB, BODY)                                                                        \
    [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TRSRowContext& c) {                         \
        (void)y;                                                                                             \
        (void)c;                                                                                             \
        for (int32_t x = 0; x < w; ++x, s += (SB), d += (DB)) {                                              \
            BODY;                                                                                            \
        }                                                                                                    \
    }
