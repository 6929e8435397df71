// Ordered jobs of the row engine: produce in order, work in parallel, consume in order.
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <vector>

#include "rsrowengine.h"
#include "rsutils_sys.h"
#include "rsworkers.h"

namespace rs {

TRSOrderedJob::TRSOrderedJob(int32_t Count) : fCount(std::max(Count, 0)) {}

TRSOrderedJob& TRSOrderedJob::Area(int64_t Pixels) {
    fArea = std::max<int64_t>(Pixels, 0);
    return *this;
}

TRSOrderedJob& TRSOrderedJob::MinAreaPerThread(int64_t Pixels) {
    fMinAreaPerThread = std::max<int64_t>(Pixels, 0);
    return *this;
}

TRSOrderedJob& TRSOrderedJob::Serial(bool Value) {
    fSerial = Value;
    return *this;
}

TRSOrderedJob& TRSOrderedJob::Uses(const TRSBaseBitmap* B) {
    fSafe = fSafe && RowsMayBand(B);
    return *this;
}

TRSOrderedJob& TRSOrderedJob::InFlight(int32_t Blocks) {
    fInFlight = std::max(Blocks, 1);
    return *this;
}

int32_t TRSOrderedJob::Threads() const {
    if (fSerial || !fSafe || fCount < 2)
        return 1;
    const int64_t area = fArea >= 0 ? fArea : INT32_MAX;
    int32_t threads = GetProcessingThreadCount(static_cast<int32_t>(std::min<int64_t>(area, INT32_MAX)), 1);
    if (fMinAreaPerThread > 0 && fArea >= 0)
        threads = static_cast<int32_t>(std::min<int64_t>(threads, fArea / fMinAreaPerThread));
    return std::clamp(threads, 1, fCount);
}

int32_t TRSOrderedJob::Slots() const {
    const int32_t threads = Threads();
    if (threads == 1)
        return 1;
    return std::min(fInFlight > 0 ? fInFlight : 2 * threads, fCount);
}

namespace {

// The state the threads of one ordered job share (under Lock).
struct TOrderedRun {
    TRSOrderedJob& Job;
    const TRSOrderedStage& Work;
    int32_t Count, Slots;
    std::mutex Lock;
    std::condition_variable Arrived;  // workers wait here: a block produced, or the end
    std::condition_variable Finished; // the calling thread waits here: a block worked, or a stop
    int32_t Produced = 0;             // blocks 0 .. Produced - 1 are produced
    int32_t NextWork = 0;             // the next produced block no thread has taken
    int32_t Consumed = 0;
    bool Closed = false;           // nothing more will be produced
    std::vector<int32_t> SlotDone; // per slot: the block whose work is finished there, or -1
    std::vector<char> SlotGood;    // per slot: its work succeeded
    std::exception_ptr Error;
    int32_t ErrorBlock = INT32_MAX;

    TOrderedRun(TRSOrderedJob& J, const TRSOrderedStage& W, int32_t C, int32_t S)
        : Job(J), Work(W), Count(C), Slots(S), SlotDone(static_cast<size_t>(S), -1),
          SlotGood(static_cast<size_t>(S), 0) {}

    // Keeps the exception of the lowest failed block and stops the job (under the lock).
    void Fail(int32_t Block, std::exception_ptr E) {
        if (E && Block < ErrorBlock) {
            Error = std::move(E);
            ErrorBlock = Block;
        }
        Job.Stop();
    }

    // Works on block I, taken by thread T (called without the lock).
    void WorkOn(int32_t I, int32_t T) {
        const TRSOrderedBlock block{I, I % Slots, T};
        bool ok = false;
        std::exception_ptr e;
        try {
            ok = Work(block);
        } catch (...) {
            e = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> g(Lock);
            SlotDone[static_cast<size_t>(block.Slot)] = I;
            SlotGood[static_cast<size_t>(block.Slot)] = ok ? 1 : 0;
            if (!ok)
                Fail(I, std::move(e));
        }
        Finished.notify_one();
        if (!ok)
            Arrived.notify_all();
    }

    // A worker thread's loop: takes produced blocks until the job is closed or stopped.
    void WorkerLoop(int32_t T) {
        std::unique_lock<std::mutex> g(Lock);
        for (;;) {
            Arrived.wait(g, [&] { return Job.Stopped() || NextWork < Produced || Closed; });
            if (Job.Stopped() || NextWork >= Produced)
                return;
            const int32_t i = NextWork++;
            g.unlock();
            WorkOn(i, T);
            g.lock();
        }
    }
};

// Runs Stage on the calling thread; false (the job stopped) when it answered false or raised.
bool RunStage(TOrderedRun& R, const TRSOrderedStage& Stage, int32_t I) {
    if (!Stage)
        return true;
    try {
        if (Stage(TRSOrderedBlock{I, I % R.Slots, 0}))
            return true;
        std::lock_guard<std::mutex> g(R.Lock);
        R.Fail(I, nullptr);
    } catch (...) {
        std::lock_guard<std::mutex> g(R.Lock);
        R.Fail(I, std::current_exception());
    }
    R.Arrived.notify_all();
    return false;
}

} // namespace

bool TRSOrderedJob::Run(const TRSOrderedStage& Produce, const TRSOrderedStage& Work,
                        const TRSOrderedStage& Consume) {
    fStop.store(false, std::memory_order_relaxed);
    if (fCount <= 0)
        return true;
    const int32_t threads = Threads();
    if (threads == 1) {
        // One block at a time (its memory given back before the next is made).
        auto stage = [this](const TRSOrderedStage& S, const TRSOrderedBlock& B) {
            try {
                if (!Stopped() && (!S || S(B)))
                    return true;
            } catch (...) {
                Stop();
                throw;
            }
            Stop();
            return false;
        };
        for (int32_t i = 0; i < fCount; ++i) {
            const TRSOrderedBlock block{i, 0, 0};
            if (!stage(Produce, block) || !stage(Work, block) || !stage(Consume, block))
                return false;
        }
        return !Stopped();
    }

    const TRSOrderedStage noWork = [](const TRSOrderedBlock&) { return true; };
    TOrderedRun r(*this, Work ? Work : noWork, fCount, Slots());
    const std::function<void(int32_t)> loop = [&r](int32_t T) { r.WorkerLoop(T); };
    TRSWorkBatch batch(loop, 1, threads);
    OfferWork(batch, threads - 1);

    int32_t next = 0; // the next block to produce
    std::unique_lock<std::mutex> g(r.Lock);
    while (!Stopped() && r.Consumed < fCount) {
        // Use what is ready, in order.
        const int32_t c = r.Consumed;
        const size_t cs = static_cast<size_t>(c % r.Slots);
        if (c < r.Produced && r.SlotDone[cs] == c) {
            if (!r.SlotGood[cs])
                break; // the job stopped at this block
            g.unlock();
            const bool go = RunStage(r, Consume, c);
            g.lock();
            if (!go)
                break;
            ++r.Consumed;
            continue;
        }
        // Make the next block while there is room.
        if (next < fCount && next - r.Consumed < r.Slots) {
            g.unlock();
            const bool go = RunStage(r, Produce, next);
            g.lock();
            if (!go)
                break;
            r.Produced = ++next;
            g.unlock();
            r.Arrived.notify_one();
            g.lock();
            continue;
        }
        // Work on a block no thread has taken; wait only for blocks being worked on.
        if (r.NextWork < r.Produced) {
            const int32_t i = r.NextWork++;
            g.unlock();
            r.WorkOn(i, 0);
            g.lock();
            continue;
        }
        r.Finished.wait(g, [&] {
            return Stopped() || r.SlotDone[static_cast<size_t>(r.Consumed % r.Slots)] == r.Consumed;
        });
    }
    r.Closed = true;
    g.unlock();
    r.Arrived.notify_all();
    // Loops no worker took are not needed any more; the running ones end after their block.
    WithdrawWork(batch);
    if (r.Error)
        std::rethrow_exception(r.Error);
    return !Stopped() && r.Consumed == fCount;
}

} // namespace rs
