#include "rscolorcurve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "classes.h"
#include "dialogs.h"
#include "graphics.h"
#include "rastrumview.h"
#include "richedit.h"
#include "rscpufeatures.h"
#include "rsdefs.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsrowengine.h"
#include "rstheme.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "syscolors.h"
#include "sysutils.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace rs {

namespace {

// Splits S at Sep; every piece trimmed.
std::vector<std::string> SplitTrimmed(const std::string& S, char Sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t at = S.find(Sep, start);
        out.push_back(Trim(
            std::string_view(S).substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos)
            return out;
        start = at + 1;
    }
}

// ---- mapping pixels through the tables ----

// One 256-entry table per byte of a pixel: blue, green, red and the fourth byte of a 32-bit
// pixel (the identity: that byte is kept).
using TPixelTables = std::array<std::array<uint8_t, 256>, 4>;
using TMapRow = void (*)(uint8_t*, int32_t, const TPixelTables&);

// Maps the W pixels of Bpp bytes at P in place (the fourth byte is left alone).
template <int32_t Bpp> void MapRowPlain(uint8_t* P, int32_t W, const TPixelTables& T) {
    for (int32_t x = 0; x < W; ++x, P += Bpp) {
        P[0] = T[0][P[0]];
        P[1] = T[1][P[1]];
        P[2] = T[2][P[2]];
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define RS_CURVE_VECTOR 1

// The channel (0 .. Bpp - 1) of byte I of a block whose first byte is of channel F.
constexpr uint32_t ChannelOf(uint32_t Bpp, uint32_t F, uint32_t I) {
    return (F + I) % Bpp;
}

// AVX2: 32 pixels at a time, without gathers (slow on many processors). Each 128-bit half of
// a register takes 16 pixels, the lower half one group of 16 and the upper half the next, so
// the in-half byte shuffles separate and rejoin both groups at once. The Bpp registers of a
// step hold the two groups' bytes 16 j .. 16 j + 15 (j = 0 .. Bpp - 1); byte shuffles pick
// each channel's 32 bytes into a plane of its own, a plane is looked up (below), and shuffles
// put the answers back in the pixels' order (the fourth byte of a 32-bit pixel from the
// pixels themselves). The pixels after the last whole step take the plain loop, so nothing
// past the row is read or written.
//
// A 256-entry look-up in 16 sixteen-byte slices: for slice k, x - 16 k is 0..15 for the bytes
// of that slice and 16 or more (with wrap-around) for all others; adding 0x70 with unsigned
// saturation keeps the first below 0x80 and takes the others to 0x80 or more, where the byte
// shuffle answers 0; the 16 answers are or-ed together.
template <int32_t Bpp> struct TShuffleTables {
    __m256i Slice[3][16];  // channel c's entries 16 k .. 16 k + 15, in both halves
    __m256i Split[3][Bpp]; // register j's bytes of channel c's plane (0x80: none)
    __m256i Join[Bpp][3];  // plane c's bytes of register j (0x80: none)
    __m256i Keep[Bpp];     // register j's bytes that are kept (the fourth bytes)
};

// The same 16 bytes in both halves of a register.
template <class TFill> [[gnu::target("avx2")]] __m256i Both(TFill Fill) {
    alignas(32) uint8_t b[32];
    for (int i = 0; i < 16; ++i)
        b[i] = b[i + 16] = Fill(i);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
}

template <int32_t Bpp>
[[gnu::target("avx2")]] void MakeShuffleTables(TShuffleTables<Bpp>& S, const TPixelTables& T) {
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 16; ++k)
            S.Slice[c][k] = Both([&](int i) { return T[c][16 * k + i]; });
    // Byte g of a group of 16 pixels is in register g / 16 at g % 16, of pixel g / Bpp and
    // channel g % Bpp.
    for (int j = 0; j < Bpp; ++j) {
        for (int c = 0; c < 3; ++c) {
            S.Split[c][j] = Both([&](int p) {
                const int g = Bpp * p + c;
                return static_cast<uint8_t>(g / 16 == j ? g % 16 : 0x80);
            });
            S.Join[j][c] = Both([&](int i) {
                const int g = 16 * j + i;
                return static_cast<uint8_t>(g % Bpp == c ? g / Bpp : 0x80);
            });
        }
        S.Keep[j] = Both([&](int i) { return static_cast<uint8_t>((16 * j + i) % Bpp >= 3 ? 0xFF : 0); });
    }
}

[[gnu::target("avx2")]] inline __m256i LookUpPlane(const __m256i* Slice, __m256i v) {
    const __m256i step = _mm256_set1_epi8(16), lift = _mm256_set1_epi8(0x70);
    __m256i r = _mm256_setzero_si256();
    for (int k = 0; k < 16; ++k) {
        r = _mm256_or_si256(r, _mm256_shuffle_epi8(Slice[k], _mm256_adds_epu8(v, lift)));
        v = _mm256_sub_epi8(v, step);
    }
    return r;
}

template <int32_t Bpp> [[gnu::target("avx2")]] void MapRowAvx2(uint8_t* P, int32_t W, const TPixelTables& T) {
    TShuffleTables<Bpp> s;
    MakeShuffleTables<Bpp>(s, T);
    constexpr int64_t group = 16 * Bpp;
    const int64_t n = int64_t{Bpp} * W;
    int64_t o = 0;
    for (; o + 2 * group <= n; o += 2 * group) {
        __m256i r[Bpp];
        for (int j = 0; j < Bpp; ++j)
            r[j] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(P + o + group + 16 * j),
                                       reinterpret_cast<const __m128i*>(P + o + 16 * j));
        __m256i plane[3];
        for (int c = 0; c < 3; ++c) {
            __m256i v = _mm256_shuffle_epi8(r[0], s.Split[c][0]);
            for (int j = 1; j < Bpp; ++j)
                v = _mm256_or_si256(v, _mm256_shuffle_epi8(r[j], s.Split[c][j]));
            plane[c] = LookUpPlane(s.Slice[c], v);
        }
        for (int j = 0; j < Bpp; ++j) {
            __m256i out = _mm256_and_si256(r[j], s.Keep[j]);
            for (int c = 0; c < 3; ++c)
                out = _mm256_or_si256(out, _mm256_shuffle_epi8(plane[c], s.Join[j][c]));
            _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(P + o + group + 16 * j),
                                 reinterpret_cast<__m128i*>(P + o + 16 * j), out);
        }
    }
    MapRowPlain<Bpp>(P + o, static_cast<int32_t>((n - o) / Bpp), T);
}

// AVX-512 VBMI: 64 bytes at a time. A table is four 64-byte quarters: a two-register byte
// permute looks up bits 0-6 of every byte in the lower pair and in the upper pair, and bit 7
// picks between the two. The three channels are looked up over the whole block and each byte
// keeps its own channel's answer (the fourth byte of a 32-bit pixel keeps its own value).
// A 24-bit row goes in blocks of three (64 pixels), so the channel of each block's first
// byte is fixed: blue, then red (64 mod 3 = 1 byte on), then green; a 32-bit row's blocks
// all begin with blue. The rest of a row is read and written under a byte mask, never past
// the row's pixels.
struct TVbmiTables {
    __m512i q[3][4];
};

// Bytes of channel C in a block whose first byte is of channel F.
constexpr __mmask64 ChannelLanes(uint32_t Bpp, uint32_t F, uint32_t C) {
    __mmask64 m = 0;
    for (uint32_t i = 0; i < 64; ++i)
        if (ChannelOf(Bpp, F, i) == C)
            m |= __mmask64{1} << i;
    return m;
}

template <uint32_t Bpp, uint32_t F, uint32_t C>
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i MapLanes(const TVbmiTables& T, __m512i v,
                                                                       __mmask64 Upper, __m512i Out) {
    constexpr __mmask64 lanes = ChannelLanes(Bpp, F, C);
    const __m512i lo = _mm512_permutex2var_epi8(T.q[C][0], v, T.q[C][1]);
    const __m512i hi = _mm512_permutex2var_epi8(T.q[C][2], v, T.q[C][3]);
    return _mm512_mask_blend_epi8(lanes, Out, _mm512_mask_blend_epi8(Upper, lo, hi));
}

template <uint32_t Bpp, uint32_t F>
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] inline __m512i MapBlock(const TVbmiTables& T, __m512i v) {
    const __mmask64 upper = _mm512_movepi8_mask(v);
    __m512i out = MapLanes<Bpp, F, 0>(T, v, upper, v);
    out = MapLanes<Bpp, F, 1>(T, v, upper, out);
    return MapLanes<Bpp, F, 2>(T, v, upper, out);
}

template <int32_t Bpp>
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void MapRowVbmi(uint8_t* P, int32_t W, const TPixelTables& T) {
    constexpr uint32_t bpp = Bpp;
    TVbmiTables t;
    for (size_t c = 0; c < 3; ++c)
        for (size_t k = 0; k < 4; ++k)
            t.q[c][k] = _mm512_loadu_si512(T[c].data() + 64 * k);
    const int64_t n = int64_t{Bpp} * W;
    int64_t o = 0;
    if constexpr (Bpp == 3) {
        for (; o + 192 <= n; o += 192) {
            const __m512i a = _mm512_loadu_si512(P + o);
            const __m512i b = _mm512_loadu_si512(P + o + 64);
            const __m512i c = _mm512_loadu_si512(P + o + 128);
            _mm512_storeu_si512(P + o, MapBlock<bpp, 0>(t, a));
            _mm512_storeu_si512(P + o + 64, MapBlock<bpp, 1>(t, b));
            _mm512_storeu_si512(P + o + 128, MapBlock<bpp, 2>(t, c));
        }
    } else {
        for (; o + 64 <= n; o += 64)
            _mm512_storeu_si512(P + o, MapBlock<bpp, 0>(t, _mm512_loadu_si512(P + o)));
    }
    for (uint32_t f = 0; o < n; o += 64, ++f) {
        const int64_t left = n - o;
        const __mmask64 live = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
        const __m512i v = _mm512_maskz_loadu_epi8(live, P + o);
        // A 32-bit row's blocks all start on channel 0 (64 mod 4 = 0).
        const uint32_t phase = Bpp == 3 ? f % 3 : 0;
        const __m512i m = phase == 0   ? MapBlock<bpp, 0>(t, v)
                          : phase == 1 ? MapBlock<bpp, 1>(t, v)
                                       : MapBlock<bpp, 2>(t, v);
        _mm512_mask_storeu_epi8(P + o, live, m);
    }
}
#endif

std::atomic<uint8_t> gKernel{static_cast<uint8_t>(TRSCurveKernel::ckAuto)};

// The loop ApplyCurve takes: the one asked for where the processor has it, else the plain
// loop; by itself the AVX-512 loop where there is one, else the plain loop (the AVX2 loop
// is no faster than it).
TRSCurveKernel PickKernel() {
    const auto asked = static_cast<TRSCurveKernel>(gKernel.load(std::memory_order_relaxed));
#ifdef RS_CURVE_VECTOR
    if ((asked == TRSCurveKernel::ckAuto || asked == TRSCurveKernel::ckAvx512Vbmi) && CpuHasAvx512Vbmi())
        return TRSCurveKernel::ckAvx512Vbmi;
    if (asked == TRSCurveKernel::ckAvx2 && CpuHasAvx2())
        return TRSCurveKernel::ckAvx2;
#else
    (void)asked;
#endif
    return TRSCurveKernel::ckPlain;
}

template <int32_t Bpp> TMapRow MapRowOf(TRSCurveKernel K) {
    switch (K) {
#ifdef RS_CURVE_VECTOR
    case TRSCurveKernel::ckAvx512Vbmi:
        return MapRowVbmi<Bpp>;
    case TRSCurveKernel::ckAvx2:
        return MapRowAvx2<Bpp>;
#endif
    default:
        return MapRowPlain<Bpp>;
    }
}

[[noreturn]] void CurveFormatError() {
    throw ERSException(SUnsupportedCurveFormat());
}
[[noreturn]] void FileFormatError() {
    throw ERSException(SUnsupportedFileFormat());
}

// A big-endian word of the curve file; false at the end of the stream.
bool ReadWord(TStream& S, uint16_t& W) {
    uint8_t b[2];
    if (S.Read(b, 2) != 2)
        return false;
    W = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

void PutWord(std::vector<uint8_t>& Out, int32_t V) {
    Out.push_back(static_cast<uint8_t>((V >> 8) & 0xFF));
    Out.push_back(static_cast<uint8_t>(V & 0xFF));
}

} // namespace

// ---- the curves ----

void TRSCurveSet::ResetChannel(int32_t C) {
    Count[C] = 2;
    Points[C] = {};
    Points[C][0] = TPoint{0, 0};
    Points[C][1] = TPoint{255, 255};
    P[C] = {};
    U[C] = {};
    for (int32_t i = 0; i < 256; ++i)
        Lut[C][i] = static_cast<uint8_t>(i);
}

bool TRSCurveSet::Valid(int32_t C) const {
    const int32_t n = Count[C];
    if (n < 2 || n > RSMaxCurvePoints)
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const TPoint p = Points[C][i];
        if (p.X < 0 || p.X > 255 || p.Y < 0 || p.Y > 255)
            return false;
        if (i > 0 && p.X <= Points[C][i - 1].X)
            return false;
    }
    return true;
}

void TRSCurveSet::CalcSpline(int32_t C) {
    const int32_t n = Count[C];
    const auto& pt = Points[C];
    std::array<float, RSMaxCurvePoints> d{};
    std::array<float, RSMaxCurvePoints> r{};
    std::array<float, RSMaxCurvePoints>& h = U[C];
    std::array<float, RSMaxCurvePoints>& p = P[C];
    for (int32_t i = 0; i + 1 < n; ++i)
        h[i] = static_cast<float>(pt[i + 1].X - pt[i].X);
    for (int32_t i = 1; i + 1 < n; ++i) {
        d[i] = 2.0f * static_cast<float>(pt[i + 1].X - pt[i - 1].X);
        const float up = static_cast<float>(pt[i + 1].Y - pt[i].Y) / h[i];
        const float down = static_cast<float>(pt[i].Y - pt[i - 1].Y) / h[i - 1];
        r[i] = 6.0f * (up - down);
    }
    for (int32_t i = 2; i + 1 < n; ++i) {
        r[i] = r[i] - r[i - 1] * h[i - 1] / d[i - 1];
        d[i] = d[i] - h[i - 1] * h[i - 1] / d[i - 1];
    }
    p[0] = 0.0f;
    p[n - 1] = 0.0f;
    for (int32_t i = n - 2; i >= 1; --i)
        p[i] = (r[i] - h[i] * p[i + 1]) / d[i];
}

double TRSCurveSet::SplineValue(int32_t C, int32_t K, double X) const {
    const auto& pt = Points[C];
    const double x0 = pt[K].X, x1 = pt[K + 1].X;
    const double h = x1 - x0;
    const double t = (X - x0) / h;
    const double s = 1.0 - t;
    // The straight part as one quotient of whole numbers: exact wherever the line passes
    // through a whole value, so straight curves (the identity, an inverted curve) give their
    // table exactly. Formed as t x y1 + s x y0 in single precision it fell short by a
    // fraction at every other input of an inverted curve and truncated to one level less.
    const double line = ((X - x0) * pt[K + 1].Y + (x1 - X) * pt[K].Y) / h;
    return line + h * h * ((t * t * t - t) * P[C][K + 1] + (s * s * s - s) * P[C][K]) / 6.0;
}

void TRSCurveSet::BuildTable(int32_t C) {
    const int32_t n = Count[C];
    const auto& pt = Points[C];
    for (int32_t k = 0; k + 1 < n; ++k)
        for (int32_t x = pt[k].X; x <= pt[k + 1].X; ++x)
            Lut[C][x] = ClampByte(TruncToInt32(SplineValue(C, k, x)));
    for (int32_t x = 0; x < pt[0].X; ++x)
        Lut[C][x] = static_cast<uint8_t>(pt[0].Y);
    for (int32_t x = pt[n - 1].X + 1; x < 256; ++x)
        Lut[C][x] = Lut[C][pt[n - 1].X];
}

// ---- the control ----

TRSColorCurve::TRSColorCurve(TComponent* AOwner)
    : TRSPaintedBox(AOwner, 272, 272), fPreviewBitmap(std::make_unique<TRSBitmap>()),
      fBitmap(std::make_unique<TRSBitmap>()), fDisplayOptions{TRSCurveDisplayOption::coFrame,
                                                              TRSCurveDisplayOption::coHistogram,
                                                              TRSCurveDisplayOption::coDiagonal,
                                                              TRSCurveDisplayOption::coGuidelines,
                                                              TRSCurveDisplayOption::coCursorSight},
      fEditingOptions{TRSCurveEditingOption::cePointAddition, TRSCurveEditingOption::cePointRemoval,
                      TRSCurveEditingOption::cePointAdjustment, TRSCurveEditingOption::cePointMovement},
      fBorderColor(clWindowFrame), fColor(clBtnFace) {
    RecreateBitmaps();
    for (int32_t c = 0; c < 4; ++c)
        fCurves.ResetChannel(c);
    Update();
}

TRSColorCurve::~TRSColorCurve() {
    // The view outlives the editor: it keeps no handler that reaches back into it.
    if (fPreviewRastrumView) {
        fPreviewRastrumView->OnResize = nullptr;
        fPreviewRastrumView->RemoveFreeNotification(this);
    }
}

void TRSColorCurve::Notification(TComponent* AComponent, TOperation Operation) {
    TRSPaintedBox::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent == fPreviewRastrumView)
        fPreviewRastrumView = nullptr;
}

void TRSColorCurve::SetPreviewRastrumView(TRastrumView* Value) {
    if (fPreviewRastrumView) {
        fPreviewRastrumView->OnResize = nullptr;
        fPreviewRastrumView->RemoveFreeNotification(this);
    }
    fPreviewRastrumView = Value;
    fPreviewValid = false;
    if (Value) {
        Value->OnResize = [this](TObject*) { PreviewViewResize(); };
        Value->FreeNotification(this);
    }
    Update();
}

void TRSColorCurve::SetPreviewFullSize(bool Value) {
    if (Value == fPreviewFullSize)
        return;
    fPreviewFullSize = Value;
    fPreviewValid = false;
    BuildPreview();
    BuildCurve();
}

void TRSColorCurve::PreviewViewResize() {
    if (fPreviewFullSize)
        return;
    fPreviewValid = false;
    BuildPreview();
    BuildCurve();
}

void TRSColorCurve::BuildPreview() {
    TRastrumView* view = fPreviewRastrumView;
    if (fBitmap->IsEmpty() || !view || view->LockPaintCount() > 0)
        return;
    int32_t w = fBitmap->Width();
    int32_t h = fBitmap->Height();
    const int32_t cw = view->ClientWidth();
    const int32_t ch = view->ClientHeight();
    if (!fPreviewFullSize && (w > cw || h > ch) && cw > 0 && ch > 0) {
        TSize fit{};
        CalcFitImageSize(w, h, cw, ch, false, false, fit);
        w = std::max(fit.cx, 1);
        h = std::max(fit.cy, 1);
    }
    auto preview = std::make_unique<TRSBitmap>();
    if (w == fBitmap->Width() && h == fBitmap->Height())
        preview->Assign(fBitmap.get());
    else {
        preview->Allocate(w, h, TRSPixelFormat::rs24RGB);
        ResampleBitmap(*fBitmap, *preview, view->ZoomFilter());
        if (preview->PixelFormat() != TRSPixelFormat::rs24RGB)
            preview->SetPixelFormat(TRSPixelFormat::rs24RGB);
    }
    fPreviewBitmap = std::move(preview);
    view->RSBitmap()->Assign(fPreviewBitmap.get());
    view->Update();
    fPreviewValid = true;
}

void TRSColorCurve::RecreateBitmaps() {
    fHistoBitmap =
        std::make_unique<TBitmap>(std::max(Width(), 0), std::max(Height(), 0), TPixelFormat::pf24bit);
    fCurveBitmap =
        std::make_unique<TBitmap>(std::max(Width(), 0), std::max(Height(), 0), TPixelFormat::pf24bit);
    fCurveValid = false;
}

void TRSColorCurve::Resized() {
    Update();
}

void TRSColorCurve::SetParentColor(bool Value) {
    if (Value == fParentColor)
        return;
    fParentColor = Value;
    Update();
}

void TRSColorCurve::SetChannel(TRSCurveChannel Value) {
    if (Value == fChannel)
        return;
    fChannel = Value;
    fSelectedPoint = -1;
    Update();
}

void TRSColorCurve::SetMargin(int32_t Value) {
    if (Value == fMargin)
        return;
    fMargin = Value;
    Update();
}

void TRSColorCurve::SetDisplayOptions(TRSCurveDisplayOptions Value) {
    if (Value == fDisplayOptions)
        return;
    fDisplayOptions = Value;
    Update();
}

// ---- coordinates ----

int32_t TRSColorCurve::ValueToX(int32_t V) const {
    const double sx = (Width() - 2.0 * (fMargin + 1)) / 255.0;
    return ClampInteger(RoundToInt32(V * sx) + fMargin + 1, 0, Width());
}

int32_t TRSColorCurve::ValueToY(int32_t V) const {
    const double sy = (Height() - 2.0 * (fMargin + 1)) / 255.0;
    return ClampInteger(RoundToInt32((255 - V) * sy) + fMargin + 1, 0, Height());
}

int32_t TRSColorCurve::XToValue(int32_t X) const {
    const double sx = (Width() - 2.0 * (fMargin + 1)) / 255.0;
    // A control too small to plot in has no scale: every column is value 0.
    if (!(sx > 0.0))
        return 0;
    return ClampInteger(RoundToInt32((X - fMargin - 1) / sx), 0, 255);
}

int32_t TRSColorCurve::YToValue(int32_t Y) const {
    const double sy = (Height() - 2.0 * (fMargin + 1)) / 255.0;
    if (!(sy > 0.0))
        return 0;
    return ClampInteger(255 - RoundToInt32((Y - fMargin - 1) / sy), 0, 255);
}

// ---- editing ----

void TRSColorCurve::DoChange() {
    fChanged = true;
    if (OnChange)
        OnChange(this);
}

void TRSColorCurve::ReportError(const std::string& Msg) const {
    switch (fErrorAction) {
    case TRSErrorAction::rseaSilent:
        break;
    case TRSErrorAction::rseaBeep:
        MessageBeep(3);
        break;
    case TRSErrorAction::rseaVerbose:
        MessageDlg(Msg, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
        break;
    }
}

int32_t TRSColorCurve::AddCurvePoint(TPoint Pt) {
    const int32_t c = Cur();
    auto& pts = fCurves.Points[c];
    int32_t& n = fCurves.Count[c];
    Pt.X = ClampInteger(Pt.X, 0, 255);
    Pt.Y = ClampInteger(Pt.Y, 0, 255);
    for (int32_t i = 0; i < n; ++i)
        if (pts[i].X == Pt.X) {
            pts[i] = Pt;
            DoChange();
            BuildCurve();
            Invalidate();
            return i;
        }
    if (n >= RSMaxCurvePoints) {
        ReportError(Format("You cannot add more than %d points", {RSMaxCurvePoints}));
        return -1;
    }
    int32_t at = n;
    for (int32_t i = 0; i < n; ++i)
        if (pts[i].X > Pt.X) {
            at = i;
            break;
        }
    for (int32_t i = n; i > at; --i)
        pts[i] = pts[i - 1];
    pts[at] = Pt;
    ++n;
    DoChange();
    BuildCurve();
    Invalidate();
    return at;
}

void TRSColorCurve::DeleteCurvePoint(int32_t Idx) {
    const int32_t c = Cur();
    int32_t& n = fCurves.Count[c];
    if (Idx < 1 || Idx >= n - 1 || n == 2) {
        ReportError("You cannot delete the first and last points.");
        return;
    }
    auto& pts = fCurves.Points[c];
    for (int32_t i = Idx; i + 1 < n; ++i)
        pts[i] = pts[i + 1];
    fSelectedPoint = -1;
    --n;
    BuildCurve();
    DoChange();
    Invalidate();
}

TPoint TRSColorCurve::GetCurvePoint(TRSCurveChannel Channel, int32_t Idx) const {
    const auto c = static_cast<size_t>(Channel);
    if (c >= 4 || Idx < 0 || Idx >= fCurves.Count[c])
        return TPoint{0, 0};
    return fCurves.Points[c][static_cast<size_t>(Idx)];
}

int32_t TRSColorCurve::GetCurvePointCount(TRSCurveChannel Channel) const {
    const auto c = static_cast<size_t>(Channel);
    return c < 4 ? fCurves.Count[c] : 0;
}

const std::array<uint8_t, 256>& TRSColorCurve::Lut(TRSCurveChannel Channel) const {
    return fCurves.Lut[std::min<size_t>(static_cast<size_t>(Channel), 3)];
}

void TRSColorCurve::ResetChannelCurve(TRSCurveChannel Channel) {
    fSelectedPoint = -1;
    fCurves.ResetChannel(std::min(static_cast<int32_t>(Channel), 3));
    BuildCurve();
    DoChange();
    Invalidate();
}

void TRSColorCurve::ResetAllCurves() {
    fSelectedPoint = -1;
    for (int32_t c = 0; c < 4; ++c)
        fCurves.ResetChannel(c);
    BuildCurve();
    DoChange();
    Invalidate();
}

bool TRSColorCurve::CurveSpecified() const {
    for (int32_t c = 0; c < 4; ++c)
        if (fCurves.Count[c] > 2 || fCurves.Points[c][0].Y != 0 || fCurves.Points[c][1].Y != 255)
            return true;
    return false;
}

// ---- text form and curve file ----

std::string TRSColorCurve::WriteCurveToStr() const {
    std::string out;
    for (int32_t c = 0; c < 4; ++c) {
        if (c > 0)
            out += '|';
        for (int32_t i = 0; i < fCurves.Count[c]; ++i) {
            if (i > 0)
                out += ',';
            out += std::to_string(fCurves.Points[c][i].X) + ',' + std::to_string(fCurves.Points[c][i].Y);
        }
    }
    return out;
}

void TRSColorCurve::ReadCurveFromStr(const std::string& S) {
    // Bounded before splitting: the longest valid text is four groups of 32 points of
    // "255,255," (under 4,200 characters with spaces around the numbers to spare).
    if (S.size() > 16384)
        CurveFormatError();
    TRSCurveSet next = fCurves;
    const std::vector<std::string> groups = SplitTrimmed(Trim(S), '|');
    if (groups.size() > 4)
        CurveFormatError();
    for (size_t c = 0; c < groups.size(); ++c) {
        const std::vector<std::string> tokens = SplitTrimmed(groups[c], ',');
        if (tokens.size() % 2 != 0 || tokens.size() / 2 < 2 || tokens.size() / 2 > RSMaxCurvePoints)
            CurveFormatError();
        const auto ci = static_cast<int32_t>(c);
        next.Count[ci] = static_cast<int32_t>(tokens.size() / 2);
        for (size_t j = 0; j < tokens.size() / 2; ++j)
            next.Points[ci][j] = TPoint{StrToIntDef(tokens[2 * j], 0), StrToIntDef(tokens[2 * j + 1], 0)};
        if (!next.Valid(ci))
            CurveFormatError();
        next.CalcSpline(ci);
        next.BuildTable(ci);
    }
    fCurves = next;
    fSelectedPoint = -1;
    BuildCurve();
    Invalidate();
}

void TRSColorCurve::SaveCurveToStream(TStream& Stream) const {
    std::vector<uint8_t> words;
    PutWord(words, 4);
    PutWord(words, 5);
    const auto record = [&words](const auto& Pts, int32_t N) {
        PutWord(words, N);
        for (int32_t i = 0; i < N; ++i) {
            PutWord(words, Pts[static_cast<size_t>(i)].Y);
            PutWord(words, Pts[static_cast<size_t>(i)].X);
        }
    };
    for (int32_t c = 0; c < 4; ++c)
        record(fCurves.Points[c], fCurves.Count[c]);
    const std::array<TPoint, 2> identity{TPoint{0, 0}, TPoint{255, 255}};
    record(identity, 2);
    Stream.WriteBuffer(words.data(), static_cast<int64_t>(words.size()));
}

void TRSColorCurve::SaveCurveToFile(const std::string& ACVFilename) const {
    if (ACVFilename.empty())
        return;
    TFileStream f(ACVFilename, fmCreate | fmShareDenyWrite);
    SaveCurveToStream(f);
    f.Commit();
}

void TRSColorCurve::LoadCurveFromStream(TStream& Stream) {
    uint16_t w = 0;
    if (!ReadWord(Stream, w) || (w & 0xFF) != 4)
        FileFormatError();
    if (!ReadWord(Stream, w)) // the record count: the four curves are read whatever it says
        FileFormatError();
    TRSCurveSet next = fCurves;
    for (int32_t c = 0; c < 4; ++c) {
        if (!ReadWord(Stream, w))
            FileFormatError();
        const int32_t n = w & 0xFF;
        if (n < 2 || n > RSMaxCurvePoints)
            FileFormatError();
        next.Count[c] = n;
        for (int32_t i = 0; i < n; ++i) {
            uint16_t y = 0;
            uint16_t x = 0;
            if (!ReadWord(Stream, y) || !ReadWord(Stream, x))
                FileFormatError();
            next.Points[c][i] = TPoint{x & 0xFF, y & 0xFF};
        }
        if (!next.Valid(c))
            FileFormatError();
        next.CalcSpline(c);
        next.BuildTable(c);
    }
    fCurves = next;
    fSelectedPoint = -1;
    BuildCurve();
    DoChange();
    Invalidate();
}

void TRSColorCurve::LoadCurveFromFile(const std::string& ACVFilename) {
    TFileStream f(ACVFilename, fmOpenRead | fmShareDenyWrite);
    LoadCurveFromStream(f);
}

// ---- source and application ----

void TRSColorCurve::AssignSource(TRSBitmap& Source) {
    auto copy = std::make_unique<TRSBitmap>(&Source);
    if (!copy->IsEmpty() && copy->PixelFormat() != TRSPixelFormat::rs24RGB)
        copy->SetPixelFormat(TRSPixelFormat::rs24RGB);
    fBitmap = std::move(copy);
    fChanged = false;
    fPreviewValid = false;
    fHistogramValid = false;
    Update();
}

void TRSColorCurve::Clear() {
    fBitmap = std::make_unique<TRSBitmap>();
    fHistograms = {};
    fHistogramsMax = {};
    fChanged = false;
    fPreviewValid = false;
    fHistogramValid = false;
    Update();
}

void TRSColorCurve::ApplyCurve(TRSBitmap& Bitmap) const {
    if (Bitmap.IsEmpty())
        Bitmap.Assign(fBitmap.get());
    if (Bitmap.IsEmpty())
        return;
    const TRSPixelFormat format = Bitmap.PixelFormat();
    if (format != TRSPixelFormat::rs24RGB && format != TRSPixelFormat::rs32RGB)
        throw ERSException(SUnexpectedPixelFormat());
    // The composite tables in the order of the bytes: blue, green, red (and the fourth byte,
    // kept).
    TPixelTables t;
    const auto& m = fCurves.Lut[0];
    for (size_t i = 0; i < 256; ++i) {
        t[0][i] = m[fCurves.Lut[3][i]];
        t[1][i] = m[fCurves.Lut[2][i]];
        t[2][i] = m[fCurves.Lut[1][i]];
        t[3][i] = static_cast<uint8_t>(i);
    }
    const TRSCurveKernel kernel = PickKernel();
    const TMapRow map = format == TRSPixelFormat::rs24RGB ? MapRowOf<3>(kernel) : MapRowOf<4>(kernel);
    const int32_t w = Bitmap.Width();
    ForEachMappedRow(Bitmap, true, [&](void* Row, int32_t) {
        map(static_cast<uint8_t*>(Row), w, t);
        return true;
    });
}

void SetColorCurveKernel(TRSCurveKernel Kernel) {
    gKernel.store(static_cast<uint8_t>(Kernel), std::memory_order_relaxed);
}

TRSCurveKernel ColorCurveKernel() {
    return PickKernel();
}

// ---- drawing ----

void TRSColorCurve::CalcHistograms() {
    if (fBitmap->IsEmpty())
        return;
    TRSBitmap& src = fPreviewValid ? *fPreviewBitmap : *fBitmap;
    fHistograms = {};
    for (int32_t y = 0; y < src.Height(); ++y) {
        const auto* p = static_cast<const uint8_t*>(src.GetScanLine(y));
        for (int32_t x = 0; x < src.Width(); ++x, p += 3) {
            ++fHistograms[0][(p[0] + p[1] + p[2]) / 3];
            ++fHistograms[1][p[2]];
            ++fHistograms[2][p[1]];
            ++fHistograms[3][p[0]];
        }
    }
    for (size_t c = 0; c < 4; ++c)
        fHistogramsMax[c] = *std::max_element(fHistograms[c].begin(), fHistograms[c].end());
    fHistogramValid = true;
}

const std::array<int32_t, 256>& TRSColorCurve::Histogram(TRSCurveChannel Channel) const {
    return fHistograms[std::min<size_t>(static_cast<size_t>(Channel), 3)];
}

void TRSColorCurve::DrawBackground() {
    if (fHistoBitmap->Width() != Width() || fHistoBitmap->Height() != Height())
        RecreateBitmaps();
    const int32_t W = Width();
    const int32_t H = Height();
    const int32_t m = fMargin;
    const bool enabled = Enabled();
    TCanvas& cv = *fHistoBitmap->Canvas();
    cv.Pen().SetMode(TPenMode::pmCopy);
    cv.Pen().SetWidth(1);
    cv.Pen().SetStyle(TPenStyle::psSolid);
    cv.Brush().SetStyle(TBrushStyle::bsSolid);
    if (!fParentColor) {
        TColor fill = fColor;
        if (fColor == clBtnFace)
            fill = GetThemedColor(this, 0, clBtnFace, true, false);
        else if (!enabled)
            fill = clBtnFace;
        cv.Brush().SetColor(fill);
        cv.FillRect(TRect{0, 0, W, H});
    }
    if (fParentColor || (m > 0 && fColor != fBackgroundColor)) {
        cv.Brush().SetColor(enabled ? fBackgroundColor : clBtnFace);
        cv.FillRect(TRect{m, m, W - m, H - m});
    }
    const int32_t c = Cur();
    if (fDisplayOptions.Contains(TRSCurveDisplayOption::coHistogram) && fHistogramsMax[c] > 0) {
        static constexpr std::array<TColor, 4> kBase{0xC0C0C0, 0xBEBEFF, 0xBEDCBE, 0xFFDCBE};
        const TColor base = enabled ? kBase[c] : 0x808080;
        const int32_t hs = MulDiv(255, fHistogramHeight, 100);
        const auto heightOf = [&](int32_t Bin) { return MulDiv(fHistograms[c][Bin], hs, fHistogramsMax[c]); };
        std::vector<TPoint> outline{TPoint{m + 1, ValueToY(heightOf(0))}};
        cv.Pen().SetColor(AverageColors(base, fBackgroundColor));
        for (int32_t x = m + 2; x <= W - m - 1; ++x) {
            const int32_t top = ValueToY(heightOf(XToValue(x)));
            cv.MoveTo(x, ValueToY(0));
            cv.LineTo(x, top);
            outline.push_back(TPoint{x, top});
        }
        cv.Pen().SetColor(base);
        cv.Polyline(outline);
    }
    if (enabled && fDisplayOptions.Contains(TRSCurveDisplayOption::coGuidelines)) {
        cv.Pen().SetStyle(TPenStyle::psDot);
        cv.Pen().SetColor(fGuidelineColor);
        cv.Brush().SetStyle(TBrushStyle::bsClear);
        for (int32_t i = 1; i <= 3; ++i) {
            const int32_t v = RoundToInt32(255.0 * i / 4);
            cv.MoveTo(m + 1, ValueToY(v));
            cv.LineTo(W - m - 1, ValueToY(v));
            cv.MoveTo(ValueToX(v), m + 1);
            cv.LineTo(ValueToX(v), H - m - 1);
        }
        cv.Pen().SetStyle(TPenStyle::psSolid);
    }
    if (enabled && fDisplayOptions.Contains(TRSCurveDisplayOption::coDiagonal)) {
        cv.Pen().SetColor(fGuidelineColor);
        cv.MoveTo(m + 1, H - m - 2);
        cv.LineTo(W - m - 1, m);
    }
    cv.Brush().SetStyle(TBrushStyle::bsSolid);
    if (fDisplayOptions.Contains(TRSCurveDisplayOption::coBorder) && m > 0) {
        cv.Brush().SetColor(enabled ? fBorderColor : cl3DDkShadow);
        cv.FrameRect(TRect{0, 0, W, H});
    }
    if (fDisplayOptions.Contains(TRSCurveDisplayOption::coFrame)) {
        cv.Brush().SetColor(enabled ? fFrameColor : cl3DDkShadow);
        cv.FrameRect(TRect{m, m, W - m, H - m});
    }
}

void TRSColorCurve::BuildCurve() {
    if (fHistoBitmap->Width() != Width() || fHistoBitmap->Height() != Height()) {
        RecreateBitmaps();
        DrawBackground();
    }
    fCurveValid = true;
    const int32_t c = Cur();
    fCurves.CalcSpline(c);
    fCurves.BuildTable(c);
    fCurveBitmap->Assign(*fHistoBitmap);
    TCanvas& cv = *fCurveBitmap->Canvas();
    const bool enabled = Enabled();
    cv.Pen().SetMode(TPenMode::pmCopy);
    cv.Pen().SetStyle(TPenStyle::psSolid);
    cv.Pen().SetWidth(1);
    cv.Pen().SetColor(enabled ? fCurveColor : cl3DDkShadow);
    // The polyline, thinned while it is collected: a point that continues the last step
    // (within 2 pixels, or on the same slope) replaces the last one.
    std::vector<TPoint> poly;
    poly.reserve(261);
    const auto add = [&](int32_t VX, int32_t VY) {
        const TPoint p{ValueToX(VX), ValueToY(VY)};
        if (VX != 255 && poly.size() >= 2) {
            const TPoint l = poly.back();
            const TPoint q = poly[poly.size() - 2];
            const int32_t dx1 = l.X - q.X, dy1 = l.Y - q.Y, dx2 = p.X - l.X, dy2 = p.Y - l.Y;
            const bool same = p.X == l.X && p.Y == l.Y;
            const bool near = std::abs(dx2 - dx1) <= 2 && std::abs(dy2 - dy1) <= 2;
            const bool slope =
                dx1 != 0 && dx2 != 0 && static_cast<int64_t>(dy1) * dx2 == static_cast<int64_t>(dy2) * dx1;
            if (same || near || slope)
                poly.pop_back();
        }
        if (poly.size() < 261)
            poly.push_back(p);
    };
    const auto& pts = fCurves.Points[c];
    const int32_t n = fCurves.Count[c];
    if (pts[0].X > 0)
        add(0, pts[0].Y);
    add(pts[0].X, pts[0].Y);
    for (int32_t k = 0; k + 1 < n; ++k)
        for (int32_t x = pts[k].X; x <= pts[k + 1].X; ++x)
            add(x, fCurves.Lut[c][x]);
    if (pts[n - 1].X < 255)
        add(255, pts[n - 1].Y);
    cv.Polyline(poly);
    if (enabled) {
        cv.Pen().SetColor(fPointColor);
        cv.Brush().SetStyle(fPointFill == clNone ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
        if (fPointFill != clNone)
            cv.Brush().SetColor(fPointFill);
        const int32_t half = fPointSize / 2;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t px = ValueToX(pts[i].X), py = ValueToY(pts[i].Y);
            const TRect r{px - half, py - half, px + half + 1, py + half + 1};
            if (fPointShape == TRSPointShape::rspsSquare)
                cv.Rectangle(r);
            else
                cv.Ellipse(r);
        }
    }
    if (fPreviewRastrumView && fPreviewValid) {
        TRastrumView& view = *fPreviewRastrumView;
        view.LockPaint();
        view.RSBitmap()->Assign(fPreviewBitmap.get());
        ApplyCurve(*view.RSBitmap());
        view.UnlockPaint();
    }
}

void TRSColorCurve::Update() {
    if (!fPreviewValid)
        BuildPreview();
    if (!fHistogramValid)
        CalcHistograms();
    DrawBackground();
    BuildCurve();
    Invalidate();
}

void TRSColorCurve::DrawCursorSight(TCanvas& Canvas) {
    const int32_t m = fMargin;
    const TPoint p = fMousePos;
    if (!(m < p.X && p.X <= Width() - m && m < p.Y && p.Y <= Height() - m))
        return;
    Canvas.Pen().SetMode(TPenMode::pmCopy);
    Canvas.Pen().SetStyle(TPenStyle::psSolid);
    Canvas.Pen().SetColor(fSightColor);
    Canvas.MoveTo(m + 1, p.Y);
    Canvas.LineTo(Width() - m, p.Y);
    Canvas.MoveTo(p.X, m + 1);
    Canvas.LineTo(p.X, Height() - m);
}

void TRSColorCurve::Paint(TCanvas& Canvas, int32_t, int32_t) {
    try {
        if (!fCurveValid)
            BuildCurve();
        Canvas.Draw(0, 0, *fCurveBitmap);
        if (Enabled() && fDisplayOptions.Contains(TRSCurveDisplayOption::coCursorSight))
            DrawCursorSight(Canvas);
    } catch (const std::exception&) {
        // A paint never lets an error out: the next one tries again.
    }
}

// ---- mouse ----

bool TRSColorCurve::HitPoint(int32_t Idx, int32_t VX, int32_t VY) const {
    const int32_t r = fPointSize / 2 + 1;
    const TPoint p = fCurves.Points[Cur()][Idx];
    return std::abs(VX - p.X) <= r && std::abs(VY - p.Y) <= r;
}

void TRSColorCurve::Edited(TRSCurveEditType Type, int32_t Index) {
    if (OnCurveEdit)
        OnCurveEdit(this, Type, Index);
}

void TRSColorCurve::MouseDown(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseDown(Button, Shift, X, Y);
    fMousePos = TPoint{X, Y};
    const int32_t vx = XToValue(X), vy = YToValue(Y);
    fSelectedPoint = -1;
    for (int32_t i = 0; i < fCurves.Count[Cur()]; ++i)
        if (HitPoint(i, vx, vy)) {
            fSelectedPoint = i;
            Edited(TRSCurveEditType::ctPointSelected, i);
            break;
        }
    if (Button == TMouseButton::mbLeft && fSelectedPoint < 0 &&
        fEditingOptions.Contains(TRSCurveEditingOption::cePointAddition)) {
        fSelectedPoint = AddCurvePoint(TPoint{vx, vy});
        Edited(TRSCurveEditType::ctPointAdded, fSelectedPoint);
    } else if (Button == TMouseButton::mbRight && fSelectedPoint >= 0 &&
               fEditingOptions.Contains(TRSCurveEditingOption::cePointRemoval)) {
        const int32_t idx = fSelectedPoint;
        DeleteCurvePoint(idx);
        Edited(TRSCurveEditType::ctPointRemoved, idx);
    }
}

void TRSColorCurve::MouseMove(const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseMove(Shift, X, Y);
    fMousePos = TPoint{X, Y};
    const bool adjust = fEditingOptions.Contains(TRSCurveEditingOption::cePointAdjustment);
    const bool move = fEditingOptions.Contains(TRSCurveEditingOption::cePointMovement);
    const int32_t c = Cur();
    if (Shift.Contains(TShiftStateItem::ssLeft) && fSelectedPoint >= 0 && fSelectedPoint < fCurves.Count[c] &&
        (adjust || move)) {
        const int32_t vx = XToValue(X), vy = YToValue(Y);
        const int32_t n = fCurves.Count[c];
        const int32_t i = fSelectedPoint;
        TPoint& p = fCurves.Points[c][i];
        bool takeX;
        if (i == 0)
            takeX = vx < fCurves.Points[c][1].X;
        else if (i == n - 1)
            takeX = vx > fCurves.Points[c][i - 1].X;
        else
            takeX = fCurves.Points[c][i - 1].X < vx && vx < fCurves.Points[c][i + 1].X;
        if (takeX && move)
            p.X = vx;
        if (adjust)
            p.Y = vy;
        Edited(TRSCurveEditType::ctPointMoved, i);
        DoChange();
        fCurveValid = false;
        Invalidate();
    } else if (fDisplayOptions.Contains(TRSCurveDisplayOption::coCursorSight))
        Invalidate();
}

void TRSColorCurve::MouseUp(TMouseButton Button, const TShiftState& Shift, int32_t X, int32_t Y) {
    TRSPaintedBox::MouseUp(Button, Shift, X, Y);
    BuildCurve();
    Invalidate();
}

void TRSColorCurve::MouseLeave() {
    if (fDisplayOptions.Contains(TRSCurveDisplayOption::coCursorSight) && fMousePos.X >= 0) {
        fMousePos = TPoint{-1, -1};
        Invalidate();
    }
}

} // namespace rs
