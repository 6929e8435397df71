// A child that runs untrusted decoding keeps none of the parent's descriptors but those it is
// given, and stays within its memory and processor limits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "isolated.h"
#include "temp_dir.h"

namespace rs {
namespace isolated_limits_test {

// The descriptors above the standard three that are open in the calling process.
std::vector<int> OpenDescriptors() {
    std::vector<int> open;
    for (int fd = 3; fd < 4096; ++fd)
        if (::fcntl(fd, F_GETFD) != -1)
            open.push_back(fd);
    return open;
}

TEST(IsolatedChild, KeepsOnlyTheDescriptorsItIsGiven) {
    test::TempDir dir;
    // A descriptor of the parent's that a plain fork would hand down (no close-on-exec).
    const int inherited = ::open(dir.File("parent.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(inherited, 0);
    const uint8_t bytes[] = {1, 2, 3};
    const TRSChildBytes file(bytes, sizeof bytes);
    ASSERT_TRUE(file.Valid());
    TRSIsolationLimits limits;
    limits.TimeoutMs = 60000;
    limits.KeepFds = {file.Handle()};
    std::vector<uint8_t> out;
    ASSERT_TRUE(RunIsolated(
        [&file](std::vector<uint8_t>& Out) {
            const std::vector<int> open = OpenDescriptors();
            uint8_t b = 0;
            Out.resize(open.size() * sizeof(int));
            std::memcpy(Out.data(), open.data(), Out.size());
            return file.Read(2, &b, 1) && b == 3; // the kept one still reads
        },
        1 << 16, limits, out));
    std::vector<int> open(out.size() / sizeof(int));
    std::memcpy(open.data(), out.data(), open.size() * sizeof(int));
    // The memory file and the result pipe, nothing else.
    EXPECT_EQ(open.size(), 2u);
    EXPECT_NE(std::find(open.begin(), open.end(), file.Handle()), open.end());
    EXPECT_EQ(std::find(open.begin(), open.end(), inherited), open.end());
    ::close(inherited);
}

TEST(IsolatedChild, MemoryAndProcessorLimitsEndTheWork) {
    std::vector<uint8_t> out;
    TRSIsolationLimits limits;
    limits.TimeoutMs = 60000;
    limits.MemoryBytes = int64_t{64} << 20;
    // Within the limit.
    EXPECT_TRUE(RunIsolated(
        [](std::vector<uint8_t>&) {
            std::vector<uint8_t> small(size_t{8} << 20, 1);
            return small[100] == 1;
        },
        16, limits, out));
    // Past it: the allocation fails (or the child ends), never the parent.
    EXPECT_FALSE(RunIsolated(
        [](std::vector<uint8_t>&) {
            auto* big = new (std::nothrow) uint8_t[size_t{512} << 20];
            if (!big)
                return false;
            std::memset(big, 1, size_t{512} << 20);
            delete[] big;
            return true;
        },
        16, limits, out));
    // A child that spins is stopped by its processor time, long before the wall clock.
    limits.MemoryBytes = 0;
    limits.CpuSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunIsolated(
        [](std::vector<uint8_t>&) {
            volatile uint64_t n = 0;
            for (;;)
                n = n + 1;
            return true;
        },
        16, limits, out));
    // Not a speed check: without the processor limit the child would run the whole minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// A parent that learns from the child's first bytes how much work is coming moves the deadline:
// a child that needs longer than the first limit then finishes; without the move it is ended.
TEST(IsolatedChild, TheParentMayExtendTheDeadline) {
    const auto work = [](TRSIsolatedWriter& Out) {
        const uint8_t first = 1, second = 2;
        if (!Out.Write(&first, 1))
            return false;
        ::usleep(1500 * 1000);
        return Out.Write(&second, 1);
    };
    for (const int64_t more : {int64_t{0}, int64_t{20000}}) {
        SCOPED_TRACE(more);
        uint8_t got[2] = {};
        const bool ok = RunIsolatedStreamed(
            work,
            [&](TRSIsolatedReader& In) {
                if (!In.Read(&got[0], 1))
                    return false;
                In.ExtendDeadline(more);
                return In.Read(&got[1], 1);
            },
            500);
        EXPECT_EQ(ok, more > 0);
        EXPECT_EQ(got[1], more > 0 ? 2 : 0);
    }
}

} // namespace isolated_limits_test
} // namespace rs
