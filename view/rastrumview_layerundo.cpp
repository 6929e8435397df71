// The image view's undo snapshots of its own state (selection and layers) and the one way
// its layer operations record their undo entries.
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
#include "rastrumview.h"
#include "rslayerstack.h"
#include "rslayerundoscope.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"

namespace rs {

uint64_t TRastrumView::LayerGuidIdentity(const TGUID& Guid) {
    return rs::LayerGuidIdentity(Guid);
}

void TRastrumView::MakeLayerGuidUnique(TRSLayer& Layer) {
    for (const auto& l : fLayers)
        if (l.get() != &Layer && CompareGUIDs(l->Guid(), Layer.Guid())) {
            Layer.SetGuid(NewLayerGuid());
            return MakeLayerGuidUnique(Layer);
        }
}

IRSUndoRecorder* TRastrumView::UndoRecorder() {
    try {
        return dynamic_cast<IRSUndoRecorder*>(&Proc());
    } catch (const ERSException&) {
        return nullptr; // no processing library: no undo
    }
}

bool BeginLayerCodeUndo(TRastrumView& View) {
    TRSLayerOptions o = View.LayerOptions();
    if (!o.Contains(TRSLayerOption::loAutoUndoChangesByUser) ||
        o.Contains(TRSLayerOption::loAutoUndoChangesByCode))
        return false;
    o.Include(TRSLayerOption::loAutoUndoChangesByCode);
    View.SetLayerOptions(o);
    return true;
}

void EndLayerCodeUndo(TRastrumView& View) {
    TRSLayerOptions o = View.LayerOptions();
    o.Exclude(TRSLayerOption::loAutoUndoChangesByCode);
    View.SetLayerOptions(o);
}

// How every layer operation records its undo entry: when DoSaveUndo and the processing
// component's AutoUndo are both on, SaveUndo (Caption, Source, ClearRedo True,
// Operation). Called after the operation's arguments were checked and just before the
// first change. Returns whether it asked for an entry.
bool TRastrumView::LayersSaveUndo(bool DoSaveUndo, const std::string& Caption, TRSUndoSource Source,
                                  int32_t Operation) {
    if (!DoSaveUndo)
        return false;
    IRSUndoRecorder* r = UndoRecorder();
    if (r == nullptr || !r->AutoUndo())
        return false;
    r->SaveUndo(Caption, Source, true, Operation);
    return true;
}

// The snapshots of the view's own state for the undo entries: rsuSelection the
// selection block; rsuLayer one record per layer from the bottom without pixels
// (rsuFullLayer: the current layer's with its pixels), restored into the layers whose
// GUID matches (records of removed layers skipped, no layer added or removed);
// rsuObjectsAndLayers every layer with its pixels and the current index, restored by
// reading the whole stack into a new list that replaces the old one only when every
// record was read (a bad snapshot raises and leaves the layers as they were).
bool TRastrumView::SaveUndoSnapshot(TRSUndoSource Source, TStream& Stream) {
    // An entry recorded after the change it undoes is handed the state from before it.
    if (fHeldLayerSnapshot != nullptr && Source == fHeldSnapshotSource) {
        Stream.WriteBuffer(fHeldLayerSnapshot->Memory(), fHeldLayerSnapshot->Size());
        return true;
    }
    switch (Source) {
    case TRSUndoSource::rsuSelection:
        SaveSelectionToStream(Stream);
        return true;
    case TRSUndoSource::rsuLayer:
    case TRSUndoSource::rsuFullLayer:
        fLayers.WriteRecords(Stream, Source == TRSUndoSource::rsuFullLayer ? fLayers.CurrentIndex() : -1);
        return true;
    case TRSUndoSource::rsuObjectsAndLayers:
        fLayers.WriteStack(Stream);
        return true;
    default:
        return false; // images are the recorder's; objects belong to the vector view
    }
}

void TRastrumView::RestoreUndoSnapshot(TRSUndoSource Source, TStream& Stream) {
    switch (Source) {
    case TRSUndoSource::rsuSelection:
        LoadSelectionFromStream(Stream, TRSRSOptions::rsrsMoveToAdapt);
        return;
    case TRSUndoSource::rsuLayer:
    case TRSUndoSource::rsuFullLayer: {
        TRSLayerStackReader reader(this);
        fLayers.ReadRecords(Stream, reader, TRSLayerStackReader::RecordIsLayers);
        fPendingLayersChange = true;
        Update();
        return;
    }
    case TRSUndoSource::rsuObjectsAndLayers:
        RestoreLayerStack(Stream);
        return;
    default:
        return;
    }
}

void TRastrumView::RestoreLayerStack(TStream& Stream) {
    TRSLayerStackReader reader(this);
    int32_t current = 0;
    TRSLayerStack::TList layers = TRSLayerStack::ReadStack(Stream, reader, 1, current);
    // Every record was read: the new stack replaces the old one.
    if (fExternalBitmap && fExternalBitmap->RS_Owner() == this)
        fExternalBitmap->RS_SetOwner(nullptr);
    fExternalBitmap = nullptr;
    fLayers.SetCurrentIndex(-1);
    fRSBitmap = layers[0]->Bitmap();
    fRSBitmapValid = false;
    fLayers.Replace(layers);
    layers.clear();
    fPendingLayersChange = true;
    SetLayersCurrentEx(std::clamp(current, 0, LayersCount() - 1), false, false, false);
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    Update();
}

} // namespace rs
