#pragma once
// Rows that time one call per iteration with a wall clock (manual time), ours and the peers
// in the same process, and print at exit each row's median and each program's median over
// ours per thread count (above 1: we are faster). Run the program with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true so the rows take
// turns. Also the owner of a libvips image for the rows that run libvips in process.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef RS_BENCH_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace rs::bench {

// Median seconds per call of every (thread count, program), printed when the object goes.
class TPeerRatios {
  public:
    // Title names the operation in the printout; Ours is the program the others are set against.
    TPeerRatios(std::string Title, std::string Ours) : fTitle(std::move(Title)), fOurs(std::move(Ours)) {}
    TPeerRatios(const TPeerRatios&) = delete;
    TPeerRatios& operator=(const TPeerRatios&) = delete;
    void Add(const std::string& Peer, int32_t Threads, double Seconds) {
        fTimes[{Threads, Peer}].push_back(Seconds);
    }
    ~TPeerRatios() {
        if (fTimes.empty())
            return;
        std::printf("\n%s: median seconds per call and each program's median over ours (above 1: we are "
                    "faster)\n",
                    fTitle.c_str());
        for (const auto& [key, times] : fTimes) {
            const auto ours = fTimes.find({key.first, fOurs});
            const double m = Median(times);
            std::printf("  threads %-3d %-16s %8.4f s", key.first, key.second.c_str(), m);
            if (ours != fTimes.end() && key.second != fOurs)
                std::printf("   ratio %.2f", m / Median(ours->second));
            std::printf("\n");
        }
    }

    // Times Body once per iteration and records the times under Peer.
    template <class TBody>
    void TimeCalls(benchmark::State& state, const std::string& Peer, int32_t Threads, TBody Body) {
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            Body();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            state.SetIterationTime(s);
            Add(Peer, Threads, s);
        }
        state.counters["threads"] = Threads;
    }

  private:
    static double Median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    std::string fTitle, fOurs;
    std::map<std::pair<int32_t, std::string>, std::vector<double>> fTimes;
};

// FNV-1a of the used bytes of every row of B: the fingerprint of an output, the same before
// and after a change of a kernel that keeps its pixels.
template <class TBitmap> uint64_t RowsHash(TBitmap& B) {
    uint64_t h = 0xcbf29ce484222325ULL;
    const int32_t used = (B.Width() * B.BitCount() + 7) / 8;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(B.GetScanLine(y));
        for (int32_t i = 0; i < used; ++i) {
            h ^= r[i];
            h *= 0x100000001b3ULL;
        }
    }
    return h;
}

#ifdef RS_BENCH_HAVE_VIPS
struct TVipsUnref {
    void operator()(VipsImage* I) const {
        if (I)
            g_object_unref(I);
    }
};
using TVipsImage = std::unique_ptr<VipsImage, TVipsUnref>;

// Starts libvips once (false when it did not start); every later call computes (no cache).
inline bool StartVips(int32_t Threads) {
    static const bool started = VIPS_INIT("rastrum_bench") == 0;
    if (started) {
        vips_concurrency_set(Threads);
        vips_cache_set_max(0);
    }
    return started;
}

// Image written into a new memory image (computing every pixel), or nullptr.
inline TVipsImage VipsToMemory(VipsImage* Image) {
    TVipsImage mem(vips_image_new_memory());
    if (!mem || vips_image_write(Image, mem.get()) != 0)
        return nullptr;
    return mem;
}

// File read into a memory image, or nullptr.
inline TVipsImage VipsLoadToMemory(const std::string& Path) {
    TVipsImage file(vips_image_new_from_file(Path.c_str(), nullptr));
    if (!file)
        return nullptr;
    return TVipsImage(vips_image_copy_memory(file.get()));
}
#endif

} // namespace rs::bench
