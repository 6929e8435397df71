#pragma once
// What the video tests of acquisition share: a short clip of ffmpeg's test pattern in one of
// the containers, and a bitmap's pixels in ffmpeg's byte order to set beside its frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rsxbitmaps.h"
#include "tool_runner.h"

namespace rs::test {

// Frames of testsrc (Size "WxH", 25 fps) into File, coded as its container is usually filled:
// "mp4" MPEG-4 part 2, "mkv" FFV1, anything else MJPEG.
inline int MakeTestClip(const std::string& File, const std::string& Kind, const std::string& Size,
                        int Frames) {
    const char* codec = Kind == "mp4" ? "mpeg4" : Kind == "mkv" ? "ffv1" : "mjpeg";
    return RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=" + Size + ":rate=25",
                    "-frames:v", std::to_string(Frames), "-c:v", codec, "-pix_fmt", "yuv420p", File});
}

// The bitmap's rows (blue first) as red-first bytes, top row first.
inline std::vector<uint8_t> BitmapRGB(TRSBitmap& B) {
    std::vector<uint8_t> out;
    for (int y = 0; y < B.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int x = 0; x < B.Width(); ++x)
            out.insert(out.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
    }
    return out;
}

} // namespace rs::test
