// The dialogs the image view opens (rsviewdialogs.h): what runs around them and follows.
#include "rsviewdialogs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "classes.h"
#include "rastrumio.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsundostore.h"
#include "rsviewcomponents.h"
#include "rsviewcontext.h"
#include "rsviewlayerfiles.h"
#include "rsviewlayerops.h"
#include "rsxlayers.h"

namespace rs {

namespace {

bool SameBytes(TMemoryStream& A, TMemoryStream& B) {
    return A.Size() == B.Size() && std::memcmp(A.Memory(), B.Memory(), static_cast<size_t>(A.Size())) == 0;
}

} // namespace

bool TRSViewDialogs::UndoByUser() {
    return fHost.DlgLayerOptions().Contains(TRSLayerOption::loAutoUndoChangesByUser);
}

// The entry is not saved before the dialog: a cancelled or unchanged dialog would leave an
// entry that undoes nothing, and with a small undo limit it would push out the user's last
// real step. The layers as they were are kept aside and handed to the entry afterwards.
bool TRSViewDialogs::LayerProperties(int32_t LayerIdx) {
    if (!fHost.DlgHasLayerDialog())
        return false;
    if (LayerIdx < 0 || LayerIdx >= fCtx.Layers().Count())
        LayerIdx = fCtx.Layers().CurrentIndex();
    TMemoryStream before;
    fHost.DlgSnapshot(TRSUndoSource::rsuLayer, before);
    if (!fHost.DlgLayerDialog(LayerIdx, true, std::string()))
        return false;
    TMemoryStream after;
    fHost.DlgSnapshot(TRSUndoSource::rsuLayer, after);
    if (!SameBytes(before, after)) {
        TRSViewLayerFiles::THold held(fFiles, before, TRSUndoSource::rsuLayer);
        fCtx.SaveUndo(UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_SetLayerProperties),
                      TRSUndoSource::rsuLayer, 125);
    }
    fHost.DlgUpdate();
    fHost.DlgLayerNotify(LayerIdx, TRSLayerEvent::rslEditedProps);
    return true;
}

// The insertion is recorded only once the dialog was confirmed, handed the layers from before
// it: a cancelled new layer leaves neither an insertion nor a removal entry. The option
// loAutoPromptForImage alone decides whether an image layer asks for its picture first.
bool TRSViewDialogs::NewLayer(TRSLayerKind LayerKind, int32_t InsertPos) {
    if (!fHost.DlgHasLayerDialog())
        return false;
    std::string picture;
    if (LayerKind == TRSLayerKind::rslkImage &&
        fHost.DlgLayerOptions().Contains(TRSLayerOption::loAutoPromptForImage)) {
        picture = fCtx.Components().IO().ExecuteOpenDialog();
        if (picture.empty())
            return false;
    }
    const bool doSaveUndo = UndoByUser();
    if (InsertPos < 0)
        InsertPos = std::min(fCtx.Layers().CurrentIndex() + 1, fCtx.Layers().Count());
    fHost.DlgDeselect();
    TMemoryStream before;
    if (doSaveUndo)
        fHost.DlgSnapshot(TRSUndoSource::rsuObjectsAndLayers, before);
    const int32_t idx =
        fOps.LayersInsertEx(InsertPos, LayerKind, -1, -1, 0, 0, nullptr, false, false, true, true);
    fHost.DlgNewLayer(idx, LayerKind);
    if (!picture.empty()) {
        TRSLayer* layer = fOps.GetLayer(idx);
        if (TRSBitmap* b = layer->GetBitmap())
            TRastrumIO::CreateFromBitmap(b)->LoadFromFile(picture, true);
        layer->RestoreAspectRatio(true);
    }
    static constexpr int kCaptions[TRSLayerKindCount] = {310, 311, 312, 313, 315, 314};
    const std::string caption =
        GetMsgWord(static_cast<TMsgLanguageWords>(kCaptions[static_cast<size_t>(LayerKind)]));
    const bool ok = fHost.DlgLayerDialog(idx, false, caption);
    if (!ok) {
        fOps.LayersRemoveEx(idx, false, true, false, true);
    } else if (doSaveUndo) {
        TRSViewLayerFiles::THold held(fFiles, before, TRSUndoSource::rsuObjectsAndLayers);
        fOps.SaveInsertUndo(LayerKind, true);
    }
    fHost.DlgImageChange(3);
    fHost.DlgUpdate();
    return ok;
}

bool TRSViewDialogs::BrushProperties(bool ApplyAll) {
    if (!fHost.DlgBrushDialog(ApplyAll))
        return false;
    // Toolbars showing the brush refresh at their next tick.
    GetGlobalSettings()->UpdateToolbars(false);
    fHost.DlgUpdate();
    return true;
}

} // namespace rs
