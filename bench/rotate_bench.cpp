// Turning and mirroring a 24-megapixel rs24RGB image (6000 x 4000): rotation by 30 degrees
// (bilinear, bicubic, nearest neighbour, three-shear with blending), the exact quarter
// turn, and the two flips. Bytes processed are source bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <random>

#include "rsbitmapflip.h"
#include "rsrotate.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;

void KeepInMemory(TRSBitmap& b) { b.SetMinFileSize(std::numeric_limits<int64_t>::max()); }

// Smooth gradients with a little noise.
TRSBitmap& Source() {
    static TRSBitmap s;
    if (s.IsEmpty()) {
        KeepInMemory(s);
        s.Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < kH; ++y) {
            auto* row = static_cast<uint8_t*>(s.GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 255 / kW + (rng() & 7));
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kH + (rng() & 7));
                row[3 * x + 2] = static_cast<uint8_t>((x + y) * 255 / (kW + kH) + (rng() & 7));
            }
        }
    }
    return s;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Source().ImageSize());
}

void BM_Rotate30Antialiased(benchmark::State& state) {
    const auto mode = static_cast<TRSAntialiasMode>(state.range(0));
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateAntialiased24To(src, dst, clWhite, nullptr, nullptr, mode, 30);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetBytes(state);
}
BENCHMARK(BM_Rotate30Antialiased)
    ->Arg(static_cast<int>(TRSAntialiasMode::rsrBilinear))
    ->Arg(static_cast<int>(TRSAntialiasMode::rsrBicubic))
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate30Nearest(benchmark::State& state) {
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateNearestTo(src, dst, clWhite, nullptr, nullptr, 30);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetBytes(state);
}
BENCHMARK(BM_Rotate30Nearest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate30Shear(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TRSBitmap b;
        KeepInMemory(b);
        b.AssignImage(&Source());
        state.ResumeTiming();
        RotateBitmap24(b, true, nullptr, nullptr, TRGB{255, 255, 255}, 30);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetBytes(state);
}
BENCHMARK(BM_Rotate30Shear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate90(benchmark::State& state) {
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateNearestTo(src, dst, 0, nullptr, nullptr, 90);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetBytes(state);
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flip(benchmark::State& state) {
    const auto dir = static_cast<TFlipDir>(state.range(0));
    TRSBitmap b;
    KeepInMemory(b);
    b.AssignImage(&Source());
    for (auto _ : state) {
        FlipBitmap(b, dir);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetBytes(state);
}
BENCHMARK(BM_Flip)
    ->Arg(static_cast<int>(TFlipDir::fdHorizontal))
    ->Arg(static_cast<int>(TFlipDir::fdVertical))
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
