/*
 * Turns stored layer records back into layers: the header is peeked for size, folded identity and
 * kind, and the kind decides which layer is made before that layer loads itself from the same
 * stream.
 */
#include "rslayerstack.h"

#include "rsxlayers_factory.h"

namespace rs {

void TRSLayerStackReader::PeekStackRecord(TStream& Stream, int64_t& Size, uint64_t& Identity) {
    int32_t size = 0;
    TGUID guid;
    uint8_t kind = 0;
    TRSLayer::PeekLayerRecordHeader(Stream, true, size, guid, kind);
    Size = size;
    Identity = LayerGuidIdentity(guid);
}

std::unique_ptr<TRSLayer> TRSLayerStackReader::ReadStackItem(TStream& Stream, int32_t Index) {
    int32_t size = 0;
    TGUID guid;
    uint8_t kind = 0;
    TRSLayer::PeekLayerRecordHeader(Stream, true, size, guid, kind);
    if (kind >= TRSLayerKindCount)
        itemstack::RaiseCorrupted();
    std::unique_ptr<TRSLayer> l = NewLayerOfKind(static_cast<TRSLayerKind>(kind), fOwner);
    if (Index == 0 && !l->StackMayBeBottom())
        itemstack::RaiseCorrupted();
    l->LoadFromStream(Stream);
    // Taken from the record's header after the load, so that RecordIsLayers later finds the same
    // GUID on the layer and in its record.
    l->SetGuid(guid);
    return l;
}

bool TRSLayerStackReader::RecordIsLayers(const TRSLayer& Layer, TStream& Stream) {
    int32_t size = 0;
    TGUID guid;
    uint8_t kind = 0;
    TRSLayer::PeekLayerRecordHeader(Stream, true, size, guid, kind);
    return CompareGUIDs(Layer.Guid(), guid);
}

} // namespace rs
