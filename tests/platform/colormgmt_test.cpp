// The colour engine's profile opening refuses bad bytes; zlib streams in memory.
// (Transforms between real profiles are exercised with the built-in profiles in the
// bitmap tests.)
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colormgmt.h"
#include "zcompress.h"

namespace rs {
namespace colormgmt_test {

TEST(TCMSProfile, RefusesWhatIsNotAProfile) {
    std::vector<uint8_t> junk(4096);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 rng(1);
    for (auto& b : junk)
        b = static_cast<uint8_t>(rng());
    // The first two cases separate the two ways of passing nothing: a null pointer with a size,
    // and a good pointer with size 0.
    struct Case {
        const char* name;
        const void* data;
        size_t size;
    } cases[] = {{"null", nullptr, 10},
                 {"empty", junk.data(), 0},
                 {"random bytes", junk.data(), junk.size()},
                 {"short", junk.data(), 64}};
    for (const auto& c : cases)
        EXPECT_EQ(TCMSProfile::OpenFromMemory(c.data, c.size), nullptr) << c.name;
}

TEST(ZCompress, RoundTripAndDamage) {
    std::vector<uint8_t> data(100000);
    std::mt19937 rng(7);
    // In each run of 251 bytes, 200 follow a simple pattern and 51 are random. The data therefore
    // shrinks but still leaves a long stream to damage.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i % 251 < 200 ? i % 7 : rng());
    const auto packed = ZCompress(data.data(), data.size(), 9);
    ASSERT_FALSE(packed.empty());
    EXPECT_LT(packed.size(), data.size());
    std::vector<uint8_t> out;
    ASSERT_TRUE(ZDecompress(packed.data(), packed.size(), data.size(), out));
    EXPECT_EQ(out, data);

    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        // The caller must know the exact inflated size, as one byte less or more makes ZDecompress
        // fail.
        size_t expected;
    } cases[] = {
        {"expected size too small", packed, data.size() - 1},
        {"expected size too large", packed, data.size() + 1},
        {"truncated", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2), data.size()},
        {"not zlib", std::vector<uint8_t>(64, 0xAB), data.size()},
    };
    {
        auto flipped = packed;
        flipped[flipped.size() / 2] ^= 0x55;
        // Damage may show as an error or as different data. Only success with the original data
        // would be wrong.
        ASSERT_FALSE(ZDecompress(flipped.data(), flipped.size(), data.size(), out) && out == data);
    }
    for (const auto& c : cases) {
        // Filled beforehand so that the check for an empty vector proves that a failed call clears
        // the output.
        out.assign(3, 1);
        EXPECT_FALSE(ZDecompress(c.stream.data(), c.stream.size(), c.expected, out)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
    // An empty input compresses to a stream that inflates to nothing.
    const auto none = ZCompress(nullptr, 0);
    ASSERT_FALSE(none.empty());
    EXPECT_TRUE(ZDecompress(none.data(), none.size(), 0, out));
    EXPECT_TRUE(out.empty());
}

} // namespace colormgmt_test
} // namespace rs
