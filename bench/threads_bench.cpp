// How the kernels that split an image into bands of rows scale with threads, on the
// 24-megapixel rs24RGB source: Lanczos3 to a third (ResampleFiltered), a Gaussian blur of sigma
// 3 in place (BlurBitmap), a rotation by 30 degrees with bilinear sampling
// (RotateAntialiased24To) and a colour conversion to grey (CopyAndConvertFormat to rs8g).
//
//  BM_Kernel/kernel:<k>/fresh:<f>/threads:<n>
//    k: 0 Lanczos3 to 1/3, 1 blur, 2 rotation, 3 conversion to grey
//    f: 1 the output is a new image on every call (its memory touched for the first time, as
//       in a program that makes one output), 0 one output image kept from call to call (its
//       memory already touched; the blur always works in place, on a kept image)
//    n: the band threads (ImageProcMaxThreads)
//
// The CPU column is the whole process's processor time (every thread), so CPU over wall time
// is the number of cores the kernel kept busy; "faults" counts the minor page faults a call
// took (a fresh output's pages, unless the bands committed them).
//
// Run each thread count pinned to as many cores of its own (and say the machine's load), e.g.
//   taskset -c 2 threads_bench --benchmark_filter='threads:1/'
//   taskset -c 2,3 threads_bench --benchmark_filter='threads:2/'
//   taskset -c 2-5 threads_bench --benchmark_filter='threads:4/'
// with --benchmark_repetitions=5; the scaling is the time at one thread over the time at n.
// On a machine other sessions keep busy, run each under bench/own_autogroup.sh: the scheduler
// shares the cores between sessions, so a second thread in a busy session adds next to nothing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "bench_common.h"
#include "rsblur.h"
#include "rsresample.h"
#include "rsrotate.h"
#include "rsxbitmaps_convert.h"

using namespace rs;
using namespace rs::bench;

namespace threads_bench {

int64_t MinorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// One call of kernel K from the source into Out (the blur: in place on Out, which holds a
// copy of the source).
void RunKernel(int64_t K, TRSBitmap& Src, TRSBitmap& Out) {
    switch (K) {
    case 0:
        if (Out.IsEmpty())
            Out.Allocate((kW + 1) / 3, (kH + 1) / 3, TRSPixelFormat::rs24RGB);
        ResampleFiltered(&Src, &Out, nullptr, nullptr, nullptr, nullptr, TResampleFilter::rfLanczos3);
        break;
    case 1:
        if (Out.IsEmpty())
            Out.AssignImage(&Src);
        BlurBitmap(Out, nullptr, nullptr, 3.0);
        break;
    case 2:
        RotateAntialiased24To(Src, Out, clBlack, nullptr, nullptr, TRSAntialiasMode::rsrBilinear, 30);
        break;
    default:
        if (Out.IsEmpty())
            Out.Allocate(kW, kH, TRSPixelFormat::rs8g);
        CopyAndConvertFormat(Out, Src);
        break;
    }
}

void BM_Kernel(benchmark::State& state) {
    InstallPixelFormatConversion();
    const int64_t kernel = state.range(0);
    const bool fresh = state.range(1) != 0;
    const int32_t threads = Threads(state.range(2));
    TThreadLimit limit(threads);
    TRSBitmap& src = Source();
    TRSBitmap kept;
    KeepInMemory(kept);
    if (!fresh)
        RunKernel(kernel, src, kept); // touched once before the timing
    const int64_t faults = MinorFaults();
    for (auto _ : state) {
        if (fresh) {
            TRSBitmap out;
            KeepInMemory(out);
            RunKernel(kernel, src, out);
            benchmark::DoNotOptimize(out.GetScanLine(0));
        } else {
            RunKernel(kernel, src, kept);
            benchmark::DoNotOptimize(kept.GetScanLine(0));
        }
    }
    static const char* const kNames[] = {"lanczos3-third", "blur-sigma3", "rotate30-bilinear", "grey"};
    state.SetLabel(kNames[kernel]);
    SetSourceBytes(state);
    state.counters["threads"] = threads;
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(MinorFaults() - faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Kernel)
    ->ArgNames({"kernel", "fresh", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace threads_bench
