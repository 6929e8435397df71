// Turning and mirroring a 24-megapixel rs24RGB image (6000 x 4000): rotation by 30 degrees
// (bilinear, bicubic, nearest neighbour, three-shear with blending), the exact quarter
// turn, and the two flips. Bytes processed are source bytes.
//
// Beside them, when ImageMagick's convert is on PATH, the same work done by it on the
// same image stored as a binary PPM: BM_ImageMagick/load reads the file and writes
// nothing (null:), the other runs add the operation, so their difference to load is the
// operation's own time. Options: rotate30 is "-interpolate bilinear -filter point
// -distort SRT 30" (plain bilinear lookup, like rsrBilinear), flop/flip mirror.
//
// And when libvips' vips is on PATH: `vips rotate src.v out.v 30` (bilinear by default)
// and `vips flip src.v out.v horizontal|vertical` on the image in vips' own format (mapped,
// both files in /dev/shm), with VIPS_CONCURRENCY = 1 or all cores. BM_Vips reports the
// whole run, BM_VipsPipeline the time vips reports itself (--vips-progress "done in"),
// that is without the program's start-up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "rsbitmapflip.h"
#include "rsrotate.h"

using namespace rs;
using namespace rs::bench;

namespace {

void BM_Rotate30Antialiased(benchmark::State& state) {
    const auto mode = static_cast<TRSAntialiasMode>(state.range(0));
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateAntialiased24To(src, dst, clWhite, nullptr, nullptr, mode, 30);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetSourceBytes(state);
}
BENCHMARK(BM_Rotate30Antialiased)
    ->Arg(static_cast<int>(TRSAntialiasMode::rsrBilinear))
    ->Arg(static_cast<int>(TRSAntialiasMode::rsrBicubic))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Rotate30Nearest(benchmark::State& state) {
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateNearestTo(src, dst, clWhite, nullptr, nullptr, 30);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetSourceBytes(state);
}
BENCHMARK(BM_Rotate30Nearest)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate30Shear(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TRSBitmap b;
        KeepInMemory(b);
        b.AssignImage(&Source());
        state.ResumeTiming();
        RotateBitmap24(b, true, nullptr, nullptr, TRGB{255, 255, 255}, 30);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetSourceBytes(state);
}
BENCHMARK(BM_Rotate30Shear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate90(benchmark::State& state) {
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateNearestTo(src, dst, 0, nullptr, nullptr, 90);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetSourceBytes(state);
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clockwise quarter turn with the thread count stated (1, or 0 for all cores); the
// output is allocated on every iteration.
void BM_Rotate90Threads(benchmark::State& state) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateQuarter(src, dst, true);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetSourceBytes(state);
}
BENCHMARK(BM_Rotate90Threads)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same for a 1-bit image of the same size (bytes processed: the 1-bit image's).
void BM_Rotate90Bits(benchmark::State& state) {
    TThreadLimit limit(Threads(state.range(0)));
    static TRSBitmap src;
    if (src.IsEmpty())
        MakeSourceImage(src, TRSPixelFormat::rs1g, 3, [](void* Row, int32_t, std::mt19937& rng) {
            auto* row = static_cast<uint8_t*>(Row);
            for (int32_t i = 0; i < kW / 8; ++i)
                row[i] = static_cast<uint8_t>(rng());
        });
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateQuarter(src, dst, true);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * src.ImageSize());
}
BENCHMARK(BM_Rotate90Bits)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flip(benchmark::State& state) {
    const auto dir = static_cast<TFlipDir>(state.range(0));
    TRSBitmap b;
    KeepInMemory(b);
    b.AssignImage(&Source());
    for (auto _ : state) {
        FlipBitmap(b, dir);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetSourceBytes(state);
}
BENCHMARK(BM_Flip)
    ->Arg(static_cast<int>(TFlipDir::fdHorizontal))
    ->Arg(static_cast<int>(TFlipDir::fdVertical))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// ImageMagick beside us

void BM_ImageMagick(benchmark::State& state, std::vector<std::string> Ops) {
    const std::string tool = test::FindTool("convert");
    if (tool.empty()) {
        state.SkipWithError("convert not installed");
        return;
    }
    std::vector<std::string> args{tool, Files().Ppm()};
    args.insert(args.end(), Ops.begin(), Ops.end());
    args.push_back("null:");
    for (auto _ : state)
        if (test::RunTool(args) != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    SetSourceBytes(state);
}
BENCHMARK_CAPTURE(BM_ImageMagick, load, std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, rotate30,
                  std::vector<std::string>{"-interpolate", "bilinear", "-filter", "point", "-distort", "SRT",
                                           "30"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, flop, std::vector<std::string>{"-flop"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, flip, std::vector<std::string>{"-flip"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// libvips beside us

void RunVips(benchmark::State& state, std::vector<std::string> Ops, bool Pipeline) {
    const std::string vips = VipsWithSource(state);
    if (vips.empty())
        return;
    std::vector<std::string> args{vips, Ops[0], Files().VipsSource(vips), Files().Path("out.v")};
    args.insert(args.end(), Ops.begin() + 1, Ops.end());
    RunVipsTimed(state, std::move(args), Threads(state.range(0)), Pipeline);
    SetSourceBytes(state);
}
void BM_Vips(benchmark::State& state, std::vector<std::string> Ops) {
    RunVips(state, std::move(Ops), false);
}
void BM_VipsPipeline(benchmark::State& state, std::vector<std::string> Ops) {
    RunVips(state, std::move(Ops), true);
}
RS_VIPS_BENCH(BM_Vips, rotate30, "rotate", "30");
RS_VIPS_BENCH(BM_Vips, flop, "flip", "horizontal");
RS_VIPS_BENCH(BM_Vips, flip, "flip", "vertical");
RS_VIPS_BENCH(BM_VipsPipeline, rotate30, "rotate", "30");
RS_VIPS_BENCH(BM_VipsPipeline, flop, "flip", "horizontal");
RS_VIPS_BENCH(BM_VipsPipeline, flip, "flip", "vertical");

} // namespace
