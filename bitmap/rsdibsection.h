#pragma once
// Two small pixel containers beside TRSBitmap:
//  - TRSDibbitmap, a device-independent bitmap section: a 1-bit (black and white) or
//    24-bit image whose rows are laid out bottom-up exactly like the pixels of a packed
//    DIB, so its bits can be handed on or read directly;
//  - TRSWorkBitmap, a scratch matrix of fixed-size cells (bytes, words, 24-bit colours,
//    integers, singles, doubles or bits) for the workers of image processing.
// And HasPartialAlpha, the test of an alpha channel for values other than 0 and 255.
//
// The section is a memory image of our own: no device context is attached to it.
#include <array>
#include <cstdint>
#include <vector>

#include "rsdefs.h"
#include "rsxbitmaps.h"

namespace rs {

// Compression values of a DIB header.
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr uint32_t BI_JPEG = 4;
inline constexpr uint32_t BI_PNG = 5;
inline constexpr uint32_t BI_ALPHABITFIELDS = 6;

// The 40-byte header of a device-independent bitmap, as fields (read and written field by
// field, little-endian, by the DIB helpers).
struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
inline constexpr int32_t SizeOfBitmapInfoHeader = 40;

// One colour-table entry of a DIB (blue, green, red, reserved).
struct TRGBQuad {
    uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
    friend constexpr bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

// A DIB section: Width x Height pixels of 1 or 24 bits (a copy of a 32-bit section may
// hold 32), rows of RowLen = CalcRowLength (Width, BitCount, 32) bytes stored bottom-up:
// row R lies at Bits + (Height - R - 1) x RowLen. The colour table is black (entry 0) and
// white (entry 1), so 1-bit sections are black and white. Not resizable by the width and
// height writes; AllocateBits gives it a new size.
class TRSDibbitmap : public TRSBaseBitmap {
  public:
    TRSDibbitmap();
    ~TRSDibbitmap() override;

    // False when either side is 0 (the present pixels stay then) or the bit count is not
    // one of 1, 4, 8, 16, 24 and 32. Otherwise the previous pixels are freed and the new
    // size stored; false when the RowLen x Height bytes cannot be had (the section keeps
    // the new size, has no pixels, and GetScanLine gives nullptr). Pixels start zero.
    bool AllocateBits(uint32_t BmpWidth, uint32_t BmpHeight, uint32_t BmpBitCount);
    // Only rs1g (1 bit) and rs24RGB (24 bits); every other format gives false.
    bool Allocate(int32_t ImageWidth, int32_t ImageHeight, TRSPixelFormat ImagePixelFormat) override;
    using TRSBaseBitmap::Allocate; // the fill-colour form is not provided (EAbstractError)
    // Frees the pixels; size, bit count and Bits become zero.
    void FreeBits();

    // Address of row Row (0 = top): Bits + (Height - Row - 1) x RowLen; no range check.
    // nullptr while there are no pixels.
    void* GetScanLine(int32_t Row) override;
    int32_t GetBitCount() const override { return static_cast<int32_t>(fBitCount); }
    int32_t GetWidth() const override { return static_cast<int32_t>(fWidth); }
    int32_t GetHeight() const override { return static_cast<int32_t>(fHeight); }
    int32_t GetRowLen() const override { return static_cast<int32_t>(fRowLen); }
    // rs1g for 1 bit, rs24RGB for 24 bits, rsNull otherwise.
    TRSPixelFormat GetPixelFormat() const override;
    // Raise "Cannot resize TRSDibBitmap".
    void SetWidth(int32_t Value) override;
    void SetHeight(int32_t Value) override;

    // A TRSDibbitmap Source is copied (size, bit count and all pixel bytes); any other
    // source does nothing.
    void Assign(TObject* Source) override;
    void AssignImage(TRSBaseBitmap* Source) override;

    // The section has no palette of its own.
    TRGB GetPalette(int32_t index) const override;
    TRGB* GetPaletteBuffer() override { return nullptr; }
    int32_t GetPaletteLength() const override { return 0; }
    int32_t GetPaletteUsed() const override { return 0; }
    void SetPalette(int32_t, TRGB) override {}
    void SetPaletteUsed(int32_t) override {}
    void CopyPaletteTo(TRSBaseBitmap*) override {}

    // First byte of the pixels (the bottom row); nullptr without pixels.
    uint8_t* Bits() const { return fBits; }
    // The header describing the pixels (biHeight positive: bottom-up) and its two-entry
    // colour table.
    const TBitmapInfoHeader& BitmapInfoHeader() const { return fBitmapInfoHeader1; }
    const std::array<TRGBQuad, 2>& ColorTable() const { return fColorTable; }

  private:
    uint32_t fWidth = 0;
    uint32_t fHeight = 0;
    uint32_t fBitCount = 0;
    uint32_t fRowLen = 0;
    TBitmapInfoHeader fBitmapInfoHeader1;
    std::array<TRGBQuad, 2> fColorTable;
    uint8_t* fBits = nullptr;
};

// A scratch matrix of cells of BitCount bits: RowLen = CalcRowLength (Width, BitCount, 32)
// bytes per row, held in one block (bottom-up like a DIB: row R at Bits + (Height - R - 1)
// x RowLen) or, when no block of that size can be had and AutoFragmentBitmap is on, in
// fragments of RowsPerFragment rows (top-down: row R in fragment R div RowsPerFragment at
// (R mod RowsPerFragment) x RowLen). Cells start zero. Not copyable.
class TRSWorkBitmap : public TObject {
  public:
    TRSWorkBitmap(int32_t BmpWidth, int32_t BmpHeight, int32_t BmpBitCount);
    ~TRSWorkBitmap() override;
    TRSWorkBitmap(const TRSWorkBitmap&) = delete;
    TRSWorkBitmap& operator=(const TRSWorkBitmap&) = delete;

    // Nothing when size and bit count are unchanged; otherwise frees and allocates anew.
    // A side of 0 or less leaves the bitmap empty. Raises EOutOfMemory when neither a block
    // nor fragments can be had, ERSException for a bit count of 0 or less.
    void AllocateBits(int32_t BmpWidth, int32_t BmpHeight, int32_t BmpBitCount);
    // Frees the pixels and zeroes every field.
    void FreeBits();

    int32_t Width() const { return fWidth; }
    int32_t Height() const { return fHeight; }
    int32_t BitCount() const { return fBitCount; }
    int32_t Rowlen() const { return fRowLen; }
    // The single block, or nullptr (fragments or empty).
    uint8_t* Bits() const { return fBits; }
    int32_t RowsPerFragment() const { return fRowsPerFragment; }
    int32_t FragmentsCount() const { return static_cast<int32_t>(fFragments.size()); }

    // Address of row Row (no range check).
    uint8_t* GetScanline(int32_t Row) const;
    // Address of cell (Row, Col) of 1, 2, 3, 4, 4 and 8 bytes.
    uint8_t* GetPByte(int32_t Row, int32_t Col) const { return GetScanline(Row) + Col; }
    uint16_t* GetPWord(int32_t Row, int32_t Col) const {
        return reinterpret_cast<uint16_t*>(GetScanline(Row) + static_cast<intptr_t>(Col) * 2);
    }
    TRGB* GetPRGB(int32_t Row, int32_t Col) const {
        return reinterpret_cast<TRGB*>(GetScanline(Row) + static_cast<intptr_t>(Col) * 3);
    }
    float* GetPSingle(int32_t Row, int32_t Col) const {
        return reinterpret_cast<float*>(GetScanline(Row) + static_cast<intptr_t>(Col) * 4);
    }
    int32_t* GetPInteger(int32_t Row, int32_t Col) const {
        return reinterpret_cast<int32_t*>(GetScanline(Row) + static_cast<intptr_t>(Col) * 4);
    }
    double* GetPDouble(int32_t Row, int32_t Col) const {
        return reinterpret_cast<double*>(GetScanline(Row) + static_cast<intptr_t>(Col) * 8);
    }
    // Sets (Value <> 0) or clears bit Col of row Row; bit 0 is the most significant bit of
    // the row's first byte.
    void SetBit(int32_t Row, int32_t Col, int32_t Value);

  private:
    bool AllocateFragments();
    void FreeFragments();

    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int32_t fBitCount = 0;
    int32_t fRowLen = 0;
    uint8_t* fBits = nullptr;
    int32_t fRowsPerFragment = 0;
    std::vector<uint8_t*> fFragments;
};

// False without alpha channel; otherwise true as soon as one alpha value is neither 0 nor
// 255. Never creates the alpha channel.
bool HasPartialAlpha(TRSBitmap* Bitmap);

} // namespace rs
