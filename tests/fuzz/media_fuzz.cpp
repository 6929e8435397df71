// libFuzzer target for the video container reader: arbitrary bytes are opened as a video
// file, and the first, last and a middle frame decoded. Opening fails or gives a count
// whose frames decode to frames within the size limit; nothing is read beyond the bytes.
// The first frame is also converted into rows of the receiver's own, stored bottom-up with
// padding as a bitmap stores them: the same size, and nothing written outside the rows.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target media_fuzz, seeds in corpus/media).
#include <cstddef>
#include <cstdint>
#include <vector>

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

    // The pixels are not compared with the RGB frame's: a damaged frame may come out
    // differently from one decode to the next (what the decoder did not reach keeps its
    // buffer's last content); the tests compare whole streams with the command-line tools.
    TMediaFrame rgb, placed;
    if (!r.ReadFrame(0, rgb))
        return 0;
    std::vector<uint8_t> rows;
    ptrdiff_t stride = 0;
    placed.Place = [&](int32_t W, int32_t H, uint8_t*& Rows, ptrdiff_t& Stride) {
        stride = ptrdiff_t{W} * 3 + 5;
        rows.assign(static_cast<size_t>(stride) * static_cast<size_t>(H), 0xA5);
        Rows = rows.data() + stride * (H - 1);
        Stride = -stride;
        return true;
    };
    if (!r.ReadFrame(0, placed))
        return 0;
    if (placed.Width != rgb.Width || placed.Height != rgb.Height || !placed.RGB.empty())
        rs::fuzz::Fail();
    for (int32_t y = 0; y < placed.Height; ++y)
        for (ptrdiff_t pad = ptrdiff_t{placed.Width} * 3; pad < stride; ++pad)
            if (rows[static_cast<size_t>(stride * y + pad)] != 0xA5)
                rs::fuzz::Fail();
    return 0;
}
