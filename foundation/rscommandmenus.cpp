// Menus made of command rows (see rscommandmenus.h).
#include "rscommandmenus.h"

#include <string>

#include "keyseq.h"

namespace rs {

TMenuItem* AddCommandItem(TMenuItem& Menu, const TRSCommand& Row, TObject* Target) {
    // The handler keeps a copy of the name, not Row's address, because Unregister destroys the
    // row. Target is held as a bare pointer, so it has to outlive the item.
    TMenuItem* item = Menu.Add(Row.CaptionText(), [Name = Row.Name, Target](TObject*) {
        if (const TRSCommand* row = Commands().Find(Name))
            RunCommand(*row, {Target});
    });
    const TRSCommandContext context{Target};
    item->SetEnabled(CommandEnabled(Row, context));
    item->SetChecked(CommandChecked(Row, context));
    for (const std::string& keys : KeySequences(Row.Keys.Standard, Row.Keys.Sequences)) {
        // A sequence that converts to 0 is passed over and the first that converts wins; when none
        // does, the item gets no shortcut.
        if (const TShortCut shortcut = TextToShortCut(keys)) {
            item->SetShortCut(shortcut);
            break;
        }
    }
    return item;
}

int32_t AddCommandItems(TMenuItem& Menu, std::string_view Category, TObject* Target) {
    int32_t added = 0;
    for (const TRSCommand* row : Commands().InCategory(Category)) {
        AddCommandItem(Menu, *row, Target);
        ++added;
    }
    return added;
}

TMenuItem* AddCommandSubmenu(TMenuItem& Menu, TMsgLanguageWords Caption, std::string_view Category,
                             TObject* Target) {
    // Tested before Menu.Add, since an item added first would stay behind with nothing under it.
    if (Commands().InCategory(Category).empty())
        return nullptr;
    TMenuItem* sub = Menu.Add(GetMsgWord(Caption));
    AddCommandItems(*sub, Category, Target);
    return sub;
}

} // namespace rs
