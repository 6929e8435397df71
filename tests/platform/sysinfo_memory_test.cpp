// How much memory a new allocation can still be given: the system's figures and the limits
// of the process's control groups, read from a fake hierarchy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "file_util.h"
#include "sysinfo.h"
#include "temp_dir.h"

namespace rs {
namespace sysinfo_memory_test {

// Writes the limit and usage files of one group of a fake hierarchy under Root.
void Group(const std::string& Dir, const std::string& LimitFile, const std::string& Limit,
           const std::string& UsageFile, const std::string& Usage) {
    std::filesystem::create_directories(Dir);
    test::WriteAll(Dir + "/" + LimitFile, Limit + "\n");
    test::WriteAll(Dir + "/" + UsageFile, Usage + "\n");
}

TEST(SysInfoMemory, CgroupHeadroomIsTheTightestLimitAlongThePath) {
    test::TempDir root;
    const std::string r = root.Path();
    // v2: the group has no limit of its own, its parent has 8 GiB with 6 GiB used.
    Group(r + "/app.slice", "memory.max", std::to_string(8LL << 30), "memory.current",
          std::to_string(6LL << 30));
    Group(r + "/app.slice/me.scope", "memory.max", "max", "memory.current", "123");
    EXPECT_EQ(CgroupMemoryHeadroom("0::/app.slice/me.scope\n", r), 2LL << 30);
    // A tighter limit in the group itself wins; usage above the limit leaves nothing.
    Group(r + "/app.slice/me.scope", "memory.max", "1000", "memory.current", "400");
    EXPECT_EQ(CgroupMemoryHeadroom("0::/app.slice/me.scope\n", r), 600);
    Group(r + "/app.slice/me.scope", "memory.max", "1000", "memory.current", "4000");
    EXPECT_EQ(CgroupMemoryHeadroom("0::/app.slice/me.scope\n", r), 0);

    // The file cache in the usage can be reclaimed: it leaves room.
    test::WriteAll(r + "/app.slice/me.scope/memory.stat", "anon 1000\nfile 3500\nkernel 7\n");
    EXPECT_EQ(CgroupMemoryHeadroom("0::/app.slice/me.scope\n", r), 500);

    // v1: the memory controller's own hierarchy; its "no limit" is a huge number.
    Group(r + "/memory/box", "memory.limit_in_bytes", "9223372036854771712", "memory.usage_in_bytes", "5");
    EXPECT_EQ(CgroupMemoryHeadroom("4:memory:/box\n1:cpu,cpuacct:/box\n", r), -1);
    Group(r + "/memory/box", "memory.limit_in_bytes", "5000", "memory.usage_in_bytes", "1000");
    EXPECT_EQ(CgroupMemoryHeadroom("5:cpuacct,memory:/box/\n", r), 4000);
    test::WriteAll(r + "/memory/box/memory.stat", "cache 900\ntotal_cache 900\nrss 100\n");
    EXPECT_EQ(CgroupMemoryHeadroom("5:cpuacct,memory:/box/\n", r), 4900);

    // Nothing to go by.
    EXPECT_EQ(CgroupMemoryHeadroom("", r), -1);
    EXPECT_EQ(CgroupMemoryHeadroom("garbage\n2:cpu:/x\n", r), -1);
    EXPECT_EQ(CgroupMemoryHeadroom("0::/not/there\n", r + "/missing"), -1);
}

TEST(SysInfoMemory, AllocatableMemoryIsKnownHere) {
    const uint64_t room = GetAllocatableMemory();
    EXPECT_GT(room, 0u);
    // Never more than the machine's available memory and all of its swap.
    EXPECT_LE(room, GetAvailablePhysicalMemory() + (uint64_t{1} << 40));
}

} // namespace sysinfo_memory_test
} // namespace rs
