#include "rsmath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace rs {
namespace rsmath_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTwo63 = 9223372036854775808.0;

struct RoundCase {
    double x;
    int64_t round, trunc;
};

// Halves go to the even neighbour; NaN gives 0; the Int64 range saturates.
const RoundCase kRoundCases[] = {
    {0.0, 0, 0},
    {-0.0, 0, 0},
    {0.5, 0, 0},
    {1.5, 2, 1},
    {2.5, 2, 2},
    {-0.5, 0, 0},
    {-1.5, -2, -1},
    {-2.5, -2, -2},
    {0.49999999999999994, 0, 0},
    {254.5, 254, 254},
    {255.5, 256, 255},
    {-3.7, -4, -3},
    {4503599627370495.5, 4503599627370496, 4503599627370495},          // 2^52 - 0.5
    {4503599627370497.0, 4503599627370497, 4503599627370497},          // beyond 2^52 every double is whole
    {9223372036854774784.0, 9223372036854774784, 9223372036854774784}, // the largest double below 2^63
    {kTwo63, INT64_MAX, INT64_MAX},
    {-kTwo63, INT64_MIN, INT64_MIN},
    {1e300, INT64_MAX, INT64_MAX},
    {-1e300, INT64_MIN, INT64_MIN},
    {kInf, INT64_MAX, INT64_MAX},
    {-kInf, INT64_MIN, INT64_MIN},
    {kNaN, 0, 0},
    {-kNaN, 0, 0},
};

struct Int32Case {
    double x;
    int32_t round, trunc, low32, halfAway;
};

// Into the Integer range: RoundToInt32 and TruncToInt32 clamp, TruncLow32 keeps the low 32 bits
// of the truncated value, RoundHalfAwayToInt32 takes halves away from zero and clamps.
const Int32Case kInt32Cases[] = {
    {0.5, 0, 0, 0, 1},
    {1.5, 2, 1, 1, 2},
    {2.5, 2, 2, 2, 3},
    {-0.5, 0, 0, 0, -1},
    {-2.5, -2, -2, -2, -3},
    {-3.7, -4, -3, -3, -4},
    {2147483646.5, 2147483646, 2147483646, 2147483646, INT32_MAX},
    {2147483647.4, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
    {2147483648.0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX},
    {4294967301.9, INT32_MAX, INT32_MAX, 5, INT32_MAX},
    {-2147483648.4, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
    {-2147483649.0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN},
    {1e300, INT32_MAX, INT32_MAX, -1, INT32_MAX},
    {-kInf, INT32_MIN, INT32_MIN, 0, INT32_MIN},
    {kNaN, 0, 0, 0, 0},
};

TEST(RsMath, Int32RoundingCases) {
    for (const Int32Case& c : kInt32Cases) {
        EXPECT_EQ(RoundToInt32(c.x), c.round) << c.x;
        EXPECT_EQ(TruncToInt32(c.x), c.trunc) << c.x;
        EXPECT_EQ(TruncLow32(c.x), c.low32) << c.x;
        EXPECT_EQ(RoundHalfAwayToInt32(c.x), c.halfAway) << c.x;
    }
}

// Doubles around every magnitude a kernel meets, with exact halves among them.
std::vector<double> Samples() {
    std::mt19937_64 rng(26);
    std::vector<double> v;
    for (int i = 0; i < 200000; ++i) {
        const int e = static_cast<int>(rng() % 70) - 10; // 2^-10 .. 2^59
        const double m = std::ldexp(static_cast<double>(rng() >> 11), -53) + 1.0;
        const double x = std::ldexp(m, e) * ((rng() & 1) != 0 ? -1 : 1);
        v.push_back(x);
        v.push_back(std::floor(x) + 0.5);
    }
    return v;
}

TEST(RsMath, RoundAndTruncCases) {
    for (const RoundCase& c : kRoundCases) {
        EXPECT_EQ(Round(c.x), c.round) << c.x;
        EXPECT_EQ(Trunc(c.x), c.trunc) << c.x;
    }
}

// Against the C library's nearest-even rounding, computed in the default mode; Round keeps that
// result whatever rounding mode the floating-point unit is in.
TEST(RsMath, RoundIsNearestEvenInEveryMode) {
    const std::vector<double> xs = Samples();
    std::vector<int64_t> want;
    for (double x : xs)
        want.push_back(static_cast<int64_t>(std::nearbyint(x)));
    const int kModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    const int saved = std::fegetround();
    for (int mode : kModes) {
        ASSERT_EQ(std::fesetround(mode), 0);
        size_t bad = 0;
        for (size_t i = 0; i < xs.size(); ++i)
            if (Round(xs[i]) != want[i] && bad++ < 5)
                ADD_FAILURE() << "mode " << mode << ": Round(" << xs[i] << ") = " << Round(xs[i]) << ", want "
                              << want[i];
        EXPECT_EQ(bad, 0u) << "mode " << mode;
    }
    std::fesetround(saved);
}

TEST(RsMath, RoundToByte) {
    const struct {
        double x;
        int byte;
    } kCases[] = {{-1e300, 0},  {-kInf, 0},   {-0.7, 0},    {-0.5, 0},    {0.5, 0},      {1.5, 2},
                  {2.5, 2},     {127.5, 128}, {254.4, 254}, {254.5, 254}, {254.51, 255}, {255.0, 255},
                  {255.5, 255}, {1e300, 255}, {kInf, 255},  {kNaN, 0}};
    for (const auto& c : kCases)
        EXPECT_EQ(RoundToByte(c.x), c.byte) << c.x;
    // Between the limits it is Round.
    for (double x = -3.0; x <= 258.0; x += 0.125)
        EXPECT_EQ(RoundToByte(x), std::clamp<int64_t>(Round(x), 0, 255)) << x;
}

} // namespace rsmath_test
} // namespace rs
