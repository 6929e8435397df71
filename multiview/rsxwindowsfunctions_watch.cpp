// TRSFolderWatch: the folder-watching component over the platform's inotify watcher.
#include <utility>

#include "folderwatcher.h"
#include "rsmessages.h"
#include "rsxwindowsfunctions.h"
#include "sysutils.h"
#include "threads.h"

namespace rs {

// Shared by the component and every batch queued for the main thread: a batch that arrives
// after the component is gone finds no owner and is dropped. Read and written on the main
// thread only.
struct TRSFolderWatchTarget {
    TRSFolderWatch* Owner = nullptr;

    // Target is shared, so it outlives a component destroyed by a handler halfway through the
    // batch; the remaining notices are then dropped.
    static void Deliver(const std::shared_ptr<TRSFolderWatchTarget>& Target,
                        const std::vector<TFolderNotice>& Notices) {
        for (const TFolderNotice& Notice : Notices) {
            // A handler may destroy the component: look again before each notice.
            TRSFolderWatch* Owner = Target->Owner;
            if (!Owner)
                return;
            if (Notice.Action == FOLDER_CHANGE_ERROR)
                Owner->DoError(Notice.Code, Notice.Text);
            else
                Owner->DoNotify(Notice.Action, Notice.Text);
        }
    }
};

namespace {

uint32_t KernelFilter(const TWatchOptions& Options) {
    uint32_t Filter = 0;
    // Indexed by the numeric value of TWatchOption, so the order must follow that enumeration: the
    // option with value 2 selects Bits[2], FOLDER_WATCH_ATTRIBUTES.
    static constexpr uint32_t Bits[8] = {
        FOLDER_WATCH_FILE_NAME,  FOLDER_WATCH_DIR_NAME,    FOLDER_WATCH_ATTRIBUTES, FOLDER_WATCH_SIZE,
        FOLDER_WATCH_LAST_WRITE, FOLDER_WATCH_LAST_ACCESS, FOLDER_WATCH_CREATION,   FOLDER_WATCH_SECURITY};
    for (uint8_t I = 0; I < 8; ++I)
        if (Options.Contains(static_cast<TWatchOption>(I)))
            Filter |= Bits[I];
    return Filter;
}

// Editors and office programs keep their working copies as "~name.tmp": not worth a notice.
bool IsWorkingCopyName(const std::string& FileName) {
    // Only the last part of the path counts: "docs/~a.TMP" matches in any letter case, while
    // "old~/a.tmp" does not. The tilde may stand anywhere in the name.
    const size_t Slash = FileName.rfind('/');
    const std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
    const size_t Dot = Name.rfind('.');
    return Dot != std::string::npos && LowerCase(Name.substr(Dot)) == ".tmp" &&
           Name.find('~') != std::string::npos;
}

} // namespace

TRSFolderWatch::TRSFolderWatch(TComponent* AOwner)
    : TComponent(AOwner),
      fWatchOptions({TWatchOption::woFileName, TWatchOption::woFolderName, TWatchOption::woAttributes,
                     TWatchOption::woSize, TWatchOption::woLastWrite, TWatchOption::woLastAccess,
                     TWatchOption::woCreation, TWatchOption::woSecurity}),
      fWatchActions({TWatchAction::waAdded, TWatchAction::waRemoved, TWatchAction::waModified,
                     TWatchAction::waRenamedOld, TWatchAction::waRenamedNew}),
      fTarget(std::make_shared<TRSFolderWatchTarget>()) {
    // From here on queued batches can find the component; the destructor undoes this.
    fTarget->Owner = this;
}

TRSFolderWatch::~TRSFolderWatch() {
    // Cleared before the watcher stops, so batches still waiting in the queue find no owner and do
    // not reach a half-destroyed object.
    fTarget->Owner = nullptr;
    fWatcher.reset();
}

void TRSFolderWatch::Start(const std::string& WatchPath) {
    if (!WatchPath.empty())
        fPath = Trim(WatchPath);
    if (ComponentState().Contains(TComponentStateItem::csDesigning))
        return;
    // Reached also when the given path was only blanks, since it is trimmed before this test.
    if (fPath.empty())
        throw ERSException(SFolderWatchNoPath());
    if (fWatcher)
        return;
    // The sink captures the shared target and not this, because a queued batch can run after the
    // component is gone.
    std::shared_ptr<TRSFolderWatchTarget> Target = fTarget;
    auto Sink = [Target](std::vector<TFolderNotice>&& Notices) {
        TThread::Queue(
            [Target, Batch = std::move(Notices)] { TRSFolderWatchTarget::Deliver(Target, Batch); });
    };
    int32_t Code = 0;
    fWatcher =
        TFolderWatcher::Start(fPath, KernelFilter(fWatchOptions), fWatchSubTree, std::move(Sink), Code);
    // A failed start leaves fWatcher empty, so the component counts as stopped and Start can be
    // tried again.
    if (!fWatcher)
        throw ERSException(SFolderWatchCreateError(fPath, Code));
    DoChange();
}

void TRSFolderWatch::Stop() {
    // Stopping twice is harmless, and OnChange fires only when a watcher was really running.
    if (!fWatcher)
        return;
    fWatcher.reset();
    DoChange();
}

// A running watch that is restarted raises OnChange twice, once for the stop and once for the
// start. With an empty path it only stops.
void TRSFolderWatch::RestartWatch() {
    Stop();
    if (!fPath.empty())
        Start();
}

void TRSFolderWatch::SetPath(const std::string& Value) {
    // Folder names differ by letter case here: only the same bytes are the same folder.
    const std::string NewPath = Trim(Value);
    if (NewPath == fPath)
        return;
    fPath = NewPath;
    if (Running())
        RestartWatch();
    else if (fAutoStart && !fPath.empty())
        Start();
    DoChange();
}

void TRSFolderWatch::SetAutoStart(bool Value) {
    if (Value == fAutoStart)
        return;
    // Turning this on starts watching at once if a path is set; turning it off leaves a running
    // watch alone.
    fAutoStart = Value;
    if (fAutoStart && !fPath.empty())
        Start();
}

void TRSFolderWatch::SetWatchSubTree(bool Value) {
    SetWatchSetting(fWatchSubTree, Value);
}

void TRSFolderWatch::SetWatchOptions(TWatchOptions Value) {
    SetWatchSetting(fWatchOptions, Value);
}

void TRSFolderWatch::SetWatchActions(TWatchActions Value) {
    SetWatchSetting(fWatchActions, Value);
}

void TRSFolderWatch::DoChange() {
    if (OnChange)
        OnChange(this);
}

void TRSFolderWatch::DoNotify(int32_t Action, const std::string& FileName) {
    // Codes 1 to 5 are valid, one above the enumeration's values: code 3 becomes the member with
    // value 2. The range is tested first, so the cast cannot yield a value outside the five.
    if (IsWorkingCopyName(FileName) || !OnNotify || Action < 1 || Action > 5)
        return;
    const auto Member = static_cast<TWatchAction>(Action - 1);
    if (!fWatchActions.Contains(Member))
        return;
    // Names arrive relative to the watched folder: "/data" and "a.txt" give "/data/a.txt", and a
    // path that ends in a slash gets no second one.
    const std::string Prefix = fPath.empty() || fPath.back() == '/' ? fPath : fPath + "/";
    const TFileChangeNotifyEvent Handler = OnNotify; // the handler may destroy this component
    Handler(this, Member, Prefix + FileName);
}

void TRSFolderWatch::DoError(int32_t Code, const std::string& Text) {
    if (!OnError)
        return;
    // Called through a copy, so the function object stays alive if the handler destroys the
    // component or replaces OnError.
    const TOnError Handler = OnError;
    Handler(this, Code, Text);
}

} // namespace rs
