#pragma once
// The default context menus of the image view and of the edit controls: when the application
// gives a view no pop-up menu of its own, the view builds one on every right click from
// ready-made actions, chosen by the global settings' button set of the view's mode
// (ImageViewingPopupMenu ... PdfEditingPopupMenu); the rich-text editor and the edit box the
// same from RichEditorPopupMenu and TextEditorPopupMenu, the thumbnail and folder views from
// their default and selection sets.
//
// Every item is a view of an action (and so of a command-registry row): clicking it runs the
// action through the dispatcher; nothing in a menu calls a handler directly. The menu owns its
// actions: each action is owned by its menu item, so they go with the menu. The view makes a
// fresh menu per right click and frees the previous one, so right clicks leave no actions
// behind.
//
// The actions are made by class name through TRSPopupMenuSources::CreateAction and the
// drop-down groups' members listed by TRSPopupMenuSources::GroupMembers; a class nobody can
// make leaves its item out (as if OnAddPopupMenuItem had refused it).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions.h"
#include "menus.h"
#include "rsinteracttypes.h"
#include "rssettings_types.h"

namespace rs {

class TControl;
class TRSCustomMView;
class TRastrumView;

// Where the menus get their actions from.
struct TRSPopupMenuSources {
    // A new action of class ClassName owned by Owner; null when the class cannot be made. A
    // class made with an argument is named "Class:Argument" ("TRastrumMViewShowColumn:rsdtFileSize",
    // "TRSFolderMViewExecuteFolder:sevExplore").
    std::function<std::unique_ptr<TAction>(const std::string& ClassName, TComponent* Owner)> CreateAction;
    // The members of drop-down group GroupID in menu order ("-": a separator); none when unknown.
    std::function<std::vector<std::string>(int32_t GroupID)> GroupMembers;
    // In DLL mode: links an action of the view-style family to MView and answers true; false
    // for any other action.
    std::function<bool(TAction& Action, TRSCustomMView& MView)> LinkMViewAction;
};
// The sources in use (by default: the action families of this library, the toolbar's drop-down
// groups, and the view-style family linked to its view).
const TRSPopupMenuSources& PopupMenuSources();
// Replaces a source; an empty function goes back to the default one.
void SetPopupMenuSources(TRSPopupMenuSources Sources);

// The settings' button set for the view menu of Mode.
TRastrumViewButtons ViewPopupMenuButtons(TRSViewMode Mode);

// Empties Menu (freeing every item with its sub-items and actions) and fills it with the items
// of Buttons for View. MenuID is passed to the settings' OnAddPopupMenuItem (11000 + the mode).
void FillViewPopupMenu(TPopupMenu& Menu, TRastrumView& View, TRastrumViewButtons Buttons, int32_t MenuID);

// Empties Menu and fills it with the items of Buttons for an edit control: the rich-text editor
// (TRSRichEdit) gets every group, the components' edit box (TRSEdit) only undo, clipboard,
// delete, select all, objects and find; any other control none. The items are offered to
// OnAddPopupMenuItem under menu ID 14000. FillRichEditPopupMenu (rsedit.h) runs it once
// installed.
void FillEditPopupMenu(TPopupMenu& Menu, TControl* Edit, TRSRichEditButtons Buttons);

// Empties Menu and fills it with the items of Buttons for a thumbnail view; the folder items only
// for a folder view, the columns only in the column style, select all only with multiple
// selection. MenuID: 12000 to 12003 (see FillMViewPopupMenu in rsmview.h, which runs it once
// installed).
void FillMViewActionPopupMenu(TPopupMenu& Menu, TRSCustomMView& MView, TRastrumMViewButtons Buttons,
                              int32_t MenuID);

// Empties Menu and fills it with the items of Buttons for a thumbnail view listing the layers of
// its attached image view (MenuID 12004 or 12005); in DLL mode the image-view actions are linked
// to that view. Once installed, a layer list's right click runs it (SetLayerMViewPopupMenuFiller
// in rsmview.h).
void FillLayerMViewPopupMenu(TPopupMenu& Menu, TRSCustomMView& MView, TRastrumLayerMViewButtons Buttons,
                             int32_t MenuID);

// Makes FillViewPopupMenu the filler of every image view's automatic menu,
// FillEditPopupMenu and FillMViewActionPopupMenu those of FillRichEditPopupMenu and
// FillMViewPopupMenu and FillLayerMViewPopupMenu that of a layer list's right click, and fills the settings'
// menu picture list (PopupMenuImageList) with the pictures 2000 to 2132; Uninstall gives the hooks back.
void InstallDefaultPopupMenus();
void UninstallDefaultPopupMenus();

} // namespace rs
