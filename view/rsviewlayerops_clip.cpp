// The image view's side of layers through the clipboard: the selected layers as a layers
// stream, the current layer's drawing, removing cut layers and appending pasted ones.
#include <memory>

#include "classes.h"
#include "rastrumview.h"
#include "rsmsgwords.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsxbitmaps.h"
#include "rsxlayers_image.h"

namespace rs {

bool TRSViewLayerOps::HasSelectedLayers() {
    for (int32_t i = 1; i < V.LayersCount(); ++i)
        if (fLayers[static_cast<size_t>(i)]->Selected())
            return true;
    return false;
}

bool TRSViewLayerOps::SaveSelectedLayers(TStream& Stream) {
    if (!V.HasSelectedLayers())
        return false;
    V.LayersSaveToStream(Stream, -2, true, true, false, false, nullptr);
    return true;
}

bool TRSViewLayerOps::RenderCurrentLayer(TRSBitmap& Dest) {
    TRSLayer* l = V.CurrentLayerOrNull();
    if (l == nullptr)
        return false;
    l->CopyToBitmap(Dest, -1, -1, true, true);
    return !Dest.IsEmpty();
}

bool TRSViewLayerOps::RemoveCutLayers(bool RecordUndo) {
    const TRSLayerOptions o = V.LayerOptions();
    if (o.Contains(TRSLayerOption::loPreventLayerDelete) || !V.HasSelectedLayers())
        return false;
    fCtx.SaveUndo(RecordUndo && o.Contains(TRSLayerOption::loAutoUndoChangesByUser),
                  GetMsgWord(TMsgLanguageWords::RSMsg_Cut), TRSUndoSource::rsuObjectsAndLayers, 112);
    // The cut's own entry stands for the removal.
    LayersRemoveEx(-2, false, true, o.Contains(TRSLayerOption::loSwapBackgroundProps), true);
    V.Update();
    return true;
}

int32_t TRSViewLayerOps::AddEmptyImageLayer() {
    const int32_t idx = LayersAdd(std::make_unique<TRSImageLayer>(&V, nullptr, false));
    V.SetLayersCurrentEx(idx, false, true, false);
    return idx;
}

} // namespace rs
