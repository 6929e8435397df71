// The line layer: points and their editing, the lazy layout, rotation, moving and resizing
// through the base, drawing and copies.
#include "rsxlayers_line.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "graphics.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsutils_fit.h"
#include "rsutils_sys.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// The point at Distance from P in direction Angle (degrees, counter-clockwise on the
// screen), not rounded.
TDPoint LinePointAtAngle(const TDPoint& P, double Distance, double Angle) {
    // Screen Y grows downwards, so the sine is subtracted to make positive angles turn
    // counter-clockwise. From (0, 0) with Distance 50, Angle 90 gives (0, -50), which is straight
    // up.
    const double a = DegToRad(Angle);
    return TDPoint{P.X + Distance * std::cos(a), P.Y - Distance * std::sin(a)};
}

} // namespace

// The order matters: SetDefaults dereferences fFont, so the font must exist before it runs.
TRSLineLayer::TRSLineLayer(IRSLayerOwner* Owner) : TRSLayer(Owner) {
    TRSScopedFlag Updating(fUpdating);
    fKind = TRSLayerKind::rslkLine;
    fFont = std::make_unique<TFont>();
    HookLabelEvents();
    SetDefaults();
    // The points are set here and not in SetDefaults, so resetting a layer to its defaults later
    // leaves the line where it is.
    fPoints = {TDPoint{0, 0}, TDPoint{100, 0}};
    fResizedWidth = fResizedHeight = 0;
    fUpdatePending = true;
}

TRSLineLayer::~TRSLineLayer() = default;

// The base goes first so that the values below win over its own. Fields are written directly
// instead of through the setters, so nothing is announced for each one; the layout is simply
// marked pending at the end. fBorderColor, fBorderWidth and fFillColor belong to the label here,
// while the line has its own fields further down.
void TRSLineLayer::SetDefaults() {
    TRSLayer::SetDefaults();
    fBorderColor = clBlack;
    fBorderWidth = 1;
    fFillColor = ToColor(0xFFFFFF);
    fFillColor2 = clNone;
    fFillGradient = TRSGDIPlusGradient::gpgVertical;
    ResetLayerFont(*fFont, 12);
    fLabelText.clear();
    fLabelAlignment = TRSAlignment::rsjCenter;
    fLabelPosition = TRSLineLabelPos::rslpAtEnd;
    fLabelShape = TRSShape::rssRectangle;
    fReadOnly = false;
    fTextOverflow = TRSTextOverflow::rsoTruncate;
    fLabelHorzMargin = fLabelVertMargin = 0;
    fStartShape = fEndShape = TRSLineEndShape::rsesNone;
    fShapeSize = 20;
    fCurve = 0;
    fLineColor = clBlack;
    fLineWidth = 1;
    fLineFillColor = ToColor(0xFFFFFF);
    fOffset = {};
    fLabelDrawRect = {};
    fTextDrawPos = {};
    fStartShapePoints = fEndShapePoints = TRSEndShapeDrawInfo{};
    // A rotation that was stored but not yet applied is dropped here, so the points keep their
    // present direction.
    fPendingRotate = false;
    fPendingRotateVal = 0;
    fUpdatePending = true;
}

// The callback captures this layer, so the hook is tied to one object. Whenever fonts or stylings
// change hands between layers, it has to be set again, as SwapKindData does.
void TRSLineLayer::HookLabelEvents() {
    HookTextRelayout([this] { RelayoutChange(); });
}

// For settings that can change the space the label or the end shapes need. The flag is set before
// the change is announced, so anything that reads the box in response already gets a fresh layout.
void TRSLineLayer::RelayoutChange() {
    fUpdatePending = true;
    LayerChange(true);
}

void TRSLineLayer::PointsChanged() {
    fUpdatePending = true;
    LayerChange(true);
}

// ---------------------------------------------------------------------------
// Box and rotation

TDRect TRSLineLayer::PointsBounds() const {
    // Must come before the points are read: the box, the drawing and the point conversions all
    // take their rectangle from here and would otherwise use the unturned line.
    ApplyPendingRotate();
    return TDRect{std::min(fPoints[0].X, fPoints[1].X), std::min(fPoints[0].Y, fPoints[1].Y),
                  std::max(fPoints[0].X, fPoints[1].X), std::max(fPoints[0].Y, fPoints[1].Y)};
}

// KindRotated only stores an angle; the points are turned here, on the first read that needs them.
// The -1 makes RotateLine turn about the middle. The cast is needed because const getters call
// this although it rewrites the points.
void TRSLineLayer::ApplyPendingRotate() const {
    if (fPendingRotate) {
        auto* Self = const_cast<TRSLineLayer*>(this);
        Self->RotateLine(fPendingRotateVal, -1);
    }
}

// The box is read after the layout is brought up to date, so that a move by the base
// starts from the box the user sees.
double TRSLineLayer::PosXD() const {
    const_cast<TRSLineLayer*>(this)->Update();
    // fOffset is how far the drawing sticks out past the points. With the leftmost point at 50 and
    // a left margin of 8, the box starts at 42.
    return static_cast<double>(LinePoints().Left) - fOffset.Left;
}

double TRSLineLayer::PosYD() const {
    const_cast<TRSLineLayer*>(this)->Update();
    return static_cast<double>(LinePoints().Top) - fOffset.Top;
}

// The points' width plus both side margins: points 100 apart with margins 5 and 7 give 112. Update
// has to run first because it is what fills fOffset.
double TRSLineLayer::WidthD() const {
    const_cast<TRSLineLayer*>(this)->Update();
    const TRect r = LinePoints();
    return static_cast<double>(r.Right) - r.Left + fOffset.Left + fOffset.Right;
}

double TRSLineLayer::HeightD() const {
    const_cast<TRSLineLayer*>(this)->Update();
    const TRect r = LinePoints();
    return static_cast<double>(r.Bottom) - r.Top + fOffset.Top + fOffset.Bottom;
}

// The smallest box still holds the margins and a line of its own thickness. It reads fOffset as
// the last layout left it, without starting a new one.
int32_t TRSLineLayer::MinWidth() const {
    return fLineWidth + fOffset.Left + fOffset.Right;
}

int32_t TRSLineLayer::MinHeight() const {
    return fLineWidth + fOffset.Top + fOffset.Bottom;
}

// A straight line jumps to 8 or -8. After that, the key matching the sign multiplies by 0.9 and
// the other by 1.1: from 8, Increase gives 7.2, while Decrease gives 8.8, which is past the limit
// and so becomes 0. Repeated 0.9 steps stop at a magnitude of 0.025, because SetCurve raises
// smaller values to that.
bool TRSLineLayer::KeyCommand(TRSLayerKeyCommand Command) {
    if (Command != TRSLayerKeyCommand::IncreaseCurve && Command != TRSLayerKeyCommand::DecreaseCurve)
        return false;
    const bool increase = Command == TRSLayerKeyCommand::IncreaseCurve;
    double c = Curve();
    if (c == 0) {
        c = increase ? 8 : -8;
    } else {
        c *= (c > 0) == increase ? 0.9 : 1.1;
        if (c < -8 || c > 8)
            c = 0;
    }
    SetCurve(c);
    return true;
}

bool TRSLineLayer::SegmentEnds(TPoint& Start, TPoint& End) {
    Start = LinePoint1();
    End = LinePoint2();
    return true;
}

bool TRSLineLayer::PlacePoints(const TDPoint& Start, const TDPoint& Pointer, int32_t& Count,
                               bool SnapAngles) {
    // Both points are given in client coordinates and replaced in one call. Passing true for
    // FixToStartPt keeps the start where it was put, so snapping moves only the pointer's end.
    SetPoints(Start.X, Start.Y, Pointer.X, Pointer.Y, TRSPointBase::rspbClientArea, SnapAngles, true);
    Count = 2;
    return false;
}

void TRSLineLayer::MovePoint(int32_t Index, const TPoint&, const TPoint& Bitmap, bool SnapAngles) {
    // An index above 1 is taken as the end point; a negative one is passed on and raises in
    // SetPoints.
    SetPoints(std::min(Index, 1), Bitmap.X, Bitmap.Y, TRSPointBase::rspbBitmap, SnapAngles);
}

bool TRSLineLayer::PointsHint(std::string& Text, std::string& MinText) {
    // Turns Rotate's counter-clockwise angle into one that runs clockwise from straight down: a
    // line pointing up (90) shows 180, one pointing left (180) shows 90. Results below zero wrap,
    // so 300 gives -30 and then 330.
    int32_t angle = 270 - RoundToInt32(Rotate());
    if (angle < 0)
        angle += 360;
    Text = std::to_string(LineLength()) + "px " + std::to_string(angle) + "\xC2\xB0";
    MinText = "0000px 000\xC2\xB0";
    return true;
}

// The angle is worked out from the points each time, so it stays right after a point has been
// dragged, without any stored angle to keep in step.
double TRSLineLayer::Rotate() const {
    ApplyPendingRotate();
    double a = RadToDeg(LineAngle(fPoints[0].X, fPoints[0].Y, fPoints[1].X, fPoints[1].Y));
    NormalizeAngle(a);
    return a;
}

// Only notes the angle, and a later call replaces an earlier one. The points are turned by
// ApplyPendingRotate when something next reads them.
void TRSLineLayer::KindRotated(double Value) {
    fPendingRotate = true;
    fPendingRotateVal = Value;
}

void TRSLineLayer::RotateLine(double Angle, int32_t FixedPt) {
    // Cleared before anything else, so that a getter reached through the change notice below finds
    // nothing pending and does not enter this method again.
    fPendingRotate = false;
    fRotate = Angle;
    TDPoint S = fPoints[0], E = fPoints[1];
    const double L = std::hypot(E.X - S.X, E.Y - S.Y);
    if (FixedPt == 1) {
        E = LinePointAtAngle(S, L, Angle);
    } else if (FixedPt == 2) {
        // The start lies behind the end, hence the half turn: seen from the end, it is in the
        // direction opposite to Angle.
        S = LinePointAtAngle(E, L, Angle - 180);
    } else {
        // The middle is found by going half the length along the current direction, then both ends
        // are placed half a length from it. Turning (0, 0)-(100, 0) to 90 gives the middle (50,
        // 0), the start (50, 50) and the end (50, -50).
        const double Cur = RadToDeg(LineAngle(S.X, S.Y, E.X, E.Y));
        const TDPoint M = LinePointAtAngle(S, L / 2, Cur);
        S = LinePointAtAngle(M, L / 2, Angle - 180);
        E = LinePointAtAngle(M, L / 2, Angle);
    }
    const TDPoint Pts[2] = {S, E};
    SetPointsD(Pts, TRSPointBase::rspbBitmap, false, false);
}

// Both points shift by the same amount, so the shape and its margins stay valid and no new layout
// is requested. A rotation still pending may stay so: turning about the middle gives the same line
// before or after a shift.
void TRSLineLayer::KindMoved(bool SetX, bool SetY, double X, double Y, int64_t dx, int64_t dy) {
    (void)SetX, (void)SetY, (void)X, (void)Y;
    for (TDPoint& p : fPoints) {
        p.X += static_cast<double>(dx);
        p.Y += static_cast<double>(dy);
    }
}

// Runs before the size changes and may correct W and H in place. The limit applies only when
// shrinking: with margins 5 and 5 and a line width of 2, a request for 4 on a box 60 wide becomes
// 12. Growing is left alone, even if the box is still under the limit.
void TRSLineLayer::KindResizing(bool SetW, bool SetH, double& W, double& H) {
    if (SetW) {
        const double Cur = WidthD();
        fResizedWidth = Cur;
        if (W < Cur)
            W = std::max(W, static_cast<double>(fOffset.Left + fOffset.Right + fLineWidth));
    }
    if (SetH) {
        const double Cur = HeightD();
        fResizedHeight = Cur;
        if (H < Cur)
            H = std::max(H, static_cast<double>(fOffset.Top + fOffset.Bottom + fLineWidth));
    }
}

void TRSLineLayer::KindResized(bool SetW, bool SetH, double W, double H) {
    (void)W, (void)H;
    // fResizedWidth/Height hold the new size and the size before it is gone; the change is
    // what the new size differs from the box the points give.
    if (SetW) {
        // The box size is rebuilt from the points and margins, and the difference goes to one
        // point only. Points at 0 and 100 with margins 5 and 5 make 110; a new width of 130 gives
        // 20, and the right point moves to 120. LinePoints also applies a pending rotation, so it
        // has to run before the points are compared below.
        const double d =
            fResizedWidth - (LinePoints().Right - LinePoints().Left + fOffset.Left + fOffset.Right);
        // The right-hand point moves and the left one stays, whichever of them is the start. With
        // equal X the end point is taken.
        fPoints[fPoints[1].X >= fPoints[0].X ? 1 : 0].X += d;
    }
    if (SetH) {
        const double d =
            fResizedHeight - (LinePoints().Bottom - LinePoints().Top + fOffset.Top + fOffset.Bottom);
        // The same for height: the lower point moves and the upper one stays, so the top edge of
        // the points is kept.
        fPoints[fPoints[1].Y >= fPoints[0].Y ? 1 : 0].Y += d;
    }
    // A line has no explicit size: the points carry it.
    fResizedWidth = fResizedHeight = 0;
    // The points were changed directly, without PointsChanged, so the pending layout and the cache
    // reset have to be asked for here.
    fUpdatePending = true;
    ClearLayerCache();
}

// ---------------------------------------------------------------------------
// Points

void TRSLineLayer::SetPointsD(std::span<const TDPoint> Points, TRSPointBase PointBase, bool SnapAngles,
                              bool FixToStartPt) {
    // Entries after the second are ignored; fewer than two raise before any state is touched.
    if (Points.size() < 2)
        throw ERSException(SInvalidPointsArray());
    TDPoint P[2] = {Points[0], Points[1]};
    if (PointBase != TRSPointBase::rspbBitmap) {
        // The rectangle is that of the present points, so relative coordinates refer to the line
        // as it was before this call. It is taken once, and both new points are converted against
        // the same rectangle.
        const TDRect B = PointsBounds();
        for (TDPoint& p : P)
            ConvertPointBase(p.X, p.Y, B.Bottom - B.Top, B.Right - B.Left, B.Top, B.Left, PointBase,
                             TRSPointBase::rspbBitmap);
    }
    // Snapping comes after the conversion so that the angle is measured in bitmap pixels; in range
    // units a wide, flat box would distort it.
    if (SnapAngles) {
        if (FixToStartPt)
            SnapPointAngle(P[1].X, P[1].Y, P[0]);
        else
            SnapPointAngle(P[0].X, P[0].Y, P[1]);
    }
    fPoints = {P[0], P[1]};
    PointsChanged();
}

void TRSLineLayer::SetPoints(double StartX, double StartY, double EndX, double EndY, TRSPointBase PointBase,
                             bool SnapAngles, bool FixToStartPt) {
    const TDPoint P[2] = {{StartX, StartY}, {EndX, EndY}};
    SetPointsD(P, PointBase, SnapAngles, FixToStartPt);
}

void TRSLineLayer::SetPoints(std::span<const TPoint> Points, TRSPointBase PointBase, bool SnapAngles,
                             bool FixToStartPt) {
    // Checked here as well as in SetPointsD, because the first two entries are read before that
    // method is reached.
    if (Points.size() < 2)
        throw ERSException(SInvalidPointsArray());
    SetPoints(Points[0].X, Points[0].Y, Points[1].X, Points[1].Y, PointBase, SnapAngles, FixToStartPt);
}

void TRSLineLayer::SetLinePointsEx(double StartX, double StartY, double EndX, double EndY, bool SnapAngles,
                                   bool FixToStartPt) {
    SetPoints(StartX, StartY, EndX, EndY, TRSPointBase::rspbBitmap, SnapAngles, FixToStartPt);
}

void TRSLineLayer::SetPoints(int32_t Index, int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles) {
    if (Index < 0 || Index > 1)
        throw ERSException(SInvalidPointsArrayIndex());
    double x = X, y = Y;
    if (PointBase != TRSPointBase::rspbBitmap) {
        // The reference rectangle still includes the point about to be moved, at its old place.
        const TDRect B = PointsBounds();
        ConvertPointBase(x, y, B.Bottom - B.Top, B.Right - B.Left, B.Top, B.Left, PointBase,
                         TRSPointBase::rspbBitmap);
    }
    // The other point is the pivot: 1 - Index is 1 for the start and 0 for the end.
    if (SnapAngles)
        SnapPointAngle(x, y, fPoints[1 - Index]);
    fPoints[static_cast<size_t>(Index)] = TDPoint{x, y};
    PointsChanged();
}

TDPoint TRSLineLayer::GetPointEx(int32_t Index, TRSPointBase PointBase) {
    if (Index < 0 || Index > 1)
        throw ERSException(SInvalidObjectIndex());
    // Taken even when no conversion is needed, because it applies a pending rotation; it must
    // therefore stay ahead of reading the point.
    const TDRect B = PointsBounds();
    TDPoint p = fPoints[static_cast<size_t>(Index)];
    if (PointBase != TRSPointBase::rspbBitmap)
        ConvertPointBase(p.X, p.Y, B.Bottom - B.Top, B.Right - B.Left, B.Top, B.Left,
                         TRSPointBase::rspbBitmap, PointBase);
    return p;
}

void TRSLineLayer::GetPointEx(TRSLinePoints& Pts, TRSPointBase PointBase) {
    Pts[0] = GetPointEx(0, PointBase);
    Pts[1] = GetPointEx(1, PointBase);
}

void TRSLineLayer::GetPointEx(std::span<TPoint> Pts, TRSPointBase PointBase) {
    // Unlike the setters, which ignore extra entries, this demands exactly two, so no entry of the
    // caller's is left unfilled.
    if (Pts.size() != 2)
        throw ERSException(SArrayLengthInvalid());
    for (int32_t i = 0; i < 2; ++i) {
        const TDPoint p = GetPointEx(i, PointBase);
        Pts[static_cast<size_t>(i)] = TPoint{RoundToInt32(p.X), RoundToInt32(p.Y)};
    }
}

void TRSLineLayer::GetPointEx(TRSLineIPoints& Pts, TRSPointBase PointBase) {
    GetPointEx(std::span<TPoint>(Pts), PointBase);
}

TPoint TRSLineLayer::LinePoint1() const {
    ApplyPendingRotate();
    return TPoint{RoundToInt32(fPoints[0].X), RoundToInt32(fPoints[0].Y)};
}

TPoint TRSLineLayer::LinePoint2() const {
    ApplyPendingRotate();
    return TPoint{RoundToInt32(fPoints[1].X), RoundToInt32(fPoints[1].Y)};
}

void TRSLineLayer::SetLinePoint1(const TPoint& Value) {
    SetPoints(0, Value.X, Value.Y, TRSPointBase::rspbBitmap, false);
}

void TRSLineLayer::SetLinePoint2(const TPoint& Value) {
    SetPoints(1, Value.X, Value.Y, TRSPointBase::rspbBitmap, false);
}

// Each edge is rounded by itself. The box getters build on these whole numbers, while the points
// keep their fractions.
TRect TRSLineLayer::LinePoints() const {
    const TDRect B = PointsBounds();
    return TRect{RoundToInt32(B.Left), RoundToInt32(B.Top), RoundToInt32(B.Right), RoundToInt32(B.Bottom)};
}

void TRSLineLayer::SetLinePoints(const TRect& Value) {
    SetPoints(Value.Left, Value.Top, Value.Right, Value.Bottom, TRSPointBase::rspbBitmap, false, false);
}

TPoint TRSLineLayer::GetPointR(int32_t Index) {
    Update();
    const TDPoint p = GetPointEx(Index, TRSPointBase::rspbRange);
    return TPoint{RoundToInt32(p.X), RoundToInt32(p.Y)};
}

void TRSLineLayer::SetPointR(int32_t Index, const TPoint& Pt) {
    SetPoints(Index, Pt.X, Pt.Y, TRSPointBase::rspbRange, false);
}

// The straight distance between the ends, whatever the curve: (0, 0) to (30, 40) gives 50.
int32_t TRSLineLayer::LineLength() const {
    ApplyPendingRotate();
    return RoundToInt32(std::hypot(fPoints[1].X - fPoints[0].X, fPoints[1].Y - fPoints[0].Y));
}

void TRSLineLayer::SetLineLength(int32_t Value) {
    // Rotate must be called before the start is copied, since it applies a pending rotation and
    // that moves the start too.
    const double a = Rotate();
    const TDPoint S = fPoints[0];
    const TDPoint Pts[2] = {S, LinePointAtAngle(S, Value, a)};
    SetPointsD(Pts, TRSPointBase::rspbBitmap, false, false);
}

// ---------------------------------------------------------------------------
// Properties

namespace {
// Returns true only if the value really changed, so that setting a property to what it already
// holds does not cost a new layout.
template <typename T> bool LineStoreIfChanged(T& Field, const T& Value) {
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}
} // namespace

// Goes to the line, not to fBorderColor, which is the label's border and is set through
// SetLabelBorderColor.
void TRSLineLayer::SetBorderColor(TColor Value) {
    SetLineColor(Value);
}

void TRSLineLayer::SetBorderWidth(int32_t Value) {
    SetLineWidth(Value);
}

// Sets two fills at once, the label's and that of the end shapes. SetLabelFillColor and
// SetShapeFillColor each change just one of them.
void TRSLineLayer::SetFillColor(TColor Value) {
    fFillColor = Value;
    fLineFillColor = Value;
    LayerChange(true);
}

// A colour needs no more room, so the layer is redrawn without a new layout; the line width below
// does need one.
void TRSLineLayer::SetLineColor(TColor Value) {
    fLineColor = Value;
    LayerChange(true);
}

void TRSLineLayer::SetLineWidth(int32_t Value) {
    fLineWidth = Value;
    RelayoutChange();
}

void TRSLineLayer::SetShapeFillColor(TColor Value) {
    fLineFillColor = Value;
    LayerChange(true);
}

void TRSLineLayer::SetStartShape(TRSLineEndShape Value) {
    if (LineStoreIfChanged(fStartShape, Value))
        RelayoutChange();
}

void TRSLineLayer::SetEndShape(TRSLineEndShape Value) {
    if (LineStoreIfChanged(fEndShape, Value))
        RelayoutChange();
}

void TRSLineLayer::SetShapeSize(int32_t Value) {
    if (LineStoreIfChanged(fShapeSize, Value))
        RelayoutChange();
}

void TRSLineLayer::SetCurve(double Value) {
    if (Value == fCurve)
        return;
    if (Value < -10 || Value > 10)
        Value = 0;
    else if (Value < 0 && Value > -0.025)
        Value = -0.025;
    else if (Value > 0 && Value < 0.025)
        Value = 0.025;
    fCurve = Value;
    RelayoutChange();
}

void TRSLineLayer::SetLabelText(const std::string& Value) {
    if (LineStoreIfChanged(fLabelText, Value))
        RelayoutChange();
}

void TRSLineLayer::SetLabelPosition(TRSLineLabelPos Value) {
    if (LineStoreIfChanged(fLabelPosition, Value))
        RelayoutChange();
}

void TRSLineLayer::SetLabelShape(TRSShape Value) {
    fLabelShape = Value;
    RelayoutChange();
}

void TRSLineLayer::SetLabelAlignment(TRSAlignment Value) {
    fLabelAlignment = Value;
    LayerChange(true);
}

void TRSLineLayer::SetReadOnly(bool Value) {
    fReadOnly = Value;
    // Being read-only changes no pixel, so false is passed, where the setters that alter the
    // picture pass true.
    LayerChange(false);
}

void TRSLineLayer::SetTextOverflow(TRSTextOverflow Value) {
    fTextOverflow = Value;
    RelayoutChange();
}

void TRSLineLayer::SetLabelHorzMargin(double Value) {
    fLabelHorzMargin = Value;
    RelayoutChange();
}

void TRSLineLayer::SetLabelVertMargin(double Value) {
    fLabelVertMargin = Value;
    RelayoutChange();
}

void TRSLineLayer::SetLabelBorderColor(TColor Value) {
    fBorderColor = Value;
    LayerChange(true);
}

void TRSLineLayer::SetLabelBorderWidth(int32_t Value) {
    fBorderWidth = Value;
    LayerChange(true);
}

void TRSLineLayer::SetLabelFillColor(TColor Value) {
    fFillColor = Value;
    LayerChange(true);
}

void TRSLineLayer::SetLabelFillColor2(TColor Value) {
    fFillColor2 = Value;
    LayerChange(true);
}

void TRSLineLayer::SetLabelFillGradient(TRSGDIPlusGradient Value) {
    fFillGradient = Value;
    LayerChange(true);
}

void TRSLineLayer::SetLabelFont(const TFont& Value) {
    AssignTextFont(Value, [this] { RelayoutChange(); });
}

void TRSLineLayer::SetLabelTextStyling(const TRSCanvasTextStyling& Value) {
    AssignTextStyling(Value, [this] { RelayoutChange(); });
}

void TRSLineLayer::SetTextProperties(TRSTextAdjustment Adjust, int32_t Value) {
    if (Adjust == TRSTextAdjustment::rstaSetAlignment) {
        // The number is checked before the cast; anything outside 0 to 3 is ignored without an
        // error. Other adjustments are left to the base.
        if (Value >= 0 && Value < 4)
            SetLabelAlignment(static_cast<TRSAlignment>(Value));
        return;
    }
    TRSLayer::SetTextProperties(Adjust, Value);
}

// Goes through the setters, so each change is announced as usual. The ruler mode is not touched
// here: the label shows the measured length only while fRulerMode is rsrmLabel.
void TRSLineLayer::SetUpAsMeasuringLine(TColor Color, int32_t Width, int32_t BarSize) {
    SetLineColor(Color);
    SetLineWidth(Width);
    SetLabelPosition(TRSLineLabelPos::rslpAutoAbove);
    SetStartShape(TRSLineEndShape::rsesBar);
    SetEndShape(TRSLineEndShape::rsesBar);
    SetShapeSize(BarSize);
    SetTextOverflow(TRSTextOverflow::rsoShrink);
}

// Relies on the label rectangle of the last layout. Its width is zero until a label has been laid
// out, and then the call does nothing, as it does without an owner.
void TRSLineLayer::ActivateEditor() {
    if (fOwner && fLabelDrawRect.Right - fLabelDrawRect.Left > 0)
        fOwner->LayersEditLabel(LayerIndex());
}

// ---------------------------------------------------------------------------
// Layout and drawing

void TRSLineLayer::Update() {
    ApplyPendingRotate();
    // Mode 3 makes DrawLayer stop after measuring, so the scratch bitmap serves only as a surface
    // to measure on and its content is not used.
    if (fUpdatePending)
        DrawLayer(LayerScratchBitmap(), 0, 0, true, false, true, 3, false);
}

void TRSLineLayer::DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing,
                             bool EnableAlpha, bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) {
    (void)EnlargeOnly;
    ApplyPendingRotate();
    if (fUpdatePending) {
        // Cleared first: the layout reads the box, which would ask for the layout again.
        fUpdatePending = false;
        fOffset = {};
        // Measures at the layer's own size, which gives a zoom of 1, so the margins come out in
        // unscaled pixels. fOffset was zeroed just before so that the old margins do not count
        // towards the new ones.
        DrawPass(Dest, this->Width(), this->Height(), true, false, false, 3);
    }
    // Modes 2 and 3 end here, with the layout up to date and nothing drawn for output. In the
    // other modes a second pass draws over the same bitmap at the requested size.
    if (Mode == 2 || Mode == 3)
        return;
    DrawPass(Dest, Width, Height, FastDrawing, EnableAlpha, UseDisplayAR, Mode);
    FinishKindBitmap(Dest, EnableAlpha);
    DoBeforeDrawLayer(&Dest);
}

// Does both the measuring and the real drawing, so the two cannot drift apart. Each pass
// overwrites the stored label rectangle, text position and end shape data; a caller that must not
// disturb them has to save them first, as CopyToBitmap does.
TRSLineLayerResult TRSLineLayer::DrawPass(TRSBitmap& Dest, int32_t W, int32_t H, bool FastDrawing,
                                          bool EnableAlpha, bool UseDisplayAR, uint8_t Mode) {
    if (W < 1)
        W = OriginalWidth();
    if (H < 1)
        H = OriginalHeight();
    TRSCanvas& Canvas = PrepareKindBitmap(Dest, W, H, EnableAlpha);
    double ox = 0, oy = 0;
    if (UseDisplayAR) {
        const TRect R =
            CalcFitImageRect(OriginalWidth(), OriginalHeight(), W, H, 0, 0, true, true, true, true, 0, false);
        ox = R.Left;
        oy = R.Top;
        // At least one pixel, because a size of 0 would make the zoom 0 and the division by it
        // below would fail.
        W = std::max(1, R.Right - R.Left);
        H = std::max(1, R.Bottom - R.Top);
    }
    const double sx = static_cast<double>(W) / Width(), sy = static_cast<double>(H) / Height();
    const TDRect B = PointsBounds();
    TPoint P[2];
    // Moves the points from the image into the layer's bitmap: the leftmost and topmost land on
    // the margins. The centring offset is divided by the zoom because the points are passed
    // unscaled together with it: an offset of 20 at zoom 0.5 is given as 40.
    for (size_t i = 0; i < 2; ++i)
        P[i] = TPoint{RoundToInt32(ox / sx + fOffset.Left + fPoints[i].X - B.Left),
                      RoundToInt32(oy / sy + fOffset.Top + fPoints[i].Y - B.Top)};
    TRSLineLayerParams Prm;
    Prm.ZoomX = sx;
    Prm.ZoomY = sy;
    Prm.LineColor = fLineColor;
    Prm.LineWidth = fLineWidth;
    Prm.StartShape = fStartShape;
    Prm.EndShape = fEndShape;
    Prm.ShapeSize = fShapeSize;
    Prm.ShapeFillColor = fLineFillColor;
    Prm.Curve = fCurve;
    Prm.LabelPosition = fLabelPosition;
    Prm.LabelText = fLabelText;
    Prm.LabelAlignment = fLabelAlignment;
    Prm.LabelFont = fFont.get();
    Prm.TextOverflow = fTextOverflow;
    Prm.LabelStyling = LayerTextStylingOf(*fTextStyling);
    Prm.LabelShape = fLabelShape;
    Prm.LabelBox =
        TRSBoxStyle{fBorderColor, fBorderWidth, 1.0, fFillColor, fFillColor2, fFillGradient, fFillOpacity};
    Prm.LabelHorzMargin = fLabelHorzMargin;
    Prm.LabelVertMargin = fLabelVertMargin;
    // Fast drawing gives up smooth lines, but the text keeps its own smoothing setting.
    Prm.AntiAlias = fAntiAlias && !FastDrawing;
    Prm.TextAntiAlias = fAntiAlias;
    Prm.RulerLabel = fRulerMode == TRSRulerMode::rsrmLabel;
    Prm.RulerUnits = fRulerUnits;
    MeasureDpi(Prm.ScaleX, Prm.ScaleY);
    Prm.Mode = Mode;
    TRSLineLayerResult Out;
    DrawLineLayerContent(Canvas, 0, 0, P[0], P[1], Prm, fDrawnPoints, fCachedShapePoints, Out);
    fLabelDrawRect = Out.LabelRect;
    fShownLabel = Out.LabelText;
    fTextDrawPos = Out.TextDrawPos;
    fStartShapePoints = Out.StartShapePoints;
    fEndShapePoints = Out.EndShapePoints;
    if ((Mode != 2 && sx == 1) || sy == 1) {
        if (const TFont* F = Canvas.Font())
            fTextDrawFontH = F->Height();
    }
    // Only a measuring pass sets the margins. With fOffset zeroed, the smallest point coordinates
    // are at 0, so whatever reaches past them is negative: for points from 0 to 100 and bounds
    // from -8 to 110, the left margin is 8 and the right one 10. Ends that stay inside the points
    // give 0 on the right and bottom.
    if (Mode == 3) {
        const TRect& E = Out.Bounds;
        fOffset.Left = std::abs(E.Left);
        fOffset.Top = std::abs(E.Top);
        fOffset.Right = std::max(0, RoundToInt32(E.Right - std::max(P[0].X, P[1].X)));
        fOffset.Bottom = std::max(0, RoundToInt32(E.Bottom - std::max(P[0].Y, P[1].Y)));
    }
    return Out;
}

// Restoring in the destructor also covers a drawing that ends with an exception.
TRSLineLayer::TKeptLayout::~TKeptLayout() {
    fL.fLabelDrawRect = fLabel;
    fL.fTextDrawPos = fText;
    fL.fStartShapePoints = fStart;
    fL.fEndShapePoints = fEnd;
    fL.fShownLabel = fShown;
    fL.fOffset = fOffset;
}

void TRSLineLayer::CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                                bool UseDisplayAR) {
    ApplyPendingRotate();
    // The layout must be finished before it is kept. Otherwise DrawLayer would compute new margins
    // and clear the pending flag, and the stale ones would then be put back with nothing left to
    // correct them.
    Update();
    TKeptLayout kept(*this);
    DrawLayer(Dest, CreateWidth, CreateHeight, fOwner && fOwner->LayersFastOutput(), EnableAlpha,
              UseDisplayAR, 1, false);
}

// ---------------------------------------------------------------------------
// Features, measurement, copying

bool TRSLineLayer::SupportsFeature(TRSLayerFeatures Feature) {
    // A label box counts only for a label at the start or end that has something to show: its own
    // text or the measured length. Fill and gradient depend on it, so a plain line without label
    // or closed ends offers neither.
    const bool LabelBox =
        (fLabelPosition == TRSLineLabelPos::rslpAtStart || fLabelPosition == TRSLineLabelPos::rslpAtEnd) &&
        (fRulerMode == TRSRulerMode::rsrmLabel || !fLabelText.empty());
    // Taken from the last layout, without running a new one; an empty rectangle means no label was
    // drawn.
    const bool LabelDrawn = fLabelDrawRect.Left != 0 || fLabelDrawRect.Right != 0;
    auto Closed = [](TRSLineEndShape s) {
        return s == TRSLineEndShape::rsesArrow || s == TRSLineEndShape::rsesCircle ||
               s == TRSLineEndShape::rsesDiamond || s == TRSLineEndShape::rsesReverseArrow;
    };
    switch (Feature) {
    case TRSLayerFeatures::rslfBorder:
    case TRSLayerFeatures::rslfRotation:
    case TRSLayerFeatures::rslfPointEditing:
        return true;
    case TRSLayerFeatures::rslfFill:
        return LabelBox || Closed(fStartShape) || Closed(fEndShape);
    case TRSLayerFeatures::rslfGradient:
    case TRSLayerFeatures::rslfShape:
        return LabelBox;
    case TRSLayerFeatures::rslfTextEditing:
        // The ruler's label is computed from the line, so there is no text of the user's to edit.
        return !fReadOnly && fRulerMode != TRSRulerMode::rsrmLabel && LabelDrawn;
    case TRSLayerFeatures::rslfFont:
        return LabelDrawn;
    default:
        return false;
    }
}

std::string TRSLineLayer::GetDescription() {
    return Format("%d %s %d%s", {LineLength(), GetMsgWord(TMsgLanguageWords::RSMSG_PIXELS),
                                 static_cast<int32_t>(Round(Rotate())), std::string("\xC2\xB0")});
}

// Without an owner the result is 0. Every aspect except the area gives the length, measured
// between the rounded end points in the layer's ruler units.
double TRSLineLayer::RulerValue(TRSRulerAspect Aspect) {
    if (!fOwner)
        return 0;
    if (Aspect == TRSRulerAspect::rsrArea)
        return TRSLayer::RulerValue(Aspect);
    double DpiX, DpiY;
    MeasureDpi(DpiX, DpiY);
    return RulerLength(LinePoint1(), LinePoint2(), fRulerUnits, DpiX, DpiY);
}

std::string TRSLineLayer::RulerHint() {
    return FormatRulerValue(RulerValue(TRSRulerAspect::rsrLength), false);
}

void TRSLineLayer::AssignKindData(TRSLayer* Source) {
    auto* S = dynamic_cast<TRSLineLayer*>(Source);
    if (!S)
        return;
    // The source is turned first so that the copied points are final. That is why this layer's own
    // pending rotation can be cleared below, instead of turning the new points a second time. A
    // source of another kind has already left this method, with nothing changed.
    S->ApplyPendingRotate();
    fLineColor = S->fLineColor;
    fLineWidth = S->fLineWidth;
    fLineFillColor = S->fLineFillColor;
    fLabelText = S->fLabelText;
    fLabelAlignment = S->fLabelAlignment;
    fLabelPosition = S->fLabelPosition;
    fLabelShape = S->fLabelShape;
    fReadOnly = S->fReadOnly;
    fTextOverflow = S->fTextOverflow;
    fLabelHorzMargin = S->fLabelHorzMargin;
    fLabelVertMargin = S->fLabelVertMargin;
    fStartShape = S->fStartShape;
    fEndShape = S->fEndShape;
    fShapeSize = S->fShapeSize;
    fCurve = S->fCurve;
    fOffset = S->fOffset;
    fPoints = S->fPoints;
    fPendingRotate = false;
    fUpdatePending = true;
}

void TRSLineLayer::SwapKindData(TRSLayer* OtherLayer) {
    // The cast is unchecked, so the caller must pass another line layer.
    auto& O = static_cast<TRSLineLayer&>(*OtherLayer);
    // The pending rotation flags are not exchanged, so both have to be applied while each layer
    // still holds its own points.
    ApplyPendingRotate();
    O.ApplyPendingRotate();
    using std::swap;
    swap(fLineColor, O.fLineColor);
    swap(fLineWidth, O.fLineWidth);
    swap(fLineFillColor, O.fLineFillColor);
    swap(fLabelText, O.fLabelText);
    swap(fLabelAlignment, O.fLabelAlignment);
    swap(fLabelPosition, O.fLabelPosition);
    swap(fLabelShape, O.fLabelShape);
    swap(fReadOnly, O.fReadOnly);
    swap(fTextOverflow, O.fTextOverflow);
    swap(fLabelHorzMargin, O.fLabelHorzMargin);
    swap(fLabelVertMargin, O.fLabelVertMargin);
    swap(fStartShape, O.fStartShape);
    swap(fEndShape, O.fEndShape);
    swap(fShapeSize, O.fShapeSize);
    swap(fCurve, O.fCurve);
    swap(fPoints, O.fPoints);
    swap(fDrawnPoints, O.fDrawnPoints);
    // The fonts and stylings were exchanged by the base: their events must reach their new
    // layers.
    HookLabelEvents();
    O.HookLabelEvents();
    // Margins and label rectangles were not exchanged either; both layers work them out again from
    // their new settings.
    fUpdatePending = O.fUpdatePending = true;
}

} // namespace rs

namespace rs {

int32_t TRSLineLayer::InPlaceFontHeight(double Zoom) const {
    // A shrunk label shows at the height it was last drawn at.
    if (fTextOverflow == TRSTextOverflow::rsoShrink && fTextDrawFontH != 0)
        return fTextDrawFontH;
    // A zero fTextDrawFontH means no drawn height is known yet, so the font's own height serves.
    // For a scaled layer it follows the zoom: 16 at zoom 1.5 gives 24.
    return Scaled() ? RoundToInt32(fFont->Height() * Zoom) : fFont->Height();
}

// Reports settings only, none of which depends on the layout, so no Update is needed.
TRSLayerCommandFacts TRSLineLayer::CommandFacts() const {
    TRSLayerCommandFacts f;
    f.HasLineEnds = true;
    f.StartShape = fStartShape;
    f.EndShape = fEndShape;
    f.LabelPosition = fLabelPosition;
    f.LabelText = fLabelText;
    f.Curve = fCurve;
    f.HasEditableText = true;
    f.HasTextAlignment = true;
    f.TextAlignment = fLabelAlignment;
    return f;
}

TRSLayerDrawnForm TRSLineLayer::DrawnForm() {
    TRSLayerDrawnForm F = TRSLayer::DrawnForm();
    F.IsSegment = true;
    ApplyPendingRotate();
    TRSLineIPoints Pts;
    GetPointEx(Pts, TRSPointBase::rspbBitmap);
    F.SegmentStart = Pts[0];
    F.SegmentEnd = Pts[1];
    F.StartShape = fStartShape;
    F.EndShape = fEndShape;
    F.EndShapeSize = fShapeSize;
    F.LabelPosition = fLabelPosition;
    F.LabelFill = LabelFillColor();
    // Asks the label's getters on purpose: BorderWidth and BorderColor would return those of the
    // line. A border without width or colour counts as none.
    F.LabelBorder = LabelBorderWidth() != 0 && LabelBorderColor() != clNone;
    F.LabelShape = fLabelShape;
    F.Text = fLabelText;
    F.TextAlignment = fLabelAlignment;
    F.ReadOnly = fReadOnly;
    return F;
}

// The counterpart of DrawnForm; a form that is not a segment is ignored whole. The points go
// first, in bitmap pixels as DrawnForm gave them, and everything runs through the setters so that
// the layout becomes pending.
void TRSLineLayer::SetDrawnForm(const TRSLayerDrawnForm& Form) {
    if (!Form.IsSegment)
        return;
    SetPoints(Form.SegmentStart.X, Form.SegmentStart.Y, Form.SegmentEnd.X, Form.SegmentEnd.Y,
              TRSPointBase::rspbBitmap, false, false);
    SetLabelFillColor(Form.LabelFill);
    // With a border only the shape is taken over and the layer keeps its own border width and
    // colour; without one the width becomes 0 and the shape stays as it was.
    if (Form.LabelBorder)
        SetLabelShape(Form.LabelShape);
    else
        SetLabelBorderWidth(0);
    SetLabelText(Form.Text);
    SetLabelAlignment(Form.TextAlignment);
    SetLabelPosition(Form.LabelPosition);
    SetReadOnly(Form.ReadOnly);
    SetStartShape(Form.StartShape);
    SetEndShape(Form.EndShape);
    SetShapeSize(Form.EndShapeSize);
}

} // namespace rs
