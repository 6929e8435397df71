// Automatic enhancement and the recursive Gaussians (see rsenhance.h).
#include "rsenhance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>

#include "rsblend.h"
#include "rscolour2.h"
#include "rsprocpixel_p.h"
#include "rsresample.h"
#include "rsrowengine_walk.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

using namespace procpixel;
using enum TRSPixelFormat;

// The one format these workers take.
const TRSPixelFormatSet kEnhanceRGB24{rs24RGB};

bool IsRGB24(TRSBitmap& B) {
    return TRSPixelWalk(B, kEnhanceRGB24).Takes();
}

bool ReportEnhance(const TRSKernelProgress& Progress, int64_t Done, int64_t Total) {
    return !Progress || Progress(Done, Total);
}

// ---- recursive filtering of lines side by side ----
// Lines filtered together (columns of a plane, or a few rows): sample k of lane l lies at
// [k * KStride + l * LStride]. Each lane is filtered on its own with the same arithmetic,
// so how lines are grouped never changes a result.
constexpr int32_t kLanes = 16;
struct TLines {
    const float* Src;
    float* Dst;
    ptrdiff_t KStride, LStride;
    int32_t N, Lanes;
    float In(int32_t k, int32_t l) const { return Src[k * KStride + l * LStride]; }
    float& Out(int32_t k, int32_t l) const { return Dst[k * KStride + l * LStride]; }
};

// The filter state of the lanes: s1 the newest output, s3 the oldest.
struct TState {
    double s1[kLanes], s2[kLanes], s3[kLanes];
    void Zero(int32_t Lanes) {
        for (int32_t l = 0; l < Lanes; ++l)
            s1[l] = s2[l] = s3[l] = 0;
    }
    // w = Gain x In + b1 s1 + b2 s2 + b3 s3, shifted in.
    double Step(const TRSRecursiveGaussian& G, double Gain, double In, int32_t l) {
        const double w = Gain * In + G.b1 * s1[l] + G.b2 * s2[l] + G.b3 * s3[l];
        s3[l] = s2[l];
        s2[l] = s1[l];
        s1[l] = w;
        return w;
    }
};

// Mirrored extension to 3N samples; the causal outputs of samples N .. 3N - 1 are kept.
// The state is held in doubles (only the kept samples are stored), so the recursion does
// not lose precision even for large deviations, whose poles lie close to 1.
void FilterMirror(const TRSRecursiveGaussian& G, const TLines& L, double Add, std::vector<double>& Buf) {
    const int32_t N = L.N, lanes = L.Lanes;
    Buf.resize(static_cast<size_t>(2) * N * lanes);
    TState s;
    s.Zero(lanes);
    for (int32_t k = 0; k < 3 * N; ++k) {
        const int32_t m = k < N ? N - 1 - k : (k < 2 * N ? k - N : 3 * N - 1 - k);
        double* keep = k >= N ? &Buf[static_cast<size_t>(k - N) * lanes] : nullptr;
        for (int32_t l = 0; l < lanes; ++l) {
            const double w = s.Step(G, G.B, L.In(m, l), l);
            if (keep)
                keep[l] = w;
        }
    }
    s.Zero(lanes);
    for (int32_t k = 3 * N - 1; k >= N; --k) {
        const double* w = &Buf[static_cast<size_t>(k - N) * lanes];
        for (int32_t l = 0; l < lanes; ++l) {
            const double v = s.Step(G, G.B, w[l], l);
            if (k < 2 * N)
                L.Out(k - N, l) = static_cast<float>(v + Add);
        }
    }
}

// Causal pass from the first sample's steady state, anticausal pass from the Triggs-Sdika
// state of the last sample (a signal that goes on with its last value).
void FilterTriggs(const TRSRecursiveGaussian& G, const TLines& L, double Add, std::vector<double>& Buf) {
    const int32_t N = L.N, lanes = L.Lanes;
    // y[-3] .. y[N-1] at rows 0 .. N + 2.
    Buf.resize(static_cast<size_t>(N + 3) * lanes);
    auto y = [&](int32_t n, int32_t l) -> double& { return Buf[static_cast<size_t>(n + 3) * lanes + l]; };
    TState s;
    double last[kLanes];
    for (int32_t l = 0; l < lanes; ++l) {
        const double start = L.In(0, l) / G.B;
        y(-3, l) = y(-2, l) = y(-1, l) = start;
        s.s1[l] = s.s2[l] = s.s3[l] = start;
        last[l] = L.In(N - 1, l);
    }
    for (int32_t n = 0; n < N; ++n)
        for (int32_t l = 0; l < lanes; ++l)
            y(n, l) = s.Step(G, 1.0, L.In(n, l), l);
    const double sum = 1.0 - G.b1 - G.b2 - G.b3;
    const double B2 = G.B * G.B;
    const auto& M = G.M;
    for (int32_t l = 0; l < lanes; ++l) {
        const double u = last[l] / sum, v = u / sum;
        const double e0 = y(N - 1, l) - u, e1 = y(N - 2, l) - u, e2 = y(N - 3, l) - u;
        const double z0 = B2 * (v + M[0] * e0 + M[1] * e1 + M[2] * e2); // z[N-1]
        const double z1 = B2 * (v + M[3] * e0 + M[4] * e1 + M[5] * e2); // z[N]
        const double z2 = B2 * (v + M[6] * e0 + M[7] * e1 + M[8] * e2); // z[N+1]
        s.s1[l] = z0;
        s.s2[l] = z1;
        s.s3[l] = z2;
        L.Out(N - 1, l) = static_cast<float>(z0 + Add);
    }
    for (int32_t n = N - 2; n >= 0; --n)
        for (int32_t l = 0; l < lanes; ++l)
            L.Out(n, l) = static_cast<float>(s.Step(G, B2, y(n, l), l) + Add);
}

void FilterLines(const TRSRecursiveGaussian& G, TRSRecursiveBoundary Boundary, const TLines& L, double Add,
                 std::vector<double>& Buf) {
    if (L.N <= 0 || L.Lanes <= 0)
        return;
    if (Boundary == TRSRecursiveBoundary::rsrbMirror)
        FilterMirror(G, L, Add, Buf);
    else
        FilterTriggs(G, L, Add, Buf);
}

// A plane of singles that cannot throw on allocation: empty when the memory is not there.
std::vector<float> NewPlane(int64_t Count) {
    std::vector<float> v;
    try {
        v.resize(static_cast<size_t>(Count));
    } catch (const std::bad_alloc&) {
        v.clear();
    }
    return v;
}

// Rows 0 .. Height - 1 of a plane in bands: Row(y) for each; false when stopped.
template <class RowFn>
bool PlaneRows(int32_t Width, int32_t Height, const TRSKernelProgress& Progress, int64_t Base, int64_t Total,
               RowFn&& Row) {
    TRSRowJob job(0, Height, Width);
    if (Progress)
        job.Progress([&](int32_t Done) { return Progress(Base + Done, Total); });
    job.ForEachRow(Row);
    return !job.Stopped();
}

// Every row of an rs24RGB bitmap through the pixel walker (Write: read and written back):
// Row(p, y), with the walker's progress placed at Base .. Base + Span of Total.
template <class RowFn>
bool BitmapRows(TRSBitmap& B, bool Write, const TRSKernelProgress& Progress, int64_t Base, int64_t Span,
                int64_t Total, RowFn&& Row) {
    TRSPixelWalk walk(B, kEnhanceRGB24);
    walk.ReadOnly(!Write);
    if (Progress)
        walk.Progress([&, H = B.Height()](int32_t Done) { return Progress(Base + Done * Span / H, Total); });
    return walk.Rows([&](const TRSPixelRun& R) { Row(R.Data, R.Row); });
}

// True when every pixel of the rs24RGB bitmap has the colour of the first.
bool SingleColour(TRSBitmap& B) {
    const auto* first = static_cast<const uint8_t*>(B.GetScanLine(0));
    const uint8_t c0 = first[0], c1 = first[1], c2 = first[2];
    return ForEachMappedRow(B, false, [&](void* p, int32_t) {
        const auto* q = static_cast<const uint8_t*>(p);
        for (int32_t x = 0; x < B.Width(); ++x, q += 3)
            if (q[0] != c0 || q[1] != c1 || q[2] != c2)
                return false;
        return true;
    });
}

// Luma of the components' full-range YCbCr conversion.
int32_t Luma(const uint8_t* p) {
    int32_t Y, Cb, Cr;
    RGBToYCbCr(Y, Cb, Cr, (int32_t{p[2]} << 16) | (int32_t{p[1]} << 8) | p[0]);
    return Y;
}

} // namespace

// ---- recursive Gaussians ----

TRSRecursiveGaussian YoungVanVlietGaussian(double Sigma) {
    double q;
    if (Sigma >= 2.5)
        q = 0.98711 * Sigma - 0.96330;
    else if (Sigma >= 0.5)
        q = 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * Sigma);
    else
        q = 0.1147705;
    const double q2 = q * q, q3 = q2 * q;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q2 + 0.422205 * q3;
    TRSRecursiveGaussian g;
    g.b1 = (2.44413 * q + 2.85619 * q2 + 1.26661 * q3) / b0;
    g.b2 = -(1.4281 * q2 + 1.26661 * q3) / b0;
    g.b3 = 0.422205 * q3 / b0;
    g.B = 1 - (g.b1 + g.b2 + g.b3);
    g.M = TriggsSdikaMatrix(g.b1, g.b2, g.b3);
    return g;
}

TRSRecursiveGaussian YoungVanVlietVanGinkelGaussian(double Sigma) {
    const double q = Sigma >= 3.556 ? 0.9804 * (Sigma - 3.556) + 2.5091
                                    : -0.2568 + 0.5784 * Sigma + 0.0561 * Sigma * Sigma;
    const double q2 = q * q, q3 = q2 * q;
    const double c = (q + 1.1668) * (q2 + 2.21566 * q + 3.2037296485);
    TRSRecursiveGaussian g;
    g.b1 = q * (3 * q2 + 6.76492 * q + 5.7889617365) / c;
    g.b2 = -q2 * (3 * q + 3.38246) / c;
    g.b3 = q3 / c;
    g.B = 3.7381117538698 / c;
    g.M = TriggsSdikaMatrix(g.b1, g.b2, g.b3);
    return g;
}

std::array<double, 9> TriggsSdikaMatrix(double b1, double b2, double b3) {
    // Triggs and Sdika (2006), the closed form of their boundary matrix with a1 = b1,
    // a2 = b2, a3 = b3 the feedback coefficients of y[n] = x[n] + a1 y[n-1] + a2 y[n-2] +
    // a3 y[n-3]. Its first two scale factors are the filter's denominator at z = -1 and at
    // z = 1. The tests check the whole matrix against the defining endless continuation.
    const double a1 = b1, a2 = b2, a3 = b3;
    const double scale = 1.0 / ((1.0 + a1 - a2 + a3) * (1.0 - a1 - a2 - a3) * (1.0 + a2 + (a1 - a3) * a3));
    return {scale * (-a3 * a1 + 1.0 - a3 * a3 - a2),
            scale * (a3 + a1) * (a2 + a3 * a1),
            scale * a3 * (a1 + a3 * a2),
            scale * (a1 + a3 * a2),
            -scale * (a2 - 1.0) * (a2 + a3 * a1),
            -scale * (a3 * a1 + a3 * a3 + a2 - 1.0) * a3,
            scale * (a3 * a1 + a2 + a1 * a1 - a2 * a2),
            scale * (a1 * a2 + a3 * a2 * a2 - a1 * a3 * a3 - a3 * a3 * a3 - a3 * a2 + a3),
            scale * a3 * (a1 + a3 * a2)};
}

void RecursiveGaussianLine(const TRSRecursiveGaussian& G, TRSRecursiveBoundary Boundary, const float* Src,
                           float* Dst, int32_t N, double Add) {
    std::vector<double> buf;
    FilterLines(G, Boundary, TLines{Src, Dst, 1, 0, N, 1}, Add, buf);
}

bool RecursiveGaussianPlane(const TRSRecursiveGaussian& G, TRSRecursiveBoundary Boundary, const float* Src,
                            float* Dst, int32_t Width, int32_t Height, double Add,
                            const TRSKernelProgress& Progress) {
    if (Width <= 0 || Height <= 0)
        return true;
    const int64_t total = int64_t{Width} + Height;
    const int64_t area = int64_t{Width} * Height;
    // Rows, kLanes at a time.
    {
        const int32_t blocks = (Height + kLanes - 1) / kLanes;
        TRSRowJob job(0, blocks, Width);
        job.Area(area);
        if (Progress)
            job.Progress([&](int32_t Done) {
                return Progress(std::min<int64_t>(int64_t{Done} * kLanes, Height), total);
            });
        job.Run([&](TRSRowBand& Band) {
            std::vector<double> buf;
            for (int32_t b = Band.First; b < Band.First + Band.Count; ++b) {
                const int64_t y0 = int64_t{b} * kLanes;
                const int32_t lanes = static_cast<int32_t>(std::min<int64_t>(kLanes, Height - y0));
                FilterLines(G, Boundary, TLines{Src + y0 * Width, Dst + y0 * Width, 1, Width, Width, lanes},
                            0.0, buf);
                if (!Band.Done())
                    return;
            }
        });
        if (job.Stopped())
            return false;
    }
    // Columns of Dst in place, kLanes side by side.
    const int32_t blocks = (Width + kLanes - 1) / kLanes;
    TRSRowJob job(0, blocks, Height);
    job.Area(area);
    if (Progress)
        job.Progress([&](int32_t Done) {
            return Progress(Height + std::min<int64_t>(int64_t{Done} * kLanes, Width), total);
        });
    job.Run([&](TRSRowBand& Band) {
        std::vector<double> buf;
        for (int32_t b = Band.First; b < Band.First + Band.Count; ++b) {
            const int32_t x0 = b * kLanes;
            const int32_t lanes = std::min(kLanes, Width - x0);
            FilterLines(G, Boundary, TLines{Dst + x0, Dst + x0, Width, 1, Height, lanes}, Add, buf);
            if (!Band.Done())
                return;
        }
    });
    return !job.Stopped();
}

// ---- automatic colour equalisation ----

bool AutoEnhanceEqualizeBitmap(TRSBitmap& Bitmap, int32_t SubsampledSize, int32_t Slope, int32_t Cut,
                               int32_t Neighbour, const TRSKernelProgress& Progress) {
    if (!IsRGB24(Bitmap) || SubsampledSize <= 0)
        return true;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    const double k = std::tan(Slope * std::numbers::pi / 180.0);
    // A negative slope or cut must not turn the clamp's bounds round.
    const double limit = std::abs(Cut / 100.0 * k * 255.0);
    const int32_t f = std::max(1, W / SubsampledSize);
    const int32_t sw = W / f, sh = std::max(1, H / f);
    const int64_t n = int64_t{sw} * sh;

    // The small copy, one plane of doubles per channel (b, g, r) and its bytes.
    TRSBitmap small;
    if (!small.Allocate(sw, sh, rs24RGB))
        return false;
    StretchNearest(&Bitmap, &small);
    std::vector<double> I[3];
    std::vector<uint8_t> O[3], E[3];
    std::vector<float> R[3];
    std::vector<double> invD;
    try {
        for (int c = 0; c < 3; ++c) {
            I[c].resize(static_cast<size_t>(n));
            O[c].resize(static_cast<size_t>(n));
            E[c].resize(static_cast<size_t>(n));
            R[c].resize(static_cast<size_t>(n));
        }
        invD.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int32_t y = 0; y < sh; ++y) {
        const auto* p = static_cast<const uint8_t*>(small.GetScanLine(y));
        for (int32_t x = 0; x < sw; ++x)
            for (int c = 0; c < 3; ++c) {
                O[c][static_cast<size_t>(y) * sw + x] = p[x * 3 + c];
                I[c][static_cast<size_t>(y) * sw + x] = p[x * 3 + c];
            }
    }
    // 1 / distance; the pixel itself (distance 1,000,000) barely counts.
    for (int32_t y = 0; y < sh; ++y)
        for (int32_t x = 0; x < sw; ++x)
            invD[static_cast<size_t>(y) * sw + x] = 1.0 / std::sqrt(double(x) * x + double(y) * y);
    invD[0] = 1.0 / 1000000.0;

    // Every small pixel against all others; pixels are independent, so rows go in bands.
    {
        TRSRowJob job(0, sh, sw);
        job.Area(n * std::min<int64_t>(n, 1 << 16));
        if (Progress)
            job.Progress([&](int32_t Done) { return Progress(int64_t{Done} * 50 / sh, 100); });
        job.ForEachRow([&](int32_t yp) {
            for (int32_t xp = 0; xp < sw; ++xp) {
                const size_t ip = static_cast<size_t>(yp) * sw + xp;
                const double v[3] = {I[0][ip], I[1][ip], I[2][ip]};
                double S[3] = {0, 0, 0}, A[3] = {0, 0, 0}, wsum = 0;
                for (int32_t yj = 0; yj < sh; ++yj) {
                    const double* inv = &invD[static_cast<size_t>(std::abs(yp - yj)) * sw];
                    const size_t row = static_cast<size_t>(yj) * sw;
                    for (int32_t xj = 0; xj < sw; ++xj) {
                        const double w = inv[std::abs(xp - xj)];
                        wsum += w;
                        for (int c = 0; c < 3; ++c) {
                            const double r = std::clamp(k * (v[c] - I[c][row + xj]), -limit, limit);
                            S[c] += r * w;
                            A[c] = std::max(A[c], std::abs(r));
                        }
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    const double div = A[c] * wsum;
                    R[c][ip] = static_cast<float>(div != 0 ? S[c] / div : S[c]);
                }
            }
        });
        if (job.Stopped())
            return false;
    }

    // Each channel's R stretched to 0..255. A flat channel (a single-colour image gives R = 0
    // everywhere) has nothing to stretch and stays as it is.
    bool flat[3];
    for (int c = 0; c < 3; ++c) {
        float lo = 100000, hi = -100000;
        for (float r : R[c]) {
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
        flat[c] = !(hi > lo);
        const double scale = flat[c] ? 255.0 : 255.0 / (double(hi) - lo);
        for (int64_t j = 0; j < n; ++j)
            E[c][j] = ClampByte(Round(scale * (double(R[c][j]) - lo)));
    }
    if (flat[0] && flat[1] && flat[2])
        return ReportEnhance(Progress, 100, 100);

    // Back to full size: each sample interpolated between the small pixels nearby whose
    // original values lie closest above and below it (first found on ties).
    const double ratio = double(W) / sw;
    // Below 0: no column at all; wider than the small image: all of its columns.
    const int32_t nb = std::clamp(Neighbour, -1, sw);
    return BitmapRows(Bitmap, true, Progress, 50, 50, 100, [&](uint8_t* p, int32_t y) {
        const int32_t ry = static_cast<int32_t>(Trunc(y / ratio));
        const int32_t r0 = std::max(0, ry - 1), r1 = std::min(sh - 1, ry + 1);
        for (int32_t x = 0; x < W; ++x, p += 3) {
            const int32_t rx = static_cast<int32_t>(Trunc(x / ratio));
            const int32_t c0 = std::max(0, rx - nb), c1 = std::min(sw - 1, rx + nb);
            for (int c = 0; c < 3; ++c) {
                if (flat[c])
                    continue;
                const int32_t v = p[c];
                int32_t A = 256, A2 = 255, B = -1, B2 = 0;
                for (int32_t yy = r0; yy <= r1; ++yy) {
                    const size_t row = static_cast<size_t>(yy) * sw;
                    for (int32_t xx = c0; xx <= c1; ++xx) {
                        const int32_t o = O[c][row + xx];
                        if (o >= v && o < A) {
                            A = o;
                            A2 = E[c][row + xx];
                        }
                        if (o <= v && o > B) {
                            B = o;
                            B2 = E[c][row + xx];
                        }
                    }
                }
                if (A == 256)
                    A = 255; // nothing above: A = A' = 255
                if (B == -1)
                    B = 0; // nothing below: B = B' = 0
                p[c] = ClampByte(Round(double(A2 - B2) * (v - B) / std::max(1, A - B) + B2));
            }
        }
    });
}

// ---- multi-scale retinex ----

bool RetinexArgumentsValid(int32_t ScaleCount, int32_t ScaleCurve, double Variance, int32_t ScaleHigh) {
    if (ScaleCount < 1 || ScaleCount > kRetinexMaxScales || !std::isfinite(Variance))
        return false;
    // The power curves take the logarithm of ScaleHigh - 2.
    if (ScaleCount > 2 && (ScaleCurve == 0 || ScaleCurve == 1) && ScaleHigh <= 2)
        return false;
    return true;
}

std::vector<float> RetinexScales(int32_t ScaleCount, int32_t ScaleCurve, int32_t ScaleHigh) {
    if (!RetinexArgumentsValid(ScaleCount, ScaleCurve, 1.0, ScaleHigh))
        return {};
    std::vector<float> s(static_cast<size_t>(ScaleCount) + 1, 0.0f);
    s[0] = static_cast<float>(ScaleHigh / 2.0);
    s[1] = static_cast<float>(ScaleHigh);
    if (ScaleCount > 2) {
        const double lg = ScaleCurve <= 1 ? std::log(double(ScaleHigh) - 2) : 0;
        for (int32_t i = 0; i < ScaleCount; ++i) {
            switch (ScaleCurve) {
            case 0:
                s[i] = static_cast<float>(std::pow(10.0, i * lg / ScaleCount / std::log(10.0)) + 2);
                break;
            case 1:
                s[i] = static_cast<float>(ScaleHigh - std::pow(10.0, i * lg / ScaleCount / std::log(10.0)));
                break;
            case 2:
                s[i] = static_cast<float>(double(ScaleHigh) / ScaleCount * i + 2);
                break;
            default:
                break; // the first two entries and zeros
            }
        }
    }
    return s;
}

namespace {
// ln x, and for x <= 0 the logarithm of the smallest positive double.
double LnP(double x) {
    static const double kLnTiny = std::log(std::numeric_limits<double>::denorm_min());
    return x > 0 ? std::log(x) : kLnTiny;
}
} // namespace

bool AutoEnhanceRetinexBitmap(TRSBitmap& Bitmap, int32_t ScaleCount, int32_t ScaleCurve, double Variance,
                              int32_t ScaleHigh, bool Luminance, const TRSKernelProgress& Progress) {
    if (!IsRGB24(Bitmap) || !RetinexArgumentsValid(ScaleCount, ScaleCurve, Variance, ScaleHigh))
        return true;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    const int64_t n = int64_t{W} * H;
    const int planes = Luminance ? 1 : 3;
    // A single colour has no detail to bring out: its result would be rounding noise (and
    // the start-up of the mirrored filters) stretched over the whole range.
    if (SingleColour(Bitmap))
        return ReportEnhance(Progress, 100, 100);
    if (!ReportEnhance(Progress, 0, 100))
        return false;
    // The input planes (luma + 1, or b + 1, g + 1, r + 1) are whole numbers 1 .. 256, read
    // again from the bitmap when needed; their logarithms come from a table.
    std::array<double, 256> lnIn;
    for (int32_t i = 0; i < 256; ++i)
        lnIn[i] = std::log(i + 1.0);
    auto sample = [Luminance](const uint8_t* p, int c) { return Luminance ? Luma(p) : int32_t{p[c]}; };
    std::vector<float> acc[3];
    for (int c = 0; c < planes; ++c) {
        acc[c] = NewPlane(n);
        if (acc[c].empty())
            return false;
    }
    std::vector<float> smooth = NewPlane(n);
    if (smooth.empty())
        return false;
    if (!ReportEnhance(Progress, 10, 100))
        return false;

    const std::vector<float> s = RetinexScales(ScaleCount, ScaleCurve, ScaleHigh);
    for (int32_t i = 0; i < ScaleCount; ++i) {
        // Within a scale the per cent stays; the passes still look at the progress answer.
        const auto pct = static_cast<int64_t>(Trunc(double(i) / ScaleCount * 50 + 20));
        if (!ReportEnhance(Progress, pct, 100))
            return false;
        const TRSKernelProgress stay = [&](int64_t, int64_t) { return ReportEnhance(Progress, pct, 100); };
        const TRSRecursiveGaussian G = YoungVanVlietGaussian(s[i]);
        for (int c = 0; c < planes; ++c) {
            if (!BitmapRows(Bitmap, false, Progress, pct, 0, 100, [&](uint8_t* p, int32_t y) {
                    float* d = &smooth[static_cast<size_t>(y) * W];
                    for (int32_t x = 0; x < W; ++x)
                        d[x] = static_cast<float>(sample(p + x * 3, c) + 1);
                }))
                return false;
            if (!RecursiveGaussianPlane(G, TRSRecursiveBoundary::rsrbMirror, smooth.data(), smooth.data(), W,
                                        H, 0, stay))
                return false;
            if (!BitmapRows(Bitmap, false, Progress, pct, 0, 100, [&](uint8_t* p, int32_t y) {
                    const size_t row = static_cast<size_t>(y) * W;
                    for (int32_t x = 0; x < W; ++x)
                        acc[c][row + x] += static_cast<float>(
                            (lnIn[sample(p + x * 3, c)] - LnP(smooth[row + x])) / ScaleCount);
                }))
                return false;
        }
    }
    if (!ReportEnhance(Progress, 80, 100))
        return false;

    // Colour restoration, then the mean and standard deviation of the result (each row's sums
    // in doubles, added in row order: the same with any number of bands).
    const double ln128 = std::log(128.0);
    std::vector<double> rowSum(static_cast<size_t>(H)), rowSq(static_cast<size_t>(H));
    if (!BitmapRows(Bitmap, false, Progress, 80, 0, 100, [&](uint8_t* p, int32_t y) {
            const size_t row = static_cast<size_t>(y) * W;
            double sum = 0, sq = 0;
            for (int32_t x = 0; x < W; ++x, p += 3) {
                if (Luminance) {
                    acc[0][row + x] = static_cast<float>(acc[0][row + x] * ln128);
                } else {
                    const double L = std::log(double(p[0]) + p[1] + p[2] + 3);
                    for (int c = 0; c < 3; ++c)
                        acc[c][row + x] = static_cast<float>(acc[c][row + x] * (ln128 + lnIn[p[c]] - L));
                }
                for (int c = 0; c < planes; ++c) {
                    const double a = acc[c][row + x];
                    sum += a;
                    sq += a * a;
                }
            }
            rowSum[static_cast<size_t>(y)] = sum;
            rowSq[static_cast<size_t>(y)] = sq;
        }))
        return false;
    double sum = 0, sq = 0;
    for (int32_t y = 0; y < H; ++y) {
        sum += rowSum[static_cast<size_t>(y)];
        sq += rowSq[static_cast<size_t>(y)];
    }
    const double count = double(n) * planes;
    const float mean = static_cast<float>(sum / count);
    const float sd = static_cast<float>(std::sqrt(std::max(0.0, sq / count - double(mean) * mean)));
    const double lo = mean - Variance * sd;
    double range = (mean + Variance * sd) - lo;
    if (range == 0)
        range = 1;
    if (!ReportEnhance(Progress, 90, 100))
        return false;

    return BitmapRows(Bitmap, true, Progress, 90, 0, 100, [&](uint8_t* p, int32_t y) {
        const size_t row = static_cast<size_t>(y) * W;
        for (int32_t x = 0; x < W; ++x, p += 3) {
            auto out = [&](int c) { return ClampByte(Trunc((acc[c][row + x] - lo) * 255 / range)); };
            if (Luminance) {
                int32_t Y, Cb, Cr;
                RGBToYCbCr(Y, Cb, Cr, (int32_t{p[2]} << 16) | (int32_t{p[1]} << 8) | p[0]);
                TRGB t;
                YCbCrToRGB(t, out(0), Cb, Cr);
                p[0] = t.b;
                p[1] = t.g;
                p[2] = t.r;
            } else {
                for (int c = 0; c < 3; ++c)
                    p[c] = out(c);
            }
        }
    });
}

// ---- local luminance adaptation ----

bool AutoEnhanceAdaptBitmap(TRSBitmap& Bitmap, double Gamma, int32_t Saturation,
                            const TRSKernelProgress& Progress) {
    if (!IsRGB24(Bitmap) || !(Gamma > 0) || !std::isfinite(Gamma))
        return true;
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    // The canvas grown by 8 columns on the left and 8 rows at the bottom (the image at the top
    // right), the new border black: only the luma planes are made at that size.
    constexpr int32_t kGrow = 8;
    const int32_t GW = W + kGrow, GH = H + kGrow;
    const int64_t gn = int64_t{GW} * GH;
    std::vector<float> Y = NewPlane(gn), L = NewPlane(gn);
    if (Y.empty() || L.empty())
        return false;
    int64_t points = 0;
    // Stages of 9 points (a blur 18: 9 for its rows, 9 for its columns).
    auto stage = [&](int64_t Base, int64_t Span) {
        return [&Progress, Base, Span](int64_t Done, int64_t Total) {
            return !Progress || Progress(Base + Done * Span / Total, 100);
        };
    };
    if (!BitmapRows(Bitmap, false, Progress, 0, 9, 100, [&](uint8_t* p, int32_t y) {
            float* d = &Y[static_cast<size_t>(y) * GW + kGrow];
            for (int32_t x = 0; x < W; ++x)
                d[x] = static_cast<float>(Luma(p + x * 3) / 255.0);
        }))
        return false;
    if (!ReportEnhance(Progress, points += 9, 100))
        return false;
    const double cells = double(GW - 1) * (GH - 1);
    std::vector<double> rowSum(static_cast<size_t>(GH));
    auto halfMean = [&](const std::vector<float>& P) {
        for (int32_t y = 0; y < GH; ++y) {
            double s = 0;
            for (int32_t x = 0; x < GW; ++x)
                s += P[static_cast<size_t>(y) * GW + x];
            rowSum[static_cast<size_t>(y)] = s;
        }
        double s = 0;
        for (double r : rowSum)
            s += r;
        return 0.5 * s / cells;
    };
    // One adaptation stage: the blurred plane plus K in Out, then In (A + 1) / (In + A).
    auto adapt = [&](const std::vector<float>& In, std::vector<float>& Out, double Sigma) {
        const double K = halfMean(In);
        if (!RecursiveGaussianPlane(YoungVanVlietVanGinkelGaussian(Sigma),
                                    TRSRecursiveBoundary::rsrbTriggsSdika, In.data(), Out.data(), GW, GH, K,
                                    stage(points, 18)))
            return false;
        points += 18;
        if (!PlaneRows(GW, GH, stage(points, 9), 0, GH, [&](int32_t y) {
                const size_t row = static_cast<size_t>(y) * GW;
                for (int32_t x = 0; x < GW; ++x) {
                    const double v = In[row + x], a = Out[row + x];
                    Out[row + x] = v + a > 0 ? static_cast<float>(v * (a + 1) / (v + a)) : 0.0f;
                }
            }))
            return false;
        points += 9;
        return true;
    };
    if (!adapt(Y, L, 3.0)) // L = L1
        return false;
    if (!adapt(L, Y, 1.5)) // Y = L2
        return false;

    std::array<uint8_t, 256> T22, TG;
    for (int32_t i = 0; i < 256; ++i) {
        T22[i] = ClampByte(Round(std::pow(i / 255.0, 1 / 2.2) * 255));
        TG[i] = ClampByte(Round(std::pow(i / 255.0, 1 / Gamma) * 255));
    }
    T22[0] = 1;
    if (!BitmapRows(Bitmap, true, Progress, points, 9, 100, [&](uint8_t* p, int32_t y) {
            const float* l2 = &Y[static_cast<size_t>(y) * GW + kGrow];
            for (int32_t x = 0; x < W; ++x, p += 3) {
                const double ratio = double(l2[x]) * 255 / T22[Luma(p)];
                for (int c = 0; c < 3; ++c)
                    p[c] = TG[ClampByte(Trunc(T22[p[c]] * ratio))];
            }
        }))
        return false;
    points += 9;
    // Saturation by factor Saturation / 100: the saturation routine's Amount is that less 1.
    const auto amount =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{Saturation} - 100, -1000000, 1000000));
    return SaturationBitmap(Bitmap, 0, 0, W, H, amount, [&](int32_t Done) {
        return !Progress || Progress(points + int64_t{Done} * 9 / H, 100);
    });
}

} // namespace rs
