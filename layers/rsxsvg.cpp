// The SVG writer: attribute pieces, element writers, the layer kinds' AsSVG and the document.
#include "rsxsvg.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "classes.h"
#include "codepage.h"
#include "graphics.h"
#include "rastrumio.h"
#include "rsformats.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsutils_enc.h"
#include "rsutils_text.h"
#include "rsxlayers_image.h"
#include "rsxlayers_layer.h"
#include "rsxlayers_shapehooks.h"
#include "rsxlayers_text.h"
#include "syscolors.h"

namespace rs {

namespace {

std::string SvgInt(int64_t V) {
    return std::to_string(V);
}

std::string SvgPx(int64_t V) {
    return std::to_string(V) + "px";
}

// Attribute with one leading blank: ` name="value"` (value already escaped).
std::string SvgAttr(const char* Name, const std::string& Value) {
    return std::string(" ") + Name + "=\"" + Value + "\"";
}

} // namespace

// ---------------------------------------------------------------------------
// Attribute pieces

std::string SVGColor(TColor Color) {
    // clNone has to be caught before ColorToRGB, which deals in real colours; SVG's own word for
    // no paint is "none".
    if (Color == clNone)
        return "none";
    // ColorToRGB first turns system colours into plain ones. A TColor keeps red in its lowest
    // byte, so the loop goes from the low byte up to get SVG's red, green, blue order: 0x00FF8000
    // gives the bytes 00, 80, FF and the text #0080FF.
    const uint32_t c = static_cast<uint32_t>(ColorToRGB(Color));
    static const char kHex[] = "0123456789ABCDEF";
    std::string s = "#";
    for (const uint32_t byte : {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF}) {
        s += kHex[byte >> 4];
        s += kHex[byte & 0xF];
    }
    return s;
}

// One alpha from a layer's two settings: a Transparency other than 255 is taken as it is, and at
// 255 the layer's Opacity decides, scaled and clamped to 0..255. The result is what SVGOpacity
// expects.
int32_t SVGLayerAlpha(const TRSLayer& Layer) {
    const int32_t t = Layer.Transparency();
    if (t == 255)
        return static_cast<int32_t>(std::clamp<int64_t>(ScaleTo255(Layer.Opacity()), 0, 255));
    return t;
}

// Gives the opacity attribute with its own leading blanks, or nothing from 255 up, since SVG draws
// opaque by default. Callers can therefore append the result without a test. Negative values count
// as 0.
std::string SVGOpacity(int32_t Alpha) {
    if (Alpha >= 255)
        return {};
    // Two decimals, trailing zeros cut, "." whatever the locale.
    char buf[32];
    const double v = std::max(0, Alpha) / 255.0;
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    // Zeros go first and the point after them, so whole values lose both: 128 gives 0.50 and then
    // 0.5, 0 gives 0.00, then "0." and then 0. The fixed format with two decimals ensures there is
    // a point to stop at, so the loop cannot eat the digit before it.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return "  opacity=\"" + s + "\"";
}

// Rotation about (CX, CY) in whole degrees; an Angle of exactly 0 writes no attribute. The sign is
// turned because positive angles in SVG run clockwise on the screen: an Angle of 30.4 becomes
// rotate(-30 ...).
std::string SVGTransform(double Angle, int32_t CX, int32_t CY) {
    if (Angle == 0)
        return {};
    return " transform=\"rotate(" + SvgInt(-RoundToInt32(Angle)) + " " + SvgInt(CX) + " " + SvgInt(CY) +
           ")\"";
}

// Makes UTF-8 text fit for both attribute values and element content, which is why both kinds of
// quote are replaced as well. It walks code point by code point; NextUTF8CodePoint moves pos on,
// and the bytes between start and pos are the source of the character just read.
std::string SVGEscape(const std::string& Text) {
    std::string out;
    out.reserve(Text.size());
    size_t pos = 0;
    const std::string_view s(Text);
    while (pos < s.size()) {
        const size_t start = pos;
        const char32_t c = NextUTF8CodePoint(s, pos);
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '&':
            out += "&amp;";
            break;
        case 0xB0:
            out += "&#176;";
            break;
        default:
            // XML carries no other control characters, no surrogates and no U+FFFE/U+FFFF.
            if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
                break;
            // U+FFFD can mean two things here: the decoder's answer to malformed bytes, or that
            // very character in the text, which is the three bytes EF BF BD. The malformed bytes
            // must not be copied, or the document would no longer be valid UTF-8; a real U+FFFD
            // goes through the plain copy below.
            if (c == 0xFFFD && !(pos - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD"))
                out += "\xEF\xBF\xBD"; // a broken sequence
            else
                out.append(s.substr(start, pos - start));
            break;
        }
    }
    return out;
}

std::string SVGTitle(const std::string& Text) {
    if (Text.empty())
        return {};
    return "<title>" + SVGEscape(Text) + "</title>";
}

// Decides whether an address may become a link: relative addresses and the schemes http, https and
// mailto pass, an empty address or any other scheme does not. The test works on a cleaned copy,
// while SVGLink writes the address as it was given.
bool SVGLinkAllowed(const std::string& URL) {
    // What a browser would read: leading blanks and control characters dropped, tabs and
    // line breaks removed anywhere.
    std::string u;
    for (const char ch : URL)
        if (ch != '\t' && ch != '\n' && ch != '\r')
            u += ch;
    size_t first = 0;
    while (first < u.size() && static_cast<unsigned char>(u[first]) <= 0x20)
        ++first;
    u.erase(0, first);
    if (u.empty())
        return false;
    // A colon ends a scheme only if no slash, question mark or hash comes before it. "page?t=1:2"
    // has its colon after the question mark and counts as relative, while "ftp:x/y" has the scheme
    // "ftp" and is refused.
    const size_t colon = u.find(':');
    const size_t delim = u.find_first_of("/?#");
    if (colon == std::string::npos || (delim != std::string::npos && delim < colon))
        return true; // relative: no scheme
    // Schemes are case-insensitive, so "HTTPS" has to match as well. The cast to unsigned char is
    // needed because std::tolower is undefined for negative char values, which bytes of non-ASCII
    // text can be.
    std::string scheme = u.substr(0, colon);
    for (char& ch : scheme)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// A refused or empty address costs only the link: the element itself is still returned and drawn.
// An empty Element stays empty, so no link without content reaches the document and callers can
// still test for an empty result.
std::string SVGLink(const std::string& Element, const std::string& URL) {
    if (URL.empty() || Element.empty() || !SVGLinkAllowed(URL))
        return Element;
    return "<a href=\"" + SVGEscape(URL) + "\">" + Element + "</a>";
}

// ---------------------------------------------------------------------------
// Elements

std::string SVGLine(const TPoint& P1, const TPoint& P2, int32_t StrokeWidth, TColor StrokeColor,
                    int32_t Alpha, const std::string& Title) {
    return " <line x1=\"" + SvgInt(P1.X) + "\" y1=\"" + SvgInt(P1.Y) + "\" x2=\"" + SvgInt(P2.X) +
           "\" y2=\"" + SvgInt(P2.Y) + "\" stroke=\"" + SVGColor(StrokeColor) + "\" stroke-width=\"" +
           SvgPx(StrokeWidth) + "\"" + SVGOpacity(Alpha) + ">" + SVGTitle(Title) + "</line>";
}

namespace {

// Common writer behind SVGPolyline and SVGPolylineD, which differ only in how they turn
// coordinates into integers. Points is the finished list from SvgPointList; an empty list gives no
// element.
std::string SvgPolyElement(const std::string& Points, bool Closed, int32_t StrokeWidth, TColor StrokeColor,
                           TColor FillColor, double Angle, const TPoint& Centre, int32_t Alpha,
                           const std::string& Title) {
    if (Points.empty())
        return {};
    // The tail begins with the quote that closes the points attribute, so it must directly follow
    // Points. An open line gets the fill "none" whatever FillColor says, because SVG fills a
    // polyline too, in black if nothing is stated.
    const std::string tail =
        "\" stroke=\"" + SVGColor(StrokeColor) + "\" stroke-width=\"" + SvgPx(StrokeWidth) + "\" fill=\"" +
        (Closed ? SVGColor(FillColor) : std::string("none")) + "\"" +
        SVGTransform(Angle, Centre.X, Centre.Y) + SVGOpacity(Alpha) + ">" + SVGTitle(Title);
    if (Closed)
        return "<polygon points=\"" + Points + tail + "</polygon>";
    return "<polyline points=\"" + Points + tail + "</polyline>";
}

template <typename P, typename Conv> std::string SvgPointList(std::span<const P> Points, Conv ToInt) {
    std::string s;
    // Each point adds "x,y" and two blanks, and the last two blanks are cut afterwards: (1,2) and
    // (3,4) give "1,2  3,4". Without the emptiness test the cut would wrap around on an empty
    // list.
    for (const P& p : Points)
        s += SvgInt(ToInt(p.X)) + "," + SvgInt(ToInt(p.Y)) + "  ";
    if (!s.empty())
        s.resize(s.size() - 2);
    return s;
}

} // namespace

std::string SVGPolyline(std::span<const TPoint> Points, bool Closed, int32_t StrokeWidth, TColor StrokeColor,
                        TColor FillColor, double Angle, const TPoint& Centre, int32_t Alpha,
                        const std::string& Title) {
    return SvgPolyElement(SvgPointList(Points, [](int32_t v) { return v; }), Closed, StrokeWidth, StrokeColor,
                          FillColor, Angle, Centre, Alpha, Title);
}

// Rounds each coordinate to the nearest whole number on its own; the rest is the same as in
// SVGPolyline.
std::string SVGPolylineD(std::span<const TDPoint> Points, bool Closed, int32_t StrokeWidth,
                         TColor StrokeColor, TColor FillColor, double Angle, const TPoint& Centre,
                         int32_t Alpha, const std::string& Title) {
    return SvgPolyElement(SvgPointList(Points, [](double v) { return RoundToInt32(v); }), Closed, StrokeWidth,
                          StrokeColor, FillColor, Angle, Centre, Alpha, Title);
}

// Ellipses and rectangles become native SVG elements; any other shape is asked for as an outline
// from the shape catalogue and written as a closed polygon. The result is empty when nothing would
// show, which SVGImage relies on when its picture has no border.
std::string SVGShape(TRSShape Shape, int32_t X, int32_t Y, int32_t Width, int32_t Height, int32_t BorderWidth,
                     TColor BorderColor, TColor FillColor, double Angle, int32_t Alpha, int32_t ShapeModifier,
                     const std::string& Title) {
    const bool border = BorderWidth != 0 && BorderColor != clNone;
    if (!border && FillColor == clNone)
        return {};
    // The centre comes from the full box, before the inset, so that shape, picture and text of the
    // same layer turn about the same point.
    const int32_t cx = X + Width / 2, cy = Y + Height / 2;
    // The border lies inside the box, as the layers draw it (an SVG stroke is centred on
    // the outline): the outline moves in by half the border width.
    const int32_t inset = border ? std::max(BorderWidth, 0) : 0;
    // With X 10, Width 100 and a border of 4, ix is 12 and iw is 96. The stroke reaches 2 to each
    // side of that outline and so covers 10..14 and 106..110, just inside the box. The max keeps a
    // border wider than the box from giving a negative size, which SVG does not accept.
    const int32_t ix = X + inset / 2, iy = Y + inset / 2;
    const int32_t iw = std::max(Width - inset, 0), ih = std::max(Height - inset, 0);
    // Built once for the native elements: it follows their geometry attributes, closes the opening
    // tag and adds the title, so each case only has to append its own closing tag.
    const std::string paint = " stroke=\"" + SVGColor(BorderColor) + "\" stroke-width=\"" +
                              SvgPx(BorderWidth) + "\" fill=\"" + SVGColor(FillColor) + "\"" +
                              SVGTransform(Angle, cx, cy) + SVGOpacity(Alpha) + ">" + SVGTitle(Title);
    switch (Shape) {
    case TRSShape::rssEllipse:
        return "<ellipse cx=\"" + SvgPx(cx) + "\" cy=\"" + SvgPx(cy) + "\" rx=\"" + SvgPx(iw / 2) +
               "\" ry=\"" + SvgPx(ih / 2) + "\"" + paint + "</ellipse>";
    case TRSShape::rssRectangle:
        return "<rect x=\"" + SvgPx(ix) + "\" y=\"" + SvgPx(iy) + "\" width=\"" + SvgPx(iw) + "\" height=\"" +
               SvgPx(ih) + "\"" + paint + "</rect>";
    case TRSShape::rssRoundRect:
        return "<rect x=\"" + SvgPx(ix) + "\" y=\"" + SvgPx(iy) + "\" width=\"" + SvgPx(iw) + "\" height=\"" +
               SvgPx(ih) + "\" rx=\"20px\" ry=\"20px\"" + paint + "</rect>";
    default:
        break;
    }
    // The catalogue is reached through a hook that may be unset; such shapes then write nothing
    // instead of calling an empty function.
    const auto& hooks = ShapeCatalogueHooks();
    if (!hooks.GetShapePoints)
        return {};
    std::vector<TPoint> pts;
    try {
        // The last argument is the box's width to height ratio, replaced by 1 for a box without
        // height to avoid a division by zero. Rotation is left to the transform that SVGPolyline
        // writes below.
        hooks.GetShapePoints(pts, Shape, X, Y, Width, Height, 0, false, ShapeModifier,
                             Height != 0 ? static_cast<double>(Width) / Height : 1.0);
    } catch (const std::exception&) {
        return {}; // an outline that cannot be made writes nothing
    }
    return SVGPolyline(pts, true, BorderWidth, BorderColor, FillColor, Angle, TPoint{cx, cy}, Alpha, Title);
}

namespace {

// The bitmap in the file type as base64 text on one line (empty when the writer failed).
std::string SvgEncodedImage(TRSBitmap& Bitmap, int32_t FileType) {
    // The bitmap is only attached to a local writer object with no owner; the encoded file is held
    // in memory, first as bytes and then as text.
    TRastrumIO io(nullptr);
    io.SetAttachedRSBitmap(&Bitmap);
    TMemoryStream data;
    io.SaveToStream(data, FileType);
    if (io.Aborting() || data.Size() == 0)
        return {};
    // Writing left the stream at its end; it must be rewound so that the encoder reads the data
    // from the start.
    data.SetPosition(0);
    TMemoryStream text;
    Base64EncodeStream(data, text, 0);
    // The stream's memory has no terminating zero, so the length is passed along.
    std::string s(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// The media subtype of an embedded file type.
std::string SvgMediaSubtype(int32_t FileType) {
    // The registered subtype is "jpeg", which a file extension such as jpg would not match. Other
    // types use their lower-case extension, and an unknown type falls back to png.
    if (FileType == ft::JPEG)
        return "jpeg";
    const TRSFileFormatInfo* info = FileFormatInfoByType(FileType);
    std::string ext = info ? info->SuitableExtension() : std::string("png");
    for (char& ch : ext)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return ext;
}

} // namespace

std::string SVGImage(TRSBitmap& Bitmap, int32_t ImageFormat, int32_t X, int32_t Y, int32_t Width,
                     int32_t Height, int32_t BorderWidth, TColor BorderColor, double Angle, int32_t Alpha,
                     const std::string& AltText) {
    // Every picture of at least one pixel is written (a one-pixel-wide layer is content too).
    if (Bitmap.Width() < 1 || Bitmap.Height() < 1)
        return {};
    // A format below 1 leaves the choice to this function: JPEG for an opaque picture, PNG
    // otherwise, because JPEG cannot carry transparency.
    int32_t format = ImageFormat;
    if (format < 1) {
        // HasAlphaChannel is asked first because AlphaChannel creates a channel on a bitmap that
        // has none; saving should not change the caller's bitmap.
        const bool opaque = !Bitmap.HasAlphaChannel() || Bitmap.AlphaChannel()->SyncFull();
        format = opaque ? ft::JPEG : ft::PNG;
    }
    const std::string data = SvgEncodedImage(Bitmap, format);
    if (data.empty())
        return {};
    const int32_t cx = X + Width / 2, cy = Y + Height / 2;
    // The picture fills the layer's box, as the view shows it.
    std::string s = "<image x=\"" + SvgPx(X) + "\" y=\"" + SvgPx(Y) + "\" width=\"" + SvgPx(Width) +
                    "\" height=\"" + SvgPx(Height) +
                    "\" preserveAspectRatio=\"none\" xlink:href=\"data:image/" + SvgMediaSubtype(format) +
                    ";base64," + data + "\"" + SVGTransform(Angle, cx, cy) + SVGOpacity(Alpha) + " alt=\"" +
                    SVGEscape(AltText) + "\">" + SVGTitle(AltText) + "</image>";
    // The border is a rectangle of its own after the picture, so it is painted on top, and its
    // fill is clNone so that it does not hide the picture. It gets the same box, angle and alpha,
    // so both turn and fade together; its title is empty because the picture already carries one.
    // With BorderColor clNone nothing is added.
    s += SVGShape(TRSShape::rssRectangle, X, Y, Width, Height, BorderWidth, BorderColor, clNone, Angle, Alpha,
                  0, "");
    return s;
}

namespace {

std::string SvgFontFamily(const std::string& Name) {
    // A family name with blanks is put in apostrophes, as CSS lists write it, and generic
    // substitutes follow for machines without the font. SVGText escapes the result, and the XML
    // reader turns the escaped apostrophes back.
    const std::string n = Name.find(' ') != std::string::npos ? "'" + Name + "'" : Name;
    return n + ", Arial, Helvetica";
}

} // namespace

namespace {

// One axis of a text's place: 0 the start plus the margin, 1 the end less the margin, any
// other value the middle; answers the name of that choice.
const char* SvgPlace(int32_t Align, int32_t Start, int32_t Size, int32_t Margin,
                     const std::array<const char*, 3>& Names, int32_t& Pos) {
    // With Start 10, Size 100 and Margin 5 the positions are 15, 105 and 60; the middle ignores
    // the margin. Each branch sets Pos, so callers may pass an uninitialised variable. Names must
    // be in the order start, end, middle.
    switch (Align) {
    case 0:
        Pos = Start + Margin;
        return Names[0];
    case 1:
        Pos = Start + Size - Margin;
        return Names[1];
    default:
        Pos = Start + Size / 2;
        return Names[2];
    }
}

} // namespace

// Writes one line of text without wrapping. HAlign and VAlign are SvgPlace codes (see SvgHAlign
// and SvgVAlign), and the anchor and baseline names tell the viewer which part of the text sits at
// (x, y), so no text width has to be known here. The rotation centre is passed separately from the
// box because the lines of a wrapped text share one.
std::string SVGText(const std::string& Text, const TFont& Font, int32_t Left, int32_t Top, int32_t Width,
                    int32_t Height, int32_t HAlign, int32_t VAlign, double Angle, int32_t CentreX,
                    int32_t CentreY, int32_t Margin, int32_t Alpha, const std::string& Title) {
    int32_t x, y;
    const char* anchor = SvgPlace(HAlign, Left, Width, Margin, {"start", "end", "middle"}, x);
    const char* baseline =
        SvgPlace(VAlign, Top, Height, Margin, {"text-before-edge", "baseline", "middle"}, y);
    std::string extra;
    if (Font.Style().Contains(TFontStyle::fsItalic))
        extra += SvgAttr("font-style", "italic");
    if (Font.Style().Contains(TFontStyle::fsBold))
        extra += SvgAttr("font-weight", "bold");
    extra += SVGTransform(Angle, CentreX, CentreY) + SVGOpacity(Alpha);
    return "<text x=\"" + SvgPx(x) + "\" y=\"" + SvgPx(y) + "\" text-anchor=\"" + anchor +
           "\" dominant-baseline=\"" + baseline + "\" font-family=\"" +
           SVGEscape(SvgFontFamily(Font.Name())) + "\" font-size=\"" + SvgInt(Font.Size()) + "pt\" fill=\"" +
           SVGColor(Font.Color()) + "\"" + extra + ">" + SVGEscape(Text) + SVGTitle(Title) + "</text>";
}

namespace {

// Together with SvgVAlign this translates the layer settings into SvgPlace's codes; any value
// other than the two edges is centred.
int32_t SvgHAlign(TRSAlignment A) {
    switch (A) {
    case TRSAlignment::rsjLeft:
        return 0;
    case TRSAlignment::rsjRight:
        return 1;
    default:
        return 2;
    }
}

int32_t SvgVAlign(TRSLayout L) {
    switch (L) {
    case TRSLayout::rslTop:
        return 0;
    case TRSLayout::rslBottom:
        return 1;
    default:
        return 2;
    }
}

std::string SvgTrim(const std::string& S) {
    const size_t a = S.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = S.find_last_not_of(" \t\r\n");
    return S.substr(a, b - a + 1);
}

} // namespace

// Breaks the text into lines with WrapTextLines and writes each as its own SVGText element, since
// SVG 1.1 text does not wrap by itself.
std::string SVGTextBox(const std::string& Text, const TFont& Font, const TRect& Box, TRSAlignment Alignment,
                       TRSLayout Layout, double Angle, int32_t Margin, int32_t Alpha,
                       const std::string& Title) {
    // Nothing is drawn on this bitmap; it only supplies a canvas with the right font for
    // measuring.
    TBitmap scratch(100, 100, TPixelFormat::pf24bit);
    TCanvas& canvas = *scratch.Canvas();
    canvas.Font().Assign(Font);
    int32_t lastHeight = 0;
    // Serves two users: WrapTextLines takes the returned width, and emit reads the height left in
    // lastHeight.
    auto width = [&](const std::string& s) {
        const TSize e = canvas.TextExtent(s);
        lastHeight = e.cy;
        return e.cx;
    };
    const std::string whole = SvgTrim(Text);
    const int32_t cx = (Box.Left + Box.Right) / 2, cy = (Box.Top + Box.Bottom) / 2;
    const int32_t limit = Box.Right - Margin;
    int32_t yrun = Box.Top + Margin;
    std::string out;
    auto emit = [&](const std::string& line) {
        const std::string t = SvgTrim(line);
        if (t.empty())
            return;
        // The line equals the whole text only when no break was needed. Such a text gets the full
        // box, so its vertical alignment applies. Lines of a broken text are stacked from the top
        // at yrun instead.
        if (t == whole) {
            out += SVGText(t, Font, Box.Left, Box.Top, Box.Right - Box.Left, Box.Bottom - Box.Top,
                           SvgHAlign(Alignment), SvgVAlign(Layout), Angle, cx, cy, Margin, Alpha, Title);
        } else {
            // The margin is already taken out of the box here, so 0 is passed for it: with a box
            // from 10 to 110 and a margin of 5 the line gets start 15 and width 90, and a
            // right-aligned line ends at 105. All lines turn about the centre of the full box,
            // which keeps the block together.
            out += SVGText(t, Font, Box.Left + Margin, yrun, Box.Right - Box.Left - 2 * Margin,
                           Box.Bottom - yrun, SvgHAlign(Alignment), 0, Angle, cx, cy, 0, Alpha, Title);
        }
        // Measured again for its side effect: lastHeight may still belong to another string that
        // WrapTextLines tried, and yrun must move on by the height of this line.
        width(t);
        yrun += lastHeight;
    };
    WrapTextLines(Text, Box.Left, limit, width, emit);
    return out;
}

// ---------------------------------------------------------------------------
// The layer kinds

std::string TRSImageLayer::GetAsSVG() {
    // The wait has to come before fBitmap is looked at, because the image may still be on its way.
    WaitForOwnerImage();
    TIOParams* params = fOwner ? fOwner->IOParams() : nullptr;
    // Without an owner or its parameters the picture is stored as PNG; a setting below 1 lets
    // SVGImage choose the format.
    const int32_t format = params ? params->SVG_ImageCompression() : ft::PNG;
    if (!fBitmap)
        return {};
    return SVGLink(SVGImage(*fBitmap, format, PosX(), PosY(), Width(), Height(), BorderWidth(), BorderColor(),
                            Rotate(), SVGLayerAlpha(*this), Hint()),
                   URL());
}

std::string TRSTextLayer::GetAsSVG() {
    const int32_t alpha = SVGLayerAlpha(*this);
    // The background shape is written first so that the text lies over it. It turns by its own
    // angle, fBorderRotate, and not by the text's.
    std::string s = SVGShape(fBorderShape, PosX(), PosY(), Width(), Height(), BorderWidth(), BorderColor(),
                             FillColor(), fBorderRotate, alpha, 0, "");
    double angle = Rotate();
    if (fEnableFormatting)
        angle = Trunc((angle + 45) / 90) * 90.0;
    // Keeps the text clear of a visible border by three more pixels than its width: a border of 2
    // gives a margin of 5.
    const int32_t margin = BorderColor() != clNone ? BorderWidth() + 3 : 0;
    s += SVGTextBox(ShownText(), *fFont, LayerRect(), fAlignment, fLayout, angle, margin, alpha, Hint());
    return SVGLink(s, URL());
}

// ---------------------------------------------------------------------------
// Documents

namespace {
TRSSVGOverlayMaker& OverlayMaker() {
    // A static inside the function is built on first use, so a maker can be set during program
    // start whatever the order in which other static objects are initialised.
    static TRSSVGOverlayMaker Maker;
    return Maker;
}
} // namespace

// Replaces any earlier maker. SVGDocument tests the maker before calling it, so an empty one
// switches the overlay off.
void SetSVGOverlayMaker(TRSSVGOverlayMaker Maker) {
    OverlayMaker() = std::move(Maker);
}

// Builds the complete document in memory. View takes precedence and Bitmap is used only without
// one. An empty result means there was nothing to write, and the abort flag is then set for the
// caller.
std::string SVGDocument(IRSLayerOwner* View, TRSBitmap* Bitmap, int32_t ImageFormat, TProgressRec& Progress) {
    // A vector view's objects follow its layers (the overlay maker turns them into layers of
    // a temporary view).
    std::vector<std::string> lines;
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (View) {
        const int32_t n = View->LayersCount();
        for (int32_t i = 0; i < n; ++i) {
            // The division needs no guard, since the loop does not run when n is 0. Four layers
            // report 0, 25, 50 and 75.
            DoProgress(Progress, static_cast<int32_t>(Round(static_cast<double>(i) / n * 100)));
            TRSLayer* layer = View->GetLayer(i);
            if (!layer || !layer->Visible() || layer->IsMask())
                continue;
            // Elements are collected in layer order, and SVG paints later elements over earlier
            // ones, so this order is the stacking order. The overlay's elements come after the
            // loop and lie on top.
            std::string s = layer->AsSVG();
            if (!s.empty())
                lines.push_back(std::move(s));
        }
        if (const TRSSVGOverlayMaker& more = OverlayMaker())
            for (std::string& l : more(View))
                if (!l.empty())
                    lines.push_back(std::move(l));
        // The rectangle may start away from 0,0. Its origin goes into the viewBox, so the elements
        // keep their layer coordinates: a rectangle at -10,0 of 200 x 100 gives the viewBox "-10 0
        // 200 100".
        const TRSRectangle r = View->LayersRect(false, false);
        x = r.x;
        y = r.y;
        w = r.width;
        h = r.height;
    } else if (Bitmap) {
        // The border colour clNone suppresses the frame, and angle 0 with alpha 255 leaves out the
        // transform and opacity attributes.
        std::string s =
            SVGImage(*Bitmap, ImageFormat, 0, 0, Bitmap->Width(), Bitmap->Height(), 1, clNone, 0, 255, "");
        if (!s.empty())
            lines.push_back(std::move(s));
        w = Bitmap->Width();
        h = Bitmap->Height();
    }
    // An svg element without content is not produced; WriteSVGDocument recognises the empty string
    // and writes nothing.
    if (lines.empty()) {
        SetAbortFlag(Progress.Aborting);
        return {};
    }
    const std::string eol = "\r\n";
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + eol;
    doc += "<svg" + SvgAttr("width", SvgPx(w)) + SvgAttr("height", SvgPx(h)) +
           SvgAttr("viewBox", SvgInt(x) + " " + SvgInt(y) + " " + SvgInt(w) + " " + SvgInt(h)) +
           SvgAttr("version", "1.1") + SvgAttr("xmlns", "http://www.w3.org/2000/svg") +
           SvgAttr("xmlns:xlink", "http://www.w3.org/1999/xlink") + ">" + eol;
    doc += "<!-- " + SVGEscape("Created with Rastrum " + GetGlobalSettings()->RastrumVersion().VersionStr) +
           " - https://rastrum.example.org -->" + eol;
    for (const std::string& l : lines)
        doc += l + eol;
    doc += "</svg>" + eol;
    return doc;
}

void WriteSVGDocument(const std::string& FileName, TStream* Stream, IRSLayerOwner* View, TRSBitmap* Bitmap,
                      int32_t ImageFormat, TProgressRec& Progress) {
    // The document is finished before any output is opened, so an empty one returns without
    // creating or overwriting the file.
    const std::string doc = SVGDocument(View, Bitmap, ImageFormat, Progress);
    if (doc.empty())
        return;
    // A given stream wins and FileName is then ignored. The stream stays the caller's; it is
    // neither rewound nor closed here.
    if (Stream) {
        Stream->WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
        return;
    }
    TFileStream file(FileName, fmCreate);
    file.WriteBuffer(doc.data(), static_cast<int64_t>(doc.size()));
    file.Commit();
}

// Hands SVGDocument to the library through a hook, so code that saves views need not call this
// writer directly. It has to run before the first save that relies on the hook.
void RegisterSVGWriter() {
    SetSVGDocumentMaker([](IRSView* View, TRSBitmap* Bitmap, int32_t ImageFormat, TProgressRec& Progress) {
        // A view without layers (not an image view) is saved as its bitmap.
        auto* owner = dynamic_cast<IRSLayerOwner*>(View);
        // The cast also gives nullptr for a null View, so that case takes the bitmap path as well.
        return SVGDocument(owner, owner ? nullptr : Bitmap, ImageFormat, Progress);
    });
}

} // namespace rs
