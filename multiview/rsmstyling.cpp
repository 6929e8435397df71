// The thumbnail view's styling: the layout setters, the text lines' heights, the arrangement,
// the styles, the design-time preview and the form resources' questions.
#include "rsmstyling.h"

#include <algorithm>
#include <cmath>

#include "datetime.h"
#include "forms.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rsmcelllook.h"
#include "rsmlayoutsettings.h"
#include "rsmultibitmap.h"
#include "rssettings.h"
#include "rsview.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxtransitions.h"
#include "rsxwindowsfunctions.h"
#include "sysutils.h"

namespace rs {

using enum TRSMThumbnailOptionEx;

// ---------------------------------------------------------------------------------------
// Measures

double TRSMStyling::DPIFactor() const {
    // Anything but rsdsEnabled leaves the measures unscaled, whatever the screen says.
    if (GetGlobalSettings()->AutoScale() != TRSDPIScaling::rsdsEnabled)
        return 1;
    return H.ScreenScale();
}

int32_t TRSMStyling::MeasureTextLine(const TFont& Font) const {
    const double f = DPIFactor();
    // Points become pixels at 96 to the inch, a third is added for the line, and only the rounded
    // result is scaled. A 9 point font gives 12, then 16 pixels; at a factor of 1.5 with a text
    // margin of 4 the line is 24 + 2 + 4 = 30 high. The margin itself is not scaled.
    const int64_t px = Round(Font.Size() / 72.0 * 96 * 1.333);
    return RoundToInt32(px * f + 2 + S.Layout.TextMargin);
}

TRSMLayout TRSMStyling::Layout() const {
    TRSMLayout L;
    // The result is a picture of the settings at this moment and does not follow later changes. A
    // method that alters a setting calls Layout() again before measuring, as ArrangeThumbnails
    // does after setting the grid width.
    S.Layout.FillLayout(L, [this](const TFont& Font) { return MeasureTextLine(Font); });
    L.DPIFactor = DPIFactor();
    H.WindowLayout(L);
    L.VScrollWidth = GetGlobalSettings()->VScrollWidth();
    return L;
}

TRect TRSMStyling::Gaps() const {
    const TRSMGaps g = ThumbGaps(Layout());
    return TRect{g.Left, g.Top, g.Right, g.Bottom};
}

// ---------------------------------------------------------------------------------------
// Setters

void TRSMStyling::SetThumbnailSize(int32_t Width, int32_t Height, bool SetImageSize) {
    // Here the caller gives the size of the image, not of the cell, so what the cell has around
    // its image is added. If the zoomed cell is 120 x 140 and its image 100 x 90, asking for 200 x
    // 150 stores 220 x 200. Zero or negative sizes are stored as they are.
    if (SetImageSize && Width > 0 && Height > 0) {
        const TRSMLayout L = Layout();
        const TPoint z = ZoomedCell(L);
        const TPoint img = ThumbSizeInfo(L, TRSThumbSizeType::itsImage, true);
        Width += z.X - img.X;
        Height += z.Y - img.Y;
    }
    S.Layout.ThumbWidth = Width;
    S.Layout.ThumbHeight = Height;
    H.Refresh(true);
}

void TRSMStyling::SetZoom(double Value) {
    // The zoom is divided by below and in later calls, so zero, infinity and NaN must not get into
    // the settings.
    if (Value == 0 || !std::isfinite(Value))
        return;
    // A negative value is a wanted thumbnail height in pixels and is turned into a percentage: -24
    // with an effective height of 100 becomes 24, with a height of 120 it becomes 20.
    if (Value < 0)
        Value = -Value / EffectiveThumbHeight(Layout()) * 100;
    S.Layout.CurrentGridWidth = S.Layout.GridWidth;
    if (Value != 100)
        S.Layout.CurrentGridWidth = CalcGridWidth(Layout());
    // The scroll position is scaled along with the zoom, so that the same part of the view stays
    // in sight: going from 100 to 200 percent moves a position of 300 to 600. It is read before
    // the new zoom is stored and set afterwards.
    const double old = S.Layout.Zoom / 100, now = Value / 100;
    const TPoint pos = H.ScrollPos();
    const int32_t x = RoundToInt32(pos.X / old * now), y = RoundToInt32(pos.Y / old * now);
    S.Layout.Zoom = Value;
    H.ScrollTo(x, y);
    H.Refresh(true);
}

void TRSMStyling::SetSideGap(int32_t Value) {
    S.Layout.LeftGap = S.Layout.RightGap = Value;
    H.Refresh(true);
}

void TRSMStyling::SetTextMargin(int32_t Value) {
    // The margin is part of a measured line's height, so shown lines go back to -13 to be measured
    // again, while a hidden line, at 0, stays hidden.
    S.Layout.TextMargin = std::max(0, Value);
    for (int32_t* h : {&S.Layout.TopTextHeight, &S.Layout.BottomTextHeight})
        if (*h != 0)
            *h = -13;
    H.Refresh(true);
}

void TRSMStyling::SetGridWidth(int32_t Value) {
    // The width in force is set along with the setting; ArrangeThumbnails starts from GridWidth
    // again on each run.
    S.Layout.CurrentGridWidth = Value;
    Store(S.Layout.GridWidth, Value, false);
}

void TRSMStyling::SetStyle(TRSMStyle Value) {
    if (S.Layout.Style == Value)
        return;
    // Without automatic adjustment only the style itself changes. Otherwise SetStyleEx also sets
    // zoom, texts, spacing and grid to suit it, but leaves the font alone, since its bAdjustFont
    // is false in the calls below.
    if (!S.AutoAdjustStyle) {
        S.Layout.Style = Value;
        H.ClearCaches();
        H.Refresh(true);
        return;
    }
    using enum TRSRastrumMViewDefaultText;
    if (Value == TRSMStyle::rsmsFlatAndWide)
        SetStyleEx(Value, rsdtFilename, rsdtFileCreateDate, rsdtImageDimAndSize, 50, true, true, false, true);
    else if (Value == TRSMStyle::rsmsColumns)
        SetStyleEx(Value, rsdtFilename, rsdtImageDimAndSize, rsdtFileCreateDate, -24, true, true, false,
                   true);
    else
        SetStyleEx(Value, rsdtNone, rsdtNone, rsdtFilename, 0, true, true, false, true);
}

void TRSMStyling::SetDisplayMode(TRSMDisplayMode Value) {
    H.HideHint();
    // Asked before the test for an unchanged mode, so the host hears of a request for the current
    // mode too. When it answers true the mode stays as it is.
    if (H.KeepForPlayback(Value))
        return;
    if (Value == S.Layout.DisplayMode)
        return;
    S.Layout.DisplayMode = Value;
    H.Refresh(true);
}

void TRSMStyling::SetVisibleFrame(int32_t Value) {
    // An index outside the entries is ignored rather than brought into range.
    if (Value == H.Frame() || Value < 0 || Value >= H.EntryCount())
        return;
    const TPoint client = H.ClientSize();
    // A client area of one pixel or less in either direction has nothing to show a transition on,
    // so the frame just changes.
    TRSTransitionEffects* e = client.X <= 1 || client.Y <= 1 ? nullptr : H.Transition();
    if (!e) {
        H.SetFrame(Value);
        H.Refresh(false);
        return;
    }
    // The client area as it is, then as it will be: the engine goes from one to the other
    // and shows its frames at the client origin.
    e->SetSizes(client.X, client.Y);
    H.PaintClient(*e->SourceShot());
    H.SetFrame(Value);
    // This path makes no H.Refresh, so the arrangement is run here, after the frame has changed
    // and before the second shot is painted.
    ArrangeThumbnails();
    H.PaintClient(*e->TargetShot());
    e->Run(true);
}

void TRSMStyling::SetThumbnailOptionsEx(const TRSMThumbnailOptionsEx& Value) {
    // The options found in just one of the two sets: going from {A, B} to {B, C} gives {A, C}.
    const TRSMThumbnailOptionsEx changed =
        (Value - S.Layout.ThumbnailOptionsEx) + (S.Layout.ThumbnailOptionsEx - Value);
    if (changed.Contains(rstxOnlyShowIcons))
        H.ClearCaches();
    S.Layout.ThumbnailOptionsEx = Value;
    // Of the changed options only these four ask for a refresh here; a change of any other is
    // stored without one.
    if (changed.Contains(rstxFillWithImgBackground) || changed.Contains(rstxCenterThumbnailColumn) ||
        changed.Contains(rstxCenterSingleFrame) || changed.Contains(rstxAutoPadThumbnailColumns))
        H.Refresh(true);
}

void TRSMStyling::SetThumbnailOption(TRSMThumbnailOptionEx Option, bool On) {
    // The change is made on a copy and handed to the setter, which compares it with the stored
    // set. Changing the stored set directly would leave it no difference to act on.
    TRSMThumbnailOptionsEx o = S.Layout.ThumbnailOptionsEx;
    if (On)
        o.Include(Option);
    else
        o.Exclude(Option);
    SetThumbnailOptionsEx(o);
}

void TRSMStyling::SetFilter(const std::string& Value) {
    if (Value == S.Layout.Filter)
        return;
    // The selection moves to the nearest image the new filter shows, looking back first
    // (the refresh alone would look forward first).
    TLocked locked(H);
    S.Layout.Filter = Value;
    // This marks each entry as filtered or not by the new filter, so it must run before
    // EntryFiltered and NearestShown are asked. If nothing is shown at all, the current entry
    // stays as it was.
    ArrangeThumbnails();
    const int32_t cur = H.Current();
    if (cur >= 0 && H.EntryFiltered(cur))
        if (const int32_t near = H.NearestShown(cur); near >= 0 && !H.EntryFiltered(near))
            H.Select(near);
}

void TRSMStyling::SetThumbnailResampleFilter(TResampleFilter Value) {
    S.Layout.ThumbnailResampleFilter = Value;
    // Outside design time this does nothing, and the new filter is only stored.
    DesignTimeViewChanged();
}

// ---------------------------------------------------------------------------------------
// The text lines

void TRSMStyling::TextFontChanged(TRSMTextPos Line) {
    // A font of its own ends the following of the parent's font, and from then on IsStored
    // compares the fonts instead of answering false.
    S.ParentFont = false;
    // The line's value serves as index: 0 top, 1 bottom, 2 info, the same order as in DefaultText
    // and in the array below.
    const int k = static_cast<int>(Line);
    const int32_t heights[3] = {S.Layout.TopTextHeight, S.Layout.BottomTextHeight, S.Layout.InfoTextHeight};
    // Changing a font must not show or hide a line. It counts as shown when it has a default kind
    // or a height other than 0, the latter covering lines that show only entries' own texts.
    UpdateTextHeight(Line,
                     S.Layout.DefaultText[k] != TRSRastrumMViewDefaultText::rsdtNone || heights[k] != 0);
    if (S.Designing)
        H.RepaintNow();
}

// A shown line is measured from its font when the layout next runs (-13), so the height
// always follows the font, the margin and the screen's scale of that moment.
void TRSMStyling::UpdateTextHeight(TRSMTextPos Line, bool Show) {
    int32_t& h = Line == TRSMTextPos::rsmtpTop      ? S.Layout.TopTextHeight
                 : Line == TRSMTextPos::rsmtpBottom ? S.Layout.BottomTextHeight
                                                    : S.Layout.InfoTextHeight;
    h = Show ? -13 : 0;
    H.Refresh(false);
}

// ---------------------------------------------------------------------------------------
// Arrangement

bool TRSMStyling::IsFilteredOut(const std::string& FileName, int32_t idx) {
    bool show = true;
    // A filter such as "#..." chooses by the entry's index, any other by its file name. A lone "#"
    // is still matched as a name.
    if (S.Layout.Filter.size() > 1 && S.Layout.Filter[0] == '#')
        show = IsIndexInFilter(idx, S.Layout.Filter);
    else
        show = MatchesNameFilter(FileName, S.Layout.Filter);
    H.FilterEvent(idx, FileName, show);
    return !show;
}

void TRSMStyling::ArrangeThumbnails() {
    TRSMLayoutSettings& St = S.Layout;
    St.CurrentGridWidth = St.GridWidth;
    // The grid width is worked out when zoom and screen scale together differ from 100. A zoom of
    // 100 at a factor of 1.5 gives 150 and is worked out; a zoom of 50 at a factor of 2 gives 100
    // and keeps GridWidth.
    const double dz = DPIFactor() * St.Zoom;
    if (dz != 100)
        St.CurrentGridWidth = CalcGridWidth(Layout());
    // The filter decides first: every other measure depends on how many entries show.
    const bool filtering = H.FilterInForce();
    const int32_t n = H.EntryCount();
    int32_t shown = 0;
    for (int32_t i = 0; i < n; ++i) {
        TRSImageInfo* info = H.Entry(i);
        if (!info)
            continue;
        // With no filter in force IsFilteredOut is not called at all, so no filter event is
        // raised, and entries hidden earlier show again.
        info->Filtered = filtering && IsFilteredOut(info->Filename, i);
        if (!info->Filtered)
            ++shown;
    }
    // Handed over before the layout is taken, so that the measures below do not rest on the count
    // of the previous arrangement.
    H.SetShownCount(shown);
    const TRSMLayout L = Layout();
    const int32_t gw = CalcGridWidth(L);
    const TPoint outer = ThumbSizeInfo(L, TRSThumbSizeType::itsOuter, false);
    const TPoint cell = ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false);
    const TPoint origin = GridOrigin(L);
    const bool grid = St.DisplayMode == TRSMDisplayMode::mdGrid;
    const int32_t xMin =
        std::max(origin.X, St.ThumbnailOptionsEx.Contains(rstxCenterThumbnailColumn) ? EffectiveHorizBorder(L)
                                                                                     : St.HorizBorder);
    const int32_t yMin = std::max(origin.Y, St.VertBorder);
    TPoint extent{0, 0};
    int32_t row = 0, col = 0;
    for (int32_t i = 0; i < n; ++i) {
        TRSImageInfo* info = H.Entry(i);
        if (!info)
            continue;
        if (info->Filtered) {
            // A hidden entry takes no cell, so the next shown one moves up into its place. Its X
            // and Y keep their old values; the -1 tells that they do not count.
            info->row = info->col = -1;
            continue;
        }
        // Right to left mirrors the columns: with 4 columns of 110 pixels the first entry starts
        // at 330, the fourth at 0. The products are taken in 64 bits because many rows of tall
        // cells can exceed 32.
        int64_t x = static_cast<int64_t>(outer.X) * (St.RightToLeft && grid ? gw - col - 1 : col);
        int64_t y = static_cast<int64_t>(outer.Y) * row;
        if (grid) {
            x += xMin;
            y += yMin;
        } else if (St.ThumbnailOptionsEx.Contains(rstxCenterSingleFrame) && L.HasParent) {
            // The frame is centred only where there is room. A client width of 800 and a cell of
            // 500 give 150; a cell of 1000 would give -100, so x stays 0 and the left edge can
            // still be reached.
            x = std::max<int64_t>(x, (L.ClientWidth - cell.X) / 2);
            y = std::max<int64_t>(y, (L.ClientHeight - cell.Y) / 2);
        }
        // Half the 32-bit range leaves room for the cell size added to the extent after the loop.
        info->X = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2));
        info->Y = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2));
        info->row = row;
        info->col = col;
        extent.X = std::max(extent.X, info->X);
        extent.Y = std::max(extent.Y, info->Y);
        ++col;
        // With 3 columns the fifth shown entry gets row 1, column 1. Outside the grid the column
        // goes back to 0 after each entry and the row never moves, so all the frames lie on the
        // same spot.
        if (!grid || col >= gw) {
            col = 0;
            if (grid)
                ++row;
        }
    }
    // Until here the extent is the greatest top left corner; one more cell makes it the far edge.
    // With nothing shown it comes to the size of a single cell.
    extent.X += outer.X;
    extent.Y += outer.Y;
    // True only when no entry is hidden or missing. Entry i then stands in row i / gw and column i
    // % gw: with 4 columns entry 9 is in row 2, column 1.
    const bool inGridOrder = grid && shown == n && n > 0 && H.Entry(0) && H.Entry(n - 1);
    H.Arranged(extent, inGridOrder, ThumbSizeInfo(L, TRSThumbSizeType::itsImage, true), cell);
}

// ---------------------------------------------------------------------------------------
// Styles

void TRSMStyling::SetStyleEx(TRSMStyle aStyle, TRSRastrumMViewDefaultText TopText,
                             TRSRastrumMViewDefaultText InfoText, TRSRastrumMViewDefaultText BottomText,
                             double iThumbZoom, bool bAdjustSpacing, bool bAdjustStyle, bool bAdjustFont,
                             bool bAdjustGrid) {
    using enum TRSRastrumMViewDefaultText;
    TRSMLayoutSettings& St = S.Layout;
    TLocked locked(H);
    H.ClearCaches();
    // Written directly, not through SetStyle: with automatic adjustment that would call this
    // method again.
    St.Style = aStyle;
    const bool wide = aStyle == TRSMStyle::rsmsFlatAndWide;
    const bool list = aStyle == TRSMStyle::rsmsColumns || aStyle == TRSMStyle::rsmsFilenames;
    // Zero stands for the style's own zoom. The -24 of the list styles is a height in pixels,
    // which SetZoom turns into a percentage.
    if (iThumbZoom == 0)
        iThumbZoom = wide ? 50 : list ? -24 : 100;
    SetZoom(iThumbZoom);
    // The cell is measured with the new style and zoom in place, so this test must follow SetZoom.
    // A wide style counts as compact when its cells are under 30 pixels high and only the bottom
    // text shows.
    const bool compact = aStyle == TRSMStyle::rsmsFilenames ||
                         (wide && ThumbSizeInfo(Layout(), TRSThumbSizeType::itsCell, false).Y < 30 &&
                          TopText == rsdtNone && InfoText == rsdtNone && BottomText != rsdtNone);
    const bool tight = aStyle == TRSMStyle::rsmsColumns || compact;
    if (bAdjustFont) {
        // The top line is bold only in the wide style with both other texts present; in every
        // other case bold is taken away again, while the font's other styles stay.
        TFontStyles st = St.TopTextFont.Style();
        if (wide && InfoText != rsdtNone && BottomText != rsdtNone)
            st.Include(TFontStyle::fsBold);
        else
            st.Exclude(TFontStyle::fsBold);
        St.TopTextFont.SetStyle(st);
    }
    if (bAdjustStyle) {
        // Tight styles have no border. Leaving them brings back a width of 1, but a width the user
        // chose other than 0 is kept.
        if (tight)
            H.SetBorderWidth(0);
        else if (S.Look.ThumbnailsBorderWidth == 0)
            H.SetBorderWidth(1);
        SetThumbnailOption(rstxOnlyShowIcons, list);
    }
    if (bAdjustSpacing) {
        // The first match decides: a tight style gets 2 even with the soft shadow on, a flat style
        // gets 0 with the shadow and 6 without.
        const int32_t gap = tight                                        ? 2
                            : St.SoftShadow.Enabled                      ? 0
                            : wide || aStyle == TRSMStyle::rsmsFilenames ? 4
                                                                         : 6;
        Store(St.UpperGap, gap, false);
        Store(St.BottomGap, gap, false);
        Store(St.LeftGap, gap, false);
        Store(St.RightGap, -1, false);
        // Tight cells lose the outer borders and get a text margin of at least 6. The other styles
        // undo this without touching the user's own values: a border is set to 8 only if it is 0,
        // and a margin is only lowered, so 6 becomes 4 while 3 stays.
        if (tight) {
            Store(St.VertBorder, 0, true);
            Store(St.HorizBorder, 0, true);
            SetTextMargin(std::max(St.TextMargin, 6));
        } else {
            if (St.VertBorder == 0)
                Store(St.VertBorder, 8, true);
            if (St.HorizBorder == 0)
                Store(St.HorizBorder, 8, true);
            if (St.TextMargin > 4)
                SetTextMargin(4);
        }
        Store(St.TextBlockWidth, -1, false);
    }
    // The wide style is a single column; -1 leaves the number of columns to be worked out.
    if (bAdjustGrid)
        SetGridWidth(wide ? 1 : -1);
    H.SetDefaultTexts(TopText, InfoText, BottomText);
}

void TRSMStyling::SetModernStyling(bool bAutoGridWidth, int32_t iThumbWidth, int32_t iThumbHeight,
                                   bool bSoftShadow, bool DarkColors) {
    TRSMLayoutSettings& St = S.Layout;
    TRSMCellLook& Lk = S.Look;
    TLocked locked(H);
    // Most values are written straight into the settings rather than through the setters, so the
    // caches are cleared and the client area invalidated once at the end.
    St.Style = TRSMStyle::rsmsFlat;
    St.SoftShadow.Radius = 2.0;
    St.SoftShadow.SetOffsetX(1);
    St.SoftShadow.SetOffsetY(1);
    St.SoftShadow.Intensity = 50;
    St.SoftShadow.Enabled = bSoftShadow;
    H.SetBackground(DarkColors ? ToColor(0x202020) : clWindow);
    Lk.ThumbnailsBackgroundSelected = DarkColors ? ToColor(0x777777) : ToColor(0xFCEADA);
    Lk.ThumbnailsBackgroundHover = DarkColors ? ToColor(0x4D4D4D) : ToColor(0xFFF3E5);
    Lk.SelectionColor = DarkColors ? ToColor(0x3C3C3C) : ToColor(0xCEA27D);
    // Dark colours recolour all three fonts. Light ones do so only when the top font is not in
    // clWindowText, as after an earlier dark call.
    if (DarkColors || St.TopTextFont.Color() != clWindowText)
        for (TFont* f : {&St.TopTextFont, &St.InfoTextFont, &St.BottomTextFont})
            f->SetColor(DarkColors ? clWhite : clWindowText);
    Lk.ThumbnailsBorderColor = DarkColors ? ToColor(0x202020) : clBtnFace;
    Lk.ThumbnailsBackground = clNone;
    St.TextMargin = 4;
    St.HorizBorder = 8;
    St.VertBorder = 8;
    const int32_t gap = bSoftShadow ? 0 : 6;
    St.UpperGap = St.BottomGap = St.LeftGap = gap;
    St.RightGap = -1;
    Lk.TextBackgroundStyle = TBrushStyle::bsClear;
    Lk.ThumbnailsInternalBorder = false;
    // Zero for both keeps the present size. Otherwise both are stored, so a caller changing one
    // side must pass the other as well.
    if (iThumbWidth != 0 || iThumbHeight != 0) {
        Store(St.ThumbWidth, iThumbWidth, false);
        Store(St.ThumbHeight, iThumbHeight, false);
        H.ClearCaches();
    }
    if (bAutoGridWidth)
        St.GridWidth = St.CurrentGridWidth = -1;
    H.ClearCaches();
    H.InvalidateClient();
}

int32_t TRSMStyling::GetViewStyleIndex() const {
    // Three styles have an index of their own; for the rest the index follows the zoom in steps of
    // 50: 100 gives 3, 150 and 199 give 4, and anything below 100 gives 3 too.
    switch (S.Layout.Style) {
    case TRSMStyle::rsmsColumns:
        return 0;
    case TRSMStyle::rsmsFilenames:
        return 1;
    case TRSMStyle::rsmsFlatAndWide:
        return 2;
    default:
        return 3 + std::max(0, TruncToInt32((S.Layout.Zoom - 100) / 50));
    }
}

void TRSMStyling::SetViewStyleIndex(int32_t i) {
    if (i < 0 || i > 11)
        return;
    {
        TLocked locked(H);
        if (i == 0)
            H.SetStyle(TRSMStyle::rsmsColumns);
        else if (i == 1)
            H.SetStyle(TRSMStyle::rsmsFilenames);
        else if (i == 2)
            H.SetStyle(TRSMStyle::rsmsFlatAndWide);
        else {
            // The reverse of GetViewStyleIndex: 3 gives a zoom of 100, 4 gives 150 and 11, the
            // highest index taken, gives 500.
            S.Layout.Zoom = 50.0 * i - 50;
            H.SetStyle(TRSMStyle::rsmsFlat);
        }
    }
    // Told after the inner block has ended its lock, not from within it.
    H.ViewChanged(2);
}

void TRSMStyling::ApplyFolderViewDefaults() {
    TRSMLayoutSettings& St = S.Layout;
    TLocked locked(H);
    // Style and zoom come first because a style may bring its own spacing and texts; the values
    // set further down then replace those.
    H.SetStyle(TRSMStyle::rsmsFlat);
    SetZoom(100);
    H.FolderLoading();
    // This replaces the whole set, so options not named here are switched off.
    SetThumbnailOptionsEx({rstxShowIconForUnknownFormat, rstxShowIconWhileLoading, rstxEnableInternalIcons,
                           rstxStretchSmallImages, rstxAutoPadThumbnailColumns, rstxCenterSingleFrame,
                           rstxShowPreviewWhileDragging});
    // From here on SetStyle changes the style alone and leaves the sizes and gaps set below in
    // place.
    S.AutoAdjustStyle = false;
    // The size of 130, the borders of 8 and the gaps of 6 are also the folder view's defaults in
    // IsStored; a change here must be made there too, or untouched views would be written to the
    // form.
    Store(St.ThumbWidth, 130, false);
    Store(St.ThumbHeight, 130, false);
    using enum TRSRastrumMViewDefaultText;
    H.SetDefaultTexts(rsdtNone, rsdtNone, rsdtFilename);
    St.BottomTextHeight = -13;
    Store(St.HorizBorder, 8, true);
    Store(St.VertBorder, 8, true);
    SetTextMargin(4);
    Store(St.BottomGap, 6, false);
    Store(St.UpperGap, 6, false);
    Store(St.LeftGap, 6, false);
    H.NoPopupMenus();
}

// ---------------------------------------------------------------------------------------
// Design time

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
// Taken from the table, so a shape added there joins the preview without further change.
constexpr int32_t kDemoShapeCount = static_cast<int32_t>(std::size(kDemoShapes));

// A 250 x 200 picture of the shape on a transparent ground.
void DrawDemoShape(TRSBitmap& B, const TDemoShape& D) {
    B.Allocate(250, 200, TRSPixelFormat::rs24RGB);
    // White marks the ground here: the loop below makes exactly these pixels transparent. Without
    // a canvas nothing is drawn and the whole picture ends up transparent.
    B.Fill(static_cast<double>(0xFFFFFF));
    if (TRSCanvas* c = B.RSCanvas())
        DrawShape(*c, D.Shape, 5, 5, 240, 190, 1, clNone, 0, ToColor(D.Color), clNone,
                  TRSGDIPlusGradient::gpgNone, true, 0, 0, 255, 255);
    // What the shape did not cover stays transparent.
    TRSBitmap* alpha = B.AlphaChannel();
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            // Only pure white counts as ground; an edge pixel of 254, 255, 255 is already opaque.
            // A shape coloured 0xFFFFFF would therefore vanish.
            const TRGB p = B.GetPixels(x, y);
            alpha->SetPixels(
                x, y, p.r == 255 && p.g == 255 && p.b == 255 ? TRGB{} : TRGB{.b = 255, .g = 255, .r = 255});
        }
}
} // namespace

void TRSMStyling::SetDesigning(bool Value) {
    if (Value == S.Designing)
        return;
    // Stored first, because DesignTimeViewChanged acts only while this is set. Switching it off
    // therefore leaves the entries of the preview where they are.
    S.Designing = Value;
    DesignTimeViewChanged();
}

void TRSMStyling::DesignTimeViewChanged() {
    if (S.Designing)
        H.ShowDesignPreview(H.DesignTimeView(), -1);
}

void TRSMStyling::ShowDesignPreview(TRSDesignTimeView PreviewMode, int32_t Count) {
    switch (PreviewMode) {
    case TRSDesignTimeView::dvBlank:
        H.ClearEntries();
        return;
    case TRSDesignTimeView::dvDemoPreview: {
        // With -1 the preview replaces the entries and shows each shape once; any other count adds
        // to the entries already there.
        if (Count == -1) {
            H.ClearEntries();
            Count = kDemoShapeCount;
        }
        TLocked locked(H);
        for (int32_t i = 0; i < Count; ++i) {
            // The table repeats when more pictures are wanted than it has shapes: with 18 shapes,
            // picture 18 is the first shape again.
            const TDemoShape& d = kDemoShapes[i % kDemoShapeCount];
            TRSBitmap b;
            DrawDemoShape(b, d);
            const int32_t idx = H.AppendPicture(b, GetShapeName(d.Shape) + ".jpg");
            if (TRSImageInfo* info = H.Entry(idx)) {
                // The picture has no file behind it, so the dates and the size are made up for
                // texts and sorting that use them.
                info->CreateDate = info->EditDate = Now();
                info->FileSize = 100;
            }
        }
        H.Select(0);
        return;
    }
    case TRSDesignTimeView::dvLivePreview: {
        TLocked locked(H);
        H.ClearEntries();
        // Zero and negative counts, the -1 of DesignTimeViewChanged among them, mean 20 pictures.
        const int32_t limit = Count <= 0 ? 20 : Count;
        H.FillFromFolder(GetPicturesFolderPath(), limit);
        // With fewer than 5 entries the current directory is read as well; those already found
        // stay.
        if (H.EntryCount() < 5)
            H.FillFromFolder(GetCurrentDir(), limit);
        H.Select(0);
        return;
    }
    }
}

// ---------------------------------------------------------------------------------------
// Form resources

bool TRSMStyling::IsStored(const std::string& Name) const {
    const TRSMLayoutSettings& St = S.Layout;
    const std::string cls = H.ClassName();
    const bool folder = cls == "TRastrumFolderMView", layer = cls == "TRastrumLayerMView";
    if (Name == "RastrumVersion")
        return false;
    // Width and height are judged as a pair: a folder view of 130 x 100 has both written, though
    // its width is the default. The borders and the gaps below are treated alike.
    if (Name == "ThumbWidth" || Name == "ThumbHeight") {
        const int32_t d = folder ? 130 : layer ? 120 : 100;
        return St.ThumbWidth != d || St.ThumbHeight != d;
    }
    if (Name == "HorizBorder" || Name == "VertBorder") {
        const int32_t d = folder || layer ? 8 : 4;
        return St.HorizBorder != d || St.VertBorder != d;
    }
    if (Name == "BottomGap" || Name == "UpperGap" || Name == "LeftGap") {
        const int32_t d = folder ? 6 : layer ? 4 : 0;
        return St.BottomGap != d || St.UpperGap != d || St.LeftGap != d;
    }
    const TFont* font = Name == "TopTextFont"      ? &St.TopTextFont
                        : Name == "InfoTextFont"   ? &St.InfoTextFont
                        : Name == "BottomTextFont" ? &St.BottomTextFont
                                                   : nullptr;
    // A property not named in this method is always written.
    if (!font)
        return true;
    // A font taken from the parent is not written, whatever its values are.
    if (S.ParentFont)
        return false;
    // The default is the desktop's icon font at the height the view gives it.
    const TFont& icon = Screen().IconFont();
    // Points become pixels at 96 to the inch, negative as the font's height is kept: a 9 point
    // icon font gives -12.
    const int32_t height = -RoundToInt32(icon.Size() * 96.0 / 72);
    return font->Charset() != icon.Charset() || font->Color() != icon.Color() || font->Height() != height ||
           font->Name() != icon.Name() || !(font->Style() == icon.Style());
}

// True means that the property is dealt with, false that its name is unknown here or its value
// cannot be read.
bool TRSMStyling::ReadLegacyProperty(const std::string& Name, const std::string& Value) {
    // Takes True and False in any case; for any other word Out keeps its value and the answer is
    // false.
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
        SetThumbnailOption(rstxFillWithImgBackground, b);
        return true;
    }
    if (Name == "SideGap") {
        if (!TryStrToInt(Value, n))
            return false;
        SetSideGap(n);
        return true;
    }
    // Only the form of the value is checked; nothing in the view is set from it. EnableMultiSelect
    // is accepted in this way for the layer view alone.
    if (Name == "FlatScrollBars" || (Name == "EnableMultiSelect" && H.ClassName() == "TRastrumLayerMView"))
        return readBool(b);
    // Accepted with any value and without effect, while every other unknown name is refused.
    return Name == "FilenameFilter";
}

} // namespace rs
