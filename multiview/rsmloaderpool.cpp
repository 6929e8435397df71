// The thumbnail view's loader pool: the starter thread, the loaders and their completion.
#include "rsmloaderpool.h"

#include <algorithm>

#include "rsmloadqueue.h"

namespace rs {

TRSMLoaderPool::TRSMLoaderPool(IRSMLoaderPoolHost& Host, TRSMLoadQueue& Queue, std::recursive_mutex& Lock)
    : fHost(Host), fQueue(Queue), fLock(Lock) {}

TRSMLoaderPool::~TRSMLoaderPool() {
    Stop();
}

void TRSMLoaderPool::Start() {
    if (!fStarter.joinable() && !fStopping)
        fStarter = std::jthread([this](std::stop_token Stop) { Run(Stop); });
}

void TRSMLoaderPool::Stop() {
    fStopping = true;
    fStarter.request_stop();
    Resume();
    if (fStarter.joinable())
        fStarter.join();
    // Each loader is freed without the lock: freeing waits for its load, whose completion
    // takes the lock only to mark itself finished.
    std::vector<std::unique_ptr<TRSMLoaderSlot>> loaders;
    {
        std::lock_guard<std::recursive_mutex> lock(fLock);
        CancelAll();
        loaders.swap(fLoaders);
    }
    loaders.clear();
    std::lock_guard<std::recursive_mutex> lock(fLock);
    UpdateCounters();
}

void TRSMLoaderPool::Resume() {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    fResumeSignal = true;
    fResume.notify_all();
}

TRSMLoaderSlot& TRSMLoaderPool::Adopt(std::unique_ptr<TRSMLoaderSlot> Loader, int32_t Index) {
    Loader->Tag = Index;
    fLoaders.push_back(std::move(Loader));
    return *fLoaders.back();
}

void TRSMLoaderPool::Complete(TRSMLoaderSlot& Loader, const std::function<void(int32_t Index)>& Store) {
    std::lock_guard<std::recursive_mutex> lock(fLock);
    if (Store && !fStopping)
        Store(Loader.Tag);
    Loader.Tag = TRSMLoaderSlot::kFinished;
    UpdateCounters();
    Resume();
}

bool TRSMLoaderPool::Loading(int32_t Index) const {
    return std::any_of(fLoaders.begin(), fLoaders.end(), [Index](const auto& l) { return l->Tag == Index; });
}

void TRSMLoaderPool::Cancel(int32_t Index) {
    for (auto& l : fLoaders)
        if (l->Tag == Index) {
            l->Tag = TRSMLoaderSlot::kCancelled;
            break;
        }
}

void TRSMLoaderPool::CancelAll() {
    for (auto& l : fLoaders)
        if (l->Tag >= 0)
            l->Tag = TRSMLoaderSlot::kCancelled;
}

void TRSMLoaderPool::Shift(int32_t From, int32_t Delta) {
    for (auto& l : fLoaders)
        if (const int32_t t = l->Tag; t >= From)
            l->Tag = t + Delta;
}

void TRSMLoaderPool::Clean() {
    // Finished loaders go (their loads have ended); loaders of entries that left the
    // screen are cancelled and go when they finish.
    std::erase_if(fLoaders, [](const auto& l) { return l->Tag == TRSMLoaderSlot::kFinished; });
    for (auto& l : fLoaders) {
        const int32_t idx = l->Tag;
        if (idx >= 0 && !fQueue.Wanted(idx))
            l->Tag = TRSMLoaderSlot::kCancelled;
    }
    UpdateCounters();
}

void TRSMLoaderPool::UpdateCounters() {
    int32_t active = 0;
    for (const auto& l : fLoaders)
        if (l->Tag != TRSMLoaderSlot::kFinished)
            ++active;
    fRunning = active;
    fWaiting = fQueue.Count();
    fPeak = std::max(fPeak.load(), static_cast<int32_t>(fLoaders.size()));
}

void TRSMLoaderPool::Run(std::stop_token Stop) {
    std::unique_lock<std::recursive_mutex> lock(fLock);
    while (!Stop.stop_requested()) {
        Clean();
        fQueue.Prune();
        while (!Stop.stop_requested() && !fQueue.Empty() &&
               static_cast<int32_t>(fLoaders.size()) < std::max(Size, 1))
            fHost.PoolStartLoad(fQueue.Take());
        UpdateCounters();
        // Every request and every completion signals; nothing is missed between the look at
        // the lists and the wait.
        fResume.wait(lock, Stop, [this] { return fResumeSignal; });
        fResumeSignal = false;
    }
}

} // namespace rs
