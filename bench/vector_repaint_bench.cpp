// Repainting a vector-object view: 10,000 mixed objects (lines with arrowheads, boxes,
// ellipses, polylines of 20 points, pen widths 1 to 5) over the 24-megapixel photo in a
// 1920 x 1080 client, the back buffer recomposed from scratch every frame (the image, then
// the objects), at fit and at 100 % (centred), antialiased and in fast drawing (the drawing
// the view does while the mouse drags).
//
// Rows:
// - Vect/<zoom>/<aa|fast>: the view's paint handler with the objects.
// - Vect/<zoom>/none: the same view with its objects hidden: what the image alone costs, so
//   that the objects' share is the difference.
// - Qt/<zoom>/<aa|fast>: QPainter drawing the same paths (mapped to the same window
//   positions, the same pens, brushes and arrowheads) straight onto a QImage of the client's
//   size, allocated once.
// - Find/<zoom>: FindObjectAt at a sequence of window points over the objects.
// Read the medians of --benchmark_repetitions=5.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "bench_common.h"
#include "rsvect.h"
#include "rsxbitmaps.h"
#include "view_place.h"

using namespace rs;
using namespace rs::bench;

namespace rs::bench::vector_repaint_bench {

constexpr int32_t kClientW = 1920, kClientH = 1080, kObjects = 10000;
const TRect kClient{0, 0, kClientW, kClientH};

TRastrumVect& View() {
    static std::unique_ptr<TRastrumVect> v = [] {
        auto V = PhotoView<TRastrumVect>(kClientW, kClientH);
        TRSVObjectStore& S = V->Objects();
        std::mt19937 rng(7);
        const auto U = [&](int32_t a, int32_t b) {
            return std::uniform_int_distribution<int32_t>(a, b)(rng);
        };
        using enum TRSVObjectKind;
        for (int32_t i = 0; i < kObjects; ++i) {
            const int32_t x = U(0, kW - 320), y = U(0, kH - 320), w = U(20, 300), h = U(20, 300);
            const TColor c = RGB(uint8_t(U(0, 255)), uint8_t(U(0, 255)), uint8_t(U(0, 255)));
            const TRSVObjectKind K = std::array{rskLINE, rskBOX, rskELLIPSE, rskPOLYLINE}[i % 4];
            const int32_t o = S.AddNewObject(K, {x, y, x + w, y + h}, c, false);
            S.SetObjPenWidth(o, 1 + i % 5);
            if (K == rskLINE) {
                S.SetObjBeginShape(o, TRSVArrowShape::rssInArrow);
                S.SetObjEndShape(o, TRSVArrowShape::rssOutArrow);
                S.SetObjBrushStyle(o, TBrushStyle::bsSolid);
                S.SetObjBrushColor(o, c);
            } else if (K == rskBOX && i % 8 == 1) {
                S.SetObjBrushStyle(o, TBrushStyle::bsSolid);
                S.SetObjBrushColor(o, c ^ 0xFFFFFF);
            } else if (K == rskPOLYLINE) {
                std::vector<TPoint> P;
                for (int32_t k = 0; k < 20; ++k)
                    P.push_back({x + U(0, w), y + U(0, h)});
                S.SetObjPolylinePoints(o, P);
            }
        }
        return V;
    }();
    return *v;
}

void Place(TRastrumVect& v, int32_t Zoom) {
    PlaceView(v, Zoom, kW / 2, kH / 2, kClientW, kClientH);
}

void Frame(TRastrumVect& v) {
    v.UpdateRect(kClient, false);
    v.PaintWindow(kClient);
}

// Arg: zoom (0 fit); mode 0 antialiased, 1 fast drawing, 2 objects hidden.
void BM_Vect(benchmark::State& state) {
    TRastrumVect& v = View();
    Place(v, static_cast<int32_t>(state.range(0)));
    const int64_t Mode = state.range(1);
    v.Drawer().FastDrawing = Mode == 1;
    v.Drawer().AllObjectsHidden = Mode == 2;
    Frame(v);
    const int64_t Scratch0 = v.Drawer().ScratchDraws();
    int64_t Frames = 0;
    for (auto _ : state) {
        Frame(v);
        benchmark::DoNotOptimize(v.BackBufferRS().GetScanLine(0));
        ++Frames;
    }
    state.counters["scratch_per_frame"] = Frames ? double(v.Drawer().ScratchDraws() - Scratch0) / Frames : 0;
    v.Drawer().FastDrawing = false;
    v.Drawer().AllObjectsHidden = false;
    state.counters["zoom"] = v.ZoomX();
    state.counters["drawn"] = v.Drawer().ObjDrawed();
}

// The same objects as QPainter paths in window pixels at the view's current place.
struct TQtObject {
    QPainterPath Path, Heads;
    QPen Pen;
    QBrush Brush;
};

std::vector<TQtObject> QtObjects(TRastrumVect& v) {
    std::vector<TQtObject> Out;
    TRSVObjectStore& S = v.Objects();
    const auto M = [&](int32_t x, int32_t y) { return QPointF(v.XBmp2Scr(x), v.YBmp2Scr(y)); };
    const double z = v.ZoomX() / 100;
    for (const int32_t h : S.Objects()) {
        const TRSVObject& O = S.GetObjRecord(h);
        TQtObject Q;
        const QColor c(GetRValue(O.PenColor), GetGValue(O.PenColor), GetBValue(O.PenColor));
        Q.Pen = QPen(c, std::max(1.0, std::ceil(O.PenWidth * z)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        Q.Brush =
            O.BrushStyle == TBrushStyle::bsSolid
                ? QBrush(QColor(GetRValue(O.BrushColor), GetGValue(O.BrushColor), GetBValue(O.BrushColor)))
                : QBrush(Qt::NoBrush);
        const QPointF A = M(O.x1, O.y1), B = M(O.x2, O.y2);
        switch (O.Kind) {
        case TRSVObjectKind::rskLINE: {
            Q.Path.moveTo(A);
            Q.Path.lineTo(B);
            const int32_t aw = int32_t(O.ShapeWidth * z), ah = int32_t(O.ShapeHeight * z);
            for (const auto& [F, T, Sh] : {std::tuple{B, A, O.BeginShape}, std::tuple{A, B, O.EndShape}}) {
                TPoint H[3];
                if (CalcArrowHead({int32_t(F.x()), int32_t(F.y())}, {int32_t(T.x()), int32_t(T.y())}, Sh, aw,
                                  ah, H))
                    Q.Heads.addPolygon(QPolygonF({QPointF(H[0].X, H[0].Y), QPointF(H[1].X, H[1].Y),
                                                  QPointF(H[2].X, H[2].Y), QPointF(H[0].X, H[0].Y)}));
            }
            break;
        }
        case TRSVObjectKind::rskBOX:
            Q.Path.addRect(QRectF(A, B));
            break;
        case TRSVObjectKind::rskELLIPSE:
            Q.Path.addEllipse(QRectF(A, B));
            break;
        default: {
            for (int32_t i = 0; i < S.GetObjPolylinePointsCount(h); ++i) {
                const TPoint P = S.GetObjPolylinePoints(h, i);
                i == 0 ? Q.Path.moveTo(M(P.X, P.Y)) : Q.Path.lineTo(M(P.X, P.Y));
            }
            break;
        }
        }
        Out.push_back(std::move(Q));
    }
    return Out;
}

// Arg: zoom (0 fit); antialiased (1) or not (0).
void BM_Qt(benchmark::State& state) {
    TRastrumVect& v = View();
    Place(v, static_cast<int32_t>(state.range(0)));
    const std::vector<TQtObject> Objs = QtObjects(v);
    const QRectF Area(0, 0, kClientW, kClientH);
    QImage Img(kClientW, kClientH, QImage::Format_RGB32);
    Img.fill(Qt::white);
    for (auto _ : state) {
        QPainter p(&Img);
        p.setRenderHint(QPainter::Antialiasing, state.range(1) != 0);
        for (const TQtObject& Q : Objs) {
            if (!Q.Path.controlPointRect().intersects(Area))
                continue;
            p.setPen(Q.Pen);
            p.setBrush(Q.Brush);
            p.drawPath(Q.Path);
            if (!Q.Heads.isEmpty())
                p.drawPath(Q.Heads);
        }
        p.end();
        benchmark::DoNotOptimize(Img.constBits());
    }
    state.counters["zoom"] = v.ZoomX();
}

// Arg: zoom (0 fit).
void BM_Find(benchmark::State& state) {
    TRastrumVect& v = View();
    Place(v, static_cast<int32_t>(state.range(0)));
    std::mt19937 rng(3);
    std::vector<TPoint> Pts;
    for (int i = 0; i < 256; ++i)
        Pts.push_back({int32_t(rng() % kClientW), int32_t(rng() % kClientH)});
    size_t i = 0;
    for (auto _ : state) {
        double d = 0;
        const TPoint P = Pts[i++ % Pts.size()];
        benchmark::DoNotOptimize(v.FindObjectAt(P.X, P.Y, d));
    }
}

BENCHMARK(BM_Vect)
    ->ArgNames({"zoom", "mode"})
    ->ArgsProduct({{0, 100}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Qt)
    ->ArgNames({"zoom", "aa"})
    ->ArgsProduct({{0, 100}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Find)->ArgNames({"zoom"})->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace rs::bench::vector_repaint_bench
