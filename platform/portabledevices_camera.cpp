// The camera backend of the portable devices, over the device module's table.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "ownmodules.h"
#include "portabledevices.h"
#include "portabledevices_p.h"
#include "rsdevice_module_p.h"

namespace rs {

namespace {

// Lists, opens and serves cameras through the device module's function table. The backend builds
// device IDs from a port and a model; the shared Open strips the scheme, and OpenPlace turns the
// rest into a connection that owns the camera handle. Objects are addressed by path, so the
// connection splits an ID into folder and name and searches the camera's listings to learn what it
// names. Lists and texts the module hands out are copied, then given back to its Free. A writer
// borrows the connection's handle and has to commit before the connection is destroyed.
const std::string kCameraScheme = "\\\\?\\gphoto2#";

using portabledevice_detail::DeviceModuleTable;
using portabledevice_detail::SafeObjectName;
using portabledevice_detail::TakeModuleList;
using portabledevice_detail::TModuleBackend;

// An object ID split into the camera's folder and the name in it ("/DCIM/a.jpg": "/DCIM",
// "a.jpg"); false for IDs with empty, "." or ".." parts.
bool SplitID(const std::string& ID, std::string& Folder, std::string& Name) {
    // The root "/" fails here too, so callers that accept it test for it before calling. Folder
    // and Name are written only on success.
    if (ID.size() < 2 || ID[0] != '/')
        return false;
    // For "/DCIM/a.jpg" the parts start at 1 and 6, and the next start, 12, is past the size of
    // 11. The <= matters for "/DCIM/": start 6 equals the size, the empty last part is checked and
    // the ID is refused.
    for (size_t start = 1; start <= ID.size();) {
        size_t end = ID.find('/', start);
        if (end == std::string::npos)
            end = ID.size();
        if (!SafeObjectName(ID.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    const size_t slash = ID.rfind('/');
    // "/a.jpg" has its last slash at 0, where the plain substring would give an empty folder
    // instead of "/".
    Folder = slash == 0 ? "/" : ID.substr(0, slash);
    Name = ID.substr(slash + 1);
    return true;
}

// Borrows the table and the camera handle from the connection, whose destructor closes the handle,
// so Commit must run before that. A writer dropped without a commit sends nothing to the camera.
class TCameraWriter : public IPortableObjectWriter {
  public:
    TCameraWriter(const RsDeviceModuleTable* T, RsDevCamera* C, std::string Folder, std::string Name)
        : m_t(T), m_c(C), m_folder(std::move(Folder)), m_name(std::move(Name)) {}
    // The camera library takes a file whole: the data is gathered and handed over at the commit.
    int32_t Write(const uint8_t* Data, size_t Size) override {
        m_data.insert(m_data.end(), Data, Data + Size);
        return 0;
    }
    int32_t Commit() override {
        return m_t->CameraPutFile(m_c, m_folder.c_str(), m_name.c_str(), m_data.data(), m_data.size());
    }

  private:
    const RsDeviceModuleTable* m_t;
    RsDevCamera* m_c;
    std::string m_folder, m_name;
    std::vector<uint8_t> m_data;
};

// The object ID of a camera file given as "folder\tname" (empty when not in that form).
std::string IdOfCameraPath(const std::string& P) {
    // "/DCIM\ta.jpg" becomes "/DCIM/a.jpg". The root folder is dropped before joining, so
    // "/\ta.jpg" becomes "/a.jpg" and not "//a.jpg", which SplitID would refuse.
    const size_t tab = P.find('\t');
    if (tab == std::string::npos)
        return {};
    const std::string folder = P.substr(0, tab);
    return (folder == "/" ? std::string() : folder) + "/" + P.substr(tab + 1);
}

// Takes over the opened camera handle and closes it at destruction. The table is borrowed and has
// to outlive the connection.
class TCameraConnection : public IPortableDeviceConnection {
  public:
    TCameraConnection(const RsDeviceModuleTable* T, RsDevCamera* C, std::string Model)
        : m_t(T), m_c(C), m_model(std::move(Model)) {}
    ~TCameraConnection() override { m_t->CameraClose(m_c); }

    bool GetDeviceInfo(TPortableDeviceInfo& Info) override {
        Info = TPortableDeviceInfo{m_model, m_model, "", 1};
        return true;
    }

    int32_t EnumObjects(const std::string& ParentID, std::vector<std::string>& Children) override {
        // The two levels above the storage are answered without asking the camera; from here on
        // ParentID has to be "/" or a path.
        if (portabledevice_detail::DeviceLevelChildren(ParentID, Children))
            return 0;
        // SplitID only validates the parent here; the listings below take the whole ParentID as
        // their folder.
        std::string folder, name;
        if (ParentID != "/" && !SplitID(ParentID, folder, name))
            return -ENOENT;
        // Both listings are fetched before a name is appended, so an error in the second one does
        // not leave the folders alone in Children.
        std::vector<std::string> folders, files;
        if (const int32_t r = List(ParentID, true, folders); r != 0)
            return r;
        if (const int32_t r = List(ParentID, false, files); r != 0)
            return r;
        // The root already ends in a slash; adding another would make IDs such as "//DCIM" that
        // SplitID refuses.
        const std::string base = ParentID == "/" ? "/" : ParentID + "/";
        // Folders come before files. Names that SplitID would refuse are left out, so an ID
        // returned here can be passed back to the other methods.
        for (const auto& list : {folders, files})
            for (const auto& n : list)
                if (SafeObjectName(n))
                    Children.push_back(base + n);
        return 0;
    }

    bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) override {
        Info = TPortableObjectInfo{};
        if (ID == "DEVICE" || ID == "/") {
            Info.Name = m_model;
            Info.Kind = ID == "/" ? TPortableObjectKind::pokStorage : TPortableObjectKind::pokDevice;
            Info.ParentID = ID == "/" ? "DEVICE" : "";
            return true;
        }
        // An ID does not tell a folder from a file, so the parent's listings decide: the name is
        // looked for among the folders first, then among the files, and is unknown when neither
        // has it.
        std::string folder, name;
        if (!SplitID(ID, folder, name))
            return false;
        Info.ParentID = folder;
        Info.Name = name;
        std::vector<std::string> names;
        if (List(folder, true, names) == 0 && std::find(names.begin(), names.end(), name) != names.end()) {
            Info.Kind = TPortableObjectKind::pokFolder;
            return true;
        }
        if (List(folder, false, names) != 0 || std::find(names.begin(), names.end(), name) == names.end())
            return false;
        // Both start at zero, so a query that leaves them untouched yields size 0 and no date
        // instead of random values.
        uint64_t size = 0;
        int64_t mtime = 0;
        m_t->CameraFileInfo(m_c, folder.c_str(), name.c_str(), &size, &mtime);
        Info.Kind = TPortableObjectKind::pokFile;
        Info.OriginalFileName = name;
        Info.Size = size;
        // Seconds become days on top of 25569: an mtime of 43200 gives 25569.5. Zero stays 0 and
        // means no date.
        Info.DateModified = mtime ? 25569.0 + static_cast<double>(mtime) / 86400.0 : 0;
        Info.PersistentUniqueID = ID;
        return true;
    }

    int32_t ReadObject(const std::string& ID, bool Thumbnail,
                       const std::function<bool(const uint8_t*, size_t)>& Sink) override {
        std::string folder, name;
        if (!SplitID(ID, folder, name))
            return -ENOENT;
        // The sink's address travels as the callback's context. CallBlockSink casts it back to a
        // pointer to const, so dropping const here never leads to a change of the sink.
        return m_t->CameraGetFile(m_c, folder.c_str(), name.c_str(), Thumbnail ? 1 : 0,
                                  portabledevice_detail::CallBlockSink,
                                  const_cast<std::function<bool(const uint8_t*, size_t)>*>(&Sink));
    }

    int32_t CreateObject(const std::string& ParentID, const std::string& Name, uint64_t,
                         std::unique_ptr<IPortableObjectWriter>& Writer) override {
        // Cleared first, so that an error return cannot leave the caller with a writer from an
        // earlier call.
        Writer.reset();
        std::string folder, name;
        if (!SafeObjectName(Name) || (ParentID != "/" && !SplitID(ParentID, folder, name)))
            return -EINVAL;
        std::vector<std::string> files;
        if (const int32_t r = List(ParentID, false, files); r != 0)
            return r;
        // The name is compared with a listing taken now, and a file already there gives -EEXIST.
        // The camera itself receives nothing until the writer's Commit.
        if (std::find(files.begin(), files.end(), Name) != files.end())
            return -EEXIST;
        Writer = std::make_unique<TCameraWriter>(m_t, m_c, ParentID, Name);
        return 0;
    }

    int32_t DeleteObjects(const std::vector<std::string>& IDs, bool Recursive,
                          std::vector<int32_t>& Results) override {
        Results.clear();
        int32_t result = 0;
        for (const auto& id : IDs) {
            TPortableObjectInfo info;
            // Stays in place for the root, which is not deleted, and for an ID that GetObjectInfo
            // cannot find.
            int32_t r = -ENOENT;
            if (id != "/" && GetObjectInfo(id, info))
                r = info.Kind == TPortableObjectKind::pokFolder
                        ? RemoveFolder(id, Recursive)
                        : m_t->CameraDeleteFile(m_c, info.ParentID.c_str(), info.Name.c_str());
            // Results gets one entry per ID, in the order of IDs, and a failure does not stop the
            // loop. The return value is the first error: 0, -ENOENT, 0 returns -ENOENT.
            Results.push_back(r);
            if (r != 0 && result == 0)
                result = r;
        }
        return result;
    }

    bool GetCapabilities(TPortableDeviceCapabilities& C) override {
        C = portabledevice_detail::StorageCapabilities(
            {"WPD_CONTENT_TYPE_FOLDER", "WPD_CONTENT_TYPE_IMAGE", "WPD_CONTENT_TYPE_VIDEO"},
            {"WPD_CATEGORY_COMMON", "WPD_CATEGORY_OBJECT_ENUMERATION", "WPD_CATEGORY_OBJECT_MANAGEMENT",
             "WPD_CATEGORY_OBJECT_RESOURCES"});
        return true;
    }

    int32_t Capture(std::string& NewID, std::string& Message) override {
        NewID.clear();
        Message.clear();
        char* path = nullptr;
        char* text = nullptr;
        const int32_t r = m_t->CameraCapture(m_c, &path, &text);
        // The text is taken whether or not the capture succeeded, so a failure can still carry a
        // message. Text and path both go back to the module's Free once copied.
        if (text) {
            Message = text;
            m_t->Free(text);
        }
        if (path) {
            if (r == 0)
                NewID = IdOfCameraPath(path);
            m_t->Free(path);
        }
        if (r == 0)
            Refresh();
        // A capture that succeeded without a path in the "folder\tname" form counts as -EIO, so a
        // return of 0 comes with a usable NewID.
        return r != 0 ? r : NewID.empty() ? -EIO : 0;
    }
    int32_t WaitEvent(int32_t TimeoutMs, int32_t& Kind, std::string& NewID) override {
        NewID.clear();
        char* path = nullptr;
        const int32_t r = m_t->CameraWaitEvent(m_c, TimeoutMs, &Kind, &path);
        if (path) {
            NewID = IdOfCameraPath(path);
            m_t->Free(path);
        }
        // An event of kind 0 leaves the library's kept listings alone; another kind may have
        // changed the files, so the next listing has to be fresh.
        if (r == 0 && Kind != 0)
            Refresh();
        return r;
    }
    int32_t Cancel() override { return 0; }

  private:
    // The next listing asks the camera again (what the library kept predates the change).
    void Refresh() {
        // This table entry may be null, in which case the kept listings stay as they are.
        if (m_t->CameraRefresh)
            m_t->CameraRefresh(m_c);
    }
    // Fetches the folder or file names of one folder. Names is emptied first and stays empty on an
    // error; on success TakeModuleList copies the names and frees the module's buffer.
    int32_t List(const std::string& Folder, bool Folders, std::vector<std::string>& Names) {
        Names.clear();
        char* list = nullptr;
        size_t length = 0;
        const int32_t r = Folders ? m_t->CameraListFolders(m_c, Folder.c_str(), &list, &length)
                                  : m_t->CameraListFiles(m_c, Folder.c_str(), &list, &length);
        if (r != 0)
            return r;
        Names = TakeModuleList(m_t, list, length);
        return 0;
    }

    int32_t RemoveFolder(const std::string& ID, bool Recursive) {
        // Works depth first: DeleteObjects calls back into this method for subfolders. If a child
        // cannot be deleted its error is returned and the folder stays, though children already
        // deleted are gone.
        if (Recursive) {
            std::vector<std::string> children;
            if (const int32_t r = EnumObjects(ID, children); r != 0)
                return r;
            std::vector<int32_t> results;
            if (const int32_t r = DeleteObjects(children, true, results); r != 0)
                return r;
        }
        // The result needs no check: DeleteObjects calls this only for an ID that GetObjectInfo
        // has already split and found to be a folder.
        std::string folder, name;
        SplitID(ID, folder, name);
        // Without Recursive both listings must succeed and be empty. A listing that fails counts
        // as not empty, so a folder of unknown content is not removed.
        std::vector<std::string> rest;
        // The camera library removes a folder that still holds something on some drivers.
        if (!Recursive &&
            (List(ID, false, rest) != 0 || !rest.empty() || List(ID, true, rest) != 0 || !rest.empty()))
            return -ENOTEMPTY;
        return m_t->CameraRemoveFolder(m_c, folder.c_str(), name.c_str());
    }

    const RsDeviceModuleTable* m_t;
    RsDevCamera* m_c;
    std::string m_model;
};

// The USB ports ("usb:002,014", as the camera library names them) of the phones the phone
// entries list: the camera library also answers for many phones, which the phone backend lists.
std::set<std::string> PhonePorts(const RsDeviceModuleTable* T) {
    std::set<std::string> ports;
    char* list = nullptr;
    size_t length = 0;
    // Without a phone list no port is held back, and the detected cameras are all listed.
    if (T->PhoneList(&list, &length) != 0)
        return ports;
    for (const auto& e : TakeModuleList(T, list, length)) {
        unsigned bus = 0, dev = 0;
        char tail = 0;
        // Two numbers are enough and text may follow them: "2,14" and "2,14\tName" both give
        // "usb:002,014". The limit of 999 keeps the three-digit form, whose 11 characters and NUL
        // fit the buffer.
        if (std::sscanf(e.c_str(), "%u,%u%c", &bus, &dev, &tail) >= 2 && bus <= 999 && dev <= 999) {
            char port[16];
            std::snprintf(port, sizeof port, "usb:%03u,%03u", bus, dev);
            ports.insert(port);
        }
    }
    return ports;
}

// Offers the configured ports and, when asked to, the cameras the library detects. Detection runs
// again at each listing, so the result follows what is plugged in.
class TCameraBackend : public TModuleBackend {
  public:
    TCameraBackend(std::vector<TCameraPort> Ports, bool Autodetect, const RsDeviceModuleTable* Table,
                   bool Fixed)
        : TModuleBackend(kCameraScheme, Table, Fixed), m_ports(std::move(Ports)), m_auto(Autodetect) {}

    int32_t ListDevices(std::vector<std::string>& DeviceIDs) override {
        DeviceIDs.clear();
        const RsDeviceModuleTable* t = Table();
        // A missing module is not an error: the list is empty and the call succeeds.
        if (!t)
            return 0;
        // A copy, so that cameras detected in this call are not added to the configured ports for
        // good.
        std::vector<TCameraPort> all = m_ports;
        if (m_auto) {
            char* list = nullptr;
            size_t length = 0;
            const std::set<std::string> phones = PhonePorts(t);
            // An entry is "model\tport". A failed detection is passed over and the configured
            // ports are still listed; a port that belongs to a listed phone is skipped.
            if (t->CameraAutodetect(&list, &length) == 0)
                for (const auto& e : TakeModuleList(t, list, length))
                    if (const size_t tab = e.find('\t');
                        tab != std::string::npos && !phones.count(e.substr(tab + 1)))
                        all.push_back({e.substr(0, tab), e.substr(tab + 1)});
        }
        // The port comes before the model because OpenPlace cuts at the first '#': a model may
        // then contain '#', while a port may not.
        for (const auto& p : all)
            DeviceIDs.push_back(kCameraScheme + p.Port + "#" + p.Model);
        return 0;
    }

  protected:
    // Place: "<port>#<model>".
    int32_t OpenPlace(const RsDeviceModuleTable& T, const std::string& Place,
                      std::unique_ptr<IPortableDeviceConnection>& Connection) override {
        const size_t hash = Place.find('#');
        if (hash == std::string::npos)
            return -ENODEV;
        const std::string port = Place.substr(0, hash), model = Place.substr(hash + 1);
        RsDevCamera* c = nullptr;
        if (const int32_t r = T.CameraOpen(model.c_str(), port.c_str(), &c); r != 0)
            return r;
        // From here the connection owns the handle. It keeps the address of T, so the table has to
        // live longer than the connection.
        Connection = std::make_unique<TCameraConnection>(&T, c, model);
        return 0;
    }

  private:
    std::vector<TCameraPort> m_ports;
    bool m_auto;
};

} // namespace

namespace portabledevice_detail {

// The read-only flag is not used. An ID shorter than the scheme compares as different, so it gets
// -ENODEV before substr is reached.
int32_t TModuleBackend::Open(const std::string& DeviceID, bool,
                             std::unique_ptr<IPortableDeviceConnection>& Connection) {
    Connection.reset();
    if (DeviceID.compare(0, m_scheme.size(), m_scheme) != 0)
        return -ENODEV;
    const RsDeviceModuleTable* t = Table();
    if (!t)
        return -ENODEV;
    return OpenPlace(*t, DeviceID.substr(m_scheme.size()), Connection);
}

const RsDeviceModuleTable* DeviceModuleTable() {
    // The lookup runs once, at the first call, even when threads race for it. A null result is
    // kept as well, so a module that was not found is not looked for again.
    static const auto* table = static_cast<const RsDeviceModuleTable*>(
        OwnModuleTable(kDeviceModuleFile, "RsDeviceModule", sizeof(RsDeviceModuleTable)));
    return table;
}

std::vector<std::string> TakeModuleList(const RsDeviceModuleTable* T, char* List, size_t Length) {
    std::vector<std::string> out;
    // "a\0bc\0" with Length 5 gives "a" at 0 and "bc" at 2, then stops at 5. strnlen keeps a last
    // entry without a NUL within Length, and two NULs in a row give an empty entry.
    for (size_t at = 0; at < Length;) {
        const std::string s(List + at, strnlen(List + at, Length - at));
        out.push_back(s);
        at += s.size() + 1;
    }
    // The buffer is the module's and goes back through its own Free, also when Length is 0. The
    // caller must not touch List afterwards.
    T->Free(List);
    return out;
}

int32_t CallBlockSink(void* Context, const uint8_t* Data, size_t Size) {
    // The two sides use opposite senses: the sink's true, to go on, becomes 0, and its false
    // becomes 1.
    return (*static_cast<const std::function<bool(const uint8_t*, size_t)>*>(Context))(Data, Size) ? 0 : 1;
}

} // namespace portabledevice_detail

std::shared_ptr<IPortableDeviceBackend> MakeCameraDeviceBackend(std::vector<TCameraPort> Ports,
                                                                bool Autodetect, const void* Table) {
    const auto* t = static_cast<const RsDeviceModuleTable*>(Table);
    // Taken before the size check clears t: a table of the wrong size then counts as a fixed null,
    // meaning no module, while a null argument lets Table() load the module's own.
    const bool fixed = t != nullptr;
    if (t && t->Size != sizeof(RsDeviceModuleTable))
        t = nullptr;
    return std::make_shared<TCameraBackend>(std::move(Ports), Autodetect, t, fixed);
}

} // namespace rs
