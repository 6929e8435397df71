// The SVG writer's element texts: colours, opacity (also under a German locale), turns,
// escaping of text and of what XML cannot carry, which URLs may link an element, the basic
// shapes and a catalogue outline, embedded pictures, and text wrapped into lines.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <string>
#include <vector>

#include "graphics.h"
#include "required_tool.h"
#include "rscodecs_register.h"
#include "rsformats.h"
#include "rsstartup.h"
#include "rsxbitmaps.h"
#include "rsxsvg.h"
#include "shape_standin.h"
#include "string_count.h"

namespace rs {
namespace svg_elements_test {

// Sets the C and C++ locales to one with a decimal comma for the life of the guard.
class GermanNumbers {
  public:
    GermanNumbers() {
        // The name that setlocale returns may be overwritten by the next call, so it is copied
        // before the locale is changed.
        const char* old = std::setlocale(LC_ALL, nullptr);
        fSaved = old ? old : "C";
        fOk = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        // The C call has shown that the locale exists; building a std::locale from a missing name
        // would throw.
        if (fOk)
            fOldGlobal = std::locale::global(std::locale("de_DE.UTF-8"));
    }
    // The order matters: setting a named global C++ locale sets the C locale as well, so the saved
    // C name has to be put back last to stand.
    ~GermanNumbers() {
        if (fOk)
            std::locale::global(fOldGlobal);
        std::setlocale(LC_ALL, fSaved.c_str());
    }
    bool Ok() const { return fOk; }

  private:
    std::string fSaved;
    std::locale fOldGlobal;
    bool fOk = false;
};

TEST(SvgPieces, ColoursOpacityAndTurns) {
    EXPECT_EQ(SVGColor(clNone), "none");
    EXPECT_EQ(SVGColor(clRed), "#FF0000");
    // The low byte of a TColor is red: 0x123456 holds red 56, green 34 and blue 12, and the text
    // lists them in the order red, green, blue.
    EXPECT_EQ(SVGColor(TColor(0x00123456)), "#563412");
    EXPECT_EQ(SVGColor(clWindow).size(), 7u); // a system colour is resolved
    // Alpha is divided by 255 and rounded to two places without trailing zeros: 200 / 255 = 0.784
    // gives 0.78, 128 / 255 = 0.502 gives 0.5. From 255 up the attribute is left out; 254 rounds
    // to 1 but is still written.
    struct {
        int32_t Alpha;
        const char* Text;
    } opacity[] = {{255, ""},
                   {300, ""},
                   {128, "  opacity=\"0.5\""},
                   {64, "  opacity=\"0.25\""},
                   {0, "  opacity=\"0\""},
                   {254, "  opacity=\"1\""},
                   {200, "  opacity=\"0.78\""}};
    for (const auto& c : opacity)
        EXPECT_EQ(SVGOpacity(c.Alpha), c.Text) << c.Alpha;
    EXPECT_EQ(SVGTransform(0, 5, 6), "");
    EXPECT_EQ(SVGTransform(30, 50, 40), " transform=\"rotate(-30 50 40)\"");
    EXPECT_EQ(SVGTransform(-90.4, 1, 2), " transform=\"rotate(90 1 2)\"");
    EXPECT_EQ(SVGTransform(359.5, 0, 0), " transform=\"rotate(-360 0 0)\""); // halves to even
}

TEST(SvgPieces, NumbersIgnoreTheLocale) {
    const std::string before = SVGOpacity(128) + SVGTransform(30.5, 1, 2);
    GermanNumbers german;
    if (!german.Ok())
        FAIL() << test::NotInstalled("the locale de_DE.UTF-8", "locales-all");
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ","); // the locale is in force
    EXPECT_EQ(SVGOpacity(128) + SVGTransform(30.5, 1, 2), before);
    EXPECT_EQ(SVGOpacity(191), "  opacity=\"0.75\"");
}

// Some literals are split because a hex escape takes in every hex digit after it: \x9F followed
// directly by e would be read as one escape. The string with the zero byte is built with its
// length, 11, since a plain C string would end at that byte.
TEST(SvgPieces, EscapingKeepsTheDocumentWellFormed) {
    EXPECT_EQ(SVGEscape("a<b & \"c\" 'd' > e"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt; e");
    EXPECT_EQ(SVGEscape("Gr\xC3\xB6\xC3\x9F"
                        "e 90\xC2\xB0"),
              "Gr\xC3\xB6\xC3\x9F"
              "e 90&#176;");
    // Control characters XML cannot hold are dropped; tab and line breaks stay.
    EXPECT_EQ(SVGEscape(std::string("a\x01"
                                    "b\x1F\tc\r\nd\0e",
                                    11)),
              "ab\tc\r\nde");
    // Broken UTF-8 becomes the replacement character; a real one stays.
    EXPECT_EQ(SVGEscape("x\xC3"
                        "y\xEF\xBF\xBDz\xFF"),
              "x\xEF\xBF\xBDy\xEF\xBF\xBDz\xEF\xBF\xBD");
    EXPECT_EQ(SVGTitle(""), "");
    EXPECT_EQ(SVGTitle("a&b"), "<title>a&amp;b</title>");
}

TEST(SvgPieces, OnlySafeAddressesLinkAnElement) {
    struct {
        const char* URL;
        bool Allowed;
    } cases[] = {
        {"http://example.com/a?b=1", true},
        {"HTTPS://example.com", true},
        {"mailto:someone@example.com", true},
        {"page.html", true},
        {"../up/page.html#part", true},
        {"/absolute/path", true},
        {"#fragment", true},
        {"dir/a:b", true}, // a colon after the first slash is no scheme
        {"javascript:alert(1)", false},
        {"  JavaScript:alert(1)", false},
        {"java\tscript:alert(1)", false},
        {"\x01javascript:alert(1)", false},
        {"data:text/html,<script>x</script>", false},
        {"vbscript:msgbox", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    // An address passes with the scheme http, https or mailto, or with no scheme; HTTPS in
    // capitals passes too. A colon ends a scheme when it comes before the first slash, so dir/a:b
    // is a path. Spaces and control characters in front of or inside a refused scheme do not hide
    // it, and an empty address is refused.
    for (const auto& c : cases)
        EXPECT_EQ(SVGLinkAllowed(c.URL), c.Allowed) << c.URL;
    EXPECT_EQ(SVGLink("<rect/>", "https://x.org/?a=1&b=2"),
              "<a href=\"https://x.org/?a=1&amp;b=2\"><rect/></a>");
    EXPECT_EQ(SVGLink("<rect/>", "javascript:alert(1)"), "<rect/>");
    EXPECT_EQ(SVGLink("<rect/>", ""), "<rect/>");
    EXPECT_EQ(SVGLink("", "http://x.org"), "");
}

TEST(SvgElements, LinesPolylinesAndShapes) {
    EXPECT_EQ(SVGLine(TPoint{1, 2}, TPoint{30, 40}, 3, clBlue, 128, "t"),
              " <line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"40\" stroke=\"#0000FF\" stroke-width=\"3px\"  "
              "opacity=\"0.5\"><title>t</title></line>");
    const std::vector<TPoint> pts{{0, 0}, {10, 0}, {5, 8}};
    EXPECT_EQ(SVGPolyline(pts, true, 2, clBlack, clRed, 30, TPoint{5, 4}, 255, ""),
              "<polygon points=\"0,0  10,0  5,8\" stroke=\"#000000\" stroke-width=\"2px\" fill=\"#FF0000\" "
              "transform=\"rotate(-30 5 4)\"></polygon>");
    EXPECT_EQ(SVGPolyline(pts, false, 2, clBlack, clRed, 0, TPoint{}, 255, ""),
              "<polyline points=\"0,0  10,0  5,8\" stroke=\"#000000\" stroke-width=\"2px\" fill=\"none\">"
              "</polyline>");
    EXPECT_EQ(SVGPolyline({}, true, 2, clBlack, clRed, 0, TPoint{}, 255, ""), "");
    // Coordinates are rounded to whole pixels, halves to the even number: 0.4 and 0.6 give 0 and
    // 1, 10.5 and 1.5 give 10 and 2.
    const std::vector<TDPoint> dpts{{0.4, 0.6}, {10.5, 1.5}};
    EXPECT_EQ(
        SVGPolylineD(dpts, false, 1, clBlack, clNone, 0, TPoint{}, 255, ""),
        "<polyline points=\"0,1  10,2\" stroke=\"#000000\" stroke-width=\"1px\" fill=\"none\"></polyline>");

    // The centre is 10 + 101 / 2 = 60 and 20 + 51 / 2 = 45 in whole numbers. The radii leave room
    // for the border: (101 - 2) / 2 = 49 and (51 - 2) / 2 = 24.
    EXPECT_EQ(
        SVGShape(TRSShape::rssEllipse, 10, 20, 101, 51, 2, clRed, clNone, 30, 255, 0, ""),
        "<ellipse cx=\"60px\" cy=\"45px\" rx=\"49px\" ry=\"24px\" stroke=\"#FF0000\" stroke-width=\"2px\" "
        "fill=\"none\" transform=\"rotate(-30 60 45)\"></ellipse>");
    EXPECT_EQ(
        SVGShape(TRSShape::rssRectangle, 1, 2, 3, 4, 0, clRed, clBlue, 0, 255, 0, "h"),
        "<rect x=\"1px\" y=\"2px\" width=\"3px\" height=\"4px\" stroke=\"#FF0000\" stroke-width=\"0px\" "
        "fill=\"#0000FF\"><title>h</title></rect>");
    EXPECT_EQ(
        SVGShape(TRSShape::rssRoundRect, 0, 0, 50, 50, 1, clBlack, clNone, 0, 255, 0, ""),
        "<rect x=\"0px\" y=\"0px\" width=\"49px\" height=\"49px\" rx=\"20px\" ry=\"20px\" stroke=\"#000000\" "
        "stroke-width=\"1px\" fill=\"none\"></rect>");
    // Nothing shows: no border (width 0 or no colour) and no fill.
    EXPECT_EQ(SVGShape(TRSShape::rssRectangle, 0, 0, 9, 9, 0, clRed, clNone, 0, 255, 0, ""), "");
    EXPECT_EQ(SVGShape(TRSShape::rssEllipse, 0, 0, 9, 9, 3, clNone, clNone, 0, 255, 0, ""), "");
    // Another shape: the catalogue's outline as a polygon, turned about the box centre.
    SetShapeCatalogueHooks(test::StandInCatalogue());
    const std::string star =
        SVGShape(TRSShape::rssStar5, 0, 0, 100, 80, 1, clBlack, clYellow, 45, 255, 0, "");
    // The hooks stay set after the call that uses them, so they are cleared once the text is
    // built; a later test in the same process would otherwise draw from this catalogue.
    SetShapeCatalogueHooks({});
    EXPECT_EQ(star.rfind("<polygon points=\"", 0), 0u) << star;
    EXPECT_NE(star.find("transform=\"rotate(-45 50 40)\""), std::string::npos) << star;
    EXPECT_NE(star.find("fill=\"#FFFF00\""), std::string::npos);
}

TEST(SvgElements, TextLinesAndWrapping) {
    TFont f;
    f.SetName("DejaVu Sans");
    // A negative height is the size of the characters in pixels; at 96 pixels to the inch 16 * 72
    // / 96 = 12, the 12pt expected below.
    f.SetHeight(-16);
    f.SetColor(clBlue);
    f.SetStyle(TFontStyles{TFontStyle::fsBold, TFontStyle::fsItalic});
    // Alignment 0 and layout 0 put the text at the top left, moved in by the margin of 3: 10 + 3 =
    // 13 and 20 + 3 = 23. The font name with a space is quoted, and the quotes are escaped for the
    // attribute.
    EXPECT_EQ(SVGText("a<b", f, 10, 20, 100, 50, 0, 0, 30, 60, 45, 3, 255, "tip"),
              "<text x=\"13px\" y=\"23px\" text-anchor=\"start\" dominant-baseline=\"text-before-edge\" "
              "font-family=\"&apos;DejaVu Sans&apos;, Arial, Helvetica\" font-size=\"12pt\" fill=\"#0000FF\" "
              "font-style=\"italic\" font-weight=\"bold\" transform=\"rotate(-30 60 45)\">a&lt;b"
              "<title>tip</title></text>");
    f.SetStyle({});
    f.SetName("Serif");
    // Alignment 1 and layout 1 anchor at the right and bottom: 10 + 100 - 3 = 107 and 20 + 50 - 3
    // = 67. Serif is one word and gets no quotes.
    const std::string end = SVGText("x", f, 10, 20, 100, 50, 1, 1, 0, 0, 0, 3, 255, "");
    EXPECT_NE(end.find("x=\"107px\" y=\"67px\" text-anchor=\"end\" dominant-baseline=\"baseline\" "
                       "font-family=\"Serif, Arial, Helvetica\""),
              std::string::npos)
        << end;
    const std::string mid = SVGText("x", f, 10, 20, 100, 50, 2, 2, 0, 0, 0, 3, 255, "");
    EXPECT_NE(mid.find("x=\"60px\" y=\"45px\" text-anchor=\"middle\" dominant-baseline=\"middle\""),
              std::string::npos)
        << mid;

    // One line that fits: one element in the whole box with the layout.
    const TRect box{0, 0, 300, 100};
    const std::string one =
        SVGTextBox("Short", f, box, TRSAlignment::rsjCenter, TRSLayout::rslBottom, 0, 0, 255, "");
    EXPECT_EQ(test::CountOccurrences(one, "<text "), 1u);
    EXPECT_NE(one.find("text-anchor=\"middle\" dominant-baseline=\"baseline\""), std::string::npos) << one;
    // A long text wraps into lines from the top, each lower than the one before; a line
    // break always ends a line; nothing of the text is lost.
    const std::string words = "one two three four five six seven eight nine ten eleven twelve";
    const std::string many = SVGTextBox(words + "\nlast", f, TRect{0, 0, 120, 400}, TRSAlignment::rsjLeft,
                                        TRSLayout::rslTop, 0, 0, 255, "");
    EXPECT_GE(test::CountOccurrences(many, "<text "), 4u) << many;
    std::string joined;
    int32_t lastY = -1;
    for (size_t p = many.find("<text "); p != std::string::npos; p = many.find("<text ", p + 1)) {
        // Relies on y being written before font-family, whose name and opening quote end in the
        // same three characters. The + 3 skips to the digits, and stoi stops at px.
        const size_t y = many.find("y=\"", p) + 3;
        const int32_t yv = std::stoi(many.substr(y));
        EXPECT_GT(yv, lastY);
        lastY = yv;
        // The hint is empty, so there is no title inside the element, and what lies between the
        // end of the opening tag and the closing tag is the line's text alone.
        const size_t a = many.find('>', p) + 1, b = many.find("</text>", p);
        joined += (joined.empty() ? "" : " ") + many.substr(a, b - a);
    }
    EXPECT_EQ(joined, words + " last");
    EXPECT_NE(many.find(">last</text>"), std::string::npos);
}

class SvgImages : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterCodecsUnits();
        started = std::make_unique<TRSStaticUnitsScope>();
    }
    std::unique_ptr<TRSStaticUnitsScope> started;
};

TEST_F(SvgImages, OpaqueAsJpegTransparentAsPngAndEveryPixelCounts) {
    TRSBitmap b;
    b.Allocate(8, 6, TRSPixelFormat::rs24RGB);
    b.Fill(static_cast<double>(clRed));
    // Format 0 leaves the choice to SVGImage: a 24-bit picture with no transparent pixel becomes a
    // JPEG.
    const std::string jpeg = SVGImage(b, 0, 1, 2, 16, 12, 1, clNone, 0, 255, "alt \"x\"");
    EXPECT_NE(jpeg.find("xlink:href=\"data:image/jpeg;base64,/9j/"), std::string::npos)
        << jpeg.substr(0, 200);
    EXPECT_NE(jpeg.find("preserveAspectRatio=\"none\""), std::string::npos);
    EXPECT_NE(jpeg.find(" alt=\"alt &quot;x&quot;\"><title>alt &quot;x&quot;</title></image>"),
              std::string::npos);
    EXPECT_EQ(jpeg.find("<rect"), std::string::npos); // no border
    // An alpha channel that is 255 throughout still counts as opaque. Clearing one pixel of the 48
    // afterwards is enough to switch to PNG.
    b.AlphaFill(255, false);
    EXPECT_NE(SVGImage(b, 0, 0, 0, 8, 6, 1, clNone, 0, 255, "").find("image/jpeg"), std::string::npos);
    b.SetAlpha(3, 3, 0);
    // The turn is about the centre of the box, 8 / 2 = 4 and 6 / 2 = 3. The border of 2 stays
    // inside the picture: it starts at 2 / 2 = 1 and measures 8 - 2 = 6 by 6 - 2 = 4.
    const std::string png = SVGImage(b, 0, 0, 0, 8, 6, 2, clBlue, 30, 128, "");
    EXPECT_NE(png.find("data:image/png;base64,iVBORw0KGgo"), std::string::npos) << png.substr(0, 200);
    EXPECT_NE(png.find("transform=\"rotate(-30 4 3)\"  opacity=\"0.5\""), std::string::npos);
    EXPECT_NE(png.find("<rect x=\"1px\" y=\"1px\" width=\"6px\" height=\"4px\" stroke=\"#0000FF\""),
              std::string::npos); // the border after the picture
    // A given format is kept; a one-pixel-wide picture is still written; an empty one is not.
    EXPECT_NE(SVGImage(b, ft::JPEG, 0, 0, 8, 6, 1, clNone, 0, 255, "").find("image/jpeg"), std::string::npos);
    TRSBitmap thin;
    thin.Allocate(1, 5, TRSPixelFormat::rs24RGB);
    EXPECT_NE(SVGImage(thin, ft::PNG, 0, 0, 1, 5, 1, clNone, 0, 255, "").find("image/png"),
              std::string::npos);
    TRSBitmap none;
    EXPECT_EQ(SVGImage(none, 0, 0, 0, 1, 1, 1, clNone, 0, 255, ""), "");
}

} // namespace svg_elements_test
} // namespace rs
