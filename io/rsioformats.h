#pragma once
// The records of the formats whose code lives in io/: the vector-object and layer files, SVG,
// the videos and the PDF plug-in codes. The codec units, the formats library and the PDF
// writers (PostScript and PDF, pdfwrite/rspdfwrite_records.h) register the records of their
// own formats beside their codecs; the codecs' start routine registers these with them.
namespace rs {

void RegisterIOFormats();
void UnregisterIOFormats();

} // namespace rs
