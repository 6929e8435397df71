#pragma once
// The TIFF codec (file type 1): classic and BigTIFF files of either byte order, page by
// page.
//
// Reading takes strips and tiles (also planar ones), the compressions none, CCITT modified
// Huffman, Group 3 one- and two-dimensional, Group 4, LZW, JPEG (and old-style JPEG
// streams), Deflate and PackBits, with horizontal and floating-point predictors; 1- to
// 16-bit grey, palette, RGB of 8 and 16 bits and 32-bit float, CMYK, CIE Lab, YCbCr and
// extra alpha samples (associated alpha is un-premultiplied). Tags and metadata go into
// TIOParams: geometry, layout, page information, resolution, EXIF, GPS and
// interoperability, IPTC, XMP, ICC profile, annotations and the Photoshop blocks.
//
// Independent strips and tiles are decoded on several threads when the bitmap lives in
// memory; the pixels are the same as with one thread. Bad data never raises: the reader
// sets the abort flag and keeps what it decoded. Directory chains end at a repeated
// offset; every count, offset and length is checked against the stream before use; a
// strip never decodes to more than its rows need (a Deflate bomb stops at the block's
// size).
#include <cstdint>
#include <memory>
#include <vector>

#include "classes.h"
#include "rsdefs.h"
#include "rsrowsink.h"

namespace rs {

class TRSBitmap;
class TRSMask;
class TIOParams;
struct TTIFFHeader;

// Reads page IOParams.TIFF_ImageIndex (and sub-directory TIFF_SubIndex when 0 or more) of
// the TIFF at the stream's position into Bitmap and fills IOParams. numi receives the
// number of pages of the main chain. Preview fills only the parameters. TranslateBase:
// offsets count from the stream position at entry (a TIFF inside a larger stream),
// otherwise from position 0. AlphaChannel receives the alpha of images that carry it
// (created when missing) unless IgnoreAlpha. IsExifThumb: the directory is an EXIF
// thumbnail (at most 1024 x 1024). IsEXIFData: the stream is the TIFF structure of an
// EXIF block (its EXIF fields may lie in the main directory). ProvidedHeader replaces the
// stream's own header. Failures set *Progress.Aborting.
void ReadTIFFStream(TStream& Stream, TRSBitmap& Bitmap, int32_t& numi, TIOParams& IOParams,
                    TProgressRec& Progress, bool Preview, std::unique_ptr<TRSMask>& AlphaChannel,
                    bool TranslateBase, bool IgnoreAlpha, bool IsExifThumb, bool IsEXIFData,
                    const TTIFFHeader* ProvidedHeader);

// The rows of the image as ReadTIFFStream reads it from a file, in order, to Sink
// (rsrowsink.h): strips and tiles decoded a band of whole strips or tile rows at a time
// (about 8 MB of rows), and a strip longer than that a band at a time by one decoder, so no
// bitmap of the image is made. Taken: images that load as
// 24-bit colour without alpha, EXIF turn or colour profile (every layout the reader turns
// into rs24RGB: RGB, palettes, grey, CMYK, Lab, YCbCr); declined: everything else (JPEG
// data, alpha, bilevel, float, native formats, one tile asked for).
TRSRowReadResult ReadTIFFRows(TStream& Stream, TIOParams& IOParams, TProgressRec& Progress, TRSRowSink& Sink);

// The page count of the TIFF at the stream's position (offsets from there); 0 when its
// header or first directory cannot be read. The position is restored.
int32_t GetTIFFImageCount(TStream& Stream);

// Inflates a zlib stream into Buffer, never beyond Limit bytes (the size the block needs):
// a stream that would give more stops there. Corrupt or truncated data keep what was
// produced. Returns the bytes produced.
int64_t InflateToBuffer(const uint8_t* Src, int64_t SrcLen, std::vector<uint8_t>& Buffer, int64_t Limit);

// Registers the codec with the I/O component (file type 1) and the page-count hook.
void RegisterTIFFCodec();
void UnregisterTIFFCodec();

} // namespace rs
