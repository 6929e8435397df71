#pragma once
// The metadata tags of a TIFF page that do not describe pixels: the EXIF and GPS block (or,
// without EXIF, the description and resolution), the page name, position, subfile type and
// page number, IPTC, XMP, the imaging and the system's own annotations, the ICC profile and
// the Photoshop resources.
//
// The TIFF writer adds them to every page it writes; the parameter stream keeps them as a
// small TIFF of one directory without pixels (a "metadata block", rsmetablock.h), read back
// here without the image reader.
#include <cstdint>

#include "classes.h"
#include "rsioparams.h"
#include "rsxclasses.h"

namespace rs {

class TIOParams;

// The parameters' codes of a directory's Compression (with bit 0 of T4Options telling G3
// two-dimensional from one-dimensional; unknown schemes ioTIFF_UNKNOWN) and
// PhotometricInterpretation (unknown values ioTIFF_WHITEISZERO).
TIOTIFFCompression TIFFCompressionToParam(int32_t c, int32_t t4);
TIOTIFFPhotometInterpret TIFFPhotometricToParam(int32_t p);

// Tags written before the image tags: WriteTIFFEXIFTags (with EXIF_HasEXIFData the EXIF,
// interoperability and GPS sub-directories; without, ImageDescription and the resolution).
void WriteTIFFLeadingMetaTags(TStream& Stream, TRSTIFFIFDWriter& Main, TIOParams& Params, bool& Aborting);
// Tags written after the pixel data: PageName 285, XPosition 286 and YPosition 287 (when
// not 0), NewSubfileType 254, PageNumber 297 (when either value is 0 or more; a negative
// one is written as 0), IPTC 33723 (LONG, whole 4-byte units), XMP 700, the imaging
// annotation 32932, the system's annotation block (ObjectsTIFFTag of the settings), the
// input ICC profile 34675 (when valid and not yet applied), Photoshop image resources
// 34377 and image source data 37724.
void WriteTIFFTrailingMetaTags(TStream& Stream, TRSTIFFIFDWriter& Main, TIOParams& Params, bool& Aborting);

// The parameters' metadata block (WriteTIFFMetadataBlock, ReadTIFFMetadataBlock) is
// declared in rsmetablock.h and written and read here.

} // namespace rs
