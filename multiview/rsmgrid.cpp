// Where the thumbnail view's entries lie and how the current image moves over them.
#include "rsmgrid.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "rsdeftypes.h"
#include "rsgeometry.h"
#include "rsmessages.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmsortkeys.h"
#include "rsmultibitmap.h"
#include "stringlist.h"
#include "sysutils.h"

namespace rs {

bool TRSMGrid::Hidden(int32_t idx) {
    const TRSImageInfo* info = fHost.Entry(idx);
    return info && info->Filtered;
}

std::string TRSMGrid::FileName(int32_t idx) {
    const TRSImageInfo* info = fHost.Entry(idx);
    return info ? info->Filename : std::string();
}

// ---------------------------------------------------------------------------------------
// The order the last arrangement left

void TRSMGrid::Arranged(bool InOrder) {
    fOrder = {};
    if (const int32_t n = fHost.EntryCount(); InOrder && n > 0)
        fOrder = {n, fHost.Entry(0), fHost.Entry(n - 1)};
}

// ---------------------------------------------------------------------------------------
// The scroll position

void TRSMGrid::SetViewXY(int32_t X, int32_t Y) {
    const TPoint origin = fHost.Origin();
    if (X == origin.X && Y == origin.Y)
        return;
    const TPoint limit = fHost.OriginLimit();
    fHost.MoveOrigin(std::clamp(X, 0, limit.X), std::clamp(Y, 0, limit.Y));
}

void TRSMGrid::DisplayImageAt(int32_t idx, int32_t x, int32_t y) {
    const TRSImageInfo* info = fHost.Entry(idx);
    if (!info || info->Filtered)
        return;
    SetViewXY(info->X + x, info->Y + y);
}

void TRSMGrid::ScrollToSelectedImage() {
    if (fHost.ScrollLocked())
        return;
    if (fSel.Current() >= fHost.EntryCount())
        fSel.SetCurrentQuiet(FindVisibleImage(fHost.EntryCount() - 1, -1, 0));
    if (!fHost.InWindow() || fSel.Current() < 0 || (fSel.EnableMultiSelect && fSel.MultiSelecting))
        return;
    const TRSImageInfo* info = fHost.Entry(fSel.Current());
    const TPoint cell = rs::ThumbSizeInfo(fHost.GridLayout(), TRSThumbSizeType::itsCell, false);
    const TPoint client = fHost.ClientSize();
    const TPoint origin = fHost.Origin();
    const auto axis = [](int32_t Origin, int32_t Pos, int32_t Size, int32_t Client, bool First) {
        if (First)
            return 0;
        if (Pos < Origin)
            return Pos;
        if (Pos + Size > Origin + Client)
            return Pos + Size - Client;
        return Origin;
    };
    SetViewXY(axis(origin.X, info->X, cell.X, client.X, info->col == 0),
              axis(origin.Y, info->Y, cell.Y, client.Y, info->row == 0));
}

// ---------------------------------------------------------------------------------------
// Hit tests

int32_t TRSMGrid::ShownAt(int64_t p) {
    if (p < 0)
        return -1;
    int64_t seen = 0;
    const int32_t n = fHost.EntryCount();
    for (int32_t i = 0; i < n; ++i) {
        const TRSImageInfo* info = fHost.Entry(i);
        if (info && info->Filtered)
            continue;
        if (seen == p)
            return i;
        ++seen;
    }
    return -1;
}

int32_t TRSMGrid::ImageAtGridPos(int32_t row, int32_t col) {
    const int64_t p =
        static_cast<int64_t>(col) + static_cast<int64_t>(row) * rs::CalcGridWidth(fHost.GridLayout());
    if (p < 0)
        return -1;
    const int32_t idx = ShownAt(p);
    return idx >= 0 ? idx : p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p);
}

int32_t TRSMGrid::ImageAtPoint(int32_t x, int32_t y, bool ViewRelative, bool CheckBounds) {
    if (int32_t animated = -1; fHost.AnimationImageAt(x, y, animated))
        return animated;
    const int32_t n = fHost.EntryCount();
    if (fLayout.DisplayMode == TRSMDisplayMode::mdSingle)
        return std::min(fHost.ShownFrame(), n - 1);
    const TRSMLayout L = fHost.GridLayout();
    if (y < ColumnHeaderHeight(L))
        return -1;
    const TPoint origin = rs::GridOrigin(L);
    const TPoint outer = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsOuter, false);
    const TPoint view = ViewRelative ? fHost.Origin() : TPoint{0, 0};
    const int64_t dx = static_cast<int64_t>(x) + view.X - origin.X;
    const int64_t dy = static_cast<int64_t>(y) + view.Y - origin.Y;
    // Left of or above the first cell is no cell (integer division would round it to 0).
    if (dx < 0 || dy < 0)
        return -1;
    const int32_t gw = rs::CalcGridWidth(L), gh = rs::CalcGridHeight(L);
    if (gw <= 0)
        return -1;
    int64_t col = std::min<int64_t>(dx / outer.X, gw - 1);
    int64_t row = std::min<int64_t>(dy / outer.Y, std::max(gh - 1, 0));
    if (fLayout.RightToLeft)
        col = gw - col - 1;
    if (fLayout.CurrentGridWidth == 0)
        row = 0;
    int32_t idx = ShownAt(col + row * gw);
    // Past the last shown entry: none, or the last one for a region selection (a rubber band
    // that ends in the empty cells after the entries reaches the last one). The empty cells
    // name no entry even when hidden entries make their place a valid index.
    if (idx < 0)
        idx = fSel.Options.Contains(TRSMultiSelectionOption::rsmoRegion) ? n - 1 : -1;
    if (idx >= 0 && fHost.Entry(idx)->Filtered)
        idx = -1;
    if (CheckBounds && idx >= 0) {
        const TRSImageInfo* info = fHost.Entry(idx);
        const TPoint cell = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsCell, false);
        const int64_t cx = info->X - view.X, cy = info->Y - view.Y;
        if (x < cx || x > cx + cell.X - 1 || y < cy || y > cy + cell.Y - 1)
            idx = -1;
    }
    return idx;
}

int32_t TRSMGrid::ImageAtPointNotify(int32_t x, int32_t y, bool ViewRelative, bool CheckBounds) {
    int32_t idx = ImageAtPoint(x, y, ViewRelative, CheckBounds);
    fHost.HitNotice(idx, x, y);
    return idx;
}

int32_t TRSMGrid::InsertingPoint(int32_t x, int32_t y) {
    const TRSMLayout L = fHost.GridLayout();
    const TPoint origin = rs::GridOrigin(L);
    const TPoint outer = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsOuter, false);
    const TPoint view = fHost.Origin();
    const int64_t a0 = (static_cast<int64_t>(x) + view.X - origin.X) / outer.X;
    const int64_t b = std::max<int64_t>(0, (static_cast<int64_t>(y) + view.Y - origin.Y) / outer.Y);
    const int32_t gw = rs::CalcGridWidth(L);
    int64_t a = std::max<int64_t>(0, a0);
    if (gw > 0 && a > gw)
        a = gw;
    return static_cast<int32_t>(std::min<int64_t>(a + b * gw, fHost.EntryCount()));
}

bool TRSMGrid::IsVisibleInRect(int32_t idx, const TRect& Rect) {
    if (idx < 0 || idx >= fHost.EntryCount())
        throw ERSException(SMViewInvalidIndex());
    return IsCellInRect(*fHost.Entry(idx),
                        rs::ThumbSizeInfo(fHost.GridLayout(), TRSThumbSizeType::itsCell, false), Rect);
}

bool TRSMGrid::IsCellInRect(const TRSImageInfo& Info, const TPoint& Cell, const TRect& Rect) const {
    const TPoint view = fHost.Origin();
    const int64_t l = Info.X - view.X, t = Info.Y - view.Y;
    const int64_t r = l + Cell.X - 1, b = t + Cell.Y - 1;
    const int64_t rl = std::min(Rect.Left, Rect.Right), rr = std::max(Rect.Left, Rect.Right);
    const int64_t rt = std::min(Rect.Top, Rect.Bottom), rb = std::max(Rect.Top, Rect.Bottom);
    return l <= rr && r >= rl && t <= rb && b >= rt;
}

std::pair<int32_t, int32_t> TRSMGrid::CandidateRange(int32_t Count, const TPoint& Cell, const TRect& Client) {
    if (fOrder.Count != Count || Count <= 0 || fLayout.DisplayMode != TRSMDisplayMode::mdGrid ||
        fHost.Entry(0) != fOrder.First || fHost.Entry(Count - 1) != fOrder.Last)
        return {0, Count};
    const int64_t viewY = fHost.Origin().Y;
    const int64_t top = std::min(Client.Top, Client.Bottom), bottom = std::max(Client.Top, Client.Bottom);
    // Rows go down with the index: the first entry whose cell reaches the top of the client
    // area and the first one starting below its bottom.
    const auto firstWhere = [&](auto below) {
        int32_t a = 0, b = Count;
        while (a < b) {
            const int32_t m = a + (b - a) / 2;
            if (below(*fHost.Entry(m)))
                b = m;
            else
                a = m + 1;
        }
        return a;
    };
    const int32_t lo = firstWhere(
        [&](const TRSImageInfo& I) { return static_cast<int64_t>(I.Y) - viewY + Cell.Y - 1 >= top; });
    const int32_t hi =
        firstWhere([&](const TRSImageInfo& I) { return static_cast<int64_t>(I.Y) - viewY > bottom; });
    // The order is checked where the answer depends on it; anything else scans every entry.
    for (int32_t i = std::max(0, lo - 1); i <= std::min(Count - 1, hi); ++i) {
        const TRSImageInfo* a = fHost.Entry(i);
        const TRSImageInfo* b = i + 1 < Count ? fHost.Entry(i + 1) : nullptr;
        if (!a || a->Filtered || (b && (b->Filtered || b->Y < a->Y || b->row < a->row)))
            return {0, Count};
    }
    return {lo, std::max(lo, hi)};
}

int32_t TRSMGrid::GetImageVisibility(int32_t idx) {
    if (idx < 0 || idx >= fHost.EntryCount() || Hidden(idx))
        return 0;
    const TRSImageInfo* info = fHost.Entry(idx);
    const TPoint cell = rs::ThumbSizeInfo(fHost.GridLayout(), TRSThumbSizeType::itsCell, false);
    const TPoint view = fHost.Origin(), client = fHost.ClientSize();
    const int32_t l = info->X - view.X, t = info->Y - view.Y;
    return ClassifyRectInArea(0, 0, client.X - 1, client.Y - 1, l, t, l + cell.X - 1, t + cell.Y - 1);
}

// ---------------------------------------------------------------------------------------
// Seeks

int32_t TRSMGrid::FindVisibleImage(int32_t idx, int32_t Dir, int32_t Count) {
    const int32_t n = fHost.EntryCount();
    if (n == 0)
        return -1;
    idx = std::min(idx, n - 1);
    const int32_t start = idx;
    const bool nearest = Count == 0;
    if (nearest) {
        if (idx >= 0 && !Hidden(idx))
            return idx;
        Count = 1;
    }
    const int32_t step = n == 1 ? 0 : Dir;
    bool reversed = false;
    int32_t found = 0;
    for (int32_t k = 0; k < n && step != 0; ++k) {
        idx += step * (reversed ? -1 : 1);
        if (idx < 0 || idx >= n) {
            if (nearest && !reversed) {
                // The nearest search turns once at an end and goes the other way.
                reversed = true;
                idx = start;
                k = -1;
                continue;
            }
            return start;
        }
        if (!Hidden(idx) && ++found == Count)
            return idx;
    }
    return start;
}

int32_t TRSMGrid::Seek(TRSIOSeekDestination Destination) {
    const int32_t n = fHost.EntryCount();
    if (n == 0)
        return -1;
    const bool single = fLayout.DisplayMode == TRSMDisplayMode::mdSingle;
    const int32_t cur = single ? fHost.ShownFrame() : fSel.Current();
    int32_t target = cur;
    switch (Destination) {
    case TRSIOSeekDestination::rsioSeekFirst:
        target = FindVisibleImage(0, +1, 0);
        break;
    case TRSIOSeekDestination::rsioSeekLast:
        target = FindVisibleImage(n - 1, -1, 0);
        break;
    case TRSIOSeekDestination::rsioSeekPrior:
        target = cur <= 0 ? cur : FindVisibleImage(cur, -1, 1);
        break;
    case TRSIOSeekDestination::rsioSeekNext:
        target = cur < 0 ? FindVisibleImage(0, +1, 0) : FindVisibleImage(cur, +1, 1);
        break;
    }
    if (target < 0 || !fHost.SelectionChanging(target))
        return -1;
    if (single) {
        fHost.ShowFrame(target);
    } else {
        fSel.SetCurrent(target, true);
        ScrollToSelectedImage();
    }
    return target;
}

bool TRSMGrid::SelectSeekEx(TRSSeek pos, int32_t RangeStart) {
    const int32_t n = fHost.EntryCount();
    if (n == 0)
        return false;
    fHost.SeekBegins();
    const TRSMLayout L = fHost.GridLayout();
    const TPoint outer = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsOuter, false);
    const TPoint client = fHost.ClientSize();
    const int32_t g = std::max(1, rs::CalcGridWidth(L));
    const int32_t p = std::max(1, (client.Y - fLayout.VertBorder) / std::max(1, outer.Y));
    if (fLayout.RightToLeft && fLayout.DisplayMode == TRSMDisplayMode::mdGrid) {
        if (pos == TRSSeek::iskLeft)
            pos = TRSSeek::iskRight;
        else if (pos == TRSSeek::iskRight)
            pos = TRSSeek::iskLeft;
    }
    const int32_t cur = fSel.Current();
    const bool oneRow = fLayout.CurrentGridWidth == 0;
    int32_t e = -1;
    switch (pos) {
    case TRSSeek::iskRight:
    case TRSSeek::iskNext:
        e = FindVisibleImage(cur, 1, 1);
        break;
    case TRSSeek::iskLeft:
    case TRSSeek::iskPrior:
        e = cur < 0 ? -1 : FindVisibleImage(cur, -1, 1);
        break;
    case TRSSeek::iskUp:
        if (cur >= 0 && (oneRow || cur - g >= 0))
            e = FindVisibleImage(cur, -1, oneRow ? 1 : g);
        break;
    case TRSSeek::iskDown:
        if (oneRow)
            e = FindVisibleImage(cur, 1, 1);
        else if (cur + g < n)
            e = FindVisibleImage(cur, 1, g);
        break;
    case TRSSeek::iskFirst:
        e = FindVisibleImage(0, -1, 0);
        break;
    case TRSSeek::iskLast:
        e = FindVisibleImage(INT32_MAX, -1, 0);
        break;
    case TRSSeek::iskPagDown:
        e = FindVisibleImage(cur, 1, g * p);
        break;
    case TRSSeek::iskPagUp:
        e = cur < 0 ? -1 : FindVisibleImage(cur, -1, g * p);
        break;
    }
    if (e < 0 || !fHost.SelectionChanging(e))
        return false;
    if (RangeStart >= 0)
        fSel.SelectRun(RangeStart, e);
    fSel.SetCurrent(e, true);
    if (GetImageVisibility(fSel.Current()) < 2 && fSel.Current() >= 0) {
        const TRSImageInfo* info = fHost.Entry(fSel.Current());
        const int32_t hb = EffectiveHorizBorder(L);
        const auto notWhole = [&] { return GetImageVisibility(fSel.Current()) < 2; };
        // One axis moved, the other one where the first move left it.
        const auto viewY = [&](int32_t Y) { SetViewXY(fHost.Origin().X, Y); };
        const auto viewX = [&](int32_t X) { SetViewXY(X, fHost.Origin().Y); };
        switch (pos) {
        case TRSSeek::iskLeft:
        case TRSSeek::iskPrior:
            SetViewXY(info->X - hb, info->Y - fLayout.VertBorder);
            break;
        case TRSSeek::iskRight:
        case TRSSeek::iskNext:
            SetViewXY(info->X + outer.X - client.X, info->Y + outer.Y - client.Y);
            break;
        case TRSSeek::iskUp:
        case TRSSeek::iskPagUp:
            viewY(info->Y - fLayout.VertBorder);
            if (notWhole())
                viewX(info->X - hb);
            break;
        case TRSSeek::iskFirst:
            SetViewXY(0, 0);
            break;
        default:
            viewY(info->Y + outer.Y - client.Y);
            if (notWhole())
                viewX(info->X + outer.X - client.X);
            break;
        }
    }
    return true;
}

bool TRSMGrid::SelectSeek(char C) {
    const int32_t n = fHost.EntryCount();
    if (n == 0)
        return false;
    fHost.SeekBegins();
    const char want = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    const int32_t first = fSel.Current() < 0 ? 0 : fSel.Current() + 1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = (first + k) % n;
        if (i == fSel.Current() || Hidden(i))
            continue;
        const std::string name = FileName(i);
        if (name.empty())
            continue;
        const std::string shown = DisplayFileName(name);
        if (!shown.empty() && std::toupper(static_cast<unsigned char>(shown[0])) == want) {
            fSel.SetCurrent(i, true);
            fHost.LetterSought();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// File names

int32_t TRSMGrid::FilenameToIndex(const std::string& sFilename) {
    if (sFilename.empty())
        return -1;
    for (int32_t i = 0; i < fHost.EntryCount(); ++i)
        if (SameText(FileName(i), sFilename))
            return i;
    return -1;
}

std::string TRSMGrid::SelectedFilename() {
    const int32_t idx =
        fLayout.DisplayMode == TRSMDisplayMode::mdSingle ? fHost.ShownFrame() : fSel.Current();
    return idx >= 0 && idx < fHost.EntryCount() ? FileName(idx) : std::string();
}

void TRSMGrid::SetSelectedFilename(const std::string& Value) {
    if (fHost.EntryCount() == 0)
        return;
    fSel.SetCurrent(std::max(0, FilenameToIndex(Value)), false);
}

int32_t TRSMGrid::SelectedFilenames(TStrings& Dest) {
    Dest.Clear();
    if (fLayout.DisplayMode == TRSMDisplayMode::mdGrid && fSel.EnableMultiSelect) {
        for (const int32_t i : fSel.List())
            if (std::string name = FileName(i); !name.empty())
                Dest.Add(name);
    } else if (std::string name = SelectedFilename(); !name.empty()) {
        Dest.Add(name);
    }
    return Dest.Count();
}

void TRSMGrid::FilenamesToImageIDs(TStrings& List) {
    for (int32_t i = 0; i < List.Count(); ++i) {
        const TRSImageInfo* info = fHost.Entry(FilenameToIndex(List[i]));
        List.SetStrings(i, std::to_string(info ? info->ID : -1));
    }
}

} // namespace rs
