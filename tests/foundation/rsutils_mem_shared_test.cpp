#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "rsutils_mem.h"

namespace rs {
namespace rsutils_mem_shared_test {

// Runs Work in a forked child; its exit code, or 128 + the signal that ended it.
int InChild(const std::function<int()>& Work) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(Work());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SharedMemory, WhatAChildWritesTheParentReads) {
    const int64_t size = 10000;
    void* p = AllocSharedMemory(size);
    ASSERT_NE(p, nullptr);
    auto* b = static_cast<uint8_t*>(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE)), 0u);
    EXPECT_TRUE(IsSharedMemory(p));
    EXPECT_EQ(LargeMemoryMarker(p), 1);
    for (int64_t i = 0; i < size; ++i)
        ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(InChild([b, size] {
                  std::memset(b, 7, size);
                  return 0;
              }),
              0);
    for (int64_t i = 0; i < size; ++i)
        ASSERT_EQ(b[i], 7) << i;
    FreeLargeMemory(p);
    EXPECT_EQ(p, nullptr);

    // Blocks of the other allocators are not shared; nothing is made of no bytes.
    void* q = AllocLargeMemory(true, 100000);
    EXPECT_FALSE(IsSharedMemory(q));
    EXPECT_FALSE(PrepareSharedMemoryForChild(q));
    FreeLargeMemory(q);
    EXPECT_FALSE(IsSharedMemory(nullptr));
    EXPECT_EQ(AllocSharedMemory(0), nullptr);
    EXPECT_EQ(AllocSharedMemory(-5), nullptr);
}

// A child that writes in front of the block (its bookkeeping, once prepared) or past its last
// page dies; the parent's block stays whole and frees as usual.
TEST(SharedMemory, StrayWritesOfAPreparedChildEndIt) {
    const int64_t size = 3 * 4096 + 100;
    void* p = AllocSharedMemory(size);
    ASSERT_NE(p, nullptr);
    auto* b = static_cast<uint8_t*>(p);
    const int64_t page = ::sysconf(_SC_PAGESIZE);
    const int64_t end = (size + page - 1) / page * page;
    struct TCase {
        const char* Name;
        int64_t Offset;
        bool Dies;
    };
    for (const TCase& c : {TCase{"first byte", 0, false}, TCase{"last byte", size - 1, false},
                           TCase{"rest of the last page", end - 1, false}, TCase{"just before", -1, true},
                           TCase{"the bookkeeping", -64, true}, TCase{"just after the pages", end, true}}) {
        SCOPED_TRACE(c.Name);
        const int code = InChild([b, &c] {
            if (!PrepareSharedMemoryForChild(b))
                return 3;
            b[c.Offset] = 9;
            return 0;
        });
        // Ended by the fault (under the address sanitizer its handler exits with 1 instead).
        if (c.Dies)
            EXPECT_TRUE(code == 128 + SIGSEGV || code == 1) << code;
        else
            EXPECT_EQ(code, 0);
    }
    EXPECT_TRUE(IsSharedMemory(p));
    EXPECT_EQ(b[0], 9);
    EXPECT_EQ(b[size - 1], 9);
    FreeLargeMemory(p);
}

} // namespace rsutils_mem_shared_test
} // namespace rs
