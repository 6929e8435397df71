// libFuzzer target for the clipboard image decoder of the processing component: a block that
// any program may have put on the clipboard, read as the raw bitmap record, a packed DIB or a
// PNG (the first input byte picks which; the rest is the block). A block must decode or fail
// cleanly without touching the target, never allocate what it does not hold, and a decoded
// raw record must survive being written and read again.
//
// Build and run: see CMakeLists.txt in this folder (RS_FUZZ=ON, target clipimage_fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "clipboard.h"
#include "rsclipimage.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_raw.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    const uint32_t formats[3] = {RastrumRawClipboardFormat(), CF_DIB, PNGClipboardFormat()};
    const uint32_t format = formats[Data[0] % 3];
    const std::vector<uint8_t> block(Data + 1, Data + Size);
    TRSBitmap target(3, 2, TRSPixelFormat::rs8g);
    target.Fill(42.0);
    if (!DecodeClipboardImage(format, block, target)) {
        // A refused block leaves the target as it was.
        if (target.Width() != 3 || target.Height() != 2 || target.PixelFormat() != TRSPixelFormat::rs8g ||
            target.GetPixels_rs8(2, 1) != 42)
            std::abort();
        return 0;
    }
    if (target.IsEmpty())
        return 0;
    if (format == RastrumRawClipboardFormat()) {
        const int64_t size = CalcRAWSize(target);
        std::vector<uint8_t> again(static_cast<size_t>(size));
        if (!SaveRAWToBufferOrStream(target, again.data(), size, nullptr, false))
            std::abort();
        TRSBitmap back;
        if (!DecodeClipboardImage(format, again, back) || back.Width() != target.Width() ||
            back.Height() != target.Height() || back.PixelFormat() != target.PixelFormat())
            std::abort();
    }
    return 0;
}
