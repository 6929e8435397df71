// Alpha channels that change size: SyncAlphaChannel fitting a channel to a resized image,
// and MergeWithAlpha resampling its source (colour and alpha) into the destination box.
#include <gtest/gtest.h>

#include <set>

#include "bitmap_test_util.h"
#include "rsxbitmaps.h"
#include "rsxbitmaps_convert.h"

namespace rs {
namespace alphasync_test {

using enum TRSPixelFormat;
using test::MakeBitmap;

class AlphaSync : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InstallPixelFormatConversion(); }
};

// ---------------------------------------------------------------------------
// SyncAlphaChannel

TEST_F(AlphaSync, ChannelFollowsAResizedImage) {
    // The image becomes 20 x 5 while its 10 x 10 channel stays (AssignImage keeps it).
    for (bool file : {false, true}) {
        SCOPED_TRACE(file ? "file" : "memory");
        TRSBitmap b;
        MakeBitmap(b, 10, 10, rs24RGB, file);
        b.SetOrigin(TRSBitmapOrigin::rsboTOPLEFT);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                b.SetAlpha(x, y, static_cast<uint8_t>(x * 20 + y));
        TRSBitmap wide(20, 5, rs24RGB);
        b.AssignImage(&wide);
        ASSERT_EQ(b.AlphaChannelOpt()->Width(), 10);

        b.SyncAlphaChannel(false);
        TRSBitmap* a = b.AlphaChannelOpt();
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Width(), 20);
        EXPECT_EQ(a->Height(), 5);
        EXPECT_EQ(a->PixelFormat(), rs8g);
        EXPECT_TRUE(a->IsAlpha());
        EXPECT_EQ(a->Origin(), TRSBitmapOrigin::rsboTOPLEFT);
        EXPECT_EQ(a->Location(), file ? TRSLocation::rsFile : TRSLocation::rsMemory);
        EXPECT_FALSE(a->Full());
        // Nearest neighbour: (x, y) takes (x / 2, 2 y).
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 20; ++x)
                ASSERT_EQ(b.GetAlpha(x, y), (x / 2) * 20 + 2 * y) << x << "," << y;
    }
}

// A 2 x 1 channel of 0 and 255 stretched to 12 x 1: nearest neighbour keeps the two levels,
// the antialiased (bicubic) resampling makes a ramp between them.
TEST_F(AlphaSync, AntiAliasChoosesTheFilter) {
    for (bool antiAlias : {false, true}) {
        SCOPED_TRACE(antiAlias ? "antialiased" : "nearest");
        TRSBitmap b(12, 1, rs24RGB);
        auto ch = TRSBitmap::CreateAsAlphaChannel(2, 1, TRSLocation::rsMemory);
        ch->SetPixels_rs8(0, 0, 0);
        b.ReplaceAlphaChannel(std::move(ch));
        b.SyncAlphaChannel(antiAlias);
        ASSERT_EQ(b.AlphaChannelOpt()->Width(), 12);
        std::set<int> levels;
        for (int32_t x = 0; x < 12; ++x) {
            levels.insert(b.GetAlpha(x, 0));
            if (x > 0) {
                EXPECT_GE(b.GetAlpha(x, 0), b.GetAlpha(x - 1, 0)) << "not monotonic at " << x;
            }
        }
        EXPECT_LT(b.GetAlpha(0, 0), 64);
        EXPECT_GT(b.GetAlpha(11, 0), 191);
        if (antiAlias) {
            EXPECT_GT(levels.size(), 2u);
        } else {
            EXPECT_EQ(levels, (std::set<int>{0, 255}));
        }
    }
}

TEST_F(AlphaSync, ChannelOfAnotherFormatBecomesGrey) {
    TRSBitmap b(6, 4, rs24RGB);
    auto ch = std::make_unique<TRSBitmap>(3, 2, rs24RGB);
    ch->Fill(static_cast<double>(0x00808080)); // grey 128
    b.ReplaceAlphaChannel(std::move(ch));
    b.SyncAlphaChannel(true);
    TRSBitmap* a = b.AlphaChannelOpt();
    EXPECT_EQ(a->PixelFormat(), rs8g);
    EXPECT_EQ(a->Width(), 6);
    EXPECT_EQ(a->Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            ASSERT_EQ(b.GetAlpha(x, y), 128);
    EXPECT_FALSE(a->Full());
}

TEST_F(AlphaSync, EmptyChannelOrImage) {
    // An empty channel becomes an opaque one of the image's size.
    TRSBitmap b(5, 3, rs24RGB);
    b.ReplaceAlphaChannel(std::make_unique<TRSBitmap>());
    b.SyncAlphaChannel(true);
    EXPECT_EQ(b.AlphaChannelOpt()->Width(), 5);
    EXPECT_TRUE(b.AlphaChannelOpt()->Full());
    // An empty image with a channel: the channel goes empty too, nothing raises.
    TRSBitmap e;
    e.ReplaceAlphaChannel(TRSBitmap::CreateAsAlphaChannel(4, 4, TRSLocation::rsMemory));
    EXPECT_NO_THROW(e.SyncAlphaChannel(true));
    EXPECT_TRUE(e.AlphaChannelOpt() == nullptr || e.AlphaChannelOpt()->IsEmpty());
}

// ---------------------------------------------------------------------------
// MergeWithAlpha with resampling

constexpr auto kNormal = TRSRenderOperation::rslNormal;

// Every filter family: nearest, the fast passes, the kernels (these work through rs24RGB).
constexpr TResampleFilter kFilters[] = {TResampleFilter::rfNone,     TResampleFilter::rfBilinear,
                                        TResampleFilter::rfBicubic,  TResampleFilter::rfFastLinear,
                                        TResampleFilter::rfTriangle, TResampleFilter::rfLanczos3,
                                        TResampleFilter::rfMitchell};

// A uniform rs32RGB source of colour (b 10, g 20, r 200) and alpha A, resampled from 4 x 4 into
// the box (2, 1, 8 x 6) of a 12 x 10 destination (50, 60, 70): a transparent source leaves
// the destination alone whatever the filter, an opaque one covers the box exactly.
TEST_F(AlphaSync, MergeResamplesTheFourthBytesOfAnRGBASource) {
    for (TResampleFilter f : kFilters)
        for (uint8_t alpha : {uint8_t{0}, uint8_t{255}}) {
            SCOPED_TRACE(testing::Message() << "filter " << int(f) << " alpha " << int(alpha));
            TRSBitmap src(4, 4, rs32RGB);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 4; ++x)
                    src.SetPixels_rs32RGB(x, y, TRGBA{10, 20, 200, alpha});
            TRSBitmap dst(12, 10, rs24RGB);
            dst.Fill(TRGBA{50, 60, 70, 255});
            dst.MergeWithAlpha(&src, 2, 1, 8, 6, 255, f, kNormal, true, 0, 0, 1.0);
            for (int32_t y = 0; y < 10; ++y)
                for (int32_t x = 0; x < 12; ++x) {
                    const bool box = x >= 2 && x < 10 && y >= 1 && y < 7;
                    const TRGB want = box && alpha == 255 ? TRGB{10, 20, 200} : TRGB{50, 60, 70};
                    ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), want) << x << "," << y;
                    ASSERT_EQ(dst.GetAlpha(x, y), 255);
                }
            EXPECT_EQ(src.Width(), 4); // the source itself is not changed
            EXPECT_EQ(src.GetPixels_rs32RGB(3, 3).a, alpha);
        }
}

// An rs24RGB source whose left half is transparent (alpha channel), doubled with rfNone:
// the resampled alpha hides the left half of the box.
TEST_F(AlphaSync, MergeResamplesTheAlphaChannelOfAnRGBSource) {
    TRSBitmap src(4, 2, rs24RGB);
    src.Fill(TRGBA{1, 2, 3, 255});
    src.AlphaFillRect(0, 0, 1, 1, 0, false);
    TRSBitmap dst(12, 6, rs24RGB);
    dst.Fill(TRGBA{9, 9, 9, 255});
    dst.MergeWithAlpha(&src, 1, 1, 8, 4, 255, TResampleFilter::rfNone, kNormal, true, 0, 0, 1.0);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            const bool shown = x >= 5 && x < 9 && y >= 1 && y < 5;
            ASSERT_EQ(dst.GetPixels_rs24RGB(x, y), shown ? (TRGB{1, 2, 3}) : (TRGB{9, 9, 9}))
                << x << "," << y;
        }
    EXPECT_TRUE(src.HasAlphaChannel());
    EXPECT_EQ(src.AlphaChannelOpt()->Width(), 4);
}

TEST_F(AlphaSync, MergeWithoutResamplingOrWithoutABoxOnlyClips) {
    struct Case {
        const char* what;
        int32_t w, h;
        bool resample;
        int32_t written; // destination pixels that took the source
    };
    const Case cases[] = {
        {"same size with resampling", -1, -1, true, 16},
        {"other size without resampling clips", 2, 3, false, 6},
        {"empty box with resampling", 0, 3, true, 0},
        {"negative box with resampling", -5, -5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRSBitmap src(4, 4, rs24RGB);
        src.Fill(TRGBA{200, 200, 200, 255});
        TRSBitmap dst(8, 8, rs24RGB);
        EXPECT_NO_THROW(dst.MergeWithAlpha(&src, 0, 0, c.w, c.h, 255, TResampleFilter::rfBicubic, kNormal,
                                           c.resample, 0, 0, 1.0));
        int32_t written = 0;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                written += dst.GetPixels_rs24RGB(x, y).r == 200;
        EXPECT_EQ(written, c.written);
    }
}

// A resampled source that is larger than the destination, placed at a negative position:
// the clipping skips source columns and rows of the resampled copy.
TEST_F(AlphaSync, MergeClipsTheResampledSource) {
    TRSBitmap src(2, 2, rs24RGB);
    src.SetPixels_rs24RGB(0, 0, TRGB{0, 0, 10});
    src.SetPixels_rs24RGB(1, 0, TRGB{0, 0, 20});
    src.SetPixels_rs24RGB(0, 1, TRGB{0, 0, 30});
    src.SetPixels_rs24RGB(1, 1, TRGB{0, 0, 40});
    TRSBitmap dst(3, 3, rs24RGB);
    // Resampled to 8 x 8 (each source pixel a 4 x 4 block) at (-3, -2).
    dst.MergeWithAlpha(&src, -3, -2, 8, 8, 255, TResampleFilter::rfNone, kNormal, true, 0, 0, 1.0);
    const uint8_t want[3][3] = {{10, 20, 20}, {10, 20, 20}, {30, 40, 40}};
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(dst.GetPixels_rs24RGB(x, y).r, want[y][x]) << x << "," << y;
}

} // namespace alphasync_test
} // namespace rs
