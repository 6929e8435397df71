// Painting of image layers into a view's back buffer through a small owning view: half
// opacity at zoom 100 and 200 and a turned layer against ImageMagick's compositing of the
// same pictures, every blend operation against the bitmap model's renderer, the border,
// and a turned paint that leaves the layer's box as it was, also when it fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "graphics.h"
#include "layer_owner_fake.h"
#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace image_layer_paint_test {

using test::TFakeLayerOwner;

// rs24RGB as binary PPM (R, G, B).
void WritePPM(TRSBitmap& B, const std::string& Path) {
    std::ofstream f(Path, std::ios::binary);
    f << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB c = B.GetPixels_rs24RGB(x, y);
            f.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
}

// The alpha channel as binary PGM.
void WriteAlphaPGM(TRSBitmap& B, const std::string& Path) {
    TRSBitmap* A = B.AlphaChannel();
    std::ofstream f(Path, std::ios::binary);
    f << "P5\n" << A->Width() << " " << A->Height() << "\n255\n";
    for (int32_t y = 0; y < A->Height(); ++y)
        for (int32_t x = 0; x < A->Width(); ++x)
            f.put(static_cast<char>(A->GetPixels_rs8(x, y)));
}

// Smooth colours with some noise, so neighbouring pixels differ but not wildly.
void FillPattern(TRSBitmap& B, uint32_t Seed) {
    std::mt19937 rng(Seed);
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            B.SetPixels_rs24RGB(x, y,
                                TRGB{static_cast<uint8_t>((x * 3 + rng() % 32) & 255),
                                     static_cast<uint8_t>((y * 5 + rng() % 32) & 255),
                                     static_cast<uint8_t>((x + y + rng() % 64) & 255)});
}

// Blocks of 6 x 6 pixels in random colours: a picture whose turned form has few pixels where
// two nearest-neighbour rules could reasonably disagree.
void FillBlocks(TRSBitmap& B, uint32_t Seed) {
    std::mt19937 rng(Seed);
    std::vector<TRGB> c(256);
    for (TRGB& v : c)
        v = TRGB{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x)
            B.SetPixels_rs24RGB(x, y, c[static_cast<size_t>((y / 6) * 16 + x / 6) & 255]);
}

int MaxDiff(TRSBitmap& A, TRSBitmap& B) {
    int m = 0;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x) {
            const TRGB a = A.GetPixels_rs24RGB(x, y), b = B.GetPixels_rs24RGB(x, y);
            m = std::max({m, std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        }
    return m;
}

class ImageLayerPaint : public ::testing::Test {
  protected:
    void SetUp() override { RS_REQUIRE_TOOLS("convert"); }
    int Convert(const std::vector<std::string>& Args) {
        std::vector<std::string> a{"convert"};
        a.insert(a.end(), Args.begin(), Args.end());
        return test::RunTool(a, "/dev/null", Dir.File("convert.err"));
    }
    test::TempDir Dir;
};

// A 600 x 400 background and a half-opaque RGBA layer at (30, 20), at zoom 100 and 200.
TEST_F(ImageLayerPaint, HalfOpacityAgreesWithImageMagickAtZoom100And200) {
    TFakeLayerOwner V;
    auto* Bg = V.AddImage(600, 400);
    FillPattern(*Bg->GetBitmap(), 1);
    auto* Fg = V.AddImage(120, 80);
    FillPattern(*Fg->GetBitmap(), 2);
    Fg->GetBitmap()->AlphaFill(255, false);
    Fg->GetBitmap()->AlphaFill(0, 255, TRSGradientDir::gdHorizontal);
    Fg->GetBitmap()->AlphaFillRect(0, 0, 119, 9, 255, false); // a fully opaque band too
    Fg->SetPosX(30);
    Fg->SetPosY(20);
    Fg->SetOpacity(0.5);

    WritePPM(*Bg->GetBitmap(), Dir.File("bg.ppm"));
    WritePPM(*Fg->GetBitmap(), Dir.File("fg.ppm"));
    WriteAlphaPGM(*Fg->GetBitmap(), Dir.File("fga.pgm"));
    ASSERT_EQ(Convert({Dir.File("fg.ppm"), Dir.File("fga.pgm"), "-alpha", "off", "-compose", "CopyOpacity",
                       "-composite", Dir.File("fg.png")}),
              0);
    ASSERT_EQ(Convert({Dir.File("bg.ppm"), "(", Dir.File("fg.png"), "-alpha", "set", "-channel", "A",
                       "-evaluate", "multiply", "0.5", "+channel", ")", "-geometry", "+30+20", "-composite",
                       "-depth", "8", Dir.File("im100.ppm")}),
              0);
    ASSERT_EQ(Convert({Dir.File("im100.ppm"), "-filter", "point", "-resize", "200%", "-depth", "8",
                       Dir.File("im200.ppm")}),
              0);
    for (int zoom : {100, 200}) {
        V.Zoom = zoom;
        TRSBitmap Dst(600 * zoom / 100, 400 * zoom / 100, TRSPixelFormat::rs24RGB);
        V.Paint(Dst);
        TRSBitmap Ref;
        ASSERT_TRUE(test::ReadPPM(Dir.File(zoom == 100 ? "im100.ppm" : "im200.ppm"), Ref));
        ASSERT_EQ(Ref.Width(), Dst.Width());
        EXPECT_LE(MaxDiff(Dst, Ref), 1) << "zoom " << zoom;
        EXPECT_EQ(Fg->ClientAreaBox(),
                  (TRect{30 * zoom / 100, 20 * zoom / 100, 150 * zoom / 100, 100 * zoom / 100}));
    }
}

// A layer turned by 30 degrees (counter-clockwise, our positive sense; ImageMagick's SRT
// angle turns clockwise, hence -30 there) with nearest-neighbour rotation.
TEST_F(ImageLayerPaint, TurnedLayerAgreesWithImageMagickAndKeepsItsBox) {
    TFakeLayerOwner V;
    auto* Bg = V.AddImage(200, 200);
    Bg->GetBitmap()->Fill(static_cast<double>(clBlack));
    auto* Fg = V.AddImage(50, 40);
    FillBlocks(*Fg->GetBitmap(), 3);
    Fg->SetBounds(60, 70, 50, 40);
    Fg->SetRotate(30);
    const TRect Box = Fg->LayerRect();
    TRSBitmap Dst(200, 200, TRSPixelFormat::rs24RGB);
    V.Paint(Dst, TResampleFilter::rfNone, TRSAntialiasMode::rsrNone);
    EXPECT_EQ(Fg->LayerRect(), Box);
    EXPECT_DOUBLE_EQ(Fg->PosXD(), 60);
    EXPECT_DOUBLE_EQ(Fg->PosYD(), 70);
    const TRSDrawingInfo D = Fg->DrawingInfo();
    EXPECT_EQ(D.WidthDst, 63); // Round(50 cos 30 + 40 sin 30)
    EXPECT_EQ(D.HeightDst, 60);

    WritePPM(*Fg->GetBitmap(), Dir.File("fg.ppm"));
    // ImageMagick samples on our grid: the source centre (25, 20) (pixel centres at +0.5)
    // goes to the middle of a 63 x 60 viewport, as our turned view centres it.
    ASSERT_EQ(
        Convert({Dir.File("fg.ppm"), "-background", "black", "-virtual-pixel", "background", "-interpolate",
                 "nearest-neighbor", "-filter", "point", "-define", "distort:viewport=63x60+0+0", "-distort",
                 "SRT", "25,20 1 -30 31.5,30", "+repage", "-depth", "8", Dir.File("rot.ppm")}),
        0);
    TRSBitmap Ref;
    ASSERT_TRUE(test::ReadPPM(Dir.File("rot.ppm"), Ref));
    ASSERT_EQ(Ref.Width(), D.WidthDst);
    ASSERT_EQ(Ref.Height(), D.HeightDst);
    int64_t n = 0, good = 0;
    for (int32_t y = 0; y < Ref.Height(); ++y)
        for (int32_t x = 0; x < Ref.Width(); ++x) {
            const TRGB a = Dst.GetPixels_rs24RGB(D.XDst + x, D.YDst + y), b = Ref.GetPixels_rs24RGB(x, y);
            ++n;
            good += std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
        }
    EXPECT_GE(double(good) / double(n), 0.99) << good << " of " << n;
}

TEST(ImageLayerTurn, FortyFiveDegreesOfASquareDrawAt141AndPutTheBoxBack) {
    TFakeLayerOwner V;
    V.AddImage(300, 300);
    auto* L = V.AddImage(100, 100);
    L->SetBounds(50, 50, 100, 100);
    L->SetRotate(45);
    int32_t SeenW = 0, SeenH = 0, SeenLayerW = 0;
    V.OnBeforeDrawLayer = [&](TRSBitmap* B, int32_t Index) {
        if (Index != 1)
            return;
        SeenW = B->Width();
        SeenH = B->Height();
        SeenLayerW = L->Width();
    };
    TRSBitmap Dst(300, 300, TRSPixelFormat::rs24RGB);
    V.Paint(Dst);
    EXPECT_EQ(SeenW, 141);
    EXPECT_EQ(SeenH, 141);
    EXPECT_EQ(SeenLayerW, 141); // the layer's explicit size while it paints
    EXPECT_EQ(L->LayerRect(), (TRect{50, 50, 150, 150}));
    EXPECT_TRUE(L->ImageDrawingIsRotated());
    // The hit test follows the turned square: its top corner is in, the box corner is out.
    EXPECT_TRUE(L->PointOverLayer(100, 35, true, 0));
    EXPECT_FALSE(L->PointOverLayer(52, 52, true, 0));

    // A failure while painting leaves the box as it was.
    V.OnBeforeDrawLayer = [](TRSBitmap*, int32_t) { throw std::runtime_error("drawing failed"); };
    EXPECT_THROW(V.Paint(Dst), std::runtime_error);
    EXPECT_EQ(L->LayerRect(), (TRect{50, 50, 150, 150}));
    EXPECT_DOUBLE_EQ(L->PosXD(), 50);
}

TEST(ImageLayerTurn, FilteredTurnCutsTheCornersByItsAlpha) {
    TFakeLayerOwner V;
    auto* Bg = V.AddImage(100, 100);
    Bg->GetBitmap()->Fill(static_cast<double>(clWhite));
    auto* L = V.AddImage(40, 40);
    L->GetBitmap()->Fill(static_cast<double>(clBlack));
    L->SetBounds(30, 30, 40, 40);
    L->SetRotate(45);
    TRSBitmap Dst(100, 100, TRSPixelFormat::rs24RGB);
    V.Paint(Dst, TResampleFilter::rfNone, TRSAntialiasMode::rsrBilinear);
    EXPECT_EQ(Dst.GetPixels_rs24RGB(50, 50), (TRGB{0, 0, 0}));       // the middle is the layer
    EXPECT_EQ(Dst.GetPixels_rs24RGB(25, 25), (TRGB{255, 255, 255})); // the cut corner shows the white below
    EXPECT_FALSE(L->GetBitmap()->HasAlphaChannel());                 // painting added nothing to the layer
    EXPECT_EQ(L->LayerRect(), (TRect{30, 30, 70, 70}));
}

// A turned layer draws only the columns the destination can show. The same layer painted
// with a before-draw handler (which sees the whole turned picture, so every column is made)
// must give the same pixels: at every zoom, scroll and filter, for a layer that reaches out of
// the destination on every side, with and without alpha. (The background layer sets the
// image area and stays hidden: a handler also changes the way it is drawn.)
TEST(ImageLayerTurn, PaintingOnlyTheShownColumnsChangesNoPixel) {
    struct Case {
        double Zoom;
        int32_t ViewX, ViewY;
        double Angle;
        TResampleFilter Filter;
        bool Alpha;
        int32_t X, Y; // the layer's place: inside the destination's width at small zooms
    } cases[] = {
        {100, 0, 0, 30, TResampleFilter::rfNone, true, -30, 40},
        {100, 37, 11, -17.5, TResampleFilter::rfNone, false, -30, 40},
        {27, 0, 0, 135, TResampleFilter::rfNone, true, -30, 40},
        {50, 13, 7, 200, TResampleFilter::rfNone, true, -30, 40},
        {250, 120, 90, 45, TResampleFilter::rfNone, true, -30, 40},
        {250, 333, 20, 90, TResampleFilter::rfNone, false, -30, 40},
        {33, 0, 0, 60, TResampleFilter::rfFastLinear, true, -30, 40},
        {170, 41, 3, 10, TResampleFilter::rfFastLinear, true, -30, 40},
        {75, 5, 5, -120, TResampleFilter::rfFastLinear, false, -30, 40},
        {27, 0, 0, 33, TResampleFilter::rfNone, true, 60, 30},
        {41, 3, 0, -71, TResampleFilter::rfNone, false, 40, 10},
        {50, 0, 0, 150, TResampleFilter::rfNone, true, 30, 20},
        {60, 2, 9, 7.5, TResampleFilter::rfNone, true, 20, 20},
    };
    for (const Case& c : cases) {
        TFakeLayerOwner V;
        V.Zoom = c.Zoom;
        V.ViewX_ = c.ViewX;
        V.ViewY_ = c.ViewY;
        auto* Bg = V.AddImage(240, 180);
        Bg->SetVisible(false);
        auto* L = V.AddImage(170, 120);
        FillPattern(*L->GetBitmap(), 2);
        if (c.Alpha) {
            TRSBitmap* A = L->GetBitmap()->AlphaChannel();
            for (int32_t y = 0; y < A->Height(); ++y)
                for (int32_t x = 0; x < A->Width(); ++x)
                    A->SetPixels_rs8(x, y, static_cast<uint8_t>((x * 5 + y * 3) & 255));
            A->SetFull(false);
        }
        L->SetBounds(c.X, c.Y, 170, 120);
        L->SetRotate(c.Angle);
        L->SetOpacity(0.8);
        TRSBitmap Shown(160, 110, TRSPixelFormat::rs24RGB), Whole(160, 110, TRSPixelFormat::rs24RGB);
        Shown.Fill(static_cast<double>(clGreen));
        Whole.Fill(static_cast<double>(clGreen));
        V.Paint(Shown, c.Filter);
        V.OnBeforeDrawLayer = [](TRSBitmap*, int32_t) {};
        V.Paint(Whole, c.Filter);
        EXPECT_EQ(test::Snapshot(Shown), test::Snapshot(Whole))
            << "zoom " << c.Zoom << " view " << c.ViewX << "," << c.ViewY << " angle " << c.Angle;
    }
}

// A before-draw handler that gives the turned layer a new picture of the same size (new
// memory) is followed: the paint shows the new picture, read from its own rows (the sanitizer
// build reports a read of the freed one).
TEST(ImageLayerTurn, AHandlerThatReplacesThePictureIsFollowed) {
    auto paint = [](bool ReplaceWhilePainting) {
        TFakeLayerOwner V;
        V.Zoom = 50;
        V.AddImage(240, 180)->SetVisible(false);
        auto* L = V.AddImage(170, 120);
        TRSBitmap Later(170, 120, TRSPixelFormat::rs24RGB);
        FillPattern(Later, 9);
        FillPattern(*L->GetBitmap(), ReplaceWhilePainting ? 2 : 9);
        L->SetBounds(20, 20, 170, 120);
        L->SetRotate(33);
        V.OnBeforeDrawLayer = [&](TRSBitmap*, int32_t Index) {
            if (Index == 1 && ReplaceWhilePainting)
                L->GetBitmap()->Assign(&Later);
        };
        TRSBitmap Dst(160, 110, TRSPixelFormat::rs24RGB);
        Dst.Fill(static_cast<double>(clGreen));
        V.Paint(Dst);
        return test::Snapshot(Dst);
    };
    EXPECT_EQ(paint(true), paint(false));
}

TEST(ImageLayerBlend, EveryOperationAgreesWithTheRenderer) {
    for (int op = 0; op < TRSRenderOperationCount; ++op) {
        TFakeLayerOwner V;
        auto* Bg = V.AddImage(64, 48);
        FillPattern(*Bg->GetBitmap(), 10);
        auto* L = V.AddImage(40, 30);
        FillPattern(*L->GetBitmap(), 11);
        L->GetBitmap()->AlphaFill(0, 255, TRSGradientDir::gdVertical);
        L->SetBounds(10, 5, 40, 30);
        L->SetOperation(static_cast<TRSRenderOperation>(op));
        L->SetOpacity(0.7);
        L->SetTransparency(200);

        TRSBitmap Dst(64, 48, TRSPixelFormat::rs24RGB);
        L->SetVisible(false);
        V.Paint(Dst);
        TRSBitmap Ref;
        Ref.Assign(&Dst);
        L->GetBitmap()->RenderToTRSBitmapEx(&Ref, 10, 5, 40, 30, 0, 0, 40, 30, true, 200,
                                            TResampleFilter::rfNone, static_cast<TRSRenderOperation>(op),
                                            0.7);
        L->SetVisible(true);
        V.Paint(Dst);
        EXPECT_EQ(test::UsedRowBytes(Dst), test::UsedRowBytes(Ref)) << "operation " << op;
    }
}

TEST(ImageLayerBorder, WidthThreeAtZoom100CoversTheBoxAndOneMore) {
    TFakeLayerOwner V;
    auto* Bg = V.AddImage(60, 60);
    Bg->GetBitmap()->Fill(static_cast<double>(clWhite));
    auto* L = V.AddImage(20, 10);
    L->GetBitmap()->Fill(static_cast<double>(clLime));
    L->SetBounds(10, 20, 20, 10);
    L->SetBorderColor(clRed);
    L->SetBorderWidth(3);
    TRSBitmap Dst(60, 60, TRSPixelFormat::rs24RGB);
    V.Paint(Dst);
    const TRGB Red{0, 0, 255}, Lime{0, 255, 0}, White{255, 255, 255};
    struct Case {
        int32_t x, y;
        TRGB c;
    } cases[] = {{10, 20, Red}, {12, 22, Red},   {13, 23, Lime}, {27, 27, Lime}, {28, 25, Red},
                 {30, 30, Red}, {31, 25, White}, {9, 25, White}, {20, 31, White}};
    for (const Case& c : cases)
        EXPECT_EQ(Dst.GetPixels_rs24RGB(c.x, c.y), c.c) << c.x << "," << c.y;
}

} // namespace image_layer_paint_test
} // namespace rs

namespace rs {
namespace image_layer_paint_test {

TEST(ImageLayerMagnifier, ShowsTheBackgroundUnderItsCentreEnlarged) {
    TFakeLayerOwner V;
    auto* Bg = V.AddImage(100, 100);
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 100; ++x)
            Bg->GetBitmap()->SetPixels_rs24RGB(x, y,
                                               TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7});
    auto* M = V.AddImage(20, 20);
    M->SetBounds(40, 40, 20, 20);
    M->SetBorderColor(clNone);
    M->Magnify() =
        TRSLayerMagnification{true, 2.0, TRSMagnifyStyle::rsmRectangle, TRSMagnifySource::rsmBackgroundLayer};
    TRSBitmap Dst(100, 100, TRSPixelFormat::rs24RGB);
    V.Paint(Dst);
    // The view rectangle (45, 45)-(55, 55) of the background, 11 x 11 pixels, on 20 x 20.
    EXPECT_EQ(Dst.GetPixels_rs24RGB(40, 40), (TRGB{45, 45, 7}));
    EXPECT_EQ(Dst.GetPixels_rs24RGB(59, 59), (TRGB{55, 55, 7}));
    EXPECT_EQ(Dst.GetPixels_rs24RGB(39, 39), (TRGB{39, 39, 7})); // the background around it

    // Moved where its part would leave the background, it keeps what it showed.
    M->SetBounds(-15, -15, 20, 20);
    V.Paint(Dst);
    EXPECT_EQ(M->GetBitmap()->GetPixels_rs24RGB(0, 0), (TRGB{45, 45, 7}));

    // The ellipse style shows only the ellipse.
    M->SetBounds(40, 40, 20, 20);
    M->Magnify().Style = TRSMagnifyStyle::rsmEllipse;
    Dst.Fill(static_cast<double>(clWhite));
    V.Paint(Dst);
    EXPECT_EQ(Dst.GetPixels_rs24RGB(40, 40), (TRGB{40, 40, 7})); // corner: background
    EXPECT_EQ(Dst.GetPixels_rs24RGB(50, 50), M->GetBitmap()->GetPixels_rs24RGB(10, 10));
}

} // namespace image_layer_paint_test
} // namespace rs

namespace rs {
namespace image_layer_paint_test {

TEST(ImageLayerCanvas, DrawToCanvasRendersAtTheAskedSizeWithAlpha) {
    TRSImageLayer L(nullptr, 10, 10);
    L.GetBitmap()->Fill(static_cast<double>(clBlue));
    L.GetBitmap()->AlphaFill(255, false);
    L.GetBitmap()->AlphaFillRect(0, 0, 4, 9, 0, false); // left half transparent
    TBitmap Canvas(30, 20, TPixelFormat::pf24bit);
    Canvas.Canvas()->Brush().SetColor(clWhite);
    Canvas.Canvas()->FillRect(TRect{0, 0, 30, 20});
    L.DrawToCanvas(*Canvas.Canvas(), 20, 20, false);
    EXPECT_EQ(Canvas.Canvas()->Pixels(2, 10), clWhite); // transparent part
    EXPECT_EQ(Canvas.Canvas()->Pixels(15, 10), clBlue);
    EXPECT_EQ(Canvas.Canvas()->Pixels(25, 10), clWhite); // beyond the 20 pixels drawn
}

} // namespace image_layer_paint_test
} // namespace rs
