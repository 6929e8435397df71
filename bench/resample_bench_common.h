#pragma once
// What the resampling benchmarks share: the 24-megapixel source, the thread limit and a
// private folder in /dev/shm holding the source as PPM and in vips' own format.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rssettings.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "tool_runner.h"

namespace rs::bench {

constexpr int32_t kW = 6000;
constexpr int32_t kH = 4000;

inline void KeepInMemory(TRSBitmap& b) { b.SetMinFileSize(std::numeric_limits<int64_t>::max()); }

// Smooth gradients with a little noise.
inline TRSBitmap& Source() {
    static TRSBitmap s;
    if (s.IsEmpty()) {
        KeepInMemory(s);
        s.Allocate(kW, kH, TRSPixelFormat::rs24RGB);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < kH; ++y) {
            auto* row = static_cast<uint8_t*>(s.GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x) {
                row[3 * x] = static_cast<uint8_t>(x * 255 / kW + (rng() & 7));
                row[3 * x + 1] = static_cast<uint8_t>(y * 255 / kH + (rng() & 7));
                row[3 * x + 2] = static_cast<uint8_t>((x + y) * 255 / (kW + kH) + (rng() & 7));
            }
        }
    }
    return s;
}

// Threads 0 means all cores.
inline int32_t Threads(int64_t Arg) { return Arg > 0 ? static_cast<int32_t>(Arg) : GetCoreCount(); }

// Band threads of the processing routines for one benchmark.
class TThreadLimit {
  public:
    explicit TThreadLimit(int32_t N) : fOld(GetGlobalSettings()->ImageProcMaxThreads()) {
        GetGlobalSettings()->SetImageProcMaxThreads(N);
    }
    ~TThreadLimit() { GetGlobalSettings()->SetImageProcMaxThreads(fOld); }
    TThreadLimit(const TThreadLimit&) = delete;
    TThreadLimit& operator=(const TThreadLimit&) = delete;

  private:
    int32_t fOld;
};

// A private folder in /dev/shm with the source as PPM (and, once asked, as a vips file),
// removed at exit.
class TFiles {
  public:
    TFiles() {
        std::string tmpl = "/dev/shm/rs_resample_bench_XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        fDir = tmpl;
        std::ofstream f(Ppm(), std::ios::binary);
        f << "P6\n" << kW << " " << kH << "\n255\n";
        std::vector<char> rgb(static_cast<size_t>(kW) * 3);
        for (int32_t y = 0; y < kH; ++y) {
            const auto* row = static_cast<const uint8_t*>(Source().GetScanLine(y));
            for (int32_t x = 0; x < kW; ++x) {
                rgb[3 * x] = static_cast<char>(row[3 * x + 2]);
                rgb[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
                rgb[3 * x + 2] = static_cast<char>(row[3 * x]);
            }
            f.write(rgb.data(), static_cast<std::streamsize>(rgb.size()));
        }
    }
    ~TFiles() {
        std::error_code ec;
        if (!fDir.empty())
            std::filesystem::remove_all(fDir, ec);
    }
    TFiles(const TFiles&) = delete;
    TFiles& operator=(const TFiles&) = delete;
    bool Ok() const { return !fDir.empty(); }
    std::string Ppm() const { return fDir + "/src.ppm"; }
    std::string Path(const std::string& Name) const { return fDir + "/" + Name; }
    // The source in vips format (made on first call); empty when vips is missing or fails.
    std::string VipsSource(const std::string& Vips) {
        if (fVipsReady < 0)
            fVipsReady = Ok() && test::RunTool({Vips, "copy", Ppm(), Path("src.v")}) == 0;
        return fVipsReady > 0 ? Path("src.v") : std::string();
    }

  private:
    std::string fDir;
    int fVipsReady = -1;
};

inline TFiles& Files() {
    static TFiles f;
    return f;
}

} // namespace rs::bench
