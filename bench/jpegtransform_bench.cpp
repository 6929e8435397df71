// Lossless JPEG transforms on the 24-megapixel source made by cjpeg (quality 90, 4:2:0,
// baseline): ours in memory streams and from file to file, beside jpegtran doing the same
// transform with -trim -copy all as a whole process on the same file (in /dev/shm). The
// library reads and writes the coefficients on one thread, so every row runs on one thread.
//   Transform/<code>/...: ours, memory to memory
//   TransformFile/<code>/...: ours, file to file (a safe save beside the target)
//   Process/jpegtran/<code>/...: jpegtran, file to file, timed from start to exit
// Codes: 0 none, 2 mirror left-right, 6 rotate 90, 7 rotate 180.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_common.h"
#include "classes.h"
#include "file_util.h"
#include "rsjpegtransform.h"
#include "tool_runner.h"

using namespace rs;
using namespace rs::bench;

namespace jpegtransform_bench {

// The source JPEG (cjpeg from the shared PPM), made once; empty when cjpeg is missing.
const std::string& SourceJpeg() {
    static const std::string name = [] {
        if (!Files().Ok())
            return std::string();
        const std::string out = Files().Path("transform_src.jpg");
        if (test::RunTool({"cjpeg", "-quality", "90", "-sample", "2x2", "-outfile", out, Files().Ppm()}) != 0)
            return std::string();
        return out;
    }();
    return name;
}

std::vector<std::string> JpegtranOp(int64_t Code) {
    switch (Code) {
    case 2:
        return {"-flip", "horizontal", "-trim"};
    case 6:
        return {"-rotate", "90", "-trim"};
    case 7:
        return {"-rotate", "180", "-trim"};
    default:
        return {};
    }
}

void BM_Transform(benchmark::State& state) {
    if (SourceJpeg().empty()) {
        state.SkipWithError("cjpeg is not installed");
        return;
    }
    const std::vector<uint8_t> file = test::ReadBytes(SourceJpeg());
    TMemoryStream in;
    in.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
    for (auto _ : state) {
        in.SetPosition(0);
        TMemoryStream out;
        if (!TransformJpegStream(in, out, static_cast<uint8_t>(state.range(0)), false, 2, {}, false)) {
            state.SkipWithError("transform failed");
            return;
        }
        benchmark::DoNotOptimize(out.Memory());
    }
    state.counters["threads"] = 1;
}

void BM_TransformFile(benchmark::State& state) {
    if (SourceJpeg().empty()) {
        state.SkipWithError("cjpeg is not installed");
        return;
    }
    const std::string out = Files().Path("transform_ours.jpg");
    for (auto _ : state)
        if (!TransformJpegFileToFile(SourceJpeg(), out, static_cast<uint8_t>(state.range(0)), false, 2, {},
                                     false)) {
            state.SkipWithError("transform failed");
            return;
        }
    state.counters["threads"] = 1;
}

void BM_Jpegtran(benchmark::State& state) {
    if (SourceJpeg().empty() || test::FindTool("jpegtran").empty()) {
        state.SkipWithError("cjpeg or jpegtran is not installed");
        return;
    }
    std::vector<std::string> args{"jpegtran"};
    const std::vector<std::string> op = JpegtranOp(state.range(0));
    args.insert(args.end(), op.begin(), op.end());
    args.insert(args.end(), {"-copy", "all", "-outfile", Files().Path("transform_peer.jpg"), SourceJpeg()});
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (test::RunTool(args) != 0) {
            state.SkipWithError("jpegtran failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["threads"] = 1;
}

BENCHMARK(BM_Transform)
    ->Name("Transform")
    ->ArgName("code")
    ->Arg(0)
    ->Arg(2)
    ->Arg(6)
    ->Arg(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformFile)
    ->Name("TransformFile")
    ->ArgName("code")
    ->Arg(0)
    ->Arg(2)
    ->Arg(6)
    ->Arg(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Jpegtran)
    ->Name("Process/jpegtran")
    ->ArgName("code")
    ->Arg(0)
    ->Arg(2)
    ->Arg(6)
    ->Arg(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace jpegtransform_bench
