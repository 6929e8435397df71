#pragma once
// Conversions of single colours between RGB and other colour models: CIE L*a*b*
// (sRGB, D65), 48-bit RGB, HSL, HSV (on a 0..99 and a 0..255 scale), studio-range
// YCbCr and the "#RRGGBB" text form.
//
// Every routine is a pure function of its arguments: no state, no allocation (apart
// from the returned string of ColorToHex), no exceptions; any thread may call them.
// The formulas, constants and rounding are fixed: stored rsCIELab pixels and the
// results of colour adjustments depend on them. Round is rs::Round (halves to even),
// Trunc cuts toward zero, integer division truncates toward zero.
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

// sRGB (D65) to L*a*b*: lab.l = Trunc(L* x 2.55), lab.a = Trunc(a* ...), lab.b likewise,
// each kept as the low byte of the truncated value (a and b as signed bytes). Computed
// in extended precision, so that white reaches L* 100 (l = 255) and black gives 0, 0, 0.
void RGBToCIELab(TCIELab& lab, TRGB rgb);

// L*a*b* (l = L* x 2.55, signed a and b) back to sRGB; each channel clamped to 0..255.
void CIELabToRGB(TRGB& rgb, TCIELab lab);

// Each channel x 257 (0 -> 0, 255 -> 65535).
void RGBToRGB48(TRGB48& rgb48, TRGB rgb);

// Hue, saturation and lightness, all three in 0..1 (H = 0 and S = 0 for greys).
void RGBToHSL(double& H, double& S, double& L, TRGB rgb);

// H is brought into 0..1 by one step of +1 or -1; S and L are limited to 0..1 (a NaN
// counts as 0).
void HSLToRGB(TRGB& rgb, double H, double S, double L);

// H 0..359, S and V 0..99 (the channels are first scaled to 0..99 with Round).
void RGBToHSV(int32_t& H, int32_t& S, int32_t& V, TRGB rgb);

// H in degrees, S and V in 0..99. H below 0 gets +360 and above 359 gets -360; a hue
// still outside 0..359 after that step is reduced modulo 360. S and V are limited to
// 0..99.
void HSVToRGB(TRGB& rgb, int32_t H, int32_t S, int32_t V);

// H 0..359, S and V 0..255.
void RGBToHSV255(uint8_t R, uint8_t G, uint8_t B, uint16_t& H, uint16_t& S, uint16_t& V);

// H in 0..360 (360 counts as 0), S and V in 0..255. The inputs are not clamped: S and V
// above 255 give the low byte of what the formula yields. A hue above 360 is reduced
// modulo 360, so every call writes R, G and B.
void HSV255ToRGB(uint16_t H, uint16_t S, uint16_t V, uint8_t& R, uint8_t& G, uint8_t& B);

// ITU-R BT.601 studio range (Y 16..235, Cb and Cr 16..240) to RGB, each channel rounded
// and clamped to 0..255. Any integers are accepted.
void StudioYCbCrToRGB(int32_t Y, int32_t Cb, int32_t Cr, TRGB& rgb);

// "#" and the red, green and blue bytes of Color (its three low bytes, red lowest) as
// upper-case hexadecimal digits: clRed gives "#FF0000". System colours are not resolved.
std::string ColorToHex(TColor Color);

// Smallest and largest of three values.
void MinMax3(int32_t a, int32_t b, int32_t c, int32_t& Min, int32_t& Max);
void MinMax3Byte(uint8_t a, uint8_t b, uint8_t c, int32_t& Min, uint16_t& Max);

} // namespace rs
