#pragma once
// The steps a load and a save of the I/O component take on the parameters around the
// format's reader and writer, for code that reads and writes files without the component
// (rows from a reader straight into a writer, rsrowpipe.h): one piece of code for both.
#include <cstdint>
#include <functional>
#include <vector>

namespace rs {

class TIOParams;

// Builds the EXIF block of a JPEG APP1 marker ("Exif", two zero bytes, the TIFF
// structure) from the parameters; installed with the TIFF writer. Without it a JPEG save
// keeps the EXIF marker the parameters already hold.
using TRSEXIFBlockBuilder = std::function<std::vector<uint8_t>(TIOParams& Params)>;
void SetEXIFBlockBuilder(TRSEXIFBlockBuilder Builder);

// The 29-byte signature of an XMP APP1 block: the XMP namespace and a zero byte.
inline constexpr char kXMPSignature[] = "http://ns.adobe.com/xap/1.0/";
// The offset of the XMP packet in an XMP APP1 block (after the first zero byte), or -1
// when the block is not one (shorter than 30 bytes, or not starting with the first 24
// bytes of the signature).
int64_t IsXMPBlock(const void* Data, int64_t Length);
// Puts the packet of an XMP block into Params.XMP_Info; false when it is not one.
bool ReadXMPBlock(const void* Data, int64_t Length, TIOParams& Params);
// The XMP block of Params.XMP_Info: the signature with its zero, then the packet.
std::vector<uint8_t> BuildXMPBlock(const TIOParams& Params);
// Writes DpiX and DpiY (16.16 fixed point, units 1) into the "8BIM" 0x03ED resolution
// resource of the first APP13 marker when that resource holds at least 16 data bytes
// wholly inside the marker; anything else leaves the markers as they are.
void UpdateJPEGResolutionBlock(TIOParams& Params);

// A resolution below 2 dots per inch becomes the settings' default, as every load leaves it.
void EnsureParamsDPI(TIOParams& Params);

// The metadata markers of a JPEG save put into Params.JPEG_MarkerList: the resolution
// resource, IPTC, EXIF, XMP and annotations, as every JPEG save writes them.
void AssembleJPEGMarkers(TIOParams& Params);

} // namespace rs
