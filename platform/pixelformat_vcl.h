#pragma once
// The class library's bitmap pixel formats, as a class-library bitmap (TBitmap) reports
// them. pfDevice means "whatever the display uses" and pfCustom an unusual layout; neither
// has a fixed bit count.
#include <cstdint>

namespace rs {

enum class TPixelFormat : uint8_t {
    pfDevice = 0,
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3,
    pf15bit = 4,
    pf16bit = 5,
    pf24bit = 6,
    pf32bit = 7,
    pfCustom = 8,
};
constexpr int TPixelFormatCount = 9;
static_assert(static_cast<int>(TPixelFormat::pfCustom) + 1 == TPixelFormatCount);

// Bit count of a format; 0 for pfDevice and pfCustom.
constexpr int32_t PixelFormatBitCount(TPixelFormat F) {
    switch (F) {
    case TPixelFormat::pf1bit:
        return 1;
    case TPixelFormat::pf4bit:
        return 4;
    case TPixelFormat::pf8bit:
        return 8;
    case TPixelFormat::pf15bit:
        return 15;
    case TPixelFormat::pf16bit:
        return 16;
    case TPixelFormat::pf24bit:
        return 24;
    case TPixelFormat::pf32bit:
        return 32;
    default:
        return 0;
    }
}

} // namespace rs
