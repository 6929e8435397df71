#pragma once
// The image view's in-place text editors (TRSViewTextEditing): the one-line box over a line
// layer's label or a plain text layer, and the rich box over a formatted text layer. A public
// base of TRastrumView, so the view keeps each name (View->LayersTextEditor,
// View->PositionTextEditor) while this header holds them; the definitions live in
// rastrumview_texteditor.cpp and rastrumview_richeditor.cpp and reach the view through View().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "controls.h"
#include "rastrumview_records.h"
#include "rsviewpart.h"
#include "uitypes.h"

namespace rs {

class TEdit;
class TObject;
class TRastrumView;
class TRichEditBox;
class TRSLayer;
class TWinControl;

class TRSViewTextEditing : public TRSViewPart<TRSViewTextEditing>, protected TRSViewTextEditorRecord {
  public:
    // --- the in-place text editor (rastrumview_texteditor.cpp) ---
    // A line layer's label or a plain text layer's text is edited in a one-line box laid
    // over the layer, sized and zoomed like it. Positioning never processes pending window
    // events: a zoom or scroll while editing asks for one queued placement. A text layer
    // with formatting opens in the rich editor below.
    // (LayersActivateTextEditor, LayersCancelEditor and LayersEditingLayer are declared with
    // the entry points of the mouse machine.) Ending with SaveChanges writes the text back
    // with one "Edit Layer Text" undo entry, only when the text changed.
    // The editor while a layer above layer 0 is being edited, else nullptr.
    TEdit* LayersTextEditor();
    void PositionTextEditor();
    std::function<void(TObject* Sender, int32_t LayerIdx, TWinControl* Editor)> OnActivateTextEditor;
    std::function<void(TObject* Sender, int32_t LayerIdx, TWinControl* Editor)> OnDeactivateTextEditor;
    TKeyEvent OnTextEditorKeyDown;

    // --- the rich in-place editor of formatted text layers (rastrumview_richeditor.cpp) ---
    // A text layer with formatting opens in a formatted-text box over the layer, loaded with
    // its RichText (or its Text). Ending with SaveChanges writes Text and RichText back with
    // one "Edit Layer Text" undo entry, only when the content changed; Escape changes
    // nothing. The view tools install the maker of their editor (with its shortcuts); without
    // it the platform's box serves.
    using TRichEditorMaker = std::function<std::unique_ptr<TRichEditBox>()>;
    static void SetRichEditorMaker(TRichEditorMaker Maker);
    // The rich editor while a formatted layer is being edited, else nullptr.
    TRichEditBox* LayersRichTextEditor();

  protected:
    TRSViewTextEditing();
    ~TRSViewTextEditing();

    std::unique_ptr<TRichEditBox> fRichEditor;
    bool fRichEditing = false;
    std::string fRichEditStart; // the editor's RTF when editing began
    int32_t fRichEditStartHeight = 0;
    void ActivateRichEditor(TRSLayer& Layer);
    void PositionRichEditor();
    void EndRichEditor(TRSLayer* Layer, bool SaveChanges);
    void RichEditorChange();
    std::unique_ptr<TEdit> fTextEditor;
    void TextEditorKeyDown(TObject* Sender, TVirtualKey& Key, const TShiftState& Shift);
    void TextEditorChange(TObject* Sender);
    void TextEditorClick(TObject* Sender);
    // Called when the origin or the zoom changed: one placement of the editor, queued.
    void QueueTextEditorPlacement();
    // The queued placement arriving; false for other notices.
    bool TextEditorNotice(int32_t Msg);
};

} // namespace rs
