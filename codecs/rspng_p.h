#pragma once
// The PNG writer's image data: rows filtered and deflated in blocks on the row engine's
// ordered job, joined into one zlib stream. Private to codecs/rspng*.cpp.
//
// The rows are cut into blocks of about 256 KiB of filtered bytes; how many rows a block
// holds depends on the row size alone, never on the thread count, so the stream is the same
// for any number of threads. Each block is coded on its own: a raw deflate whose window is
// primed with the 32 KiB of filtered rows before it (filtered again by the block's thread),
// ended by a sync flush (an empty stored block, so the next block starts on a byte) or, for
// the last block, by the final block. The Adler-32 of each block's rows is combined in order
// (adler32_combine). The joined stream differs from one deflate stream over the same rows
// only by the block ends: a few bytes a block. An image of one block is one deflate stream,
// the same bytes libpng writes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rs {

class TRSBaseBitmap;

namespace codec_detail {

// Filter choices, the bit values of png_set_filter.
inline constexpr int kPngFilterNone = 0x08;
inline constexpr int kPngFilterSub = 0x10;
inline constexpr int kPngFilterUp = 0x20;
inline constexpr int kPngFilterAvg = 0x40;
inline constexpr int kPngFilterPaeth = 0x80;

// Scratch rows of the filter choice; one per thread.
struct TPngFilterRows {
    std::vector<uint8_t> Try, Best;
};

// Filters Row (RowBytes bytes in the file's layout) against Prev (the row above in the same
// layout; zeros above the first row) into Out: the filter type byte, then RowBytes bytes.
// Bpp is the bytes of a pixel, at least 1. With several filters in Filters, the one whose
// filtered bytes, each taken as its distance from zero as a signed byte, add up to the least
// wins; on a tie the earlier of None, Sub, Up, Average, Paeth (libpng's choice).
void PngFilterRow(const uint8_t* Row, const uint8_t* Prev, size_t RowBytes, size_t Bpp, int Filters,
                  uint8_t* Out, TPngFilterRows& Scratch);

// The rows to code.
struct TPngRows {
    uint32_t Width = 0, Height = 0;
    size_t RowBytes = 0; // a row in the file's layout, without the filter byte
    size_t Bpp = 1;      // bytes of a pixel, at least 1
    int Filters = kPngFilterNone;
    int Level = 6;                         // zlib level 0..9
    int64_t Pixels = 0;                    // decides whether threads pay
    const TRSBaseBitmap* Source = nullptr; // one thread unless its rows may band
    const TRSBaseBitmap* Alpha = nullptr;  // the same for the alpha channel MakeRow reads
    // Row Y in the file's layout, from any thread: Out (RowBytes) may be filled and
    // returned, or a row that stays as it is until the thread's next call. Scratch is the
    // thread's own.
    std::function<const uint8_t*(uint32_t Y, uint8_t* Out, std::vector<uint8_t>& Scratch)> MakeRow;
};

// The zlib window bits of the stream: 15, or for an image of at most 16 KiB of filtered
// rows the smallest window that covers it (as libpng chooses).
int PngWindowBits(const TPngRows& Rows);
// Rows per coded block.
uint32_t PngRowsPerBlock(const TPngRows& Rows);

enum class TPngDeflateResult : uint8_t { pdrDone, pdrStopped, pdrFailed };

// Codes the rows into one zlib stream: Put receives its bytes in order on the calling
// thread (false stops), RowsDone the number of rows coded so far after each block (false
// stops). pdrFailed when zlib refused; exceptions of MakeRow, Put and RowsDone (and
// std::bad_alloc) pass through.
TPngDeflateResult DeflatePngRows(const TPngRows& Rows, const std::function<bool(const uint8_t*, size_t)>& Put,
                                 const std::function<bool(uint32_t)>& RowsDone);

// The same stream coded a run of blocks at a time, for rows that arrive in order (a writer
// fed rows): the runs Code is given, one after the other from block 0 to Blocks(), give
// the bytes DeflatePngRows gives. A run asks MakeRow only for rows from
// FirstRowNeeded(First) up to the end of its last block.
class TPngDeflater {
  public:
    explicit TPngDeflater(const TPngRows& Rows);
    ~TPngDeflater();
    TPngDeflater(const TPngDeflater&) = delete;
    TPngDeflater& operator=(const TPngDeflater&) = delete;

    int32_t Blocks() const { return fBlocks; }
    uint32_t RowsPerBlock() const { return fPerBlock; }
    // The first row a run from Block reads (the rows of the window before it and the row
    // above those).
    uint32_t FirstRowNeeded(int32_t Block) const;
    // Codes blocks First .. End - 1; Put and RowsDone as DeflatePngRows calls them.
    TPngDeflateResult Code(int32_t First, int32_t End, const std::function<bool(const uint8_t*, size_t)>& Put,
                           const std::function<bool(uint32_t)>& RowsDone);

  private:
    struct TState;
    TPngRows fRows;
    uint32_t fPerBlock;
    int32_t fBlocks;
    int fBits, fLevel, fFilters;
    std::unique_ptr<TState> fState;
};

} // namespace codec_detail
} // namespace rs
