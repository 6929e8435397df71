#pragma once
// Helpers of the pixel-container tests: the format table, parameter cases over formats and
// storages, a bitmap made in a chosen storage and raw pixel oracles read through the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "rssettings.h"
#include "rsxbitmaps.h"

namespace rs::test {

// Every pixel format a bitmap can hold.
inline constexpr TRSPixelFormat kAllFormats[] = {
    TRSPixelFormat::rs1g,     TRSPixelFormat::rs8p,   TRSPixelFormat::rs8g,   TRSPixelFormat::rs16g,
    TRSPixelFormat::rs24RGB,  TRSPixelFormat::rs32f,  TRSPixelFormat::rsCMYK, TRSPixelFormat::rs48RGB,
    TRSPixelFormat::rsCIELab, TRSPixelFormat::rs32RGB};

inline std::string FormatName(TRSPixelFormat pf) {
    static const char* const names[] = {"rsNull", "rs1g",   "rs8p",    "rs8g",     "rs16g",  "rs24RGB",
                                        "rs32f",  "rsCMYK", "rs48RGB", "rsCIELab", "rs32RGB"};
    return names[static_cast<int>(pf)];
}

// A test case: one pixel format in memory or in a temporary file.
struct FormatStorage {
    TRSPixelFormat pf;
    bool file;
};

inline std::vector<FormatStorage> AllFormatsBothStorages() {
    std::vector<FormatStorage> v;
    for (TRSPixelFormat pf : kAllFormats) {
        v.push_back({pf, false});
        v.push_back({pf, true});
    }
    return v;
}

// Test names such as "rs24RGB_File".
inline std::string CaseName(const ::testing::TestParamInfo<FormatStorage>& i) {
    return FormatName(i.param.pf) + (i.param.file ? "_File" : "_Memory");
}

inline TRGB Rgb(uint8_t r, uint8_t g, uint8_t b) {
    TRGB c;
    c.r = r;
    c.g = g;
    c.b = b;
    return c;
}

// Up to Bands bands for every job of at least one pixel, whatever the machine has; the
// settings come back when the object goes.
class TBands {
  public:
    explicit TBands(int32_t Bands) {
        TRSRastrumGlobalSettings* s = GetGlobalSettings();
        fThreads = s->ImageProcMaxThreads();
        fMinSize = s->ImageProcThreadsMinSize();
        fCores = s->DefaultCoresCount();
        s->SetImageProcMaxThreads(Bands);
        s->SetImageProcThreadsMinSize(1);
        s->SetDefaultCoresCount(std::max(Bands, 8));
    }
    ~TBands() {
        TRSRastrumGlobalSettings* s = GetGlobalSettings();
        s->SetImageProcMaxThreads(fThreads);
        s->SetImageProcThreadsMinSize(fMinSize);
        s->SetDefaultCoresCount(fCores);
    }
    TBands(const TBands&) = delete;
    TBands& operator=(const TBands&) = delete;

  private:
    int32_t fThreads, fCores;
    int64_t fMinSize;
};

// The background of the render tests' destinations.
inline constexpr TRGB kBack{11, 22, 33};

// A w x h rs24RGB destination filled with one colour.
inline void MakeDest(TRSBitmap& d, int32_t w, int32_t h, TRGB fill = kBack) {
    ASSERT_TRUE(d.Allocate(w, h, TRSPixelFormat::rs24RGB));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            d.SetPixels_rs24RGB(x, y, fill);
}

// Allocates b in the requested storage; file storage is forced with a tiny MinFileSize.
inline void MakeBitmap(TRSBitmap& b, int32_t w, int32_t h, TRSPixelFormat pf, bool file) {
    if (file)
        b.SetMinFileSize(1);
    ASSERT_TRUE(b.Allocate(w, h, pf));
    ASSERT_EQ(b.Location(), file ? TRSLocation::rsFile : TRSLocation::rsMemory);
}

// Pixel X of row Y as its bytes (a 1-bit pixel as one byte 0 or 1), read through GetScanLine.
inline std::vector<uint8_t> PixelAt(TRSBitmap& b, int32_t x, int32_t y) {
    const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
    if (b.PixelFormat() == TRSPixelFormat::rs1g)
        return {static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1)};
    const int32_t bpp = b.BitCount() / 8;
    return std::vector<uint8_t>(row + x * bpp, row + (x + 1) * bpp);
}

// Every pixel of the image, row by row.
inline std::vector<std::vector<uint8_t>> Snapshot(TRSBitmap& b) {
    std::vector<std::vector<uint8_t>> s;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            s.push_back(PixelAt(b, x, y));
    return s;
}

// The used bytes of every row (padding left out), rows one after the other.
inline std::vector<uint8_t> UsedRowBytes(TRSBitmap& b) {
    std::vector<uint8_t> v;
    const int64_t used = (int64_t(b.Width()) * b.BitCount() + 7) / 8;
    for (int32_t y = 0; y < b.Height(); ++y) {
        const auto* r = static_cast<const uint8_t*>(b.GetScanLine(y));
        v.insert(v.end(), r, r + used);
    }
    return v;
}

// Peak signal-to-noise ratio in dB between the used bytes of two images of one size and
// format (99 when they are the same).
inline double Psnr(TRSBitmap& A, TRSBitmap& B) {
    const auto a = UsedRowBytes(A), b = UsedRowBytes(B);
    double se = 0;
    for (size_t i = 0; i < a.size(); ++i)
        se += double(a[i] - b[i]) * (a[i] - b[i]);
    const double mse = se / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A binary PPM (P6, maxval 255) as an rs24RGB bitmap; false when it cannot be read.
inline bool ReadPPM(const std::string& Path, TRSBitmap& B) {
    std::ifstream f(Path, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, maxval = 0;
    if (!(f >> magic >> w >> h >> maxval) || magic != "P6" || maxval != 255 || w <= 0 || h <= 0)
        return false;
    f.get();
    if (!B.Allocate(w, h, TRSPixelFormat::rs24RGB))
        return false;
    std::vector<uint8_t> line(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        if (!f.read(reinterpret_cast<char*>(line.data()), std::streamsize(line.size())))
            return false;
        auto* row = static_cast<TRGB*>(B.GetScanLine(y));
        for (int x = 0; x < w; ++x) // PPM is R, G, B
            row[x] = TRGB{line[3 * x + 2], line[3 * x + 1], line[3 * x]};
    }
    return true;
}

// Every byte of every row (padding included) from the generator.
inline void FillRandom(TRSBitmap& b, std::mt19937& rng) {
    for (int32_t y = 0; y < b.Height(); ++y) {
        auto* row = static_cast<uint8_t*>(b.GetScanLine(y));
        for (int32_t i = 0; i < b.RowLen(); ++i)
            row[i] = static_cast<uint8_t>(rng());
    }
}

} // namespace rs::test
