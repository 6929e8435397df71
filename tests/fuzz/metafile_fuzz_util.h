#pragma once
// The step the metafile harnesses share: the input read as a metafile and, when it holds one,
// imported by the I/O component at a small size; a successful import must give a picture of
// the asked size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "classes.h"
#include "fuzz_check.h"
#include "rastrumio.h"
#include "rsmetafile.h"
#include "rsxbitmaps.h"

namespace rs::fuzz {

inline void ImportMetafileAtSmallSize(const uint8_t* Data, size_t Size) {
    TRSMetafile meta;
    if (!meta.LoadFromBytes(std::vector<uint8_t>(Data, Data + Size)))
        return;
    TRSBitmap b;
    TRastrumIO io;
    io.SetAttachedRSBitmap(&b);
    if (io.ImportMetafile(meta, 64, 48, (Size & 1) != 0, clWhite, false) &&
        (b.Width() != 64 || b.Height() != 48))
        Fail();
}

} // namespace rs::fuzz
