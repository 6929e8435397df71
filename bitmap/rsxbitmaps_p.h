#pragma once
// Internals shared by the pixel access, alpha channel and flip code of TRSBitmap.
// Not a public header: only bitmap/*.cpp include it.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rsdefs.h"
#include "rsxbitmaps.h"

namespace rs::pixdetail {

// ---------------------------------------------------------------------------
// Access of file-backed rows for the time of one operation; the previous access comes back
// when the scope ends.

// Each row window of file storage keeps the access it was mapped with, so a change of
// access never affects windows already handed out.
class AccessScope {
public:
    AccessScope(TRSBitmap& bmp, bool read, bool write) : fBmp(bmp), fSaved(bmp.Access()) {
        TRSDataAccess a;
        if (read) a.Include(TRSDataAccessItem::rsdRead);
        if (write) a.Include(TRSDataAccessItem::rsdWrite);
        fBmp.SetAccess(a);
    }
    ~AccessScope() { fBmp.SetAccess(fSaved); }
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;

private:
    TRSBitmap& fBmp;
    TRSDataAccess fSaved;
};

// ---------------------------------------------------------------------------
// Colour models, single pixels. These follow the colour-model and CMYK conversion rules of
// the library (the CMYK ones are the formula path, used while no colour profile is in use).

// Stored CMYK bytes hold 255 minus the ink amount.
inline TRGB CMYKToRGB(TCMYK c) {
    TRGB r;
    r.r = static_cast<uint8_t>(c.c * c.k / 255);
    r.g = static_cast<uint8_t>(c.m * c.k / 255);
    r.b = static_cast<uint8_t>(c.y * c.k / 255);
    return r;
}

inline TCMYK RGBToCMYK(TRGB rgb) {
    TCMYK c;
    const int k = std::max({rgb.r, rgb.g, rgb.b});
    if (k > 0) {
        c.c = static_cast<uint8_t>(rgb.r * 255 / k);
        c.m = static_cast<uint8_t>(rgb.g * 255 / k);
        c.y = static_cast<uint8_t>(rgb.b * 255 / k);
    } else {
        c.c = c.m = c.y = 255;
    }
    c.k = static_cast<uint8_t>(k);
    return c;
}

inline TRGB48 RGBToRGB48(TRGB rgb) {
    TRGB48 w;
    w.r = static_cast<uint16_t>(rgb.r * 257);
    w.g = static_cast<uint16_t>(rgb.g * 257);
    w.b = static_cast<uint16_t>(rgb.b * 257);
    return w;
}

inline long double LabF(long double t) {
    return t > 0.008856L ? std::pow(t, 1.0L / 3.0L) : 7.787L * t + 16.0L / 116.0L;
}

// sRGB, D65. Computed in extended precision, so white reaches L* 100 (l = 255).
inline TCIELab RGBToCIELab(TRGB rgb) {
    auto lin = [](uint8_t v) {
        const long double c = v / 255.0L;
        return c > 0.04045L ? std::pow((c + 0.055L) / 1.055L, 2.4L) : c / 12.92L;
    };
    const long double r = lin(rgb.r), g = lin(rgb.g), b = lin(rgb.b);
    const long double X = (0.412453L * r + 0.35758L * g + 0.180423L * b) / 0.95047L;
    const long double Y = 0.212671L * r + 0.71516L * g + 0.072169L * b;
    const long double Z = (0.019334L * r + 0.119193L * g + 0.950227L * b) / 1.08883L;
    long double L, fy;
    if (Y > 0.008856L) {
        fy = std::pow(Y, 1.0L / 3.0L);
        L = 116.0L * fy - 16.0L;
    } else {
        L = 903.3L * Y;
        fy = 7.787L * Y + 16.0L / 116.0L;
    }
    const long double fx = LabF(X), fz = LabF(Z);
    auto lowByte = [](long double v) {
        return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(v)) & 0xFF);  // toward zero
    };
    TCIELab lab;
    lab.l = lowByte(L * 2.55L);
    lab.a = static_cast<int8_t>(lowByte((fx - fy) * 500.0L));
    lab.b = static_cast<int8_t>(lowByte((fy - fz) * 200.0L));
    return lab;
}

inline TRGB CIELabToRGB(TCIELab lab) {
    const double fy = (lab.l * 0.39215686275 + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    auto t = [](double f) {
        const double p = f * f * f;
        return p > 0.008856 ? p : (f - 0.13793103448) / 7.787;
    };
    const double Y = t(fy), X = t(fx) * 0.95047, Z = t(fz) * 1.08883;
    const double R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
    const double G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
    const double B = 0.0557 * X - 0.204 * Y + 1.057 * Z;
    auto gamma = [](double c) -> uint8_t {
        c = c > 0.0031308 ? 1.055 * std::pow(c, 0.41666666667) - 0.055 : 12.92 * c;
        const int64_t v = Round(c * 255.0);
        return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    TRGB rgb;
    rgb.r = gamma(R);
    rgb.g = gamma(G);
    rgb.b = gamma(B);
    return rgb;
}

// Grey level of a colour with the settings' weights (per cent).
uint8_t GrayOf(TRGB c);

// Used bytes of a row: the row without its alignment padding.
inline int64_t UsedRowBytes(const TRSBitmap& bmp) { return (static_cast<int64_t>(bmp.Width()) * bmp.BitCount() + 7) / 8; }

// ---------------------------------------------------------------------------
// Rectangles

// Clips the inclusive rectangle to the bitmap: x1 and y1 raised to 0, x2 and y2 lowered to
// the last column and row. Corners given the wrong way round are exchanged first. False when
// nothing is left.
inline bool ClipRect(const TRSBitmap& bmp, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, bmp.Width() - 1);
    y2 = std::min(y2, bmp.Height() - 1);
    return x1 <= x2 && y1 <= y2;
}

// ---------------------------------------------------------------------------
// Alpha

// Composites an rs24RGB image with an alpha channel over a background colour, in place:
// c := bg + floor((c - bg) * a / 256). The alpha channel stays. Other formats, or a bitmap
// without alpha channel, are left alone.
void MergeAlphaOntoBackground(TRSBitmap& bmp, TColor BackgroundColor);

} // namespace rs::pixdetail
