// The mounted-volume backend of the portable devices and the list of backends.
#include "portabledevices.h"

#include "portabledevices_p.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace rs {

namespace {

// Presents the real subfolders of a few root folders as devices and turns object IDs into
// file-system calls below them. A caller takes a backend from the list, asks it for device IDs,
// opens one through OpenPortableDevice and works on the connection, where Resolve turns an object
// ID into a checked path or a negative errno. New files go through a writer that fills a temporary
// file and gives it its final name at the commit. A connection keeps only its root path and label,
// so calls look at the disk afresh. The backend list is shared by the whole process, filled on
// first use and guarded by a mutex.
const std::string kVolumeScheme = "\\\\?\\volume#";

using portabledevice_detail::SafeObjectName;

// Days since 30 December 1899 of a Unix time.
double DaysOf(const timespec& T) {
    // Unix time 0 gives 25569.0 and 43,200 seconds, half a day, gives 25569.5.
    return 25569.0 + (static_cast<double>(T.tv_sec) + T.tv_nsec / 1e9) / 86400.0;
}

// Takes over both descriptors it is given. The data collects under m_temp, and m_name appears only
// in Commit, so a broken transfer never shows up as a finished file.
class TVolumeWriter : public IPortableObjectWriter {
  public:
    TVolumeWriter(int DirFd, std::string Name, std::string TempName, int Fd)
        : m_dirFd(DirFd), m_name(std::move(Name)), m_temp(std::move(TempName)), m_fd(Fd) {}
    ~TVolumeWriter() override {
        if (m_fd >= 0)
            close(m_fd);
        // Also covers a Commit that failed: the temporary file goes unless the final name was
        // linked.
        if (!m_committed)
            unlinkat(m_dirFd, m_temp.c_str(), 0);
        // Closed last, because the unlinkat above still works relative to it.
        close(m_dirFd);
    }
    int32_t Write(const uint8_t* Data, size_t Size) override {
        return portabledevice_detail::WriteWhole(m_fd, Data, Size);
    }
    int32_t Commit() override {
        // A second Commit is refused, also after one that failed at the link step, since the file
        // is closed by then.
        if (m_committed || m_fd < 0)
            return -EINVAL;
        // The data must be on disk before the final name exists, otherwise a crash could leave a
        // complete-looking name on incomplete contents.
        if (fsync(m_fd) != 0)
            return -errno;
        close(m_fd);
        // Keeps the destructor from closing the same descriptor number again, which might belong
        // to another file by then.
        m_fd = -1;
        // A name that exists already is never replaced.
        if (linkat(m_dirFd, m_temp.c_str(), m_dirFd, m_name.c_str(), 0) != 0)
            return -errno;
        // Both names refer to the same file at this point, so dropping the temporary one leaves
        // the data under the final name.
        unlinkat(m_dirFd, m_temp.c_str(), 0);
        m_committed = true;
        return 0;
    }

  private:
    int m_dirFd;
    std::string m_name, m_temp;
    int m_fd;
    bool m_committed = false;
};

// Holds no open descriptor between calls. Object IDs are paths relative to m_root, and the root
// itself is the storage "/".
class TVolumeConnection : public IPortableDeviceConnection {
  public:
    TVolumeConnection(std::string Root, std::string Label)
        : m_root(std::move(Root)), m_label(std::move(Label)) {}

    bool GetDeviceInfo(TPortableDeviceInfo& Info) override {
        Info = TPortableDeviceInfo{m_label, "Mounted volume", "", 0};
        return true;
    }

    int32_t EnumObjects(const std::string& ParentID, std::vector<std::string>& Children) override {
        // This call also empties Children when it answers false, so the entries below are added to
        // a clean list and an error leaves it empty.
        if (portabledevice_detail::DeviceLevelChildren(ParentID, Children))
            return 0;
        std::string path;
        struct stat st {};
        if (const int32_t r = Resolve(ParentID, path, st); r != 0)
            return r;
        if (!S_ISDIR(st.st_mode))
            return -ENOTDIR;
        DIR* d = opendir(path.c_str());
        if (!d)
            return -errno;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (!SafeObjectName(name))
                continue;
            struct stat cs {};
            // An entry that vanished since readdir is left out rather than failing the whole
            // listing.
            if (fstatat(dirfd(d), name.c_str(), &cs, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // The root needs its own case: "/" with "DCIM" gives "/DCIM", while "/DCIM" with
            // "a.jpg" gives "/DCIM/a.jpg". A doubled slash would make an empty part, which Resolve
            // refuses.
            if (S_ISDIR(cs.st_mode) || S_ISREG(cs.st_mode))
                Children.push_back((ParentID == "/" ? "/" : ParentID + "/") + name);
        }
        closedir(d);
        // readdir promises no order; sorting makes the listing repeatable.
        std::sort(Children.begin(), Children.end());
        return 0;
    }

    bool GetObjectInfo(const std::string& ID, TPortableObjectInfo& Info) override {
        Info = TPortableObjectInfo{};
        if (ID == "DEVICE") {
            Info.Name = m_label;
            Info.Kind = TPortableObjectKind::pokDevice;
            return true;
        }
        std::string path;
        struct stat st {};
        if (Resolve(ID, path, st) != 0)
            return false;
        if (ID == "/") {
            Info.ParentID = "DEVICE";
            Info.Name = m_label;
            Info.Kind = TPortableObjectKind::pokStorage;
        } else {
            // "/DCIM/a.jpg" splits into parent "/DCIM" and name "a.jpg"; for "/DCIM" the slash is
            // at 0, so the parent is "/" and not an empty string, which would mean the level above
            // the device.
            const size_t slash = ID.rfind('/');
            Info.ParentID = slash == 0 ? "/" : ID.substr(0, slash);
            Info.Name = ID.substr(slash + 1);
            Info.Kind = S_ISDIR(st.st_mode) ? TPortableObjectKind::pokFolder : TPortableObjectKind::pokFile;
            if (Info.Kind == TPortableObjectKind::pokFile) {
                Info.OriginalFileName = Info.Name;
                Info.Size = static_cast<uint64_t>(st.st_size);
            }
            Info.IsHidden = Info.Name[0] == '.';
        }
        // Device and inode number stay the same when a file is renamed within its volume, unlike
        // the object ID, which is its path.
        Info.PersistentUniqueID = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
        Info.DateCreated = DaysOf(st.st_ctim);
        Info.DateModified = DaysOf(st.st_mtim);
        return true;
    }

    int32_t ReadObject(const std::string& ID, bool Thumbnail,
                       const std::function<bool(const uint8_t*, size_t)>& Sink) override {
        // Files on a volume carry no thumbnail of their own.
        if (Thumbnail)
            return -ENOENT;
        std::string path;
        struct stat st {};
        if (const int32_t r = Resolve(ID, path, st); r != 0)
            return r;
        if (!S_ISREG(st.st_mode))
            return -EISDIR;
        // O_NOFOLLOW makes the open fail if the file was replaced by a symbolic link after Resolve
        // looked at it.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return -errno;
        // The interface promises Sink blocks of at most this size.
        uint8_t block[1024];
        int32_t result = 0;
        for (;;) {
            const ssize_t n = read(fd, block, sizeof block);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = -errno;
                break;
            }
            // End of file. An empty file gets here at once, so Sink is not called and the result
            // is 0.
            if (n == 0)
                break;
            if (!Sink(block, static_cast<size_t>(n))) {
                result = -ECANCELED;
                break;
            }
        }
        close(fd);
        return result;
    }

    // The announced size is not used; the file becomes as long as what is written. On success the
    // writer owns dirFd, on failure it is closed here and Writer stays empty.
    int32_t CreateObject(const std::string& ParentID, const std::string& Name, uint64_t,
                         std::unique_ptr<IPortableObjectWriter>& Writer) override {
        Writer.reset();
        if (!SafeObjectName(Name))
            return -EINVAL;
        std::string path;
        struct stat st {};
        if (const int32_t r = Resolve(ParentID, path, st); r != 0)
            return r;
        if (!S_ISDIR(st.st_mode))
            return -ENOTDIR;
        const int dirFd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (dirFd < 0)
            return -errno;
        // Tells the caller before any data is sent. The binding check is linkat in Commit, as the
        // name may still be taken in between.
        if (faccessat(dirFd, Name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            close(dirFd);
            return -EEXIST;
        }
        // A hidden, unpredictable name while the data arrives.
        for (int attempt = 0; attempt < 100; ++attempt) {
            char temp[32];
            std::snprintf(temp, sizeof temp, ".rsdev-%08x%04x", static_cast<unsigned>(arc4random()),
                          static_cast<unsigned>(arc4random() & 0xFFFF));
            // O_EXCL fails with EEXIST on a name in use, and only then is another one tried. The
            // file lies in the target folder because a hard link cannot cross file systems.
            const int fd = openat(dirFd, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd >= 0) {
                Writer = std::make_unique<TVolumeWriter>(dirFd, Name, temp, fd);
                return 0;
            }
            if (errno != EEXIST)
                break;
        }
        // Taken before close, which may change errno. After 100 taken names this is -EEXIST.
        const int32_t err = -errno;
        close(dirFd);
        return err;
    }

    // Goes on after a failure and returns the first one. For "/a", "/" and a missing "/b", Results
    // holds 0, -EPERM and -ENOENT, and the answer is -EPERM.
    int32_t DeleteObjects(const std::vector<std::string>& IDs, bool Recursive,
                          std::vector<int32_t>& Results) override {
        Results.clear();
        int32_t result = 0;
        for (const auto& id : IDs) {
            std::string path;
            struct stat st {};
            // The volume's own folder is never deleted, so "/" is turned away before Resolve,
            // which would accept it.
            int32_t r = id == "/" ? -EPERM : Resolve(id, path, st);
            if (r == 0)
                r = S_ISDIR(st.st_mode) ? RemoveFolder(path, Recursive)
                                        : (unlink(path.c_str()) == 0 ? 0 : -errno);
            Results.push_back(r);
            if (r != 0 && result == 0)
                result = r;
        }
        return result;
    }

    bool GetCapabilities(TPortableDeviceCapabilities& C) override {
        C = portabledevice_detail::StorageCapabilities(
            {"WPD_CONTENT_TYPE_FOLDER", "WPD_CONTENT_TYPE_GENERIC_FILE", "WPD_CONTENT_TYPE_IMAGE",
             "WPD_CONTENT_TYPE_VIDEO", "WPD_CONTENT_TYPE_AUDIO"},
            {"WPD_CATEGORY_COMMON", "WPD_CATEGORY_OBJECT_ENUMERATION", "WPD_CATEGORY_OBJECT_MANAGEMENT",
             "WPD_CATEGORY_OBJECT_PROPERTIES", "WPD_CATEGORY_OBJECT_RESOURCES"});
        return true;
    }

    // There is nothing to interrupt: calls run to their end in the caller's thread, and a read is
    // stopped through its Sink.
    int32_t Cancel() override { return 0; }

  private:
    // The path of an object ID below the volume: "/" or "/" and safe names joined by "/",
    // with no symbolic link on the way.
    int32_t Resolve(const std::string& ID, std::string& Path, struct stat& St) const {
        if (ID.empty() || ID[0] != '/')
            return -ENOENT;
        Path = m_root;
        if (lstat(Path.c_str(), &St) != 0)
            return -errno;
        size_t start = 1;
        while (start < ID.size()) {
            size_t end = ID.find('/', start);
            if (end == std::string::npos)
                end = ID.size();
            const std::string part = ID.substr(start, end - start);
            if (!SafeObjectName(part))
                return -ENOENT;
            Path += "/" + part;
            if (lstat(Path.c_str(), &St) != 0)
                return -errno;
            // lstat reports a link as a link, so symbolic links end here along with devices,
            // sockets and pipes.
            if (!S_ISDIR(St.st_mode) && !S_ISREG(St.st_mode))
                return -ENOENT;
            // More parts follow, so this one has to be a folder.
            if (end < ID.size() && !S_ISDIR(St.st_mode))
                return -ENOTDIR;
            start = end + 1;
        }
        return 0;
    }

    // Tries rmdir first, so an empty folder goes without being opened, whether Recursive is set or
    // not.
    static int32_t RemoveFolder(const std::string& Path, bool Recursive) {
        if (rmdir(Path.c_str()) == 0)
            return 0;
        // POSIX allows either code for a folder that is not empty; other errors are final.
        if (errno != ENOTEMPTY && errno != EEXIST)
            return -errno;
        if (!Recursive)
            return -ENOTEMPTY;
        const int dirFd = open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0)
            return -errno;
        int32_t result = RemoveContents(dirFd, 0);
        close(dirFd);
        if (result == 0 && rmdir(Path.c_str()) != 0)
            result = -errno;
        return result;
    }

    // Removes what the open folder Dir holds, through descriptors: a link is removed as the
    // link, and a folder is entered only as itself (O_NOFOLLOW), so nothing outside the folder
    // is ever removed, even when an entry is swapped for a link meanwhile.
    static int32_t RemoveContents(int Dir, int32_t Depth) {
        // Each level of nesting keeps descriptors open and uses stack, so the depth is bounded.
        if (Depth > 256)
            return -ELOOP;
        // fdopendir takes over its descriptor and closedir closes it. The duplicate keeps Dir
        // usable for the calls below and for the caller, who closes it.
        const int listFd = dup(Dir);
        DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
        if (!d) {
            const int32_t err = -errno;
            if (listFd >= 0)
                close(listFd);
            return err;
        }
        // Names are collected before anything is removed, because deleting while reading a folder
        // can affect what readdir returns.
        std::vector<std::string> names;
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.emplace_back(e->d_name);
        closedir(d);
        int32_t result = 0;
        for (const std::string& name : names) {
            struct stat st {};
            // An entry that cannot be examined is passed over; if it is still there, removing the
            // enclosing folder fails and reports that.
            if (fstatat(Dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            int32_t r = 0;
            if (S_ISDIR(st.st_mode)) {
                const int child = openat(Dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                r = child < 0 ? -errno : RemoveContents(child, Depth + 1);
                if (child >= 0)
                    close(child);
                if (r == 0 && unlinkat(Dir, name.c_str(), AT_REMOVEDIR) != 0)
                    r = -errno;
            } else if (unlinkat(Dir, name.c_str(), 0) != 0) {
                r = -errno;
            }
            // The first error is kept while the remaining entries are still removed.
            if (r != 0 && result == 0)
                result = r;
        }
        return result;
    }

    std::string m_root, m_label;
};

// Devices are recognised purely by path: the scheme, then one of m_roots, a slash and the volume's
// folder name.
class TVolumeBackend : public IPortableDeviceBackend {
  public:
    explicit TVolumeBackend(std::vector<std::string> Roots) : m_roots(std::move(Roots)) {}

    int32_t ListDevices(std::vector<std::string>& DeviceIDs) override {
        DeviceIDs.clear();
        for (const auto& root : m_roots) {
            DIR* d = opendir(root.c_str());
            // A root that is absent or unreadable simply contributes no volumes; the listing as a
            // whole still succeeds.
            if (!d)
                continue;
            std::vector<std::string> names;
            while (dirent* e = readdir(d)) {
                const std::string name = e->d_name;
                struct stat st {};
                if (SafeObjectName(name) && fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode))
                    names.push_back(name);
            }
            closedir(d);
            // Sorted within one root; the roots keep the order they were given in.
            std::sort(names.begin(), names.end());
            for (const auto& n : names)
                DeviceIDs.push_back(kVolumeScheme + root + "/" + n);
        }
        return 0;
    }

    // The read-only flag makes no difference here. Connection is empty unless the result is 0.
    int32_t Open(const std::string& DeviceID, bool,
                 std::unique_ptr<IPortableDeviceConnection>& Connection) override {
        Connection.reset();
        if (DeviceID.compare(0, kVolumeScheme.size(), kVolumeScheme) != 0)
            return -ENODEV;
        const std::string path = DeviceID.substr(kVolumeScheme.size());
        // Only a volume of one of the roots.
        const size_t slash = path.rfind('/');
        // For "/media/me/CARD" the part before the last slash, "/media/me", must equal a root
        // exactly. "/media/me/CARD/DCIM" is refused, as "/media/me/CARD" is not a root.
        if (slash == std::string::npos ||
            std::find(m_roots.begin(), m_roots.end(), path.substr(0, slash)) == m_roots.end())
            return -ENODEV;
        const std::string label = path.substr(slash + 1);
        struct stat st {};
        if (!SafeObjectName(label) || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return -ENODEV;
        Connection = std::make_unique<TVolumeConnection>(path, label);
        return 0;
    }

  private:
    std::vector<std::string> m_roots;
};

std::mutex g_backendsLock;
// Separate from the list itself, so that a list deliberately set to empty is not filled with the
// defaults.
bool g_backendsSet = false;
std::vector<std::shared_ptr<IPortableDeviceBackend>> g_backends;

} // namespace

namespace portabledevice_detail {

// Guards every name that is joined to a path: without a slash and other than "." or "..", it
// cannot lead out of its folder. The cast matters where char is signed, since bytes of UTF-8
// letters would otherwise be negative and count as control characters.
bool SafeObjectName(const std::string& Name) {
    if (Name.empty() || Name == "." || Name == "..")
        return false;
    return std::none_of(Name.begin(), Name.end(),
                        [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// write may take fewer bytes than offered: if 600 of 1,000 go out, the loop continues with the
// remaining 400. Size 0 succeeds without a write.
int32_t WriteWhole(int Fd, const uint8_t* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t n = write(Fd, Data, Size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        Data += n;
        Size -= static_cast<size_t>(n);
    }
    return 0;
}

// Answers the two levels above the files: an empty parent gives "DEVICE", and "DEVICE" gives "/".
// False means that the caller must list the parent itself.
bool DeviceLevelChildren(const std::string& ParentID, std::vector<std::string>& Children) {
    Children.clear();
    if (ParentID.empty())
        Children.push_back("DEVICE");
    else if (ParentID == "DEVICE")
        Children.push_back("/");
    else
        return false;
    return true;
}

TPortableDeviceCapabilities StorageCapabilities(std::vector<std::string> ContentTypes,
                                                std::vector<std::string> Commands) {
    TPortableDeviceCapabilities c;
    c.Categories.push_back({"WPD_FUNCTIONAL_CATEGORY_STORAGE", {"/"}, std::move(ContentTypes)});
    c.Commands = std::move(Commands);
    return c;
}

} // namespace portabledevice_detail

std::shared_ptr<IPortableDeviceBackend> MakeVolumeDeviceBackend(std::vector<std::string> Roots) {
    return std::make_shared<TVolumeBackend>(std::move(Roots));
}

std::vector<std::string> DefaultVolumeRoots() {
    std::vector<std::string> roots;
    const char* user = std::getenv("USER");
    // USER becomes part of a path, so it must be a single plain name; otherwise only /mnt is used.
    if (user && SafeObjectName(user)) {
        roots.push_back(std::string("/media/") + user);
        roots.push_back(std::string("/run/media/") + user);
    }
    roots.push_back("/mnt");
    return roots;
}

int32_t OpenPortableDevice(IPortableDeviceBackend& Backend, const std::string& DeviceID,
                           std::unique_ptr<IPortableDeviceConnection>& Connection) {
    int32_t r = Backend.Open(DeviceID, false, Connection);
    // Only a refusal of write access leads to the second, read-only attempt; other errors go
    // straight back.
    if (r == -EACCES)
        r = Backend.Open(DeviceID, true, Connection);
    // Callers may rely on a connection whenever the result is 0, and on none when it is not.
    if (r == 0 && !Connection)
        r = -EIO;
    if (r != 0)
        Connection.reset();
    return r;
}

// Returns a copy whose shared pointers keep the backends alive for the caller even if the list is
// replaced meanwhile.
std::vector<std::shared_ptr<IPortableDeviceBackend>> PortableDeviceBackends() {
    std::lock_guard<std::mutex> lock(g_backendsLock);
    if (!g_backendsSet) {
        g_backends = {MakeVolumeDeviceBackend(DefaultVolumeRoots()), MakeCameraDeviceBackend({}, true),
                      MakePhoneDeviceBackend()};
        g_backendsSet = true;
    }
    return g_backends;
}

void SetPortableDeviceBackends(std::vector<std::shared_ptr<IPortableDeviceBackend>> Backends) {
    std::lock_guard<std::mutex> lock(g_backendsLock);
    g_backends = std::move(Backends);
    g_backendsSet = true;
}

} // namespace rs
