// The stack's snapshot header and the stream calls its template reaches through.
#include "rsitemstack.h"

#include "classes.h"
#include "rsdefs.h"
#include "rsmessages.h"
#include "rsstreamrecords.h"

namespace rs::itemstack {

void RaiseCorrupted() {
    throw ERSException(SRSNFileCorrupted());
}

void WriteStackHeader(TStream& Stream, int32_t Count, int32_t Current) {
    // ReadStackHeader reads these two values back in this order.
    WriteInt32LE(Stream, Count);
    WriteInt32LE(Stream, Current);
}

void ReadStackHeader(TStream& Stream, int32_t MinCount, int32_t& Count, int32_t& Current) {
    const int64_t size = Stream.Size();
    Count = ReadInt32LE(Stream);
    Current = ReadInt32LE(Stream);
    // The bytes left after the header bound the count before ReadStack reserves room for it: with
    // 125 left, 125 / 12 allows at most 10 items.
    if (Count < MinCount || Count < 0 || Count > kMaxItems ||
        Count > (size - Stream.Position()) / kMinRecordSize)
        RaiseCorrupted();
}

// The template header only forward-declares TStream, so its code reaches the stream through this
// and the next two functions.
int64_t StreamSize(TStream& Stream) {
    return Stream.Size();
}

int64_t StreamPosition(TStream& Stream) {
    return Stream.Position();
}

void SetStreamPosition(TStream& Stream, int64_t Position) {
    Stream.SetPosition(Position);
}

} // namespace rs::itemstack
