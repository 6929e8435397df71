// The neighbourhood filters of the processing component on the 24-megapixel source, with
// the thread count stated (each iteration starts from a fresh copy, not timed):
//
//  BM_Filter/<op>/threads:<n>      the component's operation, inside its frame (no undo)
//    blur3                         Blur(3)
//    median3, median5              MedianFilter 3 x 3 and 5 x 5 (smoothing mode)
//    conv3x3                       Convolve with a 3 x 3 sharpening kernel, factor 1
//    userfilter3x3                 ApplyFilter with the same kernel as a user filter
//    sharpen                       Sharpen(10, 3)
//    unsharp                       UnsharpMask(2, 1, 0)
//    maximum1                      Maximum(1)
//  Process/<op>/<program>/threads:<n>
//                                  whole runs of the other programs on the same PPM file
//                                  (reading and writing the file included): vips gaussblur 3,
//                                  rank 3 3 4 and 5 5 12, sharpen; ImageMagick -gaussian-blur
//                                  0x3, -statistic median, -morphology Convolve, -unsharp.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "bench_common.h"
#include "rastrumproc.h"
#include "rsconvolve.h"

using namespace rs;
using namespace rs::bench;

namespace filters_bench {

void BM_Filter(benchmark::State& state, const std::function<void(TRastrumProc&)>& Op) {
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    TRSBitmap img;
    auto proc = TRastrumProc::CreateFromBitmap(&img);
    for (auto _ : state) {
        state.PauseTiming();
        KeepInMemory(img);
        img.AssignEx(&Source(), false);
        state.ResumeTiming();
        Op(*proc);
        benchmark::DoNotOptimize(img.GetScanLine(0));
    }
    state.counters["threads"] = threads;
    SetSourceBytes(state);
}

const std::vector<double> kSharpen3x3 = {0, -1, 0, -1, 5, -1, 0, -1, 0};

#define RS_FILTER_ROW(NAME, BODY)                                                                            \
    BENCHMARK_CAPTURE(BM_Filter, NAME, [](TRastrumProc& P) { BODY; })                                        \
        ->ArgName("threads")                                                                                 \
        ->Arg(1)                                                                                             \
        ->Arg(0)                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseRealTime()

RS_FILTER_ROW(blur3, P.Blur(3));
RS_FILTER_ROW(median3, P.MedianFilter(3, 3, 50, 50, 50, 50, TRSMedFilType::mfMedianFilter));
RS_FILTER_ROW(median5, P.MedianFilter(5, 5, 50, 50, 50, 50, TRSMedFilType::mfMedianFilter));
RS_FILTER_ROW(conv3x3, P.Convolve(kSharpen3x3, 3, 3, 1));
RS_FILTER_ROW(userfilter3x3, P.ApplyFilter(GetPresetFilter(4)));
RS_FILTER_ROW(sharpen, P.Sharpen(10, 3));
RS_FILTER_ROW(unsharp, P.UnsharpMask(2, 1, 0));
RS_FILTER_ROW(maximum1, P.Maximum(1));

const int kProcessRows = RegisterProcessRows({
    TProcessOp("gaussblur3", "").WithVips({"gaussblur", "3"}).WithMagick({"-gaussian-blur", "0x3"}),
    TProcessOp("median3", "").WithVips({"rank", "3", "3", "4"}).WithMagick({"-statistic", "median", "3x3"}),
    TProcessOp("median5", "").WithVips({"rank", "5", "5", "12"}).WithMagick({"-statistic", "median", "5x5"}),
    TProcessOp("conv3x3", "").WithMagick({"-morphology", "Convolve", "3x3:0,-1,0,-1,5,-1,0,-1,0"}),
    TProcessOp("sharpen", "").WithVips({"sharpen"}).WithMagick({"-unsharp", "0x2+1.0+0"}),
});

} // namespace filters_bench
