/*
 * Answers plane-geometry questions on integer and real coordinates: whether a point hits a shape,
 * how far away it is, and where points land after rotating, fitting or centring. The distance
 * routines for rectangles, polylines and ellipses break the shape into segments and take the
 * smallest PointToSegmentDistance. The rotations of points share TRotation, whose sign makes
 * positive angles turn counter-clockwise with y pointing down. Integer routines mostly calculate
 * in 64 bits or reals and narrow the result at the end. Nothing is remembered between calls;
 * results come back as return values or through reference parameters.
 */
#include "rsgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <type_traits>

#include "rsmath.h"
#include "rsutils_sys.h"

namespace rs {

namespace {

// Stands for out of reach in the segment and polyline distances. It is finite, so minimums and
// comparisons keep working.
constexpr double kFarAway = 1000000.0;
// Starting value of the rectangle and ellipse searches, larger than kFarAway so that even a
// segment out of reach replaces it.
constexpr double kNoDistance = 2147483647.0;
constexpr int64_t kSegmentEndLimit = 45000;
constexpr int64_t kMaxEllipseVertices = 65536;

// A 64-bit or real result brought into the 32-bit range (saturating, NaN gives 0).
int32_t Sat32(int64_t V) {
    return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}

// The number of leading elements a routine may touch: Count limited to 0..Size.
size_t Leading(int32_t Count, size_t Size) {
    if (Count <= 0)
        return 0;
    return std::min(static_cast<size_t>(Count), Size);
}

// Sine and cosine of the screen rotation by Angle degrees (t = -Angle * pi / 180), in
// extended precision.
struct TRotation {
    long double S;
    long double C;
    explicit TRotation(double Angle) {
        const long double t = -static_cast<long double>(Angle) * std::numbers::pi_v<long double> / 180.0L;
        S = std::sin(t);
        C = std::cos(t);
    }
    // At Angle 90, S is -1 and C practically 0: the offset (10, 0) becomes (0, -10), which is up
    // on the screen.
    long double X(long double dx, long double dy) const { return C * dx - S * dy; }
    long double Y(long double dx, long double dy) const { return S * dx + C * dy; }
};

double Sqr(double V) {
    return V * V;
}

bool Within(int64_t V, int64_t Lo, int64_t Hi) {
    return Lo <= V && V <= Hi;
}

// Angle of the direction From -> To in degrees, measured on the coordinates times 1000
// rounded to integers (the precision curved lines keep their arcs in).
double MilliLineAngleDeg(const TDPoint& From, const TDPoint& To) {
    auto m = [](double V) { return static_cast<double>(Round(V * 1000.0)); };
    return RadToDeg(LineAngle(m(From.X), m(From.Y), m(To.X), m(To.Y)));
}

} // namespace

// ---------------------------------------------------------------------------
// Point and rectangle tests

bool PointInRectXY(int32_t X, int32_t Y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    // All four edges belong to the rectangle, so one with Left = Right and Top = Bottom still
    // contains its single point. With swapped edges it contains nothing.
    return Left <= X && X <= Right && Top <= Y && Y <= Bottom;
}

bool PointInRect(int32_t X, int32_t Y, const TRect& Rect) {
    return PointInRectXY(X, Y, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
}

bool PointInEllipse(int32_t X, int32_t Y, const TRect& Rect) {
    const double rx = (static_cast<double>(Rect.Right) - Rect.Left) / 2.0;
    const double ry = (static_cast<double>(Rect.Bottom) - Rect.Top) / 2.0;
    // A flat ellipse contains nothing, and leaving here avoids a division by zero. Swapped edges
    // give the same answer as ordered ones, since the radii only enter squared.
    if (rx == 0.0 || ry == 0.0)
        return false;
    const double cx = (static_cast<double>(Rect.Left) + Rect.Right) / 2.0;
    const double cy = (static_cast<double>(Rect.Top) + Rect.Bottom) / 2.0;
    return Sqr((X - cx) / rx) + Sqr((Y - cy) / ry) <= 1.0;
}

bool RectsOverlap(const TRect& A, const TRect& B) {
    // Strict comparisons: rectangles that only share an edge do not overlap. Spans of 0..10 and
    // 10..20 give false here, while RectsIntersect accepts them.
    return A.Left < B.Right && B.Left < A.Right && A.Top < B.Bottom && B.Top < A.Bottom;
}

bool RectsIntersect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Left, int32_t Top, int32_t Right,
                    int32_t Bottom) {
    // The first rectangle may have its corners in any order; the second needs Left <= Right and
    // Top <= Bottom.
    return !(std::max(X1, X2) < Left || Right < std::min(X1, X2) || std::max(Y1, Y2) < Top ||
             Bottom < std::min(Y1, Y2));
}

bool RectInsideWithTolerance(const TRect& A, const TRect& B, double Tolerance) {
    // The slack is a fraction of A's own size and widens B on each side: with A 100 wide and
    // Tolerance 0.1, A may stick out by 10.
    const int64_t tx = Trunc((static_cast<double>(A.Right) - A.Left) * Tolerance);
    const int64_t ty = Trunc(Tolerance * (static_cast<double>(A.Bottom) - A.Top));
    const int64_t l = static_cast<int64_t>(B.Left) - tx, r = static_cast<int64_t>(B.Right) + tx;
    const int64_t t = static_cast<int64_t>(B.Top) - ty, b = static_cast<int64_t>(B.Bottom) + ty;
    return Within(A.Left, l, r) && Within(A.Right, l, r) && Within(A.Top, t, b) && Within(A.Bottom, t, b);
}

int32_t ClassifyRectInArea(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t L, int32_t T, int32_t R,
                           int32_t B) {
    const bool inL = Within(L, X1, X2), inR = Within(R, X1, X2);
    const bool inT = Within(T, Y1, Y2), inB = Within(B, Y1, Y2);
    if (((inL != inR) && (inT || inB)) || ((inL || inR) && (inT != inB)))
        return 1;
    if (inL && inR && inT && inB)
        return 2;
    return 0;
}

bool PointsEqual(const TPoint& A, const TPoint& B) {
    return A.X == B.X && A.Y == B.Y;
}

bool RectsEqual(const TRect& A, const TRect& B) {
    return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

bool DPointsEqual(const TDPoint& A, const TDPoint& B) {
    return A.X == B.X && A.Y == B.Y;
}

// ---------------------------------------------------------------------------
// Distances

double PointDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    // Differences reach 33 bits: square them as reals, which is exact enough and cannot wrap.
    const double dx = static_cast<double>(X2) - X1, dy = static_cast<double>(Y2) - Y1;
    return std::sqrt(dx * dx + dy * dy);
}

double DPointDistance(double X1, double Y1, double X2, double Y2) {
    return std::sqrt(Sqr(X2 - X1) + Sqr(Y2 - Y1));
}

double PointToLineDistance(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    if (X1 == X2 && Y1 == Y2)
        return PointDistance(X, Y, X1, Y1);
    // The line as a*x + b*y + c = 0; dividing by the length of (a, b) gives the distance. For the
    // line (0,0)-(10,0) and the point (3,4), a = 0, b = 10 and c = 0, so 40 / 10 = 4.
    const double a = static_cast<double>(Y1) - Y2, b = static_cast<double>(X2) - X1;
    const double c = static_cast<double>(X1) * Y2 - static_cast<double>(X2) * Y1;
    return std::fabs(a * X + b * Y + c) / std::sqrt(a * a + b * b);
}

double PointToSegmentDistance(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    if (X1 == X2 && Y1 == Y2)
        return PointDistance(X, Y, X1, Y1);
    const double ex = static_cast<double>(X2) - X1, ey = static_cast<double>(Y2) - Y1;
    // The place of the point's foot along the segment, 0 at the first end and 1 at the second. For
    // (0,0)-(10,0) the point (13,4) has t = 1.3 and is measured to (10,0), giving 5.
    const double t =
        ((static_cast<double>(Y) - Y1) * ey + (static_cast<double>(X) - X1) * ex) / (ex * ex + ey * ey);
    double d;
    if (t > 1.0) {
        // Beyond an end, a point more than 45,000 off on either axis is reported as kFarAway and
        // not measured. The limit does not apply between the ends.
        const bool near = std::llabs(static_cast<int64_t>(X) - X2) <= kSegmentEndLimit &&
                          std::llabs(static_cast<int64_t>(Y) - Y2) <= kSegmentEndLimit;
        d = near ? PointDistance(X, Y, X2, Y2) : kFarAway;
    } else if (t >= 0.0) {
        d = PointToLineDistance(X, Y, X1, Y1, X2, Y2);
    } else {
        const bool near = std::llabs(static_cast<int64_t>(X1) - X) <= kSegmentEndLimit &&
                          std::llabs(static_cast<int64_t>(Y1) - Y) <= kSegmentEndLimit;
        d = near ? PointDistance(X, Y, X1, Y1) : kFarAway;
    }
    return std::isfinite(d) ? d : kFarAway;
}

// Distance of P3 from the endless line through P1 and P2, as the height of their triangle: twice
// the area by Heron's formula over the base a. With (0,0), (3,0), (0,4) the sides are 3, 5 and 4,
// s is 6, the area 6 and the result 4.
double PointToLineDistanceD(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3) {
    const double a = DPointDistance(P1.X, P1.Y, P2.X, P2.Y);
    const double b = DPointDistance(P2.X, P2.Y, P3.X, P3.Y);
    const double c = DPointDistance(P3.X, P3.Y, P1.X, P1.Y);
    if (a == 0.0)
        return c;
    const double s = (a + b + c) / 2.0;
    // Rounding may leave the product of a flat triangle slightly negative.
    const double area = std::sqrt(std::max(0.0, s * (s - a) * (s - b) * (s - c)));
    return 2.0 * area / a;
}

double DistanceToRectBorder(int32_t X, int32_t Y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                            bool Filled, int32_t PenWidth) {
    double result = kNoDistance;
    const int32_t h = std::max(PenWidth / 2, 0);
    // The pen's thickness is imitated by measuring copies of the whole rectangle shifted by k on
    // both axes: PenWidth 5 gives h = 2 and shifts from -2 to 2. Filled needs the point inside
    // just one of the copies.
    for (int32_t k = -h; k <= h; ++k) {
        const int32_t l = Sat32(int64_t{Left} + k), t = Sat32(int64_t{Top} + k);
        const int32_t r = Sat32(int64_t{Right} + k), b = Sat32(int64_t{Bottom} + k);
        if (Filled && PointInRectXY(X, Y, l, t, r, b))
            return 0.0;
        result = std::min({result, PointToSegmentDistance(X, Y, l, t, r, t),
                           PointToSegmentDistance(X, Y, r, t, r, b), PointToSegmentDistance(X, Y, r, b, l, b),
                           PointToSegmentDistance(X, Y, l, b, l, t)});
    }
    return result;
}

double DistanceToPolyline(int32_t X, int32_t Y, std::span<const TPoint> Points, int32_t Count,
                          int32_t OriginX, int32_t OriginY, int32_t OffsetX, int32_t OffsetY, double ScaleX,
                          double ScaleY, int32_t PenWidth, bool Closed) {
    // Starting at kFarAway caps the result, and it is also the answer for an empty list or an open
    // line of one point.
    double result = kFarAway;
    const size_t n = Leading(Count, Points.size());
    if (n == 0)
        return result;
    auto map = [&](const TPoint& P) {
        // Measuring happens after the mapping: X = 30 with OriginX 10, ScaleX 2 and OffsetX 5
        // becomes 45. PenWidth is therefore in target units and is not scaled.
        return TPoint(RoundToInt32((static_cast<double>(P.X) - OriginX) * ScaleX + OffsetX),
                      RoundToInt32((static_cast<double>(P.Y) - OriginY) * ScaleY + OffsetY));
    };
    const int32_t h = PenWidth > 1 ? PenWidth / 2 : 0;
    auto measure = [&](const TPoint& A, const TPoint& B) {
        result = std::min(result, PointToSegmentDistance(X, Y, A.X, A.Y, B.X, B.Y));
        // Copies are shifted along x and along y separately, so that both steep and flat segments
        // gain width.
        for (int32_t k = -h; k <= h; ++k) {
            if (k == 0)
                continue;
            const int32_t ax = Sat32(int64_t{A.X} + k), bx = Sat32(int64_t{B.X} + k);
            const int32_t ay = Sat32(int64_t{A.Y} + k), by = Sat32(int64_t{B.Y} + k);
            result = std::min({result, PointToSegmentDistance(X, Y, ax, A.Y, bx, B.Y),
                               PointToSegmentDistance(X, Y, A.X, ay, B.X, by)});
        }
    };
    const TPoint first = map(Points[0]);
    TPoint prev = first;
    for (size_t i = 1; i < n; ++i) {
        const TPoint cur = map(Points[i]);
        measure(prev, cur);
        prev = cur;
    }
    // For a single point this measures the segment from the point to itself, which is the plain
    // distance to it.
    if (Closed)
        measure(prev, first);
    return result;
}

double DistanceToEllipse(int32_t X, int32_t Y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                         bool Filled, int32_t PenWidth) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    double result = kNoDistance;
    const int64_t w = int64_t{Right} - Left, hgt = int64_t{Bottom} - Top;
    const int32_t dx = Sat32(int64_t{X} - Left - w / 2), dy = Sat32(int64_t{Y} - Top - hgt / 2);
    const int32_t pen = std::max(PenWidth / 2, 0);
    for (int32_t k = -pen; k <= pen; ++k) {
        const int64_t rx = w / 2 + k, ry = hgt / 2 + k;
        // About one vertex per unit of the circumference, taken from the smaller radius: radii of
        // 100 give 628 for a filled ellipse. An outline makes do with an eighth, 78, because
        // chords bridge the gaps.
        int64_t n = Trunc(static_cast<double>(std::min(rx, ry)) * kTwoPi);
        if (!Filled)
            n >>= 3;
        // Past 65,536 vertices the chords lie within a billionth of the radius of the curve:
        // more would only make huge ellipses slow to hit-test.
        n = std::clamp<int64_t>(n, 2, kMaxEllipseVertices);
        auto vertex = [&](int64_t j) {
            const double a = kTwoPi * static_cast<double>(j) / static_cast<double>(n);
            return TPoint(TruncToInt32(static_cast<double>(rx) * std::cos(a)),
                          TruncToInt32(static_cast<double>(ry) * std::sin(a)));
        };
        TPoint prev(Sat32(rx), 0);
        for (int64_t j = 1; j < n; ++j) {
            const TPoint v = vertex(j);
            // A filled ellipse is measured against spokes from the centre to the curve. Cutting
            // off the fraction makes a point less than 1 unit from a spoke count as hit.
            if (Filled)
                result = std::min(result,
                                  static_cast<double>(Trunc(PointToSegmentDistance(dx, dy, 0, 0, v.X, v.Y))));
            else
                result = std::min(result, PointToSegmentDistance(dx, dy, prev.X, prev.Y, v.X, v.Y));
            prev = v;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Angles

void NormalizeAngle(double& A) {
    // fmod is exact, so this equals adding or subtracting 360 until the value is in range,
    // without looping on huge values.
    A = std::fmod(A, 360.0);
    if (A < 0.0)
        A += 360.0;
    if (A >= 360.0)
        A -= 360.0; // a tiny negative value plus 360 rounds to 360
}

void NormalizeAngleInt(int32_t& A) {
    // The remainder keeps the sign of A, so one correction is enough: -450 gives -90, then 270.
    A %= 360;
    if (A < 0)
        A += 360;
}

void NormalizeAngleSigned(double& A) {
    // The result lies in -180..180 with both ends possible: 270 becomes -90, while 180 and -180
    // stay as they are.
    A = std::fmod(A, 360.0);
    if (A > 180.0)
        A -= 360.0;
    if (A < -180.0)
        A += 360.0;
}

void NormalizeAngleSignedInt(int32_t& A) {
    A %= 360;
    if (A > 180)
        A -= 360;
    if (A < -180)
        A += 360;
}

double NegateAngle(double A) {
    double r = -A;
    NormalizeAngleSigned(r);
    return r;
}

double ReduceAngle(double A) {
    // The sign stays, unlike in NormalizeAngle: -450 gives -90.
    return std::fmod(A, 360.0);
}

// ---------------------------------------------------------------------------
// Rotation

void RotatePoints(std::span<TPoint> Points, int32_t Count, double Angle, int32_t CenterX, int32_t CenterY) {
    const TRotation rot(Angle);
    const size_t n = Leading(Count, Points.size());
    for (size_t i = 0; i < n; ++i) {
        // Both offsets are taken before X is overwritten, since the new Y depends on the old X.
        const long double dx = static_cast<long double>(Points[i].X) - CenterX;
        const long double dy = static_cast<long double>(Points[i].Y) - CenterY;
        Points[i].X = Sat32(int64_t{CenterX} + Round(static_cast<double>(rot.X(dx, dy))));
        Points[i].Y = Sat32(int64_t{CenterY} + Round(static_cast<double>(rot.Y(dx, dy))));
    }
}

void RotateDPoints(std::span<TDPoint> Points, double Angle, double CenterX, double CenterY) {
    const TRotation rot(Angle);
    for (TDPoint& p : Points) {
        const long double dx = static_cast<long double>(p.X) - CenterX;
        const long double dy = static_cast<long double>(p.Y) - CenterY;
        p.X = static_cast<double>(CenterX + rot.X(dx, dy));
        p.Y = static_cast<double>(CenterY + rot.Y(dx, dy));
    }
}

void RotatePointsAroundCentroid(std::span<TDPoint> Points, double Angle) {
    TDPoint c;
    PolygonCentroid(Points, c);
    RotateDPoints(Points, Angle, c.X, c.Y);
}

void RotatePointInt(int32_t& X, int32_t& Y, int32_t CenterX, int32_t CenterY, double Angle) {
    const TRotation rot(Angle);
    const long double dx = static_cast<long double>(X) - CenterX;
    const long double dy = static_cast<long double>(Y) - CenterY;
    // Cuts the rotated offset off towards zero where RotatePoints rounds it: 9.9 gives 9 here and
    // 10 there.
    X = Sat32(int64_t{CenterX} + Trunc(static_cast<double>(rot.X(dx, dy))));
    Y = Sat32(int64_t{CenterY} + Trunc(static_cast<double>(rot.Y(dx, dy))));
}

void RotateDPoint(double& X, double& Y, double CenterX, double CenterY, double Angle) {
    const TRotation rot(Angle);
    const long double dx = static_cast<long double>(X) - CenterX;
    const long double dy = static_cast<long double>(Y) - CenterY;
    X = static_cast<double>(CenterX + rot.X(dx, dy));
    Y = static_cast<double>(CenterY + rot.Y(dx, dy));
}

void RotateSegmentAroundMidpoint(const TDPoint& P1, const TDPoint& P2, double Angle, TDPoint& Q1,
                                 TDPoint& Q2) {
    const double mx = (P1.X + P2.X) / 2.0, my = (P1.Y + P2.Y) / 2.0;
    // Working on copies lets Q1 and Q2 be the same variables as P1 and P2.
    TDPoint a = P1, b = P2;
    RotateDPoint(a.X, a.Y, mx, my, Angle);
    RotateDPoint(b.X, b.Y, mx, my, Angle);
    Q1 = a;
    Q2 = b;
}

void CalcRotatedSize(int32_t W, int32_t H, double Angle, TSize& Size) {
    if (Angle == 0.0) {
        Size = {W, H};
        return;
    }
    const double a = DegToRad(Angle);
    const double c = std::cos(a), s = std::sin(a);
    // Size of the upright box around the turned rectangle; the absolute values make it work in
    // every quadrant. 100 x 50 at 90 degrees gives 50 x 100.
    Size = {RoundToInt32(std::fabs(W * c) + std::fabs(H * s)),
            RoundToInt32(std::fabs(W * s) + std::fabs(H * c))};
}

void CalcRotatedRectSize(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Angle, TSize& Size) {
    const double w = static_cast<double>(X1) - X2, h = static_cast<double>(Y1) - Y2;
    const double a = DegToRad(-Angle);
    const double c = std::cos(a), s = std::sin(a);
    // Only absolute values enter, so the corners may come in any order. Fractions are cut off
    // here, while CalcRotatedSize rounds.
    Size = {TruncToInt32(std::fabs(c * w) + std::fabs(s * h)),
            TruncToInt32(std::fabs(w * s) + std::fabs(h * c))};
}

void CalcRotatedBounds(const TDRect& Rect, const TDPoint& Centre, double Angle, TDRect& Bounds) {
    TDPoint corners[4] = {
        {Rect.Left, Rect.Top}, {Rect.Right, Rect.Top}, {Rect.Right, Rect.Bottom}, {Rect.Left, Rect.Bottom}};
    for (TDPoint& p : corners)
        RotateDPoint(p.X, p.Y, Centre.X, Centre.Y, Angle);
    TDRect b{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
    for (const TDPoint& p : corners) {
        b.Left = std::min(b.Left, p.X);
        b.Right = std::max(b.Right, p.X);
        b.Top = std::min(b.Top, p.Y);
        b.Bottom = std::max(b.Bottom, p.Y);
    }
    // Written last, so Bounds may be the same variable as Rect.
    Bounds = b;
}

void CalcRotatedBoundsSize(int32_t W, int32_t H, const TDPoint& Centre, double Angle, int32_t& Width,
                           int32_t& Height) {
    TDRect b;
    // The box runs between the outer pixels, 0 to W - 1, and the 1 is added back after turning:
    // 100 x 50 at 90 degrees spans 49 x 99 and gives 50 x 100. Centre moves the box but does not
    // affect its size beyond rounding.
    CalcRotatedBounds({0.0, 0.0, W - 1.0, H - 1.0}, Centre, Angle, b);
    Width = RoundToInt32(b.Right - b.Left + 1.0);
    Height = RoundToInt32(b.Bottom - b.Top + 1.0);
}

void CalcRotatedBoundsSizeD(int32_t W, int32_t H, double Angle, std::array<double, 2>& Size) {
    TDRect b;
    CalcRotatedBounds({0.0, 0.0, W - 1.0, H - 1.0}, {(W - 1.0) / 2.0, (H - 1.0) / 2.0}, Angle, b);
    Size = {b.Right - b.Left + 1.0, b.Bottom - b.Top + 1.0};
}

double CalcRotatedAspectRatio(double R, double Angle) {
    // The angle is rounded to whole degrees here, so 179.7 also counts as a half turn and returns
    // R unchanged.
    if (R == 0.0 || Round(Angle) % 180 == 0)
        return R;
    if (Angle == 90.0 || Angle == 270.0)
        return 1.0 / R;
    int32_t w = 0, h = 0;
    // The remaining angles turn a box 1000 high and R * 1000 wide and compare its sides: R = 2 at
    // 45 degrees gives 2121 x 2121, so 1.0.
    CalcRotatedBoundsSize(RoundToInt32(R * 1000.0), 1000, {0.0, 0.0}, Angle, w, h);
    return h == 0 ? R : static_cast<double>(w) / h;
}

// ---------------------------------------------------------------------------
// Points at angles

void OffsetPointByAngle(const TPoint& P, TPoint& Q, double Distance, double Angle) {
    const TRotation rot(Angle);
    // TRotation already carries the minus sign for the downward y axis, so S is added: a Distance
    // of 10 at 90 degrees leads to P.Y - 10.
    Q = TPoint(Sat32(int64_t{P.X} + Trunc(static_cast<double>(rot.C * Distance))),
               Sat32(int64_t{P.Y} + Trunc(static_cast<double>(rot.S * Distance))));
}

void PointOnEllipse(const TPoint& Centre, TPoint& Q, double RadiusX, double RadiusY, double Angle) {
    const TRotation rot(Angle);
    // Angle is the parameter of the ellipse, which in general is not the direction seen from the
    // centre. Radii 100 and 50 at 45 degrees give the offset (70, -35), a direction of about 27
    // degrees.
    Q = TPoint(Sat32(int64_t{Centre.X} + Trunc(static_cast<double>(rot.C * RadiusX))),
               Sat32(int64_t{Centre.Y} + Trunc(static_cast<double>(rot.S * RadiusY))));
}

void DPointOnEllipse(const TDPoint& Centre, TDPoint& Q, double RadiusX, double RadiusY, double Angle) {
    const TRotation rot(Angle);
    Q = {static_cast<double>(Centre.X + rot.C * RadiusX), static_cast<double>(Centre.Y + rot.S * RadiusY)};
}

void RectBorderPointAtAngle(const TRect& Rect, TPoint& P, double Angle) {
    constexpr double pi = std::numbers::pi;
    double q = std::fmod(DegToRad(Angle), 2.0 * pi);
    if (q > pi)
        q -= 2.0 * pi;
    if (q <= -pi)
        q += 2.0 * pi;
    const double w = static_cast<double>(Rect.Right) - Rect.Left,
                 h = static_cast<double>(Rect.Bottom) - Rect.Top;
    const double cx = Rect.Left + w / 2.0, cy = Rect.Top + h / 2.0;
    // The angle of the diagonal separates the sides: sector 1 is right, 2 top, 3 left and 4
    // bottom. For a 100 x 50 rectangle at the origin it is about 26.6 degrees, so 45 degrees falls
    // on the top side, at x = 50 + 25 = 75.
    const double d = std::atan2(h, w);
    int sector;
    if (-d < q && q <= d)
        sector = 1;
    else if (d < q && q <= pi - d)
        sector = 2;
    else if (q > pi - d || q <= -(pi - d))
        sector = 3;
    else
        sector = 4;
    // tan(q) brings its own sign, so two sign pairs serve four sides; sy is the opposite of sx
    // because y grows downwards.
    const double sx = sector <= 2 ? 1.0 : -1.0, sy = -sx;
    double x, y;
    if (sector == 1 || sector == 3) {
        x = cx + (w / 2.0) * sx;
        y = cy + (w / 2.0) * sy * std::tan(q);
    } else {
        x = cx + (h / (2.0 * std::tan(q))) * sx;
        y = cy + (h / 2.0) * sy;
    }
    P = TPoint(RoundToInt32(x), RoundToInt32(y));
}

// Finds the ends of the line through the centre of Rect, running from P1 to P2 in the direction of
// Angle. Flat lines are first cut at the left and right sides, steep ones at the top and bottom;
// if the ends fall outside, the other pair of sides is used. An inverted Rect gives (-1, -1)
// twice.
void GetLineEndsFromAngle(const TRect& Rect, int32_t Angle, TPoint& P1, TPoint& P2) {
    if (Rect.Right < Rect.Left || Rect.Bottom < Rect.Top) {
        P1 = P2 = TPoint(-1, -1);
        return;
    }
    // The angle modulo 360 decides the direction, the angle folded into -89..90 the line.
    int32_t a0 = Angle;
    NormalizeAngleInt(a0);
    int32_t a = a0 > 90 ? (a0 > 270 ? a0 - 360 : a0 - 180) : a0; // -89..90
    const double w = static_cast<double>(Rect.Right) - Rect.Left,
                 h = static_cast<double>(Rect.Bottom) - Rect.Top;
    const double cx = Rect.Left + w / 2.0, cy = Rect.Top + h / 2.0;
    const double rad = std::numbers::pi / 180.0;
    auto steep = [&](TPoint& A, TPoint& B) {
        double c = std::fabs(std::tan((90 - a) * rad) * h / 2.0);
        // From 46 to 90 degrees the line leans to the right at the top, so the top end belongs
        // right of the centre.
        if (a >= 46)
            c = -c;
        A = TPoint(RoundToInt32(cx - c), Rect.Top);
        B = TPoint(RoundToInt32(cx + c), Rect.Bottom);
    };
    auto flat = [&](TPoint& A, TPoint& B) {
        double c = std::fabs(std::tan(a * rad) * w / 2.0);
        if (a < 0)
            c = -c;
        A = TPoint(Rect.Left, RoundToInt32(cy + c));
        B = TPoint(Rect.Right, RoundToInt32(cy - c));
    };
    const bool isSteep = a < -45 || a > 45;
    if (isSteep)
        steep(P1, P2);
    else
        flat(P1, P2);
    const bool xDown = P2.X < P1.X, yDown = P2.Y < P1.Y;
    // The two ends mirror each other about the centre, so testing the left or top side also
    // catches an end beyond the opposite one.
    if (isSteep && (P1.X < Rect.Left || P2.X < Rect.Left))
        flat(P1, P2);
    else if (!isSteep && (P1.Y < Rect.Top || P2.Y < Rect.Top))
        steep(P1, P2);
    // The second construction may order or tilt the ends differently; the swaps bring back the x
    // and y directions noted before. A 100 x 50 rectangle at 45 degrees first gives
    // (0,75)-(100,-25), then (25,0)-(75,50), and after the y swap (25,50)-(75,0).
    if ((P2.X < P1.X) != xDown)
        std::swap(P1.X, P2.X);
    if ((P2.Y < P1.Y) != yDown)
        std::swap(P1.Y, P2.Y);
    // Folding made opposite directions equal, and these angles need the reverse one: at 90 the
    // ends run top to bottom until this swap makes them run upwards.
    if (45 < a0 && a0 <= 225)
        std::swap(P1, P2);
}

// ---------------------------------------------------------------------------
// Polygons and point sets

void PolygonCentroid(std::span<const TDPoint> Points, TDPoint& C) {
    // Sums over the edges, beginning with the one from the last vertex to the first. a2 is twice
    // the signed area, and its sign cancels against that of the sums, so either orientation works.
    // A square from (0,0) to (2,2) gives a2 = 8, sx = 24 and x = 24 / 24 = 1.
    double a2 = 0.0, sx = 0.0, sy = 0.0;
    const size_t n = Points.size();
    for (size_t i = 0; i < n; ++i) {
        const TDPoint& p = Points[i == 0 ? n - 1 : i - 1];
        const TDPoint& q = Points[i];
        const double c = p.X * q.Y - q.X * p.Y;
        a2 += c;
        sx += c * (p.X + q.X);
        sy += c * (p.Y + q.Y);
    }
    // Without area, as for an empty span or points on one line, there is nothing to divide by. The
    // origin is returned, and RotatePointsAroundCentroid then turns around it.
    if (a2 == 0.0)
        C = {0.0, 0.0};
    else
        C = {sx / (3.0 * a2), sy / (3.0 * a2)};
}

namespace {

// Even-odd crossing test over n vertices given by an accessor returning reals.
template <class Vertex> bool EvenOddInside(size_t n, double X, double Y, Vertex vertex) {
    bool inside = false;
    if (n == 0)
        return false;
    TDPoint pj = vertex(n - 1);
    for (size_t i = 0; i < n; ++i) {
        const TDPoint pi = vertex(i);
        // An edge owns its lower y but not its upper one, so a vertex where the outline passes on
        // is not counted twice, and horizontal edges drop out before the division. Crossings to
        // the right are counted: in a square of 0..10, a point at half height is inside at x = 0
        // and outside at x = 10.
        if (((pi.Y <= Y && Y < pj.Y) || (pj.Y <= Y && Y < pi.Y)) &&
            X < pi.X + (pj.X - pi.X) * (Y - pi.Y) / (pj.Y - pi.Y))
            inside = !inside;
        pj = pi;
    }
    return inside;
}

} // namespace

bool PointInPolygon(int32_t X, int32_t Y, std::span<const TPoint> Points) {
    return EvenOddInside(Points.size(), X, Y, [&](size_t i) { return PointToDPoint(Points[i]); });
}

bool PointInDPolygon(std::span<const TDPoint> Points, double X, double Y) {
    return EvenOddInside(Points.size(), X, Y, [&](size_t i) { return Points[i]; });
}

bool PointInScaledPolygon(int32_t X, int32_t Y, std::span<const TPoint> Points, int32_t Count,
                          int32_t OriginX, int32_t OriginY, int32_t OffsetX, int32_t OffsetY, double ScaleX,
                          double ScaleY) {
    return EvenOddInside(Leading(Count, Points.size()), X, Y, [&](size_t i) {
        // The same mapping as in DistanceToPolyline, but without rounding to integers.
        return TDPoint{(static_cast<double>(Points[i].X) - OriginX) * ScaleX + OffsetX,
                       (static_cast<double>(Points[i].Y) - OriginY) * ScaleY + OffsetY};
    });
}

namespace {

// Extremes of the leading points, separators skipped; an axis without a coordinate gives 0.
template <class Point, class Coord>
void PointsBounds(std::span<const Point> Points, int32_t Count, Coord Sep, Coord& MinX, Coord& MinY,
                  Coord& MaxX, Coord& MaxY) {
    const size_t n = Leading(Count, Points.size());
    // Each axis tracks on its own whether it has seen a value, since the separator is tested per
    // coordinate.
    bool hasX = false, hasY = false;
    MinX = MinY = MaxX = MaxY = Coord{};
    for (size_t i = 0; i < n; ++i) {
        const Point& p = Points[i];
        if (p.X != Sep) {
            MinX = hasX ? std::min(MinX, p.X) : p.X;
            MaxX = hasX ? std::max(MaxX, p.X) : p.X;
            hasX = true;
        }
        if (p.Y != Sep) {
            MinY = hasY ? std::min(MinY, p.Y) : p.Y;
            MaxY = hasY ? std::max(MaxY, p.Y) : p.Y;
            hasY = true;
        }
    }
}

} // namespace

void GetPointsBounds(std::span<const TPoint> Points, int32_t Count, int32_t& MinX, int32_t& MinY,
                     int32_t& MaxX, int32_t& MaxY) {
    PointsBounds<TPoint, int32_t>(Points, Count, GeomSeparator, MinX, MinY, MaxX, MaxY);
}

void GetDPointsBounds(std::span<const TDPoint> Points, int32_t Count, double& MinX, double& MinY,
                      double& MaxX, double& MaxY) {
    PointsBounds<TDPoint, double>(Points, Count, GeomSeparatorD, MinX, MinY, MaxX, MaxY);
}

namespace {

// Fits the leading points into the rectangle. Integer points round the scaled offsets and
// halve the free space with div 2; real points keep the exact values.
template <class Point, class Coord>
void FitPoints(std::span<Point> Points, int32_t Count, Coord Left, Coord Top, Coord Right, Coord Bottom,
               bool KeepAspect, Coord Sep) {
    constexpr bool integral = std::is_integral_v<Coord>;
    const size_t n = Leading(Count, Points.size());
    if (n == 0)
        return;
    Coord minX, minY, maxX, maxY;
    PointsBounds<Point, Coord>(Points, Count, Sep, minX, minY, maxX, maxY);
    const double ex = static_cast<double>(maxX) - minX, ey = static_cast<double>(maxY) - minY;
    const double rw = static_cast<double>(Right) - Left, rh = static_cast<double>(Bottom) - Top;
    // Without extent in the points or the target the scale is 1, which also avoids dividing by
    // zero.
    double sx = (Right == Left || maxX == minX) ? 1.0 : rw / ex;
    double sy = (Bottom == Top || maxY == minY) ? 1.0 : rh / ey;
    // The centring offset of the axis with free space.
    auto half = [](double Space, double Used) {
        if constexpr (integral)
            return static_cast<double>((static_cast<int64_t>(Space) - Round(Used)) / 2);
        else
            return (Space - Used) / 2.0;
    };
    double offX = 0.0, offY = 0.0;
    // The smaller scale serves both axes, and the other axis is centred. Points of 10 x 10 fitted
    // into 100 x 50 have sx = 10 and sy = 5; both become 5, offX is (100 - 50) / 2 = 25, and x
    // runs from 25 to 75.
    if (KeepAspect) {
        if (sy > sx) {
            offY = half(rh, ey * sx);
            sy = sx;
        } else {
            offX = half(rw, ex * sy);
            sx = sy;
        }
    }
    auto place = [](Coord Start, double Scale, Coord V, Coord Min, double Offset) -> Coord {
        const double scaled = Scale * (static_cast<double>(V) - Min);
        if constexpr (integral)
            return Sat32(Start + Round(scaled) + static_cast<int64_t>(Offset));
        else
            return Start + scaled + Offset;
    };
    for (size_t i = 0; i < n; ++i) {
        Point& p = Points[i];
        // Separators must keep their exact value, or they would no longer compare equal to Sep
        // afterwards.
        if (p.X != Sep)
            p.X = place(Left, sx, p.X, minX, offX);
        if (p.Y != Sep)
            p.Y = place(Top, sy, p.Y, minY, offY);
    }
}

} // namespace

void FitPointsToRect(std::span<TPoint> Points, int32_t Count, int32_t Left, int32_t Top, int32_t Right,
                     int32_t Bottom, bool KeepAspect) {
    FitPoints<TPoint, int32_t>(Points, Count, Left, Top, Right, Bottom, KeepAspect, GeomSeparator);
}

void FitDPointsToRect(std::span<TDPoint> Points, int32_t Count, double Left, double Top, double Right,
                      double Bottom, bool KeepAspect) {
    FitPoints<TDPoint, double>(Points, Count, Left, Top, Right, Bottom, KeepAspect, GeomSeparatorD);
}

// ---------------------------------------------------------------------------
// Lines, segments and arcs

TDPoint ProjectPointOnLine(const TDPoint& P, const TDPoint& Q, double Slope) {
    // Drops a perpendicular from Q onto the line through P with the given slope; the bracket is
    // the vertical gap between Q and that line. For P = (0,0), Q = (0,2) and slope 1, d = 1 and
    // the foot is (1,1). A vertical line has no finite slope and cannot be passed.
    const double d = (Q.Y - Slope * Q.X + Slope * P.X - P.Y) / (Slope * Slope + 1.0);
    return {Q.X + Slope * d, Q.Y - d};
}

bool SegmentIntersection(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3, const TDPoint& P4,
                         TDPoint& Q) {
    const double dX = P2.X - P1.X, dY = P2.Y - P1.Y;
    const double eX = P4.X - P3.X, eY = P4.Y - P3.Y;
    const double det = dX * eY - eX * dY;
    // Parallel segments end here, also those that lie on top of each other.
    if (det == 0.0)
        return false;
    // s is the position along P3-P4 and t along P1-P2. For (0,0)-(10,10) and (0,10)-(10,0), det is
    // -200 and both are 0.5, so Q is (5,5).
    const double s = ((P1.X - P3.X) * (-dY) + dX * (P1.Y - P3.Y)) / det;
    const double t = (eX * (P1.Y - P3.Y) - eY * (P1.X - P3.X)) / det;
    // The ends count as hits. The negated range test also rejects a NaN.
    if (!(s >= 0.0 && s <= 1.0 && t >= 0.0 && t <= 1.0))
        return false;
    Q = {P1.X + t * dX, P1.Y + t * dY};
    return true;
}

bool SegmentQuadIntersection(const std::array<TDPoint, 4>& Quad, const TDPoint& P1, const TDPoint& P2,
                             TDPoint& Q) {
    // The order decides which hit is returned when the segment crosses several edges: the first in
    // this list, not the one nearest to P1.
    const std::array<std::array<int, 2>, 4> edges = {{{0, 1}, {1, 2}, {3, 2}, {0, 3}}};
    for (const auto& e : edges) {
        TDPoint r;
        // A hit exactly at an end of the segment is passed over, so a segment starting on one edge
        // can still find another edge that it crosses.
        if (SegmentIntersection(P1, P2, Quad[e[0]], Quad[e[1]], r) && !DPointsEqual(r, P1) &&
            !DPointsEqual(r, P2)) {
            Q = r;
            return true;
        }
    }
    return false;
}

double TriangleSignedArea(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3) {
    // Positive when the points run clockwise on the screen: (0,0), (10,0), (0,10) gives 50.
    return ((P2.X - P1.X) * (P3.Y - P1.Y) - (P3.X - P1.X) * (P2.Y - P1.Y)) / 2.0;
}

void PerpendicularOffset(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3, double& DX, double& DY) {
    const double l = DPointDistance(P1.X, P1.Y, P2.X, P2.Y);
    if (l == 0.0) {
        DX = DY = 0.0;
        return;
    }
    double d = PointToLineDistanceD(P1, P2, P3);
    // The distance has no sign; the triangle's orientation supplies it, so that (DX, DY) leads
    // from the line to P3. For (0,0), (10,0), (0,10), d becomes -10 and the offset is (0, 10).
    if (TriangleSignedArea(P1, P2, P3) > 0.0)
        d = -d;
    DX = (P2.Y - P1.Y) * d / l;
    DY = d * (P1.X - P2.X) / l;
}

void CalcCurveArcD(const TDPoint& P1, const TDPoint& P2, double& StartAngle, double& Radius, double& Sweep,
                   double Curve) {
    Radius = DPointDistance(P1.X, P1.Y, P2.X, P2.Y) / 2.0;
    // For a straight line or two equal points only Radius has been set; StartAngle and Sweep keep
    // the caller's values.
    if (Curve == 0.0 || Radius == 0.0)
        return;
    TDPoint centre{(P1.X + P2.X) / 2.0, (P1.Y + P2.Y) / 2.0};
    const double ac = std::fabs(Curve);
    // A Curve of 1 or -1 is a half circle around the midpoint. Otherwise the centre moves along
    // the perpendicular by Radius * l: for ends 100 apart and Curve 0.5, l is 0.625, the shift
    // 31.25 and the new radius about 58.96. Beyond 1, l is negative and the centre moves to the
    // other side.
    if (ac != 1.0) {
        const double a = MilliLineAngleDeg(P2, P1);
        const double l = ac < 1.0 ? (1.0 / ac - 1.0) * 5.0 / 8.0 : -(ac - 1.0);
        const double n = DegToRad(a + 90.0);
        const double u = std::cos(n) * Radius * l, v = std::sin(n) * Radius * l;
        if (Curve > 0.0)
            centre = {centre.X + u, centre.Y - v};
        else
            centre = {centre.X - u, centre.Y + v};
        // The centre lies on the perpendicular bisector, so the distance to P1 is also the one to
        // P2.
        Radius = DPointDistance(centre.X, centre.Y, P1.X, P1.Y);
    }
    StartAngle = MilliLineAngleDeg(centre, P1);
    const double endAngle = MilliLineAngleDeg(centre, P2);
    Sweep = endAngle - StartAngle;
    // The sign of Curve fixes the direction of travel: from 350 to 20 degrees, the difference of
    // -330 becomes 30 for a positive Curve and stays -330 for a negative one.
    if (Curve >= 0.0 && Sweep <= 0.0)
        Sweep += 360.0;
    if (Curve < 0.0 && Sweep > 0.0)
        Sweep -= 360.0;
}

void CalcCurveArc(const TPoint& P1, const TPoint& P2, double& StartAngle, double& Radius, double& Sweep,
                  double Curve) {
    CalcCurveArcD(PointToDPoint(P1), PointToDPoint(P2), StartAngle, Radius, Sweep, Curve);
}

// ---------------------------------------------------------------------------
// One-purpose routines

void ConstrainLineEnd(int32_t AnchorX, int32_t AnchorY, int32_t& X, int32_t& Y) {
    const int64_t dx = std::llabs(int64_t{AnchorX} - X), dy = std::llabs(int64_t{AnchorY} - Y);
    // The line snaps to vertical or horizontal when one side is more than 30 longer than the
    // other, and goes on to the diagonal case when they are closer.
    if (dy > dx + 30) {
        X = AnchorX;
        return;
    }
    if (dy < dx - 30) {
        Y = AnchorY;
        return;
    }
    // From an anchor at (0,0), the point (50,40) has e = 10 and becomes (50,50), while (-50,-40)
    // becomes (-40,-40): left and above the longer side is shortened, in the other quadrants the
    // shorter one is lengthened.
    const int64_t e = std::llabs(dx - dy);
    const bool wide = dx >= dy;
    int64_t x = X, y = Y;
    if (X > AnchorX && Y > AnchorY)
        (wide ? y : x) += e; // right and below
    else if (X < AnchorX && Y < AnchorY)
        (wide ? x : y) += e; // left and above
    else if (X < AnchorX)
        (wide ? y : x) += wide ? e : -e; // left, not above
    else if (Y < AnchorY)
        (wide ? y : x) += wide ? -e : e; // above, not left
    X = Sat32(x);
    Y = Sat32(y);
}

void CenterRectInRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t& Left, int32_t& Top,
                      int32_t& Right, int32_t& Bottom) {
    const int64_t newLeft = X1 + ((int64_t{X2} - X1) - (int64_t{Right} - Left)) / 2;
    const int64_t newTop = Y1 + ((int64_t{Y2} - Y1) - (int64_t{Bottom} - Top)) / 2;
    // Both edges move by the same shift, which keeps the size: a span of 5..35 centred in 0..100
    // gets newLeft 35 and sx 30, and so ends at 65.
    const int64_t sx = newLeft - Left, sy = newTop - Top;
    Left = Sat32(newLeft);
    Top = Sat32(newTop);
    Right = Sat32(Right + sx);
    Bottom = Sat32(Bottom + sy);
}

// Blends four neighbouring values by the fractions of X and Y; V11 comes last, after the
// coordinates. With V00 = 0, V10 = 100, V01 = 100, V11 = 200 and fractions of 0.25 and 0.5, the
// rows give 25 and 125 and the result is 75.
int32_t BilinearInterpolate(int32_t V00, int32_t V10, int32_t V01, double X, double Y, int32_t V11) {
    double fx = X - std::trunc(X), fy = Y - std::trunc(Y);
    // trunc goes towards zero, so a negative coordinate leaves a negative fraction: -0.25 becomes
    // 0.75, counted from the cell that starts at -1.
    if (fx < 0.0)
        fx += 1.0;
    if (fy < 0.0)
        fy += 1.0;
    return TruncToInt32((1.0 - fy) * ((1.0 - fx) * V00 + fx * V10) + fy * ((1.0 - fx) * V01 + fx * V11));
}

TRSRectangle MakeRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
    return TRSRectangle{x, y, width, height};
}

TRect RectToBounds(const TRect& R) {
    // Right and Bottom of the result hold the width and height, not edges: (10, 20, 110, 70) gives
    // (10, 20, 100, 50).
    return TRect(R.Left, R.Top, Sat32(int64_t{R.Right} - R.Left), Sat32(int64_t{R.Bottom} - R.Top));
}

// Estimates the ratio of side P4-P3 to side P4-P1 of a rectangle that appears in perspective as
// the quadrilateral P1 to P4, with (CX, CY) as the optical centre. If the perspective gives no
// usable answer, the ratio of the visible side lengths is returned.
double CalcPerspectiveAspectRatio(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                                  double Y4, double CX, double CY) {
    X1 -= CX, X2 -= CX, X3 -= CX, X4 -= CX;
    Y1 -= CY, Y2 -= CY, Y3 -= CY, Y4 -= CY;
    double result = 0.0;
    const double k3 = ((Y4 - Y2) * X1 - (X4 - X2) * Y1 + Y2 * X4 - Y4 * X2) /
                      (X1 * (Y3 - Y2) - Y1 * (X3 - X2) + Y2 * X3 - X2 * Y3);
    const double k1 = (Y2 * X4 + (Y4 - Y2) * X3 - (X4 - X2) * Y3 - Y4 * X2) /
                      (X3 * (Y1 - Y2) - Y3 * (X1 - X2) + Y2 * X1 - X2 * Y1);
    // A factor of 1 would make the divisor of f zero. A rectangle seen straight on has 1 for both
    // and goes to the fallback below.
    if (std::isfinite(k1) && std::isfinite(k3) && k3 != 1.0 && k1 != 1.0) {
        const double b = Y3 * k3 - Y4, e = X3 * k3 - X4, c = Y1 * k1 - Y4, d = X1 * k1 - X4;
        // The squared focal length at which the two sides stand at right angles in space; g is
        // then the squared ratio of their true lengths.
        const double f = -(c * b + d * e) / ((k1 - 1.0) * (k3 - 1.0));
        if (std::isfinite(f) && f != 0.0) {
            const double g =
                (Sqr(k3 - 1.0) + b * b / f + e * e / f) / (Sqr(k1 - 1.0) + c * c / f + d * d / f);
            if (std::isfinite(g) && g > 0.0)
                result = std::sqrt(g);
        }
    }
    // 0 means that no solution was found. Visible lengths of 200 for P3-P4 and 100 for P1-P4 then
    // give 2; if P1 and P4 coincide, the result stays 0.
    if (result == 0.0) {
        const double den = Sqr(X1 - X4) + Sqr(Y1 - Y4);
        if (den > 0.0)
            result = std::sqrt((Sqr(X3 - X4) + Sqr(Y3 - Y4)) / den);
    }
    return result;
}

} // namespace rs
