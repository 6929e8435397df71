// libFuzzer target for the raw bitmap record reader: arbitrary bytes are read as a record from
// a buffer, from a memory stream and from a stream that cannot seek or tell its size (as a
// pipe, handing out odd-sized pieces); all three readers must agree. What reads successfully is
// written again, must repeat the input's fields and rows, and must read back to the same
// record.
//
// Build and run (from the repository root):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize=vptr
//     -Ibitmap -Ifoundation -Iplatform tests/fuzz/rawstream_fuzz.cpp bitmap/*.cpp
//     foundation/*.cpp platform/*.cpp -llcms2 -lz -lcrypto -ldl -lpthread -o /tmp/rawstream_fuzz
//   mkdir -p /tmp/rawstream_corpus && /tmp/rawstream_fuzz -max_total_time=600
//     -rss_limit_mb=2048 /tmp/rawstream_corpus
// With an empty corpus the target seeds itself: inputs shorter than 12 bytes are turned into
// a small valid record (format, size and alpha taken from those bytes).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "byteorder.h"
#include "classes.h"
#include "fuzz_check.h"
#include "rsxbitmaps_raw.h"

using namespace rs;

namespace {

using rs::fuzz::Fail;

// A stream over bytes that cannot seek and hands out at most Step bytes per read.
class PipeLike : public TStream {
  public:
    PipeLike(const std::vector<uint8_t>& Data, int64_t Step) : fData(Data), fStep(Step) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t left = static_cast<int64_t>(fData.size()) - fPos;
        const int64_t n = Count < fStep ? (Count < left ? Count : left) : (fStep < left ? fStep : left);
        if (n <= 0)
            return 0;
        std::memcpy(Buffer, fData.data() + fPos, static_cast<size_t>(n));
        fPos += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return -1; }

  private:
    const std::vector<uint8_t>& fData;
    int64_t fStep;
    int64_t fPos = 0;
};

std::vector<uint8_t> Save(TRSBitmap& b) {
    std::vector<uint8_t> out(static_cast<size_t>(CalcRAWSize(b)));
    if (!SaveRAWToBufferOrStream(b, out.data(), static_cast<int64_t>(out.size()), nullptr, false))
        Fail();
    return out;
}

// A valid record built from a few bytes, so that mutations start from real records.
std::vector<uint8_t> Seed(const uint8_t* data, size_t size) {
    TRSBitmap b;
    const auto pf = static_cast<TRSPixelFormat>(1 + (size > 0 ? data[0] % 10 : 4));
    const int32_t w = 1 + (size > 1 ? data[1] % 9 : 2);
    const int32_t h = 1 + (size > 2 ? data[2] % 5 : 1);
    b.SetBitAlignment(size > 3 && (data[3] & 1) ? 8 : 32);
    if (!b.Allocate(w, h, pf))
        Fail();
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int64_t i = 0; i < b.RowLen64(); ++i)
            row[i] = static_cast<uint8_t>(i * 7 + y * 13 + size);
    }
    if (size > 4 && (data[4] & 1))
        b.SetAlpha(0, 0, 3);
    return Save(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input;
    if (size < 12) {
        input = Seed(data, size);
    } else {
        input.assign(data, data + size);
    }

    TRSBitmap fromBuffer;
    const bool okBuffer =
        LoadRAWFromBufferOrStream(fromBuffer, input.data(), static_cast<int64_t>(input.size()), nullptr);

    TMemoryStream s;
    s.WriteBuffer(input.data(), static_cast<int64_t>(input.size()));
    s.SetPosition(0);
    TRSBitmap fromStream;
    const bool okStream = LoadRAWFromBufferOrStream(fromStream, nullptr, 0, &s);
    if (okBuffer != okStream)
        Fail();

    PipeLike pipe(input, 1 + static_cast<int64_t>(input.size() % 4093));
    TRSBitmap fromPipe;
    const bool okPipe = LoadRAWFromBufferOrStream(fromPipe, nullptr, 0, &pipe);
    if (okPipe != okBuffer)
        Fail();
    if (!okBuffer)
        return 0;
    if (Save(fromPipe) != Save(fromBuffer))
        Fail();

    // Written again, the record from the width onwards is the input's: every field, row and
    // padding byte is kept. (The version is written as 0, and a palette shorter than the
    // image's is written in full, so only the part after the palette is compared.) Records
    // of empty images are written with width and height 0.
    const std::vector<uint8_t> again = Save(fromBuffer);
    if (!fromBuffer.IsEmpty()) {
        const size_t inTail = 20 + 3 * static_cast<size_t>(GetInt32LE(input.data() + 16));
        const size_t outTail = 20 + 3 * static_cast<size_t>(fromBuffer.PaletteLength());
        const size_t n = again.size() - outTail;
        if (inTail + n > input.size())
            Fail();
        if (static_cast<int64_t>(inTail + n) != s.Position())
            Fail();
        if (std::memcmp(again.data() + outTail, input.data() + inTail, n) != 0)
            Fail();
    }

    TRSBitmap back;
    if (!LoadRAWFromBufferOrStream(back, again.data(), static_cast<int64_t>(again.size()), nullptr))
        Fail();
    if (Save(back) != again)
        Fail();
    return 0;
}
