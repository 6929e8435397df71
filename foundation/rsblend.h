#pragma once
// Blend operations: how a 24-bit source pixel combines into a 24-bit destination pixel
// under each of the 44 render operations (TRSRenderOperation), one pixel at a time or a
// whole row at a time, with or without an 8-bit weight; and the two full-range YCbCr
// conversions that rslLuminosity2 and the processing routines use.
//
// Results are fixed bit for bit: layer merges, renders and saved documents depend on
// them. Per channel, s is the source value and d the destination value (0..255); most
// operations treat the three channels alike and independently, the colour-model,
// channel-copy and stereo operations work on the whole pixel.
//
// Every routine keeps no state and may be called from several threads at once on
// different destination pixels. The cosine ramp of rslInterpolation is the one of the
// start chain (GetCosineRamp); the grey weights of rslStereoBW are the global settings'
// RedToGrayCoef, GreenToGrayCoef and BlueToGrayCoef (per cent), read by BlendPixel at
// every call and by the row routines once per call. An operation value of 44 or more
// leaves the destination unchanged everywhere.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

// Combines *Src into *Dst in place by Operation. Row is the destination row of the pixel;
// only rslStereoEven (copies on even rows) and rslStereoOdd (copies on odd rows) use it.
// Src is only read, and may be the same pixel as Dst.
void BlendPixel(const TRGB* Src, TRGB* Dst, TRSRenderOperation Operation, int32_t Row);
inline void BlendPixel(const TRGB& Src, TRGB& Dst, TRSRenderOperation Operation, int32_t Row) {
    BlendPixel(&Src, &Dst, Operation, Row);
}

// Full-range YCbCr of Color (red in bits 16-23, green in 8-15, blue in 0-7), computed in
// extended precision: Y = Trunc(0.299 R + 0.587 G + 0.114 B), Cb = Trunc(-0.16874 R -
// 0.33126 G + 0.5 B + 128), Cr = Trunc(0.5 R - 0.41869 G - 0.08131 B + 128), each limited
// to 0..255. Bits above 23 are ignored.
void RGBToYCbCr(int32_t& Y, int32_t& Cb, int32_t& Cr, int32_t Color);

// The inverse, in extended precision: R = Trunc(Y + 1.402 (Cr - 128)), G = Trunc(Y -
// 0.34414 (Cb - 128) - 0.71414 (Cr - 128)), B = Trunc(Y + 1.772 (Cb - 128)), each limited
// to 0..255. Any integers are accepted.
void YCbCrToRGB(TRGB& Pixel, int32_t Y, int32_t Cb, int32_t Cr);

// An 8-bit weight W (0..255) blends the value T into the destination value D as
// D + floor((T - D) * W / 256): the system's fixed-point mix (255 does not quite reach T).
constexpr uint8_t MixByWeight(uint8_t D, uint8_t T, uint32_t W) {
    return static_cast<uint8_t>(D + (((static_cast<int32_t>(T) - D) * static_cast<int32_t>(W)) >> 8));
}

// A row kernel: blends Count source pixels into Count destination pixels, pixel i of Src
// into pixel i of Dst, all on destination row Row. Src and Dst are either the same row
// or do not overlap. Chosen once per operation by GetBlendRowProc, then called per row.
using TRSBlendRowProc = void (*)(const TRGB* Src, TRGB* Dst, int32_t Count, int32_t Row);

// The same with one weight per pixel (Weights[i] for pixel i): the blended pixel t of
// BlendPixel is mixed into the destination by MixByWeight, channel by channel. A weight
// of 0 leaves the pixel unchanged.
using TRSBlendRowWeightedProc = void (*)(const TRGB* Src, TRGB* Dst, const uint8_t* Weights, int32_t Count,
                                         int32_t Row);

// The row kernel of Operation; for a value of 44 or more, one that changes nothing.
// Never null. The result of each pixel equals BlendPixel's.
TRSBlendRowProc GetBlendRowProc(TRSRenderOperation Operation);
TRSBlendRowWeightedProc GetBlendRowWeightedProc(TRSRenderOperation Operation);

// One-call forms: pick the kernel and run it once. Count <= 0 does nothing.
void BlendRow(const TRGB* Src, TRGB* Dst, int32_t Count, TRSRenderOperation Operation, int32_t Row);
void BlendRowWeighted(const TRGB* Src, TRGB* Dst, const uint8_t* Weights, int32_t Count,
                      TRSRenderOperation Operation, int32_t Row);
// Every pixel with the same weight W (0..255; 0 changes nothing).
void BlendRowConstWeight(const TRGB* Src, TRGB* Dst, uint8_t Weight, int32_t Count,
                         TRSRenderOperation Operation, int32_t Row);

} // namespace rs
