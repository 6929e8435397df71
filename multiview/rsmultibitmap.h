#pragma once
// Multi-image containers: a list of images without a window.
//
// TRSCustomMultiBitmap keeps one TRSImageInfo record per entry (file name, texts, dates,
// background, user data, the layout fields a view fills in) and stores the pixels of every
// entry in one TRSVirtualImageList (memory or a private temporary file, at most
// ImageCacheSize images mapped at once). Beside the records it keeps one TIOParams per
// entry in a TIOMultiParams. TRSMultiBitmap adds the page operations (flip, rotate,
// resample, blank and duplicate page removal, grid splitting, moving, filling from files).
//
// An entry may exist without pixels: it then names a file (possibly one frame of it,
// "scan.tif::2") or an ID, and is loaded the first time its pixels, size or hash are asked
// for. A virtual container stores nothing and asks OnGetVirtual for every image.
//
// The container writes and reads its own snapshot ("MULTIBMPSNAPSHOT", optionally zlib
// compressed). Reading one checks every count and index against the bytes it holds: a
// damaged or hostile snapshot gives false, never a crash or a huge allocation.
//
// The container has no lock; its image list serialises its own store. Use it from one
// thread, or guard it as the multi-image view does.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"
#include "component.h"
#include "datetime.h"
#include "graphics_types.h"
#include "rsdefs.h"
#include "rsmviewtypes.h"
#include "rstransitiontypes.h"
#include "tset.h"

namespace rs {

class TBitmap;
class TIOMultiParams;
class TIOParams;
class TRSBaseBitmap;
class TRSBitmap;
class TRSDictionary;
class TRSVirtualImageList;
class TRastrumIO;
class TRSCustomMultiBitmap;
struct TRSFrameSource;
class TStrings;

// What an entry shows (one byte in view snapshots).
enum class TRSSourceType : uint8_t {
    rsstDefault = 0,     // an image decoded from its file, stream or bitmap
    rsstFileIcon = 1,    // the shell icon of a file that is not a readable image
    rsstFolderIcon = 2,  // a folder
    rsstDeviceIcon = 3,  // a drive or device
    rsstCustomImage = 4, // an image supplied by the application
};
constexpr int TRSSourceTypeCount = 5;

enum class TRSSaveSnapshotOption : uint8_t { rsssoCompressed = 0, rsssoSaveIOParams = 1 };
using TRSSaveSnapshotOptions = TSet<TRSSaveSnapshotOption>;

// (Sender, idx): idx -1 stands for the whole list.
using TRSImageNotifyEvent = std::function<void(TObject* Sender, int32_t idx)>;
// Virtual mode: the handler fills Width and Height and, when given, draws the image into
// Image and the parameters into Params (either may be nullptr).
using TRSMBitmapGetVirtualEvent = std::function<void(TObject* Sender, int32_t idx, int32_t& Width,
                                                     int32_t& Height, TRSBitmap* Image, TIOParams* Params)>;

// File name and frame of a frame entry: "a.tif::2" gives "a.tif" and 2. Without "::" the
// whole text is the name and the frame is 0; a frame text that is no decimal number gives 0.
void SplitFrameFileName(const std::string& S, std::string& FileName, int32_t& Frame);

// One entry of a container.
class TRSImageInfo : public TObject {
  public:
    explicit TRSImageInfo(TObject* Parent);
    ~TRSImageInfo() override;
    TRSImageInfo(const TRSImageInfo&) = delete;
    TRSImageInfo& operator=(const TRSImageInfo&) = delete;

    // Writes the record in the newest layout. Images: the image list whose index the entry's
    // image gets (-1 without one); Caches the view's cache list (with SaveCache).
    void SaveToStream(TStream& Stream, bool SaveCache, TRSVirtualImageList* Images,
                      TRSVirtualImageList* Caches);
    // Reads a record of the layout of snapshot version StreamVersion (1..94). An image
    // index outside Images (other than -1), a string or text count larger than the bytes
    // left, or a short stream raises EReadError "Stream read error", a Checked byte other
    // than 0 or 1 ERSStateRefused; nothing is allocated for a count the stream cannot hold.
    static std::unique_ptr<TRSImageInfo> CreateFromStream(TObject* Parent, TStream& Stream,
                                                          int32_t StreamVersion, bool LoadCache,
                                                          TRSVirtualImageList* Images,
                                                          TRSVirtualImageList* Caches);

    TObject* parent;
    void* image = nullptr;      // in the container's image list; nullptr: no pixels yet
    void* cacheImage = nullptr; // the view's display copy
    int32_t X = 0, Y = 0;
    int32_t row = 0, col = 0;
    TColor Background = ToColor(0xFFFFFF);
    std::string Filename;
    int32_t ID = -1;
    double DTime = 0; // milliseconds
    std::string TopText, BottomText, InfoText;
    TRect InternalRect{};
    int32_t Tag = 0;
    void* userPointer = nullptr;
    std::unique_ptr<TRSDictionary> userDict;
    TRSSourceType SourceType = TRSSourceType::rsstDefault;
    bool Checked = false;
    TDateTime CreateDate = 0, EditDate = 0;
    int64_t FileSize = 0;
    int32_t FileTypeIndex = 0;
    std::string Hash; // lower-case hex MD5 of the pixels; empty: not computed
    bool Filtered = false;
    int32_t ImageOriginalWidth = 0, ImageOriginalHeight = 0;
    // The bytes of the frame the pixels were read from (a GIF frame), written back as they are
    // while the pixels are unchanged (the multi-image I/O component's frame loops); never
    // stored in snapshots.
    std::shared_ptr<const TRSFrameSource> FrameSource;
};

class TRSCustomMultiBitmap : public TObject {
  public:
    TRSCustomMultiBitmap();
    explicit TRSCustomMultiBitmap(bool bCacheToDisk);
    ~TRSCustomMultiBitmap() override;
    TRSCustomMultiBitmap(const TRSCustomMultiBitmap&) = delete;
    TRSCustomMultiBitmap& operator=(const TRSCustomMultiBitmap&) = delete;

    // ---- the list ----
    // Number of entries (in virtual mode VirtualCount).
    int32_t Count() const;
    // Virtual mode only: fills an empty slot with a new record.
    virtual void EnsureImageInfo(int32_t Index);

    // Inserts an empty entry at Idx (appended when Idx >= Count); virtual: one slot more.
    virtual void InsertImage(int32_t Idx);
    // InsertImage(Idx), then loads frame 0 of Stream (format 0: detected).
    virtual void InsertImage(int32_t Idx, TStream& Stream, int32_t FileFormat);
    // InsertImage(Idx), then stores a copy of Bitmap (nullptr: the entry stays empty); with
    // both sides' params enabled the bitmap's params become the entry's.
    virtual void InsertImage(int32_t Idx, TRSBitmap* Bitmap);
    // Inserts every entry of MBitmap at Idx, Idx + 1, ...: pixels, dictionary and (when
    // enabled) params; an entry of MBitmap that has no pixels (it does not load) inserts its
    // file name, ID, params and dictionary instead. MBitmap may be this container: its
    // entries as they were before the call are inserted once.
    virtual void InsertImage(int32_t Idx, TRSCustomMultiBitmap* MBitmap);
    // InsertImage(Idx), then a copy of a class-library bitmap (nullptr: the entry stays empty).
    virtual void InsertImage(int32_t Idx, TBitmap* Bitmap);
    // InsertImage(Idx), then a zero-filled bitmap of that size and format.
    virtual void InsertImage(int32_t Idx, int32_t Width, int32_t Height, TRSPixelFormat PixelFormat);
    // InsertImage(Idx), then frame 0 of the file; the file name is stored when it loaded.
    virtual void InsertImage(int32_t Idx, const std::string& FileName);

    // The AppendImage forms insert at Count and return that index.
    virtual int32_t AppendImage();
    virtual int32_t AppendImage(TStream& Stream, int32_t FileFormat);
    virtual int32_t AppendImage(TRSBitmap* Bitmap);
    virtual int32_t AppendImage(TRSCustomMultiBitmap* MBitmap);
    virtual int32_t AppendImage(TBitmap* Bitmap);
    virtual int32_t AppendImage(int32_t Width, int32_t Height, TRSPixelFormat PixelFormat);
    virtual int32_t AppendImage(const std::string& FileName);

    // Removes an entry (raises EListError "List index out of bounds (n)" outside the list).
    virtual void DeleteImage(int32_t idx);
    // Removes every entry and starts a new image list.
    virtual void Clear();

    // ---- pixels ----
    // Stores a copy of srcImage as the entry's pixels (nothing for nullptr or a bad index).
    virtual void SetImage(int32_t idx, TRSBitmap* srcImage);
    // Stores a new bitmap of that size and format.
    virtual void SetImage(int32_t idx, int32_t width, int32_t height, TRSPixelFormat PixelFormat);
    // Loads frame SourceImageIndex of a file (a web or FTP address is downloaded first) or
    // a stream; false, the entry unchanged, on any failure.
    virtual bool SetImage(int32_t idx, const std::string& FileName, int32_t SourceImageIndex,
                          int32_t FileFormat);
    virtual bool SetImage(int32_t idx, TStream& Stream, int32_t SourceImageIndex, int32_t FileFormat);
    // Stores a copy of a class-library bitmap's pixels (nullptr: nothing).
    virtual void SetImage(int32_t idx, TBitmap* srcImage);
    // The shared bitmap of the entry (loaded first), or nullptr; pair every call with one
    // ReleaseBitmap. With ParamsEnabled it carries a copy of the entry's params.
    virtual TRSBitmap* GetTRSBitmap(int32_t idx);
    // Gives a bitmap of GetTRSBitmap back; SaveChanges writes it into the store first (and
    // NotifyChanged). A bad index raises EListError.
    virtual void ReleaseBitmap(int32_t idx, bool SaveChanges);
    // The class-library form of GetTRSBitmap's bitmap (the same shared image, its rows), or
    // nullptr; pair every call with one ReleaseBitmap.
    TBitmap* GetBitmap(int32_t idx);
    // Copies the entry's pixels into bmp. Raises ERSException "Invalid Index" or
    // "Invalid image" (the entry has no pixels and does not load).
    virtual void CopyToRSBitmap(int32_t idx, TRSBitmap* bmp);
    // Drops the entry's pixels (it keeps its name and is loaded again when needed).
    void DropImage(int32_t idx) { DeleteStoredImage(Info(idx)); }
    // Saves the entry through a temporary I/O component (format from the extension, or
    // ImageFormat); IOParams (when given) or the entry's params are used. Raises
    // ERSException "Bitmap not available" when the entry has no pixels.
    void GetImageToFile(int32_t idx, const std::string& FileName, TIOParams* IOParams = nullptr);
    void GetImageToStream(int32_t idx, TStream& Stream, int32_t ImageFormat, TIOParams* IOParams = nullptr);
    // Reserves store room for ImageCount images of that size.
    void PrepareSpaceFor(int32_t Width, int32_t Height, int32_t Bitcount, int32_t ImageCount);

    // ---- per-entry values (a neutral value outside the list) ----
    TRSImageInfo* GetImageInfo(int32_t idx);
    // The entry records in order, as they stand (Count of them): nullptr outside the list and
    // for a virtual entry not asked for yet (GetImageInfo makes it).
    TRSImageInfo* RS_ImageInfo(int32_t idx) const { return Info(idx); }
    int32_t GetImageWidth(int32_t idx);
    int32_t GetImageHeight(int32_t idx);
    int32_t GetImageOriginalWidth(int32_t idx);
    int32_t GetImageOriginalHeight(int32_t idx);
    void SetImageOriginalWidth(int32_t idx, int32_t v);
    void SetImageOriginalHeight(int32_t idx, int32_t v);
    int32_t GetImageBitCount(int32_t idx);
    int32_t GetImageTag(int32_t idx);
    void SetImageTag(int32_t idx, int32_t v);
    std::string GetImageFileName(int32_t idx);
    // Also sets the entry's ID to -1.
    void SetImageFileName(int32_t idx, const std::string& v);
    int32_t GetImageID(int32_t idx);
    void SetImageID(int32_t idx, int32_t v);
    void* GetImageUserPointer(int32_t idx);
    void SetImageUserPointer(int32_t idx, void* v);
    // Created on first request (103 buckets, keys without case).
    TRSDictionary* GetImageDictionary(int32_t idx);
    TColor GetImageBackground(int32_t idx);
    // Stores (inside the list) and then NotifyChanged(idx) in every case.
    void SetImageBackground(int32_t idx, TColor v);
    double GetImageDelayTime(int32_t idx);
    void SetImageDelayTime(int32_t idx, double v);
    std::string GetImageTopText(int32_t idx);
    void SetImageTopText(int32_t idx, const std::string& v);
    std::string GetImageInfoText(int32_t idx);
    void SetImageInfoText(int32_t idx, const std::string& v);
    std::string GetImageBottomText(int32_t idx);
    void SetImageBottomText(int32_t idx, const std::string& v);
    bool GetImageChecked(int32_t idx);
    void SetImageChecked(int32_t idx, bool v);
    // Lower-case hex MD5 of the pixels, computed once per pixel state; empty for a virtual
    // container, an index outside the list or an entry without pixels.
    std::string GetImageHash(int32_t idx);
    // The entry's parameters (virtual: drawn by OnGetVirtual, valid until the next call).
    TIOParams* GetParams(int32_t idx);

    // First entry whose hash equals Hash (case ignored); -1 for none, an empty Hash or a
    // virtual container.
    int32_t IndexOf(const std::string& Hash);
    int32_t IndexOf(TRSBitmap* Bitmap);

    // ---- files (through the multi-image I/O component, rsmio.cpp) ----
    // With OnDemand: one empty entry per frame of the file, named "FileName::k", inserted
    // ahead of the entries already there; nothing is decoded until an entry is used.
    // Otherwise every frame is read (TRastrumMIO::LoadFromFile). IOParams, when given, is
    // the params list before and receives it after. True when something was read. A
    // virtual container raises "Unsupported operation for virtual multi-bitmap".
    bool Read(const std::string& FileName, TIOMultiParams* IOParams = nullptr, bool bCheckUnknown = false,
              bool OnDemand = false);
    bool Read(TStream& Stream, int32_t FileType, TIOMultiParams* IOParams = nullptr);
    // Every entry as the frames of one file (FileType 0: from the extension); false when
    // nothing was written.
    bool Write(const std::string& FileName, int32_t FileType = 0, TIOMultiParams* IOParams = nullptr);
    bool Write(TStream& Stream, int32_t FileType, TIOMultiParams* IOParams = nullptr);

    // ---- snapshots ----
    void SaveSnapshot(TStream& Stream, TRSSaveSnapshotOptions Options);
    void SaveSnapshot(const std::string& FileName, TRSSaveSnapshotOptions Options);
    // False for a foreign header (the container untouched) and, after clearing, for image
    // data or records that do not read (counts, indexes and lengths are checked against
    // the bytes the snapshot holds; a compressed body that is damaged counts as such).
    bool LoadSnapshot(TStream& Stream);
    bool LoadSnapshot(const std::string& FileName);
    // An empty image list of the kind this container keeps its pixels in.
    std::unique_ptr<TRSVirtualImageList> CreateImageList() const;
    // Replaces every entry at once by Records, whose images lie in Images; Params[i] (when
    // given and not nullptr) becomes record i's parameters. For readers that parse a whole
    // stream before anything changes. A virtual container raises "Unsupported operation for
    // virtual multi-bitmap".
    void ReplaceEntries(std::unique_ptr<TRSVirtualImageList> Images,
                        std::vector<std::unique_ptr<TRSImageInfo>> Records,
                        std::vector<std::unique_ptr<TIOParams>> Params);

    // ---- changes and update locking ----
    // Modified := true; idx in the list: its hash is emptied; OnChanged(this, idx).
    void NotifyChanged(int32_t idx);
    void LockUpdate() { ++fLockUpdate; }
    // Returns the remaining count; at 0 the owning view is refreshed.
    int32_t UnlockUpdate();
    void Update() { UpdateEx(true); }
    void UpdateEx(bool bFullUpdate);

    // ---- hooks of application containers ----
    virtual void RS_SetActiveImage(int32_t idx) {}
    virtual bool RS_InternalLoadImageByID_Assigned() { return false; }
    // Must set Bitmap (owned by the hook) to the image of ID and may fill IOParams.
    virtual void RS_InternalLoadImageByID(TObject* Sender, int32_t Index, int32_t ID, TRSBitmap*& Bitmap,
                                          TIOParams* IOParams) {}
    virtual bool RS_SetImageFromStreamOrFile(int32_t idx, TStream* Stream, const std::string& FileName,
                                             int32_t SourceImageIndex, int32_t FileFormat);

    // ---- properties ----
    int32_t ImageCacheSize() const { return fImageCacheSize; }
    void SetImageCacheSize(int32_t Value);
    bool ImageCacheUseDisk() const { return fImageCacheUseDisk; }
    // A change empties the container.
    void SetImageCacheUseDisk(bool Value);
    TIOMultiParams* ParamsList() { return fParamsList.get(); }
    bool ParamsEnabled() const { return fParamsEnabled; }
    void SetParamsEnabled(bool Value) { fParamsEnabled = Value; }
    int32_t LockUpdateCount() const { return fLockUpdate; }
    bool Modified() const { return fModified; }
    // True: NotifyChanged(-1); false only clears the flag.
    void SetModified(bool Value);
    const std::string& Filename() const { return fFilename; }
    void SetFilename(const std::string& Value) { fFilename = Value; }
    TColor Background() const { return fBackground; }
    void SetBackground(TColor Value) { fBackground = Value; }
    TComponent* RS_Owner() const { return fOwner; }
    void SetRS_Owner(TComponent* Value) { fOwner = Value; }
    TRSVirtualImageList* RS_ImageList() { return fImageList.get(); }
    bool IsVirtual() const { return fIsVirtual; }
    // Switching on rebuilds the slot list from VirtualCount (every entry is dropped).
    void SetIsVirtual(bool Value);
    int32_t VirtualCount() const { return fVirtualCount; }
    void SetVirtualCount(int32_t Value);

    TRSImageNotifyEvent OnChanged;
    TRSProgressEvent OnProgress;
    TRSMViewImageNotifyEvent OnImageLoaded;
    TRSMBitmapGetVirtualEvent OnGetVirtual;

  protected:
    bool ValidIndex(int32_t idx) const { return idx >= 0 && idx < Count(); }
    // The record of idx (nullptr outside the list or for an empty virtual slot).
    TRSImageInfo* Info(int32_t idx) const;
    // Loads an entry that has no pixels yet (never raises, fires nothing).
    void EnsureImageLoaded(int32_t idx);
    // Replaces the entry's pixels by a copy of bitmap.
    void StoreImage(int32_t idx, TRSBaseBitmap* bitmap);
    // Drops the entry's pixels.
    void DeleteStoredImage(TRSImageInfo* info);
    // Entry copies of the EXIF capture date (global setting UseEXIFDateTime).
    static void ApplyExifDate(TRSImageInfo* info, TIOParams* params);
    void NewImageList();
    // Moves record idx to destination and record idx2 with idx; the params follow.
    void MoveRecord(int32_t idx, int32_t destination);
    void SwapRecords(int32_t idx1, int32_t idx2);
    IRSMultiBitmapOwner* OwnerView() const;
    int32_t ImageSize(int32_t idx, bool Height);
    // The virtual image of idx, drawn anew by OnGetVirtual.
    TRSBitmap* DrawVirtualImage(int32_t idx);
    // Saves a copy of the entry's pixels through a temporary I/O component.
    void SaveImageWith(int32_t idx, TIOParams* IOParams, const std::function<void(TRastrumIO&)>& Save);
    bool LoadSnapshotBody(TStream& Stream, int32_t Version, int32_t Count, bool ParamsSaved);

  private:
    std::vector<std::unique_ptr<TRSImageInfo>> fImageInfo;
    std::unique_ptr<TIOMultiParams> fParamsList;
    std::unique_ptr<TRSVirtualImageList> fImageList;
    std::unique_ptr<TRSBitmap> fVirtualImage;
    std::unique_ptr<TIOParams> fVirtualParams;
    int32_t fImageCacheSize = 100;
    bool fImageCacheUseDisk = true;
    bool fParamsEnabled = true;
    int32_t fLockUpdate = 0;
    bool fModified = false;
    std::string fFilename;
    TColor fBackground = clWindow;
    TComponent* fOwner = nullptr;
    bool fUpdatePending = true;
    bool fIsVirtual = false;
    int32_t fVirtualCount = 0;
};

// Calls Cell(x, y) for the top-left corner of every cell of a Width x Height grid, row by
// row, at most maxCount times when that is above 0; returns the number of calls (0 for a
// cell side below 1).
int32_t ForEachSplitCell(int32_t Width, int32_t Height, int32_t cellWidth, int32_t cellHeight,
                         int32_t maxCount, const std::function<void(int32_t x, int32_t y)>& Cell);

// A new bitmap of (x2 - x1 + 1) x (y2 - y1 + 1) in Src's format (palette and alpha channel
// too) holding that rectangle of Src, corners included; what lies off Src is 0 (alpha 0).
// nullptr for an empty rectangle.
std::unique_ptr<TRSBitmap> CopyBitmapRect(TRSBitmap& Src, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// The container applications create, with the page operations.
class TRSMultiBitmap : public TRSCustomMultiBitmap {
  public:
    TRSMultiBitmap();
    explicit TRSMultiBitmap(bool bCacheToDisk);
    // PageCount pages of that size and format, each filled with 0; not Modified.
    TRSMultiBitmap(int32_t ImageWidth, int32_t ImageHeight, int32_t PageCount,
                   TRSPixelFormat ImagePixelFormat);
    // A copy of MBitmap (params included); not Modified.
    explicit TRSMultiBitmap(TRSCustomMultiBitmap* MBitmap);

    // Replaces the entries by those of Source: a TRSBitmap, a TBitmap, a TRSCustomMultiBitmap
    // (with dictionaries), a multi-image view (its container), an image list (each picture
    // with its alpha) or nullptr (nothing). ParamsEnabled is CopyParams for the duration.
    // Another class raises ERSException "Unrecognized source". Assigning a container to
    // itself changes nothing.
    void Assign(TObject* Source, bool CopyParams = true);

    // Inserts iFrameCount frames of a transition in front of page Idx: between pages Idx - 1
    // and Idx at 100 i / (n + 1) per cent; at Idx 0 from a blank of BackgroundColor
    // (iWidth x iHeight, the page's size when either is negative), at Idx Count towards one;
    // rsttPanZoom moves over page Idx - 1 from StartRect to EndRect, 0 to 100 per cent.
    // Nothing for a virtual container or no frames; ERSException "Invalid Index" outside
    // 0..Count (and for page 0 of an empty container), "Invalid index for rsttPanZoom" at 0.
    void InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect,
                                const TRect& StartRect, const TRect& EndRect, bool RectMaintainAspectRatio,
                                int32_t iWidth, int32_t iHeight, bool bStretchSmall, TColor BackgroundColor,
                                TResampleFilter ResamplingFilter, int32_t Smoothing,
                                TRSTransitionTiming Timing);
    void InsertTransitionFrames(int32_t Idx, int32_t iFrameCount, TRSTransitionType Effect, int32_t iWidth,
                                int32_t iHeight, TColor BackgroundColor, TResampleFilter ResamplingFilter) {
        InsertTransitionFrames(Idx, iFrameCount, Effect, TRect{}, TRect{}, true, iWidth, iHeight, false,
                               BackgroundColor, ResamplingFilter, 255, TRSTransitionTiming::rsttLinear);
    }

    // ---- page transforms: raise "Cannot access image" for an entry without pixels ----
    virtual void Flip(int32_t idx, TFlipDir Dir);
    virtual void Rotate(int32_t idx, double Angle, TRSAntialiasMode AntialiasMode, TColor BackgroundColor);
    virtual void Resample(int32_t idx, double ScaleBy, TResampleFilter FilterType);
    virtual void Resample(int32_t idx, int32_t NewWidth, int32_t NewHeight, TResampleFilter FilterType,
                          bool MaintainAspectRatio, bool ShrinkOnly);
    void FlipAll(TFlipDir Dir);
    void RotateAll(double Angle, TRSAntialiasMode AntialiasMode, TColor BackgroundColor);
    void ResampleAll(double ScaleBy, TResampleFilter FilterType);
    void ResampleAll(int32_t NewWidth, int32_t NewHeight, TResampleFilter FilterType,
                     bool MaintainAspectRatio, bool ShrinkOnly);
    // Page 0's compression settings (and PDF settings) to every other page.
    void DuplicateCompressionInfo(bool IncludePDFInfo);

    // Deletes blank pages (share of the dominant colour at least 1 - Tolerance) from the
    // first page up (LeftToRight) or the last down; Complete goes past a page that is not
    // blank. A page that cannot be analysed is kept and counts as not blank. Returns the
    // number deleted. Virtual: raises "Unsupported operation for virtual multi-bitmap".
    int32_t RemoveBlankPages(double Tolerance, bool Complete, bool LeftToRight);
    // Deletes every page whose pixels equal an earlier page's; pages whose hash cannot be
    // had (they do not load) are kept. Returns the number deleted.
    int32_t RemoveDuplicates();
    // Cuts SourceGrid into cells of cellWidth x cellHeight, row by row, appending one page
    // per cell (at most maxCount when above 0). Cells at the right and bottom edges keep
    // the full cell size: the part outside the source is 0 (transparent with alpha).
    // Returns the number of pages made.
    int32_t AppendSplit(TRSBitmap* SourceGrid, int32_t cellWidth, int32_t cellHeight, int32_t maxCount);
    // Page idx := the rectangle (x1, y1)-(x2, y2) of srcImage, corners included; what lies
    // outside srcImage is 0. Nothing for an empty rectangle or no source.
    void SetImageRect(int32_t idx, TRSBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // The class-library form: every corner is first limited to the source (0 .. width - 1,
    // 0 .. height - 1), so the page is the part of the rectangle on the bitmap, without
    // alpha; its original size is the whole bitmap's. Nothing for idx >= Count, a virtual
    // container or no source.
    void SetImageRect(int32_t idx, TBitmap* srcImage, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Virtual: raises "Not available for virtual multi-bitmaps".
    void MoveImage(int32_t idx, int32_t destination);
    void SwapImages(int32_t idx1, int32_t idx2);
    // Appends Directory + each line, loading each at once.
    void FillFromList(TStrings& ssFiles, const std::string& Directory);
    void FillFromDirectory(const std::string& Directory, int32_t Limit = -1, bool AllowUnknownFormats = false,
                           const std::string& ExcludeExtensions = "", bool DetectFileFormat = false,
                           const std::string& FilterMask = "", bool bGetHiddenFiles = false);

  private:
    // GetTRSBitmap(idx) or ERSException "Cannot access image"; the caller releases it.
    TRSBitmap* PageBitmap(int32_t idx);
    void ForAllPages(const std::function<void(int32_t)>& Op);
};

} // namespace rs
