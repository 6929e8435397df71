#include "rsthreadpool.h"

#include <utility>

#include "rsmessages.h"

namespace rs {

TRSExecutorThread::TRSExecutorThread(TRSExecutorFunc ExecFunc) : fExecFunc(std::move(ExecFunc)) {}

// The function belongs to this object: a run a worker took must be over before it goes; one
// nobody took never starts (the executor it would call is going away).
TRSExecutorThread::~TRSExecutorThread() {
    if (fBatch)
        WithdrawWork(*fBatch);
}

void TRSExecutorThread::Run() {
    fThreadID = std::this_thread::get_id();
    try {
        if (fExecFunc)
            fExecFunc();
    } catch (...) {
        fFatalException = std::current_exception();
    }
    fFinished.store(true, std::memory_order_release);
}

void TRSExecutorThread::Start(int32_t Wanted) {
    if (fBatch)
        return;
    fTask = [this](int32_t) { Run(); };
    fBatch = std::make_unique<TRSWorkBatch>(fTask, 0, 1);
    OfferWork(*fBatch, Wanted);
}

void TRSExecutorThread::WaitFor() {
    if (fBatch)
        FinishWork(*fBatch);
}

TRSExecutor::TRSExecutor(bool ExecInThread) {
    if (ExecInThread)
        fThread = std::make_unique<TRSExecutorThread>([this] { Execute(); });
}

TRSExecutor::~TRSExecutor() = default;

TRSThreadPool::~TRSThreadPool() {
    try {
        Join();
    } catch (...) {
        // A destructor cannot raise; Join freed everything before raising.
    }
}

TRSExecutor* TRSThreadPool::Add(std::unique_ptr<TRSExecutor> Thread) {
    if (!Thread)
        throw EListError(SNullExecutor());
    TRSExecutor* e = Thread.get();
    fThreads.push_back(std::move(Thread));
    if (TRSExecutorThread* t = e->GetThread())
        t->Start(++fOffThread);
    else
        e->Execute();
    return e;
}

void TRSThreadPool::WaitFor() {
    for (auto& e : fThreads)
        if (TRSExecutorThread* t = e->GetThread())
            t->WaitFor();
}

void TRSThreadPool::Join() {
    // Taken out first: the pool is empty whatever happens below.
    std::vector<std::unique_ptr<TRSExecutor>> items;
    items.swap(fThreads);
    fOffThread = 0;
    std::exception_ptr first;
    for (auto& e : items) {
        if (TRSExecutorThread* t = e->GetThread()) {
            t->WaitFor();
            if (!first && t->FatalException())
                first = t->FatalException();
        }
        e.reset();
    }
    if (first)
        std::rethrow_exception(first);
}

TRSExecutor* TRSThreadPool::GetThreads(int32_t Idx) const {
    if (Idx < 0 || Idx >= Count())
        throw EListError(SListIndexError(Idx));
    return fThreads[static_cast<size_t>(Idx)].get();
}

} // namespace rs
