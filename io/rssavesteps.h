#pragma once
// The steps a load and a save of the I/O component take on the parameters around the
// format's reader and writer, for code that reads and writes files without the component
// (rows from a reader straight into a writer, rsrowpipe.h): one piece of code for both.
namespace rs {

class TIOParams;

// A resolution below 2 dots per inch becomes the settings' default, as every load leaves it.
void EnsureParamsDPI(TIOParams& Params);

// The metadata markers of a JPEG save put into Params.JPEG_MarkerList: the resolution
// resource, IPTC, EXIF, XMP and annotations, as every JPEG save writes them.
void AssembleJPEGMarkers(TIOParams& Params);

} // namespace rs
