// The I/O component's acquisition front end: the front end with its own scanner parameters,
// device interface and camera folders, one set per component; and its non-modal run.
#include <atomic>
#include <memory>
#include <thread>

#include "rastrumio.h"
#include "rsacquirecommands.h"
#include "rsacquireparams.h"
#include "rsxbitmaps.h"
#include "threads.h"

namespace rs {

namespace {

// A non-modal run. The worker reads Stop only; Detached and the thread object are the main
// thread's (the queued hand-overs and the close run there).
struct TScanRun {
    std::thread Worker;
    std::atomic<bool> Stop{false};
    // The run's owner is gone or the run has closed: hand-overs still queued do nothing.
    bool Detached = false;
};

class TIOAcquisition : public IRSIOAcquisition {
  public:
    explicit TIOAcquisition(TRastrumIO& IO) : fTwain(&IO), fWia(&IO), fDcim(&IO), fFront(&IO) {
        fFront.SetAttachedTwainParams(&fTwain);
        fFront.SetAttachedWIAParams(&fWia);
        fFront.SetAttachedDCIMParams(&fDcim);
    }
    // A run still reading stops after its page; what it queued finds it detached.
    ~TIOAcquisition() override {
        if (fRun) {
            fRun->Stop.store(true);
            fRun->Detached = true;
            if (fRun->Worker.joinable())
                fRun->Worker.join();
        }
    }
    TIOAcquisition(const TIOAcquisition&) = delete;
    TIOAcquisition& operator=(const TIOAcquisition&) = delete;

    // While a run is open the scanner parameters are its worker's: the calls that use or change
    // them answer false.
    bool Acquire(TRSBitmap& Bitmap, TIOParams& Params, const TRSProgressEvent& OnProgress,
                 bool NativePixelFormat, bool& FromScanner) override {
        FromScanner = fFront.SelectedSourceApi() == TRSAcquireApi::rsaTwain;
        return !fRun && fFront.Acquire(&Bitmap, &Params, OnProgress, NativePixelFormat);
    }
    bool SelectSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue) override {
        return !fRun && fFront.SelectSource(Apis, DeviceGlyphHue);
    }
    bool SetSource(TRSAcquireApi Api, int32_t Location) override {
        return !fRun && fFront.SetSource(Api, Location);
    }
    bool SetSource(TRSAcquireApi Api, const std::string& Name) override {
        return !fRun && fFront.SetSource(Api, Name);
    }
    // While a run is open: its source, without asking the parameters the worker uses.
    TRSAcquireSource SelectedSource() override { return fRun ? fRunSource : fFront.SelectedSource(); }
    bool Aborting() const override { return fFront.Aborting(); }
    void SetAborting(bool Value) override { fFront.SetAborting(Value); }
    std::string LastError() const override { return fFront.LastError(); }

    bool OpenRun(bool NativePixelFormat, TRSAcquirePageEvent OnPage, std::function<void()> OnClose) override;
    void CloseRun() override {
        if (fRun)
            fRun->Stop.store(true);
    }

  private:
    TRSTwainParams fTwain;
    TRSWia fWia;
    TRSDcimAcquire fDcim;
    TRSAcquireParams fFront;
    std::shared_ptr<TScanRun> fRun;
    TRSAcquireSource fRunSource;
};

bool TIOAcquisition::OpenRun(bool NativePixelFormat, TRSAcquirePageEvent OnPage,
                             std::function<void()> OnClose) {
    if (fRun)
        return false;
    fRunSource = fFront.SelectedSource();
    if (fRunSource.Api != TRSAcquireApi::rsaTwain)
        return false;
    auto run = std::make_shared<TScanRun>();
    fRun = run;
    run->Worker = std::thread([this, run, NativePixelFormat, OnPage, OnClose] {
        // Set and read on this thread only: the scanner's own abort test.
        bool aborting = false;
        const TRSProgressEvent progress = [&](TObject*, int32_t) { aborting = aborting || run->Stop.load(); };
        fTwain.Acquire(nullptr, true, NativePixelFormat, progress, &aborting, nullptr,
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

} // namespace

void RegisterIOAcquisition() {
    SetIOAcquisitionMaker([](TRastrumIO& IO) { return std::make_unique<TIOAcquisition>(IO); });
    RegisterAcquireCommands();
}

} // namespace rs
