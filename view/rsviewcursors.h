#pragma once
// The image view's 40 mouse cursors: numbers 1778 to 1817 of the program's cursor table,
// each made from the stored drawing of its name.
#include <array>
#include <cstdint>

namespace rs {

inline constexpr int32_t ViewCursorFirst = 1778;
inline constexpr int32_t ViewCursorCount = 40;

// The drawing names, in number order from ViewCursorFirst.
const std::array<const char*, ViewCursorCount>& ViewCursorNames();

// Loads every view cursor into the cursor table at its number, replacing what was there;
// returns how many loaded. A view with an owner does this when it is made. Main thread.
int32_t LoadViewCursors();

} // namespace rs
