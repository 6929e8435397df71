/*
 * Finds pixels that match a key colour by chroma rather than brightness and lowers their alpha.
 * ColorKeyErase builds one TRSChromaKeyTest, which works out the key's values once, and applies it
 * to each pixel of the clipped rectangle or its inscribed ellipse. Colours stay as they are; only
 * the alpha channel is written.
 */
#include "rschromakey.h"

#include <algorithm>
#include <cmath>

#include "rscolorconv.h"

namespace rs {

void ColorToCbCr(TRGB C, double& Cb, double& Cr) {
    // The weights of each line add up to about 0, so greys give 0.5 for both values, and black and
    // white are at distance 0.
    Cb = -0.000661725490196 * C.r - 0.00129905882353 * C.g + 0.00196078431373 * C.b + 0.5;
    Cr = 0.00196078431373 * C.r - 0.00164192156863 * C.g - 0.000318862745098 * C.b + 0.5;
}

double ChromaDistance(TRGB A, TRGB B) {
    double acb, acr, bcb, bcr;
    ColorToCbCr(A, acb, acr);
    ColorToCbCr(B, bcb, bcr);
    return std::sqrt((acb - bcb) * (acb - bcb) / 2 + (acr - bcr) * (acr - bcr) / 2);
}

TRSChromaKeyTest::TRSChromaKeyTest(TRGB Key, double Tolerance, int32_t Saturation)
    : fTolerance(Tolerance), fSaturation(Saturation) {
    ColorToCbCr(Key, fCb, fCr);
    int32_t kv;
    RGBToHSV(fHue, fSat, kv, Key);
}

bool TRSChromaKeyTest::Keyed(TRGB C, int32_t& H, int32_t& S, int32_t& V) const {
    double cb, cr;
    ColorToCbCr(C, cb, cr);
    const double dist = std::sqrt((cb - fCb) * (cb - fCb) / 2 + (cr - fCr) * (cr - fCr) / 2);
    RGBToHSV(H, S, V, C);
    // A greyish key accepts only pixels at or below the saturation limit; a coloured key only
    // those at or above it.
    const bool satOk = fSat <= 20 ? S <= fSaturation : S >= fSaturation;
    return dist <= fTolerance / 3 && satOk;
}

bool TRSChromaKeyTest::Keyed(TRGB C) const {
    int32_t h, s, v;
    return Keyed(C, h, s, v);
}

bool InsideInscribedEllipse(int32_t X, int32_t Y, int32_t W, int32_t H) {
    if (W <= 0 || H <= 0)
        return false;
    const double a = W / 2.0, b = H / 2.0;
    // Tests pixel centres: in a 4 x 4 box pixel (0, 0) gives 1.125 and is outside, (1, 0) gives
    // 0.625 and is inside.
    const double dx = (X + 0.5 - a) / a, dy = (Y + 0.5 - b) / b;
    return dx * dx + dy * dy <= 1.0;
}

bool ColorKeyErase(TRSBitmap& Bitmap, const TRect& Rect, bool Elliptical, TRGB KeyColor, double Tolerance,
                   int32_t Saturation, uint8_t Alpha) {
    // Taken before clipping, so the ellipse keeps its shape when Rect extends past the bitmap.
    const int32_t w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
    const int32_t x0 = std::max(Rect.Left, 0), y0 = std::max(Rect.Top, 0);
    const int32_t x1 = std::min(Rect.Right, Bitmap.Width()), y1 = std::min(Rect.Bottom, Bitmap.Height());
    if (w <= 0 || h <= 0 || x0 >= x1 || y0 >= y1)
        return false;
    const TRSChromaKeyTest test(KeyColor, Tolerance, Saturation);
    TRSBitmap* alpha = Bitmap.AlphaChannel();
    const bool rgb24 = Bitmap.PixelFormat() == TRSPixelFormat::rs24RGB;
    bool erased = false;
    for (int32_t y = y0; y < y1; ++y) {
        const auto* row = rgb24 ? static_cast<const TRGB*>(Bitmap.GetScanLine(y)) : nullptr;
        auto* arow = static_cast<uint8_t*>(alpha->GetScanLine(y));
        for (int32_t x = x0; x < x1; ++x) {
            if (Elliptical && !InsideInscribedEllipse(x - Rect.Left, y - Rect.Top, w, h))
                continue;
            if (test.Keyed(rgb24 ? row[x] : Bitmap.GetPixels(x, y))) {
                // The minimum never makes a pixel more opaque, so repeated passes do not undo each
                // other.
                arow[x] = std::min(arow[x], Alpha);
                erased = true;
            }
        }
    }
    if (erased)
        alpha->SetFull(false);
    return erased;
}

} // namespace rs
