#pragma once
// File operations of the multi-image and folder views: copy, move, delete (to the Trash or
// for good) and rename, and small file routines.
//
// One routine does the work over std::filesystem. Names are UTF-8 byte paths taken as they
// are: no pattern is expanded, so "*" or "?" in a name is a character of it. Conflicts and
// confirmations are asked through the dialog service (Dialogs(), platform/dialogs.h), errors
// shown there when VerboseErrors; progress goes to a callback. The Trash is the freedesktop
// Trash (platform/shellfiles.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard.h"
#include "component.h"
#include "filedrag.h"
#include "rsdefs.h"
#include "sysutils.h"
#include "tset.h"

namespace rs {

class TPopupMenu;
class TStrings;
class TWinControl;

enum class TRSFileOperation : uint8_t { foMove = 1, foCopy = 2, foDelete = 3, foRename = 4 };

// Copy and move: every source into DestFolder (an empty folder: false, nothing done). A name
// taken there (by anything but a folder met by a folder, which merges: below) is replaced,
// after a Yes to the question when ShowConfirmation (No skips it,
// Cancel stops), or with RenameOnCollision the item gets the first free name "name (2).ext",
// "name (3).ext", ... Delete: every source to the Trash (SendToRecycleBin) or removed with
// its contents, after one question when ShowConfirmation. Rename: Sources holds the one old
// name and Dest the new full name; an existing target is never replaced (false) unless
// RenameOnCollision gives the new name a free form. OnProgress gets the share done after
// each item. True when every item was done.
//
// A copy (and a move across file systems, which copies and then removes the source, only
// after a whole copy) takes symbolic links as links, an item that is one too: it never reads
// or writes through a link. A replaced file or link is replaced whole, a folder merged into
// an existing folder (not into a link to one). Pipes, sockets and devices are not copied. A
// folder copied or moved into itself or into one of its own folders is refused before anything
// is written, with the message "Cannot copy "<folder>" into itself: ...".
//
// A folder copied or moved onto a folder of the same name is merged into it: each entry copied
// or moved in, a folder met by a folder merged in turn, and nothing only the target held is
// touched. With ShowConfirmation the merge is asked first ("The folder ... already exists.
// Merge ... into it?": Yes merges, No skips the folder, Cancel stops), then each file (or
// link) of a name both hold, before anything is written: a choice (dkChoice) of "Replace",
// "Skip", "Keep both" and the same "for all" the rest of the operation. Cancel stops before
// anything of that folder is written. Without confirmation both are kept: the merged file takes the
// first free name, "name (2).ext", ... (FreeNameInFolder). A skipped entry stays in the
// source (a move keeps the source folder for it) and the result is false, as for a skipped
// item. A move where a folder meets anything else of its name is refused before anything is
// asked or moved; one that fails part way names the entry that failed and lists what had
// moved. A folder never replaces a file or a link, nor the reverse.
bool ShellFileOperation(TRSFileOperation Op, const std::vector<std::string>& Sources, const std::string& Dest,
                        bool SendToRecycleBin, bool RenameOnCollision, bool ShowConfirmation,
                        bool VerboseErrors, const TRSProgressEvent& OnProgress = {});

bool CopyFilesToFolder(TStrings& Files, const std::string& DestFolder, bool RenameOnCollision,
                       bool ShowConfirmation, bool ShowProgress, bool VerboseErrors,
                       const TRSProgressEvent& OnProgress = {});
bool MoveFilesToFolder(TStrings& Files, const std::string& DestFolder, bool RenameOnCollision,
                       bool ShowConfirmation, bool ShowProgress, bool VerboseErrors,
                       const TRSProgressEvent& OnProgress = {});
bool DeleteFiles(TStrings& Files, bool SendToRecycleBin, bool ShowConfirmation, bool ShowProgress,
                 bool VerboseErrors, const TRSProgressEvent& OnProgress = {});
// NewName is a name only: empty, ".", "..", or a name with a "/" gives false. With
// CheckExisting a taken name gives false and, with VerboseErrors, the information box
// "A file already exists of the name, "<NewName>"".
bool ShellRenameFile(const std::string& OldFullName, const std::string& NewName, bool RenameOnCollision,
                     bool ShowConfirmation, bool VerboseErrors, bool CheckExisting);

// ---- verbs, folders and names ----

enum class TShellExecuteVerb : uint8_t { sevDefault, sevEdit, sevExplore, sevOpen, sevPrint, sevProperties };
// The verb's text ("" for the default action, "edit", "explore", "open", "print",
// "properties").
const char* ShellExecuteVerbText(TShellExecuteVerb Verb);
// Default, open and explore hand the file or folder to the desktop's program for it. The
// desktop has no edit, print or properties action for a file: those, like a path the desktop
// cannot open, raise ERSException "Shell execute error #31" (no program associated; #2 for a
// path that does not exist).
void ExecuteShellVerb(const std::string& FileName, TShellExecuteVerb Verb);

// Special folders by their identifier: 0 the desktop, 5 documents, 14 videos, 39 pictures,
// 13 music (the user's folders of the desktop, platform/sysinfo.h); empty for any other.
std::string GetSpecialFolderPath(int32_t CSIDL);
// The same with a final '/' (an empty path stays empty).
std::string GetDocumentsFolderPath();
std::string GetPicturesFolderPath();
std::string GetVideosFolderPath();
std::string GetDesktopFolderPath();
// The file type's name for people ("PNG image"); empty when unknown.
std::string GetFileTypeDescription(const std::string& FileName);
// The name the desktop shows for the file: a volume's name for a mount root, else the last
// part of the path; empty for an empty name.
std::string GetFileDisplayName(const std::string& FileName);
// Roots: a mounted volume's root (an empty path counts as one) and a network file system's.
bool IsDriveRootPath(const std::string& Path);
bool IsNetworkRootPath(const std::string& Path);

// FreeNameInFolder (platform/sysutils.h) gives the free names of RenameOnCollision.
// Whether moves take the path of a move across file systems (a copy, then the source removed)
// even on one file system (default false). Tests switch it on; process-wide.
void SetShellMovesCopyAcrossDevices(bool Value);
// The user's temporary folder with a final "/".
std::string GetTempFolder();
// Sets the file's last-access time to now; errors are ignored.
void SetFileAccessTimeToNow(const std::string& FileName);

// ---- the folder-browse dialog and the files' context menu ----

enum class TBrowseFolderOption : uint8_t {
    bfoNewFolder = 0,
    bfoShowShares = 1,
    bfoShowFiles = 2,
    bfoValidate = 3,
    bfoFileSystemOnly = 4,
    bfoShowEdit = 5,
};
using TBrowseFolderOptions = TSet<TBrowseFolderOption, 8>;

// Asks for a folder through the dialog service (a dkFolder request). An empty Title is
// "Select a folder to open"; a Folder that is no existing folder is emptied first and the
// dialog starts there, else at Root. The dialog offers a new-folder button only with
// bfoNewFolder and lists files too with bfoShowFiles. Root limits the choice: an answer
// outside it, or one that does not exist (a file counts only with bfoShowFiles), is refused;
// with bfoValidate the box ""<answer>" is not a valid folder" is shown and the dialog asked
// again, without it the call gives false. Every path here is a file-system path, so
// bfoShowShares, bfoFileSystemOnly and bfoShowEdit change nothing. True with Folder set to
// the choice; false (Folder as the first step left it) when cancelled. Owner is kept for the
// callers' sake: the service places its dialog over the active window.
bool BrowseForFolder(const std::string& Title, std::string& Folder, TWinControl* Owner = nullptr,
                     TBrowseFolderOptions Options = {}, const std::string& Root = "");

// A command chosen in the files' context menu: Verb is one of "open", "cut", "copy",
// "paste", "delete", "rename", "properties". Setting Handled keeps the menu's own action.
using TShellMenuCommandEvent =
    std::function<void(TWinControl* Wnd, TStrings& Files, const std::string& Verb, bool& Handled)>;

// Fills Menu with the files' commands (Open; Cut, Copy, Paste; Delete, Rename; Properties),
// each handing its verb to OnVerb. AnyFile enables the commands on files, CanPaste the Paste
// command; Flags as the context menu's (0 stands for 0x14): bit 0x01 keeps only Open, Rename
// is there only with bit 0x10. The items are the command rows "shellmenu.<verb>" of the
// categories "shellmenu.Open", "shellmenu.Clipboard", "shellmenu.Edit", "shellmenu.Rename"
// (with bit 0x10) and "shellmenu.Properties", parted by lines, bound to a TShellMenuTarget
// the menu owns.
void FillShellMenu(TPopupMenu& Menu, bool AnyFile, bool CanPaste, uint32_t Flags,
                   const std::function<void(const std::string& Verb)>& OnVerb);

// What the files' menu's rows run on: whether there are files, whether the clipboard holds
// files to paste, and where a chosen verb goes.
class TShellMenuTarget : public TComponent {
  public:
    using TComponent::TComponent;
    bool AnyFile = false;
    bool CanPaste = false;
    std::function<void(const std::string& Verb)> OnVerb;
};
// Registers (again) the files' menu's rows; the first menu registers them when they are not
// registered.
inline constexpr std::string_view kShellMenuCommandOwner = "shellmenu";
void RegisterShellMenuCommands();

// The context menu of Files at client point (X, Y) of Wnd (a screen point without Wnd): our
// own menu of file commands, the desktop having none to lend. Shows it and returns at once;
// a chosen command goes to OnCommand first and, unless that handled it, to
// RunShellMenuVerb. False for an empty list (nothing shown), else true.
bool ShowShellContextMenu(TWinControl* Wnd, TStrings& Files, int32_t X, int32_t Y, uint32_t Flags = 0,
                          const TShellMenuCommandEvent& OnCommand = {});
// The menu ShowShellContextMenu showed last (nullptr before the first); it lives until the
// next call or the end of the program.
TPopupMenu* ShellContextMenu();
// What a context-menu verb does with Files: "open" hands each to the desktop's program for
// it; "cut" and "copy" put the list on the clipboard; "paste" copies (moves, when they were
// cut) the clipboard's files into the one folder listed, else into the first file's folder,
// taking free names on collision; "delete" puts the files in the Trash after one question;
// "rename" asks for a new name of the one file; "properties" shows each file's name, type,
// folder, size and time of change in a box. Errors are shown through the dialog service.
// False for an unknown verb, an empty list or a command that failed or was cancelled.
bool RunShellMenuVerb(TWinControl* Wnd, TStrings& Files, const std::string& Verb);

// ---------------------------------------------------------------------------
// Folder watching: TRSFolderWatch watches one folder (optionally its sub-tree) and tells its
// owner on the main thread which files were added, removed, modified or renamed. The work is
// the platform's inotify watcher (platform/folderwatcher.h): its thread waits in poll and
// hands each batch of changes to the main thread's queue (TThread::Queue); the component
// raises the events when the queue runs (the event loop of a program with a Qt application,
// or CheckSynchronize). Stopping wakes the thread and joins it.

enum class TWatchOption : uint8_t {
    woFileName = 0,
    woFolderName = 1,
    woAttributes = 2,
    woSize = 3,
    woLastWrite = 4,
    woLastAccess = 5,
    woCreation = 6,
    woSecurity = 7,
};
using TWatchOptions = TSet<TWatchOption, 8>;

// The member's ordinal is the change code minus 1.
enum class TWatchAction : uint8_t {
    waAdded = 0,
    waRemoved = 1,
    waModified = 2,
    waRenamedOld = 3,
    waRenamedNew = 4
};
using TWatchActions = TSet<TWatchAction, 5>;

class TFolderWatcher;
struct TRSFolderWatchTarget;

class TRSFolderWatch : public TComponent {
  public:
    // FileName is the full path.
    using TFileChangeNotifyEvent =
        std::function<void(TObject* Sender, TWatchAction Action, const std::string& FileName)>;
    using TOnError = std::function<void(TObject* Sender, int32_t ErrorCode, const std::string& ErrorMessage)>;

    explicit TRSFolderWatch(TComponent* AOwner = nullptr);
    ~TRSFolderWatch() override;

    // A non-empty WatchPath becomes Path (blanks trimmed; no restart). An empty Path raises
    // ERSException "No Path!"; a folder that cannot be watched raises ERSException "Error
    // trying to create file handle for "<path>". Error code: <errno>". Nothing while running.
    void Start(const std::string& WatchPath = "");
    void Stop();
    bool Running() const { return fWatcher != nullptr; }

    const std::string& Path() const { return fPath; }
    // Nothing when the trimmed value is the current path; else restarts a running watch, or
    // starts one with AutoStart.
    void SetPath(const std::string& Value);
    bool AutoStart() const { return fAutoStart; }
    void SetAutoStart(bool Value);
    bool WatchSubTree() const { return fWatchSubTree; }
    void SetWatchSubTree(bool Value);
    TWatchOptions WatchOptions() const { return fWatchOptions; }
    void SetWatchOptions(TWatchOptions Value);
    TWatchActions WatchActions() const { return fWatchActions; }
    void SetWatchActions(TWatchActions Value);
    // Kept for the settings' sake: the kernel's queue is the system's (see the watcher).
    int32_t BufferSize() const { return fBufferSize; }
    void SetBufferSize(int32_t Value) { fBufferSize = Value; }

    std::function<void(TObject* Sender)> OnChange;
    TFileChangeNotifyEvent OnNotify;
    TOnError OnError;

  protected:
    virtual void DoChange();
    // Action is the change code (1 added ... 5 renamed, new name); FileName relative to Path.
    virtual void DoNotify(int32_t Action, const std::string& FileName);

  private:
    friend struct TRSFolderWatchTarget;
    void RestartWatch();
    // Stores a setting of the watch: a changed value restarts a running watch.
    template <class T> void SetWatchSetting(T& Field, const T& Value) {
        if (Field == Value)
            return;
        Field = Value;
        if (Running())
            RestartWatch();
        DoChange();
    }
    void DoError(int32_t Code, const std::string& Text);

    bool fAutoStart = false;
    TWatchOptions fWatchOptions;
    TWatchActions fWatchActions;
    bool fWatchSubTree = false;
    int32_t fBufferSize = 32;
    std::string fPath;
    std::unique_ptr<TFolderWatcher> fWatcher;
    // What the queued deliveries find: this component until it is destroyed.
    std::shared_ptr<TRSFolderWatchTarget> fTarget;
};

} // namespace rs

namespace rs {

// ---------------------------------------------------------------------------
// File lists between the program and other programs: drag and drop, and the clipboard.
//
// A file list travels as "text/uri-list" (file:// URIs, one a line). The clipboard also
// carries the file managers' cut markers, "x-special/gnome-copied-files" ("cut" or "copy",
// then the URIs) and "application/x-kde-cutselection" ("1" for cut), and our own
// "Preferred DropEffect" (4 bytes, little-endian 2 for a move). A list reads as cut when any
// of the three says so. Names are UTF-8 byte paths; trailing "/" are removed.

// The list as "text/uri-list" text (each URI ended by CR LF).
std::string FileListToUriList(const std::vector<std::string>& Files);
// The local files of a "text/uri-list" text, in order: comments, blank lines and URIs of
// other hosts or schemes are left out; "%xx" escapes are decoded.
std::vector<std::string> UriListToFileList(const std::string& UriList);

bool CutFileListToClipboard(TClipboardOwner Wnd, const TStrings& Files);
// False, the clipboard untouched, for an empty list.
bool CopyFileListToClipboard(TClipboardOwner Wnd, const TStrings& Files);
// True when the clipboard holds a file list; List (when given) gets its names and IsCut
// whether it was cut.
bool GetClipboardFileList(TClipboardOwner Wnd, TStrings* List, bool& IsCut);
bool ClipboardHasFileList(TClipboardOwner Wnd);

enum class TRSDropEffect : uint8_t { rsdeNone, rsdeCopy, rsdeMove, rsdeLink };
enum class TRSDragResult : uint8_t {
    rsdUnknown,
    rsdDropCopy,
    rsdDropMove,
    rsdDropLink,
    rsdCanceled,
    rsdMemoryError
};

// The drop effect as its value (0, 1, 2, 4).
int32_t DropEffectValue(TRSDropEffect Effect);

// Makes a control accept dropped file lists and starts drags of file lists from it.
class TRSFileDragDrop : public TComponent {
  public:
    // X, Y: screen position of the drop; Effect: the value of the chosen effect.
    using TRSFileDropEvent =
        std::function<void(TObject* Sender, int32_t X, int32_t Y, TStrings& Files, int32_t Effect)>;
    using TRSDragDropEffectEvent = std::function<void(TObject* Sender, int32_t X, int32_t Y, int32_t KeyState,
                                                      TRSDropEffect& DropEffect)>;
    // Makes the picture of a dragged file (the drag shows no picture when it gives false).
    using TDragImageFunc =
        std::function<bool(const std::string& FileName, int32_t Width, int32_t Height, TBitmap& Image)>;

    explicit TRSFileDragDrop(TComponent* AOwner = nullptr);
    ~TRSFileDragDrop() override;

    TWinControl* DropControl() const { return fDropControl; }
    void SetDropControl(TWinControl* Value);
    bool EnableDropping() const { return fEnableDropping; }
    // True without a drop control stays false.
    void SetEnableDropping(bool Value);
    bool ShowPreview() const { return fShowPreview; }
    void SetShowPreview(bool Value) { fShowPreview = Value; }
    TRSFileDragDropActions DropActions() const { return fDropActions; }
    void SetDropActions(TRSFileDragDropActions Value) { fDropActions = Value; }
    int32_t PreviewWidth() const { return fPreviewWidth; }
    void SetPreviewWidth(int32_t Value) { fPreviewWidth = Value; }
    int32_t PreviewHeight() const { return fPreviewHeight; }
    void SetPreviewHeight(int32_t Value) { fPreviewHeight = Value; }
    // Whether the control's window is registered as a drop target now.
    bool Registered() const { return fTarget != nullptr; }

    // Drags the files from the drop control (or, without one, fails with rsdUnknown). An
    // empty list gives rsdUnknown without a drag.
    TRSDragResult InitiateDragging(const TStrings& Files, TRSFileDragDropActions DragActions);

    // The effect for a key state at a screen point: from DropActions (Shift moves when both
    // are allowed), then OnGetDragDropEffect.
    TRSDropEffect GetDropEffect(int32_t KeyState, int32_t X, int32_t Y);
    // What a drop does: OnFileDrop with the files of UriList. Returns the effect value.
    int32_t HandleDrop(const std::string& UriList, int32_t KeyState, int32_t X, int32_t Y);

    TRSFileDropEvent OnFileDrop;
    std::function<void(TObject* Sender)> OnBeginFileDrop;
    TRSDragDropEffectEvent OnGetDragDropEffect;
    // The picture of a dragged file with ShowPreview (the multi-image view gives its
    // thumbnail); shown with the pointer at the middle, three quarters down.
    TDragImageFunc OnGetDragImage;

  protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

  private:
    void RegisterDropTarget();
    void RevokeDropTarget();

    TWinControl* fDropControl = nullptr;
    bool fEnableDropping = false;
    TRSFileDragDropActions fDropActions;
    bool fShowPreview = false;
    int32_t fPreviewWidth = 100;
    int32_t fPreviewHeight = 100;
    std::unique_ptr<TDropTarget> fTarget;
};

} // namespace rs
