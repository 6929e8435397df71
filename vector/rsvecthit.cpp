/*
 * Finds how near a point is to one object by switching on the object's kind and handing its
 * coordinates to the matching geometric routine. Shapes bounded by a rectangle use ordered
 * corners, while lines and rulers use their stored end points. Pictures may also be tested by the
 * alpha value under the point.
 */
#include "rsvecthit.h"

#include "rsgeometry.h"
#include "rsmath.h"
#include "rsxbitmaps.h"

#include <algorithm>
#include <span>

namespace rs {

double ObjectHitDistance(TRSVObjectStore& Store, int32_t hobj, int32_t bx, int32_t by,
                         bool BoxInnerSelectable, bool HandleTransparency) {
    using enum TRSVObjectKind;
    const TRSVObject& O = Store.GetObjRecord(hobj);
    const bool Filled = O.BrushStyle != TBrushStyle::bsClear || BoxInnerSelectable;
    const int32_t L = std::min(O.x1, O.x2), T = std::min(O.y1, O.y2), R = std::max(O.x1, O.x2),
                  B = std::max(O.y1, O.y2);
    const auto BoxDistance = [&] { return DistanceToRectBorder(bx, by, L, T, R, B, true, 1); };
    switch (O.Kind) {
    case rskLINE:
    case rskLINELABEL: {
        double d = PointToSegmentDistance(bx, by, O.x1, O.y1, O.x2, O.y2);
        // Distance is taken to the pen's edge, not its middle: with a width of 6, a point 5 away
        // gives 2 and a point 2 away gives 0.
        if (O.PenWidth > 1)
            d = d >= O.PenWidth / 2.0 ? d - O.PenWidth / 2.0 : 0;
        if (O.Kind == rskLINELABEL && !O.DrawnLabelBox.IsEmpty()) {
            const TRect& Lb = O.DrawnLabelBox;
            d = std::min(d, DistanceToRectBorder(bx, by, Lb.Left, Lb.Top, Lb.Right, Lb.Bottom, true, 1));
        }
        return d;
    }
    case rskBOX:
        return DistanceToRectBorder(bx, by, L, T, R, B, Filled, O.PenWidth);
    case rskELLIPSE:
        return DistanceToEllipse(bx, by, L, T, R, B, Filled, O.PenWidth);
    case rskARC:
        return DistanceToEllipse(bx, by, L, T, R, B, false, O.PenWidth);
    case rskBITMAP: {
        const double d = BoxDistance();
        TRSBitmap* Pic = Store.GetObjBitmap(hobj);
        if (d > 0 || !HandleTransparency || !Pic || !Pic->HasAlphaChannel() || Pic->Width() <= 0)
            return d;
        // Maps the point back to a picture pixel: a picture 50 wide shown over 100 has sx 2, so a
        // point 30 from the left reads column 15. At the far edge the result is 50, which the
        // clamp brings to 49.
        const double sx = (double(R) - L) / Pic->Width(), sy = (double(B) - T) / Pic->Height();
        const int32_t px = std::clamp(sx > 0 ? RoundToInt32((bx - L) / sx) : 0, 0, Pic->Width() - 1);
        const int32_t py = std::clamp(sy > 0 ? RoundToInt32((by - T) / sy) : 0, 0, Pic->Height() - 1);
        return Pic->AlphaChannel()->GetPixels(px, py).b == 0 ? 1000 : 0;
    }
    case rskTEXT:
    case rskMEMO:
    case rskEXTENDED:
        return BoxDistance();
    case rskRULER:
        return PointToSegmentDistance(bx, by, O.x1, O.y1, O.x2, O.y2);
    case rskPOLYLINE: {
        std::vector<TPoint> P;
        for (int32_t i = 0; i < O.PolyPointsCount(); ++i)
            P.push_back(Store.GetObjPolylinePoints(hobj, i));
        // The inside counts only for a closed, filled polygon of at least 3 points; otherwise only
        // the outline can be hit.
        if (O.PolyClosed && Filled && P.size() >= 3 && PointInPolygon(bx, by, P))
            return 0;
        return DistanceToPolyline(bx, by, P, static_cast<int32_t>(P.size()), 0, 0, 0, 0, 1, 1, O.PenWidth,
                                  O.PolyClosed);
    }
    case rskANGLE:
        return DistanceToPolyline(bx, by, std::span<const TPoint>(O.AnglePoints, 3), 3, 0, 0, 0, 0, 1, 1, 1,
                                  false);
    default:
        return -1;
    }
}

} // namespace rs
