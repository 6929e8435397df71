// Packed DIBs and raw video frames on a 1920 x 1080 image: packing (24 and 8 bits),
// unpacking (24, 8, 32 bits and 5-6-5 bit fields), and the YUY2, I420 and NV12 frame
// decoders, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "rsdibhelpers.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace dib_bench {

// At this width, rows of 8, 16, 24 and 32 bits take 1920, 3840, 5760 and 7680 bytes, all multiples
// of four, so 32-bit row alignment adds no padding.
constexpr int32_t kW = 1920;
constexpr int32_t kH = 1080;

std::vector<uint8_t> RandomBytes(size_t n) {
    // The seed is fixed and the generator is made anew on each call, so equal sizes give equal
    // bytes and runs can be compared.
    std::mt19937 rng(7);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Appends v low byte first, as DIB fields are stored: 0xF800 becomes 00 F8 00 00.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A packed DIB of random pixels (and table or masks) of the given layout.
std::vector<uint8_t> MakeDIB(int bits, uint32_t compression) {
    std::vector<uint8_t> d;
    Put32(d, 40);
    Put32(d, kW);
    // A positive height marks the rows as stored bottom-up.
    Put32(d, kH);
    d.push_back(1);
    d.push_back(0);
    d.push_back(static_cast<uint8_t>(bits));
    d.push_back(0);
    Put32(d, compression);
    // These five zero fields bring the header to the 40 bytes it declares: 12 + 4 + 4 + 20. The
    // colours-used field is among them, and zero there means a full table, 256 entries at 8 bits.
    for (int i = 0; i < 5; ++i)
        Put32(d, 0);
    if (compression == BI_BITFIELDS) {
        Put32(d, 0xF800);
        Put32(d, 0x07E0);
        Put32(d, 0x001F);
    }
    // The product repeats i in the three colour bytes, so entry 0x80 is 0x00808080, a grey. With
    // all 256 entries present, every random pixel byte is a valid index.
    if (bits == 8)
        for (int i = 0; i < 256; ++i)
            Put32(d, static_cast<uint32_t>(i * 0x010101));
    const auto px = RandomBytes(static_cast<size_t>(CalcRowLength(kW, bits, 32)) * kH);
    d.insert(d.end(), px.begin(), px.end());
    return d;
}

void SetBytes(benchmark::State& state, int64_t perIteration) {
    state.SetBytesProcessed(state.iterations() * perIteration);
}

void BM_Memcpy(benchmark::State& state) {
    const auto src = RandomBytes(static_cast<size_t>(kW) * kH * 3);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    SetBytes(state, static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_Memcpy);

void BM_Pack(benchmark::State& state) {
    const auto pf = static_cast<TRSPixelFormat>(state.range(0));
    TRSBitmap b(kW, kH, pf);
    for (auto _ : state) {
        // The DIB is a new object in each pass, so creating and destroying it is part of the time.
        TRSPackedDIB dib = CopyBitmaptoDIBEx(&b, 0, 0, 0, 0, 96, 96);
        benchmark::DoNotOptimize(dib.data());
    }
    SetBytes(state, b.ImageSize());
}
BENCHMARK(BM_Pack)
    ->Arg(static_cast<int>(TRSPixelFormat::rs24RGB))
    ->Arg(static_cast<int>(TRSPixelFormat::rs8g));

void BM_Unpack(benchmark::State& state) {
    const auto dib = MakeDIB(static_cast<int>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    // The bitmap outlives the loop, so later passes decode into one that has already been used.
    TRSBitmap b;
    for (auto _ : state) {
        CopyDIBToBitmap(dib.data(), dib.size(), &b);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetBytes(state, static_cast<int64_t>(kW) * kH * 3); // bytes produced
}
BENCHMARK(BM_Unpack)->Args({24, BI_RGB})->Args({8, BI_RGB})->Args({32, BI_RGB})->Args({16, BI_BITFIELDS});

void BM_DecodeFrame(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    // Two bytes a pixel, 4,147,200 in all, is exactly a YUY2 frame. I420 and NV12 need one and a
    // half, 3,110,400, so one buffer size covers the three decoders.
    const auto frame = RandomBytes(static_cast<size_t>(kW) * kH * 2);
    TRSBitmap b(kW, kH, TRSPixelFormat::rs24RGB);
    for (auto _ : state) {
        switch (which) {
        case 0:
            DecodeYUY2(frame.data(), frame.size(), &b, true);
            break;
        case 1:
            DecodeI420(frame.data(), frame.size(), &b, true);
            break;
        default:
            DecodeNV12(frame.data(), frame.size(), &b, true, 0, 0);
            break;
        }
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetBytes(state, static_cast<int64_t>(kW) * kH * 3);
}
BENCHMARK(BM_DecodeFrame)->Arg(0)->Arg(1)->Arg(2);

} // namespace dib_bench
