#pragma once
// The folder view: a thumbnail view over the contents of one or more folders (images, and by
// setting videos or all files, sub-folders and the mounted drives), with navigation, sorting,
// renaming, new folders and, with AutoRefresh, the changes other programs make on disk.
//
// Folder holds one folder or several joined by "|" (the first is the current one, for
// navigation, renaming, new folders and watching; the listing ends at the first part already
// listed). Pseudo folders stand for places of the desktop: RSF_MYPICTURES_FOLDER,
// RSF_MYDOCUMENTS_FOLDER and RSF_MYVIDEOS_FOLDER are the XDG user folders, RSF_ROOT_DIRECTORY
// is "/", RSF_APPEXE_FOLDER the program's folder (replaced when Folder is set);
// RSF_DESKTOP_FOLDER and RSF_DRIVES_FOLDER stay and are listed as the desktop (after a drives
// entry) and the mount points. Every new name (given, typed in a box or in the editor) that
// holds "/" or NUL, or is "." or "..", is refused.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "rsmview.h"
#include "rsxwindowsfunctions.h"

namespace rs {

class TPopupMenu;

enum class TRSFolderInteractOption : uint8_t {
    rsboOpenFoldersOnDblClick = 0,
    rsboLaunchImagesOnDblClick = 1,
    rsboLaunchFilesOnDblClick = 2,
    rsboEnableFolderShortcuts = 3,
    rsboEnableFileShortcuts = 4,
    rsboClickToSortColumns = 5,
};
using TRSFolderInteractOptions = TSet<TRSFolderInteractOption, 8>;

enum class TRSFileOperationOption : uint8_t {
    rsioShowConfirmation = 0,
    rsioShowProgress = 1,
    rsioVerboseErrors = 2,
    rsioSendToRecycleBin = 3,
    rsioRenameOnCollision = 4,
};
using TRSFileOperationOptions = TSet<TRSFileOperationOption, 8>;

// DropEffect 1 copies, 2 moves, anything else does nothing.
using TRSDropFilesEvent = std::function<void(TObject* Sender, TStrings& Files, int32_t& DropEffect)>;

using TRSFolderChangeEvent = std::function<void(TObject* Sender, std::string& NewFolder, bool& Allow)>;
using TRSAutoRefreshEvent =
    std::function<void(TObject* Sender, TWatchAction Action, const std::string& FileName)>;

// The XDG user folder of Name ("PICTURES", "DOCUMENTS", "VIDEOS", "DESKTOP") from
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config by default), without a trailing "/"; empty when
// it names none.
std::string XdgUserFolder(const std::string& Name);
// Whether NewName may name a file in a folder: not empty, no "/" or NUL, not "." or "..".
bool IsValidEntryName(const std::string& NewName);

class TRastrumFolderMView : public TRastrumMView {
  public:
    explicit TRastrumFolderMView(TComponent* AOwner = nullptr);
    ~TRastrumFolderMView() override;
    template <class T = TRastrumFolderMView, class... Args> static std::unique_ptr<T> Create(Args&&... A) {
        return TRSCustomMView::Create<T>(std::forward<Args>(A)...);
    }
    void Init() override;
    std::string ClassName() const override { return "TRastrumFolderMView"; }

    // --- the folder ---
    const std::string& Folder() const { return fFolder; }
    void SetFolder(const std::string& Value) { SetFolderValue(Value, false); }
    const std::string& PreviousFolder() const { return fPreviousFolder; }
    // The first folder of Folder with its trailing "/" (or the pseudo name).
    std::string CurrentFolder() const;
    void SetFolderEx(const std::string& sFolder, TRSFolderFileTypes xFileTypes,
                     const std::string& sFileTypesMask, const std::string& sExclusionMask,
                     const std::string& sFilter);

    TRSFolderFileTypes FileTypes() const { return fFileTypes; }
    void SetFileTypes(TRSFolderFileTypes Value);
    const std::string& FileTypesMask() const { return fFileTypesMask; }
    void SetFileTypesMask(const std::string& Value);
    const std::string& ExclusionMask() const { return fExclusionMask; }
    void SetExclusionMask(const std::string& Value);
    bool ShowFolders() const { return fShowFolders; }
    void SetShowFolders(bool Value);
    bool ShowHiddenFiles() const { return fShowHiddenFiles; }
    void SetShowHiddenFiles(bool Value);
    // RSF_DRIVES_FOLDER lists the portable devices after the mount points (as
    // RSF_CONNECTED_DEVICES does alone): each an entry "WPD:" and its name, opened as a
    // folder; a device folder's files are copied or moved off it, or deleted on it, through
    // the view's device browser.
    bool ShowDevices() const { return fShowDevices; }
    void SetShowDevices(bool Value);
    // The view is driven by a folder tree: each new Folder is announced through the
    // bitmap-change callbacks as rsctMViewContent, so that the tree follows.
    bool AttachedToFolderTree() const { return fAttachedToFolderTree; }
    void SetAttachedToFolderTree(bool Value) { fAttachedToFolderTree = Value; }
    // Every sub-folder's files too, the sub-folders taken depth first; at most SubFolderLimit
    // folders are gathered (0 or less: no limit). A folder reached twice (through a link) is
    // listed once.
    bool IncludeSubFolders() const { return fIncludeSubFolders; }
    void SetIncludeSubFolders(bool Value) { SetListingSetting(fIncludeSubFolders, Value); }
    int32_t SubFolderLimit() const { return fSubFolderLimit; }
    void SetSubFolderLimit(int32_t Value) { fSubFolderLimit = Value; }
    // The folder opened when the view is first shown empty; setting Folder makes it
    // rsdfSpecified (an empty Folder, rsdfNone again).
    TRSDefaultFolder DefaultFolder() const { return fDefaultFolder; }
    void SetDefaultFolder(TRSDefaultFolder Value) { fDefaultFolder = Value; }
    int32_t FileLimit() const { return fFileLimit; }
    void SetFileLimit(int32_t Value) { fFileLimit = Value; }
    bool LoadOnDemand() const { return fLoadOnDemand; }
    void SetLoadOnDemand(bool Value) { fLoadOnDemand = Value; }
    bool EnableSpecialFolders() const { return fEnableSpecialFolders; }
    void SetEnableSpecialFolders(bool Value) { fEnableSpecialFolders = Value; }
    TRSFolderInteractOptions FolderInteract() const { return fFolderInteract; }
    void SetFolderInteract(TRSFolderInteractOptions Value) { fFolderInteract = Value; }

    // --- sorting ---
    TRSRastrumMViewSortBy SortOrder() const { return fSortOrder; }
    void SetSortOrder(TRSRastrumMViewSortBy Value);
    TRSMSortOptions SortOptions() const { return fSortOptions; }
    void SetSortOptions(TRSMSortOptions Value);
    bool SortAscending() const { return !fSortOptions.Contains(TRSMSortOption::rssDescending); }
    void SetSortAscending(bool Value) { SetSortOption(TRSMSortOption::rssDescending, !Value); }
    bool SortCaseSensitive() const { return fSortOptions.Contains(TRSMSortOption::rssCaseSensitive); }
    void SetSortCaseSensitive(bool Value) { SetSortOption(TRSMSortOption::rssCaseSensitive, Value); }
    void SetSortOrderEx(TRSRastrumMViewSortBy xSortOrder, TRSMSortOptions xSortOptions);
    void SetSortOrderEx(TRSRastrumMViewSortBy xSortOrder, bool bSortAscending, bool bSortCaseSensitive);
    TRSRastrumMViewSortCompareEx OnCustomSortCompare;

    // --- reading ---
    // Reads the listing again, keeping the selected file selected.
    void RefreshFileList();
    void RefreshSorting();

    // --- navigation ---
    // Opens entry idx (-999: the selected one) when it is a folder; false otherwise.
    bool OpenFolder(int32_t idx);
    // Whether entry idx is a folder.
    bool IsFolderIndex(int32_t idx);
    // The parent of the current folder, or "" when it has none.
    std::string ParentFolder() const;
    bool OpenParentFolder();
    bool CanOpenParentFolder() const { return !ParentFolder().empty(); }
    // The file-system folder of a pseudo folder (RSF_DESKTOP_FOLDER: the desktop), "" for
    // RSF_DRIVES_FOLDER and RSF_CONNECTED_DEVICES; anything else unchanged.
    std::string NormalizeFolder(const std::string& sFolder) const;
    // The folder-browse dialog from the current folder; true when a folder was chosen (it is
    // then listed).
    bool PromptForFolder();
    // The desktop's action on the current folder or on entry idx (-999: the selected one);
    // false for no name or a device, or when it fails (after an error box).
    bool ExecuteFolder(TShellExecuteVerb Verb);
    bool ExecuteFile(int32_t idx, TShellExecuteVerb Verb);

    // --- entries ---
    // Renames entry idx (-999: the selected one) to NewName in its folder; a name without
    // extension keeps the entry's extension (lower case). False for a refused name, a name
    // that exists (after the information box) or a failed rename.
    bool RenameFile(int32_t idx, const std::string& NewName);
    // Opens the in-place editor on the selected entry (the rename follows when it closes).
    bool RenameFileInPlace();
    // InplaceEditing: RenameFileInPlace. Otherwise an input box asks for the selected entry's
    // new name (a name without extension keeps the entry's); an empty answer renames nothing.
    bool RenameFile(bool InplaceEditing);
    // Creates FolderName in the current folder and lists it (selected) unless watching runs.
    // An empty name creates nothing and answers whether the current folder takes new folders.
    bool CreateNewFolder(const std::string& FolderName);
    // With PromptForName the name comes from an input box instead (Cancel: nothing made).
    bool CreateNewFolder(const std::string& FolderName, bool PromptForName);
    // Lists one file at idx (AppendFile: at the end, returning its index or -1); with
    // bCheckFileType only what the folder's listing would list. RemoveFile deletes the entry
    // of that file and returns its former index, or -1.
    bool InsertFile(int32_t idx, const std::string& sFilename, bool bSelectIt, bool bCheckFileType);
    int32_t AppendFile(const std::string& sFilename, bool bSelectIt, bool bCheckFileType);
    int32_t RemoveFile(const std::string& sFilename);
    // The entry of that file, or -1.
    int32_t IndexOfFile(const std::string& sFilename);

    // --- file operations (rsxfoldermview_files.cpp) ---
    TRSFileOperationOptions FileOperationOptions() const { return fFileOperationOptions; }
    void SetFileOperationOptions(TRSFileOperationOptions Value) { fFileOperationOptions = Value; }
    bool MoveSelectedFilesToFolder(const std::string& sDestFolder);
    bool CopySelectedFilesToFolder(const std::string& sDestFolder);
    // Permanent: for good and without a question, whatever the options say.
    bool DeleteSelectedFilesFromFolder(bool Permanent = false);
    bool MoveFilesToCurrentFolder(TStrings& Files);
    bool CopyFilesToCurrentFolder(TStrings& Files);
    // The number of files put on the clipboard (0: none).
    int32_t CutSelectedFilesToClipboard();
    int32_t CopySelectedFilesToClipboard();
    // A cut list is moved here, and the clipboard emptied once the move succeeded; a copied
    // list is copied. False without a list or when the operation failed.
    bool PasteFilesFromClipboard();
    bool CanPasteFilesFromClipboard();
    // The context menu of the selected files at client point (X, Y): Open, Cut, Copy, Paste,
    // Delete, Rename, Properties (FillShellMenu: the desktop has no menu of its own to lend);
    // nothing in a device folder. Flags as the files' context menu's. Right-button releases
    // open it while PopupMenuUseSystem is on and the view has neither a pop-up menu nor
    // built-in menus (PopupMenus); so does the system-menu shortcut, at the cursor.
    void PopupSystemMenu(int32_t X, int32_t Y, uint32_t Flags = 0);
    // The folder view's commands of the built-in context menus: sorting that stays for the
    // next listings (with Descending), the folder and file groups.
    bool AddPopupMenuGroup(TMenuItem& Menu, TRastrumMViewButton Group) override;
    bool PopupMenuUseSystem() const { return fPopupMenuUseSystem; }
    void SetPopupMenuUseSystem(bool Value) { fPopupMenuUseSystem = Value; }
    // The menu as last built (nullptr before the first).
    TPopupMenu* SystemMenu() const { return fSystemMenu.get(); }
    // A command of the menu by its verb (case ignored): "OPEN" opens a folder entry in the
    // view (else the desktop opens the file), "RENAME" the in-place editor, "DELETE",
    // "CUT", "COPY", "PASTE" as the keys do, "PROPERTIES" a box of each file's properties
    // (RunShellMenuVerb). Afterwards, unless watching runs, entries whose files went are
    // removed. False for an unknown verb.
    bool SystemMenuCommand(const std::string& Verb);
    // Lists the files of Files that arrived in the current folder (selected).
    void CheckAddFilesToFolder(const TStrings& Files);
    // Removes the entries whose files are gone: those of Files, or of every entry (null).
    void CheckIfFilesDeleted(const TStrings* Files);
    // Files dropped on the view (effect values as for TRSFileDragDrop). Empty: no drops.
    TRSFileDragDropActions AutoDropFiles() const { return fAutoDropFiles; }
    void SetAutoDropFiles(TRSFileDragDropActions Value);
    TRSFileDragDrop* DragDrop() const { return fDragDrop.get(); }
    // Files dragged out of the view (Copy, Move or both offered). Empty: no drags. A drag
    // starts when the left button, pressed on an entry, has been held over 333 ms and moved
    // three times the drag distance across or twice down; it carries the selected files.
    TRSFileDragDropActions AutoDragFiles() const { return fAutoDragFiles; }
    void SetAutoDragFiles(TRSFileDragDropActions Value) { fAutoDragFiles = Value; }
    TRSDropFilesEvent OnDropFiles;

    // --- watching ---
    bool AutoRefresh() const { return fAutoRefresh; }
    void SetAutoRefresh(bool Value);
    // Whether the folder is being watched now.
    bool Watching() const;

    int32_t UnlockUpdate() override;
    bool SetDisplayText(int32_t idx, TRSMTextPos Position, const std::string& NewText) override;

    // --- snapshots (rsxfoldermview_snapshot.cpp) ---
    // The view's snapshot with class identifier 101 and, before the images, the folder's
    // block: ExclusionMask, FileTypes, FileTypesMask, Folder, the sort options and key,
    // ShowFolders and ShowHiddenFiles. Its texts are 8-bit strings in Windows-1252; a text
    // with a character that code page lacks is stored as the UTF-8 byte-order mark and UTF-8,
    // so no name is lost. Loading takes the folder's settings as they were saved without
    // reading the folder again (the snapshot's entries are the listing) and moves watching
    // to the folder; a block with a byte out of its range refuses the whole snapshot (the
    // view is left empty, the settings as they were). A plain view's snapshot is refused.
    static constexpr int32_t kFolderSnapshotClassID = 101;
    using TRastrumMView::LoadSnapshot;
    using TRastrumMView::SaveSnapshot;
    void SaveSnapshot(TStream& Stream, bool SaveCache, bool Compressed, bool SaveParams) override;
    bool LoadSnapshot(TStream& Stream) override;

    TRSFolderChangeEvent OnFolderChanging;
    std::function<void(TObject* Sender)> OnFolderChanged;
    TRSAutoRefreshEvent OnAutoRefresh;

  protected:
    void KeyUp(TVirtualKey& Key, const TShiftState& Shift) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    // Starts the drag of Files with the AutoDragFiles actions (through the drag-and-drop
    // component).
    virtual void StartFileDrag(const TStrings& Files);
    void DoubleClickMessage(const TPoint& ClientPt, const TShiftState& Shift) override;
    void ColumnHeaderClick(int32_t Column) override;
    // The sort mark on the caption of the column that carries the sort key.
    void PaintColumnHeader(TCanvas& Canvas, const TRect& Rect, int32_t Column) override;
    void ShownChanged(bool Shown) override;

  private:
    void SetFolderValue(std::string Value, bool Forced);
    // Enter, Backspace and the folder shortcuts; true when Key was one (then cleared).
    bool FolderKey(TVirtualKey& Key, const TShiftState& Shift);
    // Reads the listing; NewFolder: no selection kept, OnFolderChanged and watching after.
    void ReadFileList(bool NewFolder);
    // A listing setting changed: read again now, or when the updates unlock.
    void ListingSettingChanged();
    template <class T, class V> void SetListingSetting(T& Field, const V& Value) {
        if (Field == Value)
            return;
        Field = Value;
        ListingSettingChanged();
    }
    std::vector<std::string> FolderList() const;
    void StartWatching();
    void StopWatching();
    void WatchNotify(TWatchAction Action, const std::string& FileName);
    int32_t EntryIndex(int32_t idx);
    // Whether text column Column (0 top, 1 bottom, 2 info) shows what the view is sorted by.
    bool ColumnCarriesSortKey(int32_t Column) const;

    std::string fFolder, fPreviousFolder;
    TRSFolderFileTypes fFileTypes = TRSFolderFileTypes::rsfAllImages;
    std::string fFileTypesMask, fExclusionMask;
    bool fShowFolders = true, fShowHiddenFiles = false, fLoadOnDemand = true, fEnableSpecialFolders = false;
    bool fShowDevices = false, fAttachedToFolderTree = false;
    // One sort option on or off, the others kept.
    void SetSortOption(TRSMSortOption Option, bool On);
    // Appends an entry per portable device; ErrorBox: an error box when they cannot be listed.
    void FillWithDevices(bool ErrorBox);
    // The device folder listed now (the device browser holds its objects).
    bool InDeviceFolder() const;
    // The device-listing places of the selected entries (in a device folder).
    void SelectedDeviceIndexes(TStrings& Indexes);
    // Preview of files dragged over the view: the thumbnail option and size.
    void RefreshDropPreview();
    int32_t fFileLimit = -1;
    bool fIncludeSubFolders = false;
    int32_t fSubFolderLimit = 1000;
    TRSDefaultFolder fDefaultFolder = TRSDefaultFolder::rsdfNone;
    bool fHadWindow = false;
    TRSRastrumMViewSortBy fSortOrder = TRSRastrumMViewSortBy::rssbNone;
    TRSMSortOptions fSortOptions;
    TRSFolderInteractOptions fFolderInteract;
    bool fAutoRefresh = false;
    // The entry the watch just reported renamed away was the selected one.
    bool fRenamedSelected = false;
    bool fNeedRefreshFileList = true, fNeedRefreshSorting = true;
    int32_t fClickedFrameIndex = -1;
    std::unique_ptr<TRSFolderWatch> fFolderMonitor;
    TRSFileOperationOptions fFileOperationOptions{
        TRSFileOperationOption::rsioShowConfirmation, TRSFileOperationOption::rsioShowProgress,
        TRSFileOperationOption::rsioVerboseErrors, TRSFileOperationOption::rsioSendToRecycleBin};
    TRSFileDragDropActions fAutoDropFiles;
    bool fPopupMenuUseSystem = true;
    TRSFileDragDropActions fAutoDragFiles;
    // The press that may start a drag, and the time of the last move of a drag.
    TPoint fDownPos{};
    uint64_t fDownTime = 0, fLastDragTime = 0;
    bool fDragging = false;
    void EnsureDragDrop();
    std::unique_ptr<TPopupMenu> fSystemMenu;
    std::unique_ptr<TRSFileDragDrop> fDragDrop;
    // Copies or moves Files into Dest (a folder of the view's); Drop: a single file from
    // Dest itself does nothing.
    bool PutFilesIntoFolder(TStrings& Files, const std::string& Dest, bool Move, bool Drop);
    bool SelectedToFolder(const std::string& Dest, bool Move);
    int32_t SelectedToClipboard(bool Cut);
    void FilesDropped(int32_t X, int32_t Y, TStrings& Files, int32_t Effect);
    bool Has(TRSFileOperationOption O) const { return fFileOperationOptions.Contains(O); }
};

// The folder view's commands as rows of the command registry, "foldermview.<command>", run
// on a folder view (rsmviewcommands.h tells the scheme). Registers them (again); the first
// folder view registers them when they are not registered.
inline constexpr std::string_view kFolderMViewCommandOwner = "foldermview";
void RegisterFolderViewCommands();

} // namespace rs
