/*
 * Lets the user draw, move, size and turn a crop box over the current layer and then cuts to it.
 * fState holds both the phase and the running drag: a press sets it through HitTest, moves act on
 * it, and the release settles on selected. The box lives in two forms, fBitmapPolygon in layer
 * pixels and fScreenPolygon in client pixels, both without the rotation; fRotatedPolygon and
 * fGripRects are derived from the screen form and fRotation. After a change UpdateRotated must
 * therefore run before UpdateGrips. Enact hands the box to the crop kernels, Cancel drops it.
 */
#include "rsxcroptool.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "cursors.h"
#include "graphics.h"
#include "rastrumview.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsmessages.h"
#include "rsresources.h"
#include "rsutils_cursor.h"
#include "rsviewtools_keys.h"
#include "rsxbitmaps.h"
#include "rsxlayers_layer.h"
#include "rsxtoolproc.h"

namespace rs {

using CropState = TRSCropToolInteractionState;
using CropOpt = TRSCropToolOption;

namespace {

// The screen cursor number the turned sizing cursor is installed under.
constexpr int32_t kCropSizingCursor = 1815;

// What each sizing grip drags: the sides the size locks move (0 right or bottom, 2 left or
// top, 1 not that dimension), the grip as the event reports it, the cursor's direction, and
// the corner (or the edge's first corner) it holds.
struct TGripRule {
    CropState Grip;
    int HorzSide, VertSide;
    TRSGrip Info;
    double CursorAngle;
    bool Corner;
    int Index; // corner index, or the first corner of the edge
};
// Corners run clockwise from the top left, 0 to 3, and an edge joins its first corner to the next
// one, the left edge joining 3 to 0. HitTest takes the first match, so where grips overlap on a
// small box the earlier row wins.
constexpr TGripRule kGripRules[] = {
    {CropState::rsctisTOP_LEFT_SIZE, 2, 2, TRSGrip::rsTopLeft, -45, true, 0},
    {CropState::rsctisTOP_SIZE, 1, 2, TRSGrip::rsTopSide, 0, false, 0},
    {CropState::rsctisTOP_RIGHT_SIZE, 0, 2, TRSGrip::rsTopRight, 45, true, 1},
    {CropState::rsctisRIGHT_SIZE, 0, 1, TRSGrip::rsRightSide, 90, false, 1},
    {CropState::rsctisBOTTOM_RIGHT_SIZE, 0, 0, TRSGrip::rsBottomRight, -45, true, 2},
    {CropState::rsctisBOTTOM_SIZE, 1, 0, TRSGrip::rsBottomSide, 0, false, 2},
    {CropState::rsctisBOTTOM_LEFT_SIZE, 2, 0, TRSGrip::rsBottomLeft, 45, true, 3},
    {CropState::rsctisLEFT_SIZE, 2, 1, TRSGrip::rsLeftSide, 90, false, 3},
};

const TGripRule* RuleOf(CropState Grip) {
    for (const TGripRule& r : kGripRules)
        if (r.Grip == Grip)
            return &r;
    return nullptr;
}

// Relies on the grip states standing together in the enum from the top left one on; an earlier
// state gives a negative index, which GripRect answers with an empty rectangle.
int GripIndex(CropState Grip) {
    return static_cast<int>(Grip) - static_cast<int>(CropState::rsctisTOP_LEFT_SIZE);
}

TDPoint CropMid(const TDPoint& A, const TDPoint& B) {
    return {(A.X + B.X) / 2, (A.Y + B.Y) / 2};
}

// The other two corners of an upright box from corner K and its opposite.
void RebuildFrom(TRSCropToolInteraction::TQuad& Q, int K) {
    // Opposite corners differ by 2. With K = 2, corner 2 at (50, 40) and corner 0 at (10, 10), the
    // others become 1 = (50, 10) and 3 = (10, 40).
    const int o = (K + 2) % 4;
    const TDPoint a = Q[static_cast<size_t>(K)], b = Q[static_cast<size_t>(o)];
    // Corners 0 and 2 give 1 = (x2, y0), 3 = (x0, y2); corners 1 and 3 give 0 = (x3, y1),
    // 2 = (x1, y3).
    if (K % 2 == 0) {
        const TDPoint& c0 = K == 0 ? a : b;
        const TDPoint& c2 = K == 0 ? b : a;
        Q[1] = {c2.X, c0.Y};
        Q[3] = {c0.X, c2.Y};
    } else {
        const TDPoint& c1 = K == 1 ? a : b;
        const TDPoint& c3 = K == 1 ? b : a;
        Q[0] = {c3.X, c1.Y};
        Q[2] = {c1.X, c3.Y};
    }
}

// The projection of P onto the line through Through with slope 1/r (Down) or -1/r.
TDPoint ProjectOnRatioLine(const TDPoint& P, const TDPoint& Through, double R, bool Down) {
    // The direction (R, 1) or (R, -1) need not have length 1, since t is divided by its squared
    // length. With R = 2, Down, Through (0, 0) and P (10, 10), t is 30 / 5 = 6 and the result (12,
    // 6).
    const double dx = R, dy = Down ? 1.0 : -1.0;
    const double t = ((P.X - Through.X) * dx + (P.Y - Through.Y) * dy) / (dx * dx + dy * dy);
    return {Through.X + t * dx, Through.Y + t * dy};
}

// H is half the side. InRectInclusive counts both borders, so a grip with H = 5 catches 11 pixels
// each way.
TRect RectAround(double X, double Y, int32_t H) {
    return TRect{TruncToInt32(X - H), TruncToInt32(Y - H), TruncToInt32(X + H), TruncToInt32(Y + H)};
}

bool InRectInclusive(const TRect& R, int32_t X, int32_t Y) {
    return X >= R.Left && X <= R.Right && Y >= R.Top && Y <= R.Bottom;
}

} // namespace

TRSCropToolInteraction::TRSCropToolInteraction(TRastrumView* Parent) : TRSUserInteraction(Parent) {
    fCancelOnModeChange = true;
}

int32_t TRSCropToolInteraction::GripSize() const {
    if (fGripSize > 0)
        return fGripSize;
    return fParent ? 2 * fParent->GripStyle().Size : 10;
}

// Degrees, counterclockwise on screen when positive. The rotated polygon is not touched here,
// since painting and hit testing both derive it anew.
void TRSCropToolInteraction::SetRotation(double Value) {
    fRotation = Value;
    Refresh();
}

void TRSCropToolInteraction::SetDrawGuides(bool Value) {
    fDrawGuides = Value;
    Refresh();
}

void TRSCropToolInteraction::SetMode(TRSCropToolInteractionMode Value) {
    if (Value == fMode)
        return;
    if (fMode == TRSCropToolInteractionMode::rsctmPERSPECTIVE && fState != CropState::rsctisUNSELECTED) {
        // Leaving perspective mode replaces the free quad by an upright box. b refers to the very
        // field SetBitmapPolygon overwrites, which works because the rectangle is complete before
        // the call.
        const TQuad& b = fBitmapPolygon;
        fMode = Value;
        SetBitmapPolygon(TRect{RoundToInt32(std::max(b[0].X, b[3].X)), RoundToInt32(std::max(b[0].Y, b[1].Y)),
                               RoundToInt32(std::max(b[1].X, b[2].X)),
                               RoundToInt32(std::max(b[2].Y, b[3].Y))});
        return;
    }
    fMode = Value;
}

void TRSCropToolInteraction::SetSelected(bool Value) {
    if (!Value && Selected())
        Cancel();
}

void TRSCropToolInteraction::SetBitmapPolygon(const TRect& R) {
    fBitmapPolygon = {TDPoint{double(R.Left), double(R.Top)}, TDPoint{double(R.Right), double(R.Top)},
                      TDPoint{double(R.Right), double(R.Bottom)}, TDPoint{double(R.Left), double(R.Bottom)}};
    fState = CropState::rsctisSELECTED;
    fSelectionValid = true;
    // Each step feeds the next: bitmap to screen, screen to rotated, rotated to grips. fRotation
    // is kept, so a turned box stays turned.
    ScreenFromBitmap();
    UpdateRotated();
    UpdateGrips();
    Refresh();
}

// ---------------------------------------------------------------------------------------
// Coordinates. The view's own mapping taken at the image's origin, followed in fractions:
// client x = (layer-0 x - o) * zoom + OffsetX with o the layer-0 column at OffsetX, and a
// layer's bitmap x = (layer-0 x - PosX) * OriginalWidth / Width, so the box follows zoom,
// scrolling and a resized layer.

TDPoint TRSCropToolInteraction::ScrToBmp(const TDPoint& P) {
    TRastrumView& v = *fParent;
    TRSLayer* l = v.CurrentLayer();
    const double zx = v.ZoomX() / 100, zy = v.ZoomY() / 100;
    // At zoom 200, with OffsetX 10 showing column 0, client x 30 is column (30 - 10) / 2 = 10. On
    // a layer at PosX 4 that shows 100 bitmap columns in a width of 50, this is bitmap x (10 - 4)
    // * 100 / 50 = 12.
    double x = (P.X - v.OffsetX()) / zx + v.XScr2Bmp(v.OffsetX());
    double y = (P.Y - v.OffsetY()) / zy + v.YScr2Bmp(v.OffsetY());
    if (l && l->Width() > 0 && l->Height() > 0) {
        x = (x - l->PosX()) * l->OriginalWidth() / l->Width();
        y = (y - l->PosY()) * l->OriginalHeight() / l->Height();
    }
    return {x, y};
}

TDPoint TRSCropToolInteraction::BmpToScr(const TDPoint& P) {
    TRastrumView& v = *fParent;
    TRSLayer* l = v.CurrentLayer();
    // The steps of ScrToBmp backwards: 12 * 50 / 100 + 4 = 10, then (10 - 0) * 2 + 10 = 30. A
    // change to one of the two needs the same change in the other, or the box creeps with each
    // conversion.
    double x = P.X, y = P.Y;
    if (l && l->OriginalWidth() > 0 && l->OriginalHeight() > 0) {
        x = x * l->Width() / l->OriginalWidth() + l->PosX();
        y = y * l->Height() / l->OriginalHeight() + l->PosY();
    }
    const double zx = v.ZoomX() / 100, zy = v.ZoomY() / 100;
    return {(x - v.XScr2Bmp(v.OffsetX())) * zx + v.OffsetX(),
            (y - v.YScr2Bmp(v.OffsetY())) * zy + v.OffsetY()};
}

void TRSCropToolInteraction::BitmapFromScreen() {
    for (size_t i = 0; i < 4; ++i)
        fBitmapPolygon[i] = ScrToBmp(fScreenPolygon[i]);
}

void TRSCropToolInteraction::ScreenFromBitmap() {
    for (size_t i = 0; i < 4; ++i)
        fScreenPolygon[i] = BmpToScr(fBitmapPolygon[i]);
}

void TRSCropToolInteraction::UpdateRotated() {
    fRotatedPolygon = fScreenPolygon;
    if (fRotation != 0)
        RotatePointsAroundCentroid(fRotatedPolygon, fRotation);
}

TRSDPointArray TRSCropToolInteraction::RotatedBitmapPolygon() {
    // The turn is made in client pixels and only then converted, so a layer shown with unequal
    // scales gets a skewed quad that matches the box on screen. The corner order is kept.
    UpdateRotated();
    TRSDPointArray r;
    for (const TDPoint& p : fRotatedPolygon)
        r.push_back(ScrToBmp(p));
    return r;
}

void TRSCropToolInteraction::UpdateGrips() {
    int32_t h = fGripSize / 2;
    // A grip size of 0 or 1 halves to 0 and takes the view's style size instead.
    if (h < 1)
        h = fParent ? fParent->GripStyle().Size : 5;
    const TQuad& r = fRotatedPolygon;
    fGripRects[size_t(GripIndex(CropState::rsctisTOP_LEFT_SIZE))] = RectAround(r[0].X, r[0].Y, h);
    fGripRects[size_t(GripIndex(CropState::rsctisTOP_RIGHT_SIZE))] = RectAround(r[1].X, r[1].Y, h);
    fGripRects[size_t(GripIndex(CropState::rsctisBOTTOM_RIGHT_SIZE))] = RectAround(r[2].X, r[2].Y, h);
    fGripRects[size_t(GripIndex(CropState::rsctisBOTTOM_LEFT_SIZE))] = RectAround(r[3].X, r[3].Y, h);
    const TDPoint top = CropMid(r[0], r[1]), right = CropMid(r[1], r[2]), bottom = CropMid(r[2], r[3]),
                  left = CropMid(r[3], r[0]);
    fGripRects[size_t(GripIndex(CropState::rsctisTOP_SIZE))] = RectAround(top.X, top.Y, h);
    fGripRects[size_t(GripIndex(CropState::rsctisRIGHT_SIZE))] = RectAround(right.X, right.Y, h);
    fGripRects[size_t(GripIndex(CropState::rsctisBOTTOM_SIZE))] = RectAround(bottom.X, bottom.Y, h);
    fGripRects[size_t(GripIndex(CropState::rsctisLEFT_SIZE))] = RectAround(left.X, left.Y, h);
    // While a box is being drawn upwards its bottom edge lies above its top edge; the rotation
    // grip then hangs from the lower of the two.
    TDPoint p = bottom;
    if (fState == CropState::rsctisCREATING && top.Y > p.Y)
        p.Y = top.Y;
    // The rotation grip is twice as large as the others. With h = 5 and no rotation its centre
    // lies 6 * 10 = 60 below the edge and its near side at 50, where the line drawn by
    // PaintBackBuffer ends.
    const int32_t s = 2 * h;
    // At rotation 0 the angle is 90 degrees, which points down because y grows downwards; at
    // rotation 90 it is 0 and points right, a counterclockwise turn.
    const double a = -(fRotation - 90) * std::numbers::pi / 180;
    fGripRects[size_t(GripIndex(CropState::rsctisROTATE))] =
        RectAround(p.X + std::cos(a) * 6 * s, p.Y + std::sin(a) * 6 * s, s);
}

TRect TRSCropToolInteraction::GripRect(CropState Grip) const {
    const int i = GripIndex(Grip);
    if (i < 0 || i >= static_cast<int>(fGripRects.size()))
        return {};
    return fGripRects[static_cast<size_t>(i)];
}

CropState TRSCropToolInteraction::HitTest(int32_t X, int32_t Y) {
    if (fState == CropState::rsctisUNSELECTED)
        return CropState::rsctisUNSELECTED;
    UpdateRotated();
    UpdateGrips();
    // Grips come before the inside, since they overlap the box. A grip hit while resizing is not
    // allowed ends the search, so it does not start a move either.
    for (const TGripRule& r : kGripRules)
        if (InRectInclusive(GripRect(r.Grip), X, Y))
            return fOptions.Contains(CropOpt::rscoAllowResizing) ? r.Grip : CropState::rsctisUNSELECTED;
    if (PointInDPolygon(fRotatedPolygon, X, Y))
        return fOptions.Contains(CropOpt::rscoAllowMoving) ? CropState::rsctisMOVING
                                                           : CropState::rsctisUNSELECTED;
    // Without the rotation grip option the whole area outside the box rotates; with it only the
    // grip does.
    if (fOptions.Contains(CropOpt::rscoAllowRotating) &&
        (!fOptions.Contains(CropOpt::rscoRotationGrip) ||
         InRectInclusive(GripRect(CropState::rsctisROTATE), X, Y)))
        return CropState::rsctisROTATE;
    return CropState::rsctisUNSELECTED;
}

// ---------------------------------------------------------------------------------------
// Limits, locks and the ratio

TDRect TRSCropToolInteraction::LayerClientRect() {
    TRSLayer* l = fParent->CurrentLayer();
    if (!l)
        return {};
    // The far corner is the first point past the layer, hence the minus 1 below: a layer 200 wide
    // at zoom 100 and client x 10 spans 10 to 209.
    const TDPoint a = BmpToScr({0, 0}),
                  b = BmpToScr({double(l->OriginalWidth()), double(l->OriginalHeight())});
    return TDRect{a.X, a.Y, b.X - 1, b.Y - 1};
}

TDPoint TRSCropToolInteraction::LimitPoint(const TDPoint& P) {
    if (!fOptions.Contains(CropOpt::rscoLimitToBounds))
        return P;
    const TDRect r = LayerClientRect();
    // std::clamp needs a low bound no larger than the high one; a layer shown narrower than a
    // pixel would break that, so the left bound then serves as both. Truncation puts the point on
    // a whole client pixel.
    return {std::trunc(std::clamp(P.X, r.Left, std::max(r.Left, r.Right))),
            std::trunc(std::clamp(P.Y, r.Top, std::max(r.Top, r.Bottom)))};
}

void TRSCropToolInteraction::LimitPolygon(TQuad& Q) {
    for (TDPoint& p : Q)
        p = LimitPoint(p);
}

// Cuts the segment at the border instead of clamping x and y apart, so its direction, and with it
// the ratio, survives. With bounds 0 to 99, F (20, 20) and P (120, 70), the right border is met at
// t = 0.79, giving (99, 59.5): 79 by 39.5, still 2 to 1.
TDPoint TRSCropToolInteraction::LimitAlong(const TDPoint& F, const TDPoint& P) {
    if (!fOptions.Contains(CropOpt::rscoLimitToBounds))
        return P;
    const TDRect r = LayerClientRect();
    const double dx = P.X - F.X, dy = P.Y - F.Y;
    // Top, right, bottom, left; a crossing at either end of the segment does not count.
    auto crossY = [&](double Y, TDPoint& Out) {
        if (dy == 0)
            return false;
        const double t = (Y - F.Y) / dy;
        const double x = F.X + t * dx;
        if (t <= 0 || t >= 1 || x < r.Left || x > r.Right)
            return false;
        Out = {x, Y};
        return true;
    };
    auto crossX = [&](double X, TDPoint& Out) {
        if (dx == 0)
            return false;
        const double t = (X - F.X) / dx;
        const double y = F.Y + t * dy;
        if (t <= 0 || t >= 1 || y < r.Top || y > r.Bottom)
            return false;
        Out = {X, y};
        return true;
    };
    TDPoint out;
    if (crossY(r.Top, out) || crossX(r.Right, out) || crossY(r.Bottom, out) || crossX(r.Left, out))
        return out;
    return P;
}

void TRSCropToolInteraction::ApplySizeLocks(TQuad& Q, int HorzSide, int VertSide) {
    const bool minimums = fOptions.Contains(CropOpt::rscoSizeLocksAreMinimums);
    // Fixed sizes give way to a ratio lock, since both cannot hold at once; minimum sizes are
    // still applied.
    if (fLockAspectRatio > 0 && !minimums)
        return;
    if (fLockWidth > 0) {
        const double lock = RoundToInt32(fLockWidth * fParent->ZoomX() / 100);
        // The lock is now in client pixels: 100 at 50 percent is 50. Fixed locks set the size at
        // each call, minimums only when the box is narrower. The side named by HorzSide moves:
        // with 2, Q[1].X at 200 and a lock of 50, Q[0].X goes to 150.
        if (!minimums || std::abs(Q[1].X - Q[0].X) < lock) {
            if (HorzSide == 0)
                Q[1].X = Q[0].X + lock;
            else if (HorzSide == 2)
                Q[0].X = Q[1].X - lock;
        }
        // Corners 2 and 3 take their x from 1 and 0, so the left and right edges end up vertical
        // even when the lock moved nothing.
        Q[2].X = Q[1].X;
        Q[3].X = Q[0].X;
    }
    if (fLockHeight > 0) {
        const double lock = RoundToInt32(fLockHeight * fParent->ZoomY() / 100);
        if (!minimums || std::abs(Q[3].Y - Q[0].Y) < lock) {
            if (VertSide == 0)
                Q[3].Y = Q[0].Y + lock;
            else if (VertSide == 2)
                Q[0].Y = Q[3].Y - lock;
        }
        Q[1].Y = Q[0].Y;
        Q[2].Y = Q[3].Y;
    }
}

// Alt, or its locked form on the view, asks for the ratio in either mode; the tool's own lock
// counts only in rectangle mode.
bool TRSCropToolInteraction::RatioEnforced(TShiftState Shift) const {
    return (fMode == TRSCropToolInteractionMode::rsctmRECTANGLE && fLockAspectRatio > 0) ||
           Shift.Contains(TShiftStateItem::ssAlt) ||
           fParent->ShiftKeyLock().Contains(TRSShiftLockItem::rsssAlt_MaintainAR);
}

void TRSCropToolInteraction::ApplyRatio(TQuad& Q, CropState Grip) {
    const TGripRule* rule = RuleOf(Grip);
    // Written as a negation so that a ratio that is not a number is refused too.
    if (!rule || !(fAspectRatio > 0))
        return;
    const double r = fAspectRatio;
    if (rule->Corner) {
        const int k = rule->Index, o = (k + 2) % 4;
        const TDPoint opp = Q[size_t(o)];
        // Corners 0 and 2 lie on the falling diagonal, 1 and 3 on the rising one, which picks the
        // line's direction. LimitAlong then shortens the diagonal without leaving that line.
        TDPoint d = ProjectOnRatioLine(Q[size_t(k)], opp, r, k % 2 == 0);
        Q[size_t(k)] = LimitAlong(opp, d);
        RebuildFrom(Q, k);
        return;
    }
    // A side: the corner of the dragged edge (0 for top and left, 1 right, 3 bottom)
    // projected onto the ratio line through its diagonal opposite.
    const int c = Grip == CropState::rsctisRIGHT_SIZE ? 1 : Grip == CropState::rsctisBOTTOM_SIZE ? 3 : 0;
    const TDPoint opp = Q[size_t((c + 2) % 4)];
    // Take a box from (0, 0) to (100, 50), ratio 2, with the bottom dragged to 80: corner 3 at (0,
    // 80) projects on the line through (100, 0) to (-12, 56). The bottom goes to 56 and the width
    // becomes 112, centred on 50, so the sides land at -6 and 106.
    const TDPoint p = LimitAlong(opp, ProjectOnRatioLine(Q[size_t(c)], opp, r, c % 2 == 0));
    if (Grip == CropState::rsctisTOP_SIZE || Grip == CropState::rsctisBOTTOM_SIZE) {
        const double y = p.Y;
        if (Grip == CropState::rsctisTOP_SIZE)
            Q[0].Y = Q[1].Y = y;
        else
            Q[2].Y = Q[3].Y = y;
        const double w = std::abs(p.X - opp.X), cx = (Q[0].X + Q[1].X) / 2;
        const double sign = Q[1].X >= Q[0].X ? 1 : -1;
        Q[0].X = Q[3].X = cx - sign * w / 2;
        Q[1].X = Q[2].X = cx + sign * w / 2;
    } else {
        const double x = p.X;
        if (Grip == CropState::rsctisLEFT_SIZE)
            Q[0].X = Q[3].X = x;
        else
            Q[1].X = Q[2].X = x;
        const double h = std::abs(p.Y - opp.Y), cy = (Q[0].Y + Q[3].Y) / 2;
        const double sign = Q[3].Y >= Q[0].Y ? 1 : -1;
        Q[0].Y = Q[1].Y = cy - sign * h / 2;
        Q[3].Y = Q[2].Y = cy + sign * h / 2;
    }
}

// ---------------------------------------------------------------------------------------
// Mouse

void TRSCropToolInteraction::ClearBox() {
    // Fires no event, which lets a press outside the box or a click without a move drop it without
    // reporting a cancel.
    fState = CropState::rsctisUNSELECTED;
    fRotation = 0;
    fSelectionValid = false;
    Refresh();
    RestoreToolCursor();
}

bool TRSCropToolInteraction::MouseDownExclusive(TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
    if (Button != TMouseButton::mbLeft)
        return false;
    if (!fParent->IsRSBitmapValid())
        throw ERSException(SCropOnlyImageLayers());
    // The drag methods compute from these press-time values and not from the previous move, so
    // rounding and clamping do not add up over a drag.
    fMouseDownCoords = TPoint{X, Y};
    fMouseDownScreenPolygon = fScreenPolygon;
    fMouseDownRotation = fRotation;
    UpdateRotated();
    fMouseDownRotatedPolygon = fRotatedPolygon;
    const CropState hit = HitTest(X, Y);
    if (fLockAspectRatio > 0)
        fAspectRatio = fLockAspectRatio;
    // With a rotation grip a press that hits nothing drops the box, and the next test then starts
    // a new one at once. Without that option such a press leaves the box alone.
    if (fOptions.Contains(CropOpt::rscoRotationGrip) && hit == CropState::rsctisUNSELECTED)
        ClearBox();
    if (fState == CropState::rsctisUNSELECTED) {
        fState = CropState::rsctisCREATING;
        fSelectionValid = false;
        // Every corner starts at the press: a click without a move leaves no stale box.
        const TDPoint p = LimitPoint({double(X), double(Y)});
        fScreenPolygon = {p, p, p, p};
        fRotation = 0;
        BitmapFromScreen();
        // With no ratio lock the layer's own proportions serve, for a drag with Alt held.
        if (!(fLockAspectRatio > 0))
            if (TRSLayer* l = fParent->CurrentLayer(); l && l->OriginalHeight() > 0)
                fAspectRatio = double(l->OriginalWidth()) / l->OriginalHeight();
    } else if (hit != CropState::rsctisUNSELECTED) {
        fState = hit;
    }
    return true;
}

void TRSCropToolInteraction::HoverCursor(int32_t X, int32_t Y) {
    const CropState hit = HitTest(X, Y);
    if (const TGripRule* r = RuleOf(hit)) {
        // The rotation is subtracted so that the cursor turns with the edge: the right grip's 90
        // on a box turned by 30 gives 60.
        const double angle = r->CursorAngle - fRotation;
        // Hovering comes here on each mouse move, so a cursor is built only when the angle
        // changes. A failed build leaves the old one installed and is not tried again until the
        // angle differs.
        if (!fCursorMade || angle != fCursorAngle) {
            if (HCURSOR c = CreateRotatedCursor(RS_RES_CURSOR_SIZE, angle))
                SetScreenCursor(kCropSizingCursor, std::move(c));
            fCursorAngle = angle;
            fCursorMade = true;
        }
        SetToolCursor(kCropSizingCursor);
    } else if (hit == CropState::rsctisROTATE) {
        const TDPoint c = CropMid(fScreenPolygon[0], fScreenPolygon[2]);
        if (const int32_t cur = ToolRotateCursor(X, Y, c.X, c.Y))
            SetToolCursor(cur);
    } else if (hit == CropState::rsctisMOVING) {
        SetToolCursor(kToolCursorMove);
    } else {
        RestoreToolCursor();
    }
}

bool TRSCropToolInteraction::MouseMoveExclusive(TShiftState Shift, int32_t X, int32_t Y, bool Captured) {
    if (fState == CropState::rsctisUNSELECTED)
        return false;
    if (!Captured) {
        HoverCursor(X, Y);
        return true;
    }
    // The destructor runs on every way out of the switch, also when an event handler throws, so
    // the rotated polygon and the grips match the dragged box. Handlers fired inside the switch
    // run before it.
    struct TAfter {
        TRSCropToolInteraction& T;
        ~TAfter() {
            T.UpdateRotated();
            T.UpdateGrips();
        }
    } after{*this};
    switch (fState) {
    case CropState::rsctisCREATING: {
        // The first move makes the box count; without this flag MouseUp drops it and Enact refuses
        // it.
        fSelectionValid = true;
        const TDPoint p = LimitPoint({double(X), double(Y)});
        TQuad& q = fScreenPolygon;
        // Corner 2 follows the pointer and may end up left of or above corner 0, so the box can be
        // inside out while it is drawn.
        q[1] = {p.X, q[0].Y};
        q[2] = p;
        q[3] = {q[0].X, p.Y};
        ApplySizeLocks(q, q[0].X > p.X ? 2 : 0, q[0].Y > p.Y ? 2 : 0);
        if (RatioEnforced(Shift))
            ApplyRatio(q, CropState::rsctisBOTTOM_RIGHT_SIZE);
        BitmapFromScreen();
        FireUserInteractionEvent(TRSUserInteractionEvent::rsiCropCreating, 0);
        Refresh();
        break;
    }
    case CropState::rsctisROTATE:
        DragRotating(Shift, X, Y);
        break;
    case CropState::rsctisMOVING:
        DragMoving(X, Y);
        Refresh();
        break;
    case CropState::rsctisSELECTED:
    case CropState::rsctisUNSELECTED:
        break;
    default:
        DragSizing(fState, Shift, X, Y);
        Refresh();
        break;
    }
    return true;
}

void TRSCropToolInteraction::DragSizing(CropState Grip, TShiftState Shift, int32_t X, int32_t Y) {
    const TGripRule* rule = RuleOf(Grip);
    if (!rule)
        return;
    const TDPoint ptr{double(X), double(Y)};
    TQuad q = fMouseDownRotatedPolygon;
    if (rule->Corner && fMode == TRSCropToolInteractionMode::rsctmRECTANGLE) {
        const int k = rule->Index, o = (k + 2) % 4;
        TDPoint dk, dop;
        // The pointer and the opposite corner span the new diagonal on screen. Turned back around
        // its midpoint it gives the upright box, and since that midpoint is also the box's
        // centroid, UpdateRotated brings one corner back under the pointer and the other to its
        // old place.
        RotateSegmentAroundMidpoint(ptr, q[size_t(o)], -fRotation, dk, dop);
        q[size_t(k)] = dk;
        q[size_t(o)] = dop;
        RebuildFrom(q, k);
    } else {
        if (rule->Corner) {
            q[size_t(rule->Index)] = ptr;
        } else {
            // The edge's two corners move along its normal by the pointer's distance to it.
            const size_t a = size_t(rule->Index), b = (a + 1) % 4;
            const double ex = q[b].X - q[a].X, ey = q[b].Y - q[a].Y, len = std::hypot(ex, ey);
            if (len > 0) {
                // For a right edge from (100, 0) to (100, 50) the normal is (-1, 0); a pointer at
                // (120, 30) gives d = -20, which moves the edge to x = 120. Movement along the
                // edge has no effect.
                const double nx = -ey / len, ny = ex / len;
                const double d = (ptr.X - q[a].X) * nx + (ptr.Y - q[a].Y) * ny;
                q[a] = {q[a].X + nx * d, q[a].Y + ny * d};
                q[b] = {q[b].X + nx * d, q[b].Y + ny * d};
            }
        }
        // fScreenPolygon is kept without rotation, so the turn is taken out again around the
        // quad's own centroid.
        if (fRotation != 0)
            RotatePointsAroundCentroid(q, -fRotation);
    }
    // Sizes come first, the ratio next and the bounds last, so where they conflict the later rule
    // has the final word.
    ApplySizeLocks(q, rule->HorzSide, rule->VertSide);
    if (RatioEnforced(Shift) && (rule->Corner || fOptions.Contains(CropOpt::rscoSideGripsRespectLocks)))
        ApplyRatio(q, Grip);
    LimitPolygon(q);
    fScreenPolygon = q;
    BitmapFromScreen();
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiCropSizing, static_cast<int32_t>(rule->Info));
}

void TRSCropToolInteraction::DragMoving(int32_t X, int32_t Y) {
    const double dx = X - fMouseDownCoords.X, dy = Y - fMouseDownCoords.Y;
    for (size_t i = 0; i < 4; ++i)
        fScreenPolygon[i] = {fMouseDownScreenPolygon[i].X + dx, fMouseDownScreenPolygon[i].Y + dy};
    BitmapFromScreen();
    if (fOptions.Contains(CropOpt::rscoLimitToBounds)) {
        // The bounds are tested with the rotated corners while the shift goes to the unrotated
        // box; a plain shift moves both alike.
        const TRSDPointArray rb = RotatedBitmapPolygon();
        TRSBitmap* b = fParent->RSBitmap();
        const double w = b ? b->Width() : 0, h = b ? b->Height() : 0;
        double sx = 0, sy = 0;
        // On a layer 200 wide, a right side at 205 gives sx = 199 - 205 = -6. Left and top are
        // tested first, and an axis gets only one correction.
        if (const double l = std::min(rb[0].X, rb[3].X); l < 0)
            sx = -l;
        else if (const double r = std::max(rb[1].X, rb[2].X); r > w - 1)
            sx = (w - 1) - r;
        if (const double t = std::min(rb[0].Y, rb[1].Y); t < 0)
            sy = -t;
        else if (const double bt = std::max(rb[2].Y, rb[3].Y); bt > h - 1)
            sy = (h - 1) - bt;
        if (sx != 0 || sy != 0) {
            for (TDPoint& p : fBitmapPolygon)
                p = {p.X + sx, p.Y + sy};
            ScreenFromBitmap();
        }
    }
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiCropMoving, 0);
}

void TRSCropToolInteraction::DragRotating(TShiftState Shift, int32_t X, int32_t Y) {
    const TDPoint c = CropMid(fScreenPolygon[0], fScreenPolygon[1]);
    const double now = std::atan2(Y - c.Y, X - c.X);
    const double then = std::atan2(fMouseDownCoords.Y - c.Y, fMouseDownCoords.X - c.X);
    // Screen y grows downwards, so atan2 rises clockwise; the minus makes a counterclockwise drag
    // positive. A drag from straight right to straight above goes from 0 to -90 degrees and gives
    // a delta of 90.
    double delta = -(now - then) * 180 / std::numbers::pi;
    const bool snap = Shift.Contains(TShiftStateItem::ssShift) ||
                      fParent->ShiftKeyLock().Contains(TRSShiftLockItem::rsssShift_RotateLock);
    const double before = fRotation;
    // The steps apply to the change, not to the sum: a box at 10 degrees dragged by 22 goes to 25.
    if (snap)
        delta = std::round(delta / 15) * 15; // half a step away from zero
    fRotation = fMouseDownRotation + delta;
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiCropRotating, RoundToInt32(fRotation));
    // A snapped angle often repeats between moves, and then nothing needs painting; the event has
    // fired all the same.
    if (!snap || fRotation != before)
        Refresh();
}

void TRSCropToolInteraction::MouseUp(TMouseButton, TShiftState, int32_t, int32_t) {
    if (fState == CropState::rsctisUNSELECTED)
        return;
    const bool created = fState == CropState::rsctisCREATING;
    // A press that never moved made no box.
    if (created && !fSelectionValid) {
        ClearBox();
        return;
    }
    const bool rect = fMode == TRSCropToolInteractionMode::rsctmRECTANGLE;
    // Dragging past the opposite side leaves corners swapped; minimum and maximum make corner 0
    // the top left again. In perspective mode only a newly drawn box is put in order, and only
    // without rscoAllowPerspectiveWraps, so freely placed corners keep their places.
    if (rect || (created && !fOptions.Contains(CropOpt::rscoAllowPerspectiveWraps))) {
        TQuad& q = fScreenPolygon;
        const double l = std::min(q[0].X, q[2].X), t = std::min(q[0].Y, q[2].Y);
        const double r = std::max(q[0].X, q[2].X), b = std::max(q[0].Y, q[2].Y);
        q = {TDPoint{l, t}, TDPoint{r, t}, TDPoint{r, b}, TDPoint{l, b}};
        BitmapFromScreen();
    }
    UpdateRotated();
    UpdateGrips();
    if (rect) {
        // Both ends are counted, so differences of 199 and 99 give 200 / 100 = 2. Without a ratio
        // lock, later sizing with Alt held keeps this ratio.
        const double h = fBitmapPolygon[2].Y - fBitmapPolygon[0].Y + 1;
        if (h != 0)
            fAspectRatio = (fBitmapPolygon[2].X - fBitmapPolygon[0].X + 1) / h;
    }
    fState = CropState::rsctisSELECTED;
}

void TRSCropToolInteraction::VirtualKey(uint32_t VKey, uint32_t, bool KeyDown) {
    if (!KeyDown || !fParent->KeyboardShortcuts())
        return;
    if (VKey == vkReturn)
        Enact();
    else if (VKey == vkEscape)
        Cancel();
}

// ---------------------------------------------------------------------------------------
// Painting

void TRSCropToolInteraction::PaintBackBuffer(TRSBitmap& BackBuffer) {
    if (fState == CropState::rsctisUNSELECTED || (fState == CropState::rsctisCREATING && !fSelectionValid))
        return;
    // A settled box follows zoom and scrolling through its bitmap form. During a drag the screen
    // form is the fresh one and is left alone.
    if (fState == CropState::rsctisSELECTED)
        ScreenFromBitmap();
    UpdateRotated();
    UpdateGrips();
    TCanvas* c = BackBuffer.Canvas();
    if (!c)
        return;
    TRastrumView& v = *fParent;
    c->Brush().SetStyle(TBrushStyle::bsClear);
    c->Pen().SetWidth(1);
    // Each shape is drawn solid in one colour and then dotted in the other, so both colours show
    // along the line. The clear brush set above leaves the inside unpainted.
    auto twice = [&](auto&& Draw) {
        c->Pen().SetStyle(TPenStyle::psSolid);
        c->Pen().SetColor(v.SelColor2());
        Draw();
        c->Pen().SetStyle(TPenStyle::psDot);
        c->Pen().SetColor(v.SelColor1());
        Draw();
    };
    auto line = [&](const TDPoint& A, const TDPoint& B) {
        twice([&] {
            c->MoveTo(TruncToInt32(A.X), TruncToInt32(A.Y));
            c->LineTo(TruncToInt32(B.X), TruncToInt32(B.Y));
        });
    };
    const TRect tl = GripRect(CropState::rsctisTOP_LEFT_SIZE), tr = GripRect(CropState::rsctisTOP_RIGHT_SIZE);
    const bool rotGrip = fOptions.Contains(CropOpt::rscoAllowRotating) &&
                         fOptions.Contains(CropOpt::rscoRotationGrip) && tl.Left != tr.Left;
    if (rotGrip) {
        int32_t h = fGripSize / 2;
        if (h < 1)
            h = v.GripStyle().Size;
        const TRect bg = GripRect(CropState::rsctisBOTTOM_SIZE), tg = GripRect(CropState::rsctisTOP_SIZE);
        TDPoint from{(bg.Left + bg.Right) / 2.0, (bg.Top + bg.Bottom) / 2.0};
        if (fState == CropState::rsctisCREATING && (tg.Top + tg.Bottom) / 2.0 > from.Y)
            from = {(tg.Left + tg.Right) / 2.0, (tg.Top + tg.Bottom) / 2.0};
        const double a = -(fRotation - 90) * std::numbers::pi / 180, len = RoundToInt32(10.0 * h);
        line(from, {from.X + std::cos(a) * len, from.Y + std::sin(a) * len});
    }
    std::array<TPoint, 5> poly;
    for (size_t i = 0; i < 5; ++i)
        poly[i] = TPoint{TruncToInt32(fRotatedPolygon[i % 4].X), TruncToInt32(fRotatedPolygon[i % 4].Y)};
    twice([&] { c->Polyline(poly.data(), 5); });
    if (fDrawGuides) {
        const TQuad& r = fRotatedPolygon;
        auto at = [](const TDPoint& A, const TDPoint& B, double T) {
            return TDPoint{A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T};
        };
        // Joins the points at one and two thirds of opposite edges, so the guides lean with a
        // turned or distorted box.
        for (double t : {1.0 / 3, 2.0 / 3}) {
            line(at(r[0], r[1], t), at(r[3], r[2], t));
            line(at(r[0], r[3], t), at(r[1], r[2], t));
        }
    }
    if (fOptions.Contains(CropOpt::rscoAllowResizing)) {
        const TRSGripStyle& gs = v.GripStyle();
        c->Pen().SetStyle(TPenStyle::psSolid);
        c->Pen().SetColor(gs.Color);
        c->Brush().SetStyle(gs.BrushStyle);
        c->Brush().SetColor(gs.FillColor);
        auto grip = [&](const TRect& R) {
            if (gs.Shape == TRSGripShape::rsgsCircle)
                c->Ellipse(R);
            else
                c->Rectangle(R);
        };
        for (const TGripRule& r : kGripRules)
            grip(GripRect(r.Grip));
        if (rotGrip)
            grip(GripRect(CropState::rsctisROTATE));
    }
}

// ---------------------------------------------------------------------------------------
// Crop, cancel

bool TRSCropToolInteraction::Enact() {
    if (fState == CropState::rsctisUNSELECTED || (fState == CropState::rsctisCREATING && !fSelectionValid))
        return false;
    TRastrumView& v = *fParent;
    TRSLayer* l = v.CurrentLayer();
    const TQuad b = fBitmapPolygon;
    // A box under one pixel crops to nothing.
    if (!l || std::abs(b[2].X - b[0].X) < 1 || std::abs(b[2].Y - b[0].Y) < 1)
        return false;
    const TRSToolProcKernels& k = ToolProcKernels();
    // Fetched before the lock is taken and a layer is moved, so a failure here leaves the view as
    // it was.
    const auto& crop = NeedToolKernel(k.Crop);
    const auto& cropQuad = NeedToolKernel(k.CropQuad);
    const int32_t n = v.LayersCount(), cur = v.LayersCurrent();
    const bool lock = n >= 2;
    if (lock)
        v.LockUpdate();
    fOwnChanges = true;
    struct TRestore {
        TRSCropToolInteraction& T;
        TRastrumView& V;
        bool Lock;
        // Runs on each return and on an exception, so neither the flag nor the update lock can
        // stay on.
        ~TRestore() {
            T.fOwnChanges = false;
            if (Lock)
                V.UnlockUpdate();
        }
    } restore{*this, v, lock};
    const double ow = l->OriginalWidth() > 0 ? l->OriginalWidth() : 1;
    const double oh = l->OriginalHeight() > 0 ? l->OriginalHeight() : 1;
    double newW = 0, newH = 0;
    // A layer above the bottom keeps its content in place: its position moves by the cut, scaled
    // from bitmap to shown size. A layer of 100 columns shown 50 wide and cut from 20 to 80 moves
    // right by 10 and gets a width of 30.
    if (n > 1 && cur != 0) {
        l->SetPosXD(l->PosX() + l->Width() * b[0].X / ow);
        l->SetPosYD(l->PosY() + l->Height() * b[0].Y / oh);
        newW = l->Width() * std::abs(b[0].X - b[2].X) / ow;
        newH = l->Height() * std::abs(b[0].Y - b[2].Y) / oh;
    } else if (n > 1) {
        // Cropping the bottom layer moves the origin of the image, so the layers shift back by the
        // same scaled amount and the bottom one is then set to 0.
        v.LayersRepositionAll(-RoundToInt32(l->Width() * b[0].X / ow),
                              -RoundToInt32(l->Height() * b[0].Y / oh), false, false, false);
        l->SetPosX(0);
        l->SetPosY(0);
    }
    if (fMode == TRSCropToolInteractionMode::rsctmRECTANGLE) {
        crop(v, TRect{TruncToInt32(b[0].X), TruncToInt32(b[0].Y), TruncToInt32(b[2].X), TruncToInt32(b[2].Y)},
             fRotation, fAntialiasMode);
    } else {
        const TRSDPointArray q = RotatedBitmapPolygon();
        cropQuad(v, {q[0], q[1], q[2], q[3]});
    }
    // Applied after the crop from sizes taken before it. With a single layer or the bottom one
    // both are still 0, and the size is left as the kernel made it.
    if (newW > 0 && newH > 0) {
        l->SetWidthD(newW);
        l->SetHeightD(newH);
    }
    fState = CropState::rsctisUNSELECTED;
    fRotation = 0;
    fSelectionValid = false;
    Refresh();
    // The box is gone by now, but the guard above has not run yet: handlers still work with
    // fOwnChanges set and, with several layers, under the update lock.
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiCropEnacted, 0);
    return true;
}

void TRSCropToolInteraction::Cancel() {
    // Without a box no cancel event is fired, so repeated calls stay quiet.
    if (fState == CropState::rsctisUNSELECTED)
        return;
    ClearBox();
    FireUserInteractionEvent(TRSUserInteractionEvent::rsiCropCanceled, 0);
}

void TRSCropToolInteraction::Reset() {
    if (fState != CropState::rsctisUNSELECTED)
        Cancel();
}

void RegisterCropTool() {
    RegisterUserInteraction(rsitCrop, [](TRastrumView* View) {
        return std::unique_ptr<TRSUserInteraction>(new TRSCropToolInteraction(View));
    });
}

} // namespace rs
