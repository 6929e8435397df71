#pragma once
// The thumbnail view's loader pool (TRSMLoaderPool), a part of the thumbnail view: a starter thread
// that hands the requests of the load queue (rsmloadqueue.h) to at most Size loaders at a
// time, the loaders themselves (each an asynchronous load its host starts, marked with the
// entry it loads), their cancelling and the shift of their entries, the completion that
// stores a load's result, and the counters of running and waiting loads.
//
// Locking: every call is made under the host's loader lock, which the pool is given; the
// pool takes it itself on its starter thread, in Complete (called on a loader's thread) and
// in Stop. The lock is recursive: the host's calls from within a completion or a start are
// made with it held.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rs {

class TRSMLoadQueue;

// One loader: the entry it loads, or kFinished (its load ended: it goes at the next clean-up)
// or kCancelled (its result is dropped). The host's loader derives from it; freeing it waits
// for its load.
struct TRSMLoaderSlot {
    static constexpr int32_t kFinished = -1;
    static constexpr int32_t kCancelled = -2;
    TRSMLoaderSlot() = default;
    virtual ~TRSMLoaderSlot() = default;
    TRSMLoaderSlot(const TRSMLoaderSlot&) = delete;
    TRSMLoaderSlot& operator=(const TRSMLoaderSlot&) = delete;
    std::atomic<int32_t> Tag{kFinished};
};

// What the pool asks of its holder (the thumbnail view).
class IRSMLoaderPoolHost {
  public:
    virtual ~IRSMLoaderPoolHost() = default;
    // Starts the load of entry Index, just taken from the queue (the lock held): a loader
    // made for it is handed to Adopt before its load can end; an entry that needs no load
    // gets none.
    virtual void PoolStartLoad(int32_t Index) = 0;
};

class TRSMLoaderPool {
  public:
    TRSMLoaderPool(IRSMLoaderPoolHost& Host, TRSMLoadQueue& Queue, std::recursive_mutex& Lock);
    // Stops (see Stop).
    ~TRSMLoaderPool();
    TRSMLoaderPool(const TRSMLoaderPool&) = delete;
    TRSMLoaderPool& operator=(const TRSMLoaderPool&) = delete;

    // The most loaders at a time (0 still runs one; the view's ThreadPoolSize).
    int32_t Size = 10;

    // Starts the starter thread (once, when the host is whole).
    void Start();
    // From now on no result is stored; the starter ends, every load is cancelled and each
    // loader freed (without the lock: freeing waits for its load, whose completion takes the
    // lock only to mark itself finished). Returns when no load runs any more.
    void Stop();
    bool Stopping() const { return fStopping.load(); }
    // Wakes the starter: a request was queued or a loader finished.
    void Resume();

    // Keeps Loader, marked with Index (the lock held; from PoolStartLoad).
    TRSMLoaderSlot& Adopt(std::unique_ptr<TRSMLoaderSlot> Loader, int32_t Index);
    // A loader's load ended (any thread): unless the pool is stopping, Store runs under the
    // lock with the entry the loader still works on (kCancelled when its load was
    // cancelled); then the loader is marked finished, the counters follow and the starter
    // wakes.
    void Complete(TRSMLoaderSlot& Loader, const std::function<void(int32_t Index)>& Store);

    // Whether a loader works on Index.
    bool Loading(int32_t Index) const;
    // The loader of Index (if any) is cancelled: its result is dropped.
    void Cancel(int32_t Index);
    // Every running load is cancelled.
    void CancelAll();
    // Entries from From on moved by Delta: the loaders follow them.
    void Shift(int32_t From, int32_t Delta);
    // Finished loaders go; loaders of entries the queue no longer wants are cancelled.
    void Clean();

    // Loaders in the pool and requests waiting, and the most loaders held at once (read
    // without the lock).
    int32_t Running() const { return fRunning.load(); }
    int32_t Waiting() const { return fWaiting.load(); }
    int32_t Peak() const { return fPeak.load(); }
    // The counters anew from the loaders and the queue (the lock held).
    void UpdateCounters();

  private:
    void Run(std::stop_token Stop);

    IRSMLoaderPoolHost& fHost;
    TRSMLoadQueue& fQueue;
    std::recursive_mutex& fLock;
    std::vector<std::unique_ptr<TRSMLoaderSlot>> fLoaders;
    std::condition_variable_any fResume;
    bool fResumeSignal = false;
    std::atomic<bool> fStopping{false};
    std::atomic<int32_t> fRunning{0}, fWaiting{0}, fPeak{0};
    std::jthread fStarter; // last: started by Start when everything above exists
};

} // namespace rs
