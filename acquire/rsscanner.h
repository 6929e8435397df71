#pragma once
// Scanning through the scanner library: the scanner settings of the acquisition front end
// mapped onto a device's options, and pages read into bitmaps the way the scanner engine's
// buffered transfer writes strips (natively or converted, cropped to the rows received).
//
// Settings in inches and dots per inch as everywhere in acquisition; the device's scan area
// is in millimetres (or pixels), converted here.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsacquire.h"
#include "rsdcimacquire.h"
#include "rsdefs.h"
#include "scanners.h"

namespace rs {

class TRSBitmap;

// A rectangle in inches: the far edges are coordinates, not distances from the bed's edges.
struct TRSDRect {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// What to ask of the scanner. A setting left at its "keep" value (0 resolution, rsapOther,
// NaN) leaves the device's own value.
struct TRSScanSettings {
    double XResolution = 0;
    double YResolution = 0;
    TRSAcquirePixelType PixelType = TRSAcquirePixelType::rsapOther;
    // The scanner engine's ranges: brightness and contrast -1000 to 1000, threshold 0 to 255;
    // each is placed at the same point of the device's own range.
    double Brightness = NAN;
    double Contrast = NAN;
    double Threshold = NAN;
    bool FeederEnabled = false;
    bool DuplexEnabled = false;
    bool AcquireFrameEnabled = false;
    TRSDRect AcquireFrame;
};

// Whether an option's text holds A (or B), ignoring ASCII case: how mode and source names are
// recognised ("Lineart", "ADF Duplex").
bool ScanTextHolds(const std::string& S, const char* A, const char* B = nullptr);

// How a page or a batch ended.
enum class TRSScanEnd : uint8_t {
    rsseDone = 0,    // every page asked for was read
    rsseFeederEmpty, // the feeder had no (more) pages
    rsseJammed,      // the feeder jammed
    rsseCancelled,   // the caller's abort flag, or the device cancelled
    rsseFailed,      // the device failed, or sent what cannot be an image
};

class TRSScanner {
  public:
    // The scanners the library finds, as front-end sources (rsaTwain, index, model name).
    static std::vector<TScannerInfo> Sources();

    TRSScanner() = default;
    TRSScanner(const TRSScanner&) = delete;
    TRSScanner& operator=(const TRSScanner&) = delete;

    // Opens the device named DeviceName ("test:0"); False with LastErrorStr.
    bool Open(const std::string& DeviceName);
    // Takes a device opened otherwise (a scanner of the tests' own making).
    void Attach(std::unique_ptr<TScanner> Device) { fDevice = std::move(Device); }
    void Close();
    bool IsOpen() const { return fDevice != nullptr; }
    TScanner* Device() const { return fDevice.get(); }

    // Sends the settings; each one the device has no option for is skipped. False when the
    // device refused one it has (LastErrorStr names it); the others are still sent.
    bool Apply(const TRSScanSettings& Settings);
    // The bed's size in inches (the scan area's largest extent), 0 when the device has none.
    double PhysicalWidth();
    double PhysicalHeight();
    bool IsPixelTypeSupported(TRSAcquirePixelType PixelType);
    bool FeederSupported();

    // One page into Bitmap: 1-bit pages as rs1g (set bits white), 8 and 16-bit grey as rs8g and
    // rs16g with NativePixelFormat, colour as rs24RGB, 16-bit colour as rs48RGB natively; without
    // NativePixelFormat everything but 1-bit becomes rs24RGB from the samples' high bytes. A
    // three-pass scanner's frames of one colour each fill the channels of one bitmap.
    // OnProgress gets the percentage of the rows when the height is known. DpiX and DpiY
    // receive the resolution the page was read at.
    TRSScanEnd AcquirePage(TRSBitmap& Bitmap, bool NativePixelFormat, const TRSProgressEvent& OnProgress,
                           const bool* Aborting, int32_t* DpiX = nullptr, int32_t* DpiY = nullptr);
    // Pages through OnGetImage until the feeder is empty (one page from a flatbed). The result
    // is the number of pages delivered; End tells why the batch stopped.
    int32_t AcquireBatch(const TRSMultiCallBack& OnGetImage, bool NativePixelFormat,
                         const TRSProgressEvent& OnProgress, const bool* Aborting, TRSScanEnd& End);

    const std::string& LastErrorStr() const { return fLastErrorStr; }

  private:
    // Receives whole rows of a frame: Rows rows of Data going to row At; false stops the frame.
    using TRowSink = std::function<bool(uint8_t* Data, int64_t Rows, int64_t At)>;
    TRSScanEnd ReadRows(const TScanParameters& Parameters, const TRowSink& Put,
                        const std::function<void(int64_t)>& OnRows, const bool* Aborting, int64_t& Rows);
    TRSScanEnd ReadFrame(TRSBitmap& Bitmap, bool NativePixelFormat, const TRSProgressEvent& OnProgress,
                         const bool* Aborting);
    TRSScanEnd ReadPlanes(TRSBitmap& Bitmap, bool NativePixelFormat, TScanParameters First,
                          const TRSProgressEvent& OnProgress, const bool* Aborting);
    TRSScanEnd Fail(TRSScanEnd End, const std::string& Text);
    bool SetOption(const TScanOption& Option, double Value);
    void Resolution(int32_t* DpiX, int32_t* DpiY);

    std::unique_ptr<TScanner> fDevice;
    std::string fLastErrorStr;
};

} // namespace rs
