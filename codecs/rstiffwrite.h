#pragma once
// Writing TIFF pages and editing the pages of existing TIFF streams (file type 1).
//
// WriteTIFFStream stores one bitmap as a little-endian classic TIFF page: uncompressed,
// LZW (with the horizontal predictor for 8-bit RGB), PackBits, Deflate, CCITT modified
// Huffman, Group 3 one- and two-dimensional and Group 4 (bilevel pages) or JPEG; bilevel,
// grey (1 to 16 bits), palette, RGB of 8 and 16 bits with or without straight (unassociated)
// alpha, CMYK, CIE Lab and 32-bit float grey; with the metadata of the parameters (EXIF,
// GPS, IPTC, XMP, ICC profile, annotations, Photoshop blocks). Strips are encoded on
// several threads; the bytes are the same as with one. A page whose offsets would not fit
// in 32 bits is refused (abort flag) rather than written with wrapped offsets.
//
// The page editors keep the byte order of the file they edit, walk directory chains with a
// set of visited offsets (a chain that loops ends), and never index past the stream.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "classes.h"
#include "rsdefs.h"

namespace rs {

class TRSBitmap;
class TIOParams;

// A page's strips as its file holds them and the tags that tell how they decode: what the
// reader keeps of a page it read whole, so that a write of the unchanged page copies them
// instead of coding its pixels again (WriteTIFFStream with Stored). Only pages whose strips
// decode the same in a little-endian file written by us are kept (contiguous strips, fill
// order 1, no JPEG or fax coding, grey, bilevel or RGB, multi-byte samples little-endian,
// the picture not turned).
struct TRSTIFFStoredPage {
    int32_t Width = 0, Height = 0;
    uint16_t BitsPerSample = 8, SamplesPerPixel = 1;
    uint16_t Compression = 1, Photometric = 1, Predictor = 1, SampleFormat = 1;
    std::vector<uint16_t> ExtraSamples;
    int32_t RowsPerStrip = 0;
    std::vector<uint32_t> Counts; // the bytes of each strip
    std::vector<uint8_t> Data;    // the strips one after the other
    // What the page's parameters said after the read (ordinals of TIFF_Compression and
    // TIFF_PhotometInterpret, BitsPerSample, SamplesPerPixel): parameters changed since ask
    // for another page, which is then coded from its pixels.
    int32_t ReadCompression = -1, ReadPhotometric = -1, ReadBits = 0, ReadSamples = 0;
};

// Whether the parameters still ask for the page Stored was read as (StoredPage's Read...
// fields): what decides that WriteTIFFStream writes its strips.
bool StoredPageSuits(const TRSTIFFStoredPage& Stored, const TIOParams& IOParams);

// Writes Bitmap as one page. Insert false: a new TIFF at the stream's position (offsets are
// stream positions, so write new files at position 0); result 1. Insert true: the stream
// holds a little-endian TIFF from position 0; the page goes before page
// IOParams.TIFF_ImageIndex (after the last when the index is beyond the count), its bytes
// at the end of the stream; the result is the new page count, 0 (abort flag set) for a
// stream that is no little-endian TIFF. A nil Bitmap writes only the metadata tags.
// Adjusts BitsPerSample, SamplesPerPixel, TIFF_PhotometInterpret and TIFF_Compression of
// IOParams to what was written; the caller's bitmap is not changed. Errors and short writes
// set *Progress.Aborting (the directory is then not linked in). With Stored (the page the
// bitmap was read from, unchanged since) its strips are written as they are, each with one
// write, and its layout tags with them; the bitmap's pixels are then not read and
// IOParams is not adjusted.
int32_t WriteTIFFStream(TStream& Stream, bool Insert, TRSBitmap* Bitmap, TProgressRec& Progress,
                        TIOParams& IOParams, const TRSTIFFStoredPage* Stored = nullptr);

// Rebuilds the TIFF that starts at the stream's position without the pages listed in
// Indexes (ascending, 0-based) and returns the number of pages kept; 0 and no change for a
// stream that does not start with "II" or "MM" or whose first directory cannot be read.
// Strips, tiles, out-of-line values and the EXIF, GPS, interoperability and SubIFD
// directories of kept pages are copied and their offsets rewritten, in the file's byte
// order. The stream is truncated to the rebuilt size.
int32_t DeleteTIFFPages(TStream& Stream, std::span<const int32_t> Indexes);
int32_t DeleteTIFFPage(TStream& Stream, int32_t Index);

// Copies the EXIF-related tags of IOParams (Make, Model, DateTime, Orientation, the
// resolution, Software, Artist, the chromaticity tags, Copyright, Rating, the XP texts and
// the EXIF and GPS directories) into page PageIndex of an existing TIFF, read from
// InputStream (or the file InputFileName when it is null), and writes the whole TIFF to
// OutputStream (or the file OutputFileName, replaced as a whole); input and output may be
// the same stream (it is then rewritten from where the TIFF starts and cut to its new
// size). The other pages and tags are kept. False, and nothing written, when the input is
// no TIFF, the page does not exist or the file is big-endian (the EXIF block is
// little-endian).
bool InjectTIFFEXIFTags(TStream* InputStream, TStream* OutputStream, const std::string& InputFileName,
                        TIOParams& IOParams, int32_t PageIndex, const std::string& OutputFileName);

} // namespace rs
