// What the view draws over the image, grabbed from the shown window: the pixel grid at
// 800 % with its highlighted pixel, guide lines, snap points, zone cursors and the rubber
// band of a polygon, each checked at the pixels that matter and against a golden PNG.
#include <gtest/gtest.h>

#include "golden_png.h"
#include "graphics.h"
#include "offscreen_view.h"
#include "qtapp.h"
#include "required_tool.h"
#include "rssettings.h"
#include "x_window_shot.h"
#include "xvfb_rerun.h"

namespace rs {
namespace view_overlays_test {

uint32_t Px(const TBitmap& B, int X, int Y) {
    const uint8_t* p = B.ScanLine(Y) + 3 * X;
    return p[0] | p[1] << 8 | p[2] << 16;
}

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0;

class Overlays : public test::TCodecsStartedTest {
  protected:
    // A shown view W x H without border and bars, a white image of ImgW x ImgH at (0, 0).
    std::unique_ptr<TRastrumView> Shown(int32_t W, int32_t H, int32_t ImgW, int32_t ImgH) {
        auto v = TRastrumView::Create();
        v->SetBorderStyle(TBorderStyle::bsNone);
        v->SetScrollBars(TScrollStyle::ssNone);
        v->SetCenter(false);
        v->SetBackground(TColor(0x00C0C0C0));
        v->SetBounds(0, 0, W, H);
        v->RSBitmap()->Allocate(ImgW, ImgH, TRSPixelFormat::rs24RGB);
        v->RSBitmap()->Fill(static_cast<double>(0xFFFFFF));
        v->Show();
        v->Update();
        ProcessGuiEvents(30);
        return v;
    }
    // The window's picture (on an X display also the server's own, which must agree).
    static void Grab(TRastrumView& V, TBitmap& Shot) {
        V.RepaintNow();
        ProcessGuiEvents(20);
        V.GrabClient(Shot);
        test::ExpectXShotEquals(V.WindowId(), Shot);
    }
};

TEST_F(Overlays, PixelGridAt800WithHighlightedPixel) {
    auto v = Shown(80, 60, 8, 6);
    v->SetZoom(800);
    v->SetDisplayGridKind(TRSGridKind::rsdgPixelGrid);
    TBitmap shot;
    Grab(*v, shot);
    // Inverted white on every 8th column and row of the image, white inside the pixels.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Px(shot, 8 * i, 20), kBlack) << i;
        EXPECT_EQ(Px(shot, 8 * i + 4, 21), kWhite) << i;
    }
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(Px(shot, 20, 8 * j), kBlack) << j;
    // Outside the image the background stays.
    EXPECT_EQ(Px(shot, 70, 20), 0xC0C0C0u);
    test::ExpectMatchesGolden(shot, "view/overlay_pixelgrid.png", 0, 0.0);

    // Grid layer: the highlighted pixel's rounded outline in red, 2 wide.
    v->SetHighlightedPixel(TPoint{3, 2});
    Grab(*v, shot);
    // The pen of 2 straddles the pixel's edges: rows 15 and 16 above it, columns 23 and 24
    // left of it; the pixel's middle stays white.
    EXPECT_EQ(Px(shot, 28, 15), 0xFF0000u);
    EXPECT_EQ(Px(shot, 28, 16), 0xFF0000u);
    EXPECT_EQ(Px(shot, 23, 20), 0xFF0000u);
    EXPECT_EQ(Px(shot, 28, 20), kWhite);
    test::ExpectMatchesGolden(shot, "view/overlay_pixelgrid_highlight.png", 0, 0.0);

    // (-1, -1) draws no highlight; below the threshold there is no grid.
    v->SetHighlightedPixel(TPoint{-1, -1});
    Grab(*v, shot);
    EXPECT_NE(Px(shot, 28, 17), 0xFF0000u);
    v->SetZoom(200);
    Grab(*v, shot);
    EXPECT_EQ(Px(shot, 8, 3), kWhite);
    EXPECT_EQ(Px(shot, 0, 3), kWhite);
}

// A stroke repaints only its own rectangle; the rest of the back buffer keeps the picture,
// so the next whole expose (a dialog closing over the view) shows the image, not the
// background alone.
TEST_F(Overlays, PartialUpdateKeepsThePictureOutsideItsRectangle) {
    auto v = Shown(80, 60, 40, 30);
    TBitmap shot;
    Grab(*v, shot);
    ASSERT_EQ(Px(shot, 30, 20), kWhite);
    for (int y = 10; y < 14; ++y)
        for (int x = 10; x < 14; ++x)
            std::fill_n(static_cast<uint8_t*>(v->RSBitmap()->GetScanLine(y)) + 3 * x, 3, uint8_t{0});
    v->UpdateRect(TRect{10, 10, 14, 14}, true);
    ProcessGuiEvents(20);
    v->InvalidateClient();
    Grab(*v, shot);
    EXPECT_EQ(Px(shot, 12, 12), kBlack);
    EXPECT_EQ(Px(shot, 30, 20), kWhite);
    EXPECT_EQ(Px(shot, 5, 25), kWhite);
    EXPECT_EQ(Px(shot, 70, 50), 0xC0C0C0u);
}

TEST_F(Overlays, AutoGridFollowsTheZoomThreshold) {
    auto v = Shown(80, 60, 8, 6);
    v->SetDisplayGridKind(TRSGridKind::rsdgAuto);
    const int32_t threshold = GetGlobalSettings()->MinZoomDisplayGrid();
    v->SetZoom(threshold);
    EXPECT_EQ(v->DisplayGridKindInEffect(), TRSGridKind::rsdgPixelGrid);
    v->SetZoom(threshold - 1);
    // Without rulers: guide lines.
    EXPECT_EQ(v->DisplayGridKindInEffect(), TRSGridKind::rsdgGuideLines);
}

TEST_F(Overlays, GuideLines) {
    auto v = Shown(160, 120, 160, 120);
    v->SetDisplayGridKind(TRSGridKind::rsdgGuideLines);
    TBitmap shot;
    Grab(*v, shot);
    // Five guides on a 160 x 120 client: 5 x 160 / 120 = 7 vertical lines (every 20 pixels),
    // 5 horizontal ones (every 20 pixels).
    for (int i = 1; i <= 7; ++i)
        EXPECT_EQ(Px(shot, 20 * i, 7), kBlack) << i;
    for (int j = 1; j <= 5; ++j)
        EXPECT_EQ(Px(shot, 7, 20 * j), kBlack) << j;
    EXPECT_EQ(Px(shot, 7, 7), kWhite);
    EXPECT_EQ(Px(shot, 7, 130 - 20), kWhite);
    test::ExpectMatchesGolden(shot, "view/overlay_guidelines.png", 0, 0.0);
    // Drawn over the composed image only: the back buffer keeps the image.
    EXPECT_EQ(static_cast<const uint8_t*>(v->BackBufferRS().GetScanLine(7))[3 * 20], 0xFF);
}

TEST_F(Overlays, SnapPoints) {
    auto v = Shown(60, 50, 60, 50);
    v->SetDisplayGridKind(TRSGridKind::rsdgSnapPoints);
    TBitmap shot;
    Grab(*v, shot);
    // A dot at every multiple of 10 past the border, inside the image.
    int dots = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            if (Px(shot, x, y) == kBlack) {
                ++dots;
                EXPECT_EQ(x % 10, 0);
                EXPECT_EQ(y % 10, 0);
            }
    EXPECT_EQ(dots, 5 * 4); // x 10..50, y 10..40
    test::ExpectMatchesGolden(shot, "view/overlay_snappoints.png", 0, 0.0);
    // Not below a distance of 5.
    v->SetLayersSnapDist(4);
    Grab(*v, shot);
    EXPECT_EQ(Px(shot, 10, 10), kWhite);
}

TEST_F(Overlays, ZoneCursorSizes) {
    auto v = Shown(100, 100, 100, 100);
    v->SetZoneCursorSize(40);
    EXPECT_EQ(v->ZoneCursorSize(), 40);
    EXPECT_EQ(v->CurrentZoneCursorSize(), (TSize{40, 40}));
    v->SetZoneCursorSize(300020);
    EXPECT_EQ(v->ZoneCursorSize(), 300020);
    EXPECT_EQ(v->CurrentZoneCursorSize(), (TSize{30, 20}));

    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf24bit);
    b.SetSize(100, 100);
    TCanvas& c = *b.Canvas();
    const TPoint mid{50, 50};
    struct TCase {
        TRSCursorShape Shape;
        int32_t Size;
        TRect Want;
    } cases[] = {
        // 5 x 5: only the cross of half-length 13 (its box is inside it).
        {TRSCursorShape::rscsCircle, 5, TRect{37, 37, 64, 64}},
        // 100 bitmap pixels at 50 %: 50, cross 13 inside the box.
        {TRSCursorShape::rscsCircle, 50, TRect{26, 26, 75, 75}},
        // 30 at 100 %: cross of half-length 11 inside the box.
        {TRSCursorShape::rscsRectangle, 30, TRect{36, 36, 65, 65}},
        {TRSCursorShape::rscsRoundRect, 30, TRect{36, 36, 65, 65}},
        {TRSCursorShape::rscsDefault, 30, TRect{0, 0, 0, 0}},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Size);
        EXPECT_EQ(v->PaintZoneCursor(c, k.Shape, mid, k.Size, k.Size, true), k.Want);
    }
    // A centre outside the client draws nothing.
    EXPECT_EQ(v->PaintZoneCursor(c, TRSCursorShape::rscsCircle, TPoint{150, 50}, 30, 30, true),
              (TRect{0, 0, 0, 0}));

    // In the window, at zoom 50, a 100-pixel circle: size 50, its cross of half-length 11...
    v->SetZoom(50);
    v->SetZoneCursor(TRSCursorShape::rscsCircle);
    v->SetZoneCursorSize(100);
    v->SetZoneCursorPos(TPoint{50, 50});
    TBitmap shot;
    Grab(*v, shot);
    EXPECT_EQ(v->LastZoneCursorRect(), (TRect{26, 26, 75, 75}));
    test::ExpectMatchesGolden(shot, "view/overlay_zonecursor.png", 0, 0.0);
    // ...and a tool's own cursor replaces it until reset.
    v->SetCurrentZoneCursor(TRSCursorShape::rscsRectangle, 60, 0);
    Grab(*v, shot);
    EXPECT_EQ(v->LastZoneCursorRect(), (TRect{36, 36, 65, 65}));
    v->SetCurrentZoneCursor(TRSCursorShape::rscsDefault, 0, 0);
    EXPECT_EQ(v->CurrentZoneCursor(), TRSCursorShape::rscsCircle);
}

TEST_F(Overlays, PolygonRubberBand) {
    auto v = Shown(80, 60, 40, 30);
    v->SetZoom(200);
    // From the pointer (70, 50) to the last point (10, 5), at (20, 10) on the screen: the
    // image inverted along the line, its last pixel left out.
    v->SetPolygonRubberBand(true, TPoint{10, 5}, TPoint{70, 50});
    TBitmap shot;
    Grab(*v, shot);
    EXPECT_EQ(Px(shot, 70, 50), kBlack);
    EXPECT_EQ(Px(shot, 45, 30), kBlack);
    EXPECT_EQ(Px(shot, 25, 14), kBlack);
    EXPECT_EQ(Px(shot, 20, 10), kWhite);
    EXPECT_EQ(Px(shot, 45, 20), kWhite);
    test::ExpectMatchesGolden(shot, "view/overlay_rubberband.png", 0, 0.0);
    v->SetPolygonRubberBand(false, TPoint{}, TPoint{});
    Grab(*v, shot);
    EXPECT_EQ(Px(shot, 45, 30), kWhite);
}

// The overlays, playback and navigator tests once more as a real X client on a virtual
// display.
TEST(ViewOverlaysOnX, UnderAVirtualDisplay) {
    RS_REQUIRE_TOOLS("import");
    test::RerunUnderXvfb("Overlays.*:ViewPlayback.*:Navigator.*", "RS_VIEW_CHILD_RUN",
                         "-screen 0 1280x1024x24", {{"QT_STYLE_OVERRIDE", "Fusion"}});
}

} // namespace view_overlays_test
} // namespace rs
