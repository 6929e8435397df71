// How toolbar buttons and menu items show the actions the toolbar made.
#include "rsxtoolbars.h"

namespace rs {

void BindToolbarAction(TToolButton& Button, TComponent& Action, bool KeyboardShortcuts) {
    (void)Button;
    (void)Action;
    (void)KeyboardShortcuts;
}

void BindMenuAction(TMenuItem& Item, TComponent& Action, bool TopLevel) {
    (void)Item;
    (void)Action;
    (void)TopLevel;
}

} // namespace rs
