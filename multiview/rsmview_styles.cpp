// The thumbnail view's styles: a style with the texts, zoom, spacing and borders that suit
// it, and the steps through the styles that the wheel takes.
#include <algorithm>

#include "datetime.h"
#include "forms.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsmcelllook.h"
#include "rsmentrytexts.h"
#include "rsmlayoutsettings.h"
#include "rsmsgwords.h"
#include "rsmview.h"
#include "rsmview_p.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxwindowsfunctions.h"
#include "sysutils.h"

namespace rs {

void TRSCustomMView::SetStyleEx(TRSMStyle aStyle, TRSRastrumMViewDefaultText TopText,
                                TRSRastrumMViewDefaultText InfoText, TRSRastrumMViewDefaultText BottomText,
                                double iThumbZoom, bool bAdjustSpacing, bool bAdjustStyle, bool bAdjustFont,
                                bool bAdjustGrid) {
    using enum TRSRastrumMViewDefaultText;
    TUpdateScope locked(*this);
    ClearAllImageCaches();
    fParts->Layout->Style = aStyle;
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
        TFontStyles st = fParts->Layout->TopTextFont.Style();
        if (wide && InfoText != rsdtNone && BottomText != rsdtNone)
            st.Include(TFontStyle::fsBold);
        else
            st.Exclude(TFontStyle::fsBold);
        fParts->Layout->TopTextFont.SetStyle(st);
    }
    if (bAdjustStyle) {
        if (tight)
            SetThumbnailsBorderWidth(0);
        else if (fParts->Look->ThumbnailsBorderWidth == 0)
            SetThumbnailsBorderWidth(1);
        SetThumbnailOption(TRSMThumbnailOptionEx::rstxOnlyShowIcons, list);
    }
    if (bAdjustSpacing) {
        const int32_t gap = tight                                        ? 2
                            : fParts->Layout->SoftShadow.Enabled         ? 0
                            : wide || aStyle == TRSMStyle::rsmsFilenames ? 4
                                                                         : 6;
        SetUpperGap(gap);
        SetBottomGap(gap);
        SetLeftGap(gap);
        SetRightGap(-1);
        if (tight) {
            SetVertBorder(0);
            SetHorizBorder(0);
            SetTextMargin(std::max(fParts->Layout->TextMargin, 6));
        } else {
            if (fParts->Layout->VertBorder == 0)
                SetVertBorder(8);
            if (fParts->Layout->HorizBorder == 0)
                SetHorizBorder(8);
            if (fParts->Layout->TextMargin > 4)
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
    TUpdateScope locked(*this);
    fParts->Layout->Style = TRSMStyle::rsmsFlat;
    fParts->Layout->SoftShadow.Radius = 2.0;
    fParts->Layout->SoftShadow.SetOffsetX(1);
    fParts->Layout->SoftShadow.SetOffsetY(1);
    fParts->Layout->SoftShadow.Intensity = 50;
    fParts->Layout->SoftShadow.Enabled = bSoftShadow;
    SetBackground(DarkColors ? ToColor(0x202020) : clWindow);
    fParts->Look->ThumbnailsBackgroundSelected = DarkColors ? ToColor(0x777777) : ToColor(0xFCEADA);
    fParts->Look->ThumbnailsBackgroundHover = DarkColors ? ToColor(0x4D4D4D) : ToColor(0xFFF3E5);
    fParts->Look->SelectionColor = DarkColors ? ToColor(0x3C3C3C) : ToColor(0xCEA27D);
    if (DarkColors || fParts->Layout->TopTextFont.Color() != clWindowText)
        for (TFont* f :
             {&fParts->Layout->TopTextFont, &fParts->Layout->InfoTextFont, &fParts->Layout->BottomTextFont})
            f->SetColor(DarkColors ? clWhite : clWindowText);
    fParts->Look->ThumbnailsBorderColor = DarkColors ? ToColor(0x202020) : clBtnFace;
    fParts->Look->ThumbnailsBackground = clNone;
    fParts->Layout->TextMargin = 4;
    fParts->Layout->HorizBorder = 8;
    fParts->Layout->VertBorder = 8;
    const int32_t gap = bSoftShadow ? 0 : 6;
    fParts->Layout->UpperGap = fParts->Layout->BottomGap = fParts->Layout->LeftGap = gap;
    fParts->Layout->RightGap = -1;
    fParts->Look->TextBackgroundStyle = TBrushStyle::bsClear;
    fParts->Look->ThumbnailsInternalBorder = false;
    if (iThumbWidth != 0 || iThumbHeight != 0) {
        SetThumbWidth(iThumbWidth);
        SetThumbHeight(iThumbHeight);
        ClearAllImageCaches();
    }
    if (bAutoGridWidth)
        fParts->Layout->GridWidth = fParts->Layout->CurrentGridWidth = -1;
    ClearAllImageCaches();
    InvalidateClient();
}

int32_t TRSCustomMView::GetViewStyleIndex() const {
    switch (fParts->Layout->Style) {
    case TRSMStyle::rsmsColumns:
        return 0;
    case TRSMStyle::rsmsFilenames:
        return 1;
    case TRSMStyle::rsmsFlatAndWide:
        return 2;
    default:
        return 3 + std::max(0, TruncToInt32((fParts->Layout->Zoom - 100) / 50));
    }
}

void TRSCustomMView::SetViewStyleIndex(int32_t i) {
    if (i < 0 || i > 11)
        return;
    {
        TUpdateScope locked(*this);
        if (i == 0)
            SetStyle(TRSMStyle::rsmsColumns);
        else if (i == 1)
            SetStyle(TRSMStyle::rsmsFilenames);
        else if (i == 2)
            SetStyle(TRSMStyle::rsmsFlatAndWide);
        else {
            fParts->Layout->Zoom = 50.0 * i - 50;
            SetStyle(TRSMStyle::rsmsFlat);
        }
    }
    DoViewChange(2);
}

// ---------------------------------------------------------------------------------------
// Text columns

// What the text columns (rsmtextcolumns.h) ask of the view.
class TRSCustomMView::TColumnsHost final : public IRSMTextColumnsHost {
  public:
    explicit TColumnsHost(TRSCustomMView& View) : V(View) {}
    TRSMLayout ColumnsLayout() override { return V.LayoutParams(); }
    TRSMLayoutSettings& ColumnsSettings() override { return *V.fParts->Layout; }
    TRSMCellLook& ColumnsLook() override { return *V.fParts->Look; }
    TRSViewBackgroundParams ColumnsBackground() override { return V.ThemedBackgroundParams(); }
    void ColumnsCaptionText(TRSRastrumMViewDefaultText Kind, TRSMTextPos Position,
                            std::string& Caption) override {
        Caption = DefaultTextCaption(Kind);
        V.DoGetText(-1, Caption, Position);
    }
    void ColumnsCaptionLook(TRSMTextPos Position, std::string& Caption, TFont& Font, TBrushStyle& BackStyle,
                            TColor& BackColor, TRSMTruncSide& TruncSide) override {
        if (V.OnGetTextEx)
            V.OnGetTextEx(&V, -1, Position, Caption, Font, BackStyle, BackColor, TruncSide);
    }
    void ColumnsPaintCaption(TCanvas& Canvas, const TRect& Rect, int32_t Col) override {
        V.PaintColumnHeader(Canvas, Rect, Col);
    }
    bool ColumnsEnabled() override { return V.Enabled(); }
    int32_t ColumnsIndent() override { return V.CheckboxIndent(); }
    double ColumnsDPI() override { return V.DPIFactor(); }
    int32_t ColumnsClientWidth() override { return V.ClientWidth(); }
    void ColumnsSplitCursor() override { V.SetControlCursor(crHSplit); }
    void ColumnsRelayout(bool UpdateCache) override { V.UpdateEx(UpdateCache, false); }
    void ColumnsSetDefaultTexts(const std::array<TRSRastrumMViewDefaultText, 3>& Kinds) override {
        TUpdateScope locked(V);
        V.SetDefaultTopText(Kinds[0]);
        V.SetDefaultBottomText(Kinds[1]);
        V.SetDefaultInfoText(Kinds[2]);
    }

  private:
    TRSCustomMView& V;
};

std::unique_ptr<IRSMTextColumnsHost> TRSCustomMView::NewColumnsHost(TRSCustomMView& View) {
    return std::make_unique<TColumnsHost>(View);
}

TRSCustomMView::TRSRastrumMViewCols TRSCustomMView::TextColumns() const {
    return fParts->Columns->Kinds();
}

void TRSCustomMView::SetTextColumns(TRSRastrumMViewCols Value) {
    fParts->Columns->SetKinds(Value);
}

void TRSCustomMView::SetTextColumnWidths(int32_t Col, int32_t Value) {
    fParts->Columns->SetWidth(Col, Value);
}

TMsgLanguageWords TRSCustomMView::DefaultTextCaptionWord(TRSRastrumMViewDefaultText Kind) {
    return TRSMEntryTexts::CaptionWord(Kind);
}

std::string TRSCustomMView::DefaultTextCaption(TRSRastrumMViewDefaultText Kind) {
    return GetMsgWord(DefaultTextCaptionWord(Kind));
}

// ---------------------------------------------------------------------------------------
// Form resources

bool TRSCustomMView::IsStored(const std::string& Name) const {
    const std::string cls = ClassName();
    const bool folder = cls == "TRastrumFolderMView", layer = cls == "TRastrumLayerMView";
    if (Name == "RastrumVersion")
        return false;
    if (Name == "ThumbWidth" || Name == "ThumbHeight") {
        const int32_t d = folder ? 130 : layer ? 120 : 100;
        return fParts->Layout->ThumbWidth != d || fParts->Layout->ThumbHeight != d;
    }
    if (Name == "HorizBorder" || Name == "VertBorder") {
        const int32_t d = folder || layer ? 8 : 4;
        return fParts->Layout->HorizBorder != d || fParts->Layout->VertBorder != d;
    }
    if (Name == "BottomGap" || Name == "UpperGap" || Name == "LeftGap") {
        const int32_t d = folder ? 6 : layer ? 4 : 0;
        return fParts->Layout->BottomGap != d || fParts->Layout->UpperGap != d ||
               fParts->Layout->LeftGap != d;
    }
    const TFont* font = Name == "TopTextFont"      ? &fParts->Layout->TopTextFont
                        : Name == "InfoTextFont"   ? &fParts->Layout->InfoTextFont
                        : Name == "BottomTextFont" ? &fParts->Layout->BottomTextFont
                                                   : nullptr;
    if (!font)
        return true;
    if (fParts->ParentFont)
        return false;
    // The default is the desktop's icon font at the height the view gives it.
    const TFont& icon = Screen().IconFont();
    const int32_t height = -RoundToInt32(icon.Size() * 96.0 / 72);
    return font->Charset() != icon.Charset() || font->Color() != icon.Color() || font->Height() != height ||
           font->Name() != icon.Name() || !(font->Style() == icon.Style());
}

bool TRSCustomMView::ReadLegacyProperty(const std::string& Name, const std::string& Value) {
    const auto readBool = [&Value](bool& Out) {
        if (SameText(Value, "True"))
            Out = true;
        else if (SameText(Value, "False"))
            Out = false;
        else
            return false;
        return true;
    };
    bool b = false;
    int32_t n = 0;
    if (Name == "DrawImageBackground") {
        if (!readBool(b))
            return false;
        SetDrawImageBackground(b);
        return true;
    }
    if (Name == "SideGap") {
        if (!TryStrToInt(Value, n))
            return false;
        SetSideGap(n);
        return true;
    }
    if (Name == "FlatScrollBars" || (Name == "EnableMultiSelect" && ClassName() == "TRastrumLayerMView"))
        return readBool(b);
    return Name == "FilenameFilter";
}

void TRSCustomMView::SetThumbnailOption(TRSMThumbnailOptionEx Option, bool On) {
    TRSMThumbnailOptionsEx o = fParts->Layout->ThumbnailOptionsEx;
    if (On)
        o.Include(Option);
    else
        o.Exclude(Option);
    SetThumbnailOptionsEx(o);
}

// ---------------------------------------------------------------------------------------
// Design-time preview

namespace {
// The demo pictures: shape and fill colour.
struct TDemoShape {
    TRSShape Shape;
    uint32_t Color;
};
constexpr TDemoShape kDemoShapes[] = {
    {TRSShape::rssFlower2, 0x32CD9A},
    {TRSShape::rssMusic, 0x8B3D48},
    {TRSShape::rssLightningLeft, 0x00D7FF},
    {TRSShape::rssFemale, 0x00FC7C},
    {TRSShape::rssMale, 0x4F4F2F},
    {TRSShape::rssStar5, 0x328EFE},
    {TRSShape::rssThoughtBubbleLeft, 0xEBCE87},
    {TRSShape::rssHeart, 0x3539E5},
    {TRSShape::rssShootingArrowSE, 0xFF901E},
    {TRSShape::rssExplosion, 0x7DBEFF},
    {TRSShape::rssPower, 0x7FFF00},
    {TRSShape::rssCrown, 0x00D7FF},
    {TRSShape::rssBadge, 0xD670DA},
    {TRSShape::rssHandPointRight, 0xED9564},
    {TRSShape::rssSpeechBubbleLeftOutShort, 0x008080},
    {TRSShape::rssDoubleHeart, 0x1E69D2},
    {TRSShape::rssCloud, 0x908070},
    {TRSShape::rssCandy, 0x20A5DA},
};
constexpr int32_t kDemoShapeCount = static_cast<int32_t>(std::size(kDemoShapes));

// A 250 x 200 picture of the shape on a transparent ground.
void DrawDemoShape(TRSBitmap& B, const TDemoShape& D) {
    B.Allocate(250, 200, TRSPixelFormat::rs24RGB);
    B.Fill(static_cast<double>(0xFFFFFF));
    if (TRSCanvas* c = B.RSCanvas())
        DrawShape(*c, D.Shape, 5, 5, 240, 190, 1, clNone, 0, ToColor(D.Color), clNone,
                  TRSGDIPlusGradient::gpgNone, true, 0, 0, 255, 255);
    // What the shape did not cover stays transparent.
    TRSBitmap* alpha = B.AlphaChannel();
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB p = B.GetPixels(x, y);
            alpha->SetPixels(
                x, y, p.r == 255 && p.g == 255 && p.b == 255 ? TRGB{} : TRGB{.b = 255, .g = 255, .r = 255});
        }
}
} // namespace

void TRSCustomMView::SetDesigning(bool Value) {
    if (Value == fParts->Designing)
        return;
    fParts->Designing = Value;
    if (fParts->Designing)
        ShowDesignPreview(DesignTimeView(), -1);
}

void TRSCustomMView::ShowDesignPreview(TRSDesignTimeView PreviewMode, int32_t Count) {
    switch (PreviewMode) {
    case TRSDesignTimeView::dvBlank:
        Clear();
        return;
    case TRSDesignTimeView::dvDemoPreview: {
        if (Count == -1) {
            Clear();
            Count = kDemoShapeCount;
        }
        TUpdateScope locked(*this);
        for (int32_t i = 0; i < Count; ++i) {
            const TDemoShape& d = kDemoShapes[i % kDemoShapeCount];
            TRSBitmap b;
            DrawDemoShape(b, d);
            const int32_t idx = AppendImageEx(&b);
            SetImageFileName(idx, GetShapeName(d.Shape) + ".jpg");
            if (TRSImageInfo* info = ImageInfo(idx)) {
                info->CreateDate = info->EditDate = Now();
                info->FileSize = 100;
            }
        }
        SetSelectedImage(0);
        return;
    }
    case TRSDesignTimeView::dvLivePreview: {
        TUpdateScope locked(*this);
        Clear();
        const int32_t limit = Count <= 0 ? 20 : Count;
        using enum TRSRastrumMViewDefaultText;
        FillFromDirectory(GetPicturesFolderPath(), limit, false, "", false, "", false, true, rsdtNone,
                          rsdtNone, rsdtNone, false, false, "");
        if (ImageCount() < 5)
            FillFromDirectory(GetCurrentDir(), limit, false, "", false, "", false, true, rsdtNone, rsdtNone,
                              rsdtNone, false, false, "");
        SetSelectedImage(0);
        return;
    }
    }
}

} // namespace rs
