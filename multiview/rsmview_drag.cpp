// The thumbnail view while an application drags its entries: the view's own selection stands
// still and the view scrolls by itself while the pointer rests near an edge, faster the
// longer it rests (the mouse part, rsmmouse.h; its host gives the axes and steps here).
#include "rsmlayout.h"
#include "rsmlayoutsettings.h"
#include "rsmmouse.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

void TRSCustomMView::RSBeginDrag(bool Immediate, int32_t Threshold) {
    (void)Immediate;
    (void)Threshold;
    fParts->Mouse->BeginEntriesDrag();
}

void TRSCustomMView::RSEndDrag() {
    fParts->Mouse->EndEntriesDrag();
}

bool TRSCustomMView::RSDragging() const {
    return fParts->Mouse->EntriesDragged();
}

void TRSCustomMView::DragScrollTick(const TPoint& P) {
    fParts->Mouse->DragScrollTick(P);
}

int32_t TRSCustomMView::DragScrollInterval() const {
    return fParts->Mouse->DragScrollInterval();
}

TRSMDragScrollAxes TRSCustomMView::DragScrollAxes() {
    const int32_t w = ClientWidth(), h = ClientHeight();
    const TRSMLayout L = LayoutParams();
    const TPoint cell = ThumbSizeInfo(TRSThumbSizeType::itsCell);
    TRSMDragScrollAxes axes;
    axes.Vertical = fParts->Layout->CurrentGridWidth != 0 && h < fVHeight;
    axes.Horizontal = fParts->Layout->GridWidth != -1 && w < fVWidth;
    axes.StepY =
        VScrollBarParams().LineStep == -1 ? cell.Y - fParts->Layout->VertBorder : VScrollBarParams().LineStep;
    axes.StepX =
        HScrollBarParams().LineStep == -1 ? cell.X - EffectiveHorizBorder(L) : HScrollBarParams().LineStep;
    const TScrollStyle bars = ScrollBars();
    const bool hBar = (bars == TScrollStyle::ssHorizontal || bars == TScrollStyle::ssBoth) && fVWidth > w;
    axes.BottomBar = hBar ? ScrollBarThickness() : 0;
    return axes;
}

} // namespace rs
