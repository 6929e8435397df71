// The folder view's command rows (see rsxfoldermview.h).
#include <memory>
#include <string>
#include <vector>

#include "keyseq.h"
#include "rsmview_p.h"
#include "rsmview_rows_p.h"
#include "rsmviewrows.h"
#include "rsxfoldermview.h"
#include "rsxwindowsfunctions.h"

namespace rs {

namespace {

using namespace mview_rows;

// Moves or copies the selected files to a folder the user chooses, asked with Prompt from
// Last (the view's folder when empty); Last receives the choice. False when the dialog was
// cancelled.
bool SelectedToChosenFolder(TRastrumFolderMView& F, std::string& Last, W Prompt, bool Move) {
    using enum TBrowseFolderOption;
    // The folder is filled in before the dialog opens, as Last is also where the dialog starts.
    if (Last.empty())
        Last = F.Folder();
    // The dialog works on Last itself, so the move or copy below uses the folder just chosen. A
    // cancel returns here before a file is touched, and the caller sees the same false as for a
    // move or copy that failed.
    if (!BrowseForFolder(GetMsgWord(Prompt), Last, &F,
                         TBrowseFolderOptions{bfoNewFolder, bfoShowShares, bfoValidate, bfoShowEdit}))
        return false;
    return Move ? F.MoveSelectedFilesToFolder(Last) : F.CopySelectedFilesToFolder(Last);
}

// The move or copy row: the folder chosen last by the menus when the caller brings none; the
// choice goes back to the caller and is kept for the menus.
void RegisterToFolderRow(const TRSCommandLook& Look, W Prompt, bool Move) {
    using F = TRastrumFolderMView;
    // The remembered folder lives in a shared string owned by the handler, so copies of the
    // handler go on sharing one memory. Each call of this function makes a new string: the move
    // row and the copy row remember their folders separately.
    RegisterParamsRow<F, TRSFolderDestParams>(
        Look, "FileEdit",
        [last = std::make_shared<std::string>(), Prompt, Move](F& f, TRSFolderDestParams& P) {
            // A folder brought by the caller wins over the remembered one. With "/b" in the record
            // and "/a" remembered, the dialog starts at "/b"; with an empty record it starts at
            // "/a". When both are empty, SelectedToChosenFolder falls back to the view's folder.
            std::string start = P.Folder.empty() ? *last : P.Folder;
            const bool done = SelectedToChosenFolder(f, start, Prompt, Move);
            // Both copies are written whatever the result, so a move that fails after the dialog
            // still leaves the chosen folder as the next starting point.
            P.Folder = start;
            *last = start;
            return done;
        },
        [](F& f) { return AnySelected(f); });
}

// Builds the plain rows, those that need no record from the caller. A row carries its action, then
// the test that enables it, then the test that shows it checked; an empty pair of braces leaves
// that test out. The tests ask the view afresh when called, so no state is kept here.
std::vector<TViewRow<TRastrumFolderMView>> FolderRows() {
    using F = TRastrumFolderMView;
    // Two different conditions: this one needs a selection of files, while the next needs a
    // current entry. Rows that work on the whole selection use this one, rows that work on a
    // single entry the other.
    const auto any = [](F& f) { return AnySelected(f); };
    // Index 0 is the first entry, so the test has to be >= 0.
    const auto current = [](F& f) { return f.SelectedImage() >= 0; };
    std::vector<TViewRow<F>> rows;
    // The sort order stays for the next listings.
    for (const TSortRow& s : kSortKeys)
        rows.push_back(LookRow<F>(
            *s.Look, "Sorting",
            [by = s.By](F& f) {
                // The present options are passed back in, so choosing another key leaves the
                // direction and the other sort options as they are. The key is copied into the
                // lambda because the loop variable is gone when the command runs.
                f.SetSortOrderEx(by, f.SortOptions());
                return true;
            },
            {}, [by = s.By](F& f) { return f.SortOrder() == by; }));
    // A toggle: it is checked while the order is not ascending, and running it flips the
    // direction. Sorted ascending it is unchecked; one run makes it descending and checked.
    rows.push_back({"SortDescending",
                    W::RSMsg_Descending,
                    kSortDirection,
                    rscmdCheck,
                    [](F& f) {
                        f.SetSortAscending(!f.SortAscending());
                        return true;
                    },
                    {},
                    [](F& f) { return !f.SortAscending(); }});
    rows.push_back(LookRow<F>(FolderCommandLook("foldermview.Refresh"), "FolderRefresh", [](F& f) {
        f.RefreshFileList();
        return true;
    }));
    // The index is tested first, so IsFolderIndex is not asked about a negative index when nothing
    // is current.
    rows.push_back({"OpenFolder", W::RSMsg_OpenFolder, "FolderOpen", rscmdButton,
                    [](F& f) { return f.OpenFolder(-999); },
                    [](F& f) { return f.SelectedImage() >= 0 && f.IsFolderIndex(f.SelectedImage()); }});
    rows.push_back(LookRow<F>(
        FolderCommandLook("foldermview.UpOneLevel"), "FolderOpen", [](F& f) { return f.OpenParentFolder(); },
        [](F& f) { return f.CanOpenParentFolder(); }));
    rows.push_back({"BrowseFolder", W::RSMsg_SelectFolder, "FolderOpen", rscmdButton,
                    [](F& f) { return f.PromptForFolder(); }});
    rows.push_back(LookRow<F>(
        FolderCommandLook("foldermview.NewFolder"), "FolderEdit",
        [](F& f) { return f.CreateNewFolder("", true); }, [](F& f) { return f.CreateNewFolder(""); }));
    rows.push_back({"FolderProperties", W::RSMsg_FolderProperties, "FolderProperties", rscmdButton,
                    [](F& f) { return f.ExecuteFolder(TShellExecuteVerb::sevProperties); }});
    rows.push_back({"Open", W::RSMsg_Open, "FileExecute", rscmdButton,
                    [](F& f) { return f.ExecuteFile(-999, TShellExecuteVerb::sevOpen); }, current});
    // The view returns the number of files put on the clipboard, and the row turns it into success
    // or failure. The count is 0 in a device folder, so the command then reports failure although
    // files are selected.
    rows.push_back(LookRow<F>(FolderCommandLook("foldermview.Cut"), "FileClipboard",
                              [](F& f) { return f.CutSelectedFilesToClipboard() > 0; }, any, {},
                              {TStandardKey::skCut, {}}));
    rows.push_back(LookRow<F>(FolderCommandLook("foldermview.Copy"), "FileClipboard",
                              [](F& f) { return f.CopySelectedFilesToClipboard() > 0; }, any, {},
                              {TStandardKey::skCopy, {}}));
    rows.push_back(LookRow<F>(
        FolderCommandLook("foldermview.Paste"), "FileClipboard",
        [](F& f) { return f.PasteFilesFromClipboard(); }, [](F& f) { return f.CanPasteFilesFromClipboard(); },
        {}, {TStandardKey::skPaste, {}}));
    rows.push_back(LookRow<F>(FolderCommandLook("foldermview.Delete"), "FileEdit",
                              [](F& f) { return f.DeleteSelectedFilesFromFolder(); }, any, {},
                              {TStandardKey::skDelete, {}}));
    // Their rows with the folder record replace these in place (RegisterToFolderRow).
    rows.push_back(LookRow<F>(FolderCommandLook("foldermview.MoveToFolder"), "FileEdit", {}));
    rows.push_back(LookRow<F>(FolderCommandLook("foldermview.CopyToFolder"), "FileEdit", {}));
    rows.push_back(LookRow<F>(FolderCommandLook("foldermview.Rename"), "FileEdit",
                              [](F& f) { return f.RenameFile(true); }, current, {},
                              {TStandardKey::skNone, {"F2"}}));
    rows.push_back({"Properties", W::RSMsg_Properties, "FileProperties", rscmdButton,
                    [](F& f) { return f.ExecuteFile(-999, TShellExecuteVerb::sevProperties); }, current});
    return rows;
}

} // namespace

// Order matters here: the plain rows go in first, so that the move and copy rows with the folder
// record find the rows they replace and take over their places in the list.
void RegisterFolderViewCommands() {
    using F = TRastrumFolderMView;
    RegisterViewRows(kFolderMViewCommandOwner, FolderRows());
    RegisterToFolderRow(FolderCommandLook("foldermview.MoveToFolder"),
                        W::RSMsg_WhereDoYouWantToMoveTheseFiles, true);
    RegisterToFolderRow(FolderCommandLook("foldermview.CopyToFolder"),
                        W::RSMsg_WhereDoYouWantToCopyTheseFiles, false);
    // The verb comes as a plain number and is cast without a check, so callers must pass the value
    // of a TShellExecuteVerb member.
    RegisterParamsRow<F, TRSFolderVerbParams>(
        FolderCommandLook("foldermview.ExecuteFolderVerb"), kCommandsGroup,
        [](F& f, TRSFolderVerbParams& P) { return f.ExecuteFolder(static_cast<TShellExecuteVerb>(P.Verb)); });
    // The same record as for the folder, applied to the current entry; hence the extra test that
    // there is one.
    RegisterParamsRow<F, TRSFolderVerbParams>(
        FolderCommandLook("foldermview.ExecuteFileVerb"), kCommandsGroup,
        [](F& f, TRSFolderVerbParams& P) {
            return f.ExecuteFile(-999, static_cast<TShellExecuteVerb>(P.Verb));
        },
        [](F& f) { return f.SelectedImage() >= 0; });
    // The view type is spelled out because the compiler can't deduce it from a braced list. This
    // row passes false to RenameFile where the Rename row passes true.
    RegisterViewRows<F>(kFolderMViewCommandOwner, {{"RenameAsk", W::RSMsg_RenameFile, kCommandsGroup,
                                                    rscmdButton, [](F& f) { return f.RenameFile(false); },
                                                    [](F& f) { return f.SelectedImage() >= 0; }}});
}

} // namespace rs
