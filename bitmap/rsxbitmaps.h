#pragma once
// The pixel container. Every image of the library lives in a TRSBitmap: its rows are
// stored in one aligned memory block, in several memory fragments, or in a temporary
// file, and are always addressed through row pointers (row 0 is the top image row).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "sysutils.h"

namespace rs {

class TRSBitmap;
class TBitmap;
class TCanvas;
class TRSCanvas;
class TRSDibbitmap;
class TRSFileBuffer;
class TRSMask;
class TRSICC;
class TComponent;
class TStream;
class TRSResourceName;
class TIOParams; // image parameters (the I/O library)

// How MergeRectTo combines a source value s with a destination value d (rs8g images, alpha
// channels); MergePercent is a factor applied to s (1.0 = s as it is).
enum class TRSMergeMethod : uint8_t {
    rsmmMax = 0,           // Max(s, d)
    rsmmMin = 1,           // Min(s, d)
    rsmmAdd = 2,           // Min(255, Round(MergePercent * s) + d)
    rsmmSubtract = 3,      // Max(0, d - Round(MergePercent * s))
    rsmmReplaceWithSrc = 4 // Round(MergePercent * s) where s <> 0; d stays where s = 0
};

// Per-pixel source of a virtual bitmap: writes the pixel (SrcX, SrcY) at Dest, in the
// bitmap's pixel format.
using TRSRenderVirtualPixel = std::function<void(TObject* Sender, int32_t SrcX, int32_t SrcY, void* Dest)>;

// Row source of a virtual bitmap. Higher subsystems (layers) derive their providers
// from it; the bitmap asks it for segments of rows instead of storing pixels.
class TRSVirtualBitmapSource : public TObject {
  public:
    // Pointer to Width pixels of row Row (storage order, no origin applied) starting at
    // column Col, valid until the next call; nullptr when not available.
    virtual void* GetSegment(TRSBitmap* Bitmap, int32_t Row, int32_t Col, int32_t Width) = 0;
};

// Converts a bitmap's pixels in place to another format; returns false when it cannot.
// Installed by the conversion unit; while unset, changing the format of a non-empty
// bitmap raises "Pixel format conversion not available".
using TRSPixelFormatConversion = std::function<bool(TRSBitmap& Bitmap, TRSPixelFormat NewFormat)>;
void SetPixelFormatConversion(TRSPixelFormatConversion conv);
const TRSPixelFormatConversion& GetPixelFormatConversion();

// Largest single memory block a bitmap asks for (process-wide; default: no limit).
// Larger images are stored in fragments, or in a temporary file when fragments cannot be
// had either. A negative Size removes the limit.
void SetMaxMemoryBlockSize(int64_t Size);
int64_t MaxMemoryBlockSize();

// The image parameters a bitmap can carry (ParamsEnabled). Their class belongs to the I/O
// library above this one, which installs these routines (RegisterIOParamsForBitmaps);
// until then no bitmap gets parameters.
struct TRSBitmapParamsHooks {
    TIOParams* (*Create)(TRSBitmap* Owner) = nullptr; // new, attached to Owner
    void (*Free)(TIOParams* Params) = nullptr;
    void (*Assign)(TIOParams* Dest, const TIOParams* Source) = nullptr; // deep copy
    void (*Reattach)(TIOParams* Params, TRSBitmap* NewOwner) = nullptr; // the owner moved
};
void SetBitmapParamsHooks(const TRSBitmapParamsHooks& Hooks);

// Reading and writing image files (TRSBitmap::Read, Write). The I/O component belongs to
// the I/O library above this one, which installs these routines
// (RegisterRastrumIOForBitmaps); until then Read and Write raise "Image input/output not
// available". Each routine loads into or saves from Bitmap through a temporary I/O
// component and returns false when that component aborted.
struct TRSBitmapIOHooks {
    bool (*ReadFile)(TRSBitmap& Bitmap, const std::string& FileName, TIOParams* IOParams,
                     bool bCheckUnknown) = nullptr;
    bool (*ReadStream)(TRSBitmap& Bitmap, TStream& Stream, int32_t FileType, TIOParams* IOParams) = nullptr;
    bool (*ReadBuffer)(TRSBitmap& Bitmap, const void* Buffer, int64_t BufferSize, int32_t FileType,
                       TIOParams* IOParams) = nullptr;
    bool (*WriteFile)(TRSBitmap& Bitmap, const std::string& FileName, int32_t FileType,
                      TIOParams* IOParams) = nullptr;
    bool (*WriteStream)(TRSBitmap& Bitmap, TStream& Stream, int32_t FileType, TIOParams* IOParams) = nullptr;
};
void SetBitmapIOHooks(const TRSBitmapIOHooks& Hooks);

// The abstract container: what routines that accept any bitmap need. An operation a
// descendant does not provide raises EAbstractError.
class TRSBaseBitmap : public TObject {
  public:
    TRSBaseBitmap() = default;
    ~TRSBaseBitmap() override = default;
    TRSBaseBitmap(const TRSBaseBitmap&) = delete;
    TRSBaseBitmap& operator=(const TRSBaseBitmap&) = delete;

    virtual void* GetScanLine(int32_t Row);
    virtual int32_t GetBitCount() const;
    virtual int32_t GetHeight() const;
    virtual int32_t GetWidth() const;
    virtual void SetWidth(int32_t Value);
    virtual void SetHeight(int32_t Value);
    virtual TRSPixelFormat GetPixelFormat() const;
    virtual int32_t GetRowLen() const;
    virtual TRGB* GetPaletteBuffer();
    virtual TRGB GetPalette(int32_t index) const;
    virtual void SetPalette(int32_t index, TRGB Value);
    virtual int32_t GetPaletteLength() const;
    virtual int32_t GetPaletteUsed() const;
    virtual void SetPaletteUsed(int32_t Value);
    virtual bool Allocate(int32_t ImageWidth, int32_t ImageHeight, TRSPixelFormat ImagePixelFormat);
    virtual bool Allocate(int32_t ImageWidth, int32_t ImageHeight, TColor FillColor, int32_t Alpha);
    virtual void Assign(TObject* Source);
    virtual void AssignImage(TRSBaseBitmap* Source);
    virtual void CopyPaletteTo(TRSBaseBitmap* Dest);

    // Properties over the operations above.
    int32_t BitCount() const { return GetBitCount(); }
    int32_t Height() const { return GetHeight(); }
    int32_t Width() const { return GetWidth(); }
    TRSPixelFormat PixelFormat() const { return GetPixelFormat(); }
    int32_t RowLen() const { return GetRowLen(); }
    TRGB* PaletteBuffer() { return GetPaletteBuffer(); }
    int32_t PaletteLength() const { return GetPaletteLength(); }
    int32_t PaletteUsed() const { return GetPaletteUsed(); }

    // Access with which rows of file storage are brought into memory (rsdRead) and put
    // back (rsdWrite).
    TRSDataAccess Access() const { return fAccess; }
    void SetAccess(TRSDataAccess v) { fAccess = v; }

  protected:
    TRSDataAccess fAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite};
};

// ---------------------------------------------------------------------------
// Objects a bitmap holds beside its pixels: its colour profiles (TRSICC, rsxicc.h) and its
// adjustments mask (TRSMask, rsmask.h). The container only names their classes and uses
// them through these few operations, which each class's own unit implements (rsxicc.cpp,
// rsmask.cpp); so this unit depends on neither of them.
template <class T> struct TRSHeld;
template <> struct TRSHeld<TRSICC> {
    // A new profile: empty, or holding sRGB (the display's default).
    static TRSICC* Create(bool sRGB);
    static void Free(TRSICC* Profile) noexcept;
    // Dest becomes a copy of Source; nullptr empties it.
    static void Copy(TRSICC& Dest, const TRSICC* Source);
    static void Clear(TRSICC& Profile);
};
template <> struct TRSHeld<TRSMask> {
    static void Free(TRSMask* Mask) noexcept;
    // Dest becomes a copy of Source (size, depth, content, box); nullptr leaves it.
    static void Copy(TRSMask& Dest, const TRSMask* Source);
};
template <class T> struct TRSHeldDeleter {
    void operator()(T* Obj) const noexcept { TRSHeld<T>::Free(Obj); }
};
template <class T> using TRSHeldPtr = std::unique_ptr<T, TRSHeldDeleter<T>>;

// ---------------------------------------------------------------------------
// The state of a TRSBitmap, in groups of fields that the operations moving images between
// bitmaps treat alike. TRSBitmap keeps no field outside these groups (bitmap_state_test
// checks it), so a new field goes into the group whose rule fits it and every operation
// carries it by that rule without more code. Where an operation treats a group field by
// field (Assign), it names all the group's fields at once, so a new field does not compile
// until it has its place there.
//
// The rules. Exchanged: the two bitmaps swap them. Moved: the target takes them, the source
// is left with the defaults. Copied: the target gets a copy, the source keeps its own. Kept:
// each bitmap keeps its own.
//
//   group      Swap       SwitchTo                        C++ moves  Assign (AssignEx)
//   Layout     exchanged  moved                           moved      size, format, origin and
//                                                                    Full taken; palette and
//                                                                    alpha channel copied
//   Storage    exchanged  moved (the source keeps its     moved      kept (storage of its own)
//                         Location, gets a new file store)
//   Scratch    exchanged  kept; the source's reset        moved      kept
//   Settings   exchanged  copied                          moved      palette count, dithering
//                                                                    and alignment copied
//   Profile    exchanged  content copied into the         moved      content copied
//                         target's, the source's cleared
//   Display    kept       kept                            moved      copied but the display
//                                                                    profile
//   Context    kept       kept                            moved      kept
//   ROILink    kept       kept                            moved      kept
//   Params     kept       kept                            moved      copied when asked and
//                                                                    both bitmaps have them
// Access (TRSBaseBitmap) goes with the C++ moves only.

// The image as rows describe it: size, format, row order, palette, alpha.
struct TRSBitmapLayout {
    int32_t fWidth = 0;
    int32_t fHeight = 0;
    int32_t fBitCount = 0;
    int32_t fChannelCount = 0;
    int64_t fRowLen = 0;
    TRSPixelFormat fPixelFormat = TRSPixelFormat::rsNull;
    TRSBitmapOrigin fOrigin = TRSBitmapOrigin::rsboBOTTOMLEFT;
    bool fIsAlpha = false;
    bool fFull = false;
    TRSArrayOfTRGB fRGBPalette;
    std::unique_ptr<TRSBitmap> fAlphaChannel;
};

// Where the rows live: memory block, fragments, file store with its row windows, a
// class-library bitmap (with the canvas over it), or a virtual provider.
struct TRSBitmapStorage {
    struct TBitmapDeleter {
        void operator()(TBitmap* b) const;
    };
    struct TRSCanvasDeleter {
        void operator()(TRSCanvas* c) const;
    };
    TRSLocation fLocation = TRSLocation::rsFile;
    std::unique_ptr<TRSFileBuffer> fmemmap; // never nullptr in a constructed bitmap
    void* fWorkingMap = nullptr;
    std::vector<void*> fScanlinesToUnMapPtr;
    std::vector<int32_t> fScanlinesToUnMapRow;
    uint8_t* fMemory = nullptr;
    void* fRealMemory = nullptr;
    bool fEncapsulatedFromMemory = false;
    int32_t fFragmentsCount = 0;
    int32_t fRowsPerFragment = 0;
    std::vector<uint8_t*> fFragments;
    TBitmap* fBitmap = nullptr; // the class-library bitmap: fOwnBitmap or a caller's
    std::unique_ptr<TBitmap, TBitmapDeleter> fOwnBitmap;
    std::vector<uint8_t*> fBitmapScanlines;
    bool fEncapsulatedFromTBitmap = false;
    std::unique_ptr<TRSCanvas, TRSCanvasDeleter> fRSCanvas; // over fBitmap's canvas
    std::unique_ptr<TObject> fVirtualBitmapProvider;
};

// What the bitmap keeps for its storage work: the row a per-pixel virtual bitmap renders
// into, and whether the next Allocate must start afresh.
struct TRSBitmapScratch {
    std::vector<uint8_t> fVirtualBitmapRowBuffer;
    bool fFullReallocate = true;
};

// How the image is made and reported rather than what it shows.
struct TRSBitmapSettings {
    int32_t fPaletteUsed = 256;
    TRSDitherMethod fDefaultDitherMethod = TRSDitherMethod::rsThreshold;
    int32_t fBitAlignment = 32;
    TRSMemoryAllocator fMemoryAllocator = TRSMemoryAllocator::rsmaAuto;
    bool fModified = false;
    TNotifyEvent OnChanged;
    TRSProgressEvent OnProgress;
    TRSRenderVirtualPixel OnRenderVirtualPixel;
};

// The colour profile of the pixels (made on first use).
struct TRSBitmapProfile {
    TRSHeldPtr<TRSICC> fColorProfile;
};

// How the image is shown: range stretch, channel offsets, contrast, the mask they apply
// through, the colour map and the display's profile (made on first use).
struct TRSBitmapDisplay {
    double fBlackValue = 0.0;
    double fWhiteValue = 0.0;
    int32_t fChannelOffset[4] = {0, 0, 0, 0};
    bool fEnableChannelOffset = false;
    int32_t fContrast = 0;
    TRSArrayOfTRGB fColorMap;
    TRSHeldPtr<TRSMask> fAdjustmentsMask;
    TRSHeldPtr<TRSICC> fRenderColorProfile;
};

// This bitmap object's own: the file it was read from, its storage threshold, its owner,
// its saved states, and flags of the reading and drawing under way.
struct TRSBitmapContext {
    std::string fFilename;
    int32_t fFileType = 0;
    int64_t fMinFileSize = 0;
    bool fWicFastLoading = false;
    bool fIsResource = false; // LoadFromResource is reading
    int32_t fCanvasCurrentAlpha = -1;
    TComponent* fRSOwner = nullptr; // RS_SetOwner; not owned
    std::vector<std::unique_ptr<TRSBitmap>> fSavedBitmaps;
};

// A region of interest's link to the bitmap it was cut from.
struct TRSBitmapROILink {
    TRSBitmap* fROIOriginalBitmap = nullptr; // the parent; not owned
    TRect fROIOriginalRect;                  // the region in the parent, inclusive
    bool fROIAlphaCompositing = false;       // the region is composited, not copied, back
};

// The image parameters (ParamsEnabled).
struct TRSBitmapParams {
    bool fParamsEnabled = false;
    std::unique_ptr<TIOParams, void (*)(TIOParams*)> fIOParams{nullptr, nullptr};
};

// All of it; its last field is a whole 8 bytes, so a field declared in TRSBitmap itself
// always makes the bitmap larger than its groups (bitmap_state_test).
struct TRSBitmapState : TRSBitmapLayout,
                        TRSBitmapStorage,
                        TRSBitmapScratch,
                        TRSBitmapSettings,
                        TRSBitmapProfile,
                        TRSBitmapDisplay,
                        TRSBitmapContext,
                        TRSBitmapROILink,
                        TRSBitmapParams {};

// The pixel container. Movable (and its storage moves between bitmaps with SwitchTo and
// Swap without copying pixels); not copyable.
class TRSBitmap : public TRSBaseBitmap, private TRSBitmapState {
  public:
    // ---- construction ----
    TRSBitmap();
    TRSBitmap(int32_t ImageWidth, int32_t ImageHeight, TRSPixelFormat ImagePixelFormat);
    TRSBitmap(int32_t ImageWidth, int32_t ImageHeight, TColor FillColor, int32_t Alpha);
    // A copy of image (Assign).
    explicit TRSBitmap(TRSBitmap* image);
    // A copy of the inclusive rectangle Rect of image; the rectangle is ordered and
    // clipped to image first.
    TRSBitmap(TRSBitmap* image, const TRect& Rect);
    // A copy of the inclusive rectangle Rect of a class-library bitmap (ordered and clipped
    // to it), in the format its pixel format maps to.
    TRSBitmap(TBitmap* image, const TRect& Rect);
    // A copy of a class-library bitmap (CopyFromTBitmap).
    explicit TRSBitmap(TBitmap* image);
    ~TRSBitmap() override;
    // Moves take the whole bitmap (image, properties, events, saved states); the
    // moved-from bitmap is left empty.
    TRSBitmap(TRSBitmap&& other) noexcept;
    TRSBitmap& operator=(TRSBitmap&& other) noexcept;

    // ---- the abstract container ----
    // Row Row of the image (0 = top). In file storage only the row of the latest call
    // stays valid.
    void* GetScanLine(int32_t Row) override;
    // In class-library-bitmap storage these first take over changes made directly to the
    // class-library bitmap (size, pixel format; see UpdateFromTBitmap).
    int32_t GetBitCount() const override {
        SyncWithTBitmap();
        return fBitCount;
    }
    int32_t GetHeight() const override {
        SyncWithTBitmap();
        return fHeight;
    }
    int32_t GetWidth() const override {
        SyncWithTBitmap();
        return fWidth;
    }
    TRSPixelFormat GetPixelFormat() const override {
        SyncWithTBitmap();
        return fPixelFormat;
    }
    int32_t GetRowLen() const override {
        SyncWithTBitmap();
        return static_cast<int32_t>(fRowLen);
    }
    TRGB* GetPaletteBuffer() override { return fRGBPalette.empty() ? nullptr : fRGBPalette.data(); }
    TRGB GetPalette(int32_t index) const override;
    void SetPalette(int32_t index, TRGB Value) override;
    int32_t GetPaletteLength() const override { return static_cast<int32_t>(fRGBPalette.size()); }
    int32_t GetPaletteUsed() const override { return fPaletteUsed; }
    void SetPaletteUsed(int32_t Value) override { fPaletteUsed = Value; }
    // Allocates ImageWidth x ImageHeight pixels of ImagePixelFormat (zero-filled): in
    // memory when the image takes at most MinFileSize bytes, else in a temporary file;
    // one block, else fragments, else (AutoLocateOnDisk) a file. The same size and format
    // again keep the pixels unless a full reallocation is due. Failure (bad size or
    // format, no room) returns false and leaves the bitmap 0 x 0. Fires Changed.
    bool Allocate(int32_t ImageWidth, int32_t ImageHeight, TRSPixelFormat ImagePixelFormat) override;
    // An rs24RGB image filled with FillColor; an Alpha below 255 fills the alpha channel.
    bool Allocate(int32_t ImageWidth, int32_t ImageHeight, TColor FillColor, int32_t Alpha) override;
    // Copies a TRSBitmap (pixels, alpha channel, palette, display properties); nullptr
    // does nothing, any other object raises "Unknown source type".
    void Assign(TObject* Source) override;
    // Copies pixels, size, format and palette of a TRSBitmap; the alpha channel, origin
    // and alignment stay. Raises EConvertError for another class.
    void AssignImage(TRSBaseBitmap* Source) override;
    void CopyPaletteTo(TRSBaseBitmap* Dest) override;
    // Width and height writes keep the pixels that stay inside the new size (top-left
    // anchored); new columns and rows are zero.
    void SetWidth(int32_t Value) override;
    void SetHeight(int32_t Value) override;

    // ---- storage ----
    // Releases everything the pixels occupy; with freeAlpha the alpha channel too.
    void FreeImage(bool freeAlpha);
    // Empties the image through the width and height writes.
    void Clear();
    bool IsEmpty() const {
        SyncWithTBitmap();
        return fWidth == 0 || fHeight == 0 || fRowLen == 0 || fBitCount == 0;
    }
    // A row window that stays valid until FreeRow of the same row (file storage).
    void* GetRow(int32_t Row);
    void FreeRow(int32_t Row);
    // Pointer to Width pixels of row Row starting at column Col.
    void* GetSegment(int32_t Row, int32_t Col, int32_t Width);
    // First byte of the memory block (bottom row for rsboBOTTOMLEFT); nullptr for
    // fragments, file and class-library-bitmap storage.
    uint8_t* Memory() const { return fMemory; }
    // Storage in use. Writing moves the image between memory and file storage; the size
    // rule (MinFileSize) or a lack of room may keep it where it is. An empty bitmap only
    // stores the value for its next allocation.
    TRSLocation Location() const { return fLocation; }
    void SetLocation(TRSLocation Value);
    // Order of the rows in storage. Writing reverses the stored rows (alpha channel
    // included), so every GetScanLine (R) keeps its content.
    TRSBitmapOrigin Origin() const { return fOrigin; }
    void SetOrigin(TRSBitmapOrigin Value);
    // Row alignment in bits: 32 (default, DWORD rows) or 8 (byte rows); any positive
    // multiple of 8 is accepted, anything else raises. Writing re-lays stored rows.
    int32_t BitAlignment() const { return fBitAlignment; }
    void SetBitAlignment(int32_t Value);
    // Where the memory block comes from (fragments always come from global memory):
    //  rsmaVCL    the C++ heap (operator new), like ordinary objects;
    //  rsmaSystem global memory (calloc, or for 4 MiB and more a private mapping of
    //             huge-page-aligned pages committed at once);
    //  rsmaAuto   the heap below 1 MiB, global memory from 1 MiB or when the heap fails.
    // Every block is 64-byte aligned and zero-filled. Writing a different value frees
    // the image and its alpha channel.
    TRSMemoryAllocator MemoryAllocator() const { return fMemoryAllocator; }
    void SetMemoryAllocator(TRSMemoryAllocator Value);
    int64_t MinFileSize() const { return fMinFileSize; }
    void SetMinFileSize(int64_t v) { fMinFileSize = v; }
    int32_t FragmentsCount() const { return fFragmentsCount; }
    int32_t RowsPerFragment() const { return fRowsPerFragment; }
    // Bytes the image occupies: RowLen x Height.
    int64_t ImageSize() const { return fRowLen * static_cast<int64_t>(fHeight); }
    // Row length as stored, without the 32-bit narrowing of RowLen().
    int64_t RowLen64() const { return fRowLen; }

    // Derived values written directly (virtual bitmaps of other subsystems).
    void SetBitCount(int32_t v) { fBitCount = v; }
    int32_t ChannelCount() const {
        SyncWithTBitmap();
        return fChannelCount;
    }
    void SetChannelCount(int32_t v) { fChannelCount = v; }
    void SetRowLen(int32_t v) { fRowLen = v; }

    // Format write: an empty or virtual bitmap only stores the value; otherwise the pixels
    // are converted in place by the installed conversion (see SetPixelFormatConversion).
    // rs32RGB to rs24RGB in a memory block of the image's own narrows the rows inside that
    // block and gives back the pages it no longer uses: the picture is never held twice.
    void SetPixelFormat(TRSPixelFormat Value);

    // ---- plain properties ----
    bool Full() const { return fFull; }
    void SetFull(bool v) { fFull = v; }
    bool IsAlpha() const { return fIsAlpha; }
    void SetIsAlpha(bool v) { fIsAlpha = v; }
    const std::string& Filename() const { return fFilename; }
    void SetFilename(const std::string& v) { fFilename = v; }
    int32_t FileType() const { return fFileType; }
    void SetFileType(int32_t v) { fFileType = v; }
    TRSDitherMethod DefaultDitherMethod() const { return fDefaultDitherMethod; }
    void SetDefaultDitherMethod(TRSDitherMethod v) { fDefaultDitherMethod = v; }
    double BlackValue() const { return fBlackValue; }
    void SetBlackValue(double v) { fBlackValue = v; }
    double WhiteValue() const { return fWhiteValue; }
    void SetWhiteValue(double v) { fWhiteValue = v; }
    int32_t Contrast() const { return fContrast; }
    void SetContrast(int32_t v) { fContrast = v; }
    // Display offsets added to red (0), green (1) and blue (2) when rendering; offset 3 is
    // stored but not drawn. An index outside 0..3 reads 0 and stores nothing. Storing sets
    // EnableChannelOffset to whether any offset is non-zero and fires Changed.
    int32_t ChannelOffset(int32_t i) const { return GetChannelOffset(i); }
    int32_t GetChannelOffset(int32_t idx) const { return idx >= 0 && idx < 4 ? fChannelOffset[idx] : 0; }
    void SetChannelOffset(int32_t idx, int32_t value);
    bool EnableChannelOffset() const { return fEnableChannelOffset; }
    void SetEnableChannelOffset(bool v) { fEnableChannelOffset = v; }
    bool EncapsulatedFromMemory() const { return fEncapsulatedFromMemory; }
    bool WicFastLoading() const { return fWicFastLoading; }
    void SetWicFastLoading(bool v) { fWicFastLoading = v; }
    const TRSArrayOfTRGB& ColorMap() const { return fColorMap; }
    // Empty Map empties the display colour map; 256 entries are copied; any other
    // length raises "Color map must have 256 entries".
    void AssignColorMap(const TRSArrayOfTRGB& Map);
    // Colour profile of the pixels: empty until a codec or the caller loads one; cleared
    // with the pixels (FreeImage), copied by the assigns, moved by SwitchTo and Swap.
    // Made on first use; never nullptr.
    TRSICC* ColorProfile();
    // Profile of the display: holds sRGB; made on first use; never nullptr.
    TRSICC* RenderColorProfile();
    // Pixels the display adjustments (offsets, contrast, black and white points) apply
    // to when rendering; empty means everywhere. Created empty on first read; owned.
    TRSMask* AdjustmentsMask();
    // The mask or nullptr; never creates it.
    TRSMask* AdjustmentsMaskOpt() const { return fAdjustmentsMask.get(); }

    // ---- image parameters ----
    // True while the bitmap owns a TIOParams attached to it. Writing false frees it.
    // The assigns copy the parameters when both bitmaps have them; Swap and SwitchTo
    // leave them; a C++ move takes them along.
    bool ParamsEnabled() const { return fParamsEnabled; }
    void SetParamsEnabled(bool Value);
    // The bitmap's parameters, made on first use while ParamsEnabled (with every default);
    // nullptr while disabled or before the I/O library installed its hooks.
    TIOParams* Params();

    // ---- image files (owned by rsxbitmaps_io.cpp) ----
    // Loads an image file, stream or memory block into this bitmap through a temporary I/O
    // component (an rsNull bitmap becomes rs24RGB first). IOParams (optional) gives the
    // loading options and receives the parameters read. The file form stores FileName and
    // the file type in Filename and FileType. An image-view owner (RS_SetOwner) is updated
    // afterwards. False when the load aborted; exceptions of the I/O component pass through.
    bool Read(const std::string& FileName, TIOParams* IOParams = nullptr, bool bCheckUnknown = false);
    bool Read(TStream& Stream, int32_t FileType, TIOParams* IOParams = nullptr);
    bool Read(const void* Buffer, int64_t BufferSize, int32_t FileType, TIOParams* IOParams = nullptr);
    // Saves this bitmap (FileType -1 or 0: from the name's extension) with the options of
    // IOParams, or without it with the bits per sample and samples per pixel of the pixel
    // format. The image itself is never changed. The file form stores the name and the
    // resulting file type. False when the save aborted.
    bool Write(const std::string& FileName, int32_t FileType, TIOParams* IOParams = nullptr);
    bool Write(const std::string& FileName, TIOParams* IOParams);
    bool Write(TStream& Stream, int32_t FileType, TIOParams* IOParams = nullptr);
    // The component that owns this bitmap (an image view is updated after every Read).
    void RS_SetOwner(TComponent* Owner) { fRSOwner = Owner; }
    TComponent* RS_Owner() const { return fRSOwner; }
    // True while LoadFromResource reads (the parameters of the load get IsResource).
    bool RS_IsResource() const { return fIsResource; }
    // Reads the program resource ResName of type ResType (rsresources.h) with Read (stream,
    // Format, no parameters); the result of Read is not returned. EResNotFound when there is
    // no such resource.
    void LoadFromResource(const TRSResourceName& ResName, const TRSResourceName& ResType, int32_t Format);

    // ---- change notification ----
    bool Modified() const { return fModified; }
    void SetModified(bool v);
    void Changed();
    using TRSBitmapSettings::OnChanged;
    using TRSBitmapSettings::OnProgress;

    // ---- virtual bitmaps ----
    // While assigned (or while a provider is set) the bitmap stores no pixels.
    using TRSBitmapSettings::OnRenderVirtualPixel;
    TObject* VirtualBitmapProvider() const { return fVirtualBitmapProvider.get(); }
    // The bitmap owns its provider; setting another one frees the previous one. A
    // provider that is not a TRSVirtualBitmapSource gives no rows.
    void SetVirtualBitmapProvider(std::unique_ptr<TObject> Value);
    bool IsVirtual() const {
        return static_cast<bool>(OnRenderVirtualPixel) || fVirtualBitmapProvider != nullptr;
    }

    // ---- moves between bitmaps ----
    void AssignEx(TObject* Source, bool AssignParams);
    // Copies the inclusive rectangle SourceRect of a TRSBitmap Source (its alpha channel
    // too) into this bitmap, which takes the rectangle's size; the part of the rectangle
    // outside Source is zero. Nothing for an empty rectangle or another class.
    void AssignRect(TObject* Source, const TRect& SourceRect, bool AssignParams);
    // True when AllowedFormats is empty or holds the pixel format. Otherwise, with
    // AutoConvert, converts to the first allowed format among the format's candidates
    // (then any allowed format, the highest ordinal first) and returns true.
    bool CheckFormat(const TRSPixelFormatSet& AllowedFormats, bool AutoConvert);
    // Moves the image into Target without copying pixels; this bitmap becomes empty.
    void SwitchTo(TRSBitmap* Target);
    // Exchanges the images of this bitmap and Target without copying pixels (the image
    // parameters stay with their bitmaps).
    void Swap(TRSBitmap* Target);
    void SaveState();
    void RestoreState();
    int32_t SavedStatesCount() const { return static_cast<int32_t>(fSavedBitmaps.size()); }
    // Uses mem (Height rows of RowLen bytes) as the pixels, without copying and without
    // taking ownership.
    void EncapsulateMemory(void* mem, int32_t bmpWidth, int32_t bmpHeight, TRSPixelFormat bmpPixelFormat,
                           bool DoFreeImage, TRSBitmapOrigin Origin);
    // Copies SrcHeight rows of SrcRowLen bytes from a caller's buffer.
    void CopyFromMemory(const void* SrcBuffer, int32_t SrcWidth, int32_t SrcHeight,
                        TRSPixelFormat SrcPixelFormat, TRSBitmapOrigin SrcOrigin, int32_t SrcRowLen);

    // ---- regions of interest (owned by rsxbitmaps_roi.cpp) ----
    // A region of interest is a bitmap cut from an inclusive rectangle of this bitmap that
    // writes itself back when it is destroyed. This bitmap (the parent) must outlive every
    // region and region canvas made from it; the pair belongs to one thread.
    //
    // The region of Rect (corners ordered; it may reach outside the image, that part is
    // never written back). Without PerformAlphaCompositing: a copy of the rectangle (pixels,
    // palette and the alpha channel when this bitmap has one), converted to ROIPixelFormat
    // unless that is rsNull; destroying it converts it back to this bitmap's format (an rs8p
    // parent: every colour becomes the nearest entry of the parent's palette) and copies it
    // into the rectangle, alpha channel included. With PerformAlphaCompositing: an rs32RGB
    // bitmap of the rectangle's size with every byte 0, whose fourth bytes are alpha;
    // destroying it composites it onto the rectangle (MergeWithAlpha, rslNormal), and a
    // parent that had no alpha channel gets none. A rectangle too large to allocate gives
    // an empty region, which writes nothing back.
    std::unique_ptr<TRSBitmap> CreateROIBitmap(const TRect& Rect, TRSPixelFormat ROIPixelFormat,
                                               bool PerformAlphaCompositing);
    // A drawing canvas on an rs24RGB region of Rect (CreateROIBitmap), translated so that the
    // caller draws in this bitmap's coordinates and clipped to the rectangle. Freeing the
    // canvas frees the region, which writes the drawing back. With PerformAlphaCompositing
    // the canvas draws colour and alpha (source copy, high quality) onto a transparent
    // region and the drawing is composited onto the image. Raises what TRSCanvas raises
    // (the region is then dropped and this bitmap stays as it was).
    std::unique_ptr<TRSCanvas> CreateROICanvas(const TRect& Rect, bool AntiAlias, bool UseGDIPlus,
                                               bool PerformAlphaCompositing);
    // The same over the whole image (0, 0, Width - 1, Height - 1).
    std::unique_ptr<TRSCanvas> CreateROICanvas(bool AntiAlias, bool UseGDIPlus, bool PerformAlphaCompositing);
    // OnDestroy handler of a region canvas (Sender): frees the region it carries, which
    // writes it back.
    static void ROICanvasDestroyed(TObject* Sender);
    // The parent of a region (nullptr for an ordinary bitmap) and the region's rectangle
    // (inclusive, corners ordered).
    TRSBitmap* ROIOriginalBitmap() const { return fROIOriginalBitmap; }
    const TRect& ROIOriginalRect() const { return fROIOriginalRect; }
    // ---- end regions of interest ----

    // ---- copying between containers (owned by rsxbitmaps_copy.cpp) ----
    // Rectangles are clipped against both bitmaps: a part of the rectangle that lies left of
    // or above either bitmap is skipped on both sides (the copy moves in by as many pixels),
    // a part beyond their right or bottom edge is cut off; nothing is written outside Dest.
    // Copying within one bitmap (Dest = this) handles overlapping rectangles.
    // CopyToEx with rsmmReplaceWithSrc and no ellipse.
    void CopyRectTo(TRSBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                    int32_t RectWidth, int32_t RectHeight, bool CopyAlpha);
    // Copies RectWidth x RectHeight pixels from (SrcX, SrcY) to Dest at (DstX, DstY): equal
    // formats byte for byte, rs1g into rs1g bit for bit, rs1g into rs24RGB as black and white;
    // any other pair of formats copies nothing. A bitmap with OnRenderVirtualPixel fills an
    // rs24RGB Dest through the event. EllipticalCopy copies only the ellipse inscribed in the
    // clipped rectangle (row chords of EllipseRowHalfWidth). With CopyAlpha and an alpha
    // channel here, that channel goes into Dest's alpha channel (created on demand): copied
    // for rsmmReplaceWithSrc, else merged with AlphaMerge at 1.0; Dest's alpha then stays
    // Full only when both were. Nothing for an empty rectangle. Fires Dest's Changed.
    void CopyToEx(TRSBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY, int32_t RectWidth,
                  int32_t RectHeight, bool CopyAlpha, TRSMergeMethod AlphaMerge, bool EllipticalCopy);
    // Merges a rectangle of an rs8g bitmap into an rs8g Dest by MergeMethod (see
    // TRSMergeMethod; results clamped to 0..255); with EllipticalMerge only inside the
    // ellipse inscribed in the clipped rectangle. Other formats go to CopyToEx with Dest's
    // alpha channel (created on demand) as the target. Fires Dest's Changed.
    void MergeRectTo(TRSBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                     int32_t RectWidth, int32_t RectHeight, TRSMergeMethod MergeMethod, double MergePercent,
                     bool EllipticalMerge);
    // MergeRectTo of this bitmap's alpha channel into Dest's alpha channel (both created fully
    // opaque when missing), no ellipse; fires Dest's Changed.
    void MergeAlphaRectTo(TRSBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                          int32_t RectWidth, int32_t RectHeight, TRSMergeMethod MergeMethod,
                          double MergePercent);

    // A 1-bit mask gives an rs1g image, an 8-bit one rs8g (an alpha bitmap always ends rs8g,
    // selected 1-bit pixels becoming 255), rows copied. nullptr fills the present image with
    // 255. Fires Changed.
    void CopyFromTRSMask(TRSMask* Source);
    // rs1g gives a 1-bit mask, rs8g an 8-bit mask (Full taken over), rs24RGB an 8-bit mask of
    // grey levels (RGBToGray); the mask's box is recomputed. Other formats change nothing.
    void CopyToTRSMask(TRSMask* Dest);

    // Takes the size and pixels of a DIB section: 1 bit gives rs1g, 8 bits rs8g, 24 bits
    // rs24RGB, 32 bits rs32RGB (other depths leave the image alone). nullptr only fires
    // Changed.
    void CopyFromTDibBitmap(TRSDibbitmap* Source);
    // Copies a 1-bit section into an rs1g image, or a 24-bit one into an rs24RGB image, at
    // (x, y), clipped to this image; other pairs copy nothing. Fires Changed.
    void MergeFromTDibBitmap(TRSDibbitmap* Source, int32_t x, int32_t y);
    // Copies the rectangle (source_x, source_y, sourceWidth x sourceHeight), clipped to this
    // image and to Dest, into Dest at (0, 0): rs1g into a 1-bit section, rs24RGB into a
    // 24-bit one; other pairs copy nothing. Dest fires nothing.
    void CopyToTDibBitmap(TRSDibbitmap* Dest, int32_t source_x, int32_t source_y, int32_t sourceWidth,
                          int32_t sourceHeight);

    // Unpacks a packed DIB (header, colour table and pixels in one block of DIBSize bytes)
    // into this bitmap (CopyDIBToBitmap: rs1g or rs24RGB); returns the DIB's bit count, 0
    // when it was refused (the image unchanged). Fires Changed.
    uint16_t CopyFromDIB(const void* DIB, size_t DIBSize);
    // The same with the header (and colour table) and the pixels in separate blocks.
    uint16_t CopyFromDIB(const void* BitmapInfo, size_t InfoSize, const void* Pixels, size_t PixelsSize);
    // A packed DIB of the whole image, or of x1 <= x < x2, y1 <= y < y2 (CopyBitmaptoDIBEx)
    // with the settings' DefaultDPIX and DefaultDPIY; empty on failure.
    std::vector<uint8_t> CreateDIB();
    std::vector<uint8_t> CreateDIB(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

    // Puts the whole image on the process's clipboard (Clipboard ()): a packed DIB (CF_DIB)
    // at DpiX x DpiY and, with IncludeRastrumFormat, the raw bitmap record under "RASTRUM
    // RAW FORMAT". False for an image narrower or lower than 2 pixels, when the clipboard
    // cannot be opened or refuses the DIB. IncludePNGFormat is accepted but no PNG is written
    // (no image encoder at this level).
    bool CopyToClipboard(bool IncludeRastrumFormat, bool IncludePNGFormat, int32_t DpiX, int32_t DpiY);
    // Replaces the image with the clipboard's: "RASTRUM RAW FORMAT" first, else CF_DIB.
    // False (image unchanged) when neither is there, cannot be read or the clipboard cannot
    // be opened.
    bool PasteFromClipboard();
    // ---- end copying between containers ----

    // ---- class-library bitmap storage (owned by rsxbitmaps_tbitmap.cpp) ----
    // In rsTBitmap storage the rows live in a class-library TBitmap, so its canvas draws into
    // the image directly. It holds rs1g (pf1bit), rs8p (pf8bit), rs8g (pf8bit with a grey
    // colour table), rs24RGB (pf24bit) and rs32RGB (pf32bit); rs16g is stored as rs8g (the
    // high byte of each value); rs32f, rsCMYK, rs48RGB and rsCIELab are refused: allocating
    // them there fails, and moving such an image there (Location, Canvas, VclBitmap) leaves
    // it where it is. RowLen is the class-library bitmap's row length. The class-library
    // bitmap and its canvas belong to the main thread; row pointers may be used from any.
    //
    // The class-library bitmap's canvas, with the origin applied (AdjustCanvasOrientation):
    // drawing at y = 0 lands in GetScanLine (0) whatever the origin. Moves memory or file
    // storage to rsTBitmap first (an rsNull bitmap becomes rs24RGB). nullptr while there is
    // no class-library bitmap (an empty image, or a format the storage refuses).
    TCanvas* Canvas();
    // The antialiased drawing canvas over Canvas (antialiasing and the drawing back end
    // requested), made on first use and kept until the image is freed or reallocated;
    // nullptr while Canvas is nullptr. Raises what the canvas raises when it cannot be made.
    TRSCanvas* RSCanvas();
    // The class-library bitmap, storage moved and origin applied as for Canvas; an empty
    // one is created when there is none. nullptr when the image cannot move there.
    TBitmap* VclBitmap();
    // Row pointers of the class-library bitmap, its top row first.
    const std::vector<uint8_t*>& TBitmapScanlines() const { return fBitmapScanlines; }
    // Takes over what was changed directly on the class-library bitmap: its size, its pixel
    // format (pf1bit rs1g; pf8bit rs8g for an alpha bitmap or a grey colour table, else
    // rs8p with its colour table as palette; pf32bit rs32RGB; anything else is switched to
    // pf24bit and read as rs24RGB); an alpha channel of another size is made anew. Nothing
    // in other storage.
    void UpdateFromTBitmap();
    // With origin rsboTOPLEFT the canvas maps y to Height - 1 - y (advanced graphics mode);
    // with rsboBOTTOMLEFT an advanced-mode transform is reset. Fires Changed when the
    // transform changes.
    void AdjustCanvasOrientation();
    // Grey value the canvas draws while an alpha channel is painted with it; -1 = not in
    // use. The first write turns the image into rs8g in rsTBitmap storage; a value other than
    // -1 becomes the pen and brush colour (grey Value). Fires Changed.
    int32_t CanvasCurrentAlpha() const { return fCanvasCurrentAlpha; }
    void SetCanvasCurrentAlpha(int32_t Value);
    // The rows are a caller's TBitmap (EncapsulateTBitmap): never freed by this bitmap.
    bool EncapsulatedFromTBitmap() const { return fEncapsulatedFromTBitmap; }
    // Uses obj's rows as rsTBitmap storage without copying and without taking ownership (an
    // rs8p image takes obj's colour table as palette; a 4, 15 or 16-bit obj is switched to
    // pf24bit first). The present image is released, its alpha channel too with DoFreeImage.
    // nullptr does nothing more; obj already wrapped only takes over its changes.
    void EncapsulateTBitmap(TBitmap* obj, bool DoFreeImage);
    // Dest becomes a copy of the image: rs1g pf1bit (black and white), rs8p pf8bit with the
    // palette, rs8g pf8bit with a grey table, rs16g pf8bit grey (high bytes), rs24RGB
    // pf24bit, rs32f pf8bit grey (Trunc (v * 255), clamped), rs32RGB pf32bit. CMYK, RGB48
    // and CIELab images raise "CMYK to TBitmap not supported", "RGB48 to TBitmap not
    // supported", "CIELab to TBitmap not supported" (Dest then 1 x 1).
    void CopyToTBitmap(TBitmap* Dest);
    // Takes a class-library bitmap's pixels: pf1bit black and white rs1g, other pf1bit and
    // pf4bit/pf8bit rs8p with the colour table, pf15bit/pf16bit rs24RGB (5/6-bit channels
    // times 8 or 4), pf24bit rs24RGB, pf32bit rs32RGB. In rsTBitmap storage the image's own
    // class-library bitmap becomes a copy (pf1bit, pf24bit or pf32bit, other formats
    // through pf24bit). Fires Changed.
    void CopyFromTBitmap(TBitmap* Source);
    // ---- end class-library bitmap storage ----

    // ---- pixel access and fills (owned by rsxbitmaps_access.cpp) ----
    // Typed single-pixel access: no conversion and no coordinate checks; callers keep
    // 0 <= x < Width and 0 <= y < Height and use the accessor of the bitmap's format. Reads
    // go through GetSegment (a virtual bitmap answers them), writes through GetScanLine.
    // In file storage a returned pointer is valid until the next row access.
    bool GetPixels_rs1g(int32_t x, int32_t y);
    // Writing False clears Full.
    void SetPixels_rs1g(int32_t x, int32_t y, bool Value);
    // rs8p and rs8g. With OnRenderVirtualPixel the event computes the one pixel.
    uint8_t GetPixels_rs8(int32_t x, int32_t y);
    // A value other than 255 clears Full.
    void SetPixels_rs8(int32_t x, int32_t y, uint8_t Value);
    uint16_t GetPixels_rs16g(int32_t x, int32_t y);
    // A value other than 65535 clears Full.
    void SetPixels_rs16g(int32_t x, int32_t y, uint16_t Value);
    float GetPixels_rs32f(int32_t x, int32_t y);
    // A value below 1.0 (or NaN) clears Full.
    void SetPixels_rs32f(int32_t x, int32_t y, float Value);
    TCMYK GetPixels_rsCMYK(int32_t x, int32_t y);
    void SetPixels_rsCMYK(int32_t x, int32_t y, TCMYK Value);
    TCIELab GetPixels_rsCIELab(int32_t x, int32_t y);
    void SetPixels_rsCIELab(int32_t x, int32_t y, TCIELab Value);
    TRGB GetPixels_rs24RGB(int32_t x, int32_t y);
    // Anything but white clears Full.
    void SetPixels_rs24RGB(int32_t x, int32_t y, TRGB Value);
    TRGBA GetPixels_rs32RGB(int32_t x, int32_t y);
    // b, g, r not all 255 clears Full (the fourth byte is not looked at).
    void SetPixels_rs32RGB(int32_t x, int32_t y, TRGBA Value);
    TRGB48 GetPixels_rs48RGB(int32_t x, int32_t y);
    // Anything but three 65535 clears Full.
    void SetPixels_rs48RGB(int32_t x, int32_t y, TRGB48 Value);
    // Address of the pixel inside its row (GetScanLine (y) + x * pixel size).
    TRGB* GetPPixels_rs24RGB(int32_t x, int32_t y);
    TRGBA* GetPPixels_rs32RGB(int32_t x, int32_t y);
    TRGB48* GetPPixels_rs48RGB(int32_t x, int32_t y);

    // Generic access through TRGB, any format (a format switch and a conversion per call).
    // rs8p reads the palette entry (black for an index beyond the palette); rsNull is black.
    TRGB GetPixels(int32_t x, int32_t y);
    // rs8p is not written (no colour matching); rs1g sets the bit for any non-black colour.
    void SetPixels(int32_t x, int32_t y, TRGB Value);

    // Alpha of one pixel: of an alpha bitmap its own byte, else of the alpha channel
    // (created fully opaque on demand).
    uint8_t GetAlpha(int32_t x, int32_t y);
    // Writes the alpha (channel created on demand); below 255 clears this bitmap's Full;
    // fires Changed.
    void SetAlpha(int32_t x, int32_t y, uint8_t Value);

    // Fills. Colour values given as a Double are truncated and, for colour formats, used as
    // a TColor (system colours resolved). Each fill fires Changed once. Rectangles are
    // inclusive corner pairs, ordered and clipped to the image; nothing is drawn when they
    // miss it.
    // The whole image, with write-only access to file rows. Sets Full when every byte
    // becomes 255.
    void Fill(double Value);
    // The whole image and its alpha channel (created on demand, filled with Value.a).
    void Fill(TRGBA Value);
    void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double Value);
    // Linear gradient from StartValue to EndValue along the direction (columns for
    // gdHorizontal, rows for gdVertical) over the whole image or a rectangle.
    void GradientFill(double StartValue, double EndValue, TRSGradientDir Direction);
    void GradientFillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double StartValue, double EndValue,
                          TRSGradientDir Direction);
    // Alpha fills work on the alpha target: the bitmap itself when it is an alpha bitmap,
    // else its alpha channel (created on demand). Scaled multiplies the present alpha by
    // Value / 255 (rs8p and rs8g targets) instead of writing Value.
    void AlphaFill(uint8_t Value, bool Scaled);
    void AlphaFill(uint8_t StartValue, uint8_t EndValue, TRSGradientDir Direction);
    void AlphaFillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t Value, bool Scaled);
    void AlphaFillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t StartValue, uint8_t EndValue,
                       TRSGradientDir Direction);
    // ---- end pixel access and fills ----

    // ---- alpha channel (owned by rsxbitmaps_alpha.cpp) ----
    // A new alpha bitmap (IsAlpha) of ImageWidth x ImageHeight rs8g pixels, all 255 (Full),
    // preset to ImageLocation (rsTBitmap becomes rsMemory) before the size rule decides.
    static std::unique_ptr<TRSBitmap> CreateAsAlphaChannel(int32_t ImageWidth, int32_t ImageHeight,
                                                           TRSLocation ImageLocation);
    // The alpha channel, created fully opaque on first access; nullptr for an alpha bitmap.
    virtual TRSBitmap* AlphaChannel();
    // The alpha channel or nullptr; never creates it.
    virtual TRSBitmap* AlphaChannelOpt();
    // True when an alpha channel exists. With Validate, a channel whose bytes are all 255
    // is freed first and the answer is False.
    bool HasAlphaChannel(bool Validate = false);
    // Value becomes the alpha channel (owned from now on, marked IsAlpha); the previous one
    // is freed; fires Changed. Nothing when Value already is the alpha channel. Size and
    // format are taken as they are (SyncAlphaChannel makes them fit).
    void ReplaceAlphaChannel(std::unique_ptr<TRSBitmap> Value);
    // Hands the alpha channel to the caller (created first when CreateIfNotExists); fires
    // Changed when one is returned; nullptr when there is none.
    std::unique_ptr<TRSBitmap> DetachAlphaChannel(bool CreateIfNotExists);
    // Makes an existing alpha channel rs8g and the image's size, then recomputes its Full;
    // without one, creates a fully opaque channel. A channel of another size is resampled
    // (ResampleBitmap, aspect ratio not kept): rfBicubic with AntiAlias, else rfNone
    // (nearest neighbour). An empty channel (or image) gives a fresh opaque channel.
    void SyncAlphaChannel(bool AntiAlias);
    // Frees the alpha channel; with Merge an rs24RGB image is first composited over
    // BackgroundColor (c := bg + floor((c - bg) * a / 256)). Nothing for an alpha bitmap
    // or without alpha channel. Fires Changed.
    void RemoveAlphaChannel(bool Merge, TColor BackgroundColor);
    // rs24RGB with an alpha channel: every pixel whose alpha lies in MinAlpha..MaxAlpha
    // becomes Color. Fires no event.
    void SetColorFromAlpha(int32_t MinAlpha, int32_t MaxAlpha, TColor Color);
    // Moves the fourth byte of rs32RGB pixels into the alpha channel (RGBAtoAlpha) or the
    // alpha channel into the fourth byte. UpdatePixelFormat converts rs32RGB to rs24RGB
    // afterwards, or the image to rs32RGB before (needs the conversion unit). Fires Changed.
    void SynchronizeRGBA(bool RGBAtoAlpha, bool UpdatePixelFormat);
    // Every pixel whose red, green and blue each lie within MinColor..MaxColor (inclusive)
    // gets alpha Alpha (alpha channel created on demand, then its Full recomputed); other
    // alpha values stay. rs24RGB and rs32RGB test the colour (rs32RGB then copies the channel
    // into the fourth bytes), rs8g its grey, rs8p the palette colour; rs1g counts only the
    // red of MinColor: non-zero selects set pixels, zero clear ones. Other formats are left
    // alone. Fires Changed.
    void SetTransparentColors(TRGB MinColor, TRGB MaxColor, int32_t Alpha);
    void SetTransparentColors(TColor MinColor, TColor MaxColor, int32_t Alpha);
    // Softens the edges of the alpha channel: with FeatherDepth > 0 alpha rises from a
    // transparent area by at most 256 div FeatherDepth per pixel in each direction; then,
    // unless Quick (or always with FeatherDepth 0), every non-zero alpha becomes the mean of
    // its four neighbours. Nothing for an alpha bitmap or without alpha channel. The
    // channel's Full ends False; fires Changed.
    void FeatherAlphaEdges(int32_t FeatherDepth, bool Quick);
    // Scans the used bytes of every row: True when every byte is 255. Stores the answer in
    // Full and returns it.
    bool SyncFull();
    // ---- end alpha channel ----

    // ---- geometry (owned by rsxbitmaps_geometry.cpp) ----
    // In-place changes of the image's geometry; the alpha channel follows each of them.
    // Background values are taken as Fill takes them (a TColor for colour formats, a level
    // otherwise); rectangles are inclusive corner pairs. Bad geometry raises nothing: empty
    // rectangles and unchanged sizes do nothing.
    //
    // Canvas size NewWidth x NewHeight without scaling, the image kept at the alignment
    // (shrinking cuts the other side, or both halves for the centre). Uncovered pixels get
    // BackgroundValue and, in the alpha channel (if any), FillAlpha. A virtual bitmap only
    // takes the size; a negative size does nothing.
    void Resize(int32_t NewWidth, int32_t NewHeight, double BackgroundValue, int32_t FillAlpha,
                TRSHAlign HorizAlign, TRSVAlign VertAlign);
    // Grows (positive) or shrinks (negative) each side. When the left or top removal would
    // take the whole image, the result is a new image of the remaining size (if any) filled
    // with the background.
    void Resize(int32_t AddLeft, int32_t AddTop, int32_t AddRight, int32_t AddBottom, double BackgroundValue,
                int32_t FillAlpha);
    // Mirrors the image and its alpha channel (FlipBitmap); fdNone does nothing.
    void Flip(TFlipDir Dir);
    // RotateEx with the bitmap's OnProgress and the bitmap as sender; the second form uses
    // AntialiasMode only when AntiAlias is set, else rsrNone.
    void Rotate(double Angle, TRSAntialiasMode AntiAliasMode, TColor BackgroundColor);
    void Rotate(double Angle, bool AntiAlias, TRSAntialiasMode AntialiasMode, TColor BackgroundColor);
    // Turns the image by Angle degrees (positive: counter-clockwise) into its rotated
    // bounding box, uncovered pixels BackgroundColor, the alpha channel turned alike with 0
    // (transparent) corners. rs24RGB and rs1g with antialiasing: whole multiples of 90 and
    // rsrFast go to the 24-bit rotator, other angles of rs24RGB to the antialiased one;
    // everything else to the general rotation. An angle of exactly 0 does nothing.
    void RotateEx(double Angle, TRSAntialiasMode AntialiasMode, TColor BackgroundColor,
                  const TRSProgressEvent& OnProgress, TObject* Sender);
    // Resamples to the size settled by ResampleTargetSize (-1 proportional, 0 unchanged,
    // other negatives their absolute value; MaintainAspectRatio fits the box), alpha channel
    // included. With ShrinkOnly only a size smaller on both sides is applied. Nothing for
    // an empty bitmap or the current size; otherwise fires Changed (also when ShrinkOnly
    // skipped the work).
    void Resample(int32_t NewWidth, int32_t NewHeight, TResampleFilter FilterType, bool MaintainAspectRatio,
                  bool ShrinkOnly);
    // Resample (Round (ScaleBy x Width), Round (ScaleBy x Height), ...); nothing for 0.
    void Resample(double ScaleBy, TResampleFilter FilterType);
    // The image becomes the rectangle x1..x2, y1..y2, which may reach outside the image:
    // the outside part is FillColor (zero with clNone), in the alpha channel opaque. An
    // rs8p palette stays. Nothing for the whole image or an empty rectangle.
    void Crop(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor FillColor);
    // The same with Rect's corners taken as they are: (Left, Top) to (Right, Bottom).
    void Crop(const TRect& Rect, TColor FillColor);
    // Crops to the smallest rectangle holding every pixel whose alpha is not 0; False (and
    // nothing changes) when there is none.
    bool CropAlpha();
    // Copies the region x1..x2, y1..y2 (clipped to the image) to (DstX, DstY) (clipped);
    // with FillSource the region is first filled with BackgroundValue. The alpha channel
    // is not moved.
    void MoveRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t DstX, int32_t DstY,
                    double BackgroundValue, bool FillSource);
    // Draws the rectangle (X1, Y1, X2, Y2) through RSCanvas (the storage moves to rsTBitmap):
    // a solid pen of PenColor (clNone: no outline) of PenWidth and PenTransparency, a solid
    // brush of BrushColor (clNone: no fill) with BrushTransparency. Nothing when the image
    // has no canvas.
    void Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TColor PenColor, int32_t PenWidth,
                   int32_t PenTransparency, TColor BrushColor, int32_t BrushTransparency);
    // ---- end geometry ----

    // ---- value analysis and tone operations (owned by rsxbitmaps_analysis.cpp) ----
    // Whole-image tests over the used bytes of every row (the row without its alignment
    // padding); they stop at the first byte that decides them and only read, so several
    // threads may ask at once for memory storage. An empty bitmap is blank and all black.
    // Every used byte is 0.
    bool IsAllBlack();
    // Every used byte equals the first byte of row 0.
    bool IsBlank();
    // rs8p: every palette entry, rs24RGB, rs32RGB and rs48RGB: every pixel has
    // |R - B| <= Tolerance and |B - G| <= Tolerance. Other formats are grey by definition.
    bool IsGrayScale(int32_t Tolerance);
    // Digest (lower-case hexadecimal) of the used bytes of every row, from the bottom row
    // (Height - 1) up to row 0, then for rs8p the palette (b, g, r per entry). Equal pixels
    // give equal text whatever the row alignment, origin or storage. AlgId is one of the
    // CALG_ constants of rsstreams.h; another raises ERSException.
    std::string GetHash(uint32_t AlgId);

    // Display range and adjustments. The pixel changes below apply to every pixel (there is
    // no adjustments mask yet).
    // BlackValue := the smallest, WhiteValue := the largest sample (rs8g, rs16g, every
    // channel byte of rs24RGB, rs32f; NaN ignored). Other formats and empty bitmaps are left
    // alone. No event.
    void AutoCalcBWValues();
    // Bakes BlackValue .. WhiteValue into the pixels: with a = Trunc (BlackValue),
    // b = Trunc (WhiteValue), d = b - a, rs8g and rs24RGB bytes are clamped to a .. b and
    // become Trunc ((v - a) / d * 255), rs16g words Trunc ((v - a) / d * 65535); rs32f values
    // are clamped to BlackValue .. WhiteValue and become (v - Black) / (White - Black). A
    // range given the wrong way round maps inverted; a range of integer formats that
    // truncates to one level (d = 0) maps every sample to 0. Nothing at all when
    // WhiteValue equals BlackValue; otherwise both become 0 and Changed fires.
    void StretchValues();
    // Bakes Contrast: F = 1 - sqrt (-Contrast) / 10 for a negative Contrast, else
    // Contrast / 10 + 1. rs24RGB and rs32RGB channels (not the fourth byte) become
    // ClampByte (A * (c - 128) / 65536 + 128) with A = Trunc (F * 65536) and a division
    // truncating toward zero; rs48RGB words ClampWord (Trunc (F * (w - 32768) + 32768)).
    // Other formats are unchanged. Contrast becomes 0; fires Changed.
    void FixContrast();
    // Adds the channel offsets 0, 1, 2 to red, green and blue of rs24RGB, rs32RGB (clamped
    // to 0 .. 255) and rs48RGB (clamped to 0 .. 65535). All four offsets become 0
    // (EnableChannelOffset stays); fires Changed.
    void FixChannelOffset();
    // rs32f: rescales linearly so that the smallest value (m) becomes 0 and the largest (M)
    // 1; nothing when M = m, when a value is infinite or when the range already is exactly
    // 0 .. 1. NaN values are ignored and stay. Fires Changed for every format.
    void Normalize();
    // Composites Bitmap onto this bitmap with both alpha channels. DstWidth and DstHeight
    // -1 mean Bitmap's size. A negative DstX (DstY) is raised to 0 and skips as many source
    // columns (rows); destination columns run from DstX up to the lesser of Width and the
    // given DstX + DstWidth (rows likewise), source pixel (SrcX + skipped + x - DstX, ...);
    // pixels whose source lies outside Bitmap are left alone. The destination alpha is this
    // bitmap's alpha channel (created fully opaque when missing); an rs24RGB source takes its
    // alpha from its alpha channel (opaque without one), an rs32RGB source from the fourth
    // byte; another source format changes nothing. Per pixel, with ad = alpha / 255,
    // as = min (source alpha, Transparency) / 255 * Opacity (limited to 0 .. 1), f = as,
    // g = (1 - as) * ad, h = f + g and B the source blended onto the destination by
    // Operation (BlendPixel): each channel becomes ClampByte (Round ((B * f + dst * g) / h))
    // (B itself when h = 0) and the alpha Round (h * 255). An rs24RGB destination is written
    // in place, others through GetPixels and SetPixels. With Resample and a size other than
    // Bitmap's, the source is a copy of Bitmap resampled to DstWidth x DstHeight with
    // ResampleFilter (ResampleBitmap), alpha included: the fourth bytes of an rs32RGB source
    // are resampled with the same filter even where the colours go through rs24RGB.
    // EOutOfMemory when that copy cannot be allocated (nothing merged). Fires Changed.
    void MergeWithAlpha(TRSBitmap* Bitmap, int32_t DstX, int32_t DstY, int32_t DstWidth, int32_t DstHeight,
                        int32_t Transparency, TResampleFilter ResampleFilter, TRSRenderOperation Operation,
                        bool Resample, int32_t SrcX, int32_t SrcY, double Opacity);
    // Masked copies; nothing when the mask is empty. CopyWithMask1 makes Dest the size of
    // the mask's box (X2 - X1 + 1 by Y2 - Y1 + 1) in this bitmap's format, filled with
    // Background, and copies the selected pixels of the box into it (alpha channel
    // included). Without Background, Dest starts as a copy of the box, so unselected
    // pixels keep the image.
    void CopyWithMask1(TRSBitmap* Dest, TRSMask* SourceMask, TColor Background);
    void CopyWithMask1(TRSBitmap* Dest, TRSMask* SourceMask);
    // Pastes this bitmap (a cut-out the size of the mask's box) into Dest through the mask:
    // selected mask pixel (x, y) of Dest takes this bitmap's pixel (x - X1, y - Y1). An alpha
    // channel of this bitmap goes likewise into Dest's alpha channel (created on demand),
    // whose Full then is False.
    void CopyWithMask2(TRSBitmap* Dest, TRSMask* DestMask);
    // Inverts the whole image (NegativeBitmap of the rotation unit, reporting through
    // OnProgress with this bitmap as sender); rs8p inverts its palette. Fires Changed.
    void Negative();
    // The same for the given channels (an empty set means all three).
    void Negative(TRSChannels Ch);
    // ---- end value analysis and tone operations ----

    // ---- rendering (owned by rsxbitmaps_render.cpp) ----
    // A coordinate table of a render: entry i is the source column (row) that feeds
    // destination column (row) first + i.
    using TRSRenderTable = std::vector<int32_t>;
    // Draws the source rectangle (xSrc, ySrc, dxSrc, dySrc) of this bitmap, any pixel format,
    // into the destination rectangle (xDst, yDst, dxDst, dyDst) of the rs24RGB Dest: scaled
    // nearest-neighbour through the tables (Filter rfNone, or equal sizes) or resampled with
    // Filter, converted to 24-bit colour, adjusted by this bitmap's display adjustments,
    // combined by RenderOperation and blended with the weight
    // w = Trunc (Min (Transparency, a) * Opacity), a the pixel's alpha when EnableAlpha and
    // the alpha channel exists and is not Full, else 255 (d + floor ((t - d) * w / 256)).
    // Both rectangles are clipped against both bitmaps; the source's pixels are never changed.
    // UpdRect (inclusive, destination pixels) limits the pixels written. XLUT / YLUT:
    // nullptr builds a table for this call; a non-empty table is the caller's, starting at
    // xDst (yDst), entries clamped into the source; an empty one receives the table built
    // here when FreeTables is false (it then starts at the first column (row) drawn).
    // SolidBackground promises a uniform destination, so a row that repeats the source row
    // of the row above is copied. Work runs in row bands on the thread pool for memory
    // bitmaps; results do not depend on the band count. A Dest that is not rs24RGB raises
    // "Dest bitmap must be rs24RGB". Empty or fully clipped rectangles draw nothing and
    // fire no event; otherwise Dest's Changed fires, also when drawing fails, and the
    // failure is raised again to the caller. Access is rsdRead during the call.
    void RenderToTRSBitmap(TRSBitmap* Dest, TRSRenderTable* XLUT, TRSRenderTable* YLUT, const TRect* UpdRect,
                           int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc,
                           int32_t ySrc, int32_t dxSrc, int32_t dySrc, bool EnableAlpha, bool SolidBackground,
                           int32_t Transparency, TResampleFilter Filter, bool FreeTables,
                           TRSRenderOperation RenderOperation, double Opacity);
    // RenderToTRSBitmap with tables of its own, no update rectangle, no solid background.
    void RenderToTRSBitmapEx(TRSBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                             int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, bool bEnableAlpha,
                             int32_t Transparency, TResampleFilter Filter, TRSRenderOperation RenderOperation,
                             double Opacity);
    // Draws with alpha, opaque and rslNormal: the whole image 1:1 at (XDest, YDest); the
    // part SrcRect (its size limited to the image's) 1:1 at (XDest, YDest); or the part
    // SrcRect (limited to the image from its origin) stretched into DestRect with Filter.
    // Nothing for a zero size.
    void DrawToTRSBitmap(TRSBitmap* Dest, int32_t XDest, int32_t YDest);
    void DrawToTRSBitmap(TRSBitmap* Dest, int32_t XDest, int32_t YDest, const TRSRectangle& SrcRect);
    void DrawToTRSBitmap(TRSBitmap* Dest, const TRSRectangle& DestRect, const TRSRectangle& SrcRect,
                         TResampleFilter Filter);
    // Copies (no blending) the source rectangle into the destination rectangle of the
    // rs24RGB Dest, writing the weight Trunc (Min (Transparency, a) * Opacity) into Dest's
    // alpha channel (created when missing). rs24RGB and rs1g sources write colour (other
    // formats only the alpha). The source rectangle is clipped to this bitmap. Raises
    // "Dest bitmap must be rs24RGB" for another Dest format; fires Dest's Changed.
    void StretchRectTo(TRSBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                       int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, TResampleFilter Filter,
                       int32_t Transparency, double Opacity);
    // The same renders onto class-library bitmaps and canvases (rsxbitmaps_render_canvas.cpp).
    // RenderToTBitmap: RenderToTRSBitmap over the rows of a pf24bit Dest (another format
    // raises "Dest bitmap must be rs24RGB"); RenderToTBitmapEx with tables of its own, alpha
    // enabled, no solid background.
    void RenderToTBitmap(TBitmap* Dest, TRSRenderTable* XLUT, TRSRenderTable* YLUT, const TRect* UpdRect,
                         int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xSrc, int32_t ySrc,
                         int32_t dxSrc, int32_t dySrc, bool EnableAlpha, bool SolidBackground,
                         int32_t Transparency, TResampleFilter Filter, bool FreeTables,
                         TRSRenderOperation RenderOperation, double Opacity);
    void RenderToTBitmapEx(TBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                           int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc, int32_t Transparency,
                           TResampleFilter Filter, TRSRenderOperation RenderOperation, double Opacity);
    // Renders with alpha onto the canvas area (xDst, yDst, dxDst, dyDst): the area is copied
    // out, rendered onto and copied back. DrawToCanvasWithAlpha: the whole image 1:1.
    void RenderToCanvasWithAlpha(TCanvas* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                                 int32_t xSrc, int32_t ySrc, int32_t dxSrc, int32_t dySrc,
                                 int32_t Transparency, TResampleFilter Filter,
                                 TRSRenderOperation RenderOperation, double Opacity);
    void DrawToCanvasWithAlpha(TCanvas* DestCanvas, int32_t xDst, int32_t yDst, int32_t Transparency,
                               double Opacity);
    // Paints the whole image stretched into the rectangle (screens and printers): with
    // MaintainAR fitted and centred; a partial alpha channel of an rs24RGB image merged over
    // BackgroundColor (on a copy: the image is not changed); rfNone (or the image's own
    // size) stretches a DIB of the image, other filters resample first and draw in bands of
    // at most 40 MiB. Gamma other than 0 and 1 corrects the colours. Traces to the print log.
    // DrawToCanvas: at the image's size, rfNone, no gamma, white background.
    void RenderToCanvas(TCanvas* DestCanvas, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                        TResampleFilter Filter, double Gamma, TColor BackgroundColor, bool MaintainAR);
    void RenderToCanvas(TCanvas* DestCanvas, const TRect& DestRect, TResampleFilter Filter, double Gamma,
                        TColor BackgroundColor, bool MaintainAR);
    void DrawToCanvas(TCanvas* DestCanvas, int32_t xDst, int32_t yDst);
    // ---- end rendering ----

  private:
    bool AllocateImage();
    bool AllocateMemoryBlock(int64_t Size);
    bool AllocateFragments();
    bool AllocateFileStore(int64_t Size);
    void FreeMemoryBlock();
    void FreeFragments();
    void UnmapAllRows();
    void ReleaseWorkingWindow();
    uint8_t* StorageRow(int32_t Row); // memory block or fragment address of a storage row
    void* MapFileRow(int32_t Row);
    void CopyRowsFrom(TRSBitmap& Src);
    bool AllocateAndCopyPixels(TRSBitmap& Src);
    void TakeBackImage(TRSBitmap& Old);
    void ResizeKeepingRows(int32_t NewWidth, int32_t NewHeight);
    void ClearBeyond(int32_t OldWidth, int32_t OldHeight);
    // Palette, dithering, display adjustments (the mask with WithMask), colour profile and,
    // with AssignParams, the image parameters of Source (the assigns).
    void CopyImageProperties(TRSBitmap& Source, bool AssignParams, bool WithMask);
    void AssignDisplayFrom(const TRSBitmap& Source, bool WithMask);
    void AssignProfileFrom(const TRSBitmap& Source);
    void AssignParamsFrom(TRSBitmap& Source);
    void InitDefaults();
    void SwapAll(TRSBitmap& other) noexcept;
    void ReattachParams(); // the parameters follow this bitmap after a C++ move
    // Writes a region of interest back into its parent and forgets the parent (never raises).
    void CommitROI() noexcept;

    // Class-library bitmap storage (rsxbitmaps_tbitmap.cpp).
    bool AllocateTBitmapStorage();
    void FreeTBitmapStorage();
    void BuildScanlineTable();
    // Light: size and pixel format only (the getters); Full: also the colour table.
    void SyncFromTBitmap(bool Full);
    void SyncWithTBitmap() const {
        if (fBitmap)
            const_cast<TRSBitmap*>(this)->SyncFromTBitmap(false);
    }
    void ApplyPaletteToTBitmap();
    void ReadPaletteFromTBitmap(int32_t N);
    bool ConvertInTBitmapStorage(TRSPixelFormat Value);
    bool NarrowTo24InPlace();
    static bool TBitmapCanHold(TRSPixelFormat PF);
    // Rows of an rs16g Src into this rs8g image, the high byte of each value.
    void CopyHighBytesFrom(TRSBitmap& Src);
    // Frees the image before an assignment of a PF image: a caller's class-library bitmap
    // is kept to receive it; a format that storage refuses moves to memory storage.
    void PrepareForAssign(TRSPixelFormat PF, bool freeAlpha);
    // Wraps Source (EncapsulateTBitmap), or copies a pfDevice or pfCustom one.
    void WrapOrCopyTBitmap(TBitmap* Source);

    // The groups of the state, for the operations that treat them whole.
    template <class G> G& Group() { return *this; }
    template <class G> const G& Group() const { return *this; }
};

} // namespace rs
