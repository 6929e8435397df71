#pragma once
// Distortion effects: a lens refracting the image inside an ellipse, a wave rippling it in
// rings around its centre, and bump mapping lighting it as a relief of its grey levels.
// Each worker reads from an unchanged copy, so every output pixel depends only on input.
#include <cstdint>
#include <functional>

#include "rsdefs.h"
#include "rsrowengine.h"

namespace rs {

class TRSBitmap;

// Progress of a worker: Done of Total units; false stops it (the caller discards the result).

// The lens geometry: where the ray through (dx, dy) (y up, from the ellipse's centre, inside
// the ellipse of semi-axes rx, ry) comes from; concave for Refraction <= 0.
void LensRefract(double& OutX, double& OutY, double dx, double dy, double rx, double ry, double Refraction);

// Refracts the rs24RGB Bitmap inside the ellipse of Width x Height centred on (cx, cy).
// Nothing unless |Refraction| >= 1.
bool LensBitmap(TRSBitmap& Bitmap, int32_t cx, int32_t cy, double Refraction, int32_t Height, int32_t Width,
                const TRSKernelProgress& Progress = nullptr);

// Ripples an rs8g, rs24RGB, rsCMYK or rs32RGB Bitmap (and its alpha channel the same way).
// Nothing when Amplitude or WaveLength is 0.
bool WaveBitmap(TRSBitmap& Bitmap, int32_t Amplitude, int32_t WaveLength, bool Reflective, int32_t Phase,
                const TRSKernelProgress& Progress = nullptr);

// Lights the half-open rectangle of the rs24RGB Bitmap from (LightX, LightY) with a lamp of
// radii LampX, LampY tinted Color, keeping pcf per cent of the image. Nothing when LampX or
// LampY is 0.
bool BumpMapBitmap(TRSBitmap& Bitmap, int32_t LightX, int32_t LightY, int32_t x1, int32_t y1, int32_t x2,
                   int32_t y2, TRGB Color, int32_t pcf, int32_t LampY, int32_t LampX,
                   const TRSKernelProgress& Progress = nullptr);

} // namespace rs
