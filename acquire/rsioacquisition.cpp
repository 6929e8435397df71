// The I/O component's acquisition front end: the front end with its own scanner parameters,
// device interface and camera folders, one set per component.
#include "rastrumio.h"
#include "rsacquireparams.h"

namespace rs {

namespace {

class TIOAcquisition : public IRSIOAcquisition {
  public:
    explicit TIOAcquisition(TRastrumIO& IO) : fTwain(&IO), fWia(&IO), fDcim(&IO), fFront(&IO) {
        fFront.SetAttachedTwainParams(&fTwain);
        fFront.SetAttachedWIAParams(&fWia);
        fFront.SetAttachedDCIMParams(&fDcim);
    }
    bool Acquire(TRSBitmap& Bitmap, TIOParams& Params, const TRSProgressEvent& OnProgress,
                 bool NativePixelFormat, bool& FromScanner) override {
        FromScanner = fFront.SelectedSourceApi() == TRSAcquireApi::rsaTwain;
        return fFront.Acquire(&Bitmap, &Params, OnProgress, NativePixelFormat);
    }
    bool SelectSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue) override {
        return fFront.SelectSource(Apis, DeviceGlyphHue);
    }
    bool SetSource(TRSAcquireApi Api, int32_t Location) override { return fFront.SetSource(Api, Location); }
    bool SetSource(TRSAcquireApi Api, const std::string& Name) override {
        return fFront.SetSource(Api, Name);
    }
    TRSAcquireSource SelectedSource() override { return fFront.SelectedSource(); }
    bool Aborting() const override { return fFront.Aborting(); }
    void SetAborting(bool Value) override { fFront.SetAborting(Value); }
    std::string LastError() const override { return fFront.LastError(); }

  private:
    TRSTwainParams fTwain;
    TRSWia fWia;
    TRSDcimAcquire fDcim;
    TRSAcquireParams fFront;
};

} // namespace

void RegisterIOAcquisition() {
    SetIOAcquisitionMaker([](TRastrumIO& IO) { return std::make_unique<TIOAcquisition>(IO); });
}

} // namespace rs
