#pragma once
// Menus made of command rows (rscommands.h): an item per row, bound to a target. The item
// shows the row's caption in the current language and its first key, is greyed when the row
// cannot run on the target, checked when a toggle or a choice is on, and a click runs the
// row on the target. The state is read when the item is made: a menu is built each time it
// is shown. The item finds its row by name when clicked, so a row registered again runs
// as registered then; a row gone by then does nothing.
#include <cstdint>
#include <optional>
#include <string_view>

#include "menus.h"
#include "rscommands.h"

namespace rs {

// Adds an item for Row bound to Target to Menu and returns it.
TMenuItem* AddCommandItem(TMenuItem& Menu, const TRSCommand& Row, TObject* Target);
// Adds an item for every row of Category in registration order; returns how many.
int32_t AddCommandItems(TMenuItem& Menu, std::string_view Category, TObject* Target);
// Adds the rows of Category in a sub-menu captioned Caption; adds nothing and returns null
// when the category has no rows.
TMenuItem* AddCommandSubmenu(TMenuItem& Menu, TMsgLanguageWords Caption, std::string_view Category,
                             TObject* Target);

} // namespace rs
