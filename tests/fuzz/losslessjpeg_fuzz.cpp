// libFuzzer target for the lossless JPEG decoder: arbitrary bytes are decoded as a fragment,
// for the frame its first start of frame announces (when that is small) and for a frame of
// another size, into byte and word buffers, from memory and through a stream. The decoder
// never writes past the buffer it was given (ASan watches), and a refused stream leaves the
// buffer untouched.
//
// Build and run: see tests/fuzz/CMakeLists.txt (target losslessjpeg_fuzz, seeds in
// corpus/losslessjpeg).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec_fuzz_util.h"
#include "rslosslessjpeg.h"

using namespace rs;
using namespace rs::fuzz;

namespace {

void Try(const uint8_t* data, size_t size, int32_t Rows, int32_t Columns, int32_t Components, bool Words) {
    if (Rows < 1 || Columns < 1 || Components < 1 ||
        int64_t{Rows} * Columns * Components > (int64_t{1} << 20))
        return;
    const size_t n =
        static_cast<size_t>(Rows) * static_cast<size_t>(Columns) * static_cast<size_t>(Components);
    std::vector<uint16_t> words(Words ? n : 0, 0x1234);
    std::vector<uint8_t> bytes(Words ? 0 : n, 0x12);
    TLosslessJPEGTarget t;
    t.Rows = Rows;
    t.Columns = Columns;
    t.Components = Components;
    t.Capacity = n;
    t.Output16 = Words ? words.data() : nullptr;
    t.Output8 = Words ? nullptr : bytes.data();
    int32_t last = -1;
    TRSProgressEvent ev = [&](TObject*, int32_t per) {
        if (per < 0 || per > 100 || per == last)
            Fail();
        last = per;
    };
    const bool ok = DecodeLosslessJPEGBuffer(data, size, t, ev, nullptr);
    if (!ok) {
        for (uint16_t w : words)
            if (w != 0x1234)
                Fail();
        for (uint8_t b : bytes)
            if (b != 0x12)
                Fail();
    }
    TMemoryStream s;
    FillStream(s, data, size);
    if (DecodeLosslessJPEG(s, t, {}, nullptr, static_cast<int64_t>(size)) != ok)
        Fail();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t rows = 0, cols = 0, comps = 0;
    for (size_t i = 0; i + 9 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xC3) {
            rows = (data[i + 5] << 8) | data[i + 6];
            cols = (data[i + 7] << 8) | data[i + 8];
            comps = data[i + 9];
            break;
        }
    Try(data, size, rows, cols, comps, true);
    Try(data, size, rows, cols, comps, false);
    Try(data, size, rows + 1, cols, comps, true);
    return 0;
}
