#include "rsgeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "rsutils_sys.h"

using namespace rs;

namespace rsgeometry_test {

constexpr double kPi = std::numbers::pi;

// ---------------------------------------------------------------------------
// Point and rectangle tests

TEST(GeometryRectTests, PointInRectCountsAllEdges) {
    struct Case {
        int32_t x, y;
        TRect r;
        bool in;
    } cases[] = {
        {10, 10, {0, 0, 10, 10}, true}, // right and bottom edge inside, unlike TRect::Contains
        {0, 0, {0, 0, 10, 10}, true},   {5, 5, {0, 0, 10, 10}, true}, {11, 5, {0, 0, 10, 10}, false},
        {5, -1, {0, 0, 10, 10}, false}, {3, 3, {3, 3, 3, 3}, true},   {3, 3, {4, 4, 2, 2}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointInRect(c.x, c.y, c.r), c.in) << c.x << "," << c.y;
        EXPECT_EQ(PointInRectXY(c.x, c.y, c.r.Left, c.r.Top, c.r.Right, c.r.Bottom), c.in);
    }
}

TEST(GeometryRectTests, RectsOverlapAndIntersect) {
    struct Case {
        TRect a, b;
        bool overlap;
    } overlaps[] = {
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false}, // touching edges do not overlap
        {{0, 0, 10, 10}, {9, 9, 20, 20}, true},   {{0, 0, 10, 10}, {0, 10, 10, 20}, false},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},     {{0, 0, 10, 10}, {-5, -5, 0, 20}, false},
    };
    for (const auto& c : overlaps) {
        EXPECT_EQ(RectsOverlap(c.a, c.b), c.overlap);
        EXPECT_EQ(RectsOverlap(c.b, c.a), c.overlap);
    }
    struct ICase {
        int32_t x1, y1, x2, y2;
        bool hit;
    } inter[] = {
        {5, 5, -5, -5, true},                           // corners in any order
        {-5, -5, 5, 5, true},   {10, 10, 20, 20, true}, // touching at the inclusive corner
        {11, 0, 20, 10, false}, {-5, -5, -1, 20, false},
        {0, 11, 10, 30, false}, {-10, -10, 20, 20, true}, // the box encloses the rectangle
    };
    for (const auto& c : inter)
        EXPECT_EQ(RectsIntersect(c.x1, c.y1, c.x2, c.y2, 0, 0, 10, 10), c.hit);
}

TEST(GeometryRectTests, RectInsideWithTolerance) {
    const TRect b{100, 100, 200, 200};
    struct Case {
        TRect a;
        double tol;
        bool in;
    } cases[] = {
        {{110, 110, 190, 190}, 0.0, true},  {{100, 100, 200, 200}, 0.0, true},
        {{95, 110, 145, 160}, 0.0, false},                                    // 5 out on the left
        {{95, 110, 145, 160}, 0.1, true},                                     // tx = Trunc(50 * 0.1) = 5
        {{94, 110, 144, 160}, 0.1, false},  {{110, 95, 160, 145}, 0.1, true}, // ty from the height
        {{110, 95, 160, 195}, 0.01, false},                                   // ty = Trunc(100 * 0.01) = 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(RectInsideWithTolerance(c.a, b, c.tol), c.in) << c.a.Left;
}

TEST(GeometryRectTests, ClassifyRectInArea) {
    struct Case {
        int32_t l, t, r, b, expected;
    } cases[] = {
        {20, 20, 80, 80, 2},     // entirely inside
        {-10, 20, 30, 80, 1},    // straddles the left edge: only R within, T and B within
        {20, -10, 80, 30, 1},    // straddles the top edge
        {-10, -10, 30, 30, 1},   // straddles a corner
        {-10, -10, 110, 110, 0}, // encloses the area
        {200, 200, 300, 300, 0}, // apart
        {0, 0, 100, 100, 2},     // the area itself (ends inclusive)
        {-10, 20, 110, 80, 0},   // spans the width: neither L nor R within
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyRectInArea(0, 0, 100, 100, c.l, c.t, c.r, c.b), c.expected);
}

TEST(GeometryRectTests, PointInEllipse) {
    // A zero-sized radius is never hit, whatever the point.
    for (int32_t y = -2; y <= 12; ++y)
        for (int32_t x = -2; x <= 12; ++x) {
            EXPECT_FALSE(PointInEllipse(x, y, TRect(5, 0, 5, 10)));
            EXPECT_FALSE(PointInEllipse(x, y, TRect(0, 5, 10, 5)));
        }
    const TRect r{0, 0, 20, 10}; // centre (10, 5), radii 10 and 5
    struct Case {
        int32_t x, y;
        bool in;
    } cases[] = {{10, 5, true}, {0, 5, true},   {20, 5, true},  {10, 0, true},  {10, 10, true},
                 {1, 1, false}, {19, 9, false}, {-1, 5, false}, {10, 11, false}};
    for (const auto& c : cases)
        EXPECT_EQ(PointInEllipse(c.x, c.y, r), c.in) << c.x << "," << c.y;
}

TEST(GeometryRectTests, EqualityHelpers) {
    EXPECT_TRUE(PointsEqual({1, 2}, {1, 2}));
    EXPECT_FALSE(PointsEqual({1, 2}, {2, 1}));
    EXPECT_TRUE(RectsEqual({1, 2, 3, 4}, {1, 2, 3, 4}));
    EXPECT_FALSE(RectsEqual({1, 2, 3, 4}, {1, 2, 3, 5}));
    EXPECT_TRUE(DPointsEqual({0.5, 1.0}, {0.5, 1.0}));
    EXPECT_FALSE(DPointsEqual({0.5, 1.0}, {0.5, 1.0 + 1e-12}));
}

// ---------------------------------------------------------------------------
// Distances

TEST(GeometryDistanceTests, PointDistanceDoesNotWrap) {
    EXPECT_DOUBLE_EQ(PointDistance(0, 0, 3, 4), 5.0);
    EXPECT_DOUBLE_EQ(DPointDistance(0.5, 0.5, 3.5, 4.5), 5.0);
    // Differences far beyond 46,341 would overflow 32-bit squares.
    EXPECT_DOUBLE_EQ(PointDistance(INT32_MIN, 0, INT32_MAX, 0), 4294967295.0);
    EXPECT_DOUBLE_EQ(PointDistance(0, -100000, 0, 100000), 200000.0);
}

TEST(GeometryDistanceTests, PointToLineAndSegmentDistance) {
    struct Case {
        int32_t x, y, x1, y1, x2, y2;
        double line, segment;
    } cases[] = {
        {5, 5, 0, 0, 10, 0, 5.0, 5.0},
        {50, -7, 0, 0, 10, 0, 7.0, std::sqrt(1649.0)}, // the line is infinite, the segment not
        {0, 10, 0, 0, 10, 10, 7.0710678118654755, 7.0710678118654755},
        {3, 4, 1, 1, 1, 1, std::sqrt(13.0), std::sqrt(13.0)}, // no line: distance to the point
        {0, 0, 100000, 0, 100000, 100000, 100000.0, 100000.0},
        {0, 0, 50000, 0, 60000, 0, 0.0, 1000000.0}, // the nearer end is more than 45,000 away
        {0, 0, 60000, 0, 50000, 0, 0.0, 1000000.0}, // the same beyond the other end
        {0, 0, 45000, 0, 60000, 0, 0.0, 45000.0},   // exactly at the limit
        {-3, 4, 0, 0, 10, 0, 4.0, 5.0},             // before the first end
        {13, -4, 0, 0, 10, 0, 4.0, 5.0},            // after the second end
        {2, 2, 2, 2, 2, 2, 0.0, 0.0},               // degenerate segment
        {5, 7, 2, 3, 2, 3, 5.0, 5.0},
        {0, 5, 0, 0, 0, 10, 0.0, 0.0}, // on the segment
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(PointToLineDistance(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.line, 1e-9)
            << c.x << "," << c.y << " to " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
        EXPECT_NEAR(PointToSegmentDistance(c.x, c.y, c.x1, c.y1, c.x2, c.y2), c.segment, 1e-9)
            << c.x << "," << c.y << " to " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
    }
    // Heron's form agrees with the direct one and stays finite for flat triangles.
    EXPECT_NEAR(PointToLineDistanceD({0, 0}, {10, 0}, {5, 5}), 5.0, 1e-9);
    EXPECT_NEAR(PointToLineDistanceD({0, 0}, {10, 10}, {0, 10}), 7.0710678118654755, 1e-9);
    EXPECT_EQ(PointToLineDistanceD({0, 0}, {10, 0}, {20, 0}), 0.0);
    EXPECT_DOUBLE_EQ(PointToLineDistanceD({1, 1}, {1, 1}, {4, 5}), 5.0);
    // Extreme coordinates neither wrap nor give a non-finite result.
    const double d =
        PointToSegmentDistance(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN + 1, INT32_MAX);
    EXPECT_TRUE(std::isfinite(d));
    EXPECT_EQ(d, 1000000.0);
}

TEST(GeometryDistanceTests, DistanceToRectBorder) {
    EXPECT_EQ(DistanceToRectBorder(10, 5, 0, 0, 20, 10, true, 1), 0.0);
    EXPECT_EQ(DistanceToRectBorder(10, 5, 0, 0, 20, 10, false, 1), 5.0);
    EXPECT_EQ(DistanceToRectBorder(20, 10, 0, 0, 20, 10, false, 1), 0.0); // on the corner
    EXPECT_EQ(DistanceToRectBorder(25, 5, 0, 0, 20, 10, true, 1), 5.0);   // filled, outside
    EXPECT_EQ(DistanceToRectBorder(10, 5, 0, 0, 20, 10, false, 0), 5.0);
    EXPECT_EQ(DistanceToRectBorder(10, 5, 0, 0, 20, 10, false, -4), 5.0); // negative pen as 1
    // A wider pen shifts the rectangle by -2..2: the top edge moves down to y = 2.
    EXPECT_EQ(DistanceToRectBorder(10, 5, 0, 0, 20, 10, false, 5), 3.0);
    // The pen shifts outwards too: a filled hit just outside the right edge.
    EXPECT_EQ(DistanceToRectBorder(22, 5, 0, 0, 20, 10, true, 5), 0.0);
}

TEST(GeometryDistanceTests, DistanceToPolyline) {
    const std::vector<TPoint> pts = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(DistanceToPolyline(3, 3, pts, 0, 0, 0, 0, 0, 1, 1, 1, false), 1000000.0);
    EXPECT_EQ(DistanceToPolyline(3, 3, {}, 5, 0, 0, 0, 0, 1, 1, 1, false), 1000000.0);
    EXPECT_EQ(DistanceToPolyline(3, 1, pts, 3, 0, 0, 0, 0, 1, 1, 1, false), 1.0);
    // The closing segment (10, 10)-(0, 0) only counts when closed.
    EXPECT_NEAR(DistanceToPolyline(2, 4, pts, 3, 0, 0, 0, 0, 1, 1, 1, false), 4.0, 1e-12);
    EXPECT_NEAR(DistanceToPolyline(2, 4, pts, 3, 0, 0, 0, 0, 1, 1, 1, true), std::sqrt(2.0), 1e-12);
    // Mapping: (x - 100) * 2 + 5 turns the stored (100, 50)-(110, 50) into (5, 10)-(25, 10).
    const std::vector<TPoint> stored = {{100, 50}, {110, 50}};
    EXPECT_EQ(DistanceToPolyline(15, 13, stored, 2, 100, 50, 5, 10, 2.0, 3.0, 1, false), 3.0);
    // Mapped coordinates are rounded halves to even: 2.5 -> 2.
    const std::vector<TPoint> half = {{1, 0}, {1, 10}};
    EXPECT_EQ(DistanceToPolyline(0, 5, half, 2, 0, 0, 0, 0, 2.5, 1.0, 1, false), 2.0);
    // A count beyond the array reads only the array.
    EXPECT_EQ(DistanceToPolyline(3, 1, pts, 1000, 0, 0, 0, 0, 1, 1, 1, false), 1.0);
}

TEST(GeometryDistanceTests, ThickerPenNeverFartherOnPolyline) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> coord(-200, 200);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<TPoint> pts(5);
        for (auto& p : pts)
            p = {coord(rng), coord(rng)};
        const int32_t x = coord(rng), y = coord(rng);
        double prev = DistanceToPolyline(x, y, pts, 5, 0, 0, 0, 0, 1, 1, 1, true);
        for (int32_t pen = 2; pen <= 12; ++pen) {
            const double d = DistanceToPolyline(x, y, pts, 5, 0, 0, 0, 0, 1, 1, pen, true);
            EXPECT_LE(d, prev) << "pen " << pen;
            prev = d;
        }
        // A wider pen reaches at most its half width closer.
        EXPECT_GE(DistanceToPolyline(x, y, pts, 5, 0, 0, 0, 0, 1, 1, 12, true),
                  DistanceToPolyline(x, y, pts, 5, 0, 0, 0, 0, 1, 1, 1, true) - 6.0 * std::sqrt(2.0) - 1e-9);
    }
}

TEST(GeometryDistanceTests, DistanceToEllipse) {
    // Circle of radius 50 centred at (50, 50).
    EXPECT_EQ(DistanceToEllipse(50, 50, 0, 0, 100, 100, true, 1), 0.0);
    EXPECT_NEAR(DistanceToEllipse(50, 50, 0, 0, 100, 100, false, 1), 50.0,
                2.0); // chords of truncated vertices
    EXPECT_NEAR(DistanceToEllipse(100, 50, 0, 0, 100, 100, false, 1), 0.0, 1e-9); // on vertex 0
    EXPECT_NEAR(DistanceToEllipse(50, 0, 0, 0, 100, 100, false, 1), 0.0, 1.5);    // top of the outline
    EXPECT_NEAR(DistanceToEllipse(50, 160, 0, 0, 100, 100, false, 1), 60.0, 1.5);
    EXPECT_NEAR(DistanceToEllipse(50, 160, 0, 0, 100, 100, true, 1), 60.0, 1.5);
    // Filled results are whole numbers (each spoke distance truncated).
    const double f = DistanceToEllipse(3, 170, 0, 0, 100, 100, true, 1);
    EXPECT_EQ(f, std::trunc(f));
    // A wider pen grows and shrinks the radii: never farther.
    for (int32_t y : {0, 20, 45, 110, 150})
        EXPECT_LE(DistanceToEllipse(50, y, 0, 0, 100, 100, false, 9),
                  DistanceToEllipse(50, y, 0, 0, 100, 100, false, 1));
    // A huge ellipse is measured on a bounded polygon: near its rim the distance is small.
    EXPECT_LT(DistanceToEllipse(2000000000, 0, 0, -1000000000, 2000000000, 1000000000, false, 1), 2.0);
    EXPECT_EQ(DistanceToEllipse(1000000000, 0, 0, -1000000000, 2000000000, 1000000000, true, 1), 0.0);
    // A degenerate ellipse gives a finite result and does not hang.
    EXPECT_TRUE(std::isfinite(DistanceToEllipse(5, 5, 0, 0, 0, 0, false, 1)));
}

// ---------------------------------------------------------------------------
// Angles

TEST(GeometryAngleTests, Normalisation) {
    struct Case {
        double in, norm, signedNorm, reduced;
    } cases[] = {
        {540, 180, 180, 180},
        {-540, 180, -180, -180},
        {-0.5, 359.5, -0.5, -0.5},
        {360, 0, 0, 0},
        {370, 10, 10, 10},
        {-370, 350, -10, -10},
        {-90, 270, -90, -90},
        {180, 180, 180, 180},
        {-180, 180, -180, -180},
        {725.25, 5.25, 5.25, 5.25},
        {0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        double a = c.in;
        NormalizeAngle(a);
        EXPECT_DOUBLE_EQ(a, c.norm) << c.in;
        double s = c.in;
        NormalizeAngleSigned(s);
        EXPECT_DOUBLE_EQ(s, c.signedNorm) << c.in;
        EXPECT_DOUBLE_EQ(ReduceAngle(c.in), c.reduced) << c.in;
    }
    // A tiny negative angle stays inside 0 <= A < 360.
    double tiny = -1e-20;
    NormalizeAngle(tiny);
    EXPECT_GE(tiny, 0.0);
    EXPECT_LT(tiny, 360.0);
    // Huge values are reduced at once, not by looping.
    double huge = 1e300;
    NormalizeAngle(huge);
    EXPECT_TRUE(huge >= 0.0 && huge < 360.0);
    huge = -1e300;
    NormalizeAngleSigned(huge);
    EXPECT_TRUE(huge >= -180.0 && huge <= 180.0);
    EXPECT_DOUBLE_EQ(NegateAngle(90), -90);
    EXPECT_DOUBLE_EQ(NegateAngle(-270), -90);
    EXPECT_DOUBLE_EQ(NegateAngle(190), 170);
}

TEST(GeometryAngleTests, IntegerNormalisation) {
    struct Case {
        int32_t in, norm, signedNorm;
    } cases[] = {
        {0, 0, 0},        {360, 0, 0},      {-1, 359, -1},          {540, 180, 180},      {-540, 180, -180},
        {181, 181, -179}, {-181, 179, 179}, {INT32_MIN, 232, -128}, {INT32_MAX, 127, 127}};
    for (const auto& c : cases) {
        int32_t a = c.in, s = c.in;
        NormalizeAngleInt(a);
        NormalizeAngleSignedInt(s);
        EXPECT_EQ(a, c.norm) << c.in;
        EXPECT_EQ(s, c.signedNorm) << c.in;
    }
}

// ---------------------------------------------------------------------------
// Rotation

TEST(GeometryRotationTests, RotatePointsTurnsCounterClockwiseOnScreen) {
    struct Case {
        TPoint p;
        double angle;
        TPoint center, expected;
    } cases[] = {
        {{10, 0}, 90, {0, 0}, {0, -10}}, // up on the screen
        {{10, 0}, -90, {0, 0}, {0, 10}}, {{10, 0}, 180, {0, 0}, {-10, 0}},
        {{10, 0}, 45, {0, 0}, {7, -7}},  {{15, 5}, 90, {5, 5}, {5, -5}},
        {{3, 4}, 0, {100, 100}, {3, 4}}, {{1, 0}, 30, {0, 0}, {1, 0}}, // (0.866, -0.5): -0.5 rounds to even 0
    };
    for (const auto& c : cases) {
        std::vector<TPoint> v = {c.p};
        RotatePoints(v, 1, c.angle, c.center.X, c.center.Y);
        EXPECT_EQ(v[0], c.expected) << c.angle;
        double x = c.p.X, y = c.p.Y;
        RotateDPoint(x, y, c.center.X, c.center.Y, c.angle);
        EXPECT_NEAR(x, c.expected.X, 0.5);
        EXPECT_NEAR(y, c.expected.Y, 0.5 + 1e-12);
    }
    // RotatePointInt truncates: (10, 0) by 30 -> (8.66, -5) -> (8, -5); by 45 -> (7, -7).
    int32_t x = 10, y = 0;
    RotatePointInt(x, y, 0, 0, 30);
    EXPECT_EQ(TPoint(x, y), TPoint(8, -5));
    x = 10, y = 0;
    RotatePointInt(x, y, 0, 0, 135);
    EXPECT_EQ(TPoint(x, y), TPoint(-7, -7));
}

TEST(GeometryRotationTests, CountNeverReachesPastTheArray) {
    // Heap array of exactly the given size: AddressSanitizer catches any access beyond it.
    auto pts = std::make_unique<TPoint[]>(3);
    pts[0] = {10, 0};
    pts[1] = {0, 10};
    pts[2] = {-10, 0};
    RotatePoints(std::span<TPoint>(pts.get(), 3), 1000, 90, 0, 0);
    EXPECT_EQ(pts[0], TPoint(0, -10));
    EXPECT_EQ(pts[2], TPoint(0, 10));
    // Only the first Count points change; the neighbours of a sub-span stay as they were.
    std::vector<TPoint> v = {{1, 1}, {10, 0}, {10, 0}, {2, 2}};
    RotatePoints(std::span<TPoint>(v).subspan(1, 2), 1, 90, 0, 0);
    EXPECT_EQ(v, (std::vector<TPoint>{{1, 1}, {0, -10}, {10, 0}, {2, 2}}));
    RotatePoints(v, -5, 90, 0, 0); // negative count: nothing
    EXPECT_EQ(v[0], TPoint(1, 1));
    RotatePoints({}, 10, 90, 0, 0);
}

TEST(GeometryRotationTests, RealPointRotations) {
    std::vector<TDPoint> sq = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    RotatePointsAroundCentroid(sq, 90);
    const std::vector<TDPoint> expected = {{0, 2}, {0, 0}, {2, 0}, {2, 2}};
    for (size_t i = 0; i < sq.size(); ++i) {
        EXPECT_NEAR(sq[i].X, expected[i].X, 1e-12);
        EXPECT_NEAR(sq[i].Y, expected[i].Y, 1e-12);
    }
    std::vector<TDPoint> d = {{1, 0}, {0, 1}};
    RotateDPoints(d, 30, 0, 0);
    EXPECT_NEAR(d[0].X, std::cos(kPi / 6), 1e-15);
    EXPECT_NEAR(d[0].Y, -0.5, 1e-15);
    EXPECT_NEAR(d[1].X, 0.5, 1e-15);
    TDPoint q1, q2;
    RotateSegmentAroundMidpoint({0, 0}, {10, 0}, 90, q1, q2);
    EXPECT_NEAR(q1.X, 5, 1e-12);
    EXPECT_NEAR(q1.Y, 5, 1e-12);
    EXPECT_NEAR(q2.X, 5, 1e-12);
    EXPECT_NEAR(q2.Y, -5, 1e-12);
}

TEST(GeometryRotationTests, RotatedSizes) {
    struct Case {
        int32_t w, h;
        double angle;
        TSize size;
    } cases[] = {
        {100, 50, 90, {50, 100}},  {100, 50, 45, {106, 106}}, {100, 50, 0, {100, 50}},
        {100, 50, 180, {100, 50}}, {100, 50, -90, {50, 100}}, {3, 1, 45, {3, 3}}, // 2.83 -> 3
    };
    for (const auto& c : cases) {
        TSize s;
        CalcRotatedSize(c.w, c.h, c.angle, s);
        EXPECT_EQ(s, c.size) << c.angle;
    }
    TSize s;
    CalcRotatedRectSize(100, 50, 0, 0, 45, s); // truncated: 106.07 -> 106
    EXPECT_EQ(s, (TSize{106, 106}));
    CalcRotatedRectSize(0, 0, 100, 50, 90, s); // corners in either order
    EXPECT_EQ(s, (TSize{50, 100}));
    CalcRotatedRectSize(0, 0, 10, 0, 60, s); // |10 cos 60| = 5.000...: never rounds up
    EXPECT_EQ(s.cx, 5);
    EXPECT_EQ(s.cy, 8);
}

TEST(GeometryRotationTests, RotatedBounds) {
    TDRect b;
    CalcRotatedBounds({0, 0, 10, 20}, {0, 0}, 90, b);
    EXPECT_NEAR(b.Left, 0, 1e-12);
    EXPECT_NEAR(b.Right, 20, 1e-12);
    EXPECT_NEAR(b.Top, -10, 1e-12);
    EXPECT_NEAR(b.Bottom, 0, 1e-12);
    // The bounding size of a rotated image equals the closed form
    // Round(|(W - 1) cos a| + |(H - 1) sin a| + 1) whatever the centre.
    for (double angle = -400; angle <= 400; angle += 7.3)
        for (auto [w, h] : {std::pair{640, 480}, std::pair{1, 1}, std::pair{33, 2}}) {
            const double a = angle * kPi / 180;
            const auto ew = Round(std::fabs((w - 1) * std::cos(a)) + std::fabs((h - 1) * std::sin(a)) + 1);
            const auto eh = Round(std::fabs((w - 1) * std::sin(a)) + std::fabs((h - 1) * std::cos(a)) + 1);
            int32_t gw, gh;
            CalcRotatedBoundsSize(w, h, {(w - 1) / 2.0, (h - 1) / 2.0}, angle, gw, gh);
            EXPECT_EQ(gw, ew) << w << "x" << h << " at " << angle;
            EXPECT_EQ(gh, eh) << w << "x" << h << " at " << angle;
            CalcRotatedBoundsSize(w, h, {1000, -77}, angle, gw, gh);
            EXPECT_EQ(gw, ew);
            EXPECT_EQ(gh, eh);
            std::array<double, 2> sd;
            CalcRotatedBoundsSizeD(w, h, angle, sd);
            EXPECT_NEAR(sd[0], std::fabs((w - 1) * std::cos(a)) + std::fabs((h - 1) * std::sin(a)) + 1, 1e-9);
            EXPECT_NEAR(sd[1], std::fabs((w - 1) * std::sin(a)) + std::fabs((h - 1) * std::cos(a)) + 1, 1e-9);
        }
}

TEST(GeometryRotationTests, RotatedAspectRatio) {
    struct Case {
        double r, angle, expected, tol;
    } cases[] = {
        {2, 90, 0.5, 0}, {2, 180, 2, 0},      {2, 270, 0.5, 0},  {2, 0, 2, 0},      {2, 360.4, 2, 0},
        {0, 33, 0, 0},   {2, -90, 0.5, 1e-3}, {1, 45, 1, 1e-12}, {2, 45, 1, 1e-12}, // a 45-degree turn makes
                                                                                    // every rectangle square
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CalcRotatedAspectRatio(c.r, c.angle), c.expected, c.tol) << c.angle;
    // Otherwise the pixel bounds of a 1000-pixel-high rectangle.
    int32_t w, h;
    CalcRotatedBoundsSize(2000, 1000, {0, 0}, 30, w, h);
    EXPECT_DOUBLE_EQ(CalcRotatedAspectRatio(2, 30), static_cast<double>(w) / h);
}

// ---------------------------------------------------------------------------
// Points at angles

TEST(GeometryAngleTests, PointsAtAngles) {
    struct Case {
        double distance, angle;
        TPoint expected;
    } cases[] = {
        {10, 0, {110, 50}},   {10, 90, {100, 40}}, {10, 180, {90, 50}},
        {10, 270, {100, 60}}, {10, 45, {107, 43}}, // truncated toward zero: 7.07 -> 7
        {10, 30, {108, 45}},  {-10, 0, {90, 50}},
    };
    for (const auto& c : cases) {
        TPoint q;
        OffsetPointByAngle({100, 50}, q, c.distance, c.angle);
        EXPECT_EQ(q, c.expected) << c.angle;
        PointOnEllipse({100, 50}, q, c.distance, c.distance, c.angle);
        EXPECT_EQ(q, c.expected) << c.angle;
    }
    TPoint q;
    PointOnEllipse({0, 0}, q, 20, 10, 90);
    EXPECT_EQ(q, TPoint(0, -10));
    TDPoint dq;
    DPointOnEllipse({0, 0}, dq, 20, 10, 45);
    EXPECT_NEAR(dq.X, 20 * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(dq.Y, -10 * std::sqrt(0.5), 1e-12);
}

TEST(GeometryAngleTests, RectBorderPointAtAngle) {
    const TRect r{0, 0, 200, 100}; // centre (100, 50); diagonal at 26.57 degrees
    struct Case {
        double angle;
        TPoint expected;
    } cases[] = {
        {0, {200, 50}},    {90, {100, 0}},    {180, {0, 50}},
        {270, {100, 100}}, {-90, {100, 100}}, {360, {200, 50}},
        {45, {150, 0}},    {135, {50, 0}},    {225, {50, 100}},
        {315, {150, 100}}, {10, {200, 32}},   {170, {0, 32}},
        {190, {0, 68}},    {-10, {200, 68}},  {26.56505117707799, {200, 0}}, // along the diagonal: the corner
    };
    for (const auto& c : cases) {
        TPoint p;
        RectBorderPointAtAngle(r, p, c.angle);
        EXPECT_EQ(p, c.expected) << c.angle;
    }
}

TEST(GeometryAngleTests, LineEndsFromAngle) {
    TPoint p1, p2;
    GetLineEndsFromAngle({10, 10, 5, 20}, 30, p1, p2);
    EXPECT_EQ(p1, TPoint(-1, -1));
    EXPECT_EQ(p2, TPoint(-1, -1));
    struct Case {
        TRect r;
        int32_t angle;
        TPoint p1, p2;
    } cases[] = {
        {{0, 0, 100, 100}, 0, {0, 50}, {100, 50}},
        {{0, 0, 100, 100}, 180, {100, 50}, {0, 50}},
        {{0, 0, 100, 100}, 90, {50, 100}, {50, 0}},
        {{0, 0, 100, 100}, 270, {50, 0}, {50, 100}},
        {{0, 0, 100, 100}, 45, {0, 100}, {100, 0}},
        {{0, 0, 100, 100}, 225, {100, 0}, {0, 100}},
        {{0, 0, 100, 100}, -45, {0, 0}, {100, 100}},
        {{0, 0, 100, 100}, 405, {0, 100}, {100, 0}}, // equal to 45
        {{0, 0, 100, 100}, 540, {100, 50}, {0, 50}}, // equal to 180
        {{0, 0, 200, 20}, 60, {94, 20}, {106, 0}},   // steep line in a flat box
        {{0, 0, 20, 200}, 30, {0, 106}, {20, 94}},   // flat line in a tall box
        {{0, 0, 20, 200}, 80, {0, 157}, {20, 43}},   // too steep for the top edge: the sides
    };
    for (const auto& c : cases) {
        GetLineEndsFromAngle(c.r, c.angle, p1, p2);
        EXPECT_EQ(p1, c.p1) << c.angle;
        EXPECT_EQ(p2, c.p2) << c.angle;
    }
    // Rectangles without width or height keep both ends on their edges.
    for (const TRect& r : {TRect(7, 7, 7, 7), TRect(0, 0, 0, 50), TRect(0, 0, 50, 0)})
        for (int32_t angle = 0; angle < 360; angle += 15) {
            GetLineEndsFromAngle(r, angle, p1, p2);
            EXPECT_TRUE(PointInRect(p1.X, p1.Y, r) && PointInRect(p2.X, p2.Y, r)) << angle;
        }
}

TEST(GeometryAngleTests, LineEndsPointAlongTheAngleAndStayOnTheBorder) {
    for (const TRect& r : {TRect(0, 0, 400, 300), TRect(-50, 20, 30, 500), TRect(10, 10, 1010, 40)})
        for (int32_t angle = -720; angle <= 720; ++angle) {
            TPoint p1, p2;
            GetLineEndsFromAngle(r, angle, p1, p2);
            for (const TPoint& p : {p1, p2}) {
                EXPECT_TRUE(PointInRect(p.X, p.Y, r)) << angle;
                EXPECT_TRUE(p.X == r.Left || p.X == r.Right || p.Y == r.Top || p.Y == r.Bottom) << angle;
            }
            // The direction P1 -> P2 is the angle, within the rounding of the ends.
            double dir = RadToDeg(LineAngle(p1.X, p1.Y, p2.X, p2.Y));
            double want = angle;
            NormalizeAngle(want);
            double diff = dir - want;
            NormalizeAngleSigned(diff);
            EXPECT_LT(std::fabs(diff), 2.0) << angle << " in " << r.Width() << "x" << r.Height();
        }
}

// ---------------------------------------------------------------------------
// Polygons and point sets

TEST(GeometryPolygonTests, Centroid) {
    struct Case {
        std::vector<TDPoint> pts;
        TDPoint c;
    } cases[] = {
        {{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, {1, 1}},
        {{{0, 2}, {2, 2}, {2, 0}, {0, 0}}, {1, 1}}, // either winding
        {{{0, 0}, {1, 1}, {2, 2}}, {0, 0}},         // collinear: no area
        {{{0, 0}, {6, 0}, {0, 3}}, {2, 1}},
        {{{10, 10}, {14, 10}, {14, 12}, {10, 12}}, {12, 11}},
        {{}, {0, 0}},
        {{{5, 5}}, {0, 0}},
    };
    for (const auto& c : cases) {
        TDPoint got{-1, -1};
        PolygonCentroid(c.pts, got);
        EXPECT_NEAR(got.X, c.c.X, 1e-12);
        EXPECT_NEAR(got.Y, c.c.Y, 1e-12);
    }
}

TEST(GeometryPolygonTests, PointInPolygonEvenOdd) {
    // A square with a square notch: (0,0) (10,0) (10,10) (6,10) (6,4) (4,4) (4,10) (0,10).
    const std::vector<TPoint> poly = {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 4}, {4, 4}, {4, 10}, {0, 10}};
    struct Case {
        int32_t x, y;
        bool in;
    } cases[] = {{2, 2, true},   {5, 2, true},   {5, 7, false}, {8, 8, true},   {-1, 5, false},
                 {11, 5, false}, {5, 11, false}, {0, 5, true},  {10, 5, false}, // left edge in, right out
                 {5, 0, true},   {5, 10, false}};
    std::vector<TDPoint> dpoly;
    for (const auto& p : poly)
        dpoly.push_back(PointToDPoint(p));
    for (const auto& c : cases) {
        EXPECT_EQ(PointInPolygon(c.x, c.y, poly), c.in) << c.x << "," << c.y;
        EXPECT_EQ(PointInDPolygon(dpoly, c.x, c.y), c.in) << c.x << "," << c.y;
        // Stored at half size about (100, 100): mapped back by scale 2.
        std::vector<TPoint> stored;
        for (const auto& p : poly)
            stored.push_back({100 + p.X / 2, 100 + p.Y / 2});
        EXPECT_EQ(PointInScaledPolygon(c.x, c.y, stored, 1000, 100, 100, 0, 0, 2.0, 2.0), c.in);
    }
    // Self-intersecting bow tie: the crossing rule counts both lobes.
    const std::vector<TPoint> bow = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    EXPECT_TRUE(PointInPolygon(8, 5, bow));
    EXPECT_TRUE(PointInPolygon(2, 5, bow));
    EXPECT_FALSE(PointInPolygon(5, 2, bow));
    EXPECT_FALSE(PointInPolygon(1, 1, {}));
    EXPECT_FALSE(PointInPolygon(1, 1, std::vector<TPoint>{{1, 1}}));
    // Only the first Count points form the scaled polygon.
    EXPECT_FALSE(PointInScaledPolygon(2, 2, poly, 2, 0, 0, 0, 0, 1, 1));
}

TEST(GeometryPolygonTests, PointsBounds) {
    struct Case {
        std::vector<TPoint> pts;
        int32_t count, minX, minY, maxX, maxY;
    } cases[] = {
        {{{0, 0}, {1048575, 5}, {7, 9}}, 3, 0, 0, 7, 9}, // the separator is no extreme
        {{{3, 4}, {-2, 8}, {5, -1}}, 3, -2, -1, 5, 8},
        {{{3, 4}, {-2, 8}, {5, -1}}, 2, -2, 4, 3, 8}, // only the first Count
        {{{3, 4}}, 0, 0, 0, 0, 0},
        {{{3, 4}}, -1, 0, 0, 0, 0},
        {{{3, 4}, {-2, 8}}, 99, -2, 4, 3, 8}, // Count beyond the array
        {{{1048575, 1048575}, {1048575, 2}}, 2, 0, 2, 0, 2},
    };
    for (const auto& c : cases) {
        int32_t a = -9, b = -9, cc = -9, d = -9;
        GetPointsBounds(c.pts, c.count, a, b, cc, d);
        EXPECT_EQ((std::array{a, b, cc, d}), (std::array{c.minX, c.minY, c.maxX, c.maxY})) << c.count;
        std::vector<TDPoint> dp;
        for (const auto& p : c.pts)
            dp.push_back(PointToDPoint(p));
        double da, db, dc, dd;
        GetDPointsBounds(dp, c.count, da, db, dc, dd);
        EXPECT_EQ((std::array{da, db, dc, dd}),
                  (std::array<double, 4>{static_cast<double>(c.minX), static_cast<double>(c.minY),
                                         static_cast<double>(c.maxX), static_cast<double>(c.maxY)}));
    }
}

TEST(GeometryPolygonTests, FitPointsToRect) {
    struct Case {
        std::vector<TPoint> pts;
        TRect r;
        bool keep;
        std::vector<TPoint> expected;
    } cases[] = {
        {{{0, 0}, {10, 20}}, {0, 0, 100, 100}, true, {{25, 0}, {75, 100}}},
        {{{0, 0}, {10, 20}}, {0, 0, 100, 100}, false, {{0, 0}, {100, 100}}},
        {{{0, 0}, {20, 10}}, {0, 0, 100, 100}, true, {{0, 25}, {100, 75}}},
        {{{5, 5}, {1048575, 1048575}, {15, 25}},
         {10, 10, 30, 50},
         false,
         {{10, 10}, {1048575, 1048575}, {30, 50}}},                  // separators stay
        {{{7, 7}, {7, 7}}, {0, 0, 50, 50}, false, {{0, 0}, {0, 0}}}, // no extent: scale 1
        {{{0, 0}, {3, 0}}, {0, 0, 10, 10}, false, {{0, 0}, {10, 0}}},
        {{{0, 0}, {3, 1}, {1, 2}}, {0, 0, 10, 10}, false, {{0, 0}, {10, 5}, {3, 10}}}, // 3.33 -> 3, 5 stays 5
    };
    for (const auto& c : cases) {
        auto v = c.pts;
        FitPointsToRect(v, static_cast<int32_t>(v.size()), c.r.Left, c.r.Top, c.r.Right, c.r.Bottom, c.keep);
        EXPECT_EQ(v, c.expected);
        std::vector<TDPoint> d;
        for (const auto& p : c.pts)
            d.push_back(PointToDPoint(p));
        FitDPointsToRect(d, static_cast<int32_t>(d.size()), c.r.Left, c.r.Top, c.r.Right, c.r.Bottom, c.keep);
        for (size_t i = 0; i < d.size(); ++i) {
            EXPECT_NEAR(d[i].X, c.expected[i].X, 0.5);
            EXPECT_NEAR(d[i].Y, c.expected[i].Y, 0.5);
        }
    }
    // Reals centre the free space exactly: (0,0),(10,20) into 0..101 x 0..100 gives x from 25.5.
    std::vector<TDPoint> d = {{0, 0}, {10, 20}};
    FitDPointsToRect(d, 2, 0, 0, 101, 100, true);
    EXPECT_DOUBLE_EQ(d[0].X, 25.5);
    EXPECT_DOUBLE_EQ(d[1].X, 75.5);
}

TEST(GeometryPolygonTests, FitWritesOnlyTheLeadingPoints) {
    // Exactly sized heap arrays with an oversized Count: AddressSanitizer reports any access
    // past the end.
    auto pts = std::make_unique<TPoint[]>(2);
    pts[0] = {0, 0};
    pts[1] = {10, 20};
    FitPointsToRect(std::span<TPoint>(pts.get(), 2), 1 << 30, 0, 0, 100, 100, true);
    EXPECT_EQ(pts[0], TPoint(25, 0));
    EXPECT_EQ(pts[1], TPoint(75, 100));
    auto dpts = std::make_unique<TDPoint[]>(2);
    dpts[0] = {0, 0};
    dpts[1] = {10, 20};
    FitDPointsToRect(std::span<TDPoint>(dpts.get(), 2), 1 << 30, 0, 0, 100, 100, true);
    EXPECT_DOUBLE_EQ(dpts[1].Y, 100.0);
    // Points after Count keep their place.
    std::vector<TPoint> v = {{0, 0}, {10, 10}, {1000, 1000}};
    FitPointsToRect(v, 2, 0, 0, 5, 5, false);
    EXPECT_EQ(v, (std::vector<TPoint>{{0, 0}, {5, 5}, {1000, 1000}}));
    FitPointsToRect(v, 0, 0, 0, 500, 500, false);
    EXPECT_EQ(v[1], TPoint(5, 5));
}

// ---------------------------------------------------------------------------
// Lines, segments and arcs

TEST(GeometryLineTests, SegmentIntersection) {
    struct Case {
        TDPoint p1, p2, p3, p4;
        bool hit;
        TDPoint q;
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}},
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, {}},    // parallel
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {}},    // collinear overlap: parallel too
        {{0, 0}, {1, 1}, {0, 4}, {4, 0}, false, {}},    // the lines meet beyond the first segment
        {{0, 0}, {4, 0}, {2, 0}, {2, 5}, true, {2, 0}}, // touching at an end counts
        {{0, 0}, {4, 0}, {4, -1}, {4, 1}, true, {4, 0}},
        {{1, 1}, {5, 3}, {1, 3}, {5, 1}, true, {3, 2}},
    };
    for (const auto& c : cases) {
        TDPoint q{-7, -7};
        EXPECT_EQ(SegmentIntersection(c.p1, c.p2, c.p3, c.p4, q), c.hit);
        if (c.hit) {
            EXPECT_NEAR(q.X, c.q.X, 1e-12);
            EXPECT_NEAR(q.Y, c.q.Y, 1e-12);
        } else {
            EXPECT_EQ(q, (TDPoint{-7, -7})); // untouched
        }
    }
}

TEST(GeometryLineTests, SegmentQuadIntersection) {
    const std::array<TDPoint, 4> quad = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    TDPoint q;
    // From the centre to the right: meets the edge Q1Q2.
    ASSERT_TRUE(SegmentQuadIntersection(quad, {5, 5}, {20, 5}, q));
    EXPECT_NEAR(q.X, 10, 1e-12);
    EXPECT_NEAR(q.Y, 5, 1e-12);
    // Across: the first edge in the order Q0Q1, Q1Q2, Q3Q2, Q0Q3 wins (top before bottom).
    ASSERT_TRUE(SegmentQuadIntersection(quad, {5, -5}, {5, 15}, q));
    EXPECT_NEAR(q.Y, 0, 1e-12);
    // Starting on an edge: that point is skipped, the next edge is found.
    ASSERT_TRUE(SegmentQuadIntersection(quad, {5, 0}, {5, 20}, q));
    EXPECT_NEAR(q.Y, 10, 1e-12);
    // Entirely inside: none.
    EXPECT_FALSE(SegmentQuadIntersection(quad, {2, 2}, {8, 8}, q));
    // Ending on an edge only: that end does not count.
    EXPECT_FALSE(SegmentQuadIntersection(quad, {5, 5}, {10, 5}, q));
}

TEST(GeometryLineTests, ProjectionAreaAndOffset) {
    TDPoint f = ProjectPointOnLine({0, 0}, {3, 5}, 0); // horizontal line through the origin
    EXPECT_NEAR(f.X, 3, 1e-12);
    EXPECT_NEAR(f.Y, 0, 1e-12);
    f = ProjectPointOnLine({0, 0}, {0, 2}, 1); // y = x
    EXPECT_NEAR(f.X, 1, 1e-12);
    EXPECT_NEAR(f.Y, 1, 1e-12);
    EXPECT_DOUBLE_EQ(TriangleSignedArea({0, 0}, {4, 0}, {0, 3}), 6.0);
    EXPECT_DOUBLE_EQ(TriangleSignedArea({0, 0}, {0, 3}, {4, 0}), -6.0);
    EXPECT_DOUBLE_EQ(TriangleSignedArea({0, 0}, {1, 1}, {2, 2}), 0.0);
    // The offset carries the line P1P2 through P3, on either side.
    for (const TDPoint& p3 : {TDPoint{3, 4}, TDPoint{7, -2}, TDPoint{-5, 1}}) {
        const TDPoint p1{0, 0}, p2{10, 5};
        double dx, dy;
        PerpendicularOffset(p1, p2, p3, dx, dy);
        EXPECT_NEAR(dx * (p2.X - p1.X) + dy * (p2.Y - p1.Y), 0.0, 1e-9); // perpendicular
        EXPECT_NEAR(TriangleSignedArea({p1.X + dx, p1.Y + dy}, {p2.X + dx, p2.Y + dy}, p3), 0.0, 1e-9);
    }
    double dx = 1, dy = 1;
    PerpendicularOffset({2, 2}, {2, 2}, {5, 5}, dx, dy);
    EXPECT_EQ(dx, 0.0);
    EXPECT_EQ(dy, 0.0);
}

TEST(GeometryLineTests, CurveArc) {
    double start = -1, radius = -1, sweep = -1;
    CalcCurveArcD({0, 0}, {10, 0}, start, radius, sweep, 1);
    EXPECT_DOUBLE_EQ(radius, 5);
    EXPECT_DOUBLE_EQ(start, 180);
    EXPECT_DOUBLE_EQ(sweep, 180);
    CalcCurveArcD({0, 0}, {10, 0}, start, radius, sweep, -1);
    EXPECT_DOUBLE_EQ(start, 180);
    EXPECT_DOUBLE_EQ(sweep, -180);
    CalcCurveArc({0, 0}, {0, 10}, start, radius, sweep, 1);
    EXPECT_DOUBLE_EQ(radius, 5);
    EXPECT_DOUBLE_EQ(start, 90);
    EXPECT_DOUBLE_EQ(sweep, 180);
    // No bend, or no line: the angles are left alone.
    start = sweep = 123;
    CalcCurveArcD({0, 0}, {10, 0}, start, radius, sweep, 0);
    EXPECT_EQ(start, 123);
    EXPECT_EQ(sweep, 123);
    EXPECT_DOUBLE_EQ(radius, 5);
    CalcCurveArcD({3, 3}, {3, 3}, start, radius, sweep, 0.5);
    EXPECT_EQ(start, 123);
    EXPECT_EQ(radius, 0);
}

TEST(GeometryLineTests, CurveArcPassesThroughBothEnds) {
    const TDPoint p1{20, 30}, p2{140, 70};
    double prevAbsSweep = 0;
    for (double curve : {0.2, 0.5, 0.8, 1.0, 1.3, 1.7, -0.2, -0.5, -1.0, -1.5}) {
        double start, radius, sweep;
        CalcCurveArcD(p1, p2, start, radius, sweep, curve);
        EXPECT_EQ(sweep > 0, curve > 0) << curve;
        EXPECT_LT(std::fabs(sweep), 360.0);
        // The centre follows from P1, the radius and the start angle (up is positive).
        const double s = start * kPi / 180, e = (start + sweep) * kPi / 180;
        const double cx = p1.X - radius * std::cos(s), cy = p1.Y + radius * std::sin(s);
        EXPECT_NEAR(cx + radius * std::cos(e), p2.X, 0.05) << curve;
        EXPECT_NEAR(cy - radius * std::sin(e), p2.Y, 0.05) << curve;
        // Curve 1 is the half circle; smaller magnitudes bend further round (the centre
        // moves away from the bulge), larger ones flatten the arc.
        const double a = std::fabs(sweep);
        if (std::fabs(curve) < 1) {
            EXPECT_GT(a, 180.0) << curve;
        } else if (std::fabs(curve) > 1) {
            EXPECT_LT(a, 180.0) << curve;
        }
        if (curve > 0) {
            if (prevAbsSweep > 0) {
                EXPECT_LT(a, prevAbsSweep) << curve;
            }
            prevAbsSweep = a;
        }
    }
}

// ---------------------------------------------------------------------------
// One-purpose routines

TEST(GeometryMiscTests, ConstrainLineEnd) {
    struct Case {
        TPoint in, out;
    } cases[] = {
        {{100, 10}, {100, 0}}, // clearly flat: horizontal
        {{10, 100}, {0, 100}}, // clearly steep: vertical
        {{-100, -10}, {-100, 0}}, {{-10, -100}, {0, -100}},
        {{50, 40}, {50, 50}},                           // right and below, dx >= dy: Y grows
        {{40, 50}, {50, 50}},                           // right and below, dx < dy: X grows
        {{-50, -40}, {-40, -40}},                       // left and above, dx >= dy: X moves in
        {{-40, -50}, {-40, -40}},                       // left and above, dx < dy: Y moves in
        {{-50, 40}, {-50, 50}},                         // left, not above, dx >= dy
        {{-40, 50}, {-50, 50}},                         // left, not above, dx < dy
        {{-30, 0}, {-30, 30}},                          // left on the anchor's row
        {{50, -40}, {50, -50}},                         // above, not left, dx >= dy
        {{40, -50}, {50, -50}},                         // above, not left, dx < dy
        {{0, -20}, {20, -20}},                          // straight above, within the 30-pixel band
        {{0, 20}, {0, 20}},                             // straight below: no change
        {{20, 0}, {20, 0}},                             // right on the anchor's row: no change
        {{0, 0}, {0, 0}},         {{60, 30}, {60, 60}}, // dy = dx - 30 exactly: still the 45-degree rule
        {{61, 30}, {61, 0}},
    };
    for (const auto& c : cases) {
        int32_t x = c.in.X, y = c.in.Y;
        ConstrainLineEnd(0, 0, x, y);
        EXPECT_EQ(TPoint(x, y), c.out) << c.in.X << "," << c.in.Y;
        // The same about another anchor.
        x = c.in.X + 500, y = c.in.Y - 300;
        ConstrainLineEnd(500, -300, x, y);
        EXPECT_EQ(TPoint(x, y), TPoint(c.out.X + 500, c.out.Y - 300));
    }
}

TEST(GeometryMiscTests, SmallHelpers) {
    int32_t l = 0, t = 0, r = 10, b = 20;
    CenterRectInRect(100, 100, 200, 200, l, t, r, b);
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{145, 140, 155, 160}));
    l = 0, t = 0, r = 11, b = 3;
    CenterRectInRect(0, 0, 10, 10, l, t, r, b); // larger than the area: (10 - 11) div 2 = 0
    EXPECT_EQ((std::array{l, t, r, b}), (std::array{0, 3, 11, 6}));

    struct BCase {
        double x, y;
        int32_t expected;
    } bil[] = {{0, 0, 0},          {0.5, 0, 50},    {0, 0.5, 100},
               {0.5, 0.5, 150},    {3.25, 7.0, 25}, {-0.25, 0, 75}, // fraction of a negative value plus 1
               {0.999, 0.999, 299}};
    for (const auto& c : bil)
        EXPECT_EQ(BilinearInterpolate(0, 100, 200, c.x, c.y, 300), c.expected) << c.x;

    EXPECT_EQ(MakeRectangle(1, 2, 3, 4), (TRSRectangle{1, 2, 3, 4}));
    EXPECT_EQ(RectToBounds({10, 20, 15, 40}), TRect(10, 20, 5, 20));
}

// Projects the rectangle W x H, turned in space and pushed away from a pinhole camera of
// the given focal length, into the image; P1..P4 go round the rectangle from top-left.
std::array<TDPoint, 4> ProjectRectangle(double W, double H, double ax, double ay, double f, TDPoint c) {
    std::array<TDPoint, 4> out;
    const double corners[4][2] = {{-W / 2, -H / 2}, {W / 2, -H / 2}, {W / 2, H / 2}, {-W / 2, H / 2}};
    for (int i = 0; i < 4; ++i) {
        double x = corners[i][0], y = corners[i][1], z = 0;
        const double x1 = x * std::cos(ay) + z * std::sin(ay), z1 = -x * std::sin(ay) + z * std::cos(ay);
        const double y2 = y * std::cos(ax) - z1 * std::sin(ax), z2 = y * std::sin(ax) + z1 * std::cos(ax);
        x = x1 + 10, y = y2 - 5, z = z2 + 1000;
        out[i] = {c.X + f * x / z, c.Y + f * y / z};
    }
    return out;
}

TEST(GeometryMiscTests, PerspectiveAspectRatio) {
    struct Case {
        double w, h, ax, ay;
    } cases[] = {{300, 200, 0.4, 0.3}, {200, 300, -0.3, 0.5}, {400, 100, 0.6, -0.2}};
    for (const auto& c : cases) {
        const TDPoint centre{320, 240};
        const auto p = ProjectRectangle(c.w, c.h, c.ax, c.ay, 800, centre);
        EXPECT_NEAR(CalcPerspectiveAspectRatio(p[0].X, p[0].Y, p[1].X, p[1].Y, p[2].X, p[2].Y, p[3].X, p[3].Y,
                                               centre.X, centre.Y),
                    c.w / c.h, 1e-9);
    }
    // Seen straight on there are no vanishing points: the ratio of the sides.
    EXPECT_NEAR(CalcPerspectiveAspectRatio(0, 0, 300, 0, 300, 100, 0, 100, 150, 50), 3.0, 1e-12);
    // Degenerate quadrilaterals give a finite answer, 0 when nothing can be measured.
    EXPECT_EQ(CalcPerspectiveAspectRatio(5, 5, 5, 5, 5, 5, 5, 5, 0, 0), 0.0);
    EXPECT_TRUE(std::isfinite(CalcPerspectiveAspectRatio(0, 0, 1, 1, 2, 2, 3, 3, 0, 0)));
}

} // namespace rsgeometry_test
