#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "forked_child.h"
#include "rsutils_mem.h"

using namespace rs;

namespace {

bool AllZero(const void* p, int64_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    for (int64_t i = 0; i < n; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

bool Aligned(const void* p) {
    return reinterpret_cast<uintptr_t>(p) % RSMemoryAlignment == 0;
}

// 1 when the mapping holding Address was advised to take huge pages (its "hg" flag in
// /proc/self/smaps, set by the advice whether or not the system then hands out huge pages),
// 0 when not, -1 when no mapping holds it.
int HugePageAdvised(uintptr_t Address) {
    std::ifstream f("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(f, line)) {
        unsigned long lo = 0, hi = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find('-') < line.find(' ')) {
            inside = Address >= lo && Address < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" hg ") != std::string::npos ? 1 : 0;
    }
    return -1;
}

} // namespace

struct LargeMemoryCase {
    bool forceGlobal;
    int64_t size;
    int32_t marker;
};

class LargeMemorySource : public ::testing::TestWithParam<LargeMemoryCase> {};

TEST_P(LargeMemorySource, ChoosesSourceAlignsZeroFillsAndFrees) {
    const auto c = GetParam();
    void* p = AllocLargeMemory(c.forceGlobal, c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(LargeMemoryMarker(p), c.marker);
    EXPECT_TRUE(Aligned(p));
    EXPECT_TRUE(AllZero(p, c.size));
    std::memset(p, 0xAB, static_cast<size_t>(c.size)); // the whole payload is writable
    FreeLargeMemory(p);
    EXPECT_EQ(p, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeMemorySource,
                         ::testing::Values(LargeMemoryCase{false, 0, 0}, LargeMemoryCase{false, 1, 0},
                                           LargeMemoryCase{false, 1048575, 0},
                                           LargeMemoryCase{false, 1048576, 1}, LargeMemoryCase{true, 10, 1},
                                           LargeMemoryCase{false, 5000001, 1}));

TEST(LargeMemory, HeapBlocksAreZeroFilledEvenWhenTheHeapReusesMemory) {
    // A freed and dirty heap block is likely to be handed out again.
    for (int i = 0; i < 8; ++i) {
        void* p = AllocLargeMemory(false, 4096);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllZero(p, 4096));
        std::memset(p, 0xFF, 4096);
        FreeLargeMemory(p);
    }
}

TEST(LargeMemory, ImpossibleSizesFailCleanly) {
    for (int64_t size : {int64_t{-1}, std::numeric_limits<int64_t>::max(),
                         std::numeric_limits<int64_t>::max() - 64, int64_t{1} << 62}) {
        EXPECT_EQ(AllocLargeMemory(false, size), nullptr) << size;
        EXPECT_EQ(AllocLargeMemory(true, size), nullptr) << size;
        EXPECT_EQ(AllocGlobalMemory(size), nullptr) << size;
        EXPECT_EQ(AllocHeapMemory(size), nullptr) << size;
    }
}

TEST(LargeMemory, FreeingNullIsHarmless) {
    void* p = nullptr;
    FreeLargeMemory(p);
    FreeGlobalMemory(p);
    FreeHeapMemory(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(LargeMemoryMarker(nullptr), -1);
}

TEST(GlobalMemory, ZeroFilledAlignedAndDistinctForSizeZero) {
    void* a = AllocGlobalMemory(0);
    void* b = AllocGlobalMemory(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    FreeGlobalMemory(a);
    FreeGlobalMemory(b);
    EXPECT_EQ(a, nullptr);

    void* p = AllocGlobalMemory(3 * 1048576 + 7);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Aligned(p));
    EXPECT_EQ(LargeMemoryMarker(p), 1);
    EXPECT_TRUE(AllZero(p, 3 * 1048576 + 7));
    FreeGlobalMemory(p);
}

// A large block costs no resident memory until it is written or its pages are committed
// on request; the request keeps the zeros and may start and end inside a page.
TEST(GlobalMemory, LargeBlocksCommitWhenWrittenOrAsked) {
    constexpr int64_t kSize = int64_t{64} << 20;
    const int64_t before = rs::test::ResidentBytes(false);
    void* p = AllocGlobalMemory(kSize);
    ASSERT_NE(p, nullptr);
    const int64_t allocated = rs::test::ResidentBytes(false);
    EXPECT_LT(allocated - before, kSize / 4);
    CommitMemoryRange(static_cast<uint8_t*>(p) + 1, kSize - 2);
    const int64_t committed = rs::test::ResidentBytes(false);
    EXPECT_GT(committed - allocated, kSize * 3 / 4);
    EXPECT_TRUE(AllZero(p, kSize));
    // Small ranges and nullptr are no-ops.
    CommitMemoryRange(nullptr, kSize);
    CommitMemoryRange(p, 100);
    FreeGlobalMemory(p);
}

// Work split into bands commits each band's slice of a large block on its own thread: a
// slice of a few hundred kilobytes is committed as a whole one is (resident at once, still
// zero); a range of a few pages is left to its faults.
TEST(GlobalMemory, SlicesOfALargeBlockCommitWhenAsked) {
    constexpr int64_t kSize = int64_t{64} << 20;
    void* p = AllocGlobalMemory(kSize);
    ASSERT_NE(p, nullptr);
    auto* b = static_cast<uint8_t*>(p);
    for (const int64_t slice : {int64_t{3} << 20, int64_t{700} << 10}) {
        SCOPED_TRACE(slice);
        const int64_t before = rs::test::ResidentBytes(false);
        // Past the middle, where nothing was committed yet, starting inside a page.
        uint8_t* at = b + kSize / 2 + (slice == (int64_t{3} << 20) ? 0 : int64_t{8} << 20) + 100;
        CommitMemoryRange(at, slice);
        EXPECT_GE(rs::test::ResidentBytes(false) - before, slice - 8192);
        EXPECT_TRUE(AllZero(at, slice));
    }
    FreeGlobalMemory(p);
}

// The tail of a large block past its last whole huge page is asked for as a huge page too,
// where that wastes little (an 8,004,000-byte block, an image's rows: otherwise its last
// 1.7 MB are committed 4 KiB at a time, a fault each). Read from the advice the system shows
// for the block's last byte.
TEST(GlobalMemory, TheTailOfALargeBlockIsAskedForAsAHugePage) {
    constexpr int64_t kSize = 8004000;
    void* p = AllocGlobalMemory(kSize);
    ASSERT_NE(p, nullptr);
    const auto last = reinterpret_cast<uintptr_t>(p) + kSize - 1;
    EXPECT_EQ(HugePageAdvised(last), 1) << "the block's last page";
    EXPECT_EQ(HugePageAdvised(reinterpret_cast<uintptr_t>(p)), 1) << "the block's first page";
    FreeGlobalMemory(p);
}

TEST(CheckedSize, DetectsOverflowAndNegativeOperands) {
    int64_t r = 0;
    EXPECT_TRUE(CheckedMulSize(300, 10, r));
    EXPECT_EQ(r, 3000);
    EXPECT_TRUE(CheckedMulSize(int64_t{2147483647} * 2, 2147483647, r));
    EXPECT_FALSE(CheckedMulSize(int64_t{2147483647} * 8, 2147483647, r)); // 64-bit pixels, widest x tallest
    EXPECT_FALSE(CheckedMulSize(std::numeric_limits<int64_t>::max() / 2 + 1, 2, r));
    EXPECT_FALSE(CheckedMulSize(-1, 5, r));
    EXPECT_TRUE(CheckedAddSize(1, 2, r));
    EXPECT_EQ(r, 3);
    EXPECT_FALSE(CheckedAddSize(std::numeric_limits<int64_t>::max(), 1, r));
    EXPECT_FALSE(CheckedAddSize(1, -2, r));
}
