#pragma once
// The painter's button pictures, drawn here (no picture files): a rounded tile in the
// colour of the command's group with a white sign for the command.
#include <cstdint>
#include <string>

#include "stdctrls.h"

namespace rs {

// The picture of the button named Name (component names: "Open2", "PaintLine" ...; the
// quick-access bar uses "Undo", "Redo", "Open", "Save", "SaveAs", "Exit"), Size x Size.
TGlyph PainterIcon(const std::string& Name, int32_t Size);

} // namespace rs
