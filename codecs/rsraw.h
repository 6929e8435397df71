#pragma once
// Headerless raw pixels (file type 21): pixel data without a header of its own. The layout
// comes from the five BMPRAW fields of TIOParams and, when reading, from the size and pixel
// format of the bitmap passed in (the caller sets them before the load).
//
// Layout:
//  - BMPRAW_HeaderSize bytes are skipped before the data when reading; nothing is written
//    in their place.
//  - Every stored row (or plane row) is padded with zeros to a multiple of BMPRAW_RowAlign
//    bits (CalcRowLength). Binary data only: text has no padding.
//  - BMPRAW_Planes: plInterleaved (the samples of a pixel together) or plPlanar (one whole
//    plane per channel, one after the other). Planar data exist for rs24RGB, rs48RGB and
//    rsCMYK; rs1g, rs8p, rs8g, rs16g and rs32f are always interleaved.
//  - BMPRAW_ChannelOrder: coRGB or coBGR, the order of the colour samples of rs24RGB and
//    rs48RGB data in the file (rsCMYK keeps C, M, Y, K). The bitmap's own order (blue first
//    for rs24RGB, red first for rs48RGB) is respected either way.
//  - BMPRAW_DataFormat: dfBinary (the bitmap's bytes: little-endian words and floats, 1-bit
//    rows packed with the leftmost pixel in bit 7), dfTextDecimal or dfTextHex (one number
//    per sample, each followed by a line feed; hexadecimal with at least 4 upper-case
//    digits; float samples always in decimal with "."; 1-bit pixels as one number 0 or 1
//    each, 1 for a set bit).
// Reading text: a decimal sample is the run of at most 34 digits after any other bytes
// (a float sample may carry a sign, a point and an exponent), a hexadecimal one the run of
// at most 34 of "0".."9" and "A".."F"; the byte after the run is consumed; byte and word
// samples keep the low bits of their number (a decimal number beyond 2^31 - 1 reads 0).
// No palette is read or written for rs8p.
#include "rsdefs.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;

// Reads into Bitmap as it stands (its size and pixel format give the layout) from the
// stream's position. Sets *Progress.Aborting for an empty bitmap, a pixel format without a
// raw layout (rsCIELab, rs32RGB), a negative header size, and data shorter than the layout
// (the rows read are kept; missing text samples read 0). Raises ERSException "Format
// unsupported" for hexadecimal text into an rs32f bitmap, before reading anything.
void ReadBMPRAWStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// Writes Bitmap's pixels at the stream's position; the caller's bitmap is never changed.
// Sets *Progress.Aborting for an empty bitmap, a pixel format without a raw layout and a
// write the stream does not take (the writing ends there).
void WriteBMPRAWStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// Registers the reader and writer with the I/O component (file type 21).
void RegisterRawCodec();
void UnregisterRawCodec();

} // namespace rs
