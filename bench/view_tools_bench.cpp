// One mouse move of the view tools' drags, with the repaint the view asks for: a 1920 x 1080
// client over the 24-megapixel picture (6000 x 4000), at fit and at 100 %, one thread. The
// target is a move within 8 ms (a pointer reporting 120 times a second); the rulers' cursor
// grips follow a hovering pointer within 1 ms. The rectangle selection's move of
// mouse_drag_bench.cpp is the row to read these beside.
//
// Rows: "crop_create" drags out a new crop box; "crop_resize" drags the box's bottom-right
// grip; "crop_rotate" turns the box by a press outside its corner; "guide" drags a guide of
// the top ruler (rulers shown along the top and the left). Each iteration is one synthesised
// captured move (the pointer alternates between two points 24 pixels apart, so every move
// changes something) followed by the paint of the client.
//
// BM_RulersHover: the rulers' part of a move over the image without a button: "cursor_grips"
// moves the pointer every time (the cursor grips of both rulers follow it and are drawn
// anew), "cached" repeats the same point (the answer the rulers keep for it).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_common.h"
#include "rastrumview.h"
#include "rsviewtools_keys.h"
#include "rsviewtools_register.h"
#include "rsxcroptool.h"
#include "rsxviewrulers.h"
#include "view_place.h"

using namespace rs;
using namespace rs::bench;

namespace view_tools_bench {

constexpr int32_t kClientW = 1920, kClientH = 1080;
const TRect kClient{0, 0, kClientW, kClientH};

TRastrumView& Scene() {
    static std::unique_ptr<TRastrumView> v;
    if (v)
        return *v;
    RegisterViewTools();
    v = PhotoView(kClientW, kClientH);
    v->Update();
    return *v;
}

TPoint Centre(const TRect& R) {
    return {(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2};
}

enum class TDrag : uint8_t { CropCreate, CropResize, CropRotate, Guide };

// Arg: zoom (0 = fit).
void BM_ViewToolDragMove(benchmark::State& state, TDrag Drag) {
    TThreadLimit limit(1);
    TRastrumView& v = Scene();
    const int32_t zoom = static_cast<int32_t>(state.range(0));
    v.SetMouseInteractLayers({});
    v.SetMouseInteractGeneral({});
    v.SetShowRulers({});
    PlaceView(v, zoom, 3000, 2000, kClientW, kClientH);
    TPoint press{kClientW / 4, kClientH / 4};
    TRSCropToolInteraction* crop = nullptr;
    if (Drag == TDrag::Guide) {
        v.SetShowRulers({TRulerDir::rdHorizontal, TRulerDir::rdVertical});
        TRSViewRulerParams* r = ViewRulerParams(v);
        if (!r) {
            state.SkipWithError("the view has no rulers");
            return;
        }
        r->SetHorzGripsCount(1);
        r->SetHorzGripsPos(0, v.XScr2Bmp(kClientW / 3));
        const TRect b = r->HorzRuler().GripBounds(1), rr = r->HorzRulerRect();
        press = {rr.Left + (b.Left + b.Right) / 2, rr.Top + (b.Top + b.Bottom) / 2};
    } else {
        v.SetMouseInteractGeneral({TRSMouseInteractItems::miCropTool});
        crop = dynamic_cast<TRSCropToolInteraction*>(v.FindUserInteraction(rsitCrop));
        if (!crop) {
            state.SkipWithError("no crop tool");
            return;
        }
        crop->Cancel();
        if (Drag != TDrag::CropCreate) {
            // A box over the middle of what is shown.
            const int32_t x1 = v.XScr2Bmp(kClientW / 3), y1 = v.YScr2Bmp(kClientH / 3);
            const int32_t x2 = v.XScr2Bmp(2 * kClientW / 3), y2 = v.YScr2Bmp(2 * kClientH / 3);
            crop->SetBitmapPolygon(TRect{x1, y1, x2, y2});
            const TRect g = crop->GripRect(TRSCropToolInteractionState::rsctisBOTTOM_RIGHT_SIZE);
            press = Centre(g);
            if (Drag == TDrag::CropRotate)
                press = {g.Right + 20, g.Bottom + 20};
        }
    }
    v.PaintWindow(kClient);
    const TShiftState left{TShiftStateItem::ssLeft};
    v.MouseDown(TMouseButton::mbLeft, left, press.X, press.Y);
    if (crop && Drag == TDrag::CropRotate && crop->State() != TRSCropToolInteractionState::rsctisROTATE) {
        v.MouseUp(TMouseButton::mbLeft, {}, press.X, press.Y);
        state.SkipWithError("the press did not turn the box");
        return;
    }
    const TPoint to{press.X + (Drag == TDrag::Guide ? 200 : 300), press.Y + (Drag == TDrag::Guide ? 0 : 150)};
    v.MouseMove(left, to.X, to.Y);
    v.PaintWindow(kClient);
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t d = (step++ & 1) ? 24 : 0;
        v.MouseMove(left, to.X + d, to.Y + (Drag == TDrag::Guide ? 0 : d));
        v.PaintWindow(kClient);
        benchmark::DoNotOptimize(v.BackBufferRS().GetScanLine(0));
    }
    v.MouseUp(TMouseButton::mbLeft, {}, to.X, to.Y);
    if (crop)
        crop->Cancel();
    v.SetMouseInteractGeneral({});
    v.SetShowRulers({});
    state.counters["zoom"] = v.ZoomX();
}

// Arg: 1 = the same point every time (cached), 0 = a new point every time.
void BM_RulersHover(benchmark::State& state) {
    TThreadLimit limit(1);
    TRastrumView& v = Scene();
    const bool cached = state.range(0) != 0;
    v.SetMouseInteractGeneral({});
    PlaceView(v, 0, 3000, 2000, kClientW, kClientH);
    v.SetShowRulers({TRulerDir::rdHorizontal, TRulerDir::rdVertical});
    IRSViewRulers* r = v.RulerParams();
    if (!r) {
        state.SkipWithError("the view has no rulers");
        return;
    }
    int32_t step = 0;
    for (auto _ : state) {
        const int32_t d = cached ? 0 : (step++ & 1) * 24;
        benchmark::DoNotOptimize(r->HandleMouseMove({}, kClientW / 2 + d, kClientH / 2 + d, false));
    }
    v.SetShowRulers({});
}

void Zooms(benchmark::internal::Benchmark* b) {
    b->ArgNames({"zoom"});
    b->Arg(0)->Arg(100);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ViewToolDragMove, crop_create, TDrag::CropCreate)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_ViewToolDragMove, crop_resize, TDrag::CropResize)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_ViewToolDragMove, crop_rotate, TDrag::CropRotate)->Apply(Zooms);
BENCHMARK_CAPTURE(BM_ViewToolDragMove, guide, TDrag::Guide)->Apply(Zooms);
BENCHMARK(BM_RulersHover)->ArgNames({"cached"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace view_tools_bench
