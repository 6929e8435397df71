#pragma once
// The check boxes and thumbnail buttons on the view's entries (TRSMViewCellControls behind
// IRSMViewCellControlsHost), a part of the thumbnail view: the controls' settings and places
// (TRSMCellControls) with what they do on the entries: the checked flags and their count,
// hit tests at client points, the clicks, and drawing them into a cell. Its host gives the
// entries, the cells, the scroll origin and the style, repaints, and raises the view's events.
#include <cstdint>
#include <functional>
#include <memory>

#include "graphics_types.h"
#include "rsmcellcontrols.h"

namespace rs {

class TBitmap;
class TCanvas;
class TObject;
class TRSBitmap;

class IRSMViewCellControlsHost {
  public:
    virtual ~IRSMViewCellControlsHost() = default;
    // The entries: how many, whether the filter shows one (in range), and its checked flag.
    virtual int32_t ControlsEntryCount() = 0;
    virtual bool ControlsEntryShown(int32_t idx) = 0;
    virtual bool ControlsEntryChecked(int32_t idx) = 0;
    virtual void ControlsSetEntryChecked(int32_t idx, bool Checked) = 0;
    // The entry's cell in document coordinates without the check boxes' indent; false when
    // there is no such entry.
    virtual bool ControlsEntryCell(int32_t idx, TRect& Cell) = 0;
    // The entry whose cell lies under the client point (its bounds checked), or -1.
    virtual int32_t ControlsEntryAt(int32_t X, int32_t Y) = 0;
    // The scroll position: client point + origin = document point.
    virtual TPoint ControlsOrigin() = 0;
    virtual TRSMStyle ControlsStyle() = 0;
    virtual double ControlsDPI() = 0;
    // The width of a cell without its shadow.
    virtual int32_t ControlsCellWidth() = 0;
    // Whether painting is locked (nothing drawn, no cell repainted).
    virtual bool ControlsPaintLocked() = 0;
    virtual void ControlsRepaintEntry(int32_t idx) = 0;
    virtual void ControlsRepaintAll() = 0;
    // The style's check box picture, checked or not.
    virtual std::unique_ptr<TBitmap> ControlsDefaultCheckImage(bool Checked) = 0;
    // The view's events: a check box click (Checked: the new state, which the handler may
    // change), the handlers of the buttons (stored; whether both are set), a button drawn
    // into Bitmap (false: no handler) and a button click.
    virtual void ControlsCheckboxClicked(int32_t idx, bool& Checked) = 0;
    virtual void ControlsSetButtonHandlers(
        std::function<void(TObject* Sender, int32_t ThumbIndex, int32_t ButtonIndex, TRSBitmap* Bitmap)> Get,
        std::function<void(TObject* Sender, int32_t ThumbIndex, int32_t ButtonIndex)> Click) = 0;
    virtual bool ControlsHasButtonHandlers() = 0;
    virtual bool ControlsDrawButton(int32_t idx, int32_t Button, TRSBitmap& Bitmap) = 0;
    virtual void ControlsButtonClicked(int32_t idx, int32_t Button) = 0;
};

class TRSMViewCellControls : public TRSMCellControls {
  public:
    explicit TRSMViewCellControls(IRSMViewCellControlsHost& Host) : H(Host) {}
    // The places in a given cell, style and resolution.
    using TRSMCellControls::ButtonRect;
    using TRSMCellControls::ButtonsExtent;
    using TRSMCellControls::CheckboxIndent;
    using TRSMCellControls::CheckboxRect;

    // ---- check boxes (the entry's checked flag) ----
    // False outside the entries and for an entry the filter hides.
    bool GetChecked(int32_t idx);
    // Ignored outside the entries and for hidden ones; repaints the cell unless painting is
    // locked.
    void SetChecked(int32_t idx, bool Value);
    // Checked entries the filter shows (counted once, kept until ForgetCheckedCount).
    int32_t CheckedCount();
    // The entries changed: the next CheckedCount counts again.
    void ForgetCheckedCount() { fCheckedCount = -1; }
    // Every shown entry checked; every entry, hidden ones too, unchecked; one repaint.
    void CheckAll();
    void UncheckAll();
    // The margins and the pictures (copied; nullptr: the style's, made at the next drawing).
    void SetCheckboxParams(int32_t HorzMargin, int32_t VertMargin, TBitmap* CheckedPicture,
                           TBitmap* UncheckedPicture);
    // The room the check boxes take left of the cells in the wide styles (else 0).
    int32_t CheckboxIndent();
    // The entry's cell in document coordinates, the indent included (empty without entry).
    TRect CellRect(int32_t idx);
    // The entry's check box (document coordinates, or client ones with InClient).
    TRect CheckboxRect(int32_t idx, bool InClient);
    // The entry whose check box lies under the client point, or -1.
    int32_t CheckboxAtPos(int32_t X, int32_t Y);
    // Toggles the check box under the client point (the click event may change the new
    // state); false when there is none.
    bool ClickCheckbox(int32_t X, int32_t Y);
    // Draws the entry's check box onto Canvas at its place (client coordinates): always, or
    // when checked or hovered (rscbShowOnHover).
    void DrawCheckbox(TCanvas& Canvas, int32_t idx, bool Hover);

    // ---- thumbnail buttons ----
    // Count buttons of Width x Height on every cell, none unless both handlers are given.
    void AddThumbButtons(
        int32_t Count, int32_t Width, int32_t Height,
        std::function<void(TObject* Sender, int32_t ThumbIndex, int32_t ButtonIndex, TRSBitmap* Bitmap)> Get,
        std::function<void(TObject* Sender, int32_t ThumbIndex, int32_t ButtonIndex)> Click,
        TRSMCheckboxPos Position, bool AlignVert, int32_t HMargin, int32_t VMargin, int32_t Spacing);
    // Button i of the cell CellRect (document coordinates, or client ones with InClient).
    TRect ButtonRect(int32_t i, const TRect& CellRect, bool InClient);
    // The room the buttons take; with CheckFit 0 when they need more than their share of the
    // cell width.
    int32_t ButtonsExtent(bool CheckFit);
    // The entry whose button lies under the client point (ButtonIdx: which), or -1.
    int32_t ButtonAtPos(int32_t X, int32_t Y, int32_t& ButtonIdx);
    // Raises the click of the button under the client point; false when there is none.
    bool ClickButton(int32_t X, int32_t Y);
    // Draws the entry's buttons into Dest over the cell CellRect (client coordinates): each
    // as the handler draws it, centred in its place; a button the handler left untouched is
    // not drawn.
    void DrawThumbButtons(TBitmap& Dest, int32_t idx, const TRect& CellRect);

  private:
    // Stores the flag of a shown entry and keeps the count; true when it changed.
    bool Store(int32_t idx, bool Value);
    IRSMViewCellControlsHost& H;
    int32_t fCheckedCount = -1;
};

} // namespace rs
