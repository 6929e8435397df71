// Bilinear resampling of a 24-megapixel rs24RGB image (6000 x 4000): downscale to 1/3
// (2000 x 1333) and upscale x2 (12000 x 8000), on one thread and on all cores, beside
// libvips and Pillow doing the same work on the same image in the same run.
//
//  BM_Ours/<op>/<threads>         ResampleAreaInterpolated8 (what rfBilinear runs for
//                                 rs24RGB), band threads limited through the settings
//  BM_OursDispatch/<op>           the same through ResampleBitmap (rfBilinear), all cores
//  BM_Vips/<op>/<threads>         `vips resize src.v out.v <scale> --kernel linear` with
//                                 VIPS_CONCURRENCY=<threads>; both files in /dev/shm in
//                                 vips' own uncompressed format (the input is mapped)
//  BM_VipsPipeline/<op>/<threads> the same run timed by vips itself (--vips-progress,
//                                 "done in"): the pipeline without the program's start-up
//  BM_VipsCopy/<op>/<threads>     `vips copy` of an image of the output size: the start-up
//                                 and writing cost inside each BM_Vips figure
//  BM_Pillow/<op>                 Image.resize(BILINEAR) timed inside python (load not
//                                 counted; Pillow resizes on one thread)
//
// Threads 0 means all cores (GetCoreCount). Programs missing: the rows skip with a message.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_common.h"
#include "rsresample.h"
#include "rsresamplefast.h"

using namespace rs;
using namespace rs::bench;

namespace {

void BM_Ours(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, Threads(state.range(1)), false, [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleAreaInterpolated8(Src, Dst, nullptr, nullptr, nullptr, false);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_Ours)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OursDispatch(benchmark::State& state) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    RunResample(state, op, GetCoreCount(), true, [](TRSBitmap& Src, TRSBitmap& Dst) {
        ResampleBitmap(Src, Dst, TResampleFilter::rfBilinear);
    });
    state.SetLabel(op.Name);
}
BENCHMARK(BM_OursDispatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// The other tools

// Images of each output size for the copy baseline.
bool VipsSized(const std::string& Vips) {
    static int ready = -1;
    if (ready < 0) {
        TFiles& f = Files();
        ready = 1;
        for (const TResampleOp& op : kResampleOps)
            ready =
                ready && test::RunTool({Vips, "resize", f.Path("src.v"), f.Path(std::string(op.Name) + ".v"),
                                        op.VipsScale, "--kernel", "linear"}) == 0;
    }
    return ready > 0;
}

void RunVips(benchmark::State& state, bool Copy, bool Pipeline) {
    const TResampleOp& op = kResampleOps[state.range(0)];
    const std::string vips = VipsWithSource(state);
    if (vips.empty())
        return;
    if (!VipsSized(vips)) {
        state.SkipWithError("vips not installed or failed");
        return;
    }
    TFiles& f = Files();
    RunVipsTimed(
        state,
        Copy ? std::vector<std::string>{vips, "copy", f.Path(std::string(op.Name) + ".v"), f.Path("out.v")}
             : std::vector<std::string>{vips, "resize", f.Path("src.v"), f.Path("out.v"), op.VipsScale,
                                        "--kernel", "linear"},
        Threads(state.range(1)), Pipeline);
    state.SetLabel(op.Name);
    SetSourceBytes(state);
}
void BM_Vips(benchmark::State& state) {
    RunVips(state, false, false);
}
void BM_VipsPipeline(benchmark::State& state) {
    RunVips(state, false, true);
}
void BM_VipsCopy(benchmark::State& state) {
    RunVips(state, true, false);
}
BENCHMARK(BM_Vips)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_VipsPipeline)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_VipsCopy)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_Pillow(benchmark::State& state) {
    RunPillowResize(state, kResampleOps[state.range(0)], "BILINEAR");
}
BENCHMARK(BM_Pillow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
