// Fast resampling passes. See rsresamplefast.h for what each routine computes.
//
// Implementation notes
//  - Every pass streams: intermediate (horizontally resampled) rows are kept only while a
//    destination row needs them, in a small cache per row band, so memory stays at a few
//    rows whatever the image size.
//  - Memory bitmaps of enough pixels run in row bands of the destination on several
//    threads (GetProcessingThreadCount). A band computes the intermediate rows it needs
//    itself, so bands share nothing but the read-only source and tables. File-backed and
//    virtual bitmaps hand out one row window at a time and are worked on serially.
//  - The area-interpolated routines cut both axes into pieces (the intersections of source
//    and destination pixels). Where the value of a piece is linear in the source pixels
//    (shrinking, and bilinear enlargement without the alpha rule) the pieces of each
//    destination column and row are summed into a short list of weights once, and the
//    image runs through a separable weighted sum with those weights. The other cases
//    (bicubic enlargement, which rounds and limits inside, and the alpha rule) walk the
//    pieces one by one.
#include "rsresamplefast.h"
#include "rscpufeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <vector>

#include "rsdibhelpers.h"
#include "rsmath.h"
#include "rsresample_p.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace rs {

namespace {

// ---------------------------------------------------------------------------
// Shared helpers

void Report(TObject* Sender, const TRSProgressEvent& OnProgress, int64_t Percent) {
    if (OnProgress)
        OnProgress(Sender, static_cast<int32_t>(Percent));
}

template <typename T> inline T LoadSample(const uint8_t* Row, int64_t Index) {
    T v;
    std::memcpy(&v, Row + Index * static_cast<int64_t>(sizeof(T)), sizeof(T));
    return v;
}
template <typename T> inline void StoreSample(uint8_t* Row, int64_t Index, T V) {
    std::memcpy(Row + Index * static_cast<int64_t>(sizeof(T)), &V, sizeof(T));
}

// A window of consecutive intermediate rows First .. First + Count - 1, each computed once
// by Make(row, buffer) when first asked for. Rows are asked for in non-decreasing ranges.
template <typename V> class TRowWindow {
  public:
    TRowWindow(size_t RowSize, std::function<void(int32_t, V*)> Make)
        : fSize(RowSize), fMake(std::move(Make)) {}

    // Makes rows A..B (inclusive) available; earlier rows are dropped.
    void Need(int32_t A, int32_t B) {
        while (!fRows.empty() && fFirst < A) {
            fFree.push_back(std::move(fRows.front()));
            fRows.pop_front();
            ++fFirst;
        }
        if (fRows.empty())
            fFirst = A;
        for (int32_t y = fFirst + static_cast<int32_t>(fRows.size()); y <= B; ++y) {
            std::vector<V> buf;
            if (!fFree.empty()) {
                buf = std::move(fFree.back());
                fFree.pop_back();
            }
            buf.resize(fSize);
            fMake(y, buf.data());
            fRows.push_back(std::move(buf));
        }
    }
    const V* Row(int32_t Y) const { return fRows[static_cast<size_t>(Y - fFirst)].data(); }

  private:
    size_t fSize;
    std::function<void(int32_t, V*)> fMake;
    std::deque<std::vector<V>> fRows;
    std::vector<std::vector<V>> fFree;
    int32_t fFirst = 0;
};

// Runs Work(BandFirst, BandCount, Serial) over the destination rows of Job, in bands where
// the engine allows them. Serial is true when one band does all the rows (on this thread):
// the passes then report their own fine-grained progress; with several bands the caller
// reports once the pass is done. Returns whether the pass ran in one band.
template <class WorkFn> bool RunPass(TRSRowJob& Job, WorkFn&& Work) {
    const bool serial = Job.Bands() <= 1;
    Job.Run([&](TRSRowBand& Band) { Work(Band.First, Band.Count, serial); });
    return serial;
}

// ---------------------------------------------------------------------------
// Fast linear resampling

// How one axis maps: a factor of exactly 1 passes the samples through.
enum class TAxisMode : uint8_t { Same, Enlarge, Shrink };

struct TLinearAxis {
    TAxisMode Mode = TAxisMode::Same;
    std::vector<int32_t> A, B; // enlarging: base and next sample; shrinking: first and last
    std::vector<double> F;     // enlarging: weight of the next sample
};

// Column table (Columns = true) or the row rule of the vertical pass for N source samples
// and N2 destination samples, for destination indexes From..To.
TLinearAxis MakeLinearAxis(int32_t N, int32_t N2, int32_t From, int32_t To, bool Columns) {
    TLinearAxis t;
    const double a = static_cast<double>(N2) / N;
    t.A.assign(static_cast<size_t>(N2), 0);
    t.B.assign(static_cast<size_t>(N2), 0);
    t.F.assign(static_cast<size_t>(N2), 0.0);
    if (N == N2) {
        t.Mode = TAxisMode::Same;
        for (int32_t i = From; i <= To; ++i)
            t.A[i] = t.B[i] = i;
        return t;
    }
    t.Mode = a > 1 ? TAxisMode::Enlarge : TAxisMode::Shrink;
    for (int32_t i = From; i <= To; ++i) {
        const double xi = i / a;
        if (a > 1) {
            const auto b = static_cast<int32_t>(std::min<int64_t>(Trunc(xi), N - 1));
            t.A[i] = b;
            t.F[i] = xi - b;
            t.B[i] = std::min(b + 1, N - 1);
        } else {
            const auto s = static_cast<int32_t>(std::min<int64_t>(Round(xi), N - 1));
            const double last = std::min(i + 1, N2 - 1) / a;
            auto e = static_cast<int32_t>(Columns ? Round(last + 1e-10) : Round(last));
            e = std::clamp(e, s, N - 1);
            t.A[i] = s;
            t.B[i] = e;
        }
    }
    return t;
}

// Exact quotients v / n by a multiplication, for 0 <= v < 2^24 and 1 <= n <= 2^16 (the
// reciprocal rounded up with 40 fraction bits errs by less than 1 / n over that range).
class TExactDivider {
  public:
    static constexpr uint32_t kMaxValue = 1u << 24;
    static constexpr uint32_t kMaxDivisor = 1u << 16;
    explicit TExactDivider(uint32_t N = 1) : fM(((uint64_t(1) << 40) + N - 1) / N) {}
    uint32_t operator()(uint32_t V) const { return static_cast<uint32_t>((uint64_t(V) * fM) >> 40); }
    // Whether sums of up to N samples below Limit are covered.
    static bool Covers(int64_t N, int64_t Limit) {
        return N >= 1 && N <= kMaxDivisor && N * Limit < kMaxValue;
    }

  private:
    uint64_t fM;
};

// Row Out (N 8-bit samples) between the intermediate rows U and L (samples 0 .. 255) at
// the fraction F (0 <= F < 1): Round (U + F * (L - U)) with the same double arithmetic.
// The value lies between the two samples, so it is never negative nor above 255, and
// Round's halves-to-even reduces to the truncation plus one when the fraction is above a
// half, or is a half and the truncation odd: a loop without branches that the compiler
// turns into vector code.
void InterpolateRow8(const int32_t* __restrict U, const int32_t* __restrict L, double F,
                     uint8_t* __restrict Out, size_t N) {
    for (size_t i = 0; i < N; ++i) {
        const double x = U[i] + F * (L[i] - U[i]);
        const int32_t t = static_cast<int32_t>(x);
        const double fr = x - t;
        Out[i] = static_cast<uint8_t>(
            t + (static_cast<int32_t>(fr > 0.5) | (static_cast<int32_t>(fr == 0.5) & t)));
    }
}

// The sums of the NC samples of pixels A .. B of a row of 8-bit samples.
template <int NC> inline void SumCell8(const uint8_t* S, int32_t A, int32_t B, uint32_t* Sum) {
    for (int32_t x = A; x <= B; ++x)
        for (int c = 0; c < NC; ++c)
            Sum[c] += S[static_cast<size_t>(x) * NC + c];
}

// One row of 8-bit samples shrunk horizontally: cell i (Count cells) averages the source
// pixels A[i] .. B[i], its sums divided by D[i].
template <int NC>
void ShrinkRow8(const uint8_t* S, int32_t* __restrict Out, const int32_t* __restrict A,
                const int32_t* __restrict B, const TExactDivider* __restrict D, int32_t Count) {
    for (int32_t i = 0; i < Count; ++i) {
        uint32_t sum[NC] = {};
        SumCell8<NC>(S, A[i], B[i], sum);
        for (int c = 0; c < NC; ++c)
            Out[static_cast<size_t>(i) * NC + c] = static_cast<int32_t>(D[i](sum[c]));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// ShrinkRow8 for one or three samples a pixel: the cell's bytes come in 16-byte loads of whole pixels (five
// or sixteen), the bytes past the cell are masked off and each sample is added up across the load by one sum
// of absolute differences. S holds Avail readable bytes; a cell whose last load would reach past them is
// summed sample by sample.
template <int NC>
void ShrinkRow8Simd(const uint8_t* S, int64_t Avail, int32_t* __restrict Out, const int32_t* __restrict A,
                    const int32_t* __restrict B, const TExactDivider* __restrict D, int32_t Count) {
    static_assert(NC == 1 || NC == 3);
    constexpr int32_t kPer = 16 / NC; // pixels of a load
    struct TMasks {
        __m128i Len[kPer + 1]; // the first NC * n bytes
        __m128i Sample[NC];    // the bytes of sample c of the load's pixels
    };
    static const TMasks kMasks = [] {
        TMasks m;
        alignas(16) uint8_t b[16];
        for (int n = 0; n <= kPer; ++n) {
            for (int k = 0; k < 16; ++k)
                b[k] = k < NC * n ? 0xFF : 0;
            m.Len[n] = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
        }
        for (int c = 0; c < NC; ++c) {
            for (int k = 0; k < 16; ++k)
                b[k] = (k < NC * kPer && k % NC == c) ? 0xFF : 0;
            m.Sample[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
        }
        return m;
    }();
    const __m128i zero = _mm_setzero_si128();
    for (int32_t i = 0; i < Count; ++i) {
        const int32_t a = A[i], b = B[i];
        uint32_t sum[NC] = {};
        if (static_cast<int64_t>(b) * NC + 16 > Avail) {
            SumCell8<NC>(S, a, b, sum);
        } else {
            __m128i acc[NC];
            for (int c = 0; c < NC; ++c)
                acc[c] = zero;
            const uint8_t* p = S + static_cast<size_t>(a) * NC;
            for (int32_t left = b - a + 1;; p += kPer * NC, left -= kPer) {
                const int32_t n = left > kPer ? kPer : left;
                const __m128i v =
                    _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), kMasks.Len[n]);
                for (int c = 0; c < NC; ++c)
                    acc[c] = _mm_add_epi64(
                        acc[c], _mm_sad_epu8(NC == 1 ? v : _mm_and_si128(v, kMasks.Sample[c]), zero));
                if (left <= kPer)
                    break;
            }
            for (int c = 0; c < NC; ++c)
                sum[c] = static_cast<uint32_t>(_mm_cvtsi128_si32(acc[c]) +
                                               _mm_cvtsi128_si32(_mm_srli_si128(acc[c], 8)));
        }
        for (int c = 0; c < NC; ++c)
            Out[static_cast<size_t>(i) * NC + c] = static_cast<int32_t>(D[i](sum[c]));
    }
}
#endif

std::atomic<bool> gFastLinearSimd{true};

// Source (SX, SY, W, H) of Src, a part inside it, resampled into the whole of Dst.
template <typename T, int NC>
void FastLinear(TRSBitmap& Src, int32_t SX, int32_t SY, int32_t W, int32_t H, TRSBitmap& Dst,
                const TRect* Rect, TObject* Sender, const TRSProgressEvent& OnProgress) {
    const int32_t W2 = Dst.Width(), H2 = Dst.Height();
    if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0)
        return;
    constexpr int32_t kMax = (1 << (8 * sizeof(T))) - 1;
    int32_t cx1 = 0, cy1 = 0, cx2 = W2 - 1, cy2 = H2 - 1;
    if (Rect && !(Rect->Left == 0 && Rect->Top == 0 && Rect->Right == -1 && Rect->Bottom == -1)) {
        cx1 = std::clamp(Rect->Left, 0, W2 - 1);
        cx2 = std::clamp(Rect->Right, 0, W2 - 1);
        cy1 = std::clamp(Rect->Top, 0, H2 - 1);
        cy2 = std::clamp(Rect->Bottom, 0, H2 - 1);
        if (cx1 > cx2 || cy1 > cy2)
            return;
    }
    constexpr int32_t kPix = NC * static_cast<int32_t>(sizeof(T));
    if (W == W2 && H == H2) {
        const size_t bytes = static_cast<size_t>(cx2 - cx1 + 1) * kPix;
        for (int32_t y = cy1; y <= cy2; ++y) {
            const auto* s =
                static_cast<const uint8_t*>(Src.GetScanLine(SY + y)) + static_cast<size_t>(SX) * kPix;
            std::vector<uint8_t> row(s + static_cast<size_t>(cx1) * kPix,
                                     s + static_cast<size_t>(cx1) * kPix + bytes);
            auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
            std::memcpy(d + static_cast<size_t>(cx1) * kPix, row.data(), bytes);
        }
        return;
    }
    const TLinearAxis cols = MakeLinearAxis(W, W2, cx1, cx2, true);
    const TLinearAxis rows = MakeLinearAxis(H, H2, cy1, cy2, false);
    const int32_t cw = cx2 - cx1 + 1;
    const size_t rowSize = static_cast<size_t>(cw) * NC;
    const double denom = H + H2 + 0.5;

    // Shrinking 8-bit samples: the cell sums are divided by multiplication (each cell has
    // its own width, so the divisors are made once per column).
    std::vector<TExactDivider> colDiv;
    if constexpr (sizeof(T) == 1) {
        bool covered = cols.Mode == TAxisMode::Shrink;
        for (int32_t i = cx1; covered && i <= cx2; ++i)
            covered = TExactDivider::Covers(cols.B[i] - cols.A[i] + 1, kMax + 1);
        if (covered)
            for (int32_t i = cx1; i <= cx2; ++i)
                colDiv.emplace_back(static_cast<uint32_t>(cols.B[i] - cols.A[i] + 1));
    }

    // Horizontal pass of source row y into Out (cw pixels).
    // Readable bytes of a source row from the part's left edge on.
    const int64_t avail = (static_cast<int64_t>(Src.Width()) - SX) * kPix;
    [[maybe_unused]] const bool simd = FastLinearSimdEnabled();
    auto horizontal = [&](const uint8_t* S, int32_t* Out) {
#if defined(__x86_64__) && defined(__GNUC__)
        if constexpr ((NC == 1 || NC == 3) && sizeof(T) == 1) {
            if (!colDiv.empty() && simd) {
                ShrinkRow8Simd<NC>(S, avail, Out, cols.A.data() + cx1, cols.B.data() + cx1, colDiv.data(),
                                   cw);
                return;
            }
        }
#endif
        if (!colDiv.empty()) {
            ShrinkRow8<NC>(S, Out, cols.A.data() + cx1, cols.B.data() + cx1, colDiv.data(), cw);
            return;
        }
        for (int32_t i = cx1; i <= cx2; ++i) {
            int32_t* o = Out + static_cast<size_t>(i - cx1) * NC;
            const int32_t a = cols.A[i], b = cols.B[i];
            switch (cols.Mode) {
            case TAxisMode::Same:
                for (int c = 0; c < NC; ++c)
                    o[c] = LoadSample<T>(S, int64_t(a) * NC + c);
                break;
            case TAxisMode::Enlarge: {
                const double f = cols.F[i];
                for (int c = 0; c < NC; ++c) {
                    const int32_t pa = LoadSample<T>(S, int64_t(a) * NC + c);
                    const int32_t pb = LoadSample<T>(S, int64_t(b) * NC + c);
                    o[c] = static_cast<int32_t>(Round(pa + f * (pb - pa)));
                }
                break;
            }
            case TAxisMode::Shrink:
                for (int c = 0; c < NC; ++c) {
                    int64_t sum = 0;
                    for (int32_t x = a; x <= b; ++x)
                        sum += LoadSample<T>(S, int64_t(x) * NC + c);
                    o[c] = static_cast<int32_t>(sum / (b - a + 1));
                }
                break;
            }
        }
    };

    TRSRowJob job(cy1, cy2 - cy1 + 1, cw);
    job.Reads(&Src).Uses(&Dst); // only the columns of the rectangle are written
    const bool serial = RunPass(job, [&](int32_t First, int32_t Count, bool Serial) {
        int64_t done = 0; // units (source rows, destination rows) completed, serial only
        auto tick = [&] {
            if (Serial)
                Report(Sender, OnProgress, Trunc(static_cast<double>(done) * 100 / denom));
            ++done;
        };
        TRowWindow<int32_t> window(rowSize, [&](int32_t y, int32_t* Out) {
            horizontal(static_cast<const uint8_t*>(Src.GetScanLine(SY + y)) + static_cast<size_t>(SX) * kPix,
                       Out);
            tick();
        });
        std::vector<uint32_t> acc; // shrinking: the column sums of a destination row
        for (int32_t r = First; r < First + Count; ++r) {
            int32_t a = rows.A[r], b = rows.B[r];
            window.Need(a, b);
            auto* d = static_cast<uint8_t*>(Dst.GetScanLine(r)) + static_cast<size_t>(cx1) * kPix;
            switch (rows.Mode) {
            case TAxisMode::Same: {
                const int32_t* u = window.Row(a);
                for (size_t i = 0; i < rowSize; ++i)
                    StoreSample<T>(d, static_cast<int64_t>(i), static_cast<T>(std::clamp(u[i], 0, kMax)));
                break;
            }
            case TAxisMode::Enlarge: {
                const int32_t* u = window.Row(a);
                const int32_t* l = window.Row(b);
                const double f = rows.F[r];
                if constexpr (sizeof(T) == 1) {
                    InterpolateRow8(u, l, f, d, rowSize);
                    break;
                }
                for (size_t i = 0; i < rowSize; ++i) {
                    const int64_t v = Round(u[i] + f * (l[i] - u[i]));
                    StoreSample<T>(d, static_cast<int64_t>(i),
                                   static_cast<T>(std::clamp<int64_t>(v, 0, kMax)));
                }
                break;
            }
            case TAxisMode::Shrink: {
                const int32_t n = b - a + 1;
                if (TExactDivider::Covers(n, kMax + 1)) {
                    // Row by row into the sums (the samples are averages, 0 .. kMax).
                    acc.assign(window.Row(a), window.Row(a) + rowSize);
                    for (int32_t y = a + 1; y <= b; ++y) {
                        const int32_t* u = window.Row(y);
                        for (size_t i = 0; i < rowSize; ++i)
                            acc[i] += static_cast<uint32_t>(u[i]);
                    }
                    const TExactDivider dv(static_cast<uint32_t>(n));
                    for (size_t i = 0; i < rowSize; ++i)
                        StoreSample<T>(d, static_cast<int64_t>(i), static_cast<T>(dv(acc[i])));
                    break;
                }
                for (size_t i = 0; i < rowSize; ++i) {
                    int64_t sum = 0;
                    for (int32_t y = a; y <= b; ++y)
                        sum += window.Row(y)[i];
                    StoreSample<T>(d, static_cast<int64_t>(i),
                                   static_cast<T>(std::clamp<int64_t>(sum / n, 0, kMax)));
                }
                break;
            }
            }
            tick();
        }
    });
    if (!serial)
        Report(Sender, OnProgress, Trunc((H + cy2) * 100.0 / denom));
}

// ---------------------------------------------------------------------------
// 1-bit helpers

inline bool Bit(const uint8_t* Row, int32_t X) {
    return (Row[X >> 3] & (0x80 >> (X & 7))) != 0;
}
inline int32_t RowBytes1(int32_t W) {
    return (W + 7) / 8;
}

// Projection shared by the 24-bit and 1-bit sources. Deciding(row, x) tells whether the
// source pixel decides its cell (black for black-wins, white for white-wins).
template <typename DecideFn>
void Project(TRSBitmap& Src, TRSBitmap& Dst, bool WhiteWins, TObject* Sender,
             const TRSProgressEvent& OnProgress, DecideFn Deciding) {
    const int32_t W = Src.Width(), H = Src.Height(), W2 = Dst.Width(), H2 = Dst.Height();
    if (W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || &Src == &Dst)
        return;
    if (Dst.PixelFormat() != TRSPixelFormat::rs1g && !Dst.Allocate(W2, H2, TRSPixelFormat::rs1g))
        return;
    std::vector<int32_t> xk(static_cast<size_t>(W2));
    for (int32_t k = 0; k < W2; ++k)
        xk[k] = static_cast<int32_t>(static_cast<int64_t>(k) * W / W2);
    const int32_t nb = RowBytes1(W2);
    TRSRowJob job(0, H2, W2);
    job.Reads(&Src).Writes(&Dst);
    job.Progress([&](int32_t done) {
        Report(Sender, OnProgress, Trunc((done - 1) * 100 / (H2 + 0.5)));
        return true;
    });
    job.Run([&](TRSRowBand& band) {
        std::vector<uint8_t> out(static_cast<size_t>(nb));
        std::vector<uint8_t> decided(static_cast<size_t>(W2));
        std::vector<uint8_t> srcRow(static_cast<size_t>(Src.RowLen()));
        for (int32_t j = band.First; j < band.First + band.Count; ++j) {
            const int32_t r0 = j == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(j - 1) * H / H2);
            const int32_t r1 = static_cast<int32_t>(static_cast<int64_t>(j) * H / H2);
            std::fill(decided.begin(), decided.end(), 0);
            for (int32_t y = r0; y <= r1; ++y) {
                const auto* s = static_cast<const uint8_t*>(Src.GetScanLine(y));
                if (!s)
                    continue;
                std::memcpy(srcRow.data(), s, srcRow.size());
                for (int32_t k = 0; k < W2; ++k) {
                    if (decided[k])
                        continue;
                    const int32_t c0 = k == 0 ? 0 : xk[k - 1], c1 = xk[k];
                    for (int32_t x = c0; x <= c1; ++x)
                        if (Deciding(srcRow.data(), x)) {
                            decided[k] = 1;
                            break;
                        }
                }
            }
            std::fill(out.begin(), out.end(), WhiteWins ? 0x00 : 0xFF);
            for (int32_t k = 0; k < W2; ++k)
                if (decided[k])
                    SetBit(out.data(), k, WhiteWins);
            if (auto* d = static_cast<uint8_t*>(Dst.GetScanLine(j)))
                std::memcpy(d, out.data(), out.size());
            if (!band.Done())
                return;
        }
    });
}

// ---------------------------------------------------------------------------
// Area-interpolated resampling

// One piece of an axis: the intersection of source pixel Src with destination pixel Dst,
// Len long; Frac is where the piece ends inside its source pixel (1 at the pixel's end).
struct TPiece {
    int32_t Src;
    int32_t Dst;
    double Len;
    double Frac;
};

std::vector<TPiece> CutAxis(int32_t N, int32_t N2) {
    const double r = static_cast<double>(N) / N2;
    std::vector<TPiece> p;
    p.reserve(static_cast<size_t>(N) + N2);
    double pos = 0;
    int32_t x = 0, k = 0;
    while (k < N2 && x < N) {
        const double d = (k + 1) * r;
        const double s = x + 1;
        if (d < s + 1e-4) {
            const bool both = d > s - 1e-4;
            p.push_back({x, k, d - pos, both ? 1.0 : d - x});
            pos = d;
            ++k;
            if (both)
                ++x;
        } else {
            p.push_back({x, k, s - pos, 1.0});
            pos = s;
            ++x;
        }
    }
    // Only a failure of the tolerance could leave destination pixels uncovered.
    for (; k < N2; ++k) {
        const double d = (k + 1) * r;
        p.push_back({N - 1, k, std::max(d - pos, 0.0), 1.0});
        pos = d;
    }
    return p;
}

// Index of the first piece of each destination pixel, plus the end.
std::vector<size_t> FirstPieces(const std::vector<TPiece>& P, int32_t N2) {
    std::vector<size_t> f(static_cast<size_t>(N2) + 1, P.size());
    for (size_t i = P.size(); i-- > 0;)
        f[P[i].Dst] = i;
    return f;
}

// The summed weights of one axis: destination pixel k is
// Scale x sum over t < Taps of W[k * Taps + t] x p(Start[k] + t).
struct TAxisWeights {
    int32_t Taps = 1;
    std::vector<int32_t> Start;
    std::vector<double> W;
};

TAxisWeights SumAxis(const std::vector<TPiece>& P, int32_t N, int32_t N2, bool Enlarge, double Scale) {
    TAxisWeights a;
    a.Start.assign(static_cast<size_t>(N2), 0);
    std::vector<int32_t> last(static_cast<size_t>(N2), 0);
    for (const auto& pc : P) {
        const int32_t hi = Enlarge ? std::min(pc.Src + 1, N - 1) : pc.Src;
        auto& s = a.Start[pc.Dst];
        auto& l = last[pc.Dst];
        if (&pc == &P.front() || pc.Dst != (&pc - 1)->Dst) {
            s = pc.Src;
            l = hi;
        } else {
            s = std::min(s, pc.Src);
            l = std::max(l, hi);
        }
    }
    for (int32_t k = 0; k < N2; ++k)
        a.Taps = std::max(a.Taps, last[k] - a.Start[k] + 1);
    a.Taps = std::min(a.Taps, N);
    for (int32_t k = 0; k < N2; ++k)
        a.Start[k] = std::min(a.Start[k], N - a.Taps);
    a.W.assign(static_cast<size_t>(N2) * a.Taps, 0.0);
    for (const auto& pc : P) {
        double* w = a.W.data() + static_cast<size_t>(pc.Dst) * a.Taps;
        const int32_t s = a.Start[pc.Dst];
        if (Enlarge) {
            w[pc.Src - s] += pc.Len * (1 - pc.Frac) * Scale;
            w[std::min(pc.Src + 1, N - 1) - s] += pc.Len * pc.Frac * Scale;
        } else {
            w[pc.Src - s] += pc.Len * Scale;
        }
    }
    return a;
}

// ---- separable weighted sums ----
// The row kernels are built for AVX2 beside the baseline (rscpufeatures.h); neither uses
// fused multiply-add, so both give the same bits.
#define RS_ROW_KERNEL RS_AVX2_CLONES

// Rounding of a finished sample: limited to 0..Max, halves to even. Written so that the
// compiler turns the row loops into vector code.
template <typename Acc> inline int32_t RoundLimited(Acc V, Acc Max) {
    V = V < Acc(0) ? Acc(0) : V;
    V = V > Max ? Max : V;
    const auto t = static_cast<int32_t>(V);
    const Acc d = V - static_cast<Acc>(t);
    return t + static_cast<int32_t>((d > Acc(0.5)) | ((d == Acc(0.5)) & ((t & 1) != 0)));
}

template <typename T, typename Acc> RS_ROW_KERNEL void StoreRow(const Acc* V, uint8_t* D, size_t N) {
    constexpr Acc kMax = static_cast<Acc>((1 << (8 * sizeof(T))) - 1);
    if constexpr (sizeof(T) == 1) {
        for (size_t i = 0; i < N; ++i)
            D[i] = static_cast<uint8_t>(RoundLimited(V[i], kMax));
    } else {
        for (size_t i = 0; i < N; ++i)
            StoreSample<T>(D, static_cast<int64_t>(i), static_cast<T>(RoundLimited(V[i], kMax)));
    }
}

// Out = W x Row (First) or Out += W x Row, over N samples of a source row or of an
// intermediate row.
template <typename In, typename Acc>
RS_ROW_KERNEL void AddScaledRow(const In* Row, Acc W, Acc* Out, size_t N, bool First) {
    if (First)
        for (size_t i = 0; i < N; ++i)
            Out[i] = W * static_cast<Acc>(Row[i]);
    else
        for (size_t i = 0; i < N; ++i)
            Out[i] += W * static_cast<Acc>(Row[i]);
}
template <typename T, typename Acc>
RS_ROW_KERNEL void AddScaledSource(const uint8_t* Row, Acc W, Acc* Out, size_t N, bool First) {
    if constexpr (sizeof(T) == 1)
        AddScaledRow(Row, W, Out, N, First);
    else
        for (size_t i = 0; i < N; ++i) {
            const Acc v = W * static_cast<Acc>(LoadSample<T>(Row, static_cast<int64_t>(i)));
            Out[i] = First ? v : Out[i] + v;
        }
}

// Out = the rounded sum of W[t] x Rows[t], for Taps intermediate rows (the vertical pass
// and the store in one sweep).
template <typename T, typename Acc, int NT>
RS_ROW_KERNEL void VerticalStoreFixed(const Acc* const* Rows, const Acc* W, uint8_t* D, size_t N) {
    constexpr Acc kMax = static_cast<Acc>((1 << (8 * sizeof(T))) - 1);
    Acc w[NT];
    const Acc* r[NT];
    for (int t = 0; t < NT; ++t) {
        w[t] = W[t];
        r[t] = Rows[t];
    }
    for (size_t i = 0; i < N; ++i) {
        Acc v = w[0] * r[0][i];
        for (int t = 1; t < NT; ++t)
            v += w[t] * r[t][i];
        const int32_t q = RoundLimited(v, kMax);
        if constexpr (sizeof(T) == 1)
            D[i] = static_cast<uint8_t>(q);
        else
            StoreSample<T>(D, static_cast<int64_t>(i), static_cast<T>(q));
    }
}

// Horizontal weights over one row of samples: Out[k] = sum of W[k][t] x In[Start[k] + t].
template <typename Acc, int NC, int NT>
RS_ROW_KERNEL void HorizontalFixed(const Acc* In, Acc* Out, int32_t W2, const int32_t* Start, const Acc* W) {
    for (int32_t k = 0; k < W2; ++k) {
        const Acc* p = In + static_cast<size_t>(Start[k]) * NC;
        const Acc* w = W + static_cast<size_t>(k) * NT;
        Acc a[NC];
        for (int c = 0; c < NC; ++c)
            a[c] = w[0] * p[c];
        for (int t = 1; t < NT; ++t)
            for (int c = 0; c < NC; ++c)
                a[c] += w[t] * p[t * NC + c];
        for (int c = 0; c < NC; ++c)
            Out[static_cast<size_t>(k) * NC + c] = a[c];
    }
}
template <typename Acc, int NC>
RS_ROW_KERNEL void HorizontalAny(const Acc* In, Acc* Out, int32_t W2, const int32_t* Start, const Acc* W,
                                 int32_t Taps) {
    for (int32_t k = 0; k < W2; ++k) {
        const Acc* p = In + static_cast<size_t>(Start[k]) * NC;
        const Acc* w = W + static_cast<size_t>(k) * Taps;
        Acc a[NC] = {};
        for (int32_t t = 0; t < Taps; ++t)
            for (int c = 0; c < NC; ++c)
                a[c] += w[t] * p[t * NC + c];
        for (int c = 0; c < NC; ++c)
            Out[static_cast<size_t>(k) * NC + c] = a[c];
    }
}
template <typename Acc, int NC>
void Horizontal(const Acc* In, Acc* Out, int32_t W2, const int32_t* Start, const Acc* W, int32_t Taps) {
    switch (Taps) {
    case 1:
        HorizontalFixed<Acc, NC, 1>(In, Out, W2, Start, W);
        break;
    case 2:
        HorizontalFixed<Acc, NC, 2>(In, Out, W2, Start, W);
        break;
    case 3:
        HorizontalFixed<Acc, NC, 3>(In, Out, W2, Start, W);
        break;
    case 4:
        HorizontalFixed<Acc, NC, 4>(In, Out, W2, Start, W);
        break;
    case 5:
        HorizontalFixed<Acc, NC, 5>(In, Out, W2, Start, W);
        break;
    case 6:
        HorizontalFixed<Acc, NC, 6>(In, Out, W2, Start, W);
        break;
    default:
        HorizontalAny<Acc, NC>(In, Out, W2, Start, W, Taps);
        break;
    }
}

// Destination = the column weights and the row weights applied to the source. The order
// of the two passes is chosen by cost: the horizontal pass (a short gather per sample) is
// the dearer one per sample, the vertical pass runs straight along rows. Enlarging, the
// horizontal pass goes first on the (fewer) source rows, whose results a window keeps for
// the destination rows that need them; shrinking, the vertical pass first reduces the
// source rows of each destination row to one, which the horizontal pass then narrows.
template <typename T, typename Acc, int NC>
void SeparableResample(TRSBitmap& Src, TRSBitmap& Dst, const TAxisWeights& Cols, const TAxisWeights& Rows,
                       TObject* Sender, const TRSProgressEvent& OnProgress) {
    const int32_t W = Src.Width(), H = Src.Height(), H2 = Dst.Height(), W2 = Dst.Width();
    const size_t srcSize = static_cast<size_t>(W) * NC, dstSize = static_cast<size_t>(W2) * NC;
    const std::vector<Acc> cw(Cols.W.begin(), Cols.W.end());
    const std::vector<Acc> rw(Rows.W.begin(), Rows.W.end());
    const int32_t ntx = Cols.Taps, nty = Rows.Taps;
    constexpr double kGather = 4; // relative cost of a horizontal sample
    const double costHFirst =
        kGather * std::min(H, H2 * nty) * double(dstSize) * ntx + double(H2) * double(dstSize) * nty;
    const double costVFirst =
        double(H2) * double(srcSize) * nty + kGather * double(H2) * double(dstSize) * ntx;
    const bool verticalFirst = costVFirst < costHFirst;

    TRSRowJob job(0, H2, W2);
    job.Reads(&Src).Writes(&Dst);
    const bool serial = RunPass(job, [&](int32_t First, int32_t Count, bool Serial) {
        std::vector<Acc> line(std::max(srcSize, dstSize)), out(dstSize);
        auto finish = [&](int32_t r) {
            StoreRow<T, Acc>(out.data(), static_cast<uint8_t*>(Dst.GetScanLine(r)), dstSize);
            if (Serial)
                Report(Sender, OnProgress, Trunc((r + 1) / static_cast<double>(H2) * 100));
        };
        if (verticalFirst) {
            for (int32_t r = First; r < First + Count; ++r) {
                const int32_t y0 = Rows.Start[r];
                const Acc* wy = rw.data() + static_cast<size_t>(r) * nty;
                for (int32_t t = 0; t < nty; ++t)
                    AddScaledSource<T, Acc>(static_cast<const uint8_t*>(Src.GetScanLine(y0 + t)), wy[t],
                                            line.data(), srcSize, t == 0);
                Horizontal<Acc, NC>(line.data(), out.data(), W2, Cols.Start.data(), cw.data(), ntx);
                finish(r);
            }
            return;
        }
        std::vector<Acc> srcLine(srcSize);
        TRowWindow<Acc> window(dstSize, [&](int32_t y, Acc* Out) {
            AddScaledSource<T, Acc>(static_cast<const uint8_t*>(Src.GetScanLine(y)), Acc(1), srcLine.data(),
                                    srcSize, true);
            Horizontal<Acc, NC>(srcLine.data(), Out, W2, Cols.Start.data(), cw.data(), ntx);
        });
        std::vector<const Acc*> rowPtr(static_cast<size_t>(nty));
        for (int32_t r = First; r < First + Count; ++r) {
            const int32_t y0 = Rows.Start[r];
            window.Need(y0, y0 + nty - 1);
            const Acc* wy = rw.data() + static_cast<size_t>(r) * nty;
            for (int32_t t = 0; t < nty; ++t)
                rowPtr[t] = window.Row(y0 + t);
            auto* d = static_cast<uint8_t*>(Dst.GetScanLine(r));
            switch (nty) {
            case 1:
                VerticalStoreFixed<T, Acc, 1>(rowPtr.data(), wy, d, dstSize);
                break;
            case 2:
                VerticalStoreFixed<T, Acc, 2>(rowPtr.data(), wy, d, dstSize);
                break;
            case 3:
                VerticalStoreFixed<T, Acc, 3>(rowPtr.data(), wy, d, dstSize);
                break;
            case 4:
                VerticalStoreFixed<T, Acc, 4>(rowPtr.data(), wy, d, dstSize);
                break;
            default:
                for (int32_t t = 0; t < nty; ++t)
                    AddScaledRow(rowPtr[t], wy[t], out.data(), dstSize, t == 0);
                StoreRow<T, Acc>(out.data(), d, dstSize);
                break;
            }
            if (Serial)
                Report(Sender, OnProgress, Trunc((r + 1) / static_cast<double>(H2) * 100));
        }
    });
    if (!serial)
        Report(Sender, OnProgress, 100);
}

// The pieces walked one by one, as the routine is defined: bicubic enlargement and the
// alpha rule of the bilinear enlargement.
template <typename T, int NC>
void PieceResample(TRSBitmap& Src, TRSBitmap& Dst, TRSBitmap* Alpha, bool Bicubic,
                   const std::vector<TPiece>& PX, const std::vector<TPiece>& PY, bool EnlargeX, bool EnlargeY,
                   double Scale, TObject* Sender, const TRSProgressEvent& OnProgress) {
    const int32_t W = Src.Width(), H = Src.Height(), W2 = Dst.Width(), H2 = Dst.Height();
    constexpr double kMax = static_cast<double>((1 << (8 * sizeof(T))) - 1);
    const std::vector<size_t> firstRowPiece = FirstPieces(PY, H2);
    const size_t rowLen = static_cast<size_t>(W) * NC;
    const bool useAlpha = Alpha != nullptr;

    // A source row as doubles; Cubics holds, per column piece and channel, the rounded
    // horizontal cubic at the piece's end (bicubic enlargement in both directions).
    struct TSrcRow {
        std::vector<double> P;
        std::vector<double> Cubic;
        std::vector<double> A; // alpha fractions
    };
    auto makeRow = [&](int32_t y, TSrcRow* Out) {
        Out->P.resize(rowLen);
        const auto* s = static_cast<const uint8_t*>(Src.GetScanLine(y));
        for (size_t i = 0; i < rowLen; ++i)
            Out->P[i] = LoadSample<T>(s, static_cast<int64_t>(i));
        if (Bicubic && EnlargeX && EnlargeY) {
            Out->Cubic.resize(PX.size() * NC);
            for (size_t i = 0; i < PX.size(); ++i) {
                const int32_t x = PX[i].Src;
                const int32_t xm = std::max(x - 1, 0), x1 = std::min(x + 1, W - 1),
                              x2 = std::min(x + 2, W - 1);
                for (int c = 0; c < NC; ++c)
                    Out->Cubic[i * NC + c] = static_cast<double>(Round(CubicSample(
                        Out->P[size_t(xm) * NC + c], Out->P[size_t(x) * NC + c], Out->P[size_t(x1) * NC + c],
                        Out->P[size_t(x2) * NC + c], kMax, 0, PX[i].Frac)));
            }
        }
        if (useAlpha) {
            Out->A.resize(static_cast<size_t>(W));
            const auto* a = static_cast<const uint8_t*>(Alpha->GetScanLine(y));
            for (int32_t x = 0; x < W; ++x)
                Out->A[x] = a ? a[x] / 255.0 : 1.0;
        }
    };

    // The alpha bitmap is read on the same threads: it must be in memory too.
    TRSRowJob job(0, H2, W2);
    job.Reads(&Src).Writes(&Dst).Reads(useAlpha ? Alpha : nullptr);
    const bool serial = RunPass(job, [&](int32_t First, int32_t Count, bool Serial) {
        std::deque<TSrcRow> rows; // source rows J - 1 .. J + 2 (edge rows repeated)
        int32_t wj = -1000;       // the row j of the window
        std::vector<double> acc(static_cast<size_t>(W2) * NC, 0.0);
        auto rowAt = [&](int32_t d) -> const TSrcRow& { return rows[static_cast<size_t>(d + 1)]; };
        const size_t p0 = firstRowPiece[First];
        const size_t p1 = firstRowPiece[First + Count];
        for (size_t pi = p0; pi < p1; ++pi) {
            const TPiece& py = PY[pi];
            const int32_t j = py.Src;
            if (j != wj) {
                // Move the window (by one row while rolling down, rebuilt otherwise).
                if (j == wj + 1 && rows.size() == 4) {
                    rows.pop_front();
                    rows.emplace_back();
                    makeRow(std::min(j + 2, H - 1), &rows.back());
                } else {
                    rows.clear();
                    for (int32_t d = -1; d <= 2; ++d) {
                        rows.emplace_back();
                        makeRow(std::clamp(j + d, 0, H - 1), &rows.back());
                    }
                }
                wj = j;
            }
            const double J = py.Frac;
            const double hLen = py.Len;
            const TSrcRow& r0 = rowAt(0);
            const TSrcRow& r1 = rowAt(1);
            for (size_t qi = 0; qi < PX.size(); ++qi) {
                const TPiece& px = PX[qi];
                const int32_t x = px.Src;
                const int32_t xp = std::min(x + 1, W - 1);
                const double S = px.Frac;
                const double area = px.Len * hLen;
                double* a = acc.data() + static_cast<size_t>(px.Dst) * NC;
                if (!Bicubic) {
                    // Bilinear with the alpha rule (only this case comes here for bilinear).
                    const double al[4] = {r0.A.empty() ? 1.0 : r0.A[x], r0.A.empty() ? 1.0 : r0.A[xp],
                                          r1.A.empty() ? 1.0 : r1.A[x], r1.A.empty() ? 1.0 : r1.A[xp]};
                    const double* pv[4] = {&r0.P[size_t(x) * NC], &r0.P[size_t(xp) * NC],
                                           &r1.P[size_t(x) * NC], &r1.P[size_t(xp) * NC]};
                    if (al[0] == al[1] && al[1] == al[2] && al[2] == al[3]) {
                        for (int c = 0; c < NC; ++c)
                            a[c] += area * (((1 - S) * pv[0][c] + S * pv[1][c]) * (1 - J) +
                                            J * ((1 - S) * pv[2][c] + S * pv[3][c]));
                    } else {
                        const double mn = std::min({al[0], al[1], al[2], al[3]});
                        int n = 0;
                        for (int q = 0; q < 4; ++q)
                            if (al[q] > mn)
                                n = q;
                        for (int c = 0; c < NC; ++c)
                            a[c] += area * pv[n][c];
                    }
                    continue;
                }
                if (EnlargeX && EnlargeY) {
                    for (int c = 0; c < NC; ++c) {
                        const double v =
                            CubicSample(rowAt(-1).Cubic[qi * NC + c], r0.Cubic[qi * NC + c],
                                        r1.Cubic[qi * NC + c], rowAt(2).Cubic[qi * NC + c], kMax, 0, J);
                        a[c] += area * v;
                    }
                } else if (EnlargeX) {
                    const int32_t xm = std::max(x - 1, 0), x2 = std::min(x + 2, W - 1);
                    for (int c = 0; c < NC; ++c)
                        a[c] += area * CubicSample(r0.P[size_t(xm) * NC + c], r0.P[size_t(x) * NC + c],
                                                   r0.P[size_t(xp) * NC + c], r0.P[size_t(x2) * NC + c], kMax,
                                                   0, S);
                } else if (EnlargeY) {
                    for (int c = 0; c < NC; ++c)
                        a[c] += area * CubicSample(rowAt(-1).P[size_t(x) * NC + c], r0.P[size_t(x) * NC + c],
                                                   r1.P[size_t(x) * NC + c], rowAt(2).P[size_t(x) * NC + c],
                                                   kMax, 0, J);
                } else {
                    for (int c = 0; c < NC; ++c)
                        a[c] += area * r0.P[size_t(x) * NC + c];
                }
            }
            // Destination row complete?
            if (pi + 1 == PY.size() || PY[pi + 1].Dst != py.Dst) {
                auto* d = static_cast<uint8_t*>(Dst.GetScanLine(py.Dst));
                for (size_t i = 0; i < acc.size(); ++i) {
                    const double v = std::clamp(static_cast<double>(Round(acc[i] * Scale)), 0.0, kMax);
                    StoreSample<T>(d, static_cast<int64_t>(i), static_cast<T>(v));
                    acc[i] = 0;
                }
                if (Serial)
                    Report(Sender, OnProgress, Trunc((py.Dst + 1) / static_cast<double>(H2) * 100));
            }
        }
    });
    if (!serial)
        Report(Sender, OnProgress, 100);
}

// Two distinct bitmaps of one format, neither empty.
bool AreaArgumentsFit(TRSBitmap& Source, TRSBitmap& Dest) {
    return &Source != &Dest && Source.PixelFormat() == Dest.PixelFormat() && Source.Width() > 0 &&
           Source.Height() > 0 && Dest.Width() > 0 && Dest.Height() > 0;
}

template <typename T, typename Acc, int NC>
void AreaInterpolated(TRSBitmap& Src, TRSBitmap& Dst, TRSBitmap* Alpha, bool Bicubic, TObject* Sender,
                      const TRSProgressEvent& OnProgress) {
    const int32_t W = Src.Width(), H = Src.Height(), W2 = Dst.Width(), H2 = Dst.Height();
    const double rx = static_cast<double>(W) / W2, ry = static_cast<double>(H) / H2;
    const bool ex = rx < 1, ey = ry < 1;
    const std::vector<TPiece> px = CutAxis(W, W2), py = CutAxis(H, H2);
    const bool alphaRule = Alpha != nullptr && !Bicubic && ex && ey;
    if ((Bicubic && (ex || ey)) || alphaRule) {
        PieceResample<T, NC>(Src, Dst, alphaRule ? Alpha : nullptr, Bicubic, px, py, ex, ey, 1.0 / (rx * ry),
                             Sender, OnProgress);
        return;
    }
    const TAxisWeights cols = SumAxis(px, W, W2, ex, 1.0 / rx);
    const TAxisWeights rows = SumAxis(py, H, H2, ey, 1.0 / ry);
    SeparableResample<T, Acc, NC>(Src, Dst, cols, rows, Sender, OnProgress);
}

} // namespace

// ---------------------------------------------------------------------------

void ResampleFastLinear24(TRSBitmap& Source, TRSBitmap& Dest, TObject* Sender, const TRect* DestRect,
                          const TRSProgressEvent& OnProgress) {
    if (&Source == &Dest || Source.PixelFormat() != TRSPixelFormat::rs24RGB ||
        Dest.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    FastLinear<uint8_t, 3>(Source, 0, 0, Source.Width(), Source.Height(), Dest, DestRect, Sender, OnProgress);
}

void ResampleFastLinear8(TRSBitmap& Source, TRSBitmap& Dest, const TRect* DestRect, TObject* Sender,
                         const TRSProgressEvent& OnProgress) {
    if (&Source == &Dest || Source.PixelFormat() != TRSPixelFormat::rs8g ||
        Dest.PixelFormat() != TRSPixelFormat::rs8g)
        return;
    FastLinear<uint8_t, 1>(Source, 0, 0, Source.Width(), Source.Height(), Dest, DestRect, Sender, OnProgress);
}

void SetFastLinearSimdEnabled(bool Enabled) {
    gFastLinearSimd.store(Enabled, std::memory_order_relaxed);
}

bool FastLinearSimdEnabled() {
#if defined(__x86_64__) && defined(__GNUC__)
    return gFastLinearSimd.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

bool ResampleFastLinearPart(TRSBitmap& Source, const TRect& Part, TRSBitmap& Dest, const TRect* DestRect) {
    const TRSPixelFormat pf = Source.PixelFormat();
    if (&Source == &Dest || pf != Dest.PixelFormat() ||
        (pf != TRSPixelFormat::rs24RGB && pf != TRSPixelFormat::rs8g) || Source.IsVirtual())
        return false;
    if (Part.Left < 0 || Part.Top < 0 || Part.Left > Part.Right || Part.Top > Part.Bottom ||
        Part.Right >= Source.Width() || Part.Bottom >= Source.Height())
        return false;
    const int32_t w = Part.Right - Part.Left + 1, h = Part.Bottom - Part.Top + 1;
    if (pf == TRSPixelFormat::rs24RGB)
        FastLinear<uint8_t, 3>(Source, Part.Left, Part.Top, w, h, Dest, DestRect, nullptr, nullptr);
    else
        FastLinear<uint8_t, 1>(Source, Part.Left, Part.Top, w, h, Dest, DestRect, nullptr, nullptr);
    return true;
}

void ResampleFastLinear16(TRSBitmap& Source, TRSBitmap& Dest, TObject* Sender,
                          const TRSProgressEvent& OnProgress) {
    if (&Source == &Dest || Source.PixelFormat() != TRSPixelFormat::rs16g ||
        Dest.PixelFormat() != TRSPixelFormat::rs16g)
        return;
    FastLinear<uint16_t, 1>(Source, 0, 0, Source.Width(), Source.Height(), Dest, nullptr, Sender, OnProgress);
}

void ProjectRGBToBW(TRSBitmap& Source, TRSBitmap& Dest, bool WhiteWins, TObject* Sender,
                    const TRSProgressEvent& OnProgress) {
    if (Source.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    if (WhiteWins)
        Project(Source, Dest, true, Sender, OnProgress, [](const uint8_t* Row, int32_t X) {
            const uint8_t* p = Row + static_cast<size_t>(X) * 3;
            return p[0] > 128 && p[1] > 128 && p[2] > 128;
        });
    else
        Project(Source, Dest, false, Sender, OnProgress, [](const uint8_t* Row, int32_t X) {
            const uint8_t* p = Row + static_cast<size_t>(X) * 3;
            return p[0] < 128 && p[1] < 128 && p[2] < 128;
        });
}

void ProjectBWBitmap(TRSBitmap& Source, TRSBitmap& Dest, bool WhiteWins, TObject* Sender,
                     const TRSProgressEvent& OnProgress) {
    if (Source.PixelFormat() != TRSPixelFormat::rs1g)
        return;
    if (WhiteWins)
        Project(Source, Dest, true, Sender, OnProgress,
                [](const uint8_t* Row, int32_t X) { return Bit(Row, X); });
    else
        Project(Source, Dest, false, Sender, OnProgress,
                [](const uint8_t* Row, int32_t X) { return !Bit(Row, X); });
}

void ResampleBWToGray(TRSBitmap& Source, TRSBitmap& Dest, TObject* Sender,
                      const TRSProgressEvent& OnProgress) {
    const int32_t W = Source.Width(), H = Source.Height(), W2 = Dest.Width(), H2 = Dest.Height();
    if (&Source == &Dest || Source.PixelFormat() != TRSPixelFormat::rs1g || W <= 0 || H <= 0 || W2 <= 0 ||
        H2 <= 0)
        return;
    if (W == W2 && H == H2) {
        Dest.AssignImage(&Source);
        return;
    }
    if (Dest.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    if (W2 < W && H2 < H) {
        ShrinkBWToGray(Source, 0, 0, W - 1, H - 1, Dest);
        return;
    }
    const double ax = static_cast<double>(W2) / W, ay = static_cast<double>(H2) / H;
    constexpr double kOne = 131072.0; // 17 fraction bits
    std::vector<int32_t> x0(static_cast<size_t>(W2)), x1(static_cast<size_t>(W2)),
        wx(static_cast<size_t>(W2));
    for (int32_t i = 0; i < W2; ++i) {
        const double t = i / ax;
        const auto b = static_cast<int32_t>(std::min<int64_t>(Trunc(t), W - 1));
        x0[i] = b;
        x1[i] = std::min(b + 1, W - 1);
        wx[i] = static_cast<int32_t>(Trunc((t - b) * kOne));
    }
    const double denom = H + H2 + 0.5;
    auto horizontal = [&](int32_t y, int32_t* Out) {
        const auto* s = static_cast<const uint8_t*>(Source.GetScanLine(y));
        for (int32_t i = 0; i < W2; ++i) {
            const int32_t L = Bit(s, x0[i]) ? 255 : 0;
            const int32_t R = Bit(s, x1[i]) ? 255 : 0;
            Out[i] = L + (((R - L) * wx[i]) >> 17);
        }
    };
    TRSRowJob job(0, H2, W2);
    job.Reads(&Source).Writes(&Dest);
    const bool serial = RunPass(job, [&](int32_t First, int32_t Count, bool Serial) {
        int64_t done = 0; // units (source rows, destination rows) completed, serial only
        auto tick = [&] {
            if (Serial)
                Report(Sender, OnProgress, Trunc(static_cast<double>(done) * 100 / denom));
            ++done;
        };
        TRowWindow<int32_t> window(static_cast<size_t>(W2), [&](int32_t y, int32_t* Out) {
            horizontal(y, Out);
            tick();
        });
        for (int32_t r = First; r < First + Count; ++r) {
            const double y = r / ay;
            const auto y0 = static_cast<int32_t>(std::min<int64_t>(Trunc(y), H - 1));
            const int32_t y1 = std::min(y0 + 1, H - 1);
            const auto w = static_cast<int32_t>(Trunc((y - y0) * kOne));
            window.Need(y0, y1);
            const int32_t* u = window.Row(y0);
            const int32_t* l = window.Row(y1);
            auto* d = static_cast<uint8_t*>(Dest.GetScanLine(r));
            for (int32_t i = 0; i < W2; ++i) {
                const auto v = static_cast<uint8_t>(std::clamp(u[i] + (((l[i] - u[i]) * w) >> 17), 0, 255));
                d[3 * i] = d[3 * i + 1] = d[3 * i + 2] = v;
            }
            tick();
        }
    });
    if (!serial)
        Report(Sender, OnProgress, Trunc((H + H2 - 1) * 100.0 / denom));
}

void ShrinkBWToGray(TRSBitmap& Source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSBitmap& Dest) {
    const int32_t W = Source.Width(), H = Source.Height(), W2 = Dest.Width(), H2 = Dest.Height();
    if (&Source == &Dest || Source.PixelFormat() != TRSPixelFormat::rs1g ||
        Dest.PixelFormat() != TRSPixelFormat::rs24RGB || W <= 0 || H <= 0 || W2 <= 0 || H2 <= 0 || x2 < x1 ||
        y2 < y1)
        return;
    const double fy = (static_cast<double>(y2) - y1 + 1) / H2;
    const double fx = (static_cast<double>(x2) - x1 + 1) / W2;
    auto clampTo = [](int64_t v, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi)); };
    std::vector<int32_t> c0(static_cast<size_t>(W2)), c1(static_cast<size_t>(W2));
    for (int32_t k = 0; k < W2; ++k) {
        c0[k] = clampTo(x1 + Trunc(fx * k - fx / 2), W - 1);
        c1[k] = clampTo(x1 + Trunc(fx / 2 + fx * k), W - 1);
    }
    TRSRowJob job(0, H2, W2);
    job.Reads(&Source).Writes(&Dest);
    job.Run([&](TRSRowBand& band) {
        // Set bits of the columns before x, for the current source row.
        std::vector<int32_t> prefix(static_cast<size_t>(W) + 1, 0);
        std::vector<int64_t> ones(static_cast<size_t>(W2));
        for (int32_t j = band.First; j < band.First + band.Count; ++j) {
            const int32_t r0 = clampTo(y1 + Trunc(fy * j - fy / 2), H - 1);
            const int32_t r1 = clampTo(y1 + Trunc(static_cast<double>(Trunc(fy)) / 2 + fy * j), H - 1);
            std::fill(ones.begin(), ones.end(), 0);
            for (int32_t y = r0; y <= r1; ++y) {
                const auto* s = static_cast<const uint8_t*>(Source.GetScanLine(y));
                for (int32_t x = 0; x < W; ++x)
                    prefix[x + 1] = prefix[x] + (Bit(s, x) ? 1 : 0);
                for (int32_t k = 0; k < W2; ++k)
                    ones[k] += prefix[c1[k] + 1] - prefix[c0[k]];
            }
            auto* d = static_cast<uint8_t*>(Dest.GetScanLine(j));
            const int64_t rowsN = r1 - r0 + 1;
            for (int32_t k = 0; k < W2; ++k) {
                const int64_t n = rowsN * (c1[k] - c0[k] + 1);
                const auto v = static_cast<uint8_t>(255 * ones[k] / n);
                d[3 * k] = d[3 * k + 1] = d[3 * k + 2] = v;
            }
            if (!band.Done())
                return;
        }
    });
}

namespace {

// Samples are summed in Single for 8 bits, Double for 16 (the formats: kArea8Formats and
// kArea16Formats); the channel count picks the instance.
template <typename T, typename Acc>
void AreaByChannels(TRSBitmap& Source, TRSBitmap& Dest, TRSBitmap* Alpha, bool Bicubic, TObject* Sender,
                    const TRSProgressEvent& OnProgress) {
    switch (PixelLayout(Source.PixelFormat()).Channels) {
    case 1:
        AreaInterpolated<T, Acc, 1>(Source, Dest, nullptr, Bicubic, Sender, OnProgress);
        break;
    case 3:
        AreaInterpolated<T, Acc, 3>(Source, Dest, Alpha, Bicubic, Sender, OnProgress);
        break;
    case 4:
        AreaInterpolated<T, Acc, 4>(Source, Dest, nullptr, Bicubic, Sender, OnProgress);
        break;
    default:
        break;
    }
}

} // namespace

void ResampleAreaInterpolated8(TRSBitmap& Source, TRSBitmap& Dest, TRSBitmap* SourceAlpha, TObject* Sender,
                               const TRSProgressEvent& OnProgress, bool Bicubic) {
    if (!AreaArgumentsFit(Source, Dest) || !FindFormatRule(kArea8Formats, Source.PixelFormat()))
        return;
    // The alpha rule reads an 8-bit channel of the source's size beside three colour samples.
    const TRSPixelLayout& L = PixelLayout(Source.PixelFormat());
    TRSBitmap* alpha = nullptr;
    if (SourceAlpha && L.Channels == 3 &&
        PixelLayout(SourceAlpha->PixelFormat()).Kind == TRSPixelKind::rspkGrey &&
        PixelLayout(SourceAlpha->PixelFormat()).BytesPerSample == 1 &&
        SourceAlpha->Width() == Source.Width() && SourceAlpha->Height() == Source.Height())
        alpha = SourceAlpha;
    AreaByChannels<uint8_t, float>(Source, Dest, alpha, Bicubic, Sender, OnProgress);
}

void ResampleAreaInterpolated16(TRSBitmap& Source, TRSBitmap& Dest, bool Bicubic, TObject* Sender,
                                const TRSProgressEvent& OnProgress) {
    if (!AreaArgumentsFit(Source, Dest) || !FindFormatRule(kArea16Formats, Source.PixelFormat()))
        return;
    AreaByChannels<uint16_t, double>(Source, Dest, nullptr, Bicubic, Sender, OnProgress);
}

double CubicSample(double PM1, double P0, double P1, double P2, double UpperLimit, double LowerLimit,
                   double T) {
    auto k = [](double d) {
        if (d < 1)
            return d * d * d - 2 * d * d + 1;
        if (d < 2)
            return -d * d * d + 5 * d * d - 8 * d + 4;
        return 0.0;
    };
    double v = PM1 * k(std::fabs(T + 1)) + P0 * k(std::fabs(T)) + P1 * k(std::fabs(T - 1)) +
               P2 * k(std::fabs(T - 2));
    if (v < LowerLimit)
        v = LowerLimit;
    if (v > UpperLimit)
        v = UpperLimit;
    return v;
}

} // namespace rs
