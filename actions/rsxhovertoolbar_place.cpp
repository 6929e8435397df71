// Placement of hover toolbars.
#include "rsxhovertoolbar_place.h"

#include <algorithm>

namespace rs {

namespace {

// The horizontal position for the alignment, then kept inside the work area's sides.
int32_t PlaceX(const TRSHoverPlacement& P) {
    const TRect& r = P.Target;
    const int32_t b2 = 2 * P.Border;
    int32_t x = 0;
    switch (P.Alignment) {
    case TAlignment::taRightJustify:
        x = r.Left + r.Width() - P.ToolbarWidth - 2 - b2;
        break;
    case TAlignment::taCenter:
        x = r.Left + (r.Width() - P.ToolbarWidth) / 2;
        break;
    case TAlignment::taLeftJustify:
        x = r.Left - 2;
        break;
    }
    x = std::min(x, P.WorkArea.Right - P.ToolbarWidth - 2 - b2);
    return std::max(x, P.WorkArea.Left);
}

TRect Bounds(const TRSHoverPlacement& P, int32_t X, int32_t Y) {
    const int32_t b2 = 2 * P.Border;
    return TRect{X, Y, X + P.ToolbarWidth + b2, Y + P.ToolbarHeight + b2};
}

bool IsAbove(TRSToolbarPosition Pos) {
    return Pos == TRSToolbarPosition::rspAbove || Pos == TRSToolbarPosition::rspAboveSelection;
}

} // namespace

TRect RSPlaceViewHoverToolbar(const TRSHoverPlacement& P) {
    const TRect& r = P.Target;
    const int32_t b2 = 2 * P.Border;
    int32_t y = 0;
    if (IsAbove(P.Position))
        y = r.Top - P.ToolbarHeight - 4 - b2;
    else if (P.Position == TRSToolbarPosition::rspTop)
        y = r.Top - b2;
    else if (P.Position == TRSToolbarPosition::rspBottom)
        y = r.Top + r.Height() - P.ToolbarHeight - b2;
    else
        y = r.Top + r.Height() + 4;
    // The window is the toolbar plus the border on both sides: its bottom edge stays on
    // or above the work area's bottom; the top edge wins when both cannot hold.
    y = std::min(y, P.WorkArea.Bottom - P.ToolbarHeight - b2);
    y = std::max(y, P.WorkArea.Top);
    return Bounds(P, PlaceX(P), y);
}

TRect RSPlaceRichEditHoverToolbar(const TRSHoverPlacement& P) {
    const TRect& r = P.Target;
    const int32_t b2 = 2 * P.Border;
    const TRect& w = P.WorkArea;
    int32_t y = 0;
    if (IsAbove(P.Position)) {
        y = std::max(w.Top, r.Top - P.ToolbarHeight - 4 - b2);
    } else if (P.Position == TRSToolbarPosition::rspTop) {
        y = std::max(w.Top, r.Top - b2);
    } else if (P.Position == TRSToolbarPosition::rspBottom) {
        y = r.Top + r.Height() - P.ToolbarHeight - b2;
    } else {
        y = r.Top + r.Height() + 4;
        if (y + P.ToolbarHeight + b2 > w.Bottom)
            y = w.Bottom - P.ToolbarHeight - b2;
    }
    return Bounds(P, PlaceX(P), y);
}

} // namespace rs
