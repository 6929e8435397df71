// Painting of the thumbnail view, offscreen at 420 x 320 with DejaVu fonts: where an image
// lands in its cell, the colours of selected and disabled cells, square and curved borders,
// the placeholder page, and the texts of the flat and wide styles, each scene against a
// golden picture that was looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "codecs_started.h"
#include "golden_png.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "rsmview.h"
#include "rssettings.h"
#include "rstheme.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"
#include "theme.h"

namespace rs::test::mview_paint_test {

class MViewPaint : public CodecsStarted {
  protected:
    // A 420 x 320 view laid out at its own size, white, DejaVu Sans 9 for its texts.
    std::unique_ptr<TRastrumMView> View() {
        auto v = OffscreenMView(420, 320);
        v->SetBackground(clWhite);
        for (TFont* f : {&v->TopTextFont(), &v->InfoTextFont(), &v->BottomTextFont()}) {
            f->SetName("DejaVu Sans");
            f->SetSize(9);
            f->SetColor(clBlack);
        }
        return v;
    }
    static std::unique_ptr<TBitmap> Paint(TRastrumMView& V) {
        auto out = std::make_unique<TBitmap>(420, 320);
        V.PaintTo(*out);
        return out;
    }
    static int32_t Append(TRastrumMView& V, int32_t W, int32_t H, uint32_t Color) {
        TRSBitmap b(W, H, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(Color));
        return V.AppendImage(&b);
    }
};

bool Same(InkRgb P, uint8_t R, uint8_t G, uint8_t B) {
    return P.r == R && P.g == G && P.b == B;
}

TEST_F(MViewPaint, ImagePlacementAndSelectedCell) {
    auto v = View();
    v->SetShowText(false);
    v->SetThumbHeight(75);
    v->SetThumbnailsBorderCurved(false);
    v->SetThumbnailsBorderWidth(0); // the selected cell keeps its 1-pixel frame
    Append(*v, 400, 100, 0x0000FF); // red, 4 : 1
    Append(*v, 60, 30, 0xFF0000);   // blue, small: enlarged to fit (100 x 50)
    v->AppendImage();               // nothing: the placeholder page
    v->SetSelectedImage(2);
    const auto shot = Paint(*v);
    const TBitmap& out = *shot;
    // Cell 0 at (4, 4): the image area is 100 x 75; the image 100 x 25, 25 px below its top.
    const TRect red = InkBox(out, [](InkRgb p) { return p.r > 200 && p.g < 60 && p.b < 60; });
    EXPECT_EQ(red.Left, 4);
    EXPECT_EQ(red.Top, 4 + 25);
    EXPECT_EQ(red.Right - red.Left, 100);
    EXPECT_EQ(red.Bottom - red.Top, 25);
    const TRect blue = InkBox(out, [](InkRgb p) { return p.b > 200 && p.r < 60 && p.g < 60; });
    EXPECT_EQ(blue.Right - blue.Left, 100);
    EXPECT_EQ(blue.Bottom - blue.Top, 50);
    EXPECT_EQ(blue.Top, 4 + (75 - 50) / 2);
    // The selected cell (2, at x 212): its background and its 1-pixel border.
    const int32_t X = v->GetImageX(2), Y = v->GetImageY(2);
    EXPECT_TRUE(Same(InkPixel(out, X + 2, Y + 2), 218, 234, 252));
    EXPECT_TRUE(Same(InkPixel(out, X, Y + 30), 125, 162, 206));
    EXPECT_TRUE(Same(InkPixel(out, X + 99, Y + 30), 125, 162, 206));
    EXPECT_TRUE(Same(InkPixel(out, X + 50, Y + 74), 125, 162, 206));
    EXPECT_TRUE(Same(InkPixel(out, X + 100, Y + 30), 255, 255, 255)); // outside the cell
    // The placeholder: a white page with a grey outline in the middle of the image area.
    EXPECT_TRUE(Same(InkPixel(out, X + 50, Y + 40), 255, 255, 255));
    ExpectMatchesGolden(out, "multiview/mview_cells.png");
}

TEST_F(MViewPaint, DisabledSelectedCell) {
    auto v = View();
    v->SetShowText(false);
    v->SetThumbnailsBorderCurved(false);
    TRSMThumbnailOptionsEx o = v->ThumbnailOptionsEx();
    o.Exclude(TRSMThumbnailOptionEx::rstxStretchSmallImages); // leave background around
    v->SetThumbnailOptionsEx(o);
    Append(*v, 50, 50, 0x00AA00);
    Append(*v, 50, 50, 0x00AA00);
    v->SetSelectedImage(1);
    v->SetEnabled(false);
    const auto shot = Paint(*v);
    const TBitmap& out = *shot;
    const int32_t X = v->GetImageX(1), Y = v->GetImageY(1);
    TBitmap ref(1, 1);
    ref.Canvas()->SetPixels(0, 0, cl3DLight);
    const InkRgb light = InkPixel(ref, 0, 0);
    ref.Canvas()->SetPixels(0, 0, clBtnShadow);
    const InkRgb shadow = InkPixel(ref, 0, 0);
    EXPECT_TRUE(Same(InkPixel(out, X + 2, Y + 2), light.r, light.g, light.b));
    EXPECT_TRUE(Same(InkPixel(out, X, Y + 50), shadow.r, shadow.g, shadow.b));
    ExpectMatchesGolden(out, "multiview/mview_disabled.png");
}

TEST_F(MViewPaint, Borders) {
    struct TCase {
        int32_t Width;
        bool Curved;
        const char* Golden;
    } cases[] = {{3, false, "multiview/mview_border3_square.png"},
                 {4, true, "multiview/mview_border4_curved.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Golden);
        auto v = View();
        v->SetShowText(false);
        v->SetHorizBorder(12);
        v->SetVertBorder(12);
        v->SetThumbnailsBorderWidth(c.Width);
        v->SetThumbnailsBorderCurved(c.Curved);
        v->SetThumbnailsBorderColor(ToColor(0x404040));
        for (int i = 0; i < 3; ++i)
            Append(*v, 80, 60, 0x30A0F0);
        const auto shot = Paint(*v);
        const TBitmap& out = *shot;
        const int32_t X = v->GetImageX(1), Y = v->GetImageY(1);
        if (!c.Curved) {
            // Three nested one-pixel rectangles, the innermost on the cell's edge.
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_TRUE(Same(InkPixel(out, X - i, Y + 50), 0x40, 0x40, 0x40)) << i;
            EXPECT_FALSE(Same(InkPixel(out, X - 3, Y + 50), 0x40, 0x40, 0x40));
            EXPECT_FALSE(Same(InkPixel(out, X + 1, Y + 50), 0x40, 0x40, 0x40));
        } else {
            // One rounded rectangle 2 pixels outside the cell, drawn with a 4-pixel pen
            // centred on it: 4 columns from X - 4 to X - 1, the cell itself untouched.
            for (int32_t x = X - 4; x < X; ++x)
                EXPECT_TRUE(Same(InkPixel(out, x, Y + 50), 0x40, 0x40, 0x40)) << x - X;
            EXPECT_FALSE(Same(InkPixel(out, X - 5, Y + 50), 0x40, 0x40, 0x40));
            EXPECT_FALSE(Same(InkPixel(out, X, Y + 50), 0x40, 0x40, 0x40));
        }
        ExpectMatchesGolden(out, c.Golden);
    }
}

TEST_F(MViewPaint, FlatTexts) {
    auto v = View();
    v->SetTextMargin(2);
    for (const char* name : {"a.png", "a very long file name that cannot fit.png", "c.png"}) {
        const int32_t i = Append(*v, 90, 60, 0x808000);
        v->SetImageTopText(i, "top text");
        v->SetImageInfoText(i, "info");
        v->SetImageBottomText(i, name);
    }
    v->SetSelectedImage(0);
    const auto left = Paint(*v);
    // The long name loses its end to "..." and still fits the cell.
    EXPECT_LE(v->BottomTextRect().Right - v->BottomTextRect().Left, 100);
    ExpectMatchesGolden(*left, "multiview/mview_texts_flat.png");
    v->SetTextTruncSide(TRSMTruncSide::rsmtsRight);
    ExpectMatchesGolden(*Paint(*v), "multiview/mview_texts_flat_right.png");
}

TEST_F(MViewPaint, WideStyleThirdsAndHalves) {
    auto v = View();
    v->SetStyle(TRSMStyle::rsmsFlatAndWide);
    v->SetThumbWidth(80);
    v->SetThumbHeight(60);
    v->SetGridWidth(1);
    const int32_t tall = Append(*v, 60, 40, 0x2080FF);
    v->SetImageTopText(tall, "top line");
    v->SetImageInfoText(tall, "info line");
    v->SetImageBottomText(tall, "bottom line");
    auto out = Paint(*v);
    // 60 high: a third (20) holds a line, so all three texts show, top above info above bottom.
    const TRect top = v->TopTextRect(), info = v->InfoTextRect(), bottom = v->BottomTextRect();
    EXPECT_LT(top.Top, info.Top);
    EXPECT_LT(info.Top, bottom.Top);
    ExpectMatchesGolden(*out, "multiview/mview_texts_wide.png");
    // 30 high: thirds are too low, halves hold the top and info texts, the bottom is skipped.
    v->SetThumbHeight(30);
    out = Paint(*v);
    EXPECT_LT(v->TopTextRect().Top, v->InfoTextRect().Top);
    EXPECT_EQ(v->BottomTextRect().Bottom, 0);
    ExpectMatchesGolden(*out, "multiview/mview_texts_wide_halves.png");
}

// Under a custom style the cells take its list colours for what StyleElements lets follow
// it; the system style keeps the view's own light colours, and so does an application's
// own colour.
TEST_F(MViewPaint, CellsFollowACustomStyle) {
    struct TStyleScope {
        bool Was = GetGlobalSettings()->EnableTheming();
        TStyleScope() {
            TStyleManager::Reset();
            GetGlobalSettings()->SetEnableTheming(true);
            auto st = std::make_unique<TCustomStyle>("Night");
            st->SetElementColor(teListItem, TElementColor::ecFillColor, ToColor(0x203040));
            st->SetElementColor(teListItem, TElementColor::ecBorderColor, ToColor(0x506070));
            st->SetElementColor(teSelectedItem, TElementColor::ecFillColor, ToColor(0x8090A0));
            st->SetStyleColor(TStyleColor::scEdit, ToColor(0x102030));
            EXPECT_TRUE(TStyleManager::RegisterStyle(std::move(st)));
        }
        ~TStyleScope() {
            TStyleManager::Reset();
            GetGlobalSettings()->SetEnableTheming(Was);
        }
    } scope;
    auto v = View();
    v->SetShowText(false);
    v->SetThumbHeight(75);
    v->SetThumbnailsBorderCurved(false);
    v->SetThumbnailsBorderWidth(1);
    // Defaults the style may replace.
    v->SetThumbnailsBackground(clRSDefaultPale);
    v->SetThumbnailsBackgroundSelected(clRSDefaultLight);
    Append(*v, 20, 20, 0x00FF00);
    Append(*v, 20, 20, 0x00FF00);
    v->SetSelectedImage(1);
    struct Case {
        bool Night;
        TStyleElements Elements;
        InkRgb Back, Selected;
    };
    const InkRgb pale{.r = 0xE5, .g = 0xF3, .b = 0xFF}, light{.r = 0xDA, .g = 0xE9, .b = 0xFC};
    const Case cases[] = {
        {false, AllStyleElements(), pale, light}, // the system style
        {true, AllStyleElements(), {.r = 0x40, .g = 0x30, .b = 0x20}, {.r = 0xA0, .g = 0x90, .b = 0x80}},
        {true, TStyleElements{TStyleElement::seBorder}, pale, light}, // backgrounds kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Night);
        ASSERT_TRUE(TStyleManager::SetStyle(c.Night ? "Night" : TStyleManager::SystemStyleName));
        v->SetStyleElements(c.Elements);
        const auto shot = Paint(*v);
        const int32_t X0 = v->GetImageX(0), Y0 = v->GetImageY(0), X1 = v->GetImageX(1), Y1 = v->GetImageY(1);
        const InkRgb back = InkPixel(*shot, X0 + 3, Y0 + 3), sel = InkPixel(*shot, X1 + 3, Y1 + 3);
        EXPECT_TRUE(Same(back, c.Back.r, c.Back.g, c.Back.b))
            << int(back.r) << "," << int(back.g) << "," << int(back.b);
        EXPECT_TRUE(Same(sel, c.Selected.r, c.Selected.g, c.Selected.b))
            << int(sel.r) << "," << int(sel.g) << "," << int(sel.b);
    }
    // The view's own background around the cells: the style's edit colour.
    ASSERT_TRUE(TStyleManager::SetStyle("Night"));
    v->SetStyleElements(AllStyleElements());
    v->SetBackground(clWindow);
    EXPECT_TRUE(Same(InkPixel(*Paint(*v), 415, 315), 0x30, 0x20, 0x10));
    // An application's own colour stays whatever the style.
    v->SetThumbnailsBackground(ToColor(0x00FFFF)); // yellow
    const auto shot = Paint(*v);
    EXPECT_TRUE(Same(InkPixel(*shot, v->GetImageX(0) + 3, v->GetImageY(0) + 3), 255, 255, 0));
}

// A long grid scrolled anywhere: every cell on screen shows its own image, the first paint
// (thumbnails made from the images) and the next (drawn from the display cache) alike, with
// rows cut at the top and the bottom of the client area.
TEST_F(MViewPaint, ScrolledGridShowsEveryCellOnScreen) {
    auto v = View();
    v->SetShowText(false);
    v->SetThumbHeight(75);
    constexpr int32_t kCount = 61;
    const auto colour = [](int32_t i) {
        return static_cast<uint32_t>(((i * 37) & 0xFF) | ((255 - i * 3) & 0xFF) << 8 |
                                     ((i * 91) & 0xFF) << 16);
    };
    for (int32_t i = 0; i < kCount; ++i)
        Append(*v, 100, 75, colour(i));
    for (const int32_t viewY : {0, 37, 500, 611, 100000}) {
        SCOPED_TRACE("view y " + std::to_string(viewY));
        v->SetViewY(viewY);
        const auto first = Paint(*v);
        const auto second = Paint(*v);
        for (int32_t y = 0; y < 320; ++y)
            ASSERT_EQ(std::memcmp(first->ScanLine(y), second->ScanLine(y), 420 * 3), 0) << "row " << y;
        int32_t checked = 0;
        for (int32_t i = 0; i < kCount; ++i) {
            if (!v->IsVisible(i))
                continue;
            const int32_t x = v->GetImageX(i) - v->ViewX() + 50;
            const int32_t top = v->GetImageY(i) - v->ViewY(), bottom = top + 74;
            if (bottom < 0 || top > 319)
                continue; // only the cell's border shows
            const int32_t y = std::clamp(top + 37, std::max(top, 0), std::min(bottom, 319));
            const uint32_t c = colour(i);
            EXPECT_TRUE(Same(InkPixel(*second, x, y), c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))
                << "entry " << i << " at " << x << ", " << y;
            ++checked;
        }
        EXPECT_GE(checked, 12);
    }
}

// A paint of part of the client (a loaded cell repaints its own rectangle) draws exactly what
// the whole paint draws there, and leaves the buffer away from it (and from the cells that
// meet it, drawn whole) as it was: the plain background is filled only where the paint goes,
// a pattern still everywhere.
TEST_F(MViewPaint, PartialPaintMatchesTheWholeInsideItsRectangle) {
    for (const bool pattern : {false, true}) {
        SCOPED_TRACE(pattern ? "patterned background" : "plain background");
        auto v = View();
        v->SetShowText(false);
        v->SetThumbHeight(75);
        if (pattern)
            v->SetBackgroundStyle(TRSBackgroundStyle::rsbsDiagonals);
        for (int32_t i = 0; i < 9; ++i)
            Append(*v, 100, 75, 0x203040u * static_cast<uint32_t>(i + 1));
        v->SetSelectedImage(4);
        const auto whole = Paint(*v);
        struct TCase {
            TRect R;
        } cases[] = {
            {TRect{v->GetImageX(4), v->GetImageY(4), v->GetImageX(4) + 108, v->GetImageY(4) + 83}},
            {TRect{150, 90, 270, 170}},  // across cells and the gaps between them
            {TRect{-40, -40, 60, 50}},   // partly left of and above the client
            {TRect{400, 300, 900, 900}}, // partly right of and below it
            {TRect{200, 200, 200, 260}}, // empty: nothing at all
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::to_string(c.R.Left) + "," + std::to_string(c.R.Top));
            TBitmap part(420, 320);
            for (int32_t y = 0; y < 320; ++y)
                std::memset(part.ScanLine(y), 0x5A, 420 * 3);
            v->PaintToEx(part, c.R);
            // Cells that meet the rectangle are drawn whole: beyond it by up to a cell.
            const TPoint outer = v->ThumbSizeInfo(TRSThumbSizeType::itsOuter);
            const TRect near{c.R.Left - outer.X, c.R.Top - outer.Y, c.R.Right + outer.X,
                             c.R.Bottom + outer.Y};
            int32_t inside = 0;
            for (int32_t y = 0; y < 320; ++y)
                for (int32_t x = 0; x < 420; ++x) {
                    const bool in = x >= c.R.Left && x < c.R.Right && y >= c.R.Top && y < c.R.Bottom;
                    const auto* got = static_cast<const uint8_t*>(part.ScanLine(y)) + 3 * x;
                    const auto* want = static_cast<const uint8_t*>(whole->ScanLine(y)) + 3 * x;
                    if (in) {
                        ++inside;
                        ASSERT_EQ(std::memcmp(got, want, 3), 0) << "inside at " << x << ", " << y;
                    } else if (!pattern &&
                               !(x >= near.Left && x < near.Right && y >= near.Top && y < near.Bottom)) {
                        ASSERT_TRUE(got[0] == 0x5A && got[1] == 0x5A && got[2] == 0x5A)
                            << "plain background filled outside at " << x << ", " << y;
                    }
                }
            EXPECT_EQ(inside > 0, !c.R.IsEmpty());
        }
    }
}

} // namespace rs::test::mview_paint_test
