// The I/O component's acquisition front end: the front end with its own scanner parameters,
// device interface and camera folders, one set per component; and its non-modal run.
#include <memory>
#include <utility>

#include "rastrumio.h"
#include "rsacquirecommands.h"
#include "rsacquireparams.h"
#include "rsscannerrun.h"

namespace rs {

namespace {

class TIOAcquisition : public IRSIOAcquisition {
  public:
    explicit TIOAcquisition(TRastrumIO& IO) : fTwain(&IO), fWia(&IO), fDcim(&IO), fFront(&IO) {
        fFront.SetAttachedTwainParams(&fTwain);
        fFront.SetAttachedWIAParams(&fWia);
        fFront.SetAttachedDCIMParams(&fDcim);
    }
    TIOAcquisition(const TIOAcquisition&) = delete;
    TIOAcquisition& operator=(const TIOAcquisition&) = delete;

    // While a run is open the scanner parameters are its worker's: the calls that use or change
    // them answer false.
    bool Acquire(TRSBitmap& Bitmap, TIOParams& Params, const TRSProgressEvent& OnProgress,
                 bool NativePixelFormat, bool& FromScanner) override {
        FromScanner = fFront.SelectedSourceApi() == TRSAcquireApi::rsaTwain;
        return !fRun.IsOpen() && fFront.Acquire(&Bitmap, &Params, OnProgress, NativePixelFormat);
    }
    bool SelectSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue) override {
        return !fRun.IsOpen() && fFront.SelectSource(Apis, DeviceGlyphHue);
    }
    bool SetSource(TRSAcquireApi Api, int32_t Location) override {
        return !fRun.IsOpen() && fFront.SetSource(Api, Location);
    }
    bool SetSource(TRSAcquireApi Api, const std::string& Name) override {
        return !fRun.IsOpen() && fFront.SetSource(Api, Name);
    }
    // While a run is open: its source, without asking the parameters the worker uses.
    TRSAcquireSource SelectedSource() override {
        return fRun.IsOpen() ? fRun.Source() : fFront.SelectedSource();
    }
    bool Aborting() const override { return fFront.Aborting(); }
    void SetAborting(bool Value) override { fFront.SetAborting(Value); }
    std::string LastError() const override { return fFront.LastError(); }

    bool OpenRun(bool NativePixelFormat, TRSAcquirePageEvent OnPage, std::function<void()> OnClose) override {
        return fRun.Open(fFront, fTwain, NativePixelFormat, std::move(OnPage), std::move(OnClose));
    }
    void CloseRun() override { fRun.Close(); }

  private:
    TRSTwainParams fTwain;
    TRSWia fWia;
    TRSDcimAcquire fDcim;
    TRSAcquireParams fFront;
    // Last: a run still reading is stopped and joined before the parameters it uses go.
    TRSScannerRun fRun;
};

} // namespace

void RegisterIOAcquisition() {
    SetIOAcquisitionMaker([](TRastrumIO& IO) { return std::make_unique<TIOAcquisition>(IO); });
    RegisterAcquireCommands();
}

} // namespace rs
