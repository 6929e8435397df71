#pragma once
// The two caches of the multi-image view.
//
// TRSCachedIconList keeps, in memory, the icons already prepared for a file extension (at
// most a given number, the most recently used first), so entries of one type do not ask the
// desktop again. Icons depend on the owner's soft shadow: when its settings change, the
// next lookup empties the list.
//
// TRSMDiskCache keeps display thumbnails of large image files as small files, named "~rs"
// and the SHA-1 of a key that names the file, its dates and size and how the cell drew it.
// Its folder is private to the user: $XDG_CACHE_HOME/RastrumPainter/thumbs (mode 0700)
// unless Folder names another. Writes are queued and done one at a time by a worker thread,
// each to a temporary name in the cache folder that is then renamed, so a reader never sees
// half a file; a long backlog makes the caller wait instead of growing the queue.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "classes.h"
#include "datetime.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;
class TRSImageInfo;

// What the icon cache reads of its owner (the view's soft shadow).
class IRSIconCacheOwner {
  public:
    virtual ~IRSIconCacheOwner() = default;
    virtual bool SoftShadowEnabled() const = 0;
    virtual double SoftShadowRadius() const = 0;
};

enum class TCachedIconType : uint8_t { citFullDraw = 0, citIconOnly = 1 };

class TRSCachedIcon : public TObject {
  public:
    std::unique_ptr<TRSBitmap> Bmp;
    std::string Ext; // the key, upper case
    TRSCachedIcon();
    ~TRSCachedIcon() override;
};

class TRSCachedIconList : public TObject {
  public:
    // iMaxIconCount 0 or less: no limit.
    TRSCachedIconList(const IRSIconCacheOwner* Owner, int32_t iMaxIconCount);
    ~TRSCachedIconList() override;
    TRSCachedIconList(const TRSCachedIconList&) = delete;
    TRSCachedIconList& operator=(const TRSCachedIconList&) = delete;

    void Clear();
    // False for a folder and for ".exe", ".lnk" and ".ico" files and their frames (they carry
    // icons of their own) and for a miss. With bWantCopy the icon is copied into Dest (which
    // must exist); otherwise Dest points at the cached bitmap, valid until the cache next
    // changes.
    bool RetrieveFromCache(TCachedIconType aType, const std::string& sFilename, bool bIsFolder,
                           TRSBitmap*& Dest, bool bWantCopy);
    // Stores a copy of Image under the key (nothing unless Enabled, for an empty key or an
    // image not wider than 1 pixel); a key already there only moves to the front.
    void SaveToCache(TRSBitmap* Image, TCachedIconType aType, const std::string& sFilename, bool bIsFolder);
    // "~FOLDER" for a folder, else the extension with its dot of the file (a frame entry
    // "a.gif::3" is keyed by "a.gif", so the frames of a file share one icon); "~I" or "~F"
    // after a non-empty key; upper case.
    static std::string MakeKey(TCachedIconType aType, const std::string& sFilename, bool bIsFolder);
    // -1 when absent; empties the list first when the owner's shadow changed.
    int32_t FindIndex(const std::string& Key);
    void RemoveLast();
    int32_t Count() const { return static_cast<int32_t>(fDataList.size()); }
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool Value) { fEnabled = Value; }

  private:
    const IRSIconCacheOwner* fOwner;
    int32_t fMaxIconCount;
    std::vector<std::unique_ptr<TRSCachedIcon>> fDataList;
    bool fOwnerSoftShadowEnabled = false;
    double fOwnerSoftShadowRadius = 0;
    bool fEnabled = true;
};

class TRSMDiskCache : public TObject {
  public:
    TRSMDiskCache();
    // Waits for the write in progress; queued writes not yet started are dropped.
    ~TRSMDiskCache() override;
    TRSMDiskCache(const TRSMDiskCache&) = delete;
    TRSMDiskCache& operator=(const TRSMDiskCache&) = delete;

    // The key text of a cell's thumbnail: file name, creation and edit dates, size, soft
    // shadow margin, clipping, image area and save format, joined by "~".
    static std::string CacheKey(const TRSImageInfo& Info, int32_t ShadowMargin, int32_t ThumbnailClipping,
                                int32_t AreaWidth, int32_t AreaHeight, int32_t SaveFormat);
    // "~rs" and the SHA-1 (lower-case hex) of the key in UTF-16LE.
    static std::string CacheFileName(const std::string& Key);

    // Deletes cache files ("~rs...") last used more than MaxDays days ago; with
    // DeleteFolder the folder goes too when every file in it went. Returns how many went.
    int32_t CleanUp(int32_t MaxDays, bool DeleteFolder);
    // The folder (created when missing), its file count and their total size.
    void CacheInfo(std::string& Path, int32_t& Count, int64_t& Size);
    int32_t ParseCacheFolder(const std::string& Folder, bool DeleteFiles, int32_t MaxDays, bool DeleteFolder,
                             int32_t& Count, int64_t& Size);
    // With a final '/'. Creating it (0700) may raise ERSException "Cannot create disk cache
    // folder: <folder>".
    std::string GetCacheFolder(bool CreateIfMissing);

    // A new bitmap read from the cache file (owned by the caller), or nullptr; a hit marks
    // the file as used now. Never raises.
    std::unique_ptr<TRSBitmap> LoadCachedImage(const std::string& FileName);
    // Queues a copy of Bitmap to be written as FileName in the cache folder, then
    // SavePending.
    void SaveCachedImage(TRSBitmap* Bitmap, const std::string& FileName);
    // Moves the queue on: nothing when it is empty; while fewer than 30 images wait, the
    // writer thread takes them in order; a longer backlog has its oldest image written in the
    // calling thread, so the queue never holds more than 30 thumbnails.
    void SavePending();
    // Waits until every queued image is written (or dropped on failure).
    void WaitForPending();
    int32_t PendingCount();
    // Empty name or an extension in ExcludedTypes: false; a Width below 0 (not known yet):
    // true; else Width >= MinWidth and Height > MinHeight.
    bool CanCache(const std::string& FileName, int32_t Width, int32_t Height) const;

    bool Enabled = false;
    int32_t MinWidth = 800;
    int32_t MinHeight = 800;
    std::string ExcludedTypes = "*.bmp";
    // The file type thumbnails are stored as (JPEG unless set).
    int32_t SaveFormat;
    const std::string& Folder() const { return fFolder; }
    void SetFolder(const std::string& Value);

    // Raised after each write (on the thread that wrote it): the path and whether it was
    // written. For tests and progress displays.
    std::function<void(const std::string& Path, bool Written)> OnWritten;

  private:
    struct TPending {
        std::unique_ptr<TRSBitmap> Bitmap;
        std::string Path;
    };
    static constexpr size_t kMaxPending = 30;
    void WriterLoop();
    // Takes the oldest queued image (the lock held) and writes it with the lock released.
    void WriteOldest(std::unique_lock<std::mutex>& Locked);
    void WriteOne(TPending& Item);

    std::string fFolder;
    std::string fCurrentFolder;
    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<TPending> fPending;
    // Writes in progress (the writer thread's and those SavePending makes in its caller).
    int32_t fWriting = 0;
    bool fStop = false;
    std::thread fWriter;
};

} // namespace rs
