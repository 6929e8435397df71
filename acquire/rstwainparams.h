#pragma once
// The scanner interface's parameters: the installed sources and the selected one, the
// capabilities of the selected source as value lists the user reads and changes before
// acquiring, the transfer choices and the last error. Reading a capability asks the selected
// source once (the values stay until another source is selected); setting one only stores it,
// and the acquisition sends what changed.
//
// The sources are the scanner library's devices (rsscanner.h): a source's product name is
// "Vendor Model (device)", its capabilities are asked through the scanner engine (rstwain.h),
// whose source answers them from the device's options, and sent back onto them. Resolutions are in dots per
// inch, lengths in inches; brightness and contrast run from -1000 to 1000 and the threshold from 0 to 255
// whatever the device's own ranges.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rsacquire.h"
#include "rsdcimacquire.h"
#include "rslists.h"
#include "rsscanner.h"
#include "rstwain.h"

namespace rs {

class TRSBitmap;

// One installed source, in the library's order.
struct TRSTwainSource {
    std::string ProductName;
    std::string Manufacturer;
    std::string ProductFamily;
    std::string DeviceName; // the name the scanner library opens
};

// The standard's filter codes plus one; rstwUndefined: no filter is sent.
enum class TRSTWFilter : uint8_t {
    rstwUndefined = 0,
    rstwRed,
    rstwGreen,
    rstwBlue,
    rstwNone,
    rstwWhite,
    rstwCyan,
    rstwMagenta,
    rstwYellow,
    rstwBlack
};

// The frame's edges by name over an owner's AcquireFrame and SetAcquireFrame (indexes 0 to 3:
// left, top, right, bottom in inches).
template <typename Owner> class TRSAcquireFrameEdges {
  public:
    double AcquireFrameLeft() { return Self().AcquireFrame(0); }
    void SetAcquireFrameLeft(double Value) { Self().SetAcquireFrame(0, Value); }
    double AcquireFrameTop() { return Self().AcquireFrame(1); }
    void SetAcquireFrameTop(double Value) { Self().SetAcquireFrame(1, Value); }
    double AcquireFrameRight() { return Self().AcquireFrame(2); }
    void SetAcquireFrameRight(double Value) { Self().SetAcquireFrame(2, Value); }
    double AcquireFrameBottom() { return Self().AcquireFrame(3); }
    void SetAcquireFrameBottom(double Value) { Self().SetAcquireFrame(3, Value); }

  private:
    Owner& Self() { return static_cast<Owner&>(*this); }
};

class TRSTwainParams : public TObject, public TRSAcquireFrameEdges<TRSTwainParams> {
  public:
    // OwnerIsMultiImage: the owner collects pages (the feeder, duplex and automatic feed default
    // to on).
    explicit TRSTwainParams(TObject* Owner = nullptr, bool OwnerIsMultiImage = false);
    ~TRSTwainParams() override;
    TRSTwainParams(const TRSTwainParams&) = delete;
    TRSTwainParams& operator=(const TRSTwainParams&) = delete;

    // Every setting back to its default; the source list is read again on next need.
    void SetDefaultParams();
    // Copies the settings and the source list, not the capabilities' validity, the read-only
    // states or the last error.
    void Assign(const TRSTwainParams& Source);

    bool VisibleDialog() const { return fVisibleDialog; }
    void SetVisibleDialog(bool Value) { fVisibleDialog = Value; }
    bool ShowSettingsOnly() const { return fShowSettingsOnly; }
    void SetShowSettingsOnly(bool Value) { fShowSettingsOnly = Value; }
    bool CompatibilityMode() const { return fCompatibilityMode; }
    void SetCompatibilityMode(bool Value) { fCompatibilityMode = Value; }
    uint16_t Language() const { return fLanguage; }
    void SetLanguage(uint16_t Value) { fLanguage = Value; }
    uint16_t Country() const { return fCountry; }
    void SetCountry(uint16_t Value) { fCountry = Value; }

    // Sources.
    bool SourceListValid() const { return fSourceListValid; }
    void FillSourceList();
    int32_t SourceCount();
    const TRSTwainSource* Source(int32_t Index);
    // Empty past the list.
    std::string GetSourceName(int32_t Index);
    // The first source whose name equals sName ignoring case, or -1.
    int32_t SourceNameToIndex(const std::string& sName);
    // The default source's index: the first source; -1 with none.
    int32_t GetDefaultSource();
    // The source named sn (ignoring case and blanks around): an exact name first, else the one
    // sharing the longest beginning with sn (the first of equals). False, changing nothing, for
    // an empty name or one that matches no source.
    bool SelectSourceByName(const std::string& sn);
    int32_t SelectedSource() const { return fSelectedSource; }
    // Tells OnSelect, then on a change reads the new source's capabilities.
    void SetSelectedSource(int32_t Value);
    // Called whenever a source is chosen (the front end makes this its selected interface).
    std::function<void()> OnSelect;

    // Capabilities. A setting read from the source is read before it is written, so the
    // source's first answer cannot overwrite what the user set.
    bool CapabilitiesValid() const { return fCapabilitiesValid; }
    // Reads the selected source's capabilities through the scanner engine's negotiation; valid
    // afterwards even when it could not be opened (it is not asked again until another source
    // is selected).
    bool GetFromScanner();
    void EnsureCapabilities();
    TRSDoubleList& XResolution() { return Read(fCaps.fXResolution); }
    TRSDoubleList& YResolution() { return Read(fCaps.fYResolution); }
    TRSDoubleList& Contrast() { return Read(fCaps.fContrast); }
    TRSDoubleList& Brightness() { return Read(fCaps.fBrightness); }
    TRSDoubleList& Threshold() { return Read(fCaps.fThreshold); }
    TRSDoubleList& Rotation() { return Read(fCaps.fRotation); }
    // 0 black and white, 1 grey, 2 colour.
    TRSIntegerList& PixelType() { return Read(fCaps.fPixelType); }
    // Bits per channel (the scanner library's depths).
    TRSIntegerList& BitDepth() { return Read(fCaps.fBitDepth); }
    TRSIntegerList& Orientation() { return Read(fCaps.fOrientation); }
    double PhysicalWidth() { return Read(fCaps.fPhysicalWidth); }
    double PhysicalHeight() { return Read(fCaps.fPhysicalHeight); }
    bool FeederLoaded() { return Read(fCaps.fFeederLoaded); }
    bool PaperDetectable() { return Read(fCaps.fPaperDetectable); }
    bool DuplexSupported() { return Read(fCaps.fDuplexSupported); }
    bool FeederEnabled() { return Read(fCaps.fFeederEnabled); }
    void SetFeederEnabled(bool Value) { Read(fCaps.fFeederEnabled) = Value; }
    bool AutoFeed() { return Read(fCaps.fAutoFeed); }
    void SetAutoFeed(bool Value) { Read(fCaps.fAutoFeed) = Value; }
    bool DuplexEnabled() { return Read(fCaps.fDuplexEnabled); }
    void SetDuplexEnabled(bool Value) { Read(fCaps.fDuplexEnabled) = Value; }
    bool AcquireFrameEnabled() { return Read(fCaps.fAcquireFrameEnabled); }
    void SetAcquireFrameEnabled(bool Value) { Read(fCaps.fAcquireFrameEnabled) = Value; }
    // Index 0 to 3: left, top, right, bottom in inches; other indexes read 0 and write nothing.
    double AcquireFrame(int32_t Index);
    void SetAcquireFrame(int32_t Index, double Value);
    TRSTWFilter Filter() { return static_cast<TRSTWFilter>(Read(fCaps.fFilter)); }
    void SetFilter(TRSTWFilter Value) { Read(fCaps.fFilter) = static_cast<uint8_t>(Value); }
    // Scaling factors and the standard page sizes (the standard's size codes) the source offers.
    TRSDoubleList& XScaling() { return Read(fCaps.fXScaling); }
    TRSDoubleList& YScaling() { return Read(fCaps.fYScaling); }
    TRSIntegerList& StandardSize() { return Read(fCaps.fStandardSize); }
    double Gamma() { return Read(fCaps.fGamma); }
    bool DeviceOnline() { return Read(fCaps.fDeviceOnline); }
    // The source's own automatic corrections and its progress indicators.
    bool AutoDeskew() { return Read(fCaps.fAutoDeskew); }
    void SetAutoDeskew(bool Value) { Read(fCaps.fAutoDeskew) = Value; }
    bool AutoBorderDetection() { return Read(fCaps.fAutoBorderDetection); }
    void SetAutoBorderDetection(bool Value) { Read(fCaps.fAutoBorderDetection) = Value; }
    bool AutoBright() { return Read(fCaps.fAutoBright); }
    void SetAutoBright(bool Value) { Read(fCaps.fAutoBright) = Value; }
    bool AutoRotate() { return Read(fCaps.fAutoRotate); }
    void SetAutoRotate(bool Value) { Read(fCaps.fAutoRotate) = Value; }
    bool AutoScan() { return Read(fCaps.fAutoScan); }
    void SetAutoScan(bool Value) { Read(fCaps.fAutoScan) = Value; }
    bool ProgressIndicators() { return Read(fCaps.fIndicators); }
    void SetProgressIndicators(bool Value) { Read(fCaps.fIndicators) = Value; }
    // -2: the source does not offer it.
    int32_t AutoDiscardBlankPages() { return Read(fCaps.fAutoDiscardBlankPages); }
    void SetAutoDiscardBlankPages(int32_t Value) { Read(fCaps.fAutoDiscardBlankPages) = Value; }
    int32_t AcceptedImages() { return Read(fCaps.fAcceptedImages); }
    void SetAcceptedImages(int32_t Value) { Read(fCaps.fAcceptedImages) = static_cast<int16_t>(Value); }
    // -1: the source does not offer it.
    double Highlight() { return Read(fCaps.fHighlight); }
    void SetHighlight(double Value) { Read(fCaps.fHighlight) = Value; }
    double Shadow() { return Read(fCaps.fShadow); }
    void SetShadow(double Value) { Read(fCaps.fShadow) = Value; }
    // Sends the current settings to the selected source and reads back what it made of them.
    bool Update();
    // Whether the selected source answers the capability Cap (the standard's number).
    bool IsCapabilitySupported(uint16_t Cap);
    // Lets the source manager go (the next run loads it again).
    void FreeResources();

    bool BufferedTransfer() const { return fBufferedTransfer; }
    void SetBufferedTransfer(bool Value) { fBufferedTransfer = Value; }
    bool FileTransfer() const { return fFileTransfer; }
    void SetFileTransfer(bool Value) { fFileTransfer = Value; }
    bool UndefinedImageSize() const { return fUndefinedImageSize; }
    void SetUndefinedImageSize(bool Value) { fUndefinedImageSize = Value; }

    // The application's identity; each keeps its first 32 characters.
    const std::string& AppProductName() const { return fAppProductName; }
    void SetAppProductName(const std::string& Value) { fAppProductName = Value.substr(0, 32); }
    const std::string& AppManufacturer() const { return fAppManufacturer; }
    void SetAppManufacturer(const std::string& Value) { fAppManufacturer = Value.substr(0, 32); }
    const std::string& AppVersionInfo() const { return fAppVersionInfo; }
    void SetAppVersionInfo(const std::string& Value) { fAppVersionInfo = Value.substr(0, 32); }
    const std::string& AppProductFamily() const { return fAppProductFamily; }
    void SetAppProductFamily(const std::string& Value) { fAppProductFamily = Value.substr(0, 32); }

    // The settings the acquisition sends: what the user changed, the feeder always.
    TRSScanSettings SettingsToSend();
    // The source's private settings a settings-only run kept; sent back when the source is
    // next opened.
    const std::vector<uint8_t>& SourceSettings() const { return fSourceSettings; }
    void SetSourceSettings(const std::vector<uint8_t>& Value) { fSourceSettings = Value; }
    // The scanner engine's debug log; empty: none.
    const std::string& LogFile() const { return fLogFile; }
    void SetLogFile(const std::string& Value) { fLogFile = Value; }
    // These settings as the scanner engine's runs take them (the lists with their change sets).
    TRSTwainRunSettings& RunSettings();
    // The source manager the runs share (the scanner library's devices unless a loader is set).
    TRSTwainShared& Shared() { return fShared; }
    // One page into Bitmap, or pages through OnGetImage; False with LastError/LastErrorStr
    // when nothing came (a feeder batch that ends empty after pages is a success).
    bool Acquire(TRSBitmap* Bitmap, bool Multi, bool NativePixelFormat, const TRSProgressEvent& OnProgress,
                 const bool* Aborting, TObject* IOParams, const TRSMultiCallBack& OnGetImage);

    int32_t LastError = 0;
    std::string LastErrorStr;

  private:
    // A capability's field, the selected source's capabilities read first.
    template <typename T> T& Read(T& Field) {
        EnsureCapabilities();
        return Field;
    }
    // The settings as a run takes them, asked of the source (SetFirst: sent first) and taken back.
    bool ReadThroughEngine(bool SetFirst);

    TObject* fOwner;
    bool fMultiImageOwner;
    bool fVisibleDialog = true;
    bool fShowSettingsOnly = false;
    bool fCompatibilityMode = false;
    uint16_t fLanguage = 0xFFFF;
    uint16_t fCountry = 1;
    std::vector<TRSTwainSource> fSources;
    bool fSourceListValid = false;
    int32_t fSelectedSource = 0;
    bool fCapabilitiesValid = false;
    // The selected source's capabilities and the settings sent to it, as the engine's runs
    // take them.
    TRSTWSourceCaps fCaps;
    bool fBufferedTransfer = true, fFileTransfer = false, fUndefinedImageSize = false;
    std::string fAppProductName = "n/a", fAppManufacturer = "n/a", fAppVersionInfo = "n/a",
                fAppProductFamily = "n/a";
    std::vector<uint8_t> fSourceSettings;
    std::string fLogFile;
    TRSTwainRunSettings fRun;
    TRSTwainShared fShared;
};

} // namespace rs
