// The in-place text editor and the layer dialogs the double click opens, until they are
// built: no layer is ever being edited and no dialog is confirmed.
#include "rastrumview.h"

namespace rs {

void TRastrumView::LayersActivateTextEditor(int32_t) {}

void TRastrumView::LayersCancelEditor(bool) {}

int32_t TRastrumView::LayersEditingLayer() const {
    return -1;
}

bool TRastrumView::LayersShowPropertiesDialog(int32_t) {
    return false;
}

} // namespace rs
