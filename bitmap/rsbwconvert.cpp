// Black-and-white conversions: threshold (fixed, average colour, maximum entropy), ordered
// dither and Floyd-Steinberg error diffusion, and the grey histogram.
#include "rsbwconvert.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "rsthreadpool.h"
#include "rsxbitmaps_convert_p.h"
#include "rsxbitmaps_p.h"

namespace rs {

const uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};

namespace {

using enum TRSPixelFormat;
using convdetail::RowSourceOf;
using convdetail::RowToGray8;
using convdetail::TRowSource;

void CheckBWDest(TRSBitmap& Source, TRSBitmap& Dest) {
    if (Dest.PixelFormat() != rs1g || Dest.Width() != Source.Width() || Dest.Height() != Source.Height())
        throw ERSException("Destination must be a 1-bit bitmap of the source's size");
}

bool ReportsProgress(const TProgressRec& p) { return static_cast<bool>(p.OnProgress) || p.Aborting != nullptr; }

// Copies the used bytes of every row of a 1-bit Source.
void CopyBWRows(TRSBitmap& Source, TRSBitmap& Dest) {
    const size_t n = static_cast<size_t>((Source.Width() + 7) / 8);
    for (int32_t y = 0; y < Source.Height(); ++y) {
        const void* s = Source.GetScanLine(y);
        void* d = Dest.GetScanLine(y);
        if (s && d) std::memcpy(d, s, n);
    }
}

// Packs Width decisions (non-zero = white) into a 1-bit row.
void PackBits(const uint8_t* on, uint8_t* d, int32_t w) {
    for (int32_t x0 = 0; x0 < w; x0 += 8) {
        uint8_t byte = 0;
        const int32_t n = std::min(8, w - x0);
        for (int32_t i = 0; i < n; ++i)
            if (on[x0 + i]) byte |= static_cast<uint8_t>(0x80 >> i);
        d[x0 >> 3] = byte;
    }
}

// Runs Row(y, greyRow) for each row of Source's grey levels, then Out(y) for the result,
// sequentially with progress Trunc((y + 1) * 100 / (Height + 0.5)) when the record reports,
// else in row bands.
template <class RowFn>
void ForEachGreyRow(TRSBitmap& Source, TRSBitmap* Dest, TProgressRec& Progress, RowFn fn) {
    const TRowSource src = RowSourceOf(Source);
    const int32_t w = Source.Width(), h = Source.Height();
    pixdetail::AccessScope readOnly(Source, true, false);
    if (ReportsProgress(Progress)) {
        std::vector<uint8_t> grey(static_cast<size_t>(w));
        for (int32_t y = 0; y < h; ++y) {
            const auto* row = static_cast<const uint8_t*>(Source.GetScanLine(y));
            if (row) {
                RowToGray8(src, row, grey.data(), w);
                fn(y, grey.data());
            }
            if (!DoProgress(Progress, static_cast<int32_t>(Trunc((y + 1) * 100.0 / (h + 0.5))))) return;
        }
        return;
    }
    RunInBands(h, convdetail::ConversionBands(Source, Dest), [&](int32_t, int32_t first, int32_t count) {
        std::vector<uint8_t> grey(static_cast<size_t>(w));
        for (int32_t y = first; y < first + count; ++y) {
            const auto* row = static_cast<const uint8_t*>(Source.GetScanLine(y));
            if (!row) continue;
            RowToGray8(src, row, grey.data(), w);
            fn(y, grey.data());
        }
    });
}

// A 1-bit bitmap of Bitmap's size in the same kind of storage.
bool AllocateBWLike(TRSBitmap& Bitmap, TRSBitmap& Out) {
    Out.SetMinFileSize(Bitmap.MinFileSize());
    return Out.Allocate(Bitmap.Width(), Bitmap.Height(), rs1g);
}

} // namespace

void CalcGrayHistogram(TRSBitmap& Bitmap, std::array<int32_t, 256>& Hist) {
    Hist.fill(0);
    if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == rsNull) return;
    const TRowSource src = RowSourceOf(Bitmap);
    const int32_t w = Bitmap.Width();
    pixdetail::AccessScope readOnly(Bitmap, true, false);
    std::vector<uint8_t> grey(static_cast<size_t>(w));
    for (int32_t y = 0; y < Bitmap.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        if (!row) continue;
        switch (src.Format) {
        case rs1g:
            for (int32_t x = 0; x < w; ++x) ++Hist[(row[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case rs8g:
            for (int32_t x = 0; x < w; ++x) ++Hist[row[x]];
            break;
        case rs32f:
            for (int32_t x = 0; x < w; ++x) ++Hist[convdetail::FloatToByte(convdetail::Load<float>(row + 4 * x))];
            break;
        default:
            RowToGray8(src, row, grey.data(), w);
            for (int32_t x = 0; x < w; ++x) ++Hist[grey[x]];
        }
    }
}

TRGB CalcAverageColor(TRSBitmap& Bitmap) {
    if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == rsNull) return TRGB{};
    const TRowSource src = RowSourceOf(Bitmap);
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    pixdetail::AccessScope readOnly(Bitmap, true, false);
    std::vector<TRGB> buf(static_cast<size_t>(w));
    uint64_t r = 0, g = 0, b = 0;
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        if (!row) continue;
        convdetail::RowToRGB24(src, row, buf.data(), w);
        for (const TRGB& c : buf) {
            r += c.r;
            g += c.g;
            b += c.b;
        }
    }
    const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    return TRGB{static_cast<uint8_t>(b / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(r / n)};
}

int32_t ResolveBWThreshold(TRSBitmap& Source, int32_t Threshold) {
    if (Threshold == kBWThresholdAverage) return convdetail::TGreyWeights::FromSettings().Grey(CalcAverageColor(Source));
    if (Threshold != kBWThresholdMaxEntropy) return Threshold;
    std::array<int32_t, 256> hist;
    CalcGrayHistogram(Source, hist);
    const double total = static_cast<double>(Source.Width()) * Source.Height();
    if (total <= 0) return Threshold;
    std::array<double, 256> p{};
    double H = 0;
    for (int i = 0; i < 256; ++i) {
        p[i] = hist[i] / total;
        if (p[i] > 0) H -= p[i] * std::log(p[i]);
    }
    int32_t T = Threshold;
    double best = 0, P = 0, Ht = 0;
    for (int t = 1; t <= 255; ++t) {
        P += p[t - 1];
        if (p[t - 1] > 0) Ht -= p[t - 1] * std::log(p[t - 1]);
        if (P > 0 && P < 1) {
            const double phi = std::log(P - P * P) + Ht / P + (H - Ht) / (1 - P);
            if (phi > best) {
                best = phi;
                T = t;
            }
        }
    }
    return T;
}

void ConvertToBWThreshold(TRSBitmap& Source, TRSBitmap& Dest, int32_t Threshold, TProgressRec& Progress) {
    CheckBWDest(Source, Dest);
    if (Source.IsEmpty()) return;
    if (Source.PixelFormat() == rs1g) {
        CopyBWRows(Source, Dest);
        return;
    }
    const int32_t T = ResolveBWThreshold(Source, Threshold);
    const int32_t w = Source.Width();
    ForEachGreyRow(Source, &Dest, Progress, [&](int32_t y, uint8_t* grey) {
        for (int32_t x = 0; x < w; ++x) grey[x] = grey[x] >= T;
        auto* d = static_cast<uint8_t*>(Dest.GetScanLine(y));
        if (d) PackBits(grey, d, w);
    });
}

void ConvertToBWThresholdInPlace(TRSBitmap& Bitmap, int32_t Threshold, TProgressRec& Progress) {
    if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == rsNull) return;
    TRSBitmap bw;
    if (!AllocateBWLike(Bitmap, bw)) throw EOutOfMemory("Out of memory");
    ConvertToBWThreshold(Bitmap, bw, Threshold, Progress);
    Bitmap.AssignImage(&bw);
}

void ConvertToBWOrderedInPlace(TRSBitmap& Bitmap, TProgressRec& Progress) {
    if (Bitmap.PixelFormat() != rs24RGB || Bitmap.IsEmpty()) return;
    TRSBitmap bw;
    if (!AllocateBWLike(Bitmap, bw)) throw EOutOfMemory("Out of memory");
    const convdetail::TGreyWeights wt = convdetail::TGreyWeights::FromSettings();
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    {
        pixdetail::AccessScope readOnly(Bitmap, true, false);
        std::vector<uint8_t> on(static_cast<size_t>(w));
        for (int32_t y = 0; y < h; ++y) {
            const auto* s = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            auto* d = static_cast<uint8_t*>(bw.GetScanLine(y));
            if (s && d) {
                for (int32_t x = 0; x < w; ++x, s += 3) {
                    const int v = (s[0] >= 251 && s[1] >= 251 && s[2] >= 251) ? 64 : wt.Grey(s[2], s[1], s[0]) / 4;
                    on[x] = v > kBayer8[x & 7][y & 7];
                }
                PackBits(on.data(), d, w);
            }
            if (!DoProgress(Progress, static_cast<int32_t>(Trunc((y + 1) * 100.0 / (h + 0.5))))) break;
        }
    }
    Bitmap.AssignImage(&bw);
}

void ConvertToBWFloydSteinberg(TRSBitmap& Source, TRSBitmap& Dest, TProgressRec& Progress) {
    CheckBWDest(Source, Dest);
    if (Source.IsEmpty() || Source.PixelFormat() == rsNull) return;
    if (Source.PixelFormat() == rs1g) {
        CopyBWRows(Source, Dest);
        return;
    }
    const TRowSource src = RowSourceOf(Source);
    const int32_t w = Source.Width(), h = Source.Height();
    pixdetail::AccessScope readOnly(Source, true, false);
    std::vector<double> err(static_cast<size_t>(w), 0.0), next(static_cast<size_t>(w), 0.0);
    std::vector<uint8_t> grey(static_cast<size_t>(w)), on(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        const auto* row = static_cast<const uint8_t*>(Source.GetScanLine(y));
        if (row) {
            RowToGray8(src, row, grey.data(), w);
            const int32_t dir = (y & 1) ? -1 : 1;
            for (int32_t i = 0; i < w; ++i) {
                const int32_t x = dir > 0 ? i : w - 1 - i;
                const double g = grey[x] + err[x];
                const double f = std::floor(g + 0.5) < 128 ? 0.0 : 255.0;
                on[x] = f != 0.0;
                const double e = g - f;
                next[x] += 5 * e / 16;
                const int32_t ahead = x + dir, behind = x - dir;
                if (ahead >= 0 && ahead < w) {
                    err[ahead] += 7 * e / 16;
                    next[ahead] += e / 16;
                }
                if (behind >= 0 && behind < w) next[behind] += 3 * e / 16;
            }
            if (auto* d = static_cast<uint8_t*>(Dest.GetScanLine(y))) PackBits(on.data(), d, w);
        }
        std::swap(err, next);
        std::fill(next.begin(), next.end(), 0.0);
        if (!DoProgress(Progress, static_cast<int32_t>(Trunc(y * 100.0 / h)))) break;
    }
}

void ConvertToBWFloydSteinbergInPlace(TRSBitmap& Bitmap, TProgressRec& Progress) {
    if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == rsNull) return;
    TRSBitmap bw;
    if (!AllocateBWLike(Bitmap, bw)) throw EOutOfMemory("Out of memory");
    ConvertToBWFloydSteinberg(Bitmap, bw, Progress);
    Bitmap.AssignImage(&bw);
}

} // namespace rs
