// Compositing two layers into one bitmap (the "over" rule with both layers' opacity, the
// upper layer's blend operation and mask). Every step works on copies of the layers'
// bitmaps, so neither layer (nor its position) changes, also when a step raises.
#include "rsxlayers_merge.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "rsblend.h"
#include "rsmath.h"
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
    std::unique_ptr<TRSBitmap> Bmp;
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

void PrepareMergeSide(TRSLayer& L, TResampleFilter MergeFilter, TMergeSide& S) {
    S.Bmp = std::make_unique<TRSBitmap>();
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
    S.W = S.Bmp->Width();
    S.H = S.Bmp->Height();
    S.Visible = L.Visible();
    S.HasAlpha = S.Bmp->HasAlphaChannel();
    S.Transparency = std::clamp(L.Transparency(), 0, 255);
    S.Opacity = L.Opacity();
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
        throw ERSException("Mask layers too far apart to merge");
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
    PrepareMergeSide(*Lower, MergeFilter, lo);
    PrepareMergeSide(*Upper, MergeFilter, up);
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
    TRSBitmap* loAlpha = lo.HasAlpha ? lo.Bmp->AlphaChannel() : nullptr;
    TRSBitmap* upAlpha = up.HasAlpha ? up.Bmp->AlphaChannel() : nullptr;
    const bool normal = Upper->Operation() == TRSRenderOperation::rslNormal;
    for (int32_t row = 0; row < bh; ++row) {
        const int32_t y = by + row;
        auto* d = static_cast<uint8_t*>(Dest->GetScanLine(row));
        auto* da = static_cast<uint8_t*>(destAlpha->GetScanLine(row));
        const bool loRow = lo.InRow(y), upRow = up.InRow(y);
        const auto* lp = loRow ? static_cast<const uint8_t*>(lo.Bmp->GetScanLine(y - lo.Y)) : nullptr;
        const auto* up2 = upRow ? static_cast<const uint8_t*>(up.Bmp->GetScanLine(y - up.Y)) : nullptr;
        const auto* la =
            loRow && loAlpha ? static_cast<const uint8_t*>(loAlpha->GetScanLine(y - lo.Y)) : nullptr;
        const auto* ua =
            upRow && upAlpha ? static_cast<const uint8_t*>(upAlpha->GetScanLine(y - up.Y)) : nullptr;
        const bool maskRow = mask && y >= my && y < my + mask->Height();
        const auto* mp = maskRow ? static_cast<const uint8_t*>(mask->GetScanLine(y - my)) : nullptr;
        for (int32_t col = 0; col < bw; ++col) {
            const int32_t x = bx + col;
            uint8_t* o = d + 3 * col;
            const bool inLo = lo.InColumn(x), inUp = up.InColumn(x);
            if (!inLo && !inUp) {
                o[0] = bgRgb.b, o[1] = bgRgb.g, o[2] = bgRgb.r;
                da[col] = 0;
                continue;
            }
            TRGB L = bgRgb, U = bgRgb;
            int32_t av1 = 0, av2 = 0;
            if (inLo && loRow) {
                const uint8_t* p = lp + 3 * (x - lo.X);
                L = TRGB{p[0], p[1], p[2]};
                av1 = !lo.Visible ? 0 : la ? la[x - lo.X] : 255;
            }
            if (inUp && upRow) {
                const uint8_t* p = up2 + 3 * (x - up.X);
                U = TRGB{p[0], p[1], p[2]};
                av2 = !up.Visible ? 0 : ua ? ua[x - up.X] : 255;
                if (mask) {
                    const bool inMask = mp && x >= mx && x < mx + mask->Width();
                    av2 = inMask ? std::min<int32_t>(av2, mp[x - mx]) : 0;
                }
            }
            const double a1 = std::min(av1, lo.Transparency) / 255.0 * lo.Opacity;
            const double a2 = std::min(av2, up.Transparency) / 255.0 * up.Opacity;
            if (inLo && !inUp) {
                o[0] = L.b, o[1] = L.g, o[2] = L.r;
                da[col] = static_cast<uint8_t>(
                    std::clamp<int64_t>(Trunc(std::min(av1, lo.Transparency) * lo.Opacity), 0, 255));
                continue;
            }
            if (inUp && !inLo) {
                o[0] = U.b, o[1] = U.g, o[2] = U.r;
                da[col] = static_cast<uint8_t>(
                    std::clamp<int64_t>(Trunc(std::min(av2, up.Transparency) * up.Opacity), 0, 255));
                continue;
            }
            TRGB P = U;
            if (!normal) {
                P = L;
                BlendPixel(U, P, Upper->Operation(), row);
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
    }
    if (destAlpha->SyncFull())
        Dest->RemoveAlphaChannel(false, clNone);
}

} // namespace rs
