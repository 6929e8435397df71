#pragma once
// A cell look host for the tests of the thumbnail view's parts: every colour as given (no
// style follows).
#include <cstdint>

#include "rsmcelllook.h"

namespace rs {

class TPlainLookHost final : public IRSMCellLookHost {
  public:
    TColor CellStyleColor(uint8_t, TColor Color, bool) const override { return Color; }
};

} // namespace rs
