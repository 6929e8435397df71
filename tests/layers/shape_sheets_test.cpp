// Every catalogue shape drawn at 200 x 200, twice (upright without modifiers; at 30 degrees
// with a modifier where the shape reads one): contact sheets compared with committed
// goldens, the filled pixels compared with an independent rasteriser (rsvg-convert) drawing
// the same outlines as SVG polygons, and with the area of each outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_util.h"
#include "graphics.h"
#include "polygon_test_util.h"
#include "required_tool.h"
#include "rsgdiplus.h"
#include "rsmath.h"
#include "rssettings.h"
#include "rsxcanvasutils.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace shape_sheets_test {

using enum TRSShape;

constexpr int kCols = 8, kRows = 14, kCellW = 216, kCellH = 232, kSide = 200;
constexpr int kSheetW = kCols * kCellW, kSheetH = kRows * kCellH;

struct TSheet {
    const char* Name; // golden file stem
    int32_t Angle;
    bool Modifiers;
};
constexpr TSheet kSheets[] = {{"shapes_upright", 0, false}, {"shapes_30_modified", 30, true}};

// The modifier shown for the shapes that read one.
int32_t ModifierOf(TRSShape S) {
    switch (S) {
    case rssEllipseSegment:
        return 120;
    case rssCustomShape:
        return 7;
    case rssCustomStar:
        return 7;
    case rssCustomExplosion:
        return 9;
    case rssCustomCog:
        return 10;
    case rssCustomAsterisk:
        return 6;
    case rssCustomFlower:
        return 7;
    case rssCustomRadiance:
        return 10;
    case rssCustomRadiance2:
        return 12;
    default:
        return 0;
    }
}

TPoint CellBox(int I) {
    return TPoint((I % kCols) * kCellW + 8, (I / kCols) * kCellH + 6);
}

std::string Label(int I, const TSheet& Sheet) {
    const auto s = static_cast<TRSShape>(I);
    std::string label = std::to_string(I) + " " + GetShapeName(s);
    if (Sheet.Modifiers && ModifierOf(s) != 0)
        label += " (" + std::to_string(ModifierOf(s)) + ")";
    return label;
}

void Clear(TBitmap& B) {
    for (int y = 0; y < B.Height(); ++y)
        std::memset(B.ScanLine(y), 255, static_cast<size_t>(B.Width()) * 3);
}

void WritePPM(const TBitmap& B, const std::string& File) {
    std::ofstream out(File, std::ios::binary);
    out << "P6\n" << B.Width() << " " << B.Height() << "\n255\n";
    std::vector<char> row(static_cast<size_t>(B.Width()) * 3);
    for (int y = 0; y < B.Height(); ++y) {
        const uint8_t* p = B.ScanLine(y);
        for (int x = 0; x < B.Width(); ++x) {
            row[x * 3] = static_cast<char>(p[x * 3 + 2]);
            row[x * 3 + 1] = static_cast<char>(p[x * 3 + 1]);
            row[x * 3 + 2] = static_cast<char>(p[x * 3]);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

// A binary PGM (P5, 8 bits) as rows of bytes.
std::vector<uint8_t> ReadPGM(const std::string& File, int& W, int& H) {
    const std::string data = test::ReadAll(File);
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> W >> H >> maxval;
    in.get();
    if (magic != "P5" || maxval != 255 || W <= 0 || H <= 0)
        return {};
    const auto start = static_cast<size_t>(in.tellg());
    if (data.size() < start + static_cast<size_t>(W) * H)
        return {};
    return std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
}

// The sheet as the golden shows it: antialiased, bordered, filled, labelled.
void DrawSheet(TBitmap& Bmp, const TSheet& Sheet) {
    Clear(Bmp);
    TFont& f = Bmp.Canvas()->Font();
    f.SetName("DejaVu Sans");
    f.SetHeight(-11);
    f.SetColor(clBlack);
    TRSCanvas c(Bmp.Canvas(), true);
    for (int i = 0; i < RSShapeCount; ++i) {
        const auto s = static_cast<TRSShape>(i);
        const TPoint at = CellBox(i);
        DrawShape(c, s, at.X, at.Y, kSide, kSide, 0, clNavy, 2, ToColor(0xF0D0A0), clNone,
                  TRSGDIPlusGradient::gpgNone, true, Sheet.Angle, Sheet.Modifiers ? ModifierOf(s) : 0, 255,
                  255);
        c.TextOut(at.X - 4, at.Y + kSide + 4, Label(i, Sheet));
    }
}

// Only the fills, without smoothing: the pixels our drawing covers.
void DrawFills(TBitmap& Bmp, const TSheet& Sheet) {
    Clear(Bmp);
    TRSCanvas c(Bmp.Canvas(), false);
    for (int i = 0; i < RSShapeCount; ++i) {
        const auto s = static_cast<TRSShape>(i);
        const TPoint at = CellBox(i);
        DrawShape(c, s, at.X, at.Y, kSide, kSide, 0, clNone, 0, clBlack, clNone, TRSGDIPlusGradient::gpgNone,
                  false, Sheet.Angle, Sheet.Modifiers ? ModifierOf(s) : 0, 255, 255);
    }
}

// The outline DrawShape fills, rounded as the canvas rounds it.
std::vector<TPoint> FillOutline(int I, const TSheet& Sheet) {
    const auto s = static_cast<TRSShape>(I);
    const TPoint at = CellBox(I);
    std::vector<TPoint> out;
    for (const TDPoint& p : GetShapeDrawPoints(s, at.X, at.Y, kSide, kSide, 0, 0, Sheet.Angle,
                                               Sheet.Modifiers ? ModifierOf(s) : 0))
        out.emplace_back(static_cast<int32_t>(Round(p.X)), static_cast<int32_t>(Round(p.Y)));
    return out;
}

std::string SheetSVG(const TSheet& Sheet) {
    std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      std::to_string(kSheetW) + "\" height=\"" + std::to_string(kSheetH) + "\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // Our fills sample each pixel a hair above and left of its centre (the edge rule of the
    // drawing surface: edges through pixel centres keep the left and top pixels, and of a
    // 45-degree edge through centres the pixels on its left); the same rule for the
    // reference, which samples pixel centres without smoothing, is a shift of a hair right
    // and down, a little more to the right: 1/64 and 1/128 pixel.
    svg += "<g transform=\"translate(0.015625 0.0078125)\">\n";
    for (int i = 0; i < RSShapeCount; ++i) {
        svg += "<polygon fill=\"black\" fill-rule=\"evenodd\" shape-rendering=\"crispEdges\" points=\"";
        for (const TPoint& p : FillOutline(i, Sheet))
            svg += std::to_string(p.X) + "," + std::to_string(p.Y) + " ";
        svg += "\"/>\n";
    }
    return svg + "</g>\n</svg>\n";
}

class ShapeSheets : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override { GetGlobalSettings()->SetUseGDIPlus(true); }
    const TSheet& Sheet() const { return kSheets[GetParam()]; }
};

TEST_P(ShapeSheets, MatchTheGolden) {
    TBitmap bmp(kSheetW, kSheetH);
    DrawSheet(bmp, Sheet());
    const std::string golden = std::string(RS_TEST_DATA) + "/layers/" + Sheet().Name + ".png";
    std::string py;
    ASSERT_TRUE(test::FoundPython("PIL.Image", py));
    test::TempDir dir;
    const std::string ppm = dir.File("sheet.ppm");
    WritePPM(bmp, ppm);
    // RS_UPDATE_GOLDEN=1 writes the golden (128 colours: the smoothing of three colours needs
    // no more); look at it before committing it.
    if (const char* update = std::getenv("RS_UPDATE_GOLDEN"); update && *update == '1') {
        ASSERT_EQ(test::RunTool({py, "-c",
                                 "import sys; from PIL import Image; "
                                 "Image.open(sys.argv[1]).quantize(128, "
                                 "method=Image.MEDIANCUT).save(sys.argv[2], optimize=True)",
                                 ppm, golden}),
                  0);
    }
    // Per cell: pixels that differ by more than 48 in a channel (text smoothing may move a
    // little; a changed outline moves hundreds).
    const std::string script = "import sys, numpy as np\n"
                               "from PIL import Image\n"
                               "a = np.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=np.int32)\n"
                               "b = np.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=np.int32)\n"
                               "if a.shape != b.shape: print('shape', a.shape, b.shape); sys.exit(2)\n"
                               "d = (np.abs(a - b).max(axis=2) > 48)\n"
                               "cw, ch = " +
                               std::to_string(kCellW) + ", " + std::to_string(kCellH) +
                               "\n"
                               "for r in range(d.shape[0] // ch):\n"
                               "  for c in range(d.shape[1] // cw):\n"
                               "    n = int(d[r*ch:(r+1)*ch, c*cw:(c+1)*cw].sum())\n"
                               "    if n > 40: print('cell', r * (d.shape[1] // cw) + c, n)\n";
    std::string out;
    ASSERT_EQ(test::RunToolCapture({py, "-c", script, ppm, golden}, out), 0) << out;
    EXPECT_EQ(out, "") << "cells that differ from " << golden;
}

TEST_P(ShapeSheets, FillsMatchAnIndependentRasteriserAndTheirArea) {
    std::string rsvg;
    ASSERT_TRUE(test::FoundTool("rsvg-convert", rsvg));
    std::string py;
    ASSERT_TRUE(test::FoundPython("PIL.Image", py));
    test::TempDir dir;
    test::WriteAll(dir.File("sheet.svg"), SheetSVG(Sheet()));
    ASSERT_EQ(test::RunTool({rsvg, "-b", "white", "-o", dir.File("sheet.png"), dir.File("sheet.svg")}), 0);
    ASSERT_EQ(
        test::RunTool(
            {py, "-c",
             "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('L').save(sys.argv[2])",
             dir.File("sheet.png"), dir.File("sheet.pgm")}),
        0);
    int w = 0, h = 0;
    const std::vector<uint8_t> ref = ReadPGM(dir.File("sheet.pgm"), w, h);
    ASSERT_EQ(w, kSheetW);
    ASSERT_EQ(h, kSheetH);
    ASSERT_FALSE(ref.empty());

    TBitmap bmp(kSheetW, kSheetH);
    DrawFills(bmp, Sheet());
    if (const char* keep = std::getenv("RS_SHEET_DUMP")) {
        WritePPM(bmp, std::string(keep) + "/" + Sheet().Name + "_ours.ppm");
        test::WriteAll(std::string(keep) + "/" + Sheet().Name + ".svg", SheetSVG(Sheet()));
    }
    double lowestIoU = 2, worstArea = 0;
    std::string lowestName, worstAreaName, multiple;
    for (int i = 0; i < RSShapeCount; ++i) {
        const TPoint at = CellBox(i);
        int64_t ours = 0, theirs = 0, both = 0;
        for (int y = at.Y - 6; y < at.Y - 6 + kCellH; ++y)
            for (int x = at.X - 8; x < at.X - 8 + kCellW; ++x) {
                const bool a = bmp.ScanLine(y)[x * 3] < 128;
                const bool b = ref[static_cast<size_t>(y) * w + x] < 128;
                ours += a;
                theirs += b;
                both += a && b;
            }
        const double iou = static_cast<double>(both) / static_cast<double>(ours + theirs - both);
        const std::string name = GetShapeName(static_cast<TRSShape>(i));
        // A band of 6 pixels (the narrow frame turned) loses 1 % with one pixel along each
        // edge where the surface's fixed-point fill and an exact point test part.
        EXPECT_GE(iou, ours < 3000 ? 0.985 : 0.99)
            << name << ": ours " << ours << ", rsvg " << theirs << ", both " << both;
        if (iou < lowestIoU) {
            lowestIoU = iou;
            lowestName = name;
        }
        // The filled count against the shoelace area of the outline; for outlines that wind
        // more than once, against the independent rasteriser's count.
        const auto outline = FillOutline(i, Sheet());
        const bool multi = test::SampleWinding(outline, at.X, at.Y, kSide, kSide, 2).Multiple;
        const double area = multi ? static_cast<double>(theirs) : test::ShoelaceArea(outline);
        if (multi)
            multiple += name + "; ";
        const double dev = std::fabs(static_cast<double>(ours) - area) / area;
        EXPECT_LE(dev, 0.03) << name << ": filled " << ours << ", area " << area;
        if (dev > worstArea) {
            worstArea = dev;
            worstAreaName = name;
        }
    }
    std::printf("%s: lowest IoU %.4f (%s); largest fill/area "
                "deviation %.3f %% (%s); even-odd outlines: %s\n",
                Sheet().Name, lowestIoU, lowestName.c_str(), worstArea * 100, worstAreaName.c_str(),
                multiple.c_str());
}

// ---------------------------------------------------------------------------
// The two drawing routines

TRect InkBounds(const TBitmap& B, int64_t& Count) {
    TRect r(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    Count = 0;
    for (int y = 0; y < B.Height(); ++y)
        for (int x = 0; x < B.Width(); ++x) {
            const uint8_t* p = B.ScanLine(y) + x * 3;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                continue;
            ++Count;
            r = TRect(std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1),
                      std::max(r.Bottom, y + 1));
        }
    return r;
}

TEST(ShapeDrawing, ClassLibraryCanvasDrawsTheSameShapes) {
    for (TRSShape s : {rssStar5, rssHeart, rssCog, rssArrowNE, rssCrown, rssTag2Up}) {
        TBitmap a(140, 140), b(140, 140);
        Clear(a);
        Clear(b);
        {
            TRSCanvas c(a.Canvas(), false);
            DrawShape(c, s, 10, 10, 120, 120, 2, clNone, 0, clBlack, clNone, TRSGDIPlusGradient::gpgNone,
                      false, 0, 0, 255, 255);
        }
        DrawShapeGDI(*b.Canvas(), s, 10, 10, 120, 120, 2, clNone, 0, clBlack, 0, 0);
        int64_t na = 0, nb = 0, both = 0;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 140; ++x) {
                const bool pa = a.ScanLine(y)[x * 3] == 0, pb = b.ScanLine(y)[x * 3] == 0;
                na += pa;
                nb += pb;
                both += pa && pb;
            }
        // (the outlines come from boxes of 10000 and of 1000: a pixel along the edges of the star's
        // thin points moves the overlap a few per cent; a wrong turn or mirror moves it far more)
        EXPECT_GE(static_cast<double>(both) / static_cast<double>(na + nb - both), 0.93) << GetShapeName(s);
    }
}

TEST(ShapeDrawing, BordersStayInTheBoxAndTheSmoothingModeComesBack) {
    GetGlobalSettings()->SetUseGDIPlus(true);
    TBitmap bmp(200, 200);
    Clear(bmp);
    TRSCanvas c(bmp.Canvas(), true);
    c.SetSmoothingMode(TRSCanvasSmoothingMode::rssmBestRenderingQuality);
    // a shape with a natural ratio, kept (MaintainAspect 2): the half ellipse is 1:2
    DrawShape(c, rssHalfEllipse, 20, 20, 160, 160, 2, clRed, 8, clYellow, clBlue,
              TRSGDIPlusGradient::gpgVertical, true, 0, 0, 255, 255);
    EXPECT_EQ(c.SmoothingMode(), TRSCanvasSmoothingMode::rssmBestRenderingQuality);
    int64_t n = 0;
    const TRect ink = InkBounds(bmp, n);
    // (the stroke is centred on pixel centres: its smoothed edge may touch one pixel more)
    EXPECT_GE(ink.Left, 59);
    EXPECT_LE(ink.Right, 141);
    EXPECT_GE(ink.Top, 19);
    EXPECT_LE(ink.Bottom, 181);
    EXPECT_NEAR(ink.Right - ink.Left, 80, 2);
    // failures leave the canvas alone
    Clear(bmp);
    EXPECT_THROW(DrawShape(c, static_cast<TRSShape>(112), 0, 0, 100, 100, 0, clRed, 1, clRed, clNone,
                           TRSGDIPlusGradient::gpgNone, true, 0, 0, 255, 255),
                 ERSException);
    EXPECT_THROW(DrawShapeGDI(*bmp.Canvas(), rssEllipseSegment, 0, 0, 100, 100, 0, clRed, 1, clRed, 0, -500),
                 ERSException);
    EXPECT_EQ(c.SmoothingMode(), TRSCanvasSmoothingMode::rssmBestRenderingQuality);
    InkBounds(bmp, n);
    EXPECT_EQ(n, 0);
    // empty boxes draw without faults
    DrawShape(c, rssCloud, 10, 10, 0, -4, 1, clRed, 3, clRed, clNone, TRSGDIPlusGradient::gpgNone, true, 33,
              0, 255, 255);
    DrawShapeGDI(*bmp.Canvas(), rssCloud, 10, 10, -3, 0, 1, clRed, 3, clRed, 33, 0);
}

INSTANTIATE_TEST_SUITE_P(Sheets, ShapeSheets, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& I) {
                             return std::string(kSheets[I.param].Name);
                         });

} // namespace shape_sheets_test
} // namespace rs
