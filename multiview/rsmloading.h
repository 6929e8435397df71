#pragma once
// The loads of the entries (TRSMLoading behind IRSMLoadingHost), a part of the thumbnail
// view: which entries a background load is asked for and where in the queue, cancelling,
// aborting, the shift of the loads when entries move, the loader pool it starts and stops,
// the sizes the loaders read at, and the frame readers of multi-frame files (one per file,
// kept open for its other frames).
//
// Locking: the loader lock it is given guards the queue, the pool, the loaders' sizes and
// the frame readers; every call takes it where it needs it (it is recursive).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics_types.h"
#include "rsmloadoptions.h"

namespace rs {

class IRSMLoaderPoolHost;
class TIOParams;
class TRastrumIO;
struct TRSMLayoutSettings;
class TRSImageInfo;
class TRSMLoaderPool;
class TRSMLoadQueue;
enum class TRSSourceType : uint8_t;

// What the loads ask of the view that holds them.
class IRSMLoadingHost {
  public:
    virtual ~IRSMLoadingHost() = default;
    // Entry idx (nullptr outside the entries).
    virtual TRSImageInfo* LoadEntry(int32_t idx) = 0;
    // True while the entries are the application's (a virtual container): nothing is loaded.
    virtual bool LoadEntriesFixed() = 0;
    // True when the entry's pixels come from the application by its ID.
    virtual bool LoadsByID(const TRSImageInfo& Info) = 0;
    // The image area (or with Cell the whole cell) of the grid as laid out now (on the
    // window's thread).
    virtual TPoint LoadSizeNow(bool Cell) = 0;
    // The reading parameters of a load of entry idx were prepared: the application may
    // change them (on the loading thread).
    virtual void LoadParamsPrepared(int32_t idx, TIOParams& Params) = 0;
};

class TRSMLoading {
  public:
    TRSMLoading(IRSMLoadingHost& Host, TRSMLoadQueue& Queue, std::recursive_mutex& Lock,
                const TRSMLayoutSettings& Layout);
    // The pool stopped, then the frame readers freed.
    ~TRSMLoading();
    TRSMLoading(const TRSMLoading&) = delete;
    TRSMLoading& operator=(const TRSMLoading&) = delete;

    // ---- how entries are read (the view's properties of the same names) ----
    // Thumbnail loads take a file's embedded thumbnail when it has one.
    bool EnableLoadEXIFThumbnails = false;
    // Loads turn the pictures upright by their EXIF orientation.
    bool EnableAdjustOrientation = false;
    // Thumbnail loads first look for the desktop's thumbnail of any file.
    bool EnableLoadExplorerThumbnails = false;
    // Readers take the imaging component's route where LoaderWicFastLoading allows it.
    bool WicFastLoading = false;
    TRSMIOOptionsEx IOOptionsEx;
    TRSMLargeImageMethod LargeImageMethod = TRSMLargeImageMethod::rsliDelayed;
    // Files decoded (any thread).
    std::atomic<int32_t> DecodeCount{0};

    // Whether FileName shows the desktop's thumbnail (thumbnails stored, not a frame entry,
    // a kind the settings name, and not already tried first for every file).
    bool UsesDesktopThumbnail(const std::string& FileName) const;
    // Whether an entry of source St tries the desktop's thumbnail before its file.
    bool TriesDesktopThumbnailFirst(TRSSourceType St) const;
    // Whether a reader of FileName takes the imaging component's route: WicFastLoading on,
    // neither embedded nor desktop thumbnails enabled, and the load not a reduced JPEG
    // decode.
    bool UsesWicFastLoading(const std::string& FileName, bool FullResolution) const;
    // The reading parameters of one load of entry idx (see the view's PrepareLoadParams),
    // then the host's say.
    void PrepareParams(int32_t idx, TIOParams& Params, bool FullResolution, bool AllowThumbnail);

    // ---- the pool ----
    // Makes the loader pool over the queue (once, when the view is whole); the caller starts
    // it.
    TRSMLoaderPool& MakePool(IRSMLoaderPoolHost& PoolHost);
    TRSMLoaderPool& Pool() { return *fPool; }
    const TRSMLoaderPool& Pool() const { return *fPool; }
    // Every load aborted, then the pool stopped: no result is stored any more.
    void Stop();

    // ---- requests ----
    // Queues a background load of idx at Position (-1: behind the others; a file above the
    // queue's large size always waits behind them); true when the entry has pixels, is
    // queued or loading; false when it must be loaded at once: a frame entry, a folder or
    // device icon, a metafile, an entry loaded by its ID, without a file or on a device, and
    // every entry of a fixed container. ERSException "Invalid index" for an index without
    // entry.
    bool Request(int32_t idx, int32_t Position);
    // Whether entry idx is queued or loading.
    bool Pending(int32_t idx);
    // The load of idx dropped (queued or running).
    void Cancel(int32_t idx);
    // The queue emptied and every running load cancelled (their results dropped).
    void AbortAll();
    // Entries from From on moved by Delta: the queue and the loaders follow them.
    void Shift(int32_t From, int32_t Delta);
    // The queue's entry index at Position; -1 outside the queue.
    int32_t RequestAt(int32_t Position) const;

    // ---- the sizes loaders read at ----
    // The image area (or with Cell the cell) to load for: on the window's thread as laid out
    // now, on any other as the last layout left it.
    TPoint Size(bool Cell) const;
    // Whether the caller runs on the window's thread (the thread that made the part).
    bool OnWindowThread() const { return std::this_thread::get_id() == fMainThread; }
    // What a layout leaves for the loaders.
    void SetSizes(const TPoint& Area, const TPoint& Cell);

    // ---- frame readers ----
    // The reader of the multi-frame file of a frame entry ("name::k"), made on first use;
    // Frame receives k.
    TRastrumIO& FrameReader(const std::string& FileName, int32_t& Frame);
    // Reads frame Frame through a reader of FrameReader into its attached bitmap (a video
    // through its media reader); Delay receives the frame's delay in milliseconds. False
    // when it does not read or IO is no frame reader.
    bool LoadFrame(TRastrumIO& IO, int32_t Frame, int32_t& Delay);
    void FreeFrameReaders();
    int32_t FrameReaderCount() const;

  private:
    IRSMLoadingHost& H;
    TRSMLoadQueue& fQueue;
    const TRSMLayoutSettings& fLayout;
    std::recursive_mutex& fLock;
    std::thread::id fMainThread = std::this_thread::get_id();
    TPoint fArea{1, 1}, fCell{1, 1};
    std::vector<std::pair<std::string, std::unique_ptr<TRastrumIO>>> fFrameReaders;
    std::unique_ptr<TRSMLoaderPool> fPool;
};

} // namespace rs
