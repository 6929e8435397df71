#include "safesave.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace rs {

namespace {

std::atomic<bool> gNameless{true};

// What marks a temporary file of a save: ".<target name>" + kTempMark + kSuffixLen
// random characters.
constexpr const char* kTempMark = ".rstmp-";
constexpr size_t kSuffixLen = 6;
// Attempts at a fresh name before giving up (each collides only by chance).
constexpr int kNameTries = 100;

std::string BaseOf(const std::string& Path) {
    size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Name of Target's temporary files without their random part. A long target name is cut
// (at a character boundary) so that the whole fits the file system's name limit.
std::string TempPrefix(const std::string& Target) {
    std::string base = BaseOf(Target);
    const size_t room = NAME_MAX - 1 - std::strlen(kTempMark) - kSuffixLen;
    if (base.size() > room) {
        size_t n = room;
        while (n > 0 && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80)
            --n;
        base.resize(n);
    }
    return "." + base + kTempMark;
}

std::string RandomSuffix() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char r[kSuffixLen];
    if (::getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        std::random_device dev;
        for (auto& b : r)
            b = static_cast<unsigned char>(dev());
    }
    std::string s;
    for (unsigned char b : r)
        s += kChars[b % (sizeof kChars - 1)];
    return s;
}

// Whether the entry Name of the folder Dir is the file open as Fd.
bool SameFile(int Fd, int Dir, const std::string& Name) {
    struct stat a {
    }, b{};
    return ::fstat(Fd, &a) == 0 && ::fstatat(Dir, Name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process's umask, read without changing it where the system tells it (changing it,
// even briefly, races with other threads creating files).
mode_t CurrentUmask() {
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask);
    }
    mode_t um = ::umask(0);
    ::umask(um);
    return um;
}

// The folder and name a save of FileName writes: every symbolic link of the path (of a folder
// on the way as well as the last one) resolved by hand, each only where SafeSaveMayFollowLink
// allows it, the walk held in the folder's descriptor. False with errno set (EACCES for a link
// that may not be followed, ELOOP for a chain that does not end).
bool ResolveTarget(const std::string& FileName, TResolvedPath& Where) {
    return ResolvePath(FileName, SafeSaveMayFollowLink, Where);
}

// A nameless 0600 file outside the target's folder for a content staged whole before it
// is copied over the target: in the temporary folder, or in memory where that takes none.
int CreateStagingFile() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        fd = ::memfd_create("rastrum-save", MFD_CLOEXEC);
    return fd;
}

// Copies the staged content of Save over its target (Rewrite). The room is reserved
// before the first old byte changes; the copy itself runs with the signals that end a
// process by request held off on this thread. 0 or the errno value.
int FinishRewrite(TSafeSaveFile& Save) {
    const int fd = Save.RewriteHandle;
    struct stat staged {
    }, old{};
    if (::fstat(Save.Handle, &staged) != 0 || ::fstat(fd, &old) != 0)
        return errno;
    if (!SameFile(fd, Save.Folder.Get(), BaseOf(Save.Target)))
        return ESTALE; // the target was replaced meanwhile: its new file is not ours to write
    const off_t size = staged.st_size;
    void* data = nullptr;
    if (size > 0) {
        data =
            ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED | MAP_POPULATE, Save.Handle, 0);
        if (data == MAP_FAILED)
            return errno;
    }
    int err = 0;
    // Over the file size limit the copy would stop part way (not every file system checks
    // the limit when room is reserved).
    struct rlimit lim {};
    if (::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) > lim.rlim_cur)
        err = EFBIG;
    if (!err && size > old.st_size) {
        err = ::posix_fallocate(fd, old.st_size, size - old.st_size);
        if (err)
            (void)!::ftruncate(fd, old.st_size); // give back what was taken; the old bytes are whole
    }
    if (!err) {
        sigset_t ending, before;
        sigemptyset(&ending);
        for (int sig :
             {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGTSTP})
            sigaddset(&ending, sig);
        pthread_sigmask(SIG_BLOCK, &ending, &before);
        const auto* p = static_cast<const uint8_t*>(data);
        for (off_t done = 0; !err && done < size;) {
            const ssize_t n = ::pwrite(fd, p + done, static_cast<size_t>(size - done), done);
            if (n > 0)
                done += n;
            else if (n == 0)
                err = EIO;
            else if (errno != EINTR)
                err = errno;
        }
        if (!err && ::ftruncate(fd, size) != 0)
            err = errno;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (data)
        ::munmap(data, static_cast<size_t>(size));
    return err;
}

// Whether a folder's refusal of a new file (Err) leaves the existing regular file Target
// to be rewritten where it is: this process may write it.
bool RewritableInFixedFolder(const TResolvedPath& Where, int Err) {
    struct stat st {};
    const char* name = Where.Name.c_str();
    return (Err == EACCES || Err == EPERM) &&
           ::fstatat(Where.Folder.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           ::faccessat(Where.Folder.Get(), name, W_OK, 0) == 0;
}

void CloseRewrite(TSafeSaveFile& Save) {
    if (Save.RewriteHandle >= 0)
        ::close(Save.RewriteHandle);
    Save.RewriteHandle = -1;
}

// A named temporary file beside the target Where, created exclusively (mode 0600) in its
// folder and locked for as long as the descriptor stays open, which tells
// RemoveStaleSafeSaveFiles that its creator is alive. Name is its path. -1 with errno set on
// failure.
int CreateNamedTemp(const TResolvedPath& Where, std::string& Name) {
    const std::string prefix = TempPrefix(Where.Name);
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = prefix + RandomSuffix();
        const int fd = ::openat(Where.Folder.Get(), name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // A cleaner that opened the new name first and holds its lock is about to remove
        // it, and one that got there first has removed it already: take another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (!SameFile(fd, Where.Folder.Get(), name)) {
            ::close(fd);
            continue;
        }
        Name = Where.FolderPath + name;
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the nameless file Fd the entry Name in the folder Dir; a taken name fails (EEXIST).
// 0, or -1 with errno set.
int LinkNamelessAt(int Fd, int Dir, const std::string& Name) {
    const std::string self = "/proc/self/fd/" + std::to_string(Fd);
    int r = ::linkat(AT_FDCWD, self.c_str(), Dir, Name.c_str(), AT_SYMLINK_FOLLOW);
    if (r != 0 && errno != EEXIST) // no /proc: the direct form needs a privilege
        r = ::linkat(Fd, "", Dir, Name.c_str(), AT_EMPTY_PATH);
    return r;
}

// Gives the nameless file of Save a temporary name beside its target, in the target's folder.
// 0 or the errno value.
int LinkNameless(TSafeSaveFile& Save) {
    // Locked before it has a name, so no cleaner ever takes it for an abandoned one.
    (void)::flock(Save.Handle, LOCK_EX | LOCK_NB);
    const std::string target = BaseOf(Save.Target);
    for (int i = 0; i < kNameTries; ++i) {
        const std::string name = TempPrefix(target) + RandomSuffix();
        if (LinkNamelessAt(Save.Handle, Save.Folder.Get(), name) == 0) {
            Save.TempName = Save.FolderPath + name;
            return 0;
        }
        if (errno != EEXIST) {
            const int err = errno;
            if (err == ENOENT || err == EPERM)
                gNameless = false; // linking does not work here: later saves use names
            return err;
        }
    }
    return EEXIST;
}

} // namespace

bool SafeSaveMayFollowLink(uint32_t Caller, uint32_t LinkOwner, uint32_t FolderOwner, uint32_t FolderMode) {
    // The kernel's rule for shared sticky folders, applied whatever its own setting: there a
    // link is followed only when it is the caller's or the folder owner's.
    const bool stickyShared = (FolderMode & S_ISVTX) != 0 && (FolderMode & S_IWOTH) != 0;
    if (stickyShared && LinkOwner != Caller && LinkOwner != FolderOwner)
        return false;
    if (LinkOwner == Caller || FolderOwner == Caller)
        return true;
    // Another user's folder: only a link its owner put there that nobody else can have
    // replaced (the folder is sticky, or nobody else may write it).
    return LinkOwner == FolderOwner &&
           ((FolderMode & S_ISVTX) != 0 || (FolderMode & (S_IWGRP | S_IWOTH)) == 0);
}

bool SafeSaveNamelessFiles() {
    return gNameless.load();
}

void SetSafeSaveNamelessFiles(bool Enabled) {
    gNameless = Enabled;
}

namespace {

// Removes the temporary files of interrupted saves of the target Where (see
// RemoveStaleSafeSaveFiles), listing its folder through the walk's descriptor.
int RemoveStaleIn(const TResolvedPath& Where) {
    const int folder = Where.Folder.Get();
    const std::string prefix = TempPrefix(Where.Name);
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return 0;
    }
    const int savedErrno = errno;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const size_t len = std::strlen(e->d_name);
        if (len != prefix.size() + kSuffixLen || std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const int fd = ::openat(folder, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only this user's regular files, and only when no live save holds them.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, folder, e->d_name) &&
            ::unlinkat(folder, e->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    errno = savedErrno;
    return removed;
}

// Takes Where's folder and target into Save, whose Handle is open: the save is under way.
bool Begun(TResolvedPath& Where, TSafeSaveFile& Save) {
    Save.Target = Where.Path();
    Save.FolderPath = std::move(Where.FolderPath);
    Save.Folder = std::move(Where.Folder);
    Save.Pending = true;
    return true;
}

// The folder of the target Where refused a new file (FolderErr): stage the content elsewhere
// and keep the target open to be written over at the finish.
bool BeginRewrite(TResolvedPath& Where, int FolderErr, TSafeSaveFile& Save) {
    int target;
    // The target was resolved and found a regular file: a link or a pipe put in its place
    // since is neither followed nor waited for.
    do {
        target = ::openat(Where.Folder.Get(), Where.Name.c_str(),
                          O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    } while (target < 0 && errno == EINTR);
    if (target < 0)
        return false;
    struct stat st {};
    if (::fstat(target, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(target);
        errno = EACCES;
        return false;
    }
    (void)::fcntl(target, F_SETFL, ::fcntl(target, F_GETFL) & ~O_NONBLOCK);
    const int staged = CreateStagingFile();
    if (staged < 0) {
        ::close(target);
        errno = FolderErr;
        return false;
    }
    Save.Handle = staged;
    Save.RewriteHandle = target;
    Save.Rewrite = true;
    return Begun(Where, Save);
}

// The temporary file of a save of the target Where: nameless where the file system allows,
// else named beside it (after removing the stale ones of the target's earlier saves); with
// Rewrite a folder that takes no new file leaves an existing writable target to be rewritten
// in place.
bool BeginTemporary(TResolvedPath& Where, TSafeSaveFile& Save, bool Rewrite) {
    if (gNameless.load() && ::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::openat(Where.Folder.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            Save.Handle = fd;
            Save.Nameless = true;
            return Begun(Where, Save);
        }
        // The file system has no nameless files (or refuses them): a named one. Interrupted
        // saves there leave named files too, so this is where they are looked for (a save
        // with a nameless file does not list the folder).
    }
    RemoveStaleIn(Where);
    std::string tempName;
    const int fd = CreateNamedTemp(Where, tempName);
    if (fd < 0) {
        const int err = errno;
        if (!Rewrite || !RewritableInFixedFolder(Where, err))
            return false;
        return BeginRewrite(Where, err, Save);
    }
    Save.Handle = fd;
    Save.TempName = std::move(tempName);
    return Begun(Where, Save);
}

// Whether the Target of the exclusive save Save names an entry of the folder it holds: the
// folder part as begun, or another naming the same folder (a Target set after an EEXIST).
bool TargetInHeldFolder(const TSafeSaveFile& Save) {
    const std::string& t = Save.Target;
    const std::string folderPart = t.substr(0, t.size() - BaseOf(t).size());
    if (folderPart == Save.FolderPath)
        return true;
    struct stat named {
    }, held{};
    return ::stat(folderPart.empty() ? "." : folderPart.c_str(), &named) == 0 &&
           ::fstat(Save.Folder.Get(), &held) == 0 && named.st_dev == held.st_dev &&
           named.st_ino == held.st_ino;
}

// Puts the finished file of an exclusive save under its target name in the folder held,
// without replacing anything there: 0, EEXIST when the name is taken (a named temporary file
// stays), or the errno value of another failure (EINVAL for a Target in another folder).
int PlaceExclusively(TSafeSaveFile& Save) {
    const std::string target = BaseOf(Save.Target);
    if (target.empty() || target == "." || target == ".." || !TargetInHeldFolder(Save))
        return EINVAL;
    const int folder = Save.Folder.Get();
    if (Save.Nameless)
        return LinkNamelessAt(Save.Handle, folder, target) == 0 ? 0 : errno;
    const std::string temp = BaseOf(Save.TempName);
    if (::renameat2(folder, temp.c_str(), folder, target.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the no-replace rename: a new link fails just the same on a
    // taken name.
    if (::linkat(folder, temp.c_str(), folder, target.c_str(), 0) != 0)
        return errno;
    ::unlinkat(folder, temp.c_str(), 0);
    return 0;
}

} // namespace

int RemoveStaleSafeSaveFiles(const std::string& FileName) {
    const int savedErrno = errno;
    TResolvedPath where;
    const int removed = ResolveTarget(FileName, where) ? RemoveStaleIn(where) : 0;
    errno = savedErrno;
    return removed;
}

bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save) {
    return BeginSafeSave(FileName, Save, false, false);
}

bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save, bool ReplaceReadOnly) {
    return BeginSafeSave(FileName, Save, ReplaceReadOnly, false);
}

bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save, bool ReplaceReadOnly,
                   bool SpecialTargets) {
    Save = TSafeSaveFile{};
    // Everything from here on is done relative to the folder the walk ended in, so the folder
    // checked is the folder written, whatever is renamed meanwhile.
    TResolvedPath where;
    if (!ResolveTarget(FileName, where))
        return false;
    const int folder = where.Folder.Get();
    const char* name = where.Name.c_str();
    struct stat st {};
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            errno = EACCES; // a link put in place of what the walk found: not followed unchecked
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device, a pipe or a socket has no content to keep and must never be
            // replaced by a file. Written as it is only when the caller asked for that; the
            // open never waits (a pipe nobody reads fails with ENXIO) and never follows a
            // link put in its place meanwhile.
            if (!SpecialTargets) {
                errno = EINVAL;
                return false;
            }
            int fd;
            do {
                fd = ::openat(folder, name, O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0)
                return false;
            (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            Save.Handle = fd;
            Save.InPlace = true;
            return Begun(where, Save);
        }
        if (!ReplaceReadOnly && ::faccessat(folder, name, W_OK, 0) != 0)
            return false;
    }
    return BeginTemporary(where, Save, true);
}

bool BeginNewFileSave(const std::string& FileName, TSafeSaveFile& Save, bool ReplaceExisting) {
    Save = TSafeSaveFile{};
    // The folder is walked like any save's; the name itself is taken as it stands.
    TResolvedPath where;
    if (!ResolvePath(FileName, SafeSaveMayFollowLink, where, false))
        return false;
    struct stat st {};
    if (::fstatat(where.Folder.Get(), where.Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!ReplaceExisting) {
            errno = EEXIST;
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    if (!BeginTemporary(where, Save, false))
        return false;
    Save.Exclusive = !ReplaceExisting;
    return true;
}

int FinishSafeSave(TSafeSaveFile& Save) {
    if (Save.Handle < 0 || !Save.Pending)
        return EBADF;
    Save.Pending = false;
    if (Save.InPlace) {
        Save.Folder.Reset();
        // Devices and pipes may not support flushing; what they took is theirs.
        if (::fsync(Save.Handle) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
            return errno;
        return 0;
    }
    if (Save.Rewrite) {
        const int err = FinishRewrite(Save);
        CloseRewrite(Save);
        Save.Folder.Reset();
        return err;
    }
    const int folder = Save.Folder.Get();
    const std::string target = BaseOf(Save.Target);
    int err = 0;
    struct stat st {};
    // A regular file replaced gives its permissions; a link in the name's place is replaced as
    // an entry, never followed.
    if (!Save.Exclusive && ::fstatat(folder, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode)) {
        if (::fchown(Save.Handle, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give a file away; keep our own ownership.
        }
        if (::fchmod(Save.Handle, st.st_mode & 07777) != 0)
            err = errno;
    } else {
        if (::fchmod(Save.Handle, static_cast<mode_t>(Save.NewFileMode & 07777) & ~CurrentUmask()) != 0)
            err = errno;
    }
    // The content on the disk before any name points at it.
    if (!err && ::fsync(Save.Handle) != 0)
        err = errno;
    if (!err && Save.Exclusive) {
        err = PlaceExclusively(Save);
        if (err == EEXIST) {
            Save.Pending = true; // the caller may take another name
            return err;
        }
    } else {
        if (!err && Save.Nameless)
            err = LinkNameless(Save);
        if (!err && ::renameat(folder, BaseOf(Save.TempName).c_str(), folder, target.c_str()) != 0)
            err = errno;
    }
    if (err) {
        if (!Save.TempName.empty())
            ::unlinkat(folder, BaseOf(Save.TempName).c_str(), 0);
        Save.TempName.clear();
        Save.Folder.Reset();
        return err;
    }
    // The rename is durable only once the folder is flushed: until then a power cut may bring
    // back the folder naming the old file. A failure here loses nothing already written.
    const int dir = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    (void)::flock(Save.Handle, LOCK_UN);
    Save.TempName.clear();
    Save.Folder.Reset();
    return 0;
}

void AbandonSafeSave(TSafeSaveFile& Save) {
    Save.Pending = false;
    CloseRewrite(Save);
    if (!Save.TempName.empty() && Save.Folder.Valid())
        ::unlinkat(Save.Folder.Get(), BaseOf(Save.TempName).c_str(), 0);
    Save.TempName.clear();
    Save.Folder.Reset();
}

} // namespace rs
