#pragma once
// The text columns of the columns style (TRSMTextColumns behind IRSMTextColumnsHost), a part
// of the thumbnail view: which kinds the three text lines show as columns, their set widths,
// the header row with a caption per column (where each caption ended), and the border of a
// column the pointer grabs and drags to resize it. Its host gives the geometry and settings,
// the captions as the application changes them, and relays out the view.
#include <array>
#include <cstdint>
#include <string>

#include "rsmlayout.h"
#include "rsmviewevents.h"
#include "tset.h"

namespace rs {

class TCanvas;
class TFont;
struct TRSMLayoutSettings;
class TRSMCellLook;

class IRSMTextColumnsHost {
  public:
    virtual ~IRSMTextColumnsHost() = default;
    // The geometry now, and the settings the columns belong to.
    virtual TRSMLayout ColumnsLayout() = 0;
    virtual TRSMLayoutSettings& ColumnsSettings() = 0;
    virtual TRSMCellLook& ColumnsLook() = 0;
    // The view's background painter settings as the style paints them.
    virtual TRSViewBackgroundParams ColumnsBackground() = 0;
    // The caption of a column showing Kind at Position as the view's texts give it (the entry
    // -1), then its font, background and truncation as the application wants them (an
    // emptied caption is not drawn).
    virtual void ColumnsCaptionText(TRSRastrumMViewDefaultText Kind, TRSMTextPos Position,
                                    std::string& Caption) = 0;
    virtual void ColumnsCaptionLook(TRSMTextPos Position, std::string& Caption, TFont& Font,
                                    TBrushStyle& BackStyle, TColor& BackColor, TRSMTruncSide& TruncSide) = 0;
    // Called before caption Col is written into Rect.
    virtual void ColumnsPaintCaption(TCanvas& Canvas, const TRect& Rect, int32_t Col) = 0;
    virtual bool ColumnsEnabled() = 0;
    // The room the check boxes take left of the cells.
    virtual int32_t ColumnsIndent() = 0;
    virtual double ColumnsDPI() = 0;
    virtual int32_t ColumnsClientWidth() = 0;
    // The pointer over a border: the splitting cursor.
    virtual void ColumnsSplitCursor() = 0;
    // The layout changed (UpdateCache: the display copies too).
    virtual void ColumnsRelayout(bool UpdateCache) = 0;
    // The default texts of the lines top, bottom and info, set under one refresh.
    virtual void ColumnsSetDefaultTexts(const std::array<TRSRastrumMViewDefaultText, 3>& Kinds) = 0;
};

class TRSMTextColumns {
  public:
    // The view's TRSRastrumMViewCols.
    using TKinds = TSet<TRSRastrumMViewDefaultText, 32>;
    explicit TRSMTextColumns(IRSMTextColumnsHost& Host) : H(Host) {}

    // The kinds the three default texts show (rsdtNone left out). Setting keeps the kinds
    // already shown where they are and puts the new ones, in ascending order, into the free
    // positions bottom, top, info (the info line overwritten once all are taken); an empty
    // set shows the file name.
    TKinds Kinds() const;
    void SetKinds(TKinds Value);
    // The set width of column Col (0 top, 1 bottom, 2 info; -1 automatic); others ignored.
    void SetWidth(int32_t Col, int32_t Value);
    // The header row over the top of Dest: its background, then the captions top, info,
    // bottom, each at its column's place.
    void DrawHeaders(TBitmap& Dest);
    // One caption in a row of height RowHeight; Placed tells whether a caption stands left of
    // it already and is set when this one is written.
    void DrawCaption(TCanvas& Canvas, TRSRastrumMViewDefaultText Kind, TRSMTextPos Position,
                     int32_t RowHeight, bool& Placed);
    // Where caption Col ended when the header row was last drawn (0: none).
    int32_t Right(int32_t Col) const { return Col >= 0 && Col < 3 ? fRight[Col] : 0; }
    // The column whose caption lies at client X (left of its end), or -1.
    int32_t ColumnAt(int32_t X) const;

    // ---- resizing with the mouse ----
    // The column whose border the pointer holds (-1: none).
    int32_t Grabbed() const { return fGrabbed; }
    // A move over the header row: grabs the border near X, or resizes the grabbed column while
    // the button is down. True while a border is held.
    bool Track(int32_t X, int32_t Y);
    // A press: on a grabbed border it starts resizing that column (true).
    bool Press(int32_t X);
    // A move: a border not pressed is let go unless Track finds it again.
    void Moved();
    // A release: the column stays grabbed until a move finds no border (true while grabbed).
    bool Release();

  private:
    IRSMTextColumnsHost& H;
    int32_t fRight[3] = {0, 0, 0};
    // The border of a column under the pointer, where the press took it and the column's
    // width then (-1: no grab point).
    int32_t fGrabbed = -1, fGrabX = -1, fGrabWidth = 0;
};

} // namespace rs
