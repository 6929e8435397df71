// Lens, wave and bump mapping: the no-op limits, the lit pixel, borders, alpha and selections.
#include <gtest/gtest.h>

#include <cstring>

#include "proc_test_util.h"
#include "rsdistort.h"

namespace rs {
namespace distort_test {

using test::Bytes;
using test::MakeImage;
using test::TTestView;

std::unique_ptr<TRSBitmap> Flat(int32_t W, int32_t H, TRSPixelFormat F, uint8_t V) {
    auto b = std::make_unique<TRSBitmap>();
    b->Allocate(W, H, F);
    for (int32_t y = 0; y < H; ++y)
        std::memset(b->GetScanLine(y), V, static_cast<size_t>(W) * b->BitCount() / 8);
    return b;
}

TEST(Lens, LimitsThatChangeNothing) {
    struct Case {
        int32_t cx, cy, w, h;
        double refraction;
    } cases[] = {
        {20, 15, 30, 20, 0.5}, {20, 15, 30, 20, -0.5}, {20, 15, 30, 20, 1.0}, {20, 15, 30, 20, -1.0},
        {20, 15, 1, 20, 3.0},  {20, 15, 0, 20, 3.0},   {20, 15, 30, 1, 3.0},  {-50, -50, 30, 20, 3.0},
    };
    for (const Case& c : cases) {
        auto img = MakeImage(40, 30, TRSPixelFormat::rs24RGB, 3);
        const auto orig = Bytes(*img);
        auto proc = TRastrumProc::CreateFromBitmap(img.get());
        proc->Lens(c.cx, c.cy, c.w, c.h, c.refraction);
        EXPECT_EQ(Bytes(*img), orig) << c.w << "x" << c.h << " n " << c.refraction;
    }
}

TEST(Lens, BendsOnlyInsideTheEllipse) {
    for (double refraction : {2.0, -2.0, 5.0}) {
        auto img = MakeImage(41, 31, TRSPixelFormat::rs24RGB, 4);
        img->AlphaChannel();
        test::FillPattern(*img->AlphaChannel(), 9);
        TRSBitmap orig(img.get());
        auto proc = TRastrumProc::CreateFromBitmap(img.get());
        proc->Lens(20, 15, 30, 20, refraction);
        // The lens rectangle is columns 5..34, rows 5..24 (n = 30, a = 20).
        int changed = 0;
        for (int32_t y = 0; y < 31; ++y)
            for (int32_t x = 0; x < 41; ++x) {
                const double dx = x - 5 - 15 + 0.5, dy = 10 - (y - 5) - 0.5;
                const bool inRect = x >= 5 && x < 35 && y >= 5 && y < 25;
                const bool inside = inRect && dy * dy < 100 - 100 * dx * dx / 225;
                if (!inside) {
                    ASSERT_EQ(test::Px(*img, x, y), test::Px(orig, x, y)) << x << "," << y;
                    ASSERT_EQ(img->GetAlpha(x, y), orig.GetAlpha(x, y));
                } else if (!(test::Px(*img, x, y) == test::Px(orig, x, y))) {
                    ++changed;
                }
            }
        EXPECT_GT(changed, 50) << refraction;
    }
    // A lens over a corner is cut to the image and does not fail.
    auto img = MakeImage(20, 20, TRSPixelFormat::rs24RGB, 5);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    proc->Lens(0, 0, 40, 40, 3.0);
    proc->Lens(19, 19, 40, 40, -3.0);
}

TEST(Wave, LimitsFormatsAndAlpha) {
    auto img = MakeImage(30, 20, TRSPixelFormat::rs24RGB, 6);
    const auto orig = Bytes(*img);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    proc->Wave(0, 10, 0, false);
    proc->Wave(5, 0, 0, true);
    EXPECT_EQ(Bytes(*img), orig);

    // Every byte of a pixel moves alike: grey, colour, CMYK and 32-bit images of the same
    // levels give the same result in every channel; the alpha channel ripples the same way.
    for (bool reflective : {false, true}) {
        auto grey = MakeImage(33, 21, TRSPixelFormat::rs8g, 7);
        std::vector<std::unique_ptr<TRSBitmap>> others;
        for (TRSPixelFormat f : {TRSPixelFormat::rs24RGB, TRSPixelFormat::rs32RGB, TRSPixelFormat::rsCMYK}) {
            auto b = std::make_unique<TRSBitmap>();
            b->Allocate(33, 21, f);
            const int32_t bpp = b->BitCount() / 8;
            for (int32_t y = 0; y < 21; ++y)
                for (int32_t x = 0; x < 33; ++x)
                    std::memset(static_cast<uint8_t*>(b->GetScanLine(y)) + x * bpp,
                                static_cast<uint8_t*>(grey->GetScanLine(y))[x], bpp);
            others.push_back(std::move(b));
        }
        others[0]->AlphaChannel();
        for (int32_t y = 0; y < 21; ++y)
            std::memcpy(others[0]->AlphaChannel()->GetScanLine(y), grey->GetScanLine(y), 33);
        ASSERT_TRUE(WaveBitmap(*grey, 4, 7, reflective, 30));
        for (auto& b : others) {
            ASSERT_TRUE(WaveBitmap(*b, 4, 7, reflective, 30));
            const int32_t bpp = b->BitCount() / 8;
            for (int32_t y = 0; y < 21; ++y)
                for (int32_t x = 0; x < 33; ++x)
                    for (int32_t c = 0; c < bpp; ++c)
                        ASSERT_EQ(static_cast<uint8_t*>(b->GetScanLine(y))[x * bpp + c],
                                  static_cast<uint8_t*>(grey->GetScanLine(y))[x])
                            << x << "," << y << " bpp " << bpp;
        }
        for (int32_t y = 0; y < 21; ++y)
            EXPECT_EQ(std::memcmp(others[0]->AlphaChannel()->GetScanLine(y), grey->GetScanLine(y), 33), 0);
    }
}

TEST(Wave, UniformInteriorAndNarrowImages) {
    // Amplitude 1 moves no source point more than a pixel: away from the borders a uniform
    // image stays uniform; the border rows blend with the 0 outside.
    auto img = Flat(40, 40, TRSPixelFormat::rs8g, 100);
    ASSERT_TRUE(WaveBitmap(*img, 1, 5, false, 0));
    for (int32_t y = 3; y < 37; ++y)
        for (int32_t x = 3; x < 37; ++x)
            ASSERT_EQ(static_cast<uint8_t*>(img->GetScanLine(y))[x], 100) << x << "," << y;
    // One pixel wide or high: the missing neighbours read 0, nothing fails.
    for (auto [w, h] : {std::pair{1, 9}, std::pair{9, 1}, std::pair{1, 1}}) {
        auto n = Flat(w, h, TRSPixelFormat::rs24RGB, 200);
        auto proc = TRastrumProc::CreateFromBitmap(n.get());
        proc->Wave(3, 4, 0, false);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                EXPECT_LE(test::Px(*n, x, y).g, 200);
    }
}

TEST(BumpMap, LimitsLitPixelAndSelection) {
    auto img = MakeImage(30, 20, TRSPixelFormat::rs24RGB, 8);
    const auto orig = Bytes(*img);
    auto proc = TRastrumProc::CreateFromBitmap(img.get());
    TRGB white;
    white.r = white.g = white.b = 255;
    proc->BumpMapping(10, 10, 0, 5, 0, white);
    proc->BumpMapping(10, 10, 5, 0, 0, white);
    proc->BumpMapping(10, 10, 8, 8, 100, white); // keeps the whole image
    EXPECT_EQ(Bytes(*img), orig);

    // A flat image lit in red with pcf 0: the pixel under the light takes the centre of the
    // light table (253), pixels a lamp radius away get nothing.
    auto flat = Flat(30, 20, TRSPixelFormat::rs24RGB, 90);
    auto pf = TRastrumProc::CreateFromBitmap(flat.get());
    TRGB red;
    red.r = 255;
    pf->BumpMapping(10, 8, 6, 6, 0, red);
    EXPECT_EQ(test::Px(*flat, 10, 8).r, 253);
    EXPECT_EQ(test::Px(*flat, 10, 8).g, 0);
    EXPECT_EQ(test::Px(*flat, 16, 8).r, 0);
    EXPECT_EQ(test::Px(*flat, 10, 14).r, 0);
    // Half kept: Round(90 x 0.5 + 253 x 0.5 x 1) = Round(171.5) = 172 (halves to even).
    auto half = Flat(30, 20, TRSPixelFormat::rs24RGB, 90);
    ASSERT_TRUE(BumpMapBitmap(*half, 10, 8, 0, 0, 30, 20, red, 50, 6, 6));
    EXPECT_EQ(test::Px(*half, 10, 8).r, 172);
    EXPECT_EQ(test::Px(*half, 10, 8).g, 45);

    // The first row of a selection takes its upper neighbour from inside the selection: a
    // bright row just above it makes no difference.
    auto a = Flat(30, 20, TRSPixelFormat::rs24RGB, 100);
    auto b = Flat(30, 20, TRSPixelFormat::rs24RGB, 100);
    std::memset(b->GetScanLine(4), 255, 90);
    ASSERT_TRUE(BumpMapBitmap(*a, 12, 9, 5, 5, 25, 15, white, 20, 10, 10));
    ASSERT_TRUE(BumpMapBitmap(*b, 12, 9, 5, 5, 25, 15, white, 20, 10, 10));
    for (int32_t y = 5; y < 15; ++y)
        for (int32_t x = 0; x < 30; ++x)
            ASSERT_EQ(test::Px(*a, x, y), test::Px(*b, x, y)) << x << "," << y;
    EXPECT_EQ(test::Px(*a, 2, 2).r, 100); // outside the rectangle
}

TEST(Distortions, ThroughTheFrame) {
    // Undo captions and codes; with a selection the coordinates stay image coordinates and
    // only the selection changes.
    TTestView view(40, 30);
    TRSBitmap& img = *view.GetRSBitmap();
    test::FillPattern(img, 12);
    TRSBitmap orig(&img);
    TComponent owner;
    TRastrumProc proc(&owner);
    proc.SetUndoLimit(5);
    proc.SetAttachedRastrum(&view);
    struct Step {
        std::function<void()> run;
        const char* caption;
        int32_t op;
    } steps[] = {
        {[&] { proc.Lens(20, 15, 20, 20, 2.0); }, "Lens", 58},
        {[&] { proc.Wave(3, 6, 0, false); }, "Wave", 102},
        {[&] {
             proc.BumpMapping(20, 15, 10, 10, 50, TRGB{0, 0, 255});
         },
         "Bump Map", 15},
    };
    for (const Step& s : steps) {
        s.run();
        EXPECT_EQ(proc.UndoCaptions(0), s.caption);
        TRSUndoSource src;
        int32_t op = 0;
        proc.GetUndoInfo(0, src, op);
        EXPECT_EQ(op, s.op);
        EXPECT_NE(Bytes(img), Bytes(orig)) << s.caption;
        proc.Undo(false);
        EXPECT_EQ(Bytes(img), Bytes(orig)) << s.caption;
    }
    view.Mask().SetRectangle(10, 10, 29, 24, 1);
    view.Select(true);
    proc.Lens(20, 17, 16, 12, 3.0);
    int changed = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const bool same = test::Px(img, x, y) == test::Px(orig, x, y);
            if (x < 10 || x > 29 || y < 10 || y > 24)
                ASSERT_TRUE(same) << x << "," << y;
            else if (!same) {
                ++changed;
                // The lens is centred on image point (20, 17): its rectangle 12..28 x 11..23.
                EXPECT_TRUE(x >= 12 && x <= 28 && y >= 11 && y <= 23) << x << "," << y;
            }
        }
    EXPECT_GT(changed, 20);
}

} // namespace distort_test
} // namespace rs
