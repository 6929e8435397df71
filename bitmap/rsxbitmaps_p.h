#pragma once
// Internals shared by the pixel access, alpha channel and flip code of TRSBitmap, and the
// row-fragment allocation of TRSBitmap and TRSWorkBitmap.
// Not a public header: only bitmap/*.cpp include it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "rscolorconv.h"
#include "rsdefs.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

namespace rs::pixdetail {

// ---------------------------------------------------------------------------
// Rows in separately allocated fragments, for an image whose rows do not fit one memory
// block (the AutoFragmentBitmap setting): first 4 fragments; when they cannot be had, twice
// as many, while each fragment stays at least 10 MiB and there are fewer than Height.
// AllOfN allocates all n fragments, also those past the last row; otherwise only the ones
// that hold rows. On failure Fragments is empty, RowsPerFragment 0, and the result false.
bool AllocateRowFragments(int64_t RowLen, int32_t Height, bool AllOfN, std::vector<uint8_t*>& Fragments,
                          int32_t& RowsPerFragment);
// Frees the fragments and empties the list.
void FreeRowFragments(std::vector<uint8_t*>& Fragments);

// Reverses the storage order of Bitmap's rows (row Y goes to Height - 1 - Y, padding
// included): the Origin setter and the vertical flip. The rows are read and written
// whatever Access says; Access is put back on every path. Only this image: its alpha
// channel is not touched and Changed is not fired. An empty or virtual bitmap is left alone.
void ReverseStoredRows(TRSBitmap& Bitmap);

// ---------------------------------------------------------------------------
// Access of file-backed rows for the time of one operation: the engine's scope
// (rsrowengine.h), under the name older call sites use.
using AccessScope = TRSRowAccess;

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
    rs::RGBToRGB48(w, rgb);
    return w;
}

// sRGB (D65) and L*a*b*: the colour-model conversions of the foundation.
inline TCIELab RGBToCIELab(TRGB rgb) {
    TCIELab lab;
    rs::RGBToCIELab(lab, rgb);
    return lab;
}

inline TRGB CIELabToRGB(TCIELab lab) {
    TRGB rgb;
    rs::CIELabToRGB(rgb, lab);
    return rgb;
}

// Grey level of a colour with the settings' weights (per cent).
uint8_t GrayOf(TRGB c);

// Used bytes of a row: the row without its alignment padding.
inline int64_t UsedRowBytes(const TRSBitmap& bmp) {
    return (static_cast<int64_t>(bmp.Width()) * bmp.BitCount() + 7) / 8;
}

// ---------------------------------------------------------------------------
// Rectangles

// Clips the inclusive rectangle to the bitmap: x1 and y1 raised to 0, x2 and y2 lowered to
// the last column and row. False when nothing is left: a rectangle given the wrong way round
// (x2 < x1 or y2 < y1) is empty, as everywhere else, and fills nothing. The half-open
// counterpart of the processing kernels is procpixel::ClipHalfOpenRect.
inline bool ClipInclusiveRect(const TRSBitmap& bmp, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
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
