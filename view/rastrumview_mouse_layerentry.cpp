// The layer drags the mouse machine starts, until they are built: a layer press starts
// nothing, so moves and releases find no drag.
#include "rastrumview.h"

namespace rs {

void TRastrumView::LayerMouseDown(TMouseButton, TShiftState, int32_t, int32_t) {}

bool TRastrumView::LayerMouseMove(TShiftState, int32_t, int32_t) {
    return false;
}

void TRastrumView::LayerMouseUp(TMouseButton, TShiftState, int32_t, int32_t) {}

bool TRastrumView::LayerDragActive() const {
    return false;
}

} // namespace rs
