// The row routines of the pixel-layout records: each format's record filled by its name.
#include "rspixelrows.h"
#include "rscpufeatures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsdibhelpers.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert_p.h"
#include "rsxbitmaps_p.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RS_PIXELROWS_X86 1
#endif

namespace rs {

using namespace convdetail;

// Copies the three weights out of the settings, so a caller that keeps the result converts with
// one fixed set. A later change of the settings shows up only in weights fetched after it.
TRSGreyWeights TRSGreyWeights::FromSettings() {
    const TRSRastrumGlobalSettings* s = GetGlobalSettings();
    return TRSGreyWeights{s->RedToGrayCoef(), s->GreenToGrayCoef(), s->BlueToGrayCoef()};
}

// Gathers what the row routines need besides the pixels. The palette is a borrowed pointer into
// the bitmap, so the context must not outlive that buffer. Without a palette the length is 0. The
// stretch fields read by the rs8g and rs16g routines are not set here; a caller that wants
// stretching fills them in afterwards.
TRSRowContext TRSRowContext::Of(TRSBitmap& Bitmap) {
    TRSRowContext c;
    c.Palette = Bitmap.PaletteBuffer();
    c.PaletteLen = c.Palette ? Bitmap.PaletteLength() : 0;
    c.Weights = TRSGreyWeights::FromSettings();
    return c;
}

namespace {

using enum TRSPixelFormat;

// ---- colour rows into grey: the settings' weights ----
//
// The weighted sum divided by 100, limited to 0..255. Sixteen pixels at a time with byte
// shuffles when no weight is negative and they add up to at most 100: a sum then stays at
// most 25500 and its grey at most 255, and floor (s / 100) is the high half of s * 41944
// shifted right by 6, exact for every s below 32768.

void ColourRowToGreyPlain(const uint8_t* s, uint8_t* d, int32_t w, int32_t step, const TRSGreyWeights& g) {
    // Samples lie in memory as blue, green, red, hence the reversed indexes. The step is 3 for
    // packed colour and 4 for rs32RGB, whose fourth byte is skipped. A width of 0 writes nothing.
    for (int32_t x = 0; x < w; ++x, s += step)
        d[x] = g.Grey(s[2], s[1], s[0]);
}

// The condition for the word arithmetic below. It also bounds each weight to 0..100, so the casts
// to int16_t lose nothing. Weights that fail it go to the plain loop.
bool WeightsFitWords(const TRSGreyWeights& g) {
    return g.r >= 0 && g.g >= 0 && g.b >= 0 && g.r + g.g + g.b <= 100;
}

// Switch for the vector paths, shared by all threads. Relaxed access is enough because no other
// data is published through it.
std::atomic<bool> gRowSimdEnabled{true};

#ifdef RS_PIXELROWS_X86
// 16 pixels of 3 bytes (b, g, r) into 16 grey bytes.
__attribute__((target("ssse3"))) void Rgb24RowToGreySsse3(const uint8_t* s, uint8_t* d, int32_t w,
                                                          const TRSGreyWeights& g) {
    // One weight per 16-bit lane, so that a single multiply handles eight pixels of a channel.
    const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(g.b));
    const __m128i wg = _mm_set1_epi16(static_cast<int16_t>(g.g));
    const __m128i wr = _mm_set1_epi16(static_cast<int16_t>(g.r));
    // 41944 is 2^22 / 100 rounded up. Taking the high half divides by 2^16 and the shift by 6
    // divides by 2^6. For a sum of 25500 the high half is 16320, and 16320 >> 6 is 255; for 199 it
    // is 127, which gives 1. The cast makes the constant negative, but the bits stay the same and
    // _mm_mulhi_epu16 reads them as unsigned.
    const __m128i div = _mm_set1_epi16(static_cast<int16_t>(41944));
    const __m128i zero = _mm_setzero_si128();
    // Shuffles gathering channel c of the 16 pixels from the three 16-byte blocks.
    const int8_t z = -1;
    // A shuffle index with its high bit set, such as z, yields a zero byte, so the three partial
    // results can be merged with OR. The blue of pixel 5 is byte 15 of the first block, that of
    // pixel 6 is byte 18, or index 2 of the second block, and that of pixel 11 is byte 33, or
    // index 1 of the third.
    const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, z, z, z, z, z, z, z, z, z, z);
    const __m128i b1 = _mm_setr_epi8(z, z, z, z, z, z, 2, 5, 8, 11, 14, z, z, z, z, z);
    const __m128i b2 = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 1, 4, 7, 10, 13);
    // Green is one byte further on than blue: pixel 5 has it at byte 16, which is already index 0
    // of the second block. The first block therefore supplies five greens where it supplied six
    // blues.
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, z, z, z, z, z, z, z, z, z, z, z);
    const __m128i g1 = _mm_setr_epi8(z, z, z, z, z, 0, 3, 6, 9, 12, 15, z, z, z, z, z);
    const __m128i g2 = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 2, 5, 8, 11, 14);
    // Red is two bytes further on than blue: pixel 10 has it at byte 32, index 0 of the third
    // block, so the split here is 5, 5 and 6 pixels.
    const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, z, z, z, z, z, z, z, z, z, z, z);
    const __m128i r1 = _mm_setr_epi8(z, z, z, z, z, 1, 4, 7, 10, 13, z, z, z, z, z, z);
    const __m128i r2 = _mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 0, 3, 6, 9, 12, 15);
    int32_t x = 0;
    // Each round reads exactly 48 bytes and writes 16. Running only while 16 whole pixels remain
    // keeps both accesses inside the row.
    for (; x + 16 <= w; x += 16, s += 48, d += 16) {
        // Unaligned loads, because 48-byte steps and arbitrary row starts give no 16-byte
        // alignment guarantee.
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
        const __m128i B = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, b0), _mm_shuffle_epi8(v1, b1)),
                                       _mm_shuffle_epi8(v2, b2));
        const __m128i G = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, g0), _mm_shuffle_epi8(v1, g1)),
                                       _mm_shuffle_epi8(v2, g2));
        const __m128i R = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, r0), _mm_shuffle_epi8(v1, r1)),
                                       _mm_shuffle_epi8(v2, r2));
        // Weighs eight pixels held as words. _mm_mullo_epi16 keeps just the low 16 bits of a
        // product, which is the whole product here because WeightsFitWords limits the full sum to
        // 25500.
        auto half = [&](__m128i b, __m128i gg, __m128i r) {
            __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(b, wb), _mm_mullo_epi16(gg, wg)),
                                        _mm_mullo_epi16(r, wr));
            return _mm_srli_epi16(_mm_mulhi_epu16(sum, div), 6);
        };
        // Interleaving with zero widens bytes to words: the low half holds pixels 0 to 7, the high
        // half below pixels 8 to 15.
        const __m128i lo =
            half(_mm_unpacklo_epi8(B, zero), _mm_unpacklo_epi8(G, zero), _mm_unpacklo_epi8(R, zero));
        const __m128i hi =
            half(_mm_unpackhi_epi8(B, zero), _mm_unpackhi_epi8(G, zero), _mm_unpackhi_epi8(R, zero));
        // Packing puts the two halves back in pixel order. Its saturation has no effect, since
        // each grey is already at most 255.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
    }
    // The 0 to 15 pixels left over. s and d have moved along with x, so they already point at the
    // first unconverted pixel.
    ColourRowToGreyPlain(s, d, w - x, 3, g);
}

// The same 32 pixels at a time: each 128-bit lane works as above, the low lane on pixels
// 0 .. 15 of the step (bytes 0 .. 47), the high lane on pixels 16 .. 31 (bytes 48 .. 95).
__attribute__((target("avx2"))) inline __m256i BothLanes(__m128i m) {
    // The AVX2 byte shuffle works inside each 128-bit lane and cannot fetch bytes from the other
    // one. Both lanes therefore get the same 16-byte pattern.
    return _mm256_broadcastsi128_si256(m);
}
// Puts bytes p .. p+15 in the low lane and p+48 .. p+63 in the high lane. Called with s, s + 16
// and s + 32 it covers bytes 0 to 95, so the last load ends exactly at the 32nd pixel.
__attribute__((target("avx2"))) inline __m256i LoadLanes48Apart(const uint8_t* p) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), 1);
}

// Sixteen weighted sums of word samples divided by 100 (see above).
__attribute__((target("avx2"))) inline __m256i GreyWords(__m256i b, __m256i g, __m256i r, __m256i wb,
                                                         __m256i wg, __m256i wr, __m256i div) {
    // Needs the same weight limits as the 16-pixel version, otherwise the 16-bit sums would wrap.
    const __m256i sum = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(b, wb), _mm256_mullo_epi16(g, wg)), _mm256_mullo_epi16(r, wr));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(sum, div), 6);
}

// Must run only on a CPU with AVX2, and only with weights accepted by WeightsFitWords;
// Rgb24RowToGrey checks both before the call.
__attribute__((target("avx2"))) void Rgb24RowToGreyAvx2(const uint8_t* s, uint8_t* d, int32_t w,
                                                        const TRSGreyWeights& g) {
    const __m256i wb = _mm256_set1_epi16(static_cast<int16_t>(g.b));
    const __m256i wg = _mm256_set1_epi16(static_cast<int16_t>(g.g));
    const __m256i wr = _mm256_set1_epi16(static_cast<int16_t>(g.r));
    const __m256i div = _mm256_set1_epi16(static_cast<int16_t>(41944));
    const __m256i zero = _mm256_setzero_si256();
    const int8_t z = -1;
    const __m256i b0 = BothLanes(_mm_setr_epi8(0, 3, 6, 9, 12, 15, z, z, z, z, z, z, z, z, z, z));
    const __m256i b1 = BothLanes(_mm_setr_epi8(z, z, z, z, z, z, 2, 5, 8, 11, 14, z, z, z, z, z));
    const __m256i b2 = BothLanes(_mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 1, 4, 7, 10, 13));
    const __m256i g0 = BothLanes(_mm_setr_epi8(1, 4, 7, 10, 13, z, z, z, z, z, z, z, z, z, z, z));
    const __m256i g1 = BothLanes(_mm_setr_epi8(z, z, z, z, z, 0, 3, 6, 9, 12, 15, z, z, z, z, z));
    const __m256i g2 = BothLanes(_mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, z, 2, 5, 8, 11, 14));
    const __m256i r0 = BothLanes(_mm_setr_epi8(2, 5, 8, 11, 14, z, z, z, z, z, z, z, z, z, z, z));
    const __m256i r1 = BothLanes(_mm_setr_epi8(z, z, z, z, z, 1, 4, 7, 10, 13, z, z, z, z, z, z));
    const __m256i r2 = BothLanes(_mm_setr_epi8(z, z, z, z, z, z, z, z, z, z, 0, 3, 6, 9, 12, 15));
    int32_t x = 0;
    // A round consumes 96 source bytes and produces 32 greys, and starts only when that many
    // pixels are left.
    for (; x + 32 <= w; x += 32, s += 96, d += 32) {
        const __m256i v0 = LoadLanes48Apart(s), v1 = LoadLanes48Apart(s + 16), v2 = LoadLanes48Apart(s + 32);
        const __m256i B =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, b0), _mm256_shuffle_epi8(v1, b1)),
                            _mm256_shuffle_epi8(v2, b2));
        const __m256i G =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, g0), _mm256_shuffle_epi8(v1, g1)),
                            _mm256_shuffle_epi8(v2, g2));
        const __m256i R =
            _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, r0), _mm256_shuffle_epi8(v1, r1)),
                            _mm256_shuffle_epi8(v2, r2));
        // Unpacking also works per lane: lo holds pixels 0 to 7 and 16 to 23, hi holds 8 to 15 and
        // 24 to 31.
        const __m256i lo = GreyWords(_mm256_unpacklo_epi8(B, zero), _mm256_unpacklo_epi8(G, zero),
                                     _mm256_unpacklo_epi8(R, zero), wb, wg, wr, div);
        const __m256i hi = GreyWords(_mm256_unpackhi_epi8(B, zero), _mm256_unpackhi_epi8(G, zero),
                                     _mm256_unpackhi_epi8(R, zero), wb, wg, wr, div);
        // Packing per lane undoes that split, giving pixels 0 to 15 in the low lane and 16 to 31
        // in the high one. No permutation is needed before the store.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_packus_epi16(lo, hi));
    }
    // Up to 31 pixels can remain. A row of 50 is converted as 32 here, 16 by the SSSE3 routine and
    // the last 2 by the plain loop inside it.
    if (w - x >= 16)
        Rgb24RowToGreySsse3(s, d, w - x, g);
    else
        ColourRowToGreyPlain(s, d, w - x, 3, g);
}
#endif

// Picks the widest usable routine for a row of 3-byte pixels. The row converters of rs8g and
// rs24RGB come through here, while rs32RGB uses the plain loop because the shuffles expect 3 bytes
// per pixel.
void Rgb24RowToGrey(const uint8_t* s, uint8_t* d, int32_t w, const TRSGreyWeights& g) {
#ifdef RS_PIXELROWS_X86
    // The CPU tests must precede the calls, since the target attributes let those functions
    // contain instructions that an older processor cannot execute. The switch is read once per
    // row, so one row does not change path midway.
    if (w >= 16 && WeightsFitWords(g) && gRowSimdEnabled.load(std::memory_order_relaxed) && CpuHasSsse3()) {
        if (w >= 32 && CpuHasAvx2())
            Rgb24RowToGreyAvx2(s, d, w, g);
        else
            Rgb24RowToGreySsse3(s, d, w, g);
        return;
    }
#endif
    ColourRowToGreyPlain(s, d, w, 3, g);
}

// ---- single pixels ----

template <class T> T LoadAt(const uint8_t* row, int32_t x) {
    // Sample x of a row whose samples are sizeof(T) bytes apart. x must not be negative; widening
    // it to size_t first keeps the byte offset from overflowing 32 bits in very wide rows.
    return Load<T>(row + static_cast<size_t>(x) * sizeof(T));
}
// Counterpart of LoadAt with the same addressing. It replaces the whole sample, so it does not
// suit formats that share a byte between pixels, such as rs1g.
template <class T> void StoreAt(uint8_t* row, int32_t x, const T& v) {
    Store<T>(row + static_cast<size_t>(x) * sizeof(T), v);
}

// ---- rows through the pivot ----

void CMYKToPivot(const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TRSRowContext&) {
    // Adapts the converter to the row routine signature; row number and context are ignored. It is
    // a named function because the rsCMYK record uses it twice, as ToPivot and as the template
    // argument of GreyThroughPivot.
    CMYKRowToRGB(s, d, w, nullptr);
}

void LabToPivot(const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TRSRowContext&) {
    for (int32_t x = 0; x < w; ++x, s += 3, d += 3) {
        TRGB p;
        // Lightness is an unsigned byte, but a and b are signed: a stored byte of 200 means -56.
        // Without the casts the negative half of both axes would be read as large positive values.
        CIELabToRGB(p, TCIELab{s[0], static_cast<int8_t>(s[1]), static_cast<int8_t>(s[2])});
        std::memcpy(d, &p, 3);
    }
}

// The grey of the colour row (formats without a grey rule of their own).
template <TRSRowRoutine ToPivot>
void GreyThroughPivot(const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TRSRowContext& c) {
    // Each thread, and each instantiation of the template, has its own buffer. It grows to the
    // widest row seen and is then reused, which avoids an allocation per row. Old content does not
    // matter, because ToPivot fills the w pixels before they are read.
    thread_local std::vector<uint8_t> buf;
    if (buf.size() < static_cast<size_t>(w) * 3)
        buf.resize(static_cast<size_t>(w) * 3);
    // Two passes: first the row becomes blue, green, red triples in the buffer, then these are
    // weighed with the context's weights.
    ToPivot(s, buf.data(), w, y, c);
    ColourRowToGreyPlain(buf.data(), d, w, 3, c.Weights);
}

// ---- the records ----

std::array<TRSPixelRows, TRSPixelFormatCount> BuildRows() {
    // A null routine means the format does not offer that operation: rs8p, for example, has no
    // FromPivot and no WritePixel. Callers have to test for null before calling.
    std::array<TRSPixelRows, TRSPixelFormatCount> t{};
    // The slot is taken from the record's own Format, so the order of the set calls below does not
    // matter. A second record for the same format would replace the first.
    auto set = [&t](const TRSPixelRows& R) { t[static_cast<size_t>(R.Format)] = R; };

    set({.Format = rsNull,
         .ToPivot = nullptr,
         .FromPivot = nullptr,
         .ToGrey = nullptr,
         .ReadPixel = [](const uint8_t*, int32_t, const TRSRowContext&) { return TRGB{}; },
         .WritePixel = nullptr});

    set({.Format = rs1g,
         .ToPivot =
             [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TRSRowContext&) {
                 // The table holds eight ready-made pixels for each byte value, so the pixels of
                 // byte b start at entry 8 * b and take 24 bytes. A row of 10 pixels copies 24
                 // bytes for s[0] and 6 more for the two leading bits of s[1].
                 const TRGB* table = BitExpansionTable();
                 const int32_t whole = w >> 3;
                 for (int32_t i = 0; i < whole; ++i, d += 24)
                     std::memcpy(d, table + 8 * s[i], 24);
                 // Tested first so that a width divisible by 8 does not read a byte beyond the
                 // row's last one.
                 if (w & 7)
                     std::memcpy(d, table + 8 * s[whole], static_cast<size_t>(w & 7) * 3);
             },
         .FromPivot =
             [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TRSRowContext& c) {
                 // The row number is handed on together with the level of each pixel, so a caller
                 // converting part of an image must pass the real row and not a count starting at
                 // 0.
                 OrderedRow(d, w, y, [&](int32_t x) {
                     const uint8_t* p = s + 3 * x;
                     return Level8(c.Weights.Grey(p[2], p[1], p[0]));
                 });
             },
         .ToGrey =
             [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TRSRowContext&) {
                 // Set bits become 255 and clear bits 0 directly, so the grey weights have no
                 // influence here, unlike in the rs8g routine.
                 for (int32_t x = 0; x < w; ++x)
                     d[x] = BitAt(s, x) ? 255 : 0;
             },
         .ReadPixel = [](const uint8_t* r, int32_t x,
                         const TRSRowContext&) { return Grey3(BitAt(r, x) ? 255 : 0); },
         .WritePixel =
             [](uint8_t* r, int32_t x, TRGB c) {
                 // The leftmost pixel is the highest bit: x = 10 lies in byte 1 with mask 0x20.
                 // Any non-zero channel sets the bit, with no threshold and no weights. OR and AND
                 // leave the other seven pixels of the byte as they were.
                 const auto m = static_cast<uint8_t>(0x80 >> (x & 7));
                 if (c.r || c.g || c.b)
                     r[x >> 3] |= m;
                 else
                     r[x >> 3] &= static_cast<uint8_t>(~m);
             }});

    set({.Format = rs8p,
         .ToPivot = RS_PIXEL_KERNEL(1, 3,
                                    {
                                        const TRGB p = PalAt(c, *s);
                                        std::memcpy(d, &p, 3);
                                    }),
         .FromPivot = nullptr,
         .ToGrey = RS_PIXEL_KERNEL(1, 1, *d = c.Weights.Grey(PalAt(c, *s))),
         .ReadPixel = [](const uint8_t* r, int32_t x, const TRSRowContext& c) { return PalAt(c, r[x]); },
         .WritePixel = nullptr});

    set({.Format = rs8g,
         .ToPivot = RS_PIXEL_KERNEL(1, 3, d[0] = d[1] = d[2] = c.Stretch ? StretchValue(*s, c) : *s),
         .FromPivot = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t,
                         const TRSRowContext& c) { Rgb24RowToGrey(s, d, w, c.Weights); },
         .ToGrey = RS_PIXEL_KERNEL(1, 1, *d = c.Weights.Grey(*s, *s, *s)),
         .ReadPixel = [](const uint8_t* r, int32_t x, const TRSRowContext&) { return Grey3(r[x]); },
         .WritePixel = [](uint8_t* r, int32_t x, TRGB c) { r[x] = pixdetail::GrayOf(c); }});

    set({.Format = rs16g,
         .ToPivot = RS_PIXEL_KERNEL(2, 3,
                                    {
                                        const uint16_t v = Load<uint16_t>(s);
                                        d[0] = d[1] = d[2] =
                                            c.Stretch ? StretchValue(v, c) : static_cast<uint8_t>(v >> 8);
                                    }),
         .FromPivot = RS_PIXEL_KERNEL(3, 2, Store<uint16_t>(d, Grey16From8(TRGB{s[0], s[1], s[2]}))),
         .ToGrey = RS_PIXEL_KERNEL(2, 1, *d = static_cast<uint8_t>(Load<uint16_t>(s) >> 8)),
         .ReadPixel =
             [](const uint8_t* r, int32_t x, const TRSRowContext&) {
                 // Keeps the high byte, so 0x8080 reads as 128.
                 return Grey3(static_cast<uint8_t>(LoadAt<uint16_t>(r, x) >> 8));
             },
         .WritePixel =
             [](uint8_t* r, int32_t x, TRGB c) {
                 // Multiplying by 257 repeats the byte in both halves: 128 becomes 0x8080 and 255
                 // becomes 65535, so the full range is reached and ReadPixel returns the same
                 // grey.
                 StoreAt<uint16_t>(r, x, static_cast<uint16_t>(pixdetail::GrayOf(c) * 257));
             }});

    set({.Format = rs24RGB,
         .ToPivot = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t,
                       const TRSRowContext&) { std::memcpy(d, s, static_cast<size_t>(w) * 3); },
         .FromPivot = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t,
                         const TRSRowContext&) { std::memcpy(d, s, static_cast<size_t>(w) * 3); },
         .ToGrey = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t,
                      const TRSRowContext& c) { Rgb24RowToGrey(s, d, w, c.Weights); },
         .ReadPixel = [](const uint8_t* r, int32_t x, const TRSRowContext&) { return LoadAt<TRGB>(r, x); },
         .WritePixel = [](uint8_t* r, int32_t x, TRGB c) { StoreAt<TRGB>(r, x, c); }});

    set({.Format = rs32f,
         .ToPivot = RS_PIXEL_KERNEL(4, 3, d[0] = d[1] = d[2] = FloatToByte(Load<float>(s))),
         .FromPivot = RS_PIXEL_KERNEL(3, 4, Store<float>(d, GreyFFrom8(s[2], s[1], s[0]))),
         .ToGrey = RS_PIXEL_KERNEL(4, 1,
                                   {
                                       const uint8_t v = FloatToByte(Load<float>(s));
                                       *d = c.Weights.Grey(v, v, v);
                                   }),
         .ReadPixel =
             [](const uint8_t* r, int32_t x, const TRSRowContext&) {
                 // The product is cut, not rounded: 0.5 gives 127.5 and reads as 127.
                 return Grey3(
                     static_cast<uint8_t>(TruncLow32(static_cast<double>(LoadAt<float>(r, x)) * 255.0)));
             },
         .WritePixel =
             [](uint8_t* r, int32_t x, TRGB c) {
                 // Maps 0..255 onto 0..1. A grey of 255 gives exactly 1.0, the value from which
                 // PixelKeepsFull counts a float pixel as full.
                 StoreAt<float>(r, x, static_cast<float>(pixdetail::GrayOf(c) / 255.0));
             }});

    set({.Format = rsCMYK,
         .ToPivot = CMYKToPivot,
         .FromPivot = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t,
                         const TRSRowContext&) { RGBRowToCMYK(s, d, w); },
         .ToGrey = GreyThroughPivot<CMYKToPivot>,
         .ReadPixel = [](const uint8_t* r, int32_t x,
                         const TRSRowContext&) { return pixdetail::CMYKToRGB(LoadAt<TCMYK>(r, x)); },
         .WritePixel = [](uint8_t* r, int32_t x, TRGB c) { StoreAt<TCMYK>(r, x, pixdetail::RGBToCMYK(c)); }});

    set({.Format = rs48RGB,
         .ToPivot = RS_PIXEL_KERNEL(6, 3,
                                    {
                                        const TRGB p = Rgb48To24(s);
                                        std::memcpy(d, &p, 3);
                                    }),
         .FromPivot =
             RS_PIXEL_KERNEL(3, 6,
                             Put48(d, static_cast<uint16_t>(s[2] * 257), static_cast<uint16_t>(s[1] * 257),
                                   static_cast<uint16_t>(s[0] * 257))),
         .ToGrey = RS_PIXEL_KERNEL(6, 1, *d = c.Weights.Grey(Rgb48To24(s))),
         .ReadPixel = [](const uint8_t* r, int32_t x,
                         const TRSRowContext&) { return Rgb48To24(r + static_cast<size_t>(x) * 6); },
         .WritePixel = [](uint8_t* r, int32_t x,
                          TRGB c) { StoreAt<TRGB48>(r, x, pixdetail::RGBToRGB48(c)); }});

    set({.Format = rsCIELab,
         .ToPivot = LabToPivot,
         .FromPivot = RS_PIXEL_KERNEL(3, 3,
                                      {
                                          TCIELab lab;
                                          RGBToCIELab(lab, TRGB{s[0], s[1], s[2]});
                                          d[0] = lab.l;
                                          d[1] = static_cast<uint8_t>(lab.a);
                                          d[2] = static_cast<uint8_t>(lab.b);
                                      }),
         .ToGrey = GreyThroughPivot<LabToPivot>,
         .ReadPixel = [](const uint8_t* r, int32_t x,
                         const TRSRowContext&) { return pixdetail::CIELabToRGB(LoadAt<TCIELab>(r, x)); },
         .WritePixel = [](uint8_t* r, int32_t x,
                          TRGB c) { StoreAt<TCIELab>(r, x, pixdetail::RGBToCIELab(c)); }});

    set({.Format = rs32RGB,
         .ToPivot =
             [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TRSRowContext&) {
                 // Four-byte stores, in order: the byte written past each pixel is overwritten
                 // by the next one; the last pixel is written byte by byte.
                 int32_t x = 0;
                 // Stops one pixel early because a four-byte store for the last pixel would touch
                 // byte 3 * w, just past the destination row.
                 for (; x + 1 < w; ++x)
                     Store<uint32_t>(d + 3 * x, Load<uint32_t>(s + 4 * x));
                 if (x < w)
                     std::memcpy(d + 3 * x, s + 4 * x, 3);
             },
         .FromPivot =
             [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TRSRowContext&) {
                 // Four-byte loads: every pixel but the last reads one byte of its neighbour,
                 // which the fourth byte then replaces.
                 int32_t x = 0;
                 // Here the early stop protects the source: a four-byte load of the last pixel
                 // would read past its 3 * w bytes. The OR sets the top byte, which is the fourth
                 // in memory on a little-endian machine, to an alpha of 255.
                 for (; x + 1 < w; ++x)
                     Store<uint32_t>(d + 4 * x, Load<uint32_t>(s + 3 * x) | 0xFF000000u);
                 if (x < w)
                     Put32(d + 4 * x, TRGB{s[3 * x], s[3 * x + 1], s[3 * x + 2]});
             },
         .ToGrey = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t,
                      const TRSRowContext& c) { ColourRowToGreyPlain(s, d, w, 4, c.Weights); },
         .ReadPixel =
             [](const uint8_t* r, int32_t x, const TRSRowContext&) {
                 // The alpha byte is dropped and does not darken or blend the colour.
                 const TRGBA q = LoadAt<TRGBA>(r, x);
                 return TRGB{q.b, q.g, q.r};
             },
         .WritePixel =
             [](uint8_t* r, int32_t x, TRGB c) {
                 // Writes an opaque pixel, as FromPivot does; whatever alpha the pixel had before
                 // is lost.
                 StoreAt<TRGBA>(r, x, TRGBA{c.b, c.g, c.r, 255});
             }});

    return t;
}

} // namespace

// Takes effect for rows started afterwards, on every thread. Meant for the whole process, not for
// a single bitmap.
void SetPixelRowSimdEnabled(bool Enabled) {
    gRowSimdEnabled.store(Enabled, std::memory_order_relaxed);
}

// True means that vector code may be used, not that each row uses it: rows under 16 pixels and
// weights rejected by WeightsFitWords still take the plain loop.
bool PixelRowSimdEnabled() {
#ifdef RS_PIXELROWS_X86
    return gRowSimdEnabled.load(std::memory_order_relaxed) && CpuHasSsse3();
#else
    // Without the x86 routines the answer is false, whatever the switch was set to.
    return false;
#endif
}

// Tells whether a pixel has all its colour samples at the maximum, so that a caller tracking
// fullness knows if writing this pixel preserves it. One lower sample is enough for false.
bool PixelKeepsFull(const TRSPixelLayout& L, const uint8_t* Pixel) {
    switch (L.Kind) {
    case TRSPixelKind::rspkGrey:
    case TRSPixelKind::rspkColour: {
        const int32_t n = L.Kind == TRSPixelKind::rspkGrey ? 1 : 3;
        // Positions are counted in samples, not bytes. Grey looks at sample 0 alone; colour looks
        // at the three channels wherever the layout puts them, so an extra alpha sample is not
        // examined.
        const int8_t at[3] = {L.Kind == TRSPixelKind::rspkGrey ? int8_t(0) : L.Red, L.Green, L.Blue};
        for (int32_t i = 0; i < n; ++i) {
            // Sample position times sample size gives the byte offset: position 2 with 2-byte
            // samples is byte 4.
            const uint8_t* p = Pixel + static_cast<size_t>(at[i]) * L.BytesPerSample;
            // Any sample size other than 1 is read as 16 bits.
            const uint32_t v = L.BytesPerSample == 1 ? *p : Load<uint16_t>(p);
            if (v != L.MaxSample)
                return false;
        }
        return true;
    }
    case TRSPixelKind::rspkFloat:
        // Values above 1 count as full too, while NaN fails the comparison and gives false.
        return Load<float>(Pixel) >= 1.0f;
    default:
        // The remaining kinds are not examined: the answer is true without reading Pixel.
        return true;
    }
}

// The table is built on the first call, and the language makes that initialisation safe when
// several threads arrive together. The returned reference stays valid until the program's static
// objects are destroyed, so callers may keep it while converting.
const TRSPixelRows& PixelRows(TRSPixelFormat F) {
    static const std::array<TRSPixelRows, TRSPixelFormatCount> rows = BuildRows();
    const auto i = static_cast<size_t>(F);
    // A value outside the table gets the record in slot 0. A negative one is covered as well,
    // because the cast to size_t turns it into a huge index.
    return i < rows.size() ? rows[i] : rows[0];
}

} // namespace rs
