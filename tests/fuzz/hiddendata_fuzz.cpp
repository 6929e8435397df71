// libFuzzer target for reading data hidden in pixels: the pixels of an image come from
// anywhere, so the header in their low bits is outside data. Byte 0 and 1 give the size
// (1 .. 64 each), the rest fills the colour bytes (repeated). Reading must never report a
// block longer than the image can hold, never write past the caller's buffer, and must not
// change the image.
//
// Build and run: see CMakeLists.txt in this folder (RS_FUZZ=ON, target hiddendata_fuzz).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rastrumproc.h"
#include "rsxbitmaps.h"

using namespace rs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 3)
        return 0;
    const int32_t w = Data[0] % 64 + 1, h = Data[1] % 64 + 1;
    TRSBitmap img(w, h, TRSPixelFormat::rs24RGB);
    size_t k = 2;
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(img.GetScanLine(y));
        for (int32_t i = 0; i < w * 3; ++i) {
            row[i] = Data[k];
            k = k + 1 < Size ? k + 1 : 2;
        }
    }
    TRSBitmap before(&img);
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    const int32_t space = proc->GetHiddenDataSpace();
    const int32_t len = proc->ReadHiddenData(nullptr, 0);
    if (len < 0 || len > space)
        std::abort();
    // A short buffer with a guard byte after it.
    std::vector<uint8_t> buf(6, 0xA5);
    const int32_t len2 = proc->ReadHiddenData(buf.data(), 5);
    if (len2 != len || buf[5] != 0xA5)
        std::abort();
    const std::string text = proc->ReadHiddenText();
    if (static_cast<int32_t>(text.size()) != len)
        std::abort();
    for (int32_t y = 0; y < h; ++y)
        if (std::memcmp(img.GetScanLine(y), before.GetScanLine(y), static_cast<size_t>(w) * 3) != 0)
            std::abort();
    return 0;
}
