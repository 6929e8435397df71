#include "rsedit.h"

#include "rssettings.h"
#include "uitypes.h"

namespace rs {

namespace {

TRSRichEditPopupFiller& InstalledFiller() {
    static TRSRichEditPopupFiller f;
    return f;
}

// The commands an edit box offers by itself, group by group.
void BuiltInFiller(TPopupMenu& Menu, TControl* Control, const TRSRichEditButtons& Buttons) {
    auto* edit = dynamic_cast<TEdit*>(Control);
    if (!edit)
        return;
    TMenuItem& items = Menu.Items();
    auto separate = [&items] {
        if (items.Count() > 0 && !items.Items(items.Count() - 1)->IsLine())
            items.Add("-");
    };
    const bool readOnly = edit->ReadOnly();
    const bool selected = edit->SelLength() > 0;
    if (Buttons.Contains(TRSRichEditButton::irbRichEditUndo)) {
        items
            .Add(
                "Undo", [edit](TObject*) { edit->Undo(); },
                ShortCut(vkZ, TShiftState{TShiftStateItem::ssCtrl}))
            ->SetEnabled(!readOnly && edit->CanUndo());
    }
    if (Buttons.Contains(TRSRichEditButton::irbRichEditClipboard)) {
        separate();
        const TShiftState ctrl{TShiftStateItem::ssCtrl};
        items
            .Add(
                "Cut", [edit](TObject*) { edit->CutToClipboard(); }, ShortCut(vkX, ctrl))
            ->SetEnabled(!readOnly && selected);
        items
            .Add(
                "Copy", [edit](TObject*) { edit->CopyToClipboard(); }, ShortCut(vkC, ctrl))
            ->SetEnabled(selected);
        items
            .Add(
                "Paste", [edit](TObject*) { edit->PasteFromClipboard(); }, ShortCut(vkV, ctrl))
            ->SetEnabled(!readOnly);
    }
    if (Buttons.Contains(TRSRichEditButton::irbRichEditOther)) {
        separate();
        items
            .Add(
                "Delete", [edit](TObject*) { edit->ClearSelection(); }, ShortCut(vkDelete, {}))
            ->SetEnabled(!readOnly && selected);
    }
    if (Buttons.Contains(TRSRichEditButton::irbRichEditSelect)) {
        separate();
        items
            .Add(
                "Select All", [edit](TObject*) { edit->SelectAll(); },
                ShortCut(vkA, TShiftState{TShiftStateItem::ssCtrl}))
            ->SetEnabled(!edit->Text().empty());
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
    return true;
}

void TRSEdit::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    TEdit::DoContextPopup(MousePos, Handled);
    Handled = false;
    if (PopupMenu() || !fPopupMenuAuto)
        return; // the ordinary menu
    fPopup.reset();
    fPopup = std::make_unique<TPopupMenu>();
    fPopup->SetPopupComponent(this);
    FillRichEditPopupMenu(*fPopup, this, GetGlobalSettings()->TextEditorPopupMenu());
    if (fPopup->Items().Count() > 0) {
        const TPoint p = ClientToScreen(MousePos);
        fPopup->Popup(p.X, p.Y);
    }
    Handled = true;
}

} // namespace rs
