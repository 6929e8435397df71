/*
 * Keeps many images in one backing store and maps their blocks into memory on demand, with the
 * least recently used windows unmapped first. An add call reserves a block, fills it with rows,
 * palette and alpha, and returns the record's address as the image handle. Later calls check that
 * handle, map the block and copy, lend or view the pixels. While a bitmap is lent out it takes
 * precedence over the block until it is released. The lookup, mapping and block helpers take no
 * lock themselves and rely on their caller holding fLock.
 */
#include "rsvirtualimagelist.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "byteorder.h"
#include "graphics.h"
#include "rsdictionary.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The array also holds a terminating zero, so comparisons use kMagicLen and not sizeof.
constexpr char kMagic[] = "VIRTUALIMAGELIST";
constexpr int32_t kMagicLen = 16;
// Version 1: header, records, blocks. Version 2 adds, after the blocks, the identifier
// of every image (a byte 1 when known, then its Unicode string form), so identifiers
// whose hashes collide stay apart after a reload. Readers of version 1 stop after the
// blocks.
constexpr uint8_t kVersion = 2;
// Fixed size of one stored record. The last field, the hash, sits at offset 40 and takes 4 bytes;
// bytes no field uses are written as zero.
constexpr int32_t kRecordSize = 48;
// 256 entries of 3 bytes each. A palette block has this size even when the bitmap has fewer
// colours.
constexpr int64_t kPaletteBytes = 768;
// The access byte of a record: 1 read, 2 write.
[[maybe_unused]] constexpr uint8_t kAccessRead = 1;
constexpr uint8_t kAccessWrite = 2;
// A quarter of the int64_t range, so the sum of rows, palette and alpha in CalcLayout cannot
// overflow even when rows and alpha are both at the limit.
constexpr int64_t kMaxBlock = std::numeric_limits<int64_t>::max() / 4;

TRSDataAccess AccessRead() {
    return TRSDataAccess{TRSDataAccessItem::rsdRead};
}
TRSDataAccess AccessWrite() {
    return TRSDataAccess{TRSDataAccessItem::rsdWrite};
}
TRSDataAccess AccessReadWrite() {
    return TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite};
}

// Byte layout of one image block: pixel rows, then the palette if the format has one, then the
// alpha part. With RowLen 32, Height 10, a palette and AlphaLen 12, Rows is 320, Palette 768 and
// Alpha 1 + 120, so the palette starts at 320, alpha at 1088, and Size is 1209.
struct TLayout {
    int64_t RowLen = 0;   // R
    int64_t Rows = 0;     // R x H
    int64_t Palette = 0;  // P
    int64_t AlphaLen = 0; // row length of the alpha rows
    int64_t Alpha = 0;    // A
    int64_t Size = 0;     // S
};

// Block layout of a description; false when it is unusable or too large.
bool CalcLayout(int32_t Width, int32_t Height, int32_t Bitcount, TRSPixelFormat PixelFormat, bool HasAlpha,
                TLayout& L) {
    if (Width <= 0 || Height <= 0 || Bitcount < 1 || Bitcount > 64)
        return false;
    // Must come before PixelLayout below, which is asked only about formats inside the
    // enumeration.
    if (static_cast<int>(PixelFormat) >= TRSPixelFormatCount)
        return false;
    L.RowLen = CalcRowLength(Width, Bitcount, 32);
    // Dividing the limit by Height tests the product before it is formed; multiplying first could
    // overflow. Height is already known to be positive here.
    if (L.RowLen <= 0 || L.RowLen > kMaxBlock / Height)
        return false;
    L.Rows = L.RowLen * Height;
    L.Palette = PixelLayout(PixelFormat).Palette ? kPaletteBytes : 0;
    L.AlphaLen = HasAlpha ? CalcRowLength(Width, 8, 32) : 0;
    if (HasAlpha && L.AlphaLen > kMaxBlock / Height)
        return false;
    // The extra byte in front of the alpha rows is a flag, 1 when every alpha value is 255.
    // WriteBlock sets it; FillFromBlock and GetAlphaBits read it.
    L.Alpha = HasAlpha ? 1 + L.AlphaLen * Height : 0;
    L.Size = L.Rows + L.Palette + L.Alpha;
    return L.Size > 0 && L.Size <= kMaxBlock;
}

} // namespace

// One stored image. fImageInfo owns the record, and its address is the handle callers hold, so a
// record must stay at the same address for as long as the image exists. fKnown and fToDiscardList
// hold plain pointers to it and must drop them before it is destroyed.
struct TRSVirtualImageList::TImageRecord {
    int64_t Pos = 0;
    int64_t Size = 0;
    uint8_t* Window = nullptr; // mapped window (run-time state, never stored)
    // True while fBmpToRelease is expected to hold a bitmap for this record; it lets FindBorrowed
    // skip the search for images that are not lent out.
    bool HandedOut = false;
    bool HasAlpha = false;
    // Access bits of the current window. MapImage compares them only while Window is set and
    // overwrites them with each new mapping.
    uint8_t Access = kAccessWrite;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t BitCount = 0;
    TRSPixelFormat PixelFormat = TRSPixelFormat::rsNull;
    // Hash of Identifier, or 0 when the identifier is empty.
    uint32_t Hash = 0;
    // Taken anew from the list's counter whenever the pixels may have changed (see
    // GetImageStamp); never 0 for a record of the list.
    uint64_t Stamp = 0;
    std::string Identifier;
    bool IdentifierKnown = true; // false for a hash read from a stream without identifiers
    // This record's node in fToDiscardList. It is valid only while Window is set, because
    // UnmapImage erases the node.
    std::list<TImageRecord*>::iterator LruPos;

    // Recomputes the layout from the stored description. The result of CalcLayout is not tested,
    // since AllocImageSpace and LoadFromStream accept only descriptions that have already passed
    // it.
    TLayout Layout() const {
        TLayout L;
        CalcLayout(Width, Height, BitCount, PixelFormat, HasAlpha, L);
        return L;
    }
};

TRSVirtualImageList::TRSVirtualImageList(const std::string& Descriptor, bool UseDisk)
    : fUseDisk(UseDisk), fDescriptor(Descriptor) {
    Initialise();
}

TRSVirtualImageList::~TRSVirtualImageList() {
    TCriticalSectionGuard g(fLock);
    ClearAll();
}

// Drops all images and the store. Windows have to go while both the records and fmemmap still
// exist, because UnmapImage reads the record and calls the store.
void TRSVirtualImageList::ClearAll() {
    fBmpToRelease.clear();
    UnmapAll();
    fImageInfo.clear();
    fKnown.clear();
    fFreeBlocks.clear();
    fmemmap.reset();
}

// Sets up an empty list on a new store. fToDiscardList is emptied without unmapping, so on a list
// in use ClearAll has to run first. fNextStamp is not reset, so stamps given out before a reload
// do not come back for other contents.
void TRSVirtualImageList::Initialise() {
    fmemmap = std::make_unique<TRSFileBuffer>();
    fSize = fAllocationBlock;
    fInsPos = 0;
    fImageInfo.clear();
    fKnown.clear();
    fToDiscardList.clear();
    fFreeBlocks.clear();
    fBmpToRelease.clear();
    fLastVImageSize = 0;
    ReallocateStore();
}

// Brings the store to fSize bytes, allocating it on first use and resizing it afterwards. All
// windows are unmapped first, so pointers previously obtained from GetImageBits and its siblings
// end here. Records keep their Pos, which relies on the resized store keeping its contents.
void TRSVirtualImageList::ReallocateStore() {
    TCriticalSectionGuard g(fLock);
    // Needed when Delete has emptied the list: fInsPos is back at 0, and an old free entry would
    // otherwise hand out bytes that new images also receive from the end position.
    fFreeBlocks.clear();
    if (fmemmap->IsAllocated()) {
        UnmapAll();
        fmemmap->ReAllocateFile(fSize);
    } else {
        fmemmap->AllocateFile(fSize, fDescriptor, fUseDisk);
    }
}

// Validates a handle by looking its address up in fKnown, without reading through it. Null,
// foreign or deleted handles therefore give nullptr and not a bad access.
TRSVirtualImageList::TImageRecord* TRSVirtualImageList::Find(void* image) {
    auto* rec = static_cast<TImageRecord*>(image);
    return rec && fKnown.count(rec) ? rec : nullptr;
}

// The result points into fBmpToRelease and is good only until an entry is added or removed.
TRSVirtualImageList::TBorrowed* TRSVirtualImageList::FindBorrowed(TImageRecord* rec) {
    if (!rec || !rec->HandedOut)
        return nullptr;
    for (TBorrowed& b : fBmpToRelease)
        if (b.Image == rec)
            return &b;
    return nullptr;
}

// Searches by bitmap address and ignores HandedOut, so ReleaseBitmap can find its entry again
// after the write-back, during which AllocImageSpace may have cleared that flag.
int32_t TRSVirtualImageList::FindBorrowedIndex(TRSBitmap* bmp) {
    for (size_t i = 0; i < fBmpToRelease.size(); ++i)
        if (fBmpToRelease[i].Bitmap.get() == bmp)
            return static_cast<int32_t>(i);
    return -1;
}

// Destroys the lent bitmap whatever its reference count, so pointers that GetBitmap returned for
// this image become invalid.
void TRSVirtualImageList::FreeBorrowed(TImageRecord* rec) {
    std::erase_if(fBmpToRelease, [rec](const TBorrowed& b) { return b.Image == rec; });
    rec->HandedOut = false;
}

// ---- mapping ----

uint8_t* TRSVirtualImageList::MapImage(TImageRecord* rec, TRSDataAccess access) {
    const auto bits = static_cast<uint8_t>(access.ToBits());
    // A window has one access mode. Asking for another unmaps it first, which also moves the
    // image's address.
    if (rec->Window && rec->Access != bits)
        UnmapImage(rec);
    if (!rec->Window) {
        // Room is made before the new window is added, so up to fMaxImagesInMemory + 1 windows can
        // be open. With a limit of 3, a fifth image first reduces four windows to three and then
        // becomes the fourth; with 0, just the current image stays mapped.
        const size_t limit = static_cast<size_t>(std::max(fMaxImagesInMemory, 0));
        while (fToDiscardList.size() > limit)
            UnmapImage(fToDiscardList.front());
        // On failure the record stays unmapped and out of fToDiscardList, so callers must handle
        // nullptr. WriteBlock does so by writing to the store directly.
        void* p = fmemmap->Map(rec->Pos, rec->Size, access);
        if (!p)
            return nullptr;
        rec->Window = static_cast<uint8_t*>(p);
        rec->Access = bits;
        rec->LruPos = fToDiscardList.insert(fToDiscardList.end(), rec);
    } else {
        // Splicing moves the node to the most recently used end without invalidating LruPos.
        fToDiscardList.splice(fToDiscardList.end(), fToDiscardList, rec->LruPos);
    }
    return rec->Window;
}

// Does nothing for an unmapped record. The window and its list node always go together, so LruPos
// is never erased twice.
void TRSVirtualImageList::UnmapImage(TImageRecord* rec) {
    if (!rec->Window)
        return;
    fmemmap->UnMap(rec->Window); // writes back a window mapped for writing
    rec->Window = nullptr;
    fToDiscardList.erase(rec->LruPos);
}

// Each UnmapImage call removes the front node, which is what ends this loop.
void TRSVirtualImageList::UnmapAll() {
    while (!fToDiscardList.empty())
        UnmapImage(fToDiscardList.front());
}

// ---- space ----

void TRSVirtualImageList::PrepareSpaceFor(int32_t Width, int32_t Height, int32_t Bitcount,
                                          int32_t ImageCount) {
    // Enlarges the store ahead of a run of adds, so that it does not have to grow in steps. Only
    // pixel rows are counted, not palettes or alpha; an add that still lacks room grows the store
    // itself.
    if (Width <= 0 || Height <= 0 || Bitcount <= 0 || ImageCount <= 0)
        return;
    const int64_t row = CalcRowLength(Width, Bitcount, 32);
    // Both products are tested by division, so neither can overflow. A request that is too large
    // is ignored.
    if (row <= 0 || row > kMaxBlock / Height || row * Height > kMaxBlock / ImageCount)
        return;
    TCriticalSectionGuard g(fLock);
    fSize += row * Height * ImageCount;
    ReallocateStore();
}

// Finds a block for the description and fills in the record: first fit from the free list,
// otherwise the end of the used space. False means the description was unusable, and the record is
// then untouched. A failed mapping does not count as failure; it just leaves Window null. A window
// the record had must be unmapped beforehand, as Window is simply overwritten here.
bool TRSVirtualImageList::AllocImageSpace(TImageRecord* rec, int32_t Width, int32_t Height, int32_t Bitcount,
                                          TRSPixelFormat PixelFormat, bool HasAlpha, bool MapNow) {
    TLayout L;
    if (!CalcLayout(Width, Height, Bitcount, PixelFormat, HasAlpha, L))
        return false;
    const int64_t S = L.Size;

    // Join neighbouring free blocks (in the order they were freed).
    for (size_t i = 0; i < fFreeBlocks.size(); ++i) {
        // Only entries that follow each other both in the list and in the store are merged. {0,
        // 100} then {100, 50} becomes {0, 150}, while the same two freed in reverse order stay
        // apart.
        while (i + 1 < fFreeBlocks.size() &&
               fFreeBlocks[i + 1].Pos == fFreeBlocks[i].Pos + fFreeBlocks[i].Size) {
            fFreeBlocks[i].Size += fFreeBlocks[i + 1].Size;
            fFreeBlocks.erase(fFreeBlocks.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }

    int64_t pos = -1;
    for (size_t i = 0; i < fFreeBlocks.size(); ++i) {
        if (fFreeBlocks[i].Size >= S) {
            pos = fFreeBlocks[i].Pos;
            if (fFreeBlocks[i].Size == S) {
                fFreeBlocks.erase(fFreeBlocks.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                // The image takes the front of the free block. Taking 100 bytes from {500, 300}
                // leaves {600, 200}.
                fFreeBlocks[i].Pos += S;
                fFreeBlocks[i].Size -= S;
            }
            break;
        }
    }
    if (pos < 0) {
        // Keeps one growth step large enough for the request. With a step of 1000, a previous
        // image of 200 and S of 1500, the step becomes 1700. As fInsPos does not exceed fSize, a
        // single step then always makes room.
        if (S > fAllocationBlock)
            fAllocationBlock = S + fLastVImageSize;
        fLastVImageSize = S;
        if (fInsPos + S > fSize) {
            fSize += fAllocationBlock;
            ReallocateStore();
        }
        pos = fInsPos;
        // The end always advances, whether or not the block can be mapped below: a block
        // handed to an image is never handed to another one.
        fInsPos += S;
    }

    rec->Pos = pos;
    rec->Size = S;
    rec->Window = nullptr;
    rec->HandedOut = false;
    rec->HasAlpha = HasAlpha;
    rec->Access = kAccessWrite;
    rec->Width = Width;
    rec->Height = Height;
    rec->BitCount = Bitcount;
    rec->PixelFormat = PixelFormat;
    // A new stamp is due even before any pixels are written, since the record may now describe a
    // different block.
    Touch(rec);
    if (MapNow)
        MapImage(rec, AccessWrite());
    return true;
}

// Clears the block through its window, or in pieces of 65536 bytes when there is none. A block of
// 150000 bytes is written as 65536, 65536 and 18928.
void TRSVirtualImageList::ZeroBlock(TImageRecord* rec) {
    Touch(rec);
    if (rec->Window) {
        std::memset(rec->Window, 0, static_cast<size_t>(rec->Size));
        return;
    }
    static const std::vector<uint8_t> zeros(1 << 16, 0);
    for (int64_t done = 0; done < rec->Size;) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(zeros.size()), rec->Size - done);
        fmemmap->CopyFrom(rec->Pos + done, zeros.data(), n);
        done += n;
    }
}

// The record joins fImageInfo and fKnown only once its block is reserved and cleared, so a failed
// add leaves no handle behind.
void* TRSVirtualImageList::AddBlankImage(int32_t Width, int32_t Height, int32_t Bitcount,
                                         TRSPixelFormat PixelFormat, bool HasAlpha, bool MapNow) {
    TCriticalSectionGuard g(fLock);
    auto rec = std::make_unique<TImageRecord>();
    if (!AllocImageSpace(rec.get(), Width, Height, Bitcount, PixelFormat, HasAlpha, MapNow))
        return nullptr;
    ZeroBlock(rec.get()); // a reused or fresh block never shows earlier contents
    // The address is taken before the move, which leaves rec empty but does not relocate the
    // record.
    TImageRecord* p = rec.get();
    fImageInfo.push_back(std::move(rec));
    fKnown.insert(p);
    return p;
}

// ---- moving pixels ----

// Writes the bitmap's bytes in block order into window, or straight into the store when
// window is nullptr.
void TRSVirtualImageList::WriteBlock(TImageRecord* rec, TRSBaseBitmap* bitmap, uint8_t* window) {
    Touch(rec);
    const TLayout L = rec->Layout();
    // Without a window a block of ordinary size is put together in memory and goes to the
    // store in one write: a write per row cost a 640 x 480 image with alpha some 960 system
    // calls. Larger blocks still go row by row, so no second copy of a huge image is made.
    // Every byte of the block is written below, so the space is not cleared first; it is
    // kept for the next block unless it grew large.
    constexpr int64_t kWholeBlockLimit = int64_t{64} << 20, kKeptBuffer = int64_t{16} << 20;
    // From here on window may be the shared buffer. The helpers below capture it by reference, so
    // the same code fills a mapping or the buffer, and only blocks above 64 MiB take the path that
    // calls the store row by row.
    const bool whole = !window && L.Size <= kWholeBlockLimit;
    if (whole) {
        if (fBlockBuffer.size() < static_cast<size_t>(L.Size))
            fBlockBuffer.resize(static_cast<size_t>(L.Size));
        window = fBlockBuffer.data();
    }
    std::vector<uint8_t> tmp;
    auto put = [&](int64_t off, const void* src, int64_t len) {
        if (len <= 0)
            return;
        if (window)
            std::memcpy(window + off, src, static_cast<size_t>(len));
        else
            fmemmap->CopyFrom(rec->Pos + off, src, len);
    };
    // A row goes straight from the bitmap to its place; only what the bitmap's row lacks is
    // zeroed (through tmp when it goes to the store without a window).
    auto putRow = [&](int64_t off, const void* src, int64_t srcLen, int64_t len) {
        // A null row counts as having no bytes, and a source row longer than the block row is cut
        // to len. With 30 source bytes and a len of 32, the last 2 become zero.
        const int64_t have = src ? std::clamp<int64_t>(srcLen, 0, len) : 0;
        if (window) {
            if (have > 0)
                std::memcpy(window + off, src, static_cast<size_t>(have));
            if (have < len)
                std::memset(window + off + have, 0, static_cast<size_t>(len - have));
        } else if (have == len) {
            put(off, src, len);
        } else {
            tmp.assign(static_cast<size_t>(len), 0);
            if (have > 0)
                std::memcpy(tmp.data(), src, static_cast<size_t>(have));
            put(off, tmp.data(), len);
        }
    };
    const int32_t H = rec->Height;
    const int64_t srcRowLen = bitmap->GetRowLen();
    for (int32_t i = 0; i < H; ++i)
        putRow(i * L.RowLen, bitmap->GetScanLine(H - 1 - i), srcRowLen, L.RowLen);
    if (L.Palette) {
        uint8_t pal[kPaletteBytes] = {};
        // Entries beyond the bitmap's own palette stay zero, and more than 256 are cut off, so the
        // palette part is always written at full size.
        const int32_t n = std::min(bitmap->GetPaletteLength(), 256);
        for (int32_t i = 0; i < n; ++i) {
            const TRGB c = bitmap->GetPalette(i);
            pal[i * 3] = c.b;
            pal[i * 3 + 1] = c.g;
            pal[i * 3 + 2] = c.r;
        }
        put(L.Rows, pal, kPaletteBytes);
    }
    if (L.Alpha) {
        auto* bmp = dynamic_cast<TRSBitmap*>(bitmap);
        TRSBitmap* alpha = bmp ? bmp->AlphaChannelOpt() : nullptr;
        const int64_t base = L.Rows + L.Palette;
        bool full = true;
        const int32_t W = rec->Width;
        for (int32_t i = 0; i < H; ++i) {
            const void* src = nullptr;
            int64_t srcLen = 0;
            if (alpha && i < alpha->Height()) {
                src = alpha->GetScanLine(H - 1 - i);
                // Limited to the width so that alignment bytes of the alpha bitmap do not reach
                // the block; putRow zeroes the rest of the row.
                srcLen = std::min<int64_t>(alpha->RowLen64(), alpha->Width());
            }
            putRow(base + 1 + i * L.AlphaLen, src, srcLen, L.AlphaLen);
            // Fullness is taken from the bytes, not from a flag that may be stale (bytes the
            // row lacks are 0).
            if (full) {
                // Only the first W bytes count. The zeroed alignment bytes after them would
                // otherwise make an opaque image look partly transparent. A missing or short row
                // counts as not opaque.
                const int64_t have = src ? std::clamp<int64_t>(srcLen, 0, W) : 0;
                const auto* a = static_cast<const uint8_t*>(src);
                for (int64_t x = 0; x < have && full; ++x)
                    if (a[x] != 255)
                        full = false;
                if (have < W)
                    full = false;
            }
        }
        const uint8_t fullByte = full ? 1 : 0;
        // Written after the rows because the flag is known only when they have all been scanned.
        put(base, &fullByte, 1);
    }
    if (whole) {
        fmemmap->CopyFrom(rec->Pos, fBlockBuffer.data(), L.Size);
        // Swapping with an empty vector releases the memory, which clear() would not. Buffers of
        // up to 16 MiB are kept for the next call.
        if (L.Size > kKeptBuffer)
            std::vector<uint8_t>().swap(fBlockBuffer);
    }
}

// Copies a mapped block into a bitmap and makes size, format, palette and alpha channel follow the
// record. Returns false only when the bitmap cannot be allocated.
bool TRSVirtualImageList::FillFromBlock(TImageRecord* rec, const uint8_t* block, TRSBitmap* bitmap) {
    const TLayout L = rec->Layout();
    const int32_t W = rec->Width, H = rec->Height;
    if (bitmap->Width() != W || bitmap->Height() != H || bitmap->PixelFormat() != rec->PixelFormat) {
        if (!bitmap->Allocate(W, H, rec->PixelFormat))
            return false;
    }
    // The two row lengths may differ, so the shorter one bounds the copy on both sides.
    const int64_t n = std::min(L.RowLen, bitmap->RowLen64());
    for (int32_t i = 0; i < H; ++i) {
        auto* dst = static_cast<uint8_t*>(bitmap->GetScanLine(H - 1 - i));
        if (dst)
            std::memcpy(dst, block + i * L.RowLen, static_cast<size_t>(n));
    }
    if (L.Palette) {
        const uint8_t* pal = block + L.Rows;
        for (int32_t i = 0; i < 256; ++i)
            bitmap->SetPalette(i, TRGB{pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]});
    }
    if (rec->HasAlpha) {
        const uint8_t* a = block + L.Rows + L.Palette;
        TRSBitmap* alpha = bitmap->AlphaChannel();
        // An existing alpha bitmap of another size or format is allocated anew. The second test
        // then checks the size again, so nothing is copied if that did not succeed.
        if (alpha &&
            (alpha->Width() != W || alpha->Height() != H || alpha->PixelFormat() != TRSPixelFormat::rs8g))
            alpha->Allocate(W, H, TRSPixelFormat::rs8g);
        if (alpha && alpha->Width() == W && alpha->Height() == H) {
            const int64_t an = std::min(L.AlphaLen, alpha->RowLen64());
            for (int32_t i = 0; i < H; ++i) {
                auto* dst = static_cast<uint8_t*>(alpha->GetScanLine(H - 1 - i));
                if (dst)
                    std::memcpy(dst, a + 1 + i * L.AlphaLen, static_cast<size_t>(an));
            }
            alpha->SetFull(a[0] != 0);
        }
    } else if (bitmap->HasAlphaChannel(false)) {
        // A reused target may carry alpha from an earlier image, which must not survive when the
        // record has none.
        bitmap->RemoveAlphaChannel(false, 0);
    }
    bitmap->Changed();
    return true;
}

// Stores a copy of the bitmap and returns its handle, or nullptr for a missing or empty bitmap or
// an unusable layout. Alpha is kept only for a TRSBitmap that already has a channel. The record
// becomes known only after its pixels are written.
void* TRSVirtualImageList::AddRSBitmapImpl(TRSBaseBitmap* bitmap, bool Map) {
    if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0)
        return nullptr;
    TCriticalSectionGuard g(fLock);
    auto* bmp = dynamic_cast<TRSBitmap*>(bitmap);
    const bool hasAlpha = bmp && bmp->HasAlphaChannel(false);
    auto rec = std::make_unique<TImageRecord>();
    if (!AllocImageSpace(rec.get(), bitmap->Width(), bitmap->Height(), bitmap->BitCount(),
                         bitmap->PixelFormat(), hasAlpha, Map))
        return nullptr;
    // Without a window (or when none could be had) the bytes go straight to the store, so
    // the image is never left unfilled.
    WriteBlock(rec.get(), bitmap, rec->Window);
    TImageRecord* p = rec.get();
    fImageInfo.push_back(std::move(rec));
    fKnown.insert(p);
    return p;
}

void* TRSVirtualImageList::AddRSBitmap(TRSBaseBitmap* bitmap) {
    return AddRSBitmapImpl(bitmap, true);
}

void* TRSVirtualImageList::AddRSBitmapNoMap(TRSBaseBitmap* bitmap) {
    return AddRSBitmapImpl(bitmap, false);
}

namespace {

// Makes Dest read Source's pixels: 1, 8, 24 and 32-bit rows where they are (wrapped), other
// layouts converted on a copy, so the caller's bitmap is never changed.
void ReadTBitmap(TBitmap* Source, TRSBitmap& Dest) {
    const TPixelFormat pf = Source->PixelFormat();
    if (pf == TPixelFormat::pf1bit || pf == TPixelFormat::pf8bit || pf == TPixelFormat::pf24bit ||
        pf == TPixelFormat::pf32bit)
        Dest.EncapsulateTBitmap(Source, true);
    else
        Dest.CopyFromTBitmap(Source);
}

} // namespace

// The temporary wrapper lives only for this call, which is enough because AddRSBitmap copies the
// pixels into the block.
void* TRSVirtualImageList::AddBitmap(TBitmap* bitmap) {
    if (!bitmap || bitmap->Empty())
        return nullptr;
    TRSBitmap tmp;
    ReadTBitmap(bitmap, tmp);
    return AddRSBitmap(&tmp);
}

void* TRSVirtualImageList::AddBitmapRect(TBitmap* bitmap, int32_t xsrc, int32_t ysrc, int32_t dxsrc,
                                         int32_t dysrc) {
    if (!bitmap || dxsrc <= 0 || dysrc <= 0)
        return nullptr;
    TRSBitmap whole;
    ReadTBitmap(bitmap, whole);
    // The part is allocated in the source's own format so the rectangle is copied like for like;
    // the TBitmap's format is consulted only when the wrapper reports none.
    TRSPixelFormat format = whole.PixelFormat();
    if (format == TRSPixelFormat::rsNull)
        format = TBitmapFormatToPixelFormat(bitmap->PixelFormat());
    TRSBitmap part;
    part.SetLocation(TRSLocation::rsMemory);
    if (!part.Allocate(dxsrc, dysrc, format))
        return nullptr;
    whole.CopyRectTo(&part, xsrc, ysrc, 0, 0, dxsrc, dysrc, false);
    whole.CopyPaletteTo(&part);
    return AddRSBitmap(&part);
}

void TRSVirtualImageList::CopyToRSBitmap(void* image, TRSBitmap* bitmap) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec || !bitmap)
        return;
    uint8_t* block = MapImage(rec, AccessRead());
    if (!block)
        return;
    // A lent bitmap may hold changes that are not in the block yet, so it is the source here.
    // Copying it onto itself is skipped.
    if (TBorrowed* b = FindBorrowed(rec)) {
        if (b->Bitmap.get() != bitmap)
            bitmap->Assign(b->Bitmap.get());
        return;
    }
    FillFromBlock(rec, block, bitmap);
}

// Replaces an image's pixels while its handle stays the same. A bitmap of the same description
// overwrites the block in place; any other gets a new block, so GetImageFilePos may change.
void TRSVirtualImageList::CopyFromRSBitmap(void* image, TRSBitmap* bitmap) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec || !bitmap || bitmap->IsEmpty())
        return;
    const bool hasAlpha = bitmap->HasAlphaChannel(false);
    if (bitmap->Width() != rec->Width || bitmap->Height() != rec->Height ||
        bitmap->BitCount() != rec->BitCount || bitmap->PixelFormat() != rec->PixelFormat ||
        hasAlpha != rec->HasAlpha) {
        TLayout L;
        // The new description is checked before the old block is given up. AllocImageSpace rejects
        // only what CalcLayout rejects, so its result need not be tested below.
        if (!CalcLayout(bitmap->Width(), bitmap->Height(), bitmap->BitCount(), bitmap->PixelFormat(),
                        hasAlpha, L))
            return;
        // Must precede AllocImageSpace, which resets Window and would leave the old node in
        // fToDiscardList.
        UnmapImage(rec);
        // The old block becomes free space (it may be taken again at once when it fits).
        fFreeBlocks.push_back({rec->Pos, rec->Size});
        AllocImageSpace(rec, bitmap->Width(), bitmap->Height(), bitmap->BitCount(), bitmap->PixelFormat(),
                        hasAlpha, true);
        WriteBlock(rec, bitmap, rec->Window);
        return;
    }
    // When mapping fails, the null window makes WriteBlock write to the store, so the pixels are
    // still replaced.
    WriteBlock(rec, bitmap, MapImage(rec, AccessReadWrite()));
}

// Lends out a copy of the image that the list continues to own. Repeated calls for the same image
// return the same bitmap and raise its count, so each one needs its own ReleaseBitmap. The caller
// must not destroy the bitmap.
TRSBitmap* TRSVirtualImageList::GetBitmap(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return nullptr;
    uint8_t* block = MapImage(rec, AccessRead());
    if (!block)
        return nullptr;
    if (TBorrowed* b = FindBorrowed(rec)) {
        ++b->RefCount;
        return b->Bitmap.get();
    }
    auto bmp = std::make_unique<TRSBitmap>();
    if (!FillFromBlock(rec, block, bmp.get()))
        return nullptr;
    TRSBitmap* result = bmp.get();
    fBmpToRelease.push_back({rec, std::move(bmp), 1});
    rec->HandedOut = true;
    Touch(rec); // the caller may change the borrowed pixels, which win over the block
    return result;
}

// Passes the image to Use without copying its pixels, or returns false without calling Use. The
// lock is held during the callback, and the bitmap must not be kept afterwards. The block is
// mapped for reading.
bool TRSVirtualImageList::ViewBitmap(void* image, const std::function<void(TRSBitmap&)>& Use) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    // Alpha and the palette lie outside the pixel rows, and a plain view of the rows would lack
    // them. Callers have to use a copying method for such images.
    if (!rec || rec->HasAlpha || rec->PixelFormat == TRSPixelFormat::rs8p)
        return false;
    if (TBorrowed* b = FindBorrowed(rec)) {
        if (!b->Bitmap || b->Bitmap->HasAlphaChannel(false))
            return false;
        Use(*b->Bitmap);
        return true;
    }
    uint8_t* block = MapImage(rec, AccessRead());
    if (!block)
        return false;
    TRSBitmap view;
    view.EncapsulateMemory(block, rec->Width, rec->Height, rec->PixelFormat, false,
                           TRSBitmapOrigin::rsboBOTTOMLEFT);
    // Pixels are read in place, so the view must step through rows exactly as the block does; a
    // different row length would shift each following row.
    if (view.Width() != rec->Width || view.Height() != rec->Height || view.RowLen64() != rec->Layout().RowLen)
        return false;
    Use(view);
    return true;
}

// Gives back one loan and, when changed is set, writes the bitmap into the image first. The bitmap
// is destroyed when the last loan ends, so the pointer is dead after that. Bitmaps not on loan
// from this list are ignored.
void TRSVirtualImageList::ReleaseBitmap(TRSBitmap* bitmap, bool changed) {
    if (!bitmap)
        return;
    TCriticalSectionGuard g(fLock);
    int32_t i = FindBorrowedIndex(bitmap);
    if (i < 0)
        return;
    TImageRecord* rec = fBmpToRelease[static_cast<size_t>(i)].Image;
    --fBmpToRelease[static_cast<size_t>(i)].RefCount;
    // CopyFromRSBitmap takes fLock again on this thread, so the lock has to be re-entrant.
    if (changed)
        CopyFromRSBitmap(rec, bitmap);
    // Looked up again because the index is not carried across the write-back.
    i = FindBorrowedIndex(bitmap);
    if (i >= 0 && fBmpToRelease[static_cast<size_t>(i)].RefCount <= 0) {
        rec->HandedOut = false;
        fBmpToRelease.erase(fBmpToRelease.begin() + i);
    }
}

void TRSVirtualImageList::ReleaseBitmapByImage(void* image, bool changed) {
    TCriticalSectionGuard g(fLock);
    if (TBorrowed* b = FindBorrowed(Find(image)))
        ReleaseBitmap(b->Bitmap.get(), changed);
}

// Frees the block, the lent bitmap and the record. The window and the fKnown entry go before the
// record, since both refer to its address. Unknown handles are ignored.
void TRSVirtualImageList::Delete(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return;
    fFreeBlocks.push_back({rec->Pos, rec->Size});
    FreeBorrowed(rec);
    UnmapImage(rec);
    fKnown.erase(rec);
    std::erase_if(fImageInfo, [rec](const std::unique_ptr<TImageRecord>& r) { return r.get() == rec; });
    // With no images left the store returns to one allocation step and filling starts at 0 again.
    // The step itself keeps any growth that large images caused.
    if (fImageInfo.empty()) {
        fSize = fAllocationBlock;
        fInsPos = 0;
        ReallocateStore();
    }
}

// ---- queries ----

int32_t TRSVirtualImageList::ImageCount() {
    TCriticalSectionGuard g(fLock);
    return static_cast<int32_t>(fImageInfo.size());
}

void* TRSVirtualImageList::GetImageFromIndex(int32_t index) {
    TCriticalSectionGuard g(fLock);
    // -1 is what FindImageIndex returns for an unknown image, so its result can be passed straight
    // in. Other indexes out of range throw.
    if (index == -1)
        return nullptr;
    if (index < 0 || index >= static_cast<int32_t>(fImageInfo.size()))
        throw EListError(SListIndexError(index));
    return fImageInfo[static_cast<size_t>(index)].get();
}

// Compares addresses only and never reads through the handle, so a stale one gives -1.
int32_t TRSVirtualImageList::FindImageIndex(void* image) {
    TCriticalSectionGuard g(fLock);
    for (size_t i = 0; i < fImageInfo.size(); ++i)
        if (fImageInfo[i].get() == image)
            return static_cast<int32_t>(i);
    return -1;
}

void TRSVirtualImageList::SetImageIdentifier(void* image, const std::string& Value) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return;
    // The stored hash must match what GetImageByIdentifier computes, hence the same seed. 0 stands
    // for no identifier, which LoadFromStream relies on.
    rec->Hash = Value.empty() ? 0 : MurmurHashWide(Value, RSVirtualImageIdentifierSeed);
    rec->Identifier = Value;
    rec->IdentifierKnown = true;
}

// Gives an empty string both for unknown handles and for images of which only the hash is known.
std::string TRSVirtualImageList::GetImageIdentifier(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    return rec ? rec->Identifier : std::string();
}

// When several images share an identifier, the first in list order is returned. An empty value
// finds nothing, although many images may have an empty identifier.
void* TRSVirtualImageList::GetImageByIdentifier(const std::string& Value) {
    if (Value.empty())
        return nullptr;
    const uint32_t h = MurmurHashWide(Value, RSVirtualImageIdentifierSeed);
    TCriticalSectionGuard g(fLock);
    // The hash only narrows the search: the identifier itself decides (the hash leaves
    // characters out, so different identifiers often share it). Images read from a stream
    // that kept only hashes are matched by the hash.
    for (const auto& r : fImageInfo)
        if (r->Hash == h && (r->IdentifierKnown ? r->Identifier == Value : true))
            return r.get();
    return nullptr;
}

// Like the height, bit count and pixel format queries below, this answers from the lent bitmap
// when there is one, as its borrower may have changed it.
int32_t TRSVirtualImageList::GetImageWidth(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return 0;
    if (TBorrowed* b = FindBorrowed(rec))
        return b->Bitmap->Width();
    return rec->Width;
}

int32_t TRSVirtualImageList::GetImageHeight(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return 0;
    if (TBorrowed* b = FindBorrowed(rec))
        return b->Bitmap->Height();
    return rec->Height;
}

int32_t TRSVirtualImageList::GetImageBitCount(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return 0;
    if (TBorrowed* b = FindBorrowed(rec))
        return b->Bitmap->BitCount();
    return rec->BitCount;
}

TRSPixelFormat TRSVirtualImageList::GetImagePixelFormat(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return TRSPixelFormat::rsNull;
    if (TBorrowed* b = FindBorrowed(rec))
        return b->Bitmap->PixelFormat();
    return rec->PixelFormat;
}

bool TRSVirtualImageList::GetImageHasAlpha(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    return rec && rec->HasAlpha;
}

// Position of the block in the store, or -1 for an unknown image.
int64_t TRSVirtualImageList::GetImageFilePos(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    return rec ? rec->Pos : -1;
}

// Equal stamps from two calls mean the pixels were not changed in between through this list. While
// an image is lent out each call gives a new value, so copies cached by stamp are never taken as
// current.
uint64_t TRSVirtualImageList::GetImageStamp(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return 0;
    if (rec->HandedOut)
        Touch(rec); // its borrower may write into it at any time
    return rec->Stamp;
}

// One counter serves the whole list, so two images do not share a stamp. Incrementing first keeps
// 0 free for unknown images.
void TRSVirtualImageList::Touch(TImageRecord* rec) {
    rec->Stamp = ++fNextStamp;
}

// Returns the first stored pixel row and sets origin, which is left untouched on failure. A
// pointer into the block lasts only while its window stays open; mapping another image may close
// it.
void* TRSVirtualImageList::GetImageBits(void* image, TRSBitmapOrigin& origin) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return nullptr;
    Touch(rec); // writable rows handed out
    if (TBorrowed* b = FindBorrowed(rec)) {
        origin = b->Bitmap->Origin();
        return b->Bitmap->Memory();
    }
    uint8_t* block = MapImage(rec, AccessRead());
    if (block)
        origin = TRSBitmapOrigin::rsboBOTTOMLEFT;
    return block;
}

void* TRSVirtualImageList::GetImagePalette(void* image) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec)
        return nullptr;
    Touch(rec);
    if (TBorrowed* b = FindBorrowed(rec))
        return b->Bitmap->PaletteBuffer();
    // Only the block of a palette format has a palette; any other would be read past its end.
    if (!PixelLayout(rec->PixelFormat).Palette)
        return nullptr;
    uint8_t* block = MapImage(rec, AccessRead());
    return block ? block + rec->Layout().Rows : nullptr;
}

// Returns the first alpha row, just past the flag byte. nullptr can mean no alpha channel, a
// failed mapping or, for a stored block, an image that is opaque throughout; GetImageHasAlpha
// tells the first case apart.
void* TRSVirtualImageList::GetAlphaBits(void* image, TRSBitmapOrigin& origin) {
    TCriticalSectionGuard g(fLock);
    TImageRecord* rec = Find(image);
    if (!rec || !rec->HasAlpha)
        return nullptr;
    Touch(rec);
    if (TBorrowed* b = FindBorrowed(rec)) {
        TRSBitmap* a = b->Bitmap->AlphaChannelOpt();
        if (!a)
            return nullptr;
        origin = a->Origin();
        return a->Memory();
    }
    uint8_t* block = MapImage(rec, AccessRead());
    if (!block)
        return nullptr;
    const TLayout L = rec->Layout();
    uint8_t* a = block + L.Rows + L.Palette;
    if (a[0] != 0)
        return nullptr; // fully opaque
    origin = TRSBitmapOrigin::rsboBOTTOMLEFT;
    return a + 1;
}

// ---- settings ----

void TRSVirtualImageList::SetMaxImagesInMemory(int32_t Value) {
    TCriticalSectionGuard g(fLock);
    fMaxImagesInMemory = std::max(Value, 0);
    // The extra one matches MapImage, which may leave limit + 1 windows open.
    while (fToDiscardList.size() > static_cast<size_t>(fMaxImagesInMemory) + 1)
        UnmapImage(fToDiscardList.front());
}

int32_t TRSVirtualImageList::ImagesInMemory() {
    TCriticalSectionGuard g(fLock);
    return static_cast<int32_t>(fToDiscardList.size());
}

int64_t TRSVirtualImageList::StoreSize() {
    TCriticalSectionGuard g(fLock);
    return fmemmap->StoreSize();
}

int64_t TRSVirtualImageList::AllocationBlock() {
    TCriticalSectionGuard g(fLock);
    return fAllocationBlock;
}

// ---- stream form ----

void TRSVirtualImageList::SaveToStream(TStream& Stream, const TRSProgressEvent& OnProgress, TObject* Sender) {
    TCriticalSectionGuard g(fLock);
    // Closing the windows writes changed ones back, so the CopyTo calls below read current bytes
    // from the store.
    UnmapAll();
    // The reader expects a 4-byte length in front of these characters, so the string helper and
    // LoadFromStream have to agree on that.
    WriteAnsiStringToStream(Stream, kMagic);
    Stream.WriteBuffer(&kVersion, 1);
    const auto count = static_cast<int32_t>(fImageInfo.size());
    uint8_t buf[kRecordSize];
    PutInt32LE(buf, count);
    Stream.WriteBuffer(buf, 4);
    for (const auto& r : fImageInfo) {
        // Field by field; run-time state (window, handed out) and unused bytes are zero.
        std::memset(buf, 0, sizeof buf);
        PutInt64LE(buf + 0, r->Pos);
        PutInt64LE(buf + 8, r->Size);
        buf[21] = r->HasAlpha ? 1 : 0;
        buf[22] = r->Access;
        PutInt32LE(buf + 24, r->Width);
        PutInt32LE(buf + 28, r->Height);
        PutInt32LE(buf + 32, r->BitCount);
        buf[36] = static_cast<uint8_t>(r->PixelFormat);
        PutCardinalLE(buf + 40, r->Hash);
        Stream.WriteBuffer(buf, kRecordSize);
    }
    int32_t last = -1;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t pct = MulDiv(i, 100, count);
        // Progress is reported only when the percentage changes, which limits callbacks for long
        // lists.
        if (OnProgress && pct != last)
            OnProgress(Sender, pct);
        last = pct;
        const TImageRecord& r = *fImageInfo[static_cast<size_t>(i)];
        fmemmap->CopyTo(&Stream, r.Pos, r.Size);
    }
    for (const auto& r : fImageInfo) {
        const uint8_t known = r->IdentifierKnown ? 1 : 0;
        Stream.WriteBuffer(&known, 1);
        // A string is written even when the identifier is unknown, so that the reader can step
        // through the entries uniformly.
        WriteStringToStream(Stream, r->IdentifierKnown ? r->Identifier : std::string());
    }
}

bool TRSVirtualImageList::LoadFromStream(TStream& Stream, const TRSProgressEvent& OnProgress,
                                         TObject* Sender) {
    TCriticalSectionGuard g(fLock);
    uint8_t buf[kRecordSize];
    Stream.ReadBuffer(buf, 4);
    if (GetInt32LE(buf) != kMagicLen)
        return false;
    char magic[kMagicLen];
    Stream.ReadBuffer(magic, kMagicLen);
    if (std::memcmp(magic, kMagic, kMagicLen) != 0)
        return false;
    uint8_t version = 0;
    Stream.ReadBuffer(&version, 1);
    Stream.ReadBuffer(buf, 4);
    const int32_t count = GetInt32LE(buf);
    if (count <= 0)
        return true;

    // Tests the record table against the bytes that remain before reserving memory, so a damaged
    // count cannot cause a huge allocation. A count of 1000 needs at least 48000 bytes.
    const int64_t left = Stream.Size() - Stream.Position();
    if (static_cast<int64_t>(count) * kRecordSize > left)
        return false;

    // Everything is read and checked into a new list first: a bad stream changes nothing.
    std::vector<std::unique_ptr<TImageRecord>> recs;
    recs.reserve(static_cast<size_t>(count));
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        Stream.ReadBuffer(buf, kRecordSize);
        auto r = std::make_unique<TImageRecord>();
        r->Size = GetInt64LE(buf + 8);
        r->HasAlpha = buf[21] != 0;
        r->Access = buf[22];
        r->Width = GetInt32LE(buf + 24);
        r->Height = GetInt32LE(buf + 28);
        r->BitCount = GetInt32LE(buf + 32);
        if (buf[36] >= TRSPixelFormatCount)
            return false;
        r->PixelFormat = static_cast<TRSPixelFormat>(buf[36]);
        r->Hash = GetCardinalLE(buf + 40);
        // A hash of 0 means there was no identifier, so the empty string is exact. Any other hash
        // stays unresolved unless the version 2 part supplies the text.
        r->IdentifierKnown = r->Hash == 0;
        TLayout L;
        // The size is recomputed from the description and must equal the stored one, since later
        // copies trust the computed layout and not the stream.
        if (!CalcLayout(r->Width, r->Height, r->BitCount, r->PixelFormat, r->HasAlpha, L) ||
            L.Size != r->Size)
            return false;
        // The stored position is ignored, because the blocks follow each other without gaps in the
        // stream. Sizes 100 and 50 get positions 0 and 100.
        r->Pos = total;
        Touch(r.get());
        total += r->Size;
        // Checked after each record, which also keeps the running total far from overflow.
        if (total > left)
            return false;
        recs.push_back(std::move(r));
    }
    if (total > Stream.Size() - Stream.Position())
        return false;

    auto store = std::make_unique<TRSFileBuffer>();
    if (!store->AllocateFile(total + 1, fDescriptor, fUseDisk))
        return false;
    store->Store()->SetPosition(0);
    CopyStreamWithProgress(*store->Store(), Stream, total, Sender, OnProgress);
    if (version >= 2) {
        for (auto& r : recs) {
            uint8_t known = 0;
            Stream.ReadBuffer(&known, 1);
            std::string id;
            // Read even when known is 0, to reach the next entry.
            ReadStringFromStream(Stream, id);
            if (known) {
                r->Identifier = id;
                r->IdentifierKnown = true;
                // Recomputed from the text, so lookups do not depend on the hash held in the
                // record.
                r->Hash = id.empty() ? 0 : MurmurHashWide(id, RSVirtualImageIdentifierSeed);
            }
        }
    }

    // The old contents are given up only now that all reading is done. ClearAll has to come first
    // because Initialise does not unmap windows.
    ClearAll();
    Initialise();
    fmemmap = std::move(store);
    fSize = total + 1;
    // The store is full but for one byte, so adding an image larger than that makes
    // AllocImageSpace grow it.
    fInsPos = total;
    for (auto& r : recs) {
        // Must precede the move, after which r is empty.
        fKnown.insert(r.get());
        fImageInfo.push_back(std::move(r));
    }
    return true;
}

} // namespace rs
