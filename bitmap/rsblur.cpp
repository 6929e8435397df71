#include "rsblur.h"
#include "rsblur_p.h"
#include "rscpufeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "rsmath.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace rs {

TRSGaussianKernel GaussianKernel(double Sigma) {
    TRSGaussianKernel k;
    if (!(Sigma > 0)) {
        k.Weights[100] = 65536;
        k.Radius = 1;
        return k;
    }
    std::array<double, 201> s{};
    double sum = 0;
    for (int32_t i = 0; i <= 200; ++i) {
        const double d = (i - 100) / Sigma;
        s[i] = std::exp(-(d * d) / 2);
        sum += s[i];
    }
    for (int32_t i = 0; i <= 200; ++i)
        k.Weights[i] = static_cast<int32_t>(Round(s[i] * 65536 / sum));
    int32_t r = 100;
    while (r > 1 && k.Weights[100 + r] == 0 && k.Weights[100 - r] == 0)
        --r;
    k.Radius = r;
    return k;
}

namespace {

// The formats BlurBitmap takes: bytes of grey or of colour, every channel blurred alike.
constexpr TRSFormatRule kBlurredFormats[] = {{TRSPixelFormat::rs8g, TRSPixelFormat::rs8g},
                                             {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs24RGB}};

// Outputs computed at a time by ConvolveLine (its accumulator holds this many sums).
constexpr int32_t kChunk = 1024;
// Width in bytes of the column strips the column pass gathers: small enough for a strip
// of a tall image to stay in the cache, wide enough for the loops to vectorise. Bitmaps
// read row by row through GetScanLine (file storage) use wide strips, fetching each row
// fewer times.
constexpr int32_t kStripBytes = 256;
constexpr int32_t kStripBytesSlowRows = 16384;

// ConvolveLine convolves N bytes: out[i] = (sum over t = -r..r of w[100 + t] * c[i + t * Step] + 32768)
// shr 16. c points at the first sample of a line padded by r * Step bytes on both sides
// (edge replication already done). The kernel is symmetric (w[100 + t] = w[100 - t], the
// samples being exp of a square), so each pair of taps takes one multiplication. The sum
// of the weights stays below 65536 + 101, so the result never exceeds 255; the clamp is
// only a guard. Acc holds kChunk sums. The loops below are inlined into a plain build and
// (on x86-64) an AVX2 build of it, chosen once per blur.
[[gnu::always_inline]] inline void ConvolveLineBody(const uint8_t* c, uint8_t* Out, int32_t N, ptrdiff_t Step,
                                                    const TRSGaussianKernel& K, uint32_t* __restrict Acc) {
    const int32_t r = K.Radius;
    const uint32_t w0 = static_cast<uint32_t>(K.Weights[100]);
    for (int32_t i0 = 0; i0 < N; i0 += kChunk) {
        const int32_t m = std::min(kChunk, N - i0);
        const uint8_t* p = c + i0;
        for (int32_t i = 0; i < m; ++i)
            Acc[i] = 32768u + w0 * p[i];
        for (int32_t t = 1; t <= r; ++t) {
            // Off-centre weights are below 32768 (w[100 + t] <= w[100] and their sum is
            // about 65536), so both factors are 16-bit: a widening 16 x 16 multiplication.
            const auto wt = static_cast<uint16_t>(K.Weights[100 + t]);
            const uint8_t* __restrict a = p - t * Step;
            const uint8_t* __restrict b = p + t * Step;
            for (int32_t i = 0; i < m; ++i)
                Acc[i] += static_cast<uint32_t>(wt) * static_cast<uint16_t>(a[i] + b[i]);
        }
        uint8_t* o = Out + i0;
        for (int32_t i = 0; i < m; ++i)
            o[i] = static_cast<uint8_t>(std::min<uint32_t>(Acc[i] >> 16, 255u));
    }
}

using TConvolveLine = void (*)(const uint8_t*, uint8_t*, int32_t, ptrdiff_t, const TRSGaussianKernel&,
                               uint32_t*);

void ConvolveLinePlain(const uint8_t* c, uint8_t* Out, int32_t N, ptrdiff_t Step, const TRSGaussianKernel& K,
                       uint32_t* Acc) {
    ConvolveLineBody(c, Out, N, Step, K, Acc);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define RS_BLUR_AVX2 1
// The sums a + b of tap T of sixteen outputs as 16-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i BlurPairSum16(const uint8_t* p, int32_t T,
                                                                         ptrdiff_t Step) {
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - T * Step)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + T * Step)));
    return _mm256_add_epi16(a, b);
}

// Sixteen outputs at a time with their sums in registers through every tap: the pair sums
// a + b of two taps side by side as 16-bit lanes, multiplied by the two weights and added in
// one step (vpmaddwd: a + b is at most 510 and an off-centre weight below 32768, so both fit
// signed 16 bits and a lane's two products its 32 bits). Integer sums in another order give
// the same totals, so the bytes are those of the plain loop, which does the last N mod 16.
[[gnu::target("avx2")]] void ConvolveLineAvx2(const uint8_t* c, uint8_t* Out, int32_t N, ptrdiff_t Step,
                                              const TRSGaussianKernel& K, uint32_t* Acc) {
    const int32_t r = K.Radius;
    const __m256i w0 = _mm256_set1_epi32(K.Weights[100]);
    const __m256i half = _mm256_set1_epi32(32768);
    // Weight pairs of taps (1, 2), (3, 4), ...; a tap past the radius weighs 0.
    __m256i pairs[51];
    const int32_t nPairs = (r + 1) / 2, fullPairs = r / 2;
    for (int32_t j = 0; j < nPairs; ++j) {
        const int32_t t = 2 * j + 1;
        const auto lo = static_cast<uint16_t>(K.Weights[100 + t]);
        const auto hi = static_cast<uint16_t>(t + 1 <= r ? K.Weights[100 + t + 1] : 0);
        pairs[j] = _mm256_set1_epi32(static_cast<int32_t>(lo | static_cast<uint32_t>(hi) << 16));
    }
    int32_t i = 0;
    for (; i + 16 <= N; i += 16) {
        const uint8_t* p = c + i;
        const __m256i centre = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        // Lanes in the order the 16-bit interleave leaves them: pixels 0-3 and 8-11 in lo,
        // 4-7 and 12-15 in hi; the packs at the end restore the order.
        __m256i lo = _mm256_add_epi32(
            half, _mm256_mullo_epi32(w0, _mm256_unpacklo_epi16(centre, _mm256_setzero_si256())));
        __m256i hi = _mm256_add_epi32(
            half, _mm256_mullo_epi32(w0, _mm256_unpackhi_epi16(centre, _mm256_setzero_si256())));
        int32_t j = 0;
        for (; j < fullPairs; ++j) {
            const int32_t t = 2 * j + 1;
            const __m256i s1 = BlurPairSum16(p, t, Step), s2 = BlurPairSum16(p, t + 1, Step);
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(s1, s2), pairs[j]));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(s1, s2), pairs[j]));
        }
        if (j < nPairs) { // an odd radius: the last tap alone (its partner weighs 0)
            const __m256i s1 = BlurPairSum16(p, r, Step), s2 = _mm256_setzero_si256();
            lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(s1, s2), pairs[j]));
            hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(s1, s2), pairs[j]));
        }
        // Sums are below 2^31: shifted right by 16 they fit 16 bits, and the saturating pack to
        // bytes is the limit at 255.
        const __m256i words = _mm256_packus_epi32(_mm256_srli_epi32(lo, 16), _mm256_srli_epi32(hi, 16));
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), _mm256_castsi256_si128(bytes));
    }
    if (i < N)
        ConvolveLineBody(c + i, Out + i, N - i, Step, K, Acc);
}

#endif

std::atomic<bool> gSimdEnabled{true};

// The build of ConvolveLine for this processor (and the switch).
TConvolveLine PickConvolveLine() {
#ifdef RS_BLUR_AVX2
    if (gSimdEnabled.load(std::memory_order_relaxed) && CpuHasAvx2())
        return ConvolveLineAvx2;
#endif
    return ConvolveLinePlain;
}

// The area being blurred: W x H pixels of C bytes from (X0, Y0).
struct TBlurArea {
    TRSBitmap* Bitmap = nullptr;
    int32_t X0 = 0, Y0 = 0, W = 0, H = 0, C = 1;
    std::vector<uint8_t*> Rows; // the area's row starts, when row addresses are stable

    uint8_t* Row(int32_t y) const {
        if (!Rows.empty())
            return Rows[static_cast<size_t>(y)];
        return static_cast<uint8_t*>(Bitmap->GetScanLine(Y0 + y)) + static_cast<ptrdiff_t>(X0) * C;
    }
    int32_t LineBytes() const { return W * C; }
};

// Row pass over the rows of the band.
void BlurRows(const TBlurArea& A, const TRSGaussianKernel& K, TConvolveLine ConvolveLine, TRSRowBand& Band) {
    const int32_t r = K.Radius, C = A.C, n = A.LineBytes();
    const ptrdiff_t padBytes = static_cast<ptrdiff_t>(r) * C;
    std::vector<uint8_t> pad(static_cast<size_t>(n + 2 * padBytes));
    std::vector<uint32_t> acc(kChunk);
    for (int32_t y = Band.First; y < Band.First + Band.Count; ++y) {
        uint8_t* row = A.Row(y);
        uint8_t* mid = pad.data() + padBytes;
        std::memcpy(mid, row, static_cast<size_t>(n));
        for (int32_t t = 1; t <= r; ++t) {
            std::memcpy(mid - static_cast<ptrdiff_t>(t) * C, mid, static_cast<size_t>(C));
            std::memcpy(mid + n - C + static_cast<ptrdiff_t>(t) * C, mid + n - C, static_cast<size_t>(C));
        }
        ConvolveLine(mid, row, n, C, K, acc.data());
        if (!Band.Done())
            return;
    }
}

// Column pass over the byte strips of the band (strip s covers the bytes s * Strip .. of
// every row). Each byte column is a line of its own: the channels of a pixel do not mix, so
// strips may split pixels.
void BlurColumns(const TBlurArea& A, const TRSGaussianKernel& K, TConvolveLine ConvolveLine, int32_t Strip,
                 TRSRowBand& Band) {
    const int32_t r = K.Radius, H = A.H, n = A.LineBytes();
    std::vector<uint8_t> buf(static_cast<size_t>(H + 2 * r) * static_cast<size_t>(std::min(Strip, n)));
    std::vector<uint32_t> acc(kChunk);
    for (int32_t s = Band.First; s < Band.First + Band.Count; ++s) {
        const int32_t b0 = s * Strip;
        const int32_t sw = std::min(Strip, n - b0);
        const auto stride = static_cast<ptrdiff_t>(sw);
        uint8_t* mid = buf.data() + static_cast<ptrdiff_t>(r) * stride;
        for (int32_t y = 0; y < H; ++y)
            std::memcpy(mid + y * stride, A.Row(y) + b0, static_cast<size_t>(sw));
        for (int32_t t = 1; t <= r; ++t) {
            std::memcpy(mid - t * stride, mid, static_cast<size_t>(sw));
            std::memcpy(mid + (H - 1 + t) * stride, mid + (H - 1) * stride, static_cast<size_t>(sw));
        }
        for (int32_t y = 0; y < H; ++y)
            ConvolveLine(mid + y * stride, A.Row(y) + b0, sw, stride, K, acc.data());
        if (!Band.Done())
            return;
    }
}

// Blurs the area (rows, then columns) on the engine: each pass in bands when the rows are
// in memory. ReportRow (y) and ReportColumn (x) are called on this thread, when set, for
// every row and pixel column done, in order (with several bands as the first band moves,
// scaled to the whole pass).
void BlurArea(TBlurArea& A, double Sigma, const std::function<void(int32_t)>& ReportRow,
              const std::function<void(int32_t)>& ReportColumn) {
    const TRSGaussianKernel k = GaussianKernel(Sigma);
    const TConvolveLine convolve = PickConvolveLine();
    const bool stable = RowsMayBand(A.Bitmap);
    if (stable) {
        A.Rows.resize(static_cast<size_t>(A.H));
        for (int32_t y = 0; y < A.H; ++y)
            A.Rows[static_cast<size_t>(y)] =
                static_cast<uint8_t*>(A.Bitmap->GetScanLine(A.Y0 + y)) + static_cast<ptrdiff_t>(A.X0) * A.C;
    }
    const int64_t area = static_cast<int64_t>(A.W) * A.H;
    {
        TRSRowJob rows(0, A.H, A.W);
        rows.Updates(A.Bitmap).Area(area);
        int32_t reported = -1;
        if (ReportRow)
            rows.Progress([&](int32_t done) {
                while (reported < done - 1)
                    ReportRow(++reported);
                return true;
            });
        rows.Run([&](TRSRowBand& band) { BlurRows(A, k, convolve, band); });
    }
    const int32_t n = A.LineBytes();
    const int32_t strip = stable ? kStripBytes : kStripBytesSlowRows;
    const int32_t strips = (n + strip - 1) / strip;
    TRSRowJob columns(0, strips, strip);
    columns.Updates(A.Bitmap).Area(area);
    int32_t reported = -1;
    if (ReportColumn)
        columns.Progress([&](int32_t done) {
            // A pixel column is done when its last byte is: the columns whose last byte lies
            // in the strips done.
            const int32_t lastCol = std::min(done * strip, n) / A.C - 1;
            while (reported < lastCol)
                ReportColumn(++reported);
            return true;
        });
    columns.Run([&](TRSRowBand& band) { BlurColumns(A, k, convolve, strip, band); });
}

} // namespace

void SetBlurSimdEnabled(bool Enabled) {
    gSimdEnabled.store(Enabled, std::memory_order_relaxed);
}

bool BlurSimdEnabled() {
    return PickConvolveLine() != ConvolveLinePlain;
}

void BlurBitmap(TRSBitmap& Bitmap, TObject* Sender, const TRSProgressEvent& OnProgress, double Sigma) {
    if (!(Sigma > 0) || Bitmap.IsEmpty())
        return;
    if (!FindFormatRule(kBlurredFormats, Bitmap.PixelFormat()))
        return;
    TBlurArea a;
    a.Bitmap = &Bitmap;
    a.W = Bitmap.Width();
    a.H = Bitmap.Height();
    a.C = PixelLayout(Bitmap.PixelFormat()).Channels;
    if (!OnProgress) {
        BlurArea(a, Sigma, nullptr, nullptr);
        return;
    }
    const double scale = 100.0 / (static_cast<double>(a.W) + a.H);
    const int32_t h = a.H;
    BlurArea(
        a, Sigma, [&](int32_t y) { OnProgress(Sender, static_cast<int32_t>(Trunc(y * scale))); },
        [&](int32_t x) {
            OnProgress(Sender, static_cast<int32_t>(Trunc((static_cast<double>(x) + h) * scale)));
        });
}

void BlurGrayRect(TRSBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Radius) {
    if (!(Radius >= 1) || Bitmap.IsEmpty() || Bitmap.PixelFormat() != TRSPixelFormat::rs8g)
        return;
    X1 = std::max(X1, 0);
    Y1 = std::max(Y1, 0);
    X2 = std::min(X2, Bitmap.Width() - 1);
    Y2 = std::min(Y2, Bitmap.Height() - 1);
    if (X2 < X1 || Y2 < Y1)
        return;
    TBlurArea a;
    a.Bitmap = &Bitmap;
    a.X0 = X1;
    a.Y0 = Y1;
    a.W = X2 - X1 + 1;
    a.H = Y2 - Y1 + 1;
    a.C = 1;
    BlurArea(a, Radius, nullptr, nullptr);
}

} // namespace rs
