// Throughput of the GIF and TIFF LZW coders, in bytes of pixels per second, on a
// photo-like 8-bit image (a gradient with mild noise and flat areas) and on pure noise
// (the worst case: short strings and a table cleared every few thousand codes).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "classes.h"
#include "rsgiflzw.h"
#include "rstifflzw.h"

namespace lzw_bench {

using namespace rs;

// Encodes or decodes one 2048 x 1024 picture per iteration, the benchmark argument choosing which
// picture. Image keeps the pictures it makes, and the benchmarks fetch theirs before the timing
// loop, so making them is not timed. EncodeTiff and EncodeGif rewind the stream before they write,
// and its position afterwards is taken as the compressed length, which the ratio counters and the
// decode benchmarks rely on.
constexpr int32_t kW = 2048, kH = 1024;

// The first call makes both pictures, whichever is asked for, and the fixed seeds give the same
// bytes in every run.
const std::vector<uint8_t>& Image(int64_t Kind) {
    static const std::vector<uint8_t> photo = [] {
        std::mt19937 rng(1);
        std::vector<uint8_t> v(size_t(kW) * kH);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x) {
                // The tile at 0, 0 has index sum 0 and is flat at 200; the next one to the right
                // has sum 1 and gets the gradient. In the last tile (2047 + 1023) / 12 is 255, so
                // noise of 2 makes 257, which the cast wraps to 1.
                const bool flat = ((x / 256) + (y / 256)) % 3 == 0;
                const int g = (x + y) / 12 + (flat ? 0 : static_cast<int>(rng() % 3));
                v[size_t(y) * kW + x] = static_cast<uint8_t>(flat ? 200 : g);
            }
        return v;
    }();
    static const std::vector<uint8_t> noise = [] {
        std::mt19937 rng(2);
        std::vector<uint8_t> v(size_t(kW) * kH);
        for (auto& b : v)
            b = static_cast<uint8_t>(rng());
        return v;
    }();
    return Kind == 0 ? photo : noise;
}

const char* KindName(int64_t Kind) {
    return Kind == 0 ? "photo" : "noise";
}

// Feeds the coder one row per call. The same id, null at first, goes through all the calls, and
// the call without data must come last to end the run.
void EncodeTiff(const std::vector<uint8_t>& Img, TMemoryStream& Out) {
    Out.SetPosition(0);
    void* id = nullptr;
    for (int32_t y = 0; y < kH; ++y)
        TIFFLZWCompress(Img.data() + size_t(y) * kW, kW, Out, id);
    TIFFLZWCompress(nullptr, 0, Out, id);
}

void EncodeGif(const std::vector<uint8_t>& Img, TMemoryStream& Out) {
    Out.SetPosition(0);
    // The pixels are shared with the other benchmarks and declared const, so the coder may only
    // read through this pointer.
    std::vector<uint8_t>& pix = const_cast<std::vector<uint8_t>&>(Img);
    GIFLZWCompress(Out, kH, kW, false, pix.data(), 8);
}

void BM_TIFFLZWEncode(benchmark::State& State) {
    const auto& img = Image(State.range(0));
    TMemoryStream out;
    for (auto _ : State) {
        EncodeTiff(img, out);
        benchmark::DoNotOptimize(out.Memory());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(img.size()));
    State.SetLabel(KindName(State.range(0)));
    // Uses the position left by the last encode: 1048576 bytes out of 2097152 give a ratio of 2.
    State.counters["ratio"] = double(img.size()) / double(out.Position());
}

void BM_TIFFLZWDecode(benchmark::State& State) {
    const auto& img = Image(State.range(0));
    TMemoryStream enc;
    EncodeTiff(img, enc);
    const int32_t len = static_cast<int32_t>(enc.Position());
    const auto* comp = static_cast<const uint8_t*>(enc.Memory());
    for (auto _ : State) {
        void* id = nullptr;
        // Each call gets the same compressed data and length, so the progress from row to row is
        // carried by id alone.
        for (int32_t y = 0; y < kH; ++y)
            benchmark::DoNotOptimize(TIFFLZWDecompress(comp, len, kH, kW, id, 1));
        TIFFLZWDecompress(nullptr, 0, 0, 0, id, 1);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(img.size()));
    State.SetLabel(KindName(State.range(0)));
}

void BM_GIFLZWEncode(benchmark::State& State) {
    const auto& img = Image(State.range(0));
    TMemoryStream out;
    for (auto _ : State) {
        EncodeGif(img, out);
        benchmark::DoNotOptimize(out.Memory());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(img.size()));
    State.SetLabel(KindName(State.range(0)));
    State.counters["ratio"] = double(img.size()) / double(out.Position());
}

void BM_GIFLZWDecode(benchmark::State& State) {
    const auto& img = Image(State.range(0));
    TMemoryStream enc;
    EncodeGif(img, enc);
    enc.SetSize(enc.Position());
    std::vector<uint8_t> out(img.size());
    for (auto _ : State) {
        // Decoding reads from the stream's position, so each iteration has to go back to the start
        // of the data.
        enc.SetPosition(0);
        GIFLZWDecompress(enc, kH, kW, false, out.data(), false);
        benchmark::DoNotOptimize(out.data());
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(img.size()));
    State.SetLabel(KindName(State.range(0)));
}

BENCHMARK(BM_TIFFLZWEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TIFFLZWDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFLZWEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFLZWDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace lzw_bench
