// Flattening a layered picture: the 24-megapixel photo (6000 x 4000, rs24RGB) with four RGBA
// image layers of 4000 x 3000 (12 megapixels each, overlapping, every alpha level, opacity
// 0.7), merged into one picture through the view's LayersSaveMergedTo into a bitmap in memory
// (the cheapest sink: no encoder runs; a new bitmap each time), beside other libraries doing
// the same "over" composition of the same pictures in the same process:
//
//  - libvips (C API; only when the build found libvips, else its rows say it is missing):
//    each layer's alpha times 0.7 (vips_linear, uchar) and vips_composite (mode over, the
//    layers at their places) written into a memory image. Threads: vips_concurrency_set.
//  - ImageMagick (Magick++, Q16 as Debian builds it): each layer's alpha times 0.7
//    (evaluate multiply on the alpha channel) and Image::composite with OverCompositeOp
//    onto a copy of the photo. Threads: the ThreadResource limit.
//  - Pillow (pillow_time.py, python's own timing of the same work inside /usr/bin/python3):
//    alpha times 0.7 through a table and Image.alpha_composite onto a copy of the photo
//    (made RGBA once, untimed). One thread.
//
// All read the photo from the same PPM and the layers from the same raw RGBA files, written
// once before any row runs (not timed). The peers' pictures are compared with ours once
// (counter maxdiff: the largest channel difference; the peers round the scaled alpha their
// own way, so 1 or 2 is expected).
//
// Rows: Flatten/shadow:0 is the like-for-like row (the same four layers, nothing else);
// Flatten/shadow:1 gives the second layer a soft shadow (radius 5, offset 8), which our
// flatten computes on every call: work the peers do not do. Repaint/zoom:{0 = fit, 100}
// recomposes the view's back buffer (1920 x 1080 client, nearest zoom filter) with the four
// layers, the shadow on. Every row names its thread count ("threads:0" = every core) and
// reports the number that ran (counter threads). Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true so the rows take turns; at exit the program
// prints each peer's median over ours per thread count (above 1: we are faster).
#include <benchmark/benchmark.h>

#ifdef RS_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_common.h"
#include "magick_peer.h"
#include "peer_ratios.h"
#include "rastrumview.h"
#include "rsproc_register.h"
#include "rsstreamrecords.h"
#include "rsxlayers.h"
#include "view_place.h"

using namespace rs;
using namespace rs::bench;

namespace layers_flatten_bench {

constexpr int32_t kLayerW = 4000, kLayerH = 3000;
constexpr double kOpacity = 0.7;
constexpr int32_t kPos[4][2] = {{0, 0}, {2000, 0}, {0, 1000}, {2000, 1000}};
constexpr int32_t kShadowLayer = 1;
constexpr int32_t kClientW = 1920, kClientH = 1080;
const TRect kClient{0, 0, kClientW, kClientH};

std::string RawPath(int32_t I) {
    return Files().Path("layer" + std::to_string(I) + ".rgba");
}

// The view with the photo and the four layers, their raw files written on first call.
TRastrumView& Scene() {
    static std::unique_ptr<TRastrumView> v;
    if (v)
        return *v;
    RegisterProcessingUnit(); // the soft shadow's kernel
    v = PhotoView(kClientW, kClientH);
    for (int32_t i = 0; i < 4; ++i) {
        std::unique_ptr<TRSBitmap> pic = RgbaLayerPicture(kLayerW, kLayerH, i + 1);
        if (Files().Ok()) {
            std::ofstream f(RawPath(i), std::ios::binary);
            std::vector<char> row(static_cast<size_t>(kLayerW) * 4);
            TRSBitmap* a = pic->AlphaChannel();
            for (int32_t y = 0; y < kLayerH; ++y) {
                const auto* p = static_cast<const uint8_t*>(pic->GetScanLine(y));
                const auto* pa = static_cast<const uint8_t*>(a->GetScanLine(y));
                for (int32_t x = 0; x < kLayerW; ++x) {
                    row[4 * x] = static_cast<char>(p[3 * x + 2]);
                    row[4 * x + 1] = static_cast<char>(p[3 * x + 1]);
                    row[4 * x + 2] = static_cast<char>(p[3 * x]);
                    row[4 * x + 3] = static_cast<char>(pa[x]);
                }
                f.write(row.data(), static_cast<std::streamsize>(row.size()));
            }
        }
        auto l = std::make_unique<TRSImageLayer>(v.get(), pic.release(), true);
        l->SetPosX(kPos[i][0]);
        l->SetPosY(kPos[i][1]);
        l->SetOpacity(kOpacity);
        if (i == kShadowLayer) {
            l->SoftShadow().Radius = 5;
            l->SoftShadow().SetOffsetX(8);
            l->SoftShadow().SetOffsetY(8);
        }
        v->LayersAdd(std::move(l));
    }
    v->Update();
    return *v;
}

void SetShadow(bool On) {
    Scene().GetLayer(kShadowLayer + 1)->SoftShadow().Enabled = On;
}

// Our flatten without the shadow, made once: what the peers are compared with.
const TRSBitmap& Reference() {
    static TRSBitmap r;
    if (r.IsEmpty()) {
        SetShadow(false);
        KeepInMemory(r);
        Scene().LayersSaveMergedTo(&r);
        // RS_FLATTEN_SAVE names a file that receives it as a binary pixmap (to compare
        // the pixels of two builds).
        if (const char* save = std::getenv("RS_FLATTEN_SAVE")) {
            std::ofstream f(save, std::ios::binary);
            f << "P6\n" << r.Width() << ' ' << r.Height() << "\n255\n";
            std::vector<char> row(static_cast<size_t>(r.Width()) * 3);
            for (int32_t y = 0; y < r.Height(); ++y) {
                const auto* p = static_cast<const uint8_t*>(r.GetScanLine(y));
                for (int32_t x = 0; x < r.Width(); ++x)
                    for (int32_t c = 0; c < 3; ++c)
                        row[3 * x + c] = static_cast<char>(p[3 * x + 2 - c]);
                f.write(row.data(), static_cast<std::streamsize>(row.size()));
            }
        }
    }
    return r;
}

// Largest channel difference between Reference and an RGB(A) picture of Bands bytes a pixel
// (R first) whose row y starts at Row(y).
template <class TRow> int32_t MaxDiff(int32_t Bands, TRow Row) {
    const TRSBitmap& ref = Reference();
    int32_t worst = 0;
    for (int32_t y = 0; y < kH; ++y) {
        const auto* o = static_cast<const uint8_t*>(const_cast<TRSBitmap&>(ref).GetScanLine(y));
        const uint8_t* p = Row(y);
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int32_t{o[3 * x + 2 - c]} - int32_t{p[Bands * x + c]}));
    }
    return worst;
}

// Medians per row, for the ratios printed at exit.
TPeerRatios gRatios("flatten", "rastrum");

// Times Body once per iteration with a wall clock and records the times under Peer.
template <class TBody>
void TimeCalls(benchmark::State& state, const std::string& Peer, int32_t Threads, TBody Body) {
    gRatios.TimeCalls(state, Peer, Threads, Body);
}

// ---------------------------------------------------------------------------
// Ours

// Arg 0: shadow (0/1); arg 1: threads.
void BM_Flatten(benchmark::State& state) {
    const bool shadow = state.range(0) != 0;
    const int32_t threads = Threads(state.range(1));
    Reference();
    TThreadLimit limit(threads);
    SetShadow(shadow);
    TRastrumView& v = Scene();
    TimeCalls(state, shadow ? "rastrum+shadow" : "rastrum", threads, [&] {
        TRSBitmap out;
        KeepInMemory(out);
        v.LayersSaveMergedTo(&out);
        benchmark::DoNotOptimize(out.GetScanLine(0));
    });
}

// Arg 0: zoom (0 = fit); arg 1: threads.
void BM_Repaint(benchmark::State& state) {
    const int32_t threads = Threads(state.range(1));
    TThreadLimit limit(threads);
    SetShadow(true);
    TRastrumView& v = Scene();
    v.SetZoomFilter(TResampleFilter::rfNone);
    PlaceView(v, static_cast<int32_t>(state.range(0)), kW / 2, kH / 2, kClientW, kClientH);
    v.UpdateRect(kClient, false);
    v.PaintWindow(kClient);
    for (auto _ : state) {
        v.UpdateRect(kClient, false);
        v.PaintWindow(kClient);
        benchmark::DoNotOptimize(v.BackBufferRS().GetScanLine(0));
    }
    state.counters["threads"] = threads;
    state.counters["zoom"] = v.ZoomX();
}

// ---------------------------------------------------------------------------
// ImageMagick

void BM_FlattenMagick(benchmark::State& state) {
    const int32_t threads = Threads(state.range(0));
    Scene();
    const Magick::Image photo = MagickPhoto(threads);
    std::vector<Magick::Image> layers;
    for (int32_t i = 0; i < 4; ++i) {
        Magick::Image l;
        l.size(Magick::Geometry(kLayerW, kLayerH));
        l.depth(8);
        l.read("RGBA:" + RawPath(i));
        layers.push_back(l);
    }
    auto flatten = [&] {
        Magick::Image out = photo;
        for (int32_t i = 0; i < 4; ++i) {
            Magick::Image l = layers[static_cast<size_t>(i)];
            l.quantumOperator(MagickCore::AlphaChannel, MagickCore::MultiplyEvaluateOperator, kOpacity);
            out.composite(l, kPos[i][0], kPos[i][1], MagickCore::OverCompositeOp);
        }
        return out;
    };
    {
        Magick::Image out = flatten();
        std::vector<uint8_t> rgb(static_cast<size_t>(kW) * kH * 3);
        out.write(0, 0, kW, kH, "RGB", MagickCore::CharPixel, rgb.data());
        state.counters["maxdiff"] =
            MaxDiff(3, [&](int32_t y) { return rgb.data() + static_cast<size_t>(y) * kW * 3; });
    }
    TimeCalls(state, "magick++", threads, [&] {
        Magick::Image out = flatten();
        // The composition is done in place on out's own pixels; reading one forces nothing more.
        benchmark::DoNotOptimize(out.columns());
    });
}

// ---------------------------------------------------------------------------
// libvips

#ifdef RS_BENCH_HAVE_VIPS
// The flattened picture as a memory image, or nullptr.
TVipsImage VipsFlatten(VipsImage* Photo, const std::vector<TVipsImage>& Layers) {
    std::vector<TVipsImage> keep;
    VipsImage* in[5] = {Photo, nullptr, nullptr, nullptr, nullptr};
    const double a[4] = {1, 1, 1, kOpacity}, b[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < 4; ++i) {
        VipsImage* scaled = nullptr;
        if (vips_linear(Layers[static_cast<size_t>(i)].get(), &scaled, a, b, 4, "uchar", TRUE, nullptr) != 0)
            return nullptr;
        keep.emplace_back(scaled);
        in[i + 1] = scaled;
    }
    int modes[4] = {VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER, VIPS_BLEND_MODE_OVER};
    int xs[4], ys[4];
    for (int32_t i = 0; i < 4; ++i) {
        xs[i] = kPos[i][0];
        ys[i] = kPos[i][1];
    }
    VipsArrayInt* ax = vips_array_int_new(xs, 4);
    VipsArrayInt* ay = vips_array_int_new(ys, 4);
    VipsImage* out = nullptr;
    const int rc = vips_composite(in, &out, 5, modes, "x", ax, "y", ay, nullptr);
    vips_area_unref(VIPS_AREA(ax));
    vips_area_unref(VIPS_AREA(ay));
    if (rc != 0)
        return nullptr;
    TVipsImage composed(out);
    TVipsImage mem(vips_image_new_memory());
    if (vips_image_write(composed.get(), mem.get()) != 0)
        return nullptr;
    return mem;
}

void BM_FlattenVips(benchmark::State& state) {
    const int32_t threads = Threads(state.range(0));
    Scene();
    static bool init = (VIPS_INIT("layers_flatten_bench") == 0);
    if (!init) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_concurrency_set(threads);
    vips_cache_set_max(0); // every call computes
    TVipsImage photo(vips_image_new_from_file(Files().Ppm().c_str(), nullptr));
    VipsImage* tmp = nullptr;
    if (!photo || !(tmp = vips_image_copy_memory(photo.get()))) {
        state.SkipWithError("libvips could not read the photo");
        return;
    }
    photo.reset(tmp);
    std::vector<TVipsImage> layers;
    for (int32_t i = 0; i < 4; ++i) {
        VipsImage* raw = nullptr;
        VipsImage* rgba = nullptr;
        if (vips_rawload(RawPath(i).c_str(), &raw, kLayerW, kLayerH, 4, nullptr) != 0 ||
            vips_copy(raw, &rgba, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
            state.SkipWithError("libvips could not read a layer");
            return;
        }
        g_object_unref(raw);
        layers.emplace_back(vips_image_copy_memory(rgba));
        g_object_unref(rgba);
    }
    {
        TVipsImage out = VipsFlatten(photo.get(), layers);
        if (!out || out->Xsize != kW || out->Ysize != kH || out->BandFmt != VIPS_FORMAT_UCHAR) {
            state.SkipWithError("libvips' composite failed or gave another picture");
            return;
        }
        const int32_t bands = out->Bands;
        state.counters["maxdiff"] = MaxDiff(
            bands, [&](int32_t y) { return static_cast<const uint8_t*>(VIPS_IMAGE_ADDR(out.get(), 0, y)); });
    }
    TimeCalls(state, "vips", threads, [&] {
        TVipsImage out = VipsFlatten(photo.get(), layers);
        benchmark::DoNotOptimize(out.get());
    });
}
#else
void BM_FlattenVips(benchmark::State& state) {
    state.SkipWithError("libvips is missing: this program was built without it (libvips-dev)");
}
#endif

// ---------------------------------------------------------------------------
// Pillow

void BM_FlattenPillow(benchmark::State& state) {
    Scene();
    std::vector<std::string> op{"composite", std::to_string(kOpacity)};
    for (int32_t i = 0; i < 4; ++i)
        for (const std::string& a : {RawPath(i), std::to_string(kPos[i][0]), std::to_string(kPos[i][1]),
                                     std::to_string(kLayerW), std::to_string(kLayerH)})
            op.push_back(a);
    const double ms = RunPillow(state, Files().Ok() ? Files().Ppm() : std::string(), op);
    if (ms > 0)
        gRatios.Add("pillow", 1, ms / 1000.0);
}

void ThreadArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_Flatten)
    ->ArgNames({"shadow", "threads"})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_FlattenVips)->Apply(ThreadArgs);
BENCHMARK(BM_FlattenMagick)->Apply(ThreadArgs);
BENCHMARK(BM_FlattenPillow)
    ->ArgName("threads")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_Repaint)
    ->ArgNames({"zoom", "threads"})
    ->Args({0, 1})
    ->Args({100, 1})
    ->Args({0, 0})
    ->Args({100, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace layers_flatten_bench
