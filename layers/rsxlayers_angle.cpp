// The angle layer: points in range units of the real box, the angles and their writers,
// the lazy layout and the drawing.
#include "rsxlayers_angle.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "graphics.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsmsgwords.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsxbitmaps.h"

namespace rs {

namespace {

// Tests X alone, so a point counts as unset whenever its X lies below -999999, whatever its Y
// holds. Real coordinates must therefore stay above that limit.
bool AnglePointSet(const TPoint& P) {
    return P.X >= -999999;
}

// Written in place of a missing point, so that points rejected by AnglePointSet all share one
// value.
const TPoint kAngleUnset{RSAngleUnsetPoint, RSAngleUnsetPoint};
// Index 0 is the end of the first arm, 1 the vertex and 2 the end of the second arm. The default
// is a right angle with its vertex at the lower left of the box, in units where 1000 is the full
// width or height.
const TRSAnglePoints kAngleDefaultPoints{TPoint{0, 0}, TPoint{0, 1000}, TPoint{1000, 1000}};

// Direction from V to P in degrees, 0 <= a < 360, counter-clockwise on the screen.
double AngleDirection(const TPoint& V, const TPoint& P) {
    double a = RadToDeg(LineAngle(V.X, V.Y, P.X, P.Y));
    NormalizeAngle(a);
    return a;
}

double AngleDistance(const TPoint& A, const TPoint& B) {
    // Converting to double before subtracting keeps far apart coordinates from overflowing 32
    // bits.
    return std::hypot(double(A.X) - B.X, double(A.Y) - B.Y);
}

} // namespace

TRSAngleLayer::TRSAngleLayer(IRSLayerOwner* Owner) : TRSLayer(Owner) {
    TRSScopedFlag Updating(fUpdating);
    fKind = TRSLayerKind::rslkAngle;
    // The font must exist before SetDefaults, which dereferences it to reset it.
    fFont = std::make_unique<TFont>();
    HookLabelEvents();
    SetDefaults();
    // SetDefaults has already copied fRealWidth and fRealHeight into these two fields, but the
    // real box gets its starting size only below, so they are set again here.
    fResizedWidth = fResizedHeight = 100;
    fRealPosX = fRealPosY = 0;
    fRealWidth = fRealHeight = 100;
    fLine1Len = fLine2Len = 0;
    // -999 marks the cached angle as not computed. It cannot collide with a result, because
    // SweepAngle stores normalized angles.
    fSweepAngle = -999;
    fTextDrawPos = {};
    fUpdatePending = true;
}

// Delegating completes the layer with its font and defaults before Assign runs; if Assign throws,
// the destructor still runs.
TRSAngleLayer::TRSAngleLayer(IRSLayerOwner* Owner, TRSLayer* TemplateLayer) : TRSAngleLayer(Owner) {
    Assign(TemplateLayer);
}

TRSAngleLayer::~TRSAngleLayer() = default;

void TRSAngleLayer::SetDefaults() {
    TRSLayer::SetDefaults();
    fBorderColor = clBlack;
    fBorderWidth = 1;
    ResetLayerFont(*fFont, 12);
    fPoints = kAngleDefaultPoints;
    // The two escaped bytes are the degree sign in UTF-8. The number takes the place of %s when
    // the label is formatted.
    fLabelText = "%s\xC2\xB0";
    fLabelDecimalPlaces = 1;
    fAngleMode = TRSAngleMode::rsaNormal;
    fOffset = {};
    fResizedWidth = fRealWidth;
    fResizedHeight = fRealHeight;
    fAspectRatioLocked = true;
    fUpdatePending = true;
    fWasRotate = 0;
}

void TRSAngleLayer::HookLabelEvents() {
    HookTextRelayout([this] { RelayoutChange(); });
}

void TRSAngleLayer::RelayoutChange() {
    fUpdatePending = true;
    LayerChange(true);
}

// Common end of the point setters: moved points invalidate the layout, both measured arm lengths
// and the cached angle. Callers that want to keep a length or an angle must put it back
// afterwards, as PlaceArm, InvertAngle and SetSweepAngle do.
void TRSAngleLayer::PointsChanged() {
    fUpdatePending = true;
    fLine1Len = fLine2Len = 0;
    fSweepAngle = -999;
    LayerChange(true);
}

// The points are stored in thousandths of this box, so a new box moves and scales them without
// touching fPoints: X = 500 lies 50 from the left edge at width 100 and 100 from it at width 200.
void TRSAngleLayer::SetRS_RealBox(double X, double Y, double W, double H) {
    fRealPosX = X;
    fRealPosY = Y;
    fRealWidth = W;
    fRealHeight = H;
}

// ---------------------------------------------------------------------------
// Points

int32_t TRSAngleLayer::PointCount() const {
    int32_t n = 0;
    // Counts the leading run of set points and stops at the first gap, so with point 0 unset the
    // result is 0 even if later points are set. A result of 3 thus guarantees that the whole angle
    // is usable.
    while (n < 3 && AnglePointSet(fPoints[static_cast<size_t>(n)]))
        ++n;
    return n;
}

void TRSAngleLayer::Clear() {
    fPoints = {kAngleUnset, kAngleUnset, kAngleUnset};
    fLine1Len = fLine2Len = 0;
    fSweepAngle = -999;
}

// Takes exactly three points in the given base and stores them in range units. The size is checked
// before anything is written. Unset points skip the conversion and are stored as the common unset
// value.
void TRSAngleLayer::SetPoints(std::span<const TPoint> Points, TRSPointBase PointBase) {
    if (Points.size() != 3)
        throw ERSException(SInvalidPointsArraySize());
    for (size_t i = 0; i < 3; ++i) {
        TPoint p = Points[i];
        if (AnglePointSet(p))
            ConvertPointBase(p.X, p.Y, fRealHeight, fRealWidth, fRealPosY, fRealPosX, PointBase,
                             TRSPointBase::rspbRange);
        else
            p = kAngleUnset;
        fPoints[i] = p;
    }
    PointsChanged();
}

void TRSAngleLayer::SetPoints(int32_t Index, int32_t X, int32_t Y, TRSPointBase PointBase, bool SnapAngles) {
    if (Index < 0 || Index > 2)
        throw ERSException(SInvalidPointsArrayIndex());
    ConvertPointBase(X, Y, fRealHeight, fRealWidth, fRealPosY, fRealPosX, PointBase, TRSPointBase::rspbRange);
    if (SnapAngles) {
        // The vertex snaps relative to the end of the first arm, and either arm end snaps relative
        // to the vertex. An unset anchor leaves the point where it is.
        const TPoint& Anchor = fPoints[Index == 1 ? 0 : 1];
        if (AnglePointSet(Anchor))
            SnapPointAngle(X, Y, static_cast<int32_t>(Round(fRealWidth)),
                           static_cast<int32_t>(Round(fRealHeight)), Anchor);
    }
    fPoints[static_cast<size_t>(Index)] = TPoint{X, Y};
    PointsChanged();
}

TDPoint TRSAngleLayer::GetPointEx(int32_t Index, TRSPointBase PointBase) {
    if (Index < 0 || Index > 2)
        throw ERSException(SInvalidObjectIndex());
    const TPoint& p = fPoints[static_cast<size_t>(Index)];
    TDPoint d{double(p.X), double(p.Y)};
    ConvertPointBase(d.X, d.Y, fRealHeight, fRealWidth, fRealPosY, fRealPosX, TRSPointBase::rspbRange,
                     PointBase);
    return d;
}

void TRSAngleLayer::GetPointEx(TRSAnglePoints& Pts, TRSPointBase PointBase) {
    for (int32_t i = 0; i < 3; ++i) {
        const TDPoint d = GetPointEx(i, PointBase);
        Pts[static_cast<size_t>(i)] =
            TPoint{static_cast<int32_t>(Round(d.X)), static_cast<int32_t>(Round(d.Y))};
    }
}

TPoint TRSAngleLayer::GetPointR(int32_t Index) {
    const TDPoint d = GetPointEx(Index, TRSPointBase::rspbRange);
    return TPoint{static_cast<int32_t>(Round(d.X)), static_cast<int32_t>(Round(d.Y))};
}

void TRSAngleLayer::SetPointR(int32_t Index, const TPoint& Pt) {
    SetPoints(Index, Pt.X, Pt.Y, TRSPointBase::rspbRange, false);
}

void TRSAngleLayer::BitmapPoints(TRSAnglePoints& Pts) {
    for (size_t i = 0; i < 3; ++i) {
        if (!AnglePointSet(fPoints[i])) {
            // The marker is handed on unconverted. Scaling and shifting it could turn it into an
            // ordinary coordinate, and SetBitmapPoints would then store it as a real point.
            Pts[i] = kAngleUnset;
            continue;
        }
        const TDPoint d = GetPointEx(static_cast<int32_t>(i), TRSPointBase::rspbBitmap);
        Pts[i] = TPoint{static_cast<int32_t>(Round(d.X)), static_cast<int32_t>(Round(d.Y))};
    }
}

void TRSAngleLayer::SetBitmapPoints(const TRSAnglePoints& Pts) {
    SetPoints(Pts, TRSPointBase::rspbBitmap);
}

// ---------------------------------------------------------------------------
// Angles

double TRSAngleLayer::StartAngle() {
    if (PointCount() < 2)
        return 0;
    // Directions are measured in bitmap coordinates because range units distort them: in a box of
    // 200 by 100 the diagonal is 45 degrees in range units but about 26.6 degrees as drawn.
    TRSAnglePoints P;
    BitmapPoints(P);
    return AngleDirection(P[1], P[0]);
}

double TRSAngleLayer::EndAngle() {
    if (PointCount() < 3)
        return 0;
    TRSAnglePoints P;
    BitmapPoints(P);
    return AngleDirection(P[1], P[2]);
}

namespace {
// The angle at the vertex from the first arm counter-clockwise to the second, 0..360.
double AngleAtVertex(const TRSAnglePoints& P) {
    double a = RadToDeg(ThreePointAngle(P[0].X, P[0].Y, P[1].X, P[1].Y, P[2].X, P[2].Y));
    NormalizeAngle(a);
    return a;
}
} // namespace

// Gives the angle as the mode shows it, not the raw angle at the vertex, and caches it until the
// points, the mode or the size change. With fewer than three points it returns 0 and leaves the
// cache alone.
double TRSAngleLayer::SweepAngle() {
    if (PointCount() < 3)
        return 0;
    if (fSweepAngle != -999)
        return fSweepAngle;
    TRSAnglePoints P;
    BitmapPoints(P);
    double a = ShownAngleValue(AngleAtVertex(P), fAngleMode);
    NormalizeAngle(a);
    fSweepAngle = a;
    return a;
}

// Turns one arm about the fixed vertex to the given direction, in bitmap coordinates. Index is 0
// or 2, the two arm ends. The vertex and that arm's end must be set beforehand, which the callers
// ensure by loading default points.
void TRSAngleLayer::PlaceArm(size_t Index, double Direction) {
    TRSAnglePoints P;
    BitmapPoints(P);
    double& Len = Index == 0 ? fLine1Len : fLine2Len;
    // A length below 1 means not yet measured. Once measured it is reused, because the arm end is
    // rounded to whole pixels on every turn and measuring again each time would let the length
    // drift.
    if (Len < 1)
        Len = AngleDistance(P[1], P[Index]);
    // Setting the points forgets the measured lengths: they are put back, so that repeated
    // angle changes keep the arms' lengths.
    const double L1 = fLine1Len, L2 = fLine2Len;
    OffsetPointByAngle(P[1], P[Index], Len, Direction);
    SetBitmapPoints(P);
    fLine1Len = L1;
    fLine2Len = L2;
}

void TRSAngleLayer::SetStartAngle(double Value) {
    if (PointCount() < 2) {
        // Supplies a first arm when there is none to turn; the second arm's end is left as it was.
        fPoints[0] = kAngleDefaultPoints[0];
        fPoints[1] = kAngleDefaultPoints[1];
    }
    PlaceArm(0, Value);
}

void TRSAngleLayer::SetEndAngle(double Value) {
    if (PointCount() < 3)
        fPoints = kAngleDefaultPoints;
    PlaceArm(2, Value);
}

void TRSAngleLayer::SetSweepAngle(double Value) {
    // Turns the shown value back into the angle at the vertex. A value of 30 becomes 330 when
    // inverted; 200 becomes 160 for small only; 90 becomes 270 for large only.
    double b = Value;
    switch (fAngleMode) {
    case TRSAngleMode::rsaNormal:
        break;
    case TRSAngleMode::rsaInverted:
        b = 360 - Value;
        break;
    case TRSAngleMode::rsaSmallOnly:
        b = Value < 180 ? Value : 360 - Value;
        break;
    case TRSAngleMode::rsaLargeOnly:
        b = Value >= 180 ? Value : 360 - Value;
        break;
    }
    if (PointCount() < 3)
        fPoints = kAngleDefaultPoints;
    // The second arm lies b degrees counter-clockwise from the first. With the first at 90 and b =
    // 300 the sum is 390, which wraps to 30.
    double Dir = StartAngle() + b;
    if (Dir > 360)
        Dir -= 360;
    PlaceArm(2, Dir);
    // The cache holds what the reader gives: the angle as the mode shows it.
    NormalizeAngle(b);
    double Shown = ShownAngleValue(b, fAngleMode);
    NormalizeAngle(Shown);
    // This must follow PlaceArm, which clears the cache. Storing the value here returns the
    // requested angle to readers instead of one measured from rounded pixel positions.
    fSweepAngle = Shown;
}

bool TRSAngleLayer::KeyCommand(TRSLayerKeyCommand Command) {
    if (Command != TRSLayerKeyCommand::InvertAngle)
        return false;
    InvertAngle();
    return true;
}

// Count is the index of the point that follows the pointer. The first call, with Count 0, fixes
// point 0 at Start and goes on to place point 1 at the pointer. Later calls with the same Count
// move that point, until the caller raises Count to 2 for the second arm.
bool TRSAngleLayer::PlacePoints(const TDPoint& Start, const TDPoint& Pointer, int32_t& Count,
                                bool SnapAngles) {
    if (Count == 0) {
        Clear();
        SetPoints(0, RoundToInt32(Start.X), RoundToInt32(Start.Y), TRSPointBase::rspbClientArea, false);
        Count = 1;
    }
    // Must be read before SetPoints fills the slot. With Count 1 and one point set it is true, as
    // the vertex is new; on the next move two points are set and it is false.
    const bool added = PointCount() <= Count;
    SetPoints(std::min(Count, 2), RoundToInt32(Pointer.X), RoundToInt32(Pointer.Y),
              TRSPointBase::rspbClientArea, SnapAngles);
    return added;
}

void TRSAngleLayer::MovePoint(int32_t Index, const TPoint& Client, const TPoint&, bool SnapAngles) {
    SetPoints(std::min(Index, 2), Client.X, Client.Y, TRSPointBase::rspbClientArea, SnapAngles);
}

bool TRSAngleLayer::PointsHint(std::string& Text, std::string& MinText) {
    // While the second arm is missing, the hint shows the direction from the first point towards
    // the vertex, the reverse of StartAngle: 270 + 180 = 450, shown as 90.
    double angle = PointCount() >= 3 ? SweepAngle() : std::fmod(StartAngle() + 180, 360.0);
    if (angle < 0)
        angle += 360;
    Text = LabelText();
    if (const auto at = Text.find("%s"); at != std::string::npos)
        Text.replace(at, 2, FormatFloatDecimals(LabelDecimalPlaces(), true, angle));
    MinText = "000.0\xC2\xB0";
    return true;
}

void TRSAngleLayer::InvertAngle() {
    if (PointCount() < 3)
        return;
    TRSAnglePoints P;
    BitmapPoints(P);
    // Exchanging the arm ends makes the angle run the other way round, so 90 degrees at the vertex
    // becomes 270. The vertex and the drawn lines stay in place.
    std::swap(P[0], P[2]);
    const double L1 = fLine1Len, L2 = fLine2Len;
    SetBitmapPoints(P);
    // The measured arm lengths follow their arms.
    fLine1Len = L2;
    fLine2Len = L1;
}

// ---------------------------------------------------------------------------
// Properties

void TRSAngleLayer::SetLineColor(TColor Value) {
    // A colour cannot change the extent of the drawing, so a repaint is enough; the line width
    // does change it and goes through RelayoutChange.
    fBorderColor = Value;
    LayerChange(true);
}

void TRSAngleLayer::SetLineWidth(int32_t Value) {
    SetBorderWidth(Value);
}

void TRSAngleLayer::SetBorderWidth(int32_t Value) {
    fBorderWidth = Value;
    RelayoutChange();
}

void TRSAngleLayer::SetLabelText(const std::string& Value) {
    if (Value == fLabelText)
        return;
    fLabelText = Value;
    RelayoutChange();
}

void TRSAngleLayer::SetLabelDecimalPlaces(int32_t Value) {
    if (Value == fLabelDecimalPlaces)
        return;
    fLabelDecimalPlaces = Value;
    RelayoutChange();
}

TRSLayerDrawnForm TRSAngleLayer::DrawnForm() {
    TRSLayerDrawnForm F = TRSLayer::DrawnForm();
    F.MeasuresAngle = true;
    GetPointEx(F.AnglePoints, TRSPointBase::rspbBitmap);
    F.LabelDecimalPlaces = fLabelDecimalPlaces;
    return F;
}

void TRSAngleLayer::SetDrawnForm(const TRSLayerDrawnForm& Form) {
    if (!Form.MeasuresAngle)
        return;
    // The points travel in bitmap coordinates and are converted back against this layer's own real
    // box.
    SetPoints(Form.AnglePoints, TRSPointBase::rspbBitmap);
    SetLabelDecimalPlaces(Form.LabelDecimalPlaces);
}

void TRSAngleLayer::SetAngleMode(TRSAngleMode Value) {
    if (Value == fAngleMode)
        return;
    fAngleMode = Value;
    // The cached angle is the one the old mode showed.
    fSweepAngle = -999;
    LayerChange(true);
}

void TRSAngleLayer::SetLabelFont(const TFont& Value) {
    AssignTextFont(Value, [this] { RelayoutChange(); });
}

void TRSAngleLayer::SetLabelTextStyling(const TRSCanvasTextStyling& Value) {
    AssignTextStyling(Value, [this] { RelayoutChange(); });
}

std::string TRSAngleLayer::FormattedLabel() {
    std::string s = fLabelText;
    const std::string num = FormatFloatDecimals(fLabelDecimalPlaces, true, SweepAngle());
    // Replaces the first %s alone; a label without it is shown as typed, with no number.
    if (const auto at = s.find("%s"); at != std::string::npos)
        s.replace(at, 2, num);
    return s;
}

// ---------------------------------------------------------------------------
// Moving, resizing, turning

void TRSAngleLayer::KindMoved(bool SetX, bool SetY, double X, double Y, int64_t dx, int64_t dy) {
    (void)SetX, (void)SetY;
    if (dx != 0)
        fRealPosX = fOffset.Left + X;
    if (dy != 0)
        fRealPosY = fOffset.Top + Y;
    fUpdatePending = true;
}

void TRSAngleLayer::KindResized(bool SetW, bool SetH, double W, double H) {
    // Brings the margins up to date first, since they are subtracted from the requested outer
    // size: 150 with margins of 10 and 20 leaves 120 for the points' box. The border width is the
    // lower limit.
    Update();
    if (SetW)
        fRealWidth = std::max(W - fOffset.Left - fOffset.Right, static_cast<double>(fBorderWidth));
    if (SetH)
        fRealHeight = std::max(H - fOffset.Top - fOffset.Bottom, static_cast<double>(fBorderWidth));
    // The points scale with the box by themselves, but the arm lengths, and with an uneven change
    // the angle too, are then different and must be measured again.
    fLine1Len = fLine2Len = 0;
    fSweepAngle = -999;
    fUpdatePending = true;
}

void TRSAngleLayer::KindRotated(double Value) {
    // Value is the total rotation, while the arms turn by the difference from the last call: going
    // from 30 to 45 turns both by 15. Without updating fWasRotate, earlier turns would be applied
    // again.
    const double d = Value - fWasRotate;
    fWasRotate = Value;
    const int32_t n = PointCount();
    if (n >= 2)
        SetStartAngle(StartAngle() + d);
    if (n == 3)
        SetEndAngle(EndAngle() + d);
}

double TRSAngleLayer::GetUIRotateValue(bool Alternative) {
    return Alternative ? StartAngle() : EndAngle();
}

// Alternative picks the first arm, otherwise the second one turns. One arm moves and the other
// stays, so this changes the measured angle, unlike KindRotated, which turns both.
void TRSAngleLayer::SetUIRotateChange(double Change, bool Alternative) {
    if (Alternative)
        SetStartAngle(StartAngle() + Change);
    else
        SetEndAngle(EndAngle() + Change);
}

double TRSAngleLayer::PosXD() const {
    // The margins depend on the label and line width, so a pending layout has to run before they
    // are read, even from a const getter. PosYD, WidthD and HeightD do the same.
    const_cast<TRSAngleLayer*>(this)->Update();
    return fRealPosX - fOffset.Left;
}

double TRSAngleLayer::PosYD() const {
    const_cast<TRSAngleLayer*>(this)->Update();
    return fRealPosY - fOffset.Top;
}

double TRSAngleLayer::WidthD() const {
    const_cast<TRSAngleLayer*>(this)->Update();
    return fOffset.Left + fRealWidth + fOffset.Right;
}

double TRSAngleLayer::HeightD() const {
    const_cast<TRSAngleLayer*>(this)->Update();
    return fOffset.Top + fRealHeight + fOffset.Bottom;
}

int32_t TRSAngleLayer::MinWidth() const {
    // The outer size at which KindResized reaches its lower limit: the margins of the last layout
    // plus a points' box as wide as the border.
    return fBorderWidth + fOffset.Left + fOffset.Right;
}

int32_t TRSAngleLayer::MinHeight() const {
    return fBorderWidth + fOffset.Top + fOffset.Bottom;
}

// ---------------------------------------------------------------------------
// Layout and drawing

void TRSAngleLayer::NormalizePoints() {
    const int32_t n = PointCount();
    if (n == 0)
        return;
    int32_t minX, minY, maxX, maxY;
    GetPointsBounds(fPoints, n, minX, minY, maxX, maxY);
    if (minX == 0 && minY == 0 && maxX == 1000 && maxY == 1000)
        return;
    // The old size is kept because the position shift below still needs it after the new size is
    // stored. The minimum of 1 keeps a flat or single point from producing an empty box.
    const double OldW = std::max(1.0, fRealWidth), OldH = std::max(1.0, fRealHeight);
    fRealWidth = std::max(1.0, (maxX - minX) / 1000.0 * OldW);
    fRealHeight = std::max(1.0, (maxY - minY) / 1000.0 * OldH);
    fRealPosX += minX / 1000.0 * OldW;
    fRealPosY += minY / 1000.0 * OldH;
    FitPointsToRect(fPoints, n, 0, 0, 1000, 1000, false);
}

void TRSAngleLayer::Update() {
    // Runs the layout alone: mode 3 makes DrawLayer return before the visible drawing, and the
    // scratch bitmap merely serves for measuring.
    if (fUpdatePending)
        DrawLayer(LayerScratchBitmap(), static_cast<int32_t>(Round(fResizedWidth)),
                  static_cast<int32_t>(Round(fResizedHeight)), true, false, true, 3, false);
}

void TRSAngleLayer::DrawLayer(TRSBitmap& Dest, int32_t Width, int32_t Height, bool FastDrawing,
                              bool EnableAlpha, bool UseDisplayAR, uint8_t Mode, bool EnlargeOnly) {
    (void)UseDisplayAR, (void)EnlargeOnly;
    if (fUpdatePending) {
        // Cleared first: the layout reads the box, which would ask for the layout again.
        fUpdatePending = false;
        NormalizePoints();
        // With the margins at zero, the outer box equals the points' box, so the pass below
        // measures overhang against the points themselves rather than on top of old margins.
        fOffset = {};
        DrawPass(Dest, this->Width(), this->Height(), true, false, 3);
    }
    // Modes 2 and 3 end here, after a pending layout has been done but without output in the
    // requested size.
    if (Mode == 2 || Mode == 3)
        return;
    DrawPass(Dest, Width, Height, FastDrawing, EnableAlpha, Mode);
    FinishKindBitmap(Dest, EnableAlpha);
    DoBeforeDrawLayer(&Dest);
}

TRSAngleLayerResult TRSAngleLayer::DrawPass(TRSBitmap& Dest, int32_t W, int32_t H, bool FastDrawing,
                                            bool EnableAlpha, uint8_t Mode) {
    if (W < 1)
        W = OriginalWidth();
    if (H < 1)
        H = OriginalHeight();
    TRSCanvas& Canvas = PrepareKindBitmap(Dest, W, H, EnableAlpha);
    const double sx = static_cast<double>(W) / Width(), sy = static_cast<double>(H) / Height();
    TRSAnglePoints P;
    for (size_t i = 0; i < 3; ++i) {
        const TPoint& p = fPoints[i];
        // Range units become pixels of the real box, then the margin is added and the whole is
        // scaled: X = 500 in a width of 200 with margin 10 and scale 2 gives (100 + 10) * 2 = 220.
        P[i] = AnglePointSet(p)
                   ? TPoint{static_cast<int32_t>(Round((p.X * fRealWidth / 1000 + fOffset.Left) * sx)),
                            static_cast<int32_t>(Round((p.Y * fRealHeight / 1000 + fOffset.Top) * sy))}
                   : kAngleUnset;
    }
    TRSAngleLayerParams Prm;
    Prm.ZoomX = sx;
    Prm.ZoomY = sy;
    Prm.LineColor = fBorderColor;
    Prm.LineWidth = fBorderWidth;
    // The routine shows the angle as the mode asks: it gets the angle at the vertex itself
    // (SweepAngle is already the shown value, and the mode would apply twice).
    if (PointCount() == 3) {
        // Measured from the unscaled bitmap points, not from P, so output stretched unevenly still
        // shows the layer's own angle.
        TRSAnglePoints B;
        BitmapPoints(B);
        Prm.Angle = AngleAtVertex(B);
    }
    Prm.AngleMode = fAngleMode;
    Prm.LabelText = fRulerMode == TRSRulerMode::rsrmHintOnly ? std::string() : fLabelText;
    Prm.LabelDecimalPlaces = fLabelDecimalPlaces;
    Prm.Font = fFont.get();
    // Fast drawing drops the smoothing of the lines but leaves that of the text as set.
    Prm.AntiAlias = fAntiAlias && !FastDrawing;
    Prm.TextAntiAlias = fAntiAlias;
    Prm.Styling = LayerTextStylingOf(*fTextStyling);
    Prm.Mode = Mode;
    TRSAngleLayerResult Out;
    DrawAngleLayerContent(Canvas, P, Prm, fDrawnPoints, Out);
    fTextDrawPos = Out.TextPos;
    if (Mode == 3) {
        const TRect& E = Out.Bounds;
        // The layout pass turns overhang into margins: bounds from -12 to 130 around a box of
        // width 100 give 12 on the left and 30 on the right. The outer size follows from these, so
        // they must be set first.
        fOffset.Left = std::abs(E.Left);
        fOffset.Top = std::abs(E.Top);
        fOffset.Right = std::max<int32_t>(0, static_cast<int32_t>(Round(E.Right - fRealWidth)));
        fOffset.Bottom = std::max<int32_t>(0, static_cast<int32_t>(Round(E.Bottom - fRealHeight)));
        fResizedWidth = fOffset.Left + fRealWidth + fOffset.Right;
        fResizedHeight = fOffset.Top + fRealHeight + fOffset.Bottom;
    }
    return Out;
}

void TRSAngleLayer::CopyToBitmap(TRSBitmap& Dest, int32_t CreateWidth, int32_t CreateHeight, bool EnableAlpha,
                                 bool UseDisplayAR) {
    // Without an owner the full quality drawing is used; mode 1 passes the layout-only exit in
    // DrawLayer and produces the picture.
    DrawLayer(Dest, CreateWidth, CreateHeight, fOwner && fOwner->LayersFastOutput(), EnableAlpha,
              UseDisplayAR, 1, false);
}

// ---------------------------------------------------------------------------
// Features, measurement, copying

bool TRSAngleLayer::SupportsFeature(TRSLayerFeatures Feature) {
    switch (Feature) {
    case TRSLayerFeatures::rslfBorder:
    case TRSLayerFeatures::rslfRotation:
    case TRSLayerFeatures::rslfPointEditing:
    case TRSLayerFeatures::rslfFont:
        return true;
    default:
        return false;
    }
}

std::string TRSAngleLayer::GetDescription() {
    return FormattedLabel();
}

double TRSAngleLayer::PreferredAspectRatio() {
    // 0 stands for no ratio and avoids a division by zero.
    return fRealHeight > 0 ? fRealWidth / fRealHeight : 0;
}

double TRSAngleLayer::RulerValue(TRSRulerAspect Aspect) {
    if (!fOwner)
        return 0;
    if (Aspect != TRSRulerAspect::rsrDefault)
        return TRSLayer::RulerValue(Aspect);
    // An unfinished angle reports the direction from the first point to the vertex, as PointsHint
    // does.
    double a = PointCount() == 3 ? SweepAngle() : StartAngle() + 180;
    NormalizeAngle(a);
    return a;
}

std::string TRSAngleLayer::RulerHint() {
    return Format("%s: %s\xC2\xB0",
                  {GetMsgWord(TMsgLanguageWords::RSMsg_Angle),
                   FormatFloatDecimals(fLabelDecimalPlaces, true, RulerValue(TRSRulerAspect::rsrDefault))});
}

void TRSAngleLayer::AssignKindData(TRSLayer* Source) {
    // A source of another kind, or a null one, leaves this layer's own data unchanged.
    auto* S = dynamic_cast<TRSAngleLayer*>(Source);
    if (!S)
        return;
    fLabelText = S->fLabelText;
    fLabelDecimalPlaces = S->fLabelDecimalPlaces;
    fAngleMode = S->fAngleMode;
    fRealPosX = S->fRealPosX;
    fRealPosY = S->fRealPosY;
    fRealWidth = S->fRealWidth;
    fRealHeight = S->fRealHeight;
    // The cached lengths and angle may be copied because the points and the box they were measured
    // from are copied along with them.
    fLine1Len = S->fLine1Len;
    fLine2Len = S->fLine2Len;
    fSweepAngle = S->fSweepAngle;
    fPoints = S->fPoints;
    fWasRotate = S->fWasRotate;
    fOffset = S->fOffset;
    fUpdatePending = true;
}

void TRSAngleLayer::SwapKindData(TRSLayer* OtherLayer) {
    // The cast is unchecked: the caller must pass another angle layer.
    auto& O = static_cast<TRSAngleLayer&>(*OtherLayer);
    using std::swap;
    swap(fLabelText, O.fLabelText);
    swap(fLabelDecimalPlaces, O.fLabelDecimalPlaces);
    swap(fAngleMode, O.fAngleMode);
    swap(fRealPosX, O.fRealPosX);
    swap(fRealPosY, O.fRealPosY);
    swap(fRealWidth, O.fRealWidth);
    swap(fRealHeight, O.fRealHeight);
    swap(fLine1Len, O.fLine1Len);
    swap(fLine2Len, O.fLine2Len);
    swap(fSweepAngle, O.fSweepAngle);
    swap(fPoints, O.fPoints);
    // The callbacks capture the layer they were made for, so both layers are hooked again to make
    // text changes reach the right one. The margins are not exchanged, as the pending layout
    // computes them afresh.
    HookLabelEvents();
    O.HookLabelEvents();
    fUpdatePending = O.fUpdatePending = true;
}

} // namespace rs
