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
#include "rsmessages.h"
#include "rsstreamrecords.h"
#include "rsxbitmaps.h"
#include "rsxlayers.h"
#include "rsxlayers_factory.h"

namespace rs {

namespace {

constexpr int32_t kStackRawBitmap = -2;      // pixels as a raw bitmap
constexpr int64_t kStackMinRecordSize = 12;  // the smallest record a layer reads
constexpr int32_t kStackMaxLayers = 1 << 20; // far more layers than a view can show

[[noreturn]] void RaiseStackCorrupted() {
    throw ERSException(SRSNFileCorrupted());
}

} // namespace

uint64_t TRastrumView::LayerGuidIdentity(const TGUID& Guid) {
    uint64_t lo = 0;
    for (int i = 0; i < 8; ++i)
        lo = lo << 8 | Guid.D4[i];
    const uint64_t hi = uint64_t(Guid.D1) << 32 | uint64_t(Guid.D2) << 16 | Guid.D3;
    const uint64_t id = hi ^ lo;
    return id != 0 ? id : 1;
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

bool TRastrumView::SaveUndoSnapshot(TRSUndoSource Source, TStream& Stream) {
    switch (Source) {
    case TRSUndoSource::rsuSelection:
        SaveSelectionToStream(Stream);
        return true;
    case TRSUndoSource::rsuLayer:
    case TRSUndoSource::rsuFullLayer:
        for (int32_t i = 0; i < LayersCount(); ++i) {
            const bool pixels = Source == TRSUndoSource::rsuFullLayer && i == fLayersCurrent;
            fLayers[static_cast<size_t>(i)]->SaveToStream(Stream, !pixels, kStackRawBitmap);
        }
        return true;
    case TRSUndoSource::rsuObjectsAndLayers:
        WriteInt32LE(Stream, LayersCount());
        WriteInt32LE(Stream, fLayersCurrent);
        for (const auto& l : fLayers)
            l->SaveToStream(Stream, false, kStackRawBitmap);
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
        const int64_t size = Stream.Size();
        while (Stream.Position() < size) {
            const int64_t at = Stream.Position();
            int32_t recSize = 0;
            TGUID guid;
            uint8_t kind = 0;
            TRSLayer::PeekLayerRecordHeader(Stream, true, recSize, guid, kind);
            if (recSize < kStackMinRecordSize || recSize > size - at)
                RaiseStackCorrupted();
            const int32_t idx = LayerIndexOf(LayerGuidIdentity(guid));
            if (idx >= 0 && CompareGUIDs(fLayers[static_cast<size_t>(idx)]->Guid(), guid))
                fLayers[static_cast<size_t>(idx)]->LoadFromStream(Stream);
            Stream.SetPosition(at + recSize);
        }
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
    const int64_t size = Stream.Size();
    const int32_t count = ReadInt32LE(Stream);
    const int32_t current = ReadInt32LE(Stream);
    if (count < 1 || count > kStackMaxLayers || count > (size - Stream.Position()) / kStackMinRecordSize)
        RaiseStackCorrupted();
    std::vector<std::unique_ptr<TRSLayer>> layers;
    layers.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t recSize = 0;
        TGUID guid;
        uint8_t kind = 0;
        TRSLayer::PeekLayerRecordHeader(Stream, true, recSize, guid, kind);
        if (kind >= TRSLayerKindCount || (i == 0 && kind != static_cast<uint8_t>(TRSLayerKind::rslkImage)))
            RaiseStackCorrupted();
        std::unique_ptr<TRSLayer> l = NewLayerOfKind(static_cast<TRSLayerKind>(kind), this);
        l->LoadFromStream(Stream);
        l->SetGuid(guid);
        layers.push_back(std::move(l));
    }
    // Every record was read: the new stack replaces the old one.
    if (fExternalBitmap && fExternalBitmap->RS_Owner() == this)
        fExternalBitmap->RS_SetOwner(nullptr);
    fExternalBitmap = nullptr;
    fLayersCurrent = -1;
    fRSBitmap = layers[0]->Bitmap();
    fRSBitmapValid = false;
    fLayers.swap(layers);
    layers.clear();
    fPendingLayersChange = true;
    SetLayersCurrentEx(std::clamp(current, 0, LayersCount() - 1), false, false, false);
    CallBitmapChangeEvents(TRSChangeType::rsctGeneral);
    Update();
}

} // namespace rs
