// The view's names of its layer undo (the layer files' side of undo, rsviewlayerfiles.h), and
// the layer auto-undo bracket (rslayerundoscope.h).
#include "rastrumview.h"
#include "rastrumview_parts_p.h"
#include "rslayerundoscope.h"
#include "rsviewcontext.h"
#include "rsviewlayerfiles.h"
#include "rsxlayers_layer.h"

namespace rs {

// Lets a caller switch on undo for layer changes made by code for a limited stretch, and forwards
// the view's undo calls to the context or the layer files part. BeginLayerCodeUndo answers true
// only when it set loAutoUndoChangesByCode itself, which needs undo of user changes to be on
// already.
bool BeginLayerCodeUndo(TRastrumView& View) {
    TRSLayerOptions o = View.LayerOptions();
    if (!o.Contains(TRSLayerOption::loAutoUndoChangesByUser) ||
        o.Contains(TRSLayerOption::loAutoUndoChangesByCode))
        return false;
    o.Include(TRSLayerOption::loAutoUndoChangesByCode);
    View.SetLayerOptions(o);
    return true;
}

// Clears the flag without looking at its earlier state, so it belongs only after a
// BeginLayerCodeUndo that returned true; otherwise it would switch off an option the application
// had set.
void EndLayerCodeUndo(TRastrumView& View) {
    TRSLayerOptions o = View.LayerOptions();
    o.Exclude(TRSLayerOption::loAutoUndoChangesByCode);
    View.SetLayerOptions(o);
}

uint64_t TRastrumView::LayerGuidIdentity(const TGUID& Guid) {
    return rs::LayerGuidIdentity(Guid);
}

void TRastrumView::MakeLayerGuidUnique(TRSLayer& Layer) {
    fParts->LayerFiles->MakeGuidUnique(Layer);
}

IRSUndoRecorder* TRastrumView::UndoRecorder() {
    return fParts->Context->UndoRecorder();
}

bool TRastrumView::LayersSaveUndo(bool DoSaveUndo, const std::string& Caption, TRSUndoSource Source,
                                  int32_t Operation) {
    return fParts->Context->SaveUndo(DoSaveUndo, Caption, Source, Operation);
}

bool TRastrumView::SaveUndoSnapshot(TRSUndoSource Source, TStream& Stream) {
    return fParts->LayerFiles->SaveSnapshot(Source, Stream);
}

void TRastrumView::RestoreUndoSnapshot(TRSUndoSource Source, TStream& Stream) {
    fParts->LayerFiles->RestoreSnapshot(Source, Stream);
}

} // namespace rs
