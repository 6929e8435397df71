#pragma once
// What the I/O component asks of the acquisition library. That library sits floors above
// this one, so it installs a maker at start-up (RegisterIOAcquisition) and each component
// makes its front end through it on the first acquisition call; without a maker the calls
// answer as a front end without any source does.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rsacquire.h"
#include "rsdefs.h"

namespace rs {

class TIOParams;
class TRSBitmap;
class TRastrumIO;

// An acquired image about to replace a component's working bitmap.
using TRSAcquireBitmapEvent =
    std::function<void(TObject* Sender, TRSBitmap* ABitmap, int32_t DpiX, int32_t DpiY, bool& Handled)>;

// One image of a non-modal run: the bitmap, a parameters object the receiver may point at, the
// image's resolution.
using TRSAcquirePageEvent =
    std::function<void(TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY)>;

// One component's acquisition front end with its scanner parameters and camera folders.
class IRSIOAcquisition {
  public:
    virtual ~IRSIOAcquisition() = default;
    // One image from the selected source into Bitmap (swapped in only when whole), its
    // resolution into Params. FromScanner tells whether the scanners gave it.
    virtual bool Acquire(TRSBitmap& Bitmap, TIOParams& Params, const TRSProgressEvent& OnProgress,
                         bool NativePixelFormat, bool& FromScanner) = 0;
    virtual bool SelectSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue) = 0;
    virtual bool SetSource(TRSAcquireApi Api, int32_t Location) = 0;
    virtual bool SetSource(TRSAcquireApi Api, const std::string& Name) = 0;
    virtual TRSAcquireSource SelectedSource() = 0;
    virtual bool Aborting() const = 0;
    virtual void SetAborting(bool Value) = 0;
    virtual std::string LastError() const = 0;

    // A non-modal run on the selected scanner: its pages are read on a worker thread and each
    // is handed to OnPage on the main thread (through the main thread's queue, TThread::Queue);
    // OnClose runs once there when the run has ended (the pages ran out, the device failed or
    // CloseRun asked), and the run is gone before it runs. False when no run started (one is
    // open, or the scanners are not the selected interface).
    virtual bool OpenRun(bool NativePixelFormat, TRSAcquirePageEvent OnPage,
                         std::function<void()> OnClose) = 0;
    // Asks the open run to end after the page being read; pages not yet handed over are dropped
    // and OnClose follows through the queue.
    virtual void CloseRun() = 0;
};

using TIOAcquisitionMaker = std::function<std::unique_ptr<IRSIOAcquisition>(TRastrumIO& IO)>;
// Installs the maker and returns the previous one (empty: none).
TIOAcquisitionMaker SetIOAcquisitionMaker(TIOAcquisitionMaker Maker);
TIOAcquisitionMaker IOAcquisitionMaker();

} // namespace rs
