// Enhanced metafiles beyond the basic shapes, played against the geometry they describe:
// arcs, chords, pies and round rectangles, the metric mapping modes, fill modes, pen styles
// and caps, hatches, clipping, blits with their raster operations, and text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "file_util.h"
#include "fuzz_seeds.h"
#include "metafile_test_util.h"
#include "metafile_writer.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace rs {
namespace emf_records_test {

using namespace rs::test;

constexpr uint32_t kGreen = 0x00FF00;
constexpr TRGB kBluePx{255, 0, 0}, kGreenPx{0, 255, 0};

class EmfRecords : public Metafile {};

// A writer with a red brush and no pen: shapes show their fill only.
TEmfWriter RedFill(int32_t W = 100, int32_t H = 80) {
    TEmfWriter w(W, H);
    w.Brush(1, kRed).Select(1).Select(kNullPen);
    return w;
}

TEmfWriter& Box(TEmfWriter& W, uint32_t Type, std::initializer_list<int32_t> Fields) {
    std::vector<uint32_t> f;
    for (int32_t v : Fields)
        f.push_back(static_cast<uint32_t>(v));
    Bytes b;
    for (uint32_t v : f)
        Put32(b, v);
    return W.Raw(Type, b);
}

// Round rectangles, chords and pies: the arc runs counter-clockwise on the picture from
// the start radial to the end radial unless the arc direction says clockwise.
TEST_F(EmfRecords, ArcShapesFollowTheirRadialsAndDirection) {
    const auto circle = [](double x, double y) { return 30 - std::hypot(x - 50, y - 40); };
    struct Case {
        const char* Name;
        Bytes File;
        std::function<double(double, double)> Inside;
    } cases[] = {
        {"round rect",
         [] {
             TEmfWriter w = RedFill();
             return Box(w, 44, {10, 10, 90, 70, 40, 20}).Finish();
         }(),
         [](double x, double y) {
             // The corners: quarters of ellipses of radii 20 x 10 about the inner corners.
             // (1 - normalised radius) x the smaller radius never exceeds the distance to
             // the ellipse, inside or out.
             const double dx = (x - std::clamp(x, 30.0, 70.0)) / 20,
                          dy = (y - std::clamp(y, 20.0, 60.0)) / 10;
             return std::min(BoxDistance(x, y, 10, 10, 90, 70), (1 - std::hypot(dx, dy)) * 10);
         }},
        {"chord: the upper half",
         [] {
             TEmfWriter w = RedFill();
             return Box(w, 46, {20, 10, 80, 70, 80, 40, 20, 40}).Finish();
         }(),
         [&](double x, double y) { return std::min(circle(x, y), 40 - y); }},
        {"pie: the upper right quarter",
         [] {
             TEmfWriter w = RedFill();
             return Box(w, 47, {20, 10, 80, 70, 80, 40, 50, 10}).Finish();
         }(),
         [&](double x, double y) {
             return std::min({circle(x, y), 40 - y, x - 50});
         }},
        {"pie clockwise: three quarters",
         [] {
             TEmfWriter w = RedFill();
             w.Rec(57, {2});
             return Box(w, 47, {20, 10, 80, 70, 80, 40, 50, 10}).Finish();
         }(),
         [&](double x, double y) { return std::min(circle(x, y), std::max(50 - x, y - 40)); }},
    };
    for (const Case& c : cases)
        PlayAndCheckShape(c.Name, c.File, c.Inside);
}

// An arc is a line only: a 3-pixel pen along the upper half of the circle, nothing below
// its ends.
TEST_F(EmfRecords, ArcStrokesOnlyItsSpan) {
    TEmfWriter w(100, 80);
    w.Pen(1, 0, 3, kBlue).Select(1);
    const Bytes f = Box(w, 45, {20, 10, 80, 70, 80, 40, 20, 40}).Finish();
    WriteFuzzSeed("emf", "arc.emf", f);
    TImported im;
    Import(f, im);
    ASSERT_TRUE(im.Ok);
    EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(50, 10) == kBluePx);
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            const double r = std::hypot(x + 0.5 - 50, y + 0.5 - 40);
            if (y >= 44 || std::abs(r - 30) > 3) {
                ASSERT_TRUE(im.Bitmap.GetPixels_rs24RGB(x, y) == kWhitePx) << x << "," << y;
            }
        }
}

// The metric modes fix the unit and turn the y axis up; the isotropic mode keeps the aspect.
// The writer's reference device has ten pixels a millimetre.
TEST_F(EmfRecords, MappingModesScaleByTheirUnits) {
    struct Case {
        const char* Name;
        uint32_t Mode;
        int32_t L, T, R, B;
        double PL, PT, PR, PB; // the box in pixels
    } cases[] = {
        {"lometric", 2, 20, -30, 80, -70, 20, 30, 80, 70},
        {"himetric", 3, 200, -300, 800, -700, 20, 30, 80, 70},
        {"loenglish", 4, 10, -10, 30, -25, 25.4, 25.4, 76.2, 63.5},
        {"hienglish", 5, 100, -100, 300, -250, 25.4, 25.4, 76.2, 63.5},
        {"twips", 6, 144, -144, 432, -360, 25.4, 25.4, 76.2, 63.5},
    };
    for (const Case& c : cases) {
        TEmfWriter w = RedFill();
        w.Rec(17, {c.Mode}).Rectangle(c.L, c.T, c.R, c.B);
        PlayAndCheckShape(c.Name, w.Finish(),
                          [&](double x, double y) { return BoxDistance(x, y, c.PL, c.PT, c.PR, c.PB); });
    }
    // Isotropic: the smaller of 100 / 1000 and 80 / 1000 on both axes.
    TEmfWriter w = RedFill();
    w.Rec(17, {7}).Rec(9, {1000, 1000}).Rec(11, {100, 80}).Rectangle(100, 100, 500, 500);
    PlayAndCheckShape("isotropic", w.Finish(),
                      [](double x, double y) { return BoxDistance(x, y, 8, 8, 40, 40); });
    // The viewport extent scaled by a record: 1/2 of it.
    TEmfWriter s = RedFill();
    s.Rec(17, {8}).Rec(9, {100, 80}).Rec(11, {200, 160}).Rec(31, {1, 2, 1, 2}).Rectangle(10, 20, 60, 70);
    PlayAndCheckShape("viewport scaled", s.Finish(),
                      [](double x, double y) { return BoxDistance(x, y, 10, 20, 60, 70); });
}

// Two nested squares drawn the same way round: the alternate mode leaves a hole, winding
// fills it; the polygons fill as one shape, not one over the other.
TEST_F(EmfRecords, PolyFillModeDecidesTheHole) {
    for (uint32_t mode : {1u, 2u}) {
        TEmfWriter w = RedFill();
        w.Rec(19, {mode});
        Bytes b;
        for (int i = 0; i < 4; ++i)
            Put32(b, 0);
        Put32(b, 2); // polygons
        Put32(b, 8); // points
        Put32(b, 4);
        Put32(b, 4);
        for (auto [x, y] :
             {std::pair{10, 10}, {70, 10}, {70, 70}, {10, 70}, {30, 30}, {50, 30}, {50, 50}, {30, 50}}) {
            Put16(b, static_cast<uint16_t>(x));
            Put16(b, static_cast<uint16_t>(y));
        }
        w.Raw(91, b);
        PlayAndCheckShape(mode == 1 ? "alternate" : "winding", w.Finish(), [mode](double x, double y) {
            const double outer = BoxDistance(x, y, 10, 10, 70, 70);
            return mode == 1 ? std::min(outer, -BoxDistance(x, y, 30, 30, 50, 50)) : outer;
        });
    }
}

// Styled pens: a horizontal line from x 10 at y 40; the dash pattern of one-pixel pens in
// pixels, gaps in the background colour when it is opaque, nothing for the null pen.
TEST_F(EmfRecords, PenStylesDashTheLine) {
    struct Case {
        const char* Name;
        uint32_t Style;
        uint32_t BkMode;
        int32_t OnX, OffX; // a pixel inside a dash and one inside a gap
        TRGB Gap;
    } cases[] = {
        {"dash", 1, 1, 19, 31, kWhitePx},         {"dash opaque", 1, 2, 19, 31, kGreenPx},
        {"dot", 2, 1, 11, 14, kWhitePx},          {"dash dot", 3, 1, 26, 22, kWhitePx},
        {"dash dot dot", 4, 1, 23, 26, kWhitePx}, {"solid", 0, 1, 31, -1, kWhitePx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEmfWriter w(100, 80);
        const Bytes f = w.Pen(1, c.Style, 0, kBlue)
                            .Select(1)
                            .Rec(18, {c.BkMode})
                            .Rec(25, {kGreen})
                            .Rec(27, {10, 40})
                            .Rec(54, {90, 40})
                            .Finish();
        WriteFuzzSeed("emf", std::string("pen ") + c.Name + ".emf", f);
        TImported im;
        Import(f, im);
        ASSERT_TRUE(im.Ok);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(c.OnX, 40) == kBluePx);
        if (c.OffX >= 0) {
            EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(c.OffX, 40) == c.Gap);
        }
        for (int32_t y : {37, 43}) // a one-pixel line stays on its row
            for (int32_t x = 0; x < 100; ++x)
                ASSERT_TRUE(im.Bitmap.GetPixels_rs24RGB(x, y) == kWhitePx) << x << "," << y;
    }
    TEmfWriter w(100, 80);
    TImported im;
    Import(w.Pen(1, 5, 0, kBlue).Select(1).Rec(27, {10, 40}).Rec(54, {90, 40}).Finish(), im);
    ASSERT_TRUE(im.Ok);
    CheckShape(
        im.Bitmap, [](double, double) { return -2.0; }, kWhitePx, kWhitePx);
}

// Geometric pens: a 20-pixel line from (30, 40) to (70, 40) ends flat at its end points,
// square half a width beyond them, round in a half circle.
TEST_F(EmfRecords, GeometricPenCapsEndTheLine) {
    struct Case {
        const char* Name;
        uint32_t Cap;
        TRGB AtSide, AtCorner; // pixels (25, 40) and (21, 31)
    } cases[] = {
        {"flat", 0x200, kWhitePx, kWhitePx},
        {"square", 0x100, kBluePx, kBluePx},
        {"round", 0x000, kBluePx, kWhitePx},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEmfWriter w(100, 80);
        const Bytes f =
            w.ExtPen(1, 0x10000 | c.Cap, 20, kBlue).Select(1).Rec(27, {30, 40}).Rec(54, {70, 40}).Finish();
        WriteFuzzSeed("emf", std::string("cap ") + c.Name + ".emf", f);
        TImported im;
        Import(f, im);
        ASSERT_TRUE(im.Ok);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(50, 45) == kBluePx);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(50, 25) == kWhitePx);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(25, 40) == c.AtSide);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(21, 31) == c.AtCorner);
    }
    // A geometric dashed pen: its dashes in multiples of its width (3 on, 1 off).
    TEmfWriter w(100, 80);
    const Bytes f =
        w.ExtPen(1, 0x10000 | 0x200 | 1, 4, kBlue).Select(1).Rec(27, {10, 40}).Rec(54, {90, 40}).Finish();
    TImported im;
    Import(f, im);
    ASSERT_TRUE(im.Ok);
    EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(15, 40) == kBluePx);  // first dash 10 .. 22
    EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(24, 40) == kWhitePx); // gap 22 .. 26
    EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(30, 40) == kBluePx);
}

// Hatched brushes: the lines in the brush colour over the background colour (opaque) or
// over what was there (transparent); horizontal hatches make uniform rows.
TEST_F(EmfRecords, HatchesTakeTheBackgroundMode) {
    for (uint32_t bk : {1u, 2u}) {
        SCOPED_TRACE(bk == 1 ? "transparent" : "opaque");
        TEmfWriter w(100, 80);
        const Bytes f = w.HatchBrush(1, 0, kRed)
                            .Select(1)
                            .Select(kNullPen)
                            .Rec(18, {bk})
                            .Rec(25, {kGreen})
                            .Rectangle(10, 10, 90, 70)
                            .Finish();
        WriteFuzzSeed("emf", std::string("hatch ") + (bk == 1 ? "transparent" : "opaque") + ".emf", f);
        TImported im;
        Import(f, im);
        ASSERT_TRUE(im.Ok);
        const TRGB back = bk == 1 ? kWhitePx : kGreenPx;
        int lines = 0, gaps = 0;
        for (int32_t y = 12; y < 68; ++y) {
            const TRGB first = im.Bitmap.GetPixels_rs24RGB(12, y);
            ASSERT_TRUE(first == kRedPx || first == back) << y;
            (first == kRedPx ? lines : gaps) += 1;
            for (int32_t x = 12; x < 88; ++x)
                ASSERT_TRUE(im.Bitmap.GetPixels_rs24RGB(x, y) == first) << x << "," << y;
        }
        EXPECT_GT(lines, 4);
        EXPECT_GT(gaps, lines);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(5, 5) == kWhitePx);
    }
}

// Clipping: rectangles intersected and excluded in logical units, regions in device pixels
// combined by their modes, an offset, and a saved context restoring the clip.
TEST_F(EmfRecords, ClippingLimitsWhatIsPainted) {
    const auto fillAll = [](TEmfWriter& w) { return w.Rectangle(0, 0, 100, 80).Finish(); };
    struct Case {
        const char* Name;
        Bytes File;
        std::function<double(double, double)> Inside;
    } cases[] = {
        {"intersect",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(30, {20, 20, 60, 60});
             return fillAll(w);
         }(),
         [](double x, double y) { return BoxDistance(x, y, 20, 20, 60, 60); }},
        {"exclude",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(29, {20, 20, 60, 60});
             return fillAll(w);
         }(),
         [](double x, double y) { return -BoxDistance(x, y, 20, 20, 60, 60); }},
        {"intersect in a scaled window",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(17, {8}).Rec(9, {50, 40}).Rec(11, {100, 80}).Rec(30, {10, 10, 30, 30});
             return fillAll(w);
         }(),
         [](double x, double y) { return BoxDistance(x, y, 20, 20, 60, 60); }},
        {"region copy of two rectangles",
         [&] {
             TEmfWriter w = RedFill();
             w.ClipRegion(5, {{10, 10, 40, 40}, {60, 30, 90, 70}});
             return fillAll(w);
         }(),
         [](double x, double y) {
             return std::max(BoxDistance(x, y, 10, 10, 40, 40), BoxDistance(x, y, 60, 30, 90, 70));
         }},
        {"region and, or, xor, diff",
         [&] {
             TEmfWriter w = RedFill();
             w.ClipRegion(5, {{0, 0, 50, 80}})
                 .ClipRegion(1, {{20, 0, 100, 80}}) // and: 20 .. 50
                 .ClipRegion(2, {{70, 0, 80, 80}})  // or: and 70 .. 80
                 .ClipRegion(3, {{40, 0, 75, 80}})  // xor: 20 .. 40, 50 .. 70, 75 .. 80
                 .ClipRegion(4, {{0, 0, 100, 10}}); // diff: not above y 10
             return fillAll(w);
         }(),
         [](double x, double y) {
             return std::max({BoxDistance(x, y, 20, 10, 40, 80), BoxDistance(x, y, 50, 10, 70, 80),
                              BoxDistance(x, y, 75, 10, 80, 80)});
         }},
        {"offset region",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(30, {20, 20, 60, 60}).Rec(26, {10, 5});
             return fillAll(w);
         }(),
         [](double x, double y) { return BoxDistance(x, y, 30, 25, 70, 65); }},
        {"restored with the context",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(33, {}).Rec(30, {20, 20, 60, 60}).Rec(34, {uint32_t(-1)}).Rec(29, {0, 0, 10, 80});
             return fillAll(w);
         }(),
         [](double x, double y) { return -BoxDistance(x, y, -10, -10, 10, 90); }},
        {"region reset",
         [&] {
             TEmfWriter w = RedFill();
             w.Rec(30, {20, 20, 60, 60}).ClipRegion(5, {});
             return fillAll(w);
         }(),
         [](double, double) { return 5.0; }},
    };
    for (const Case& c : cases)
        PlayAndCheckShape(c.Name, c.File, c.Inside);
}

// Blits: bitmaps in the records stretched nearest-neighbour onto their rectangle (each
// source pixel a 20 x 20 block here), the ternary raster operations on brush, source and
// target, mirrored destinations, and sources that do not fit their records.
TEST_F(EmfRecords, BlitsPlaceTheirPixels) {
    const std::vector<uint32_t> colours = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF,
                                           0xFF00FF, 0xFFFF00, 0x000000, 0x808080};
    const auto at = [&](int32_t x, int32_t y) { return colours[static_cast<size_t>(y * 4 + x)]; };
    const TEmfWriter::TDib rgb = TEmfWriter::Dib(4, 2, at);
    const TEmfWriter::TDib indexed = TEmfWriter::Dib(
        4, 2, [](int32_t x, int32_t y) { return uint32_t(y * 4 + x); }, colours);
    TEmfWriter::TDib topDown = rgb;
    {
        // the same picture stored top row first
        Bytes rows;
        const size_t stride = 12;
        for (int y = 1; y >= 0; --y)
            rows.insert(rows.end(), rgb.Bits.begin() + y * stride, rgb.Bits.begin() + (y + 1) * stride);
        topDown.Bits = rows;
        topDown.Info = Patched32(rgb.Info, 8, static_cast<uint32_t>(-2));
    }
    const auto px = [](uint32_t c) { return TRGB{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)}; };
    struct Case {
        const char* Name;
        Bytes File;
        bool Mirrored;
    } cases[] = {
        {"stretched 24-bit", TEmfWriter(100, 80).StretchDib(10, 10, 80, 40, rgb).Finish(), false},
        {"stretched 8-bit", TEmfWriter(100, 80).StretchDib(10, 10, 80, 40, indexed).Finish(), false},
        {"top-down rows", TEmfWriter(100, 80).StretchDib(10, 10, 80, 40, topDown).Finish(), false},
        {"mirrored destination", TEmfWriter(100, 80).StretchDib(90, 10, -80, 40, rgb).Finish(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFuzzSeed("emf", std::string("blit ") + c.Name + ".emf", c.File);
        TImported im;
        Import(c.File, im);
        ASSERT_TRUE(im.Ok);
        for (int32_t y = 0; y < 80; ++y)
            for (int32_t x = 0; x < 100; ++x) {
                const TRGB p = im.Bitmap.GetPixels_rs24RGB(x, y);
                if (x < 10 || x >= 90 || y < 10 || y >= 50) {
                    ASSERT_TRUE(p == kWhitePx) << x << "," << y;
                    continue;
                }
                int32_t sx = (x - 10) / 20;
                if (c.Mirrored)
                    sx = 3 - sx;
                ASSERT_TRUE(p == px(at(sx, (y - 10) / 20))) << x << "," << y;
            }
    }
}

TEST_F(EmfRecords, RasterOperationsCombineBrushSourceAndTarget) {
    const TEmfWriter::TDib grey = TEmfWriter::Dib(1, 1, [](int32_t, int32_t) { return 0x808080u; });
    struct Case {
        const char* Name;
        uint32_t Rop;
        bool Source;
        TRGB Want; // over the red rectangle, with a blue brush
    } cases[] = {
        {"source copy", 0x00CC0020, true, {128, 128, 128}},
        {"source and", 0x008800C6, true, {0, 0, 128}},
        {"source paint (or)", 0x00EE0086, true, {128, 128, 255}},
        {"source invert (xor)", 0x00660046, true, {128, 128, 127}},
        {"not source copy", 0x00330008, true, {127, 127, 127}},
        {"pattern copy", 0x00F00021, false, {255, 0, 0}},
        {"pattern invert", 0x005A0049, false, {255, 0, 255}},
        {"destination invert", 0x00550009, false, {255, 255, 0}},
        {"blackness", 0x00000042, false, {0, 0, 0}},
        {"whiteness", 0x00FF0062, false, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The one source pixel stretched over the whole rectangle.
        const Bytes f =
            RedFill()
                .Rectangle(0, 0, 100, 80)
                .Brush(2, kBlue)
                .Select(2)
                .BitBlt(20, 20, 40, 30, c.Rop, c.Source ? &grey : nullptr, c.Source ? 1 : 0, c.Source ? 1 : 0)
                .Finish();
        WriteFuzzSeed("emf", std::string("rop ") + c.Name + ".emf", f);
        TImported im;
        Import(f, im);
        ASSERT_TRUE(im.Ok);
        CheckShape(
            im.Bitmap, [](double x, double y) { return BoxDistance(x, y, 20, 20, 60, 50); }, c.Want, kRedPx);
    }
}

// Hostile counts cost nothing: a bitmap header claiming 2^31 pixels over 16 bytes of rows
// fails the file before a pixel is read or a byte allocated for it; a path of ever more
// huge ellipses fails once it would hold more than 2^20 points; a region of more
// rectangles than the limit is ignored (the picture is painted unclipped). Pixels we
// cannot read (run-length rows claimed for 24 bits) draw nothing and the rest of the file
// plays.
TEST_F(EmfRecords, HostileCountsAreBoundedAndOddSourcesSkipped) {
    const TEmfWriter::TDib small = TEmfWriter::Dib(2, 2, [](int32_t, int32_t) { return 0x0000FFu; });
    TEmfWriter::TDib huge = small;
    huge.Info = Patched32(Patched32(small.Info, 4, 65536), 8, 32768);
    TEmfWriter::TDib rle = small;
    rle.Info = Patched32(small.Info, 16, 1);
    TEmfWriter path(100, 80);
    path.Rec(59, {});
    for (int i = 0; i < 300; ++i)
        path.Ellipse(-(1 << 30), -(1 << 30), 1 << 30, 1 << 30);
    path.Rec(60, {}).Rec(62, {0, 0, 100, 80});
    TEmfWriter region = RedFill();
    {
        Bytes b;
        Put32(b, 32 + 16 * 600);
        Put32(b, 5);
        for (uint32_t v : {32u, 1u, 600u, 16u * 600, 0u, 0u, 0u, 0u})
            Put32(b, v);
        for (int i = 0; i < 600; ++i) // a checkerboard of one-pixel cells: 600 disjoint rectangles
            for (int32_t v : {2 * (i % 50), 2 * (i / 50), 2 * (i % 50) + 1, 2 * (i / 50) + 1})
                Put32(b, static_cast<uint32_t>(v));
        region.Raw(75, b);
    }
    struct Case {
        const char* Name;
        Bytes File;
        bool Ok;
        std::function<double(double, double)> Inside; // red where positive
    } cases[] = {
        {"bad blit of 2^31 pixels", TEmfWriter(100, 80).StretchDib(0, 0, 100, 80, huge).Finish(), false,
         nullptr},
        {"bad path of too many points", path.Finish(), false, nullptr},
        {"region of too many rectangles", region.Rectangle(0, 0, 100, 80).Finish(), true,
         [](double, double) { return 5.0; }},
        {"blit of compressed pixels",
         RedFill().StretchDib(0, 0, 100, 80, rle).Rectangle(10, 20, 60, 70).Finish(), true,
         [](double x, double y) { return BoxDistance(x, y, 10, 20, 60, 70); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFuzzSeed("emf", std::string(c.Name) + ".emf", c.File);
        TImported im;
        Import(c.File, im);
        EXPECT_EQ(im.Ok, c.Ok);
        EXPECT_EQ(im.Aborting, !c.Ok);
        if (c.Ok && im.Ok)
            CheckShape(im.Bitmap, c.Inside, kRedPx, kWhitePx);
    }
}

// Text: the glyphs' ink lies in the box the font size and the alignment give, in the text
// colour; opaque and clipped rectangles bound it.
struct TInk {
    int Count = 0, L = 1 << 30, T = 1 << 30, R = -1, B = -1;
    bool Exact = false; // some pixel exactly the text colour
};

TInk InkOf(TRSBitmap& B, TRGB Colour, TRGB Back = kWhitePx) {
    TInk k;
    for (int32_t y = 0; y < B.Height(); ++y)
        for (int32_t x = 0; x < B.Width(); ++x) {
            const TRGB p = B.GetPixels_rs24RGB(x, y);
            if (p == Back)
                continue;
            ++k.Count;
            k.L = std::min(k.L, int(x)), k.R = std::max(k.R, int(x));
            k.T = std::min(k.T, int(y)), k.B = std::max(k.B, int(y));
            k.Exact = k.Exact || p == Colour;
        }
    return k;
}

TEST_F(EmfRecords, TextLandsInItsBox) {
    struct Case {
        const char* Name;
        uint32_t Align;
        int32_t X, Y;
        int32_t Escapement;
        // the box the ink must stay in
        int L, T, R, B;
    } cases[] = {
        // "Hello" at 20 pixels an em: about 56 pixels wide, the cell about 24 high
        {"top left", 0, 20, 20, 0, 19, 20, 20 + 5 * 20, 20 + 24},
        {"baseline", 24, 20, 50, 0, 19, 50 - 20, 20 + 5 * 20, 50 + 6},
        {"bottom right", 8 | 2, 150, 70, 0, 150 - 5 * 20, 70 - 24, 151, 71},
        {"centred", 6, 80, 20, 0, 80 - 5 * 10 - 1, 20, 80 + 5 * 10 + 1, 20 + 24},
        {"turned up a quarter", 0, 20, 75, 900, 19, 75 - 5 * 20, 20 + 24, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEmfWriter w(160, 80);
        const Bytes f = w.Font(1, -20, 400, u"DejaVu Sans", c.Escapement)
                            .Select(1)
                            .Rec(24, {kRed})
                            .Rec(18, {1})
                            .Rec(22, {c.Align})
                            .TextW(c.X, c.Y, u"Hello")
                            .Finish();
        WriteFuzzSeed("emf", std::string("text ") + c.Name + ".emf", f);
        TImported im;
        Import(f, im);
        ASSERT_TRUE(im.Ok);
        const TInk k = InkOf(im.Bitmap, kRedPx);
        EXPECT_GT(k.Count, 100);
        EXPECT_TRUE(k.Exact);
        EXPECT_GE(k.L, c.L);
        EXPECT_GE(k.T, c.T);
        EXPECT_LE(k.R, c.R);
        EXPECT_LE(k.B, c.B);
        if (c.Escapement == 0)
            EXPECT_GT(k.R - k.L, 2 * (k.B - k.T)) << "a line of text is wide";
        else
            EXPECT_GT(k.B - k.T, 2 * (k.R - k.L)) << "a turned line is tall";
    }
}

TEST_F(EmfRecords, TextRectanglesFillAndClip) {
    // Opaque: the rectangle takes the background colour; clipped: no ink beyond it.
    TEmfWriter w(160, 80);
    const Bytes f = w.Font(1, -20)
                        .Select(1)
                        .Rec(24, {kRed})
                        .Rec(25, {kGreen})
                        .Rec(18, {1})
                        .TextW(10, 0, u"Hello", 0x2, {100, 50, 150, 75})
                        .TextW(10, 40, u"Hello world", 0x4, {0, 30, 40, 80})
                        .Finish();
    WriteFuzzSeed("emf", "text rectangles.emf", f);
    TImported im;
    Import(f, im);
    ASSERT_TRUE(im.Ok);
    for (int32_t y = 50; y < 75; ++y)
        for (int32_t x = 100; x < 150; ++x)
            ASSERT_TRUE(im.Bitmap.GetPixels_rs24RGB(x, y) == kGreenPx) << x << "," << y;
    const auto [inside, beyond] = InkBesideColumn(im.Bitmap, 30, 80, 100, 40);
    EXPECT_EQ(beyond, 0);
    EXPECT_GT(inside, 50);
}

// Files a real producer wrote: libEMF's drawing calls, played at 200 x 160 pixels (one
// logical unit a pixel), land where the calls said.
TEST_F(EmfRecords, FilesWrittenByLibEmfPlayWhereTheirCallsSaid) {
    const std::string writer = RS_LIBEMF_WRITER;
    ASSERT_FALSE(writer.empty()) << "libEMF was not found when the tests were built: install libemf-dev "
                                    "(scripts/deps.txt) and configure again";
    TempDir dir;
    ASSERT_EQ(RunTool({writer, dir.Path()}), 0);
    const auto play = [&](const std::string& Name, TImported& Im) {
        const Bytes f = ReadBytes(dir.File(Name + ".emf"));
        ASSERT_FALSE(f.empty()) << Name;
        WriteFuzzSeed("emf", "libemf " + Name + ".emf", f);
        Import(f, Im, 200, 160);
        ASSERT_TRUE(Im.Ok) << Name;
        ASSERT_EQ(Im.Bitmap.Width(), 200);
        ASSERT_EQ(Im.Bitmap.Height(), 160);
    };
    struct Case {
        const char* Name;
        std::function<double(double, double)> Inside;
    } shapes[] = {
        {"shapes",
         [](double x, double y) {
             return std::max(BoxDistance(x, y, 20, 20, 90, 70), 35 - std::hypot(x - 145, y - 65));
         }},
        {"alternate",
         [](double x, double y) {
             return std::min(BoxDistance(x, y, 20, 20, 140, 140), -BoxDistance(x, y, 60, 60, 100, 100));
         }},
        {"winding", [](double x, double y) { return BoxDistance(x, y, 20, 20, 140, 140); }},
        {"himetric", [](double x, double y) { return BoxDistance(x, y, 20, 20, 100, 60); }},
        {"world transform", [](double x, double y) { return BoxDistance(x, y, 30, 20, 90, 60); }},
        {"path of lines", [](double x, double y) { return BoxDistance(x, y, 30, 20, 150, 120); }},
    };
    for (const Case& c : shapes) {
        SCOPED_TRACE(c.Name);
        TImported im;
        play(c.Name, im);
        const int edge = CheckShape(im.Bitmap, c.Inside, kRedPx, kWhitePx);
        RecordProperty(std::string("edge pixels libemf ") + c.Name, edge);
    }
    {
        // 4 units wide, dashes 12 on and 4 off from x 10.
        TImported im;
        play("dashed pen", im);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(15, 40) == kBluePx);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(24, 40) == kWhitePx);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(30, 40) == kBluePx);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(50, 30) == kWhitePx);
    }
    {
        // Vertical hatch lines in red over the opaque green background: uniform columns.
        TImported im;
        play("hatch", im);
        int lines = 0, gaps = 0;
        for (int32_t x = 22; x < 178; ++x) {
            const TRGB top = im.Bitmap.GetPixels_rs24RGB(x, 22);
            ASSERT_TRUE(top == kRedPx || top == kGreenPx) << x;
            (top == kRedPx ? lines : gaps) += 1;
            for (int32_t y = 22; y < 138; ++y)
                ASSERT_TRUE(im.Bitmap.GetPixels_rs24RGB(x, y) == top) << x << "," << y;
        }
        EXPECT_GT(lines, 10);
        EXPECT_GT(gaps, lines);
    }
    {
        // The upper half of the circle about (100, 80), radius 60.
        TImported im;
        play("arc", im);
        EXPECT_TRUE(im.Bitmap.GetPixels_rs24RGB(100, 20) == kBluePx);
        for (int32_t y = 0; y < 160; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const double r = std::hypot(x + 0.5 - 100, y + 0.5 - 80);
                if (y >= 84 || std::abs(r - 60) > 3) {
                    ASSERT_TRUE(im.Bitmap.GetPixels_rs24RGB(x, y) == kWhitePx) << x << "," << y;
                }
            }
    }
    {
        TImported im;
        play("text", im);
        const TInk k = InkOf(im.Bitmap, kRedPx);
        EXPECT_GT(k.Count, 100);
        EXPECT_TRUE(k.Exact);
        EXPECT_GE(k.L, 19);
        EXPECT_GE(k.T, 40);
        EXPECT_LE(k.R, 20 + 5 * 20);
        EXPECT_LE(k.B, 40 + 24);
    }
}

} // namespace emf_records_test
} // namespace rs
