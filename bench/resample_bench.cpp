// Lanczos3 resampling of a 24-megapixel rs24RGB image (6000 x 4000): downscale to 1/3
// (2000 x 1333) and upscale x2 (12000 x 8000), on one thread and on all cores, beside
// libvips and Pillow doing the same work on the same image in the same run.
//
//  BM_Lanczos3/<op>/<threads>      ResampleFiltered with rfLanczos3 into an allocated
//                                  destination, band threads limited through the settings
//  BM_Lanczos3Dispatch/<op>        the same through ResampleBitmap, all cores
//  BM_KernelFilters/<filter>       the other kernels, downscale to 1/3, all cores
//  BM_VipsLanczos3/<op>/<threads>  `vips resize src.v out.v <scale> --kernel lanczos3` with
//                                  VIPS_CONCURRENCY=<threads>; files in /dev/shm in vips'
//                                  own uncompressed format (the input is mapped)
//  BM_VipsCopy/<op>/<threads>      `vips copy` of an image of the output size: the start-up
//                                  and writing cost inside each BM_VipsLanczos3 figure
//  BM_PillowLanczos/<op>           Image.resize(LANCZOS) timed inside python (load not
//                                  counted; Pillow resizes on one thread)
//
// Threads 0 means all cores (GetCoreCount). Programs missing: the rows skip with a message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "resample_bench_common.h"
#include "rsresample.h"
#include "scoped_env.h"

using namespace rs;
using namespace rs::bench;

namespace {

struct TOp {
    const char* Name;
    int32_t W2, H2;
    const char* VipsScale;
};
const TOp kOps[] = {{"down3", 2000, 1333, "0.333333333333"}, {"up2", 12000, 8000, "2"}};

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Source().ImageSize());
}

void BM_Lanczos3(benchmark::State& state) {
    const TOp& op = kOps[state.range(0)];
    TThreadLimit limit(Threads(state.range(1)));
    TRSBitmap& src = Source();
    TRSBitmap dst;
    KeepInMemory(dst);
    dst.Allocate(op.W2, op.H2, TRSPixelFormat::rs24RGB);
    for (auto _ : state) {
        ResampleFiltered(&src, &dst, nullptr, nullptr, nullptr, nullptr, TResampleFilter::rfLanczos3);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    state.SetLabel(op.Name);
    SetBytes(state);
}
BENCHMARK(BM_Lanczos3)->ArgsProduct({{0, 1}, {1, 2, 4, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lanczos3Dispatch(benchmark::State& state) {
    const TOp& op = kOps[state.range(0)];
    TThreadLimit limit(GetCoreCount());
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        dst.Allocate(op.W2, op.H2, TRSPixelFormat::rs24RGB);
        ResampleBitmap(src, dst, TResampleFilter::rfLanczos3);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    state.SetLabel(op.Name);
    SetBytes(state);
}
BENCHMARK(BM_Lanczos3Dispatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelFilters(benchmark::State& state) {
    const auto filter = static_cast<TResampleFilter>(state.range(0));
    TThreadLimit limit(GetCoreCount());
    TRSBitmap dst;
    KeepInMemory(dst);
    dst.Allocate(kOps[0].W2, kOps[0].H2, TRSPixelFormat::rs24RGB);
    for (auto _ : state) {
        ResampleFiltered(&Source(), &dst, nullptr, nullptr, nullptr, nullptr, filter);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetBytes(state);
}
BENCHMARK(BM_KernelFilters)->DenseRange(1, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// The other tools

void RunVips(benchmark::State& state, bool Copy) {
    const TOp& op = kOps[state.range(0)];
    const std::string vips = test::FindTool("vips");
    const std::string src = vips.empty() ? std::string() : Files().VipsSource(vips);
    if (src.empty()) {
        state.SkipWithError("vips not installed or failed");
        return;
    }
    const std::string sized = Files().Path(std::string("lanczos_") + op.Name + ".v");
    const std::string out = Files().Path("lanczos_out.v");
    if (Copy && !std::filesystem::exists(sized) &&
        test::RunTool({vips, "resize", src, sized, op.VipsScale, "--kernel", "lanczos3"}) != 0) {
        state.SkipWithError("vips failed");
        return;
    }
    const std::string threads = std::to_string(Threads(state.range(1)));
    test::ScopedEnv env("VIPS_CONCURRENCY", threads.c_str());
    const std::vector<std::string> args =
        Copy ? std::vector<std::string>{vips, "copy", sized, out}
             : std::vector<std::string>{vips, "resize", src, out, op.VipsScale, "--kernel", "lanczos3"};
    for (auto _ : state)
        if (test::RunTool(args) != 0) {
            state.SkipWithError("vips failed");
            break;
        }
    state.SetLabel(op.Name);
    SetBytes(state);
}
void BM_VipsLanczos3(benchmark::State& state) { RunVips(state, false); }
void BM_VipsCopy(benchmark::State& state) { RunVips(state, true); }
BENCHMARK(BM_VipsLanczos3)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopy)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Pillow times itself (the best of three resizes) and the figure is reported as the
// iteration time.
const char* const kPillowScript = R"(import sys, time
from PIL import Image
img = Image.open(sys.argv[1])
img.load()
w, h, reps = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
best = float("inf")
for _ in range(max(1, reps)):
    t = time.perf_counter()
    img.resize((w, h), Image.LANCZOS)
    best = min(best, time.perf_counter() - t)
print("%.3f" % (best * 1000))
)";

void BM_PillowLanczos(benchmark::State& state) {
    const TOp& op = kOps[state.range(0)];
    const std::string py = test::FindPython("PIL.Image");
    if (py.empty() || !Files().Ok()) {
        state.SkipWithError("python3 with Pillow not found");
        return;
    }
    for (auto _ : state) {
        std::string out;
        if (test::RunToolCapture(
                {py, "-c", kPillowScript, Files().Ppm(), std::to_string(op.W2), std::to_string(op.H2), "3"}, out) !=
            0) {
            state.SkipWithError("Pillow failed");
            break;
        }
        state.SetIterationTime(std::strtod(out.c_str(), nullptr) / 1000.0);
    }
    state.SetLabel(op.Name);
    SetBytes(state);
}
BENCHMARK(BM_PillowLanczos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
