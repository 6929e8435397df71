// The Gaussian blur on a 24-megapixel image (6000 x 4000), sigma 3 (27 taps, the kernel run
// to about 4.5 sigma), with the thread count stated:
//
//  BM_BlurBitmap/24RGB/threads:<n>     BlurBitmap of an rs24RGB image in place: each
//                                      iteration blurs the previous result again (the
//                                      arithmetic does not depend on the values)
//  BM_BlurBitmap/8g/threads:<n>        the same on an rs8g image
//  BM_BlurToNew/24RGB/threads:<n>      a new image per iteration, the source copied into it
//                                      and blurred: the work Pillow's filter does (the new
//                                      image and the copy are timed too)
//  BM_Pillow/gaussblur3                Image.filter(GaussianBlur(3)), one thread
//  Process/gaussblur3/<program>/threads:<n>
//                                      whole runs on the same PPM file: ours, ImageMagick
//                                      -gaussian-blur 0x3, vips gaussblur 3 with its default
//                                      kernel, cut where it falls below 0.2 of its peak
//                                      (about 1.8 sigma: less work than ours)
//  Process/gaussblur3_minampl0.001/vips/threads:<n>
//                                      vips with --min-ampl 0.001, the longest kernel vips
//                                      takes (about 3.7 sigma: still a little shorter than
//                                      ours)
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "rsblur.h"

using namespace rs;
using namespace rs::bench;

namespace blur_bench {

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
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    TRSBitmap b;
    KeepInMemory(b);
    b.AssignImage(&Source(Format));
    for (auto _ : state) {
        BlurBitmap(b, nullptr, nullptr, kSigma);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.ImageSize());
    state.counters["threads"] = threads;
}
BENCHMARK_CAPTURE(BM_BlurBitmap, 24RGB, TRSPixelFormat::rs24RGB)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BlurBitmap, 8g, TRSPixelFormat::rs8g)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_BlurToNew(benchmark::State& state, TRSPixelFormat Format) {
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    TRSBitmap& src = Source(Format);
    for (auto _ : state) {
        TRSBitmap b;
        KeepInMemory(b);
        b.AssignImage(&src);
        BlurBitmap(b, nullptr, nullptr, kSigma);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * src.ImageSize());
    state.counters["threads"] = threads;
}
BENCHMARK_CAPTURE(BM_BlurToNew, 24RGB, TRSPixelFormat::rs24RGB)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// The other programs

void BM_Pillow(benchmark::State& state) {
    RunPillow(state, Files().Ok() ? Files().Ppm() : std::string(), {"blur", "3"});
    SetSourceBytes(state);
}
BENCHMARK(BM_Pillow)
    ->Name("BM_Pillow/gaussblur3")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

const int kProcessRows = RegisterProcessRows({
    TProcessOp("gaussblur3", "blur-gauss3")
        .WithVips({"gaussblur", "3"})
        .WithMagick({"-gaussian-blur", "0x3"}),
    TProcessOp("gaussblur3_minampl0.001", "").WithVips({"gaussblur", "3", "--min-ampl", "0.001"}),
});

} // namespace blur_bench
