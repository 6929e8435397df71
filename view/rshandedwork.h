#pragma once
// Work handed to a view's main thread by other threads (TRSHandedWork). A view belongs to the
// main thread: a load running on a worker hands what it has for the view (a layered
// document's layers) here instead of touching the view. Handed work runs on the main thread
// in the order handed, only once none of the holder's calls that may still write the image
// runs (IRSHandedWorkHost::HandedCallRunning): when the holder waits for its image, or when
// its event loop hears the notice the work was posted with (polling every 10 ms meanwhile).
#include <functional>
#include <mutex>
#include <vector>

namespace rs {

// What the handed work asks of the view that holds it.
class IRSHandedWorkHost {
  public:
    virtual ~IRSHandedWorkHost() = default;
    // Whether this is the main thread.
    virtual bool HandedMainThread() = 0;
    // A call of the holder that may still write the image runs.
    virtual bool HandedCallRunning() = 0;
    // From any thread: work waits; a holder in a window posts itself a notice, whose handler
    // calls TRSHandedWork::Notice (a holder without one runs it when it waits for its image).
    virtual void HandedWake() = 0;
    // The poll of Notice: on (every 10 ms, while a call still runs) or off.
    virtual void HandedPoll(bool On) = 0;
};

class TRSHandedWork {
  public:
    explicit TRSHandedWork(IRSHandedWorkHost& Host) : fHost(Host) {}
    TRSHandedWork(const TRSHandedWork&) = delete;
    TRSHandedWork& operator=(const TRSHandedWork&) = delete;

    // From any thread; on the main thread Work runs at once.
    void Hand(std::function<void()> Work);
    // Work handed and not yet run.
    bool Pending() const;
    // On the main thread, when no call of the holder runs: runs the handed work and returns
    // true when none is left. False (nothing run) on any other thread, while a call runs, or
    // when called again from inside handed work (which then finishes first).
    bool Run();
    // The posted notice or the poll: runs the work, or polls again while a call still runs.
    void Notice();

  private:
    IRSHandedWorkHost& fHost;
    mutable std::mutex fLock;
    std::vector<std::function<void()>> fWork; // guarded by fLock
    bool fRunning = false;                    // main thread only
};

} // namespace rs
