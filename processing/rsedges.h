#pragma once
// Edge-map and local-statistics kernels of the processing component: the Shen-Castan edge
// detector (exponential smoothing, zero crossings of the band-limited Laplacian, adaptive
// gradient, hysteresis thresholding with optional thinning), the Wallis local-contrast
// filter and edge-guided automatic sharpening.
#include <cstdint>
#include <vector>

#include "rsconvolve.h"
#include "rsfieldtable.h"

namespace rs {

class TRSBitmap;

// Ratio: share of pixels the high threshold is to lie above; Smooth: smoothing factor b,
// 0 < b < 1; WindowSize: side of the adaptive-gradient window (at most 50); ThinFactor:
// thinning period (0 or less: none); DoHysteresis: two thresholds (true) or one.
#define RS_SHENCASTAN_FIELDS(F)                                                                              \
    F(double, Ratio, kAnyValue, 0.99)                                                                        \
    F(double, Smooth, kAnyValue, 0.9)                                                                        \
    F(int32_t, WindowSize, kAnyValue, 7)                                                                     \
    F(int32_t, ThinFactor, kAnyValue, 0)                                                                     \
    F(bool, DoHysteresis, kAnyValue, true)

struct TRSShenCastanParams {
    RS_FIELD_DATA_TABLE(TRSShenCastanParams, RS_SHENCASTAN_FIELDS)
};

// Edge map of a W x H grey plane (one byte a pixel, row by row): 0 on edges, 255 elsewhere.
// Column 0 and the last row are always 255. Progress reports steps 1..6 of 6. Returns an
// empty vector when stopped, when the sizes are not positive or Smooth lies outside (0, 1).
std::vector<uint8_t> ShenCastanEdges(const uint8_t* Grey, int32_t W, int32_t H, const TRSShenCastanParams& P,
                                     const TRSKernelProgress& Progress = {});

// Src (any readable format, grey by the settings' weights) becomes an rs1g edge map in Dst
// (black edges on white; Dst may be Src). False when nothing was written.
bool ShenCastanDetect(TRSBitmap& Src, TRSBitmap& Dst, const TRSShenCastanParams& P,
                      const TRSKernelProgress& Progress = {});

// WinWidth, WinHeight: the window, per cent of the framed image's smaller side; Mean and
// StDev: the target mean (per cent) and deviation; InGain: gain A; Edge: edge weight (per
// cent); Limit: deviation limit; Thresholding: black and white output.
#define RS_WALLIS_FIELDS(F)                                                                                  \
    F(int32_t, WinWidth, kAnyValue, 0)                                                                       \
    F(int32_t, WinHeight, kAnyValue, 0)                                                                      \
    F(int32_t, Mean, kAnyValue, 50)                                                                          \
    F(int32_t, StDev, kAnyValue, 50)                                                                         \
    F(double, InGain, kAnyValue, 1.0)                                                                        \
    F(int32_t, Edge, kAnyValue, 50)                                                                          \
    F(int32_t, Limit, kAnyValue, 50)                                                                         \
    F(bool, Thresholding, kAnyValue, false)

struct TRSWallisParams {
    RS_FIELD_DATA_TABLE(TRSWallisParams, RS_WALLIS_FIELDS)
};

// The Wallis filter on the HSL lightness of the rectangle x1..x2 - 1, y1..y2 - 1 of an
// rs24RGB bitmap (the rectangle is the image; it is read as if framed by 15 pixels of its
// own border). Pixels no window position reaches keep their colour (white with
// Thresholding). False when stopped (nothing written) or the format is not rs24RGB.
bool WallisBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const TRSWallisParams& P,
                  const TRSKernelProgress& Progress = {});

// The arguments of the automatic sharpening as a command's parameter record.
#define RS_AUTOSHARP_FIELDS(F)                                                                               \
    F(int32_t, Intensity, kAnyValue, 68)                                                                     \
    F(double, Rate, kAnyValue, 0.035)

struct TRSAutoSharpParams {
    RS_FIELD_DATA_TABLE(TRSAutoSharpParams, RS_AUTOSHARP_FIELDS)
};

// Sharpening guided by edges of the rectangle of an rs24RGB bitmap: each pixel is sharpened
// by the local-mean rule (5 x 5 window without the own row and column) with an intensity of
// Intensity x (255 - e) / 255, e the edge map blurred with sigma 4.
bool AutoSharpBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Intensity,
                     double Rate, const TRSKernelProgress& Progress = {});

} // namespace rs
