#pragma once
// The image view's automatic context menu (TRSViewContextMenu behind IRSViewContextMenuHost):
// which of the view's menu modes a right click at a client point shows (the current layer
// under the point, the selection under it, then layer editing, editing, viewing), and the
// menu itself. A program that installed a filler (SetViewPopupMenuFiller, the actions
// library's menu with pictures) fills it; otherwise the menu lists the command registry's rows
// (rscommands.h) of the mode's categories that can run on the view now, with their message
// words as captions, their check marks, and running the row when chosen. A row registered in
// one of those categories appears without any change here. The view owns the part and keeps
// its names (PopupMenus, PopupMenuMode, DoContextPopup, AutoPopupMenu) as one-line forwards
// (rastrumview_contextmenu.cpp).
#include <memory>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsinteracttypes.h"

namespace rs {

class TObject;
class TPopupMenu;
struct TRSCommand;

// What the context menu asks of the view that holds it.
class IRSViewContextMenuHost {
  public:
    virtual ~IRSViewContextMenuHost() = default;
    // The window control's own handling of the click (OnContextPopup), which may set Handled.
    virtual void ContextControl(const TPoint& MousePos, bool& Handled) = 0;
    // The view has a pop-up menu of its own (the control shows it).
    virtual bool ContextHasOwnMenu() = 0;
    // The current layer is the one under the client point.
    virtual bool ContextCurrentLayerAt(const TPoint& MousePos) = 0;
    // A selection with a current layer covers the client point.
    virtual bool ContextSelectionAt(const TPoint& MousePos) = 0;
    // The installed filler filled Menu for Mode; false when none is installed.
    virtual bool ContextFill(TPopupMenu& Menu, TRSViewMode Mode) = 0;
    // What the registry's rows run on (the view).
    virtual TObject* ContextTarget() = 0;
    // Shows Menu at the client point (pictures, owner, screen point).
    virtual void ContextShow(TPopupMenu& Menu, const TPoint& MousePos) = 0;
};

class TRSViewContextMenu {
  public:
    explicit TRSViewContextMenu(IRSViewContextMenuHost& Host);
    ~TRSViewContextMenu();
    TRSViewContextMenu(const TRSViewContextMenu&) = delete;
    TRSViewContextMenu& operator=(const TRSViewContextMenu&) = delete;

    // The modes whose menu the view shows (none: no automatic menu).
    TRSViewModes Modes;

    // The mode whose menu a right click at the client point shows (false: none applies).
    bool ModeAt(const TPoint& MousePos, TRSViewMode& Mode);
    // The right click: the control's handling, then (nobody handled it and the view has no
    // menu of its own) the automatic menu of the mode that applies, shown when it has items.
    void Popup(const TPoint& MousePos, bool& Handled);
    // The last automatic menu made (null before the first).
    TPopupMenu* Menu() const { return fMenu.get(); }

    // The registry categories whose rows a mode's menu lists, in menu order.
    static std::vector<std::string> Categories(TRSViewMode Mode);
    // The rows of those categories that can run on Target, in menu order.
    static std::vector<const TRSCommand*> Rows(TRSViewMode Mode, TObject* Target);
    // Menu filled with those rows: a separator between categories, the row's caption, check
    // mark and (when chosen) the row run on Target.
    static void FillFromRows(TPopupMenu& Menu, TRSViewMode Mode, TObject* Target);

  private:
    IRSViewContextMenuHost& fHost;
    std::unique_ptr<TPopupMenu> fMenu;
};

} // namespace rs
