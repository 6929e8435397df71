// Goldens that only our own drawing made, checked against an independent rasteriser: the
// straight strokes of the line and angle contact sheets (zoom 250, not turned) drawn again by
// rsvg-convert from the same points, written as SVG paths.
//
// Only the stroke is compared. A stroke of one pure colour over white, over the neutral grey
// of the drop shadow or under the black label keeps its coverage in the difference of two
// channels (blue minus red for a blue stroke, green minus red for a green one), so the shadow
// and the label drop out and the strokes compare pixel for pixel. At zoom 250 our strokes are
// drawn without smoothing, and the SVG asks for crisp edges, so the two must agree exactly
// inside a box on the straight part of each stroke (the line ends and the angle's arc are
// outside the boxes): no differing pixel is allowed. The table's shifted and widened
// counterparts show the bound is tight: a stroke moved by one pixel, or one pixel wider, gives
// at least a whole row or column of differing pixels and fails.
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
};

// Line (12, 30)-(62, 30), pen 3 at zoom 250: 7.5 pixels, drawn as a 7-pixel pen centred on
// the row boundary at 74.5 (rows 71..77). Angle (15, 8)-(15, 40)-(50, 40), pen 2 at zoom
// 250: 5 pixels, columns 35..39 and rows 98..102 (the pen's edges on pixel boundaries, so that
// crisp edges need no tie-break).
const StrokeCase kStrokes[] = {
    {"line", "view/kinds_line.png", 0, 150, "M 30 74.5 L 155 74.5", 7, "#008000", 1, 0, 58, 55, 125, 95, 0,
     1},
    {"angle, upright arm", "view/kinds_angle.png", 0, 150, "M 37.5 20 L 37.5 100.5 L 125 100.5", 5, "#0000ff",
     2, 0, 25, 25, 50, 75, 1, 0},
    {"angle, level arm", "view/kinds_angle.png", 0, 150, "M 37.5 20 L 37.5 100.5 L 125 100.5", 5, "#0000ff",
     2, 0, 65, 88, 120, 112, 0, 1},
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
            << "<g transform='translate(" << Dx << " " << Dy << ")'>"
            << "<path d='" << c.Path << "' fill='none' stroke='" << c.Colour << "' stroke-width='"
            << c.Width + ExtraWidth
            << "' stroke-linecap='butt' stroke-linejoin='miter' shape-rendering='crispEdges'/>"
            << "</g></svg>";
    }
    EXPECT_EQ(test::RunTool({rsvg, "-o", dir.File("stroke.png"), dir.File("stroke.svg")}), 0);
    const char* script = "import sys, numpy as np\n"
                         "from PIL import Image\n"
                         "g = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)\n"
                         "r = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int32)\n"
                         "cx, cy, p, m, x0, y0, x1, y1 = map(int, sys.argv[3:11])\n"
                         "g = g[cy:cy + r.shape[0], cx:cx + r.shape[1]]\n"
                         "d = np.abs((g[:, :, p] - g[:, :, m]) - (r[:, :, p] - r[:, :, m]))[y0:y1, x0:x1]\n"
                         "print(int((d > 0).sum()), int(d.max()))\n";
    std::string out;
    EXPECT_EQ(test::RunToolCapture({python, "-c", script, std::string(RS_TEST_DATA) + "/" + c.Golden,
                                    dir.File("stroke.png"), std::to_string(c.CellX), std::to_string(c.CellY),
                                    std::to_string(c.Plus), std::to_string(c.Minus), std::to_string(c.X0),
                                    std::to_string(c.Y0), std::to_string(c.X1), std::to_string(c.Y1)},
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
        EXPECT_EQ(f.Largest, 0);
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
