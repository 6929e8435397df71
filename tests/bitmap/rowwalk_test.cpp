// The pixel-row walker of the row engine: which bitmaps it takes, the rectangle it clips, the
// step it takes from the layout, every pixel once in memory and file storage with 1 to 8
// bands, and stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "rsrowengine_walk.h"
#include "rsxbitmaps.h"

namespace rs {
namespace rowwalk_test {

using enum TRSPixelFormat;

// Loops over this list check both sides of a format set, the members that must be accepted and the
// others that must be refused, so a format left out here goes unchecked in them.
constexpr TRSPixelFormat kAll[] = {rs1g,  rs8p,   rs8g,    rs16g,    rs24RGB,
                                   rs32f, rsCMYK, rs48RGB, rsCIELab, rs32RGB};

TEST(PixelWalk, FormatSetsComeFromTheLayouts) {
    // With rsstNone the sample size is left open, so colour yields rs24RGB, rs48RGB and rs32RGB;
    // rsstByte narrows that to two and rsstWord to one. A combination no layout has, such as grey
    // with rsstSingle, gives an empty set.
    struct Case {
        TRSPixelKind Kind;
        TRSSampleType Sample;
        TRSPixelFormatSet Want;
    } cases[] = {
        {TRSPixelKind::rspkColour, TRSSampleType::rsstNone, {rs24RGB, rs48RGB, rs32RGB}},
        {TRSPixelKind::rspkColour, TRSSampleType::rsstByte, {rs24RGB, rs32RGB}},
        {TRSPixelKind::rspkColour, TRSSampleType::rsstWord, {rs48RGB}},
        {TRSPixelKind::rspkGrey, TRSSampleType::rsstNone, {rs8g, rs16g}},
        {TRSPixelKind::rspkBilevel, TRSSampleType::rsstNone, {rs1g}},
        {TRSPixelKind::rspkGrey, TRSSampleType::rsstSingle, {}},
    };
    // Membership is compared format by format, not set against set, so a failure names the format
    // that is wrong.
    for (const Case& c : cases)
        for (TRSPixelFormat f : kAll)
            EXPECT_EQ(PixelFormatsOf(c.Kind, c.Sample).Contains(f), c.Want.Contains(f))
                << test::FormatName(f) << " kind " << static_cast<int>(c.Kind);
}

// Only a non-empty bitmap of a listed format with pixels in the rectangle is walked; a refused
// walk runs nothing and answers true.
TEST(PixelWalk, TakesListedFormatsAndRectanglesWithPixels) {
    const TRSPixelFormatSet set{rs8g, rs24RGB};
    for (TRSPixelFormat f : kAll) {
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(6, 5, f));
        int rows = 0;
        EXPECT_TRUE(TRSPixelWalk(b, set).Rows([&](const TRSPixelRun&) { ++rows; }));
        EXPECT_EQ(rows, set.Contains(f) ? 5 : 0) << test::FormatName(f);
    }
    // rsNull is listed as well, so naming the null format in the set does not make an empty bitmap
    // acceptable.
    TRSBitmap empty;
    EXPECT_FALSE(TRSPixelWalk(empty, {rsNull, rs24RGB}).Takes());
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(6, 5, rs24RGB));
    struct Rect {
        int32_t x1, y1, x2, y2;
        bool takes;
        // The capital fields are the rectangle expected after clipping to the 6 x 5 bitmap, with
        // right and bottom exclusive: -3,-2,100,100 becomes 0,0,6,5. Reversed corners are kept as
        // given, not swapped, so 4,1,2,4 stays as it is and is refused.
        int32_t X1, Y1, X2, Y2;
    } rects[] = {
        {-3, -2, 100, 100, true, 0, 0, 6, 5}, {2, 1, 4, 3, true, 2, 1, 4, 3},
        {3, 1, 3, 4, false, 3, 1, 3, 4},      {4, 1, 2, 4, false, 4, 1, 2, 4},
        {6, 0, 9, 5, false, 6, 0, 6, 5},      {0, -4, 6, 0, false, 0, 0, 6, 0},
    };
    for (const Rect& r : rects) {
        // A new walk for each case starts from the whole bitmap, so no clip carries over from the
        // case before.
        TRSPixelWalk w(b, {rs24RGB});
        w.Rect(r.x1, r.y1, r.x2, r.y2);
        EXPECT_EQ(w.Takes(), r.takes) << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2;
        EXPECT_EQ(w.X1(), r.X1);
        EXPECT_EQ(w.Y1(), r.Y1);
        EXPECT_EQ(w.X2(), r.X2);
        EXPECT_EQ(w.Y2(), r.Y2);
        int rows = 0;
        EXPECT_TRUE(w.Rows([&](const TRSPixelRun&) { ++rows; }));
        // The height alone does not decide: 3,1,3,4 spans three rows but no columns, so no row may
        // be handed out.
        EXPECT_EQ(rows, r.takes ? r.Y2 - r.Y1 : 0);
    }
}

// Each pixel of the rectangle is handed out once, at its own address with the layout's step;
// the bytes outside the rectangle stay as they were, in memory and in file storage, with 1
// to 8 bands.
TEST(PixelWalk, EveryPixelOfTheRectangleOnceWithTheLayoutsStep) {
    // The rectangle leaves a margin on all four sides, so a write past any edge lands on filled
    // bytes that are checked below.
    constexpr int32_t W = 13, H = 29, X1 = 2, Y1 = 3, X2 = 11, Y2 = 27;
    for (TRSPixelFormat f : kAll) {
        // Pixels of rs1g have no byte address of their own, so Pixel(i) cannot serve them;
        // PixelWalk.BitFormatsGetTheRowStartAndNoStep covers that format.
        if (f == rs1g)
            continue;
        for (bool inFile : {false, true})
            for (int32_t n : {1, 2, 3, 8}) {
                SCOPED_TRACE(test::FormatName(f) + (inFile ? " file " : " memory ") + std::to_string(n));
                test::TBands bands(n);
                TRSBitmap b;
                test::MakeBitmap(b, W, H, f, inFile);
                const int32_t bpp = PixelLayout(f).BytesPerPixel;
                for (int32_t y = 0; y < H; ++y)
                    std::memset(b.GetScanLine(y), 0x11, static_cast<size_t>(W) * bpp);
                // The counters are atomic because several bands may run the callback at once. They
                // start at zero, and the vector gets its final size here because atomics cannot be
                // moved.
                std::vector<std::atomic<int>> seen(static_cast<size_t>(W) * H);
                TRSPixelWalk walk(b, TRSPixelFormatSet{f});
                walk.Rect(X1, Y1, X2, Y2);
                EXPECT_EQ(walk.Step(), bpp);
                EXPECT_TRUE(walk.Rows([&](const TRSPixelRun& r) {
                    EXPECT_EQ(r.Step, bpp);
                    EXPECT_EQ(r.X, X1);
                    EXPECT_EQ(r.Count, X2 - X1);
                    for (int32_t i = 0; i < r.Count; ++i) {
                        // Row and X count from the bitmap's corner while i counts from the start
                        // of the run, so the first pixel of the rectangle adds to index 3 * 13 + 2
                        // = 41.
                        seen[static_cast<size_t>(r.Row) * W + r.X + i]++;
                        std::memset(r.Pixel(i), r.Row + i + 1, static_cast<size_t>(bpp));
                    }
                }));
                for (int32_t y = 0; y < H; ++y) {
                    const auto* row = static_cast<const uint8_t*>(b.GetScanLine(y));
                    for (int32_t x = 0; x < W; ++x) {
                        const bool in = x >= X1 && x < X2 && y >= Y1 && y < Y2;
                        ASSERT_EQ(seen[static_cast<size_t>(y) * W + x].load(), in ? 1 : 0) << x << "," << y;
                        // The same sum as in the callback, with i = x - X1: at x 4, y 5 it is 5 +
                        // 2 + 1 = 8. Some inside pixels also get 0x11, for instance x 8, y 10, so
                        // the bytes alone cannot prove a visit and the counters are needed too.
                        const uint8_t want = in ? static_cast<uint8_t>(y + x - X1 + 1) : 0x11;
                        for (int32_t k = 0; k < bpp; ++k)
                            ASSERT_EQ(row[x * bpp + k], want) << x << "," << y;
                    }
                }
            }
    }
}

TEST(PixelWalk, BitFormatsGetTheRowStartAndNoStep) {
    TRSBitmap b;
    ASSERT_TRUE(b.Allocate(20, 4, rs1g));
    std::vector<int32_t> rows;
    // Serial is needed because the callback appends to a plain vector and the order of the rows is
    // compared afterwards. Data is the start of the row even though the rectangle begins at pixel
    // 9, so a callback has to find its first bit from X: byte 1, second bit.
    EXPECT_TRUE(TRSPixelWalk(b, {rs1g}).Rect(9, 1, 17, 3).Serial().Rows([&](const TRSPixelRun& r) {
        EXPECT_EQ(r.Data, b.GetScanLine(r.Row));
        EXPECT_EQ(r.Step, 0);
        EXPECT_EQ(r.X, 9);
        EXPECT_EQ(r.Count, 8);
        rows.push_back(r.Row);
    }));
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 2}));
}

// Progress on the calling thread up to the rectangle's rows; a false answer stops the walk,
// which then answers false.
TEST(PixelWalk, ProgressCountsRowsAndAFalseAnswerStops) {
    for (int32_t n : {1, 4}) {
        test::TBands bands(n);
        TRSBitmap b;
        ASSERT_TRUE(b.Allocate(64, 80, rs8g));
        int32_t last = 0;
        EXPECT_TRUE(TRSPixelWalk(b, {rs8g})
                        .Rect(0, 10, 64, 50)
                        .Progress([&](int32_t Done) {
                            last = Done;
                            return true;
                        })
                        .Pixels([](uint8_t* p) { *p = 1; }));
        // Progress counts within the rectangle, 50 - 10 = 40, not up to row 50 or the bitmap's 80
        // rows.
        EXPECT_EQ(last, 40);
        std::atomic<int> rows{0};
        EXPECT_FALSE(TRSPixelWalk(b, {rs8g})
                         .Progress([](int32_t Done) { return Done < 2; })
                         .Rows([&](const TRSPixelRun&) { rows++; }));
        // Other bands may finish rows before the stop reaches them, so the exact count is not
        // fixed; only that some rows were left out is certain.
        EXPECT_LT(rows.load(), 80);
    }
}

// A walk that reads other bitmaps (a source in file storage, a mask in memory) sees each of
// their rows as stored, whatever the band count; more than four others is a fault of the caller.
TEST(PixelWalk, ReadsOtherBitmapsInEveryStorage) {
    constexpr int32_t W = 17, H = 41;
    for (bool inFile : {false, true})
        for (int32_t n : {1, 3, 8}) {
            SCOPED_TRACE(std::string(inFile ? "file " : "memory ") + std::to_string(n));
            test::TBands bands(n);
            TRSBitmap target, source, mask;
            test::MakeBitmap(target, W, H, rs24RGB, false);
            test::MakeBitmap(source, W, H, rs24RGB, inFile);
            test::MakeBitmap(mask, W, H, rs8g, false);
            for (int32_t y = 0; y < H; ++y) {
                auto* s = static_cast<uint8_t*>(source.GetScanLine(y));
                // The largest value is 40 * 5 + 50 = 250, so nothing wraps, and neighbouring rows
                // differ by 5 at the same offset, which exposes a row read from the wrong place.
                for (int32_t i = 0; i < W * 3; ++i)
                    s[i] = static_cast<uint8_t>(y * 5 + i);
                // Combined with AND, 255 passes the source through on odd rows and 0 blanks the
                // even ones, so the result depends on both bitmaps.
                std::memset(mask.GetScanLine(y), y % 2 ? 255 : 0, W);
            }
            // The bitmaps the callback reads are declared before Rows starts. The source is named
            // twice to show that a repeat does not disturb the result.
            EXPECT_TRUE(TRSPixelWalk(target, {rs24RGB})
                            .Reads(&source)
                            .Reads(&mask)
                            .Reads(&source)
                            .Rows([&](const TRSPixelRun& r) {
                                // The rows are fetched afresh in each call and the pointers are
                                // not kept beyond it.
                                const auto* s = static_cast<const uint8_t*>(source.GetScanLine(r.Row));
                                const auto* m = static_cast<const uint8_t*>(mask.GetScanLine(r.Row));
                                for (int32_t i = 0; i < r.Count; ++i)
                                    for (int32_t k = 0; k < 3; ++k)
                                        r.Pixel(i)[k] = static_cast<uint8_t>(s[i * 3 + k] & m[i]);
                            }));
            for (int32_t y = 0; y < H; ++y) {
                const auto* t = static_cast<const uint8_t*>(target.GetScanLine(y));
                for (int32_t i = 0; i < W * 3; ++i)
                    ASSERT_EQ(t[i], y % 2 ? static_cast<uint8_t>(y * 5 + i) : 0) << i << "," << y;
            }
        }
    TRSBitmap b, o[5];
    ASSERT_TRUE(b.Allocate(4, 4, rs8g));
    TRSPixelWalk walk(b, {rs8g});
    for (int i = 0; i < 4; ++i)
        walk.Reads(&o[i]);
    // The fault comes from the fifth Reads call itself, before any row is walked; the four before
    // it must pass.
    EXPECT_THROW(walk.Reads(&o[4]), ERSException);
}

} // namespace rowwalk_test
} // namespace rs
