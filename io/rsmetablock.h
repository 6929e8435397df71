#pragma once
// The metadata block of the parameter stream: the metadata tags of a TIFF page (EXIF and
// GPS, XMP, IPTC, the page fields, the annotations, the ICC profile, the Photoshop
// resources) kept as a small TIFF of one directory without pixels. The parameters' stored
// form reads and writes it through these two routines; the TIFF metadata unit
// (rstiffmeta.cpp) implements them, so that the parameters do not depend on the TIFF
// metadata code, which itself fills the parameters.
#include "classes.h"

namespace rs {

class TIOParams;

// A complete little-endian TIFF at the stream's position (offsets are stream positions)
// holding one directory with the metadata tags of Params and no image.
void WriteTIFFMetadataBlock(TStream& Stream, TIOParams& Params, bool& Aborting);
// Reads the metadata tags of the first directory of the TIFF at the stream's position
// (offsets counted from that position) into Params: the EXIF and GPS fields (when the
// directory points to an EXIF directory), XMP, IPTC, the page fields, the annotations,
// the ICC profile and the Photoshop resources. False (Params untouched) when there is no
// readable directory. Never raises on bad content.
bool ReadTIFFMetadataBlock(TStream& Stream, TIOParams& Params);

} // namespace rs
