/*
 * Copies pixels between two bitmaps through a mask drawn from the polygons. Both entry points
 * measure the box of the points, enlarge Dest when it is too small and hand over to CopyThrough,
 * which works in Dest coordinates and finds the source pixel by a fixed offset. They differ in
 * where the polygon lies: in Source, so that its points are first moved to Position, or in Dest,
 * where they are used as given.
 */
#include "rspolycopy.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics.h"
#include "rsmask.h"

namespace rs {

namespace {

struct TBox {
    int32_t minX, minY, maxX, maxY;
};

// The box starts from the first two points, so there must be at least two and neither may be a
// separator; later separators are skipped, as their X is a marker and no coordinate.
TBox BoxOf(const TPoint* P, int32_t Count) {
    TBox b{std::min(P[0].X, P[1].X), std::min(P[0].Y, P[1].Y), std::max(P[0].X, P[1].X),
           std::max(P[0].Y, P[1].Y)};
    for (int32_t i = 2; i < Count; ++i) {
        if (P[i].X == RS_POLY_SEPARATOR)
            continue;
        b.minX = std::min(b.minX, P[i].X);
        b.minY = std::min(b.minY, P[i].Y);
        b.maxX = std::max(b.maxX, P[i].X);
        b.maxY = std::max(b.maxY, P[i].Y);
    }
    return b;
}

int32_t PolyBytesPerPixel(TPixelFormat F) {
    switch (F) {
    case TPixelFormat::pf8bit:
        return 1;
    case TPixelFormat::pf24bit:
        return 3;
    case TPixelFormat::pf32bit:
        return 4;
    default:
        return 0;
    }
}

// Each side grows on its own and neither shrinks: a 100 x 50 bitmap asked for 80 x 60 becomes 100
// x 60.
void Grow(TBitmap& B, int32_t W, int32_t H) {
    if (W > B.Width() || H > B.Height())
        B.SetSize(std::max(W, B.Width()), std::max(H, B.Height()));
}

// Dest pixel (x, y) selected by the polygons (given in Dest coordinates) takes Source pixel
// (x + dx, y + dy) when that lies in Source.
void CopyThrough(TBitmap& Source, TBitmap& Dest, const std::vector<TPoint>& Poly, int32_t dx, int32_t dy) {
    const int32_t bpp = PolyBytesPerPixel(Source.PixelFormat());
    if (bpp == 0 || Dest.PixelFormat() != Source.PixelFormat())
        return;
    // The mask has the size of Dest, so Dest must have grown before this call; polygon parts
    // beyond it are not copied.
    TRSMask clip;
    clip.AllocateBits(Dest.Width(), Dest.Height(), 1, true);
    clip.DrawPolygon(1, Poly.data(), static_cast<int32_t>(Poly.size()));
    if (clip.IsEmpty())
        return;
    for (int32_t y = clip.Y1(); y <= clip.Y2(); ++y) {
        const int32_t sy = y + dy;
        if (sy < 0 || sy >= Source.Height())
            continue;
        const uint8_t* s = Source.ScanLine(sy);
        uint8_t* d = Dest.ScanLine(y);
        for (int32_t x = clip.X1(); x <= clip.X2(); ++x) {
            const int32_t sx = x + dx;
            if (sx < 0 || sx >= Source.Width() || clip.GetPixel(x, y) == 0)
                continue;
            std::memcpy(d + static_cast<size_t>(x) * bpp, s + static_cast<size_t>(sx) * bpp,
                        static_cast<size_t>(bpp));
        }
    }
}

} // namespace

void CopyPolygonToPosition(TBitmap* Source, const TPoint* Points, int32_t Count, TPoint Position,
                           TBitmap* Dest) {
    if (Source == nullptr || Dest == nullptr || Points == nullptr || Count < 3)
        return;
    const TBox b = BoxOf(Points, Count);
    std::vector<TPoint> shifted(Points, Points + Count);
    for (TPoint& p : shifted)
        if (p.X != RS_POLY_SEPARATOR) {
            // With minX 10 and Position.X 50 the point 12 moves to 52; the offset passed below is
            // 10 - 50 = -40, which leads Dest column 52 back to Source column 12.
            p.X += Position.X - b.minX;
            p.Y += Position.Y - b.minY;
        }
    const int32_t right = Position.X + (b.maxX - b.minX), bottom = Position.Y + (b.maxY - b.minY);
    Grow(*Dest, right >= Dest->Width() ? right : Dest->Width(),
         bottom >= Dest->Height() ? bottom : Dest->Height());
    CopyThrough(*Source, *Dest, shifted, b.minX - Position.X, b.minY - Position.Y);
}

void CopyPositionToPolygon(TBitmap* Source, const TPoint* Points, int32_t Count, TPoint Position,
                           TBitmap* Dest) {
    if (Source == nullptr || Dest == nullptr || Points == nullptr || Count < 3)
        return;
    const TBox b = BoxOf(Points, Count);
    Grow(*Dest, b.maxX, b.maxY);
    CopyThrough(*Source, *Dest, std::vector<TPoint>(Points, Points + Count), Position.X - b.minX,
                Position.Y - b.minY);
}

} // namespace rs
