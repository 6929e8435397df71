#include "trustedfile.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

namespace rs {

void TFileHandle::Reset(int Fd) {
    if (fFd >= 0 && fFd != Fd) {
        const int saved = errno;
        ::close(fFd);
        errno = saved;
    }
    fFd = Fd;
}

namespace {

// Longest chain of symbolic links followed (the kernel's own limit).
constexpr int kMaxWalkLinks = 40;

// Whether Text names a folder whatever its last component is: it ends with '/', "." or "..".
bool EndsInFolder(const std::string& Text) {
    const size_t slash = Text.find_last_of('/');
    const std::string last = slash == std::string::npos ? Text : Text.substr(slash + 1);
    return last.empty() || last == "." || last == "..";
}

// Puts the components of Text (empty ones and "." left out) before those in Queue.
void PushComponents(const std::string& Text, std::deque<std::string>& Queue) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= Text.size();) {
        size_t slash = Text.find('/', start);
        if (slash == std::string::npos)
            slash = Text.size();
        std::string c = Text.substr(start, slash - start);
        if (!c.empty() && c != ".")
            parts.push_back(std::move(c));
        start = slash + 1;
    }
    Queue.insert(Queue.begin(), parts.begin(), parts.end());
}

// What the link opened (O_PATH) as Fd holds.
bool ReadLinkAt(int Fd, std::string& Out) {
    std::string buf(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(Fd, "", buf.data(), buf.size());
    if (n < 0)
        return false;
    if (static_cast<size_t>(n) >= buf.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    buf.resize(static_cast<size_t>(n));
    Out = std::move(buf);
    return true;
}

TFileHandle OpenFolderPath(const char* Path) {
    return TFileHandle(::open(Path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The descriptor numbers whose /proc/self/fd names were handed to the loader. The loader knows
// a library by the name it was opened by, and would answer a later open of another file under
// the same name with the library it has: a number once used is not used again for another
// library (the file gets a fresh number instead).
std::mutex& LoaderNamesLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

// Makes File's number one whose name the loader was never given (a copy under a fresh number
// when it was), and records it. False when no descriptor is left.
bool ReserveLoaderName(TFileHandle& File) {
    static auto* used = new std::set<int>;
    std::lock_guard<std::mutex> guard(LoaderNamesLock());
    if (used->count(File.Get()) != 0) {
        TFileHandle copy(::fcntl(File.Get(), F_DUPFD_CLOEXEC, *used->rbegin() + 1));
        if (!copy.Valid())
            return false;
        File = std::move(copy);
    }
    used->insert(File.Get());
    return true;
}

} // namespace

bool ResolvePath(const std::string& Path, TLinkRule MayFollow, TResolvedPath& Out, bool FollowLast) {
    Out = TResolvedPath{};
    if (Path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::deque<std::string> rest;
    PushComponents(Path, rest);
    // Every component left is a folder: the path (or the link that ends it) ends in one.
    bool endsInFolder = EndsInFolder(Path);
    const bool absolute = Path.front() == '/';
    std::string shown = absolute ? "/" : "";
    TFileHandle folder = OpenFolderPath(absolute ? "/" : ".");
    if (!folder.Valid())
        return false;
    const uint32_t caller = ::geteuid();
    int links = 0;
    std::string name; // the last component, once reached
    while (!rest.empty()) {
        const std::string c = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty() && !endsInFolder;
        if (c == "..") {
            // The real parent: links on the way were resolved, so this is the kernel's "..".
            TFileHandle up(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!up.Valid())
                return false;
            folder = std::move(up);
            shown += "../";
            continue;
        }
        TFileHandle entry(::openat(folder.Get(), c.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!entry.Valid()) {
            if (errno != ENOENT || !last)
                return false;
            name = c; // a last component that does not exist yet
            break;
        }
        struct stat st {};
        if (::fstat(entry.Get(), &st) != 0)
            return false;
        if (S_ISLNK(st.st_mode) && (FollowLast || !last)) {
            if (++links > kMaxWalkLinks) {
                errno = ELOOP;
                return false;
            }
            if (MayFollow) {
                struct stat holder {};
                if (::fstat(folder.Get(), &holder) != 0)
                    return false;
                if (!MayFollow(caller, st.st_uid, holder.st_uid, holder.st_mode)) {
                    errno = EACCES;
                    return false;
                }
            }
            std::string held;
            if (!ReadLinkAt(entry.Get(), held))
                return false;
            if (held.empty()) {
                errno = ENOENT;
                return false;
            }
            if (rest.empty() && EndsInFolder(held))
                endsInFolder = true;
            PushComponents(held, rest);
            if (held.front() == '/') {
                folder = OpenFolderPath("/");
                if (!folder.Valid())
                    return false;
                shown = "/";
            }
            continue;
        }
        if (last) {
            name = c;
            break;
        }
        if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        folder = std::move(entry);
        shown += c + "/";
    }
    if (name.empty()) {
        errno = EISDIR; // the path ends in a folder
        return false;
    }
    Out.Folder = std::move(folder);
    Out.Name = std::move(name);
    Out.FolderPath = std::move(shown);
    return true;
}

bool TrustedEntry(uint32_t Owner, uint32_t Group, uint32_t Mode, uint32_t Caller, uint32_t CallerGroup) {
    if (Owner != 0 && Owner != Caller)
        return false;
    if ((Mode & S_IWOTH) != 0)
        return false;
    return (Mode & S_IWGRP) == 0 || Group == CallerGroup || Group == 0;
}

TFileHandle OpenTrustedFile(const std::string& Path, std::string* Reason) {
    auto refuse = [Reason](const char* Why) {
        if (Reason)
            *Reason = Why;
        return TFileHandle();
    };
    TResolvedPath where;
    if (!ResolvePath(Path, nullptr, where))
        return refuse(errno == EISDIR ? "not a regular file" : "file not found");
    const char* name = where.Name.c_str();
    // What the entry is, before it is opened: a pipe or a device is never opened.
    struct stat st {};
    if (::fstatat(where.Folder.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return refuse("file not found");
    if (!S_ISREG(st.st_mode))
        return refuse("not a regular file");
    TFileHandle file(
        ::openat(where.Folder.Get(), name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!file.Valid() || ::fstat(file.Get(), &st) != 0)
        return refuse("file not found");
    if (!S_ISREG(st.st_mode))
        return refuse("not a regular file");
    const uint32_t me = ::geteuid(), myGroup = ::getegid();
    // Every folder up from the file's own, to the first of the superuser's that passes (or the
    // root folder).
    for (TFileHandle dir = std::move(where.Folder);;) {
        struct stat ds {};
        if (::fstat(dir.Get(), &ds) != 0)
            return refuse("folder not found");
        if (!TrustedEntry(ds.st_uid, ds.st_gid, ds.st_mode, me, myGroup))
            return refuse("folder owned or writable by another user");
        if (ds.st_uid == 0)
            break;
        TFileHandle up(::openat(dir.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat us {};
        if (!up.Valid() || ::fstat(up.Get(), &us) != 0)
            return refuse("folder not found");
        if (us.st_dev == ds.st_dev && us.st_ino == ds.st_ino)
            break; // the root folder
        dir = std::move(up);
    }
    if (!TrustedEntry(st.st_uid, st.st_gid, st.st_mode, me, myGroup))
        return refuse("file owned or writable by another user");
    return file;
}

void* LoadLibraryThrough(TFileHandle& File, int Flags, std::string* Reason) {
    if (!ReserveLoaderName(File)) {
        if (Reason)
            *Reason = "no descriptor left";
        return nullptr;
    }
    const std::string name = "/proc/self/fd/" + std::to_string(File.Get());
    // A file loaded before (the loader tells it by its device and inode) keeps the descriptor
    // it was first loaded through: this one is not needed.
    if (void* known = ::dlopen(name.c_str(), Flags | RTLD_NOLOAD)) {
        File.Reset();
        return known;
    }
    (void)::dlerror();
    void* handle = ::dlopen(name.c_str(), Flags);
    if (!handle) {
        const char* text = ::dlerror();
        if (Reason)
            *Reason = text ? text : "not loaded";
    }
    return handle;
}

TLoadedLibrary LoadTrustedLibrary(const std::string& Path, int Flags, std::string* Reason) {
    TLoadedLibrary r;
    r.File = OpenTrustedFile(Path, Reason);
    if (r.File.Valid())
        r.Handle = LoadLibraryThrough(r.File, Flags, Reason);
    return r;
}

} // namespace rs
