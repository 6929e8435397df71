// Portable devices over the platform's device backends.
#include "rsxwpd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "dialogs.h"
#include "hash.h"
#include "rsdefs.h"
#include "rsmessages.h"
#include "rsutils_text.h"
#include "safesave.h"
#include "sysutils.h"

namespace rs {

namespace {

// The bytes of an object as they arrive: their count and SHA-256, to be found again in the
// file written for them.
class TReceivedBytes {
  public:
    // False when the digest cannot be computed (the transfer then stops).
    bool Add(const uint8_t* Data, size_t Size) {
        // Update may throw, and the catch turns that into a false answer, so no exception passes
        // through the backend's read loop that calls the sink.
        try {
            fHash.Update(Data, Size);
        } catch (const std::exception&) {
            // The failure sticks: HeldBy looks at it first, so a digest that missed a block can
            // never confirm a file, whatever the count says.
            fFailed = true;
            return false;
        }
        // Counted only after the digest took the block, so count and digest describe the same
        // bytes.
        fCount += Size;
        return true;
    }
    uint64_t Count() const { return fCount; }
    // Whether FileName is the file open as Written (not a link, nothing put in its place)
    // and holds exactly the bytes received.
    bool HeldBy(int Written, const std::string& FileName) {
        if (fFailed)
            return false;
        // O_NOFOLLOW makes the open fail when the last part of the name is a symbolic link, and
        // O_NONBLOCK keeps it from waiting when a pipe stands under that name. What was opened is
        // judged by fstat below.
        const int fd = ::open(FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat a {
        }, b{};
        // Device and inode numbers together identify a file, so equality shows that the name still
        // leads to the file behind Written. The size is compared before anything is read, which
        // spares reading a file that cannot match.
        bool same = ::fstat(Written, &a) == 0 && ::fstat(fd, &b) == 0 && S_ISREG(b.st_mode) &&
                    a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
                    static_cast<uint64_t>(b.st_size) == fCount;
        try {
            THash back(THashAlgorithm::haSHA256);
            std::vector<uint8_t> buf(1 << 16);
            // The loop ends at read's 0 (end of file) or once same turns false. An interrupted
            // read (EINTR) goes back to the condition and reads again, so no bytes are skipped or
            // hashed twice.
            for (ssize_t n; same && (n = ::read(fd, buf.data(), buf.size())) != 0;) {
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    same = false;
                else
                    back.Update(buf.data(), static_cast<size_t>(n));
            }
            // The digests are finished only when identity, size and reading all went well. The
            // content is read back from the file itself, so what was written is compared with what
            // arrived.
            same = same && back.Final() == fHash.Final();
        } catch (const std::exception&) {
            same = false;
        }
        ::close(fd);
        return same;
    }

  private:
    THash fHash{THashAlgorithm::haSHA256};
    // Also the figure that CopyFileFromDevice compares with the size the device declared for the
    // object.
    uint64_t fCount = 0;
    bool fFailed = false;
};

using enum TWPDObjectFormat;
using enum TWPDContentType;

// One row of the extension table: the extension without its dot, and the format and content type
// answered for names that end in it.
struct TExtKind {
    const char* Ext;
    TWPDObjectFormat Format;
    TWPDContentType Content;
};

// Extensions are written in lower case here, because KindOfName lowers only the name it looks up;
// a row with a capital letter would never match. The search takes the first equal row, so a
// repeated extension would have no effect.
constexpr TExtKind kExtKinds[] = {
    {"jpg", _WPD_OBJECT_FORMAT_EXIF, _WPD_CONTENT_TYPE_IMAGE},
    {"jpeg", _WPD_OBJECT_FORMAT_EXIF, _WPD_CONTENT_TYPE_IMAGE},
    {"jpe", _WPD_OBJECT_FORMAT_EXIF, _WPD_CONTENT_TYPE_IMAGE},
    {"jfif", _WPD_OBJECT_FORMAT_JFIF, _WPD_CONTENT_TYPE_IMAGE},
    {"png", _WPD_OBJECT_FORMAT_PNG, _WPD_CONTENT_TYPE_IMAGE},
    {"gif", _WPD_OBJECT_FORMAT_GIF, _WPD_CONTENT_TYPE_IMAGE},
    {"bmp", _WPD_OBJECT_FORMAT_BMP, _WPD_CONTENT_TYPE_IMAGE},
    {"tif", _WPD_OBJECT_FORMAT_TIFF, _WPD_CONTENT_TYPE_IMAGE},
    {"tiff", _WPD_OBJECT_FORMAT_TIFF, _WPD_CONTENT_TYPE_IMAGE},
    {"jp2", _WPD_OBJECT_FORMAT_JP2, _WPD_CONTENT_TYPE_IMAGE},
    {"jpx", _WPD_OBJECT_FORMAT_JPX, _WPD_CONTENT_TYPE_IMAGE},
    {"crw", _WPD_OBJECT_FORMAT_CIFF, _WPD_CONTENT_TYPE_IMAGE},
    {"fpx", _WPD_OBJECT_FORMAT_FLASHPIX, _WPD_CONTENT_TYPE_IMAGE},
    {"pcd", _WPD_OBJECT_FORMAT_PCD, _WPD_CONTENT_TYPE_IMAGE},
    {"pct", _WPD_OBJECT_FORMAT_PICT, _WPD_CONTENT_TYPE_IMAGE},
    {"pict", _WPD_OBJECT_FORMAT_PICT, _WPD_CONTENT_TYPE_IMAGE},
    {"jxr", _WPD_OBJECT_FORMAT_WINDOWSIMAGEFORMAT, _WPD_CONTENT_TYPE_IMAGE},
    {"wdp", _WPD_OBJECT_FORMAT_WINDOWSIMAGEFORMAT, _WPD_CONTENT_TYPE_IMAGE},
    {"hdp", _WPD_OBJECT_FORMAT_WINDOWSIMAGEFORMAT, _WPD_CONTENT_TYPE_IMAGE},
    {"ico", _WPD_OBJECT_FORMAT_ICON, _WPD_CONTENT_TYPE_IMAGE},
    {"avi", _WPD_OBJECT_FORMAT_AVI, _WPD_CONTENT_TYPE_VIDEO},
    {"mp4", _WPD_OBJECT_FORMAT_MP4, _WPD_CONTENT_TYPE_VIDEO},
    {"m4v", _WPD_OBJECT_FORMAT_MP4, _WPD_CONTENT_TYPE_VIDEO},
    {"mov", _WPD_OBJECT_FORMAT_MP4, _WPD_CONTENT_TYPE_VIDEO},
    {"3gp", _WPD_OBJECT_FORMAT_3GP, _WPD_CONTENT_TYPE_VIDEO},
    {"wmv", _WPD_OBJECT_FORMAT_WMV, _WPD_CONTENT_TYPE_VIDEO},
    {"asf", _WPD_OBJECT_FORMAT_ASF, _WPD_CONTENT_TYPE_VIDEO},
    {"mpg", _WPD_OBJECT_FORMAT_MPEG, _WPD_CONTENT_TYPE_VIDEO},
    {"mpeg", _WPD_OBJECT_FORMAT_MPEG, _WPD_CONTENT_TYPE_VIDEO},
    {"mp3", _WPD_OBJECT_FORMAT_MP3, _WPD_CONTENT_TYPE_AUDIO},
    {"mp2", _WPD_OBJECT_FORMAT_MP2, _WPD_CONTENT_TYPE_AUDIO},
    {"wav", _WPD_OBJECT_FORMAT_WAVE, _WPD_CONTENT_TYPE_AUDIO},
    {"wma", _WPD_OBJECT_FORMAT_WMA, _WPD_CONTENT_TYPE_AUDIO},
    {"aac", _WPD_OBJECT_FORMAT_AAC, _WPD_CONTENT_TYPE_AUDIO},
    {"m4a", _WPD_OBJECT_FORMAT_M4A, _WPD_CONTENT_TYPE_AUDIO},
    {"flac", _WPD_OBJECT_FORMAT_FLAC, _WPD_CONTENT_TYPE_AUDIO},
    {"ogg", _WPD_OBJECT_FORMAT_OGG, _WPD_CONTENT_TYPE_AUDIO},
    {"aif", _WPD_OBJECT_FORMAT_AIFF, _WPD_CONTENT_TYPE_AUDIO},
    {"aiff", _WPD_OBJECT_FORMAT_AIFF, _WPD_CONTENT_TYPE_AUDIO},
    {"aa", _WPD_OBJECT_FORMAT_AUDIBLE, _WPD_CONTENT_TYPE_AUDIO},
    {"m3u", _WPD_OBJECT_FORMAT_M3UPLAYLIST, _WPD_CONTENT_TYPE_PLAYLIST},
    {"pls", _WPD_OBJECT_FORMAT_PLSPLAYLIST, _WPD_CONTENT_TYPE_PLAYLIST},
    {"wpl", _WPD_OBJECT_FORMAT_WPLPLAYLIST, _WPD_CONTENT_TYPE_PLAYLIST},
    {"asx", _WPD_OBJECT_FORMAT_ASXPLAYLIST, _WPD_CONTENT_TYPE_PLAYLIST},
    {"mpl", _WPD_OBJECT_FORMAT_MPLPLAYLIST, _WPD_CONTENT_TYPE_PLAYLIST},
    {"txt", _WPD_OBJECT_FORMAT_TEXT, _WPD_CONTENT_TYPE_DOCUMENT},
    {"htm", _WPD_OBJECT_FORMAT_HTML, _WPD_CONTENT_TYPE_DOCUMENT},
    {"html", _WPD_OBJECT_FORMAT_HTML, _WPD_CONTENT_TYPE_DOCUMENT},
    {"mht", _WPD_OBJECT_FORMAT_MHT_COMPILED_HTML, _WPD_CONTENT_TYPE_DOCUMENT},
    {"xml", _WPD_OBJECT_FORMAT_XML, _WPD_CONTENT_TYPE_DOCUMENT},
    {"doc", _WPD_OBJECT_FORMAT_MICROSOFT_WORD, _WPD_CONTENT_TYPE_DOCUMENT},
    {"docx", _WPD_OBJECT_FORMAT_MICROSOFT_WORD, _WPD_CONTENT_TYPE_DOCUMENT},
    {"xls", _WPD_OBJECT_FORMAT_MICROSOFT_EXCEL, _WPD_CONTENT_TYPE_DOCUMENT},
    {"xlsx", _WPD_OBJECT_FORMAT_MICROSOFT_EXCEL, _WPD_CONTENT_TYPE_DOCUMENT},
    {"ppt", _WPD_OBJECT_FORMAT_MICROSOFT_POWERPOINT, _WPD_CONTENT_TYPE_DOCUMENT},
    {"pptx", _WPD_OBJECT_FORMAT_MICROSOFT_POWERPOINT, _WPD_CONTENT_TYPE_DOCUMENT},
    {"vcf", _WPD_OBJECT_FORMAT_VCARD3, _WPD_CONTENT_TYPE_CONTACT},
    {"ics", _WPD_OBJECT_FORMAT_ICALENDAR, _WPD_CONTENT_TYPE_CALENDAR},
    {"vcs", _WPD_OBJECT_FORMAT_VCALENDAR1, _WPD_CONTENT_TYPE_CALENDAR},
    {"exe", _WPD_OBJECT_FORMAT_EXECUTABLE, _WPD_CONTENT_TYPE_PROGRAM},
    {"js", _WPD_OBJECT_FORMAT_SCRIPT, _WPD_CONTENT_TYPE_PROGRAM},
    {"cer", _WPD_OBJECT_FORMAT_X509V3CERTIFICATE, _WPD_CONTENT_TYPE_CERTIFICATE},
    {"crt", _WPD_OBJECT_FORMAT_X509V3CERTIFICATE, _WPD_CONTENT_TYPE_CERTIFICATE},
    {"mrk", _WPD_OBJECT_FORMAT_DPOF, _WPD_CONTENT_TYPE_GENERIC_FILE},
};

// Looks up the text after the last dot: "IMG.1.JPG" gives "jpg" and so the EXIF image row. A name
// without a dot, one ending in a dot or one with an unlisted extension gives nullptr. The pointer
// leads into the constant table and stays valid.
const TExtKind* KindOfName(const std::string& FileName) {
    const size_t dot = FileName.rfind('.');
    if (dot == std::string::npos)
        return nullptr;
    std::string ext = FileName.substr(dot + 1);
    // Only the letters A to Z are changed ('A' is 65, 'a' is 97, hence 32). That keeps the result
    // independent of the locale and leaves the bytes of multi-byte characters alone.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    for (const auto& k : kExtKinds)
        if (ext == k.Ext)
            return &k;
    return nullptr;
}

// Capitals for comparing without regard to case, ASCII letters only. The length in bytes never
// changes, which the prefix comparisons in NameMatches and ResolvePath rely on; accented letters
// still compare exactly.
std::string AsciiUpper(std::string S) {
    for (char& c : S)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return S;
}

// Whatever is not a file counts as a folder, so the device object and its storages can be listed,
// walked and resolved in paths like ordinary folders.
bool IsFolderKind(TPortableObjectKind K) {
    return K != TPortableObjectKind::pokFile;
}

// The search rule: one leading and one trailing star removed; a leading star matches the
// rest anywhere, a trailing one at the start, none the whole name; case ignored.
bool NameMatches(const std::string& Name, const std::string& Search) {
    if (Name.empty() || Search.empty())
        return false;
    // "*img*" becomes "IMG" with both flags set, and a leading star alone decides: the text may
    // stand anywhere. So "*.jpg" also finds "a.jpg.bak", while "img*" finds "IMG_001.jpg" but not
    // "my_img.jpg".
    std::string s = AsciiUpper(Search);
    const bool leading = s.front() == '*';
    if (leading)
        s.erase(0, 1);
    // The search text may have become empty by removing the leading star (a lone "*"), and back()
    // must not be called on an empty string.
    const bool trailing = !s.empty() && s.back() == '*';
    if (trailing)
        s.pop_back();
    // Nothing but stars is left without a text to look for and matches no name, so "*" and "**"
    // find nothing rather than everything.
    if (s.empty())
        return false;
    const std::string n = AsciiUpper(Name);
    if (leading)
        return n.find(s) != std::string::npos;
    if (trailing)
        return n.compare(0, s.size(), s) == 0;
    return n == s;
}

std::string JoinComma(const std::vector<std::string>& Items) {
    std::string s;
    for (size_t i = 0; i < Items.size(); ++i)
        s += (i ? "," : "") + Items[i];
    return s;
}

// Result codes of the device calls are negated errno values, so -13 is shown as the system's text
// for error 13. Zero gets a fixed text of its own.
std::string CodeText(int32_t Code) {
    return Code == 0 ? std::string("The operation completed successfully.")
                     : std::string(std::strerror(-Code));
}

} // namespace

// Judged by the extension alone; the object's bytes are not read. A name the table does not know
// answers the unknown format.
TWPDObjectFormat WPDObjectFormatOfName(const std::string& FileName) {
    const TExtKind* k = KindOfName(FileName);
    return k ? k->Format : _WPD_OBJECT_FORMAT_UNKNOWN;
}

TWPDContentType WPDContentTypeOfName(const std::string& FileName) {
    const TExtKind* k = KindOfName(FileName);
    return k ? k->Content : _WPD_CONTENT_TYPE_UNKNOWN;
}

// Tells whether a text names a place on a portable device: either the "WPD:" prefix or a device
// path beginning with \\?\. NavigateToFolderPath splits such texts into device and folder path.
bool IsWPDPath(const std::string& S) {
    if (S.compare(0, 4, "WPD:") == 0)
        return true;
    // Index 5 is where the colon of a drive letter stands: \\?\C:\photos has 'C' at 4 and ':' at 5
    // and is therefore an ordinary file path, not a device. The size test comes first so that a
    // short text is not read beyond its end.
    return S.compare(0, 4, "\\\\?\\") == 0 && (S.size() < 6 || S[5] != ':');
}

// Reduces a name supplied by the device to one path component, cutting at the last separator of
// either kind: "a/b\c.jpg" gives "c.jpg". An empty answer means the name is refused, as for
// "DCIM/" or "..", and callers must test for it before joining it to a folder.
std::string SafeDeviceFileName(const std::string& Name) {
    const size_t sep = Name.find_last_of("/\\");
    std::string part = sep == std::string::npos ? Name : Name.substr(sep + 1);
    if (part.empty() || part == "." || part == "..")
        return {};
    // Control characters refuse the whole name rather than being dropped. The cast matters: where
    // char is signed, the bytes of multi-byte characters are negative and would otherwise count as
    // below 0x20.
    for (char c : part)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return {};
    return part;
}

// ---------------------------------------------------------------------------

struct TRSPortableDevices::TFilter {
    // Kinds of object that enter the listing. A folder left out here is still walked for what it
    // contains.
    TRSWPDObjectTypes Types;
    // With this set and Extensions empty, files of all extensions are kept.
    bool UseExtensions = false;
    std::string Extensions;
    bool UseSearch = false;
    std::string Search;
    // How many levels below the start folder are walked: 0 lists the start folder alone, 1 its
    // direct subfolders too, and -1 sets no limit here, leaving the bound to kMaxFolderDepth.
    int32_t MaxDepth = 0;
};

// Without backends of its own the object asks the device module for them again at each refresh and
// each opening, so m_backends is replaced many times in its life.
TRSPortableDevices::TRSPortableDevices() : m_ownBackends(false) {}

// A list given here is kept as it is: m_ownBackends stops RefreshDevices and OpenDevice from
// replacing it with the platform's.
TRSPortableDevices::TRSPortableDevices(std::vector<std::shared_ptr<IPortableDeviceBackend>> Backends)
    : m_backends(std::move(Backends)), m_ownBackends(true) {}

TRSPortableDevices::~TRSPortableDevices() = default;

void TRSPortableDevices::Log(const std::string& Msg) {
    if (OnLog)
        OnLog(this, Msg);
}

// Offers the ID to the backends in order. -ENODEV means "not mine" and passes it on; another
// answer, success or failure, ends the search, so a device that is known but refuses to open
// reports its own error. The caller owns the connection and ends it by letting it go.
std::unique_ptr<IPortableDeviceConnection> TRSPortableDevices::OpenDevice(const std::string& DeviceID) {
    Log("Connecting to: " + DeviceID);
    Log("DeviceValues: Valid");
    // Replaces the vector, so no caller may be iterating m_backends when it opens a device.
    if (!m_ownBackends)
        m_backends = PortableDeviceBackends();
    std::unique_ptr<IPortableDeviceConnection> c;
    // Stays -ENODEV for an empty ID or without backends, so both end in the failure below.
    int32_t r = -ENODEV;
    if (!DeviceID.empty())
        for (const auto& b : m_backends)
            if ((r = OpenPortableDevice(*b, DeviceID, c)) != -ENODEV)
                break;
    if (r != 0 || !c) {
        Log("PortableDev.Open Failure: " + IntToStr(r));
        fLastError = "Unable to open device (" + IntToStr(r) + ")";
        return nullptr;
    }
    Log("Connected to: " + DeviceID);
    return c;
}

// The object that enumeration of a device starts from: the first one reported under the empty ID.
// When that fails or yields nothing, "DEVICE" is used, the same ID CanNavigateToParent treats as
// the top.
std::string TRSPortableDevices::DeviceRoot(IPortableDeviceConnection& C) {
    std::vector<std::string> top;
    if (C.EnumObjects("", top) == 0 && !top.empty())
        return top.front();
    return "DEVICE";
}

// Rebuilds the device list in two passes: first the IDs of all backends, then each device is
// opened for its description. Listed objects are dropped too, so indexes obtained earlier from
// either list no longer hold.
bool TRSPortableDevices::RefreshDevices() {
    fLastError.clear();
    fObjects.clear();
    fDevices.clear();
    fDevicesInitialized = true;
    fObjectsInitialized = false;
    try {
        if (!m_ownBackends)
            m_backends = PortableDeviceBackends();
        std::vector<std::string> ids;
        // All IDs are gathered before the first device is opened, since OpenDevice may replace
        // m_backends and would invalidate this loop.
        for (const auto& b : m_backends) {
            std::vector<std::string> some;
            // One backend that cannot list fails the whole refresh. As no device has been opened
            // by then, the list stays empty, and EnsureDevices tries again on the next need.
            if (const int32_t r = b->ListDevices(some); r != 0)
                throw ERSException(SDeviceListRefreshFailed(r));
            ids.insert(ids.end(), some.begin(), some.end());
        }
        Log("Device count: " + IntToStr(static_cast<int64_t>(ids.size())));
        if (!ids.empty())
            Log("Enumerate devices");
        for (const auto& raw : ids) {
            const std::string id = Trim(raw);
            Log("Device ID: " + id);
            if (id.empty())
                continue;
            // A device that does not open is left out without failing the refresh. The connection
            // lives for this round only, so devices are not held open side by side.
            auto c = OpenDevice(id);
            if (!c)
                continue;
            // A device whose root cannot be enumerated is treated like one without content and
            // hidden as well.
            if (fHideEmptyDevices) {
                std::vector<std::string> children;
                if (c->EnumObjects(DeviceRoot(*c), children) != 0 || children.empty())
                    continue;
            }
            TPortableDeviceInfo info;
            if (!c->GetDeviceInfo(info))
                continue;
            TRSPortableDevice d;
            d.ID = id;
            d.FriendlyName = Trim(info.FriendlyName);
            d.Description = Trim(info.Model);
            d.Manufacturer = Trim(info.Manufacturer);
            // Only the values 0 to 6 are cast to the enum; a larger number, 9 for example, becomes
            // the generic type, so the field never holds a value outside that range.
            d.DeviceType = info.DeviceType <= 6 ? static_cast<TWPDDeviceTypes>(info.DeviceType)
                                                : TWPDDeviceTypes::WPD_DEVICE_TYPE_GENERIC;
            // Taken from the type after the line above, so a device with a number beyond 6 counts
            // as a drive too.
            d.IsDrive = d.DeviceType == TWPDDeviceTypes::WPD_DEVICE_TYPE_GENERIC;
            fDevices.push_back(std::move(d));
        }
        // Opening the devices may have left a failure text; the refresh itself succeeded.
        fLastError.clear();
        return true;
    } catch (const std::exception& e) {
        // Covers a failed listing and whatever a backend or a log handler throws; the text ends up
        // in fLastError and no exception leaves the refresh.
        Log(std::string("Exception: (") + e.what() + ")");
        fLastError = e.what();
        return false;
    }
}

// An empty list is read again on each call, even after a successful refresh, so a device attached
// later appears without an explicit refresh. The price is a new query each time while nothing is
// attached.
void TRSPortableDevices::EnsureDevices() {
    if (!fDevicesInitialized || fDevices.empty())
        RefreshDevices();
}

int32_t TRSPortableDevices::DeviceCount() {
    EnsureDevices();
    return static_cast<int32_t>(fDevices.size());
}

// Answers a copy, which a later refresh cannot invalidate. An index out of range gives a default
// record, recognisable by its empty ID.
TRSPortableDevice TRSPortableDevices::GetDevices(int32_t Index) {
    EnsureDevices();
    if (Index < 0 || Index >= static_cast<int32_t>(fDevices.size()))
        return {};
    return fDevices[static_cast<size_t>(Index)];
}

int32_t TRSPortableDevices::DeviceIDToIndex(const std::string& sDeviceID) {
    EnsureDevices();
    for (size_t i = 0; i < fDevices.size(); ++i)
        if (fDevices[i].ID == sDeviceID)
            return static_cast<int32_t>(i);
    return -1;
}

// DeviceIDToIndex has already made sure of the list, so the index can be used directly.
std::string TRSPortableDevices::LookupDeviceFriendlyName(const std::string& sDeviceID) {
    const int32_t i = DeviceIDToIndex(sDeviceID);
    return i < 0 ? std::string() : fDevices[static_cast<size_t>(i)].FriendlyName;
}

// Reads the list afresh before searching, which also drops the current object listing. The
// friendly name or the model text may match, and the first device in list order wins when several
// share a name.
std::string TRSPortableDevices::LookupDeviceID(const std::string& FriendlyName) {
    if (FriendlyName.empty() || !RefreshDevices())
        return {};
    for (const auto& d : fDevices)
        if (SameText(d.FriendlyName, FriendlyName) || SameText(d.Description, FriendlyName))
            return d.ID;
    return {};
}

// Object IDs belong to one device, so a change of device forgets the folder as well. Setting the
// same ID again returns early and keeps both folder and listing.
void TRSPortableDevices::SetActiveDeviceID(const std::string& Value) {
    if (Value == fActiveDeviceID)
        return;
    fActiveDeviceID = Value;
    fActiveFolderID.clear();
    fObjectsInitialized = false;
}

void TRSPortableDevices::SetActiveFolderID(const std::string& Value) {
    if (Value == fActiveFolderID)
        return;
    fActiveFolderID = Value;
    // Only marks the listing as out of date; the device is asked when objects are next needed,
    // through EnsureListing.
    fObjectsInitialized = false;
}

// Reads the active folder on first need, without subfolders. ListFolder sets the flag at its
// start, so this does not call itself again and a failed listing is not repeated until the device
// or folder changes or the devices are refreshed.
void TRSPortableDevices::EnsureListing() {
    if (!fObjectsInitialized)
        NavigateToFolderID(fActiveDeviceID, fActiveFolderID, false,
                           {TRSWPDObjectType::rswFile, TRSWPDObjectType::rswFolder});
}

int32_t TRSPortableDevices::ObjectCount() {
    EnsureListing();
    return static_cast<int32_t>(fObjects.size());
}

// A copy, or a default record with an empty ID when the index is out of range. The methods taking
// an index test that ID instead of checking the range themselves.
TRSWPDObject TRSPortableDevices::GetObjects(int32_t Index) {
    EnsureListing();
    if (Index < 0 || Index >= static_cast<int32_t>(fObjects.size()))
        return {};
    return fObjects[static_cast<size_t>(Index)];
}

int32_t TRSPortableDevices::ObjectIDToIndex(const std::string& sObjectID) {
    EnsureListing();
    for (size_t i = 0; i < fObjects.size(); ++i)
        if (fObjects[i].ID == sObjectID)
            return static_cast<int32_t>(i);
    return -1;
}

bool TRSPortableDevices::ObjectIsFolder(const std::string& sObjectID) {
    // An unknown ID becomes -1, which the index version answers with false.
    return ObjectIsFolder(ObjectIDToIndex(sObjectID));
}

bool TRSPortableDevices::ObjectIsFolder(int32_t Index) {
    EnsureListing();
    return Index >= 0 && Index < static_cast<int32_t>(fObjects.size()) &&
           fObjects[static_cast<size_t>(Index)].ObjectType == TRSWPDObjectType::rswFolder;
}

bool TRSPortableDevices::ReadObjectRecord(IPortableDeviceConnection& C, const std::string& ID,
                                          TRSWPDObject& Rec) {
    // Reset and given its ID before the device is asked, so even after a false answer Rec belongs
    // to this object and holds nothing of an earlier one.
    Rec = TRSWPDObject{};
    Rec.ID = ID;
    TPortableObjectInfo info;
    if (!C.GetObjectInfo(ID, info))
        return false;
    // Trim serves the test only: a name of blanks is replaced by the object ID, while another name
    // keeps its spaces exactly as the device gave them.
    Rec.Filename = Trim(info.OriginalFileName).empty() ? ID : info.OriginalFileName;
    Rec.FriendlyName = info.Name;
    Rec.ObjectType = IsFolderKind(info.Kind) ? TRSWPDObjectType::rswFolder : TRSWPDObjectType::rswFile;
    Rec.IsSystem = info.IsSystem;
    // In a listing only objects that are both hidden and system count as hidden.
    Rec.IsHidden = info.IsSystem && info.IsHidden;
    Rec.DateCreated = info.DateCreated;
    Rec.DateModified = info.DateModified;
    Rec.SizeBytes = info.Size;
    return true;
}

// The deepest folder level a listing walks into below its start folder.
constexpr int32_t kMaxFolderDepth = 256;

// Walks depth first and appends what passes the filter to fObjects, a folder before its contents.
// The filter decides about listing, not about walking: a search for "img*" also looks inside
// folders whose own names do not match.
bool TRSPortableDevices::Enumerate(IPortableDeviceConnection& C, const std::string& ParentID,
                                   const std::string& BasePath, int32_t Depth, const TFilter& F,
                                   std::set<std::string>& Walked) {
    Log("Enumerate Folder: " + ParentID);
    std::vector<std::string> children;
    if (const int32_t r = C.EnumObjects(ParentID, children); r != 0) {
        Log("EnumObjects Failure: " + IntToStr(r));
        // At depth 0 this fails the listing. Deeper down the walk goes on and may end with true
        // while this text remains in fLastError.
        fLastError = "Unable to enumerate objects (" + IntToStr(r) + ")";
        // A failing subfolder is skipped; only the start folder fails the listing.
        return Depth != 0;
    }
    for (const auto& child : children) {
        TRSWPDObject rec;
        ReadObjectRecord(C, child, rec);
        // Joins with exactly one backslash: the base "o1" and the name "DCIM" give "o1\DCIM", a
        // base already ending in one gets no second, and an empty base gives the name alone.
        rec.Path = BasePath.empty()
                       ? rec.FriendlyName
                       : (BasePath.back() == '\\' ? BasePath : BasePath + "\\") + rec.FriendlyName;
        // The tests are joined by "and", each one running only when those before it passed: kind,
        // then extension, then search text.
        bool keep = F.Types.Contains(rec.ObjectType);
        if (keep && F.UseExtensions && !F.Extensions.empty())
            keep = FileExtInList(rec.Filename, F.Extensions);
        // Folders are matched by the name shown for them, files by their file name with extension.
        if (keep && F.UseSearch)
            keep = NameMatches(
                rec.ObjectType == TRSWPDObjectType::rswFolder ? rec.FriendlyName : rec.Filename, F.Search);
        // Kind and path are taken out before rec is moved into the list; afterwards its strings
        // may no longer be read.
        const bool folder = rec.ObjectType == TRSWPDObjectType::rswFolder;
        const std::string path = rec.Path;
        if (keep)
            fObjects.push_back(std::move(rec));
        // Mended: every folder is walked once in a listing, however often a device names it (a
        // phone may report any parent: a folder inside itself or below itself was walked until
        // the stack ran out, and one named in several folders was walked again from each, so
        // a chain of such folders took time exponential in its length), and the walk stops at
        // kMaxFolderDepth levels (each level is a frame of this walk).
        if (folder && (F.MaxDepth == -1 || Depth < F.MaxDepth) && Depth + 1 <= kMaxFolderDepth &&
            Walked.insert(child).second) {
            Log("Process sub-folder at depth " + IntToStr(Depth + 1));
            // The answer is not needed: below the start folder a failure returns true anyway.
            Enumerate(C, child, path, Depth + 1, F, Walked);
        }
    }
    return true;
}

// Common ground of the listings: sets the active device and folder, empties the old result, opens
// the device and walks from the start folder. The result is left in fObjects, in walking order;
// sorting is up to the caller.
bool TRSPortableDevices::ListFolder(const std::string& sDeviceID, const std::string& sFolderID,
                                    const TFilter& F, bool RequireDevice) {
    fLastError.clear();
    // Must come before the folder is set, because a change of device clears fActiveFolderID. An
    // empty device ID keeps the active device.
    if (!sDeviceID.empty())
        SetActiveDeviceID(sDeviceID);
    fActiveFolderID = sFolderID;
    // Set before anything can fail, so a failed attempt counts as an empty listing rather than
    // being started again by each call of EnsureListing.
    fObjectsInitialized = true;
    fObjects.clear();
    // With RequireDevice a missing device answers false without an error text. Otherwise the empty
    // ID goes on to OpenDevice, which fails and sets one.
    if (RequireDevice && fActiveDeviceID.empty())
        return false;
    auto c = OpenDevice(fActiveDeviceID);
    if (!c)
        return false;
    Log("Content: Valid");
    const std::string start = sFolderID.empty() ? DeviceRoot(*c) : sFolderID;
    // The start folder counts as walked from the beginning, so a folder below that names it again
    // does not list it twice.
    std::set<std::string> walked{start};
    return Enumerate(*c, start, sFolderID, 0, F, walked);
}

void TRSPortableDevices::SortListing() {
    // Folders come before files, then names are ordered without regard to ASCII case: "a", "B",
    // "c". Being stable, the sort keeps the device's order among equal names.
    std::stable_sort(fObjects.begin(), fObjects.end(), [](const TRSWPDObject& a, const TRSWPDObject& b) {
        if (a.ObjectType != b.ObjectType)
            return a.ObjectType == TRSWPDObjectType::rswFolder;
        return AsciiUpper(a.FriendlyName) < AsciiUpper(b.FriendlyName);
    });
}

bool TRSPortableDevices::NavigateToFolderID(const std::string& sDeviceID, const std::string& sFolderID,
                                            bool bIncludeSubFolders, TRSWPDObjectTypes GetTypes) {
    TFilter f;
    f.Types = GetTypes;
    f.MaxDepth = bIncludeSubFolders ? -1 : 0;
    const bool ok = ListFolder(sDeviceID, sFolderID, f, false);
    // A listing with subfolders is left in walking order, so the contents of a folder stay behind
    // it.
    if (fSorted && !bIncludeSubFolders)
        SortListing();
    return ok;
}

bool TRSPortableDevices::NavigateToFolderID(const std::string& sFolderID, bool bIncludeSubFolders,
                                            TRSWPDObjectTypes GetTypes) {
    // With a folder active, the ID is taken to belong to the active device. Without one the device
    // is unknown, and each listed device is tried until one can list the folder.
    if (!fActiveFolderID.empty())
        return NavigateToFolderID(fActiveDeviceID, sFolderID, bIncludeSubFolders, GetTypes);
    if (!RefreshDevices())
        return false;
    const std::vector<TRSPortableDevice> devices = fDevices;
    // An ID equal to the device's own stands for its root and is passed on as an empty folder.
    for (const auto& d : devices)
        if (NavigateToFolderID(d.ID, d.ID == sFolderID ? std::string() : sFolderID, bIncludeSubFolders,
                               GetTypes))
            return true;
    // The attempts left the ID as the active folder; clearing it lets the next call search all
    // devices again.
    fActiveFolderID.clear();
    return false;
}

// Finds a folder by its path of names and returns its ID, or an empty text. Target must end in a
// backslash, as the paths built here do. Walked is shared by the whole search, so the number of
// folders entered is bounded by the folders that exist.
std::string TRSPortableDevices::ResolvePath(IPortableDeviceConnection& C, const std::string& ParentID,
                                            const std::string& ParentPath, const std::string& Target,
                                            std::set<std::string>& Walked) {
    std::vector<std::string> children;
    if (const int32_t r = C.EnumObjects(ParentID, children); r != 0) {
        Log("EnumObjects Failure: " + IntToStr(r));
        return {};
    }
    const std::string target = AsciiUpper(Target);
    for (const auto& child : children) {
        TPortableObjectInfo info;
        // An object that gives no information is passed over like a file; the search goes on with
        // its neighbours.
        if (!C.GetObjectInfo(child, info) || !IsFolderKind(info.Kind))
            continue;
        // The closing backslash makes whole names compare: "DC\" is not a prefix of "DCIM\100\",
        // though "DC" would be. Only "DCIM\" leads on to the next level.
        const std::string path = ParentPath + info.Name + "\\";
        const std::string upper = AsciiUpper(path);
        if (upper == target)
            return child;
        // Each folder is searched once, however often the device names it.
        if (target.compare(0, upper.size(), upper) == 0 && Walked.insert(child).second) {
            Log("Process sub-folder...");
            // An empty answer does not end the loop, since another folder of the same name may
            // still hold the rest of the path.
            if (std::string found = ResolvePath(C, child, path, Target, Walked); !found.empty())
                return found;
        }
    }
    return {};
}

bool TRSPortableDevices::NavigateToFolderPath(const std::string& sDeviceID, const std::string& sPath,
                                              bool bIncludeSubFolders, TRSWPDObjectTypes GetTypes) {
    std::string device = sDeviceID, path = sPath;
    if (IsWPDPath(path)) {
        // The search starts behind the four characters of either prefix, whose own backslashes
        // would otherwise be found. "WPD:Camera\DCIM" has the separator at 10 and splits into
        // "WPD:Camera" and "DCIM"; without a separator the whole text is the device.
        const size_t sep = path.find('\\', 4);
        if (sep == std::string::npos) {
            device = path;
            path.clear();
        } else {
            device = path.substr(0, sep);
            path = path.substr(sep + 1);
        }
        if (device.compare(0, 4, "WPD:") == 0)
            device.erase(0, 4);
    }
    if (!device.empty() && device.compare(0, 4, "\\\\?\\") != 0)
        device = LookupDeviceID(device);
    // Cleared after the lookup, whose refresh may have left a text of its own.
    fLastError.clear();
    if (device.empty() && path.empty())
        return false;
    if (!device.empty())
        SetActiveDeviceID(device);
    std::string folder;
    {
        // The enclosing block ends this connection before NavigateToFolderID opens the device
        // again for the listing.
        auto c = OpenDevice(fActiveDeviceID);
        if (!c)
            return false;
        const std::string root = DeviceRoot(*c);
        if (path.empty())
            folder = root;
        else {
            std::set<std::string> walked;
            // The backslash is added when missing because ResolvePath only matches targets that
            // end in one: "DCIM" is searched as "DCIM\".
            folder = ResolvePath(*c, root, "", path.back() == '\\' ? path : path + "\\", walked);
            if (folder.empty()) {
                fLastError = "Unable to locate path: " + path;
                return false;
            }
        }
    }
    return NavigateToFolderID(fActiveDeviceID, folder, bIncludeSubFolders, GetTypes);
}

bool TRSPortableDevices::NavigateToFolderPath(const std::string& sPath, bool bIncludeSubFolders,
                                              TRSWPDObjectTypes GetTypes) {
    return NavigateToFolderPath(std::string(), sPath, bIncludeSubFolders, GetTypes);
}

bool TRSPortableDevices::NavigateToParent() {
    if (fActiveFolderID.empty())
        return false;
    TRSWPDObjectAdvancedProps props;
    if (!GetObjectAdvancedProps(fActiveDeviceID, fActiveFolderID, props))
        return false;
    // The parent is the one the device reports. If it reports none, the empty ID makes ListFolder
    // start at the device's root.
    return NavigateToFolderID(fActiveDeviceID, props.ParentID, false,
                              {TRSWPDObjectType::rswFile, TRSWPDObjectType::rswFolder});
}

// Answered from the stored ID alone, without opening the device, so it is cheap enough for
// updating a button.
bool TRSPortableDevices::CanNavigateToParent() const {
    return !fActiveFolderID.empty() && fActiveFolderID != "DEVICE";
}

// Lists files only, by extension, down to iMaxDepth levels below the folder. Unlike plain
// navigation it insists on a device, given or already active.
bool TRSPortableDevices::FindFilesOfType(const std::string& sDeviceID, const std::string& sFolderID,
                                         const std::string& sFileExtensions, int32_t iMaxDepth) {
    TFilter f;
    f.Types = {TRSWPDObjectType::rswFile};
    f.UseExtensions = true;
    f.Extensions = sFileExtensions;
    f.MaxDepth = iMaxDepth;
    const bool ok = ListFolder(sDeviceID, sFolderID, f, true);
    // Large results stay in walking order: 4999 objects are sorted, 5000 are not.
    if (fSorted && fObjects.size() < 5000)
        SortListing();
    return ok;
}

bool TRSPortableDevices::FindFilesOfType(const std::string& sFolderID, const std::string& sFileExtensions,
                                         int32_t iMaxDepth) {
    return FindFilesOfType(std::string(), sFolderID, sFileExtensions, iMaxDepth);
}

// As FindFilesOfType, but by name with the star rule of NameMatches and with the object kinds
// chosen by the caller, so folders can be found too.
bool TRSPortableDevices::FindFilesByName(const std::string& sDeviceID, const std::string& sFolderID,
                                         const std::string& sSearchText, TRSWPDObjectTypes GetTypes,
                                         int32_t iMaxDepth) {
    TFilter f;
    f.Types = GetTypes;
    f.UseSearch = true;
    f.Search = sSearchText;
    f.MaxDepth = iMaxDepth;
    const bool ok = ListFolder(sDeviceID, sFolderID, f, true);
    if (fSorted && fObjects.size() < 5000)
        SortListing();
    return ok;
}

bool TRSPortableDevices::FindFilesByName(const std::string& sFolderID, const std::string& sSearchText,
                                         TRSWPDObjectTypes GetTypes, int32_t iMaxDepth) {
    return FindFilesByName(std::string(), sFolderID, sSearchText, GetTypes, iMaxDepth);
}

// Resolves a path without listing it. The active folder is kept unless sDeviceID differs from the
// active device, in which case SetActiveDeviceID clears it.
std::string TRSPortableDevices::PathToFolderID(const std::string& sDeviceID, const std::string& sPath) {
    if (sPath.empty())
        return {};
    fLastError.clear();
    if (!sDeviceID.empty())
        SetActiveDeviceID(sDeviceID);
    auto c = OpenDevice(fActiveDeviceID);
    if (!c)
        return {};
    std::set<std::string> walked;
    const std::string found =
        ResolvePath(*c, DeviceRoot(*c), "", sPath.back() == '\\' ? sPath : sPath + "\\", walked);
    if (found.empty())
        fLastError = "Unable to locate path: " + sPath;
    return found;
}

std::string TRSPortableDevices::PathToFolderID(const std::string& sPath) {
    return PathToFolderID(std::string(), sPath);
}

// The one way object bytes are fetched, for streams and files alike. Whole tells whether the
// object itself was read rather than a thumbnail, and DeclaredSize is 0 when there is no size to
// compare. Both keep these defaults on failure.
bool TRSPortableDevices::ReadInto(const std::string& sDeviceID, const std::string& sObjectID, bool Thumbnail,
                                  const std::function<bool(const uint8_t*, size_t)>& Sink, bool* Whole,
                                  uint64_t* DeclaredSize) {
    fLastError.clear();
    if (Whole)
        *Whole = false;
    if (DeclaredSize)
        *DeclaredSize = 0;
    auto c = OpenDevice(sDeviceID);
    if (!c)
        return false;
    Log("Content: Valid");
    bool delivered = false;
    auto sink = [&](const uint8_t* Data, size_t Size) {
        // Noted before Sink runs, so a thumbnail that broke off after its first block is not
        // followed by the object itself, which would mix both in one destination.
        delivered = true;
        return Sink(Data, Size);
    };
    int32_t r = c->ReadObject(sObjectID, Thumbnail, sink);
    // True for the object's own bytes, even when they were sent because no thumbnail could be had.
    // A move depends on it: a mere thumbnail must not lead to deleting the original.
    bool whole = !Thumbnail;
    // An object without a thumbnail is copied itself.
    if (r != 0 && Thumbnail && !delivered) {
        r = c->ReadObject(sObjectID, false, sink);
        whole = true;
    }
    if (r != 0) {
        Log("Stream failure: " + IntToStr(r));
        return false;
    }
    Log("Stream: Valid");
    if (Whole)
        *Whole = whole;
    // Asked only after a successful read of the object itself; the size of the object says nothing
    // about its thumbnail.
    TPortableObjectInfo info;
    if (DeclaredSize && whole && c->GetObjectInfo(sObjectID, info) &&
        info.Kind == TPortableObjectKind::pokFile)
        *DeclaredSize = info.Size;
    return true;
}

bool TRSPortableDevices::CopyStreamFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                                              TStream* DestStream, bool Thumbnail) {
    const bool ok = ReadInto(sDeviceID, sObjectID, Thumbnail, [&](const uint8_t* Data, size_t Size) {
        // Without a destination the bytes are read and dropped, which merely tests that the object
        // can be read. A short write answers false to the backend.
        return !DestStream ||
               DestStream->Write(Data, static_cast<int64_t>(Size)) == static_cast<int64_t>(Size);
    });
    // Rewound so the caller can read from the start; after a failure the position and any bytes
    // already written stay as they are.
    if (ok && DestStream)
        DestStream->SetPosition(0);
    return ok;
}

bool TRSPortableDevices::CopyStreamFromDevice(int32_t Index, TStream* DestStream, bool Thumbnail) {
    const TRSWPDObject rec = GetObjects(Index);
    return !rec.ID.empty() && CopyStreamFromDevice(fActiveDeviceID, rec.ID, DestStream, Thumbnail);
}

bool TRSPortableDevices::CopyFileFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                                            const std::string& sDestFilename, bool Thumbnail, bool MoveFile) {
    // The plain form replaces an existing file and drops the details; its answer still covers the
    // check and, for a move, the deletion.
    TRSDeviceCopy copy;
    return CopyFileFromDevice(sDeviceID, sObjectID, sDestFilename, Thumbnail, MoveFile,
                              TRSDeviceCopyCollision::dccReplace, copy);
}

bool TRSPortableDevices::CopyFileFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                                            const std::string& sDestFilename, bool Thumbnail, bool MoveFile,
                                            TRSDeviceCopyCollision Collision, TRSDeviceCopy& Result) {
    // Receives into a pending save file, gives it its name, checks the named file against the
    // received bytes and only then deletes the object for a move. Result records how far it came,
    // so a caller can tell an unwritten file from one written but not confirmed.
    Result = TRSDeviceCopy{};
    const bool freeName = Collision == TRSDeviceCopyCollision::dccFreeName;
    const size_t slash = sDestFilename.rfind('/');
    // Keeps the slash, so folder and base join without another: "/a/b.jpg" splits into "/a/" and
    // "b.jpg". A bare name has an empty folder.
    const std::string folder =
        slash == std::string::npos ? std::string() : sDestFilename.substr(0, slash + 1);
    const std::string base = sDestFilename.substr(folder.size());
    std::string dest = freeName ? folder + FreeNameInFolder(folder, base) : sDestFilename;
    TSafeSaveFile save;
    if (!BeginNewFileSave(dest, save, !freeName)) {
        fLastError = "Unable to create file: " + dest + " (" + std::strerror(errno) + ")";
        return false;
    }
    THandleStream out(save.Handle);
    TReceivedBytes received;
    bool whole = false;
    uint64_t declared = 0;
    bool ok = ReadInto(
        sDeviceID, sObjectID, Thumbnail,
        [&](const uint8_t* Data, size_t Size) {
            // Each block enters the digest before the file, and a failure of either stops the
            // transfer. The digest thus stands for what the device sent, not for what reached the
            // disk.
            return received.Add(Data, Size) &&
                   out.Write(Data, static_cast<int64_t>(Size)) == static_cast<int64_t>(Size);
        },
        &whole, &declared);
    if (ok) {
        int err = FinishSafeSave(save);
        // A name taken meanwhile: the next free one.
        for (int32_t i = 0; err == EEXIST && freeName && i < 100; ++i) {
            // Only the target name changes; the bytes already received are kept, so nothing is
            // transferred again. After 100 further names the error stands.
            dest = folder + FreeNameInFolder(folder, base);
            save.Target = dest;
            err = FinishSafeSave(save);
        }
        if (err != 0) {
            if (save.Pending)
                AbandonSafeSave(save);
            fLastError = "Unable to write file: " + dest + " (" + std::strerror(err) + ")";
            ok = false;
        }
    } else
        AbandonSafeSave(save);
    if (ok) {
        // Set before the check: the file exists under this name from here on, even if it turns out
        // not to hold the right bytes.
        Result.Written = true;
        Result.FileName = dest;
        // Needs save.Handle still open, since HeldBy compares the named file with it; the close
        // must stay below. The declared size is a second test that notices a transfer ending early
        // without an error, and 0 means no size to compare.
        Result.Verified =
            received.HeldBy(save.Handle, dest) && (declared == 0 || declared == received.Count());
        if (!Result.Verified) {
            fLastError = "The file does not hold the object's bytes: " + dest;
            Log(fLastError);
        }
    }
    if (save.Handle >= 0)
        close(save.Handle);
    // Only an object whose own bytes are in the file is deleted.
    if (Result.Verified && MoveFile && whole) {
        std::string text;
        // DeleteIDs opens a connection of its own; the one used for reading ended with ReadInto.
        // One ID is sent, so one result is expected.
        Result.Deleted = DeleteIDs(sDeviceID, {sObjectID}, sObjectID, true, text) == 1;
    }
    // A move counts as done only when the object is gone from the device. If deletion fails the
    // answer is false, although the confirmed file remains and Result says so.
    return Result.Written && Result.Verified && (!MoveFile || Result.Deleted);
}

bool TRSPortableDevices::CopyFileFromDevice(int32_t Index, const std::string& sDestFilename, bool Thumbnail,
                                            bool MoveFile) {
    const TRSWPDObject rec = GetObjects(Index);
    return !rec.ID.empty() && CopyFileFromDevice(fActiveDeviceID, rec.ID, sDestFilename, Thumbnail, MoveFile);
}

int32_t TRSPortableDevices::CopyFileFromDevice(const TStrings& Indexes, const std::string& sDestFolder,
                                               bool Thumbnail, bool MoveFile) {
    return CopyFileFromDevice(Indexes, sDestFolder, Thumbnail, MoveFile, false, false);
}

// Copies the listed objects whose indexes are given as texts. It stops at the first failure with
// -1; files copied before that stay, and with MoveFile their objects are already gone from the
// device.
int32_t TRSPortableDevices::CopyFileFromDevice(const TStrings& Indexes, const std::string& sDestFolder,
                                               bool Thumbnail, bool MoveFile, bool RenameOnCollision,
                                               bool ShowConfirmation) {
    EnsureListing();
    const std::string folder =
        sDestFolder.empty() || sDestFolder.back() == '/' ? sDestFolder : sDestFolder + "/";
    int32_t copied = 0;
    for (int32_t i = 0; i < Indexes.Count(); ++i) {
        // A text that is not a number becomes -1 and yields an empty record, whose empty name ends
        // the copy below.
        const TRSWPDObject rec = GetObjects(StrToIntDef(Trim(Indexes[i]), -1));
        // Only the last component of the device's name is used, so an object called "x/b.jpg" is
        // written as "b.jpg" directly in the folder.
        const std::string name = SafeDeviceFileName(rec.Filename);
        if (name.empty()) {
            fLastError = "Unsafe file name: " + rec.Filename;
            return -1;
        }
        if (rec.ID.empty())
            return -1;
        const std::string dest = folder + name;
        TRSDeviceCopyCollision collision = TRSDeviceCopyCollision::dccReplace;
        struct stat st {};
        // lstat looks at the name itself, so a symbolic link counts as taken even when its target
        // does not exist.
        if (::lstat(dest.c_str(), &st) == 0) {
            // Renaming goes before asking: with both flags set no question appears. With neither,
            // the existing file is replaced without a question.
            if (RenameOnCollision) {
                collision = TRSDeviceCopyCollision::dccFreeName;
            } else if (ShowConfirmation) {
                const TModalResult r =
                    MessageDlg("Replace the existing \"" + dest + "\"?", TMsgDlgType::mtConfirmation,
                               {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
                if (r == TModalResult::mrCancel)
                    return -1;
                if (r != TModalResult::mrYes)
                    continue; // kept, and so is the object on the device
            }
        }
        TRSDeviceCopy copy;
        // Neither copying nor deleting on the device changes fObjects, so the remaining indexes
        // still mean the same objects during a move.
        if (!CopyFileFromDevice(fActiveDeviceID, rec.ID, dest, Thumbnail, MoveFile, collision, copy))
            return -1;
        ++copied;
    }
    return copied;
}

bool TRSPortableDevices::CopyFileToDevice(const std::string& sDeviceID, const std::string& sFolderID,
                                          const std::string& sSourceFilename, bool MoveFile) {
    // Both IDs are required here; the active device and folder are not used in their place.
    if (sDeviceID.empty() || sFolderID.empty())
        return false;
    fLastError.clear();
    auto c = OpenDevice(sDeviceID);
    if (!c)
        return false;
    Log("Content: Valid");
    Log("Copying " + sSourceFilename + " to folder: " + sFolderID);
    const int fd = open(sSourceFilename.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The open file itself is examined rather than its name, so the checked file is the one read.
    // It must be a regular file because its size is announced to the device below.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fLastError = "Unable to open file: " + sSourceFilename;
        if (fd >= 0)
            close(fd);
        return false;
    }
    const std::string name = ExtractFileName(sSourceFilename);
    std::unique_ptr<IPortableObjectWriter> writer;
    bool ok = false;
    // The size is announced before the first byte is sent, taken from fstat above.
    if (const int32_t r = c->CreateObject(sFolderID, name, static_cast<uint64_t>(st.st_size), writer);
        r != 0 || !writer)
        Log("CreateObject failure: " + IntToStr(r));
    else {
        Log("Stream: Valid");
        uint8_t block[1024];
        bool failed = false;
        for (;;) {
            const ssize_t n = read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                Log("Read failure: " + IntToStr(-errno));
                failed = true;
                break;
            }
            Log("Bytes read: " + IntToStr(n));
            // End of file leaves failed unset, the one way out of this loop that leads to the
            // commit.
            if (n == 0)
                break;
            // The first failing write ends the copy: nothing is committed.
            if (const int32_t w = writer->Write(block, static_cast<size_t>(n)); w != 0) {
                Log("Write failure: " + IntToStr(w));
                failed = true;
                break;
            }
        }
        if (!failed) {
            ok = writer->Commit() == 0;
            Log(ok ? "File copied" : "Commit failure!");
        }
        writer.reset();
    }
    close(fd);
    // The local file goes only after the device accepted the commit. The outcome of unlink does
    // not change the answer, which speaks of the copy.
    if (ok && MoveFile)
        unlink(sSourceFilename.c_str());
    return ok;
}

int32_t TRSPortableDevices::CopyFileToDevice(const std::string& sDeviceID, const std::string& sFolderID,
                                             const TStrings& SourceFilenames, bool MoveFile) {
    // Stops at the first failure. Files sent before it stay on the device and, when moving, are
    // already removed locally, so -1 does not mean that nothing happened.
    for (int32_t i = 0; i < SourceFilenames.Count(); ++i)
        if (!CopyFileToDevice(sDeviceID, sFolderID, SourceFilenames[i], MoveFile))
            return -1;
    return SourceFilenames.Count();
}

// Behind all deletions. -1 means the device did not open or the call failed as a whole. LogID only
// serves the log and is empty for lists of objects.
int32_t TRSPortableDevices::DeleteIDs(const std::string& sDeviceID, const std::vector<std::string>& IDs,
                                      const std::string& LogID, bool bDeleteSubObjects,
                                      std::string& sResultText) {
    sResultText.clear();
    auto c = OpenDevice(sDeviceID);
    if (!c)
        return -1;
    Log("Deleting file: " + LogID);
    std::vector<int32_t> results;
    const int32_t r = c->DeleteObjects(IDs, bDeleteSubObjects, results);
    if (!results.empty()) {
        // The text describes the first object's result only, and is set even when the call as a
        // whole failed.
        sResultText = CodeText(results.front());
        Log("Delete: " + sResultText);
    }
    return r == 0 ? static_cast<int32_t>(results.size()) : -1;
}

int32_t TRSPortableDevices::DeleteFromDevice(const std::string& sDeviceID, const TStrings& ssObjectIDs,
                                             bool bDeleteSubObjects, std::string& sResultText) {
    std::vector<std::string> ids;
    for (int32_t i = 0; i < ssObjectIDs.Count(); ++i)
        ids.push_back(ssObjectIDs[i]);
    return DeleteIDs(sDeviceID, ids, std::string(), bDeleteSubObjects, sResultText);
}

int32_t TRSPortableDevices::DeleteFromDevice(const std::string& sDeviceID, const TStrings& ssObjectIDs,
                                             bool bDeleteSubObjects) {
    std::string text;
    return DeleteFromDevice(sDeviceID, ssObjectIDs, bDeleteSubObjects, text);
}

int32_t TRSPortableDevices::DeleteFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                                             bool bDeleteSubObjects) {
    std::string text;
    return DeleteFromDevice(sDeviceID, sObjectID, bDeleteSubObjects, text);
}

int32_t TRSPortableDevices::DeleteFromDevice(const std::string& sDeviceID, const std::string& sObjectID,
                                             bool bDeleteSubObjects, std::string& sResultText) {
    return DeleteIDs(sDeviceID, {sObjectID}, sObjectID, bDeleteSubObjects, sResultText);
}

int32_t TRSPortableDevices::DeleteFromDevice(const TStrings& Indexes, bool bDeleteSubObjects) {
    EnsureListing();
    std::vector<std::string> ids;
    for (int32_t i = 0; i < Indexes.Count(); ++i)
        ids.push_back(GetObjects(StrToIntDef(Trim(Indexes[i]), -1)).ID);
    std::string text;
    return DeleteIDs(fActiveDeviceID, ids, std::string(), bDeleteSubObjects, text);
}

bool TRSPortableDevices::Cancel() {
    if (fActiveDeviceID.empty())
        return false;
    auto c = OpenDevice(fActiveDeviceID);
    return c && c->Cancel() == 0;
}

// Opens the device for one query and fills DestProps only when it succeeds, so the caller's record
// is untouched after false. NavigateToParent takes the parent from here.
bool TRSPortableDevices::GetObjectAdvancedProps(const std::string& sDeviceID, const std::string& sObjectID,
                                                TRSWPDObjectAdvancedProps& DestProps) {
    if (sDeviceID.empty())
        return false;
    auto c = OpenDevice(sDeviceID);
    if (!c)
        return false;
    TPortableObjectInfo info;
    if (!c->GetObjectInfo(sObjectID, info))
        return false;
    DestProps = TRSWPDObjectAdvancedProps{};
    DestProps.ObjectID = sObjectID;
    DestProps.ParentID = info.ParentID;
    DestProps.FriendlyName = info.Name;
    DestProps.Filename = info.OriginalFileName;
    DestProps.PersistentUniqueID = info.PersistentUniqueID;
    if (IsFolderKind(info.Kind)) {
        DestProps.ObjectFormat = _WPD_OBJECT_FORMAT_PROPERTIES_ONLY;
        // Ordinary folders and the other non-file objects, such as a storage, share the format but
        // differ in content type.
        DestProps.ContentType = info.Kind == TPortableObjectKind::pokFolder
                                    ? _WPD_CONTENT_TYPE_FOLDER
                                    : _WPD_CONTENT_TYPE_FUNCTIONAL_OBJECT;
    } else {
        // The shown name stands in when no file name was given. Format and type then follow from
        // its extension: "clip.3GP" is a 3GP video, and a name without an extension is unknown in
        // both.
        const std::string& name = info.OriginalFileName.empty() ? info.Name : info.OriginalFileName;
        DestProps.ObjectFormat = WPDObjectFormatOfName(name);
        DestProps.ContentType = WPDContentTypeOfName(name);
    }
    // The device's flag as it is, unlike in ReadObjectRecord, where an object counts as hidden
    // only when it is a system object too. The same object can therefore differ between the two.
    DestProps.IsHidden = info.IsHidden;
    DestProps.IsSystem = info.IsSystem;
    DestProps.DateCreated = info.DateCreated;
    DestProps.DateModified = info.DateModified;
    DestProps.SizeBytes = info.Size;
    return true;
}

bool TRSPortableDevices::GetObjectAdvancedProps(const std::string& sObjectID,
                                                TRSWPDObjectAdvancedProps& DestProps) {
    return GetObjectAdvancedProps(fActiveDeviceID, sObjectID, DestProps);
}

bool TRSPortableDevices::GetObjectAdvancedProps(int32_t Index, TRSWPDObjectAdvancedProps& DestProps) {
    const TRSWPDObject rec = GetObjects(Index);
    return !rec.ID.empty() && GetObjectAdvancedProps(fActiveDeviceID, rec.ID, DestProps);
}

std::string TRSPortableDevices::LookupObjectFriendlyName(const std::string& sDeviceID,
                                                         const std::string& sObjectID) {
    // Naming another device makes it the active one, which clears the active folder and marks the
    // listing as out of date.
    if (!sDeviceID.empty())
        SetActiveDeviceID(sDeviceID);
    TRSWPDObjectAdvancedProps props;
    return GetObjectAdvancedProps(fActiveDeviceID, sObjectID, props) ? props.FriendlyName : std::string();
}

std::string TRSPortableDevices::LookupObjectFriendlyName(const std::string& sObjectID) {
    return LookupObjectFriendlyName(std::string(), sObjectID);
}

bool TRSPortableDevices::EnumDeviceProperties(const std::string& sDeviceID, TStrings& ssDest) {
    // Cleared before the device is opened, so no lines of an earlier call remain after a failure.
    ssDest.Clear();
    auto c = OpenDevice(sDeviceID);
    if (!c)
        return false;
    TPortableDeviceCapabilities caps;
    // A device that opens but describes no capabilities is no failure: the list is empty and the
    // answer true.
    if (!c->GetCapabilities(caps))
        return true;
    ssDest.Add("Category Count: " + IntToStr(static_cast<int64_t>(caps.Categories.size())));
    for (size_t i = 0; i < caps.Categories.size(); ++i) {
        const auto& cat = caps.Categories[i];
        // Numbers in the text start at 1, so Categories[0] is shown as "Category 1"; the objects
        // below are counted the same way.
        ssDest.Add("Category " + IntToStr(static_cast<int64_t>(i + 1)) + ": " + cat.Name);
        ssDest.Add("Category Objects Count: " + IntToStr(static_cast<int64_t>(cat.Objects.size())));
        for (size_t j = 0; j < cat.Objects.size(); ++j)
            ssDest.Add("Category Object " + IntToStr(static_cast<int64_t>(j + 1)) + ": " + cat.Objects[j]);
        ssDest.Add("Content types: " + JoinComma(cat.ContentTypes));
    }
    ssDest.Add("Supported Commands: " + JoinComma(caps.Commands));
    return true;
}

} // namespace rs
