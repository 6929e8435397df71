#pragma once
// Reading one entry's pixels (TRSMEntryLoader behind IRSMEntryLoaderHost), a part of the
// thumbnail view: starting a background load that the loader pool hands out and storing its
// result, the synchronous load, loading by the entry's ID, a page of the attached viewer's PDF
// document, an entry's image replaced from a file or a stream, the placeholder pictures of
// entries that cannot be read (the application's, the desktop's icon, a built-in page), the
// disk cache's file of an entry, and dropping the display copies.
//
// It works with the view's load requests (rsmloading.h), layout settings and display caches
// directly, and fires the view's loading events with the view as sender; its
// host gives the entries, stores pixels into them and reaches the window.
//
// Locking: the loader lock it is given guards the entries' pixels and handles, the lists of
// unreadable files and of icons still to render; every call takes it where it needs it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics_types.h"

namespace rs {

class TBitmap;
class TIOParams;
class TObject;
class TRastrumIO;
class TRSBitmap;
class TRSImageInfo;
class TRSMDisplayCaches;
struct TRSMLayoutSettings;
class TRSMLoading;
class TRSMLoadQueue;
class TRSPdfViewerInteraction;
class TStream;
struct TRSMLoader;
struct TRSMViewEvents;
enum class TRSSourceType : uint8_t;
enum class TRSStoreType : uint8_t;

// What one entry's loading asks of the view that holds it.
class IRSMEntryLoaderHost {
  public:
    virtual ~IRSMEntryLoaderHost() = default;
    // Entry idx (nullptr outside the entries) and the number of entries.
    virtual TRSImageInfo* LoaderEntry(int32_t idx) = 0;
    virtual int32_t LoaderEntryCount() = 0;
    // True while the entries are the application's (a virtual container): nothing is read.
    virtual bool LoaderEntriesFixed() = 0;
    // True while the view is being destroyed: a finished load stores nothing.
    virtual bool LoaderClosing() = 0;
    // The file name entry idx shows (its file, or the frame entry's "name::k").
    virtual std::string LoaderFileName(int32_t idx) = 0;
    // Pixels (never changed) and the reading parameters (or none) become entry idx's image;
    // Event: OnImageLoaded is raised.
    virtual void LoaderStore(int32_t idx, TRSBitmap* Bitmap, TIOParams* Params, bool Event) = 0;
    // A class-library picture or a bitmap becomes entry idx's image as an assignment would.
    virtual void LoaderStoreBitmap(int32_t idx, TBitmap* Bitmap) = 0;
    virtual void LoaderAssign(int32_t idx, TRSBitmap* Bitmap) = 0;
    // The thumbnail the view keeps of Source, or nullptr when it keeps the image itself.
    virtual std::unique_ptr<TRSBitmap> LoaderThumbnail(TRSBitmap& Source) = 0;
    // The container's own loading by ID: true when it has one; Load fills Bitmap (owned by
    // the caller) and Params, raising on failure.
    virtual bool LoaderContainerLoadsByID() = 0;
    virtual void LoaderContainerLoadByID(int32_t idx, int32_t ID, TRSBitmap*& Bitmap, TIOParams* Params) = 0;
    // The stored image's width or height (the container's).
    virtual int32_t LoaderStoredSide(int32_t idx, bool Height) = 0;
    // The image area as laid out now with room for the shadow (the size an entry's image is
    // replaced at).
    virtual TPoint LoaderImageArea() = 0;
    // The shadow's size for an entry of source St in a cell of height AH; the entry's edit
    // date read into it.
    virtual int32_t LoaderShadowSize(TRSSourceType St, int32_t AH) = 0;
    virtual void LoaderReadEditDate(int32_t idx) = 0;
    // The application's container replaces entry idx's image itself (a fixed container).
    virtual bool LoaderContainerSetImage(int32_t idx, TStream* Stream, const std::string& FileName,
                                         int32_t Frame, int32_t FileFormat) = 0;
    // The placeholder of entry idx as the view draws it (the view may draw its own).
    virtual void LoaderPlaceholder(TRSBitmap& Bitmap, int32_t idx, TRSSourceType& SourceType) = 0;
    // Whether the view lists a portable device's folder through its device browser; the
    // object at ID of that listing copied into Into (its thumbnail with Thumbnail).
    virtual bool LoaderHasDevices() = 0;
    virtual bool LoaderCopyFromDevice(int32_t ID, TStream* Into, bool Thumbnail) = 0;
    // The viewer of the attached image view's PDF document (nullptr without one); whether
    // this view shows such a viewer's pages and whether FileName names one of them; the
    // viewer's document taken as this view's pages.
    virtual TRSPdfViewerInteraction* LoaderPdfViewer() = 0;
    virtual bool LoaderShowsPdfPages() = 0;
    virtual bool LoaderPdfPageEntry(const std::string& FileName) = 0;
    virtual void LoaderTakePdfDocument(TRSPdfViewerInteraction& Viewer) = 0;
    // A notice posted to the window's thread (from any thread), a cell repainted, the whole
    // view refreshed, a display copy dropped that the attached view may be showing, and
    // (under the loader lock) an entry got pixels the window has not shown yet.
    virtual void LoaderNotice(int32_t Notice, int32_t Param) = 0;
    virtual void LoaderRepaint(int32_t idx) = 0;
    virtual void LoaderRefresh() = 0;
    virtual void LoaderCopyDropped() = 0;
    virtual void LoaderNotAllShown() = 0;
};

class TRSMEntryLoader {
  public:
    // Notices posted to the window (after the view's own 8034/8035): a cell was loaded, an
    // unreadable entry is to be removed, an icon is to be rendered on the window's thread.
    static constexpr int32_t kNoticeCellLoaded = 8036;
    static constexpr int32_t kNoticeRemoveUnreadable = 8037;
    static constexpr int32_t kNoticeIconWanted = 8040;

    // The parts it works with are the view's, as are the lists (under the loader lock) of
    // files whose load failed with rsixRemoveCorrupted (the window's thread removes their
    // entries) and of files whose placeholder waits for its icon.
    struct TParts {
        TRSMLoading& Loads;
        const TRSMLoadQueue& Queue;
        TRSMLayoutSettings& Layout;
        TRSMDisplayCaches& Caches;
        std::recursive_mutex& Lock;
        std::vector<std::string>& Unreadable;
        std::vector<std::string>& IconWanted;
    };
    TRSMEntryLoader(IRSMEntryLoaderHost& Host, TRSMViewEvents& Events, TObject* Sender, const TParts& Parts);
    TRSMEntryLoader(const TRSMEntryLoader&) = delete;
    TRSMEntryLoader& operator=(const TRSMEntryLoader&) = delete;

    // ---- background loads ----
    // Starts the load of entry idx on a loader the pool adopts (on the pool's thread).
    void StartOne(int32_t idx);
    // A loader's load ended: its result stored into the entry it still loads (the placeholder
    // for a failed read, or the entry marked for removal), the window told.
    void Finished(TRSMLoader& Loader);
    // The placeholders of WantedIcons' files redrawn now their icons can be rendered (on the
    // window's thread).
    void FillWantedIcons();

    // ---- loading now ----
    // Reads entry idx at once (its pending load cancelled); false when it could not be read.
    bool ObtainNow(int32_t idx);
    // Entry idx read at once unless it has pixels.
    void EnsureLoaded(int32_t idx);
    // Entry idx read for an access: at once unless it has pixels, and again at full size
    // when FullResolution asks for more than a stored thumbnail holds.
    void LoadForAccess(int32_t idx, bool FullResolution);
    // Whether entry Info is read by its ID (the container's loading or the view's events).
    bool LoadsByID(const TRSImageInfo& Info) const;
    // Entry idx read by its ID.
    bool LoadByID(int32_t idx, TRSImageInfo& Info);
    // The picture of an entry that cannot be read: the application's (OnWrongImage), the
    // desktop's icon of its file, or a built-in page. SourceType receives what it is.
    void Placeholder(TRSBitmap& Bitmap, int32_t idx, TRSSourceType& SourceType);
    // The desktop's icon of File by the IconSize rule: fitted (Stretch) or at its size;
    // Pending when it has to be rendered on the window's thread first.
    bool RuleSizedIcon(const std::string& File, bool Folder, bool Large, TRSBitmap& Icon, bool& Stretch,
                       bool& Pending);
    // Replaces entry idx's image from Stream or FileName; false (with the placeholder shown)
    // when it could not be read.
    bool SetFromStreamOrFile(int32_t idx, TStream* Stream, int32_t FileFormat, int32_t SourceImageIndex,
                             const std::string& FileName);
    // The entry's original width or height (the stored image's when none was kept).
    int32_t OriginalSide(int32_t idx, bool Height);

    // ---- the attached viewer's PDF pages ----
    void TakeAttachedPdfDocument();
    bool LoadPdfPage(int32_t idx, int32_t Page);
    // Page Page of Viewer's document drawn into Bitmap at the default PDF resolution; false
    // when it does not draw. A page other than the viewer's current one is closed again
    // afterwards, so that going through a long document does not keep every page open.
    // Never raises.
    static bool RenderPdfPage(TRSPdfViewerInteraction& Viewer, int32_t Page, TRSBitmap& Bitmap);

    // Whole images or thumbnails kept (the fast thumbnails need the display copies: caching
    // is switched on with them).
    void SetStoreType(TRSStoreType Value);

    // ---- the disk cache and the display copies ----
    // The disk cache's file name of entry idx drawn into an AW x AH area: stable for the same
    // file, dates, size and area, distinct when any differs; empty when the entry is not
    // cached (caching off, images kept whole, not a plain file, a fixed container, or a file
    // the cache refuses). KnownSize: the entry's original size counts in that decision.
    std::string DiskCacheName(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH, bool KnownSize);
    // Entry idx's display copy taken from the disk cache (its pending load cancelled); false
    // when it has pixels or a copy already, or the cache has none.
    bool TakeFromDiskCache(int32_t idx, TRSImageInfo& Info, int32_t AW, int32_t AH);
    // Entry idx's display copy dropped; every one dropped, with the prepared icons.
    void ClearImageCache(int32_t idx);
    void ClearAllImageCaches();
    int32_t IconCacheCount() const;

  private:
    IRSMEntryLoaderHost& H;
    TRSMViewEvents& fEvents;
    TObject* fSender;
    TParts P;
};

} // namespace rs
