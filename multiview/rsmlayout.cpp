/*
 * Works out the thumbnail view's geometry from a TRSMLayout, and tests entries against index and
 * name filters. Sizes build up in layers: the effective thumbnail size is zoomed into a cell, a
 * text block may be added beside it, gaps are taken off for the image, and borders give the pitch
 * from which columns, rows and the grid's origin follow. The functions keep no state and recompute
 * from the layout they are given, so its fields must be set beforehand. CurrentGridWidth is -1 for
 * as many columns as fit and 0 for a single row.
 */
#include "rsmlayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "rsbwshadow.h"
#include "rsmath.h"
#include "rsmultibitmap.h"
#include "sysutils.h"

namespace rs {

using enum TRSMThumbnailOptionEx;

TRSMThumbnailOptionsEx DefaultThumbnailOptionsEx() {
    return {rstxShowIconForUnknownFormat, rstxShowIconWhileLoading,    rstxEnableInternalIcons,
            rstxStretchSmallImages,       rstxAutoPadThumbnailColumns, rstxCenterSingleFrame,
            rstxShowPreviewWhileDragging};
}

uint16_t ThumbnailOptionsExToWord(const TRSMThumbnailOptionsEx& Options) {
    return static_cast<uint16_t>(Options.ToBits() & ((1u << TRSMThumbnailOptionExCount) - 1));
}

TRSMThumbnailOptionsEx ThumbnailOptionsExFromWord(uint16_t Value) {
    // Bits at or above the option count are dropped, so a word with unknown high bits still yields
    // only defined options.
    return TRSMThumbnailOptionsEx::FromBits(Value & ((1u << TRSMThumbnailOptionExCount) - 1));
}

int32_t EffectiveThumbWidth(const TRSMLayout& L) {
    if (L.ThumbWidth > 0)
        return L.ThumbWidth;
    // A grid width of 0 or -1 counts as one column here, which also keeps the divisions below from
    // dividing by zero.
    const int32_t g = std::max(L.GridWidth, 1);
    const int32_t narrow = (L.ControlWidth - 4 - L.VScrollWidth - 2 * L.HorizBorder) / g;
    const int32_t wide = (L.ControlWidth - 4 - 2 * L.HorizBorder) / g;
    const int64_t rows = (static_cast<int64_t>(L.FilteredCount) + g - 1) / g;
    const int32_t h = L.ThumbHeight > 0 ? L.ThumbHeight : RoundToInt32(wide * 0.75);
    // The scroll bar's need is judged with the wide size. Ten files in 4 columns make 3 rows; at
    // height 150 and border 10 they take 480, so a control 400 high (386 usable) gets the narrow
    // width and one 600 high the wide.
    const bool needsBar = rows * (static_cast<int64_t>(h) + L.VertBorder) >=
                          static_cast<int64_t>(L.ControlHeight) - L.VertBorder - 4;
    const int32_t w = needsBar || L.ScrollBarsAlwaysVisible ? narrow : wide;
    return std::max(w, 50);
}

int32_t EffectiveThumbHeight(const TRSMLayout& L) {
    if (L.ThumbHeight > 0)
        return L.ThumbHeight;
    // Builds on EffectiveThumbWidth, which estimates its own height and must not call back here,
    // or the two would recurse.
    return RoundToInt32(EffectiveThumbWidth(L) * 0.75);
}

TPoint ZoomedCell(const TRSMLayout& L) {
    const double f = L.Zoom * L.DPIFactor / 100;
    const auto side = [f](int32_t v) {
        // Zoom is a percentage: at 150 with DPIFactor 1, a side of 160 becomes 240. Clamping
        // before the truncation keeps the value within int32_t.
        const double z = std::clamp(v * f, 1.0, 1e9);
        return std::max<int32_t>(1, TruncToInt32(z));
    };
    return {side(EffectiveThumbWidth(L)), side(EffectiveThumbHeight(L))};
}

int32_t ResolveGap(const TRSMLayout& L, int32_t Value, bool Horizontal) {
    // A negative gap is unset. Horizontal ones try the left gap first, then both kinds take the
    // first set one in the order below: with UpperGap 6 and LeftGap -1, an unset right gap becomes
    // 6.
    if (Value >= 0)
        return Value;
    if (Horizontal && L.LeftGap >= 0)
        return L.LeftGap;
    for (int32_t g : {L.UpperGap, L.LeftGap, L.BottomGap, L.RightGap})
        if (g >= 0)
            return g;
    return 0;
}

TRSMGaps ThumbGaps(const TRSMLayout& L) {
    TRSMGaps g;
    g.Left = ResolveGap(L, L.LeftGap, true);
    g.Right = ResolveGap(L, L.RightGap, true);
    g.Top = ResolveGap(L, L.UpperGap, false);
    g.Bottom = ResolveGap(L, L.BottomGap, false);
    if (EffectiveTextBlockWidth(L) > 0) {
        // Text beside the image needs no room above or below it, so both gaps take their average
        // and the image sits midway: 5 and 8 give 6 each.
        g.Top = g.Bottom = (g.Top + g.Bottom) / 2;
    } else if (L.ShowText) {
        // A gap above 12 already holds the room of its text.
        if (L.UpperGap <= 12)
            g.Top += L.TopTextHeight;
        g.Bottom += L.InfoTextHeight;
        if (L.BottomGap <= 12)
            g.Bottom += L.BottomTextHeight;
    }
    return g;
}

int32_t EffectiveTextBlockWidth(const TRSMLayout& L) {
    if (L.Style != TRSMStyle::rsmsFlatAndWide && L.Style != TRSMStyle::rsmsColumns &&
        L.Style != TRSMStyle::rsmsFilenames)
        return 0;
    const TPoint z = ZoomedCell(L);
    // Negative when the zoomed cell is wider than the client area. The minimum below passes that
    // on, and ThumbGaps then lays out as if there were no block.
    const int32_t space = L.ClientWidth - z.X - 2 * L.HorizBorder;
    int32_t wanted;
    if (L.TextBlockWidth >= 0)
        wanted = L.TextBlockWidth;
    else if (L.Style == TRSMStyle::rsmsColumns)
        wanted = ColumnWidth(L, 0) + ColumnWidth(L, 1) + ColumnWidth(L, 2);
    else if (L.CurrentGridWidth == 1)
        wanted = space;
    else if (L.Style == TRSMStyle::rsmsFilenames)
        wanted = 12 * z.Y;
    else
        wanted = 3 * z.X;
    return std::min(space, wanted);
}

int32_t ColumnWidth(const TRSMLayout& L, int32_t Col) {
    if (Col < 0 || Col > 2)
        return 0;
    int32_t b = L.ButtonsExtent;
    int32_t d = L.ClientWidth - ZoomedCell(L).X - 2 * L.HorizBorder;
    // Buttons that would take more than a quarter of the free width get no room.
    if (d / 4 < b)
        b = 0;
    if (L.TextBlockWidth > 0 && L.TextBlockWidth <= d)
        d = L.TextBlockWidth;
    if (d < 1)
        return 0;
    int32_t w[3];
    // The buttons' room counts as fixed width. With d 600, b 40 and widths 200, -1 and 100, f is
    // 340, the automatic column gets 260 and the last 100 + 40, which together fill the 600.
    int64_t f = b;
    int32_t automatic = 0;
    for (int i = 0; i < 3; ++i) {
        w[i] = L.ColumnShown[i] ? L.TextColumnWidths[i] : 0;
        if (w[i] == -1)
            ++automatic;
        else if (w[i] > 0)
            f += w[i];
    }
    // Fixed columns that do not fit shrink in proportion: without buttons, 200 and 400 in a width
    // of 300 become 100 and 200. Setting f to d then leaves nothing for automatic columns.
    if (d < f) {
        for (int32_t& v : w)
            if (v > 0)
                v = static_cast<int32_t>(static_cast<int64_t>(d) * v / f);
        f = d;
    }
    int32_t result = w[Col];
    // A column still at -1 was counted in the loop above, so the divisor is at least 1 here.
    if (result == -1)
        result = static_cast<int32_t>((d - f) / automatic);
    if (b > 0 && result > 0) {
        const int32_t last = w[2] != 0 ? 2 : w[1] != 0 ? 1 : 0;
        if (Col == last)
            result += b;
    }
    return std::max(result, 0);
}

int32_t ColumnHeaderHeight(const TRSMLayout& L) {
    if (L.Style != TRSMStyle::rsmsColumns || L.InfoTextHeight <= 0)
        return 0;
    return L.InfoTextHeight + ResolveGap(L, L.UpperGap, false) + ResolveGap(L, L.BottomGap, false) + 2;
}

int32_t ShadowSizeFor(const TRSMLayout& L, TRSSourceType Source, int32_t Available) {
    if (!L.ShadowEnabled)
        return 0;
    if (Source == TRSSourceType::rsstFileIcon && !L.Options.Contains(rstxShowShadowForIcons))
        return 0;
    if ((Source == TRSSourceType::rsstFolderIcon || Source == TRSSourceType::rsstDeviceIcon) &&
        !L.Options.Contains(rstxShowShadowForFolders))
        return 0;
    const int32_t s = SoftShadowMargin(L.ShadowOffsetX, L.ShadowOffsetY, L.ShadowRadius);
    // A small area gives up a shadow that would take more than half of it: at 40 a margin of 20
    // stays and 21 goes, while from 50 up the margin is kept whatever its size.
    if (s > Available / 2 && Available < 50)
        return 0;
    return s;
}

namespace {

// The cell width without the spacing (ZW plus the text block).
int32_t LayoutCellWidth(const TRSMLayout& L) {
    return std::max(1, ZoomedCell(L).X + EffectiveTextBlockWidth(L));
}

} // namespace

int32_t EffectiveHorizBorder(const TRSMLayout& L) {
    if (!L.Options.Contains(rstxAutoPadThumbnailColumns) || L.Style == TRSMStyle::rsmsFilenames ||
        L.CurrentGridWidth == 1 || L.GridWidth == 0)
        return L.HorizBorder;
    // Uses LayoutCellWidth rather than the outer size of ThumbSizeInfo, which calls this function
    // and would recurse.
    const int32_t step = std::max(1, LayoutCellWidth(L) + L.HorizBorder);
    int32_t n = L.CurrentGridWidth;
    if (n == -1 && L.HasParent)
        n = (L.ClientWidth - L.HorizBorder) / step;
    // Spreads the leftover width over the n + 1 borders. Client width 1000, border 10 and cell 180
    // give 5 columns and 40 left over, so each border grows by 6 to 16. With fewer files than
    // columns the plain border stays.
    if (n > 1 && n <= L.FilteredCount)
        return L.HorizBorder + (L.ClientWidth - L.HorizBorder - step * n) / (n + 1);
    return L.HorizBorder;
}

TPoint ThumbSizeInfo(const TRSMLayout& L, TRSThumbSizeType Data, bool CheckSoftShadow) {
    const TPoint z = ZoomedCell(L);
    int32_t w = z.X, h = z.Y;
    if (Data == TRSThumbSizeType::itsImage) {
        const TRSMGaps g = ThumbGaps(L);
        w -= g.Left + g.Right;
        h -= g.Top + g.Bottom;
        if (CheckSoftShadow) {
            const int32_t s =
                ShadowSizeFor(L, TRSSourceType::rsstDefault, EffectiveThumbHeight(L) - g.Bottom - g.Top);
            w -= s;
            h -= s;
        }
        return {w, h};
    }
    w += EffectiveTextBlockWidth(L);
    if (Data == TRSThumbSizeType::itsOuter) {
        // The outer size is the pitch from one cell to the next, so it holds one border per axis,
        // not two.
        w += EffectiveHorizBorder(L);
        h += L.VertBorder;
    }
    return {std::max(1, w), std::max(1, h)};
}

TPoint DrawnImageArea(const TRSMLayout& L) {
    const TRSMGaps g = ThumbGaps(L);
    const TPoint cell = ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false);
    return {std::max(1, cell.X - EffectiveTextBlockWidth(L) - g.Left - g.Right),
            std::max(1, cell.Y - g.Top - g.Bottom)};
}

int32_t CalcGridWidth(const TRSMLayout& L) {
    if (L.Style == TRSMStyle::rsmsColumns || L.ThumbWidth <= 0)
        return 1;
    if (L.CurrentGridWidth != -1)
        return L.CurrentGridWidth == 0 ? L.FilteredCount : L.CurrentGridWidth;
    // Each outer width brings a single border, so the extra one at the row's edge comes off first.
    int32_t n = (L.ClientWidth - L.HorizBorder) / ThumbSizeInfo(L, TRSThumbSizeType::itsOuter, false).X;
    // A client area narrower than one cell still gets a column as long as there are files.
    if (n <= 0)
        n = L.FilteredCount > 0 ? 1 : 0;
    return n;
}

int32_t CalcGridHeight(const TRSMLayout& L) {
    const int32_t gw = CalcGridWidth(L);
    if (L.FilteredCount <= 0 || gw <= 0)
        return 0;
    // Rounds up, so 10 files in 4 columns take 3 rows; the 64-bit sum keeps large counts from
    // overflowing.
    return static_cast<int32_t>((static_cast<int64_t>(L.FilteredCount) + gw - 1) / gw);
}

TPoint GridOrigin(const TRSMLayout& L) {
    TPoint o{0, 0};
    const bool grid = L.DisplayMode == TRSMDisplayMode::mdGrid;
    const bool centred = grid && L.Options.Contains(rstxCenterThumbnailColumn);
    const int32_t outerW = ThumbSizeInfo(L, TRSThumbSizeType::itsOuter, false).X;
    const int32_t g = L.CurrentGridWidth == -1 ? CalcGridWidth(L) : L.CurrentGridWidth;
    if (centred) {
        // A single column wider than the client area gets a negative origin and is cut evenly on
        // both sides; several columns stop at 0 instead.
        if (L.CurrentGridWidth == 1)
            o.X = (L.ClientWidth - outerW) / 2;
        else if (L.CurrentGridWidth != 0)
            o.X = std::max(0, (L.ClientWidth - outerW * g) / 2);
    } else if (grid && L.RightToLeft) {
        o.X = std::max(0, L.ClientWidth - outerW * g);
    }
    const int32_t header = ColumnHeaderHeight(L);
    o.Y = header > 0 ? header + 4 : 0;
    // A centred single row replaces the header offset set above.
    if (centred && L.CurrentGridWidth == 0)
        o.Y = (L.ClientHeight - ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false).Y) / 2;
    return o;
}

namespace {

// A decimal number at S[Pos..]; false when there is none (or it does not fit).
bool ReadIndex(const std::string& S, size_t& Pos, int64_t& Value) {
    const size_t start = Pos;
    Value = 0;
    while (Pos < S.size() && S[Pos] >= '0' && S[Pos] <= '9') {
        Value = Value * 10 + (S[Pos] - '0');
        // Stops before Value can overflow; the caller then skips the whole item.
        if (Value > INT32_MAX)
            return false;
        ++Pos;
    }
    return Pos > start;
}

} // namespace

// Takes comma-separated items: a number, an open range or a closed one. "#1-3, 7+" is reduced to
// "1-3,7+", which matches 2 and 9 but not 5. Items that do not parse are passed over, so an empty
// filter matches no index.
bool IsIndexInFilter(int32_t idx, const std::string& Filter) {
    std::string s;
    for (char c : Filter)
        if (c != ' ' && c != '#')
            s += c;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(',', start);
        if (end == std::string::npos)
            end = s.size();
        const std::string item = s.substr(start, end - start);
        size_t pos = 0;
        int64_t a = 0, b = 0;
        if (ReadIndex(item, pos, a)) {
            if (pos == item.size() && idx == a)
                return true;
            if (item.substr(pos) == "+" && idx >= a)
                return true;
            if (pos < item.size() && item[pos] == '-') {
                ++pos;
                // Both ends are included, and a reversed range such as "4-2" matches nothing.
                if (ReadIndex(item, pos, b) && pos == item.size() && idx >= a && idx <= b)
                    return true;
            }
        }
        start = end + 1;
    }
    return false;
}

bool MatchesNameFilter(const std::string& FileName, const std::string& Mask) {
    if (Mask.empty() || Mask == "*")
        return true;
    const size_t slash = FileName.find_last_of('/');
    const std::string name = LowerCase(slash == std::string::npos ? FileName : FileName.substr(slash + 1));
    const std::string m = LowerCase(Mask);
    const bool lead = m.front() == '*', trail = m.size() > 1 && m.back() == '*';
    // A star at both ends or at neither means a match anywhere in the name, so "*ab*" and "ab" act
    // alike. "img*" tests the start and "*.jpg" the end; a star elsewhere is an ordinary
    // character.
    if (lead == trail) {
        const std::string mid = lead ? m.substr(1, m.size() - 2) : m;
        return name.find(mid) != std::string::npos;
    }
    if (trail)
        return name.rfind(m.substr(0, m.size() - 1), 0) == 0;
    const std::string tail = m.substr(1);
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the tail.
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

TPoint ScrollLimits(int32_t VWidth, int32_t VHeight, int32_t ClientWidth, int32_t ClientHeight) {
    // Content that fits gives 0, so there is nothing to scroll: 1200 in 800 gives 400, 500 in 800
    // gives 0.
    return {std::max(0, VWidth - ClientWidth), std::max(0, VHeight - ClientHeight)};
}

} // namespace rs
