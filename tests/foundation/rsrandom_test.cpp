#include "rsrandom.h"

#include <cfenv>
#include <cmath>
#include <fenv.h>
#include <gtest/gtest.h>

namespace rs {
namespace rsrandom_test {

void ExpectState(const TRSRandomGenerator& g, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    EXPECT_EQ(g.x(), x);
    EXPECT_EQ(g.y(), y);
    EXPECT_EQ(g.z(), z);
    EXPECT_EQ(g.w(), w);
}

TEST(RSRandomGenerator, SeedsGiveTheStatedStates) {
    ExpectState(TRSRandomGenerator(0u), 123456789u, 362436069u, 521288629u, 88675123u);
    ExpectState(TRSRandomGenerator(std::string_view("")), 123456789u, 362436069u, 521288629u, 88675123u);
    // Shifts stay within 32 bits: the high byte of the seed leaves y, z and w.
    ExpectState(TRSRandomGenerator(0xAABBCCDDu), 0xAABBCCDDu ^ 123456789u, 0xBBCCDD00u ^ 362436069u,
                0xCCDD0000u ^ 521288629u, 0xDD000000u ^ 88675123u);
    ExpectState(TRSRandomGenerator(1u, 2u, 3u, 4u), 1u, 2u, 3u, 4u);
    // Bytes above 127 fold in as unsigned values.
    ExpectState(TRSRandomGenerator(std::string_view("\xFF")), 123456789u ^ 0xFFu, 362436069u ^ 0xFF00u,
                521288629u ^ 0xFF0000u, 88675123u ^ 0xFF000000u);
}

TEST(RSRandomGenerator, StringSeedFoldsBytesWithoutOrder) {
    TRSRandomGenerator a(std::string_view("key")), b(std::string_view("yek")), c(std::string_view("kez"));
    ExpectState(a, b.x(), b.y(), b.z(), b.w());
    EXPECT_NE(a.x(), c.x());
}

TEST(RSRandomGenerator, KnownSequenceOfTheStandardSeeds) {
    // The published first outputs of xorshift128 from x=123456789, y=362436069,
    // z=521288629, w=88675123.
    TRSRandomGenerator g(0u);
    EXPECT_EQ(g.NextDWORD(), 3701687786u);
    EXPECT_EQ(g.NextDWORD(), 458299110u);
    EXPECT_EQ(g.NextDWORD(), 2500872618u);
    EXPECT_EQ(g.NextDWORD(), 3633119408u);
}

TEST(RSRandomGenerator, SameSeedsSameSequenceAndCopiesContinueIt) {
    TRSRandomGenerator a(11u, 22u, 33u, 44u), b(11u, 22u, 33u, 44u);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a.NextDWORD(), b.NextDWORD()) << i;
    TRSRandomGenerator copy = a;
    EXPECT_EQ(copy.NextDWORD(), a.NextDWORD());
}

TEST(RSRandomGenerator, NextINT64IsLowThenHigh) {
    for (uint32_t seed : {0u, 1u, 0xDEADBEEFu}) {
        TRSRandomGenerator a(seed), b(seed);
        const uint64_t lo = b.NextDWORD();
        const uint64_t hi = b.NextDWORD();
        EXPECT_EQ(static_cast<uint64_t>(a.NextINT64()), (hi << 32) | lo) << seed;
        EXPECT_EQ(a.NextDWORD(), b.NextDWORD());
    }
}

// Leaves the thread's traps and flags as the test found them.
class RSFPExceptionsDisabler : public ::testing::Test {
  protected:
    // Enabling a trap while its flag is pending traps at once: tests clear the flags first.
    void SetUp() override { fegetenv(&fSaved); }
    void TearDown() override { fesetenv(&fSaved); }
    fenv_t fSaved;
};

TEST_F(RSFPExceptionsDisabler, MasksInsideAndRestoresAfter) {
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO | FE_INVALID);
    const TArithmeticExceptionMask before = GetExceptionMask();
    EXPECT_FALSE(before.Contains(TArithmeticException::exZeroDivide));
    EXPECT_TRUE(before.Contains(TArithmeticException::exOverflow));
    {
        TRSFPExceptionsDisabler guard;
        EXPECT_EQ(guard.PrevExceptionMask(), before);
        EXPECT_EQ(fegetexcept(), 0);
        volatile double zero = 0.0;
        const double r = 1.0 / zero; // would trap without the guard
        EXPECT_TRUE(std::isinf(r));
        EXPECT_NE(fetestexcept(FE_DIVBYZERO), 0);
    }
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO | FE_INVALID);
    EXPECT_EQ(GetExceptionMask(), before);
    // The flag raised inside is gone, so nothing traps later by surprise.
    EXPECT_EQ(fetestexcept(FE_DIVBYZERO), 0);
}

TEST_F(RSFPExceptionsDisabler, NestedGuardsUnwindInOrder) {
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT); // a pending flag would trap as soon as its trap is enabled
    feenableexcept(FE_OVERFLOW);
    {
        TRSFPExceptionsDisabler outer;
        {
            TRSFPExceptionsDisabler inner;
            EXPECT_EQ(inner.PrevExceptionMask(), GetExceptionMask()); // all masked
        }
        EXPECT_EQ(fegetexcept(), 0);
    }
    EXPECT_EQ(fegetexcept(), FE_OVERFLOW);
}

TEST_F(RSFPExceptionsDisabler, KeepsFlagsThatWereSetBefore) {
    fedisableexcept(FE_ALL_EXCEPT);
    feclearexcept(FE_ALL_EXCEPT);
    feraiseexcept(FE_INEXACT);
    { TRSFPExceptionsDisabler guard; }
    EXPECT_NE(fetestexcept(FE_INEXACT), 0);
}

} // namespace rsrandom_test
} // namespace rs
