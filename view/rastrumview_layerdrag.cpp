// Moving, turning and sizing many layers by code, and the view's entry points of the layer
// drags, which the stack editor runs (layers/rsstackeditor.h).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rsviewcontext.h"
#include "rsviewlayerediting.h"
#include "rsxlayers.h"

namespace rs {

bool TRastrumView::LayerDragActive() const {
    return fParts->StackEditor->DragActive();
}

void TRastrumView::LayerMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fParts->StackEditor->Press(Button, Shift, X, Y);
}

bool TRastrumView::LayerMouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    return fParts->StackEditor->Step(Shift, X, Y);
}

void TRastrumView::LayerMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    fParts->StackEditor->Release(Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Programmatic moves, rotations and sizes

} // namespace rs
