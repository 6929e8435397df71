// A memory block larger than the system can give is refused at once, without committing
// anything: committing it would have the out-of-memory killer end a process instead.
#include <gtest/gtest.h>

#include "forked_child.h"
#include "rsutils_mem.h"
#include "sysinfo.h"

namespace rs {
namespace rsutils_mem_limit_test {

TEST(MemoryLimit, ImpossibleBlocksFailWithoutCommittingMemory) {
    const uint64_t room = GetAllocatableMemory();
    if (room == 0)
        GTEST_SKIP() << "the system does not tell how much memory it has";
    const auto tooMuch = static_cast<int64_t>(room + (uint64_t{1} << 30));
    // In a child, with a watchdog: a regression commits memory until the cap ends it.
    const test::ChildOutcome r = test::RunInChild(
        [&] {
            void* a = AllocGlobalMemory(tooMuch);
            void* b = AllocLargeMemory(false, tooMuch);
            void* c = AllocHeapMemory(tooMuch);
            const bool refused = !a && !b && !c;
            FreeGlobalMemory(a);
            FreeLargeMemory(b);
            FreeHeapMemory(c);
            return refused ? 0 : 1;
        },
        int64_t{512} << 20);
    ASSERT_TRUE(r.Exited) << "signal " << r.Signal;
    EXPECT_EQ(r.ExitCode, 0) << (r.ExitCode == test::kRssCapExit ? "committed memory" : "granted");
    EXPECT_LT(r.PeakGrowth, int64_t{64} << 20);

    // What the system can give is still given (and zero-filled).
    void* p = AllocGlobalMemory(int64_t{16} << 20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(p)[(16 << 20) - 1], 0);
    FreeGlobalMemory(p);
}

} // namespace rsutils_mem_limit_test
} // namespace rs
