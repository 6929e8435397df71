#pragma once
// What every image reader checks before it allocates anything, and a byte store that grows
// with the data a stream really delivers.
//
// A reader takes the size, depth and coding its header declares to CheckImageHeader
// together with the bytes left in its source, and allocates nothing unless the answer is
// irOK (or irIncomplete, for a reader that keeps partial images and allocates for the
// declared size only because the check has bounded it). The check refuses:
//  - a width or height of 0 or less, or above 2^31 - 1 (the containers' 32-bit sides);
//  - more pixels than the process-wide pixel budget (ImagePixelBudget, 2^28 by default);
//  - compressed data too short for the declared image: more decoded bytes per stored byte
//    than the coding can give (MaxCompressionRatio), once the image, as stored or as the
//    bitmap the reader fills (OutputBitsPerPixel), is larger than RSRatioFreeBytes.
// Stored (uncompressed) data shorter than the image is irIncomplete.
//
// Where the source cannot tell how many bytes it holds (a pipe, a socket: Size() is
// negative), only the first two checks can be made. Such a reader reads the data first
// (TRSStagedBytes: memory grows with what arrives, never with what the header claims) and
// allocates the image once the data are there, so a header that lies costs nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes.h"

namespace rs {

// The outcome of reading an image, or of checking its header.
enum class TRSReadResult : uint8_t {
    irOK = 0,         // complete: everything the image needs is there
    irIncomplete = 1, // plausible, but the data present cannot fill the whole image
    irFailed = 2,     // impossible or beyond the limits: no image
};

// How the pixel data are coded: bounds how many decoded bytes one stored byte can give.
enum class TRSCompressionKind : uint8_t {
    ckNone = 0,      // stored rows: every byte of the image is in the data
    ckRLE = 1,       // byte-oriented run lengths (DIB RLE4 and RLE8, PackBits, PCX, TGA)
    ckLZW = 2,       // LZW with codes of up to 12 bits (GIF, TIFF)
    ckDeflate = 3,   // deflate (PNG, TIFF, zip)
    ckJPEG = 4,      // sequential and progressive DCT
    ckUnbounded = 5, // codings without a useful bound (CCITT fax, wavelets, vector data):
                     // only the pixel budget applies
};
inline constexpr int TRSCompressionKindCount = 6;

// Images of at most this many decoded bytes pass the compression-ratio check whatever
// their data hold (small images coded mostly with skips and end-of-line codes).
inline constexpr int64_t RSRatioFreeBytes = int64_t{1} << 24;
// The default pixel budget: 2^28 = 268,435,456 pixels (16384 x 16384), 0.8 GB as 24-bit
// and 1 GB as 32-bit pixels. Every camera image and almost every scan, poster and
// panorama fits; refused are gigapixel panoramas, multi-shot camera files over 268
// megapixels and large map and microscopy mosaics, which a caller that wants them opens
// after raising the budget (SetImagePixelBudget).
inline constexpr int64_t RSDefaultImagePixelBudget = int64_t{1} << 28;

// The most pixels (width x height) a reader accepts; process-wide. Raising it lets
// readers allocate larger images; a value of 0 or less restores the default.
int64_t ImagePixelBudget();
void SetImagePixelBudget(int64_t Pixels);

// The bounds a read may be refused by although its file is sound: the pixel budget (an image
// or a page larger than ImagePixelBudget), the work bound of a drawn file (a metafile whose
// drawing calls fill more than its picture allows) and the time bound of a drawing (a PDF
// page or a metafile whose drawing runs past the time its size allows).
enum class TRSReadBound : uint8_t {
    rbNone = 0,
    rbPixelBudget = 1,
    rbWork = 2,
    rbTime = 3,
};

// The last refusal of a read by a bound, process-wide (rbNone: none since the last clear), set
// where the bound refused it, so that a program can tell its user which bound refused the file
// and its figures (raise the budget, or the file is fine but too costly) rather than call it
// damaged; readers still answer with the abort flag and false.
struct TRSBoundRefusal {
    TRSReadBound Bound = TRSReadBound::rbNone;
    // rbPixelBudget: the image refused (0 x 0 when the drawing engine alone knows its size);
    // rbWork, rbTime: the picture drawn.
    int64_t Width = 0, Height = 0;
    // rbWork: the pixels the drawing may fill; rbTime: the seconds it may take. Unused for
    // rbPixelBudget (the budget is ImagePixelBudget's).
    double Figure = 0;
};
TRSBoundRefusal LastBoundRefusal();
void SetBoundRefusal(const TRSBoundRefusal& Refusal);
// The refusal in English, naming the bound and its figure: PixelBudgetRefusalText for an image
// of known sides, SDrawnImageOverPixelBudget, SDrawingOverWorkBound, SDrawingOverTimeBound;
// empty for rbNone.
std::string BoundRefusalText(const TRSBoundRefusal& Refusal);

// The sides of the last image refused for the pixel budget (LastBoundRefusal when its bound is
// rbPixelBudget; 0 x 0 otherwise), so that a program can tell its user how large it is.
struct TRSBudgetRefusal {
    int64_t Width = 0, Height = 0;
};
TRSBudgetRefusal LastPixelBudgetRefusal();
// Clears LastBoundRefusal, whatever its bound.
void ClearPixelBudgetRefusal();
// Why the last read failed or came out short, in the reader's words ("IDAT: CRC error", "the
// file is truncated: ..."), process-wide (empty: no reader gave a reason since the last clear),
// so that a program can tell its user more than that the data are damaged. A reader that
// fails or stops early sets it; readers still answer with the abort flag and false.
std::string LastReadFailureReason();
void SetReadFailureReason(const std::string& Reason);
void ClearReadFailureReason();
// "Image exceeds the pixel budget: W x H is P pixels, the budget B pixels" for a refusal.
std::string PixelBudgetRefusalText(const TRSBudgetRefusal& Refusal);

// The most decoded bytes one stored byte can give in Kind: ckNone 1, ckRLE 256 (a
// two-byte run gives at most 255 pixels; the margin takes end-of-line codes), ckLZW 2731
// (a 12-bit code gives at most 4096 bytes), ckDeflate 1032 (the format's own limit),
// ckJPEG 2048 (one bit per 8 x 8 block of three 4:2:0 channels is 1024:1, with a margin
// for progressive end-of-band runs); 0 for ckUnbounded (no bound).
int64_t MaxCompressionRatio(TRSCompressionKind Kind);

// What reading an input of InputBytes may commit at most when the input turns out to hold
// no valid image that needs more (data that end early, a coding that gives less than the
// header promises): max(64 MiB, 1024 x InputBytes).
int64_t InputMemoryBound(int64_t InputBytes);

// What a header declares.
struct TRSImageHeader {
    int64_t Width = 0;
    int64_t Height = 0;
    // Stored bits of one pixel, all samples and planes together.
    int32_t BitsPerPixel = 0;
    // Stored rows are padded to a multiple of this many bits (8: byte-aligned, 32: DIB).
    int32_t RowAlignBits = 8;
    TRSCompressionKind Compression = TRSCompressionKind::ckNone;
    // The bytes the uncompressed image takes, for layouts that are not rows of
    // BitsPerPixel (planar and subsampled frames); -1: Height rows of Width pixels of
    // BitsPerPixel, padded to RowAlignBits.
    int64_t StoredBytes = -1;
    // Bits per pixel of the bitmap the reader fills when it expands the stored pixels (8-bit
    // indices into 24-bit colour); 0: as stored. A tiny file may not make a large bitmap
    // however small the stored image would be.
    int32_t OutputBitsPerPixel = 0;
};

struct TRSImageCheck {
    TRSReadResult Result = TRSReadResult::irFailed;
    // The uncompressed image's bytes (what stored data must hold); 0 when refused for its
    // size.
    int64_t DataBytes = 0;
    // Why the image was refused or is incomplete, in English; empty for irOK.
    const char* Reason = "";
};

// Checks Header against the limits and against BytesLeft, the bytes of image data left in
// the source (negative: unknown). See the unit's comment for the rules.
TRSImageCheck CheckImageHeader(const TRSImageHeader& Header, int64_t BytesLeft);

// Bytes read from a stream into memory that grows with what arrives: chunks from 64 KiB,
// doubling up to 16 MiB and never larger than what is still wanted, so no more than
// one chunk (at most 64 KiB or the size of the data already there) is allocated beyond
// the data. Read back in order with Take, which releases each chunk once
// it has been read.
class TRSStagedBytes {
  public:
    TRSStagedBytes() = default;
    TRSStagedBytes(const TRSStagedBytes&) = delete;
    TRSStagedBytes& operator=(const TRSStagedBytes&) = delete;

    // Reads from Stream's position until Count more bytes have arrived, the stream ends
    // or fails (a read giving 0 bytes or raising), or memory runs out. True when all Count
    // bytes arrived.
    bool Append(TStream& Stream, int64_t Count);
    // Bytes held and not yet taken.
    int64_t Size() const { return fSize - fTaken; }
    // Copies the next Count bytes to Dest; false (nothing copied) when fewer are held.
    bool Take(void* Dest, int64_t Count);
    // Discards the next Count bytes; false when fewer are held.
    bool Skip(int64_t Count);
    // Releases everything.
    void Clear();

  private:
    struct Chunk {
        std::unique_ptr<uint8_t[]> Data;
        int64_t Capacity = 0;
        int64_t Used = 0;
    };
    bool Move(void* Dest, int64_t Count);
    std::vector<Chunk> fChunks; // fChunks[fFirst ..] are live
    size_t fFirst = 0;
    int64_t fFirstPos = 0; // read position in fChunks[fFirst]
    int64_t fSize = 0;     // bytes appended
    int64_t fTaken = 0;    // bytes taken or skipped
};

} // namespace rs
