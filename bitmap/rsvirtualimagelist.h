#pragma once
// An image cache: many images (thumbnails of a multi-image view, typically thousands) in
// one growable backing store, in memory or in a private temporary file. Each image takes
// one contiguous block of the store; only a few blocks are mapped into memory at a time,
// the least recently used leaving first. Callers identify an image by an opaque handle,
// may borrow a shared, reference-counted TRSBitmap copy of it, and can save the whole
// list to a stream and load it back ("VIRTUALIMAGELIST").
//
// Block layout (S = R x H + P + A bytes):
//  - H rows of R = CalcRowLength (width, bits per pixel, 32) bytes, bottom-up (the
//    image's last row first);
//  - P = 768 bytes of palette (256 TRGB, b g r) for rs8p, else 0;
//  - A = 1 + H x CalcRowLength (width, 8, 32) with an alpha channel: its Full flag, then
//    its rows bottom-up; else 0.
//
// Every operation holds the list's re-entrant lock, so any thread may call them. Pointers
// returned by GetImageBits, GetImagePalette and GetAlphaBits are windows that stay valid
// only until the next call on the list. A borrowed bitmap is not protected: its user must
// not touch it after ReleaseBitmap or Delete.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "classes.h"
#include "locks.h"
#include "rsdefs.h"
#include "rsfilebuffer.h"

namespace rs {

class TBitmap;
class TRSBaseBitmap;
class TRSBitmap;

// Seed of the identifier hash.
constexpr uint32_t RSVirtualImageIdentifierSeed = 0x9747B28Cu;

class TRSVirtualImageList : public TObject {
  public:
    // Descriptor names the temporary file; UseDisk keeps the store in a temporary file
    // instead of memory.
    TRSVirtualImageList(const std::string& Descriptor, bool UseDisk);
    ~TRSVirtualImageList() override;
    TRSVirtualImageList(const TRSVirtualImageList&) = delete;
    TRSVirtualImageList& operator=(const TRSVirtualImageList&) = delete;

    // Grows the store at once by CalcRowLength (Width, Bitcount, 32) x Height x ImageCount
    // bytes (ahead of many additions of that size).
    void PrepareSpaceFor(int32_t Width, int32_t Height, int32_t Bitcount, int32_t ImageCount);

    // Adds a zero-filled image; MapNow maps its block at once. nullptr when the description
    // is unusable (size not positive, bits per pixel outside 1..64, block too large).
    void* AddBlankImage(int32_t Width, int32_t Height, int32_t Bitcount, TRSPixelFormat PixelFormat,
                        bool HasAlpha, bool MapNow);
    // Adds a copy of bitmap (rows, palette of rs8p, alpha channel of a TRSBitmap).
    // nullptr for a nil or empty bitmap.
    void* AddRSBitmap(TRSBaseBitmap* bitmap);
    // The same, written straight into the store without mapping a window.
    void* AddRSBitmapNoMap(TRSBaseBitmap* bitmap);
    // Adds a copy of a class-library bitmap (its colour table as the palette of an 8-bit
    // image; 4, 15 and 16-bit and device-dependent bitmaps as 8-bit or 24-bit images). The
    // caller's bitmap is not changed. nullptr for a nil or empty bitmap.
    void* AddBitmap(TBitmap* bitmap);
    // Adds the dxsrc x dysrc rectangle at (xsrc, ysrc) of a class-library bitmap, in the
    // format its pixel format maps to, without alpha; the part of the rectangle outside the
    // bitmap is zero. nullptr for a nil bitmap or an empty rectangle.
    void* AddBitmapRect(TBitmap* bitmap, int32_t xsrc, int32_t ysrc, int32_t dxsrc, int32_t dysrc);

    // Fills bitmap from the image (a borrowed bitmap of the image wins over the store).
    void CopyToRSBitmap(void* image, TRSBitmap* bitmap);
    // Writes bitmap into the image; a different description gives the image a new block.
    void CopyFromRSBitmap(void* image, TRSBitmap* bitmap);

    // The shared bitmap of the image (reference count grows on every call); nullptr when
    // the image cannot be read. Owned by the list: give it back with ReleaseBitmap.
    TRSBitmap* GetBitmap(void* image);
    // Calls Use with a bitmap over the image's pixels where the list keeps them (a borrowed
    // bitmap of the image when one is out), without copying them, under the list's lock: Use
    // reads it and keeps nothing, and calls nothing of this list. False, without calling Use,
    // for an unknown handle, an image with an alpha channel or a palette (those are copied
    // out by GetBitmap) or a store that cannot be mapped.
    bool ViewBitmap(void* image, const std::function<void(TRSBitmap&)>& Use);
    // Gives a borrowed bitmap back; changed writes it into the image first. Nothing for
    // nullptr or a bitmap that was not handed out.
    void ReleaseBitmap(TRSBitmap* bitmap, bool changed);
    void ReleaseBitmapByImage(void* image, bool changed);

    // Removes the image; its block becomes free space. Unknown handles are ignored.
    void Delete(void* image);

    int32_t ImageCount();
    // Handle of the image at index; -1 gives nullptr; other indexes outside the list
    // raise EListError.
    void* GetImageFromIndex(int32_t index);
    // Index of the image, -1 when unknown.
    int32_t FindImageIndex(void* image);
    // First image in list order whose identifier is Value; nullptr for an empty Value or
    // no match.
    void* GetImageByIdentifier(const std::string& Value);
    void SetImageIdentifier(void* image, const std::string& Value);
    std::string GetImageIdentifier(void* image);

    // Description of the image (of its borrowed bitmap while there is one); 0 / rsNull for
    // an unknown handle.
    int32_t GetImageWidth(void* image);
    int32_t GetImageHeight(void* image);
    int32_t GetImageBitCount(void* image);
    TRSPixelFormat GetImagePixelFormat(void* image);
    bool GetImageHasAlpha(void* image);
    // Position of the image's block in the store; -1 for an unknown handle.
    int64_t GetImageFilePos(void* image);
    // A number that changes whenever the image's pixels may have changed: when its block is
    // written (added, replaced, given back changed) and whenever its pixels are handed out in a
    // form the caller can write (GetBitmap, GetImageBits, GetImagePalette, GetAlphaBits). No two
    // images of a list ever get the same number, nor does an image get one it had before; 0 for
    // an unknown handle. While a bitmap of the image is handed out every call gives a new
    // number (its borrower may write into it at any time). Equal numbers at two moments: the
    // pixels are the same (only CopyToRSBitmap and the image's description were used between).
    uint64_t GetImageStamp(void* image);

    // Pixel rows of the image (see the class comment on validity).
    void* GetImageBits(void* image, TRSBitmapOrigin& origin);
    // The 768-byte palette of an rs8p image.
    void* GetImagePalette(void* image);
    // The alpha rows; nullptr for an image without alpha or whose alpha was fully opaque.
    void* GetAlphaBits(void* image, TRSBitmapOrigin& origin);

    // Writes the list ("VIRTUALIMAGELIST" stream). OnProgress gets the percentage done.
    void SaveToStream(TStream& Stream, const TRSProgressEvent& OnProgress, TObject* Sender);
    // Replaces the list by the one in Stream. False (list unchanged) when the stream is
    // not a list or its records are inconsistent or larger than the stream; a count of 0
    // or less gives true and changes nothing. Stream read errors raise.
    bool LoadFromStream(TStream& Stream, const TRSProgressEvent& OnProgress, TObject* Sender);

    int32_t MaxImagesInMemory() const { return fMaxImagesInMemory; }
    // At most Value + 1 image blocks are mapped at once (a Value below 0 counts as 0).
    void SetMaxImagesInMemory(int32_t Value);
    // Number of mapped image blocks.
    int32_t ImagesInMemory();
    // Current size of the store in bytes.
    int64_t StoreSize();
    // Growth step of the store.
    int64_t AllocationBlock();
    bool UseDisk() const { return fUseDisk; }

  private:
    struct TImageRecord;
    struct TBorrowed {
        TImageRecord* Image;
        std::unique_ptr<TRSBitmap> Bitmap;
        int32_t RefCount;
    };

    void Initialise();
    void ReallocateStore();
    void ClearAll();
    TImageRecord* Find(void* image);
    TBorrowed* FindBorrowed(TImageRecord* rec);
    int32_t FindBorrowedIndex(TRSBitmap* bmp);
    void FreeBorrowed(TImageRecord* rec);
    bool AllocImageSpace(TImageRecord* rec, int32_t Width, int32_t Height, int32_t Bitcount,
                         TRSPixelFormat PixelFormat, bool HasAlpha, bool MapNow);
    uint8_t* MapImage(TImageRecord* rec, TRSDataAccess access);
    void UnmapImage(TImageRecord* rec);
    void UnmapAll();
    void* AddRSBitmapImpl(TRSBaseBitmap* bitmap, bool Map);
    bool FillFromBlock(TImageRecord* rec, const uint8_t* block, TRSBitmap* bitmap);
    void WriteBlock(TImageRecord* rec, TRSBaseBitmap* bitmap, uint8_t* window);
    void ZeroBlock(TImageRecord* rec);
    void Touch(TImageRecord* rec);

    std::unique_ptr<TRSFileBuffer> fmemmap;
    bool fUseDisk;
    int64_t fSize = 0;
    std::vector<std::unique_ptr<TImageRecord>> fImageInfo;
    std::unordered_set<const TImageRecord*> fKnown;
    std::list<TImageRecord*> fToDiscardList;
    struct TFreeBlock {
        int64_t Pos;
        int64_t Size;
    };
    std::vector<TFreeBlock> fFreeBlocks;
    int64_t fInsPos = 0;
    int64_t fAllocationBlock = 0x40000;
    int32_t fMaxImagesInMemory = 10;
    std::vector<TBorrowed> fBmpToRelease;
    int64_t fLastVImageSize = 0;
    std::string fDescriptor;
    // Where WriteBlock puts a block together before its one write to the store (kept between
    // writes, under fLock).
    std::vector<uint8_t> fBlockBuffer;
    // The last stamp given (GetImageStamp).
    uint64_t fNextStamp = 0;
    TCriticalSection fLock;
};

} // namespace rs
