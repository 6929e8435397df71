#pragma once
// Paths walked one component at a time, each opened relative to the folder before it and never
// through a symbolic link the kernel follows on its own (O_NOFOLLOW): a link met on the way is
// read and resolved here, where a rule may refuse it. What the walk ends on is held open, so
// whatever is checked is what is then used, whatever gets renamed meanwhile.
//
// On that walk rest the files that hold code this process runs (plug-ins, our own modules): a
// file is trusted when it and every folder above it, up to one of the superuser's, are owned by
// the superuser or the caller and writable by nobody else (TrustedEntry); it is checked on its
// open descriptor and loaded through that same descriptor (LoadTrustedLibrary).
//
// A library loaded that way has no folder of its own in the loader's eyes: "$ORIGIN" in its run
// path means /proc/self/fd, so what it needs is found by the system's search or an absolute run
// path (our modules and the plug-ins link nothing beside themselves).
#include <cstdint>
#include <string>

namespace rs {

// An open file descriptor, closed with its owner. Move-only.
class TFileHandle {
  public:
    TFileHandle() = default;
    explicit TFileHandle(int Fd) : fFd(Fd) {}
    ~TFileHandle() { Reset(); }
    TFileHandle(TFileHandle&& Other) noexcept : fFd(Other.Release()) {}
    TFileHandle& operator=(TFileHandle&& Other) noexcept {
        if (this != &Other)
            Reset(Other.Release());
        return *this;
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;

    int Get() const { return fFd; }
    bool Valid() const { return fFd >= 0; }
    // The descriptor, no longer closed by this object.
    int Release() {
        const int fd = fFd;
        fFd = -1;
        return fd;
    }
    // Closes the descriptor held (keeping errno) and holds Fd instead.
    void Reset(int Fd = -1);

  private:
    int fFd = -1;
};

// Whether a symbolic link owned by LinkOwner in a folder owned by FolderOwner with mode
// FolderMode may be followed, for the user Caller.
using TLinkRule = bool (*)(uint32_t Caller, uint32_t LinkOwner, uint32_t FolderOwner, uint32_t FolderMode);

// A path walked to its end: the folder that holds its last component, and that component.
struct TResolvedPath {
    TFileHandle Folder; // the real folder (opened O_PATH): no link leads to it any more
    std::string Name;   // the last component: absent, or an entry of any kind (a link only when not followed)
    // The path as given with each link replaced by what it holds (a relative link taken from
    // the folder it lies in): the folder part ends with '/', or is empty for the current folder.
    std::string FolderPath;
    std::string Path() const { return FolderPath + Name; }
};

// Walks Path (absolute, or from the current folder) component by component, following each
// symbolic link on the way, the last component's too unless FollowLast is false (a link there
// is then the name walked to), by hand, when MayFollow allows it (nullptr: every link). The
// last component need not exist; every folder before it must.
// False with errno: ENOENT or ENOTDIR for a missing folder on the way, ELOOP after 40 links,
// EACCES for a link MayFollow refuses, EISDIR when Path ends in a folder ("/", "." or "..",
// a trailing '/'), ENOENT for an empty path or link.
bool ResolvePath(const std::string& Path, TLinkRule MayFollow, TResolvedPath& Out, bool FollowLast = true);

// The trust rule for a file or folder that holds code this process runs (or leads to it), for
// the user Caller of group CallerGroup: owned by the superuser or by Caller, never writable by
// others, and writable by its group only when that group is CallerGroup or the superuser's.
bool TrustedEntry(uint32_t Owner, uint32_t Group, uint32_t Mode, uint32_t Caller, uint32_t CallerGroup);

// Opens the regular file at Path (links resolved by ResolvePath) for reading when it passes the
// trust rule for this process's user, and so does every real folder above it up to and with the
// first one owned by the superuser that passes (a folder others may write fails, sticky or not).
// Otherwise an invalid handle, and Reason (when given) says why: "file not found", "not a
// regular file", "folder owned or writable by another user", "file owned or writable by
// another user".
TFileHandle OpenTrustedFile(const std::string& Path, std::string* Reason = nullptr);

// dlopen (Flags) of the file open as File (a checked one), through /proc/self/fd, so the file
// mapped is that one. The loader knows the library by that name, which names the file only
// while the descriptor stays open (the sanitizers' symbolizer reads the file by it, for one):
// keep File open as long as the library stays loaded. File may come back as a copy of the
// descriptor under another number (a number whose name the loader was given before is never
// given again: the loader would answer with the library it has under that name), or closed
// when the file was loaded before (the library keeps the descriptor it was first loaded
// through). nullptr when the file does not load; Reason (when given) then holds the loader's
// text.
void* LoadLibraryThrough(TFileHandle& File, int Flags, std::string* Reason = nullptr);

// A library mapped from a trusted file, and the descriptor it was mapped through (see
// LoadLibraryThrough).
struct TLoadedLibrary {
    void* Handle = nullptr;
    TFileHandle File;
};

// The file that OpenTrustedFile opens, mapped through its descriptor (LoadLibraryThrough).
// Handle is nullptr when the file is not trusted or does not load; Reason (when given) then
// tells why (the trust refusal, or the loader's text).
TLoadedLibrary LoadTrustedLibrary(const std::string& Path, int Flags, std::string* Reason = nullptr);

} // namespace rs
