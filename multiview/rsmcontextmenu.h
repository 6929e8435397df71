#pragma once
// The thumbnail view's built-in context menu (TRSMContextMenu), a part of it: which right
// clicks open one (PopupMenus: anywhere, or on an image), which of the six menus it is (a
// view's, a folder view's or a layer list's, on the background or on an image: the item
// groups the global settings name for it and the identifier its items carry), and the menu
// itself, made anew for each click and shown only when it has items. Its items are the
// command rows of the groups (rsmviewcommands.h); the view fills it. A layer list (a view
// that shows the layers of its attached image view) is filled by the layer list's own
// filler.
//
// It asks its holder (IRSMContextMenuHost: the thumbnail view) for the base view's handling,
// whether the application gave a menu of its own, the image at the click, the groups, a new
// menu, its filling and its showing.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rsmselectoptions.h"
#include "rsmviewbuttons.h"

namespace rs {

class TPopupMenu;

class IRSMContextMenuHost {
  public:
    virtual ~IRSMContextMenuHost() = default;
    // What the base view does with the right click first.
    virtual void BaseContextPopup(const TPoint& ClientPos, bool& Handled) = 0;
    // The application gave the view a menu of its own (the built-in ones step aside).
    virtual bool OwnMenuGiven() = 0;
    // The image under a client point, -1 for none.
    virtual int32_t MenuImageAt(const TPoint& ClientPos) = 0;
    // The view is a folder view (its menus are the folder view's).
    virtual bool FolderMenus() = 0;
    // The view lists the layers of its attached image view (its menus are the layer list's).
    virtual bool LayerMenus() = 0;
    // The item groups the global settings name for a menu.
    virtual TRastrumMViewButtons MenuGroups(bool Folder, bool OnImage) = 0;
    // A new empty menu for the view; filling it with the groups' rows; showing it at a client
    // point.
    virtual std::unique_ptr<TPopupMenu> NewMenu() = 0;
    virtual void FillMenu(TPopupMenu& Menu, const TRastrumMViewButtons& Groups, int32_t Identifier) = 0;
    // Filling a layer list's menu with the settings' groups for the background or an image.
    virtual void FillLayerMenu(TPopupMenu& Menu, bool OnImage, int32_t Identifier) = 0;
    virtual void ShowMenu(TPopupMenu& Menu, const TPoint& ClientPos) = 0;
};

class TRSMContextMenu {
  public:
    // The identifiers of the menus: a view's background and images, a folder view's, a layer
    // list's.
    static constexpr int32_t kViewMenu = 12000, kFolderMenu = 12002, kLayerMenu = 12004;

    explicit TRSMContextMenu(IRSMContextMenuHost& Host);
    ~TRSMContextMenu();
    TRSMContextMenu(const TRSMContextMenu&) = delete;
    TRSMContextMenu& operator=(const TRSMContextMenu&) = delete;

    // Which right clicks open a built-in menu (the view's PopupMenus).
    TRSMPopupModes Modes;

    // A right click at a client point: shows the menu it opens; Handled when one was shown.
    void Popup(const TPoint& ClientPos, bool& Handled);
    // The menu last shown (nullptr: none yet).
    TPopupMenu* Menu() const { return fMenu.get(); }

  private:
    IRSMContextMenuHost& fHost;
    std::unique_ptr<TPopupMenu> fMenu;
};

} // namespace rs
