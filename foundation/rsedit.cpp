/*
 * Gives an in-place edit box its key handling and a context menu built from registered commands. A
 * context request reaches TRSEdit::DoContextPopup, which makes a fresh menu and hands it to
 * FillRichEditPopupMenu; that clears it and calls the installed filler, or BuiltInFiller when none
 * is set. BuiltInFiller takes its items from the command registry by category and registers the
 * rows first if they are missing. The installed filler is one static object shared by all edit
 * boxes.
 */
#include "rsedit.h"

#include <vector>

#include "keyseq.h"
#include "rscommandmenus.h"
#include "rscommands.h"
#include "rssettings.h"
#include "uitypes.h"

namespace rs {

// The commands an edit box offers by itself, as rows of the command registry on an edit box:
// "edit.<command>" in the category of its group of the settings' TextEditorPopupMenu.
void RegisterEditBoxCommands() {
    using W = TMsgLanguageWords;
    using enum TRSCommandStyle;
    using K = TStandardKey;
    const auto key = [](K Standard) { return TRSCommandKeys{Standard, {}}; };
    const auto writable = [](TEdit& E) { return !E.ReadOnly(); };
    const auto selected = [](TEdit& E) { return E.SelLength() > 0; };
    // The third value of a row is the category BuiltInFiller asks for, so it must match the
    // strings in its groups table. Cut, Copy and Paste share "edit.Clipboard" and so appear
    // together.
    const std::vector<TRSCommandOn<TEdit>> rows{
        {"edit.Undo",
         W::RSMsg_Undo,
         "edit.Undo",
         rscmdButton,
         [](TEdit& E) {
             E.Undo();
             return true;
         },
         [](TEdit& E) { return !E.ReadOnly() && E.CanUndo(); },
         {},
         key(K::skUndo)},
        {"edit.Cut",
         W::RSMsg_Cut,
         "edit.Clipboard",
         rscmdButton,
         [](TEdit& E) {
             E.CutToClipboard();
             return true;
         },
         [=](TEdit& E) { return writable(E) && selected(E); },
         {},
         key(K::skCut)},
        {"edit.Copy",
         W::RSMsg_Copy,
         "edit.Clipboard",
         rscmdButton,
         [](TEdit& E) {
             E.CopyToClipboard();
             return true;
         },
         selected,
         {},
         key(K::skCopy)},
        {"edit.Paste",
         W::RSMsg_Paste,
         "edit.Clipboard",
         rscmdButton,
         [](TEdit& E) {
             E.PasteFromClipboard();
             return true;
         },
         writable,
         {},
         key(K::skPaste)},
        {"edit.Delete",
         W::RSMsg_Delete,
         "edit.Other",
         rscmdButton,
         [](TEdit& E) {
             E.ClearSelection();
             return true;
         },
         [=](TEdit& E) { return writable(E) && selected(E); },
         {},
         key(K::skDelete)},
        {"edit.SelectAll",
         W::RSMsg_SelectAll,
         "edit.Select",
         rscmdButton,
         [](TEdit& E) {
             E.SelectAll();
             return true;
         },
         [](TEdit& E) { return !E.Text().empty(); },
         {},
         key(K::skSelectAll)},
    };
    RegisterCommandsOn(rows);
}

namespace {

TRSRichEditPopupFiller& InstalledFiller() {
    // Created on first use, so a filler can be installed even during static initialization. An
    // empty function stands for the built-in filler.
    static TRSRichEditPopupFiller f;
    return f;
}

// The groups' rows, group by group, parted by lines.
void BuiltInFiller(TPopupMenu& Menu, TControl* Control, const TRSRichEditButtons& Buttons) {
    // A null control or one that is not a TEdit leaves the menu empty.
    auto* edit = dynamic_cast<TEdit*>(Control);
    if (!edit)
        return;
    // This one row stands for all six, as they are registered together.
    if (Commands().Find("edit.Undo") == nullptr)
        RegisterEditBoxCommands();
    using enum TRSRichEditButton;
    // The order of this table sets the order of the groups in the menu.
    const struct {
        TRSRichEditButton Group;
        const char* Category;
    } groups[] = {{irbRichEditUndo, "edit.Undo"},
                  {irbRichEditClipboard, "edit.Clipboard"},
                  {irbRichEditOther, "edit.Other"},
                  {irbRichEditSelect, "edit.Select"}};
    TMenuItem& items = Menu.Items();
    for (const auto& g : groups) {
        if (!Buttons.Contains(g.Group))
            continue;
        // A line is added only after a real item, so the menu never starts with one and a group
        // that added nothing causes no double line. With only Clipboard and Select wanted, one
        // line parts them.
        if (items.Count() > 0 && !items.Items(items.Count() - 1)->IsLine())
            items.Add("-");
        AddCommandItems(items, g.Category, edit);
    }
}

} // namespace

void SetRichEditPopupMenuFiller(TRSRichEditPopupFiller Filler) {
    InstalledFiller() = std::move(Filler);
}

void FillRichEditPopupMenu(TPopupMenu& Menu, TControl* Control, const TRSRichEditButtons& Buttons) {
    Menu.Items().Clear();
    if (const auto& f = InstalledFiller())
        f(Menu, Control, Buttons);
    else
        BuiltInFiller(Menu, Control, Buttons);
}

TRSEdit::TRSEdit(TComponent* AOwner) : TEdit(AOwner) {}

TRSEdit::~TRSEdit() = default;

void TRSEdit::KeyPress(char& Key) {
    if (Key == '\t') {
        // A zero character tells the caller that the key is used up; the inherited handler does
        // not see the Tab.
        Key = '\0';
        return;
    }
    TEdit::KeyPress(Key);
}

bool TRSEdit::WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) {
    if (!IsNavigationKey(Key))
        return TEdit::WantSpecialKey(Key, Shift);
    TVirtualKey k = Key;
    KeyUp(k, Shift);
    // The box claims a navigation key whatever KeyUp does with the local copy k.
    return true;
}

void TRSEdit::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    TEdit::DoContextPopup(MousePos, Handled);
    // The inherited answer is dropped, so the choice of menu depends only on the tests below.
    Handled = false;
    if (PopupMenu() || !fPopupMenuAuto)
        return; // the ordinary menu
    // Frees the menu of the previous request, so a pointer obtained earlier from AutoPopupMenu is
    // no longer valid. The new menu stays in fPopup after Popup returns.
    fPopup.reset();
    fPopup = std::make_unique<TPopupMenu>();
    fPopup->SetPopupComponent(this);
    FillRichEditPopupMenu(*fPopup, this, GetGlobalSettings()->TextEditorPopupMenu());
    if (fPopup->Items().Count() > 0) {
        const TPoint p = ClientToScreen(MousePos);
        fPopup->Popup(p.X, p.Y);
    }
    // Set even when the filler added no items: nothing is shown then, and the ordinary menu is
    // held back as well.
    Handled = true;
}

} // namespace rs
