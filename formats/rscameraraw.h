#pragma once
// Camera RAW files (file type 20, read only), decoded by LibRaw.
//
// The engine is the camera-raw engine in use (ActiveCameraRawEngine):
// - rsenNative: the parameters' RAW_ options become the decoder's settings one by one.
// - rsenLegacy: the parameters become a command-line style argument list (RAWLegacyArguments),
//   which we parse back into the decoder's settings; RAW_ExtraParams adds words of the same
//   list, and only the list's own options, "-e" (the embedded preview) and "-i" (identify
//   only) are taken: any other word (options that read files among them) fails the read.
// - rsenDLL: the codec plug-in library, which this build does not have: ERSRAWException.
// - rsenWIC and others: nothing is read.
// Around the decoder: the EXIF block of the file (or the CRW heap), its TIFF parameters and
// IPTC, the embedded JPEG or bitmap preview when it is asked for and large enough, the EXIF
// thumbnail mode, the preview's orientation, and the colour match to the camera's preview.
//
// Sizes: the raw and output sizes the decoder announces pass CheckImageHeader, and what the
// decode commits (raw samples, the working image, the output) stays under max(64 MiB,
// 1024 × file bytes), before anything is unpacked. Results: rs24RGB (8 bits), rs48RGB with
// NativePixelFormat (16 bits, as the decoder's 16-bit output), rs8g for one-colour images.
#include <cstdint>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// Raised when the codec plug-in library is the engine: this build has none.
class ERSRAWException : public Exception {
  public:
    using Exception::Exception;
};

// The reader of file type 20. With Preview only the parameters are filled.
void ReadRAWStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& Params, bool Preview,
                   TProgressRec& Progress);

// Content test (position restored): the decoder opens the data and reports a size.
bool IsCameraRAWStream(TStream& Stream);

// The legacy engine's argument list for these parameters ("par.000" first, "par.111" last).
std::vector<std::string> RAWLegacyArguments(const TIOParams& Params, bool Preview);

// Binds the reader to file type 20 and installs the content test; and removes them.
void RegisterCameraRAWCodec();
void UnregisterCameraRAWCodec();

} // namespace rs
