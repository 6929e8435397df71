// The PNG codec on the 24-megapixel source, in memory streams: decoding 8-bit RGB (plain,
// interlaced and with alpha) and encoding it at several zlib levels and filter choices,
// with the size of each file as the counter "bytes_out". The encoding rows run on 1 and 8
// threads (threads:N; the counter "threads" says how many ran), beside peers in the same
// process writing the same pixels into memory, at level 6 with every filter:
//  - libpng's own path (PeerLibpng): one zlib stream over the rows libpng filters, as our
//    writer did before its blocks; its size is the one-stream size our files are held to;
//  - libvips (PeerVips, vips_pngsave_buffer, filter all, vips_concurrency_set to the row's
//    threads), when the build found libvips;
//  - Pillow (PeerPillow, Image.save compress_level 6 with its own filter choice, one thread).
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and read
// the medians. The whole-process comparison with vips, ImageMagick and Pillow is
// bench/peerbench.sh png-decode-only png-decode png-encode.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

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
    StartCodecUnits();
    Source();
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    state.counters["threads"] = threads;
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
    StartCodecUnits();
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
BENCHMARK_CAPTURE(BM_WritePNG, rgb_level6_all, TEncode{})
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgb_level6_paeth, TEncode{6, F::ioPNG_FILTER_PAETH})
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgb_level6_none, TEncode{6, F::ioPNG_FILTER_NONE})
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgb_level1_all, TEncode{1, F::ioPNG_FILTER_ALL})
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_WritePNG, rgba_level6_all, TEncode{6, F::ioPNG_FILTER_ALL, false, true})
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// Peers in the same process, level 6, every filter, into memory.

void LibpngAppend(png_structp Png, png_bytep Data, size_t Length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(Png));
    out->insert(out->end(), Data, Data + Length);
}

void LibpngFlush(png_structp) {}

// libpng writing the rows into Out: the library's filter choice among all five, level 6, its
// own strategy and 128 KiB IDAT chunks. False after an error of the library.
bool LibpngEncode(png_structp Png, png_infop Info, std::vector<uint8_t>* Out) {
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_set_write_fn(Png, Out, LibpngAppend, LibpngFlush);
    png_set_IHDR(Png, Info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    png_set_compression_level(Png, 6);
    png_set_compression_buffer_size(Png, 1 << 17);
    png_write_info(Png, Info);
    const uint8_t* rgb = SourceRGB().data();
    for (int32_t y = 0; y < kH; ++y)
        png_write_row(Png, rgb + size_t{kW} * 3 * static_cast<size_t>(y));
    png_write_end(Png, Info);
    return true;
}

void BM_PeerLibpng(benchmark::State& state) {
    SourceRGB();
    std::vector<uint8_t> out;
    out.reserve(size_t{kW} * kH * 3);
    for (auto _ : state) {
        out.clear();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        const bool ok = info && LibpngEncode(png, info, &out);
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (!ok) {
            state.SkipWithError("libpng failed");
            break;
        }
    }
    SetSourceBytes(state);
    state.counters["threads"] = 1;
    state.counters["bytes_out"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PeerLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerPillow(benchmark::State& state) {
    RunPillow(state, Files().Ok() ? Files().Ppm() : std::string(), {"png-save", "6"});
    SetSourceBytes(state);
}
BENCHMARK(BM_PeerPillow)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PeerVips(benchmark::State& state) {
#ifdef RS_BENCH_HAVE_VIPS
    RunVipsSave(state, [](VipsImage* Image, void** Buf, size_t* Size) {
        return vips_pngsave_buffer(Image, Buf, Size, "compression", 6, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                                   nullptr);
    });
#else
    state.SkipWithError("libvips not found by the build (libvips-dev)");
#endif
}
BENCHMARK(BM_PeerVips)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace png_bench
