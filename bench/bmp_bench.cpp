// The BMP codec on the 24-megapixel source, in memory streams: reading and writing 24-bit
// files (copies of the rows, which should run near memory bandwidth), beside a plain copy
// of the same bytes; reading and writing 8-bit files with and without RLE (the quantiser
// and the run coder). The whole-process comparison with vips, ImageMagick and Pillow is
// bench/peerbench.sh bmp-read bmp-copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench_common.h"
#include "classes.h"
#include "rsbmp.h"
#include "rscodecs_register.h"
#include "rsioparams.h"
#include "rsmask.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::bench;

namespace bmp_bench {

// The components run for the whole program (the writer's conversions need them).
void Start() {
    static const bool started = [] {
        RegisterCodecsUnits();
        static TRSStaticUnitsScope scope;
        return true;
    }();
    (void)started;
}

std::unique_ptr<TMemoryStream> Encode(int Bits, bool RLE) {
    Start();
    auto s = std::make_unique<TMemoryStream>();
    TIOParams p;
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(Bits == 8 ? 1 : 3);
    p.SetBMP_Compression(RLE ? TIOBMPCompression::ioBMP_RLE : TIOBMPCompression::ioBMP_UNCOMPRESSED);
    bool aborting = false;
    TProgressRec prog;
    prog.Aborting = &aborting;
    WriteBMPStream(*s, Source(), p, false, prog);
    return s;
}

void BM_ReadBMP(benchmark::State& state, int Bits, bool RLE) {
    const std::unique_ptr<TMemoryStream> file = Encode(Bits, RLE);
    for (auto _ : state) {
        TRSBitmap b;
        KeepInMemory(b);
        TIOParams p;
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        std::unique_ptr<TRSMask> mask;
        file->SetPosition(0);
        ReadBMPStream(*file, b, 0, p, prog, false, false, mask, true);
        if (aborting)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetSourceBytes(state);
}

void BM_WriteBMP(benchmark::State& state, int Bits, bool RLE) {
    Start();
    Source();
    TIOParams p;
    p.SetBitsPerSample(8);
    p.SetSamplesPerPixel(Bits == 8 ? 1 : 3);
    p.SetBMP_Compression(RLE ? TIOBMPCompression::ioBMP_RLE : TIOBMPCompression::ioBMP_UNCOMPRESSED);
    TMemoryStream s;
    for (auto _ : state) {
        s.SetPosition(0);
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        WriteBMPStream(s, Source(), p, false, prog);
        if (aborting)
            state.SkipWithError("write failed");
    }
    SetSourceBytes(state);
}

// The floor: a new image of the same size filled by one copy of the source's bytes.
void BM_CopyIntoNewImage(benchmark::State& state) {
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TRSBitmap b;
        KeepInMemory(b);
        b.Allocate(src.Width(), src.Height(), src.PixelFormat());
        std::memcpy(b.Memory(), src.Memory(), static_cast<size_t>(src.ImageSize()));
        benchmark::DoNotOptimize(b.Memory());
    }
    SetSourceBytes(state);
}

BENCHMARK_CAPTURE(BM_ReadBMP, bits24, 24, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteBMP, bits24, 24, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyIntoNewImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadBMP, bits8, 8, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadBMP, bits8_rle, 8, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteBMP, bits8, 8, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_WriteBMP, bits8_rle, 8, true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace bmp_bench
