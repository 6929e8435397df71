// Windows metafiles: files written record by record, played by our device layer and checked
// against libwmf's own rasteriser (wmf2gd) and its SVG converter (wmf2svg, drawn by
// rsvg-convert): fills exact, edges within a pixel; sizes from the placeable box and the
// window; text inside its box; bad files, hostile headers and endless drawing failing cleanly
// in bounded memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "file_util.h"
#include "formats_started.h"
#include "fuzz_seeds.h"
#include "input_memory_bound.h"
#include "metafile_test_util.h"
#include "metafile_writer.h"
#include "rastrumio.h"
#include "required_tool.h"
#include "rsimagecheck.h"
#include "rsmetafile.h"
#include "rsmetafile_wmf.h"
#include "rssettings.h"
#include "rsstreams.h"
#include "rsxbitmaps.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace metafile_wmf_test {

using namespace rs::test;

constexpr uint32_t kRedRef = 0x0000FF, kGreenRef = 0x00FF00, kBlueRef = 0xFF0000, kBlackRef = 0;
constexpr int16_t kPenNull = 5, kBrushSolid = 0, kBrushNull = 1;

// B with the little-endian 16-bit value at At replaced by V.
Bytes Patched16(Bytes B, size_t At, uint16_t V) {
    B[At] = static_cast<uint8_t>(V);
    B[At + 1] = static_cast<uint8_t>(V >> 8);
    return B;
}

// The metafile fixture (the player bound as a program binds it) at 72 dots per inch (the
// reference tools' default: a placeable box of 72 units an inch is then as many pixels as units).
class Wmf : public Metafile {
  protected:
    void SetUp() override {
        Metafile::SetUp();
        TRSRastrumGlobalSettings& g = *GetGlobalSettings();
        g.SetDefaultDPIX(72);
        g.SetDefaultDPIY(72);
    }
};

// A picture read back from a PNG file.
bool LoadPng(const std::string& Name, TRSBitmap& B) {
    TRastrumIO io;
    io.SetAttachedRSBitmap(&B);
    return io.LoadFromFile(Name, true) && B.Width() > 0;
}

// Ours against a reference picture of the same size: a pixel whose 3 x 3 neighbourhood in the
// reference is one colour (a fill) must equal it exactly; any other (an edge) must lie, channel
// by channel, within the colours of that neighbourhood (a blend of what meets there, within a
// pixel). Returns the pixels that break either rule, and counts the edges.
struct TComparison {
    int64_t Fills = 0, Edges = 0, FillMisses = 0, EdgeMisses = 0;
};
TComparison Compare(TRSBitmap& Ours, TRSBitmap& Ref) {
    TComparison c;
    const int32_t w = Ref.Width(), h = Ref.Height();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            TRGB lo{255, 255, 255}, hi{0, 0, 0};
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const TRGB q =
                        Ref.GetPixels_rs24RGB(std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1));
                    lo = {std::min(lo.b, q.b), std::min(lo.g, q.g), std::min(lo.r, q.r)};
                    hi = {std::max(hi.b, q.b), std::max(hi.g, q.g), std::max(hi.r, q.r)};
                }
            const TRGB p = Ours.GetPixels_rs24RGB(x, y);
            const bool inside =
                p.r >= lo.r && p.r <= hi.r && p.g >= lo.g && p.g <= hi.g && p.b >= lo.b && p.b <= hi.b;
            if (lo == hi) {
                ++c.Fills;
                c.FillMisses += !(p == lo);
            } else {
                ++c.Edges;
                c.EdgeMisses += !inside;
            }
        }
    return c;
}

// The reference pictures of File: libwmf's own GD rasteriser, and its SVG drawn by librsvg.
struct TReferences {
    TRSBitmap Gd, Svg;
};
void DrawReferences(const Bytes& File, const std::string& Name, bool Svg, TReferences& R) {
    TempDir dir;
    const std::string wmf = dir.File(Name + ".wmf"), png = dir.File("gd.png"), svg = dir.File("out.svg"),
                      svgPng = dir.File("svg.png");
    WriteAll(wmf, File);
    ASSERT_EQ(RunTool({"wmf2gd", "-t", "png", "-o", png, wmf}), 0);
    ASSERT_TRUE(LoadPng(png, R.Gd));
    if (!Svg)
        return;
    ASSERT_EQ(RunTool({"wmf2svg", "--inline", "-o", svg, wmf}), 0);
    ASSERT_EQ(RunTool({"rsvg-convert", "-b", "white", "-w", std::to_string(R.Gd.Width()), "-h",
                       std::to_string(R.Gd.Height()), "-o", svgPng, svg}),
              0);
    ASSERT_TRUE(LoadPng(svgPng, R.Svg));
}

// --- Against the reference rasterisers -------------------------------------------------------

// Every case draws a white background box with no pen over the whole picture first, so both
// tools see the picture's full box, then its shapes (inside the box, away from its border).
// Each case is checked against the tools that draw its record: wmf2gd draws no ellipses or
// chords and its own thick lines and round corners; wmf2svg leaves out pattern blits and
// clipping, its arcs run the other way and librsvg does not draw its bitmaps. Rest: the pixels allowed to
// break the rule (fills exact, edges within a pixel) against that tool, -1 where the tool is not asked: what
// remains is the tool's own rasterising (the pie's radii on GD's integer lines, the thick pen's corners).
TEST_F(Wmf, ShapesMatchTheReferenceRasterisers) {
    RS_REQUIRE_TOOLS("wmf2gd", "wmf2svg", "rsvg-convert");
    auto base = [](int16_t W, int16_t H) {
        TWmfWriter w(W, H);
        w.Pen(kPenNull, 0, 0).Select(0).Brush(kBrushSolid, 0xFFFFFF).Select(1).Rectangle(0, 0, W, H);
        w.Delete(1).Brush(kBrushSolid, kRedRef).Select(1); // slot 1: the red brush from here on
        return w;
    };
    struct Case {
        const char* Name;
        Bytes File;
        int GdRest, SvgRest;
    } cases[] = {
        {"rectangle", base(120, 80).Rectangle(20, 10, 90, 60).Finish(), 0, 0},
        {"ellipse", base(120, 80).Ellipse(15, 12, 105, 70).Finish(), -1, 0},
        {"triangle", base(120, 80).Poly(0x0324, {{10, 70}, {60, 8}, {110, 70}}).Finish(), 0, 0},
        {"poly-polygon with a hole (alternate)",
         base(120, 80)
             .PolyPolygon(
                 {{{10, 10}, {110, 10}, {110, 70}, {10, 70}}, {{40, 25}, {80, 25}, {80, 55}, {40, 55}}})
             .Finish(),
         0, 0},
        {"round rectangle", base(120, 80).RoundRect(10, 10, 110, 70, 40, 30).Finish(), -1, 0},
        {"pie", base(120, 80).ArcLike(0x081A, 20, 5, 100, 75, 100, 40, 60, 5).Finish(), 18, -1},
        {"pattern copy", base(120, 80).PatBlt(0x00F00021, 30, 20, 50, 30).Finish(), 0, -1},
        {"window with its origin moved",
         base(120, 80).Window(-60, -40, 120, 80).Rectangle(-40, -30, 0, 0).Finish(), 0, 0},
        {"blue pen 6 units wide",
         base(120, 80)
             .Pen(0, 6, kBlueRef)
             .Select(2)
             .Brush(kBrushNull, 0)
             .Select(3)
             .Rectangle(20, 15, 100, 65)
             .Finish(),
         -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFuzzSeed("wmf", std::string(c.Name) + ".wmf", c.File);
        TReferences ref;
        DrawReferences(c.File, "case", c.SvgRest >= 0, ref);
        if (HasFatalFailure())
            return;
        TImported im;
        Import(c.File, im);
        ASSERT_TRUE(im.Ok);
        ASSERT_EQ(im.Bitmap.Width(), ref.Gd.Width());
        ASSERT_EQ(im.Bitmap.Height(), ref.Gd.Height());
        for (auto [tool, picture, rest] :
             {std::tuple{"wmf2gd", &ref.Gd, c.GdRest}, std::tuple{"wmf2svg", &ref.Svg, c.SvgRest}}) {
            if (rest < 0)
                continue;
            const TComparison k = Compare(im.Bitmap, *picture);
            std::cout << "[ figure ] " << c.Name << " against " << tool << ": " << k.Fills << " fill pixels, "
                      << k.FillMisses << " differ; " << k.Edges << " edge pixels, " << k.EdgeMisses
                      << " outside their neighbourhood\n";
            EXPECT_GT(k.Fills, 0) << tool;
            EXPECT_LE(k.FillMisses + k.EdgeMisses, rest) << tool;
        }
    }
}

// A bitmap stretched from 4 x 3 to 80 x 60 units: blocks of one colour each where the record
// puts them (bottom row first in the file, blue-green-red bytes), as the format's default
// stretch mode draws them. wmf2gd interpolates between the pixels' centres and librsvg does
// not draw wmf2svg's bitmaps, so the geometry is the reference here.
TEST_F(Wmf, StretchedBitmapKeepsItsBlocks) {
    const std::vector<uint32_t> cells{kRedRef,   kGreenRef, kBlueRef, kBlackRef, kGreenRef, kBlueRef,
                                      kBlackRef, kRedRef,   kBlueRef, kBlackRef, kRedRef,   kGreenRef};
    TWmfWriter w(120, 80);
    w.Pen(kPenNull, 0, 0).Select(0).Brush(kBrushSolid, 0xFFFFFF).Select(1).Rectangle(0, 0, 120, 80);
    const Bytes f = w.StretchDib(20, 10, 80, 60, 4, 3, cells).Finish();
    WriteFuzzSeed("wmf", "stretched bitmap.wmf", f);
    TImported im;
    Import(f, im);
    ASSERT_TRUE(im.Ok);
    for (int cy = 0; cy < 3; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
            const uint32_t c = cells[size_t(cy) * 4 + cx];
            const TRGB want{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
            // Every pixel of the block but its border ring is the cell's colour.
            for (int y = 10 + cy * 20 + 1; y < 10 + (cy + 1) * 20 - 1; ++y)
                for (int x = 20 + cx * 20 + 1; x < 20 + (cx + 1) * 20 - 1; ++x)
                    EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(x, y) == want) << x << "," << y;
        }
}

// --- Pattern brushes --------------------------------------------------------------------------

// Pattern brushes of both records fill with their bitmap tiled from the picture's corner, one
// bitmap pixel a pixel, as the enhanced player's do (a 5 x 3 pattern: sizes that are no power
// of two catch a wrong wrap): inside a shape every pixel is the pattern's at its place, outside
// the picture stays white, pixels within a pixel of an edge may blend. The older record's
// monochrome bitmap paints its 0 bits in the text colour and its 1 bits in the background
// colour; one of a depth without colours of its own paints grey; either record takes its
// object slot. (wmf2gd turns DIB patterns upside down and draws no device-bitmap brush: the
// geometry is the reference.)
TEST_F(Wmf, PatternBrushesPaintTheirPattern) {
    constexpr uint32_t kGrey = 0x808080;
    const std::vector<uint32_t> colours = {kRedRef, kGreenRef, kBlueRef, 0x00FFFF, kBlackRef};
    const auto colourAt = [&](int32_t x, int32_t y) { return colours[size_t((x + 2 * y) % 5)]; };
    const auto tiled = [&](int32_t x, int32_t y) { return colourAt(x % 5, y % 3); };
    const TEmfWriter::TDib dib = TEmfWriter::Dib(5, 3, colourAt);
    // The same pattern as a device bitmap of 24 bits (blue, green, red; rows of whole words).
    Bytes rows24;
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x)
            for (int shift : {16, 8, 0})
                rows24.push_back(static_cast<uint8_t>(colourAt(x, y) >> shift));
        rows24.push_back(0);
    }
    // 8 x 8 of one bit a pixel, the first pixel in the top bit.
    const auto monoBit = [](int32_t x, int32_t y) { return (x / 2 + y) % 2 == 1; };
    Bytes rows1;
    for (int32_t y = 0; y < 8; ++y) {
        uint8_t v = 0;
        for (int32_t x = 0; x < 8; ++x)
            v = static_cast<uint8_t>(v | (monoBit(x, y) ? 0x80 >> x : 0));
        rows1.push_back(v);
        rows1.push_back(0);
    }
    // 2 x 2 pixels of colour-table entries 0 (top left), 1, 2, 3 whose table holds palette
    // indices: 2, 3, 0, 1 of a palette of our own (green, grey, red, blue), 13, 16, 14, 12 of the
    // default palette (red, blue, green, grey): red, blue over green, grey either way.
    const Bytes indexRows{2, 3, 0, 0, 0, 1, 0, 0}; // bottom row first
    const TEmfWriter::TDib indexed = TEmfWriter::DibOf(2, 2, 8, 0, {2, 3, 0, 1}, indexRows, true);
    const TEmfWriter::TDib indexedDefault = TEmfWriter::DibOf(2, 2, 8, 0, {13, 16, 14, 12}, indexRows, true);
    const auto indexedColour = [](uint32_t TopLeft, uint32_t TopRight, uint32_t BottomLeft,
                                  uint32_t BottomRight, int32_t x, int32_t y) {
        return y % 2 == 0 ? (x % 2 == 0 ? TopLeft : TopRight) : (x % 2 == 0 ? BottomLeft : BottomRight);
    };
    // A white picture, no pen (slot 0), the case's brush in slot 1.
    const auto base = [](int16_t W = 100, int16_t H = 80) {
        TWmfWriter w(W, H);
        w.Pen(kPenNull, 0, 0).Select(0);
        return w;
    };
    const auto box = InFillBox;
    const auto circle = InFillCircle;
    const TShapeFillCase cases[] = {
        {"DIB pattern rectangle", base().DibPatternBrush(dib).Select(1).Rectangle(10, 10, 90, 70).Finish(),
         box, tiled},
        {"DIB pattern ellipse", base().DibPatternBrush(dib).Select(1).Ellipse(20, 10, 80, 70).Finish(),
         circle, tiled},
        {"DIB pattern blit",
         base().DibPatternBrush(dib).Select(1).PatBlt(0x00F00021, 10, 10, 80, 60).Finish(), box, tiled},
        {"device pattern of 24 bits",
         base().PatternBrush(5, 3, 24, rows24).Select(1).Rectangle(10, 10, 90, 70).Finish(), box, tiled},
        {"monochrome device pattern: text colour for 0, background colour for 1",
         base()
             .PatternBrush(8, 8, 1, rows1)
             .Select(1)
             .TextColor(kRedRef)
             .BkColor(kGreenRef)
             .BkMode(1) // a transparent background does not matter to patterns
             .Rectangle(10, 10, 90, 70)
             .Finish(),
         box, [&](int32_t x, int32_t y) { return monoBit(x % 8, y % 8) ? kGreenRef : kRedRef; }},
        {"device pattern of 8 bits: grey",
         base().PatternBrush(2, 2, 8, Bytes(4, 7)).Select(1).Rectangle(10, 10, 90, 70).Finish(), box,
         [&](int32_t, int32_t) { return kGrey; }},
        // Palette indices: of the selected palette, after its entries were changed, and of the
        // default palette when none is selected.
        {"palette indices into the selected palette",
         base()
             .Palette({kGreenRef, kGrey, kRedRef, kBlueRef})
             .SelectPalette(1)
             .DibPatternBrush(indexed, 1)
             .Select(2)
             .Rectangle(10, 10, 90, 70)
             .Finish(),
         box, [&](int32_t x, int32_t y) { return indexedColour(kRedRef, kBlueRef, kGreenRef, kGrey, x, y); }},
        {"palette indices after the palette's entries changed",
         base()
             .Palette({kGreenRef, kGrey, kRedRef, kBlueRef})
             .SelectPalette(1)
             .SetPalEntries(2, {kBlackRef})
             .DibPatternBrush(indexed, 1)
             .Select(2)
             .Ellipse(20, 10, 80, 70)
             .Finish(),
         circle,
         [&](int32_t x, int32_t y) { return indexedColour(kBlackRef, kBlueRef, kGreenRef, kGrey, x, y); }},
        {"palette indices into the default palette",
         base().DibPatternBrush(indexedDefault, 1).Select(1).Rectangle(10, 10, 90, 70).Finish(), box,
         [&](int32_t x, int32_t y) { return indexedColour(kRedRef, kBlueRef, kGreenRef, kGrey, x, y); }},
        {"a palette in the slot a deleted object left",
         base()
             .Brush(kBrushSolid, kBlueRef)
             .Brush(kBrushSolid, kBlueRef)
             .Delete(1)
             .Palette({kGreenRef, kGrey, kRedRef, kBlueRef})
             .SelectPalette(1)
             .DibPatternBrush(indexed, 1)
             .Select(3)
             .Rectangle(10, 10, 90, 70)
             .Finish(),
         box, [&](int32_t x, int32_t y) { return indexedColour(kRedRef, kBlueRef, kGreenRef, kGrey, x, y); }},
        {"the slot after a device pattern",
         base()
             .PatternBrush(8, 8, 1, rows1)
             .Brush(kBrushSolid, kBlueRef)
             .Select(2)
             .Rectangle(10, 10, 90, 70)
             .Finish(),
         box, [&](int32_t, int32_t) { return kBlueRef; }},
    };
    PlayAndCheckFills({std::begin(cases), std::end(cases)}, "wmf");
    // A device pattern whose rows run past its record is damage: the import fails cleanly.
    const Bytes cut = base()
                          .PatternBrush(8, 8, 1, Bytes(rows1.begin(), rows1.begin() + 10))
                          .Select(1)
                          .Rectangle(10, 10, 90, 70)
                          .Finish();
    WriteFuzzSeed("wmf", "device pattern cut short.wmf", cut);
    TImported im;
    Import(cut, im);
    EXPECT_FALSE(im.Ok);
}

// --- Sizes and frames ----------------------------------------------------------------------

// W with a red box of no pen from (L, T) to (R, B), finished.
Bytes RedBox(TWmfWriter W, int16_t L, int16_t T, int16_t R, int16_t B) {
    return W.Brush(kBrushSolid, kRedRef)
        .Select(0)
        .Pen(kPenNull, 0, 0)
        .Select(1)
        .Rectangle(L, T, R, B)
        .Finish();
}

// The placeable box gives the size, a pixel a unit of the box (the header's resolution is its
// units an inch, whatever the default resolution of the settings); without one the first
// window does, and the shapes land where the window puts them (a window whose origin is not
// 0, and one whose y grows upwards).
TEST_F(Wmf, FramesComeFromTheBoxOrTheWindow) {
    const TRGB red{0, 0, 255}, white{255, 255, 255};
    struct Case {
        const char* Name;
        Bytes File;
        int32_t W, H;
        TRect Red; // where the red box must be, pixels
    } cases[] = {
        {"placeable, 144 units an inch",
         RedBox(TWmfWriter(200, 100, 144), 0, 0, 100, 50),
         200,
         100,
         {0, 0, 100, 50}},
        {"placeable, 1440 units an inch",
         RedBox(TWmfWriter(1440, 720, 1440), 360, 180, 1080, 540),
         1440,
         720,
         {360, 180, 1080, 540}},
        {"window at 100, 50",
         RedBox(TWmfWriter(0, 0, 72, false, false).Window(100, 50, 200, 100), 200, 100, 300, 150),
         200,
         100,
         {100, 50, 200, 100}},
        {"window growing upwards",
         RedBox(TWmfWriter(0, 0, 72, false, false).Window(0, 100, 200, -100), 0, 0, 100, 50),
         200,
         100,
         {0, 50, 100, 100}},
    };
    // Each case at the fixture's resolution, the placeable ones at another as well.
    for (const auto& [which, dpi] : {std::pair{0, 72}, {0, 300}, {1, 96}, {1, 300}, {2, 72}, {3, 72}}) {
        const Case& c = cases[which];
        SCOPED_TRACE(std::string(c.Name) + " at " + std::to_string(dpi) + " dpi");
        WriteFuzzSeed("wmf", std::string(c.Name) + ".wmf", c.File);
        GetGlobalSettings()->SetDefaultDPIX(dpi);
        GetGlobalSettings()->SetDefaultDPIY(dpi);
        TImported im;
        Import(c.File, im);
        ASSERT_TRUE(im.Ok);
        ASSERT_EQ(im.Bitmap.Width(), c.W);
        ASSERT_EQ(im.Bitmap.Height(), c.H);
        for (int32_t y = 0; y < c.H; ++y)
            for (int32_t x = 0; x < c.W; ++x) {
                const bool in =
                    x >= c.Red.Left + 1 && x < c.Red.Right - 1 && y >= c.Red.Top + 1 && y < c.Red.Bottom - 1;
                const bool out =
                    x < c.Red.Left - 1 || x > c.Red.Right || y < c.Red.Top - 1 || y > c.Red.Bottom;
                const TRGB p = im.Bitmap.GetPixels_rs24RGB(x, y);
                if (in) {
                    EXPECT_TRUE(p == red) << x << "," << y;
                } else if (out) {
                    EXPECT_TRUE(p == white) << x << "," << y;
                }
            }
    }
}

// --- Text ------------------------------------------------------------------------------------

// A line of text lands in its box: ink only between the reference point and the width and
// height its font gives (top-left alignment), and some ink there.
TEST_F(Wmf, TextLandsInItsBox) {
    const Bytes f = TWmfWriter(200, 60)
                        .Font(-20, "DejaVu Sans")
                        .Select(0)
                        .TextColor(kBlackRef)
                        .BkMode(1)
                        .TextAlign(0)
                        .TextOut(30, 20, "HIH")
                        .Finish();
    WriteFuzzSeed("wmf", "text.wmf", f);
    TImported im;
    Import(f, im);
    ASSERT_TRUE(im.Ok);
    int64_t ink = 0, stray = 0;
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const TRGB p = im.Bitmap.GetPixels_rs24RGB(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200)
                continue;
            // Three capitals of a 20-pixel em: under 3 x 20 wide, under 20 x 1.2 tall.
            (x >= 29 && x <= 30 + 60 && y >= 19 && y <= 20 + 24 ? ink : stray) += 1;
        }
    EXPECT_GT(ink, 60);
    EXPECT_EQ(stray, 0);
}

// --- Bad files and hostile headers --------------------------------------------------------------

TEST_F(Wmf, BadFilesFailCleanly) {
    const Bytes good =
        TWmfWriter(50, 40).Brush(kBrushSolid, kRedRef).Select(0).Rectangle(5, 5, 40, 30).Finish();
    const size_t first = 22 + 18; // the first record, after both headers
    struct Case {
        const char* Name;
        Bytes File;
    } cases[] = {
        {"no end record", TWmfWriter(50, 40).Brush(kBrushSolid, kRedRef).Finish(false)},
        {"record size beyond the file", Patched32(good, first, 0x7FFFFFF0)},
        {"record size below three words", Patched32(good, first, 2)},
        {"truncated", Bytes(good.begin(), good.end() - 8)},
        {"header of 10 words", Patched16(good, 22 + 2, 10)},
        {"empty placeable box", Patched16(Patched16(good, 10, 0), 12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFuzzSeed("wmf", std::string("bad ") + c.Name + ".wmf", c.File);
        TImported im;
        Import(c.File, im);
        EXPECT_FALSE(im.Ok);
        EXPECT_TRUE(im.Aborting);
    }
}

// What the header claims about its largest record, its size and its objects is not trusted:
// files that claim gigabytes play in bounded memory as their records are.
TEST_F(Wmf, HeaderClaimsAreNotTrusted) {
    const TRGB red{0, 0, 255};
    const Bytes good = TWmfWriter(50, 40)
                           .Pen(kPenNull, 0, 0)
                           .Select(0)
                           .Brush(kBrushSolid, kRedRef)
                           .Select(1)
                           .Rectangle(0, 0, 50, 40)
                           .Finish();
    const size_t h = 22;
    struct Case {
        const char* Name;
        Bytes File;
    } cases[] = {
        {"largest record 2^31 words", Patched32(good, h + 12, 0x80000000u)},
        {"file size 2^32 - 1 words", Patched32(good, h + 6, 0xFFFFFFFFu)},
        {"largest record 0", Patched32(good, h + 12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFuzzSeed("wmf", std::string("claim ") + c.Name + ".wmf", c.File);
        TImported im;
        Import(c.File, im);
        ASSERT_TRUE(im.Ok);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(25, 20) == red);
    }
}

// Object records by the hundred thousand (2.4 MB, in a table the header calls empty): each is
// followed without a walk over the slots the ones before it took, and the import ends cleanly.
TEST_F(Wmf, ObjectsByTheHundredThousandEndCleanly) {
    TWmfWriter w(50, 40);
    for (int i = 0; i < 400000; ++i)
        w.Rec(0x02FC, {}); // a brush record without its fields
    TImported im;
    Import(w.Finish(), im);
    EXPECT_FALSE(im.Ok);
    EXPECT_TRUE(im.Aborting);
}

// Drawing work is bounded by the target's size, with a floor for small pictures: sixty
// thousand full-picture boxes at 64 x 48 are refused, a thousand play.
TEST_F(Wmf, DrawingWorkIsBounded) {
    auto boxes = [](int n) {
        TWmfWriter w(64, 48);
        w.Brush(kBrushSolid, kRedRef).Select(0);
        for (int i = 0; i < n; ++i)
            w.Rectangle(0, 0, 64, 48);
        return w.Finish();
    };
    EXPECT_EQ(WMFPlayLimits(0, 64, 48).WorkPixels, WMFPlayLimits(0, 1, 1).WorkPixels);
    EXPECT_EQ(WMFPlayLimits(0, 20000, 10000).WorkPixels, 2 * WMFPlayLimits(0, 10000, 10000).WorkPixels);
    TImported few, many;
    Import(boxes(1000), few);
    EXPECT_TRUE(few.Ok);
    Import(boxes(60000), many);
    EXPECT_FALSE(many.Ok);
    EXPECT_TRUE(many.Aborting);
}

// Every seed of the fuzzing corpus and a few hostile files are imported in a child: none may
// commit more than max(64 MiB, 1024 x its size) (drawn at 64 x 48, as the harness draws).
TEST_F(Wmf, NoInputCommitsMoreThanItsBound) {
    std::vector<TNamedInput> inputs = CorpusInputs("wmf");
    ASSERT_GE(inputs.size(), 20u);
    // 65,535 objects claimed, 2,000 created; a bitmap claiming 65,535 x 65,535 pixels.
    TWmfWriter objects(50, 40);
    for (int i = 0; i < 2000; ++i)
        objects.Brush(kBrushSolid, kRedRef);
    inputs.push_back({"2,000 objects in a table of 65,535", Patched16(objects.Finish(), 22 + 10, 0xFFFF)});
    // After both headers, the window's two records and the blit's own 14 words: the DIB.
    const size_t dibAt = 22 + 18 + 20 + 28;
    const Bytes dib = TWmfWriter(50, 40).StretchDib(0, 0, 50, 40, 2, 2, {0, 0, 0, 0}).Finish();
    inputs.push_back(
        {"bitmap of 65535 x 65535", Patched32(Patched32(dib, dibAt + 4, 65535), dibAt + 8, 65535)});
    ExpectEachInputWithinItsMemoryBound("WMF", inputs, ImportAtHarnessSize);
}

} // namespace metafile_wmf_test
} // namespace rs
