// One mouse move of a drag in the image view, with the repaint of what it changed: a
// 1920 x 1080 client over the 24-megapixel picture (6000 x 4000) with five RGBA image layers
// (four 1600 x 1200, one 2000 x 2000), at fit and at 100 %, one thread.
//
// Rows: "select" drags a rectangle selection (miSelect); "move" drags the 2000 x 2000 layer
// (mlMoveLayers); "rotate" turns it by its corner (mlRotateLayers). Each iteration is one
// synthesised captured move (the pointer alternates between two points 24 pixels apart, so
// every move changes something) followed by the paint the view asks for: the view's paint
// handler over the client when the move left the back buffer dirty, else over the outline's
// rectangle. The target is one frame at 60 per second: 16 ms.
//
// A layer drag paints from a composition of the layers below the dragged one made at its first
// paint; the "_full" rows set an empty layer-drawn handler, which turns that off, so they show
// what every move costs when the whole stack is composed again.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_common.h"
#include "rastrumview.h"
#include "rsxlayers.h"
#include "view_place.h"

using namespace rs;
using namespace rs::bench;

namespace mouse_drag_bench {

constexpr int32_t kClientW = 1920, kClientH = 1080;
const TRect kClient{0, 0, kClientW, kClientH};

TRastrumView& Scene() {
    static std::unique_ptr<TRastrumView> v;
    if (v)
        return *v;
    v = PhotoView(kClientW, kClientH);
    const int32_t pos[4][2] = {{300, 300}, {4000, 400}, {500, 2600}, {4200, 2700}};
    for (int32_t i = 0; i < 4; ++i) {
        auto l =
            std::make_unique<TRSImageLayer>(v.get(), RgbaLayerPicture(1600, 1200, i + 1).release(), true);
        l->SetPosX(pos[i][0]);
        l->SetPosY(pos[i][1]);
        v->LayersAdd(std::move(l));
    }
    auto big = std::make_unique<TRSImageLayer>(v.get(), RgbaLayerPicture(2000, 2000, 7).release(), true);
    big->SetPosX(2000);
    big->SetPosY(1000);
    v->LayersAdd(std::move(big));
    v->Update();
    return *v;
}

enum class TDrag : uint8_t { Select, Move, Rotate, MoveFull, RotateFull };

// Arg: zoom (0 = fit).
void BM_MouseDragMove(benchmark::State& state, TDrag Drag) {
    TThreadLimit limit(1);
    TRastrumView& v = Scene();
    const bool full = Drag == TDrag::MoveFull || Drag == TDrag::RotateFull;
    if (full)
        v.OnDrawLayer = [](TObject*, TRSBitmap&, int32_t) {};
    if (Drag == TDrag::MoveFull)
        Drag = TDrag::Move;
    if (Drag == TDrag::RotateFull)
        Drag = TDrag::Rotate;
    const int32_t zoom = static_cast<int32_t>(state.range(0));
    v.SetMouseInteractLayers({});
    v.SetMouseInteractGeneral({});
    v.Deselect();
    v.SetLayersCurrent(5);
    const TRSLayerOptions options = v.LayerOptions();
    if (Drag == TDrag::Rotate) {
        TRSLayerOptions lo = options;
        lo.Exclude(TRSLayerOption::loShowRotationGrip); // turned by a press near a corner
        v.SetLayerOptions(lo);
    }
    // A turn starts just outside the big layer's bottom-right corner, so at 100 % the view
    // is centred there; the other drags look at the middle of the picture.
    // Every row starts from the scene as built: a drag leaves the layer moved or turned.
    TRSLayer* big = v.GetLayer(5);
    big->SetPosX(2000);
    big->SetPosY(1000);
    big->SetRotate(0);
    v.Update();
    if (Drag == TDrag::Rotate)
        PlaceView(v, zoom, big->PosX() + big->Width(), big->PosY() + big->Height(), kClientW, kClientH);
    else
        PlaceView(v, zoom, 3000, 2000, kClientW, kClientH);
    v.PaintWindow(kClient);
    // The press: the middle of the big layer (or its bottom-right corner area to turn it).
    const TRect box = v.GetLayer(5)->ClientAreaBox();
    int32_t x0 = (box.Left + box.Right) / 2, y0 = (box.Top + box.Bottom) / 2;
    switch (Drag) {
    case TDrag::Select:
        v.SetMouseInteractGeneral({TRSMouseInteractItems::miSelect});
        x0 = kClientW / 4;
        y0 = kClientH / 4;
        break;
    case TDrag::Move:
        v.SetMouseInteractLayers({TRSMouseInteractLayerItems::mlMoveLayers});
        break;
    case TDrag::Rotate:
        v.SetMouseInteractLayers({TRSMouseInteractLayerItems::mlRotateLayers});
        x0 = box.Right + 20;
        y0 = box.Bottom + 20;
        break;
    case TDrag::MoveFull:
    case TDrag::RotateFull:
        break; // turned into Move and Rotate above
    }
    const TShiftState left{TShiftStateItem::ssLeft};
    v.MouseDown(TMouseButton::mbLeft, left, x0, y0);
    if (Drag != TDrag::Select && !v.LayerDragActive()) {
        v.MouseUp(TMouseButton::mbLeft, {}, x0, y0);
        v.SetLayerOptions(options);
        v.OnDrawLayer = nullptr;
        state.SkipWithError("the press started no layer drag");
        return;
    }
    v.MouseMove(left, x0 + 200, y0 + 100);
    v.PaintWindow(kClient);
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t d = (step++ & 1) ? 24 : 0;
        v.MouseMove(left, x0 + 200 + d, y0 + 100 + d);
        v.PaintWindow(kClient);
        benchmark::DoNotOptimize(v.BackBufferRS().GetScanLine(0));
    }
    v.MouseUp(TMouseButton::mbLeft, {}, x0 + 200, y0 + 100);
    v.SetLayerOptions(options);
    v.OnDrawLayer = nullptr;
    state.counters["zoom"] = v.ZoomX();
}

void Zooms(benchmark::internal::Benchmark* b) {
    b->ArgNames({"zoom"});
    b->Arg(0)->Arg(100);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_MouseDragMove, select, TDrag::Select)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_MouseDragMove, move, TDrag::Move)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_MouseDragMove, rotate, TDrag::Rotate)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_MouseDragMove, move_full, TDrag::MoveFull)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_MouseDragMove, rotate_full, TDrag::RotateFull)->Apply(Zooms);

} // namespace mouse_drag_bench
