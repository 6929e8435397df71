// Goldens that only our own drawing made, checked against an independent rasteriser: the
// straight strokes of the line and angle contact sheets drawn again by rsvg-convert from the
// same points, written as SVG paths (zoom 250 not turned, and the line turned by 30 and 90
// degrees; zoom 100 not turned and turned by 30 degrees about the line's middle), and those of
// the layer drawing golden; the painter's
// shots of the photo and of its crop against ImageMagick's; and the selection outlines
// against rsvg-convert's rectangle and ellipse (at the end).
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

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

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
    // The drawing's size (a contact sheet's cell, or the whole golden).
    int CanvasW = 200, CanvasH = 150;
    // For a smoothed stroke along a pixel column, whose rim both rasterisers shade alike: the
    // largest coverage difference allowed anywhere in the box (0: none beyond the rim bound).
    int Largest = 0;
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
    // Turned at zoom 250: the line turns about its middle (37, 30) in image pixels; its end
    // points are then rounded in layer pixels and the layer box is drawn at its integer size
    // on the screen (83 x 166 for the 33 x 66 box at 90 degrees), so the stroke runs between
    // the zoomed integer points, through their pixel centres: (38, 108)-(145, 45) at 30
    // degrees (not the unturned middle (92.5, 74.5) turned), x = 93 at 90 degrees. The pen is
    // the rounded 3 x 2.5: 8 pixels, its rims covered by half where the stroke is smoothed.
    {"line at zoom 250 turned by 30", "view/kinds_line.png", 200, 150, "M 38.5 108.5 L 145.5 45.5", 8,
     "#008000", 1, 0, 70, 50, 125, 105, 0, 1, 128},
    {"line at zoom 250 turned by 90",
     "view/kinds_line.png",
     400,
     150,
     "M 93.5 138.5 L 93.5 12.5",
     8,
     "#008000",
     1,
     0,
     80,
     40,
     110,
     110,
     1,
     0,
     128,
     "",
     200,
     150,
     8},
    // The layer drawing golden (420 x 300, drawn straight into a bitmap): the green angle's
    // arms and the first navy line, pen 2 centred on the points' pixel centres.
    {"layer angle, upright arm", "layers/lines_angles.png", 0, 0, "M 260.5 20.5 L 260.5 120.5 L 390.5 120.5",
     2, "#008000", 1, 0, 250, 30, 270, 90, 1, 0, 128, "", 420, 300},
    {"layer angle, level arm", "layers/lines_angles.png", 0, 0, "M 260.5 20.5 L 260.5 120.5 L 390.5 120.5", 2,
     "#008000", 1, 0, 290, 110, 380, 130, 0, 1, 128, "", 420, 300},
    {"layer line", "layers/lines_angles.png", 0, 0, "M 20.5 60.5 L 200.5 20.5", 2, "#000080", 2, 0, 60, 25,
     160, 60, 0, 1, 128, "", 420, 300},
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

// Runs a comparing script that prints its two figures.
Figures RunFigures(const std::vector<std::string>& Args) {
    std::string out;
    EXPECT_EQ(test::RunToolCapture(Args, out), 0) << out;
    Figures f;
    std::istringstream(out) >> f.Differing >> f.Largest;
    return f;
}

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
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='" << c.CanvasW << "' height='" << c.CanvasH
            << "'>"
            << "<rect width='" << c.CanvasW << "' height='" << c.CanvasH << "' fill='white'/>"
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
    return RunFigures({python, "-c", script, std::string(RS_TEST_DATA) + "/" + c.Golden,
                       dir.File("stroke.png"), std::to_string(c.CellX), std::to_string(c.CellY),
                       std::to_string(c.Plus), std::to_string(c.Minus), std::to_string(c.X0),
                       std::to_string(c.Y0), std::to_string(c.X1), std::to_string(c.Y1),
                       std::to_string(c.Whole)});
}

TEST(GoldenCounterparts, StrokesMatchAnIndependentRasteriser) {
    for (const StrokeCase& c : kStrokes) {
        SCOPED_TRACE(c.Name);
        const Figures f = Compare(c);
        EXPECT_EQ(f.Differing, 0) << "largest difference " << f.Largest;
        if (!c.Whole) {
            EXPECT_EQ(f.Largest, 0);
        }
        if (c.Largest) {
            EXPECT_LE(f.Largest, c.Largest);
        }
        std::printf("%s: %ld outside the bound, largest difference %d\n", c.Name, f.Differing, f.Largest);
        // The bound catches a stroke one pixel off or one pixel too wide.
        for (const Fault& bad : kFaults) {
            SCOPED_TRACE(bad.Name);
            const Figures g = Compare(c, bad.Across * c.AcrossX, bad.Across * c.AcrossY, bad.ExtraWidth);
            EXPECT_TRUE(g.Differing > 0 || (c.Largest && g.Largest > c.Largest));
            std::printf("%s, %s: %ld differing, largest %d\n", c.Name, bad.Name, g.Differing, g.Largest);
        }
    }
}

// The painter's screenshots at 100 % (tests/app/painter_e2e.sh): the window shows the photo,
// and after the crop the 200 x 160 crop, pixel for pixel as ImageMagick makes them from the
// script's photo. Shots of other steps have no such counterpart: a selection's outline and
// grips, and the fitted (resampled) picture after the redo.
struct ShotCase {
    const char* Golden;
    int X, Y;         // the screen place of the picture's top-left pixel
    const char* Crop; // the counterpart: the photo cropped so (empty: the whole photo)
};
const ShotCase kShots[] = {
    {"app/03-zoom100.png", 349, 219, ""},
    {"app/07-cropped.png", 409, 259, "200x160+60+40"},
    {"app/08-crop-saved.png", 409, 259, "200x160+60+40"},
};

// Differing pixels (and the largest channel difference) between the golden's rectangle at
// (X, Y) and the picture Counterpart of the same size.
Figures CompareShot(const std::string& Python, const std::string& Golden, int X, int Y,
                    const std::string& Counterpart) {
    const char* script = "import sys, numpy as np\n"
                         "from PIL import Image\n"
                         "g = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)\n"
                         "r = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int32)\n"
                         "x, y = int(sys.argv[3]), int(sys.argv[4])\n"
                         "d = np.abs(g[y:y + r.shape[0], x:x + r.shape[1]] - r).max(axis=2)\n"
                         "print(int((d > 0).sum()), int(d.max()))\n";
    return RunFigures({Python, "-c", script, std::string(RS_TEST_DATA) + "/" + Golden, Counterpart,
                       std::to_string(X), std::to_string(Y)});
}

TEST(GoldenCounterparts, PainterShotsShowThePhotoAndItsCropAsImageMagickMakesThem) {
    std::string convert, python;
    ASSERT_TRUE(test::FoundTool("convert", convert));
    ASSERT_TRUE(test::FoundPython("PIL.Image, numpy", python));
    test::TempDir dir;
    const std::string photo = dir.File("photo.png");
    // The script's photo.
    ASSERT_EQ(test::RunTool({convert, "-size", "320x240", "gradient:#3060c0-#f0d020", "-fill", "#c03020",
                             "-draw", "circle 160,120 200,150", "-fill", "white", "-draw",
                             "rectangle 20,20 80,60", "-depth", "8", photo}),
              0);
    auto counterpart = [&](const std::string& Crop) {
        if (Crop.empty())
            return photo;
        const std::string f = dir.File("crop_" + Crop + ".png");
        EXPECT_EQ(test::RunTool({convert, photo, "-crop", Crop, "+repage", f}), 0);
        return f;
    };
    for (const ShotCase& c : kShots) {
        SCOPED_TRACE(c.Golden);
        const Figures f = CompareShot(python, c.Golden, c.X, c.Y, counterpart(c.Crop));
        EXPECT_EQ(f.Differing, 0) << "largest difference " << f.Largest;
        std::printf("%s: %ld differing pixels\n", c.Golden, f.Differing);
    }
    // A crop one pixel off, or one pixel too large, is told apart.
    for (const char* bad : {"200x160+61+40", "200x160+60+41", "201x161+59+39"}) {
        SCOPED_TRACE(bad);
        const Figures f = CompareShot(python, "app/07-cropped.png", 409, 259, counterpart(bad));
        EXPECT_GT(f.Differing, 0);
        std::printf("crop %s: %ld differing, largest %d\n", bad, f.Differing, f.Largest);
    }
}

// The selection outlines (tests/view/selection_outline_test.cpp): the rectangle's and the
// ellipse's marching ants against rsvg-convert's outline of the same selection box
// (15, 12)-(85, 58), drawn through the centres of its first and last pixel columns and rows.
// Every pixel that is not the grey image is ink (both dash colours); the grips and the
// rectangle's 3 x 3 grid lines are left out. The rectangle is crisp and must agree exactly:
// no ink beside the outline, no outline pixel without ink. The ellipse is smoothed: every ink
// pixel lies within one pixel of rsvg-convert's outline and the other way round. An outline
// one pixel over or one pixel larger fails.
struct OutlineCase {
    const char* Name;
    const char* Golden;
    const char* Shape;                    // the SVG element, with {dx} and {dw} for the faults
    int Slack;                            // 0: crisp, compared exactly; 1: within one pixel
    std::vector<std::array<int, 4>> Left; // boxes left out (x0, y0, x1, y1), inclusive
};

std::string Substitute(std::string Text, const std::string& Key, double Value) {
    std::ostringstream v;
    v << Value;
    for (size_t at; (at = Text.find(Key)) != std::string::npos;)
        Text.replace(at, Key.size(), v.str());
    return Text;
}

Figures CompareOutline(const std::string& Python, const std::string& Rsvg, const OutlineCase& c, double Dx,
                       double Dw) {
    test::TempDir dir;
    {
        std::string shape = Substitute(Substitute(c.Shape, "{dx}", Dx), "{dw}", Dw);
        std::ofstream svg(dir.File("outline.svg"));
        svg << "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='90'>"
            << "<rect width='120' height='90' fill='white'/>" << shape << "</svg>";
    }
    EXPECT_EQ(test::RunTool({Rsvg, "-o", dir.File("outline.png"), dir.File("outline.svg")}), 0);
    std::string left;
    for (const auto& b : c.Left)
        left += std::to_string(b[0]) + "," + std::to_string(b[1]) + "," + std::to_string(b[2]) + "," +
                std::to_string(b[3]) + ";";
    const char* script = "import sys, numpy as np\n"
                         "from PIL import Image\n"
                         "g = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)\n"
                         "r = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int32)\n"
                         "t = int(sys.argv[3])\n"
                         "ink = np.any(g != g[35, 50], axis=2)\n"
                         "ink[:, 100:] = False\n"
                         "ink[70:, :] = False\n"
                         "line = r[:, :, 0] < 255\n"
                         "keep = np.ones(ink.shape, bool)\n"
                         "for b in filter(None, sys.argv[4].split(';')):\n"
                         "    x0, y0, x1, y1 = map(int, b.split(','))\n"
                         "    keep[y0:y1 + 1, x0:x1 + 1] = False\n"
                         "def grow(m, n):\n"
                         "    o = m.copy()\n"
                         "    for dy in range(-n, n + 1):\n"
                         "        for dx in range(-n, n + 1):\n"
                         "            o |= np.roll(np.roll(m, dy, 0), dx, 1)\n"
                         "    return o\n"
                         "near = grow(line, t + 2)\n"
                         "a = int((ink & keep & near & ~grow(line, t)).sum())\n"
                         "b = int((line & keep & ~grow(ink, t)).sum())\n"
                         "print(a + b, int((line & keep).sum()))\n";
    return RunFigures({Python, "-c", script, std::string(RS_TEST_DATA) + "/" + c.Golden,
                       dir.File("outline.png"), std::to_string(c.Slack), left});
}

TEST(GoldenCounterparts, SelectionOutlinesLieWhereAnIndependentRasteriserDrawsThem) {
    std::string rsvg, python;
    ASSERT_TRUE(test::FoundTool("rsvg-convert", rsvg));
    ASSERT_TRUE(test::FoundPython("PIL.Image, numpy", python));
    // Grips: 13 x 13 boxes about the corners and the sides' middles.
    auto grip = [](int X, int Y) { return std::array<int, 4>{X - 6, Y - 6, X + 6, Y + 6}; };
    const OutlineCase cases[] = {
        {"rectangle",
         "view/selection_outline_rect.png",
         "<rect x='{dx}' y='12.5' width='{dw}' height='45' transform='translate(15.5 0)' fill='none' "
         "stroke='black' stroke-width='1' shape-rendering='crispEdges'/>",
         0,
         {grip(15, 12),
          grip(50, 12),
          grip(84, 12),
          grip(15, 35),
          grip(84, 35),
          grip(15, 57),
          grip(50, 57),
          grip(84, 57),
          {38, 0, 38, 89},
          {61, 0, 61, 89},
          {0, 27, 119, 27},
          {0, 42, 119, 42}}},
        {"ellipse",
         "view/selection_outline_ellipse.png",
         "<ellipse cx='{dx}' cy='35' rx='{dw}' ry='22.5' transform='translate(50 0)' fill='none' "
         "stroke='black' stroke-width='1'/>",
         1,
         {grip(15, 35), grip(84, 35), grip(50, 12), grip(50, 57)}},
    };
    // The shapes' own size: the rectangle 69 wide between its pixel centres, the ellipse's
    // radius 34.5.
    const double size[] = {69, 34.5};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const OutlineCase& c = cases[i];
        SCOPED_TRACE(c.Name);
        const Figures f = CompareOutline(python, rsvg, c, 0, size[i]);
        EXPECT_EQ(f.Differing, 0);
        EXPECT_GT(f.Largest, 100); // outline pixels compared
        std::printf("%s outline: %ld pixels outside the bound of %ld compared\n", c.Name, f.Differing,
                    static_cast<long>(f.Largest));
        for (const auto& [name, dx, dw] :
             {std::tuple{"one pixel over", 1.0, 0.0}, {"one pixel larger", 0.0, 1.0}}) {
            SCOPED_TRACE(name);
            const Figures g = CompareOutline(python, rsvg, c, dx, size[i] + dw);
            EXPECT_GT(g.Differing, 0);
            std::printf("%s outline %s: %ld outside the bound\n", c.Name, name, g.Differing);
        }
    }
}

} // namespace golden_counterparts_test
} // namespace rs
