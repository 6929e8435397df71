#pragma once
// Portable devices (phones, cameras, memory cards) behind one interface: a backend lists the
// attached devices and opens a connection to one; a connection lists objects by parent,
// describes them, reads an object's data or thumbnail, creates objects, deletes them and
// describes the device's capabilities.
//
// Device IDs begin "\\?\" and a scheme of the backend ("\\?\volume#/media/me/CARD"). The
// device object is "DEVICE"; listing the empty parent answers it, listing "DEVICE" answers
// the device's storages. Results are 0 for success or a negative errno value; nothing is
// thrown. The mounted-volume backend is here; the libraries of phones and cameras live in
// the device module.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rs {

// What a device says of itself. DeviceType is the portable-device type ordinal (0 generic,
// 1 camera, 2 media player, 3 phone, 4 video, 5 organiser, 6 audio recorder).
struct TPortableDeviceInfo {
    std::string FriendlyName;
    std::string Model;
    std::string Manufacturer;
    uint32_t DeviceType = 0;
};

enum class TPortableObjectKind : uint8_t { pokFile = 0, pokFolder = 1, pokStorage = 2, pokDevice = 3 };

// What a device says of one object. Dates are days since 30 December 1899 (0: unknown).
struct TPortableObjectInfo {
    std::string ParentID;
    std::string Name;
    std::string OriginalFileName;
    std::string PersistentUniqueID;
    TPortableObjectKind Kind = TPortableObjectKind::pokFile;
    bool IsHidden = false;
    bool IsSystem = false;
    double DateCreated = 0;
    double DateModified = 0;
    uint64_t Size = 0;
};

// A device's capabilities by their symbolic names: functional categories with their
// functional objects and content types, and the command categories it supports.
struct TPortableDeviceCapabilities {
    struct TCategory {
        std::string Name;
        std::vector<std::string> Objects;
        std::vector<std::string> ContentTypes;
    };
    std::vector<TCategory> Categories;
    std::vector<std::string> Commands;
};

// A new object being written. It exists on the device only once Commit succeeded; an
// uncommitted writer leaves nothing behind when destroyed.
class IPortableObjectWriter {
  public:
    virtual ~IPortableObjectWriter() = default;
    virtual int32_t Write(const uint8_t* Data, size_t Size) = 0;
    virtual int32_t Commit() = 0;
};

// An open device; closed when destroyed.
class IPortableDeviceConnection {
  public:
    virtual ~IPortableDeviceConnection() = default;
    virtual bool GetDeviceInfo(TPortableDeviceInfo& Info) = 0;
    virtual int32_t EnumObjects(const std::string& ParentID, std::vector<std::string>& Children) = 0;
    virtual bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) = 0;
    // Hands the object's data (or its thumbnail: -ENOENT when it has none) to Sink in blocks
    // of at most 1,024 bytes; a false from Sink stops the read with -ECANCELED.
    virtual int32_t ReadObject(const std::string& ID, bool Thumbnail,
                               const std::function<bool(const uint8_t*, size_t)>& Sink) = 0;
    virtual int32_t CreateObject(const std::string& ParentID, const std::string& Name, uint64_t Size,
                                 std::unique_ptr<IPortableObjectWriter>& Writer) = 0;
    // Deletes the objects (folders with what they hold when Recursive); Results gets one code
    // per ID; the result is 0 only when every one was deleted.
    virtual int32_t DeleteObjects(const std::vector<std::string>& IDs, bool Recursive,
                                  std::vector<int32_t>& Results) = 0;
    virtual bool GetCapabilities(TPortableDeviceCapabilities& Capabilities) = 0;
    virtual int32_t Cancel() = 0;
    // The device takes a picture: NewID is the new object's ID. A device that cannot answers
    // -ENOTSUP; Message carries the device's own text of a failure.
    virtual int32_t Capture(std::string& NewID, std::string& Message) {
        NewID.clear();
        Message = "This device can not capture.";
        return -ENOTSUP;
    }
    // Waits up to TimeoutMs for the device to tell of a change: Kind 0 none, 1 an object added
    // (NewID its ID), 2 something else changed. A device that tells nothing answers -ENOTSUP.
    virtual int32_t WaitEvent(int32_t TimeoutMs, int32_t& Kind, std::string& NewID) {
        (void)TimeoutMs;
        Kind = 0;
        NewID.clear();
        return -ENOTSUP;
    }
};

class IPortableDeviceBackend {
  public:
    virtual ~IPortableDeviceBackend() = default;
    virtual int32_t ListDevices(std::vector<std::string>& DeviceIDs) = 0;
    // -ENODEV for an ID of another backend; -EACCES when the device refuses write access
    // (the caller then opens it ReadOnly).
    virtual int32_t Open(const std::string& DeviceID, bool ReadOnly,
                         std::unique_ptr<IPortableDeviceConnection>& Connection) = 0;
};

// Opens the device for reading and writing where it allows that (deleting and sending need
// it), else for reading only. 0 and the connection, or the backend's error (-ENODEV: not a
// device of this backend). Every caller opens devices through this one function.
int32_t OpenPortableDevice(IPortableDeviceBackend& Backend, const std::string& DeviceID,
                           std::unique_ptr<IPortableDeviceConnection>& Connection);

// The mounted volumes below the given folders (each subfolder of a root is one volume, named
// by its folder name: the label). A volume lists its one storage, "/", and the files and
// folders below it; object IDs are "/" and the path below the volume. Symbolic links, special
// files and names with control characters are not listed and cannot be reached; IDs with
// empty, "." or ".." parts are refused.
std::shared_ptr<IPortableDeviceBackend> MakeVolumeDeviceBackend(std::vector<std::string> Roots);
// The folders where the desktop mounts removable volumes: /media/$USER, /run/media/$USER, /mnt.
std::vector<std::string> DefaultVolumeRoots();

// The backends a device list asks, in order (at first the mounted volumes over the default
// roots, then the attached cameras and phones). Set replaces the list (tests set their own).
std::vector<std::shared_ptr<IPortableDeviceBackend>> PortableDeviceBackends();
void SetPortableDeviceBackends(std::vector<std::shared_ptr<IPortableDeviceBackend>> Backends);

} // namespace rs

namespace rs {

// A camera the camera backend lists besides the attached ones: the model as the camera
// library names it and its port ("Directory Browse" on "disk:/some/folder").
struct TCameraPort {
    std::string Model;
    std::string Port;
};

// Cameras through the device module: the attached ones when Autodetect is set (less the phones
// the phone backend lists on the same USB port: the camera library answers for many phones
// too), and Ports. A camera's storage is "/" and the folders and files below it; object IDs
// are "/" and the path. Table stands in for the module's table (tests give one of their own);
// without the module the backend lists no device.
std::shared_ptr<IPortableDeviceBackend> MakeCameraDeviceBackend(std::vector<TCameraPort> Ports,
                                                                bool Autodetect, const void* Table = nullptr);

// Phones and media players over MTP through the device module: the attached ones. Device IDs
// are "\\?\mtp#" and the phone's place on the bus ("2,14"); the device object holds the
// phone's storages ("S" and the storage's number), which hold folders and files ("O" and the
// object's number, as the phone numbers them). A phone is named by its own name, else its
// model. A new file is staged in a nameless private file and sent whole at the commit; a
// folder that still holds something is deleted only with its contents, one by one. Table
// stands in for the module's table (tests give one of their own); without the module the
// backend lists no device.
std::shared_ptr<IPortableDeviceBackend> MakePhoneDeviceBackend(const void* Table = nullptr);

} // namespace rs
