// Storage throughput of the pixel container: allocate a 10000 x 10000 rs24RGB image,
// fill every row and read every row back, in memory and in file storage, beside a plain
// memcpy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "rsxbitmaps.h"

using namespace rs;

namespace bitmap_storage_bench {

constexpr int32_t kSide = 10000;

// A kSide x kSide true-colour image in memory or in a temporary file; false (and the
// benchmark marked failed) when it cannot be had.
bool AllocateSide(benchmark::State& state, TRSBitmap& b, bool file) {
    b.SetMinFileSize(file ? 0 : INT64_MAX);
    if (b.Allocate(kSide, kSide, TRSPixelFormat::rs24RGB))
        return true;
    state.SkipWithError("allocation failed");
    return false;
}

void AllocateFillRead(benchmark::State& state, bool file) {
    int64_t bytes = 0;
    for (auto _ : state) {
        TRSBitmap b;
        if (!AllocateSide(state, b, file))
            return;
        const int32_t len = b.RowLen();
        for (int32_t r = 0; r < kSide; ++r)
            std::memset(b.GetScanLine(r), r & 0xFF, static_cast<size_t>(len));
        uint64_t sum = 0;
        for (int32_t r = 0; r < kSide; ++r) {
            auto* p = static_cast<const uint8_t*>(b.GetScanLine(r));
            sum += p[0] + p[len - 1];
        }
        benchmark::DoNotOptimize(sum);
        bytes += b.ImageSize();
    }
    state.SetBytesProcessed(bytes);
}

void BM_Memory(benchmark::State& state) {
    AllocateFillRead(state, false);
}
void BM_File(benchmark::State& state) {
    AllocateFillRead(state, true);
}

// Reading rows one at a time through the container, whole rows touched.
void ReadRows(benchmark::State& state, bool file) {
    TRSBitmap b;
    if (!AllocateSide(state, b, file))
        return;
    const int32_t len = b.RowLen();
    std::vector<uint8_t> row(static_cast<size_t>(len));
    for (auto _ : state) {
        for (int32_t r = 0; r < kSide; ++r)
            std::memcpy(row.data(), b.GetScanLine(r), static_cast<size_t>(len));
        benchmark::DoNotOptimize(row.data());
    }
    state.SetBytesProcessed(state.iterations() * b.ImageSize());
}

void BM_ReadRowsMemory(benchmark::State& state) {
    ReadRows(state, false);
}
void BM_ReadRowsFile(benchmark::State& state) {
    ReadRows(state, true);
}

void BM_Memcpy(benchmark::State& state) {
    const size_t n = static_cast<size_t>(CalcRowLength(kSide, 24, 32)) * kSide;
    std::vector<uint8_t> src(n, 1), dst(n);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_File)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRowsMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRowsFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace bitmap_storage_bench
