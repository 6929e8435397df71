// libFuzzer target for the GIF and TIFF LZW coders: arbitrary bytes go through every
// decoder mode (GIF frame, raw 8-bit codes, TIFF in both fill orders, old-style TIFF), and
// every input also makes a round trip through both encoders, which must give it back.
//
// Build and run (from the repository root; vptr checks off so that the settings unit is
// not needed):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr
//     -Icodecs -Ifoundation -Iplatform tests/fuzz/lzw_fuzz.cpp codecs/rsgiflzw.cpp
//     codecs/rstifflzw.cpp foundation/rsdefs.cpp platform/classes.cpp platform/sysutils.cpp
//     platform/byteorder.cpp platform/syscolors.cpp platform/random.cpp
//     platform/graphics_types.cpp -o /tmp/lzw_fuzz
//   mkdir -p /tmp/lzw_corpus && /tmp/lzw_fuzz -max_total_time=60 /tmp/lzw_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "classes.h"
#include "fuzz_check.h"
#include "rsgiflzw.h"
#include "rstifflzw.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

void Decoders(const uint8_t* Data, size_t Size) {
    if (Size < 3)
        return;
    const uint8_t mode = Data[0];
    const int32_t w = 1 + Data[1] % 64;
    const int32_t h = 1 + Data[2] % 64;
    const uint8_t* body = Data + 3;
    const size_t len = Size - 3;
    std::vector<uint8_t> pix(static_cast<size_t>(w) * static_cast<size_t>(h));

    switch (mode % 4) {
    case 0:
    case 1: {
        TMemoryStream s;
        s.WriteBuffer(body, static_cast<int64_t>(len));
        s.SetPosition(0);
        GIFLZWDecompress(s, h, w, (mode & 4) != 0, pix.data(), mode % 4 == 1);
        if (s.Position() < 0 || s.Position() > static_cast<int64_t>(len))
            Fail();
        break;
    }
    default: {
        // The decoder works on the caller's buffer: an exact copy lets ASan see overreads.
        std::vector<uint8_t> comp(body, body + len);
        void* id = nullptr;
        for (int32_t r = 0; r < h + 2; ++r)
            if (TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), h, w, id,
                                  mode % 4 == 3 ? 2 : 1) == nullptr)
                break;
        TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
        if (id != nullptr)
            Fail();
        break;
    }
    }
}

void RoundTrips(const uint8_t* Data, size_t Size) {
    if (Size == 0)
        return;
    // GIF: 8-bit indices, one row; interlaced with a few rows when the size allows.
    {
        std::vector<uint8_t> pix(Data, Data + Size);
        const int32_t w = Size % 7 == 0 ? 7 : static_cast<int32_t>(Size);
        const int32_t h = static_cast<int32_t>(Size) / w;
        TMemoryStream s;
        GIFLZWCompress(s, h, w, h > 1, pix.data(), 8);
        s.SetPosition(0);
        std::vector<uint8_t> back(Size, 0);
        GIFLZWDecompress(s, h, w, h > 1, back.data(), false);
        if (back != pix || s.Position() != s.Size())
            Fail();
    }
    // TIFF: rows of up to 13 bytes.
    {
        TMemoryStream s;
        void* id = nullptr;
        const size_t row = 13;
        for (size_t i = 0; i < Size; i += row)
            TIFFLZWCompress(Data + i, static_cast<int32_t>(std::min(row, Size - i)), s, id);
        TIFFLZWCompress(nullptr, 0, s, id);
        std::vector<uint8_t> comp(static_cast<const uint8_t*>(s.Memory()),
                                  static_cast<const uint8_t*>(s.Memory()) + s.Size());
        const uint8_t* out = TIFFLZWDecompress(comp.data(), static_cast<int32_t>(comp.size()), 1,
                                               static_cast<int32_t>(Size), id, 1);
        if (out == nullptr || std::memcmp(out, Data, Size) != 0)
            Fail();
        TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    Decoders(Data, Size);
    RoundTrips(Data, Size);
    return 0;
}
