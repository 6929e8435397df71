// Blend operations. Each operation is one small kernel type:
//  - a channel operation has `Apply(s, d)`, the result of one channel; it works alike on
//    blue, green and red, so its rows are blended as one run of 3 x Count bytes. The
//    operations that divide by a pixel value or need real arithmetic set kTable and are
//    looked up in a 256 x 256 table built from Apply on first use (index s * 256 + d);
//  - a pixel operation has `Pixel(s, d, Row, ctx)` and rewrites the whole pixel.
// The templates below turn a kernel into the single-pixel routine, the row kernel and the
// weighted row kernel; one table per form, indexed by the operation's ordinal, dispatches.
#include "rsblend.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "rscolorconv.h"
#include "rssettings.h"
#include "rsstartup.h"

namespace rs {

// ---------------------------------------------------------------------------
// YCbCr

namespace {

// The conversion formulas, written once over the floating type. The results are those of
// extended precision (long double); double evaluations only steer (see TruncByte).
template <class T> struct TYCbCrFormulas {
    static T Y(T R, T G, T B) { return T(0.299L) * R + T(0.587L) * G + T(0.114L) * B; }
    static T Cb(T R, T G, T B) { return T(-0.16874L) * R - T(0.33126L) * G + T(0.5L) * B + T(128); }
    static T Cr(T R, T G, T B) { return T(0.5L) * R - T(0.41869L) * G - T(0.08131L) * B + T(128); }
    // cb and cr are the chroma values less 128.
    static T R(T y, T, T cr) { return y + T(1.402L) * cr; }
    static T G(T y, T cb, T cr) { return y - T(0.34414L) * cb - T(0.71414L) * cr; }
    static T B(T y, T cb, T) { return y + T(1.772L) * cb; }
};

// Trunc of Formula's value in extended precision, limited to 0..255. Formula(T) evaluates
// in the type T. The double value lies within 1e-5 of the exact one for any Integer inputs,
// so it decides wherever it is farther than that from an integer; only near an integer is
// the (slower) extended evaluation needed to truncate as extended precision does.
template <class F> int32_t TruncByte(F Formula) {
    constexpr double kMargin = 1e-5;
    const double v = Formula(0.0);
    if (v < 1.0 - kMargin)
        return 0;
    if (v > 255.0 + kMargin)
        return 255;
    const auto t = static_cast<int32_t>(v);
    const double frac = v - t;
    if (frac > kMargin && frac < 1.0 - kMargin)
        return t;
    const long double e = Formula(0.0L);
    if (e <= -1.0L)
        return 0;
    if (e >= 256.0L)
        return 255;
    return ClampByte(static_cast<int32_t>(e));
}

// Y, Cb and Cr of the channel values R, G, B (0..255).
int32_t YOf(int32_t R, int32_t G, int32_t B) {
    return TruncByte([=](auto z) { return TYCbCrFormulas<decltype(z)>::Y(R, G, B); });
}
int32_t CbOf(int32_t R, int32_t G, int32_t B) {
    return TruncByte([=](auto z) { return TYCbCrFormulas<decltype(z)>::Cb(R, G, B); });
}
int32_t CrOf(int32_t R, int32_t G, int32_t B) {
    return TruncByte([=](auto z) { return TYCbCrFormulas<decltype(z)>::Cr(R, G, B); });
}

} // namespace

void RGBToYCbCr(int32_t& Y, int32_t& Cb, int32_t& Cr, int32_t Color) {
    const auto u = static_cast<uint32_t>(Color);
    const int32_t R = (u >> 16) & 0xFF, G = (u >> 8) & 0xFF, B = u & 0xFF;
    Y = YOf(R, G, B);
    Cb = CbOf(R, G, B);
    Cr = CrOf(R, G, B);
}

void YCbCrToRGB(TRGB& Pixel, int32_t Y, int32_t Cb, int32_t Cr) {
    // Chroma less 128 in the floating type, so that no Integer input can overflow.
    const auto part = [=](auto formula) {
        return static_cast<uint8_t>(TruncByte([=](auto z) {
            using T = decltype(z);
            return formula(T(Y), T(Cb) - T(128), T(Cr) - T(128));
        }));
    };
    Pixel.r = part([](auto y, auto cb, auto cr) { return TYCbCrFormulas<decltype(y)>::R(y, cb, cr); });
    Pixel.g = part([](auto y, auto cb, auto cr) { return TYCbCrFormulas<decltype(y)>::G(y, cb, cr); });
    Pixel.b = part([](auto y, auto cb, auto cr) { return TYCbCrFormulas<decltype(y)>::B(y, cb, cr); });
}

namespace {

using u8 = uint8_t;

constexpr u8 Min255(int32_t v) {
    return static_cast<u8>(v > 255 ? 255 : v);
}
constexpr u8 Max0(int32_t v) {
    return static_cast<u8>(v < 0 ? 0 : v);
}
constexpr int32_t Abs(int32_t v) {
    return v < 0 ? -v : v;
}

// What a kernel may need besides the two pixels, read once per call.
struct TBlendContext {
    const u8* Table = nullptr;                        // the 256 x 256 table of a kTable channel operation
    int32_t RedCoef = 0, GreenCoef = 0, BlueCoef = 0; // grey weights, per cent
};

// ---------------------------------------------------------------------------
// Channel operations: Apply(s, d) with s the source and d the destination value.

struct KAdd {
    static constexpr u8 Apply(int32_t s, int32_t d) { return Min255(d + s); }
};
struct KSub {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(Abs(d - s)); }
};
struct KDiv {
    static constexpr bool kTable = true;
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(d / (s > 1 ? s : 1)); }
};
struct KMul {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>((s * d) >> 8); }
};
struct KOR {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(d | s); }
};
struct KAND {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(d & s); }
};
struct KXOR {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(d ^ s); }
};
struct KMAX {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(d > s ? d : s); }
};
struct KMIN {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(d < s ? d : s); }
};
struct KAverage {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>((d + s) >> 1); }
};
// Trunc(255 - (255 - d)(255 - s) / 255): with p = (255 - d)(255 - s) the value is
// (65025 - p) / 255 >= 0, so integer division gives the same truncation exactly.
struct KScreen {
    static constexpr u8 Apply(int32_t s, int32_t d) {
        return static_cast<u8>((65025 - (255 - d) * (255 - s)) / 255);
    }
};
struct KNegation {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(255 - Abs(255 - s - d)); }
};
struct KExclusion {
    static constexpr u8 Apply(int32_t s, int32_t d) { return static_cast<u8>(s + d - ((s * d) >> 7)); }
};
constexpr u8 MultiplyOrScreen(bool multiply, int32_t s, int32_t d) {
    return static_cast<u8>(multiply ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7));
}
struct KOverlay {
    static constexpr u8 Apply(int32_t s, int32_t d) { return MultiplyOrScreen(d < 128, s, d); }
};
struct KHardLight {
    static constexpr u8 Apply(int32_t s, int32_t d) { return MultiplyOrScreen(s < 128, s, d); }
};
struct KSoftLight {
    static constexpr bool kTable = true;
    static u8 Apply(int32_t s, int32_t d);
};
struct KXFader {
    static constexpr u8 Apply(int32_t s, int32_t d) {
        const int32_t p = (s * d) >> 8, q = ((255 - d) * (255 - s)) >> 8;
        return static_cast<u8>(p + (((255 - q - p) * d) >> 8));
    }
};
struct KColorEdge {
    static constexpr bool kTable = true;
    static constexpr u8 Apply(int32_t s, int32_t d) { return s == 255 ? 255 : Min255((d * 256) / (255 - s)); }
};
struct KColorBurn {
    static constexpr bool kTable = true;
    static constexpr u8 Apply(int32_t s, int32_t d) { return s == 0 ? 0 : Max0(255 - ((255 - d) * 256) / s); }
};
struct KSoftDodge {
    static constexpr bool kTable = true;
    static constexpr u8 Apply(int32_t s, int32_t d) {
        if (s + d < 256)
            return s == 255 ? 255 : Min255((d * 128) / (255 - s));
        return Max0(255 - ((255 - s) * 128) / d); // d >= 1 here since s <= 255
    }
};
struct KReflect {
    static constexpr bool kTable = true;
    static constexpr u8 Apply(int32_t s, int32_t d) { return s == 255 ? 255 : Min255((d * d) / (255 - s)); }
};
struct KFreeze {
    static constexpr bool kTable = true;
    static constexpr u8 Apply(int32_t s, int32_t d) {
        return s == 0 ? 0 : Max0(255 - ((255 - d) * (255 - d)) / s);
    }
};
// The operations that are another one with source and destination exchanged.
template <class K> struct KSwapped {
    static constexpr bool kTable = true;
    static constexpr u8 Apply(int32_t s, int32_t d) { return K::Apply(d, s); }
};
using KInverseColorDodge = KSwapped<KColorEdge>;
using KInverseColorBurn = KSwapped<KColorBurn>;
using KSoftBurn = KSwapped<KSoftDodge>;
using KGlow = KSwapped<KReflect>;
using KEat = KSwapped<KFreeze>;

struct KSubtractive {
    static constexpr u8 Apply(int32_t s, int32_t d) { return ClampByte(d + s - 256); }
};
// min(255, T[s] + T[d]) with T the start chain's cosine ramp; kept as a table so that the
// ramp is read once, when the table is built.
struct KInterpolation {
    static constexpr bool kTable = true;
    static u8 Apply(int32_t s, int32_t d) {
        const auto& T = GetCosineRamp();
        return Min255(T[s] + T[d]);
    }
};
struct KStamp {
    static constexpr u8 Apply(int32_t s, int32_t d) { return ClampByte(d + 2 * s - 256); }
};

u8 KSoftLight::Apply(int32_t s, int32_t d) {
    const double a = s / 255.0, b = d / 255.0;
    const double x = a < 0.5 ? (1.0 - 2.0 * a) * b * b + 2.0 * a * b
                             : std::sqrt(b) * (2.0 * a - 1.0) + 2.0 * b * (1.0 - a);
    return ClampByte(static_cast<int32_t>(x * 255.0));
}

template <class K>
concept ChannelKernel = requires(int32_t s, int32_t d) {
    { K::Apply(s, d) } -> std::same_as<u8>;
};

template <class K> constexpr bool UsesTable() {
    if constexpr (requires { K::kTable; })
        return K::kTable;
    else
        return false;
}

// The 256 x 256 results of a channel operation, built on first use. The builder is a plain
// (not constexpr) function: from a lambda the compiler tried to evaluate all 65536 results of
// every table at compile time, over half of this file's compile time.
template <class K> std::array<u8, 65536> BuildChannelTable() {
    std::array<u8, 65536> t{};
    for (int32_t s = 0; s < 256; ++s)
        for (int32_t d = 0; d < 256; ++d)
            t[static_cast<size_t>((s << 8) | d)] = K::Apply(s, d);
    return t;
}

template <class K> const u8* ChannelTable() {
    static const std::array<u8, 65536> table = BuildChannelTable<K>();
    return table.data();
}

// ---------------------------------------------------------------------------
// Pixel operations: Pixel(s, d, Row, ctx) rewrites d; s is a copy, never d itself.

struct KNormal {
    static void Pixel(const TRGB& s, TRGB& d, int32_t, const TBlendContext&) { d = s; }
};
struct KStereoColor : KNormal {};
struct KRed {
    static void Pixel(const TRGB& s, TRGB& d, int32_t, const TBlendContext&) { d.r = s.r; }
};
struct KGreen {
    static void Pixel(const TRGB& s, TRGB& d, int32_t, const TBlendContext&) { d.g = s.g; }
};
struct KBlue {
    static void Pixel(const TRGB& s, TRGB& d, int32_t, const TBlendContext&) { d.b = s.b; }
};

// The HSL group: which of hue, saturation and lightness come from the source.
template <bool HueOfSrc, bool SatOfSrc, bool LightOfSrc> struct KHSL {
    static void Pixel(const TRGB& s, TRGB& d, int32_t, const TBlendContext&) {
        double hs, ss, ls, hd, sd, ld;
        RGBToHSL(hs, ss, ls, s);
        RGBToHSL(hd, sd, ld, d);
        HSLToRGB(d, HueOfSrc ? hs : hd, SatOfSrc ? ss : sd, LightOfSrc ? ls : ld);
    }
};
using KHue = KHSL<true, false, false>;
using KSaturation = KHSL<false, true, false>;
using KColor = KHSL<true, true, false>;
using KLuminosity = KHSL<false, false, true>;

struct KStereoBW {
    static constexpr bool kCoefs = true;
    static u8 Grey(const TRGB& p, const TBlendContext& c) {
        const int64_t v =
            (int64_t{p.r} * c.RedCoef + int64_t{p.g} * c.GreenCoef + int64_t{p.b} * c.BlueCoef) / 100;
        return static_cast<u8>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    static void Pixel(const TRGB& s, TRGB& d, int32_t, const TBlendContext& c) {
        d.r = Grey(d, c);
        d.g = d.b = Grey(s, c);
    }
};

struct KStereoColorDubois {
    // ClampByte(Round(v)), Round taking halves to the even neighbour: what is not above 0
    // rounds to 0 or below, what is 255.5 or more to 256 or above.
    static u8 Channel(double v) {
        if (!(v > 0.0))
            return 0;
        if (v >= 255.5)
            return 255;
        const auto t = static_cast<int32_t>(v);
        const double frac = v - t;
        return static_cast<u8>(frac > 0.5 || (frac == 0.5 && (t & 1)) ? t + 1 : t);
    }
    static void Pixel(const TRGB& s, TRGB& d, int32_t, const TBlendContext&) {
        const double dr = d.r, dg = d.g, db = d.b, sr = s.r, sg = s.g, sb = s.b;
        const double R =
            0.4561 * dr + 0.500484 * dg + 0.176381 * db - 0.0434706 * sr - 0.0879388 * sg - 0.00155529 * sb;
        const double G =
            -0.0400822 * dr - 0.0378246 * dg - 0.0157589 * db + 0.378476 * sr + 0.73364 * sg - 0.0184503 * sb;
        const double B =
            -0.0152161 * dr - 0.0205971 * dg - 0.00546856 * db - 0.0721527 * sr - 0.112961 * sg + 1.2264 * sb;
        d.r = Channel(R);
        d.g = Channel(G);
        d.b = Channel(B);
    }
};

template <int32_t Parity> struct KStereoRows {
    static constexpr int32_t kParity = Parity;
    static void Pixel(const TRGB& s, TRGB& d, int32_t Row, const TBlendContext&) {
        if ((Row & 1) == Parity)
            d = s;
    }
};
using KStereoEven = KStereoRows<0>;
using KStereoOdd = KStereoRows<1>;

struct KLuminosity2 {
    static void Pixel(const TRGB& s, TRGB& d, int32_t, const TBlendContext&) {
        // Only the parts that the result takes are computed.
        YCbCrToRGB(d, YOf(s.r, s.g, s.b), CbOf(d.r, d.g, d.b), CrOf(d.r, d.g, d.b));
    }
};

// Operation values of 44 and more.
struct KNone {
    static void Pixel(const TRGB&, TRGB&, int32_t, const TBlendContext&) {}
};

// ---------------------------------------------------------------------------
// From kernels to routines.

template <class K> TBlendContext MakeContext() {
    TBlendContext c;
    if constexpr (ChannelKernel<K>) {
        if constexpr (UsesTable<K>())
            c.Table = ChannelTable<K>();
    } else if constexpr (requires { K::kCoefs; }) {
        const TRSRastrumGlobalSettings* g = GetGlobalSettings();
        c.RedCoef = g->RedToGrayCoef();
        c.GreenCoef = g->GreenToGrayCoef();
        c.BlueCoef = g->BlueToGrayCoef();
    }
    return c;
}

template <class K> inline u8 ChannelOf(int32_t s, int32_t d, const TBlendContext& c) {
    if constexpr (UsesTable<K>())
        return c.Table[(s << 8) | d];
    else
        return K::Apply(s, d);
}

// One pixel: a copy of the source, then the kernel.
template <class K> inline void PixelOf(const TRGB& Src, TRGB& Dst, int32_t Row, const TBlendContext& c) {
    if constexpr (ChannelKernel<K>) {
        Dst.b = ChannelOf<K>(Src.b, Dst.b, c);
        Dst.g = ChannelOf<K>(Src.g, Dst.g, c);
        Dst.r = ChannelOf<K>(Src.r, Dst.r, c);
    } else {
        const TRGB s = Src;
        K::Pixel(s, Dst, Row, c);
    }
}

template <class K> void BlendOne(const TRGB* Src, TRGB* Dst, int32_t Row) {
    PixelOf<K>(*Src, *Dst, Row, MakeContext<K>());
}

template <class K> void RowOf(const TRGB* Src, TRGB* Dst, int32_t Count, int32_t Row) {
    if (Count <= 0)
        return;
    const TBlendContext c = MakeContext<K>();
    if constexpr (ChannelKernel<K>) {
        // Channels are independent and alike: one run of bytes.
        const u8* s = reinterpret_cast<const u8*>(Src);
        u8* d = reinterpret_cast<u8*>(Dst);
        const size_t n = static_cast<size_t>(Count) * 3;
        if constexpr (UsesTable<K>()) {
            const u8* t = c.Table;
            for (size_t i = 0; i < n; ++i)
                d[i] = t[(size_t{s[i]} << 8) | d[i]];
        } else {
            for (size_t i = 0; i < n; ++i)
                d[i] = K::Apply(s[i], d[i]);
        }
    } else if constexpr (std::is_same_v<K, KNormal> || std::is_same_v<K, KStereoColor>) {
        if (Src != Dst)
            std::memmove(Dst, Src, static_cast<size_t>(Count) * sizeof(TRGB));
    } else if constexpr (std::is_same_v<K, KStereoEven> || std::is_same_v<K, KStereoOdd>) {
        // The row's parity decides for the whole row.
        if ((Row & 1) == K::kParity && Src != Dst)
            std::memmove(Dst, Src, static_cast<size_t>(Count) * sizeof(TRGB));
    } else if constexpr (std::is_same_v<K, KNone>) {
    } else {
        for (int32_t i = 0; i < Count; ++i)
            PixelOf<K>(Src[i], Dst[i], Row, c);
    }
}

// Weight policies of the weighted rows.
struct TWeightArray {
    const u8* W;
    u8 operator[](int32_t i) const { return W[i]; }
};
struct TWeightConst {
    u8 W;
    u8 operator[](int32_t) const { return W; }
};

// The blended pixels of a chunk are made by the row kernel into a buffer on the stack, then
// mixed into the destination by their weights; the source chunk is read before the
// destination chunk is written, so the rows may be the same.
template <class K, class TWeights>
void WeightedRowOf(const TRGB* Src, TRGB* Dst, TWeights Weights, int32_t Count, int32_t Row) {
    if constexpr (!std::is_same_v<K, KNone>) {
        constexpr int32_t kChunk = 256;
        TRGB t[kChunk];
        u8 wb[3 * kChunk];
        for (int32_t x0 = 0; x0 < Count; x0 += kChunk) {
            const int32_t n = std::min(kChunk, Count - x0);
            std::memcpy(t, Dst + x0, static_cast<size_t>(n) * sizeof(TRGB));
            RowOf<K>(Src + x0, t, n, Row);
            // The weights spread to one per byte, so that the mix is one plain byte loop.
            for (int32_t i = 0; i < n; ++i)
                wb[3 * i] = wb[3 * i + 1] = wb[3 * i + 2] = Weights[x0 + i];
            u8* d = reinterpret_cast<u8*>(Dst + x0);
            const u8* tb = reinterpret_cast<const u8*>(t);
            for (int32_t k = 0; k < 3 * n; ++k)
                d[k] = MixByWeight(d[k], tb[k], wb[k]);
        }
    }
}

template <class K>
void WeightedRowArray(const TRGB* Src, TRGB* Dst, const uint8_t* Weights, int32_t Count, int32_t Row) {
    WeightedRowOf<K>(Src, Dst, TWeightArray{Weights}, Count, Row);
}

// The kernels in the order of TRSRenderOperation, then the no-op for other values.
using TKernels = std::tuple<KNormal, KAdd, KSub, KDiv, KMul, KOR, KAND, KXOR, KMAX, KMIN, KAverage, KScreen,
                            KNegation, KExclusion, KOverlay, KHardLight, KSoftLight, KXFader, KColorEdge,
                            KColorBurn, KInverseColorDodge, KInverseColorBurn, KSoftDodge, KSoftBurn,
                            KReflect, KGlow, KFreeze, KEat, KSubtractive, KInterpolation, KStamp, KRed,
                            KGreen, KBlue, KHue, KSaturation, KColor, KLuminosity, KStereoBW, KStereoColor,
                            KStereoColorDubois, KStereoEven, KStereoOdd, KLuminosity2, KNone>;
static_assert(std::tuple_size_v<TKernels> == TRSRenderOperationCount + 1);

using TBlendOneProc = void (*)(const TRGB*, TRGB*, int32_t);

template <size_t... I> constexpr auto MakeTables(std::index_sequence<I...>) {
    return std::make_tuple(
        std::array<TBlendOneProc, sizeof...(I)>{&BlendOne<std::tuple_element_t<I, TKernels>>...},
        std::array<TRSBlendRowProc, sizeof...(I)>{&RowOf<std::tuple_element_t<I, TKernels>>...},
        std::array<TRSBlendRowWeightedProc, sizeof...(I)>{
            &WeightedRowArray<std::tuple_element_t<I, TKernels>>...});
}
constexpr auto kTables = MakeTables(std::make_index_sequence<std::tuple_size_v<TKernels>>{});
constexpr auto& kOneProcs = std::get<0>(kTables);
constexpr auto& kRowProcs = std::get<1>(kTables);
constexpr auto& kWeightedProcs = std::get<2>(kTables);

// The table slot of Operation; values outside the enumeration go to the no-op.
size_t Slot(TRSRenderOperation Operation) {
    const auto v = static_cast<size_t>(Operation);
    return v < static_cast<size_t>(TRSRenderOperationCount) ? v
                                                            : static_cast<size_t>(TRSRenderOperationCount);
}

template <size_t... I>
void ConstWeightRow(size_t slot, const TRGB* Src, TRGB* Dst, u8 W, int32_t Count, int32_t Row,
                    std::index_sequence<I...>) {
    using TProc = void (*)(const TRGB*, TRGB*, TWeightConst, int32_t, int32_t);
    static constexpr TProc procs[] = {&WeightedRowOf<std::tuple_element_t<I, TKernels>, TWeightConst>...};
    procs[slot](Src, Dst, TWeightConst{W}, Count, Row);
}

} // namespace

void BlendPixel(const TRGB* Src, TRGB* Dst, TRSRenderOperation Operation, int32_t Row) {
    kOneProcs[Slot(Operation)](Src, Dst, Row);
}

TRSBlendRowProc GetBlendRowProc(TRSRenderOperation Operation) {
    return kRowProcs[Slot(Operation)];
}

TRSBlendRowWeightedProc GetBlendRowWeightedProc(TRSRenderOperation Operation) {
    return kWeightedProcs[Slot(Operation)];
}

void BlendRow(const TRGB* Src, TRGB* Dst, int32_t Count, TRSRenderOperation Operation, int32_t Row) {
    if (Count > 0)
        GetBlendRowProc(Operation)(Src, Dst, Count, Row);
}

void BlendRowWeighted(const TRGB* Src, TRGB* Dst, const uint8_t* Weights, int32_t Count,
                      TRSRenderOperation Operation, int32_t Row) {
    if (Count > 0)
        GetBlendRowWeightedProc(Operation)(Src, Dst, Weights, Count, Row);
}

void BlendRowConstWeight(const TRGB* Src, TRGB* Dst, uint8_t Weight, int32_t Count,
                         TRSRenderOperation Operation, int32_t Row) {
    if (Count <= 0 || Weight == 0)
        return;
    ConstWeightRow(Slot(Operation), Src, Dst, Weight, Count, Row,
                   std::make_index_sequence<std::tuple_size_v<TKernels>>{});
}

} // namespace rs
