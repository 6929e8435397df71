// The layer files' side of undo (rsviewlayerfiles.h): the snapshots of the image view's own
// state (selection and layers), and a new GUID for a layer that would share one.
//
// Layer snapshots, little-endian:
// - rsuLayer, rsuFullLayer: one layer record per layer from the bottom (TRSLayer's record,
//   raw bitmap pixels), without pixels except, for rsuFullLayer, the current layer's. They
//   are read back into the layers whose GUID matches a record; a record whose layer is gone
//   is skipped, a layer without a record is left alone.
// - rsuObjectsAndLayers: Int32 layer count, Int32 current index, then every layer's record
//   with its pixels. The stack is read into a new list first and replaces the old list only
//   when every record was read; the layers keep their GUIDs, so image entries recorded on a
//   layer still find it after a removal or a reordering was undone.
#include <algorithm>

#include "classes.h"
#include "rslayerstack.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rsviewcontext.h"
#include "rsviewlayerfiles.h"
#include "rsviewlayerops.h"
#include "rsviewselection.h"
#include "rsviewupdate.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

void TRSViewLayerFiles::MakeGuidUnique(TRSLayer& Layer) {
    for (const auto& l : fCtx.Layers())
        if (l.get() != &Layer && CompareGUIDs(l->Guid(), Layer.Guid())) {
            Layer.SetGuid(NewLayerGuid());
            return MakeGuidUnique(Layer);
        }
}

// The snapshots of the view's own state for the undo entries: rsuSelection the
// selection block; rsuLayer one record per layer from the bottom without pixels
// (rsuFullLayer: the current layer's with its pixels), restored into the layers whose
// GUID matches (records of removed layers skipped, no layer added or removed);
// rsuObjectsAndLayers every layer with its pixels and the current index, restored by
// reading the whole stack into a new list that replaces the old one only when every
// record was read (a bad snapshot raises and leaves the layers as they were).
bool TRSViewLayerFiles::SaveSnapshot(TRSUndoSource Source, TStream& Stream) {
    // An entry recorded after the change it undoes is handed the state from before it.
    if (fHeld != nullptr && Source == fHeldSource) {
        Stream.WriteBuffer(fHeld->Memory(), fHeld->Size());
        return true;
    }
    TRSItemStack<TRSLayer>& layers = fCtx.Layers();
    switch (Source) {
    case TRSUndoSource::rsuSelection:
        fCtx.Selection().SaveSelectionToStream(Stream);
        return true;
    case TRSUndoSource::rsuLayer:
    case TRSUndoSource::rsuFullLayer:
        layers.WriteRecords(Stream, Source == TRSUndoSource::rsuFullLayer ? layers.CurrentIndex() : -1);
        return true;
    case TRSUndoSource::rsuObjectsAndLayers:
        layers.WriteStack(Stream);
        return true;
    default:
        return false; // images are the recorder's; objects belong to the vector view
    }
}

void TRSViewLayerFiles::RestoreSnapshot(TRSUndoSource Source, TStream& Stream) {
    switch (Source) {
    case TRSUndoSource::rsuSelection:
        fCtx.Selection().LoadSelectionFromStream(Stream, TRSRSOptions::rsrsMoveToAdapt);
        return;
    case TRSUndoSource::rsuLayer:
    case TRSUndoSource::rsuFullLayer: {
        TRSLayerStackReader reader(&fHost.FilesLayerOwner());
        fCtx.Layers().ReadRecords(Stream, reader, TRSLayerStackReader::RecordIsLayers);
        fCtx.Update().PendingLayersChange = true;
        fHost.FilesUpdate();
        return;
    }
    case TRSUndoSource::rsuObjectsAndLayers:
        RestoreStack(Stream);
        return;
    default:
        return;
    }
}

void TRSViewLayerFiles::RestoreStack(TStream& Stream) {
    TRSLayerStackReader reader(&fHost.FilesLayerOwner());
    int32_t current = 0;
    TRSLayerStack::TList layers = TRSLayerStack::ReadStack(Stream, reader, 1, current);
    // Every record was read: the new stack replaces the old one.
    fHost.DropExternalBitmap();
    TRSItemStack<TRSLayer>& stack = fCtx.Layers();
    stack.SetCurrentIndex(-1);
    fHost.SetImageBitmap(layers[0]->Bitmap(), false);
    stack.Replace(layers);
    layers.clear();
    fCtx.Update().PendingLayersChange = true;
    fOps.SetLayersCurrentEx(std::clamp(current, 0, stack.Count() - 1), false, false, false);
    fHost.FilesBitmapChangeEvents(TRSChangeType::rsctGeneral);
    fHost.FilesUpdate();
}

} // namespace rs
