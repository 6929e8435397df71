// Turned and clipped views of a bitmap: sizes, every pixel against the bitmap model's own
// nearest-neighbour rotation and CopyRectTo, every pixel format, memory and file sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bitmap_test_util.h"
#include "rsrotate.h"
#include "rsxlayers_virtual.h"

namespace rs {
namespace virtual_bitmaps_test {

using test::FormatName;
using test::kAllFormats;
using test::Snapshot;

// Makes a repeatable random picture: the same seed gives the same pixels on each run, so a failing
// case can be run again. With file set, MakeBitmap gets the request for file storage instead of
// memory.
void RandomBitmap(TRSBitmap& b, int32_t w, int32_t h, TRSPixelFormat pf, bool file, uint32_t seed) {
    test::MakeBitmap(b, w, h, pf, file);
    std::mt19937 rng(seed);
    test::FillRandom(b, rng);
    // A palette image holds random indices, so it needs colours that tell them apart. Red equals
    // the index, which makes all 256 entries differ, and blue wraps at a byte: entry 100 is 100,
    // 155, 188, as 700 mod 256 is 188. Entry 0 would come out green by the formula. It is forced
    // to black so that index 0 and clBlack mean the same background.
    if (pf == TRSPixelFormat::rs8p)
        for (int32_t i = 0; i < 256; ++i)
            b.SetPalette(i, i == 0 ? test::Rgb(0, 0, 0)
                                   : test::Rgb(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)));
}

// ---------------------------------------------------------------------------
// Turned view

TEST(VirtualRotatedBitmap, SizesOfTheWorkedCases) {
    // Angles are in degrees. The view is the box around the turned picture: 100 x 100 at 45 needs
    // 100 * (cos 45 + sin 45) = 141.4 and gets 141, and a single pixel needs 1.41 and stays 1. A
    // quarter turn either way swaps the sides.
    struct Case {
        int32_t w, h;
        double angle;
        int32_t ew, eh;
    } cases[] = {{100, 100, 45, 141, 141}, {100, 50, 90, 50, 100},  {100, 50, 0, 100, 50},
                 {100, 50, 180, 100, 50},  {100, 50, -90, 50, 100}, {1, 1, 45, 1, 1}};
    for (const Case& c : cases) {
        TRSBitmap src(c.w, c.h, TRSPixelFormat::rs24RGB);
        // The last argument is false because src lives on the stack: the view only refers to it
        // and must not free it. The source therefore has to outlive the view.
        TRSVirtualRotatedBitmap v(&src, c.angle, clRed, false);
        EXPECT_EQ(v.Width(), c.ew) << c.angle;
        EXPECT_EQ(v.Height(), c.eh) << c.angle;
        EXPECT_TRUE(v.IsVirtual());
        EXPECT_EQ(v.PixelFormat(), TRSPixelFormat::rs24RGB);
        EXPECT_EQ(v.BitAlignment(), 8);
    }
}

TEST(VirtualRotatedBitmap, ZeroAngleShowsTheSourceUnchanged) {
    TRSBitmap src;
    RandomBitmap(src, 37, 23, TRSPixelFormat::rs24RGB, false, 1);
    TRSVirtualRotatedBitmap v(&src, 0, clRed, false);
    EXPECT_EQ(Snapshot(v), Snapshot(src));
}

// The view is 141 x 141, so its last column and row are 140. The sides of the turned square lie 50
// pixels from the centre along the view's diagonals while the corners are about 99 away, so no
// source pixel reaches them. The centre (70, 70) still shows the white source.
TEST(VirtualRotatedBitmap, CornersOfA45DegreeTurnShowTheBackground) {
    TRSBitmap src(100, 100, TRSPixelFormat::rs24RGB);
    src.Fill(static_cast<double>(clWhite));
    TRSVirtualRotatedBitmap v(&src, 45, ToColor(0x123456), false);
    // The three bytes of the colour differ, so a view that mixed up red and blue in its background
    // would fail here.
    const TRGB back = ColorToTRGB(ToColor(0x123456));
    for (auto [x, y] : {std::pair{0, 0}, {140, 0}, {0, 140}, {140, 140}})
        EXPECT_TRUE(SameRGB(v.GetPixels_rs24RGB(x, y), back)) << x << "," << y;
    EXPECT_TRUE(SameRGB(v.GetPixels_rs24RGB(70, 70), test::Rgb(255, 255, 255)));
}

// Every pixel of the view equals the bitmap model's nearest-neighbour rotation of the same
// source, read through rows, segments and the per-pixel handler alike.
struct RotCase {
    TRSPixelFormat pf;
    int32_t w, h;
    double angle;
    bool file;
};

class RotatedMatchesModel : public ::testing::TestWithParam<RotCase> {};

// Builds the whole turned picture once with RotateNearestTo and compares the view with it by three
// routes: the scan line, GetPixels and RenderVirtualPixel. All three must agree with the model at
// each position.
TEST_P(RotatedMatchesModel, EveryPixel) {
    const RotCase c = GetParam();
    TRSBitmap src;
    RandomBitmap(src, c.w, c.h, c.pf, c.file, 7);
    // The model fills grey, palette and bit images with a level or index: black is the one
    // background both take the same way (palette entry 0 is black).
    const TColor back = c.pf == TRSPixelFormat::rs24RGB ? ToColor(0x405060) : clBlack;
    TRSBitmap model;
    RotateNearestTo(src, model, static_cast<double>(back), nullptr, nullptr, c.angle);
    TRSVirtualRotatedBitmap v(&src, c.angle, back, false);
    // The sizes are asserted, not just expected, because the loops below read the model at the
    // view's coordinates.
    ASSERT_EQ(v.Width(), model.Width());
    ASSERT_EQ(v.Height(), model.Height());
    // Mismatches are counted and reported once, as a wrong rotation would otherwise print
    // thousands of failures.
    int32_t bad = 0;
    for (int32_t y = 0; y < v.Height(); ++y) {
        // Rows are read as TRGB for every format in the list, including palette, grey, bit, 32-bit
        // and 48-bit sources: the view of a source that is not an alpha channel is 24-bit.
        const auto* row = static_cast<const TRGB*>(v.GetScanLine(y));
        ASSERT_NE(row, nullptr);
        // The row pointer belongs to the view, and the pixel reads below go through the same view.
        // The copy keeps the row's values whatever those reads do to its buffer.
        const std::vector<TRGB> copy(row, row + v.Width());
        for (int32_t x = 0; x < v.Width(); ++x) {
            const TRGB want = model.GetPixels(x, y);
            TRGB seg;
            v.RenderVirtualPixel(&v, x, y, &seg);
            if (!SameRGB(copy[size_t(x)], want) || !SameRGB(v.GetPixels(x, y), want) || !SameRGB(seg, want))
                ++bad;
        }
    }
    EXPECT_EQ(bad, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RotatedMatchesModel,
                         ::testing::Values(RotCase{TRSPixelFormat::rs24RGB, 100, 100, 45, false},
                                           RotCase{TRSPixelFormat::rs24RGB, 100, 100, 45, true},
                                           RotCase{TRSPixelFormat::rs24RGB, 100, 50, 30, false},
                                           RotCase{TRSPixelFormat::rs24RGB, 100, 50, 90, false},
                                           RotCase{TRSPixelFormat::rs24RGB, 61, 40, -17.5, false},
                                           RotCase{TRSPixelFormat::rs24RGB, 61, 40, 200, false},
                                           RotCase{TRSPixelFormat::rs8p, 64, 48, 33, false},
                                           RotCase{TRSPixelFormat::rs8g, 64, 48, 120, false},
                                           RotCase{TRSPixelFormat::rs1g, 70, 45, 45, false},
                                           RotCase{TRSPixelFormat::rs48RGB, 40, 30, 60, false},
                                           RotCase{TRSPixelFormat::rs32RGB, 40, 30, -45, false}),
                         [](const ::testing::TestParamInfo<RotCase>& i) {
                             // The index keeps the names unique, since several cases share a
                             // format: the second case ends in "_1_File". Test names may hold only
                             // letters, digits and underscores here.
                             return FormatName(i.param.pf) + "_" + std::to_string(i.index) +
                                    (i.param.file ? "_File" : "");
                         });

TEST(VirtualRotatedBitmap, AlphaSourceGivesAGreyViewWithTheLowByteAsBackground) {
    auto alpha = TRSBitmap::CreateAsAlphaChannel(50, 30, TRSLocation::rsMemory);
    std::mt19937 rng(3);
    test::FillRandom(*alpha, rng);
    TRSBitmap model;
    // The model gets the grey level directly. The view below gets the colour 0x001234, whose low
    // byte is the same 0x34, or 52.
    RotateNearestTo(*alpha, model, 0x34, nullptr, nullptr, 25);
    TRSVirtualRotatedBitmap v(alpha.get(), 25, ToColor(0x001234), false);
    ASSERT_EQ(v.PixelFormat(), TRSPixelFormat::rs8g);
    EXPECT_TRUE(v.IsAlpha());
    ASSERT_EQ(v.Width(), model.Width());
    EXPECT_EQ(Snapshot(v), Snapshot(model));
}

// Rows are made a row at a time; every segment of every row, and the columns of a column
// window, equal the per-pixel path pixel for pixel: memory sources of the view's own format
// (the row path) and sources the pixel reader serves (another format, a file).
TEST(VirtualRotatedBitmap, SegmentsAndColumnWindowsEqualThePerPixelPath) {
    struct Case {
        // Pf is read only when Alpha is false; an alpha source is made by CreateAsAlphaChannel,
        // which takes no format.
        TRSPixelFormat Pf;
        bool Alpha, File;
        double Angle;
    } cases[] = {
        {TRSPixelFormat::rs24RGB, false, false, 30},  {TRSPixelFormat::rs24RGB, false, false, -73.25},
        {TRSPixelFormat::rs24RGB, false, false, 180}, {TRSPixelFormat::rs24RGB, false, true, 12},
        {TRSPixelFormat::rs8g, true, false, 45},      {TRSPixelFormat::rs8g, true, false, 271},
        {TRSPixelFormat::rs8g, false, false, 100},    {TRSPixelFormat::rs32RGB, false, false, 15}};
    for (const Case& c : cases) {
        TRSBitmap plain;
        std::unique_ptr<TRSBitmap> alpha;
        // Both possible sources are declared outside the branch so that the one src points to
        // lives as long as the view.
        TRSBitmap* src = &plain;
        if (c.Alpha) {
            alpha = TRSBitmap::CreateAsAlphaChannel(53, 31, TRSLocation::rsMemory);
            std::mt19937 rng(5);
            test::FillRandom(*alpha, rng);
            src = alpha.get();
        } else {
            RandomBitmap(plain, 53, 31, c.Pf, c.File, 9);
        }
        TRSVirtualRotatedBitmap v(src, c.Angle, ToColor(0x405060), false);
        // Bytes per pixel of the view, not of the source: a 32-bit source is still read through a
        // 24-bit view, and an alpha source gives 1.
        const int32_t bpp = v.BitCount() / 8, w = v.Width();
        std::vector<uint8_t> want(static_cast<size_t>(w + 20) * bpp);
        // Rows -1 and Height() lie just outside the view; row and pixel paths must agree there
        // too.
        for (int32_t y = -1; y <= v.Height(); ++y) {
            // Columns -10 .. w + 9: the ones outside the view are background.
            for (int32_t x = -10; x < w + 10; ++x)
                v.RenderVirtualPixel(&v, x, y, want.data() + static_cast<size_t>(x + 10) * bpp);
            // Start column and count: the view with ten columns to spare on both sides, exactly
            // the view, a piece inside it, and a piece running over the right edge. The last one
            // ends at w + 9, the last column held in want. As want begins at column -10, column 7
            // is found at pixel 17.
            for (auto [col, n] : {std::pair{-10, w + 20}, {0, w}, {7, 5}, {w - 3, 13}}) {
                std::vector<uint8_t> got(static_cast<size_t>(n) * bpp);
                v.RenderRow(y, col, n, got.data());
                EXPECT_TRUE(
                    std::equal(got.begin(), got.end(), want.begin() + static_cast<ptrdiff_t>(col + 10) * bpp))
                    << c.Angle << " row " << y << " from " << col;
            }
            // A window: its columns are made, the others keep what the buffer held.
            v.SetColumnWindow(9, 20);
            // The filler 0xA5 shows which bytes were left alone. Both ends of the window count, so
            // 9 to 20 means twelve columns.
            std::vector<uint8_t> got(static_cast<size_t>(w) * bpp, 0xA5);
            v.RenderRow(y, 0, w, got.data());
            // The window stays set on the view, so it is opened to the full range again before the
            // list is tried and the next row is compared.
            v.SetColumnWindow(INT32_MIN, INT32_MAX);
            // A list: its columns (inside the view or not) are made, no other.
            const std::vector<int32_t> list{-2, 2, 3, 4, 11, w - 1, w + 1};
            // The list is ascending and has single columns, a run (2, 3, 4), the last column of
            // the view, and one column beyond each side.
            v.SetColumnList(list);
            std::vector<uint8_t> listed(static_cast<size_t>(w + 20) * bpp, 0x5A);
            v.RenderRow(y, -10, w + 20, listed.data());
            // An empty list lifts the restriction; without this the segments of the next row would
            // be incomplete.
            v.SetColumnList({});
            for (int32_t x = -10; x < w + 10; ++x) {
                const bool in = std::find(list.begin(), list.end(), x) != list.end();
                for (int32_t k = 0; k < bpp; ++k) {
                    const size_t i = static_cast<size_t>((x + 10) * bpp + k);
                    ASSERT_EQ(listed[i], in ? want[i] : 0x5A) << c.Angle << " row " << y << " column " << x;
                }
            }
            for (int32_t x = 0; x < w; ++x)
                for (int32_t k = 0; k < bpp; ++k) {
                    // got starts at column 0 but want at column -10, hence the different offsets:
                    // with 3 bytes per pixel column 9 is byte 27 in got and byte 57 in want.
                    const uint8_t g = got[static_cast<size_t>(x * bpp + k)];
                    const uint8_t e =
                        x >= 9 && x <= 20 ? want[static_cast<size_t>((x + 10) * bpp + k)] : 0xA5;
                    ASSERT_EQ(g, e) << c.Angle << " row " << y << " column " << x;
                }
        }
    }
}

// With true as last argument the view owns its source, which must then come from new and must not
// be deleted here as well. The inner braces end the view, and with it the source, before the test
// is over.
TEST(VirtualRotatedBitmap, FreesItsSourceWhenAsked) {
    // LeakSanitizer reports the source when the view does not free it.
    auto* src = new TRSBitmap(10, 10, TRSPixelFormat::rs24RGB);
    { TRSVirtualRotatedBitmap v(src, 10, clBlack, true); }
    SUCCEED();
}

// ---------------------------------------------------------------------------
// Clipped view

TEST(VirtualClippedBitmap, RectangleIsClampedToTheSource) {
    // Right and Bottom of a clip rectangle are inclusive: 50 to 200 is cut to 50 to 99, which is
    // 50 pixels. The second view starts at 0 instead of -5, so columns 0 to 9 and rows 0 to 4
    // remain.
    TRSBitmap src(100, 100, TRSPixelFormat::rs24RGB);
    TRSVirtualClippedBitmap v(&src, TRect{50, 50, 200, 200}, false);
    EXPECT_EQ(v.Width(), 50);
    EXPECT_EQ(v.Height(), 50);
    EXPECT_EQ(v.ClipRect(), (TRect{50, 50, 99, 99}));
    TRSVirtualClippedBitmap n(&src, TRect{-5, -5, 9, 4}, false);
    EXPECT_EQ(n.Width(), 10);
    EXPECT_EQ(n.Height(), 5);
}

// The view's pixels, read through its rows, equal the same rectangle copied by
// CopyRectTo: every format, memory and file sources, rs1g at left edges on and off byte
// boundaries.
class ClippedMatchesCopyRect : public ::testing::TestWithParam<test::FormatStorage> {};

TEST_P(ClippedMatchesCopyRect, EveryLeftOffset) {
    const auto [pf, file] = GetParam();
    TRSBitmap src;
    RandomBitmap(src, 45, 30, pf, file, 11);
    // With eight rs1g pixels to a byte, 0, 8 and 16 start on a byte and the others need their bits
    // shifted. The largest, 22, ends at column 42 and still fits the 45-pixel source, so nothing
    // is clamped and the width stays 21.
    for (int32_t left : {0, 1, 3, 7, 8, 13, 16, 22}) {
        const TRect r{left, 4, left + 20, 21};
        TRSVirtualClippedBitmap v(&src, r, false);
        ASSERT_EQ(v.PixelFormat(), pf);
        ASSERT_EQ(v.Width(), 21);
        ASSERT_EQ(v.Height(), 18);
        TRSBitmap copy(21, 18, pf);
        src.CopyRectTo(&copy, r.Left, r.Top, 0, 0, 21, 18, false);
        // CopyRectTo is followed by the palette because copied rs8p indices give the same colours
        // only with the source's table.
        src.CopyPaletteTo(&copy);
        EXPECT_EQ(Snapshot(v), Snapshot(copy)) << "left " << left;
        // The pixel readers go through the segments.
        EXPECT_TRUE(SameRGB(v.GetPixels(5, 6), copy.GetPixels(5, 6))) << "left " << left;
        if (pf == TRSPixelFormat::rs1g) {
            // The last pixel sits in a partly used byte: 21 columns fill two bytes and five bits
            // of a third.
            EXPECT_EQ(v.GetPixels_rs1g(20, 17), copy.GetPixels_rs1g(20, 17)) << "left " << left;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, ClippedMatchesCopyRect,
                         ::testing::ValuesIn(test::AllFormatsBothStorages()), test::CaseName);

TEST(VirtualClippedBitmap, PaletteComesFromTheSource) {
    TRSBitmap src;
    RandomBitmap(src, 20, 20, TRSPixelFormat::rs8p, false, 5);
    TRSVirtualClippedBitmap v(&src, TRect{3, 3, 10, 10}, false);
    // The pointers themselves are compared: the view hands out the source's own table, not a copy.
    EXPECT_EQ(v.GetPaletteBuffer(), src.GetPaletteBuffer());
    EXPECT_EQ(v.GetPaletteLength(), 256);
    EXPECT_TRUE(SameRGB(v.GetPalette(9), src.GetPalette(9)));
    EXPECT_TRUE(SameRGB(v.GetPixels(2, 2), src.GetPixels(5, 5)));
}

// AlphaChannelOpt only looks, while AlphaChannel makes the channel and then returns the same
// object on later calls. The null check must therefore come before the first AlphaChannel call.
TEST(VirtualClippedBitmap, AlphaChannelViewIsMadeOnFirstRequest) {
    TRSBitmap src(30, 20, TRSPixelFormat::rs24RGB);
    src.AlphaChannel()->Fill(7.0);
    src.AlphaChannel()->SetPixels_rs8(12, 9, 200);
    TRSVirtualClippedBitmap v(&src, TRect{10, 5, 19, 14}, false);
    EXPECT_EQ(v.AlphaChannelOpt(), nullptr);
    TRSBitmap* a = v.AlphaChannel();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(v.AlphaChannelOpt(), a);
    EXPECT_EQ(v.AlphaChannel(), a);
    EXPECT_EQ(a->Width(), 10);
    // The clip starts at (10, 5), so the marked source pixel (12, 9) appears at (2, 4), and the
    // view's (0, 0) shows the fill value 7.
    EXPECT_EQ(a->GetPixels_rs8(2, 4), 200);
    EXPECT_EQ(a->GetPixels_rs8(0, 0), 7);
}

TEST(VirtualClippedBitmap, AlphaChannelOfASourceWithoutOneIsOpaque) {
    TRSBitmap src(30, 20, TRSPixelFormat::rs24RGB);
    TRSVirtualClippedBitmap v(&src, TRect{0, 0, 9, 9}, false);
    ASSERT_NE(v.AlphaChannel(), nullptr);
    EXPECT_EQ(v.AlphaChannel()->GetPixels_rs8(4, 4), 255);
}

} // namespace virtual_bitmaps_test
} // namespace rs
