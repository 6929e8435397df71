/*
 * Exercises reading, writing and filling of TRSBitmap pixels, checking stored values, the Full
 * flag, the alpha channel, OnChanged and bounds. Parameterised suites take a pixel format and a
 * storage flag, build the bitmap with MakeBitmap, act on it, then compare single pixels through
 * PixelAt or whole images through Snapshot. Plain tests pin down rounding, truncation and empty
 * bitmaps. Full is state that outlives a single write, so tests set it by hand or fill the bitmap
 * before checking what a write does to it. The grey weights live in global settings shared by the
 * tests, so a test that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_test_util.h"
#include "rssettings.h"
#include "rsxbitmaps.h"
#include "syscolors.h"

using namespace rs;
using namespace rs::test;

namespace {

using enum TRSPixelFormat;

// Works out the expected grey independently of the bitmap code. The weights add up to 100, so
// white stays 255, and the integer division drops the fraction: r 30, g 100, b 200 gives 9330 /
// 100 = 93. Arguments go red first, while TRGB initialisers in these tests list blue first.
int32_t WeightedGrey(int r, int g, int b) {
    return (r * 21 + g * 71 + b * 8) / 100;
}

} // namespace

// ---------------------------------------------------------------------------
// Typed accessors: what is written is read back, neighbours stay, Full follows the rules

class TypedAccessTest : public ::testing::TestWithParam<FormatStorage> {};

// The switch must leave pixel (9, 1) different from its zero-filled state, because the loop after
// it compares the neighbours with that state and the last line expects this pixel to differ. A new
// format needs its own case, otherwise the default branch fails the test.
TEST_P(TypedAccessTest, WriteReadBackAndFullRules) {
    const auto [pf, file] = GetParam();
    TRSBitmap b;
    MakeBitmap(b, 11, 3, pf, file);
    b.Fill(0.0);
    const auto zero = PixelAt(b, 0, 0);
    // Column 9 lies in the second byte of a 1-bit row and row 1 is neither the first nor the last,
    // so a wrong byte, bit or row offset shows up as a changed neighbour.
    const int32_t x = 9, y = 1;
    // (value written, Full afterwards when Full was set before)
    switch (pf) {
    case rs1g:
        // Full is set by hand because the point is what a write does to a flag that is already
        // set: a set bit keeps it, a cleared bit drops it.
        b.SetFull(true);
        b.SetPixels_rs1g(x, y, true);
        EXPECT_TRUE(b.GetPixels_rs1g(x, y));
        EXPECT_TRUE(b.Full());
        b.SetPixels_rs1g(x, y, false);
        EXPECT_FALSE(b.GetPixels_rs1g(x, y));
        EXPECT_FALSE(b.Full());
        // Sets the bit again after the clearing check; without this the pixel would equal the zero
        // background and the final inequality would fail.
        b.SetPixels_rs1g(x, y, true);
        break;
    case rs8p:
    case rs8g:
        b.SetFull(true);
        b.SetPixels_rs8(x, y, 255);
        EXPECT_TRUE(b.Full());
        b.SetPixels_rs8(x, y, 77);
        EXPECT_EQ(b.GetPixels_rs8(x, y), 77);
        EXPECT_FALSE(b.Full());
        break;
    case rs16g:
        b.SetFull(true);
        b.SetPixels_rs16g(x, y, 65535);
        EXPECT_TRUE(b.Full());
        b.SetPixels_rs16g(x, y, 4660);
        EXPECT_EQ(b.GetPixels_rs16g(x, y), 4660);
        EXPECT_FALSE(b.Full());
        break;
    case rs32f:
        b.SetFull(true);
        b.SetPixels_rs32f(x, y, 1.0f);
        EXPECT_TRUE(b.Full());
        // NaN compares unequal to everything, including 1.0, so it has to count as not white and
        // clear Full. The 0.25 written next gives a value that can be compared, which NaN cannot.
        b.SetPixels_rs32f(x, y, NAN);
        EXPECT_FALSE(b.Full());
        b.SetPixels_rs32f(x, y, 0.25f);
        EXPECT_EQ(b.GetPixels_rs32f(x, y), 0.25f);
        break;
    case rsCMYK:
        b.SetFull(true);
        b.SetPixels_rsCMYK(x, y, TCMYK{1, 2, 3, 4});
        EXPECT_EQ(b.GetPixels_rsCMYK(x, y), (TCMYK{1, 2, 3, 4}));
        EXPECT_TRUE(b.Full()); // CMYK writes leave Full alone
        break;
    case rsCIELab:
        b.SetFull(true);
        b.SetPixels_rsCIELab(x, y, TCIELab{50, -3, 7});
        EXPECT_EQ(b.GetPixels_rsCIELab(x, y), (TCIELab{50, -3, 7}));
        EXPECT_TRUE(b.Full());
        break;
    case rs24RGB:
        b.SetFull(true);
        b.SetPixels_rs24RGB(x, y, TRGB{255, 255, 255});
        EXPECT_TRUE(b.Full());
        b.SetPixels_rs24RGB(x, y, TRGB{1, 2, 3});
        EXPECT_EQ(b.GetPixels_rs24RGB(x, y), (TRGB{1, 2, 3}));
        // The pointer accessor has to lead to the same stored pixel as the by-value getter, so
        // both are checked after one write.
        EXPECT_EQ(*b.GetPPixels_rs24RGB(x, y), (TRGB{1, 2, 3}));
        EXPECT_FALSE(b.Full());
        break;
    case rs32RGB:
        b.SetFull(true);
        b.SetPixels_rs32RGB(x, y, TRGBA{255, 255, 255, 0}); // the fourth byte is not looked at
        EXPECT_TRUE(b.Full());
        b.SetPixels_rs32RGB(x, y, TRGBA{1, 2, 3, 4});
        EXPECT_EQ(b.GetPixels_rs32RGB(x, y), (TRGBA{1, 2, 3, 4}));
        EXPECT_EQ(*b.GetPPixels_rs32RGB(x, y), (TRGBA{1, 2, 3, 4}));
        EXPECT_FALSE(b.Full());
        break;
    case rs48RGB:
        b.SetFull(true);
        b.SetPixels_rs48RGB(x, y, TRGB48{65535, 65535, 65535});
        EXPECT_TRUE(b.Full());
        b.SetPixels_rs48RGB(x, y, TRGB48{1000, 2000, 3000});
        EXPECT_EQ(b.GetPixels_rs48RGB(x, y), (TRGB48{1000, 2000, 3000}));
        EXPECT_EQ(*b.GetPPixels_rs48RGB(x, y), (TRGB48{1000, 2000, 3000}));
        EXPECT_FALSE(b.Full());
        break;
    default:
        FAIL();
    }
    // Only that pixel changed.
    for (int32_t yy = 0; yy < 3; ++yy)
        for (int32_t xx = 0; xx < 11; ++xx)
            if (xx != x || yy != y) {
                ASSERT_EQ(PixelAt(b, xx, yy), zero) << xx << "," << yy;
            }
    EXPECT_NE(PixelAt(b, x, y), zero);
}

INSTANTIATE_TEST_SUITE_P(AllFormats, TypedAccessTest, ::testing::ValuesIn(AllFormatsBothStorages()),
                         CaseName);

TEST(TypedAccess, VirtualBytePixelComesFromTheEvent) {
    TRSBitmap b(4, 4, rs8g);
    b.OnRenderVirtualPixel = [](TObject*, int32_t x, int32_t y, void* dest) {
        *static_cast<uint8_t*>(dest) = static_cast<uint8_t>(x * 10 + y);
    };
    // The handler computes 3 * 10 + 2 = 32, so this value can only come from the event with the
    // same x and y that the getter was given.
    EXPECT_EQ(b.GetPixels_rs8(3, 2), 32);
}

// ---------------------------------------------------------------------------
// Generic GetPixels / SetPixels

TEST(GenericAccess, GetPixelsPerFormat) {
    // Each case writes pixel (1, 1) with the typed setter of its format and states the TRGB, blue
    // first, that the generic getter must derive from it. The bitmap is made afresh per case, so
    // palettes and pixels do not carry over.
    struct Case {
        TRSPixelFormat pf;
        std::function<void(TRSBitmap&)> write;
        TRGB expected;
    } cases[] = {
        {rs1g, [](TRSBitmap& b) { b.SetPixels_rs1g(1, 1, true); }, {255, 255, 255}},
        {rs1g, [](TRSBitmap& b) { b.SetPixels_rs1g(1, 1, false); }, {0, 0, 0}},
        {rs8p,
         [](TRSBitmap& b) {
             // The palette entry is set along with the index, since an indexed pixel has no colour
             // of its own.
             b.SetPalette(9, TRGB{10, 20, 30});
             b.SetPixels_rs8(1, 1, 9);
         },
         {10, 20, 30}},
        {rs8g, [](TRSBitmap& b) { b.SetPixels_rs8(1, 1, 77); }, {77, 77, 77}},
        {rs16g, [](TRSBitmap& b) { b.SetPixels_rs16g(1, 1, 0x1234); }, {18, 18, 18}},
        {rs24RGB,
         [](TRSBitmap& b) {
             // The 16-bit grey case above keeps just the high byte: 0x1234 gives 0x12, which is
             // 18.
             b.SetPixels_rs24RGB(1, 1, TRGB{1, 2, 3});
         },
         {1, 2, 3}},
        {rs32f, [](TRSBitmap& b) { b.SetPixels_rs32f(1, 1, 0.5f); }, {127, 127, 127}},
        {rs32f, [](TRSBitmap& b) { b.SetPixels_rs32f(1, 1, 2.0f); }, {254, 254, 254}}, // low byte of 510
        {rsCMYK,
         [](TRSBitmap& b) {
             // The float cases above scale by 255 and cut the fraction: 0.5 gives 127.5 and so
             // 127, while 2.0 gives 510, whose low byte is 510 - 256 = 254. There is no clamping
             // to white.
             b.SetPixels_rsCMYK(1, 1, TCMYK{255, 255, 255, 255});
         },
         {255, 255, 255}},
        {rsCMYK,
         [](TRSBitmap& b) {
             // The fourth component scales the other three, so 0 there yields black whatever the
             // first three hold.
             b.SetPixels_rsCMYK(1, 1, TCMYK{200, 100, 50, 0});
         },
         {0, 0, 0}},
        {rsCMYK,
         [](TRSBitmap& b) {
             // Shows the component order: the first component comes back as red 255, the third as
             // blue 51. With the fourth at 255 the scaling changes nothing.
             b.SetPixels_rsCMYK(1, 1, TCMYK{255, 0, 51, 255});
         },
         {51, 0, 255}},
        {rs48RGB,
         [](TRSBitmap& b) {
             // TRGB48 lists red first and TRGB blue first, so the expected triple is reversed as
             // well as reduced to high bytes. Blue 0x00FF becomes 0x00, which shows that the low
             // byte is dropped and not rounded up.
             b.SetPixels_rs48RGB(1, 1, TRGB48{0x1234, 0xABCD, 0x00FF});
         },
         {0x00, 0xAB, 0x12}},
        {rsCIELab,
         [](TRSBitmap& b) {
             // Lightness is stored on a scale of 0 to 255, so 255 with both other components at 0
             // is white.
             b.SetPixels_rsCIELab(1, 1, TCIELab{255, 0, 0});
         },
         {255, 255, 255}},
        {rsCIELab,
         [](TRSBitmap& b) {
             b.SetPixels_rsCIELab(1, 1, TCIELab{0, 0, 0});
         },
         {0, 0, 0}},
        {rs32RGB,
         [](TRSBitmap& b) {
             b.SetPixels_rs32RGB(1, 1, TRGBA{1, 2, 3, 4});
         },
         {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.pf));
        TRSBitmap b(3, 3, c.pf);
        c.write(b);
        EXPECT_EQ(b.GetPixels(1, 1), c.expected);
    }
    // A bitmap without pixels must answer a read with black instead of touching memory it does not
    // have.
    TRSBitmap empty;
    EXPECT_EQ(empty.GetPixels(0, 0), (TRGB{0, 0, 0}));
}

TEST(GenericAccess, IndexedPixelReadsItsPaletteEntry) {
    TRSBitmap b(2, 1, rs8p);
    b.SetPixels_rs8(0, 0, 200);
    // The palette is changed after the index is stored, so the lookup has to happen when the pixel
    // is read, not when it is written.
    b.SetPalette(200, TRGB{5, 5, 5});
    EXPECT_EQ(b.GetPixels(0, 0), (TRGB{5, 5, 5}));
}

TEST(GenericAccess, SetPixelsPerFormat) {
    const TRGB colour{200, 100, 30}; // b, g, r
    const int32_t g = WeightedGrey(30, 100, 200);
    // Guards the expected values below: they are all derived from this grey, so a slip in the
    // helper stops the test here.
    ASSERT_EQ(g, 93);
    {
        TRSBitmap b(3, 1, rs8g);
        b.SetPixels(1, 0, colour);
        EXPECT_EQ(b.GetPixels_rs8(1, 0), g);
    }
    {
        TRSBitmap b(3, 1, rs16g);
        b.SetPixels(1, 0, colour);
        // Multiplying by 257 spreads a byte over the full 16-bit range, as 255 * 257 = 65535; here
        // 93 becomes 23901.
        EXPECT_EQ(b.GetPixels_rs16g(1, 0), g * 257);
    }
    {
        TRSBitmap b(3, 1, rs32f);
        b.SetPixels(1, 0, colour);
        EXPECT_FLOAT_EQ(b.GetPixels_rs32f(1, 0), static_cast<float>(g / 255.0));
    }
    {
        TRSBitmap b(3, 1, rs48RGB);
        b.SetPixels(1, 0, colour);
        EXPECT_EQ(b.GetPixels_rs48RGB(1, 0), (TRGB48{30 * 257, 100 * 257, 200 * 257}));
    }
    {
        TRSBitmap b(3, 1, rs32RGB);
        b.SetPixels(1, 0, colour);
        // The generic setter has no alpha argument and stores 255 in the fourth byte.
        EXPECT_EQ(b.GetPixels_rs32RGB(1, 0), (TRGBA{200, 100, 30, 255}));
    }
    {
        // K = max (r, g, b); each stored byte = channel * 255 div K.
        TRSBitmap b(3, 1, rsCMYK);
        // With K = 200, red gives 30 * 255 / 200 = 38.25 and so 38, green gives 127.5 and so 127,
        // and blue, being the maximum, gives 255.
        b.SetPixels(1, 0, colour);
        EXPECT_EQ(b.GetPixels_rsCMYK(1, 0), (TCMYK{38, 127, 255, 200}));
        // Black makes K zero, which cannot be divided by, so the three colour components are
        // expected to be 255 and K alone carries the black.
        b.SetPixels(0, 0, TRGB{0, 0, 0});
        EXPECT_EQ(b.GetPixels_rsCMYK(0, 0), (TCMYK{255, 255, 255, 0}));
        b.SetPixels(2, 0, TRGB{255, 255, 255});
        EXPECT_EQ(b.GetPixels_rsCMYK(2, 0), (TCMYK{255, 255, 255, 255}));
    }
    {
        TRSBitmap b(3, 1, rsCIELab);
        b.SetPixels(0, 0, TRGB{0, 0, 0});
        EXPECT_EQ(b.GetPixels_rsCIELab(0, 0), (TCIELab{0, 0, 0}));
        b.SetPixels(1, 0, TRGB{255, 255, 255});
        EXPECT_EQ(b.GetPixels_rsCIELab(1, 0).l, 255);
        // A colour survives the trip through Lab closely.
        b.SetPixels(2, 0, colour);
        // Lab is stored in whole numbers, so the round trip loses a little; a tolerance of 3 per
        // channel allows for that.
        const TRGB back = b.GetPixels(2, 0);
        EXPECT_NEAR(back.r, 30, 3);
        EXPECT_NEAR(back.g, 100, 3);
        EXPECT_NEAR(back.b, 200, 3);
    }
    {
        TRSBitmap b(10, 1, rs1g);
        b.Fill(0.0);
        b.SetFull(true);
        // Red 1 has a weighted grey of 21 / 100 = 0, yet the bit must be set: the 1-bit setter
        // treats anything but pure black as on. Column 8 is the first pixel of the second byte.
        b.SetPixels(8, 0, TRGB{0, 0, 1});
        EXPECT_TRUE(b.GetPixels_rs1g(8, 0));
        b.SetPixels(8, 0, TRGB{0, 0, 0});
        EXPECT_FALSE(b.GetPixels_rs1g(8, 0));
        EXPECT_TRUE(b.Full()); // untouched by the generic setter
    }
    {
        TRSBitmap b(3, 1, rs8p);
        b.Fill(4.0);
        b.SetPixels(1, 0, colour);
        EXPECT_EQ(b.GetPixels_rs8(1, 0), 4); // rs8p is never written
    }
}

TEST(GenericAccess, GreyUsesTheSettingsWeights) {
    TRSRastrumGlobalSettings* s = GetGlobalSettings();
    // The settings are global, so the old weights are saved here and restored before the check;
    // otherwise later tests that expect 21, 71 and 8 would compute other greys.
    const int32_t r = s->RedToGrayCoef(), g = s->GreenToGrayCoef(), b = s->BlueToGrayCoef();
    s->SetRedToGrayCoef(100);
    s->SetGreenToGrayCoef(0);
    s->SetBlueToGrayCoef(0);
    TRSBitmap bmp(2, 1, rs8g);
    // With weight 100 on red and 0 on the rest, the grey equals the red channel, the last TRGB
    // member, so 30 is expected.
    bmp.SetPixels(0, 0, TRGB{10, 20, 30});
    s->SetRedToGrayCoef(r);
    s->SetGreenToGrayCoef(g);
    s->SetBlueToGrayCoef(b);
    EXPECT_EQ(bmp.GetPixels_rs8(0, 0), 30);
}

// ---------------------------------------------------------------------------
// Fill (Double)

class FillTest : public ::testing::TestWithParam<FormatStorage> {};

// One Fill must report one change however many rows it writes, and it must set Full for the
// format's own white and clear it for zero. Pixels are compared with the first one, so the check
// holds for formats whose raw values differ.
TEST_P(FillTest, EveryPixelTakesTheValueAndFullFollowsWhite) {
    const auto [pf, file] = GetParam();
    TRSBitmap b;
    MakeBitmap(b, 13, 4, pf, file);
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };
    // White for colour formats, the largest value for grey ones: Full.
    const double fullValue = pf == rs32f   ? 1.0
                             : pf == rs16g ? 65535
                                           : (pf == rs1g                   ? 1
                                              : (pf == rs8g || pf == rs8p) ? 255
                                                                           : 0xFFFFFF);
    b.Fill(fullValue);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(b.Full());
    const auto first = PixelAt(b, 0, 0);
    for (const auto& p : Snapshot(b))
        ASSERT_EQ(p, first);
    // An indexed pixel takes its colour from the palette, so filling with index 255 does not
    // promise white and rs8p is left out.
    if (pf != rs8p) {
        EXPECT_EQ(b.GetPixels(12, 3), (TRGB{255, 255, 255}));
    }
    b.Fill(0.0);
    EXPECT_FALSE(b.Full());
    if (pf != rs8p) {
        EXPECT_EQ(b.GetPixels(5, 2), (TRGB{0, 0, 0}));
    }
    for (const auto& p : Snapshot(b))
        ASSERT_EQ(p, PixelAt(b, 0, 0));
    // A fill may change the access mode while it works, so the mode is checked afterwards.
    EXPECT_EQ(b.Access(), (TRSDataAccess{TRSDataAccessItem::rsdRead, TRSDataAccessItem::rsdWrite}));
}

TEST_P(FillTest, ColourValuesPerFormat) {
    const auto [pf, file] = GetParam();
    TRSBitmap b;
    MakeBitmap(b, 5, 2, pf, file);
    // Red sits in the low byte, so the number is 0xC8641E. Colour formats split it into channels,
    // while grey and indexed formats take it as a plain number: 8 bits keep 0x1E = 30, 16 bits
    // keep 0x641E = 25630, and rs1g turns on because it is not zero.
    b.Fill(static_cast<double>(RGB(30, 100, 200))); // r 30, g 100, b 200
    const TRGB got = b.GetPixels(4, 1);
    switch (pf) {
    case rs24RGB:
    case rs32RGB:
    case rs48RGB:
        EXPECT_EQ(got, (TRGB{200, 100, 30}));
        break;
    case rsCMYK:
        EXPECT_EQ(b.GetPixels_rsCMYK(4, 1), (TCMYK{38, 127, 255, 200}));
        break;
    case rsCIELab:
        EXPECT_NEAR(got.b, 200, 3);
        break;
    case rs8p:
    case rs8g:
        EXPECT_EQ(b.GetPixels_rs8(4, 1), static_cast<uint8_t>(RGB(30, 100, 200)));
        break;
    case rs16g:
        EXPECT_EQ(b.GetPixels_rs16g(4, 1), static_cast<uint16_t>(RGB(30, 100, 200)));
        break;
    case rs32f:
        EXPECT_EQ(b.GetPixels_rs32f(4, 1), static_cast<float>(RGB(30, 100, 200)));
        break;
    case rs1g:
        EXPECT_TRUE(b.GetPixels_rs1g(4, 1));
        break;
    default:
        FAIL();
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FillTest, ::testing::ValuesIn(AllFormatsBothStorages()), CaseName);

TEST(Fill, EdgeValues) {
    {
        TRSBitmap b(4, 4, rs32f);
        b.Fill(1.0);
        EXPECT_TRUE(b.Full());
        b.Fill(0.999);
        EXPECT_FALSE(b.Full());
        EXPECT_FLOAT_EQ(b.GetPixels_rs32f(3, 3), 0.999f); // not truncated
        // The rectangle reaches past the 4 by 4 image and is clipped. Unlike Fill, FillRect cuts
        // the value to a whole number first, so 0.75 ends up as 0.
        b.FillRect(0, 0, 10, 10, 0.75);
        EXPECT_EQ(b.GetPixels_rs32f(3, 3), 0.0f); // truncated
    }
    {
        // Nine pixels need a second byte, so the fill has to handle a row whose last byte is
        // partly used.
        TRSBitmap b(9, 2, rs1g);
        b.Fill(5.0);
        EXPECT_TRUE(b.Full());
        for (int32_t x = 0; x < 9; ++x)
            EXPECT_TRUE(b.GetPixels_rs1g(x, 1));
        // Whole rows, padding included.
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(0));
        for (int32_t i = 0; i < b.RowLen(); ++i)
            EXPECT_EQ(row[i], 0xFF);
    }
    {
        TRSBitmap b(3, 1, rs8g);
        // 511 is 0x1FF: the stored byte is 255, but Full is decided from the value passed in,
        // before it is cut to a byte.
        b.Fill(511.0); // low byte 255, but the value is not 255
        EXPECT_EQ(b.GetPixels_rs8(0, 0), 255);
        EXPECT_FALSE(b.Full());
    }
    {
        // rs24RGB: one row built, padding zero.
        TRSBitmap b(3, 2, rs24RGB);
        // Nine bytes of pixels are padded to 12, which gives the loop below three padding bytes to
        // look at. Bytes 2 and 8 are the red bytes of the first and last pixels, since blue is
        // stored first.
        ASSERT_EQ(b.RowLen(), 12);
        b.Fill(static_cast<double>(clRed));
        const auto* row = static_cast<const uint8_t*>(b.GetScanLine(1));
        EXPECT_EQ(row[2], 255);
        EXPECT_EQ(row[8], 255);
        for (int i = 9; i < 12; ++i)
            EXPECT_EQ(row[i], 0);
    }
    {
        // System colours are resolved.
        TRSBitmap b(2, 2, rs24RGB);
        b.Fill(static_cast<double>(clBtnFace));
        const TColor c = ColorToRGB(clBtnFace);
        EXPECT_EQ(b.GetPixels(1, 1), (TRGB{GetBValue(c), GetGValue(c), GetRValue(c)}));
    }
    {
        // rs32RGB takes the colour value's top byte as the fourth byte.
        TRSBitmap b(2, 1, rs32RGB);
        // Red comes from the low byte 0x78 and blue from 0x34, so the fourth byte 0x12 is the only
        // part that is not colour.
        b.Fill(static_cast<double>(0x12345678));
        EXPECT_EQ(b.GetPixels_rs32RGB(1, 0), (TRGBA{0x34, 0x56, 0x78, 0x12}));
    }
    for (TRSPixelFormat pf : {rsCMYK, rs48RGB, rsCIELab}) {
        TRSBitmap b(2, 2, pf);
        b.Fill(static_cast<double>(0xFFFFFF));
        EXPECT_TRUE(b.Full()) << FormatName(pf);
        b.Fill(0.0);
        EXPECT_FALSE(b.Full()) << FormatName(pf);
    }
    {
        TRSBitmap empty;
        empty.Fill(3.0); // nothing to do, nothing breaks
        EXPECT_TRUE(empty.IsEmpty());
    }
}

TEST(Fill, FileRowsAreNotReadAndPendingWritesSurvive) {
    TRSBitmap b;
    // Set before Allocate so that even this tiny bitmap passes the size limit for file storage.
    b.SetMinFileSize(1);
    ASSERT_TRUE(b.Allocate(6, 4, rs8g));
    b.Fill(9.0);
    // A write through GetScanLine still pending in the working row must reach the file
    // before a fill changes the access.
    static_cast<uint8_t*>(b.GetScanLine(2))[1] = 42;
    // Fills row 0 alone, corners included, so the 42 waiting in row 2 can be lost only if the
    // working row is dropped before it is written back.
    b.FillRect(0, 0, 5, 0, 1.0);
    EXPECT_EQ(b.GetPixels_rs8(1, 2), 42);
    EXPECT_EQ(b.GetPixels_rs8(1, 0), 1);
    // The caller's access comes back after the fill.
    b.SetAccess(TRSDataAccess{TRSDataAccessItem::rsdRead});
    b.Fill(3.0);
    EXPECT_EQ(b.Access(), TRSDataAccess{TRSDataAccessItem::rsdRead});
}

TEST(Fill, RGBAFillsImageAndAlphaChannel) {
    {
        TRSBitmap b(4, 3, rs24RGB);
        int changed = 0;
        b.OnChanged = [&](TObject*) { ++changed; };
        // The first three bytes go to the image and the fourth to an alpha channel that is created
        // on demand. Both are filled, yet listeners hear of it once.
        b.Fill(TRGBA{10, 20, 30, 128});
        EXPECT_EQ(changed, 1);
        EXPECT_EQ(b.GetPixels_rs24RGB(3, 2), (TRGB{10, 20, 30}));
        ASSERT_NE(b.AlphaChannelOpt(), nullptr);
        EXPECT_EQ(b.GetAlpha(3, 2), 128);
        EXPECT_FALSE(b.AlphaChannelOpt()->Full());
    }
    {
        TRSBitmap b(4, 3, rs32RGB);
        // In rs32RGB the alpha value lands in two places, the pixel's fourth byte and the alpha
        // channel. Full follows the colour here, so it is set in spite of alpha 7.
        b.Fill(TRGBA{255, 255, 255, 7});
        EXPECT_EQ(b.GetPixels_rs32RGB(0, 0), (TRGBA{255, 255, 255, 7}));
        EXPECT_TRUE(b.Full());
        EXPECT_EQ(b.GetAlpha(0, 0), 7);
    }
    {
        TRSBitmap b(4, 3, rs8g);
        b.Fill(TRGBA{0, 0, 0, 255});
        EXPECT_TRUE(b.AlphaChannelOpt()->Full());
    }
}

// ---------------------------------------------------------------------------
// FillRect

class FillRectTest : public ::testing::TestWithParam<FormatStorage> {};

TEST_P(FillRectTest, WritesExactlyTheClippedRectangle) {
    const auto [pf, file] = GetParam();
    // Both corners belong to the rectangle. Where nothing may be drawn the expected area is 1, 0,
    // 0, 0: its right edge lies left of its left edge, so no pixel counts as inside.
    struct R {
        int32_t x1, y1, x2, y2;
        int32_t ex1, ey1, ex2, ey2; // expected inclusive area, ex2 < ex1 for none
    } rects[] = {
        {2, 1, 10, 3, 2, 1, 10, 3},      // inside, crossing bytes of 1-bit rows
        {-5, -5, 3, 3, 0, 0, 3, 3},      // clipped at the top left
        {10, 3, 2, 1, 1, 0, 0, 0},       // x2 < x1 and y2 < y1: an empty rectangle
        {10, 1, 2, 3, 1, 0, 0, 0},       // x2 < x1 only: empty too
        {2, 3, 10, 1, 1, 0, 0, 0},       // y2 < y1 only: empty too
        {15, 2, 100, 100, 15, 2, 18, 4}, // clipped at the bottom right
        {19, 0, 30, 4, 1, 0, 0, 0},      // right of the image: nothing
        {-9, -9, -1, -1, 1, 0, 0, 0},    // above and left: nothing
        {5, 2, 5, 2, 5, 2, 5, 2},        // one pixel
    };
    for (const R& r : rects) {
        SCOPED_TRACE(std::to_string(r.x1) + "," + std::to_string(r.y1) + "," + std::to_string(r.x2) + "," +
                     std::to_string(r.y2));
        TRSBitmap b;
        MakeBitmap(b, 19, 5, pf, file);
        b.Fill(0.0);
        // A fill with 0.0 does not give the fourth byte a value that can be told apart, so 99 is
        // planted first; the background is sampled after that and includes it.
        if (pf == rs32RGB)
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < 19; ++x)
                    b.SetPixels_rs32RGB(x, y, TRGBA{0, 0, 0, 99});
        const auto bg = PixelAt(b, 0, 0);
        b.FillRect(r.x1, r.y1, r.x2, r.y2, static_cast<double>(clWhite));
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 19; ++x) {
                const bool inside = x >= r.ex1 && x <= r.ex2 && y >= r.ey1 && y <= r.ey2;
                if (!inside) {
                    ASSERT_EQ(PixelAt(b, x, y), bg) << x << "," << y;
                } else if (pf == rs8p || pf == rs8g) {
                    ASSERT_EQ(b.GetPixels_rs8(x, y), 0xFF); // low byte of $FFFFFF
                } else if (pf == rs16g) {
                    ASSERT_EQ(b.GetPixels_rs16g(x, y), 0xFFFF);
                } else if (pf == rs32f) {
                    // The float takes the number 16777215 itself, not a scaled 1.0; it is below 2
                    // to the power 24 and so is held exactly.
                    ASSERT_EQ(b.GetPixels_rs32f(x, y), static_cast<float>(0xFFFFFF));
                } else {
                    ASSERT_EQ(b.GetPixels(x, y), (TRGB{255, 255, 255})) << x << "," << y;
                    if (pf == rs32RGB) {
                        ASSERT_EQ(b.GetPixels_rs32RGB(x, y).a, 99); // fourth byte kept
                    }
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, FillRectTest, ::testing::ValuesIn(AllFormatsBothStorages()), CaseName);

TEST(FillRect, AlphaBitmapRecomputesFull) {
    auto a = TRSBitmap::CreateAsAlphaChannel(8, 8, TRSLocation::rsMemory);
    a->Fill(0.0);
    // Clipping leaves columns and rows 0 to 3. Zeros remain elsewhere, so Full must stay false
    // until the second rectangle covers the whole bitmap.
    a->FillRect(-5, -5, 3, 3, 255);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(a->GetPixels_rs8(x, y), (x <= 3 && y <= 3) ? 255 : 0);
    EXPECT_FALSE(a->Full());
    a->FillRect(0, 0, 7, 7, 255);
    EXPECT_TRUE(a->Full());
}

// ---------------------------------------------------------------------------
// Gradients

TEST(GradientFill, ByteRampAndSpecialSpans) {
    {
        TRSBitmap b(256, 1, rs8g);
        // 256 pixels make a span of 255, so the step is exactly 1 and each column holds its own
        // index.
        b.GradientFillRect(0, 0, 255, 0, 0, 255, TRSGradientDir::gdHorizontal);
        for (int32_t x = 0; x < 256; ++x)
            ASSERT_EQ(b.GetPixels_rs8(x, 0), x);
    }
    {
        // A gradient one pixel long is its start value (not start - 1).
        TRSBitmap b(1, 3, rs8g);
        b.Fill(0.0);
        // The span is 0 here, and MulDiv returns -1 for a zero divisor, so this case needs
        // separate handling to give 100 and not 99.
        b.GradientFill(100, 200, TRSGradientDir::gdHorizontal);
        for (int32_t y = 0; y < 3; ++y)
            EXPECT_EQ(b.GetPixels_rs8(0, y), 100);
        TRSBitmap c(4, 1, rs24RGB);
        c.GradientFill(static_cast<double>(clRed), static_cast<double>(clBlue), TRSGradientDir::gdVertical);
        EXPECT_EQ(c.GetPixels_rs24RGB(3, 0), (TRGB{0, 0, 255}));
    }
    {
        // Descending, rounding halves away from zero: 10 + MulDiv (t, -5, 2).
        TRSBitmap b(3, 1, rs8g);
        b.GradientFill(10, 5, TRSGradientDir::gdHorizontal);
        EXPECT_EQ(b.GetPixels_rs8(0, 0), 10);
        EXPECT_EQ(b.GetPixels_rs8(1, 0), 7); // -2.5 -> -3
        EXPECT_EQ(b.GetPixels_rs8(2, 0), 5);
    }
    {
        // Vertical on colour keeps the fourth byte of rs32RGB.
        TRSBitmap b(2, 3, rs32RGB);
        b.Fill(TRGBA{0, 0, 0, 66});
        b.GradientFill(static_cast<double>(clBlack), static_cast<double>(clWhite),
                       TRSGradientDir::gdVertical);
        EXPECT_EQ(b.GetPixels_rs32RGB(1, 0), (TRGBA{0, 0, 0, 66}));
        // Half of 255 is 127.5, which MulDiv rounds up to 128; cutting the fraction would give
        // 127.
        EXPECT_EQ(b.GetPixels_rs32RGB(1, 1), (TRGBA{128, 128, 128, 66}));
        EXPECT_EQ(b.GetPixels_rs32RGB(0, 2), (TRGBA{255, 255, 255, 66}));
    }
    {
        TRSBitmap empty;
        empty.GradientFill(0, 1, TRSGradientDir::gdHorizontal);
    }
}

// Every format: the gradient equals a per-pixel FillRect of the interpolated value.
class GradientTest : public ::testing::TestWithParam<FormatStorage> {};

// Rebuilds the gradient one pixel at a time with MulDiv and FillRect and demands equal images. The
// reference is kept in memory for both storage kinds, so file-backed bitmaps are also held to the
// in-memory result.
TEST_P(GradientTest, MatchesPerPixelOracle) {
    const auto [pf, file] = GetParam();
    const bool colour = !(pf == rs1g || pf == rs8p || pf == rs8g || pf == rs16g || pf == rs32f);
    const double start = colour ? static_cast<double>(RGB(250, 10, 0)) : 3.0;
    // The grey ramp ends at 700 to run past a byte, so low-byte storage is covered too: halfway
    // along a span of 8 it is 349 + 3 = 352, stored as 96. For rs1g it falls from 3 to 0 instead,
    // since a ramp to 700 would never reach zero and would turn on every pixel.
    const double end = colour ? static_cast<double>(RGB(0, 200, 90)) : (pf == rs1g ? 0.0 : 700.0);
    for (TRSGradientDir dir : {TRSGradientDir::gdHorizontal, TRSGradientDir::gdVertical}) {
        SCOPED_TRACE(dir == TRSGradientDir::gdHorizontal ? "horizontal" : "vertical");
        TRSBitmap b, oracle;
        MakeBitmap(b, 12, 7, pf, file);
        MakeBitmap(oracle, 12, 7, pf, false);
        b.Fill(0.0);
        oracle.Fill(0.0);
        const int32_t x1 = 2, y1 = 1, x2 = 10, y2 = 6;
        b.GradientFillRect(x1, y1, x2, y2, start, end, dir);
        const int32_t span = dir == TRSGradientDir::gdHorizontal ? x2 - x1 : y2 - y1;
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x) {
                const int32_t t = dir == TRSGradientDir::gdHorizontal ? x - x1 : y - y1;
                double v;
                if (colour) {
                    // Channels are interpolated separately; doing it on the packed number would
                    // carry from one channel into the next. Halfway along a span of 8, red is 250
                    // - 125 = 125, green 105 and blue 45.
                    auto ch = [&](int s, int e) { return static_cast<uint8_t>(MulDiv(t, e - s, span) + s); };
                    v = RGB(ch(250, 0), ch(10, 200), ch(0, 90));
                } else {
                    v = MulDiv(t, static_cast<int32_t>(end - start), span) + static_cast<int32_t>(start);
                }
                oracle.FillRect(x, y, x, y, v);
            }
        ASSERT_EQ(Snapshot(b), Snapshot(oracle));
        // Corners the wrong way round make an empty rectangle: nothing changes.
        b.Fill(0.0);
        const auto before = Snapshot(b);
        b.GradientFillRect(x2, y2, x1, y1, start, end, dir);
        b.GradientFillRect(x1, y2, x2, y1, start, end, dir);
        ASSERT_EQ(Snapshot(b), before);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, GradientTest, ::testing::ValuesIn(AllFormatsBothStorages()), CaseName);

// ---------------------------------------------------------------------------
// Alpha of single pixels and alpha fills

TEST(AlphaAccess, SetAlphaCreatesOpaqueChannelAndFiresChanged) {
    TRSBitmap b(5, 4, rs24RGB);
    b.SetFull(true);
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };
    // Writing 255 into a new channel changes nothing visible, so both Full flags stay set, but
    // OnChanged still fires.
    b.SetAlpha(0, 0, 255);
    EXPECT_EQ(changed, 1);
    ASSERT_NE(b.AlphaChannelOpt(), nullptr);
    EXPECT_TRUE(b.AlphaChannelOpt()->Full());
    EXPECT_TRUE(b.Full());
    // A value below 255 clears Full on the channel and on the image. The neighbour read below
    // still gives 255, so the new channel started out opaque.
    b.SetAlpha(4, 3, 10);
    EXPECT_EQ(b.GetAlpha(4, 3), 10);
    EXPECT_EQ(b.GetAlpha(3, 3), 255);
    EXPECT_FALSE(b.AlphaChannelOpt()->Full());
    EXPECT_FALSE(b.Full());
}

TEST(AlphaAccess, GetAlphaCreatesTheChannelAndAlphaBitmapUsesItsOwnBytes) {
    TRSBitmap b(3, 3, rs8g);
    // Even a read creates the channel, so callers who only want to know whether there is one must
    // use AlphaChannelOpt.
    EXPECT_EQ(b.GetAlpha(1, 1), 255);
    EXPECT_NE(b.AlphaChannelOpt(), nullptr);

    auto a = TRSBitmap::CreateAsAlphaChannel(3, 3, TRSLocation::rsMemory);
    // An alpha bitmap is its own alpha: the value goes into its bytes, and no nested channel is
    // made.
    a->SetAlpha(2, 2, 9);
    EXPECT_EQ(a->GetAlpha(2, 2), 9);
    EXPECT_EQ(a->GetPixels_rs8(2, 2), 9);
    EXPECT_FALSE(a->Full());
    EXPECT_EQ(a->AlphaChannelOpt(), nullptr);
}

class AlphaFillTest : public ::testing::TestWithParam<FormatStorage> {};

// The steps build on each other, each starting from the alpha left by the one before, so their
// order matters. With false the fill replaces the old alpha, with true it scales it by value /
// 255.
TEST_P(AlphaFillTest, ValuesScaledAndGradients) {
    const auto [pf, file] = GetParam();
    TRSBitmap b;
    MakeBitmap(b, 6, 4, pf, file);
    b.Fill(0.0);
    // Taken before any alpha work so that the last line can prove the image pixels were left
    // alone.
    const auto image = Snapshot(b);
    int changed = 0;
    b.OnChanged = [&](TObject*) { ++changed; };

    b.AlphaFill(200, false);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(b.GetAlpha(5, 3), 200);
    EXPECT_FALSE(b.AlphaChannelOpt()->Full());
    // The channel created on demand is kept in the same kind of storage as its image.
    EXPECT_EQ(b.AlphaChannelOpt()->Location(), file ? TRSLocation::rsFile : TRSLocation::rsMemory);

    b.AlphaFill(128, true); // 200 * 128 / 255 = 100.39
    EXPECT_EQ(b.GetAlpha(0, 0), 100);

    b.AlphaFill(255, false);
    EXPECT_TRUE(b.AlphaChannelOpt()->Full());
    b.AlphaFill(128, true);
    EXPECT_EQ(b.GetAlpha(2, 2), 128);
    EXPECT_FALSE(b.AlphaChannelOpt()->Full());
    b.AlphaFill(0, true);
    EXPECT_EQ(b.GetAlpha(2, 2), 0);

    b.AlphaFillRect(4, 3, 1, 1, 255, false); // the wrong way round: empty, nothing filled
    EXPECT_EQ(b.GetAlpha(1, 1), 0);
    // Scaling cannot show anything here, as alpha is already 0, but the gradient would write at
    // least 10, so the zero read below proves that reversed corners draw nothing.
    b.AlphaFillRect(4, 3, 1, 1, 51, true);
    b.AlphaFillRect(4, 3, 1, 1, 10, 250, TRSGradientDir::gdVertical);
    EXPECT_EQ(b.GetAlpha(4, 3), 0);
    b.AlphaFillRect(1, 1, 4, 3, 255, false);
    EXPECT_EQ(b.GetAlpha(1, 1), 255);
    EXPECT_EQ(b.GetAlpha(4, 3), 255);
    EXPECT_EQ(b.GetAlpha(0, 0), 0);
    b.AlphaFillRect(0, 0, 5, 3, 51, true); // 255 * 0.2 = 51
    EXPECT_EQ(b.GetAlpha(1, 1), 51);

    b.AlphaFill(0, 250, TRSGradientDir::gdHorizontal); // span 5: 50 per column
    for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(b.GetAlpha(x, 2), x * 50);
    // Rows 1 to 3 give a span of 2 and steps of -10: 30, 20, 10. Row 0 lies outside and keeps 3 *
    // 50 = 150 from the horizontal gradient.
    b.AlphaFillRect(0, 1, 5, 3, 30, 10, TRSGradientDir::gdVertical);
    EXPECT_EQ(b.GetAlpha(3, 0), 150);
    EXPECT_EQ(b.GetAlpha(3, 1), 30);
    EXPECT_EQ(b.GetAlpha(3, 2), 20);
    EXPECT_EQ(b.GetAlpha(3, 3), 10);

    EXPECT_EQ(Snapshot(b), image); // the image itself never changes
}

INSTANTIATE_TEST_SUITE_P(AllFormats, AlphaFillTest, ::testing::ValuesIn(AllFormatsBothStorages()), CaseName);

TEST(AlphaFill, OnAnAlphaBitmapWorksOnItself) {
    auto a = TRSBitmap::CreateAsAlphaChannel(4, 2, TRSLocation::rsMemory);
    // The fill writes the bitmap's own bytes and updates its own Full, with no separate channel
    // created.
    a->AlphaFill(10, false);
    EXPECT_EQ(a->GetPixels_rs8(3, 1), 10);
    EXPECT_FALSE(a->Full());
    a->AlphaFill(255, false);
    EXPECT_TRUE(a->Full());
    EXPECT_EQ(a->AlphaChannelOpt(), nullptr);
}
