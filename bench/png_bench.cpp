// The PNG codec on the 24-megapixel source, in memory streams: decoding 8-bit RGB (plain,
// interlaced and with alpha) and encoding it at several zlib levels and filter choices,
// with the size of each file as the counter "bytes_out". The whole-process comparison with
// vips, ImageMagick and Pillow is bench/peerbench.sh png-decode-only png-decode png-encode.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_common.h"
#include "classes.h"
#include "rscodecs_register.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rspng.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::bench;

namespace png_bench {

// The components run for the whole program (the writer's conversions need them).
void Start() {
    static const bool started = [] {
        RegisterCodecsUnits();
        static TRSStaticUnitsScope scope;
        return true;
    }();
    (void)started;
}

// A mask over the source: a horizontal ramp, so that every alpha value occurs.
TRSMask& RampMask() {
    static std::unique_ptr<TRSMask> mask = [] {
        auto m = std::make_unique<TRSMask>();
        TRSBitmap& src = Source();
        m->AllocateBits(src.Width(), src.Height(), 8, true);
        for (int32_t y = 0; y < src.Height(); ++y) {
            auto* row = static_cast<uint8_t*>(m->GetScanLine(y));
            for (int32_t x = 0; x < src.Width(); ++x)
                row[x] = static_cast<uint8_t>(x * 255 / (src.Width() - 1));
        }
        m->SetFull(false);
        return m;
    }();
    return *mask;
}

struct TEncode {
    int32_t Level = 6;
    TIOPNGFilter Filter = TIOPNGFilter::ioPNG_FILTER_ALL;
    bool Interlaced = false;
    bool Alpha = false;
};

bool Encode(TStream& S, const TEncode& E) {
    TIOParams p;
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(3);
    p.SetPNG_Compression(E.Level);
    p.SetPNG_Filter(E.Filter);
    p.SetPNG_Interlaced(E.Interlaced);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WritePNGStream(S, Source(), p, prog, E.Alpha ? &RampMask() : nullptr);
    return !aborting;
}

void BM_WritePNG(benchmark::State& state, TEncode E) {
    Start();
    Source();
    TMemoryStream s;
    for (auto _ : state) {
        s.SetPosition(0);
        s.SetSize(0);
        if (!Encode(s, E))
            state.SkipWithError("write failed");
    }
    SetSourceBytes(state);
    state.counters["bytes_out"] = static_cast<double>(s.Size());
}

void BM_ReadPNG(benchmark::State& state, TEncode E) {
    Start();
    TMemoryStream file;
    if (!Encode(file, E)) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        TRSBitmap b;
        KeepInMemory(b);
        TIOParams p;
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        file.SetPosition(0);
        ReadPNGStream(file, b, p, prog, false);
        if (aborting)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetSourceBytes(state);
    state.counters["bytes_in"] = static_cast<double>(file.Size());
}

using F = TIOPNGFilter;
BENCHMARK_CAPTURE(BM_ReadPNG, rgb_level6_all, TEncode{})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadPNG, rgba_level6_all, TEncode{6, F::ioPNG_FILTER_ALL, false, true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadPNG, rgb_interlaced, TEncode{6, F::ioPNG_FILTER_ALL, true, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgb_level6_all, TEncode{})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgb_level6_paeth, TEncode{6, F::ioPNG_FILTER_PAETH})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgb_level6_none, TEncode{6, F::ioPNG_FILTER_NONE})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgb_level1_all, TEncode{1, F::ioPNG_FILTER_ALL})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgba_level6_all, TEncode{6, F::ioPNG_FILTER_ALL, false, true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace png_bench
