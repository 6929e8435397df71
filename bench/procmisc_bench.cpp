// Merging, distortion, the Fourier transform and hidden data on the 24-megapixel source,
// through the bitmap-level workers (the frame adds one undo-free pass), 1 thread and all
// threads where the worker runs in bands. The Fourier transform works on the size the
// effects preview uses (CalcSuitableSourceSize: 2000 x 1333, FFTN 2048), forward and back.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_common.h"
#include "rastrumproc.h"
#include "rsdistort.h"
#include "rsfft.h"
#include "rsmerge.h"
#include "rsresample.h"

namespace rs::bench {
namespace procmisc_bench {

// The benchmarks here call this once, before their timed loop, so whatever a worker leaves in the
// image is what its next iteration starts from.
void Refresh(TRSBitmap& B) {
    KeepInMemory(B);
    B.AssignEx(&Source(), false);
}

void BM_MergePercent(benchmark::State& state) {
    TRSBitmap img, other;
    Refresh(img);
    KeepInMemory(other);
    // Allocated before the stretch, which takes its target size from this bitmap. At 3000 x 2000
    // it has a quarter of the source's pixels, while the merge below is asked for the full kW x kH
    // area.
    other.Allocate(kW / 2, kH / 2, TRSPixelFormat::rs24RGB);
    StretchNearest(&Source(), &other);
    for (auto _ : state)
        MergeBitmapPercent(img, other, 30, 0, 0, kW, kH);
    SetSourceBytes(state);
}
BENCHMARK(BM_MergePercent)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeMask(benchmark::State& state) {
    TRSBitmap img, src, mask;
    Refresh(img);
    Refresh(src);
    KeepInMemory(mask);
    mask.Allocate(kW, kH, TRSPixelFormat::rs8g);
    // A diagonal ramp that wraps at 256: x = 200, y = 100 gives 300, stored as 44. Each row is
    // longer than 256 pixels, so it passes through every mask level.
    for (int32_t y = 0; y < kH; ++y) {
        auto* m = static_cast<uint8_t*>(mask.GetScanLine(y));
        for (int32_t x = 0; x < kW; ++x)
            m[x] = static_cast<uint8_t>(x + y);
    }
    for (auto _ : state)
        MergeBitmapMask(img, src, mask, 0, 0, kW, kH);
    SetSourceBytes(state);
}
BENCHMARK(BM_MergeMask)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Wave(benchmark::State& state) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap img;
    Refresh(img);
    for (auto _ : state)
        WaveBitmap(img, 8, 40, false, 0);
    // Reports the count that Threads resolves, since the row's own argument 0 stands for all
    // cores.
    state.counters["threads"] = Threads(state.range(0));
    SetSourceBytes(state);
}
BENCHMARK(BM_Wave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lens(benchmark::State& state) {
    TRSBitmap img;
    Refresh(img);
    // The last two arguments are 3990 and 5990, the vertical measure before the horizontal, unlike
    // the x, y order of the centre. Swapping them would still compile.
    for (auto _ : state)
        LensBitmap(img, kW / 2, kH / 2, 2.0, kH - 10, kW - 10);
    SetSourceBytes(state);
}
BENCHMARK(BM_Lens)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BumpMap(benchmark::State& state) {
    TRSBitmap img;
    Refresh(img);
    for (auto _ : state)
        BumpMapBitmap(img, kW / 2, kH / 2, 0, 0, kW, kH, TRGB{255, 255, 255}, 60, kH / 2, kW / 2);
    SetSourceBytes(state);
}
BENCHMARK(BM_BumpMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FourierRoundTrip(benchmark::State& state) {
    TThreadLimit limit(Threads(state.range(0)));
    int32_t w = 0, h = 0;
    // Fills w and h, which size the reduced copy, so it must run before the allocation.
    TRSFtImage::CalcSuitableSourceSize(kW, kH, w, h);
    TRSBitmap small, back;
    small.Allocate(w, h, TRSPixelFormat::rs24RGB);
    StretchNearest(&Source(), &small);
    for (auto _ : state) {
        // Built anew in each iteration, so its setup and release are timed too, while the output
        // bitmap is reused.
        TRSFtImage ft;
        ft.BuildFT(small, TRSFtImageType::rsitRGB);
        ft.BuildBitmap(back);
    }
    // A literal, not read from the transform: it has to be changed by hand if the source size
    // changes.
    state.counters["fftn"] = 2048;
    state.counters["threads"] = Threads(state.range(0));
}
BENCHMARK(BM_FourierRoundTrip)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HiddenWrite1MB(benchmark::State& state) {
    TRSBitmap img;
    Refresh(img);
    // Works on img itself, so img is declared first and outlives it.
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    std::vector<uint8_t> data(1 << 20, 0x5A);
    for (auto _ : state)
        benchmark::DoNotOptimize(proc->WriteHiddenData(data.data(), static_cast<int32_t>(data.size())));
    // Throughput counts the 1,048,576 payload bytes per call, not the image's bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_HiddenWrite1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace procmisc_bench
} // namespace rs::bench
