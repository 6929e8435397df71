#pragma once
// Fit, aspect and zoom: how an image of a given size is placed in a box (thumbnails,
// previews, print layouts, layers, fitted views), how a rectangle is changed to a target
// aspect ratio, and the zoom steps of the view's zoom-in and zoom-out commands.
#include <cstdint>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

// The rectangle that an image of SrcW x SrcH takes in the box (DstX, DstY, DstW, DstH),
// keeping the image's aspect ratio. Right and Bottom are exclusive.
//
// - The image binds on the axis along which it is relatively larger than the box; Fill
//   binds it on the other axis, so that it covers the box instead of fitting into it.
// - Along the binding axis an image larger than the box is scaled to it only when
//   AllowShrink, one not larger only when AllowEnlarge; otherwise it keeps its size.
// - CropPercent (0..100) is the share of the image's extent along the binding axis that
//   may fall outside the box; the enlargement stops before the other axis overflows.
//   Values above 100 count as 100, values of 0 or less disable it.
// - CenterH / CenterV centre the result in the box (Trunc of the real half difference);
//   otherwise it starts at DstX / DstY.
// - Sizes are rounded halves to even.
// A zero or negative size among SrcW, SrcH, DstW, DstH gives the empty rectangle
// (DstX, DstY, DstX, DstY). Results outside the 32-bit range saturate.
TRect CalcFitImageRect(int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH, int32_t DstX, int32_t DstY,
                       bool AllowEnlarge, bool AllowShrink, bool CenterH, bool CenterV, int32_t CropPercent,
                       bool Fill);

// CalcFitImageRect with the box given as a rectangle.
TRect CalcFitImageRectInRect(int32_t SrcW, int32_t SrcH, const TRect& Dest, bool AllowEnlarge,
                             bool AllowShrink, bool CenterH, bool CenterV, int32_t CropPercent, bool Fill);

// Replaces the box (Left, Top, Width, Height) by the box of the image fitted into it.
void FitImageBounds(int32_t SrcW, int32_t SrcH, int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height,
                    bool AllowEnlarge, bool AllowShrink, bool CenterH, bool CenterV, int32_t CropPercent,
                    bool Fill);

// The size an SrcW x SrcH image takes inside DstW x DstH keeping its aspect ratio: always
// shrunk to fit, enlarged only when AllowEnlarge, covering the box when Fill.
void CalcFitImageSize(int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH, bool AllowEnlarge, bool Fill,
                      TSize& Size);

// Changes Rect, lying in a MaxW x MaxH image, to the aspect ratio TargetW : TargetH about
// its centre. Mode 1 shrinks it to fit inside the rectangle and keeps the result inside the
// image; every other mode grows it to cover the rectangle, without clamping (the result
// may extend beyond the image). A target side of 0 or less leaves Rect unchanged.
TRect AdjustRectToAspectRatio(const TRect& Rect, int32_t MaxW, int32_t MaxH, int32_t TargetW, int32_t TargetH,
                              uint8_t Mode);

// The zoom steps (per cent) below 150 going in and up to 200 going out.
inline constexpr int32_t ZoomSteps[] = {1, 5, 10, 25, 33, 50, 75, 100, 150};

// The next zoom percentage from Current: the table above, then multiples of 100, and of
// 250 from 500 on. When Limit is positive (the view passes its fit-to-window zoom) and lies
// strictly between the whole parts of Current and the step, the step stops at Limit.
// Zooming out from a fractional zoom goes to the step strictly below it (300.5 gives 300).
// A Current that is not finite, or beyond 1e15, is returned unchanged.
double NextZoomValue(bool ZoomIn, double Current, double Limit);

} // namespace rs
