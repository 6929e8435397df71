/*
 * Holds uncompressed pixels in memory for two bitmap classes and tests an alpha channel for
 * intermediate values. TRSDibbitmap keeps one bottom-up block beside a matching info header and
 * reports most failures by returning false; TRSWorkBitmap throws instead, and falls back to
 * several row fragments when one block cannot be had. In both, AllocateBits fixes the size and row
 * length, the scan-line getters turn a row number into an address from those fields, and FreeBits
 * returns the object to empty. Row pointers therefore last no longer than the current allocation.
 */
#include "rsdibsection.h"

#include <cstring>
#include <limits>

#include "rsmessages.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsutils_mem.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {
// The formats a DIB section holds: black-and-white bits and 24-bit colour.
constexpr TRSFormatRule kSectionFormats[] = {{TRSPixelFormat::rs1g, TRSPixelFormat::rs1g},
                                             {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs24RGB}};
} // namespace

// ---------------------------------------------------------------------------
// TRSDibbitmap

TRSDibbitmap::TRSDibbitmap() {
    // Entry 0 is black and entry 1 white, so a set bit in a 1-bit section shows as white.
    fColorTable[0] = TRGBQuad{0, 0, 0, 0};
    fColorTable[1] = TRGBQuad{255, 255, 255, 0};
}

TRSDibbitmap::~TRSDibbitmap() {
    FreeBits();
}

bool TRSDibbitmap::AllocateBits(uint32_t BmpWidth, uint32_t BmpHeight, uint32_t BmpBitCount) {
    if (BmpWidth == 0 || BmpHeight == 0)
        return false;
    switch (BmpBitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    if (BmpWidth > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
        BmpHeight > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        return false;
    // Refusals above leave the current image intact; from here on it is gone, even if the new
    // allocation fails.
    FreeBits();
    fWidth = BmpWidth;
    fHeight = BmpHeight;
    fBitCount = BmpBitCount;
    // Rows are padded to 32 bits: 10 pixels at 24 bits take 30 bytes and are stored in 32.
    const int64_t rowLen =
        CalcRowLength(static_cast<int32_t>(BmpWidth), static_cast<int32_t>(BmpBitCount), 32);
    // A row length beyond int32_t becomes 0, which the size check below turns into a failure. A
    // width of 2147483647 at 32 bits, for instance, would need 8589934588 bytes.
    fRowLen = rowLen > std::numeric_limits<int32_t>::max() ? 0 : static_cast<uint32_t>(rowLen);
    fBitmapInfoHeader1 = TBitmapInfoHeader{};
    fBitmapInfoHeader1.biBitCount = static_cast<uint16_t>(BmpBitCount);
    fBitmapInfoHeader1.biWidth = static_cast<int32_t>(BmpWidth);
    fBitmapInfoHeader1.biHeight = static_cast<int32_t>(BmpHeight);
    int64_t size = 0;
    if (fRowLen == 0 || !CheckedMulSize(fRowLen, fHeight, size) || size > std::numeric_limits<int32_t>::max())
        return false;
    fBitmapInfoHeader1.biSizeImage = static_cast<uint32_t>(size);
    fBits = static_cast<uint8_t*>(AllocGlobalMemory(size));
    return fBits != nullptr;
}

bool TRSDibbitmap::Allocate(int32_t ImageWidth, int32_t ImageHeight, TRSPixelFormat ImagePixelFormat) {
    if (ImageWidth < 0 || ImageHeight < 0)
        return false;
    // Narrower than AllocateBits, which also takes 4, 8, 16 and 32 bits.
    if (!FindFormatRule(kSectionFormats, ImagePixelFormat))
        return false;
    return AllocateBits(static_cast<uint32_t>(ImageWidth), static_cast<uint32_t>(ImageHeight),
                        PixelLayout(ImagePixelFormat).BitsPerPixel);
}

void TRSDibbitmap::FreeBits() {
    void* p = fBits;
    FreeGlobalMemory(p);
    fBits = nullptr;
    fWidth = fHeight = fBitCount = fRowLen = 0;
    fBitmapInfoHeader1.biWidth = fBitmapInfoHeader1.biHeight = 0;
    fBitmapInfoHeader1.biBitCount = 0;
    fBitmapInfoHeader1.biSizeImage = 0;
}

void* TRSDibbitmap::GetScanLine(int32_t Row) {
    if (!fBits)
        return nullptr;
    // Row 0 is the top of the image but lies last in memory: with 3 rows of 32 bytes, row 0 is at
    // offset 64 and row 2 at offset 0. Row is not range-checked.
    return fBits + (static_cast<int64_t>(fHeight) - Row - 1) * static_cast<int64_t>(fRowLen);
}

// Bit counts that AllocateBits accepts but that have no counterpart here, and an empty section,
// give rsNull.
TRSPixelFormat TRSDibbitmap::GetPixelFormat() const {
    switch (fBitCount) {
    case 1:
        return TRSPixelFormat::rs1g;
    case 24:
        return TRSPixelFormat::rs24RGB;
    default:
        return TRSPixelFormat::rsNull;
    }
}

void TRSDibbitmap::SetWidth(int32_t) {
    throw ERSException(SCannotResizeDib());
}

void TRSDibbitmap::SetHeight(int32_t) {
    throw ERSException(SCannotResizeDib());
}

// A source of another type is ignored and leaves this section as it was. Self-assignment must stop
// here too, because AllocateBits would free the very bits about to be copied.
void TRSDibbitmap::Assign(TObject* Source) {
    auto* src = dynamic_cast<TRSDibbitmap*>(Source);
    if (!src || src == this)
        return;
    if (src->fWidth == 0 || src->fHeight == 0) {
        FreeBits();
        return;
    }
    // Equal width, height and bit count give equal row lengths, so the whole block can be copied
    // at once, padding included.
    if (AllocateBits(src->fWidth, src->fHeight, src->fBitCount) && src->fBits)
        std::memcpy(fBits, src->fBits, static_cast<size_t>(fRowLen) * fHeight);
}

void TRSDibbitmap::AssignImage(TRSBaseBitmap* Source) {
    Assign(Source);
}

TRGB TRSDibbitmap::GetPalette(int32_t) const {
    return TRGB{};
}

// ---------------------------------------------------------------------------
// TRSWorkBitmap

TRSWorkBitmap::TRSWorkBitmap(int32_t BmpWidth, int32_t BmpHeight, int32_t BmpBitCount) {
    if (BmpWidth > 0 && BmpHeight > 0)
        AllocateBits(BmpWidth, BmpHeight, BmpBitCount);
}

TRSWorkBitmap::~TRSWorkBitmap() {
    FreeBits();
}

void TRSWorkBitmap::AllocateBits(int32_t BmpWidth, int32_t BmpHeight, int32_t BmpBitCount) {
    // An unchanged size keeps the buffer along with its old pixels; nothing is cleared.
    if (BmpWidth == fWidth && BmpHeight == fHeight && BmpBitCount == fBitCount)
        return;
    FreeBits();
    if (BmpWidth <= 0 || BmpHeight <= 0)
        return;
    if (BmpBitCount <= 0)
        throw ERSException(SInvalidBitCount());
    const int64_t rowLen = CalcRowLength(BmpWidth, BmpBitCount, 32);
    if (rowLen > std::numeric_limits<int32_t>::max())
        throw EOutOfMemory(SOutOfMemory());
    // These fields must be set before AllocateFragments, which reads fRowLen and fHeight.
    fWidth = BmpWidth;
    fHeight = BmpHeight;
    fBitCount = BmpBitCount;
    fRowLen = static_cast<int32_t>(rowLen);
    int64_t size = 0;
    if (CheckedMulSize(rowLen, BmpHeight, size) && size <= MaxMemoryBlockSize())
        fBits = static_cast<uint8_t*>(AllocLargeMemory(false, size));
    // Reached with no block either because the size exceeds MaxMemoryBlockSize or because the
    // allocation failed; both cases try fragments before giving up.
    if (!fBits && !AllocateFragments()) {
        FreeBits();
        throw EOutOfMemory(SOutOfMemory());
    }
}

bool TRSWorkBitmap::AllocateFragments() {
    // Only the fragments that hold rows (a short image needs fewer than planned).
    return pixdetail::AllocateRowFragments(fRowLen, fHeight, false, fFragments, fRowsPerFragment);
}

void TRSWorkBitmap::FreeFragments() {
    pixdetail::FreeRowFragments(fFragments);
    fRowsPerFragment = 0;
}

void TRSWorkBitmap::FreeBits() {
    void* p = fBits;
    FreeLargeMemory(p);
    fBits = nullptr;
    FreeFragments();
    fWidth = fHeight = fBitCount = fRowLen = 0;
}

// The single block is bottom-up, while fragments store rows top-down: with 100 rows per fragment,
// row 250 is row 50 of fragment 2. Fetch each row through this method rather than stepping a
// pointer from one row to the next.
uint8_t* TRSWorkBitmap::GetScanline(int32_t Row) const {
    if (fBits)
        return fBits + (static_cast<int64_t>(fHeight) - Row - 1) * fRowLen;
    if (fFragments.empty() || fRowsPerFragment <= 0)
        return nullptr;
    return fFragments[static_cast<size_t>(Row / fRowsPerFragment)] +
           static_cast<int64_t>(Row % fRowsPerFragment) * fRowLen;
}

// The leftmost pixel is the highest bit: Col 10 is byte 1, mask 0x20. The bitmap must be allocated
// and Row and Col within it, as neither is checked.
void TRSWorkBitmap::SetBit(int32_t Row, int32_t Col, int32_t Value) {
    uint8_t* b = GetScanline(Row) + (Col >> 3);
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (Col & 7));
    if (Value != 0)
        *b |= mask;
    else
        *b &= static_cast<uint8_t>(~mask);
}

// ---------------------------------------------------------------------------

bool HasPartialAlpha(TRSBitmap* Bitmap) {
    // A missing or empty alpha channel counts as having no partial alpha.
    if (!Bitmap)
        return false;
    TRSBitmap* alpha = Bitmap->AlphaChannelOpt();
    if (!alpha || alpha->IsEmpty())
        return false;
    const int32_t w = alpha->Width();
    for (int32_t y = 0; y < alpha->Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(alpha->GetSegment(y, 0, w));
        if (!row)
            continue;
        // Values 0 and 255 are fully transparent or opaque; the first value from 1 to 254 settles
        // the answer, so a purely on-or-off mask is scanned to its end and gives false.
        for (int32_t x = 0; x < w; ++x)
            if (row[x] != 0 && row[x] != 255)
                return true;
    }
    return false;
}

} // namespace rs
