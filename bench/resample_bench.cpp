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

#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"
#include "rsresample.h"

using namespace rs;
using namespace rs::bench;

namespace {

void BM_Lanczos3(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, Threads(state.range(1)), false, [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleFiltered(&Src, &Dst, nullptr, nullptr, nullptr, nullptr, TResampleFilter::rfLanczos3);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_Lanczos3)->ArgsProduct({{0, 1}, {1, 2, 4, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lanczos3Dispatch(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, GetCoreCount(), true, [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleBitmap(Src, Dst, TResampleFilter::rfLanczos3);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_Lanczos3Dispatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KernelFilters(benchmark::State& state) {
    const auto filter = static_cast<TResampleFilter>(state.range(0));
    RunResample(state, kResampleOps[0], GetCoreCount(), false, [filter](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleFiltered(&Src, &Dst, nullptr, nullptr, nullptr, nullptr, filter);
    });
}
BENCHMARK(BM_KernelFilters)->DenseRange(1, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// The other tools

void RunVips(benchmark::State& state, bool Copy) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    const std::string vips = VipsWithSource(state);
    if (vips.empty())
        return;
    const std::string src = Files().VipsSource(vips);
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
    SetSourceBytes(state);
}
void BM_VipsLanczos3(benchmark::State& state) {
    RunVips(state, false);
}
void BM_VipsCopy(benchmark::State& state) {
    RunVips(state, true);
}
BENCHMARK(BM_VipsLanczos3)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopy)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PillowLanczos(benchmark::State& state) {
    RunPillowResize(state, kResampleOps[state.range(0)], "LANCZOS");
}
BENCHMARK(BM_PillowLanczos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
