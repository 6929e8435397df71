#pragma once
// The formats of the external imaging library (file types 8193 to 8216: FITS, DPX, MIFF,
// XCF, SVG, PDF ...), through its C++ interface.
//
// The bridge answers the plug-in gate of rspiImageMagick: when the gate passes, the rows of
// the format table join the file-format registry (the PDF row only while no other PDF
// plug-in is active), next to the system's own PDF and PostScript entries, which stay. The
// video rows (8204 MPEG, 8208 MP4) are not registered: our own media module reads those
// extensions. PCL, PDF, PostScript, SVG, MSVG and XPS are registered ExplicitOnly, without
// a content test: only a caller naming their code reaches them. SVG and MSVG are rendered by
// a renderer that follows no reference outside the data, never by the library; PDF,
// PostScript and XPS are refused (the library would hand them to interpreters); PCL is
// written only.
// Reading always goes through memory with the row's coder named explicitly: a caller's
// file name never reaches the library, so names like "|cmd" or "msl:x" mean nothing there.
// The library's resource limits follow the pixel budget and the memory bound of every
// reader. Its security policy is its own (see rsmagick.cpp): no outside program runs and only
// raster coders are reached; vector, page and video rows are reached only by their code. Grey
// images keep their grey levels (rs1g, rs8g, or rs16g with NativePixelFormat); colour ones
// load as rs24RGB, with alpha as rs32RGB's alpha channel. Frames are chosen by ImageIndex.
#include <cstdint>
#include <string>

#include "rsdefs.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;

// The rows of the format table.
struct TRSImageMagickFormat {
    int32_t FileType;
    const char* FullName;
    const char* Extensions; // ";"-separated; the first one names the library's coder
};
inline constexpr int32_t ImageMagickFormatCount = 24;
const TRSImageMagickFormat* ImageMagickFormats();
// The row of a file type, or nullptr.
const TRSImageMagickFormat* ImageMagickFormatOf(int32_t FileType);

// Whether the library is usable (initialised on first use).
bool ImageMagickAvailable();
// Adds the table's rows to the registry (the registry must be started); false when the
// library is not usable.
bool RegisterImageMagickFormats();
// Ends the library's use by the bridge (the components' stop chain).
void FinalizeImageMagick();

// The registry callbacks of every row: the row is found by IOParams.FileType().
void ReadImageMagickStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                           bool Preview);
void WriteImageMagickStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
// True when the library names the content at the stream's position as one of the row's
// extensions (position restored).
bool TryImageMagickStream(TStream& Stream, int32_t FileType);
// The number of pages or frames of the data at the stream's position, by pinging them; 0
// when unknown.
int32_t GetImageMagickPageCount(TStream& Stream, int32_t FileType);

// The wall-clock time, in milliseconds, one SVG document may take to be parsed and rendered;
// drawing gets a millisecond more for every thousand pixels of the picture (at most 10 minutes
// in all). The renderer cannot be stopped from outside, so it works in a child process that is
// ended at the limit, and the read fails (the abort flag). Process-wide; a value of 0 or less
// restores the default (kDefaultSVGRenderTimeLimit, 10 seconds).
inline constexpr int32_t kDefaultSVGRenderTimeLimit = 10'000;
int32_t SVGRenderTimeLimit();
void SetSVGRenderTimeLimit(int32_t Milliseconds);

// The bridge's unit: installs and removes the plug-in gate.
void RegisterImageMagickBridge();
void UnregisterImageMagickBridge();

// Joins the bridge to the formats library's units (once per program, before the components
// start; later calls do nothing), with its step of the stop chain. Call it after
// RegisterFormatsUnits.
void RegisterImageMagickUnits();

} // namespace rs
