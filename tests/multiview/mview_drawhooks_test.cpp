// The thumbnail view's drawing as an application shapes it: colours and borders from
// OnGetColors, a cell rectangle moved by OnBeforeImageDrawEx, frame pictures behind the
// cells, texts changed by OnGetTextEx, rounded thumbnails and the soft shadow; probed on
// the painted pixels (offscreen, 420 x 320, DejaVu fonts).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codecs_started.h"
#include "graphics.h"
#include "mview_test_util.h"
#include "rsannot.h"
#include "rsioparams.h"
#include "rsmview.h"
#include "rsxbitmaps.h"
#include "tbitmap_pixels.h"

namespace rs::test::mview_drawhooks_test {

class MViewDrawHooks : public CodecsStarted {
  protected:
    // White, no texts, square 1-pixel borders, two 100 x 100 red images in 100 x 100 cells.
    std::unique_ptr<TRastrumMView> View() {
        auto v = OffscreenMView(420, 320);
        v->SetBackground(clWhite);
        v->SetShowText(false);
        v->SetThumbnailsBorderCurved(false);
        v->SetThumbnailsBorderColor(clBlack);
        for (TFont* f : {&v->TopTextFont(), &v->InfoTextFont(), &v->BottomTextFont()}) {
            f->SetName("DejaVu Sans");
            f->SetSize(9);
            f->SetColor(clBlack);
        }
        for (int32_t i = 0; i < 2; ++i) {
            TRSBitmap b(100, 100, TRSPixelFormat::rs24RGB);
            b.Fill(static_cast<double>(0x0000FF));
            v->AppendImage(&b);
        }
        return v;
    }
    static std::unique_ptr<TBitmap> Paint(TRastrumMView& V) {
        auto out = std::make_unique<TBitmap>(420, 320);
        V.PaintTo(*out);
        return out;
    }
};

bool Is(InkRgb P, uint8_t R, uint8_t G, uint8_t B) {
    return P.r == R && P.g == G && P.b == B;
}
bool IsRed(InkRgb P) {
    return P.r > 200 && P.g < 60 && P.b < 60;
}
// The box of the red pixels of the first cell's part of the picture (0, 0)-(110, 110).
TRect RedBox(const TBitmap& B) {
    TRect box{110, 110, 0, 0};
    for (int32_t y = 0; y < 110; ++y)
        for (int32_t x = 0; x < 110; ++x)
            if (IsRed(InkPixel(B, x, y))) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

TEST_F(MViewDrawHooks, GetColorsSetsBackgroundAndBorderPerCell) {
    auto v = View();
    // Small images leave background around them.
    TRSMThumbnailOptionsEx o = v->ThumbnailOptionsEx();
    o.Exclude(TRSMThumbnailOptionEx::rstxStretchSmallImages);
    v->SetThumbnailOptionsEx(o);
    v->DeleteAllImages();
    for (int32_t i = 0; i < 2; ++i) {
        TRSBitmap b(40, 40, TRSPixelFormat::rs24RGB);
        b.Fill(static_cast<double>(0x0000FF));
        v->AppendImage(&b);
    }
    v->SetSelectedImage(1);
    std::vector<std::pair<int32_t, bool>> asked;
    v->OnGetColors = [&](TObject*, int32_t Idx, bool IsSelected, bool, TColor& Back, TRSBackgroundStyle&,
                         TColor& Border, int32_t& Width) {
        asked.emplace_back(Idx, IsSelected);
        if (Idx == 0) {
            Back = ToColor(0x00FF00);   // green
            Border = ToColor(0xFF0000); // blue
            Width = 3;
        } else {
            Border = clNone; // no border for the selected cell
        }
    };
    const auto shot = Paint(*v);
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, bool>>{{0, false}, {1, true}}));
    const int32_t X0 = v->GetImageX(0), Y0 = v->GetImageY(0);
    EXPECT_TRUE(Is(InkPixel(*shot, X0 + 5, Y0 + 5), 0, 255, 0));
    for (int32_t i = 0; i < 3; ++i) // three nested one-pixel rectangles
        EXPECT_TRUE(Is(InkPixel(*shot, X0 - i, Y0 + 50), 0, 0, 255)) << i;
    const int32_t X1 = v->GetImageX(1), Y1 = v->GetImageY(1);
    EXPECT_TRUE(Is(InkPixel(*shot, X1 + 5, Y1 + 5), 218, 234, 252)); // the selected background
    EXPECT_FALSE(Is(InkPixel(*shot, X1, Y1 + 50), 125, 162, 206));   // its border was taken away
}

TEST_F(MViewDrawHooks, BeforeImageDrawExMovesTheCellAndTakesTheBorder) {
    auto v = View();
    std::vector<TRect> given;
    v->OnBeforeImageDrawEx = [&](TObject*, int32_t, int32_t, int32_t, TBitmap*, TRect& R) {
        given.push_back(R);
        R = TRect{20, 10, 70, 60}; // a 50 x 50 cell 20 right and 10 down
    };
    const auto shot = Paint(*v);
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[0], (TRect{0, 0, 100, 100}));
    const TRect red = RedBox(*shot);
    const int32_t X = v->GetImageX(0), Y = v->GetImageY(0);
    EXPECT_EQ(red.Left, X + 20);
    EXPECT_EQ(red.Top, Y + 10);
    EXPECT_EQ(red.Right - red.Left, 50);
    EXPECT_EQ(red.Bottom - red.Top, 50);
    // No border, neither around the whole cell nor around the moved one.
    EXPECT_TRUE(Is(InkPixel(*shot, X, Y + 50), 255, 255, 255));
    EXPECT_TRUE(Is(InkPixel(*shot, X + 19, Y + 30), 255, 255, 255));
}

TEST_F(MViewDrawHooks, FramePicturesReplaceTheBorderAndHoldTheContent) {
    auto v = View();
    TBitmap frame(60, 60), selected(60, 60);
    frame.Canvas()->Brush().SetColor(ToColor(0x00FF00));
    frame.Canvas()->FillRect(TRect{0, 0, 60, 60});
    selected.Canvas()->Brush().SetColor(ToColor(0xFF0000));
    selected.Canvas()->FillRect(TRect{0, 0, 60, 60});
    v->SetThumbnailFrames(&frame, &selected, TRect{10, 10, 90, 90});
    v->SetSelectedImage(1);
    const auto shot = Paint(*v);
    const int32_t X0 = v->GetImageX(0), Y0 = v->GetImageY(0), X1 = v->GetImageX(1), Y1 = v->GetImageY(1);
    EXPECT_TRUE(Is(InkPixel(*shot, X0 + 3, Y0 + 3), 0, 255, 0)); // the frame, stretched
    EXPECT_TRUE(Is(InkPixel(*shot, X1 + 3, Y1 + 3), 0, 0, 255)); // the selected frame
    // The image fills the frame rectangle only.
    const TRect red = RedBox(*shot);
    EXPECT_EQ(red.Left, X0 + 10);
    EXPECT_EQ(red.Top, Y0 + 10);
    EXPECT_EQ(red.Right - red.Left, 80);
    EXPECT_EQ(red.Bottom - red.Top, 80);
}

TEST_F(MViewDrawHooks, GetTextExChangesTextsFontsAndCaptions) {
    auto v = View();
    v->SetShowText(true);
    v->SetDefaultBottomText(TRSRastrumMViewDefaultText::rsdtCustom);
    v->SetImageBottomText(0, "alpha");
    v->SetImageBottomText(1, "beta");
    std::vector<int32_t> indexes;
    v->OnGetTextEx = [&](TObject*, int32_t Index, TRSMTextPos, std::string& Text, TFont& Font,
                         TBrushStyle& Style, TColor& Color, TRSMTruncSide&) {
        indexes.push_back(Index);
        if (Index == 1) {
            Text.clear(); // the second cell's text is not drawn
            return;
        }
        Font.SetColor(ToColor(0x0000FF)); // red letters
        Style = TBrushStyle::bsSolid;
        Color = ToColor(0x00FF00); // on green
    };
    const auto shot = Paint(*v);
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, 1}));
    // The last cell drew no line, so its rectangle is empty; the first cell's is kept.
    EXPECT_EQ(v->BottomTextRect(), TRect{});
    const TRect band = v->GetTextRect(0, TRSMTextPos::rsmtpBottom);
    ASSERT_GT(band.Right - band.Left, 0);
    const int32_t X0 = v->GetImageX(0), Y0 = v->GetImageY(0), X1 = v->GetImageX(1), Y1 = v->GetImageY(1);
    const TRect line{band.Left - X0, band.Top - Y0, band.Right - X0, band.Bottom - Y0};
    int32_t green = 0, letters = 0;
    for (int32_t y = band.Top; y < band.Bottom; ++y)
        for (int32_t x = band.Left; x < band.Right; ++x) {
            const InkRgb p = InkPixel(*shot, x, y);
            green += Is(p, 0, 255, 0);
            letters += p.r > 150 && p.g < 100 && p.b < 100;
        }
    EXPECT_GT(green, 0);
    EXPECT_GT(letters, 0);
    // Nothing below the second cell's image: no letters, no background band, only the
    // (selected) cell's own background.
    const InkRgb cellBack = InkPixel(*shot, X1 + 2, Y1 + line.Top + 2);
    EXPECT_TRUE(Is(cellBack, 218, 234, 252));
    for (int32_t y = Y1 + line.Top + 2; y < Y1 + line.Bottom - 2; ++y)
        for (int32_t x = X1 + 2; x < X1 + 98; ++x)
            ASSERT_TRUE(Is(InkPixel(*shot, x, y), cellBack.r, cellBack.g, cellBack.b)) << x << "," << y;

    // The details list asks for its captions with index -1.
    indexes.clear();
    v->SetStyleEx(TRSMStyle::rsmsColumns, TRSRastrumMViewDefaultText::rsdtFilename,
                  TRSRastrumMViewDefaultText::rsdtImageDimensions, TRSRastrumMViewDefaultText::rsdtCustom);
    Paint(*v);
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), -1), indexes.end());
}

TEST_F(MViewDrawHooks, RoundedThumbnailsAndTheSoftShadow) {
    auto v = View();
    v->SetThumbnailsBorderWidth(0);
    v->SetFillThumbnail(false);
    const int32_t X = v->GetImageX(0), Y = v->GetImageY(0);
    auto square = Paint(*v);
    EXPECT_TRUE(IsRed(InkPixel(*square, X, Y)));

    v->SetThumbsRounded(4); // radius 100 / 4
    auto rounded = Paint(*v);
    EXPECT_TRUE(Is(InkPixel(*rounded, X, Y), 255, 255, 255));
    EXPECT_TRUE(Is(InkPixel(*rounded, X + 99, Y + 99), 255, 255, 255));
    EXPECT_TRUE(IsRed(InkPixel(*rounded, X + 50, Y)));
    EXPECT_TRUE(IsRed(InkPixel(*rounded, X + 50, Y + 50)));

    v->SetThumbsRounded(0);
    v->SoftShadow().Enabled = true;
    v->Update();
    const TPoint area = v->ThumbSizeInfo(TRSThumbSizeType::itsImage, true);
    auto shadowed = Paint(*v);
    const TRect red = RedBox(*shadowed);
    // The image gives room to its shadow and the shadow darkens the pixels beside it.
    EXPECT_LT(red.Right - red.Left, 100);
    EXPECT_LE(red.Right - red.Left, area.X);
    const InkRgb beside = InkPixel(*shadowed, red.Right + 1, (red.Top + red.Bottom) / 2);
    EXPECT_LT(beside.r, 250);
    EXPECT_TRUE(beside.r == beside.g && beside.g == beside.b); // grey, not red
    const TRect inner = v->ImageInfo(0)->InternalRect;
    EXPECT_EQ(inner.Right - inner.Left - 1, red.Right - red.Left);
}

TEST_F(MViewDrawHooks, AnnotationsAreDrawnIntoThumbnailsWhenVisible) {
    auto v = View();
    v->SetThumbnailsBorderWidth(0);
    // A filled green mark over the left half of image 0 (100 x 100, red).
    TIOParams* params = v->RSMBitmap().GetParams(0);
    ASSERT_NE(params, nullptr);
    auto mark = std::make_unique<TRSImagingObject>();
    mark->attrib.uType = OIAN_FILLED_RECT;
    mark->attrib.lrBounds = TRect{0, 0, 50, 100};
    mark->attrib.rgbColor1 = ColorToRGBQuad(ToColor(0x00FF00));
    mark->attrib.bVisible = -1;
    params->ImagingAnnot()->AddObject(std::move(mark));
    const int32_t X = v->GetImageX(0), Y = v->GetImageY(0);
    auto plain = Paint(*v);
    EXPECT_TRUE(IsRed(InkPixel(*plain, X + 20, Y + 50)));
    v->SetAnnotationsVisible(true);
    auto marked = Paint(*v);
    EXPECT_TRUE(Is(InkPixel(*marked, X + 20, Y + 50), 0, 255, 0));
    EXPECT_TRUE(IsRed(InkPixel(*marked, X + 80, Y + 50)));
    // The image itself keeps no mark.
    TRSBitmap stored;
    v->CopyToRSBitmap(0, &stored);
    EXPECT_EQ(stored.GetPixels(20, 50), (TRGB{.b = 0, .g = 0, .r = 255}));
    // Small images grow only while resampling on minor sizes is on.
    v->SetEnableResamplingOnMinor(false);
    EXPECT_FALSE(v->ThumbnailOptionsEx().Contains(TRSMThumbnailOptionEx::rstxStretchSmallImages));
    v->SetEnableResamplingOnMinor(true);
    EXPECT_TRUE(v->EnableResamplingOnMinor());
}

} // namespace rs::test::mview_drawhooks_test
