// Conversions through the current layer, and the scroll bars of a shown view: which bars
// show, their range, page and position after zooming, scrolling and resizing, and the thumb
// moving the view.
#include <gtest/gtest.h>

#include "offscreen_view.h"
#include "qtapp.h"
#include "rsmath.h"
#include "rsxlayers.h"

namespace rs {
namespace view_scroll_test {

// A 300 x 200 image, not centred, with layer 1 showing a 100 x 80 bitmap in a box of
// 50 x 40 at (30, 20).
std::unique_ptr<TRastrumView> ViewWithHalfSizeLayer(double Zoom) {
    auto v = test::OffscreenView(300, 200);
    v->SetCenter(false);
    v->RSBitmap()->Allocate(300, 200, TRSPixelFormat::rs24RGB);
    auto l = std::make_unique<TRSImageLayer>(v.get(), 100, 80);
    l->SetBounds(30, 20, 50, 40);
    v->LayersAdd(std::move(l));
    v->SetZoom(Zoom);
    v->Update();
    return v;
}

TEST(ViewCoordinates, CurrentLayerConversions) {
    struct TCase {
        double Zoom;
        int32_t Scr, BmpX, BmpY; // client x = y = Scr
    } cases[] = {
        {100, 30, 0, 20},   // the left edge; y 30 lies 10 box rows, 20 layer rows, in
        {100, 55, 50, 70},  // half a box pixel is one layer pixel: x 25 -> 50, y 35 -> 70
        {100, 79, 98, 118}, // the right edge column (y beyond the box keeps scaling)
        {200, 60, 0, 20},   // at 200 the box starts at 60, 40
        {200, 110, 50, 70},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Scr);
        SCOPED_TRACE(c.Zoom);
        auto v = ViewWithHalfSizeLayer(c.Zoom);
        v->SetLayersCurrent(1);
        ASSERT_EQ(v->LayersCurrent(), 1);
        EXPECT_EQ(v->XScr2Bmp(c.Scr, true), c.BmpX);
        EXPECT_EQ(v->YScr2Bmp(c.Scr, true), c.BmpY);
        // Back to the client: the first client pixel of that layer pixel.
        EXPECT_EQ(v->XScr2Bmp(v->XBmp2Scr(c.BmpX, true), true), c.BmpX);
        // The view's own conversion ignores the layer.
        EXPECT_EQ(v->XScr2Bmp(c.Scr, false), TruncToInt32(c.Scr * 100 / c.Zoom));
    }
    // Layer 0 current: its box is the image, so both conversions agree.
    auto v = ViewWithHalfSizeLayer(200);
    v->SetLayersCurrent(0);
    for (int32_t x : {0, 1, 77, 301})
        EXPECT_EQ(v->XScr2Bmp(x, true), v->XScr2Bmp(x, false));
}

// A view W x H with both bars allowed, shown, over an ImgW x ImgH image.
std::unique_ptr<TRastrumView> ShownView(int32_t W, int32_t H, int32_t ImgW, int32_t ImgH) {
    auto v = TRastrumView::Create();
    v->SetBorderStyle(TBorderStyle::bsNone);
    v->SetScrollBars(TScrollStyle::ssBoth);
    v->SetBounds(0, 0, W, H);
    v->Show();
    ProcessGuiEvents(20);
    v->RSBitmap()->Allocate(ImgW, ImgH, TRSPixelFormat::rs24RGB);
    v->Update();
    ProcessGuiEvents(20);
    return v;
}

// The bar of one axis as the view set it: range 0..65535 scaled so that the whole extent
// (image area plus the largest origin, Span) fills it.
void ExpectBar(TRastrumView& v, TScrollBarKind K, int32_t Area, int32_t Span, int32_t Origin) {
    ASSERT_TRUE(v.ScrollBarShown(K));
    ASSERT_TRUE(v.ScrollBarEnabled(K));
    const double r = Span / 65535.0;
    EXPECT_EQ(v.ScrollBarMax(K), 65535);
    EXPECT_EQ(v.ScrollBarPage(K), TruncToInt32(Area / r));
    EXPECT_EQ(v.ScrollBarPosition(K), TruncToInt32(Origin / r));
}

class ScrollBars : public test::TCodecsStartedTest {};

TEST_F(ScrollBars, RangesPagesAndPositions) {
    const int32_t t = TCustomViewControl::ScrollBarThickness();
    auto v = ShownView(400, 300, 1000, 800);
    const int32_t aw = 400 - t, ah = 300 - t;
    EXPECT_EQ(v->ImageAreaWidth(), aw);
    EXPECT_EQ(v->ImageAreaHeight(), ah);
    // Both sides overflow at equal zooms: one extra column and row, 1001 x 801.
    int32_t mx, my;
    v->GetMaxViewXY(mx, my);
    EXPECT_EQ(mx, 1001 - aw);
    EXPECT_EQ(my, 801 - ah);
    ExpectBar(*v, TScrollBarKind::sbHorizontal, aw, 1001, 0);
    ExpectBar(*v, TScrollBarKind::sbVertical, ah, 801, 0);

    v->SetViewXY(300, 200);
    EXPECT_EQ(v->ViewX(), 300);
    ExpectBar(*v, TScrollBarKind::sbHorizontal, aw, 1001, 300);
    ExpectBar(*v, TScrollBarKind::sbVertical, ah, 801, 200);
    // Past the end the origin stops at the maximum.
    v->SetViewXY(5000, 5000);
    EXPECT_EQ(v->ViewX(), 1001 - aw);
    EXPECT_EQ(v->ViewY(), 801 - ah);
    ExpectBar(*v, TScrollBarKind::sbHorizontal, aw, 1001, 1001 - aw);

    // Zooming keeps the origin inside the new range, and the bars follow the new extent.
    for (double z : {50.0, 300.0}) {
        SCOPED_TRACE(z);
        v->SetZoom(z);
        ProcessGuiEvents(20);
        const int32_t w = TruncToInt32(1001 * z / 100), h = TruncToInt32(801 * z / 100);
        v->GetMaxViewXY(mx, my);
        EXPECT_EQ(mx, w - aw);
        EXPECT_EQ(my, h - ah);
        EXPECT_GE(v->ViewX(), 0);
        EXPECT_LE(v->ViewX(), mx);
        ExpectBar(*v, TScrollBarKind::sbHorizontal, aw, w, v->ViewX());
        ExpectBar(*v, TScrollBarKind::sbVertical, ah, h, v->ViewY());
    }

    // The thumb moves the view: position p stands for Round(p x span / 65535) pixels.
    v->SetZoom(100);
    v->SetViewXY(0, 0);
    v->ScrollMessage(TScrollBarKind::sbHorizontal, TScrollCode::scTrack, 32768);
    EXPECT_EQ(v->ViewX(), RoundToInt32(32768 * (1001 / 65535.0)));
}

TEST_F(ScrollBars, ResizingUntilTheImageFits) {
    auto v = ShownView(400, 300, 1000, 800);
    ASSERT_TRUE(v->ScrollBarShown(TScrollBarKind::sbHorizontal));
    v->SetViewXY(200, 100);
    v->SetBounds(0, 0, 1100, 900);
    ProcessGuiEvents(20);
    EXPECT_FALSE(v->ScrollBarShown(TScrollBarKind::sbHorizontal));
    EXPECT_FALSE(v->ScrollBarShown(TScrollBarKind::sbVertical));
    EXPECT_EQ(v->ViewX(), 0);
    EXPECT_EQ(v->ViewY(), 0);
    // Kept visible but inert when asked to.
    v->SetScrollBarsAlwaysVisible(true);
    ProcessGuiEvents(20);
    EXPECT_TRUE(v->ScrollBarShown(TScrollBarKind::sbHorizontal));
    EXPECT_FALSE(v->ScrollBarEnabled(TScrollBarKind::sbHorizontal));
    EXPECT_EQ(v->ScrollBarPage(TScrollBarKind::sbHorizontal), 0);
}

// Only the width overflows: no extra column (the height fits), no vertical bar, and the
// horizontal bar spans exactly the image width.
TEST_F(ScrollBars, OneAxisOverflowing) {
    auto v = ShownView(400, 300, 1000, 100);
    EXPECT_FALSE(v->ScrollBarShown(TScrollBarKind::sbVertical));
    EXPECT_EQ(v->ImageAreaWidth(), 400);
    ExpectBar(*v, TScrollBarKind::sbHorizontal, 400, 1000, 0);
}

} // namespace view_scroll_test
} // namespace rs
