#pragma once
// Fast resampling passes: the special-purpose resamplers that the filtered resampler
// hands whole jobs to.
//
//  - Fast linear (ResampleFastLinear24/8/16): separable, integer. Enlarging interpolates
//    linearly between the sample at or before the position and the next one; shrinking
//    takes the truncating integer average of the source cells, which overlap their
//    neighbours by one column (row).
//  - Projection to black and white (ProjectRGBToBW, ProjectBWBitmap): shrinks scanned
//    documents so that thin strokes survive: a destination pixel is black (white) when
//    any pixel of its source cell is.
//  - 1-bit to gray (ResampleBWToGray, ShrinkBWToGray): box averages when shrinking,
//    17-bit fixed-point bilinear interpolation when enlarging.
//  - Area-interpolated (ResampleAreaInterpolated8/16): every destination pixel is the
//    exact average, over its footprint, of the source picture reconstructed by bilinear
//    or bicubic interpolation. Shrinking in both directions is the plain area average
//    for both kernels.
//
// In every routine the destination already has its target size and keeps it (the
// projections may re-allocate it as rs1g at that size). Sizes of 0 or a source of the
// wrong pixel format make a routine do nothing. OnProgress, when set, is called with
// Sender and a percentage. Memory bitmaps of enough pixels are worked on in row bands
// on several threads (GetProcessingThreadCount); progress is then reported from the
// calling thread once the pass is done.
#include <cstdint>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// Fast linear resampling of rs24RGB into rs24RGB, rs8g into rs8g, rs16g into rs16g.
// Equal sizes copy the source. DestRect (destination pixels, inclusive corners) limits
// the written columns and rows; nullptr or (0, 0, -1, -1) means the whole destination.
// Its left/right are limited to 0..W2 - 1, top/bottom to 0..H2 - 1; a rectangle that is
// empty after that writes nothing.
void ResampleFastLinear24(TRSBitmap& Source, TRSBitmap& Dest, TObject* Sender = nullptr,
                          const TRect* DestRect = nullptr, const TRSProgressEvent& OnProgress = nullptr);
void ResampleFastLinear8(TRSBitmap& Source, TRSBitmap& Dest, const TRect* DestRect = nullptr,
                         TObject* Sender = nullptr, const TRSProgressEvent& OnProgress = nullptr);
// The same for the inclusive rectangle Part of an rs24RGB or rs8g Source (inside it) as if
// it were the whole source, without copying it out; Dest has Source's format. False (and
// nothing done) for other formats, a virtual source or a part that leaves the source.
bool ResampleFastLinearPart(TRSBitmap& Source, const TRect& Part, TRSBitmap& Dest, const TRect* DestRect);
void ResampleFastLinear16(TRSBitmap& Source, TRSBitmap& Dest, TObject* Sender = nullptr,
                          const TRSProgressEvent& OnProgress = nullptr);

// Projection of an rs24RGB (ProjectRGBToBW) or rs1g (ProjectBWBitmap) source into Dest,
// which becomes rs1g at its present size. WhiteWins false: a pixel is black when any
// pixel of its cell is black (24-bit: red, green and blue all below 128). WhiteWins
// true: white when any is white (24-bit: all above 128); a 24-bit pixel with a channel
// of exactly 128 is neither. Both access sets are narrowed during the pass and restored.
void ProjectRGBToBW(TRSBitmap& Source, TRSBitmap& Dest, bool WhiteWins, TObject* Sender = nullptr,
                    const TRSProgressEvent& OnProgress = nullptr);
void ProjectBWBitmap(TRSBitmap& Source, TRSBitmap& Dest, bool WhiteWins, TObject* Sender = nullptr,
                     const TRSProgressEvent& OnProgress = nullptr);

// rs1g source into an rs24RGB gray destination. Equal sizes make Dest a 1-bit copy of
// Source; a destination smaller in both directions is ShrinkBWToGray of the whole
// source; otherwise bilinear interpolation of the levels 0 and 255 in 17-bit fixed point.
void ResampleBWToGray(TRSBitmap& Source, TRSBitmap& Dest, TObject* Sender = nullptr,
                      const TRSProgressEvent& OnProgress = nullptr);

// Shrinks the inclusive rectangle x1..x2, y1..y2 of an rs1g Source into the rs24RGB Dest:
// each pixel is 255 x (set bits of its cell) / (pixels of the cell), integer division,
// in red, green and blue. Cells are limited to the source. No progress.
void ShrinkBWToGray(TRSBitmap& Source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSBitmap& Dest);

// Area-interpolated resampling between bitmaps of one format: rs8g, rs24RGB or rs32RGB
// (8-bit routine), rs16g or rs48RGB (16-bit routine); any other format does nothing.
// Bicubic false is bilinear. SourceAlpha (rs8g, the source's size, or nullptr) keeps the
// colours of transparent pixels from bleeding into opaque ones when an rs24RGB source is
// enlarged bilinearly in both directions.
void ResampleAreaInterpolated8(TRSBitmap& Source, TRSBitmap& Dest, TRSBitmap* SourceAlpha,
                               TObject* Sender = nullptr, const TRSProgressEvent& OnProgress = nullptr,
                               bool Bicubic = false);
void ResampleAreaInterpolated16(TRSBitmap& Source, TRSBitmap& Dest, bool Bicubic, TObject* Sender = nullptr,
                                const TRSProgressEvent& OnProgress = nullptr);

// Cubic convolution (parameter -1) of the samples at -1, 0, 1, 2 evaluated at T (0..1),
// raised to LowerLimit and lowered to UpperLimit.
double CubicSample(double PM1, double P0, double P1, double P2, double UpperLimit, double LowerLimit,
                   double T);

} // namespace rs
