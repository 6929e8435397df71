#pragma once
// Colour-count and palette routines of the processing component, shared with the image
// writers: grey levels of a rectangle, quantising with or without error diffusion, colour
// counting, palette building, two-colour detection and row packing.
//
// Grey level: (RedToGrayCoef x R + GreenToGrayCoef x G + BlueToGrayCoef x B) div 100 with the
// settings' weights, limited to 255 (weights that sum above 100 never wrap).
#include <cstdint>
#include <functional>
#include <memory>

#include "rsdefs.h"
#include "rsrowengine.h"

namespace rs {

class TRSBitmap;
class TRSQuantizer;

// v + d limited to 0 .. 255.
constexpr uint8_t ClampAddByte(uint8_t v, int32_t d) {
    const int32_t s = v + d;
    return static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

// Progress (TRSRowProgress) counts the rows done; false stops the work.

// Every pixel of columns x1 .. x2 - 1, rows y1 .. y2 - 1 (clipped) of an rs24RGB bitmap takes
// its grey level in all three channels. Other formats are left alone. False when stopped.
bool GrayBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                const TRSRowProgress& Progress);

// Reduces an rs24RGB bitmap in place to at most NCol colours (a palette from the quantiser,
// written to OutPalette when given, which holds NCol entries). False when stopped (the rows
// done stay reduced) or for another format.
bool QuantizeToPalette(TRSBitmap& Bitmap, int32_t NCol, TRGB* OutPalette, const TRSRowProgress& Progress);

// Floyd-Steinberg error diffusion of Source (rs24RGB) into Dest, made rs8p with NCol
// (1 .. 256) palette entries from the quantiser, rows left to right: each pixel, with the
// error it was given and held inside 0 .. 255, takes the nearest entry (the lowest index on
// ties) and its whole error goes on, 3/16 below left, 5/16 below and 1/16 below right
// (each rounded to a sixteenth of a level) and the rest, about 7/16, right. Errors are
// carried in sixteenths of a level, so small ones add up instead of being cut away; what
// would leave the image at its edges is dropped. False when stopped or refused.
bool DiffuseToPalette(TRSBitmap& Source, TRSBitmap& Dest, int32_t NCol, const TRSRowProgress& Progress);

// rs1g: 0, 1 or 2 (which of clear and set pixels occur). rs24RGB and rs32RGB: the number of
// distinct (R, G, B) values in columns x1 .. x2 - 1, rows y1 .. y2 - 1 (alpha ignored).
// Other formats: 0.
int32_t CountColors(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The quantiser's palette of an rs24RGB bitmap (MaxCol entries of Palette).
void BuildPaletteForBitmap(TRSBitmap& Bitmap, TRGB* Palette, int32_t MaxCol);

// A new rs1g image of a two-colour bitmap (any format): a clear bit is the darker colour
// (Color0), a set bit the lighter (Color1); equal grey keeps the first-seen colour as Color0.
// nullptr for one colour or more than two.
std::unique_ptr<TRSBitmap> ConvertTwoColorToBW(TRSBitmap& Bitmap, TRGB& Color0, TRGB& Color1);

// One row of Width pixels from SrcBits to DstBits (1, 4, 8, 24; 32 to 24); returns the bytes
// of the destination row, 0 for a depth it does not write. 24 to 4 and 8 need Quantizer;
// 1, 4 and 8 to 24 need Palette.
int32_t ConvertRowBits(const uint8_t* Src, uint8_t* Dst, int32_t SrcBits, const TRSQuantizer* Quantizer,
                       const TRGB* Palette, int32_t Width, int32_t DstBits);

// The 1-bit expansion table: entry i holds the 8 pixels of byte i as b, g, r triples, a set
// bit (most significant first) white, a clear bit black.
const uint8_t (&BWExpandTable())[256][24];

// Expands an rs1g bitmap to rs24RGB in place through the table. False for another format.
bool Expand1BitTo24(TRSBitmap& Bitmap, const TRSRowProgress& Progress);

} // namespace rs
