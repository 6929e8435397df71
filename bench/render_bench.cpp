// Rendering a 24-megapixel rs24RGB image (6000 x 4000) into an rs24RGB destination:
// scaled x0.33 nearest neighbour and opaque (the image view's zoomed-out paint), and the
// unscaled 1:1 copy, each in 1, 2, 4 and as many row bands as there are cores. Bytes
// processed are destination bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <random>

#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;

void KeepInMemory(TRSBitmap& b) { b.SetMinFileSize(std::numeric_limits<int64_t>::max()); }

TRSBitmap& Source() {
    static TRSBitmap s;
    if (s.IsEmpty()) {
        KeepInMemory(s);
        s.Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        std::mt19937 rng(1);
        for (int32_t y = 0; y < kH; ++y) {
            auto* p = static_cast<TRGB*>(s.GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x)
                p[x] = TRGB{static_cast<uint8_t>(x + (rng() & 7)), static_cast<uint8_t>(y), static_cast<uint8_t>(x ^ y)};
        }
    }
    return s;
}

// Args: scale in per cent of the source side; bands (0 = as many as there are cores).
void BM_RenderNearest(benchmark::State& state) {
    const int32_t pct = static_cast<int32_t>(state.range(0));
    const int32_t bands = state.range(1) == 0 ? GetCoreCount() : static_cast<int32_t>(state.range(1));
    TRSBitmap& src = Source();
    const int32_t dw = kW * pct / 100, dh = kH * pct / 100;
    TRSBitmap dst;
    KeepInMemory(dst);
    dst.Allocate(dw, dh, TRSPixelFormat::rs24RGB);
    auto* st = GetGlobalSettings();
    const int32_t oldMax = st->ImageProcMaxThreads();
    st->SetImageProcMaxThreads(bands);
    for (auto _ : state) {
        src.RenderToTRSBitmapEx(&dst, 0, 0, dw, dh, 0, 0, kW, kH, false, 255, TResampleFilter::rfNone,
                                TRSRenderOperation::rslNormal, 1.0);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    st->SetImageProcMaxThreads(oldMax);
    state.counters["bands"] = bands;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dw) * dh * 3);
}

} // namespace

BENCHMARK(BM_RenderNearest)
    ->ArgNames({"pct", "bands"})
    ->ArgsProduct({{33, 100}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
