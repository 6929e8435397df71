// Repainting the image view: a 1920 x 1080 client showing a 24-megapixel picture (6000 x
// 4000) recomposed from scratch on every frame, the way the view recomposes its back buffer
// after any change, and Qt's own QPainter::drawImage doing the same drawing beside it.
//
// Pictures ("pic"): rgb, the rs24RGB source over the solid background; rgba, the same with
// an alpha channel of every level over the chessboard; layers, the rgb picture with three
// 1600 x 1200 RGBA image layers on it (one at 70 % opacity). Zooms: fit (27 %), 25, 100
// and 400 %, centred on the picture; the zoom filter off (nearest) or the quality filter
// (rfFastLinear, the library's default resampling filter). Scroll rows: at 100 %, every
// frame moves the view by 64 pixels (right, back left at the end) and recomposes.
//
// Our rows (View/...) time the view's paint handler (PaintWindow) with the back buffer
// marked dirty, as an invalidation leaves it: the background, every layer, into the view's
// 24-bit back buffer, allocated once at the client size. Outside a paint event the final
// copy to the window is left out, as it is on the Qt side.
//
// Qt rows (Qt/...) draw the same source rectangles into the same destination rectangles
// (taken from the view after it painted) of a 1920 x 1080 QImage allocated once, with
// Qt::FastTransformation or Qt::SmoothTransformation: the background first (a solid fill,
// or the same 16-pixel chessboard as a tiled brush), then each picture. "fmt:24" uses the
// same bytes as the view (Format_BGR888 source and destination; RGBA pictures as
// Format_ARGB32); "fmt:32" uses Qt's own fastest formats (Format_RGB32 destination,
// Format_RGB32 and Format_ARGB32_Premultiplied pictures) converted once before timing.
//
// Threads: our rows run with ImageProcMaxThreads = "threads" (1, or 0 = every core); the
// back buffer keeps its rows in a class-library bitmap, so its compositing runs on the
// calling thread either way and only the filtered resampling uses the bands. Qt's raster
// engine gives parts of large drawings to its global thread pool: the Qt rows limit that
// pool to "threads" (1, or 0 = every core). Every row reports "cpu_per_real", the process's processor
// time over the wall time of its loop (about 1 for one busy thread), and the load average
// at its start. Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// so the rows take turns, and read the medians.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rsview.h"
#include "rsxlayers.h"
#include "syscolors.h"
#include "view_place.h"

using namespace rs;
using namespace rs::bench;

namespace view_repaint_bench {

constexpr int32_t kClientW = 1920, kClientH = 1080;
constexpr int32_t kLayerW = 1600, kLayerH = 1200;
constexpr int32_t kScrollStep = 64;

enum class TPic : uint8_t { Rgb, Rgba, Layers };
constexpr const char* kPicNames[] = {"rgb", "rgba", "layers"};
// Zoom in per cent; 0 = fit.
constexpr int32_t kZooms[] = {0, 25, 100, 400};

std::string ZoomName(int32_t Z) {
    return Z == 0 ? "fit" : std::to_string(Z);
}

// An alpha level of every value over the picture: diagonal bands.
uint8_t AlphaAt(int32_t x, int32_t y) {
    return static_cast<uint8_t>((x + 2 * y) / 3);
}

void FillAlpha(TRSBitmap& B) {
    TRSBitmap* a = B.AlphaChannel();
    for (int32_t y = 0; y < a->Height(); ++y) {
        auto* row = static_cast<uint8_t*>(a->GetScanLine(y));
        for (int32_t x = 0; x < a->Width(); ++x)
            row[x] = AlphaAt(x, y);
    }
    a->SetFull(false);
}

// A 1600 x 1200 RGBA layer picture: a colour of its own with the alpha bands.
std::unique_ptr<TRSBitmap> LayerPicture(int32_t Seed) {
    return RgbaLayerPicture(kLayerW, kLayerH, Seed);
}

// One view per picture, kept for the whole run.
struct TScene {
    std::unique_ptr<TRastrumView> View;
};

TScene& Scene(TPic Pic) {
    static TScene scenes[3];
    TScene& s = scenes[static_cast<int>(Pic)];
    if (s.View)
        return s;
    s.View = TRastrumView::Create();
    TRastrumView& v = *s.View;
    TRSDisplayOptions o = v.DisplayOptions();
    o.Include(TRSDisplayOptionsItem::rsdoPaintWhenOffScreen);
    v.SetDisplayOptions(o);
    v.SetBorderStyle(TBorderStyle::bsNone);
    v.SetScrollBars(TScrollStyle::ssNone);
    v.SetBounds(0, 0, kClientW, kClientH);
    TRSBitmap* bmp = v.RSBitmap();
    KeepInMemory(*bmp);
    bmp->Assign(&Source());
    if (Pic == TPic::Rgba) {
        FillAlpha(*bmp);
        v.SetBackgroundStyle(TRSBackgroundStyle::rsbsChessboard);
    }
    if (Pic == TPic::Layers) {
        const int32_t pos[3][2] = {{800, 600}, {2200, 1400}, {3600, 2200}};
        for (int32_t i = 0; i < 3; ++i) {
            auto layer = std::make_unique<TRSImageLayer>(&v, LayerPicture(i + 1).release(), true);
            layer->SetPosX(pos[i][0]);
            layer->SetPosY(pos[i][1]);
            if (i == 1)
                layer->SetOpacity(0.7);
            v.LayersAdd(std::move(layer));
        }
    }
    v.Update();
    return s;
}

// Places the view at Zoom (0 = fit), centred on the picture, with Filter.
void Place(TRastrumView& v, int32_t Zoom, TResampleFilter Filter) {
    v.SetZoomFilter(Filter);
    PlaceView(v, Zoom, kW / 2, kH / 2, kClientW, kClientH);
}

const TRect kClient{0, 0, kClientW, kClientH};

// One frame of the view: the back buffer marked dirty, then the paint handler.
void ViewFrame(TRastrumView& v) {
    v.UpdateRect(kClient, false);
    v.PaintWindow(kClient);
}

double LoadAverage() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Measures the process's processor time against the wall time of a row's loop.
class TCpuMeter {
  public:
    explicit TCpuMeter(benchmark::State& S) : fState(S), fLoad(LoadAverage()) {}
    void Start() {
        fCpu0 = ProcessCpuSeconds();
        fT0 = std::chrono::steady_clock::now();
    }
    ~TCpuMeter() {
        const double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - fT0).count();
        fState.counters["cpu_per_real"] = real > 0 ? (ProcessCpuSeconds() - fCpu0) / real : 0;
        fState.counters["loadavg"] = fLoad;
    }
    TCpuMeter(const TCpuMeter&) = delete;
    TCpuMeter& operator=(const TCpuMeter&) = delete;

  private:
    benchmark::State& fState;
    double fLoad;
    double fCpu0 = 0;
    std::chrono::steady_clock::time_point fT0;
};

// ---------------------------------------------------------------------------------------
// Our rows

// Arg: threads.
void BM_View(benchmark::State& state, TPic pic, int32_t zoom, bool filtered) {
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    TRastrumView& v = *Scene(pic).View;
    Place(v, zoom, filtered ? TResampleFilter::rfFastLinear : TResampleFilter::rfNone);
    ViewFrame(v);
    TCpuMeter meter(state);
    meter.Start();
    for (auto _ : state) {
        ViewFrame(v);
        benchmark::DoNotOptimize(v.BackBufferRS().GetScanLine(0));
    }
    state.counters["threads"] = threads;
    state.counters["zoom"] = v.ZoomX();
}

// The view moves by 64 pixels per frame at 100 %. Arg: threads.
void BM_ViewScroll(benchmark::State& state, TPic pic) {
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    TRastrumView& v = *Scene(pic).View;
    Place(v, 100, TResampleFilter::rfNone);
    int32_t maxX, maxY;
    v.GetMaxViewXY(maxX, maxY);
    const int32_t y0 = v.ViewY();
    int32_t dir = 1;
    v.SetViewXY(0, y0);
    ViewFrame(v);
    TCpuMeter meter(state);
    meter.Start();
    for (auto _ : state) {
        int32_t x = v.ViewX() + dir * kScrollStep;
        if (x > maxX || x < 0) {
            dir = -dir;
            x = v.ViewX() + dir * kScrollStep;
        }
        v.SetViewXY(x, y0); // marks the back buffer dirty
        v.PaintWindow(kClient);
        benchmark::DoNotOptimize(v.BackBufferRS().GetScanLine(0));
    }
    state.counters["threads"] = threads;
}

// ---------------------------------------------------------------------------------------
// Qt rows

// Qt's raster engine hands parts of large fills and conversions to the global thread
// pool: "threads" limits the pool for the row (1: the drawing runs one part at a time;
// 0: every core), and is put back after it.
class TQtThreads {
  public:
    explicit TQtThreads(benchmark::State& S) : fOld(QThreadPool::globalInstance()->maxThreadCount()) {
        const int n = S.range(1) > 0 ? static_cast<int>(S.range(1)) : QThread::idealThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(n);
        S.counters["threads"] = n;
    }
    ~TQtThreads() { QThreadPool::globalInstance()->setMaxThreadCount(fOld); }
    TQtThreads(const TQtThreads&) = delete;
    TQtThreads& operator=(const TQtThreads&) = delete;

  private:
    int fOld;
};

struct TQtDraw {
    QImage Image;       // the picture in the row's format
    QRect Dst;          // destination rectangle in the client
    QRectF Src;         // source rectangle in the picture
    double Opacity = 1; // the layer's opacity
};

QImage QtImageOf(TRSBitmap& B, bool Native) {
    const bool alpha = B.HasAlphaChannel() && B.AlphaChannelOpt() && !B.AlphaChannelOpt()->Full();
    QImage img(B.Width(), B.Height(), alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    TRSBitmap* a = alpha ? B.AlphaChannelOpt() : nullptr;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* s = static_cast<const uint8_t*>(B.GetScanLine(y));
        uchar* d = img.scanLine(y);
        if (!alpha) {
            std::memcpy(d, s, static_cast<size_t>(B.Width()) * 3);
            continue;
        }
        const auto* ar = static_cast<const uint8_t*>(a->GetScanLine(y));
        auto* px = reinterpret_cast<uint32_t*>(d);
        for (int32_t x = 0; x < B.Width(); ++x)
            px[x] =
                uint32_t(ar[x]) << 24 | uint32_t(s[3 * x + 2]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x];
    }
    if (Native)
        img.convertTo(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    return img;
}

QColor QtColor(TColor C) {
    const auto v = static_cast<uint32_t>(ColorToRGB(C));
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF),
                  static_cast<int>(v >> 16 & 0xFF));
}

// What a Qt program draws for the view's current frame: the background and every picture,
// each with the view's rectangles.
struct TQtFrame {
    QBrush Background;
    std::vector<TQtDraw> Draws;
};

// The Qt pictures of a scene in one format, made once.
std::vector<QImage>& QtPictures(TPic Pic, bool Native) {
    static std::vector<QImage> pics[3][2];
    std::vector<QImage>& p = pics[static_cast<int>(Pic)][Native ? 1 : 0];
    if (p.empty()) {
        TRastrumView& v = *Scene(Pic).View;
        for (int32_t i = 0; i < v.LayersCount(); ++i)
            p.push_back(QtImageOf(*v.GetLayer(i)->Bitmap(), Native));
    }
    return p;
}

TQtFrame QtFrameOf(TPic Pic, bool Native) {
    TRastrumView& v = *Scene(Pic).View;
    std::vector<QImage>& pics = QtPictures(Pic, Native);
    TQtFrame f;
    if (v.BackgroundStyle() == TRSBackgroundStyle::rsbsChessboard) {
        const int32_t cell = v.ChessboardSize();
        QImage tile(2 * cell, 2 * cell, QImage::Format_RGB32);
        const QColor first = QtColor(BackgroundSecondColor(v.Background(), v.BackgroundColor2()));
        const QColor second = QtColor(v.Background());
        for (int32_t y = 0; y < 2 * cell; ++y)
            for (int32_t x = 0; x < 2 * cell; ++x)
                tile.setPixelColor(x, y, ((x / cell + y / cell) % 2 == 0) ? first : second);
        f.Background = QBrush(tile);
    } else {
        f.Background = QBrush(QtColor(v.Background()));
    }
    for (int32_t i = 0; i < v.LayersCount(); ++i) {
        const TRSDrawingInfo& d = v.GetLayer(i)->DrawingInfo();
        f.Draws.push_back(TQtDraw{pics[static_cast<size_t>(i)],
                                  QRect(d.XDst, d.YDst, d.WidthDst, d.HeightDst),
                                  QRectF(d.XSrc, d.YSrc, d.WidthSrc, d.HeightSrc), v.GetLayer(i)->Opacity()});
    }
    return f;
}

void QtDraw(QImage& Dest, const TQtFrame& F, bool Smooth) {
    QPainter p(&Dest);
    p.setRenderHint(QPainter::SmoothPixmapTransform, Smooth);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, 0, Dest.width(), Dest.height()), F.Background);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const TQtDraw& d : F.Draws) {
        p.setOpacity(d.Opacity);
        p.drawImage(d.Dst, d.Image, d.Src);
    }
}

QImage QtTarget(bool Native) {
    QImage t(kClientW, kClientH, Native ? QImage::Format_RGB32 : QImage::Format_BGR888);
    t.fill(Qt::black);
    return t;
}

// Args: format (24, 32), threads.
void BM_Qt(benchmark::State& state, TPic pic, int32_t zoom, bool smooth) {
    const bool native = state.range(0) == 32;
    TQtThreads threads(state);
    TRastrumView& v = *Scene(pic).View;
    // The rectangles are the view's own, after it painted the same frame.
    Place(v, zoom, TResampleFilter::rfNone);
    ViewFrame(v);
    const TQtFrame frame = QtFrameOf(pic, native);
    QImage target = QtTarget(native);
    QtDraw(target, frame, smooth);
    TCpuMeter meter(state);
    meter.Start();
    for (auto _ : state) {
        QtDraw(target, frame, smooth);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["zoom"] = v.ZoomX();
}

// Qt scrolling at 100 %: every frame draws the source rectangle 64 pixels on. Args:
// format, threads.
void BM_QtScroll(benchmark::State& state, TPic pic) {
    const bool native = state.range(0) == 32;
    TQtThreads threads(state);
    TRastrumView& v = *Scene(pic).View;
    Place(v, 100, TResampleFilter::rfNone);
    int32_t maxX, maxY;
    v.GetMaxViewXY(maxX, maxY);
    const int32_t y0 = v.ViewY();
    // One frame per view position, taken from the view (a scrolling program moves the
    // rectangles; making them is not timed).
    std::vector<TQtFrame> frames;
    for (int32_t x = 0; x <= maxX; x += kScrollStep) {
        v.SetViewXY(x, y0);
        v.PaintWindow(kClient);
        frames.push_back(QtFrameOf(pic, native));
    }
    for (int32_t i = static_cast<int32_t>(frames.size()) - 2; i > 0; --i)
        frames.push_back(frames[static_cast<size_t>(i)]);
    QImage target = QtTarget(native);
    size_t i = 0;
    TCpuMeter meter(state);
    meter.Start();
    for (auto _ : state) {
        QtDraw(target, frames[i], false);
        i = (i + 1) % frames.size();
        benchmark::DoNotOptimize(target.constBits());
    }
}

// A row in milliseconds of wall time, once per set of arguments.
void Add(const std::string& Name, const std::vector<std::string>& ArgNames,
         const std::vector<std::vector<int64_t>>& Sets, std::function<void(benchmark::State&)> Fn) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(Name.c_str(), std::move(Fn));
    b->ArgNames(ArgNames);
    for (const std::vector<int64_t>& a : Sets)
        b->Args(a);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

int Register() {
    const std::vector<std::vector<int64_t>> ours = {{1}, {0}};
    const std::vector<std::vector<int64_t>> qt = {{24, 1}, {32, 1}, {24, 0}, {32, 0}};
    for (const TPic pic : {TPic::Rgb, TPic::Rgba, TPic::Layers}) {
        const std::string p = kPicNames[static_cast<int>(pic)];
        for (const int32_t z : kZooms) {
            const std::string at = p + "/" + ZoomName(z);
            for (const bool f : {false, true})
                Add("View/" + at + (f ? "/quality" : "/nofilter"), {"threads"}, ours,
                    [=](benchmark::State& s) { BM_View(s, pic, z, f); });
            for (const bool smooth : {false, true})
                Add("Qt/" + at + (smooth ? "/smooth" : "/fast"), {"fmt", "threads"}, qt,
                    [=](benchmark::State& s) { BM_Qt(s, pic, z, smooth); });
        }
        Add("View/" + p + "/scroll64", {"threads"}, ours,
            [=](benchmark::State& s) { BM_ViewScroll(s, pic); });
        Add("Qt/" + p + "/scroll64/fast", {"fmt", "threads"}, qt,
            [=](benchmark::State& s) { BM_QtScroll(s, pic); });
    }
    benchmark::AddCustomContext("client", std::to_string(kClientW) + "x" + std::to_string(kClientH));
    benchmark::AddCustomContext("loadavg_at_start", std::to_string(LoadAverage()));
    return 0;
}

const int kRegistered = Register();

} // namespace view_repaint_bench
