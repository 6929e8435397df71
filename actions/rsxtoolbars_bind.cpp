// How toolbar buttons and menu items show the actions the toolbar made.
#include "actions.h"
#include "rsxactions.h"
#include "rsxtoolbars.h"

namespace rs {

void BindToolbarAction(TToolButton& Button, TComponent& Action, bool KeyboardShortcuts) {
    auto* a = dynamic_cast<TAction*>(&Action);
    if (!a)
        return;
    if (!KeyboardShortcuts)
        a->SetShortCut(0);
    Button.SetShortCutText(ShortCutToKeySequence(a->ShortCut()));
    Button.SetAction(a);
}

void BindMenuAction(TMenuItem& Item, TComponent& Action, bool TopLevel) {
    auto* a = dynamic_cast<TAction*>(&Action);
    if (!a)
        return;
    // Menu items of drop-downs run by click only.
    a->SetShortCut(0);
    Item.SetImageIndex(TopLevel || a->ImageIndex() < -1 || ActionTypeOf(*a) != TRSActionType::rsaButton
                           ? -1
                           : a->ImageIndex());
    Item.OnClick = [a, &Item](TObject*) {
        a->SetActionComponent(&Item);
        ActionDispatcher::Instance().RunFromUser(*a);
        a->SetActionComponent(nullptr);
    };
    SyncMenuAction(Item, Action);
}

void SyncMenuAction(TMenuItem& Item, TComponent& Action) {
    auto* a = dynamic_cast<TAction*>(&Action);
    if (!a)
        return;
    a->Update();
    Item.SetCaption(a->Caption());
    Item.SetEnabled(a->Enabled());
    Item.SetVisible(a->Visible());
    Item.SetChecked(a->Checked());
}

} // namespace rs
