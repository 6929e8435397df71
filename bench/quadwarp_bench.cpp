// The perspective crop of the 24-megapixel photo (6000 x 4000, rs24RGB): the quadrilateral
// with corners at (0.06, 0.08) (0.95, 0.03) (0.97, 0.94) (0.03, 0.97) of the width and height
// (peerbench.sh's perspective row) mapped onto the upright rectangle its size estimate gives,
// bilinear, black outside, a new image per call. Beside it in the same process, on the
// same pixels and onto the same output size:
//
//  - ImageMagick (Magick++, Q16 as Debian builds it): distort Perspective from the corners
//    onto the rectangle, virtual pixels black, point filter, bilinear interpolation, the
//    viewport our size. Threads: the ThreadResource limit.
//  - Pillow (pillow_time.py, timed inside /usr/bin/python3): Image.transform PERSPECTIVE,
//    BILINEAR, with the coefficients of our map (its pixel centres sit half a pixel from
//    ours). One thread.
//
// Rows name their thread count ("threads:0" = every core, counter threads). Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true so the rows take
// turns, and read the ratios printed at exit. Our row prints the FNV-1a hash of its output
// once: the same hash before and after a change of the sampler shows the same pixels.
#include <benchmark/benchmark.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "magick_peer.h"
#include "peer_ratios.h"
#include "rscrop.h"
#include "rsprojection.h"

using namespace rs;
using namespace rs::bench;

namespace quadwarp_bench {

constexpr double kQuad[4][2] = {{0.06, 0.08}, {0.95, 0.03}, {0.97, 0.94}, {0.03, 0.97}};

TPeerRatios gRatios("perspective crop in process", "rastrum");

std::array<TDPoint, 4> Corners() {
    std::array<TDPoint, 4> q;
    for (size_t i = 0; i < 4; ++i)
        q[i] = TDPoint{kQuad[i][0] * kW, kQuad[i][1] * kH};
    return q;
}

// Our output size.
std::pair<int32_t, int32_t> OutSize() {
    int32_t w = 0, h = 0;
    QuadCropSize(Corners().data(), kW, kH, w, h);
    return {w, h};
}

bool OursCrop(TRSBitmap& Dst) {
    KeepInMemory(Dst);
    const std::array<TDPoint, 4> q = Corners();
    return CropQuadBitmap(Source(), q.data(), Dst);
}

void BM_Perspective(benchmark::State& state) {
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    static const bool printed = [] {
        TRSBitmap out;
        if (OursCrop(out))
            std::printf("perspective crop: %d x %d, output FNV-1a 0x%016" PRIx64 "\n", out.Width(),
                        out.Height(), RowsHash(out));
        return true;
    }();
    (void)printed;
    gRatios.TimeCalls(state, "rastrum", threads, [] {
        TRSBitmap dst;
        OursCrop(dst);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    });
}

void BM_PerspectiveMagick(benchmark::State& state) {
    const int32_t threads = Threads(state.range(0));
    Source();
    const Magick::Image photo = MagickPhoto(threads);
    const auto [ow, oh] = OutSize();
    const std::array<TDPoint, 4> q = Corners();
    const double to[4][2] = {{0, 0}, {double(ow), 0}, {double(ow), double(oh)}, {0, double(oh)}};
    std::vector<double> args;
    for (size_t i = 0; i < 4; ++i)
        args.insert(args.end(), {q[i].X, q[i].Y, to[i][0], to[i][1]});
    const std::string viewport = std::to_string(ow) + "x" + std::to_string(oh) + "+0+0";
    auto warp = [&] {
        Magick::Image out = photo;
        out.virtualPixelMethod(MagickCore::BlackVirtualPixelMethod);
        out.filterType(MagickCore::PointFilter);
        out.interpolate(MagickCore::BilinearInterpolatePixel);
        out.artifact("distort:viewport", viewport);
        out.distort(MagickCore::PerspectiveDistortion, args.size(), args.data(), false);
        return out;
    };
    {
        Magick::Image out = warp();
        state.counters["width"] = static_cast<double>(out.columns());
        state.counters["height"] = static_cast<double>(out.rows());
    }
    gRatios.TimeCalls(state, "magick++", threads, [&] {
        Magick::Image out = warp();
        benchmark::DoNotOptimize(out.columns());
    });
}

void BM_PerspectivePillow(benchmark::State& state) {
    Source();
    const auto [ow, oh] = OutSize();
    const std::array<TDPoint, 4> q = Corners();
    const double QX[4] = {q[0].X, q[1].X, q[2].X, q[3].X}, QY[4] = {q[0].Y, q[1].Y, q[2].Y, q[3].Y};
    TRSSquareToQuad M;
    if (!SquareToQuad(QX, QY, M)) {
        state.SkipWithError("no map");
        return;
    }
    // Output pixel (x, y) is (u, v) = (x / ow, y / oh) of our map.
    std::vector<std::string> op{"perspective", std::to_string(ow), std::to_string(oh)};
    for (double c : {M.A / ow, M.B / oh, M.C, M.D / ow, M.E / oh, M.F, M.G / ow, M.H / oh}) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", c);
        op.emplace_back(buf);
    }
    const double ms = RunPillow(state, Files().Ok() ? Files().Ppm() : std::string(), op);
    if (ms > 0)
        gRatios.Add("pillow", 1, ms / 1000.0);
}

void ThreadArgs(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
}

BENCHMARK(BM_Perspective)->Apply(ThreadArgs);
BENCHMARK(BM_PerspectiveMagick)->Apply(ThreadArgs);
BENCHMARK(BM_PerspectivePillow)
    ->ArgName("threads")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace quadwarp_bench
