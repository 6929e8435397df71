// The colour controls: ApplyCurve on the 24-megapixel source with each row loop (plain, AVX2,
// AVX-512 VBMI), on one thread and on every core, beside a memcpy of the same bytes and
// ImageMagick's colour look-up (-clut) of the same image with the same tables (one thread), in
// one process (the printout gives each one's median over the default loop's per thread
// count); and the HSV box's redraw of a 256 x 256 square on a hue change, the work of one
// pointer move on the hue bar.
//
// Run: colorcurve_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_common.h"
#include "graphics.h"
#include "hsvbox.h"
#include "magick_peer.h"
#include "peer_ratios.h"
#include "rscolorcurve.h"

namespace rs::bench::colorcurve_bench {

TPeerRatios gRatios("tone curves on the 24-MP photo", "rastrum");

TRSColorCurve& Curve() {
    static TRSColorCurve curve;
    static const bool read =
        (curve.ReadCurveFromStr(
             "0,20,70,40,190,230,255,240|0,0,128,160,255,255|0,30,255,200|0,0,60,90,255,255"),
         true);
    (void)read;
    return curve;
}

const char* KernelPeer(TRSCurveKernel K) {
    switch (K) {
    case TRSCurveKernel::ckPlain:
        return "rastrum plain";
    case TRSCurveKernel::ckAvx2:
        return "rastrum avx2";
    case TRSCurveKernel::ckAvx512Vbmi:
        return "rastrum avx512";
    default:
        return "rastrum";
    }
}

// ApplyCurve with its own choice of row loop (kernel 0; the label names the loop it took) or
// one loop asked for (1 plain, 2 AVX2), on one thread or on every core (threads 0): rows in
// bands on the processing threads.
void BM_ApplyCurve(benchmark::State& state) {
    const auto kernel = static_cast<TRSCurveKernel>(state.range(0));
    const int32_t threads = Threads(state.range(1));
    SetColorCurveKernel(kernel);
    const TRSCurveKernel taken = ColorCurveKernel();
    if (kernel != TRSCurveKernel::ckAuto && taken != kernel) {
        SetColorCurveKernel(TRSCurveKernel::ckAuto);
        state.SkipWithError("this processor lacks the loop");
        return;
    }
    const std::string name = KernelPeer(taken);
    state.SetLabel(name.substr(name.find(' ') + 1));
    TThreadLimit limit(threads);
    TRSBitmap work(&Source());
    KeepInMemory(work);
    gRatios.TimeCalls(state, KernelPeer(kernel), threads, [&] {
        Curve().ApplyCurve(work);
        benchmark::DoNotOptimize(work.GetScanLine(0));
    });
    SetColorCurveKernel(TRSCurveKernel::ckAuto);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * work.ImageSize());
}
BENCHMARK(BM_ApplyCurve)
    ->ArgNames({"kernel", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ApplyCurveMemcpy(benchmark::State& state) {
    TRSBitmap& src = Source();
    const auto bytes = static_cast<size_t>(src.ImageSize());
    std::vector<uint8_t> a(bytes, 1), b(bytes, 2);
    gRatios.TimeCalls(state, "memcpy", 1, [&] {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ApplyCurveMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ApplyCurveMagickClut(benchmark::State& state) {
    const Magick::Image photo = MagickPhoto(1);
    // The composite tables (channel curve, then master) as a 256 x 1 picture.
    std::vector<uint8_t> rgb(256 * 3);
    const auto& m = Curve().Lut(TRSCurveChannel::rsccRGB);
    for (size_t i = 0; i < 256; ++i) {
        rgb[3 * i] = m[Curve().Lut(TRSCurveChannel::rsccRed)[i]];
        rgb[3 * i + 1] = m[Curve().Lut(TRSCurveChannel::rsccGreen)[i]];
        rgb[3 * i + 2] = m[Curve().Lut(TRSCurveChannel::rsccBlue)[i]];
    }
    Magick::Image clut(256, 1, "RGB", MagickCore::CharPixel, rgb.data());
    gRatios.TimeCalls(state, "magick++ -clut", 1, [&] {
        Magick::Image out = photo;
        out.interpolate(MagickCore::IntegerInterpolatePixel);
        out.clut(clut);
        benchmark::DoNotOptimize(out.columns());
    });
}
BENCHMARK(BM_ApplyCurveMagickClut)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HSVSquareRedraw(benchmark::State& state) {
    THSVBox box;
    box.SetBounds(TRect{0, 0, 256 + box.BarsDistance() + box.HueBarWidth(), 256});
    int32_t hue = 0;
    for (auto _ : state) {
        hue = (hue + 7) % 360;
        box.SetHue(hue);
        benchmark::DoNotOptimize(box.Picture().ScanLine(0));
    }
}
BENCHMARK(BM_HSVSquareRedraw)->Unit(benchmark::kMicrosecond);

} // namespace rs::bench::colorcurve_bench
