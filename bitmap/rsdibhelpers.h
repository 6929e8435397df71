#pragma once
// Moving raw pixels between TRSBitmap and other layouts: packed DIBs (the clipboard's and
// the printer's exchange format), DIB sections, raw YUV video frames; bit-level copies
// inside 1-bit rows; one row of a low-depth bitmap as 24-bit colour; grey level and
// nearest palette entry of a colour; gamma on a DIB; channel-order swaps.
//
// A packed DIB is a block of bytes: a BITMAPINFOHEADER (40 bytes; the readers also take
// the 12-byte core header and the larger 52..124-byte headers), the colour table, then the
// pixel rows, each padded to a multiple of 4 bytes, bottom row first (top row first when
// biHeight is negative). All fields are little-endian and read field by field; every
// size and offset is checked against the block, so a malformed DIB is refused cleanly.
//
// The routines keep no state apart from two lookup tables built once (thread-safe).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "rsdefs.h"
#include "rsdibsection.h"
#include "rsxbitmaps.h"

namespace rs {

// A packed DIB in memory. An empty block stands for "no DIB" (failure).
using TRSPackedDIB = std::vector<uint8_t>;

// Packs the rectangle x1 <= x < x2, y1 <= y < y2 of Bitmap (x2 = 0: the width, y2 = 0: the
// height; the rectangle is clipped to the image) into a packed DIB: rs1g as 1 bit with a
// black-and-white table, rs8p as 8 bits with the palette, rs8g as 8 bits with a grey table,
// rs24RGB as 24 bits; any other format is first converted to rs24RGB on a temporary copy.
// DpiX, DpiY are recorded as pixels per metre. The block has 4 spare bytes at its end.
// Writes its trace to the print log. Empty result when the bitmap or the rectangle is empty
// or memory cannot be had.
TRSPackedDIB CopyBitmaptoDIBEx(TRSBaseBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t DpiX, int32_t DpiY);

// What CopyDIBToBitmap learnt from a header besides the pixels.
struct TRSDIBInfo {
    int32_t BitCount = 0;
    uint32_t Compression = 0;
    int32_t DpiX = 0; // Round(biXPelsPerMeter / 100 * 2.54) when positive, else 0
    int32_t DpiY = 0;
    bool TopDown = false;
};

// Unpacks a packed DIB of DIBSize bytes into Bitmap: rs1g for 1-bit DIBs with a black and
// white table (or none), rs24RGB for everything else (palette, 16-bit and bit-field
// pixels through their masks scaled to 0..255, 24 bits, the colour bytes of 32 bits,
// RLE8 and RLE4 data decoded, top-down DIBs turned the right way up). The pixels follow
// the header, masks and colour table, or are given separately in Pixels (PixelsSize bytes).
// FourCC compressions of raw video go to the YUV decoders below. Returns the DIB's bit
// count, or 0 with Bitmap unchanged when the DIB is malformed, truncated or of a kind not
// decoded (JPEG or PNG inside, unknown compressions); Info, when given, receives the
// header facts.
uint16_t CopyDIBToBitmap(const void* DIB, size_t DIBSize, TRSBitmap* Bitmap, const void* Pixels = nullptr,
                         size_t PixelsSize = 0, TRSDIBInfo* Info = nullptr);
inline uint16_t CopyDIBToBitmap(const TRSPackedDIB& DIB, TRSBitmap* Bitmap) {
    return CopyDIBToBitmap(DIB.data(), DIB.size(), Bitmap);
}

// Puts a packed DIB into a DIB section: 1 bit for 1-bit DIBs (black and white), 24 bits
// otherwise. Returns the DIB's bit count, 0 (Dest unchanged) as CopyDIBToBitmap.
uint16_t DIBToDibBitmap(const void* DIB, size_t DIBSize, TRSDibbitmap* Dest, const void* Pixels = nullptr,
                        size_t PixelsSize = 0);

// Row Row of an rs1g, rs8p, rs8g, rs16g or rs24RGB bitmap as Width 24-bit pixels. The low
// formats are written into Buffer (rs8g and rs16g stretched between the bitmap's BlackValue
// and WhiteValue when they differ); Buffer is returned. rs24RGB returns the row itself and
// copies it into Buffer when Copy. Other formats return Buffer untouched.
void* GetRowAs24Bit(TRSBitmap* Bitmap, int32_t Row, void* Buffer, bool Copy);

// Copies Count bits from Src, starting at bit SrcBit, to Dest at bit DestBit (bit n of a
// row is bit 7 - n mod 8 of byte n div 8). At most SrcBytes bytes are read from byte
// SrcBit div 8 of Src on; bits beyond them are copied as 0. Dest bits outside the range
// keep their value. Nothing when Count < 1, DestBit < 0 or SrcBit < 0.
void CopyBits(void* Dest, const void* Src, int32_t DestBit, int32_t SrcBytes, int32_t Count, int32_t SrcBit);
// The same, one bit at a time (no byte limit).
void CopyBitsByBit(void* Dest, const void* Src, int32_t DestBit, int32_t Count, int32_t SrcBit);
// Non-zero when bit n of Row is set (bit 0: the most significant bit of the first byte).
inline uint8_t GetBit(const void* Row, int32_t n) {
    return static_cast<uint8_t>(static_cast<const uint8_t*>(Row)[n >> 3] & (0x80u >> (n & 7)));
}
inline void SetBit(void* Row, int32_t n, bool Value) {
    uint8_t& b = static_cast<uint8_t*>(Row)[n >> 3];
    const auto m = static_cast<uint8_t>(0x80u >> (n & 7));
    b = Value ? static_cast<uint8_t>(b | m) : static_cast<uint8_t>(b & ~m);
}

// (r x RedToGrayCoef + g x GreenToGrayCoef + b x BlueToGrayCoef) div 100 (settings).
int32_t RGBToGray(TRGB c);

// Index of the entry of Palette[0 .. Count - 1] nearest to Color (R in bits 16-23, G in
// 8-15, B in 0-7) by |dR| + |dG| + |dB|; the first of equal entries wins; 0 when Count <= 0.
int32_t NearestPaletteIndex(const TRGB* Palette, int32_t Count, int32_t Color);

// Gamma correction in place of a BI_RGB 24-bit packed DIB: every colour byte v becomes
// Round((v / 255) ^ (1 / Gamma) x 255). Other DIBs, a gamma of 0 or less, or a block too
// small for its header are left alone.
void ApplyGammaToDIB(TRSPackedDIB& DIB, double Gamma);

// Copies n 3-byte pixels from Src to Dest exchanging bytes 0 and 2 of each.
void SwapRGBCopy(void* Dest, const void* Src, int32_t n);
// Exchanges bytes 0 and 2 of n 3-byte pixels in place.
void SwapRGB(void* Pixels, int32_t n);
// Exchanges words 0 and 2 of n 6-byte pixels in place.
void SwapRGB48(void* Pixels, int32_t n);

// The 256 x 8 expansion of a byte into eight 24-bit pixels, bit 7 first: white for a set
// bit, black for a clear one.
const TRGB* BitExpansionTable();

// ---------------------------------------------------------------------------
// Raw video frames into an allocated rs24RGB Bitmap (its size is the frame's size). Data
// holds DataSize bytes; a frame shorter than its layout needs is refused (false, Bitmap
// unchanged), as is a Bitmap that is not rs24RGB. TopDown writes the frame's first row to
// the bitmap's row 0, otherwise to its last row. Colours are studio-range (BT.601) YCbCr
// (StudioYCbCrToRGB), except YUY2 and NV12 which use the integer formula
//   e = 298 Y - 4640, R = (e + 409 (V - 128)) / 256, G = (e - 100 (U - 128) - 208 (V - 128))
//   / 256, B = (e + 516 (U - 128)) / 256, each truncated toward zero and clamped to 0..255.
// Chroma of the last odd column or row repeats the previous sample.
bool DecodeIYU1(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeIYU2(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeUYVY(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeYVYU(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeY41P(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeY211(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeCLJR(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeYVU9(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeYV12(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeI420(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
bool DecodeYUY2(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown);
// A luma plane of LumaStride bytes per row, then a plane of interleaved (U, V) pairs at
// half resolution both ways of ChromaStride bytes per row; a stride of 0 means
// CalcRowLength (width, 8, 32), respectively CalcRowLength (width div 2, 16, 32).
bool DecodeNV12(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t LumaStride = 0,
                int32_t ChromaStride = 0);

// The FourCC code of four characters ("YUY2") as stored in biCompression.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

} // namespace rs
