#pragma once
// Bitmap-level workers of cropping and tiling: content bounds (auto-crop by a background
// colour, by border brightness, by opacity), the aspect estimate of a photographed
// rectangle, the perspective-correcting quadrilateral crop and the tile grid.
#include <cstdint>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// The smallest rectangle (inclusive) holding every pixel whose red, green and blue are not
// all within Tolerance of Background (pixels read through GetPixels, any format). An image
// that is all background gives an empty rectangle (Right = Left - 1, Bottom = Top - 1), so
// that nothing is cropped.
TRect AutoCropBounds(TRSBitmap& Bitmap, int32_t Tolerance, TRGB Background);

// Borders whose column / row brightness sums lie away from the mean by mean / BorderRate
// or more are trimmed. BorderRate <= 0 or an empty image gives the whole image.
TRect AutoCrop2Bounds(TRSBitmap& Bitmap, double BorderRate);

// The rectangle of the pixels whose alpha is not 0; the whole image without an alpha
// channel; Right = Bottom = -1 when no pixel is opaque.
TRect FindOpaqueBounds(TRSBitmap& Bitmap);

// Width-to-height ratio of the planar rectangle whose perspective image is the quadrilateral
// Q (top-left, top-right, bottom-right, bottom-left), with square pixels and the principal
// point (CenterX, CenterY). When the corners give no focal length (opposite sides parallel)
// the ratio of the mean side lengths. False for a degenerate quadrilateral (three corners on
// a line, a side of length 0).
bool EstimateQuadAspect(double CenterY, double CenterX, const TDPoint Q[4], double& Aspect);

// Size of the perspective-corrected crop of Q out of a SrcWidth x SrcHeight image; false
// (nothing to crop) for a degenerate quadrilateral or a result below 1 pixel.
bool QuadCropSize(const TDPoint Q[4], int32_t SrcWidth, int32_t SrcHeight, int32_t& OutWidth,
                  int32_t& OutHeight);

// Dst becomes the quadrilateral Q of Src (rs8g, rs24RGB, rsCMYK, rsCIELab, rs32RGB) mapped
// onto an upright rectangle of QuadCropSize: bilinear per byte channel, pixels that fall
// outside Src 0 (transparent when Src has alpha). False when refused (nothing written).
bool CropQuadBitmap(TRSBitmap& Src, const TDPoint Q[4], TRSBitmap& Dst);

// Repeats the Bitmap (alpha included) in a Columns x Rows grid; nothing for counts below 1.
bool MakeTileBitmap(TRSBitmap& Bitmap, int32_t Columns, int32_t Rows);

// The kept size of RotateAndCrop after a turn by Angle (degrees, -180..180) of a W x H image.
// SkewedDocument: the upright document that filled the scan; otherwise the largest rectangle
// of the image's aspect inside the turned picture. Clamped to 1 .. the turned size
// (RotW x RotH).
void RotateCropSize(double Angle, int32_t W, int32_t H, double Rate, bool SkewedDocument, int32_t RotW,
                    int32_t RotH, int32_t& OutW, int32_t& OutH);

} // namespace rs

namespace rs {

// Histogram matching of one channel (0 blue, 1 green, 2 red) of an rs24RGB or rs48RGB
// bitmap (48-bit: the word's high byte is the level) to a reference histogram of 256
// counts over RefCount pixels. Nothing for other formats, an empty bitmap or RefCount <= 0.
void MatchChannelHistogram(TRSBitmap& Bitmap, int32_t Channel, const int64_t RefHist[256], int64_t RefCount);

// Gives Target (rs24RGB or rs48RGB) the colour distribution of Reference (rs24RGB), e.g. a
// decoded camera image that of the camera's own preview. The reference is brought to the
// target's aspect ratio and to its content (black borders trimmed) on a copy; it is not
// changed. Nothing when the reference has no content.
void MatchColorsToReference(TRSBitmap& Reference, TRSBitmap& Target);

} // namespace rs
