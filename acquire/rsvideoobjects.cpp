// The I/O component's video objects: a source reader that tells a view through a window
// receiver of its own, and a player that tells it of frames and graph events.
#include "rastrumio.h"
#include "rsds.h"
#include "rsmmf.h"

namespace rs {

namespace {

// A reader owning the receiver that posts its notifications to a view.
class TViewSourceReader : public TRSMediaFoundationSourceReader {
  public:
    explicit TViewSourceReader(uintptr_t NoticeHandle) : fReceiver(NoticeHandle, WM_VIEWMFNOTIFY) {
        PushNotifyReceiver(&fReceiver);
    }
    ~TViewSourceReader() override {
        // The reading thread ends before the receiver it calls goes.
        PauseCapture();
        ClearNotifyReceivers();
    }

  private:
    TRSMediaFoundationReaderWindowNotifyReceiver fReceiver;
};

} // namespace

std::unique_ptr<TObject> MakeSourceReaderFor(uintptr_t NoticeHandle) {
    if (NoticeHandle == 0)
        return std::make_unique<TRSMediaFoundationSourceReader>();
    return std::make_unique<TViewSourceReader>(NoticeHandle);
}

std::unique_ptr<TObject> MakeDirectShowFor(uintptr_t NoticeHandle) {
    auto ds = std::make_unique<TRSDirectShow>();
    if (NoticeHandle != 0)
        ds->SetNotifyWindow(NoticeHandle, WM_VIEWDSHOWNEWFRAME, WM_VIEWDSHOWEVENT);
    return ds;
}

void RegisterVideoObjects() {
    SetVideoObjectFactories(MakeSourceReaderFor, MakeDirectShowFor);
}

} // namespace rs
