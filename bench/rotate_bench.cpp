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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rsbitmapflip.h"
#include "rsrotate.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "tool_runner.h"
#include "vips_timing.h"

using namespace rs;

namespace {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;

void KeepInMemory(TRSBitmap& b) { b.SetMinFileSize(std::numeric_limits<int64_t>::max()); }

// Smooth gradients with a little noise.
TRSBitmap& Source() {
    static TRSBitmap s;
    if (s.IsEmpty()) {
        KeepInMemory(s);
        s.Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < kH; ++y) {
            auto* row = static_cast<uint8_t*>(s.GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 255 / kW + (rng() & 7));
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kH + (rng() & 7));
                row[3 * x + 2] = static_cast<uint8_t>((x + y) * 255 / (kW + kH) + (rng() & 7));
            }
        }
    }
    return s;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Source().ImageSize());
}

void BM_Rotate30Antialiased(benchmark::State& state) {
    const auto mode = static_cast<TRSAntialiasMode>(state.range(0));
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateAntialiased24To(src, dst, clWhite, nullptr, nullptr, mode, 30);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetBytes(state);
}
BENCHMARK(BM_Rotate30Antialiased)
    ->Arg(static_cast<int>(TRSAntialiasMode::rsrBilinear))
    ->Arg(static_cast<int>(TRSAntialiasMode::rsrBicubic))
    ->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate30Nearest(benchmark::State& state) {
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        RotateNearestTo(src, dst, clWhite, nullptr, nullptr, 30);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetBytes(state);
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
    SetBytes(state);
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
    SetBytes(state);
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flip(benchmark::State& state) {
    const auto dir = static_cast<TFlipDir>(state.range(0));
    TRSBitmap b;
    KeepInMemory(b);
    b.AssignImage(&Source());
    for (auto _ : state) {
        FlipBitmap(b, dir);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetBytes(state);
}
BENCHMARK(BM_Flip)
    ->Arg(static_cast<int>(TFlipDir::fdHorizontal))
    ->Arg(static_cast<int>(TFlipDir::fdVertical))
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// ImageMagick beside us

// The source image as a PPM in a private folder, removed at exit.
class TPpmFile {
public:
    TPpmFile() {
        // /dev/shm when there is one: the tools' reads and writes stay in memory.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "rs_rotate_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        fDir = tmpl;
        fName = fDir + "/src.ppm";
        std::ofstream f(fName, std::ios::binary);
        f << "P6\n" << kW << " " << kH << "\n255\n";
        std::vector<char> rgb(static_cast<size_t>(kW) * 3);
        for (int32_t y = 0; y < kH; ++y) {
            const auto* row = static_cast<const uint8_t*>(Source().GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x) {
                rgb[3 * x] = static_cast<char>(row[3 * x + 2]);
                rgb[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
                rgb[3 * x + 2] = static_cast<char>(row[3 * x]);
            }
            f.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
        }
    }
    ~TPpmFile() {
        std::error_code ec;
        if (!fDir.empty())
            std::filesystem::remove_all(fDir, ec);
    }
    const std::string& Name() const { return fName; }
    std::string Path(const std::string& File) const { return fDir + "/" + File; }
    bool Ok() const { return !fDir.empty(); }

private:
    std::string fDir, fName;
};

TPpmFile& Ppm() {
    static TPpmFile ppm;
    return ppm;
}

void BM_ImageMagick(benchmark::State& state, std::vector<std::string> Ops) {
    const std::string tool = test::FindTool("convert");
    if (tool.empty()) {
        state.SkipWithError("convert not installed");
        return;
    }
    TPpmFile& ppm = Ppm();
    std::vector<std::string> args{tool, ppm.Name()};
    args.insert(args.end(), Ops.begin(), Ops.end());
    args.push_back("null:");
    for (auto _ : state)
        if (test::RunTool(args) != 0) {
            state.SkipWithError("convert failed");
            break;
        }
    SetBytes(state);
}
BENCHMARK_CAPTURE(BM_ImageMagick, load, std::vector<std::string>{})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, rotate30,
                  std::vector<std::string>{"-interpolate", "bilinear", "-filter", "point", "-distort", "SRT", "30"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, flop, std::vector<std::string>{"-flop"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImageMagick, flip, std::vector<std::string>{"-flip"})->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// libvips beside us

void RunVips(benchmark::State& state, std::vector<std::string> Ops, bool Pipeline) {
    const std::string vips = test::FindTool("vips");
    TPpmFile& ppm = Ppm();
    static int ready = -1;
    if (ready < 0)
        ready = !vips.empty() && ppm.Ok() && test::RunTool({vips, "copy", ppm.Name(), ppm.Path("src.v")}) == 0;
    if (ready <= 0) {
        state.SkipWithError("vips not installed or failed");
        return;
    }
    const std::string threads = std::to_string(state.range(0) > 0 ? state.range(0) : GetCoreCount());
    test::ScopedEnv env("VIPS_CONCURRENCY", threads.c_str());
    std::vector<std::string> args{vips, Ops[0], ppm.Path("src.v"), ppm.Path("out.v")};
    args.insert(args.end(), Ops.begin() + 1, Ops.end());
    if (Pipeline)
        args.push_back("--vips-progress");
    const std::string log = ppm.Path("vips.log");
    for (auto _ : state) {
        const std::optional<double> seconds = bench::TimeVipsRun(args, log, Pipeline);
        if (!seconds) {
            state.SkipWithError("vips failed or reported no time");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    SetBytes(state);
}
void BM_Vips(benchmark::State& state, std::vector<std::string> Ops) { RunVips(state, std::move(Ops), false); }
void BM_VipsPipeline(benchmark::State& state, std::vector<std::string> Ops) { RunVips(state, std::move(Ops), true); }
#define RS_VIPS_BENCH(Fn, Name, ...)                                                                              \
    BENCHMARK_CAPTURE(Fn, Name, std::vector<std::string>{__VA_ARGS__})                                           \
        ->Arg(1)                                                                                                 \
        ->Arg(0)                                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                                          \
        ->UseManualTime()
RS_VIPS_BENCH(BM_Vips, rotate30, "rotate", "30");
RS_VIPS_BENCH(BM_Vips, flop, "flip", "horizontal");
RS_VIPS_BENCH(BM_Vips, flip, "flip", "vertical");
RS_VIPS_BENCH(BM_VipsPipeline, rotate30, "rotate", "30");
RS_VIPS_BENCH(BM_VipsPipeline, flop, "flip", "horizontal");
RS_VIPS_BENCH(BM_VipsPipeline, flip, "flip", "vertical");

} // namespace
