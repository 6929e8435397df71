// Video samples into 24-bit bitmaps at 1080p: the acquisition decoders for NV12 and YUY2
// beside libswscale doing the same conversion (each pixel its block's chroma, accurate
// rounding, BGR out) into a buffer of its own, and beside its default flags. Ours decodes
// into the bitmap of the previous frame, as a stream does. Capture: ten seconds of the test
// pattern at 1920 x 1080 and 60 fps into a bitmap frame by frame (one decode thread), beside
// the ffmpeg program making the same frames in rgb24 for nothing in the same run.
//   build/bench/bench/mediasample_bench --benchmark_min_time=2
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdint>
#include <vector>

#include "mediafile.h"
#include "rsmmf.h"
#include "tool_runner.h"

namespace mediasample_bench {

constexpr int W = 1920, H = 1080;

// A frame of gradients with some texture, in the subtype's layout at its packed pitch.
std::vector<uint8_t> Frame(bool NV12) {
    std::vector<uint8_t> f;
    uint32_t seed = 12345;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>(seed >> 28);
    };
    if (NV12) {
        f.resize(static_cast<size_t>(W) * H * 3 / 2);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                f[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(16 + (x + y) % 220 + noise() % 4);
        uint8_t* c = f.data() + static_cast<size_t>(W) * H;
        for (int y = 0; y < H / 2; ++y)
            for (int x = 0; x < W / 2; ++x) {
                c[static_cast<size_t>(y) * W + 2 * x] = static_cast<uint8_t>(16 + x % 224);
                c[static_cast<size_t>(y) * W + 2 * x + 1] = static_cast<uint8_t>(16 + y % 224);
            }
    } else {
        f.resize(static_cast<size_t>(W) * H * 2);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; x += 2) {
                uint8_t* p = f.data() + static_cast<size_t>(y) * W * 2 + x * 2;
                p[0] = static_cast<uint8_t>(16 + (x + y) % 220 + noise() % 4);
                p[1] = static_cast<uint8_t>(16 + x % 224);
                p[2] = static_cast<uint8_t>(16 + (x + y + 1) % 220);
                p[3] = static_cast<uint8_t>(16 + y % 224);
            }
    }
    return f;
}

void Ours(benchmark::State& State, bool NV12) {
    const auto frame = Frame(NV12);
    const auto* decoder = rs::FindMFVideoSampleDecoder(NV12 ? "NV12" : "YUY2");
    rs::TRSBitmap b;
    for (auto _ : State) {
        if (!decoder->Decode(W, H, NV12 ? W : W * 2, frame.data(), static_cast<uint32_t>(frame.size()), &b))
            State.SkipWithError("decode failed");
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    State.SetItemsProcessed(State.iterations());
}

void Swscale(benchmark::State& State, bool NV12, int Flags) {
    const auto frame = Frame(NV12);
    SwsContext* ctx = sws_getContext(W, H, NV12 ? AV_PIX_FMT_NV12 : AV_PIX_FMT_YUYV422, W, H,
                                     AV_PIX_FMT_BGR24, Flags, nullptr, nullptr, nullptr);
    std::vector<uint8_t> out(static_cast<size_t>(W) * H * 3);
    const uint8_t* src[4] = {frame.data(), NV12 ? frame.data() + static_cast<size_t>(W) * H : nullptr,
                             nullptr, nullptr};
    const int srcStride[4] = {NV12 ? W : W * 2, NV12 ? W : 0, 0, 0};
    uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {W * 3, 0, 0, 0};
    for (auto _ : State) {
        sws_scale(ctx, src, srcStride, 0, H, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
    }
    sws_freeContext(ctx);
    State.SetItemsProcessed(State.iterations());
}

// The same conversion as ours, and the scaler's default (its fast unscaled paths, chroma as
// the command-line tools take it) for scale.
constexpr int kSame = SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, kDefault = SWS_BICUBIC;

constexpr int kCaptureFrames = 600; // 10 s at 60 fps

// Each frame converted by the media module straight into the bitmap's rows (bottom-up, as a
// bitmap stores them), the grabber's way.
void CaptureTestPattern(benchmark::State& State) {
    rs::SetVideoCaptureTestPattern(true);
    rs::TRSBitmap b;
    b.Allocate(W, H, rs::TRSPixelFormat::rs24RGB);
    for (auto _ : State) {
        rs::TVideoCapture c;
        if (!c.Open("testsrc", W, H, 60, 1)) {
            State.SkipWithError("the test pattern does not open");
            break;
        }
        rs::TMediaFrame f;
        f.Place = [&](int32_t FW, int32_t FH, uint8_t*& Rows, ptrdiff_t& Stride) {
            if (FW != W || FH != H)
                return false;
            Rows = static_cast<uint8_t*>(b.GetScanLine(0));
            Stride = static_cast<uint8_t*>(b.GetScanLine(1)) - Rows;
            return true;
        };
        int64_t t = 0;
        for (int i = 0; i < kCaptureFrames; ++i)
            if (!c.ReadFrame(f, t)) {
                State.SkipWithError("a frame was not read");
                break;
            }
        benchmark::DoNotOptimize(b.GetScanLine(0));
    }
    State.counters["fps"] =
        benchmark::Counter(static_cast<double>(kCaptureFrames) * static_cast<double>(State.iterations()),
                           benchmark::Counter::kIsRate);
}

void FfmpegTestPattern(benchmark::State& State) {
    for (auto _ : State)
        if (rs::test::RunTool({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=60",
                               "-t", "10", "-threads", "1", "-pix_fmt", "rgb24", "-f", "null", "-"}) != 0)
            State.SkipWithError("ffmpeg failed");
    State.counters["fps"] =
        benchmark::Counter(static_cast<double>(kCaptureFrames) * static_cast<double>(State.iterations()),
                           benchmark::Counter::kIsRate);
}

BENCHMARK(CaptureTestPattern)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(FfmpegTestPattern)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

BENCHMARK_CAPTURE(Ours, NV12_1080p, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Swscale, NV12_1080p_same, true, kSame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Swscale, NV12_1080p_default, true, kDefault)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ours, YUY2_1080p, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Swscale, YUY2_1080p_same, false, kSame)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Swscale, YUY2_1080p_default, false, kDefault)->Unit(benchmark::kMillisecond);

} // namespace mediasample_bench
