// The buffered read stream beside plain reads of the same file: the small reads and short
// seeks of format parsers (tag directories, markers, text), and one large sequential read.
// Also the digest stream over a block, to compare with the system checksum tools.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "rsbufstreams.h"
#include "rsstreams.h"
#include "sysinfo.h"

using namespace rs;

namespace bufstreams_bench {

constexpr int64_t kFileSize = 8 << 20;

// One temporary file of random bytes for the whole run, removed at exit.
const std::string& DataFile() {
    static const std::string name = [] {
        std::string tmpl = GetSystemTempFolder() + "rs_bench_XXXXXX";
        int fd = ::mkstemp(tmpl.data());
        if (fd < 0)
            std::abort();
        THandleStream f(fd, true);
        std::mt19937 rng(1);
        std::vector<uint8_t> data(static_cast<size_t>(kFileSize));
        for (auto& b : data)
            b = static_cast<uint8_t>(rng());
        f.WriteBuffer(data.data(), kFileSize);
        static std::string keep = tmpl;
        std::atexit([] { ::unlink(keep.c_str()); });
        return tmpl;
    }();
    return name;
}

// Reads the file in pieces of Count bytes: its first MiB for small pieces (one system call
// per piece makes the plain stream slow), else all of it. Range arg: 0 plain, else the
// buffer size.
void BM_SequentialReads(benchmark::State& st, int64_t Count) {
    const int64_t span = Count < 1024 ? (1 << 20) : kFileSize;
    const int32_t bufSize = static_cast<int32_t>(st.range(0));
    TFileStream f(DataFile(), fmOpenRead);
    std::vector<uint8_t> buf(static_cast<size_t>(Count));
    for (auto _ : st) {
        f.SetPosition(0);
        TRSBufferedReadStream r(f, bufSize, false);
        TStream& s = bufSize > 0 ? static_cast<TStream&>(r) : f;
        int64_t total = 0;
        while (total < span) {
            int64_t n = s.Read(buf.data(), Count);
            if (n <= 0)
                break;
            total += n;
        }
        benchmark::DoNotOptimize(total);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * span);
}
BENCHMARK_CAPTURE(BM_SequentialReads, bytes1, 1)
    ->Arg(0)
    ->Arg(8192)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SequentialReads, bytes4, 4)
    ->Arg(0)
    ->Arg(8192)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SequentialReads, bytes1M, 1 << 20)
    ->Arg(0)
    ->Arg(8192)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond);

// A parser's pattern: read a 12-byte entry, skip a little forward or back, repeat.
void BM_ShortSeeksAndReads(benchmark::State& st) {
    const int32_t bufSize = static_cast<int32_t>(st.range(0));
    TFileStream f(DataFile(), fmOpenRead);
    std::mt19937 rng(2);
    std::vector<int64_t> skips(4096);
    for (auto& s : skips)
        s = static_cast<int64_t>(rng() % 200) - 60;
    uint8_t entry[12];
    for (auto _ : st) {
        f.SetPosition(0);
        TRSBufferedReadStream r(f, bufSize, false);
        TStream& s = bufSize > 0 ? static_cast<TStream&>(r) : f;
        for (int64_t skip : skips) {
            s.Read(entry, 12);
            s.Seek(skip, TSeekOrigin::soCurrent);
        }
        benchmark::DoNotOptimize(entry);
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(skips.size()));
}
BENCHMARK(BM_ShortSeeksAndReads)->Arg(0)->Arg(8192)->Arg(65536);

void BM_HashStream(benchmark::State& st) {
    const uint32_t alg = static_cast<uint32_t>(st.range(0));
    std::vector<uint8_t> data(1 << 20, 0x5A);
    for (auto _ : st) {
        TRSHashStream h(alg, false);
        for (int i = 0; i < 16; ++i)
            h.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        benchmark::DoNotOptimize(h.GetHash());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 16 * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_HashStream)->Arg(CALG_MD5)->Arg(CALG_SHA1)->Arg(CALG_SHA_256)->Unit(benchmark::kMillisecond);

} // namespace bufstreams_bench
