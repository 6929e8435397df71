// The class library's canvas (GDI rules over Qt): shapes, lines, text and pixels on
// 24-bit, 8-bit and 1-bit bitmaps. The small-shape cases on a large indexed bitmap show
// that drawing on indexed pixels costs by the touched area, not the bitmap size.
#include <benchmark/benchmark.h>

#include "bench_common.h"
#include "graphics.h"

namespace graphics_bench {

using namespace rs;

// Holds no loop of its own: state goes on to DrawShapes, so the bitmap is made once, outside the
// timing. The last two arguments follow the side, 894 for 1024 and 8062 for 8192, and stay
// positive only while side is above 130.
void Shapes(benchmark::State& state, TPixelFormat format, int side) {
    TBitmap bmp(side, side, format);
    bench::DrawShapes(state, *bmp.Canvas(), side - 130, side - 130);
}

void BM_Graphics_Shapes_24bit(benchmark::State& s) {
    Shapes(s, TPixelFormat::pf24bit, 1024);
}
void BM_Graphics_Shapes_8bit(benchmark::State& s) {
    Shapes(s, TPixelFormat::pf8bit, 1024);
}
void BM_Graphics_Shapes_1bit(benchmark::State& s) {
    Shapes(s, TPixelFormat::pf1bit, 1024);
}
// This bitmap has 64 times the pixels of the 1024 case in the same format, so any cost tied to
// bitmap size would stand out between the two rows.
void BM_Graphics_Shapes_8bit_Large(benchmark::State& s) {
    Shapes(s, TPixelFormat::pf8bit, 8192);
}
BENCHMARK(BM_Graphics_Shapes_24bit);
BENCHMARK(BM_Graphics_Shapes_8bit);
BENCHMARK(BM_Graphics_Shapes_1bit);
BENCHMARK(BM_Graphics_Shapes_8bit_Large);

void BM_Graphics_FillRect_Full_24bit(benchmark::State& state) {
    TBitmap bmp(2048, 2048);
    TCanvas& c = *bmp.Canvas();
    int i = 0;
    for (auto _ : state) {
        // Red follows the low byte of i, so consecutive fills never use the same colour.
        c.Brush().SetColor(RGB(static_cast<uint8_t>(i), 0x40, 0x80));
        c.FillRect(Rect(0, 0, 2048, 2048));
        ++i;
    }
    // RowLength counts whole stored rows, including any alignment padding.
    state.SetBytesProcessed(state.iterations() * int64_t(bmp.RowLength()) * 2048);
}
BENCHMARK(BM_Graphics_FillRect_Full_24bit);

void BM_Graphics_TextOut(benchmark::State& state) {
    TBitmap bmp(800, 200);
    TCanvas& c = *bmp.Canvas();
    c.Font().SetName("DejaVu Sans");
    // Under GDI rules a negative height asks for the character height, not the taller cell height.
    c.Font().SetHeight(-14);
    int i = 0;
    for (auto _ : state) {
        c.TextOut((i * 13) % 400, (i * 7) % 180, "The quick brown fox jumps");
        ++i;
    }
}
BENCHMARK(BM_Graphics_TextOut);

void BM_Graphics_SetPixels(benchmark::State& state) {
    TBitmap bmp(256, 256);
    TCanvas& c = *bmp.Canvas();
    int i = 0;
    for (auto _ : state) {
        // Walks the bitmap row by row and starts over after 65,536 pixels: i = 257 lands on x = 1,
        // y = 1.
        c.SetPixels(i % 256, (i / 256) % 256, RGB(static_cast<uint8_t>(i), 0, 0));
        ++i;
    }
}
BENCHMARK(BM_Graphics_SetPixels);

void BM_Graphics_PixelFormat_24_to_8(benchmark::State& state) {
    TBitmap src(1024, 1024);
    for (int y = 0; y < 1024; ++y) {
        uint8_t* r = src.ScanLine(y);
        // x counts bytes, three to a pixel, so the channels of one pixel differ; byte 100 of row
        // 50 is 850 & 0xFF = 82.
        for (int x = 0; x < 1024 * 3; ++x)
            r[x] = static_cast<uint8_t>((x * 7 + y * 3) & 0xFF);
    }
    for (auto _ : state) {
        TBitmap b;
        // SetPixelFormat changes the bitmap it is called on, so each pass starts from a new copy
        // and src stays as filled. The time therefore includes Assign as well as the conversion.
        b.Assign(src);
        b.SetPixelFormat(TPixelFormat::pf8bit);
        benchmark::DoNotOptimize(b.ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_Graphics_PixelFormat_24_to_8);

} // namespace graphics_bench
