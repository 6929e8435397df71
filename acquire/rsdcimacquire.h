#pragma once
// Camera folders: every storage of a portable device or mounted volume that holds a "DCIM"
// folder is one source. Acquiring from a source finds the image files below that folder and,
// for each, decodes it into a bitmap and hands it to a callback, copies it to a local folder
// and deletes it from the device, as asked.
//
// A file that does not decode is skipped (the callback is not called with whatever a failed
// read left in the bitmap) and reported in SkippedFiles and through OnLog; a name the device
// gives that is not one safe local file name (empty, ".", "..", a control character) is
// neither copied nor deleted and is reported the same way.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rsdefs.h"
#include "rsxwpd.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// One image of a batch: the bitmap, a parameters object the receiver may point at (the image's
// parameters are copied into it when it does), and the image's resolution.
using TRSMultiCallBack =
    std::function<void(TRSBitmap* Bitmap, TObject*& IOParams, int32_t DpiX, int32_t DpiY)>;

struct TRSPortableDevicesSource {
    std::string Name;       // the device's name, plus a blank and the storage's when it has several
    std::string Path;       // the storage's name + "\DCIM\"
    std::string DeviceID;   //
    std::string DeviceName; //
    std::string FolderID;   // the DCIM folder's object ID
    bool IsDrive = false;
};

class TRSDcimAcquire : public TObject {
  public:
    explicit TRSDcimAcquire(TObject* Owner = nullptr);
    // Over the given device backends instead of the process's list.
    TRSDcimAcquire(TObject* Owner, std::vector<std::shared_ptr<IPortableDeviceBackend>> Backends);
    ~TRSDcimAcquire() override;

    bool Refresh();
    int32_t SourceCount();
    TRSPortableDevicesSource Sources(int32_t Index);
    // The selected source's index (0 when none is selected or it is gone; -1 without sources).
    int32_t SelectedSource();
    void SetSelectedSource(int32_t Value);
    int32_t SourceNameToIndex(const std::string& sName);

    // Masks of the files taken ("*.jpg;*.png"); empty: every format the registry reads or writes,
    // and video files.
    const std::string& AcquireFormats() const { return fAcquireFormats; }
    void SetAcquireFormats(const std::string& Value) { fAcquireFormats = Value; }
    bool Aborting() const { return fAborting; }
    void SetAborting(bool Value) { fAborting = Value; }
    const TRSPortableDeviceLogEvent& OnLog() const { return fOnLog; }
    void SetOnLog(TRSPortableDeviceLogEvent Value);
    // Called when a source is selected (the front end makes the camera folders its interface).
    TNotifyEvent OnSelect;

    // Failures are shown as error messages and answer False; nothing is thrown.
    bool AcquireEx(bool bMultiple, TRSBitmap* DestBitmap, TObject* DestIOParams,
                   const TRSMultiCallBack& OnGetImage, const std::string& sDestPath, bool bDeleteFromSource,
                   const TRSProgressEvent& OnProgress);
    // The first image that decodes.
    bool Acquire(TRSBitmap* DestBitmap, TObject* DestIOParams);
    // Every image through the callback.
    bool Acquire(const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress);
    bool CopyImages(const std::string& sDestPath, const TRSProgressEvent& OnProgress, bool bDeleteFromSource);

    // The files of the last acquisition that were skipped, each as "name: reason".
    const std::vector<std::string>& SkippedFiles() const { return fSkipped; }

  private:
    bool InitializeSources();
    bool AcquireImage(TRSBitmap* B, TObject* DestIOParams, const TRSMultiCallBack& OnGetImage,
                      const std::string& sDestPath, bool bDeleteFromSource, const TRSWPDObject& File);
    void Skip(const std::string& Name, const std::string& Reason);
    TRSPortableDevices& Devices();

    TObject* fOwner;
    std::string fAcquireFormats;
    bool fAborting = false;
    std::string fSelectedDeviceID, fSelectedFolderID;
    bool fSourcesInitialized = false;
    std::vector<TRSPortableDevicesSource> fSources;
    TRSPortableDeviceLogEvent fOnLog;
    std::vector<std::shared_ptr<IPortableDeviceBackend>> fBackends;
    bool fOwnBackends = false;
    std::unique_ptr<TRSPortableDevices> fPortableDevices;
    std::vector<std::string> fSkipped;
};

} // namespace rs
