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
#include "rscolorconv.h"
#include "rsconvertcolor.h"
#include "rsdibhelpers.h"
#include "rsmessages.h"
#include "rsquantizer.h"
#include "rsrowengine.h"
#include "rssettings.h"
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
constexpr int Ord(TRSPixelFormat f) {
    return static_cast<int>(f);
}
static_assert(Ord(rs32RGB) == kFormats - 1);

// ---------------------------------------------------------------------------
// Row kernels of the pairs with a rule of their own. Pairs with rs24RGB on either side are
// the pivot routines of the formats' records (rspixelrows.h), except the stretch of grey
// sources into rs24RGB, which their pivot routine does when the context asks for it.

using TCtx = TRSRowContext;
using TRowFn = TRSRowRoutine;
using namespace convdetail;

// Whether a pair's rule first converts the source itself into rs24RGB (CopyAndConvertFormat
// then changes the caller's source).
enum class TVia24 : uint8_t { Never, Always, ForThreshold };

struct TKernels {
    TRowFn fn[kFormats][kFormats] = {};
    TVia24 via24[kFormats][kFormats] = {};
    TRowFn& operator()(TRSPixelFormat from, TRSPixelFormat to) { return fn[Ord(from)][Ord(to)]; }
    TVia24& Via24(TRSPixelFormat from, TRSPixelFormat to) { return via24[Ord(from)][Ord(to)]; }
};

TKernels BuildKernels() {
    TKernels k;
    // ---- rs1g ----
    k(rs1g, rs8p) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x)
            d[x] = BitAt(s, x);
    };
    k(rs1g, rs8g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x)
            d[x] = BitAt(s, x) ? 255 : 0;
    };
    k(rs1g, rs16g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x)
            Store<uint16_t>(d + 2 * x, BitAt(s, x) ? 65535 : 0);
    };
    k(rs1g, rs32f) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x)
            Store<float>(d + 4 * x, BitAt(s, x) ? 1.0f : 0.0f);
    };
    k(rs1g, rs48RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x) {
            const uint16_t v = BitAt(s, x) ? 65535 : 0;
            Put48(d + 6 * x, v, v, v);
        }
    };
    k(rs1g, rs32RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        for (int32_t x = 0; x < w; ++x)
            Put32(d + 4 * x, Grey3(BitAt(s, x) ? 255 : 0));
    };
    // ---- rs8p ----
    k(rs8p, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx& c) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level8(c.Weights.Grey(PalAt(c, s[x]))); });
    };
    k(rs8p, rs8g) = RS_PIXEL_KERNEL(1, 1, *d = c.Weights.Grey(PalAt(c, *s)));
    k(rs8p, rs16g) = RS_PIXEL_KERNEL(1, 2, Store<uint16_t>(d, Grey16From8(PalAt(c, *s))));
    k(rs8p, rs32f) = RS_PIXEL_KERNEL(1, 4, {
        const TRGB p = PalAt(c, *s);
        Store<float>(d, GreyFFrom8(p.r, p.g, p.b));
    });
    k(rs8p, rs48RGB) = RS_PIXEL_KERNEL(1, 6, {
        const TRGB p = PalAt(c, *s);
        Put48(d, static_cast<uint16_t>(p.r * 257), static_cast<uint16_t>(p.g * 257),
              static_cast<uint16_t>(p.b * 257));
    });
    k(rs8p, rs32RGB) = RS_PIXEL_KERNEL(1, 4, Put32(d, PalAt(c, *s)));
    // ---- rs8g ----
    k(rs8g, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx&) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level8(s[x]); });
    };
    k(rs8g, rs8p) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        std::memcpy(d, s, w);
    };
    k(rs8g, rs16g) = RS_PIXEL_KERNEL(1, 2, Store<uint16_t>(d, static_cast<uint16_t>(*s * 257)));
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
    k(rs16g, rs32f) = RS_PIXEL_KERNEL(2, 4, Store<float>(d, static_cast<float>(Load<uint16_t>(s) / 65535.0)));
    k(rs16g, rs48RGB) = RS_PIXEL_KERNEL(2, 6, {
        const uint16_t v = Load<uint16_t>(s);
        Put48(d, v, v, v);
    });
    k(rs16g, rs32RGB) = RS_PIXEL_KERNEL(2, 4, Put32(d, Grey3(static_cast<uint8_t>(Load<uint16_t>(s) >> 8))));
    // ---- rs32f ----
    k(rs32f, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx&) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level8(FloatToByte(Load<float>(s + 4 * x))); });
    };
    k(rs32f, rs8p) = RS_PIXEL_KERNEL(4, 1, *d = FloatToByte(Load<float>(s)));
    k(rs32f, rs8g) = k(rs32f, rs8p);
    k(rs32f, rs16g) = RS_PIXEL_KERNEL(4, 2, Store<uint16_t>(d, FloatToWord(Load<float>(s))));
    k(rs32f, rs48RGB) = RS_PIXEL_KERNEL(4, 6, {
        const uint16_t v = FloatToWord(Load<float>(s));
        Put48(d, v, v, v);
    });
    k(rs32f, rs32RGB) = RS_PIXEL_KERNEL(4, 4, Put32(d, Grey3(FloatToByte(Load<float>(s)))));
    // ---- rsCMYK ----
    k(rsCMYK, rs32RGB) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t, const TCtx&) {
        // Converted in place: the 24-bit pixels fill the front of the row, then spread out
        // from the end so no pixel is overwritten before it is read.
        CMYKRowToRGB(s, d, w, nullptr);
        for (int32_t x = w - 1; x >= 0; --x) {
            const TRGB p{d[3 * x], d[3 * x + 1], d[3 * x + 2]};
            Put32(d + 4 * x, p);
        }
    };
    // ---- rs48RGB ----
    k(rs48RGB, rs1g) = [](const uint8_t* s, uint8_t* d, int32_t w, int32_t y, const TCtx& c) {
        OrderedRow(d, w, y, [&](int32_t x) { return Level8(c.Weights.Grey(Rgb48To24(s + 6 * x))); });
    };
    k(rs48RGB, rs8g) = RS_PIXEL_KERNEL(6, 1, *d = c.Weights.Grey(Rgb48To24(s)));
    k(rs48RGB, rs16g) = RS_PIXEL_KERNEL(
        6, 2,
        Store<uint16_t>(d, Grey16From16(Load<uint16_t>(s), Load<uint16_t>(s + 2), Load<uint16_t>(s + 4))));
    k(rs48RGB, rs32f) = RS_PIXEL_KERNEL(6, 4, {
        const TRGB p = Rgb48To24(s);
        Store<float>(d, GreyFFrom8(p.r, p.g, p.b));
    });
    k(rs48RGB, rs32RGB) = RS_PIXEL_KERNEL(6, 4, Put32(d, Rgb48To24(s)));
    // ---- rsCIELab ----
    k(rsCIELab, rs32RGB) = RS_PIXEL_KERNEL(3, 4, {
        TRGB p;
        CIELabToRGB(p, TCIELab{s[0], static_cast<int8_t>(s[1]), static_cast<int8_t>(s[2])});
        Put32(d, p);
    });
    // ---- pairs that convert the source into rs24RGB first ----
    for (int f = 1; f < kFormats; ++f) {
        const auto from = static_cast<TRSPixelFormat>(f);
        const TRSPixelKind kind = PixelLayout(from).Kind;
        const bool levels = kind == TRSPixelKind::rspkBilevel || kind == TRSPixelKind::rspkIndexed ||
                            kind == TRSPixelKind::rspkGrey || kind == TRSPixelKind::rspkFloat;
        if (levels) {
            k.Via24(from, rsCMYK) = TVia24::Always;
            k.Via24(from, rsCIELab) = TVia24::Always;
        }
    }
    for (int t = 1; t < kFormats; ++t) {
        const auto to = static_cast<TRSPixelFormat>(t);
        if (to != rs24RGB && to != rs32RGB) {
            k.Via24(rsCMYK, to) = TVia24::Always;
            k.Via24(rsCIELab, to) = TVia24::Always;
        }
        if (to != rs24RGB)
            k.Via24(rs32RGB, to) = TVia24::Always;
    }
    k.Via24(rs48RGB, rs8p) = k.Via24(rs48RGB, rsCMYK) = k.Via24(rs48RGB, rsCIELab) = TVia24::Always;
    k.Via24(rs48RGB, rs1g) = TVia24::ForThreshold;
    // ---- the pivot: every format into and out of rs24RGB ----
    for (int f = 0; f < kFormats; ++f) {
        const TRSPixelRows& r = PixelRows(static_cast<TRSPixelFormat>(f));
        if (f == Ord(rs24RGB))
            continue;
        k.fn[f][Ord(rs24RGB)] = r.ToPivot;
        k.fn[Ord(rs24RGB)][f] = r.FromPivot;
    }
    return k;
}

#undef RS_PIXEL_KERNEL

const TKernels& Kernels() {
    static const TKernels k = BuildKernels();
    return k;
}

// ---------------------------------------------------------------------------
// Row loops

// Runs Fn(y, SrcRow, DstRow) for every row, each row of D written whole.
template <class Fn> void ForEachRowPair(TRSBitmap& S, TRSBitmap& D, Fn fn) {
    TRSRowJob job(0, S.Height(), S.Width());
    job.Reads(&S).Writes(&D);
    job.ForEachRow([&](int32_t y) {
        const auto* s = static_cast<const uint8_t*>(S.GetScanLine(y));
        auto* d = static_cast<uint8_t*>(D.GetScanLine(y));
        if (s && d)
            fn(y, s, d);
    });
}

void RunKernel(TRSBitmap& S, TRSBitmap& D, TRowFn fn, const TCtx& c) {
    const int32_t w = S.Width();
    ForEachRowPair(S, D, [&](int32_t y, const uint8_t* s, uint8_t* d) { fn(s, d, w, y, c); });
}

// Through a 24-bit row buffer (one per band): the source row is read before the target
// row is fetched, so file storage needs one window of each at a time.
void RunPivot(TRSBitmap& S, TRSBitmap& D, TRowFn toRGB, TRowFn fromRGB, const TCtx& c) {
    const int32_t w = S.Width();
    TRSRowJob job(0, S.Height(), w);
    job.Reads(&S).Writes(&D);
    job.Run([&](TRSRowBand& band) {
        std::vector<uint8_t> buf(static_cast<size_t>(w) * 3);
        for (int32_t y = band.First; y < band.First + band.Count; ++y) {
            if (const auto* s = static_cast<const uint8_t*>(S.GetScanLine(y))) {
                toRGB(s, buf.data(), w, y, c);
                if (auto* d = static_cast<uint8_t*>(D.GetScanLine(y)))
                    fromRGB(buf.data(), d, w, y, c);
            }
            if (!band.Done())
                return;
        }
    });
}

void SetGreyPalette(TRSBitmap& D) {
    TRGB* p = D.PaletteBuffer();
    const int32_t n = std::min(D.PaletteLength(), 256);
    for (int32_t i = 0; i < n; ++i)
        p[i] = Grey3(static_cast<uint8_t>(i));
}

void ConvertInto(TRSBitmap& S, TRSBitmap& D);

// Palette target from a colour image: the quantiser on an rs24RGB image (a temporary one
// for other formats), all 256 map entries as the palette, each pixel its index.
void QuantizeInto(TRSBitmap& S, TRSBitmap& D) {
    TRSBitmap tmp;
    TRSBitmap* src = &S;
    if (S.PixelFormat() != rs24RGB) {
        tmp.SetMinFileSize(S.MinFileSize());
        if (!tmp.Allocate(S.Width(), S.Height(), rs24RGB))
            throw EOutOfMemory(SOutOfMemory());
        ConvertInto(S, tmp);
        src = &tmp;
    }
    std::array<TRGB, 256> map{};
    const int32_t ncol = std::clamp(D.PaletteUsed(), 1, 256);
    TRSQuantizer q(src, std::span<TRGB>(map), ncol);
    if (TRGB* p = D.PaletteBuffer())
        std::copy_n(map.begin(), std::min<int32_t>(D.PaletteLength(), 256), p);
    const int32_t w = S.Width();
    ForEachRowPair(*src, D, [&](int32_t, const uint8_t* s, uint8_t* d) {
        q.GetRGBIndexes(reinterpret_cast<const TRGB*>(s), d, w);
    });
}

// Fills D (allocated in its format, same size) from S without changing S.
void ConvertInto(TRSBitmap& S, TRSBitmap& D) {
    const TRSPixelFormat sf = S.PixelFormat(), df = D.PixelFormat();
    if (sf == df || sf == rsNull || df == rsNull || S.IsEmpty() || D.IsEmpty())
        return;
    if (S.Width() != D.Width() || S.Height() != D.Height())
        return;
    TRSRowAccess readOnly(S, kRowsRead);

    if (df == rs1g) {
        TProgressRec noEvent;
        switch (D.DefaultDitherMethod()) {
        case TRSDitherMethod::rsThreshold:
            ConvertToBWThreshold(S, D, kBWThresholdAverage, noEvent);
            return;
        case TRSDitherMethod::rsDithering:
            ConvertToBWFloydSteinberg(S, D, noEvent);
            return;
        case TRSDitherMethod::rsOrdered:
            break;
        }
    }
    if (df == rs8p) {
        // Bilevel and grey sources keep their levels as indices into a grey palette; colour
        // sources go to the quantiser.
        const TRSPixelKind kind = PixelLayout(sf).Kind;
        if (kind == TRSPixelKind::rspkBilevel) {
            if (TRGB* p = D.PaletteBuffer()) {
                p[0] = Grey3(0);
                p[1] = Grey3(255);
            }
        } else if (kind == TRSPixelKind::rspkGrey || kind == TRSPixelKind::rspkFloat) {
            SetGreyPalette(D);
        } else {
            QuantizeInto(S, D);
            return;
        }
    }

    TCtx c = TRSRowContext::Of(S);
    const bool greyTo24 = df == rs24RGB && PixelLayout(sf).Kind == TRSPixelKind::rspkGrey;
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
    const TKernels& k = Kernels();
    const TVia24 v = k.via24[Ord(sf)][Ord(df)];
    return v == TVia24::Always || (v == TVia24::ForThreshold && method == TRSDitherMethod::rsThreshold);
}

} // namespace

void CopyAndConvertFormat(TRSBitmap& Dest, TRSBitmap& Source) {
    if (&Dest == &Source)
        return;
    if (Dest.Width() != Source.Width() || Dest.Height() != Source.Height())
        return;
    const TRSPixelFormat sf = Source.PixelFormat(), df = Dest.PixelFormat();
    if (sf != df && sf != rsNull && df != rsNull) {
        if (ConvertsSourceTo24(sf, df, Dest.DefaultDitherMethod()))
            ConvertPixelFormat(Source, rs24RGB);
        ConvertInto(Source, Dest);
    }
    if (Source.HasAlphaChannel(false) && !Dest.IsAlpha())
        Dest.AlphaChannel()->AssignEx(Source.AlphaChannelOpt(), false);
    Dest.Changed();
}

bool ConvertPixelFormat(TRSBitmap& Bitmap, TRSPixelFormat NewFormat) {
    if (NewFormat == Bitmap.PixelFormat())
        return true;
    if (Bitmap.IsVirtual() || Bitmap.IsEmpty()) {
        Bitmap.SetPixelFormat(NewFormat); // only records the format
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
    auto putBack = [&] { old.SwitchTo(&Bitmap); }; // image, format, alpha flag and channel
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
    if (old.AlphaChannelOpt())
        Bitmap.ReplaceAlphaChannel(old.DetachAlphaChannel(false));
    Bitmap.Changed();
    return true;
}

void InstallPixelFormatConversion() {
    SetPixelFormatConversion(
        [](TRSBitmap& Bitmap, TRSPixelFormat NewFormat) { return ConvertPixelFormat(Bitmap, NewFormat); });
}

} // namespace rs
