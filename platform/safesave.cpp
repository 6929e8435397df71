#include "safesave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace rs {

namespace {

std::atomic<bool> gNameless{true};

// What marks a temporary file of a save: ".<target name>" + kTempMark + kSuffixLen
// random characters.
constexpr const char* kTempMark = ".rstmp-";
constexpr size_t kSuffixLen = 6;
// Attempts at a fresh name before giving up (each collides only by chance).
constexpr int kNameTries = 100;

std::string FolderOf(const std::string& Path) {
    size_t slash = Path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

std::string BaseOf(const std::string& Path) {
    size_t slash = Path.find_last_of('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Path of the entry Name in the folder of Target.
std::string Beside(const std::string& Target, const std::string& Name) {
    size_t slash = Target.find_last_of('/');
    return slash == std::string::npos ? Name : Target.substr(0, slash + 1) + Name;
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

bool SameFile(int Fd, const std::string& Path) {
    struct stat a {
    }, b{};
    return ::fstat(Fd, &a) == 0 && ::lstat(Path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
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

// A symbolic link is saved through: its target is replaced and the link kept.
std::string ResolveLink(const std::string& FileName) {
    struct stat st {};
    if (::lstat(FileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        if (::realpath(FileName.c_str(), buf))
            return buf;
    }
    return FileName;
}

// A named temporary file beside Target, created exclusively (mode 0600) and locked for as
// long as the descriptor stays open, which tells RemoveStaleSafeSaveFiles that its creator
// is alive. -1 with errno set on failure.
int CreateNamedTemp(const std::string& Target, std::string& Name) {
    for (int i = 0; i < kNameTries; ++i) {
        std::string tmpl = Beside(Target, TempPrefix(Target) + std::string(kSuffixLen, 'X'));
        const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // A cleaner that opened the new name first and holds its lock is about to remove
        // it, and one that got there first has removed it already: take another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        if (!SameFile(fd, tmpl)) {
            ::close(fd);
            continue;
        }
        Name = std::move(tmpl);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the nameless file Fd a temporary name beside Target. 0 or the errno value.
int LinkNameless(int Fd, const std::string& Target, std::string& Name) {
    // Locked before it has a name, so no cleaner ever takes it for an abandoned one.
    (void)::flock(Fd, LOCK_EX | LOCK_NB);
    const std::string self = "/proc/self/fd/" + std::to_string(Fd);
    for (int i = 0; i < kNameTries; ++i) {
        std::string name = Beside(Target, TempPrefix(Target) + RandomSuffix());
        int r = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0 && errno != EEXIST) // no /proc: the direct form needs a privilege
            r = ::linkat(Fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        if (r == 0) {
            Name = std::move(name);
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

bool SafeSaveNamelessFiles() {
    return gNameless.load();
}

void SetSafeSaveNamelessFiles(bool Enabled) {
    gNameless = Enabled;
}

int RemoveStaleSafeSaveFiles(const std::string& FileName) {
    if (FileName.empty())
        return 0;
    const std::string target = ResolveLink(FileName);
    const std::string prefix = TempPrefix(target);
    DIR* dir = ::opendir(FolderOf(target).c_str());
    if (!dir)
        return 0;
    const int savedErrno = errno;
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const size_t len = std::strlen(e->d_name);
        if (len != prefix.size() + kSuffixLen || std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const std::string path = Beside(target, e->d_name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Only this user's regular files, and only when no live save holds them.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path) && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    errno = savedErrno;
    return removed;
}

bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save) {
    return BeginSafeSave(FileName, Save, false);
}

bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save, bool ReplaceReadOnly) {
    Save = TSafeSaveFile{};
    if (FileName.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string target = ResolveLink(FileName);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device, a pipe or a socket has no content to keep and must never be
            // replaced by a file: it is written as it is.
            int fd;
            do {
                fd = ::open(target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0)
                return false;
            Save.Handle = fd;
            Save.Target = std::move(target);
            Save.InPlace = true;
            Save.Pending = true;
            return true;
        }
        if (!ReplaceReadOnly && ::access(target.c_str(), W_OK) != 0)
            return false;
    }
    if (gNameless.load() && ::access("/proc/self/fd", X_OK) == 0) {
        const int fd = ::open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            Save.Handle = fd;
            Save.Target = std::move(target);
            Save.Nameless = true;
            Save.Pending = true;
            return true;
        }
        // The file system has no nameless files (or refuses them): a named one. Interrupted
        // saves there leave named files too, so this is where they are looked for (a save
        // with a nameless file does not list the folder).
    }
    RemoveStaleSafeSaveFiles(target);
    std::string name;
    const int fd = CreateNamedTemp(target, name);
    if (fd < 0)
        return false;
    Save.Handle = fd;
    Save.TempName = std::move(name);
    Save.Target = std::move(target);
    Save.Pending = true;
    return true;
}

int FinishSafeSave(TSafeSaveFile& Save) {
    if (Save.Handle < 0 || !Save.Pending)
        return EBADF;
    Save.Pending = false;
    if (Save.InPlace) {
        // Devices and pipes may not support flushing; what they took is theirs.
        if (::fsync(Save.Handle) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
            return errno;
        return 0;
    }
    int err = 0;
    struct stat st {};
    if (::stat(Save.Target.c_str(), &st) == 0) {
        if (::fchown(Save.Handle, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give a file away; keep our own ownership.
        }
        if (::fchmod(Save.Handle, st.st_mode & 07777) != 0)
            err = errno;
    } else {
        if (::fchmod(Save.Handle, static_cast<mode_t>(Save.NewFileMode & 07777) & ~CurrentUmask()) != 0)
            err = errno;
    }
    if (!err && ::fsync(Save.Handle) != 0)
        err = errno;
    if (!err && Save.Nameless)
        err = LinkNameless(Save.Handle, Save.Target, Save.TempName);
    if (!err && std::rename(Save.TempName.c_str(), Save.Target.c_str()) != 0)
        err = errno;
    if (err) {
        if (!Save.TempName.empty())
            ::unlink(Save.TempName.c_str());
        Save.TempName.clear();
        return err;
    }
    // Make the new directory entry durable too; a failure here loses nothing already written.
    int dir = ::open(FolderOf(Save.Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    (void)::flock(Save.Handle, LOCK_UN);
    Save.TempName.clear();
    return 0;
}

void AbandonSafeSave(TSafeSaveFile& Save) {
    Save.Pending = false;
    if (!Save.TempName.empty())
        ::unlink(Save.TempName.c_str());
    Save.TempName.clear();
}

} // namespace rs
