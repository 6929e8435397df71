// The JPEG codec on the 24-megapixel source (quality 90, 4:2:0, baseline), in memory
// streams: decoding into a bitmap, full size and scaled by 1/2, 1/4 and 1/8, and encoding
// beside the same library driven directly the way cjpeg drives it (rows in R, G, B order
// from one buffer). The library decodes and encodes on one thread, so these rows run on
// one thread. RS_JPEG_BENCH_FILE names a JPEG file to decode instead of the source, so
// `djpeg -outfile /dev/null FILE` can be timed on the very same bytes. The whole-process
// comparison with djpeg, cjpeg, vips and ImageMagick is bench/peerbench.sh jpeg-decode-only
// jpeg-decode jpeg-encode.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "bench_common.h"
#include "classes.h"
#include "rscodecs_register.h"
#include "rsioparams.h"
#include "rsjpeg.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::bench;

namespace jpeg_bench {

void Start() {
    static const bool started = [] {
        RegisterCodecsUnits();
        static TRSStaticUnitsScope scope;
        return true;
    }();
    (void)started;
}

void SetParams(TIOParams& P) {
    P.SetJPEG_Quality(90);
    P.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_YCbCr);
    P.SetJPEG_CromaSubsampling(TIOJPEGCromaSubsampling::ioJPEG_HIGH);
    P.SetJPEG_OptimalHuffman(false);
    P.SetJPEG_Progressive(false);
}

// The source as a JPEG file in memory, made once; RS_JPEG_BENCH_FILE names a JPEG file to
// decode instead (to time djpeg on the very same bytes).
const std::vector<uint8_t>& Encoded() {
    static const std::vector<uint8_t> bytes = [] {
        Start();
        if (const char* name = std::getenv("RS_JPEG_BENCH_FILE")) {
            std::ifstream f(name, std::ios::binary);
            return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
        }
        TMemoryStream s;
        TIOParams p;
        SetParams(p);
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        WriteJPEGStream(s, Source(), p, prog);
        const auto* m = static_cast<const uint8_t*>(s.Memory());
        return std::vector<uint8_t>(m, m + s.Size());
    }();
    return bytes;
}

void BM_DecodeToBitmap(benchmark::State& state) {
    const std::vector<uint8_t>& file = Encoded();
    const int64_t scale = state.range(0);
    for (auto _ : state) {
        TMemoryStream s;
        s.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
        s.SetPosition(0);
        TRSBitmap b;
        KeepInMemory(b);
        TIOParams p;
        p.SetJPEG_Scale(scale == 1   ? TIOJPEGScale::ioJPEG_FULLSIZE
                        : scale == 2 ? TIOJPEGScale::ioJPEG_HALF
                        : scale == 4 ? TIOJPEGScale::ioJPEG_QUARTER
                                     : TIOJPEGScale::ioJPEG_EIGHTH);
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        ReadJPEGStream(s, nullptr, b, p, prog, false, false, true, false, true, true, -1, false);
        if (aborting)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    state.counters["threads"] = 1;
}

void BM_EncodeFromBitmap(benchmark::State& state) {
    Start();
    TRSBitmap& src = Source();
    for (auto _ : state) {
        TMemoryStream s;
        TIOParams p;
        SetParams(p);
        bool aborting = false;
        TProgressRec prog;
        prog.Aborting = &aborting;
        WriteJPEGStream(s, src, p, prog);
        if (aborting)
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(s.Memory());
    }
    SetSourceBytes(state);
    state.counters["threads"] = 1;
}

// The library alone, as cjpeg drives it: R, G, B rows from one buffer.
void BM_EncodeLibraryAlone(benchmark::State& state) {
    Start();
    TRSBitmap& src = Source();
    const int32_t w = src.Width(), h = src.Height();
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (int32_t y = 0; y < h; ++y) {
        const auto* r = static_cast<const uint8_t*>(src.GetScanLine(y));
        uint8_t* o = rgb.data() + static_cast<size_t>(y) * w * 3;
        for (int32_t x = 0; x < w; ++x) {
            o[3 * x] = r[3 * x + 2];
            o[3 * x + 1] = r[3 * x + 1];
            o[3 * x + 2] = r[3 * x];
        }
    }
    for (auto _ : state) {
        jpeg_compress_struct c{};
        jpeg_error_mgr err{};
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* mem = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &mem, &size);
        c.image_width = static_cast<JDIMENSION>(w);
        c.image_height = static_cast<JDIMENSION>(h);
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = rgb.data() + static_cast<size_t>(c.next_scanline) * w * 3;
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        benchmark::DoNotOptimize(mem);
        std::free(mem);
    }
    SetSourceBytes(state);
    state.counters["threads"] = 1;
}

BENCHMARK(BM_DecodeToBitmap)->ArgName("scale")->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeFromBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibraryAlone)->Unit(benchmark::kMillisecond);

} // namespace jpeg_bench
