#pragma once
// The records of the formats whose code still lives in io/ (no codec unit of their own):
// DICOM, the metafiles, JPEG 2000, PostScript, PDF, camera raw, PSD, the vector-object and
// layer files, SVG, the imaging component's formats, the videos and the PDF plug-in codes.
// The codecs' start routine registers them beside the codec units' own records.
namespace rs {

void RegisterIOFormats();
void UnregisterIOFormats();

} // namespace rs
