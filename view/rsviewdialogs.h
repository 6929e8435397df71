#pragma once
// The dialogs the image view opens (TRSViewDialogs): a layer's properties with the one undo
// entry a confirmed change records, a new layer with its properties (removed again on
// Cancel, its insertion recorded on OK) and the brush properties of the painting tools. The
// dialogs themselves sit above the view and are installed through rsviewhooks.h; the part
// decides when they run and what follows. The view's names are one-line forwards
// (rastrumview_dialogs.cpp); the definitions live in rsviewdialogs.cpp.
//
// The part reads the layers and records undo through the shared context, inserts and removes
// through the layer operations and holds snapshots through the layer files; its host
// (IRSViewDialogsHost) runs the installed dialogs on the view and gives what a descendant of
// the view may extend (the update, the change and layer notices, deselecting, the snapshots).
#include <cstdint>
#include <string>

#include "rslayerowner.h"
#include "rsundoevents.h"

namespace rs {

class TStream;
class TRSViewContext;
class TRSViewLayerFiles;
class TRSViewLayerOps;
enum class TRSLayerEvent : uint8_t;

// What the dialogs ask of the view.
class IRSViewDialogsHost {
  public:
    virtual ~IRSViewDialogsHost() = default;
    // The installed layer properties dialog on the view: whether there is one; run on layer
    // Idx (Existing: a layer that was there before, reverted on Cancel) with Caption.
    virtual bool DlgHasLayerDialog() = 0;
    virtual bool DlgLayerDialog(int32_t Idx, bool Existing, const std::string& Caption) = 0;
    // The installed brush dialog on the view; false when none is or it was cancelled.
    virtual bool DlgBrushDialog(bool ApplyAll) = 0;
    // The view's layer options.
    virtual TRSLayerOptions DlgLayerOptions() = 0;
    // The view's own: its snapshot for undo, update, image change, deselect and notices.
    virtual void DlgSnapshot(TRSUndoSource Source, TStream& Stream) = 0;
    virtual void DlgUpdate() = 0;
    virtual void DlgImageChange(int32_t ChangeSource) = 0;
    virtual void DlgDeselect() = 0;
    virtual void DlgNewLayer(int32_t Idx, TRSLayerKind Kind) = 0;
    virtual void DlgLayerNotify(int32_t Idx, TRSLayerEvent Event) = 0;
};

class TRSViewDialogs {
  public:
    TRSViewDialogs(TRSViewContext& Context, IRSViewDialogsHost& Host, TRSViewLayerFiles& Files,
                   TRSViewLayerOps& Ops)
        : fCtx(Context), fHost(Host), fFiles(Files), fOps(Ops) {}
    TRSViewDialogs(const TRSViewDialogs&) = delete;
    TRSViewDialogs& operator=(const TRSViewDialogs&) = delete;

    bool LayerProperties(int32_t LayerIdx);
    bool NewLayer(TRSLayerKind LayerKind, int32_t InsertPos);
    bool BrushProperties(bool ApplyAll);

  private:
    // Whether the user's edits record undo (loAutoUndoChangesByUser).
    bool UndoByUser();

    TRSViewContext& fCtx;
    IRSViewDialogsHost& fHost;
    TRSViewLayerFiles& fFiles;
    TRSViewLayerOps& fOps;
};

} // namespace rs
