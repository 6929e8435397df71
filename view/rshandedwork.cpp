// Work handed to a view's main thread by other threads, run in the order handed once the
// calls that may still write the image have ended.
#include "rshandedwork.h"

namespace rs {

void TRSHandedWork::Hand(std::function<void()> Work) {
    if (!Work)
        return;
    if (fHost.HandedMainThread()) {
        Work();
        return;
    }
    {
        std::lock_guard l(fLock);
        fWork.push_back(std::move(Work));
    }
    fHost.HandedWake();
}

bool TRSHandedWork::Pending() const {
    std::lock_guard l(fLock);
    return !fWork.empty();
}

bool TRSHandedWork::Run() {
    if (!fHost.HandedMainThread() || fRunning)
        return false;
    if (!Pending())
        return true;
    // The call that handed the work may still write the image the work replaces.
    if (fHost.HandedCallRunning())
        return false;
    fRunning = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{fRunning};
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard l(fLock);
            if (fWork.empty())
                break;
            work = std::move(fWork.front());
            fWork.erase(fWork.begin());
        }
        work();
    }
    return true;
}

void TRSHandedWork::Notice() {
    if (Run() || !Pending()) {
        fHost.HandedPoll(false);
        return;
    }
    // A call still runs (its end is a matter of its last steps, or of the calls queued
    // behind it): look again shortly, without blocking the event loop.
    fHost.HandedPoll(true);
}

} // namespace rs
