// Off-line transition frames at 1920 x 1080 on one thread, one row per effect family, beside
// a plain QPainter blend (drawImage at opacity 0.5) of the same two pictures in the same
// run. Frames are asked for at rising percentages (the accumulating effects draw over the
// previous frame, as in a real run); every iteration draws one frame. Rows are timed by the
// wall clock: Qt's raster engine may spread a drawImage over threads of its own.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "graphics.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxtransitions.h"

using namespace rs;

namespace transitions_bench {

// Two synthetic 24-bit pictures are built once and shared by the rows. BM_Family prepares one
// transition effect on them, then times only the drawing of successive frames into a bitmap that
// lives as long as the loop. BM_QPainterBlend wraps the same pixel memory in QImages and times two
// drawImage calls as the yardstick. The registrations at the end bind one transition type to each
// family row.
constexpr int32_t kW = 1920, kH = 1080;

// Each channel keeps only the low 8 bits of its sum, so the pattern repeats: with Seed 1, x = 40
// gives 280 + 31 = 311, stored as 55. Different seeds give different pictures, so a blend has real
// work to do.
void Fill(TBitmap& b, int Seed) {
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(kW, kH);
    for (int32_t y = 0; y < kH; ++y) {
        uint8_t* p = b.ScanLine(y);
        for (int32_t x = 0; x < kW; ++x, p += 3) {
            p[0] = static_cast<uint8_t>(x * 7 + Seed * 31);
            p[1] = static_cast<uint8_t>(y * 3 + Seed * 17);
            p[2] = static_cast<uint8_t>((x ^ y) + Seed);
        }
    }
}

struct Pictures {
    TBitmap S, T;
    TRSBitmap Full{kW * 2, kH * 2, TRSPixelFormat::rs24RGB};
    Pictures() {
        Fill(S, 1);
        Fill(T, 2);
        // Installed while the pictures are built, so the hook is in place before a family row
        // prepares its effect.
        SetTransitionShapeRegionHook([](TRSShape Shape, const TRect& Rect, int32_t Angle) {
            return CreateShapeRegionInRect(Shape, Rect, 2, Angle, false);
        });
    }
};

Pictures& Data() {
    // Built on the first call, which both benchmark functions make ahead of their timed loops, so
    // filling the pictures is not measured.
    static Pictures p;
    return p;
}

void BM_Family(benchmark::State& state, TRSTransitionType Type) {
    Pictures& d = Data();
    TRSTransitionEffects e(nullptr);
    e.SetTransition(Type);
    e.SetRandomSeed(1);
    if (Type == TRSTransitionType::rsttPanZoom) {
        e.SetFullImage(&d.Full);
        e.SetStartRect(TRect(0, 0, kW * 2, kH * 2));
        // The end rectangle is (960, 540)-(2880, 1620), the central 1920 x 1080 of the 3840 x 2160
        // picture, so the run goes from the whole picture down to half its width and height.
        e.SetEndRect(TRect(kW / 2, kH / 2, kW * 3 / 2, kH * 3 / 2));
    }
    e.PrepareBitmap(d.S, d.T);
    // Must stay outside the loop: accumulating effects need the previous frame still in it.
    TBitmap out;
    int p = 0;
    for (auto _ : state) {
        e.CreateBitmap(p, out);
        benchmark::DoNotOptimize(out.ScanLine(0));
        // Runs 0 to 100 and starts again, so 150 iterations draw 0 to 48 twice and the rest once.
        p = (p + 1) % 101;
    }
    state.counters["threads"] = 1;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_QPainterBlend(benchmark::State& state) {
    Pictures& d = Data();
    // The QImage borrows the bitmap's memory without copying, so the bitmap must outlive it; the
    // static Pictures does. RowLength supplies the stride, since rows may be padded.
    const QImage a(d.S.ScanLine(0), kW, kH, d.S.RowLength(), QImage::Format_BGR888);
    const QImage b(d.T.ScanLine(0), kW, kH, d.T.RowLength(), QImage::Format_BGR888);
    QImage out(kW, kH, QImage::Format_BGR888);
    for (auto _ : state) {
        // A new painter starts at opacity 1, so the first picture covers the last frame and the
        // second is then mixed in by half: 31 and 62 give about 46.
        QPainter painter(&out);
        painter.drawImage(0, 0, a);
        painter.setOpacity(0.5);
        painter.drawImage(0, 0, b);
        painter.end();
        benchmark::DoNotOptimize(out.constBits());
    }
    state.counters["threads"] = 1;
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

using enum TRSTransitionType;
// UseRealTime makes wall time drive both the iteration count and the fps rate.
BENCHMARK(BM_QPainterBlend)
    ->Name("Transitions/QPainterBlend/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, dissolve, rsttCrossDissolve)
    ->Name("Transitions/ScanLineBlend/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, move, rsttMoveLeftRight1)
    ->Name("Transitions/ScanLineMove/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, soft, rsttSoftWipeFromLeft)
    ->Name("Transitions/SoftWipe/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, flip, rsttPageFlip2)
    ->Name("Transitions/PageFlip/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, cube, rsttCubeRotateFromLeft2)
    ->Name("Transitions/Cube/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, wipe, rsttCurvedWipeFromLeft)
    ->Name("Transitions/RegionWipe/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, bars, rsttCrisscrossWipeFromTopLeft)
    ->Name("Transitions/Bars/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, shred, rsttShreddedFromCenter)
    ->Name("Transitions/Shredding/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, shapes, rsttExpandingHearts)
    ->Name("Transitions/Shapes/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, word, rsttWordWipeOut)
    ->Name("Transitions/Word/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Family, cells, rsttRandomBigBoxes)
    ->Name("Transitions/RandomCells/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The one row that takes the rsttPanZoom branch in BM_Family, and so the only one to use Full.
BENCHMARK_CAPTURE(BM_Family, panzoom, rsttPanZoom)
    ->Name("Transitions/PanZoom/threads:1")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace transitions_bench
