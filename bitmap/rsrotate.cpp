#include "rsrotate.h"
#include "rscpufeatures.h"
#include "rsrotate_p.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <numeric>
#include <type_traits>
#include <vector>

#include "rsbitmapflip.h"
#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsdibhelpers.h"
#include "rsgeometry.h"
#include "rsmappedrows.h"
#include "rsmath.h"
#include "rspixelrows.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RS_ROTATE_X86 1
#endif

namespace rs {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

inline void SetBitOn(uint8_t* Row, int32_t x) {
    Row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

int32_t BytesPerPixel(const TRSBitmap& B) {
    return PixelLayout(B.PixelFormat()).BytesPerPixel;
}

// Reports Trunc(Value) when it differs from the last value reported.
class TProgressGate {
  public:
    TProgressGate(TObject* Sender, const TRSProgressEvent& Event) : fSender(Sender), fEvent(Event) {}
    void Report(double Value) {
        if (!fEvent)
            return;
        const auto p = static_cast<int32_t>(Trunc(Value));
        if (p != fLast) {
            fLast = p;
            fEvent(fSender, p);
        }
    }

  private:
    TObject* fSender;
    const TRSProgressEvent& fEvent;
    int32_t fLast = -1;
};

bool AllocateLike(TRSBitmap& Src, TRSBitmap& Dst, int32_t W, int32_t H, TRSPixelFormat Fmt) {
    if (!Dst.Allocate(W, H, Fmt))
        return false;
    if (Fmt == TRSPixelFormat::rs8p && Src.PixelFormat() == TRSPixelFormat::rs8p)
        Src.CopyPaletteTo(&Dst);
    return true;
}

// Clears every row (padding included) of a freshly allocated bitmap.
void ClearRows(TRSBitmap& B) {
    for (int32_t y = 0; y < B.Height(); ++y)
        std::memset(B.GetScanLine(y), 0, static_cast<size_t>(B.RowLen64()));
}

// The inverse mapping of a W x H source onto a W2 x H2 destination: the per-column terms
// are computed once, the per-row terms once per row.
struct TInverseMap {
    double Ca, Sa, Dcy;
    std::vector<double> ColX, ColY;
    TInverseMap(int32_t W, int32_t H, int32_t W2, int32_t H2, double Angle)
        : Ca(std::cos(Angle * kDegToRad)), Sa(std::sin(Angle * kDegToRad)), Dcy((H2 - 1) / 2.0),
          ColX(static_cast<size_t>(W2)), ColY(static_cast<size_t>(W2)) {
        const double scx = (W - 1) / 2.0, scy = (H - 1) / 2.0, dcx = (W2 - 1) / 2.0;
        for (int32_t x = 0; x < W2; ++x) {
            const double dx = x - dcx;
            ColX[static_cast<size_t>(x)] = dx * Ca + scx;
            ColY[static_cast<size_t>(x)] = dx * Sa + scy;
        }
    }
    // Row terms of destination row y, added to ColX and ColY.
    double RowX(int32_t y) const { return -(y - Dcy) * Sa; }
    double RowY(int32_t y) const { return (y - Dcy) * Ca; }
};

// Runs Row (y) for every destination row on the engine (bands for memory bitmaps), with
// After (y) on the calling thread behind the rows of the first band (every row when there
// is one band), scaled to the whole image.
template <class RowFn, class AfterFn>
void ForEachDestRow(TRSBitmap& Src, TRSBitmap& Dst, RowFn Row, AfterFn After) {
    TRSRowJob job(0, Dst.Height(), Dst.Width());
    job.Reads(&Src).Updates(&Dst);
    job.Progress([&](int32_t done) {
        After(done - 1);
        return true;
    });
    job.ForEachRow(Row);
}

// Runs Row (y) for every destination row on the engine in chunks of kSpreadRows rows whose
// order is shuffled (chunk u * Step mod n, Step coprime with n), so that every band takes
// chunks from all over the image: a turned picture covers the middle rows of its bounding
// box more than the top and bottom ones, and contiguous bands would leave the middle bands
// most of the work. A chunk's rows go in order, so they share the source rows they read.
constexpr int32_t kSpreadRows = 16;

template <class RowFn> void ForEachDestRowSpread(TRSBitmap& Src, TRSBitmap& Dst, RowFn Row) {
    const int32_t H2 = Dst.Height();
    const int32_t n = (H2 + kSpreadRows - 1) / kSpreadRows;
    auto step = static_cast<int32_t>(n * 0.6180339887);
    while (std::gcd(std::max(step, 1), n) != 1)
        ++step;
    step = std::max(step, 1);
    TRSRowJob job(0, n, Dst.Width());
    job.Reads(&Src).Updates(&Dst).Area(static_cast<int64_t>(Dst.Width()) * H2);
    job.ForEachRow([&](int32_t u) {
        const auto c = static_cast<int32_t>(static_cast<int64_t>(u) * step % n);
        for (int32_t y = c * kSpreadRows; y < std::min(H2, (c + 1) * kSpreadRows); ++y)
            Row(y);
    });
}

bool IsRotatable(TRSBitmap& B) {
    return !B.IsEmpty() && !B.IsVirtual();
}
// A NaN or infinite angle turns nothing.
bool IsRotatable(TRSBitmap& B, double Angle) {
    return std::isfinite(Angle) && IsRotatable(B);
}

} // namespace

// ---------------------------------------------------------------------------
// Right angles

namespace {

// ---- quarter turns ----
//
// The destination is written in blocks of kTile x kTile pixels: a block reads kTile short
// runs of kTile source pixels, which stay in the cache while the block's destination rows
// are written one after the other. Bands are runs of destination rows. 1-bit images turn
// in blocks of 8 x 8 pixels, one 64-bit bit-matrix transpose each.

constexpr int32_t kTile = 64;
// The least work (pixels, or bytes of 1-bit rows) for which a quarter turn starts a thread.
constexpr int64_t kQuarterAreaPerThread = int64_t{1} << 20;

// Destination row y of a clockwise turn takes source column y from the bottom row up;
// counter-clockwise it takes source column W - 1 - y from the top row down. Source row of
// destination column x, and source column of destination row y:
struct TQuarter {
    bool Clockwise;
    int32_t W, H; // source size
    int32_t SrcRow(int32_t x) const { return Clockwise ? H - 1 - x : x; }
    int32_t SrcCol(int32_t y) const { return Clockwise ? y : W - 1 - y; }
};

// Pixels of B bytes move as one load and store of M >= B bytes where that stays inside
// both rows: the bytes stored past a pixel belong to the next pixel of the destination
// row, which is written afterwards (tiles go left to right), and the bytes loaded past it
// lie in the same source row. The last pixel of a destination row, and every pixel of the
// last source column, move exactly.
template <int B, int M>
void QuarterTile(const TQuarter& Q, const TRSMappedRows& Rows, uint8_t* const* D, int32_t y0, int32_t y1,
                 int32_t x0, int32_t x1) {
    const uint8_t* s[kTile];
    for (int32_t x = x0; x < x1; ++x)
        s[x - x0] = Rows[Q.SrcRow(x)];
    const int32_t n = x1 - x0;
    for (int32_t y = y0; y < y1; ++y) {
        const int32_t col = Q.SrcCol(y);
        const ptrdiff_t c = static_cast<ptrdiff_t>(col) * B;
        uint8_t* d = D[y - y0] + static_cast<ptrdiff_t>(x0) * B;
        int32_t i = 0;
        if constexpr (M > B) {
            if (col < Q.W - 1) {
                const int32_t wide = x1 == Q.H ? n - 1 : n;
                for (; i < wide; ++i, d += B) {
                    uint8_t v[M];
                    std::memcpy(v, s[i] + c, M);
                    std::memcpy(d, v, M);
                }
            }
        }
        for (; i < n; ++i, d += B)
            std::memcpy(d, s[i] + c, B);
    }
}

#ifdef RS_ROTATE_X86
// Pixels i0 .. n - 1 of the tile (source rows S[i]) into destination rows y0 .. y1 - 1,
// each pixel moved exactly.
template <int B>
void QuarterRunExact(const TQuarter& Q, const uint8_t* const* S, uint8_t* const* D, int32_t yBase, int32_t y0,
                     int32_t y1, int32_t x0, int32_t i0, int32_t n) {
    for (int32_t y = y0; y < y1; ++y) {
        const ptrdiff_t c = static_cast<ptrdiff_t>(Q.SrcCol(y)) * B;
        uint8_t* d = D[y - yBase] + static_cast<ptrdiff_t>(x0 + i0) * B;
        for (int32_t i = i0; i < n; ++i, d += B)
            std::memcpy(d, S[i] + c, B);
    }
}

// Pixels of B = 3 or 4 bytes in blocks of 4 x 4: four source rows give four runs of four
// neighbouring pixels (one 16-byte load each; 3-byte pixels are widened to 4 bytes), the
// 4 x 4 matrix of 32-bit words is transposed, and each of its rows goes to one of four
// destination rows (3-byte pixels narrowed again). A 16-byte store of 3-byte pixels writes
// 4 bytes past the block, which belong to pixels of the same destination row written
// afterwards (blocks and tiles go left to right); the last block of a row stores its 12
// bytes exactly. Blocks whose load would pass the end of a source row, and the pixels
// left over at the tile's edges, move one by one.
template <int B>
__attribute__((target("ssse3"))) void QuarterTileSsse3(const TQuarter& Q, const TRSMappedRows& Rows,
                                                       uint8_t* const* D, int32_t y0, int32_t y1, int32_t x0,
                                                       int32_t x1) {
    static_assert(B == 3 || B == 4);
    const uint8_t* s[kTile];
    for (int32_t x = x0; x < x1; ++x)
        s[x - x0] = Rows[Q.SrcRow(x)];
    const int32_t n = x1 - x0;
    const int32_t nBlocks = n & ~3;
    const __m128i widen = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i narrow = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int32_t y = y0;
    for (; y + 4 <= y1; y += 4) {
        // The four source columns of destination rows y .. y + 3, lowest first.
        const int32_t cLo = Q.Clockwise ? y : Q.W - 4 - y;
        if (B == 3 && cLo + 6 > Q.W) {
            QuarterRunExact<B>(Q, s, D, y0, y, y + 4, x0, 0, n);
            continue;
        }
        const ptrdiff_t c = static_cast<ptrdiff_t>(cLo) * B;
        // Destination row y + j takes column cLo + j (clockwise) or cLo + 3 - j.
        uint8_t* d[4];
        for (int32_t j = 0; j < 4; ++j)
            d[Q.Clockwise ? j : 3 - j] = D[y + j - y0] + static_cast<ptrdiff_t>(x0) * B;
        for (int32_t i = 0; i < nBlocks; i += 4) {
            __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[i] + c));
            __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[i + 1] + c));
            __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[i + 2] + c));
            __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s[i + 3] + c));
            if constexpr (B == 3) {
                r0 = _mm_shuffle_epi8(r0, widen);
                r1 = _mm_shuffle_epi8(r1, widen);
                r2 = _mm_shuffle_epi8(r2, widen);
                r3 = _mm_shuffle_epi8(r3, widen);
            }
            const __m128i t0 = _mm_unpacklo_epi32(r0, r1);
            const __m128i t1 = _mm_unpacklo_epi32(r2, r3);
            const __m128i t2 = _mm_unpackhi_epi32(r0, r1);
            const __m128i t3 = _mm_unpackhi_epi32(r2, r3);
            __m128i col[4] = {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1),
                              _mm_unpacklo_epi64(t2, t3), _mm_unpackhi_epi64(t2, t3)};
            const ptrdiff_t at = static_cast<ptrdiff_t>(i) * B;
            if constexpr (B == 4) {
                for (int32_t j = 0; j < 4; ++j)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d[j] + at), col[j]);
            } else if (x0 + i + 6 <= Q.H) {
                for (int32_t j = 0; j < 4; ++j)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d[j] + at), _mm_shuffle_epi8(col[j], narrow));
            } else {
                for (int32_t j = 0; j < 4; ++j) {
                    const __m128i v = _mm_shuffle_epi8(col[j], narrow);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(d[j] + at), v);
                    const auto tail = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
                    std::memcpy(d[j] + at + 8, &tail, 4);
                }
            }
        }
        if (nBlocks < n)
            QuarterRunExact<B>(Q, s, D, y0, y, y + 4, x0, nBlocks, n);
    }
    if (y < y1)
        QuarterRunExact<B>(Q, s, D, y0, y, y1, x0, 0, n);
}
#endif

void QuarterTileAny(int32_t B, const TQuarter& Q, const TRSMappedRows& Rows, uint8_t* const* D, int32_t y0,
                    int32_t y1, int32_t x0, int32_t x1) {
    switch (B) {
    case 1:
        QuarterTile<1, 1>(Q, Rows, D, y0, y1, x0, x1);
        break;
    case 2:
        QuarterTile<2, 2>(Q, Rows, D, y0, y1, x0, x1);
        break;
    case 3:
#ifdef RS_ROTATE_X86
        if (CpuHasSsse3()) {
            QuarterTileSsse3<3>(Q, Rows, D, y0, y1, x0, x1);
            break;
        }
#endif
        QuarterTile<3, 4>(Q, Rows, D, y0, y1, x0, x1);
        break;
    case 4:
#ifdef RS_ROTATE_X86
        if (CpuHasSsse3()) {
            QuarterTileSsse3<4>(Q, Rows, D, y0, y1, x0, x1);
            break;
        }
#endif
        QuarterTile<4, 4>(Q, Rows, D, y0, y1, x0, x1);
        break;
    case 6:
        QuarterTile<6, 8>(Q, Rows, D, y0, y1, x0, x1);
        break;
    default:
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                std::memcpy(D[y - y0] + static_cast<ptrdiff_t>(x) * B,
                            Rows[Q.SrcRow(x)] + static_cast<ptrdiff_t>(Q.SrcCol(y)) * B,
                            static_cast<size_t>(B));
    }
}

// Transposes the 8 x 8 bit matrix whose row r is byte r from the top (bits 63..56 are row
// 0) and whose column c is bit 7 - c of each byte.
inline uint64_t TransposeBits8x8(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAULL;
    x = x ^ t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCULL;
    x = x ^ t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ULL;
    return x ^ t ^ (t << 28);
}

// The vector loops (on at start; tests compare them with the plain ones).
std::atomic<bool> gRotateSimd{true};

#ifdef RS_ROTATE_X86
// Eight 8 x 8 blocks at once, of the eight source rows S at bytes B .. B + 7: destination
// byte I of the rows of source columns 8B .. 8B + 63. The bytes are interleaved so that
// each 16-byte vector holds two blocks, each block's eight rows last row first; the sign
// bits of a vector (one per byte) are then one column of both blocks, row 0 in the top bit
// of each half: the transposed rows, one column per doubling of the vector. The bytes are
// those of TransposeBits8x8. Put(Column, Byte) stores them.
template <class TPut> inline void TransposeBlocksSse2(const uint8_t* const* S, int32_t B, TPut&& Put) {
    auto row = [&](int32_t k) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(S[k] + B)); };
    const __m128i t0 = _mm_unpacklo_epi8(row(7), row(6)), t1 = _mm_unpacklo_epi8(row(5), row(4));
    const __m128i t2 = _mm_unpacklo_epi8(row(3), row(2)), t3 = _mm_unpacklo_epi8(row(1), row(0));
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpacklo_epi16(t2, t3);
    const __m128i u2 = _mm_unpackhi_epi16(t0, t1), u3 = _mm_unpackhi_epi16(t2, t3);
    const __m128i v[4] = {_mm_unpacklo_epi32(u0, u1), _mm_unpackhi_epi32(u0, u1), _mm_unpacklo_epi32(u2, u3),
                          _mm_unpackhi_epi32(u2, u3)};
    for (int32_t j = 0; j < 4; ++j) {
        __m128i x = v[j];
        const int32_t c = 8 * (B + 2 * j); // source column of the first block's first row
        for (int32_t n = 0; n < 8; ++n) {
            const auto m = static_cast<uint32_t>(_mm_movemask_epi8(x));
            Put(c + n, static_cast<uint8_t>(m));
            Put(c + 8 + n, static_cast<uint8_t>(m >> 8));
            x = _mm_add_epi8(x, x);
        }
    }
}
#endif

// Destination rows y0 .. y1 - 1 of a 1-bit quarter turn (whole bytes written; the unused
// bits of a partial last byte end up clear). Destination byte i of row y holds the pixels
// 8i .. 8i + 7, which come from source rows SrcRow(8i + k) at column SrcCol(y). For each
// destination byte i the eight source rows are taken once, and each of their bytes b the
// rows cover makes one 8 x 8 block: its eight bytes (one a row) transposed give byte i of
// the eight destination rows of source columns 8b .. 8b + 7. Eight blocks side by side are
// transposed together in vectors; the others one by one, where blocks all clear or all set
// (white paper, solid black) need no transpose.
void QuarterBits(const TQuarter& Q, const TRSMappedRows& Rows, uint8_t* const* D, int32_t y0, int32_t y1) {
    const int32_t dw = Q.H; // destination width
    const int32_t bytes = (dw + 7) / 8;
    const int32_t cA = Q.SrcCol(y0), cB = Q.SrcCol(y1 - 1);
    const int32_t bLo = std::min(cA, cB) >> 3, bHi = std::max(cA, cB) >> 3;
    // Source rows past the last (the bits beyond the destination width) read as 0.
    std::vector<uint8_t> none(dw % 8 != 0 ? static_cast<size_t>(bHi + 1) : 0);
    // The destination row of source column c.
    auto destRow = [&](int32_t c) { return Q.Clockwise ? c : Q.W - 1 - c; };
#ifdef RS_ROTATE_X86
    const bool vectors = gRotateSimd.load(std::memory_order_relaxed);
#endif
    // No zero fill first: every byte 0 .. bytes - 1 of every row y0 .. y1 - 1 is written
    // below (its column lies in the bytes bLo .. bHi).
    for (int32_t i = 0; i < bytes; ++i) {
        const uint8_t* s[8];
        for (int32_t k = 0; k < 8; ++k)
            s[k] = 8 * i + k < dw ? Rows[Q.SrcRow(8 * i + k)] : none.data();
        int32_t b = bLo;
#ifdef RS_ROTATE_X86
        for (; vectors && b + 8 <= bHi + 1; b += 8) {
            const int32_t r0 = destRow(8 * b), r1 = destRow(8 * b + 63);
            if (std::min(r0, r1) >= y0 && std::max(r0, r1) < y1)
                TransposeBlocksSse2(s, b, [&](int32_t c, uint8_t v) { D[destRow(c) - y0][i] = v; });
            else
                TransposeBlocksSse2(s, b, [&](int32_t c, uint8_t v) {
                    const int32_t y = destRow(c);
                    if (y >= y0 && y < y1)
                        D[y - y0][i] = v;
                });
        }
#endif
        for (; b <= bHi; ++b) {
            uint64_t m = 0;
            for (int32_t k = 0; k < 8; ++k)
                m = m << 8 | s[k][b];
            if (m != 0 && m != ~uint64_t{0})
                m = TransposeBits8x8(m);
            // Row n of the transposed block holds source column 8b + n: destination row
            // 8b + n clockwise, W - 1 - 8b - n counter-clockwise.
            const int32_t first = destRow(8 * b);
            const int32_t last = Q.Clockwise ? first + 7 : first - 7;
            if (std::min(first, last) >= y0 && std::max(first, last) < y1) {
                if (Q.Clockwise)
                    for (int32_t n = 0; n < 8; ++n)
                        D[first - y0 + n][i] = static_cast<uint8_t>(m >> (56 - 8 * n));
                else
                    for (int32_t n = 0; n < 8; ++n)
                        D[first - y0 - n][i] = static_cast<uint8_t>(m >> (56 - 8 * n));
                continue;
            }
            for (int32_t n = 0; n < 8; ++n) {
                const int32_t y = Q.Clockwise ? first + n : first - n;
                if (y >= y0 && y < y1)
                    D[y - y0][i] = static_cast<uint8_t>(m >> (56 - 8 * n));
            }
        }
    }
}

} // namespace

void RotateQuarter(TRSBitmap& Src, TRSBitmap& Dst, bool Clockwise) {
    if (!IsRotatable(Src))
        return;
    const int32_t W = Src.Width(), H = Src.Height();
    if (!AllocateLike(Src, Dst, H, W, Src.PixelFormat()))
        return;
    const TQuarter q{Clockwise, W, H};
    const bool bits = PixelLayout(Src.PixelFormat()).Sample == TRSSampleType::rsstBit;
    const int32_t bpp = BytesPerPixel(Src);
    TRSRowJob job(0, W, H); // destination rows, H pixels each
    job.Reads(&Src).Writes(&Dst);
    if (bits) {
        // A 1-bit pixel is an eighth of a byte pixel's work: a band (a thread) pays for its
        // start only with a million bytes of rows or more, as in RotateQuarterToRows.
        const int64_t rowBytes = (int64_t{H} + 7) / 8;
        job.Area(rowBytes * W)
            .MinUnitsPerBand(static_cast<int32_t>(
                std::max<int64_t>(1, (kQuarterAreaPerThread + rowBytes - 1) / rowBytes)));
    }
    TRSMappedRows rows(Src);
    job.Run([&](TRSRowBand& band) {
        // Destination rows come in groups of kTile (for 1-bit images 64 rows: eight source
        // bytes of every row).
        const int32_t group = kTile;
        uint8_t* d[kTile];
        for (int32_t y0 = band.First, y1 = 0; y0 < band.First + band.Count; y0 = y1) {
            // Groups end on multiples of the group size, whatever row the band starts on.
            y1 = std::min((y0 / group + 1) * group, band.First + band.Count);
            for (int32_t y = y0; y < y1; ++y)
                d[y - y0] = static_cast<uint8_t*>(Dst.GetRow(y));
            if (bits) {
                QuarterBits(q, rows, d, y0, y1);
            } else {
                for (int32_t x0 = 0; x0 < H; x0 += kTile)
                    QuarterTileAny(bpp, q, rows, d, y0, y1, x0, std::min(x0 + kTile, H));
            }
            for (int32_t y = y0; y < y1; ++y)
                Dst.FreeRow(y);
            for (int32_t y = y0; y < y1; ++y)
                if (!band.Done())
                    return;
        }
    });
}

bool RotateQuarterToRows(TRSBitmap& Src, bool Clockwise, const TRSTurnedRows& Put) {
    if (!IsRotatable(Src))
        return false;
    const int32_t W = Src.Width(), H = Src.Height();
    const TQuarter q{Clockwise, W, H};
    const bool bits = PixelLayout(Src.PixelFormat()).Sample == TRSSampleType::rsstBit;
    const int32_t bpp = bits ? 0 : BytesPerPixel(Src);
    const size_t rowBytes = bits ? (static_cast<size_t>(H) + 7) / 8 : static_cast<size_t>(H) * bpp;
    // Destination rows in groups of kTile: one block of the ordered job each.
    TRSOrderedJob job((W + kTile - 1) / kTile);
    // A 1-bit pixel costs an eighth of a byte pixel's work; a thread pays for its start and
    // its blocks' fresh memory only with a million pixels or more.
    const int64_t area = bits ? (int64_t{W} * H + 7) / 8 : int64_t{W} * H;
    job.Area(area).MinAreaPerThread(kQuarterAreaPerThread).Uses(&Src);
    const size_t slotBytes = rowBytes * kTile;
    // Every byte of a group's rows is written before Put sees it: no zero fill.
    const std::unique_ptr<uint8_t[]> buf(new uint8_t[slotBytes * static_cast<size_t>(job.Slots())]);
    TRSMappedRows rows(Src);
    struct TGroup {
        int32_t y0, y1;
        uint8_t* d[kTile];
    };
    const auto group = [&](const TRSOrderedBlock& B) {
        TGroup g;
        g.y0 = B.Index * kTile;
        g.y1 = std::min(g.y0 + kTile, W);
        uint8_t* base = buf.get() + slotBytes * static_cast<size_t>(B.Slot);
        for (int32_t y = g.y0; y < g.y1; ++y)
            g.d[y - g.y0] = base + rowBytes * static_cast<size_t>(y - g.y0);
        return g;
    };
    return job.Run([](const TRSOrderedBlock&) { return true; },
                   [&](const TRSOrderedBlock& B) {
                       TGroup g = group(B);
                       if (bits) {
                           QuarterBits(q, rows, g.d, g.y0, g.y1);
                       } else {
                           for (int32_t x0 = 0; x0 < H; x0 += kTile)
                               QuarterTileAny(bpp, q, rows, g.d, g.y0, g.y1, x0, std::min(x0 + kTile, H));
                       }
                       return true;
                   },
                   [&](const TRSOrderedBlock& B) {
                       TGroup g = group(B);
                       return Put(g.d, g.y1 - g.y0);
                   });
}

void RotateHalf(TRSBitmap& Src, TRSBitmap& Dst) {
    if (!IsRotatable(Src))
        return;
    const int32_t W = Src.Width(), H = Src.Height();
    if (!AllocateLike(Src, Dst, W, H, Src.PixelFormat()))
        return;
    const bool bits = PixelLayout(Src.PixelFormat()).Sample == TRSSampleType::rsstBit;
    const int32_t bpp = BytesPerPixel(Src);
    const size_t used =
        bits ? static_cast<size_t>((W + 7) / 8) : static_cast<size_t>(W) * static_cast<size_t>(bpp);
    TRSRowJob job(0, H, W);
    job.Reads(&Src).Writes(&Dst);
    job.Run([&](TRSRowBand& band) {
        std::vector<uint8_t> tmp(used);
        for (int32_t y = band.First; y < band.First + band.Count; ++y) {
            if (const void* s = Src.GetScanLine(H - 1 - y)) {
                std::memcpy(tmp.data(), s, used);
                if (bits)
                    FlipRowBits(tmp.data(), W);
                else
                    FlipRowPixels(tmp.data(), W, bpp);
                if (void* d = Dst.GetScanLine(y))
                    std::memcpy(d, tmp.data(), used);
            }
            if (!band.Done())
                return;
        }
    });
}

namespace {
void RotateQuarterOf(int32_t BitCount, TRSBitmap& Src, TRSBitmap& Dst, bool Clockwise) {
    if (Src.BitCount() == BitCount)
        RotateQuarter(Src, Dst, Clockwise);
}
} // namespace

void Rotate90Clockwise24(TRSBitmap& Src, TRSBitmap& Dst) {
    RotateQuarterOf(24, Src, Dst, true);
}
void Rotate90CounterClockwise24(TRSBitmap& Src, TRSBitmap& Dst) {
    RotateQuarterOf(24, Src, Dst, false);
}
void Rotate90Clockwise8(TRSBitmap& Src, TRSBitmap& Dst) {
    RotateQuarterOf(8, Src, Dst, true);
}
void Rotate90CounterClockwise8(TRSBitmap& Src, TRSBitmap& Dst) {
    RotateQuarterOf(8, Src, Dst, false);
}

// ---------------------------------------------------------------------------
// Nearest neighbour

void RotateNearestTo(TRSBitmap& Src, TRSBitmap& Dst, double Background, TObject* Sender,
                     const TRSProgressEvent& OnProgress, double Angle) {
    if (!IsRotatable(Src, Angle))
        return;
    const int32_t W = Src.Width(), H = Src.Height();
    if (std::trunc(Angle) == Angle && std::fabs(Angle) < 2147483647.0 &&
        static_cast<int32_t>(Angle) % 90 == 0) {
        const int32_t m = static_cast<int32_t>(Angle) % 360;
        if (m == 90 || m == -270)
            RotateQuarter(Src, Dst, false);
        else if (m == 270 || m == -90)
            RotateQuarter(Src, Dst, true);
        else if (m == 180 || m == -180)
            RotateHalf(Src, Dst);
        else
            Dst.AssignImage(&Src);
        return;
    }

    const double a = Angle * kDegToRad;
    const double ca = std::cos(a), sa = std::sin(a);
    const auto W2 = static_cast<int32_t>(Round(std::fabs(W * ca) + std::fabs(H * sa)));
    const auto H2 = static_cast<int32_t>(Round(std::fabs(W * sa) + std::fabs(H * ca)));
    if (W2 <= 0 || H2 <= 0 || !AllocateLike(Src, Dst, W2, H2, Src.PixelFormat()))
        return;
    const bool bits = Src.PixelFormat() == TRSPixelFormat::rs1g;
    if (bits)
        ClearRows(Dst);
    else
        Dst.Fill(Background);

    const TInverseMap map(W, H, W2, H2, Angle);
    const int32_t bpp = BytesPerPixel(Src);
    TRSMappedRows rows(Src);
    TProgressGate progress(Sender, OnProgress);
    auto row = [&](int32_t y) {
        const double rx = map.RowX(y), ry = map.RowY(y);
        auto* d = static_cast<uint8_t*>(Dst.GetScanLine(y));
        for (int32_t x = 0; x < W2; ++x) {
            const int64_t sx = Round(map.ColX[static_cast<size_t>(x)] + rx);
            const int64_t sy = Round(map.ColY[static_cast<size_t>(x)] + ry);
            if (sx < 0 || sx >= W || sy < 0 || sy >= H)
                continue;
            const uint8_t* s = rows[static_cast<int32_t>(sy)];
            if (bits) {
                if (GetBit(s, static_cast<int32_t>(sx)))
                    SetBitOn(d, x);
            } else if (bpp == 1) {
                d[x] = s[sx];
            } else if (bpp == 3) {
                std::memcpy(d + static_cast<ptrdiff_t>(x) * 3, s + sx * 3, 3);
            } else {
                std::memcpy(d + static_cast<ptrdiff_t>(x) * bpp, s + sx * bpp, static_cast<size_t>(bpp));
            }
        }
    };
    ForEachDestRow(Src, Dst, row, [&](int32_t y) { progress.Report(y * (100.0 / H2)); });
}

void RotateNearest(TRSBitmap& Bitmap, double Background, TObject* Sender, const TRSProgressEvent& OnProgress,
                   double Angle) {
    if (!IsRotatable(Bitmap))
        return;
    TRSBitmap tmp;
    RotateNearestTo(Bitmap, tmp, Background, Sender, OnProgress, Angle);
    if (!tmp.IsEmpty())
        Bitmap.AssignImage(&tmp);
}

void RotateGeneral(TRSBitmap& Bitmap, double Background, TObject* Sender, const TRSProgressEvent& OnProgress,
                   double Angle) {
    RotateNearest(Bitmap, Background, Sender, OnProgress, Angle);
}

// ---------------------------------------------------------------------------
// Antialiased

namespace {

// Cubic convolution weights (parameter -1) for the fraction t, taps -1..2.
inline void CubicWeights(double t, double w[4]) {
    const double t2 = t * t, t3 = t2 * t;
    w[0] = -t * (1 - t) * (1 - t);
    w[1] = 1 - 2 * t2 + t3;
    w[2] = t * (1 + t - t2);
    w[3] = t2 * (t - 1);
}

// ---- bilinear rows ----
//
// Destination pixel x of a row samples the source at sx = ColX[x] + rx, sy = ColY[x] + ry
// and mixes the four pixels around it in doubles:
//   top = p00 + (p10 - p00) fx, bottom = p01 + (p11 - p01) fx, out = Trunc(top + (bottom - top) fy)
// (taps outside the source read the background). Every path below computes exactly these
// operations in this order (no fused multiply-add), so all of them give the same bytes.
//
// sx and sy are monotone along a row (ColX and ColY step by cos a and sin a, and rounding
// keeps the order), so the columns whose four taps lie inside the source form one run, and
// those with at least one tap inside a wider run around it. Both are found by bisection on
// the very sums the kernel computes. Outside the wider run every tap is background, and so
// is the result; between the runs a few edge pixels take the checked path; the inner run
// reads rows without a bounds check.

struct TSpan {
    int32_t First, Last; // columns First .. Last - 1
};

// The columns x of [0, N) where Lo <= Value(x) < Hi, Value rising (or falling) with x.
template <class TValue> TSpan SpanWhere(int32_t N, bool Rising, double Lo, double Hi, TValue Value) {
    auto firstTrue = [N](auto Pred) {
        int32_t a = 0, b = N;
        while (a < b) {
            const int32_t m = a + (b - a) / 2;
            if (Pred(m))
                b = m;
            else
                a = m + 1;
        }
        return a;
    };
    if (Rising)
        return {firstTrue([&](int32_t x) { return Value(x) >= Lo; }),
                firstTrue([&](int32_t x) { return Value(x) >= Hi; })};
    return {firstTrue([&](int32_t x) { return Value(x) < Hi; }),
            firstTrue([&](int32_t x) { return Value(x) < Lo; })};
}

TSpan Intersect(TSpan A, TSpan B) {
    const int32_t first = std::max(A.First, B.First);
    return {first, std::max(first, std::min(A.Last, B.Last))};
}

// One pixel of the inner run (all four taps inside; sx, sy >= 0, so the conversion to an
// integer is the floor).
template <int Channels>
inline void BilinearInner(const TRSMappedRows& Rows, double sx, double sy, uint8_t* Out) {
    const auto x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
    const double fx = sx - x0, fy = sy - y0;
    const uint8_t* p = Rows[y0] + static_cast<ptrdiff_t>(x0) * Channels;
    const uint8_t* q = Rows[y0 + 1] + static_cast<ptrdiff_t>(x0) * Channels;
    for (int c = 0; c < Channels; ++c) {
        const double top = p[c] + (p[c + Channels] - p[c]) * fx;
        const double bottom = q[c] + (q[c + Channels] - q[c]) * fx;
        Out[c] = static_cast<uint8_t>(static_cast<int32_t>(top + (bottom - top) * fy));
    }
}

#ifdef RS_ROTATE_X86
__attribute__((target("avx2"))) inline __m128i Load4(const uint8_t* s) {
    int32_t v;
    std::memcpy(&v, s, 4);
    return _mm_cvtsi32_si128(v);
}

// The bilinear mix of four lanes: v00 and v10 the taps of the upper row, v01 and v11 those
// of the lower, weighted by fx across and fy down; each lane truncated and saturated to a
// byte, the four bytes in lane order.
__attribute__((target("avx2"))) inline int32_t MixBilinear4(__m256d v00, __m256d v10, __m256d v01,
                                                            __m256d v11, __m256d fx, __m256d fy) {
    const __m256d top = _mm256_add_pd(v00, _mm256_mul_pd(_mm256_sub_pd(v10, v00), fx));
    const __m256d bottom = _mm256_add_pd(v01, _mm256_mul_pd(_mm256_sub_pd(v11, v01), fx));
    const __m256d v = _mm256_add_pd(top, _mm256_mul_pd(_mm256_sub_pd(bottom, top), fy));
    const __m128i w = _mm256_cvttpd_epi32(v);
    return _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packus_epi32(w, w), w));
}

// One inner pixel of a 3-byte row, its three channels in the lanes of one vector (the
// fourth lane is ignored). Stored as four bytes, the extra byte to be overwritten by the next
// pixel, or as three when Last.
__attribute__((target("avx2"))) inline void BilinearPixel3Avx2(const TRSMappedRows& Rows, int32_t x0,
                                                               int32_t y0, const double* fx, const double* fy,
                                                               uint8_t* out, bool Last) {
    const uint8_t* p = Rows[y0] + static_cast<ptrdiff_t>(x0) * 3;
    const uint8_t* q = Rows[y0 + 1] + static_cast<ptrdiff_t>(x0) * 3;
    // Bytes 0..3 are p00 and the first byte of p10; bytes 2..5 shifted by one are p10.
    const __m256d v00 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(Load4(p)));
    const __m256d v10 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_epi32(Load4(p + 2), 8)));
    const __m256d v01 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(Load4(q)));
    const __m256d v11 = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_srli_epi32(Load4(q + 2), 8)));
    const int32_t bytes = MixBilinear4(v00, v10, v01, v11, _mm256_broadcast_sd(fx), _mm256_broadcast_sd(fy));
    std::memcpy(out, &bytes, Last ? 3 : 4);
}

// The inner run of a 3-byte row: coordinates four columns at a time, then pixel by pixel.
__attribute__((target("avx2"))) void BilinearInner3Avx2(const TRSMappedRows& Rows, const double* CX,
                                                        const double* CY, double Rx, double Ry, int32_t First,
                                                        int32_t Last, uint8_t* D) {
    alignas(32) double fxs[4], fys[4];
    alignas(16) int32_t xs[4], ys[4];
    const __m256d rx = _mm256_set1_pd(Rx), ry = _mm256_set1_pd(Ry);
    int32_t x = First;
    for (; x + 4 <= Last; x += 4) {
        const __m256d sx = _mm256_add_pd(_mm256_loadu_pd(CX + x), rx);
        const __m256d sy = _mm256_add_pd(_mm256_loadu_pd(CY + x), ry);
        const __m128i ix = _mm256_cvttpd_epi32(sx), iy = _mm256_cvttpd_epi32(sy);
        _mm256_store_pd(fxs, _mm256_sub_pd(sx, _mm256_cvtepi32_pd(ix)));
        _mm256_store_pd(fys, _mm256_sub_pd(sy, _mm256_cvtepi32_pd(iy)));
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), ix);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), iy);
        for (int32_t i = 0; i < 4; ++i)
            BilinearPixel3Avx2(Rows, xs[i], ys[i], fxs + i, fys + i, D + static_cast<ptrdiff_t>(x + i) * 3,
                               x + i == Last - 1);
    }
    for (; x < Last; ++x) {
        const double sx = CX[x] + Rx, sy = CY[x] + Ry;
        const auto x0 = static_cast<int32_t>(sx), y0 = static_cast<int32_t>(sy);
        const double fx = sx - x0, fy = sy - y0;
        BilinearPixel3Avx2(Rows, x0, y0, &fx, &fy, D + static_cast<ptrdiff_t>(x) * 3, x == Last - 1);
    }
}

// The inner run of a 1-byte row: four pixels in the lanes of one vector.
__attribute__((target("avx2"))) void BilinearInner1Avx2(const TRSMappedRows& Rows, const double* CX,
                                                        const double* CY, double Rx, double Ry, int32_t First,
                                                        int32_t Last, uint8_t* D) {
    alignas(16) int32_t xs[4], ys[4];
    const __m256d rx = _mm256_set1_pd(Rx), ry = _mm256_set1_pd(Ry);
    const __m128i low = _mm_set1_epi32(0xFF);
    int32_t x = First;
    for (; x + 4 <= Last; x += 4) {
        const __m256d sx = _mm256_add_pd(_mm256_loadu_pd(CX + x), rx);
        const __m256d sy = _mm256_add_pd(_mm256_loadu_pd(CY + x), ry);
        const __m128i ix = _mm256_cvttpd_epi32(sx), iy = _mm256_cvttpd_epi32(sy);
        const __m256d fx = _mm256_sub_pd(sx, _mm256_cvtepi32_pd(ix));
        const __m256d fy = _mm256_sub_pd(sy, _mm256_cvtepi32_pd(iy));
        _mm_store_si128(reinterpret_cast<__m128i*>(xs), ix);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys), iy);
        // Each pixel's two source pairs (p00 p10 and p01 p11) as 16-bit words.
        alignas(16) int32_t top2[4], bottom2[4];
        for (int32_t i = 0; i < 4; ++i) {
            uint16_t a, b;
            std::memcpy(&a, Rows[ys[i]] + xs[i], 2);
            std::memcpy(&b, Rows[ys[i] + 1] + xs[i], 2);
            top2[i] = a;
            bottom2[i] = b;
        }
        const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(top2));
        const __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(bottom2));
        const __m256d v00 = _mm256_cvtepi32_pd(_mm_and_si128(t, low));
        const __m256d v10 = _mm256_cvtepi32_pd(_mm_srli_epi32(t, 8));
        const __m256d v01 = _mm256_cvtepi32_pd(_mm_and_si128(u, low));
        const __m256d v11 = _mm256_cvtepi32_pd(_mm_srli_epi32(u, 8));
        const int32_t bytes = MixBilinear4(v00, v10, v01, v11, fx, fy);
        std::memcpy(D + x, &bytes, 4);
    }
    for (; x < Last; ++x)
        BilinearInner<1>(Rows, CX[x] + Rx, CY[x] + Ry, D + x);
}
#endif

// The rows of a source of Channels bytes per pixel rotated into a W2 x H2 destination (the
// rotated size): Drive (RowInto) is called once with the routine that makes destination row
// y at d (RowInto (y, d), any thread, any order). Background holds Channels bytes.
template <int Channels, class TDrive>
void RotateAARows(TRSBitmap& Src, int32_t W2, int32_t H2, const uint8_t* Background, TRSAntialiasMode Mode,
                  double Angle, TDrive Drive) {
    const int32_t W = Src.Width(), H = Src.Height();
    const TInverseMap map(W, H, W2, H2, Angle);
    TRSMappedRows rows(Src);
    auto pix = [&](int64_t px, int64_t py) -> const uint8_t* {
        if (px < 0 || px >= W || py < 0 || py >= H)
            return Background;
        return rows[static_cast<int32_t>(py)] + px * Channels;
    };
    // A background row to copy runs of background from.
    std::vector<uint8_t> bgRow(static_cast<size_t>(W2) * Channels);
    for (size_t i = 0; i < bgRow.size(); i += Channels)
        std::memcpy(&bgRow[i], Background, Channels);
#ifdef RS_ROTATE_X86
    const bool simd = RotateSimdEnabled();
#endif
    // Bilinear with every tap checked (the edges of the sampled area).
    auto checkedPixel = [&](double sx, double sy, uint8_t* out) {
        const double fx0 = std::floor(sx), fy0 = std::floor(sy);
        const auto x0 = static_cast<int64_t>(fx0), y0 = static_cast<int64_t>(fy0);
        const double fx = sx - fx0, fy = sy - fy0;
        const uint8_t* p00 = pix(x0, y0);
        const uint8_t* p10 = pix(x0 + 1, y0);
        const uint8_t* p01 = pix(x0, y0 + 1);
        const uint8_t* p11 = pix(x0 + 1, y0 + 1);
        for (int c = 0; c < Channels; ++c) {
            const double top = p00[c] + (p10[c] - p00[c]) * fx;
            const double bottom = p01[c] + (p11[c] - p01[c]) * fx;
            out[c] = static_cast<uint8_t>(Trunc(top + (bottom - top) * fy));
        }
    };
    auto bilinearRow = [&](int32_t y, uint8_t* d) {
        const double rx = map.RowX(y), ry = map.RowY(y);
        const double* cx = map.ColX.data();
        const double* cy = map.ColY.data();
        auto sxOf = [&](int32_t x) { return cx[x] + rx; };
        auto syOf = [&](int32_t x) { return cy[x] + ry; };
        const bool riseX = map.Ca >= 0, riseY = map.Sa >= 0;
        // Some tap inside: -1 <= sx < W; all four inside: 0 <= sx < W - 1 (the same for y).
        const TSpan touch =
            Intersect(SpanWhere(W2, riseX, -1.0, W, sxOf), SpanWhere(W2, riseY, -1.0, H, syOf));
        TSpan inner =
            Intersect(SpanWhere(W2, riseX, 0.0, W - 1.0, sxOf), SpanWhere(W2, riseY, 0.0, H - 1.0, syOf));
        if (inner.First >= inner.Last)
            inner = {touch.First, touch.First};
        auto background = [&](int32_t a, int32_t b) {
            if (a < b)
                std::memcpy(d + static_cast<ptrdiff_t>(a) * Channels, bgRow.data(),
                            static_cast<size_t>(b - a) * Channels);
        };
        auto checked = [&](int32_t a, int32_t b) {
            for (int32_t x = a; x < b; ++x)
                checkedPixel(sxOf(x), syOf(x), d + static_cast<ptrdiff_t>(x) * Channels);
        };
        background(0, touch.First);
        checked(touch.First, inner.First);
#ifdef RS_ROTATE_X86
        if (simd && Channels == 3)
            BilinearInner3Avx2(rows, cx, cy, rx, ry, inner.First, inner.Last, d);
        else if (simd && Channels == 1)
            BilinearInner1Avx2(rows, cx, cy, rx, ry, inner.First, inner.Last, d);
        else
#endif
            for (int32_t x = inner.First; x < inner.Last; ++x)
                BilinearInner<Channels>(rows, sxOf(x), syOf(x), d + static_cast<ptrdiff_t>(x) * Channels);
        checked(inner.Last, touch.Last);
        background(touch.Last, W2);
    };
    auto rowInto = [&](int32_t y, uint8_t* d) {
        if (Mode == TRSAntialiasMode::rsrBilinear) {
            bilinearRow(y, d);
            return;
        }
        const double rx = map.RowX(y), ry = map.RowY(y);
        for (int32_t x = 0; x < W2; ++x) {
            const double sx = map.ColX[static_cast<size_t>(x)] + rx;
            const double sy = map.ColY[static_cast<size_t>(x)] + ry;
            const double fx0 = std::floor(sx), fy0 = std::floor(sy);
            // Far outside: every tap reads the background.
            if (fx0 < -3.0 || fy0 < -3.0 || fx0 > W + 2.0 || fy0 > H + 2.0) {
                std::memcpy(d + static_cast<ptrdiff_t>(x) * Channels, Background, Channels);
                continue;
            }
            const auto x0 = static_cast<int64_t>(fx0), y0 = static_cast<int64_t>(fy0);
            const double fx = sx - fx0, fy = sy - fy0;
            uint8_t* out = d + static_cast<ptrdiff_t>(x) * Channels;
            double wx[4], wy[4];
            CubicWeights(fx, wx);
            CubicWeights(fy, wy);
            double acc[Channels] = {};
            for (int j = 0; j < 4; ++j) {
                double r[Channels] = {};
                for (int i = 0; i < 4; ++i) {
                    const uint8_t* p = pix(x0 - 1 + i, y0 - 1 + j);
                    for (int c = 0; c < Channels; ++c)
                        r[c] += wx[i] * p[c];
                }
                for (int c = 0; c < Channels; ++c)
                    acc[c] += wy[j] * r[c];
            }
            for (int c = 0; c < Channels; ++c) {
                const double v = std::clamp(acc[c], -1.0, 256.0);
                out[c] = ClampByte(static_cast<int32_t>(Round(v)));
            }
        }
    };
    Drive(rowInto);
}

// Rotates a source of Channels bytes per pixel into Dst (already allocated at the rotated
// size, same pixel size). Background holds Channels bytes. With RowProgress, OnRow (y) is
// called on this thread behind the rows (see ForEachDestRow); without, rows go in shuffled
// chunks (ForEachDestRowSpread).
template <int Channels, class RowDone>
void RotateAA(TRSBitmap& Src, TRSBitmap& Dst, const uint8_t* Background, TRSAntialiasMode Mode, double Angle,
              bool RowProgress, RowDone OnRow) {
    RotateAARows<Channels>(Src, Dst.Width(), Dst.Height(), Background, Mode, Angle, [&](const auto& RowInto) {
        auto row = [&](int32_t y) { RowInto(y, static_cast<uint8_t*>(Dst.GetScanLine(y))); };
        if (RowProgress)
            ForEachDestRow(Src, Dst, row, OnRow);
        else
            ForEachDestRowSpread(Src, Dst, row);
    });
}

// Destination rows made a block at a time for RotateAntialiasedToRows: few enough that a
// block's rows stay in the cache while they are written out.
constexpr int32_t kAARowsPerBlock = 16;

template <int Channels>
bool RotateAAToRows(TRSBitmap& Src, int32_t W2, int32_t H2, const uint8_t* Background, TRSAntialiasMode Mode,
                    double Angle, const TRSTurnedRows& Put) {
    const size_t rowBytes = static_cast<size_t>(W2) * Channels;
    TRSOrderedJob job((H2 + kAARowsPerBlock - 1) / kAARowsPerBlock);
    job.Area(int64_t{W2} * H2).Uses(&Src);
    const size_t slotBytes = rowBytes * kAARowsPerBlock;
    // Every byte of a block's rows is written before Put sees it: no zero fill.
    const std::unique_ptr<uint8_t[]> buf(new uint8_t[slotBytes * static_cast<size_t>(job.Slots())]);
    const auto rowsOf = [&](const TRSOrderedBlock& B, uint8_t** D) {
        const int32_t y0 = B.Index * kAARowsPerBlock, n = std::min(kAARowsPerBlock, H2 - y0);
        uint8_t* base = buf.get() + slotBytes * static_cast<size_t>(B.Slot);
        for (int32_t i = 0; i < n; ++i)
            D[i] = base + rowBytes * static_cast<size_t>(i);
        return n;
    };
    bool done = false;
    RotateAARows<Channels>(Src, W2, H2, Background, Mode, Angle, [&](const auto& RowInto) {
        done = job.Run([](const TRSOrderedBlock&) { return true; },
                       [&](const TRSOrderedBlock& B) {
                           uint8_t* d[kAARowsPerBlock];
                           const int32_t n = rowsOf(B, d);
                           for (int32_t i = 0; i < n; ++i)
                               RowInto(B.Index * kAARowsPerBlock + i, d[i]);
                           return true;
                       },
                       [&](const TRSOrderedBlock& B) {
                           uint8_t* d[kAARowsPerBlock];
                           const int32_t n = rowsOf(B, d);
                           return Put(d, n);
                       });
    });
    return done;
}

bool IsAAMode(TRSAntialiasMode Mode) {
    return Mode == TRSAntialiasMode::rsrBilinear || Mode == TRSAntialiasMode::rsrBicubic;
}

bool AllocateAA(TRSBitmap& Src, TRSBitmap& Dst, TRSPixelFormat Fmt, double Angle) {
    int32_t W2 = 0, H2 = 0;
    return RotatedAntialiasedSize(Src, Angle, W2, H2) && Dst.Allocate(W2, H2, Fmt);
}

} // namespace

void SetRotateSimdEnabled(bool Enabled) {
    gRotateSimd.store(Enabled, std::memory_order_relaxed);
}

bool RotateSimdEnabled() {
#ifdef RS_ROTATE_X86
    return gRotateSimd.load(std::memory_order_relaxed) && CpuHasAvx2();
#else
    return false;
#endif
}

void RotateAntialiased24To(TRSBitmap& Src, TRSBitmap& Dst, TColor Background, TObject* Sender,
                           const TRSProgressEvent& OnProgress, TRSAntialiasMode Mode, double Angle) {
    if (!IsRotatable(Src, Angle) || Src.PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    if (!AllocateAA(Src, Dst, TRSPixelFormat::rs24RGB, Angle) || !IsAAMode(Mode))
        return;
    const TRGB bg = ColorToTRGB(Background);
    const uint8_t bgBytes[3] = {bg.b, bg.g, bg.r};
    const int32_t H2 = Dst.Height();
    RotateAA<3>(Src, Dst, bgBytes, Mode, Angle, static_cast<bool>(OnProgress), [&](int32_t y) {
        if (OnProgress)
            OnProgress(Sender, static_cast<int32_t>(Trunc(y * 100.0 / H2)));
    });
}

bool RotateAntialiasedToRows(TRSBitmap& Src, TColor Background, TRSAntialiasMode Mode, double Angle,
                             const TRSTurnedRows& Put) {
    if (!IsRotatable(Src, Angle) || !IsAAMode(Mode))
        return false;
    const TRSPixelFormat f = Src.PixelFormat();
    int32_t W2 = 0, H2 = 0;
    if (!RotatedAntialiasedSize(Src, Angle, W2, H2))
        return false;
    if (f == TRSPixelFormat::rs24RGB) {
        const TRGB bg = ColorToTRGB(Background);
        const uint8_t bgBytes[3] = {bg.b, bg.g, bg.r};
        return RotateAAToRows<3>(Src, W2, H2, bgBytes, Mode, Angle, Put);
    }
    if (f == TRSPixelFormat::rs8g || f == TRSPixelFormat::rs8p) {
        const uint8_t bg = ClampByte(static_cast<int32_t>(Background));
        return RotateAAToRows<1>(Src, W2, H2, &bg, Mode, Angle, Put);
    }
    return false;
}

bool RotatedAntialiasedSize(const TRSBitmap& Src, double Angle, int32_t& Width, int32_t& Height) {
    Width = Height = 0;
    if (Src.Width() <= 0 || Src.Height() <= 0 || !std::isfinite(Angle))
        return false;
    CalcRotatedBoundsSize(Src.Width(), Src.Height(), {(Src.Width() - 1) / 2.0, (Src.Height() - 1) / 2.0},
                          Angle, Width, Height);
    return Width > 0 && Height > 0;
}

void RotateAntialiased8To(TRSBitmap& Src, TRSBitmap& Dst, int32_t Background, TRSAntialiasMode Mode,
                          double Angle) {
    if (!IsRotatable(Src, Angle) || Src.BitCount() != 8)
        return;
    if (!AllocateAA(Src, Dst, Src.PixelFormat(), Angle) || !IsAAMode(Mode))
        return;
    const uint8_t bg = ClampByte(Background);
    RotateAA<1>(Src, Dst, &bg, Mode, Angle, false, [](int32_t) {});
}

void RotateAntialiasedTo(TRSBitmap& Src, TRSBitmap& Dst, TColor Background, TObject* Sender,
                         const TRSProgressEvent& OnProgress, TRSAntialiasMode Mode, double Angle) {
    if (!IsRotatable(Src))
        return;
    // One-byte formats turn their bytes, rs24RGB its colours; every other format turns an
    // rs24RGB copy.
    static constexpr TRSFormatRule kTaken[] = {{TRSPixelFormat::rs8p, TRSPixelFormat::rs8p},
                                               {TRSPixelFormat::rs8g, TRSPixelFormat::rs8g},
                                               {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs24RGB}};
    const TRSFormatRule* rule = FindFormatRule(kTaken, Src.PixelFormat());
    if (rule && PixelLayout(rule->Work).BytesPerPixel == 1) {
        RotateAntialiased8To(Src, Dst, Background, Mode, Angle);
        return;
    }
    if (rule) {
        RotateAntialiased24To(Src, Dst, Background, Sender, OnProgress, Mode, Angle);
        return;
    }
    // A private copy: the conversion may change its source's format.
    TRSBitmap copy;
    copy.AssignImage(&Src);
    TRSBitmap rgb(copy.Width(), copy.Height(), TRSPixelFormat::rs24RGB);
    CopyAndConvertFormat(rgb, copy);
    RotateAntialiased24To(rgb, Dst, Background, Sender, OnProgress, Mode, Angle);
}

void RotateAntialiased(TRSBitmap& Bitmap, TColor Background, TRSAntialiasMode Mode, TObject* Sender,
                       const TRSProgressEvent& OnProgress, double Angle) {
    if (!IsRotatable(Bitmap))
        return;
    TRSBitmap tmp;
    RotateAntialiasedTo(Bitmap, tmp, Background, Sender, OnProgress, Mode, Angle);
    if (!tmp.IsEmpty())
        Bitmap.AssignImage(&tmp);
}

void RotateAntialiased8(TRSBitmap& Bitmap, int32_t Background, TRSAntialiasMode Mode, double Angle) {
    if (!IsRotatable(Bitmap))
        return;
    TRSBitmap tmp;
    RotateAntialiased8To(Bitmap, tmp, Background, Mode, Angle);
    if (tmp.IsEmpty())
        return;
    // The interpolated indices keep the image's own palette.
    if (Bitmap.PixelFormat() == TRSPixelFormat::rs8p)
        Bitmap.CopyPaletteTo(&tmp);
    Bitmap.AssignImage(&tmp);
}

void RotateAlphaAntialiased(TRSBitmap& Bitmap, int32_t Background, TRSAntialiasMode Mode, double Angle) {
    RotateAntialiased8(Bitmap, Background, Mode, Angle);
}

// ---------------------------------------------------------------------------
// Three-shear rotation

namespace {

// Tightly packed pixels of Bpp bytes.
struct TPlane {
    int32_t W = 0, H = 0, Bpp = 0;
    std::vector<uint8_t> D;
    TPlane(int32_t w, int32_t h, int32_t bpp, const uint8_t* bg) : W(w), H(h), Bpp(bpp) {
        D.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(bpp));
        for (size_t i = 0; i < D.size(); i += static_cast<size_t>(bpp))
            std::memcpy(&D[i], bg, static_cast<size_t>(bpp));
    }
    uint8_t* At(int32_t x, int32_t y) {
        return &D[(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) *
                  static_cast<size_t>(Bpp)];
    }
};

// Copies Len pixels (Step bytes apart) from S to D (DStep bytes apart, DLen pixels long),
// shifted forward by Shift pixels. With blending each output pixel mixes the pixel before
// it by the shift's fraction, in 1/4096 steps.
void ShearLine(const uint8_t* S, ptrdiff_t Step, int32_t Len, uint8_t* D, ptrdiff_t DStep, int32_t DLen,
               double Shift, bool AntiAlias, const uint8_t* Bg, int32_t Bpp) {
    const double fl = std::floor(Shift);
    const auto n = static_cast<int64_t>(fl);
    const int32_t f = AntiAlias ? static_cast<int32_t>(Trunc((Shift - fl) * 4096.0)) : 0;
    const int32_t g = 4096 - f;
    const int64_t first = std::max<int64_t>(0, -n);
    const int64_t last = std::min<int64_t>(Len, DLen - n);
    for (int64_t i = first; i < last; ++i) {
        const uint8_t* cur = S + i * Step;
        uint8_t* out = D + (n + i) * DStep;
        if (f == 0) {
            std::memcpy(out, cur, static_cast<size_t>(Bpp));
        } else {
            const uint8_t* prev = i == 0 ? Bg : S + (i - 1) * Step;
            for (int32_t c = 0; c < Bpp; ++c)
                out[c] = static_cast<uint8_t>((prev[c] * f + cur[c] * g + 2048) >> 12);
        }
    }
    const int64_t after = n + Len;
    if (f > 0 && Len > 0 && after >= 0 && after < DLen) {
        const uint8_t* lastPix = S + (Len - 1) * static_cast<int64_t>(Step);
        uint8_t* out = D + after * DStep;
        for (int32_t c = 0; c < Bpp; ++c)
            out[c] = static_cast<uint8_t>((lastPix[c] * f + Bg[c] * g + 2048) >> 12);
    }
}

void ShearRotate(TRSBitmap& Bitmap, bool AntiAlias, const uint8_t* Bg, int32_t Bpp, TObject* Sender,
                 const TRSProgressEvent& OnProgress, double Angle) {
    if (Angle == 0.0 || !IsRotatable(Bitmap, Angle))
        return;
    const double scaled = Trunc(Angle * 1000.0);
    double angle = std::fmod(scaled, 360000.0) / 1000.0;

    TRSBitmap work;
    work.AssignImage(&Bitmap);
    while (angle > 45.0) {
        angle -= 90.0;
        TRSBitmap t;
        RotateQuarter(work, t, false);
        work.Swap(&t);
    }
    while (angle < -45.0) {
        angle += 90.0;
        TRSBitmap t;
        RotateQuarter(work, t, true);
        work.Swap(&t);
    }
    if (angle == 0.0) {
        Bitmap.AssignImage(&work);
        return;
    }

    const int32_t W = work.Width(), H = work.Height();
    const double theta = angle * kDegToRad;
    const double t = std::fabs(std::tan(theta / 2.0));
    const double s = std::fabs(std::sin(theta));
    const bool pos = theta > 0;
    const auto W1 = static_cast<int32_t>(Round(H * t + W + 1));
    const auto off1 = static_cast<int32_t>(Round((W1 - W) * s));
    const auto H2a = static_cast<int32_t>(Round(W1 * s + H + 1));
    const auto off2 = static_cast<int32_t>(Round((H2a - H - off1) * t));
    const auto H2 = static_cast<int32_t>(Round(H2a - 2.0 * off1));
    const auto W3 = static_cast<int32_t>(Round(H2 * t + W1 + 1 - 2.0 * off2));
    if (W1 <= 0 || H2 <= 0 || W3 <= 0)
        return;
    const double per = 100.0 / (H + W1 + H2);
    TProgressGate progress(Sender, OnProgress);

    // First shear: rows of the turned copy into W1 x H.
    TPlane p1(W1, H, Bpp, Bg);
    {
        TRSMappedRows rows(work);
        for (int32_t y = 0; y < H; ++y) {
            const double shift = pos ? t * y : t * (H - y);
            ShearLine(rows[y], Bpp, W, p1.At(0, y), Bpp, W1, shift, AntiAlias, Bg, Bpp);
            progress.Report(y * per);
        }
    }
    // Second shear: columns into W1 x H2. Column x moves down by its shift; the pass walks
    // the target row by row (each target pixel reads the two source pixels of its column
    // it mixes), which touches memory in order instead of striding down columns.
    TPlane p2(W1, H2, Bpp, Bg);
    std::vector<int64_t> colShift(static_cast<size_t>(W1));
    std::vector<int32_t> colFrac(static_cast<size_t>(W1));
    for (int32_t x = 0; x < W1; ++x) {
        const double shift = (pos ? s * (W1 - x) : s * x) - off1;
        const double fl = std::floor(shift);
        colShift[static_cast<size_t>(x)] = static_cast<int64_t>(fl);
        colFrac[static_cast<size_t>(x)] = AntiAlias ? static_cast<int32_t>(Trunc((shift - fl) * 4096.0)) : 0;
    }
    for (int32_t Y = 0; Y < H2; ++Y) {
        uint8_t* out = p2.At(0, Y);
        for (int32_t x = 0; x < W1; ++x, out += Bpp) {
            const int64_t y = Y - colShift[static_cast<size_t>(x)];
            const int32_t f = colFrac[static_cast<size_t>(x)];
            if (y < 0 || y > H || (y == H && f == 0))
                continue; // background
            const uint8_t* cur = y < H ? p1.At(x, static_cast<int32_t>(y)) : Bg;
            if (f == 0) {
                std::memcpy(out, cur, static_cast<size_t>(Bpp));
                continue;
            }
            const uint8_t* prev = y == 0 ? Bg : p1.At(x, static_cast<int32_t>(y - 1));
            const int32_t g = 4096 - f;
            for (int32_t c = 0; c < Bpp; ++c)
                out[c] = static_cast<uint8_t>((prev[c] * f + cur[c] * g + 2048) >> 12);
        }
        progress.Report((H + static_cast<double>(Y) * W1 / H2) * per);
    }
    // Third shear: rows into the W3 x H2 result.
    TRSBitmap result;
    if (!AllocateLike(work, result, W3, H2, work.PixelFormat()))
        return;
    std::vector<uint8_t> line(static_cast<size_t>(W3) * static_cast<size_t>(Bpp));
    for (int32_t y = 0; y < H2; ++y) {
        for (size_t i = 0; i < line.size(); i += static_cast<size_t>(Bpp))
            std::memcpy(&line[i], Bg, static_cast<size_t>(Bpp));
        const double shift = (pos ? t * y : t * (H2 - y)) - off2;
        ShearLine(p2.At(0, y), Bpp, W1, line.data(), Bpp, W3, shift, AntiAlias, Bg, Bpp);
        std::memcpy(result.GetScanLine(y), line.data(), line.size());
        progress.Report((H + W1 + y) * per);
    }
    Bitmap.AssignImage(&result);
}

// The nearest source coordinate of the direct rotation: the whole sum rounded, so that an
// angle of 0 maps every pixel onto itself.
inline int64_t DirectCoord(double v) {
    return static_cast<int64_t>(std::floor(v + 0.5));
}

// Direct rotation for rs1g (Bits) or one byte per pixel.
void RotateDirect(TRSBitmap& Bitmap, bool Bits, uint8_t Background, bool BackgroundSet,
                  TProgressRec* Progress, double Angle) {
    if (!IsRotatable(Bitmap, Angle))
        return;
    TRSBitmap tmp;
    if (Angle == 90.0) {
        RotateQuarter(Bitmap, tmp, false);
    } else if (Angle == -90.0 || Angle == 270.0) {
        RotateQuarter(Bitmap, tmp, true);
    } else if (Angle == 180.0 || Angle == -180.0) {
        RotateHalf(Bitmap, tmp);
    } else {
        const int32_t W = Bitmap.Width(), H = Bitmap.Height();
        const double theta = -Angle * kDegToRad;
        const double c = Trunc(std::cos(theta) * 10000.0) / 10000.0;
        const double s = Trunc(std::sin(theta) * 10000.0) / 10000.0;
        const auto W2 = static_cast<int32_t>(Trunc(std::fabs(W * c) + std::fabs(H * s)));
        const auto H2 = static_cast<int32_t>(Trunc(std::fabs(W * s) + std::fabs(H * c)));
        if (W2 <= 0 || H2 <= 0)
            return;
        tmp.SetLocation(TRSLocation::rsMemory);
        if (!AllocateLike(Bitmap, tmp, W2, H2, Bitmap.PixelFormat()))
            return;
        const double cx = W / 2.0 - 0.5, cy = H / 2.0 - 0.5;
        const double cx2 = W2 / 2.0 - 0.5, cy2 = H2 / 2.0 - 0.5;
        TRSRowJob job(0, H2, W2);
        job.Reads(&Bitmap).Writes(&tmp);
        TRSMappedRows rows(Bitmap);
        int32_t last = -1;
        if (Progress && Progress->OnProgress)
            job.Progress([&](int32_t done) {
                const auto pct = static_cast<int32_t>(Trunc((done - 1) * 100.0 / H2));
                if (pct != last) {
                    last = pct;
                    Progress->OnProgress(Progress->Sender, pct);
                }
                return true;
            });
        job.ForEachRow([&](int32_t j) {
            auto* d = static_cast<uint8_t*>(tmp.GetScanLine(j));
            if (Bits)
                std::memset(d, 0, static_cast<size_t>(tmp.RowLen64()));
            const double dj = j - cy2;
            for (int32_t i = 0; i < W2; ++i) {
                const double di = i - cx2;
                const int64_t X = DirectCoord(cx + s * dj + c * di);
                const int64_t Y = DirectCoord(cy + c * dj - s * di);
                const bool inside = X >= 0 && X < W && Y >= 0 && Y < H;
                if (Bits) {
                    if (inside ? GetBit(rows[static_cast<int32_t>(Y)], static_cast<int32_t>(X))
                               : BackgroundSet)
                        SetBitOn(d, i);
                } else {
                    d[i] = inside ? rows[static_cast<int32_t>(Y)][X] : Background;
                }
            }
        });
    }
    if (!tmp.IsEmpty())
        Bitmap.AssignImage(&tmp);
}

} // namespace

void RotateBitmap24(TRSBitmap& Bitmap, bool AntiAlias, TObject* Sender, const TRSProgressEvent& OnProgress,
                    TRGB Background, double Angle) {
    if (Angle == 0.0)
        return;
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs24RGB) {
        if (Bitmap.PixelFormat() == TRSPixelFormat::rs1g) {
            TProgressRec rec;
            rec.Sender = Sender;
            rec.OnProgress = OnProgress;
            RotateBitmapBits(Bitmap, Background.r != 0 && Background.g != 0 && Background.b != 0, rec, Angle);
        }
        return;
    }
    const uint8_t bg[3] = {Background.b, Background.g, Background.r};
    ShearRotate(Bitmap, AntiAlias, bg, 3, Sender, OnProgress, Angle);
}

void RotateBitmap8(TRSBitmap& Bitmap, bool AntiAlias, uint8_t Background, TObject* Sender,
                   const TRSProgressEvent& OnProgress, double Angle) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs8g && Bitmap.PixelFormat() != TRSPixelFormat::rs8p)
        return;
    ShearRotate(Bitmap, AntiAlias, &Background, 1, Sender, OnProgress, Angle);
}

void RotateQuick(TRSBitmap& Bitmap, bool AntiAlias, uint8_t Background, TObject* Sender,
                 const TRSProgressEvent& OnProgress, double Angle) {
    RotateBitmap8(Bitmap, AntiAlias, Background, Sender, OnProgress, Angle);
}

void RotateBitmapBits(TRSBitmap& Bitmap, bool BackgroundSet, TProgressRec& Progress, double Angle) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs1g)
        return;
    RotateDirect(Bitmap, true, 0, BackgroundSet, &Progress, Angle);
}

void RotateBitmapBytes(TRSBitmap& Bitmap, uint8_t Background, double Angle) {
    if (Bitmap.PixelFormat() != TRSPixelFormat::rs8g && Bitmap.PixelFormat() != TRSPixelFormat::rs8p)
        return;
    RotateDirect(Bitmap, false, Background, false, nullptr, Angle);
}

void RotateBytesRightAngle(TRSBitmap& Bitmap, uint8_t Background, double Angle) {
    RotateBitmapBytes(Bitmap, Background, Angle);
}

// ---------------------------------------------------------------------------
// Negative and opaque bounds

namespace {

inline void InvertRGB(uint8_t& b, uint8_t& g, uint8_t& r, bool cr, bool cg, bool cb) {
    if (cr)
        r = static_cast<uint8_t>(255 - r);
    if (cg)
        g = static_cast<uint8_t>(255 - g);
    if (cb)
        b = static_cast<uint8_t>(255 - b);
}

} // namespace

void NegativeBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSChannels Channels,
                    TObject* Sender, const TRSProgressEvent& OnProgress) {
    if (!IsRotatable(Bitmap))
        return;
    const TRSPixelFormat fmt = Bitmap.PixelFormat();
    const TRSPixelLayout& L = PixelLayout(fmt);
    if (L.Palette) {
        for (int32_t i = 0; i < Bitmap.PaletteLength(); ++i) {
            TRGB c = Bitmap.GetPalette(i);
            InvertRGB(c.b, c.g, c.r, true, true, true);
            Bitmap.SetPalette(i, c);
        }
        return;
    }
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap.Width());
    y2 = std::min(y2, Bitmap.Height());
    if (x1 >= x2 || y1 >= y2)
        return;
    const bool all = Channels.Empty();
    const bool cr = all || Channels.Contains(TRSChannel::rscRed);
    const bool cg = all || Channels.Contains(TRSChannel::rscGreen);
    const bool cb = all || Channels.Contains(TRSChannel::rscBlue);
    const int32_t n = x2 - x1;
    const TRSPixelRows& rows = PixelRows(fmt);
    const TRSRowContext ctx;
    TProgressGate progress(Sender, OnProgress);
    TRSRowJob job(y1, y2 - y1, n);
    job.Updates(&Bitmap);
    job.Progress([&](int32_t done) {
        progress.Report(done * 100.0 / (y2 - y1));
        return true;
    });
    job.Run([&](TRSRowBand& band) {
        std::vector<uint8_t> rgb;
        for (int32_t y = band.First; y < band.First + band.Count; ++y) {
            auto* row = static_cast<uint8_t*>(Bitmap.GetScanLine(y));
            if (!row)
                return;
            switch (L.Kind) {
            case TRSPixelKind::rspkBilevel:
                for (int32_t x = x1; x < x2;) {
                    if ((x & 7) == 0 && x + 8 <= x2) {
                        row[x >> 3] = static_cast<uint8_t>(~row[x >> 3]);
                        x += 8;
                    } else {
                        row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
                        ++x;
                    }
                }
                break;
            case TRSPixelKind::rspkGrey:
            case TRSPixelKind::rspkFloat:
            case TRSPixelKind::rspkColour:
                // Each chosen sample s becomes its maximum minus s (a Single 1 - s).
                WithSampleType(fmt, [&]<class T>(T) {
                    if constexpr (!std::is_same_v<T, bool>) {
                        int32_t at[3] = {0, -1, -1};
                        if (L.Kind == TRSPixelKind::rspkColour) {
                            at[0] = cr ? L.Red : -1;
                            at[1] = cg ? L.Green : -1;
                            at[2] = cb ? L.Blue : -1;
                        }
                        uint8_t* p = row + static_cast<ptrdiff_t>(x1) * L.BytesPerPixel;
                        for (int32_t x = x1; x < x2; ++x, p += L.BytesPerPixel)
                            for (int32_t k : at) {
                                if (k < 0)
                                    continue;
                                uint8_t* q = p + static_cast<ptrdiff_t>(k) * sizeof(T);
                                T v;
                                std::memcpy(&v, q, sizeof(T));
                                if constexpr (std::is_same_v<T, float>)
                                    v = 1.0f - v;
                                else
                                    v = static_cast<T>(static_cast<T>(L.MaxSample) - v);
                                std::memcpy(q, &v, sizeof(T));
                            }
                    }
                });
                break;
            default: {
                // Through 24-bit colour and back (CMYK, L*a*b*).
                rgb.resize(static_cast<size_t>(n) * 3);
                uint8_t* seg = row + static_cast<ptrdiff_t>(x1) * L.BytesPerPixel;
                rows.ToPivot(seg, rgb.data(), n, y, ctx);
                for (int32_t i = 0; i < n; ++i)
                    InvertRGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], cr, cg, cb);
                rows.FromPivot(rgb.data(), seg, n, y, ctx);
                break;
            }
            }
            if (!band.Done())
                return;
        }
    });
}

void FindOpaqueBounds(TRSBitmap& Bitmap, TRect& Rect) {
    const int32_t W = Bitmap.Width(), H = Bitmap.Height();
    Rect = TRect(0, 0, W - 1, H - 1);
    if (Bitmap.IsEmpty()) {
        Rect = TRect(0, 0, -1, -1);
        return;
    }
    if (!Bitmap.HasAlphaChannel())
        return;
    TRSBitmap* a = Bitmap.AlphaChannelOpt();
    if (a == nullptr || a->Width() != W || a->Height() != H || a->BitCount() != 8)
        return;
    int32_t left = W, right = -1, top = -1, bottom = -1;
    for (int32_t y = 0; y < H; ++y) {
        const auto* row = static_cast<const uint8_t*>(a->GetScanLine(y));
        int32_t first = -1, last = -1;
        for (int32_t x = 0; x < W; ++x)
            if (row[x] != 0) {
                first = x;
                break;
            }
        if (first < 0)
            continue;
        for (int32_t x = W - 1; x >= first; --x)
            if (row[x] != 0) {
                last = x;
                break;
            }
        left = std::min(left, first);
        right = std::max(right, last);
        if (top < 0)
            top = y;
        bottom = y;
    }
    if (right < 0) {
        Rect = TRect(0, 0, -1, -1);
        return;
    }
    Rect = TRect(left, top, right, bottom);
}

} // namespace rs
