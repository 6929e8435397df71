/*
 * Checks the system colour table, the random number generator and the conversion of colours to and
 * from text. The colour table and RandSeed are global state that outlives a test, so tests set or
 * reset them before relying on their contents. The generator tests work out each expected state
 * from the rule seed = seed * 134775813 + 1 modulo 2^32, or replay a sequence by restoring the
 * seed. A call to Random advances the seed first and then scales the new state to the range, so
 * the checks on RandSeed depend on call order.
 */
#include "random.h"
#include "syscolors.h"
#include "sysutils.h"

#include <gtest/gtest.h>

#include <vector>

namespace rs {
namespace syscolors_random_test {

TEST(SysColors, ResolvesSystemColoursAndKeepsOthers) {
    ResetSysColors();
    struct Case {
        TColor in;
        TColor out;
    };
    // System colours carry 0xFF in the top byte and a table index below it, and are looked up. An
    // index outside the table gives 0, while ordinary colours, clNone and clDefault come back
    // unchanged.
    const Case cases[] = {
        {clWindow, clWhite},
        {clWindowText, clBlack},
        {clBtnFace, RGB(0xF0, 0xF0, 0xF0)},
        {clHighlight, RGB(0x00, 0x78, 0xD7)},
        {clInfoBk, RGB(0xFF, 0xFF, 0xE1)},
        {clMenuBar, RGB(0xF0, 0xF0, 0xF0)},
        {ToColor(0xFF00001F), 0}, // first index past the table
        {ToColor(0xFF0000FF), 0},
        {clRed, clRed},
        {RGB(1, 2, 3), RGB(1, 2, 3)},
        {clNone, clNone},
        {clDefault, clDefault},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColorToRGB(c.in), c.out) << std::hex << c.in;
}

TEST(SysColors, SetAndReset) {
    SetSysColor(5, ToColor(0xAB123456));
    EXPECT_EQ(ColorToRGB(clWindow), ToColor(0x123456)) << "upper byte dropped";
    SetSysColor(-1, clRed);            // ignored
    SetSysColor(SysColorCount, clRed); // ignored
    EXPECT_EQ(GetSysColor(SysColorCount), 0);
    EXPECT_EQ(GetSysColor(-3), 0);
    ResetSysColors();
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    // A table entry with its upper byte set could itself be taken for a system colour once
    // resolved.
    for (int32_t i = 0; i < SysColorCount; ++i)
        EXPECT_EQ(GetSysColor(i) & ~0xFFFFFF, 0) << i;
}

TEST(RandomGenerator, FollowsTheLinearCongruentialRule) {
    RandSeed = 0;
    EXPECT_EQ(Random(100), 0); // seed 1 -> (1 * 100) >> 32 = 0
    EXPECT_EQ(RandSeed, 1u);
    // The state goes from 1 to 134775814, and 134775814 * 1000 / 2^32 is 31.4, so the draw is 31.
    // The product needs 64 bits before the shift.
    EXPECT_EQ(Random(1000), static_cast<int32_t>((uint64_t(134775814u) * 1000) >> 32));
    EXPECT_EQ(RandSeed, 134775814u);
    // Wrap-around on 32 bits.
    RandSeed = 0xFFFFFFFFu;
    Random(10);
    EXPECT_EQ(RandSeed, 0xFFFFFFFFu * 134775813u + 1u);
}

TEST(RandomGenerator, StepsAtOnceFollowTheSameSequenceAsSingleCalls) {
    // Counts below, at and across the eight steps computed side by side.
    for (const int32_t count : {0, 1, 7, 8, 9, 16, 23, 64, 1001}) {
        SCOPED_TRACE(count);
        RandSeed = 0xDEADBEEFu + static_cast<uint32_t>(count);
        std::vector<uint32_t> expect;
        for (int32_t i = 0; i < count; ++i) {
            Random(1);
            expect.push_back(RandSeed);
        }
        const uint32_t after = RandSeed;
        RandSeed = 0xDEADBEEFu + static_cast<uint32_t>(count);
        // One extra element holds a marker pattern, which reveals a write past the requested
        // count. It also keeps the vector non-empty when count is 0.
        std::vector<uint32_t> got(static_cast<size_t>(count) + 1, 0x5A5A5A5Au);
        RandomSteps(got.data(), count);
        EXPECT_EQ(RandSeed, after);
        EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end() - 1), expect);
        EXPECT_EQ(got.back(), 0x5A5A5A5Au); // nothing written past the count
    }
    RandSeed = 5;
    RandomSteps(nullptr, -3);
    EXPECT_EQ(RandSeed, 5u);
    // RandomBelow of a state is what Random gave for it.
    for (const int32_t range : {0, -4, 1, 2, 255, 65535, 0x7FFFFFFF}) {
        RandSeed = 77;
        const int32_t r = Random(range);
        EXPECT_EQ(RandomBelow(RandSeed, range), r) << range;
    }
}

TEST(RandomGenerator, ReproducibleAndInRange) {
    const int32_t ranges[] = {1, 2, 7, 256, 1000000, INT32_MAX};
    for (int32_t range : ranges) {
        RandSeed = 12345;
        std::vector<int32_t> a;
        for (int i = 0; i < 1000; ++i) {
            int32_t v = Random(range);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, range);
            a.push_back(v);
        }
        RandSeed = 12345;
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(Random(range), a[i]) << "range " << range;
    }
    RandSeed = 1;
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);
    EXPECT_NE(RandSeed, 1u) << "the seed advances even for an empty range";
}

TEST(RandomGenerator, FloatAndRange) {
    // Pick the seed whose next step is the largest state, 2^32 - 1: the result stays below 1.
    uint32_t inv = 134775813u; // Newton's iteration for the inverse modulo 2^32
    // An odd number is its own inverse modulo 8, so the start value is right in 3 bits. Each round
    // doubles that: 6, 12, 24, 48, which covers all 32 bits by the fourth round.
    for (int i = 0; i < 5; ++i)
        inv *= 2u - 134775813u * inv;
    // Solves seed * 134775813 + 1 = 0xFFFFFFFF for the seed by subtracting 1 and multiplying by
    // the inverse.
    RandSeed = (0xFFFFFFFFu - 1u) * inv;
    double f = RandomFloat();
    EXPECT_EQ(RandSeed, 0xFFFFFFFFu);
    EXPECT_LT(f, 1.0);
    // The comparison can be exact: a 32-bit integer fits in a double's 53-bit mantissa, and
    // dividing by 2^32 only changes the exponent. In single precision the result would round up to
    // 1.
    EXPECT_EQ(f, 4294967295.0 / 4294967296.0);
    RandSeed = 0u * inv; // next state is 1
    EXPECT_EQ(RandomFloat(), 1.0 / 4294967296.0);
    RandSeed = 99;
    bool seenLo = false, seenHi = false;
    for (int i = 0; i < 2000; ++i) {
        // The bounds may come in either order. The lower one is included and the upper one is not,
        // leaving the 15 values from -5 to 9, and equal bounds return that bound.
        int32_t v = RandomRange(10, -5);
        ASSERT_GE(v, -5);
        ASSERT_LT(v, 10);
        seenLo |= v == -5;
        seenHi |= v == 9;
    }
    EXPECT_TRUE(seenLo && seenHi);
    EXPECT_EQ(RandomRange(4, 4), 4);
    // The width of this range is 2^32 - 1, which does not fit in a signed 32-bit integer.
    int32_t w = RandomRange(INT32_MIN, INT32_MAX);
    EXPECT_LT(w, INT32_MAX);
}

TEST(RandomGenerator, RandomizeChangesTheSeed) {
    RandSeed = 0;
    Randomize();
    uint32_t a = RandSeed;
    EXPECT_NE(a, 0u); // a clock-derived seed of exactly 0 is practically impossible
}

} // namespace syscolors_random_test
} // namespace rs

namespace rs {
namespace syscolors_random_test {

TEST(ColorText, NamesAndHexRoundTrip) {
    struct Case {
        TColor c;
        const char* text;
    };
    // Red is the lowest byte, so RGB(0x40, 0x80, 0xFF) is written with its bytes reversed, as
    // $00FF8040.
    const Case cases[] = {
        {clRed, "clRed"},
        {clBtnFace, "clBtnFace"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {clSilver, "clSilver"}, // also clLtGray: the first name is written
        {clMoneyGreen, "clMoneyGreen"},
        {RGB(0x40, 0x80, 0xFF), "$00FF8040"},
        {ToColor(0xFF000019), "$FF000019"}, // the unused system index has no name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorToString(c.c), c.text);
        EXPECT_EQ(StringToColor(c.text), c.c) << c.text;
    }
    EXPECT_EQ(StringToColor("CLWINDOW"), clWindow);
    EXPECT_EQ(StringToColor("clLtGray"), clSilver);
    EXPECT_EQ(StringToColor("255"), clRed);
    // -16777201 is 0xFF00000F as a signed number, that is, system index 15. Decimal text therefore
    // has to accept a sign.
    EXPECT_EQ(StringToColor("-16777201"), clBtnFace);
    EXPECT_THROW(StringToColor("clNoSuchColour"), EConvertError);
    EXPECT_THROW(StringToColor(""), EConvertError);
}

} // namespace syscolors_random_test
} // namespace rs
