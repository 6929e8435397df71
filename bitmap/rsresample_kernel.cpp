// The two-pass kernel resampler: the kernels, the fixed-point contributor tables and the
// banded horizontal + vertical passes.
//
// Layout of the work. The target rows are split into bands; each band resamples the source
// rows it needs horizontally into a small ring of intermediate rows (only the target columns
// asked for, with kInterBits fraction bits, clamped to the sample range) and combines them
// vertically into its target rows. A source row is computed once per band (rows at a band's
// upper edge may be computed by two bands), so no intermediate image of the whole height is
// ever kept and the result does not depend on the band count: every target pixel is the same
// integer function of the source whichever band computes it.
//
// Each source row is first copied into a padded line (mirrored samples beyond the edges), so
// that every target column reads Taps consecutive samples; the weights of a column are
// Taps consecutive 16-bit integers that sum to 1 << kWeightBits. The inner loops use AVX2
// when the processor has it, else plain loops; both give identical results.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "rscpufeatures.h"
#include "rsdibsection.h"
#include "rsmath.h"
#include "rsresample_p.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RS_RESAMPLE_X86 1
#endif

namespace rs {

// ---- kernels -----------------------------------------------------------------------------

double TriangleFilter(double x) {
    const double a = std::fabs(x);
    return a < 1.0 ? 1.0 - a : 0.0;
}

double HermiteFilter(double x) {
    const double a = std::fabs(x);
    return a < 1.0 ? (2.0 * a - 3.0) * a * a + 1.0 : 0.0;
}

double BellFilter(double x) {
    const double a = std::fabs(x);
    if (a < 0.5)
        return 0.75 - a * a;
    if (a < 1.5) {
        const double t = a - 1.5;
        return 0.5 * t * t;
    }
    return 0.0;
}

double SplineFilter(double x) {
    const double a = std::fabs(x);
    if (a < 1.0)
        return 0.5 * a * a * a - a * a + 2.0 / 3.0;
    if (a < 2.0) {
        const double t = 2.0 - a;
        return t * t * t / 6.0;
    }
    return 0.0;
}

static double Sinc(double t) {
    if (t == 0.0)
        return 1.0;
    const double pt = M_PI * t;
    return std::sin(pt) / pt;
}

double Lanczos3Filter(double x) {
    const double a = std::fabs(x);
    return a < 3.0 ? Sinc(a) * Sinc(a / 3.0) : 0.0;
}

double MitchellFilter(double x) {
    const double a = std::fabs(x);
    if (a < 1.0)
        return (7.0 * a * a * a - 12.0 * a * a + 16.0 / 3.0) / 6.0;
    if (a < 2.0)
        return (-7.0 / 3.0 * a * a * a + 12.0 * a * a - 20.0 * a + 32.0 / 3.0) / 6.0;
    return 0.0;
}

double BoxFilter(double x) {
    return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0;
}

double LinearFilter(double x) {
    if (x >= 0.0 && x < 1.0)
        return 1.0 - x;
    if (x >= -1.0 && x < 0.0)
        return x + 1.0;
    return 0.0;
}

double CatmullRomFilter(double x) {
    const double a = std::fabs(x);
    if (a < 1.0)
        return 1.5 * a * a * a - 2.5 * a * a + 1.0;
    if (a < 2.0)
        return -0.5 * a * a * a + 2.5 * a * a - 4.0 * a + 2.0;
    return 0.0;
}

const TResampleFilterEntry ResampleFilterTable[8] = {
    {TriangleFilter, 1.0}, {HermiteFilter, 1.0},  {BellFilter, 1.5}, {SplineFilter, 2.0},
    {Lanczos3Filter, 3.0}, {MitchellFilter, 2.0}, {BoxFilter, 1.0},  {LinearFilter, 1.0},
};

// ---- contributor tables ------------------------------------------------------------------

void BuildContribTable(int32_t SrcSize, int32_t DstSize, TResampleKernel Kernel, double Support,
                       TContribTable& T) {
    T = TContribTable{};
    T.SrcSize = SrcSize;
    T.DstSize = DstSize;
    if (SrcSize <= 0 || DstSize <= 0)
        return;
    // Enlarging maps the first and last target samples onto the first and last source
    // samples. Reducing maps pixel areas onto pixel areas (the centre of target i lies at
    // (i + 0.5) * SrcSize / DstSize - 0.5): with the end-to-end mapping the edge targets
    // would sit on the edge samples and gather a kernel of up to SrcSize / DstSize samples
    // on each side of them, so a strong reduction mixed most of the image into every
    // edge pixel and shifted the content towards the middle.
    const double ratio = double(DstSize) / double(SrcSize);
    const bool enlarge = ratio >= 1.0;
    const double scale =
        (enlarge && SrcSize > 1 && DstSize > 1) ? double(DstSize - 1) / double(SrcSize - 1) : ratio;
    const double width = enlarge ? Support : Support / scale;
    const double fscale = enlarge ? 1.0 : scale;
    const double shift = enlarge ? 0.0 : 0.5 / scale - 0.5;
    const double one = double(1 << kWeightBits);

    std::vector<int32_t> first(DstSize), count(DstSize), offset(DstSize);
    std::vector<int16_t> all;
    std::vector<double> dw;
    int32_t maxCount = 1;
    for (int32_t i = 0; i < DstSize; ++i) {
        const double centre = double(i) / scale + shift;
        const int64_t lo = static_cast<int64_t>(std::floor(centre - width));
        const int64_t hi = static_cast<int64_t>(std::ceil(centre + width));
        const int64_t n = hi - lo + 1;
        dw.assign(static_cast<size_t>(n), 0.0);
        double sum = 0.0;
        for (int64_t k = 0; k < n; ++k) {
            dw[k] = Kernel((centre - double(lo + k)) * fscale) * fscale;
            sum += dw[k];
        }
        bool degenerate = !std::isfinite(sum) || std::fabs(sum) < 1e-9;
        if (!degenerate)
            for (double v : dw)
                if (std::fabs(v / sum) > 1.9) { // would not fit the 16-bit weights
                    degenerate = true;
                    break;
                }
        offset[i] = static_cast<int32_t>(all.size());
        if (degenerate) {
            // No usable kernel sum: the nearest source sample.
            int64_t c = Round(centre);
            c = std::clamp<int64_t>(c, 0, SrcSize - 1);
            first[i] = static_cast<int32_t>(c);
            count[i] = 1;
            all.push_back(static_cast<int16_t>(1 << kWeightBits));
            continue;
        }
        // Quantise the running sum, so that the integer weights add up to exactly one and
        // each differs from the exact one by less than one unit.
        std::vector<int32_t> q(static_cast<size_t>(n));
        double cum = 0.0;
        int64_t prev = 0;
        for (int64_t k = 0; k < n; ++k) {
            cum += dw[k] / sum;
            const int64_t c = (k == n - 1) ? (1 << kWeightBits) : Round(cum * one);
            q[k] = static_cast<int32_t>(c - prev);
            prev = c;
        }
        int64_t kf = 0, kl = n - 1;
        while (kf < kl && q[kf] == 0)
            ++kf;
        while (kl > kf && q[kl] == 0)
            --kl;
        first[i] = static_cast<int32_t>(lo + kf);
        count[i] = static_cast<int32_t>(kl - kf + 1);
        for (int64_t k = kf; k <= kl; ++k)
            all.push_back(static_cast<int16_t>(q[k]));
        maxCount = std::max(maxCount, count[i]);
    }
    T.Taps = (maxCount + 3) & ~3;
    int32_t minFirst = 0, maxEnd = SrcSize;
    for (int32_t i = 0; i < DstSize; ++i) {
        minFirst = std::min(minFirst, first[i]);
        maxEnd = std::max(maxEnd, first[i] + T.Taps);
    }
    T.PadLeft = -minFirst;
    T.PadLen = T.PadLeft + maxEnd;
    T.Start.resize(DstSize);
    T.Weights.assign(static_cast<size_t>(DstSize) * T.Taps, 0);
    for (int32_t i = 0; i < DstSize; ++i) {
        T.Start[i] = first[i] + T.PadLeft;
        std::copy_n(all.begin() + offset[i], count[i],
                    T.Weights.begin() + static_cast<ptrdiff_t>(i) * T.Taps);
    }
}

// ---- inner loops -------------------------------------------------------------------------

namespace {

constexpr int32_t kInterMax = 255 << kInterBits;
constexpr int32_t kTotalBits = kWeightBits + kInterBits;

inline int16_t ClampInter(int32_t v) {
    return static_cast<int16_t>(v < 0 ? 0 : (v > kInterMax ? kInterMax : v));
}

// Horizontal, 3 channels: Pad holds 3-byte pixels; Out receives 3 values per column.
void HorzRGBPlain(const uint8_t* Pad, const TContribTable& H, int32_t x1, int32_t cw, int32_t pLo,
                  int16_t* Out) {
    const int32_t taps = H.Taps;
    for (int32_t c = 0; c < cw; ++c) {
        const int32_t i = x1 + c;
        const uint8_t* s = Pad + 3 * static_cast<ptrdiff_t>(H.Start[i] - pLo);
        const int16_t* w = H.Weights.data() + static_cast<ptrdiff_t>(i) * taps;
        int32_t a0 = 0, a1 = 0, a2 = 0;
        for (int32_t k = 0; k < taps; ++k) {
            a0 += w[k] * s[3 * k];
            a1 += w[k] * s[3 * k + 1];
            a2 += w[k] * s[3 * k + 2];
        }
        Out[3 * c] = ClampInter(a0 >> (kWeightBits - kInterBits));
        Out[3 * c + 1] = ClampInter(a1 >> (kWeightBits - kInterBits));
        Out[3 * c + 2] = ClampInter(a2 >> (kWeightBits - kInterBits));
    }
}

void HorzGrayPlain(const uint8_t* Pad, const TContribTable& H, int32_t x1, int32_t cw, int32_t pLo,
                   int16_t* Out) {
    const int32_t taps = H.Taps;
    for (int32_t c = 0; c < cw; ++c) {
        const int32_t i = x1 + c;
        const uint8_t* s = Pad + (H.Start[i] - pLo);
        const int16_t* w = H.Weights.data() + static_cast<ptrdiff_t>(i) * taps;
        int32_t a = 0;
        for (int32_t k = 0; k < taps; ++k)
            a += w[k] * s[k];
        Out[c] = ClampInter(a >> (kWeightBits - kInterBits));
    }
}

// Vertical, from intermediate rows to bytes: N values.
void VertPlain(const int16_t* const* Rows, const int16_t* W, int32_t Cnt, int32_t N, uint8_t* Out) {
    for (int32_t x = 0; x < N; ++x) {
        int32_t a = 0;
        for (int32_t k = 0; k < Cnt; ++k)
            a += W[k] * Rows[k][x];
        Out[x] = ClampByte(a >> kTotalBits);
    }
}

#ifdef RS_RESAMPLE_X86
__attribute__((target("avx2"))) void HorzRGBAvx2(const uint8_t* Pad, const TContribTable& H, int32_t x1,
                                                 int32_t cw, int32_t pLo, int16_t* Out) {
    const int32_t taps = H.Taps;
    const char z = char(0x80);
    // Lane 0 pairs the channels of pixels 0 and 1, lane 1 those of pixels 2 and 3, as 16-bit
    // values: (c0 p0, c0 p1, c1 p0, c1 p1, c2 p0, c2 p1, 0, 0).
    const __m256i shuf = _mm256_setr_epi8(0, z, 3, z, 1, z, 4, z, 2, z, 5, z, z, z, z, z, //
                                          6, z, 9, z, 7, z, 10, z, 8, z, 11, z, z, z, z, z);
    const __m256i widx = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m128i lo = _mm_setzero_si128();
    const __m128i hi = _mm_set1_epi16(static_cast<int16_t>(kInterMax));
    for (int32_t c = 0; c < cw; ++c) {
        const int32_t i = x1 + c;
        const uint8_t* s = Pad + 3 * static_cast<ptrdiff_t>(H.Start[i] - pLo);
        const int16_t* w = H.Weights.data() + static_cast<ptrdiff_t>(i) * taps;
        __m256i acc = _mm256_setzero_si256();
        for (int32_t k = 0; k < taps; k += 4) {
            const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * k));
            const __m256i pp = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(px), shuf);
            const __m128i wq = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + k));
            const __m256i ww = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(wq), widx);
            acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pp, ww));
        }
        __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        sum = _mm_srai_epi32(sum, kWeightBits - kInterBits);
        __m128i v = _mm_packs_epi32(sum, sum);
        v = _mm_min_epi16(_mm_max_epi16(v, lo), hi);
        // Four values are stored; the fourth is overwritten by the next column (the rows
        // have room for it at the end).
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + 3 * c), v);
    }
}

__attribute__((target("avx2"))) void HorzGrayAvx2(const uint8_t* Pad, const TContribTable& H, int32_t x1,
                                                  int32_t cw, int32_t pLo, int16_t* Out) {
    const int32_t taps = H.Taps;
    const int32_t taps8 = taps & ~7;
    for (int32_t c = 0; c < cw; ++c) {
        const int32_t i = x1 + c;
        const uint8_t* s = Pad + (H.Start[i] - pLo);
        const int16_t* w = H.Weights.data() + static_cast<ptrdiff_t>(i) * taps;
        __m128i acc = _mm_setzero_si128();
        int32_t k = 0;
        for (; k < taps8; k += 8) {
            const __m128i px = _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + k)));
            const __m128i ww = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + k));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(px, ww));
        }
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4E));
        acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xB1));
        int32_t a = _mm_cvtsi128_si32(acc);
        for (; k < taps; ++k)
            a += w[k] * s[k];
        Out[c] = ClampInter(a >> (kWeightBits - kInterBits));
    }
}

__attribute__((target("avx2"))) void VertAvx2(const int16_t* const* Rows, const int16_t* W, int32_t Cnt,
                                              int32_t N, uint8_t* Out) {
    // Weight pairs for _mm256_madd_epi16; an odd count is padded with a zero weight.
    const int32_t pairs = (Cnt + 1) / 2;
    __m256i wp[64];
    const int16_t* rp[128];
    const int32_t usePairs = std::min(pairs, 64);
    for (int32_t p = 0; p < usePairs; ++p) {
        const int16_t w0 = W[2 * p];
        const int16_t w1 = (2 * p + 1 < Cnt) ? W[2 * p + 1] : 0;
        wp[p] = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(w0)) |
                                  (static_cast<int32_t>(static_cast<uint16_t>(w1)) << 16));
        rp[2 * p] = Rows[2 * p];
        rp[2 * p + 1] = (2 * p + 1 < Cnt) ? Rows[2 * p + 1] : Rows[2 * p];
    }
    if (pairs > 64) {
        VertPlain(Rows, W, Cnt, N, Out);
        return;
    }
    int32_t x = 0;
    for (; x + 16 <= N; x += 16) {
        __m256i a0 = _mm256_setzero_si256(), a1 = _mm256_setzero_si256();
        for (int32_t p = 0; p < pairs; ++p) {
            const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rp[2 * p] + x));
            const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rp[2 * p + 1] + x));
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), wp[p]));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), wp[p]));
        }
        a0 = _mm256_srai_epi32(a0, kTotalBits);
        a1 = _mm256_srai_epi32(a1, kTotalBits);
        __m256i v = _mm256_packus_epi16(_mm256_packs_epi32(a0, a1), _mm256_setzero_si256());
        v = _mm256_permute4x64_epi64(v, 0x08); // qwords 0 and 2
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + x), _mm256_castsi256_si128(v));
    }
    if (x < N) {
        const int16_t* tail[128];
        for (int32_t k = 0; k < Cnt; ++k)
            tail[k] = Rows[k] + x;
        VertPlain(tail, W, Cnt, N - x, Out + x);
    }
}

#endif

std::atomic<bool> gResampleSimdEnabled{true};

using THorzFunc = void (*)(const uint8_t*, const TContribTable&, int32_t, int32_t, int32_t, int16_t*);
using TVertFunc = void (*)(const int16_t* const*, const int16_t*, int32_t, int32_t, uint8_t*);

// ---- row access --------------------------------------------------------------------------

struct TKernelRowSource {
    TRSBaseBitmap* Bitmap = nullptr;
    std::vector<uint8_t*> Rows; // filled when the rows are stable
    uint8_t* Row(int32_t r) const {
        return Rows.empty() ? static_cast<uint8_t*>(Bitmap->GetScanLine(r)) : Rows[r];
    }
    void Init(TRSBaseBitmap* B, bool Stable) {
        Bitmap = B;
        if (Stable) {
            Rows.resize(B->Height());
            for (int32_t r = 0; r < B->Height(); ++r)
                Rows[r] = static_cast<uint8_t*>(B->GetScanLine(r));
        }
    }
};

// ---- the 8-bit engine (RGB24, Gray8, BW1) ---------------------------------------------------

struct TJob8 {
    TKernelFormat Format;
    int32_t SrcW, SrcH;
    int32_t x1, cw;
    int32_t C; // intermediate values per target pixel
    int32_t pLo, pHi;
    const TContribTable* H;
    const TContribTable* V;
    TKernelRowSource* Src;
    TKernelRowSource* Dst;
    THorzFunc Horz;
    TVertFunc Vert;
};

// Builds the padded line pLo .. pHi - 1 of source row Row (BytesPerPixel 3 or 1).
void FillPadded8(const TJob8& J, const uint8_t* Row, uint8_t* Pad) {
    const int32_t padLeft = J.H->PadLeft;
    const int32_t w = J.SrcW;
    if (J.Format == TKernelFormat::BW1) {
        for (int32_t p = J.pLo; p < J.pHi; ++p) {
            const int32_t x = MirrorIndex(p - padLeft, w);
            Pad[p - J.pLo] = ((Row[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
        }
        return;
    }
    const int32_t bpp = J.Format == TKernelFormat::RGB24 ? 3 : 1;
    // Inside the source: one copy; outside: mirrored pixels.
    const int32_t inLo = std::max(J.pLo, padLeft);
    const int32_t inHi = std::min(J.pHi, padLeft + w);
    for (int32_t p = J.pLo; p < std::min(inLo, J.pHi); ++p)
        std::memcpy(Pad + static_cast<ptrdiff_t>(p - J.pLo) * bpp,
                    Row + static_cast<ptrdiff_t>(MirrorIndex(p - padLeft, w)) * bpp, bpp);
    if (inHi > inLo)
        std::memcpy(Pad + static_cast<ptrdiff_t>(inLo - J.pLo) * bpp,
                    Row + static_cast<ptrdiff_t>(inLo - padLeft) * bpp,
                    static_cast<size_t>(inHi - inLo) * bpp);
    for (int32_t p = std::max(inHi, J.pLo); p < J.pHi; ++p)
        std::memcpy(Pad + static_cast<ptrdiff_t>(p - J.pLo) * bpp,
                    Row + static_cast<ptrdiff_t>(MirrorIndex(p - padLeft, w)) * bpp, bpp);
}

// The vertical taps of destination row y: each source row they read is filtered once into
// its slot of the ring (Filter(sr, slot) when the slot holds another row; Tags names the row
// each slot holds) and listed in RowP with its weight in Wts. Returns how many taps.
template <class TInter, class TWeight, class TFilter>
int32_t GatherTaps(const TContribTable& V, int32_t y, int32_t SrcH, TInter* Inter, size_t Stride,
                   std::vector<int32_t>& Tags, const TInter** RowP, TWeight* Wts, TFilter Filter) {
    const int32_t ring = static_cast<int32_t>(Tags.size());
    int32_t cnt = 0;
    const int16_t* wv = V.Weights.data() + static_cast<ptrdiff_t>(y) * V.Taps;
    for (int32_t k = 0; k < V.Taps; ++k) {
        if (wv[k] == 0)
            continue;
        const int32_t sr = MirrorIndex(V.Start[y] + k - V.PadLeft, SrcH);
        const int32_t slot = sr % ring;
        TInter* dst = Inter + Stride * slot;
        if (Tags[slot] != sr) {
            Filter(sr, dst);
            Tags[slot] = sr;
        }
        RowP[cnt] = dst;
        Wts[cnt] = wv[k];
        ++cnt;
    }
    return cnt;
}

void RunBand8(const TJob8& J, TRSRowBand& Band) {
    const int32_t y0 = Band.First, rows = Band.Count;
    const TContribTable& V = *J.V;
    const int32_t ring = V.Taps + 1;
    const int32_t nvals = J.cw * J.C;
    const size_t stride = static_cast<size_t>((nvals + 15) & ~15) + 16;
    std::vector<int16_t> inter(stride * ring, 0);
    std::vector<int32_t> tags(ring, -1);
    const int32_t bpp = J.Format == TKernelFormat::RGB24 ? 3 : 1;
    std::vector<uint8_t> pad(static_cast<size_t>(J.pHi - J.pLo) * bpp + 64, 0);
    std::vector<uint8_t> out(static_cast<size_t>(nvals) + 64, 0);
    std::vector<const int16_t*> rowp(V.Taps + 1);
    std::vector<int16_t> wts(V.Taps + 1);
    // Source row sr through the horizontal pass into a slot of the ring.
    const auto filterRow = [&](int32_t sr, int16_t* dst) {
        const uint8_t* srow = J.Src->Row(sr);
        if (srow)
            FillPadded8(J, srow, pad.data());
        else // a row that cannot be had reads as black
            std::fill(pad.begin(), pad.end(), uint8_t(0));
        J.Horz(pad.data(), *J.H, J.x1, J.cw, J.pLo, dst);
    };
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = y0 + r;
        const int32_t cnt =
            GatherTaps(V, y, J.SrcH, inter.data(), stride, tags, rowp.data(), wts.data(), filterRow);
        J.Vert(rowp.data(), wts.data(), cnt, nvals, out.data());
        uint8_t* d = J.Dst->Row(y);
        if (!d) {
            if (!Band.Done())
                return;
            continue;
        }
        if (J.Format == TKernelFormat::BW1) {
            d += 3 * static_cast<ptrdiff_t>(J.x1);
            for (int32_t c = 0; c < J.cw; ++c)
                d[3 * c] = d[3 * c + 1] = d[3 * c + 2] = out[c];
        } else {
            std::memcpy(d + static_cast<ptrdiff_t>(J.x1) * bpp, out.data(), static_cast<size_t>(nvals));
        }
        if (!Band.Done())
            return;
    }
}

// ---- the 16-bit grey engine ---------------------------------------------------------------

void RunBand16(int32_t SrcW, int32_t SrcH, int32_t x1, int32_t cw, int32_t pLo, int32_t pHi,
               const TContribTable& H, const TContribTable& V, TKernelRowSource& Src, TKernelRowSource& Dst,
               TRSRowBand& Band) {
    const int32_t y0 = Band.First, rows = Band.Count;
    const int32_t ring = V.Taps + 1;
    std::vector<int32_t> inter(static_cast<size_t>(cw) * ring, 0);
    std::vector<int32_t> tags(ring, -1);
    std::vector<uint16_t> pad(static_cast<size_t>(pHi - pLo), 0);
    std::vector<const int32_t*> rowp(V.Taps);
    std::vector<int32_t> wts(V.Taps);
    // Source row sr through the horizontal pass into a slot of the ring.
    const auto filterRow = [&](int32_t sr, int32_t* dst) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(Src.Row(sr));
        for (int32_t p = pLo; p < pHi; ++p)
            pad[p - pLo] = row ? row[MirrorIndex(p - H.PadLeft, SrcW)] : 0;
        for (int32_t c = 0; c < cw; ++c) {
            const int32_t i = x1 + c;
            const uint16_t* s = pad.data() + (H.Start[i] - pLo);
            const int16_t* w = H.Weights.data() + static_cast<ptrdiff_t>(i) * H.Taps;
            int64_t a = 0;
            for (int32_t t = 0; t < H.Taps; ++t)
                a += int64_t(w[t]) * s[t];
            dst[c] = ClampWord(static_cast<int32_t>(std::clamp<int64_t>(a >> kWeightBits, -1, 65536)));
        }
    };
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = y0 + r;
        const int32_t cnt =
            GatherTaps(V, y, SrcH, inter.data(), size_t(cw), tags, rowp.data(), wts.data(), filterRow);
        uint16_t* d = reinterpret_cast<uint16_t*>(Dst.Row(y));
        if (!d) {
            if (!Band.Done())
                return;
            continue;
        }
        d += x1;
        for (int32_t c = 0; c < cw; ++c) {
            int64_t a = 0;
            for (int32_t k = 0; k < cnt; ++k)
                a += int64_t(wts[k]) * rowp[k][c];
            d[c] = ClampWord(static_cast<int32_t>(std::clamp<int64_t>(a >> kWeightBits, -1, 65536)));
        }
        if (!Band.Done())
            return;
    }
}

} // namespace

void SetKernelSimdEnabled(bool Enabled) {
    gResampleSimdEnabled.store(Enabled, std::memory_order_relaxed);
}

bool KernelSimdEnabled() {
#ifdef RS_RESAMPLE_X86
    return gResampleSimdEnabled.load(std::memory_order_relaxed) && CpuHasAvx2();
#else
    return false;
#endif
}

// ---- driver --------------------------------------------------------------------------------

void KernelResample(TRSBaseBitmap* Src, TRSBaseBitmap* Dst, TKernelFormat Format, TResampleKernel Kernel,
                    double Support, const TRect& DstRect, TObject* Sender,
                    const TRSProgressEvent* OnProgress) {
    const int32_t srcW = Src->Width(), srcH = Src->Height();
    const int32_t dstW = Dst->Width(), dstH = Dst->Height();
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0)
        return;
    const int32_t x1 = std::max(0, DstRect.Left), x2 = std::min(dstW - 1, DstRect.Right);
    const int32_t y1 = std::max(0, DstRect.Top), y2 = std::min(dstH - 1, DstRect.Bottom);
    if (x2 < x1 || y2 < y1)
        return;
    TContribTable H, V;
    BuildContribTable(srcW, dstW, Kernel, Support, H);
    BuildContribTable(srcH, dstH, Kernel, Support, V);
    const int32_t cw = x2 - x1 + 1;
    int32_t pLo = H.Start[x1], pHi = H.Start[x1] + H.Taps;
    for (int32_t i = x1; i <= x2; ++i) {
        pLo = std::min(pLo, H.Start[i]);
        pHi = std::max(pHi, H.Start[i] + H.Taps);
    }

    // Rows of the target are written from x1 to x2 only: a rectangle narrower than the
    // target keeps the other columns, so their file rows are read as well.
    const int32_t rows = y2 - y1 + 1;
    TRSRowJob job(y1, rows, cw);
    job.Reads(Src).Area(static_cast<int64_t>(srcW) * srcH).MinUnitsPerBand(8);
    if (x1 == 0 && x2 == dstW - 1)
        job.Writes(Dst);
    else
        job.Updates(Dst);
    TResampleProgress progress(OnProgress, Sender, rows);
    if (OnProgress && *OnProgress)
        job.Progress([&](int32_t done) {
            progress.Step(done);
            return true;
        });
    const bool stable = RowsMayBand(Src) && RowsMayBand(Dst);
    TKernelRowSource src, dst;
    src.Init(Src, stable);
    dst.Init(Dst, stable);

    TJob8 job8{};
    if (Format == TKernelFormat::Gray16) {
        job.Run([&](TRSRowBand& band) { RunBand16(srcW, srcH, x1, cw, pLo, pHi, H, V, src, dst, band); });
        return;
    }
    job8.Format = Format;
    job8.SrcW = srcW;
    job8.SrcH = srcH;
    job8.x1 = x1;
    job8.cw = cw;
    job8.C = Format == TKernelFormat::RGB24 ? 3 : 1;
    job8.pLo = pLo;
    job8.pHi = pHi;
    job8.H = &H;
    job8.V = &V;
    job8.Src = &src;
    job8.Dst = &dst;
    job8.Horz = Format == TKernelFormat::RGB24 ? HorzRGBPlain : HorzGrayPlain;
    job8.Vert = VertPlain;
#ifdef RS_RESAMPLE_X86
    if (CpuHasAvx2() && gResampleSimdEnabled.load(std::memory_order_relaxed)) {
        job8.Horz = Format == TKernelFormat::RGB24 ? HorzRGBAvx2 : HorzGrayAvx2;
        job8.Vert = VertAvx2;
    }
#endif
    job.Run([&](TRSRowBand& band) { RunBand8(job8, band); });
}

} // namespace rs
