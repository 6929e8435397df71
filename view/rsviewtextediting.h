#pragma once
// The image view's in-place text editors (TRSViewTextEditing): the one-line box over a line
// layer's label or a plain text layer, and the rich box over a formatted text layer. A public
// base of TRastrumView, so the view keeps each name (View->LayersTextEditor,
// View->PositionTextEditor) while this header holds them. Both boxes live in the view's
// text-edit session (rstexteditsession.h, as the thumbnail view's rename box does); the view's
// side of it is in rastrumview_texteditor.cpp and rastrumview_richeditor.cpp.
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
class TRSTextEditSession;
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
    // it the platform's box serves. AutoToolbar: the editor shows its floating formatting
    // toolbar (the view's loShowRichTextToolbar when the editor is made).
    using TRichEditorMaker = std::function<std::unique_ptr<TRichEditBox>(bool AutoToolbar)>;
    static void SetRichEditorMaker(TRichEditorMaker Maker);
    // The rich editor while a formatted layer is being edited, else nullptr.
    TRichEditBox* LayersRichTextEditor();

  protected:
    TRSViewTextEditing();
    ~TRSViewTextEditing();

    // The in-place boxes' session (rstexteditsession.h) and the view's side of it
    // (rastrumview_textedit_p.h).
    class TEditHost;
    std::unique_ptr<TEditHost> fEditHost;
    std::unique_ptr<TRSTextEditSession> fEdit;
    // Called when the origin or the zoom changed: one placement of the editor, queued.
    void QueueTextEditorPlacement();
    // The queued placement arriving; false for other notices.
    bool TextEditorNotice(int32_t Msg);
};

} // namespace rs
