// libFuzzer target for the video-sample decoders. The first 13 bytes pick the decoder (byte
// 0), the frame's width and height (bytes 1-4 and 5-8, little-endian, limited to 4096) and its
// signed stride (bytes 9-12); the rest is the sample's buffer. A decode either fills the
// bitmap with a frame of the given size or answers false and leaves the bitmap as it was; it
// never reads outside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "rsmmf.h"

namespace mediasample_fuzz {

uint32_t Le32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

} // namespace mediasample_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace rs;
    if (Size < 13)
        return 0;
    const auto& decoders = MFVideoSampleDecoders();
    const auto& decoder = *decoders[Data[0] % decoders.size()];
    const uint32_t w = mediasample_fuzz::Le32(Data + 1) % 4097, h = mediasample_fuzz::Le32(Data + 5) % 4097;
    const auto stride = static_cast<int32_t>(mediasample_fuzz::Le32(Data + 9));
    // The buffer in a block of its own, so that a read past it is caught.
    const size_t len = Size - 13;
    auto* buffer = new uint8_t[len ? len : 1];
    std::memcpy(buffer, Data + 13, len);
    TRSBitmap b;
    b.Allocate(3, 1, TRSPixelFormat::rs24RGB);
    const bool ok = decoder.Decode(w, h, stride, buffer, static_cast<uint32_t>(len), &b);
    delete[] buffer;
    if (ok && (b.Width() != static_cast<int32_t>(w) || b.Height() != static_cast<int32_t>(h) ||
               b.PixelFormat() != TRSPixelFormat::rs24RGB))
        rs::fuzz::Fail("a decoded frame has another size or format");
    if (!ok && (b.Width() != 3 || b.Height() != 1))
        rs::fuzz::Fail("a refused sample changed the bitmap");
    return 0;
}
