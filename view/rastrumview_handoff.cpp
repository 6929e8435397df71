// The image view's asynchronous loading and the work other threads hand it (see
// rshandedwork.h): a load on a worker of the view's I/O component writes the image while
// the main thread waits for it (WaitForImageReady), and whatever else the load has for the
// view reaches it on the main thread once the load has ended.
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_hosts_p.h"
#include "rastrumview_parts_p.h"
#include "threads.h"

namespace rs {

namespace {

class TRSViewHandedHost final : public IRSHandedWorkHost {
  public:
    explicit TRSViewHandedHost(TRastrumView& View) : V(View) {}
    bool HandedMainThread() override { return TThread::IsMainThread(); }
    bool HandedCallRunning() override { return V.HasIO() && V.IO().AsyncRunning() > 0; }
    // A view in a window runs the work from its event loop; any other when it waits for its
    // image.
    void HandedWake() override {
        if (V.HasParentWindow())
            V.PostNotice(WM_VIEWHANDEDWORK, 0);
    }
    void HandedPoll(bool On) override {
        if (!On)
            V.KillWindowTimer(kHandedWorkTimerId);
        else if (!V.WindowTimerActive(kHandedWorkTimerId))
            V.SetWindowTimer(kHandedWorkTimerId, 10);
    }

  private:
    TRastrumView& V;
};

} // namespace

std::unique_ptr<IRSHandedWorkHost> NewHandedWorkHost(TRastrumView& View) {
    return std::make_unique<TRSViewHandedHost>(View);
}

void TRastrumView::HandToMainThread(std::function<void()> Work) {
    fParts->HandedWork->Hand(std::move(Work));
}

bool TRastrumView::HasHandedWork() const {
    return fParts->HandedWork->Pending();
}

bool TRastrumView::RunHandedWork() {
    return fParts->HandedWork->Run();
}

bool TRastrumView::AsyncLoading() const {
    return fAsyncLoading && !LegacyBitmap() && ExternalBitmap() == nullptr && !TransitionRunning() &&
           !Playing();
}

} // namespace rs
