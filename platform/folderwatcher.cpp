// Folder watching over inotify: one descriptor, an eventfd to stop, one thread in poll.
#include "folderwatcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <utility>

#include "trustedfile.h"

namespace rs {

namespace {

std::atomic<bool> gHoldReads{false};

// How long the first half of a rename waits for its second half before it counts as a
// removal (the kernel queues both halves together; a move out of the tree has none).
constexpr int kMovePairWaitMs = 20;
// While reads are held for a test, how often the thread looks at the hold again.
constexpr int kHoldPollMs = 5;

uint32_t KernelMask(uint32_t Filter, bool SubTree) {
    uint32_t Mask = IN_ONLYDIR | IN_DELETE_SELF | IN_EXCL_UNLINK;
    if ((Filter & (FOLDER_WATCH_FILE_NAME | FOLDER_WATCH_DIR_NAME)) || SubTree)
        Mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if (Filter & (FOLDER_WATCH_SIZE | FOLDER_WATCH_LAST_WRITE))
        Mask |= IN_MODIFY;
    if (Filter &
        (FOLDER_WATCH_ATTRIBUTES | FOLDER_WATCH_LAST_WRITE | FOLDER_WATCH_CREATION | FOLDER_WATCH_SECURITY))
        Mask |= IN_ATTRIB;
    if (Filter & FOLDER_WATCH_LAST_ACCESS)
        Mask |= IN_ACCESS;
    return Mask;
}

} // namespace

struct TFolderWatcher::TImpl {
    std::string Path;
    uint32_t Filter = 0;
    uint32_t Mask = 0;
    bool SubTree = false;
    TSink Sink;
    TFileHandle Inotify;
    TFileHandle Wake;
    std::thread Thread;
    std::atomic<bool> Alive{false};

    // Watch descriptor -> folder relative to Path ("" for Path itself, else "sub/").
    std::unordered_map<int, std::string> Folders;
    int RootWatch = -1;
    bool RootGone = false;

    // The first half of a rename waiting for its second half.
    struct TPendingMove {
        bool Active = false;
        uint32_t Cookie = 0;
        std::string Name;
        bool IsDir = false;
    } Pending;

    std::vector<TFolderNotice> Out;

    TImpl(int InotifyFd, int WakeFd) : Inotify(InotifyFd), Wake(WakeFd) {}

    // Adds a watch for the folder Rel (relative, with its trailing "/"; "" for the root) and,
    // with the sub-tree, for every folder below it. Returns the root's errno on failure.
    int AddTree(const std::string& Rel) {
        const std::string Full = Rel.empty() ? Path : Path + "/" + Rel.substr(0, Rel.size() - 1);
        const int Wd = inotify_add_watch(Inotify.Get(), Full.c_str(), Mask);
        if (Wd < 0)
            return errno;
        Folders[Wd] = Rel;
        if (!SubTree)
            return 0;
        DIR* Dir = opendir(Full.c_str());
        if (!Dir)
            return 0;
        std::vector<std::string> Subs;
        while (dirent* Entry = readdir(Dir)) {
            const std::string Name = Entry->d_name;
            if (Name == "." || Name == "..")
                continue;
            bool IsDir = Entry->d_type == DT_DIR;
            if (Entry->d_type == DT_UNKNOWN) {
                struct stat St {};
                IsDir = lstat((Full + "/" + Name).c_str(), &St) == 0 && S_ISDIR(St.st_mode);
            }
            if (IsDir)
                Subs.push_back(Name);
        }
        closedir(Dir);
        for (const std::string& Sub : Subs)
            AddTree(Rel + Sub + "/"); // a sub-folder that cannot be watched is left out
        return 0;
    }

    // Forgets the watches of the folder Rel and below (it left the tree).
    void DropTree(const std::string& Rel) {
        for (auto It = Folders.begin(); It != Folders.end();) {
            if (It->first != RootWatch && It->second.compare(0, Rel.size(), Rel) == 0) {
                inotify_rm_watch(Inotify.Get(), It->first);
                It = Folders.erase(It);
            } else {
                ++It;
            }
        }
    }

    // A folder of the tree was renamed from OldRel to NewRel: its watches keep watching, under
    // the new prefix.
    void RenameTree(const std::string& OldRel, const std::string& NewRel) {
        for (auto& [Wd, Rel] : Folders)
            if (Wd != RootWatch && Rel.compare(0, OldRel.size(), OldRel) == 0)
                Rel = NewRel + Rel.substr(OldRel.size());
    }

    bool Wanted(bool IsDir) const {
        return (Filter & (IsDir ? FOLDER_WATCH_DIR_NAME : FOLDER_WATCH_FILE_NAME)) != 0;
    }

    void Emit(int32_t Action, const std::string& Name, bool IsDir) {
        if (Wanted(IsDir))
            Out.push_back({Action, 0, Name});
    }

    void EmitError(int32_t Code) { Out.push_back({FOLDER_CHANGE_ERROR, Code, FolderWatchErrorText(Code)}); }

    // The waiting first half of a rename had no partner: the item left the tree.
    void FlushPending() {
        if (!Pending.Active)
            return;
        Pending.Active = false;
        if (SubTree && Pending.IsDir)
            DropTree(Pending.Name + "/");
        Emit(FOLDER_CHANGE_REMOVED, Pending.Name, Pending.IsDir);
    }

    void Decode(const inotify_event& Ev) {
        if (Ev.mask & IN_Q_OVERFLOW) {
            FlushPending();
            EmitError(FOLDER_WATCH_OVERFLOW);
            return;
        }
        const auto Folder = Folders.find(Ev.wd);
        if (Ev.mask & IN_IGNORED) {
            if (Folder != Folders.end())
                Folders.erase(Folder);
            if (Ev.wd == RootWatch && !RootGone) {
                FlushPending();
                RootGone = true;
                EmitError(FOLDER_WATCH_GONE);
            }
            return;
        }
        if (Folder == Folders.end() || (Ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)))
            return; // a folder already forgotten, or the folder itself (its parent reports it)
        const bool IsDir = (Ev.mask & IN_ISDIR) != 0;
        const std::string Name = Folder->second + (Ev.len ? std::string(Ev.name) : std::string());
        if (Ev.mask & IN_MOVED_TO) {
            if (Pending.Active && Pending.Cookie == Ev.cookie) {
                Pending.Active = false;
                if (SubTree && IsDir)
                    RenameTree(Pending.Name + "/", Name + "/");
                Emit(FOLDER_CHANGE_RENAMED_OLD, Pending.Name, IsDir);
                Emit(FOLDER_CHANGE_RENAMED_NEW, Name, IsDir);
                return;
            }
            FlushPending();
            if (SubTree && IsDir)
                AddTree(Name + "/");
            Emit(FOLDER_CHANGE_ADDED, Name, IsDir);
            return;
        }
        FlushPending();
        if (Ev.mask & IN_MOVED_FROM) {
            Pending = {true, Ev.cookie, Name, IsDir};
        } else if (Ev.mask & IN_CREATE) {
            if (SubTree && IsDir)
                AddTree(Name + "/");
            Emit(FOLDER_CHANGE_ADDED, Name, IsDir);
        } else if (Ev.mask & IN_DELETE) {
            Emit(FOLDER_CHANGE_REMOVED, Name, IsDir);
        } else if (Ev.mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) {
            Out.push_back({FOLDER_CHANGE_MODIFIED, 0, Name});
        }
    }

    // Reads every record the kernel holds now. False when reading failed for good.
    bool ReadAll() {
        alignas(inotify_event) char Buffer[16384];
        for (;;) {
            const ssize_t Got = ::read(Inotify.Get(), Buffer, sizeof Buffer);
            if (Got < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN)
                    return true;
                EmitError(errno);
                return false;
            }
            for (ssize_t At = 0; At + static_cast<ssize_t>(sizeof(inotify_event)) <= Got;) {
                const auto* Ev = reinterpret_cast<const inotify_event*>(Buffer + At);
                Decode(*Ev);
                At += static_cast<ssize_t>(sizeof(inotify_event) + Ev->len);
            }
            // Held reads stop after this buffer, even while records keep coming.
            if (gHoldReads.load())
                return true;
        }
    }

    void Deliver() {
        if (!Out.empty()) {
            Sink(std::move(Out));
            Out.clear();
        }
    }

    void Run() {
        bool Reading = true;
        for (;;) {
            const bool Hold = gHoldReads.load();
            pollfd Fds[2] = {{Wake.Get(), POLLIN, 0}, {Inotify.Get(), POLLIN, 0}};
            const int Count = Reading && !Hold ? 2 : 1;
            const int Timeout = Hold ? kHoldPollMs : Pending.Active ? kMovePairWaitMs : -1;
            const int Ready = ::poll(Fds, Count, Timeout);
            if (Ready < 0) {
                if (errno == EINTR)
                    continue;
                EmitError(errno);
                Deliver();
                break;
            }
            if (Fds[0].revents)
                break;
            if (Ready == 0) {
                if (!Hold)
                    FlushPending();
            } else if (Fds[1].revents) {
                // A failed read is reported once; the thread then only waits to be stopped,
                // so a folder that keeps failing does not flood the main thread.
                Reading = ReadAll() && !RootGone;
            }
            Deliver();
        }
        Alive.store(false);
    }
};

TFolderWatcher::TFolderWatcher(std::unique_ptr<TImpl> Impl) : fImpl(std::move(Impl)) {}

std::unique_ptr<TFolderWatcher> TFolderWatcher::Start(const std::string& Path, uint32_t Filter, bool SubTree,
                                                      TSink Sink, int32_t& ErrorCode) {
    ErrorCode = 0;
    const int In = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (In < 0) {
        ErrorCode = errno;
        return nullptr;
    }
    const int Wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (Wake < 0) {
        ErrorCode = errno;
        ::close(In);
        return nullptr;
    }
    auto Impl = std::make_unique<TImpl>(In, Wake);
    Impl->Path = Path.size() > 1 && Path.back() == '/' ? Path.substr(0, Path.size() - 1) : Path;
    Impl->Filter = Filter;
    Impl->SubTree = SubTree;
    Impl->Mask = KernelMask(Filter, SubTree);
    Impl->Sink = std::move(Sink);
    if (const int Err = Impl->AddTree("")) {
        ErrorCode = Err;
        return nullptr;
    }
    Impl->RootWatch = Impl->Folders.begin()->first;
    for (const auto& [Wd, Rel] : Impl->Folders)
        if (Rel.empty())
            Impl->RootWatch = Wd;
    Impl->Alive.store(true);
    TImpl* Raw = Impl.get();
    Impl->Thread = std::thread([Raw] { Raw->Run(); });
    return std::unique_ptr<TFolderWatcher>(new TFolderWatcher(std::move(Impl)));
}

TFolderWatcher::~TFolderWatcher() {
    const uint64_t One = 1;
    while (::write(fImpl->Wake.Get(), &One, sizeof One) < 0 && errno == EINTR) {
    }
    if (fImpl->Thread.joinable())
        fImpl->Thread.join();
}

bool TFolderWatcher::Running() const {
    return fImpl->Alive.load();
}

std::string FolderWatchErrorText(int32_t Code) {
    switch (Code) {
    case FOLDER_WATCH_OVERFLOW:
        return "Too many changes at once: some were not recorded. Read the folder again to see them.";
    case FOLDER_WATCH_GONE:
        return "The watched folder no longer exists.";
    case ENOSPC:
        return "The system's limit of watched folders is reached.";
    case EMFILE:
        return "The system's limit of folder watches for this user is reached.";
    default: {
        char Buffer[256];
        return strerror_r(Code, Buffer, sizeof Buffer); // the GNU form: the text, maybe not in Buffer
    }
    }
}

void HoldFolderWatchReadsForTest(bool Hold) {
    gHoldReads.store(Hold);
}

} // namespace rs
