// Rendering a 24-megapixel rs24RGB image (6000 x 4000) into an rs24RGB destination:
// scaled x0.33 nearest neighbour and opaque (the image view's zoomed-out paint), and the
// unscaled 1:1 copy, each in 1, 2, 4 and as many row bands as there are cores. Bytes
// processed are destination bytes.
#include <benchmark/benchmark.h>

#include "bench_common.h"

using namespace rs;
using namespace rs::bench;

namespace render_bench {

// Its own picture (not the shared gradient source): bytes that change along each row.
TRSBitmap& RenderSource() {
    static TRSBitmap s;
    if (s.IsEmpty())
        MakeSourceImage(s, TRSPixelFormat::rs24RGB, 1, [](void* Row, int32_t y, std::mt19937& rng) {
            auto* p = static_cast<TRGB*>(Row);
            for (int32_t x = 0; x < kW; ++x)
                p[x] = TRGB{static_cast<uint8_t>(x + (rng() & 7)), static_cast<uint8_t>(y),
                            static_cast<uint8_t>(x ^ y)};
        });
    return s;
}

// Args: scale in per cent of the source side; bands (0 = as many as there are cores).
void BM_RenderNearest(benchmark::State& state) {
    const int32_t pct = static_cast<int32_t>(state.range(0));
    const int32_t bands = Threads(state.range(1));
    TRSBitmap& src = RenderSource();
    const int32_t dw = kW * pct / 100, dh = kH * pct / 100;
    TRSBitmap dst;
    KeepInMemory(dst);
    dst.Allocate(dw, dh, TRSPixelFormat::rs24RGB);
    TThreadLimit limit(bands);
    for (auto _ : state) {
        src.RenderToTRSBitmapEx(&dst, 0, 0, dw, dh, 0, 0, kW, kH, false, 255, TResampleFilter::rfNone,
                                TRSRenderOperation::rslNormal, 1.0);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    state.counters["bands"] = bands;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dw) * dh * 3);
}

BENCHMARK(BM_RenderNearest)
    ->ArgNames({"pct", "bands"})
    ->ArgsProduct({{33, 100}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace render_bench
