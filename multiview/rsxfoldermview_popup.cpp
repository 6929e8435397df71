// The folder view's commands in the thumbnail view's built-in context menus: its sort order
// (kept for the next listings), the folder commands and the file commands on the selection.
#include <functional>
#include <string>

#include "rsxfoldermview.h"
#include "sysutils.h"

namespace rs {

bool TRastrumFolderMView::AddPopupMenuGroup(TMenuItem& Menu, TRastrumMViewButton Group) {
    using enum TRastrumMViewButton;
    TRastrumFolderMView* f = this;
    const int32_t current = SelectedImage();
    const bool any = current >= 0 || MultiSelectedImagesCount() > 0;
    switch (Group) {
    case imbSorting: {
        TMenuItem* sub = AddMViewPopupItem(Menu, "Sort By", nullptr);
        for (const TRSMPopupSortKey& s : MViewPopupSortKeys())
            AddMViewPopupItem(*sub, s.Caption, [f, by = s.By] {
                f->SetSortOrderEx(by, f->SortOptions());
            })->SetChecked(SortOrder() == s.By);
        sub->Add("-");
        AddMViewPopupItem(*sub, "Descending", [f] {
            TRSMSortOptions opts = f->SortOptions();
            if (opts.Contains(TRSMSortOption::rssDescending))
                opts.Exclude(TRSMSortOption::rssDescending);
            else
                opts.Include(TRSMSortOption::rssDescending);
            f->SetSortOptions(opts);
        })->SetChecked(!SortAscending());
        return true;
    }
    case imbFolderRefresh:
        AddMViewPopupItem(Menu, "Refresh", [f] { f->RefreshFileList(); });
        return true;
    case imbFolderOpen:
        AddMViewPopupItem(
            Menu, "Open Folder", [f] { f->OpenFolder(-999); }, current >= 0 && IsFolderIndex(current));
        AddMViewPopupItem(
            Menu, "Up One Level", [f] { f->OpenParentFolder(); }, CanOpenParentFolder());
        return true;
    case imbFolderEdit:
        AddMViewPopupItem(
            Menu, "New Folder...", [f] { f->CreateNewFolder("", true); }, CreateNewFolder(""));
        return true;
    case imbFolderProperties:
        AddMViewPopupItem(Menu, "Folder Properties",
                          [f] { f->ExecuteFolder(TShellExecuteVerb::sevProperties); });
        return true;
    case imbFileExecute:
        AddMViewPopupItem(
            Menu, "Open", [f] { f->ExecuteFile(-999, TShellExecuteVerb::sevOpen); }, current >= 0);
        return true;
    case imbFileClipboard:
        AddMViewPopupItem(
            Menu, "Cut", [f] { f->CutSelectedFilesToClipboard(); }, any);
        AddMViewPopupItem(
            Menu, "Copy", [f] { f->CopySelectedFilesToClipboard(); }, any);
        AddMViewPopupItem(
            Menu, "Paste", [f] { f->PasteFilesFromClipboard(); }, CanPasteFilesFromClipboard());
        return true;
    case imbFileEdit:
        AddMViewPopupItem(
            Menu, "Delete", [f] { f->DeleteSelectedFilesFromFolder(); }, any);
        AddMViewPopupItem(
            Menu, "Rename", [f] { f->RenameFile(true); }, current >= 0);
        return true;
    case imbFileProperties:
        AddMViewPopupItem(
            Menu, "Properties", [f] { f->ExecuteFile(-999, TShellExecuteVerb::sevProperties); },
            current >= 0);
        return true;
    default:
        return TRastrumMView::AddPopupMenuGroup(Menu, Group);
    }
}

} // namespace rs
