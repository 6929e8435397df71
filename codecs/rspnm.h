#pragma once
// Portable bitmaps, graymaps and pixmaps (file type 12): the six variants "P1" to "P6"
// (bilevel, grey and colour, each as ASCII numbers or as binary samples) are read; bilevel,
// grey and colour images are written in the binary forms "P4", "P5" and "P6". Header
// comments travel both ways through TIOParams::PXM_Comments. The content test is
// IsPXMStream (rssignatures.h).
#include <memory>

#include "rsdefs.h"
#include "rsrowsink.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;

// Reads one image from the stream's position up to the end of its raster; the stream is
// left right after the last byte used.
//
// Pixel formats: "P1"/"P4" give rs1g (a set bit is white; in the file a "1" or a set bit is
// black); "P2"/"P5" give grey rs24RGB (all three bytes equal); "P3"/"P6" give rs24RGB. When
// IOParams.NativePixelFormat is set, a binary file with a maximum sample value above 255
// gives rs16g ("P5") or rs48RGB ("P6", red first), and one of 8-bit grey ("P5") rs8g: the
// grey rows are then filled as they are, with no trip through colour. Samples are scaled
// to the target as Trunc(v / maxval x 255) (or x 65535); a sample above maxval counts as
// maxval.
//
// Fills Width, Height, OriginalWidth, OriginalHeight, BitsPerSample (1, 8 or 16),
// SamplesPerPixel (1 or 3), the default resolution, ImageCount 1 and PXM_Comments (the
// comments before the raster, without their "#"). With Preview only the parameters.
//
// Failures set *Progress.Aborting: a magic other than "P1".."P6", a width or height that
// is no positive number, a maximum sample value outside 1..65535, a size beyond the pixel
// budget (the bitmap is then left as it was). A raster cut short is read as far as it
// goes (missing pixels black) and also sets the flag; a header that declares far more
// than the file holds is refused before anything is allocated.
void ReadPXMStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview);

// Writes Bitmap at the stream's position, choosing the first that applies:
//  - BitsPerSample 1 and SamplesPerPixel 1, or an rs1g bitmap: "P4";
//  - BitsPerSample 8 and SamplesPerPixel 1: "P5", maxval 255, the grey of each pixel by
//    the settings' ConvertColorFunction;
//  - BitsPerSample 16, SamplesPerPixel 3 and an rs24RGB bitmap: "P6", maxval 65535, each
//    sample x 257;
//  - an rs48RGB bitmap: "P6", maxval 65535;
//  - BitsPerSample 8 and SamplesPerPixel 3, or an rs24RGB bitmap: "P6", maxval 255;
//  - otherwise by the bitmap: rs16g "P5" with maxval 65535, rs8g "P5", any other format
//    "P6" of its rs24RGB conversion.
// A bitmap in another pixel format than the case needs is converted on a copy: the
// caller's bitmap is never changed. The lines of PXM_Comments go between the magic and
// the width, each as "# " and the line. A write the stream does not take sets
// *Progress.Aborting and ends the writing.
void WritePXMStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// Reads the image at the stream's position as ReadPXMStream reads it, handing its rows to
// Sink instead of a bitmap: a binary pixmap ("P6") of 8-bit samples only; any other kind is
// declined once the header is read (the parameters hold what it says). A bad header, a
// raster cut short or a sink that stops fails (the abort flag set).
TRSRowReadResult ReadPXMRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSRowSink& Sink);
// A writer of rows: the "P6" file WritePXMStream writes of an rs24RGB image, or the "P4"
// file of an rs1g image. It declines colour rows the parameters make another kind of file
// (BitsPerSample and SamplesPerPixel 1/1, 8/1 or 16/3). A write the stream does not take
// stops it.
std::unique_ptr<TRSRowSink> CreatePXMRowSink(TStream& Stream, TProgressRec& Progress);

// Registers the reader and writer with the I/O component (file type 12).
void RegisterPNMCodec();
void UnregisterPNMCodec();

} // namespace rs
