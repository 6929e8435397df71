// The Gaussian blur on a 24-megapixel image (6000 x 4000), sigma 3 (27 taps):
//
//  BM_BlurBitmap/24RGB/<bands>   BlurBitmap of an rs24RGB image, in 1 band or in as many
//                                bands as the machine has cores (0)
//  BM_BlurBitmap/8g/<bands>      the same on an rs8g image
//
// And when libvips' vips is on PATH, `vips gaussblur src.v out.v 3` on the same 24-bit
// image in vips' own format (mapped; files in /dev/shm) with VIPS_CONCURRENCY = 1 or all
// cores: BM_Vips times the whole run, BM_VipsPipeline the time vips reports itself
// (--vips-progress "done in"), that is without the program's start-up. vips uses its
// default integer precision and cuts its kernel where it falls below 0.2 of the peak
// (--min-ampl); with "_fullkernel" it is cut at 0.0001 as ours nearly is.
//
// The blur works in place, so each iteration blurs the previous result again; the
// arithmetic does not depend on the values.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "resample_bench_common.h"
#include "rsblur.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "tool_runner.h"

using namespace rs;
using namespace rs::bench;

namespace {

constexpr double kSigma = 3.0;

// The shared 24-bit source, or a grey one made the same way.
TRSBitmap& Source(TRSPixelFormat Format) {
    if (Format == TRSPixelFormat::rs24RGB)
        return bench::Source();
    static TRSBitmap s;
    if (s.IsEmpty()) {
        KeepInMemory(s);
        s.Allocate(kW, kH, TRSPixelFormat::rs8g);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < kH; ++y) {
            auto* row = static_cast<uint8_t*>(s.GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x)
                row[x] = static_cast<uint8_t>((x + y) * 255 / (kW + kH) + (rng() & 7));
        }
    }
    return s;
}

void BM_BlurBitmap(benchmark::State& state, TRSPixelFormat Format) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap& b = Source(Format);
    for (auto _ : state) {
        BlurBitmap(b, nullptr, nullptr, kSigma);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.ImageSize());
    state.counters["bands"] = GetProcessingThreadCount(kW, kH);
}
BENCHMARK_CAPTURE(BM_BlurBitmap, 24RGB, TRSPixelFormat::rs24RGB)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BlurBitmap, 8g, TRSPixelFormat::rs8g)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// libvips beside us

void RunVips(benchmark::State& state, const std::vector<std::string>& Extra, bool Pipeline) {
    const std::string vips = test::FindTool("vips");
    const std::string src = vips.empty() ? std::string() : Files().VipsSource(vips);
    if (src.empty()) {
        state.SkipWithError("vips not installed or failed");
        return;
    }
    const std::string threads = std::to_string(Threads(state.range(0)));
    test::ScopedEnv env("VIPS_CONCURRENCY", threads.c_str());
    std::vector<std::string> args{vips, "gaussblur", src, Files().Path("blur.v"), "3"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    if (Pipeline)
        args.push_back("--vips-progress");
    const std::string log = Files().Path("vips.log");
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (test::RunTool(args, log, log) != 0) {
            state.SkipWithError("vips failed");
            break;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (Pipeline) {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t at = text.rfind("done in ");
            if (at == std::string::npos) {
                state.SkipWithError("no vips timing");
                break;
            }
            seconds = std::strtod(text.c_str() + at + 8, nullptr);
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(kW) * kH * 3);
}
void BM_Vips(benchmark::State& state, std::vector<std::string> Extra) { RunVips(state, Extra, false); }
void BM_VipsPipeline(benchmark::State& state, std::vector<std::string> Extra) { RunVips(state, Extra, true); }
#define RS_VIPS_BENCH(Fn, Name, ...)                                                                              \
    BENCHMARK_CAPTURE(Fn, Name, std::vector<std::string>{__VA_ARGS__})                                           \
        ->Arg(1)                                                                                                 \
        ->Arg(0)                                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                                          \
        ->UseManualTime()
RS_VIPS_BENCH(BM_Vips, gaussblur);
RS_VIPS_BENCH(BM_VipsPipeline, gaussblur);
RS_VIPS_BENCH(BM_Vips, gaussblur_fullkernel, "--min-ampl", "0.0001");
RS_VIPS_BENCH(BM_VipsPipeline, gaussblur_fullkernel, "--min-ampl", "0.0001");

} // namespace
