#pragma once
// Copies of polygon-shaped areas between class-library bitmaps (the view's CopyFromPolygon and
// CopyToPolygon). Points is a list of one or more polygons separated by points whose X is
// RS_POLY_SEPARATOR; each polygon clips by the even-odd rule, its right and bottom edges
// excluded. The box of the polygons is (minX, minY) .. (maxX, maxY) over every point that is
// not a separator; bw = maxX - minX, bh = maxY - minY. Both bitmaps must have the same pixel
// format of 8, 24 or 32 bits; other pairs copy nothing.
#include <cstdint>

#include "graphics_types.h"

namespace rs {

class TBitmap;

// The polygon area of Source goes to Position of Dest: source pixel (x, y) inside a polygon
// lands on (x - minX + Position.X, y - minY + Position.Y). Dest grows to hold the rectangle
// (Position.X, Position.Y, Position.X + bw, Position.Y + bh). Fewer than 3 points: nothing.
void CopyPolygonToPosition(TBitmap* Source, const TPoint* Points, int32_t Count, TPoint Position,
                           TBitmap* Dest);

// The area at Position of Source goes into the polygon area of Dest: Dest pixel (x, y) inside a
// polygon takes source pixel (x - minX + Position.X, y - minY + Position.Y). Dest grows to
// (maxX, maxY) when smaller. Fewer than 3 points: nothing.
void CopyPositionToPolygon(TBitmap* Source, const TPoint* Points, int32_t Count, TPoint Position,
                           TBitmap* Dest);

} // namespace rs
