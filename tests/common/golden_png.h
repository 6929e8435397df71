#pragma once
// Comparison of a drawing with a committed golden PNG through Pillow (an independent
// reader): the test fails when python3 with Pillow and numpy is missing. RS_UPDATE_GOLDEN=1
// writes the drawing as the new golden first (look at it before committing it).
//
// Tolerance: the two pictures have the same size and at most MaxBadFraction of their pixels
// differ by more than MaxChannelDiff in any channel (antialiased edges and glyph hinting may
// move by a level or two between library versions; a wrong shape or a missing text does not
// pass).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "graphics.h"
#include "required_tool.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {

// Compares the picture file Picture (any format Pillow reads) with RS_TEST_DATA/<Golden>.
inline void ExpectFileMatchesGolden(const std::string& Picture, const std::string& Golden,
                                    int MaxChannelDiff = 24, double MaxBadFraction = 0.005) {
    const std::string golden = std::string(RS_TEST_DATA) + "/" + Golden;
    std::string python;
    ASSERT_TRUE(FoundPython("PIL.Image, numpy", python));
    if (const char* update = std::getenv("RS_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_EQ(RunTool({python, "-c",
                           "import sys; from PIL import Image; "
                           "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])",
                           Picture, golden}),
                  0);
    }
    const char* script = "import sys, numpy as np\n"
                         "from PIL import Image\n"
                         "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)\n"
                         "b = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int32)\n"
                         "if a.shape != b.shape: print('shape', a.shape, b.shape); sys.exit(2)\n"
                         "bad = (np.abs(a - b).max(axis=2) > int(sys.argv[3])).mean()\n"
                         "print(bad)\n";
    std::string out;
    ASSERT_EQ(RunToolCapture({python, "-c", script, Picture, golden, std::to_string(MaxChannelDiff)}, out), 0)
        << Golden << ": " << out;
    const bool matches = std::atof(out.c_str()) <= MaxBadFraction;
    EXPECT_TRUE(matches) << Golden << ": fraction of differing pixels " << out;
    // A picture that differs is kept for a look where RS_GOLDEN_FAILED_DIR names a folder.
    if (const char* keep = std::getenv("RS_GOLDEN_FAILED_DIR"); !matches && keep && *keep) {
        std::string name = Golden;
        std::replace(name.begin(), name.end(), '/', '_');
        RunTool({python, "-c",
                 "import sys; from PIL import Image; "
                 "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2])",
                 Picture, std::string(keep) + "/" + name});
    }
}

// Compares the 24-bit bitmap with RS_TEST_DATA/<Golden>.
inline void ExpectMatchesGolden(const TBitmap& Bmp, const std::string& Golden, int MaxChannelDiff = 24,
                                double MaxBadFraction = 0.005) {
    TempDir dir;
    const std::string ppm = dir.File("drawn.ppm");
    WriteTBitmapPPM(Bmp, ppm);
    ExpectFileMatchesGolden(ppm, Golden, MaxChannelDiff, MaxBadFraction);
}

} // namespace rs::test
