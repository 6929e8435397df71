// The thumbnail view's moves of the current image over its grid (the seeks the keys part,
// rsmkeys.h, asks for) and the keys' forwards.
#include <algorithm>
#include <cctype>
#include <climits>

#include "rsgeometry.h"
#include "rsmhover.h"
#include "rsmkeys.h"
#include "rsmlayoutsettings.h"
#include "rsmselection.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

int32_t TRSCustomMView::FindVisibleImage(int32_t idx, int32_t Dir, int32_t Count) {
    const int32_t n = ImageCount();
    if (n == 0)
        return -1;
    idx = std::min(idx, n - 1);
    const int32_t start = idx;
    const bool nearest = Count == 0;
    if (nearest) {
        if (idx >= 0 && !GetImageFiltered(idx))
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
        if (!GetImageFiltered(idx) && ++found == Count)
            return idx;
    }
    return start;
}

int32_t TRSCustomMView::GetImageVisibility(int32_t idx) {
    if (idx < 0 || idx >= ImageCount() || GetImageFiltered(idx))
        return 0;
    const TRSImageInfo* info = ImageInfo(idx);
    const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
    const int32_t l = info->X - fViewX, t = info->Y - fViewY;
    return ClassifyRectInArea(0, 0, ClientWidth() - 1, ClientHeight() - 1, l, t, l + cell.X - 1,
                              t + cell.Y - 1);
}

bool TRSCustomMView::SelectSeekEx(TRSSeek pos, int32_t RangeStart) {
    const int32_t n = ImageCount();
    if (n == 0)
        return false;
    fParts->Hover->Reset();
    const TRSMLayout L = LayoutParams();
    const TPoint outer = rs::ThumbSizeInfo(L, TRSThumbSizeType::itsOuter, false);
    const int32_t g = std::max(1, CalcGridWidth());
    const int32_t p = std::max(1, (ClientHeight() - fParts->Layout->VertBorder) / std::max(1, outer.Y));
    if (fParts->Layout->RightToLeft && fParts->Layout->DisplayMode == TRSMDisplayMode::mdGrid) {
        if (pos == TRSSeek::iskLeft)
            pos = TRSSeek::iskRight;
        else if (pos == TRSSeek::iskRight)
            pos = TRSSeek::iskLeft;
    }
    const int32_t cur = fParts->Sel->Current();
    const bool oneRow = fParts->Layout->CurrentGridWidth == 0;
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
    if (e < 0 || !DoSelectionChanging(e))
        return false;
    if (RangeStart >= 0)
        fParts->Sel->SelectRun(RangeStart, e);
    SetSelectedImageEx(e, true);
    if (GetImageVisibility(fParts->Sel->Current()) < 2 && fParts->Sel->Current() >= 0) {
        const TRSImageInfo* info = ImageInfo(fParts->Sel->Current());
        const int32_t hb = EffectiveHorizBorder(L);
        auto notWhole = [&] { return GetImageVisibility(fParts->Sel->Current()) < 2; };
        switch (pos) {
        case TRSSeek::iskLeft:
        case TRSSeek::iskPrior:
            SetViewXY(info->X - hb, info->Y - fParts->Layout->VertBorder);
            break;
        case TRSSeek::iskRight:
        case TRSSeek::iskNext:
            SetViewXY(info->X + outer.X - ClientWidth(), info->Y + outer.Y - ClientHeight());
            break;
        case TRSSeek::iskUp:
        case TRSSeek::iskPagUp:
            SetViewY(info->Y - fParts->Layout->VertBorder);
            if (notWhole())
                SetViewX(info->X - hb);
            break;
        case TRSSeek::iskFirst:
            SetViewXY(0, 0);
            break;
        default:
            SetViewY(info->Y + outer.Y - ClientHeight());
            if (notWhole())
                SetViewX(info->X + outer.X - ClientWidth());
            break;
        }
    }
    return true;
}

bool TRSCustomMView::SelectSeek(char C) {
    const int32_t n = ImageCount();
    if (n == 0)
        return false;
    fParts->Hover->Reset();
    const char want = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    const int32_t first = fParts->Sel->Current() < 0 ? 0 : fParts->Sel->Current() + 1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = (first + k) % n;
        if (i == fParts->Sel->Current() || GetImageFiltered(i))
            continue;
        const std::string name = GetImageFileName(i);
        if (name.empty())
            continue;
        const std::string shown = DisplayFileName(name);
        if (!shown.empty() && std::toupper(static_cast<unsigned char>(shown[0])) == want) {
            SetSelectedImageEx(i, true);
            UpdateEx(false, true);
            return true;
        }
    }
    return false;
}

void TRSCustomMView::KeyDown(TVirtualKey& Key, const TShiftState& Shift) {
    fParts->Keys->KeyDown(Key, Shift);
}

void TRSCustomMView::KeyUp(TVirtualKey& Key, const TShiftState& Shift) {
    fParts->Keys->KeyUp(Key, Shift);
}

bool TRSCustomMView::WantSpecialKey(TVirtualKey Key, const TShiftState& Shift) {
    return TRSView::WantSpecialKey(Key, Shift) || TRSMKeys::IsNavigation(Key);
}

} // namespace rs
