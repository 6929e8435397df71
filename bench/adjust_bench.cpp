// Colour adjustments on the 24-megapixel source, 1 thread and all threads:
//
//  BM_HistAutoEqualize/threads:<n>   the component's auto-equalisation (grey histogram of the
//                                    whole image, then each pixel from its 3 x 3 average or
//                                    the level tables)
//  BM_HistEqualize/threads:<n>       the component's equalisation with thresholds (5, 250):
//                                    one table per channel
//  BM_AdjustLevels/threads:<n>       the component's levels with mid-tone 90 (a gamma table)
//  Process/hist_equal/<program>      whole runs on the same PPM file: vips hist_equal,
//                                    ImageMagick -equalize
//  Process/gamma/<program>           vips gamma (exponent 2.4), ImageMagick -gamma 0.4167
//  Process/copy_vips/vips            vips copy: the read and write alone, to subtract
// The component rows are in-process (a fresh copy per iteration, not timed); the process
// rows include decoding and encoding the PPM, so compare against them minus Process/copy.
#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "rastrumproc.h"

namespace rs::bench {
namespace adjust_bench {

void Refresh(TRSBitmap& B) {
    KeepInMemory(B);
    B.AssignEx(&Source(), false);
}

template <class Op> void RunComponent(benchmark::State& state, Op&& Do) {
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    TRSBitmap img;
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    for (auto _ : state) {
        state.PauseTiming();
        Refresh(img);
        state.ResumeTiming();
        Do(*proc);
        benchmark::DoNotOptimize(img.GetScanLine(0));
    }
    state.counters["threads"] = threads;
    SetSourceBytes(state);
}

void BM_HistAutoEqualize(benchmark::State& state) {
    RunComponent(state, [](TRastrumProc& p) { p.HistAutoEqualize(); });
}
void BM_HistEqualize(benchmark::State& state) {
    RunComponent(state, [](TRastrumProc& p) { p.HistEqualize(TRGB{5, 5, 5}, TRGB{250, 250, 250}); });
}
void BM_AdjustLevels(benchmark::State& state) {
    RunComponent(state, [](TRastrumProc& p) { p.AdjustLevels(0, 90, 255, 0, 255); });
}
BENCHMARK(BM_HistAutoEqualize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistEqualize)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdjustLevels)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

const int kProcessRows = RegisterProcessRows({
    TProcessOp("hist_equal", "").WithVips({"hist_equal"}).WithMagick({"-equalize"}),
    TProcessOp("gamma", "").WithVips({"gamma", "--exponent", "2.4"}).WithMagick({"-gamma", "0.4167"}),
    TProcessOp("copy_vips", "").WithVips({"copy"}).WithMagick({"-strip"}),
});

} // namespace adjust_bench
} // namespace rs::bench
