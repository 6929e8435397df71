// Selection mask: scan conversion, translation and outline on a screen-sized mask.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "rsmask.h"

using namespace rs;

namespace mask_bench {

// Times mask operations on one 4000 x 3000 mask per benchmark, allocated before the loop and
// reused by every iteration. Where a benchmark takes an argument, it is the bit depth given to
// AllocateBits, and it also picks the value drawn: 1 for a 1-bit mask, 255 for an 8-bit one. Rates
// count mask pixels, except in BM_Outline, which counts those of the view.
constexpr int32_t kW = 4000, kH = 3000;

// A 64-point star spanning the mask (self-intersecting edges included).
std::vector<TPoint> Star() {
    std::vector<TPoint> p;
    for (int k = 0; k < 64; ++k) {
        // Each step turns by 27/64 of a circle, about 152 degrees, so the edges cross near the
        // middle. 27 and 64 share no factor, so all 64 points differ. Dividing by 2.1 keeps them
        // inside the mask: x runs from 95 to 3904.
        const double a = k * 2 * 3.14159265358979 / 64 * 27;
        p.push_back({int32_t(kW / 2 + std::cos(a) * kW / 2.1), int32_t(kH / 2 + std::sin(a) * kH / 2.1)});
    }
    return p;
}

void BM_PolygonFill(benchmark::State& st) {
    const auto p = Star();
    TRSMask m;
    m.AllocateBits(kW, kH, static_cast<int32_t>(st.range(0)), true);
    for (auto _ : st) {
        m.DrawPolygon(st.range(0) == 1 ? 1 : 255, p.data(), int32_t(p.size()));
        // Makes the compiler treat the mask's memory as read here, so the drawing is not dropped.
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_PolygonFill)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Ellipse(benchmark::State& st) {
    TRSMask m;
    m.AllocateBits(kW, kH, static_cast<int32_t>(st.range(0)), true);
    for (auto _ : st) {
        m.SetEllipse(kW / 2, kH / 2, kW - 10, kH - 10, st.range(0) == 1 ? 1 : 255);
        benchmark::ClobberMemory();
    }
    st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_Ellipse)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Translate(benchmark::State& st) {
    TRSMask m;
    m.AllocateBits(kW, kH, static_cast<int32_t>(st.range(0)), true);
    m.SetEllipse(kW / 2, kH / 2, kW / 2, kH / 2, st.range(0) == 1 ? 1 : 255);
    int32_t step = 3;
    for (auto _ : st) {
        // The offsets alternate between (3, -3) and (-3, 3), so the shape returns after every
        // second move instead of drifting out of the mask however many iterations run.
        int32_t ox = step, oy = -step;
        m.TranslateBitmap(ox, oy, false);
        step = -step;
    }
    st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_Translate)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_SyncRect(benchmark::State& st) {
    TRSMask m;
    m.AllocateBits(kW, kH, static_cast<int32_t>(st.range(0)), true);
    m.SetEllipse(kW / 2, kH / 2, kW / 3, kH / 3, st.range(0) == 1 ? 1 : 255);
    for (auto _ : st) {
        m.SyncRect();
        benchmark::DoNotOptimize(m.X1());
    }
    st.SetItemsProcessed(st.iterations() * int64_t(kW) * kH);
}
BENCHMARK(BM_SyncRect)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_Outline(benchmark::State& st) {
    TRSMask m;
    m.AllocateBits(kW, kH, 1, true);
    m.SetEllipse(kW / 2, kH / 2, kW / 2, kH / 2, 1);
    int64_t n = 0;
    // The callback only counts, which keeps its own cost small; n adds up over all the iterations.
    for (auto _ : st) {
        // A 1920 x 1080 view of the whole mask.
        m.EnumOutline(0, 0, 1920, 1080, 0, 0, kW, kH, 0, 0, 0xFFFFFF, nullptr,
                      [&](int32_t, int32_t, TColor) { ++n; });
    }
    benchmark::DoNotOptimize(n);
    st.SetItemsProcessed(st.iterations() * 1920 * 1080);
}
BENCHMARK(BM_Outline)->Unit(benchmark::kMillisecond);

} // namespace mask_bench
