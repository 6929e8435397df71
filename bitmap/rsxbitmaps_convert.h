#pragma once
// Pixel-format conversion of TRSBitmap: the complete table of rules among the eleven
// pixel formats, and the in-place worker behind TRSBitmap::SetPixelFormat.
//
// Grey levels use the settings' grey weights (read once per conversion); 16-bit and
// floating-point grey use fixed weights (212/713/75 per mille, 0.2126/0.7152/0.0722).
// 1-bit targets follow the target's DefaultDitherMethod: rsOrdered (8 x 8 Bayer matrix;
// full white stays white in every cell), rsThreshold (the grey level of the image's
// average colour) or rsDithering (Floyd-Steinberg error diffusion). rs8p targets from colour images get their
// palette from the colour quantiser. rs32f values are limited to 0..1 before they become integers. CMYK rows
// go through the built-in CMYK profile while the setting UseCMYKProfile is on, else through the formulas
// (RGBRowToCMYK, CMYKRowToRGB).
//
// Large images in memory are converted in row bands on the thread pool; file-backed and
// virtual bitmaps in one band.
#include <cstdint>

#include "rsdefs.h"
#include "rsxbitmaps.h"

namespace rs {

// Installs ConvertPixelFormat as the bitmap's format conversion (SetPixelFormatConversion).
// The bitmap unit's start calls it; tests that change formats call it too. Idempotent.
void InstallPixelFormatConversion();

// Fills Dest, already allocated in its target format, from Source. Nothing happens unless
// both have the same width and height, and no pixels are copied when the formats are equal.
// With equal sizes, Dest's alpha channel then becomes a copy of Source's (when Source has
// one). Pairs without a rule of their own (for example rs32RGB to rs8g, or any format to
// rsCMYK or rsCIELab other than rs24RGB) first set Source's PixelFormat to rs24RGB, so
// the caller's Source changes, and convert from there.
void CopyAndConvertFormat(TRSBitmap& Dest, TRSBitmap& Source);

// Converts Bitmap in place to NewFormat (the worker of SetPixelFormat). Nothing for the
// same format; an empty or virtual bitmap only records the format. The alpha channel,
// origin, alignment and display properties stay with the bitmap. When the new storage
// cannot be allocated (or the storage is a class-library bitmap, which holds no pixels
// here) the bitmap keeps its image and format and the result is false.
bool ConvertPixelFormat(TRSBitmap& Bitmap, TRSPixelFormat NewFormat);

} // namespace rs
