// The view's side of its layer text editor (rslayertexteditor.h) and the view's names of it,
// and the layer and brush property dialogs the view opens.
#include <algorithm>
#include <cstring>
#include <utility>

#include "classes.h"
#include "controls.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rastrumview.h"
#include "rastrumview_hosts_p.h"
#include "rastrumview_p.h"
#include "richedit.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsviewhooks.h"
#include "rsviewlayerops.h"
#include "rsxbitmaps.h"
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
bool TRastrumView::LayersShowPropertiesDialog(int32_t LayerIdx) {
    if (gLayerPropertiesDialog == nullptr)
        return false;
    if (LayerIdx < 0 || LayerIdx >= LayersCount())
        LayerIdx = LayersCurrent();
    TMemoryStream before;
    SaveUndoSnapshot(TRSUndoSource::rsuLayer, before);
    if (!gLayerPropertiesDialog(*this, LayerIdx, true, std::string()))
        return false;
    TMemoryStream after;
    SaveUndoSnapshot(TRSUndoSource::rsuLayer, after);
    if (!SameBytes(before, after)) {
        TRSViewLayerFiles::THold held(*fParts->LayerFiles, before, TRSUndoSource::rsuLayer);
        LayersSaveUndo(UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_SetLayerProperties),
                       TRSUndoSource::rsuLayer, 125);
    }
    Update();
    DoLayerNotify(LayerIdx, TRSLayerEvent::rslEditedProps);
    return true;
}

// The insertion is recorded only once the dialog was confirmed, handed the layers from before
// it: a cancelled new layer leaves neither an insertion nor a removal entry. The option
// loAutoPromptForImage alone decides whether an image layer asks for its picture first
// (PromptForImage is not consulted).
bool TRastrumView::LayersNewLayerDialog(TRSLayerKind LayerKind, bool PromptForImage, int32_t InsertPos) {
    (void)PromptForImage;
    if (gLayerPropertiesDialog == nullptr)
        return false;
    std::string picture;
    if (LayerKind == TRSLayerKind::rslkImage &&
        LayerOptions().Contains(TRSLayerOption::loAutoPromptForImage)) {
        picture = IO().ExecuteOpenDialog();
        if (picture.empty())
            return false;
    }
    const bool doSaveUndo = UndoByUser();
    if (InsertPos < 0)
        InsertPos = std::min(LayersCurrent() + 1, LayersCount());
    Deselect();
    TMemoryStream before;
    if (doSaveUndo)
        SaveUndoSnapshot(TRSUndoSource::rsuObjectsAndLayers, before);
    const int32_t idx = LayersInsertEx(InsertPos, LayerKind, -1, -1, 0, 0, nullptr, false, false, true, true);
    DoNewLayer(idx, LayerKind);
    if (!picture.empty()) {
        TRSLayer* layer = GetLayer(idx);
        if (TRSBitmap* b = layer->GetBitmap())
            TRastrumIO::CreateFromBitmap(b)->LoadFromFile(picture, true);
        layer->RestoreAspectRatio(true);
    }
    static constexpr int kCaptions[TRSLayerKindCount] = {310, 311, 312, 313, 315, 314};
    const std::string caption =
        GetMsgWord(static_cast<TMsgLanguageWords>(kCaptions[static_cast<size_t>(LayerKind)]));
    const bool ok = gLayerPropertiesDialog(*this, idx, false, caption);
    if (!ok) {
        LayersRemoveEx(idx, false, true, false, true);
    } else if (doSaveUndo) {
        TRSViewLayerFiles::THold held(*fParts->LayerFiles, before, TRSUndoSource::rsuObjectsAndLayers);
        fParts->LayerOps->SaveInsertUndo(LayerKind, true);
    }
    ImageChange(3);
    Update();
    return ok;
}

bool TRastrumView::BrushShowPropertiesDialog(bool ApplyAll) {
    if (!gBrushPropertiesDialog || !gBrushPropertiesDialog(*this, ApplyAll))
        return false;
    // Toolbars showing the brush refresh at their next tick.
    GetGlobalSettings()->UpdateToolbars(false);
    Update();
    return true;
}

// ---------------------------------------------------------------------------------------
// The view's side of the layer text editor

class TRSViewLayerTextHost final : public IRSLayerTextHost {
  public:
    explicit TRSViewLayerTextHost(TRastrumView& View) : V(View) {}
    TWinControl* LayerTextParent() override { return &V; }
    int32_t LayerTextBorder() override { return V.BorderWidth(); }
    int32_t LayerTextCount() override { return V.LayersCount(); }
    TRSLayer* LayerTextLayer(int32_t Index) override { return V.GetLayer(Index); }
    double LayerTextZoom(bool Vertical) override { return Vertical ? V.ZoomY() : V.ZoomX(); }
    bool LayerTextKeys() override { return V.KeyboardShortcuts(); }
    TRSLayerOptions LayerTextOptions() override { return V.LayerOptions(); }
    // One "Edit Layer Text" undo entry per written edit.
    void LayerTextSaveUndo() override {
        V.LayersSaveUndo(V.UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_EditLayerText),
                         TRSUndoSource::rsuLayer, 125);
    }
    void LayerTextUpdate() override { V.Update(); }
    void LayerTextNotify(int32_t Layer, TRSLayerEvent Event) override { V.DoLayerNotify(Layer, Event); }
    void LayerTextOpened(int32_t Layer, TWinControl& Box) override {
        if (V.OnActivateTextEditor)
            V.OnActivateTextEditor(&V, Layer, &Box);
    }
    void LayerTextClosed(int32_t Layer, TWinControl& Box) override {
        if (V.OnDeactivateTextEditor)
            V.OnDeactivateTextEditor(&V, Layer, &Box);
        if (!V.fDestroying)
            V.SetFocus();
    }
    void LayerTextKeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift) override {
        if (V.OnTextEditorKeyDown)
            V.OnTextEditorKeyDown(&Box, Key, Shift);
    }
    bool LayerTextQueuePlacement() override {
        if (V.fDestroying)
            return false;
        V.PostNotice(WM_VIEWPLACETEXTEDITOR, 0);
        return true;
    }

  private:
    TRastrumView& V;
};

std::unique_ptr<IRSLayerTextHost> NewLayerTextHost(TRastrumView& View) {
    return std::make_unique<TRSViewLayerTextHost>(View);
}

// ---------------------------------------------------------------------------------------
// The editor under the view's names

int32_t TRastrumView::LayersEditingLayer() const {
    return fParts->TextEditor->Editing();
}

void TRastrumView::LayersActivateTextEditor(int32_t LayerIdx) {
    fParts->TextEditor->Activate(LayerIdx);
}

void TRastrumView::LayersCancelEditor(bool SaveChanges) {
    fParts->TextEditor->End(SaveChanges);
}

TEdit* TRastrumView::LayersTextEditor() {
    return fParts->TextEditor->Box();
}

TRichEditBox* TRastrumView::LayersRichTextEditor() {
    return fParts->TextEditor->RichBox();
}

void TRastrumView::PositionTextEditor() {
    fParts->TextEditor->Place();
}

void TRastrumView::SetRichEditorMaker(TRichEditorMaker Maker) {
    TRSLayerTextEditor::SetRichMaker(std::move(Maker));
}

} // namespace rs
