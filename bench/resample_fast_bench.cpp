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

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "resample_bench_common.h"
#include "rsresample.h"
#include "rsresamplefast.h"
#include "scoped_env.h"
#include "vips_timing.h"

using namespace rs;
using namespace rs::bench;

namespace {

struct TOp {
    const char* Name;
    int32_t W2, H2;
    const char* VipsScale;
};
// 2000 / 6000 exactly; vips rounds 4000 / 3 to 1333 as we do.
const TOp kOps[] = {{"down3", 2000, 1333, "0.333333333333"}, {"up2", 12000, 8000, "2"}};

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Source().ImageSize());
}

void BM_Ours(benchmark::State& state) {
    const TOp& op = kOps[state.range(0)];
    TThreadLimit limit(Threads(state.range(1)));
    TRSBitmap& src = Source();
    TRSBitmap dst;
    KeepInMemory(dst);
    dst.Allocate(op.W2, op.H2, TRSPixelFormat::rs24RGB);
    for (auto _ : state) {
        ResampleAreaInterpolated8(src, dst, nullptr, nullptr, nullptr, false);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    state.SetLabel(op.Name);
    SetBytes(state);
}
BENCHMARK(BM_Ours)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OursDispatch(benchmark::State& state) {
    const TOp& op = kOps[state.range(0)];
    TThreadLimit limit(GetCoreCount());
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        dst.Allocate(op.W2, op.H2, TRSPixelFormat::rs24RGB);
        ResampleBitmap(src, dst, TResampleFilter::rfBilinear);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    state.SetLabel(op.Name);
    SetBytes(state);
}
BENCHMARK(BM_OursDispatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// The other tools

// The source in vips format, and images of each output size for the copy baseline.
bool VipsInputs(const std::string& Vips) {
    static int ready = -1;
    if (ready < 0) {
        TFiles& f = Files();
        ready = !f.VipsSource(Vips).empty();
        for (const TOp& op : kOps)
            ready = ready && test::RunTool({Vips, "resize", f.Path("src.v"), f.Path(std::string(op.Name) + ".v"),
                                            op.VipsScale, "--kernel", "linear"}) == 0;
    }
    return ready > 0;
}

void RunVips(benchmark::State& state, bool Copy, bool Pipeline) {
    const TOp& op = kOps[state.range(0)];
    const std::string vips = test::FindTool("vips");
    if (vips.empty() || !VipsInputs(vips)) {
        state.SkipWithError("vips not installed or failed");
        return;
    }
    const std::string threads = std::to_string(Threads(state.range(1)));
    test::ScopedEnv env("VIPS_CONCURRENCY", threads.c_str());
    TFiles& f = Files();
    std::vector<std::string> args =
        Copy ? std::vector<std::string>{vips, "copy", f.Path(std::string(op.Name) + ".v"), f.Path("out.v")}
             : std::vector<std::string>{vips,         "resize", f.Path("src.v"), f.Path("out.v"), op.VipsScale,
                                        "--kernel", "linear"};
    if (Pipeline)
        args.push_back("--vips-progress");
    const std::string log = f.Path("vips.log");
    for (auto _ : state) {
        const std::optional<double> seconds = bench::TimeVipsRun(args, log, Pipeline);
        if (!seconds) {
            state.SkipWithError("vips failed or reported no time");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    state.SetLabel(op.Name);
    SetBytes(state);
}
void BM_Vips(benchmark::State& state) { RunVips(state, false, false); }
void BM_VipsPipeline(benchmark::State& state) { RunVips(state, false, true); }
void BM_VipsCopy(benchmark::State& state) { RunVips(state, true, false); }
BENCHMARK(BM_Vips)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_VipsPipeline)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_VipsCopy)->ArgsProduct({{0, 1}, {1, 0}})->Unit(benchmark::kMillisecond)->UseManualTime();

// Pillow times itself (the best of a few resizes) and the figure is reported as the
// iteration time.
void BM_Pillow(benchmark::State& state) {
    const TOp& op = kOps[state.range(0)];
    const std::string py = test::FindPython("PIL.Image");
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "resample_pillow.py";
    if (py.empty() || !Files().Ok()) {
        state.SkipWithError("python3 with Pillow not found");
        return;
    }
    for (auto _ : state) {
        std::string out;
        if (test::RunToolCapture({py, script, Files().Ppm(), std::to_string(op.W2), std::to_string(op.H2), "3"},
                                 out) != 0) {
            state.SkipWithError("Pillow script failed");
            break;
        }
        state.SetIterationTime(std::strtod(out.c_str(), nullptr) / 1000.0);
    }
    state.SetLabel(op.Name);
    SetBytes(state);
}
BENCHMARK(BM_Pillow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
