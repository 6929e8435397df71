#pragma once
// A non-modal run on a front end's scanner, shared by the single-image and the multi-image
// I/O components: the pages are read on a worker thread and each is handed to the receiver
// on the main thread, through the main thread's queue (TThread::Queue); the close follows
// there once, behind the pages.
#include <functional>
#include <memory>

#include "rsacquire.h"
#include "rsioacquire.h"

namespace rs {

class TRSAcquireParams;
class TRSTwainParams;

class TRSScannerRun {
  public:
    TRSScannerRun() = default;
    // A run still reading stops after its page and is joined; what it queued does nothing.
    ~TRSScannerRun();
    TRSScannerRun(const TRSScannerRun&) = delete;
    TRSScannerRun& operator=(const TRSScannerRun&) = delete;

    // Starts a run on Front's selected source with the scanner parameters Twain (both must
    // outlive the run). False when a run is open or the scanners are not the selected
    // interface. OnPage gets each page on the main thread; OnClose runs there once when the
    // run has ended (the pages ran out, the device failed or Close asked), and the run is
    // forgotten before it runs, so OnClose may open the next one.
    bool Open(TRSAcquireParams& Front, TRSTwainParams& Twain, bool NativePixelFormat,
              TRSAcquirePageEvent OnPage, std::function<void()> OnClose);
    // Asks the open run to end after the page being read; pages not yet handed over are
    // dropped and OnClose follows through the queue.
    void Close();
    bool IsOpen() const { return fRun != nullptr; }
    // The open run's source (while open the scanner parameters are the worker's).
    const TRSAcquireSource& Source() const { return fSource; }

  private:
    struct TRun;
    std::shared_ptr<TRun> fRun;
    TRSAcquireSource fSource;
};

} // namespace rs
