// Canvas text: measuring, rotation, outlines, the banner and the class-library text calls,
// on offscreen Qt with the pinned "DejaVu Sans" font.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

#include "gdiplus.h"
#include "graphics.h"
#include "rsgdiplus.h"
#include "rsgeometry.h"
#include "rsmath.h"
#include "rssettings.h"
#include "tbitmap_pixels.h"

namespace rs {
namespace canvastext_test {

using test::InkBox;
using Rgb = test::InkRgb;

Rgb PixelAt(const TBitmap& bmp, int32_t x, int32_t y) {
    return test::InkPixel(bmp, x, y);
}

bool Dark(Rgb c) {
    return c.r < 128 && c.g < 128 && c.b < 128;
}
bool NotWhite(Rgb c) {
    return c.r < 250 || c.g < 250 || c.b < 250;
}

void Fill(TBitmap& bmp, TColor c) {
    bmp.Canvas()->Brush().SetStyle(TBrushStyle::bsSolid);
    bmp.Canvas()->Brush().SetColor(c);
    bmp.Canvas()->FillRect(TRect{0, 0, bmp.Width(), bmp.Height()});
}

class CanvasTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bmp_ = std::make_unique<TBitmap>(240, 120, TPixelFormat::pf24bit);
        Fill(*bmp_, clWhite);
        TFont& f = bmp_->Canvas()->Font();
        f.SetName("DejaVu Sans");
        f.SetHeight(-20);
        f.SetColor(clBlack);
        f.SetStyle(TFontStyles{});
    }
    std::unique_ptr<TRSCanvas> MakeCanvas(bool useGDIPlus = true, bool antiAlias = true) {
        return std::make_unique<TRSCanvas>(bmp_->Canvas(), antiAlias, useGDIPlus);
    }
    std::unique_ptr<TBitmap> bmp_;
};

TEST_F(CanvasTextTest, MeasuresTextInThePinnedFont) {
    auto c = MakeCanvas();
    const TSize hello = c->MeasureText("Hello", 0);
    EXPECT_EQ(c->LastTextStatus(), TGPStatus::Ok);
    // A 20-pixel em: about 20 to 26 pixels of line height, five letters 45 to 65 wide.
    EXPECT_GE(hello.cy, 20);
    EXPECT_LE(hello.cy, 27);
    EXPECT_GE(hello.cx, 45);
    EXPECT_LE(hello.cx, 65);
    // Longer text is wider, the same height; the class-library measure is close.
    const TSize longer = c->MeasureText("Hello world", 0);
    EXPECT_GT(longer.cx, hello.cx);
    EXPECT_EQ(longer.cy, hello.cy);
    const TSize gdi = c->GDITextExtent("Hello");
    EXPECT_NEAR(gdi.cx, hello.cx, 4);
    EXPECT_NEAR(gdi.cy, hello.cy, 4);
    // TextExtent, TextWidth and TextHeight come from MeasureText on a back-end canvas.
    EXPECT_EQ(c->TextExtent("Hello").cx, hello.cx);
    EXPECT_EQ(c->TextWidth("Hello"), hello.cx);
    EXPECT_EQ(c->TextHeight("Hello"), hello.cy);
    // Measuring draws nothing.
    EXPECT_EQ(InkBox(*bmp_, NotWhite).Right, 0);
}

TEST_F(CanvasTextTest, LoneBlankMeasuresAsADash) {
    auto c = MakeCanvas();
    const TSize blank = c->MeasureText(" ", 0);
    const TSize dash = c->MeasureText("-", 0);
    EXPECT_GT(blank.cx, 0);
    EXPECT_EQ(blank.cx, dash.cx);
    EXPECT_EQ(blank.cy, dash.cy);
    // Only a text that is exactly one blank: two blanks are measured as they are.
    EXPECT_NE(c->MeasureText("  ", 0).cx, 2 * dash.cx);
}

TEST_F(CanvasTextTest, RotatedMeasurementIsTheRoundedBoundingBox) {
    auto c = MakeCanvas();
    const TSize s = c->MeasureText("Rotate me", 0);
    struct Case {
        int32_t angle;
        TSize expected;
    };
    std::array<double, 2> d45{};
    CalcRotatedBoundsSizeD(s.cx, s.cy, 45, d45);
    const Case cases[] = {
        {90, TSize{s.cy, s.cx}},
        {-90, TSize{s.cy, s.cx}},
        {270, TSize{s.cy, s.cx}},
        {180, s},
        {360, s},
        {-180, s},
        {45, TSize{static_cast<int32_t>(Round(d45[0])), static_cast<int32_t>(Round(d45[1]))}},
    };
    for (const Case& k : cases) {
        const TSize r = c->MeasureText("Rotate me", k.angle);
        EXPECT_EQ(r.cx, k.expected.cx) << "angle " << k.angle;
        EXPECT_EQ(r.cy, k.expected.cy) << "angle " << k.angle;
    }
}

TEST_F(CanvasTextTest, TextTurnedBy90DegreesRunsDownwardLeftOfItsOrigin) {
    auto c = MakeCanvas();
    const TSize s = c->MeasureText("Hello", 0);
    ASSERT_EQ(c->DrawText("Hello", 120, 10, 90), TGPStatus::Ok);
    const TRect ink = InkBox(*bmp_, Dark);
    ASSERT_GT(ink.Right, 0);
    // Clockwise by 90 degrees: the line runs down from the origin, the glyphs lie to the
    // left of it.
    EXPECT_LE(ink.Right, 121);
    EXPECT_GE(ink.Left, 120 - s.cy - 1);
    EXPECT_GE(ink.Top, 9);
    EXPECT_GT(ink.Bottom - ink.Top, ink.Right - ink.Left);
    EXPECT_NEAR(ink.Bottom - ink.Top, s.cx, 6);
    // The canvas transform is back: unrotated text after it is horizontal.
    Fill(*bmp_, clWhite);
    ASSERT_EQ(c->DrawText("Hello", 10, 10, 0), TGPStatus::Ok);
    const TRect flat = InkBox(*bmp_, Dark);
    EXPECT_GT(flat.Right - flat.Left, flat.Bottom - flat.Top);
    EXPECT_GE(flat.Left, 10);
}

TEST_F(CanvasTextTest, RotatedTextInABoxSitsAtItsTopLeftAndIsClipped) {
    auto c = MakeCanvas();
    const TRect box{100, 20, 180, 110};
    ASSERT_EQ(c->DrawText("Hello", box, 90), TGPStatus::Ok);
    const TRect ink = InkBox(*bmp_, NotWhite);
    ASSERT_GT(ink.Right, 0);
    EXPECT_GE(ink.Left, box.Left);
    EXPECT_GE(ink.Top, box.Top);
    EXPECT_LE(ink.Right, box.Right + 1);
    EXPECT_LE(ink.Bottom, box.Bottom + 1);
    const TSize s = c->MeasureText("Hello", 0);
    EXPECT_LE(ink.Right - box.Left, s.cy + 2); // the turned box is s.cy wide
    // A box too small for the text clips it.
    Fill(*bmp_, clWhite);
    const TRect small{10, 10, 20, 20};
    c->DrawText("Hello", small, 90);
    const TRect clipped = InkBox(*bmp_, NotWhite);
    if (clipped.Right > 0) {
        EXPECT_GE(clipped.Left, small.Left);
        EXPECT_GE(clipped.Top, small.Top);
        EXPECT_LE(clipped.Right, small.Right + 1);
        EXPECT_LE(clipped.Bottom, small.Bottom + 1);
    }
}

TEST_F(CanvasTextTest, BorderGrowsTheMeasureAndShiftsTheFill) {
    auto c = MakeCanvas();
    const TSize plain = c->MeasureText("Hi", 0);
    c->TextStyling().BorderColor = clRed;
    c->TextStyling().SetBorderWidth(4);
    const TSize bordered = c->MeasureText("Hi", 0);
    EXPECT_EQ(bordered.cx, plain.cx + 4);
    EXPECT_EQ(bordered.cy, plain.cy + 4);
    // An invisible border colour means no border at all.
    c->TextStyling().BorderColor = clNone;
    EXPECT_EQ(c->MeasureText("Hi", 0).cx, plain.cx);

    // The fill of outlined text starts 2 pixels further right and down than the same fill
    // without an outline (a gradient of one colour draws the fill through the same path).
    auto blue = [](Rgb p) { return p.b > 160 && p.r < 90 && p.g < 90; };
    bmp_->Canvas()->Font().SetColor(clBlue);
    c->TextStyling().FillGradient = TRSGDIPlusGradient::gpgHorizontal;
    c->TextStyling().FillColor2 = clBlue;
    c->TextStyling().SetBorderWidth(0);
    ASSERT_EQ(c->DrawText("Hi", 20, 20, 0), TGPStatus::Ok);
    const TRect fillOnly = InkBox(*bmp_, blue);
    Fill(*bmp_, clWhite);
    c->TextStyling().BorderColor = clRed;
    c->TextStyling().SetBorderWidth(4);
    ASSERT_EQ(c->DrawText("Hi", 20, 20, 0), TGPStatus::Ok);
    const TRect withBorder = InkBox(*bmp_, blue);
    const TRect red = InkBox(*bmp_, [](Rgb p) { return p.r > 160 && p.g < 90 && p.b < 90; });
    ASSERT_GT(fillOnly.Right, 0);
    ASSERT_GT(withBorder.Right, 0);
    ASSERT_GT(red.Right, 0);
    EXPECT_NEAR(withBorder.Left - fillOnly.Left, 2, 1);
    EXPECT_NEAR(withBorder.Top - fillOnly.Top, 2, 1);
    // The outline lies around the fill.
    EXPECT_LE(red.Left, withBorder.Left);
    EXPECT_GE(red.Right, withBorder.Right);
}

TEST_F(CanvasTextTest, PlainTextIgnoresFillTransparency) {
    auto c = MakeCanvas();
    bmp_->Canvas()->Font().SetHeight(-40);
    bmp_->Canvas()->Font().SetStyle(TFontStyles{TFontStyle::fsBold});
    c->TextStyling().FillTransparency1 = 128;
    ASSERT_EQ(c->DrawText("MW", 10, 10, 0), TGPStatus::Ok);
    int32_t darkest = 255;
    for (int32_t y = 0; y < bmp_->Height(); ++y)
        for (int32_t x = 0; x < bmp_->Width(); ++x)
            darkest = std::min<int32_t>(darkest, PixelAt(*bmp_, x, y).g);
    EXPECT_LT(darkest, 30); // opaque black, not half-transparent grey

    // Outlined text does honour it: its fill is half transparent.
    Fill(*bmp_, clWhite);
    c->TextStyling().BorderColor = clBlack;
    c->TextStyling().SetBorderWidth(1);
    ASSERT_EQ(c->DrawText("MW", 10, 10, 0), TGPStatus::Ok);
    int32_t greys = 0;
    for (int32_t y = 0; y < bmp_->Height(); ++y)
        for (int32_t x = 0; x < bmp_->Width(); ++x) {
            const int32_t g = PixelAt(*bmp_, x, y).g;
            if (g > 110 && g < 145)
                ++greys;
        }
    EXPECT_GT(greys, 100);
}

TEST_F(CanvasTextTest, GradientTextBlendsBetweenItsColours) {
    auto c = MakeCanvas();
    bmp_->Canvas()->Font().SetHeight(-60);
    bmp_->Canvas()->Font().SetStyle(TFontStyles{TFontStyle::fsBold});
    bmp_->Canvas()->Font().SetColor(clBlue);
    c->TextStyling().FillGradient = TRSGDIPlusGradient::gpgHorizontal;
    c->TextStyling().FillColor2 = clRed;
    ASSERT_EQ(c->DrawText("IIIIIIII", 5, 5, 0), TGPStatus::Ok);
    const TRect ink = InkBox(*bmp_, NotWhite);
    ASSERT_GT(ink.Right - ink.Left, 40);
    // Left end mostly blue, right end mostly red.
    auto columnColour = [&](int32_t x) {
        int64_t r = 0, b = 0;
        for (int32_t y = ink.Top; y < ink.Bottom; ++y) {
            const Rgb p = PixelAt(*bmp_, x, y);
            if (NotWhite(p)) {
                r += 255 - p.g - (255 - p.r);
                b += 255 - p.g - (255 - p.b);
            }
        }
        return std::pair<int64_t, int64_t>(r, b);
    };
    auto [lr, lb] = columnColour(ink.Left + 3);
    auto [rr, rb] = columnColour(ink.Right - 4);
    EXPECT_GT(lb, lr);
    EXPECT_GT(rr, rb);
    // A negative border width means no outline; the gradient fill still draws.
    Fill(*bmp_, clWhite);
    c->TextStyling().SetBorderWidth(-3);
    EXPECT_EQ(c->DrawText("IIIIIIII", 5, 5, 0), TGPStatus::Ok);
    EXPECT_GT(InkBox(*bmp_, NotWhite).Right, 0);
}

TEST_F(CanvasTextTest, TextOutAndTextRectDrawThroughTheBackEnd) {
    auto c = MakeCanvas();
    c->TextOut(30, 40, "Text");
    EXPECT_EQ(c->LastTextStatus(), TGPStatus::Ok);
    const TRect ink = InkBox(*bmp_, Dark);
    ASSERT_GT(ink.Right, 0);
    EXPECT_GE(ink.Left, 30);
    EXPECT_GE(ink.Top, 40);
    EXPECT_LE(ink.Bottom, 40 + c->TextHeight("Text") + 1);
    // TextRect draws at (X, Y) in the box that ends at the rectangle's right and bottom.
    Fill(*bmp_, clWhite);
    c->TextRect(TRect{0, 0, 100, 100}, 50, 60, "Text");
    const TRect ink2 = InkBox(*bmp_, Dark);
    ASSERT_GT(ink2.Right, 0);
    EXPECT_GE(ink2.Left, 50);
    EXPECT_GE(ink2.Top, 60);
}

TEST_F(CanvasTextTest, ClassLibraryTextRectIsOpaqueUnlessTheBrushIsClear) {
    auto c = MakeCanvas();
    const TRect r{10, 10, 120, 50};
    c->Brush().SetColor(clLime);
    c->Brush().SetStyle(TBrushStyle::bsSolid);
    c->GDITextRect(r, 12, 12, "ab");
    EXPECT_EQ(c->LastTextStatus(), TGPStatus::Ok);
    const Rgb inside = PixelAt(*bmp_, 110, 45);
    EXPECT_EQ(inside.g, 255);
    EXPECT_EQ(inside.r, 0);
    // Outside the rectangle nothing changes (clipped).
    EXPECT_EQ(PixelAt(*bmp_, 121, 45).r, 255);
    EXPECT_EQ(PixelAt(*bmp_, 110, 51).r, 255);

    Fill(*bmp_, clWhite);
    c->Brush().SetStyle(TBrushStyle::bsClear);
    c->GDITextRect(r, 12, 12, "ab");
    EXPECT_EQ(PixelAt(*bmp_, 110, 45).r, 255);
    EXPECT_GT(InkBox(*bmp_, Dark).Right, 0);
    // The Ex form never fills.
    Fill(*bmp_, clWhite);
    c->Brush().SetStyle(TBrushStyle::bsSolid);
    c->GDITextRectEx(r, 12, 12, "ab");
    EXPECT_EQ(PixelAt(*bmp_, 110, 45).r, 255);
}

// ---- Banner

struct BannerCase {
    int32_t width;
    int32_t fontHeight;
    int32_t margin;
};

TEST_F(CanvasTextTest, BannerFontAndMarginFollowTheWidth) {
    const BannerCase cases[] = {{400, 12, 3}, {1000, 15, 3}, {2000, 30, 6}, {100, 12, 3}};
    for (const BannerCase& k : cases) {
        TBitmap bmp(k.width, 120, TPixelFormat::pf24bit);
        Fill(bmp, clBlack);
        TRSCanvas c(bmp.Canvas(), true, true);
        c.DrawBanner(k.width, 120, "Message", true);
        EXPECT_EQ(c.LastTextStatus(), TGPStatus::Ok);
        const TFont& f = bmp.Canvas()->Font();
        EXPECT_EQ(f.Height(), k.fontHeight) << k.width;
        EXPECT_EQ(f.Color(), ToColor(0x0000D5));
        EXPECT_TRUE(f.Style().Contains(TFontStyle::fsBold));
        EXPECT_EQ(f.Name(), "Arial");
        // The band: from top - m = m to top + one line step = 2m + fontH + m, on black.
        const int32_t top = 2 * k.margin;
        auto band = [&](int32_t y) {
            int32_t lit = 0;
            for (int32_t x = 0; x < k.width; ++x)
                if (PixelAt(bmp, x, y).g > 120)
                    ++lit;
            return lit;
        };
        EXPECT_EQ(band(top - k.margin - 1), 0) << k.width;
        EXPECT_GT(band(top - k.margin), 0) << k.width;
        EXPECT_GT(band(top + k.fontHeight + k.margin - 1), 0) << k.width;
        EXPECT_EQ(band(top + k.fontHeight + k.margin), 0) << k.width;
        // Half-transparent white over black: light grey, not white.
        const Rgb mid = PixelAt(bmp, k.width / 2, top - k.margin);
        EXPECT_NEAR(mid.g, 172, 2) << k.width;
    }
}

TEST_F(CanvasTextTest, BannerAtTheBottomWithSeveralLines) {
    TBitmap bmp(400, 200, TPixelFormat::pf24bit);
    Fill(bmp, clBlack);
    TRSCanvas c(bmp.Canvas(), true, true);
    c.DrawBanner(400, 200, "first line\r\nsecond\nthird\r", false);
    // Three lines of 12 + 3: total 45; top = 200 - 45 - 3 = 152; band rows 149 .. 196.
    auto lit = [&](int32_t y) { return PixelAt(bmp, 200, y).g > 120; };
    EXPECT_FALSE(lit(148));
    EXPECT_TRUE(lit(149));
    EXPECT_TRUE(lit(196));
    EXPECT_FALSE(lit(197));
    // Red text inside the band.
    const TRect red = InkBox(bmp, [](Rgb p) { return p.r > 150 && p.g < 100 && p.b < 100; });
    ASSERT_GT(red.Right, 0);
    EXPECT_GE(red.Top, 149);
    EXPECT_LE(red.Bottom, 197);
}

TEST_F(CanvasTextTest, BannerDrawsNothingForEmptyMessagesOrTinyAreas) {
    struct Case {
        int32_t w, h;
        const char* msg;
    };
    const Case cases[] = {{400, 100, ""}, {9, 100, "Message"}, {400, 9, "Message"}, {0, 0, "Message"}};
    for (const Case& k : cases) {
        Fill(*bmp_, clWhite);
        auto c = MakeCanvas();
        c->DrawBanner(k.w, k.h, k.msg, true);
        EXPECT_EQ(InkBox(*bmp_, NotWhite).Right, 0) << k.w << "x" << k.h << " '" << k.msg << "'";
        EXPECT_EQ(bmp_->Canvas()->Font().Name(), "DejaVu Sans"); // settings untouched
    }
}

// ---- Canvas without the back end

TEST_F(CanvasTextTest, WithoutTheBackEndTextGoesThroughTheClassLibrary) {
    auto c = MakeCanvas(false);
    ASSERT_FALSE(c->UsesGDIPlus());
    const TSize gdi = bmp_->Canvas()->TextExtent("Hello");
    EXPECT_EQ(c->TextExtent("Hello").cx, gdi.cx);
    EXPECT_EQ(c->MeasureText("Hello", 0).cx, gdi.cx);
    EXPECT_EQ(c->MeasureText("Hello", 90).cx, gdi.cy);
    EXPECT_EQ(c->MeasureText(" ", 0).cx, bmp_->Canvas()->TextExtent("-").cx);

    EXPECT_EQ(c->DrawText("Hello", 120, 10, 90), TGPStatus::Ok);
    const TRect ink = InkBox(*bmp_, Dark);
    ASSERT_GT(ink.Right, 0);
    EXPECT_GT(ink.Bottom - ink.Top, ink.Right - ink.Left);
    EXPECT_LE(ink.Right, 121);
    // The font is left as it was.
    EXPECT_EQ(bmp_->Canvas()->Font().Orientation(), 0);

    // Boxed text wraps inside its box; turned boxed text stays in its box.
    Fill(*bmp_, clWhite);
    const TRect box{20, 20, 90, 110};
    EXPECT_EQ(c->DrawText("Hello wide world", box), TGPStatus::Ok);
    TRect boxed = InkBox(*bmp_, Dark);
    ASSERT_GT(boxed.Right, 0);
    EXPECT_GE(boxed.Left, box.Left);
    EXPECT_LE(boxed.Right, box.Right + 1);
    EXPECT_GT(boxed.Bottom - boxed.Top, gdi.cy + 4); // more than one line
    Fill(*bmp_, clWhite);
    EXPECT_EQ(c->DrawText("Hello", box, 90), TGPStatus::Ok);
    boxed = InkBox(*bmp_, Dark);
    ASSERT_GT(boxed.Right, 0);
    EXPECT_GE(boxed.Left, box.Left);
    EXPECT_GE(boxed.Top, box.Top);
    EXPECT_LE(boxed.Right, box.Left + gdi.cy + 2);
    EXPECT_GT(boxed.Bottom - boxed.Top, boxed.Right - boxed.Left);

    TBitmap banner(400, 100, TPixelFormat::pf24bit);
    Fill(banner, clBlack);
    TRSCanvas gc(banner.Canvas(), false, false);
    gc.DrawBanner(400, 100, "Message", true);
    EXPECT_GT(InkBox(banner, [](Rgb p) { return p.g > 200; }).Right, 0);              // opaque band
    EXPECT_GT(InkBox(banner, [](Rgb p) { return p.r > 150 && p.g < 100; }).Right, 0); // text
}

// ---- Failures are reported

TEST_F(CanvasTextTest, FailuresAreReported) {
    auto c = MakeCanvas();
    // Outlined text needs a font family by name; a blank name names none.
    bmp_->Canvas()->Font().SetName(" ");
    c->TextStyling().BorderColor = clRed;
    c->TextStyling().SetBorderWidth(2);
    EXPECT_EQ(c->DrawText("Hello", 10, 10, 0), TGPStatus::FontFamilyNotFound);
    EXPECT_EQ(c->LastTextStatus(), TGPStatus::FontFamilyNotFound);
    EXPECT_EQ(c->LastStatus(), TGPStatus::FontFamilyNotFound);
    EXPECT_EQ(InkBox(*bmp_, NotWhite).Right, 0);
    // The banner names its own font ("Arial"), so its outlined text draws again.
    c->DrawBanner(200, 100, "Message", true);
    EXPECT_EQ(c->LastTextStatus(), TGPStatus::Ok);
    Fill(*bmp_, clWhite);
    // A later success clears the status.
    bmp_->Canvas()->Font().SetName("DejaVu Sans");
    EXPECT_EQ(c->DrawText("Hello", 10, 10, 0), TGPStatus::Ok);
    EXPECT_EQ(c->LastTextStatus(), TGPStatus::Ok);
    EXPECT_GT(InkBox(*bmp_, NotWhite).Right, 0);
}

// ---- Text styling object

TEST(CanvasTextStyling, DefaultsAssignAndSizeEvent) {
    TRSCanvasTextStyling a;
    EXPECT_EQ(a.BorderWidth(), 0);
    EXPECT_EQ(a.BorderColor, clBlack);
    EXPECT_EQ(a.BorderLineJoin, TRSCanvasPenLineJoin::rsljMiter);
    EXPECT_EQ(a.FillTransparency1, 255);
    EXPECT_EQ(a.FillTransparency2, 255);
    EXPECT_EQ(a.FillColor2, ToColor(0x0000FF));
    EXPECT_EQ(a.FillGradient, TRSGDIPlusGradient::gpgNone);

    int calls = 0;
    a.OnSizeChange = [&](TObject* s) {
        EXPECT_EQ(s, &a);
        ++calls;
    };
    a.SetBorderWidth(3);
    a.SetBorderWidth(3);
    EXPECT_EQ(calls, 1);

    TRSCanvasTextStyling b;
    b.BorderColor = clRed;
    b.BorderLineJoin = TRSCanvasPenLineJoin::rsljRound;
    b.FillTransparency1 = 10;
    b.FillTransparency2 = 20;
    b.FillColor2 = clLime;
    b.FillGradient = TRSGDIPlusGradient::gpgDiagonal;
    b.SetBorderWidth(7);
    a.Assign(b);
    EXPECT_EQ(calls, 2); // the width changed through the setter
    EXPECT_EQ(a.BorderWidth(), 7);
    EXPECT_EQ(a.BorderColor, clRed);
    EXPECT_EQ(a.BorderLineJoin, TRSCanvasPenLineJoin::rsljRound);
    EXPECT_EQ(a.FillTransparency1, 10);
    EXPECT_EQ(a.FillTransparency2, 20);
    EXPECT_EQ(a.FillColor2, clLime);
    EXPECT_EQ(a.FillGradient, TRSGDIPlusGradient::gpgDiagonal);
    EXPECT_FALSE(b.OnSizeChange); // the event is not copied either way
    a.Reset();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(a.BorderWidth(), 0);
    EXPECT_EQ(a.FillGradient, TRSGDIPlusGradient::gpgNone);
}

} // namespace canvastext_test
} // namespace rs
