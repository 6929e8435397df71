// libFuzzer target for the video container reader: arbitrary bytes are opened as a video
// file, and the first, last and a middle frame decoded. Opening fails or gives a count
// whose frames decode to frames within the size limit; nothing is read beyond the bytes.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target media_fuzz, seeds in corpus/media).
#include <cstddef>
#include <cstdint>

#include "codec_fuzz_util.h"
#include "mediafile.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMediaReader r;
    // Frames of at most a megapixel: a few bytes never make a large frame.
    r.MaxPixels = int64_t{1} << 20;
    if (!r.OpenMemory(data, size))
        return 0;
    if (r.FrameCount() <= 0)
        rs::fuzz::Fail();
    TMediaFrame f;
    for (int64_t i : {int64_t{0}, r.FrameCount() - 1, r.FrameCount() / 2, int64_t{0}})
        if (r.ReadFrame(i, f) &&
            (f.Width <= 0 || f.Height <= 0 || int64_t{f.Width} * f.Height > r.MaxPixels ||
             f.RGB.size() != size_t(f.Width) * size_t(f.Height) * 3))
            rs::fuzz::Fail();
    if (r.ReadFrame(r.FrameCount(), f) || r.ReadFrame(-1, f))
        rs::fuzz::Fail();
    return 0;
}
