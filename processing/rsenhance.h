#pragma once
// Automatic enhancement of rs24RGB images: colour equalisation (every pixel of a small copy
// weighed against all others, carried back to full size by a neighbourhood search),
// multi-scale retinex with colour restoration, and local luminance adaptation; and the
// third-order recursive Gaussians they smooth with.
//
// The workers take the whole bitmap and an optional progress told Done of Total (here per
// cent: Done of 100); a progress answering false stops the work and the worker answers
// false (the bitmap may then be partly written: the processing frame puts its copy back).
// Other pixel formats and empty bitmaps are left alone (answer true). Row bands run on the
// row-operation engine; every result is the same with one band as with many.
#include <array>
#include <cstdint>
#include <vector>

#include "rsconvolve.h"
#include "rsdefs.h"
#include "rsfieldtable.h"

namespace rs {

// The arguments of the colour equalisation (AutoVevirUdhance1 of the processing component)
// as a command's parameter record: the small copy's width, the slope in degrees, the cut in
// per cent and the neighbourhood.
#define RS_AUTOENHANCE1_FIELDS(F)                                                                            \
    F(int32_t, SubsampledSize, kAnyValue, 60)                                                                \
    F(int32_t, Slope, kAnyValue, 20)                                                                         \
    F(int32_t, Cut, kAnyValue, 25)                                                                           \
    F(int32_t, Neighbour, kAnyValue, 2)

struct TRSAutoEnhance1Params {
    RS_FIELD_DATA_TABLE(TRSAutoEnhance1Params, RS_AUTOENHANCE1_FIELDS)
};

class TRSBitmap;

// ---- recursive Gaussians ----
// The coefficients of a third-order recursive Gaussian: feedback b1, b2, b3 and gain B,
// and for the Triggs-Sdika boundary the 3 x 3 matrix M (row-major).
struct TRSRecursiveGaussian {
    double b1 = 0, b2 = 0, b3 = 0, B = 1;
    std::array<double, 9> M{};
};

// Young and van Vliet (1995) for standard deviation Sigma: q from Sigma in three ranges,
// b0 = 1.57825 + 2.44413 q + 1.4281 q^2 + 0.422205 q^3, b1..b3 over b0, B = 1 - (b1 + b2 + b3).
TRSRecursiveGaussian YoungVanVlietGaussian(double Sigma);
// Young, van Vliet and van Ginkel (2002) for Sigma, with M = TriggsSdikaMatrix(b1, b2, b3).
TRSRecursiveGaussian YoungVanVlietVanGinkelGaussian(double Sigma);

// The boundary matrix of B. Triggs and M. Sdika, "Boundary Conditions for Young-van Vliet
// Recursive Filtering", IEEE Transactions on Signal Processing 54(6), 2365-2367, 2006: for
// the causal filter y[n] = x[n] + b1 y[n-1] + b2 y[n-2] + b3 y[n-3] followed by the
// anticausal z[n] = y[n] + b1 z[n+1] + b2 z[n+2] + b3 z[n+3] on a signal that continues with
// its last value u_in for ever, M maps the causal state's distance from its steady state
// (y[N-1] - u, y[N-2] - u, y[N-3] - u), u = u_in / (1 - b1 - b2 - b3), to the anticausal
// state's distance from its steady state v = u / (1 - b1 - b2 - b3): (z[N-1] - v, z[N] - v,
// z[N+1] - v). The closed form is the paper's; the tests check it against that definition.
std::array<double, 9> TriggsSdikaMatrix(double b1, double b2, double b3);

// How a line's ends are treated.
enum class TRSRecursiveBoundary : uint8_t {
    // The line extended by mirroring to 3N samples (reversed, as it is, reversed again), both
    // passes with gain B starting from zero history; the middle N samples are the result.
    rsrbMirror = 0,
    // Causal pass with unit gain from the steady state of the first sample (x[0] / B), the
    // anticausal pass with gain B^2 from the Triggs-Sdika state of the last sample.
    rsrbTriggsSdika = 1,
};

// One line of N samples: Dst[n] = the smoothed Src[n] + Add. Src and Dst may be the same.
void RecursiveGaussianLine(const TRSRecursiveGaussian& G, TRSRecursiveBoundary Boundary, const float* Src,
                           float* Dst, int32_t N, double Add = 0);
// A Width x Height plane of singles (row-major): every row from Src into Dst, then every
// column of Dst in place, Add added to the column pass's outputs. Src may be Dst. Progress
// counts Height + Width units (rows, then columns); false when stopped.
bool RecursiveGaussianPlane(const TRSRecursiveGaussian& G, TRSRecursiveBoundary Boundary, const float* Src,
                            float* Dst, int32_t Width, int32_t Height, double Add = 0,
                            const TRSKernelProgress& Progress = {});

// ---- automatic colour equalisation ----
// k = tan(Slope degrees), limit = |Cut / 100 x k x 255|. A nearest-neighbour copy (width div
// f) x (height div f) (at least one row), f = max(1, width div SubsampledSize); for each of
// its pixels p and channels, R = sum(r_j / d_j) / sum(max|r| / d_j) over all its pixels j
// with r_j = clamp(k (I_p - I_j), -limit, limit) and d_j their distance (the pixel itself
// at 1,000,000). Each channel's R is stretched to 0..255; every full-size sample then takes
// the enhanced value interpolated between the small pixels nearby (3 rows, 2 Neighbour + 1
// columns) whose original values lie closest above and below it. A channel whose R is the
// same everywhere (a flat channel) is left unchanged. SubsampledSize <= 0: nothing.
// Progress: per cent, 0..50 over the small rows, 50..100 over the full rows.
bool AutoEnhanceEqualizeBitmap(TRSBitmap& Bitmap, int32_t SubsampledSize, int32_t Slope, int32_t Cut,
                               int32_t Neighbour, const TRSKernelProgress& Progress = {});

// ---- multi-scale retinex with colour restoration ----
// The standard deviations of the scales: ScaleCount + 1 entries, s[0] = ScaleHigh / 2,
// s[1] = ScaleHigh; for ScaleCount > 2 entries 0 .. ScaleCount - 1 follow ScaleCurve (0:
// (ScaleHigh - 2)^(i / ScaleCount) + 2; 1: ScaleHigh - (ScaleHigh - 2)^(i / ScaleCount);
// 2: ScaleHigh / ScaleCount x i + 2; others: zeros after the first two). Empty when the
// arguments are refused (see RetinexArgumentsValid).
std::vector<float> RetinexScales(int32_t ScaleCount, int32_t ScaleCurve, int32_t ScaleHigh);
// ScaleCount 1 .. kRetinexMaxScales; the power curves need ScaleHigh > 2 when they apply;
// Variance finite.
constexpr int32_t kRetinexMaxScales = 65536;
bool RetinexArgumentsValid(int32_t ScaleCount, int32_t ScaleCurve, double Variance, int32_t ScaleHigh);
// Per scale, each plane (luma + 1 with Luminance, else b + 1, g + 1, r + 1) minus its
// Young-van Vliet smoothing, in the log domain, averaged over the scales; colour restoration;
// then mean +- Variance standard deviations of the result stretched to 0..255 (truncated,
// clamped). With Luminance the new luma goes back through YCbCr with each pixel's own Cb
// and Cr. Progress per cent (0, 10, 20 + 50 i / ScaleCount, 80, 90, 100). Refused
// arguments and a single-colour image (nothing to bring out): nothing.
bool AutoEnhanceRetinexBitmap(TRSBitmap& Bitmap, int32_t ScaleCount, int32_t ScaleCurve, double Variance,
                              int32_t ScaleHigh, bool Luminance, const TRSKernelProgress& Progress = {});

// ---- local luminance adaptation ----
// On the image grown by a black border of 8 columns (left) and 8 rows (bottom): Y = luma /
// 255; A = Gaussian(Y, 3) + K (K half the mean of Y over (width - 1) x (height - 1)); L1 =
// Y (A + 1) / (Y + A); the same with 1.5 on L1 gives L2 (Young-van Vliet-van Ginkel with
// Triggs-Sdika boundaries). Each channel c becomes TG[T22[c] x L2 x 255 / T22[luma]] with
// the 1/2.2 table T22 (T22[0] = 1) and the 1/Gamma table TG, then the saturation routine of
// SaturationBitmap with factor Saturation / 100 (100: unchanged). The alpha channel stays.
// Gamma <= 0 or not finite: nothing. Progress per cent, 9 points per stage.
bool AutoEnhanceAdaptBitmap(TRSBitmap& Bitmap, double Gamma, int32_t Saturation,
                            const TRSKernelProgress& Progress = {});

} // namespace rs
