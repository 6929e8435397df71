/*
 * Measures objects, selections and masks in a chosen unit, and creates, simplifies, aligns and
 * rotates objects in the store. Measuring rests on two cached coefficients, units per pixel across
 * and down, which are kept apart because the resolution may differ by axis. Polyline measurements
 * first turn the stored points into current bitmap positions through PolylinePositions; the
 * smoothing and simplifying methods do the same, then round and write the points back. Aligning
 * and rotating work on the object's corners, and rotation also carries along whatever else the
 * kind stores, such as points, font or picture.
 */
#include "rsvectmeasure.h"

#include "rschains.h"
#include "rsmagicwand.h"
#include "rsmask.h"
#include "rsmath.h"
#include "rsstaircase.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"
#include "rsxlayers_polyline.h"

#include <algorithm>
#include <cmath>

namespace rs {

namespace {
bool IsPolyline(const TRSVObject& O) {
    return O.Kind == TRSVObjectKind::rskPOLYLINE;
}

// The ratio of an object's present extent to the extent its points were recorded in: 10 to 30 over
// a base of 0 to 10 gives 2. A base without extent gives 1 instead of a division by zero, and the
// 64-bit subtraction cannot overflow.
double Scale(int32_t Lo, int32_t Hi, int32_t BaseLo, int32_t BaseHi) {
    return BaseHi == BaseLo ? 1.0 : static_cast<double>(int64_t{Hi} - Lo) / (int64_t{BaseHi} - BaseLo);
}

// Calls F(first, last) for each polygon of a list split by RSV_POLYGON_BREAK.
template <typename F> void ForEachPolygon(const std::vector<TPoint>& P, F&& Each) {
    size_t Start = 0;
    // The loop runs one step past the end so that the last polygon is reported without a trailing
    // break. Both indexes are inclusive: two points, a break and one point give (0, 1) and (3, 3).
    // Empty runs are skipped.
    for (size_t i = 0; i <= P.size(); ++i)
        if (i == P.size() || P[i].X == RSV_POLYGON_BREAK) {
            if (i > Start)
                Each(Start, i - 1);
            Start = i + 1;
        }
}
} // namespace

TRSVMeasure::TRSVMeasure(TRSVObjectStore& Store) : fStore(Store) {
    UpdateCoefficients();
}

// Must run after each change of unit, scale or resolution, since the measuring methods read the
// cached products. A pixel of 0.1 units at scale 2 gives a coefficient of 0.2.
void TRSVMeasure::UpdateCoefficients() {
    double x = 1, y = 1;
    GetUnitsPerPixel(fMUnit, x, y, fDpiX, fDpiY);
    fCoefX = x * fScale;
    fCoefY = y * fScale;
}

void TRSVMeasure::SetMUnit(TRSUnits Value) {
    fMUnit = Value;
    fStore.Template().RulerUnit = Value;
    UpdateCoefficients();
}

void TRSVMeasure::SetScaleFactor(double Value) {
    fScale = Value;
    UpdateCoefficients();
}

void TRSVMeasure::SetDpi(double DpiX, double DpiY) {
    fDpiX = DpiX, fDpiY = DpiY;
    UpdateCoefficients();
}

void TRSVMeasure::SetScaleFromPixels(int32_t px, double mm) {
    // Without a length there is no scale to take (and nothing to divide by).
    if (px == 0 || fScale == 0 || fCoefX == 0)
        return;
    // Dividing fCoefX by fScale recovers the unscaled pixel size, so an earlier scale does not
    // compound. With 100 pixels, a length of 50 and an unscaled size of 0.25, the scale becomes 50
    // / 100 / 0.25 = 2. Only the horizontal coefficient is used.
    SetScaleFactor(mm / px / (fCoefX / fScale));
}

// Points stay in the coordinates of the base rectangle and are mapped onto the object's corners
// here, so changed corners move or stretch the polyline without touching its points. With a base
// of 0 to 10 and corners at 100 and 120, a point at 5 lands on 110.
std::vector<TDPoint> TRSVMeasure::PolylinePositions(const TRSVObject& O) const {
    const double sx = Scale(O.x1, O.x2, O.PolyBaseX1, O.PolyBaseX2);
    const double sy = Scale(O.y1, O.y2, O.PolyBaseY1, O.PolyBaseY2);
    std::vector<TDPoint> P;
    P.reserve(O.PolyPoints.size());
    for (const TPoint& Q : O.PolyPoints)
        P.push_back({(double(Q.X) - O.PolyBaseX1) * sx + O.x1, (double(Q.Y) - O.PolyBaseY1) * sy + O.y1});
    return P;
}

std::vector<TDPoint> TRSVMeasure::PolylinePositionsOf(int32_t hobj) const {
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    return IsPolyline(O) ? PolylinePositions(O) : std::vector<TDPoint>();
}

double TRSVMeasure::GetPolylineLen(int32_t hobj) const {
    const std::vector<TDPoint> P = PolylinePositionsOf(hobj);
    if (P.empty())
        return 0;
    // Only segments between successive points are added; a closing edge counts when the list
    // itself repeats its first point. Each axis is scaled before hypot, as the coefficients may
    // differ.
    double L = 0;
    for (size_t i = 1; i < P.size(); ++i)
        L += std::hypot(std::fabs(P[i].X - P[i - 1].X) * fCoefX, std::fabs(P[i].Y - P[i - 1].Y) * fCoefY);
    return L;
}

double TRSVMeasure::GetPolylineArea(int32_t hobj) const {
    const std::vector<TDPoint> P = PolylinePositionsOf(hobj);
    if (P.empty())
        return 0;
    // Shoelace sum in which the first point's predecessor is the last, so the polygon closes by
    // itself and a repeated first point adds nothing. A 10 by 10 square sums to 200 in size,
    // halved to 100. The sign depends on the winding, hence the fabs.
    double Sum = 0;
    for (size_t i = 0; i < P.size(); ++i) {
        const TDPoint& Prev = P[(i + P.size() - 1) % P.size()];
        Sum += (Prev.X - P[i].X) * (Prev.Y + P[i].Y);
    }
    return std::fabs(Sum) / 2 * fCoefX * fCoefY;
}

TPoint TRSVMeasure::GetPolylineCentroid(int32_t hobj) const {
    const std::vector<TDPoint> P = PolylinePositionsOf(hobj);
    if (P.empty())
        return {0, 0};
    double A = 0, Cx = 0, Cy = 0;
    for (size_t i = 0; i < P.size(); ++i) {
        const TDPoint& Prev = P[(i + P.size() - 1) % P.size()];
        const double m = Prev.X * P[i].Y - P[i].X * Prev.Y;
        A += m;
        Cx += m * (Prev.X + P[i].X);
        Cy += m * (Prev.Y + P[i].Y);
    }
    // A is twice the signed area, so dividing by 3 * A is the usual division by six times the
    // area, and the winding's sign cancels. Points on one line have no area and give (0, 0), which
    // a caller cannot tell from a real centroid there.
    if (A == 0)
        return {0, 0};
    return {TruncToInt32(Cx / (3 * A)), TruncToInt32(Cy / (3 * A))};
}

double TRSVMeasure::GetObjDiagLen(int32_t hobj) const {
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    // The added 1 counts both end pixels: x1 at 0 and x2 at 9 span 10 pixels.
    return std::hypot(std::fabs(double(O.x2) - O.x1 + 1) * fCoefX,
                      std::fabs(double(O.y2) - O.y1 + 1) * fCoefY);
}

double TRSVMeasure::GetAngleValue(int32_t hobj) const {
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    // An X of -1000000 in one of the points marks the angle as incomplete.
    for (const TPoint& P : O.AnglePoints)
        if (P.X == -1000000)
            return 0;
    const TPoint* A = O.AnglePoints;
    return ThreePointAngle(A[0].X, A[0].Y, A[1].X, A[1].Y, A[2].X, A[2].Y) * 180.0 / M_PI;
}

// Takes the unit from the caller and leaves MUnit and the cached coefficients alone; the scale
// factor and resolution still apply.
double TRSVMeasure::MeasureObjLength(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TRSUnits Unit) const {
    double cx = 1, cy = 1;
    GetUnitsPerPixel(Unit, cx, cy, fDpiX, fDpiY);
    cx *= fScale, cy *= fScale;
    return std::hypot(std::fabs(double(x2) - x1) * cx, std::fabs(double(y2) - y1) * cy);
}

double TRSVMeasure::GetSelectionLen(const std::vector<TPoint>& Polygon) const {
    double L = 0;
    const auto Seg = [&](TPoint A, TPoint B) {
        L += std::hypot(std::fabs(double(B.X) - A.X) * fCoefX, std::fabs(double(B.Y) - A.Y) * fCoefY);
    };
    ForEachPolygon(Polygon, [&](size_t First, size_t Last) {
        for (size_t i = First; i < Last; ++i)
            Seg(Polygon[i], Polygon[i + 1]);
        // Closes each polygon on its own first point, so no segment runs to the next polygon or to
        // a break marker. A lone point adds 0.
        Seg(Polygon[Last], Polygon[First]);
    });
    return L;
}

double TRSVMeasure::GetSelectionArea(const std::vector<TPoint>& Polygon) const {
    double Sum = 0;
    ForEachPolygon(Polygon, [&](size_t First, size_t Last) {
        for (size_t i = First; i <= Last; ++i) {
            const TPoint& P = Polygon[i];
            const TPoint& N = Polygon[i == Last ? First : i + 1];
            // The signed terms of all polygons share one sum, and fabs comes only at the end. A
            // hole wound against its outline is therefore subtracted: 100 outside and 20 inside
            // give 80, while equal windings add up.
            Sum += (double(P.X) - N.X) * (double(N.Y) + P.Y) * fCoefX * fCoefY;
        }
    });
    return std::fabs(Sum) / 2;
}

double TRSVMeasure::GetMaskArea(TRSMask& Mask) const {
    if (Mask.IsEmpty() || Mask.BitsPerPixel() != 1)
        return 0;
    int64_t n = 0;
    // The mask's bounds are inclusive on both ends.
    for (int32_t y = Mask.Y1(); y <= Mask.Y2(); ++y)
        for (int32_t x = Mask.X1(); x <= Mask.X2(); ++x)
            n += Mask.GetPixel(x, y) != 0;
    return double(n) * fCoefX * fCoefY;
}

int32_t TRSVMeasure::NewPolyline() {
    const int32_t h = fStore.AddNewObject(false);
    TRSVObject& O = fStore.GetObjRecord(h);
    O.Kind = TRSVObjectKind::rskPOLYLINE;
    O.PolyPoints.clear();
    // The corners start inside out, low ones far above the high ones, so that a minimum and
    // maximum taken with the first point yield that point itself.
    O.x1 = O.y1 = 1000000;
    O.x2 = O.y2 = -1000000;
    return h;
}

int32_t TRSVMeasure::CreatePolygonsFromSelection(TRSMask& Mask) {
    if (Mask.IsEmpty())
        return 0;
    const std::vector<TPoint> Pts =
        SeparateObjectsInMask(Mask, Mask.X1(), Mask.Y1(), Mask.X2(), Mask.Y2(), 4);
    int32_t Kept = 0;
    size_t i = 0;
    while (i < Pts.size()) {
        // Stepping over separators one at a time means that adjacent ones produce no empty
        // polyline.
        if (Pts[i].X == kChainSeparator) {
            ++i;
            continue;
        }
        size_t End = i;
        while (End < Pts.size() && Pts[End].X != kChainSeparator)
            ++End;
        const int32_t h = NewPolyline();
        for (size_t k = i; k < End; ++k)
            fStore.AddPolyLinePoint(h, Pts[k].X, Pts[k].Y);
        // The count comes from the store rather than from End - i, because AddPolyLinePoint drops
        // a repeat of the last point and may leave fewer than were traced.
        if (fStore.GetObjPolylinePointsCount(h) < 3)
            fStore.RemoveObject(h);
        else
            ++Kept;
        i = End;
    }
    return Kept;
}

int32_t TRSVMeasure::CreatePolygonFromEdge(TRSBitmap& Image, int32_t x, int32_t y, bool maxfilter,
                                           int32_t tolerance) {
    const std::vector<TPoint> Pts = MagicWandTrace(Image, x, y, maxfilter, tolerance, 1);
    // Checked before NewPolyline, so a failed trace leaves no empty object in the store.
    if (Pts.empty())
        return -1;
    const int32_t h = NewPolyline();
    for (const TPoint& P : Pts)
        fStore.AddPolyLinePoint(h, P.X, P.Y);
    // Closing: the first point again (AddPolyLinePoint drops only a repeat of the last one).
    fStore.GetObjRecord(h).PolyPoints.push_back(Pts.front());
    fStore.Host()->VectUpdate();
    return h;
}

bool TRSVMeasure::RemovePolygonJaggedEdges(int32_t hobj) {
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    bool Done = false;
    if (IsPolyline(O)) {
        std::vector<TPoint> P;
        for (const TDPoint& Q : PolylinePositions(O))
            P.push_back({RoundToInt32(Q.X), RoundToInt32(Q.Y)});
        // Smoothing works on a rounded copy in bitmap pixels; the object is rewritten only when
        // SmoothJaggedPoints reports success.
        if (SmoothJaggedPoints(P)) {
            fStore.SetObjPolylinePoints(hobj, P);
            Done = true;
        }
    }
    fStore.Host()->VectUpdate();
    return Done;
}

void TRSVMeasure::SimplifyPolygon(int32_t hobj, int32_t MaxPoints) {
    const TRSVObject& O = fStore.GetObjRecord(hobj);
    if (IsPolyline(O)) {
        // A polygon keeps 3 points, and once the tolerance passes the polygon's diagonal no
        // larger one takes more away: the loop ends either way.
        MaxPoints = std::max(MaxPoints, 3);
        // Taken before the first pass, so the limit stays fixed while the points change. A 30 by
        // 40 polygon gives 51, which bounds the loop at about 510 passes.
        const double Diagonal = std::hypot(double(O.x2) - O.x1, double(O.y2) - O.y1) + 1;
        for (double t = 0.1;; t += 0.1) {
            std::vector<TPoint> P;
            // Each pass starts from the points the previous one stored, so the simplification
            // accumulates. The count is tested only after a pass, so even a polygon already small
            // enough goes through the 0.1 step once.
            for (const TDPoint& Q : PolylinePositions(fStore.GetObjRecord(hobj)))
                P.push_back({RoundToInt32(Q.X), RoundToInt32(Q.Y)});
            const std::vector<TPoint> S = SimplifyPointList(P, t);
            fStore.SetObjPolylinePoints(hobj, S);
            if (S.size() <= static_cast<size_t>(MaxPoints) || t > Diagonal)
                break;
        }
    }
    fStore.Host()->VectUpdate();
}

// Works in two passes over the alignment: the first switch reduces it to one number, a target
// coordinate or size, and the second applies that number to each object. The target must be
// complete before anything moves, since it may depend on all the objects.
void TRSVMeasure::AlignObjects(TRSAlignLayers Alignment, bool bSelectedOnly, int32_t ImageWidth,
                               int32_t ImageHeight) {
    using enum TRSAlignLayers;
    // The comparison relies on the order of the enumeration: values from ilaAlignLeftEdges on
    // relate objects to each other and need at least two selected.
    if (fStore.SelObjectsCount() == 0 || (Alignment >= ilaAlignLeftEdges && fStore.SelObjectsCount() < 2))
        return;
    // A copy of the handles, so the loops do not depend on the store's own list while objects
    // change.
    const std::vector<int32_t> Objs = bSelectedOnly ? fStore.SelObjects() : fStore.Objects();
    if (Objs.empty())
        return;
    const auto W = [&](int32_t h) { return fStore.GetObjWidth(h); };
    const auto H = [&](int32_t h) { return fStore.GetObjHeight(h); };
    int32_t a = 0;
    const auto Fold = [&](auto Pick, bool Least) {
        a = Pick(Objs.front());
        for (const int32_t h : Objs)
            a = Least ? std::min(a, Pick(h)) : std::max(a, Pick(h));
    };
    const auto& R = [&](int32_t h) -> const TRSVObject& { return fStore.GetObjRecord(h); };
    switch (Alignment) {
    case ilaAlignToLeft:
    case ilaAlignToTop:
        a = 0;
        break;
    case ilaAlignToRight:
        a = ImageWidth;
        break;
    case ilaAlignToBottom:
        a = ImageHeight;
        break;
    // The horizontal centre is a horizontal line, so it comes from the height and moves objects up
    // or down; the vertical centre likewise moves them sideways.
    case ilaAlignToHorizontalCenter:
        a = ImageHeight / 2;
        break;
    case ilaAlignToVerticalCenter:
        a = ImageWidth / 2;
        break;
    case ilaAlignLeftEdges:
        Fold([&](int32_t h) { return R(h).x1; }, true);
        break;
    case ilaAlignRightEdges:
        Fold([&](int32_t h) { return R(h).x2; }, false);
        break;
    case ilaAlignTopEdges:
        Fold([&](int32_t h) { return R(h).y1; }, true);
        break;
    case ilaAlignBottomEdges:
        Fold([&](int32_t h) { return R(h).y2; }, false);
        break;
    // The first object in the list sets the line for the others. With its top at 10 and a height
    // of 20 the line is 20, and an object 10 high then gets its top at 15.
    case ilaAlignHorizontalCenters:
        a = R(Objs.front()).y1 + H(Objs.front()) / 2;
        break;
    case ilaAlignVerticalCenters:
        a = R(Objs.front()).x1 + W(Objs.front()) / 2;
        break;
    case ilaMatchWidth:
        Fold(W, false);
        break;
    case ilaMatchHeight:
        Fold(H, false);
        break;
    }
    for (const int32_t h : Objs) {
        switch (Alignment) {
        case ilaAlignToLeft:
        case ilaAlignLeftEdges:
            fStore.SetObjLeft(h, a);
            break;
        case ilaAlignToRight:
        case ilaAlignRightEdges:
            // Only the left side can be set, so the width is taken off: in an image 200 wide, an
            // object of width 50 goes to 150.
            fStore.SetObjLeft(h, a - W(h));
            break;
        case ilaAlignToTop:
        case ilaAlignTopEdges:
            fStore.SetObjTop(h, a);
            break;
        case ilaAlignToBottom:
        case ilaAlignBottomEdges:
            fStore.SetObjTop(h, a - H(h));
            break;
        case ilaAlignToHorizontalCenter:
        case ilaAlignHorizontalCenters:
            fStore.SetObjTop(h, a - H(h) / 2);
            break;
        case ilaAlignToVerticalCenter:
        case ilaAlignVerticalCenters:
            fStore.SetObjLeft(h, a - W(h) / 2);
            break;
        case ilaMatchWidth:
            fStore.SetObjWidth(h, a);
            break;
        case ilaMatchHeight:
            fStore.SetObjHeight(h, a);
            break;
        }
    }
}

// Expects an angle already brought into 0 to 360, as both callers do, because the image centre is
// chosen by comparing with 90 and 270.
void TRSVMeasure::RotateOne(int32_t hobj, double angle, TRSRotateCenter center, int32_t W, int32_t H) {
    using enum TRSVObjectKind;
    TRSVObject& O = fStore.GetObjRecord(hobj);
    const double c = std::cos(angle * M_PI / 180), s = std::sin(angle * M_PI / 180);
    double cx, cy;
    if (center == TRSRotateCenter::rsrObject) {
        // Integer division drops the half: corners at 10 and 21 turn about 15. The 64-bit sum
        // cannot overflow.
        cx = (int64_t{O.x1} + O.x2) / 2;
        cy = (int64_t{O.y1} + O.y2) / 2;
    } else {
        // Pixel centres, so that a pixel goes where the turned image puts it.
        const int32_t t = TruncToInt32(angle);
        // In an image 200 by 100 turned by 90, the centre is (99.5, 99.5), and the top right pixel
        // (199, 0) lands on (0, 0), the top left of the turned image.
        cx = t == 270 ? (H - 1) / 2.0 : (W - 1) / 2.0;
        cy = t == 90 ? (W - 1) / 2.0 : (H - 1) / 2.0;
    }
    const auto Turn = [&](int32_t& x, int32_t& y) {
        // Both offsets are taken before x and y are overwritten. As y grows downwards, these signs
        // give a counter-clockwise turn on screen.
        const double dx = x - cx, dy = y - cy;
        const double nx = cx + c * dx + s * dy, ny = cy - s * dx + c * dy;
        x = RoundToInt32(nx);
        y = RoundToInt32(ny);
    };
    Turn(O.x1, O.y1);
    Turn(O.x2, O.y2);
    // Turning two opposite corners can swap their order. A box (10, 20) to (30, 60) turned by 90
    // about its centre gives (0, 50) and (40, 30), which needs reordering. Lines are left alone,
    // so their end points keep their roles.
    if (O.Kind == rskBOX || O.Kind == rskMEMO || O.Kind == rskEXTENDED || O.Kind == rskTEXT)
        TRSVObjectStore::OrderCorners(O);
    if (O.Kind == rskBITMAP) {
        if (TRSBitmap* B = fStore.GetObjBitmap(hobj)) {
            B->AlphaChannel();
            B->Rotate(angle, TRSAntialiasMode::rsrFast, -1);
        }
        TRSVObjectStore::OrderCorners(O);
    }
    if (O.Kind == rskTEXT) {
        // lfEscapement counts tenths of a degree, so 90 degrees add 900.
        if (O.LogFont)
            O.LogFont->lfEscapement += TruncToInt32(angle * 10);
        O.MaintainTextAlignmentOnRotate = true;
    }
    if (O.Kind == rskPOLYLINE) {
        for (TPoint& P : O.PolyPoints)
            Turn(P.X, P.Y);
        // The base rectangle turns with the points, or PolylinePositions would map them with the
        // wrong offset and ratio. Scale pairs each base corner with the object's matching corner,
        // so reordering only the object's corners would mirror the shape; polylines are therefore
        // not reordered above.
        Turn(O.PolyBaseX1, O.PolyBaseY1);
        Turn(O.PolyBaseX2, O.PolyBaseY2);
    }
    if (O.Kind == rskANGLE)
        for (TPoint& P : O.AnglePoints)
            Turn(P.X, P.Y);
}

void TRSVMeasure::RotateObject(int32_t hobj, double angle, TRSRotateCenter center, int32_t ImageWidth,
                               int32_t ImageHeight) {
    // fmod keeps the sign, so negative results are lifted by 360: -90 becomes 270 and 450 becomes
    // 90.
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360;
    if (hobj == RSV_ALLSELECTED) {
        // Iterates over a copy of the selection, and the host is told once after the last object
        // rather than for each.
        for (const int32_t h : std::vector<int32_t>(fStore.SelObjects()))
            RotateOne(h, angle, center, ImageWidth, ImageHeight);
    } else {
        RotateOne(hobj, angle, center, ImageWidth, ImageHeight);
    }
    fStore.Host()->VectUpdate();
}

void TRSVMeasure::RotateAllObjects(double angle, TRSRotateCenter center, int32_t ImageWidth,
                                   int32_t ImageHeight) {
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360;
    // Takes every object in the store, whatever the selection.
    for (const int32_t h : fStore.Objects())
        RotateOne(h, angle, center, ImageWidth, ImageHeight);
    fStore.Host()->VectUpdate();
}

} // namespace rs
