// The folder view's file operations: copy, move and delete of the selected files, the
// clipboard's file lists, and files dropped on the view.
#include "rsmview_p.h"
#include "rsxfoldermview.h"

#include <chrono>
#include <cstdlib>

#include "menus.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsxwpd.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

namespace {

// Folders count as well as files, because the view lists both; with FileExists alone, folder
// entries would be taken for deleted and removed from the view.
bool OnDisk(const std::string& Name) {
    return FileExists(Name) || DirectoryExists(Name);
}

// The result keeps its trailing slash, so it compares with a folder that has been given one.
// "/a/b/c.jpg" gives "/a/b/", and so does the folder "/a/b/c/", as its own trailing slash is
// dropped first. A name without a slash gives an empty string.
std::string FolderOf(const std::string& Name) {
    const std::string N = ExcludeTrailingPathDelimiter(Name);
    const size_t Slash = N.rfind('/');
    return Slash == std::string::npos ? std::string() : N.substr(0, Slash + 1);
}

// The counterpart of FolderOf: "/a/b/c.jpg" gives "c.jpg" and the folder "/a/b/" gives "b".
// Without dropping the trailing slash first, a folder would give an empty name.
std::string NamePart(const std::string& Name) {
    const std::string N = ExcludeTrailingPathDelimiter(Name);
    const size_t Slash = N.rfind('/');
    return Slash == std::string::npos ? N : N.substr(Slash + 1);
}

} // namespace

// The common end of pasting and dropping. It refuses bad targets, runs the file operation with the
// view's options and then brings the listing up to date. The result is that of the file operation;
// the listing is updated even when it failed, since some of the files may have gone through.
bool TRastrumFolderMView::PutFilesIntoFolder(TStrings& Files, const std::string& Dest, bool Move, bool Drop) {
    const std::string Folder = NormalizeFolder(Dest);
    // Device folders start with "WPD:" and can't be written with the file functions used here. The
    // comparison is also fine on shorter strings, which simply don't match.
    if (Folder.empty() || Folder.compare(0, 4, "WPD:") == 0 || Files.Count() == 0)
        return false;
    // A file dropped back onto its own folder stays where it is.
    if (Drop && Files.Count() == 1 && FolderOf(Files.Strings(0)) == IncludeTrailingPathDelimiter(Folder))
        return false;
    // Kept in a variable because it decides twice: how a taken name is handled, and afterwards
    // whether the arrivals can be found under their old names.
    const bool Rename = Has(TRSFileOperationOption::rsioRenameOnCollision);
    const bool Done =
        Move ? MoveFilesToFolder(Files, Folder, Rename, Has(TRSFileOperationOption::rsioShowConfirmation),
                                 Has(TRSFileOperationOption::rsioShowProgress),
                                 Has(TRSFileOperationOption::rsioVerboseErrors))
             : CopyFilesToFolder(Files, Folder, Rename, Has(TRSFileOperationOption::rsioShowConfirmation),
                                 Has(TRSFileOperationOption::rsioShowProgress),
                                 Has(TRSFileOperationOption::rsioVerboseErrors));
    // A view that watches its folder is left alone here. Otherwise moved files are taken out
    // first, then arrivals are added. CheckIfFilesDeleted looks at the disk, so files that a
    // partly failed move left behind stay listed.
    if (!Watching()) {
        if (Move)
            CheckIfFilesDeleted(&Files); // moved away from a folder this view lists
        // What arrived is listed; with new names on collisions only a new reading knows them.
        if (Rename)
            RefreshFileList();
        else if (IncludeTrailingPathDelimiter(Folder) == NormalizeFolder(CurrentFolder()))
            CheckAddFilesToFolder(Files);
    }
    return Done;
}

// Not a drop, so the test for a file's own folder is skipped; the same holds for the copy below.
// Copying one file and pasting it in the same folder therefore reaches the file copy, where a drop
// would be ignored.
bool TRastrumFolderMView::MoveFilesToCurrentFolder(TStrings& Files) {
    return PutFilesIntoFolder(Files, CurrentFolder(), true, false);
}

bool TRastrumFolderMView::CopyFilesToCurrentFolder(TStrings& Files) {
    return PutFilesIntoFolder(Files, CurrentFolder(), false, false);
}

// Sends the selection the other way, out of this view to Dest. Files on a device are fetched
// through the device browser by index, other files go through the file functions by name. Nothing
// selected or an empty Dest gives false before either is tried.
bool TRastrumFolderMView::SelectedToFolder(const std::string& Dest, bool Move) {
    TStringList Files;
    if (SelectedFilenames(Files) == 0 || Dest.empty())
        return false;
    if (InDeviceFolder()) {
        // The files arrive under their own names (not as thumbnails); a taken name is handled
        // as the file copy handles it.
        TStringList Indexes;
        SelectedDeviceIndexes(Indexes);
        // Done means that the whole selection arrived: with three files selected and two copied
        // the result is false.
        const bool Done = PortableDevices().CopyFileFromDevice(
                              Indexes, Dest, false, Move, Has(TRSFileOperationOption::rsioRenameOnCollision),
                              Has(TRSFileOperationOption::rsioShowConfirmation)) == Indexes.Count();
        // After a move the device is listed again even if the count fell short, since some files
        // may already have left it.
        if (Move)
            RefreshFileList();
        return Done;
    }
    const bool Done = Move
                          ? MoveFilesToFolder(Files, Dest, Has(TRSFileOperationOption::rsioRenameOnCollision),
                                              Has(TRSFileOperationOption::rsioShowConfirmation),
                                              Has(TRSFileOperationOption::rsioShowProgress),
                                              Has(TRSFileOperationOption::rsioVerboseErrors))
                          : CopyFilesToFolder(Files, Dest, Has(TRSFileOperationOption::rsioRenameOnCollision),
                                              Has(TRSFileOperationOption::rsioShowConfirmation),
                                              Has(TRSFileOperationOption::rsioShowProgress),
                                              Has(TRSFileOperationOption::rsioVerboseErrors));
    // A copy leaves the source listing as it was, so only a move needs the check.
    if (Move && !Watching())
        CheckIfFilesDeleted(&Files);
    return Done;
}

bool TRastrumFolderMView::MoveSelectedFilesToFolder(const std::string& sDestFolder) {
    return SelectedToFolder(sDestFolder, true);
}

bool TRastrumFolderMView::CopySelectedFilesToFolder(const std::string& sDestFolder) {
    return SelectedToFolder(sDestFolder, false);
}

// Adds to Indexes without clearing it, so callers pass a new list. The IDs go in as decimal text
// because the device calls take a string list.
void TRastrumFolderMView::SelectedDeviceIndexes(TStrings& Indexes) {
    // The entries' IDs are the objects' places in the device browser's listing.
    for (const int32_t Idx : MultiSelectedImagesList())
        Indexes.Add(std::to_string(GetImageID(Idx)));
}

// Deletes the selection from the device or from the disk. Permanent and the options for Trash and
// confirmation matter only on disk; the device branch returns before they are read.
bool TRastrumFolderMView::DeleteSelectedFilesFromFolder(bool Permanent) {
    TStringList Files;
    if (SelectedFilenames(Files) == 0)
        return false;
    if (InDeviceFolder()) {
        // On the device, with what folders hold; a device has no Trash.
        TStringList Indexes;
        SelectedDeviceIndexes(Indexes);
        const bool Done = PortableDevices().DeleteFromDevice(Indexes, true) >= 0;
        // Listed again whatever the result, as a failed deletion may still have removed part of
        // the selection.
        RefreshFileList();
        return Done;
    }
    // Permanent overrules both options. With both set, a normal delete asks and uses the Trash,
    // while a permanent one does neither. With neither option set, a normal delete also skips
    // both.
    const bool ToTrash = !Permanent && Has(TRSFileOperationOption::rsioSendToRecycleBin);
    const bool Ask = !Permanent && Has(TRSFileOperationOption::rsioShowConfirmation);
    const bool Done = DeleteFiles(Files, ToTrash, Ask, Has(TRSFileOperationOption::rsioShowProgress),
                                  Has(TRSFileOperationOption::rsioVerboseErrors));
    if (!Watching())
        CheckIfFilesDeleted(&Files);
    return Done;
}

// Returns the number of files put on the clipboard, or 0 for a device folder, an empty selection
// or a clipboard call that failed. The command rows rely on this to tell success from failure.
int32_t TRastrumFolderMView::SelectedToClipboard(bool Cut) {
    TStringList Files;
    if (CurrentFolder().compare(0, 4, "WPD:") == 0 || SelectedFilenames(Files) == 0)
        return 0;
    const bool Done = Cut ? CutFileListToClipboard(this, Files) : CopyFileListToClipboard(this, Files);
    return Done ? Files.Count() : 0;
}

int32_t TRastrumFolderMView::CutSelectedFilesToClipboard() {
    return SelectedToClipboard(true);
}

int32_t TRastrumFolderMView::CopySelectedFilesToClipboard() {
    return SelectedToClipboard(false);
}

// The clipboard's list says whether it was cut or copied, and that decides between moving and
// copying. Both go through PutFilesIntoFolder, so its refusals hold here too.
bool TRastrumFolderMView::PasteFilesFromClipboard() {
    TStringList Files;
    bool IsCut = false;
    if (!GetClipboardFileList(this, &Files, IsCut) || Files.Count() == 0)
        return false;
    // A copied list stays on the clipboard and can be pasted again elsewhere.
    if (!IsCut)
        return CopyFilesToCurrentFolder(Files);
    const bool Done = MoveFilesToCurrentFolder(Files);
    // The list names files that are now here: it goes, but only once they really are (a
    // failed or cancelled move keeps it, so the files can still be pasted).
    if (Done && Clipboard().Open(this)) {
        // Clearing belongs between Open and Close. If the clipboard can't be opened the list stays
        // there, but the result is still true because the files were moved.
        Clipboard().Clear();
        Clipboard().Close(this);
    }
    return Done;
}

// Refuses the same targets as PutFilesIntoFolder, so the paste command is not offered where it
// would fail at once. The clipboard is asked last, and only when the folder could take files.
bool TRastrumFolderMView::CanPasteFilesFromClipboard() {
    const std::string Folder = NormalizeFolder(CurrentFolder());
    return !Folder.empty() && Folder.compare(0, 4, "WPD:") != 0 && ClipboardHasFileList(this);
}

// Files holds the names at the source, so each is rebuilt for this folder: "/a/x.jpg" becomes
// "/b/x.jpg" when the view shows "/b". This works only if names were kept, which is why
// PutFilesIntoFolder reads the folder again when renaming is on.
void TRastrumFolderMView::CheckAddFilesToFolder(const TStrings& Files) {
    const std::string Folder = NormalizeFolder(CurrentFolder());
    if (Folder.empty())
        return;
    for (int32_t I = 0; I < Files.Count(); ++I) {
        const std::string Path = IncludeTrailingPathDelimiter(Folder) + NamePart(Files.Strings(I));
        // The disk test leaves out files whose copy failed, and the index test keeps a replaced
        // file from being listed twice.
        if (OnDisk(Path) && IndexOfFile(Path) < 0)
            AppendFile(Path, true, true);
    }
}

// Removes entries whose files are gone from the disk. Given a list it checks those names, given
// null it checks all entries of the view.
void TRastrumFolderMView::CheckIfFilesDeleted(const TStrings* Files) {
    fNeedRefreshFileList = false;
    std::vector<std::string> Names;
    if (Files)
        for (int32_t I = 0; I < Files->Count(); ++I)
            Names.push_back(Files->Strings(I));
    else
        for (int32_t I = ImageCount() - 1; I >= 0; --I)
            Names.push_back(GetImageFileName(I));
    // Taken before anything is removed, because removing entries can change which one is current.
    // The names were gathered beforehand for a similar reason: the entries' indexes shift during
    // removal.
    const std::string Keep = SelectedFilename();
    bool Removed = false;
    for (const std::string& N : Names) {
        // Device entries are passed over since the disk can't tell whether they exist.
        if (N.empty() || N.compare(0, 4, "WPD:") == 0 || OnDisk(N))
            continue;
        // Updates are locked at the first entry that has to go, so a check that finds nothing
        // missing doesn't disturb the view. The same flag guards the unlock below, which keeps the
        // two calls paired.
        if (!Removed) {
            Removed = true;
            TRastrumMView::LockUpdate();
        }
        RemoveFile(N);
    }
    if (Removed) {
        // The selection goes back before updates resume, and only if its entry survived.
        if (!Keep.empty() && IndexOfFile(Keep) >= 0)
            SetSelectedFilename(Keep);
        TRastrumMView::UnlockUpdate();
    }
}

// Creates the drag helper at first need and keeps it; later calls return at once. Both dropping
// and dragging out use it, so either may be the one to create it.
void TRastrumFolderMView::EnsureDragDrop() {
    if (fDragDrop)
        return;
    fDragDrop = std::make_unique<TRSFileDragDrop>();
    fDragDrop->SetDropControl(this);
    fDragDrop->SetDropActions(fAutoDropFiles);
    fDragDrop->OnFileDrop = [this](TObject*, int32_t X, int32_t Y, TStrings& Files, int32_t Effect) {
        FilesDropped(X, Y, Files, Effect);
    };
    // The thumbnail size and style can change after the helper is made, so the preview is measured
    // again when a drag begins.
    fDragDrop->OnBeginFileDrop = [this](TObject*) { RefreshDropPreview(); };
    RefreshDropPreview();
}

void TRastrumFolderMView::RefreshDropPreview() {
    if (!fDragDrop)
        return;
    fDragDrop->SetShowPreview(
        ThumbnailOptionsEx().Contains(TRSMThumbnailOptionEx::rstxShowPreviewWhileDragging));
    // The thumbnail's size, halved in the styles of small pictures.
    const bool Small = Style() == TRSMStyle::rsmsFlatAndWide || Style() == TRSMStyle::rsmsColumns ||
                       Style() == TRSMStyle::rsmsFilenames;
    // Whole-number division: a thumbnail of 160 by 121 gives a preview of 80 by 60 in the small
    // styles.
    fDragDrop->SetPreviewWidth(Small ? ThumbWidth() / 2 : ThumbWidth());
    fDragDrop->SetPreviewHeight(Small ? ThumbHeight() / 2 : ThumbHeight());
}

// The value is stored first because EnsureDragDrop reads it. An empty value doesn't create a
// helper; if one exists, it is kept for dragging out and merely stops accepting drops.
void TRastrumFolderMView::SetAutoDropFiles(TRSFileDragDropActions Value) {
    fAutoDropFiles = Value;
    if (Value.Empty() && !fDragDrop)
        return;
    EnsureDragDrop();
    // Needed for a helper that already existed, as EnsureDragDrop then returns without passing on
    // the new actions.
    fDragDrop->SetDropActions(Value);
    fDragDrop->SetEnableDropping(!Value.Empty());
}

namespace {

// A steady clock, so a change of the system time can't upset the waits measured with it. The value
// has meaning only as a difference between two readings.
uint64_t NowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The distance a press must move before it is a drag (the desktop's usual value).
constexpr int32_t kDragDistance = 4;

} // namespace

// Notes where and when the press began, for MouseMove to measure against, and allows a new drag
// after the previous one.
void TRastrumFolderMView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    TRastrumMView::MouseDown(Button, Shift, X, Y);
    fDownPos = TPoint{X, Y};
    fDownTime = NowMs();
    fDragging = false;
}

// Turns a held left button into a file drag once the press is old enough, began on an entry and
// has moved far enough. fDragging then stops further moves of the same press from starting a
// second drag.
void TRastrumFolderMView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    TRastrumMView::MouseMove(Shift, X, Y);
    if (fAutoDragFiles.Empty() || fDragging || !Shift.Contains(TShiftStateItem::ssLeft))
        return;
    // Set on each such move, before the tests below; FilesDropped uses it to recognise a drop that
    // ends a drag begun here.
    fLastDragTime = NowMs();
    // A press made at 1000 ms can become a drag from 1334 ms on, as exactly 333 ms is still too
    // short. The entry is looked up where the press began, not where the pointer is now.
    if (NowMs() - fDownTime <= 333 || NormalizeFolder(CurrentFolder()).compare(0, 4, "WPD:") == 0 ||
        ImageAtPos(fDownPos.X, fDownPos.Y) < 0)
        return;
    // One direction is enough: 12 pixels sideways or 8 up or down. A move of 12 by 0 starts the
    // drag, one of 11 by 7 does not.
    if (std::abs(X - fDownPos.X) < 3 * kDragDistance && std::abs(Y - fDownPos.Y) < 2 * kDragDistance)
        return;
    // The press ends here for the selection, as a release that leaves the selection as it
    // is (a plain release on one of several selected files would keep only that one, and the
    // drag would carry it alone); the selected files go.
    fDragging = true;
    // The begin and end calls must enclose the release, since they mark it as part of a drag.
    RSBeginDrag();
    TRastrumMView::MouseUp(TMouseButton::mbLeft, Shift, X, Y);
    RSEndDrag();
    // Read after the release, so the list is the selection as it then stands. Device entries are
    // left out below, having no file on disk to hand over, and no drag starts if nothing remains.
    TStringList Files;
    SelectedFilenames(Files);
    TStringList Out;
    for (int32_t I = 0; I < Files.Count(); ++I) {
        const std::string F = Files.Strings(I);
        if (F.size() >= 4 && F.compare(0, 4, "WPD:") != 0)
            Out.Add(F);
    }
    if (Out.Count() > 0)
        StartFileDrag(Out);
}

void TRastrumFolderMView::StartFileDrag(const TStrings& Files) {
    // Dragging out may be enabled in a view that never accepted drops, so the helper may not exist
    // yet.
    EnsureDragDrop();
    fDragDrop->InitiateDragging(Files, fAutoDragFiles);
}

void TRastrumFolderMView::FilesDropped(int32_t X, int32_t Y, TStrings& Files, int32_t Effect) {
    // Dropped back onto the entry they were dragged from, just now: nothing to do.
    const TPoint C = ScreenToClient({X, Y});
    // With the last drag move at 5000 ms, a drop on the same entry is ignored up to 6999 ms and
    // handled from 7000 ms on. OnDropFiles isn't called for an ignored drop.
    if (MouseDownThumbIndex() >= 0 && ImageAtPos(C.X, C.Y) == MouseDownThumbIndex() &&
        NowMs() - fLastDragTime < 2000)
        return;
    int32_t DropEffect = Effect;
    if (OnDropFiles)
        OnDropFiles(fDragDrop.get(), Files, DropEffect);
    // Onto a folder entry: into that folder; elsewhere: into the current one.
    const TPoint P = ScreenToClient({X, Y});
    // Looked up after OnDropFiles has run, so the target is the entry under the pointer at that
    // moment.
    const int32_t Idx = ImageAtPos(P.X, P.Y);
    const std::string Dest = IsFolderIndex(Idx) ? GetImageFileName(Idx) : CurrentFolder();
    // Effects other than copy and move leave the files alone. The last argument marks a drop,
    // which makes PutFilesIntoFolder ignore a single file landing in its own folder.
    if (DropEffect == DROPEFFECT_COPY || DropEffect == DROPEFFECT_MOVE)
        PutFilesIntoFolder(Files, Dest, DropEffect == DROPEFFECT_MOVE, true);
}

void TRastrumFolderMView::PopupSystemMenu(int32_t X, int32_t Y, uint32_t Flags) {
    if (NormalizeFolder(CurrentFolder()).compare(0, 4, "WPD:") == 0)
        return;
    if (!fSystemMenu)
        fSystemMenu = std::make_unique<TPopupMenu>();
    // One menu object is kept and filled anew for each popup, so its items match the present
    // selection and clipboard. A chosen item comes back as a verb to SystemMenuCommand.
    FillShellMenu(*fSystemMenu, SelectedImage() >= 0, CanPasteFilesFromClipboard(), Flags,
                  [this](const std::string& Verb) { SystemMenuCommand(Verb); });
    fSystemMenu->SetPopupComponent(this);
    // X and Y are relative to the view, while the popup is placed in screen coordinates.
    const TPoint P = ClientToScreen(TPoint{X, Y});
    fSystemMenu->Popup(P.X, P.Y);
}

// Runs a verb of the shell menu, in upper or lower case. True means that the verb was known, not
// that it succeeded: a delete that fails still gives true.
bool TRastrumFolderMView::SystemMenuCommand(const std::string& Verb) {
    const std::string V = UpperCase(Verb);
    TStringList Files;
    // Collected before the verb runs, because a delete or a paste can change the selection and the
    // check at the end needs the names as they were.
    SelectedFilenames(Files);
    if (V == "RENAME") {
        ShowTextEditor(false);
    } else if (V == "OPEN") {
        // The first selected name decides for the whole selection. A folder opens inside the view
        // only when the double-click option is set; otherwise it is executed like a file.
        const bool Folder = Files.Count() > 0 && DirectoryExists(Files.Strings(0));
        if (Folder && fFolderInteract.Contains(TRSFolderInteractOption::rsboOpenFoldersOnDblClick))
            OpenFolder(-999);
        else
            ExecuteFile(-999, TShellExecuteVerb::sevOpen);
    } else if (V == "DELETE") {
        DeleteSelectedFilesFromFolder();
    } else if (V == "CUT") {
        CutSelectedFilesToClipboard();
    } else if (V == "COPY") {
        CopySelectedFilesToClipboard();
    } else if (V == "PASTE") {
        PasteFilesFromClipboard();
    } else if (V == "PROPERTIES") {
        RunShellMenuVerb(nullptr, Files, "properties");
    } else {
        return false;
    }
    // An unknown verb has already returned above. Entries whose files are still on disk stay, so
    // the check changes nothing after verbs that remove no file.
    if (!Watching() && Files.Count() > 0)
        CheckIfFilesDeleted(&Files);
    return true;
}

} // namespace rs
