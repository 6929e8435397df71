// Drawing canvas: antialiased shapes through the back end on 24-bit and 8-bit bitmaps, and
// the class-library path, per call (each call paints at once into the bitmap).
#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "graphics.h"
#include "rsgdiplus.h"

namespace canvas_draw_bench {

using namespace rs;

void Shapes(benchmark::State& state, TPixelFormat format, bool useBackEnd, bool antiAlias) {
    TBitmap bmp(1024, 768, format);
    TRSCanvas c(bmp.Canvas(), antiAlias, useBackEnd);
    c.Pen().SetWidth(2);
    bench::DrawShapes(state, c, 900, 650);
}

void BM_Canvas_BackEnd_24bit_AA(benchmark::State& s) {
    Shapes(s, TPixelFormat::pf24bit, true, true);
}
void BM_Canvas_BackEnd_24bit_NoAA(benchmark::State& s) {
    Shapes(s, TPixelFormat::pf24bit, true, false);
}
void BM_Canvas_BackEnd_8bit_AA(benchmark::State& s) {
    Shapes(s, TPixelFormat::pf8bit, true, true);
}
void BM_Canvas_ClassLibrary_24bit(benchmark::State& s) {
    Shapes(s, TPixelFormat::pf24bit, false, false);
}

BENCHMARK(BM_Canvas_BackEnd_24bit_AA);
BENCHMARK(BM_Canvas_BackEnd_24bit_NoAA);
BENCHMARK(BM_Canvas_BackEnd_8bit_AA);
BENCHMARK(BM_Canvas_ClassLibrary_24bit);

void BM_Canvas_GradientFill(benchmark::State& state) {
    TBitmap bmp(1024, 768);
    TRSCanvas c(bmp.Canvas(), true);
    for (auto _ : state)
        c.GradientFillRect(TRect(0, 0, 1024, 768), clRed, clBlue, TRSGDIPlusGradient::gpgDiagCenter);
    state.SetItemsProcessed(state.iterations() * 1024 * 768);
}
BENCHMARK(BM_Canvas_GradientFill);

} // namespace canvas_draw_bench
