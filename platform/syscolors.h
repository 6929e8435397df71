#pragma once
// The system-colour table: the RGB values behind the cl* system colours ($FF0000xx).
#include <cstdint>
#include <string>
#include <string_view>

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

// Colour names as the class library writes them in text files: "clRed", "clBtnFace"...
// ColorToString gives the name of a named colour, else "$" and eight hexadecimal digits
// ("$00FF8040"). StringToColor accepts a name (ASCII case ignored) or an integer text of
// StrToInt ("$00FF8040", "16711680", "-16777201") and raises EConvertError
// "'<text>' is not a valid integer value" otherwise.
bool ColorToIdent(TColor Color, std::string& Ident);
bool IdentToColor(std::string_view Ident, TColor& Color);
std::string ColorToString(TColor Color);
TColor StringToColor(std::string_view S);

} // namespace rs
