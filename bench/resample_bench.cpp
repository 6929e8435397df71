// Lanczos3 resampling of a 24-megapixel rs24RGB image (6000 x 4000): downscale to 1/3
// (2000 x 1333) and upscale x2 (12000 x 8000), with the thread count stated, beside Pillow
// in the same process and vips and ImageMagick as whole processes (bench_common.h).
//
//  BM_Lanczos3/op:<0 down3, 1 up2>/threads:<n>  ResampleFiltered with rfLanczos3 into a new
//                                               destination per iteration
//  BM_Lanczos3Dispatch/op:<op>/threads:<n>      the same through ResampleBitmap
//  BM_KernelFilters/filter:<f>/threads:<n>      the other kernels, downscale to 1/3
//  BM_Pillow/lanczos/<op>                       Image.resize(LANCZOS), one thread
//  Process/lanczos3_<op>/<program>/threads:<n>  whole runs on the same PPM file; vips only
//                                               for the reduction (it enlarges with a
//                                               bicubic, not a Lanczos3, kernel)
//
// Threads 0 means all cores (the counter "threads" gives the number). Programs missing: the
// rows skip with a message.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "rsresample.h"

using namespace rs;
using namespace rs::bench;

namespace resample_bench {

void BM_Lanczos3(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, Threads(state.range(1)), [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleFiltered(&Src, &Dst, nullptr, nullptr, nullptr, nullptr, TResampleFilter::rfLanczos3);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_Lanczos3)
    ->ArgNames({"op", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Lanczos3Dispatch(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, Threads(state.range(1)), [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleBitmap(Src, Dst, TResampleFilter::rfLanczos3);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_Lanczos3Dispatch)
    ->ArgNames({"op", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_KernelFilters(benchmark::State& state) {
    const auto filter = static_cast<TResampleFilter>(state.range(0));
    RunResample(state, kResampleOps[0], Threads(state.range(1)), [filter](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleFiltered(&Src, &Dst, nullptr, nullptr, nullptr, nullptr, filter);
    });
}
BENCHMARK(BM_KernelFilters)
    ->ArgNames({"filter", "threads"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// The other programs

const int kPillowRows = RegisterPillowResize("lanczos", "LANCZOS");

const int kProcessRows = RegisterProcessRows({
    TProcessOp("lanczos3_down3", "resize-lanczos3-down")
        .WithVips({"resize", "0.333333333333", "--kernel", "lanczos3"})
        .WithMagick({"-filter", "Lanczos", "-resize", "2000x1333!"}),
    TProcessOp("lanczos3_up2", "resize-lanczos3-up")
        .WithMagick({"-filter", "Lanczos", "-resize", "12000x8000!"}),
});

} // namespace resample_bench
