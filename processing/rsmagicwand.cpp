/*
 * Selects pixels whose colour is close to a reference taken around a start point, and turns them
 * into a bit region, an outline polygon or mask pixels. For connected selections the reference
 * comes first, then a span fill sets bits in a region and widens its bounding box; the outline and
 * mask functions scan only around that box, so bits and box must agree. The global variant skips
 * the region and tests the whole image. A separate function paints a value through an existing
 * mask.
 */
#include "rsmagicwand.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "rsmask.h"
#include "rspixelrows.h"
#include "rsrowengine.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Rows of a bitmap as b, g, r triples with a pixel stride: rs24RGB and rs32RGB rows in
// memory are read in place, every other row is converted into one of a few cached buffers
// (the fill moves between neighbouring rows).
class TColourRows {
  public:
    explicit TColourRows(TRSBitmap& B) : fB(B), fW(B.Width()) {
        const TRSPixelFormat pf = B.PixelFormat();
        fDirect = RowsMayBand(&B) && !B.IsVirtual() &&
                  (pf == TRSPixelFormat::rs24RGB || pf == TRSPixelFormat::rs32RGB);
        // Converted rows are packed to three bytes per pixel, so a stride of four applies only to
        // 32-bit rows read in place.
        fStride = pf == TRSPixelFormat::rs32RGB && fDirect ? 4 : 3;
        if (!fDirect) {
            fRows = &PixelRows(pf);
            fCtx = TRSRowContext::Of(B);
            for (auto& c : fCache) {
                // No row has the number -1, so an unused slot cannot match a lookup.
                c.y = -1;
                c.data.resize(static_cast<size_t>(fW) * 3);
            }
        }
    }
    int32_t Stride() const { return fStride; }
    // A pointer into a cached row lasts until its slot is reused; slots are replaced in turn, so
    // the fourth miss after loading overwrites it.
    const uint8_t* Row(int32_t y) {
        if (fDirect)
            return static_cast<const uint8_t*>(fB.GetScanLine(y));
        for (auto& c : fCache)
            if (c.y == y)
                return c.data.data();
        auto& c = fCache[fNext];
        fNext = (fNext + 1) % kSlots;
        c.y = y;
        const auto* src = static_cast<const uint8_t*>(fB.GetSegment(y, 0, fW));
        // A row that cannot be fetched or converted reads as zeros, and stays cached under its
        // number like any other.
        if (src != nullptr && fRows->ToPivot != nullptr)
            fRows->ToPivot(src, c.data.data(), fW, y, fCtx);
        else
            std::fill(c.data.begin(), c.data.end(), 0);
        return c.data.data();
    }

  private:
    static constexpr int kSlots = 4;
    struct Slot {
        int32_t y;
        std::vector<uint8_t> data;
    };
    TRSBitmap& fB;
    int32_t fW;
    bool fDirect = false;
    int32_t fStride = 3;
    const TRSPixelRows* fRows = nullptr;
    TRSRowContext fCtx;
    Slot fCache[kSlots];
    int fNext = 0;
};

// Each channel is compared on its own, limits included: ref.b = 100 with tol = 10 accepts 90 to
// 110. A negative tolerance accepts nothing.
inline bool Within(const uint8_t* p, TRGB ref, int32_t tol) {
    return std::abs(p[0] - ref.b) <= tol && std::abs(p[1] - ref.g) <= tol && std::abs(p[2] - ref.r) <= tol;
}

} // namespace

// Negative sizes become zero. The extra byte per row covers a partial last byte: 10 pixels need 10
// / 8 + 1 = 2 bytes.
TRSRegion::TRSRegion(int32_t W, int32_t H)
    : fW(std::max(W, 0)), fH(std::max(H, 0)), fRowBytes(static_cast<size_t>(fW) / 8 + 1),
      fBits(fRowBytes * static_cast<size_t>(fH), 0) {}

// With Dilate, a position counts when a bit is set in the 3 by 3 block around it, cut at the
// region's edges. The shape grows by one pixel, diagonals included, while the stored bits stay
// unchanged.
bool TRSRegion::Covers(int32_t x, int32_t y, bool Dilate) const {
    if (!Dilate)
        return x >= 0 && y >= 0 && x < fW && y < fH && Get(x, y);
    for (int32_t yy = std::max(0, y - 1); yy <= std::min(fH - 1, y + 1); ++yy)
        for (int32_t xx = std::max(0, x - 1); xx <= std::min(fW - 1, x + 1); ++xx)
            if (Get(xx, yy))
                return true;
    return false;
}

TRGB SeedReferenceColor(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t SampleSize) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (X < 0 || Y < 0 || X >= w || Y >= h)
        return TRGB{};
    TColourRows rows(Bitmap);
    if (SampleSize < 2) {
        const uint8_t* p = rows.Row(Y) + static_cast<size_t>(X) * rows.Stride();
        return TRGB{p[0], p[1], p[2]};
    }
    const int32_t n = SampleSize / 2;
    // The extra half sets the disc's corners. Size 3 gives n = 1 and r * r = 2.25, so corners at
    // squared distance 2 count and all 9 pixels are used; size 5 gives 6.25, which drops the four
    // corners at 8 and leaves 21. Near an image edge fewer pixels are averaged.
    const double r = n + 0.5;
    int64_t sb = 0, sg = 0, sr = 0, cnt = 0;
    for (int32_t y = std::max(0, Y - n); y <= std::min(h - 1, Y + n); ++y) {
        const uint8_t* row = rows.Row(y);
        for (int32_t x = std::max(0, X - n); x <= std::min(w - 1, X + n); ++x) {
            const double dx = x - X, dy = y - Y;
            if (dx * dx + dy * dy > r * r)
                continue;
            const uint8_t* p = row + static_cast<size_t>(x) * rows.Stride();
            sb += p[0];
            sg += p[1];
            sr += p[2];
            ++cnt;
        }
    }
    if (cnt == 0)
        return TRGB{};
    return TRGB{static_cast<uint8_t>(sb / cnt), static_cast<uint8_t>(sg / cnt),
                static_cast<uint8_t>(sr / cnt)};
}

// The scan-line fill over spans: a popped span (y, xl, xr, dy) says that row y - dy was
// filled from xl to xr, and row y is explored next to it.
class TRSSeedFill {
  public:
    static void Box(TRSRegion& R, int32_t MinX, int32_t MinY, int32_t MaxX, int32_t MaxY) {
        R.fMinX = MinX;
        R.fMinY = MinY;
        R.fMaxX = MaxX;
        R.fMaxY = MaxY;
    }
    // Fills through shared pixel sides, not diagonals. A set bit fails the inside test, so each
    // pixel is marked and counted once, which is also what ends the fill. The region must arrive
    // with clear bits and an inverted box.
    static void Run(TRSBitmap& B, TRSRegion& R, int32_t X, int32_t Y, TRGB Ref, int32_t Tol,
                    const std::function<bool(int64_t)>& Progress) {
        const int32_t w = B.Width(), h = B.Height();
        TColourRows rows(B);
        const int32_t st = rows.Stride();
        struct Span {
            int32_t y, xl, xr, dy;
        };
        std::vector<Span> stack;
        stack.reserve(static_cast<size_t>(w) * 2);
        auto push = [&](int32_t y, int32_t xl, int32_t xr, int32_t dy) {
            // Rows above the top or below the bottom are dropped here, so a popped row needs no
            // check.
            if (y + dy >= 0 && y + dy < h)
                stack.push_back(Span{y + dy, xl, xr, dy});
        };
        int32_t curY = -1;
        const uint8_t* row = nullptr;
        auto inside = [&](int32_t x) {
            return !R.Get(x, curY) && Within(row + static_cast<size_t>(x) * st, Ref, Tol);
        };
        auto mark = [&](int32_t x) {
            R.Set(x, curY);
            ++R.fCount;
        };
        // The second span is popped first: it explores row Y and continues upward, while the first
        // waits to explore row Y + 1 downward.
        push(Y, X, X, 1);
        push(Y + 1, X, X, -1);
        int64_t nextReport = 1 << 20;
        while (!stack.empty()) {
            const Span s = stack.back();
            stack.pop_back();
            curY = s.y;
            row = rows.Row(curY);
            const int32_t x1 = s.xl, x2 = s.xr, dy = s.dy;
            int32_t x = x1, l;
            for (; x >= 0 && inside(x); --x)
                mark(x);
            // If the leftward scan never moved, x1 itself is not fillable; there is no run yet and
            // the loop below first searches for one.
            bool skip = x >= x1;
            l = x + 1;
            if (!skip) {
                // Parts of a run that stick out past the parent span must also be explored back on
                // the parent's row. With a parent of 10 to 20 on row 5, dy = 1 and a run of 8 to
                // 23 on row 6, row 5 is queued for 8 to 9 and 21 to 23, and row 7 for 8 to 23.
                if (l < x1)
                    push(curY, l, x1 - 1, -dy);
                x = x1 + 1;
            }
            do {
                if (!skip) {
                    for (; x < w && inside(x); ++x)
                        mark(x);
                    push(curY, l, x - 1, dy);
                    if (x > x2 + 1)
                        push(curY, x2 + 1, x - 1, -dy);
                    // The run l .. x - 1 widens the box.
                    R.fMinX = std::min(R.fMinX, l);
                    R.fMaxX = std::max(R.fMaxX, x - 1);
                    R.fMinY = std::min(R.fMinY, curY);
                    R.fMaxY = std::max(R.fMaxY, curY);
                }
                skip = false;
                // Looks for another run under the same parent span, giving up past x2, where
                // pixels no longer touch that span.
                for (++x; x <= x2 && !inside(x); ++x) {
                }
                l = x;
            } while (x <= x2);
            // Checked after a whole span, so reports come at least 1048576 pixels apart. A false
            // answer stops the fill but keeps the bits and box gathered so far.
            if (Progress && R.fCount >= nextReport) {
                nextReport = R.fCount + (1 << 20);
                if (!Progress(R.fCount))
                    return;
            }
        }
    }
};

TRSRegion FloodFillRegion(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t Tolerance, int32_t SampleSize,
                          const std::function<bool(int64_t)>& Progress) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (X < 0 || Y < 0 || X >= w || Y >= h || Bitmap.IsEmpty())
        return TRSRegion();
    TRSRegion r(w, h);
    // The box starts inverted so that the first run sets all four limits through min and max.
    TRSSeedFill::Box(r, w, h, -1, -1);
    const TRGB ref = SeedReferenceColor(Bitmap, X, Y, SampleSize);
    TRSDataAccess saved = Bitmap.Access();
    Bitmap.SetAccess(kRowsRead);
    // The saved access mode is restored on both paths, since the progress callback may throw.
    try {
        TRSSeedFill::Run(Bitmap, r, X, Y, ref, Tolerance, Progress);
    } catch (...) {
        Bitmap.SetAccess(saved);
        throw;
    }
    Bitmap.SetAccess(saved);
    // Nothing matched: the box stays inverted, so a loop from minimum to maximum makes no pass.
    if (r.Count() == 0)
        TRSSeedFill::Box(r, 1, 1, 0, 0);
    return r;
}

// Returns the outer outline in image coordinates, one point per change of direction, without
// repeating the first; holes are not traced. A lone pixel at (5, 5) without MaxFilter gives (5,
// 5), (6, 5), (6, 6), (5, 6), so right and bottom edges lie one past the pixel.
std::vector<TPoint> MagicWandTrace(TRSBitmap& Bitmap, int32_t X, int32_t Y, bool MaxFilter, int32_t Tolerance,
                                   int32_t SampleSize) {
    std::vector<TPoint> pts;
    const TRSRegion r = FloodFillRegion(Bitmap, X, Y, Tolerance, SampleSize);
    if (r.Empty())
        return pts;
    // The box, one pixel larger on every side with MaxFilter, at one bit per pixel.
    const int32_t grow = MaxFilter ? 1 : 0;
    const int32_t bx = std::max(0, r.MinX() - grow), by = std::max(0, r.MinY() - grow);
    const int32_t ex = std::min(r.Width() - 1, r.MaxX() + grow),
                  ey = std::min(r.Height() - 1, r.MaxY() + grow);
    const int32_t bw = ex - bx + 1, bh = ey - by + 1;
    TRSRegion box(bw, bh);
    for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x)
            if (r.Covers(x + bx, y + by, MaxFilter))
                box.Set(x, y);
    auto in = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < bw && y < bh && box.Get(x, y); };
    // The start: the top-left corner of the first pixel in scan order.
    int32_t sx = -1, sy = -1;
    for (int32_t y = 0; y < bh && sx < 0; ++y)
        for (int32_t x = 0; x < bw; ++x)
            if (box.Get(x, y)) {
                sx = x;
                sy = y;
                break;
            }
    // Corners on the pixel lattice, walking with the region on the right: E, S, W, N.
    static constexpr int32_t kDX[4] = {1, 0, -1, 0}, kDY[4] = {0, 1, 0, -1};
    // The pixels ahead right and ahead left of a corner, per direction (offsets).
    static constexpr int32_t kRX[4] = {0, -1, -1, 0}, kRY[4] = {0, 0, -1, -1};
    static constexpr int32_t kLX[4] = {0, 0, -1, -1}, kLY[4] = {-1, 0, 0, -1};
    int32_t cx = sx, cy = sy, d = 0, prev = -1;
    // There are (bw + 1) * (bh + 1) corners with four directions each, which bounds the walk; the
    // cast keeps the product in 64 bits.
    const int64_t limit = 4 * (static_cast<int64_t>(bw) + 1) * (bh + 1) + 8;
    for (int64_t steps = 0; steps < limit; ++steps) {
        const bool R = in(cx + kRX[d], cy + kRY[d]), L = in(cx + kLX[d], cy + kLY[d]);
        // Testing the right pixel first keeps the walk on its own side where two pixels meet only
        // at a corner, matching the fill, which does not join diagonals.
        if (!R)
            d = (d + 1) & 3; // right turn
        else if (L)
            d = (d + 3) & 3; // left turn
        if (d != prev)
            pts.push_back(TPoint{cx + bx, cy + by});
        prev = d;
        cx += kDX[d];
        cy += kDY[d];
        // Position alone can end the walk: the start pixel is first in scan order, so the other
        // three pixels around this corner are unset and the outline passes it once.
        if (cx == sx && cy == sy)
            break;
    }
    return pts;
}

void MagicWandFillMask(TRSBitmap& Bitmap, int32_t X, int32_t Y, bool MaxFilter, int32_t Tolerance,
                       TRSMask& Mask, int32_t Value, int32_t SampleSize) {
    const TRSRegion r = FloodFillRegion(Bitmap, X, Y, Tolerance, SampleSize);
    if (r.Empty())
        return;
    // The box bounds the undilated bits, so the scan must reach one pixel further with MaxFilter,
    // cut to the image.
    const int32_t g = MaxFilter ? 1 : 0;
    for (int32_t y = std::max(0, r.MinY() - g); y <= std::min(r.Height() - 1, r.MaxY() + g); ++y)
        for (int32_t x = std::max(0, r.MinX() - g); x <= std::min(r.Width() - 1, r.MaxX() + g); ++x)
            if (r.Covers(x, y, MaxFilter))
                Mask.SetPixel(x, y, Value);
}

// Connection to the seed plays no part here: every pixel within tolerance of the reference is set,
// wherever it lies.
void MagicWandGlobalMask(TRSBitmap& Bitmap, int32_t X, int32_t Y, int32_t Tolerance, TRSMask& Mask,
                         int32_t Value, int32_t SampleSize) {
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    if (X < 0 || Y < 0 || X >= w || Y >= h || Bitmap.IsEmpty())
        return;
    const TRGB ref = SeedReferenceColor(Bitmap, X, Y, SampleSize);
    TColourRows rows(Bitmap);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = rows.Row(y);
        for (int32_t x = 0; x < w; ++x)
            if (Within(row + static_cast<size_t>(x) * rows.Stride(), ref, Tolerance))
                Mask.SetPixel(x, y, Value);
    }
}

void FillMaskedArea(TRSBitmap& Bitmap, TRSMask& Mask, double Value) {
    if (Mask.IsEmpty() || Bitmap.IsEmpty())
        return;
    // Both mask limits are inclusive: X1 = 4 and X2 = 6 give a width of 3.
    const int32_t w = Mask.X2() - Mask.X1() + 1, h = Mask.Y2() - Mask.Y1() + 1;
    TRSBitmap box;
    box.SetMinFileSize(Bitmap.MinFileSize());
    box.SetLocation(TRSLocation::rsMemory);
    // If the temporary box cannot be allocated, the function returns with Bitmap unchanged.
    if (!box.Allocate(w, h, Bitmap.PixelFormat()))
        return;
    Bitmap.CopyPaletteTo(&box);
    box.Fill(Value);
    Mask.CopyRSBitmap(&Bitmap, &box, false, true, false);
}

} // namespace rs
