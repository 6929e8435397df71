// The polyline layer: points in three coordinate spaces, arcs, box and points kept in line,
// measurement, simplification, staircase smoothing and drawing.
#include "rsxlayers_polyline.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmsgwords.h"
#include "rssettings.h"
#include "rsstaircase.h"
#include "rsutils_fit.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"
#include "rsxcanvasutils_shapes.h"
#include "rsxlayers_shapehooks.h"

namespace rs {

namespace {

TPoint PolyRound(const TDPoint& P) {
    return TPoint{static_cast<int32_t>(Round(P.X)), static_cast<int32_t>(Round(P.Y))};
}

// The differences are taken in 64 bits: points 50000 apart have a square of 2500000000, beyond a
// 32-bit integer.
int64_t PolyDist2(const TPoint& A, const TPoint& B) {
    const int64_t dx = int64_t{A.X} - B.X, dy = int64_t{A.Y} - B.Y;
    return dx * dx + dy * dy;
}

// Squared distance of P to the segment A-B: to A when the projection falls before A, to B
// when after B, else to the projection.
double PolySegmentDist2(const TPoint& P, const TPoint& A, const TPoint& B) {
    const double vx = double(B.X) - A.X, vy = double(B.Y) - A.Y;
    const double wx = double(P.X) - A.X, wy = double(P.Y) - A.Y;
    const double len2 = vx * vx + vy * vy;
    // A and B coincide, so there is no direction to project on and the division below would be by
    // zero.
    if (len2 == 0)
        return wx * wx + wy * wy;
    // t is the place of the projection along the segment, 0 at A and 1 at B. For A (0,0) and B
    // (10,0), P (4,3) has t = 0.4 and answers 9; P (13,4) has t = 1.3 and answers its squared
    // distance to B, 9 + 16 = 25.
    const double t = (wx * vx + wy * vy) / len2;
    if (t < 0)
        return wx * wx + wy * wy;
    if (t > 1) {
        const double ux = double(P.X) - B.X, uy = double(P.Y) - B.Y;
        return ux * ux + uy * uy;
    }
    const double px = wx - t * vx, py = wy - t * vy;
    return px * px + py * py;
}

// Degrees per arc segment of the settings, at least 1 (0 would divide by zero).
double PolyCurveQuality() {
    return std::max(1, GetGlobalSettings()->LayerCurveQuality());
}

} // namespace

// Thins a point list in two passes: the first drops points crowding the last kept one, the second
// drops points lying near the line between kept ones. The first and last points survive both, and
// the order is kept.
std::vector<TPoint> SimplifyPointList(std::span<const TPoint> Points, double Tolerance) {
    const size_t n = Points.size();
    if (n < 3)
        return {Points.begin(), Points.end()};
    // Distances are compared squared, which saves the roots.
    const double t2 = Tolerance * Tolerance;
    // Radial pass.
    std::vector<TPoint> Kept;
    Kept.reserve(n);
    Kept.push_back(Points[0]);
    size_t LastIdx = 0;
    for (size_t i = 1; i < n; ++i) {
        // Measured from the last kept point, not from the neighbour. With tolerance 2, points at
        // 0, 1, 2 and 3 on a line keep 0 and 2; 3 is too near, but returns below as the end point.
        if (static_cast<double>(PolyDist2(Points[i], Kept.back())) >= t2) {
            Kept.push_back(Points[i]);
            LastIdx = i;
        }
    }
    // Compares the index and not the position, so the end point is kept even when it lies close to
    // the one before it. The kept list therefore has at least two points.
    if (LastIdx != n - 1)
        Kept.push_back(Points[n - 1]);
    // Douglas-Peucker on the kept list, with an explicit stack of spans.
    const size_t m = Kept.size();
    std::vector<uint8_t> Marked(m, 0);
    Marked[0] = Marked[m - 1] = 1;
    std::vector<std::pair<size_t, size_t>> Spans;
    Spans.emplace_back(0, m - 1);
    while (!Spans.empty()) {
        // Spans wait on a heap-allocated list instead of in recursive calls, so a long outline
        // cannot exhaust the call stack.
        const auto [a, b] = Spans.back();
        Spans.pop_back();
        // Neighbouring points have nothing between them to judge.
        if (b <= a + 1)
            continue;
        // Starting below zero lets the first inner point win even at distance 0, so BestIdx is an
        // inner point.
        double Best = -1;
        size_t BestIdx = a;
        for (size_t i = a + 1; i < b; ++i) {
            const double d = PolySegmentDist2(Kept[i], Kept[a], Kept[b]);
            if (d > Best) {
                Best = d;
                BestIdx = i;
            }
        }
        // Strictly greater: a point exactly at the tolerance is dropped. For (0,0), (5,3), (10,0)
        // the squared distance is 9, so tolerance 2 keeps the middle point and tolerance 3 drops
        // it. If the farthest point is within tolerance, so are the others of the span.
        if (Best > t2) {
            Marked[BestIdx] = 1;
            Spans.emplace_back(BestIdx, b);
            Spans.emplace_back(a, BestIdx);
        }
    }
    std::vector<TPoint> Out;
    // The marks are read in index order, so the order in which the spans were handled does not
    // matter.
    for (size_t i = 0; i < m; ++i)
        if (Marked[i])
            Out.push_back(Kept[i]);
    return Out;
}

TRSPolylineLayer::TRSPolylineLayer(IRSLayerOwner* Owner) : TRSLayer(Owner) {
    // The flag is held for the whole constructor, marking the changes made here as part of an
    // update in progress.
    TRSScopedFlag Updating(fUpdating);
    fKind = TRSLayerKind::rslkPolyline;
    SetDefaults();
    fResizedWidth = 100;
    fResizedHeight = 100;
    fUpdatePending = fScalePending = false;
}

// Runs the plain constructor first, so whatever the template does not supply has its default.
TRSPolylineLayer::TRSPolylineLayer(IRSLayerOwner* Owner, TRSLayer* TemplateLayer) : TRSPolylineLayer(Owner) {
    Assign(TemplateLayer);
}

TRSPolylineLayer::~TRSPolylineLayer() = default;

// Also releases the points, so calling it on a layer in use empties the outline.
void TRSPolylineLayer::SetDefaults() {
    TRSLayer::SetDefaults();
    fBorderColor = clBlack;
    fBorderWidth = 1;
    fFillColor = ToColor(0xFFFFFF);
    fFillColor2 = clNone;
    fFillGradient = TRSGDIPlusGradient::gpgVertical;
    fPolylineClosed = false;
    fAutoSize = true;
    FreeDPointArrayRec(fPoints);
}

// Common end of the point changes: it marks the box as out of date and reports the change. Box and
// points are brought in line by Update.
void TRSPolylineLayer::PointsChanged() {
    fUpdatePending = true;
    LayerChange(true);
}

// Reports a change even when the value stays the same. The points are untouched, so no box update
// is marked.
void TRSPolylineLayer::SetPolylineClosed(bool Value) {
    fPolylineClosed = Value;
    LayerChange(true);
}

// With auto size on, the box follows the points; with it off, changed points are fitted into the
// box. Update runs at once, so a pending change is settled under the new rule.
void TRSPolylineLayer::SetAutoSize(bool Value) {
    if (Value == fAutoSize)
        return;
    fAutoSize = Value;
    Update();
}

// ---------------------------------------------------------------------------
// Coordinate spaces

void TRSPolylineLayer::ToBitmap(double& X, double& Y, TRSPointBase From) {
    if (From != TRSPointBase::rspbBitmap)
        ConvertPointBase(X, Y, fResizedHeight, fResizedWidth, fPosY, fPosX, From, TRSPointBase::rspbBitmap);
}

void TRSPolylineLayer::FromBitmap(double& X, double& Y, TRSPointBase To) {
    if (To != TRSPointBase::rspbBitmap)
        ConvertPointBase(X, Y, fResizedHeight, fResizedWidth, fPosY, fPosX, TRSPointBase::rspbBitmap, To);
}

// Rounding is for the integer routines; fractions of a pixel are lost in the result, not in
// fPoints.
std::vector<TPoint> TRSPolylineLayer::RoundedPoints() const {
    std::vector<TPoint> r;
    r.reserve(static_cast<size_t>(fPoints.PtCount));
    for (const TDPoint& p : fPoints.Used())
        r.push_back(PolyRound(p));
    return r;
}

void TRSPolylineLayer::AppendPoint(const TDPoint& P) {
    const int32_t n = fPoints.PtCount + 1;
    // Room is made for twice the needed count: a fifth point that does not fit makes room for 10.
    // Pts may thus be longer than PtCount, and loops must stop at PtCount, not at Pts.size().
    if (n > fPoints.AllocPtCount) {
        fPoints.AllocPtCount = 2 * n;
        fPoints.Pts.resize(static_cast<size_t>(fPoints.AllocPtCount));
    }
    fPoints.Pts[static_cast<size_t>(n - 1)] = P;
    fPoints.PtCount = n;
}

// Raw store: the points must already be in bitmap coordinates, and neither the box nor the owner
// is told. The other setters end in PointsChanged.
void TRSPolylineLayer::SetRS_Points(std::span<const TDPoint> Points) {
    SetDPointArrayFromDPoints(fPoints, Points);
}

// ---------------------------------------------------------------------------
// Reading points

TDPoint TRSPolylineLayer::GetPointEx(int32_t Index, TRSPointBase Base) {
    // An index out of range gives (-1, -1), which can also be a real position; check the index,
    // not the result.
    if (Index < 0 || Index >= fPoints.PtCount)
        return TDPoint{-1, -1};
    TDPoint p = fPoints.Pts[static_cast<size_t>(Index)];
    FromBitmap(p.X, p.Y, Base);
    return p;
}

// Converts first and rounds last, so the error is at most that of one rounding in the target
// space.
TPoint TRSPolylineLayer::GetPoint(int32_t Index, TRSPointBase Base) {
    return PolyRound(GetPointEx(Index, Base));
}

void TRSPolylineLayer::GetPointEx(TRSDPointArrayOf& Pts, TRSPointBase Base) {
    Pts.resize(static_cast<size_t>(fPoints.PtCount));
    for (int32_t i = 0; i < fPoints.PtCount; ++i)
        Pts[static_cast<size_t>(i)] = GetPointEx(i, Base);
}

void TRSPolylineLayer::GetPointEx(TRSArrayOfTPoint& Pts, TRSPointBase Base) {
    Pts.resize(static_cast<size_t>(fPoints.PtCount));
    for (int32_t i = 0; i < fPoints.PtCount; ++i)
        Pts[static_cast<size_t>(i)] = GetPoint(i, Base);
}

TPoint TRSPolylineLayer::GetPointR(int32_t Index) {
    // Range coordinates are relative to the box, so a pending change of the box has to be settled
    // before reading.
    Update();
    return GetPoint(Index, TRSPointBase::rspbRange);
}

// ---------------------------------------------------------------------------
// Writing points

void TRSPolylineLayer::SetPointR(int32_t Index, const TPoint& Pt) {
    SetPoint(Index, Pt.X, Pt.Y, TRSPointBase::rspbRange, false);
}

void TRSPolylineLayer::SetPoint(int32_t Index, int32_t X, int32_t Y, TRSPointBase PointBase,
                                bool SnapAngles) {
    if (Index < 0 || Index >= fPoints.PtCount)
        return;
    double x = X, y = Y;
    ToBitmap(x, y, PointBase);
    // Snapping takes the previous point as its origin, so the first point has none to snap to. It
    // happens after the conversion because the stored points are bitmap coordinates.
    if (SnapAngles && Index > 0)
        SnapPointAngle(x, y, fPoints.Pts[static_cast<size_t>(Index - 1)]);
    fPoints.Pts[static_cast<size_t>(Index)] = TDPoint{x, y};
    PointsChanged();
}

void TRSPolylineLayer::SetPointsD(std::span<const TDPoint> Points, int32_t Count, TRSPointBase PointBase) {
    // A count that is negative or beyond the span is brought into range; 0 empties the outline.
    Count = std::clamp<int32_t>(Count, 0, static_cast<int32_t>(Points.size()));
    // Working on a copy leaves the caller's points as they were and lets the span refer to fPoints
    // itself.
    std::vector<TDPoint> P(Points.begin(), Points.begin() + Count);
    for (TDPoint& p : P)
        ToBitmap(p.X, p.Y, PointBase);
    SetDPointArrayFromDPoints(fPoints, P);
    PointsChanged();
}

void TRSPolylineLayer::SetPoints(std::span<const TPoint> Points, int32_t Count, TRSPointBase PointBase) {
    Count = std::clamp<int32_t>(Count, 0, static_cast<int32_t>(Points.size()));
    std::vector<TDPoint> P;
    P.reserve(static_cast<size_t>(Count));
    for (int32_t i = 0; i < Count; ++i) {
        const TPoint& p = Points[static_cast<size_t>(i)];
        // Drops a point equal to the one before it, so three equal points in a row leave one.
        // Equal points further apart stay, as do a first and last point that coincide.
        if (i > 0 && p == Points[static_cast<size_t>(i - 1)])
            continue;
        P.push_back(TDPoint{double(p.X), double(p.Y)});
    }
    SetPointsD(P, static_cast<int32_t>(P.size()), PointBase);
}

void TRSPolylineLayer::SetPoints(std::span<const TPoint> Points, TRSPointBase PointBase) {
    SetPoints(Points, static_cast<int32_t>(Points.size()), PointBase);
}

void TRSPolylineLayer::SetPoints(std::span<const TPoint> Points, bool ClosePolyline, TRSPointBase PointBase) {
    SetPoints(Points, PointBase);
    // Goes through the setter only on a real difference, which avoids a second change report.
    if (ClosePolyline != fPolylineClosed)
        SetPolylineClosed(ClosePolyline);
}

void TRSPolylineLayer::SetPoints(TRSShape Shape, bool ClosePolyline) {
    std::vector<TPoint> Pts;
    const auto& Hooks = ShapeCatalogueHooks();
    // Without an installed hook the list stays empty and the layer ends up with no points.
    if (Hooks.GetShapePoints)
        Hooks.GetShapePoints(Pts, Shape, 0, 0, 1000, 1000, 0, false, 0, 1.0);
    if (Pts.size() > static_cast<size_t>(RSMaxShapePoints))
        Pts.resize(static_cast<size_t>(RSMaxShapePoints));
    SetDPointArrayFromPoints(fPoints, Pts);
    // The outline comes in a 1000 by 1000 box of its own. Marking a scale and no update makes
    // Update fit it into the layer's present box; the other way round, an auto-sized layer would
    // take on the outline's size.
    fScalePending = true;
    fUpdatePending = false;
    Update();
    fPolylineClosed = ClosePolyline;
    fOriginalAspectRatio = GetShapeAspectRatio(Shape);
    // Called after the fit, since it marks the box as out of date again; before it, the mark would
    // be cleared by Update.
    PointsChanged();
}

// Adds an arc of the ellipse that fills the 1000 by 1000 range, so it takes the shape of the
// layer's box. Existing points are not cleared: on a layer with points the arc is appended.
void TRSPolylineLayer::SetPoints(double StartAngle, double SweepAngle, int32_t PtCount) {
    // The default is one segment per curve-quality step, plus the starting point: a sweep of 90
    // degrees at quality 5 gives 18 segments and 19 points.
    if (PtCount < 2)
        PtCount = static_cast<int32_t>(std::max<int64_t>(1, Round(SweepAngle / PolyCurveQuality()))) + 1;
    TPoint First;
    PointOnEllipse(TPoint{500, 500}, First, 500, 500, StartAngle);
    AddPoint(First, TRSPointBase::rspbRange, false);
    // The start is already in place, hence one point fewer.
    AddCurvePoints(StartAngle, SweepAngle, 1000, 1000, PtCount - 1);
}

void TRSPolylineLayer::AddPoint(int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles) {
    double x = X, y = Y;
    // The first point of an empty layer also moves the box corner to it. A point in range
    // coordinates does not, because its position is derived from that corner.
    if (fPoints.PtCount == 0 && PointBase != TRSPointBase::rspbRange) {
        ToBitmap(x, y, PointBase);
        fPosX = x;
        fPosY = y;
    } else {
        ToBitmap(x, y, PointBase);
    }
    if (SnapAngles && fPoints.PtCount > 0)
        SnapPointAngle(x, y, fPoints.Pts[static_cast<size_t>(fPoints.PtCount - 1)]);
    // A repeat of the last point is not stored, though the layer still reports a change. The
    // comparison is exact and follows conversion and snapping.
    if (fPoints.PtCount > 0 && fPoints.Pts[static_cast<size_t>(fPoints.PtCount - 1)] == TDPoint{x, y}) {
        LayerChange(false);
        return;
    }
    AppendPoint(TDPoint{x, y});
    PointsChanged();
}

void TRSPolylineLayer::AddPoint(const TPoint& Pt, TRSPointBase PointBase, bool SnapAngles) {
    AddPoint(Pt.X, Pt.Y, PointBase, SnapAngles);
}

void TRSPolylineLayer::InsertPoint(int32_t AfterIndex, int32_t X, int32_t Y, TRSPointBase PointBase) {
    // Inserting after the last point is appending, which also covers an empty layer with index -1.
    // AddPoint then applies its own check for repeats.
    if (AfterIndex >= fPoints.PtCount - 1) {
        AddPoint(X, Y, PointBase, false);
        return;
    }
    if (AfterIndex < -1)
        return;
    double x = X, y = Y;
    ToBitmap(x, y, PointBase);
    // Built front to back into room made beforehand (an insertion in the middle of a copy
    // made the optimiser warn of an overflow it could not rule out).
    const auto first = fPoints.Pts.begin();
    // With three points and AfterIndex 0 the order becomes P0, new, P1, P2; AfterIndex -1 puts the
    // new point in front.
    const auto at = first + (AfterIndex + 1);
    std::vector<TDPoint> P;
    P.reserve(static_cast<size_t>(fPoints.PtCount) + 1);
    P.insert(P.end(), first, at);
    P.push_back(TDPoint{x, y});
    P.insert(P.end(), at, first + fPoints.PtCount);
    // The points are in bitmap coordinates already, and naming that base keeps them from being
    // converted twice.
    SetPointsD(P, static_cast<int32_t>(P.size()), TRSPointBase::rspbBitmap);
}

// Continues the outline with an elliptic arc that starts at the last point. It works in range
// coordinates, where width and height are the full axes of the ellipse, and an outline without
// points has nothing to continue.
void TRSPolylineLayer::AddCurvePoints(double StartAngle, double SweepAngle, int32_t EllipseWidth,
                                      int32_t EllipseHeight, int32_t PtCount) {
    if (fPoints.PtCount == 0 || SweepAngle == 0)
        return;
    if (SweepAngle > 360)
        SweepAngle = 360;
    if (PtCount <= 0)
        PtCount = static_cast<int32_t>(std::max<int64_t>(1, Round(SweepAngle / PolyCurveQuality())));
    const TPoint Last = GetPoint(fPoints.PtCount - 1, TRSPointBase::rspbRange);
    const double rx = EllipseWidth / 2.0, ry = EllipseHeight / 2.0;
    TPoint C;
    // The centre is found backwards: seen from a point of the ellipse at StartAngle, it lies half
    // a turn further on an equal ellipse placed around that point.
    PointOnEllipse(Last, C, rx, ry, StartAngle - 180);
    // Counts from 1, as the starting point exists, and ends exactly at StartAngle + SweepAngle: 90
    // degrees with 3 points gives offsets of 30, 60 and 90. Points that round to the same position
    // are dropped by AddPoint, so fewer may be added.
    for (int32_t k = 1; k <= PtCount; ++k) {
        TPoint Q;
        PointOnEllipse(C, Q, rx, ry, StartAngle + k * SweepAngle / PtCount);
        AddPoint(Q, TRSPointBase::rspbRange, false);
    }
    fUpdatePending = true;
}

// Derives start angle, radius and sweep from the two ends and hands them to the overload above.
// EndPoint is in range coordinates like Last. With a radius below 1 nothing is added, not even
// EndPoint.
void TRSPolylineLayer::AddCurvePoints(double RadiusMult, const TPoint& EndPoint, int32_t PtCount) {
    if (fPoints.PtCount == 0)
        return;
    const TPoint Last = GetPoint(fPoints.PtCount - 1, TRSPointBase::rspbRange);
    double a = 0, r = 0, s = 0;
    CalcCurveArc(Last, EndPoint, a, r, s, RadiusMult);
    if (r >= 1)
        AddCurvePoints(a, s, static_cast<int32_t>(Round(2 * r)), static_cast<int32_t>(Round(2 * r)), PtCount);
}

void TRSPolylineLayer::InsertCurvePoints(int32_t AfterIndex, double RadiusMult, int32_t PtCount) {
    const int32_t n = fPoints.PtCount;
    if (AfterIndex < 0 || AfterIndex >= n)
        return;
    const TPoint P = GetPoint(AfterIndex, TRSPointBase::rspbBitmap);
    // After the last point comes the first, so the closing side can be curved too.
    const TPoint Q = GetPoint(AfterIndex == n - 1 ? 0 : AfterIndex + 1, TRSPointBase::rspbBitmap);
    double a = 0, r = 0, s = 0;
    CalcCurveArc(P, Q, a, r, s, RadiusMult);
    if (r < 1 || s == 0)
        return;
    if (PtCount <= 0)
        PtCount = static_cast<int32_t>(std::max<int64_t>(1, Round(s / PolyCurveQuality())));
    TPoint C;
    // Same way to the centre as in AddCurvePoints, but with a plain radius in bitmap pixels.
    OffsetPointByAngle(P, C, r, a - 180);
    std::vector<TDPoint> Pts(fPoints.Pts.begin(), fPoints.Pts.begin() + n);
    std::vector<TDPoint> New;
    for (int32_t k = 1; k <= PtCount; ++k) {
        TPoint R;
        // Both ends exist already, so the sweep is divided by one more than the count: 90 degrees
        // with 2 points puts them at 30 and 60.
        OffsetPointByAngle(C, R, r, a + k * s / (PtCount + 1));
        New.push_back(TDPoint{double(R.X), double(R.Y)});
    }
    Pts.insert(Pts.begin() + AfterIndex + 1, New.begin(), New.end());
    SetPointsD(Pts, static_cast<int32_t>(Pts.size()), TRSPointBase::rspbBitmap);
}

void TRSPolylineLayer::RemovePoint(int32_t Index) {
    if (Index < 0 || Index >= fPoints.PtCount)
        return;
    RemovePoint(Index, Index);
}

// Both indices are included and ToIndex may run past the end: with 5 points, 3 to 9 removes points
// 3 and 4. A FromIndex out of range or an inverted pair changes nothing.
void TRSPolylineLayer::RemovePoint(int32_t FromIndex, int32_t ToIndex) {
    const int32_t n = fPoints.PtCount;
    if (FromIndex < 0 || ToIndex < FromIndex || FromIndex >= n)
        return;
    ToIndex = std::min(ToIndex, n - 1);
    std::vector<TDPoint> Pts(fPoints.Pts.begin(), fPoints.Pts.begin() + n);
    Pts.erase(Pts.begin() + FromIndex, Pts.begin() + ToIndex + 1);
    SetPointsD(Pts, static_cast<int32_t>(Pts.size()), TRSPointBase::rspbBitmap);
}

// The box stays as it is: without points there is nothing to derive it from, so the pending update
// is dropped.
void TRSPolylineLayer::ClearAllPoints() {
    ClearDPointArrayRec(fPoints);
    fUpdatePending = false;
    LayerChange(true);
}

void TRSPolylineLayer::SetDrawnForm(const TRSLayerDrawnForm& Form) {
    if (!Form.IsPath)
        return;
    // Clearing must come before the arc, which is appended to whatever points exist.
    ClearAllPoints();
    if (Form.IsArc) {
        // The arc keeps the layer's present box, being given relative to it; 0 asks for the
        // default number of points.
        SetPoints(Form.ArcStart, Form.ArcSweep, 0);
        return;
    }
    // The box follows the points: the box the layer has applies to no point.
    Update();
    // Auto size is on just while the new points come in, so the Update after SetPoints draws the
    // box around them. Restoring the setting earlier would squeeze the points of a fixed-size
    // layer into the old box.
    const bool Auto = fAutoSize;
    SetAutoSize(true);
    SetPoints(Form.PathPoints, TRSPointBase::rspbBitmap);
    Update();
    SetAutoSize(Auto);
    SetPolylineClosed(Form.PathClosed);
}

// ---------------------------------------------------------------------------
// Box and points in line

void TRSPolylineLayer::Update() {
    const int32_t n = fPoints.PtCount;
    if (n > 0) {
        // A pending scale wins over a pending update: after a resize the points are fitted to the
        // box even with auto size on. Otherwise the setting decides which side follows the other.
        if (fScalePending || (fUpdatePending && !fAutoSize)) {
            // Half the border rounded up, so the stroke stays inside the box. A box from 0 to 100
            // with border 3 gives c = 2 and points from 2 to 98.
            const int32_t c = (fBorderWidth + 1) / 2;
            double L = fPosX + c, T = fPosY + c;
            double R = fPosX + fResizedWidth - c, B = fPosY + fResizedHeight - c;
            // A box exactly as wide as the two insets would leave no extent to fit into, so it
            // gets one pixel.
            if (R == L)
                R = L + 1;
            if (B == T)
                B = T + 1;
            FitDPointsToRect(std::span<TDPoint>(fPoints.Pts), n, L, T, R, B, false);
        } else if (fUpdatePending) {
            double minX, minY, maxX, maxY;
            GetDPointsBounds(fPoints.Used(), n, minX, minY, maxX, maxY);
            const double B = fBorderWidth;
            // The box is the bounds of the points grown by half a border on each side: points from
            // 10 to 50 with border 4 give position 8 and width 44.
            fPosX = minX - B / 2;
            fPosY = minY - B / 2;
            fResizedWidth = maxX - minX + B;
            fResizedHeight = maxY - minY + B;
        }
    }
    // Cleared without points as well, so a mark from before cannot act on points added later.
    fUpdatePending = fScalePending = false;
}

void TRSPolylineLayer::KindMoved(bool SetX, bool SetY, double X, double Y, int64_t dx, int64_t dy) {
    (void)SetX, (void)SetY, (void)X, (void)Y;
    // The points are absolute bitmap positions, so they have to move along with the box. They keep
    // their place within it, and nothing needs marking for Update. Spare entries beyond PtCount
    // are left alone.
    for (TDPoint& p : std::span<TDPoint>(fPoints.Pts.data(), static_cast<size_t>(fPoints.PtCount))) {
        p.X += static_cast<double>(dx);
        p.Y += static_cast<double>(dy);
    }
}

void TRSPolylineLayer::KindResizing(bool SetW, bool SetH, double& W, double& H) {
    // The box cannot become smaller than the border is wide; a dimension that is not being set is
    // left as it came.
    if (SetW)
        W = std::max(W, static_cast<double>(fBorderWidth));
    if (SetH)
        H = std::max(H, static_cast<double>(fBorderWidth));
}

void TRSPolylineLayer::KindResized(bool SetW, bool SetH, double W, double H) {
    (void)SetW, (void)SetH, (void)W, (void)H;
    // The points are not touched here; the next Update stretches them into the new box.
    fScalePending = true;
}

// ---------------------------------------------------------------------------
// Drawing

void TRSPolylineLayer::DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing,
                                 bool EnableAlpha, bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) {
    (void)EnlargeOnly;
    // Points and box must agree before the scale factors below are taken from the box.
    Update();
    // A size below 1 asks for the layer's original size in that direction.
    if (Width < 1)
        Width = OriginalWidth();
    if (Height < 1)
        Height = OriginalHeight();
    TRSCanvas& Canvas = PrepareKindBitmap(Dest, Width, Height, EnableAlpha);
    TRect R{0, 0, Width, Height};
    // The outline is placed in a rectangle fitted into the bitmap by the layer's own proportions,
    // instead of filling it.
    if (UseDisplayAR)
        R = CalcFitImageRect(this->Width(), this->Height(), Width, Height, 0, 0, true, true, true, true, 0,
                             false);
    // 0 stands for no fixed proportion.
    const double A = fAspectRatioLocked ? fOriginalAspectRatio : 0;
    const TRSBoxStyle Style{fBorderColor, fBorderWidth,  1.0,         fFillColor,
                            fFillColor2,  fFillGradient, fFillOpacity};
    DrawLayerOutline(Canvas, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top,
                     static_cast<double>(Width) / this->Width(), static_cast<double>(Height) / this->Height(),
                     fPoints, fPolylineClosed, fDrawnPoints, Style, fAntiAlias && !FastDrawing,
                     static_cast<int32_t>(Round(Rotate())), A, Mode);
    // Other modes stop after the outline. The hook comes last, so it receives the finished bitmap.
    if (Mode == 0 || Mode == 1) {
        FinishKindBitmap(Dest, EnableAlpha);
        DoBeforeDrawLayer(&Dest);
    }
}

void TRSPolylineLayer::CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight,
                                    bool EnableAlpha, bool UseDisplayAR) {
    // Without an owner there is no fast-output setting to follow and the full quality is used.
    DrawLayer(Dest, CreateWidth, CreateHeight, fOwner && fOwner->LayersFastOutput(), EnableAlpha,
              UseDisplayAR, 1, false);
}

// ---------------------------------------------------------------------------
// Measurement and outline editing

void TRSPolylineLayer::UnitScales(TRSUnits Units, double& ux, double& uy) {
    // Each axis has its own factor, as the horizontal and vertical resolution may differ.
    double DpiX, DpiY;
    MeasureDpi(DpiX, DpiY);
    GetUnitsPerPixel(Units, ux, uy, DpiX, DpiY);
}

double TRSPolylineLayer::CalculateLength(TRSUnits Units) {
    const int32_t n = fPoints.PtCount;
    if (n == 0)
        return 0;
    double ux, uy;
    UnitScales(Units, ux, uy);
    // The differences are scaled before the root is taken, because the axes can have different
    // units per pixel.
    auto Seg = [&](const TDPoint& a, const TDPoint& b) {
        return std::hypot((b.X - a.X) * ux, (b.Y - a.Y) * uy);
    };
    double L = 0;
    for (int32_t i = 1; i < n; ++i)
        L += Seg(fPoints.Pts[size_t(i - 1)], fPoints.Pts[size_t(i)]);
    // The closing side counts as well: at scale 1, (0,0) and (3,4) measure 5 open and 10 closed.
    if (fPolylineClosed)
        L += Seg(fPoints.Pts[size_t(n - 1)], fPoints.Pts[0]);
    return L;
}

// Sums signed trapezoids under the sides, always with the side from last to first, so an open
// polyline is measured as if closed. A square of side 10 sums to 200 and answers 100. Parts that
// wind in opposite directions, as in a figure of eight, cancel out.
double TRSPolylineLayer::CalculateArea(TRSUnits Units) {
    const int32_t n = fPoints.PtCount;
    if (n < 3)
        return 0;
    double ux, uy;
    UnitScales(Units, ux, uy);
    double S = 0;
    for (int32_t i = 0; i < n; ++i) {
        const TDPoint& a = fPoints.Pts[size_t(i)];
        const TDPoint& b = fPoints.Pts[size_t((i + 1) % n)];
        S += (a.X * ux - b.X * ux) * (a.Y * uy + b.Y * uy);
    }
    // The sign of the sum tells just the direction of the points, which is of no interest here.
    return std::fabs(S) / 2;
}

// The centroid is computed in the requested space and rounded at the very end.
TPoint TRSPolylineLayer::CalculateCentroid(TRSPointBase PointBase) {
    TRSDPointArrayOf Pts;
    GetPointEx(Pts, PointBase);
    TDPoint C;
    PolygonCentroid(Pts, C);
    return PolyRound(C);
}

void TRSPolylineLayer::SimplifyPolygon(int32_t MaxPoints) {
    // Every pass keeps the first and the last point: fewer than 2 allowed points would
    // never be reached, and fewer than 3 points leave nothing to simplify.
    if (MaxPoints < 2 || fPoints.PtCount < 3)
        return;
    double minX, minY, maxX, maxY;
    GetDPointsBounds(fPoints.Used(), fPoints.PtCount, minX, minY, maxX, maxY);
    // Beyond the diagonal of the points' box a pass keeps the first and the last point only.
    const double Diagonal = std::hypot(maxX - minX, maxY - minY) + 1;
    std::vector<TPoint> Pts = RoundedPoints();
    double t = 0.1;
    // Raises the tolerance by 0.1 per pass, each pass working on the result of the last, until few
    // enough points remain. At least one pass runs, so even a short enough list comes back rounded
    // and thinned.
    do {
        // The cap lets the last pass run at the full diagonal, where the two end points alone
        // remain; the loop condition leaves room for that pass.
        Pts = SimplifyPointList(Pts, std::min(t, Diagonal));
        t += 0.1;
    } while (static_cast<int32_t>(Pts.size()) > MaxPoints && t <= Diagonal + 0.1);
    std::vector<TDPoint> D;
    D.reserve(Pts.size());
    for (const TPoint& p : Pts)
        D.push_back(TDPoint{double(p.X), double(p.Y)});
    SetDPointArrayFromDPoints(fPoints, D);
    PointsChanged();
}

bool TRSPolylineLayer::SmoothJaggedEdges() {
    std::vector<TPoint> Pts = RoundedPoints();
    const bool Done = SmoothJaggedPoints(Pts);
    // The rounded points are stored just when something was smoothed; otherwise the outline keeps
    // its fractions.
    if (Done)
        SetPoints(Pts, static_cast<int32_t>(Pts.size()), TRSPointBase::rspbBitmap);
    Update();
    return Done;
}

void TRSPolylineLayer::FixRotation() {
    // Needs one drawn point for each stored one: without a matching drawing there are no turned
    // positions to take over, and the angle stays.
    if (Rotate() == 0 || DrawnPointCount() != fPoints.PtCount || fPoints.PtCount == 0)
        return;
    Update();
    // The drawn points are given relative to the client area, so it has to be measured before they
    // can be converted.
    const TRect Box = ClientAreaBox();
    if (Box.Right <= Box.Left || Box.Bottom <= Box.Top)
        MeasureLayout();
    // Collected in full before SetPoints, which replaces the outline and reports a change.
    std::vector<TPoint> Drawn;
    Drawn.reserve(static_cast<size_t>(fPoints.PtCount));
    for (int32_t i = 0; i < fPoints.PtCount; ++i)
        Drawn.push_back(GetDrawnPoints(i));
    SetPoints(Drawn, static_cast<int32_t>(Drawn.size()), TRSPointBase::rspbClientArea);
    // The stored points now carry the rotation; keeping the angle would turn them a second time.
    SetRotate(0);
    if (fOwner)
        fOwner->Update();
}

// ---------------------------------------------------------------------------
// Features, copying

bool TRSPolylineLayer::SupportsFeature(TRSLayerFeatures Feature) {
    switch (Feature) {
    case TRSLayerFeatures::rslfBorder:
    case TRSLayerFeatures::rslfRotation:
    case TRSLayerFeatures::rslfPointEditing:
        return true;
    case TRSLayerFeatures::rslfFill:
    // An open outline encloses nothing, so fill and gradient are offered for a closed one.
    case TRSLayerFeatures::rslfGradient:
        return fPolylineClosed;
    // Offered when an original proportion is known and the box has departed from it, so there is
    // something to restore.
    case TRSLayerFeatures::rslfAspectRatio:
        return fOriginalAspectRatio != 0 &&
               AspectRatiosDiffer(fOriginalAspectRatio, static_cast<double>(Width()) / Height());
    default:
        return false;
    }
}

std::string TRSPolylineLayer::GetDescription() {
    return Format("%d %s", {fPoints.PtCount, GetMsgWord(TMsgLanguageWords::RSMsg_Points)});
}

double TRSPolylineLayer::RulerValue(TRSRulerAspect Aspect) {
    if (!fOwner)
        return 0;
    // Any aspect other than length is answered with the area.
    return Aspect == TRSRulerAspect::rsrLength ? CalculateLength(fRulerUnits) : CalculateArea(fRulerUnits);
}

std::string TRSPolylineLayer::RulerHint() {
    std::string s = Format("%s: %s", {GetMsgWord(TMsgLanguageWords::RSMsg_Length),
                                      FormatRulerValue(RulerValue(TRSRulerAspect::rsrLength), false)});
    const double Area = RulerValue(TRSRulerAspect::rsrArea);
    // Fewer than three points, or points on one line, enclose no area and the hint shows the
    // length alone.
    if (Area > 0)
        s += "\r\n" +
             Format("%s: %s", {GetMsgWord(TMsgLanguageWords::RSMsg_Area), FormatRulerValue(Area, false)});
    return s;
}

void TRSPolylineLayer::AssignKindData(TRSLayer* Source) {
    // From its own kind it takes the flags along with the points, so work still pending in the
    // source is done here by the next Update.
    if (auto* S = dynamic_cast<TRSPolylineLayer*>(Source)) {
        SetDPointArrayFromDPoints(fPoints, S->fPoints.Used());
        fPolylineClosed = S->fPolylineClosed;
        fAutoSize = S->fAutoSize;
        fUpdatePending = S->fUpdatePending;
        fScalePending = S->fScalePending;
        return;
    }
    TRSShape Shape{};
    // A line hands over its points as drawn, with the rotation already in them, hence the angle of
    // 0 and the open outline.
    if (Source->Kind() == TRSLayerKind::rslkLine) {
        std::vector<TPoint> Drawn;
        for (int32_t i = 0; i < Source->DrawnPointCount(); ++i)
            Drawn.push_back(Source->GetDrawnPoints(i));
        SetPoints(Drawn, static_cast<int32_t>(Drawn.size()), TRSPointBase::rspbClientArea);
        fRotate = 0;
        fPolylineClosed = false;
    } else if (Source->GetOutlineShape(Shape)) {
        SetPoints(Shape, true);
    }
}

void TRSPolylineLayer::SwapKindData(TRSLayer* OtherLayer) {
    // The cast is unchecked: the caller must pass another polyline layer.
    auto& O = static_cast<TRSPolylineLayer&>(*OtherLayer);
    using std::swap;
    swap(fPoints, O.fPoints);
    swap(fDrawnPoints, O.fDrawnPoints);
    swap(fPolylineClosed, O.fPolylineClosed);
    swap(fAutoSize, O.fAutoSize);
    // The pending marks travel with their points; left behind, they would make Update fit the
    // wrong outline.
    swap(fUpdatePending, O.fUpdatePending);
    swap(fScalePending, O.fScalePending);
}

} // namespace rs
