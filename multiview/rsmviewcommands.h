#pragma once
// The multi-image views' commands as rows of the command registry (rscommands.h), and their
// context menus built from those rows:
// - "mview.<command>": the thumbnail view's (TRSCustomMView, a folder view too; rsmview.h);
// - "foldermview.<command>": the folder view's (TRastrumFolderMView; rsxfoldermview.h);
// - "shellmenu.<command>": the files' context menu's (FillShellMenu; rsxwindowsfunctions.h).
//
// A view row's category is the menu group it is listed in: "<owner>.<group>"
// ("mview.Select", "foldermview.FileClipboard": the group's enumerator without its "imb";
// MViewPopupCategory names it). The sort group has a second part, "<owner>.SortDirection",
// below a line in its sub-menu. A folder view lists a group's folder rows where it has any,
// else the thumbnail view's rows of that group. A row registered in a group's category (by a
// library or a program) is in the menus from the next right click on. The first view of each
// kind (TRSCustomMView::Init, TRastrumFolderMView::Init) registers its rows when they are not
// registered, so the rows are there whoever fills the view's menus.

namespace rs {

// Registers (again: the registry replaces rows of the same names) the rows of the three.
void RegisterMViewCommands();
// Removes them.
void UnregisterMViewCommands();

} // namespace rs
