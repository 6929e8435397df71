// Camera folders over the portable devices: the sources, the selection and the acquisition.
#include "rsdcimacquire.h"

#include "dialogs.h"
#include "rsformats.h"
#include "rsioparams.h"
#include "rsmessages.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "sysutils.h"

namespace rs {

namespace {

// Finds the camera folders of portable devices and takes images from a selected one. The source
// list is built by InitializeSources on the first query and kept until Refresh, while the
// selection is held as device and folder IDs, so it outlives a rebuilt list. Both Acquire
// overloads and CopyImages are AcquireEx with different arguments: it lists the files below the
// folder and gives them one by one to AcquireImage, which decodes, copies or does both. A file
// that cannot be used goes to Skip and the batch goes on; a thrown error ends it with a message.
void ShowError(const std::string& Msg) {
    MessageDlg(Msg, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
}

} // namespace

TRSDcimAcquire::TRSDcimAcquire(TObject* Owner) : fOwner(Owner) {}

TRSDcimAcquire::TRSDcimAcquire(TObject* Owner, std::vector<std::shared_ptr<IPortableDeviceBackend>> Backends)
    : fOwner(Owner), fBackends(std::move(Backends)), fOwnBackends(true) {}

TRSDcimAcquire::~TRSDcimAcquire() = default;

TRSPortableDevices& TRSDcimAcquire::Devices() {
    if (!fPortableDevices) {
        // fOwnBackends, not the list being non-empty, decides: an empty list given to the
        // constructor still means those backends and not the process's own.
        fPortableDevices = fOwnBackends ? std::make_unique<TRSPortableDevices>(fBackends)
                                        : std::make_unique<TRSPortableDevices>();
        fPortableDevices->OnLog = fOnLog;
    }
    return *fPortableDevices;
}

void TRSDcimAcquire::SetOnLog(TRSPortableDeviceLogEvent Value) {
    fOnLog = std::move(Value);
    if (fPortableDevices)
        fPortableDevices->OnLog = fOnLog;
}

// Success alone is remembered. After a failed scan the flag stays false, so the next query scans
// again.
bool TRSDcimAcquire::InitializeSources() {
    if (fSourcesInitialized)
        return true;
    TRSPortableDevices& dev = Devices();
    fSources.clear();
    try {
        if (!dev.RefreshDevices())
            return false;
        for (int32_t d = 0; d < dev.DeviceCount(); ++d) {
            const TRSPortableDevice device = dev.GetDevices(d);
            // With an empty folder ID and the folder filter this lists the top-level folders,
            // which are taken as the storages. A device that cannot be listed is passed over and
            // the others still count.
            if (!dev.NavigateToFolderID(device.ID, "", false, TRSWPDObjectTypes{TRSWPDObjectType::rswFolder}))
                continue;
            // The names are copied out first, so the loop below does not depend on the object list
            // of dev while PathToFolderID works on the same dev.
            std::vector<std::string> storages;
            for (int32_t s = 0; s < dev.ObjectCount(); ++s)
                storages.push_back(dev.GetObjects(s).FriendlyName);
            for (const std::string& storage : storages) {
                const std::string path = storage + "\\DCIM\\";
                const std::string folder = dev.PathToFolderID(device.ID, path);
                if (folder.empty())
                    continue;
                TRSPortableDevicesSource src;
                // The count covers the storages without a DCIM folder too: a device with two
                // storages and one DCIM folder still gets the storage name in its source name.
                src.Name = storages.size() >= 2 ? device.FriendlyName + " " + storage : device.FriendlyName;
                src.Path = path;
                src.DeviceID = device.ID;
                src.DeviceName = device.FriendlyName;
                src.FolderID = folder;
                src.IsDrive = device.IsDrive;
                fSources.push_back(std::move(src));
            }
        }
    } catch (const std::exception&) {
        // Sources found before the exception are dropped, so a failed scan leaves no partial list.
        fSources.clear();
        return false;
    }
    fSourcesInitialized = true;
    return true;
}

bool TRSDcimAcquire::Refresh() {
    fSourcesInitialized = false;
    return InitializeSources();
}

int32_t TRSDcimAcquire::SourceCount() {
    InitializeSources();
    return static_cast<int32_t>(fSources.size());
}

TRSPortableDevicesSource TRSDcimAcquire::Sources(int32_t Index) {
    InitializeSources();
    if (Index < 0 || Index >= static_cast<int32_t>(fSources.size()))
        return {};
    return fSources[static_cast<size_t>(Index)];
}

// The index is looked up afresh from the stored IDs, without regard to case. The fallback to 0
// leaves the IDs alone, so a device that comes back is found as the selection again.
int32_t TRSDcimAcquire::SelectedSource() {
    InitializeSources();
    if (fSources.empty())
        return -1;
    if (!fSelectedDeviceID.empty())
        for (size_t i = 0; i < fSources.size(); ++i)
            if (CompareText(fSources[i].DeviceID, fSelectedDeviceID) == 0 &&
                CompareText(fSources[i].FolderID, fSelectedFolderID) == 0)
                return static_cast<int32_t>(i);
    return 0;
}

// OnSelect is called before the index is checked, so it is told even when the index is out of
// range and the selection stays as it was.
void TRSDcimAcquire::SetSelectedSource(int32_t Value) {
    if (OnSelect)
        OnSelect(this);
    InitializeSources();
    if (Value < 0 || Value >= static_cast<int32_t>(fSources.size()))
        return;
    fSelectedDeviceID = fSources[static_cast<size_t>(Value)].DeviceID;
    fSelectedFolderID = fSources[static_cast<size_t>(Value)].FolderID;
}

// The first match wins: the plain device name of a device with several sources gives the first of
// them.
int32_t TRSDcimAcquire::SourceNameToIndex(const std::string& sName) {
    InitializeSources();
    if (sName.empty())
        return -1;
    for (size_t i = 0; i < fSources.size(); ++i)
        if (CompareText(fSources[i].Name, sName) == 0 || CompareText(fSources[i].DeviceName, sName) == 0)
            return static_cast<int32_t>(i);
    // A drive named by its letter: "E", "E:" or "E:\DCIM".
    if (sName.size() < 3 || sName.compare(1, 2, ":\\") == 0) {
        // Just the first letter counts here: "e:\DCIM" becomes "E:" and matches a source whose
        // name starts with these two characters.
        const std::string prefix = UpperCase(sName.substr(0, 1)) + ":";
        for (size_t i = 0; i < fSources.size(); ++i)
            if (fSources[i].Name.compare(0, 2, prefix) == 0)
                return static_cast<int32_t>(i);
    }
    return -1;
}

void TRSDcimAcquire::Skip(const std::string& Name, const std::string& Reason) {
    fSkipped.push_back(Name + ": " + Reason);
    if (fOnLog)
        fOnLog(this, "Skipped " + Name + ": " + Reason);
}

// Decoding (with B) and copying (with sDestPath) are independent, and one success is enough for
// true. A copy that was not written throws, which ends the whole batch in AcquireEx; the other
// failures skip this file alone.
bool TRSDcimAcquire::AcquireImage(TRSBitmap* B, TObject* DestIOParams, const TRSMultiCallBack& OnGetImage,
                                  const std::string& sDestPath, bool bDeleteFromSource,
                                  const TRSWPDObject& File) {
    TRSPortableDevices& dev = Devices();
    const std::string& device = fSelectedDeviceID;
    bool result = false;
    if (B) {
        TMemoryStream stream;
        if (dev.CopyStreamFromDevice(device, File.ID, &stream, false)) {
            TIOParams params;
            bool decoded = false;
            // Stands when Read answers false without throwing; an exception puts its own text
            // here.
            std::string why = "the file cannot be read";
            try {
                decoded = B->Read(stream, 0, &params);
            } catch (const std::exception& e) {
                why = e.what();
            }
            // A file that did not decode never reaches the receiver: the bitmap holds what
            // the failed read left of it, or the image before.
            if (decoded) {
                result = true;
                if (auto* dest = dynamic_cast<TIOParams*>(DestIOParams))
                    dest->Assign(params);
                if (OnGetImage) {
                    TObject* p = nullptr;
                    OnGetImage(B, p, params.DpiX(), params.DpiY());
                    if (auto* dest = dynamic_cast<TIOParams*>(p))
                        dest->Assign(params);
                }
            } else {
                Skip(File.Filename, why);
            }
        } else {
            Skip(File.Filename, "the file cannot be read from the device");
        }
    }
    if (!sDestPath.empty()) {
        // An empty result means the name was refused. Leaving here comes before the copy call,
        // which is also what deletes, so the object stays on the device.
        const std::string name = SafeDeviceFileName(File.Filename);
        if (name.empty()) {
            Skip(File.Filename, "unsafe file name");
            return result;
        }
        // A local file of the name is never replaced: the copy takes a free name. The object
        // is deleted only once the file written for it holds its bytes.
        const std::string dest = AddPathDelimiter(sDestPath) + name;
        TRSDeviceCopy copy;
        dev.CopyFileFromDevice(device, File.ID, dest, false, bDeleteFromSource,
                               TRSDeviceCopyCollision::dccFreeName, copy);
        if (!copy.Written)
            throw ERSException(SUnableToCopyTo(dest));
        if (!copy.Verified)
            Skip(File.Filename, bDeleteFromSource ? "the copy does not hold the device's bytes; not deleted"
                                                  : "the copy does not hold the device's bytes");
        else if (bDeleteFromSource && !copy.Deleted)
            Skip(File.Filename, "copied but not deleted from the device");
        // A written copy counts as acquired even if it was reported above as unverified or not
        // deleted.
        result = true;
    }
    return result;
}

// A single acquisition ends at the first file that gives a result. fAborting is cleared at the
// start and tested after a file, so an abort lets the current file finish and a request made
// before the call has no effect.
bool TRSDcimAcquire::AcquireEx(bool bMultiple, TRSBitmap* DestBitmap, TObject* DestIOParams,
                               const TRSMultiCallBack& OnGetImage, const std::string& sDestPath,
                               bool bDeleteFromSource, const TRSProgressEvent& OnProgress) {
    fSkipped.clear();
    if (!InitializeSources())
        return false;
    // Made when a callback wants images and the caller gave no bitmap. Without either, b stays
    // null and AcquireImage decodes nothing.
    std::unique_ptr<TRSBitmap> temporary;
    TRSBitmap* b = DestBitmap;
    if (!b && OnGetImage) {
        temporary = std::make_unique<TRSBitmap>();
        b = temporary.get();
    }
    fAborting = false;
    bool found = false;
    try {
        // With no selection the first source becomes the stored selection, also for later calls.
        if (fSelectedDeviceID.empty() && !fSources.empty()) {
            fSelectedDeviceID = fSources[0].DeviceID;
            fSelectedFolderID = fSources[0].FolderID;
        }
        if (fSelectedDeviceID.empty())
            throw ERSException(SNoDeviceAvailable());
        if (bMultiple && OnProgress)
            OnProgress(this, 0);
        std::string masks = fAcquireFormats;
        if (masks.empty())
            masks = FormatsExtensionMask(true, true, true);
        TRSPortableDevices& dev = Devices();
        if (!dev.FindFilesOfType(fSelectedDeviceID, fSelectedFolderID, masks, -1))
            throw ERSException(SCannotAccessDevice());
        // Copied out before the loop, because copying and deleting go through the same dev whose
        // list this is.
        std::vector<TRSWPDObject> files;
        for (int32_t i = 0; i < dev.ObjectCount(); ++i)
            files.push_back(dev.GetObjects(i));
        if (files.empty()) {
            ShowError("No images were found on the specified device.");
            return false;
        }
        const auto count = static_cast<int64_t>(files.size());
        for (int64_t i = 0; i < count; ++i) {
            // Tells the share done before this file: three files give 0, 33 and 66. The product is
            // formed in 64 bits.
            if (bMultiple && OnProgress)
                OnProgress(this, static_cast<int32_t>(i * 100 / count));
            // AcquireImage stands left of the "or" on purpose: the other way round, one success
            // would short-circuit the call for the remaining files.
            found = AcquireImage(b, DestIOParams, OnGetImage, sDestPath, bDeleteFromSource,
                                 files[static_cast<size_t>(i)]) ||
                    found;
            if (found && !bMultiple)
                break;
            if (fAborting)
                break;
        }
    } catch (const std::exception& e) {
        ShowError(std::string("Error encountered retrieving your images: ") + e.what());
        // Answers false even if earlier files of the batch were already delivered or copied.
        return false;
    }
    return found;
}

bool TRSDcimAcquire::Acquire(TRSBitmap* DestBitmap, TObject* DestIOParams) {
    return AcquireEx(false, DestBitmap, DestIOParams, nullptr, "", false, nullptr);
}

// One bitmap serves the whole batch, so the receiver must copy what it wants to keep beyond the
// callback.
bool TRSDcimAcquire::Acquire(const TRSMultiCallBack& OnGetImage, const TRSProgressEvent& OnProgress) {
    TRSBitmap temporary;
    return AcquireEx(true, &temporary, nullptr, OnGetImage, "", false, OnProgress);
}

// With no bitmap and no callback the files are copied undecoded, so one that would not decode is
// copied as well.
bool TRSDcimAcquire::CopyImages(const std::string& sDestPath, const TRSProgressEvent& OnProgress,
                                bool bDeleteFromSource) {
    return AcquireEx(true, nullptr, nullptr, nullptr, sDestPath, bDeleteFromSource, OnProgress);
}

} // namespace rs
