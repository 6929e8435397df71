// The image view's asynchronous loading and the work other threads hand it (see
// rsviewservices.h): a load on a worker of the view's I/O component writes the image while
// the main thread waits for it (WaitForImageReady), and whatever else the load has for the
// view reaches it on the main thread once the load has ended.
#include "rastrumio.h"
#include "rastrumview.h"
#include "threads.h"

namespace rs {

void TRSViewServices::HandToMainThread(std::function<void()> Work) {
    if (!Work)
        return;
    if (TThread::IsMainThread()) {
        Work();
        return;
    }
    {
        std::lock_guard l(fHandedLock);
        fHanded.push_back(std::move(Work));
    }
    // A view in a window runs it from its event loop; any other when it waits for its image.
    TRastrumView& V = View();
    if (V.HasParentWindow())
        V.PostNotice(WM_VIEWHANDEDWORK, 0);
}

bool TRSViewServices::HasHandedWork() const {
    std::lock_guard l(fHandedLock);
    return !fHanded.empty();
}

bool TRSViewServices::RunHandedWork() {
    if (!TThread::IsMainThread() || fRunningHandedWork)
        return false;
    if (!HasHandedWork())
        return true;
    TRastrumView& V = View();
    // The call that handed the work may still write the image the work replaces.
    if (V.HasIO() && V.IO().AsyncRunning() > 0)
        return false;
    fRunningHandedWork = true;
    struct TDone {
        bool& Flag;
        ~TDone() { Flag = false; }
    } done{fRunningHandedWork};
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard l(fHandedLock);
            if (fHanded.empty())
                break;
            work = std::move(fHanded.front());
            fHanded.erase(fHanded.begin());
        }
        work();
    }
    return true;
}

void TRSViewServices::HandedWorkNotice() {
    TRastrumView& V = View();
    if (RunHandedWork() || !HasHandedWork()) {
        V.KillWindowTimer(kHandedWorkTimerId);
        return;
    }
    // A call still runs (its end is a matter of its last steps, or of the calls queued
    // behind it): look again shortly, without blocking the event loop.
    if (!V.WindowTimerActive(kHandedWorkTimerId))
        V.SetWindowTimer(kHandedWorkTimerId, 10);
}

bool TRastrumView::AsyncLoading() const {
    return fAsyncLoading && !LegacyBitmap() && fExternalBitmap == nullptr && !TransitionRunning() &&
           !Playing();
}

void TRastrumView::SetAsyncLoading(bool Value) {
    if (Value == fAsyncLoading)
        return;
    WaitForImageReady();
    fAsyncLoading = Value;
}

void TRastrumView::WaitForImageReady() {
    // A worker never waits here: the calls it would wait for are queued behind its own.
    if (!TThread::IsMainThread())
        return;
    // Work handed by a load is part of the image too: its call is waited for also when the
    // view does not load asynchronously itself (the component's AsyncMode started it).
    if (fRastrumIO && (AsyncLoading() || HasHandedWork()))
        fRastrumIO->WaitThreads(false);
    RunHandedWork();
}

} // namespace rs
