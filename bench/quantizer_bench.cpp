// Colour quantiser: building a palette (neural network, box split, exact colours) and
// mapping every pixel of an image to its index, beside a plain copy of the same bytes.
//
// Beside the peers, on the 24-megapixel source of bench_common.h (no dithering anywhere):
//  BM_Reduce/<n>/threads:1          our whole reduction to n colours with the default
//                                   settings: the palette (box split or network, refined)
//                                   and every pixel's index; the quantiser runs on the
//                                   calling thread
//  BM_PillowQuantize/<n>            Pillow's Image.quantize(colors=n) (median cut and every
//                                   pixel's index), one thread, the load not counted
//  Process/reduce<n>/magick         ImageMagick +dither -colors n as a whole process, 1 thread
//                                   and every core
//  Process/copy/magick              ImageMagick's read and write alone, to subtract
//  BM_ReduceSmall/side:<s>          our reduction of an s x s picture to 16 colours, one thread
//  BM_PillowQuantizeSmall/side:<s>  Pillow's quantize(colors=16) of the same pixels, one thread
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

#include "bench_common.h"
#include "rsquantizer.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"

using namespace rs;

namespace quantizer_bench {

constexpr int32_t kW = 2000;
constexpr int32_t kH = 1500;

// A photograph-like test image: smooth colour gradients with noise of +-amplitude (6 gives
// about 1.6 million distinct colours in 3 megapixels, 1 far fewer).
void MakePhoto(TRSBitmap& b, int32_t w, int32_t h, int amplitude = 6) {
    b.Allocate(w, h, TRSPixelFormat::rs24RGB);
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> noise(-amplitude, amplitude);
    for (int32_t y = 0; y < h; ++y) {
        auto* row = static_cast<TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const double fx = double(x) / w, fy = double(y) / h;
            const auto ch = [&](double v) {
                const int i = int(v * 255.0) + noise(rng);
                return uint8_t(i < 0 ? 0 : (i > 255 ? 255 : i));
            };
            row[x].r = ch(0.5 + 0.5 * std::sin(6.0 * fx + 2.0 * fy));
            row[x].g = ch(fy * (1.0 - 0.5 * fx));
            row[x].b = ch(0.5 + 0.4 * std::cos(9.0 * fx * fy));
        }
    }
}

TRSBitmap& Photo(int amplitude = 6) {
    static TRSBitmap noisy, clean;
    TRSBitmap& b = amplitude == 6 ? noisy : clean;
    if (b.IsEmpty())
        MakePhoto(b, kW, kH, amplitude);
    return b;
}

struct Algorithm {
    explicit Algorithm(int32_t a) { GetGlobalSettings()->SetColorReductionAlgorithm(a); }
    ~Algorithm() { GetGlobalSettings()->SetColorReductionAlgorithm(-1); }
};

void BM_Build(benchmark::State& st, int32_t algorithm) {
    TRSBitmap& b = Photo();
    Algorithm a(algorithm);
    std::vector<TRGB> map(256);
    for (auto _ : st) {
        TRSQuantizer q(&b, map, static_cast<int32_t>(st.range(0)));
        benchmark::DoNotOptimize(q.FoundColors());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * b.ImageSize());
}
BENCHMARK_CAPTURE(BM_Build, Network, 0)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Build, BoxSplit, 1)->Arg(256)->Arg(64)->Unit(benchmark::kMillisecond);

// Mapping every pixel through GetRGBIndexes, row by row.
void BM_Map(benchmark::State& st, int32_t algorithm, int amplitude) {
    TRSBitmap& b = Photo(amplitude);
    Algorithm a(algorithm);
    std::vector<TRGB> map(256);
    TRSQuantizer q(&b, map, 256);
    std::vector<uint8_t> out(size_t(kW) * kH);
    for (auto _ : st) {
        for (int32_t y = 0; y < kH; ++y)
            q.GetRGBIndexes(static_cast<const TRGB*>(b.GetScanLine(y)), out.data() + size_t(y) * kW, kW);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * b.ImageSize());
}
BENCHMARK_CAPTURE(BM_Map, Network, 0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Map, NetworkLowNoise, 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Map, BoxSplit, 1, 6)->Unit(benchmark::kMillisecond);

// An image of 200 distinct colours: the exact path, scan and lookups.
void BM_ExactBuildAndMap(benchmark::State& st) {
    TRSBitmap b(kW, kH, TRSPixelFormat::rs24RGB);
    std::mt19937 rng(1);
    std::vector<TRGB> colours(200);
    for (auto& c : colours) {
        const uint32_t v = rng();
        c.r = uint8_t(v);
        c.g = uint8_t(v >> 8);
        c.b = uint8_t(v >> 16);
    }
    for (int32_t y = 0; y < kH; ++y) {
        auto* row = static_cast<TRGB*>(b.GetScanLine(y));
        for (int32_t x = 0; x < kW; ++x)
            row[x] = colours[(x / 7 + y) % colours.size()];
    }
    std::vector<TRGB> map(256);
    std::vector<uint8_t> out(size_t(kW) * kH);
    for (auto _ : st) {
        TRSQuantizer q(&b, map, 256);
        for (int32_t y = 0; y < kH; ++y)
            q.GetRGBIndexes(static_cast<const TRGB*>(b.GetScanLine(y)), out.data() + size_t(y) * kW, kW);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * b.ImageSize());
}
BENCHMARK(BM_ExactBuildAndMap)->Unit(benchmark::kMillisecond);

// The floor: copying the same bytes.
void BM_Memcpy(benchmark::State& st) {
    TRSBitmap& b = Photo();
    std::vector<uint8_t> out(size_t(b.ImageSize()));
    for (auto _ : st) {
        for (int32_t y = 0; y < kH; ++y)
            std::memcpy(out.data() + size_t(y) * b.RowLen(), b.GetScanLine(y), size_t(kW) * 3);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * b.ImageSize());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Beside Pillow and ImageMagick

void BM_Reduce(benchmark::State& st) {
    TRSBitmap& b = bench::Source();
    const auto ncol = static_cast<int32_t>(st.range(0));
    std::vector<TRGB> map(256);
    std::vector<uint8_t> out(static_cast<size_t>(b.Width()) * b.Height());
    for (auto _ : st) {
        TRSQuantizer q(&b, map, ncol);
        for (int32_t y = 0; y < b.Height(); ++y)
            q.GetRGBIndexes(static_cast<const TRGB*>(b.GetScanLine(y)), out.data() + size_t(y) * b.Width(),
                            b.Width());
        benchmark::ClobberMemory();
    }
    bench::SetSourceBytes(st);
    st.counters["threads"] = 1;
}
BENCHMARK(BM_Reduce)->ArgNames({"colours"})->Arg(256)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PillowQuantize(benchmark::State& st) {
    bench::RunPillow(st, bench::Files().Ok() ? bench::Files().Ppm() : std::string(),
                     {"quantize", std::to_string(st.range(0))});
    bench::SetSourceBytes(st);
}
BENCHMARK(BM_PillowQuantize)
    ->ArgNames({"colours"})
    ->Arg(256)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Small pictures (icons, thumbnails), where setting up costs more than the pixels: the
// photograph-like picture at side x side, reduced to 16 colours with the default settings and
// every pixel mapped, ours and Pillow's quantize on the same pixels (read from a PPM outside
// the timing), one thread each.
TRSBitmap& SmallPhoto(int32_t side) {
    static std::map<int32_t, TRSBitmap> pictures;
    TRSBitmap& b = pictures[side];
    if (b.IsEmpty())
        MakePhoto(b, side, side);
    return b;
}

void BM_ReduceSmall(benchmark::State& st) {
    TRSBitmap& b = SmallPhoto(static_cast<int32_t>(st.range(0)));
    std::vector<TRGB> map(256);
    std::vector<uint8_t> out(static_cast<size_t>(b.Width()) * b.Height());
    for (auto _ : st) {
        TRSQuantizer q(&b, map, 16);
        for (int32_t y = 0; y < b.Height(); ++y)
            q.GetRGBIndexes(static_cast<const TRGB*>(b.GetScanLine(y)), out.data() + size_t(y) * b.Width(),
                            b.Width());
        benchmark::ClobberMemory();
    }
    st.counters["threads"] = 1;
}
BENCHMARK(BM_ReduceSmall)->ArgNames({"side"})->Arg(32)->Arg(128)->Unit(benchmark::kMicrosecond);

void BM_PillowQuantizeSmall(benchmark::State& st) {
    static rs::test::TempDir dir;
    const auto side = static_cast<int32_t>(st.range(0));
    TRSBitmap& b = SmallPhoto(side);
    const std::string file = dir.File("small" + std::to_string(side) + ".ppm");
    if (!std::filesystem::exists(file)) {
        std::ofstream f(file, std::ios::binary);
        f << "P6\n" << side << " " << side << "\n255\n";
        for (int32_t y = 0; y < side; ++y)
            f.write(static_cast<const char*>(b.GetScanLine(y)), std::streamsize(side) * 3);
    }
    bench::RunPillow(st, file, {"quantize", "16"});
}
BENCHMARK(BM_PillowQuantizeSmall)
    ->ArgNames({"side"})
    ->Arg(32)
    ->Arg(128)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5) // each a process start of its own, timing the call alone
    ->UseManualTime();

const int kProcessRows = bench::RegisterProcessRows({
    bench::TProcessOp("reduce256", "").WithMagick({"+dither", "-colors", "256"}),
    bench::TProcessOp("reduce16", "").WithMagick({"+dither", "-colors", "16"}),
    bench::TProcessOp("copy", "").WithMagick({"-strip"}),
});

} // namespace quantizer_bench
