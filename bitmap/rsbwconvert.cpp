// Black-and-white conversions: threshold (fixed, average colour, maximum entropy), ordered
// dither and Floyd-Steinberg error diffusion, and the grey histogram.
#include "rsbwconvert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "rsmessages.h"
#include "rsrowengine.h"
#include "rsxbitmaps_convert_p.h"
#include "rsxbitmaps_p.h"

namespace rs {

// Every conversion here decides each pixel into one byte per pixel and lets PackBits turn that row
// into bits, except a 1-bit source, whose rows are copied. Most paths first get grey levels
// through a TRowSource, which pairs the format's row routines with the bitmap's context; the
// ordered dither reads its colour bytes directly. The row loops run as TRSRowJob bands, so each
// band keeps its own buffers and totals, which are merged after Run; error diffusion is serial
// instead. The in-place variants fill a separate bitmap and hand it over with AssignImage at the
// end.
const uint8_t kBayer8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                               {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                               {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                               {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

namespace {

using enum TRSPixelFormat;

// The grey row of a bitmap's format, with the bitmap's palette and the settings' weights.
struct TRowSource {
    TRSRowContext Ctx;
    // May be null for a format without such a routine; RowToGray8 then delivers black.
    TRSRowRoutine ToGrey = nullptr;
    // Used for colour averages only; CalcAverageColor skips the rows when it is null.
    TRSRowRoutine ToPivot = nullptr;
    TRSPixelFormat Format = rsNull;
};

// Called once before a job starts; the bands then only read the result, so all rows are converted
// with the same context.
TRowSource RowSourceOf(TRSBitmap& Bitmap) {
    TRowSource r;
    r.Ctx = TRSRowContext::Of(Bitmap);
    r.Format = Bitmap.PixelFormat();
    r.ToGrey = PixelRows(r.Format).ToGrey;
    r.ToPivot = PixelRows(r.Format).ToPivot;
    return r;
}

// Dst must hold Width bytes. The zero fill matters because callers reuse one buffer for many rows
// and would otherwise see the levels of the row before.
void RowToGray8(const TRowSource& Src, const uint8_t* Row, uint8_t* Dst, int32_t Width) {
    if (Src.ToGrey)
        Src.ToGrey(Row, Dst, Width, 0, Src.Ctx);
    else
        std::fill_n(Dst, Width, uint8_t(0));
}

// The caller allocates Dest beforehand; a wrong format or size throws before any row is written.
void CheckBWDest(TRSBitmap& Source, TRSBitmap& Dest) {
    if (Dest.PixelFormat() != rs1g || Dest.Width() != Source.Width() || Dest.Height() != Source.Height())
        throw ERSException(SDestMustBe1Bit());
}

// An abort flag without an event is enough, since the flag takes effect through the job's progress
// callback.
bool ReportsProgress(const TProgressRec& p) {
    return static_cast<bool>(p.OnProgress) || p.Aborting != nullptr;
}

// Copies the used bytes of every row of a 1-bit Source.
void CopyBWRows(TRSBitmap& Source, TRSBitmap& Dest) {
    // Rounds up to whole bytes: a width of 10 gives 17 / 8 = 2 bytes. Row padding beyond them is
    // not copied.
    const size_t n = static_cast<size_t>((Source.Width() + 7) / 8);
    TRSRowJob job(0, Source.Height(), Source.Width());
    job.Reads(&Source).Writes(&Dest);
    job.ForEachRow([&](int32_t y) {
        if (const void* s = Source.GetScanLine(y))
            if (void* d = Dest.GetScanLine(y))
                std::memcpy(d, s, n);
    });
}

// Packs Width decisions (non-zero = white) into a 1-bit row.
void PackBits(const uint8_t* on, uint8_t* d, int32_t w) {
    // The first pixel goes to the most significant bit. With w = 10 the second byte takes two
    // pixels (0x80 and 0x40) and its six low bits stay 0. Bytes are assigned whole, so the old
    // content of d does not matter.
    for (int32_t x0 = 0; x0 < w; x0 += 8) {
        uint8_t byte = 0;
        const int32_t n = std::min(8, w - x0);
        for (int32_t i = 0; i < n; ++i)
            if (on[x0 + i])
                byte |= static_cast<uint8_t>(0x80 >> i);
        d[x0 >> 3] = byte;
    }
}

// Runs Row(y, greyRow) for each row of Source's grey levels (Dest, when given, written
// whole). With a reporting record, progress Trunc((y + 1) * 100 / (Height + 0.5)) after
// row y, and its abort flag stops the work.
template <class RowFn>
void ForEachGreyRow(TRSBitmap& Source, TRSBitmap* Dest, TProgressRec& Progress, RowFn fn) {
    const TRowSource src = RowSourceOf(Source);
    const int32_t w = Source.Width(), h = Source.Height();
    TRSRowJob job(0, h, w);
    job.Reads(&Source).Writes(Dest);
    if (ReportsProgress(Progress))
        job.Progress([&](int32_t done) {
            // The extra half row keeps the value below 100 even after the last row: with h = 4, 4
            // * 100 / 4.5 = 88.9 gives 88.
            return DoProgress(Progress, static_cast<int32_t>(Trunc(done * 100.0 / (h + 0.5))));
        });
    job.Run([&](TRSRowBand& band) {
        // One buffer per band. It is refilled for each row, so fn may overwrite it, but fn itself
        // can run on several bands at once and must guard what it shares.
        std::vector<uint8_t> grey(static_cast<size_t>(w));
        for (int32_t y = band.First; y < band.First + band.Count; ++y) {
            if (const auto* row = static_cast<const uint8_t*>(Source.GetScanLine(y))) {
                RowToGray8(src, row, grey.data(), w);
                fn(y, grey.data());
            }
            // Counts the row even when it could not be read; a false result ends the band early.
            if (!band.Done())
                return;
        }
    });
}

// A 1-bit bitmap of Bitmap's size in the same kind of storage.
bool AllocateBWLike(TRSBitmap& Bitmap, TRSBitmap& Out) {
    Out.SetMinFileSize(Bitmap.MinFileSize());
    // Failure is only returned; the callers raise EOutOfMemory while Bitmap still has its old
    // image.
    return Out.Allocate(Bitmap.Width(), Bitmap.Height(), rs1g);
}

} // namespace

// Hist is cleared first, so an empty bitmap gives all zeros rather than leaving the caller's old
// counts.
void CalcGrayHistogram(TRSBitmap& Bitmap, std::array<int32_t, 256>& Hist) {
    Hist.fill(0);
    if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == rsNull)
        return;
    const TRowSource src = RowSourceOf(Bitmap);
    const TRSPixelLayout& L = PixelLayout(src.Format);
    const int32_t w = Bitmap.Width();
    // Bilevel pixels count in bins 0 and 1; one-sample formats without palette count their
    // level (the high byte of a word, a Single limited to 0..1); the others their grey.
    const bool bits = L.Kind == TRSPixelKind::rspkBilevel;
    // A palette format is excluded because its samples are indexes, not levels; it goes through
    // the grey routine instead.
    const bool levels = !bits && L.Channels == 1 && !L.Palette;
    std::vector<std::array<int32_t, 256>> bandHist;
    TRSRowJob job(0, Bitmap.Height(), w);
    job.Reads(&Bitmap);
    // One histogram per band, picked by band.Index, lets the bands count without locking. The sums
    // below do not depend on how the rows were split.
    bandHist.resize(static_cast<size_t>(job.Bands()));
    job.Run([&](TRSRowBand& band) {
        std::array<int32_t, 256>& hist = bandHist[static_cast<size_t>(band.Index)];
        hist.fill(0);
        std::vector<uint8_t> grey(static_cast<size_t>(w));
        for (int32_t y = band.First; y < band.First + band.Count; ++y) {
            const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            if (!row)
                continue;
            if (bits) {
                for (int32_t x = 0; x < w; ++x)
                    ++hist[convdetail::BitAt(row, x)];
            } else if (levels) {
                // The unnamed argument only carries the sample type T, so the type is chosen once
                // per row and not for each pixel.
                WithSampleType(src.Format, [&]<class T>(T) {
                    for (int32_t x = 0; x < w; ++x)
                        ++hist[convdetail::SampleLevel<T>(row, x)];
                });
            } else {
                RowToGray8(src, row, grey.data(), w);
                for (int32_t x = 0; x < w; ++x)
                    ++hist[grey[x]];
            }
        }
    });
    for (const auto& h : bandHist)
        for (size_t i = 0; i < 256; ++i)
            Hist[i] += h[i];
}

// Averages each channel separately, rounding down: red values 10 and 15 give 25 / 2 = 12. An empty
// bitmap returns early, before the division by the pixel count.
TRGB CalcAverageColor(TRSBitmap& Bitmap) {
    if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == rsNull)
        return TRGB{};
    const TRowSource src = RowSourceOf(Bitmap);
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    struct TSums {
        // 64 bits are needed: at 255 per pixel a 32-bit sum would overflow after about 16.8
        // million pixels.
        uint64_t r = 0, g = 0, b = 0;
    };
    TRSRowJob job(0, h, w);
    job.Reads(&Bitmap);
    std::vector<TSums> sums(static_cast<size_t>(job.Bands()));
    job.Run([&](TRSRowBand& band) {
        TSums& t = sums[static_cast<size_t>(band.Index)];
        std::vector<TRGB> buf(static_cast<size_t>(w));
        for (int32_t y = band.First; y < band.First + band.Count; ++y) {
            const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            if (!row || !src.ToPivot)
                continue;
            src.ToPivot(row, reinterpret_cast<uint8_t*>(buf.data()), w, y, src.Ctx);
            for (const TRGB& c : buf) {
                t.r += c.r;
                t.g += c.g;
                t.b += c.b;
            }
        }
    });
    TSums all;
    for (const TSums& t : sums) {
        all.r += t.r;
        all.g += t.g;
        all.b += t.b;
    }
    const uint64_t n = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    // The initialiser follows TRGB's field order, blue first.
    return TRGB{static_cast<uint8_t>(all.b / n), static_cast<uint8_t>(all.g / n),
                static_cast<uint8_t>(all.r / n)};
}

// Only the two automatic constants are worked out from the image; any other Threshold is returned
// unchanged, without a range check.
int32_t ResolveBWThreshold(TRSBitmap& Source, int32_t Threshold) {
    if (Threshold == kBWThresholdAverage)
        return TRSGreyWeights::FromSettings().Grey(CalcAverageColor(Source));
    if (Threshold != kBWThresholdMaxEntropy)
        return Threshold;
    std::array<int32_t, 256> hist;
    CalcGrayHistogram(Source, hist);
    const double total = static_cast<double>(Source.Width()) * Source.Height();
    if (total <= 0)
        return Threshold;
    std::array<double, 256> p{};
    // Entropy of the whole histogram. Empty bins are skipped because the logarithm of 0 is not
    // finite.
    double H = 0;
    for (int i = 0; i < 256; ++i) {
        p[i] = hist[i] / total;
        if (p[i] > 0)
            H -= p[i] * std::log(p[i]);
    }
    // The first t of the largest phi among the levels that split the histogram (0 < P < 1).
    // phi may be 0 or below everywhere (two grey levels give exactly 0), and such an image
    // still has a split that keeps both levels apart.
    int32_t T = Threshold;
    double best = -std::numeric_limits<double>::infinity(), P = 0, Ht = 0;
    for (int t = 1; t <= 255; ++t) {
        // P is now the share of pixels below t, the same split as the conversion's test, where a
        // grey of at least T is white. Ht is the entropy sum of that lower part.
        P += p[t - 1];
        if (p[t - 1] > 0)
            Ht -= p[t - 1] * std::log(p[t - 1]);
        if (P > 0 && P < 1) {
            // P of 0 or 1 would divide by zero here. Example: half the pixels at 50 and half at
            // 200 give, for t = 51, P = 0.5, Ht = 0.347 and H = 0.693, so phi = -1.386 + 0.693 +
            // 0.693 = 0. It stays the same up to t = 200, and the strict comparison keeps 51.
            const double phi = std::log(P - P * P) + Ht / P + (H - Ht) / (1 - P);
            if (phi > best) {
                best = phi;
                T = t;
            }
        }
    }
    // For a flat image P jumps from 0 to 1, no t qualifies and the value passed in comes back;
    // ConvertToBWThreshold handles that with its second pass.
    return T;
}

void ConvertToBWThreshold(TRSBitmap& Source, TRSBitmap& Dest, int32_t Threshold, TProgressRec& Progress) {
    CheckBWDest(Source, Dest);
    if (Source.IsEmpty())
        return;
    // A source that is already 1-bit is copied as it is: the threshold is not used and no progress
    // is reported.
    if (Source.PixelFormat() == rs1g) {
        CopyBWRows(Source, Dest);
        return;
    }
    const int32_t w = Source.Width();
    // Which sides of the threshold the pixels fell on.
    std::atomic<bool> sawBlack{false}, sawWhite{false};
    // Can run twice, reading Source anew each time, since Dest no longer holds the grey levels.
    const auto pass = [&](int32_t T, TProgressRec& rec) {
        ForEachGreyRow(Source, &Dest, rec, [&](int32_t y, uint8_t* grey) {
            bool black = false, white = false;
            for (int32_t x = 0; x < w; ++x) {
                // Replaces the level by the decision in the same buffer: with T = 128, 127 becomes
                // 0 and 128 becomes 1.
                grey[x] = grey[x] >= T;
                white |= grey[x] != 0;
                black |= grey[x] == 0;
            }
            // Bands share these flags. They are only ever set to true and are read after the job
            // has ended, so relaxed stores are enough, at most one per flag and row.
            if (white)
                sawWhite.store(true, std::memory_order_relaxed);
            if (black)
                sawBlack.store(true, std::memory_order_relaxed);
            if (auto* d = static_cast<uint8_t*>(Dest.GetScanLine(y)))
                PackBits(grey, d, w);
        });
    };
    pass(ResolveBWThreshold(Source, Threshold), Progress);
    // An automatic threshold that separates nothing (a flat image, or one whose few levels
    // all lie on one side of the average) would make the whole image white: the image keeps
    // its level instead, black below the middle grey and white from it.
    const bool automatic = Threshold == kBWThresholdAverage || Threshold == kBWThresholdMaxEntropy;
    const bool aborted = Progress.Aborting != nullptr && *Progress.Aborting;
    // An aborted pass may have seen only part of the image, so its flags prove nothing and no
    // second pass follows.
    if (automatic && !aborted && sawBlack.load() != sawWhite.load()) {
        // A separate record keeps the caller's progress from starting over during the second pass.
        TProgressRec quiet;
        pass(kBWThresholdMiddle, quiet);
    }
}

void ConvertToBWThresholdInPlace(TRSBitmap& Bitmap, int32_t Threshold, TProgressRec& Progress) {
    if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == rsNull)
        return;
    TRSBitmap bw;
    if (!AllocateBWLike(Bitmap, bw))
        throw EOutOfMemory(SOutOfMemory());
    ConvertToBWThreshold(Bitmap, bw, Threshold, Progress);
    // Bitmap keeps its image until here because the conversion may read it twice. An exception
    // before this point leaves it as it was.
    Bitmap.AssignImage(&bw);
}

// Takes rs24RGB only; any other format returns unchanged and without an error.
void ConvertToBWOrderedInPlace(TRSBitmap& Bitmap, TProgressRec& Progress) {
    if (Bitmap.PixelFormat() != rs24RGB || Bitmap.IsEmpty())
        return;
    TRSBitmap bw;
    if (!AllocateBWLike(Bitmap, bw))
        throw EOutOfMemory(SOutOfMemory());
    const TRSGreyWeights wt = TRSGreyWeights::FromSettings();
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    {
        TRSRowJob job(0, h, w);
        job.Reads(&Bitmap).Writes(&bw);
        if (ReportsProgress(Progress))
            job.Progress([&](int32_t done) {
                return DoProgress(Progress, static_cast<int32_t>(Trunc(done * 100.0 / (h + 0.5))));
            });
        job.Run([&](TRSRowBand& band) {
            std::vector<uint8_t> on(static_cast<size_t>(w));
            for (int32_t y = band.First; y < band.First + band.Count; ++y) {
                const auto* s = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
                auto* d = static_cast<uint8_t*>(bw.GetScanLine(y));
                if (s && d) {
                    for (int32_t x = 0; x < w; ++x, s += 3) {
                        // Dividing by 4 brings grey 0..255 to 0..63, the range of the matrix. A
                        // grey of 255 gives 63, which does not exceed the cell 63, so near-white
                        // pixels get 64 to be white in every cell. A grey of 100 gives 25 and is
                        // white on cells 0 to 24.
                        const int v =
                            (s[0] >= 251 && s[1] >= 251 && s[2] >= 251) ? 64 : wt.Grey(s[2], s[1], s[0]) / 4;
                        // x selects the first index and y the second. Both come from the position
                        // in the image, so the pattern joins up across bands.
                        on[x] = v > kBayer8[x & 7][y & 7];
                    }
                    PackBits(on.data(), d, w);
                }
                if (!band.Done())
                    return;
            }
        });
    }
    Bitmap.AssignImage(&bw);
}

void ConvertToBWFloydSteinberg(TRSBitmap& Source, TRSBitmap& Dest, TProgressRec& Progress) {
    CheckBWDest(Source, Dest);
    if (Source.IsEmpty() || Source.PixelFormat() == rsNull)
        return;
    if (Source.PixelFormat() == rs1g) {
        CopyBWRows(Source, Dest);
        return;
    }
    const TRowSource src = RowSourceOf(Source);
    const int32_t w = Source.Width(), h = Source.Height();
    // Each row takes the error of the row above: one band, in order.
    TRSRowJob job(0, h, w);
    job.Reads(&Source).Writes(&Dest).Serial();
    if (ReportsProgress(Progress))
        job.Progress([&](int32_t done) {
            // done is one more than the row just finished, so h = 4 reports 0, 25, 50 and 75.
            return DoProgress(Progress, static_cast<int32_t>(Trunc((done - 1) * 100.0 / h)));
        });
    // err holds what the current row still has to absorb, next what it passes to the row below.
    // Doubles keep the fractions of the sixteenths.
    std::vector<double> err(static_cast<size_t>(w), 0.0), next(static_cast<size_t>(w), 0.0);
    std::vector<uint8_t> grey(static_cast<size_t>(w)), on(static_cast<size_t>(w));
    job.ForEachRow([&](int32_t y) {
        const auto* row = static_cast<const uint8_t*>(Source.GetScanLine(y));
        if (row) {
            RowToGray8(src, row, grey.data(), w);
            // Odd rows run from right to left; ahead and behind turn with the direction.
            const int32_t dir = (y & 1) ? -1 : 1;
            for (int32_t i = 0; i < w; ++i) {
                const int32_t x = dir > 0 ? i : w - 1 - i;
                const double g = grey[x] + err[x];
                // The level plus its error may lie outside 0..255 and is not clamped. It is
                // rounded to the nearest integer first, so 127.5 already counts as 128 and turns
                // white.
                const double f = std::floor(g + 0.5) < 128 ? 0.0 : 255.0;
                on[x] = f != 0.0;
                // The shares are 5, 7, 1 and 3 sixteenths. A grey of 100 without earlier error
                // turns black with e = 100: 31.25 goes below, 43.75 ahead, 6.25 below ahead and
                // 18.75 below behind.
                const double e = g - f;
                next[x] += 5 * e / 16;
                const int32_t ahead = x + dir, behind = x - dir;
                // Shares that would fall outside the row are dropped, not given to another pixel.
                if (ahead >= 0 && ahead < w) {
                    err[ahead] += 7 * e / 16;
                    next[ahead] += e / 16;
                }
                if (behind >= 0 && behind < w)
                    next[behind] += 3 * e / 16;
            }
            if (auto* d = static_cast<uint8_t*>(Dest.GetScanLine(y)))
                PackBits(on.data(), d, w);
        }
        // Done for unreadable rows too, so the error meant for such a row is discarded and not
        // carried further down. next must be cleared because the loop only adds to it.
        std::swap(err, next);
        std::fill(next.begin(), next.end(), 0.0);
    });
}

void ConvertToBWFloydSteinbergInPlace(TRSBitmap& Bitmap, TProgressRec& Progress) {
    if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == rsNull)
        return;
    TRSBitmap bw;
    if (!AllocateBWLike(Bitmap, bw))
        throw EOutOfMemory(SOutOfMemory());
    // Works into a second bitmap because the grey levels of later rows are still needed while
    // earlier ones are written.
    ConvertToBWFloydSteinberg(Bitmap, bw, Progress);
    Bitmap.AssignImage(&bw);
}

} // namespace rs
