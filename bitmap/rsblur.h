#pragma once
// Separable Gaussian blur with a 16.16 fixed-point kernel.
//
// The kernel for a sigma holds 201 integer weights w[0..200] (centre at 100):
//   k[i] = exp(-((i - 100) / sigma)^2 / 2),  w[i] = Round(k[i] * 65536 / sum of k)
// (ties to even), so the weights add up to about 65536. Its effective radius r starts at
// 100 and shrinks while r > 1 and w[100 + r] and w[100 - r] are both 0; only the taps
// -r..+r are used, so small sigmas cost only a few taps.
//
// A blur convolves every row, then every column of the row pass's output:
//   out(x) = (sum over t = -r..r of w[100 + t] * p(x + t) + 32768) shr 16
// where a position before the first sample of the line reads the first sample and one
// after the last reads the last (edge replication). Colour channels are convolved apart
// with the same weights. The arithmetic is exact integer arithmetic, so the result does
// not depend on how the work is split.
//
// Both passes run in bands on the foundation's thread pool (GetProcessingThreadCount of
// the blurred area) when the bitmap's rows stay valid in memory; a bitmap stored in a file,
// in a class-library bitmap or rendered on demand is blurred on the calling thread. The
// routines fire no event of the bitmap (callers fire Changed) and leave its alpha channel
// alone.
#include <array>
#include <cstdint>

#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

class TRSBitmap;

// The fixed-point Gaussian kernel of one sigma.
struct TRSGaussianKernel {
    // w[i] for i = 0..200; the tap t (-100..100) weighs Weights[100 + t].
    std::array<int32_t, 201> Weights{};
    // Effective radius: taps -Radius..Radius are used (1..100).
    int32_t Radius = 1;
    int32_t Weight(int32_t Tap) const { return Weights[static_cast<size_t>(100 + Tap)]; }
};

// Builds the kernel for Sigma. A Sigma that is not above 0 (or not a number) gives the
// identity: 65536 at the centre, 0 elsewhere, radius 1. An infinite sigma spreads the
// weight evenly over all 201 taps.
TRSGaussianKernel GaussianKernel(double Sigma);

// In-place Gaussian blur of a whole rs8g or rs24RGB bitmap with the given sigma. Other
// pixel formats, an empty bitmap and a sigma that is not above 0 leave everything as it
// is. Progress, on the calling thread, with scale = 100 / (Width + Height) truncated:
// after row y of the row pass Trunc(y * scale), after column x of the column pass
// Trunc((x + Height) * scale). Split into bands, a pass reports once per group of rows or
// columns done (the value of the group's last one) rather than once for each.
void BlurBitmap(TRSBitmap& Bitmap, TObject* Sender, const TRSProgressEvent& OnProgress, double Sigma);

// In-place Gaussian blur (sigma Radius) of the rectangle X1..X2 x Y1..Y2 (inclusive
// corners) of an rs8g bitmap. The rectangle is clamped to the bitmap (X1, Y1 to at least
// 0, X2, Y2 to at most Width - 1, Height - 1); its edges are replicated, and pixels
// outside it neither change nor take part. Nothing for other pixel formats, a Radius
// below 1 (or not a number), or a rectangle left empty (X2 < X1 or Y2 < Y1, which also
// covers one wholly outside the bitmap). No progress.
void BlurGrayRect(TRSBitmap& Bitmap, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Radius);

} // namespace rs
