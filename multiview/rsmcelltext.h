#pragma once
// The text lines of a thumbnail cell (TRSMCellText), a part of the thumbnail view: where the
// top, bottom and info lines go in the cell being drawn by the style (under or over the image
// in the flat styles, beside it in the wide ones, in their columns in the columns style),
// each shortened with an ellipsis to the room it has, drawn in the cells' text look, and
// the rectangle each line took (for the in-place editor and the view's text rectangles).
//
// It reads the layout settings (style, text margin, options) and the cell look (the text
// look of a selected or plain cell) directly, and asks its holder (IRSMCellTextHost: the
// thumbnail view) for the scale of the fonts, the width of a text column, whether the view
// is enabled (and the colour of disabled text), and the application's change of a line.
#include <cstdint>
#include <string>

#include "graphics_types.h"
#include "rsmlayout.h"
#include "rsmviewevents.h"

namespace rs {

class TBitmap;
class TFont;
class TRSMCellLook;
struct TRSMLayoutSettings;

class IRSMCellTextHost {
  public:
    virtual ~IRSMCellTextHost() = default;
    // The factor fonts are scaled by (the screen's).
    virtual double TextScale() = 0;
    // The width of a text column of the columns style (0 top, 1 bottom, 2 info).
    virtual int32_t TextColumnWidth(int32_t Column) = 0;
    // Disabled views draw their texts in DisabledTextColor.
    virtual bool TextEnabled() = 0;
    virtual TColor DisabledTextColor() = 0;
    // The application may change a line before it is drawn (an empty text draws nothing).
    virtual void AdjustTextLine(int32_t idx, TRSMTextPos Position, std::string& Text, TFont& Font,
                                TBrushStyle& BackStyle, TColor& BackColor, TRSMTruncSide& TruncSide) = 0;
};

// The cell the lines are drawn in: the bitmap, the entry and its state, the cell's place
// and size (the image area is cw - tbw wide), the check box's indent, the text block's
// width (0: texts under the image), the gaps around the image; Placed once a line was drawn
// (the wide styles place the next lines below it).
struct TRSMTextCell {
    TBitmap* Dest = nullptr;
    int32_t idx = -1;
    bool Selected = false;
    int32_t X = 0, Y = 0, cw = 0, ch = 0, chk = 0, tbw = 0;
    TRSMGaps G;
    bool Placed = false;
};

class TRSMCellText {
  public:
    TRSMCellText(IRSMCellTextHost& Host, const TRSMLayoutSettings& Layout, const TRSMCellLook& Look)
        : fHost(Host), fLayout(Layout), fLook(Look) {}
    TRSMCellText(const TRSMCellText&) = delete;
    TRSMCellText& operator=(const TRSMCellText&) = delete;

    // The cell being drawn (Dest nullptr: none; nothing is drawn then).
    TRSMTextCell Cell;
    // Where each line (top, bottom, info) went in the cell last drawn, relative to the cell
    // (empty where a line was not drawn); LineRects keeps a line's rectangle from the last
    // cell that drew it.
    TRect TextRects[3]{};
    TRect LineRects[3]{};

    // Clears the lines' rectangles of the cell last drawn (a new cell starts).
    void ClearRects();
    // The cell the lines go in from now on.
    void Begin(const TRSMTextCell& C) { Cell = C; }
    // Ends it (nothing more is drawn into its bitmap).
    void End() { Cell.Dest = nullptr; }
    // Draws a line in Font at its position, or with MeasureOnly only measures it (the
    // application's change is not asked); returns with MeasureOnly the width the cell needs
    // for it from its left edge, else 0. Nothing for an empty text or no room.
    int32_t Draw(std::string Text, const TFont& Font, TRSMTextPos Position, bool MeasureOnly);

  private:
    IRSMCellTextHost& fHost;
    const TRSMLayoutSettings& fLayout;
    const TRSMCellLook& fLook;
};

} // namespace rs
