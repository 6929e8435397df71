/*
 * Checks the 8-bit alpha channel a bitmap can own: creating it, merging it into the pixels,
 * replacing, detaching and resizing it, and moving it to and from the fourth byte of rs32RGB. Most
 * tests build a small bitmap, change its alpha, call one operation, then read single pixels, the
 * channel object and the OnChanged count. AlphaChannelOpt looks without creating, while
 * AlphaChannel creates on demand, so the tests use the former to prove that nothing was made. Many
 * cases run once in memory and once in file storage, and both must agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "rsalphaflatten.h"
#include "rsxbitmaps.h"

using namespace rs;
using namespace rs::test;

namespace {

using enum TRSPixelFormat;

// Values are taken row by row, left to right. A list shorter than w * h ends the filling early,
// and the remaining pixels keep what CreateAsAlphaChannel gave them.
std::unique_ptr<TRSBitmap> Channel(int32_t w, int32_t h, std::initializer_list<uint8_t> values) {
    auto a = TRSBitmap::CreateAsAlphaChannel(w, h, TRSLocation::rsMemory);
    auto it = values.begin();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w && it != values.end(); ++x)
            a->SetPixels_rs8(x, y, *it++);
    return a;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and the rules every format shares

class AlphaChannelTest : public ::testing::TestWithParam<FormatStorage> {};

// The order of calls matters: AlphaChannelOpt and HasAlphaChannel are asked before AlphaChannel,
// because that call makes the channel and would hide whether one existed already.
TEST_P(AlphaChannelTest, CreatedOpaqueOnDemandInTheImagesStorage) {
    const auto [pf, file] = GetParam();
    TRSBitmap b;
    MakeBitmap(b, 10, 6, pf, file);
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
    EXPECT_FALSE(b.HasAlphaChannel());
    TRSBitmap* a = b.AlphaChannel();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b.AlphaChannelOpt());
    EXPECT_EQ(a, b.AlphaChannel()); // once
    EXPECT_EQ(a->Width(), 10);
    EXPECT_EQ(a->Height(), 6);
    EXPECT_EQ(a->PixelFormat(), rs8g);
    EXPECT_TRUE(a->IsAlpha());
    EXPECT_TRUE(a->Full());
    EXPECT_EQ(a->Origin(), b.Origin());
    EXPECT_EQ(a->Location(), file ? TRSLocation::rsFile : TRSLocation::rsMemory);
    EXPECT_EQ(a->AlphaChannel(), nullptr); // an alpha bitmap has none
    for (uint8_t v : UsedRowBytes(*a))
        ASSERT_EQ(v, 255);
    EXPECT_TRUE(b.HasAlphaChannel());

    // Validate frees an all-opaque channel.
    EXPECT_FALSE(b.HasAlphaChannel(true));
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);

    // One transparent pixel keeps it.
    b.SetAlpha(9, 5, 0);
    // The pixel at (9, 5) is the last column of the last row of the 10 x 6 image, so a validation
    // that stops early would wrongly find the channel opaque and free it.
    EXPECT_TRUE(b.HasAlphaChannel(true));
    EXPECT_EQ(b.GetAlpha(9, 5), 0);
}

// The channel goes for every format, but just rs24RGB gets its pixels merged. A black picture with
// alpha 0 over white must turn to bytes of 255 there, and in the other formats the bytes must
// equal the snapshot taken before the alpha was set.
TEST_P(AlphaChannelTest, RemoveMergesOnlyTrueColourImages) {
    const auto [pf, file] = GetParam();
    TRSBitmap b;
    MakeBitmap(b, 5, 3, pf, file);
    b.Fill(0.0);
    const auto before = UsedRowBytes(b);
    b.AlphaFill(0, false);
    int changed = 0;
    // The handler is attached after Fill and AlphaFill, so the count covers the removal alone.
    b.OnChanged = [&](TObject*) { ++changed; };
    b.RemoveAlphaChannel(true, clWhite);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
    if (pf == rs24RGB)
        for (uint8_t v : UsedRowBytes(b))
            ASSERT_EQ(v, 255); // black, fully transparent, over white
    else
        EXPECT_EQ(UsedRowBytes(b), before);
    // Nothing more to remove: no event.
    b.RemoveAlphaChannel(true, clWhite);
    EXPECT_EQ(changed, 1);
}

TEST_P(AlphaChannelTest, FlipAndOriginCarryTheChannel) {
    const auto [pf, file] = GetParam();
    TRSBitmap b;
    MakeBitmap(b, 4, 3, pf, file);
    b.AlphaFill(0, false);
    // 200 is the one non-zero alpha value. If the picture changed its origin and the channel did
    // not follow, GetAlpha(0, 0) would meet a row of zeros instead.
    b.SetAlpha(0, 0, 200);
    b.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT);
    EXPECT_EQ(b.AlphaChannelOpt()->Origin(), TRSBitmapOrigin::rsboTOPLEFT);
    EXPECT_EQ(b.GetAlpha(0, 0), 200);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, AlphaChannelTest, ::testing::ValuesIn(AllFormatsBothStorages()),
                         CaseName);

TEST(AlphaChannel, CreateAsAlphaChannel) {
    // The requested location is no promise: even rsFile and rsTBitmap end in rsMemory for a 7 x 2
    // channel.
    for (TRSLocation loc : {TRSLocation::rsMemory, TRSLocation::rsFile, TRSLocation::rsTBitmap}) {
        auto a = TRSBitmap::CreateAsAlphaChannel(7, 2, loc);
        EXPECT_TRUE(a->IsAlpha());
        EXPECT_EQ(a->PixelFormat(), rs8g);
        EXPECT_TRUE(a->Full());
        EXPECT_FALSE(a->Modified());
        // A small channel lives in memory whatever it was preset to; never in a TBitmap.
        EXPECT_EQ(a->Location(), TRSLocation::rsMemory);
        EXPECT_EQ(a->AlphaChannel(), nullptr);
        EXPECT_EQ(a->AlphaChannelOpt(), nullptr);
        EXPECT_FALSE(a->HasAlphaChannel());
    }
    // A zero width gives an empty bitmap rather than a null pointer, and it still carries the
    // alpha mark.
    auto empty = TRSBitmap::CreateAsAlphaChannel(0, 5, TRSLocation::rsMemory);
    EXPECT_TRUE(empty->IsEmpty());
    EXPECT_TRUE(empty->IsAlpha());
}

// An empty picture still hands out a channel object, so null from AlphaChannel is not the sign of
// an empty image; the tests above get null from a bitmap that is itself an alpha channel.
TEST(AlphaChannel, OfAnEmptyImageIsEmpty) {
    TRSBitmap b;
    TRSBitmap* a = b.AlphaChannel();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsEmpty());
}

// ---------------------------------------------------------------------------
// Merging onto a background

TEST(RemoveAlphaChannel, MergeFormula) {
    // Each channel becomes bg + floor((pixel - bg) * alpha / 256). Black at alpha 128 over white
    // gives 255 + floor(-127.5) = 127. TRGB lists b, g, r while RGB() takes r, g, b, so in the
    // last case blue goes from 50 towards 200: 50 + floor(37.5) = 87, and red from 200 towards 50:
    // 200 + floor(-37.5) = 162.
    struct Case {
        TRGB pixel;
        uint8_t alpha;
        TColor bg;
        TRGB expected;
    } cases[] = {
        {{0, 0, 0}, 0, clWhite, {255, 255, 255}},
        {{0, 0, 0}, 128, clWhite, {127, 127, 127}},
        {{0, 0, 0}, 255, clWhite, {0, 0, 0}},
        {{255, 255, 255}, 255, clBlack, {254, 254, 254}}, // divisor 256: one step lost
        {{255, 255, 255}, 0, clBlack, {0, 0, 0}},
        {{10, 20, 30}, 1, clWhite, {254, 254, 254}},             // floor of a negative step
        {{200, 100, 50}, 64, RGB(200, 100, 50), {87, 100, 162}}, // per channel, bg as TColor
    };
    for (bool file : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.alpha) + (file ? " file" : " memory"));
            TRSBitmap b;
            MakeBitmap(b, 3, 2, rs24RGB, file);
            for (int32_t y = 0; y < 2; ++y)
                for (int32_t x = 0; x < 3; ++x)
                    b.SetPixels_rs24RGB(x, y, c.pixel);
            b.AlphaFill(c.alpha, false);
            b.RemoveAlphaChannel(true, c.bg);
            // The last pixel of the last row is read, which a merge that ends a row or column too
            // soon would leave unmerged.
            EXPECT_EQ(b.GetPixels_rs24RGB(2, 1), c.expected);
            EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
        }
    }
}

// With false as first argument the channel is dropped and the red pixels stay as they are,
// although alpha 0 over white would have turned them white. A bitmap that is an alpha channel has
// nothing to remove, so no event is raised.
TEST(RemoveAlphaChannel, WithoutMergeKeepsPixelsAndAlphaBitmapIsLeftAlone) {
    TRSBitmap b(2, 2, rs24RGB);
    b.Fill(static_cast<double>(clRed));
    b.AlphaFill(0, false);
    b.RemoveAlphaChannel(false, clWhite);
    EXPECT_EQ(b.GetPixels_rs24RGB(1, 1), (TRGB{0, 0, 255}));
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);

    auto a = TRSBitmap::CreateAsAlphaChannel(2, 2, TRSLocation::rsMemory);
    int changed = 0;
    a->OnChanged = [&](TObject*) { ++changed; };
    a->RemoveAlphaChannel(true, clWhite);
    EXPECT_EQ(changed, 0);
}

// ---------------------------------------------------------------------------
// Replace, detach, sync

TEST(AlphaChannel, ReplaceTakesOwnershipAndMarksAlpha) {
    TRSBitmap b(3, 3, rs24RGB);
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };
    auto v = std::make_unique<TRSBitmap>(5, 5, rs8g); // size taken as it is
    // The raw pointer serves to compare identity after the move. It is later wrapped in a second
    // unique_ptr while b still owns the object, which works only because ReplaceAlphaChannel
    // recognises its own channel and lets go of the argument without deleting it.
    TRSBitmap* raw = v.get();
    b.ReplaceAlphaChannel(std::move(v));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(b.AlphaChannelOpt(), raw);
    EXPECT_TRUE(raw->IsAlpha());
    EXPECT_EQ(raw->Width(), 5);
    // The same object again: nothing happens.
    b.ReplaceAlphaChannel(std::unique_ptr<TRSBitmap>(raw));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(b.AlphaChannelOpt(), raw);
    // nullptr removes it.
    b.ReplaceAlphaChannel(nullptr);
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
    // The count stands at two: one event for the first replacement and one for the removal, none
    // for handing in the same object.
    EXPECT_EQ(changed, 2);
}

TEST(AlphaChannel, Detach) {
    TRSBitmap b(3, 2, rs24RGB);
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };
    // With false a missing channel is not created: the result is null and no event is raised.
    EXPECT_EQ(b.DetachAlphaChannel(false), nullptr);
    EXPECT_EQ(changed, 0);

    b.SetAlpha(1, 1, 3);
    // SetAlpha creates the channel and may raise events of its own, so the count starts again at
    // zero before the detach.
    changed = 0;
    std::unique_ptr<TRSBitmap> a = b.DetachAlphaChannel(false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetPixels_rs8(1, 1), 3);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);

    // With true a missing channel is made, opaque and in the image's size, and given straight to
    // the caller; the bitmap itself is left without one.
    std::unique_ptr<TRSBitmap> created = b.DetachAlphaChannel(true);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->Full());
    EXPECT_EQ(created->Width(), 3);
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
}

TEST(SyncAlphaChannel, ResamplesToTheImageSize) {
    TRSBitmap b(20, 5, rs24RGB);
    // A 10 x 10 channel: column x holds x * 10, row y adds y.
    auto ch = TRSBitmap::CreateAsAlphaChannel(10, 10, TRSLocation::rsMemory);
    // The values run from 0 to 99, so they fit a byte and each names its own source pixel. None is
    // 255, which is why Full must be false after the sync.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ch->SetPixels_rs8(x, y, static_cast<uint8_t>(x * 10 + y));
    b.ReplaceAlphaChannel(std::move(ch));
    b.SyncAlphaChannel(false);
    // The pointer is fetched after the sync, so the checks hold whether the channel was resized in
    // place or replaced. Target (7, 3), for example, takes source (3, 6), which holds 36, and the
    // loop below expects (7 / 2) * 10 + 3 * 2 = 36.
    TRSBitmap* a = b.AlphaChannelOpt();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Width(), 20);
    EXPECT_EQ(a->Height(), 5);
    EXPECT_TRUE(a->IsAlpha());
    EXPECT_FALSE(a->Full());
    // Nearest neighbour: target (x, y) takes source (x * 10 / 20, y * 10 / 5).
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(a->GetPixels_rs8(x, y), (x / 2) * 10 + y * 2);
}

// A missing channel is created opaque even for rs8g, and Full is worked out again from the bytes
// even when the size already fits.
TEST(SyncAlphaChannel, CreatesMissingChannelAndRecomputesFull) {
    TRSBitmap b(4, 4, rs8g);
    b.SyncAlphaChannel(false);
    ASSERT_NE(b.AlphaChannelOpt(), nullptr);
    EXPECT_TRUE(b.AlphaChannelOpt()->Full());

    b.AlphaChannelOpt()->SetFull(false); // stale flag, every byte still 255
    b.SyncAlphaChannel(false);
    EXPECT_TRUE(b.AlphaChannelOpt()->Full());
}

TEST(SyncAlphaChannel, AntialiasedResizeKeepsAFlatChannelFlat) {
    TRSBitmap b(8, 8, rs24RGB);
    // The 4 x 4 channel holds 255 throughout. Weights that did not add up to one, or pixels past
    // the edge counted as 0, would lower some values and lose Full.
    b.ReplaceAlphaChannel(TRSBitmap::CreateAsAlphaChannel(4, 4, TRSLocation::rsMemory));
    b.SyncAlphaChannel(true);
    EXPECT_EQ(b.AlphaChannelOpt()->Width(), 8);
    EXPECT_EQ(b.AlphaChannelOpt()->Height(), 8);
    EXPECT_TRUE(b.AlphaChannelOpt()->Full());
    // Same size: nothing to resample, so it works.
    TRSBitmap c(4, 4, rs24RGB);
    c.AlphaFill(9, false);
    c.SyncAlphaChannel(true);
    EXPECT_EQ(c.GetAlpha(3, 3), 9);
}

// ---------------------------------------------------------------------------
// Colour from alpha, RGBA exchange, SyncFull

TEST(SetColorFromAlpha, ColoursPixelsInTheAlphaRange) {
    TRSBitmap b(4, 1, rs24RGB);
    b.Fill(0.0);
    // Both ends of the range count: 10 and 20 are coloured, 0 and 30 are not. Blue appears as
    // {255, 0, 0} because TRGB starts with b.
    b.ReplaceAlphaChannel(Channel(4, 1, {0, 10, 20, 30}));
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };
    b.SetColorFromAlpha(10, 20, clBlue);
    // The pixels change without an event, unlike in most operations tested here.
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(b.GetPixels_rs24RGB(0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(b.GetPixels_rs24RGB(1, 0), (TRGB{255, 0, 0}));
    EXPECT_EQ(b.GetPixels_rs24RGB(2, 0), (TRGB{255, 0, 0}));
    EXPECT_EQ(b.GetPixels_rs24RGB(3, 0), (TRGB{0, 0, 0}));

    TRSBitmap q(4, 1, rs32RGB); // not rs24RGB: nothing
    q.Fill(0.0);
    q.ReplaceAlphaChannel(Channel(4, 1, {0, 10, 20, 30}));
    q.SetColorFromAlpha(0, 255, clBlue);
    EXPECT_EQ(q.GetPixels_rs32RGB(1, 0), (TRGBA{0, 0, 0, 0}));

    TRSBitmap none(2, 1, rs24RGB); // no channel: nothing, none created
    none.Fill(0.0);
    none.SetColorFromAlpha(0, 255, clBlue);
    EXPECT_EQ(none.GetPixels_rs24RGB(0, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(none.AlphaChannelOpt(), nullptr);
}

TEST(SynchronizeRGBA, FourthByteToChannelAndBack) {
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "memory");
        TRSBitmap b;
        MakeBitmap(b, 3, 2, rs32RGB, file);
        b.Fill(TRGBA{1, 2, 3, 255});
        // Any channel that Fill may have left is dropped without merging, so the sync below starts
        // with none.
        b.RemoveAlphaChannel(false, 0);
        int changed = 0;
        b.OnChanged = [&](TObject*) { ++changed; };

        // All 255: the channel is Full.
        b.SynchronizeRGBA(true, false);
        EXPECT_EQ(changed, 1);
        ASSERT_NE(b.AlphaChannelOpt(), nullptr);
        EXPECT_TRUE(b.AlphaChannelOpt()->Full());
        EXPECT_EQ(b.PixelFormat(), rs32RGB);

        b.SetPixels_rs32RGB(2, 1, TRGBA{1, 2, 3, 40});
        b.SynchronizeRGBA(true, false);
        EXPECT_FALSE(b.AlphaChannelOpt()->Full());
        EXPECT_EQ(b.GetAlpha(2, 1), 40);
        EXPECT_EQ(b.GetAlpha(0, 0), 255);

        // Channel to the fourth byte.
        b.SetAlpha(0, 0, 7);
        b.SynchronizeRGBA(false, false);
        EXPECT_EQ(b.GetPixels_rs32RGB(0, 0), (TRGBA{1, 2, 3, 7}));
        // The 40 went from pixel to channel and back unchanged, while (0, 0) took the 7 that was
        // set in the channel alone.
        EXPECT_EQ(b.GetPixels_rs32RGB(2, 1), (TRGBA{1, 2, 3, 40}));
    }
}

// With no channel to copy from, an opaque one is used, so the fourth byte goes from 0 to 255.
TEST(SynchronizeRGBA, ToPixelsCreatesAnOpaqueChannel) {
    TRSBitmap b(2, 2, rs32RGB);
    b.Fill(TRGBA{9, 9, 9, 0});
    b.RemoveAlphaChannel(false, 0);
    b.SynchronizeRGBA(false, false);
    EXPECT_EQ(b.GetPixels_rs32RGB(1, 1).a, 255);
}

TEST(SynchronizeRGBA, OtherFormatsMoveNothing) {
    TRSBitmap b(2, 2, rs24RGB);
    b.SynchronizeRGBA(true, false);
    EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
}

TEST(SyncFull, UsedBytesOnly) {
    TRSBitmap b(3, 1, rs8g);
    // Three used bytes are padded to four. The check comes first because row[3] is written below
    // and must be padding, not a pixel or memory past the row.
    ASSERT_EQ(b.RowLen(), 4);
    auto* row = static_cast<uint8_t*>(b.GetScanLine(0));
    row[0] = row[1] = row[2] = 255;
    row[3] = 0; // padding
    EXPECT_TRUE(b.SyncFull());
    EXPECT_TRUE(b.Full());
    b.SetPixels_rs8(1, 0, 254);
    // The flag is set to true against the data, to show that SyncFull reads the bytes and does not
    // trust the old flag.
    b.SetFull(true);
    EXPECT_FALSE(b.SyncFull());
    EXPECT_FALSE(b.Full());

    TRSBitmap file;
    // The minimum size has to be set before Allocate, which picks the storage.
    file.SetMinFileSize(1);
    ASSERT_TRUE(file.Allocate(5, 3, rs8g));
    file.Fill(255.0);
    EXPECT_TRUE(file.SyncFull());
    file.SetPixels_rs8(4, 2, 0);
    EXPECT_FALSE(file.SyncFull());
}

// ---------------------------------------------------------------------------
// Transparent colours and feathering

TEST(SetTransparentColors, ColourRangesPerFormat) {
    {
        TRSBitmap b(4, 1, rs24RGB);
        b.SetPixels_rs24RGB(0, 0, TRGB{0, 0, 255}); // red
        b.SetPixels_rs24RGB(1, 0, TRGB{5, 5, 245}); // near red
        b.SetPixels_rs24RGB(2, 0, TRGB{0, 255, 0}); // green
        b.SetPixels_rs24RGB(3, 0, TRGB{0, 0, 200}); // darker red, outside
        b.SetAlpha(2, 0, 77);
        int changed = 0;
        b.OnChanged = [&](TObject*) { ++changed; };
        // The two colours bound each channel separately, in b, g, r order: blue and green 0 to 10,
        // red 240 to 255. The near red {5, 5, 245} lies inside; {0, 0, 200} falls out on red
        // alone.
        b.SetTransparentColors(TRGB{0, 0, 240}, TRGB{10, 10, 255}, 0);
        EXPECT_GE(changed, 1);
        EXPECT_EQ(b.GetAlpha(0, 0), 0);
        EXPECT_EQ(b.GetAlpha(1, 0), 0);
        EXPECT_EQ(b.GetAlpha(2, 0), 77); // other alpha values stay
        EXPECT_EQ(b.GetAlpha(3, 0), 255);
        EXPECT_FALSE(b.AlphaChannelOpt()->Full());
        // TColor form: exactly one colour.
        b.SetTransparentColors(clLime, clLime, 255);
        EXPECT_EQ(b.GetAlpha(2, 0), 255);
        EXPECT_EQ(b.GetAlpha(0, 0), 0);
    }
    {
        TRSBitmap b(3, 2, rs32RGB);
        b.Fill(TRGBA{1, 2, 3, 255});
        b.SetPixels_rs32RGB(1, 1, TRGBA{9, 9, 9, 255});
        b.SetTransparentColors(TRGB{9, 9, 9}, TRGB{9, 9, 9}, 5);
        EXPECT_EQ(b.GetAlpha(1, 1), 5);
        // For rs32RGB the fourth byte must follow the channel in each pixel, or the two would
        // disagree about what is transparent.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(b.GetPixels_rs32RGB(x, y).a, b.GetAlpha(x, y));
    }
    {
        // For one bit per pixel the first colour's red alone decides which pixels are meant; the
        // second colour's red of 0 lies below it and does no harm. Ten columns put pixels 8 and 9
        // in the second byte of the row.
        TRSBitmap b(10, 1, rs1g);
        b.Fill(0.0);
        b.SetPixels_rs1g(9, 0, true);
        b.SetTransparentColors(TRGB{0, 0, 1}, TRGB{0, 0, 0}, 0); // red non-zero: set pixels
        EXPECT_EQ(b.GetAlpha(9, 0), 0);
        EXPECT_EQ(b.GetAlpha(8, 0), 255);
        b.SetTransparentColors(TRGB{0, 0, 0}, TRGB{0, 0, 0}, 10); // red zero: clear pixels
        EXPECT_EQ(b.GetAlpha(8, 0), 10);
        EXPECT_EQ(b.GetAlpha(9, 0), 0);
    }
    {
        TRSBitmap g(2, 1, rs8g);
        g.SetPixels_rs8(0, 0, 100);
        g.SetPixels_rs8(1, 0, 200);
        g.SetTransparentColors(TRGB{90, 90, 90}, TRGB{110, 110, 110}, 0);
        EXPECT_EQ(g.GetAlpha(0, 0), 0);
        EXPECT_EQ(g.GetAlpha(1, 0), 255);

        // The colour is looked up through the palette: the pixel holds index 3, and entry 3 has
        // the wanted colour. The range is not compared with the index.
        TRSBitmap p(2, 1, rs8p);
        p.SetPalette(3, TRGB{1, 2, 3});
        p.SetPixels_rs8(1, 0, 3);
        p.SetTransparentColors(TRGB{1, 2, 3}, TRGB{1, 2, 3}, 0);
        EXPECT_EQ(p.GetAlpha(0, 0), 255);
        EXPECT_EQ(p.GetAlpha(1, 0), 0);
    }
    {
        TRSBitmap b(2, 2, rs16g); // not handled: no channel made
        b.SetTransparentColors(TRGB{0, 0, 0}, TRGB{255, 255, 255}, 0);
        EXPECT_EQ(b.AlphaChannelOpt(), nullptr);
    }
}

TEST(FeatherAlphaEdges, RampsAndSmoothing) {
    auto alphaRow = [](TRSBitmap& b, int32_t y) {
        std::vector<int> r;
        for (int32_t x = 0; x < b.Width(); ++x)
            r.push_back(b.GetAlpha(x, y));
        return r;
    };
    {
        // Depth 4: alpha rises by at most 64 per pixel away from a transparent pixel.
        TRSBitmap b(8, 1, rs24RGB);
        b.SetAlpha(0, 0, 0);
        int changed = 0;
        b.OnChanged = [&](TObject*) { ++changed; };
        // The step is 256 / depth, here 64, so the ramp runs 0, 64, 128, 192 and then 256, which
        // is capped at 255.
        b.FeatherAlphaEdges(4, true);
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(alphaRow(b, 0), (std::vector<int>{0, 64, 128, 192, 255, 255, 255, 255}));
        EXPECT_FALSE(b.AlphaChannelOpt()->Full());
    }
    {
        // Both directions of rows and columns around one transparent pixel.
        TRSBitmap b(5, 5, rs24RGB);
        b.SetAlpha(2, 2, 0);
        // The step is 128. A diagonal neighbour is two steps away, one along the row and one along
        // the column, so it reaches 256 and stays at 255.
        b.FeatherAlphaEdges(2, true);
        EXPECT_EQ(alphaRow(b, 2), (std::vector<int>{255, 128, 0, 128, 255}));
        EXPECT_EQ(alphaRow(b, 1), (std::vector<int>{255, 255, 128, 255, 255}));
        EXPECT_EQ(alphaRow(b, 0), (std::vector<int>{255, 255, 255, 255, 255}));
    }
    for (bool file : {false, true}) {
        // Smoothing: the mean of four neighbours, columns outside count 0, rows repeat.
        TRSBitmap b;
        MakeBitmap(b, 3, 2, rs24RGB, file);
        b.AlphaFill(255, false);
        b.SetAlpha(2, 1, 0);
        b.FeatherAlphaEdges(0, true); // depth 0 always smooths
        // Pixel (0, 0) has left 0, right 255, above 255 (its own row repeated) and below 255: 765
        // / 4 = 191. The means use the values from before smoothing; with the new 191 on its left,
        // (1, 0) could not stay 255.
        EXPECT_EQ(alphaRow(b, 0), (std::vector<int>{191, 255, 127}));
        // Pixel (2, 1) would average (255 + 0 + 255 + 0) / 4 = 127 but stays 0: fully transparent
        // pixels are kept out of the smoothing.
        EXPECT_EQ(alphaRow(b, 1), (std::vector<int>{191, 191, 0}));
    }
    {
        TRSBitmap none(3, 3, rs24RGB);
        int changed = 0;
        none.OnChanged = [&](TObject*) { ++changed; };
        none.FeatherAlphaEdges(3, false);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(none.AlphaChannelOpt(), nullptr);
    }
}

namespace {

// A stand-in for the conversion unit: rs32RGB <-> rs24RGB only, fourth byte 255.
struct TrueColourConversion {
    // While the object lives, its function is the program's conversion hook; false tells the
    // caller that a pair of formats is not supported. The destructor sets the hook to null, so
    // none is installed afterwards.
    TrueColourConversion() {
        SetPixelFormatConversion([](TRSBitmap& b, TRSPixelFormat to) {
            const TRSPixelFormat from = b.PixelFormat();
            if (!((from == rs32RGB && to == rs24RGB) || (from == rs24RGB && to == rs32RGB)))
                return false;
            TRSBitmap tmp(b.Width(), b.Height(), to);
            for (int32_t y = 0; y < b.Height(); ++y)
                for (int32_t x = 0; x < b.Width(); ++x) {
                    if (from == rs32RGB) {
                        const TRGBA q = b.GetPixels_rs32RGB(x, y);
                        tmp.SetPixels_rs24RGB(x, y, TRGB{q.b, q.g, q.r});
                    } else {
                        const TRGB c = b.GetPixels_rs24RGB(x, y);
                        tmp.SetPixels_rs32RGB(x, y, TRGBA{c.b, c.g, c.r, 255});
                    }
                }
            // The result is built in a separate bitmap because b is still being read pixel by
            // pixel; it is handed over once complete.
            b.AssignImage(&tmp);
            return true;
        });
    }
    ~TrueColourConversion() { SetPixelFormatConversion(nullptr); }
};

} // namespace

TEST(SynchronizeRGBA, UpdatingThePixelFormat) {
    TrueColourConversion conversion;
    {
        TRSBitmap b(3, 2, rs32RGB);
        b.Fill(TRGBA{1, 2, 3, 255});
        b.RemoveAlphaChannel(false, 0);
        // The fourth byte must reach the channel before the format changes, since the conversion
        // to rs24RGB drops it.
        b.SynchronizeRGBA(true, true);
        EXPECT_EQ(b.PixelFormat(), rs24RGB);
        ASSERT_NE(b.AlphaChannelOpt(), nullptr);
        EXPECT_TRUE(b.AlphaChannelOpt()->Full());
        EXPECT_EQ(b.GetPixels_rs24RGB(2, 1), (TRGB{1, 2, 3}));
    }
    {
        TRSBitmap b(3, 2, rs24RGB);
        b.Fill(static_cast<double>(clRed));
        b.SetAlpha(1, 0, 33);
        // Here the order is reversed: the conversion writes 255 into each fourth byte, so the 33
        // can arrive only if the channel is copied in afterwards.
        b.SynchronizeRGBA(false, true);
        EXPECT_EQ(b.PixelFormat(), rs32RGB);
        EXPECT_EQ(b.GetPixels_rs32RGB(1, 0), (TRGBA{0, 0, 255, 33}));
        EXPECT_EQ(b.GetPixels_rs32RGB(0, 0), (TRGBA{0, 0, 255, 255}));
    }
}

TEST(SynchronizeRGBA, WithoutAConversionUnitTheFormatChangeIsRefused) {
    // Other suites of this program install the conversion unit; take it away for this test.
    const TRSPixelFormatConversion saved = GetPixelFormatConversion();
    // The hook is shared by the whole program and is put back at the end. EXPECT_THROW does not
    // leave the function when it fails, so that line is still reached.
    SetPixelFormatConversion(nullptr);
    TRSBitmap b(2, 2, rs24RGB);
    EXPECT_THROW(b.SynchronizeRGBA(false, true), ERSException);
    EXPECT_EQ(b.PixelFormat(), rs24RGB);
    SetPixelFormatConversion(saved);
}

// A writer that merges the picture over white a row at a time stores what the merged copy
// holds: every layout the rule keeps, every alpha from 0 to 255 under varied samples, in
// memory and in file storage; an opaque alpha gives the picture's own rows.
TEST(OverWhiteRows, EqualTheMergedCopyRowForRow) {
    // The fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const TRSPixelFormat pf : {rs1g, rs8g, rs16g, rs24RGB, rs48RGB}) {
        for (const bool file : {false, true}) {
            SCOPED_TRACE(FormatName(pf) + (file ? " in a file" : " in memory"));
            TRSBitmap b;
            MakeBitmap(b, 256, 7, pf, file);
            FillRandom(b, rng);
            TRSBitmap* a = b.AlphaChannel();
            // The cast wraps at 256, so each row of 256 pixels holds all alpha values once. Row y
            // starts at 37 * y, which puts a given alpha over a different column in each row.
            for (int32_t y = 0; y < b.Height(); ++y)
                for (int32_t x = 0; x < b.Width(); ++x)
                    a->SetPixels_rs8(x, y, static_cast<uint8_t>(x + 37 * y));
            ASSERT_TRUE(OverWhiteRowsFit(b));
            std::unique_ptr<TRSBitmap> copy;
            TRSBitmap* flat = FlattenedOntoWhite(b, copy);
            ASSERT_NE(flat, nullptr);
            // The result must be a new bitmap, held by copy, and not b itself; otherwise the
            // picture would be compared with its own altered pixels.
            ASSERT_NE(flat, &b);
            ASSERT_EQ(flat->PixelFormat(), pf);
            // Only the used bytes are compared, because padding may differ: 256 pixels take 32
            // bytes in rs1g and 1536 in rs48RGB.
            const int64_t used = (int64_t{b.Width()} * b.BitCount() + 7) / 8;
            TRSOverWhiteRows rows(b);
            for (int32_t y = 0; y < b.Height(); ++y) {
                const auto* r = static_cast<const uint8_t*>(rows.Row(y));
                ASSERT_NE(r, nullptr);
                const auto* f = static_cast<const uint8_t*>(flat->GetScanLine(y));
                EXPECT_EQ(std::vector<uint8_t>(r, r + used), std::vector<uint8_t>(f, f + used))
                    << "row " << y;
            }
            EXPECT_TRUE(b.HasAlphaChannel()); // the picture keeps its transparency

            a->Fill(255.0);
            // A new reader is made after the alpha has changed to opaque. In memory its row must
            // be the very address of the picture's own row, so nothing was copied.
            TRSOverWhiteRows opaque(b);
            const void* own = opaque.Row(3);
            if (!file) {
                EXPECT_EQ(own, b.GetScanLine(3));
            }
        }
    }
    // A layout the rule converts first is left to the merged copy.
    TRSBitmap pal(4, 4, rs8p);
    pal.AlphaChannel()->Fill(128.0);
    EXPECT_FALSE(OverWhiteRowsFit(pal));
}
