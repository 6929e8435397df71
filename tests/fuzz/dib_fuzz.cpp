// libFuzzer target for the packed-DIB reader: arbitrary bytes are read as a packed DIB
// (whole, and with the pixels given apart from the header), put into a DIB section, and
// gamma-corrected; what reads successfully is packed again by the writer and must read
// back to the same pixels. The raw YUV frame decoders get the same bytes as a frame of a
// size taken from the first bytes.
//
// Build and run (from the repository root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr
//     -Ibitmap -Ifoundation -Iplatform tests/fuzz/dib_fuzz.cpp bitmap/*.cpp
//     foundation/*.cpp platform/*.cpp -llcms2 -lz -lcrypto -ldl -lpthread -o /tmp/dib_fuzz
//   mkdir -p /tmp/dib_corpus && cp tests/data/bmp/*.bmp /tmp/dib_corpus/ &&
//   /tmp/dib_fuzz -max_total_time=600 -rss_limit_mb=2048 /tmp/dib_corpus
// (the BMP files of the corpus start with their 14-byte file header; the target skips it
// when the input starts with "BM", so they seed the reader with real DIBs).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_check.h"
#include "rsdibhelpers.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

void CheckRoundTrip(TRSBitmap& b) {
    if (b.IsEmpty())
        Fail();
    if (b.PixelFormat() != TRSPixelFormat::rs1g && b.PixelFormat() != TRSPixelFormat::rs24RGB)
        Fail();
    if (static_cast<int64_t>(b.Width()) * b.Height() > 4000000)
        return; // keep the run fast
    const TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96);
    if (dib.empty())
        Fail();
    TRSBitmap back;
    const uint16_t bc = CopyDIBToBitmap(dib, &back);
    if (bc != (b.PixelFormat() == TRSPixelFormat::rs1g ? 1 : 24))
        Fail();
    if (back.Width() != b.Width() || back.Height() != b.Height() || back.PixelFormat() != b.PixelFormat())
        Fail();
    const size_t rowBytes = b.PixelFormat() == TRSPixelFormat::rs1g ? (static_cast<size_t>(b.Width()) + 7) / 8
                                                                    : b.Width() * size_t{3};
    for (int32_t y = 0; y < b.Height(); ++y) {
        std::vector<uint8_t> row(static_cast<const uint8_t*>(b.GetScanLine(y)),
                                 static_cast<const uint8_t*>(b.GetScanLine(y)) + rowBytes);
        if (std::memcmp(row.data(), back.GetScanLine(y), rowBytes) != 0)
            Fail();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size >= 14 && Data[0] == 'B' && Data[1] == 'M') {
        Data += 14;
        Size -= 14;
    }
    // Whole block.
    {
        TRSBitmap b;
        if (CopyDIBToBitmap(Data, Size, &b) != 0)
            CheckRoundTrip(b);
    }
    // Header apart from the pixels (copied, so reads past either part are caught).
    if (Size >= 40) {
        const size_t split = 40 + (Size > 40 ? Data[Size - 1] % (Size - 40 + 1) : 0);
        std::vector<uint8_t> head(Data, Data + split), pixels(Data + split, Data + Size);
        TRSBitmap b;
        if (CopyDIBToBitmap(head.data(), head.size(), &b, pixels.data(), pixels.size()) != 0)
            CheckRoundTrip(b);
    }
    // Into a DIB section.
    {
        TRSDibbitmap d;
        if (DIBToDibBitmap(Data, Size, &d) != 0 && (d.Bits() == nullptr || d.Width() <= 0))
            Fail();
    }
    // Gamma in place on a copy.
    {
        TRSPackedDIB copy(Data, Data + Size);
        ApplyGammaToDIB(copy, 2.2);
    }
    // Raw frames of a small size.
    if (Size >= 2) {
        const int32_t w = 1 + Data[0] % 64, h = 1 + Data[1] % 64;
        TRSBitmap f(w, h, TRSPixelFormat::rs24RGB);
        decltype(&DecodeYUY2) decoders[] = {DecodeIYU1, DecodeIYU2, DecodeUYVY, DecodeYVYU,
                                            DecodeY41P, DecodeY211, DecodeCLJR, DecodeYVU9,
                                            DecodeYV12, DecodeI420, DecodeYUY2};
        for (auto dec : decoders)
            dec(Data + 2, Size - 2, &f, (Data[0] & 1) != 0);
        DecodeNV12(Data + 2, Size - 2, &f, true, Data[1] % 3 == 0 ? 0 : w + Data[1] % 5, 0);
    }
    return 0;
}
