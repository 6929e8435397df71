// Pixel-format conversion of a 24-megapixel image (6000 x 4000) between the common formats,
// beside a plain memcpy of the source bytes, with the thread count stated. Bytes processed
// are source bytes, so the MB/s figures compare directly with the copy. Every conversion
// writes a new target image per iteration (its allocation timed too).
//
// RGB to grey beside the peers: BM_Grey converts with the weights 30/59/11 per cent, the
// whole per cents nearest the peers' 0.299/0.587/0.114 (same work; a level may differ by up
// to two, as the weights are rounded and ours truncate), beside Pillow's convert("L") in the
// same process and whole runs of ours, ImageMagick (-grayscale Rec601Luma) and vips
// (colourspace b-w, vips' own weights) on the same PPM file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

using namespace rs;
using namespace rs::bench;

namespace convert_bench {

// The source in format Pf: the shared rs24RGB image, other formats made from it by the
// conversion itself.
TRSBitmap& SourceIn(TRSPixelFormat Pf) {
    static TRSBitmap sources[TRSPixelFormatCount];
    InstallPixelFormatConversion();
    if (Pf == TRSPixelFormat::rs24RGB)
        return bench::Source();
    TRSBitmap& s = sources[static_cast<int>(Pf)];
    if (s.IsEmpty()) {
        KeepInMemory(s);
        s.Allocate(kW, kH, Pf);
        CopyAndConvertFormat(s, bench::Source());
    }
    return s;
}

void Convert(benchmark::State& state, TRSPixelFormat From, TRSPixelFormat To) {
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    TRSBitmap& s = SourceIn(From);
    for (auto _ : state) {
        TRSBitmap d;
        KeepInMemory(d);
        d.Allocate(kW, kH, To);
        CopyAndConvertFormat(d, s);
        benchmark::DoNotOptimize(d.GetScanLine(0));
    }
    state.SetBytesProcessed(state.iterations() * s.ImageSize());
    state.counters["threads"] = threads;
}

void BM_Memcpy24(benchmark::State& state) {
    TRSBitmap& s = SourceIn(TRSPixelFormat::rs24RGB);
    for (auto _ : state) {
        std::vector<uint8_t> dst(static_cast<size_t>(s.ImageSize()));
        std::memcpy(dst.data(), s.Memory(), dst.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * s.ImageSize());
    state.counters["threads"] = 1;
}
BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Convert(benchmark::State& state, TRSPixelFormat From, TRSPixelFormat To) {
    Convert(state, From, To);
}
#define RS_CONVERT_BENCH(Name, From, To)                                                                     \
    BENCHMARK_CAPTURE(BM_Convert, Name, TRSPixelFormat::From, TRSPixelFormat::To)                            \
        ->ArgName("threads")                                                                                 \
        ->Arg(1)                                                                                             \
        ->Arg(0)                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseRealTime()
RS_CONVERT_BENCH(24To32, rs24RGB, rs32RGB);
RS_CONVERT_BENCH(32To24, rs32RGB, rs24RGB);
RS_CONVERT_BENCH(24To8g, rs24RGB, rs8g);
RS_CONVERT_BENCH(8gTo24, rs8g, rs24RGB);
BENCHMARK_CAPTURE(BM_Convert, 24To8p, TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8p)
    ->ArgName("threads")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// ---------------------------------------------------------------------------
// RGB to grey beside the peers

// The settings' grey weights for the life of the scope.
class TGreyWeights {
  public:
    TGreyWeights(int32_t R, int32_t G, int32_t B) {
        TRSRastrumGlobalSettings* s = GetGlobalSettings();
        fOld[0] = s->RedToGrayCoef();
        fOld[1] = s->GreenToGrayCoef();
        fOld[2] = s->BlueToGrayCoef();
        s->SetRedToGrayCoef(R);
        s->SetGreenToGrayCoef(G);
        s->SetBlueToGrayCoef(B);
    }
    ~TGreyWeights() {
        TRSRastrumGlobalSettings* s = GetGlobalSettings();
        s->SetRedToGrayCoef(fOld[0]);
        s->SetGreenToGrayCoef(fOld[1]);
        s->SetBlueToGrayCoef(fOld[2]);
    }
    TGreyWeights(const TGreyWeights&) = delete;
    TGreyWeights& operator=(const TGreyWeights&) = delete;

  private:
    int32_t fOld[3];
};

void BM_Grey(benchmark::State& state) {
    TGreyWeights weights(30, 59, 11);
    Convert(state, TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g);
}
BENCHMARK(BM_Grey)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pillow(benchmark::State& state) {
    RunPillow(state, Files().Ok() ? Files().Ppm() : std::string(), {"grey"});
    SetSourceBytes(state);
}
BENCHMARK(BM_Pillow)->Name("BM_Pillow/grey")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

const int kProcessRows = RegisterProcessRows({
    TProcessOp("grey", "grey").Output("pgm").WithMagick({"-grayscale", "Rec601Luma"}),
    TProcessOp("grey_vips_own_weights", "").Output("pgm").WithVips({"colourspace", "b-w"}),
});

} // namespace convert_bench
