// Turning and mirroring a 24-megapixel rs24RGB image (6000 x 4000): rotation by 30 degrees
// (bilinear, bicubic, nearest neighbour, three-shear with blending), the exact quarter
// turn of the colour image and of a 1-bit image of the same size, and the two flips.
// Bytes processed are source bytes; every row makes a new output image per iteration.
//
// Beside them (bench_common.h): Pillow in the same process (rotate30: bilinear, the canvas
// grown, black outside; rotate90: a quarter turn clockwise), and whole processes of
// rastrum_peerbench, vips, ImageMagick and netpbm on the same PPM or PBM file.
//
// InProcess rows (peer_ratios.h): the bilinear 30-degree turn, ours and libvips'
// (vips_rotate with the bilinear interpolator, black outside, written into a memory image;
// only when the build found libvips), each call making a new image, at one thread and at
// every core (vips_concurrency_set), timed call by call; run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true so the rows
// alternate, and read the ratios printed at exit. Our row prints the FNV-1a hash of its
// output once: the same hash before and after a change of the kernel shows the same pixels.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.h"
#include "peer_ratios.h"
#include "rsbitmapflip.h"
#include "rsrotate.h"

using namespace rs;
using namespace rs::bench;

namespace rotate_bench {

// Times Op(source, destination) into a new kept-in-memory image per iteration, with the
// thread count of the first argument; bytes processed are the source's.
template <typename F> void RunToNewImage(benchmark::State& state, TRSBitmap& (*Src)(), F Op) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap& src = Src();
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        Op(src, dst);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * src.ImageSize());
    state.counters["threads"] = Threads(state.range(0));
}

// Rows at one thread and at all threads (0), in milliseconds of real time.
void OneAndAllThreads(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Rows at one, two, four and all threads, in milliseconds of real time.
void ThreadCounts(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// One run that times itself (the other programs), in milliseconds.
void TimedOnce(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
}

// Rotation by 30 degrees (anticlockwise, the canvas grown to the bounding box) with the
// thread count stated: the background is black, as Pillow's.
void BM_Rotate30(benchmark::State& state, TRSAntialiasMode Mode) {
    RunToNewImage(state, Source, [Mode](TRSBitmap& src, TRSBitmap& dst) {
        RotateAntialiased24To(src, dst, clBlack, nullptr, nullptr, Mode, 30);
    });
}
BENCHMARK_CAPTURE(BM_Rotate30, bilinear, TRSAntialiasMode::rsrBilinear)->Apply(OneAndAllThreads);
BENCHMARK_CAPTURE(BM_Rotate30, bicubic, TRSAntialiasMode::rsrBicubic)->Apply(OneAndAllThreads);

void BM_Rotate30Nearest(benchmark::State& state) {
    RunToNewImage(state, Source, [](TRSBitmap& src, TRSBitmap& dst) {
        RotateNearestTo(src, dst, clBlack, nullptr, nullptr, 30);
    });
}
BENCHMARK(BM_Rotate30Nearest)->Apply(OneAndAllThreads);

// The three-shear rotation works in place on one thread: each iteration copies the source
// into a new image first (the copy not timed).
void BM_Rotate30Shear(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TRSBitmap b;
        KeepInMemory(b);
        b.AssignImage(&Source());
        state.ResumeTiming();
        RotateBitmap24(b, true, nullptr, nullptr, TRGB{0, 0, 0}, 30);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetSourceBytes(state);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_Rotate30Shear)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new kept-in-memory image of the source's size alone: part of every row above and below
// (the pages are committed on the calling thread when the image is made).
void BM_NewImage(benchmark::State& state) {
    for (auto _ : state) {
        TRSBitmap dst;
        KeepInMemory(dst);
        dst.Allocate(kH, kW, TRSPixelFormat::rs24RGB);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    }
    SetSourceBytes(state);
    state.counters["threads"] = 1;
}
BENCHMARK(BM_NewImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The clockwise quarter turn with the thread count stated.
void BM_Rotate90(benchmark::State& state) {
    RunToNewImage(state, Source, [](TRSBitmap& src, TRSBitmap& dst) { RotateQuarter(src, dst, true); });
}
BENCHMARK(BM_Rotate90)->Apply(ThreadCounts);

// The same for the 1-bit image (bytes processed: the 1-bit image's).
void BM_Rotate90Bits(benchmark::State& state) {
    RunToNewImage(state, BitsSource, [](TRSBitmap& src, TRSBitmap& dst) { RotateQuarter(src, dst, true); });
}
BENCHMARK(BM_Rotate90Bits)->Apply(ThreadCounts);

// The flips work in place: each iteration mirrors the previous result.
void BM_Flip(benchmark::State& state, TFlipDir Dir) {
    TThreadLimit limit(Threads(state.range(0)));
    TRSBitmap b;
    KeepInMemory(b);
    b.AssignImage(&Source());
    for (auto _ : state) {
        FlipBitmap(b, Dir);
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    SetSourceBytes(state);
    state.counters["threads"] = Threads(state.range(0));
}
BENCHMARK_CAPTURE(BM_Flip, horizontal, TFlipDir::fdHorizontal)->Apply(OneAndAllThreads);
BENCHMARK_CAPTURE(BM_Flip, vertical, TFlipDir::fdVertical)->Apply(OneAndAllThreads);

// ---------------------------------------------------------------------------
// Pillow in the same process (one thread; a new image per call)

void BM_Pillow(benchmark::State& state, std::string Op, bool Bits) {
    RunPillow(state, Bits ? Files().Pbm() : (Files().Ok() ? Files().Ppm() : std::string()), {Op});
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            (Bits ? BitsSource().ImageSize() : Source().ImageSize()));
}
BENCHMARK_CAPTURE(BM_Pillow, rotate30_bilinear, std::string("rotate30"), false)->Apply(TimedOnce);
BENCHMARK_CAPTURE(BM_Pillow, rotate90, std::string("rotate90"), false)->Apply(TimedOnce);
BENCHMARK_CAPTURE(BM_Pillow, rotate90_bits, std::string("rotate90"), true)->Apply(TimedOnce);
BENCHMARK_CAPTURE(BM_Pillow, flip_horizontal, std::string("flip-h"), false)->Apply(TimedOnce);

// ---------------------------------------------------------------------------
// In process beside libvips

TPeerRatios gInProcess("rotate30 bilinear in process", "rastrum");

void OursRotate30(TRSBitmap& Dst) {
    KeepInMemory(Dst);
    RotateAntialiased24To(Source(), Dst, clBlack, nullptr, nullptr, TRSAntialiasMode::rsrBilinear, 30);
}

void BM_InProcessRotate30(benchmark::State& state) {
    const int32_t threads = Threads(state.range(0));
    TThreadLimit limit(threads);
    static const bool printed = [] {
        TRSBitmap out;
        OursRotate30(out);
        std::printf("rotate30 bilinear: %d x %d, output FNV-1a 0x%016" PRIx64 "\n", out.Width(), out.Height(),
                    RowsHash(out));
        return true;
    }();
    (void)printed;
    gInProcess.TimeCalls(state, "rastrum", threads, [] {
        TRSBitmap dst;
        OursRotate30(dst);
        benchmark::DoNotOptimize(dst.GetScanLine(0));
    });
}

#ifdef RS_BENCH_HAVE_VIPS
// The turned photo in a memory image, or nullptr.
TVipsImage VipsRotate30(VipsImage* Photo) {
    VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
    VipsImage* out = nullptr;
    const int rc = vips_rotate(Photo, &out, 30.0, "interpolate", bilinear, nullptr);
    g_object_unref(bilinear);
    if (rc != 0)
        return nullptr;
    TVipsImage turned(out);
    return VipsToMemory(turned.get());
}

void BM_InProcessRotate30Vips(benchmark::State& state) {
    const int32_t threads = Threads(state.range(0));
    Source();
    if (!StartVips(threads)) {
        state.SkipWithError("libvips did not start");
        return;
    }
    static const TVipsImage photo = VipsLoadToMemory(Files().Ppm());
    if (!photo) {
        state.SkipWithError("libvips could not read the photo");
        return;
    }
    {
        const TVipsImage out = VipsRotate30(photo.get());
        if (!out) {
            state.SkipWithError("vips_rotate failed");
            return;
        }
        state.counters["width"] = out->Xsize;
        state.counters["height"] = out->Ysize;
    }
    gInProcess.TimeCalls(state, "vips", threads, [&] {
        TVipsImage out = VipsRotate30(photo.get());
        benchmark::DoNotOptimize(out.get());
    });
}
#else
void BM_InProcessRotate30Vips(benchmark::State& state) {
    state.SkipWithError("libvips is missing: this program was built without it (libvips-dev)");
}
#endif

void InProcessThreads(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime();
}
BENCHMARK(BM_InProcessRotate30)->Apply(InProcessThreads);
BENCHMARK(BM_InProcessRotate30Vips)->Apply(InProcessThreads);

// ---------------------------------------------------------------------------
// Whole processes on the same files

const int kProcessRows = RegisterProcessRows({
    TProcessOp("rotate30_bilinear", "rotate30-bilinear")
        .WithVips({"rotate", "30", "--interpolate", "bilinear"})
        .WithMagick({"-background", "black", "-virtual-pixel", "background", "-filter", "point",
                     "-interpolate", "bilinear", "+distort", "SRT", "-30", "+repage"}),
    TProcessOp("rotate90", "rotate90")
        .WithVips({"rot", "d90"})
        .WithMagick({"-rotate", "90"})
        .WithNetpbm({"pamflip", "-cw"}),
    TProcessOp("rotate90_bits", "pbm-rotate90")
        .FromBits()
        .WithVips({"rot", "d90"})
        .WithMagick({"-rotate", "90"})
        .WithNetpbm({"pamflip", "-cw"}),
    TProcessOp("flip_horizontal", "flip-h")
        .WithVips({"flip", "horizontal"})
        .WithMagick({"-flop"})
        .WithNetpbm({"pamflip", "-lr"}),
});

} // namespace rotate_bench
