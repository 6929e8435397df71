// Many-frame files through the multi-image container: a 300-frame 640 x 480 animated GIF and a
// 100-page 640 x 480 RGB TIFF (LZW) read whole into a TRSMultiBitmap and written back as the
// same kind of file, beside other libraries doing the same round trip in the same run:
//
//  - ImageMagick (Magick++ in this process, Q16 as Debian builds it): readImages into a list,
//    writeImages of the list into one file. Threads: its ThreadResource limit.
//  - Pillow (pillow_time.py "frames", python's own timing inside /usr/bin/python3): every
//    frame decoded and copied (ImageSequence), then saved with save_all (the GIF keeps each
//    frame's duration; the TIFF is LZW). One thread.
//
// Ours: TRSMultiBitmap::Read of the whole file (every frame decoded into the container's
// image list, ImageCacheSize images mapped at once, the rest in its private file) and Write of
// every entry (each frame written back with the parameters read with it: the GIF frames with
// their palettes and delays, the TIFF pages LZW). Every side reads from and writes to files of
// the same folder (in /dev/shm where there is one).
//
// The inputs are made once, untimed, by Pillow: the GIF's frames are a gradient with a moving
// box, 256 colours each; the TIFF's pages the same frames in full RGB. Rows name their thread
// count ("threads:0" = every core; the counter "threads" is the number that ran) and report
// the process's peak resident size so far (counter peak_mb; run one row alone with
// --benchmark_filter to read a row's own); our rows also the reading part (read_ms). Run with
// --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true; at exit the program prints each peer's median
// over ours per thread count (above 1: we are faster).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_common.h"
#include "peer_ratios.h"
#include "rsmultibitmap.h"
#include "tool_runner.h"

// ImageMagick's headers come after ours (their macros).
#include "magick_peer.h"

using namespace rs;
using namespace rs::bench;

namespace multibitmap_bench {

constexpr int32_t kGifFrames = 300, kTiffPages = 100;

TPeerRatios& Ratios(bool Gif) {
    static TPeerRatios gif("300-frame GIF round trip (read every frame, write the file)", "ours");
    static TPeerRatios tiff("100-page TIFF round trip (read every page, write the file)", "ours");
    return Gif ? gif : tiff;
}

// The two inputs, made by Pillow on first use; empty when they could not be made.
const std::string& Input(bool Gif) {
    static std::string gif, tiff;
    static const bool made = [] {
        const std::string py = test::FindPython("PIL.Image");
        if (py.empty() || !Files().Ok())
            return false;
        const std::string script =
            "import sys\nfrom PIL import Image, ImageDraw\n"
            "gif, tif, n, pages = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])\n"
            "base = Image.new('RGB', (640, 480))\n"
            "px = base.load()\n"
            "for y in range(480):\n"
            "    for x in range(640):\n"
            "        px[x, y] = (x * 255 // 639, y * 255 // 479, (x + y) * 255 // 1118)\n"
            "frames = []\n"
            "for i in range(n):\n"
            "    f = base.copy()\n"
            "    d = ImageDraw.Draw(f)\n"
            "    d.rectangle([i * 2 % 560, i % 400, i * 2 % 560 + 80, i % 400 + 80], fill=(255, 255 - i % "
            "256, 0))\n"
            "    frames.append(f)\n"
            "p = [f.quantize(256) for f in frames]\n"
            "p[0].save(gif, save_all=True, append_images=p[1:], duration=40, loop=0)\n"
            "frames[0].save(tif, save_all=True, append_images=frames[1:pages], compression='tiff_lzw')\n";
        gif = Files().Path("frames.gif");
        tiff = Files().Path("pages.tif");
        return test::RunTool({py, "-c", script, gif, tiff, std::to_string(kGifFrames),
                              std::to_string(kTiffPages)}) == 0;
    }();
    static const std::string none;
    if (!made)
        return none;
    return Gif ? gif : tiff;
}

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// range(0): 1 = GIF, 0 = TIFF; range(1): threads.
void BM_Ours(benchmark::State& state) {
    StartCodecUnits();
    const bool gif = state.range(0) != 0;
    const std::string& in = Input(gif);
    if (in.empty()) {
        state.SkipWithError("the inputs could not be made (python3 with Pillow)");
        return;
    }
    const int32_t threads = Threads(state.range(1));
    TThreadLimit limit(threads);
    const std::string out = Files().Path(gif ? "ours.gif" : "ours.tif");
    int32_t frames = 0;
    double readSeconds = 0;
    Ratios(gif).TimeCalls(state, "ours", threads, [&] {
        TRSMultiBitmap mb;
        const auto t0 = std::chrono::steady_clock::now();
        const bool read = mb.Read(in);
        readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!read || !mb.Write(out))
            state.SkipWithError("read or write failed");
        frames = mb.Count();
    });
    state.counters["frames"] = frames;
    state.counters["read_ms"] = readSeconds * 1000;
    state.counters["threads"] = threads;
    state.counters["peak_mb"] = PeakMegabytes();
}

void BM_Magick(benchmark::State& state) {
    const bool gif = state.range(0) != 0;
    const std::string& in = Input(gif);
    if (in.empty()) {
        state.SkipWithError("the inputs could not be made (python3 with Pillow)");
        return;
    }
    const int32_t threads = Threads(state.range(1));
    static const bool started = (Magick::InitializeMagick(nullptr), true);
    (void)started;
    MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource,
                                       static_cast<MagickCore::MagickSizeType>(threads));
    const std::string out = Files().Path(gif ? "magick.gif" : "magick.tif");
    size_t frames = 0;
    Ratios(gif).TimeCalls(state, "magick", threads, [&] {
        std::vector<Magick::Image> list;
        Magick::readImages(&list, in);
        Magick::writeImages(list.begin(), list.end(), out);
        frames = list.size();
    });
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["threads"] = threads;
}

void BM_Pillow(benchmark::State& state) {
    const bool gif = state.range(0) != 0;
    const std::string& in = Input(gif);
    const double ms = RunPillow(
        state, in, {"frames", Files().Path(gif ? "pillow.gif" : "pillow.tif"), gif ? "gif" : "tiff_lzw"});
    if (ms > 0)
        Ratios(gif).Add("pillow", 1, ms / 1000.0);
}

void Args(benchmark::internal::Benchmark* b) {
    b->ArgNames({"gif", "threads"});
    for (int64_t gif : {1, 0})
        for (int64_t t : {1, 0})
            b->Args({gif, t});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_Ours)->Apply(Args);
BENCHMARK(BM_Magick)->Apply(Args);
BENCHMARK(BM_Pillow)
    ->ArgNames({"gif", "threads"})
    ->Args({1, 1})
    ->Args({0, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace multibitmap_bench
