// The phone backend of the portable devices (phones and media players over MTP), over the
// device module's table.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>

#include "portabledevices.h"
#include "portabledevices_p.h"
#include "rsdevice_module_p.h"
#include "sysinfo.h"

namespace rs {

namespace {

// Lists, opens and serves MTP phones through the device module's table. A device ID carries the
// bus and device numbers, and OpenPlace turns them into a connection that owns the phone handle.
// Objects are known by number and not by path, so a connection resolves an ID to its record before
// it reads, lists or deletes. Listings and single queries fill a shared map of known objects,
// which answers later questions without asking the phone again; a successful deletion takes the
// object out of it. New files are staged in a local descriptor and sent at the commit.
const std::string kPhoneScheme = "\\\\?\\mtp#";
// The parent number that stands for the top level of a storage when listing or creating there.
constexpr uint32_t kTopFolder = 0xFFFFFFFFu;

using portabledevice_detail::TakeModuleList;

// Up to N tab-separated fields, the last taking the rest of the text.
std::vector<std::string> Fields(const std::string& S, size_t N) {
    std::vector<std::string> out;
    size_t at = 0;
    // With N = 2, "65537\tCard\tB" gives "65537" and "Card\tB", so tabs in the last field survive.
    // Fewer tabs give fewer fields, which callers check by the count; the result always has at
    // least one field, even for empty text.
    while (out.size() + 1 < N) {
        const size_t tab = S.find('\t', at);
        if (tab == std::string::npos)
            break;
        out.push_back(S.substr(at, tab - at));
        at = tab + 1;
    }
    out.push_back(S.substr(at));
    return out;
}

// Accepts the text only when the whole of it is a number that fits T: "14" passes, while "", "14x"
// and, for an unsigned T, "-1" fail. Value may have changed even on failure ("14x" leaves 14), so
// use it only after true.
template <typename T> bool Number(const std::string& S, T& Value) {
    const auto r = std::from_chars(S.data(), S.data() + S.size(), Value);
    return r.ec == std::errc() && r.ptr == S.data() + S.size() && !S.empty();
}

// An object ID: "S" and a storage's number, or "O" and an object's number.
bool ParseID(const std::string& ID, char Kind, uint32_t& Number_) {
    // "S65537" with Kind 'S' gives 65537. A lone letter, another letter or a number beyond 32 bits
    // is refused, so callers can try one kind after the other.
    return ID.size() > 1 && ID[0] == Kind && Number(ID.substr(1), Number_);
}

// One file or folder as the module describes it. MTime is in seconds, and values of zero or below
// count as no date.
struct TPhoneObject {
    uint32_t Id = 0, Parent = 0, Storage = 0;
    bool Folder = false;
    uint64_t Size = 0;
    int64_t MTime = 0;
    std::string Name;
};

bool ParseObject(const std::string& Entry, TPhoneObject& O) {
    // An entry such as "12\t0\t65537\t0\t2048\t0\ta.jpg" is object 12 under parent 0 in storage
    // 65537, a file of 2048 bytes. The name comes last, so it may contain tabs.
    const auto f = Fields(Entry, 7);
    // The fields are assigned inside the condition, from left to right, and the first bad one ends
    // it. O can therefore be partly filled when the result is false.
    return f.size() == 7 && Number(f[0], O.Id) && Number(f[1], O.Parent) && Number(f[2], O.Storage) &&
           (f[3] == "0" || f[3] == "1") && (O.Folder = f[3] == "1", Number(f[4], O.Size)) &&
           Number(f[5], O.MTime) && (O.Name = f[6], true);
}

// A new file staged in a nameless private file and sent whole at the commit (the library
// sends from a descriptor whose size it must know first).
class TPhoneWriter : public IPortableObjectWriter {
  public:
    // Takes ownership of Fd, which the destructor closes whether or not the file was sent. The
    // phone handle is borrowed, so Commit must run while the connection still exists.
    TPhoneWriter(const RsDeviceModuleTable* T, RsDevPhone* P, uint32_t Storage, uint32_t Parent,
                 std::string Name, int Fd)
        : m_t(T), m_p(P), m_storage(Storage), m_parent(Parent), m_name(std::move(Name)), m_fd(Fd) {}
    ~TPhoneWriter() override { ::close(m_fd); }
    int32_t Write(const uint8_t* Data, size_t Size) override {
        return portabledevice_detail::WriteWhole(m_fd, Data, Size);
    }
    int32_t Commit() override {
        uint32_t id = 0;
        return m_t->PhoneSendFile(m_p, m_storage, m_parent, m_name.c_str(), m_fd, &id);
    }

  private:
    const RsDeviceModuleTable* m_t;
    RsDevPhone* m_p;
    uint32_t m_storage, m_parent;
    std::string m_name;
    int m_fd;
};

int StagingFile() {
    // O_TMPFILE gives a file without a name, which vanishes when its descriptor is closed. Where
    // the folder cannot provide one, an in-memory file takes its place; if that fails too, errno
    // is left for CreateObject to report.
    int fd = ::open(GetSystemTempFolder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        fd = ::memfd_create("rastrum-phone", MFD_CLOEXEC);
    return fd;
}

// Owns the opened phone and closes it at destruction. The table is borrowed and has to outlive the
// connection.
class TPhoneConnection : public IPortableDeviceConnection {
  public:
    TPhoneConnection(const RsDeviceModuleTable* T, RsDevPhone* P) : m_t(T), m_p(P) {}
    ~TPhoneConnection() override { m_t->PhoneClose(m_p); }

    bool GetDeviceInfo(TPortableDeviceInfo& Info) override {
        char* text = nullptr;
        size_t length = 0;
        if (m_t->PhoneDescribe(m_p, &text, &length) != 0)
            return false;
        auto parts = TakeModuleList(m_t, text, length);
        // Padding to four entries lets parts[0] to parts[2] be read even if the phone described
        // itself with fewer; the missing ones are empty.
        parts.resize(4);
        // A phone without a name of its own is called by its model.
        Info = TPortableDeviceInfo{parts[0].empty() ? parts[1] : parts[0], parts[1], parts[2], 3};
        return true;
    }

    int32_t EnumObjects(const std::string& ParentID, std::vector<std::string>& Children) override {
        Children.clear();
        if (ParentID.empty()) {
            Children.push_back("DEVICE");
            return 0;
        }
        if (ParentID == "DEVICE") {
            std::vector<std::pair<uint32_t, std::string>> storages;
            if (const int32_t r = Storages(storages); r != 0)
                return r;
            for (const auto& s : storages)
                Children.push_back("S" + std::to_string(s.first));
            return 0;
        }
        // A storage ID keeps kTopFolder as the parent. An object ID replaces it with the object's
        // number and takes the storage from the object's record, because the listing call needs
        // both.
        uint32_t storage = 0, parent = kTopFolder;
        if (!ParseID(ParentID, 'S', storage)) {
            TPhoneObject folder;
            if (!ParseID(ParentID, 'O', parent) || !Object(parent, folder))
                return -ENOENT;
            if (!folder.Folder)
                return -ENOTDIR;
            storage = folder.Storage;
        }
        std::vector<TPhoneObject> objects;
        // List also records the objects it finds, so asking GetObjectInfo about these children
        // afterwards needs no further call to the phone.
        if (const int32_t r = List(storage, parent, objects); r != 0)
            return r;
        for (const auto& o : objects)
            Children.push_back("O" + std::to_string(o.Id));
        return 0;
    }

    bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) override {
        Info = TPortableObjectInfo{};
        if (ID == "DEVICE") {
            TPortableDeviceInfo d;
            GetDeviceInfo(d);
            Info.Name = d.FriendlyName;
            Info.Kind = TPortableObjectKind::pokDevice;
            return true;
        }
        uint32_t n = 0;
        if (ParseID(ID, 'S', n)) {
            // Storages are not kept like objects: they are read from the phone again for each such
            // question.
            std::vector<std::pair<uint32_t, std::string>> storages;
            if (Storages(storages) != 0)
                return false;
            for (const auto& s : storages)
                if (s.first == n) {
                    // A storage without a label is shown by its ID, for example "S65537".
                    Info.Name = s.second.empty() ? ID : s.second;
                    Info.ParentID = "DEVICE";
                    Info.Kind = TPortableObjectKind::pokStorage;
                    Info.PersistentUniqueID = ID;
                    return true;
                }
            return false;
        }
        TPhoneObject o;
        if (!ParseID(ID, 'O', n) || !Object(n, o))
            return false;
        // An object at the top level has parent 0 or kTopFolder. Both lead to the storage's ID, so
        // that walking up by ParentID reaches "DEVICE" and does not stop at an object that does
        // not exist.
        Info.ParentID = o.Parent == 0 || o.Parent == kTopFolder ? "S" + std::to_string(o.Storage)
                                                                : "O" + std::to_string(o.Parent);
        Info.Name = o.Name;
        Info.Kind = o.Folder ? TPortableObjectKind::pokFolder : TPortableObjectKind::pokFile;
        if (!o.Folder) {
            Info.OriginalFileName = o.Name;
            Info.Size = o.Size;
        }
        // Seconds become days on top of 25569: an MTime of 86400 gives 25570.0.
        Info.DateModified = o.MTime > 0 ? 25569.0 + static_cast<double>(o.MTime) / 86400.0 : 0;
        Info.PersistentUniqueID = ID;
        return true;
    }

    int32_t ReadObject(const std::string& ID, bool Thumbnail,
                       const std::function<bool(const uint8_t*, size_t)>& Sink) override {
        uint32_t n = 0;
        TPhoneObject o;
        // Storages, unknown objects and folders are all refused with -ENOENT before the phone is
        // asked for data.
        if (!ParseID(ID, 'O', n) || !Object(n, o) || o.Folder)
            return -ENOENT;
        return m_t->PhoneGetFile(m_p, n, Thumbnail ? 1 : 0, portabledevice_detail::CallBlockSink,
                                 const_cast<std::function<bool(const uint8_t*, size_t)>*>(&Sink));
    }

    int32_t CreateObject(const std::string& ParentID, const std::string& Name, uint64_t,
                         std::unique_ptr<IPortableObjectWriter>& Writer) override {
        Writer.reset();
        if (!portabledevice_detail::SafeObjectName(Name))
            return -EINVAL;
        // The parent is resolved as in EnumObjects, but one that is not a folder gives -ENOENT
        // here.
        uint32_t storage = 0, parent = kTopFolder;
        if (!ParseID(ParentID, 'S', storage)) {
            TPhoneObject folder;
            if (!ParseID(ParentID, 'O', parent) || !Object(parent, folder) || !folder.Folder)
                return -ENOENT;
            storage = folder.Storage;
        }
        // The folder is listed anew, since the known objects may not cover it. Files and folders
        // both count, and names are compared with case.
        std::vector<TPhoneObject> objects;
        if (const int32_t r = List(storage, parent, objects); r != 0)
            return r;
        for (const auto& o : objects)
            if (o.Name == Name)
                return -EEXIST;
        const int fd = StagingFile();
        // Nothing may run between StagingFile and this line that could change errno.
        if (fd < 0)
            return -errno;
        Writer = std::make_unique<TPhoneWriter>(m_t, m_p, storage, parent, Name, fd);
        return 0;
    }

    int32_t DeleteObjects(const std::vector<std::string>& IDs, bool Recursive,
                          std::vector<int32_t>& Results) override {
        Results.clear();
        int32_t result = 0;
        // A failed ID does not stop the others. Results keeps one value per ID in the same order,
        // and the first error is returned.
        for (const auto& id : IDs) {
            const int32_t r = DeleteOne(id, Recursive);
            Results.push_back(r);
            if (r != 0 && result == 0)
                result = r;
        }
        return result;
    }

    bool GetCapabilities(TPortableDeviceCapabilities& C) override {
        C = {};
        std::vector<std::pair<uint32_t, std::string>> storages;
        TPortableDeviceCapabilities::TCategory storage{"WPD_FUNCTIONAL_CATEGORY_STORAGE", {}, {}};
        // If the storages cannot be read, the category is still reported, without objects, and the
        // call succeeds.
        if (Storages(storages) == 0)
            for (const auto& s : storages)
                storage.Objects.push_back("S" + std::to_string(s.first));
        storage.ContentTypes = {"WPD_CONTENT_TYPE_FOLDER",   "WPD_CONTENT_TYPE_IMAGE",
                                "WPD_CONTENT_TYPE_VIDEO",    "WPD_CONTENT_TYPE_AUDIO",
                                "WPD_CONTENT_TYPE_DOCUMENT", "WPD_CONTENT_TYPE_GENERIC_FILE"};
        C.Categories.push_back(std::move(storage));
        C.Commands = {"WPD_CATEGORY_COMMON",
                      "WPD_CATEGORY_OBJECT_ENUMERATION",
                      "WPD_CATEGORY_OBJECT_MANAGEMENT",
                      "WPD_CATEGORY_OBJECT_PROPERTIES",
                      "WPD_CATEGORY_OBJECT_RESOURCES",
                      "WPD_CATEGORY_STORAGE"};
        return true;
    }

    int32_t Cancel() override { return 0; }

  private:
    int32_t Storages(std::vector<std::pair<uint32_t, std::string>>& Out) {
        Out.clear();
        char* list = nullptr;
        size_t length = 0;
        if (const int32_t r = m_t->PhoneStorages(m_p, &list, &length); r != 0)
            return r;
        for (const auto& e : TakeModuleList(m_t, list, length)) {
            const auto f = Fields(e, 2);
            uint32_t id = 0;
            // An entry without a tab or with a bad number is skipped; the other storages are still
            // returned.
            if (f.size() == 2 && Number(f[0], id))
                Out.emplace_back(id, f[1]);
        }
        return 0;
    }

    // A folder's objects (kept for the questions about them that follow a listing).
    int32_t List(uint32_t Storage, uint32_t Parent, std::vector<TPhoneObject>& Out) {
        Out.clear();
        char* list = nullptr;
        size_t length = 0;
        if (const int32_t r = m_t->PhoneListObjects(m_p, Storage, Parent, &list, &length); r != 0)
            return r;
        for (const auto& e : TakeModuleList(m_t, list, length)) {
            TPhoneObject o;
            // Entries that do not parse are left out and do not fail the listing.
            if (ParseObject(e, o)) {
                // The copy into the map has to come before the move on the next line, which
                // empties o's name.
                m_known[o.Id] = o;
                Out.push_back(std::move(o));
            }
        }
        return 0;
    }

    // Finds an object's record, first among the known ones and then by asking the phone. A known
    // record is returned as it was last read. On false, O may be partly filled and must not be
    // used.
    bool Object(uint32_t Id, TPhoneObject& O) {
        if (const auto it = m_known.find(Id); it != m_known.end()) {
            O = it->second;
            return true;
        }
        char* text = nullptr;
        size_t length = 0;
        if (m_t->PhoneObjectInfo(m_p, Id, &text, &length) != 0)
            return false;
        const auto entries = TakeModuleList(m_t, text, length);
        // The answer has to be exactly one entry for the number asked about; anything else is not
        // stored, so the map cannot tie a number to another object's record.
        if (entries.size() != 1 || !ParseObject(entries[0], O) || O.Id != Id)
            return false;
        m_known[Id] = O;
        return true;
    }

    int32_t DeleteOne(const std::string& ID, bool Recursive) {
        uint32_t n = 0;
        TPhoneObject o;
        if (!ParseID(ID, 'O', n) || !Object(n, o))
            return -ENOENT;
        if (o.Folder) {
            std::vector<TPhoneObject> children;
            // The contents are read from the phone and not from the known objects, which may hold
            // only some of them. A listing error stops the deletion.
            if (const int32_t r = List(o.Storage, n, children); r != 0)
                return r;
            // Phones differ in what deleting a folder that still holds something does: the
            // contents go first, one by one, and only when asked.
            if (!children.empty() && !Recursive)
                return -ENOTEMPTY;
            // The recursion works on its own list, so objects leaving the map do not disturb the
            // loop. The first failure ends it: the folder and the remaining children stay, while
            // those already deleted are gone.
            for (const auto& c : children)
                if (const int32_t r = DeleteOne("O" + std::to_string(c.Id), true); r != 0)
                    return r;
        }
        const int32_t r = m_t->PhoneDelete(m_p, n);
        // Forgotten only after the phone confirms; otherwise Object would go on describing a
        // deleted object from the map.
        if (r == 0)
            m_known.erase(n);
        return r;
    }

    const RsDeviceModuleTable* m_t;
    RsDevPhone* m_p;
    // Records by object number, filled by List and Object. They last as long as the connection
    // unless replaced by a newer listing or erased by a deletion.
    std::map<uint32_t, TPhoneObject> m_known;
};

class TPhoneBackend : public portabledevice_detail::TModuleBackend {
  public:
    TPhoneBackend(const RsDeviceModuleTable* Table, bool Fixed)
        : TModuleBackend(kPhoneScheme, Table, Fixed) {}

    int32_t ListDevices(std::vector<std::string>& DeviceIDs) override {
        DeviceIDs.clear();
        const RsDeviceModuleTable* t = Table();
        if (!t)
            return 0;
        char* list = nullptr;
        size_t length = 0;
        // A missing module gives an empty list and success, but a module that fails to list passes
        // its error on.
        if (const int32_t r = t->PhoneList(&list, &length); r != 0)
            return r;
        for (const auto& e : TakeModuleList(t, list, length))
            DeviceIDs.push_back(kPhoneScheme + Fields(e, 2)[0]);
        return 0;
    }

  protected:
    // Place: "<bus>,<device>".
    int32_t OpenPlace(const RsDeviceModuleTable& T, const std::string& Place,
                      std::unique_ptr<IPortableDeviceConnection>& Connection) override {
        // The cut is at the first comma and both sides must be whole numbers: "2,14" opens bus 2,
        // device 14, while "2," and "2,14,3" give -ENODEV without reaching the module.
        const size_t comma = Place.find(',');
        uint32_t bus = 0, dev = 0;
        if (comma == std::string::npos || !Number(Place.substr(0, comma), bus) ||
            !Number(Place.substr(comma + 1), dev))
            return -ENODEV;
        RsDevPhone* p = nullptr;
        if (const int32_t r = T.PhoneOpen(bus, dev, &p); r != 0)
            return r;
        // The connection takes over the phone handle and keeps the address of T.
        Connection = std::make_unique<TPhoneConnection>(&T, p);
        return 0;
    }
};

} // namespace

std::shared_ptr<IPortableDeviceBackend> MakePhoneDeviceBackend(const void* Table) {
    const auto* t = static_cast<const RsDeviceModuleTable*>(Table);
    // A table of another build is no table: the backend lists nothing.
    const bool fixed = t != nullptr;
    if (t && t->Size != sizeof(RsDeviceModuleTable))
        t = nullptr;
    return std::make_shared<TPhoneBackend>(t, fixed);
}

} // namespace rs
