// The layers' drawing routines: text in a box (overflow, spacing, the golden outlined and
// gradient text at 30 degrees), line labels, angle labels, outlines, end shapes, rulers and
// the point-array records. Offscreen Qt, pinned "DejaVu Sans".
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "golden_png.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "rsxlayers_draw.h"
#include "shape_standin.h"

namespace rs {
namespace layer_draw_test {

using test::InkBox;
using Rgb = test::InkRgb;

bool Dark(Rgb c) {
    return c.r < 100 && c.g < 100 && c.b < 100;
}

class LayerDraw : public ::testing::Test {
  protected:
    void SetUp() override {
        GetGlobalSettings()->SetUseGDIPlus(true);
        SetShapeCatalogueHooks(test::StandInCatalogue());
        font_.SetName("DejaVu Sans");
        font_.SetHeight(-20);
        font_.SetColor(clBlack);
        NewBitmap(400, 200);
    }
    void TearDown() override {
        canvas_.reset();
        SetShapeCatalogueHooks({});
    }
    void NewBitmap(int32_t w, int32_t h) {
        canvas_.reset();
        bmp_ = std::make_unique<TBitmap>(w, h, TPixelFormat::pf24bit);
        bmp_->Canvas()->Brush().SetStyle(TBrushStyle::bsSolid);
        bmp_->Canvas()->Brush().SetColor(clWhite);
        bmp_->Canvas()->FillRect(TRect{0, 0, w, h});
        canvas_ = std::make_unique<TRSCanvas>(bmp_->Canvas(), true);
    }
    TRSLayerTextParams Params(const std::string& Text) {
        TRSLayerTextParams p;
        p.Text = Text;
        p.Font = &font_;
        return p;
    }
    TRSLayerTextResult Draw(int32_t l, int32_t t, int32_t r, int32_t b, const TRSLayerTextParams& p) {
        TRSLayerTextResult out;
        TDPointArrayRec cache, drawn;
        DrawLayerText(*canvas_, l, t, r, b, p, cache, drawn, out);
        return out;
    }
    // Width of a text in the canvas font as it is now (the routine leaves the zoomed font).
    int32_t Measure(const std::string& s) { return canvas_->MeasureText(s, TRect{0, 0, 10000, 10000}, 0).cx; }

    TFont font_;
    std::unique_ptr<TBitmap> bmp_;
    std::unique_ptr<TRSCanvas> canvas_;
};

// ---------------------------------------------------------------------------
// Overflow

// The prefixes truncation tries, longest first: the last character dropped, then the
// blanks before it.
std::vector<std::string> Prefixes(std::string s) {
    std::vector<std::string> v;
    while (!s.empty()) {
        s.pop_back();
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        if (!s.empty())
            v.push_back(s);
    }
    return v;
}

TEST_F(LayerDraw, TruncateKeepsTheLongestPrefixThatFitsWithEllipsis) {
    // A box 50 pixels wide, left aligned: the spacing is 2 on each side, so 46 pixels remain.
    for (const std::string text : {"Truncated text", "Hi there everybody", "Wide WWWWWWW"}) {
        const TRSLayerTextResult r = Draw(10, 10, 60, 40, Params(text));
        const std::string& shown = r.ShownText;
        ASSERT_GE(shown.size(), 4u) << text;
        ASSERT_EQ(shown.substr(shown.size() - 3), "...") << text;
        const std::string prefix = shown.substr(0, shown.size() - 3);
        EXPECT_EQ(text.rfind(prefix, 0), 0u) << shown;
        EXPECT_NE(prefix.back(), ' ') << "trailing blanks are trimmed: " << shown;
        EXPECT_LE(Measure(shown) + 4, 50) << shown;
        const auto cands = Prefixes(text);
        const auto it = std::find(cands.begin(), cands.end(), prefix);
        ASSERT_NE(it, cands.end());
        if (it != cands.begin()) {
            EXPECT_GT(Measure(*(it - 1) + "...") + 4, 50) << "a longer prefix fits: " << *(it - 1);
        }
        EXPECT_GT(Measure(text) + 4, 50);
    }
    // A text that fits stays as it is.
    EXPECT_EQ(Draw(10, 10, 200, 40, Params("Short")).ShownText, "Short");
}

TEST_F(LayerDraw, HideDrawsTheBoxButNoText) {
    auto p = Params("This text is far too long");
    p.TextOverflow = TRSTextOverflow::rsoHide;
    p.Box.BorderColor = clBlue;
    p.Box.BorderWidth = 1;
    p.AntiAlias = false;
    const TRSLayerTextResult r = Draw(10, 10, 60, 40, p);
    EXPECT_EQ(r.ShownText, "");
    EXPECT_EQ(r.DrawnRect, (TRect{10, 10, 61, 41}));
    const TRect blue = InkBox(*bmp_, [](Rgb c) { return c.b > 200 && c.r < 60 && c.g < 60; });
    // The border covers the box's pixels up to Right - 1; the drawn rectangle reported is
    // one larger on the right and bottom, room for wider antialiased pens.
    EXPECT_EQ(blue, (TRect{10, 10, 60, 40}));
    EXPECT_EQ(InkBox(*bmp_, Dark), (TRect{0, 0, 0, 0})) << "no text pixels";
    // The same text in a box that holds it is drawn.
    const TRSLayerTextResult wide = Draw(10, 60, 390, 100, p);
    EXPECT_EQ(wide.ShownText, "This text is far too long");
    EXPECT_NE(InkBox(*bmp_, Dark), (TRect{0, 0, 0, 0}));
}

TEST_F(LayerDraw, ShrinkStopsAtMagnitudeEight) {
    auto p = Params("Shrinking text");
    p.TextOverflow = TRSTextOverflow::rsoShrink;
    // Fits at some height between 8 and 20 pixels.
    const TRSLayerTextResult r = Draw(10, 10, 110, 60, p);
    EXPECT_EQ(r.ShownText, "Shrinking text");
    const int32_t h = canvas_->Font()->Height();
    EXPECT_LT(h, -7);
    EXPECT_GT(h, -20);
    EXPECT_LE(Measure("Shrinking text") + 4, 100);
    canvas_->Font()->SetHeight(h - 1);
    EXPECT_GT(Measure("Shrinking text") + 4, 100) << "one step larger does not fit";

    // A line label above its line (angle 0) moves down by the height it lost.
    canvas_->Font()->SetHeight(-20);
    const int32_t h20 = canvas_->MeasureText("Shrinking text", TRect{0, 0, 10000, 10000}, 0).cy;
    canvas_->Font()->SetHeight(h);
    const int32_t hShrunk = canvas_->MeasureText("Shrinking text", TRect{0, 0, 10000, 10000}, 0).cy;
    auto above = p;
    above.LabelSide = 1;
    EXPECT_EQ(Draw(10, 10, 110, 60, above).TextRect.Top, 10 + (h20 - hShrunk));
    auto below = p;
    below.LabelSide = 2;
    EXPECT_EQ(Draw(10, 10, 110, 60, below).TextRect.Top, 10 - (h20 - hShrunk));

    // A box too small for any height from 20 down to 8: the text is dropped at 7.
    const TRSLayerTextResult tiny = Draw(10, 10, 30, 60, p);
    EXPECT_EQ(tiny.ShownText, "");
    EXPECT_EQ(canvas_->Font()->Height(), -7);
}

// Spacing q: none for centred text in modes 0 and 1, Round(2 - z x outline width) on each
// side otherwise, Round(2z) in mode 2 whatever the alignment.
TEST_F(LayerDraw, SpacingRules) {
    struct Case {
        int32_t mode;
        TRSAlignment align;
        int32_t outline;
        double zoom;
        int32_t q;
    } cases[] = {
        {0, TRSAlignment::rsjCenter, 0, 1, 0}, {0, TRSAlignment::rsjRight, 0, 1, 2},
        {1, TRSAlignment::rsjRight, 1, 1, 1},  {0, TRSAlignment::rsjRight, 1, 2, 0},
        {2, TRSAlignment::rsjCenter, 0, 1, 2}, {2, TRSAlignment::rsjLeft, 0, 1, 2},
        {2, TRSAlignment::rsjRight, 0, 2, 4},  {2, TRSAlignment::rsjCenter, 1, 2, 4},
    };
    const std::string text = "Spacing";
    for (const Case& c : cases) {
        auto p = Params(text);
        p.Mode = c.mode;
        p.Alignment = c.align;
        p.Styling.OutlineWidth = c.outline;
        p.ZoomX = p.ZoomY = c.zoom;
        const TRSLayerTextResult r = Draw(0, 0, 300, 100, p);
        // The measured width with the routine's font and outline.
        canvas_->TextStyling().SetBorderWidth(static_cast<int32_t>(Round(c.zoom * c.outline)));
        const int32_t m = Measure(text);
        canvas_->TextStyling().SetBorderWidth(0);
        if (c.mode == 2) {
            EXPECT_EQ(r.NeededSize.cx, m + 2 * c.q + 1) << "mode 2 zoom " << c.zoom;
        } else if (c.align == TRSAlignment::rsjRight) {
            EXPECT_EQ(static_cast<int32_t>(Round(r.TextRect.Left * c.zoom)), 300 - (m + 2 * c.q))
                << "outline " << c.outline << " zoom " << c.zoom;
        } else {
            EXPECT_EQ(r.TextRect.Left, (300 - m) / 2);
        }
    }
}

// ---------------------------------------------------------------------------
// Line labels on a line drawn from right to left

TEST_F(LayerDraw, LineLabelsAboveAndBelowOnARightToLeftLine) {
    struct Case {
        TRSLineLabelPos pos;
        int32_t angle;
        bool above; // on the screen
    } cases[] = {{TRSLineLabelPos::rslpAutoAbove, 0, true},
                 {TRSLineLabelPos::rslpAbove, 180, false},
                 {TRSLineLabelPos::rslpAutoBelow, 0, false},
                 {TRSLineLabelPos::rslpBelow, 180, true}};
    for (const Case& c : cases) {
        NewBitmap(400, 200);
        TRSLineLayerParams p;
        p.LineColor = clBlue;
        p.LineWidth = 2;
        p.LabelText = "Label";
        p.LabelFont = &font_;
        p.LabelPosition = c.pos;
        TDPointArrayRec drawn, cache;
        TRSLineLayerResult out;
        DrawLineLayerContent(*canvas_, 0, 0, TPoint{350, 100}, TPoint{50, 100}, p, drawn, cache, out);
        EXPECT_EQ(out.LabelAngle, c.angle) << static_cast<int>(c.pos);
        const TRect ink = InkBox(*bmp_, Dark);
        ASSERT_NE(ink, (TRect{0, 0, 0, 0})) << static_cast<int>(c.pos);
        if (c.above)
            EXPECT_LE(ink.Bottom, 100) << static_cast<int>(c.pos);
        else
            EXPECT_GE(ink.Top, 102) << static_cast<int>(c.pos);
        EXPECT_GT(ink.Left, 120);
        EXPECT_LT(ink.Right, 280);
    }
}

TEST_F(LayerDraw, LabelAtStartReplacesTheStartShape) {
    TRSLineLayerParams p;
    p.StartShape = TRSLineEndShape::rsesArrow;
    p.EndShape = TRSLineEndShape::rsesArrow;
    p.LabelText = "S";
    p.LabelFont = &font_;
    p.LabelPosition = TRSLineLabelPos::rslpAtStart;
    TDPointArrayRec drawn, cache;
    TRSLineLayerResult out;
    DrawLineLayerContent(*canvas_, 0, 0, TPoint{50, 100}, TPoint{300, 100}, p, drawn, cache, out);
    EXPECT_EQ(out.StartShapePoints.PointCount, 0);
    EXPECT_EQ(out.StartShapePoints.Shape, TRSLineEndShape::rsesNone);
    EXPECT_EQ(out.EndShapePoints.PointCount, 3);
    EXPECT_EQ(out.EndShapePoints.Points[1], (TPoint{50, 100}));
    // The label is centred on the second point.
    EXPECT_NEAR((out.LabelRect.Left + out.LabelRect.Right) / 2.0, 300, 1.5);
    EXPECT_NEAR((out.LabelRect.Top + out.LabelRect.Bottom) / 2.0, 100, 1.5);
}

// ---------------------------------------------------------------------------
// Angle labels

TEST_F(LayerDraw, AngleModesChooseTheShownSide) {
    struct Case {
        double angle;
        TRSAngleMode mode;
        const char* label;
    } cases[] = {
        {200, TRSAngleMode::rsaSmallOnly, "160\xC2\xB0"}, {200, TRSAngleMode::rsaNormal, "200\xC2\xB0"},
        {200, TRSAngleMode::rsaInverted, "160\xC2\xB0"},  {100, TRSAngleMode::rsaLargeOnly, "260\xC2\xB0"},
        {100, TRSAngleMode::rsaSmallOnly, "100\xC2\xB0"}, {90.25, TRSAngleMode::rsaNormal, "90.3\xC2\xB0"}};
    for (const Case& c : cases) {
        TRSAngleLayerParams p;
        p.Angle = c.angle;
        p.AngleMode = c.mode;
        p.Font = &font_;
        const std::array<TPoint, 3> pts{TPoint{150, 20}, TPoint{150, 150}, TPoint{300, 150}};
        TDPointArrayRec drawn;
        TRSAngleLayerResult out;
        DrawAngleLayerContent(*canvas_, pts, p, drawn, out);
        EXPECT_EQ(out.LabelText, c.label) << c.angle;
        EXPECT_EQ(drawn.PtCount, 3);
    }
}

// ---------------------------------------------------------------------------
// Outlines

TEST_F(LayerDraw, OutlineTurnsRightAnglesByFlagsAndOthersByRotation) {
    TDPointArrayRec pts, drawn;
    const std::vector<TDPoint> tri{{0, 0}, {1000, 0}, {0, 500}};
    SetDPointArrayFromDPoints(pts, tri);
    TRSBoxStyle st;
    st.FillColor = clRed;
    // A 101 x 51 box: W = 100, H = 50. Angle 90 (counter-clockwise) is 270 clockwise: mirror X
    // and swap, exact. The right angle moves to the bottom left, the long leg points up.
    DrawLayerOutline(*canvas_, 10, 20, 101, 51, 1, 1, pts, true, drawn, st, false, 90, 0, 0);
    ASSERT_EQ(drawn.PtCount, 3);
    const TDPoint want[] = {{10, 70}, {10, 20}, {110, 70}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(drawn.Pts[i].X, want[i].X) << i;
        EXPECT_DOUBLE_EQ(drawn.Pts[i].Y, want[i].Y) << i;
    }
    // Angle 45: turned and fitted into the box again.
    DrawLayerOutline(*canvas_, 10, 20, 101, 51, 1, 1, pts, true, drawn, st, false, 45, 0, 0);
    double minX, minY, maxX, maxY;
    GetDPointsBounds(drawn.Used(), drawn.PtCount, minX, minY, maxX, maxY);
    EXPECT_DOUBLE_EQ(minX, 10);
    EXPECT_DOUBLE_EQ(maxX, 110);
    EXPECT_DOUBLE_EQ(minY, 20);
    EXPECT_DOUBLE_EQ(maxY, 70);
    // Layout modes draw nothing but record the points a drawing would (a polyline measures
    // itself so); a fast drawing at another zoom records nothing.
    for (const int32_t mode : {2, 3}) {
        TDPointArrayRec measured;
        DrawLayerOutline(*canvas_, 10, 20, 101, 51, 1, 1, pts, true, measured, st, false, 45, 0, mode);
        ASSERT_EQ(measured.PtCount, drawn.PtCount) << mode;
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(measured.Pts[i].X, drawn.Pts[i].X) << mode << " " << i;
            EXPECT_DOUBLE_EQ(measured.Pts[i].Y, drawn.Pts[i].Y) << mode << " " << i;
        }
    }
    TDPointArrayRec none;
    DrawLayerOutline(*canvas_, 10, 20, 101, 51, 2, 2, pts, true, none, st, false, 0, 0, 1);
    EXPECT_EQ(none.PtCount, 0);
    // Zoom 2: the points come back in layer coordinates.
    DrawLayerOutline(*canvas_, 10, 20, 101, 51, 2, 2, pts, true, drawn, st, false, 0, 0, 0);
    EXPECT_DOUBLE_EQ(drawn.Pts[1].X, 55);
}

// ---------------------------------------------------------------------------
// End shapes

TEST_F(LayerDraw, EndShapesOfAHorizontalLine) {
    TRSEndShapeDrawInfo info;
    // From (0, 50) to (100, 50): the arrow's back corners lie 20 pixels behind the end.
    DrawLineEndShape(*canvas_, 0, 50, 100, 50, TRSLineEndShape::rsesArrow, 20, 1, 1, 0, true, info);
    ASSERT_EQ(info.PointCount, 3);
    EXPECT_EQ(info.Points[0], (TPoint{80, 56}));
    EXPECT_EQ(info.Points[1], (TPoint{100, 50}));
    EXPECT_EQ(info.Points[2], (TPoint{80, 44}));
    DrawLineEndShape(*canvas_, 0, 50, 100, 50, TRSLineEndShape::rsesBar, 20, 2, 2, 0, true, info);
    ASSERT_EQ(info.PointCount, 2);
    EXPECT_EQ(info.Points[0], (TPoint{50, 35}));
    // Below 2 pixels nothing is drawn and the previous shape stays.
    DrawLineEndShape(*canvas_, 0, 50, 100, 50, TRSLineEndShape::rsesCircle, 1, 1, 1, 0, true, info);
    EXPECT_EQ(info.PointCount, 0);
    EXPECT_EQ(info.Shape, TRSLineEndShape::rsesBar);
}

TEST_F(LayerDraw, CurvedLineEndsFollowTheArcTangent) {
    // A half circle from (0, 0) to (100, 0): it arrives at the second point vertically.
    const double a = LineEndTangentAngle(0, 0, 100, 0, 1, true);
    const double straight = LineEndTangentAngle(0, 0, 100, 0, 0, true);
    EXPECT_DOUBLE_EQ(straight, 0);
    EXPECT_TRUE(std::abs(a - 85) < 1e-6 || std::abs(a - 275) < 1e-6) << a;
}

// ---------------------------------------------------------------------------
// Odd arguments: nothing crashes, layouts stay sane.

TEST_F(LayerDraw, OddArgumentsAreHarmless) {
    // Empty text, empty and reversed boxes, every mode.
    for (int32_t mode = 0; mode < 4; ++mode)
        for (const TRect& box : {TRect{10, 10, 10, 10}, TRect{50, 50, 10, 10}, TRect{0, 0, 5, 5}}) {
            auto p = Params("");
            p.Mode = mode;
            p.Box.FillColor = clYellow;
            p.BorderShape = TRSShape::rssStar5;
            EXPECT_NO_THROW(Draw(box.Left, box.Top, box.Right, box.Bottom, p));
        }
    // A turned border of a fixed ratio, word wrap and a text angle of 90.
    auto p = Params("Word wrapped text in a box");
    p.WordWrap = true;
    p.Alignment = TRSAlignment::rsjCenter;
    p.Layout = TRSLayout::rslCenter;
    p.AspectRatio = 1.5;
    p.BorderRotate = 30;
    p.Box.BorderColor = clBlack;
    p.Box.BorderWidth = 2;
    p.BorderShape = TRSShape::rssDiamond;
    TRSLayerTextResult r = Draw(20, 20, 220, 180, p);
    EXPECT_EQ(r.ShownText, p.Text);
    auto v = Params("Upwards");
    v.TextAngle = 90;
    r = Draw(20, 20, 80, 180, v);
    EXPECT_EQ(r.ShownText, "Upwards");
    // A line of no length, a curved line, an angle with too few points.
    TRSLineLayerParams lp;
    lp.LabelText = "L";
    lp.LabelFont = &font_;
    lp.StartShape = TRSLineEndShape::rsesDot;
    lp.Curve = 0.5;
    TDPointArrayRec drawn, cache;
    TRSLineLayerResult lo;
    for (int32_t mode = 0; mode < 4; ++mode) {
        lp.Mode = mode;
        EXPECT_NO_THROW(
            DrawLineLayerContent(*canvas_, 0, 0, TPoint{40, 40}, TPoint{40, 40}, lp, drawn, cache, lo));
        EXPECT_NO_THROW(
            DrawLineLayerContent(*canvas_, 0, 0, TPoint{40, 40}, TPoint{240, 90}, lp, drawn, cache, lo));
        EXPECT_LE(lo.Bounds.Left, 40);
        EXPECT_GE(lo.Bounds.Right, 240);
    }
    TRSAngleLayerParams ap;
    ap.Font = &font_;
    TRSAngleLayerResult ao;
    const std::array<TPoint, 3> cut{TPoint{10, 10}, TPoint{-1000000, 0}, TPoint{50, 50}};
    DrawAngleLayerContent(*canvas_, cut, ap, drawn, ao);
    EXPECT_EQ(drawn.PtCount, 1);
    EXPECT_EQ(ao.LabelText, "");
}

// ---------------------------------------------------------------------------
// Rulers and records

TEST(LayerRulers, LengthsAreasAndText) {
    EXPECT_DOUBLE_EQ(RulerLength(TPoint{0, 0}, TPoint{300, 400}, TRSUnits::rsuPixels, 96, 96), 500);
    EXPECT_NEAR(RulerLength(TPoint{0, 0}, TPoint{96, 0}, TRSUnits::rsuInches, 96, 96), 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(RulerArea(TRect{0, 0, 20, 10}, false, TRSUnits::rsuPixels, 96, 96, 2, 1), 100);
    EXPECT_NEAR(RulerArea(TRect{0, 0, 20, 10}, true, TRSUnits::rsuPixels, 96, 96, 1, 1),
                50 * 3.14159265358979, 1e-9);
    EXPECT_DOUBLE_EQ(RulerPerimeter(TRect{0, 0, 20, 10}, false, TRSUnits::rsuPixels, 96, 96, 1, 1), 60);
    EXPECT_EQ(FormatRulerLength(TPoint{0, 0}, TPoint{300, 400}, TRSUnits::rsuPixels, 96, 96), "500 pixels");
    EXPECT_EQ(FormatRulerLength(TPoint{0, 0}, TPoint{1, 1}, TRSUnits::rsuPixels, 96, 96), "1.41 pixels");
}

TEST(LayerPointRecords, CountAndCapacity) {
    TDPointArrayRec r;
    SetDPointArrayCount(r, 3);
    EXPECT_EQ(r.PtCount, 3);
    EXPECT_EQ(r.AllocPtCount, 6);
    r.Pts[0] = TDPoint{1, 2};
    SetDPointArrayCount(r, 5); // room enough: kept
    EXPECT_EQ(r.AllocPtCount, 6);
    EXPECT_DOUBLE_EQ(r.Pts[0].X, 1);
    SetDPointArrayCount(r, 7); // grows to twice the count, contents not kept
    EXPECT_EQ(r.AllocPtCount, 14);
    const std::vector<TPoint> ip{{1, 2}, {3, 4}};
    SetDPointArrayFromPoints(r, ip);
    EXPECT_EQ(r.PtCount, 2);
    EXPECT_DOUBLE_EQ(r.Pts[1].Y, 4);
    ClearDPointArrayRec(r);
    EXPECT_EQ(r.PtCount, 0);
    EXPECT_EQ(r.AllocPtCount, 14);
    FreeDPointArrayRec(r);
    EXPECT_EQ(r.AllocPtCount, 0);
}

TEST(LayerWorkBitmaps, PreparedWhiteAndTransparent) {
    std::unique_ptr<TRSBitmap> b;
    PrepareLayerBitmap32(b, 10, 8);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->PixelFormat(), TRSPixelFormat::rs32RGB);
    EXPECT_EQ(b->GetPixels_rs32RGB(3, 3).r, 255);
    EXPECT_EQ(b->GetAlpha(3, 3), 0);
    TRSBitmap* kept = b.get();
    PrepareLayerBitmap24(b, 10, 8, clRed);
    EXPECT_EQ(b->PixelFormat(), TRSPixelFormat::rs24RGB);
    PrepareLayerBitmap24(b, 10, 8, clBlue);
    EXPECT_EQ(b->GetPixels_rs24RGB(0, 0).b, 255);
    (void)kept;
    LayerScratchBitmap().Allocate(4, 4, TRSPixelFormat::rs8g);
    FreeLayerScratchBitmap();
    EXPECT_TRUE(LayerScratchBitmap().IsEmpty());
    FreeLayerScratchBitmap();
}

// ---------------------------------------------------------------------------
// Golden: outlined and gradient-filled text at 30 degrees in boxes of the catalogue.

TEST_F(LayerDraw, GoldenOutlineAndGradientTextAt30Degrees) {
    NewBitmap(360, 240);
    font_.SetHeight(-28);
    font_.SetStyle(TFontStyles{TFontStyle::fsBold});
    font_.SetColor(clYellow);
    auto p = Params("Outlined");
    p.TextAngle = 30;
    p.Alignment = TRSAlignment::rsjCenter;
    p.Layout = TRSLayout::rslCenter;
    p.Styling.OutlineWidth = 2;
    p.Styling.OutlineColor = clNavy;
    p.Box.BorderColor = clGreen;
    p.Box.BorderWidth = 2;
    p.Box.FillColor = ToColor(0xE0E0E0);
    Draw(8, 8, 188, 150, p);

    auto g = Params("Gradient");
    g.TextAngle = 30;
    g.Alignment = TRSAlignment::rsjCenter;
    g.Layout = TRSLayout::rslCenter;
    g.Styling.FillGradient = TRSGDIPlusGradient::gpgHorizontal;
    g.Styling.FillColor2 = clRed;
    g.Box.BorderColor = clMaroon;
    g.Box.BorderWidth = 1;
    g.Box.FillColor = ToColor(0xFFF0D0);
    g.BorderShape = TRSShape::rssEllipse;
    font_.SetColor(clBlue);
    Draw(200, 40, 352, 230, g);

    auto s = Params("Star");
    s.Box.BorderColor = clPurple;
    s.Box.BorderWidth = 1;
    s.Box.FillColor = ToColor(0xC0FFC0);
    s.BorderShape = TRSShape::rssStar5;
    s.Alignment = TRSAlignment::rsjCenter;
    s.Layout = TRSLayout::rslCenter;
    font_.SetHeight(-14);
    font_.SetColor(clBlack);
    Draw(20, 160, 140, 235, s);
    test::ExpectMatchesGolden(*bmp_, "layers/text_outline_gradient_30.png");
}

// Golden: line layers (straight and curved, end shapes, labels along, at the start and at the
// end, a ruler label) and angle layers (normal and small-only).
TEST_F(LayerDraw, GoldenLinesAndAngles) {
    NewBitmap(420, 300);
    font_.SetHeight(-14);
    TDPointArrayRec drawn, cache;
    TRSLineLayerResult lo;
    TRSLineLayerParams a;
    a.LineColor = clNavy;
    a.LineWidth = 2;
    a.StartShape = TRSLineEndShape::rsesArrow;
    a.EndShape = TRSLineEndShape::rsesCircle;
    a.ShapeSize = 16;
    a.ShapeFillColor = clYellow;
    a.LabelText = "Above";
    a.LabelFont = &font_;
    a.LabelPosition = TRSLineLabelPos::rslpAutoAbove;
    DrawLineLayerContent(*canvas_, 0, 0, TPoint{20, 60}, TPoint{200, 20}, a, drawn, cache, lo);
    TRSLineLayerParams b = a;
    b.StartShape = TRSLineEndShape::rsesDiamond;
    b.EndShape = TRSLineEndShape::rsesBar;
    b.Curve = 1.5;
    b.LabelText = "End";
    b.LabelPosition = TRSLineLabelPos::rslpAtEnd;
    b.LabelBox.BorderColor = clRed;
    b.LabelBox.BorderWidth = 1;
    DrawLineLayerContent(*canvas_, 0, 0, TPoint{30, 130}, TPoint{190, 130}, b, drawn, cache, lo);
    TRSLineLayerParams c = a;
    c.StartShape = TRSLineEndShape::rsesArrow2;
    c.EndShape = TRSLineEndShape::rsesReverseArrow;
    c.RulerLabel = true;
    c.LabelPosition = TRSLineLabelPos::rslpBelow;
    DrawLineLayerContent(*canvas_, 0, 0, TPoint{30, 250}, TPoint{200, 190}, c, drawn, cache, lo);

    TRSAngleLayerParams p;
    p.Font = &font_;
    p.LineColor = clGreen;
    p.LineWidth = 2;
    TRSAngleLayerResult ao;
    p.Angle = 270; // first arm straight up, second to the right: 270 counter-clockwise
    const std::array<TPoint, 3> pts{TPoint{260, 20}, TPoint{260, 120}, TPoint{390, 120}};
    DrawAngleLayerContent(*canvas_, pts, p, drawn, ao);
    p.Angle = 200;
    p.AngleMode = TRSAngleMode::rsaSmallOnly;
    p.LineColor = clMaroon;
    // First arm to the right, the second 200 degrees counter-clockwise from it (down and
    // left): the small side, 160 degrees, is shown below the vertex.
    const std::array<TPoint, 3> pts2{TPoint{400, 220}, TPoint{300, 220}, TPoint{206, 254}};
    DrawAngleLayerContent(*canvas_, pts2, p, drawn, ao);
    test::ExpectMatchesGolden(*bmp_, "layers/lines_angles.png");
}

} // namespace layer_draw_test
} // namespace rs
