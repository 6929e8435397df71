// The gradient bar: its table by worked numbers, the painted strip and grip, and the picks
// of the mouse at the ends, beyond them and in bars too short to pick in.
#include <gtest/gtest.h>

#include "graphics.h"
#include "rsgradientbar.h"
#include "tbitmap_pixels.h"

namespace rs::gradientbar_test {

using test::InkPixel;

TEST(GradientBar, TableByWorkedNumbers) {
    TRSGradientBar bar;
    EXPECT_EQ(bar.Gradient(0), 0xFFFFFF) << "entry 0 is EndColor";
    EXPECT_EQ(bar.Gradient(255), 0) << "entry 255 is BeginColor";

    bar.SetBeginColor(0xFFFFFF);
    bar.SetEndColor(0);
    EXPECT_EQ(bar.Gradient(128), 0x808080);
    EXPECT_EQ(bar.Gradient(255), 0xFFFFFF);

    // -1/255 x 255 truncates to 0: the whole table stays at the end colour.
    bar.SetBeginColor(0);
    bar.SetEndColor(0x010101);
    EXPECT_EQ(bar.Gradient(255), 0x010101);

    bar.SetBeginColor(MakeColor(200, 0, 0));
    bar.SetEndColor(MakeColor(0, 0, 100));
    bar.SetColorIndex(50);
    EXPECT_EQ(bar.RGB().r, 39);
    EXPECT_EQ(bar.RGB().b, 81);
}

TEST(GradientBar, ColorIndexIsKeptInTheTable) {
    TRSGradientBar bar;
    for (auto [in, kept] : {std::pair{-7, 0}, {0, 0}, {255, 255}, {256, 255}, {100000, 255}}) {
        bar.SetColorIndex(in);
        EXPECT_EQ(bar.ColorIndex(), kept) << in;
        EXPECT_EQ(bar.Color(), bar.Gradient(kept));
    }
}

TEST(GradientBar, PaintsWhiteOnTopBlackBelowWithTheGripAtTheTop) {
    TRSGradientBar bar;
    TBitmap pic(40, 300);
    bar.Paint(*pic.Canvas(), 40, 300);
    // The grip inverts its outline, rows -3..2 at index 0: row 2 (entry 1, 254) is inverted,
    // the rows inside keep their colour.
    EXPECT_EQ(InkPixel(pic, 20, 2).r, 1) << "the grip's outline";
    EXPECT_EQ(InkPixel(pic, 20, 1).r, 255);
    EXPECT_EQ(InkPixel(pic, 20, 3).r, 253);
    EXPECT_EQ(InkPixel(pic, 20, 150).r, 255 - static_cast<int>(150 * (255.0 / 299)));
    EXPECT_EQ(InkPixel(pic, 20, 299).r, 0);

    // Without the grip nothing is inverted.
    bar.SetMouseInteract({});
    bar.Paint(*pic.Canvas(), 40, 300);
    EXPECT_EQ(InkPixel(pic, 20, 2).r, 254);

    // Horizontal: white on the left.
    bar.SetDirection(TRSGradientDir::gdHorizontal);
    TBitmap wide(256, 10);
    bar.Paint(*wide.Canvas(), 256, 10);
    EXPECT_EQ(InkPixel(wide, 0, 5).r, 255);
    EXPECT_EQ(InkPixel(wide, 255, 5).r, 0);

    // One pixel high (vertical): nothing painted.
    bar.SetDirection(TRSGradientDir::gdVertical);
    TBitmap line(40, 1);
    line.Canvas()->Brush().SetColor(MakeColor(1, 2, 3));
    line.Canvas()->FillRect(TRect{0, 0, 40, 1});
    bar.Paint(*line.Canvas(), 40, 1);
    EXPECT_EQ(InkPixel(line, 5, 0).g, 2);
}

TEST(GradientBar, MousePicksWithinTheEnds) {
    TRSGradientBar bar;
    int changes = 0;
    bar.OnChange = [&](TObject*) { ++changes; };
    bar.MouseDown(TMouseButton::mbLeft, {}, 10, 299);
    EXPECT_EQ(bar.ColorIndex(), 255);
    bar.MouseMove(TShiftState{TShiftStateItem::ssLeft}, 10, -40);
    EXPECT_EQ(bar.ColorIndex(), 0);
    bar.MouseMove(TShiftState{TShiftStateItem::ssLeft}, 10, 900);
    EXPECT_EQ(bar.ColorIndex(), 255);
    bar.MouseMove(TShiftState{TShiftStateItem::ssLeft}, 10, 150);
    EXPECT_EQ(bar.ColorIndex(), static_cast<int>(150.0 / 299 * 255));
    bar.MouseUp(TMouseButton::mbLeft, {}, 10, 150);
    EXPECT_EQ(changes, 4);
    bar.MouseMove({}, 10, 10);
    EXPECT_EQ(changes, 4) << "no pick without the captured mouse";

    bar.SetMouseInteract({});
    bar.MouseDown(TMouseButton::mbLeft, {}, 10, 0);
    EXPECT_EQ(changes, 4);

    // A bar one pixel long picks entry 0.
    TRSGradientBar flat;
    flat.SetBounds(TRect{0, 0, 40, 1});
    flat.MouseDown(TMouseButton::mbLeft, {}, 10, 0);
    EXPECT_EQ(flat.ColorIndex(), 0);
    EXPECT_NO_THROW(flat.Color());
}

} // namespace rs::gradientbar_test
