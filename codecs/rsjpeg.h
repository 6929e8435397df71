#pragma once
// The JPEG codec (file type 3): reading with scaling by 1/2, 1/4 and 1/8, every colour
// space (greyscale, RGB, YCbCr, CMYK and YCCK), the markers and the metadata they carry
// (JFIF and EXIF resolution, EXIF with its thumbnail, IPTC, XMP, annotations, ICC
// profiles), and writing with quality, chroma subsampling, DCT method, optimised tables,
// smoothing, progressive mode, resolution and the parameters' markers.
//
// Both go through a JPEG engine (rsjpegfilt.h). Bad data never raises from the reader: it
// sets the abort flag and keeps the rows decoded so far. The writer reports short writes
// through the abort flag and lets a fatal library error (a marker too long for a segment)
// pass as ERSJpegException; the caller's bitmap is never changed.
//
// Resolution on reading: a JFIF header in dots per inch gives it as stored, one in dots per
// centimetre rounded to dots per inch; a JFIF header with no unit (an aspect ratio only) or
// none at all gives no resolution, and the EXIF resolution (rounded) is taken instead when
// there is one.
#include <cstdint>
#include <memory>

#include "classes.h"
#include "rsdefs.h"
#include "rsrowsink.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// Decodes the JPEG at the stream's position (found up to 149 bytes further on) into Bitmap
// and fills IOParams; returns the rows decoded (0 for a preview, an EXIF thumbnail and a
// failure; after a quarter turn by the EXIF orientation, the turned image's whole rows:
// all of them, or 0 when the frame was cut short). TableStream (nullptr: none), when it is not Stream, holds
// an abbreviated JPEG with the tables only. Preview reads the header and metadata only (Width and Height are
// the full size). KeepYCbCr leaves YCbCr samples undecoded in the 24-bit rows (Y, Cb, Cr).
// ReadMetadata takes IPTC, EXIF, XMP and annotations; InvertCMYK inverts CMYK samples before
// they are converted to RGB; ApplyCMS: colour management during decoding is final (the
// profile's markers are dropped); ReadICC reads the embedded profile into
// IOParams.InputICCProfile. MaxRows limits the rows decoded (-1: all). NativePixelFormat
// keeps greyscale as rs8g and CMYK/YCCK as rsCMYK (stored samples, 255 = no ink); otherwise
// every image becomes rs24RGB. FancyUpsampling false repeats subsampled chroma samples
// instead of interpolating them (as TIFF readers upsample old-style JPEG strips).
int32_t ReadJPEGStream(TStream& Stream, TStream* TableStream, TRSBitmap& Bitmap, TIOParams& IOParams,
                       TProgressRec& Progress, bool Preview, bool KeepYCbCr, bool ReadMetadata,
                       bool InvertCMYK, bool ApplyCMS, bool ReadICC, int32_t MaxRows, bool NativePixelFormat,
                       bool FancyUpsampling = true);

// Reads the JPEG at the stream's position as the registered reader reads a file, handing
// its rows to Sink (in R, G, B order) instead of a bitmap. Declined, once the header and
// markers are read (IOParams filled), for what needs more than the rows as decoded: CMYK
// and YCCK data, a colour profile, an EXIF orientation to apply, a reduced size, the EXIF
// thumbnail mode; and when Sink declines. Bad or short data and a sink that stops fail.
TRSRowReadResult ReadJPEGRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSRowSink& Sink);

// Decodes 12-bit JPEG data (DICOM frames) at the stream's position into Bitmap; returns the
// rows decoded. The whole JPEG (up to its end-of-image marker) is read and decoded at once;
// YCbCr data always become RGB. NativePixelFormat gives rs16g (grey) and rs48RGB (R, G, B
// words) holding the 12-bit values as decoded (BitsPerSample 12 tells their range), and
// rsCMYK with the high eight bits; otherwise rs24RGB from the high eight bits. No scaling,
// no metadata beyond the JFIF resolution. Failure sets *Progress.Aborting.
int32_t ReadJPEG12Stream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                         bool NativePixelFormat);

// Collects the ICC profile chunks (APP2 "ICC_PROFILE") of the JPEG at the stream's position
// into IOParams.InputICCProfile; the stream position is restored. Chunks are joined in
// chunk-number order; a chunk numbered 0 or above the count, a repeated chunk number, a
// count that disagrees with the first chunk's and a segment too short for the chunk header
// are ignored. Nothing is loaded when no chunk is found.
void ReadJPEGICCProfile(TStream& Stream, TIOParams& IOParams);

// The scale denominator (1, 2, 4 or 8) for decoding an image into a wanted box: the
// largest one whose reduced image still covers the box fitted to the image's aspect ratio.
// 1 when either wanted side is 0 or less.
int32_t CalcJPEGScale(int32_t ImageWidth, int32_t ImageHeight, int32_t WantedWidth, int32_t WantedHeight);

// Encodes Bitmap as a JPEG at the stream's position with the options of IOParams
// (JPEG_Quality, JPEG_ColorSpace, JPEG_CromaSubsampling, JPEG_DCTMethod,
// JPEG_OptimalHuffman, JPEG_Smooth, JPEG_Progressive, DpiX/DpiY) and writes the markers of
// IOParams.JPEG_MarkerList (sorted; an ICC profile that is valid and not yet applied
// becomes its APP2 chunks first). An alpha channel is merged over white in a copy. An
// rsCMYK bitmap saved as CMYK or YCCK keeps its samples; other bitmaps go through 24-bit
// RGB. An empty bitmap or a short write sets *Progress.Aborting.
void WriteJPEGStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// A writer of rows: the JPEG WriteJPEGStream writes of an rs24RGB image with the same
// parameters, fed rows in R, G, B order. It declines CMYK and YCCK output (each row would be
// converted by the colour function).
std::unique_ptr<TRSRowSink> CreateJPEGRowSink(TStream& Stream, TProgressRec& Progress);

// Replaces the APP2 markers of IOParams.JPEG_MarkerList by the chunks of
// IOParams.InputICCProfile ("ICC_PROFILE", 0, chunk number, count, up to 32,000 profile
// bytes each). An empty profile adds nothing.
void BuildJPEGICCMarkers(TIOParams& IOParams);

// Registers the codec with the I/O component (file type 3) and installs the EXIF thumbnail
// coder; the bitmap unit's start calls it.
void RegisterJPEGCodec();
void UnregisterJPEGCodec();

} // namespace rs
