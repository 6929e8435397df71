#pragma once
// Black-and-white (rs1g) conversions of whole bitmaps: global threshold (fixed, from the
// average colour or by maximum entropy), ordered dither and Floyd-Steinberg error
// diffusion, and the grey histogram behind the threshold search.
//
// Grey level of a colour: (r * RedToGrayCoef + g * GreenToGrayCoef + b * BlueToGrayCoef)
// div 100 with the settings' weights. 1-bit rows keep the leftmost pixel in bit 7; a set
// bit is white. Progress goes through the caller's record (an empty record reports
// nothing); setting its abort flag stops the loop after the current row.
#include <array>
#include <cstdint>

#include "rsdefs.h"
#include "rsxbitmaps.h"

namespace rs {

// Threshold codes of ConvertToBWThreshold besides 0..255.
inline constexpr int32_t kBWThresholdAverage = -1;    // grey level of the average colour
inline constexpr int32_t kBWThresholdMaxEntropy = -2; // maximum-entropy threshold
// The threshold for an image that an automatic threshold cannot split.
inline constexpr int32_t kBWThresholdMiddle = 128;

// Grey level of every pixel, counted per level, for any pixel format: rs1g counts clear
// pixels in bin 0 and set pixels in bin 1; rs8p the palette colour's grey; rs8g the value;
// rs16g the value div 256; rs24RGB and rs32RGB the colour's grey; rs32f Trunc(v * 255) of
// v limited to 0..1; rsCMYK and rsCIELab the grey of the RGB colour; rs48RGB the grey of
// the high bytes. Empty or rsNull bitmaps give all zero.
void CalcGrayHistogram(TRSBitmap& Bitmap, std::array<int32_t, 256>& Hist);

// The mean red, green and blue of all pixels (each sum div the pixel count), read as
// 24-bit colours; black for an empty bitmap.
TRGB CalcAverageColor(TRSBitmap& Bitmap);

// The threshold that Threshold stands for on Source: -1 the grey level of the average
// colour, -2 the maximum-entropy threshold of the grey histogram (the first level of the
// largest entropy sum among those that split the histogram; stays -2 for an image of one
// grey level), any other value itself. ConvertToBWThreshold does not leave such a
// threshold separating nothing (see there).
int32_t ResolveBWThreshold(TRSBitmap& Source, int32_t Threshold);

// Writes into Dest, an rs1g bitmap of Source's size, the bit g >= T for every pixel's grey
// level g (rs8g and rs32f values pass through the grey weights as a grey colour), T being
// ResolveBWThreshold(Source, Threshold). When an automatic threshold (-1, -2) separates
// nothing, every pixel landing on one side (a flat image, where T is its own level, or a
// dark image of two close levels whose truncated average is the lower one), the bits are
// made with kBWThresholdMiddle instead: a flat or nearly flat image keeps its level, black
// below the middle grey and white from it. A 1-bit Source is copied unchanged. Progress
// after row y: Trunc((y + 1) * 100 / (Height + 0.5)).
// Raises ERSException ("Destination must be a 1-bit bitmap of the source's size") when
// Dest does not fit.
void ConvertToBWThreshold(TRSBitmap& Source, TRSBitmap& Dest, int32_t Threshold, TProgressRec& Progress);

// ConvertToBWThreshold into a new 1-bit bitmap whose image then replaces Bitmap's.
void ConvertToBWThresholdInPlace(TRSBitmap& Bitmap, int32_t Threshold, TProgressRec& Progress);

// Ordered dither of an rs24RGB bitmap into rs1g, in place: v = 64 when R, G and B are all
// at least 251, else grey div 4; the bit is set when v > M[x mod 8][y mod 8] (the 8 x 8
// Bayer matrix). Other formats are left alone.
void ConvertToBWOrderedInPlace(TRSBitmap& Bitmap, TProgressRec& Progress);

// Serpentine Floyd-Steinberg error diffusion of Source's grey levels (any pixel format but
// rsNull) into Dest, an rs1g bitmap of Source's size: output white when
// floor(g + err + 0.5) >= 128; the error g + err - output spreads 7/16 ahead, 3/16 behind
// below, 5/16 below and 1/16 ahead below. A 1-bit Source is copied. Progress after row y:
// Trunc(y * 100 / Height). Raises like ConvertToBWThreshold when Dest does not fit.
void ConvertToBWFloydSteinberg(TRSBitmap& Source, TRSBitmap& Dest, TProgressRec& Progress);

// ConvertToBWFloydSteinberg into a new 1-bit bitmap whose image then replaces Bitmap's.
void ConvertToBWFloydSteinbergInPlace(TRSBitmap& Bitmap, TProgressRec& Progress);

// The 8 x 8 ordered-dither matrix, indexed [x mod 8][y mod 8].
extern const uint8_t kBayer8[8][8];

} // namespace rs
