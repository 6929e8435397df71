#pragma once
// The check box and the thumbnail buttons of a cell (TRSMCellControls), a part of the
// thumbnail view: their settings, the check box pictures, and where each lies in a cell.
// The view's properties forward here; its handlers hit-test, draw and raise the events with
// these places. Places are in the cell's coordinates as given (document or client).
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics_types.h"
#include "rsmlayout.h"

namespace rs {

class TBitmap;

enum class TRSMCheckboxType : uint8_t { rscbNone, rscbShowOnHover, rscbAlways };
// Where a check box (or the row of thumbnail buttons) sits in a cell.
enum class TRSMCheckboxPos : uint8_t {
    rscpTopLeft,
    rscpTopRight,
    rscpBottomLeft,
    rscpBottomRight,
    rscpCenterLeft,
    rscpCenterRight,
    rscpAutomatic,
};
// Places a W x H box in Cell at Pos (not rscpAutomatic) with the margins HM, VM.
TPoint PlaceBoxInCell(const TRect& Cell, int32_t W, int32_t H, TRSMCheckboxPos Pos, int32_t HM, int32_t VM);

class TRSMCellControls {
  public:
    TRSMCellControls();
    ~TRSMCellControls();
    TRSMCellControls(const TRSMCellControls&) = delete;
    TRSMCellControls& operator=(const TRSMCellControls&) = delete;

    // ---- check boxes ----
    TRSMCheckboxType Checkboxes = TRSMCheckboxType::rscbNone;
    TRSMCheckboxPos CheckboxPos = TRSMCheckboxPos::rscpAutomatic;
    int32_t CheckboxMarginH = 4, CheckboxMarginV = 4;
    // The pictures of a checked and an unchecked box (nullptr until made or given).
    TBitmap* CheckedImage() const { return fChecked.get(); }
    TBitmap* UncheckedImage() const { return fUnchecked.get(); }
    // Copies of the two pictures (nullptr: none, made again by EnsureCheckImages).
    void SetCheckImages(const TBitmap* Checked, const TBitmap* Unchecked);
    // Makes the missing pictures with Make (its argument: checked).
    void EnsureCheckImages(const std::function<std::unique_ptr<TBitmap>(bool Checked)>& Make);
    // The place in a cell of Style: rscpAutomatic is left of the texts in the wide styles,
    // else the top left corner.
    TRSMCheckboxPos EffectiveCheckboxPos(TRSMStyle Style) const;
    // The room the boxes take left of the cells: only always shown, on the left, in the wide
    // styles, once the picture is there.
    int32_t CheckboxIndent(TRSMStyle Style, double DPI) const;
    // The box in Cell (empty without a picture).
    TRect CheckboxRect(const TRect& Cell, TRSMStyle Style, double DPI) const;

    // ---- thumbnail buttons ----
    int32_t ButtonCount = 0, ButtonWidth = 0, ButtonHeight = 0;
    int32_t ButtonMarginH = 4, ButtonMarginV = 4, ButtonSpacing = 4;
    // rscpAutomatic: centre right in the wide styles, else top right.
    TRSMCheckboxPos ButtonPos = TRSMCheckboxPos::rscpAutomatic;
    // A column instead of a row.
    bool ButtonsVert = false;
    // Button i in Cell; button 0 is the leftmost (topmost) whichever side the row starts from.
    TRect ButtonRect(int32_t i, const TRect& Cell, TRSMStyle Style, double DPI) const;
    // The room the buttons take; with CellWidth >= 0, 0 when they need more than their share
    // of it (75 %, 30 % in the wide styles, 20 % in columns).
    int32_t ButtonsExtent(TRSMStyle Style, double DPI, int32_t CellWidth = -1) const;

  private:
    std::unique_ptr<TBitmap> fChecked, fUnchecked;
};

} // namespace rs
