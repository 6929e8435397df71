#pragma once
// TGA images (file-type code 11): colour-mapped, true-colour and grey images, stored or
// run-length coded, with the version 2 extension area and footer.
//
// Reading: depths 1 and 8 through the colour map or as grey, 4 (two indexes per byte,
// high nibble first), 16 (5 bits per channel, scaled to the full 0..255 range; the
// attribute bit is not read; in grey images a grey byte, then an alpha byte), 24 and 32.
// Depth 1 loads as rs1g, everything else as rs24RGB; the alpha of 32-bit pixels, of 16-bit
// grey pixels or of a 32-bit colour map comes back as an 8-bit mask (none when every value
// is 0). Both origins and both directions are honoured. The extension
// area (author, date, job name, key colour, aspect ratio, gamma) fills the TGA_ parameters
// when the file ends with a version 2 footer. A bad header, colour map or size sets the
// abort flag before the image is allocated; data that end early set it and keep the rows
// decoded so far.
//
// Writing: rs24RGB and rs1g bitmaps (other formats set the abort flag and write nothing).
// The depth follows SamplesPerPixel and BitsPerSample: 1 sample of 1 bit is an 8-bit grey
// image holding 0 and 255 (TGA has no 1-bit grey pixels); 4 bits a 16-colour map (with
// 8-bit indexes, stored); 8 bits a 256-colour map or, with TGA_GrayLevel, grey; more
// samples 32 bits with an alpha mask, else 24. Depths 1, 8 and 24 are run-length coded
// when TGA_Compressed. The image is stored top row first, then the extension area and the
// footer ending with "TRUEVISION-XFILE." and a zero byte.
#include <cstdint>
#include <memory>

#include "rsdefs.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;
class TRSMask;

// The signature that ends the footer (the 17 characters, then one zero byte).
inline constexpr char kTGASignature[] = "TRUEVISION-XFILE.";

// Reads the TGA image at the stream's position (which may be inside a larger stream: the
// footer is the last 26 bytes of the stream). With ParamsOnly only IOParams are filled.
// Mask receives the alpha (or nullptr) unless IgnoreAlpha.
void ReadTGAStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool ParamsOnly, std::unique_ptr<TRSMask>& Mask, bool IgnoreAlpha);

// Writes Bitmap at the stream's position; AlphaMask (8 bits per pixel, the bitmap's size)
// is the alpha to write, or nullptr. Changes TGA_Compressed and ColorMap of IOParams as the
// chosen depth requires. The caller's bitmap is never changed.
void WriteTGAStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    TRSMask* AlphaMask);

// Registers the TGA codec with the I/O component (RegisterIOCodec).
void RegisterTGACodec();
void UnregisterTGACodec();

} // namespace rs
