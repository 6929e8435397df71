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
#include <array>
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
// count (a raw video frame whose header leaves it 0: its coding's bits per pixel, as 16 for
// UYVY), or 0 with Bitmap unchanged when the DIB is malformed, truncated or of a kind not
// decoded (JPEG or PNG inside, unknown compressions); Info, when given, receives the
// header facts.
uint16_t CopyDIBToBitmap(const void* DIB, size_t DIBSize, TRSBitmap* Bitmap, const void* Pixels = nullptr,
                         size_t PixelsSize = 0, TRSDIBInfo* Info = nullptr);
inline uint16_t CopyDIBToBitmap(const TRSPackedDIB& DIB, TRSBitmap* Bitmap) {
    return CopyDIBToBitmap(DIB.data(), DIB.size(), Bitmap);
}

// ---------------------------------------------------------------------------
// The DIB decoder shared by the packed-DIB reader above, the BMP file reader and the icon
// reader: a header parser, a row decoder and an RLE decoder. A reader parses the info
// header (ParseDIBInfoHeader), then the bit-field masks and colour table that follow it
// (ParseDIBTable), checks the size (CheckImageHeader), allocates a bitmap of
// DIBPixelFormat and decodes stored rows with TRSDIBRowDecoder or RLE data with
// DecodeDIBRLE.

// Which layouts a header may take.
//  - drPacked: packed DIBs (clipboard, resources): header sizes 12, 40, 52, 56, 64, 108 and
//    124; the colour table must be wholly present (biClrUsed entries); top-down RLE and
//    RLE on the wrong bit count are refused; the fourth byte of BI_RGB 32-bit pixels is
//    no alpha.
//  - drFile: BMP files: also any other header size of 16 bytes or more (the first 64
//    bytes are read and the rest skipped); biClrUsed above 256 counts as 0; top-down RLE
//    is decoded; the fourth byte of BI_RGB 32-bit pixels is alpha.
enum class TRSDIBRules : uint8_t { drPacked = 0, drFile = 1 };

// Header sizes.
inline constexpr uint32_t DIBCoreHeaderSize = 12;  // OS/2 1.x core header
inline constexpr uint32_t DIBInfoHeaderSize = 40;  // BITMAPINFOHEADER
inline constexpr uint32_t DIBOS2V2HeaderSize = 64; // OS/2 2.x header
inline constexpr uint32_t DIBV4HeaderSize = 108;   // version 4
inline constexpr uint32_t DIBV5HeaderSize = 124;   // version 5
inline constexpr uint32_t DIBMaxHeaderBytes = 124; // the most header bytes looked at

// What a DIB header says. Masks are red, green, blue, alpha; a mask of 0 gives 0 for its
// colour channel and no alpha.
struct TRSDIBHeader {
    uint32_t HeaderSize = 0; // biSize as stored
    int32_t Width = 0;
    int32_t Height = 0; // rows, positive
    bool TopDown = false;
    int32_t Planes = 1;
    int32_t BitCount = 0;
    uint32_t Compression = 0; // BI_RGB ...; FourCC codes above 255
    uint32_t SizeImage = 0;
    int32_t XPelsPerMeter = 0, YPelsPerMeter = 0;
    uint32_t ClrUsed = 0;
    uint32_t Masks[4] = {0, 0, 0, 0};
    // Filled by ParseDIBInfoHeader for ParseDIBTable: the bytes of masks that follow the
    // header, the colour-table entries stored (each TableEntrySize bytes: 3 after a core
    // header, else 4).
    uint32_t MaskBytes = 0;
    uint32_t TableEntries = 0;
    uint32_t TableEntrySize = 4;
    // Filled by ParseDIBTable: the colour table (entries past PaletteEntries are black).
    std::array<TRGB, 256> Palette{};
    int32_t PaletteEntries = 0;
    // Alpha masks and the fourth byte of 32-bit BI_RGB pixels give alpha (drFile).
    bool UseAlpha = false;
};

// The bytes of the info header ParseDIBInfoHeader reads: 12 for a core header, else
// min(biSize, DIBMaxHeaderBytes). Data holds at least 4 bytes.
uint32_t DIBInfoHeaderBytes(const void* Data);

// Parses the info header at Data (Size bytes, at least DIBInfoHeaderBytes). False when
// the header is malformed or not decodable under Rules (bad size, planes, width, height
// or bit count; a compression that the bit count cannot have; JPEG or PNG inside; an
// unknown compression). FourCC codes pass (the packed-DIB reader decodes raw video).
bool ParseDIBInfoHeader(const void* Data, size_t Size, TRSDIBRules Rules, TRSDIBHeader& H);
// The bytes of masks and colour table that follow the header.
inline uint64_t DIBTableBytes(const TRSDIBHeader& H) {
    return uint64_t{H.MaskBytes} + uint64_t{H.TableEntries} * H.TableEntrySize;
}
// Reads the masks and the colour table from Data (Size bytes, starting right after the
// info header). False when fewer than DIBTableBytes bytes are given.
bool ParseDIBTable(const void* Data, size_t Size, TRSDIBHeader& H);
// Bytes of one stored row (rows are padded to 32 bits).
int64_t DIBStoredRowLength(const TRSDIBHeader& H);
// True for RLE4 and RLE8 data.
inline bool IsDIBRLE(const TRSDIBHeader& H) {
    return H.Compression == BI_RLE8 || H.Compression == BI_RLE4;
}
// The pixel format a header is decoded into. Without Native: rs1g for 1-bit images whose
// table is black and white (either order), rs24RGB for everything else. With Native: also
// rs8p for other indexed images (1, 2, 4 and 8 bits) and rs16g for 16-bit grey data (a
// mask of all 32 bits set).
TRSPixelFormat DIBPixelFormat(const TRSDIBHeader& H, bool Native);
// True for 1-bit tables whose first entry is white and second black (rs1g is inverted).
bool DIBWhiteBlackTable(const TRSDIBHeader& H);

// Turns stored rows of an uncompressed or bit-field DIB into rows of a bitmap of the
// given format (one of what DIBPixelFormat gives for the header). Channels of bit-field
// pixels are taken from each mask's lowest set bit and width and scaled to the nearest
// 8-bit value; a mask of 0 gives 0. Palette indices beyond the table give black
// (rs24RGB) or stay as stored (rs8p).
class TRSDIBRowDecoder {
  public:
    TRSDIBRowDecoder(const TRSDIBHeader& H, TRSPixelFormat Target);
    // True when the pixels carry alpha (an alpha mask, or the fourth byte of 32-bit BI_RGB
    // pixels under drFile).
    bool HasAlpha() const { return fAlpha.bits > 0; }
    // Decodes one stored row (DIBStoredRowLength bytes) into Dest (a row of the target
    // format, Width pixels); Alpha, when given and HasAlpha, receives Width alpha bytes.
    void Decode(const uint8_t* Stored, void* Dest, uint8_t* Alpha) const;

    struct Channel {
        uint32_t mask = 0;
        int shift = 0;
        int bits = 0;
        std::vector<uint8_t> table; // fields of up to 16 bits
        uint8_t Get(uint32_t p) const;
    };

  private:
    const TRSDIBHeader& fH;
    TRSPixelFormat fTarget;
    Channel fRed, fGreen, fBlue, fAlpha;
    bool fPlain32 = false;
    bool fGrey16 = false;
};

// Decodes RLE8 or RLE4 data (Size bytes) into Bitmap, already allocated with the
// header's size in rs24RGB (palette colours) or rs8p (indices). Every pixel is first set
// to index 0; runs past the row's end are dropped; a delta or end of line past the last
// row ends the decoding, so does the end of the data. Progress is reported per row
// (Progress.per1 set by the caller; LastPercent as DoProgressIfChanged); false when the
// progress event asked to stop. ZeroFilled: Bitmap is freshly allocated (zero-filled), so
// index 0 need not be written where it shows black.
bool DecodeDIBRLE(const TRSDIBHeader& H, const uint8_t* Data, size_t Size, TRSBitmap& Bitmap,
                  TProgressRec* Progress = nullptr, int32_t* LastPercent = nullptr, bool ZeroFilled = false);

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

// Copies n 3-byte pixels from Src to Dest exchanging bytes 0 and 2 of each (24-bit rows
// between the bitmap's order, blue first, and the files', red first). Dest may be Src;
// otherwise the two must not overlap. A vector loop where the processor has one and the
// pixel rows may use it (PixelRowSimdEnabled), the same bytes either way.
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
// YUY2 rows that start Pitch bytes apart, I420 planes whose rows start LumaPitch and
// ChromaPitch bytes apart (0: packed; a pitch shorter than a row is refused). The last YUY2
// row needs only its pixels; each I420 plane holds its rows whole.
bool DecodeYUY2Rows(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t Pitch);
bool DecodeI420Rows(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t LumaPitch,
                    int32_t ChromaPitch);

// The FourCC code of four characters ("YUY2") as stored in biCompression.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

} // namespace rs
