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

} // namespace rs
