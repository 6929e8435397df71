// The view's side of its layer text editor (rslayertexteditor.h) and the view's names of it.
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

// ---------------------------------------------------------------------------------------
// The view's side of the layer text editor

class TRSViewLayerTextHost final : public IRSLayerTextHost {
  public:
    // Keeps a reference, not a copy: the host must not be used after the view has gone.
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
        // The entry is tagged rsuLayer and takes its by-user flag from the view's current
        // UndoByUser, read at the moment of saving.
        V.LayersSaveUndo(V.UndoByUser(), GetMsgWord(TMsgLanguageWords::RSMsg_EditLayerText),
                         TRSUndoSource::rsuLayer, 125);
    }
    void LayerTextUpdate() override { V.Update(); }
    void LayerTextNotify(int32_t Layer, TRSLayerEvent Event) override { V.DoLayerNotify(Layer, Event); }
    void LayerTextOpened(int32_t Layer, TWinControl& Box) override {
        if (V.OnActivateTextEditor)
            V.OnActivateTextEditor(&V, Layer, &Box);
    }
    // The handler runs first, while Box can still be passed to it, and the focus moves afterwards.
    // A handler that focuses another control therefore loses that focus to the view again.
    void LayerTextClosed(int32_t Layer, TWinControl& Box) override {
        if (V.OnDeactivateTextEditor)
            V.OnDeactivateTextEditor(&V, Layer, &Box);
        // A view in its destructor must not ask for the focus, so closing the editor then only
        // fires the event.
        if (!V.fDestroying)
            V.SetFocus();
    }
    // The sender is the box here, not the view as in the two events above. Key is passed by
    // reference, so what the handler writes to it reaches the editor.
    void LayerTextKeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift) override {
        if (V.OnTextEditorKeyDown)
            V.OnTextEditorKeyDown(&Box, Key, Shift);
    }
    // True means only that the notice was posted, not that the box has been placed. False means
    // nothing was posted because the view is being destroyed, so the caller must not wait for a
    // placement.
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
    // Serves for finishing an edit as well as for dropping it: SaveChanges goes straight to End,
    // which makes the difference.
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
    // Set on the class and not on this view's TextEditor, so the maker is not a setting of one
    // view: calling this on one view changes it for the others too.
    TRSLayerTextEditor::SetRichMaker(std::move(Maker));
}

} // namespace rs
