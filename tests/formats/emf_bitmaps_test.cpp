// Enhanced metafiles' bitmaps beyond the plain blits, played against the pictures they
// describe: run-length pixels, palette-index colours, pattern brushes, mask and
// parallelogram blits, and clipping to a path. Every file is drawn at its own size, one
// logical unit a pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_seeds.h"
#include "input_memory_bound.h"
#include "metafile_test_util.h"
#include "metafile_writer.h"

namespace rs {
namespace emf_bitmaps_test {

using namespace rs::test;

class EmfBitmaps : public Metafile {};

constexpr uint32_t kGreen = 0x00FF00, kWhite = 0xFFFFFF, kBlack = 0;
using TDib = TEmfWriter::TDib;

// A writer with a red brush and no pen.
TEmfWriter RedFill(int32_t W = 100, int32_t H = 80) {
    TEmfWriter w(W, H);
    w.Brush(1, kRed).Select(1).Select(kNullPen);
    return w;
}

// --- Run-length pixels ----------------------------------------------------------------------

// An 8 x 4 bitmap of run-length rows stretched over (10, 10) .. (90, 50): each pixel a 10 x 10
// block; the pixels the runs skip leave the white background.
TEST_F(EmfBitmaps, RunLengthRowsExpandToTheirPixels) {
    const std::vector<uint32_t> colours = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                           0xFF00FF, 0xFFFF00, 0x808080, 0x004080};
    struct Case {
        const char* Name;
        uint16_t Bits;
        uint32_t Compression;
        Bytes Rows;
        std::vector<std::string> Want; // top row first; '.' skipped
    } cases[] = {
        {"8-bit runs, literal pixels, a skip and the end",
         8,
         1,
         {8, 1, 0, 0,                   // bottom row: eight of 1
          0, 3, 2, 3, 2, 0, 5, 4, 0, 0, // three literal pixels (padded), five of 4
          2, 5, 0, 2, 3, 0, 3, 6, 0, 0, // two of 5, three skipped, three of 6
          4, 7, 0, 1},                  // four of 7, then the end of the bitmap
         {"7777....", "55...666", "23244444", "11111111"}},
        {"4-bit runs alternate their two pixels",
         4,
         2,
         {8, 0x11, 0,    0,                            //
          0, 3,    0x23, 0x20, 5, 0x44, 0, 0,          // three literal nibbles in two bytes
          2, 0x55, 0,    2,    3, 0,    3, 0x66, 0, 0, //
          4, 0x78, 0,    1},
         {"7878....", "55...666", "23244444", "11111111"}},
        {"a skip up a row, an empty row",
         8,
         1,
         {8, 1, 0, 0, 0, 0, 2, 5, 0, 2, 3, 1, 3, 6, 0, 1},
         {".....666", "55......", "........", "11111111"}},
        {"runs beyond the row are cut, rows beyond the bitmap dropped",
         8,
         1,
         {12, 3, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 8, 4},
         {"22222222", "........", "........", "33333333"}},
    };
    for (const Case& c : cases) {
        const TDib dib = TEmfWriter::DibOf(8, 4, c.Bits, c.Compression, colours, c.Rows);
        PlayAndCheckPixels(c.Name, TEmfWriter(100, 80).StretchDib(10, 10, 80, 40, dib).Finish(),
                           [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
                               if (x < 10 || x >= 90 || y < 10 || y >= 50)
                                   return kWhite;
                               const char k = c.Want[size_t((y - 10) / 10)][size_t((x - 10) / 10)];
                               return k == '.' ? kWhite : colours[size_t(k - '0')];
                           });
    }
}

// --- Palette-index colours ------------------------------------------------------------------

// A 4 x 2 bitmap whose colour table holds palette indices 0 .. 7 (the last 99, beyond every
// palette: the palette's last entry), drawn through the default palette or a logical one.
TEST_F(EmfBitmaps, PaletteIndicesTakeTheSelectedPalette) {
    const std::vector<uint32_t> logical = {0x102030, 0x405060, 0x708090, 0xA0B0C0,
                                           0x0000FF, 0x00FF00, 0xFF0000, 0x123456};
    // The default palette's entries the indices pick: black, red, green, blue, white, light
    // grey, dark yellow (twenty entries, index 19 the last).
    std::vector<uint32_t> system(20, 0);
    for (auto [i, c] : {std::pair{0, 0x000000},
                        {13, 0x0000FF},
                        {14, 0x00FF00},
                        {16, 0xFF0000},
                        {19, 0xFFFFFF},
                        {7, 0xC0C0C0},
                        {3, 0x008080}})
        system[size_t(i)] = uint32_t(c);
    const std::vector<uint32_t> indices = {0, 13, 14, 16, 19, 7, 3, 99};
    Bytes rows; // bottom row first: pixels 4 .. 7, then 0 .. 3
    for (uint8_t v : {4, 5, 6, 7, 0, 1, 2, 3})
        rows.push_back(v);
    const TDib dib = TEmfWriter::DibOf(4, 2, 8, 0, indices, rows, true);
    const auto draw = [&](TEmfWriter& w) {
        return w.StretchDib(10, 10, 80, 40, dib, 0x00CC0020, 1).Finish();
    };
    struct Case {
        const char* Name;
        Bytes File;
        std::vector<uint32_t> Palette; // the colours the file's indices pick
    } cases[] = {
        {"default palette",
         [&] {
             TEmfWriter w(100, 80);
             return draw(w);
         }(),
         system},
        {"logical palette",
         [&] {
             TEmfWriter w(100, 80);
             w.Palette(2, logical).SelectPalette(2);
             return draw(w);
         }(),
         logical},
        {"entries set beyond the palette",
         [&] {
             TEmfWriter w(100, 80);
             w.Palette(2, logical).SelectPalette(2).Rec(50, {2, 13, 2, 0x00FFFF, 0xFFFF00});
             return draw(w);
         }(),
         logical}, // entries beyond the palette's eight change nothing
        {"default palette selected again",
         [&] {
             TEmfWriter w(100, 80);
             w.Palette(2, logical).SelectPalette(2).SelectPalette(kStock | 15);
             return draw(w);
         }(),
         system},
    };
    for (const Case& c : cases)
        PlayAndCheckPixels(c.Name, c.File, [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
            if (x < 10 || x >= 90 || y < 10 || y >= 50)
                return kWhite;
            const size_t index = indices[size_t((y - 10) / 20 * 4 + (x - 10) / 20)];
            return c.Palette[std::min(index, c.Palette.size() - 1)];
        });
    // Entries inside the palette do change, also for the palette already selected.
    TEmfWriter w(100, 80);
    w.Palette(2, logical).SelectPalette(2).Rec(50, {2, 1, 2, 0x00FFFF, 0xFFFF00});
    std::vector<uint32_t> changed = logical;
    changed[1] = 0x00FFFF, changed[2] = 0xFFFF00;
    PlayAndCheckPixels("entries changed", draw(w), [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
        if (x < 10 || x >= 90 || y < 10 || y >= 50)
            return kWhite;
        const size_t index = indices[size_t((y - 10) / 20 * 4 + (x - 10) / 20)];
        return changed[std::min(index, changed.size() - 1)];
    });
}

// --- Pattern brushes --------------------------------------------------------------------------

// Fills with a 5 x 3 pattern (sizes that are no power of two catch a wrong wrap): inside a shape
// every pixel is the pattern's pixel at its place from the brush origin, outside the picture
// stays white; pixels within a pixel of the edge may blend.
TEST_F(EmfBitmaps, PatternBrushesPaintTheirPattern) {
    const std::vector<uint32_t> colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0x000000};
    const auto colourAt = [&](int32_t x, int32_t y) { return colours[size_t((x + 2 * y) % 5)]; };
    const TDib pattern = TEmfWriter::Dib(5, 3, colourAt);
    // The pattern's pixel under target pixel (x, y) with the brush origin at (ox, oy).
    const auto tiled = [&](int32_t x, int32_t y, int32_t ox = 0, int32_t oy = 0) {
        return colourAt(((x - ox) % 5 + 5) % 5, ((y - oy) % 3 + 3) % 3);
    };
    const TDib mono = TEmfWriter::DibOf(
        8, 8, 1, 0, {kBlack, kWhite},
        TEmfWriter::MonoRows(8, 8, [](int32_t x, int32_t y) { return (x / 2 + y) % 2 == 1; }));
    Bytes indexRows; // 2 x 2 pixels of palette indices 13 (red), 16 (blue), 14 (green), 12 (grey)
    for (uint8_t v : {2, 3, 0, 0, 0, 1, 0, 0})
        indexRows.push_back(v);
    const TDib indexed = TEmfWriter::DibOf(2, 2, 8, 0, {13, 16, 14, 12}, indexRows, true);
    const auto box = InFillBox;
    const auto circle = InFillCircle;
    const TShapeFillCase cases[] = {
        {"rectangle",
         TEmfWriter(100, 80)
             .PatternBrush(1, pattern)
             .Select(1)
             .Select(kNullPen)
             .Rectangle(10, 10, 90, 70)
             .Finish(),
         box, [&](int32_t x, int32_t y) { return tiled(x, y); }},
        {"brush origin moved",
         TEmfWriter(100, 80)
             .PatternBrush(1, pattern)
             .Select(1)
             .Select(kNullPen)
             .Rec(13, {2, 1})
             .Rectangle(10, 10, 90, 70)
             .Finish(),
         box, [&](int32_t x, int32_t y) { return tiled(x, y, 2, 1); }},
        {"ellipse",
         TEmfWriter(100, 80)
             .PatternBrush(1, pattern)
             .Select(1)
             .Select(kNullPen)
             .Ellipse(20, 10, 80, 70)
             .Finish(),
         circle, [&](int32_t x, int32_t y) { return tiled(x, y); }},
        {"monochrome: text colour for 0, background colour for 1",
         TEmfWriter(100, 80)
             .PatternBrush(1, mono, 0, true)
             .Select(1)
             .Select(kNullPen)
             .Rec(24, {kRed})
             .Rec(25, {kGreen})
             .Rec(18, {1}) // a transparent background does not matter to patterns
             .Rectangle(10, 10, 90, 70)
             .Finish(),
         box, [](int32_t x, int32_t y) { return ((x % 8) / 2 + y % 8) % 2 == 1 ? kGreen : kRed; }},
        {"palette indices",
         TEmfWriter(100, 80)
             .PatternBrush(1, indexed, 1)
             .Select(1)
             .Select(kNullPen)
             .Rectangle(10, 10, 90, 70)
             .Finish(),
         box,
         [](int32_t x, int32_t y) {
             const uint32_t c[2][2] = {{0x0000FF, 0xFF0000}, {0x00FF00, 0x808080}};
             return c[y % 2][x % 2];
         }},
        {"pattern blit",
         TEmfWriter(100, 80).PatternBrush(1, pattern).Select(1).BitBlt(10, 10, 80, 60, 0x00F00021).Finish(),
         box, [&](int32_t x, int32_t y) { return tiled(x, y); }},
    };
    PlayAndCheckFills({std::begin(cases), std::end(cases)}, "emf");
}

// --- Mask and parallelogram blits -----------------------------------------------------------

// An 8 x 4 source and mask blitted pixel for pixel at (20, 20) over a red picture: the
// foreground operation where the mask is 1, the background one (the high byte) where it is 0.
TEST_F(EmfBitmaps, MaskBlitsPickTheOperationByTheMask) {
    const auto srcAt = [](int32_t x, int32_t y) { return uint32_t(0x101010 * (x + 1) + 0x000040 * y); };
    const TDib source = TEmfWriter::Dib(8, 4, srcAt);
    const auto maskAt = [](int32_t x, int32_t y) { return (x + y) % 3 == 0; };
    const TDib mask = TEmfWriter::DibOf(9, 4, 1, 0, {kBlack, kWhite}, TEmfWriter::MonoRows(9, 4, maskAt));
    struct Case {
        const char* Name;
        uint32_t Rop;
        bool Source, Mask;
        int32_t MX;
        std::function<uint32_t(int32_t, int32_t)> Want; // at the source's pixel (x, y)
    } cases[] = {
        {"source where 1, target where 0", 0xAACC0020, true, true, 0,
         [&](int32_t x, int32_t y) { return maskAt(x, y) ? srcAt(x, y) : kRed; }},
        {"source where 1, black where 0", 0x00CC0020, true, true, 0,
         [&](int32_t x, int32_t y) { return maskAt(x, y) ? srcAt(x, y) : kBlack; }},
        {"mask read from its second column", 0xAACC0020, true, true, 1,
         [&](int32_t x, int32_t y) { return maskAt(x + 1, y) ? srcAt(x, y) : kRed; }},
        {"brush where 1 without a source", 0xAAF00021, false, true, 0,
         [&](int32_t x, int32_t y) { return maskAt(x, y) ? kBlue : kRed; }},
        {"no mask: the foreground operation alone", 0xAACC0020, true, false, 0,
         [&](int32_t x, int32_t y) { return srcAt(x, y); }},
    };
    for (const Case& c : cases) {
        TEmfWriter w = RedFill();
        w.Rectangle(0, 0, 100, 80).Brush(2, kBlue).Select(2);
        w.MaskBlt(20, 20, 8, 4, c.Rop, c.Source ? &source : nullptr, 0, 0, c.Mask ? &mask : nullptr, c.MX, 0);
        PlayAndCheckPixels(std::string("maskblt ") + c.Name, w.Finish(),
                           [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
                               if (x < 20 || x >= 28 || y < 20 || y >= 24)
                                   return kRed;
                               return c.Want(x - 20, y - 20);
                           });
    }
}

// A 4 x 2 source onto parallelograms: each target pixel whose four corners fall into one source
// cell (or all outside) has that cell's colour (or the red background); the rest lie on an edge.
TEST_F(EmfBitmaps, ParallelogramBlitsMapTheSourceOntoTheirCorners) {
    const std::vector<uint32_t> colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                           0xFF00FF, 0xFFFF00, 0x000000, 0x808080};
    const auto at = [&](int32_t x, int32_t y) { return colours[size_t(y * 4 + x)]; };
    const TDib source = TEmfWriter::Dib(4, 2, at);
    const TDib mask =
        TEmfWriter::DibOf(4, 2, 1, 0, {kBlack, kWhite},
                          TEmfWriter::MonoRows(4, 2, [](int32_t x, int32_t y) { return (x + y) % 2 == 0; }));
    struct Case {
        const char* Name;
        TDPoint P0, P1, P2;
        bool Masked;
    } cases[] = {
        {"upright", {10, 10}, {90, 10}, {10, 50}, false},
        {"mirrored", {90, 10}, {10, 10}, {90, 50}, false},
        {"turned a quarter", {70, 10}, {70, 70}, {40, 10}, false},
        {"sheared", {10, 10}, {70, 10}, {30, 60}, false},
        {"masked", {10, 10}, {90, 10}, {10, 50}, true},
    };
    for (const Case& c : cases) {
        TEmfWriter w = RedFill();
        w.Rectangle(0, 0, 100, 80)
            .PlgBlt({{int32_t(c.P0.X), int32_t(c.P0.Y)},
                     {int32_t(c.P1.X), int32_t(c.P1.Y)},
                     {int32_t(c.P2.X), int32_t(c.P2.Y)}},
                    source, 0, 0, 4, 2, c.Masked ? &mask : nullptr);
        const double ux = c.P1.X - c.P0.X, uy = c.P1.Y - c.P0.Y, vx = c.P2.X - c.P0.X, vy = c.P2.Y - c.P0.Y;
        const double det = ux * vy - uy * vx;
        // The source cell under a point, or -1 outside.
        const auto cell = [&](double x, double y) {
            const double dx = x - c.P0.X, dy = y - c.P0.Y;
            const double u = (dx * vy - dy * vx) / det, v = (ux * dy - uy * dx) / det;
            if (u < 0 || u >= 1 || v < 0 || v >= 1)
                return -1;
            return int(std::floor(v * 2)) * 4 + int(std::floor(u * 4));
        };
        PlayAndCheckPixels(std::string("plgblt ") + c.Name, w.Finish(),
                           [&](int32_t x, int32_t y) -> std::optional<uint32_t> {
                               const int k = cell(x + 0.01, y + 0.01);
                               for (auto [dx, dy] : {std::pair{0.99, 0.01}, {0.01, 0.99}, {0.99, 0.99}})
                                   if (cell(x + dx, y + dy) != k)
                                       return std::nullopt;
                               if (k < 0 || (c.Masked && (k % 4 + k / 4) % 2 != 0))
                                   return kRed;
                               return colours[size_t(k)];
                           });
    }
}

// --- Clipping to a path -----------------------------------------------------------------------

// A path (closed by its end record) becomes the clip by the record's mode; the whole picture is
// then filled red: red exactly inside the clip, white outside, a pixel of edge either way.
TEST_F(EmfBitmaps, ClipPathsCombineByTheirMode) {
    const auto ellipsePath = [](TEmfWriter& w, uint32_t Mode) -> TEmfWriter& {
        return w.Rec(59, {}).Ellipse(25, 15, 75, 65).Rec(60, {}).Rec(67, {Mode});
    };
    const auto circle = [](double x, double y) { return 25 - std::hypot(x - 50, y - 40); };
    const auto fillAll = [](TEmfWriter& w) { return w.Rectangle(0, 0, 100, 80).Finish(); };
    const TDib red = TEmfWriter::Dib(1, 1, [](int32_t, int32_t) { return 0x0000FFu; });
    struct Case {
        const char* Name;
        Bytes File;
        std::function<double(double, double)> Inside;
    } cases[] = {
        {"copy: a rectangle",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(59, {}).Rectangle(20, 20, 60, 60).Rec(60, {}).Rec(67, {5});
             return fillAll(w);
         }(),
         [](double x, double y) { return BoxDistance(x, y, 20, 20, 60, 60); }},
        {"copy: an ellipse",
         [&] {
             TEmfWriter w = RedFill();
             return fillAll(ellipsePath(w, 5));
         }(),
         circle},
        {"and with a rectangle",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(30, {0, 0, 40, 80});
             return fillAll(ellipsePath(w, 1));
         }(),
         [&](double x, double y) { return std::min(circle(x, y), 40 - x); }},
        {"or with a rectangle",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(30, {0, 0, 20, 80});
             return fillAll(ellipsePath(w, 2));
         }(),
         [&](double x, double y) { return std::max(circle(x, y), 20 - x); }},
        {"xor with a rectangle",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(30, {0, 0, 50, 80});
             return fillAll(ellipsePath(w, 3));
         }(),
         [&](double x, double y) {
             const double r = 50 - x;
             return std::max(std::min(r, -circle(x, y)), std::min(circle(x, y), -r));
         }},
        {"diff from everything",
         [&] {
             TEmfWriter w = RedFill();
             return fillAll(ellipsePath(w, 4));
         }(),
         [&](double x, double y) { return -circle(x, y); }},
        {"a hole by the alternate fill",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(59, {}).Rectangle(10, 10, 70, 70).Rectangle(30, 30, 50, 50).Rec(60, {}).Rec(67, {5});
             return fillAll(w);
         }(),
         [](double x, double y) {
             return std::min(BoxDistance(x, y, 10, 10, 70, 70), -BoxDistance(x, y, 30, 30, 50, 50));
         }},
        {"offset",
         [&] {
             TEmfWriter w = RedFill();
             ellipsePath(w, 5).Rec(26, {10, 5});
             return fillAll(w);
         }(),
         [&](double x, double y) { return circle(x - 10, y - 5); }},
        {"then a rectangle intersected",
         [&] {
             TEmfWriter w = RedFill();
             ellipsePath(w, 5).Rec(30, {50, 0, 100, 80});
             return fillAll(w);
         }(),
         [&](double x, double y) { return std::min(circle(x, y), x - 50); }},
        {"replaced by a region copy",
         [&] {
             TEmfWriter w = RedFill();
             ellipsePath(w, 5).ClipRegion(5, {{60, 10, 90, 70}});
             return fillAll(w);
         }(),
         [](double x, double y) { return BoxDistance(x, y, 60, 10, 90, 70); }},
        {"restored with the context",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(33, {});
             ellipsePath(w, 5).Rec(34, {uint32_t(-1)});
             return fillAll(w);
         }(),
         [](double, double) { return 5.0; }},
        {"a path left open changes nothing",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(59, {}).Ellipse(25, 15, 75, 65).Rec(67, {5}).Rec(68, {});
             return fillAll(w);
         }(),
         [](double, double) { return 5.0; }},
        {"a blit inside",
         [&] {
             TEmfWriter w(100, 80);
             return ellipsePath(w, 5).StretchDib(0, 0, 100, 80, red).Finish();
         }(),
         circle},
        {"a pattern fill inside",
         [&] {
             TEmfWriter w(100, 80);
             w.PatternBrush(1, red).Select(1).Select(kNullPen);
             return fillAll(ellipsePath(w, 5));
         }(),
         circle},
    };
    for (const Case& c : cases)
        PlayAndCheckShape(std::string("clip path ") + c.Name, c.File, c.Inside);
}

// Text under a path's clip leaves no ink outside it.
TEST_F(EmfBitmaps, TextStaysInsideTheClipPath) {
    TEmfWriter w(160, 80);
    const Bytes f = w.Rec(59, {})
                        .Rectangle(0, 0, 40, 80)
                        .Rec(60, {})
                        .Rec(67, {5})
                        .Font(1, -20)
                        .Select(1)
                        .Rec(24, {kRed})
                        .Rec(18, {1})
                        .TextW(10, 30, u"Hello world")
                        .Finish();
    WriteFuzzSeed("emf", "clip path text.emf", f);
    TImported im;
    Import(f, im);
    ASSERT_TRUE(im.Ok);
    const auto [inside, beyond] = InkBesideColumn(im.Bitmap, 0, 80, 160, 41);
    EXPECT_EQ(beyond, 0);
    EXPECT_GT(inside, 50);
}

// --- Bad and hostile bitmaps ------------------------------------------------------------------

// Sizes that leave their record fail the file; run-length bitmaps whose expansion would pass
// its limit (and runs of the wrong depth) draw nothing while the rest plays; a path left open
// is no clip.
TEST_F(EmfBitmaps, BadBitmapsFailAndHugeOnesDrawNothing) {
    const TDib small = TEmfWriter::Dib(2, 2, [](int32_t, int32_t) { return 0x0000FFu; });
    const TDib huge = TEmfWriter::DibOf(65536, 32768, 8, 1, {0xFF0000}, {0, 1, 0, 0});
    const TDib wrongDepth = TEmfWriter::DibOf(2, 2, 24, 1, {}, {2, 1, 0, 1});
    TDib tallMask = TEmfWriter::DibOf(2, 2, 1, 0, {0, 0xFFFFFF},
                                      TEmfWriter::MonoRows(2, 2, [](int32_t, int32_t) { return true; }));
    tallMask.Info = Patched32(tallMask.Info, 8, 100000);
    TDib longPattern = small;
    longPattern.Info = Patched32(small.Info, 4, 5000);
    Bytes palette;
    Put32(palette, 2);
    Put16(palette, 0x300);
    Put16(palette, 1000); // a thousand entries in four bytes
    Put32(palette, 0);
    TEmfWriter storm(100, 80);
    for (int i = 0; i < 500; ++i) // saved contexts, each with a clip of its own
        storm.Rec(33, {}).Rec(59, {}).Ellipse(i % 50, 0, 100 - i % 50, 80).Rec(60, {}).Rec(67, {3});
    const auto rest = [](TEmfWriter& w) {
        return w.Brush(9, kRed).Select(9).Select(kNullPen).Rectangle(10, 20, 60, 70).Finish();
    };
    const auto box = [](double x, double y) { return BoxDistance(x, y, 10, 20, 60, 70); };
    struct Case {
        const char* Name;
        Bytes File;
        bool Ok;
        std::function<double(double, double)> Inside; // red where positive
        TRGB Back;
    } cases[] = {
        {"bad mask beyond its record",
         [&] {
             TEmfWriter w(100, 80);
             w.MaskBlt(0, 0, 2, 2, 0xAACC0020, &small, 0, 0, &tallMask, 0, 0);
             return rest(w);
         }(),
         false, nullptr, kWhitePx},
        {"bad pattern beyond its record",
         [&] {
             TEmfWriter w(100, 80);
             w.PatternBrush(1, longPattern);
             return rest(w);
         }(),
         false, nullptr, kWhitePx},
        {"bad palette beyond its record",
         [&] {
             TEmfWriter w(100, 80);
             w.Raw(49, palette);
             return rest(w);
         }(),
         false, nullptr, kWhitePx},
        {"run-length bitmap of 2^31 pixels",
         [&] {
             TEmfWriter w(100, 80);
             w.StretchDib(0, 0, 100, 80, huge);
             return rest(w);
         }(),
         true, box, kWhitePx},
        {"run-length pattern of 2^31 pixels: grey",
         [&] {
             TEmfWriter w(100, 80);
             w.PatternBrush(1, huge).Select(1).Select(kNullPen).Rectangle(0, 0, 100, 80);
             return rest(w);
         }(),
         true, box, TRGB{128, 128, 128}},
        {"24-bit runs",
         [&] {
             TEmfWriter w(100, 80);
             w.StretchDib(0, 0, 100, 80, wrongDepth);
             return rest(w);
         }(),
         true, box, kWhitePx},
        {"500 saved clip paths", rest(storm), true, nullptr, kWhitePx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFuzzSeed("emf", std::string(c.Name) + ".emf", c.File);
        TImported im;
        Import(c.File, im);
        EXPECT_EQ(im.Ok, c.Ok);
        EXPECT_EQ(im.Aborting, !c.Ok);
        if (c.Ok && im.Ok && c.Inside)
            CheckShape(im.Bitmap, c.Inside, kRedPx, c.Back);
    }
}

// Every seed of the fuzzing corpus is imported in a child at the harness's size: none may commit
// more than max(64 MiB, 1024 x its size).
TEST_F(EmfBitmaps, NoInputCommitsMoreThanItsBound) {
    const std::vector<TNamedInput> inputs = CorpusInputs("emf");
    ASSERT_GE(inputs.size(), 80u);
    ExpectEachInputWithinItsMemoryBound("EMF", inputs, ImportAtHarnessSize);
}

} // namespace emf_bitmaps_test
} // namespace rs
