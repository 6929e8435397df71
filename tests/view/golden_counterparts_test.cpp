// Goldens that only our own drawing made, checked against an independent rasteriser: the
// straight strokes of the line and angle contact sheets drawn again by rsvg-convert from the
// same points, written as SVG paths (zoom 250 not turned; zoom 100 not turned and turned by 30
// degrees about the line's middle).
//
// Only the stroke is compared. A stroke of one pure colour over white, over the neutral grey
// of the drop shadow or under the black label keeps its coverage in the difference of two
// channels (blue minus red for a blue stroke, green minus red for a green one), so the shadow
// and the label drop out and the strokes compare pixel for pixel, inside a box on the straight
// part of each stroke (the line ends and the angle's arc are outside the boxes).
//
// Crisp strokes (zoom 250, and the level zoom-100 line whose pen edges lie on pixel
// boundaries) are drawn without smoothing, and the SVG asks for crisp edges, so the two must
// agree exactly: no differing pixel is allowed. Smoothed strokes (the zoom-100 angle's 2-pixel
// pen centred on a pixel, the turned line) differ from rsvg-convert's in how a partly covered
// pixel is shaded, so there the rim is free and the rest is bound: every pixel the
// counterpart covers wholly is at least three quarters covered in the golden, and every pixel
// it leaves empty is at most a quarter covered. The table's shifted and widened counterparts
// show the bounds are tight: a stroke moved by one pixel, or one pixel wider, fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "required_tool.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace golden_counterparts_test {

// One stroke of a contact sheet: the cell's top-left on the sheet, the SVG path in the
// cell's pixels (the layer's points times the zoom), the pen width in pixels, the stroke
// colour, the two channels whose difference is its coverage, and the box compared.
struct StrokeCase {
    const char* Name;
    const char* Golden;
    int CellX, CellY;
    const char* Path;
    double Width;
    const char* Colour;
    int Plus, Minus; // channel indices: coverage = channel Plus - channel Minus
    int X0, Y0, X1, Y1;
    int AcrossX, AcrossY; // one pixel across the stroke
    // 0: a crisp stroke, compared exactly. Otherwise a smoothed one and its coverage when
    // whole (the stroke colour's value in the Plus channel): only the rim is free.
    int Whole = 0;
    // The SVG transform of the path (the layer's turn), or empty.
    const char* Turn = "";
};

// Line (12, 30)-(62, 30), pen 3 at zoom 250: 7.5 pixels, drawn as a 7-pixel pen centred on
// the row boundary at 74.5 (rows 71..77). Angle (15, 8)-(15, 40)-(50, 40), pen 2 at zoom
// 250: 5 pixels, columns 35..39 and rows 98..102 (the pen's edges on pixel boundaries, so that
// crisp edges need no tie-break).
//
// At zoom 100 the line's pen of 3 covers rows 29..31 (edges on pixel boundaries: crisp); the
// angle's pen of 2 is centred on the points' pixel centres (15.5, 40.5), so its edges halve a
// pixel each side and are smoothed. Turned by 30 degrees counter-clockwise the line turns
// about its middle (37.5, 30.5).
const StrokeCase kStrokes[] = {
    {"line", "view/kinds_line.png", 0, 150, "M 30 74.5 L 155 74.5", 7, "#008000", 1, 0, 58, 55, 125, 95, 0,
     1},
    {"angle, upright arm", "view/kinds_angle.png", 0, 150, "M 37.5 20 L 37.5 100.5 L 125 100.5", 5, "#0000ff",
     2, 0, 25, 25, 50, 75, 1, 0},
    {"angle, level arm", "view/kinds_angle.png", 0, 150, "M 37.5 20 L 37.5 100.5 L 125 100.5", 5, "#0000ff",
     2, 0, 65, 88, 120, 112, 0, 1},
    {"line at zoom 100", "view/kinds_line.png", 0, 0, "M 12 30.5 L 62 30.5", 3, "#008000", 1, 0, 22, 22, 55,
     40, 0, 1},
    {"angle at zoom 100, upright arm", "view/kinds_angle.png", 0, 0, "M 15.5 8.5 L 15.5 40.5 L 50.5 40.5", 2,
     "#0000ff", 2, 0, 10, 12, 20, 30, 1, 0, 255},
    {"angle at zoom 100, level arm", "view/kinds_angle.png", 0, 0, "M 15.5 8.5 L 15.5 40.5 L 50.5 40.5", 2,
     "#0000ff", 2, 0, 25, 36, 48, 46, 0, 1, 255},
    {"line at zoom 100 turned by 30", "view/kinds_line.png", 200, 0, "M 12 30.5 L 62 30.5", 3, "#008000", 1,
     0, 25, 18, 50, 40, 0, 1, 128, "rotate(-30 37.5 30.5)"},
};

// The same path moved across the stroke (in units of the case's Across step) or widened:
// each must fail the bound.
struct Fault {
    const char* Name;
    int Across;
    double ExtraWidth;
};
const Fault kFaults[] = {
    {"one pixel across", 1, 0},
    {"one pixel back", -1, 0},
    {"one pixel wider", 0, 1},
};

struct Figures {
    long Differing = -1;
    int Largest = -1;
};

// Draws Case's path (moved by Dx, Dy and widened by ExtraWidth) with rsvg-convert and
// compares its coverage with the golden's inside the case's box.
Figures Compare(const StrokeCase& c, double Dx = 0, double Dy = 0, double ExtraWidth = 0) {
    std::string rsvg, python;
    EXPECT_TRUE(test::FoundTool("rsvg-convert", rsvg));
    EXPECT_TRUE(test::FoundPython("PIL.Image, numpy", python));
    if (rsvg.empty() || python.empty())
        return {};
    test::TempDir dir;
    {
        std::ofstream svg(dir.File("stroke.svg"));
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='150'>"
            << "<rect width='200' height='150' fill='white'/>"
            << "<g transform='translate(" << Dx << " " << Dy << ") " << c.Turn << "'>"
            << "<path d='" << c.Path << "' fill='none' stroke='" << c.Colour << "' stroke-width='"
            << c.Width + ExtraWidth << "' stroke-linecap='butt' stroke-linejoin='miter'"
            << (c.Whole ? "" : " shape-rendering='crispEdges'") << "/></g></svg>";
    }
    EXPECT_EQ(test::RunTool({rsvg, "-o", dir.File("stroke.png"), dir.File("stroke.svg")}), 0);
    const char* script =
        "import sys, numpy as np\n"
        "from PIL import Image\n"
        "g = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)\n"
        "r = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int32)\n"
        "cx, cy, p, m, x0, y0, x1, y1, whole = map(int, sys.argv[3:12])\n"
        "g = g[cy:cy + r.shape[0], cx:cx + r.shape[1]]\n"
        "gc = (g[:, :, p] - g[:, :, m])[y0:y1, x0:x1]\n"
        "rc = (r[:, :, p] - r[:, :, m])[y0:y1, x0:x1]\n"
        "d = np.abs(gc - rc)\n"
        "if whole:\n"
        "    bad = ((rc >= whole - 2) & (gc < 0.75 * whole)) | ((rc <= 2) & (gc > 0.25 * whole))\n"
        "else:\n"
        "    bad = d > 0\n"
        "print(int(bad.sum()), int(d.max()))\n";
    std::string out;
    EXPECT_EQ(test::RunToolCapture({python, "-c", script, std::string(RS_TEST_DATA) + "/" + c.Golden,
                                    dir.File("stroke.png"), std::to_string(c.CellX), std::to_string(c.CellY),
                                    std::to_string(c.Plus), std::to_string(c.Minus), std::to_string(c.X0),
                                    std::to_string(c.Y0), std::to_string(c.X1), std::to_string(c.Y1),
                                    std::to_string(c.Whole)},
                                   out),
              0)
        << out;
    Figures f;
    std::istringstream(out) >> f.Differing >> f.Largest;
    return f;
}

TEST(GoldenCounterparts, StrokesMatchAnIndependentRasteriser) {
    for (const StrokeCase& c : kStrokes) {
        SCOPED_TRACE(c.Name);
        const Figures f = Compare(c);
        EXPECT_EQ(f.Differing, 0) << "largest difference " << f.Largest;
        if (!c.Whole) {
            EXPECT_EQ(f.Largest, 0);
        }
        std::printf("%s: %ld outside the bound, largest difference %d\n", c.Name, f.Differing, f.Largest);
        // The bound catches a stroke one pixel off or one pixel too wide.
        for (const Fault& bad : kFaults) {
            SCOPED_TRACE(bad.Name);
            const Figures g = Compare(c, bad.Across * c.AcrossX, bad.Across * c.AcrossY, bad.ExtraWidth);
            EXPECT_GT(g.Differing, 0);
            std::printf("%s, %s: %ld differing, largest %d\n", c.Name, bad.Name, g.Differing, g.Largest);
        }
    }
}

} // namespace golden_counterparts_test
} // namespace rs
