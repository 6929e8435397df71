#pragma once
// The catalogue of the 112 predefined shapes and everything that turns a shape into
// geometry: display name, natural width:height ratio, the unit outline, the outline in a box
// (variants, right-angle turns, free rotation, aspect handling), drawing on the antialiased
// canvas or the class-library canvas, and regions.
//
// Every outline is generated once, in floating point, in the unit box (x from 0 at the left
// to 1 at the right, y from 0 at the top to 1 at the bottom), from data: fixed point tables,
// the ellipse family, polygons and stars, the radial family (teeth, petals, rays) and step
// paths (lines and arcs). Drawing, regions and the vector writers all start from it. Arcs
// are split by the global setting LayerCurveQuality (degrees per segment; values below 1
// count as 1). No state is kept.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "graphics.h"
#include "graphics_types.h"
#include "regions.h"
#include "rsdefs.h"

namespace rs {

class TRSCanvas;

inline constexpr int32_t RSShapeCount = 112;
// The largest unit outline; box outlines need room for one more point.
inline constexpr int32_t RSMaxShapePoints = 1000;
inline constexpr int32_t RSShapePointArraySize = RSMaxShapePoints + 1;

// Degrees per arc segment: the setting LayerCurveQuality, values below 1 taken as 1.
int32_t ShapeCurveQuality();
// Segment count of an arc generator of D degrees: max(1, D div ShapeCurveQuality()).
int32_t ShapeSegmentCount(int32_t D);

// Natural width / height of the shape; 0 when it has none (and for values above 111).
double GetShapeAspectRatio(TRSShape Shape);
// Display name ("Shopping Tag Up"); empty for values above 111.
std::string GetShapeName(TRSShape Shape);
// The smallest divisor of 360 from 3 on that is not below N; N below 2 or above 30 gives 12.
int32_t NextDivisorOf360(int32_t N);

// The variant flags of an outline: applied to unit points as mirror X (x = 1 - x), mirror
// Y (y = 1 - y), then swap (x and y exchanged when mapped onto the box).
struct TRSShapeFlags {
    bool MirrorX = false;
    bool MirrorY = false;
    bool Swap = false;
};

// The unit outline of the shape for the aspect factors SX and SY (see GetShapePoints), and
// the variant flags of the shape (to be applied by the caller). Raises ERSException for a
// value above 111, an outline above 1000 points, or an arc sweep of 0 or above 360
// (rssEllipseSegment with a modifier below -360).
void GetShapeUnitOutline(TRSShape Shape, int32_t ShapeModifier, double SX, double SY, TRSDPointArray& Outline,
                         TRSShapeFlags& Flags);

// Replaces the box by the largest box of the shape's ratio (turned by Angle) centred in it:
// MaintainAspect 1 always (ratio 1 for shapes without one), 2 only for shapes with a
// natural ratio, 0 never.
void FitRectToShape(int32_t& Left, int32_t& Top, int32_t& Width, int32_t& Height, TRSShape Shape,
                    uint8_t MaintainAspect, int32_t Angle);

// The outline in the box (Left, Top, Width, Height) as integer points: Points receives
// Count points (Points must hold them: RSShapePointArraySize is always enough). Angle
// turns clockwise on the screen: 90, 180 and 270 by flags, any other non-multiple of 90 by
// rotation about the box centre and a new fit (KeepAspect: the same scale on both axes,
// centred). AspectRatio is the width:height of the area the shape finally appears in; the
// exact value 1 takes Width / Height of the box. Raises ERSException as GetShapeUnitOutline
// does, and "Shape box out of range" for a box beyond +-2^28 pixels; Points is not written
// then.
void GetShapePoints(std::span<TPoint> Points, int32_t& Count, TRSShape Shape, int32_t Left, int32_t Top,
                    int32_t Width, int32_t Height, int32_t Angle, bool KeepAspect, int32_t ShapeModifier,
                    double AspectRatio);
std::vector<TPoint> GetShapePoints(TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                                   int32_t Angle, bool KeepAspect, int32_t ShapeModifier, double AspectRatio);

// The outline that DrawShape fills, in canvas coordinates (before the canvas rounds them):
// the box fitted to the shape, the outline in a 10000 box scaled onto the drawing size
// (the box less the border width) and moved by half the border width.
TRSDPointArray GetShapeDrawPoints(TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                                  uint8_t MaintainAspect, int32_t BorderWidth, int32_t Angle,
                                  int32_t ShapeModifier);

// Draws the shape filled and outlined: BorderColor clNone draws no border; FillColor
// clNone no fill; a gradient from FillColor to FillColor2 when Gradient is not gpgNone and
// FillColor2 not clNone. Transparencies are alphas 0..255. The canvas's smoothing mode is
// restored, also after an exception.
void DrawShape(TRSCanvas& Canvas, TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
               uint8_t MaintainAspect, TColor BorderColor, int32_t BorderWidth, TColor FillColor,
               TColor FillColor2, TRSGDIPlusGradient Gradient, bool AntiAlias, int32_t Angle,
               int32_t ShapeModifier, int32_t BorderTransparency, int32_t FillTransparency);
// The same on the class-library canvas: integer points from a 1000 box, no smoothing,
// transparency or gradient.
void DrawShapeGDI(TCanvas& Canvas, TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                  uint8_t MaintainAspect, TColor BorderColor, int32_t BorderWidth, TColor FillColor,
                  int32_t Angle, int32_t ShapeModifier);

// A region of the shape, owned by the caller, turned counter-clockwise by Angle:
// rssEllipse is the ellipse of the fitted box at any angle, rssRectangle at a multiple of
// 90 the rectangle, every other shape the polygon of its outline under the winding rule.
HRGN CreateShapeRegion(TRSShape Shape, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                       uint8_t MaintainAspect, int32_t Angle, bool KeepAspect, int32_t ShapeModifier = 0);
// The same with Width = Right - Left and Height = Bottom - Top.
HRGN CreateShapeRegionInRect(TRSShape Shape, const TRect& Rect, uint8_t MaintainAspect, int32_t Angle,
                             bool KeepAspect, int32_t ShapeModifier = 0);

} // namespace rs
