// Compositing two layers into one bitmap (the "over" rule with both layers' opacity, the
// upper layer's blend operation and mask). Every step works on copies of the layers'
// bitmaps, so neither layer (nor its position) changes, also when a step raises.
#include "rsxlayers_merge.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "rsblend.h"
#include "rscpufeatures.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsxlayers_image.h"
#include "syscolors.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RS_MERGE_X86 1
#endif

namespace rs {

namespace {

TColor MergeShadowColor(const TRGB& C) {
    return static_cast<TColor>(C.r | C.g << 8 | C.b << 16);
}

// One layer as the merge reads it: an rs24RGB copy of its pixels at the layer's size with
// its effects, where it lies, and its alpha rule.
struct TMergeSide {
    std::unique_ptr<TRSBitmap> Bmp; // the copy, when the layer's look needed one
    TRSBitmap* Pix = nullptr;       // the pixels read: Bmp, or the layer's own bitmap
    int32_t X = 0, Y = 0, W = 0, H = 0;
    bool Visible = true, HasAlpha = false;
    int32_t Transparency = 255;
    double Opacity = 1;

    // The pixel's colour (Background outside the layer's rows) and its alpha value before
    // Transparency and Opacity: the alpha channel's, or 255 when visible without one (0 for
    // a hidden layer and outside the rows).
    bool InColumn(int32_t x) const { return x >= X && x < X + W; }
    bool InRow(int32_t y) const { return y >= Y && y < Y + H; }
};

// Whether the merge reads the layer's bitmap as it is: nothing of the layer's look changes
// its pixels (size, format, border, flip and effects), so no copy is needed. Never when the
// merge writes into that very bitmap (Dest).
bool MergeReadsBitmapAsItIs(TRSLayer& L, const TRSBitmap* Dest) {
    TRSBitmap* B = L.Bitmap();
    if (!B || B == Dest || B->IsEmpty() || B->IsVirtual() || B->PixelFormat() != TRSPixelFormat::rs24RGB ||
        B->Width() != std::max(1, L.Width()) || B->Height() != std::max(1, L.Height()))
        return false;
    const TRSLayerEffectHooks& hooks = LayerEffectHooks();
    const auto* img = dynamic_cast<TRSImageLayer*>(&L);
    const int32_t index = L.Owner() ? L.Owner()->LayersIndexOf(&L) : -1;
    return !(L.BorderWidth() >= 1 && L.BorderColor() != clNone) && L.Flip() == TFlipDir::fdNone &&
           L.AlphaEdgeFeathering() < 1 && !(L.InnerGlow().Enabled && hooks.InnerShadow) &&
           !(L.SoftShadow().Enabled && index >= 1 && hooks.SoftShadow) &&
           !(img && img->RS_ApplySmoothing != clNone && hooks.InnerShadow);
}

void SetMergeSideRule(TRSLayer& L, TMergeSide& S) {
    S.W = S.Pix->Width();
    S.H = S.Pix->Height();
    S.Visible = L.Visible();
    S.HasAlpha = S.Pix->HasAlphaChannel();
    S.Transparency = std::clamp(L.Transparency(), 0, 255);
    S.Opacity = L.Opacity();
}

void PrepareMergeSide(TRSLayer& L, TResampleFilter MergeFilter, const TRSBitmap* Dest, TMergeSide& S) {
    if (MergeReadsBitmapAsItIs(L, Dest)) {
        S.Pix = L.Bitmap();
        S.X = L.PosX();
        S.Y = L.PosY();
        SetMergeSideRule(L, S);
        return;
    }
    S.Bmp = std::make_unique<TRSBitmap>();
    S.Pix = S.Bmp.get();
    S.Bmp->Assign(L.Bitmap());
    if (S.Bmp->PixelFormat() != TRSPixelFormat::rs24RGB && !S.Bmp->IsEmpty())
        S.Bmp->SetPixelFormat(TRSPixelFormat::rs24RGB);
    S.X = L.PosX();
    S.Y = L.PosY();
    const int32_t lw = std::max(1, L.Width()), lh = std::max(1, L.Height());
    const double scale =
        S.Bmp->Width() > 0 && S.Bmp->Height() > 0
            ? (static_cast<double>(lh) / S.Bmp->Height() + static_cast<double>(lw) / S.Bmp->Width()) / 2
            : 1;
    if (!S.Bmp->IsEmpty() && (S.Bmp->Width() != lw || S.Bmp->Height() != lh))
        S.Bmp->Resample(lw, lh, L.UseResampleFilter() ? L.ResampleFilter() : MergeFilter, false, false);
    // The layer's border, as the layer draws it.
    if (!S.Bmp->IsEmpty())
        DrawBorderRect(*S.Bmp, 0, 0, S.Bmp->Width(), S.Bmp->Height(), L.BorderWidth(), L.BorderColor());
    S.Bmp->Flip(L.Flip());
    if (L.AlphaEdgeFeathering() >= 1)
        S.Bmp->FeatherAlphaEdges(Trunc(L.AlphaEdgeFeathering() * scale), false);
    const TRSLayerEffectHooks& hooks = LayerEffectHooks();
    if (L.InnerGlow().Enabled && hooks.InnerShadow)
        hooks.InnerShadow(*S.Bmp, Trunc(L.InnerGlow().OffsetX() * scale),
                          Trunc(L.InnerGlow().OffsetY() * scale), MergeShadowColor(L.InnerGlow().ShadowColor),
                          static_cast<double>(Trunc(L.InnerGlow().Radius * scale)));
    const int32_t index = L.Owner() ? L.Owner()->LayersIndexOf(&L) : -1;
    auto* img = dynamic_cast<TRSImageLayer*>(&L);
    if (L.SoftShadow().Enabled && index >= 1 && hooks.SoftShadow) {
        const int32_t w0 = S.Bmp->Width(), h0 = S.Bmp->Height();
        hooks.SoftShadow(
            *S.Bmp, Trunc(L.SoftShadow().OffsetX() * scale), Trunc(L.SoftShadow().OffsetY() * scale),
            GetGlobalSettings()->LayerShadowAlphaThreshold(), MergeShadowColor(L.SoftShadow().ShadowColor),
            true, L.SoftShadow().Intensity, static_cast<double>(Trunc(L.SoftShadow().Radius * scale)));
        // Only the merge's copy moves back by half the growth: the layer stays where it is.
        S.X -= (S.Bmp->Width() - w0) / 2;
        S.Y -= (S.Bmp->Height() - h0) / 2;
    } else if (img && img->RS_ApplySmoothing != clNone && hooks.InnerShadow) {
        hooks.InnerShadow(*S.Bmp, 0, 0, img->RS_ApplySmoothing, static_cast<double>(Trunc(scale)));
    }
    SetMergeSideRule(L, S);
}

// The alpha rule of a side as tables over the alpha value v: its weight
// min(v, Transparency) / 255 * Opacity, and the alpha byte it leaves alone,
// Trunc(min(v, Transparency) * Opacity) limited to 0..255.
struct TMergeAlpha {
    double Weight[256];
    uint8_t Byte[256];
    bool SameByte = true; // Byte[v] == v for every v
    explicit TMergeAlpha(const TMergeSide& S) {
        for (int32_t v = 0; v < 256; ++v) {
            const int32_t m = std::min(v, S.Transparency);
            Weight[v] = m / 255.0 * S.Opacity;
            Byte[v] = static_cast<uint8_t>(std::clamp<int64_t>(Trunc(m * S.Opacity), 0, 255));
            SameByte = SameByte && Byte[v] == v;
        }
    }
};

std::atomic<bool> gMergeSimd{true};

// One run of the "over" composite: pixels of the result (D, three bytes each, and DA, an
// alpha byte each, when the result keeps alpha) from the upper colours P and the lower
// colours L (PStep and LStep 3 along a row, 0 for one colour repeated) and the alpha values
// UAv and LAv weighted through W2 (upper) and W1 (lower). D may be L itself (a merge in
// place): every pixel is read before it is written.
struct TOverRun {
    uint8_t* D = nullptr;
    uint8_t* DA = nullptr;
    const uint8_t* P = nullptr;
    const uint8_t* L = nullptr;
    ptrdiff_t PStep = 3, LStep = 3;
    const uint8_t* UAv = nullptr;
    const uint8_t* LAv = nullptr;
    const double* W2 = nullptr;
    const double* W1 = nullptr;
};

// Pixels From .. To - 1 of a run one by one: the upper weight a2, the lower layer's share
// t = (1 - a2) a1 of what the upper leaves, each channel the mean of both weighted by a2
// and t (the upper colour where both are 0), the alpha byte their sum.
void OverPlain(const TOverRun& R, int32_t From, int32_t To) {
    for (int32_t i = From; i < To; ++i) {
        const double a1 = R.W1[R.LAv[i]], a2 = R.W2[R.UAv[i]];
        const double t = (1 - a2) * a1, total = a2 + t;
        const uint8_t* p = R.P + i * R.PStep;
        const uint8_t* l = R.L + i * R.LStep;
        uint8_t* o = R.D + 3 * static_cast<ptrdiff_t>(i);
        if (total != 0) {
            for (int32_t k = 0; k < 3; ++k)
                o[k] = RoundToByte((p[k] * a2 + l[k] * t) / total);
        } else {
            o[0] = p[0], o[1] = p[1], o[2] = p[2];
        }
        if (R.DA)
            R.DA[i] = RoundToByte(total * 255);
    }
}

#ifdef RS_MERGE_X86
// Four doubles rounded to bytes as RoundToByte rounds (halves to even, NaN and below 0 to 0,
// 255 at most), as 32-bit lanes.
__attribute__((target("avx2"))) inline __m128i RoundToBytes4(__m256d x) {
    const __m256d top = _mm256_set1_pd(255.0);
    return _mm256_cvtpd_epi32(
        _mm256_round_pd(_mm256_min_pd(top, x), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
}

// Channel Pick of four pixels: (p a2 + l t) / total, p where total is 0 (None), the
// division left out when no total differs from 1 (a division by 1 changes nothing).
__attribute__((target("avx2"))) inline __m128i OverChannel4(__m128i Pv, __m128i Lv, __m128i Pick, __m256d A2,
                                                            __m256d T, __m256d Total, __m256d None,
                                                            bool Divide) {
    const __m256d p = _mm256_cvtepi32_pd(_mm_shuffle_epi8(Pv, Pick));
    const __m256d l = _mm256_cvtepi32_pd(_mm_shuffle_epi8(Lv, Pick));
    __m256d x = _mm256_add_pd(_mm256_mul_pd(p, A2), _mm256_mul_pd(l, T));
    if (Divide)
        x = _mm256_blendv_pd(_mm256_div_pd(x, Total), p, None);
    return RoundToBytes4(x);
}

// Four pixels at a time, each channel of the four in the lanes of one vector of doubles:
// the same operations in the same order as OverPlain, so the same bits (no fused
// multiply-add). Returns the pixels done (the rest for OverPlain): sixteen bytes are read
// for twelve, so the loop stops before a load would pass the run's end.
__attribute__((target("avx2"))) int32_t OverAvx2(const TOverRun& R, int32_t N) {
    const __m128i pick0 = _mm_setr_epi8(0, -1, -1, -1, 3, -1, -1, -1, 6, -1, -1, -1, 9, -1, -1, -1);
    const __m128i pick1 = _mm_setr_epi8(1, -1, -1, -1, 4, -1, -1, -1, 7, -1, -1, -1, 10, -1, -1, -1);
    const __m128i pick2 = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    const __m128i interleave = _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd(), scale = _mm256_set1_pd(255.0);
    const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1)); // gather every lane
    // A colour repeated (step 0) is read from sixteen bytes of it.
    alignas(16) uint8_t pRep[16], lRep[16];
    for (int32_t j = 0; j < 16; ++j) {
        pRep[j] = R.P[j % 3];
        lRep[j] = R.L[j % 3];
    }
    const uint8_t* pBase = R.PStep ? R.P : pRep;
    const uint8_t* lBase = R.LStep ? R.L : lRep;
    int32_t i = 0;
    for (; i + 6 <= N; i += 4) {
        const __m128i pv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pBase + i * R.PStep));
        const __m128i lv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lBase + i * R.LStep));
        int32_t ui, li;
        std::memcpy(&ui, R.UAv + i, 4);
        std::memcpy(&li, R.LAv + i, 4);
        const __m256d a2 =
            _mm256_mask_i32gather_pd(zero, R.W2, _mm_cvtepu8_epi32(_mm_cvtsi32_si128(ui)), all, 8);
        const __m256d a1 =
            _mm256_mask_i32gather_pd(zero, R.W1, _mm_cvtepu8_epi32(_mm_cvtsi32_si128(li)), all, 8);
        const __m256d t = _mm256_mul_pd(_mm256_sub_pd(one, a2), a1);
        const __m256d total = _mm256_add_pd(a2, t);
        const bool divide = _mm256_movemask_pd(_mm256_cmp_pd(total, one, _CMP_NEQ_UQ)) != 0;
        const __m256d none = _mm256_cmp_pd(total, zero, _CMP_EQ_OQ);
        const __m128i c0 = OverChannel4(pv, lv, pick0, a2, t, total, none, divide);
        const __m128i c1 = OverChannel4(pv, lv, pick1, a2, t, total, none, divide);
        const __m128i c2 = OverChannel4(pv, lv, pick2, a2, t, total, none, divide);
        const __m128i bytes =
            _mm_shuffle_epi8(_mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c2)), interleave);
        uint8_t* o = R.D + 3 * static_cast<ptrdiff_t>(i);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), bytes);
        const int32_t rest = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 8));
        std::memcpy(o + 8, &rest, 4);
        if (R.DA) {
            const __m128i a = RoundToBytes4(_mm256_mul_pd(total, scale));
            const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(a, a), a));
            std::memcpy(R.DA + i, &four, 4);
        }
    }
    return i;
}
#endif

void OverPixels(const TOverRun& R, int32_t N) {
    int32_t done = 0;
#ifdef RS_MERGE_X86
    if (gMergeSimd.load(std::memory_order_relaxed) && CpuHasAvx2())
        done = OverAvx2(R, N);
#endif
    OverPlain(R, done, N);
}

} // namespace

void MergeLayerMasks(TRSLayer& Self, TRSLayer& Other) {
    TRSBitmap* a = Self.Bitmap();
    TRSBitmap* b = Other.Bitmap();
    if (!a || !b || a->IsEmpty() || b->IsEmpty())
        return;
    const int64_t ax = Self.PosX(), ay = Self.PosY(), bx = Other.PosX(), by = Other.PosY();
    const int64_t ux = std::min(ax, bx), uy = std::min(ay, by);
    const int64_t ur = std::max(ax + a->Width(), bx + b->Width()),
                  ub = std::max(ay + a->Height(), by + b->Height());
    if (ur - ux > INT32_MAX || ub - uy > INT32_MAX)
        throw ERSException(SMaskLayersTooFarApart());
    if (a->PixelFormat() != TRSPixelFormat::rs8g)
        a->SetPixelFormat(TRSPixelFormat::rs8g);
    a->Resize(static_cast<int32_t>(ax - ux), static_cast<int32_t>(ay - uy),
              static_cast<int32_t>(ur - (ax + a->Width())), static_cast<int32_t>(ub - (ay + a->Height())),
              0.0, 0);
    TRSBitmap grey;
    grey.Assign(b);
    if (grey.PixelFormat() != TRSPixelFormat::rs8g)
        grey.SetPixelFormat(TRSPixelFormat::rs8g);
    grey.MergeRectTo(a, 0, 0, static_cast<int32_t>(bx - ux), static_cast<int32_t>(by - uy), grey.Width(),
                     grey.Height(), TRSMergeMethod::rsmmMax, 1.0, false);
    Self.SetPosX(static_cast<int32_t>(ux));
    Self.SetPosY(static_cast<int32_t>(uy));
    Self.SetWidth(a->Width());
    Self.SetHeight(a->Height());
}

void MergeLayersToBitmap(TRSLayer* Lower, TRSLayer* Upper, TRSLayer* Mask, TRSBitmap* Dest,
                         TResampleFilter MergeFilter, TColor Background, bool LowerIsLayered,
                         bool CropToLower, int32_t* DestX, int32_t* DestY) {
    // Layers of other kinds are drawn into pixels first (temporaries, freed on every path).
    std::unique_ptr<TRSLayer> tmpLower, tmpUpper;
    if (Lower->Kind() != TRSLayerKind::rslkImage) {
        tmpLower = std::make_unique<TRSImageLayer>(Lower->Owner(), Lower, 1, false);
        Lower = tmpLower.get();
    }
    if (Upper->Kind() != TRSLayerKind::rslkImage) {
        tmpUpper = std::make_unique<TRSImageLayer>(Upper->Owner(), Upper, 1, false);
        Upper = tmpUpper.get();
    }
    // The lower layer's own bitmap as the destination (the merges of a stack, one result
    // onto the next): read as it is, and written in place when the result has its box.
    const bool lowerIsDest = Lower->Bitmap() == Dest && MergeReadsBitmapAsItIs(*Lower, nullptr);
    TMergeSide lo, up;
    PrepareMergeSide(*Lower, MergeFilter, lowerIsDest ? nullptr : Dest, lo);
    PrepareMergeSide(*Upper, MergeFilter, Dest, up);
    // The mask as grey values at the mask layer's size and place.
    std::unique_ptr<TRSBitmap> mask;
    int32_t mx = 0, my = 0;
    if (Mask && Mask->Bitmap() && !Mask->Bitmap()->IsEmpty()) {
        mask = std::make_unique<TRSBitmap>();
        mask->Assign(Mask->Bitmap());
        mask->SetPixelFormat(TRSPixelFormat::rs8g);
        const int32_t w = std::max(1, Mask->Width()), h = std::max(1, Mask->Height());
        if (mask->Width() != w || mask->Height() != h)
            mask->Resample(w, h, TResampleFilter::rfNone, false, false);
        mx = Mask->PosX();
        my = Mask->PosY();
    }

    const bool crop = CropToLower || (Upper->Cropped() && !LowerIsLayered);
    int32_t bx = lo.X, by = lo.Y, bw = lo.W, bh = lo.H;
    if (!crop) {
        bx = std::min(lo.X, up.X);
        by = std::min(lo.Y, up.Y);
        bw = std::max(lo.X + lo.W, up.X + up.W) - bx;
        bh = std::max(lo.Y + lo.H, up.Y + up.H) - by;
    }
    bw = std::max(bw, 1);
    bh = std::max(bh, 1);
    // The box is the lower layer's (it always holds it): every pixel has a lower pixel.
    const bool lowerFills = bx == lo.X && by == lo.Y && bw == lo.W && bh == lo.H;
    const bool inPlace = lowerIsDest && lowerFills;
    TRSBitmap movedLower; // the lower pixels, moved out of a destination that changes size
    if (lowerIsDest && !inPlace) {
        Dest->SwitchTo(&movedLower);
        lo.Pix = &movedLower;
    }
    TRSBitmap* loAlpha = lo.HasAlpha ? lo.Pix->AlphaChannel() : nullptr;
    TRSBitmap* upAlpha = up.HasAlpha ? up.Pix->AlphaChannel() : nullptr;
    if (!inPlace &&
        (Dest->Width() != bw || Dest->Height() != bh || Dest->PixelFormat() != TRSPixelFormat::rs24RGB))
        Dest->Allocate(bw, bh, TRSPixelFormat::rs24RGB);
    if (DestX)
        *DestX = bx;
    if (DestY)
        *DestY = by;

    const uint32_t bg = static_cast<uint32_t>(ColorToRGB(Background));
    const TRGB bgRgb{static_cast<uint8_t>(bg >> 16), static_cast<uint8_t>(bg >> 8), static_cast<uint8_t>(bg)};
    const auto* bgBytes = reinterpret_cast<const uint8_t*>(&bgRgb);
    const TRSRenderOperation op = Upper->Operation();
    const bool normal = op == TRSRenderOperation::rslNormal;
    const TMergeAlpha loRule(lo), upRule(up);
    // A result opaque everywhere keeps no alpha channel: the lower layer lies everywhere,
    // visible and opaque, and every alpha value of the upper one leaves the sum of the
    // weights at 255 (the alpha bytes the composite would write, each of them 255).
    bool opaque = lowerFills && lo.Visible && !lo.HasAlpha && loRule.Byte[255] == 255;
    for (int32_t v = 0; opaque && v < 256; ++v) {
        const double a1 = loRule.Weight[255], a2 = upRule.Weight[v];
        const double t = (1 - a2) * a1;
        opaque = RoundToByte((a2 + t) * 255) == 255;
    }
    TRSBitmap* destAlpha = nullptr;
    if (!opaque) {
        destAlpha = Dest->AlphaChannel();
        destAlpha->SetFull(false);
    } else if (Dest->AlphaChannelOpt()) {
        Dest->RemoveAlphaChannel(false, clNone);
    }

    // The columns of the result each side covers, [Left, Right).
    auto span = [&](const TMergeSide& S, int32_t& Left, int32_t& Right) {
        Left = static_cast<int32_t>(std::clamp<int64_t>(int64_t{S.X} - bx, 0, bw));
        Right = static_cast<int32_t>(std::clamp<int64_t>(int64_t{S.X} + S.W - bx, 0, bw));
    };
    int32_t loL, loR, upL, upR;
    span(lo, loL, loR);
    span(up, upL, upR);
    const int32_t maskW = mask ? mask->Width() : 0;
    // Rows go in runs of at most kRun pixels through small buffers of alpha values.
    constexpr int32_t kRun = 256;
    auto mergeRow = [&](int32_t row) {
        const int32_t y = by + row;
        auto* d = static_cast<uint8_t*>(Dest->GetScanLine(row));
        auto* da = destAlpha ? static_cast<uint8_t*>(destAlpha->GetScanLine(row)) : nullptr;
        const bool loRow = lo.InRow(y), upRow = up.InRow(y);
        const auto* lp = loRow ? static_cast<const uint8_t*>(lo.Pix->GetScanLine(y - lo.Y)) : nullptr;
        const auto* upp = upRow ? static_cast<const uint8_t*>(up.Pix->GetScanLine(y - up.Y)) : nullptr;
        const auto* la =
            loRow && loAlpha ? static_cast<const uint8_t*>(loAlpha->GetScanLine(y - lo.Y)) : nullptr;
        const auto* ua =
            upRow && upAlpha ? static_cast<const uint8_t*>(upAlpha->GetScanLine(y - up.Y)) : nullptr;
        const bool maskRow = mask && y >= my && y < my + mask->Height();
        const auto* mp = maskRow ? static_cast<const uint8_t*>(mask->GetScanLine(y - my)) : nullptr;
        // Column col of the result is x = bx + col; a side's own column is x - its X. A side
        // whose row is not here gives the background colour and alpha 0.
        const int32_t loOff = bx - lo.X, upOff = bx - up.X;
        // The alpha values of columns From .. From + N - 1 before the sides' rules: the
        // channel's, 255 without one, 0 for a hidden side or one not on this row; the
        // upper layer's limited by the mask, 0 outside it.
        auto sideValues = [](uint8_t* Out, bool Here, const uint8_t* Alpha, int32_t N) {
            if (!Here)
                std::memset(Out, 0, static_cast<size_t>(N));
            else if (Alpha)
                std::memcpy(Out, Alpha, static_cast<size_t>(N));
            else
                std::memset(Out, 255, static_cast<size_t>(N));
        };
        auto loValues = [&](uint8_t* Out, int32_t From, int32_t N) {
            sideValues(Out, lp && lo.Visible, la ? la + From + loOff : nullptr, N);
        };
        auto upValues = [&](uint8_t* Out, int32_t From, int32_t N) {
            sideValues(Out, upp && up.Visible, ua ? ua + From + upOff : nullptr, N);
            if (!mask)
                return;
            for (int32_t j = 0; j < N; ++j) {
                const int32_t x = bx + From + j;
                Out[j] = mp && x >= mx && x < mx + maskW ? std::min(Out[j], mp[x - mx]) : 0;
            }
        };
        auto fillBackground = [&](int32_t From, int32_t To) {
            for (int32_t col = From; col < To; ++col)
                std::memcpy(d + 3 * static_cast<ptrdiff_t>(col), bgBytes, 3);
        };
        // One side alone: its colour and its alpha byte through its rule.
        auto single = [&](int32_t From, int32_t To, const uint8_t* Row, int32_t Off, const TMergeAlpha& Rule,
                          bool IsLower) {
            const uint8_t* from = Row ? Row + 3 * static_cast<ptrdiff_t>(From + Off) : nullptr;
            uint8_t* to = d + 3 * static_cast<ptrdiff_t>(From);
            if (!Row)
                fillBackground(From, To);
            else if (from != to) // in place the colours are already there
                std::memcpy(to, from, 3 * static_cast<size_t>(To - From));
            // In place the lower alpha bytes stand already where its rule keeps them.
            if (!da || (IsLower && inPlace && lo.Visible && la == da && Rule.SameByte))
                return;
            uint8_t values[kRun];
            for (int32_t c = From; c < To; c += kRun) {
                const int32_t n = std::min(kRun, To - c);
                if (IsLower)
                    loValues(values, c, n);
                else
                    upValues(values, c, n);
                for (int32_t j = 0; j < n; ++j)
                    da[c + j] = Rule.Byte[values[j]];
            }
        };
        auto both = [&](int32_t From, int32_t To) {
            if (!upp && !da) {
                // No upper pixel on this row of an opaque result: the lower weight a1 is
                // close to 1 (the sum that made the result opaque), so (c a1) / a1 rounds
                // back to the lower colour c.
                single(From, To, lp, loOff, loRule, true);
                return;
            }
            uint8_t lav[kRun], uav[kRun], blended[3 * kRun];
            for (int32_t c = From; c < To; c += kRun) {
                const int32_t n = std::min(kRun, To - c);
                TOverRun r;
                r.D = d + 3 * static_cast<ptrdiff_t>(c);
                r.DA = da ? da + c : nullptr;
                r.L = lp ? lp + 3 * static_cast<ptrdiff_t>(c + loOff) : bgBytes;
                r.LStep = lp ? 3 : 0;
                r.P = upp ? upp + 3 * static_cast<ptrdiff_t>(c + upOff) : bgBytes;
                r.PStep = upp ? 3 : 0;
                if (!normal) {
                    // The upper colour blended onto the lower one first.
                    for (int32_t j = 0; j < n; ++j) {
                        const uint8_t* l = r.L + j * r.LStep;
                        const uint8_t* u = r.P + j * r.PStep;
                        const TRGB U{u[0], u[1], u[2]};
                        TRGB P{l[0], l[1], l[2]};
                        BlendPixel(U, P, op, row);
                        uint8_t* b = blended + 3 * j;
                        b[0] = P.b, b[1] = P.g, b[2] = P.r;
                    }
                    r.P = blended;
                    r.PStep = 3;
                }
                loValues(lav, c, n);
                upValues(uav, c, n);
                r.LAv = lav;
                r.UAv = uav;
                r.W1 = loRule.Weight;
                r.W2 = upRule.Weight;
                OverPixels(r, n);
            }
        };
        // The row in pieces where the same sides cover it.
        int32_t cuts[6] = {0, loL, loR, upL, upR, bw};
        std::sort(std::begin(cuts), std::end(cuts));
        for (int32_t k = 0; k + 1 < 6; ++k) {
            const int32_t a = cuts[k], b = cuts[k + 1];
            if (a >= b)
                continue;
            const bool inLo = a >= loL && a < loR, inUp = a >= upL && a < upR;
            if (inLo && inUp) {
                both(a, b);
            } else if (inLo) {
                single(a, b, lp, loOff, loRule, true);
            } else if (inUp) {
                single(a, b, upp, upOff, upRule, false);
            } else {
                fillBackground(a, b);
                if (da)
                    std::memset(da + a, 0, static_cast<size_t>(b - a));
            }
        }
    };
    TRSRowJob job(0, bh, bw);
    if (inPlace)
        job.Updates(Dest).Updates(destAlpha);
    else
        job.Reads(lo.Pix).Reads(loAlpha).Writes(Dest).Writes(destAlpha);
    job.Reads(up.Pix).Reads(upAlpha).Reads(mask.get());
    job.ForEachRow(mergeRow);
    if (destAlpha && destAlpha->SyncFull())
        Dest->RemoveAlphaChannel(false, clNone);
}

void SetMergeSimdEnabled(bool Enabled) {
    gMergeSimd.store(Enabled, std::memory_order_relaxed);
}

} // namespace rs
