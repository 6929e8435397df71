#pragma once
// On an X display (QT_QPA_PLATFORM=xcb): the X server's own screenshot of a window (by
// ImageMagick's import) must hold exactly the pixels of the widget's rendering Shot. Does
// nothing on other platforms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bitmap_test_util.h"
#include "graphics.h"
#include "qtapp.h"
#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {

inline void ExpectXShotEquals(uint64_t WindowId, const TBitmap& Shot) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) != "xcb")
        return;
    RS_REQUIRE_TOOLS("import");
    ProcessGuiEvents(100);
    TempDir dir;
    const std::string file = dir.File("x.ppm");
    ASSERT_EQ(RunTool({"import", "-window", std::to_string(WindowId), "-depth", "8", "PPM:" + file}), 0);
    TRSBitmap x;
    ASSERT_TRUE(ReadPPM(file, x));
    ASSERT_EQ(x.Width(), Shot.Width());
    ASSERT_EQ(x.Height(), Shot.Height());
    int wrong = 0;
    for (int y = 0; y < x.Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(x.GetScanLine(y));
        const uint8_t* q = Shot.ScanLine(y);
        for (int i = 0; i < 3 * x.Width(); ++i)
            wrong += p[i] != q[i];
    }
    EXPECT_EQ(wrong, 0) << "channel values that differ between the X server's picture and the widget's";
}

} // namespace rs::test
