// Storage of the pixel container: where the rows live, how that place is chosen, how a
// row pointer is had in each place, and how storage moves between bitmaps.
//
// Places:
//  - one memory block (bottom-up rows, 64-byte aligned, zero-filled, 128 spare bytes);
//  - memory fragments (top-down, each a zero-filled global block) when one block
//    cannot be had;
//  - a private temporary file (TRSFileBuffer) when the image is larger than MinFileSize
//    or memory cannot be had; rows are brought in one at a time as windows.
// All sizes are 64-bit and overflow-checked: an impossible request fails cleanly.
#include "rsxbitmaps.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>

#include "graphics.h"
#include "rsbitmapowner.h"
#include "rsfilebuffer.h"
#include "rsmessages.h"
#include "rssettings.h"
#include "rsutils_mem.h"
#include "rsutils_sys.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {

TRSPixelFormatConversion& ConversionSlot() {
    static TRSPixelFormatConversion conv;
    return conv;
}

std::atomic<int64_t> gMaxMemoryBlockSize{std::numeric_limits<int64_t>::max()};

bool ValidFormat(TRSPixelFormat PF) {
    const auto i = static_cast<int>(PF);
    return i > 0 && i < TRSPixelFormatCount;
}

// Bytes of one row of Width pixels of Bpp bits padded to Align bits, in 64 bits.
// false when the row does not fit the 32-bit row length of the container.
bool RowLength64(int32_t Width, int32_t Bpp, int32_t Align, int64_t& out) {
    if (Width < 0 || Bpp <= 0 || Align <= 0 || Align % 8 != 0)
        return false;
    const int64_t bits = static_cast<int64_t>(Width) * Bpp;
    out = ((bits + Align - 1) / Align) * (Align / 8);
    return out <= std::numeric_limits<int32_t>::max();
}

int64_t DefaultMinFileSize() {
    const int64_t def = GetGlobalSettings()->DefMinFileSize();
    if (def >= 0)
        return def;
    static const uint64_t phys = GetPhysicalMemory(false); // fixed for the process
    if (phys == 0)
        return 33554432;
    return static_cast<int64_t>(static_cast<double>(phys) / 1.1);
}

// Copies w x h pixels of Src at (x, y), already clipped to Src, into Dst at (dx, dy)
// (inside Dst). Both bitmaps have the same pixel size.
void CopyRectRows(TRSBitmap& Src, TRSBitmap& Dst, int32_t x, int32_t y, int32_t w, int32_t h, int32_t dx = 0,
                  int32_t dy = 0) {
    const int32_t bpp = Src.BitCount();
    for (int32_t r = 0; r < h; ++r) {
        auto* s = static_cast<const uint8_t*>(Src.GetScanLine(y + r));
        auto* d = static_cast<uint8_t*>(Dst.GetScanLine(dy + r));
        if (!s || !d)
            continue;
        if (bpp >= 8) {
            const int64_t bytes = bpp / 8;
            std::memcpy(d + dx * bytes, s + x * bytes, static_cast<size_t>(w * bytes));
        } else {
            for (int32_t c = 0; c < w; ++c) {
                const int32_t sx = x + c, tx = dx + c;
                const auto bit = static_cast<uint8_t>(0x80 >> (tx & 7));
                if (s[sx >> 3] & (0x80 >> (sx & 7)))
                    d[tx >> 3] |= bit;
                else
                    d[tx >> 3] &= static_cast<uint8_t>(~bit);
            }
        }
    }
}

// Candidates of CheckFormat, by current format, in the order they are tried.
const std::vector<TRSPixelFormat>& FormatCandidates(TRSPixelFormat F) {
    using enum TRSPixelFormat;
    static const std::vector<TRSPixelFormat> table[TRSPixelFormatCount] = {
        {},                                             // rsNull
        {rs8g, rs16g, rs32f, rs24RGB},                  // rs1g
        {rs24RGB, rsCMYK, rs48RGB, rsCIELab},           // rs8p
        {rs16g, rs32f, rs24RGB, rsCMYK, rs48RGB},       // rs8g
        {rs32f, rs8g, rs48RGB, rs24RGB, rsCMYK},        // rs16g
        {rsCMYK, rsCIELab, rs48RGB, rs8p, rs16g, rs8g}, // rs24RGB
        {rs16g, rs8g, rs24RGB, rs48RGB, rsCIELab},      // rs32f
        {rs24RGB, rs48RGB, rsCIELab, rs8g},             // rsCMYK
        {rs24RGB, rsCMYK, rsCIELab, rs16g},             // rs48RGB
        {rs24RGB, rsCMYK, rs48RGB, rs8g},               // rsCIELab
        {rs24RGB, rsCMYK, rs48RGB, rs8g},               // rs32RGB
    };
    static const std::vector<TRSPixelFormat> none;
    const auto i = static_cast<size_t>(F);
    return i < static_cast<size_t>(TRSPixelFormatCount) ? table[i] : none;
}

} // namespace

void SetPixelFormatConversion(TRSPixelFormatConversion conv) {
    ConversionSlot() = std::move(conv);
}
const TRSPixelFormatConversion& GetPixelFormatConversion() {
    return ConversionSlot();
}

void SetMaxMemoryBlockSize(int64_t Size) {
    gMaxMemoryBlockSize = Size < 0 ? std::numeric_limits<int64_t>::max() : Size;
}
int64_t MaxMemoryBlockSize() {
    return gMaxMemoryBlockSize;
}

// ---------------------------------------------------------------------------
// TRSBaseBitmap: every operation is abstract.

namespace {
[[noreturn]] void Abstract() {
    throw EAbstractError(SAbstractError());
}
} // namespace

void* TRSBaseBitmap::GetScanLine(int32_t) {
    Abstract();
}
int32_t TRSBaseBitmap::GetBitCount() const {
    Abstract();
}
int32_t TRSBaseBitmap::GetHeight() const {
    Abstract();
}
int32_t TRSBaseBitmap::GetWidth() const {
    Abstract();
}
void TRSBaseBitmap::SetWidth(int32_t) {
    Abstract();
}
void TRSBaseBitmap::SetHeight(int32_t) {
    Abstract();
}
TRSPixelFormat TRSBaseBitmap::GetPixelFormat() const {
    Abstract();
}
int32_t TRSBaseBitmap::GetRowLen() const {
    Abstract();
}
TRGB* TRSBaseBitmap::GetPaletteBuffer() {
    Abstract();
}
TRGB TRSBaseBitmap::GetPalette(int32_t) const {
    Abstract();
}
void TRSBaseBitmap::SetPalette(int32_t, TRGB) {
    Abstract();
}
int32_t TRSBaseBitmap::GetPaletteLength() const {
    Abstract();
}
int32_t TRSBaseBitmap::GetPaletteUsed() const {
    Abstract();
}
void TRSBaseBitmap::SetPaletteUsed(int32_t) {
    Abstract();
}
bool TRSBaseBitmap::Allocate(int32_t, int32_t, TRSPixelFormat) {
    Abstract();
}
bool TRSBaseBitmap::Allocate(int32_t, int32_t, TColor, int32_t) {
    Abstract();
}
void TRSBaseBitmap::Assign(TObject*) {
    Abstract();
}
void TRSBaseBitmap::AssignImage(TRSBaseBitmap*) {
    Abstract();
}
void TRSBaseBitmap::CopyPaletteTo(TRSBaseBitmap*) {
    Abstract();
}

// ---------------------------------------------------------------------------
// Construction

void TRSBitmap::InitDefaults() {
    fmemmap = std::make_unique<TRSFileBuffer>();
    fMinFileSize = DefaultMinFileSize();
}

TRSBitmap::TRSBitmap() {
    InitDefaults();
}

TRSBitmap::TRSBitmap(int32_t ImageWidth, int32_t ImageHeight, TRSPixelFormat ImagePixelFormat) {
    InitDefaults();
    Allocate(ImageWidth, ImageHeight, ImagePixelFormat);
    fModified = false;
}

TRSBitmap::TRSBitmap(int32_t ImageWidth, int32_t ImageHeight, TColor FillColor, int32_t Alpha) {
    InitDefaults();
    Allocate(ImageWidth, ImageHeight, FillColor, Alpha);
    fModified = false;
}

TRSBitmap::TRSBitmap(TRSBitmap* image) {
    InitDefaults();
    Assign(image);
    fModified = false;
}

TRSBitmap::TRSBitmap(TRSBitmap* image, const TRect& Rect) {
    InitDefaults();
    if (image && !image->IsEmpty() && !image->IsVirtual()) {
        // The rectangle is inclusive; order its corners and keep the part inside image.
        int32_t l = std::min(Rect.Left, Rect.Right), r = std::max(Rect.Left, Rect.Right);
        int32_t t = std::min(Rect.Top, Rect.Bottom), b = std::max(Rect.Top, Rect.Bottom);
        l = std::max(l, 0);
        t = std::max(t, 0);
        r = std::min(r, image->Width() - 1);
        b = std::min(b, image->Height() - 1);
        if (l <= r && t <= b) {
            const int32_t w = r - l + 1, h = b - t + 1;
            if (Allocate(w, h, image->PixelFormat())) {
                CopyRectRows(*image, *this, l, t, w, h);
                image->CopyPaletteTo(this);
                if (image->fAlphaChannel && !image->fAlphaChannel->IsEmpty()) {
                    auto alpha = std::make_unique<TRSBitmap>();
                    alpha->fIsAlpha = true;
                    alpha->SetOrigin(fOrigin);
                    if (alpha->Allocate(w, h, image->fAlphaChannel->PixelFormat())) {
                        CopyRectRows(*image->fAlphaChannel, *alpha, l, t, w, h);
                        alpha->fFull = image->fAlphaChannel->fFull;
                        fAlphaChannel = std::move(alpha);
                    }
                }
            }
        }
    }
    fModified = false;
}

TRSBitmap::~TRSBitmap() {
    // An owner that shows this bitmap without owning it lets go of it now.
    if (auto* owner = dynamic_cast<IRSBitmapOwner*>(fRSOwner))
        owner->RSBitmapDestroyed(this);
    CommitROI(); // a region of interest goes back into its parent first
    FreeImage(true);
}

TRSBitmap::TRSBitmap(TRSBitmap&& other) noexcept {
    fmemmap = std::make_unique<TRSFileBuffer>();
    fMinFileSize = other.fMinFileSize;
    SwapAll(other);
}

TRSBitmap& TRSBitmap::operator=(TRSBitmap&& other) noexcept {
    if (&other != this) {
        CommitROI(); // the old value of a region goes back into its parent
        SwapAll(other);
        other.FreeImage(true);
        other.fSavedBitmaps.clear();
        other.fVirtualBitmapProvider.reset();
        other.OnRenderVirtualPixel = nullptr;
        other.SetParamsEnabled(false);
    }
    return *this;
}

// C++ moves: the whole state travels, Access too.
void TRSBitmap::SwapAll(TRSBitmap& t) noexcept {
    using std::swap;
    swap(fAccess, t.fAccess);
    swap(Group<TRSBitmapState>(), t.Group<TRSBitmapState>());
    ReattachParams();
    t.ReattachParams();
}

// ---------------------------------------------------------------------------
// Allocation

bool TRSBitmap::Allocate(int32_t ImageWidth, int32_t ImageHeight, TRSPixelFormat ImagePixelFormat) {
    bool result = true;
    if (fFullReallocate || ImageWidth != fWidth || ImageHeight != fHeight ||
        ImagePixelFormat != fPixelFormat) {
        // A caller's class-library bitmap is reused (resized), only the alpha channel goes.
        if (fEncapsulatedFromTBitmap)
            fAlphaChannel.reset();
        else
            FreeImage(true);
        fWidth = ImageWidth;
        fHeight = ImageHeight;
        fPixelFormat = ImagePixelFormat;
        result = AllocateImage();
        if (!result)
            FreeImage(true); // 0 x 0, the format kept
        fFullReallocate = false;
    }
    Changed();
    return result;
}

bool TRSBitmap::Allocate(int32_t ImageWidth, int32_t ImageHeight, TColor FillColor, int32_t Alpha) {
    const bool result = Allocate(ImageWidth, ImageHeight, TRSPixelFormat::rs24RGB);
    if (result) {
        Fill(static_cast<double>(FillColor));
        if (Alpha < 255)
            AlphaFill(static_cast<uint8_t>(std::max(Alpha, 0)), false);
    }
    return result;
}

// Never raises: running out of memory for the bookkeeping is a failure like any other.
bool TRSBitmap::AllocateImage() try {
    if (fWidth <= 0 || fHeight <= 0 || !ValidFormat(fPixelFormat))
        return false;
    if (fPixelFormat == TRSPixelFormat::rs8p)
        fRGBPalette.resize(256);
    fBitCount = PixelFormatToBitsPerPixel(fPixelFormat);
    fChannelCount = PixelFormatToChannelCount(fPixelFormat);
    int64_t rowLen = 0;
    if (!RowLength64(fWidth, fBitCount, fBitAlignment, rowLen))
        return false;
    fRowLen = rowLen;

    if (IsVirtual())
        return true;

    int64_t size = 0;
    if (!CheckedMulSize(fRowLen, fHeight, size))
        return false;

    // rsTBitmap storage: a class-library bitmap (rsxbitmaps_tbitmap.cpp).
    if (fLocation == TRSLocation::rsTBitmap) {
        if (!AllocateTBitmapStorage())
            return false;
        fFull = false;
        return true;
    }

    if (fLocation == TRSLocation::rsFile && size <= fMinFileSize)
        fLocation = TRSLocation::rsMemory;
    else if (fLocation == TRSLocation::rsMemory && size > fMinFileSize)
        fLocation = TRSLocation::rsFile;

    bool fileTried = false;
    if (fLocation == TRSLocation::rsFile) {
        fileTried = true;
        if (AllocateFileStore(size)) {
            fFull = false;
            return true;
        }
        fLocation = TRSLocation::rsMemory;
    }

    if (!AllocateMemoryBlock(size) && !AllocateFragments()) {
        if (!GetGlobalSettings()->AutoLocateOnDisk() || fileTried)
            return false;
        fLocation = TRSLocation::rsFile;
        if (!AllocateFileStore(size)) {
            fLocation = TRSLocation::rsMemory;
            return false;
        }
    }
    fFull = false;
    return true;
} catch (const std::exception&) {
    return false;
}

bool TRSBitmap::AllocateFileStore(int64_t Size) {
    return fmemmap->AllocateFile(Size, "IMG", true);
}

bool TRSBitmap::AllocateMemoryBlock(int64_t Size) {
    fMemory = nullptr;
    int64_t total = 0;
    if (!CheckedAddSize(Size, 128, total) || Size > gMaxMemoryBlockSize)
        return false;
    void* p = nullptr;
    switch (fMemoryAllocator) {
    case TRSMemoryAllocator::rsmaVCL:
        p = AllocHeapMemory(total);
        break;
    case TRSMemoryAllocator::rsmaSystem:
        p = AllocLargeMemory(true, total);
        break;
    case TRSMemoryAllocator::rsmaAuto:
        p = AllocLargeMemory(false, total);
        break;
    }
    if (!p)
        return false;
    fRealMemory = p;
    const auto addr = reinterpret_cast<uintptr_t>(p);
    fMemory = reinterpret_cast<uint8_t*>((addr + 63) & ~static_cast<uintptr_t>(63));
    return true;
}

bool TRSBitmap::AllocateFragments() {
    FreeFragments();
    if (!pixdetail::AllocateRowFragments(fRowLen, fHeight, true, fFragments, fRowsPerFragment))
        return false;
    fFragmentsCount = static_cast<int32_t>(fFragments.size());
    return true;
}

void TRSBitmap::FreeFragments() {
    pixdetail::FreeRowFragments(fFragments);
    fFragmentsCount = 0;
    fRowsPerFragment = 0;
}

namespace pixdetail {

bool AllocateRowFragments(int64_t RowLen, int32_t Height, bool AllOfN, std::vector<uint8_t*>& Fragments,
                          int32_t& RowsPerFragment) {
    FreeRowFragments(Fragments);
    RowsPerFragment = 0;
    if (!GetGlobalSettings()->AutoFragmentBitmap())
        return false;
    int32_t n = 4;
    for (;;) {
        const int32_t rows = static_cast<int32_t>((static_cast<int64_t>(Height) + n - 1) / n);
        int64_t fragSize = 0;
        if (!CheckedMulSize(RowLen, rows, fragSize))
            return false;
        if (n > 4 && fragSize < 10485760)
            return false;
        const int32_t count =
            AllOfN ? n : static_cast<int32_t>((static_cast<int64_t>(Height) + rows - 1) / rows);
        Fragments.assign(static_cast<size_t>(count), nullptr);
        bool ok = fragSize <= gMaxMemoryBlockSize;
        for (int32_t i = 0; ok && i < count; ++i) {
            Fragments[i] = static_cast<uint8_t*>(AllocGlobalMemory(fragSize));
            ok = Fragments[i] != nullptr;
        }
        if (ok) {
            RowsPerFragment = rows;
            return true;
        }
        FreeRowFragments(Fragments);
        if (n > std::numeric_limits<int32_t>::max() / 2)
            return false;
        n *= 2;
        if (n >= Height)
            return false;
    }
}

void FreeRowFragments(std::vector<uint8_t*>& Fragments) {
    for (uint8_t*& f : Fragments) {
        void* p = f;
        FreeGlobalMemory(p);
        f = nullptr;
    }
    Fragments.clear();
}

void ReverseStoredRows(TRSBitmap& Bitmap) {
    if (Bitmap.IsVirtual() || Bitmap.IsEmpty())
        return;
    TRSRowAccess access(Bitmap, true, true);
    const int64_t len = Bitmap.RowLen64();
    for (int32_t top = 0, bottom = Bitmap.Height() - 1; top < bottom; ++top, --bottom) {
        auto* a = static_cast<uint8_t*>(Bitmap.GetRow(top));
        auto* b = static_cast<uint8_t*>(Bitmap.GetRow(bottom));
        if (a && b)
            std::swap_ranges(a, a + len, b);
        Bitmap.FreeRow(bottom);
        Bitmap.FreeRow(top);
    }
}

} // namespace pixdetail

void TRSBitmap::FreeMemoryBlock() {
    if (fRealMemory && !fEncapsulatedFromMemory)
        FreeLargeMemory(fRealMemory);
    fRealMemory = nullptr;
    fMemory = nullptr;
}

void TRSBitmap::ReleaseWorkingWindow() {
    // Forget the pointer first: the window is gone even when its write-back fails.
    void* w = fWorkingMap;
    fWorkingMap = nullptr;
    if (w)
        fmemmap->UnMap(w);
}

void TRSBitmap::UnmapAllRows() {
    ReleaseWorkingWindow();
    std::vector<void*> rows;
    rows.swap(fScanlinesToUnMapPtr);
    fScanlinesToUnMapRow.clear();
    for (void* p : rows)
        fmemmap->UnMap(p);
}

void TRSBitmap::FreeImage(bool freeAlpha) {
    fRGBPalette.clear();
    // The file store is discarded with its windows (nothing is written back into it).
    fWorkingMap = nullptr;
    fScanlinesToUnMapPtr.clear();
    fScanlinesToUnMapRow.clear();
    fmemmap->DeAllocate();
    FreeMemoryBlock();
    FreeTBitmapStorage();
    FreeFragments();
    fWidth = fHeight = 0;
    fRowLen = 0;
    fBitCount = fChannelCount = 0;
    fFull = false;
    fEncapsulatedFromMemory = false;
    fVirtualBitmapRowBuffer.clear();
    fVirtualBitmapRowBuffer.shrink_to_fit();
    if (freeAlpha)
        fAlphaChannel.reset();
    if (fColorProfile)
        TRSHeld<TRSICC>::Clear(*fColorProfile);
}

// ---------------------------------------------------------------------------
// Rows

uint8_t* TRSBitmap::StorageRow(int32_t Row) {
    if (fMemory)
        return fMemory + static_cast<int64_t>(fHeight - 1 - Row) * fRowLen;
    if (fFragmentsCount > 0 && fRowsPerFragment > 0)
        return fFragments[static_cast<size_t>(Row / fRowsPerFragment)] +
               static_cast<int64_t>(Row % fRowsPerFragment) * fRowLen;
    return nullptr;
}

void* TRSBitmap::MapFileRow(int32_t Row) {
    return fmemmap->Map(static_cast<int64_t>(Row) * fRowLen, fRowLen, fAccess);
}

void* TRSBitmap::GetScanLine(int32_t Row) {
    SyncWithTBitmap();
    if (fOrigin == TRSBitmapOrigin::rsboTOPLEFT)
        Row = fHeight - 1 - Row;
    if (IsVirtual()) {
        if (fVirtualBitmapProvider) {
            auto* src = dynamic_cast<TRSVirtualBitmapSource*>(fVirtualBitmapProvider.get());
            return src ? src->GetSegment(this, Row, 0, fWidth) : nullptr;
        }
        if (fRowLen <= 0)
            return nullptr;
        if (static_cast<int64_t>(fVirtualBitmapRowBuffer.size()) < fRowLen)
            fVirtualBitmapRowBuffer.assign(static_cast<size_t>(fRowLen), 0);
        const int32_t step = fBitCount / 8;
        uint8_t* p = fVirtualBitmapRowBuffer.data();
        for (int32_t x = 0; x < fWidth; ++x, p += step)
            OnRenderVirtualPixel(this, x, Row, p);
        return fVirtualBitmapRowBuffer.data();
    }
    switch (fLocation) {
    case TRSLocation::rsMemory:
        return StorageRow(Row);
    case TRSLocation::rsFile:
        if (!fmemmap->IsAllocated())
            return nullptr;
        ReleaseWorkingWindow();
        fWorkingMap = MapFileRow(Row);
        return fWorkingMap;
    case TRSLocation::rsTBitmap:
        return Row >= 0 && static_cast<size_t>(Row) < fBitmapScanlines.size()
                   ? fBitmapScanlines[static_cast<size_t>(Row)]
                   : nullptr;
    }
    return nullptr;
}

void* TRSBitmap::GetRow(int32_t Row) {
    if (IsVirtual() || fLocation != TRSLocation::rsFile)
        return GetScanLine(Row);
    if (!fmemmap->IsAllocated())
        return nullptr;
    if (fOrigin == TRSBitmapOrigin::rsboTOPLEFT)
        Row = fHeight - 1 - Row;
    ReleaseWorkingWindow();
    void* p = MapFileRow(Row);
    if (p) {
        fScanlinesToUnMapPtr.push_back(p);
        fScanlinesToUnMapRow.push_back(Row);
    }
    return p;
}

void TRSBitmap::FreeRow(int32_t Row) {
    if (IsVirtual() || fLocation != TRSLocation::rsFile)
        return;
    if (fOrigin == TRSBitmapOrigin::rsboTOPLEFT)
        Row = fHeight - 1 - Row;
    for (size_t i = 0; i < fScanlinesToUnMapRow.size(); ++i) {
        if (fScanlinesToUnMapRow[i] == Row) {
            void* w = fScanlinesToUnMapPtr[i];
            fScanlinesToUnMapPtr.erase(fScanlinesToUnMapPtr.begin() + static_cast<ptrdiff_t>(i));
            fScanlinesToUnMapRow.erase(fScanlinesToUnMapRow.begin() + static_cast<ptrdiff_t>(i));
            fmemmap->UnMap(w);
            return;
        }
    }
}

void* TRSBitmap::GetSegment(int32_t Row, int32_t Col, int32_t Width) {
    if (IsVirtual()) {
        if (fVirtualBitmapProvider) {
            auto* src = dynamic_cast<TRSVirtualBitmapSource*>(fVirtualBitmapProvider.get());
            return src ? src->GetSegment(this, Row, Col, Width) : nullptr;
        }
        const int32_t step = fBitCount / 8;
        if (Width <= 0 || step <= 0)
            return nullptr;
        const int64_t need = static_cast<int64_t>(Width) * step;
        if (static_cast<int64_t>(fVirtualBitmapRowBuffer.size()) < need)
            fVirtualBitmapRowBuffer.assign(static_cast<size_t>(std::max(need, fRowLen)), 0);
        uint8_t* p = fVirtualBitmapRowBuffer.data();
        for (int32_t x = Col; x < Col + Width; ++x, p += step)
            OnRenderVirtualPixel(this, x, Row, p);
        return fVirtualBitmapRowBuffer.data();
    }
    auto* row = static_cast<uint8_t*>(GetScanLine(Row));
    if (!row)
        return nullptr;
    return row + static_cast<int64_t>(Col) * (fBitCount / 8);
}

// ---------------------------------------------------------------------------
// Storage properties

void TRSBitmap::SetLocation(TRSLocation Value) {
    if (Value == fLocation || IsVirtual())
        return;
    fFullReallocate = true;
    if (IsEmpty()) {
        fLocation = Value;
        return;
    }
    // Class-library-bitmap storage refuses some formats: such an image stays where it is.
    if (Value == TRSLocation::rsTBitmap && !TBitmapCanHold(fPixelFormat))
        return;
    TRSBitmap tmp;
    SwitchTo(&tmp);
    fOrigin = tmp.fOrigin; // the image keeps its row order
    fLocation = Value;
    const bool ok = Allocate(tmp.fWidth, tmp.fHeight, tmp.fPixelFormat);
    if (!ok || fLocation == tmp.fLocation) {
        // Back where it was (the size rule chose the old place, or the new place could
        // not be had): the image is moved back untouched.
        tmp.SwitchTo(this);
        fFullReallocate = true;
        return;
    }
    TakeBackImage(tmp);
    fFull = tmp.fFull;
    ApplyPaletteToTBitmap();
}

void TRSBitmap::SetOrigin(TRSBitmapOrigin Value) {
    if (Value == fOrigin)
        return;
    // Reverse the storage order of the rows so that every image row keeps its pixels.
    pixdetail::ReverseStoredRows(*this);
    fOrigin = Value;
    AdjustCanvasOrientation();
    if (fAlphaChannel)
        fAlphaChannel->SetOrigin(Value);
    Changed();
}

void TRSBitmap::SetBitAlignment(int32_t Value) {
    if (Value == fBitAlignment)
        return;
    if (Value <= 0 || Value % 8 != 0)
        throw ERSException(SBitAlignmentInvalid());
    if (IsVirtual()) {
        fBitAlignment = Value;
        return;
    }
    fFullReallocate = true;
    if (IsEmpty()) {
        fBitAlignment = Value;
        Changed();
        return;
    }
    // Re-lay the rows (memory or file storage alike; rows of a caller's block end up in
    // storage of the bitmap's own).
    TRSBitmap tmp;
    SwitchTo(&tmp);
    fOrigin = tmp.fOrigin; // the image keeps its row order
    fBitAlignment = Value;
    fLocation = tmp.fLocation;
    if (Allocate(tmp.fWidth, tmp.fHeight, tmp.fPixelFormat)) {
        CopyRowsFrom(tmp);
        tmp.CopyPaletteTo(this);
        AssignProfileFrom(tmp);
        fIsAlpha = tmp.fIsAlpha;
        fFull = tmp.fFull;
        fAlphaChannel = std::move(tmp.fAlphaChannel);
    } else {
        // No room for the new layout: the image stays as it was.
        tmp.SwitchTo(this);
    }
    fFullReallocate = true;
    Changed();
}

void TRSBitmap::SetMemoryAllocator(TRSMemoryAllocator Value) {
    if (Value == fMemoryAllocator)
        return;
    FreeImage(true);
    fMemoryAllocator = Value;
}

void TRSBitmap::SetPixelFormat(TRSPixelFormat Value) {
    if (Value == fPixelFormat)
        return;
    if (IsVirtual() || IsEmpty()) {
        fPixelFormat = Value;
        return;
    }
    if (fLocation == TRSLocation::rsTBitmap) {
        ConvertInTBitmapStorage(Value);
        return;
    }
    if (Value == TRSPixelFormat::rs24RGB && NarrowTo24InPlace())
        return;
    const auto& conv = GetPixelFormatConversion();
    if (!conv)
        throw ERSException(SConversionNotAvailable());
    conv(*this, Value);
}

// rs32RGB to rs24RGB inside the image's own memory block: the rows are narrowed in the order
// they are stored, each pixel's first three bytes moved down (every write lands at or before
// the bytes still to be read), the row padding zeroed, and the block's pages past the
// narrower rows given back. The pixels are those of the conversion (the fourth byte
// dropped); the origin, alpha flag, alpha channel and profile stay. False, with nothing
// changed, for any other storage (fragments, a caller's block, a file).
bool TRSBitmap::NarrowTo24InPlace() {
    if (fPixelFormat != TRSPixelFormat::rs32RGB || fLocation != TRSLocation::rsMemory || !fMemory ||
        !fRealMemory || fEncapsulatedFromMemory || fFragmentsCount > 0 || IsVirtual() || IsEmpty())
        return false;
    int64_t rowLen = 0;
    if (!RowLength64(fWidth, 24, fBitAlignment, rowLen) || rowLen > fRowLen || rowLen < 3 * int64_t{fWidth})
        return false;
    for (int64_t r = 0; r < fHeight; ++r) {
        const uint8_t* s = fMemory + r * fRowLen;
        uint8_t* d = fMemory + r * rowLen;
        int32_t x = 0;
        for (; x + 1 < fWidth; ++x) {
            uint32_t px;
            std::memcpy(&px, s + 4 * int64_t{x}, 4);
            std::memcpy(d + 3 * int64_t{x}, &px, 4); // its fourth byte is the next pixel's, written next
        }
        uint8_t last[3];
        std::memcpy(last, s + 4 * int64_t{x}, 3);
        std::memcpy(d + 3 * int64_t{x}, last, 3);
        std::memset(d + 3 * int64_t{fWidth}, 0, static_cast<size_t>(rowLen - 3 * int64_t{fWidth}));
    }
    fPixelFormat = TRSPixelFormat::rs24RGB;
    fBitCount = PixelFormatToBitsPerPixel(fPixelFormat);
    fChannelCount = PixelFormatToChannelCount(fPixelFormat);
    fRowLen = rowLen;
    fFull = false;
    ReleaseBlockTail(fRealMemory, (fMemory - static_cast<uint8_t*>(fRealMemory)) + rowLen * fHeight);
    Changed();
    return true;
}

// Second half of a re-layout: copies the rows of Old (the image moved aside with
// SwitchTo) into the new storage and takes back its palette, colour profile, alpha flag
// and channel.
void TRSBitmap::TakeBackImage(TRSBitmap& Old) {
    if (fPixelFormat == TRSPixelFormat::rs8g && Old.fPixelFormat == TRSPixelFormat::rs16g)
        CopyHighBytesFrom(Old); // class-library-bitmap storage keeps rs16g as rs8g
    else
        CopyRowsFrom(Old);
    fRGBPalette = Old.fRGBPalette;
    AssignProfileFrom(Old); // it describes the pixels just taken back
    fIsAlpha = Old.fIsAlpha;
    fAlphaChannel = std::move(Old.fAlphaChannel);
}

// New size for a non-empty image in the same place and format; the common part of the
// rows is kept and Full ends False.
void TRSBitmap::ResizeKeepingRows(int32_t NewWidth, int32_t NewHeight) {
    TRSBitmap tmp;
    SwitchTo(&tmp);
    fOrigin = tmp.fOrigin; // the image keeps its row order
    fLocation = tmp.fLocation;
    Allocate(NewWidth, NewHeight, tmp.fPixelFormat);
    TakeBackImage(tmp);
    ClearBeyond(tmp.fWidth, tmp.fHeight);
    fFull = false;
}

// After a re-size keeping rows: the columns from OldWidth on and the rows from OldHeight on
// become zero (black, index 0, transparent) instead of whatever the allocation or the old
// row padding held. Bits of a partly used byte past the old width are cleared too.
void TRSBitmap::ClearBeyond(int32_t OldWidth, int32_t OldHeight) {
    if (IsEmpty() || IsVirtual() || fLocation == TRSLocation::rsTBitmap)
        return;
    const int64_t usedBits = static_cast<int64_t>(std::max(OldWidth, 0)) * fBitCount;
    const int64_t rowBits = static_cast<int64_t>(fRowLen) * 8;
    if (usedBits >= rowBits && OldHeight >= fHeight)
        return;
    pixdetail::AccessScope scope(*this, true, true);
    for (int32_t r = 0; r < fHeight; ++r) {
        auto* row = static_cast<uint8_t*>(GetScanLine(r));
        if (!row)
            continue;
        if (r >= OldHeight) {
            std::memset(row, 0, static_cast<size_t>(fRowLen));
            continue;
        }
        if (usedBits >= rowBits)
            continue;
        int64_t first = usedBits / 8;
        if (const int rem = static_cast<int>(usedBits % 8); rem != 0) {
            row[first] &= static_cast<uint8_t>(0xFF << (8 - rem)); // pixels are high bits first
            ++first;
        }
        if (first < fRowLen)
            std::memset(row + first, 0, static_cast<size_t>(fRowLen - first));
    }
    ReleaseWorkingWindow();
}

void TRSBitmap::SetWidth(int32_t Value) {
    if (Value == fWidth)
        return;
    if (fAlphaChannel)
        fAlphaChannel->SetWidth(Value);
    if (IsVirtual() || fPixelFormat == TRSPixelFormat::rsNull || fHeight <= 0 || fWidth <= 0) {
        fWidth = Value;
    } else {
        ResizeKeepingRows(Value, fHeight);
    }
    Changed();
}

void TRSBitmap::SetHeight(int32_t Value) {
    if (Value == fHeight)
        return;
    if (fAlphaChannel)
        fAlphaChannel->SetHeight(Value);
    if (IsVirtual() || fPixelFormat == TRSPixelFormat::rsNull || fWidth <= 0 || fHeight <= 0) {
        fHeight = Value;
    } else {
        ResizeKeepingRows(fWidth, Value);
    }
    Changed();
}

void TRSBitmap::Clear() {
    SetWidth(0);
    SetHeight(0);
}

// ---------------------------------------------------------------------------
// Palette, colour map, notification

TRGB TRSBitmap::GetPalette(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(fRGBPalette.size()))
        return TRGB{};
    return fRGBPalette[static_cast<size_t>(index)];
}

void TRSBitmap::SetPalette(int32_t index, TRGB Value) {
    if (index < 0 || index >= static_cast<int32_t>(fRGBPalette.size()))
        return;
    fRGBPalette[static_cast<size_t>(index)] = Value;
    ApplyPaletteToTBitmap();
    Changed();
}

void TRSBitmap::CopyPaletteTo(TRSBaseBitmap* Dest) {
    auto* d = dynamic_cast<TRSBitmap*>(Dest);
    if (!d || d == this)
        return;
    d->fRGBPalette.clear();
    d->fPaletteUsed = 256;
    if (!fRGBPalette.empty()) {
        d->fRGBPalette = fRGBPalette;
        d->fPaletteUsed = fPaletteUsed;
        d->ApplyPaletteToTBitmap();
    }
}

void TRSBitmap::AssignColorMap(const TRSArrayOfTRGB& Map) {
    if (Map.empty()) {
        fColorMap.clear();
        return;
    }
    if (Map.size() != 256)
        throw Exception(SColorMapSize());
    fColorMap = Map;
}

void TRSBitmap::SetModified(bool v) {
    if (v)
        Changed();
    else
        fModified = false;
}

void TRSBitmap::Changed() {
    fModified = true;
    if (OnChanged)
        OnChanged(this);
}

void TRSBitmap::SetVirtualBitmapProvider(std::unique_ptr<TObject> Value) {
    fVirtualBitmapProvider = std::move(Value);
}

// ---------------------------------------------------------------------------
// Moves between bitmaps

void TRSBitmap::CopyRowsFrom(TRSBitmap& Src) {
    if (IsEmpty() || Src.IsEmpty() || IsVirtual())
        return;
    const size_t n = static_cast<size_t>(std::min(fRowLen, Src.fRowLen));
    const int32_t rows = std::min(fHeight, Src.fHeight);
    // In bands when both images are in memory: a fresh copy's pages are committed and
    // written by the band that copies into them.
    TRSRowJob job(0, rows, fWidth);
    job.Reads(&Src);
    // Write-only windows are only safe when every byte of the row is written.
    if (n == static_cast<size_t>(fRowLen))
        job.Writes(this);
    else
        job.Uses(this);
    job.ForEachRow([&](int32_t r) {
        const void* s = Src.GetScanLine(r);
        void* d = GetScanLine(r);
        if (s && d)
            std::memcpy(d, s, n);
    });
    // Put the last rows back while the copy's access is still in force.
    ReleaseWorkingWindow();
    Src.ReleaseWorkingWindow();
}

// Allocates the storage for the size and format already set, then copies Src's pixels:
// store to store when both images live in files with the same row length, else row by
// row. False (nothing copied) when the allocation failed.
bool TRSBitmap::AllocateAndCopyPixels(TRSBitmap& Src) {
    if (!AllocateImage())
        return false;
    fFullReallocate = false;
    if (fLocation == TRSLocation::rsFile && Src.fLocation == TRSLocation::rsFile && fRowLen == Src.fRowLen &&
        !Src.IsVirtual()) {
        UnmapAllRows();
        Src.UnmapAllRows();
        Src.fmemmap->CopyTo(fmemmap.get(), 0, fRowLen * static_cast<int64_t>(fHeight));
    } else if (fPixelFormat == TRSPixelFormat::rs8g && Src.fPixelFormat == TRSPixelFormat::rs16g) {
        CopyHighBytesFrom(Src); // class-library-bitmap storage keeps rs16g as rs8g
    } else {
        CopyRowsFrom(Src);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Image parameters (the class is the I/O library's; it installs the hooks)

namespace {
TRSBitmapParamsHooks& ParamsHooks() {
    static TRSBitmapParamsHooks h;
    return h;
}
} // namespace

void SetBitmapParamsHooks(const TRSBitmapParamsHooks& Hooks) {
    ParamsHooks() = Hooks;
}

void TRSBitmap::SetParamsEnabled(bool Value) {
    fParamsEnabled = Value;
    if (Value)
        Params();
    else
        fIOParams.reset();
}

TIOParams* TRSBitmap::Params() {
    if (!fParamsEnabled)
        return nullptr;
    const TRSBitmapParamsHooks& h = ParamsHooks();
    if (!fIOParams && h.Create && h.Free)
        fIOParams = {h.Create(this), h.Free};
    return fIOParams.get();
}

void TRSBitmap::ReattachParams() {
    if (fIOParams && ParamsHooks().Reattach)
        ParamsHooks().Reattach(fIOParams.get(), this);
}

// ---------------------------------------------------------------------------
// The state groups under the assigns (the rules: rsxbitmaps.h, TRSBitmapState). Each step
// names every field of its group, so a field added to a group does not compile until it
// has its rule here.

// Display adjustments: the values and the colour map are copied, the adjustments mask with
// WithMask (a copy of its own; none when Source has none); the display profile stays, as it
// describes this bitmap's display rather than the image.
void TRSBitmap::AssignDisplayFrom(const TRSBitmap& Source, bool WithMask) {
    const auto& [black, white, offsets, enableOffsets, contrast, colorMap, mask, displayProfile] =
        Source.Group<TRSBitmapDisplay>();
    (void)displayProfile;
    fBlackValue = black;
    fWhiteValue = white;
    std::copy(std::begin(offsets), std::end(offsets), std::begin(fChannelOffset));
    fEnableChannelOffset = enableOffsets;
    fContrast = contrast;
    AssignColorMap(colorMap);
    // The mask goes with the adjustments, so the copy renders them on the same pixels (a
    // copy without it would adjust every pixel).
    if (WithMask) {
        if (mask)
            TRSHeld<TRSMask>::Copy(*AdjustmentsMask(), mask.get());
        else
            fAdjustmentsMask.reset();
    }
}

// The colour profile of the pixels: its content is copied (this bitmap keeps its object).
void TRSBitmap::AssignProfileFrom(const TRSBitmap& Source) {
    const auto& [profile] = Source.Group<TRSBitmapProfile>();
    if (profile || fColorProfile)
        TRSHeld<TRSICC>::Copy(*ColorProfile(), profile.get());
}

// The image parameters, when asked and both bitmaps have them.
void TRSBitmap::AssignParamsFrom(TRSBitmap& Source) {
    const auto& [enabled, params] = Source.Group<TRSBitmapParams>();
    if (!enabled || !fParamsEnabled || !ParamsHooks().Assign)
        return;
    (void)params; // made on first use: asked for through Params()
    TIOParams* src = Source.Params();
    TIOParams* dst = Params();
    if (src && dst)
        ParamsHooks().Assign(dst, src);
}

void TRSBitmap::CopyImageProperties(TRSBitmap& Source, bool AssignParams, bool WithMask) {
    Source.CopyPaletteTo(this);
    fDefaultDitherMethod = Source.fDefaultDitherMethod;
    AssignDisplayFrom(Source, WithMask);
    AssignProfileFrom(Source);
    if (AssignParams)
        AssignParamsFrom(Source);
}

TRSICC* TRSBitmap::ColorProfile() {
    if (!fColorProfile)
        fColorProfile.reset(TRSHeld<TRSICC>::Create(false));
    return fColorProfile.get();
}

TRSICC* TRSBitmap::RenderColorProfile() {
    if (!fRenderColorProfile)
        fRenderColorProfile.reset(TRSHeld<TRSICC>::Create(true));
    return fRenderColorProfile.get();
}

void TRSBitmap::Assign(TObject* Source) {
    AssignEx(Source, true);
}

void TRSBitmap::AssignEx(TObject* Source, bool AssignParams) {
    if (!Source)
        return;
    if (auto* vcl = dynamic_cast<TBitmap*>(Source)) {
        CopyFromTBitmap(vcl);
        return;
    }
    auto* src = dynamic_cast<TRSBitmap*>(Source);
    if (!src)
        throw ERSException(SUnknownSourceType());
    if (src == this)
        return;
    // Our own alpha channel as the source would be freed while it is read: take it through
    // a copy.
    if (src == fAlphaChannel.get()) {
        TRSBitmap copy;
        copy.AssignEx(src, AssignParams);
        AssignEx(&copy, AssignParams);
        return;
    }
    // An empty source changes nothing in class-library-bitmap storage.
    if (fLocation == TRSLocation::rsTBitmap && src->IsEmpty())
        return;

    // The layout and the settings, field by field (the rules: TRSBitmapState). Size, format
    // and origin are taken, with the alignment of the settings, and storage of this
    // bitmap's own is made for them (bit count, channels and row length follow); Full is
    // taken with the pixels; IsAlpha stays; the palette with its count and the dithering
    // come with the image properties; the alpha channel is copied unless this bitmap is one
    // itself. The allocator, Modified and the events stay.
    const auto& [width, height, bitCount, channels, rowLen, format, origin, isAlpha, full, palette, alpha] =
        src->Group<TRSBitmapLayout>();
    (void)bitCount, (void)channels, (void)rowLen, (void)isAlpha, (void)palette;
    const auto& [paletteUsed, dithering, alignment, allocator, modified, onChanged, onProgress,
                 onVirtualPixel] = src->Group<TRSBitmapSettings>();
    (void)paletteUsed, (void)dithering, (void)allocator, (void)modified, (void)onChanged, (void)onProgress,
        (void)onVirtualPixel;

    fFullReallocate = true;
    PrepareForAssign(format, true);
    fWidth = width;
    fHeight = height;
    fPixelFormat = format;
    fBitAlignment = alignment;
    fOrigin = origin;
    if (AllocateAndCopyPixels(*src))
        fFull = full;
    else
        FreeImage(true);

    if (!fIsAlpha) {
        if (alpha) {
            if (!fAlphaChannel) {
                fAlphaChannel = std::make_unique<TRSBitmap>();
                fAlphaChannel->fIsAlpha = true;
            }
            fAlphaChannel->AssignEx(alpha.get(), false);
        } else {
            fAlphaChannel.reset();
        }
    }
    CopyImageProperties(*src, AssignParams, true);
    Changed();
}

void TRSBitmap::AssignRect(TObject* Source, const TRect& SourceRect, bool AssignParams) {
    const int64_t w64 = static_cast<int64_t>(SourceRect.Right) - SourceRect.Left + 1;
    const int64_t h64 = static_cast<int64_t>(SourceRect.Bottom) - SourceRect.Top + 1;
    if (w64 <= 0 || h64 <= 0 || w64 > INT32_MAX || h64 > INT32_MAX)
        return;
    if (auto* vcl = dynamic_cast<TBitmap*>(Source)) {
        TRSBitmap tmp;
        tmp.WrapOrCopyTBitmap(vcl);
        AssignRect(&tmp, SourceRect, false);
        return;
    }
    auto* src = dynamic_cast<TRSBitmap*>(Source);
    if (!src || src == this)
        return;
    const auto w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
    fFullReallocate = true;
    if (Allocate(w, h, src->fPixelFormat) && !src->IsEmpty()) {
        // The part of the rectangle that lies inside the source.
        const int32_t l = std::max(SourceRect.Left, 0), t = std::max(SourceRect.Top, 0);
        const int32_t r = std::min(SourceRect.Right, src->fWidth - 1),
                      b = std::min(SourceRect.Bottom, src->fHeight - 1);
        if (l <= r && t <= b)
            CopyRectRows(*src, *this, l, t, r - l + 1, b - t + 1, l - SourceRect.Left, t - SourceRect.Top);
    }
    if (!fIsAlpha) {
        if (src->fAlphaChannel) {
            if (!fAlphaChannel) {
                fAlphaChannel = std::make_unique<TRSBitmap>();
                fAlphaChannel->fIsAlpha = true;
            }
            fAlphaChannel->fOrigin = fOrigin;
            fAlphaChannel->AssignRect(src->fAlphaChannel.get(), SourceRect, false);
        } else {
            fAlphaChannel.reset();
        }
    }
    CopyImageProperties(*src, AssignParams, false);
    Changed();
}

bool TRSBitmap::CheckFormat(const TRSPixelFormatSet& AllowedFormats, bool AutoConvert) {
    if (AllowedFormats.Empty() || AllowedFormats.Contains(fPixelFormat))
        return true;
    if (!AutoConvert)
        return false;
    for (TRSPixelFormat c : FormatCandidates(fPixelFormat)) {
        if (AllowedFormats.Contains(c)) {
            SetPixelFormat(c);
            return true;
        }
    }
    for (int i = TRSPixelFormatCount - 1; i >= 0; --i) {
        const auto c = static_cast<TRSPixelFormat>(i);
        if (AllowedFormats.Contains(c)) {
            SetPixelFormat(c);
            return true;
        }
    }
    return false;
}

void TRSBitmap::AssignImage(TRSBaseBitmap* Source) {
    auto* src = dynamic_cast<TRSBitmap*>(Source);
    if (!src)
        throw EInvalidCast();
    if (src == this || src->IsEmpty())
        return;

    fFullReallocate = true;
    PrepareForAssign(src->fPixelFormat, false);
    fWidth = src->fWidth;
    fHeight = src->fHeight;
    fPixelFormat = src->fPixelFormat;
    if (!AllocateAndCopyPixels(*src))
        FreeImage(false);
    fFull = false;
    src->CopyPaletteTo(this);
    AssignProfileFrom(*src);
    Changed();
}

// SwitchTo and Swap: the groups by their rules (rsxbitmaps.h, TRSBitmapState).
void TRSBitmap::SwitchTo(TRSBitmap* Target) {
    if (!Target || Target == this)
        return;
    TRSBitmap& t = *Target;
    t.FreeImage(true);
    // Moved: the target takes the image and its storage (its own file store and row-window
    // lists go); this bitmap is left empty in the place it was, with a new file store.
    const TRSLocation keep = fLocation;
    t.Group<TRSBitmapLayout>() = std::exchange(Group<TRSBitmapLayout>(), {});
    t.Group<TRSBitmapStorage>() = std::exchange(Group<TRSBitmapStorage>(), {});
    fLocation = keep;
    fmemmap = std::make_unique<TRSFileBuffer>();
    // Kept by the target; reset here.
    Group<TRSBitmapScratch>() = {};
    // Copied: the target gets them, this bitmap keeps them too.
    t.Group<TRSBitmapSettings>() = Group<TRSBitmapSettings>();
    // The profile's content moves; both bitmaps keep their profile objects.
    if (fColorProfile) {
        TRSHeld<TRSICC>::Copy(*t.ColorProfile(), fColorProfile.get());
        TRSHeld<TRSICC>::Clear(*fColorProfile);
    }
}

void TRSBitmap::Swap(TRSBitmap* Target) {
    if (!Target || Target == this)
        return;
    TRSBitmap& t = *Target;
    using std::swap;
    swap(Group<TRSBitmapLayout>(), t.Group<TRSBitmapLayout>());
    swap(Group<TRSBitmapStorage>(), t.Group<TRSBitmapStorage>());
    swap(Group<TRSBitmapScratch>(), t.Group<TRSBitmapScratch>());
    swap(Group<TRSBitmapSettings>(), t.Group<TRSBitmapSettings>());
    swap(Group<TRSBitmapProfile>(), t.Group<TRSBitmapProfile>());
}

void TRSBitmap::SaveState() {
    auto saved = std::make_unique<TRSBitmap>();
    SwitchTo(saved.get());
    Assign(saved.get());
    fSavedBitmaps.push_back(std::move(saved));
}

void TRSBitmap::RestoreState() {
    if (fSavedBitmaps.empty())
        return;
    fSavedBitmaps.back()->SwitchTo(this);
    fSavedBitmaps.pop_back();
}

void TRSBitmap::EncapsulateMemory(void* mem, int32_t bmpWidth, int32_t bmpHeight,
                                  TRSPixelFormat bmpPixelFormat, bool DoFreeImage, TRSBitmapOrigin Origin) {
    // Whatever this bitmap held is released (its alpha channel only with DoFreeImage):
    // storage that is simply forgotten would leak.
    FreeImage(DoFreeImage);
    if (!mem || bmpWidth <= 0 || bmpHeight <= 0 || !ValidFormat(bmpPixelFormat))
        return;
    const int32_t bpp = PixelFormatToBitsPerPixel(bmpPixelFormat);
    int64_t rowLen = 0;
    if (!RowLength64(bmpWidth, bpp, fBitAlignment, rowLen))
        return;
    fWidth = bmpWidth;
    fHeight = bmpHeight;
    fPixelFormat = bmpPixelFormat;
    fBitCount = bpp;
    fChannelCount = PixelFormatToChannelCount(bmpPixelFormat);
    fRowLen = rowLen;
    fLocation = TRSLocation::rsMemory;
    fEncapsulatedFromMemory = true;
    fMemory = static_cast<uint8_t*>(mem);
    fRealMemory = mem;
    fOrigin = Origin;
    if (bmpPixelFormat == TRSPixelFormat::rs8p)
        fRGBPalette.assign(256, TRGB{});
}

void TRSBitmap::CopyFromMemory(const void* SrcBuffer, int32_t SrcWidth, int32_t SrcHeight,
                               TRSPixelFormat SrcPixelFormat, TRSBitmapOrigin SrcOrigin, int32_t SrcRowLen) {
    if (!SrcBuffer || SrcRowLen <= 0)
        return;
    TRSBitmap src;
    src.EncapsulateMemory(const_cast<void*>(SrcBuffer), SrcWidth, SrcHeight, SrcPixelFormat, true, SrcOrigin);
    if (src.IsEmpty())
        return;
    src.fRowLen = SrcRowLen;
    if (!Allocate(SrcWidth, SrcHeight, SrcPixelFormat))
        return;
    const size_t n = static_cast<size_t>(std::min<int64_t>(SrcRowLen, fRowLen));
    for (int32_t r = 0; r < fHeight; ++r) {
        const void* s = src.GetScanLine(r);
        void* d = GetScanLine(r);
        if (s && d)
            std::memcpy(d, s, n);
    }
    fFull = false;
}

} // namespace rs
