// The pure routines of the drawing helpers: packed screen positions and geometry (no GUI;
// see rsdrawhelpers.h).
#include <cmath>

#include "rsdrawhelpers.h"
#include "rsmath.h"

namespace rs {

// ---------------------------------------------------------------------------
// Packed screen positions

namespace {
// Packs a screen point into one int32_t and back, tests a point against a rectangle, and samples
// cubic Bezier curves. The routines keep no state between calls. Both packing directions share
// these constants: the offset makes the coordinates non-negative, and the stride must stay above
// 32000, the largest shifted X, or unpacking would mix up the two.
constexpr int32_t kPosOffset = 16000;
constexpr int32_t kPosStride = 32767;
} // namespace

int32_t PackScreenPos(int32_t X, int32_t Y) {
    if (X < -kPosOffset || X > kPosOffset || Y < -kPosOffset || Y > kPosOffset)
        return 0;
    // The largest result, 32000 + 32000 * 32767 = 1048576000, still fits int32_t. (100, 200) gives
    // 16100 + 16200 * 32767 = 530841500.
    return (X + kPosOffset) + (Y + kPosOffset) * kPosStride;
}

void UnpackScreenPos(int32_t Packed, int32_t& X, int32_t& Y) {
    if (Packed <= 0) {
        X = 0;
        Y = 0;
        return;
    }
    X = Packed % kPosStride - kPosOffset;
    Y = Packed / kPosStride - kPosOffset;
}

// ---------------------------------------------------------------------------
// Geometry

bool PointInCorners(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    OrderCorners(X1, Y1, X2, Y2);
    return X >= X1 && X <= X2 && Y >= Y1 && Y <= Y2;
}

void BezierCurvePoints(const TPoint& P0, const TPoint& P1, const TPoint& P2, const TPoint& P3,
                       std::span<TPoint> Points, int32_t N) {
    if (N < 1)
        return;
    const double step = 1.0 / N;
    double t = 0.0;
    // The step stays 1/N when Points is shorter, so the curve is cut off early, not squeezed to
    // fit.
    const size_t count = std::min<size_t>(static_cast<size_t>(N), Points.size());
    for (size_t i = 0; i < count; ++i) {
        t += step;
        const double u = 1.0 - t;
        const double b0 = u * u * u, b1 = 3.0 * t * u * u, b2 = 3.0 * t * t * u, b3 = t * t * t;
        Points[i].X = static_cast<int32_t>(Round(b0 * P0.X + b1 * P1.X + b2 * P2.X + b3 * P3.X));
        Points[i].Y = static_cast<int32_t>(Round(b0 * P0.Y + b1 * P1.Y + b2 * P2.Y + b3 * P3.Y));
    }
}

std::vector<TPoint> BezierCurvePoints(const TPoint& P0, const TPoint& P1, const TPoint& P2, const TPoint& P3,
                                      int32_t N) {
    // A negative N would turn into a huge size_t, so it is raised to 0.
    std::vector<TPoint> pts(static_cast<size_t>(std::max(N, 0)));
    BezierCurvePoints(P0, P1, P2, P3, std::span<TPoint>(pts), N);
    return pts;
}

} // namespace rs
