#pragma once
// Bitmap-level kernels of the black-and-white operations (local thresholds, 1-bit noise
// removal) and of the alpha-channel shadows (soft drop shadow, inner shadow, shadow inside
// a rectangle). The shadows all blur with the one Gaussian of rsblur.h.
#include <cstdint>
#include <functional>

#include "rsdefs.h"
#include "rsrowengine.h"
#include "sysutils.h"

namespace rs {

class TRSBitmap;

// How ConvertToBWLocalThreshold picks the threshold of a window.
enum class TRSThreshMode : uint8_t { rstMean = 0, rstMedian = 1, rstMeanMinMax = 2 };

// Replaces Bitmap (any readable format) by its rs1g binarisation with a threshold computed
// per pixel over the window rows y - half + 1 .. y + half and columns x - half + 1 ..
// x + half (half = WinSize div 2), clipped to the image: the mean (sum div count), the
// median (sorted[count div 2]) or (min + max) shr 1, minus Offset. A pixel whose grey level
// reaches the threshold becomes white. False (nothing changes) for WinSize below 2, an
// empty bitmap, or when Progress (rows done) answers false.
bool LocalThresholdBitmap(TRSBitmap& Bitmap, int32_t WinSize, TRSThreshMode Mode, int32_t Offset,
                          const TRSRowProgress& Progress = {});

// The room a shadow needs around an image:
// max(max(|OffsetX|, |OffsetY|) x 2 + Trunc(Radius x 5), 1).
int32_t SoftShadowMargin(int32_t OffsetX, int32_t OffsetY, double Radius);

// A drop shadow from the alpha channel (created opaque when missing): with AdaptSize the
// image grows by the margin (centred, new pixels transparent); the alpha channel is blurred
// (sigma Radius) and moved by the offsets, then composed with the colour for rs24RGB and
// rs1g (see the unit). Intensity 0..100 divides the shadow's alpha by 3 .. 1;
// BGAlphaThreshold >= 1 drops alpha values below it from the image's own part.
void SoftShadowBitmap(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, TObject* Sender,
                      const TRSProgressEvent& OnProgress, int32_t BGAlphaThreshold, TColor Color,
                      bool AdaptSize, int32_t Intensity, double Radius);

// Tints an rs24RGB image along the inside edges of its alpha channel: the channel, enlarged
// by the margin with zeros, blurred and moved, gives s per pixel, and each channel c
// becomes c + floor((shadow - c) x (255 - s) / 256). The alpha channel keeps its values.
void InnerShadowBitmap(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, TObject* Sender,
                       const TRSProgressEvent& OnProgress, TColor Color, double Radius);

// A soft shadow limited to the inclusive rectangle x1..x2 x y1..y2 (no resizing): the
// alpha channel's rectangle inflated by half the margin is blurred (Radius 0: a 3 x 3 box
// blur standing for 2.0) and moved; the composition runs over the rectangle inflated by
// the whole margin.
void SoftShadowRect(TRSBitmap& Bitmap, int32_t OffsetX, int32_t OffsetY, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2, int32_t Intensity, TColor Color, double Radius);

// Flips every 4-connected (8 with CheckDiagonals) region of NoiseColor pixels (0: clear
// bits, else set bits) of an rs1g bitmap that starts in the half-open rectangle and holds at
// most PixelsCount pixels. The regions may reach outside the rectangle. False for other
// formats or when Progress answers false (the rows done so far stay changed).
bool RemoveIsolatedPixelsBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                bool NoiseColor, int32_t PixelsCount, bool CheckDiagonals,
                                const TRSRowProgress& Progress = {});

// kFill salt-and-pepper filter of an rs1g or rs8g bitmap (rs8g: below 129 is OFF): passes
// alternate between filling cores of ON noise with OFF and cores of OFF noise with ON,
// windows of 3 .. MaxWindow (at most 6) pixels deciding by their perimeter (count of the
// fill kind, connectivity, corners). The first pass is an OFF fill; at most MaxPasses run,
// fewer once two passes in a row changed nothing. The outermost rows and columns never
// change. Invert works on the inverted image. False for other formats, MaxWindow outside
// 3..6 or an empty bitmap.
bool RemoveNoiseBitmap(TRSBitmap& Bitmap, bool ConnectivityCheck, bool StrictOff, bool Invert,
                       int32_t MaxWindow, int32_t MaxPasses);

} // namespace rs
