/*
 * Swaps a four-channel colour setting for the length of the JPEG write and puts it back on both
 * the normal and the throwing path.
 */
#include "rspagejpeg_p.h"

#include "rsioparams.h"
#include "rsjpeg.h"

namespace rs {

int32_t WritePageJPEG(TStream& Dest, TRSBitmap& Bitmap, TIOParams& Params, TProgressRec& Progress) {
    const TIOJPEGColorspace cs = Params.JPEG_ColorSpace();
    const bool four = cs == TIOJPEGColorspace::ioJPEG_CMYK || cs == TIOJPEGColorspace::ioJPEG_YCbCrK;
    if (four)
        Params.SetJPEG_ColorSpace(TIOJPEGColorspace::ioJPEG_YCbCr);
    try {
        WriteJPEGStream(Dest, Bitmap, Params, Progress);
    } catch (...) {
        Params.SetJPEG_ColorSpace(cs);
        throw;
    }
    Params.SetJPEG_ColorSpace(cs);
    // cs still holds the caller's setting, so CMYK answers 3.
    return cs == TIOJPEGColorspace::ioJPEG_GRAYLEV ? 1 : 3;
}

} // namespace rs
