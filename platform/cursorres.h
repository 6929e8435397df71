#pragma once
// The program's own cursor drawings, stored in the program under resource names: 32 x 32
// two-colour pictures with a white rim and a hot spot, made into cursors on request.
#include <string>
#include <vector>

#include "cursors.h"

namespace rs {

// A cursor made from the drawing stored as Name (exact name); an empty handle when no
// drawing has that name. Main thread.
HCURSOR LoadCursorResource(const std::string& Name);
// The names of the stored drawings, in their order.
std::vector<std::string> CursorResourceNames();

} // namespace rs
