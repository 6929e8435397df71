// CMYK <-> BGR rows through the built-in press profile and by the formulas, per row of
// 4096 pixels (bytes/s counts the source bytes), beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "rsconvertcolor.h"
#include "rssettings.h"

namespace cmyk_bench {

// Each converter works on one random row held in memory, and the benchmark argument picks the
// global profile setting (1) or the formulas (0) before the timed loop starts.
constexpr int32_t kWidth = 4096;

// The fixed seed gives the same bytes on every call, so the profile and formula runs convert
// identical input.
std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> v(n);
    std::mt19937 rng(1);
    for (auto& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

void CMYKToBGR(benchmark::State& state) {
    // The setting is global and outlasts this run, so each conversion benchmark sets it for itself
    // and does not depend on run order.
    rs::GetGlobalSettings()->SetUseCMYKProfile(state.range(0) != 0);
    const auto src = RandomBytes(kWidth * 4);
    std::vector<uint8_t> dst(kWidth * 3);
    for (auto _ : state) {
        rs::CMYKRowToRGB(src.data(), dst.data(), kWidth, nullptr);
        benchmark::DoNotOptimize(dst.data());
    }
    // A row counts as 4096 * 4 = 16384 bytes here but 12288 in BGRToCMYK, so equal bytes/s there
    // means a third more pixels.
    state.SetBytesProcessed(state.iterations() * kWidth * 4);
    state.SetLabel(state.range(0) ? "profile" : "formula");
}
BENCHMARK(CMYKToBGR)->Arg(1)->Arg(0);

void BGRToCMYK(benchmark::State& state) {
    rs::GetGlobalSettings()->SetUseCMYKProfile(state.range(0) != 0);
    const auto src = RandomBytes(kWidth * 3);
    std::vector<uint8_t> dst(kWidth * 4);
    for (auto _ : state) {
        rs::RGBRowToCMYK(src.data(), dst.data(), kWidth);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * 3);
    state.SetLabel(state.range(0) ? "profile" : "formula");
}
BENCHMARK(BGRToCMYK)->Arg(1)->Arg(0);

void Memcpy(benchmark::State& state) {
    const auto src = RandomBytes(kWidth * 4);
    std::vector<uint8_t> dst(kWidth * 4);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * 4);
}
BENCHMARK(Memcpy);

} // namespace cmyk_bench
