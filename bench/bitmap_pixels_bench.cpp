// Fills, gradients and flips of the pixel container, beside a plain memset / row reversal
// of the same bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "rsbitmapflip.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace bitmap_pixels_bench {

// Times whole-image operations on a 4000 x 3000 bitmap, with two loops over a plain byte buffer
// for comparison. Each bitmap benchmark allocates its image before the timed loop, repeats one
// operation in place, then reports its throughput through a shared helper. The reference loops
// report theirs from the buffer size, so bytes per second can be set side by side.
constexpr int32_t kW = 4000;
constexpr int32_t kH = 3000;

// Called after the timed loop, when the iteration count is final. The product is taken in 64 bits:
// at 36,000,000 bytes a pass, 60 passes already exceed a signed 32-bit integer.
void Bytes(benchmark::State& st, const TRSBitmap& b) {
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * b.ImageSize());
}

void BM_Fill(benchmark::State& st, TRSPixelFormat pf) {
    TRSBitmap b(kW, kH, pf);
    double v = 0;
    for (auto _ : st) {
        b.Fill(v);
        // Alternates 0 and 0x102030, so each pass writes a value different from the one before.
        v = v == 0 ? 0x102030 : 0;
        // Makes the compiler treat memory as read here, so it cannot drop the pass's writes as
        // unused.
        benchmark::ClobberMemory();
    }
    Bytes(st, b);
}
BENCHMARK_CAPTURE(BM_Fill, rs8g, TRSPixelFormat::rs8g);
BENCHMARK_CAPTURE(BM_Fill, rs24RGB, TRSPixelFormat::rs24RGB);
BENCHMARK_CAPTURE(BM_Fill, rs48RGB, TRSPixelFormat::rs48RGB);

void BM_FillRect(benchmark::State& st, TRSPixelFormat pf) {
    TRSBitmap b(kW, kH, pf);
    for (auto _ : st) {
        // Starts one pixel in from the left and top edges; the reported bytes still count the
        // whole image.
        b.FillRect(1, 1, kW - 2, kH - 2, 0x405060);
        benchmark::ClobberMemory();
    }
    Bytes(st, b);
}
BENCHMARK_CAPTURE(BM_FillRect, rs1g, TRSPixelFormat::rs1g);
BENCHMARK_CAPTURE(BM_FillRect, rs24RGB, TRSPixelFormat::rs24RGB);
BENCHMARK_CAPTURE(BM_FillRect, rs32RGB, TRSPixelFormat::rs32RGB);

void BM_GradientFill(benchmark::State& st, TRSPixelFormat pf, TRSGradientDir dir) {
    TRSBitmap b(kW, kH, pf);
    for (auto _ : st) {
        b.GradientFill(clBlack, clWhite, dir);
        benchmark::ClobberMemory();
    }
    Bytes(st, b);
}
BENCHMARK_CAPTURE(BM_GradientFill, rs24RGB_Horizontal, TRSPixelFormat::rs24RGB, TRSGradientDir::gdHorizontal);
BENCHMARK_CAPTURE(BM_GradientFill, rs24RGB_Vertical, TRSPixelFormat::rs24RGB, TRSGradientDir::gdVertical);
BENCHMARK_CAPTURE(BM_GradientFill, rs8g_Vertical, TRSPixelFormat::rs8g, TRSGradientDir::gdVertical);

void BM_Flip(benchmark::State& st, TRSPixelFormat pf, TFlipDir dir) {
    TRSBitmap b(kW, kH, pf);
    // Done before the loop, so the fill is not timed.
    b.Fill(0x123456);
    for (auto _ : st) {
        // Flips in place, so each pass starts from the previous result.
        FlipBitmap(b, dir);
        benchmark::ClobberMemory();
    }
    Bytes(st, b);
}
BENCHMARK_CAPTURE(BM_Flip, rs1g_Horizontal, TRSPixelFormat::rs1g, TFlipDir::fdHorizontal);
BENCHMARK_CAPTURE(BM_Flip, rs8g_Horizontal, TRSPixelFormat::rs8g, TFlipDir::fdHorizontal);
BENCHMARK_CAPTURE(BM_Flip, rs24RGB_Horizontal, TRSPixelFormat::rs24RGB, TFlipDir::fdHorizontal);
BENCHMARK_CAPTURE(BM_Flip, rs32RGB_Horizontal, TRSPixelFormat::rs32RGB, TFlipDir::fdHorizontal);
BENCHMARK_CAPTURE(BM_Flip, rs48RGB_Horizontal, TRSPixelFormat::rs48RGB, TFlipDir::fdHorizontal);
BENCHMARK_CAPTURE(BM_Flip, rs24RGB_Vertical, TRSPixelFormat::rs24RGB, TFlipDir::fdVertical);

// References: the same bytes with memset and a plain reversal of 3-byte pixels.
void BM_Reference_Memset(benchmark::State& st) {
    std::vector<uint8_t> buf(static_cast<size_t>(kW) * 3 * kH);
    int v = 0;
    for (auto _ : st) {
        // The byte alternates between 0x55 and 0.
        std::memset(buf.data(), v ^= 0x55, buf.size());
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_Reference_Memset);

void BM_Reference_ReverseRows24(benchmark::State& st) {
    std::vector<uint8_t> buf(static_cast<size_t>(kW) * 3 * kH);
    for (auto _ : st) {
        for (int32_t y = 0; y < kH; ++y) {
            uint8_t* row = buf.data() + static_cast<size_t>(y) * kW * 3;
            // Swaps whole pixels, keeping the byte order inside each. For 4000 pixels the last
            // swap is 1999 with 2000; an odd width would leave the middle pixel alone.
            for (int32_t a = 0, b = kW - 1; a < b; ++a, --b)
                std::swap_ranges(row + a * 3, row + a * 3 + 3, row + b * 3);
        }
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(buf.size()));
}
BENCHMARK(BM_Reference_ReverseRows24);

} // namespace bitmap_pixels_bench
