// The HSV box: its picture against an independent computation, the inverting markers, the
// setters' limits and the mouse picks, also at the edges and in boxes too small to pick in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics.h"
#include "hsvbox.h"
#include "required_tool.h"
#include "rscolorconv.h"
#include "rstheme.h"
#include "syscolors.h"
#include "tbitmap_pixels.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs::hsvbox_test {

using test::InkPixel;

std::vector<uint8_t> Bytes(const TBitmap& B) {
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < B.Height(); ++y) {
        const uint8_t* row = B.ScanLine(y);
        out.insert(out.end(), row, row + 3 * B.Width());
    }
    return out;
}

struct Picks {
    THSVBox box;
    int changes = 0;
    Picks() {
        box.OnChange = [this](TObject*) { ++changes; };
    }
    void Press(int32_t X, int32_t Y) { box.MouseDown(TMouseButton::mbLeft, {}, X, Y); }
    void Move(int32_t X, int32_t Y) { box.MouseMove(TShiftState{TShiftStateItem::ssLeft}, X, Y); }
    void Release(int32_t X, int32_t Y) { box.MouseUp(TMouseButton::mbLeft, {}, X, Y); }
};

TEST(HSVBox, PictureEqualsAnIndependentComputationAtFourHues) {
    std::string python;
    ASSERT_TRUE(test::FoundPython("PIL.Image", python));
    test::TempDir dir;
    for (int32_t hue : {0, 120, 240, 300}) {
        THSVBox box;
        box.SetHue(hue);
        const std::vector<uint8_t> marked = Bytes(box.Picture());
        box.DrawMarkers(); // off: the bare square and bar
        const std::string ppm = dir.File("hsv" + std::to_string(hue) + ".ppm");
        test::WriteTBitmapPPM(box.Picture(), ppm);
        const TRGB gap = ColorToTRGB(GetThemedColor(&box, 0, clBtnFace, true, false));
        std::string out;
        EXPECT_EQ(test::RunToolCapture({python,
                                        std::string(RS_SOURCE_DIR) + "/tests/adjustdialogs/hsvbox_oracle.py",
                                        ppm, std::to_string(hue), "20", "5", std::to_string(gap.r),
                                        std::to_string(gap.g), std::to_string(gap.b)},
                                       out),
                  0)
            << "hue " << hue << ": " << out;
        box.DrawMarkers(); // on again: the picture as it was, byte for byte
        EXPECT_EQ(Bytes(box.Picture()), marked) << "hue " << hue;
        box.DrawMarkers();
        EXPECT_NE(Bytes(box.Picture()), marked) << "the markers are in the picture";
    }
}

TEST(HSVBox, NewBoxIsBlackAndSettersClampWithoutChangeEvents) {
    Picks p;
    EXPECT_EQ(p.box.Color(), 0);
    const TBitmap& pic = p.box.Picture();
    // Bottom row of the square black; its top-right pixel has value 99 (hue 0, saturation
    // of the last column: red).
    for (int32_t x : {0, 40, 79}) {
        const auto c = InkPixel(pic, x, 104);
        EXPECT_EQ(c.r + c.g + c.b, 0) << x;
    }
    const auto top = InkPixel(pic, 79, 0);
    EXPECT_EQ(top.r, 255);

    p.box.SetHue(400);
    EXPECT_EQ(p.box.Hue(), 359);
    p.box.SetHue(-3);
    EXPECT_EQ(p.box.Hue(), 0);
    p.box.SetSat(-5);
    EXPECT_EQ(p.box.Sat(), 0);
    p.box.SetVal(100);
    EXPECT_EQ(p.box.Val(), 99);
    p.box.SetSat(99);
    EXPECT_EQ(p.box.Color(), MakeColor(255, 0, 0));
    EXPECT_EQ(p.changes, 0);

    // A system colour stays one in Color; the channels hold its resolved value.
    p.box.SetColor(clBtnFace);
    EXPECT_EQ(p.box.Color(), clBtnFace);
    const TRGB face = ColorToTRGB(clBtnFace);
    EXPECT_EQ(p.box.Red(), face.r);
    EXPECT_EQ(p.box.Green(), face.g);
    EXPECT_EQ(p.box.Blue(), face.b);
    p.box.SetRGB(0, 0, 255);
    EXPECT_EQ(p.box.Hue(), 240);
    EXPECT_EQ(p.box.Sat(), 99);
    EXPECT_EQ(p.box.Val(), 99);
    EXPECT_EQ(p.changes, 0);
}

TEST(HSVBox, DragsPickAtTheEdgesAndTheGapPicksNothing) {
    Picks p; // square 0..79, gap 80..84, bar 85..104
    p.Press(0, 104);
    EXPECT_EQ(p.box.Sat(), 0);
    EXPECT_EQ(p.box.Val(), 0);
    p.Move(300, -50); // past the right and top edges: the square's corner
    EXPECT_EQ(p.box.Sat(), 99);
    EXPECT_EQ(p.box.Val(), 99);
    p.Release(300, -50);
    EXPECT_EQ(p.changes, 2);

    p.Press(90, 50);
    p.Move(90, -10);
    EXPECT_EQ(p.box.Hue(), 359) << "above the bar";
    p.Move(10, 500); // left of the bar and below it: the bar's bottom
    EXPECT_EQ(p.box.Hue(), 0);
    p.Release(10, 500);

    const int32_t before = p.changes;
    const TColor colour = p.box.Color();
    p.Press(82, 50);
    p.Move(20, 20);
    p.Release(20, 20);
    EXPECT_EQ(p.changes, before) << "a press in the gap and its drag pick nothing";
    EXPECT_EQ(p.box.Color(), colour);

    // Only the left button picks.
    p.box.MouseDown(TMouseButton::mbRight, {}, 10, 10);
    EXPECT_EQ(p.changes, before);
}

TEST(HSVBox, BoxesWithoutSquareOrHeightPickNothingAndNeverDivideByZero) {
    Picks p;
    p.box.SetHueBarWidth(100); // 100 + 5 = width: no square
    const std::vector<uint8_t> before = Bytes(p.box.Picture());
    p.Press(10, 10);
    p.Press(102, 10);
    EXPECT_EQ(p.changes, 0);
    EXPECT_EQ(p.box.GetColorAt(0, 0), p.box.Color());
    p.box.SetHueBarWidth(-1); // ignored
    EXPECT_EQ(p.box.HueBarWidth(), 100);
    EXPECT_EQ(Bytes(p.box.Picture()), before) << "nothing drawn into the square";

    // One pixel high: the picks give value and hue 0.
    Picks flat;
    flat.box.SetBounds(TRect{0, 0, 105, 1});
    flat.box.SetHue(200);
    flat.Press(40, 0);
    EXPECT_EQ(flat.box.Val(), 0);
    EXPECT_EQ(flat.box.Sat(), Round(40.0 / 79 * 99));
    flat.Release(40, 0);
    flat.Press(100, 0);
    EXPECT_EQ(flat.box.Hue(), 0);
    EXPECT_EQ(flat.changes, 2);
    TRGB black;
    HSVToRGB(black, 0, 0, 0);
    EXPECT_EQ(flat.box.GetColorAt(3, 0), RGBToColor(black));
}

TEST(HSVBox, GetColorAtFollowsTheSquare) {
    THSVBox box;
    box.SetHue(120);
    TRGB c;
    HSVToRGB(c, 120, 99, 99);
    EXPECT_EQ(box.GetColorAt(79, 0), RGBToColor(c));
    HSVToRGB(c, 120, Round(40.0 / 79 * 99), 99 - Round(52.0 / 104 * 99));
    EXPECT_EQ(box.GetColorAt(40, 52), RGBToColor(c));
    EXPECT_EQ(box.GetColorAt(90, 10), box.Color()) << "outside the square";
}

} // namespace rs::hsvbox_test
