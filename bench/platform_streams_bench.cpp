// Throughput of the platform streams and text conversions, beside memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "classes.h"
#include "codepage.h"
#include "sysinfo.h"

namespace platform_streams_bench {

// Each row moves or converts a fixed amount of data per iteration and reports bytes per second, so
// the stream rows can be read against the plain memcpy row. The stream rows all cover kBytes (16
// MiB) per pass, while the text rows work on about 1 MiB built before timing starts. Buffers and
// inputs are prepared outside the timed loops, and results go through DoNotOptimize where the
// compiler could otherwise drop the work.
constexpr int64_t kBytes = 16 << 20;

void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> src(kBytes, 7), dst(kBytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_Memcpy);

// Writing a memory stream in blocks of the given size (capacity doubling included).
void BM_MemoryStreamWrite(benchmark::State& state) {
    const int64_t block = state.range(0);
    std::vector<uint8_t> buf(static_cast<size_t>(block), 1);
    for (auto _ : state) {
        rs::TMemoryStream m;
        // The block size must divide kBytes, as 1, 64 and 65536 do; otherwise the last write
        // overshoots and the reported byte count is too low.
        for (int64_t done = 0; done < kBytes; done += block)
            m.WriteBuffer(buf.data(), block);
        benchmark::DoNotOptimize(m.Memory());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemoryStreamWrite)->Arg(1)->Arg(64)->Arg(65536);

// Field-by-field reading, the way binary headers are parsed.
void BM_ReadCardinalLE(benchmark::State& state) {
    rs::TMemoryStream m;
    m.SetSize(kBytes);
    for (auto _ : state) {
        // Every pass reads the stream to its end, 4194304 values of four bytes, so the next one
        // has to rewind first.
        m.SetPosition(0);
        uint32_t sum = 0;
        for (int64_t i = 0; i < kBytes / 4; ++i)
            sum += rs::ReadCardinalLE(m);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_ReadCardinalLE);

void BM_FileStreamWriteRead(benchmark::State& state) {
    std::string name = rs::GetSystemTempFolder() + "rs_bench_XXXXXX";
    // mkstemp replaces the X characters in place, so name holds the real path afterwards; only the
    // path is needed, and the descriptor is closed at once.
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        state.SkipWithError("mkstemp failed");
        return;
    }
    ::close(fd);
    std::vector<uint8_t> buf(1 << 20, 3);
    for (auto _ : state) {
        {
            // The inner scope destroys the writer before the same file is opened for reading.
            rs::TFileStream f(name, rs::fmCreate);
            for (int64_t done = 0; done < kBytes; done += static_cast<int64_t>(buf.size()))
                f.WriteBuffer(buf.data(), static_cast<int64_t>(buf.size()));
        }
        rs::TFileStream f(name, rs::fmOpenRead);
        for (int64_t done = 0; done < kBytes; done += static_cast<int64_t>(buf.size()))
            f.ReadBuffer(buf.data(), static_cast<int64_t>(buf.size()));
    }
    ::unlink(name.c_str());
    // Doubled because each pass writes kBytes and reads them back.
    state.SetBytesProcessed(state.iterations() * kBytes * 2);
}
BENCHMARK(BM_FileStreamWriteRead);

std::string MixedText() {
    std::string unit = "Rastrum caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 plain ascii text, ";
    std::string s;
    // Whole units are appended, so no multi-byte sequence is cut: 25576 copies of 41 bytes give
    // 1048616 bytes, just over 1 MiB.
    while (s.size() < (1u << 20))
        s += unit;
    return s;
}

void BM_UTF8ToUTF16(benchmark::State& state) {
    std::string s = MixedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(rs::UTF8ToUTF16(s));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_UTF8ToUTF16);

void BM_SanitizeUTF8Valid(benchmark::State& state) {
    std::string s = MixedText();
    for (auto _ : state)
        benchmark::DoNotOptimize(rs::SanitizeUTF8(s));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_SanitizeUTF8Valid);

void BM_Win1252RoundTrip(benchmark::State& state) {
    std::string bytes;
    // Every byte value from 0 to 255 occurs 4096 times, covering the non-ASCII half too.
    for (int i = 0; i < (1 << 20); ++i)
        bytes += static_cast<char>(i & 0xFF);
    for (auto _ : state)
        benchmark::DoNotOptimize(rs::UTF8ToWin1252(rs::Win1252ToUTF8(bytes)));
    // The input is counted once, although each pass converts it in both directions.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Win1252RoundTrip);

} // namespace platform_streams_bench
