// Staircase smoothing of traced pixel outlines: the worked cases (rectangle, triangle,
// reversals, capacity) and what the layers do with the result.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "rsstaircase.h"

namespace rs {
namespace staircase_test {

// A closed walk from Start through single steps ('L', 'R', 'U', 'D' with a repeat count
// before each letter, e.g. "10R5D"); the last step returns to Start.
std::vector<TPoint> Walk(TPoint Start, const std::string& Steps) {
    std::vector<TPoint> pts{Start};
    int count = 0;
    for (char c : Steps) {
        if (c >= '0' && c <= '9') {
            count = count * 10 + (c - '0');
            continue;
        }
        for (int i = 0; i < std::max(count, 1); ++i) {
            TPoint p = pts.back();
            p.X += c == 'R' ? 1 : c == 'L' ? -1 : 0;
            p.Y += c == 'D' ? 1 : c == 'U' ? -1 : 0;
            pts.push_back(p);
        }
        count = 0;
    }
    EXPECT_EQ(pts.back(), Start) << "the walk must close";
    pts.pop_back();
    return pts;
}

std::vector<TRSJaggedPoint> Coded(const std::vector<TPoint>& Pts) {
    std::vector<TRSJaggedPoint> out;
    for (size_t i = 0; i < Pts.size(); ++i)
        out.push_back({Pts[i].X, Pts[i].Y, JaggedStepCode(Pts[i], Pts[(i + 1) % Pts.size()])});
    return out;
}

// Smoothing with the callers' capacity and division.
std::vector<TPoint> Smooth(const std::vector<TPoint>& Pts, int32_t* Result = nullptr) {
    const auto in = Coded(Pts);
    std::vector<TPoint> out(Pts.size());
    const int32_t n = SmoothJaggedPolygon(in, out);
    if (Result)
        *Result = n;
    std::vector<TPoint> px;
    for (int32_t i = 0; i < n; ++i)
        px.emplace_back(out[i].X / 32, out[i].Y / 32);
    return px;
}

std::string Str(const std::vector<TPoint>& P) {
    std::string s;
    for (const TPoint& p : P)
        s += "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + ") ";
    return s;
}

TEST(Staircase, StepCodes) {
    EXPECT_EQ(JaggedStepCode({0, 0}, {0, 1}), 2);
    EXPECT_EQ(JaggedStepCode({0, 1}, {0, 0}), -2);
    EXPECT_EQ(JaggedStepCode({0, 0}, {1, 0}), -1); // right, same y
    EXPECT_EQ(JaggedStepCode({1, 0}, {0, 0}), -1); // left, same y
    EXPECT_EQ(JaggedStepCode({0, 0}, {1, 1}), 1);
}

TEST(Staircase, RectangleGivesItsCornersAndTheLastStep) {
    // traced from the top-left corner, going right
    const auto rect = Walk({10, 10}, "20R8D20L8U");
    int32_t n = 0;
    const auto v = Smooth(rect, &n);
    EXPECT_EQ(n, 5) << Str(v);
    EXPECT_EQ(v, (std::vector<TPoint>{{10, 10}, {30, 10}, {30, 18}, {10, 18}, {10, 11}})) << Str(v);
}

TEST(Staircase, TriangleKeepsItsSlantedSideAsOneSegment) {
    // from (20, 20) alternately left and up to (10, 10), right to (20, 10), down
    const auto tri = Walk({20, 20}, "LULULULULULULULULULU10R10D");
    int32_t n = 0;
    const auto v = Smooth(tri, &n);
    EXPECT_EQ(n, 4) << Str(v);
    EXPECT_EQ(v, (std::vector<TPoint>{{20, 20}, {10, 10}, {20, 10}, {20, 19}})) << Str(v);
}

TEST(Staircase, OtherStaircaseDirectionsKeepAVertexForAboutEveryTwoSteps) {
    // right and down from (0, 0) to (10, 10), then left and up along the box
    const auto tri = Walk({0, 0}, "RDRDRDRDRDRDRDRDRDRD10L10U");
    int32_t n = 0;
    const auto v = Smooth(tri, &n);
    ASSERT_GT(n, 2) << Str(v);
    int onDiagonal = 0;
    for (const TPoint& p : v)
        if (p.X > 1 && p.X < 9 && std::abs(p.X - p.Y) <= 1)
            ++onDiagonal;
    EXPECT_GE(onDiagonal, 7) << Str(v); // (1, 1) ... (9, 9): one per step pair
    EXPECT_LE(n, 20) << Str(v);
}

TEST(Staircase, AReversalOfVerticalStepsIsRefused) {
    // a step up directly followed by a step down
    const auto spike = Walk({0, 0}, "UD2R1D2L1U");
    int32_t n = 0;
    Smooth(spike, &n);
    EXPECT_EQ(n, -1);
    // a step left followed by a step right carries -1 twice: no reversal
    const auto flat = Walk({0, 0}, "LR4R3D4L3U");
    Smooth(flat, &n);
    EXPECT_NE(n, -1);
}

TEST(Staircase, CapacityAndBadInput) {
    const auto rect = Coded(Walk({0, 0}, "20R8D20L8U"));
    std::vector<TPoint> out(5); // five vertices need room for six
    EXPECT_EQ(SmoothJaggedPolygon(rect, out), -1);
    out.resize(6);
    EXPECT_EQ(SmoothJaggedPolygon(rect, out), 5);
    EXPECT_EQ(SmoothJaggedPolygon(rect, std::span<TPoint>()), -1);
    EXPECT_EQ(SmoothJaggedPolygon(std::span<const TRSJaggedPoint>(), out), -1);
    auto bad = rect;
    bad[3].Code = 3;
    EXPECT_EQ(SmoothJaggedPolygon(bad, out), -1);
    bad = rect;
    bad[0].X = 1 << 30;
    EXPECT_EQ(SmoothJaggedPolygon(bad, out), -1);
}

TEST(Staircase, LongStraightRunsAreOneSegment) {
    // runs far beyond 2,000 cracks
    const auto rect = Walk({0, 0}, "3000R2500D3000L2500U");
    int32_t n = 0;
    const auto v = Smooth(rect, &n);
    EXPECT_EQ(v, (std::vector<TPoint>{{0, 0}, {3000, 0}, {3000, 2500}, {0, 2500}, {0, 1}})) << Str(v);
}

TEST(Staircase, SmoothJaggedPointsReplacesOnlyAUsableResult) {
    auto pts = Walk({20, 20}, "LULULULULULULULULULU10R10D");
    EXPECT_TRUE(SmoothJaggedPoints(pts));
    EXPECT_EQ(pts, (std::vector<TPoint>{{20, 20}, {10, 10}, {20, 10}, {20, 19}}));
    auto spike = Walk({0, 0}, "UD2R1D2L1U");
    const auto before = spike;
    EXPECT_FALSE(SmoothJaggedPoints(spike));
    EXPECT_EQ(spike, before);
}

// A digital disc's border: every output vertex lies within a pixel of the traced border.
TEST(Staircase, DiscBorderVerticesStayOnTheBorder) {
    // walk the border of the disc of radius 20 clockwise along pixel corners
    const int r = 20;
    auto inside = [&](int x, int y) { return (x + 0.5) * (x + 0.5) + (y + 0.5) * (y + 0.5) <= r * r; };
    std::vector<TPoint> pts;
    // corner walk: start at the top-left corner of the topmost-leftmost pixel
    int sx = 0, sy = -r;
    while (!inside(sx, sy))
        ++sy;
    while (inside(sx - 1, sy))
        --sx;
    TPoint p(sx, sy);
    int dir = 0; // 0 right, 1 down, 2 left, 3 up
    const int dx[] = {1, 0, -1, 0}, dy[] = {0, 1, 0, -1};
    // the pixel to the right of the direction of travel (outside) and to the left (inside)
    auto pixelAhead = [&](TPoint c, int d, bool left) {
        // pixel whose corner is c, lying ahead on the left or the right of direction d
        static const int lx[4] = {0, -1, -1, 0}, ly[4] = {0, 0, -1, -1};
        static const int rx[4] = {0, 0, -1, -1}, ry[4] = {-1, 0, 0, -1};
        return left ? TPoint(c.X + lx[d], c.Y + ly[d]) : TPoint(c.X + rx[d], c.Y + ry[d]);
    };
    for (int guard = 0; guard < 100000; ++guard) {
        pts.push_back(p);
        // keep the inside on the right: turn right when the right-ahead pixel is inside
        // and the left-ahead one outside; left-hand pixel inside means turn left
        for (int t : {1, 0, 3, 2}) {
            const int d = (dir + t) % 4;
            const TPoint in = pixelAhead(p, d, false), out = pixelAhead(p, d, true);
            if (inside(in.X, in.Y) && !inside(out.X, out.Y)) {
                dir = d;
                break;
            }
        }
        p = TPoint(p.X + dx[dir], p.Y + dy[dir]);
        if (p == pts.front())
            break;
    }
    ASSERT_GT(pts.size(), 100u);
    auto smoothed = pts;
    ASSERT_TRUE(SmoothJaggedPoints(smoothed));
    EXPECT_LT(smoothed.size(), pts.size() / 2);
    for (const TPoint& v : smoothed) {
        int best = INT32_MAX;
        for (const TPoint& q : pts)
            best = std::min(best, std::abs(q.X - v.X) + std::abs(q.Y - v.Y));
        EXPECT_LE(best, 1) << v.X << "," << v.Y;
    }
}

} // namespace staircase_test
} // namespace rs
