// Morph frames and the reflection on the 24-megapixel source: one warped frame with four
// feature lines (the cost grows with the lines), 1 thread and all threads, with the vector
// loop and with the plain one; the reflection (doubling the image) through its worker.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_common.h"
#include "rseffects.h"
#include "rsmorph.h"

namespace rs::bench {
namespace morph_bench {

// Lines across the picture, each moved a little: a face-like warp.
const std::vector<TRSMorphLine> kFrom = {
    {kW / 4, kH / 4, 3 * kW / 4, kH / 4},
    {kW / 4, 3 * kH / 4, 3 * kW / 4, 3 * kH / 4},
    {kW / 5, kH / 3, kW / 5, 2 * kH / 3},
    {4 * kW / 5, kH / 3, 4 * kW / 5, 2 * kH / 3},
};
const std::vector<TRSMorphLine> kTo = {
    {kW / 4 + 80, kH / 4 - 60, 3 * kW / 4 + 40, kH / 4},
    {kW / 4 - 30, 3 * kH / 4 + 90, 3 * kW / 4, 3 * kH / 4 + 50},
    {kW / 5 + 120, kH / 3, kW / 5 + 60, 2 * kH / 3},
    {4 * kW / 5, kH / 3 - 100, 4 * kW / 5 - 70, 2 * kH / 3},
};

// Arg 0: threads (0 = all); arg 1: 1 with the vector loop, 0 the plain loop.
void BM_MorphFrame(benchmark::State& state) {
    TThreadLimit limit(Threads(state.range(0)));
    const bool simd = MorphSimdEnabled();
    SetMorphSimdEnabled(state.range(1) != 0);
    TRSBitmap& source = Source(); // made before the timing
    TRSBitmap frame;
    KeepInMemory(frame);
    for (auto _ : state)
        benchmark::DoNotOptimize(MorphWarpFrame(source, kFrom, kTo, 0.5, frame));
    SetMorphSimdEnabled(simd);
    state.counters["threads"] = Threads(state.range(0));
    state.counters["lines"] = static_cast<double>(kFrom.size());
    SetSourceBytes(state);
}
BENCHMARK(BM_MorphFrame)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Reflection(benchmark::State& state) {
    TRSBitmap img;
    KeepInMemory(img);
    for (auto _ : state) {
        state.PauseTiming();
        img.AssignEx(&Source(), false);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ReflectionBitmap(img, 0, 255, 100));
    }
    SetSourceBytes(state);
}
BENCHMARK(BM_Reflection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace morph_bench
} // namespace rs::bench
