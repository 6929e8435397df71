// libFuzzer target for the strips of buffered scanner transfers: the image size, depth and
// strip record (sizes, offsets, bytes written) come from the input, the strip's bytes are the
// rest. A strip never reads past its bytes or writes past the bitmap, and what it reports as
// received lies inside the bitmap.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "rstwainxfer.h"
#include "rsxbitmaps.h"

namespace twainstrip_fuzz {

uint32_t Take32(const uint8_t*& P, size_t& Left) {
    uint32_t v = 0;
    const size_t n = Left < 4 ? Left : 4;
    std::memcpy(&v, P, n);
    P += n;
    Left -= n;
    return v;
}

} // namespace twainstrip_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    using namespace twainstrip_fuzz;
    if (Size < 4)
        return 0;
    const int32_t w = 1 + Data[0] % 48, h = 1 + Data[1] % 48;
    static const int32_t kBits[] = {1, 8, 16, 24, 48, 4};
    const int32_t bits = kBits[Data[2] % 6];
    const bool native = (Data[3] & 1) != 0;
    const uint8_t* p = Data + 4;
    size_t left = Size - 4;
    rs::TW_IMAGEMEMXFER s;
    s.BytesPerRow = Take32(p, left) % 4096;
    s.Columns = Take32(p, left);
    s.Rows = Take32(p, left);
    s.XOffset = Take32(p, left);
    s.YOffset = Take32(p, left);
    s.BytesWritten = Take32(p, left);
    // The strip's bytes in a block of their own, so reading past them is seen.
    std::vector<uint8_t> mem(p, p + left);
    s.Memory.Length = static_cast<uint32_t>(mem.size());
    s.Memory.TheMem = mem.empty() ? nullptr : mem.data();
    using F = rs::TRSPixelFormat;
    F format = F::rs24RGB;
    if (bits == 1)
        format = F::rs1g;
    else if (native && bits == 8)
        format = F::rs8g;
    else if (native && bits == 16)
        format = F::rs16g;
    else if (native && bits == 48)
        format = F::rs48RGB;
    rs::TRSBitmap b;
    if (!b.Allocate(w, h, format))
        return 0;
    rs::TRSTwainReceivedRect got;
    if (rs::TwainCopyBuffer(b, bits, native, s, got)) {
        if (got.Left < 0 || got.Top < 0 || got.Right >= w || got.Bottom >= h || got.Right < got.Left ||
            got.Bottom < got.Top)
            rs::fuzz::Fail("the received part lies outside the bitmap");
        rs::TwainFixBitmapSize(b, got);
        if (b.Width() != got.Right - got.Left + 1 || b.Height() != got.Bottom - got.Top + 1)
            rs::fuzz::Fail("the crop is not the received part");
    }
    return 0;
}
