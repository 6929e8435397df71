#pragma once
// What the image view's parts share (TRSViewContext): the layer stack, the viewport (zoom,
// placement and the coordinate tables), the update with its update and paint locks, the
// selection, and the components that hold the undo recorder. The view makes one before its
// parts and hands it to each part when it is made, so a part reaches these directly instead
// of through the whole view; each is named to the context as it is made (a part may ask only
// at a call, never while the parts are being made).
//
// What a descendant of the view may extend (Update, ImageChange, DoNewLayer, ...) is not
// here: a part reaches that through its host, so an override sees the part's calls.
#include <cstdint>
#include <string>

#include "rsitemstack.h"
#include "rsundoevents.h"

namespace rs {

class IRSUndoRecorder;
class TRSLayer;
class TRSViewComponents;
class TRSViewport;
class TRSViewSelection;
class TRSViewUpdate;

class TRSViewContext {
  public:
    explicit TRSViewContext(TRSItemStack<TRSLayer>& Layers) : fLayers(Layers) {}
    TRSViewContext(const TRSViewContext&) = delete;
    TRSViewContext& operator=(const TRSViewContext&) = delete;

    // The view's layers, bottom first, and the current one.
    TRSItemStack<TRSLayer>& Layers() const { return fLayers; }
    // Zoom, placement, the scroll origin and the coordinate tables.
    TRSViewport& Viewport() const { return *fViewport; }
    // The update, its update and paint locks, and the image's state.
    TRSViewUpdate& Update() const { return *fUpdate; }
    // The selection: its model, outline, transfers and gestures.
    TRSViewSelection& Selection() const { return *fSelection; }
    // The I/O and processing components, made on first use.
    TRSViewComponents& Components() const { return *fComponents; }

    // The undo recorder: the processing component's; nullptr without a processing library.
    IRSUndoRecorder* UndoRecorder() const;
    // How a part records an undo entry: when DoSaveUndo and the recorder's AutoUndo are both
    // on, SaveUndo (Caption, Source, ClearRedo true, Operation). Called after an operation's
    // arguments were checked and just before its first change. Whether an entry was asked.
    bool SaveUndo(bool DoSaveUndo, const std::string& Caption, TRSUndoSource Source, int32_t Operation) const;

    // The view names each shared part to the context as it makes it.
    void SetViewport(TRSViewport& Value) { fViewport = &Value; }
    void SetUpdate(TRSViewUpdate& Value) { fUpdate = &Value; }
    void SetSelection(TRSViewSelection& Value) { fSelection = &Value; }
    void SetComponents(TRSViewComponents& Value) { fComponents = &Value; }

  private:
    TRSItemStack<TRSLayer>& fLayers;
    TRSViewport* fViewport = nullptr;
    TRSViewUpdate* fUpdate = nullptr;
    TRSViewSelection* fSelection = nullptr;
    TRSViewComponents* fComponents = nullptr;
};

} // namespace rs
