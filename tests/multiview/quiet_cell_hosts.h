#pragma once
// Cell hosts for the tests of the thumbnail view's parts: a look whose colours are as given (no
// style follows) and text lines at scale 1, enabled, each column 50 pixels wide, that the
// application leaves as they are.
#include <cstdint>
#include <string>

#include "graphics.h"
#include "rsmcelllook.h"
#include "rsmcelltext.h"

namespace rs {

class TPlainLookHost final : public IRSMCellLookHost {
  public:
    TColor CellStyleColor(uint8_t, TColor Color, bool) const override { return Color; }
};

class TQuietCellTextHost final : public IRSMCellTextHost {
  public:
    double TextScale() override { return 1.0; }
    int32_t TextColumnWidth(int32_t) override { return 50; }
    bool TextEnabled() override { return true; }
    TColor DisabledTextColor() override { return clGray; }
    void AdjustTextLine(int32_t, TRSMTextPos, std::string&, TFont&, TBrushStyle&, TColor&,
                        TRSMTruncSide&) override {}
};

} // namespace rs
