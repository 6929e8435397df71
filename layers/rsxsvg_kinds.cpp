// The SVG elements of the shape, line, polyline and angle layers.
#include <algorithm>
#include <vector>

#include "rsgeometry.h"
#include "rsmath.h"
#include "rsxlayers_angle.h"
#include "rsxlayers_image.h"
#include "rsxlayers_line.h"
#include "rsxlayers_polyline.h"
#include "rsxlayers_shape.h"
#include "rsxsvg.h"

namespace rs {

// Writes shape, line, polyline and angle layers as SVG element text in bitmap pixels. Each
// GetAsSVG works out one alpha for the layer, places its geometry, joins its pieces in painting
// order and passes the result to SVGLink, so a single link covers lines, end shapes and label
// together. End shapes and label positions of lines and angles are read from fields the layer
// already holds, not laid out here, so they must be current before the call.
std::string TRSShapeLayer::GetAsSVG() {
    const int32_t alpha = SVGLayerAlpha(*this);
    std::string s = SVGShape(fShape, PosX(), PosY(), Width(), Height(), BorderWidth(), BorderColor(),
                             FillColor(), Rotate(), alpha, fShapeModifier, Hint());
    if (s.empty()) {
        // Nothing of the outline shows (no border, no fill): the layer as a picture of itself.
        TRSImageLayer picture(fOwner, this, 1.0, false);
        return picture.AsSVG();
    }
    return SVGLink(s, URL());
}

namespace {

// An end shape as last drawn, moved by the layer's position.
std::string SvgLineEnd(const TRSEndShapeDrawInfo& Info, int32_t DX, int32_t DY, TColor Stroke, int32_t Width,
                       TColor Fill, int32_t Alpha) {
    // The count is held to the capacity of Points: a negative count writes nothing and one above
    // the capacity cannot index past the end.
    const int32_t n = std::clamp(Info.PointCount, 0, static_cast<int32_t>(Info.Points.size()));
    if (n == 0)
        return {};
    std::vector<TPoint> pts;
    for (int32_t i = 0; i < n; ++i)
        pts.push_back(
            TPoint{Info.Points[static_cast<size_t>(i)].X + DX, Info.Points[static_cast<size_t>(i)].Y + DY});
    // An end without a fill turns white, so that it covers the stretch of line beneath it; the
    // line's element comes earlier in the text and is painted first.
    if (Fill == clNone)
        Fill = ToColor(0xFFFFFF);
    // Circle and dot keep two opposite corners of their box instead of an outline: (10,10) and
    // (18,18) give an ellipse 8 by 8 at 10,10.
    if ((Info.Shape == TRSLineEndShape::rsesCircle || Info.Shape == TRSLineEndShape::rsesDot) && n >= 2)
        return SVGShape(TRSShape::rssEllipse, pts[0].X, pts[0].Y, pts[1].X - pts[0].X, pts[1].Y - pts[0].Y,
                        Width, Stroke, Fill, 0, Alpha, 0, "");
    // Only rsesArrow2 stays an open path. The empty centre does no harm, as an angle of 0 writes
    // no transform.
    return SVGPolyline(pts, Info.Shape != TRSLineEndShape::rsesArrow2, Width, Stroke, Fill, 0, TPoint{},
                       Alpha, "");
}

} // namespace

std::string TRSLineLayer::GetAsSVG() {
    const int32_t alpha = SVGLayerAlpha(*this);
    TRSLineIPoints p;
    GetPointEx(p, TRSPointBase::rspbBitmap);
    std::string s = SVGLine(p[0], p[1], fLineWidth, fLineColor, alpha, Hint());
    // The end shapes and the label rectangle are relative to the layer and need this shift; p came
    // in bitmap coordinates and must not get it.
    const int32_t dx = PosX(), dy = PosY();
    s += SvgLineEnd(fStartShapePoints, dx, dy, fLineColor, fLineWidth, fLineFillColor, alpha);
    s += SvgLineEnd(fEndShapePoints, dx, dy, fLineColor, fLineWidth, fLineFillColor, alpha);
    const std::string label = fRulerMode == TRSRulerMode::rsrmLabel
                                  ? FormatRulerValue(RulerValue(TRSRulerAspect::rsrLength), false)
                                  : fLabelText;
    // A rectangle whose Left and Right are both 0 counts as a label without a place, and no label
    // is written.
    if (!label.empty() && fLabelPosition != TRSLineLabelPos::rslpHide &&
        (fLabelDrawRect.Left != 0 || fLabelDrawRect.Right != 0)) {
        const TRect box{dx + fLabelDrawRect.Left, dy + fLabelDrawRect.Top, dx + fLabelDrawRect.Right,
                        dy + fLabelDrawRect.Bottom};
        // Labels above or below follow the line: centred, turned by Rotate(), with no box behind
        // them. Other positions stay upright in a box that is white when no fill colour is set.
        const bool along = fLabelPosition == TRSLineLabelPos::rslpAbove ||
                           fLabelPosition == TRSLineLabelPos::rslpBelow ||
                           fLabelPosition == TRSLineLabelPos::rslpAutoAbove ||
                           fLabelPosition == TRSLineLabelPos::rslpAutoBelow;
        const TColor fill = along ? clNone : (fFillColor == clNone ? ToColor(0xFFFFFF) : fFillColor);
        s += SVGShape(fLabelShape, box.Left, box.Top, box.Right - box.Left, box.Bottom - box.Top,
                      along ? 0 : fBorderWidth, fBorderColor, fill, 0, alpha, 0, "");
        const int32_t margin = BorderColor() != clNone ? BorderWidth() + 3 : 0;
        s += SVGTextBox(label, *fFont, box, along ? TRSAlignment::rsjCenter : fLabelAlignment,
                        TRSLayout::rslCenter, along ? Rotate() : 0, margin, alpha, "");
    }
    return SVGLink(s, URL());
}

std::string TRSPolylineLayer::GetAsSVG() {
    FixRotation();
    if (fPoints.PtCount <= 0)
        return {};
    std::vector<TDPoint> pts(static_cast<size_t>(fPoints.PtCount));
    for (int32_t i = 0; i < fPoints.PtCount; ++i)
        pts[static_cast<size_t>(i)] = GetPointEx(i, TRSPointBase::rspbBitmap);
    const int32_t bw = BorderWidth();
    const double x = PosX(), y = PosY();
    // The target rectangle is inset to leave room for the stroke: a box at 0, 100 wide, with a
    // border of 4 gives 2 to 96.
    FitDPointsToRect(pts, static_cast<int32_t>(pts.size()), x + bw / 2, y + bw / 2, x + Width() - bw,
                     y + Height() - bw, fAspectRatioLocked);
    const TPoint centre{PosX() + Width() / 2, PosY() + Height() / 2};
    return SVGLink(SVGPolylineD(pts, fPolylineClosed, bw, BorderColor(), FillColor(), Rotate(), centre,
                                SVGLayerAlpha(*this), Hint()),
                   URL());
}

std::string TRSAngleLayer::GetAsSVG() {
    if (PointCount() < 3)
        return {};
    const int32_t alpha = SVGLayerAlpha(*this);
    TRSAnglePoints p;
    BitmapPoints(p);
    // p[1] is the corner shared by both arms. Each arm carries the hint, so either one shows it.
    std::string s = SVGLine(p[1], p[0], fBorderWidth, fBorderColor, alpha, Hint());
    s += SVGLine(p[1], p[2], fBorderWidth, fBorderColor, alpha, Hint());
    const std::string label = FormattedLabel();
    if (!label.empty()) {
        // The sum is rounded, not its parts: 10.4 + 5.4 gives 16, where rounding first would give
        // 15.
        const int32_t left = static_cast<int32_t>(Round(fTextDrawPos.X + fRealPosX));
        const int32_t top = static_cast<int32_t>(Round(fTextDrawPos.Y + fRealPosY));
        // Left and top alignment tie the text to this corner; the fixed 200 is the width at which
        // it wraps.
        s += SVGTextBox(label, *fFont, TRect{left, top, left + 200, top + 100}, TRSAlignment::rsjLeft,
                        TRSLayout::rslTop, 0, 0, alpha, "");
    }
    return SVGLink(s, URL());
}

} // namespace rs
