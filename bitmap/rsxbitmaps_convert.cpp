// TRSBitmap pixel-format conversion: the source-by-target table of row rules, the in-place
// worker of SetPixelFormat and the CMYK row hook.
//
// Dispatch: every pair with a rule of its own has a row kernel in a sparse table filled by
// name (Kernels()). Every other pair goes through rs24RGB: the source format's kernel to
// rs24RGB fills a row buffer, the rs24RGB kernel to the target format writes the row.
// 1-bit targets by threshold or error diffusion and palette targets from colour images
// are whole-image routines (they need the whole image before the first row).
#include "rsxbitmaps_convert.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "rsbwconvert.h"
#include "rsdibhelpers.h"
#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsquantizer.h"
#include "rssettings.h"
#include "rsthreadpool.h"
#include "rsutils_sys.h"
#include "rsxbitmaps_convert_p.h"
#include "rsxbitmaps_p.h"

namespace rs {

namespace {

using enum TRSPixelFormat;
using convdetail::FloatToByte;
using convdetail::FloatToWord;
using convdetail::Load;
using convdetail::Store;

constexpr int kFormats = 11;
constexpr int Ord(TRSPixelFormat f) { return static_cast<int>(f); }
static_assert(Ord(rs32RGB) == kFormats - 1);

// ---------------------------------------------------------------------------
// CMYK rows: through the CMYK profile when the settings ask for it, else by the formulas.

inline void CMYKRowToBGR(const uint8_t* src, TRGB* dst, int32_t count) { CMYKRowToRGB(src, dst, count, nullptr); }
inline void BGRRowToCMYK(const TRGB* src, uint8_t* dst, int32_t count) { RGBRowToCMYK(src, dst, count); }

// ---------------------------------------------------------------------------
// Row kernels

// What a kernel needs besides the two rows.
struct TCtx {
    convdetail::TRowSource Src;
    // Black/white stretch of grey sources to rs24RGB (target's values, truncated).
    bool Stretch = false;
    int32_t Black = 0, White = 0;
};

using TRowFn = void (*)(const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx& c);

inline uint8_t BitAt(const uint8_t* s, int32_t x) { return (s[x >> 3] >> (7 - (x & 7))) & 1; }

// Dither levels 0..64 of an 8-bit and a 16-bit grey: the value shr 2 (shr 10), except that
// full white is 64, which beats every matrix cell (63 would leave one pixel in 64 black).
inline int32_t Level8(uint8_t g) { return g == 255 ? 64 : g >> 2; }
inline int32_t Level16(uint16_t v) { return v == 65535 ? 64 : v >> 10; }

// Writes Width 1-bit pixels: bit set when M[x mod 8][y mod 8] < level(x).
template <class Level>
inline void OrderedRow(uint8_t* d, int32_t w, int32_t y, Level level) {
    const int32_t my = y & 7;
    for (int32_t x0 = 0; x0 < w; x0 += 8) {
        uint8_t byte = 0;
        const int32_t n = std::min(8, w - x0);
        for (int32_t i = 0; i < n; ++i)
            if (kBayer8[(x0 + i) & 7][my] < level(x0 + i)) byte |= static_cast<uint8_t>(0x80 >> i);
        d[x0 >> 3] = byte;
    }
}

inline uint16_t Grey16From8(TRGB c) {
    return static_cast<uint16_t>((c.r * 257u * 212u + c.g * 257u * 713u + c.b * 257u * 75u) / 1000u);
}
inline uint16_t Grey16From16(uint16_t r, uint16_t g, uint16_t b) {
    return static_cast<uint16_t>((r * 212u + g * 713u + b * 75u) / 1000u);
}
inline float GreyFFrom8(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<float>((r * 0.2126 + g * 0.7152 + b * 0.0722) / 255.0);
}
inline TRGB PalAt(const TCtx& c, uint8_t i) { return i < c.Src.PaletteLen ? c.Src.Palette[i] : TRGB{}; }
inline TRGB Grey3(uint8_t v) { return TRGB{v, v, v}; }
inline TRGB Rgb48To24(const uint8_t* p) {
    return TRGB{static_cast<uint8_t>(Load<uint16_t>(p + 4) >> 8), static_cast<uint8_t>(Load<uint16_t>(p + 2) >> 8),
                static_cast<uint8_t>(Load<uint16_t>(p) >> 8)};
}
inline void Put48(uint8_t* d, uint16_t r, uint16_t g, uint16_t b) {
    Store<uint16_t>(d, r);
    Store<uint16_t>(d + 2, g);
    Store<uint16_t>(d + 4, b);
}
inline void Put32(uint8_t* d, TRGB c) {
    d[0] = c.b;
    d[1] = c.g;
    d[2] = c.r;
    d[3] = 255;
}
inline uint8_t StretchValue(int32_t v, const TCtx& c) {
    int32_t t = v;
    if (t < c.Black) t = c.Black;
    if (t > c.White) t = c.White;
    const double s = Trunc(static_cast<double>(t - c.Black) / static_cast<double>(c.White - c.Black) * 255.0);
    return static_cast<uint8_t>(std::clamp<double>(s, 0.0, 255.0));
}

// Defines a kernel of the form "each pixel i of s becomes d".
#define RS_PIXEL_KERNEL(SB, DB, BODY)                                                                          \
    [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx& c) {                                    \
        (void)y;                                                                                                \
        (void)c;                                                                                                \
        for (int32_t x = 0; x < w; ++x, s += (SB), d += (DB)) {                                                  \
            BODY;                                                                                               \
        }                                                                                                       \
    }

struct TKernels {
    TRowFn fn[kFormats][kFormats] = {};
    TRowFn& operator()(TRSPixelFormat from, TRSPixelFormat to) { return fn[Ord(from)][Ord(to)]; }
};

TKernels BuildKernels() {
    TKernels k;
    // ---- rs1g ----
    k(rs1g, rs8p) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x) d[x] = BitAt(s, x);
    };
    k(rs1g, rs8g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x) d[x] = BitAt(s, x) ? 255 : 0;
    };
    k(rs1g, rs16g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x) Store<uint16_t>(d + 2 * x, BitAt(s, x) ? 65535 : 0);
    };
    k(rs1g, rs24RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        const TRGB* table = BitExpansionTable();
        const int32_t whole = w >> 3;
        for (int32_t i = 0; i < whole; ++i, d += 24) std::memcpy(d, table + 8 * s[i], 24);
        if (w & 7) std::memcpy(d, table + 8 * s[whole], static_cast<size_t>(w & 7) * 3);
    };
    k(rs1g, rs32f) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x) Store<float>(d + 4 * x, BitAt(s, x) ? 1.0f : 0.0f);
    };
    k(rs1g, rs48RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t v = BitAt(s, x) ? 65535 : 0;
            Put48(d + 6 * x, v, v, v);
        }
    };
    k(rs1g, rs32RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x) Put32(d + 4 * x, Grey3(BitAt(s, x) ? 255 : 0));
    };
    // ---- rs8p ----
    k(rs8p, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx& c) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level8(c.Src.Weights.Grey(PalAt(c, s[x]))); });
    };
    k(rs8p, rs8g) = RS_PIXEL_KERNEL(1, 1, *d = c.Src.Weights.Grey(PalAt(c, *s)));
    k(rs8p, rs16g) = RS_PIXEL_KERNEL(1, 2, Store<uint16_t>(d, Grey16From8(PalAt(c, *s))));
    k(rs8p, rs24RGB) = RS_PIXEL_KERNEL(1, 3, {
        const TRGB p = PalAt(c, *s);
        std::memcpy(d, &p, 3);
    });
    k(rs8p, rs32f) = RS_PIXEL_KERNEL(1, 4, {
        const TRGB p = PalAt(c, *s);
        Store<float>(d, GreyFFrom8(p.r, p.g, p.b));
    });
    k(rs8p, rs48RGB) = RS_PIXEL_KERNEL(1, 6, {
        const TRGB p = PalAt(c, *s);
        Put48(d, static_cast<uint16_t>(p.r * 257), static_cast<uint16_t>(p.g * 257), static_cast<uint16_t>(p.b * 257));
    });
    k(rs8p, rs32RGB) = RS_PIXEL_KERNEL(1, 4, Put32(d, PalAt(c, *s)));
    // ---- rs8g ----
    k(rs8g, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx&) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level8(s[x]); });
    };
    k(rs8g, rs8p) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) { std::memcpy(d, s, w); };
    k(rs8g, rs16g) = RS_PIXEL_KERNEL(1, 2, Store<uint16_t>(d, static_cast<uint16_t>(*s * 257)));
    k(rs8g, rs24RGB) = RS_PIXEL_KERNEL(1, 3, d[0] = d[1] = d[2] = c.Stretch ? StretchValue(*s, c) : *s);
    k(rs8g, rs32f) = RS_PIXEL_KERNEL(1, 4, Store<float>(d, static_cast<float>(*s / 255.0)));
    k(rs8g, rs48RGB) = RS_PIXEL_KERNEL(1, 6, {
        const uint16_t v = static_cast<uint16_t>(*s * 257);
        Put48(d, v, v, v);
    });
    k(rs8g, rs32RGB) = RS_PIXEL_KERNEL(1, 4, Put32(d, Grey3(*s)));
    // ---- rs16g ----
    k(rs16g, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx&) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level16(Load<uint16_t>(s + 2 * x)); });
    };
    k(rs16g, rs8p) = RS_PIXEL_KERNEL(2, 1, *d = static_cast<uint8_t>(Load<uint16_t>(s) >> 8));
    k(rs16g, rs8g) = k(rs16g, rs8p);
    k(rs16g, rs24RGB) = RS_PIXEL_KERNEL(2, 3, {
        const uint16_t v = Load<uint16_t>(s);
        d[0] = d[1] = d[2] = c.Stretch ? StretchValue(v, c) : static_cast<uint8_t>(v >> 8);
    });
    k(rs16g, rs32f) = RS_PIXEL_KERNEL(2, 4, Store<float>(d, static_cast<float>(Load<uint16_t>(s) / 65535.0)));
    k(rs16g, rs48RGB) = RS_PIXEL_KERNEL(2, 6, {
        const uint16_t v = Load<uint16_t>(s);
        Put48(d, v, v, v);
    });
    k(rs16g, rs32RGB) = RS_PIXEL_KERNEL(2, 4, Put32(d, Grey3(static_cast<uint8_t>(Load<uint16_t>(s) >> 8))));
    // ---- rs24RGB ----
    k(rs24RGB, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx& c) {
        OrderedRow(d, w, y, [&](int32_t x) {
            const uint8_t* p = s + 3 * x;
            return Level8(c.Src.Weights.Grey(p[2], p[1], p[0]));
        });
    };
    k(rs24RGB, rs8g) = RS_PIXEL_KERNEL(3, 1, *d = c.Src.Weights.Grey(s[2], s[1], s[0]));
    k(rs24RGB, rs16g) = RS_PIXEL_KERNEL(3, 2, Store<uint16_t>(d, Grey16From8(TRGB{s[0], s[1], s[2]})));
    k(rs24RGB, rs32f) = RS_PIXEL_KERNEL(3, 4, Store<float>(d, GreyFFrom8(s[2], s[1], s[0])));
    k(rs24RGB, rsCMYK) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        BGRRowToCMYK(reinterpret_cast<const TRGB*>(s), d, w);
    };
    k(rs24RGB, rs48RGB) = RS_PIXEL_KERNEL(3, 6, Put48(d, static_cast<uint16_t>(s[2] * 257),
                                                      static_cast<uint16_t>(s[1] * 257), static_cast<uint16_t>(s[0] * 257)));
    k(rs24RGB, rsCIELab) = RS_PIXEL_KERNEL(3, 3, {
        TCIELab lab;
        RGBToCIELab(lab, TRGB{s[0], s[1], s[2]});
        d[0] = lab.l;
        d[1] = static_cast<uint8_t>(lab.a);
        d[2] = static_cast<uint8_t>(lab.b);
    });
    k(rs24RGB, rs32RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        // Four-byte loads: every pixel but the last reads one byte of its neighbour, which
        // the fourth byte then replaces.
        int32_t x = 0;
        for (; x + 1 < w; ++x) Store<uint32_t>(d + 4 * x, Load<uint32_t>(s + 3 * x) | 0xFF000000u);
        if (x < w) Put32(d + 4 * x, TRGB{s[3 * x], s[3 * x + 1], s[3 * x + 2]});
    };
    // ---- rs32f ----
    k(rs32f, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx&) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level8(FloatToByte(Load<float>(s + 4 * x))); });
    };
    k(rs32f, rs8p) = RS_PIXEL_KERNEL(4, 1, *d = FloatToByte(Load<float>(s)));
    k(rs32f, rs8g) = k(rs32f, rs8p);
    k(rs32f, rs16g) = RS_PIXEL_KERNEL(4, 2, Store<uint16_t>(d, FloatToWord(Load<float>(s))));
    k(rs32f, rs24RGB) = RS_PIXEL_KERNEL(4, 3, d[0] = d[1] = d[2] = FloatToByte(Load<float>(s)));
    k(rs32f, rs48RGB) = RS_PIXEL_KERNEL(4, 6, {
        const uint16_t v = FloatToWord(Load<float>(s));
        Put48(d, v, v, v);
    });
    k(rs32f, rs32RGB) = RS_PIXEL_KERNEL(4, 4, Put32(d, Grey3(FloatToByte(Load<float>(s)))));
    // ---- rsCMYK ----
    k(rsCMYK, rs24RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        CMYKRowToBGR(s, reinterpret_cast<TRGB*>(d), w);
    };
    k(rsCMYK, rs32RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        // Converted in place: the 24-bit pixels fill the front of the row, then spread out
        // from the end so no pixel is overwritten before it is read.
        CMYKRowToBGR(s, reinterpret_cast<TRGB*>(d), w);
        for (int32_t x = w - 1; x >= 0; --x) {
            const TRGB p{d[3 * x], d[3 * x + 1], d[3 * x + 2]};
            Put32(d + 4 * x, p);
        }
    };
    // ---- rs48RGB ----
    k(rs48RGB, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx& c) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level8(c.Src.Weights.Grey(Rgb48To24(s + 6 * x))); });
    };
    k(rs48RGB, rs8g) = RS_PIXEL_KERNEL(6, 1, *d = c.Src.Weights.Grey(Rgb48To24(s)));
    k(rs48RGB, rs16g) = RS_PIXEL_KERNEL(6, 2, Store<uint16_t>(d, Grey16From16(Load<uint16_t>(s), Load<uint16_t>(s + 2),
                                                                              Load<uint16_t>(s + 4))));
    k(rs48RGB, rs24RGB) = RS_PIXEL_KERNEL(6, 3, {
        const TRGB p = Rgb48To24(s);
        std::memcpy(d, &p, 3);
    });
    k(rs48RGB, rs32f) = RS_PIXEL_KERNEL(6, 4, {
        const TRGB p = Rgb48To24(s);
        Store<float>(d, GreyFFrom8(p.r, p.g, p.b));
    });
    k(rs48RGB, rs32RGB) = RS_PIXEL_KERNEL(6, 4, Put32(d, Rgb48To24(s)));
    // ---- rsCIELab ----
    k(rsCIELab, rs24RGB) = RS_PIXEL_KERNEL(3, 3, {
        TRGB p;
        CIELabToRGB(p, TCIELab{s[0], static_cast<int8_t>(s[1]), static_cast<int8_t>(s[2])});
        std::memcpy(d, &p, 3);
    });
    k(rsCIELab, rs32RGB) = RS_PIXEL_KERNEL(3, 4, {
        TRGB p;
        CIELabToRGB(p, TCIELab{s[0], static_cast<int8_t>(s[1]), static_cast<int8_t>(s[2])});
        Put32(d, p);
    });
    // ---- rs32RGB ----
    k(rs32RGB, rs24RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        // Four-byte stores, in order: the byte written past each pixel is overwritten by the
        // next one; the last pixel is written byte by byte.
        int32_t x = 0;
        for (; x + 1 < w; ++x) Store<uint32_t>(d + 3 * x, Load<uint32_t>(s + 4 * x));
        if (x < w) std::memcpy(d + 3 * x, s + 4 * x, 3);
    };
    return k;
}

#undef RS_PIXEL_KERNEL

const TKernels& Kernels() {
    static const TKernels k = BuildKernels();
    return k;
}

// ---------------------------------------------------------------------------
// Row loops

// Runs Fn(y, SrcRow, DstRow) for every row, in bands when both bitmaps are in memory.
template <class Fn>
void ForEachRow(TRSBitmap& S, TRSBitmap& D, Fn fn) {
    const int32_t h = S.Height();
    RunInBands(h, convdetail::ConversionBands(S, &D), [&](int32_t, int32_t first, int32_t count) {
        for (int32_t y = first; y < first + count; ++y) {
            const auto* s = static_cast<const uint8_t*>(S.GetScanLine(y));
            auto* d = static_cast<uint8_t*>(D.GetScanLine(y));
            if (!s || !d) continue;
            fn(y, s, d);
        }
    });
}

void RunKernel(TRSBitmap& S, TRSBitmap& D, TRowFn fn, const TCtx& c) {
    const int32_t w = S.Width();
    ForEachRow(S, D, [&](int32_t y, const uint8_t* s, uint8_t* d) { fn(s, d, w, y, c); });
}

// Through a 24-bit row buffer (one per band).
void RunPivot(TRSBitmap& S, TRSBitmap& D, TRowFn toRGB, TRowFn fromRGB, const TCtx& c) {
    const int32_t w = S.Width(), h = S.Height();
    TCtx pc = c;
    pc.Src.Format = rs24RGB;
    RunInBands(h, convdetail::ConversionBands(S, &D), [&](int32_t, int32_t first, int32_t count) {
        std::vector<uint8_t> buf(static_cast<size_t>(w) * 3);
        for (int32_t y = first; y < first + count; ++y) {
            const auto* s = static_cast<const uint8_t*>(S.GetScanLine(y));
            if (!s) continue;
            toRGB(s, buf.data(), w, y, c);
            auto* d = static_cast<uint8_t*>(D.GetScanLine(y));
            if (d) fromRGB(buf.data(), d, w, y, pc);
        }
    });
}

void SetGreyPalette(TRSBitmap& D) {
    TRGB* p = D.PaletteBuffer();
    const int32_t n = std::min(D.PaletteLength(), 256);
    for (int32_t i = 0; i < n; ++i) p[i] = Grey3(static_cast<uint8_t>(i));
}

void ConvertInto(TRSBitmap& S, TRSBitmap& D);

// Palette target from a colour image: the quantiser on an rs24RGB image (a temporary one
// for other formats), all 256 map entries as the palette, each pixel its index.
void QuantizeInto(TRSBitmap& S, TRSBitmap& D) {
    TRSBitmap tmp;
    TRSBitmap* src = &S;
    if (S.PixelFormat() != rs24RGB) {
        tmp.SetMinFileSize(S.MinFileSize());
        if (!tmp.Allocate(S.Width(), S.Height(), rs24RGB)) throw EOutOfMemory("Out of memory");
        ConvertInto(S, tmp);
        src = &tmp;
    }
    std::array<TRGB, 256> map{};
    const int32_t ncol = std::clamp(D.PaletteUsed(), 1, 256);
    TRSQuantizer q(src, std::span<TRGB>(map), ncol);
    if (TRGB* p = D.PaletteBuffer())
        std::copy_n(map.begin(), std::min<int32_t>(D.PaletteLength(), 256), p);
    const int32_t w = S.Width();
    ForEachRow(*src, D, [&](int32_t, const uint8_t* s, uint8_t* d) {
        q.GetRGBIndexes(reinterpret_cast<const TRGB*>(s), d, w);
    });
}

// Fills D (allocated in its format, same size) from S without changing S.
void ConvertInto(TRSBitmap& S, TRSBitmap& D) {
    const TRSPixelFormat sf = S.PixelFormat(), df = D.PixelFormat();
    if (sf == df || sf == rsNull || df == rsNull || S.IsEmpty() || D.IsEmpty()) return;
    if (S.Width() != D.Width() || S.Height() != D.Height()) return;
    pixdetail::AccessScope readOnly(S, true, false);

    if (df == rs1g) {
        TProgressRec noEvent;
        switch (D.DefaultDitherMethod()) {
        case TRSDitherMethod::rsThreshold: ConvertToBWThreshold(S, D, kBWThresholdAverage, noEvent); return;
        case TRSDitherMethod::rsDithering: ConvertToBWFloydSteinberg(S, D, noEvent); return;
        case TRSDitherMethod::rsOrdered: break;
        }
    }
    if (df == rs8p) {
        switch (sf) {
        case rs1g:
            if (TRGB* p = D.PaletteBuffer()) {
                p[0] = Grey3(0);
                p[1] = Grey3(255);
            }
            break;
        case rs8g:
        case rs16g:
        case rs32f: SetGreyPalette(D); break;
        default: QuantizeInto(S, D); return;
        }
    }

    TCtx c;
    c.Src = convdetail::RowSourceOf(S);
    const bool greyTo24 = df == rs24RGB && (sf == rs8g || sf == rs16g);
    if (greyTo24) {
        c.Black = static_cast<int32_t>(Trunc(D.BlackValue()));
        c.White = static_cast<int32_t>(Trunc(D.WhiteValue()));
        c.Stretch = c.Black != c.White;
    }
    const TKernels& k = Kernels();
    if (TRowFn direct = k.fn[Ord(sf)][Ord(df)])
        RunKernel(S, D, direct, c);
    else
        RunPivot(S, D, k.fn[Ord(sf)][Ord(rs24RGB)], k.fn[Ord(rs24RGB)][Ord(df)], c);
    if (c.Stretch) {
        D.SetBlackValue(0);
        D.SetWhiteValue(0);
    }
}

// Pairs whose rule first turns the source itself into rs24RGB.
bool ConvertsSourceTo24(TRSPixelFormat sf, TRSPixelFormat df, TRSDitherMethod method) {
    switch (sf) {
    case rsCMYK:
    case rsCIELab: return df != rs24RGB && df != rs32RGB;
    case rs32RGB: return df != rs24RGB;
    case rs48RGB:
        return df == rs8p || df == rsCMYK || df == rsCIELab ||
               (df == rs1g && method == TRSDitherMethod::rsThreshold);
    case rs1g:
    case rs8p:
    case rs8g:
    case rs16g:
    case rs32f: return df == rsCMYK || df == rsCIELab;
    default: return false;
    }
}

} // namespace

namespace convdetail {

TGreyWeights TGreyWeights::FromSettings() {
    const TRSRastrumGlobalSettings* s = GetGlobalSettings();
    return TGreyWeights{s->RedToGrayCoef(), s->GreenToGrayCoef(), s->BlueToGrayCoef()};
}

TRowSource RowSourceOf(TRSBitmap& Bitmap) {
    TRowSource r;
    r.Format = Bitmap.PixelFormat();
    r.Palette = Bitmap.PaletteBuffer();
    r.PaletteLen = r.Palette ? Bitmap.PaletteLength() : 0;
    r.Weights = TGreyWeights::FromSettings();
    return r;
}

void RowToRGB24(const TRowSource& Src, const uint8_t* Row, TRGB* Dst, int32_t Width) {
    if (Src.Format == rs24RGB) {
        std::memcpy(Dst, Row, static_cast<size_t>(Width) * 3);
        return;
    }
    TRowFn fn = Kernels().fn[Ord(Src.Format)][Ord(rs24RGB)];
    if (!fn) {
        std::fill_n(Dst, Width, TRGB{});
        return;
    }
    TCtx c;
    c.Src = Src;
    fn(Row, reinterpret_cast<uint8_t*>(Dst), Width, 0, c);
}

void RowToGray8(const TRowSource& Src, const uint8_t* Row, uint8_t* Dst, int32_t Width) {
    const TGreyWeights& w = Src.Weights;
    switch (Src.Format) {
    case rs1g:
        for (int32_t x = 0; x < Width; ++x) Dst[x] = BitAt(Row, x) ? 255 : 0;
        return;
    case rs8g:
        for (int32_t x = 0; x < Width; ++x) Dst[x] = w.Grey(Row[x], Row[x], Row[x]);
        return;
    case rs16g:
        for (int32_t x = 0; x < Width; ++x) Dst[x] = static_cast<uint8_t>(Load<uint16_t>(Row + 2 * x) >> 8);
        return;
    case rs32f:
        for (int32_t x = 0; x < Width; ++x) {
            const uint8_t v = FloatToByte(Load<float>(Row + 4 * x));
            Dst[x] = w.Grey(v, v, v);
        }
        return;
    case rs24RGB:
        for (int32_t x = 0; x < Width; ++x, Row += 3) Dst[x] = w.Grey(Row[2], Row[1], Row[0]);
        return;
    case rs32RGB:
        for (int32_t x = 0; x < Width; ++x, Row += 4) Dst[x] = w.Grey(Row[2], Row[1], Row[0]);
        return;
    default: {
        thread_local std::vector<TRGB> buf;
        if (buf.size() < static_cast<size_t>(Width)) buf.resize(static_cast<size_t>(Width));
        RowToRGB24(Src, Row, buf.data(), Width);
        for (int32_t x = 0; x < Width; ++x) Dst[x] = w.Grey(buf[x]);
    }
    }
}

int32_t ConversionBands(TRSBitmap& Src, TRSBitmap* Dst) {
    auto inMemory = [](TRSBitmap& b) { return !b.IsVirtual() && b.Location() == TRSLocation::rsMemory; };
    if (!inMemory(Src) || (Dst && !inMemory(*Dst))) return 1;
    return std::max(1, GetProcessingThreadCount(Src.Width(), Src.Height()));
}

} // namespace convdetail

void CopyAndConvertFormat(TRSBitmap& Dest, TRSBitmap& Source) {
    if (&Dest == &Source) return;
    if (Dest.Width() != Source.Width() || Dest.Height() != Source.Height()) return;
    const TRSPixelFormat sf = Source.PixelFormat(), df = Dest.PixelFormat();
    if (sf != df && sf != rsNull && df != rsNull) {
        if (ConvertsSourceTo24(sf, df, Dest.DefaultDitherMethod())) ConvertPixelFormat(Source, rs24RGB);
        ConvertInto(Source, Dest);
    }
    if (Source.HasAlphaChannel(false) && !Dest.IsAlpha())
        Dest.AlphaChannel()->AssignEx(Source.AlphaChannelOpt(), false);
    Dest.Changed();
}

bool ConvertPixelFormat(TRSBitmap& Bitmap, TRSPixelFormat NewFormat) {
    if (NewFormat == Bitmap.PixelFormat()) return true;
    if (Bitmap.IsVirtual() || Bitmap.IsEmpty()) {
        Bitmap.SetPixelFormat(NewFormat);  // only records the format
        return true;
    }
    // Class-library-bitmap storage converts in place, keeping the same class-library bitmap
    // and canvas (it keeps rs16g as rs8g and refuses the formats it cannot hold).
    if (Bitmap.Location() == TRSLocation::rsTBitmap) {
        Bitmap.SetPixelFormat(NewFormat);
        const TRSPixelFormat held = NewFormat == TRSPixelFormat::rs16g ? TRSPixelFormat::rs8g : NewFormat;
        return Bitmap.PixelFormat() == held;
    }

    TRSBitmap old;
    const TRSBitmapOrigin origin = Bitmap.Origin();
    Bitmap.SwitchTo(&old);
    auto putBack = [&] { old.SwitchTo(&Bitmap); };  // image, format, alpha flag and channel
    const bool isAlpha = old.IsAlpha();
    Bitmap.SetOrigin(origin);
    if (!Bitmap.Allocate(old.Width(), old.Height(), NewFormat)) {
        putBack();
        return false;
    }
    try {
        ConvertInto(old, Bitmap);
    } catch (...) {
        Bitmap.FreeImage(true);
        putBack();
        throw;
    }
    Bitmap.SetIsAlpha(isAlpha);
    if (old.AlphaChannelOpt()) Bitmap.ReplaceAlphaChannel(old.DetachAlphaChannel(false));
    Bitmap.Changed();
    return true;
}

void InstallPixelFormatConversion() {
    SetPixelFormatConversion([](TRSBitmap& Bitmap, TRSPixelFormat NewFormat) {
        return ConvertPixelFormat(Bitmap, NewFormat);
    });
}

} // namespace rs
