// The band workload of the processing workers: a per-pixel operation on an 8000 x 8000
// rs24RGB bitmap, split in row bands run by the thread pool, at 1, 2 and N bands (N from
// GetProcessingThreadCount, as the workers choose it), and, for comparison, the cost of the
// pool itself with empty bands.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "rsthreadpool.h"
#include "rsutils.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace threadpool_bench {

constexpr int32_t kW = 8000;
constexpr int32_t kH = 8000;

// Half-way desaturation: every pixel moves half the way to its luminance.
class TDesaturateBand : public TRSExecutor {
  public:
    TDesaturateBand(bool InThread, const std::vector<uint8_t*>& Rows, int32_t First, int32_t Count,
                    int32_t Width)
        : TRSExecutor(InThread), fRows(Rows), fFirst(First), fCount(Count), fWidth(Width) {}
    void Execute() override {
        for (int32_t y = fFirst; y < fFirst + fCount; ++y) {
            uint8_t* p = fRows[static_cast<size_t>(y)];
            for (int32_t x = 0; x < fWidth; ++x, p += 3) {
                const int lum = (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8; // B, G, R
                p[0] = static_cast<uint8_t>((p[0] + lum) >> 1);
                p[1] = static_cast<uint8_t>((p[1] + lum) >> 1);
                p[2] = static_cast<uint8_t>((p[2] + lum) >> 1);
            }
        }
    }

  private:
    const std::vector<uint8_t*>& fRows;
    int32_t fFirst, fCount, fWidth;
};

struct Image {
    TRSBitmap Bitmap;
    std::vector<uint8_t*> Rows;
    Image() {
        Bitmap.SetLocation(TRSLocation::rsMemory);
        Bitmap.SetMinFileSize(INT64_MAX);
        Bitmap.Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        // Row addresses taken once on this thread: the bands only touch their own rows.
        Rows.resize(static_cast<size_t>(Bitmap.GetHeight()));
        for (int32_t y = 0; y < Bitmap.GetHeight(); ++y) {
            auto* r = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            for (int32_t x = 0; x < 3 * Bitmap.GetWidth(); ++x)
                r[x] = static_cast<uint8_t>(x * 7 + y * 13);
            Rows[static_cast<size_t>(y)] = r;
        }
    }
};

Image& TheImage() {
    static Image img;
    return img;
}

void RunBands(Image& img, int32_t Bands) {
    const int32_t h = img.Bitmap.GetHeight();
    TRSThreadPool pool;
    for (int32_t b = 0, row = 0; b < Bands; ++b) {
        const int32_t rows = h / Bands + (b < h % Bands ? 1 : 0);
        pool.Add(std::make_unique<TDesaturateBand>(Bands > 1, img.Rows, row, rows, img.Bitmap.GetWidth()));
        row += rows;
    }
    pool.Join();
}

void BM_DesaturateBands(benchmark::State& st) {
    Image& img = TheImage();
    if (img.Bitmap.GetHeight() != kH) {
        st.SkipWithError("cannot allocate the 8000 x 8000 image");
        return;
    }
    const auto bands = static_cast<int32_t>(st.range(0));
    for (auto _ : st) {
        RunBands(img, bands);
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * img.Bitmap.ImageSize());
    st.counters["bands"] = bands;
}

void BandArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(2);
    const int32_t n = GetProcessingThreadCount(kW, kH);
    if (n > 2)
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_DesaturateBands)->Apply(BandArgs);

// Creating, starting and joining the threads of empty bands: the fixed cost per operation.
class TEmptyBand : public TRSExecutor {
  public:
    using TRSExecutor::TRSExecutor;
    void Execute() override {}
};

void BM_PoolOverhead(benchmark::State& st) {
    const auto bands = static_cast<int32_t>(st.range(0));
    for (auto _ : st) {
        TRSThreadPool pool;
        for (int32_t b = 0; b < bands; ++b)
            pool.Add(std::make_unique<TEmptyBand>(bands > 1));
        pool.Join();
    }
}
BENCHMARK(BM_PoolOverhead)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace threadpool_bench
