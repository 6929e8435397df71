// The class library's bitmap and canvas over Qt: GDI pixel rules, storage, transforms.
#include "graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace rs {
namespace graphics_test {

// Device pixel colour of a 24-bit bitmap, read from its rows.
TColor At24(TBitmap& b, int x, int y) {
    // Reads the row bytes directly, so canvas transforms and clips play no part. The step of three
    // bytes makes it fit for pf24bit bitmaps alone.
    const uint8_t* p = b.ScanLine(y) + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

// The picture as text: '.' white, '#' black, 'r' red, 'b' blue, '?' anything else.
std::vector<std::string> Picture(TBitmap& b) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string r;
        for (int x = 0; x < b.Width(); ++x) {
            // Other formats go through Canvas()->Pixels, which follows the canvas transform and
            // clip. A pixel outside the clip reads as -1 and shows up as '?'.
            const TColor c =
                b.PixelFormat() == TPixelFormat::pf24bit ? At24(b, x, y) : b.Canvas()->Pixels(x, y);
            r += c == clWhite ? '.' : c == clBlack ? '#' : c == clRed ? 'r' : c == clBlue ? 'b' : '?';
        }
        rows.push_back(r);
    }
    return rows;
}

// One string with a line break after each row lets a failed comparison show up as a readable
// picture.
std::string Joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const auto& r : rows)
        s += r + "\n";
    return s;
}

// Bounding box of the pixels that are not white; empty when all are white.
TRect InkBox(TBitmap& b) {
    // The box starts inside out, so the first pixel found sets all four sides. Right and Bottom
    // are one past the last pixel, which lets the result compare directly with a Rect passed to a
    // drawing call.
    TRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (At24(b, x, y) != clWhite) {
                r.Left = std::min(r.Left, x);
                r.Top = std::min(r.Top, y);
                r.Right = std::max(r.Right, x + 1);
                r.Bottom = std::max(r.Bottom, y + 1);
            }
    return r.Left == INT32_MAX ? TRect() : r;
}

// Pixels near a colour (antialiased text reaches full colour only roughly).
int CountNear(TBitmap& b, TColor c, int tolerance) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor p = At24(b, x, y);
            // The tolerance holds for each channel by itself, and the three conditions add 1 or 0
            // to the count.
            n += std::abs(GetRValue(p) - GetRValue(c)) <= tolerance &&
                 std::abs(GetGValue(p) - GetGValue(c)) <= tolerance &&
                 std::abs(GetBValue(p) - GetBValue(c)) <= tolerance;
        }
    return n;
}

// The longest run of non-white pixels in one row.
int LongestInkRow(TBitmap& b) {
    int best = 0;
    for (int y = 0; y < b.Height(); ++y) {
        int run = 0;
        for (int x = 0; x < b.Width(); ++x) {
            // The run drops to 0 at a white pixel and starts afresh in each row, so ink that ends
            // one row and begins the next is not joined.
            run = At24(b, x, y) != clWhite ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

int CountColor(TBitmap& b, TColor c) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += At24(b, x, y) == c;
    return n;
}

// ----------------------------------------------------------------------------------------
// Exact pixel sets with the default pen (black, 1 pixel) and a red brush.

struct PixelCase {
    // A case is a bitmap of w x h pixels and its expected rows from the top down: h strings of w
    // characters, in the letters of Picture.
    const char* name;
    int w, h;
    std::function<void(TCanvas&)> draw;
    std::vector<std::string> expected;
};

class GraphicsPixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(GraphicsPixels, ExactPixels) {
    const PixelCase& c = GetParam();
    TBitmap b(c.w, c.h);
    TCanvas& cv = *b.Canvas();
    // The red brush shows more than fills: it also supplies the background colour that opaque dash
    // gaps take. Cases that need another brush change it in their own draw function.
    cv.Brush().SetColor(clRed);
    c.draw(cv);
    EXPECT_EQ(Joined(Picture(b)), Joined(c.expected)) << c.name;
}

const PixelCase kPixelCases[] = {
    {"FillRect fills exactly 4 x 3",
     8,
     5,
     [](TCanvas& c) { c.FillRect(Rect(0, 0, 4, 3)); },
     {"rrrr....", "rrrr....", "rrrr....", "........", "........"}},
    {"FillRect of an inverted rectangle draws nothing",
     6,
     3,
     [](TCanvas& c) { c.FillRect(Rect(4, 2, 1, 0)); },
     {"......", "......", "......"}},
    {"Rectangle: outline inside the box, interior filled",
     8,
     6,
     [](TCanvas& c) { c.Rectangle(1, 1, 6, 5); },
     {"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........"}},
    {"Rectangle with swapped corners",
     8,
     6,
     [](TCanvas& c) { c.Rectangle(6, 5, 1, 1); },
     {"........", ".#####..", ".#rrr#..", ".#rrr#..", ".#####..", "........"}},
    {"Rectangle with psClear fills the whole box",
     8,
     6,
     [](TCanvas& c) {
         c.Pen().SetStyle(TPenStyle::psClear);
         c.Rectangle(1, 1, 6, 5);
     },
     {"........", ".rrrrr..", ".rrrrr..", ".rrrrr..", ".rrrrr..", "........"}},
    {"Rectangle with bsClear draws the outline only",
     8,
     6,
     [](TCanvas& c) {
         c.Brush().SetStyle(TBrushStyle::bsClear);
         c.Rectangle(1, 1, 6, 5);
     },
     {"........", ".#####..", ".#...#..", ".#...#..", ".#####..", "........"}},
    {"Rectangle with a 3-pixel pen is centred on the outline",
     12,
     10,
     [](TCanvas& c) {
         // The outline runs on columns 2 to 9 and rows 2 to 7. A 3-pixel pen adds one pixel on
         // either side, so the ink reaches columns 1 to 10, outside the box that was given.
         c.Pen().SetWidth(3);
         c.Rectangle(2, 2, 10, 8);
     },
     {"............", ".##########.", ".##########.", ".##########.", ".###rrrr###.", ".###rrrr###.",
      ".##########.", ".##########.", ".##########.", "............"}},
    {"psInsideFrame keeps a wide pen inside the box",
     12,
     12,
     [](TCanvas& c) {
         // The same pen drawn inward: 3 of the 8 columns go to each side, which leaves 8 - 6 = 2
         // columns of red in the middle.
         c.Pen().SetWidth(3);
         c.Pen().SetStyle(TPenStyle::psInsideFrame);
         c.Rectangle(2, 2, 10, 10);
     },
     {"............", "............", "..########..", "..########..", "..########..", "..###rr###..",
      "..###rr###..", "..########..", "..########..", "..########..", "............", "............"}},
    {"Ellipse: symmetric, inside the box, touching its sides",
     12,
     8,
     [](TCanvas& c) { c.Ellipse(1, 1, 11, 8); },
     {"............", "...######...", "..#rrrrrr#..", ".#rrrrrrrr#.", ".#rrrrrrrr#.", ".#rrrrrrrr#.",
      "..#rrrrrr#..", "...######..."}},
    {"RoundRect with 4 x 4 corners",
     12,
     8,
     [](TCanvas& c) { c.RoundRect(1, 1, 11, 8, 4, 4); },
     {"............", "..########..", ".#rrrrrrrr#.", ".#rrrrrrrr#.", ".#rrrrrrrr#.", ".#rrrrrrrr#.",
      ".#rrrrrrrr#.", "..########.."}},
    {"LineTo leaves out the end point",
     10,
     6,
     [](TCanvas& c) {
         // Seven columns are drawn, 1 to 7, with the row rising by 3/7 a step: rows 1, 1, 2, 2, 3,
         // 3, 4. The point (8, 4) is left for the next LineTo to start on.
         c.MoveTo(1, 1);
         c.LineTo(8, 4);
     },
     {"..........", ".##.......", "...##.....", ".....##...", ".......#..", ".........."}},
    {"LineTo of zero length draws nothing",
     4,
     3,
     [](TCanvas& c) {
         // With the end point left out, a line from a point to itself has no pixel left to draw.
         c.MoveTo(1, 1);
         c.LineTo(1, 1);
     },
     {"....", "....", "...."}},
    {"Wide lines are centred with round ends",
     12,
     7,
     [](TCanvas& c) {
         // Unlike a 1-pixel line, a wide one does include its end: the ink goes one pixel past
         // both points, from column 1 to 10.
         c.Pen().SetWidth(3);
         c.MoveTo(2, 3);
         c.LineTo(9, 3);
     },
     {"............", "............", ".##########.", ".##########.", ".##########.", "............",
      "............"}},
    {"Polyline: each segment without its end point, the last point too",
     8,
     6,
     [](TCanvas& c) {
         // The last segment runs from (5, 4) towards (2, 4) and stops at column 3, as a LineTo
         // would.
         const TPoint p[] = {{1, 1}, {5, 1}, {5, 4}, {2, 4}};
         c.Polyline(p, 4);
     },
     {"........", ".#####..", ".....#..", ".....#..", "...###..", "........"}},
    {"Polygon: outline closed, interior filled",
     8,
     6,
     [](TCanvas& c) {
         // Polygon corners are pixels of the outline, so (6, 4) is drawn. Rectangle treats its
         // right and bottom values as the first column and row outside.
         const TPoint p[] = {{1, 1}, {6, 1}, {6, 4}, {1, 4}};
         c.Polygon(p, 4);
     },
     {"........", ".######.", ".#rrrr#.", ".#rrrr#.", ".######.", "........"}},
    {"Polygon with psClear fills the left and top edges, not the right and bottom ones",
     8,
     6,
     [](TCanvas& c) {
         // Without an outline the fill is half open: columns 1 to 5 and rows 1 to 3. Polygons that
         // share an edge therefore do not paint it twice.
         c.Pen().SetStyle(TPenStyle::psClear);
         const TPoint p[] = {{1, 1}, {6, 1}, {6, 4}, {1, 4}};
         c.Polygon(p, 4);
     },
     {"........", ".rrrrr..", ".rrrrr..", ".rrrrr..", "........", "........"}},
    {"Arc from the right to the left point draws the upper half",
     12,
     10,
     [](TCanvas& c) { c.Arc(1, 1, 11, 9, 11, 5, 1, 5); },
     {"............", "....####....", "..##....##..", ".#........#.", ".#........#.", ".#........#.",
      "............", "............", "............", "............"}},
    {"Dashes of a 1-pixel pen: 18 on, 6 off; dots: 3 on, 3 off",
     30,
     3,
     [](TCanvas& c) {
         // Transparent mode leaves the gaps white. In opaque mode they would take the red of the
         // brush, as the next case shows.
         c.SetBkMode(TBackgroundMode::TRANSPARENT);
         c.Pen().SetStyle(TPenStyle::psDash);
         c.MoveTo(0, 0);
         c.LineTo(30, 0);
         c.Pen().SetStyle(TPenStyle::psDot);
         c.MoveTo(0, 2);
         c.LineTo(30, 2);
     },
     {"##################......######", "..............................", "###...###...###...###...###..."}},
    {"Dash gaps take the background colour in opaque mode",
     30,
     1,
     [](TCanvas& c) {
         c.Pen().SetStyle(TPenStyle::psDash);
         c.MoveTo(0, 0);
         c.LineTo(30, 0);
     },
     {"##################rrrrrr######"}},
    {"psClear and pmNop draw no outline",
     8,
     4,
     [](TCanvas& c) {
         // Two ways to get no outline are checked side by side: the left box has no pen, and the
         // right one a solid pen whose mode leaves the pixels as they are. The line crosses both
         // halves.
         c.Brush().SetStyle(TBrushStyle::bsClear);
         c.Pen().SetStyle(TPenStyle::psClear);
         c.Rectangle(0, 0, 4, 4);
         c.Pen().SetStyle(TPenStyle::psSolid);
         c.Pen().SetMode(TPenMode::pmNop);
         c.Rectangle(4, 0, 8, 4);
         c.MoveTo(0, 2);
         c.LineTo(8, 2);
     },
     {"........", "........", "........", "........"}},
    {"FrameRect: one pixel in the brush colour",
     6,
     5,
     [](TCanvas& c) { c.FrameRect(Rect(1, 1, 5, 4)); },
     {"......", ".rrrr.", ".r..r.", ".rrrr.", "......"}},
    {"Horizontal hatch over the background colour",
     8,
     9,
     [](TCanvas& c) {
         // Hatch lines take the brush colour and the gaps its back colour. Lines come every 8
         // rows, so after row 3 the next would be row 11, beyond the 9 rows here.
         c.Brush().SetStyle(TBrushStyle::bsHorizontal);
         c.Brush().SetColor(clBlack);
         c.Brush().SetBackColor(clBlue);
         c.FillRect(Rect(0, 0, 8, 9));
     },
     {"bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "########", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb",
      "bbbbbbbb"}},
    {"Hatch in transparent mode leaves the pixels between the lines",
     8,
     9,
     [](TCanvas& c) {
         c.Brush().SetStyle(TBrushStyle::bsVertical);
         c.Brush().SetColor(clBlack);
         // The blue is set on purpose: in transparent mode the back colour must not show.
         c.Brush().SetBackColor(clBlue);
         c.SetBkMode(TBackgroundMode::TRANSPARENT);
         c.FillRect(Rect(0, 0, 8, 9));
     },
     {"....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...", "....#...",
      "....#..."}},
};

INSTANTIATE_TEST_SUITE_P(Primitives, GraphicsPixels, ::testing::ValuesIn(kPixelCases));

// Outlines and fills stay inside [X1, X2) x [Y1, Y2) and reach every side, for many sizes
// (tiny and flat boxes included) and pen widths (with psInsideFrame).
TEST(GraphicsShapes, StayInsideTheirBoxAndTouchEverySide) {
    struct Shape {
        const char* name;
        std::function<void(TCanvas&, const TRect&)> draw;
    };
    const Shape shapes[] = {
        {"Rectangle", [](TCanvas& c, const TRect& r) { c.Rectangle(r); }},
        {"Ellipse", [](TCanvas& c, const TRect& r) { c.Ellipse(r); }},
        {"RoundRect", [](TCanvas& c, const TRect& r) { c.RoundRect(r, 6, 5); }},
        {"Pie",
         [](TCanvas& c, const TRect& r) {
             c.Pie(r.Left, r.Top, r.Right, r.Bottom, r.Right, r.Top, r.Right, r.Top + 1);
         }},
    };
    // The boxes go from 1 x 1 over flat ones of 28 x 1 and 1 x 23 to one that fills the bitmap.
    // Several are narrower than the 5-pixel pen, where outlines from opposite sides run into each
    // other.
    const TRect boxes[] = {Rect(3, 4, 4, 5),  Rect(3, 4, 5, 6),   Rect(2, 2, 30, 3),  Rect(2, 2, 3, 25),
                           Rect(5, 6, 12, 9), Rect(1, 1, 31, 21), Rect(4, 3, 17, 26), Rect(0, 0, 32, 28)};
    for (const Shape& s : shapes)
        for (int penWidth : {1, 2, 5})
            for (bool clearPen : {false, true})
                for (const TRect& box : boxes) {
                    SCOPED_TRACE(std::string(s.name) + " pen " + std::to_string(penWidth) +
                                 (clearPen ? " clear" : "") + " box " + std::to_string(box.Left) + "," +
                                 std::to_string(box.Top) + "," + std::to_string(box.Right) + "," +
                                 std::to_string(box.Bottom));
                    TBitmap b(32, 28);
                    TCanvas& c = *b.Canvas();
                    c.Brush().SetColor(clRed);
                    c.Pen().SetWidth(penWidth);
                    // A wide solid pen would spread beyond the box by about half its width, so
                    // psInsideFrame is what makes the exact comparison with the box possible.
                    c.Pen().SetStyle(clearPen ? TPenStyle::psClear : TPenStyle::psInsideFrame);
                    s.draw(c, box);
                    const TRect ink = InkBox(b);
                    if (std::string(s.name) == "Pie") {
                        // A pie: inside the box at least (a pie of a box narrower than
                        // its pen may vanish).
                        if (!ink.IsEmpty()) {
                            EXPECT_GE(ink.Left, box.Left);
                            EXPECT_GE(ink.Top, box.Top);
                            EXPECT_LE(ink.Right, box.Right);
                            EXPECT_LE(ink.Bottom, box.Bottom);
                        }
                    } else {
                        EXPECT_EQ(ink, box);
                    }
                }
}

TEST(GraphicsShapes, PolygonFillModes) {
    // A pentagram: its centre is inside twice, so alternate filling leaves it empty.
    const TPoint star[] = {{16, 1}, {26, 30}, {1, 12}, {31, 12}, {6, 30}};
    for (auto [mode, centreFilled] :
         {std::pair{TPolyFillMode::ALTERNATE, false}, std::pair{TPolyFillMode::WINDING, true}}) {
        TBitmap b(32, 32);
        TCanvas& c = *b.Canvas();
        c.Brush().SetColor(clRed);
        // No pen, so the colours read below come from the fill and not from an outline passing
        // through.
        c.Pen().SetStyle(TPenStyle::psClear);
        c.SetPolyFillMode(mode);
        c.Polygon(star, 5);
        // The outline winds round the centre twice: an even count, so alternate filling skips it,
        // but not zero, so winding fills it. The tip is inside once and is filled either way.
        EXPECT_EQ(At24(b, 16, 17) == clRed, centreFilled);
        EXPECT_EQ(At24(b, 16, 5), clRed); // a point of the star
    }
    TBitmap b(4, 4);
    EXPECT_EQ(b.Canvas()->PolyFillMode(), TPolyFillMode::ALTERNATE);
}

TEST(GraphicsShapes, PenModes) {
    TBitmap b(10, 4);
    TCanvas& c = *b.Canvas();
    c.Brush().SetColor(RGB(10, 200, 30));
    // The ground has three different channel values, so a mode that mixed up channels would show.
    c.FillRect(Rect(0, 0, 10, 4));
    c.Pen().SetColor(RGB(0xFF, 0x0F, 0xF0));
    c.Pen().SetMode(TPenMode::pmXor);
    // XOR inverts the bits set in the pen colour: 10 ^ 0xFF = 245, 200 ^ 0x0F = 199, 30 ^ 0xF0 =
    // 238. Applying the same pen once more gives the ground back.
    c.MoveTo(0, 1);
    c.LineTo(10, 1);
    EXPECT_EQ(At24(b, 3, 1), RGB(10 ^ 0xFF, 200 ^ 0x0F, 30 ^ 0xF0));
    c.MoveTo(0, 1);
    c.LineTo(10, 1); // the second XOR restores
    EXPECT_EQ(At24(b, 3, 1), RGB(10, 200, 30));
    c.Pen().SetMode(TPenMode::pmNot);
    c.MoveTo(0, 2);
    c.LineTo(10, 2);
    // pmNot ignores the pen colour and inverts the ground: 255 - 10, 255 - 200 and 255 - 30.
    EXPECT_EQ(At24(b, 9, 2), RGB(245, 55, 225));
    c.Pen().SetMode(TPenMode::pmWhite);
    c.MoveTo(0, 3);
    c.LineTo(10, 3);
    EXPECT_EQ(At24(b, 0, 3), clWhite);
    c.Pen().SetMode(TPenMode::pmMask);
    c.Pen().SetColor(RGB(0x0F, 0xFF, 0x00));
    c.MoveTo(0, 0);
    c.LineTo(10, 0);
    // pmMask is a bitwise AND: 10 & 0x0F stays 10, 200 & 0xFF stays 200, and 30 & 0 gives 0.
    EXPECT_EQ(At24(b, 5, 0), RGB(10 & 0x0F, 200, 0));
    // A focus rectangle drawn twice disappears.
    c.Pen().SetMode(TPenMode::pmCopy);
    TBitmap before;
    before.Assign(b);
    c.DrawFocusRect(Rect(1, 0, 9, 4));
    // The first rectangle has to change something, otherwise the comparison after the second would
    // also pass for a call that draws nothing.
    EXPECT_NE(Joined(Picture(b)), Joined(Picture(before)));
    c.DrawFocusRect(Rect(1, 0, 9, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(At24(b, x, y), At24(before, x, y));
}

// Shapes taller than a few dozen rows are filled in bands of rows: the bands meet without a
// missing or a doubled row (an XOR fill equals a copy fill, two XOR fills leave nothing), a
// canvas clip still holds, and
// the corners are those of the same shape drawn short in one pass.
TEST(GraphicsShapes, TallFillsMeetWithoutSeams) {
    struct Case {
        const char* name;
        std::function<void(TCanvas&, int)> draw; // the shape in a 40-pixel column, Height rows
        bool solidMiddle;                        // every row away from the ends is filled across the column
    };
    const Case cases[] = {
        {"RoundRect", [](TCanvas& c, int h) { c.RoundRect(3, 2, 43, 2 + h, 4, 4); }, true},
        {"RoundRect wide corners", [](TCanvas& c, int h) { c.RoundRect(3, 2, 43, 2 + h, 12, 10); }, true},
        {"Ellipse", [](TCanvas& c, int h) { c.Ellipse(3, 2, 43, 2 + h); }, false},
        {"Rectangle", [](TCanvas& c, int h) { c.Rectangle(3, 2, 43, 2 + h); }, true},
    };
    // White XORed onto the white ground gives black, so an XOR picture can be compared directly
    // with a black copy picture. With times = 0 the bitmap comes back blank and serves as the
    // white reference.
    const auto paint = [](const Case& k, int h, TPenMode mode, bool pen, const TRect* clip, int times) {
        auto b = std::make_unique<TBitmap>(48, 320);
        TCanvas& c = *b->Canvas();
        if (clip)
            c.IntersectClipRect(*clip);
        c.Pen().SetMode(mode);
        c.Pen().SetStyle(pen ? TPenStyle::psSolid : TPenStyle::psClear);
        c.Pen().SetColor(mode == TPenMode::pmXor ? clWhite : clBlack);
        c.Brush().SetColor(mode == TPenMode::pmXor ? clWhite : clBlack);
        for (int i = 0; i < times; ++i)
            k.draw(c, h);
        return b;
    };
    const TRect clip = Rect(0, 60, 48, 205);
    for (const Case& k : cases)
        for (bool pen : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (pen ? " with pen" : " without pen"));
            auto copy = paint(k, 300, TPenMode::pmCopy, pen, nullptr, 1);
            // A curved outline overlaps its fill (no gap between them), so only the brush alone
            // says whether a row was filled twice.
            if (!pen) {
                // A row filled twice turns white again under XOR, and a row left out stays white,
                // so either mistake differs from the copy picture.
                EXPECT_EQ(Joined(Picture(*paint(k, 300, TPenMode::pmXor, pen, nullptr, 1))),
                          Joined(Picture(*copy)));
            }
            // Drawing twice must cancel out with the pen too, since whatever the first pass
            // inverts the second has to invert back.
            auto twice = paint(k, 300, TPenMode::pmXor, pen, nullptr, 2);
            EXPECT_EQ(Joined(Picture(*twice)),
                      Joined(Picture(*paint(k, 0, TPenMode::pmCopy, false, nullptr, 0))));
            // The ends equal those of a short shape drawn in one pass.
            auto shortOne = paint(k, 30, TPenMode::pmCopy, pen, nullptr, 1);
            const auto tall = Picture(*copy), small = Picture(*shortOne);
            // The shapes start at row 2, so the last row is 301 for height 300 and 31 for height
            // 30, which is why 301 - y pairs with 31 - y. An ellipse is left out because its curve
            // depends on the height.
            if (k.solidMiddle) {
                for (int y = 0; y < 12; ++y) {
                    EXPECT_EQ(tall[static_cast<size_t>(y)], small[static_cast<size_t>(y)]) << "top row " << y;
                    EXPECT_EQ(tall[static_cast<size_t>(301 - y)], small[static_cast<size_t>(31 - y)])
                        << "bottom row " << y;
                }
                // Rows 14 to 289 lie clear of the rounded corners. The 40 characters from column 3
                // are the full width of the shape.
                for (int y = 14; y < 290; ++y)
                    EXPECT_EQ(tall[static_cast<size_t>(y)].substr(3, 40), std::string(40, '#'))
                        << "row " << y;
            }
            // A clip of the canvas keeps holding across the bands.
            auto clipped = Picture(*paint(k, 300, TPenMode::pmCopy, pen, &clip, 1));
            // Rows 60 to 204 must match the unclipped picture and the others stay white, so a band
            // that replaced the canvas clip with its own would be caught.
            for (int y = 0; y < 320; ++y)
                EXPECT_EQ(clipped[static_cast<size_t>(y)],
                          y >= 60 && y < 205 ? tall[static_cast<size_t>(y)] : std::string(48, '.'))
                    << "row " << y;
        }
}

TEST(GraphicsShapes, FloodFill) {
    TBitmap b(12, 10);
    TCanvas& c = *b.Canvas();
    c.Brush().SetStyle(TBrushStyle::bsClear);
    c.Rectangle(2, 2, 9, 8);
    c.Brush().SetColor(clRed);
    // fsBorder spreads until it meets black. The outline covers columns 2 to 8 and rows 2 to 7,
    // which leaves 5 x 4 pixels inside.
    c.FloodFill(5, 5, clBlack, TFillStyle::fsBorder);
    EXPECT_EQ(CountColor(b, clRed), 5 * 4);
    c.Brush().SetColor(clBlue);
    // fsSurface works the other way round and spreads while it finds white. The outline keeps it
    // out, so the red inside survives.
    c.FloodFill(0, 0, clWhite, TFillStyle::fsSurface);
    EXPECT_EQ(CountColor(b, clWhite), 0);
    EXPECT_EQ(CountColor(b, clRed), 5 * 4);
}

// ----------------------------------------------------------------------------------------
// Bitmap storage

TEST(GraphicsBitmap, RowsAreTopDownAndDibAligned) {
    // pf15bit is listed with 16 bits because its pixels take two bytes in storage, and the row
    // length follows from that.
    struct Case {
        TPixelFormat f;
        int bits;
    };
    for (const Case& k :
         {Case{TPixelFormat::pf1bit, 1}, Case{TPixelFormat::pf4bit, 4}, Case{TPixelFormat::pf8bit, 8},
          Case{TPixelFormat::pf15bit, 16}, Case{TPixelFormat::pf16bit, 16}, Case{TPixelFormat::pf24bit, 24},
          Case{TPixelFormat::pf32bit, 32}})
        for (int w : {1, 2, 3, 5, 7, 9, 33}) {
            TBitmap b(w, 3, k.f);
            // Rows are padded to a multiple of 4 bytes. 33 pixels of 1 bit need (33 + 31) / 32 = 2
            // units, 8 bytes, and 5 pixels of 24 bits need 120 bits, rounded up to 16 bytes.
            EXPECT_EQ(b.RowLength(), ((w * k.bits + 31) / 32) * 4);
            EXPECT_EQ(b.BitsPerPixel(), k.bits);
            EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), b.RowLength());
            EXPECT_EQ(b.ScanLine(2) - b.ScanLine(1), b.RowLength());
        }
    TBitmap b(5, 4);
    b.Canvas()->Brush().SetColor(RGB(1, 2, 3));
    b.Canvas()->FillRect(Rect(0, 0, 5, 1));
    EXPECT_EQ(b.ScanLine(0)[0], 3); // blue first
    EXPECT_EQ(b.ScanLine(0)[2], 1);
    // A new bitmap starts white, so the row that was not filled holds 0xFF.
    EXPECT_EQ(b.ScanLine(1)[0], 0xFF);
    // ScanLine accepts 0 to Height - 1 and throws beyond that, while Pixels and SetPixels below
    // take positions off the bitmap without an error.
    EXPECT_THROW(b.ScanLine(4), EInvalidGraphicOperation);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphicOperation);
}

TEST(GraphicsBitmap, PixelsReadAndWrite) {
    for (TPixelFormat f : {TPixelFormat::pf8bit, TPixelFormat::pf15bit, TPixelFormat::pf16bit,
                           TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap b(6, 5, f);
        TCanvas& c = *b.Canvas();
        c.SetPixels(2, 3, clRed);
        c.SetPixels(5, 4, clBlue);
        EXPECT_EQ(c.Pixels(2, 3), clRed);
        EXPECT_EQ(c.Pixels(5, 4), clBlue);
        EXPECT_EQ(c.Pixels(0, 0), clWhite);
        // -1 cannot be mistaken for a pixel, whose colour lies between 0 and 0xFFFFFF. Callers
        // have to look for it before they take the value apart.
        EXPECT_EQ(c.Pixels(6, 0), -1);
        EXPECT_EQ(c.Pixels(-1, 0), -1);
        c.SetPixels(100, 100, clRed); // ignored
    }
    TBitmap b(2, 2);
    b.Canvas()->SetPixels(1, 0, RGB(0x12, 0x34, 0x56));
    // Pixel 1 starts at byte 3 of its row, and its bytes run blue, green, red.
    EXPECT_EQ(b.ScanLine(0)[3], 0x56);
    EXPECT_EQ(b.ScanLine(0)[4], 0x34);
    EXPECT_EQ(b.ScanLine(0)[5], 0x12);
}

TEST(GraphicsBitmap, SizeChangesKeepTheOverlap) {
    for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                           TPixelFormat::pf24bit, TPixelFormat::pf32bit}) {
        TBitmap b(5, 4, f);
        // Black at (4, 3) is the last pixel of the last row, the first to be lost if the copy were
        // one row or column short. Black and white are used because they exist in each of these
        // formats.
        b.Canvas()->SetPixels(4, 3, clBlack);
        b.Canvas()->SetPixels(1, 1, clBlack);
        // A new width changes the row length, for 24 bits from 16 to 28 bytes, so the old content
        // has to be moved row by row and not as one block.
        b.SetWidth(9);
        EXPECT_EQ(b.Width(), 9);
        EXPECT_EQ(b.Canvas()->Pixels(4, 3), clBlack);
        EXPECT_EQ(b.Canvas()->Pixels(7, 3), clWhite); // new pixels are white
        b.SetHeight(2);
        EXPECT_EQ(b.Canvas()->Pixels(1, 1), clBlack);
        b.SetSize(0, 0);
        EXPECT_TRUE(b.Empty());
        // A negative width counts as 0 while the height is kept, so a bitmap can have rows but no
        // columns. Loops over it have to cope with that.
        b.SetSize(-5, 3);
        EXPECT_EQ(b.Width(), 0);
        EXPECT_EQ(b.Height(), 3);
        // Down to no columns from a bitmap with pixels: no rows to copy (nothing to write to).
        TBitmap c(6, 3, f);
        c.SetWidth(0);
        EXPECT_TRUE(c.Empty());
        EXPECT_EQ(c.Height(), 3);
    }
    TBitmap b;
    // The byte count of 2^30 x 2^30 pixels goes far beyond 32 bits, so it has to be checked and
    // not allowed to wrap to something small. After the throw the bitmap is still empty and
    // usable.
    EXPECT_THROW(b.SetSize(1 << 30, 1 << 30), EOutOfMemory);
    EXPECT_TRUE(b.Empty());
}

TEST(GraphicsBitmap, PixelFormatChangesConvertContent) {
    TBitmap b(4, 2);
    TCanvas& c = *b.Canvas();
    c.SetPixels(0, 0, clRed);
    c.SetPixels(1, 0, clBlack);
    c.SetPixels(2, 0, RGB(0x80, 0x80, 0x80));
    c.SetPixels(3, 0, RGB(250, 250, 250));

    // The canvas reference c was taken before the conversions and is used after each of them, so
    // changing the format must not replace the canvas.
    b.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(b.ColorTableSize(), 256);
    EXPECT_EQ(c.Pixels(0, 0), clRed); // in the 256-colour table: exact
    EXPECT_EQ(c.Pixels(2, 0), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(c.Pixels(3, 0), clWhite); // nearest
    b.SetPixelFormat(TPixelFormat::pf24bit);
    EXPECT_EQ(At24(b, 0, 0), clRed);
    EXPECT_EQ(b.ColorTableSize(), 0);

    b.SetPixelFormat(TPixelFormat::pf4bit);
    EXPECT_EQ(b.ColorTableSize(), 16);
    EXPECT_EQ(c.Pixels(0, 0), clRed);
    EXPECT_EQ(b.ScanLine(0)[0] >> 4, 9);    // high nibble first; red is entry 9
    b.SetPixelFormat(TPixelFormat::pf8bit); // growing keeps table and indices
    // Index 9 is unchanged from the 4-bit form, which shows that the table was carried over and
    // the pixels were not matched against a new one.
    EXPECT_EQ(b.ScanLine(0)[0], 9);
    EXPECT_EQ(c.Pixels(1, 0), clBlack);

    // From here the picture has two colours. The mask 0xF0 below keeps the four pixels of the row
    // and ignores its padding bits: 0, 0, 1, 1 reads as 0x30.
    b.SetMonochrome(true);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf1bit);
    EXPECT_EQ(c.Pixels(1, 0), clBlack);
    EXPECT_EQ(c.Pixels(3, 0), clWhite);
    // Most significant bit first: red and black go black, the middle grey (nearer to
    // white) and the light grey go white.
    EXPECT_EQ(b.ScanLine(0)[0] & 0xF0, 0x30);

    // pfDevice is a request and not a stored format: the bitmap reports pf24bit afterwards.
    // pfCustom has no layout to convert to and is refused.
    b.SetPixelFormat(TPixelFormat::pfDevice);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_THROW(b.SetPixelFormat(TPixelFormat::pfCustom), EInvalidGraphicOperation);

    TBitmap empty;
    // The format can be chosen before there are pixels, and it is kept for when a size is set.
    empty.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(empty.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_TRUE(empty.Empty());
}

TEST(GraphicsBitmap, ColorTableWritesThrough) {
    TBitmap b(3, 1, TPixelFormat::pf8bit);
    b.ScanLine(0)[0] = 0;
    b.ScanLine(0)[1] = 1;
    b.ScanLine(0)[2] = 200;
    std::vector<TColor> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = RGB(i, i, i);
    // The bytes in the rows stay 0, 1 and 200. Replacing the table alone changes the colours they
    // stand for.
    b.SetColorTable(grey);
    EXPECT_EQ(b.Canvas()->Pixels(2, 0), RGB(200, 200, 200));
    TPaletteEntry e[2] = {{10, 20, 30, 0}, {40, 50, 60, 0}};
    EXPECT_EQ(b.SetPaletteEntries(0, 2, e), 2);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), RGB(40, 50, 60));
    TPaletteEntry back[3];
    // Three entries are asked for from 254 on, but the table ends at 255, so two are copied and
    // the return value says so. The third element of the array is left alone.
    EXPECT_EQ(b.GetPaletteEntries(254, 3, back), 2);
    EXPECT_EQ(back[1], (TPaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(b.ColorTable()[0], RGB(10, 20, 30));
    // A short table is padded with black.
    b.SetColorTable({clRed});
    EXPECT_EQ(b.ColorTableSize(), 256);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), clBlack);
    TBitmap rgb(1, 1);
    // A true-colour bitmap has no table, and setting one is ignored without an error.
    rgb.SetColorTable({clRed});
    EXPECT_EQ(rgb.ColorTableSize(), 0);
}

TEST(GraphicsBitmap, DrawingOnIndexedBitmapsUsesTheTable) {
    // pf8bit: exact entries where the colour is in the table, the nearest otherwise; other
    // pixels keep their index even when the table repeats a colour.
    TBitmap b(8, 4, TPixelFormat::pf8bit);
    std::vector<TColor> t(256, clWhite);
    t[0] = clWhite;
    t[3] = clWhite; // a duplicate of entry 0
    t[7] = clRed;
    t[8] = RGB(0, 0, 200);
    b.SetColorTable(t);
    // Index 3 looks the same as index 0, so a write-back that matched whole rows by colour would
    // turn it into 0. The check on row 0 below catches that.
    std::fill(b.ScanLine(0), b.ScanLine(0) + 8, 3);
    TCanvas& c = *b.Canvas();
    c.Brush().SetColor(clRed);
    c.Pen().SetColor(clBlue);
    c.Rectangle(0, 1, 5, 4);
    EXPECT_EQ(b.ScanLine(2)[1], 7);  // red interior: exact
    // Pure blue is not in the table. Entry 8, (0, 0, 200), differs by 55 in one channel and is
    // closer than white, red or the others.
    EXPECT_EQ(b.ScanLine(1)[0], 8);  // blue outline: nearest
    EXPECT_EQ(b.ScanLine(0)[0], 3);  // untouched
    // White was entry 15 in the table the bitmap was created with. The new table also has white
    // there, and the index was not touched.
    EXPECT_EQ(b.ScanLine(2)[6], 15); // never painted: the white of the first table

    // pf1bit: a black outline on a white bitmap.
    TBitmap m(16, 6, TPixelFormat::pf1bit);
    m.Canvas()->Brush().SetStyle(TBrushStyle::bsClear);
    m.Canvas()->Rectangle(1, 1, 10, 5);
    EXPECT_EQ(m.ScanLine(0)[0], 0xFF);
    EXPECT_EQ(m.ScanLine(1)[0], 0x80); // pixels 1..7 black
    EXPECT_EQ(m.ScanLine(1)[1], 0x3F); // pixels 8, 9 black
    EXPECT_EQ(m.ScanLine(2)[0], 0xBF);
    EXPECT_EQ(m.ScanLine(2)[1], 0xBF); // pixel 9 black

    // pf4bit through text: only table colours appear.
    TBitmap f(40, 20, TPixelFormat::pf4bit);
    f.Canvas()->Font().SetColor(clRed);
    f.Canvas()->TextOut(2, 2, "Hi");
    int red = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            red += f.Canvas()->Pixels(x, y) == clRed;
    EXPECT_GT(red, 10);
}

// Drawing through the 32-bit copy of an indexed bitmap, or straight on 15-, 16- and 32-bit
// rows, lands on the same pixels as on a 24-bit bitmap, anywhere in the bitmap and under a
// transform (colours all exact in every format).
TEST(GraphicsBitmap, IndexedDrawingMatchesTrueColourDrawing) {
    struct Draw {
        const char* name;
        std::function<void(TCanvas&)> f;
    };
    const Draw draws[] = {
        {"ellipse", [](TCanvas& c) { c.Ellipse(30, 20, 47, 37); }},
        {"wide rectangle",
         [](TCanvas& c) {
             c.Pen().SetWidth(3);
             c.Rectangle(40, 5, 60, 38);
         }},
        {"round rect", [](TCanvas& c) { c.RoundRect(2, 25, 35, 39, 9, 7); }},
        {"pie", [](TCanvas& c) { c.Pie(10, 2, 40, 30, 40, 2, 10, 2); }},
        {"dashed polyline",
         [](TCanvas& c) {
             c.Pen().SetStyle(TPenStyle::psDashDot);
             const TPoint p[] = {{1, 38}, {59, 1}, {59, 38}, {3, 3}};
             c.Polyline(p, 4);
         }},
        {"hatched polygon",
         [](TCanvas& c) {
             c.Brush().SetStyle(TBrushStyle::bsDiagCross);
             c.Brush().SetBackColor(clBlue);
             const TPoint p[] = {{50, 2}, {58, 30}, {20, 37}};
             c.Polygon(p, 3);
         }},
        {"flipped and moved",
         [](TCanvas& c) {
             // The flip maps row y to 39 - y, and the viewport then moves the result by (7, -3),
             // so both steps have to be applied in the same order in each format.
             c.SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
             c.SetWorldTransform(TXForm{1, 0, 0, -1, 0, 39});
             c.OffsetViewportOrgEx(7, -3);
             c.Ellipse(30, 0, 50, 12);
             c.FillRect(Rect(0, 0, 5, 2));
         }},
    };
    for (const Draw& d : draws)
        for (TPixelFormat f : {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                               TPixelFormat::pf15bit, TPixelFormat::pf16bit, TPixelFormat::pf32bit}) {
            SCOPED_TRACE(std::string(d.name) + " format " + std::to_string(int(f)));
            const bool mono = f == TPixelFormat::pf1bit;
            TBitmap truecolour(60, 40);
            TBitmap indexed(60, 40, f);
            for (TBitmap* b : {&truecolour, &indexed}) {
                TCanvas& c = *b->Canvas();
                c.Brush().SetColor(mono ? clBlack : clRed);
                c.Pen().SetColor(mono ? clWhite : clBlack);
                // Red has no place in a two-colour bitmap, so the monochrome run paints white
                // shapes with black outlines on a black ground, on the reference as well.
                if (mono) {
                    c.Brush().SetColor(clBlack);
                    c.FillRect(Rect(0, 0, 60, 40));
                    c.Brush().SetColor(clWhite);
                    c.Pen().SetColor(clBlack);
                }
                d.f(c);
            }
            if (mono) {
                // Blue hatch backgrounds go to the nearest of black and white.
                for (int y = 0; y < 40; ++y)
                    for (int x = 0; x < 60; ++x)
                        if (At24(truecolour, x, y) == clBlue)
                            truecolour.Canvas()->SetPixels(x, y, clBlack);
            }
            // Pixels goes through the canvas transform while At24 reads the rows directly. Without
            // this reset the flipped case would compare different places.
            indexed.Canvas()->SetGraphicsMode(TGraphicsMode::GM_COMPATIBLE); // read device pixels
            indexed.Canvas()->SetViewportOrgEx(0, 0);
            int differ = 0;
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 60; ++x)
                    differ += indexed.Canvas()->Pixels(x, y) != At24(truecolour, x, y);
            EXPECT_EQ(differ, 0);
        }
}

TEST(GraphicsBitmap, AssignCopiesDeeply) {
    // Format, pixels and the transparent flag all travel with Assign. Changing the source
    // afterwards must not show in the copy, and the row addresses differ because each bitmap has
    // its own storage.
    TBitmap a(3, 2, TPixelFormat::pf8bit);
    a.Canvas()->SetPixels(1, 1, clRed);
    a.SetTransparent(true);
    TBitmap b;
    b.Assign(a);
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
    EXPECT_TRUE(b.Transparent());
    a.Canvas()->SetPixels(1, 1, clBlack);
    EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
    EXPECT_NE(a.ScanLine(0), b.ScanLine(0));
}

TEST(GraphicsBitmap, ChangeEvents) {
    TBitmap b(2, 2);
    int changes = 0;
    // The handler gets the bitmap as sender even when the change came through its canvas. Drawing
    // calls and size changes both count.
    b.OnChange = [&](TObject* s) {
        EXPECT_EQ(s, &b);
        ++changes;
    };
    b.Canvas()->FillRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(changes, 1);
    b.SetSize(3, 3);
    EXPECT_EQ(changes, 2);
    // The canvas tells before and after each drawing call.
    std::string order;
    b.Canvas()->OnChanging = [&](TObject* s) {
        EXPECT_EQ(s, b.Canvas());
        order += "<";
    };
    // Giving the canvas its own OnChange must not cut the bitmap off: its counter still goes from
    // 2 to 4 for the two calls that follow.
    b.Canvas()->OnChange = [&](TObject*) { order += ">"; };
    b.Canvas()->Rectangle(0, 0, 2, 2);
    b.Canvas()->TextOut(0, 0, "x");
    EXPECT_EQ(order, "<><>");
    EXPECT_EQ(changes, 4);
    TPen p;
    int penChanges = 0;
    p.OnChange = [&](TObject*) { ++penChanges; };
    p.SetColor(clRed);
    p.SetColor(clRed); // unchanged: no event
    p.SetWidth(3);
    EXPECT_EQ(penChanges, 2);
}

// ----------------------------------------------------------------------------------------
// Device state: transforms, viewport, clip, saved states

TEST(GraphicsCanvasState, FlippedWorldTransformCountsRowsFromTheBottom) {
    // The orientation transform of a bottom-up picture: logical row 0 is device row H - 1.
    TBitmap b(12, 8);
    TCanvas& c = *b.Canvas();
    // Compatible mode refuses a world transform and reports it by the return value, so GM_ADVANCED
    // has to be set first. SetGraphicsMode returns the mode that was in force before.
    EXPECT_FALSE(c.SetWorldTransform(TXForm{1, 0, 0, -1, 0, 7})); // compatible mode refuses
    EXPECT_EQ(c.SetGraphicsMode(TGraphicsMode::GM_ADVANCED), TGraphicsMode::GM_COMPATIBLE);
    ASSERT_TRUE(c.SetWorldTransform(TXForm{1, 0, 0, -1, 0, 7}));
    c.Brush().SetColor(clRed);
    // Logical row y lands on device row 7 - y, so rows 0 to 2 fill device rows 7 to 5 at the
    // bottom. The line on logical row 0 ends up in the last row.
    c.FillRect(Rect(0, 0, 4, 3));
    c.MoveTo(5, 0);
    c.LineTo(10, 0);
    EXPECT_EQ(Joined(Picture(b)), Joined({"............", "............", "............", "............",
                                          "............", "rrrr........", "rrrr........", "rrrr.#####.."}));
    // Pixels takes logical coordinates too, and reads the device pixel (0, 7) here.
    EXPECT_EQ(c.Pixels(0, 0), clRed);
    EXPECT_EQ(c.LogicalToDevice(Point(2, 1)), Point(2, 6));
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 12, 8));
    c.SetGraphicsMode(TGraphicsMode::GM_COMPATIBLE); // resets the transform
    EXPECT_EQ(c.GetWorldTransform(), TXForm{});
}

TEST(GraphicsCanvasState, ScaleRotateAndViewportOrigin) {
    TBitmap b(10, 10);
    TCanvas& c = *b.Canvas();
    c.Brush().SetColor(clRed);
    c.SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
    c.SetWorldTransform(TXForm{2, 0, 0, 2, 0, 0});
    // 2 x 1 logical pixels: 4 x 2 device pixels; logical pixel k is centred on device
    // pixel 2k, so it covers device pixels 2k - 1 and 2k.
    c.FillRect(Rect(1, 1, 3, 2));
    // Logical columns 1 and 2 cover device columns 1 to 4, and row 1 covers rows 1 and 2. A rule
    // that started pixel k at 2k would give a box from 2 to 6.
    EXPECT_EQ(InkBox(b), Rect(1, 1, 5, 3));
    EXPECT_EQ(CountColor(b, clRed), 8);

    TBitmap r(10, 10);
    TCanvas& rc = *r.Canvas();
    rc.Brush().SetColor(clRed);
    rc.SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
    // 90 degrees: device x = -y + 9, device y = x.
    rc.SetWorldTransform(TXForm{0, 1, -1, 0, 9, 0});
    // Logical rows 0 and 1 become device columns 9 and 8, and columns 0 to 4 become rows 0 to 4.
    // The area of 5 x 2 pixels is kept.
    rc.FillRect(Rect(0, 0, 5, 2));
    EXPECT_EQ(InkBox(r), Rect(8, 0, 10, 5));
    EXPECT_EQ(CountColor(r, clRed), 10);

    TBitmap v(10, 10);
    TCanvas& vc = *v.Canvas();
    vc.Brush().SetColor(clRed);
    TPoint old;
    vc.SetViewportOrgEx(3, 2, &old);
    EXPECT_EQ(old, Point(0, 0));
    vc.OffsetViewportOrgEx(1, 1);
    vc.FillRect(Rect(0, 0, 2, 2));
    EXPECT_EQ(InkBox(v), Rect(4, 3, 6, 5));
    // The clip box is given in logical units: with the origin at (4, 3), device column 0 is
    // logical -4 and device column 10 is logical 6.
    EXPECT_EQ(vc.ClipRect(), Rect(-4, -3, 6, 7));

    // ModifyWorldTransform: left-multiplied transforms apply first.
    TBitmap m(10, 10);
    TCanvas& mc = *m.Canvas();
    mc.SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
    mc.SetWorldTransform(TXForm{2, 0, 0, 2, 0, 0});
    // Multiplied on the left, the shift comes before the doubling: (0 + 1) x 2 = 2. The right-hand
    // shift further down comes after it and adds one device pixel, giving 3.
    mc.ModifyWorldTransform(TXForm{1, 0, 0, 1, 1, 0}, TModifyWorldTransformMode::MWT_LEFTMULTIPLY);
    EXPECT_EQ(mc.LogicalToDevice(Point(0, 0)), Point(2, 0));
    mc.ModifyWorldTransform(TXForm{1, 0, 0, 1, 1, 0}, TModifyWorldTransformMode::MWT_RIGHTMULTIPLY);
    EXPECT_EQ(mc.LogicalToDevice(Point(0, 0)), Point(3, 0));
    EXPECT_FALSE(mc.SetWorldTransform(TXForm{0, 0, 0, 0, 0, 0})); // singular
    mc.ModifyWorldTransform(TXForm{}, TModifyWorldTransformMode::MWT_IDENTITY);
    EXPECT_EQ(mc.GetWorldTransform(), TXForm{});
}

// The viewport origin and the world transform move every kind of drawing: shapes, text,
// bitmaps, pixels and the clip.
TEST(GraphicsCanvasState, TransformAppliesToAllDrawing) {
    TBitmap src(3, 2);
    src.Canvas()->Brush().SetColor(clRed);
    src.Canvas()->FillRect(Rect(0, 0, 3, 2));
    struct Case {
        const char* name;
        std::function<void(TCanvas&)> draw;
        TRect logical; // the logical box the drawing fills (or stays in)
        // False for text, whose antialiased glyphs do not fill their cell. Its box is then a limit
        // with one pixel of slack and not the exact ink.
        bool exact;
    };
    const Case cases[] = {
        {"Draw", [&](TCanvas& c) { c.Draw(2, 1, src); }, Rect(2, 1, 5, 3), true},
        {"StretchDraw", [&](TCanvas& c) { c.StretchDraw(Rect(1, 1, 7, 5), src); }, Rect(1, 1, 7, 5), true},
        {"SetPixels", [](TCanvas& c) { c.SetPixels(4, 2, clBlack); }, Rect(4, 2, 5, 3), true},
        {"Ellipse", [](TCanvas& c) { c.Ellipse(1, 1, 9, 6); }, Rect(1, 1, 9, 6), true},
        {"TextOut",
         [](TCanvas& c) {
             c.Font().SetHeight(-10);
             c.Brush().SetStyle(TBrushStyle::bsClear);
             c.TextOut(1, 0, "Ty");
         },
         Rect(1, 0, 1 + 14, 0 + 13), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TBitmap b(40, 30);
        TCanvas& c = *b.Canvas();
        // World transform first, then the viewport: logical (x, y) goes to 20 - y and then to
        // device (x + 20, 23 - y). For Draw, rows 1 and 2 land on device rows 22 and 21.
        c.SetViewportOrgEx(20, 3);
        c.SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
        c.SetWorldTransform(TXForm{1, 0, 0, -1, 0, 20}); // flipped: logical y -> 20 - y
        k.draw(c);
        // Device box of the logical box: x + 20, rows 23 - y.
        const TRect dev = Rect(k.logical.Left + 20, 23 - (k.logical.Bottom - 1), k.logical.Right + 20,
                               23 - k.logical.Top + 1);
        const TRect ink = InkBox(b);
        // A fatal check, since a drawing thrown off the bitmap would leave an empty box and the
        // comparisons below would say little.
        ASSERT_FALSE(ink.IsEmpty());
        if (k.exact) {
            EXPECT_EQ(ink, dev);
        } else {
            // Text: upside down like everything else, inside its cell give or take the
            // antialiased edge.
            EXPECT_GE(ink.Left, dev.Left - 1);
            EXPECT_GE(ink.Top, dev.Top - 1);
            EXPECT_LE(ink.Right, dev.Right + 1);
            EXPECT_LE(ink.Bottom, dev.Bottom + 1);
        }
    }
}

TEST(GraphicsCanvasState, SaveAndRestore) {
    TBitmap b(10, 10);
    TCanvas& c = *b.Canvas();
    c.Pen().SetColor(clRed);
    // SaveDC returns the depth of the stack, and RestoreDC takes either that level or a negative
    // number counted back from the top.
    const int level = c.SaveDC();
    EXPECT_EQ(level, 1);
    c.Pen().SetColor(clBlue);
    c.SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
    c.SetWorldTransform(TXForm{1, 0, 0, 1, 5, 5});
    c.OffsetViewportOrgEx(2, 2);
    c.IntersectClipRect(Rect(0, 0, 1, 1));
    c.MoveTo(3, 3);
    EXPECT_EQ(c.SaveDC(), 2);
    c.SetBkMode(TBackgroundMode::TRANSPARENT);
    EXPECT_TRUE(c.RestoreDC(-1));
    EXPECT_EQ(c.BkMode(), TBackgroundMode::OPAQUE);
    // Going back to level 1 brings pen, mode, origin, pen position and clip back together and
    // drops the saved entry. Restoring level 1 a second time therefore fails.
    EXPECT_TRUE(c.RestoreDC(level));
    EXPECT_EQ(c.Pen().Color(), clRed);
    EXPECT_EQ(c.GraphicsMode(), TGraphicsMode::GM_COMPATIBLE);
    EXPECT_EQ(c.ViewportOrg(), Point(0, 0));
    EXPECT_EQ(c.PenPos(), Point(0, 0));
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 10, 10));
    EXPECT_FALSE(c.RestoreDC(1)); // gone
    EXPECT_FALSE(c.RestoreDC(0));
}

TEST(GraphicsCanvasState, ClipRectangles) {
    TBitmap b(10, 6);
    TCanvas& c = *b.Canvas();
    c.Brush().SetColor(clRed);
    c.IntersectClipRect(Rect(2, 1, 8, 5));
    // Intersecting can only shrink the clip: (2, 1, 8, 5) and (0, 0, 6, 6) leave (2, 1, 6, 5). To
    // widen it again, SelectClipRect has to replace it.
    c.IntersectClipRect(Rect(0, 0, 6, 6));
    EXPECT_EQ(c.ClipRect(), Rect(2, 1, 6, 5));
    c.FillRect(Rect(0, 0, 10, 6));
    c.MoveTo(0, 0);
    c.LineTo(10, 6);
    c.TextOut(0, 0, "clip");
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            if (x < 2 || x >= 6 || y < 1 || y >= 5) {
                EXPECT_EQ(At24(b, x, y), clWhite) << x << "," << y;
            }
    // The pixel exists in the bitmap, but reading follows the clip as drawing does and gives -1.
    EXPECT_EQ(c.Pixels(0, 0), -1); // outside the clip
    // Null removes the clip and leaves the whole bitmap.
    c.SelectClipRect(nullptr);
    EXPECT_EQ(c.ClipRect(), Rect(0, 0, 10, 6));
    const TRect r = Rect(7, 0, 8, 1);
    c.SelectClipRect(&r);
    c.FillRect(Rect(0, 0, 10, 6));
    EXPECT_EQ(At24(b, 7, 0), clRed);
    EXPECT_EQ(At24(b, 8, 0), clWhite);
}

// ----------------------------------------------------------------------------------------
// Copies between canvases and from memory

TEST(GraphicsCopy, DrawStretchDrawAndRasterOperations) {
    TBitmap src(2, 2);
    src.Canvas()->SetPixels(0, 0, clRed);
    src.Canvas()->SetPixels(1, 1, clBlue);
    TBitmap dst(8, 6);
    TCanvas& c = *dst.Canvas();
    c.Draw(3, 2, src);
    EXPECT_EQ(At24(dst, 3, 2), clRed);
    EXPECT_EQ(At24(dst, 4, 3), clBlue);
    EXPECT_EQ(At24(dst, 4, 2), clWhite);
    // The other two source pixels are white, so the ink box comes from the red and blue corners,
    // and it still has the full 2 x 2 size.
    EXPECT_EQ(InkBox(dst), Rect(3, 2, 5, 4));

    TBitmap big(8, 6);
    big.Canvas()->StretchDraw(Rect(0, 0, 4, 4), src);
    // At twice the size one red pixel becomes 2 x 2. The count of exactly 4 also shows that
    // stretching does not blend neighbours.
    EXPECT_EQ(CountColor(big, clRed), 4);
    EXPECT_EQ(At24(big, 1, 1), clRed);
    EXPECT_EQ(At24(big, 3, 3), clBlue);

    // Transparent: the bottom-left pixel's colour (white) is left out.
    TBitmap black(8, 6);
    black.Canvas()->Brush().SetColor(clBlack);
    black.Canvas()->FillRect(Rect(0, 0, 8, 6));
    src.SetTransparent(true);
    black.Canvas()->Draw(0, 0, src);
    EXPECT_EQ(At24(black, 1, 0), clBlack);
    EXPECT_EQ(At24(black, 0, 0), clRed);

    // CopyRect with a raster operation; a canvas copying onto itself.
    TBitmap x(4, 1);
    x.Canvas()->SetPixels(0, 0, RGB(0x0F, 0xF0, 0x33));
    x.Canvas()->SetCopyMode(cmSrcInvert);
    // The target pixel was white, so XOR with the source inverts it: 0x0F, 0xF0, 0x33 becomes
    // 0xF0, 0x0F, 0xCC.
    x.Canvas()->CopyRect(Rect(1, 0, 2, 1), *x.Canvas(), Rect(0, 0, 1, 1));
    EXPECT_EQ(At24(x, 1, 0), RGB(0xF0, 0x0F, 0xCC));
    x.Canvas()->SetCopyMode(cmSrcCopy);
    x.Canvas()->CopyRect(Rect(2, 0, 4, 1), *x.Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(At24(x, 2, 0), RGB(0x0F, 0xF0, 0x33));
    EXPECT_EQ(At24(x, 3, 0), RGB(0xF0, 0x0F, 0xCC));
    // cmBlackness needs nothing from the source and still reports success. The raster operation in
    // the call below is not one the canvas knows, and it returns false.
    EXPECT_TRUE(x.Canvas()->BitBlt(0, 0, 4, 1, *x.Canvas(), 0, 0, cmBlackness));
    EXPECT_EQ(CountColor(x, clBlack), 4);
    EXPECT_FALSE(x.Canvas()->BitBlt(0, 0, 4, 1, *x.Canvas(), 0, 0, 0x12345678));

    // From an indexed bitmap.
    TBitmap ix(2, 1, TPixelFormat::pf8bit);
    ix.Canvas()->SetPixels(1, 0, clRed);
    TBitmap d2(2, 1);
    d2.Canvas()->BitBlt(0, 0, 2, 1, *ix.Canvas(), 0, 0, cmSrcCopy);
    EXPECT_EQ(At24(d2, 1, 0), clRed);
}

TEST(GraphicsCopy, DrawBlendsBitmapsWithAlpha) {
    struct Case {
        TAlphaFormat format;
        // The fields follow the byte order of a 32-bit pixel in memory: blue, green, red, alpha.
        uint8_t b, g, r, a;
        TColor expected;
    };
    // Half-transparent red over white, straight and premultiplied; ignored alpha copies.
    for (const Case& k : {Case{TAlphaFormat::afDefined, 0, 0, 255, 128, RGB(255, 127, 127)},
                          Case{TAlphaFormat::afPremultiplied, 0, 0, 128, 128, RGB(255, 127, 127)},
                          Case{TAlphaFormat::afIgnored, 0, 0, 255, 0, clRed}}) {
        TBitmap src(1, 1, TPixelFormat::pf32bit);
        src.SetAlphaFormat(k.format);
        uint8_t* p = src.ScanLine(0);
        // At alpha 128 white keeps 127 parts of 255, so green and blue come to 127. Red is 255 x
        // 128 / 255 + 127 = 255. In the premultiplied case the stored 128 already holds the first
        // product.
        p[0] = k.b, p[1] = k.g, p[2] = k.r, p[3] = k.a;
        TBitmap dst(2, 1);
        dst.Canvas()->Draw(1, 0, src);
        const TColor got = At24(dst, 1, 0);
        EXPECT_NEAR(GetRValue(got), GetRValue(k.expected), 1);
        EXPECT_NEAR(GetGValue(got), GetGValue(k.expected), 1);
        EXPECT_NEAR(GetBValue(got), GetBValue(k.expected), 1);
        // The pixel beside the target shows that blending stays inside the drawn rectangle.
        EXPECT_EQ(At24(dst, 0, 0), clWhite);
    }
}

TEST(GraphicsCopy, StretchDIBitsReadsBottomUpAndTopDownMemory) {
    // 2 x 2 pixels, 24 bits, rows padded to 8 bytes; memory row 0 is red, row 1 blue.
    const uint8_t bits[16] = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0};
    // The sign of Height gives the row order: positive means that the first row in memory is the
    // bottom one. The return value is the number of rows taken.
    TDIBDescription d;
    d.Width = 2;
    d.Height = 2; // bottom-up: memory row 0 is the bottom row
    TBitmap b(2, 2);
    EXPECT_EQ(b.Canvas()->StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, d, cmSrcCopy), 2);
    EXPECT_EQ(At24(b, 0, 1), clRed);
    EXPECT_EQ(At24(b, 0, 0), clBlue);
    d.Height = -2; // top-down
    b.Canvas()->StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bits, d, cmSrcCopy);
    EXPECT_EQ(At24(b, 0, 0), clRed);
    EXPECT_EQ(At24(b, 1, 1), clBlue);
    // 1-bit rows with a colour table.
    const uint8_t mono[4] = {0x40, 0, 0, 0};
    // In the byte 0x40 the top bit is 0 and the next is 1, so the first pixel takes table entry 0,
    // blue, and the second entry 1, red.
    TDIBDescription m;
    m.Width = 2;
    m.Height = -1;
    m.BitCount = 1;
    m.ColorTable = {clBlue, clRed};
    TBitmap c(2, 1);
    c.Canvas()->StretchDIBits(0, 0, 2, 1, 0, 0, 2, 1, mono, m, cmSrcCopy);
    EXPECT_EQ(At24(c, 0, 0), clBlue);
    EXPECT_EQ(At24(c, 1, 0), clRed);
    // A bit count that is not a known format and a null pointer both copy nothing and return 0.
    m.BitCount = 7;
    EXPECT_EQ(c.Canvas()->StretchDIBits(0, 0, 2, 1, 0, 0, 2, 1, mono, m, cmSrcCopy), 0);
    EXPECT_EQ(c.Canvas()->StretchDIBits(0, 0, 2, 1, 0, 0, 2, 1, nullptr, d, cmSrcCopy), 0);
}

// ----------------------------------------------------------------------------------------
// Text

class GraphicsText : public ::testing::Test {
  protected:
    void SetUp() override {
        // The sizes expected by these tests depend on the font, so its name and height are fixed
        // here. The negative height asks for a 12-pixel em; a positive one would be the cell
        // height.
        b.SetSize(120, 60);
        c = b.Canvas();
        c->Font().SetName("DejaVu Sans");
        c->Font().SetHeight(-12);
    }
    TBitmap b;
    TCanvas* c = nullptr;
};

TEST_F(GraphicsText, MeasuresAreStable) {
    // DejaVu Sans at a 12-pixel em: glyph advances of the font, cell height ascent +
    // descent.
    EXPECT_EQ(c->TextExtent("Hello"), (TSize{30, 14}));
    EXPECT_EQ(c->TextWidth(""), 0);
    // An empty string has no width but still a line's height, which layout code can use for blank
    // lines.
    EXPECT_EQ(c->TextHeight(""), 14);
    // Widths add up glyph by glyph here, so no kerning is applied between the two letters.
    EXPECT_EQ(c->TextWidth("ab"), c->TextWidth("a") + c->TextWidth("b"));
    c->Font().SetStyle(TFontStyles{TFontStyle::fsBold});
    EXPECT_GT(c->TextWidth("Hello"), 30);
    TTextMetric tm;
    ASSERT_TRUE(c->GetTextMetrics(tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_EQ(tm.tmHeight, 14);
}

TEST_F(GraphicsText, FontSizeAndHeight) {
    TFont& f = c->Font();
    f.SetSize(12);
    // 12 x 96 / 72 = 16, negative because it is an em height and not a cell height.
    EXPECT_EQ(f.Height(), -16); // 12 points at 96 pixels per inch
    EXPECT_EQ(f.Size(), 12);
    f.SetPixelsPerInch(144);
    EXPECT_EQ(f.Height(), -16); // the height stays, the size follows
    // The height of 16 pixels is what is stored, so at 144 pixels per inch the size comes out as
    // 16 x 72 / 144 = 8 points.
    EXPECT_EQ(f.Size(), 8);
    f.SetPixelsPerInch(96);
    f.SetHeight(-24);
    const int em24 = c->TextWidth("MMMM");
    f.SetHeight(-12);
    // Glyph widths are rounded to whole pixels, so four letters at double the height may miss the
    // exact double by a little.
    EXPECT_NEAR(em24, 2 * c->TextWidth("MMMM"), 2);
    // A positive height is the cell height.
    f.SetHeight(28);
    EXPECT_NEAR(c->TextHeight("X"), 28, 1);
}

TEST_F(GraphicsText, TextOutBackgroundAndColour) {
    c->Brush().SetColor(clBlue);
    c->Font().SetColor(clRed);
    c->TextOut(10, 5, "Hello");
    const TSize e = c->TextExtent("Hello");
    const TRect ink = InkBox(b);
    // In opaque mode the whole text cell is painted in the brush colour, so the ink box equals the
    // measured size and does not depend on the glyph shapes.
    EXPECT_EQ(ink, Rect(10, 5, 10 + e.cx, 5 + e.cy)); // the opaque cell
    EXPECT_GT(CountNear(b, clRed, 24), 10);

    TBitmap t(120, 60);
    TCanvas& tc = *t.Canvas();
    tc.Font().SetHeight(-12);
    tc.Brush().SetColor(clBlue);
    tc.SetBkMode(TBackgroundMode::TRANSPARENT);
    tc.TextOut(10, 5, "Hello");
    // Transparent mode must leave out the cell background. What remains are the glyphs, and these
    // have to stay inside the cell measured above.
    EXPECT_EQ(CountColor(t, clBlue), 0);
    const TRect tink = InkBox(t);
    EXPECT_GE(tink.Left, 10);
    EXPECT_GE(tink.Top, 5);
    EXPECT_LE(tink.Right, 10 + e.cx);
    EXPECT_LE(tink.Bottom, 5 + e.cy);
}

TEST_F(GraphicsText, UnderlineAndStrikeOutDrawALine) {
    // "ooo" has no long horizontal run of ink; underline and strike-out add one as wide as
    // the text.
    c->Brush().SetStyle(TBrushStyle::bsClear);
    c->TextOut(2, 2, "ooo");
    const int w = c->TextWidth("ooo");
    // Three round letters have gaps between them, so their longest run stays below half the width.
    // This has to hold first, or the long runs found below would prove nothing.
    EXPECT_LT(LongestInkRow(b), w / 2);
    for (TFontStyle s : {TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}) {
        TBitmap t(120, 60);
        t.Canvas()->Font().Assign(c->Font());
        t.Canvas()->Font().SetStyle(TFontStyles{s});
        t.Canvas()->Brush().SetStyle(TBrushStyle::bsClear);
        t.Canvas()->TextOut(2, 2, "ooo");
        EXPECT_GE(LongestInkRow(t), w - 2);
    }
}

TEST_F(GraphicsText, OrientationRotatesAboutTheStartPoint) {
    TBitmap t(60, 120);
    TCanvas& tc = *t.Canvas();
    tc.Font().SetHeight(-12);
    // The unit is a tenth of a degree, so 900 is a quarter turn. The start point (20, 100) stays
    // fixed: the text width now runs up from row 100, and the cell height extends to the right of
    // column 20.
    tc.Font().SetOrientation(900); // counter-clockwise: the line runs upwards
    tc.Brush().SetStyle(TBrushStyle::bsClear);
    tc.TextOut(20, 100, "Hello");
    const TSize e = tc.TextExtent("Hello");
    const TRect ink = InkBox(t);
    EXPECT_GT(ink.Height(), ink.Width());
    EXPECT_GE(ink.Left, 20);
    EXPECT_LE(ink.Right, 20 + e.cy);
    EXPECT_LE(ink.Bottom, 100);
    EXPECT_GE(ink.Top, 100 - e.cx);
    // The measured width includes a little space around the glyphs, so the ink may fall up to 6
    // pixels short of it.
    EXPECT_GT(ink.Height(), e.cx - 6);
}

TEST_F(GraphicsText, TextAlignAndItalic) {
    c->Brush().SetStyle(TBrushStyle::bsClear);
    const TSize e = c->TextExtent("Hello");
    struct Case {
        uint32_t align;
        // The alignment says which point of the cell sits on (60, 30). For TA_BASELINE the ascent
        // lies above row 30 and the descent below it; for TA_CENTER one pixel of slack takes up an
        // odd width.
        TRect cell; // where the text cell must lie for TextOut (60, 30)
    };
    TTextMetric tm;
    c->GetTextMetrics(tm);
    for (const Case& k :
         {Case{TA_LEFT | TA_TOP, Rect(60, 30, 60 + e.cx, 30 + e.cy)},
          Case{TA_RIGHT | TA_TOP, Rect(60 - e.cx, 30, 60, 30 + e.cy)},
          Case{TA_CENTER | TA_BOTTOM, Rect(60 - e.cx / 2 - 1, 30 - e.cy, 60 + e.cx / 2 + 1, 30)},
          Case{TA_LEFT | TA_BASELINE, Rect(60, 30 - tm.tmAscent, 60 + e.cx, 30 + tm.tmDescent)}}) {
        TBitmap t(120, 60);
        TCanvas& tc = *t.Canvas();
        tc.Font().Assign(c->Font());
        tc.Brush().SetStyle(TBrushStyle::bsClear);
        tc.SetTextAlign(k.align);
        tc.TextOut(60, 30, "Hello");
        const TRect ink = InkBox(t);
        EXPECT_GE(ink.Left, k.cell.Left) << k.align;
        EXPECT_GE(ink.Top, k.cell.Top) << k.align;
        EXPECT_LE(ink.Right, k.cell.Right) << k.align;
        EXPECT_LE(ink.Bottom, k.cell.Bottom) << k.align;
    }
    // TA_UPDATECP draws at the pen position and moves the pen by the text width.
    c->SetTextAlign(TA_UPDATECP);
    c->MoveTo(5, 5);
    // The coordinates passed in are ignored under TA_UPDATECP, so text drawn at (100, 100) would
    // show as a wrong pen position.
    c->TextOut(100, 100, "Hello");
    EXPECT_EQ(c->PenPos(), Point(5 + e.cx, 5));
    // Italic slants the strokes: the picture differs from the upright one.
    TBitmap up(60, 30), it(60, 30);
    for (TBitmap* t : {&up, &it}) {
        t->Canvas()->Font().Assign(c->Font());
        if (t == &it)
            t->Canvas()->Font().SetStyle(TFontStyles{TFontStyle::fsItalic});
        t->Canvas()->TextOut(2, 2, "lll");
    }
    EXPECT_NE(Joined(Picture(up)), Joined(Picture(it)));
}

TEST_F(GraphicsText, DrawTextLayout) {
    const int lineH = c->TextHeight("X");
    TRect r = Rect(0, 0, 60, 0);
    // DT_CALCRECT measures without drawing and writes the size back into the rectangle. At 60
    // pixels the four words need two lines, and the return value is their height.
    EXPECT_EQ(c->DrawText("one two three four", r, DT_CALCRECT | DT_WORDBREAK), 2 * lineH);
    EXPECT_LE(r.Right, 60);
    EXPECT_EQ(r.Bottom, 2 * lineH);
    TRect one = Rect(5, 5, 5, 5);
    c->DrawText("Hello", one, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(one, Rect(5, 5, 5 + c->TextWidth("Hello"), 5 + lineH));
    TRect lines = Rect(0, 0, 100, 0);
    // A carriage return with a line feed is one break, and either character alone is one too, so
    // three breaks make four lines.
    EXPECT_EQ(c->DrawText("a\r\nb\nc\rd", lines, DT_CALCRECT), 4 * lineH);
    // "&" marks a shortcut; "&&" is an ampersand.
    TRect p1, p2;
    // Both rectangles start empty at (0, 0), so Right is the measured width. With the prefix
    // handled the "&" takes no space.
    c->DrawText("&File", p1, DT_CALCRECT | DT_SINGLELINE);
    c->DrawText("&File", p2, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(p1.Right, c->TextWidth("File"));
    EXPECT_EQ(p2.Right, c->TextWidth("&File"));

    c->Brush().SetStyle(TBrushStyle::bsClear);
    TRect box = Rect(10, 10, 110, 50);
    c->DrawText("Hi", box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    const TRect ink = InkBox(b);
    const int w = c->TextWidth("Hi");
    // The box is centred on (60, 30). The tolerances allow for glyphs that do not fill their cell
    // evenly, more so in height.
    EXPECT_NEAR((ink.Left + ink.Right) / 2.0, 60, 2);
    EXPECT_NEAR((ink.Top + ink.Bottom) / 2.0, 30, 3);
    EXPECT_LE(ink.Width(), w);

    // Right alignment and clipping to the rectangle.
    TBitmap t(120, 60);
    TCanvas& tc = *t.Canvas();
    tc.Font().SetHeight(-12);
    tc.Brush().SetStyle(TBrushStyle::bsClear);
    TRect small = Rect(10, 10, 30, 20);
    // The text is wider than the 20-pixel box and aligned to its right side, so without clipping
    // it would run out on the left past column 10.
    tc.DrawText("Wide text here", small, DT_RIGHT | DT_SINGLELINE);
    const TRect tink = InkBox(t);
    EXPECT_GE(tink.Left, 10);
    EXPECT_LE(tink.Right, 30);
    EXPECT_LE(tink.Bottom, 20);
}

TEST_F(GraphicsText, EndEllipsisFitsTheRectangle) {
    TRect r = Rect(0, 0, 40, 20);
    c->DrawText("A long line of text", r, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(r.Right, 40);
    EXPECT_GT(r.Right, 10);
    c->Brush().SetStyle(TBrushStyle::bsClear);
    TRect d = Rect(0, 0, 40, 20);
    // DT_NOCLIP is the point here: with clipping on, the limit of 40 would hold even for text that
    // had not been shortened.
    c->DrawText("A long line of text", d, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP);
    EXPECT_LE(InkBox(b).Right, 40);
}

TEST_F(GraphicsText, TextRectAndExtTextOut) {
    c->Brush().SetColor(clBlue);
    c->TextRect(Rect(5, 5, 25, 15), 5, 5, "Clipped text");
    // The rectangle is filled to its edges with the brush colour although the text is longer, so
    // the box is exact on each side.
    EXPECT_EQ(InkBox(b), Rect(5, 5, 25, 15)); // opaque, clipped
    c->Brush().SetStyle(TBrushStyle::bsClear);
    TBitmap t(60, 30);
    t.Canvas()->Font().SetHeight(-12);
    t.Canvas()->Brush().SetStyle(TBrushStyle::bsClear);
    t.Canvas()->TextRect(Rect(5, 5, 25, 15), 5, 5, "Clipped text");
    EXPECT_EQ(CountColor(t, clBlue), 0);
    const TRect ink = InkBox(t);
    EXPECT_GE(ink.Left, 5);
    EXPECT_LE(ink.Right, 25);
    EXPECT_LE(ink.Bottom, 15);
}

// ----------------------------------------------------------------------------------------
// Robustness

TEST(GraphicsRobustness, EmptyBitmapsAndUnboundCanvases) {
    // Drawing on a bitmap without pixels has to return before it touches a row, because there is
    // no storage behind it.
    TBitmap empty;
    TCanvas& c = *empty.Canvas();
    c.FillRect(Rect(0, 0, 10, 10));
    c.Rectangle(0, 0, 10, 10);
    c.Ellipse(0, 0, 10, 10);
    c.LineTo(100, 100);
    c.TextOut(0, 0, "x");
    c.FloodFill(0, 0, clWhite, TFillStyle::fsSurface);
    EXPECT_EQ(c.Pixels(0, 0), -1);
    EXPECT_GT(c.TextWidth("x"), 0); // measuring needs no pixels
    // With columns but no rows the bitmap is empty as well, and its clip box collapses to an empty
    // rectangle.
    TBitmap wide(10, 0);
    wide.Canvas()->Rectangle(0, 0, 5, 5);
    EXPECT_EQ(wide.Canvas()->ClipRect(), TRect());
    // A canvas from NewCanvas belongs to no bitmap, and drawing on it must be ignored and not
    // follow a null pointer.
    const std::unique_ptr<TCanvas> unbound = NewCanvas();
    unbound->Rectangle(0, 0, 5, 5);
    unbound->Draw(0, 0, empty);
    EXPECT_EQ(unbound->Bitmap(), nullptr);
    TBitmap b(4, 4);
    b.Canvas()->Draw(0, 0, empty);
    // Source and target are the same bitmap and the target has no width. The 16 white pixels
    // afterwards show that nothing was changed.
    b.Canvas()->StretchDraw(Rect(0, 0, 0, 4), b);
    EXPECT_EQ(CountColor(b, clWhite), 16);
}

TEST(GraphicsRobustness, HugeCoordinatesAreClippedQuickly) {
    TBitmap b(16, 12);
    TCanvas& c = *b.Canvas();
    c.Brush().SetColor(clRed);
    // The line spans 2^32 - 1 columns, which does not fit into 32 bits, so the differences have to
    // be taken in a wider type. Its slope is 1, so it still has to hit (5, 5) exactly.
    c.MoveTo(INT32_MIN, INT32_MIN);
    c.LineTo(INT32_MAX, INT32_MAX); // the main diagonal passes through the bitmap
    EXPECT_EQ(At24(b, 5, 5), clBlack);
    c.MoveTo(INT32_MIN, 3);
    c.LineTo(INT32_MAX, 3);
    EXPECT_EQ(At24(b, 15, 3), clBlack);
    c.Pen().SetStyle(TPenStyle::psDot);
    // Walking the dots pixel by pixel from the far end would take about four billion steps, so the
    // pattern position at the bitmap's edge has to be worked out directly.
    c.MoveTo(INT32_MAX, 7);
    c.LineTo(INT32_MIN, 7);
    c.Pen().SetStyle(TPenStyle::psSolid);
    c.Rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    c.Ellipse(-2000000000, -2000000000, 2000000000, 2000000000);
    const TPoint p[] = {{INT32_MIN, 0}, {INT32_MAX, 0}, {0, INT32_MAX}};
    c.Polygon(p, 3);
    c.FillRect(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    c.Pen().SetWidth(1000000);
    c.MoveTo(-5, -5);
    c.LineTo(INT32_MAX, 0);
    c.TextOut(INT32_MAX - 2, INT32_MAX - 2, "far away");
    // The second offset would pass INT32_MAX. The origin has to stay at the limit and not wrap
    // round to a negative number.
    c.OffsetViewportOrgEx(INT32_MAX, INT32_MAX);
    c.OffsetViewportOrgEx(INT32_MAX, INT32_MAX);
    EXPECT_EQ(c.ViewportOrg(), Point(INT32_MAX, INT32_MAX));
    c.FillRect(Rect(0, 0, 10, 10));
    SUCCEED();
}

TEST(GraphicsRobustness, HugeCopiesTouchOnlyWhatIsThere) {
    TBitmap src(4, 4);
    src.Canvas()->Brush().SetColor(clRed);
    src.Canvas()->FillRect(Rect(0, 0, 4, 4));
    TBitmap dst(8, 8);
    TCanvas& c = *dst.Canvas();
    // A source rectangle far larger than the source: only the source's pixels arrive.
    EXPECT_TRUE(c.BitBlt(0, 0, 1 << 30, 1 << 30, *src.Canvas(), 0, 0, cmSrcCopy));
    EXPECT_EQ(CountColor(dst, clRed), 16);
    EXPECT_EQ(At24(dst, 4, 4), clWhite);
    // Stretched far beyond the bitmap, and mirrored.
    c.StretchDraw(Rect(-2000000000, -2000000000, 2000000000, 2000000000), src);
    EXPECT_EQ(CountColor(dst, clRed), 64);
    TBitmap m(4, 1);
    m.Canvas()->SetPixels(0, 0, clBlue);
    TBitmap md(4, 1);
    // A negative width runs to the left from column 3, so source column 0 lands on 3 and column 3
    // on 0. Mirroring the source in the second call gives the same picture.
    md.Canvas()->StretchBlt(3, 0, -4, 1, *m.Canvas(), 0, 0, 4, 1, cmSrcCopy); // mirrored
    EXPECT_EQ(At24(md, 3, 0), clBlue);
    EXPECT_EQ(At24(md, 0, 0), clWhite);
    TBitmap ms(4, 1);
    ms.Canvas()->StretchBlt(0, 0, 4, 1, *m.Canvas(), 3, 0, -4, 1, cmSrcCopy); // mirrored source
    EXPECT_EQ(At24(ms, 3, 0), clBlue);
    EXPECT_EQ(At24(ms, 0, 0), clWhite);
    const uint8_t bits[4] = {0, 0, 255, 0};
    TDIBDescription d;
    d.Width = 1;
    d.Height = 1;
    // The 1 x 1 picture lies inside the huge source rectangle, so one row is reported. In the next
    // call the rectangle lies wholly to the left of it, and the result is 0.
    EXPECT_EQ(c.StretchDIBits(0, 0, 8, 8, -5, -5, INT32_MAX, INT32_MAX, bits, d, cmSrcCopy), 1);
    EXPECT_EQ(c.StretchDIBits(0, 0, 8, 8, INT32_MIN, 0, INT32_MIN, 1, bits, d, cmSrcCopy), 0);
}

// Random calls with extreme and ordinary arguments, in every format, under random
// transforms and clips: nothing crashes, hangs or writes outside the rows (ASan watches).
TEST(GraphicsRobustness, RandomCallsStaySafe) {
    // A fixed seed repeats the calls from run to run. Compilers may evaluate the arguments of a
    // call in a different order, though, so the sequence can differ between them.
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&]() {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The upper bits are taken because the low bits of such a generator repeat after short
        // periods, which the small remainders below would show.
        return static_cast<uint32_t>(seed >> 33);
    };
    const int32_t picks[] = {INT32_MIN, -1000000, -3, -1, 0, 1, 2, 5, 9, 17, 1000000, INT32_MAX};
    auto coord = [&]() -> int32_t {
        // About a quarter of the coordinates are picked from the list with the extremes. The rest
        // run from -10 to 29, round a bitmap of at most 23 x 19 pixels, so that many calls do
        // reach pixels.
        return (next() % 4 == 0) ? picks[next() % std::size(picks)] : static_cast<int32_t>(next() % 40) - 10;
    };
    const TPixelFormat formats[] = {TPixelFormat::pf1bit,  TPixelFormat::pf4bit,  TPixelFormat::pf8bit,
                                    TPixelFormat::pf16bit, TPixelFormat::pf24bit, TPixelFormat::pf32bit};
    TBitmap other(5, 4, TPixelFormat::pf8bit);
    for (int round = 0; round < 20; ++round) {
        TBitmap b(static_cast<int32_t>(next() % 24), static_cast<int32_t>(next() % 20), formats[next() % 6]);
        TCanvas& c = *b.Canvas();
        if (next() % 2) {
            c.SetGraphicsMode(TGraphicsMode::GM_ADVANCED);
            // Some of these combinations are singular and get refused. The return value is
            // ignored, and the round then goes on with the transform unchanged.
            const double m[] = {1, -1, 2, 0.5, 0, 3.7, -0.25};
            c.SetWorldTransform(TXForm{m[next() % 7], m[next() % 7], m[next() % 7], m[next() % 7],
                                       double(coord()), double(coord())});
        }
        if (next() % 3 == 0)
            c.OffsetViewportOrgEx(coord(), coord());
        if (next() % 3 == 0)
            c.IntersectClipRect(Rect(coord(), coord(), coord(), coord()));
        for (int i = 0; i < 10; ++i) {
            // Widths are usually 0 to 3, and in about one case of nine 300 is added, which makes
            // the pen far wider than the bitmap.
            c.Pen().SetWidth(static_cast<int32_t>(next() % 4) + (next() % 9 == 0 ? 300 : 0));
            c.Pen().SetStyle(static_cast<TPenStyle>(next() % TPenStyleCount));
            c.Pen().SetMode(static_cast<TPenMode>(next() % TPenModeCount));
            c.Brush().SetStyle(static_cast<TBrushStyle>(next() % TBrushStyleCount));
            const TPoint pts[] = {
                {coord(), coord()}, {coord(), coord()}, {coord(), coord()}, {coord(), coord()}};
            // The values 0 to 12 have a case and 13 goes to the flood fill in the default branch.
            // A new case needs a larger divisor, or it takes the place of that fill.
            switch (next() % 14) {
            case 0:
                c.Rectangle(coord(), coord(), coord(), coord());
                break;
            case 1:
                c.Ellipse(coord(), coord(), coord(), coord());
                break;
            case 2:
                c.RoundRect(coord(), coord(), coord(), coord(), coord(), coord());
                break;
            case 3:
                c.Polygon(pts, 4);
                break;
            case 4:
                c.Polyline(pts, 4);
                break;
            case 5:
                c.Pie(coord(), coord(), coord(), coord(), coord(), coord(), coord(), coord());
                break;
            case 6:
                c.Arc(coord(), coord(), coord(), coord(), coord(), coord(), coord(), coord());
                break;
            case 7:
                c.FillRect(Rect(coord(), coord(), coord(), coord()));
                break;
            case 8:
                c.MoveTo(coord(), coord());
                c.LineTo(coord(), coord());
                break;
            case 9:
                c.TextOut(coord(), coord(), "Ab");
                break;
            case 10: {
                TRect r = Rect(coord(), coord(), coord(), coord());
                // The flags are random bits as well, so layouts get combined in ways a caller
                // would hardly choose. With DT_CALCRECT among them, r is rewritten.
                c.DrawText("one two\nthree", r, next());
                break;
            }
            case 11:
                c.StretchBlt(coord(), coord(), coord(), coord(), *other.Canvas(), coord(), coord(), coord(),
                             coord(), cmSrcCopy);
                break;
            case 12:
                c.SetPixels(coord(), coord(), clRed);
                break;
            default:
                c.FloodFill(coord(), coord(), clWhite, TFillStyle::fsSurface);
                break;
            }
        }
    }
    SUCCEED();
}

TEST(GraphicsRobustness, CanvasLivesWithItsBitmap) {
    auto b = std::make_unique<TBitmap>(4, 4);
    // The bitmap owns its canvas, so this pointer is valid for as long as the bitmap lives and
    // must not be deleted.
    TCanvas* c = b->Canvas();
    EXPECT_EQ(c->Bitmap(), b.get());
    EXPECT_EQ(b->Canvas(), c); // one canvas per bitmap
    // Size and format changes replace the pixel storage, so the canvas must look the rows up
    // afresh and not keep an address from before.
    b->SetSize(8, 8);
    b->SetPixelFormat(TPixelFormat::pf8bit);
    c->FillRect(Rect(0, 0, 8, 8)); // the canvas follows reallocations
    EXPECT_EQ(c->Pixels(7, 7), clWhite);
    b.reset(); // the canvas goes with it (ASan would see a leak or a stale use)
}

} // namespace graphics_test
} // namespace rs
