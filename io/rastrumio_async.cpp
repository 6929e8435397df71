// TRastrumIO: worker threads for asynchronous loads and saves.
//
// Every call handed to a worker gets a thread of its own (TRSIOThread) and a handle that
// keeps its outcome (TRSIOAsyncCall). The calls of one component run one at a time, in call
// order: a worker waits until it is the first of the component's list, runs its call, gives
// the outcome to its handle and to OnAsyncCallDone, and leaves the list. The working bitmap
// and the parameters are therefore never written by two workers at once.
//
// Pausing and stopping are cooperative: a running call looks at the component's requests at
// each progress step (AsyncCheckpoint, reached through the progress record of every load and
// save). There it waits while the workers are suspended and turns an abort request into
// Aborting, on its own thread, so that the reader or writer stops at that very step. No
// other thread ever writes Aborting while a call runs.
//
// Finished threads are joined by the component's next call, wait or destruction; no thread
// is left detached.
#include <algorithm>
#include <list>
#include <thread>

#include "rastrumio.h"
#include "rsxbitmaps.h"

namespace rs {

// One call handed to a worker, and the thread that runs it.
class TRSIOThread {
  public:
    TRSIOThread(TRastrumIO& Owner, std::function<void()> Call, std::shared_ptr<TRSIOAsyncCall> Status,
                std::shared_ptr<void> Snapshot, std::shared_ptr<TRSBitmap> Working)
        : fOwner(Owner), fCall(std::move(Call)), fStatus(std::move(Status)), fSnapshot(std::move(Snapshot)),
          fWorking(std::move(Working)) {}
    TRSIOThread(const TRSIOThread&) = delete;
    TRSIOThread& operator=(const TRSIOThread&) = delete;

    void Execute();

    TRastrumIO& fOwner;
    std::function<void()> fCall;                   // the call, of the kind its handle names
    const std::shared_ptr<TRSIOAsyncCall> fStatus; // its outcome
    std::shared_ptr<void> fSnapshot;               // a save's copy of what it writes, or null
    std::shared_ptr<TRSBitmap> fWorking;           // a save's copy of the working bitmap, or null
    std::thread fThread;
    // Guarded by the component's worker lock.
    bool fRunning = false;        // the call has started
    bool fCancelled = false;      // dropped before it started
    bool fAbortRequested = false; // the running call is to stop at its next progress step
};

namespace iodetail {

struct TAsyncWorkers {
    TAsyncWorkers() = default;
    TAsyncWorkers(const TAsyncWorkers&) = delete;
    TAsyncWorkers& operator=(const TAsyncWorkers&) = delete;
    ~TAsyncWorkers() {
        // The component waited for its calls before it went; what is left only has to return.
        for (auto& t : Listed)
            if (t->fThread.joinable())
                t->fThread.join();
        JoinEnded(Ended);
    }

    static void JoinEnded(std::vector<std::unique_ptr<TRSIOThread>>& Threads) {
        for (auto& t : Threads)
            if (t->fThread.joinable())
                t->fThread.join();
        Threads.clear();
    }

    std::mutex Lock;
    // Signalled whenever a worker leaves the list, the suspension ends or a request arrives.
    std::condition_variable Changed;
    // The calls not yet ended, in call order; the first one runs (or is about to).
    std::list<std::unique_ptr<TRSIOThread>> Listed;
    // Workers out of the list whose threads are returning; joined by the next call or wait.
    std::vector<std::unique_ptr<TRSIOThread>> Ended;
    bool Suspended = false;
    int64_t LastId = 0;
    std::shared_ptr<TRSIOAsyncCall> LastCall;
};

void TAsyncWorkersDeleter::operator()(TAsyncWorkers* Workers) const {
    delete Workers;
}

TAsyncWorkersPtr NewAsyncWorkers() {
    return TAsyncWorkersPtr(new TAsyncWorkers);
}

} // namespace iodetail

namespace {

// The worker running on this thread, or null on any other thread.
thread_local TRSIOThread* tCurrentWorker = nullptr;

// Asks the running call to stop and drops the others; the caller holds the lock.
void RequestAbortLocked(iodetail::TAsyncWorkers& W) {
    for (auto& t : W.Listed) {
        if (t->fRunning)
            t->fAbortRequested = true;
        else
            t->fCancelled = true;
    }
    W.Changed.notify_all();
}

} // namespace

// ---------------------------------------------------------------------------
// The handle of a call

TRSIOAsyncCall::TRSIOAsyncCall(int64_t Id, TRSIOMethodTypes Kind, const TRastrumIO* Owner)
    : fId(Id), fKind(Kind), fOwner(Owner) {
    fResult.Id = Id;
    fResult.Kind = Kind;
}

TRSIOAsyncState TRSIOAsyncCall::State() const {
    std::lock_guard l(fLock);
    return fResult.State;
}

bool TRSIOAsyncCall::Finished() const {
    std::lock_guard l(fLock);
    return fFinished;
}

TRSIOAsyncResult TRSIOAsyncCall::Result() const {
    std::lock_guard l(fLock);
    return fResult;
}

bool TRSIOAsyncCall::WaitFor() {
    std::unique_lock l(fLock);
    if (!fFinished && tCurrentWorker && &tCurrentWorker->fOwner == fOwner)
        throw ERSException(SWorkerWaitsForOwnCall());
    fDone.wait(l, [this] { return fFinished; });
    if (fResult.Error)
        std::rethrow_exception(fResult.Error);
    return fResult.Succeeded();
}

void TRSIOAsyncCall::SetRunning() {
    std::lock_guard l(fLock);
    fResult.State = TRSIOAsyncState::rsasRunning;
}

void TRSIOAsyncCall::Finish(const TRSIOAsyncResult& Result) {
    {
        std::lock_guard l(fLock);
        fResult = Result;
        fFinished = true;
    }
    fDone.notify_all();
}

// ---------------------------------------------------------------------------
// The worker

void TRSIOThread::Execute() {
    tCurrentWorker = this;
    iodetail::TAsyncWorkers& w = *fOwner.fWorkers;
    bool run;
    {
        std::unique_lock l(w.Lock);
        // One call of the component at a time, in call order; none starts while suspended.
        w.Changed.wait(l, [&] { return w.Listed.front().get() == this && (fCancelled || !w.Suspended); });
        run = !fCancelled;
        fRunning = run;
    }
    TRSIOAsyncResult result = fStatus->Result();
    result.State = TRSIOAsyncState::rsasCancelled;
    if (run) {
        fStatus->SetRunning();
        try {
            fCall();
            result.State = fOwner.fAborting ? TRSIOAsyncState::rsasAborted : TRSIOAsyncState::rsasSucceeded;
        } catch (const std::exception& e) {
            result.Error = std::current_exception();
            result.ErrorMessage = e.what();
        } catch (...) {
            result.Error = std::current_exception();
            result.ErrorMessage = "Unknown exception";
        }
        if (result.Error) {
            result.State = TRSIOAsyncState::rsasFailed;
            fOwner.SetAborting(true);
        }
    }
    fCall = nullptr; // what the call captured goes here, on its own thread
    fSnapshot = nullptr;
    fWorking = nullptr;
    if (fOwner.OnAsyncCallDone) {
        try {
            fOwner.OnAsyncCallDone(&fOwner, result);
        } catch (...) {
            // The call has ended; a failing handler changes nothing of its outcome.
        }
    }
    fStatus->Finish(result);
    std::lock_guard l(w.Lock);
    auto it =
        std::find_if(w.Listed.begin(), w.Listed.end(), [this](const auto& t) { return t.get() == this; });
    w.Ended.push_back(std::move(*it));
    w.Listed.erase(it);
    w.Changed.notify_all();
    // From here on nothing of the component is touched: it may be gone once the lock is free.
}

// ---------------------------------------------------------------------------
// The component's side

void TRastrumIO::StartWorker(TRSIOMethodTypes Kind, std::function<void()> Call,
                             std::shared_ptr<void> Snapshot, std::shared_ptr<TRSBitmap> Working) {
    iodetail::TAsyncWorkers& w = *fWorkers;
    std::vector<std::unique_ptr<TRSIOThread>> ended;
    {
        std::lock_guard l(w.Lock);
        ended.swap(w.Ended);
        auto status = std::make_shared<TRSIOAsyncCall>(w.LastId + 1, Kind, this);
        w.Listed.push_back(std::make_unique<TRSIOThread>(*this, std::move(Call), status, std::move(Snapshot),
                                                         std::move(Working)));
        TRSIOThread* t = w.Listed.back().get();
        try {
            t->fThread = std::thread([t] { t->Execute(); });
        } catch (...) {
            w.Listed.pop_back(); // no thread: the call is not made and nobody saw its handle
            throw;
        }
        ++w.LastId;
        w.LastCall = std::move(status);
    }
    iodetail::TAsyncWorkers::JoinEnded(ended);
}

void TRastrumIO::WaitForEarlierCalls() {
    if (fRastrumView && AsyncRunning() > 0) {
        // An earlier load may still be putting its image or layers into the view: the save
        // comes after it, as the calls' order says.
        WaitThreads(false);
        fRastrumView->WaitForImageReady();
    }
}

std::shared_ptr<void> TRastrumIO::TakeWriteSnapshot(const TRSIOCodec& Codec) {
    if (!Codec.Snapshot)
        return nullptr;
    WaitForEarlierCalls();
    return Codec.Snapshot(Params());
}

std::shared_ptr<TRSBitmap> TRastrumIO::TakeWorkingCopy() {
    if (!fRastrumView && AsyncRunning() > 0)
        return nullptr; // the bitmap is the queued calls' until they end: the save reads it in its turn
    WaitForEarlierCalls();
    CheckAttachedBitmap(true);
    auto copy = std::make_shared<TRSBitmap>();
    copy->SetLocation(TRSLocation::rsMemory);
    copy->AssignEx(fRSBitmap, fRSBitmap->ParamsEnabled());
    return copy;
}

bool TRastrumIO::WorkerHasCopy() {
    return IsCalledFromWorker() && tCurrentWorker->fWorking;
}

TRSBitmap* TRastrumIO::Working() {
    // The working bitmap's pointer is the main thread's (it follows the current layer): a
    // worker with a copy never reads it.
    if (WorkerHasCopy())
        return tCurrentWorker->fWorking.get();
    return fRSBitmap;
}

std::shared_ptr<void> TRastrumIO::WriteSnapshot(const TRSIOCodec& Codec) {
    if (IsCalledFromWorker())
        return tCurrentWorker->fSnapshot;
    return TakeWriteSnapshot(Codec);
}

std::shared_ptr<TRSIOAsyncCall> TRastrumIO::LastAsyncCall() {
    std::lock_guard l(fWorkers->Lock);
    return fWorkers->LastCall;
}

int32_t TRastrumIO::AsyncRunning() {
    std::lock_guard l(fWorkers->Lock);
    return static_cast<int32_t>(fWorkers->Listed.size());
}

bool TRastrumIO::IsCalledFromWorker() {
    return tCurrentWorker && &tCurrentWorker->fOwner == this;
}

void TRastrumIO::AsyncCheckpoint() {
    if (!IsCalledFromWorker())
        return;
    TRSIOThread* self = tCurrentWorker;
    iodetail::TAsyncWorkers& w = *fWorkers;
    std::unique_lock l(w.Lock);
    w.Changed.wait(l, [&] { return !w.Suspended || self->fAbortRequested; });
    if (self->fAbortRequested)
        fAborting = true;
}

void TRastrumIO::AbortThreads() {
    iodetail::TAsyncWorkers& w = *fWorkers;
    if (IsCalledFromWorker()) {
        // The running call is the caller's own: it stops by its flag; the later ones go.
        fAborting = true;
        std::lock_guard l(w.Lock);
        for (auto& t : w.Listed)
            if (t.get() != tCurrentWorker)
                t->fCancelled = true;
        w.Changed.notify_all();
        return;
    }
    std::lock_guard l(w.Lock);
    RequestAbortLocked(w);
}

void TRastrumIO::WaitThreads(bool AbortAll) {
    if (IsCalledFromWorker()) {
        // The component's other calls are queued behind the caller: waiting for them would
        // never end. A worker only passes the abort on.
        if (AbortAll)
            AbortThreads();
        return;
    }
    iodetail::TAsyncWorkers& w = *fWorkers;
    std::vector<std::unique_ptr<TRSIOThread>> ended;
    {
        std::unique_lock l(w.Lock);
        if (AbortAll)
            RequestAbortLocked(w);
        // A suspended worker would keep the wait from ever ending (and the destructor with
        // it): waiting ends the suspension.
        if (w.Suspended) {
            w.Suspended = false;
            w.Changed.notify_all();
        }
        w.Changed.wait(l, [&] { return w.Listed.empty(); });
        ended.swap(w.Ended);
    }
    iodetail::TAsyncWorkers::JoinEnded(ended);
    // No call runs now: the flag is the caller's to write.
    if (AbortAll)
        fAborting = true;
}

void TRastrumIO::SuspendThreads() {
    std::lock_guard l(fWorkers->Lock);
    fWorkers->Suspended = true;
}

void TRastrumIO::ResumeThreads() {
    std::lock_guard l(fWorkers->Lock);
    if (!fWorkers->Suspended)
        return;
    fWorkers->Suspended = false;
    fWorkers->Changed.notify_all();
}

} // namespace rs
