// The non-modal scanner run: a worker reads the pages, the main thread's queue hands them over.
#include "rsscannerrun.h"

#include <atomic>
#include <thread>

#include "rsacquireparams.h"
#include "rstwainparams.h"
#include "rsxbitmaps.h"
#include "threads.h"

namespace rs {

// The worker reads Stop only; Detached and the thread object are the main thread's (the
// queued hand-overs and the close run there).
struct TRSScannerRun::TRun {
    std::thread Worker;
    std::atomic<bool> Stop{false};
    // The run's owner is gone or the run has closed: hand-overs still queued do nothing.
    bool Detached = false;
};

TRSScannerRun::~TRSScannerRun() {
    if (fRun) {
        fRun->Stop.store(true);
        fRun->Detached = true;
        if (fRun->Worker.joinable())
            fRun->Worker.join();
    }
}

bool TRSScannerRun::Open(TRSAcquireParams& Front, TRSTwainParams& Twain, bool NativePixelFormat,
                         TRSAcquirePageEvent OnPage, std::function<void()> OnClose) {
    if (fRun)
        return false;
    const TRSAcquireSource source = Front.SelectedSource();
    if (source.Api != TRSAcquireApi::rsaTwain)
        return false;
    fSource = source;
    auto run = std::make_shared<TRun>();
    fRun = run;
    TRSTwainParams* twain = &Twain;
    run->Worker = std::thread([this, twain, run, NativePixelFormat, OnPage, OnClose] {
        // Set and read on this thread only: the scanner's own abort test.
        bool aborting = false;
        const TRSProgressEvent progress = [&](TObject*, int32_t) { aborting = aborting || run->Stop.load(); };
        twain->Acquire(nullptr, true, NativePixelFormat, progress, &aborting, nullptr,
                       [&](TRSBitmap* B, TObject*&, int32_t DpiX, int32_t DpiY) {
                           auto page = std::make_shared<TRSBitmap>();
                           page->Assign(B);
                           TThread::Queue([run, page, DpiX, DpiY, OnPage] {
                               if (run->Detached || run->Stop.load())
                                   return;
                               TObject* params = nullptr;
                               OnPage(page.get(), params, DpiX, DpiY);
                           });
                           aborting = aborting || run->Stop.load();
                       });
        // The close, queued behind the pages: the run is torn down there, once every handler
        // it called has returned (a handler may well ask to close it), and it is forgotten
        // before OnClose runs, so OnClose may open the next one.
        TThread::Queue([this, run, OnClose] {
            if (run->Detached)
                return; // the owner went first and joined the worker
            run->Detached = true;
            if (run->Worker.joinable())
                run->Worker.join();
            if (fRun == run)
                fRun.reset();
            OnClose();
        });
    });
    return true;
}

void TRSScannerRun::Close() {
    if (fRun)
        fRun->Stop.store(true);
}

} // namespace rs
