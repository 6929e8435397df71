/*
 * Turns packed DIBs and raw video frames into bitmaps and bitmaps into packed DIBs, with the row
 * and bit copying this needs. A header is filled in a fixed order: ParseDIBInfoHeader, then
 * ParseDIBTable for masks and palette, and only then the pixel format choice and the decoders,
 * which rely on both. CopyDIBToBitmap follows that path, compares the claimed size with the bytes
 * present before it allocates, and hands the pixels to TRSDIBRowDecoder, DecodeDIBRLE or a video
 * decoder found by its FOURCC. The video decoders take the frame's size from the bitmap, which
 * must already be allocated as rs24RGB.
 */
#include "rsdibhelpers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "rscolorconv.h"
#include "rsimagecheck.h"
#include "rsmath.h"
#include "rspixelrows.h"
#include "rssettings.h"
#include "rsstartup.h"
#include "rsutils_mem.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The vector loop of SwapRGBCopy is compiled in only where the compiler can switch on an
// instruction set for a single function.
#define RS_DIBHELPERS_X86 1
#endif

namespace rs {

namespace {

// These four helpers read and write little-endian values byte by byte, as DIBs store them, so
// neither the address nor the processor's byte order matters.
uint16_t Rd16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t Rd32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void Wr16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Wr32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Writing the trace must never make packing fail.
void Trace(const std::string& Text) {
    try {
        WritePrintLog(Text);
    } catch (const std::exception&) {
    }
}

// Works out where a mask's bits lie. For 0x07E0 the shift is 5 and the width 32 - 21 - 5 = 6 bits.
// An empty mask returns early, and such a channel reads as 0.
TRSDIBRowDecoder::Channel MakeChannel(uint32_t mask) {
    TRSDIBRowDecoder::Channel c;
    c.mask = mask;
    if (mask == 0)
        return c;
    c.shift = std::countr_zero(mask);
    c.bits = 32 - std::countl_zero(mask) - c.shift; // lowest to highest set bit
    // Up to 16 bits a table replaces the division per pixel, with 65536 entries at most. Eight
    // bits need no scaling, and wider channels would need too large a table, so both are left to
    // Get.
    if (c.bits <= 16 && c.bits != 8) {
        // Filled through Get before the table exists, so Get computes each entry.
        std::vector<uint8_t> table(size_t{1} << c.bits);
        for (size_t v = 0; v < table.size(); ++v)
            table[v] = c.Get(static_cast<uint32_t>(v << c.shift));
        c.table = std::move(table);
    }
    return c;
}

// A packed DIB checked against its block.
struct TDIBLayout {
    TRSDIBHeader h;
    // Points into the caller's DIB or its separate pixel memory. Nothing is copied, so that memory
    // must outlive the layout.
    const uint8_t* pixels = nullptr;
    size_t pixelBytes = 0;
    bool fourCC = false;
};

// The pixel bytes of a DIB as the header check counts them.
int64_t PixelBytesLeft(const TDIBLayout& L) {
    return static_cast<int64_t>(std::min<size_t>(L.pixelBytes, std::numeric_limits<int64_t>::max()));
}

// The BI_ compression codes are small numbers, while four characters packed into 32 bits lie far
// above 255.
bool IsFourCC(uint32_t c) {
    return c > 0xFF;
}

// Reads header, masks and palette from the block and finds the pixels, either right behind the
// table or in separate memory. Later code reads stored rows without further tests, relying on the
// size check made here.
bool ParseDIB(const uint8_t* d, size_t size, const uint8_t* Pixels, size_t PixelsSize, TDIBLayout& L) {
    if (!d || size < 12 || !ParseDIBInfoHeader(d, size, TRSDIBRules::drPacked, L.h))
        return false;
    size_t pos = L.h.HeaderSize;
    if (!ParseDIBTable(d + pos, size - pos, L.h))
        return false;
    // Pixels start behind the masks and the whole colour table, including table entries that are
    // never kept in the palette.
    pos += static_cast<size_t>(DIBTableBytes(L.h));
    if (Pixels) {
        L.pixels = static_cast<const uint8_t*>(Pixels);
        L.pixelBytes = PixelsSize;
    } else {
        L.pixels = d + pos;
        L.pixelBytes = size - pos;
    }
    L.fourCC = IsFourCC(L.h.Compression);
    if (L.fourCC)
        return true; // the frame's layout is checked with its decoder (CopyDIBToBitmap)
    // Stored rows must all be there; run lengths must not claim more than runs can give
    // (decompression bombs). Nothing has been allocated yet.
    TRSImageHeader declared;
    // The row size is worked out with rows padded to 32 bits. For run lengths the compression kind
    // tells the check that fewer bytes than a full picture are to be expected.
    declared.Width = L.h.Width;
    declared.Height = L.h.Height;
    declared.BitsPerPixel = L.h.BitCount;
    declared.RowAlignBits = 32;
    declared.Compression = IsDIBRLE(L.h) ? TRSCompressionKind::ckRLE : TRSCompressionKind::ckNone;
    return CheckImageHeader(declared, PixelBytesLeft(L)).Result == TRSReadResult::irOK;
}

// Bytes of the raw video frames of w x h pixels; -1 when the size cannot be represented.
// The decoders check their data with the same figures, so CopyDIBToBitmap can refuse a
// short frame before it allocates anything.

// Packed frames: each row is a sequence of groups of BytesPerGroup bytes holding
// PixelsPerGroup pixels (the last group of a row may hold fewer pixels but has all its
// bytes).
int64_t GroupFrameBytes(int32_t w, int32_t h, int32_t PixelsPerGroup, int32_t BytesPerGroup) {
    // A started group counts as a whole one: 5 pixels in groups of 4 pixels and 6 bytes need (5 +
    // 3) / 4 = 2 groups, 12 bytes.
    const int64_t rowBytes = (static_cast<int64_t>(w) + PixelsPerGroup - 1) / PixelsPerGroup * BytesPerGroup;
    int64_t need = 0;
    return CheckedMulSize(rowBytes, h, need) ? need : -1;
}

// Planar frames: a Y plane, then two chroma planes of ceil(w / Sub) x ceil(h / Sub).
int64_t PlanarFrameBytes(int32_t w, int32_t h, int32_t Sub) {
    // A 5 x 3 frame with Sub 2 has chroma planes of 3 x 2, so it needs 15 + 2 x 6 = 27 bytes.
    const int64_t cw = (static_cast<int64_t>(w) + Sub - 1) / Sub,
                  ch = (static_cast<int64_t>(h) + Sub - 1) / Sub;
    return static_cast<int64_t>(w) * h + 2 * cw * ch; // below 2^63 for 31-bit sides
}

// NV12: a luma plane of LumaStride bytes per row, then ceil(h / 2) rows of (U, V) pairs of
// ChromaStride bytes, of which the last needs only its pairs, not its padding.
int64_t NV12FrameBytes(int32_t w, int32_t h, int64_t LumaStride, int64_t ChromaStride) {
    // For 5 x 3 pixels with the default strides of 8 and 8: luma 3 x 8 = 24, one full chroma row
    // 8, and the last chroma row's three pairs 6, together 38 bytes.
    int64_t ySize = 0, cSize = 0;
    if (!CheckedMulSize(LumaStride, h, ySize) ||
        !CheckedMulSize(ChromaStride, (int64_t{h} + 1) / 2 - 1, cSize) ||
        !CheckedAddSize(ySize, cSize, ySize))
        return -1;
    return ySize + (int64_t{w} + 1) / 2 * 2;
}

// The strides assumed when none is given: rows padded to four bytes, so a width of 5 gives 8 for
// luma and, with three pairs of two bytes, 8 for chroma.
int64_t DefaultNV12LumaStride(int32_t w) {
    return CalcRowLength(w, 8, 32);
}
int64_t DefaultNV12ChromaStride(int32_t w) {
    return CalcRowLength(static_cast<int32_t>((int64_t{w} + 1) / 2), 16, 32);
}

// These wrappers fix the layout's numbers at compile time, so every size function has the one
// signature the table below stores.
template <int32_t PixelsPerGroup, int32_t BytesPerGroup> int64_t GroupBytes(int32_t w, int32_t h) {
    return GroupFrameBytes(w, h, PixelsPerGroup, BytesPerGroup);
}
template <int32_t Sub> int64_t PlanarBytes(int32_t w, int32_t h) {
    return PlanarFrameBytes(w, h, Sub);
}
int64_t NV12DefaultBytes(int32_t w, int32_t h) {
    return NV12FrameBytes(w, h, DefaultNV12LumaStride(w), DefaultNV12ChromaStride(w));
}

using TYUVDecoder = bool (*)(const void*, size_t, TRSBitmap*, bool);

struct TFourCCEntry {
    uint32_t code;
    TYUVDecoder decoder;
    // Must agree with what the decoder itself demands. A smaller figure would let a short frame
    // through to the allocation before the decoder refuses it.
    int64_t (*frameBytes)(int32_t w, int32_t h);
    bool bottomUpWhenPositive; // TopDown is biHeight < 0 for these
    uint16_t bits;             // the coding's bits per pixel, for a header that leaves them 0
};

// Fits DecodeNV12 to the table's signature; strides of 0 ask for the default ones, which
// NV12DefaultBytes counts with as well.
bool DecodeNV12Default(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    return DecodeNV12(Data, DataSize, Bitmap, TopDown, 0, 0);
}

// Returns the entry of a code, or null for an unknown one. Codes that name the same layout share a
// decoder, and the letters' case counts.
const TFourCCEntry* FindFourCC(uint32_t code) {
    static const TFourCCEntry table[] = {
        {MakeFourCC('I', 'Y', 'U', '1'), DecodeIYU1, GroupBytes<4, 6>, false, 12},
        {MakeFourCC('I', 'Y', 'U', '2'), DecodeIYU2, GroupBytes<1, 3>, false, 24},
        {MakeFourCC('U', 'Y', 'V', 'Y'), DecodeUYVY, GroupBytes<2, 4>, false, 16},
        {MakeFourCC('U', 'Y', 'N', 'V'), DecodeUYVY, GroupBytes<2, 4>, false, 16},
        {MakeFourCC('c', 'y', 'u', 'v'), DecodeUYVY, GroupBytes<2, 4>, true, 16},
        {MakeFourCC('Y', 'V', 'Y', 'U'), DecodeYVYU, GroupBytes<2, 4>, false, 16},
        {MakeFourCC('Y', '4', '1', 'P'), DecodeY41P, GroupBytes<8, 12>, true, 12},
        {MakeFourCC('Y', '2', '1', '1'), DecodeY211, GroupBytes<4, 4>, false, 8},
        {MakeFourCC('C', 'L', 'J', 'R'), DecodeCLJR, GroupBytes<4, 4>, false, 8},
        {MakeFourCC('Y', 'V', 'U', '9'), DecodeYVU9, PlanarBytes<4>, false, 9},
        {MakeFourCC('Y', 'V', '1', '2'), DecodeYV12, PlanarBytes<2>, false, 12},
        {MakeFourCC('I', '4', '2', '0'), DecodeI420, PlanarBytes<2>, false, 12},
        {MakeFourCC('I', 'Y', 'U', 'V'), DecodeI420, PlanarBytes<2>, false, 12},
        {MakeFourCC('Y', 'U', 'Y', '2'), DecodeYUY2, GroupBytes<2, 4>, false, 16},
        {MakeFourCC('Y', 'U', 'N', 'V'), DecodeYUY2, GroupBytes<2, 4>, false, 16},
        {MakeFourCC('N', 'V', '1', '2'), DecodeNV12Default, NV12DefaultBytes, false, 12},
    };
    for (const auto& e : table)
        if (e.code == code)
            return &e;
    return nullptr;
}

// Decodes a parsed, non-FourCC packed DIB into out (rs1g or rs24RGB), writing every pixel.
bool DecodeDIB(const TDIBLayout& L, TRSBitmap& out) {
    // Only a 1-bit picture in black and white stays rs1g; everything else is decoded to rs24RGB,
    // grey pictures too.
    const TRSPixelFormat pf = DIBPixelFormat(L.h, false);
    if (!out.Allocate(L.h.Width, L.h.Height, pf))
        return false;
    if (IsDIBRLE(L.h))
        return DecodeDIBRLE(L.h, L.pixels, L.pixelBytes, out);
    // The decoder writes in the format it is given, so this must be the format the bitmap was
    // allocated with.
    const TRSDIBRowDecoder dec(L.h, pf);
    const auto rowLen = static_cast<size_t>(DIBStoredRowLength(L.h));
    const int32_t h = L.h.Height;
    // Rows are stored from the bottom up unless TopDown, so stored row 0 goes to bitmap row h - 1.
    // ParseDIB has already made sure that all h rows are there.
    for (int32_t y = 0; y < h; ++y)
        dec.Decode(L.pixels + static_cast<size_t>(y) * rowLen, out.GetScanLine(L.h.TopDown ? y : h - 1 - y),
                   nullptr);
    return true;
}

// 2835 pixels per metre give 28.35 x 2.54 = 72.009, rounded to 72. Zero and negative values give
// 0.
int32_t PelsPerMeterToDpi(int32_t v) {
    return v > 0 ? static_cast<int32_t>(Round(v / 100.0 * 2.54)) : 0;
}

} // namespace

// ---------------------------------------------------------------------------
// The shared DIB decoder

uint32_t DIBInfoHeaderBytes(const void* Data) {
    // The number of bytes ParseDIBInfoHeader wants to see for this header. Data must hold at least
    // the four bytes of the size field.
    const uint32_t hs = Rd32(static_cast<const uint8_t*>(Data));
    return hs == DIBCoreHeaderSize ? hs : std::min(hs, DIBMaxHeaderBytes);
}

bool ParseDIBInfoHeader(const void* Data, size_t Size, TRSDIBRules Rules, TRSDIBHeader& H) {
    // Cleared first, so a refused header leaves nothing behind from an earlier one except what was
    // read before the refusal.
    H = TRSDIBHeader{};
    const auto* d = static_cast<const uint8_t*>(Data);
    if (!d || Size < 4)
        return false;
    const uint32_t hs = Rd32(d);
    // Files are read more leniently in some points (header sizes, planes, oversized colour counts,
    // top-down run lengths) and use alpha; packed DIBs may in turn hold video frames.
    const bool file = Rules == TRSDIBRules::drFile;
    H.HeaderSize = hs;
    H.UseAlpha = file;
    if (hs == DIBCoreHeaderSize) {
        if (Size < hs)
            return false;
        // The short header has unsigned 16-bit sides, so its height cannot carry a sign for
        // top-down rows. It also has no compression or colour count, and three bytes per table
        // entry.
        H.Width = Rd16(d + 4);
        H.Height = Rd16(d + 6);
        H.Planes = Rd16(d + 8);
        H.BitCount = Rd16(d + 10);
        H.TableEntrySize = 3;
    } else {
        const bool known = hs == 40 || hs == 52 || hs == 56 || hs == 64 || hs == 108 || hs == 124;
        if (file ? hs < 16 : !known)
            return false;
        const uint32_t n = std::min(hs, DIBMaxHeaderBytes);
        if (Size < n)
            return false;
        // Headers of other sizes: only their first 64 bytes have a known meaning.
        uint8_t b[DIBMaxHeaderBytes] = {};
        // Fields beyond the end of a shorter header read as 0 from the cleared buffer: a 16-byte
        // header thus means no compression and no colour count.
        std::memcpy(b, d, known ? n : std::min<uint32_t>(n, DIBOS2V2HeaderSize));
        H.Width = static_cast<int32_t>(Rd32(b + 4));
        const auto h = static_cast<int32_t>(Rd32(b + 8));
        // This value has no positive counterpart in 32 bits, so negating it below would overflow.
        if (h == std::numeric_limits<int32_t>::min())
            return false;
        H.TopDown = h < 0;
        H.Height = h < 0 ? -h : h;
        H.Planes = Rd16(b + 12);
        H.BitCount = Rd16(b + 14);
        H.Compression = Rd32(b + 16);
        H.SizeImage = Rd32(b + 20);
        H.XPelsPerMeter = static_cast<int32_t>(Rd32(b + 24));
        H.YPelsPerMeter = static_cast<int32_t>(Rd32(b + 28));
        H.ClrUsed = Rd32(b + 32);
        const bool bitFields = H.Compression == BI_BITFIELDS || H.Compression == BI_ALPHABITFIELDS;
        // The 64-byte header of the other system gives 3 and 4 other meanings (Huffman, RLE24).
        if (hs == DIBOS2V2HeaderSize && (H.Compression == BI_BITFIELDS || H.Compression == BI_JPEG))
            return false;
        // From 52 bytes on the header itself holds the three colour masks, from 56 on the alpha
        // mask too. In smaller headers they follow the header as 12 or 16 extra bytes, which
        // ParseDIBTable reads and skips.
        if (bitFields && hs >= 52 && hs != DIBOS2V2HeaderSize) {
            for (int i = 0; i < 3; ++i)
                H.Masks[i] = Rd32(b + 40 + 4 * i);
            if (hs >= 56)
                H.Masks[3] = Rd32(b + 52);
        } else if (bitFields) {
            H.MaskBytes = H.Compression == BI_ALPHABITFIELDS ? 16 : 12;
        }
    }
    if (H.Width <= 0 || H.Height <= 0)
        return false;
    if (!file && H.Planes != 1)
        return false;
    if (IsFourCC(H.Compression)) {
        if (file)
            return false; // raw video frames are no BMP files
    } else {
        // Each compression allows only its own bit counts, which the decoders rely on: they divide
        // 8 by the bit count and index tables with it.
        const int32_t bc = H.BitCount;
        switch (H.Compression) {
        case BI_RGB:
            if (bc != 1 && bc != 2 && bc != 4 && bc != 8 && bc != 16 && bc != 24 && bc != 32)
                return false;
            break;
        case BI_RLE8:
            if (bc != 8 || (H.TopDown && !file))
                return false;
            break;
        case BI_RLE4:
            if (bc != 4 || (H.TopDown && !file))
                return false;
            break;
        case BI_BITFIELDS:
        case BI_ALPHABITFIELDS:
            if (bc != 16 && bc != 32)
                return false;
            break;
        default:
            return false; // JPEG, PNG and unknown compressions are not decoded here
        }
        // Uncompressed 16-bit pixels have five bits per colour, 32-bit ones eight. The top byte
        // counts as alpha only when UseAlpha is set.
        if (H.Compression == BI_RGB && bc == 16) {
            H.Masks[0] = 0x7C00;
            H.Masks[1] = 0x03E0;
            H.Masks[2] = 0x001F;
        } else if (H.Compression == BI_RGB && bc == 32) {
            H.Masks[0] = 0x00FF0000;
            H.Masks[1] = 0x0000FF00;
            H.Masks[2] = 0x000000FF;
            H.Masks[3] = 0xFF000000;
        }
    }
    // Colour table.
    uint64_t entries = H.ClrUsed;
    // Video frames have no colour table. The short header has no count either, so its table is
    // always full: 16 entries for 4 bits.
    if (IsFourCC(H.Compression)) {
        entries = 0;
    } else if (hs == DIBCoreHeaderSize) {
        entries = H.BitCount <= 8 ? uint64_t{1} << H.BitCount : 0;
    } else {
        // A count over 256 in a file is taken as not given. Up to 8 bits, 0 then means the full
        // table; above that it means none, though a stated count is still kept so the table can be
        // skipped.
        if (file && entries > 256)
            entries = 0;
        if (H.BitCount <= 8 && entries == 0)
            entries = uint64_t{1} << H.BitCount;
    }
    // Keeps the table's size, at up to four bytes an entry, within 32 bits.
    if (entries > std::numeric_limits<uint32_t>::max() / 4)
        return false;
    H.TableEntries = static_cast<uint32_t>(entries);
    return true;
}

// Data must point right behind the header. It may be null only when the header calls for neither
// masks nor table.
bool ParseDIBTable(const void* Data, size_t Size, TRSDIBHeader& H) {
    const auto* d = static_cast<const uint8_t*>(Data);
    if (DIBTableBytes(H) > Size || (!d && DIBTableBytes(H) > 0))
        return false;
    // 12 bytes give the three colour masks, 16 the alpha mask as well; the palette starts behind
    // them.
    for (uint32_t i = 0; i < H.MaskBytes / 4; ++i)
        H.Masks[i] = Rd32(d + 4 * i);
    d += H.MaskBytes;
    // All 256 entries are set to black first, so a pixel index beyond a short table shows black
    // and never reads outside the palette.
    H.Palette.fill(TRGB{});
    H.PaletteEntries = static_cast<int32_t>(std::min<uint32_t>(H.TableEntries, 256));
    for (int32_t i = 0; i < H.PaletteEntries; ++i) {
        const uint8_t* e = d + static_cast<size_t>(i) * H.TableEntrySize;
        // The table stores B, G, R, which is also the order of TRGB's fields; a fourth byte is
        // skipped through the entry size.
        H.Palette[static_cast<size_t>(i)] = TRGB{e[0], e[1], e[2]};
    }
    return true;
}

int64_t DIBStoredRowLength(const TRSDIBHeader& H) {
    // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, rounded up to 128, so 16
    // bytes.
    return CalcRowLength(H.Width, H.BitCount, 32);
}

namespace {

bool IsBlack(TRGB c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}
bool IsWhite(TRGB c) {
    return c.r == 255 && c.g == 255 && c.b == 255;
}
// A 16-bit pixel cannot fill a 32-bit mask, so a mask of all ones can serve as the mark of 16-bit
// grey.
bool IsGreyMasks(const TRSDIBHeader& H) {
    return H.BitCount == 16 &&
           (H.Masks[0] == 0xFFFFFFFF || H.Masks[1] == 0xFFFFFFFF || H.Masks[2] == 0xFFFFFFFF);
}

} // namespace

// In such a table a 0 bit means white, the reverse of rs1g, so the row decoder inverts the bits.
bool DIBWhiteBlackTable(const TRSDIBHeader& H) {
    return H.BitCount == 1 && IsWhite(H.Palette[0]) && IsBlack(H.Palette[1]);
}

// The black and white test comes first, so those pictures stay at one bit even when Native asks
// for indices. Any other 1-bit table gives rs8p with Native and rs24RGB without.
TRSPixelFormat DIBPixelFormat(const TRSDIBHeader& H, bool Native) {
    if (H.BitCount == 1 && ((IsBlack(H.Palette[0]) && IsWhite(H.Palette[1])) || DIBWhiteBlackTable(H)))
        return TRSPixelFormat::rs1g;
    if (Native && H.BitCount <= 8)
        return TRSPixelFormat::rs8p;
    if (Native && IsGreyMasks(H))
        return TRSPixelFormat::rs16g;
    return TRSPixelFormat::rs24RGB;
}

// Scales a channel to 0..255 with rounding. For 5 bits and a value of 16: (16 x 255 + 15) / 31 =
// 132, while 31 gives 255. The product is taken in 64 bits because a mask may be up to 32 bits
// wide.
uint8_t TRSDIBRowDecoder::Channel::Get(uint32_t p) const {
    if (bits == 0)
        return 0;
    const uint32_t v = (p & mask) >> shift;
    if (!table.empty())
        return table[v];
    if (bits == 8)
        return static_cast<uint8_t>(v);
    const uint64_t max = (uint64_t{1} << bits) - 1;
    return static_cast<uint8_t>((uint64_t{v} * 255 + max / 2) / max);
}

// The alpha mask is used only when UseAlpha is set and a pixel has 16 or 32 bits; otherwise the
// channel gets an empty mask.
TRSDIBRowDecoder::TRSDIBRowDecoder(const TRSDIBHeader& H, TRSPixelFormat Target)
    : fH(H), fTarget(Target), fRed(MakeChannel(H.Masks[0])), fGreen(MakeChannel(H.Masks[1])),
      fBlue(MakeChannel(H.Masks[2])),
      fAlpha(MakeChannel(H.UseAlpha && (H.BitCount == 16 || H.BitCount == 32) ? H.Masks[3] : 0)) {
    // The usual 32-bit layout is recognised once, so that Decode can pick bytes instead of
    // applying masks to each pixel.
    fPlain32 =
        H.BitCount == 32 && H.Masks[0] == 0x00FF0000 && H.Masks[1] == 0x0000FF00 && H.Masks[2] == 0x000000FF;
    fGrey16 = IsGreyMasks(H);
}

// Decodes one stored row. Dest needs room for Width pixels of the target format, and A, which may
// be null, for Width alpha bytes.
void TRSDIBRowDecoder::Decode(const uint8_t* s, void* Dest, uint8_t* A) const {
    const int32_t w = fH.Width;
    const int32_t bc = fH.BitCount;
    auto* o = static_cast<uint8_t*>(Dest);
    switch (fTarget) {
    case TRSPixelFormat::rs1g: {
        const int32_t bytes = (w + 7) / 8;
        if (DIBWhiteBlackTable(fH)) {
            for (int32_t i = 0; i < bytes; ++i)
                o[i] = static_cast<uint8_t>(~s[i]);
        } else {
            std::memcpy(o, s, static_cast<size_t>(bytes));
        }
        // For a width of 10 two bytes are written and w & 7 is 2: 0xFF00 >> 2 ends in 0xC0, which
        // keeps the two used bits of the last byte.
        if (w & 7)
            o[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (w & 7)); // clear the padding bits
        break;
    }
    case TRSPixelFormat::rs8p:
        if (bc == 8) {
            std::memcpy(o, s, static_cast<size_t>(w));
        } else {
            // The first pixel sits in the highest bits. With 4 bits, pixel 0 is shifted by 4 and
            // pixel 1 by 0; with 2 bits, pixel 1 is shifted by 4.
            const int perByte = 8 / bc;
            const uint32_t m = (1u << bc) - 1;
            for (int32_t x = 0; x < w; ++x)
                o[x] = static_cast<uint8_t>((s[x / perByte] >> (8 - bc * (x % perByte + 1))) & m);
        }
        break;
    case TRSPixelFormat::rs16g: {
        auto* g = static_cast<uint16_t*>(Dest);
        for (int32_t x = 0; x < w; ++x)
            g[x] = Rd16(s + 2 * x);
        break;
    }
    case TRSPixelFormat::rs24RGB: {
        auto* px = reinterpret_cast<TRGB*>(o);
        const auto& pal = fH.Palette;
        switch (bc) {
        case 8:
            for (int32_t x = 0; x < w; ++x)
                px[x] = pal[s[x]];
            break;
        case 1:
        case 2:
        case 4: {
            const int perByte = 8 / bc;
            const uint32_t m = (1u << bc) - 1;
            for (int32_t x = 0; x < w; ++x)
                px[x] = pal[(s[x / perByte] >> (8 - bc * (x % perByte + 1))) & m];
            break;
        }
        case 16:
            if (fGrey16) {
                for (int32_t x = 0; x < w; ++x) {
                    // Values are little-endian, so the second byte is the high one, and it alone
                    // becomes the grey.
                    const uint8_t g = s[2 * x + 1];
                    px[x] = TRGB{g, g, g};
                }
            } else {
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t p = Rd16(s + 2 * x);
                    px[x] = TRGB{fBlue.Get(p), fGreen.Get(p), fRed.Get(p)};
                }
            }
            break;
        case 24:
            // Stored and target pixels are both B, G, R; the padding at the row's end is left out.
            std::memcpy(o, s, static_cast<size_t>(w) * 3);
            break;
        case 32:
            if (fPlain32) {
                // The fourth byte is skipped here; where it is alpha, it is read further down.
                for (int32_t x = 0; x < w; ++x)
                    px[x] = TRGB{s[4 * x], s[4 * x + 1], s[4 * x + 2]};
            } else {
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t p = Rd32(s + 4 * x);
                    px[x] = TRGB{fBlue.Get(p), fGreen.Get(p), fRed.Get(p)};
                }
            }
            break;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    // Alpha goes to its own row, apart from the colours, and A is left untouched when the picture
    // has none.
    if (A && HasAlpha()) {
        if (bc == 16) {
            for (int32_t x = 0; x < w; ++x)
                A[x] = fAlpha.Get(Rd16(s + 2 * x));
        } else if (fAlpha.mask == 0xFF000000) {
            for (int32_t x = 0; x < w; ++x)
                A[x] = s[4 * x + 3];
        } else {
            for (int32_t x = 0; x < w; ++x)
                A[x] = fAlpha.Get(Rd32(s + 4 * x));
        }
    }
}

bool DecodeDIBRLE(const TRSDIBHeader& H, const uint8_t* Data, size_t Size, TRSBitmap& Bitmap,
                  TProgressRec* Progress, int32_t* LastPercent, bool ZeroFilled) {
    // Positions are counted in 64 bits, because runs and jumps may add up far beyond the right and
    // upper edges.
    const int64_t w = H.Width, h = H.Height;
    const bool indices = Bitmap.PixelFormat() == TRSPixelFormat::rs8p;
    // True means only that nobody cancelled. A bitmap that does not fit the header is left as it
    // is, and data that breaks off below also ends with true, keeping what was decoded.
    if (Bitmap.Width() != H.Width || Bitmap.Height() != H.Height ||
        (!indices && Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB) || !IsDIBRLE(H))
        return true;
    // Pixels no command reaches show index 0. A zero-filled bitmap shows it already when
    // index 0 is black: its rows are then committed only where the commands write.
    const bool zeroShows = ZeroFilled && (indices || H.Palette[0] == TRGB{0, 0, 0});
    for (int32_t y = 0; y < H.Height && !zeroShows; ++y) {
        void* o = Bitmap.GetScanLine(y);
        if (indices)
            std::memset(o, 0, static_cast<size_t>(w));
        else
            std::fill(static_cast<TRGB*>(o), static_cast<TRGB*>(o) + w, H.Palette[0]);
    }
    const uint8_t* p = Data;
    // Missing data gives an empty range, so the picture shows index 0 throughout.
    const uint8_t* end = Data ? p + Size : p;
    const bool four = H.Compression == BI_RLE4;
    int64_t x = 0, y = 0;
    // The row address is fetched only when a pixel is written to another row than the last one.
    // Rows that commands jump over are never touched in this way.
    int64_t rowOf = -1; // stored row that row points to
    uint8_t* row = nullptr;
    // Writes one pixel when it lies inside the picture, and moves on in either case, so that a
    // later jump starts from the right column.
    auto put = [&](uint8_t v) {
        if (x < w && y < h) {
            if (rowOf != y) {
                row = static_cast<uint8_t*>(
                    Bitmap.GetScanLine(static_cast<int32_t>(H.TopDown ? y : h - 1 - y)));
                rowOf = y;
            }
            if (indices)
                row[x] = v;
            else
                reinterpret_cast<TRGB*>(row)[x] = H.Palette[v];
        }
        ++x;
    };
    int32_t last = -1;
    // Without a percentage to carry on from, changes are judged against a local one that starts at
    // -1.
    int32_t& lastPercent = LastPercent ? *LastPercent : last;
    while (end - p >= 2 && y < h) {
        // A first byte above 0 is a run of that many pixels. With 4 bits the two halves of the
        // second byte alternate: 05 3A gives 3, A, 3, A, 3.
        const uint8_t n = p[0], c = p[1];
        p += 2;
        if (n > 0) {
            if (x >= w)
                continue; // nothing of the run is visible
            // Stops at the right edge instead of counting on, since the pixels of a run beyond it
            // have no effect.
            for (int i = 0; i < n && x < w; ++i)
                put(four ? static_cast<uint8_t>((i & 1) ? (c & 0x0F) : (c >> 4)) : c);
            continue;
        }
        if (c == 0) {
            // End of a row: y counts stored rows, so in a bottom-up picture the next one lies
            // above. Progress is reported per row here, and this is the one place where false is
            // returned.
            x = 0;
            ++y;
            if (Progress &&
                !DoProgressIfChanged(*Progress,
                                     static_cast<int32_t>(Trunc(static_cast<double>(y) * Progress->per1)),
                                     lastPercent))
                return false;
        } else if (c == 1) {
            break;
        } else if (c == 2) {
            if (end - p < 2)
                break;
            // A jump moves right and forward in stored rows by the next two bytes; the pixels
            // passed over keep index 0.
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            // Literal pixels are padded to an even byte count: five 4-bit pixels take 3 bytes,
            // padded to 4. Only the unpadded length must be present, so a last run without its
            // padding byte still decodes.
            const size_t bytes = four ? (static_cast<size_t>(c) + 1) / 2 : c;
            const size_t padded = (bytes + 1) & ~static_cast<size_t>(1);
            if (static_cast<size_t>(end - p) < bytes)
                break;
            for (int i = 0; i < c; ++i)
                put(four ? static_cast<uint8_t>((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
            // Limited to what is left, so that a missing padding byte does not take p past the
            // end.
            p += std::min(padded, static_cast<size_t>(end - p));
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Packed DIBs

TRSPackedDIB CopyBitmaptoDIBEx(TRSBaseBitmap* Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t DpiX, int32_t DpiY) {
    Trace("_CopyBitmaptoDIBEx: begin");
    if (!Bitmap)
        return {};
    // These four formats can be written as they are. Any other is turned into an rs24RGB copy, and
    // the function then calls itself with that.
    const TRSPixelFormat pf = Bitmap->PixelFormat();
    if (pf != TRSPixelFormat::rs1g && pf != TRSPixelFormat::rs8p && pf != TRSPixelFormat::rs8g &&
        pf != TRSPixelFormat::rs24RGB) {
        Trace("_CopyBitmaptoDIBEx: not supported pixel format, converting to 24bit and recurse");
        auto* src = dynamic_cast<TRSBitmap*>(Bitmap);
        if (!src || src->IsEmpty())
            return {};
        TRSBitmap tmp;
        if (GetPixelFormatConversion()) {
            try {
                // The conversion is done on a copy; the caller's bitmap keeps its format.
                tmp.AssignEx(src, false);
                tmp.SetPixelFormat(TRSPixelFormat::rs24RGB);
            } catch (const std::exception&) {
                return {};
            }
        } else {
            // No conversion installed: the generic colour read of every pixel.
            if (!tmp.Allocate(src->Width(), src->Height(), TRSPixelFormat::rs24RGB))
                return {};
            for (int32_t y = 0; y < src->Height(); ++y)
                for (int32_t x = 0; x < src->Width(); ++x)
                    *tmp.GetPPixels_rs24RGB(x, y) = src->GetPixels(x, y);
        }
        // Also keeps the recursion to one level: a copy left in another format would lead back
        // into this branch.
        if (tmp.IsEmpty() || tmp.PixelFormat() != TRSPixelFormat::rs24RGB)
            return {};
        return CopyBitmaptoDIBEx(&tmp, x1, y1, x2, y2, DpiX, DpiY);
    }
    const int32_t bw = Bitmap->Width(), bh = Bitmap->Height();
    // A right or lower edge of 0 stands for the bitmap's own edge. The rectangle is then clipped,
    // and one with nothing left gives an empty result.
    if (x2 == 0)
        x2 = bw;
    if (y2 == 0)
        y2 = bh;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bw);
    y2 = std::min(y2, bh);
    if (x2 <= x1 || y2 <= y1)
        return {};
    const int32_t w = x2 - x1, h = y2 - y1;
    const int32_t bits = pf == TRSPixelFormat::rs1g ? 1 : (pf == TRSPixelFormat::rs24RGB ? 24 : 8);
    // Four bytes per entry: two entries for 1 bit, 256 for 8 bits, none for 24.
    const int32_t tableBytes = bits == 1 ? 8 : (bits == 8 ? 1024 : 0);
    const int64_t rowLen = CalcRowLength(w, bits, 32);
    int64_t pixBytes = 0, total = 0;
    // The 44 covers the 40-byte header and four more bytes, which stay 0 behind the last row. Sums
    // that overflow or pass the 32-bit signed range give an empty result before any memory is
    // taken.
    if (!CheckedMulSize(rowLen, h, pixBytes) || !CheckedAddSize(pixBytes, 44 + tableBytes, total) ||
        total > std::numeric_limits<int32_t>::max())
        return {};
    Trace("_CopyBitmaptoDIBEx: allocate " + std::to_string(total) + " bytes");
    TRSPackedDIB dib;
    try {
        // Filled with zeros, which also serves the header fields not written below (compression,
        // image size, colours used) and the padding of the rows.
        dib.assign(static_cast<size_t>(total), 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    uint8_t* d = dib.data();
    Wr32(d + 0, 40);
    Wr32(d + 4, static_cast<uint32_t>(w));
    // A positive height declares the rows as bottom-up, which the copying loop must match.
    Wr32(d + 8, static_cast<uint32_t>(h));
    Wr16(d + 12, 1);
    Wr16(d + 14, static_cast<uint16_t>(bits));
    // Inches to metres, truncated: 96 dpi becomes 3779. PelsPerMeterToDpi turns that back into 96
    // because it rounds.
    Wr32(d + 24, static_cast<uint32_t>(static_cast<int32_t>(Trunc(DpiX * 39.3700787))));
    Wr32(d + 28, static_cast<uint32_t>(static_cast<int32_t>(Trunc(DpiY * 39.3700787))));
    uint8_t* table = d + 40;
    uint8_t* pixels = table + tableBytes;
    if (bits == 1) {
        Trace("_CopyBitmaptoDIBEx: rs1g");
        // Entry 0 stays black from the zero fill and entry 1 becomes white, the meaning of the
        // bits in rs1g.
        Wr32(table + 4, 0xFFFFFFFF);
    } else if (bits == 8) {
        Trace("_CopyBitmaptoDIBEx: rs8g or rs8p");
        // Always 256 entries (biClrUsed 0 says so); a shorter palette ends in black.
        const int32_t n = pf == TRSPixelFormat::rs8p ? std::min(Bitmap->PaletteLength(), 256) : 256;
        for (int32_t i = 0; i < n; ++i) {
            const TRGB c = pf == TRSPixelFormat::rs8p ? Bitmap->GetPalette(i)
                                                      : TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                                             static_cast<uint8_t>(i)};
            table[4 * i] = c.b;
            table[4 * i + 1] = c.g;
            table[4 * i + 2] = c.r;
        }
    } else {
        Trace("_CopyBitmaptoDIBEx: rs24RGB");
    }
    const int64_t srcRowLen = Bitmap->RowLen();
    // Starts with the rectangle's last row, since stored row 0 is the lowest one.
    for (int32_t y = y2 - 1, i = 0; y >= y1; --y, ++i) {
        uint8_t* o = pixels + static_cast<int64_t>(i) * rowLen;
        const auto* s = static_cast<const uint8_t*>(Bitmap->GetScanLine(y));
        if (!s)
            return {};
        switch (bits) {
        case 1:
            // x1 need not lie on a byte boundary. The byte count passed is what remains of the
            // source row from the byte holding x1, so the copy does not look beyond the row.
            CopyBits(o, s, 0, static_cast<int32_t>(srcRowLen - x1 / 8), w, x1);
            break;
        case 8:
            std::memcpy(o, s + x1, static_cast<size_t>(w));
            break;
        default:
            std::memcpy(o, s + static_cast<int64_t>(x1) * 3, static_cast<size_t>(w) * 3);
            break;
        }
    }
    return dib;
}

uint16_t CopyDIBToBitmap(const void* DIB, size_t DIBSize, TRSBitmap* Bitmap, const void* Pixels,
                         size_t PixelsSize, TRSDIBInfo* Info) {
    if (!Bitmap)
        return 0;
    // Returns the bit count on success and 0 on refusal. Nearly all refusals come before the
    // bitmap is touched.
    TDIBLayout L;
    if (!ParseDIB(static_cast<const uint8_t*>(DIB), DIBSize, static_cast<const uint8_t*>(Pixels), PixelsSize,
                  L))
        return 0;
    // Every check on the data is made before Bitmap is touched, so the pixels are decoded
    // straight into it: one image in memory, and Bitmap keeps its storage settings and
    // event handlers. From here on only the allocation can fail (leaving Bitmap empty).
    // The bit count is the success value: a frame whose header leaves it 0 (the decoders do
    // not need it) reports its coding's, so a decoded frame is never taken for a refusal.
    uint16_t bitCount = static_cast<uint16_t>(L.h.BitCount);
    if (L.fourCC) {
        const TFourCCEntry* e = FindFourCC(L.h.Compression);
        if (!e)
            return 0;
        if (bitCount == 0)
            bitCount = e->bits;
        TRSImageHeader declared;
        declared.Width = L.h.Width;
        declared.Height = L.h.Height;
        // The check gets the decoded size at 24 bits together with the bytes the frame's coding
        // takes, since the two are not in the usual relation of stored rows.
        declared.BitsPerPixel = 24;
        declared.StoredBytes = e->frameBytes(L.h.Width, L.h.Height);
        if (declared.StoredBytes < 0 ||
            CheckImageHeader(declared, PixelBytesLeft(L)).Result != TRSReadResult::irOK)
            return 0;
        // For most codes a positive height means top-down rows, the opposite of ordinary DIBs,
        // hence the negation. Entries with bottomUpWhenPositive follow the DIB rule.
        const bool topDown = e->bottomUpWhenPositive ? L.h.TopDown : !L.h.TopDown;
        if (!Bitmap->Allocate(L.h.Width, L.h.Height, TRSPixelFormat::rs24RGB))
            return 0;
        if (!e->decoder(L.pixels, L.pixelBytes, Bitmap, topDown))
            return 0;
    } else if (!DecodeDIB(L, *Bitmap)) {
        return 0;
    }
    // Announced only after all pixels are in place. Info is filled on success alone; after a
    // refusal it keeps its old content.
    Bitmap->Changed();
    if (Info) {
        Info->BitCount = bitCount;
        Info->Compression = L.h.Compression;
        Info->DpiX = PelsPerMeterToDpi(L.h.XPelsPerMeter);
        Info->DpiY = PelsPerMeterToDpi(L.h.YPelsPerMeter);
        Info->TopDown = L.h.TopDown;
    }
    return bitCount;
}

uint16_t DIBToDibBitmap(const void* DIB, size_t DIBSize, TRSDibbitmap* Dest, const void* Pixels,
                        size_t PixelsSize) {
    if (!Dest)
        return 0;
    // Decoded into a temporary bitmap first, so a DIB that is refused leaves Dest as it was.
    TRSBitmap tmp;
    const uint16_t bc = CopyDIBToBitmap(DIB, DIBSize, &tmp, Pixels, PixelsSize);
    if (bc == 0)
        return 0;
    const int32_t w = tmp.Width(), h = tmp.Height();
    // Only 1-bit DIBs stay at one bit. All others were decoded to rs24RGB, so their rows can be
    // copied as they are.
    const bool oneBit = bc == 1;
    if (!Dest->AllocateBits(static_cast<uint32_t>(w), static_cast<uint32_t>(h), oneBit ? 1 : 24))
        return 0;
    for (int32_t y = 0; y < h; ++y) {
        auto* o = static_cast<uint8_t*>(Dest->GetScanLine(y));
        const auto* s = static_cast<const uint8_t*>(tmp.GetScanLine(y));
        if (!oneBit) {
            std::memcpy(o, s, static_cast<size_t>(w) * 3);
        } else if (tmp.PixelFormat() == TRSPixelFormat::rs1g) {
            std::memcpy(o, s, static_cast<size_t>((w + 7) / 8));
        } else {
            // A coloured two-entry table drawn onto black and white: light colours white.
            const auto* px = reinterpret_cast<const TRGB*>(s);
            for (int32_t x = 0; x < w; ++x)
                SetBit(o, x, RGBToGray(px[x]) >= 128);
        }
    }
    return bc;
}

// ---------------------------------------------------------------------------
// Rows and bits

const TRGB* BitExpansionTable() {
    // Eight pixels for each byte value, leftmost bit first: the entries for v start at 8 x v, and
    // for 0xA0 the first and third are white. The table is built once, on first use.
    static const std::array<TRGB, 256 * 8> table = [] {
        std::array<TRGB, 256 * 8> t{};
        for (int v = 0; v < 256; ++v)
            for (int b = 0; b < 8; ++b) {
                const uint8_t c = (v & (0x80 >> b)) ? 255 : 0;
                t[static_cast<size_t>(v * 8 + b)] = TRGB{c, c, c};
            }
        return t;
    }();
    return table.data();
}

// Callers must use the returned pointer: it is Buffer for the converted formats but the bitmap's
// row itself for rs24RGB. Buffer needs room for Width pixels.
void* GetRowAs24Bit(TRSBitmap* Bitmap, int32_t Row, void* Buffer, bool Copy) {
    if (!Bitmap)
        return Buffer;
    const int32_t w = Bitmap->Width();
    auto* out = static_cast<TRGB*>(Buffer);
    switch (Bitmap->PixelFormat()) {
    case TRSPixelFormat::rs1g: {
        const auto* s = static_cast<const uint8_t*>(Bitmap->GetSegment(Row, 0, w));
        const TRGB* table = BitExpansionTable();
        const int32_t full = w / 8;
        for (int32_t i = 0; i < full; ++i)
            std::memcpy(out + 8 * i, table + 8 * s[i], 8 * sizeof(TRGB));
        // The last byte gives only the pixels that belong to the row: a width of 10 takes one full
        // byte and then two pixels.
        if (w % 8)
            std::memcpy(out + 8 * full, table + 8 * s[full], static_cast<size_t>(w % 8) * sizeof(TRGB));
        return Buffer;
    }
    case TRSPixelFormat::rs8p: {
        const auto* s = static_cast<const uint8_t*>(Bitmap->GetSegment(Row, 0, w));
        for (int32_t x = 0; x < w; ++x)
            out[x] = Bitmap->GetPalette(s[x]);
        return Buffer;
    }
    case TRSPixelFormat::rs8g:
    case TRSPixelFormat::rs16g: {
        const bool is16 = Bitmap->PixelFormat() == TRSPixelFormat::rs16g;
        const void* s = Bitmap->GetSegment(Row, 0, w);
        const auto black = static_cast<int32_t>(Trunc(Bitmap->BlackValue()));
        const auto white = static_cast<int32_t>(Trunc(Bitmap->WhiteValue()));
        // Equal limits would divide by zero, so the values are then taken plainly, a 16-bit one by
        // its high byte.
        const bool stretch = black != white;
        for (int32_t x = 0; x < w; ++x) {
            int32_t v = is16 ? static_cast<const uint16_t*>(s)[x] : static_cast<const uint8_t*>(s)[x];
            uint8_t g;
            if (stretch) {
                // The limits are ordered for the clamp, because white may lie below black, which
                // inverts the picture. With black 100 and white 200 a value of 150 gives 127, and
                // with the two exchanged also 127.
                v = std::clamp(v, std::min(black, white), std::max(black, white));
                g = ClampByte(
                    static_cast<int32_t>(Trunc(static_cast<double>(v - black) / (white - black) * 255)));
            } else {
                g = static_cast<uint8_t>(is16 ? v >> 8 : v);
            }
            out[x] = TRGB{g, g, g};
        }
        return Buffer;
    }
    case TRSPixelFormat::rs24RGB: {
        // No conversion is needed, so the bitmap's row is handed out, and writing through the
        // pointer changes the bitmap. Buffer is filled only when Copy asks for it.
        void* row = Bitmap->GetScanLine(Row);
        if (Copy && Buffer && row)
            std::memcpy(Buffer, row, static_cast<size_t>(w) * 3);
        return row;
    }
    default:
        return Buffer;
    }
}

// Copies Count bits, the highest bit of a byte being its first. For SrcBit 3, DestBit 6 and Count
// 4 two destination bytes change: the first through mask 0x03, the second through mask 0xC0, and
// all other bits in them survive.
void CopyBits(void* Dest, const void* Src, int32_t DestBit, int32_t SrcBytes, int32_t Count, int32_t SrcBit) {
    if (Count < 1 || DestBit < 0 || SrcBit < 0 || !Dest || !Src)
        return;
    const auto* s = static_cast<const uint8_t*>(Src) + SrcBit / 8;
    auto* d = static_cast<uint8_t*>(Dest) + DestBit / 8;
    const int32_t so = SrcBit % 8, dof = DestBit % 8;
    const int64_t avail = std::max<int32_t>(0, SrcBytes); // counted from byte SrcBit div 8
    // Bytes beyond the source read as 0. Each step also looks at the following byte, which for the
    // last bits may no longer belong to the source.
    auto srcByte = [&](int64_t i) -> uint32_t { return i < avail ? s[i] : 0; };
    // Source bits aligned to the destination's offset, eight at a time.
    const int64_t lastBit = dof + static_cast<int64_t>(Count); // exclusive, relative to d
    const int64_t nBytes = (lastBit + 7) / 8;
    for (int64_t i = 0; i < nBytes; ++i) {
        // Bits of destination byte i come from source bit positions (8i - dof + so) ...
        const int64_t first = i * 8 - dof + so; // source bit index of this byte's bit 7
        uint32_t v;
        if (first >= 0) {
            // Two neighbouring source bytes are joined and the wanted eight bits cut out. In the
            // example above, byte 1 starts at source bit 5, so the pair is shifted right by 3.
            const int64_t bi = first / 8;
            const int sh = static_cast<int>(first % 8);
            v = ((srcByte(bi) << 8 | srcByte(bi + 1)) >> (8 - sh)) & 0xFF;
        } else {
            // Happens only for the first byte, when the destination's offset is greater than the
            // source's: the bits move right, and the gap on the left is hidden by the mask.
            v = (srcByte(0) >> (-first)) & 0xFF;
        }
        // Keep the destination bits outside [dof, lastBit).
        const int64_t lo = std::max<int64_t>(dof - i * 8, 0);     // first covered bit of this byte
        const int64_t hi = std::min<int64_t>(lastBit - i * 8, 8); // one past the last
        const uint32_t mask = (0xFFu >> lo) & ~(0xFFu >> hi) & 0xFF;
        d[i] = static_cast<uint8_t>((d[i] & ~mask) | (v & mask));
    }
}

// Does bit by bit what CopyBits does by bytes. It has no source length to go by, so all Count bits
// must really be there.
void CopyBitsByBit(void* Dest, const void* Src, int32_t DestBit, int32_t Count, int32_t SrcBit) {
    if (Count < 1 || DestBit < 0 || SrcBit < 0 || !Dest || !Src)
        return;
    for (int32_t i = 0; i < Count; ++i)
        SetBit(Dest, DestBit + i, GetBit(Src, SrcBit + i) != 0);
}

// The weights are per cent: with 30, 59 and 11 the colour 200, 100, 50 gives 124. The result is
// not clamped, so it stays within 0..255 only while the weights are not negative and add up to 100
// at most.
int32_t RGBToGray(TRGB c) {
    const auto* s = GetGlobalSettings();
    return (c.r * s->RedToGrayCoef() + c.g * s->GreenToGrayCoef() + c.b * s->BlueToGrayCoef()) / 100;
}

int32_t NearestPaletteIndex(const TRGB* Palette, int32_t Count, int32_t Color) {
    if (!Palette || Count <= 0)
        return 0;
    const int32_t r = (Color >> 16) & 0xFF, g = (Color >> 8) & 0xFF, b = Color & 0xFF;
    // The greatest possible distance is 3 x 255 = 765, so the first entry always replaces the
    // starting value. Of equally near entries the lowest index wins, and an empty palette gives 0.
    int32_t best = 1000, result = 0;
    for (int32_t i = 0; i < Count; ++i) {
        const int32_t dist =
            std::abs(Palette[i].r - r) + std::abs(Palette[i].g - g) + std::abs(Palette[i].b - b);
        if (dist < best) {
            best = dist;
            result = i;
        }
    }
    return result;
}

void ApplyGammaToDIB(TRSPackedDIB& DIB, double Gamma) {
    // Written as a negation so that a Gamma that is not a number is turned away too. DIBs other
    // than uncompressed 24-bit ones stay unchanged without a report.
    if (!(Gamma > 0) || DIB.size() < 40)
        return;
    const uint8_t* d = DIB.data();
    const uint32_t hs = Rd32(d);
    if (hs < 40 || hs > DIB.size() || Rd32(d + 16) != BI_RGB || Rd16(d + 14) != 24)
        return;
    const auto w = static_cast<int32_t>(Rd32(d + 4));
    const auto hRaw = static_cast<int32_t>(Rd32(d + 8));
    if (w <= 0 || hRaw == 0 || hRaw == std::numeric_limits<int32_t>::min())
        return;
    const int64_t h = hRaw < 0 ? -static_cast<int64_t>(hRaw) : hRaw;
    // Even a 24-bit DIB may carry a colour table, which has to be skipped. The size is taken in 64
    // bits, and hs was compared with the block's size above, so the subtraction below cannot wrap.
    const uint64_t table = static_cast<uint64_t>(Rd32(d + 32)) * 4;
    const int64_t rowLen = ((static_cast<int64_t>(w) * 24 + 31) / 32) * 4;
    if (table > DIB.size() - hs)
        return;
    const size_t offset = hs + static_cast<size_t>(table);
    int64_t need = 0;
    if (!CheckedMulSize(rowLen, h, need) || static_cast<uint64_t>(need) > DIB.size() - offset)
        return;
    uint8_t t[256];
    // One table serves all three channels. With Gamma 2 the value 64 becomes the root of 64 / 255,
    // 0.501, times 255, which is 128; 0 and 255 stay.
    for (int i = 0; i < 256; ++i)
        t[i] = ClampByte(static_cast<int32_t>(Round(std::pow(i / 255.0, 1.0 / Gamma) * 255)));
    for (int64_t y = 0; y < h; ++y) {
        uint8_t* row = DIB.data() + offset + y * rowLen;
        // Stops after the pixels, so the padding bytes keep their values.
        for (int64_t i = 0; i < static_cast<int64_t>(w) * 3; ++i)
            row[i] = t[row[i]];
    }
}

namespace {

#ifdef RS_DIBHELPERS_X86
// Five pixels per 16-byte block: the block's last byte (the first byte of the sixth pixel)
// is stored as it was read, and the next block starts on it. So a row in place reads every
// byte before it is changed, and a copy writes that byte again with the next block. Eight
// blocks are loaded before any is stored: in place, a load that overlaps a store just made
// waits for it, which one block at a time would do on every block.
__attribute__((target("ssse3"))) int64_t SwapRGBSsse3(uint8_t* d, const uint8_t* s, int64_t bytes) {
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    constexpr int kBlocks = 8;
    int64_t i = 0;
    // Eight blocks reach 15 x 7 + 16 = 121 bytes, one more than the 120 the loop advances, hence
    // the + 1.
    for (; i + 15 * kBlocks + 1 <= bytes; i += 15 * kBlocks) {
        __m128i v[kBlocks];
        for (int k = 0; k < kBlocks; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 15 * k));
        for (int k = 0; k < kBlocks; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 15 * k), _mm_shuffle_epi8(v[k], swap));
    }
    // Single blocks for the rest, as long as 16 bytes remain. The count returned is a multiple of
    // 15 and so ends on a whole pixel: for 10 pixels it is 15, and the caller does the other five.
    for (; i + 16 <= bytes; i += 15)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), swap));
    return i;
}
#endif

} // namespace

// Exchanges the first and third byte of n pixels. Dest may be the same row as Src, which is how
// SwapRGB uses it.
void SwapRGBCopy(void* Dest, const void* Src, int32_t n) {
    auto* d = static_cast<uint8_t*>(Dest);
    const auto* s = static_cast<const uint8_t*>(Src);
    if (n <= 0)
        return;
    int64_t done = 0;
#ifdef RS_DIBHELPERS_X86
    if (PixelRowSimdEnabled())
        done = SwapRGBSsse3(d, s, int64_t{n} * 3);
#endif
    d += done;
    s += done;
    for (int32_t i = static_cast<int32_t>(done / 3); i < n; ++i, d += 3, s += 3) {
        // All three bytes are read before any is written, because both rows may be the same one.
        const uint8_t b0 = s[0], b1 = s[1], b2 = s[2];
        d[0] = b2;
        d[1] = b1;
        d[2] = b0;
    }
}

void SwapRGB(void* Pixels, int32_t n) {
    SwapRGBCopy(Pixels, Pixels, n);
}

void SwapRGB48(void* Pixels, int32_t n) {
    auto* p = static_cast<uint8_t*>(Pixels);
    // Exchanges the outer two 16-bit words of each pixel and keeps the byte order within them, so
    // it works for either order.
    for (int32_t i = 0; i < n; ++i, p += 6) {
        std::swap(p[0], p[4]);
        std::swap(p[1], p[5]);
    }
}

// ---------------------------------------------------------------------------
// Raw video frames

namespace {

// The decoders never allocate: the caller gives the bitmap its size and format beforehand, and
// anything else is refused here.
bool FrameOK(const void* Data, TRSBitmap* Bitmap) {
    return Data && Bitmap && Bitmap->PixelFormat() == TRSPixelFormat::rs24RGB && !Bitmap->IsEmpty();
}

// A negative need comes from a size that could not be represented and never fits.
bool Fits(size_t DataSize, int64_t Need) {
    return Need >= 0 && static_cast<uint64_t>(Need) <= DataSize;
}

// Row i of the frame in the bitmap: for frames stored bottom-up, row 0 is the bitmap's last.
TRGB* FrameRow(TRSBitmap* Bitmap, int32_t i, bool TopDown) {
    return static_cast<TRGB*>(Bitmap->GetScanLine(TopDown ? i : Bitmap->Height() - 1 - i));
}

TRGB Studio(int32_t Y, int32_t U, int32_t V) {
    TRGB c;
    StudioYCbCrToRGB(Y, U, V, c);
    return c;
}

// The integer BT.601 formula, its chroma terms worked out once for the pixels that share
// them. Shifting right by 8 and clamping gives what dividing toward zero and clamping gives:
// the two differ only below 0, where both clamp to 0.
struct TChroma601 {
    int32_t B, G, R;
};

// Factors are scaled by 256. A neutral pair, U = V = 128, gives three zeros, so that only luma is
// left.
inline TChroma601 Chroma601(int32_t U, int32_t V) {
    return {516 * (U - 128), -100 * (U - 128) - 208 * (V - 128), 409 * (V - 128)};
}

// v >> 8 clamped to 0..255, by a table over every v the formula reaches (Y, U and V bytes).
constexpr int32_t kClamp601Low = (298 * 0 - 4640 - 516 * 128) >> 8,
                  kClamp601High = (298 * 255 - 4640 + 516 * 127) >> 8;
// The extremes come from blue, which has the largest factor: -277 to 534, 812 entries. The pointer
// returned is moved by 277, so negative values can be used as an index directly.
const uint8_t* Clamp601Table() {
    static const auto table = [] {
        std::array<uint8_t, kClamp601High - kClamp601Low + 1> t{};
        for (int32_t v = kClamp601Low; v <= kClamp601High; ++v)
            t[static_cast<size_t>(v - kClamp601Low)] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        return t;
    }();
    return table.data() - kClamp601Low;
}

// The index is not checked, so v must be a sum Put601 can make from bytes.
inline uint8_t Shift8Clamp(int32_t v) {
    static const uint8_t* const table = Clamp601Table();
    return table[v >> 8];
}

inline void Put601(TRGB& o, int32_t Y, const TChroma601& c) {
    // 4640 is 298 x 16 less 128, so it removes the black level of 16 and rounds. Y = 16 gives 128,
    // which shifts to 0; Y = 235 gives 65390, which shifts to 255.
    const int32_t e = 298 * Y - 4640;
    o.b = Shift8Clamp(e + c.B);
    o.g = Shift8Clamp(e + c.G);
    o.r = Shift8Clamp(e + c.R);
}

// Packed frames: each row is a sequence of groups of BytesPerGroup bytes holding
// PixelsPerGroup pixels (the last group of a row may hold fewer pixels but has all its
// bytes). Group (s, o, n) writes the n pixels o[0 .. n - 1] from the group's bytes s.
// Rows start Pitch bytes apart (0: packed one after the other); the last row needs only its
// groups, not its padding.
template <typename TGroup>
bool DecodeGroups(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t PixelsPerGroup,
                  int32_t BytesPerGroup, TGroup Group, int32_t Pitch = 0) {
    if (!FrameOK(Data, Bitmap) || Pitch < 0)
        return false;
    const int32_t w = Bitmap->Width(), h = Bitmap->Height();
    const int64_t rowBytes = (static_cast<int64_t>(w) + PixelsPerGroup - 1) / PixelsPerGroup * BytesPerGroup;
    const int64_t pitch = Pitch ? Pitch : rowBytes;
    int64_t need = 0;
    // Three pixels by two rows in groups of 2 pixels and 4 bytes, with a pitch of 12, need 12 + 8
    // = 20 bytes. A pitch shorter than a row's groups is refused.
    if (pitch < rowBytes || !CheckedMulSize(pitch, int64_t{h} - 1, need) ||
        !CheckedAddSize(need, rowBytes, need) || !Fits(DataSize, need))
        return false;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = static_cast<const uint8_t*>(Data) + y * pitch;
        TRGB* o = FrameRow(Bitmap, y, TopDown);
        // The last group of a row gets only the pixels left, so with a width of 3 the second group
        // of two is told to write one.
        for (int32_t x = 0; x < w; x += PixelsPerGroup, s += BytesPerGroup)
            Group(s, o + x, std::min(PixelsPerGroup, w - x));
    }
    return true;
}

// Packed 4:2:2 frames: 4 bytes per 2 pixels at the given offsets of Y0, U, Y1, V.
template <int Y0, int U, int Y1, int V, bool IntegerFormula>
bool Decode422(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t Pitch = 0) {
    // Both pixels of a group share U and V. The second is written only when n allows, as with an
    // odd width it would lie beyond the row. The formula is chosen at compile time, so the loop
    // contains no test for it.
    return DecodeGroups(
        Data, DataSize, Bitmap, TopDown, 2, 4,
        [](const uint8_t* s, TRGB* o, int32_t n) {
            if constexpr (IntegerFormula) {
                const TChroma601 c = Chroma601(s[U], s[V]);
                Put601(o[0], s[Y0], c);
                if (n > 1)
                    Put601(o[1], s[Y1], c);
            } else {
                o[0] = Studio(s[Y0], s[U], s[V]);
                if (n > 1)
                    o[1] = Studio(s[Y1], s[U], s[V]);
            }
        },
        Pitch);
}

// Planar 4:2:0 / 4:1:0 frames: a Y plane, then two chroma planes of ceil(w / Sub) x
// ceil(h / Sub), U first or V first. Luma rows start LumaPitch bytes apart, chroma rows
// ChromaPitch bytes apart (0: packed); every plane holds its rows whole, padding included.
bool DecodePlanar(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t Sub,
                  bool UFirst, int32_t LumaPitch = 0, int32_t ChromaPitch = 0) {
    if (!FrameOK(Data, Bitmap) || LumaPitch < 0 || ChromaPitch < 0)
        return false;
    const int32_t w = Bitmap->Width(), h = Bitmap->Height();
    const int64_t cw = (static_cast<int64_t>(w) + Sub - 1) / Sub,
                  ch = (static_cast<int64_t>(h) + Sub - 1) / Sub;
    // A pitch of 0 means packed rows, which is why the pitches actually used are worked out before
    // they are compared with the row lengths.
    const int64_t lp = LumaPitch ? LumaPitch : w, cp = ChromaPitch ? ChromaPitch : cw;
    if (lp < w || cp < cw)
        return false;
    const int64_t ySize = lp * h, cSize = cp * ch; // below 2^63 for 31-bit sides and pitches
    if (!Fits(DataSize, LumaPitch || ChromaPitch ? ySize + 2 * cSize : PlanarFrameBytes(w, h, Sub)))
        return false;
    const auto* base = static_cast<const uint8_t*>(Data);
    // The planes follow each other without a gap. UFirst decides which chroma plane lies directly
    // behind the luma.
    const uint8_t* uPlane = base + ySize + (UFirst ? 0 : cSize);
    const uint8_t* vPlane = base + ySize + (UFirst ? cSize : 0);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* sy = base + y * lp;
        // Sub luma rows share one chroma row, and the same holds for columns: with Sub 4, rows 0
        // to 3 use chroma row 0.
        const uint8_t* su = uPlane + (y / Sub) * cp;
        const uint8_t* sv = vPlane + (y / Sub) * cp;
        TRGB* o = FrameRow(Bitmap, y, TopDown);
        for (int32_t x = 0; x < w; ++x)
            o[x] = Studio(sy[x], su[x / Sub], sv[x / Sub]);
    }
    return true;
}

// Scales with rounding so that the greatest value becomes 255: 16 in 5 bits gives 132, 32 in 6
// bits gives 130.
uint8_t Expand(uint32_t v, int bits) {
    const uint32_t max = (1u << bits) - 1;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
}

} // namespace

bool DecodeIYU1(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    return DecodeGroups(Data, DataSize, Bitmap, TopDown, 4, 6, [](const uint8_t* s, TRGB* o, int32_t n) {
        // A group holds U, two lumas, V and two more lumas, and its four pixels share the one
        // chroma pair.
        const uint8_t ys[4] = {s[1], s[2], s[4], s[5]};
        for (int32_t i = 0; i < n; ++i)
            o[i] = Studio(ys[i], s[0], s[3]);
    });
}

bool DecodeIYU2(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    return DecodeGroups(Data, DataSize, Bitmap, TopDown, 1, 3,
                        [](const uint8_t* s, TRGB* o, int32_t) { o[0] = Studio(s[1], s[0], s[2]); });
}

bool DecodeUYVY(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    // The template numbers are the byte positions of Y0, U, Y1 and V, here for the order U, Y, V,
    // Y.
    return Decode422<1, 0, 3, 2, false>(Data, DataSize, Bitmap, TopDown);
}

bool DecodeYVYU(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    return Decode422<0, 3, 2, 1, false>(Data, DataSize, Bitmap, TopDown);
}

bool DecodeYUY2(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    // The same 4:2:2 sampling as above, but computed with the integer formula, so its colours need
    // not equal those of DecodeUYVY to the last step.
    return Decode422<0, 1, 2, 3, true>(Data, DataSize, Bitmap, TopDown);
}

bool DecodeYUY2Rows(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t Pitch) {
    // As DecodeYUY2, for rows that start Pitch bytes apart; 0 again means packed.
    return Decode422<0, 1, 2, 3, true>(Data, DataSize, Bitmap, TopDown, Pitch);
}

bool DecodeY41P(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    return DecodeGroups(Data, DataSize, Bitmap, TopDown, 8, 12, [](const uint8_t* s, TRGB* o, int32_t n) {
        // Eight pixels in 12 bytes: the first four lumas alternate with two chroma pairs and the
        // other four follow in a row. Each pair colours four pixels.
        const uint8_t ys[8] = {s[1], s[3], s[5], s[7], s[8], s[9], s[10], s[11]};
        for (int32_t i = 0; i < n; ++i)
            o[i] = i < 4 ? Studio(ys[i], s[0], s[2]) : Studio(ys[i], s[4], s[6]);
    });
}

bool DecodeY211(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    return DecodeGroups(Data, DataSize, Bitmap, TopDown, 4, 4, [](const uint8_t* s, TRGB* o, int32_t n) {
        // Only two lumas are stored for four pixels, so each colour is worked out once and used
        // for two neighbours.
        const TRGB a = Studio(s[0], s[1], s[3]), b = Studio(s[2], s[1], s[3]);
        for (int32_t i = 0; i < n; ++i)
            o[i] = i < 2 ? a : b;
    });
}

bool DecodeCLJR(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    return DecodeGroups(Data, DataSize, Bitmap, TopDown, 4, 4, [](const uint8_t* s, TRGB* o, int32_t n) {
        const uint32_t word = Rd32(s);
        // 5-bit lumas and 6-bit chroma, brought to the 8-bit scale.
        const uint8_t u = Expand((word >> 6) & 0x3F, 6), v = Expand(word & 0x3F, 6);
        // Pixel 0 has the lowest luma bits: the four values start at bits 12, 17, 22 and 27, above
        // the two chroma values.
        for (int32_t i = 0; i < n; ++i)
            o[i] = Studio(Expand((word >> (12 + 5 * i)) & 0x1F, 5), u, v);
    });
}

bool DecodeYVU9(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    // One chroma sample for 4 x 4 pixels, with the V plane stored before the U plane.
    return DecodePlanar(Data, DataSize, Bitmap, TopDown, 4, false);
}

bool DecodeYV12(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    return DecodePlanar(Data, DataSize, Bitmap, TopDown, 2, false);
}

bool DecodeI420(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown) {
    // As YV12 but with the U plane first; taking one for the other would exchange the two chroma
    // channels.
    return DecodePlanar(Data, DataSize, Bitmap, TopDown, 2, true);
}

bool DecodeI420Rows(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t LumaPitch,
                    int32_t ChromaPitch) {
    return DecodePlanar(Data, DataSize, Bitmap, TopDown, 2, true, LumaPitch, ChromaPitch);
}

bool DecodeNV12(const void* Data, size_t DataSize, TRSBitmap* Bitmap, bool TopDown, int32_t LumaStride,
                int32_t ChromaStride) {
    if (!FrameOK(Data, Bitmap) || LumaStride < 0 || ChromaStride < 0)
        return false;
    const int32_t w = Bitmap->Width(), h = Bitmap->Height();
    const auto cw = static_cast<int32_t>((int64_t{w} + 1) / 2);
    // A stride of 0 picks the padded default, not packed rows as in the other decoders.
    const int64_t ls = LumaStride ? LumaStride : DefaultNV12LumaStride(w);
    const int64_t cs = ChromaStride ? ChromaStride : DefaultNV12ChromaStride(w);
    // A chroma row holds two bytes for every started pair of pixels, so a width of 5 needs at
    // least 6.
    if (ls < w || cs < static_cast<int64_t>(cw) * 2)
        return false;
    if (!Fits(DataSize, NV12FrameBytes(w, h, ls, cs)))
        return false;
    // Cannot overflow: the size check above has already multiplied these two numbers with a test.
    const int64_t ySize = ls * h;
    const auto* base = static_cast<const uint8_t*>(Data);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* sy = base + y * ls;
        const uint8_t* sc = base + ySize + (y / 2) * cs;
        TRGB* o = FrameRow(Bitmap, y, TopDown);
        // x stays even, so bytes x and x + 1 of the chroma row are the U and V of pixels x and x +
        // 1. With an odd width the last pair is still complete, and only its second pixel is left
        // out.
        for (int32_t x = 0; x < w; x += 2) {
            const TChroma601 c = Chroma601(sc[x], sc[x + 1]);
            Put601(o[x], sy[x], c);
            if (x + 1 < w)
                Put601(o[x + 1], sy[x + 1], c);
        }
    }
    return true;
}

} // namespace rs
