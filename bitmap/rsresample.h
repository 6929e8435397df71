#pragma once
// The resampling engine: every change of an image's pixel size goes through here.
//
// ResampleBitmap is the dispatcher. By filter and pixel format it chooses between a plain
// copy (equal sizes), the nearest-neighbour stretch (rfNone), the fast passes of
// rsresamplefast.h (rfBilinear, rfBicubic, rfFastLinear, rfProjectBW, rfProjectWB) and its
// own two-pass kernel resampler (rfTriangle .. rfLinear). The alpha channel is resampled
// apart with the same filter.
//
// The two-pass kernel resampler works on rs24RGB (other formats go through an rs24RGB
// copy), on rs8g and on rs16g, each direction on its own. Enlarging maps the first and
// last target pixels onto the first and last source pixels (scale = (DstSize - 1) /
// (SrcSize - 1), or DstSize / SrcSize when either size is 1); reducing maps pixel areas
// onto pixel areas (target i is centred at (i + 0.5) * SrcSize / DstSize - 0.5), with the
// kernel widened by SrcSize / DstSize. Contributions are 14-bit fixed-point integers
// computed once per target column and row, normalised so that each list sums exactly to
// one (a flat area stays exactly flat, however many contributors); the horizontal results
// keep 7 fraction bits, the final sums are truncated and clamped to the sample range
// (never wrapped). Source indices beyond an edge are mirrored. Both passes run in bands of
// target rows on the thread pool (GetProcessingThreadCount; one band for file-stored or
// virtual bitmaps); each band resamples the source rows it needs horizontally into a small
// ring of rows and combines them vertically, so no intermediate image of the whole height
// is kept, and the result never depends on the band count. Progress is reported only on
// the calling thread (by the first band, which runs there).
//
// The system imaging scaler filters (rfWIC*) map to our own kernels:
//   rfWICNearestNeighbor  the nearest-neighbour stretch
//   rfWICLinear           the triangle kernel (linear interpolation)
//   rfWICCubic            the cubic convolution kernel with a = -0.5 (Catmull-Rom)
//   rfWICFant             the area average (area-interpolated, bilinear)
//   rfWICCubicHQ          the Lanczos3 kernel
#include <cstdint>

#include "graphics_types.h"
#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

class TRSBaseBitmap;
class TRSBitmap;

// ---- kernels ------------------------------------------------------------------------
// Each takes the distance x (in source pixels at scale 1) and returns the weight.
double TriangleFilter(double x);   // 1 - |x| inside 1
double HermiteFilter(double x);    // (2|x| - 3) x^2 + 1 inside 1
double BellFilter(double x);       // quadratic B-spline, support 1.5
double SplineFilter(double x);     // cubic B-spline, support 2
double Lanczos3Filter(double x);   // sinc(x) sinc(x / 3) inside 3
double MitchellFilter(double x);   // cubic with B = C = 1/3, support 2
double BoxFilter(double x);        // 1 for -0.5 < x <= 0.5
double LinearFilter(double x);     // 1 - |x| inside [-1, 1)
double CatmullRomFilter(double x); // cubic convolution a = -0.5, support 2 (rfWICCubic)

using TResampleKernel = double (*)(double);
struct TResampleFilterEntry {
    TResampleKernel Kernel;
    double Support;
};
// The kernels of rfTriangle .. rfLinear: entry = ordinal of the filter - 1.
extern const TResampleFilterEntry ResampleFilterTable[8];

// ---- target size ----------------------------------------------------------------------
// Settles a requested size for a SrcWidth x SrcHeight image: -1 is proportional to the
// other side, 0 keeps the source side, another negative value its absolute value; results
// are at least 1. Both sides negative: nothing changes. MaintainAspect (only when both
// requested sides are positive) fits the source's proportions inside the requested box,
// enlarging as well as shrinking.
void ResampleTargetSize(int32_t& TargetWidth, int32_t& TargetHeight, int32_t SrcWidth, int32_t SrcHeight,
                        bool MaintainAspect);

// ---- dispatcher -----------------------------------------------------------------------
// Resamples Src into Dst, which is already allocated at the target size, alpha channel
// included. Equal sizes copy Src. rfNone is the nearest-neighbour stretch (Dst keeps its
// pixel format, which should be Src's). An rs1g source makes Dst rs1g for rfProjectBW and
// rfProjectWB, else rs24RGB grey. Other sources go through ResampleFiltered, which may
// change Dst's pixel format (see there). OnProgress is called on the calling thread only.
void ResampleBitmap(TRSBitmap& Src, TRSBitmap& Dst, TResampleFilter Filter, TObject* Sender = nullptr,
                    const TRSProgressEvent& OnProgress = nullptr);

// Resamples Bitmap to NewWidth x NewHeight (alpha channel included) through a temporary
// bitmap of the same pixel format that then takes Bitmap's place (SwitchTo). Nothing when
// the size is unchanged or a side is below 1.
void ResampleBitmapInPlace(TRSBitmap& Bitmap, TResampleFilter Filter, int32_t NewWidth, int32_t NewHeight,
                           TObject* Sender = nullptr, const TRSProgressEvent& OnProgress = nullptr);

// ---- the resamplers -----------------------------------------------------------------
// Nearest-neighbour stretch of any pixel format into the already allocated Dst (Src's
// format; rs8p copies the palette too): target column x takes source column
// Min(SrcWidth - 1, Trunc(x * (SrcWidth / DstWidth))), rows likewise. Nothing when either
// is missing or empty. A Dst of another format is re-allocated at its size in Src's format
// when it is a TRSBitmap; otherwise nothing happens.
void StretchNearest(TRSBaseBitmap* Src, TRSBaseBitmap* Dst, TObject* Sender = nullptr,
                    const TRSProgressEvent& OnProgress = nullptr);

// The filtered resampler: the whole of Src into the already allocated Dst (its size is the
// target size). rfBilinear and rfBicubic between equal formats rs8g, rs24RGB, rs32RGB
// (with SrcAlpha), rs16g and rs48RGB use the area-interpolated fast pass; in other formats
// they fall back to the settings' DefaultResampleFilter. Both rs8g: ResampleGrayBitmap;
// both rs16g: ResampleGray16Bitmap. Otherwise a non-rs24RGB source is worked on as an
// rs24RGB copy and Dst becomes rs24RGB (both must then be TRSBitmaps, else nothing
// happens); rfFastLinear is the fast linear pass (limited to Rect, destination
// coordinates, inclusive; nullptr or (0, 0, -1, -1) is all), rfProjectBW/rfProjectWB the
// black-and-white projection (Dst becomes rs1g), all others the two-pass kernel
// resampler. rfNone is taken as the nearest-neighbour stretch.
void ResampleFiltered(TRSBaseBitmap* Src, TRSBaseBitmap* Dst, TRSBaseBitmap* SrcAlpha, const TRect* Rect,
                      TObject* Sender, const TRSProgressEvent& OnProgress, TResampleFilter Filter);

// One-channel forms (alpha channels and masks): rs8g into rs8g, optionally only inside
// Rect of Dst (inclusive; nullptr or (0, 0, -1, -1) is all; the fast linear pass honours
// it, the others compute everything). No progress.
void ResampleGrayBitmap(TRSBitmap& Src, TRSBitmap& Dst, TResampleFilter Filter, const TRect* Rect = nullptr);
// rs16g into rs16g.
void ResampleGray16Bitmap(TRSBitmap& Src, TRSBitmap& Dst, TResampleFilter Filter);
// rs1g source; Dst allocated at the target size: rfProjectBW/rfProjectWB write rs1g,
// every other filter grey levels into rs24RGB (Dst is made rs24RGB when it is not).
void ResampleBWBitmap(TRSBitmap& Src, TRSBitmap& Dst, TResampleFilter Filter, TObject* Sender = nullptr,
                      const TRSProgressEvent& OnProgress = nullptr);

// Fills the whole of Dst with the colour of Src's pixel (0, 0). Only for TRSBitmaps.
void FillFromSinglePixel(TRSBaseBitmap* Src, TRSBaseBitmap* Dst);

} // namespace rs
