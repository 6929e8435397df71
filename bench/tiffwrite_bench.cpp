// Uncompressed TIFF writing of the 24-megapixel rs24RGB source into memory, beside peers in
// the same process doing the same job (8-bit RGB, one sample plane, uncompressed strips):
//  - ours (WriteTIFFStream into a new TMemoryStream each call), on 1 and 8 threads;
//  - libtiff's own path (PeerLibtiff: TIFFWriteScanline of R, G, B rows into a memory file
//    of ours, 512 KiB strips, one thread): the rows as libtiff takes them, already in its
//    sample order;
//  - libvips (PeerVips, vips_tiffsave_buffer, compression none, vips_concurrency_set to the
//    row's threads), when the build found libvips;
//  - Pillow (PeerPillow, Image.save as TIFF into io.BytesIO, one thread).
// Every side makes a new output block for each call and grows it its own way. Rows state the
// thread count (threads:N and the counter "threads"). Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true and read the medians. The whole-process
// comparison (with tiffcp) is bench/peerbench.sh tiff-encode-none.
// Where our row's time goes (perf, one thread): the row making (B, G, R to R, G, B) is about
// 2 %; the copy into the new output block and the kernel's first touch of its fresh pages
// are nearly all the rest, which every side pays for its own output block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench_common.h"
#include "classes.h"
#include "rscodecs_register.h"
#include "rsioparams.h"
#include "rsstartup.h"
#include "rstiffwrite.h"
#include "rsxbitmaps.h"

// libtiff's macros (COMPRESSION_NONE ...) come after our headers.
#include <tiffio.h>

using namespace rs;
using namespace rs::bench;

namespace tiffwrite_bench {

void BM_WriteTIFFNone(benchmark::State& state) {
    StartCodecUnits();
    TRSBitmap& src = Source();
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    int64_t size = 0;
    for (auto _ : state) {
        TMemoryStream s;
        TIOParams p;
        p.SetTIFF_Compression(TIOTIFFCompression::ioTIFF_UNCOMPRESSED);
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        if (WriteTIFFStream(s, false, &src, prog, p) != 1 || aborting) {
            state.SkipWithError("write failed");
            break;
        }
        size = s.Size();
    }
    SetSourceBytes(state);
    state.counters["threads"] = threads;
    state.counters["bytes_out"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteTIFFNone)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A growing memory file for libtiff.
struct TMemFile {
    std::vector<uint8_t> Data;
    toff_t Pos = 0;
};

tmsize_t MemRead(thandle_t H, void* Buf, tmsize_t N) {
    auto* f = static_cast<TMemFile*>(H);
    const auto n = static_cast<tmsize_t>(
        std::min<toff_t>(static_cast<toff_t>(N), f->Data.size() > f->Pos ? f->Data.size() - f->Pos : 0));
    std::memcpy(Buf, f->Data.data() + f->Pos, static_cast<size_t>(n));
    f->Pos += static_cast<toff_t>(n);
    return n;
}

tmsize_t MemWrite(thandle_t H, void* Buf, tmsize_t N) {
    auto* f = static_cast<TMemFile*>(H);
    const size_t end = static_cast<size_t>(f->Pos) + static_cast<size_t>(N);
    if (f->Data.size() < end)
        f->Data.resize(end);
    std::memcpy(f->Data.data() + f->Pos, Buf, static_cast<size_t>(N));
    f->Pos = end;
    return N;
}

toff_t MemSeek(thandle_t H, toff_t Off, int Whence) {
    auto* f = static_cast<TMemFile*>(H);
    if (Whence == SEEK_CUR)
        Off += f->Pos;
    else if (Whence == SEEK_END)
        Off += f->Data.size();
    f->Pos = Off;
    return Off;
}

int MemClose(thandle_t) {
    return 0;
}

toff_t MemSize(thandle_t H) {
    return static_cast<TMemFile*>(H)->Data.size();
}

int MemMap(thandle_t, void**, toff_t*) {
    return 0;
}

void MemUnmap(thandle_t, void*, toff_t) {}

void BM_PeerLibtiff(benchmark::State& state) {
    const std::vector<uint8_t>& rgb = SourceRGB();
    size_t size = 0;
    for (auto _ : state) {
        TMemFile f;
        TIFF* t =
            TIFFClientOpen("mem", "w", &f, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap);
        bool ok = t != nullptr;
        if (ok) {
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kW));
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kH));
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(524288 / (kW * 3)));
            for (int32_t y = 0; y < kH && ok; ++y)
                ok = TIFFWriteScanline(
                         t, const_cast<uint8_t*>(rgb.data() + size_t{kW} * 3 * static_cast<size_t>(y)),
                         static_cast<uint32_t>(y), 0) == 1;
            TIFFClose(t);
        }
        if (!ok) {
            state.SkipWithError("libtiff failed");
            break;
        }
        size = f.Data.size();
    }
    SetSourceBytes(state);
    state.counters["threads"] = 1;
    state.counters["bytes_out"] = static_cast<double>(size);
}
BENCHMARK(BM_PeerLibtiff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeerPillow(benchmark::State& state) {
    RunPillow(state, Files().Ok() ? Files().Ppm() : std::string(), {"tiff-save"});
    SetSourceBytes(state);
}
BENCHMARK(BM_PeerPillow)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PeerVips(benchmark::State& state) {
#ifdef RS_BENCH_HAVE_VIPS
    RunVipsSave(state, [](VipsImage* Image, void** Buf, size_t* Size) {
        return vips_tiffsave_buffer(Image, Buf, Size, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE,
                                    nullptr);
    });
#else
    state.SkipWithError("libvips not found by the build (libvips-dev)");
#endif
}
BENCHMARK(BM_PeerVips)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace tiffwrite_bench
