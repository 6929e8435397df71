#include "safesave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace rs {

namespace {
std::string FolderOf(const std::string& Path) {
    size_t slash = Path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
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
} // namespace

bool BeginSafeSave(const std::string& FileName, TSafeSaveFile& Save) {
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
        if (::access(target.c_str(), W_OK) != 0)
            return false;
    }
    std::string tmpl = target + ".XXXXXX";
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    Save.Handle = fd;
    Save.TempName = std::move(tmpl);
    Save.Target = std::move(target);
    return true;
}

int FinishSafeSave(TSafeSaveFile& Save) {
    if (Save.Handle < 0 || Save.TempName.empty())
        return EBADF;
    int err = 0;
    struct stat st {};
    if (::stat(Save.Target.c_str(), &st) == 0) {
        if (::fchown(Save.Handle, st.st_uid, st.st_gid) != 0) {
            // Only a privileged process may give a file away; keep our own ownership.
        }
        if (::fchmod(Save.Handle, st.st_mode & 07777) != 0)
            err = errno;
    } else {
        if (::fchmod(Save.Handle, 0666 & ~CurrentUmask()) != 0)
            err = errno;
    }
    if (!err && ::fsync(Save.Handle) != 0)
        err = errno;
    if (!err && std::rename(Save.TempName.c_str(), Save.Target.c_str()) != 0)
        err = errno;
    if (err) {
        AbandonSafeSave(Save);
        return err;
    }
    // Make the new directory entry durable too; a failure here loses nothing already written.
    int dir = ::open(FolderOf(Save.Target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    Save.TempName.clear();
    return 0;
}

void AbandonSafeSave(TSafeSaveFile& Save) {
    if (!Save.TempName.empty())
        ::unlink(Save.TempName.c_str());
    Save.TempName.clear();
}

} // namespace rs
