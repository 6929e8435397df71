// The check box and the thumbnail buttons of a thumbnail cell: their pictures and places.
#include "rsmcellcontrols.h"

#include "graphics.h"
#include "rsmath.h"

namespace rs {

namespace {
// Works out where a cell's check box and buttons go, and holds the two check box pictures.
// Automatic positions are resolved first, to the sides for the wide styles and to the top corners
// for the others; one shared helper then places the box. Sizes and margins are scaled by DPI on
// each call, so nothing computed is kept. Check box geometry follows the checked picture and is
// empty until that has been set or made.
bool WideStyle(TRSMStyle Style) {
    return Style == TRSMStyle::rsmsFlatAndWide || Style == TRSMStyle::rsmsColumns ||
           Style == TRSMStyle::rsmsFilenames;
}
} // namespace

// Pos must be resolved already: an automatic one matches no test and lands top left. In a cell
// from 0,0 to 100,80 with a 16 by 16 box and margins of 4, bottom right gives 80,60 and centre
// left gives 4,32, as centring ignores VM.
TPoint PlaceBoxInCell(const TRect& Cell, int32_t W, int32_t H, TRSMCheckboxPos Pos, int32_t HM, int32_t VM) {
    using enum TRSMCheckboxPos;
    const bool right = Pos == rscpTopRight || Pos == rscpBottomRight || Pos == rscpCenterRight;
    const bool bottom = Pos == rscpBottomLeft || Pos == rscpBottomRight;
    const bool centre = Pos == rscpCenterLeft || Pos == rscpCenterRight;
    const int32_t x = right ? Cell.Right - W - HM : Cell.Left + HM;
    const int32_t y = centre   ? Cell.Top + (Cell.Bottom - H - Cell.Top) / 2
                      : bottom ? Cell.Bottom - H - VM
                               : Cell.Top + VM;
    return TPoint{x, y};
}

TRSMCellControls::TRSMCellControls() = default;
TRSMCellControls::~TRSMCellControls() = default;

void TRSMCellControls::SetCheckImages(const TBitmap* Checked, const TBitmap* Unchecked) {
    const auto take = [](std::unique_ptr<TBitmap>& Own, const TBitmap* Custom) {
        // Clearing the picture lets the next EnsureCheckImages make a standard one in its place.
        if (!Custom) {
            Own.reset();
            return;
        }
        if (!Own)
            Own = std::make_unique<TBitmap>();
        Own->Assign(*Custom);
    };
    take(fChecked, Checked);
    take(fUnchecked, Unchecked);
}

void TRSMCellControls::EnsureCheckImages(const std::function<std::unique_ptr<TBitmap>(bool Checked)>& Make) {
    if (!fChecked)
        fChecked = Make(true);
    if (!fUnchecked)
        fUnchecked = Make(false);
}

TRSMCheckboxPos TRSMCellControls::EffectiveCheckboxPos(TRSMStyle Style) const {
    if (CheckboxPos != TRSMCheckboxPos::rscpAutomatic)
        return CheckboxPos;
    return WideStyle(Style) ? TRSMCheckboxPos::rscpCenterLeft : TRSMCheckboxPos::rscpTopLeft;
}

int32_t TRSMCellControls::CheckboxIndent(TRSMStyle Style, double DPI) const {
    using enum TRSMCheckboxPos;
    // The unresolved position is tested, so automatic counts as left; that holds because only wide
    // styles get past the next test, and there it means centre left.
    const bool left = CheckboxPos == rscpTopLeft || CheckboxPos == rscpBottomLeft ||
                      CheckboxPos == rscpCenterLeft || CheckboxPos == rscpAutomatic;
    if (Checkboxes != TRSMCheckboxType::rscbAlways || !WideStyle(Style) || !left || !fChecked)
        return 0;
    // The margin is truncated before doubling: width 16, margin 3 and DPI 1.5 give 16 + 2 * 4 =
    // 24.
    return fChecked->Width() + 2 * TruncToInt32(DPI * CheckboxMarginH);
}

TRect TRSMCellControls::CheckboxRect(const TRect& Cell, TRSMStyle Style, double DPI) const {
    if (!fChecked)
        return TRect{};
    const int32_t w = fChecked->Width(), h = fChecked->Height();
    const TPoint p = PlaceBoxInCell(Cell, w, h, EffectiveCheckboxPos(Style),
                                    TruncToInt32(DPI * CheckboxMarginH), TruncToInt32(DPI * CheckboxMarginV));
    return TRect{p.X, p.Y, p.X + w, p.Y + h};
}

TRect TRSMCellControls::ButtonRect(int32_t i, const TRect& Cell, TRSMStyle Style, double DPI) const {
    using enum TRSMCheckboxPos;
    const TRSMCheckboxPos pos = ButtonPos != rscpAutomatic ? ButtonPos
                                : WideStyle(Style)         ? rscpCenterRight
                                                           : rscpTopRight;
    const bool right = pos == rscpTopRight || pos == rscpBottomRight || pos == rscpCenterRight;
    const bool bottom = pos == rscpBottomLeft || pos == rscpBottomRight;
    const int32_t w = TruncToInt32(DPI * ButtonWidth), h = TruncToInt32(DPI * ButtonHeight);
    // Truncated from the sum, not from its parts: at DPI 1.25, width 18 and spacing 2 give a
    // button 22 wide and a step of 25.
    const int32_t step = TruncToInt32(DPI * (ButtonWidth + ButtonSpacing));
    // Right and bottom rows grow inward from the edge, so the index is reversed to keep button 0
    // leftmost or topmost. Of three buttons at the right, button 0 takes slot 2 and button 2 sits
    // at the margin.
    const int32_t slot = (ButtonsVert && bottom) || (!ButtonsVert && right) ? ButtonCount - 1 - i : i;
    TPoint p =
        PlaceBoxInCell(Cell, w, h, pos, TruncToInt32(DPI * ButtonMarginH), TruncToInt32(DPI * ButtonMarginV));
    if (ButtonsVert)
        p.Y += (bottom ? -1 : 1) * slot * step;
    else
        p.X += (right ? -1 : 1) * slot * step;
    return TRect{p.X, p.Y, p.X + w, p.Y + h};
}

int32_t TRSMCellControls::ButtonsExtent(TRSMStyle Style, double DPI, int32_t CellWidth) const {
    if (ButtonCount <= 0)
        return 0;
    const double per = DPI * (ButtonWidth + ButtonSpacing);
    const int32_t extent = RoundToInt32(ButtonsVert ? per : per * ButtonCount);
    // A negative width asks for the extent without the limit below.
    if (CellWidth < 0)
        return extent;
    const int32_t share = Style == TRSMStyle::rsmsColumns                                            ? 20
                          : Style == TRSMStyle::rsmsFlatAndWide || Style == TRSMStyle::rsmsFilenames ? 30
                                                                                                     : 75;
    // Buttons that would take more than their percentage of the cell reserve nothing. An extent of
    // 75 in a cell 300 wide exceeds 20 percent (60) and gives 0, but fits within 30 percent (90).
    // The products are 64-bit so they cannot overflow.
    return static_cast<int64_t>(extent) * 100 > static_cast<int64_t>(CellWidth) * share ? 0 : extent;
}

} // namespace rs
