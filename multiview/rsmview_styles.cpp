// The thumbnail view's styles: a style with the texts, zoom, spacing and borders that suit
// it, and the steps through the styles that the wheel takes.
#include <algorithm>

#include "rsmath.h"
#include "rsmview.h"

namespace rs {

void TRSCustomMView::SetStyleEx(TRSMStyle aStyle, TRSRastrumMViewDefaultText TopText,
                                TRSRastrumMViewDefaultText InfoText, TRSRastrumMViewDefaultText BottomText,
                                double iThumbZoom, bool bAdjustSpacing, bool bAdjustStyle, bool bAdjustFont,
                                bool bAdjustGrid) {
    using enum TRSRastrumMViewDefaultText;
    LockUpdate();
    struct TUnlock {
        TRSCustomMView& V;
        ~TUnlock() { V.UnlockUpdate(); }
    } unlock{*this};
    ClearAllImageCaches();
    fStyle = aStyle;
    const bool wide = aStyle == TRSMStyle::rsmsFlatAndWide;
    const bool list = aStyle == TRSMStyle::rsmsColumns || aStyle == TRSMStyle::rsmsFilenames;
    if (iThumbZoom == 0)
        iThumbZoom = wide ? 50 : list ? -24 : 100;
    SetZoom(iThumbZoom);
    const bool compact = aStyle == TRSMStyle::rsmsFilenames ||
                         (wide && ThumbSizeInfo(TRSThumbSizeType::itsCell).Y < 30 && TopText == rsdtNone &&
                          InfoText == rsdtNone && BottomText != rsdtNone);
    const bool tight = aStyle == TRSMStyle::rsmsColumns || compact;
    if (bAdjustFont) {
        TFontStyles st = fTopTextFont.Style();
        if (wide && InfoText != rsdtNone && BottomText != rsdtNone)
            st.Include(TFontStyle::fsBold);
        else
            st.Exclude(TFontStyle::fsBold);
        fTopTextFont.SetStyle(st);
    }
    if (bAdjustStyle) {
        if (tight)
            SetThumbnailsBorderWidth(0);
        else if (fThumbnailsBorderWidth == 0)
            SetThumbnailsBorderWidth(1);
        TRSMThumbnailOptionsEx o = fThumbnailOptionsEx;
        if (list)
            o.Include(TRSMThumbnailOptionEx::rstxOnlyShowIcons);
        else
            o.Exclude(TRSMThumbnailOptionEx::rstxOnlyShowIcons);
        SetThumbnailOptionsEx(o);
    }
    if (bAdjustSpacing) {
        const int32_t gap = tight                                        ? 2
                            : fSoftShadow.Enabled                        ? 0
                            : wide || aStyle == TRSMStyle::rsmsFilenames ? 4
                                                                         : 6;
        SetUpperGap(gap);
        SetBottomGap(gap);
        SetLeftGap(gap);
        SetRightGap(-1);
        if (tight) {
            SetVertBorder(0);
            SetHorizBorder(0);
            SetTextMargin(std::max(fTextMargin, 6));
        } else {
            if (fVertBorder == 0)
                SetVertBorder(8);
            if (fHorizBorder == 0)
                SetHorizBorder(8);
            if (fTextMargin > 4)
                SetTextMargin(4);
        }
        SetTextBlockWidth(-1);
    }
    if (bAdjustGrid)
        SetGridWidth(wide ? 1 : -1);
    SetDefaultTopText(TopText);
    SetDefaultInfoText(InfoText);
    SetDefaultBottomText(BottomText);
}

void TRSCustomMView::SetModernStyling(bool bAutoGridWidth, int32_t iThumbWidth, int32_t iThumbHeight,
                                      bool bSoftShadow, bool DarkColors) {
    LockUpdate();
    struct TUnlock {
        TRSCustomMView& V;
        ~TUnlock() { V.UnlockUpdate(); }
    } unlock{*this};
    fStyle = TRSMStyle::rsmsFlat;
    fSoftShadow.Radius = 2.0;
    fSoftShadow.SetOffsetX(1);
    fSoftShadow.SetOffsetY(1);
    fSoftShadow.Intensity = 50;
    fSoftShadow.Enabled = bSoftShadow;
    SetBackground(DarkColors ? ToColor(0x202020) : clWindow);
    fThumbnailsBackgroundSelected = DarkColors ? ToColor(0x777777) : ToColor(0xFCEADA);
    fThumbnailsBackgroundHover = DarkColors ? ToColor(0x4D4D4D) : ToColor(0xFFF3E5);
    fSelectionColor = DarkColors ? ToColor(0x3C3C3C) : ToColor(0xCEA27D);
    if (DarkColors || fTopTextFont.Color() != clWindowText)
        for (TFont* f : {&fTopTextFont, &fInfoTextFont, &fBottomTextFont})
            f->SetColor(DarkColors ? clWhite : clWindowText);
    fThumbnailsBorderColor = DarkColors ? ToColor(0x202020) : clBtnFace;
    fThumbnailsBackground = clNone;
    fTextMargin = 4;
    fHorizBorder = 8;
    fVertBorder = 8;
    const int32_t gap = bSoftShadow ? 0 : 6;
    fUpperGap = fBottomGap = fLeftGap = gap;
    fRightGap = -1;
    fTextBackgroundStyle = TBrushStyle::bsClear;
    fThumbnailsInternalBorder = false;
    if (iThumbWidth != 0 || iThumbHeight != 0) {
        SetThumbWidth(iThumbWidth);
        SetThumbHeight(iThumbHeight);
        ClearAllImageCaches();
    }
    if (bAutoGridWidth)
        fGridWidth = fCurrentGridWidth = -1;
    ClearAllImageCaches();
    InvalidateClient();
}

int32_t TRSCustomMView::GetViewStyleIndex() const {
    switch (fStyle) {
    case TRSMStyle::rsmsColumns:
        return 0;
    case TRSMStyle::rsmsFilenames:
        return 1;
    case TRSMStyle::rsmsFlatAndWide:
        return 2;
    default:
        return 3 + std::max(0, TruncToInt32((fZoom - 100) / 50));
    }
}

void TRSCustomMView::SetViewStyleIndex(int32_t i) {
    if (i < 0 || i > 11)
        return;
    {
        LockUpdate();
        struct TUnlock {
            TRSCustomMView& V;
            ~TUnlock() { V.UnlockUpdate(); }
        } unlock{*this};
        if (i == 0)
            SetStyle(TRSMStyle::rsmsColumns);
        else if (i == 1)
            SetStyle(TRSMStyle::rsmsFilenames);
        else if (i == 2)
            SetStyle(TRSMStyle::rsmsFlatAndWide);
        else {
            fZoom = 50.0 * i - 50;
            SetStyle(TRSMStyle::rsmsFlat);
        }
    }
    DoViewChange(2);
}

} // namespace rs
