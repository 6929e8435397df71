// Pan and zoom: a moving window of one whole image scaled into the frame, and the start and
// end windows of the camera moves.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_fit.h"
#include "rsxbitmaps.h"
#include "rsxtransitions_p.h"

namespace rs {

void CalcPanZoomRects(int32_t ClientWidth, int32_t ClientHeight, int32_t ImageWidth, int32_t ImageHeight,
                      TRSPanZoomType PanZoomType, int32_t ZoomPercent, TRect& StartRect, TRect& EndRect) {
    const TRect A(2, 2, ImageWidth - 4, ImageHeight - 4);
    const int32_t AW = ImageWidth - 6, AH = ImageHeight - 6;
    // An image of 6 pixels or less leaves no usable area, and an empty window no aspect
    // ratio: the camera then stays on the whole image.
    if (AW <= 0 || AH <= 0 || ClientWidth <= 0 || ClientHeight <= 0) {
        StartRect = EndRect = TRect(0, 0, std::max(0, ImageWidth), std::max(0, ImageHeight));
        return;
    }
    const bool sameAspect =
        std::abs(static_cast<double>(AW) / AH - static_cast<double>(ClientWidth) / ClientHeight) <= 0.01;
    const bool portrait = ImageWidth < ImageHeight;
    if (ZoomPercent < 2)
        ZoomPercent = 20;
    const bool wide = static_cast<double>(AW) / ClientWidth >= static_cast<double>(AH) / ClientHeight;
    int32_t FW = 0, FH = 0;
    if (wide) {
        FH = AH;
        FW = RoundToInt32(static_cast<double>(AH) * ClientWidth / ClientHeight);
    } else {
        FW = AW;
        FH = RoundToInt32(static_cast<double>(AW) * ClientHeight / ClientWidth);
    }
    auto box = [&](int32_t bw, int32_t bh, int32_t p) {
        const int32_t col = p % 3, row = p / 3;
        const int32_t x = col == 0 ? A.Left : col == 1 ? A.Left + (AW - bw) / 2 : A.Left + AW - bw;
        const int32_t y = row == 0 ? A.Top : row == 1 ? A.Top + (AH - bh) / 2 : A.Top + AH - bh;
        return TRect(x, y, x + bw, y + bh);
    };
    const int32_t keep = 100 - ZoomPercent;
    auto Fit = [&](int32_t p) { return box(FW, FH, p); };
    auto Zoom = [&](int32_t p) { return box(MulDiv(FW, keep, 100), MulDiv(FH, keep, 100), p); };
    auto AreaZoom = [&](int32_t p) { return box(MulDiv(AW, keep, 100), MulDiv(AH, keep, 100), p); };
    const int t = static_cast<int>(PanZoomType);
    // The pans along the long side: by the zoom box when the image has the window's shape
    // (down a portrait, across a landscape), else by the fitted box along its free axis.
    auto along = [&](int32_t zp1, int32_t zp2, int32_t zl1, int32_t zl2, int32_t f1, int32_t f2, int32_t f3,
                     int32_t f4) {
        if (sameAspect && portrait)
            return std::pair{Zoom(zp1), Zoom(zp2)};
        if (!sameAspect)
            return wide ? std::pair{Fit(f1), Fit(f2)} : std::pair{Fit(f3), Fit(f4)};
        return std::pair{Zoom(zl1), Zoom(zl2)};
    };
    std::pair<TRect, TRect> r;
    bool swap = false;
    switch (t) {
    case 0:
        r = {Zoom(0), Zoom(8)};
        break;
    case 1:
        r = {Zoom(2), Zoom(6)};
        break;
    case 2:
        r = {Zoom(2), Zoom(6)};
        swap = true;
        break;
    case 3:
        r = {Zoom(0), Zoom(8)};
        swap = true;
        break;
    default:
        if (t >= 4 && t <= 11) {
            static constexpr int32_t from[4] = {0, 2, 6, 8};
            r = {Zoom(from[(t - 4) % 4]), Zoom(4)};
            swap = t >= 8;
        } else if (t >= 12 && t <= 17) {
            const int k = (t - 12) % 3;
            swap = t >= 15;
            if (k == 0)
                r = along(1, 7, 3, 5, 3, 5, 1, 7);
            else if (k == 1)
                r = along(1, 4, 3, 4, 3, 4, 1, 4);
            else
                r = along(7, 4, 5, 4, 5, 4, 7, 4);
        } else if (t >= 18 && t <= 27) {
            static constexpr int32_t at[5] = {0, 2, 4, 6, 8};
            const int32_t p = at[(t - 18) % 5];
            r = {Fit(p), Zoom(p)};
            swap = t >= 23;
        } else {
            const int32_t p = t >= 37 ? t - 37 : t - 28;
            r = {box(AW, AH, 4), AreaZoom(p)};
            swap = t >= 37;
        }
    }
    if (swap)
        std::swap(r.first, r.second);
    StartRect = r.first;
    EndRect = r.second;
}

TRect FitRectToAspect(TRect R, int32_t Width, int32_t Height, int32_t ImageW, int32_t ImageH) {
    if (Width <= 0 || Height <= 0 || R.Width() <= 0 || R.Height() <= 0)
        return R;
    const double want = static_cast<double>(Width) / Height;
    int32_t w = R.Width(), h = R.Height();
    if (static_cast<double>(w) / h < want)
        w = RoundToInt32(h * want);
    else
        h = RoundToInt32(w / want);
    if (w > ImageW) {
        w = ImageW;
        h = RoundToInt32(w / want);
    }
    if (h > ImageH) {
        h = ImageH;
        w = RoundToInt32(h * want);
    }
    int32_t x = R.Left + (R.Width() - w) / 2, y = R.Top + (R.Height() - h) / 2;
    x = std::clamp(x, 0, std::max(0, ImageW - w));
    y = std::clamp(y, 0, std::max(0, ImageH - h));
    return TRect(x, y, x + w, y + h);
}

void TRSTransitionDraw::PanZoom(int32_t s) {
    TRSBitmap* full = E.fFullImage;
    if (!full || full->Width() <= 0 || full->Height() <= 0)
        return;
    TBitmap D(W, H, TPixelFormat::pf24bit);
    TRect B(0, 0, W, H);
    auto v = [s](int32_t start, int32_t end) {
        const double q = (static_cast<double>(start) - end) / 1024;
        return TruncToInt32(start - s * q);
    };
    int32_t L = v(E.fStartRect.Left, E.fEndRect.Left);
    int32_t T = v(E.fStartRect.Top, E.fEndRect.Top);
    int32_t w = v(E.fStartRect.Right, E.fEndRect.Right) - L;
    int32_t h = v(E.fStartRect.Bottom, E.fEndRect.Bottom) - T;
    const int32_t FW = full->Width(), FH = full->Height();
    bool clipped = false;
    auto clip = [&clipped](int32_t& x, int32_t value) {
        x = value;
        clipped = true;
    };
    if (L < 0)
        clip(L, 0);
    if (w > FW)
        clip(w, FW);
    if (L + w > FW)
        clip(L, FW - w);
    if (T < 0)
        clip(T, 0);
    if (h > FH)
        clip(h, FH);
    if (T + h > FH)
        clip(T, FH - h);
    if (w <= 0 || h <= 0)
        return;
    if (clipped) {
        B = CalcFitImageRect(w, h, W, H, 0, 0, true, true, true, true, 0, false);
        if (!(E.fOwner && E.fOwner->DrawTransitionBackground(*D.Canvas(), W, H))) {
            const TRGB bg = BG();
            for (int32_t r = 0; r < H; ++r)
                std::fill(reinterpret_cast<TRGB*>(D.ScanLine(r)), reinterpret_cast<TRGB*>(D.ScanLine(r)) + W,
                          bg);
        }
    }
    const bool first = s == 0 || E.fFirstStep;
    if (first || E.fMinLeft == 0 || E.fMaxRight == 0 || clipped) {
        E.fMinLeft = E.fMaxLeft = L;
        E.fMinTop = E.fMaxTop = T;
        E.fMinRight = E.fMaxRight = L + w;
        E.fMinBottom = E.fMaxBottom = T + h;
    }
    // The drawn window never moves back against its direction of travel.
    const TRect& S0 = E.fStartRect;
    const TRect& E0 = E.fEndRect;
    const int32_t sL = S0.Left > E0.Left ? std::min(E.fMinLeft, L) : std::max(E.fMaxLeft, L);
    const int32_t sT = S0.Top > E0.Top ? std::min(E.fMinTop, T) : std::max(E.fMaxTop, T);
    const int32_t sR = S0.Right > E0.Right ? std::min(E.fMinRight, sL + w) : std::max(E.fMaxRight, sL + w);
    const int32_t sB =
        S0.Bottom > E0.Bottom ? std::min(E.fMinBottom, sT + h) : std::max(E.fMaxBottom, sT + h);
    full->RenderToTBitmapEx(&D, B.Left, B.Top, B.Width(), B.Height(), sL, sT, sR - sL, sB - sT, 255,
                            GetGlobalSettings()->PanZoomQualityFilter(), TRSRenderOperation::rslNormal, 1);
    if (first || E.fSmoothing < 1 || E.fSmoothing > 254) {
        for (int32_t r = 0; r < H; ++r)
            std::memcpy(C(r), D.ScanLine(r), static_cast<size_t>(W) * 3);
    } else {
        // D over the previous frame at a constant opacity of Smoothing / 255.
        const uint32_t a = static_cast<uint32_t>(E.fSmoothing);
        for (int32_t r = 0; r < H; ++r) {
            const TRGB* d = reinterpret_cast<const TRGB*>(D.ScanLine(r));
            TRGB* c = C(r);
            for (int32_t x = 0; x < W; ++x)
                c[x] = TRGB{static_cast<uint8_t>((d[x].b * a + c[x].b * (255 - a) + 127) / 255),
                            static_cast<uint8_t>((d[x].g * a + c[x].g * (255 - a) + 127) / 255),
                            static_cast<uint8_t>((d[x].r * a + c[x].r * (255 - a) + 127) / 255)};
        }
    }
    E.fMinLeft = std::min(E.fMinLeft, sL);
    E.fMaxLeft = std::max(E.fMaxLeft, sL);
    E.fMinTop = std::min(E.fMinTop, sT);
    E.fMaxTop = std::max(E.fMaxTop, sT);
    E.fMinRight = std::min(E.fMinRight, sR);
    E.fMaxRight = std::max(E.fMaxRight, sR);
    E.fMinBottom = std::min(E.fMinBottom, sB);
    E.fMaxBottom = std::max(E.fMaxBottom, sB);
}

} // namespace rs
