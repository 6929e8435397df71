#pragma once
// The fax data of a bilevel page, shared by the PDF and PostScript writers.
#include <cstdint>
#include <functional>

#include "classes.h"

namespace rs {

class TRSBitmap;

// Codes the rows of an rs1g bitmap as stored (set bits white: the code's black runs are white
// pixels, which a decoder told BlackIs1 gives back as set bits) as Group 4, or Group 3
// two-dimensional, fax into Dest, fill order 1, and closes the code stream. RowDone, when
// set, is called with the number of rows done after each row.
void EncodeFaxRows(TRSBitmap& Bitmap, bool Group4, TStream& Dest, bool& Aborting,
                   const std::function<void(int32_t)>& RowDone);

} // namespace rs
