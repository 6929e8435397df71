// The string blocks: texts without pointers, made at compile time from one literal.
#include <gtest/gtest.h>

#include <string>

#include "rsstringblock.h"

namespace rs {
namespace {

// Empty texts, at the start, inside and at the end, keep their places.
constexpr auto kBlock = MakeStringBlock<5>("\0"
                                           "one\0"
                                           "\0"
                                           "three\0"
                                           "\0");
static_assert(kBlock.Size() == 5);
static_assert(kBlock[1][0] == 'o' && kBlock[3][4] == 'e' && kBlock[3][5] == '\0');

TEST(RSStringBlock, GivesEveryTextBackAtItsPlace) {
    const char* expected[] = {"", "one", "", "three", ""};
    for (std::size_t i = 0; i < kBlock.Size(); ++i)
        EXPECT_EQ(std::string(kBlock[i]), expected[i]) << i;
}

} // namespace
} // namespace rs
