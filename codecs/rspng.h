#pragma once
// The PNG codec (file type 8) over the system's PNG library (libpng 1.6).
//
// Reading takes every colour type and depth (1, 2, 4, 8 and 16 bits; grey, palette, RGB,
// grey with alpha, RGB with alpha), Adam7 interlacing, tRNS transparency, text chunks
// (tEXt, zTXt, iTXt), pHYs resolution and the bKGD background. Writing gives 1-bit grey,
// 8- and 16-bit grey, 8-bit palettes (from the bitmap's own palette or the colour
// quantiser), 8-bit RGB and RGBA and 16-bit RGB, with resolution, background, text chunks,
// row filters, compression level and interlacing from TIOParams.
//
// The codec works with the native engine only: the external codec library and the
// system's imaging component do not exist in this build, so an active PNG engine other
// than rsenNative raises ERSPNGException with the missing-library text. The content test
// is IsPNGStream (rssignatures.h).
#include <memory>
#include <string>

#include "rsdefs.h"
#include "rsrowsink.h"
#include "sysutils.h"

namespace rs {

class TStream;
class TRSBitmap;
class TRSMask;
class TIOParams;

// Raised when the PNG engine in use needs a library this build does not have.
class ERSPNGException : public Exception {
  public:
    using Exception::Exception;
};

// Reads one PNG image from the stream's position into Bitmap (and its alpha channel) and
// fills IOParams: Width, Height, OriginalWidth, OriginalHeight, ImageCount 1,
// BitsPerSample (the file's depth; 8 for palette images), SamplesPerPixel (1 grey or
// palette, 2 grey with alpha, 3 RGB, 4 RGB with alpha), DpiX and DpiY (from pHYs in
// pixels per metre, else the global default), ColorMap (palette images), PNG_Interlaced,
// PNG_TextKeys and PNG_TextValues (every text chunk in file order, as UTF-8), and
// PNG_Background (from bKGD, 8 bits a channel; unchanged without one). With Preview only
// the parameters.
//
// Pixel formats: 1-bit grey gives rs1g (a set bit is white). With
// IOParams.NativePixelFormat, 8-bit palette images give rs8p, 8-bit grey rs8g, 16-bit grey
// rs16g and 16-bit RGB rs48RGB (samples in the host's little-endian order), each with an
// alpha channel from tRNS when the file has one. Everything else gives rs24RGB: palettes expanded, grey
// spread to the three channels, 16-bit samples cut to their high byte, and transparency (an alpha channel,
// tRNS) in the bitmap's alpha channel (created, not marked Full).
//
// Failures set *Progress.Aborting: a stream that is no PNG, a library error (bad CRC of a
// critical chunk, bad compressed data, impossible header), a size beyond the pixel budget
// or more than the compressed data can hold (checked before anything is allocated), or
// data that end before the last row (the rows decoded so far stay in the bitmap). Extra
// compressed data and a file that ends after the last row are accepted. An abort asked by
// the progress event stops the rows. The stream is left right after the bytes used.
void ReadPNGStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);

// Writes Bitmap as PNG at the stream's position; AlphaMask (8-bit, the bitmap's size) is
// the transparency, nullptr or Full for none. IOParams.BitsPerSample may be changed: above
// 8 becomes 16; with SamplesPerPixel 1 anything but 1, 8 and 16 becomes 8.
//
// What is written:
//  - BitsPerSample 1 (or an rs1g bitmap with SamplesPerPixel 1): 1-bit grey;
//  - SamplesPerPixel 1 with transparency: an 8-bit palette whose entry 0 is the fully
//    transparent PNG_Background (a mask value below 225 gives index 0); rs8p keeps its
//    palette, rs8g keeps its grey levels, other images are quantised into 255 colours;
//  - SamplesPerPixel 1 without transparency: grey images (rs8g, rs16g, grey palettes,
//    grey true-colour images) as grey at 8 or 16 bits (16-bit samples big-endian, both
//    bytes), others as an 8-bit palette (rs8p its own, else 256 quantised colours);
//  - otherwise RGB (RGBA with transparency): 16 bits a sample from an rs48RGB bitmap with
//    BitsPerSample 16, else 8.
// pHYs from DpiX and DpiY, bKGD from PNG_Background, one text chunk per pair of
// PNG_TextKeys and PNG_TextValues (tEXt when the text is Latin-1, else iTXt; pairs whose
// key is no valid PNG keyword are left out), the filters of PNG_Filter, the zlib level of
// PNG_Compression and Adam7 with PNG_Interlaced. The caller's bitmap is never changed.
// Images that are not interlaced are filtered and deflated in blocks on the processing
// threads (ImageProcMaxThreads; one thread for bitmaps outside memory) and joined into one
// zlib stream; the file is the same for every thread count.
// A write the stream does not take sets *Progress.Aborting and ends the writing; an error
// of the library raises EInvalidGraphic "Error on creating PNG".
void WritePNGStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    TRSMask* AlphaMask);

// The rows of a PNG as ReadPNGStream reads it from a file, in order, to Sink (rsrowsink.h),
// red first: images that load as rs24RGB without transparency and are not interlaced (RGB,
// grey and palettes of 2 bits or more, 16-bit samples cut to 8); everything else is
// declined before a row is read.
TRSRowReadResult ReadPNGRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSRowSink& Sink);

// The writer fed rows (rsrowsink.h): rs24RGB rows in the file's R, G, B order, written as
// WritePNGStream writes an rs24RGB bitmap without transparency, byte for byte, holding only
// the rows of a run of blocks. It declines what needs the whole image first: one sample
// (grey or a palette is chosen from every pixel), one bit, interlacing.
std::unique_ptr<TRSRowSink> CreatePNGRowSink(TStream& Stream, TProgressRec& Progress);

// Registers the reader and writer with the I/O component (file type 8). The registered
// reader leaves transparency in the bitmap's alpha channel (not in the codec's AlphaMask).
void RegisterPNGCodec();
void UnregisterPNGCodec();

} // namespace rs
