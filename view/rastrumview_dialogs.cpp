// The dialogs the view opens (rsviewdialogs.h): the part's definitions, the hooks that
// install the dialogs and the view's names of them.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "classes.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_p.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsviewdialogs.h"
#include "rsviewhooks.h"
#include "rsviewlayerfiles.h"
#include "rsviewlayerops.h"
#include "rsxlayers.h"

namespace rs {

namespace {
// The dialogs the view opens, installed by the library that holds them.
TLayerPropertiesDialog gLayerPropertiesDialog = nullptr;
TBrushPropertiesDialog gBrushPropertiesDialog = nullptr;

bool SameBytes(TMemoryStream& A, TMemoryStream& B) {
    return A.Size() == B.Size() && std::memcmp(A.Memory(), B.Memory(), static_cast<size_t>(A.Size())) == 0;
}
} // namespace

TLayerPropertiesDialog SetLayerPropertiesDialog(TLayerPropertiesDialog Dialog) {
    return std::exchange(gLayerPropertiesDialog, Dialog);
}

TBrushPropertiesDialog SetBrushPropertiesDialog(TBrushPropertiesDialog Dialog) {
    return std::exchange(gBrushPropertiesDialog, Dialog);
}

// The entry is not saved before the dialog: a cancelled or unchanged dialog would leave an
// entry that undoes nothing, and with a small undo limit it would push out the user's last
// real step. The layers as they were are kept aside and handed to the entry afterwards.
bool TRSViewDialogs::LayerProperties(int32_t LayerIdx) {
    if (gLayerPropertiesDialog == nullptr)
        return false;
    if (LayerIdx < 0 || LayerIdx >= V.LayersCount())
        LayerIdx = V.LayersCurrent();
    TMemoryStream before;
    V.SaveUndoSnapshot(TRSUndoSource::rsuLayer, before);
    if (!gLayerPropertiesDialog(V, LayerIdx, true, std::string()))
        return false;
    TMemoryStream after;
    V.SaveUndoSnapshot(TRSUndoSource::rsuLayer, after);
    if (!SameBytes(before, after)) {
        TRSViewLayerFiles::THold held(fFiles, before, TRSUndoSource::rsuLayer);
        V.LayersSaveUndo(V.UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_SetLayerProperties),
                         TRSUndoSource::rsuLayer, 125);
    }
    V.Update();
    V.DoLayerNotify(LayerIdx, TRSLayerEvent::rslEditedProps);
    return true;
}

// The insertion is recorded only once the dialog was confirmed, handed the layers from before
// it: a cancelled new layer leaves neither an insertion nor a removal entry. The option
// loAutoPromptForImage alone decides whether an image layer asks for its picture first.
bool TRSViewDialogs::NewLayer(TRSLayerKind LayerKind, int32_t InsertPos) {
    if (gLayerPropertiesDialog == nullptr)
        return false;
    std::string picture;
    if (LayerKind == TRSLayerKind::rslkImage &&
        V.LayerOptions().Contains(TRSLayerOption::loAutoPromptForImage)) {
        picture = V.IO().ExecuteOpenDialog();
        if (picture.empty())
            return false;
    }
    const bool doSaveUndo = V.UndoByUser();
    if (InsertPos < 0)
        InsertPos = std::min(V.LayersCurrent() + 1, V.LayersCount());
    V.Deselect();
    TMemoryStream before;
    if (doSaveUndo)
        V.SaveUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, before);
    const int32_t idx =
        V.LayersInsertEx(InsertPos, LayerKind, -1, -1, 0, 0, nullptr, false, false, true, true);
    V.DoNewLayer(idx, LayerKind);
    if (!picture.empty()) {
        TRSLayer* layer = V.GetLayer(idx);
        if (TRSBitmap* b = layer->GetBitmap())
            TRastrumIO::CreateFromBitmap(b)->LoadFromFile(picture, true);
        layer->RestoreAspectRatio(true);
    }
    static constexpr int kCaptions[TRSLayerKindCount] = {310, 311, 312, 313, 315, 314};
    const std::string caption =
        GetMsgWord(static_cast<TMsgLanguageWords>(kCaptions[static_cast<size_t>(LayerKind)]));
    const bool ok = gLayerPropertiesDialog(V, idx, false, caption);
    if (!ok) {
        V.LayersRemoveEx(idx, false, true, false, true);
    } else if (doSaveUndo) {
        TRSViewLayerFiles::THold held(fFiles, before, TRSUndoSource::rsuObjectsAndLayers);
        fOps.SaveInsertUndo(LayerKind, true);
    }
    V.ImageChange(3);
    V.Update();
    return ok;
}

bool TRSViewDialogs::BrushProperties(bool ApplyAll) {
    if (!gBrushPropertiesDialog || !gBrushPropertiesDialog(V, ApplyAll))
        return false;
    // Toolbars showing the brush refresh at their next tick.
    GetGlobalSettings()->UpdateToolbars(false);
    V.Update();
    return true;
}

// ---------------------------------------------------------------------------------------
// The view's names

bool TRastrumView::LayersShowPropertiesDialog(int32_t LayerIdx) {
    return fParts->Dialogs->LayerProperties(LayerIdx);
}

// PromptForImage is not consulted: the layer option alone decides.
bool TRastrumView::LayersNewLayerDialog(TRSLayerKind LayerKind, bool /*PromptForImage*/, int32_t InsertPos) {
    return fParts->Dialogs->NewLayer(LayerKind, InsertPos);
}

bool TRastrumView::BrushShowPropertiesDialog(bool ApplyAll) {
    return fParts->Dialogs->BrushProperties(ApplyAll);
}

} // namespace rs
