// The selection's marching ants on a 24-megapixel photo: one step of the selection timer
// (the phase moves on and the view asks for a paint of the outline) and the paint it causes,
// handled by the window's event loop, in a shown 1920 x 1080 view (Qt's offscreen platform
// when there is no display). Timed per tick, on one thread (ours and Qt's drawing).
//
// The photo is made here, the same on every run: 6000 x 4000 rs24RGB, a few overlapping
// smooth waves per channel (broad light and dark areas like sky, walls and foliage) with
// per-pixel noise of 0..15 (grain), from a fixed seed. Two selections over it:
//  - "wand": the magic wand (inclusive mode, tolerance 140) at the picture's centre: the
//    outer outline of a ragged region of most of the photo (counter "area_pct" of the wand
//    rows), traced as a polygon of tens of thousands of vertices (counter "vertices") and
//    rasterised into a 1-bit mask;
//  - "feather": an ellipse of 4800 x 3200 pixels feathered with radius 8: an 8-bit mask.
// Each at "fit" (zoom:0, the whole picture in the client, about 27 %) and at 100 % (the
// wand's outline or the ellipse's rim through the middle of the client).
// The counter "painted" is the number of paints a tick caused (1: the tick was painted).
//
// Magic wand rows: the whole selection through the view (SelectMagicWand: trace, polygon
// list, rasterising into the mask, the repaint request) against the processing routines
// doing the same work on the same image (MagicWandTrace, then the polygon rasterised into a
// mask of the image's size), and the same in the wand's exclusive mode (the region written
// straight into the mask: SelectMagicWand against MagicWandFillMask).
//
// Every row reports the load average at its start. Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and read the medians.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench_common.h"
#include "qtapp.h"
#include "rastrumview.h"
#include "rsmagicwand.h"
#include "rsmask.h"
#include "rsproc_register.h"
#include "rsstartup.h"
#include "rsvectorizedselection.h"
#include "view_place.h"

using namespace rs;
using namespace rs::bench;

namespace selection_outline_bench {

constexpr int32_t kClientW = 1920, kClientH = 1080;
constexpr int32_t kWandTolerance = 140;

// The photo-like picture described above.
TRSBitmap& PhotoPicture() {
    static TRSBitmap s;
    if (!s.IsEmpty())
        return s;
    MakeSourceImage(s, TRSPixelFormat::rs24RGB, 11, [](void* Row, int32_t y, std::mt19937& rng) {
        auto* row = static_cast<uint8_t*>(Row);
        for (int32_t x = 0; x < kW; ++x) {
            const double a = std::sin(x / 410.0) * std::cos(y / 330.0);
            const double b = std::sin((x + 2 * y) / 270.0);
            const double c = std::cos((3 * x - y) / 530.0);
            const double base[3] = {120 + 70 * a + 30 * b, 110 + 60 * a + 35 * c, 100 + 50 * b + 45 * c};
            for (int ch = 0; ch < 3; ++ch) {
                const double v = base[ch] + static_cast<double>(rng() & 15);
                row[3 * x + ch] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
        }
    });
    return s;
}

void StartComponents() {
    static const bool started = [] {
        RegisterProcessingUnit();
        static TRSStaticUnitsScope scope;
        return true;
    }();
    (void)started;
}

double LoadAverage() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// A shown view over a copy of the photo.
std::unique_ptr<TRastrumView> MakeView() {
    StartComponents();
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssNone);
    v->SetBounds(0, 0, kClientW, kClientH);
    TRSBitmap* bmp = v->RSBitmap();
    KeepInMemory(*bmp);
    bmp->Assign(&PhotoPicture());
    v->SetSelectionBase(TRSSelectionBase::rssbBitmap);
    v->SetDelayTimer(1000000); // the steps come from the benchmark alone
    v->Update();
    v->Show();
    ProcessGuiEvents(50);
    return v;
}

enum class TSel : uint8_t { Wand, Feather };

// Places the view at Zoom (0 = fit), centred on the bitmap point (Cx, Cy), and lets it
// paint.
void Place(TRastrumView& v, int32_t Zoom, int32_t Cx = kW / 2, int32_t Cy = kH / 2) {
    PlaceView(v, Zoom, Cx, Cy, kClientW, kClientH);
    ProcessGuiEvents(50);
}

// One view per selection, made once and never freed: the window system is gone by the time
// static objects are destroyed, and a widget must not outlive it.
TRastrumView& Scene(TSel Sel) {
    static TRastrumView* views[2] = {nullptr, nullptr};
    TRastrumView*& v = views[static_cast<int>(Sel)];
    if (v)
        return *v;
    v = MakeView().release();
    if (Sel == TSel::Wand) {
        v->SetMagicWandTolerance(kWandTolerance);
        v->SelectMagicWand(kW / 2, kH / 2);
    } else {
        v->SetSelectionMaskDepth(8);
        v->SelectEllipse(kW / 2, kH / 2, 4800, 3200);
        v->MakeSelectionFeather(8);
    }
    return *v;
}

// Events until the view painted once more (bounded).
int64_t gPaints = 0;
void HandlePaint(TRastrumView& v) {
    const int64_t before = gPaints;
    for (int k = 0; k < 100 && gPaints == before; ++k)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Qt's raster engine hands parts of large drawings (the copy of the painted rectangle to the
// window) to its global thread pool: a tick row limits the pool to one thread, so the whole
// tick runs on one thread, and puts it back after.
class TQtOneThread {
  public:
    TQtOneThread() : fOld(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    }
    ~TQtOneThread() { QThreadPool::globalInstance()->setMaxThreadCount(fOld); }
    TQtOneThread(const TQtOneThread&) = delete;
    TQtOneThread& operator=(const TQtOneThread&) = delete;

  private:
    int fOld;
};

// Arg: zoom (0 = fit).
void BM_Tick(benchmark::State& state, TSel Sel) {
    TThreadLimit limit(1);
    TQtOneThread qtLimit;
    TRastrumView& v = Scene(Sel);
    v.OnPaint = [](TObject*) { ++gPaints; };
    // At 100 % the wand's view is centred on the first vertex of its outline, the feathered
    // ellipse's view on the upper left part of its rim.
    if (Sel == TSel::Wand)
        Place(v, static_cast<int32_t>(state.range(0)), v.GetPolySel(0).X, v.GetPolySel(0).Y);
    else
        Place(v, static_cast<int32_t>(state.range(0)), kW / 2 - 1700, kH / 2 - 1130);
    if (!v.Selected()) {
        state.SkipWithError("no selection");
        return;
    }
    const double load = LoadAverage();
    // The first paint of the outline at this place is not a tick.
    v.SelectionTimerTick();
    HandlePaint(v);
    const int64_t paints0 = gPaints;
    for (auto _ : state) {
        v.SelectionTimerTick();
        HandlePaint(v);
    }
    state.counters["painted"] =
        static_cast<double>(gPaints - paints0) / static_cast<double>(state.iterations());
    state.counters["zoom"] = v.ZoomX();
    state.counters["loadavg"] = load;
    state.counters["vertices"] = v.PolySelCount();
    state.counters["threads"] = 1;
    v.OnPaint = nullptr;
}

// ---------------------------------------------------------------------------------------
// The magic wand through the view and by the processing routines

TRastrumView& WandView() {
    static TRastrumView* v = nullptr; // never freed, as above
    if (!v) {
        v = MakeView().release();
        v->SetMagicWandTolerance(kWandTolerance);
        Place(*v, 0);
    }
    return *v;
}

void BM_WandView(benchmark::State& state, TRSMagicWandMode Mode) {
    TThreadLimit limit(1);
    TRastrumView& v = WandView();
    v.SetMagicWandMode(Mode);
    const double load = LoadAverage();
    for (auto _ : state) {
        v.SelectMagicWand(kW / 2, kH / 2);
        benchmark::DoNotOptimize(v.SelectionMask()->X1());
    }
    state.counters["vertices"] = v.PolySelCount();
    state.counters["area_pct"] = v.CalcSelectionArea() * 100 / (static_cast<double>(kW) * kH);
    state.counters["loadavg"] = load;
    state.counters["threads"] = 1;
    v.Deselect();
}

// What a processing row works with: one thread, the photo, a 1-bit mask of its size, and the
// load average at the start (reported with the thread count at the end).
struct TProcRow {
    explicit TProcRow(benchmark::State& S) : State(S), Limit(1), Load((StartComponents(), LoadAverage())) {
        Mask.AllocateBits(kW, kH, 1, true);
    }
    ~TProcRow() {
        State.counters["loadavg"] = Load;
        State.counters["threads"] = 1;
    }
    TProcRow(const TProcRow&) = delete;
    TProcRow& operator=(const TProcRow&) = delete;
    benchmark::State& State;
    TThreadLimit Limit;
    double Load;
    TRSBitmap& Photo = PhotoPicture();
    TRSMask Mask;
};

// The trace and the rasterised polygon, as the view does it, without the view.
void BM_WandTraceRasterise(benchmark::State& state) {
    TProcRow row(state);
    TRSBitmap& photo = row.Photo;
    TRSMask& mask = row.Mask;
    size_t vertices = 0;
    for (auto _ : state) {
        const std::vector<TPoint> pts = MagicWandTrace(photo, kW / 2, kH / 2, false, kWandTolerance, 1);
        TRSVectorizedSelection list;
        list.BeginNewPolygon(1);
        list.EnsureCapacity(static_cast<int32_t>(pts.size()));
        for (const TPoint& p : pts)
            list.AddPt(p.X, p.Y);
        mask.Empty();
        list.Rasterize(mask);
        mask.SyncRect();
        vertices = pts.size();
        benchmark::DoNotOptimize(mask.X1());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}

void BM_WandFillMask(benchmark::State& state) {
    TProcRow row(state);
    TRSBitmap& photo = row.Photo;
    TRSMask& mask = row.Mask;
    for (auto _ : state) {
        mask.Empty();
        MagicWandFillMask(photo, kW / 2, kH / 2, false, kWandTolerance, mask, 1, 1);
        mask.SyncRect();
        mask.SyncFull();
        benchmark::DoNotOptimize(mask.X1());
    }
}

void Register() {
    for (const auto& [name, sel] :
         {std::pair{"Tick/wand", TSel::Wand}, std::pair{"Tick/feather", TSel::Feather}})
        benchmark::RegisterBenchmark(name, BM_Tick, sel)
            ->ArgName("zoom")
            ->Arg(0)
            ->Arg(100)
            ->MeasureProcessCPUTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Wand/View/inclusive", BM_WandView, TRSMagicWandMode::rswInclusive)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Wand/Proc/trace+rasterise", BM_WandTraceRasterise)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Wand/View/exclusive", BM_WandView, TRSMagicWandMode::rswExclusive)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Wand/Proc/fillmask", BM_WandFillMask)->Unit(benchmark::kMillisecond);
}

const bool kRegistered = (Register(), true);

} // namespace selection_outline_bench
