#pragma once
// The in-place text editor of a view's layers (TRSLayerTextEditor): a layer's text or label
// typed over the layer, in the one-line box or, for formatted text, in the rich box, on the
// text-edit session (rstexteditsession.h). It keeps which layer is edited, opens the box sized
// and zoomed like the layer's text, keeps it placed, grows an auto-sized layer while typing
// and gives the size back when the edit is cancelled or written, and writes the text back
// through the layer (IRSInPlaceText) after the holder recorded the undo entry, only when the
// text changed. What the layers are and where the box lies are the holder's
// (IRSLayerTextHost).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "graphics_types.h"
#include "rslayerowner.h"
#include "rsstackedittypes.h"
#include "rstexteditsession.h"
#include "uitypes.h"

namespace rs {

class TEdit;
class TRichEditBox;
class TRSLayer;
class TWinControl;

// What the layer text editor asks of the view that holds it.
class IRSLayerTextHost {
  public:
    virtual ~IRSLayerTextHost() = default;
    // The control the boxes lie on, and its border width (its client area starts inside it).
    virtual TWinControl* LayerTextParent() = 0;
    virtual int32_t LayerTextBorder() = 0;
    // The layers: how many, and one by index.
    virtual int32_t LayerTextCount() = 0;
    virtual TRSLayer* LayerTextLayer(int32_t Index) = 0;
    // The zoom in percent, across (Vertical false) or down.
    virtual double LayerTextZoom(bool Vertical) = 0;
    // Enter commits and Escape cancels (the holder's keyboard shortcuts are on).
    virtual bool LayerTextKeys() = 0;
    // The layer options (returns in formatted text, the rich box's toolbar).
    virtual TRSLayerOptions LayerTextOptions() = 0;
    // Records the undo entry of a text edit (the layers as they are, before the text changes).
    virtual void LayerTextSaveUndo() = 0;
    // Recomposes and repaints the layers.
    virtual void LayerTextUpdate() = 0;
    virtual void LayerTextNotify(int32_t Layer, TRSLayerEvent Event) = 0;
    // A box opened over Layer, and closed (the holder takes the focus back unless it goes).
    virtual void LayerTextOpened(int32_t Layer, TWinControl& Box) {
        (void)Layer;
        (void)Box;
    }
    virtual void LayerTextClosed(int32_t Layer, TWinControl& Box) {
        (void)Layer;
        (void)Box;
    }
    // Every key pressed in the box, first: a key set to 0 goes no further.
    virtual void LayerTextKeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift) {
        (void)Box;
        (void)Key;
        (void)Shift;
    }
    // Asks for one call of TRSLayerTextEditor::PlaceQueued later; false when none will come
    // (the holder goes away).
    virtual bool LayerTextQueuePlacement() = 0;
};

class TRSLayerTextEditor final : private IRSTextEditHost {
  public:
    explicit TRSLayerTextEditor(IRSLayerTextHost& Host);
    ~TRSLayerTextEditor() override;
    TRSLayerTextEditor(const TRSLayerTextEditor&) = delete;
    TRSLayerTextEditor& operator=(const TRSLayerTextEditor&) = delete;

    // The maker of the rich box (the view tools install theirs, with its shortcuts; without
    // one the platform's box serves). AutoToolbar: the box shows its formatting toolbar.
    using TRichMaker = std::function<std::unique_ptr<TRichEditBox>(bool AutoToolbar)>;
    static void SetRichMaker(TRichMaker Maker);

    // The layer being edited, -1 for none.
    int32_t Editing() const { return fEditing; }
    // The one-line box, and the rich box, while a layer above layer 0 is edited in it.
    TEdit* Box() const;
    TRichEditBox* RichBox() const;
    // Opens the box over the layer's text (nothing for a layer without one); another layer's
    // edit is written back first.
    void Activate(int32_t Layer);
    // Ends the edit, writing the text back with SaveChanges.
    void End(bool SaveChanges);
    // Lays the box over its layer again (a layer gone ends the edit without a word).
    void Place();
    // The origin or the zoom changed: one placement, queued.
    void QueuePlacement();
    // The queued placement arriving.
    void PlaceQueued();
    // Ends the edit without a word to the holder (it goes away).
    void Drop();

  private:
    TRSLayer* Edited();
    void OpenPlain(TRSLayer& Layer);
    void OpenRich(TRSLayer& Layer);
    TRect PlainBounds(TRSLayer& Layer);
    TRect RichBounds(TRSLayer& Layer);
    // Typing grew an auto-sized layer: it takes its size from before the edit back, so that
    // an undo entry holds the layer as it was and a cancelled edit leaves it unchanged.
    void RestoreSize(TRSLayer& Layer);
    bool CommitRich(TRSLayer& Layer);
    void RichChanged(TRSLayer& Layer);
    void Closed(TWinControl& Box, bool Committed);

    // The session's side.
    TWinControl* TextEditParent() override;
    void TextEditKeyDown(TWinControl& Box, TVirtualKey& Key, const TShiftState& Shift) override;
    TRSTextEditKey TextEditKey(TVirtualKey Key, const TShiftState& Shift) override;
    bool TextEditCommit(const std::string& Text) override;
    void TextEditChanged() override;
    void TextEditOpened(TEdit& Box) override;
    void TextEditClosed(TEdit& Box, bool Committed) override;
    std::unique_ptr<TRichEditBox> TextEditMakeRichBox() override;
    void TextEditRichOpened(TRichEditBox& Box) override;
    void TextEditRichClosed(TRichEditBox& Box, bool Committed) override;

    IRSLayerTextHost& fHost;
    TRSTextEditSession fSession{*this};
    int32_t fEditing = -1;
    bool fPlacementQueued = false;
    // The edited layer's size when the session opened, and the rich box's content then.
    bool fRich = false;
    int32_t fStartWidth = 0, fStartHeight = 0;
    std::string fStartRTF;
};

} // namespace rs
