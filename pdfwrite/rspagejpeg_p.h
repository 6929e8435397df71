#pragma once
// The JPEG data of a page image, shared by the PDF and PostScript writers.
#include <cstdint>

namespace rs {

class TIOParams;
class TRSBitmap;
class TStream;
struct TProgressRec;

// Writes Bitmap as JPEG to Dest for a page and answers the number of components the data
// holds: 1 for a grey colour-space setting (ioJPEG_GRAYLEV), else 3. A page names its image's
// colour space as grey or RGB only, so a CMYK or YCCK setting is written as YCbCr here; the
// caller's setting is the same again afterwards, also when the writer raises.
int32_t WritePageJPEG(TStream& Dest, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress);

} // namespace rs
