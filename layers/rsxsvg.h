#pragma once
// The SVG writer: a view's layers, or a bare bitmap, as an SVG 1.1 document. Small routines
// each return the text of one element (empty: nothing to write); every layer kind gives its
// own element text through AsSVG; SVGDocument assembles the document.
//
// The document is UTF-8 with an XML declaration; coordinates and sizes are integers in
// bitmap pixels ("px"), font sizes points ("pt"); numbers never carry the locale's
// separators. Text is escaped for XML (the degree sign as "&#176;"); characters XML cannot
// carry (control characters, broken UTF-8) are dropped or replaced. A layer's URL links its
// element only for http, https and mailto addresses and relative ones.
//
// A vector view's objects join the document once the vector-object editor exists (they
// become layers of a temporary view, exported with it); until then a view exports its
// layers.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "graphics_types.h"
#include "rsdefs.h"
#include "rsxlayers_draw.h"

namespace rs {

class IRSLayerOwner;
class TFont;
class TRSBitmap;
class TRSLayer;
class TStream;

// ---------------------------------------------------------------------------
// Attribute pieces

// "none" for clNone, else "#RRGGBB" (upper-case hexadecimal; system colours resolved).
std::string SVGColor(TColor Color);
// The layer's alpha: Transparency, or while that is 255 the Opacity scaled to 0..255.
int32_t SVGLayerAlpha(const TRSLayer& Layer);
// Empty for 255 (and above); else "  opacity=\"a\"" with Alpha / 255 at 2 decimals, trailing
// zeros removed, "." as separator.
std::string SVGOpacity(int32_t Alpha);
// Empty for an angle of exactly 0; else " transform=\"rotate(-Round(Angle) CX CY)\"".
std::string SVGTransform(double Angle, int32_t CX, int32_t CY);
// Text for XML: quote, apostrophe, "<", ">", "&" and the degree sign as entities; control
// characters but tab, CR and LF dropped, invalid UTF-8 as U+FFFD.
std::string SVGEscape(const std::string& Text);
// Empty for an empty text, else "<title>text</title>".
std::string SVGTitle(const std::string& Text);
// Whether the URL may link an element: http, https, mailto or no scheme (relative).
bool SVGLinkAllowed(const std::string& URL);
// Element wrapped in "<a href=\"URL\">...</a>" when URL is not empty and allowed; an URL
// that is not allowed leaves the element unlinked.
std::string SVGLink(const std::string& Element, const std::string& URL);

// ---------------------------------------------------------------------------
// Elements

std::string SVGLine(const TPoint& P1, const TPoint& P2, int32_t StrokeWidth, TColor StrokeColor,
                    int32_t Alpha, const std::string& Title);
std::string SVGPolyline(std::span<const TPoint> Points, bool Closed, int32_t StrokeWidth, TColor StrokeColor,
                        TColor FillColor, double Angle, const TPoint& Centre, int32_t Alpha,
                        const std::string& Title);
std::string SVGPolylineD(std::span<const TDPoint> Points, bool Closed, int32_t StrokeWidth,
                         TColor StrokeColor, TColor FillColor, double Angle, const TPoint& Centre,
                         int32_t Alpha, const std::string& Title);
// Nothing unless the border (width not 0, colour not clNone) or the fill shows. Ellipses,
// rectangles and rounded rectangles (corners 20) are their own elements; other shapes are
// the catalogue's outline in the box as a polygon. Turned about the box's centre. The border
// of the basic shapes lies inside the box, as the layers draw it.
std::string SVGShape(TRSShape Shape, int32_t X, int32_t Y, int32_t Width, int32_t Height, int32_t BorderWidth,
                     TColor BorderColor, TColor FillColor, double Angle, int32_t Alpha, int32_t ShapeModifier,
                     const std::string& Title);
// The bitmap embedded as base64 data: ImageFormat below 1 chooses JPEG for an opaque bitmap
// (no alpha channel, or all of it 255), else PNG; an empty bitmap writes nothing. The image
// fills its box (no aspect of its own); a visible border follows as a rectangle.
std::string SVGImage(TRSBitmap& Bitmap, int32_t ImageFormat, int32_t X, int32_t Y, int32_t Width,
                     int32_t Height, int32_t BorderWidth, TColor BorderColor, double Angle, int32_t Alpha,
                     const std::string& AltText);
// One line of text in a box. HAlign 0 start, 1 end, else middle; VAlign 0 top, 1 baseline
// at the bottom, else middle.
std::string SVGText(const std::string& Text, const TFont& Font, int32_t Left, int32_t Top, int32_t Width,
                    int32_t Height, int32_t HAlign, int32_t VAlign, double Angle, int32_t CentreX,
                    int32_t CentreY, int32_t Margin, int32_t Alpha, const std::string& Title);
// The text wrapped into lines at the box's width (measured in Font), each line a text
// element, all turned about the box's centre.
std::string SVGTextBox(const std::string& Text, const TFont& Font, const TRect& Box, TRSAlignment Alignment,
                       TRSLayout Layout, double Angle, int32_t Margin, int32_t Alpha,
                       const std::string& Title);

// ---------------------------------------------------------------------------
// Documents

// The document of View's layers (visible, not masks, in layer order), or without a view of
// Bitmap alone. Empty when there is nothing to write: then the progress record's abort flag
// is set. Progress reports the share of layers done.
std::string SVGDocument(IRSLayerOwner* View, TRSBitmap* Bitmap, int32_t ImageFormat, TProgressRec& Progress);
// SVGDocument written to Stream when it is given, else to the file FileName (made only when
// the document is not empty; a failed write leaves no partial file).
void WriteSVGDocument(const std::string& FileName, TStream* Stream, IRSLayerOwner* View, TRSBitmap* Bitmap,
                      int32_t ImageFormat, TProgressRec& Progress);

// Lets the I/O component save views and bitmaps as SVG (file type 31). Idempotent; the image
// view calls it when it makes its I/O component.
void RegisterSVGWriter();

// What a view draws over its layers beyond them (a vector view's objects), as elements that
// follow the layers' in the document; filled by the library of such views. Empty: nothing.
using TRSSVGOverlayMaker = std::function<std::vector<std::string>(IRSLayerOwner* View)>;
void SetSVGOverlayMaker(TRSSVGOverlayMaker Maker);

} // namespace rs
