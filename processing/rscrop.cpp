// Cropping and tiling workers (see rscrop.h).
#include "rscrop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "rscpufeatures.h"
#include "rscrop_p.h"
#include "rsgeometry.h"
#include "rsmappedrows.h"
#include "rsprocpixel_p.h"
#include "rsprojection.h"
#include "rsrowengine.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The AVX2 path is built only for x86-64 with compilers that know the GNU target attribute, which
// lets single functions use AVX2 without requiring it of the whole build. QuadSimd asks the
// processor at run time before that path is taken.
#define RS_CROP_X86 1
#endif

namespace rs {

namespace {

bool IsBackground(TRSBitmap& B, int32_t x, int32_t y, int32_t Tol, const TRGB& Bg) {
    return ColorsWithinTolerance(Tol, B.GetPixels(x, y), Bg);
}

// The z component of the cross product, equal to the two lengths times the sine of the angle
// between them: 0 for parallel vectors, and 6 for (3, 0) and (1, 2).
double Cross2(double ax, double ay, double bx, double by) {
    return ax * by - ay * bx;
}

} // namespace

// The result is inclusive on all four sides. An empty bitmap and one that is all background both
// give (0, 0, -1, -1), so callers must test for Right < Left before using it.
TRect AutoCropBounds(TRSBitmap& B, int32_t Tol, TRGB Bg) {
    const int32_t W = B.Width(), H = B.Height();
    if (B.IsEmpty())
        return TRect(0, 0, -1, -1);
    int32_t left = W, top = -1, right = 0, bottom = -1;
    // Top (and a first left) from the first non-background pixel.
    for (int32_t y = 0; y < H && top < 0; ++y)
        for (int32_t x = 0; x < W; ++x)
            if (!IsBackground(B, x, y, Tol, Bg)) {
                // The break leaves only the inner loop; setting top is what ends the outer one.
                top = y;
                left = x;
                break;
            }
    if (top < 0)
        return TRect(0, 0, -1, -1); // all background: nothing to keep
    // Row top is known to hold content, so this upward search finds a bottom at the latest there.
    for (int32_t y = H - 1; y >= top && bottom < 0; --y)
        for (int32_t x = 0; x < W; ++x)
            if (!IsBackground(B, x, y, Tol, Bg)) {
                bottom = y;
                break;
            }
    // Each row is searched only to the left of the best column so far, so left can only shrink:
    // rows whose content starts at 7, 9 and 4 take it from 7 to 4. Rows outside top..bottom are
    // background and need no look.
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = 0; x < left; ++x)
            if (!IsBackground(B, x, y, Tol, Bg)) {
                left = x;
                break;
            }
    // Column left holds content, so right can start there and only grow.
    right = left;
    for (int32_t y = top; y <= bottom; ++y)
        for (int32_t x = W - 1; x > right; --x)
            if (!IsBackground(B, x, y, Tol, Bg)) {
                right = x;
                break;
            }
    return TRect(left, top, right, bottom);
}

// Finds the bounds from brightness sums, not from a background colour: each side moves inwards
// until two neighbouring columns or rows have sums close to the mean sum. A larger BorderRate
// narrows the accepted band. An empty bitmap, or a rate that is not above 0 (NaN included), gives
// the whole area.
TRect AutoCrop2Bounds(TRSBitmap& B, double BorderRate) {
    const int32_t W = B.Width(), H = B.Height();
    if (B.IsEmpty() || !(BorderRate > 0.0))
        return TRect(0, 0, W - 1, H - 1);
    std::vector<double> C(W, 0.0), R(H, 0.0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const TRGB p = B.GetPixels(x, y);
            // The division is done in integers before the conversion: 10 + 10 + 12 gives 10, not
            // 10.67.
            const double v = (p.r + p.g + p.b) / 3;
            C[x] += v;
            R[y] += v;
        }
    double mC = 0, mR = 0;
    for (double v : C)
        mC += v;
    for (double v : R)
        mR += v;
    mC /= W;
    mR /= H;
    // Returns the first index, from the front or the back, where an entry and its inner neighbour
    // both lie strictly within lim of the mean m. Asking for two in a row keeps a single stray
    // line from ending the border. With a mean of 100 and BorderRate 4, lim is 25 and sums between
    // 75 and 125 qualify.
    auto firstFrom = [](const std::vector<double>& S, double m, double lim, bool forward, int32_t none) {
        const int32_t n = static_cast<int32_t>(S.size());
        if (forward) {
            for (int32_t i = 0; i <= n - 2; ++i)
                if (std::fabs(S[i] - m) < lim && std::fabs(S[i + 1] - m) < lim)
                    return i;
        } else {
            for (int32_t i = n - 1; i >= 1; --i)
                if (std::fabs(S[i] - m) < lim && std::fabs(S[i - 1] - m) < lim)
                    return i;
        }
        return none;
    };
    // When no pair qualifies, the near side falls back to the last index and the far side to 0, so
    // the rectangle comes out inverted and a caller has to expect Right < Left or Bottom < Top.
    return TRect(firstFrom(C, mC, mC / BorderRate, true, W - 1),
                 firstFrom(R, mR, mR / BorderRate, true, H - 1), firstFrom(C, mC, mC / BorderRate, false, 0),
                 firstFrom(R, mR, mR / BorderRate, false, 0));
}

// The smallest inclusive rectangle around all pixels of non-zero alpha. Without an alpha channel
// the whole bitmap is returned; with alpha 0 everywhere the answer is (0, 0, -1, -1).
TRect FindOpaqueBounds(TRSBitmap& B) {
    TRect r(0, 0, B.Width() - 1, B.Height() - 1);
    TRSBitmap* a = B.AlphaChannelOpt();
    if (B.IsEmpty() || a == nullptr)
        return r;
    const int32_t W = B.Width(), H = B.Height();
    // Marking columns during the row scan yields left and right without a second pass over the
    // alpha rows.
    std::vector<uint8_t> colAny(W, 0);
    int32_t top = -1, bottom = -1;
    for (int32_t y = 0; y < H; ++y) {
        const auto* p = static_cast<const uint8_t*>(a->GetScanLine(y));
        bool any = false;
        for (int32_t x = 0; x < W; ++x)
            if (p[x] != 0) {
                colAny[x] = 1;
                any = true;
            }
        if (any) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (top < 0)
        return TRect(0, 0, -1, -1);
    // These loops have no bounds test: they end because top >= 0 means that at least one column
    // was marked.
    int32_t left = 0, right = W - 1;
    while (!colAny[left])
        ++left;
    while (!colAny[right])
        --right;
    return TRect(left, top, right, bottom);
}

// Estimates width / height of the flat rectangle whose perspective picture is Q, with corners
// running top-left, top-right, bottom-right, bottom-left. The centre is passed Y first, then X.
// The focal length is derived from the two side directions being perpendicular in space; when that
// fails, the plain side lengths decide. Aspect may be written only on the way to the last answers,
// so use it only after true.
bool EstimateQuadAspect(double CenterY, double CenterX, const TDPoint Q[4], double& Aspect) {
    // Corners as homogeneous points: m1 top-left, m2 top-right, m3 bottom-left, m4 bottom-right.
    const double m1[3] = {Q[0].X, Q[0].Y, 1}, m2[3] = {Q[1].X, Q[1].Y, 1}, m3[3] = {Q[3].X, Q[3].Y, 1},
                 m4[3] = {Q[2].X, Q[2].Y, 1};
    auto cross = [](const double* a, const double* b, double* o) {
        o[0] = a[1] * b[2] - a[2] * b[1];
        o[1] = a[2] * b[0] - a[0] * b[2];
        o[2] = a[0] * b[1] - a[1] * b[0];
    };
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // Three corners on a line (any triple) make the quadrilateral degenerate.
    for (int i = 0; i < 4; ++i) {
        // The cross product divided by the two lengths is the sine of the corner angle, so the
        // limit of 1e-9 does not depend on the size of the picture. The four consecutive triples
        // are all the triples four points have. Coinciding corners fail on side = 0.
        const TDPoint& a = Q[i];
        const TDPoint& b = Q[(i + 1) % 4];
        const TDPoint& c = Q[(i + 2) % 4];
        const double side = std::hypot(b.X - a.X, b.Y - a.Y) * std::hypot(c.X - b.X, c.Y - b.Y);
        if (!(side > 0.0) || std::fabs(Cross2(b.X - a.X, b.Y - a.Y, c.X - b.X, c.Y - b.Y)) <= 1e-9 * side)
            return false;
    }
    double c14[3], c24[3], c34[3];
    cross(m1, m4, c14);
    cross(m2, m4, c24);
    cross(m3, m4, c34);
    const double d2 = dot(c24, m3), d3 = dot(c34, m2);
    if (d2 == 0.0 || d3 == 0.0)
        return false;
    // k2 and k3 are the depths of the top-right and bottom-left corners relative to the top-left.
    // For a parallelogram both are 1, and then n2 and n3 are just its side vectors with a third
    // component of 0.
    const double k2 = dot(c14, m3) / d2, k3 = dot(c14, m2) / d3;
    double n2[3], n3[3];
    for (int i = 0; i < 3; ++i) {
        n2[i] = k2 * m2[i] - m1[i];
        n3[i] = k3 * m3[i] - m1[i];
    }
    const double u0 = CenterX, v0 = CenterY;
    double ratio2 = -1.0;
    // A side direction whose vanishing point lies a million image sizes away is parallel.
    const double reach = 1e6 * (std::fabs(u0) + std::fabs(v0) + 1.0);
    // A third component near 0 means the sides stay parallel in the picture and meet at no usable
    // point. Both directions must pass, because the focal length below divides by the product of
    // the two components.
    auto vanishes = [&](const double* n) {
        return std::fabs(n[2]) * reach > std::fabs(n[0]) + std::fabs(n[1]);
    };
    if (vanishes(n2) && vanishes(n3)) {
        // The squared focal length at which the two side directions are perpendicular, with (u0,
        // v0) as the optical centre. Zero, a negative value or NaN means no camera fits, and the
        // fallback takes over.
        const double f2 =
            -((n2[0] * n3[0] - (n2[0] * n3[2] + n2[2] * n3[0]) * u0 + n2[2] * n3[2] * u0 * u0) +
              (n2[1] * n3[1] - (n2[1] * n3[2] + n2[2] * n3[1]) * v0 + n2[2] * n3[2] * v0 * v0)) /
            (n2[2] * n3[2]);
        if (f2 > 0.0) {
            // Squared length of a side direction after undoing the centre offset and the focal
            // length; the ratio of the two lengths is the aspect squared.
            auto norm = [&](const double* n) {
                const double a = n[0] - u0 * n[2], b = n[1] - v0 * n[2];
                return (a * a + b * b) / f2 + n[2] * n[2];
            };
            const double den = norm(n3);
            if (den > 0.0)
                ratio2 = norm(n2) / den;
        }
    }
    // Sums serve as well as means because the halves cancel: a top and bottom of 100 and 120 over
    // sides of 50 and 60 give 220 / 110 = 2.
    if (!(ratio2 > 0.0) || !std::isfinite(ratio2)) {
        // No focal length: the ratio of the mean opposite side lengths.
        const double w =
            std::hypot(Q[1].X - Q[0].X, Q[1].Y - Q[0].Y) + std::hypot(Q[2].X - Q[3].X, Q[2].Y - Q[3].Y);
        const double h =
            std::hypot(Q[3].X - Q[0].X, Q[3].Y - Q[0].Y) + std::hypot(Q[2].X - Q[1].X, Q[2].Y - Q[1].Y);
        if (!(h > 0.0))
            return false;
        Aspect = w / h;
        return Aspect > 0.0;
    }
    Aspect = std::sqrt(ratio2);
    return true;
}

// Chooses the size of the straightened picture from the quadrilateral's longest sides and the
// estimated aspect. OutWidth and OutHeight are written only when the answer is true.
bool QuadCropSize(const TDPoint Q[4], int32_t SrcWidth, int32_t SrcHeight, int32_t& OutWidth,
                  int32_t& OutHeight) {
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(Q[i].X) || !std::isfinite(Q[i].Y))
            return false;
    const double W0 =
        std::max(std::hypot(Q[1].X - Q[0].X, Q[1].Y - Q[0].Y), std::hypot(Q[2].X - Q[3].X, Q[2].Y - Q[3].Y));
    const double H0 =
        std::max(std::hypot(Q[0].X - Q[3].X, Q[0].Y - Q[3].Y), std::hypot(Q[1].X - Q[2].X, Q[1].Y - Q[2].Y));
    double est = 0.0;
    if (!(H0 > 0.0) || !EstimateQuadAspect(SrcHeight / 2.0, SrcWidth / 2.0, Q, est) || !(est > 0.0))
        return false;
    double w, h;
    // The side that already fits is kept and the other is enlarged, so neither drops below its
    // measured length except by truncation. With W0 = 200 and H0 = 100, an aspect of 2.5 gives 250
    // x 100 and one of 1.6 gives 200 x 125.
    if (est > W0 / H0) {
        w = std::trunc(est * H0);
        h = std::trunc(H0);
    } else {
        w = std::trunc(W0);
        h = std::trunc(W0 / est);
    }
    // A result far beyond the quadrilateral's own extent is an estimate gone wild.
    const double lim = 4.0 * std::max(W0, H0) + 1.0;
    // Written as negated comparisons so that NaN is refused too. For sides of 200 and 100 the
    // limit is 4 x 200 + 1 = 801.
    if (!(w >= 1.0) || !(h >= 1.0) || w > lim || h > lim)
        return false;
    OutWidth = static_cast<int32_t>(w);
    OutHeight = static_cast<int32_t>(h);
    return true;
}

namespace {

// ---- the quadrilateral crop's sampler ----
//
// Destination pixel (x, y) of an OW x OH crop stands for (u, v) = (x / OW, y / OH) of the unit
// square; the map puts it at px = (A u + B v + C) / w, py = (D u + E v + F) / w with
// w = G u + H v + 1. Points with px or py outside (-1, width) x (-1, height) (or not finite)
// give 0; the others mix the four pixels from (Trunc(px), Trunc(py)) on, by the fractions
// of px and py (a negative fraction taken plus 1), taps past the right or bottom edge reading
// 0:
//   Trunc((1 - fy) ((1 - fx) p00 + fx p10) + fy ((1 - fx) p01 + fx p11)).
// The products with u and v are made once per column and once per row; every path below
// computes exactly these operations in this order (no fused multiply-add), so all of them
// give the same bytes. Rows are shared out on the row engine.

std::atomic<bool> gQuadSimd{true};

// Holds references only, so the mapped rows must outlive it. Its methods are const and change
// nothing but the output bytes, which lets all rows of a crop share one sampler.
struct TQuadSampler {
    const TRSMappedRows& Rows;
    const TRSMappedRows& Alpha; // empty without alpha
    int32_t SW, SH, Bpp;
    double C, F; // the map's constant terms

    // One source byte (channel c of a pixel Bpp bytes wide), 0 past the right or bottom edge.
    int32_t At(const TRSMappedRows& R, int32_t N, int32_t x, int32_t y, int32_t c) const {
        // Only the right and bottom edges need a test: px and py lie above -1 here, and the
        // conversion to integer cuts towards 0, so no index is negative.
        if (x >= SW || y >= SH)
            return 0;
        return R[y][static_cast<ptrdiff_t>(x) * N + c];
    }
    // The sum is cut, not rounded: halfway between 10 and 21 is 15.5 and stores 15. The grouping
    // of the products must match the vector code or the two paths could differ by one level.
    static uint8_t Mix(double gx, double fx, double gy, double fy, int32_t v00, int32_t v10, int32_t v01,
                       int32_t v11) {
        return static_cast<uint8_t>(
            static_cast<int32_t>(gy * (gx * v00 + fx * v10) + fy * (gx * v01 + fx * v11)));
    }
    // A point inside (-1, SW) x (-1, SH), every tap checked.
    void Checked(double px, double py, uint8_t* o, uint8_t* a) const {
        // px = -0.25 is cut to column 0 with the fraction -0.25, which becomes 0.75, so columns 0
        // and 1 are mixed 0.25 to 0.75.
        const auto ix = static_cast<int32_t>(px), iy = static_cast<int32_t>(py);
        double fx = px - ix, fy = py - iy;
        if (fx < 0.0)
            fx += 1.0;
        if (fy < 0.0)
            fy += 1.0;
        const double gx = 1.0 - fx, gy = 1.0 - fy;
        for (int32_t c = 0; c < Bpp; ++c)
            o[c] = Mix(gx, fx, gy, fy, At(Rows, Bpp, ix, iy, c), At(Rows, Bpp, ix + 1, iy, c),
                       At(Rows, Bpp, ix, iy + 1, c), At(Rows, Bpp, ix + 1, iy + 1, c));
        if (a)
            *a = Mix(gx, fx, gy, fy, At(Alpha, 1, ix, iy, 0), At(Alpha, 1, ix + 1, iy, 0),
                     At(Alpha, 1, ix, iy + 1, 0), At(Alpha, 1, ix + 1, iy + 1, 0));
    }
    // The alpha of a point whose four taps lie inside.
    uint8_t InnerAlpha(int32_t ix, int32_t iy, double gx, double fx, double gy, double fy) const {
        const uint8_t* p = Alpha[iy] + ix;
        const uint8_t* q = Alpha[iy + 1] + ix;
        return Mix(gx, fx, gy, fy, p[0], p[1], q[0], q[1]);
    }
    // One point of the row: inside (0 <= px < SW - 1, 0 <= py < SH - 1: no check), near an
    // edge, or outside.
    void Point(double px, double py, uint8_t* o, uint8_t* a) const {
        // Below SW - 1 and SH - 1 the taps at ix + 1 and iy + 1 still exist, which is why this
        // branch can read without tests. NaN fails every comparison and ends in the branch that
        // writes 0.
        if (px >= 0.0 && px < SW - 1 && py >= 0.0 && py < SH - 1) {
            const auto ix = static_cast<int32_t>(px), iy = static_cast<int32_t>(py);
            const double fx = px - ix, fy = py - iy, gx = 1.0 - fx, gy = 1.0 - fy;
            const uint8_t* p = Rows[iy] + static_cast<ptrdiff_t>(ix) * Bpp;
            const uint8_t* q = Rows[iy + 1] + static_cast<ptrdiff_t>(ix) * Bpp;
            for (int32_t c = 0; c < Bpp; ++c)
                o[c] = Mix(gx, fx, gy, fy, p[c], p[c + Bpp], q[c], q[c + Bpp]);
            if (a)
                *a = InnerAlpha(ix, iy, gx, fx, gy, fy);
        } else if (px > -1.0 && px < SW && py > -1.0 && py < SH) {
            Checked(px, py, o, a);
        } else {
            std::memset(o, 0, static_cast<size_t>(Bpp));
            if (a)
                *a = 0;
        }
    }
};

#ifdef RS_CROP_X86
// Loads four bytes at any alignment and widens them to doubles, one channel per lane. For a 3-byte
// pixel the fourth byte belongs to the next pixel, which exists because only inside points come
// here.
__attribute__((target("avx2"))) inline __m256d BytesToLanes(const uint8_t* s) {
    int32_t v;
    std::memcpy(&v, s, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(v)));
}
// Pixel Bpp bytes after s (Bpp 3: its bytes shifted down out of the four from s + 2, so
// nothing past the pixel is read).
__attribute__((target("avx2"))) inline __m256d NextPixelLanes(const uint8_t* s, int32_t Bpp) {
    if (Bpp == 4)
        return BytesToLanes(s + 4);
    // On this little-endian machine the shift by 8 drops the byte from s + 2 and leaves the bytes
    // s + 3 to s + 5 in the first three lanes.
    int32_t v;
    std::memcpy(&v, s + 2, 4);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_epi32(_mm_cvtsi32_si128(v), 8)));
}

// A row of 3- or 4-byte pixels: the map four columns at a time, then each inside pixel's
// channels in the lanes of one vector (a fourth lane of 3-byte pixels is ignored; its byte
// is overwritten by the next pixel, the row's last pixel is stored as three bytes).
__attribute__((target("avx2"))) void QuadRowAvx2(const TQuadSampler& S, const double* Au, const double* Du,
                                                 const double* Gu, double Bv, double Ev, double Hv,
                                                 int32_t OW, uint8_t* Row, uint8_t* ARow) {
    const int32_t bpp = S.Bpp;
    const __m256d bv = _mm256_set1_pd(Bv), ev = _mm256_set1_pd(Ev), hv = _mm256_set1_pd(Hv);
    const __m256d c = _mm256_set1_pd(S.C), f = _mm256_set1_pd(S.F), one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d xMax = _mm256_set1_pd(S.SW - 1), yMax = _mm256_set1_pd(S.SH - 1);
    alignas(32) double pxs[4], pys[4];
    int32_t x = 0;
    for (; x + 4 <= OW; x += 4) {
        // The sums are grouped as in the scalar expression Gu[x] + Hv + 1.0, from left to right.
        // Regrouping them, or fusing a multiply with an add, could change the last bits and with
        // them a stored byte.
        const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(Gu + x), hv), one);
        const __m256d px = _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(Au + x), bv), c), w);
        const __m256d py = _mm256_div_pd(_mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(Du + x), ev), f), w);
        _mm256_store_pd(pxs, px);
        _mm256_store_pd(pys, py);
        // The same four tests as the inside branch of Point. The ordered comparisons are false for
        // NaN, so such columns are handed to Point and become 0.
        const __m256d in = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(px, zero, _CMP_GE_OQ), _mm256_cmp_pd(px, xMax, _CMP_LT_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(py, zero, _CMP_GE_OQ), _mm256_cmp_pd(py, yMax, _CMP_LT_OQ)));
        const int inside = _mm256_movemask_pd(in);
        for (int32_t i = 0; i < 4; ++i) {
            uint8_t* o = Row + static_cast<ptrdiff_t>(x + i) * bpp;
            uint8_t* a = ARow ? ARow + x + i : nullptr;
            if (!(inside & (1 << i))) {
                S.Point(pxs[i], pys[i], o, a);
                continue;
            }
            const auto ix = static_cast<int32_t>(pxs[i]), iy = static_cast<int32_t>(pys[i]);
            const double fx = pxs[i] - ix, fy = pys[i] - iy, gx = 1.0 - fx, gy = 1.0 - fy;
            const uint8_t* p = S.Rows[iy] + static_cast<ptrdiff_t>(ix) * bpp;
            const uint8_t* q = S.Rows[iy + 1] + static_cast<ptrdiff_t>(ix) * bpp;
            const __m256d vfx = _mm256_set1_pd(fx), vgx = _mm256_set1_pd(gx);
            const __m256d top = _mm256_add_pd(_mm256_mul_pd(vgx, BytesToLanes(p)),
                                              _mm256_mul_pd(vfx, NextPixelLanes(p, bpp)));
            const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(vgx, BytesToLanes(q)),
                                                 _mm256_mul_pd(vfx, NextPixelLanes(q, bpp)));
            const __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(gy), top),
                                            _mm256_mul_pd(_mm256_set1_pd(fy), bottom));
            // This conversion cuts towards 0 like the scalar cast in Mix; a rounding conversion
            // would break the match.
            const __m128i n = _mm256_cvttpd_epi32(v);
            // Two saturating packs narrow the four lanes from 32 to 16 to 8 bits, leaving the
            // pixel in the low four bytes.
            const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(n, n), n));
            // Pixels must be finished from left to right, since a 4-byte store of a 3-byte pixel
            // spills into its right neighbour, which is written afterwards.
            std::memcpy(o, &bytes, bpp == 4 || x + i + 1 < OW ? 4 : 3);
            if (a)
                *a = S.InnerAlpha(ix, iy, gx, fx, gy, fy);
        }
    }
    // The last OW mod 4 columns: with OW = 10 the vector loop does 8 and these are columns 8 and
    // 9.
    for (; x < OW; ++x) {
        const double w = Gu[x] + Hv + 1.0;
        S.Point((Au[x] + Bv + S.C) / w, (Du[x] + Ev + S.F) / w, Row + static_cast<ptrdiff_t>(x) * bpp,
                ARow ? ARow + x : nullptr);
    }
}
#endif

// Pixels of 3 or 4 bytes only, since the vector code puts one pixel's channels into four lanes.
// The processor test guards against running instructions it does not have. Relaxed order is enough
// because the flag guards no other data.
bool QuadSimd(int32_t Bpp) {
#ifdef RS_CROP_X86
    return (Bpp == 3 || Bpp == 4) && gQuadSimd.load(std::memory_order_relaxed) && CpuHasAvx2();
#else
    return false;
#endif
}

} // namespace

// Takes effect for crops that start later; a running one keeps the choice it made at its start.
void SetQuadCropSimdEnabled(bool Enabled) {
    gQuadSimd.store(Enabled, std::memory_order_relaxed);
}

// Straightens the quadrilateral Q of Src into Dst, in the source's format. Dst must be another
// bitmap than Src, because it is allocated before the source rows are read. Refusals that come
// before the allocation leave Dst as it was.
bool CropQuadBitmap(TRSBitmap& Src, const TDPoint Q[4], TRSBitmap& Dst) {
    if (Src.IsEmpty() ||
        !procpixel::InFormats(Src, procpixel::OpFormats(TRSProcOperation::CropQuadrilateral)))
        return false;
    const TRSPixelFormat Fm = Src.PixelFormat();
    int32_t OW = 0, OH = 0;
    if (!QuadCropSize(Q, Src.Width(), Src.Height(), OW, OH))
        return false;
    // Unit square onto the quadrilateral.
    const double QX[4] = {Q[0].X, Q[1].X, Q[2].X, Q[3].X}, QY[4] = {Q[0].Y, Q[1].Y, Q[2].Y, Q[3].Y};
    TRSSquareToQuad M;
    if (!SquareToQuad(QX, QY, M))
        return false;
    if (!Dst.Allocate(OW, OH, Fm))
        return false;
    TRSBitmap* sA = Src.AlphaChannelOpt();
    TRSBitmap* dA = sA ? Dst.AlphaChannel() : nullptr;
    const TRSMappedRows rows(Src), alpha(sA);
    const TQuadSampler S{rows, alpha, Src.Width(), Src.Height(), procpixel::LayoutOf(Src).BytesPerPixel,
                         M.C,  M.F};
    std::vector<double> Au(static_cast<size_t>(OW)), Du(Au.size()), Gu(Au.size());
    for (int32_t x = 0; x < OW; ++x) {
        // u and v run from 0 up to, but not including, 1: four columns stand for 0, 0.25, 0.5 and
        // 0.75, so the far edges of the quadrilateral are not sampled themselves.
        const double u = static_cast<double>(x) / OW;
        Au[static_cast<size_t>(x)] = M.A * u;
        Du[static_cast<size_t>(x)] = M.D * u;
        Gu[static_cast<size_t>(x)] = M.G * u;
    }
    // Read once for the whole crop, so every row takes the same path even if the switch changes
    // meanwhile.
    const bool simd = QuadSimd(S.Bpp);
    TRSRowJob job(0, OH, OW);
    job.Reads(&Src).Reads(sA).Writes(&Dst).Writes(dA);
    job.ForEachRow([&](int32_t y) {
        auto* row = static_cast<uint8_t*>(Dst.GetScanLine(y));
        auto* arow = dA ? static_cast<uint8_t*>(dA->GetScanLine(y)) : nullptr;
        const double v = static_cast<double>(y) / OH;
        const double Bv = M.B * v, Ev = M.E * v, Hv = M.H * v;
#ifdef RS_CROP_X86
        if (simd) {
            QuadRowAvx2(S, Au.data(), Du.data(), Gu.data(), Bv, Ev, Hv, OW, row, arow);
            return;
        }
#endif
        for (int32_t x = 0; x < OW; ++x) {
            const auto i = static_cast<size_t>(x);
            const double w = Gu[i] + Hv + 1.0;
            S.Point((Au[i] + Bv + M.C) / w, (Du[i] + Ev + M.F) / w, row + static_cast<ptrdiff_t>(x) * S.Bpp,
                    arow ? arow + x : nullptr);
        }
    });
    if (dA)
        dA->SyncFull();
    return true;
}

// Repeats the bitmap in place, Columns times across and Rows times down. Counts below 1 and sizes
// beyond 32 bits are refused before anything changes; 1 x 1 is success without work.
bool MakeTileBitmap(TRSBitmap& B, int32_t Columns, int32_t Rows) {
    if (B.IsEmpty() || Columns < 1 || Rows < 1)
        return false;
    // The original size is kept in 64 bits: the products below cannot overflow, and the tile size
    // is still known after the resize.
    const int64_t W = B.Width(), H = B.Height();
    if (W * Columns > INT32_MAX || H * Rows > INT32_MAX)
        return false;
    if (Columns == 1 && Rows == 1)
        return true;
    const bool alpha = B.AlphaChannelOpt() != nullptr;
    B.Resize(static_cast<int32_t>(W * Columns), static_cast<int32_t>(H * Rows), 0.0, 255, TRSHAlign::rshLeft,
             TRSVAlign::rsvTop);
    // Success of the resize is judged by the size reached; copying tiles into a bitmap that did
    // not grow would write outside it.
    if (B.Width() != W * Columns || B.Height() != H * Rows)
        return false;
    // The original stays at the top left as tile (0, 0), and every other tile is copied from it.
    // Skipping it keeps source and destination from overlapping.
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t c = 0; c < Columns; ++c)
            if (r != 0 || c != 0)
                B.CopyRectTo(&B, 0, 0, static_cast<int32_t>(c * W), static_cast<int32_t>(r * H),
                             static_cast<int32_t>(W), static_cast<int32_t>(H), alpha);
    return true;
}

// Angle is in degrees. The size is worked out in doubles and becomes integer only at the end,
// limited to 1..RotW and 1..RotH, the size of the rotated bitmap.
void RotateCropSize(double Angle, int32_t W, int32_t H, double Rate, bool SkewedDocument, int32_t RotW,
                    int32_t RotH, int32_t& OutW, int32_t& OutH) {
    constexpr double kPi = 3.14159265358979323846;
    double w = W, h = H;
    if (!SkewedDocument) {
        double a = Angle * kPi / 180.0;
        // Half a turn leaves a rectangle's outline the same, so angles fold into -90..90 degrees:
        // 120 becomes -60 and -120 becomes 60.
        if (a > kPi / 2)
            a -= kPi;
        const double a2 = a >= -kPi / 2 ? a : a + kPi;
        double k = 1.0;
        for (int s = 1; s >= -1; s -= 2) {
            const double phi = std::atan2(static_cast<double>(W), s * static_cast<double>(H));
            const double psi = phi + a2, sp = std::sin(phi);
            if (sp == 0.0)
                continue;
            k = std::max({k, (s * H * std::cos(psi)) / (W * sp), std::sin(psi) / sp});
        }
        w = std::trunc(W / k);
        h = std::trunc(H / k);
    } else if (Angle == 0.0 || std::fabs(Angle) == 180.0) {
        // the scan itself
    } else {
        // W x H is taken as the box around a document turned by Angle, and the document's own size
        // is solved from W = w |cos| + h |sin| and H = w |sin| + h |cos|. With t the tangent of
        // half the angle, D is the cosine of the double angle times (1 + t^2)^2.
        const double t = std::tan(Angle * kPi / 360.0);
        const double D = t * t * t * t - 6 * t * t + 1;
        // At +-45 and +-135 degrees D is 0 and the document's proportions come from Rate;
        // close to those angles the formula explodes, so the same rule is used there.
        if (std::fabs(D) < 1e-3 || std::fabs(std::fabs(Angle) - 45.0) < 0.05 ||
            std::fabs(std::fabs(Angle) - 135.0) < 0.05) {
            // At 45 degrees the box only tells that w + h = sqrt(2) x W, so Rate, the document's
            // width / height, splits the sum. W = 300 and Rate = 2 give 282 x 141. A Rate that is
            // not positive counts as 1, a square.
            const double rate = Rate > 0.0 ? Rate : 1.0;
            w = std::trunc(std::sqrt(2.0) * rate * W / (rate + 1));
            h = std::trunc(std::sqrt(2.0) * W / (rate + 1));
        } else {
            const double s = Angle > 0 ? 1.0 : -1.0;
            // s and r carry the signs of sine and cosine, so one formula serves all four
            // quadrants. At 90 degrees t is 1 and D is -4, which leaves w = H and h = W.
            const double r = ((Angle > -180 && Angle < -90) || (Angle > 0 && Angle <= 90)) ? -s : s;
            w = std::trunc((r * W * (t * t * t * t - 1) - 2 * s * H * (t * t * t + t)) / D);
            h = std::trunc((r * H * (t * t * t * t - 1) - 2 * s * W * (t * t * t + t)) / D);
        }
    }
    if (!std::isfinite(w))
        w = RotW;
    if (!std::isfinite(h))
        h = RotH;
    // The upper limit is at least 1 because std::clamp needs its low bound not to exceed the high
    // one.
    OutW = static_cast<int32_t>(std::clamp(w, 1.0, static_cast<double>(std::max(RotW, 1))));
    OutH = static_cast<int32_t>(std::clamp(h, 1.0, static_cast<double>(std::max(RotH, 1))));
}

} // namespace rs

namespace rs {

// Rewrites one channel of B so that its distribution follows RefHist. RefCount has to be the sum
// of RefHist, or the shares below do not end at 255. Bad arguments and other formats leave B
// unchanged.
void MatchChannelHistogram(TRSBitmap& B, int32_t Channel, const int64_t RefHist[256], int64_t RefCount) {
    static const TRSPixelFormatSet formats{TRSPixelFormat::rs24RGB, TRSPixelFormat::rs48RGB};
    if (B.IsEmpty() || !procpixel::InFormats(B, formats) || Channel < 0 || Channel > 2 || RefCount <= 0)
        return;
    const int32_t W = B.Width(), H = B.Height();
    // Channel 0 is blue, 1 green, 2 red; the layout says where each sample lies.
    const TRSPixelLayout& L = procpixel::LayoutOf(B);
    const bool deep = L.Sample == TRSSampleType::rsstWord;
    const int32_t idx = Channel == 0 ? L.Blue : (Channel == 1 ? L.Green : L.Red), n = L.Channels;
    int64_t hist[256] = {};
    for (int32_t y = 0; y < H; ++y) {
        const auto* row = static_cast<const uint8_t*>(B.GetScanLine(y));
        // 16-bit samples are counted by their high byte, so both depths share the 256 bins.
        for (int32_t x = 0; x < W; ++x)
            ++hist[deep ? reinterpret_cast<const uint16_t*>(row)[x * n + idx] >> 8 : row[x * n + idx]];
    }
    const double total = static_cast<double>(W) * H;
    int32_t eq[256];
    double r[256];
    int64_t run = 0, runRef = 0;
    for (int32_t v = 0; v < 256; ++v) {
        run += hist[v];
        runRef += RefHist[v];
        // Both running sums are scaled to 0..255: if half the pixels lie at or below level 100,
        // eq[100] is 127. The reference side keeps its fractions for the nearest-value search.
        eq[v] = static_cast<int32_t>(std::trunc(run * 255.0 / total));
        r[v] = runRef * 255.0 / RefCount;
    }
    int32_t inv[256];
    // Inverts the reference curve: inv[i] is the level whose cumulative share lies closest to i.
    // The strict comparison gives ties to the lowest level, which matters where the curve is flat
    // over empty levels.
    for (int32_t i = 0; i < 256; ++i) {
        int32_t best = 0;
        for (int32_t j = 1; j < 256; ++j)
            if (std::fabs(i - r[j]) < std::fabs(i - r[best]))
                best = j;
        inv[i] = best;
    }
    uint8_t map[256];
    for (int32_t v = 0; v < 256; ++v)
        map[v] = static_cast<uint8_t>(inv[std::clamp(eq[v], 0, 255)]);
    for (int32_t y = 0; y < H; ++y) {
        auto* row = static_cast<uint8_t*>(B.GetScanLine(y));
        for (int32_t x = 0; x < W; ++x) {
            if (deep) {
                uint16_t& w = reinterpret_cast<uint16_t*>(row)[x * n + idx];
                // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 0
                // stays 0. The old low byte is lost, leaving at most 256 levels.
                w = static_cast<uint16_t>(map[w >> 8] * 257);
            } else {
                row[x * n + idx] = map[row[x * n + idx]];
            }
        }
    }
}

// Gives Target the colour distribution of Reference, one channel at a time. The cropping is done
// on a copy, so Reference keeps its pixels.
void MatchColorsToReference(TRSBitmap& Reference, TRSBitmap& Target) {
    static const TRSPixelFormatSet references{TRSPixelFormat::rs24RGB};
    if (!procpixel::InFormats(Reference, references) || Reference.IsEmpty() || Target.IsEmpty())
        return;
    TRSBitmap ref;
    ref.AssignEx(&Reference, false);
    ref.RemoveAlphaChannel(false, 0);
    // h is the height the reference would have at the target's proportions. A reference of 800 x
    // 600 and a target of 1600 x 800 give h = 400, so 200 rows are surplus and rows 100..499 are
    // kept. A reference that is too wide is not cut.
    const double h = std::trunc(ref.Width() / (static_cast<double>(Target.Width()) / Target.Height()));
    const double e = ref.Height() - h;
    if (e > 0 && h >= 1) {
        const int32_t top = static_cast<int32_t>(e) / 2;
        ref.Crop(0, top, ref.Width() - 1, top + static_cast<int32_t>(h) - 1, 0xFFFFFF);
    }
    // Black margins, within a tolerance of 16, would pile up in the lowest bins and darken the
    // target, so they are cut before counting.
    const TRect c = AutoCropBounds(ref, 16, TRGB{0, 0, 0});
    // This catches the all-black result with its -1 edges, and also content only one pixel wide or
    // high; Target then stays as it is.
    if (c.Right <= c.Left || c.Bottom <= c.Top)
        return;
    ref.Crop(c.Left, c.Top, c.Right, c.Bottom, 0xFFFFFF);
    // Counts by channel: 0 blue, 1 green, 2 red.
    const TRSPixelLayout& L = procpixel::LayoutOf(ref);
    const int32_t at[3] = {L.Blue, L.Green, L.Red}, st = L.BytesPerPixel;
    int64_t hist[3][256] = {};
    for (int32_t y = 0; y < ref.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(ref.GetScanLine(y));
        for (int32_t x = 0; x < ref.Width(); ++x)
            for (int32_t ch = 0; ch < 3; ++ch)
                ++hist[ch][row[x * st + at[ch]]];
    }
    const int64_t count = static_cast<int64_t>(ref.Width()) * ref.Height();
    // Each call counts and rewrites only its own channel, so the order of the three does not
    // matter. The format of Target is checked inside the call.
    for (int32_t ch = 0; ch < 3; ++ch)
        MatchChannelHistogram(Target, ch, hist[ch], count);
}

} // namespace rs
