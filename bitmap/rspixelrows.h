#pragma once
// The row routines of the pixel-layout records (the facts of each format are its
// TRSPixelLayout in rsdefs.h): per pixel format, a row into 24-bit colour (the pivot of
// format conversion and rendering) and back, a row into grey levels, and single pixels to
// and from a colour by the rules of pixel access.
//
// Row rules (the pivot, TRGB rows):
//   rs1g 0 or 255; rs8p the palette entry (black beyond the palette); rs8g and rs16g grey
//   (rs16g its high byte); rs32f Trunc (v * 255) of v limited to 0..1 (NaN 0); rsCMYK
//   through the CMYK conversion of the colour unit (the profile while UseCMYKProfile is
//   on); rs48RGB the high bytes; rsCIELab the colour-model conversion; rs32RGB without its
//   fourth byte. Back from the pivot: grey formats take the grey of the colour (rs8g the
//   settings' weights, rs16g 212/713/75 per mille, rs32f 0.2126/0.7152/0.0722), rs1g the
//   ordered dither of that grey (row Row of the 8 x 8 matrix), rs32RGB a fourth byte 255;
//   rs8p has none (a palette needs the whole image).
//
// Pixel rules (GetPixels, SetPixels, fills): as the rows, except rs32f reads the low byte
// of Trunc (v * 255) unlimited, rsCMYK always uses the formulas, grey targets take the
// settings' weights (rs16g that grey times 257, rs32f it divided by 255) and rs8p is never
// written.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

class TRSBitmap;

// Grey weights of the settings (per cent), read once per operation.
struct TRSGreyWeights {
    int32_t r = 21, g = 71, b = 8;
    static TRSGreyWeights FromSettings();
    // (r * wr + g * wg + b * wb) div 100, limited to 0..255 (weights that add up to more than
    // 100, or negative ones, would otherwise wrap: white turning dark).
    uint8_t Grey(uint8_t R, uint8_t G, uint8_t B) const {
        const int32_t v = (R * r + G * g + B * b) / 100;
        return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    uint8_t Grey(TRGB c) const { return Grey(c.r, c.g, c.b); }
};

// What a row routine needs besides the two rows.
struct TRSRowContext {
    const TRGB* Palette = nullptr; // rs8p sources: entries 0 .. PaletteLen - 1
    int32_t PaletteLen = 0;
    TRSGreyWeights Weights;
    // Grey sources into colour stretch Black .. White to 0 .. 255 when Stretch is set.
    bool Stretch = false;
    int32_t Black = 0, White = 0;
    // The palette of Bitmap and the settings' grey weights.
    static TRSRowContext Of(TRSBitmap& Bitmap);
};

// Width pixels of Src into Dst; Row is the image row (the ordered dither needs it).
using TRSRowRoutine = void (*)(const uint8_t* Src, uint8_t* Dst, int32_t Width, int32_t Row,
                               const TRSRowContext& C);
// Pixel X of Row as a colour, and a colour written as pixel X of Row.
using TRSPixelRead = TRGB (*)(const uint8_t* Row, int32_t X, const TRSRowContext& C);
using TRSPixelWrite = void (*)(uint8_t* Row, int32_t X, TRGB Colour);

struct TRSPixelRows {
    TRSPixelFormat Format = TRSPixelFormat::rsNull;
    TRSRowRoutine ToPivot = nullptr;    // into TRGB; nullptr for rsNull
    TRSRowRoutine FromPivot = nullptr;  // from TRGB; nullptr for rsNull and rs8p
    TRSRowRoutine ToGrey = nullptr;     // into one byte per pixel; nullptr for rsNull
    TRSPixelRead ReadPixel = nullptr;   // black for rsNull
    TRSPixelWrite WritePixel = nullptr; // nullptr where pixel access writes nothing (rsNull, rs8p)
};

// The routines of F (rsNull's for an ordinal outside the enumeration).
const TRSPixelRows& PixelRows(TRSPixelFormat F);

// True when every channel of a pixel holds the format's white: all colour samples at
// MaxSample, a Single at 1 or more. Formats without such a white (rsNull, rs1g, rs8p,
// rsCMYK, rsCIELab) answer true: writing them never clears Full.
bool PixelKeepsFull(const TRSPixelLayout& L, const uint8_t* Pixel);

// Whether the row routines may use the processor's vector instructions (default: when it
// has them). Both ways give identical results; tests switch it off to check the plain loops
// too. Not meant to be changed while a conversion runs.
void SetPixelRowSimdEnabled(bool Enabled);
bool PixelRowSimdEnabled();

// Calls Fn with a value of the C++ type of F's samples (uint8_t, uint16_t or float; a
// 1-bit or empty format passes bool). The one switch over sample types that row kernels
// written as templates go through.
template <class Fn> decltype(auto) WithSampleType(TRSPixelFormat F, Fn&& fn) {
    switch (PixelLayout(F).Sample) {
    case TRSSampleType::rsstByte:
        return fn(uint8_t{});
    case TRSSampleType::rsstWord:
        return fn(uint16_t{});
    case TRSSampleType::rsstSingle:
        return fn(float{});
    case TRSSampleType::rsstBit:
    case TRSSampleType::rsstNone:
        break;
    }
    return fn(bool{});
}

} // namespace rs
