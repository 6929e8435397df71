#pragma once
// The EXIF block: the TIFF structure that a JPEG APP1 segment carries after "Exif" and two
// zero bytes (and that PSD resources and camera files carry without them), moved between
// those bytes and the EXIF and GPS fields of a TIOParams.
//
// - SaveEXIFToBuffer builds a little-endian block: IFD0 with the image fields, the EXIF
//   sub-directory (34665) with the camera fields, the user comment and the maker note, the
//   interoperability directory (40965), the GPS directory (34853), and the thumbnail as a
//   second directory (old-style JPEG: the JPEG stream at JPEGInterchangeFormat).
// - LoadEXIFFromBuffer and LoadEXIFFromTIFFStream read such blocks (either byte order);
//   FindEXIFInStream finds one in any stream.
// - ReadTIFFEXIFTags and WriteTIFFEXIFTags are the tag mapping itself, for the TIFF codec.
//
// The thumbnail is a JPEG stream. Its bytes are kept as they came (EXIF_ThumbnailJPEG of
// the parameters) and written back as they are; EXIF_Bitmap holds its pixels only when a
// JPEG decoder is installed (SetEXIFThumbnailCodec), and a thumbnail bitmap without JPEG
// bytes is written only when a JPEG encoder is installed.
//
// Texts: EXIF ASCII values are written as the UTF-8 of the parameters' strings; read, a
// value that is valid UTF-8 is taken as it is, anything else as Windows-1252.
#include <cstdint>
#include <functional>

#include "classes.h"
#include "rsdefs.h"
#include "rsioparams.h"
#include "rsxclasses.h"

namespace rs {

class TRSBitmap;

// Decodes a JPEG stream into Bitmap; false when it cannot.
using TRSEXIFThumbnailDecoder = std::function<bool(const uint8_t* Data, size_t Size, TRSBitmap& Bitmap)>;
// Encodes Bitmap as a baseline JPEG stream into Jpeg; false when it cannot.
using TRSEXIFThumbnailEncoder = std::function<bool(TRSBitmap& Bitmap, TRSArrayOfByte& Jpeg)>;
// Installed by the JPEG codec when it starts (empty functions remove them).
void SetEXIFThumbnailCodec(TRSEXIFThumbnailDecoder Decoder, TRSEXIFThumbnailEncoder Encoder);

// Builds the EXIF block of Params into Buffer ("Exif", 0, 0 first WithPrefix). With
// EXIF_HasEXIFData every EXIF and GPS field that is present; otherwise only the image
// description, the resolution (DpiX, DpiY) and its unit. The thumbnail goes in as a
// second directory when there are JPEG bytes for it (see above).
void SaveEXIFToBuffer(const TIOParams& Params, TRSArrayOfByte& Buffer, bool WithPrefix);

// Fills the EXIF and GPS fields, the maker note and the thumbnail of Params from an EXIF
// block. False only when WithPrefix and the data do not start with "Exif" and a zero (then
// nothing changes); a block that cannot be parsed leaves the fields as far as they were
// read, an empty thumbnail, and EXIF_HasEXIFData true.
bool LoadEXIFFromBuffer(const void* Data, int64_t Length, TIOParams& Params, bool WithPrefix);

// The stream position of the TIFF header of the EXIF data in Stream, or -1: a header at
// one of the 128 positions from the current one, else the first "Exif" marker followed by
// a header, else the last plausible header found. The position is left unchanged.
int64_t FindEXIFInStream(TStream& Stream);

// Reads the EXIF fields (and with ReadXMP the XMP packet of tag 700) of the TIFF structure
// at the stream's position, and as thumbnail the narrower of the JPEG streams of its first
// two directories. Always true; the stream position is left unchanged.
bool LoadEXIFFromTIFFStream(TStream& Stream, TIOParams& Params, bool ReadXMP);

// Turns Bitmap upright for an EXIF orientation (1..8; anything else does nothing): 2
// mirrors left-right, 3 turns half, 4 mirrors top-bottom, 5 transposes, 6 turns a quarter
// clockwise, 7 transverses, 8 turns a quarter counter-clockwise. Exact for every pixel
// format; the alpha channel follows.
void ApplyExifOrientation(TRSBitmap& Bitmap, int32_t Orientation);

// The maker note (37500) of an EXIF directory loaded in Dir into Handler, as the global
// maker-note handling says: parsed in Dir's byte order with its offsets counted from Dir's
// TIFF header, kept raw only, or not at all. Handler is cleared first; a note whose bytes do
// not lie in the stream leaves it empty.
void ReadEXIFMakerNote(const TRSTIFFIFDReader& Dir, TRSTagsHandler& Handler);

// The EXIF thumbnail of Params from its JPEG bytes (empty: no thumbnail): the bytes are kept
// as EXIF_ThumbnailJPEG, EXIF_Bitmap gets their pixels when a decoder is installed, turned
// upright by the EXIF Orientation.
void SetEXIFThumbnail(TIOParams& Params, TRSArrayOfByte Jpeg, int32_t Orientation);

// The EXIF-related fields of an image directory loaded in Main: the image fields of IFD0,
// the EXIF sub-directory (or Main itself when IsEXIFData and it has none), the GPS and
// interoperability directories, the user comment and the maker note (as the global
// maker-note handling says). Sub-directories are read with Main's stream, base and byte
// order. XMP from tag 700 with ReadXMP.
void ReadTIFFEXIFTags(const TRSTIFFIFDReader& Main, TIOParams& Params, bool IsEXIFData, bool ReadXMP);

// Adds the EXIF-related tags of Params to the IFD0 entries in Main, and writes the EXIF,
// interoperability and GPS sub-directories with their data into Stream at its position
// (positions in Stream are the offsets: the TIFF header is at position 0). Without
// EXIF_HasEXIFData only the image description, resolution and unit. Short writes set
// Aborting.
void WriteTIFFEXIFTags(TStream& Stream, TRSTIFFIFDWriter& Main, const TIOParams& Params, bool& Aborting);

} // namespace rs
