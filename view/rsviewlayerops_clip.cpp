// The layer operations behind the clipboard: the selected layers as a layers
// stream, the current layer's drawing, removing cut layers and appending pasted ones.
#include <memory>

#include "classes.h"
#include "rsmsgwords.h"
#include "rsviewcontext.h"
#include "rsviewlayerops.h"
#include "rsxbitmaps.h"
#include "rsxlayers_image.h"

namespace rs {

bool TRSViewLayerOps::HasSelectedLayers() {
    for (int32_t i = 1; i < fLayers.Count(); ++i)
        if (fLayers[static_cast<size_t>(i)]->Selected())
            return true;
    return false;
}

bool TRSViewLayerOps::SaveSelectedLayers(TStream& Stream) {
    if (!HasSelectedLayers())
        return false;
    fHost.OpsSaveSelectedLayers(Stream);
    return true;
}

bool TRSViewLayerOps::RenderCurrentLayer(TRSBitmap& Dest) {
    TRSLayer* l = fLayers.Current();
    if (l == nullptr)
        return false;
    l->CopyToBitmap(Dest, -1, -1, true, true);
    return !Dest.IsEmpty();
}

bool TRSViewLayerOps::RemoveCutLayers(bool RecordUndo) {
    const TRSLayerOptions o = fHost.OpsLayerOptions();
    if (o.Contains(TRSLayerOption::loPreventLayerDelete) || !HasSelectedLayers())
        return false;
    fCtx.SaveUndo(RecordUndo && o.Contains(TRSLayerOption::loAutoUndoChangesByUser),
                  GetMsgWord(TMsgLanguageWords::RSMsg_Cut), TRSUndoSource::rsuObjectsAndLayers, 112);
    // The cut's own entry stands for the removal.
    LayersRemoveEx(-2, false, true, o.Contains(TRSLayerOption::loSwapBackgroundProps), true);
    fHost.OpsUpdate();
    return true;
}

int32_t TRSViewLayerOps::AddEmptyImageLayer() {
    const int32_t idx = LayersAdd(std::make_unique<TRSImageLayer>(fHost.OpsLayerOwner(), nullptr, false));
    SetLayersCurrentEx(idx, false, true, false);
    return idx;
}

} // namespace rs
