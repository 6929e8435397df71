// The thumbnail view while an application drags its entries: the view's own selection stands
// still and the view scrolls by itself while the pointer rests near an edge, faster the
// longer it rests (the mouse part, rsmmouse.h; the scrolling part, rsmscrolling.h, gives the
// axes and steps).
#include "rsmmouse.h"
#include "rsmview.h"
#include "rsmview_p.h"

namespace rs {

// The drag starts at once whatever Immediate and Threshold say: the application calls this
// when its own drag begins.
void TRSCustomMView::RSBeginDrag(bool, int32_t) {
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

} // namespace rs
