#pragma once
// Portable devices: browse the folders of phones, cameras and memory cards, list them flat or
// with their subfolders (filtered by type, extension or name), copy objects off a device (the
// object or its thumbnail, optionally moving it) and files onto it, delete objects, read an
// object's properties and describe a device's capabilities. Folder paths "WPD:<device
// name>\<folder>\<folder>" name device folders; IsWPDPath tells them from file paths.
//
// The devices come from the backends of platform/portabledevices.h. Every operation opens
// its own connection and closes it before returning; all runs on the caller's thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "classes.h"
#include "portabledevices.h"
#include "stringlist.h"
#include "tset.h"

namespace rs {

enum class TRSWPDObjectType : uint8_t { rswFile = 0, rswFolder = 1 };
using TRSWPDObjectTypes = TSet<TRSWPDObjectType>;

enum class TWPDDeviceTypes : uint8_t {
    WPD_DEVICE_TYPE_GENERIC = 0,
    WPD_DEVICE_TYPE_CAMERA,
    WPD_DEVICE_TYPE_MEDIA_PLAYER,
    WPD_DEVICE_TYPE_PHONE,
    WPD_DEVICE_TYPE_VIDEO,
    WPD_DEVICE_TYPE_PERSONAL_INFORMATION_MANAGER,
    WPD_DEVICE_TYPE_AUDIO_RECORDER
};

enum class TWPDContentType : uint8_t {
    _WPD_CONTENT_TYPE_ALL = 0,
    _WPD_CONTENT_TYPE_APPOINTMENT,
    _WPD_CONTENT_TYPE_AUDIO,
    _WPD_CONTENT_TYPE_AUDIO_ALBUM,
    _WPD_CONTENT_TYPE_CALENDAR,
    _WPD_CONTENT_TYPE_CERTIFICATE,
    _WPD_CONTENT_TYPE_CONTACT,
    _WPD_CONTENT_TYPE_CONTACT_GROUP,
    _WPD_CONTENT_TYPE_DOCUMENT,
    _WPD_CONTENT_TYPE_EMAIL,
    _WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT,
    _WPD_CONTENT_TYPE_GENERIC_FILE,
    _WPD_CONTENT_TYPE_GENERIC_MESSAGE,
    _WPD_CONTENT_TYPE_IMAGE,
    _WPD_CONTENT_TYPE_IMAGE_ALBUM,
    _WPD_CONTENT_TYPE_MEDIA_CAST,
    _WPD_CONTENT_TYPE_MEMO,
    _WPD_CONTENT_TYPE_MIXED_CONTENT_ALBUM,
    _WPD_CONTENT_TYPE_NETWORK_ASSOCIATION,
    _WPD_CONTENT_TYPE_PLAYLIST,
    _WPD_CONTENT_TYPE_PROGRAM,
    _WPD_CONTENT_TYPE_SECTION,
    _WPD_CONTENT_TYPE_TASK,
    _WPD_CONTENT_TYPE_TELEVISION,
    _WPD_CONTENT_TYPE_UNSPECIFIED,
    _WPD_CONTENT_TYPE_VIDEO,
    _WPD_CONTENT_TYPE_VIDEO_ALBUM,
    _WPD_CONTENT_TYPE_WIRELESS_PROFILE,
    _WPD_CONTENT_TYPE_FOLDER,
    _WPD_CONTENT_TYPE_UNKNOWN
};
static_assert(static_cast<int>(TWPDContentType::_WPD_CONTENT_TYPE_UNKNOWN) == 29);

// The object formats, alphabetical, unknown last (61 values). The names follow the published
// object-format names; the ones a file's extension can tell are mapped (WPDObjectFormatOfName).
enum class TWPDObjectFormat : uint8_t {
    _WPD_OBJECT_FORMAT_3GP = 0,
    _WPD_OBJECT_FORMAT_AAC,
    _WPD_OBJECT_FORMAT_ABSTRACT_CONTACT,
    _WPD_OBJECT_FORMAT_ABSTRACT_CONTACT_GROUP,
    _WPD_OBJECT_FORMAT_ABSTRACT_MEDIA_CAST,
    _WPD_OBJECT_FORMAT_AIFF,
    _WPD_OBJECT_FORMAT_ALL,
    _WPD_OBJECT_FORMAT_ASF,
    _WPD_OBJECT_FORMAT_ASXPLAYLIST,
    _WPD_OBJECT_FORMAT_AUDIBLE,
    _WPD_OBJECT_FORMAT_AVI,
    _WPD_OBJECT_FORMAT_BMP,
    _WPD_OBJECT_FORMAT_CIFF,
    _WPD_OBJECT_FORMAT_DPOF,
    _WPD_OBJECT_FORMAT_EXECUTABLE,
    _WPD_OBJECT_FORMAT_EXIF,
    _WPD_OBJECT_FORMAT_FLAC,
    _WPD_OBJECT_FORMAT_FLASHPIX,
    _WPD_OBJECT_FORMAT_GIF,
    _WPD_OBJECT_FORMAT_HTML,
    _WPD_OBJECT_FORMAT_ICALENDAR,
    _WPD_OBJECT_FORMAT_ICON,
    _WPD_OBJECT_FORMAT_JFIF,
    _WPD_OBJECT_FORMAT_JP2,
    _WPD_OBJECT_FORMAT_JPX,
    _WPD_OBJECT_FORMAT_M3UPLAYLIST,
    _WPD_OBJECT_FORMAT_M4A,
    _WPD_OBJECT_FORMAT_MHT_COMPILED_HTML,
    _WPD_OBJECT_FORMAT_MICROSOFT_EXCEL,
    _WPD_OBJECT_FORMAT_MICROSOFT_POWERPOINT,
    _WPD_OBJECT_FORMAT_MICROSOFT_WFC,
    _WPD_OBJECT_FORMAT_MICROSOFT_WORD,
    _WPD_OBJECT_FORMAT_MP2,
    _WPD_OBJECT_FORMAT_MP3,
    _WPD_OBJECT_FORMAT_MP4,
    _WPD_OBJECT_FORMAT_MPEG,
    _WPD_OBJECT_FORMAT_MPLPLAYLIST,
    _WPD_OBJECT_FORMAT_NETWORK_ASSOCIATION,
    _WPD_OBJECT_FORMAT_OGG,
    _WPD_OBJECT_FORMAT_PCD,
    _WPD_OBJECT_FORMAT_PICT,
    _WPD_OBJECT_FORMAT_PLSPLAYLIST,
    _WPD_OBJECT_FORMAT_PNG,
    _WPD_OBJECT_FORMAT_PROPERTIES_ONLY,
    _WPD_OBJECT_FORMAT_SCRIPT,
    _WPD_OBJECT_FORMAT_TEXT,
    _WPD_OBJECT_FORMAT_TIFF,
    _WPD_OBJECT_FORMAT_TIFFEP,
    _WPD_OBJECT_FORMAT_TIFFIT,
    _WPD_OBJECT_FORMAT_UNSPECIFIED,
    _WPD_OBJECT_FORMAT_VCALENDAR1,
    _WPD_OBJECT_FORMAT_VCARD2,
    _WPD_OBJECT_FORMAT_VCARD3,
    _WPD_OBJECT_FORMAT_WAVE,
    _WPD_OBJECT_FORMAT_WINDOWSIMAGEFORMAT,
    _WPD_OBJECT_FORMAT_WMA,
    _WPD_OBJECT_FORMAT_WMV,
    _WPD_OBJECT_FORMAT_WPLPLAYLIST,
    _WPD_OBJECT_FORMAT_X509V3CERTIFICATE,
    _WPD_OBJECT_FORMAT_XML,
    _WPD_OBJECT_FORMAT_UNKNOWN
};
static_assert(static_cast<int>(TWPDObjectFormat::_WPD_OBJECT_FORMAT_UNKNOWN) == 60);

// The format and content type a file name's extension tells (a folder: unspecified format,
// folder content); unknown values for names the tables do not know.
TWPDObjectFormat WPDObjectFormatOfName(const std::string& FileName);
TWPDContentType WPDContentTypeOfName(const std::string& FileName);

struct TRSPortableDevice {
    std::string ID, FriendlyName, Description, Manufacturer;
    TWPDDeviceTypes DeviceType = TWPDDeviceTypes::WPD_DEVICE_TYPE_GENERIC;
    bool IsDrive = false;
};

struct TRSWPDObject {
    std::string ID, FriendlyName, Filename, Path;
    TRSWPDObjectType ObjectType = TRSWPDObjectType::rswFile;
    bool IsHidden = false, IsSystem = false;
    double DateCreated = 0, DateModified = 0;
    uint64_t SizeBytes = 0;
};

struct TRSWPDObjectAdvancedProps {
    std::string ObjectID, ParentID, FriendlyName, Filename, PersistentUniqueID;
    TWPDObjectFormat ObjectFormat = TWPDObjectFormat::_WPD_OBJECT_FORMAT_UNKNOWN;
    TWPDContentType ContentType = TWPDContentType::_WPD_CONTENT_TYPE_UNKNOWN;
    bool IsHidden = false, IsSystem = false;
    double DateCreated = 0, DateModified = 0;
    uint64_t SizeBytes = 0;
};

// What a copy off a device does when its destination name is taken.
enum class TRSDeviceCopyCollision : uint8_t {
    dccReplace = 0,  // the entry of the name is replaced whole (a link there too, never followed)
    dccFreeName = 1, // the file takes the first free name, "stem (2).ext", "stem (3).ext", ...
};

// What one copy off a device did.
struct TRSDeviceCopy {
    std::string FileName;  // the file written (a free name when the one asked for was taken)
    bool Written = false;  // the transfer ended and the file took FileName
    bool Verified = false; // FileName read back holds the bytes received (size and SHA-256),
                           // as many as the device says the object has
    bool Deleted = false;  // a move deleted the object, which happens only once Verified
};

using TRSPortableDeviceLogEvent = std::function<void(TObject* Sender, const std::string& Msg)>;

// True for a device path: "WPD:" (as written) or "\\?\" not followed by a drive letter's
// colon as the sixth character.
bool IsWPDPath(const std::string& S);

// The file-name part of a name a device supplies, safe to put in a local folder: split on
// both "/" and "\"; empty when that part is empty, "." or "..", or holds a control character.
std::string SafeDeviceFileName(const std::string& Name);

class TRSPortableDevices : public TObject {
  public:
    TRSPortableDevices();
    // Over the given backends instead of the process's list.
    explicit TRSPortableDevices(std::vector<std::shared_ptr<IPortableDeviceBackend>> Backends);
    ~TRSPortableDevices() override;

    bool RefreshDevices();
    int32_t DeviceCount();
    TRSPortableDevice GetDevices(int32_t Index);
    int32_t DeviceIDToIndex(const std::string& sDeviceID);
    std::string LookupDeviceFriendlyName(const std::string& sDeviceID);
    std::string LookupDeviceID(const std::string& FriendlyName);

    const std::string& ActiveDeviceID() const { return fActiveDeviceID; }
    void SetActiveDeviceID(const std::string& Value);
    const std::string& ActiveFolderID() const { return fActiveFolderID; }
    void SetActiveFolderID(const std::string& Value);
    const std::string& LastError() const { return fLastError; }
    bool Sorted() const { return fSorted; }
    void SetSorted(bool Value) { fSorted = Value; }
    bool HideEmptyDevices() const { return fHideEmptyDevices; }
    void SetHideEmptyDevices(bool Value) { fHideEmptyDevices = Value; }
    TRSPortableDeviceLogEvent OnLog;

    int32_t ObjectCount();
    TRSWPDObject GetObjects(int32_t Index);
    int32_t ObjectIDToIndex(const std::string& sObjectID);
    bool ObjectIsFolder(const std::string& sObjectID);
    bool ObjectIsFolder(int32_t Index);

    bool NavigateToFolderID(const std::string& sDeviceID, const std::string& sFolderID,
                            bool bIncludeSubFolders, TRSWPDObjectTypes GetTypes);
    bool NavigateToFolderID(const std::string& sFolderID, bool bIncludeSubFolders,
                            TRSWPDObjectTypes GetTypes);
    bool NavigateToFolderPath(const std::string& sDeviceID, const std::string& sPath, bool bIncludeSubFolders,
                              TRSWPDObjectTypes GetTypes);
    bool NavigateToFolderPath(const std::string& sPath, bool bIncludeSubFolders, TRSWPDObjectTypes GetTypes);
    bool NavigateToParent();
    bool CanNavigateToParent() const;
    bool FindFilesOfType(const std::string& sDeviceID, const std::string& sFolderID,
                         const std::string& sFileExtensions, int32_t iMaxDepth);
    bool FindFilesOfType(const std::string& sFolderID, const std::string& sFileExtensions, int32_t iMaxDepth);
    bool FindFilesByName(const std::string& sDeviceID, const std::string& sFolderID,
                         const std::string& sSearchText, TRSWPDObjectTypes GetTypes, int32_t iMaxDepth);
    bool FindFilesByName(const std::string& sFolderID, const std::string& sSearchText,
                         TRSWPDObjectTypes GetTypes, int32_t iMaxDepth);
    std::string PathToFolderID(const std::string& sDeviceID, const std::string& sPath);
    std::string PathToFolderID(const std::string& sPath);

    // The destination is written under a temporary name beside it and takes its name only
    // when the whole object arrived; a failed copy leaves an existing destination as it was
    // and creates none. An existing entry of the name is replaced whole, never written
    // through (a link there is replaced, not followed). A move deletes the object only once
    // the file read back holds its bytes (Verified below), and only when it was the object
    // itself that arrived (not a thumbnail).
    bool CopyFileFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                            const std::string& sDestFilename, bool Thumbnail, bool MoveFile);
    // The same with the choice for a taken name; Result tells what was done. True when the
    // file was written and verified and, for a move, the object deleted.
    bool CopyFileFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                            const std::string& sDestFilename, bool Thumbnail, bool MoveFile,
                            TRSDeviceCopyCollision Collision, TRSDeviceCopy& Result);
    bool CopyFileFromDevice(int32_t Index, const std::string& sDestFilename, bool Thumbnail, bool MoveFile);
    // Each listed entry to sDestFolder under the safe file-name part of its Filename; -1 at
    // the first failure (or a name that is not safe), else the count.
    int32_t CopyFileFromDevice(const TStrings& Indexes, const std::string& sDestFolder, bool Thumbnail,
                               bool MoveFile);
    // The same with the file copy's choices for a taken name (ShellFileOperation): a free name
    // with RenameOnCollision, else with ShowConfirmation the question "Replace the existing
    // "<file>"?" (No skips the entry, which a move then keeps on the device; Cancel stops with
    // -1), else the entry of the name replaced. The count of entries copied (moved).
    int32_t CopyFileFromDevice(const TStrings& Indexes, const std::string& sDestFolder, bool Thumbnail,
                               bool MoveFile, bool RenameOnCollision, bool ShowConfirmation);
    bool CopyStreamFromDevice(const std::string& sDeviceID, const std::string& sObjectID, TStream* DestStream,
                              bool Thumbnail);
    bool CopyStreamFromDevice(int32_t Index, TStream* DestStream, bool Thumbnail);
    // Stops at the first failing write and does not commit: the object is not created and a
    // move keeps the local file.
    bool CopyFileToDevice(const std::string& sDeviceID, const std::string& sFolderID,
                          const std::string& sSourceFilename, bool MoveFile);
    int32_t CopyFileToDevice(const std::string& sDeviceID, const std::string& sFolderID,
                             const TStrings& SourceFilenames, bool MoveFile);

    int32_t DeleteFromDevice(const std::string& sDeviceID, const TStrings& ssObjectIDs,
                             bool bDeleteSubObjects, std::string& sResultText);
    int32_t DeleteFromDevice(const std::string& sDeviceID, const TStrings& ssObjectIDs,
                             bool bDeleteSubObjects);
    int32_t DeleteFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                             bool bDeleteSubObjects);
    int32_t DeleteFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                             bool bDeleteSubObjects, std::string& sResultText);
    int32_t DeleteFromDevice(const TStrings& Indexes, bool bDeleteSubObjects);

    bool Cancel();
    bool GetObjectAdvancedProps(const std::string& sDeviceID, const std::string& sObjectID,
                                TRSWPDObjectAdvancedProps& DestProps);
    bool GetObjectAdvancedProps(const std::string& sObjectID, TRSWPDObjectAdvancedProps& DestProps);
    bool GetObjectAdvancedProps(int32_t Index, TRSWPDObjectAdvancedProps& DestProps);
    std::string LookupObjectFriendlyName(const std::string& sDeviceID, const std::string& sObjectID);
    std::string LookupObjectFriendlyName(const std::string& sObjectID);
    bool EnumDeviceProperties(const std::string& sDeviceID, TStrings& ssDest);

  private:
    struct TFilter;
    void Log(const std::string& Msg);
    std::unique_ptr<IPortableDeviceConnection> OpenDevice(const std::string& DeviceID);
    std::string DeviceRoot(IPortableDeviceConnection& C);
    void EnsureDevices();
    void EnsureListing();
    bool ReadObjectRecord(IPortableDeviceConnection& C, const std::string& ID, TRSWPDObject& Rec);
    bool Enumerate(IPortableDeviceConnection& C, const std::string& ParentID, const std::string& BasePath,
                   int32_t Depth, const TFilter& F, std::set<std::string>& Walked);
    bool ListFolder(const std::string& sDeviceID, const std::string& sFolderID, const TFilter& F,
                    bool RequireDevice);
    std::string ResolvePath(IPortableDeviceConnection& C, const std::string& ParentID,
                            const std::string& ParentPath, const std::string& Target,
                            std::set<std::string>& Walked);
    void SortListing();
    int32_t DeleteIDs(const std::string& sDeviceID, const std::vector<std::string>& IDs,
                      const std::string& LogID, bool bDeleteSubObjects, std::string& sResultText);
    // Whole (when given) is set when the object itself was delivered (not its thumbnail), and
    // DeclaredSize to the size the device gives for it (0: unknown).
    bool ReadInto(const std::string& sDeviceID, const std::string& sObjectID, bool Thumbnail,
                  const std::function<bool(const uint8_t*, size_t)>& Sink, bool* Whole = nullptr,
                  uint64_t* DeclaredSize = nullptr);

    std::vector<std::shared_ptr<IPortableDeviceBackend>> m_backends;
    bool m_ownBackends = false;
    std::vector<TRSPortableDevice> fDevices;
    std::vector<TRSWPDObject> fObjects;
    bool fDevicesInitialized = false;
    bool fObjectsInitialized = false;
    bool fSorted = true;
    std::string fLastError;
    std::string fActiveDeviceID;
    std::string fActiveFolderID;
    bool fHideEmptyDevices = false;
};

} // namespace rs
