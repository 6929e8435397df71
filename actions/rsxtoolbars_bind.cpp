// How toolbar buttons and menu items show the actions the toolbar made.
#include "actions.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rssettings.h"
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

namespace {

// The control an action is linked to (null: none, or not an action of the components).
TWinControl* LinkedControl(TComponent& Action) {
    if (auto* v = dynamic_cast<TBaseRastrumViewAction*>(&Action))
        return v->RastrumView();
    if (auto* e = dynamic_cast<TBaseRSRichEditAction*>(&Action))
        return e->RichEdit();
    return nullptr;
}

} // namespace

void LinkToolbarAction(TComponent& Action, TWinControl* Control) {
    auto* a = dynamic_cast<TAction*>(&Action);
    if (auto* v = dynamic_cast<TBaseRastrumViewAction*>(&Action))
        v->SetRastrumView(dynamic_cast<TRastrumView*>(Control));
    else if (auto* e = dynamic_cast<TBaseRSRichEditAction*>(&Action))
        e->SetRichEdit(dynamic_cast<TRichEditBox*>(Control));
    else
        return;
    // The linked control is read at each call: a freed control unlinks the action.
    a->OnUpdate = [a](TObject*) { a->UpdateTarget(LinkedControl(*a)); };
    a->OnExecute = [a](TObject*) { a->ExecuteTarget(LinkedControl(*a)); };
}

void UpdateToolbarActions(const std::vector<std::unique_ptr<TComponent>>& Actions) {
    for (const auto& c : Actions)
        if (auto* a = dynamic_cast<TAction*>(c.get()))
            a->Update();
}

bool ToolbarsInDllMode() {
    return GetGlobalSettings()->EnableDLLMode();
}

} // namespace rs
