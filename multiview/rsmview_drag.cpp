// The thumbnail view while an application drags its entries: the view's own selection stands
// still and the view scrolls by itself while the pointer rests near an edge, faster the
// longer it rests.
#include <algorithm>

#include "rsmath.h"
#include "rsmlayout.h"
#include "rsmlayoutsettings.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

namespace {
constexpr int32_t kDragEdge = 30;           // pixels from an edge that scroll
constexpr int32_t kDragFirstInterval = 250; // milliseconds
constexpr int32_t kDragSpeedUpTicks = 50;   // scrolling ticks that may shorten the interval
} // namespace

void TRSCustomMView::RSBeginDrag(bool Immediate, int32_t Threshold) {
    (void)Immediate;
    (void)Threshold;
    fDragging = true;
    fDragScrollInterval = kDragFirstInterval;
    fDragScrollCount = 0;
    SetWindowTimer(kDragScrollTimerId, fDragScrollInterval);
}

void TRSCustomMView::RSEndDrag() {
    fDragging = false;
    KillWindowTimer(kDragScrollTimerId);
}

void TRSCustomMView::DragScrollTick(const TPoint& P) {
    if (!fDragging) {
        KillWindowTimer(kDragScrollTimerId);
        return;
    }
    const int32_t w = ClientWidth(), h = ClientHeight();
    if (P.X < 0 || P.X > w || P.Y < 0 || P.Y > h)
        return;
    const TRSMLayout L = LayoutParams();
    const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
    const bool vertical = fLayout->CurrentGridWidth != 0 && h < fVHeight;
    const bool horizontal = fLayout->GridWidth != -1 && w < fVWidth;
    const TPoint before{fViewX, fViewY};
    if (vertical && P.X > 0 && P.X < w) {
        const int32_t step =
            VScrollBarParams().LineStep == -1 ? cell.Y - fLayout->VertBorder : VScrollBarParams().LineStep;
        const TScrollStyle bars = ScrollBars();
        const bool hBar = (bars == TScrollStyle::ssHorizontal || bars == TScrollStyle::ssBoth) && fVWidth > w;
        if (P.Y < kDragEdge)
            SetViewY(fViewY - step);
        else if (P.Y > h - kDragEdge - (hBar ? ScrollBarThickness() : 0))
            SetViewY(fViewY + step);
    } else if (horizontal && P.Y > 0 && P.Y < h) {
        const int32_t step = HScrollBarParams().LineStep == -1 ? cell.X - EffectiveHorizBorder(L)
                                                               : HScrollBarParams().LineStep;
        if (P.X < kDragEdge)
            SetViewX(fViewX - step);
        else if (P.X > w - kDragEdge)
            SetViewX(fViewX + step);
    }
    if (before.X == fViewX && before.Y == fViewY) {
        // A tick that does not scroll starts the slow pace again.
        if (fDragScrollInterval != kDragFirstInterval || fDragScrollCount != 0) {
            fDragScrollInterval = kDragFirstInterval;
            fDragScrollCount = 0;
            SetWindowTimer(kDragScrollTimerId, fDragScrollInterval);
        }
        return;
    }
    DoViewChange(0);
    if (fDragScrollCount < kDragSpeedUpTicks) {
        ++fDragScrollCount;
        if (fDragScrollCount % 5 == 0) {
            fDragScrollInterval = MulDiv(fDragScrollInterval, 3, 4);
            SetWindowTimer(kDragScrollTimerId, fDragScrollInterval);
        }
    }
}

} // namespace rs
