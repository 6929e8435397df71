// The PNG writer's image data: filtering and the blockwise zlib stream (rspng_p.h).
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "rspng_p.h"
#include "rsrowengine.h"

namespace rs::codec_detail {

namespace {

enum : uint8_t { kPngTypeNone, kPngTypeSub, kPngTypeUp, kPngTypeAvg, kPngTypePaeth };

// Filtered rows a block holds, about.
constexpr size_t kPngBlockBytes = size_t{1} << 18;
// The deflate window: the most of the rows before a block that its matches can reach.
constexpr size_t kPngWindowBytes = size_t{1} << 15;
// How often the running sum of a candidate filter is compared with the best so far.
constexpr size_t kPngSumStep = 2048;

// A filtered byte's weight in the choice: its distance from zero as a signed byte.
inline uint32_t FilteredCost(uint8_t V) {
    return V < 128 ? V : 256u - V;
}

// Filter Type over the row into Out; the sum of the weights, or once it passes Limit a
// sum above Limit (the rest of Out then undefined).
template <int Type>
size_t ApplyPngFilter(const uint8_t* Row, const uint8_t* Prev, size_t N, size_t Bpp, uint8_t* Out,
                      size_t Limit) {
    size_t sum = 0;
    const size_t lead = std::min(Bpp, N);
    // The first pixel: no left neighbour (taken as 0).
    for (size_t i = 0; i < lead; ++i) {
        uint8_t v = Row[i];
        if constexpr (Type == kPngTypeUp || Type == kPngTypePaeth)
            v = static_cast<uint8_t>(Row[i] - Prev[i]);
        else if constexpr (Type == kPngTypeAvg)
            v = static_cast<uint8_t>(Row[i] - (Prev[i] >> 1));
        Out[i] = v;
        sum += FilteredCost(v);
    }
    for (size_t start = lead; start < N; start += kPngSumStep) {
        const size_t end = std::min(N, start + kPngSumStep);
        uint32_t part = 0;
        for (size_t i = start; i < end; ++i) {
            const int x = Row[i];
            int pred;
            if constexpr (Type == kPngTypeSub) {
                pred = Row[i - Bpp];
            } else if constexpr (Type == kPngTypeUp) {
                pred = Prev[i];
            } else if constexpr (Type == kPngTypeAvg) {
                pred = (Row[i - Bpp] + Prev[i]) >> 1;
            } else {
                const int a = Row[i - Bpp], b = Prev[i], c = Prev[i - Bpp];
                const int p = b - c, q = a - c;
                const int pa = p < 0 ? -p : p, pb = q < 0 ? -q : q, pc = p + q < 0 ? -(p + q) : p + q;
                pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            }
            const auto v = static_cast<uint8_t>(x - pred);
            Out[i] = v;
            part += FilteredCost(v);
        }
        sum += part;
        if (sum > Limit)
            return sum;
    }
    return sum;
}

size_t ApplyPngFilterType(int Type, const uint8_t* Row, const uint8_t* Prev, size_t N, size_t Bpp,
                          uint8_t* Out, size_t Limit) {
    switch (Type) {
    case kPngTypeSub:
        return ApplyPngFilter<kPngTypeSub>(Row, Prev, N, Bpp, Out, Limit);
    case kPngTypeUp:
        return ApplyPngFilter<kPngTypeUp>(Row, Prev, N, Bpp, Out, Limit);
    case kPngTypeAvg:
        return ApplyPngFilter<kPngTypeAvg>(Row, Prev, N, Bpp, Out, Limit);
    default:
        return ApplyPngFilter<kPngTypePaeth>(Row, Prev, N, Bpp, Out, Limit);
    }
}

constexpr int kPngFilterFlag[5] = {kPngFilterNone, kPngFilterSub, kPngFilterUp, kPngFilterAvg,
                                   kPngFilterPaeth};

// The state one thread codes blocks with.
struct TPngBlockCoder {
    z_stream Z{};
    bool Ready = false;
    std::vector<uint8_t> Prev, Made, Scratch, Filtered;
    TPngFilterRows Rows;

    TPngBlockCoder() = default;
    TPngBlockCoder(const TPngBlockCoder&) = delete;
    TPngBlockCoder& operator=(const TPngBlockCoder&) = delete;
    ~TPngBlockCoder() {
        if (Ready)
            deflateEnd(&Z);
    }
};

// A coded block, in its slot.
struct TPngCodedBlock {
    std::vector<uint8_t> Data;
    size_t Size = 0;
    uLong Adler = 1;
    size_t Length = 0; // filtered bytes coded
};

// Deflates Length bytes at Data with Flush at the end into B (grown as needed). False when
// zlib refused.
bool DeflateBlock(z_stream& Z, const uint8_t* Data, size_t Length, int Flush, TPngCodedBlock& B) {
    B.Size = 0;
    const size_t bound = deflateBound(&Z, static_cast<uLong>(std::min<size_t>(Length, ULONG_MAX))) + 64;
    if (B.Data.size() < bound)
        B.Data.resize(bound);
    size_t left = Length;
    for (;;) {
        const size_t piece = std::min<size_t>(left, size_t{1} << 30);
        Z.next_in = const_cast<Bytef*>(Data + (Length - left));
        Z.avail_in = static_cast<uInt>(piece);
        left -= piece;
        const int flush = left == 0 ? Flush : Z_NO_FLUSH;
        for (;;) {
            if (B.Data.size() - B.Size < 64)
                B.Data.resize(B.Data.size() + B.Data.size() / 2 + 64);
            const size_t room = std::min<size_t>(B.Data.size() - B.Size, size_t{1} << 30);
            Z.next_out = B.Data.data() + B.Size;
            Z.avail_out = static_cast<uInt>(room);
            const int rc = deflate(&Z, flush);
            B.Size += room - Z.avail_out;
            if (rc == Z_STREAM_ERROR)
                return false;
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (Z.avail_in == 0 && Z.avail_out != 0))
                break;
        }
        if (left == 0)
            return true;
    }
}

} // namespace

void PngFilterRow(const uint8_t* Row, const uint8_t* Prev, size_t RowBytes, size_t Bpp, int Filters,
                  uint8_t* Out, TPngFilterRows& Scratch) {
    const size_t n = RowBytes;
    Bpp = std::max<size_t>(Bpp, 1);
    int single = -1;
    for (int t = 0; t < 5; ++t)
        if (Filters == kPngFilterFlag[t])
            single = t;
    if (single == kPngTypeNone || (Filters & 0xF8) == 0) {
        Out[0] = kPngTypeNone;
        std::memcpy(Out + 1, Row, n);
        return;
    }
    if (single > 0) {
        Out[0] = static_cast<uint8_t>(single);
        ApplyPngFilterType(single, Row, Prev, n, Bpp, Out + 1, SIZE_MAX);
        return;
    }
    Scratch.Try.resize(n);
    Scratch.Best.resize(n);
    size_t least = SIZE_MAX;
    int type = kPngTypeNone;
    const uint8_t* best = Row;
    if (Filters & kPngFilterNone) {
        size_t sum = 0;
        for (size_t i = 0; i < n; ++i)
            sum += FilteredCost(Row[i]);
        least = sum;
    }
    for (int t = kPngTypeSub; t <= kPngTypePaeth; ++t) {
        if (!(Filters & kPngFilterFlag[t]))
            continue;
        const size_t sum = ApplyPngFilterType(t, Row, Prev, n, Bpp, Scratch.Try.data(), least);
        if (sum < least) {
            least = sum;
            type = t;
            std::swap(Scratch.Try, Scratch.Best);
            best = Scratch.Best.data();
        }
    }
    Out[0] = static_cast<uint8_t>(type);
    std::memcpy(Out + 1, best, n);
}

namespace {

// The filtered bytes of the image as libpng counts them for its window choices (rows of
// 32 KiB or more, or 32768 rows or more, count as 4 GiB).
uint64_t PngDataSize(const TPngRows& Rows) {
    return Rows.RowBytes < 32768 && Rows.Height < 32768 ? (uint64_t{Rows.RowBytes} + 1) * Rows.Height
                                                        : uint64_t{0xFFFFFFFF};
}

// The filters a row may take: as libpng, none that needs a row above in an image of one row,
// none that needs a pixel to the left in an image one pixel wide.
int PngUsableFilters(const TPngRows& Rows) {
    int f = Rows.Filters & (kPngFilterNone | kPngFilterSub | kPngFilterUp | kPngFilterAvg | kPngFilterPaeth);
    if (Rows.Height == 1)
        f &= ~(kPngFilterUp | kPngFilterAvg | kPngFilterPaeth);
    if (Rows.Width == 1)
        f &= ~(kPngFilterSub | kPngFilterAvg | kPngFilterPaeth);
    return f == 0 ? kPngFilterNone : f;
}

// The zlib header: deflate, the window it declares and the level class zlib writes. The
// window of a small image is declared as the least that covers its data (as libpng does).
void PngZlibHeader(const TPngRows& Rows, int Bits, int Level, uint8_t Out[2]) {
    const uint64_t size = PngDataSize(Rows);
    unsigned cinfo = static_cast<unsigned>(Bits) - 8;
    if (size <= 16384) {
        uint64_t half = uint64_t{1} << (cinfo + 7);
        if (size <= half) {
            do {
                half >>= 1;
                --cinfo;
            } while (cinfo > 0 && size <= half);
        }
    }
    const unsigned levelClass = Level < 2 ? 0 : Level < 6 ? 1 : Level == 6 ? 2 : 3;
    unsigned head = ((cinfo << 4 | Z_DEFLATED) << 8) | (levelClass << 6);
    head += 31 - head % 31;
    Out[0] = static_cast<uint8_t>(head >> 8);
    Out[1] = static_cast<uint8_t>(head);
}

} // namespace

int PngWindowBits(const TPngRows& Rows) {
    const uint64_t size = PngDataSize(Rows);
    int bits = 15;
    if (size <= 16384) {
        uint64_t half = uint64_t{1} << (bits - 1);
        while (size + 262 <= half) {
            half >>= 1;
            --bits;
        }
    }
    return std::max(bits, 9);
}

uint32_t PngRowsPerBlock(const TPngRows& Rows) {
    const size_t rows = kPngBlockBytes / (Rows.RowBytes + 1);
    return static_cast<uint32_t>(std::clamp<size_t>(rows, 1, std::max<uint32_t>(Rows.Height, 1)));
}

// The coders of the threads and the stream's running state between runs of blocks.
struct TPngDeflater::TState {
    std::vector<std::unique_ptr<TPngBlockCoder>> Coders;
    std::vector<TPngCodedBlock> Coded;
    uLong Adler = 1;
};

TPngDeflater::TPngDeflater(const TPngRows& Rows)
    : fRows(Rows), fPerBlock(PngRowsPerBlock(Rows)),
      fBlocks(static_cast<int32_t>((uint64_t{Rows.Height} + fPerBlock - 1) / fPerBlock)),
      fBits(PngWindowBits(Rows)), fLevel(std::clamp(Rows.Level, 0, 9)), fFilters(PngUsableFilters(Rows)),
      fState(std::make_unique<TState>()) {}

TPngDeflater::~TPngDeflater() = default;

uint32_t TPngDeflater::FirstRowNeeded(int32_t Block) const {
    const uint32_t y0 = static_cast<uint32_t>(Block) * fPerBlock;
    if (Block <= 0)
        return 0;
    const size_t fr = fRows.RowBytes + 1;
    const auto back = static_cast<uint32_t>(std::min<size_t>((kPngWindowBytes + fr - 1) / fr, y0));
    // The row above the first dictionary row as well.
    return y0 - back == 0 ? 0 : y0 - back - 1;
}

TPngDeflateResult TPngDeflater::Code(int32_t First, int32_t End,
                                     const std::function<bool(const uint8_t*, size_t)>& Put,
                                     const std::function<bool(uint32_t)>& RowsDone) {
    const TPngRows& Rows = fRows;
    const uint32_t h = Rows.Height;
    const size_t rb = Rows.RowBytes, fr = rb + 1;
    const uint32_t perBlock = fPerBlock;
    const int32_t blocks = fBlocks;
    const int bits = fBits;
    const int level = fLevel;
    const int filters = fFilters;
    // As libpng: filtered rows are coded with the strategy made for them.
    const int strategy = filters == kPngFilterNone ? Z_DEFAULT_STRATEGY : Z_FILTERED;
    TState& st = *fState;

    TRSOrderedJob job(std::max(End - First, 0));
    job.Uses(Rows.Source).Uses(Rows.Alpha).Area(Rows.Pixels);
    if (st.Coders.size() < static_cast<size_t>(job.Threads()))
        st.Coders.resize(static_cast<size_t>(job.Threads()));
    if (st.Coded.size() < static_cast<size_t>(job.Slots()))
        st.Coded.resize(static_cast<size_t>(job.Slots()));
    std::atomic<bool> refused{false};

    auto work = [&](const TRSOrderedBlock& B) {
        const int32_t index = First + B.Index;
        auto& owner = st.Coders[static_cast<size_t>(B.Thread)];
        if (!owner)
            owner = std::make_unique<TPngBlockCoder>();
        TPngBlockCoder& c = *owner;
        const uint32_t y0 = static_cast<uint32_t>(index) * perBlock;
        const uint32_t y1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{y0} + perBlock, h));
        // The rows before the block that fill the window are filtered again for its dictionary.
        uint32_t d0 = y0;
        if (index > 0) {
            const auto back = static_cast<uint32_t>(std::min<size_t>((kPngWindowBytes + fr - 1) / fr, y0));
            d0 = y0 - back;
        }
        c.Made.resize(rb);
        c.Prev.assign(rb, 0);
        if (d0 > 0)
            std::memcpy(c.Prev.data(), Rows.MakeRow(d0 - 1, c.Made.data(), c.Scratch), rb);
        c.Filtered.resize(size_t{y1 - d0} * fr);
        for (uint32_t y = d0; y < y1; ++y) {
            const uint8_t* row = Rows.MakeRow(y, c.Made.data(), c.Scratch);
            PngFilterRow(row, c.Prev.data(), rb, Rows.Bpp, filters, c.Filtered.data() + size_t{y - d0} * fr,
                         c.Rows);
            if (y + 1 < y1)
                std::memcpy(c.Prev.data(), row, rb);
        }
        const uint8_t* data = c.Filtered.data() + size_t{y0 - d0} * fr;
        const size_t length = size_t{y1 - y0} * fr;
        const size_t dict = std::min(size_t{y0 - d0} * fr, size_t{1} << bits);

        TPngCodedBlock& out = st.Coded[static_cast<size_t>(B.Slot)];
        out.Adler = adler32_z(1, data, length);
        out.Length = length;
        if (!c.Ready) {
            if (deflateInit2(&c.Z, level, Z_DEFLATED, -bits, 8, strategy) != Z_OK) {
                refused = true;
                return false;
            }
            c.Ready = true;
        } else if (deflateReset(&c.Z) != Z_OK) {
            refused = true;
            return false;
        }
        if (dict > 0 && deflateSetDictionary(&c.Z, data - dict, static_cast<uInt>(dict)) != Z_OK) {
            refused = true;
            return false;
        }
        if (!DeflateBlock(c.Z, data, length, index + 1 == blocks ? Z_FINISH : Z_SYNC_FLUSH, out)) {
            refused = true;
            return false;
        }
        return true;
    };

    auto consume = [&](const TRSOrderedBlock& B) {
        const int32_t index = First + B.Index;
        if (index == 0) {
            uint8_t head[2];
            PngZlibHeader(Rows, bits, level, head);
            if (!Put(head, 2))
                return false;
        }
        const TPngCodedBlock& b = st.Coded[static_cast<size_t>(B.Slot)];
        if (!Put(b.Data.data(), b.Size))
            return false;
        st.Adler = adler32_combine(st.Adler, b.Adler, static_cast<z_off_t>(b.Length));
        if (index + 1 == blocks) {
            const uLong adler = st.Adler;
            const uint8_t tail[4] = {static_cast<uint8_t>(adler >> 24), static_cast<uint8_t>(adler >> 16),
                                     static_cast<uint8_t>(adler >> 8), static_cast<uint8_t>(adler)};
            if (!Put(tail, 4))
                return false;
        }
        const auto done =
            static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(index + 1) * perBlock, h));
        return RowsDone(done);
    };

    if (job.Run(nullptr, work, consume))
        return TPngDeflateResult::pdrDone;
    return refused ? TPngDeflateResult::pdrFailed : TPngDeflateResult::pdrStopped;
}

TPngDeflateResult DeflatePngRows(const TPngRows& Rows, const std::function<bool(const uint8_t*, size_t)>& Put,
                                 const std::function<bool(uint32_t)>& RowsDone) {
    TPngDeflater deflater(Rows);
    return deflater.Code(0, deflater.Blocks(), Put, RowsDone);
}

} // namespace rs::codec_detail
