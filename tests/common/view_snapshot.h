#pragma once
// What an image view holds, as bytes: for checks that a refused stream left the view as it
// was (tests and fuzz harnesses alike, so no test framework here).
#include <cstdint>
#include <vector>

#include "classes.h"
#include "rastrumview.h"

namespace rs::test {

inline std::vector<uint8_t> StreamBytes(TMemoryStream& S) {
    const auto* p = static_cast<const uint8_t*>(S.Memory());
    return std::vector<uint8_t>(p, p + S.Size());
}

// Every layer's record (raw pixels, no thumbnail) behind the layers header, then the
// current layer's index.
inline std::vector<uint8_t> LayersSnapshot(TRastrumView& V) {
    TMemoryStream s;
    V.LayersSaveToStream(s, -2);
    WriteInt32LE(s, V.LayersCurrent());
    return StreamBytes(s);
}

// The whole view state (selection, display settings, layers).
inline std::vector<uint8_t> StateSnapshot(TRastrumView& V) {
    TMemoryStream s;
    V.SaveState(s);
    WriteInt32LE(s, V.LayersCurrent());
    return StreamBytes(s);
}

} // namespace rs::test
