// The brush tool on the 24-megapixel picture (6000 x 4000) in a 1920 x 1080 view, one thread.
//
// BM_BrushMove: one AddToPainting for a pointer move of 20 pixels (21 dabs) with the view's
// repaint of the rectangle it touched, at fit and at 100 %: "soft" is a 100-pixel antialiased
// round brush with a feathered edge of 8, "textured" a 300-pixel textured brush. The stroke
// runs to the right and starts again every 100 moves (outside the timing). Target: 8 ms a move
// (a 120 Hz pointer).
// BM_BrushEnd: EndPainting of a stroke of 2000 dabs of the soft brush (the merge into the
// layer and its undo entry). Target: 100 ms.
// BM_QPainterDabs: the same dabs drawn by QPainter on a QImage of the stroke's size
// (antialiased ellipses; a radial gradient for the soft brush, a texture brush for the
// textured one), for scale.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <memory>

#include "bench_common.h"
#include "rastrumproc.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsviewtools_register.h"
#include "rsxbrushtool.h"
#include "view_place.h"

using namespace rs;
using namespace rs::bench;

namespace brush_bench {

constexpr int32_t kBrushClientW = 1920, kBrushClientH = 1080;
constexpr int32_t kBrushMove = 20;
constexpr int32_t kMovesPerStroke = 100;

enum class TBrushKind : uint8_t { Soft, Textured };

TRastrumView& BrushScene() {
    static std::unique_ptr<TRastrumView> v;
    if (v)
        return *v;
    RegisterProcessingUnit();
    static TRSStaticUnitsScope scope;
    RegisterViewTools();
    v = TRastrumView::Create();
    TRSDisplayOptions o = v->DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v->SetDisplayOptions(o);
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBounds(0, 0, kBrushClientW, kBrushClientH);
    KeepInMemory(*v->RSBitmap());
    v->RSBitmap()->Assign(&Source());
    TRSLayerOptions lo = v->LayerOptions();
    lo.Include(TRSLayerOption::loAutoUndoChangesByUser);
    v->SetLayerOptions(lo);
    TRSMouseInteract mi;
    mi.Include(TRSMouseInteractItems::miBrushTool);
    v->SetMouseInteract(mi);
    auto& proc = dynamic_cast<TRastrumProc&>(v->Proc());
    proc.SetUndoLimit(2);
    proc.SetUndoLocation(TRSLocation::rsMemory);
    v->Update();
    return *v;
}

TRSBrushToolInteraction& Brush(TRastrumView& V, TBrushKind Kind) {
    auto& b = *dynamic_cast<TRSBrushToolInteraction*>(V.BrushTool());
    b.SetRandomSeed(99);
    if (Kind == TBrushKind::Soft) {
        b.SetBrushFill(TRSBrushFill::rsbfSolid);
        b.SetBrushShape(TRSCursorShape::rscsCircle);
        b.SetAntiAlias(true);
        b.SetBrushSize(100);
        b.SetFeathering(8);
    } else {
        b.SetBrushFill(TRSBrushFill::rsbfTextured);
        b.SetBrushShape(TRSCursorShape::rscsCircle);
        b.SetBrushSize(300);
        b.SetFeathering(0);
    }
    b.SetBrushColor(ToColor(0x2040C0));
    return b;
}

// Arg 0: zoom (0 = fit).
void BM_BrushMove(benchmark::State& state, TBrushKind Kind) {
    TThreadLimit limit(1);
    TRastrumView& v = BrushScene();
    PlaceView(v, static_cast<int32_t>(state.range(0)), 3000, 2000, kBrushClientW, kBrushClientH);
    v.PaintWindow(TRect{0, 0, kBrushClientW, kBrushClientH});
    TRSBrushToolInteraction& b = Brush(v, Kind);
    const int32_t x0 = 1500, y0 = 2000;
    int32_t moves = 0, x = x0;
    b.StartPainting(x, y0);
    for (auto _ : state) {
        if (moves == kMovesPerStroke) {
            state.PauseTiming();
            b.Cancel();
            x = x0;
            moves = 0;
            b.StartPainting(x, y0);
            state.ResumeTiming();
        }
        x += kBrushMove;
        ++moves;
        const TRect r = b.AddToPainting(x, y0);
        if (r.Right > r.Left)
            v.PaintWindow(r);
        benchmark::DoNotOptimize(v.BackBufferRS().GetScanLine(0));
    }
    b.Cancel();
    state.counters["zoom"] = v.ZoomX();
}

void BM_BrushEnd(benchmark::State& state) {
    TThreadLimit limit(1);
    TRastrumView& v = BrushScene();
    PlaceView(v, 0, 3000, 2000, kBrushClientW, kBrushClientH);
    auto& proc = dynamic_cast<TRastrumProc&>(v.Proc());
    TRSBrushToolInteraction& b = Brush(v, TBrushKind::Soft);
    for (auto _ : state) {
        state.PauseTiming();
        // 1 + 100 moves of 20 pixels: 2001 dabs.
        b.StartPainting(1500, 2000);
        for (int32_t i = 1; i <= kMovesPerStroke; ++i)
            b.AddToPainting(1500 + i * kBrushMove, 2000);
        state.ResumeTiming();
        const TRect r = b.EndPainting();
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        proc.ClearAllUndo();
        state.ResumeTiming();
    }
}

// The same dabs with QPainter: a QImage the size of a stroke's overlay, 21 dabs a move.
void BM_QPainterDabs(benchmark::State& state, TBrushKind Kind) {
    TThreadLimit limit(1);
    const int side = Kind == TBrushKind::Soft ? 100 : 300;
    QImage img(kMovesPerStroke * kBrushMove + side + 60, side + 60, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QImage texture(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            texture.setPixel(x, y, qRgba(0xC0, 0x40, 0x20, (x * 37 + y * 11) % 84));
    QBrush brush;
    if (Kind == TBrushKind::Soft) {
        QRadialGradient g(QPointF(0, 0), side / 2.0);
        g.setColorAt(0.0, QColor(0xC0, 0x40, 0x20, 255));
        g.setColorAt(0.84, QColor(0xC0, 0x40, 0x20, 255));
        g.setColorAt(1.0, QColor(0xC0, 0x40, 0x20, 0));
        brush = QBrush(g);
    } else {
        brush = QBrush(texture);
    }
    int moves = 0, x = 30;
    for (auto _ : state) {
        if (moves == kMovesPerStroke) {
            moves = 0;
            x = 30;
        }
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i <= kBrushMove; ++i) {
            p.save();
            p.translate(x + i + side / 2.0, 30 + side / 2.0);
            p.setBrush(brush);
            p.drawEllipse(QRectF(-side / 2.0, -side / 2.0, side, side));
            p.restore();
        }
        p.end();
        x += kBrushMove;
        ++moves;
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BrushZooms(benchmark::internal::Benchmark* b) {
    b->ArgNames({"zoom"});
    b->Arg(0)->Arg(100);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_BrushMove, soft100, TBrushKind::Soft)->Apply(BrushZooms);
BENCHMARK_CAPTURE(BM_BrushMove, textured300, TBrushKind::Textured)->Apply(BrushZooms);
BENCHMARK(BM_BrushEnd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterDabs, soft100, TBrushKind::Soft)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QPainterDabs, textured300, TBrushKind::Textured)->Unit(benchmark::kMillisecond);

} // namespace brush_bench
