#pragma once
// What the image benchmarks share: the 24-megapixel source, the thread limit, a private
// folder in /dev/shm holding the source as PPM and in vips' own format, and running
// libvips, Pillow and our own drawing beside the measured routines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "tool_runner.h"

namespace rs::bench {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;

inline void KeepInMemory(TRSBitmap& b) {
    b.SetMinFileSize(std::numeric_limits<int64_t>::max());
}

// Makes B a kW x kH image of Format kept in memory and fills it row by row through
// Fill(row, y, rng), rng seeded with Seed and carried from row to row.
template <class TFill> void MakeSourceImage(TRSBitmap& B, TRSPixelFormat Format, uint32_t Seed, TFill Fill) {
    KeepInMemory(B);
    B.Allocate(kW, kH, Format);
    std::mt19937 rng(Seed);
    for (int32_t y = 0; y < kH; ++y)
        Fill(B.GetScanLine(y), y, rng);
}

// The rs24RGB source: smooth gradients with a little noise.
inline TRSBitmap& Source() {
    static TRSBitmap s;
    if (s.IsEmpty())
        MakeSourceImage(s, TRSPixelFormat::rs24RGB, 7, [](void* Row, int32_t y, std::mt19937& rng) {
            auto* row = static_cast<uint8_t*>(Row);
            for (int32_t x = 0; x < kW; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 255 / kW + (rng() & 7));
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kH + (rng() & 7));
                row[3 * x + 2] = static_cast<uint8_t>((x + y) * 255 / (kW + kH) + (rng() & 7));
            }
        });
    return s;
}

// Bytes processed: the source's bytes once per iteration.
inline void SetSourceBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Source().ImageSize());
}

// Threads 0 means all cores.
inline int32_t Threads(int64_t Arg) {
    return Arg > 0 ? static_cast<int32_t>(Arg) : GetCoreCount();
}

// Band threads of the processing routines for one benchmark.
class TThreadLimit {
  public:
    explicit TThreadLimit(int32_t N) : fOld(GetGlobalSettings()->ImageProcMaxThreads()) {
        GetGlobalSettings()->SetImageProcMaxThreads(N);
    }
    ~TThreadLimit() { GetGlobalSettings()->SetImageProcMaxThreads(fOld); }
    TThreadLimit(const TThreadLimit&) = delete;
    TThreadLimit& operator=(const TThreadLimit&) = delete;

  private:
    int32_t fOld;
};

// A private folder (in /dev/shm when there is one, so the tools' reads and writes stay in
// memory) with the source as PPM and, once asked, as a vips file; removed at exit.
class TFiles {
  public:
    TFiles() {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "rs_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        fDir = tmpl;
        std::ofstream f(Ppm(), std::ios::binary);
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
    ~TFiles() {
        std::error_code ec;
        if (!fDir.empty())
            std::filesystem::remove_all(fDir, ec);
    }
    TFiles(const TFiles&) = delete;
    TFiles& operator=(const TFiles&) = delete;
    bool Ok() const { return !fDir.empty(); }
    std::string Ppm() const { return fDir + "/src.ppm"; }
    std::string Path(const std::string& Name) const { return fDir + "/" + Name; }
    // The source in vips format (made on first call); empty when vips is missing or fails.
    std::string VipsSource(const std::string& Vips) {
        if (fVipsReady < 0)
            fVipsReady = Ok() && !Vips.empty() && test::RunTool({Vips, "copy", Ppm(), Path("src.v")}) == 0;
        return fVipsReady > 0 ? Path("src.v") : std::string();
    }

  private:
    std::string fDir;
    int fVipsReady = -1;
};

inline TFiles& Files() {
    static TFiles f;
    return f;
}

// ---------------------------------------------------------------------------
// libvips beside us

// The vips program, when it is installed and holds the source in its own format (made on
// first call); else empty and the row skips with a message.
inline std::string VipsWithSource(benchmark::State& state) {
    const std::string vips = test::FindTool("vips");
    if (vips.empty() || Files().VipsSource(vips).empty()) {
        state.SkipWithError("vips not installed or failed");
        return std::string();
    }
    return vips;
}

// Runs Args (vips and its arguments; output and messages go to Log) and returns the
// seconds taken: of the whole run, or with Pipeline (Args must then hold --vips-progress)
// the time vips reports for its pipeline (the last "done in 1.23s"), which leaves out the
// program's start-up. Nothing when vips fails or reports no time.
inline std::optional<double> TimeVipsRun(const std::vector<std::string>& Args, const std::string& Log,
                                         bool Pipeline) {
    const auto t0 = std::chrono::steady_clock::now();
    if (test::RunTool(Args, Log, Log) != 0)
        return std::nullopt;
    const double whole = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!Pipeline)
        return whole;
    std::ifstream in(Log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.rfind("done in ");
    if (at == std::string::npos)
        return std::nullopt;
    return std::strtod(text.c_str() + at + 8, nullptr);
}

// Each iteration runs Args (a vips command) with VIPS_CONCURRENCY = Threads and reports as
// its time the whole run, or with Pipeline the time vips gives for its pipeline
// (--vips-progress is added). The row skips when vips fails or reports no time.
inline void RunVipsTimed(benchmark::State& state, std::vector<std::string> Args, int32_t Threads,
                         bool Pipeline) {
    const std::string threads = std::to_string(Threads);
    test::ScopedEnv env("VIPS_CONCURRENCY", threads.c_str());
    if (Pipeline)
        Args.push_back("--vips-progress");
    const std::string log = Files().Path("vips.log");
    for (auto _ : state) {
        const std::optional<double> seconds = TimeVipsRun(Args, log, Pipeline);
        if (!seconds) {
            state.SkipWithError("vips failed or reported no time");
            break;
        }
        state.SetIterationTime(*seconds);
    }
}

// One vips benchmark row per thread count (1 and all cores), timed manually: Fn(state,
// Ops) with Ops the vips arguments after the macro's name.
#define RS_VIPS_BENCH(Fn, Name, ...)                                                                         \
    BENCHMARK_CAPTURE(Fn, Name, std::vector<std::string>{__VA_ARGS__})                                       \
        ->Arg(1)                                                                                             \
        ->Arg(0)                                                                                             \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseManualTime()

// ---------------------------------------------------------------------------
// Resampling the source

struct TResampleOp {
    const char* Name;
    int32_t W2, H2;
    const char* VipsScale;
};
// 2000 / 6000 exactly; vips rounds 4000 / 3 to 1333 as we do.
inline constexpr TResampleOp kResampleOps[] = {{"down3", 2000, 1333, "0.333333333333"},
                                               {"up2", 12000, 8000, "2"}};

// Each iteration runs Resample(source, destination) into an rs24RGB destination of Op's
// size kept in memory, with Threads band threads. The destination is allocated once, or
// with Fresh anew inside each iteration (its allocation timed too).
template <class TResample>
void RunResample(benchmark::State& state, const TResampleOp& Op, int32_t Threads, bool Fresh,
                 TResample Resample) {
    TThreadLimit limit(Threads);
    TRSBitmap& src = Source();
    const auto make = [&Op](TRSBitmap& Dst) {
        KeepInMemory(Dst);
        Dst.Allocate(Op.W2, Op.H2, TRSPixelFormat::rs24RGB);
    };
    TRSBitmap kept;
    if (!Fresh)
        make(kept);
    for (auto _ : state) {
        if (Fresh) {
            TRSBitmap dst;
            make(dst);
            Resample(src, dst);
            benchmark::DoNotOptimize(dst.GetScanLine(0));
        } else {
            Resample(src, kept);
            benchmark::DoNotOptimize(kept.GetScanLine(0));
        }
    }
    SetSourceBytes(state);
}

// Pillow resizing the source PPM to Op's size with Filter (a PIL.Image filter name). The
// script times itself (the best of three resizes, the load not counted) and the figure
// is reported as the iteration time.
inline void RunPillowResize(benchmark::State& state, const TResampleOp& Op, const char* Filter) {
    const std::string py = test::FindPython("PIL.Image");
    const std::string script = std::filesystem::path(__FILE__).parent_path() / "resample_pillow.py";
    if (py.empty() || !Files().Ok()) {
        state.SkipWithError("python3 with Pillow not found");
        return;
    }
    for (auto _ : state) {
        std::string out;
        if (test::RunToolCapture(
                {py, script, Files().Ppm(), std::to_string(Op.W2), std::to_string(Op.H2), "3", Filter},
                out) != 0) {
            state.SkipWithError("Pillow script failed");
            break;
        }
        state.SetIterationTime(std::strtod(out.c_str(), nullptr) / 1000.0);
    }
    state.SetLabel(Op.Name);
    SetSourceBytes(state);
}

// ---------------------------------------------------------------------------
// Drawing

// Each iteration draws an ellipse, a rectangle and a line (navy pen, yellow brush) on
// Canvas at a place that walks over SpanX x SpanY; three items per iteration.
template <class TCanvasLike>
void DrawShapes(benchmark::State& state, TCanvasLike& Canvas, int SpanX, int SpanY) {
    Canvas.Pen().SetColor(clNavy);
    Canvas.Brush().SetColor(clYellow);
    int i = 0;
    for (auto _ : state) {
        const int x = (i * 37) % SpanX, y = (i * 53) % SpanY;
        Canvas.Ellipse(x, y, x + 100, y + 90);
        Canvas.Rectangle(x + 10, y + 10, x + 60, y + 40);
        Canvas.MoveTo(x, y);
        Canvas.LineTo(x + 120, y + 100);
        ++i;
    }
    state.SetItemsProcessed(state.iterations() * 3);
}

} // namespace rs::bench
