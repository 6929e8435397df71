#pragma once
// The layers of a view as a stack of items, and the reader that makes layers from their
// stack records.
#include <memory>

#include "rsitemstack.h"
#include "rsxlayers_layer.h"

namespace rs {

using TRSLayerStack = TRSItemStack<TRSLayer>;

// Makes the layers of Owner from their records: a record of an unknown kind, or a bottom
// record that is no picture, is damage.
class TRSLayerStackReader final : public IRSStackItemReader<TRSLayer> {
  public:
    explicit TRSLayerStackReader(IRSLayerOwner* Owner) : fOwner(Owner) {}
    void PeekStackRecord(TStream& Stream, int64_t& Size, uint64_t& Identity) override;
    std::unique_ptr<TRSLayer> ReadStackItem(TStream& Stream, int32_t Index) override;
    // Whether the record at the stream's position is Layer's own (the same GUID, not only
    // the same folded identity); the stream stays where it was.
    static bool RecordIsLayers(const TRSLayer& Layer, TStream& Stream);

  private:
    IRSLayerOwner* fOwner;
};

} // namespace rs
