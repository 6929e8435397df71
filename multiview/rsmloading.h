#pragma once
// The loads of the entries (TRSMLoading behind IRSMLoadingHost), a part of the thumbnail
// view: which entries a background load is asked for and where in the queue, cancelling,
// aborting, the shift of the loads when entries move, the loader pool it starts and stops,
// the sizes the loaders read at, and the frame readers of multi-frame files (one per file,
// kept open for its other frames).
//
// Locking: the loader lock it is given guards the queue, the pool, the loaders' sizes and
// the frame readers; every call takes it where it needs it (it is recursive).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "graphics_types.h"

namespace rs {

class IRSMLoaderPoolHost;
class TRastrumIO;
class TRSImageInfo;
class TRSMLoaderPool;
class TRSMLoadQueue;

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
};

class TRSMLoading {
  public:
    TRSMLoading(IRSMLoadingHost& Host, TRSMLoadQueue& Queue, std::recursive_mutex& Lock);
    // The pool stopped, then the frame readers freed.
    ~TRSMLoading();
    TRSMLoading(const TRSMLoading&) = delete;
    TRSMLoading& operator=(const TRSMLoading&) = delete;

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
    std::recursive_mutex& fLock;
    std::thread::id fMainThread = std::this_thread::get_id();
    TPoint fArea{1, 1}, fCell{1, 1};
    std::vector<std::pair<std::string, std::unique_ptr<TRastrumIO>>> fFrameReaders;
    std::unique_ptr<TRSMLoaderPool> fPool;
};

} // namespace rs
