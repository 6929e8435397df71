/*
 * Checks a selection mask of 1 or 8 bits per pixel against results worked out independently, often
 * one pixel at a time. A typical test allocates a TRSMask, draws on it, reads the selection back
 * through GetPixel and compares the two sets with Diff, which names a wrong pixel. Two pieces of
 * mask state are followed beside the pixels: the box X1, Y1, X2, Y2, which may be larger than the
 * selection until SyncRect, and the Full flag, which SyncFull recomputes. Later tests pass the
 * mask on to outline drawing, bitmap copying and shading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "rsmask.h"
#include "rsxbitmaps.h"

using namespace rs;

namespace {

using enum TRSPixelFormat;

// X1 and Y1 of an empty box hold this value while X2 and Y2 are 0. The pixel scans here start from
// the same four numbers and rely on it exceeding the coordinates in use, so that std::min takes
// the first pixel found.
constexpr int32_t kE = TRSMask::EmptyBoxValue;

// Both corners are inclusive: a single pixel at (9, 0) has the box 9, 0, 9, 0.
struct Box {
    int32_t x1, y1, x2, y2;
    friend bool operator==(const Box&, const Box&) = default;
};
Box BoxOf(const TRSMask& m) {
    return {m.X1(), m.Y1(), m.X2(), m.Y2()};
}
// GoogleTest finds this operator by argument-dependent lookup, so it has to stay in the namespace
// of Box. Without it a failed comparison would print raw bytes.
std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << "(" << b.x1 << "," << b.y1 << "," << b.x2 << "," << b.y2 << ")";
}

// The selection as a set of (x, y) read through GetPixel.
std::set<std::pair<int32_t, int32_t>> Selection(TRSMask& m) {
    // Any non-zero value counts as selected, so a partial 77 in an 8-bit mask and the 64 that a
    // 1-bit mask returns are treated alike.
    std::set<std::pair<int32_t, int32_t>> s;
    for (int32_t y = 0; y < m.Height(); ++y)
        for (int32_t x = 0; x < m.Width(); ++x)
            if (m.GetPixel(x, y) != 0)
                s.insert({x, y});
    return s;
}

// An empty string means the sets are equal. Missing pixels are looked for before extra ones, and
// as the sets are ordered by x and then y, the pixel named is the leftmost wrong one of its kind.
std::string Diff(const std::set<std::pair<int32_t, int32_t>>& got,
                 const std::set<std::pair<int32_t, int32_t>>& want) {
    for (auto& p : want)
        if (!got.count(p))
            return "missing (" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
    for (auto& p : got)
        if (!want.count(p))
            return "extra (" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
    return "";
}

// The edge x on a row: x_upper + (row - y_upper) dx / dy rounded to nearest, ties towards
// the upper x (computed exactly in rationals).
int64_t EdgeX(int64_t xu, int64_t yu, int64_t dx, int64_t dy, int64_t row) {
    // dy must be positive; the caller ensures this by putting the upper end first and skipping
    // horizontal edges.
    const int64_t num = (row - yu) * dx; // value num / dy
    // Rounding works on the magnitude, so that ties go towards xu on both slopes. With dy = 2 and
    // one row down, dx = 3 gives 1.5 and n stays 1; dx = -3 gives -1.5 and the result is xu - 1.
    // Rounding the signed value would treat the two directions differently.
    const int64_t a = std::llabs(num);
    int64_t n = a / dy;
    const int64_t rem = a - n * dy;
    if (2 * rem > dy)
        ++n; // exact halves stay
    return xu + (num < 0 ? -n : n);
}

// Per-pixel even-odd reference: pixel (px, py) is inside when an odd number of edges
// covering row py (upper y <= py < lower y) has its row x at or left of px.
std::set<std::pair<int32_t, int32_t>> PolygonReference(const std::vector<TPoint>& p, int32_t w, int32_t h) {
    std::set<std::pair<int32_t, int32_t>> s;
    for (int32_t py = 0; py < h; ++py)
        for (int32_t px = 0; px < w; ++px) {
            int n = 0;
            for (size_t k = 0; k < p.size(); ++k) {
                // The modulo joins the last point back to the first, so shapes are given without a
                // repeated closing point.
                const TPoint a = p[k], b = p[(k + 1) % p.size()];
                // A horizontal edge covers no row under the half-open rule, and its dy of 0 would
                // make EdgeX divide by zero.
                if (a.Y == b.Y)
                    continue;
                const TPoint u = a.Y < b.Y ? a : b, l = a.Y < b.Y ? b : a;
                // Leaving out the lower end makes a corner shared by two descending edges count
                // once. It also means that a shape from y = 0 to y = 5 covers rows 0 to 4.
                if (py < u.Y || py >= l.Y)
                    continue;
                // The differences are taken in 64 bits. For a box with sides at 0 and 10, pixel 9
                // counts only the left side and is inside, while pixel 10 counts both and is
                // outside.
                if (EdgeX(u.X, u.Y, int64_t(l.X) - u.X, int64_t(l.Y) - u.Y, py) <= px)
                    ++n;
            }
            if (n % 2)
                s.insert({px, py});
        }
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Storage and single pixels

TEST(MaskStorage, FreshMaskReadsZeroAndIgnoresOutsidePoints) {
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        EXPECT_TRUE(m.IsEmpty());
        m.AllocateBits(13, 7, bpp, true);
        // Rows are padded to 4 bytes: 13 bits fit in 4 bytes, and 13 whole bytes become 16.
        EXPECT_EQ(m.Rowlen(), bpp == 1 ? 4 : 16);
        // AllocateBits called like this only sets the description; the pixel buffer does not exist
        // yet, and the queries below have to cope with that.
        EXPECT_FALSE(m.HasBits());
        EXPECT_FALSE(m.IsPointInside(2, 2));
        EXPECT_FALSE(m.HasBits()) << "IsPointInside must not allocate";
        EXPECT_TRUE(Selection(m).empty());
        EXPECT_TRUE(m.IsEmpty());
        EXPECT_EQ(BoxOf(m), (Box{kE, kE, 0, 0}));
        // One point just beyond each of the four sides of the 13 x 7 mask.
        for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {13, 0}, {0, 7}}) {
            m.SetPixel(x, y, 255);
            EXPECT_EQ(m.GetPixel(x, y), 0);
        }
        EXPECT_TRUE(m.IsEmpty());
        EXPECT_TRUE(Selection(m).empty());
    }
}

TEST(MaskStorage, RowsAreBottomUpAndBitsMsbFirst) {
    TRSMask m;
    m.AllocateBits(20, 3, 1, true);
    m.SetPixel(9, 0, 1);
    // A 1-bit mask returns the bit in its place within the byte, here 0x80 >> (9 % 8) = 64, and
    // not 1. Callers therefore have to compare with 0.
    EXPECT_EQ(m.GetPixel(9, 0), 64);
    // Row 0 is the last row in memory; bit 9 is $40 of byte 1.
    EXPECT_EQ(m.Bits()[2 * m.Rowlen() + 1], 0x40);
    EXPECT_EQ(m.ScanLine(0), m.Bits() + 2 * m.Rowlen());
    // Three rows are numbered 0 to 2, so row 3 has no address.
    EXPECT_EQ(m.ScanLine(3), nullptr);
    EXPECT_EQ(BoxOf(m), (Box{9, 0, 9, 0}));
    m.SetPixel(3, 2, 0); // a zero never grows the box
    EXPECT_EQ(BoxOf(m), (Box{9, 0, 9, 0}));

    TRSMask g;
    g.AllocateBits(5, 2, 8, true);
    g.SetPixel(4, 1, 0x1A7); // the low byte is stored
    EXPECT_EQ(g.GetPixel(4, 1), 0xA7);
    // Row 1 is the lower of two rows and so comes first in memory, which puts its column 4 at byte
    // 4.
    EXPECT_EQ(g.Bits()[4], 0xA7);
}

TEST(MaskStorage, FullFlagFollowsWrites) {
    // An 8-bit mask stays full only if the new value is 255. In a 1-bit mask any non-zero value
    // sets the bit and keeps it full, so 1 and 255 act the same.
    struct Case {
        int32_t bpp, alpha;
        bool fullAfterSetPixel;
    } cases[] = {{8, 255, true}, {8, 254, false}, {8, 0, false}, {1, 1, true}, {1, 255, true}, {1, 0, false}};
    for (const Case& c : cases) {
        TRSMask m;
        m.AllocateBits(9, 4, c.bpp, true);
        m.Fill(c.bpp == 1 ? 255 : 255);
        EXPECT_TRUE(m.Full());
        EXPECT_TRUE(m.SyncFull());
        m.SetPixel(3, 3, c.alpha);
        // The stored flag is checked before SyncFull is called, so that it is SetPixel's own
        // bookkeeping that gets tested.
        EXPECT_EQ(m.Full(), c.fullAfterSetPixel) << c.bpp << "/" << c.alpha;
        EXPECT_EQ(m.SyncFull(), c.fullAfterSetPixel) << c.bpp << "/" << c.alpha;
        m.Empty();
        EXPECT_FALSE(m.Full());
        EXPECT_TRUE(m.IsEmpty());
        EXPECT_TRUE(Selection(m).empty());
        // SetPixel never turns a false Full into true.
        m.Fill(255);
        m.SetFull(false);
        m.SetPixel(0, 0, 255);
        EXPECT_FALSE(m.Full());
    }
}

TEST(MaskStorage, SyncRectFindsExactBox) {
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        m.AllocateBits(40, 30, bpp, true);
        m.SetRectangle(5, 6, 20, 21, bpp == 1 ? 1 : 200);
        m.SetRectangle(5, 6, 20, 21, 0); // clearing never shrinks the box
        m.SetPixel(33, 2, 9);
        m.SetPixel(7, 29, 9);
        // The box is the union of all that was drawn: 5 comes from the rectangle that is already
        // cleared, 2 and 33 from the first pixel, and 29 from the second.
        EXPECT_EQ(BoxOf(m), (Box{5, 2, 33, 29}));
        m.SetPixel(33, 2, 0);
        m.SyncRect();
        // Only SyncRect lets the box shrink. With (33, 2) cleared, the pixel (7, 29) is all that
        // is left.
        EXPECT_EQ(BoxOf(m), (Box{7, 29, 7, 29}));
        m.SetPixel(7, 29, 0);
        m.SyncRect();
        EXPECT_TRUE(m.IsEmpty());
    }
}

// ---------------------------------------------------------------------------
// Rectangles and ellipses

TEST(MaskShapes, RectangleEqualsReferenceAndClipsToMask) {
    // Rectangles include their right and bottom edges, and the box is expected clipped to the 20 x
    // 12 mask: 15, 8, 40, 40 becomes 15, 8, 19, 11.
    struct Case {
        TRect r;
        Box box;
    } cases[] = {
        {{2, 3, 9, 5}, {2, 3, 9, 5}},
        {{-4, -2, 3, 1}, {0, 0, 3, 1}},
        {{15, 8, 40, 40}, {15, 8, 19, 11}},
        {{0, 0, 19, 11}, {0, 0, 19, 11}},
    };
    for (int32_t bpp : {1, 8}) {
        for (const Case& c : cases) {
            TRSMask m;
            m.AllocateBits(20, 12, bpp, true);
            m.SetRectangle(c.r, 255); // 255 selects on both depths
            std::set<std::pair<int32_t, int32_t>> want;
            for (int32_t y = std::max(c.r.Top, 0); y <= std::min(c.r.Bottom, 11); ++y)
                for (int32_t x = std::max(c.r.Left, 0); x <= std::min(c.r.Right, 19); ++x)
                    want.insert({x, y});
            EXPECT_EQ(Diff(Selection(m), want), "") << bpp;
            EXPECT_EQ(BoxOf(m), c.box) << bpp;
            // 20 x 12 is 240 pixels, which only the last case selects completely.
            EXPECT_EQ(m.SyncFull(), want.size() == 240u);
        }
    }
}

TEST(MaskShapes, SpansOutsideTheMaskAreNotWrittenIntoEdgeRows) {
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        m.AllocateBits(10, 10, bpp, true);
        // These shapes lie wholly above, below or left of the mask. Clamping both ends of a span
        // to the mask without first rejecting it would paint row 0, row 9 or column 0.
        m.SetRectangle(0, -5, 9, -1, 255);
        m.SetRectangle(0, 10, 9, 14, 255);
        m.SetEllipse(5, -20, 6, 6, 255);
        m.SetEllipse(5, 30, 6, 6, 255);
        m.SetEllipse(-20, 5, 6, 6, 255);
        EXPECT_TRUE(Selection(m).empty()) << bpp;
        EXPECT_TRUE(m.IsEmpty()) << bpp;
    }
}

TEST(MaskShapes, EllipseIsSymmetricRowConvexAndNearTheTrueEllipse) {
    // w and h are full sizes, halved with integer division: 31 x 25 has the radii 15 and 12. Both
    // 1 x 1 and 0 x 0 have zero radii and still select the centre pixel. The last case runs off
    // the left and top sides.
    struct Case {
        int32_t cx, cy, w, h;
    } cases[] = {{20, 15, 20, 10}, {20, 15, 31, 25}, {20, 15, 6, 24}, {20, 15, 1, 1},
                 {20, 15, 0, 0},   {20, 15, 40, 2},  {3, 2, 30, 20}};
    for (const Case& c : cases) {
        TRSMask m;
        m.AllocateBits(41, 31, 8, true);
        m.SetEllipse(c.cx, c.cy, c.w, c.h, 255);
        const int32_t rx = c.w / 2, ry = c.h / 2;
        for (int32_t y = 0; y < 31; ++y) {
            const int32_t dy = y - c.cy;
            std::vector<int32_t> xs;
            for (int32_t x = 0; x < 41; ++x)
                if (m.GetPixel(x, y))
                    xs.push_back(x);
            if (std::abs(dy) > ry) {
                EXPECT_TRUE(xs.empty()) << c.w << "x" << c.h << " row " << y;
                continue;
            }
            // The row covers the band |dy| - 0.5 .. |dy| + 0.5 of the true ellipse: its
            // half-width lies between the ellipse's half-widths at the band's two ends.
            auto halfAt = [&](double yy) {
                // A flat ellipse is one row at its full half-width. Handling it first avoids
                // dividing by an ry of 0.
                if (ry == 0)
                    return yy <= 0.5 ? double(rx) : 0.0;
                const double t = 1.0 - (yy / ry) * (yy / ry);
                // The outer end of the band can pass the tip of the ellipse. With ry = 5 and yy =
                // 5.5, t is 1 - 1.21, and the square root of a negative number has to be avoided.
                return t <= 0 ? 0.0 : rx * std::sqrt(t);
            };
            const double outer = halfAt(std::max(std::abs(dy) - 0.5, 0.0));
            const double inner = halfAt(std::abs(dy) + 0.5);
            ASSERT_FALSE(xs.empty()) << c.w << "x" << c.h << " row " << y;
            // One run, symmetric about the centre where not clipped, within a pixel of the truth.
            EXPECT_EQ(xs.back() - xs.front() + 1, int32_t(xs.size())) << "row " << y;
            // On a clipped row only one side shows the real half-width. In the last case, row 2
            // runs from 0 to 18 around column 3, so the larger of 3 and 15 is taken.
            const int32_t half = std::max(c.cx - xs.front(), xs.back() - c.cx);
            EXPECT_LE(half, std::ceil(outer) + 1) << c.w << "x" << c.h << " row " << y;
            EXPECT_GE(half, std::floor(inner) - 1) << c.w << "x" << c.h << " row " << y;
            // Only the left side can be cut off in these cases, as cx + rx is at most 40 in a mask
            // 41 wide, so this one test decides whether symmetry can be expected.
            if (c.cx - rx >= 0) {
                EXPECT_EQ(c.cx - xs.front(), xs.back() - c.cx) << "row " << y;
            }
        }
        // Right and bottom need no clamping because cx + rx and cy + ry stay inside the mask in
        // all the cases.
        EXPECT_EQ(BoxOf(m), (Box{std::max(c.cx - rx, 0), std::max(c.cy - ry, 0), c.cx + rx, c.cy + ry}));
    }
}

TEST(MaskShapes, HugeEllipseIsRefusedAndNegativeSizeDrawsNothing) {
    TRSMask m;
    m.AllocateBits(8, 8, 1, true);
    m.SetEllipse(4, 4, -6, 6, 1);
    // A refused shape must leave the box empty as well as the pixels, since a box without a
    // selection would mislead later operations.
    m.SetEllipse(4, 4, 2147483647, 2147483647, 1);
    EXPECT_TRUE(Selection(m).empty());
    EXPECT_TRUE(m.IsEmpty());
}

// ---------------------------------------------------------------------------
// Polygons

TEST(MaskPolygon, RectanglePolygonSelectsUpToOneBeforeRightAndBottom) {
    TRSMask m;
    m.AllocateBits(20, 20, 1, true);
    // Unlike SetRectangle, which includes both corners, a polygon from 0, 0 to 10, 5 selects
    // columns 0 to 9 and rows 0 to 4. Neighbouring polygons with a common edge therefore do not
    // overlap.
    const TPoint p[] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    m.DrawPolygon(1, p, 4);
    std::set<std::pair<int32_t, int32_t>> want;
    for (int32_t y = 0; y <= 4; ++y)
        for (int32_t x = 0; x <= 9; ++x)
            want.insert({x, y});
    EXPECT_EQ(Diff(Selection(m), want), "");
    EXPECT_EQ(BoxOf(m), (Box{0, 0, 9, 4}));
}

TEST(MaskPolygon, ScanConversionEqualsPerPixelEvenOddReference) {
    // The coordinates are meant for a 30 x 24 mask. In the bow tie, the star and the rings,
    // regions covered twice come out unselected under the even-odd rule, so a fill by winding
    // number would fail here.
    const std::vector<std::vector<TPoint>> shapes = {
        {{3, 2}, {27, 5}, {14, 22}},                    // triangle
        {{2, 2}, {28, 20}, {28, 2}, {2, 20}},           // bow tie (crossing edges)
        {{15, 0}, {19, 23}, {0, 8}, {30, 8}, {11, 23}}, // five-point star
        {{1, 1}, {29, 1}, {29, 23}, {1, 23}, {1, 5}, {25, 5}, {25, 19}, {5, 19}, {5, 1}}, // overlapping rings
        {{-10, -7}, {40, 3}, {12, 40}},                                                   // beyond every side
        {{5, -1000000}, {25, 12}, {2, 20}}, // far above the mask
        {{0, 0}, {7, 3}, {0, 3}},           // exact half-pixel crossings
        {{29, 0}, {0, 23}, {30, 23}},
    };
    for (int32_t bpp : {1, 8}) {
        for (size_t k = 0; k < shapes.size(); ++k) {
            TRSMask m;
            m.AllocateBits(30, 24, bpp, true);
            m.DrawPolygon(bpp == 1 ? 1 : 255, shapes[k].data(), int32_t(shapes[k].size()));
            EXPECT_EQ(Diff(Selection(m), PolygonReference(shapes[k], 30, 24)), "")
                << "shape " << k << " bpp " << bpp;
        }
    }
    // Random polygons, self-intersecting as they come.
    std::mt19937 rng(116);
    // The corners reach 5 pixels beyond each side of the 31 x 23 mask, so clipping is exercised
    // too. The fixed seed makes a failing polygon come back on the next run with the same standard
    // library.
    std::uniform_int_distribution<int32_t> cx(-5, 36), cy(-5, 28), cn(3, 9);
    for (int iter = 0; iter < 200; ++iter) {
        std::vector<TPoint> p(cn(rng));
        for (auto& q : p)
            q = {cx(rng), cy(rng)};
        TRSMask m;
        m.AllocateBits(31, 23, 1, true);
        m.DrawPolygon(1, p.data(), int32_t(p.size()));
        const auto want = PolygonReference(p, 31, 23);
        // ASSERT stops at the first bad polygon, whose number is enough to produce it again.
        ASSERT_EQ(Diff(Selection(m), want), "") << "random polygon " << iter;
    }
}

TEST(MaskPolygon, BoxAlwaysHoldsTheSelection) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int32_t> cx(-5, 36), cy(-5, 28), cn(3, 7);
    for (int iter = 0; iter < 100; ++iter) {
        std::vector<TPoint> p(cn(rng));
        for (auto& q : p)
            q = {cx(rng), cy(rng)};
        TRSMask m;
        m.AllocateBits(31, 23, 8, true);
        m.DrawPolygon(255, p.data(), int32_t(p.size()));
        for (auto [x, y] : Selection(m)) {
            // The box is allowed to be larger than the selection but never smaller. Operations
            // that look only inside the box would miss the pixels beyond it.
            ASSERT_TRUE(x >= m.X1() && x <= m.X2() && y >= m.Y1() && y <= m.Y2()) << iter;
        }
        // The opposite case: a polygon that selects nothing, for example one wholly outside, must
        // not leave a box behind.
        if (Selection(m).empty()) {
            EXPECT_TRUE(m.IsEmpty()) << iter;
        }
    }
}

TEST(MaskPolygon, EmptyPolygonAfterFilledOneKeepsTheBox) {
    TRSMask m;
    m.AllocateBits(20, 20, 1, true);
    m.SetRectangle(2, 2, 6, 6, 1);
    // All three points are on row 9, so the polygon has only horizontal edges and covers no row.
    const TPoint flat[] = {{0, 9}, {15, 9}, {8, 9}};
    m.DrawPolygon(1, flat, 3);
    // The box must not grow to row 9 or column 15, since nothing was selected there.
    EXPECT_EQ(BoxOf(m), (Box{2, 2, 6, 6}));
    EXPECT_EQ(Selection(m).size(), 25u);

    TRSMask e;
    e.AllocateBits(20, 20, 1, true);
    e.DrawPolygon(1, flat, 3);
    EXPECT_TRUE(e.IsEmpty());
}

TEST(MaskPolygon, SeparatorsAndPerPolygonValues) {
    TRSMask m;
    m.AllocateBits(20, 10, 8, true);
    // A point with this X ends a polygon; its Y is not a coordinate. Two in a row enclose an empty
    // polygon, and the count of 11 passed below includes the separators.
    constexpr int32_t S = RS_POLY_SEPARATOR;
    const TPoint p[] = {{0, 0},  {4, 0},  {4, 4},  {0, 4},  {S, 0}, {S, 0}, // an empty polygon in between
                        {10, 2}, {15, 2}, {15, 6}, {10, 6}, {S, 0}};
    const int32_t alphas[] = {77, 99, 131};
    // Values are handed out by polygon number, not by polygon drawn: 77 goes to the first, 99 to
    // the empty one and 131 to the last.
    m.DrawPolygon(255, alphas, p, 11);
    EXPECT_EQ(m.GetPixel(1, 1), 77);
    EXPECT_EQ(m.GetPixel(12, 3), 131); // the empty polygon used up its value
    EXPECT_EQ(m.GetPixel(7, 3), 0);
    // The second polygon ends at 15, 6, so its last selected column and row are 14 and 5.
    EXPECT_EQ(BoxOf(m), (Box{0, 0, 14, 5}));
    // Without values every polygon takes Alpha; with too few values the rest take Alpha.
    TRSMask n;
    n.AllocateBits(20, 10, 8, true);
    // The span holds only the value 77. The empty polygon and the one after it are past its end
    // and fall back to 200.
    n.DrawPolygon(200, std::span<const int32_t>(alphas, 1), p, 11);
    EXPECT_EQ(n.GetPixel(1, 1), 77);
    EXPECT_EQ(n.GetPixel(12, 3), 200);
    // Nothing to draw: only Full is recomputed.
    TRSMask f;
    f.AllocateBits(4, 4, 8, true);
    f.Fill(255);
    // The flag is made to disagree with the pixels, so that a true result can only come from
    // recomputing it.
    f.SetFull(false);
    f.DrawPolygon(1, p, 0);
    EXPECT_TRUE(f.Full());
}

// ---------------------------------------------------------------------------
// Whole-mask operations

TEST(MaskOps, NegativeSwapsSelection) {
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        m.AllocateBits(12, 9, bpp, true);
        m.SetRectangle(2, 2, 5, 5, bpp == 1 ? 1 : 255);
        m.SetPixel(8, 8, bpp == 1 ? 1 : 40); // partly selected becomes 0 too
        // Pixels with any selection become 0, and only those that were 0 take the new value. The
        // partial 40 therefore does not turn into 215.
        m.Negative(bpp == 1 ? 1 : 255);
        EXPECT_EQ(m.GetPixel(3, 3), 0);
        EXPECT_EQ(m.GetPixel(8, 8), 0);
        EXPECT_NE(m.GetPixel(0, 0), 0);
        // 108 pixels, less the 4 x 4 rectangle and the single pixel, leave 91.
        EXPECT_EQ(Selection(m).size(), size_t(12 * 9 - 16 - 1));
        // The box grows to the whole mask, because what lay outside the old box is now selected.
        EXPECT_EQ(BoxOf(m), (Box{0, 0, 11, 8}));
        EXPECT_FALSE(m.Full());
    }
    TRSMask e; // an empty box: nothing happens
    e.AllocateBits(4, 4, 8, true);
    e.Negative(255);
    EXPECT_TRUE(Selection(e).empty());
}

TEST(MaskOps, IntersectKeepsOnlyTheRectangle) {
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        m.AllocateBits(30, 20, bpp, true);
        m.SetRectangle(0, 0, 29, 19, 255);
        EXPECT_TRUE(m.SyncFull());
        m.Intersect(10, 5, 14, 7);
        std::set<std::pair<int32_t, int32_t>> want;
        for (int32_t y = 5; y <= 7; ++y)
            for (int32_t x = 10; x <= 14; ++x)
                want.insert({x, y});
        EXPECT_EQ(Diff(Selection(m), want), "");
        EXPECT_EQ(BoxOf(m), (Box{10, 5, 14, 7}));
        EXPECT_FALSE(m.Full());
        // This rectangle lies wholly outside the 30 x 20 mask, so nothing can remain and the box
        // has to become empty.
        m.Intersect(40, 40, 50, 50);
        EXPECT_TRUE(m.IsEmpty());
    }
}

TEST(MaskOps, CombineWithAlphaLimitsByAlphaImage) {
    TRSBitmap a;
    a.Allocate(4, 3, rs8g);
    // The alpha image holds 0, 60, 120 and 180 in columns 0 to 3, the same on each row.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            static_cast<uint8_t*>(a.GetScanLine(y))[x] = uint8_t(x == 0 ? 0 : 60 * x);
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        m.AllocateBits(10, 6, bpp, true);
        m.Fill(255);
        // Fill sets the pixels without setting the box, so the rectangle is drawn to give the mask
        // one.
        m.SetRectangle(0, 0, 9, 5, 255);
        // At 8, 4 the 4 x 3 image overlaps the 10 x 6 mask in just columns 8 to 9 and rows 4 to 5,
        // which take the alpha values 0 and 60.
        m.CombineWithAlpha(&a, 8, 4, true); // only the part over the mask is used
        EXPECT_FALSE(m.Full());
        EXPECT_EQ(m.GetPixel(8, 4), 0);
        EXPECT_EQ(m.GetPixel(8, 5), 0);
        // The lower of 255 and 60 is kept. A 1-bit mask cannot hold 60, but the value is not zero,
        // so the bit stays set.
        if (bpp == 8) {
            EXPECT_EQ(m.GetPixel(9, 4), 60);
        } else {
            EXPECT_NE(m.GetPixel(9, 4), 0);
        }
        EXPECT_NE(m.GetPixel(7, 4), 0);
        EXPECT_EQ(BoxOf(m), (Box{0, 0, 9, 5}));
    }
    // Only grey or palette images act; a colour image changes nothing, not even Full.
    TRSBitmap c;
    c.Allocate(4, 3, rs24RGB);
    TRSMask m;
    m.AllocateBits(4, 3, 8, true);
    m.Fill(255);
    // Full is set false against the pixels, so that an unwanted recomputation would show.
    m.SetFull(false);
    m.CombineWithAlpha(&c, 0, 0, true);
    EXPECT_FALSE(m.Full());
    EXPECT_EQ(m.GetPixel(1, 1), 255);
}

TEST(MaskOps, TranslateLimitsOrCutsTheMove) {
    for (int32_t bpp : {1, 8}) {
        const int32_t on = bpp == 1 ? 1 : 255;
        { // Without CutSel the offset is limited and handed back.
            TRSMask m;
            m.AllocateBits(100, 100, bpp, true);
            m.SetRectangle(5, 5, 20, 20, on);
            int32_t ox = -10, oy = 3;
            m.TranslateBitmap(ox, oy, false);
            // The box starts at column 5, so a move of -10 is cut to -5. Both offsets are passed
            // by reference, and the caller reads back the distance really moved.
            EXPECT_EQ(ox, -5);
            EXPECT_EQ(oy, 3);
            EXPECT_EQ(BoxOf(m), (Box{0, 8, 15, 23}));
            // 16 x 16 pixels: a limited move must lose none.
            EXPECT_EQ(Selection(m).size(), 256u);
            EXPECT_NE(m.GetPixel(0, 8), 0);
            EXPECT_NE(m.GetPixel(15, 23), 0);
            EXPECT_EQ(m.GetPixel(16, 23), 0);
        }
        { // With CutSel what leaves the mask is cut off.
            TRSMask m;
            m.AllocateBits(50, 40, bpp, true);
            // Moved by 41, columns 3 to 13 would become 44 to 54; those past 49 are dropped. Rows
            // 30 to 35 fit after the move as 32 to 37.
            m.SetRectangle(3, 30, 13, 35, on);
            int32_t ox = 41, oy = 2;
            m.TranslateBitmap(ox, oy, true);
            // With cutting on, the offset comes back unchanged even though part of the selection
            // was lost.
            EXPECT_EQ(ox, 41);
            std::set<std::pair<int32_t, int32_t>> want;
            for (int32_t y = 32; y <= 37; ++y)
                for (int32_t x = 44; x <= 49; ++x)
                    want.insert({x, y});
            EXPECT_EQ(Diff(Selection(m), want), "");
            EXPECT_EQ(BoxOf(m), (Box{44, 32, 49, 37}));
        }
        { // Everything cut off: the mask ends empty.
            TRSMask m;
            m.AllocateBits(20, 20, bpp, true);
            m.SetRectangle(3, 3, 5, 5, on);
            int32_t ox = 30, oy = 0;
            m.TranslateBitmap(ox, oy, true);
            EXPECT_TRUE(m.IsEmpty());
            EXPECT_TRUE(Selection(m).empty());
        }
        { // An empty box is recomputed first; an empty mask does nothing.
            TRSMask m;
            m.AllocateBits(20, 20, bpp, true);
            m.SetPixel(4, 4, on);
            // This makes the box read as empty while pixel (4, 4) is still set. The move has to
            // rebuild the box first, or it would take the mask for an empty one.
            m.SetX1(kE);
            int32_t ox = 1, oy = 1;
            m.TranslateBitmap(ox, oy, false);
            EXPECT_NE(m.GetPixel(5, 5), 0);
            EXPECT_EQ(m.GetPixel(4, 4), 0);
            TRSMask e;
            e.AllocateBits(10, 10, bpp, true);
            ox = 3;
            e.TranslateBitmap(ox, oy, false);
            EXPECT_TRUE(e.IsEmpty());
        }
    }
    // 8-bit keeps partial values; bit runs not on byte boundaries move exactly.
    TRSMask g;
    g.AllocateBits(30, 5, 8, true);
    g.SetPixel(3, 1, 77);
    int32_t ox = 2, oy = 2;
    g.TranslateBitmap(ox, oy, false);
    EXPECT_EQ(g.GetPixel(5, 3), 77);
    TRSMask b;
    b.AllocateBits(70, 3, 1, true);
    // The run starts at bit 3 of a byte and lands on column 24, at bit 0 of another, so whole
    // bytes cannot simply be copied. Columns 3 to 40 become 24 to 61.
    b.SetRectangle(3, 0, 40, 0, 1);
    b.SetPixel(9, 1, 1);
    ox = 21, oy = 1;
    b.TranslateBitmap(ox, oy, false);
    std::set<std::pair<int32_t, int32_t>> want;
    for (int32_t x = 24; x <= 61; ++x)
        want.insert({x, 1});
    want.insert({30, 2});
    EXPECT_EQ(Diff(Selection(b), want), "");
}

TEST(MaskOps, ResizeKeepsRowsFromTopAndClearsNewArea) {
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        m.AllocateBits(10, 6, bpp, true);
        m.Fill(255); // fills the row padding too
        m.SetRectangle(9, 0, 9, 5, 255);
        m.Resize(8, 4); // the box was one column beyond the new width
        // Column 9 no longer exists at width 8, so both box columns are pulled back to 7, and the
        // rows end at 3.
        EXPECT_EQ(BoxOf(m), (Box{7, 0, 7, 3}));
        // All 8 x 4 remaining pixels are still selected by Fill, although the box covers just one
        // column of them.
        EXPECT_EQ(Selection(m).size(), 32u);
        // Growing again brings columns into use that were cut off or were padding full of set
        // bits. They have to be cleared, or columns from 8 on would appear selected.
        m.Resize(40, 9); // new columns and rows read 0
        std::set<std::pair<int32_t, int32_t>> want;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x)
                want.insert({x, y});
        EXPECT_EQ(Diff(Selection(m), want), "") << bpp;
        EXPECT_FALSE(m.SyncFull());
    }
    TRSMask n; // without a buffer only the description changes
    n.AllocateBits(5, 5, 1, true);
    n.Resize(33, 2);
    EXPECT_FALSE(n.HasBits());
    // 33 bits need 5 bytes, padded to 8.
    EXPECT_EQ(n.Rowlen(), 8);
    EXPECT_EQ(n.Width(), 33);
}

TEST(MaskOps, ResampledMaskIsNearestNeighbour) {
    for (int32_t bpp : {1, 8}) {
        TRSMask m;
        m.AllocateBits(10, 8, bpp, true);
        m.SetRectangle(2, 2, 5, 3, bpp == 1 ? 1 : 170);
        auto r = m.CreateResampledMask(20, 4);
        ASSERT_EQ(r->Width(), 20);
        EXPECT_EQ(r->BitsPerPixel(), bpp);
        std::set<std::pair<int32_t, int32_t>> want;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 20; ++x) {
                // The steps are 10 / 20 = 0.5 across and 8 / 4 = 2 down, with the fraction
                // dropped. Target columns 4 to 11 read source columns 2 to 5, and target row 1
                // reads source row 2.
                const int32_t sx = int32_t(0.5 * x), sy = int32_t(2.0 * y);
                if (sx >= 2 && sx <= 5 && sy >= 2 && sy <= 3)
                    want.insert({x, y});
            }
        EXPECT_EQ(Diff(Selection(*r), want), "");
        EXPECT_EQ(BoxOf(*r), (Box{4, 1, 10, 1}));
        if (bpp == 8) {
            EXPECT_EQ(r->GetPixel(4, 1), 170);
        }
    }
}

TEST(MaskOps, AssignAndDepthChange) {
    TRSMask m;
    m.AllocateBits(11, 4, 8, true);
    m.SetPixel(1, 1, 30);
    m.SetPixel(10, 3, 255);
    TRSMask c;
    c.Assign(&m);
    EXPECT_EQ(c.GetPixel(1, 1), 30);
    EXPECT_EQ(BoxOf(c), BoxOf(m));
    // Assigning null leaves the earlier copy as it was, including its size.
    c.Assign(nullptr);
    EXPECT_EQ(c.Width(), 11);

    m.SetBitsPerPixel(1);
    EXPECT_EQ(m.BitsPerPixel(), 1);
    EXPECT_EQ(m.Rowlen(), 4);
    // Going down to 1 bit turns any non-zero value into a set bit, so the weak 30 counts as fully
    // selected.
    EXPECT_EQ(Selection(m), (std::set<std::pair<int32_t, int32_t>>{{1, 1}, {10, 3}}));
    m.SetBitsPerPixel(8);
    // Going back to 8 bits writes 255 for a set bit. The original 30 is lost, so the round trip
    // does not restore partial values.
    EXPECT_EQ(m.GetPixel(1, 1), 255);
    EXPECT_EQ(m.GetPixel(10, 3), 255);
    m.SetBitsPerPixel(4); // ignored
    EXPECT_EQ(m.BitsPerPixel(), 8);
    EXPECT_EQ(BoxOf(m), (Box{1, 1, 10, 3}));
}

// ---------------------------------------------------------------------------
// Outline

namespace {

using OutlineSet = std::map<std::pair<int32_t, int32_t>, TColor>;

// The border rule on a mask shown 1:1, read straight from the mask.
OutlineSet OutlineReference(TRSMask& m, int32_t xDst, int32_t yDst, int32_t ani, TColor c1, TColor c2) {
    OutlineSet s;
    const int32_t w = m.Width(), h = m.Height();
    // The scan goes two rows and columns past the box but stops at the last ones of the mask.
    const int32_t imin = std::max(m.Y1(), 0), imax = std::min(m.Y2() + 2, h - 1);
    const int32_t jmin = std::max(m.X1(), 0), jmax = std::min(m.X2() + 2, w - 1);
    auto sel = [&](int32_t x, int32_t y) { return m.GetPixel(x, y) != 0; };
    for (int32_t i = imin; i <= imax; ++i)
        for (int32_t j = jmin; j <= jmax; ++j) {
            // Skipping unselected pixels first makes the rules for jmax and imax below correct.
            // Where the limit is X2 + 2 nothing is selected, so they only take effect in the last
            // column or row of the mask itself.
            if (!sel(j, i))
                continue;
            bool border;
            if (j == 0)
                border = j <= m.X1();
            else if (j == jmax)
                border = true; // the whole width is shown
            else if (i == 0)
                border = i <= m.Y1();
            else if (i == imax)
                border = true;
            else {
                // Inside the mask a pixel is border when any of its eight neighbours is
                // unselected, diagonals included. The edge cases come first because this loop
                // reads columns j - 1 and j + 1.
                border = false;
                for (int32_t r = i - 1; r <= std::min(i + 1, h - 1); ++r)
                    for (int32_t c = j - 1; c <= j + 1; ++c)
                        border = border || !sel(c, r);
            }
            if (border) {
                const int32_t X = xDst + j, Y = yDst + i;
                // The colour repeats every 8 steps of X + Y + ani, four of c2 and then four of c1.
                // At 100, 50 with ani 0 the sum is 150, and 150 & 7 = 6 gives c1; two pixels
                // further right, 152 & 7 = 0 gives c2.
                s[{X, Y}] = ((X + Y + ani) & 7) < 4 ? c2 : c1;
            }
        }
    return s;
}

} // namespace

TEST(MaskOutline, BorderPixelsEqualReferenceAtOneToOne) {
    std::mt19937 rng(3);
    for (int32_t bpp : {1, 8}) {
        for (int iter = 0; iter < 20; ++iter) {
            TRSMask m;
            m.AllocateBits(37, 29, bpp, true);
            // Corners and centres may lie up to 3 pixels outside the 37 x 29 mask, so that
            // outlines along its sides are tested as well.
            std::uniform_int_distribution<int32_t> px(-3, 40), py(-3, 32);
            std::vector<TPoint> p(5);
            for (auto& q : p)
                q = {px(rng), py(rng)};
            m.DrawPolygon(bpp == 1 ? 1 : 255, p.data(), 5);
            m.SetEllipse(px(rng), py(rng), 12, 9, bpp == 1 ? 1 : 255);
            // The random shapes can miss the mask altogether, and then there is no outline to
            // compare.
            if (m.IsEmpty())
                continue;
            OutlineSet got;
            TRect actual{};
            // Destination and source are both 37 x 29, which gives the 1:1 scale the reference
            // assumes. The iteration number serves as the animation phase, so the colours shift
            // from run to run.
            m.EnumOutline(100, 50, 37, 29, 0, 0, 37, 29, iter, clRed, clBlue, &actual,
                          [&](int32_t X, int32_t Y, TColor c) {
                              // emplace fails for a point that is already present, which catches
                              // pixels reported twice; a plain map assignment would hide them.
                              EXPECT_TRUE(got.emplace(std::pair{X, Y}, c).second) << "painted twice";
                          });
            const OutlineSet want = OutlineReference(m, 100, 50, iter, clRed, clBlue);
            ASSERT_EQ(got, want) << "bpp " << bpp << " iteration " << iter;
            EXPECT_EQ(actual.Left, 100 + std::max(m.X1(), 0) + 1);
        }
    }
}

TEST(MaskOutline, FilledRectangleHasAOnePixelRingAndAntsMarch) {
    TRSMask m;
    m.AllocateBits(20, 20, 1, true);
    m.SetRectangle(4, 5, 12, 10, 1);
    std::set<std::pair<int32_t, int32_t>> ring;
    std::map<std::pair<int32_t, int32_t>, TColor> first, second;
    m.EnumOutline(0, 0, 20, 20, 0, 0, 20, 20, 0, clBlack, clWhite, nullptr,
                  [&](int32_t X, int32_t Y, TColor c) {
                      first[{X, Y}] = c;
                      ring.insert({X, Y});
                  });
    // The second pass differs only in its phase of 4, half of the 8-step colour period, so (s + 4)
    // & 7 falls in the other half for any sum s.
    m.EnumOutline(0, 0, 20, 20, 0, 0, 20, 20, 4, clBlack, clWhite, nullptr,
                  [&](int32_t X, int32_t Y, TColor c) {
                      second[{X, Y}] = c;
                  });
    std::set<std::pair<int32_t, int32_t>> want;
    for (int32_t y = 5; y <= 10; ++y)
        for (int32_t x = 4; x <= 12; ++x)
            if (x == 4 || x == 12 || y == 5 || y == 10)
                want.insert({x, y});
    EXPECT_EQ(ring, want);
    for (auto& [p, c] : first) {
        EXPECT_EQ(c, ((p.first + p.second) & 7) < 4 ? clWhite : clBlack);
        EXPECT_NE(second[p], c) << "four ticks later every ant has changed colour";
    }
}

TEST(MaskOutline, ScaledWorkBufferSamplesTheMask) {
    TRSMask m;
    m.AllocateBits(10, 10, 8, true);
    m.SetRectangle(2, 2, 3, 3, 255);
    // The 10 x 10 source region is sampled into a 20 x 20 work buffer. Work pixel 7 reads mask
    // pixel 7 / 2 = 3 and is selected, while work pixel 8 reads 4 and is not.
    m.ResampleMaskRegion(20, 20, 0, 0, 10, 10); // 2x magnification
    for (int32_t i = 0; i < 20; ++i)
        for (int32_t j = 0; j < 20; ++j)
            EXPECT_EQ(m.WorkPixel(j, i) != 0, j / 2 >= 2 && j / 2 <= 3 && i / 2 >= 2 && i / 2 <= 3)
                << j << "," << i;
    int n = 0;
    // A destination width of 0 must report nothing, although the mask has a selection. The call
    // after Empty covers the opposite case, so n stays 0 through both.
    m.EnumOutline(0, 0, 0, 10, 0, 0, 10, 10, 0, clBlack, clWhite, nullptr,
                  [&](int32_t, int32_t, TColor) { ++n; });
    m.Empty();
    m.EnumOutline(0, 0, 10, 10, 0, 0, 10, 10, 0, clBlack, clWhite, nullptr,
                  [&](int32_t, int32_t, TColor) { ++n; });
    EXPECT_EQ(n, 0);
}

// ---------------------------------------------------------------------------
// Copies

TEST(MaskCopy, OneBitMaskCopiesSelectedPixelsWhole) {
    TRSBitmap src, dst;
    src.Allocate(8, 6, rs24RGB);
    dst.Allocate(8, 6, rs24RGB);
    for (int32_t y = 0; y < 6; ++y) {
        // Each source row has its own value, so a copy that mixes up top-down and bottom-up rows
        // is noticed. 24 is 8 pixels of 3 bytes.
        std::memset(src.GetScanLine(y), 0xC0 + y, 24);
        std::memset(dst.GetScanLine(y), 0x11, 24);
    }
    TRSMask m;
    m.AllocateBits(8, 6, 1, true);
    m.SetRectangle(2, 1, 4, 3, 1);
    // A hole inside the box shows that the copy looks at the mask bits and does not simply take
    // the whole box.
    m.SetPixel(3, 2, 0);
    m.CopyRSBitmap(&dst, &src, false, false, false);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint8_t want = m.GetPixel(x, y) ? uint8_t(0xC0 + y) : 0x11;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(static_cast<uint8_t*>(dst.GetScanLine(y))[3 * x + c], want) << x << "," << y;
        }
}

TEST(MaskCopy, EightBitMaskBlendsWithOnlyMaskOffsets) {
    TRSBitmap src, dst;
    src.Allocate(3, 2, rs8g); // holds only the box
    dst.Allocate(10, 10, rs8g);
    for (int32_t y = 0; y < 2; ++y)
        std::memset(src.GetScanLine(y), 200, 3);
    for (int32_t y = 0; y < 10; ++y)
        std::memset(dst.GetScanLine(y), 100, 10);
    TRSMask m;
    m.AllocateBits(10, 10, 8, true);
    m.SetRectangle(5, 6, 7, 7, 128);
    m.SetPixel(6, 6, 255);
    m.SetPixel(7, 7, 0);
    // In this mode source pixel (0, 0) belongs to the corner of the mask's box, not of the mask.
    // Mask pixel (5, 6) reads source (0, 0), which is why a 3 x 2 source is enough.
    m.CopyRSBitmap(&dst, &src, false, true, false);
    auto d = [&](int32_t x, int32_t y) { return static_cast<uint8_t*>(dst.GetScanLine(y))[x]; };
    EXPECT_EQ(d(5, 6), 100 + (100 * 128) / 256);
    // The weight is the mask value over 256, so even 255 falls short: 25500 / 256 = 99 gives 199
    // and not 200.
    EXPECT_EQ(d(6, 6), 100 + (100 * 255) / 256); // one step short of the source
    EXPECT_EQ(d(7, 7), 100);
    EXPECT_EQ(d(4, 6), 100);
    // Darkening rounds towards minus infinity.
    std::memset(src.GetScanLine(0), 0, 3);
    // The destination is not reset, so the blend starts from the 150 left by the first copy: 150 -
    // 75 = 75.
    m.CopyRSBitmap(&dst, &src, false, true, false);
    EXPECT_EQ(d(5, 6), 150 + int32_t(std::floor(-150.0 * 128 / 256)));
}

// Every format of the same format on both sides: a 1-bit mask copies the selected pixels
// whole; an 8-bit mask blends byte samples of levels, indices and colour (the fourth byte of
// rs32RGB stays), copies 1-bit pixels and leaves the other formats alone. A palette comes
// along.
TEST(MaskCopy, EveryFormatCopiesWholePixelsAndBlendsOnlyByteLevels) {
    struct Row {
        TRSPixelFormat F;
        int32_t Bytes;  // bytes per pixel (0: bits)
        int32_t Blends; // bytes an 8-bit mask blends
    };
    // Two formats of the same pixel size can differ in their blending: rs32f and rsCMYK have 4
    // bytes and blend none, while rs32RGB blends 3 and keeps the fourth.
    const Row rows[] = {{rs1g, 0, 0},  {rs8p, 1, 1},   {rs8g, 1, 1},    {rs16g, 2, 0},    {rs24RGB, 3, 3},
                        {rs32f, 4, 0}, {rsCMYK, 4, 0}, {rs48RGB, 6, 0}, {rsCIELab, 3, 0}, {rs32RGB, 4, 3}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.F));
        for (int32_t maskBits : {1, 8}) {
            TRSBitmap src, dst;
            ASSERT_TRUE(src.Allocate(8, 4, r.F));
            ASSERT_TRUE(dst.Allocate(8, 4, r.F));
            const size_t rowBytes = static_cast<size_t>(src.RowLen64());
            for (int32_t y = 0; y < 4; ++y) {
                std::memset(src.GetScanLine(y), 0xC8, rowBytes);
                std::memset(dst.GetScanLine(y), 0x10, rowBytes);
            }
            // The entry is set on the source alone, so finding it in the destination later proves
            // that the palette was copied with the pixels.
            if (r.F == rs8p)
                src.SetPalette(7, TRGB{1, 2, 3});
            TRSMask m;
            m.AllocateBits(8, 4, maskBits, true);
            m.SetRectangle(2, 1, 4, 2, maskBits == 1 ? 1 : 128);
            m.CopyRSBitmap(&dst, &src, false, false, false);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    const bool in = x >= 2 && x <= 4 && y >= 1 && y <= 2;
                    const auto* d = static_cast<const uint8_t*>(dst.GetScanLine(y));
                    if (r.Bytes == 0) {
                        // Bits run from the highest down. In columns 2 to 4, 0xC8 holds 0, 0, 1
                        // and 0x10 holds 0, 1, 0, so columns 3 and 4 tell a copied bit from an
                        // untouched one.
                        auto bit = [x](uint32_t byte) { return ((byte >> (7 - (x & 7))) & 1) != 0; };
                        EXPECT_EQ(bit(d[x >> 3]), in ? bit(0xC8) : bit(0x10)) << x << "," << y;
                        continue;
                    }
                    for (int32_t c = 0; c < r.Bytes; ++c) {
                        const uint8_t v = d[x * r.Bytes + c];
                        // Bytes outside the selection, and those an 8-bit mask does not blend,
                        // must keep 0x10. A blended byte becomes 16 + 184 * 128 / 256 = 108.
                        uint8_t want = 0x10;
                        if (in && maskBits == 1)
                            want = 0xC8;
                        else if (in && c < r.Blends)
                            want = static_cast<uint8_t>(0x10 + ((0xC8 - 0x10) * 128) / 256);
                        EXPECT_EQ(v, want) << x << "," << y << " byte " << c << " mask " << maskBits;
                    }
                }
            if (r.F == rs8p) {
                EXPECT_EQ(dst.GetPalette(7), (TRGB{1, 2, 3}));
            }
        }
    }
}

TEST(MaskCopy, UnsupportedPairsCopyNothingAndAlphaFollowsMask) {
    TRSBitmap src, dst;
    src.Allocate(4, 4, rs24RGB);
    dst.Allocate(4, 4, rs8g);
    std::memset(src.GetScanLine(0), 0xEE, 12);
    std::memset(dst.GetScanLine(0), 0x22, 4);
    TRSMask m;
    m.AllocateBits(4, 4, 1, true);
    m.Fill(255);
    m.SetRectangle(0, 0, 3, 3, 1);
    // Colour to grey is not a supported pair. No conversion is attempted, and the grey row keeps
    // 0x22.
    m.CopyRSBitmap(&dst, &src, false, false, false);
    EXPECT_EQ(static_cast<uint8_t*>(dst.GetScanLine(0))[1], 0x22);

    // The destination's alpha receives the source alpha (255 without one) under the mask.
    TRSBitmap a, b;
    a.Allocate(4, 4, rs24RGB);
    b.Allocate(4, 4, rs24RGB);
    TRSMask g;
    g.AllocateBits(4, 4, 8, true);
    g.SetRectangle(0, 0, 3, 3, 90);
    g.SetPixel(2, 2, 0);
    // The source has no alpha and counts as 255 throughout, so under the mask value 90 the
    // destination's alpha becomes 90, and 0 where the mask is 0.
    g.CopyRSBitmapAlpha(&b, &a, false, false);
    TRSBitmap* ba = b.AlphaChannel();
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(ba->GetScanLine(1))[1], 90);
    EXPECT_EQ(static_cast<uint8_t*>(ba->GetScanLine(2))[2], 0);
    // The channel must not claim to be full, since it now holds values below 255.
    EXPECT_FALSE(ba->Full());
}

TEST(MaskCopy, SameFormatPairsUnderOneBitMask) {
    // Pairs of one format copy, and so does 24 to 32 bits, but not 32 to 24.
    struct Case {
        TRSPixelFormat src, dst;
        bool copies;
    } cases[] = {{rs32RGB, rs32RGB, true}, {rs24RGB, rs24RGB, true}, {rs8g, rs8g, true},
                 {rs8p, rs8p, true},       {rs16g, rs16g, true},     {rs48RGB, rs48RGB, true},
                 {rsCMYK, rsCMYK, true},   {rs32f, rs32f, true},     {rs24RGB, rs32RGB, true},
                 {rs8g, rs24RGB, false},   {rs32RGB, rs24RGB, false}};
    for (const Case& c : cases) {
        TRSBitmap src, dst;
        src.Allocate(9, 3, c.src);
        dst.Allocate(9, 3, c.dst);
        const int32_t sb = src.BitCount() / 8, db = dst.BitCount() / 8;
        for (int32_t y = 0; y < 3; ++y) {
            auto* s = static_cast<uint8_t*>(src.GetScanLine(y));
            // The longest row has 9 * 6 = 54 bytes, so the values run up to 0x75 without wrapping.
            // They never equal the 0x01 of the destination, and a byte taken from the wrong place
            // is noticed.
            for (int32_t k = 0; k < 9 * sb; ++k)
                s[k] = uint8_t(0x40 + k);
            std::memset(dst.GetScanLine(y), 0x01, size_t(9 * db));
        }
        TRSMask m;
        m.AllocateBits(9, 3, 1, true);
        m.SetPixel(2, 1, 1);
        m.SetPixel(7, 1, 1);
        m.CopyRSBitmap(&dst, &src, false, false, false);
        const auto* s = static_cast<uint8_t*>(src.GetScanLine(1));
        const auto* d = static_cast<uint8_t*>(dst.GetScanLine(1));
        // From 24 to 32 bits only three bytes are copied, and the fourth keeps its 0x01.
        const int32_t n = std::min(sb, db);
        for (int32_t x = 0; x < 9; ++x)
            for (int32_t k = 0; k < db; ++k) {
                const bool copied = c.copies && (x == 2 || x == 7) && k < n;
                EXPECT_EQ(d[x * db + k], copied ? s[x * sb + k] : 0x01)
                    << int(c.src) << "->" << int(c.dst) << " x " << x << " byte " << k;
            }
        EXPECT_EQ(static_cast<uint8_t*>(dst.GetScanLine(0))[2 * db], 0x01);
    }
    // 1-bit images copy the bit value, set or clear.
    TRSBitmap s1, d1;
    s1.Allocate(16, 1, rs1g);
    d1.Allocate(16, 1, rs1g);
    static_cast<uint8_t*>(s1.GetScanLine(0))[0] = 0xA0; // bits 0 and 2 set
    static_cast<uint8_t*>(d1.GetScanLine(0))[0] = 0x7F;
    TRSMask m;
    m.AllocateBits(16, 1, 8, true);
    m.SetRectangle(0, 0, 3, 0, 10);
    m.CopyRSBitmap(&d1, &s1, false, false, false);
    // The first four pixels take 1010 from 0xA0 and the other four keep 1111 from 0x7F, which
    // makes 0xAF. The mask value of 10 is enough, as 1-bit pixels are copied whole.
    EXPECT_EQ(static_cast<uint8_t*>(d1.GetScanLine(0))[0], 0xAF);
}

TEST(MaskDisplay, DrawOuterShadesUnselectedPixels) {
    TRSMask m;
    m.AllocateBits(12, 10, 1, true);
    m.SetRectangle(3, 2, 8, 6, 1);
    auto fresh = [] {
        auto b = std::make_unique<TRSBitmap>();
        b->Allocate(12, 10, rs24RGB);
        for (int32_t y = 0; y < 10; ++y)
            std::memset(b->GetScanLine(y), 200, 36);
        return b;
    };
    auto px = [](TRSBitmap& b, int32_t x, int32_t y) { return static_cast<TRGB*>(b.GetScanLine(y))[x]; };
    { // A chequer of grey dots outside the selection.
        auto b = fresh();
        // With an alpha of -1 the dots are a fixed grey and the colour argument has no effect:
        // clRed does not appear in the result.
        m.DrawOuter(b.get(), 0, 0, 12, 10, 0, 0, 12, 10, -1, clRed);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                const bool sel = m.GetPixel(x, y) != 0;
                const TRGB want = !sel && (x + y) % 2 == 0 ? TRGB{97, 97, 97} : TRGB{200, 200, 200};
                EXPECT_EQ(px(*b, x, y), want) << x << "," << y;
            }
    }
    { // AlphaBlend 255 gives the colour exactly; 64 blends with truncation.
        auto b = fresh();
        m.DrawOuter(b.get(), 0, 0, 12, 10, 0, 0, 12, 10, 255, TColor(0x00102030));
        EXPECT_EQ(px(*b, 0, 0), (TRGB{0x10, 0x20, 0x30}));
        EXPECT_EQ(px(*b, 4, 4), (TRGB{200, 200, 200}));
        auto c = fresh();
        m.DrawOuter(c.get(), 0, 0, 12, 10, 0, 0, 12, 10, 64, clBlack);
        const double a = 64 / 255.0;
        // 64 / 255 is about 0.251, so 200 * 0.749 = 149.8 is cut to 149. Rounding to nearest would
        // give 150.
        const auto v = uint8_t(200 * (1 - a));
        EXPECT_EQ(px(*c, 11, 9), (TRGB{v, v, v}));
    }
    { // A destination starting left of and above Dest is clipped at the same scale.
        auto b = fresh();
        m.DrawOuter(b.get(), -2, -1, 12, 10, 0, 0, 12, 10, 255, clBlack);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // With the destination starting at -2, -1, pixel (x, y) shows mask pixel (x + 2, y
                // + 1). Columns 10 and 11 and row 9 fall beyond the shifted mask and keep their
                // 200.
                const bool shaded = x + 2 < 12 && y + 1 < 10 && m.GetPixel(x + 2, y + 1) == 0;
                EXPECT_EQ(px(*b, x, y).r, shaded ? 0 : 200) << x << "," << y;
            }
    }
    { // Nothing for an empty box or another pixel format.
        auto b = fresh();
        TRSMask e;
        e.AllocateBits(12, 10, 1, true);
        e.DrawOuter(b.get(), 0, 0, 12, 10, 0, 0, 12, 10, 255, clBlack);
        EXPECT_EQ(px(*b, 0, 0).r, 200);
        TRSBitmap g;
        g.Allocate(12, 10, rs8g);
        m.DrawOuter(&g, 0, 0, 12, 10, 0, 0, 12, 10, 255, clWhite);
        // White would have left 255 here, so the 0 shows that a grey bitmap is skipped entirely.
        EXPECT_EQ(static_cast<uint8_t*>(g.GetScanLine(0))[0], 0);
    }
}

TEST(MaskStorage, SyncRectMatchesPerPixelScanIgnoringPadding) {
    std::mt19937 rng(11);
    for (int32_t bpp : {1, 8}) {
        // The widths lie on and around byte and 4-byte borders, where a scan by whole bytes must
        // mask off the trailing bits. ScanLine is used before anything is drawn, so it has to
        // provide the buffer.
        for (int32_t w : {1, 7, 8, 9, 31, 33}) {
            TRSMask m;
            m.AllocateBits(w, 6, bpp, true);
            // Padding bits beyond the width are set but are no pixels.
            if (bpp == 1 && w % 32 != 0)
                for (int32_t y = 0; y < 6; ++y)
                    static_cast<uint8_t*>(m.ScanLine(y))[m.Rowlen() - 1] |= 0x01;
            std::uniform_int_distribution<int32_t> dx(0, w - 1), dy(0, 5);
            for (int k = 0; k < 3; ++k)
                m.SetPixel(dx(rng), dy(rng), 3);
            // Starting from the values of an empty box lets the loop build the exact box without
            // treating the first pixel specially.
            Box want{kE, kE, 0, 0};
            for (auto [x, y] : Selection(m)) {
                want.x1 = std::min(want.x1, x);
                want.y1 = std::min(want.y1, y);
                want.x2 = std::max(want.x2, x);
                want.y2 = std::max(want.y2, y);
            }
            m.SyncRect();
            EXPECT_EQ(BoxOf(m), want) << bpp << " width " << w;
        }
    }
}

TEST(MaskRobustness, DegenerateSizesAndExtremeCoordinatesAreHarmless) {
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    // The distance between the two ends of the range is 4294967295, which does not fit in 32 bits.
    // Edge arithmetic has to be wider, or it would overflow.
    const TPoint extreme[] = {{lo, lo}, {hi, 3}, {5, hi}, {lo, 7}};
    for (int32_t bpp : {1, 8}) {
        // The first pass works on a mask that was never allocated. The AllocateBits call at the
        // end of the loop gives it zero width for the second, and both must ignore the same calls.
        TRSMask z; // never allocated, then allocated empty
        for (int pass = 0; pass < 2; ++pass) {
            z.SetPixel(0, 0, 1);
            z.SetRectangle(lo, lo, hi, hi, 1);
            z.SetEllipse(0, 0, 10, 10, 1);
            z.DrawPolygon(1, extreme, 4);
            z.Fill(255);
            z.Negative(1);
            z.Intersect(0, 0, 5, 5);
            int32_t ox = 3, oy = 3;
            z.TranslateBitmap(ox, oy, true);
            z.Resize(0, 0);
            EXPECT_EQ(z.GetPixel(0, 0), 0);
            // None of the calls may create a buffer for a mask without pixels.
            EXPECT_EQ(z.Bits(), nullptr);
            z.AllocateBits(0, 5, bpp, true);
        }
        // A polygon reaching to the ends of the coordinate range fills the mask rows it crosses.
        TRSMask m;
        m.AllocateBits(16, 12, bpp, true);
        const TPoint wide[] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
        m.DrawPolygon(bpp == 1 ? 1 : 255, wide, 4);
        // The polygon surrounds the mask on all sides, so all 192 pixels are selected and Full has
        // to become true.
        EXPECT_EQ(Selection(m).size(), 16u * 12u);
        EXPECT_TRUE(m.Full());
        EXPECT_EQ(BoxOf(m), (Box{0, 0, 15, 11}));
        m.Empty();
        // Only the rule that the box holds the selection is checked for this shape, not the exact
        // pixels.
        m.DrawPolygon(1, extreme, 4);
        for (auto [x, y] : Selection(m))
            EXPECT_TRUE(x >= m.X1() && x <= m.X2() && y >= m.Y1() && y <= m.Y2());
    }
}
