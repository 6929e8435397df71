/*
 * Pins down the shared basics of the imaging code: pixel-format facts, row lengths, bit and byte
 * swapping, powers, colour packing, clamping, small geometry records and progress reporting. Many
 * tests walk a local table of inputs and expected results and trace the current row, so a failure
 * names its case. Others check against a slower, plainly written formula. The random colour tests
 * use the global RandSeed, which their fixture saves and restores. The progress tests record the
 * events they receive and compare the whole sequence.
 */
#include "rsdefs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "random.h"
#include "syscolors.h"

using namespace rs;

namespace rsdefs_test {

// NaN is unequal even to itself, so results expected to be NaN are tested with std::isnan, not
// EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Pixel-format facts

struct FormatFacts {
    TRSPixelFormat f;
    // The last two fields are not a breakdown of bpp: rs48RGB has 48 bits per pixel but answers 8
    // bits and 3 samples, and rsNull answers 8 and 3 with a depth of 0.
    int32_t bpp, channels, bitsPerSample, samplesPerPixel;
};

const FormatFacts kFormats[] = {
    {TRSPixelFormat::rsNull, 0, 0, 8, 3},   {TRSPixelFormat::rs1g, 1, 1, 1, 1},
    {TRSPixelFormat::rs8p, 8, 1, 8, 1},     {TRSPixelFormat::rs8g, 8, 1, 8, 1},
    {TRSPixelFormat::rs16g, 16, 1, 16, 1},  {TRSPixelFormat::rs24RGB, 24, 3, 8, 3},
    {TRSPixelFormat::rs32f, 32, 1, 8, 3},   {TRSPixelFormat::rsCMYK, 32, 4, 8, 3},
    {TRSPixelFormat::rs48RGB, 48, 3, 8, 3}, {TRSPixelFormat::rsCIELab, 24, 3, 8, 3},
    {TRSPixelFormat::rs32RGB, 32, 4, 8, 4},
};
// A format added to the enumeration without a row here stops the build.
static_assert(std::size(kFormats) == TRSPixelFormatCount);

TEST(RsDefsPixelFormat, FactsOfEveryFormat) {
    for (const auto& c : kFormats) {
        SCOPED_TRACE(static_cast<int>(c.f));
        EXPECT_EQ(PixelFormatToBitsPerPixel(c.f), c.bpp);
        EXPECT_EQ(PixelFormatToChannelCount(c.f), c.channels);
        // -1 is no valid answer, so an output left unwritten shows up.
        int32_t bps = -1, spp = -1;
        PixelFormatToBitsAndSamples(c.f, bps, spp);
        EXPECT_EQ(bps, c.bitsPerSample);
        EXPECT_EQ(spp, c.samplesPerPixel);
    }
}

// A record can be laid over the pixels of a row only if its size equals the format's depth; one
// byte of padding in TRGB would shift each pixel after the first.
TEST(RsDefsPixelFormat, RecordSizesMatchBitsPerPixel) {
    EXPECT_EQ(sizeof(TRGB) * 8, static_cast<size_t>(PixelFormatToBitsPerPixel(TRSPixelFormat::rs24RGB)));
    EXPECT_EQ(sizeof(TRGBA) * 8, static_cast<size_t>(PixelFormatToBitsPerPixel(TRSPixelFormat::rs32RGB)));
    EXPECT_EQ(sizeof(TRGB48) * 8, static_cast<size_t>(PixelFormatToBitsPerPixel(TRSPixelFormat::rs48RGB)));
    EXPECT_EQ(sizeof(TCMYK) * 8, static_cast<size_t>(PixelFormatToBitsPerPixel(TRSPixelFormat::rsCMYK)));
    EXPECT_EQ(sizeof(TCIELab) * 8, static_cast<size_t>(PixelFormatToBitsPerPixel(TRSPixelFormat::rsCIELab)));
    EXPECT_EQ(sizeof(float) * 8, static_cast<size_t>(PixelFormatToBitsPerPixel(TRSPixelFormat::rs32f)));
    // TRGB is b, g, r in memory; TRGB48 is r, g, b.
    EXPECT_EQ(offsetof(TRGB, b), 0u);
    EXPECT_EQ(offsetof(TRGB, r), 2u);
    EXPECT_EQ(offsetof(TRGB48, r), 0u);
    // Channels are 16 bits wide here, so the third one starts at byte 4.
    EXPECT_EQ(offsetof(TRGB48, b), 4u);
    EXPECT_EQ(offsetof(TRGBA, a), 3u);
}

TEST(RsDefsPixelFormat, OrdinalOutsideTheEnumerationGivesZero) {
    // A value past the last format must answer 0, not the depth of some real format.
    const auto bad = static_cast<TRSPixelFormat>(200);
    EXPECT_EQ(PixelFormatToBitsPerPixel(bad), 0);
    EXPECT_EQ(PixelFormatToChannelCount(bad), 0);
}

TEST(RsDefsPixelFormat, BitCountToBitsAndSamples) {
    struct Case {
        int32_t bitCount;
        bool alpha;
        int32_t bps, spp;
    };
    // Depths 1, 4 and 8 are one sample of that size, and 15 is three samples of 5 bits. Alpha
    // matters at 32 bits, where it adds a fourth sample. Unlisted depths such as 0, 2, 64 and -1
    // fall back to 8 bits and 3 samples.
    const Case cases[] = {
        {1, false, 1, 1},  {1, true, 1, 1},  {4, false, 4, 1},  {8, false, 8, 1}, {15, false, 5, 3},
        {16, false, 8, 3}, {16, true, 8, 3}, {24, false, 8, 3}, {24, true, 8, 3}, {32, false, 8, 3},
        {32, true, 8, 4},  {0, false, 8, 3}, {2, false, 8, 3},  {64, true, 8, 3}, {-1, true, 8, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitCount << " alpha " << c.alpha);
        int32_t bps = -1, spp = -1;
        BitCountToBitsAndSamples(c.bitCount, c.alpha, bps, spp);
        EXPECT_EQ(bps, c.bps);
        EXPECT_EQ(spp, c.spp);
    }
}

// ---------------------------------------------------------------------------
// Row length and colour count

TEST(RsDefsRowLength, Cases) {
    struct Case {
        int32_t width, bpp, align;
        int64_t expected;
    };
    // The width in bits is rounded up to the alignment and then given in bytes. 33 pixels of 1 bit
    // need 33 bits, rounded to 64, so 8 bytes; 3 pixels of 24 bits need 72, which is 9 bytes at
    // alignment 8, 10 at 16 and 12 at 32. An alignment of 12 acts as 16.
    const Case cases[] = {
        {1, 1, 32, 4},
        {33, 1, 32, 8},
        {3, 24, 32, 12},
        {3, 24, 8, 9},
        {5, 1, 8, 1},
        {0, 24, 32, 0},
        {0, 24, 8, 0},
        {9, 1, 8, 2},
        {8, 1, 8, 1},
        {1, 48, 32, 8},
        {2, 4, 8, 1},
        {3, 4, 8, 2},
        {3, 4, 16, 2},
        {3, 24, 16, 10},
        {1, 24, 64, 8},
        // Alignments that are not a positive multiple of 8 become the next one (at least 8).
        {3, 24, 0, 9},
        {3, 24, -8, 9},
        {5, 1, 1, 1},
        {3, 24, 12, 10},
        // Nothing to hold: a non-positive width or depth gives an empty row.
        {-1, 24, 32, 0},
        {-100, 1, 32, 0},
        {-100, 24, 8, 0},
        {10, -8, 8, 0},
        {10, 0, 32, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.bpp << " align " << c.align);
        EXPECT_EQ(CalcRowLength(c.width, c.bpp, c.align), c.expected);
    }
}

TEST(RsDefsRowLength, AgreesWithCeilingFormula) {
    for (int32_t bpp : {1, 4, 8, 16, 24, 32, 48, 64}) {
        for (int32_t align : {8, 16, 32, 64}) {
            // Widths up to 200 pass several alignment steps even at 1 bit per pixel, so exact fits
            // and remainders both occur.
            for (int32_t w = 0; w <= 200; ++w) {
                const int64_t bits = int64_t{w} * bpp;
                // Counts whole alignment units, rounding up, then turns them into bytes: 33 bits
                // at 32 give (33 + 31) / 32 = 2 units of 4 bytes, so 8.
                const int64_t expected = (bits + align - 1) / align * (align / 8);
                ASSERT_EQ(CalcRowLength(w, bpp, align), expected) << w << " x " << bpp << " align " << align;
            }
        }
    }
}

TEST(RsDefsRowLength, WideRowsNeverWrap) {
    // 40 million 48-bit pixels: 1.92e9 bits.
    EXPECT_EQ(CalcRowLength(40'000'000, 48, 32), 240'000'000);
    // 1.92e9 is still below 2^31 (2147483648), so this is a large row that 32-bit arithmetic could
    // just handle; the next ones are not.
    EXPECT_EQ(CalcRowLength(40'000'000, 48, 8), 240'000'000);
    // Beyond 2^31 and 2^32 bits a 32-bit product would wrap to a short or negative row.
    EXPECT_EQ(CalcRowLength(100'000'000, 48, 32), 600'000'000);
    // The braces make the product 64-bit; 2147483647 * 8 in int would overflow in the test itself.
    EXPECT_EQ(CalcRowLength(std::numeric_limits<int32_t>::max(), 64, 8), int64_t{2147483647} * 8);
    // 2147483647 bits round up to 2147483648, or 268435456 bytes. Adding the rounding term in 32
    // bits would already overflow.
    EXPECT_EQ(CalcRowLength(std::numeric_limits<int32_t>::max(), 1, 32), 268435456);
    EXPECT_EQ(TBitmapRowLength(100'000'000, TPixelFormat::pf32bit), 400'000'000);
}

TEST(RsDefsColorCount, Cases) {
    struct Case {
        int32_t bps, spp, expected;
    };
    // The results match 1 << bps multiplied in spp times with 32-bit wrapping. {8, 3} is 256 x 256
    // x 256 = 16777216, and one more factor gives 2^32, which wraps to 0. A shift by 32 acts as a
    // shift by 0, so {32, 5} multiplies ones. With no samples, or a negative number of them,
    // nothing is multiplied and 1 remains.
    const Case cases[] = {
        {1, 1, 2},
        {4, 1, 16},
        {8, 1, 256},
        {16, 1, 65536},
        {8, 3, 16777216},
        {4, 2, 256},
        {8, 4, 0}, // 2^32 wraps
        {16, 2, 0},
        {31, 1, std::numeric_limits<int32_t>::min()},
        {0, 3, 1},
        {8, 0, 1},
        {8, -5, 1},
        {32, 5, 1}, // shift count modulo 32
        {33, 1, 2},
        {8, std::numeric_limits<int32_t>::max(), 0},
        {0, std::numeric_limits<int32_t>::max(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bps << " bits x " << c.spp);
        EXPECT_EQ(CalcColorCount(c.bps, c.spp), c.expected);
    }
}

// ---------------------------------------------------------------------------
// Class-library bitmap formats

TEST(RsDefsClassLibraryFormat, EveryFormat) {
    struct Case {
        TPixelFormat f;
        int32_t bits;
        TRSPixelFormat seenAs;
        // Bytes in a row of three pixels at 32-bit alignment: 3 x 15 = 45 bits round up to 64,
        // which is 8 bytes.
        int64_t rowOf3;
    };
    // seenAs can differ in depth from the bitmap itself: 4-bit counts as rs8p, and 15, 16 and 32
    // bits count as rs24RGB. A row length therefore has to come from the class-library format, not
    // from seenAs. pfDevice and pfCustom have no fixed depth and give 0 bytes.
    const Case cases[] = {
        {TPixelFormat::pfDevice, 0, TRSPixelFormat::rs24RGB, 0},
        {TPixelFormat::pf1bit, 1, TRSPixelFormat::rs1g, 4},
        {TPixelFormat::pf4bit, 4, TRSPixelFormat::rs8p, 4},
        {TPixelFormat::pf8bit, 8, TRSPixelFormat::rs8p, 4},
        {TPixelFormat::pf15bit, 15, TRSPixelFormat::rs24RGB, 8},
        {TPixelFormat::pf16bit, 16, TRSPixelFormat::rs24RGB, 8},
        {TPixelFormat::pf24bit, 24, TRSPixelFormat::rs24RGB, 12},
        {TPixelFormat::pf32bit, 32, TRSPixelFormat::rs24RGB, 12},
        {TPixelFormat::pfCustom, 0, TRSPixelFormat::rs24RGB, 0},
    };
    static_assert(std::size(cases) == TPixelFormatCount);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.f));
        EXPECT_EQ(PixelFormatBitCount(c.f), c.bits);
        EXPECT_EQ(TBitmapFormatToPixelFormat(c.f), c.seenAs);
        EXPECT_EQ(TBitmapRowLength(3, c.f), c.rowOf3);
    }
}

// ---------------------------------------------------------------------------
// Bits and bytes

TEST(RsDefsBits, MaskBitCountAndLowestSetBit) {
    struct Case {
        uint32_t mask;
        // lowest counts from 1, so that 0 can mean that no bit is set.
        int32_t count, lowest;
    };
    // 0xF800 has bits 11 to 15 set: five bits, the lowest at position 12. 0x0F0F has eight set
    // bits but a count of 4, because one unbroken run is counted and not all the bits.
    const Case cases[] = {
        {0x00000000, 0, 0},  {0x0000F800, 5, 12}, {0x000007E0, 6, 6},  {0x0000001F, 5, 1},
        {0x00007C00, 5, 11}, {0x000003E0, 5, 6},  {0x00FF0000, 8, 17}, {0xFF000000, 8, 25},
        {0x80000000, 1, 32}, {0xFFFFFFFF, 32, 1}, {0x00000F0F, 4, 1},  {0x00000001, 1, 1},
        {0xC0000000, 2, 31}, {0x40000000, 1, 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        EXPECT_EQ(MaskBitCount(c.mask), c.count);
        EXPECT_EQ(LowestSetBitPosition(c.mask), c.lowest);
    }
}

TEST(RsDefsBits, CeilLog2) {
    struct Case {
        int32_t value, expected;
    };
    // The argument is read as unsigned, so -1 is 2^32 - 1 and needs 32. 17 lies between 2^4 and
    // 2^5 and gives 5. Zero has no logarithm and answers -1, which callers must not use as a shift
    // count.
    const Case cases[] = {
        {0, -1},
        {1, 0},
        {2, 1},
        {3, 2},
        {4, 2},
        {5, 3},
        {16, 4},
        {17, 5},
        {255, 8},
        {256, 8},
        {257, 9},
        {65536, 16},
        {std::numeric_limits<int32_t>::max(), 31},
        {std::numeric_limits<int32_t>::min(), 31}, // only bit 31
        {-1, 32},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CeilLog2(c.value), c.expected) << c.value;
}

// Reference version: bit i moves to bits - 1 - i, one at a time. bits must not exceed 32, the
// width of the shifted values.
uint32_t NaiveReverse(uint32_t v, int bits) {
    uint32_t r = 0;
    for (int i = 0; i < bits; ++i)
        if (v & (1u << i))
            r |= 1u << (bits - 1 - i);
    return r;
}

TEST(RsDefsBits, ReverseBitsAllBytes) {
    // The counter is wider than a byte, since a uint8_t would wrap to 0 and the loop would not
    // end.
    for (uint32_t v = 0; v < 256; ++v) {
        uint8_t b = static_cast<uint8_t>(v);
        ReverseBits(b);
        ASSERT_EQ(b, NaiveReverse(v, 8)) << v;
    }
    uint8_t b = 0x01;
    ReverseBits(b);
    EXPECT_EQ(b, 0x80);
    b = 0xC0;
    ReverseBits(b);
    EXPECT_EQ(b, 0x03);
}

TEST(RsDefsBits, ReverseBits32) {
    for (uint32_t v : {0u, 1u, 0x80000000u, 0x12345678u, 0xFFFFFFFFu, 0x0000FF00u, 0xDEADBEEFu}) {
        uint32_t x = v;
        ReverseBits32(x);
        EXPECT_EQ(x, NaiveReverse(v, 32)) << std::hex << v;
        // Reversing twice must give back the start value, which holds independently of
        // NaiveReverse.
        ReverseBits32(x);
        EXPECT_EQ(x, v);
    }
}

TEST(RsDefsBytes, ByteSwapValues) {
    EXPECT_EQ(ByteSwap16(0x1234), 0x3412);
    EXPECT_EQ(ByteSwap16(0x00FF), 0xFF00);
    EXPECT_EQ(ByteSwap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(ByteSwap32(0x000000FFu), 0xFF000000u);
    EXPECT_EQ(ByteSwap64(0x0102030405060708LL), 0x0807060504030201LL);
    EXPECT_EQ(ByteSwap64(-1), -1);
    // The low byte moves to the top and sets the sign bit, so the expected value is written
    // unsigned and cast.
    EXPECT_EQ(ByteSwap64(0x80), static_cast<int64_t>(0x8000000000000000ULL));
}

TEST(RsDefsBytes, ByteSwapArraysInPlaceAndUnaligned) {
    // One spare byte in front so that the values start at an odd address.
    uint8_t buf[1 + 8] = {0xEE, 1, 2, 3, 4, 5, 6, 7, 8};
    // The array functions must not depend on the pointer being aligned for the value type. The
    // 0xEE in front also shows that nothing before the pointer is written.
    ByteSwap16Array(buf + 1, 4);
    const uint8_t after16[] = {0xEE, 2, 1, 4, 3, 6, 5, 8, 7};
    EXPECT_EQ(0, std::memcmp(buf, after16, sizeof buf));

    uint8_t buf32[1 + 8] = {0xEE, 1, 2, 3, 4, 5, 6, 7, 8};
    ByteSwap32Array(buf32 + 1, 2);
    const uint8_t after32[] = {0xEE, 4, 3, 2, 1, 8, 7, 6, 5};
    EXPECT_EQ(0, std::memcmp(buf32, after32, sizeof buf32));

    // Only Count values are touched.
    uint16_t w[3] = {0x0102, 0x0304, 0x0506};
    ByteSwap16Array(w, 2);
    EXPECT_EQ(w[0], 0x0201);
    EXPECT_EQ(w[1], 0x0403);
    EXPECT_EQ(w[2], 0x0506);
}

TEST(RsDefsBytes, ByteSwapArraysNonPositiveCountDoesNothing) {
    uint8_t buf[4] = {1, 2, 3, 4};
    // The smallest int32_t is included because negating it, or turning it into a byte count, would
    // overflow. Null is passed too: with no values to swap, the pointer must not be read.
    for (int32_t n : {0, -1, std::numeric_limits<int32_t>::min()}) {
        ByteSwap16Array(buf, n);
        ByteSwap32Array(buf, n);
        ByteSwap16Array(nullptr, n);
        ByteSwap32Array(nullptr, n);
    }
    const uint8_t same[] = {1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(buf, same, 4));
}

// ---------------------------------------------------------------------------
// FloatPower

TEST(RsDefsFloatPower, IntegerExponents) {
    struct Case {
        double base, exponent, expected;
    };
    // Expected values are compared exactly. A zero base with a negative whole exponent gives 0,
    // where std::pow would give infinity, and 0 ^ 0 is 1. The rows with base -1 show that the
    // parity of a large exponent is kept: 1e9 is even and gives 1, 1e9 + 1 is odd and gives -1.
    const Case cases[] = {
        {0, -3, 0},           {0, 0, 1},       {0, 1, 0},        {0, 2, 0},         {0, -1, 0},
        {2, -2, 0.25},        {-8, 3, -512},   {5, 0, 1},        {3, 1, 3},         {3, 2, 9},
        {2, 10, 1024},        {2, -1, 0.5},    {-2, -3, -0.125}, {-3, 4, 81},       {2, 31, 2147483648.0},
        {2, -10, 1.0 / 1024}, {1.5, 3, 3.375}, {-1, 1e9, 1},     {-1, 1e9 + 1, -1}, {2, 2147483646, kInf},
        {0.5, 2147483646, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " ^ " << c.exponent);
        EXPECT_EQ(FloatPower(c.base, c.exponent), c.expected);
    }
    // 0.001 has no exact binary form, so these results get a tolerance; the next one scales it
    // with the size of the result.
    EXPECT_NEAR(FloatPower(10, -3), 0.001, 1e-18);
    EXPECT_NEAR(FloatPower(1.1, 50), std::pow(1.1, 50), 1e-12 * std::pow(1.1, 50));
}

TEST(RsDefsFloatPower, FractionalExponents) {
    EXPECT_NEAR(FloatPower(2, 0.5), std::sqrt(2.0), 1e-15);
    EXPECT_NEAR(FloatPower(27, 1.0 / 3.0), 3.0, 1e-14);
    EXPECT_NEAR(FloatPower(1.5, 2.5), std::pow(1.5, 2.5), 1e-14);
    EXPECT_NEAR(FloatPower(0.008856, 1.0 / 3.0), std::cbrt(0.008856), 1e-15);
    // No special case: a zero base meets the division-by-zero condition, a negative base
    // the invalid operation; neither raises.
    EXPECT_EQ(FloatPower(0, 0.5), 0.0);
    // Unlike the whole exponents above, a fractional negative exponent on a zero base does give
    // infinity.
    EXPECT_EQ(FloatPower(0, -0.5), kInf);
    EXPECT_TRUE(std::isnan(FloatPower(-8, 1.0 / 3.0)));
}

TEST(RsDefsFloatPower, HugeAndNaNExponents) {
    // 3e9 is beyond the int32_t range, so it cannot be handled as a 32-bit whole exponent. The
    // zero base still wins, even against a NaN exponent; other bases overflow, underflow or pass
    // the NaN on.
    EXPECT_EQ(FloatPower(0, 3e9), 0.0);
    EXPECT_EQ(FloatPower(0, -3e9), 0.0);
    EXPECT_EQ(FloatPower(0, kNaN), 0.0);
    EXPECT_EQ(FloatPower(2, 3e9), kInf);
    EXPECT_EQ(FloatPower(0.5, 3e9), 0.0);
    // The largest int32_t is the edge between the two ranges of exponents.
    EXPECT_EQ(FloatPower(2, 2147483647.0), kInf);
    EXPECT_TRUE(std::isnan(FloatPower(2, kNaN)));
}

// ---------------------------------------------------------------------------
// Colour values

TEST(RsDefsColor, PackingOrders) {
    const TRGB c = CreateRGB(10, 20, 30);
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    // Copied out as bytes to check the memory order, which reading the fields by name cannot show.
    uint8_t bytes[3];
    std::memcpy(bytes, &c, 3);
    EXPECT_EQ(bytes[0], 30); // b first in memory
    EXPECT_EQ(bytes[2], 10);

    const TRGB48 w = CreateRGB48(1000, 2000, 3000);
    EXPECT_EQ(w.r, 1000);
    EXPECT_EQ(w.g, 2000);
    EXPECT_EQ(w.b, 3000);

    const TRGBA a = CreateRGBA(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(RGBAToValue(a), 0x44112233u);
    uint32_t v;
    std::memcpy(&v, &a, 4);
    EXPECT_EQ(v, 0x44112233u); // little-endian memory order b, g, r, a

    // TColor packs the other way round from the RGBA value above, with red in the low byte: 30,
    // 20, 10 are 0x1E, 0x14, 0x0A.
    EXPECT_EQ(RGBToColor(c), 0x1E140A);
    EXPECT_EQ(MakeColor(10, 20, 30), 0x1E140A);
    EXPECT_EQ(MakeColor(255, 0, 0), clRed);
    EXPECT_EQ(RGBToColor(CreateRGB(0, 0, 255)), clBlue);
}

TEST(RsDefsColor, SystemColoursAreResolved) {
    EXPECT_EQ(ResolveSystemColor(clRed), clRed);
    EXPECT_EQ(ResolveSystemColor(clWindow), GetSysColor(5));
    // An unresolved system colour has its top byte set and is negative as a signed number; a
    // resolved one is not.
    EXPECT_GE(ResolveSystemColor(clBtnFace), 0);

    // Compared with the live system value rather than a constant, since the colour can differ
    // between systems.
    const uint32_t face = static_cast<uint32_t>(GetSysColor(15));
    const TRGB t = ColorToTRGB(clBtnFace);
    EXPECT_EQ(t.r, GetRValue(face));
    EXPECT_EQ(t.g, GetGValue(face));
    EXPECT_EQ(t.b, GetBValue(face));

    EXPECT_EQ(ColorToTRGB(clRed), CreateRGB(255, 0, 0));
    EXPECT_EQ(ColorToTRGB(MakeColor(1, 2, 3)), CreateRGB(1, 2, 3));
}

TEST(RsDefsColor, RGBAValueFillsA32BitRow) {
    // Red and blue change places: the TColor is 0x00332211 and the row value 0x00112233, with
    // alpha left at 0.
    const uint32_t v = ColorToRGBAValue(MakeColor(0x11, 0x22, 0x33));
    EXPECT_EQ(v, 0x00112233u);
    EXPECT_EQ(std::bit_cast<TRGBA>(v), CreateRGBA(0x11, 0x22, 0x33, 0));
    // System colours resolve first: the top byte becomes 0.
    EXPECT_EQ(ColorToRGBAValue(clWindow) >> 24, 0u);
}

TEST(RsDefsColor, SameOffsetAverage) {
    EXPECT_TRUE(SameRGB(CreateRGB(1, 2, 3), CreateRGB(1, 2, 3)));
    EXPECT_FALSE(SameRGB(CreateRGB(1, 2, 3), CreateRGB(1, 2, 4)));
    EXPECT_FALSE(SameRGB(CreateRGB(0, 2, 3), CreateRGB(1, 2, 3)));

    struct Case {
        int32_t delta;
        TRGB in, out;
    };
    // Each channel is limited on its own: -50 takes 30, 100, 200 to 0, 50, 150. The two extreme
    // deltas would overflow a plain 32-bit sum with a channel value, so the limit must hold before
    // any wrap.
    const Case cases[] = {
        {-50, CreateRGB(30, 100, 200), CreateRGB(0, 50, 150)},
        {100, CreateRGB(200, 100, 0), CreateRGB(255, 200, 100)},
        {0, CreateRGB(7, 8, 9), CreateRGB(7, 8, 9)},
        {-300, CreateRGB(255, 255, 255), CreateRGB(0, 0, 0)},
        {300, CreateRGB(0, 0, 0), CreateRGB(255, 255, 255)},
        {std::numeric_limits<int32_t>::max(), CreateRGB(1, 1, 1), CreateRGB(255, 255, 255)},
        {std::numeric_limits<int32_t>::min(), CreateRGB(1, 1, 1), CreateRGB(0, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OffsetRGB(c.delta, c.in), c.out) << c.delta;

    // Halves are dropped: (255 + 254) / 2 = 254.5 becomes 254, and (0 + 1) / 2 becomes 0. The sum
    // 509 needs more than a byte.
    EXPECT_EQ(AverageRGB(CreateRGB(255, 254, 0), CreateRGB(254, 255, 1)), CreateRGB(254, 254, 0));
    EXPECT_EQ(AverageColors(clWhite, clBlack), MakeColor(127, 127, 127));
    EXPECT_EQ(AverageColors(clRed, clBlue), MakeColor(127, 0, 127));
    EXPECT_EQ(AverageColors(clWindow, clWindow), ResolveSystemColor(clWindow));
}

// RandSeed is global, so it is put back after each test; otherwise later tests that draw numbers
// would depend on which tests ran before.
class RsDefsRandomColor : public testing::Test {
  protected:
    void SetUp() override { saved_ = RandSeed; }
    void TearDown() override { RandSeed = saved_; }
    uint32_t saved_ = 0;
};

TEST_F(RsDefsRandomColor, DrawsRedGreenBlueInOrder) {
    for (bool light : {false, true}) {
        RandSeed = 12345;
        // Drawn in three statements because C++ leaves the order of evaluating function arguments
        // open; three calls inside MakeColor could swap the channels.
        const int32_t r = Random(light ? 150 : 255);
        const int32_t g = Random(light ? 150 : 255);
        const int32_t b = Random(light ? 150 : 255);
        // Light colours are 105 plus a draw below 150, so 105 to 254; dark ones are a draw below
        // 255, so 0 to 254.
        const int32_t base = light ? 105 : 0;
        // The same seed again, so that RandomColor meets the three numbers just drawn.
        RandSeed = 12345;
        EXPECT_EQ(RandomColor(light),
                  MakeColor(static_cast<uint8_t>(base + r), static_cast<uint8_t>(base + g),
                            static_cast<uint8_t>(base + b)));
    }
}

TEST_F(RsDefsRandomColor, ChannelRanges) {
    // A fixed seed makes a failure repeatable.
    RandSeed = 1;
    for (int i = 0; i < 2000; ++i) {
        const auto light = static_cast<uint32_t>(RandomColor(true));
        const auto dark = static_cast<uint32_t>(RandomColor(false));
        EXPECT_EQ(light >> 24, 0u);
        EXPECT_EQ(dark >> 24, 0u);
        for (uint8_t ch : {GetRValue(light), GetGValue(light), GetBValue(light)}) {
            ASSERT_GE(ch, 105);
            ASSERT_LE(ch, 254);
        }
        for (uint8_t ch : {GetRValue(dark), GetGValue(dark), GetBValue(dark)})
            ASSERT_LE(ch, 254);
    }
}

// ---------------------------------------------------------------------------
// Minimum, maximum, clamping

TEST(RsDefsMinMax, IntegersAndUnsigned) {
    EXPECT_EQ(MinInteger(-3, 2), -3);
    EXPECT_EQ(MaxInteger(-3, 2), 2);
    // As a signed number 0xFFFFFFFF is -1 and would lose against 1.
    EXPECT_EQ(MaxCardinal(0xFFFFFFFFu, 1u), 0xFFFFFFFFu);
    // The low 32 bits of -2^40 are all zero, so a version that cut the value to 32 bits would
    // answer 0.
    EXPECT_EQ(MinInt64(-(int64_t{1} << 40), 5), -(int64_t{1} << 40));
    EXPECT_EQ(MaxInt64(-(int64_t{1} << 40), 5), 5);
    EXPECT_EQ(MinUInt64(0xFFFFFFFFFFFFFFFFull, 1), 1u); // compared unsigned
}

TEST(RsDefsMinMax, DoublesWithNaN) {
    EXPECT_EQ(MinDouble(1, 2), 1);
    EXPECT_EQ(MinDouble(2, 1), 1);
    EXPECT_EQ(MaxDouble(1, 2), 2);
    EXPECT_EQ(MaxDouble(2, 1), 2);
    // Both functions act like B <= A ? B : A, with >= for the maximum. A comparison with NaN is
    // false, so A comes back, whether A is the number or the NaN. The order of the arguments
    // therefore matters.
    EXPECT_EQ(MinDouble(1, kNaN), 1);
    EXPECT_EQ(MaxDouble(1, kNaN), 1);
    EXPECT_TRUE(std::isnan(MinDouble(kNaN, 1)));
    EXPECT_TRUE(std::isnan(MaxDouble(kNaN, 1)));
    // Equal values: B is returned (tells -0 from +0).
    EXPECT_TRUE(std::signbit(MinDouble(0.0, -0.0)));
    EXPECT_TRUE(std::signbit(MaxDouble(0.0, -0.0)));
}

TEST(RsDefsClamp, Integers) {
    struct Case {
        int32_t v, lo, hi, expected;
    };
    // The Min test comes first, and its result is not held against Max afterwards. With Min 10 and
    // Max 0, 5 gives 10 at once, while 20 passes the first test and is then cut to 0.
    const Case cases[] = {
        {5, 0, 10, 5},    {-1, 0, 10, 0},  {11, 0, 10, 10},
        {0, 0, 10, 0},    {10, 0, 10, 10}, {5, 10, 0, 10}, // Min wins when Min > Max
        {-20, 10, 0, 10}, {20, 10, 0, 0},                  // above Min: the Max test decides
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampInteger(c.v, c.lo, c.hi), c.expected) << c.v;

    EXPECT_EQ(ClampByte(-1), 0);
    EXPECT_EQ(ClampByte(0), 0);
    EXPECT_EQ(ClampByte(128), 128);
    EXPECT_EQ(ClampByte(256), 255);
    // The extreme value shows that the test compares directly; a subtraction could overflow and
    // turn the sign.
    EXPECT_EQ(ClampByte(std::numeric_limits<int32_t>::min()), 0);
    EXPECT_EQ(ClampWord(70000), 65535);
    EXPECT_EQ(ClampWord(65535), 65535);
    EXPECT_EQ(ClampWord(-5), 0);
    EXPECT_EQ(ClampWord(1234), 1234);
}

TEST(RsDefsClamp, Doubles) {
    // Same order of tests as for integers, with a failed comparison choosing the bound. A NaN
    // value is therefore replaced by Min, but a NaN bound comes back as the result.
    EXPECT_EQ(ClampDouble(0.5, 0, 1), 0.5);
    EXPECT_EQ(ClampDouble(-0.5, 0, 1), 0);
    EXPECT_EQ(ClampDouble(1.5, 0, 1), 1);
    EXPECT_EQ(ClampDouble(kNaN, 0, 1), 0);              // unordered with Min
    EXPECT_TRUE(std::isnan(ClampDouble(0.5, kNaN, 1))); // Min is returned
    EXPECT_TRUE(std::isnan(ClampDouble(0.5, 0, kNaN))); // not <= Max: Max
    EXPECT_EQ(ClampDouble(5, 3, 1), 1);                 // Min > Max: Value above Min gives Max
    EXPECT_EQ(ClampDouble(kInf, 0, 1), 1);
    EXPECT_EQ(ClampDouble(-kInf, 0, 1), 0);
}

TEST(RsDefsClamp, OrderCorners) {
    // Here the x values are swapped and the y values stay; the second case is the reverse. Each
    // axis is ordered by itself, so the corners may end up as two points that were not passed in.
    int32_t x1 = 10, y1 = 1, x2 = 2, y2 = 5;
    OrderCorners(x1, y1, x2, y2);
    EXPECT_EQ(x1, 2);
    EXPECT_EQ(x2, 10);
    EXPECT_EQ(y1, 1);
    EXPECT_EQ(y2, 5);
    x1 = 0, y1 = 9, x2 = 3, y2 = -9;
    OrderCorners(x1, y1, x2, y2);
    EXPECT_EQ(x1, 0);
    EXPECT_EQ(x2, 3);
    EXPECT_EQ(y1, -9);
    EXPECT_EQ(y2, 9);
}

// ---------------------------------------------------------------------------
// Points and rectangles

TEST(RsDefsGeometry, PointsRoundHalfToEven) {
    EXPECT_EQ(MakeDPoint(1.5, -2), (TDPoint{1.5, -2}));
    EXPECT_EQ(PointToDPoint(TPoint(3, -4)), (TDPoint{3, -4}));
    struct Case {
        double x, y;
        int32_t rx, ry;
    };
    // Ties go to the even neighbour: 0.5 gives 0 and 2.5 gives 2, where rounding half away from
    // zero would give 1 and 3.
    const Case cases[] = {
        {0.5, 1.5, 0, 2}, {2.5, -2.5, 2, -2}, {-0.5, -1.5, 0, -2}, {0.49, 0.51, 0, 1}, {-3.7, 3.2, -4, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundDPoint(TDPoint{c.x, c.y}), TPoint(c.rx, c.ry)) << c.x << "," << c.y;

    TDPoint p{1, 2};
    OffsetDPoint(p, 0.5, -3);
    EXPECT_EQ(p, (TDPoint{1.5, -1}));
    EmptyDPoint(p);
    EXPECT_EQ(p, (TDPoint{0, 0}));
}

TEST(RsDefsGeometry, Rectangles) {
    TDRect r{1, 2, 3, 4};
    EXPECT_EQ(r.TopLeft(), (TDPoint{1, 2}));
    EXPECT_EQ(r.BottomRight(), (TDPoint{3, 4}));
    OffsetDRect(r, 10, 20);
    EXPECT_EQ(r, (TDRect{11, 22, 13, 24}));
    r.SetTopLeft(TDPoint{0.5, 1.5});
    r.SetBottomRight(TDPoint{2.5, 3.5});
    // The corners are rounded separately, ties to even: 0.5, 1.5, 2.5, 3.5 become 0, 2, 2, 4.
    EXPECT_EQ(DRectToRect(r), TRect(0, 2, 2, 4));
    EmptyDRect(r);
    EXPECT_EQ(r, (TDRect{}));

    // Tests that all four coordinates are 0, not that the area is empty: (0, 0, 1, 0) has no
    // height but does not count as zero.
    EXPECT_TRUE(IsRectZero(TRect(0, 0, 0, 0)));
    EXPECT_FALSE(IsRectZero(TRect(0, 0, 0, 1)));
    EXPECT_FALSE(IsRectZero(TRect(1, 0, 0, 0)));
    EXPECT_FALSE(IsRectZero(TRect(0, 0, 1, 0)));
    EXPECT_FALSE(IsRectZero(TRect(0, -1, 0, 0)));
}

TEST(RsDefsRecords, LayoutsOfSharedRecords) {
    // A 40-byte header followed directly by 8 bytes of palette; padding between them would break
    // code that treats the record as one block.
    EXPECT_EQ(sizeof(TBitmapInfoHeader256), 48u);
    EXPECT_EQ(offsetof(TBitmapInfoHeader256, biBitCount), 14u);
    EXPECT_EQ(offsetof(TBitmapInfoHeader256, Palette), 40u);
    EXPECT_EQ(sizeof(TRSCMSCOLOR), 8u);
    TRSCMSCOLOR c{};
    for (uint8_t b : c.hifi.channel)
        EXPECT_EQ(b, 0);
    // The members overlap, so writing rgb also changes what gray and hifi read.
    c.rgb = TRSCMSRGBCOLOR{1, 2, 3};
    EXPECT_EQ(c.gray, 1); // gray shares the first Word
    EXPECT_EQ(sizeof(TRSGESTURECONFIG), 12u);
}

// ---------------------------------------------------------------------------
// Progress

struct ProgressLog {
    std::vector<int32_t> percents;
    std::vector<TObject*> senders;
    // The event keeps a pointer to this log, so the log must outlive the record that holds the
    // event and must not be moved meanwhile.
    TRSProgressEvent Event() {
        return [this](TObject* s, int32_t p) {
            senders.push_back(s);
            percents.push_back(p);
        };
    }
};

TEST(RsDefsProgress, SetupKeepsCountersAndStoresTheRest) {
    TObject sender;
    ProgressLog log;
    bool abort = false;
    TProgressRec rec;
    // Nonzero values in the counters, so that a setup which reset them would be noticed; they
    // belong to the calling loop.
    rec.val = 3;
    rec.tot = 7;
    rec.per1 = 1.25;
    rec.per2 = 2.5;

    SetupProgress(&sender, &abort, rec, log.Event());
    EXPECT_EQ(rec.Sender, &sender);
    EXPECT_EQ(rec.Aborting, &abort);
    EXPECT_TRUE(static_cast<bool>(rec.OnProgress));
    EXPECT_EQ(rec.val, 3);
    EXPECT_EQ(rec.tot, 7);
    EXPECT_EQ(rec.per1, 1.25);
    EXPECT_EQ(rec.per2, 2.5);

    TProgressRec rec2;
    // This overload takes the flag by reference, yet the record still stores its address, so the
    // flag has to live as long as the record is used.
    SetupProgress(nullptr, abort, rec2, nullptr);
    EXPECT_EQ(rec2.Sender, nullptr);
    EXPECT_EQ(rec2.Aborting, &abort);
    EXPECT_FALSE(static_cast<bool>(rec2.OnProgress));
}

TEST(RsDefsProgress, AbortOnlyOverloads) {
    TObject sender;
    ProgressLog log;
    bool flag = true;
    TProgressRec rec;
    // Filled in first so that the next call has a sender and an event to clear.
    SetupProgress(&sender, nullptr, rec, log.Event());

    // With false as second argument the flag keeps its value: it is still true, so the first
    // report already asks the loop to stop.
    SetupProgressAbortOnly(flag, false, rec);
    EXPECT_TRUE(flag);
    EXPECT_EQ(rec.Sender, nullptr);
    EXPECT_FALSE(static_cast<bool>(rec.OnProgress));
    EXPECT_EQ(rec.Aborting, &flag);
    EXPECT_FALSE(DoProgress(rec, 10));

    // With true the flag is reset to false before the work starts, and a leftover abort no longer
    // counts.
    SetupProgressAbortOnly(flag, true, rec);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(DoProgress(rec, 10));

    flag = true;
    SetupProgressAbortOnly(&flag, true, rec);
    EXPECT_FALSE(flag);
    EXPECT_EQ(rec.Aborting, &flag);

    SetupProgressAbortOnly(static_cast<pboolean>(nullptr), true, rec); // never written through
    EXPECT_EQ(rec.Aborting, nullptr);
    EXPECT_TRUE(DoProgress(rec, 10));
    // Three reports were made since the event was cleared, and none of them reached the log.
    EXPECT_TRUE(log.percents.empty());
}

TEST(RsDefsProgress, DoProgressFiresEveryTimeAndHonoursAbort) {
    TObject sender;
    ProgressLog log;
    TProgressRec rec;
    EXPECT_TRUE(DoProgress(rec, 50)); // no event, no flag

    bool abort = false;
    SetupProgress(&sender, &abort, rec, log.Event());
    EXPECT_TRUE(DoProgress(rec, 5));
    EXPECT_TRUE(DoProgress(rec, 5)); // repeated percents fire too
    EXPECT_TRUE(DoProgress(rec, 0));
    // -99 still returns the state of the abort flag, so it can serve as a check for abort without
    // a display update.
    EXPECT_TRUE(DoProgress(rec, -99)); // the one value that never fires
    abort = true;
    EXPECT_FALSE(DoProgress(rec, 60)); // fires first, then reports the abort
    EXPECT_EQ(log.percents, (std::vector<int32_t>{5, 5, 0, 60}));
    EXPECT_EQ(log.senders, (std::vector<TObject*>(4, &sender)));
}

TEST(RsDefsProgress, IfChangedFiresOnlyOnChange) {
    ProgressLog log;
    TProgressRec rec;
    SetupProgress(nullptr, nullptr, rec, log.Event());
    // Starts at a value that is no percent, so that the first 0 counts as a change.
    int32_t last = -1;
    for (int32_t p : {0, 0, 0, 1, 1, 2, 2, 2, 1, 100, 100})
        EXPECT_TRUE(DoProgressIfChanged(rec, p, last));
    // A step back from 2 to 1 fires as well: the test is for a different percent, not a higher
    // one.
    EXPECT_EQ(log.percents, (std::vector<int32_t>{0, 1, 2, 1, 100}));
    EXPECT_EQ(last, 100);

    // Without an event LastPercent stays as it is.
    TProgressRec silent;
    int32_t last2 = -1;
    EXPECT_TRUE(DoProgressIfChanged(silent, 40, last2));
    EXPECT_EQ(last2, -1);

    // The abort flag is looked at even when the percent did not change.
    bool abort = true;
    rec.Aborting = &abort;
    // 100 equals last, so nothing fires and the log stays at five entries, but the answer is still
    // false.
    EXPECT_FALSE(DoProgressIfChanged(rec, 100, last));
    EXPECT_EQ(log.percents.size(), 5u);
}

TEST(RsDefsProgress, RaisingHandlerDoesNotStopTheLoop) {
    int calls = 0;
    TProgressRec rec;
    // The exception must end inside DoProgress: a broken display may not cost the user the running
    // work.
    SetupProgress(nullptr, nullptr, rec, [&calls](TObject*, int32_t) {
        ++calls;
        throw std::runtime_error("display gone");
    });
    EXPECT_TRUE(DoProgress(rec, 10));
    int32_t last = -1;
    EXPECT_TRUE(DoProgressIfChanged(rec, 20, last));
    EXPECT_EQ(last, -1); // not updated after a raising handler
    EXPECT_TRUE(DoProgressIfChanged(rec, 20, last));
    EXPECT_EQ(calls, 3); // so the same percent is tried again

    // An int is not a std::exception, so a handler that caught just that type would let it
    // through.
    SetupProgress(nullptr, nullptr, rec, [](TObject*, int32_t) { throw 42; });
    EXPECT_TRUE(DoProgress(rec, 30));
}

TEST(RsDefsProgress, RaisingHandlerStillHonoursTheAbortFlag) {
    bool abort = false;
    TProgressRec rec;
    // The flag is set before the throw, so the answer is right only if the flag is read after the
    // handler has failed, not skipped together with it.
    SetupProgress(nullptr, &abort, rec, [&abort](TObject*, int32_t p) {
        if (p >= 50)
            abort = true; // e.g. a cancel button pressed while the display fails
        throw std::runtime_error("display gone");
    });
    EXPECT_TRUE(DoProgress(rec, 10));
    EXPECT_FALSE(DoProgress(rec, 50));
    int32_t last = -1;
    EXPECT_FALSE(DoProgressIfChanged(rec, 60, last));
    EXPECT_EQ(last, -1);
}

TEST(RsDefsProgress, LoopConventionStopsOnAbort) {
    // A loop of 8 units reporting Trunc(i * per1), stopping when asked to.
    bool abort = false;
    ProgressLog log;
    TProgressRec rec;
    SetupProgress(nullptr, &abort, rec, [&](TObject* s, int32_t p) {
        log.percents.push_back(p);
        if (p >= 50)
            abort = true;
    });
    // Eight units make 12.5 percent each: 12.5, 25, 37.5 and 50 are truncated to 12, 25, 37 and
    // 50.
    rec.per1 = 100.0 / 8;
    int done = 0;
    for (int i = 1; i <= 8; ++i) {
        // Counted before the report, so the unit during which the abort arrives is included: the
        // fourth reaches 50, and the loop ends with 4.
        ++done;
        if (!DoProgress(rec, static_cast<int32_t>(Trunc(i * rec.per1))))
            break;
    }
    EXPECT_EQ(done, 4);
    EXPECT_EQ(log.percents, (std::vector<int32_t>{12, 25, 37, 50}));
}

} // namespace rsdefs_test
