#pragma once
// The thumbnail view's display copies and their caches (TRSMDisplayCaches), a part of the
// thumbnail view: the list of display-size copies of the entries ("ICACHE"), the thumbnail cache on
// disk, the icons prepared for entries still loading (one per file type), and the settings
// that decide them (caching on or off, annotations drawn into the copies, the size of the
// desktop's icons, how a copy is found again by name). The settings are plain public values
// the view's properties forward to.
//
// It knows nothing of the view: the view keeps the entries' handles of their copies and
// guards the lists with its loader lock, as it guarded them as fields.
#include <cstdint>
#include <memory>
#include <string>

namespace rs {

class TRSBitmap;
class TRSVirtualImageList;
class TRSMDiskCache;
class TRSCachedIconList;
class IRSIconCacheOwner;
class TRSVSoftShadow;

// The size of the desktop's icons shown for files that are not pictures.
enum class TRSRastrumMViewIconSize : uint8_t {
    rsicStandardSize,
    rsicDoubleSize,
    rsicStretchHD,
    rsicStretchAll
};
// How a display copy is found again by name: not at all, by file name, or by index and
// file name.
enum class TRSImageCacheReusage : uint8_t { rscrNone, rscrLoose, rscrStrict };

class TRSMDisplayCaches {
  public:
    // Icons are prepared with the soft shadow Shadow (the view's), which the icon cache
    // reads; it must outlive the part. The copies live on disk with UseDisk, at most
    // MaxInMemory of them mapped.
    TRSMDisplayCaches(const TRSVSoftShadow& Shadow, bool UseDisk, int32_t MaxInMemory);
    ~TRSMDisplayCaches();
    TRSMDisplayCaches(const TRSMDisplayCaches&) = delete;
    TRSMDisplayCaches& operator=(const TRSMDisplayCaches&) = delete;

    bool EnableImageCaching = true;
    // Annotations kept with the images' parameters are drawn into the copies.
    bool AnnotationsVisible = false;
    TRSRastrumMViewIconSize IconSize = TRSRastrumMViewIconSize::rsicStretchHD;
    TRSImageCacheReusage Reusage = TRSImageCacheReusage::rscrNone;
    // Display copies made from entries' pixels since the part was made.
    int32_t ThumbnailsMade = 0;

    // The display copies (every entry's handle of its copy points into this list).
    TRSVirtualImageList& List() const { return *fList; }
    // A new empty list in place of the old one (the entries' handles must be cleared first).
    void Renew(bool UseDisk, int32_t MaxInMemory);
    // A list read elsewhere (a snapshot's) in place of the old one.
    void Replace(std::unique_ptr<TRSVirtualImageList> List);
    TRSMDiskCache& Disk() const { return *fDisk; }
    TRSCachedIconList& Icons() const { return *fIcons; }

    // The name entry idx's copy is kept under: the file name, or with rscrStrict (or no file
    // name) the index, "/" and the file name.
    std::string Identifier(int32_t idx, const std::string& FileName) const;
    // The copy kept for FileName (with rscrStrict: for that name at entry idx), or nullptr;
    // always nullptr with rscrNone, a negative idx or an empty name.
    void* Find(int32_t idx, const std::string& FileName) const;
    // Keeps a copy of Bitmap as entry idx's display copy under its identifier; its handle.
    void* Keep(TRSBitmap& Bitmap, int32_t idx, const std::string& FileName);
    // Drops the copy Handle (nothing for nullptr) and clears the handle.
    void Drop(void*& Handle);

    // The IconSize rule for a desktop icon: whether it is fitted to the image area (Large:
    // the large icon asked for; Folder: a folder's icon), and, when it is not fitted,
    // whether the standard icon is drawn at twice its size.
    bool StretchIcon(bool Large, bool Folder) const;
    bool DoubleStandardIcon() const { return IconSize != TRSRastrumMViewIconSize::rsicStandardSize; }
    // The IconSize rule for a stored icon of SW x SH drawn into a cell whose fitted size is
    // FW x FH: Stretch fits it to the area; Double doubles a small icon that fits twice.
    void IconCellSizing(int32_t SW, int32_t SH, int32_t FW, int32_t FH, bool& Stretch, bool& Double) const;

  private:
    std::unique_ptr<TRSVirtualImageList> fList;
    std::unique_ptr<TRSMDiskCache> fDisk;
    std::unique_ptr<IRSIconCacheOwner> fIconOwner;
    std::unique_ptr<TRSCachedIconList> fIcons;
};

} // namespace rs
