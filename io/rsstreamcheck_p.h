#pragma once
// Checked reading of stored forms: counts are compared with the bytes the stream has left
// before anything is allocated. Private to io/.
#include <cstdint>

#include "classes.h"
#include "rsstreamrecords.h"
#include "rtlconsts.h"

namespace rs::io_detail {

// Raises the read error unless Count items of at least MinItemSize bytes each can still
// follow (always true for a stream that cannot tell its size) and Count is not negative.
inline void CheckStoredCount(TStream& S, int64_t Count, int64_t MinItemSize) {
    if (Count < 0)
        throw EReadError(SReadError());
    const int64_t left = StreamBytesLeft(S);
    if (left >= 0 && MinItemSize > 0 && Count > left / MinItemSize)
        throw EReadError(SReadError());
}

} // namespace rs::io_detail
