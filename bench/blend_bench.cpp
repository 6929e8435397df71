// Blend operations over a 24-megapixel image (6000 x 4000, rs24RGB rows): the row kernels
// of a few operations of each kind (plain integer, table-driven, colour-model, stereo),
// the weighted rows, a per-pixel BlendPixel loop for comparison, and a plain copy of the
// same bytes as the memory-bandwidth floor. Every iteration starts from the same
// destination pixels (restored outside the timing): the colour-model operations take
// shortcuts on greys, so their speed depends on the pixels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "rsblend.h"

using namespace rs;

namespace blend_bench {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;

struct Images {
    std::vector<TRGB> src, dst, original;
    std::vector<uint8_t> weights;
    Images() : src(size_t(kW) * kH), dst(size_t(kW) * kH), weights(size_t(kW)) {
        std::mt19937 rng(7);
        for (size_t i = 0; i < src.size(); ++i) {
            const uint32_t v = rng();
            src[i] = TRGB{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)};
            dst[i] = TRGB{uint8_t(v >> 24), uint8_t(v >> 5), uint8_t(v >> 13)};
        }
        for (auto& w : weights)
            w = uint8_t(rng());
        original = dst;
    }
    // Puts the destination back as it was made, without timing it.
    void Restore(benchmark::State& state) {
        state.PauseTiming();
        std::memcpy(dst.data(), original.data(), dst.size() * sizeof(TRGB));
        state.ResumeTiming();
    }
};

Images& Data() {
    static Images images;
    return images;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 3);
    state.counters["Mpix/s"] =
        benchmark::Counter(double(state.iterations()) * kW * kH / 1e6, benchmark::Counter::kIsRate);
}

void BM_BlendRow(benchmark::State& state) {
    const auto op = static_cast<TRSRenderOperation>(state.range(0));
    Images& im = Data();
    const TRSBlendRowProc proc = GetBlendRowProc(op);
    for (auto _ : state) {
        im.Restore(state);
        for (int32_t y = 0; y < kH; ++y)
            proc(&im.src[size_t(y) * kW], &im.dst[size_t(y) * kW], kW, y);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

void BM_BlendRowWeighted(benchmark::State& state) {
    const auto op = static_cast<TRSRenderOperation>(state.range(0));
    Images& im = Data();
    const TRSBlendRowWeightedProc proc = GetBlendRowWeightedProc(op);
    for (auto _ : state) {
        im.Restore(state);
        for (int32_t y = 0; y < kH; ++y)
            proc(&im.src[size_t(y) * kW], &im.dst[size_t(y) * kW], im.weights.data(), kW, y);
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

// What a caller that loops BlendPixel itself gets.
void BM_BlendPixelLoop(benchmark::State& state) {
    const auto op = static_cast<TRSRenderOperation>(state.range(0));
    Images& im = Data();
    for (auto _ : state) {
        im.Restore(state);
        for (int32_t y = 0; y < kH; ++y) {
            const TRGB* s = &im.src[size_t(y) * kW];
            TRGB* d = &im.dst[size_t(y) * kW];
            for (int32_t x = 0; x < kW; ++x)
                BlendPixel(s + x, d + x, op, y);
        }
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

void BM_CopyRows(benchmark::State& state) {
    Images& im = Data();
    for (auto _ : state) {
        std::memcpy(im.dst.data(), im.src.data(), im.src.size() * sizeof(TRGB));
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}

void Ops(benchmark::internal::Benchmark* b) {
    using enum TRSRenderOperation;
    for (auto op :
         {rslAdd, rslMul, rslScreen, rslOverlay, rslXFader, rslSoftLight, rslColorBurn, rslSoftDodge,
          rslInterpolation, rslRed, rslHue, rslStereoBW, rslStereoColorDubois, rslLuminosity2})
        b->Arg(static_cast<int>(op));
    b->Unit(benchmark::kMillisecond);
}

void FewOps(benchmark::internal::Benchmark* b) {
    using enum TRSRenderOperation;
    for (auto op : {rslNormal, rslAdd, rslColorBurn, rslHue})
        b->Arg(static_cast<int>(op));
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_CopyRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendRow)->Apply(Ops);
BENCHMARK(BM_BlendRowWeighted)->Apply(FewOps);
BENCHMARK(BM_BlendPixelLoop)->Apply(FewOps);

} // namespace blend_bench
