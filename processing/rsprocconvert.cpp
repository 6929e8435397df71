/*
 * Changes the colour depth of bitmaps and counts their colours, working row by row. The palette
 * functions share one pattern: a TRSQuantizer built on the bitmap fills a palette, and pixels are
 * then matched to its entries, either directly or with the error spread to neighbours. Formats are
 * mostly checked against the set of the matching operation before any work starts. Functions that
 * take a progress callback report after a row is finished and give up with false when it declines.
 * The packed 1-bit rows here hold the leftmost pixel in the highest bit.
 */
#include "rsprocconvert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rspixelrows.h"
#include "rsprocpixel_p.h"
#include "rsquantizer.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Adding 50 before the division rounds to the nearest level. With weights 30, 59 and 11, the
// colour (10, 20, 35) sums to 1865 and gives 19, where plain division would give 18. The result is
// used just to compare two colours, so it is not limited to 255.
int32_t RoundedGrey(const TRSGreyWeights& w, TRGB c) {
    const int32_t s = c.r * w.r + c.g * w.g + c.b * w.b;
    return (s + 50) / 100;
}

} // namespace

// TRSPixelWalk is given the accepted formats and the rectangle and drives the loop; this function
// supplies the weights, read once, and the per-pixel step. Channel positions come from the layout,
// so the step does not assume a byte order.
bool GrayBitmap(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                const TRSRowProgress& Progress) {
    TRSPixelWalk walk(Bitmap, procpixel::OpFormats(TRSProcOperation::ConvertToGray), x1, y1, x2, y2);
    const TRSGreyWeights w = TRSGreyWeights::FromSettings();
    const int32_t r = walk.Layout().Red, g = walk.Layout().Green, b = walk.Layout().Blue;
    if (Progress)
        walk.Progress(Progress);
    // The grey value is computed from all three channels before the first store, so the chained
    // assignment never reads a channel it has already overwritten.
    return walk.Pixels([w, r, g, b](uint8_t* p) { p[r] = p[g] = p[b] = w.Grey(p[r], p[g], p[b]); });
}

bool QuantizeToPalette(TRSBitmap& Bitmap, int32_t NCol, TRGB* OutPalette, const TRSRowProgress& Progress) {
    if (!procpixel::InFormats(Bitmap, procpixel::OpFormats(TRSProcOperation::ConvertToColors)) || NCol < 1)
        return false;
    // The quantiser makes at most 256 entries; larger counts keep every colour it can.
    const int32_t n = std::min(NCol, 256);
    // A local palette is needed even when the caller wants none, because the rows below are
    // rewritten from it.
    std::vector<TRGB> tmp(static_cast<size_t>(n));
    // The quantiser must be built before the loop starts overwriting rows, since it takes its
    // colours from this same bitmap. Its constructor fills tmp.
    TRSQuantizer q(&Bitmap, std::span<TRGB>(tmp.data(), tmp.size()), n);
    // Copies n entries, not NCol: a request for 1000 colours writes the first 256 and leaves the
    // rest of the caller's array as it was.
    if (OutPalette != nullptr)
        std::copy(tmp.begin(), tmp.end(), OutPalette);
    const int32_t w = Bitmap.Width();
    // One byte per pixel is enough for an index because n is capped at 256.
    std::vector<uint8_t> idx(static_cast<size_t>(w));
    TRSRowAccess access(Bitmap, kRowsReadWrite);
    for (int32_t y = 0; y < Bitmap.Height(); ++y) {
        auto* row = static_cast<TRGB*>(Bitmap.GetScanLine(y));
        q.GetRGBIndexes(row, idx.data(), w);
        for (int32_t x = 0; x < w; ++x)
            row[x] = tmp[idx[static_cast<size_t>(x)]];
        // Called after the row is stored, so y + 1 is the number of finished rows. A false answer
        // on the last row still makes the whole call return false.
        if (Progress && !Progress(y + 1))
            return false;
    }
    return true;
}

// Unlike QuantizeToPalette, a count above 256 is refused rather than capped. Errors are added to
// working copies of two rows, so Source itself is not modified.
bool DiffuseToPalette(TRSBitmap& Source, TRSBitmap& Dest, int32_t NCol, const TRSRowProgress& Progress) {
    if (!procpixel::InFormats(Source, procpixel::OpFormats(TRSProcOperation::ConvertToColors)) || NCol < 1 ||
        NCol > 256 || Source.IsEmpty())
        return false;
    std::vector<TRGB> pal(static_cast<size_t>(NCol));
    TRSQuantizer q(&Source, std::span<TRGB>(pal.data(), pal.size()), NCol);
    const int32_t w = Source.Width(), h = Source.Height();
    if (!Dest.Allocate(w, h, TRSPixelFormat::rs8p))
        return false;
    Dest.SetPaletteUsed(NCol);
    for (int32_t i = 0; i < NCol; ++i)
        Dest.SetPalette(i, pal[static_cast<size_t>(i)]);
    // Has to follow the quantiser, which is what puts the colours into pal.
    const TRSNearestEntry nearest(pal);
    // Working copies of rows y and y + 1, in the source's layout.
    const TRSPixelLayout& L = procpixel::LayoutOf(Source);
    const int32_t st = L.BytesPerPixel;
    std::vector<uint8_t> cur(static_cast<size_t>(w) * st), next(static_cast<size_t>(w) * st);
    TRSRowAccess ra(Source, kRowsRead);
    // Row 0 exists because empty sources were refused above; row 1 is guarded since the image may
    // be a single row high.
    std::memcpy(cur.data(), Source.GetScanLine(0), cur.size());
    if (h > 1)
        std::memcpy(next.data(), Source.GetScanLine(1), next.size());
    for (int32_t y = 0; y < h; ++y) {
        auto* out = static_cast<uint8_t*>(Dest.GetScanLine(y));
        const bool below = y + 1 < h;
        for (int32_t x = 0; x < w; ++x) {
            // This pixel already includes the error passed on by its left neighbour and by the row
            // above, so the match is made on the adjusted colour, not the original.
            uint8_t* p = &cur[static_cast<size_t>(x) * st];
            // Nearest entry by squared distance, the lowest index on ties.
            const int32_t best = nearest.Index(p[L.Red], p[L.Green], p[L.Blue]);
            out[x] = static_cast<uint8_t>(best);
            const TRGB& c = pal[static_cast<size_t>(best)];
            const int32_t pv[3] = {c.r, c.g, c.b};
            const int32_t kOff[3] = {L.Red, L.Green, L.Blue};
            for (int ch = 0; ch < 3; ++ch) {
                const int32_t o = kOff[ch];
                // The error is signed and taken per channel from the adjusted value. An adjusted
                // 100 matched to an entry of 84 leaves 16, which is shared out as 7 right, 3 below
                // left, 5 below and 1 below right.
                const int32_t e = p[o] - pv[ch];
                if (x + 1 < w)
                    cur[static_cast<size_t>(x + 1) * st + o] =
                        ClampAddByte(cur[static_cast<size_t>(x + 1) * st + o], e * 7 / 16);
                if (below) {
                    if (x > 0)
                        next[static_cast<size_t>(x - 1) * st + o] =
                            ClampAddByte(next[static_cast<size_t>(x - 1) * st + o], e * 3 / 16);
                    next[static_cast<size_t>(x) * st + o] =
                        ClampAddByte(next[static_cast<size_t>(x) * st + o], e * 5 / 16);
                    if (x + 1 < w)
                        next[static_cast<size_t>(x + 1) * st + o] =
                            ClampAddByte(next[static_cast<size_t>(x + 1) * st + o], e * 1 / 16);
                }
            }
        }
        // Row y + 1, with the errors it has collected, becomes the current row. The other buffer
        // is then overwritten whole with row y + 2, so the swap must come before the copy. When no
        // such row exists the buffer keeps old data, which the test of below keeps from being
        // used.
        std::swap(cur, next);
        if (y + 2 < h)
            std::memcpy(next.data(), Source.GetScanLine(y + 2), next.size());
        if (Progress && !Progress(y + 1))
            return false;
    }
    return true;
}

// The rectangle is half-open and clipped first, so coordinates outside the bitmap are allowed and
// an empty remainder counts as 0.
int32_t CountColors(TRSBitmap& Bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, Bitmap.Width());
    y2 = std::min(y2, Bitmap.Height());
    if (x2 <= x1 || y2 <= y1)
        return 0;
    const TRSPixelFormat pf = Bitmap.PixelFormat();
    TRSRowAccess access(Bitmap, kRowsRead);
    if (pf == TRSPixelFormat::rs1g) {
        bool set = false, clear = false;
        // Stops at the end of the first row by which both values have been seen, as the answer
        // cannot rise above 2.
        for (int32_t y = y1; y < y2 && !(set && clear); ++y) {
            const auto* row = static_cast<const uint8_t*>(Bitmap.GetScanLine(y));
            // Pixel 10, for example, is in byte 1 and is reached by a shift of 5.
            for (int32_t x = x1; x < x2; ++x)
                ((row[x >> 3] >> (7 - (x & 7))) & 1 ? set : clear) = true;
        }
        return static_cast<int32_t>(set) + static_cast<int32_t>(clear);
    }
    if (pf != TRSPixelFormat::rs24RGB && pf != TRSPixelFormat::rs32RGB)
        return 0;
    // One bit per possible colour (2 MiB), so counting costs one test per pixel.
    const int32_t stride = pf == TRSPixelFormat::rs32RGB ? 4 : 3;
    // 2^18 words of 64 bits give 2^24 flags, one for each 24-bit key.
    std::vector<uint64_t> seen(size_t{1} << 18, 0);
    int32_t count = 0;
    for (int32_t y = y1; y < y2; ++y) {
        const auto* row =
            static_cast<const uint8_t*>(Bitmap.GetScanLine(y)) + static_cast<size_t>(x1) * stride;
        for (int32_t x = x1; x < x2; ++x, row += stride) {
            // The three bytes are packed in stored order, which is enough because just
            // distinctness matters. Bytes 3, 2, 1 give the key 0x010203, that is word 1032, bit 3.
            // In 32-bit pixels the fourth byte is stepped over by the stride.
            const uint32_t key = row[0] | (row[1] << 8) | (static_cast<uint32_t>(row[2]) << 16);
            uint64_t& word = seen[key >> 6];
            const uint64_t bit = uint64_t{1} << (key & 63);
            if (!(word & bit)) {
                word |= bit;
                ++count;
            }
        }
    }
    return count;
}

void BuildPaletteForBitmap(TRSBitmap& Bitmap, TRGB* Palette, int32_t MaxCol) {
    if (!procpixel::InFormats(Bitmap, procpixel::OpFormats(TRSProcOperation::ConvertToPalette)) ||
        Palette == nullptr || MaxCol < 1)
        return;
    const int32_t n = std::min(MaxCol, 256);
    // Built just for its constructor, which writes straight into the caller's array. Palette must
    // therefore have room for min(MaxCol, 256) entries.
    TRSQuantizer q(&Bitmap, std::span<TRGB>(Palette, static_cast<size_t>(n)), n);
}

// Finds the colours and writes the bits in a single pass. Color0 and Color1 are filled as colours
// turn up, so they can be changed even when the result is nullptr.
std::unique_ptr<TRSBitmap> ConvertTwoColorToBW(TRSBitmap& Bitmap, TRGB& Color0, TRGB& Color1) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (Bitmap.IsEmpty())
        return nullptr;
    auto out = std::make_unique<TRSBitmap>();
    if (!out->Allocate(w, h, TRSPixelFormat::rs1g))
        return nullptr;
    // Counts distinct colours so far; 3 stands for too many and ends the outer loop.
    int colours = 0;
    for (int32_t y = 0; y < h && colours <= 2; ++y) {
        auto* bits = static_cast<uint8_t*>(out->GetScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const TRGB c = Bitmap.GetPixels(x, y);
            if (colours == 0) {
                Color0 = c;
                colours = 1;
            } else if (!(c == Color0) && (colours == 1 || !(c == Color1))) {
                // A third colour: break leaves just the inner loop, and the value 3 then fails the
                // condition of the outer one.
                if (colours == 2) {
                    colours = 3;
                    break;
                }
                Color1 = c;
                colours = 2;
            }
            // During the pass a set bit means "not the first colour seen"; which colour is darker
            // is settled afterwards. Pixel 10 sets 0x20 in byte 1.
            if (!(c == Color0))
                bits[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
    if (colours != 2)
        return nullptr;
    const TRSGreyWeights wts = TRSGreyWeights::FromSettings();
    // The first colour seen turned out to be the lighter one. Inverting the bits and swapping the
    // two colours together keeps the picture the same; doing one without the other would exchange
    // its colours.
    if (RoundedGrey(wts, Color1) < RoundedGrey(wts, Color0)) {
        const int32_t used = (w + 7) / 8;
        for (int32_t y = 0; y < h; ++y) {
            auto* bits = static_cast<uint8_t*>(out->GetScanLine(y));
            for (int32_t i = 0; i < used; ++i)
                bits[i] = static_cast<uint8_t>(~bits[i]);
            // The inversion also sets the unused bits after the last pixel, so they are cleared
            // again. For a width of 10 the mask is 0xC0, which keeps pixels 8 and 9 of the second
            // byte.
            if (w % 8 != 0)
                bits[used - 1] &= static_cast<uint8_t>(0xFF << (8 - w % 8));
        }
        std::swap(Color0, Color1);
    }
    return out;
}

// The destination depth fixes the byte count first, then the pair of depths selects the
// conversion. Rows are packed without alignment padding: 10 pixels take 2, 5, 10 or 30 bytes at 1,
// 4, 8 or 24 bits.
int32_t ConvertRowBits(const uint8_t* Src, uint8_t* Dst, int32_t SrcBits, const TRSQuantizer* Quantizer,
                       const TRGB* Palette, int32_t Width, int32_t DstBits) {
    int32_t bytes = 0;
    switch (DstBits) {
    case 1:
        bytes = (Width + 7) / 8;
        break;
    case 4:
        bytes = (Width + 1) / 2;
        break;
    case 8:
        bytes = Width;
        break;
    case 24:
        bytes = 3 * Width;
        break;
    default:
        return 0;
    }
    auto srcValue = [&](int32_t x) -> int32_t {
        switch (SrcBits) {
        case 1:
            return (Src[x >> 3] >> (7 - (x & 7))) & 1;
        case 4:
            // Even pixels sit in the high half of the byte, odd ones in the low half.
            return x & 1 ? Src[x >> 1] & 0x0F : Src[x >> 1] >> 4;
        default:
            return Src[x];
        }
    };
    if (SrcBits == DstBits) {
        std::memcpy(Dst, Src, static_cast<size_t>(bytes));
    } else if ((SrcBits == 1 || SrcBits == 4) && DstBits == 8) {
        for (int32_t x = 0; x < Width; ++x)
            Dst[x] = static_cast<uint8_t>(srcValue(x));
    } else if (SrcBits == 1 && DstBits == 4) {
        // Two pixels share a byte and are merged with OR, so the row must start at zero. The other
        // packing branches clear it for the same reason.
        std::memset(Dst, 0, static_cast<size_t>(bytes));
        for (int32_t x = 0; x < Width; ++x)
            Dst[x >> 1] |= static_cast<uint8_t>(srcValue(x) << (x & 1 ? 0 : 4));
    } else if (SrcBits == 8 && DstBits == 1) {
        // Only the lowest bit of each index survives, so indexes 0 and 1 map to themselves and 2
        // becomes 0.
        std::memset(Dst, 0, static_cast<size_t>(bytes));
        for (int32_t x = 0; x < Width; ++x)
            Dst[x >> 3] |= static_cast<uint8_t>((Src[x] & 1) << (7 - (x & 7)));
    } else if ((SrcBits == 1 || SrcBits == 4 || SrcBits == 8) && DstBits == 24) {
        if (Palette == nullptr)
            return 0;
        for (int32_t x = 0; x < Width; ++x) {
            // The index is used unchecked, so Palette must cover every value in the row: up to 2,
            // 16 or 256 entries for 1, 4 or 8 bits.
            const TRGB c = Palette[srcValue(x)];
            Dst[3 * x] = c.b;
            Dst[3 * x + 1] = c.g;
            Dst[3 * x + 2] = c.r;
        }
    } else if (SrcBits == 24 && (DstBits == 4 || DstBits == 8)) {
        if (Quantizer == nullptr)
            return 0;
        const auto* px = reinterpret_cast<const TRGB*>(Src);
        if (DstBits == 8) {
            Quantizer->GetRGBIndexes(px, Dst, Width);
        } else {
            std::memset(Dst, 0, static_cast<size_t>(bytes));
            for (int32_t x = 0; x < Width; ++x)
                Dst[x >> 1] |=
                    static_cast<uint8_t>((Quantizer->GetRGBIndex(px[x]) & 0x0F) << (x & 1 ? 0 : 4));
        }
    } else if (SrcBits == 32 && DstBits == 24) {
        // Copies the first three bytes of each pixel and drops the fourth.
        for (int32_t x = 0; x < Width; ++x)
            std::memcpy(Dst + 3 * x, Src + 4 * x, 3);
    }
    return bytes;
}

// The table is built on the first call and kept for the life of the program, so the returned
// reference stays valid. The wrapping struct is there because a lambda cannot return a bare array
// by value.
const uint8_t (&BWExpandTable())[256][24] {
    static const auto table = [] {
        struct T {
            uint8_t v[256][24];
        } t{};
        // Entry 0x80, for example, has 0xFF in its first three bytes and 0 in the other 21.
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 8; ++k)
                std::memset(&t.v[i][k * 3], (i >> (7 - k)) & 1 ? 0xFF : 0, 3);
        return t;
    }();
    return table.v;
}

// The result is built in a separate bitmap and handed over at the end, so a failed allocation or a
// stop leaves Bitmap as it was.
bool Expand1BitTo24(TRSBitmap& Bitmap, const TRSRowProgress& Progress) {
    if (!procpixel::InFormats(Bitmap, procpixel::OpFormats(TRSProcOperation::ConvertTo24Bit)))
        return false;
    const auto& table = BWExpandTable();
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    TRSBitmap out;
    out.SetMinFileSize(Bitmap.MinFileSize());
    // A bitmap kept in a file gets a file-based result; any other location gives one in memory.
    out.SetLocation(Bitmap.Location() == TRSLocation::rsFile ? TRSLocation::rsFile : TRSLocation::rsMemory);
    if (!out.Allocate(w, h, TRSPixelFormat::rs24RGB))
        return false;
    TRSRowAccess ra(Bitmap, kRowsRead);
    std::vector<uint8_t> src(static_cast<size_t>((w + 7) / 8));
    for (int32_t y = 0; y < h; ++y) {
        std::memcpy(src.data(), Bitmap.GetScanLine(y), src.size());
        auto* d = static_cast<uint8_t*>(out.GetScanLine(y));
        // Whole source bytes are expanded 24 bytes at a time; the rest is cut to the pixels that
        // exist. A width of 10 copies one full entry and then 6 bytes of the next, so nothing is
        // written past the last pixel.
        const int32_t whole = w / 8;
        for (int32_t i = 0; i < whole; ++i)
            std::memcpy(d + i * 24, table[src[static_cast<size_t>(i)]], 24);
        if (w % 8 != 0)
            std::memcpy(d + whole * 24, table[src[static_cast<size_t>(whole)]],
                        static_cast<size_t>(w % 8) * 3);
        if (Progress && !Progress(y + 1))
            return false;
    }
    Bitmap.AssignImage(&out);
    return true;
}

} // namespace rs
