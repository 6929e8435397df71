#pragma once
// JPEG 2000 images: JP2 files (file type 13) and bare code streams (14), over OpenJPEG.
//
// Reading: the header is read first and checked (sides, pixel budget, and the memory the
// decode needs against the bytes the source holds, see ReadJ2000Stream) before any sample
// is allocated; the library then decodes the tiles one after another on its own threads.
// Grey images (one or two components, or the grey colour space) load as rs1g for 1 bit,
// rs24RGB for 2 to 7 bits (each sample in its top bits, all three bytes), rs8g for 8 bits
// and rs16g above (the top 16 bits of each sample); colour images (RGB, or YCbCr through
// the fixed YCbCr tables) as rs24RGB, or rs48RGB for more than 8 bits with
// NativePixelFormat. Signed components are offset by 2^(p-1), so their zero is mid-grey.
// Components on another grid than the image (subsampled, offset) are sampled through
// lookup tables; only the components used are read, whatever their number. A component
// the file marks as opacity fills the alpha channel. J2000_Reduce decodes at a lower
// resolution (each step halves both sides; -1 derives it from LoadToWidth/LoadToHeight);
// Width and Height are then the reduced size, OriginalWidth and OriginalHeight the full
// one. Undecodable, truncated or oversized data set the abort flag.
//
// Writing: rs1g, rs8g and rs16g as one grey component of 1, 8 or 16 bits; rs24RGB and
// rs48RGB as three components (four with an alpha channel that is not entirely opaque) of
// BitsPerSample bits, or as one grey component with ioJ2000_GRAYLEV. J2000_Rate r below 1
// codes irreversibly (9/7) at the compression ratio 1/r; 1 or more is lossless (5/3).
// J2000_ScalableBy gives the progression (layer or resolution first). The whole file is
// coded in memory first: an abort or a failure writes nothing.
#include <cstdint>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// Raised when the JPEG 2000 engine in use needs a library this build does not have.
class ERSJPEG2000Exception : public Exception {
  public:
    using Exception::Exception;
};

// Reads a JP2 file or a code stream from the stream's position (to its end). With
// ParamsOnly only Params are filled and the bitmap is left alone. Failure sets
// Progress.Aborting.
void ReadJ2000Stream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, bool ParamsOnly,
                     TProgressRec& Progress);
// The same read of the whole picture, telling whether its samples are signed in the stream
// (the bitmap holds them offset to mid-range); Signed is left alone when the read fails.
void ReadJ2000StreamAndSign(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress,
                            bool& Signed);

// Writes Bitmap at the stream's position: Format 0 a JP2 file, 1 a bare code stream.
// Sets BitsPerSample and J2000_ColorSpace of Params for the grey pixel formats.
void WriteJ2000Stream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, int32_t Format,
                      TProgressRec& Progress);

// The one-time set-up (the YCbCr tables), safe from any thread; and its end for the
// components' stop chain.
void InitJ2000Library();
void DoneJ2000Library();

// The YCbCr tables (Index 0 CrToR, 1 CbToB, 2 CrToG, 3 CbToG), built by InitJ2000Library.
const int32_t* J2000YCbCrTable(int32_t Index);

// Binds the reader and writer to the JP2 and J2K records (RegisterIOCodec).
void RegisterJPEG2000Codec();
void UnregisterJPEG2000Codec();

} // namespace rs
