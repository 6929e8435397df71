// Pixel-format conversion of a 24-megapixel image (6000 x 4000) between the common formats,
// beside a plain memcpy of the source bytes. Bytes processed are source bytes, so the
// MB/s figures compare directly with the copy. The conversions run in row bands on the
// thread pool; the ".../1band" variants force one band for the per-core rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

using namespace rs;

namespace {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;

void Prepare(TRSBitmap& b, TRSPixelFormat pf) {
    b.SetMinFileSize(std::numeric_limits<int64_t>::max()); // keep it in memory
    b.Allocate(kW, kH, pf);
}

// Smooth gradients with a little noise, in the source format.
TRSBitmap& Source(TRSPixelFormat pf) {
    static TRSBitmap sources[TRSPixelFormatCount];
    TRSBitmap& s24 = sources[static_cast<int>(TRSPixelFormat::rs24RGB)];
    if (s24.IsEmpty()) {
        InstallPixelFormatConversion();
        Prepare(s24, TRSPixelFormat::rs24RGB);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < kH; ++y) {
            auto* row = static_cast<uint8_t*>(s24.GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 255 / kW + (rng() & 7));
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kH + (rng() & 7));
                row[3 * x + 2] = static_cast<uint8_t>((x + y) * 127 / (kW + kH) + (rng() & 7));
            }
        }
    }
    TRSBitmap& s = sources[static_cast<int>(pf)];
    if (s.IsEmpty()) {
        // Other sources are made from the 24-bit image by the conversion itself.
        Prepare(s, pf);
        CopyAndConvertFormat(s, s24);
    }
    return s;
}

class Bands {
  public:
    explicit Bands(bool one) : saved_(GetGlobalSettings()->ImageProcMaxThreads()) {
        if (one)
            GetGlobalSettings()->SetImageProcMaxThreads(1);
    }
    ~Bands() { GetGlobalSettings()->SetImageProcMaxThreads(saved_); }

  private:
    int32_t saved_;
};

void Convert(benchmark::State& state, TRSPixelFormat from, TRSPixelFormat to) {
    Bands bands(state.range(0) == 1);
    TRSBitmap& s = Source(from);
    TRSBitmap d;
    Prepare(d, to);
    for (auto _ : state) {
        CopyAndConvertFormat(d, s);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.ImageSize());
}

void BM_Memcpy24(benchmark::State& state) {
    TRSBitmap& s = Source(TRSPixelFormat::rs24RGB);
    std::vector<uint8_t> dst(static_cast<size_t>(s.ImageSize()));
    for (auto _ : state) {
        std::memcpy(dst.data(), s.Memory(), dst.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * s.ImageSize());
}

void BM_24To32(benchmark::State& s) {
    Convert(s, TRSPixelFormat::rs24RGB, TRSPixelFormat::rs32RGB);
}
void BM_32To24(benchmark::State& s) {
    Convert(s, TRSPixelFormat::rs32RGB, TRSPixelFormat::rs24RGB);
}
void BM_24To8g(benchmark::State& s) {
    Convert(s, TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8g);
}
void BM_8gTo24(benchmark::State& s) {
    Convert(s, TRSPixelFormat::rs8g, TRSPixelFormat::rs24RGB);
}
void BM_24To8p(benchmark::State& s) {
    Convert(s, TRSPixelFormat::rs24RGB, TRSPixelFormat::rs8p);
}

// rs24RGB to rs8g with the thread count stated (1, or 0 for all cores); the target is
// allocated on every iteration.
void BM_24To8gThreads(benchmark::State& state) {
    const int32_t saved = GetGlobalSettings()->ImageProcMaxThreads();
    GetGlobalSettings()->SetImageProcMaxThreads(state.range(0) > 0
                                                    ? static_cast<int32_t>(state.range(0))
                                                    : std::max(1u, std::thread::hardware_concurrency()));
    TRSBitmap& s = Source(TRSPixelFormat::rs24RGB);
    for (auto _ : state) {
        TRSBitmap d;
        Prepare(d, TRSPixelFormat::rs8g);
        CopyAndConvertFormat(d, s);
        benchmark::DoNotOptimize(d.GetScanLine(0));
    }
    GetGlobalSettings()->SetImageProcMaxThreads(saved);
    state.SetBytesProcessed(state.iterations() * s.ImageSize());
}

} // namespace

BENCHMARK(BM_24To8gThreads)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24To32)->ArgName("1band")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_32To24)->ArgName("1band")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24To8g)->ArgName("1band")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_8gTo24)->ArgName("1band")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_24To8p)->ArgName("1band")->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
