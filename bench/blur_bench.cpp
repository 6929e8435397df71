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

#include <string>
#include <vector>

#include "bench_common.h"
#include "rsblur.h"

using namespace rs;
using namespace rs::bench;

namespace {

constexpr double kSigma = 3.0;

// The shared 24-bit source, or a grey one made the same way.
TRSBitmap& Source(TRSPixelFormat Format) {
    if (Format == TRSPixelFormat::rs24RGB)
        return bench::Source();
    static TRSBitmap s;
    if (s.IsEmpty())
        MakeSourceImage(s, TRSPixelFormat::rs8g, 7, [](void* Row, int32_t y, std::mt19937& rng) {
            auto* row = static_cast<uint8_t*>(Row);
            for (int32_t x = 0; x < kW; ++x)
                row[x] = static_cast<uint8_t>((x + y) * 255 / (kW + kH) + (rng() & 7));
        });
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
BENCHMARK_CAPTURE(BM_BlurBitmap, 8g, TRSPixelFormat::rs8g)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// libvips beside us

void RunVips(benchmark::State& state, const std::vector<std::string>& Extra, bool Pipeline) {
    const std::string vips = VipsWithSource(state);
    if (vips.empty())
        return;
    std::vector<std::string> args{vips, "gaussblur", Files().VipsSource(vips), Files().Path("blur.v"), "3"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    RunVipsTimed(state, std::move(args), Threads(state.range(0)), Pipeline);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(kW) * kH * 3);
}
void BM_Vips(benchmark::State& state, std::vector<std::string> Extra) {
    RunVips(state, Extra, false);
}
void BM_VipsPipeline(benchmark::State& state, std::vector<std::string> Extra) {
    RunVips(state, Extra, true);
}
RS_VIPS_BENCH(BM_Vips, gaussblur);
RS_VIPS_BENCH(BM_VipsPipeline, gaussblur);
RS_VIPS_BENCH(BM_Vips, gaussblur_fullkernel, "--min-ampl", "0.0001");
RS_VIPS_BENCH(BM_VipsPipeline, gaussblur_fullkernel, "--min-ampl", "0.0001");

} // namespace
