#include "rsthreadpool.h"

#include <utility>

#include "rsmessages.h"

namespace rs {

namespace {

// True when the thread was started and really runs (or ran): a failed start (no system
// thread could be made) leaves Started set but no thread to wait for.
bool HasRun(const TThread& T) {
    return T.Started() && T.ThreadID() != std::thread::id();
}

} // namespace

TRSExecutorThread::TRSExecutorThread(TRSExecutorFunc ExecFunc)
    : TThread(true), fExecFunc(std::move(ExecFunc)) {}

// The function belongs to this object: the thread must be over before it goes.
TRSExecutorThread::~TRSExecutorThread() {
    if (HasRun(*this))
        WaitFor();
}

void TRSExecutorThread::Execute() {
    if (fExecFunc)
        fExecFunc();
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
    if (TThread* t = e->GetThread())
        t->Start();
    else
        e->Execute();
    return e;
}

void TRSThreadPool::WaitFor() {
    for (auto& e : fThreads)
        if (TThread* t = e->GetThread(); t && HasRun(*t))
            t->WaitFor();
}

void TRSThreadPool::Join() {
    // Taken out first: the pool is empty whatever happens below.
    std::vector<std::unique_ptr<TRSExecutor>> items;
    items.swap(fThreads);
    std::exception_ptr first;
    for (auto& e : items) {
        if (TThread* t = e->GetThread(); t && HasRun(*t)) {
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
