#pragma once
// How a thumbnail cell looks (TRSMCellLook), a part of the thumbnail view: the cell's
// background (plain, on hover, selected, its style), its border and the selection's frame,
// the line drawn around the image, the background and truncation of its text lines, the
// frame pictures behind the cells, and how the image is put into its area (rounded corners,
// alpha channel, display filter). The settings are plain public values the view's
// properties forward to; the part decides from them the colours and widths a cell is drawn
// with.
//
// It asks its holder (IRSMCellLookHost: the thumbnail view) only for a colour as the active
// style paints it. It draws nothing: the view's painting asks it and draws.
#include <cstdint>
#include <memory>

#include "graphics_types.h"
#include "rsdefs.h"
#include "theme.h"
#include "uitypes.h"

namespace rs {

class TBitmap;

// What the cell look asks of the view that holds it.
class IRSMCellLookHost {
  public:
    virtual ~IRSMCellLookHost() = default;
    // Color as the active style paints it in the cells' drawing role Kind; Follows tells
    // whether the part of the cell it colours follows the style (Color is kept otherwise,
    // and with no style of the application's own active).
    virtual TColor CellStyleColor(uint8_t Kind, TColor Color, bool Follows) const = 0;
};

// The state of the cell being drawn, as the view knows it.
struct TRSMCellState {
    bool Selected = false;
    // The pointer rests on the cell (and the view shows a grid).
    bool Hover = false;
    bool Enabled = true;
    bool Focused = false;
    // One entry at a time: no border.
    bool Single = false;
    // The cell takes its image's own background colour (rstxFillWithImgBackground).
    bool ImageBackgroundFill = false;
    TColor ImageBackground = clNone;
    // The view's own background colour, for a cell background left at clNone.
    TColor ViewBackground = clNone;
};

// What a cell is drawn with: the background (clNone: none) in its style, and the border
// (clNone or a width below 1: none).
struct TRSMCellColors {
    TColor Back = clNone;
    TRSBackgroundStyle BackStyle = TRSBackgroundStyle::rsbsSolid;
    TColor Border = clNone;
    int32_t BorderWidth = 0;
};

// What a text line is drawn with before the application's OnGetTextEx.
struct TRSMTextLook {
    // clNone: the font's own colour stays.
    TColor FontColor = clNone;
    TBrushStyle BackStyle = TBrushStyle::bsClear;
    TColor BackColor = clNone;
    TRSMTruncSide TruncSide = TRSMTruncSide::rsmtsLeft;
};

class TRSMCellLook {
  public:
    explicit TRSMCellLook(const IRSMCellLookHost& Host) : fHost(Host) {}
    TRSMCellLook(const TRSMCellLook&) = delete;
    TRSMCellLook& operator=(const TRSMCellLook&) = delete;

    // ---- settings (the view's properties of the same names) ----
    bool FillThumbnail = true;
    TColor ThumbnailsBackground = clNone;
    TColor ThumbnailsBackgroundSelected = ToColor(0xFCEADA);
    TColor ThumbnailsBackgroundHover = ToColor(0xFFF3E5);
    TRSBackgroundStyle ThumbnailsBackgroundStyle = TRSBackgroundStyle::rsbsSolid;
    int32_t ThumbnailsBorderWidth = 1;
    TColor ThumbnailsBorderColor = clBtnFace;
    // Rounded borders and backgrounds (never in the rsmsACD style).
    bool ThumbnailsBorderCurved = true;
    // The selection frame's width with and without the focus (-1: as with the focus).
    int32_t SelectionWidth = 1, SelectionWidthNoFocus = -1;
    TColor SelectionColor = ToColor(0xCEA27D);
    bool VisibleSelection = true;
    bool ThumbnailsInternalBorder = false;
    TColor ThumbnailsInternalBorderColor = ToColor(0);
    TBrushStyle TextBackgroundStyle = TBrushStyle::bsClear;
    TColor TextBackgroundColor = clBtnFace;
    TRSMTruncSide TextTruncSide = TRSMTruncSide::rsmtsLeft;
    // The text colour of selected cells (clNone: the font's).
    TColor SelectedFontColor = clNone;
    // 0, or n for corners of radius min(image area) / n.
    int32_t ThumbsRounded = 0;
    bool EnableAlphaChannel = true;
    TResampleFilter ThumbnailDisplayFilter = TResampleFilter::rfNone;
    // The parts of the cells that follow the style.
    TStyleElements StyleElements = AllStyleElements();

    // ---- frame pictures ----
    // Both pictures copied (nullptr removes one); FrameRect is where the cell's content goes,
    // relative to the cell.
    void SetThumbnailFrames(const TBitmap* Frame, const TBitmap* FrameSelected, const TRect& FrameRect);
    TBitmap* ThumbnailFrame() const { return fFrame.get(); }
    TBitmap* ThumbnailFrameSelected() const { return fFrameSelected.get(); }
    const TRect& ThumbnailFrameRect() const { return fFrameRect; }
    // Cells are drawn in frames: both pictures are there.
    bool Framed() const { return fFrame && fFrameSelected; }

    // ---- what a cell is drawn with ----
    // Color as the style paints it in drawing role Kind when Element follows the style.
    TColor StyleColor(uint8_t Kind, TColor Color, TStyleElement Element) const;
    // The background, its style and the border of a cell in state S.
    TRSMCellColors CellColors(const TRSMCellState& S) const;
    // A text line of a cell (Selected: of a selected cell) whose font has the colour
    // FontColor.
    TRSMTextLook TextLook(bool Selected, TColor FontColor) const;
    // The cells' background where the application left it at clNone: the view's.
    TColor CellBackground(TColor ViewBackground) const {
        return ThumbnailsBackground != clNone ? ThumbnailsBackground : ViewBackground;
    }

  private:
    const IRSMCellLookHost& fHost;
    std::unique_ptr<TBitmap> fFrame, fFrameSelected;
    TRect fFrameRect{};
};

} // namespace rs
