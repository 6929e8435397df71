#pragma once
// The system-colour table: the RGB values behind the cl* system colours ($FF0000xx).
#include <cstdint>

#include "graphics_types.h"

namespace rs {

// Number of entries in the system-colour table (indices 0 .. 30; index 25 is unused by the
// window system and holds black).
constexpr int32_t SysColorCount = 31;

// Resolves a colour for use as bytes: a system colour (any negative TColor, whose low byte
// is the index) becomes its current RGB value from the table, or 0 (black) for an index
// outside it. Every other colour, clNone and clDefault included, is returned unchanged.
TColor ColorToRGB(TColor color);

// Current RGB value ($00BBGGRR) of a system-colour index; 0 for an index outside the table.
TColor GetSysColor(int32_t index);

// Replaces the value of one system colour (themes, tests). The upper byte of value is
// ignored. Out-of-range indices are ignored. Safe to call from any thread.
void SetSysColor(int32_t index, TColor value);

// Puts the whole table back to the built-in light-theme defaults.
void ResetSysColors();

} // namespace rs
