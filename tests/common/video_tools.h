#pragma once
// The ffmpeg tools as the video tests' oracles: a stream's entries as ffprobe counts them, and
// one frame as ffmpeg decodes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "file_util.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::test {

// The entries of one stream ("v:0", "a:0"), "key=value" lines, frames counted by decoding.
inline std::string FfprobeStream(const std::string& File, const std::string& Stream,
                                 const std::string& Entries) {
    std::string out;
    RunToolCapture({"ffprobe", "-v", "error", "-select_streams", Stream, "-count_frames", "-show_entries",
                    "stream=" + Entries, "-of", "default=noprint_wrappers=1", File},
                   out);
    return out;
}

// Frame N of File as ffmpeg decodes it (selected by number, timestamps passed through), as
// 24-bit RGB bytes; empty when ffmpeg fails (the failure is reported).
inline std::vector<uint8_t> FfmpegFrameRGB(const TempDir& Dir, const std::string& File, int64_t N) {
    const std::string out = Dir.File("ref_" + std::to_string(N) + ".rgb");
    EXPECT_EQ(
        RunTool({"ffmpeg", "-v", "error", "-y", "-i", File, "-vf", "select=eq(n\\," + std::to_string(N) + ")",
                 "-fps_mode", "passthrough", "-frames:v", "1", "-pix_fmt", "rgb24", "-f", "rawvideo", out}),
        0)
        << File << " frame " << N;
    return ReadBytes(out);
}

} // namespace rs::test
