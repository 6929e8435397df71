#pragma once
// Watching a folder for changes over the kernel's inotify interface.
//
// A TFolderWatcher owns one inotify descriptor, one eventfd and one thread. The thread waits
// in poll on both; each wake reads the kernel's records, turns them into notices and hands
// them, in the order they happened, to the sink given at the start (on the watcher's thread:
// the sink hands them on to the main thread). Destroying the watcher signals the eventfd and
// joins the thread: it is never killed, and no sink call runs after the destructor returns.
//
// What a notice says:
// - names relative to the watched folder ("a.png", with the sub-tree "sub/a.png");
// - a rename inside the watched tree is two notices in a row, the old name first (the
//   kernel's two halves paired by their cookie); a half without its partner (moved in from
//   or out to another folder) is an addition or a removal;
// - the kernel's queue overflow is an error notice with code FOLDER_WATCH_OVERFLOW: the
//   changes in between are lost, read the folder again;
// - with the sub-tree, each folder gets a watch of its own, added when it appears.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rs {

// What changed, as the notice's Action; 0 marks an error notice.
inline constexpr int32_t FOLDER_CHANGE_ERROR = 0;
inline constexpr int32_t FOLDER_CHANGE_ADDED = 1;
inline constexpr int32_t FOLDER_CHANGE_REMOVED = 2;
inline constexpr int32_t FOLDER_CHANGE_MODIFIED = 3;
inline constexpr int32_t FOLDER_CHANGE_RENAMED_OLD = 4;
inline constexpr int32_t FOLDER_CHANGE_RENAMED_NEW = 5;

// Error codes of error notices beyond the system's errno values.
inline constexpr int32_t FOLDER_WATCH_OVERFLOW = 1022; // too many changes at once: some were lost
inline constexpr int32_t FOLDER_WATCH_GONE = 2;        // the watched folder was deleted

// Kinds of change to watch for (the bits may be combined).
inline constexpr uint32_t FOLDER_WATCH_FILE_NAME = 0x1;   // files added, removed, renamed
inline constexpr uint32_t FOLDER_WATCH_DIR_NAME = 0x2;    // folders added, removed, renamed
inline constexpr uint32_t FOLDER_WATCH_ATTRIBUTES = 0x4;  // permissions, owner, times set
inline constexpr uint32_t FOLDER_WATCH_SIZE = 0x8;        // contents written
inline constexpr uint32_t FOLDER_WATCH_LAST_WRITE = 0x10; // contents written or times set
inline constexpr uint32_t FOLDER_WATCH_LAST_ACCESS = 0x20;
inline constexpr uint32_t FOLDER_WATCH_CREATION = 0x40; // times set
inline constexpr uint32_t FOLDER_WATCH_SECURITY = 0x100;

struct TFolderNotice {
    int32_t Action = FOLDER_CHANGE_ERROR;
    int32_t Code = 0; // error notices: the error code
    std::string Text; // the relative name, or an error notice's message
    friend bool operator==(const TFolderNotice&, const TFolderNotice&) = default;
};

class TFolderWatcher {
  public:
    // Called on the watcher's thread with the notices of one wake, never empty.
    using TSink = std::function<void(std::vector<TFolderNotice>&& Notices)>;

    // Starts watching Path. Returns null and sets ErrorCode (an errno value) when the folder
    // cannot be watched (missing, not a folder, no permission, no inotify instance left).
    static std::unique_ptr<TFolderWatcher> Start(const std::string& Path, uint32_t Filter, bool SubTree,
                                                 TSink Sink, int32_t& ErrorCode);
    // Wakes the thread and joins it.
    ~TFolderWatcher();
    TFolderWatcher(const TFolderWatcher&) = delete;
    TFolderWatcher& operator=(const TFolderWatcher&) = delete;

    // True while the thread runs (until the destructor).
    bool Running() const;

    struct TImpl;

  private:
    explicit TFolderWatcher(std::unique_ptr<TImpl> Impl);
    std::unique_ptr<TImpl> fImpl;
};

// The message of an errno value or of the codes above.
std::string FolderWatchErrorText(int32_t Code);

// Tests only: while set, every watcher's thread leaves the kernel's records unread (so that
// its queue can be made to overflow); clearing it lets them read again.
void HoldFolderWatchReadsForTest(bool Hold);

} // namespace rs
