/*
 * Keeps an event as one flag under fMutex, with fCond waking waiters; a SetEvent made before
 * WaitFor is remembered.
 */
#include "locks.h"

#include <chrono>

namespace rs {

void TEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> g(fMutex);
        fSignaled = true;
    }
    if (fManualReset)
        fCond.notify_all();
    else
        fCond.notify_one();
}

void TEvent::ResetEvent() {
    std::lock_guard<std::mutex> g(fMutex);
    fSignaled = false;
}

TWaitResult TEvent::WaitFor(uint32_t Timeout) {
    std::unique_lock<std::mutex> l(fMutex);
    auto ready = [this] { return fSignaled; };
    if (Timeout == INFINITE) {
        fCond.wait(l, ready);
    } else if (!fCond.wait_for(l, std::chrono::milliseconds(Timeout), ready)) {
        return TWaitResult::wrTimeout;
    }
    // Cleared under the same lock that saw it set, so one signal releases one waiter.
    if (!fManualReset)
        fSignaled = false;
    return TWaitResult::wrSignaled;
}

} // namespace rs
