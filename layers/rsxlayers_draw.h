#pragma once
// The free drawing routines of the layers: a point outline fitted into a box, a text in a
// box with a border shape behind it, line-end shapes, the content of line and angle
// layers, ruler values, the layers' work bitmaps and the point-array records.
//
// Every routine draws on a TRSCanvas at the view's zoom: ZoomX and ZoomY scale layer
// pixels to the target, and the points a routine drew are handed back in layer
// coordinates (divided by the zoom) for hit testing and the vector outputs.
//
// Mode (as the layers pass it): 0 draw, 1 draw fast (no drawn points are recorded at a
// zoom other than 1), 2 size to content (measure only), 3 lay out only (nothing drawn).
// Every routine puts back the canvas's smoothing mode, text rendering and text outline
// width, also when an exception passes.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsgdiplus.h"
#include "rsxlayers_shapehooks.h"

namespace rs {

class TFont;
class TRSBitmap;

// What happens to text that does not fit its box (stored as one byte).
enum class TRSTextOverflow : uint8_t { rsoTruncate = 0, rsoShrink = 1, rsoHide = 2 };
inline constexpr int32_t TRSTextOverflowCount = 3;

// Shapes at the ends of a line (stored as one byte; list order of the pickers).
enum class TRSLineEndShape : uint8_t {
    rsesNone = 0,
    rsesArrow = 1,
    rsesCircle = 2,
    rsesDiamond = 3,
    rsesArrow2 = 4,
    rsesReverseArrow = 5,
    rsesBar = 6,
    rsesDot = 7
};
inline constexpr int32_t TRSLineEndShapeCount = 8;

// Where a line layer's label goes (stored as one byte).
enum class TRSLineLabelPos : uint8_t {
    rslpHide = 0,
    rslpAtStart = 1,
    rslpAtEnd = 2,
    rslpAbove = 3,
    rslpBelow = 4,
    rslpAutoAbove = 5,
    rslpAutoBelow = 6
};
inline constexpr int32_t TRSLineLabelPosCount = 7;

// Which side of an angle layer's angle is shown (stored as one byte).
enum class TRSAngleMode : uint8_t { rsaNormal = 0, rsaInverted = 1, rsaSmallOnly = 2, rsaLargeOnly = 3 };
inline constexpr int32_t TRSAngleModeCount = 4;

// ---------------------------------------------------------------------------
// Point-array records: Pts holds AllocPtCount points of which the first PtCount are used.

struct TDPointArrayRec {
    std::vector<TDPoint> Pts;
    int32_t PtCount = 0;
    int32_t AllocPtCount = 0;
    std::span<const TDPoint> Used() const { return {Pts.data(), static_cast<size_t>(PtCount)}; }
};

// Nothing when Count is PtCount; a capacity below Count is replaced by room for twice Count
// (the old points are not kept). A negative Count counts as 0.
void SetDPointArrayCount(TDPointArrayRec& Rec, int32_t Count);
// Count and copy.
void SetDPointArrayFromPoints(TDPointArrayRec& Rec, std::span<const TPoint> Points);
void SetDPointArrayFromDPoints(TDPointArrayRec& Rec, std::span<const TDPoint> Points);
// Count 0, room kept.
void ClearDPointArrayRec(TDPointArrayRec& Rec);
// Count 0, room given back.
void FreeDPointArrayRec(TDPointArrayRec& Rec);

// ---------------------------------------------------------------------------
// Work bitmaps

// Keeps Bitmap when it is already Width x Height rs24RGB, else makes it so (a null Bitmap
// is created), then fills it with Color.
void PrepareLayerBitmap24(std::unique_ptr<TRSBitmap>& Bitmap, int32_t Width, int32_t Height, TColor Color);
// The same in rs32RGB: pixels white, alpha channel 0 (fully transparent).
void PrepareLayerBitmap32(std::unique_ptr<TRSBitmap>& Bitmap, int32_t Width, int32_t Height);
// Dest made ready for a layer kind's drawing at Width x Height (kept when it already has
// that size and format): with EnableAlpha rs32RGB, fully transparent (every byte 0: the
// canvas blends premultiplied colour into it), its canvas compositing source-over;
// otherwise rs24RGB filled white. Returns Dest's drawing canvas.
TRSCanvas& PrepareKindBitmap(TRSBitmap& Dest, int32_t Width, int32_t Height, bool EnableAlpha);
// The end of a kind's drawing: with EnableAlpha the fourth bytes become the alpha channel
// and the pixels rs24RGB in plain (not premultiplied) colour, white where nothing was drawn;
// otherwise the alpha channel is dropped.
void FinishKindBitmap(TRSBitmap& Dest, bool EnableAlpha);
// A drawing made at twice the size reduced to Half: each pixel the mean of its 2 x 2 cell,
// the colours weighted by their alpha when Big has an alpha channel (a transparent pixel
// lends no colour). Big is rs24RGB; Half becomes rs24RGB of half its sides (rounded down),
// with an alpha channel when Big has one.
void HalveSupersampled(TRSBitmap& Big, TRSBitmap& Half);
// The one process-wide bitmap layers draw into when they keep no cache (made on first use;
// main thread only), and its release (view destruction, layers stop).
TRSBitmap& LayerScratchBitmap();
void FreeLayerScratchBitmap();

// ---------------------------------------------------------------------------
// Shared parameter groups

// Border and fill of a box or outline. Opacities 0..1.
struct TRSBoxStyle {
    TColor BorderColor = clNone;
    int32_t BorderWidth = 0;
    double BorderOpacity = 1.0;
    TColor FillColor = clNone;
    TColor FillColor2 = clNone;
    TRSGDIPlusGradient FillGradient = TRSGDIPlusGradient::gpgNone;
    double FillOpacity = 1.0;
};

// The text styling a layer hands to the canvas (outline, transparencies, gradient).
struct TRSLayerTextStyling {
    int32_t OutlineWidth = 0;
    TColor OutlineColor = clBlack;
    TRSCanvasPenLineJoin OutlineJoin = TRSCanvasPenLineJoin::rsljMiter;
    int32_t FillTransparency1 = 255;
    int32_t FillTransparency2 = 255;
    TColor FillColor2 = ToColor(0x0000FF);
    TRSGDIPlusGradient FillGradient = TRSGDIPlusGradient::gpgNone;
};

// The routines' form of a layer's text styling.
TRSLayerTextStyling LayerTextStylingOf(const TRSCanvasTextStyling& S);
// A layer font's defaults: "Arial" at Size points, black, no style, the default charset.
void ResetLayerFont(TFont& Font, int32_t Size);

// ---------------------------------------------------------------------------
// Outlines and boxes

// Draws Points (any coordinates: their bounding box is stretched onto the box) fitted into
// (Left, Top, Width, Height) with Style; Angle turns counter-clockwise (right angles by
// flags, other angles by rotation and refitting); AspectRatio 0 is free, else the outline
// keeps that width:height ratio centred in the box. Closed draws a polygon, else a
// polyline. DrawnPoints receives the points in layer coordinates (not in mode 1 at a zoom
// other than 1). Modes 2 and 3 draw nothing and record nothing.
void DrawLayerOutline(TRSCanvas& Canvas, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                      double ZoomX, double ZoomY, const TDPointArrayRec& Points, bool Closed,
                      TDPointArrayRec& DrawnPoints, const TRSBoxStyle& Style, bool AntiAlias, int32_t Angle,
                      double AspectRatio, int32_t Mode);

// DrawShapeOnCanvas (ellipse, rounded rectangle, rectangle) with the border width times the
// smaller zoom (at least 1 when a border is drawn) and rounded corners of Round(20 x the
// smaller zoom).
void DrawBasicShapeScaled(TRSCanvas& Canvas, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                          const TRSBoxStyle& Style, double ZoomX, double ZoomY, TRSShape Shape,
                          bool AntiAlias);

// ---------------------------------------------------------------------------
// Text in a box

struct TRSLayerTextParams {
    double ZoomX = 1.0;
    double ZoomY = 1.0;
    std::string Text;
    const TFont* Font = nullptr; // the canvas font is used when null
    TRSAlignment Alignment = TRSAlignment::rsjLeft;
    TRSLayout Layout = TRSLayout::rslTop;
    int32_t TextAngle = 0; // degrees, counter-clockwise
    TRSTextOverflow TextOverflow = TRSTextOverflow::rsoTruncate;
    uint8_t LabelSide = 0; // 0 none, 1 a line label above its line, 2 below it
    bool WordWrap = false;
    int32_t MaxTextWidth = 0; // 0: the box width
    TRSBoxStyle Box;
    double HorzMargin = 0; // fractions of the box width and height
    double VertMargin = 0;
    double TextOffsetX = 0;
    double TextOffsetY = 0;
    bool AutoSize = false;
    bool AntiAlias = true;
    TRSLayerTextStyling Styling;
    TRSShape BorderShape = TRSShape::rssRectangle;
    int32_t BorderRotate = 0;
    double AspectRatio = 0;
    int32_t Mode = 0;
};

struct TRSLayerTextResult {
    TRect TextRect;        // where the text goes, in layer coordinates
    TRect DrawnRect;       // what was drawn, target pixels; (-1, -1, -1, -1) when nothing
    TSize NeededSize;      // mode 2: the box the content needs, target pixels
    std::string ShownText; // the text after overflow handling
};

// Lays out Text in the box (Left, Top, Right, Bottom) and, in modes 0 and 1, draws the box
// (border and fill, in BorderShape) and the text. Overflow: rsoTruncate keeps the longest
// prefix that fits with "...", rsoShrink lowers the font height step by step (a height of
// magnitude 7 or less drops the text), rsoHide drops a text that does not fit. A line label
// (LabelSide 1 or 2) that shrank moves towards its line by the height it lost.
void DrawLayerText(TRSCanvas& Canvas, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom,
                   const TRSLayerTextParams& P, TDPointArrayRec& CachedShapePoints,
                   TDPointArrayRec& DrawnPoints, TRSLayerTextResult& Out);

// The box a text laid out to its content needs (mode 2 of the text routines), from the
// content's right and bottom edges: a border shape other than a rectangle or round rectangle
// takes the size of a "W" in the canvas's font more, and a visible border or fill its margins
// again in proportion (HorzMargin x 2 x (Right + extra + 1) x ZoomX, likewise vertically).
// Saturated at the integer range.
TSize ContentBoxNeededSize(TRSCanvas& Canvas, int64_t Right, int64_t Bottom, TRSShape BorderShape,
                           bool BorderOrFillVisible, double HorzMargin, double VertMargin, double ZoomX,
                           double ZoomY);

// ---------------------------------------------------------------------------
// Line ends, line and angle layers

struct TRSEndShapeDrawInfo {
    TRSLineEndShape Shape = TRSLineEndShape::rsesNone;
    std::array<TPoint, 4> Points{};
    int32_t PointCount = 0; // 0: nothing drawn
};

// Direction in degrees (counter-clockwise on the screen) in which a line arrives at its end
// (X2, Y2) from (X1, Y1): the straight direction, or for a curved line the tangent of its arc
// at that end turned 5 degrees towards the chord. The arc runs from the line's first point
// to its second; AtLineEnd says that (X2, Y2) is the second.
double LineEndTangentAngle(double X1, double Y1, double X2, double Y2, double Curve, bool AtLineEnd);

// Draws one end shape at (X, Y) pointing away from (OtherX, OtherY) with the canvas's pen
// and brush; its size is Round(ShapeSize x the smaller zoom), nothing below 2 pixels.
void DrawLineEndShape(TRSCanvas& Canvas, int32_t OtherX, int32_t OtherY, int32_t X, int32_t Y,
                      TRSLineEndShape Kind, int32_t ShapeSize, double ZoomX, double ZoomY, double Curve,
                      bool AtLineEnd, TRSEndShapeDrawInfo& Info);

struct TRSLineLayerParams {
    double ZoomX = 1.0;
    double ZoomY = 1.0;
    TColor LineColor = clBlack;
    int32_t LineWidth = 1;
    TRSLineEndShape StartShape = TRSLineEndShape::rsesNone;
    TRSLineEndShape EndShape = TRSLineEndShape::rsesNone;
    int32_t ShapeSize = 20;
    TColor ShapeFillColor = ToColor(0xFFFFFF);
    double Curve = 0;
    TRSLineLabelPos LabelPosition = TRSLineLabelPos::rslpAtEnd;
    std::string LabelText;
    TRSAlignment LabelAlignment = TRSAlignment::rsjCenter;
    const TFont* LabelFont = nullptr;
    TRSTextOverflow TextOverflow = TRSTextOverflow::rsoTruncate;
    TRSLayerTextStyling LabelStyling;
    TRSShape LabelShape = TRSShape::rssRectangle;
    TRSBoxStyle LabelBox;
    double LabelHorzMargin = 0;
    double LabelVertMargin = 0;
    bool AntiAlias = true;
    bool TextAntiAlias = true;
    bool RulerLabel = false; // the label is the measured length
    TRSUnits RulerUnits = TRSUnits::rsuPixels;
    double ScaleX = 96; // measuring scales: resolution times scale
    double ScaleY = 96;
    int32_t Mode = 0;
};

struct TRSLineLayerResult {
    TRect LabelRect;
    TPoint TextDrawPos;
    TRSEndShapeDrawInfo StartShapePoints;
    TRSEndShapeDrawInfo EndShapePoints;
    TRect Bounds; // everything drawn, in the coordinates of the points
    int32_t LabelAngle = 0;
    std::string LabelText;
};

// The whole line layer between P1 and P2 (layer coordinates) drawn on the canvas at
// (Left, Top): line, end shapes (the start shape sits on P2, the end shape on P1) and label.
void DrawLineLayerContent(TRSCanvas& Canvas, int32_t Left, int32_t Top, const TPoint& P1, const TPoint& P2,
                          const TRSLineLayerParams& P, TDPointArrayRec& DrawnPoints,
                          TDPointArrayRec& CachedShapePoints, TRSLineLayerResult& Out);

struct TRSAngleLayerParams {
    double ZoomX = 1.0;
    double ZoomY = 1.0;
    TColor LineColor = clBlack;
    int32_t LineWidth = 1;
    double Angle = 0; // the measured angle, degrees
    TRSAngleMode AngleMode = TRSAngleMode::rsaNormal;
    std::string LabelText = "%s\xC2\xB0"; // "%s" takes the value
    int32_t LabelDecimalPlaces = 1;
    const TFont* Font = nullptr;
    bool AntiAlias = true;
    bool TextAntiAlias = true;
    TRSLayerTextStyling Styling;
    int32_t Mode = 0;
};

struct TRSAngleLayerResult {
    TPoint TextPos;
    TRect Bounds;
    double ShownAngle = 0;
    std::string LabelText;
};

// The angle value shown for Angle under Mode (rsaInverted 360 - a; rsaSmallOnly 360 - a
// from 180 on; rsaLargeOnly 360 - a below 180).
double ShownAngleValue(double Angle, TRSAngleMode Mode);

// The angle layer: the arms through Points (first arm end, vertex, second arm end; target
// pixels; a point with X below -999999 ends the list), the arc at the vertex on the shown
// side and the label.
void DrawAngleLayerContent(TRSCanvas& Canvas, std::span<const TPoint> Points, const TRSAngleLayerParams& P,
                           TDPointArrayRec& DrawnPoints, TRSAngleLayerResult& Out);

// ---------------------------------------------------------------------------
// Ruler values (f = the unit's size of a pixel at the given resolutions, per axis)

double RulerLength(const TPoint& P1, const TPoint& P2, TRSUnits Unit, double DpiX, double DpiY);
double RulerArea(const TRect& Rect, bool Ellipse, TRSUnits Unit, double DpiX, double DpiY, double ZoomX,
                 double ZoomY);
double RulerPerimeter(const TRect& Rect, bool Ellipse, TRSUnits Unit, double DpiX, double DpiY, double ZoomX,
                      double ZoomY);
// The length with the settings' MeasureDecimalPlaces, a blank and the unit's name.
std::string FormatRulerLength(const TPoint& P1, const TPoint& P2, TRSUnits Unit, double DpiX, double DpiY);

} // namespace rs
