// The thumbnail cell's look: the frame pictures and the colours and widths a cell and its
// text lines are drawn with.
#include "rsmcelllook.h"

#include "graphics.h"

namespace rs {

void TRSMCellLook::SetThumbnailFrames(const TBitmap* Frame, const TBitmap* FrameSelected,
                                      const TRect& FrameRect) {
    const auto copyOf = [](const TBitmap* B) {
        std::unique_ptr<TBitmap> out;
        if (B) {
            out = std::make_unique<TBitmap>();
            out->Assign(*B);
        }
        return out;
    };
    fFrame = copyOf(Frame);
    fFrameSelected = copyOf(FrameSelected);
    fFrameRect = FrameRect;
}

TColor TRSMCellLook::StyleColor(uint8_t Kind, TColor Color, TStyleElement Element) const {
    return fHost.CellStyleColor(Kind, Color, StyleElements.Contains(Element));
}

TRSMCellColors TRSMCellLook::CellColors(const TRSMCellState& S) const {
    using enum TStyleElement;
    TRSMCellColors out;
    if (!FillThumbnail)
        out.Back = clNone;
    else if (S.ImageBackgroundFill)
        out.Back = S.ImageBackground;
    else if (ThumbnailsBackgroundHover != clNone && !S.Selected && S.Hover)
        out.Back = StyleColor(6, ThumbnailsBackgroundHover, seClient);
    else if (!S.Selected)
        out.Back = StyleColor(5, CellBackground(S.ViewBackground), seClient);
    else if (S.Enabled)
        out.Back = StyleColor(7,
                              ThumbnailsBackgroundSelected != clNone ? ThumbnailsBackgroundSelected
                                                                     : CellBackground(S.ViewBackground),
                              seClient);
    else
        out.Back = StyleColor(8, cl3DLight, seClient);
    // A selected cell takes the selection's width: the one without the focus when it has
    // one of its own and the view has not the focus.
    out.BorderWidth = ThumbnailsBorderWidth;
    if (S.Selected && (S.Focused || SelectionWidthNoFocus < 0) && SelectionWidth >= 0)
        out.BorderWidth = SelectionWidth;
    else if (S.Selected && SelectionWidthNoFocus >= 0)
        out.BorderWidth = SelectionWidthNoFocus;
    if (out.BorderWidth >= 1 && !S.Single)
        out.Border = !S.Enabled   ? StyleColor(11, clBtnShadow, seBorder)
                     : S.Selected ? StyleColor(10, SelectionColor, seBorder)
                                  : StyleColor(9, ThumbnailsBorderColor, seBorder);
    out.BackStyle = ThumbnailsBackgroundStyle;
    return out;
}

TRSMTextLook TRSMCellLook::TextLook(bool Selected, TColor FontColor) const {
    TRSMTextLook out;
    const bool selectedColor = Selected && SelectedFontColor != clNone;
    out.FontColor = StyleColor(selectedColor ? 13 : 12, selectedColor ? SelectedFontColor : FontColor,
                               TStyleElement::seFont);
    out.BackStyle = TextBackgroundStyle;
    out.BackColor = StyleColor(5, TextBackgroundColor, TStyleElement::seClient);
    out.TruncSide = TextTruncSide;
    return out;
}

} // namespace rs
