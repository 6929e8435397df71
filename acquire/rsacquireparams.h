#pragma once
// The acquisition front end: one list of the sources of every interface, the selection of one
// by index, name or device string, and the acquisition of one image or a batch from it.
//
// The interfaces are the scanners (the scanner library's devices through the scanner
// parameters), the device interface (cameras, TRSWia) and the camera folders.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rsacquire.h"
#include "rsdcimacquire.h"
#include "rstwainparams.h"
#include "rswia.h"

namespace rs {

class TStrings;

// What the source selection dialog shows: Items (device strings) with Selected preselected and
// the device icons tinted by DeviceGlyphHue; Owner is the front end's owner (an I/O component,
// whose attached view is told before the dialog shows).
struct TRSAcquireSourceDialogArgs {
    std::vector<std::string> Items;
    std::string Selected;
    int32_t DeviceGlyphHue = -999;
    TObject* Owner = nullptr;
};
// True with Args.Selected the chosen entry when confirmed.
using TRSAcquireSourceDialog = std::function<bool(TRSAcquireSourceDialogArgs& Args)>;
// Installed by the library that holds the dialog; without one SelectSource shows nothing and
// answers false.
void SetAcquireSourceDialog(TRSAcquireSourceDialog Dialog);

// Installs the I/O component's maker of its acquisition front end (rsioacquire.h): each
// component gets a front end with scanner parameters and camera folders of its own. Registers
// the acquisition command rows too (rsacquirecommands.h).
void RegisterIOAcquisition();

class TRSAcquireParams : public TObject, public TRSAcquireFrameEdges<TRSAcquireParams> {
  public:
    explicit TRSAcquireParams(TObject* Owner = nullptr);
    ~TRSAcquireParams() override;
    TRSAcquireParams(const TRSAcquireParams&) = delete;
    TRSAcquireParams& operator=(const TRSAcquireParams&) = delete;

    TObject* Owner() const { return fOwner; }
    // The camera folders (owned by the caller); selecting one of their sources directly makes
    // them the selected interface.
    TRSDcimAcquire* AttachedDCIMParams() const { return fDcimParams; }
    void SetAttachedDCIMParams(TRSDcimAcquire* Value);

    // The device interface (owned by the caller); connecting a device there directly makes it
    // the selected interface.
    TRSWia* AttachedWIAParams() const { return fWiaParams; }
    void SetAttachedWIAParams(TRSWia* Value);

    // The scanners' parameters (owned by the caller); choosing a source there directly makes
    // the scanners the selected interface.
    TRSTwainParams* AttachedTwainParams() const { return fTwainParams; }
    void SetAttachedTwainParams(TRSTwainParams* Value);

    // The stored interface; with none stored, the scanners when they have a source.
    TRSAcquireApi SelectedSourceApi() const;
    void RS_SetSelectedSourceApi(TRSAcquireApi Api) { fSelectedSourceApi = Api; }
    TRSAcquireSource SelectedSource();

    // Lets the user choose among the sources of Apis (empty: all) in the source dialog. No
    // source at all: the error message "No acquisition devices could be located on your
    // computer." and false. Confirmed: the chosen source is selected (its result); cancelled
    // or without a dialog: false, the selection unchanged. The device interface's own dialog
    // does not exist here: the scanners alone or the device interface alone go through the
    // same dialog.
    bool SelectSource(TRSAcquireApis Apis, int32_t DeviceGlyphHue = -999);

    // By index in the interface's list, or by name. False, with LastError "Source not found",
    // for an index outside the list or a name no source has; the selection is then unchanged.
    bool SetSource(TRSAcquireApi Api, int32_t Location);
    bool SetSource(TRSAcquireApi Api, const std::string& Name);
    // A device string, or else a source's plain name.
    bool SetSourceByStr(const std::string& sRawDeviceStr);
    // A device string's source, or the first interface's source of that name; else the empty
    // source.
    TRSAcquireSource FindSourceByName(const std::string& sName);
    // The sources of Apis (empty: all) as device strings or plain names; a string list is sorted
    // unless one interface alone is asked for.
    void FillListWithSources(TStrings& ssDest, TRSAcquireApis Apis, bool bNameOnly);
    void Refresh(TRSAcquireApis Apis);

    // One image into DestBitmap (its parameters into DestIOParams), or a batch through
    // OnGetImage. False when nothing was acquired or no interface is selected.
    bool Acquire(TRSBitmap* DestBitmap, TObject* DestIOParams, const TRSProgressEvent& OnProgress,
                 bool NativePixelFormat);
    bool Acquire(const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress,
                 bool NativePixelFormat);

    bool IsPixelTypeSupported(TRSAcquirePixelType PixelType);

    // The scanner settings of the selected interface: the scanners' values; with the camera
    // folders or no interface the neutral ones (0, rsapFullColor, depth 8, portrait, no
    // rotation, False) and writes ignored.
    bool VisibleDialog();
    void SetVisibleDialog(bool Value);
    double XResolution();
    void SetXResolution(double Value);
    double YResolution();
    void SetYResolution(double Value);
    double Contrast();
    void SetContrast(double Value);
    double Brightness();
    void SetBrightness(double Value);
    double Threshold();
    void SetThreshold(double Value);
    TRSAcquireRotation Rotation();
    void SetRotation(TRSAcquireRotation Value);
    TRSAcquirePixelType PixelType();
    void SetPixelType(TRSAcquirePixelType Value);
    int32_t BitDepth();
    void SetBitDepth(int32_t Value);
    TRSAcquireOrientation Orientation();
    void SetOrientation(TRSAcquireOrientation Value);
    bool FeederEnabled();
    void SetFeederEnabled(bool Value);
    bool AutoFeed();
    void SetAutoFeed(bool Value);
    bool DuplexEnabled();
    void SetDuplexEnabled(bool Value);
    bool FeederLoaded();
    bool PaperDetectable();
    bool DuplexSupported();
    // True with the camera folders and no interface, writes then ignored.
    bool AcquireFrameEnabled();
    void SetAcquireFrameEnabled(bool Value);
    // Index 0 to 3: left, top, right, bottom in inches.
    double AcquireFrame(int32_t Index);
    void SetAcquireFrame(int32_t Index, double Value);
    double PhysicalWidth();
    double PhysicalHeight();
    int32_t PhysicalWidthPixels();
    int32_t PhysicalHeightPixels();
    // Whether the scanners' bit depths count per channel (else per pixel: a list ending with 24
    // or 48).
    bool BitDepthIsPerChannel();
    bool Aborting() const { return fAborting; }
    void SetAborting(bool Value);
    const std::string& LastError() const { return fLastError; }

  private:
    bool DoAcquire(bool Multiple, TRSBitmap* DestBitmap, TObject* DestIOParams,
                   const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress,
                   bool NativePixelFormat);
    bool AcquireWia(bool Multiple, TRSBitmap* DestBitmap, TObject* DestIOParams,
                    const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress);
    bool SelectDcim(int32_t Index);
    bool SelectTwain(int32_t Index);
    bool SelectWia(int32_t Index);
    // The scanners' parameters when they are the selected interface.
    TRSTwainParams* Twain();

    TObject* fOwner;
    TRSAcquireApi fSelectedSourceApi = TRSAcquireApi::rsaNone;
    TRSDcimAcquire* fDcimParams = nullptr;
    TRSTwainParams* fTwainParams = nullptr;
    TRSWia* fWiaParams = nullptr;
    bool fWIAVisibleDialog = true;
    bool fDuplex = false;
    bool fAborting = false;
    std::string fLastError;
};

} // namespace rs
