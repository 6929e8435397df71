// Compositing two layers into one bitmap (the "over" rule with both layers' opacity, the
// upper layer's blend operation and mask). Every step works on copies of the layers'
// bitmaps, so neither layer (nor its position) changes, also when a step raises.
#include "rsxlayers_merge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "rsblend.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsrowengine.h"
#include "rssettings.h"
#include "rsxlayers_image.h"
#include "syscolors.h"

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
    explicit TMergeAlpha(const TMergeSide& S) {
        for (int32_t v = 0; v < 256; ++v) {
            const int32_t m = std::min(v, S.Transparency);
            Weight[v] = m / 255.0 * S.Opacity;
            Byte[v] = static_cast<uint8_t>(std::clamp<int64_t>(Trunc(m * S.Opacity), 0, 255));
        }
    }
};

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
    TMergeSide lo, up;
    PrepareMergeSide(*Lower, MergeFilter, Dest, lo);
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
    if (Dest->Width() != bw || Dest->Height() != bh || Dest->PixelFormat() != TRSPixelFormat::rs24RGB)
        Dest->Allocate(bw, bh, TRSPixelFormat::rs24RGB);
    TRSBitmap* destAlpha = Dest->AlphaChannel();
    destAlpha->SetFull(false);
    if (DestX)
        *DestX = bx;
    if (DestY)
        *DestY = by;

    const uint32_t bg = static_cast<uint32_t>(ColorToRGB(Background));
    const TRGB bgRgb{static_cast<uint8_t>(bg >> 16), static_cast<uint8_t>(bg >> 8), static_cast<uint8_t>(bg)};
    TRSBitmap* loAlpha = lo.HasAlpha ? lo.Pix->AlphaChannel() : nullptr;
    TRSBitmap* upAlpha = up.HasAlpha ? up.Pix->AlphaChannel() : nullptr;
    const TRSRenderOperation op = Upper->Operation();
    const bool normal = op == TRSRenderOperation::rslNormal;
    const TMergeAlpha loRule(lo), upRule(up);
    // The columns of the result each side covers, [Left, Right).
    auto span = [&](const TMergeSide& S, int32_t& Left, int32_t& Right) {
        Left = static_cast<int32_t>(std::clamp<int64_t>(int64_t{S.X} - bx, 0, bw));
        Right = static_cast<int32_t>(std::clamp<int64_t>(int64_t{S.X} + S.W - bx, 0, bw));
    };
    int32_t loL, loR, upL, upR;
    span(lo, loL, loR);
    span(up, upL, upR);
    // Where the lower layer has no alpha channel its alpha value is one number on a row (255,
    // or 0 outside its rows or when hidden) and the weights of a pixel depend on the upper
    // alpha value alone: they are taken from a table per lower value, with the same
    // expressions.
    struct TPair {
        double A2 = 0, T = 0, Total = 0;
        uint8_t Alpha = 0;
    };
    auto pairs = [&](int32_t Av1) {
        std::array<TPair, 256> t{};
        const double a1 = loRule.Weight[Av1];
        for (int32_t v = 0; v < 256; ++v) {
            TPair& p = t[static_cast<size_t>(v)];
            p.A2 = upRule.Weight[v];
            p.T = (1 - p.A2) * a1;
            p.Total = p.A2 + p.T;
            p.Alpha = RoundToByte(p.Total * 255);
        }
        return t;
    };
    const bool pairPath = normal && !loAlpha && !mask;
    std::array<TPair, 256> pairsOpaque{}, pairsClear{};
    if (pairPath) {
        pairsOpaque = pairs(255);
        pairsClear = pairs(0);
    }
    auto mergeRow = [&](int32_t row) {
        const int32_t y = by + row;
        auto* d = static_cast<uint8_t*>(Dest->GetScanLine(row));
        auto* da = static_cast<uint8_t*>(destAlpha->GetScanLine(row));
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
        auto loAv = [&](int32_t col) -> int32_t {
            return !lp || !lo.Visible ? 0 : la ? la[col + loOff] : 255;
        };
        auto upAv = [&](int32_t col) -> int32_t {
            if (!upp)
                return 0;
            int32_t av = !up.Visible ? 0 : ua ? ua[col + upOff] : 255;
            if (mask) {
                const int32_t x = bx + col;
                av = mp && x >= mx && x < mx + mask->Width() ? std::min<int32_t>(av, mp[x - mx]) : 0;
            }
            return av;
        };
        auto colour = [&](const uint8_t* Row, int32_t Col) {
            if (!Row)
                return bgRgb;
            const uint8_t* p = Row + 3 * static_cast<ptrdiff_t>(Col);
            return TRGB{p[0], p[1], p[2]};
        };
        // One side alone: its colour and its alpha byte.
        auto single = [&](int32_t From, int32_t To, const uint8_t* Row, int32_t Off, const TMergeAlpha& Rule,
                          auto&& Av) {
            if (Row)
                std::memcpy(d + 3 * static_cast<ptrdiff_t>(From),
                            Row + 3 * static_cast<ptrdiff_t>(From + Off), 3 * static_cast<size_t>(To - From));
            for (int32_t col = From; col < To; ++col) {
                if (!Row)
                    std::memcpy(d + 3 * static_cast<ptrdiff_t>(col), &bgRgb, 3);
                da[col] = Rule.Byte[Av(col)];
            }
        };
        auto both = [&](int32_t From, int32_t To) {
            if (pairPath) {
                const std::array<TPair, 256>& rule = lp && lo.Visible ? pairsOpaque : pairsClear;
                const auto* back = reinterpret_cast<const uint8_t*>(&bgRgb);
                for (int32_t col = From; col < To; ++col) {
                    uint8_t* o = d + 3 * static_cast<ptrdiff_t>(col);
                    const uint8_t* L = lp ? lp + 3 * static_cast<ptrdiff_t>(col + loOff) : back;
                    const uint8_t* P = upp ? upp + 3 * static_cast<ptrdiff_t>(col + upOff) : back;
                    const TPair& r = rule[static_cast<size_t>(upAv(col))];
                    if (r.Total != 0) {
                        for (int32_t k = 0; k < 3; ++k)
                            o[k] = RoundToByte((P[k] * r.A2 + L[k] * r.T) / r.Total);
                    } else {
                        o[0] = P[0], o[1] = P[1], o[2] = P[2];
                    }
                    da[col] = r.Alpha;
                }
                return;
            }
            for (int32_t col = From; col < To; ++col) {
                uint8_t* o = d + 3 * static_cast<ptrdiff_t>(col);
                const TRGB L = colour(lp, col + loOff), U = colour(upp, col + upOff);
                const double a1 = loRule.Weight[loAv(col)];
                const double a2 = upRule.Weight[upAv(col)];
                TRGB P = U;
                if (!normal) {
                    P = L;
                    BlendPixel(U, P, op, row);
                }
                const double t = (1 - a2) * a1, total = a2 + t;
                if (total != 0) {
                    o[0] = RoundToByte((P.b * a2 + L.b * t) / total);
                    o[1] = RoundToByte((P.g * a2 + L.g * t) / total);
                    o[2] = RoundToByte((P.r * a2 + L.r * t) / total);
                } else {
                    o[0] = P.b, o[1] = P.g, o[2] = P.r;
                }
                da[col] = RoundToByte(total * 255);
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
                single(a, b, lp, loOff, loRule, loAv);
            } else if (inUp) {
                single(a, b, upp, upOff, upRule, upAv);
            } else {
                for (int32_t col = a; col < b; ++col)
                    std::memcpy(d + 3 * static_cast<ptrdiff_t>(col), &bgRgb, 3);
                std::memset(da + a, 0, static_cast<size_t>(b - a));
            }
        }
    };
    TRSRowJob job(0, bh, bw);
    job.Reads(lo.Pix)
        .Reads(loAlpha)
        .Reads(up.Pix)
        .Reads(upAlpha)
        .Reads(mask.get())
        .Writes(Dest)
        .Writes(destAlpha);
    job.ForEachRow(mergeRow);
    if (destAlpha->SyncFull())
        Dest->RemoveAlphaChannel(false, clNone);
}

} // namespace rs
