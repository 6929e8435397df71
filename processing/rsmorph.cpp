// Feature-line field warp of the morph frames.
#include "rsmorph.h"
#include "rscpufeatures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "rsmath.h"
#include "rsprocpixel_p.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Gates the AVX2 loop at compile time: it needs the intrinsics header and the GCC-style target
// attribute. Without this macro every column goes through the plain loop.
#define RS_MORPH_X86 1
#endif

namespace rs {

namespace {

// A line with what the warp needs of it.
struct TWarpLine {
    double Px = 0, Py = 0, Qx = 0, Qy = 0;
    double dx = 0, dy = 0, Len2 = 0, Len = 0;
};

// A line whose ends coincide gets Len and Len2 of 0. The warp divides by both, so PrepareLines has
// to drop such a line before it reaches the loops.
TWarpLine MakeWarpLine(double Px, double Py, double Qx, double Qy) {
    TWarpLine l;
    l.Px = Px;
    l.Py = Py;
    l.Qx = Qx;
    l.Qy = Qy;
    l.dx = Qx - Px;
    l.dy = Qy - Py;
    l.Len2 = l.dx * l.dx + l.dy * l.dy;
    l.Len = std::sqrt(l.Len2);
    return l;
}

// One usable line of a frame: the interpolated line, its source line and L^0.75.
struct TWarpPair {
    TWarpLine Cur;
    TWarpLine Src;
    double Strength = 0;
};

// The lines of the frame at T; lines of length 0 (source or interpolated) are left out.
std::vector<TWarpPair> PrepareLines(std::span<const TRSMorphLine> SrcLines,
                                    std::span<const TRSMorphLine> DstLines, double T) {
    std::vector<TWarpPair> out;
    const size_t n = std::min(SrcLines.size(), DstLines.size());
    out.reserve(n);
    // D becomes a double before S is subtracted, so ends far apart cannot overflow int32_t. S =
    // 10, D = 20 at T = 0.25 gives 12.5; the fraction is kept.
    auto lerp = [T](int32_t S, int32_t D) { return S + (static_cast<double>(D) - S) * T; };
    for (size_t i = 0; i < n; ++i) {
        const TRSMorphLine& s = SrcLines[i];
        const TRSMorphLine& d = DstLines[i];
        TWarpPair p;
        p.Src = MakeWarpLine(s.X1, s.Y1, s.X2, s.Y2);
        p.Cur = MakeWarpLine(lerp(s.X1, d.X1), lerp(s.Y1, d.Y1), lerp(s.X2, d.X2), lerp(s.Y2, d.Y2));
        // The interpolated length can vanish in one frame even when both drawn lines are long:
        // (0,0)-(10,0) turning into (10,0)-(0,0) has both ends at (5,0) when T = 0.5. The line is
        // then missing from that frame alone.
        if (!(p.Src.Len > 0) || !(p.Cur.Len > 0))
            continue;
        // The weight squares this value later, so length ends up counting as L^1.5: a line of 16
        // pixels has strength 8 and contributes 64 before the distance is applied.
        p.Strength = std::pow(p.Cur.Len, 0.75);
        out.push_back(p);
    }
    return out;
}

// The source rows, readable from any thread: the source's own rows when they live in
// memory, else those of an in-memory copy.
class TWarpSource {
  public:
    // A failed allocation leaves fRows empty, which is what Valid reports, so callers must ask
    // before using the rows.
    explicit TWarpSource(TRSBitmap& Source, bool ForceCopy) {
        TRSBitmap* b = &Source;
        // A copy is forced when the destination is the source itself, because WarpInto reallocates
        // the destination before the first pixel is read.
        if (ForceCopy || !RowsMayBand(&Source)) {
            fCopy = std::make_unique<TRSBitmap>();
            fCopy->SetMinFileSize(std::numeric_limits<int64_t>::max());
            fCopy->SetLocation(TRSLocation::rsMemory);
            if (!fCopy->Allocate(Source.Width(), Source.Height(), Source.PixelFormat()))
                return;
            Source.CopyRectTo(fCopy.get(), 0, 0, 0, 0, Source.Width(), Source.Height(), false);
            b = fCopy.get();
        }
        // The row pointers are collected once, on the constructing thread, so the bands index a
        // plain array and make no bitmap calls to read the source.
        fRows.resize(static_cast<size_t>(b->Height()));
        for (int32_t y = 0; y < b->Height(); ++y)
            fRows[static_cast<size_t>(y)] = static_cast<const TRGB*>(b->GetScanLine(y));
        fWidth = b->Width();
        fFormat = b->PixelFormat();
    }
    bool Valid() const { return !fRows.empty(); }
    TRSPixelFormat Format() const { return fFormat; }
    int32_t Width() const { return fWidth; }
    int32_t Height() const { return static_cast<int32_t>(fRows.size()); }
    // No range check here: both coordinates must already be limited, as SourceCoord does.
    TRGB At(int32_t x, int32_t y) const { return fRows[static_cast<size_t>(y)][x]; }

  private:
    std::unique_ptr<TRSBitmap> fCopy;
    // Borrowed pointers into the source bitmap or fCopy; that bitmap must neither be reallocated
    // nor destroyed while this object is in use.
    std::vector<const TRGB*> fRows;
    int32_t fWidth = 0;
    TRSPixelFormat fFormat = TRSPixelFormat::rsNull;
};

// Trunc(v + 0.5) limited to 0 .. Max; Fallback when v is not a number.
int32_t SourceCoord(double v, int32_t Fallback, int32_t Max) {
    if (!std::isfinite(v))
        return std::clamp(Fallback, 0, Max);
    // Limited while still a double, since converting an out-of-range double to int32_t is
    // undefined. With Max = 99, v = 41.5 gives 42, and v = 1e12 is cut to 100 here and to 99 by
    // the clamp below.
    const double t = std::clamp(v + 0.5, -1.0, static_cast<double>(Max) + 1.0);
    return std::clamp(static_cast<int32_t>(Trunc(t)), 0, Max);
}

// Relaxed order is enough, as no other data is published through this flag.
std::atomic<bool> gSimdEnabled{true};

// The contribution of one line to the sums of columns 0 .. w - 1 of row fy. Every column
// gets the lines in the same order and with the same operations on both paths, so the
// vector loop gives the bytes of the plain one.
inline void AddLinePlain(const TWarpPair& p, double fy, int32_t x0, int32_t w, double* Sx, double* Sy,
                         double* Sw) {
    const TWarpLine& c = p.Cur;
    const TWarpLine& s = p.Src;
    const double ey = fy - c.Py, qy = fy - c.Qy;
    for (int32_t x = x0; x < w; ++x) {
        const double fx = x;
        const double ex = fx - c.Px;
        // u is the position along the line (0 at P, 1 at Q) and v the signed distance from it in
        // pixels. For P (0,0), Q (10,0) and pixel (5,3), u = 50 / 100 = 0.5 and v = 30 / 10 = 3.
        const double u = (ex * c.dx + ey * c.dy) / c.Len2;
        const double v = (ey * c.dx - ex * c.dy) / c.Len;
        double d;
        if (u <= 0)
            d = std::sqrt(ex * ex + ey * ey);
        else if (u >= 1)
            d = std::sqrt((fx - c.Qx) * (fx - c.Qx) + qy * qy);
        else
            d = std::fabs(v);
        // u scales with the source line's length while v stays in pixels. With u = 0.5, v = 3 and
        // a source line (0,0)-(0,20), the pixel is carried to (-3, 10).
        const double mx = s.Px + u * s.dx - v * s.dy / s.Len;
        const double my = s.Py + u * s.dy + v * s.dx / s.Len;
        // The 0.001 keeps the division finite for a pixel lying on the line, where d is 0, and
        // still lets that line dominate there.
        double wt = p.Strength / (0.001 + d);
        wt *= wt;
        // Displacements are summed, not positions, so WarpInto can add their weighted mean to the
        // pixel's own place.
        Sx[x] += (mx - fx) * wt;
        Sy[x] += (my - fy) * wt;
        Sw[x] += wt;
    }
}

#ifdef RS_MORPH_X86
// AddLinePlain four columns at a time; returns the first column left to the plain loop.
__attribute__((target("avx2"))) int32_t AddLineAvx2(const TWarpPair& p, double fy, int32_t w, double* Sx,
                                                    double* Sy, double* Sw) {
    const TWarpLine& c = p.Cur;
    const TWarpLine& s = p.Src;
    // Multiplications and additions below stay separate and in the plain loop's order. A fused
    // multiply-add would round once instead of twice and could change the result.
    const __m256d cPx = _mm256_set1_pd(c.Px), cQx = _mm256_set1_pd(c.Qx);
    const __m256d cdx = _mm256_set1_pd(c.dx), cdy = _mm256_set1_pd(c.dy);
    const __m256d cLen2 = _mm256_set1_pd(c.Len2), cLen = _mm256_set1_pd(c.Len);
    const __m256d sPx = _mm256_set1_pd(s.Px), sPy = _mm256_set1_pd(s.Py);
    const __m256d sdx = _mm256_set1_pd(s.dx), sdy = _mm256_set1_pd(s.dy), sLen = _mm256_set1_pd(s.Len);
    const __m256d strength = _mm256_set1_pd(p.Strength), a = _mm256_set1_pd(0.001);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    // -0.0 has just the sign bit set, so the andnot below clears the sign and yields the absolute
    // value.
    const __m256d signBit = _mm256_set1_pd(-0.0);
    const __m256d vy = _mm256_set1_pd(fy);
    const __m256d ey = _mm256_set1_pd(fy - c.Py), qy = _mm256_set1_pd(fy - c.Qy);
    const __m256d eyey = _mm256_mul_pd(ey, ey), qyqy = _mm256_mul_pd(qy, qy);
    const __m256d eydx = _mm256_mul_pd(ey, cdx), eydy = _mm256_mul_pd(ey, cdy);
    // The arguments run from the highest lane to the lowest, so lane 0 holds column 0.
    __m256d fx = _mm256_set_pd(3, 2, 1, 0);
    const __m256d four = _mm256_set1_pd(4);
    int32_t x = 0;
    // Whole groups of four only: for w = 10 this covers columns 0 to 7 and returns 8, leaving 8
    // and 9 to AddLinePlain.
    for (; x + 4 <= w; x += 4, fx = _mm256_add_pd(fx, four)) {
        const __m256d ex = _mm256_sub_pd(fx, cPx);
        const __m256d u = _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(ex, cdx), eydy), cLen2);
        const __m256d v = _mm256_div_pd(_mm256_sub_pd(eydx, _mm256_mul_pd(ex, cdy)), cLen);
        const __m256d d0 = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ex, ex), eyey));
        const __m256d qx = _mm256_sub_pd(fx, cQx);
        const __m256d d1 = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(qx, qx), qyqy));
        const __m256d d2 = _mm256_andnot_pd(signBit, v);
        const __m256d before = _mm256_cmp_pd(u, zero, _CMP_LE_OQ);
        const __m256d after = _mm256_cmp_pd(u, one, _CMP_GE_OQ);
        // All three distances are computed and then selected per lane, in place of the plain
        // loop's branches. Lanes with u = -0.2, 0.5, 1.3 and 0 take d0, d2, d1 and d0.
        const __m256d d = _mm256_blendv_pd(_mm256_blendv_pd(d2, d1, after), d0, before);
        const __m256d mx = _mm256_sub_pd(_mm256_add_pd(sPx, _mm256_mul_pd(u, sdx)),
                                         _mm256_div_pd(_mm256_mul_pd(v, sdy), sLen));
        const __m256d my = _mm256_add_pd(_mm256_add_pd(sPy, _mm256_mul_pd(u, sdy)),
                                         _mm256_div_pd(_mm256_mul_pd(v, sdx), sLen));
        __m256d wt = _mm256_div_pd(strength, _mm256_add_pd(a, d));
        wt = _mm256_mul_pd(wt, wt);
        // Unaligned access is required: the three sum arrays lie back to back in one vector, so
        // their starts depend on w.
        _mm256_storeu_pd(Sx + x,
                         _mm256_add_pd(_mm256_loadu_pd(Sx + x), _mm256_mul_pd(_mm256_sub_pd(mx, fx), wt)));
        _mm256_storeu_pd(Sy + x,
                         _mm256_add_pd(_mm256_loadu_pd(Sy + x), _mm256_mul_pd(_mm256_sub_pd(my, vy), wt)));
        _mm256_storeu_pd(Sw + x, _mm256_add_pd(_mm256_loadu_pd(Sw + x), wt));
    }
    return x;
}
#endif

// Src must not read from Dest's own rows, as Dest is reallocated first.
bool WarpInto(const TWarpSource& Src, const std::vector<TWarpPair>& Lines, TRSBitmap& Dest) {
    const int32_t w = Src.Width(), h = Src.Height();
    if (!Dest.Allocate(w, h, Src.Format()))
        return false;
#ifdef RS_MORPH_X86
    // Read once per frame, so all bands of a frame take the same path. The processor check must
    // hold before AddLineAvx2 is called.
    const bool simd = gSimdEnabled.load(std::memory_order_relaxed) && CpuHasAvx2();
#endif
    TRSRowJob job(0, h, w);
    // Each pixel visits each line, so the cost is pixels times lines. Without lines the factor is
    // 1, for the copying that remains.
    job.Writes(&Dest).Area(static_cast<int64_t>(w) * h *
                           static_cast<int64_t>(std::max<size_t>(Lines.size(), 1)));
    job.Run([&](TRSRowBand& Band) {
        // Each band owns its sums, so threads share no accumulators.
        std::vector<double> sums(static_cast<size_t>(w) * 3);
        double* Sx = sums.data();
        double* Sy = Sx + w;
        double* Sw = Sy + w;
        for (int32_t y = Band.First; y < Band.First + Band.Count; ++y) {
            const double fy = y;
            std::fill(sums.begin(), sums.end(), 0.0);
            for (const TWarpPair& p : Lines) {
                int32_t x0 = 0;
#ifdef RS_MORPH_X86
                if (simd)
                    x0 = AddLineAvx2(p, fy, w, Sx, Sy, Sw);
#endif
                AddLinePlain(p, fy, x0, w, Sx, Sy, Sw);
            }
            auto* out = static_cast<TRGB*>(Dest.GetRow(y));
            if (out != nullptr)
                for (int32_t x = 0; x < w; ++x) {
                    const double fx = x;
                    // With no usable line Sw stays 0 and the pixel maps to itself. Otherwise,
                    // displacements of 4 with weight 3 and 0 with weight 1 average to 3, so column
                    // 10 reads from 13.
                    const double tx = Sw[x] > 0 ? fx + Sx[x] / Sw[x] : fx;
                    const double ty = Sw[x] > 0 ? fy + Sy[x] / Sw[x] : fy;
                    out[x] = Src.At(SourceCoord(tx, x, w - 1), SourceCoord(ty, y, h - 1));
                }
            Dest.FreeRow(y);
            if (!Band.Done())
                return;
        }
    });
    Dest.Changed();
    return true;
}

bool SourceAcceptable(TRSBitmap& Source) {
    return procpixel::InFormats(Source, MorphSourceFormats()) && !Source.IsEmpty();
}

} // namespace

const TRSPixelFormatSet& MorphSourceFormats() {
    static const TRSPixelFormatSet s{TRSPixelFormat::rs24RGB};
    return s;
}

void SetMorphSimdEnabled(bool Enabled) {
    gSimdEnabled.store(Enabled, std::memory_order_relaxed);
}

bool MorphSimdEnabled() {
    return gSimdEnabled.load(std::memory_order_relaxed);
}

bool MorphWarpFrame(TRSBitmap& Source, std::span<const TRSMorphLine> SrcLines,
                    std::span<const TRSMorphLine> DstLines, double T, TRSBitmap& Dest) {
    // Written as a negated range test so that a NaN T is refused too.
    if (!SourceAcceptable(Source) || !(T >= 0.0 && T <= 1.0))
        return false;
    // Dest may be Source itself: the warp then reads a copy.
    const TWarpSource src(Source, &Dest == &Source);
    if (!src.Valid())
        return false;
    return WarpInto(src, PrepareLines(SrcLines, DstLines, T), Dest);
}

bool CreateMorphWarpFrames(TRSBitmap& Source, std::span<const TRSMorphLine> SrcLines,
                           std::span<const TRSMorphLine> DstLines,
                           std::vector<std::unique_ptr<TRSBitmap>>& Frames, int32_t FramesCount,
                           int32_t LineCount) {
    if (!SourceAcceptable(Source))
        return false;
    // Tested after the source, so an unacceptable source returns false even when no frames are
    // wanted.
    if (FramesCount < 2)
        return true;
    // A negative LineCount is raised to 0 before the cast; as a size_t it would become huge and
    // select all lines.
    const size_t n =
        std::min({static_cast<size_t>(std::max(LineCount, 0)), SrcLines.size(), DstLines.size()});
    const TWarpSource src(Source, false);
    if (!src.Valid())
        return false;
    // Frames are gathered here first, so a failure partway leaves the caller's list as it was.
    std::vector<std::unique_ptr<TRSBitmap>> made;
    made.reserve(static_cast<size_t>(FramesCount - 1));
    for (int32_t f = 1; f < FramesCount; ++f) {
        // Both ends are left out: FramesCount = 4 gives t = 0.25, 0.5 and 0.75.
        const double t = static_cast<double>(f) / FramesCount;
        auto frame = std::make_unique<TRSBitmap>();
        if (!WarpInto(src, PrepareLines(SrcLines.first(n), DstLines.first(n), t), *frame))
            return false;
        made.push_back(std::move(frame));
    }
    for (auto& b : made)
        Frames.push_back(std::move(b));
    return true;
}

} // namespace rs
