#pragma once
// TRSEdit: the small one-line edit box the views and layers use as an in-place text
// editor. It keeps Tab (types nothing, does not move the focus), takes the navigation
// keys itself, and shows the rich-edit commands of the settings' TextEditorPopupMenu
// groups as its context menu unless it has a PopupMenu of its own or PopupMenuAuto is off.
#include <functional>
#include <memory>

#include "controls.h"
#include "menus.h"
#include "rssettings_types.h"

namespace rs {

// Fills Menu (already cleared) with the commands of the given button groups for Control.
// The actions subsystem installs its FillRichEditPopupMenu here; until then a built-in
// filler offers the edit box's command rows (Undo, Cut, Copy, Paste, Delete and Select All
// of an edit box), a group's rows in its category: "edit.Undo", "edit.Clipboard",
// "edit.Other", "edit.Select".
using TRSRichEditPopupFiller =
    std::function<void(TPopupMenu& Menu, TControl* Control, const TRSRichEditButtons& Buttons)>;
// Registers (again: the registry replaces rows of the same names) the edit box's rows
// "edit.<command>"; the built-in filler registers them when they are missing.
void RegisterEditBoxCommands();
// Installs Filler (nullptr goes back to the built-in one).
void SetRichEditPopupMenuFiller(TRSRichEditPopupFiller Filler);
// Fills Menu through the installed filler (clearing it first).
void FillRichEditPopupMenu(TPopupMenu& Menu, TControl* Control, const TRSRichEditButtons& Buttons);

class TRSEdit : public TEdit {
  public:
    explicit TRSEdit(TComponent* AOwner = nullptr);
    ~TRSEdit() override;

    bool PopupMenuAuto() const { return fPopupMenuAuto; }
    void SetPopupMenuAuto(bool V) { fPopupMenuAuto = V; }
    // The menu made for the latest context request (nullptr before the first one, or when
    // the ordinary menu was shown).
    TPopupMenu* AutoPopupMenu() const { return fPopup.get(); }

    // Tab typed into the box is dropped.
    void KeyPress(char& Key) override;
    // Tab, Page Up, Page Down, End, Home and the arrows stay with the box; each is also
    // passed with the shift state to KeyUp.
    bool WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) override;
    void DoContextPopup(const TPoint& MousePos, bool& Handled) override;

  private:
    std::unique_ptr<TPopupMenu> fPopup;
    bool fPopupMenuAuto = true;
};

} // namespace rs
