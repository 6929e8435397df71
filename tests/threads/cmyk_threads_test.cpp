// CMYK conversions started on several threads at once: the shared profiles are made once
// and every thread gets the same colours as a single thread does.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "rsconvertcolor.h"
#include "rssettings.h"

namespace rs {
namespace cmyk_threads_test {

TEST(CMYKThreads, FirstUseFromManyThreads) {
    GetGlobalSettings()->SetUseCMYKProfile(true);
    FreeCMYKTransforms();
    std::mt19937 rng(8);
    std::vector<uint8_t> cmyk(256 * 4), bgr(256 * 3);
    for (auto& b : cmyk)
        b = static_cast<uint8_t>(rng());
    for (auto& b : bgr)
        b = static_cast<uint8_t>(rng());

    constexpr int kThreads = 8;
    std::vector<std::vector<uint8_t>> toRGB(kThreads, std::vector<uint8_t>(256 * 3));
    std::vector<std::vector<uint8_t>> toCMYK(kThreads, std::vector<uint8_t>(256 * 4));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            CMYKRowToRGB(cmyk.data(), toRGB[static_cast<size_t>(t)].data(), 256, nullptr);
            RGBRowToCMYK(bgr.data(), toCMYK[static_cast<size_t>(t)].data(), 256);
        });
    for (auto& th : threads)
        th.join();
    for (int t = 1; t < kThreads; ++t) {
        EXPECT_EQ(toRGB[static_cast<size_t>(t)], toRGB[0]) << t;
        EXPECT_EQ(toCMYK[static_cast<size_t>(t)], toCMYK[0]) << t;
    }
    ASSERT_TRUE(InitCMYKTransforms());
    std::vector<uint8_t> one(256 * 3);
    CMYKRowToRGB(cmyk.data(), one.data(), 256, nullptr);
    EXPECT_EQ(one, toRGB[0]);
    FreeCMYKTransforms();
}

} // namespace cmyk_threads_test
} // namespace rs
