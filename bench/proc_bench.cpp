// The processing component on the 24-megapixel source: flood fill and magic wand of a large
// region, colour counting, and the component's resample and rotate beside the bitmap-level
// routines they call (the difference is the frame's cost). ImageMagick's flood fill runs as
// a whole process beside a plain read-and-write of the same file (Process/copy), so the
// difference of the two estimates its fill; its -fuzz is a colour distance, ours a
// per-channel tolerance, so the regions are alike but not equal (the rows state ours).
#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "rastrumproc.h"
#include "rsmagicwand.h"
#include "rsmask.h"
#include "rsprocconvert.h"
#include "rsresample.h"

namespace rs::bench {
namespace proc_bench {

constexpr int32_t kSeedX = kW / 2, kSeedY = kH / 2, kTolerance = 100;

// A fresh copy of the source for operations that change their image (not timed).
void Refresh(TRSBitmap& B) {
    KeepInMemory(B);
    B.AssignEx(&Source(), false);
}

void BM_FloodFillComponent(benchmark::State& state) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap img;
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    for (auto _ : state) {
        state.PauseTiming();
        Refresh(img);
        state.ResumeTiming();
        proc->CastColor(kSeedX, kSeedY, TRGB{0, 0, 255}, kTolerance, 1, false);
    }
    state.counters["region_mp"] = FloodFillRegion(Source(), kSeedX, kSeedY, kTolerance, 1).Count() / 1e6;
    state.counters["threads"] = 1;
    SetSourceBytes(state);
}
BENCHMARK(BM_FloodFillComponent)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagicWandFillMask(benchmark::State& state) {
    TRSMask mask;
    for (auto _ : state) {
        mask.AllocateBits(kW, kH, 1, true);
        MagicWandFillMask(Source(), kSeedX, kSeedY, false, kTolerance, mask, 1, 1);
        benchmark::DoNotOptimize(mask.X2());
    }
    state.counters["threads"] = 1;
    SetSourceBytes(state);
}
BENCHMARK(BM_MagicWandFillMask)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MagicWandTrace(benchmark::State& state) {
    for (auto _ : state) {
        auto pts = MagicWandTrace(Source(), kSeedX, kSeedY, false, kTolerance, 1);
        benchmark::DoNotOptimize(pts.data());
    }
    state.counters["threads"] = 1;
}
BENCHMARK(BM_MagicWandTrace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountColors(benchmark::State& state) {
    int32_t n = 0;
    for (auto _ : state)
        n = CountColors(Source(), 0, 0, kW, kH);
    state.counters["colours"] = n;
    state.counters["threads"] = 1;
    SetSourceBytes(state);
}
BENCHMARK(BM_CountColors)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountColorsComponent(benchmark::State& state) {
    auto proc = TRastrumProc::CreateFromBitmap(&Source());
    for (auto _ : state)
        benchmark::DoNotOptimize(proc->CalcImageNumColors());
    state.counters["threads"] = 1;
    SetSourceBytes(state);
}
BENCHMARK(BM_CountColorsComponent)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resampling: the bitmap routine into a new image, and the component in place.
void BM_ResampleBitmap(benchmark::State& state, TResampleFilter Filter) {
    TThreadLimit limit(Threads(state.range(0)));
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        dst.Allocate(2000, 1333, TRSPixelFormat::rs24RGB);
        ResampleBitmap(Source(), dst, Filter);
    }
    state.counters["threads"] = Threads(state.range(0));
    SetSourceBytes(state);
}
// The bitmap routine in place, as the component works: the image is replaced.
void BM_ResampleBitmapInPlace(benchmark::State& state, TResampleFilter Filter) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap img;
    for (auto _ : state) {
        state.PauseTiming();
        Refresh(img);
        state.ResumeTiming();
        ResampleBitmapInPlace(img, Filter, 2000, 1333);
    }
    state.counters["threads"] = Threads(state.range(0));
    SetSourceBytes(state);
}
void BM_ResampleComponent(benchmark::State& state, TResampleFilter Filter) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap img;
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    for (auto _ : state) {
        state.PauseTiming();
        Refresh(img);
        state.ResumeTiming();
        proc->Resample(2000, 1333, Filter, false);
    }
    state.counters["threads"] = Threads(state.range(0));
    SetSourceBytes(state);
}
BENCHMARK_CAPTURE(BM_ResampleBitmap, triangle, TResampleFilter::rfTriangle)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ResampleBitmapInPlace, triangle, TResampleFilter::rfTriangle)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ResampleComponent, triangle, TResampleFilter::rfTriangle)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ResampleBitmap, lanczos3, TResampleFilter::rfLanczos3)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ResampleBitmapInPlace, lanczos3, TResampleFilter::rfLanczos3)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ResampleComponent, lanczos3, TResampleFilter::rfLanczos3)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Rotation: the bitmap's RotateEx on a fresh copy, and the component's Rotate.
void BM_RotateBitmap(benchmark::State& state, double Angle, TRSAntialiasMode Mode) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap img;
    for (auto _ : state) {
        state.PauseTiming();
        Refresh(img);
        state.ResumeTiming();
        img.RotateEx(Angle, Mode, 0, nullptr, nullptr);
    }
    state.counters["threads"] = Threads(state.range(0));
    SetSourceBytes(state);
}
void BM_RotateComponent(benchmark::State& state, double Angle, TRSAntialiasMode Mode) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap img;
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    for (auto _ : state) {
        state.PauseTiming();
        Refresh(img);
        state.ResumeTiming();
        proc->Rotate(Angle, Mode, 0);
    }
    state.counters["threads"] = Threads(state.range(0));
    SetSourceBytes(state);
}
BENCHMARK_CAPTURE(BM_RotateBitmap, r90, 90.0, TRSAntialiasMode::rsrNone)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RotateComponent, r90, 90.0, TRSAntialiasMode::rsrNone)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RotateBitmap, r30_bilinear, 30.0, TRSAntialiasMode::rsrBilinear)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_RotateComponent, r30_bilinear, 30.0, TRSAntialiasMode::rsrBilinear)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ImageMagick: the flood fill from the same seed, and the same read and write without it.
const int kProcessRows = RegisterProcessRows({
    TProcessOp("floodfill", "")
        .WithMagick({"-fuzz", "30%", "-fill", "blue", "-draw",
                     "color " + std::to_string(kSeedX) + "," + std::to_string(kSeedY) + " floodfill"}),
    TProcessOp("copy", "").WithMagick({"-strip"}),
});

} // namespace proc_bench
} // namespace rs::bench
