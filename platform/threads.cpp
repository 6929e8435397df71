#include "threads.h"

#include <chrono>
#include <deque>
#include <memory>

#include "rtlconsts.h"

namespace rs {

namespace {

struct SyncItem {
    std::function<void()> Proc;
    // For Synchronize: the caller waits for Done and receives the exception.
    bool Waited = false;
    bool Done = false;
    const void* Owner = nullptr; // the thread object a queued call belongs to
    std::exception_ptr Error;
};

struct MainQueue {
    std::mutex Mutex;
    std::condition_variable Arrived;  // work queued
    std::condition_variable Finished; // a waited item done
    std::deque<std::shared_ptr<SyncItem>> Items;
    std::function<void()> Wake;
    std::thread::id MainId = std::this_thread::get_id();
};

MainQueue& MainQ() {
    static MainQueue q;
    return q;
}

// The thread that runs static initialisation is the program's main thread.
const bool kMainRegistered = (MainQ(), true);

void Post(const std::shared_ptr<SyncItem>& item) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> g(MainQ().Mutex);
        MainQ().Items.push_back(item);
        wake = MainQ().Wake;
    }
    MainQ().Arrived.notify_all();
    if (wake)
        wake();
}

} // namespace

bool CheckSynchronize(uint32_t Timeout) {
    (void)kMainRegistered;
    std::deque<std::shared_ptr<SyncItem>> batch;
    {
        std::unique_lock<std::mutex> l(MainQ().Mutex);
        if (MainQ().Items.empty() && Timeout > 0)
            MainQ().Arrived.wait_for(l, std::chrono::milliseconds(Timeout),
                                     [] { return !MainQ().Items.empty(); });
        batch.swap(MainQ().Items);
    }
    for (auto& item : batch) {
        try {
            item->Proc();
        } catch (...) {
            if (item->Waited) {
                item->Error = std::current_exception();
            }
            // A queued (not waited) procedure has nobody to report to: its exception is dropped.
        }
        if (item->Waited) {
            std::lock_guard<std::mutex> g(MainQ().Mutex);
            item->Done = true;
        }
    }
    if (!batch.empty())
        MainQ().Finished.notify_all();
    return !batch.empty();
}

void SetWakeMainThread(std::function<void()> Wake) {
    std::lock_guard<std::mutex> g(MainQ().Mutex);
    MainQ().Wake = std::move(Wake);
}

bool TThread::IsMainThread() {
    return std::this_thread::get_id() == MainQ().MainId;
}

void TThread::SetMainThread() {
    std::lock_guard<std::mutex> g(MainQ().Mutex);
    MainQ().MainId = std::this_thread::get_id();
}

void TThread::Synchronize(const std::function<void()>& Proc) {
    if (IsMainThread()) {
        Proc();
        return;
    }
    auto item = std::make_shared<SyncItem>();
    item->Proc = Proc;
    item->Waited = true;
    Post(item);
    {
        std::unique_lock<std::mutex> l(MainQ().Mutex);
        MainQ().Finished.wait(l, [&] { return item->Done; });
    }
    if (item->Error)
        std::rethrow_exception(item->Error);
}

void TThread::Queue(std::function<void()> Proc) {
    auto item = std::make_shared<SyncItem>();
    item->Proc = std::move(Proc);
    Post(item);
}

TThread::TThread(bool CreateSuspended) {
    if (!CreateSuspended)
        Start();
}

TThread::~TThread() {
    if (fStarted && fThread.joinable()) {
        Terminate();
        if (fThread.get_id() == std::this_thread::get_id()) {
            fThread.detach(); // destroyed from its own Execute: cannot wait for itself
        } else {
            fThread.join();
        }
    }
    // A pending OnTerminate call must not reach a destroyed object.
    std::lock_guard<std::mutex> g(MainQ().Mutex);
    auto& items = MainQ().Items;
    for (auto it = items.begin(); it != items.end();) {
        if ((*it)->Owner == this)
            it = items.erase(it);
        else
            ++it;
    }
}

void TThread::Start() {
    if (fStarted)
        throw EThread(SThreadStartError());
    fStarted = true;
    try {
        fThread = std::thread([this] { Run(); });
    } catch (...) {
        // No thread came into being: the object stays startable, and WaitFor must not wait
        // for a thread that does not exist.
        fStarted = false;
        throw;
    }
    fThreadID = fThread.get_id();
}

void TThread::Run() {
    try {
        Execute();
    } catch (...) {
        fFatalException = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> g(fDoneMutex);
        fFinished.store(true);
    }
    fDoneCond.notify_all();
    if (OnTerminate) {
        // The handler runs on the main thread; the object must still exist then, which
        // WaitFor (or the destructor) on the main thread guarantees by running the queue.
        auto item = std::make_shared<SyncItem>();
        item->Proc = [this] {
            if (OnTerminate)
                OnTerminate(this);
        };
        item->Owner = this;
        Post(item);
    }
}

int32_t TThread::WaitFor() {
    if (!fStarted)
        return fReturnValue.load();
    if (fThread.get_id() == std::this_thread::get_id())
        throw EThread(SThreadWaitSelf());
    if (IsMainThread()) {
        // Keep serving Synchronize calls of the worker while waiting for it.
        for (;;) {
            {
                std::unique_lock<std::mutex> l(fDoneMutex);
                if (fDoneCond.wait_for(l, std::chrono::milliseconds(1), [this] { return fFinished.load(); }))
                    break;
            }
            CheckSynchronize(0);
        }
    } else {
        std::unique_lock<std::mutex> l(fDoneMutex);
        fDoneCond.wait(l, [this] { return fFinished.load(); });
    }
    if (fThread.joinable())
        fThread.join();
    if (IsMainThread())
        CheckSynchronize(0); // the OnTerminate call queued at the end
    return fReturnValue.load();
}

} // namespace rs
