// Percentage and mask merges: the rounding table, stretching, selections and refusals.
#include <gtest/gtest.h>

#include <cstring>

#include "proc_test_util.h"
#include "rsmerge.h"

namespace rs {
namespace merge_test {

using test::Bytes;
using test::MakeImage;
using test::TTestView;

// Merges small rs24RGB images through TRastrumProc and compares single bytes with values that can
// be worked out by hand. The percentage form weighs the image by the percentage and the source by
// the rest, stretching the source to the image or to the selection's box. The mask form weighs
// pixel by pixel, 0 keeping the image and 255 taking the source, and refuses a source that differs
// from the image in size. The component is attached to the test's own bitmap, so a merge works in
// place and the result is read from that bitmap.
std::unique_ptr<TRSBitmap> Flat(int32_t W, int32_t H, uint8_t V) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, TRSPixelFormat::rs24RGB);
    for (int32_t y = 0; y < H; ++y)
        std::memset(b->GetScanLine(y), V, static_cast<size_t>(W) * 3);
    return b;
}

// Returns the first of a pixel's three bytes, which stands for the whole pixel where the colours
// are grey. On a FillPattern image it compares one channel alone.
uint8_t Byte0(TRSBitmap& B, int32_t x, int32_t y) {
    return static_cast<uint8_t*>(B.GetScanLine(y))[x * 3];
}

TEST(MergePercent, RoundingAndLimits) {
    struct Case {
        uint8_t image, source;
        // Weight of the image in percent; the source gets 100 minus it. At 150 the source weighs
        // -50, so 255 over 0 gives 382.5 and has to be limited to a byte.
        int32_t pcf;
        uint8_t expect;
    } cases[] = {
        {0, 255, 50, 128},   // 127.5: halves to even
        {255, 0, 50, 128},   //
        {1, 2, 50, 2},       // 1.5 -> 2
        {3, 2, 50, 2},       // 2.5 -> 2
        {200, 10, 100, 200}, // keeps the image
        {200, 10, 0, 10},    // takes the source
        {200, 10, 30, 67},   // 60 + 7
        {255, 0, 150, 255},  // 382.5 limited
        {0, 255, 150, 0},    // -127.5 limited
        {0, 255, -50, 255},  //
    };
    for (const Case& c : cases) {
        auto img = Flat(3, 2, c.image);
        // The source is 5 x 4 over a 3 x 2 image, but flat, so stretching cannot alter the value
        // and the row tests rounding alone.
        auto src = Flat(5, 4, c.source);
        auto proc = TRastrumProc::CreateFromBitmap(img.get());
        proc->Merge(src.get(), c.pcf);
        EXPECT_EQ(Byte0(*img, 1, 1), c.expect) << int(c.image) << " " << int(c.source) << " " << c.pcf;
    }
}

TEST(MergePercent, IdentityStretchAndProgress) {
    auto img = MakeImage(17, 9, TRSPixelFormat::rs24RGB, 1);
    auto src = MakeImage(17, 9, TRSPixelFormat::rs24RGB, 2);
    const auto orig = Bytes(*img);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    proc->Merge(src.get(), 100);
    EXPECT_EQ(Bytes(*img), orig);
    proc->Merge(src.get(), 0);
    EXPECT_EQ(Bytes(*img), Bytes(*src));

    // A 2 x 1 source (black, white) stretched nearest-neighbour over 4 columns.
    auto four = Flat(4, 1, 77);
    TRSBitmap bw;
    bw.Allocate(2, 1, TRSPixelFormat::rs24RGB);
    bw.SetPixels_rs24RGB(0, 0, TRGB{0, 0, 0});
    TRGB white;
    white.r = white.g = white.b = 255;
    bw.SetPixels_rs24RGB(1, 0, white);
    auto p4 = TRastrumProc::CreateFromBitmap(four.get());
    std::vector<int32_t> progress;
    p4->OnProgress = [&](TObject*, int32_t pct) { progress.push_back(pct); };
    // Column x reads source column x * 2 / 4, that is 0, 0, 1, 1, and at 0% the source bytes
    // arrive unmixed.
    p4->Merge(&bw, 0);
    EXPECT_EQ(Byte0(*four, 0, 0), 0);
    EXPECT_EQ(Byte0(*four, 1, 0), 0);
    EXPECT_EQ(Byte0(*four, 2, 0), 255);
    EXPECT_EQ(Byte0(*four, 3, 0), 255);
    // Without this an operation that never reports would pass the loop below.
    ASSERT_FALSE(progress.empty());
    for (int32_t p : progress)
        EXPECT_LE(p, 100); // one row: never the 200 of the raw formula
}

TEST(MergePercent, OtherSourceFormatsCaptionAndSelection) {
    test::TConversionInstalled conv;
    TTestView view(20, 10);
    TRSBitmap& img = *view.GetRSBitmap();
    test::FillPattern(img, 3);
    TRSBitmap orig(&img);
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRastrum(&view);
    // A grey source is read as colour.
    TRSBitmap grey;
    grey.Allocate(4, 4, TRSPixelFormat::rs8g);
    grey.Fill(90.0);
    proc.Merge(&grey, 0);
    EXPECT_EQ(Byte0(img, 5, 5), 90);
    EXPECT_EQ(proc.UndoCaptions(0), "Merge 0%");
    TRSUndoSource s;
    int32_t op = 0;
    proc.GetUndoInfo(0, s, op);
    EXPECT_EQ(op, 64);
    // Puts the pattern back, so that the selection part below can again compare with orig.
    proc.Undo(false);
    EXPECT_EQ(Bytes(img), Bytes(orig));

    // With a selection the source is stretched to the selection's box; outside nothing changes.
    view.Mask().SetRectangle(4, 2, 7, 5, 1); // 4 x 4 box
    view.Select(true);
    TRSBitmap two;
    two.Allocate(2, 1, TRSPixelFormat::rs24RGB);
    two.Fill(0.0);
    TRGB white;
    white.r = white.g = white.b = 255;
    two.SetPixels_rs24RGB(1, 0, white);
    // The box covers columns 4 to 7, so the two source columns take two each: 4 and 5 turn black,
    // 6 and 7 white.
    proc.Merge(&two, 0);
    EXPECT_EQ(Byte0(img, 4, 3), 0);
    EXPECT_EQ(Byte0(img, 5, 3), 0);
    EXPECT_EQ(Byte0(img, 6, 3), 255);
    EXPECT_EQ(Byte0(img, 7, 3), 255);
    EXPECT_EQ(Byte0(img, 8, 3), Byte0(orig, 8, 3));
    EXPECT_EQ(Byte0(img, 3, 3), Byte0(orig, 3, 3));
    EXPECT_EQ(Byte0(img, 5, 1), Byte0(orig, 5, 1));
}

TEST(MergeMask, BlendsByTheMask) {
    auto img = Flat(4, 1, 100);
    auto src = Flat(4, 1, 200);
    TRSBitmap mask;
    mask.Allocate(4, 1, TRSPixelFormat::rs8g);
    auto* m = static_cast<uint8_t*>(mask.GetScanLine(0));
    m[0] = 0;
    m[1] = 255;
    m[2] = 128;
    m[3] = 1;
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    proc->Merge(src.get(), &mask);
    EXPECT_EQ(Byte0(*img, 0, 0), 100);
    EXPECT_EQ(Byte0(*img, 1, 0), 200);
    EXPECT_EQ(Byte0(*img, 2, 0), 150); // 100 x 127/255 + 200 x 128/255 = 150.19
    EXPECT_EQ(Byte0(*img, 3, 0), 100); // 100.39

    // Equal image and source stay equal for every mask value.
    for (int32_t v : {1, 3, 77, 100, 128, 200, 254, 255}) {
        // One column for each byte value, the same in both images. Cutting the two weighted parts
        // off separately would lose one: value 100 under mask 100 is 60.78 + 39.22, and 60 + 39
        // gives 99.
        auto a = Flat(256, 1, 0), b = Flat(256, 1, 0);
        for (int32_t x = 0; x < 256; ++x) {
            TRGB c;
            c.r = c.g = c.b = static_cast<uint8_t>(x);
            a->SetPixels_rs24RGB(x, 0, c);
            b->SetPixels_rs24RGB(x, 0, c);
        }
        TRSBitmap mk;
        mk.Allocate(256, 1, TRSPixelFormat::rs8g);
        mk.Fill(static_cast<double>(v));
        // The images are equal beforehand, so a refused call would pass the comparison; the
        // returned value has to be checked too.
        ASSERT_TRUE(MergeBitmapMask(*a, *b, mk, 0, 0, 256, 1));
        EXPECT_EQ(Bytes(*a), Bytes(*b)) << "mask " << v;
    }
}

TEST(MergeMask, SelectionAndRefusals) {
    TTestView view(12, 8);
    TRSBitmap& img = *view.GetRSBitmap();
    test::FillPattern(img, 8);
    TRSBitmap orig(&img);
    auto src = MakeImage(12, 8, TRSPixelFormat::rs24RGB, 9);
    TRSBitmap mask;
    mask.Allocate(12, 8, TRSPixelFormat::rs8g);
    mask.Fill(255.0);
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetAttachedRastrum(&view);

    // Wrong sizes or formats: refused before the undo entry, nothing changes.
    auto small = MakeImage(11, 8, TRSPixelFormat::rs24RGB, 9);
    TRSBitmap greySrc;
    greySrc.Allocate(12, 8, TRSPixelFormat::rs8g);
    TRSBitmap colourMask;
    colourMask.Allocate(12, 8, TRSPixelFormat::rs24RGB);
    proc.Merge(small.get(), &mask);
    proc.Merge(&greySrc, &mask);
    proc.Merge(src.get(), &colourMask);
    proc.Merge(src.get(), static_cast<TRSBitmap*>(nullptr));
    EXPECT_EQ(proc.UndoCount(), 0);
    EXPECT_EQ(Bytes(img), Bytes(orig));

    // With a selection, the selected pixels take the source at their own positions.
    view.Mask().SetRectangle(3, 2, 6, 4, 1);
    view.Select(true);
    proc.Merge(src.get(), &mask);
    EXPECT_EQ(proc.UndoCount(), 1);
    EXPECT_EQ(proc.UndoCaptions(0), "Merge with Mask");
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // The rectangle's corners are inclusive. Unlike the percentage form, nothing is
            // stretched: pixel 3,2 takes source pixel 3,2 and not 0,0.
            const bool in = x >= 3 && x <= 6 && y >= 2 && y <= 4;
            ASSERT_EQ(test::Px(img, x, y), test::Px(in ? *src : orig, x, y)) << x << "," << y;
        }
}

} // namespace merge_test
} // namespace rs
