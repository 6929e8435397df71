// The process's worker threads (see rsworkers.h).
#include "rsworkers.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace rs {

namespace {

// Set once the workers are gone (process exit); a job then runs every task on its calling
// thread. Constant-initialised and never destroyed, so it can be read at any time.
std::atomic<bool> gWorkersGone{false};

// True on the workers' own threads.
thread_local bool tIsWorker = false;

} // namespace

class TRSWorkers {
  public:
    // The process-wide workers, or nullptr once they were shut down.
    static TRSWorkers* Get() {
        if (gWorkersGone.load(std::memory_order_acquire))
            return nullptr;
        static TRSWorkers workers;
        return &workers;
    }

    ~TRSWorkers() {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fQuit = true;
        }
        fWake.notify_all();
        // A forked child has the thread objects but not the threads: nothing to wait for.
        const bool forked = ::getpid() != fPid;
        for (std::thread& t : fThreads)
            if (forked)
                t.detach();
            else
                t.join();
        gWorkersGone.store(true, std::memory_order_release);
    }

    void Offer(TRSWorkBatch& Batch, int32_t Wanted) {
        {
            std::lock_guard<std::mutex> lock(fLock);
            if (Batch.fNext >= Batch.fEnd)
                return;
            fQueue.push_back(&Batch);
            Batch.fQueued = true;
            // In a forked child the calling thread runs every task (the workers stayed behind).
            const size_t want = ::getpid() != fPid
                                    ? 0
                                    : std::min<size_t>(static_cast<size_t>(std::max(Wanted, 0)), kMaxThreads);
            try {
                while (fThreads.size() < want)
                    fThreads.emplace_back([this, gen = fGeneration] { Work(gen); });
            } catch (...) {
                // No more threads now: the ones there are (or the calling thread) do the work.
            }
        }
        fWake.notify_all();
    }

    // Claims (and with Run runs) every unclaimed task, then waits for the running ones.
    int32_t Finish(TRSWorkBatch& Batch, bool Run) {
        int32_t taken = 0;
        std::unique_lock<std::mutex> lock(fLock);
        while (Batch.fNext < Batch.fEnd) {
            const int32_t task = Claim(Batch);
            ++taken;
            if (Run) {
                lock.unlock();
                (*Batch.fRunTask)(task);
                lock.lock();
            }
        }
        Batch.fFinished.wait(lock, [&] { return Batch.fRunning == 0; });
        return taken;
    }

    // Without workers (process exit) nothing was queued: every task runs (or is dropped) here.
    static int32_t Alone(TRSWorkBatch& Batch, bool Run) {
        const int32_t taken = std::max(Batch.fEnd - Batch.fNext, 0);
        while (Batch.fNext < Batch.fEnd) {
            const int32_t task = Batch.fNext++;
            if (Run)
                (*Batch.fRunTask)(task);
        }
        return taken;
    }

    int32_t Count() {
        std::lock_guard<std::mutex> lock(fLock);
        return static_cast<int32_t>(fThreads.size());
    }

  private:
    static constexpr size_t kMaxThreads = 256;

    TRSWorkers() {
        gWorkers.store(this, std::memory_order_release);
        ::pthread_atfork(&BeforeFork, nullptr, nullptr);
    }

    static void BeforeFork() {
        if (TRSWorkers* w = gWorkers.load(std::memory_order_acquire); w && !gWorkersGone.load())
            w->Retire();
    }

    // Before a fork: the workers end, so that the child starts as a process of one thread
    // (as it would without them, free to start threads of its own); the next job starts new
    // ones. A task that forks keeps them.
    void Retire() {
        if (tIsWorker)
            return;
        std::vector<std::thread> old;
        {
            std::lock_guard<std::mutex> lock(fLock);
            ++fGeneration;
            old.swap(fThreads);
        }
        fWake.notify_all();
        for (std::thread& t : old)
            t.join();
    }

    static inline std::atomic<TRSWorkers*> gWorkers{nullptr};

    // Takes the next task of a batch with unclaimed tasks (under the lock); a batch leaves
    // the queue with its last task.
    int32_t Claim(TRSWorkBatch& Batch) {
        const int32_t task = Batch.fNext++;
        if (Batch.fNext >= Batch.fEnd && Batch.fQueued) {
            const auto it = std::find(fQueue.begin(), fQueue.end(), &Batch);
            if (it != fQueue.end())
                fQueue.erase(it);
            Batch.fQueued = false;
        }
        return task;
    }

    // The first queued batch a worker may take a task of (under the lock), or nullptr.
    TRSWorkBatch* Claimable() const {
        for (TRSWorkBatch* b : fQueue)
            if (b->fRunning < b->fMaxWorkers)
                return b;
        return nullptr;
    }

    // A worker of generation Generation: ends, once nothing is queued, at shutdown or when
    // its generation was retired.
    void Work(uint64_t Generation) {
        tIsWorker = true;
        std::unique_lock<std::mutex> lock(fLock);
        for (;;) {
            TRSWorkBatch* open = nullptr;
            fWake.wait(lock, [&] {
                open = Claimable();
                return open || fQuit || fGeneration != Generation;
            });
            // At shutdown or retirement the worker leaves once nothing is left it may take:
            // a batch at its worker limit has running workers and its offering thread.
            if (!open)
                return;
            TRSWorkBatch& batch = *open;
            const int32_t task = Claim(batch);
            ++batch.fRunning;
            lock.unlock();
            (*batch.fRunTask)(task);
            lock.lock();
            // The batch may go away as soon as the lock is released: notify while held.
            if (--batch.fRunning == 0 && batch.fNext >= batch.fEnd)
                batch.fFinished.notify_all();
        }
    }

    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<TRSWorkBatch*> fQueue;
    std::vector<std::thread> fThreads;
    bool fQuit = false;
    uint64_t fGeneration = 0;
    const pid_t fPid = ::getpid(); // the process the threads belong to
};

void OfferWork(TRSWorkBatch& Batch, int32_t Wanted) {
    if (TRSWorkers* w = TRSWorkers::Get())
        w->Offer(Batch, Wanted);
}

void FinishWork(TRSWorkBatch& Batch) {
    if (TRSWorkers* w = TRSWorkers::Get())
        w->Finish(Batch, true);
    else
        TRSWorkers::Alone(Batch, true);
}

int32_t WithdrawWork(TRSWorkBatch& Batch) {
    if (TRSWorkers* w = TRSWorkers::Get())
        return w->Finish(Batch, false);
    return TRSWorkers::Alone(Batch, false);
}

int32_t WorkerThreadCount() {
    TRSWorkers* w = TRSWorkers::Get();
    return w ? w->Count() : 0;
}

} // namespace rs
