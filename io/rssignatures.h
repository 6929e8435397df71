#pragma once
// Format detection by content: the content test (signature) of every format, and the
// detection that runs them in a fixed order.
//
// Every test reads from the stream's current position, which need not be 0, and leaves
// the position where it found it, whatever happens (a short stream, a read error). A test
// never allocates more than a few kilobytes, whatever the counts and offsets it reads say:
// it answers false for data it cannot read. Offsets inside a TIFF-structured stream count
// from the position of its header when the setting UseRelativeStreams is on, from 0
// otherwise. Sizes are the bytes left after the position.
//
// The codecs call these tests (and ReadTIFFHeader, ReadPXMToken, the icon and DCX counts)
// rather than keeping their own copies.
#include <cstdint>
#include <functional>
#include <string>

#include "classes.h"
#include "rsformats.h"

namespace rs {

struct TTIFFHeader;

// --- Detection ------------------------------------------------------------------------

// The file-type code of the stream's content, 0 when nothing matched. The content tests of
// the format records run in their fixed places (rsformats.h) and the first that succeeds
// decides: the stream-block headers "JFIF" (3), "GIF" (2), "PCX2"/"PCX"/a PCX header (4),
// "TIFF" (1); HD Photo (29); TIFF (1), TIFF with a camera-raw signature (20); PNG (8);
// DICOM (28); ICO (6); CUR (7); TGA (11); PBM/PGM/PPM (12); JP2 (13); J2K (14); AVI (15);
// DCX (19); WMF (9); EMF (10); PSD (24); vector objects (25); layer files (26); vector
// objects with layers (27); a plausible bitmap file header (5); a JPEG start within the
// first 150 bytes (3); "BM" (5); the content tests of registry entries (plug-ins); camera
// RAW by the decoder (20); PDF (18); the imaging component's formats (32, 33, 34, 99). The
// position is restored; an exception inside a test ends the detection with 0.
int32_t DetectStreamFormat(TStream& Stream);

// Whether the stream's content passes the content test of format FileType: its record's
// confirming test, else any of the tests detection runs for it (a JPEG start only at the
// position itself); false for a format without a content test and for external formats.
// The position is restored; never raises.
bool ContentMatchesFileType(TStream& Stream, int32_t FileType);

// The code of a file: 0 for an empty name or a file that does not exist; otherwise the
// content code reconciled with the registry entry E of the extension. The content code is
// E's own when E is a built-in format whose content test accepts the file, else what
// DetectStreamFormat finds (0 when the file cannot be opened or read). The first rule that
// applies decides:
//   E's record claims the content (camera RAW (20): TIFF (1) content, and 99 when Mode
//     is not 0): E's code;
//   E is a plug-in or other external format (not internal): E's code;
//   Mode 1 and a content code: content whose record yields to the extension (icons and
//     cursors, 6 and 7) becomes E's code, any other code that differs from E's becomes 0;
//     without E only AVI content named ".avi" stays;
//   Mode 2, no content code and E: E's code;
//   otherwise the content code.
// Mode 0: content only; 1: the content must agree with the extension; 2: the extension
// decides when the content gives nothing. Never raises.
int32_t DetectFileFormat(const std::string& FileName, uint8_t Mode);

// --- Content tests ---------------------------------------------------------------------

// TIFF (classic or BigTIFF, either byte order): a valid header whose first directory lies
// in the stream, a first directory that loads and holds ImageWidth and ImageLength. The
// stream must hold more than 20 bytes.
bool IsTIFFStream(TStream& Stream);
// A classic TIFF that holds camera-raw data: its first directory has DNGVersion (BYTE x 4),
// or a colour-filter-array or linear-raw photometric interpretation, or SubIFDs and the
// TIFF/EP standard identifier with an image smaller than 200 x 200.
bool IsCameraRawTIFF(TStream& Stream);
// HD Photo: "II", and a little-endian first directory with the HD Photo size, pixel
// format, image offset and byte count tags.
bool IsHDPhotoStream(TStream& Stream);
// Camera-raw file signatures in the first 16 bytes (ORF, RAF, MRW, CR2, CRW).
bool HasCameraRawSignature(TStream& Stream);
// The PNG signature (with the system's imaging component as PNG engine, its test).
bool IsPNGStream(TStream& Stream);
// "DICM" 128 bytes after the position (files without preamble are not found).
bool IsDICOMStream(TStream& Stream);
// Icon (ICO_) and cursor (CUR_) files: header reserved 0, type 1 (icon) or 2 (cursor), a
// count above 0, and a directory entry for each image with reserved byte 0, a data size
// other than 0 and a data offset not before the end of that entry; at least 23 bytes.
bool IsICOStream(TStream& Stream);
bool IsCURStream(TStream& Stream);
// The count of the icon header, unchecked; 0 when there is no header.
int32_t GetICOImageCount(TStream& Stream);
// The count of a cursor file that passes the tests above, else -1.
int32_t GetCURImageCount(TStream& Stream);
// TGA: an 18-byte header with image type 1, 2, 3, 9, 10 or 11, depth 1, 4, 8, 16, 24 or
// 32, colour-map type 0 or 1, width and height not 0, and not a PBM/PGM/PPM signature.
bool IsTGAStream(TStream& Stream);
// PBM/PGM/PPM: with CheckMagic the stream starts with "P1".."P6"; the header tokens give a
// magic "P1".."P6" and a width and height above 0. At most the first MiB is examined.
bool IsPXMStream(TStream& Stream, bool CheckMagic);
// One header token of a portable-anymap file from the current position: separators
// (anything but letters, digits and "#") are skipped; "#" starts a comment, the token is
// "#" and the rest of the line (its end consumed) trimmed of blanks and control
// characters; otherwise a letter or digit followed by every letter and digit after it,
// the byte ending it consumed. Empty at the end of the stream. At most MaxLength
// characters of a token are kept (the rest is consumed all the same).
std::string ReadPXMToken(TStream& Stream, size_t MaxLength = 4096);
// JPEG 2000 file (signature box) and code stream (SOC then SIZ).
bool IsJP2Stream(TStream& Stream);
bool IsJ2KStream(TStream& Stream);
// AVI: "RIFF", a size, "AVI ".
bool IsAVIStream(TStream& Stream);
// DCX: the magic 987654321 and a table (up to 1,024 page offsets ended by 0) whose offsets
// all lie below the stream size.
bool IsDCXStream(TStream& Stream);
// The number of pages of a DCX table; 0 when the stream is no DCX.
int32_t GetDCXImageCount(TStream& Stream);
// Windows metafile (placeable or not) and enhanced metafile headers.
bool IsWMFStream(TStream& Stream);
bool IsEMFStream(TStream& Stream);
// PSD/PSB: "8BPS", version 1 or 2, 1 to 24 channels, depth 1..16 or 32, colour mode < 10.
bool IsPSDStream(TStream& Stream);
// Vector-object block: "RSV" and a version character '1'..'W'.
bool IsRSVStream(TStream& Stream);
// Layer file: "RASTRUMLAYERS", version, compression, a layer count above 0.
bool IsLayerFileStream(TStream& Stream);
// Vector objects with layers: an Int32 offset within the stream, a layer-file header after
// it and a vector-object block at that offset (an absolute stream position).
bool IsALLStream(TStream& Stream);
// The absolute position of the bytes FF D8 FF: at the current position, or with Search at
// any of the 150 positions from it; -1 when there is none.
int64_t FindJPEGStart(TStream& Stream, bool Search);
// Camera RAW by the camera-raw engine's decoder (the imaging component's test when it is
// the engine); false while no decoder is installed.
bool IsRAWStream(TStream& Stream);
// PDF: the PDF renderer is available and "%PDF-" starts the stream.
bool IsPDFStream(TStream& Stream);

// The tests of detection's steps that look at more than one format's signature, in the
// shape of a record's content test (the code is not used but by the imaging component's).
// The stream-block headers "JFIF" and "TIFF" (an 8-byte zero-padded tag and a length,
// more than 12 bytes):
bool IsJPEGBlockStream(TStream& Stream, int32_t FileType);
bool IsTIFFBlockStream(TStream& Stream, int32_t FileType);
// "GIF" and more than 13 bytes.
bool IsGIFHeadStream(TStream& Stream, int32_t FileType);
// The "PCX2" block header, the short "PCX" tag (more than 4 bytes) or a PCX file header
// (maker byte 10, version 0 to 5, more than 128 bytes).
bool IsPCXHeadStream(TStream& Stream, int32_t FileType);
// "BM" with an information header of a known size (a bitmap file, whatever its pixels hold),
// and "BM" alone (more than 14 bytes).
bool IsBitmapFileHeaderStream(TStream& Stream, int32_t FileType);
bool IsBMHeadStream(TStream& Stream, int32_t FileType);
// A JPEG start within the first 150 bytes, unless a camera-raw signature starts the stream;
// and the start (or a "JFIF" block header) at the position itself.
bool IsJPEGNearStartStream(TStream& Stream, int32_t FileType);
bool IsJPEGAtStartStream(TStream& Stream, int32_t FileType);
// A TIFF that holds no camera-raw data: without a camera-raw signature (TIFF), or with one
// (camera RAW).
bool IsPlainTIFFStream(TStream& Stream, int32_t FileType);
bool IsTIFFWithCameraRawSignature(TStream& Stream, int32_t FileType);
// The PNG test with more than 8 bytes.
bool IsPNGContentStream(TStream& Stream, int32_t FileType);
// The imaging component's test for FileType, unless WICFileTypes is "-".
bool IsImagingComponentContent(TStream& Stream, int32_t FileType);

// The header of a TIFF stream at the current position (or ProvidedHeader, a classic
// header in its file byte order, when given): the byte order, the first directory's offset,
// the size of a value field (4 classic, 8 BigTIFF) and the BigTIFF flag. False for an
// unknown byte order, a bad BigTIFF header, an offset of 0 (from the stream) or an offset
// not below the stream size. The stream is left after the header.
bool ReadTIFFHeader(TStream& Stream, const TTIFFHeader* ProvidedHeader, bool& LittleEndian,
                    int64_t& FirstIFDOffset, int32_t& ValueFieldSize, bool& IsBigTIFF);

// --- Decoders that answer content tests ---------------------------------------------------
// The system's imaging component and the camera-raw decoders live in higher libraries
// (none on this platform yet); they install their answers here when they start.

// The imaging component's probe (SetImagingComponentProbe, IsWICAvailable, IsWICStream) and
// PDFRendererAvailable live with the registry (rsformats.h), which needs them to fill itself.

// The content test of the native camera-raw decoder (engines other than the imaging
// component); empty: none.
using TRSRAWStreamTest = std::function<bool(TStream& Stream)>;
void SetRAWStreamTest(TRSRAWStreamTest Test);

} // namespace rs
