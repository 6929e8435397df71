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
//
//  BM_BandTimeline/threads:<n>
//    A row job of 256 units of fixed arithmetic (no memory traffic) at n threads, timed from
//    inside: "start_us" is when the first band on another thread began after the job
//    started, "tail_us" how long the calling thread waited after its own last band for the
//    others, "caller_share" the share of the units the calling thread ran, "cpus" the
//    threads' busy time over the job's time. A late worker shows as a large start_us; bands
//    that cannot be rebalanced show as a large tail_us.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "bench_common.h"
#include "rsblur.h"
#include "rsresample.h"
#include "rsrotate.h"
#include "rsrowengine.h"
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

// About 40 us of arithmetic a unit on these machines, kept from being folded away.
uint64_t UnitWork(uint64_t Seed) {
    uint64_t x = Seed | 1;
    for (int32_t i = 0; i < 20000; ++i)
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    return x;
}

void BM_BandTimeline(benchmark::State& state) {
    using TClock = std::chrono::steady_clock;
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    constexpr int32_t kUnits = 256;
    double start = 0, tail = 0, share = 0, cpus = 0;
    int64_t jobs = 0;
    const auto me = std::this_thread::get_id();
    for (auto _ : state) {
        TRSRowJob job(0, kUnits, 1 << 20);
        std::atomic<int64_t> firstOther{INT64_MAX}, busy{0};
        std::atomic<int32_t> callerUnits{0};
        int64_t callerEnd = 0;
        std::atomic<uint64_t> sink{0};
        const TClock::time_point t0 = TClock::now();
        const auto since = [&](TClock::time_point t) {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(t - t0).count();
        };
        job.Run([&](TRSRowBand& b) {
            const int64_t begin = since(TClock::now());
            const bool caller = std::this_thread::get_id() == me;
            if (!caller) {
                int64_t seen = firstOther.load();
                while (begin < seen && !firstOther.compare_exchange_weak(seen, begin)) {
                }
            }
            uint64_t acc = 0;
            for (int32_t y = b.First; y < b.First + b.Count; ++y)
                acc += UnitWork(static_cast<uint64_t>(y));
            sink += acc;
            const int64_t end = since(TClock::now());
            busy += end - begin;
            if (caller) {
                callerUnits += b.Count;
                callerEnd = std::max(callerEnd, end);
            }
        });
        const int64_t total = since(TClock::now());
        benchmark::DoNotOptimize(sink.load());
        start += firstOther.load() == INT64_MAX ? static_cast<double>(total)
                                                : static_cast<double>(firstOther.load());
        tail += static_cast<double>(total - callerEnd);
        share += static_cast<double>(callerUnits.load()) / kUnits;
        cpus += static_cast<double>(busy.load()) / static_cast<double>(std::max<int64_t>(total, 1));
        ++jobs;
    }
    const double n = static_cast<double>(std::max<int64_t>(jobs, 1));
    state.counters["threads"] = threads;
    state.counters["start_us"] = start / n / 1000;
    state.counters["tail_us"] = tail / n / 1000;
    state.counters["caller_share"] = share / n;
    state.counters["cpus"] = cpus / n;
}
BENCHMARK(BM_BandTimeline)
    ->ArgNames({"threads"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace threads_bench
