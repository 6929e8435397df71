#pragma once
// Pixels of a 24-bit class-library bitmap for the drawing tests: one pixel as r, g, b, the
// box of the pixels that match a rule, and the whole picture as a binary PPM.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

#include "graphics.h"

namespace rs::test {

struct InkRgb {
    uint8_t r, g, b;
};

inline InkRgb InkPixel(const TBitmap& bmp, int32_t x, int32_t y) {
    const uint8_t* p = bmp.ScanLine(y) + x * 3;
    return InkRgb{p[2], p[1], p[0]};
}

// Bounding box (exclusive right and bottom) of the pixels that match; (0, 0, 0, 0) when none.
inline TRect InkBox(const TBitmap& bmp, const std::function<bool(InkRgb)>& match) {
    TRect r{bmp.Width(), bmp.Height(), 0, 0};
    for (int32_t y = 0; y < bmp.Height(); ++y)
        for (int32_t x = 0; x < bmp.Width(); ++x)
            if (match(InkPixel(bmp, x, y))) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r.Right == 0 ? TRect{0, 0, 0, 0} : r;
}

// The picture as a binary PPM (P6, R G B).
inline void WriteTBitmapPPM(const TBitmap& b, const std::string& file) {
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const uint8_t* p = b.ScanLine(y) + x * 3;
            const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
            out.write(rgb, 3);
        }
}

} // namespace rs::test
