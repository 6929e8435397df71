// Angles drawn by the object drawer: the two arms, the arc at the vertex and the measured
// value beside it.
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rsutils_sys.h"
#include "rsutils_text.h"
#include "rsvectdraw.h"

#include <algorithm>
#include <cmath>

namespace rs {

std::string TRSVObjectDrawer::AngleLabel(const TRSVObject& O) const {
    const TPoint* A = O.AnglePoints;
    double Deg = ThreePointAngle(A[0].X, A[0].Y, A[1].X, A[1].Y, A[2].X, A[2].Y) * 180 / M_PI;
    if (ObjAngleShowSmall && Deg >= 180)
        Deg = 360 - Deg;
    return FormatFloatDecimals(FloatDigits, false, Deg) + "\xC2\xB0";
}

void TRSVObjectDrawer::DrawAngle(TRSVObject& O, TRSCanvas& C, const TPoint (&W)[3], double zy, int32_t w) {
    // The points given so far (an angle being entered lacks the last ones).
    int32_t n = 0;
    while (n < 3 && O.AnglePoints[n].X != -1000000)
        ++n;
    if (n == 0)
        return;
    C.Pen().SetStyle(TPenStyle::psSolid);
    C.Pen().SetMode(TPenMode::pmCopy);
    C.Pen().SetWidth(static_cast<float>(w));
    C.Pen().SetColor(O.PenColor);
    C.Brush().SetStyle(TBrushStyle::bsClear);
    const auto Reach = [&O](int32_t x, int32_t y) {
        O.plim.Left = std::min(O.plim.Left, x), O.plim.Top = std::min(O.plim.Top, y);
        O.plim.Right = std::max(O.plim.Right, x), O.plim.Bottom = std::max(O.plim.Bottom, y);
    };
    for (int32_t i = 0; i < n; ++i)
        Reach(W[i].X, W[i].Y);
    for (int32_t i = 1; i < n; ++i) {
        C.MoveTo(W[i - 1].X, W[i - 1].Y);
        C.LineTo(W[i].X, W[i].Y);
    }
    if (n < 3)
        return;
    // The arc from the first arm to the second (the other way round when the small angle
    // stands for a reflex one), a quarter of the shorter arm.
    const double Deg = ThreePointAngle(O.AnglePoints[0].X, O.AnglePoints[0].Y, O.AnglePoints[1].X,
                                       O.AnglePoints[1].Y, O.AnglePoints[2].X, O.AnglePoints[2].Y) *
                       180 / M_PI;
    const bool Other = ObjAngleShowSmall && Deg >= 180;
    const TPoint V = W[1];
    const int32_t r = std::min(TruncToInt32(std::hypot(double(W[2].X) - V.X, double(W[2].Y) - V.Y)) / 4,
                               TruncToInt32(std::hypot(double(W[0].X) - V.X, double(W[0].Y) - V.Y)) / 4);
    if (r > 0) {
        const TPoint& From = Other ? W[2] : W[0];
        const TPoint& To = Other ? W[0] : W[2];
        C.Arc(V.X - r, V.Y - r, V.X + r, V.Y + r, From.X, From.Y, To.X, To.Y);
        Reach(V.X - r, V.Y - r);
        Reach(V.X + r, V.Y + r);
    }
    // The value with its top-left corner at the vertex.
    TFont* F = C.Font();
    if (O.LogFont) {
        F->SetName(LogFontFaceName(*O.LogFont));
        F->SetSize(std::max(3, TruncToInt32(std::abs(O.LogFont->lfHeight) * zy)));
    }
    F->SetColor(O.PenColor);
    const std::string Label = AngleLabel(O);
    C.TextOut(V.X, V.Y, Label);
    const TSize S = C.TextExtent(Label);
    Reach(V.X + S.cx, V.Y + S.cy);
}

} // namespace rs
