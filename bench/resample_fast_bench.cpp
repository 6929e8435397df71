// The fast reductions and enlargements of a 24-megapixel rs24RGB image (6000 x 4000): to
// 1/3 (2000 x 1333) and x2 (12000 x 8000), with the thread count stated.
//
// What rfBilinear runs for rs24RGB (ResampleAreaInterpolated8) reduces by the average of
// the source box under each target pixel, not by the peers' bilinear filter (which is a
// triangle kernel widened by the reduction factor): its rows are labelled BoxAverage and
// have no peer. The peers' bilinear is compared with our triangle filter (rfTriangle).
//
//  BM_BoxAverage/op:<0 down3, 1 up2>/threads:<n>  ResampleAreaInterpolated8, a new
//                                                 destination per iteration
//  BM_BoxAverageDispatch/op:<op>/threads:<n>      the same through ResampleBitmap
//                                                 (rfBilinear)
//  BM_Triangle/op:<op>/threads:<n>                ResampleFiltered with rfTriangle
//  BM_Pillow/bilinear/<op>                        Image.resize(BILINEAR), one thread
//  Process/triangle_down3/<program>/threads:<n>   whole runs on the same PPM file: our
//                                                 triangle filter, vips --kernel linear,
//                                                 ImageMagick -filter Triangle
//
// Threads 0 means all cores (the counter "threads" gives the number). Programs missing: the
// rows skip with a message.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "rsresample.h"
#include "rsresamplefast.h"

using namespace rs;
using namespace rs::bench;

namespace resample_fast_bench {

void BM_BoxAverage(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, Threads(state.range(1)), [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleAreaInterpolated8(Src, Dst, nullptr, nullptr, nullptr, false);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_BoxAverage)
    ->ArgNames({"op", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BoxAverageDispatch(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, Threads(state.range(1)), [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleBitmap(Src, Dst, TResampleFilter::rfBilinear);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_BoxAverageDispatch)
    ->ArgNames({"op", "threads"})
    ->ArgsProduct({{0, 1}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Triangle(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, Threads(state.range(1)), [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleFiltered(&Src, &Dst, nullptr, nullptr, nullptr, nullptr, TResampleFilter::rfTriangle);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_Triangle)
    ->ArgNames({"op", "threads"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// The other programs

const int kPillowRows = RegisterPillowResize("bilinear", "BILINEAR");

const int kProcessRows = RegisterProcessRows({
    TProcessOp("triangle_down3", "resize-bilinear-down")
        .WithVips({"resize", "0.333333333333", "--kernel", "linear"})
        .WithMagick({"-filter", "Triangle", "-resize", "2000x1333!"}),
});

} // namespace resample_fast_bench
