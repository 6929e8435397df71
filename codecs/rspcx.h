#pragma once
// PCX images (file-type code 4) and DCX files (code 19): a DCX is a table of page offsets
// followed by PCX pages.
//
// Reading: 1, 2, 4 and 8 bits in one plane (through the file's palettes), 1 bit in 2 to 4
// planes (the planes give the bits of a 16-colour palette index) and 8 bits in 3 or 4
// planes (red, green, blue; a fourth plane is not shown). One bit in one plane loads as
// rs1g (a set bit is white), everything else as rs24RGB. A header with another layout, a
// line length (bytes per line per plane) shorter than the width needs, or a size beyond
// the reader limits sets the abort flag before anything is allocated. Data that end early
// set the abort flag and keep the rows decoded so far.
//
// Writing: 1 bit, 4 bits (sixteen colours in four bit planes), 8 bits (one plane with the
// 256-colour palette at the end) or 24 bits (three planes), chosen by BitsPerSample x
// SamplesPerPixel (any other product gives 8 bits for one sample, 24 for more: 16-bit
// grey, 16-bit colour, grey with alpha), palettes made by the colour quantiser;
// run-length coded unless PCX_Compression is ioPCX_UNCOMPRESSED. The caller's bitmap is never changed (a
// conversion works on a copy). Short writes set the abort flag.
//
// The content tests IsDCXStream and GetDCXImageCount live in rssignatures.h.
#include <cstdint>

#include "rsdefs.h"

namespace rs {

class TStream;
class TRSBitmap;
class TIOParams;

// Reads the PCX image at the stream's position. Size is the number of bytes of PCX data
// from the position, header included (a negative Size: up to the end of the stream). With
// Preview only IOParams are filled. Bad data set *Progress.Aborting.
void ReadPCXStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, int64_t Size,
                   TProgressRec& Progress, bool Preview);

// Writes Bitmap as a PCX image at the stream's position (see the unit's comment).
// SamplesPerPixel above 3 becomes 3 in IOParams.
void WritePCXStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// Reads page DCX_ImageIndex (clamped to the pages there are; ImageIndex then tells which)
// of the DCX at the stream's position; ImageCount and PageCount become the page count.
// A stream that is no DCX sets the abort flag.
void ReadDCXStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                   bool Preview, int32_t* PageCount = nullptr);

// The most pages a DCX table holds.
inline constexpr int32_t DCXMaxPages = 1024;

// Writes Bitmap as page DCX_ImageIndex of a DCX. With Insert the stream holds an existing
// DCX from position 0 (or nothing): its pages are kept around the new one and the whole
// stream is rewritten from position 0. Without Insert a new one-page DCX is written at the
// stream's position. An index beyond the pages there are appends the page at the end. A
// non-empty stream that is no DCX, or a DCX that already holds DCXMaxPages pages, sets
// the abort flag and is left as it was. PageCount (when given) receives the page count of
// the result.
void WriteDCXStream(TStream& Stream, TRSBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                    bool Insert, int32_t* PageCount = nullptr);

// Registers the PCX and DCX codecs with the I/O component (RegisterIOCodec).
void RegisterPCXCodec();
void UnregisterPCXCodec();

} // namespace rs
