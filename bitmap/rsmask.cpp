/*
 * Keeps a selection mask of 1 or 8 bits per pixel, with a bounding box (fX1..fY2, both ends
 * inclusive) and a flag, fFull, for a mask selected throughout. AllocateBits sets the geometry;
 * the pixel buffer appears later, when EnsureBits is first called. Shapes are written through
 * SetSpan, which leaves the box to its callers, while SyncRect and SyncFull rebuild box and flag
 * from the pixels. Display methods resample the wanted region into a work buffer and read it with
 * WorkPixel. Copy methods clip the box against both images with CalcCopyRange and then move or
 * blend pixels under the mask.
 */
#include "rsmask.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "graphics.h"
#include "rsdibhelpers.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsresample.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {

namespace {

// The leftmost pixel sits in the high bit: pixel x is in byte x >> 3 under kBitMask[x & 7], so x =
// 10 is bit 0x20 of byte 1.
constexpr uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Alpha sources a mask combines with: one byte of level per pixel.
constexpr TRSFormatRule kAlphaSources[] = {{TRSPixelFormat::rs8g, TRSPixelFormat::rs8g},
                                           {TRSPixelFormat::rs8p, TRSPixelFormat::rs8p}};
// Bitmaps a mask is assigned from as they are; any other format is read as 8-bit grey.
constexpr TRSFormatRule kAssignedSources[] = {{TRSPixelFormat::rs1g, TRSPixelFormat::rs1g},
                                              {TRSPixelFormat::rs8g, TRSPixelFormat::rs8g},
                                              {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs24RGB}};

// Gives a zero-filled buffer, or nullptr when Size is zero or negative. Callers count on the
// zeros: several of them set just the selected bits and never clear the rest.
std::unique_ptr<uint8_t[]> AllocZeroed(int64_t Size) {
    if (Size <= 0)
        return nullptr;
    try {
        // The trailing () is what zeroes the array; without it the bytes would be indeterminate.
        return std::unique_ptr<uint8_t[]>(new uint8_t[static_cast<size_t>(Size)]());
    } catch (const std::bad_alloc&) {
        // Turns the standard exception into the library's own type, so callers meet a single kind
        // of out-of-memory error.
        throw EOutOfMemory(SOutOfMemory());
    }
}

// Sets (Value) or clears bits x1..x2 of a 1-bit row.
void SetMaskBitRange(uint8_t* Row, int32_t x1, int32_t x2, bool Value) {
    if (x2 < x1)
        return;
    // Single bits up to a byte boundary, then whole bytes, then the remaining bits. For x1 = 3, x2
    // = 20: bits 3..7 one by one, byte 1 by memset, bits 16..20 one by one.
    int32_t x = x1;
    while (x <= x2 && (x & 7) != 0)
        SetBit(Row, x++, Value);
    // Zero when the range ended inside its first byte: the loop above then leaves x at x2 + 1.
    const int32_t wholeBytes = (x2 - x + 1) / 8;
    if (wholeBytes > 0) {
        std::memset(Row + x / 8, Value ? 0xFF : 0x00, static_cast<size_t>(wholeBytes));
        x += wholeBytes * 8;
    }
    while (x <= x2)
        SetBit(Row, x++, Value);
}

// dst + floor((src - dst) x m / 256), low byte kept.
inline uint8_t BlendByte(uint8_t Dst, uint8_t Src, int32_t m) {
    // Taken as int because the difference may be negative; the right shift then rounds down, not
    // towards zero. Dst 100, Src 200, m 128 gives 150; Dst 200, Src 100, m 1 gives 199. The
    // product stays below 2^27, so 32 bits are enough.
    const int32_t d = static_cast<int32_t>(Src) - static_cast<int32_t>(Dst);
    return static_cast<uint8_t>(Dst + ((d * (m << 10)) >> 18));
}

} // namespace

TRSMask::TRSMask() = default;

TRSMask::~TRSMask() {
    FreeBits();
}

// Leaves an inverted box that min/max updates can grow from: after a first pixel at (5, 3) it
// reads 5..5 by 3..3. This needs EmptyBoxValue to exceed every coordinate; 0 will do for the far
// corner because coordinates inside the mask are not negative.
void TRSMask::ResetBox() {
    fX1 = EmptyBoxValue;
    fY1 = EmptyBoxValue;
    fX2 = 0;
    fY2 = 0;
}

// Sets the geometry without allocating pixels, so a large mask costs no memory until it is used.
// Old pixels are lost. Any depth other than 1 becomes 8. With resetSelRect false the box and fFull
// survive, and the caller must see that they suit the new size.
void TRSMask::AllocateBits(int32_t width, int32_t height, int32_t bitsperpixel, bool resetSelRect) {
    FreeBits();
    fWidth = std::max(width, 0);
    fHeight = std::max(height, 0);
    fBitsperpixel = bitsperpixel == 1 ? 1 : 8;
    fRowlen = CalcRowLength(fWidth, fBitsperpixel, 32);
    if (resetSelRect) {
        ResetBox();
        fFull = false;
    }
}

// Drops both buffers and zeroes the geometry, but leaves the box and fFull alone. A depth of 0
// means that no format has been chosen; Resize reads it as 8.
void TRSMask::FreeBits() {
    fTmpBmp.reset();
    fTmpBmpWidth = 0;
    fTmpBmpHeight = 0;
    fTmpRowlen = 0;
    fBits.reset();
    fWidth = 0;
    fHeight = 0;
    fBitsperpixel = 0;
    fRowlen = 0;
}

// After this call fBits is non-null exactly when the mask has an area, since a failed allocation
// throws. Fresh pixels are all unselected.
void TRSMask::EnsureBits() {
    if (!fBits && fWidth > 0 && fHeight > 0)
        fBits = AllocZeroed(fRowlen * fHeight);
}

// Gives the raw buffer, or nullptr for a mask without area. Writes through the pointer bypass the
// box and fFull, so SyncRect and SyncFull have to follow them. The pointer dies with the next
// reallocation, as in Resize or SetBitsPerPixel.
uint8_t* TRSMask::Bits() {
    EnsureBits();
    return fBits.get();
}

void* TRSMask::GetScanLine(int32_t RowIndex) {
    if (RowIndex < 0 || RowIndex >= fHeight)
        return nullptr;
    // A row can be asked for before anything was drawn, so the buffer may have to be created here.
    // It stays null when the height is positive but the width is 0.
    EnsureBits();
    if (!fBits)
        return nullptr;
    return Row(RowIndex);
}

// Checks neither the coordinates nor the buffer, unlike GetPixel: the caller must have allocated
// the bits and must stay inside the mask.
bool TRSMask::Selected(int32_t x, int32_t y) {
    const uint8_t* r = Row(y);
    return fBitsperpixel == 1 ? (r[x >> 3] & kBitMask[x & 7]) != 0 : r[x] != 0;
}

// Writes one pixel; positions outside the mask are ignored. A non-zero Alpha grows the box, but
// clearing a pixel does not shrink it, so the box bounds the selection without being tight until
// SyncRect runs.
void TRSMask::SetPixel(int32_t x, int32_t y, int32_t Alpha) {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return;
    EnsureBits();
    if (Alpha != 0) {
        fX1 = std::max(std::min(fX1, x), 0);
        fY1 = std::max(std::min(fY1, y), 0);
        fX2 = std::min(std::max(fX2, x), fWidth - 1);
        fY2 = std::min(std::max(fY2, y), fHeight - 1);
    }
    uint8_t* r = Row(y);
    if (fBitsperpixel == 1) {
        // fFull can drop here but never rise: finding out whether the last gap was closed takes a
        // full scan, which SyncFull does.
        if (fFull && Alpha == 0)
            fFull = false;
        SetBit(r, x, Alpha != 0);
    } else {
        if (fFull && Alpha != 255)
            fFull = false;
        r[x] = static_cast<uint8_t>(Alpha & 0xFF);
    }
}

// Callers should test the result for non-zero and not compare it with 1: a 1-bit mask returns the
// bit in its place, for example 0x20 for x = 2. Outside the mask the result is 0.
int32_t TRSMask::GetPixel(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return 0;
    EnsureBits();
    const uint8_t* r = Row(y);
    if (fBitsperpixel == 1)
        return r[x >> 3] & kBitMask[x & 7];
    return r[x];
}

bool TRSMask::IsPointInside(int32_t x, int32_t y) {
    // A mask never drawn on has nothing selected, so the question is answered without allocating
    // the buffer.
    if (!fBits)
        return false;
    return GetPixel(x, y) != 0;
}

// Writes Alpha to columns x1..x2 of one row, both ends inclusive, and returns how many pixels that
// was after clipping. With fWidth = 100, a span of -5..10 writes 0..10 and returns 11. FillPolygon
// uses the count to learn whether anything was hit. The box is not updated here.
int32_t TRSMask::SetSpan(int32_t Alpha, int32_t x1, int32_t x2, int32_t y) {
    // A span above or below the mask is not part of it: nothing is written.
    if (y < 0 || y >= fHeight)
        return 0;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, fWidth - 1);
    if (x2 < x1)
        return 0;
    EnsureBits();
    uint8_t* r = Row(y);
    if (fBitsperpixel == 1) {
        if (fFull && Alpha == 0)
            fFull = false;
        SetMaskBitRange(r, x1, x2, Alpha != 0);
    } else {
        if (fFull && Alpha != 255)
            fFull = false;
        std::memset(r + x1, Alpha & 0xFF, static_cast<size_t>(x2 - x1 + 1));
    }
    return x2 - x1 + 1;
}

// Right and Bottom belong to the rectangle: {0, 0, 9, 9} covers 100 pixels. The box grows to hold
// the clipped rectangle whatever Alpha is, and fFull is lowered by SetSpan where needed.
void TRSMask::SetRectangle(const TRect& Rect, int32_t Alpha) {
    const int32_t left = std::max(Rect.Left, 0);
    const int32_t top = std::max(Rect.Top, 0);
    const int32_t right = std::min(Rect.Right, fWidth - 1);
    const int32_t bottom = std::min(Rect.Bottom, fHeight - 1);
    if (right < left || bottom < top)
        return; // nothing of it lies in the mask
    for (int32_t y = top; y <= bottom; ++y)
        SetSpan(Alpha, left, right, y);
    // The four sides are tested independently because the box may be in its reset state, where the
    // near corner is large and the far corner is 0.
    if (fX1 > left)
        fX1 = left;
    if (fX2 < right)
        fX2 = right;
    if (fY1 > top)
        fY1 = top;
    if (fY2 < bottom)
        fY2 = bottom;
}

void TRSMask::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t Alpha) {
    SetRectangle(TRect{x1, y1, x2, y2}, Alpha);
}

// Fills an ellipse with integer arithmetic, row by row, mirroring each row about the centre. The
// radii are halves rounded down and the centre pixel is extra, so Width 10 and Width 11 both give
// rx = 5 and 11 columns.
void TRSMask::SetEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height, int32_t Alpha) {
    // Radii beyond a million pixels are refused: their integer terms would overflow.
    constexpr int64_t kMaxRadius = 1 << 20;
    if (Width < 0 || Height < 0)
        return;
    const int64_t rx = Width / 2, ry = Height / 2;
    if (rx > kMaxRadius || ry > kMaxRadius)
        return;
    // Widened to 64 bits because centre plus or minus radius can leave the 32-bit range.
    const int64_t cx = CenterX, cy = CenterY;
    // An ellipse wholly outside returns before the box is touched; otherwise the clamping below
    // would put a strip at the border into the box.
    if (cx + rx < 0 || cx - rx > fWidth - 1 || cy + ry < 0 || cy - ry > fHeight - 1)
        return;

    fX1 = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(cx - rx, fX1)));
    fX2 = static_cast<int32_t>(std::min<int64_t>(fWidth - 1, std::max<int64_t>(cx + rx, fX2)));
    fY1 = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(cy - ry, fY1)));
    fY2 = static_cast<int32_t>(std::min<int64_t>(fHeight - 1, std::max<int64_t>(cy + ry, fY2)));

    // Writes rows cy + y and cy - y with half-width x, and the centre row just once. The ends are
    // first limited to -1 and fWidth so that they fit 32 bits; SetSpan does the exact clipping.
    auto spans = [&](int64_t x, int64_t y) {
        const auto l = static_cast<int32_t>(std::max<int64_t>(cx - x, -1));
        const auto r = static_cast<int32_t>(std::min<int64_t>(cx + x, fWidth));
        const int64_t ya = cy + y, yb = cy - y;
        if (ya >= 0 && ya < fHeight)
            SetSpan(Alpha, l, r, static_cast<int32_t>(ya));
        if (yb != ya && yb >= 0 && yb < fHeight)
            SetSpan(Alpha, l, r, static_cast<int32_t>(yb));
    };
    if (rx == 0 && ry == 0) { // a single point (the stepping below would never end)
        spans(0, 0);
        return;
    }
    // Both regions track error = b2 x² + a2 y² - a2 b2, which is 0 on the ideal curve. xChange and
    // yChange are the amounts by which the next step in x or y alters it, so no multiplication is
    // needed per step.
    const int64_t a2 = rx * rx, b2 = ry * ry;
    // Region 1: steps in y while the slope is steep.
    {
        int64_t x = rx, y = 0;
        int64_t xChange = b2 * (1 - 2 * rx), yChange = a2, error = 0;
        int64_t stopX = 2 * b2 * rx, stopY = 0;
        // stopX is 2 b2 x and stopY is 2 a2 y; where they cross, the slope passes 45 degrees in
        // pixel terms and the second region takes over. For Width 8, Height 4 this loop writes the
        // centre row with half-width 4 and then stops.
        while (stopX >= stopY) {
            spans(x, y);
            ++y;
            stopY += 2 * a2;
            error += yChange;
            yChange += 2 * a2;
            // True when moving x inwards brings the error closer to zero than staying would.
            if (2 * error + xChange > 0) {
                --x;
                stopX -= 2 * b2;
                error += xChange;
                xChange += 2 * b2;
            }
        }
    }
    // Region 2: steps in x while the slope is flat.
    {
        // Restarts at the top of the ellipse and walks down to where the first region ended. For
        // Width 8, Height 4 it writes rows ±2 with half-width 2, then rows ±1 with half-width 3.
        int64_t x = 0, y = ry;
        int64_t xChange = b2, yChange = a2 * (1 - 2 * ry), error = 0;
        int64_t stopX = 0, stopY = 2 * a2 * ry;
        // x only grows while y stays: the last (widest) span of each row covers the
        // earlier ones, so each row pair is written once.
        while (stopY >= stopX) {
            const int64_t rowY = y;
            ++x;
            stopX += 2 * b2;
            error += xChange;
            xChange += 2 * b2;
            if (2 * error + yChange > 0) {
                --y;
                stopY -= 2 * a2;
                error += yChange;
                yChange += 2 * a2;
            }
            // The row is written when y is about to leave it or when the loop is about to end;
            // without the second test the last row could be missed. x was already advanced, hence
            // x - 1.
            if (y != rowY || stopY < stopX)
                spans(x - 1, rowY);
        }
    }
}

// Fills one polygon by scan lines with the even-odd rule, joining the last point to the first.
// Left and top edges belong to it, right and bottom edges do not: the square (2,2)-(6,6) covers
// 2..5 both ways. Returns 1 if any pixel was written inside the mask, otherwise 0.
int32_t TRSMask::FillPolygon(int32_t Alpha, const TPoint* Points, int32_t Count) {
    if (Count < 1)
        return 0;
    // Kept because the box is widened from the points before it is known whether the polygon
    // touches the mask.
    const int32_t oldX1 = fX1, oldY1 = fY1, oldX2 = fX2, oldY2 = fY2;
    int32_t ymin = Points[0].Y, ymax = Points[0].Y;
    for (int32_t k = 0; k < Count; ++k) {
        const TPoint& p = Points[k];
        if (Alpha != 0) {
            // The near sides take the point itself, the far sides one less, to match the excluded
            // right and bottom edges. Clearing with Alpha 0 does not widen the box.
            fX1 = std::min(fX1, p.X);
            if (p.X > fX2)
                fX2 = p.X - 1;
            fY1 = std::min(fY1, p.Y);
            if (p.Y > fY2)
                fY2 = p.Y - 1;
        }
        ymin = std::min(ymin, p.Y);
        ymax = std::max(ymax, p.Y);
    }
    fX1 = std::max(fX1, 0);
    fY1 = std::max(fY1, 0);
    fX2 = std::min(fX2, fWidth - 1);
    fY2 = std::min(fY2, fHeight - 1);

    // x is the column on the current row, yLower the row where the edge ends (exclusive), dx and
    // dy its full extent, so yLower - dy is its first row. error is the rounding rest of x in
    // units of 1 / (2 dy), which keeps the half-way test in integers.
    struct Edge {
        int64_t x, yLower, dx, dy, error;
    };
    // Edge table: edges bucketed by their upper row, in point order.
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(Count));
    for (int32_t k = 0; k < Count; ++k) {
        const TPoint& a = Points[k];
        const TPoint& b = Points[(k + 1) % Count];
        // Horizontal edges add no crossing to a row, and their dy of 0 would be a divisor below.
        if (a.Y == b.Y)
            continue;
        const TPoint& up = a.Y < b.Y ? a : b;
        const TPoint& lo = a.Y < b.Y ? b : a;
        edges.push_back(
            {up.X, lo.Y, static_cast<int64_t>(lo.X) - up.X, static_cast<int64_t>(lo.Y) - up.Y, 0});
    }
    // Sorting by first row lets the index next run through the edges once, as the rows go down.
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& l, const Edge& r) { return l.yLower - l.dy < r.yLower - r.dy; });

    // Rows above the mask are skipped: edges that started there are advanced to the first
    // visible row at once, with the same rounding as the row-by-row stepping below.
    const int64_t firstRow = std::max<int64_t>(ymin, 0);
    const int64_t lastRow = std::min<int64_t>(ymax, static_cast<int64_t>(fHeight) - 1);
    int64_t written = 0;
    std::vector<Edge> active;
    std::vector<int64_t> xs;
    size_t next = 0;
    for (; next < edges.size() && edges[next].yLower - edges[next].dy < firstRow; ++next) {
        Edge e = edges[next];
        // yLower is exclusive, so an edge ending on the first visible row takes no part in it.
        if (e.yLower <= firstRow)
            continue;
        const int64_t k = firstRow - (e.yLower - e.dy);
        // The quotient truncates towards zero, so r carries the sign of dx and is smaller than dy
        // in size. Each row moves x by q, and the r parts add up until they are worth a whole
        // column.
        const int64_t q = e.dx / e.dy, r = e.dx - q * e.dy;
        // c: the corrections made so far; |k r - c dy| stays within dy / 2, ties not
        // corrected. k r can pass 64 bits for far-away points.
        using wide = __int128;
        const wide kr = static_cast<wide>(k) * r, dy = e.dy;
        wide c = 0;
        // Finds the count of whole-column corrections directly. With dx = 7, dy = 3, k = 2: q = 2,
        // r = 1, kr = 2, c becomes 1, so x moves by 5 and error is -2. Stepping twice gives the
        // same: +2 with error 2, then +2 +1 with error 4 - 6.
        if (r > 0) {
            c = (2 * kr - dy) / (2 * dy);
            if (2 * (kr - c * dy) > dy)
                ++c;
            if (c < 0)
                c = 0;
        } else if (r < 0) {
            c = -((-2 * kr - dy) / (2 * dy));
            if (2 * (kr - c * dy) < -dy)
                --c;
            if (c > 0)
                c = 0;
        }
        e.x += static_cast<int64_t>(static_cast<wide>(k) * q + c);
        e.error = static_cast<int64_t>(2 * (kr - c * dy));
        active.push_back(e);
    }
    for (int64_t y = firstRow; y <= lastRow; ++y) {
        // Drop the edges that end here and step the others.
        if (y > firstRow) {
            size_t keep = 0;
            for (Edge& e : active) {
                // Edges leave before the row is filled, which is what keeps the bottom row out of
                // the polygon.
                if (e.yLower == y)
                    continue;
                if (e.dx != 0) {
                    const int64_t q = e.dx / e.dy;
                    e.x += q;
                    e.error += 2 * (e.dx - q * e.dy);
                    // More than half a column has built up, so x moves one further in the
                    // direction of dx and the error swings to the other side. An exact half is
                    // left uncorrected, as in the skip above.
                    if (e.error > e.dy || e.error < -e.dy) {
                        if (e.dx > 0) {
                            e.x += 1;
                            e.error -= 2 * e.dy;
                        } else {
                            e.x -= 1;
                            e.error += 2 * e.dy;
                        }
                    }
                }
                active[keep++] = e;
            }
            active.resize(keep);
        }
        // Added after the stepping, so that a new edge is used at its upper point unchanged.
        while (next < edges.size() && edges[next].yLower - edges[next].dy == y)
            active.push_back(edges[next++]);
        // Edges cross in self-intersecting polygons: pair them by their current x.
        xs.clear();
        for (const Edge& e : active)
            xs.push_back(e.x);
        std::sort(xs.begin(), xs.end());
        // Between the 1st and 2nd crossing is inside, between the 2nd and 3rd outside, and so on.
        // The right crossing is left out, so polygons sharing an edge do not both write its
        // pixels.
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            const int64_t l = std::max<int64_t>(xs[k], -1);
            const int64_t r = std::min<int64_t>(xs[k + 1] - 1, fWidth);
            if (r >= l)
                written +=
                    SetSpan(Alpha, static_cast<int32_t>(l), static_cast<int32_t>(r), static_cast<int32_t>(y));
        }
    }
    // A polygon that selected nothing leaves the box as it was.
    if (written == 0) {
        fX1 = oldX1;
        fY1 = oldY1;
        fX2 = oldX2;
        fY2 = oldY2;
    }
    return written > 0 ? 1 : 0;
}

// SelPoly may hold several polygons, parted by points whose X is RS_POLY_SEPARATOR. The n-th
// polygon takes the n-th entry of Alphas, and Alpha once those run out: with Alphas {255} and two
// polygons, the first gets 255 and the second Alpha.
void TRSMask::DrawPolygon(int32_t Alpha, std::span<const int32_t> Alphas, const TPoint* SelPoly,
                          int32_t SelPolyCount) {
    if (SelPoly != nullptr && SelPolyCount > 0) {
        size_t nextAlpha = 0;
        int32_t start = 0;
        // Runs one past the last point so that the final polygon, which needs no separator after
        // it, is filled too.
        for (int32_t k = 0; k <= SelPolyCount; ++k) {
            if (k < SelPolyCount && SelPoly[k].X != RS_POLY_SEPARATOR)
                continue;
            int32_t value = Alpha;
            if (nextAlpha < Alphas.size())
                value = Alphas[nextAlpha];
            // Advances for an empty piece as well, so two separators in a row use up a level
            // without drawing.
            ++nextAlpha;
            if (k > start)
                FillPolygon(value, SelPoly + start, k - start);
            start = k + 1;
        }
    }
    // SetSpan can just lower fFull, so polygons that together cover the whole mask are noticed
    // here.
    SyncFull();
}

void TRSMask::DrawPolygon(int32_t Alpha, const TPoint* SelPoly, int32_t SelPolyCount) {
    DrawPolygon(Alpha, std::span<const int32_t>(), SelPoly, SelPolyCount);
}

// Writes the low byte of Alpha over the whole buffer, row padding included, so code that reads
// whole bytes must mask the padding off. The box is not changed; Empty resets it itself.
void TRSMask::Fill(int32_t Alpha) {
    EnsureBits();
    if (fBits)
        std::memset(fBits.get(), Alpha & 0xFF, static_cast<size_t>(fRowlen * fHeight));
    fFull = fBitsperpixel == 1 ? Alpha != 0 : Alpha == 255;
}

void TRSMask::Empty() {
    // Without a buffer the pixels already count as zero, so none is allocated just to be cleared.
    if (fBits)
        Fill(0);
    ResetBox();
}

// Rebuilds the box from the pixels, making it tight again after clearing or direct writes. If
// nothing is selected it stays reset.
void TRSMask::SyncRect() {
    ResetBox();
    if (fWidth <= 0 || fHeight <= 0)
        return;
    EnsureBits();
    // Per row: the first and last selected pixel, skipping empty bytes.
    for (int32_t y = 0; y < fHeight; ++y) {
        const uint8_t* r = Row(y);
        int32_t first = -1, last = -1;
        if (fBitsperpixel == 1) {
            const int32_t bytes = (fWidth + 7) / 8;
            // Padding bits after the last pixel do not count.
            auto byteAt = [&](int32_t b) {
                uint8_t v = r[b];
                // With fWidth = 10 the last byte is masked with 0xC0, which keeps columns 8 and 9.
                if (b == bytes - 1 && (fWidth & 7) != 0)
                    v &= static_cast<uint8_t>(0xFF00u >> (fWidth & 7));
                return v;
            };
            int32_t b = 0;
            while (b < bytes && byteAt(b) == 0)
                ++b;
            if (b == bytes)
                continue;
            const uint8_t fv = byteAt(b);
            int32_t bit = 0;
            while ((fv & kBitMask[bit]) == 0)
                ++bit;
            first = b * 8 + bit;
            int32_t e = bytes - 1;
            // Needs no lower limit: byte b is known to be non-zero, so the search from the right
            // stops there at the latest. The bit searches rest on the same fact.
            while (byteAt(e) == 0)
                --e;
            const uint8_t lv = byteAt(e);
            bit = 7;
            while ((lv & kBitMask[bit]) == 0)
                --bit;
            last = e * 8 + bit;
        } else {
            int32_t x = 0;
            while (x < fWidth && r[x] == 0)
                ++x;
            if (x == fWidth)
                continue;
            first = x;
            x = fWidth - 1;
            while (r[x] == 0)
                --x;
            last = x;
        }
        fX1 = std::min(fX1, first);
        fX2 = std::max(fX2, last);
        fY1 = std::min(fY1, y);
        fY2 = std::max(fY2, y);
    }
}

// Sets fFull from the pixels and returns it. A 1-bit mask needs every bit set, an 8-bit mask 255
// everywhere; a mask without area is not full. The scan ends at the first pixel that fails.
bool TRSMask::SyncFull() {
    bool full = fWidth > 0 && fHeight > 0;
    if (full)
        EnsureBits();
    for (int32_t y = 0; full && y < fHeight; ++y) {
        const uint8_t* r = Row(y);
        if (fBitsperpixel == 1) {
            const int32_t whole = fWidth / 8;
            for (int32_t b = 0; full && b < whole; ++b)
                full = r[b] == 0xFF;
            // The columns of an incomplete last byte are tested one at a time, because its padding
            // bits may hold anything.
            for (int32_t x = whole * 8; full && x < fWidth; ++x)
                full = (r[x >> 3] & kBitMask[x & 7]) != 0;
        } else {
            for (int32_t x = 0; full && x < fWidth; ++x)
                full = r[x] == 255;
        }
    }
    fFull = full;
    return full;
}

// Selected pixels become 0 and the others MaxVal, while the box is rebuilt on the way. Partial
// levels are not mirrored: with MaxVal 255 a level of 100 turns into 0, not 155. A mask with an
// empty box is left as it is.
void TRSMask::Negative(int32_t MaxVal) {
    if (IsEmpty())
        return;
    fFull = false;
    ResetBox();
    EnsureBits();
    // MaxVal is stored as one byte in an 8-bit mask, so it is that byte which decides whether the
    // new pixels count as selected.
    const bool grows = fBitsperpixel == 1 ? MaxVal != 0 : (MaxVal & 0xFF) != 0;
    for (int32_t y = 0; y < fHeight; ++y) {
        uint8_t* r = Row(y);
        for (int32_t x = 0; x < fWidth; ++x) {
            const bool sel = fBitsperpixel == 1 ? (r[x >> 3] & kBitMask[x & 7]) != 0 : r[x] != 0;
            if (fBitsperpixel == 1)
                SetBit(r, x, !sel && MaxVal != 0);
            else
                r[x] = sel ? 0 : static_cast<uint8_t>(MaxVal & 0xFF);
            if (!sel && grows) {
                fX1 = std::min(fX1, x);
                fX2 = std::max(fX2, x);
                fY1 = std::min(fY1, y);
                fY2 = std::max(fY2, y);
            }
        }
    }
}

// Clears whatever lies outside x1..x2, y1..y2 (inclusive). The scan covers the box alone, so the
// box must contain every selected pixel beforehand; after direct writes to the bits, call SyncRect
// first.
void TRSMask::Intersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (!IsEmpty() && fWidth > 0 && fHeight > 0) {
        EnsureBits();
        const int32_t bx1 = std::max(fX1, 0), by1 = std::max(fY1, 0);
        const int32_t bx2 = std::min(fX2, fWidth - 1), by2 = std::min(fY2, fHeight - 1);
        for (int32_t y = by1; y <= by2; ++y) {
            uint8_t* r = Row(y);
            for (int32_t x = bx1; x <= bx2; ++x) {
                if (x >= x1 && x <= x2 && y >= y1 && y <= y2)
                    continue;
                if (fBitsperpixel == 1)
                    SetBit(r, x, false);
                else
                    r[x] = 0;
            }
        }
    }
    // Pixels were cleared without touching box or flag, so both are recomputed, even when the loop
    // was skipped.
    SyncRect();
    SyncFull();
}

// Limits the mask by an 8-bit alpha image whose top-left corner lies at (ox, oy) of the mask. A
// 1-bit mask loses the pixels where alpha is 0; an 8-bit mask keeps the smaller level, so 200
// under 120 becomes 120. Mask pixels the image does not cover stay unchanged.
void TRSMask::CombineWithAlpha(TRSBitmap* SourceAlpha, int32_t ox, int32_t oy, bool SynchronizeBoundingRect) {
    if (SourceAlpha == nullptr)
        return;
    if (!FindFormatRule(kAlphaSources, SourceAlpha->PixelFormat()))
        return;
    if (fWidth > 0 && fHeight > 0) {
        EnsureBits();
        const int64_t sw = SourceAlpha->Width(), sh = SourceAlpha->Height();
        // The sums are made in 64 bits, so a large offset cannot wrap round before it is clipped.
        const int64_t yStart = std::max<int64_t>(oy, 0), yEnd = std::min<int64_t>(oy + sh, fHeight);
        const int64_t xStart = std::max<int64_t>(ox, 0), xEnd = std::min<int64_t>(ox + sw, fWidth);
        for (int64_t y = yStart; y < yEnd; ++y) {
            const auto* a =
                static_cast<const uint8_t*>(SourceAlpha->GetScanLine(static_cast<int32_t>(y - oy)));
            uint8_t* r = Row(static_cast<int32_t>(y));
            for (int64_t x = xStart; x < xEnd; ++x) {
                const uint8_t v = a[x - ox];
                if (fBitsperpixel == 1) {
                    if (v == 0)
                        SetBit(r, static_cast<int32_t>(x), false);
                } else {
                    r[x] = std::min(r[x], v);
                }
            }
        }
    }
    // Levels can only fall here, so a box left unsynchronised still bounds the selection, though
    // perhaps loosely.
    if (SynchronizeBoundingRect)
        SyncRect();
    SyncFull();
}

// Moves the selection by (ox, oy). With CutSel the parts that would leave the mask are lost;
// otherwise the offset is shortened so that the box stays inside, and the caller gets the offset
// actually used through the references.
void TRSMask::TranslateBitmap(int32_t& ox, int32_t& oy, bool CutSel) {
    if (IsEmpty())
        SyncRect();
    if (IsEmpty() || fWidth <= 0 || fHeight <= 0)
        return;
    // A box set from outside may reach beyond the mask.
    fX1 = std::max(fX1, 0);
    fY1 = std::max(fY1, 0);
    fX2 = std::min(fX2, fWidth - 1);
    fY2 = std::min(fY2, fHeight - 1);
    if (CutSel) {
        // For a box of 10..20 and ox = -15, fX1 becomes 15, so columns 15..20 land on 0..5.
        if (static_cast<int64_t>(fX1) + ox < 0)
            fX1 = -ox;
        if (static_cast<int64_t>(fY1) + oy < 0)
            fY1 = -oy;
        if (static_cast<int64_t>(fX2) + ox >= fWidth)
            fX2 = static_cast<int32_t>(fWidth - 1 - static_cast<int64_t>(ox));
        if (static_cast<int64_t>(fY2) + oy >= fHeight)
            fY2 = static_cast<int32_t>(fHeight - 1 - static_cast<int64_t>(oy));
    } else {
        // For the same box and offset, ox becomes -10 and columns 10..20 land on 0..10.
        if (static_cast<int64_t>(fX1) + ox < 0)
            ox = -fX1;
        if (static_cast<int64_t>(fX2) + ox >= fWidth)
            ox = fWidth - 1 - fX2;
        if (static_cast<int64_t>(fY1) + oy < 0)
            oy = -fY1;
        if (static_cast<int64_t>(fY2) + oy >= fHeight)
            oy = fHeight - 1 - fY2;
    }
    if (ox == 0 && oy == 0)
        return;
    if (fX2 < fX1 || fY2 < fY1) { // everything was cut off
        Empty();
        fFull = false;
        return;
    }
    EnsureBits();
    const int64_t size = fRowlen * fHeight;
    // The old and new places may overlap, so the rows are read from a copy while the mask itself
    // starts again from zero.
    auto scratch = AllocZeroed(size);
    std::memcpy(scratch.get(), fBits.get(), static_cast<size_t>(size));
    std::memset(fBits.get(), 0, static_cast<size_t>(size));
    // Repeats the bottom-up layout of the mask's rows: row 0 is the last one in memory.
    auto scratchRow = [&](int32_t y) { return scratch.get() + (fHeight - 1 - y) * fRowlen; };
    for (int32_t y = fY1; y <= fY2; ++y) {
        const int32_t ty = y + oy;
        if (ty < 0 || ty >= fHeight)
            continue;
        const uint8_t* src = scratchRow(y);
        uint8_t* dst = Row(ty);
        if (fBitsperpixel == 1) {
            CopyBits(dst, src, fX1 + ox, static_cast<int32_t>(fRowlen - fX1 / 8), fX2 - fX1 + 1, fX1);
        } else {
            std::memcpy(dst + fX1 + ox, src + fX1, static_cast<size_t>(fX2 - fX1 + 1));
        }
    }
    // A real shift always uncovers something: with ox = 5, for example, columns 0..4 are left at
    // zero.
    fFull = false;
    fX1 = std::clamp(fX1 + ox, 0, fWidth - 1);
    fX2 = std::clamp(fX2 + ox, 0, fWidth - 1);
    fY1 = std::clamp(fY1 + oy, 0, fHeight - 1);
    fY2 = std::clamp(fY2 + oy, 0, fHeight - 1);
}

// Keeps the top-left part of the mask at its old coordinates; new rows and columns read 0. Without
// a buffer just the geometry changes.
void TRSMask::Resize(int32_t NewWidth, int32_t NewHeight) {
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == fWidth && NewHeight == fHeight)
        return;
    const int32_t bpp = fBitsperpixel == 0 ? 8 : fBitsperpixel;
    const int64_t newRowlen = CalcRowLength(NewWidth, bpp, 32);
    if (fBits) {
        auto nb = AllocZeroed(newRowlen * NewHeight);
        const int32_t rows = std::min(fHeight, NewHeight);
        const int64_t bytes = std::min(fRowlen, newRowlen);
        for (int32_t y = 0; y < rows; ++y) {
            // Rows lie bottom-up, so the offset of row y depends on the height and each row has to
            // be moved separately.
            uint8_t* dst = nb.get() + (NewHeight - 1 - y) * newRowlen;
            std::memcpy(dst, Row(y), static_cast<size_t>(bytes));
            // Columns that are new read 0 (padding of the old rows may hold set bits).
            if (NewWidth > fWidth) {
                if (bpp == 1)
                    SetMaskBitRange(dst, fWidth,
                                    static_cast<int32_t>(std::min<int64_t>(NewWidth, bytes * 8)) - 1, false);
                else
                    std::memset(dst + fWidth, 0,
                                static_cast<size_t>(std::min<int64_t>(NewWidth, bytes) - fWidth));
            }
        }
        fBits = std::move(nb);
    }
    // The work buffer was made for the old geometry; the next display call builds another.
    fTmpBmp.reset();
    fTmpBmpWidth = fTmpBmpHeight = 0;
    fTmpRowlen = 0;
    fBitsperpixel = bpp;
    fRowlen = newRowlen;
    // Has to be worked out before fWidth and fHeight are overwritten. New pixels are unselected,
    // so a grown mask is not full, while a full mask that shrank still is.
    const bool grew = NewWidth > fWidth || NewHeight > fHeight;
    fWidth = NewWidth;
    fHeight = NewHeight;
    if (grew)
        fFull = false;
    if (!IsEmpty()) {
        // A box beyond the new edge collapses onto the last column or row instead of becoming
        // empty: 50..60 cut to width 30 gives 29..29. SyncRect tells whether anything is really
        // selected there.
        fX1 = std::min(fX1, NewWidth - 1);
        fX2 = std::min(fX2, NewWidth - 1);
        fY1 = std::min(fY1, NewHeight - 1);
        fY2 = std::min(fY2, NewHeight - 1);
    }
}

// Returns a new mask of the given size and the same depth, owned by the caller, taking the nearest
// source pixel up and to the left. If either mask has no area, the result has nothing selected.
std::unique_ptr<TRSMask> TRSMask::CreateResampledMask(int32_t NewWidth, int32_t NewHeight) {
    auto m = std::make_unique<TRSMask>();
    m->AllocateBits(NewWidth, NewHeight, fBitsperpixel == 1 ? 1 : 8, true);
    if (m->Width() <= 0 || m->Height() <= 0 || fWidth <= 0 || fHeight <= 0)
        return m;
    // a and b are source pixels per target pixel. Going from 100 to 50 columns a is 2, so target
    // column 10 reads source column 20. The column table is worked out once and serves every row.
    const double a = static_cast<double>(fWidth) / m->Width();
    const double b = static_cast<double>(fHeight) / m->Height();
    std::vector<int32_t> cols(static_cast<size_t>(m->Width()));
    for (int32_t i = 0; i < m->Width(); ++i)
        cols[i] = std::min(static_cast<int32_t>(Trunc(a * i)), fWidth - 1);
    EnsureBits();
    m->EnsureBits();
    for (int32_t r = 0; r < m->Height(); ++r) {
        const uint8_t* src = Row(std::min(static_cast<int32_t>(Trunc(b * r)), fHeight - 1));
        uint8_t* dst = m->Row(r);
        // Just the set bits are written; the target was allocated zeroed.
        if (fBitsperpixel == 1) {
            for (int32_t i = 0; i < m->Width(); ++i)
                if (src[cols[i] >> 3] & kBitMask[cols[i] & 7])
                    dst[i >> 3] |= kBitMask[i & 7];
        } else {
            for (int32_t i = 0; i < m->Width(); ++i)
                dst[i] = src[cols[i]];
        }
    }
    // The box is scaled by the same factors instead of being found by a scan.
    if (!IsEmpty()) {
        m->fX1 = static_cast<int32_t>(Trunc(fX1 / a));
        m->fY1 = static_cast<int32_t>(Trunc(fY1 / b));
        m->fX2 = static_cast<int32_t>(std::min<int64_t>(Trunc(fX2 / a), m->Width() - 1));
        m->fY2 = static_cast<int32_t>(std::min<int64_t>(Trunc(fY2 / b), m->Height() - 1));
    }
    m->fFull = fFull;
    return m;
}

// Makes an independent copy; nullptr or the mask itself changes nothing. The work buffer is not
// copied.
void TRSMask::Assign(const TRSMask* Source) {
    if (Source == nullptr || Source == this)
        return;
    AllocateBits(Source->fWidth, Source->fHeight, Source->fBitsperpixel, true);
    // A source without a buffer yields a copy without one. Equal size and depth give equal row
    // lengths, so one block copy moves all rows.
    if (Source->fBits) {
        EnsureBits();
        std::memcpy(fBits.get(), Source->fBits.get(), static_cast<size_t>(fRowlen * fHeight));
    }
    // Copied last, because AllocateBits has just reset box and flag.
    fX1 = Source->fX1;
    fY1 = Source->fY1;
    fX2 = Source->fX2;
    fY2 = Source->fY2;
    fFull = Source->fFull;
}

// Takes the mask from a bitmap. With AdaptSource the bitmap is brought to the mask's size and
// depth; without it the mask takes on the size of the bitmap. A null or empty bitmap leaves the
// mask unchanged.
void TRSMask::Assign(TRSBitmap* Source, bool AdaptSource) {
    if (Source == nullptr || Source->IsEmpty())
        return;
    using enum TRSPixelFormat;
    const TRSPixelFormat spf = Source->PixelFormat();
    TRSPixelFormat want = spf;
    int32_t w = Source->Width(), h = Source->Height();
    if (AdaptSource) {
        // A mask without area has no size to adapt to, so the bitmap's own size is used.
        if (fWidth > 0 && fHeight > 0) {
            w = fWidth;
            h = fHeight;
        }
        want = fBitsperpixel == 1 ? rs1g : rs8g;
    } else if (!FindFormatRule(kAssignedSources, spf)) {
        want = rs8g;
    }
    // Size and format already fit, so no intermediate copies are made.
    if (w == Source->Width() && h == Source->Height() && want == spf) {
        Source->CopyToTRSMask(this);
        return;
    }
    // Work on copies: the conversion may change the format of the bitmap it reads.
    TRSBitmap sized;
    // The size is adjusted first, still in the source format, and the format is changed in a
    // second bitmap afterwards.
    if (!sized.Allocate(w, h, spf))
        throw EOutOfMemory(SOutOfMemory());
    if (w == Source->Width() && h == Source->Height())
        sized.AssignImage(Source);
    else
        StretchNearest(Source, &sized);
    if (want == spf) {
        sized.CopyToTRSMask(this);
        return;
    }
    TRSBitmap converted;
    if (!converted.Allocate(w, h, want))
        throw EOutOfMemory(SOutOfMemory());
    CopyAndConvertFormat(converted, sized);
    converted.CopyToTRSMask(this);
}

// Changes the depth but keeps which pixels are selected, so the box remains valid. Going to 1 bit,
// any non-zero level counts as selected; going to 8 bits, a set bit becomes 255. A level of 100
// sent there and back therefore returns as 255.
void TRSMask::SetBitsPerPixel(int32_t Value) {
    if ((Value != 1 && Value != 8) || Value == fBitsperpixel)
        return;
    const int64_t newRowlen = CalcRowLength(fWidth, Value, 32);
    if (fBits) {
        auto nb = AllocZeroed(newRowlen * fHeight);
        for (int32_t y = 0; y < fHeight; ++y) {
            const uint8_t* src = Row(y);
            uint8_t* dst = nb.get() + (fHeight - 1 - y) * newRowlen;
            for (int32_t x = 0; x < fWidth; ++x) {
                if (Value == 1) {
                    if (src[x] != 0)
                        dst[x >> 3] |= kBitMask[x & 7];
                } else if (src[x >> 3] & kBitMask[x & 7]) {
                    dst[x] = 255;
                }
            }
        }
        fBits = std::move(nb);
    }
    fTmpBmp.reset();
    fTmpBmpWidth = fTmpBmpHeight = 0;
    fTmpRowlen = 0;
    fBitsperpixel = Value;
    fRowlen = newRowlen;
}

// ---------------------------------------------------------------------------------------
// Display

void TRSMask::PrepareWorkBuffer(int32_t dxDst, int32_t dyDst) {
    // Reuses the work buffer while size and row length stay the same, which spares an allocation
    // on repeated drawing. Its old content remains, so ResampleMaskRegion clears it before use.
    const int32_t bpp = fBitsperpixel == 1 ? 1 : 8;
    const int64_t rowlen = CalcRowLength(dxDst, bpp, 32);
    if (!fTmpBmp || dxDst != fTmpBmpWidth || dyDst != fTmpBmpHeight || rowlen != fTmpRowlen) {
        fTmpBmp = AllocZeroed(rowlen * dyDst);
        fTmpBmpWidth = dxDst;
        fTmpBmpHeight = dyDst;
        fTmpRowlen = rowlen;
    }
}

// Fills the work buffer, dxDst by dyDst, with the mask region that starts at (xMask, yMask) and
// measures dxMask by dyMask. Work pixels that fall outside the mask's columns or above its top
// stay 0.
void TRSMask::ResampleMaskRegion(int32_t dxDst, int32_t dyDst, int32_t xMask, int32_t yMask, int32_t dxMask,
                                 int32_t dyMask) {
    if (dxDst < 1 || dyDst < 1)
        return;
    PrepareWorkBuffer(dxDst, dyDst);
    // Cleared before the test for an empty mask, so that WorkPixel cannot return what an earlier
    // call left behind.
    std::memset(fTmpBmp.get(), 0, static_cast<size_t>(fTmpRowlen * dyDst));
    if (IsEmpty() || dxMask < 1 || dyMask < 1 || fWidth <= 0 || fHeight <= 0)
        return;
    EnsureBits();
    // Steps are fixed-point numbers with 14 fraction bits. Showing 50 mask columns on 100 gives a
    // step of 8192, so j = 7 reads column 57344 >> 14 = 3.
    const int64_t xStep = Trunc(static_cast<double>(dxMask) / dxDst * 16384);
    const int64_t yStep = Trunc(static_cast<double>(dyMask) / dyDst * 16384);
    // Maps the box into the work buffer so that just the part that can hold selected pixels is
    // visited. The far ends reach a little beyond to allow for rounding.
    const int64_t j0 = std::max<int64_t>((static_cast<int64_t>(fX1) - xMask) * dxDst / dxMask, 0);
    const int64_t j1 = std::min<int64_t>((static_cast<int64_t>(fX2) - xMask + 1) * dxDst / dxMask, dxDst - 1);
    const int64_t i0 = std::max<int64_t>((static_cast<int64_t>(fY1) - yMask) * dyDst / dyMask, 0);
    const int64_t i1 = std::min<int64_t>((static_cast<int64_t>(fY2) - yMask + 1) * dyDst / dyMask, dyDst - 1);
    if (j1 < j0)
        return;
    const bool oneBit = fBitsperpixel == 1;
    for (int64_t i = i0; i <= i1; ++i) {
        const int64_t my = std::min<int64_t>(fHeight - 1, ((yStep * i) >> 14) + yMask);
        if (my < 0)
            continue;
        const uint8_t* src = Row(static_cast<int32_t>(my));
        uint8_t* dst = WorkRow(static_cast<int32_t>(i));
        for (int64_t j = j0; j <= j1; ++j) {
            const int64_t mx = ((xStep * j) >> 14) + xMask;
            if (mx < 0 || mx >= fWidth)
                continue;
            if (oneBit) {
                if (src[mx >> 3] & kBitMask[mx & 7])
                    dst[j >> 3] |= kBitMask[j & 7];
            } else {
                dst[j] = src[mx];
            }
        }
    }
}

// Positions outside the buffer read 0. In a 1-bit mask the result is the bit in its place, so test
// it for non-zero.
int32_t TRSMask::WorkPixel(int32_t j, int32_t i) const {
    if (!fTmpBmp || j < 0 || i < 0 || j >= fTmpBmpWidth || i >= fTmpBmpHeight)
        return 0;
    const uint8_t* r = WorkRow(i);
    return fBitsperpixel == 1 ? (r[j >> 3] & kBitMask[j & 7]) : r[j];
}

// Calls Paint for each selected work pixel on the edge of the selection, working at display scale
// so that the line stays one pixel wide at any zoom. An inner pixel is on the edge when one of its
// eight neighbours is unselected.
void TRSMask::EnumOutline(int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xMask,
                          int32_t yMask, int32_t dxMask, int32_t dyMask, int32_t AniCounter, TColor Color1,
                          TColor Color2, TRect* actualRect, const TOutlinePixelProc& Paint) {
    if (dxDst < 1 || dyDst < 1 || IsEmpty() || dxMask < 1 || dyMask < 1)
        return;
    ResampleMaskRegion(dxDst, dyDst, xMask, yMask, dxMask, dyMask);
    const int64_t xscale = Trunc(static_cast<double>(dxMask) / dxDst * 16384);
    const int64_t yscale = Trunc(static_cast<double>(dyMask) / dyDst * 16384);
    // A step of 0 would also be a divisor in the lines below.
    if (xscale < 1 || yscale < 1)
        return; // beyond 16384 x magnification
    const int64_t imin = std::max<int64_t>((static_cast<int64_t>(fY1) - yMask) * 16384 / yscale, 0);
    const int64_t imax =
        std::min<int64_t>((static_cast<int64_t>(fY2) - yMask + 1) * 16384 / yscale + 1, dyDst - 1);
    const int64_t jmin = std::max<int64_t>((static_cast<int64_t>(fX1) - xMask) * 16384 / xscale, 0);
    const int64_t jmax =
        std::min<int64_t>((static_cast<int64_t>(fX2) - xMask + 1) * 16384 / xscale + 1, dxDst - 1);
    // Reports the visited area drawn in by one pixel on each side. On the early returns above,
    // *actualRect is not written.
    if (actualRect != nullptr) {
        *actualRect = TRect{static_cast<int32_t>(xDst + jmin + 1), static_cast<int32_t>(yDst + imin + 1),
                            static_cast<int32_t>(xDst + jmax - 1), static_cast<int32_t>(yDst + imax - 1)};
    }
    auto sel = [&](int64_t j, int64_t i) {
        return WorkPixel(static_cast<int32_t>(j), static_cast<int32_t>(i)) != 0;
    };
    for (int64_t i = imin; i <= imax; ++i) {
        for (int64_t j = jmin; j <= jmax; ++j) {
            if (!sel(j, i))
                continue;
            bool border;
            // At the left side of the view there is no neighbour to look at. The pixel is an edge
            // only if the selection really begins here: with xMask = 20 and fX1 = 5 it continues
            // to the left, so no line is drawn.
            if (j == 0) {
                border = ((j * xscale) >> 14) + xMask <= fX1;
            } else if (j == jmax) {
                // The same test for the right side, and a line is drawn as well when the view
                // shows the full width of the mask.
                border = ((j * xscale) >> 14) + xMask >= fX2 || dxMask == fWidth;
            } else if (i == 0) {
                border = ((i * yscale) >> 14) + yMask <= fY1;
            } else if (i == imax) {
                border = ((i * yscale) >> 14) + yMask >= fY2 || dyMask == fHeight;
            } else {
                border = false;
                // The outer columns were dealt with above, so j - 1 and j + 1 stay within the
                // visited range.
                const int64_t r0 = std::max<int64_t>(i - 1, 0), r1 = std::min<int64_t>(i + 1, dyDst - 1);
                for (int64_t r = r0; r <= r1 && !border; ++r)
                    for (int64_t c = j - 1; c <= j + 1 && !border; ++c)
                        border = !sel(c, r);
            }
            if (!border)
                continue;
            const int64_t X = xDst + j, Y = yDst + i;
            Paint(static_cast<int32_t>(X), static_cast<int32_t>(Y),
                  OutlineSecondColor(X, Y, AniCounter) ? Color2 : Color1);
        }
    }
}

// Tints the part of a 24-bit bitmap that is not selected; other formats are left untouched.
// DrawOuterRows does the work and gets its rows through the callback, so both bitmap classes share
// it.
void TRSMask::DrawOuter(TRSBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                        int32_t xMask, int32_t yMask, int32_t dxMask, int32_t dyMask, int32_t AlphaBlend,
                        TColor Color) {
    if (Dest == nullptr || Dest->PixelFormat() != TRSPixelFormat::rs24RGB)
        return;
    DrawOuterRows(
        Dest->Width(), Dest->Height(), [Dest](int32_t y) { return static_cast<TRGB*>(Dest->GetScanLine(y)); },
        xDst, yDst, dxDst, dyDst, xMask, yMask, dxMask, dyMask, AlphaBlend, Color);
}

void TRSMask::DrawOuter(TBitmap* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                        int32_t xMask, int32_t yMask, int32_t dxMask, int32_t dyMask, int32_t AlphaBlend,
                        TColor Color) {
    if (Dest == nullptr || Dest->PixelFormat() != TPixelFormat::pf24bit)
        return;
    DrawOuterRows(
        Dest->Width(), Dest->Height(),
        [Dest](int32_t y) { return reinterpret_cast<TRGB*>(Dest->ScanLine(y)); }, xDst, yDst, dxDst, dyDst,
        xMask, yMask, dxMask, dyMask, AlphaBlend, Color);
    // The pixels were written straight through ScanLine, so the bitmap has to be told of the
    // change.
    Dest->Modified();
}

// Recolours each destination pixel whose work pixel is 0. AlphaBlend -1 lays a checkerboard of a
// fixed grey; other values mix Color in with weight AlphaBlend / 255 and should lie in 0..255 to
// keep the result within a byte.
void TRSMask::DrawOuterRows(int32_t DestW, int32_t DestH, const std::function<TRGB*(int32_t)>& RowOf,
                            int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst, int32_t xMask,
                            int32_t yMask, int32_t dxMask, int32_t dyMask, int32_t AlphaBlend, TColor Color) {
    if (dxDst < 1 || dyDst < 1 || IsEmpty() || dxMask < 1 || dyMask < 1)
        return;
    // Clip a destination that starts above or left of Dest; the scale stays the same.
    auto clip = [](int32_t& dst, int32_t& dd, int32_t& msk, int32_t& dm) {
        if (dst >= 0)
            return;
        // Cuts c pixels off the front and the matching length off the mask region. With dst -10,
        // dd 100, dm 50: m is 5, leaving dd 90 and dm 45, so two display pixels still stand for
        // one mask pixel.
        const int64_t c = -static_cast<int64_t>(dst);
        const int64_t m = Round(static_cast<double>(c) * dm / dd);
        dd = static_cast<int32_t>(std::max<int64_t>(dd - c, 0));
        msk = static_cast<int32_t>(msk + m);
        dm = static_cast<int32_t>(dm - m);
        dst = 0;
    };
    clip(yDst, dyDst, yMask, dyMask);
    clip(xDst, dxDst, xMask, dxMask);
    // The clipping may have used up the whole area, so the sizes are tested again before they are
    // divided by.
    if (dxDst < 1 || dyDst < 1 || dxMask < 1 || dyMask < 1)
        return;
    ResampleMaskRegion(dxDst, dyDst, xMask, yMask, dxMask, dyMask);
    const int64_t xscale = Trunc(static_cast<double>(dxMask) / dxDst * 16384);
    const int64_t yscale = Trunc(static_cast<double>(dyMask) / dyDst * 16384);
    if (xscale < 1 || yscale < 1)
        return;
    // A negative yMask means that the view begins above the mask; those rows are skipped and keep
    // their colour. The columns are limited in the same way.
    const int64_t imin = std::max<int64_t>(-static_cast<int64_t>(yMask) * 16384 / yscale, 0);
    const int64_t imax = std::min<int64_t>(
        {(static_cast<int64_t>(fHeight) - yMask) * 16384 / yscale + 1, dyDst - 1, DestH - 1});
    const int64_t jmin = std::max<int64_t>(-static_cast<int64_t>(xMask) * 16384 / xscale, 0);
    const int64_t jmax = std::min<int64_t>(
        {(static_cast<int64_t>(fWidth) - xMask) * 16384 / xscale + 1, dxDst - 1, DestW - 1});
    const TRGB col = ColorToTRGB(Color);
    const double a = AlphaBlend / 255.0;
    // The fraction is cut off: 200 mixed with 0 at AlphaBlend 128 gives 99.6, stored as 99.
    auto blend = [&](uint8_t ch, uint8_t c) { return static_cast<uint8_t>(Trunc(ch * (1.0 - a) + c * a)); };
    for (int64_t i = imin; i <= imax; ++i) {
        const int64_t y = yDst + i;
        if (y >= DestH)
            break;
        TRGB* row = RowOf(static_cast<int32_t>(y));
        if (row == nullptr)
            continue;
        for (int64_t j = jmin; j <= jmax; ++j) {
            const int64_t x = xDst + j;
            if (x >= DestW)
                break;
            if (WorkPixel(static_cast<int32_t>(j), static_cast<int32_t>(i)) != 0)
                continue;
            TRGB& p = row[x];
            if (AlphaBlend == -1) {
                // Every second pixel is painted and the others keep their colour. The pattern is
                // counted from the clipped drawing origin, not from the corner of the bitmap.
                if (((i + j) & 1) == 0)
                    p = TRGB{97, 97, 97};
            } else {
                p = TRGB{blend(p.b, col.b), blend(p.g, col.g), blend(p.r, col.r)};
            }
        }
    }
}

// Inverts the selected pixels by drawing the mask itself with an XOR raster operation: white
// source pixels flip the canvas, black ones leave it. Works for 1-bit masks alone, because the
// buffer is passed as a two-colour bitmap.
void TRSMask::InvertCanvas(TCanvas* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                           int32_t xMask, int32_t yMask, int32_t dxMask, int32_t dyMask) {
    if (Dest == nullptr || fBitsperpixel != 1 || IsEmpty() || fWidth <= 0 || fHeight <= 0)
        return;
    EnsureBits();
    TDIBDescription info;
    info.Width = fWidth;
    info.Height = fHeight; // rows stored bottom-up
    info.BitCount = 1;
    info.ColorTable = {clBlack, clWhite};
    // The source row is counted from the bottom, as the rows are stored: with fHeight 100, yMask
    // 10 and dyMask 20 it is 70.
    Dest->StretchDIBits(xDst, yDst, dxDst, dyDst, xMask, fHeight - dyMask - yMask, dxMask, dyMask,
                        fBits.get(), info, cmSrcInvert);
}

// Draws the outline pixel by pixel with the points EnumOutline finds. The canvas pen is left solid
// and in copy mode afterwards.
void TRSMask::DrawOutline(TCanvas* Dest, int32_t xDst, int32_t yDst, int32_t dxDst, int32_t dyDst,
                          int32_t xMask, int32_t yMask, int32_t dxMask, int32_t dyMask, int32_t AniCounter,
                          TColor Color1, TColor Color2, TRect* actualRect) {
    if (Dest == nullptr || dxDst < 1 || dyDst < 1 || IsEmpty())
        return;
    Dest->Pen().SetStyle(TPenStyle::psSolid);
    Dest->Pen().SetMode(TPenMode::pmCopy);
    // Exact colours: system colours resolved, as the one-pixel bitmap would hold them.
    const TRGB c1 = ColorToTRGB(Color1), c2 = ColorToTRGB(Color2);
    const TColor k1 = RGBToColor(c1), k2 = RGBToColor(c2);
    EnumOutline(xDst, yDst, dxDst, dyDst, xMask, yMask, dxMask, dyMask, AniCounter, k1, k2, actualRect,
                [Dest](int32_t X, int32_t Y, TColor C) { Dest->SetPixels(X, Y, C); });
}

// ---------------------------------------------------------------------------------------
// Copies

namespace {

// The part of the mask box a copy visits (mask coordinates, inclusive) and the offsets of
// source and destination: mask pixel (x, y) is source (x - sx, y - sy), destination
// (x - dx, y - dy). Only pixels inside the mask and both images are visited.
struct CopyRange {
    int32_t xa, ya, xb, yb;
    int32_t sx, sy, dx, dy;
    // The bounds are inclusive, so xb equal to xa is still one column.
    bool Empty() const { return xb < xa || yb < ya; }
};

// With dstonlymask the destination holds just the box area, so its (0, 0) is the box's top-left
// corner; srconlymask says the same of the source. A box of 10..19 and a destination 10 wide give
// dx = 10: mask column 10 goes to column 0 and column 19 to column 9.
CopyRange CalcCopyRange(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t MaskWidth, int32_t MaskHeight,
                        int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH, bool dstonlymask,
                        bool srconlymask) {
    const int32_t x1 = std::max(X1, 0), y1 = std::max(Y1, 0);
    int32_t x2 = std::min(X2, MaskWidth - 1), y2 = std::min(Y2, MaskHeight - 1);
    if (srconlymask && x2 >= x1 && y2 >= y1) {
        x2 = std::min(x1 + std::min(x2 - x1, SrcW - 1), DstW - 1);
        y2 = std::min(y1 + std::min(y2 - y1, SrcH - 1), DstH - 1);
    }
    CopyRange r{};
    r.sx = srconlymask ? x1 : 0;
    r.sy = srconlymask ? y1 : 0;
    r.dx = dstonlymask ? x1 : 0;
    r.dy = dstonlymask ? y1 : 0;
    // The range is the overlap of box, source and destination, each expressed in mask coordinates
    // by adding its offset.
    r.xa = std::max({x1, r.sx, r.dx});
    r.ya = std::max({y1, r.sy, r.dy});
    r.xb = std::min({x2, SrcW - 1 + r.sx, DstW - 1 + r.dx});
    r.yb = std::min({y2, SrcH - 1 + r.sy, DstH - 1 + r.dy});
    return r;
}

} // namespace

// Copies the selected pixels from Source to Dest; unselected ones stay as they are in the colour
// data. A 1-bit mask copies, an 8-bit mask blends by its level. Differing formats are handled for
// rs24RGB into rs32RGB; otherwise no colour is copied.
void TRSMask::CopyRSBitmap(TRSBitmap* Dest, TRSBitmap* Source, bool dstonlymask, bool srconlymask,
                           bool UseAlphaChannel) {
    if (Dest == nullptr || Source == nullptr || fWidth <= 0 || fHeight <= 0)
        return;
    const CopyRange cr = CalcCopyRange(fX1, fY1, fX2, fY2, fWidth, fHeight, Source->Width(), Source->Height(),
                                       Dest->Width(), Dest->Height(), dstonlymask, srconlymask);
    if (!cr.Empty()) {
        EnsureBits();
        const int32_t xa = cr.xa, ya = cr.ya, xb = cr.xb, yb = cr.yb;
        const int32_t sx = cr.sx, sy = cr.sy, dx = cr.dx, dy = cr.dy;
        using enum TRSPixelFormat;
        const TRSPixelFormat spf = Source->PixelFormat(), dpf = Dest->PixelFormat();
        const bool oneBit = fBitsperpixel == 1;
        // Bytes per pixel copied whole under a 1-bit mask, blended under an 8-bit mask.
        int32_t srcSize = 0, dstSize = 0, blendBytes = 0, copyBytes = 0;
        bool bits = false, palette = false;
        if (spf == dpf) {
            // Every format copies whole pixels; byte samples of levels, indices and colour
            // also blend (the fourth byte of rs32RGB is copied only).
            const TRSPixelLayout& L = PixelLayout(spf);
            bits = L.Sample == TRSSampleType::rsstBit;
            palette = L.Palette;
            srcSize = dstSize = copyBytes = L.BytesPerPixel;
            const bool levels = L.Kind == TRSPixelKind::rspkIndexed || L.Kind == TRSPixelKind::rspkGrey ||
                                L.Kind == TRSPixelKind::rspkColour;
            if (levels && L.Sample == TRSSampleType::rsstByte)
                blendBytes = L.Alpha == TRSAlphaRule::rsarFourthByte ? L.BytesPerPixel - 1 : L.BytesPerPixel;
        } else if (spf == rs24RGB && dpf == rs32RGB) {
            // The first three bytes of each target pixel are written and the fourth keeps its
            // value.
            srcSize = 3;
            dstSize = 4;
            blendBytes = copyBytes = 3;
        }
        // Formats without a blendable byte sample give 0 under an 8-bit mask, so the pixel loop is
        // skipped for them.
        const int32_t perPixel = oneBit ? copyBytes : blendBytes;
        if (bits || perPixel > 0) {
            for (int32_t y = ya; y <= yb; ++y) {
                const uint8_t* m = Row(y);
                const auto* s = static_cast<const uint8_t*>(Source->GetScanLine(y - sy));
                auto* d = static_cast<uint8_t*>(Dest->GetScanLine(y - dy));
                for (int32_t x = xa; x <= xb; ++x) {
                    const int32_t mv = oneBit ? (m[x >> 3] & kBitMask[x & 7]) : m[x];
                    if (mv == 0)
                        continue;
                    // One-bit pixels cannot be blended, so any non-zero mask level copies them
                    // whole.
                    if (bits) {
                        SetBit(d, x - dx, GetBit(s, x - sx) != 0);
                        continue;
                    }
                    const uint8_t* sp = s + static_cast<int64_t>(x - sx) * srcSize;
                    uint8_t* dp = d + static_cast<int64_t>(x - dx) * dstSize;
                    if (oneBit)
                        std::memcpy(dp, sp, static_cast<size_t>(perPixel));
                    else
                        for (int32_t c = 0; c < perPixel; ++c)
                            dp[c] = BlendByte(dp[c], sp[c], mv);
                }
            }
            // Indices mean nothing without their palette, so it goes along with them, replacing
            // that of the whole destination.
            if (palette)
                Source->CopyPaletteTo(Dest);
        }
    }
    // Runs even if the colour formats did not match. One image with an alpha channel is enough: a
    // missing source channel counts as 255.
    if (UseAlphaChannel && (Dest->HasAlphaChannel() || Source->HasAlphaChannel()))
        CopyRSBitmapAlpha(Dest, Source, dstonlymask, srconlymask);
}

// The counterpart of CopyRSBitmap for TBitmap: both images must share one format, either 24-bit or
// 1-bit, or nothing is copied.
void TRSMask::CopyBitmap(TBitmap* Dest, TBitmap* Source, bool dstonlymask, bool srconlymask) {
    if (Dest == nullptr || Source == nullptr || fWidth <= 0 || fHeight <= 0)
        return;
    const TPixelFormat pf = Source->PixelFormat();
    if (Dest->PixelFormat() != pf || (pf != TPixelFormat::pf24bit && pf != TPixelFormat::pf1bit))
        return;
    const CopyRange cr = CalcCopyRange(fX1, fY1, fX2, fY2, fWidth, fHeight, Source->Width(), Source->Height(),
                                       Dest->Width(), Dest->Height(), dstonlymask, srconlymask);
    if (cr.Empty())
        return;
    EnsureBits();
    const bool oneBit = fBitsperpixel == 1, bits = pf == TPixelFormat::pf1bit;
    for (int32_t y = cr.ya; y <= cr.yb; ++y) {
        const uint8_t* m = Row(y);
        const uint8_t* s = Source->ScanLine(y - cr.sy);
        uint8_t* d = Dest->ScanLine(y - cr.dy);
        for (int32_t x = cr.xa; x <= cr.xb; ++x) {
            const int32_t mv = oneBit ? (m[x >> 3] & kBitMask[x & 7]) : m[x];
            if (mv == 0)
                continue;
            if (bits) {
                SetBit(d, x - cr.dx, GetBit(s, x - cr.sx) != 0);
                continue;
            }
            const uint8_t* sp = s + static_cast<int64_t>(x - cr.sx) * 3;
            uint8_t* dp = d + static_cast<int64_t>(x - cr.dx) * 3;
            for (int32_t c = 0; c < 3; ++c)
                dp[c] = oneBit ? sp[c] : BlendByte(dp[c], sp[c], mv);
        }
    }
    Dest->Modified();
}

// Writes the alpha of the copied area. Unlike the colour copy it also changes unselected pixels
// inside the range, setting them to 0, so a copied cut-out is transparent around the selection.
void TRSMask::CopyRSBitmapAlpha(TRSBitmap* Dest, TRSBitmap* Source, bool dstonlymask, bool srconlymask) {
    if (Dest == nullptr || Source == nullptr || fWidth <= 0 || fHeight <= 0)
        return;
    const CopyRange cr = CalcCopyRange(fX1, fY1, fX2, fY2, fWidth, fHeight, Source->Width(), Source->Height(),
                                       Dest->Width(), Dest->Height(), dstonlymask, srconlymask);
    if (cr.Empty())
        return;
    TRSBitmap* da = Dest->AlphaChannel(); // created on first access
    // Rows of the channel are addressed with the bitmap's own coordinates, so a channel of another
    // size cannot be used. The source channel is held to the same rule.
    if (da == nullptr || da->Width() != Dest->Width() || da->Height() != Dest->Height())
        return;
    TRSBitmap* sa = Source->HasAlphaChannel() ? Source->AlphaChannel() : nullptr;
    if (sa != nullptr && (sa->Width() != Source->Width() || sa->Height() != Source->Height()))
        return;
    EnsureBits();
    const int32_t xa = cr.xa, ya = cr.ya, xb = cr.xb, yb = cr.yb;
    const int32_t sx = cr.sx, sy = cr.sy, dx = cr.dx, dy = cr.dy;
    const bool oneBit = fBitsperpixel == 1;
    for (int32_t y = ya; y <= yb; ++y) {
        const uint8_t* m = Row(y);
        const auto* s = sa != nullptr ? static_cast<const uint8_t*>(sa->GetScanLine(y - sy)) : nullptr;
        auto* d = static_cast<uint8_t*>(da->GetScanLine(y - dy));
        for (int32_t x = xa; x <= xb; ++x) {
            // A source without a channel counts as opaque. Under an 8-bit mask the smaller value
            // wins, so a level of 128 over an opaque source is stored as 128.
            const uint8_t a = s != nullptr ? s[x - sx] : 255;
            uint8_t& out = d[x - dx];
            if (oneBit)
                out = (m[x >> 3] & kBitMask[x & 7]) ? a : 0;
            else
                out = m[x] != 0 ? std::min(a, m[x]) : 0;
        }
    }
    // Values below 255 may have been written, so the channel can no longer be taken for fully
    // opaque.
    da->SetFull(false);
}

// ---------------------------------------------------------------------------
// What a bitmap does with the adjustments mask it holds (rsxbitmaps.h).

void TRSHeld<TRSMask>::Free(TRSMask* Mask) noexcept {
    // Deleting needs the complete type, which is known here; nullptr is accepted.
    delete Mask;
}

void TRSHeld<TRSMask>::Copy(TRSMask& Dest, const TRSMask* Source) {
    // A null Source leaves Dest as it was, since Assign returns at once.
    Dest.Assign(Source);
}

} // namespace rs
