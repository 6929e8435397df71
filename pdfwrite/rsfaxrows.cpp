/*
 * Codes a bilevel bitmap as fax data one row at a time, with ref, bits and partial carrying the
 * coder's state from each call to the next.
 */
#include <vector>

#include "rsccitt.h"
#include "rsfaxrows_p.h"
#include "rsxbitmaps.h"

namespace rs {

void EncodeFaxRows(TRSBitmap& Bitmap, bool Group4, TStream& Dest, bool& Aborting,
                   const std::function<void(int32_t)>& RowDone) {
    std::vector<uint8_t> ref;
    int32_t bits = 0;
    uint8_t partial = 0;
    const int32_t w = Bitmap.Width();
    for (int32_t y = 0; y < Bitmap.Height(); ++y) {
        const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
        if (Group4)
            CCITTG4EncodeRow(row, w, Dest, 1, Aborting, ref, bits, partial);
        else
            CCITTG3Encode2DRow(row, w, Dest, 1, Aborting, ref, bits, partial);
        if (RowDone)
            RowDone(y + 1);
    }
    // A null row after the last one ends the code stream, also for a bitmap without rows.
    if (Group4)
        CCITTG4EncodeRow(nullptr, 0, Dest, 1, Aborting, ref, bits, partial);
    else
        CCITTG3Encode2DRow(nullptr, 0, Dest, 1, Aborting, ref, bits, partial);
}

} // namespace rs
