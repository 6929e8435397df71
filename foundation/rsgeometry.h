#pragma once
// Plane geometry shared by layers, the image view and its tools, the vector-object editor,
// processing and the drawing canvas: point and rectangle tests, hit-test distances,
// angle normalisation, rotation of points and sizes, polygon tests and centroids, fitting
// point sets into rectangles, line ends and arcs, and a few one-purpose routines.
//
// Conventions of this unit:
// - x grows to the right, y downwards. Angles are in degrees; a positive angle turns
//   counter-clockwise on the screen. A rotation by Angle uses t = -Angle * pi / 180 and maps
//   an offset (dx, dy) from the centre to (cos t * dx - sin t * dy, sin t * dx + cos t * dy).
// - Round rounds halves to even (rs::Round); Trunc drops the fraction; integer division
//   rounds toward zero.
// - Point lists of layers and vector objects may hold the separator value 1,048,575
//   (GeomSeparator, or GeomSeparatorD in Double lists) in a coordinate to split the list
//   into sub-paths. The routines that say so leave such coordinates alone and never count
//   them as extremes.
// - Routines taking a Count together with an array never read or write past the array:
//   Count is limited to the array's size.
// - Integer results computed from reals saturate at the 32-bit range instead of wrapping.
// - All routines are free functions without state; none allocates.
#include <array>
#include <cstdint>
#include <span>

#include "graphics_types.h"
#include "rsdefs.h"

namespace rs {

// The sub-path separator coordinate of point lists.
inline constexpr int32_t GeomSeparator = 1048575;
inline constexpr double GeomSeparatorD = 1048575.0;

// ---------------------------------------------------------------------------
// Point and rectangle tests

// Left <= X <= Right and Top <= Y <= Bottom: all four edges count as inside.
bool PointInRectXY(int32_t X, int32_t Y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom);

// PointInRectXY on the rectangle's fields: unlike TRect::Contains the right and bottom
// edges count as inside.
bool PointInRect(int32_t X, int32_t Y, const TRect& Rect);

// True when (X, Y) lies in the ellipse inscribed in Rect: ((X - cx) / rx)^2 + ((Y - cy) / ry)^2
// <= 1 with the centre and radii taken as reals. False when a radius is 0.
bool PointInEllipse(int32_t X, int32_t Y, const TRect& Rect);

// True when A and B share some area; rectangles that only touch do not overlap.
bool RectsOverlap(const TRect& A, const TRect& B);

// True when the box spanned by the corners (X1, Y1) and (X2, Y2), in any order, and the
// rectangle (edges inclusive) share a point.
bool RectsIntersect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Left, int32_t Top, int32_t Right,
                    int32_t Bottom);

// True when A lies within B widened by a fraction of A's own size: tx = Trunc(A.Width *
// Tolerance) on both sides horizontally and ty = Trunc(Tolerance * A.Height) vertically.
bool RectInsideWithTolerance(const TRect& A, const TRect& B, double Tolerance);

// How the rectangle (L, T, R, B) lies in the area (X1, Y1, X2, Y2) (X1 <= X2, Y1 <= Y2, ends
// inclusive), from which of its edges fall within the area's spans: 1 when it crosses the
// area's border (exactly one of L, R within X1..X2 and at least one of T, B within Y1..Y2, or
// at least one of L, R and exactly one of T, B); else 2 when all four edges are within (the
// rectangle is inside); else 0 (apart, or covering the whole area).
int32_t ClassifyRectInArea(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t L, int32_t T, int32_t R,
                           int32_t B);

// Field-by-field exact equality.
bool PointsEqual(const TPoint& A, const TPoint& B);
bool RectsEqual(const TRect& A, const TRect& B);
bool DPointsEqual(const TDPoint& A, const TDPoint& B);

// ---------------------------------------------------------------------------
// Distances used for hit testing

// Euclidean distance between two integer points (computed without overflow).
double PointDistance(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
double DPointDistance(double X1, double Y1, double X2, double Y2);

// Calls Point (x, y) for every pixel of the line from (X0, Y0) to (X1, Y1) in order
// (Bresenham), the end point only with WithEnd.
template <class F>
void ForEachLinePixel(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, bool WithEnd, F&& Point) {
    const int32_t dx = X1 > X0 ? X1 - X0 : X0 - X1, sx = X0 < X1 ? 1 : -1;
    const int32_t dy = -(Y1 > Y0 ? Y1 - Y0 : Y0 - Y1), sy = Y0 < Y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        const bool last = X0 == X1 && Y0 == Y1;
        if (last && !WithEnd)
            break;
        Point(X0, Y0);
        if (last)
            break;
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            X0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            Y0 += sy;
        }
    }
}

// Distance from (X, Y) to the infinite line through (X1, Y1) and (X2, Y2). When the two
// points are equal there is no line: the distance to that point.
double PointToLineDistance(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

// Distance from (X, Y) to the segment (X1, Y1)-(X2, Y2). Beyond an end, the distance to that
// end when the point is within 45,000 of it on both axes, otherwise 1,000,000 ("far away").
// 1,000,000 as well when the arithmetic fails (a non-finite result).
double PointToSegmentDistance(int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

// Distance from P3 to the line P1P2, as twice the triangle's area (Heron's formula from the
// three side lengths) over abs(P1P2). When P1 = P2, the distance from P3 to P1.
double PointToLineDistanceD(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3);

// Distance from (X, Y) to the border of the rectangle drawn with a pen PenWidth wide: the
// smallest segment distance to the four sides of the rectangle shifted by k on both axes for
// every k in -(PenWidth div 2)..PenWidth div 2; 0 at once when Filled and the point lies in
// one of the shifted rectangles (edges inclusive).
double DistanceToRectBorder(int32_t X, int32_t Y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                            bool Filled, int32_t PenWidth);

// Distance from (X, Y) to the polyline through the first Count points, each mapped to
// (Round((x - OriginX) * ScaleX + OffsetX), Round((y - OriginY) * ScaleY + OffsetY)); with
// Closed the segment from the last point back to the first counts too. 1,000,000 when there
// is no segment. For PenWidth > 1 each segment is also measured shifted by every k in
// -(PenWidth div 2)..PenWidth div 2 horizontally and, separately, vertically, so a thicker
// pen never gives a larger distance than a thinner one.
double DistanceToPolyline(int32_t X, int32_t Y, std::span<const TPoint> Points, int32_t Count,
                          int32_t OriginX, int32_t OriginY, int32_t OffsetX, int32_t OffsetY, double ScaleX,
                          double ScaleY, int32_t PenWidth, bool Closed);

// Distance from (X, Y) to the ellipse inscribed in the rectangle, measured on a polygon
// approximation (n = Trunc(min(rx, ry) * 2 pi) vertices, an eighth of them for the
// outline, at least 2 and at most 65,536) for each radius offset k of the pen. Filled: the smallest truncated
// distance to the spokes from the centre to the vertices 1..n-1; outline: the smallest
// distance to the edges between consecutive vertices 0..n-1 (the closing edge back to
// vertex 0 is not measured).
double DistanceToEllipse(int32_t X, int32_t Y, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                         bool Filled, int32_t PenWidth);

// ---------------------------------------------------------------------------
// Angles (degrees)

// A brought into 0 <= A < 360 (congruent modulo 360). NaN and infinities give NaN.
void NormalizeAngle(double& A);
// A brought into 0..359.
void NormalizeAngleInt(int32_t& A);
// A brought into -180..180: values above 180 lose 360, values below -180 gain 360, so 540
// gives 180 and -540 gives -180.
void NormalizeAngleSigned(double& A);
void NormalizeAngleSignedInt(int32_t& A);
// -A normalised with NormalizeAngleSigned (counter-clockwise to clockwise).
double NegateAngle(double A);
// The remainder of A by 360 with the sign of A: 370 gives 10, -370 gives -10.
double ReduceAngle(double A);

// ---------------------------------------------------------------------------
// Rotation (sines and cosines in extended precision)

// Rotates the first Count points in place about the centre: each coordinate becomes the
// centre plus Round of the rotated offset.
void RotatePoints(std::span<TPoint> Points, int32_t Count, double Angle, int32_t CenterX, int32_t CenterY);

// Rotates every point in place about the centre, without rounding.
void RotateDPoints(std::span<TDPoint> Points, double Angle, double CenterX, double CenterY);

// RotateDPoints about the PolygonCentroid of the same points.
void RotatePointsAroundCentroid(std::span<TDPoint> Points, double Angle);

// One point rotated about the centre; the rotated offset truncated.
void RotatePointInt(int32_t& X, int32_t& Y, int32_t CenterX, int32_t CenterY, double Angle);

// One point rotated about the centre, without rounding.
void RotateDPoint(double& X, double& Y, double CenterX, double CenterY, double Angle);

// P1 and P2 rotated about their midpoint into Q1 and Q2.
void RotateSegmentAroundMidpoint(const TDPoint& P1, const TDPoint& P2, double Angle, TDPoint& Q1,
                                 TDPoint& Q2);

// Bounding size of a W x H box turned by Angle: (W, H) for 0, else (Round(|W cos a| +
// |H sin a|), Round(|W sin a| + |H cos a|)).
void CalcRotatedSize(int32_t W, int32_t H, double Angle, TSize& Size);

// Bounding size of the box (X1, Y1)-(X2, Y2) turned by Angle, truncated:
// (Trunc(|cos a * W| + |sin a * H|), Trunc(|W sin a| + |H cos a|)), W = X1 - X2, H = Y1 - Y2.
void CalcRotatedRectSize(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Angle, TSize& Size);

// The four corners of Rect rotated about Centre with RotateDPoint; Bounds receives their
// smallest and largest X and Y.
void CalcRotatedBounds(const TDRect& Rect, const TDPoint& Centre, double Angle, TDRect& Bounds);

// Pixel size of a W x H image turned by Angle about Centre: CalcRotatedBounds of
// (0, 0, W - 1, H - 1), Width = Round(Right - Left + 1), Height = Round(Bottom - Top + 1).
void CalcRotatedBoundsSize(int32_t W, int32_t H, const TDPoint& Centre, double Angle, int32_t& Width,
                           int32_t& Height);

// The same about the image centre ((W - 1) / 2, (H - 1) / 2), unrounded:
// Size = {Right - Left + 1, Bottom - Top + 1}.
void CalcRotatedBoundsSizeD(int32_t W, int32_t H, double Angle, std::array<double, 2>& Size);

// Width / height of a rectangle of aspect ratio R after turning it by Angle: R when
// Round(Angle) is a multiple of 180 or R is 0; 1 / R for exactly 90 or 270; otherwise the
// ratio of CalcRotatedBoundsSize(Round(R * 1000), 1000, (0, 0), Angle).
double CalcRotatedAspectRatio(double R, double Angle);

// ---------------------------------------------------------------------------
// Points at angles

// Q = P moved Distance along Angle, each component truncated.
void OffsetPointByAngle(const TPoint& P, TPoint& Q, double Distance, double Angle);

// The point of the ellipse about Centre at Angle: (Centre.X + Trunc(cos t * RadiusX),
// Centre.Y + Trunc(sin t * RadiusY)); DPointOnEllipse without truncation.
void PointOnEllipse(const TPoint& Centre, TPoint& Q, double RadiusX, double RadiusY, double Angle);
void DPointOnEllipse(const TDPoint& Centre, TDPoint& Q, double RadiusX, double RadiusY, double Angle);

// The point where the ray from the centre of Rect at Angle leaves the rectangle (the side is
// chosen by comparing the angle with the diagonals), rounded.
void RectBorderPointAtAngle(const TRect& Rect, TPoint& P, double Angle);

// The two ends of the line through the centre of Rect at Angle that reach its edges, P1 the
// tail and P2 the head: P1 -> P2 points along Angle. Lines steeper than 45 degrees end on
// the top and bottom edges, flatter ones on the left and right edges (unless they would
// leave the rectangle, then the other pair is used). Angles that differ by a multiple of
// 360 give the same ends. An empty rectangle (Right < Left or Bottom < Top) gives (-1, -1)
// for both.
void GetLineEndsFromAngle(const TRect& Rect, int32_t Angle, TPoint& P1, TPoint& P2);

// ---------------------------------------------------------------------------
// Polygons and point sets

// Area centroid of the closed polygon; (0, 0) when its area is 0 (fewer than three points,
// collinear points).
void PolygonCentroid(std::span<const TDPoint> Points, TDPoint& C);

// Even-odd test of the point against the closed polygon.
bool PointInPolygon(int32_t X, int32_t Y, std::span<const TPoint> Points);
bool PointInDPolygon(std::span<const TDPoint> Points, double X, double Y);

// PointInPolygon against the first Count points, each mapped to ((x - OriginX) * ScaleX +
// OffsetX, (y - OriginY) * ScaleY + OffsetY) as reals.
bool PointInScaledPolygon(int32_t X, int32_t Y, std::span<const TPoint> Points, int32_t Count,
                          int32_t OriginX, int32_t OriginY, int32_t OffsetX, int32_t OffsetY, double ScaleX,
                          double ScaleY);

// Extremes of the first Count points. Separator coordinates are not counted; an axis that
// has no other coordinate, and all four when Count < 1, give 0.
void GetPointsBounds(std::span<const TPoint> Points, int32_t Count, int32_t& MinX, int32_t& MinY,
                     int32_t& MaxX, int32_t& MaxY);
void GetDPointsBounds(std::span<const TDPoint> Points, int32_t Count, double& MinX, double& MinY,
                      double& MaxX, double& MaxY);

// Scales and moves the first Count points so that their bounds fill (Left, Top, Right,
// Bottom): x becomes Left + Round(sx * (x - MinX)) and y Top + Round(sy * (y - MinY)), the
// scale of an axis with no extent (in the points or in the rectangle) being 1. With
// KeepAspect the smaller scale serves both axes and the points are centred on the other
// axis (half of the free space, div 2). Separator coordinates stay as they are; nothing
// happens when Count <= 0. FitDPointsToRect works on reals without rounding.
void FitPointsToRect(std::span<TPoint> Points, int32_t Count, int32_t Left, int32_t Top, int32_t Right,
                     int32_t Bottom, bool KeepAspect);
void FitDPointsToRect(std::span<TDPoint> Points, int32_t Count, double Left, double Top, double Right,
                      double Bottom, bool KeepAspect);

// ---------------------------------------------------------------------------
// Lines, segments and arcs

// Foot of the perpendicular from Q to the line through P with the given slope.
TDPoint ProjectPointOnLine(const TDPoint& P, const TDPoint& Q, double Slope);

// Intersection Q of the segments P1P2 and P3P4 (ends included). False, and Q unchanged,
// when they are parallel or do not meet.
bool SegmentIntersection(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3, const TDPoint& P4,
                         TDPoint& Q);

// Intersection of the segment P1P2 with the edges Q0Q1, Q1Q2, Q3Q2 and Q0Q3 of the
// quadrilateral, in this order: true at the first edge met at a point other than P1 and P2.
bool SegmentQuadIntersection(const std::array<TDPoint, 4>& Quad, const TDPoint& P1, const TDPoint& P2,
                             TDPoint& Q);

// ((P2 - P1) x (P3 - P1)) / 2: positive when P3 lies clockwise of P1P2 on the screen.
double TriangleSignedArea(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3);

// The offset, perpendicular to P1P2, that carries the line P1P2 through P3. (0, 0) when
// P1 = P2.
void PerpendicularOffset(const TDPoint& P1, const TDPoint& P2, const TDPoint& P3, double& DX, double& DY);

// The arc that bends the straight line P1P2 by Curve (curved line layers): Curve 1 or -1
// is the half circle about the midpoint; magnitudes below 1 bend further round (more than
// a half circle, the centre moving away from the bulge), magnitudes above 1 less, the arc
// flattening as the magnitude grows; the sign chooses the side. Angles are in degrees; Sweep is positive
// (counter-clockwise) for Curve > 0 and negative for Curve < 0. Radius is always set; StartAngle and Sweep
// are left unchanged when Curve is 0 or P1 = P2.
void CalcCurveArcD(const TDPoint& P1, const TDPoint& P2, double& StartAngle, double& Radius, double& Sweep,
                   double Curve);
void CalcCurveArc(const TPoint& P1, const TPoint& P2, double& StartAngle, double& Radius, double& Sweep,
                  double Curve);

// ---------------------------------------------------------------------------
// One-purpose routines

// Constrains the end (X, Y) of a line drawn from the anchor with Shift held: vertical when
// it is clearly steeper than 45 degrees (more than 30 pixels), horizontal when clearly
// flatter, otherwise moved to the nearest 45-degree direction.
void ConstrainLineEnd(int32_t AnchorX, int32_t AnchorY, int32_t& X, int32_t& Y);

// Moves (Left, Top, Right, Bottom), keeping its size, so that it is centred in
// (X1, Y1, X2, Y2).
void CenterRectInRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t& Left, int32_t& Top,
                      int32_t& Right, int32_t& Bottom);

// Bilinear blend of four corner values at the fractional parts of X and Y (plus 1 when
// negative), truncated.
int32_t BilinearInterpolate(int32_t V00, int32_t V10, int32_t V01, double X, double Y, int32_t V11);

TRSRectangle MakeRectangle(int32_t x, int32_t y, int32_t width, int32_t height);

// (Left, Top, Width, Height) in the fields of a TRect.
TRect RectToBounds(const TRect& R);

// Width / height of the rectangle pictured by the quadrilateral P1 P2 P3 P4 in a
// photograph whose principal point is (CX, CY), from the perspective of its vanishing
// points; the ratio of the side lengths |P3P4| / |P1P4| when the perspective cannot be
// solved; 0 when even that is undefined (P1 = P4).
double CalcPerspectiveAspectRatio(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4,
                                  double Y4, double CX, double CY);

} // namespace rs
