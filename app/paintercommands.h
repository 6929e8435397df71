#pragma once
// The painter's commands as rows of the command registry (rscommands.h): one row per
// command of the main window, named "painter.<command>", whose action runs the window's
// handler of that command on the window it is given as target. The ribbon pages are the
// categories "painter.File", "painter.Draw" ... in the order of the pages; a page shows its
// rows in registration order. Commands that have keys and no button are in "painter.Keys";
// the Open button's recent-files menu starts with the rows of "painter.RecentFiles".
#include <string>
#include <vector>

namespace rs {

// Registers the rows (again: the registry replaces rows of the same names).
void RegisterPainterCommands();

// The ribbon pages' categories in page order.
const std::vector<std::string>& PainterPageCategories();
inline constexpr const char* kPainterKeysCategory = "painter.Keys";
inline constexpr const char* kPainterRecentFilesCategory = "painter.RecentFiles";

} // namespace rs
