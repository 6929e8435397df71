// The Gaussian blur on a 24-megapixel image (6000 x 4000), sigma 3 (27 taps):
//
//  BM_BlurBitmap/24RGB/<bands>   BlurBitmap of an rs24RGB image, in 1 band or in as many
//                                bands as the machine has cores (0)
//  BM_BlurBitmap/8g/<bands>      the same on an rs8g image
//
// And when libvips' vips is on PATH, `vips gaussblur src.v out.v 3` on the same 24-bit
// image in vips' own format (mapped; files in /dev/shm) with VIPS_CONCURRENCY = 1 or all
// cores: BM_Vips times the whole run, BM_VipsPipeline the time vips reports itself
// (--vips-progress "done in"), that is without the program's start-up. vips uses its
// default integer precision and cuts its kernel where it falls below 0.2 of the peak
// (--min-ampl); with "_fullkernel" it is cut at 0.0001 as ours nearly is.
//
// The blur works in place, so each iteration blurs the previous result again; the
// arithmetic does not depend on the values.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rsblur.h"
#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "scoped_env.h"
#include "tool_runner.h"

using namespace rs;

namespace {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;
constexpr double kSigma = 3.0;

// Smooth gradients with a little noise, in memory.
void MakeSource(TRSBitmap& s, TRSPixelFormat Format) {
    s.SetMinFileSize(std::numeric_limits<int64_t>::max());
    s.Allocate(kW, kH, Format);
    const int32_t C = Format == TRSPixelFormat::rs24RGB ? 3 : 1;
    std::mt19937 rng(7);
    for (int32_t y = 0; y < kH; ++y) {
        auto* row = static_cast<uint8_t*>(s.GetScanLine(y));
        for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < C; ++c)
                row[C * x + c] = static_cast<uint8_t>((x * (c + 1) + y) * 255 / (kW * C + kH) + (rng() & 15));
    }
}

TRSBitmap& Source(TRSPixelFormat Format) {
    static TRSBitmap s24, s8;
    TRSBitmap& s = Format == TRSPixelFormat::rs24RGB ? s24 : s8;
    if (s.IsEmpty())
        MakeSource(s, Format);
    return s;
}

// Band settings for one benchmark: Bands 0 means one per core.
class TBands {
public:
    explicit TBands(int64_t Bands)
        : fThreads(GetGlobalSettings()->ImageProcMaxThreads()),
          fMinSize(GetGlobalSettings()->ImageProcThreadsMinSize()) {
        GetGlobalSettings()->SetImageProcMaxThreads(Bands > 0 ? static_cast<int32_t>(Bands) : GetCoreCount());
        GetGlobalSettings()->SetImageProcThreadsMinSize(1);
    }
    ~TBands() {
        GetGlobalSettings()->SetImageProcMaxThreads(fThreads);
        GetGlobalSettings()->SetImageProcThreadsMinSize(fMinSize);
    }

private:
    int32_t fThreads;
    int64_t fMinSize;
};

void BM_BlurBitmap(benchmark::State& state, TRSPixelFormat Format) {
    TBands bands(state.range(0));
    TRSBitmap& b = Source(Format);
    for (auto _ : state) {
        BlurBitmap(b, nullptr, nullptr, kSigma);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * b.ImageSize());
    state.counters["bands"] = GetProcessingThreadCount(kW, kH);
}
BENCHMARK_CAPTURE(BM_BlurBitmap, 24RGB, TRSPixelFormat::rs24RGB)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_BlurBitmap, 8g, TRSPixelFormat::rs8g)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// libvips beside us

// The 24-bit source as a PPM and in vips' format, in a private folder removed at exit.
class TVipsFiles {
public:
    TVipsFiles() {
        fVips = test::FindTool("vips");
        if (fVips.empty())
            return;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "rs_blur_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        fDir = tmpl;
        {
            std::ofstream f(Path("src.ppm"), std::ios::binary);
            f << "P6\n" << kW << " " << kH << "\n255\n";
            std::vector<char> rgb(static_cast<size_t>(kW) * 3);
            TRSBitmap& s = Source(TRSPixelFormat::rs24RGB);
            for (int32_t y = 0; y < kH; ++y) {
                const auto* row = static_cast<const uint8_t*>(s.GetScanLine(y));
                for (int32_t x = 0; x < kW; ++x) {
                    rgb[3 * x] = static_cast<char>(row[3 * x + 2]);
                    rgb[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
                    rgb[3 * x + 2] = static_cast<char>(row[3 * x]);
                }
                f.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
            }
        }
        fOk = test::RunTool({fVips, "copy", Path("src.ppm"), Path("src.v")}) == 0;
    }
    ~TVipsFiles() {
        std::error_code ec;
        if (!fDir.empty())
            std::filesystem::remove_all(fDir, ec);
    }
    TVipsFiles(const TVipsFiles&) = delete;
    TVipsFiles& operator=(const TVipsFiles&) = delete;

    bool Ok() const { return fOk; }
    const std::string& Vips() const { return fVips; }
    std::string Path(const std::string& File) const { return fDir + "/" + File; }

private:
    std::string fVips, fDir;
    bool fOk = false;
};

TVipsFiles& VipsFiles() {
    static TVipsFiles files;
    return files;
}

void RunVips(benchmark::State& state, const std::vector<std::string>& Extra, bool Pipeline) {
    TVipsFiles& files = VipsFiles();
    if (!files.Ok()) {
        state.SkipWithError("vips not installed or failed");
        return;
    }
    const std::string threads = std::to_string(state.range(0) > 0 ? state.range(0) : GetCoreCount());
    test::ScopedEnv env("VIPS_CONCURRENCY", threads.c_str());
    std::vector<std::string> args{files.Vips(), "gaussblur", files.Path("src.v"), files.Path("out.v"), "3"};
    args.insert(args.end(), Extra.begin(), Extra.end());
    if (Pipeline)
        args.push_back("--vips-progress");
    const std::string log = files.Path("vips.log");
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (test::RunTool(args, log, log) != 0) {
            state.SkipWithError("vips failed");
            break;
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (Pipeline) {
            std::ifstream in(log);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const size_t at = text.rfind("done in ");
            if (at == std::string::npos) {
                state.SkipWithError("no vips timing");
                break;
            }
            seconds = std::strtod(text.c_str() + at + 8, nullptr);
        }
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * int64_t(kW) * kH * 3);
}
void BM_Vips(benchmark::State& state, std::vector<std::string> Extra) { RunVips(state, Extra, false); }
void BM_VipsPipeline(benchmark::State& state, std::vector<std::string> Extra) { RunVips(state, Extra, true); }
#define RS_VIPS_BENCH(Fn, Name, ...)                                                                              \
    BENCHMARK_CAPTURE(Fn, Name, std::vector<std::string>{__VA_ARGS__})                                           \
        ->Arg(1)                                                                                                 \
        ->Arg(0)                                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                                          \
        ->UseManualTime()
RS_VIPS_BENCH(BM_Vips, gaussblur);
RS_VIPS_BENCH(BM_VipsPipeline, gaussblur);
RS_VIPS_BENCH(BM_Vips, gaussblur_fullkernel, "--min-ampl", "0.0001");
RS_VIPS_BENCH(BM_VipsPipeline, gaussblur_fullkernel, "--min-ampl", "0.0001");

} // namespace
