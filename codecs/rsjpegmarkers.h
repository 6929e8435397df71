#pragma once
// JPEG streams at the level of their marker segments, without decoding the image: the
// length of a JPEG inside a larger stream, and copies of a JPEG with its IPTC block (APP13)
// or its EXIF block (APP1) replaced by the metadata of the parameters.
//
// A JPEG stream is a sequence of bytes in which FF and a code byte introduce a marker.
// Codes 00 (a stuffed FF in entropy-coded data), 01, D0..D7 (restarts), D8 (SOI) and D9
// (EOI) stand alone; every other marker is followed by a big-endian 16-bit length that
// counts itself and the data after it. Any number of FF fill bytes may stand before a
// marker; a copy keeps them with their marker (and drops them with a segment it drops).
// Codes 02..BF are no markers: a copy stops there.
//
// The start search (the bytes FF D8 FF at the position or within the 150 bytes after it)
// is FindJPEGStart of the detection unit (rssignatures.h).
#include <cstdint>
#include <string>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

class TIOParams;
class TRSIPTCInfoList;

// The number of bytes from the stream's position up to and including the first EOI found
// by walking the segments, or up to the end of the stream when there is none. The
// position is restored.
int64_t GetJPEGLength(TStream& Stream);

// Whether walking the segments from the stream's position meets an EOI marker (a JPEG cut
// short has none). The position is restored.
bool JPEGHasEOI(TStream& Stream);

// Copies the JPEG from InStream's position to OutStream with the IPTC list as its only
// APP13 block: the block follows the last of the leading APP0..APP12 segments, takes the
// place of an existing APP13 block, and otherwise stands before the first quantisation
// table. The other image resources of an existing Photoshop block (resolution, ...) are
// kept; an empty list removes the IPTC resource (and a block left empty). True when the
// copy reached the end of the input without a broken marker and the block was placed.
// False, with the output holding what was copied so far, for a broken marker, a segment
// cut short, a block longer than one segment can hold (65,533 bytes), a JPEG with no place
// for the block, or an abort through Progress. Stream errors raise.
bool InjectJPEGIPTCStream(TStream& InStream, TStream& OutStream, const TRSIPTCInfoList& IPTC,
                          TProgressRec& Progress);

// Copies the JPEG from InStream's position to OutStream with the EXIF of IOParams as its
// only EXIF APP1 block: the new block follows the first APP0 or APP1 segment, and every
// old EXIF block is dropped wherever it stands; other APP1 blocks (XMP) stay. Without
// EXIF_HasEXIFData the EXIF block is removed. False (the output holding what was copied so
// far) for a broken marker, a segment cut short, a JPEG with neither APP0 nor APP1, an
// EXIF block longer than 65,533 bytes (it would not fit; the old one would be lost), or an
// abort through Progress. Stream errors raise.
bool InjectJPEGEXIFStream(TStream& InStream, TStream& OutStream, TIOParams& IOParams, TProgressRec& Progress);

// The I/O component's file forms: the whole file goes through the injection in memory and
// is saved over FileName (safely: a new file replaces it only when complete) when the
// injection succeeded; otherwise the file stays as it was. False when the file cannot be
// read or the injection fails; a failing save raises the stream's error.
bool InjectJpegIPTCFile(const std::string& FileName, const TRSIPTCInfoList& IPTC, TProgressRec& Progress);
bool InjectJpegEXIFFile(const std::string& FileName, TIOParams& IOParams, TProgressRec& Progress);

} // namespace rs
