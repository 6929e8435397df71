// The text columns of the thumbnail view's columns style.
#include "rsmtextcolumns.h"

#include <algorithm>
#include <cstdlib>

#include "graphics.h"
#include "rsmath.h"
#include "rsmcelllook.h"
#include "rsmlayoutsettings.h"
#include "rsutils_text.h"

namespace rs {

TRSMTextColumns::TKinds TRSMTextColumns::Kinds() const {
    TKinds cols;
    // A kind shown by two lines enters the set once, so the set can hold fewer kinds than there
    // are lines in use.
    for (const TRSRastrumMViewDefaultText k : H.ColumnsSettings().DefaultText)
        if (k != TRSRastrumMViewDefaultText::rsdtNone)
            cols.Include(k);
    return cols;
}

void TRSMTextColumns::SetKinds(TKinds Value) {
    using enum TRSRastrumMViewDefaultText;
    Value.Exclude(rsdtNone);
    if (Value.Empty())
        Value.Include(rsdtFilename);
    // Sets are compared, not positions, so asking for the kinds already shown moves nothing and
    // causes no refresh.
    if (Value == Kinds())
        return;
    // Positions: 0 top, 1 bottom, 2 info (the order of TRSMTextPos).
    const auto& now = H.ColumnsSettings().DefaultText;
    std::array<TRSRastrumMViewDefaultText, 3> next = {rsdtNone, rsdtNone, rsdtNone};
    for (int p = 0; p < 3; ++p)
        if (Value.Contains(now[p])) {
            next[p] = now[p];
            // Taking a placed kind out of Value leaves only the new ones for the loop below. It
            // also frees a line that repeats a kind: with the file name on top and bottom, only
            // the top keeps it.
            Value.Exclude(now[p]);
        }
    for (int k = 1; k < TRSRastrumMViewDefaultTextCount; ++k) {
        const auto kind = static_cast<TRSRastrumMViewDefaultText>(k);
        if (!Value.Contains(kind))
            continue;
        // Free positions fill bottom, top, info; once all are taken the info text is
        // overwritten.
        int free = 2;
        // With A kept on top and B, C, D added, B goes to the bottom and C to info; D finds
        // nothing free and replaces C.
        for (const int p : {1, 0, 2})
            if (next[p] == rsdtNone) {
                free = p;
                break;
            }
        next[free] = kind;
    }
    H.ColumnsSetDefaultTexts(next);
}

void TRSMTextColumns::SetWidth(int32_t Col, int32_t Value) {
    TRSMLayoutSettings& s = H.ColumnsSettings();
    if (Col < 0 || Col > 2 || s.TextColumnWidths[Col] == Value)
        return;
    s.TextColumnWidths[Col] = Value;
    H.ColumnsRelayout(true);
}

void TRSMTextColumns::DrawHeaders(TBitmap& Dest) {
    const TRSMLayout L = H.ColumnsLayout();
    const int32_t hh = ColumnHeaderHeight(L);
    if (hh <= 0)
        return;
    const TPoint cell = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false);
    if (H.ColumnsLook().FillThumbnail) {
        TRSViewBackgroundParams p = H.ColumnsBackground();
        p.X = 0;
        p.Y = 0;
        // The fill stops at the cell's and the bitmap's edges, whichever comes first.
        p.Width = std::min(cell.X, Dest.Width());
        p.Height = std::min(hh, Dest.Height());
        p.ImageRect = TRect{0, 0, 0, 0};
        PaintViewBackground(Dest, p);
    }
    const TRSMLayoutSettings& s = H.ColumnsSettings();
    if (!s.ShowText)
        return;
    bool placed = false;
    // Drawn in the order top, info, bottom; each at its column's place.
    for (const TRSMTextPos pos : {TRSMTextPos::rsmtpTop, TRSMTextPos::rsmtpInfo, TRSMTextPos::rsmtpBottom})
        DrawCaption(*Dest.Canvas(), s.DefaultText[static_cast<int32_t>(pos)], pos, hh, placed);
}

void TRSMTextColumns::DrawCaption(TCanvas& c, TRSRastrumMViewDefaultText Kind, TRSMTextPos Position,
                                  int32_t RowHeight, bool& Placed) {
    const TRSMLayout L = H.ColumnsLayout();
    const TRSMLayoutSettings& s = H.ColumnsSettings();
    const TPoint cell = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false);
    const int32_t m = s.TextMargin, tbw = EffectiveTextBlockWidth(L);
    const auto col = static_cast<int32_t>(Position);
    if (col < 0 || col >= 3)
        return;
    std::string caption;
    H.ColumnsCaptionText(Kind, Position, caption);
    if (caption.empty()) {
        // An end of 0 marks a column without a caption: Track skips it and ColumnAt cannot match
        // it for X from 0 up.
        fRight[col] = 0;
        return;
    }
    c.SetFont(s.InfoTextFont);
    c.Font().SetHeight(TruncToInt32(H.ColumnsDPI() * s.InfoTextFont.Height()));
    // The caption's colour is the font's; the line's background and truncation as a cell's.
    const TRSMTextLook look = H.ColumnsLook().TextLook(false, s.InfoTextFont.Color());
    TBrushStyle backStyle = look.BackStyle;
    TColor backColor = look.BackColor;
    TRSMTruncSide truncSide = look.TruncSide;
    H.ColumnsCaptionLook(Position, caption, c.Font(), backStyle, backColor, truncSide);
    if (caption.empty())
        return;
    // Greyed after the application's changes, so a disabled view overrides the colour chosen
    // there.
    if (!H.ColumnsEnabled())
        c.Font().SetColor(clGrayText);
    c.Brush().SetStyle(backStyle);
    if (backStyle != TBrushStyle::bsClear)
        c.Brush().SetColor(backColor);
    // The text block is flush with the cell's right edge: indent 20, cell 300 and block 200 start
    // it at 120.
    int32_t x = H.ColumnsIndent() + cell.X - tbw;
    // The first caption written keeps the margin on both sides, later ones only on the right. With
    // a column of 100 and a margin of 4 that leaves 92, then 96.
    const int32_t W = rs::ColumnWidth(L, col) - (Placed ? m : 2 * m);
    if (W <= 0) {
        fRight[col] = x;
        return;
    }
    caption = ShortenTextWithEllipsis(
        caption, truncSide, [&c](const std::string& S) { return c.TextWidth(S); }, W);
    const int32_t th = c.TextHeight(caption);
    if (!Placed)
        x += m;
    // On screen the columns run top, bottom, info, so info skips two widths: with 100 and 80 it
    // starts 180 further right.
    if (Position != TRSMTextPos::rsmtpTop)
        x += rs::ColumnWidth(L, 0);
    if (Position == TRSMTextPos::rsmtpInfo)
        x += rs::ColumnWidth(L, 1);
    H.ColumnsPaintCaption(c, TRect{x, 0, x + W, RowHeight}, col);
    c.TextOut(x, (RowHeight - th) / 2, caption);
    Placed = true;
    // The end is that of the room given, not of the text, so a short caption doesn't move the
    // border Track looks for.
    fRight[col] = x + W;
}

int32_t TRSMTextColumns::ColumnAt(int32_t X) const {
    for (int32_t i = 0; i < 3; ++i)
        if (X < fRight[i])
            return i;
    return -1;
}

bool TRSMTextColumns::Track(int32_t X, int32_t Y) {
    TRSMLayoutSettings& s = H.ColumnsSettings();
    if (s.Style != TRSMStyle::rsmsColumns)
        return false;
    const TRSMLayout L = H.ColumnsLayout();
    // No grab point means no button is down, so this branch only looks for a border.
    if (fGrabX < 0) {
        if (Y >= ColumnHeaderHeight(L))
            return false;
        const int32_t cellW = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false).X;
        for (int32_t i = 0; i < 3; ++i) {
            const int32_t r = fRight[i];
            // The border is caught up to 4 pixels either side: an end at 216 answers to 212
            // through 220.
            if (r > 0 && std::abs(X - r) < 5 &&
                (X < cellW || s.TextBlockWidth >= 0 || rs::ColumnWidth(L, 2) == 0)) {
                fGrabbed = i;
                H.ColumnsSplitCursor();
                return true;
            }
        }
        return false;
    }
    // Dragging a border: the columns left of it keep their widths, those right of it
    // share what is left.
    const int32_t col = fGrabbed;
    // Automatic widths left of the border are fixed at their present size, so they don't shift
    // during the drag.
    if (col >= 1)
        s.TextColumnWidths[0] = rs::ColumnWidth(L, 0);
    if (col == 2)
        s.TextColumnWidths[1] = rs::ColumnWidth(L, 1);
    if (col <= 1)
        s.TextColumnWidths[2] = -1;
    if (col == 0)
        s.TextColumnWidths[1] = -1;
    // With a client width of 800, a zoomed cell of 200, borders of 5 and a left column of 150, 440
    // remains.
    int32_t available = H.ColumnsClientWidth() - ZoomedCell(L).X - 2 * EffectiveHorizBorder(L);
    for (int32_t i = 0; i < col; ++i)
        available -= rs::ColumnWidth(L, i);
    // Measured from the press, not the last move, so clamping adds up no error: width 100 grabbed
    // at 216 and dragged to 246 gives 130. If nothing is available the width is 0.
    s.TextColumnWidths[col] = std::max(0, std::min(X + fGrabWidth - fGrabX, available));
    // The display copies are kept, as this runs on every move of a drag.
    H.ColumnsRelayout(false);
    return true;
}

bool TRSMTextColumns::Press(int32_t X) {
    if (fGrabbed < 0)
        return false;
    fGrabX = X;
    // The effective width is taken, since the stored one may be -1 for automatic.
    fGrabWidth = rs::ColumnWidth(H.ColumnsLayout(), fGrabbed);
    return true;
}

// Has to run before Track on a move; afterwards it would drop the border Track has just found.
void TRSMTextColumns::Moved() {
    if (fGrabX < 0)
        fGrabbed = -1;
}

bool TRSMTextColumns::Release() {
    if (fGrabbed < 0)
        return false;
    // Clearing only the grab point ends the drag and lets the next Moved release the border.
    fGrabX = -1;
    return true;
}

} // namespace rs
