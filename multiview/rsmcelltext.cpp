// The text lines of a thumbnail cell: their room, their place and their drawing.
#include "rsmcelltext.h"

#include "graphics.h"
#include "rsmath.h"
#include "rsmcelllook.h"
#include "rsmlayoutsettings.h"
#include "rsutils_text.h"

namespace rs {

using enum TRSMThumbnailOptionEx;

void TRSMCellText::ClearRects() {
    for (TRect& r : TextRects)
        r = TRect{};
}

int32_t TRSMCellText::Draw(std::string Text, const TFont& Font, TRSMTextPos Position, bool MeasureOnly) {
    if (Text.empty() || !Cell.Dest)
        return 0;
    TCanvas& c = *Cell.Dest->Canvas();
    c.SetFont(Font);
    c.Font().SetHeight(TruncToInt32(fHost.TextScale() * Font.Height()));
    const TRSMTextLook look = fLook.TextLook(Cell.Selected, Font.Color());
    if (look.FontColor != clNone)
        c.Font().SetColor(look.FontColor);
    TBrushStyle backStyle = look.BackStyle;
    TColor backColor = look.BackColor;
    TRSMTruncSide truncSide = look.TruncSide;
    if (!MeasureOnly) {
        fHost.AdjustTextLine(Cell.idx, Position, Text, c.Font(), backStyle, backColor, truncSide);
        if (Text.empty())
            return 0;
    }
    if (!fHost.TextEnabled())
        c.Font().SetColor(fHost.DisabledTextColor());
    c.Brush().SetStyle(backStyle);
    if (backStyle != TBrushStyle::bsClear)
        c.Brush().SetColor(backColor);
    const TRSMStyle style = fLayout.Style;
    const int32_t m = fLayout.TextMargin, X = Cell.X, Y = Cell.Y, cw = Cell.cw, ch = Cell.ch;
    const int32_t tbw = Cell.tbw, chk = Cell.chk;
    const bool columns = tbw != 0 && style == TRSMStyle::rsmsColumns;
    int32_t W = 0;
    if (tbw == 0)
        W = cw - 2 * m - 2;
    else if (columns)
        W = fHost.TextColumnWidth(static_cast<int32_t>(Position)) - (Cell.Placed ? m : 2 * m);
    else if (style == TRSMStyle::rsmsFlatAndWide || style == TRSMStyle::rsmsFilenames)
        W = tbw - 2 * m;
    if (W <= 0)
        return 0;
    Text = ShortenTextWithEllipsis(
        Text, truncSide, [&c](const std::string& S) { return c.TextWidth(S); }, W);
    const int32_t tw = c.TextWidth(Text), th = c.TextHeight(Text);
    int32_t x = 0, xo = 0, y = 0;
    if (tbw == 0) {
        x = X + 1;
        xo = (cw - tw - 2) / 2;
        y = Position == TRSMTextPos::rsmtpTop    ? Y + m
            : Position == TRSMTextPos::rsmtpInfo ? Y + ch - Cell.G.Bottom
                                                 : Y + ch - th - m - 1;
        W = cw - 2;
    } else if (columns) {
        // The columns are top, bottom, info from left to right.
        x = X + chk + cw - tbw + (Cell.Placed ? 0 : m);
        if (Position != TRSMTextPos::rsmtpTop)
            x += fHost.TextColumnWidth(0);
        if (Position == TRSMTextPos::rsmtpInfo)
            x += fHost.TextColumnWidth(1);
        y = Y + (ch - th) / 2;
    } else {
        x = X + chk + cw + m - tbw;
        const int32_t Hh = ch - 2 * m;
        int32_t I = Hh / 3, J = (I - th) / 2;
        if (J < 0 && Position != TRSMTextPos::rsmtpBottom) {
            I = Hh / 2;
            J = (I - th) / 2;
        }
        if (J < 0 && Position == TRSMTextPos::rsmtpTop) {
            I = Hh;
            J = (Hh - th) / 2;
        }
        if (J < 0) {
            if (Cell.Placed)
                return 0;
            J = 0;
        }
        if (Position == TRSMTextPos::rsmtpTop)
            y = Y + m + J;
        else if (Position == TRSMTextPos::rsmtpInfo)
            y = Y + m + I + J;
        else
            y = Cell.Placed ? Y + m + 2 * I + J : Y + (ch - th) / 2;
    }
    int32_t result = 0;
    if (MeasureOnly) {
        result = x + xo + tw + Cell.G.Right - X - chk;
    } else {
        if (fLayout.ThumbnailOptionsEx.Contains(rstxDrawTextFullWidth) && backStyle != TBrushStyle::bsClear)
            c.FillRect(TRect{X + chk + 1, y, X + chk + cw - 1, y + th});
        c.TextOut(x + xo, y, Text);
        if (style == TRSMStyle::rsmsACD) {
            c.Brush().SetStyle(TBrushStyle::bsClear);
            c.Pen().SetStyle(TPenStyle::psSolid);
            c.Pen().SetWidth(1);
            c.Pen().SetColor(clBtnShadow);
            c.Rectangle(x + xo - 2, y, x + xo + tw + 2, y + th + 1);
        }
    }
    const size_t slot = static_cast<size_t>(Position);
    TextRects[slot] = TRect{x - X, y - Y, x + W - X, y + th - Y};
    LineRects[slot] = TextRects[slot];
    Cell.Placed = true;
    return result;
}

} // namespace rs
