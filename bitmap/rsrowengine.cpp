// The row-operation engine: bands, access of file rows, progress, stopping and failures.
#include "rsrowengine.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include "rsdibsection.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

bool RowsMayBand(const TRSBaseBitmap* B) {
    if (!B)
        return true;
    if (const auto* b = dynamic_cast<const TRSBitmap*>(B))
        return b->Location() == TRSLocation::rsMemory && !b->IsVirtual();
    return dynamic_cast<const TRSDibbitmap*>(B) != nullptr;
}

// ---------------------------------------------------------------------------
// Access of file rows

namespace {

// Access matters only to the rows of file storage.
bool HasFileRows(TRSBaseBitmap& B) {
    const auto* b = dynamic_cast<const TRSBitmap*>(&B);
    return b && b->Location() == TRSLocation::rsFile && !b->IsVirtual();
}

TRSDataAccess AccessOf(bool Read, bool Write) {
    TRSDataAccess a;
    if (Read)
        a.Include(TRSDataAccessItem::rsdRead);
    if (Write)
        a.Include(TRSDataAccessItem::rsdWrite);
    return a;
}

} // namespace

TRSRowAccess::TRSRowAccess(TRSBaseBitmap& B, TRSDataAccess Access, bool Active) {
    if (!Active || !HasFileRows(B))
        return;
    fBitmap = &B;
    fSaved = B.Access();
    B.SetAccess(Access);
}

TRSRowAccess::TRSRowAccess(TRSBaseBitmap& B, bool Read, bool Write, bool Active)
    : TRSRowAccess(B, AccessOf(Read, Write), Active) {}

TRSRowAccess::~TRSRowAccess() {
    if (fBitmap)
        fBitmap->SetAccess(fSaved);
}

// ---------------------------------------------------------------------------
// Bands

bool TRSRowBand::Done() {
    ++fDone;
    if (!fJob)
        return true;
    if (Index == 0 && !fJob->Report(*this))
        return false;
    return !fJob->Stopped();
}

bool TRSRowBand::Stopped() const {
    return fJob && fJob->Stopped();
}

TRSRowJob::TRSRowJob(int32_t First, int32_t Count, int32_t Width)
    : fFirst(First), fCount(std::max(Count, 0)), fWidth(std::max(Width, 0)) {}

TRSRowJob::~TRSRowJob() {
    // Scopes end in the reverse order of their start.
    while (!fScopes.empty())
        fScopes.pop_back();
}

void TRSRowJob::Declare(TRSBaseBitmap* B, const TRSDataAccess* Access) {
    if (!B)
        return;
    fSafe = fSafe && RowsMayBand(B);
    if (Access)
        fScopes.push_back(std::make_unique<TRSRowAccess>(*B, *Access));
}

TRSRowJob& TRSRowJob::Reads(TRSBaseBitmap* B) {
    Declare(B, &kRowsRead);
    return *this;
}
TRSRowJob& TRSRowJob::Writes(TRSBaseBitmap* B) {
    Declare(B, &kRowsWrite);
    return *this;
}
TRSRowJob& TRSRowJob::Updates(TRSBaseBitmap* B) {
    Declare(B, &kRowsReadWrite);
    return *this;
}
TRSRowJob& TRSRowJob::Uses(TRSBaseBitmap* B) {
    Declare(B, nullptr);
    return *this;
}
TRSRowJob& TRSRowJob::Serial(bool Value) {
    fSerial = Value;
    return *this;
}
TRSRowJob& TRSRowJob::Area(int64_t Pixels) {
    fArea = Pixels;
    return *this;
}
TRSRowJob& TRSRowJob::MinUnitsPerBand(int32_t Units) {
    fMinUnits = std::max(Units, 1);
    return *this;
}
TRSRowJob& TRSRowJob::Progress(TRSRowProgress Fn) {
    fProgress = std::move(Fn);
    return *this;
}

int32_t TRSRowJob::Bands() const {
    if (fSerial || !fSafe || fCount < 2)
        return 1;
    // The size decides as the processing-thread count sees it: a width and a height.
    const int64_t area = fArea >= 0 ? fArea : static_cast<int64_t>(fWidth) * fCount;
    const int32_t threads =
        GetProcessingThreadCount(static_cast<int32_t>(std::min<int64_t>(area, INT32_MAX)), 1);
    const int32_t byUnits = std::max(1, fCount / fMinUnits);
    return std::clamp(std::min(threads, byUnits), 1, fCount);
}

bool TRSRowJob::Report(TRSRowBand& Band) {
    if (!fProgress)
        return true;
    // Band 0's share scaled to the whole job; the last unit of band 0 reports the last
    // unit of the job.
    const int64_t done = Band.fDone >= fBand0Count
                             ? fCount
                             : static_cast<int64_t>(Band.fDone) * fCount / std::max(fBand0Count, 1);
    bool go = true;
    try {
        go = fProgress(static_cast<int32_t>(done));
    } catch (...) {
        go = true; // a raising progress handler never reaches the image work
    }
    if (!go)
        fStop.store(true, std::memory_order_relaxed);
    return go;
}

// ---------------------------------------------------------------------------
// Band workers: threads kept for the life of the process, so that a short job pays no
// thread start-up. A job offers its bands 1 .. n-1 as a batch; idle workers claim them one at
// a time, and the calling thread, once band 0 is done, claims what is left itself. A thread
// therefore only ever waits for bands that are already running, never for queued ones, so a
// band that runs a job of its own cannot deadlock the workers however deep jobs nest.

namespace {

// The bands of one job that may run off its calling thread.
struct TBandBatch {
    const std::function<void(int32_t)>* RunBand = nullptr; // never raises
    int32_t Next = 1;                                      // bands Next .. End - 1 are unclaimed
    int32_t End = 1;
    int32_t Running = 0; // claimed by workers and not finished
    std::condition_variable Finished;
};

// Set once the workers are gone (process exit); a job then runs every band on its calling
// thread. Constant-initialised and never destroyed, so it can be read at any time.
std::atomic<bool> gWorkersGone{false};

// True on the workers' own threads.
thread_local bool tIsWorker = false;

class TBandWorkers {
  public:
    // The process-wide workers, or nullptr once they were shut down.
    static TBandWorkers* Get() {
        if (gWorkersGone.load(std::memory_order_acquire))
            return nullptr;
        static TBandWorkers workers;
        return &workers;
    }

    // Before a fork: the workers end, so that the child starts as a process of one thread
    // (as it would without the engine, free to start threads of its own); the next job
    // starts new ones. A band that forks keeps them.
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

    ~TBandWorkers() {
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

    // Queues the batch and makes sure there are threads for Wanted bands at once (as far
    // as threads can be started: bands no worker takes run on the calling thread).
    void Offer(TBandBatch& Batch, int32_t Wanted) {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fQueue.push_back(&Batch);
            // In a forked child the calling thread runs every band (the workers stayed behind).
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

    // On the calling thread after band 0: runs every band no worker claimed, then waits
    // for the ones that workers run.
    void Finish(TBandBatch& Batch) {
        std::unique_lock<std::mutex> lock(fLock);
        while (Batch.Next < Batch.End) {
            const int32_t band = Claim(Batch);
            lock.unlock();
            (*Batch.RunBand)(band);
            lock.lock();
        }
        Batch.Finished.wait(lock, [&] { return Batch.Running == 0; });
    }

  private:
    static constexpr size_t kMaxThreads = 256;

    TBandWorkers() {
        gWorkers.store(this, std::memory_order_release);
        ::pthread_atfork(&BeforeFork, nullptr, nullptr);
    }

    static void BeforeFork() {
        if (TBandWorkers* w = gWorkers.load(std::memory_order_acquire); w && !gWorkersGone.load())
            w->Retire();
    }

    static inline std::atomic<TBandWorkers*> gWorkers{nullptr};

    // Takes the next band of a batch with unclaimed bands (under the lock); a batch leaves
    // the queue with its last band.
    int32_t Claim(TBandBatch& Batch) {
        const int32_t band = Batch.Next++;
        if (Batch.Next >= Batch.End) {
            const auto it = std::find(fQueue.begin(), fQueue.end(), &Batch);
            if (it != fQueue.end())
                fQueue.erase(it);
        }
        return band;
    }

    // A worker of generation Generation: ends, once nothing is queued, at shutdown or when
    // its generation was retired.
    void Work(uint64_t Generation) {
        tIsWorker = true;
        std::unique_lock<std::mutex> lock(fLock);
        for (;;) {
            fWake.wait(lock, [&] { return fQuit || fGeneration != Generation || !fQueue.empty(); });
            if (fQueue.empty())
                return;
            TBandBatch& batch = *fQueue.front();
            const int32_t band = Claim(batch);
            ++batch.Running;
            lock.unlock();
            (*batch.RunBand)(band);
            lock.lock();
            // The batch may go away as soon as the lock is released: notify while held.
            if (--batch.Running == 0 && batch.Next >= batch.End)
                batch.Finished.notify_all();
        }
    }

    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<TBandBatch*> fQueue;
    std::vector<std::thread> fThreads;
    bool fQuit = false;
    uint64_t fGeneration = 0;
    const pid_t fPid = ::getpid(); // the process the threads belong to
};

} // namespace

void TRSRowJob::Run(const std::function<void(TRSRowBand& Band)>& Kernel) {
    if (fCount <= 0 || !Kernel)
        return;
    fStop.store(false, std::memory_order_relaxed);
    const int32_t bands = Bands();
    const int32_t base = fCount / bands, extra = fCount % bands;
    std::vector<TRSRowBand> band(static_cast<size_t>(bands));
    int32_t at = fFirst;
    for (int32_t b = 0; b < bands; ++b) {
        band[b].Index = b;
        band[b].First = at;
        band[b].Count = base + (b < extra ? 1 : 0);
        band[b].fJob = this;
        at += band[b].Count;
    }
    fBand0Count = band[0].Count;
    if (bands == 1) {
        Kernel(band[0]);
        return;
    }
    std::vector<std::exception_ptr> failure(static_cast<size_t>(bands));
    const std::function<void(int32_t)> runBand = [&](int32_t b) {
        try {
            Kernel(band[b]);
        } catch (...) {
            failure[b] = std::current_exception();
        }
    };
    TBandBatch batch;
    batch.RunBand = &runBand;
    batch.End = bands;
    TBandWorkers* workers = TBandWorkers::Get();
    if (workers)
        workers->Offer(batch, bands - 1);
    runBand(0);
    if (workers)
        workers->Finish(batch);
    else
        for (int32_t b = 1; b < bands; ++b)
            runBand(b);
    for (const std::exception_ptr& e : failure)
        if (e)
            std::rethrow_exception(e);
}

// ---------------------------------------------------------------------------

const TRSFormatRule* FindFormatRule(std::span<const TRSFormatRule> Rules, TRSPixelFormat F) {
    for (const TRSFormatRule& r : Rules)
        if (r.From == F)
            return &r;
    return nullptr;
}

} // namespace rs
