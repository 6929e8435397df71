#pragma once
// ImageMagick's drawing of W x H: white shapes (Draw: its drawing arguments, "-fill" and
// "-draw" pairs) on black, as grey levels, row by row. Ppm is the scratch file it goes
// through.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "rsxbitmaps.h"
#include "tool_runner.h"

namespace rs::test {

inline std::vector<uint8_t> MagickMask(const std::string& Ppm, int32_t W, int32_t H,
                                       const std::vector<std::string>& Draw, bool Antialias) {
    std::vector<std::string> a{"convert", "-size", std::to_string(W) + "x" + std::to_string(H), "xc:black",
                               Antialias ? "-antialias" : "+antialias"};
    a.insert(a.end(), Draw.begin(), Draw.end());
    a.insert(a.end(), {"-depth", "8", "PPM:" + Ppm});
    EXPECT_EQ(RunTool(a), 0);
    TRSBitmap b;
    EXPECT_TRUE(ReadPPM(Ppm, b));
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            out.push_back(b.GetPixels(x, y).g);
    return out;
}

} // namespace rs::test
